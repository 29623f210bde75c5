// What the browser tests share: kvhost --ui started on generated documents,
// Debian's chromium driven by puppeteer-core, and the ways a person finds
// things on the screen (a caption, a title, a menu name) and acts on them
// with the mouse and the keyboard.
import {spawn, spawnSync} from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import {fileURLToPath} from "node:url";
import puppeteer from "puppeteer-core";

const HERE = path.dirname(fileURLToPath(import.meta.url));

export const BUILD = process.env.KV_BUILD_DIR || path.resolve(HERE, "../../../build");
export const SOURCE = process.env.KV_SOURCE_DIR || path.resolve(HERE, "../../..");
export const KVHOST = process.env.KV_KVHOST || path.join(BUILD, "kvhost");
export const CHROMIUM = process.env.KV_CHROMIUM || "/usr/bin/chromium";
export const SHOTS = process.env.KV_SCREENSHOTS || "";  // a folder: the tests' screenshots go there

const URL_LINE = /^Korvel Velmora: open (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([A-Za-z0-9_-]+)) in a browser$/;

// A fresh folder under the build for one test file's documents and preferences.
export function workFolder(name) {
  const dir = path.join(BUILD, "browser", name);
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(path.join(dir, "prefs"), {recursive: true});
  return dir;
}

// The generated fixtures (tests/fixtures), written once into dir.
export function fixtures(dir, extra = []) {
  const gen = path.join(BUILD, "tests", "fixtures", "kvfixtures-gen");
  const out = path.join(dir, "fixtures");
  fs.mkdirSync(out, {recursive: true});
  const r = spawnSyncChecked(gen, [out, ...extra]);
  if (r.status !== 0) throw new Error(`kvfixtures-gen failed: ${r.stderr}`);
  return out;
}

function spawnSyncChecked(cmd, args, opts = {}) {
  return spawnSync(cmd, args, {encoding: "utf8", ...opts});
}

// Runs kvhost without the window (a one-line job), for results to compare.
export function kvhostJob(args, opts = {}) {
  const r = spawnSyncChecked(KVHOST, ["--quiet", ...args], opts);
  if (r.status !== 0) throw new Error(`kvhost ${args.join(" ")} exited ${r.status}: ${r.stderr}`);
  return r;
}

// Starts kvhost --ui on the files; resolves once it printed its address.
// env replaces the environment; prefix is a command that runs kvhost (its
// arguments follow).
export async function startKvhost({files = [], prefs, cwd, args = [], port = 0, env, prefix = []} = {}) {
  const all = ["--ui", "--ui-port", String(port)];
  if (prefs) all.push("--prefs", prefs);
  all.push(...args, ...files);
  const command = [...prefix, KVHOST, ...all];
  const proc = spawn(command[0], command.slice(1), {cwd, env, stdio: ["ignore", "pipe", "pipe"]});
  const host = {proc, stdout: [], stderr: [], exited: null};
  const exited = new Promise((resolve) => proc.on("exit", (code, signal) => {
    host.exited = {code, signal};
    resolve(host.exited);
  }));
  host.whenExited = exited;
  readline.createInterface({input: proc.stderr}).on("line", (l) => host.stderr.push(l));
  const lines = readline.createInterface({input: proc.stdout});
  const found = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("kvhost printed no address in 20 s:\n" + host.stderr.join("\n"))),
                             20000);
    lines.on("line", (l) => {
      host.stdout.push(l);
      const m = URL_LINE.exec(l);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
    exited.then((e) => {
      clearTimeout(timer);
      reject(new Error(`kvhost ended (${JSON.stringify(e)}) before printing its address:\n` + host.stderr.join("\n")));
    });
  });
  const m = await found;
  host.url = m[1];
  host.port = Number(m[2]);
  host.token = m[3];
  host.origin = `http://127.0.0.1:${host.port}`;
  host.stop = async () => {
    if (host.exited) return host.exited;
    proc.kill("SIGTERM");
    const t = setTimeout(() => proc.kill("SIGKILL"), 5000);
    const e = await exited;
    clearTimeout(t);
    return e;
  };
  return host;
}

export async function launchBrowser() {
  const args = ["--disable-gpu", "--disable-dev-shm-usage", "--no-first-run", "--no-default-browser-check",
                "--window-size=1200,900"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({executablePath: CHROMIUM, headless: true, args, defaultViewport: {width: 1200, height: 900},
                           protocolTimeout: 60000});
}

// Opens the page as a person does: the printed address, then waits until the
// menu bar shows the host's menus.
export async function openPage(browser, host) {
  const page = await browser.newPage();
  page.on("pageerror", (e) => (page.kvErrors ??= []).push(String(e)));
  await page.goto(host.url, {waitUntil: "load"});
  await waitForText(page, "File");
  await sleep(300);
  // Where another tab drove the windows before, this one asks to drive.
  const take = await findText(page, "Drive from this tab");
  if (take.length) {
    await clickAt(page, centre(take[0]));
    await waitForText(page, "Drive from this tab", {gone: true});
  }
  return page;
}

// ---- Finding what a person sees

// Every element whose own visible text is exactly text (white space folded),
// with its box on the screen, frontmost first. A person sees the text only
// where nothing covers it: the element at the box's centre must be it, or an
// element over it that lets the clicks through to the window under it.
export async function findText(page, text, {within = null, exact = true} = {}) {
  return page.evaluate(({text, within, exact}) => {
    const norm = (s) => s.replace(/\s+/g, " ").trim();
    const found = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT);
    for (let e = walker.currentNode; e; e = walker.nextNode()) {
      let own = "";
      for (const n of e.childNodes) if (n.nodeType === Node.TEXT_NODE) own += n.textContent;
      if (e.tagName === "OPTION" || e.tagName === "SCRIPT" || e.tagName === "STYLE") continue;
      if (e.tagName === "INPUT" && (e.type === "text" || e.type === "")) own = e.value;
      own = norm(own);
      if (!(exact ? own === text : own.includes(text))) continue;
      const st = getComputedStyle(e);
      if (st.visibility === "hidden" || st.display === "none") continue;
      const r = e.getBoundingClientRect();
      if (r.width <= 0 || r.height <= 0) continue;
      if (within) {
        const [x, y, w, h] = within;
        if (r.left < x || r.top < y || r.right > x + w || r.bottom > y + h) continue;
      }
      found.push({x: r.left, y: r.top, w: r.width, h: r.height, tag: e.tagName});
    }
    return found;
  }, {text, within, exact});
}

export async function waitForText(page, text, {timeout = 15000, gone = false, exact = true} = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const boxes = await findText(page, text, {exact});
    if (gone ? boxes.length === 0 : boxes.length > 0) return boxes[0];
    if (Date.now() > until)
      throw new Error(`"${text}" ${gone ? "still shows" : "does not show"} after ${timeout} ms`);
    await sleep(100);
  }
}

// What probe gives once it gives something (a value that is not false or
// null), asked every 100 ms; after timeout ms, an error naming what.
export async function waitFor(what, probe, timeout = 10000) {
  const until = Date.now() + timeout;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > until) throw new Error(`${what} did not happen`);
    await sleep(100);
  }
}

export function centre(box) {
  return {x: box.x + box.w / 2, y: box.y + box.h / 2};
}

export async function clickAt(page, point, opts = {}) {
  await page.mouse.move(point.x, point.y);
  await page.mouse.down(opts);
  await sleep(20);
  await page.mouse.up(opts);
}

// Clicks the caption or title text (the first one shown, or the one inside a
// window's box).
export async function clickText(page, text, opts = {}) {
  const box = await waitForText(page, text, opts);
  const boxes = opts.within ? await findText(page, text, {within: opts.within}) : [box];
  if (!boxes.length) throw new Error(`"${text}" is not inside the window`);
  await clickAt(page, centre(boxes[0]));
  return boxes[0];
}

// Chooses a menu item as a person does: the menu's title, then through
// submenus to the item, each by its text.
export async function chooseMenu(page, ...titles) {
  const first = await waitForText(page, titles[0]);
  await clickAt(page, centre(first));
  for (let i = 1; i < titles.length; ++i) {
    const box = await waitForText(page, titles[i], {timeout: 5000});
    const p = centre(box);
    await page.mouse.move(p.x, p.y);
    await sleep(50);
    if (i === titles.length - 1) await clickAt(page, p);
  }
}

// Drops files from the disk at a point of the page, as the browser hands a
// person's drop to it: drop events carrying the files' bytes. (The browser's
// own drag input, CDP's Input.dispatchDragEvent, delivers a trusted drop
// when the machine is quiet, but on a loaded one a drop is at times not
// delivered and the browser is left in the drag, taking no input after.)
export async function dropFiles(page, files, at) {
  return dragFiles(page, files, at, ["dragenter", "dragover", "drop"]);
}

// Files dragged over a point of the page and held there (the browser's
// dragenter and dragover), or, with events ["dragleave"], taken away.
export async function dragFiles(page, files, at, events = ["dragenter", "dragover"]) {
  const given = files.map((f) => ({name: path.basename(f), bytes: fs.readFileSync(f).toString("base64")}));
  await page.evaluate(({given, at, events}) => {
    const dt = new DataTransfer();
    for (const {name, bytes} of given) {
      const raw = Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0));
      dt.items.add(new File([raw], name, {type: name.endsWith(".pdf") ? "application/pdf" : "text/plain"}));
    }
    const target = document.elementFromPoint(at.x, at.y);
    for (const type of events)
      target.dispatchEvent(new DragEvent(type, {dataTransfer: dt, clientX: at.x, clientY: at.y, bubbles: true,
                                                cancelable: true}));
  }, {given, at, events});
}

export async function press(page, key, opts = {}) {
  await page.keyboard.press(key, opts);
}

export async function typeText(page, text) {
  await page.keyboard.type(text, {delay: 10});
}

export function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

export async function screenshot(page, name, clip) {
  if (!SHOTS) return null;
  fs.mkdirSync(SHOTS, {recursive: true});
  const file = path.join(SHOTS, name + ".png");
  await page.screenshot({path: file, clip: clip && {x: clip.x, y: clip.y, width: clip.w, height: clip.h}});
  if (process.env.KV_SHOT_LOG && clip) {
    // For the record of what the tests opened: the window shot, its title
    // and how many controls it shows.
    const seen = await page.evaluate((c) => {
      const win = [...document.querySelectorAll(".win")].find((w) => {
        const r = w.getBoundingClientRect();
        return Math.abs(r.left - c.x) < 2 && Math.abs(r.top - c.y) < 2;
      });
      return win ? {title: win.dataset.title, controls: win.querySelectorAll(".content > .ctl").length} : null;
    }, clip);
    if (seen) fs.appendFileSync(process.env.KV_SHOT_LOG, `${name}.png\t${seen.title}\t${seen.controls}\n`);
  }
  return file;
}

export function tmpFile(name) {
  return path.join(os.tmpdir(), `kv-browser-${process.pid}-${name}`);
}

// ---- The platform's windows as drawn on the page

// The windows shown, front first: title, kind and the box of the window and
// of its content on the screen.
export async function windows(page) {
  return page.evaluate(() => [...document.querySelectorAll(".win")].map((w) => {
    const r = w.getBoundingClientRect();
    const c = w.querySelector(".content").getBoundingClientRect();
    return {title: w.dataset.title, kind: w.dataset.kind, z: Number(w.style.zIndex),
            box: {x: r.left, y: r.top, w: r.width, h: r.height},
            content: {x: c.left, y: c.top, w: c.width, h: c.height}};
  }).sort((a, b) => b.z - a.z));
}

// The front window once the windows shown have stayed the same for settle ms
// (a command may show a status box on its way to its dialog).
export async function waitForWindow(page, pass, {timeout = 15000, settle = 600} = {}) {
  const until = Date.now() + timeout;
  let last = "", since = Date.now();
  for (;;) {
    const ws = await windows(page);
    const key = JSON.stringify(ws.map((x) => [x.title, x.box]));
    if (key !== last) {
      last = key;
      since = Date.now();
    }
    const w = ws.find(pass);
    if (w && Date.now() - since >= settle) return w;
    if (Date.now() > until) throw new Error(`no such window after ${timeout} ms; shown: ${JSON.stringify(ws.map((x) => x.title))}`);
    await sleep(100);
  }
}

export async function waitForNoWindows(page, {timeout = 15000} = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const ws = await windows(page);
    if (!ws.length) return;
    if (Date.now() > until) throw new Error(`windows still shown after ${timeout} ms: ${JSON.stringify(ws.map((x) => x.title))}`);
    await sleep(100);
  }
}

// What a person would find wrong with a window's controls, measured in the
// browser: a control not visible, outside the window, over another control,
// or its text cut. Returns the controls counted and the faults found.
export async function inspectWindow(page, title) {
  return page.evaluate((title) => {
    const win = [...document.querySelectorAll(".win")].find((w) => w.dataset.title === title);
    if (!win) return {count: 0, faults: [`no window "${title}"`], controls: []};
    const content = win.querySelector(".content");
    const cb = content.getBoundingClientRect();
    const faults = [];
    const controls = [];
    for (const e of content.children) {
      if (e.tagName === "CANVAS") continue;
      const r = e.getBoundingClientRect();
      const kind = e.dataset.kind || e.tagName.toLowerCase();
      const text = (e.textContent || "").replace(/\s+/g, " ").trim();
      const name = `${kind} "${text.slice(0, 40)}"`;
      controls.push({kind, text, x: r.left, y: r.top, w: r.width, h: r.height});
      const st = getComputedStyle(e);
      // An image the plug-in did not size (0 wide) is a placeholder, not a control a person sees.
      if (kind === "image" && (r.width === 0 || r.height === 0)) continue;
      if (st.visibility === "hidden" || st.display === "none" || r.width <= 0 || r.height <= 0)
        faults.push(`${name} is not visible`);
      if (r.left < cb.left - 0.5 || r.top < cb.top - 0.5 || r.right > cb.right + 0.5 || r.bottom > cb.bottom + 0.5)
        faults.push(`${name} is outside its window`);
      // Text cut: what the control holds is larger than what it shows. A
      // check box or radio button narrower than its box and a margin shows
      // the box alone (its caption is a static text beside it).
      const boxOnly = (kind === "checkbox" || kind === "radio") && r.width < 24;
      if (text && !boxOnly && (e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1))
        faults.push(`${name} is cut: ${e.scrollWidth}x${e.scrollHeight} in ${e.clientWidth}x${e.clientHeight}`);
      // A caption of a box or button is one line: wrapped, it is wider than its box.
      if (text && !boxOnly && ["checkbox", "radio", "button", "default"].includes(kind)) {
        const tops = new Set();
        for (const n of e.childNodes) {
          if (n.nodeType !== Node.TEXT_NODE || !n.textContent.trim()) continue;
          const range = document.createRange();
          range.selectNodeContents(n);
          for (const x of range.getClientRects()) if (x.width > 0) tops.add(Math.round(x.top / 4));
        }
        if (tops.size > 1) faults.push(`${name} wraps: its text is wider than its box`);
      }
    }
    // Overlaps, but a frame (tabs, lists, user areas drawn on the canvas) may hold others.
    const holders = new Set(["tabs", "user", "other"]);
    for (let i = 0; i < controls.length; ++i)
      for (let j = i + 1; j < controls.length; ++j) {
        const a = controls[i], b = controls[j];
        if (holders.has(a.kind) || holders.has(b.kind)) continue;
        if (a.w === 0 || a.h === 0 || b.w === 0 || b.h === 0) continue;
        const ix = Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x);
        const iy = Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y);
        if (ix > 0.5 && iy > 0.5)
          faults.push(`${a.kind} "${a.text.slice(0, 30)}" overlaps ${b.kind} "${b.text.slice(0, 30)}"`);
      }
    const w = window.kvViewer?.state && kvViewer.state.windows.find((x) => x.visible && x.title === title);
    // Fields of one width one under another within a row's reach in the
    // same group or frame are one column: a few pixels off is a stagger a
    // person sees.
    const near = (a, b, d) => Math.abs(a - b) <= d;
    const origin = [cb.left - ((w && w.bounds[0]) || 0), cb.top - ((w && w.bounds[1]) || 0)];
    const groups = ((w && w.controls) || []).filter((g) => (g.group || g.kind === "user") && g.visible)
        .map((g) => [g.bounds[0] + origin[0], g.bounds[1] + origin[1], g.bounds[2], g.bounds[3]]);
    const captioned = (c) => controls.some((s) => s.kind === "static" && s.text && s.x + s.w <= c.x + 1 &&
                                                  s.x + s.w > c.x - 24 && s.y < c.y + c.h / 2 && s.y + s.h > c.y + c.h / 2);
    const groupOf = (c) => groups.map((g, k) => (c.x >= g[0] - 2 && c.y >= g[1] - 2 && c.x + c.w <= g[0] + g[2] + 2 &&
                                                 c.y + c.h <= g[1] + g[3] + 2 ? k : -1)).join();
    const column = controls.filter((c) => c.kind === "edit" && c.w > 0 && c.h > 0).sort((a, b) => a.y - b.y || a.x - b.x);
    for (let i = 0; i < column.length; ++i)
      for (let j = i + 1; j < column.length; ++j) {
        const a = column[i], b = column[j];
        if (b.y - (a.y + a.h) > 24) break;
        if (b.y < a.y + a.h - 0.5 || groupOf(a) !== groupOf(b) || !near(a.w, b.w, 0.5)) continue;
        const dx = Math.abs(a.x - b.x);
        if (dx > 0.5 && dx < 40) faults.push(`edit "${b.text.slice(0, 30)}" is ${Math.round(dx)} px off the column of "${a.text.slice(0, 30)}"`);
      }
    // A unit ("points") tells the unit of the field left of it on its row;
    // on a line of its own it belongs to no field a person can tell.
    const units = new Set(["points", "millimetres", "centimetres", "inches", "picas"]);
    for (const u of controls.filter((c) => c.kind === "static" && units.has(c.text) && c.w > 0 && c.h > 0)) {
      const mid = u.y + u.h / 2;
      if (!column.some((f) => f.x + f.w <= u.x + 1 && f.y - 4 <= mid && f.y + f.h + 4 >= mid))
        faults.push(`static "${u.text}" stands on no field's row`);
    }
    // Rows of radio buttons: the first of a row without a caption of its own
    // continues the group above and starts under its first.
    const radioRows = [];
    for (const r of controls.filter((c) => c.kind === "radio" && c.w > 0 && c.h > 0).sort((a, b) => a.y - b.y || a.x - b.x)) {
      const row = radioRows.find((x) => near(x[0].y, r.y, 4));
      if (row) row.push(r);
      else radioRows.push([r]);
    }
    for (let i = 1; i < radioRows.length; ++i) {
      const a = radioRows[i - 1][0], b = radioRows[i][0];
      if (b.y - (a.y + a.h) > 40 || groupOf(a) !== groupOf(b) || captioned(b)) continue;
      const dx = Math.abs(a.x - b.x);
      if (dx > 0.5) faults.push(`radio "${b.text.slice(0, 30)}" is ${Math.round(dx)} px off the column of "${a.text.slice(0, 30)}"`);
    }
    // The buttons of the bottom row keep their gaps: one left behind when
    // the window grew shows as a gap over twice the row's narrowest.
    const buttons = controls.filter((c) => (c.kind === "button" || c.kind === "default") && c.w > 0 && c.h > 0);
    const bottom = Math.max(...buttons.map((c) => c.y + c.h));
    const row = buttons.filter((c) => near(c.y + c.h, bottom, 4)).sort((a, b) => a.x - b.x);
    const gaps = row.slice(1).map((c, i) => c.x - (row[i].x + row[i].w));
    for (let i = 0; row.length >= 3 && i < gaps.length; ++i)
      if (gaps[i] > 2 * Math.max(Math.min(...gaps), 4) + 2)
        faults.push(`button "${row[i + 1].text}" is ${Math.round(gaps[i])} px from "${row[i].text}" in the bottom row`);
    // Every group the dialog defines is framed: a frame drawn around its box.
    for (const g of (w && w.controls) || []) {
      if (!g.group || !g.visible) continue;
      const [gx, gy, gw, gh] = g.bounds;
      const framed = (w.ops || []).some((op) => {
        if (op.op !== "frame" && op.op !== "frameRound") return false;
        const [x, y, fw, fh] = op.rect;
        return near(x, gx, 4) && near(y, gy, 4) && near(x + fw, gx + gw, 4) && near(y + fh, gy + gh, 4);
      });
      if (!framed) faults.push(`the group at ${gx},${gy} (${gw}x${gh}) has no frame`);
    }
    // Text the plug-in drew into its user items: wider than the box it is
    // drawn in (the drawing's clip) shows cut.
    const ctx = document.createElement("canvas").getContext("2d");
    for (const op of (w && w.ops) || []) {
      if (op.op !== "text" || !op.text.trim()) continue;
      const [cx, , cw] = op.clip;
      if (!(cw > 0 && cw < 100000)) continue;
      ctx.font = kvViewer.fontOf(op.font);
      const width = ctx.measureText(op.text).width;
      if (op.from[0] < cx - 1 || op.from[0] + width > cx + cw + 1)
        faults.push(`drawn text "${op.text.slice(0, 40)}" is cut: ${Math.round(width)} wide in a box of ${cw}`);
    }
    return {count: controls.length, faults, controls};
  }, title);
}

// What a person would find wrong with a window's words: a count whose noun
// disagrees with it ("1 rows", "2 page", "-4 pages"), a caption ending in a
// colon with nothing after it on its row where a value stands, and a field
// showing "?". Reads every text the window shows, its drawn texts too.
// Returns the window's texts (its text table) and the faults found.
export async function textFaults(page, title) {
  const {texts, empties, fields} = await page.evaluate((title) => {
    const win = [...document.querySelectorAll(".win")].find((w) => w.dataset.title === title);
    if (!win) return {texts: [], empties: [], fields: []};
    const shown = (e, r) => r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== "hidden";
    const items = [];
    for (const e of win.querySelector(".content").children) {
      const r = e.getBoundingClientRect();
      if (e.tagName === "CANVAS" || !shown(e, r)) continue;
      const input = e.querySelector("input, textarea");
      const text = (e.dataset.kind === "edit" && input ? input.value : e.textContent || "").replace(/\s+/g, " ").trim();
      items.push({kind: e.dataset.kind || e.tagName.toLowerCase(), text, x: r.left, y: r.top, w: r.width, h: r.height});
    }
    const w = window.kvViewer?.state && kvViewer.state.windows.find((x) => x.visible && x.title === title);
    const drawn = ((w && w.ops) || []).filter((op) => op.op === "text" && op.text.trim()).map((op) => op.text.trim());
    // A caption "...:" whose nearest neighbour to the right on its row is a
    // text that shows nothing.
    const empties = [];
    for (const c of items.filter((i) => i.kind === "static" && i.text.endsWith(":"))) {
      const mid = c.y + c.h / 2;
      const next = items.filter((i) => i !== c && i.x >= c.x + c.w - 2 && i.y <= mid && i.y + i.h >= mid)
          .sort((a, b) => a.x - b.x)[0];
      if (next && next.kind === "static" && !next.text) empties.push(c.text);
    }
    return {texts: items.map((i) => i.text).filter(Boolean).concat(drawn), empties,
            fields: items.filter((i) => i.kind === "edit").map((i) => i.text)};
  }, title);
  const faults = [];
  const nouns = "pages?|sheets?|rows?|columns?|groups?|signatures?|documents?|copy|copies|times?|cells?|places?";
  for (const t of texts) {
    for (const m of t.matchAll(new RegExp(`(^|[^\\d.,:/x-])(-?\\d+(?:[.,]\\d+)?) (${nouns})\\b`, "gi"))) {
      const n = Number(m[2].replace(",", "."));
      const noun = m[3].toLowerCase();
      const plural = noun === "copies" || (noun !== "copy" && noun.endsWith("s"));
      if (n < 0) faults.push(`"${t}": a count of ${m[2]} ${m[3]}`);
      else if ((n === 1) === plural) faults.push(`"${t}": "${m[2]} ${m[3]}" disagree`);
    }
  }
  for (const e of empties) faults.push(`"${e}" is followed by an empty value`);
  for (const f of fields) if (f.includes("?")) faults.push(`a field shows "${f}"`);
  return {texts, faults};
}

// The document windows' title bars as a person reads them.
export async function documentTitles(page) {
  return page.evaluate(() => [...document.querySelectorAll(".docwin .titlebar")].map((t) => t.textContent).sort());
}

// The rectangle of a window's content, for finding text inside it only.
export const inWin = (w) => ({within: [w.content.x, w.content.y, w.content.w, w.content.h]});

// Presses Next through a wizard until its page shows Finish; that page's window.
export async function nextToFinish(page, w) {
  for (let i = 0; i < 10 && !(await findText(page, "Finish", inWin(w))).length; ++i) {
    const prev = w.title;
    await clickText(page, "Next", inWin(w));
    w = await waitForWindow(page, (x) => x.kind === "modal" && x.title !== prev);
  }
  return w;
}

// A files option for startSession: in.pdf, count pages of size made by the
// plug-in's own sample command (each a large number on grey).
export function sampleDocument(count, size = "A5") {
  return (work) => {
    kvhostJob(["--prefs", `${work}/prefs-sample`, "--set", `Count=${count}`, "--set", `UseSize=${size}`, "--command",
               "CreateSample", "--save", `${work}/in.pdf`]);
    return [`${work}/in.pdf`];
  };
}

// One test file's kvhost, on fixtures generated into a work folder of its
// own, and a browser on its page. files name fixtures (simple.pdf, ...), or
// is a function of the work and fixture folders giving the paths to open.
export async function startSession(name, {fixtureArgs = [], files = ["simple.pdf"], args = []} = {}) {
  const dir = workFolder(name);
  const fx = fixtures(dir, fixtureArgs);
  const paths = typeof files === "function" ? files(dir, fx) : files.map((f) => `${fx}/${f}`);
  const host = await startKvhost({files: paths, prefs: `${dir}/prefs`, args});
  const browser = await launchBrowser();
  const page = await openPage(browser, host);
  return {dir, fx, host, browser, page};
}

export async function stopSession(s) {
  if (s?.browser) await s.browser.close();
  if (s?.host) await s.host.stop();
}

// The pop-up on the caption's row in the window: its box and the choice it shows.
export async function popupAfter(page, w, caption) {
  const label = (await findText(page, caption, inWin(w)))[0];
  if (!label) throw new Error(`no caption "${caption}"`);
  return page.evaluate(({title, mid, right}) => {
    const win = [...document.querySelectorAll(".win")].find((x) => x.dataset.title === title);
    for (const e of win.querySelectorAll(".content > select")) {
      const r = e.getBoundingClientRect();
      if (r.left >= right - 2 && r.top <= mid && r.bottom >= mid)
        return {x: r.left, y: r.top, w: r.width, h: r.height, shown: e.options[e.selectedIndex]?.text ?? ""};
    }
    return null;
  }, {title: w.title, mid: label.y + label.h / 2, right: label.x + label.w});
}

// Opens the pop-up's list with a click and clicks the entry in it.
export async function choosePopup(page, w, caption, entry) {
  for (let attempt = 0; attempt < 3; ++attempt) {
    const popup = await popupAfter(page, w, caption);
    if (!popup) throw new Error(`no pop-up after "${caption}"`);
    if (popup.shown === entry) return;
    await clickAt(page, {x: popup.x + 30, y: popup.y + popup.h / 2});
    try {
      await waitForText(page, entry, {timeout: 3000});
    } catch {
      continue;
    }
    await sleep(300);
    const found = (await findText(page, entry)).filter((b) => b.y > popup.y + popup.h - 2 || b.y + b.h < popup.y);
    await clickAt(page, centre(found[0] || (await findText(page, entry))[0]));
    for (let i = 0; i < 30 && (await popupAfter(page, w, caption)).shown !== entry; ++i) await sleep(100);
  }
  const shown = (await popupAfter(page, w, caption)).shown;
  if (shown !== entry) throw new Error(`"${caption}" shows ${shown}, not ${entry}`);
}

// Chooses a sheet from the window's first pop-up as a person does: opens its
// list and clicks the entry; again when the list closed before the choice took.
// Resolves to the window as it stands once the choice took.
// Should the press ever reach the platform as the pop-up's current choice
// (More choices), that dialog is cancelled and the list opened again.
export async function chooseSheet(page, w, entry = "a4 (595.28 x 841.89 pt)") {
  for (let attempt = 0; attempt < 3; ++attempt) {
    const sheet = await page.evaluate(() => {
      const r = document.querySelector(".win select").getBoundingClientRect();
      return {x: r.left + 30, y: r.top + r.height / 2};
    });
    await clickAt(page, sheet);
    let listed = false;
    for (let i = 0; i < 30 && !listed; ++i) {
      listed = (await findText(page, entry)).length > 0;
      const more = (await windows(page)).find((x) => x.title === "More Page Sizes");
      if (more) {
        await clickText(page, "Cancel", inWin(more));
        await waitForWindow(page, (x) => x.title === w.title);
        break;
      }
      if (!listed) await sleep(100);
    }
    if (!listed) continue;
    await sleep(500);
    await clickText(page, entry);
    try {
      await waitForText(page, "No usable page size was chosen.", {gone: true, timeout: 3000});
      // The window as it now stands: what the sheet holds may have widened it.
      return await waitForWindow(page, (x) => x.title === w.title);
    } catch (e) {
      if (attempt === 2) throw e;
      // A click beside the list closes it (Escape would cancel the wizard).
      if ((await findText(page, entry)).length) await clickAt(page, {x: w.box.x + 30, y: w.box.y + 8});
      await sleep(500);
    }
  }
}

// ---- Fields, documents and saving, as a person works them

// The controls of a kind in the window of that title, in the page's order:
// their box, text (an edit field's text, a caption) and checked state.
export async function controlsOf(page, title, kind) {
  return page.evaluate(({title, kind}) => {
    const win = [...document.querySelectorAll(".win")].find((w) => w.dataset.title === title);
    if (!win) return [];
    return [...win.querySelectorAll(`.content > [data-kind="${kind}"]`)].map((e) => {
      const r = e.getBoundingClientRect();
      const box = e.querySelector("input");
      return {x: r.left, y: r.top, w: r.width, h: r.height, text: (e.textContent || "").replace(/\s+/g, " ").trim(),
              checked: box ? box.checked : null, enabled: !e.classList.contains("disabled"),
              shown: r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== "hidden"};
    });
  }, {title, kind});
}

// The edit field a person reads as the caption's: the nearest one to the
// right of it on its row.
export async function fieldAfter(page, w, caption) {
  const label = (await findText(page, caption, inWin(w)))[0];
  if (!label) throw new Error(`no caption "${caption}" in "${w.title}"`);
  const mid = label.y + label.h / 2;
  const fields = (await controlsOf(page, w.title, "edit"))
      .filter((f) => f.shown && f.x >= label.x + label.w - 2 && f.y <= mid && f.y + f.h >= mid)
      .sort((a, b) => a.x - b.x);
  if (!fields.length) throw new Error(`no field after "${caption}" in "${w.title}"`);
  return fields[0];
}

// Waits until the field at that place in the window shows the text.
export async function waitForField(page, w, field, text, {timeout = 10000} = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const now = (await controlsOf(page, w.title, "edit"))
        .find((f) => Math.abs(f.x - field.x) < 1 && Math.abs(f.y - field.y) < 1);
    if (now && now.text === text) return now;
    if (Date.now() > until) throw new Error(`the field shows "${now?.text}", not "${text}"`);
    await sleep(100);
  }
}

// Types into a field as a person does: a click near the end of its text,
// the caret moved to the end, the old text rubbed out with Backspace and,
// once the field shows empty, the new text typed; resolves once the field
// shows it.
export async function typeInto(page, w, field, text) {
  await clickAt(page, {x: field.x + field.w - 3, y: field.y + field.h / 2});
  await sleep(150);
  for (let i = 0; i < field.text.length; ++i) await press(page, "ArrowRight");
  for (let i = 0; i < field.text.length + 2; ++i) await press(page, "Backspace");
  await waitForField(page, w, field, "");
  await typeText(page, text);
  return waitForField(page, w, field, text);
}

// Clicks a check box or radio button by its caption (or the caption's
// beginning, where the dialog adds to it) and waits until the page shows it
// checked.
export async function check(page, w, caption, {exact = true} = {}) {
  const boxes = await findText(page, caption, {...inWin(w), exact});
  if (!boxes.length) throw new Error(`no "${caption}" in "${w.title}"`);
  await clickAt(page, centre(boxes[0]));
  const until = Date.now() + 10000;
  for (;;) {
    const all = [...await controlsOf(page, w.title, "checkbox"), ...await controlsOf(page, w.title, "radio")];
    const c = all.find((x) => (exact ? x.text === caption : x.text.startsWith(caption)));
    if (c?.checked) return c;
    if (Date.now() > until) throw new Error(`"${caption}" is not checked`);
    await sleep(100);
  }
}

// Clicks a button of the window and waits for the next window in front
// that passes (another page of a wizard, an assistant, an alert).
export async function clickToWindow(page, w, caption, pass, opts = {}) {
  await clickText(page, caption, inWin(w));
  return waitForWindow(page, pass, opts);
}

// Waits until a document window not among before shows; its title.
export async function waitForNewDocument(page, before, {timeout = 30000} = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const made = (await documentTitles(page)).filter((t) => !before.includes(t));
    if (made.length) return made[0];
    if (Date.now() > until) throw new Error(`no new document after ${timeout} ms`);
    await sleep(200);
  }
}

// Saves the front document with File > Save As and a typed path; resolves
// once the file is there.
export async function saveFrontAs(page, file) {
  fs.rmSync(file, {force: true});
  await chooseMenu(page, "File", "Save As...");
  await waitForSaveAs(page);
  await page.keyboard.down("Control");
  await page.keyboard.press("a");
  await page.keyboard.up("Control");
  await typeText(page, file);
  await press(page, "Enter");
  for (let i = 0; i < 150 && !fs.existsSync(file); ++i) await sleep(100);
  if (!fs.existsSync(file)) throw new Error(`${file} was not saved`);
}

// Runs a reader (qpdf, poppler) on a saved file; its standard output.
export function read(cmd, args) {
  const r = spawnSyncChecked(cmd, args);
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(" ")} exited ${r.status}: ${r.stderr}`);
  return r.stdout;
}

// The unit a person reads after a length field (the dialog's current unit),
// as points per unit.
export async function unitAfter(page, w, field) {
  const text = (await controlsOf(page, w.title, "static"))
      .filter((s) => s.x > field.x + field.w - 2 && Math.abs(s.y + s.h / 2 - (field.y + field.h / 2)) < 6)
      .sort((a, b) => a.x - b.x)[0]?.text;
  const points = {points: 1, millimetres: 72 / 25.4, centimetres: 72 / 2.54, inches: 72, picas: 12}[text];
  if (!points) throw new Error(`no known unit after the field in "${w.title}": "${text}"`);
  return points;
}
export async function doubleClickAt(page, point) {
  await page.mouse.move(point.x, point.y);
  await page.mouse.click(point.x, point.y, {clickCount: 1});
  await page.mouse.click(point.x, point.y, {clickCount: 2});
}

// The chooser a plug-in dialog asked for, as the page shows it (null when
// none): its kind, title, the folder it shows, the entries listed and its
// box on the screen.
export async function askedChooser(page) {
  return page.evaluate(() => {
    const o = document.querySelector("#asked");
    const box = o && !o.hidden && o.querySelector(".chooser");
    if (!box) return null;
    const r = box.getBoundingClientRect();
    return {kind: box.dataset.kind, title: box.querySelector(".title").textContent,
            dir: box.querySelector("input.dir").value,
            entries: [...box.querySelectorAll(".entry")].map((e) => e.textContent),
            why: box.querySelector(".why").textContent,
            box: {x: r.left, y: r.top, w: r.width, h: r.height}};
  });
}

// Waits until the chooser shows (and has listed dir, when given) or, with
// gone, until it is no longer shown.
export async function waitForChooser(page, {dir = null, gone = false, timeout = 15000} = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const c = await askedChooser(page);
    if (gone ? !c : c && (dir === null || c.dir === dir) && c.entries.length > 0) return c;
    if (Date.now() > until)
      throw new Error(gone ? "the chooser still shows" : `no chooser showing ${dir ?? "a folder"}: ${JSON.stringify(c)}`);
    await sleep(100);
  }
}

// Waits until Save As shows its chooser with the name field to type in;
// the chooser as askedChooser gives it, with the name shown.
export async function waitForSaveAs(page, {timeout = 15000} = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const c = await askedChooser(page);
    const name = await page.evaluate(() => {
      const n = document.querySelector("#asked input.name");
      return n && document.activeElement === n ? n.value : null;
    });
    if (c && c.kind === "save" && name !== null && c.entries.length > 0) return {...c, name};
    if (Date.now() > until) throw new Error(`no Save As chooser after ${timeout} ms: ${JSON.stringify(c)}`);
    await sleep(100);
  }
}
