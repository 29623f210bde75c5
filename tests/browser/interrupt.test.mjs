// Ctrl-C with unsaved changes: the first asks whether to save them (in the
// window, and on the terminal), the second ends kvhost at once, whether a
// page is connected or not.
import assert from "node:assert/strict";
import {after, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session = null, host = null;

after(async () => {
  await kv.stopSession(session);
  if (host && !host.exited) host.proc.kill("SIGKILL");
});

async function ended(h, ms) {
  const t = new Promise((resolve) => setTimeout(() => resolve(null), ms));
  return Promise.race([h.whenExited, t]);
}

async function waitForLine(h, pattern, {timeout = 10000} = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const line = h.stderr.find((l) => pattern.test(l));
    if (line) return line;
    if (Date.now() > until) throw new Error(`no line ${pattern} on the terminal:\n${h.stderr.join("\n")}`);
    await kv.sleep(100);
  }
}

const QUESTION = /Save the changes to \u201c[^\u201d]+\u201d before quitting\?/;

test("with a page: the first Ctrl-C asks there, the second ends kvhost at once", async () => {
  session = await kv.startSession("interrupt", {fixtureArgs: ["--shared", "8"], files: ["shared.pdf"]});
  const {page, host: h} = session;
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Insert Pages...");
  const w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  await kv.clickText(page, "OK", kv.inWin(w));
  await kv.waitForNoWindows(page);
  await kv.waitForText(page, " of 9 \u2022", {exact: false});

  h.proc.kill("SIGINT");
  const alert = await kv.waitForWindow(page, (x) => x.kind === "alert" || x.kind === "modal");
  await kv.waitForText(page, "\u201cshared.pdf\u201d", {exact: false});
  for (const b of ["Save", "Don't Save", "Cancel"]) assert.equal((await kv.findText(page, b, kv.inWin(alert))).length, 1, b);
  await kv.screenshot(page, "quit-unsaved", alert.box);
  await waitForLine(h, QUESTION);
  assert.equal(h.exited, null, "the first Ctrl-C only asks");

  h.proc.kill("SIGINT");
  const e = await ended(h, 3000);
  assert.ok(e, "the second Ctrl-C ended kvhost");
});

test("with no page connected: the question on the terminal, the second Ctrl-C ends kvhost", async () => {
  const dir = kv.workFolder("interrupt-alone");
  const fx = kv.fixtures(dir, ["--shared", "8"]);
  host = await kv.startKvhost({files: [`${fx}/shared.pdf`], prefs: `${dir}/prefs`,
                               args: ["--command", "InsertBlanks"]});
  await kv.sleep(300);
  host.proc.kill("SIGINT");
  await waitForLine(host, QUESTION);
  assert.equal(host.exited, null, "the first Ctrl-C only asks");
  host.proc.kill("SIGINT");
  const e = await ended(host, 3000);
  assert.ok(e, "the second Ctrl-C ended kvhost");
});
