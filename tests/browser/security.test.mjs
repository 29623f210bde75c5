// Nobody but the page with the run's token gets in: no token, a foreign Host
// or Origin are refused, the port answers on the loopback address only, and
// junk or malformed messages are refused while the application goes on.
import assert from "node:assert/strict";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import {after, before, test} from "node:test";
import WebSocket from "ws";
import * as kv from "./lib/kvui.mjs";

let host, browser, dir;

before(async () => {
  dir = kv.workFolder("security");
  const fx = kv.fixtures(dir);
  host = await kv.startKvhost({files: [`${fx}/simple.pdf`], prefs: `${dir}/prefs`});
});

after(async () => {
  if (browser) await browser.close();
  if (host) await host.stop();
});

function get(path, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({host: "127.0.0.1", port: host.port, path, headers, agent: false}, (res) => {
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
function openSocket(headers, path = "/ws") {
  return new Promise((resolve) => {
    const ws = new WebSocket(`ws://127.0.0.1:${host.port}${path}`, {headers, maxPayload: 64 << 20});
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

const own = () => ({Origin: host.origin, Cookie: `kvtoken=${host.token}`});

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

test("without the token every request is refused", async () => {
  for (const path of ["/", "/viewer.js", "/fonts/DejaVuSans.ttf", "/pdfjs/pdf.js", "/doc/1/1.pdf", "/?token=wrong",
                      `/?token=${host.token}x`]) {
    const r = await get(path);
    assert.equal(r.status, 403, path);
  }
  const s = await openSocket({Origin: host.origin});
  assert.equal(s.status, 403, "the WebSocket needs the token too");
});

test("the token gives the page and a strict cookie that then suffices", async () => {
  const r = await get(`/?token=${host.token}`);
  assert.equal(r.status, 200);
  const cookie = String(r.headers["set-cookie"]);
  assert.match(cookie, new RegExp(`kvtoken=${host.token}`));
  assert.match(cookie, /HttpOnly/i);
  assert.match(cookie, /SameSite=Strict/i);
  const js = await get("/viewer.js", {Cookie: `kvtoken=${host.token}`});
  assert.equal(js.status, 200);
});

test("a foreign Host is refused even with the token", async () => {
  for (const h of ["evil.example", `evil.example:${host.port}`, `127.0.0.1:${host.port + 1}`, "127.0.0.1",
                   `192.168.1.2:${host.port}`]) {
    const r = await get(`/?token=${host.token}`, {Host: h});
    assert.ok(r.status === 421 || r.status === 403, `${h}: ${r.status}`);
  }
  for (const h of [`127.0.0.1:${host.port}`, `localhost:${host.port}`]) {
    const r = await get(`/?token=${host.token}`, {Host: h});
    assert.equal(r.status, 200, h);
  }
});

test("a WebSocket from a foreign Origin is refused", async () => {
  for (const origin of ["http://evil.example", `http://evil.example:${host.port}`, "null",
                        `http://127.0.0.1:${host.port + 1}`]) {
    const s = await openSocket({Origin: origin, Cookie: `kvtoken=${host.token}`});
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
  const loop = await get(`/?token=${host.token}`);
  assert.equal(loop.status, 200);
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

  // And a person still works in the window: the About box opens and closes.
  browser = await kv.launchBrowser();
  const page = await kv.openPage(browser, host);
  await kv.chooseMenu(page, "Help", "About Extensions", "Korvel Velmora 3...");
  const ok = await kv.waitForText(page, "OK");
  await kv.clickAt(page, kv.centre(ok));
  await kv.waitForText(page, "OK", {gone: true});
});
