// The sheet preview in the window, as a person sees it: kvhost --ui on a
// generated book of 1,000 and one of 100,000 pages, the n-up wizard opened
// from the menus to its sheet page, and the sheet's orientation clicked
// between Landscape and Portrait. Each figure runs from the press of the
// mouse in the page to the new sheet drawn on the window's canvas: the
// making (bench_preview), the state's way to the page, pdf.js's drawing.
// The goals: 150 ms at 1,000 pages, 400 ms at 100,000; a figure over them is
// printed, never failed.
//
//   node bench/bench_preview_ui.mjs [--sizes 1000,100000] [--changes N] [--trace FILE-PREFIX]
//
// KV_BUILD_DIR names the build (default build/); the browser tests' packages
// (tests/browser/node_modules) drive Debian's chromium.
import fs from "node:fs";
import path from "node:path";
import * as kv from "../tests/browser/lib/kvui.mjs";

const GOALS = {1000: 150, 100000: 400};

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
const sizes = option("--sizes", "1000,100000").split(",").map(Number);
const changes = Number(option("--changes", "10"));
// A Chrome trace of the last change at each size (open it in the browser's performance panel).
const trace = option("--trace", "");

// The book of that many pages, written once into the build's bench folder.
function book(pages) {
  const dir = path.join(kv.BUILD, "bench", "ui");
  fs.mkdirSync(dir, {recursive: true});
  const file = path.join(dir, `book-${pages}.pdf`);
  if (!fs.existsSync(file)) kv.read(path.join(kv.BUILD, "bench", "bench_commands"), ["gen", file, String(pages)]);
  return file;
}

// The sheet's place in the window of that title, as a person finds it:
// above the stepper's two buttons and between them.
async function sheetPlace(page, title) {
  const buttons = await kv.controlsOf(page, title, "button");
  const prev = buttons.find((b) => b.text === "\u2039"), next = buttons.find((b) => b.text === "\u203A");
  if (!prev || !next) throw new Error(`"${title}" shows no sheet pane`);
  const content = (await kv.windows(page)).find((w) => w.title === title).content;
  const top = content.y + 4;
  // In the page and, for reading the window's canvas, from the content's corner.
  const place = {x: prev.x - 2, y: top, w: next.x + next.w - prev.x + 4, h: prev.y - 4 - top};
  return {...place, inCanvas: {x: place.x - content.x, y: place.y - content.y, w: place.w, h: place.h}};
}

// Watches the window's canvas in the page: at every redraw of the windows
// the place's pixels are read; a sheet shows where the desk's grey covers a
// part of it. The press of the mouse is stamped as the page takes it.
async function installWatch(page) {
  await page.evaluate(() => {
    const watch = {pressed: 0, waiting: null};
    globalThis.kvWatch = watch;
    document.addEventListener("mousedown", () => { watch.pressed = performance.now(); }, true);
    // What the place shows now: a hash of its pixels and whether a sheet is among them.
    watch.look = (title, place) => {
      const win = [...document.querySelectorAll(".win")].find((w) => w.dataset.title === title);
      const canvas = win && win.querySelector("canvas.user");
      if (!canvas) return {hash: "", sheet: false};
      // The canvas covers the window's content from its corner (no layout is read).
      const x = Math.max(0, Math.round(place.x)), y = Math.max(0, Math.round(place.y));
      const w = Math.min(canvas.width - x, Math.round(place.w)), h = Math.min(canvas.height - y, Math.round(place.h));
      if (w <= 0 || h <= 0) return {hash: "", sheet: false};
      const px = canvas.getContext("2d").getImageData(x, y, w, h).data;
      let hash = 2166136261, desk = 0;
      for (let i = 0; i < px.length; i += 4) {
        hash = Math.imul(hash ^ (px[i] | (px[i + 1] << 8) | (px[i + 2] << 16)), 16777619);
        if (Math.abs(px[i] - 209) <= 2 && Math.abs(px[i + 1] - 209) <= 2 && Math.abs(px[i + 2] - 209) <= 2) ++desk;
      }
      return {hash: String(hash >>> 0), sheet: desk > (w * h) / 50};
    };
    // Resolves with the time the place first shows a sheet other than the
    // one whose hash is before.
    watch.until = (title, place, before, timeout) => new Promise((resolve) => {
      let done = false;
      const finish = (value) => {
        if (done) return;
        done = true;
        observer.disconnect();
        resolve(value);
      };
      const check = () => {
        if (done) return;
        const now = watch.look(title, place);
        if (!now.sheet || now.hash === before) return;
        // Drawn on the canvas: the time is taken once the frame that shows it is out.
        done = true;
        observer.disconnect();
        requestAnimationFrame(() => setTimeout(() => resolve({at: performance.now(), hash: now.hash}), 0));
      };
      // The page draws the windows again (a new canvas) when a sheet arrives:
      // the place is read then, not at every frame, so that the watching
      // takes little of the page's time.
      const observer = new MutationObserver(check);
      observer.observe(document.querySelector("#windows"), {childList: true, subtree: true});
      setTimeout(check, 0);
      setTimeout(() => finish(null), timeout);
    });
  });
}

async function measure(pages) {
  const file = book(pages);
  const work = kv.workFolder(`bench-ui-${pages}`);
  const host = await kv.startKvhost({files: [file], prefs: `${work}/prefs`});
  const browser = await kv.launchBrowser();
  try {
    const page = await kv.openPage(browser, host);
    await kv.waitForText(page, path.basename(file), {exact: false, timeout: 120000});
    await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "N-up Pages...");
    let w = await kv.waitForWindow(page, (x) => x.kind === "modal", {timeout: 120000});
    await kv.clickText(page, "Scale the pages", kv.inWin(w));
    await kv.sleep(300);
    w = await kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title === "N-up pages - margins");
    w = await kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title !== "N-up pages - margins");
    w = await kv.chooseSheet(page, w);
    await installWatch(page);
    let place = await sheetPlace(page, w.title);
    // The first sheet of the wizard's page, before anything is counted.
    let shown = await page.evaluate((t, p) => globalThis.kvWatch.until(t, p, "", 50000), w.title, place.inCanvas);
    if (!shown) {
      await kv.screenshot(page, `bench-ui-${pages}-no-sheet`, {x: 0, y: 0, w: 1200, h: 900});
      throw new Error(`the sheet page "${w.title}" shows no sheet in ${JSON.stringify(place)}`);
    }
    const times = [];
    const captions = ["Landscape", "Portrait"];
    for (let i = 0; i <= changes; ++i) {
      const caption = captions[i % 2];
      const box = (await kv.findText(page, caption, kv.inWin(w)))[0];
      if (!box) throw new Error(`no "${caption}" in "${w.title}"`);
      const tracing = trace && i === changes;
      if (tracing) await page.tracing.start({path: `${trace}-${pages}.json`, screenshots: false});
      const waiting = page.evaluate((t, p, h) => globalThis.kvWatch.until(t, p, h, 50000), w.title, place.inCanvas,
                                    shown.hash);
      await kv.clickAt(page, {x: box.x + 6, y: box.y + box.h / 2});
      const drawn = await waiting;
      if (tracing) await page.tracing.stop();
      if (!drawn) throw new Error(`no new sheet came after "${caption}" was clicked`);
      const pressed = await page.evaluate(() => globalThis.kvWatch.pressed);
      // The first change only brings both sheets into pdf.js once: uncounted.
      if (i > 0) times.push(drawn.at - pressed);
      shown = drawn;
      // The person looks at the sheet before the next click.
      await kv.sleep(400);
      w = await kv.waitForWindow(page, (x) => x.title === w.title, {settle: 0});
      place = await sheetPlace(page, w.title);
    }
    await kv.clickText(page, "Cancel", kv.inWin(w));
    return times;
  } finally {
    await browser.close();
    await host.stop();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const rows = [];
for (const pages of sizes) {
  const times = await measure(pages);
  const goal = GOALS[pages];
  const med = median(times), slowest = Math.max(...times);
  rows.push({pages, med, slowest, goal});
  console.log(`${pages} pages: ${times.map((t) => t.toFixed(0)).join(" ")} ms`);
}
console.log("\nfrom a click on the sheet page to the new sheet drawn (n-up wizard, orientation)");
console.log("pages      median ms  slowest ms  goal ms");
for (const r of rows) {
  const met = r.goal === undefined ? "" : r.slowest <= r.goal ? "met" : r.med <= r.goal ? "median met, slowest NOT met" : "NOT met";
  console.log(`${String(r.pages).padEnd(10)} ${r.med.toFixed(0).padStart(9)}  ${r.slowest.toFixed(0).padStart(10)}  ` +
              `${String(r.goal ?? "-").padStart(7)}  ${met}`);
}
