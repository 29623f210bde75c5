// Nobody but the page with the run's token gets in, and nobody stops the
// application: the token stays with its page (no cookie, not on a command
// line), a foreign Host or Origin is refused, the port answers on the
// loopback address only, junk is refused while the application goes on,
// connections and what waits for a page are bounded, a FIFO or a device is
// never opened or replaced, and the tab says when kvhost has gone. Each
// attack of another local user or another local web server is one test.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import {after, before, test} from "node:test";
import WebSocket from "ws";
import * as kv from "./lib/kvui.mjs";

let host, browser, dir, fx, other;

// Another web server on 127.0.0.1, as any local user may run: it keeps the
// headers of every request it gets, and /bomb sets thirty cookies of 4 KB.
function startOtherServer() {
  const seen = [];
  const server = http.createServer((req, res) => {
    seen.push(req.headers);
    if (req.url === "/bomb") {
      const cookies = [];
      for (let i = 0; i < 30; ++i) cookies.push(`c${i}=${"x".repeat(4000)}; Path=/`);
      res.writeHead(200, {"Set-Cookie": cookies, "Content-Type": "text/html"});
      return res.end("<p>cookies set</p>");
    }
    if (req.url === "/docbomb") {
      // Only on the documents' addresses: the page loads, its documents do not.
      const cookies = [];
      for (let i = 0; i < 30; ++i) cookies.push(`d${i}=${"x".repeat(4000)}; Path=/doc`);
      res.writeHead(200, {"Set-Cookie": cookies, "Content-Type": "text/html"});
      return res.end("<p>cookies set</p>");
    }
    res.writeHead(200, {"Content-Type": "text/html"});
    res.end("<p>another server</p>");
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () =>
    resolve({server, seen, port: server.address().port})));
}

before(async () => {
  dir = kv.workFolder("security");
  fx = kv.fixtures(dir);
  host = await kv.startKvhost({files: [`${fx}/simple.pdf`], prefs: `${dir}/prefs`});
  other = await startOtherServer();
  browser = await kv.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (host) await host.stop();
  if (other) other.server.close();
});

function get(path, headers = {}, port = host.port) {
  return new Promise((resolve, reject) => {
    const req = http.request({host: "127.0.0.1", port, path, headers, agent: false}, (res) => {
      let body = "";
      res.on("data", (d) => (body += d));
      res.on("end", () => resolve({status: res.statusCode, headers: res.headers, body}));
    });
    req.on("error", reject);
    req.end();
  });
}

// A WebSocket handshake with the given headers: resolves with the socket, or
// the status the server refused it with.
function openSocket(headers, path = `/ws?token=${host.token}`) {
  return openSocketAt(host, headers, path);
}

function openSocketAt(h, headers, path = `/ws?token=${h.token}`) {
  return new Promise((resolve) => {
    const ws = new WebSocket(`ws://127.0.0.1:${h.port}${path}`, {headers, maxPayload: 64 << 20});
    // Kept from the start: the server speaks first.
    ws.kvSeen = [];
    ws.on("message", (d) => {
      try { ws.kvSeen.push(JSON.parse(String(d))); } catch { /* not JSON: nothing to look at */ }
    });
    ws.on("open", () => resolve({ws}));
    ws.on("unexpected-response", (req, res) => resolve({status: res.statusCode}));
    ws.on("error", (e) => resolve({error: e}));
  });
}

const own = () => ({Origin: host.origin});

// Messages from the server until one passes the test, or none in time.
function nextMessage(ws, pass, ms = 5000) {
  const seen = ws.kvSeen.find(pass);
  if (seen) return Promise.resolve(seen);
  return new Promise((resolve) => {
    const timer = setTimeout(() => { ws.off("message", on); resolve(null); }, ms);
    function on(data) {
      let m;
      try { m = JSON.parse(String(data)); } catch { return; }
      if (pass(m)) { clearTimeout(timer); ws.off("message", on); resolve(m); }
    }
    ws.on("message", on);
  });
}

// kvhost's resident memory, in bytes.
function resident(pid) {
  const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
  return m ? Number(m[1]) * 1024 : 0;
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, "127.0.0.1", () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
  });
}

test("without the token nothing of the person's is handed out, and no cookie is set", async () => {
  for (const path of ["/doc/1/1.pdf", "/obj/1.pdf", "/img/x.png", "/alive", "/alive?token=wrong",
                      `/alive?token=${host.token}x`]) {
    const r = await get(path);
    assert.equal(r.status, 403, path);
  }
  // The page and its code are anyone's: a reload finds the page, which keeps the token itself.
  for (const path of ["/", "/viewer.js", "/pdfjs/pdf.js", `/?token=${host.token}`]) {
    const r = await get(path);
    assert.equal(r.status, 200, path);
    assert.equal(r.headers["set-cookie"], undefined, `${path} sets a cookie`);
  }
  assert.equal((await get(`/alive?token=${host.token}`)).status, 204);
  const s = await openSocket({Origin: host.origin}, "/ws");
  assert.equal(s.status, 403, "the WebSocket needs the token");
  const c = await openSocket({Origin: host.origin, Cookie: `kvtoken=${host.token}`}, "/ws");
  assert.equal(c.status, 403, "a cookie is no token");
});

test("a page of another server on 127.0.0.1, visited after kvhost's, gets no token and can do nothing", async () => {
  const ctx = await browser.createBrowserContext();
  try {
    const mine = await ctx.newPage();
    await mine.goto(host.url, {waitUntil: "load"});
    await kv.waitForText(mine, "File");
    assert.ok(!mine.url().includes(host.token), "the address bar still shows the token");
    other.seen.length = 0;
    const theirs = await ctx.newPage();
    await theirs.goto(`http://127.0.0.1:${other.port}/`, {waitUntil: "load"});
    await theirs.reload({waitUntil: "load"});
    const tries = await theirs.evaluate(async (port) => {
      const out = {cookie: document.cookie};
      out.ws = await new Promise((resolve) => {
        const w = new WebSocket(`ws://127.0.0.1:${port}/ws`);
        w.onopen = () => resolve("open");
        w.onerror = () => resolve("refused");
      });
      try {
        out.alive = (await fetch(`http://127.0.0.1:${port}/alive`, {credentials: "include"})).status;
      } catch {
        out.alive = "blocked";
      }
      return out;
    }, host.port);
    assert.ok(!JSON.stringify(other.seen).includes(host.token), "the other server was sent the token");
    assert.ok(!tries.cookie.includes(host.token));
    assert.equal(tries.ws, "refused");
    assert.notEqual(tries.alive, 204);
    // A plain client with all the other server was sent, and a forged Origin,
    // can neither list nor save.
    const cookies = other.seen.map((h) => h.cookie).filter(Boolean).join("; ");
    const s = await openSocket({Origin: host.origin, ...(cookies ? {Cookie: cookies} : {})}, "/ws");
    assert.equal(s.status, 403);
    await mine.close();
    await theirs.close();
  } finally {
    await ctx.close();
  }
});

test("while kvhost starts, no process's command line holds the token", async () => {
  const bin = path.join(dir, "bin"), runtime = path.join(dir, "runtime"), seen = path.join(dir, "opened");
  fs.mkdirSync(bin, {recursive: true});
  fs.mkdirSync(runtime, {recursive: true, mode: 0o700});
  fs.chmodSync(runtime, 0o700);
  // The desktop's opener: it keeps what it was given and takes its time, as a browser starting does.
  fs.writeFileSync(path.join(bin, "xdg-open"),
                   `#!/bin/sh\nprintf '%s\\n' "$@" > "${seen}.args"\nstat -c %a "$1" > "${seen}.mode"\n` +
                   `cat "$1" > "${seen}.part" && mv "${seen}.part" "${seen}.copy"\nsleep 2\n`, {mode: 0o755});
  const env = {...process.env, PATH: `${bin}:${process.env.PATH}`, DISPLAY: ":77", XDG_RUNTIME_DIR: runtime};
  delete env.WAYLAND_DISPLAY;
  const h = await kv.startKvhost({prefs: `${dir}/prefs`, env});
  try {
    for (let i = 0; i < 200 && !fs.existsSync(`${seen}.copy`); ++i) await kv.sleep(100);
    const holding = [];
    for (const pid of fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
      try {
        if (fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(h.token)) holding.push(pid);
      } catch { /* ended meanwhile */ }
    }
    assert.deepEqual(holding, [], "processes whose command line holds the token");
    const given = fs.readFileSync(`${seen}.args`, "utf8").trim();
    assert.ok(!given.includes(h.token));
    assert.ok(given.startsWith(runtime + "/"), `the browser opened ${given}`);
    assert.equal(fs.readFileSync(`${seen}.mode`, "utf8").trim(), "600");
    assert.ok(fs.readFileSync(`${seen}.copy`, "utf8").includes(`?token=${h.token}`), "the file forwards to the address");
    await h.stop();
    assert.ok(!fs.existsSync(given), "the file is removed at the end");
  } finally {
    await h.stop();
  }
});

test("1,100 idle connections leave a new tab and a Save As working", async () => {
  // A desktop gives a process 1,024 descriptors.
  const h = await kv.startKvhost({files: [`${fx}/simple.pdf`], prefs: `${dir}/prefs`,
                                  prefix: ["sh", "-c", 'ulimit -Sn 1024 && exec "$@"', "sh"]});
  const idle = [];
  const since = Date.now();
  try {
    await Promise.all(Array.from({length: 1100}, () => new Promise((resolve) => {
      const s = net.connect({host: "127.0.0.1", port: h.port});
      s.on("connect", resolve);
      s.on("error", resolve);
      s.on("close", resolve);
      idle.push(s);
    })));
    await kv.sleep(500);
    const held = fs.readdirSync(`/proc/${h.proc.pid}/fd`).length;
    assert.ok(held < 300, `kvhost holds ${held} descriptors of its 1,024`);
    const page = await kv.openPage(browser, h);
    const out = path.join(dir, "after-idle.pdf");
    await kv.saveFrontAs(page, out);
    kv.read("qpdf", ["--check", out]);
    assert.ok(h.stderr.some((l) => /have not shown the token/.test(l)), "the limit is logged");
    // Said at most once in ten seconds, however long a loaded machine takes.
    const times = h.stderr.filter((l) => /have not shown the token/.test(l)).length;
    assert.ok(times <= 1 + (Date.now() - since) / 10000, `now and then, not per connection (${times} times)`);
    await page.close();
  } finally {
    for (const s of idle) s.destroy();
    await h.stop();
  }
});

test("a cookie bomb from another local port is answered saying what happened", async () => {
  const ctx = await browser.createBrowserContext();
  try {
    const p = await ctx.newPage();
    await p.goto(`http://127.0.0.1:${other.port}/bomb`, {waitUntil: "load"});
    const r = await p.goto(host.url, {waitUntil: "load"});
    assert.equal(r.status(), 431);
    assert.match(await p.evaluate(() => document.body.innerText), /cookies/);
    await kv.screenshot(p, "cookie-bomb");
  } finally {
    await ctx.close();
  }
});

test("a cookie bomb on the documents' addresses is shown with what to do, not taken for a lost connection", async () => {
  const ctx = await browser.createBrowserContext();
  try {
    const p = await ctx.newPage();
    await p.goto(`http://127.0.0.1:${other.port}/docbomb`, {waitUntil: "load"});
    await p.goto(host.url, {waitUntil: "load"});
    await kv.waitForText(p, "carried too many cookies for 127.0.0.1", {exact: false, timeout: 20000});
    const say = await p.evaluate(() => document.querySelector("#gone .box")?.dataset.why);
    assert.equal(say, "cookies");
    assert.match(await p.evaluate(() => document.querySelector("#gone").innerText),
                 new RegExp(`http://localhost:${host.port}/\\?token=`));
    await kv.screenshot(p, "cookie-bomb-documents");
  } finally {
    await ctx.close();
  }
});

test("a page that does not read is dropped before kvhost's memory grows", async () => {
  // A folder whose listing is about a megabyte.
  const big = path.join(dir, "big");
  fs.mkdirSync(big, {recursive: true});
  for (let i = 0; i < 3000; ++i) fs.writeFileSync(path.join(big, `${String(i).padStart(5, "0")}-${"n".repeat(240)}.pdf`), "");
  // Its own kvhost: under the address sanitizer, freed memory is kept aside
  // only a little, so what is measured is what kvhost holds.
  const asan = [process.env.ASAN_OPTIONS, "quarantine_size_mb=8"].filter(Boolean).join(":");
  const host = await kv.startKvhost({files: [`${fx}/simple.pdf`], prefs: `${dir}/prefs`,
                                     env: {...process.env, ASAN_OPTIONS: asan}});
  const own = () => ({Origin: host.origin});
  const openSocket = (headers) => openSocketAt(host, headers);
  try {
    const deaf = await openSocket(own());
    assert.ok(deaf.ws);
    const closed = new Promise((resolve) => deaf.ws.on("close", () => resolve(true)));
    deaf.ws._socket.pause();
    const start = resident(host.proc.pid);
    // A listing asked for again while one waits replaces it: spaced out,
    // each is answered.
    for (let i = 0; i < 400; ++i) {
      deaf.ws.send(JSON.stringify({kind: "list", dir: big}));
      await kv.sleep(10);
    }
    // Another page's listing comes once kvhost has answered the 400.
    const reader = await openSocket(own());
    reader.ws.send(JSON.stringify({kind: "list", dir: fx}));
    let peak = start;
    const watch = setInterval(() => { peak = Math.max(peak, resident(host.proc.pid)); }, 100);
    const answered = await nextMessage(reader.ws, (m) => m.kind === "listing", 60000);
    // The drop comes while the page still does not read, however slowly a
    // build makes the listings (the other page may be answered first).
    const logged = () => host.stderr.some((l) => /does not read/.test(l));
    // A slow build answers fewer of the 400 (each replaces the one waiting):
    // the page goes on asking, spaced out, until it is dropped (an asking
    // that meets the closed connection is no fault of the test's).
    deaf.ws.on("error", () => {});
    for (const until = Date.now() + 180000; !logged() && Date.now() < until;) {
      deaf.ws.send(JSON.stringify({kind: "list", dir: big}));
      await kv.sleep(100);
    }
    clearInterval(watch);
    peak = Math.max(peak, resident(host.proc.pid));
    reader.ws.close();
    assert.ok(answered, "kvhost answers another page");
    assert.ok(logged(), "the drop is logged");
    assert.ok(peak - start < 150 << 20, `kvhost grew by ${((peak - start) / 1048576).toFixed(0)} MB`);
    deaf.ws._socket.resume();
    const dropped = await Promise.race([closed, kv.sleep(20000).then(() => false)]);
    assert.ok(dropped, "the page that did not read was not dropped");
    deaf.ws.terminate();
  } finally {
    await host.stop();
  }
});

test("two pipelined requests are each answered", async () => {
  const answers = await new Promise((resolve, reject) => {
    const s = net.connect({host: "127.0.0.1", port: host.port}, () => {
      const h = `Host: 127.0.0.1:${host.port}\r\n`;
      s.write(`GET /viewer.css HTTP/1.1\r\n${h}\r\nGET /alive?token=${host.token} HTTP/1.1\r\n${h}\r\n`);
    });
    let got = "";
    s.on("data", (d) => {
      got += d;
      if ((got.match(/^HTTP\/1\.1 /gm) || []).length >= 2) { s.destroy(); resolve(got); }
    });
    s.on("error", reject);
    s.on("close", () => resolve(got));
    setTimeout(() => { s.destroy(); resolve(got); }, 5000);
  });
  const statuses = [...answers.matchAll(/^HTTP\/1\.1 (\d+)/gm)].map((m) => Number(m[1]));
  assert.deepEqual(statuses, [200, 204]);
});

test("a FIFO, a device and a socket named *.pdf are neither listed, opened nor replaced, nor is another user's link " +
     "in a shared folder followed, an alert keeps its reason after a long path, and a name not in UTF-8 opens", async () => {
  const odd = path.join(dir, "odd");
  fs.mkdirSync(odd, {recursive: true});
  fs.copyFileSync(`${fx}/simple.pdf`, path.join(odd, "plain.pdf"));
  const raw = Buffer.concat([Buffer.from(odd + "/"), Buffer.from([0xff, 0xfe]), Buffer.from(".pdf")]);
  fs.copyFileSync(`${fx}/simple.pdf`, raw);
  execFileSync("mkfifo", [path.join(odd, "fifo.pdf")]);
  // Deep enough that the alert's text would lose its reason after the path.
  const deep = path.join(odd, "d".repeat(200));
  fs.mkdirSync(deep, {recursive: true});
  execFileSync("mkfifo", [path.join(deep, "fifo.pdf")]);
  fs.symlinkSync("/dev/null", path.join(odd, "null.pdf"));  // a device node needs root to make
  const socket = net.createServer().listen(path.join(odd, "socket.pdf"));
  await new Promise((resolve) => socket.once("listening", resolve));
  // A folder everyone may write to that keeps each one's entries (as /tmp
  // is), where another user made report.pdf a link to the person's thesis.
  const thesis = path.join(odd, "thesis.pdf");
  fs.copyFileSync(`${fx}/simple.pdf`, thesis);
  const shared = path.join(odd, "shared");
  fs.mkdirSync(shared);
  fs.symlinkSync(thesis, path.join(shared, "report.pdf"));
  const targets = [[path.join(deep, "fifo.pdf"), "FIFO"], [path.join(odd, "null.pdf"), "device"],
                   [path.join(odd, "socket.pdf"), "it is a socket"]];
  // Giving a link to another user takes root (kvhost keeps the rule whether
  // or not the kernel's own protection is on).
  if (process.getuid() === 0) {
    fs.lchownSync(path.join(shared, "report.pdf"), 54321, 54321);
    fs.chownSync(shared, 54322, 54322);
    fs.chmodSync(shared, 0o1777);
    targets.push([path.join(shared, "report.pdf"), "another user made"]);
  }
  const thesisBefore = fs.readFileSync(thesis);
  const h = await kv.startKvhost({files: [`${fx}/simple.pdf`], prefs: `${dir}/prefs`, cwd: odd});
  try {
    const page = await kv.openPage(browser, h);
    await kv.chooseMenu(page, "File", "Open...");
    await kv.waitForText(page, "plain.pdf");
    const listed = await page.evaluate(() => [...document.querySelectorAll("#overlay .entry")].map((e) => e.textContent));
    assert.ok(!listed.includes("fifo.pdf") && !listed.includes("null.pdf") && !listed.includes("socket.pdf"),
              `listed: ${listed}`);
    const shown = "\uFFFD\uFFFD.pdf";
    assert.ok(listed.includes(shown), `listed: ${listed}`);
    const titles = await kv.documentTitles(page);
    await kv.doubleClickAt(page, kv.centre(await kv.waitForText(page, shown)));
    const opened = await kv.waitForNewDocument(page, titles);
    assert.match(opened, /\.pdf/);
    for (const [file, says] of targets) {
      await kv.chooseMenu(page, "File", "Save As...");
      await kv.waitForSaveAs(page);
      await page.keyboard.down("Control");
      await page.keyboard.press("a");
      await page.keyboard.up("Control");
      await kv.typeText(page, file);
      await kv.press(page, "Enter");
      // Refused for what it is before any question about replacing it.
      await kv.waitForText(page, says, {exact: false});
      for (const question of ["Replace it?", ": replace"])
        assert.equal((await kv.findText(page, question, {exact: false})).length, 0, `no question first (${says})`);
      // In the command line's words for what is not a file.
      if (says === "FIFO") await kv.waitForText(page, "nothing is saved to it", {exact: false});
      if (says === "FIFO") await kv.screenshot(page, "alert-save-onto-fifo");
      await kv.press(page, "Escape");
      await kv.waitForText(page, says, {exact: false, gone: true});
    }
    assert.ok(fs.lstatSync(path.join(deep, "fifo.pdf")).isFIFO(), "the FIFO is still one");
    assert.ok(fs.lstatSync(path.join(odd, "null.pdf")).isSymbolicLink());
    assert.ok(fs.statSync("/dev/null").isCharacterDevice());
    assert.ok(fs.lstatSync(path.join(odd, "socket.pdf")).isSocket(), "the socket is still one");
    assert.ok(fs.lstatSync(path.join(shared, "report.pdf")).isSymbolicLink(), "the link stays a link");
    assert.ok(thesisBefore.equals(fs.readFileSync(thesis)), "the file the link names is untouched");
    await page.close();
  } finally {
    await h.stop();
    socket.close();
  }
});

test("the tab says when kvhost ended, when its address is not this run's, or when kvhost was killed", async () => {
  const port = await freePort();
  const first = await kv.startKvhost({files: [`${fx}/simple.pdf`], prefs: `${dir}/prefs`, port});
  let second = null;
  try {
    const page = await kv.openPage(browser, first);
    await kv.chooseMenu(page, "File", "Quit");
    await kv.waitForText(page, "Korvel Velmora has ended.", {exact: false});
    await kv.screenshot(page, "kvhost-ended");
    await first.whenExited;
    // A new run on the same port: the page's token is not its own.
    second = await kv.startKvhost({files: [`${fx}/simple.pdf`], prefs: `${dir}/prefs`, port});
    await kv.waitForText(page, "is not the one this run of Korvel Velmora printed", {exact: false, timeout: 40000});
    await kv.sleep(3000);
    // Knocking is asking again whether kvhost answers (or connecting): a
    // drawing the old page had under way may land once, and is no knock.
    const knocks = second.stderr.filter((l) => /refused a request for \/(alive|ws)\b/.test(l));
    assert.ok(knocks.length <= 2, "the old page keeps knocking:\n" + knocks.join("\n"));
    const fresh = await kv.openPage(browser, second);
    second.proc.kill("SIGKILL");
    await second.whenExited;
    await kv.waitForText(fresh, "The connection to Korvel Velmora is lost.", {exact: false});
    await kv.waitForText(fresh, "Trying again", {exact: false});
    await kv.screenshot(fresh, "kvhost-lost");
    await page.close();
    await fresh.close();
  } finally {
    await first.stop();
    if (second) await second.stop();
  }
});

test("a foreign Host is refused even with the token", async () => {
  for (const h of ["evil.example", `evil.example:${host.port}`, `127.0.0.1:${host.port + 1}`, "127.0.0.1",
                   `192.168.1.2:${host.port}`]) {
    const r = await get(`/alive?token=${host.token}`, {Host: h});
    assert.ok(r.status === 421 || r.status === 403, `${h}: ${r.status}`);
  }
  for (const h of [`127.0.0.1:${host.port}`, `localhost:${host.port}`]) {
    const r = await get(`/alive?token=${host.token}`, {Host: h});
    assert.equal(r.status, 204, h);
  }
});

test("a WebSocket from a foreign Origin is refused", async () => {
  for (const origin of ["http://evil.example", `http://evil.example:${host.port}`, "null",
                        `http://127.0.0.1:${host.port + 1}`]) {
    const s = await openSocket({Origin: origin});
    assert.equal(s.status, 403, origin);
  }
  const s = await openSocket(own());
  assert.ok(s.ws, "the page's own Origin gets in");
  s.ws.close();
});

test("the port answers on the loopback address only", async () => {
  const others = Object.values(os.networkInterfaces()).flat()
                     .filter((a) => !a.internal && (a.family === "IPv4" || a.family === 4));
  for (const a of others) {
    const connected = await new Promise((resolve) => {
      const s = net.connect({host: a.address, port: host.port, timeout: 2000});
      s.on("connect", () => { s.destroy(); resolve(true); });
      s.on("error", () => resolve(false));
      s.on("timeout", () => { s.destroy(); resolve(false); });
    });
    assert.equal(connected, false, `${a.address}:${host.port} answered`);
  }
  const loop = await get(`/alive?token=${host.token}`);
  assert.equal(loop.status, 204);
});

test("junk and malformed messages are refused and the application goes on", async () => {
  // One message of a megabyte.
  const big = await openSocket(own());
  assert.ok(big.ws);
  const closed = new Promise((resolve) => big.ws.on("close", () => resolve(true)));
  const refusedBig = nextMessage(big.ws, (m) => m.kind === "refused", 5000);
  big.ws.send("x".repeat(1 << 20));
  const outcome = await Promise.race([refusedBig, closed]);
  assert.ok(outcome, "a 1 MB message is refused or the socket closed");
  big.ws.terminate();

  // A thousand malformed ones on one socket.
  const s = await openSocket(own());
  assert.ok(s.ws);
  let refused = 0;
  s.ws.on("message", (d) => {
    try { if (JSON.parse(String(d)).kind === "refused") ++refused; } catch { /* not ours to judge */ }
  });
  const shapes = [
    () => "{",
    () => "[]",
    () => "42",
    () => JSON.stringify({kind: "nosuchkind"}),
    () => JSON.stringify({kind: "mouse"}),
    () => JSON.stringify({kind: "mouse", type: "down", x: "left", y: 3}),
    () => JSON.stringify({kind: "mouse", type: "down", x: 1, y: 2, extra: true}),
    () => JSON.stringify({kind: "key", char: -5}),
    () => JSON.stringify({kind: "key", char: 0x110000}),
    () => JSON.stringify({kind: "menu", item: 12}),
    () => JSON.stringify({kind: "menu", item: "no such item"}),
    () => JSON.stringify({kind: "page", doc: "x", page: -1}),
    () => JSON.stringify({kind: "open"}),
    () => JSON.stringify({kind: "open", path: 5}),
    () => JSON.stringify({kind: "saveAs", doc: "one", path: ["x"]}),
    () => "\u0000\u0001\u0002",
  ];
  for (let i = 0; i < 1000; ++i) s.ws.send(shapes[i % shapes.length]());
  for (let i = 0; i < 200 && refused < 1000; ++i) await kv.sleep(100);
  assert.equal(refused, 1000, "each malformed message is answered as refused");
  s.ws.close();
  // A new connection still gets the whole state, with the documents as they were.
  const again = await openSocket(own());
  assert.ok(again.ws);
  const state = await nextMessage(again.ws, (m) => m.kind === "state" || Array.isArray(m.docs), 20000);
  assert.ok(state, "the state still comes after the malformed messages");
  assert.equal(state.docs.length, 1, "no document was opened or closed by them");
  again.ws.close();
  assert.equal(host.exited, null, "kvhost still runs");
  assert.ok(host.stderr.some((l) => /refused/.test(l)), "refusals are logged");
  assert.ok(host.stderr.length < 100, "a flood is counted, not logged line by line");

  // And a person still works in the window: the About box opens and closes.
  const page = await kv.openPage(browser, host);
  await kv.chooseMenu(page, "Help", "About Extensions", "Korvel Velmora 3...");
  const ok = await kv.waitForText(page, "OK");
  await kv.clickAt(page, kv.centre(ok));
  await kv.waitForText(page, "OK", {gone: true});
  await page.close();
});
