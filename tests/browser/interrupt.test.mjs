// Ctrl-C with unsaved changes: the first asks whether to save them (in the
// window, in front of the document it names, and on the terminal), the
// second ends kvhost at once, whether a page is connected or not. However
// kvhost ends short of SIGKILL, what its run wrote goes with it: the folder
// of dropped PDFs and the file the browser was opened on (which holds the
// token).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {after, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let browser = null;
const hosts = [];

after(async () => {
  if (browser) await browser.close();
  for (const h of hosts) if (!h.exited) h.proc.kill("SIGKILL");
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

// kvhost as on a desktop (a display, a browser opener that does nothing, a
// runtime folder), its temporary and runtime folders this test's own, so
// that what the run leaves there shows.
async function startWatched(name, {files, args = []}) {
  const dir = kv.workFolder(name);
  const fx = kv.fixtures(dir, ["--shared", "8"]);
  const where = {tmp: path.join(dir, "tmp"), run: path.join(dir, "run"), bin: path.join(dir, "bin")};
  for (const d of Object.values(where)) fs.mkdirSync(d, {mode: 0o700});
  fs.writeFileSync(path.join(where.bin, "xdg-open"), "#!/bin/sh\nexit 0\n", {mode: 0o755});
  const env = {...process.env, TMPDIR: where.tmp, XDG_RUNTIME_DIR: where.run, DISPLAY: ":kvtest",
               PATH: `${where.bin}:${process.env.PATH}`};
  const host = await kv.startKvhost({files: files(fx), prefs: `${dir}/prefs`, args, env, cwd: dir});
  hosts.push(host);
  return {dir, fx, host, ...where};
}

// The title of the document window in front.
async function frontDocument(page) {
  return page.evaluate(() => [...document.querySelectorAll(".docwin")]
      .sort((a, b) => Number(b.style.zIndex) - Number(a.style.zIndex))[0]?.querySelector(".titlebar")?.textContent);
}

// The front document once its title matches (a slower build takes its time
// to bring a window forward), or as it is after the wait.
async function frontDocumentMatching(page, pattern, timeout = 10000) {
  let front = await frontDocument(page);
  for (const end = Date.now() + timeout; !pattern.test(front ?? "") && Date.now() < end; front = await frontDocument(page))
    await kv.sleep(100);
  return front;
}

// Every file and folder under dir, by its path inside it.
function left(dir) {
  return fs.readdirSync(dir, {recursive: true}).sort();
}

test("with a page: the first Ctrl-C asks there, the second ends kvhost at once and leaves nothing", async () => {
  const w = await startWatched("interrupt", {files: (fx) => [`${fx}/shared.pdf`]});
  const h = w.host;
  assert.deepEqual(left(w.run), [`kvhost-${h.proc.pid}-open.html`], "the browser is opened on a file in the runtime folder");
  browser = await kv.launchBrowser();
  const page = await kv.openPage(browser, h);
  fs.copyFileSync(`${w.fx}/simple.pdf`, `${w.dir}/Dropped one.pdf`);
  await kv.dropFiles(page, [`${w.dir}/Dropped one.pdf`], {x: 600, y: 400});
  await kv.waitForText(page, "Dropped one.pdf \u2014 page 1 of", {exact: false, timeout: 30000});
  const [run] = fs.readdirSync(w.tmp);
  assert.deepEqual(left(path.join(w.tmp, run)), ["1", path.join("1", "Dropped one.pdf")]);
  await kv.chooseMenu(page, "Window", "shared.pdf");
  await kv.waitForText(page, "shared.pdf \u2014 page 1 of 8", {exact: false});

  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Insert Pages...");
  const dialog = await kv.waitForWindow(page, (x) => x.kind === "modal");
  await kv.clickText(page, "OK", kv.inWin(dialog));
  await kv.waitForNoWindows(page);
  await kv.waitForText(page, " of 9 \u2022", {exact: false});
  // Another document in front: the question about shared.pdf brings it there.
  await kv.chooseMenu(page, "Window", "Dropped one.pdf");
  assert.match(await frontDocumentMatching(page, /^Dropped one\.pdf/), /^Dropped one\.pdf/);

  h.proc.kill("SIGINT");
  const alert = await kv.waitForWindow(page, (x) => x.kind === "alert" || x.kind === "modal");
  await kv.waitForText(page, "\u201cshared.pdf\u201d", {exact: false});
  assert.match(await frontDocumentMatching(page, /^shared\.pdf/), /^shared\.pdf/,
               "the document the question names is in front");
  for (const b of ["Save", "Don't Save", "Cancel"]) assert.equal((await kv.findText(page, b, kv.inWin(alert))).length, 1, b);
  await kv.screenshot(page, "quit-unsaved", alert.box);
  await waitForLine(h, QUESTION);
  assert.equal(h.exited, null, "the first Ctrl-C only asks");

  h.proc.kill("SIGINT");
  const e = await ended(h, 3000);
  assert.ok(e, "the second Ctrl-C ended kvhost");
  assert.deepEqual(left(w.tmp), [], "the run's folder of dropped PDFs is gone");
  assert.deepEqual(left(w.run), [], "the file that holds the token is gone");
});

// Without a page: the question on the terminal, and every way of ending at
// once leaves nothing behind.
const endings = [
  {name: "SIGTERM with nothing to save (an ordinary end)", signals: ["SIGTERM"], unsaved: false, exit: {code: 0, signal: null}},
  {name: "a second Ctrl-C", signals: ["SIGINT", "SIGINT"], exit: {code: 130, signal: null}},
  {name: "a second SIGTERM", signals: ["SIGTERM", "SIGTERM"], exit: {code: 130, signal: null}},
  {name: "SIGHUP (the terminal closed)", signals: ["SIGHUP"], exit: {code: null, signal: "SIGHUP"}},
  {name: "SIGQUIT", signals: ["SIGQUIT"], exit: {code: null, signal: "SIGQUIT"}},
];
for (const end of endings) {
  test(`with no page connected: ${end.name} ends kvhost and leaves nothing`, async () => {
    const w = await startWatched(`interrupt-${end.signals.join("-")}-${end.unsaved === false ? "saved" : "unsaved"}`,
                                 {files: (fx) => [`${fx}/shared.pdf`],
                                  args: end.unsaved === false ? [] : ["--command", "InsertBlanks"]});
    const h = w.host;
    assert.equal(left(w.tmp).length, 1, "the run made its folder");
    assert.equal(left(w.run).length, 1, "the run wrote the file the browser opens");
    await kv.sleep(300);
    for (const [i, signal] of end.signals.entries()) {
      h.proc.kill(signal);
      if (i + 1 < end.signals.length) {
        await waitForLine(h, QUESTION);
        assert.equal(h.exited, null, "the first only asks");
      }
    }
    const e = await ended(h, 3000);
    assert.deepEqual(e, end.exit);
    assert.deepEqual(left(w.tmp), [], "the run's folder is gone");
    assert.deepEqual(left(w.run), [], "the file that holds the token is gone");
  });
}
