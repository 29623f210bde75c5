// Ctrl-C with unsaved changes: the first asks whether to save them (in the
// window, in front of the document it names, and on the terminal), the
// second ends kvhost at once, whether a page is connected or not. However
// kvhost ends short of SIGKILL, what its run wrote goes with it: the folder
// of dropped PDFs and the file the browser was opened on (which holds the
// token).
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {after, test} from "node:test";
import WebSocket from "ws";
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
// once leaves nothing behind: each signal whose default ends a process ends
// kvhost as that signal, a fault another process sends among them; a single
// SIGTERM ends it without asking, the unsaved work kept as recovery copies.
const endings = [
  {name: "SIGTERM with nothing to save (an ordinary end)", signals: ["SIGTERM"], unsaved: false, exit: {code: 0, signal: null}},
  {name: "a second Ctrl-C", signals: ["SIGINT", "SIGINT"], exit: {code: 130, signal: null}},
  {name: "SIGTERM with unsaved changes", signals: ["SIGTERM"], exit: {code: 143, signal: null}, recovered: true},
  {name: "SIGTERM twice with unsaved changes", signals: ["SIGTERM", "SIGTERM"], exit: {code: 143, signal: null},
   recovered: true},
  {name: "SIGTERM while Ctrl-C asks", signals: ["SIGINT", "SIGTERM"], exit: {code: 143, signal: null}, recovered: true},
  ...["SIGHUP", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGSYS",
      "SIGTRAP", "SIGIO", "SIGPWR", "SIGSTKFLT", "SIGABRT"]
      .map((signal) => ({name: signal, signals: [signal], exit: {code: null, signal}})),
  // A fault sent by another process is no fault of kvhost's: it ends as the
  // kernel would end it (a sanitizer's handler reports it and exits).
  ...["SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL"].map((signal) => ({name: `${signal} sent by another process`,
                                                                    signals: [signal], exit: {code: null, signal},
                                                                    fault: true})),
];
for (const end of endings) {
  test(`with no page connected: ${end.name} ends kvhost and leaves nothing`, async () => {
    const w = await startWatched(`interrupt-${end.signals.join("-")}-${end.unsaved === false ? "saved" : "unsaved"}`,
                                 {files: (fx) => [`${fx}/shared.pdf`],
                                  args: end.unsaved === false ? [] : ["--command", "InsertBlanks"]});
    const h = w.host;
    assert.equal(left(w.tmp).length, 1, "the run made its folder");
    assert.equal(left(w.run).length, 1, "the run wrote the file the browser opens");
    const before = fs.readFileSync(`${w.fx}/shared.pdf`);
    await kv.sleep(300);
    for (const [i, signal] of end.signals.entries()) {
      h.proc.kill(signal);
      if (i + 1 < end.signals.length && signal === "SIGINT") {
        // The terminal reads nothing: it says where the question is answered
        // and what a second Ctrl-C does.
        const line = await waitForLine(h, QUESTION);
        assert.match(line, /the browser window asks: /);
        assert.match(line, /open http:\/\/127\.0\.0\.1:\d+\/\?token=\w+ if no page is open/);
        assert.match(line, /Ctrl-C again ends kvhost now and the changes are lost\.$/);
        assert.equal(h.exited, null, "the first only asks");
      }
    }
    const e = await ended(h, 5000);
    assert.ok(e, "kvhost ended");
    // A sanitizer's handler reports the fault and exits, or aborts (abort_on_error).
    if (end.fault && e.signal !== end.exit.signal) {
      assert.ok(e.code > 0 || e.signal === "SIGABRT", `ended with ${JSON.stringify(e)}`);
    }
    else assert.deepEqual(e, end.exit);
    assert.deepEqual(left(w.tmp), [], "the run's folder is gone");
    assert.deepEqual(left(w.run), [], "the file that holds the token is gone");
    assert.ok(end.signals.includes("SIGINT") || !h.stderr.some((l) => /Ctrl-C/.test(l)),
              `only Ctrl-C speaks of Ctrl-C:\n${h.stderr.join("\n")}`);
    assert.ok(before.equals(fs.readFileSync(`${w.fx}/shared.pdf`)), "the opened file is untouched");
    const recovered = path.join(w.dir, "prefs", "Recovered");
    if (!end.recovered) {
      assert.ok(!fs.existsSync(recovered) || left(recovered).length === 0, "nothing to recover");
      return;
    }
    const line = await waitForLine(h, /kvhost: Ended by SIGTERM\. The unsaved changes to \u201cshared\.pdf\u201d are kept/);
    const [stamp] = fs.readdirSync(recovered);
    const copy = path.join(recovered, stamp, "shared.pdf");
    assert.ok(line.includes(path.join(recovered, stamp)), `the terminal names the folder: ${line}`);
    assert.equal(execFileSync("qpdf", ["--show-npages", copy]).toString().trim(), "9", "the copy holds the change");
    execFileSync("qpdf", ["--check", copy]);
  });
}

// A closed standard error (kvhost --ui 2>&1 | head -1) and then a request
// kvhost refuses and logs: kvhost goes on, and a SIGTERM still keeps the work.
test("a closed standard error is no reason to end", async () => {
  const w = await startWatched("closed-stderr", {files: (fx) => [`${fx}/shared.pdf`], args: ["--command", "InsertBlanks"]});
  const h = w.host;
  h.proc.stderr.destroy();
  await kv.sleep(200);
  for (let i = 0; i < 3; ++i) {
    const refused = await fetch(`${h.origin}/doc/1/1.pdf`);
    assert.equal(refused.status, 403);
  }
  await kv.sleep(500);
  assert.equal(h.exited, null, "kvhost goes on");
  assert.equal((await fetch(`${h.origin}/alive?token=${h.token}`)).status, 204);
  h.proc.kill("SIGTERM");
  assert.deepEqual(await ended(h, 5000), {code: 143, signal: null});
  const recovered = path.join(w.dir, "prefs", "Recovered");
  const [stamp] = fs.readdirSync(recovered);
  assert.equal(execFileSync("qpdf", ["--show-npages", path.join(recovered, stamp, "shared.pdf")]).toString().trim(), "9");
  assert.deepEqual(left(w.tmp), [], "the run's folder is gone");
});

// The folder the unsaved work of a SIGTERM went into, and the one copy there.
function recoveredCopy(w, name) {
  const recovered = path.join(w.dir, "prefs", "Recovered");
  const stamps = fs.existsSync(recovered) ? fs.readdirSync(recovered) : [];
  assert.equal(stamps.length, 1, "one folder of recovery copies");
  return {folder: path.join(recovered, stamps[0]), copy: path.join(recovered, stamps[0], name)};
}

// The page that is open when a single SIGTERM ends kvhost says, as the
// terminal does, where the unsaved work is kept.
test("with a page: a single SIGTERM ends kvhost, and the page says where the unsaved changes are kept", async () => {
  const w = await startWatched("sigterm-page", {files: (fx) => [`${fx}/shared.pdf`], args: ["--command", "InsertBlanks"]});
  const h = w.host;
  browser ??= await kv.launchBrowser();
  const page = await kv.openPage(browser, h);
  await kv.waitForText(page, "shared.pdf \u2014 page 1 of 9", {exact: false, timeout: 30000});
  h.proc.kill("SIGTERM");
  assert.deepEqual(await ended(h, 5000), {code: 143, signal: null});
  const {folder, copy} = recoveredCopy(w, "shared.pdf");
  await kv.waitForText(page, `Ended by SIGTERM. The unsaved changes to \u201cshared.pdf\u201d are kept as a copy in ${folder}`,
                       {exact: false});
  await kv.screenshot(page, "ended-by-sigterm");
  assert.equal((await kv.findText(page, "Save the changes", {exact: false})).length, 0, "nobody is asked");
  assert.equal(execFileSync("qpdf", ["--show-npages", copy]).toString().trim(), "9");
  assert.deepEqual(left(w.tmp), [], "the run's folder is gone");
  await page.close();
});

// A page with the token sends messages far faster than they are done: a
// SIGTERM is acted on at once, not after the backlog, and the work is kept.
test("a SIGTERM during a flood of messages ends kvhost at once and keeps the unsaved changes", async () => {
  const w = await startWatched("sigterm-flood", {files: (fx) => [`${fx}/shared.pdf`], args: ["--command", "InsertBlanks"]});
  const h = w.host;
  const ws = new WebSocket(`ws://127.0.0.1:${h.port}/ws?token=${h.token}`, {headers: {Origin: h.origin}});
  ws.on("error", () => {});  // dropped or ended: either is the server's to choose
  const state = await new Promise((resolve, reject) => {
    ws.on("message", (d) => {
      const m = JSON.parse(String(d));
      if (m.kind === "state" && m.docs?.length) resolve(m);
    });
    ws.on("close", () => reject(new Error("the page was closed before any state")));
  });
  const doc = state.docs[0].id;
  let sent = 0;
  const flood = setInterval(() => {
    for (let i = 0; i < 2000 && ws.readyState === WebSocket.OPEN; ++i, ++sent)
      ws.send(JSON.stringify({kind: "page", doc, page: sent % 9}));
  }, 5);
  await kv.sleep(1000);
  h.proc.kill("SIGTERM");
  const e = await ended(h, 5000);
  clearInterval(flood);
  ws.terminate();
  assert.deepEqual(e, {code: 143, signal: null}, `kvhost went on after ${sent} messages`);
  const {copy} = recoveredCopy(w, "shared.pdf");
  assert.equal(execFileSync("qpdf", ["--show-npages", copy]).toString().trim(), "9", "the copy holds the change");
  assert.deepEqual(left(w.tmp), [], "the run's folder is gone");
});
