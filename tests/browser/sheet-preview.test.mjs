// The sheet beside the imposition dialogs, worked with the mouse and keys on
// sixteen numbered pages: it follows each change without a button, shows the
// command's refusal in place of the sheet, steps to the last sheet, and is
// the sheet the command then makes (pdf.js in the page against pdftoppm of
// the saved result, at one resolution).
import assert from "node:assert/strict";
import fs from "node:fs";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";
import * as sp from "./lib/sheetpane.mjs";

let session, page, dir;

before(async () => {
  // Sixteen A5 pages, each a large number on grey: one sheet is told from another at a glance.
  session = await kv.startSession("sheet-preview", {files: kv.sampleDocument(16)});
  ({page, dir} = session);
});

after(() => kv.stopSession(session));

const inWin = kv.inWin;
const DESK = sp.DESK;
const pane = (w) => sp.pane(page, w);
const shot = (place) => sp.shot(page, place);
const waitForSheet = (w, before, timeout) => sp.waitForSheet(page, w, before ?? null, timeout ?? 15000);
const waitForRefusal = (w, timeout) => sp.waitForRefusal(page, w, timeout ?? 15000);
const differsFrom = (s, file, sheet, opts) => sp.differsFrom(page, dir, s, file, sheet, opts);

test("the n-up wizard's sheet follows orientation, grid and margins, and is the sheet it makes", async (t) => {
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "N-up Pages...");
  let w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  await kv.clickText(page, "Scale the pages", inWin(w));
  await kv.sleep(300);
  w = await kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title === "N-up pages - margins");
  // No sheet is chosen yet: the wizard's own starting sheet shows.
  await waitForSheet(w);
  await kv.screenshot(page, "preview-nup-margins-first", w.box);

  w = await kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title !== "N-up pages - margins");
  w = await kv.chooseSheet(page, w);
  let s = await waitForSheet(w);
  // Every sheet from here on is drawn by the pdf.js worker the first one started.
  const workers = [];
  const started = (worker) => workers.push(worker.url());
  page.on("workercreated", started);
  await kv.check(page, w, "Landscape");
  s = await waitForSheet(w, s.png);
  assert.ok(s.box.w > s.box.h, "the sheet turned wide");
  // Clicks quicker than the sheets are made: the sheet that stays is the
  // last click's, never one of the values before.
  for (const [clicks, wide] of [[["Portrait", "Landscape", "Portrait"], false], [["Landscape", "Portrait", "Landscape"], true]]) {
    for (const caption of clicks) {
      const box = (await kv.findText(page, caption, inWin(w)))[0];
      await kv.clickAt(page, {x: box.x + 6, y: box.y + box.h / 2});
    }
    s = await waitForSheet(w, s.png);
    await kv.sleep(1000);
    s = await waitForSheet(w);
    assert.equal(s.box.w > s.box.h, wide, `after ${clicks.join(", ")} the sheet is ${wide ? "wide" : "tall"}`);
  }
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Across"), "3");
  s = await waitForSheet(w, s.png);
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Across"), "2");
  const typed = Date.now();
  s = await waitForSheet(w, s.png);
  // How long the redraw takes is the bench's to measure; it came without a button.
  t.diagnostic(`the sheet was drawn again ${Date.now() - typed} ms after "2" showed in Across`);
  page.off("workercreated", started);
  assert.deepEqual(workers.filter((u) => u.includes("pdf.worker")), [], "no worker started for a redrawn sheet");
  await kv.screenshot(page, "preview-nup-sheet", w.box);

  // Back on the margins: one wider than the sheet shows the command's
  // refusal in place of the sheet; a good one brings the sheet back.
  const sheetPage = w.title;
  w = await kv.clickToWindow(page, w, "Back", (x) => x.kind === "modal" && x.title === "N-up pages - margins");
  s = await waitForSheet(w);
  await kv.check(page, w, "Margins, gaps and marks:");
  w = await kv.waitForWindow(page, (x) => x.title === w.title);
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Margins"), "500");
  const refused = await waitForRefusal(w);
  t.diagnostic(`refused: ${refused.refusal}`);
  assert.equal((await shot(refused.place)).box, null, "no sheet shows with the refusal");
  await kv.screenshot(page, "preview-nup-refused", w.box);
  // A text that is no number yet: the pane names the field it waits for.
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Margins"), "x");
  const waiting = await kv.waitFor("the pane naming the field it waits for", async () => {
    const r = (await pane(w)).refusal.replace(/\s+/g, " ");
    return /"Margins[^"]*" holds no number yet/.test(r) ? r : null;
  }, 15000);
  t.diagnostic(`waiting: ${waiting}`);
  await kv.screenshot(page, "preview-nup-waiting", w.box);
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Margins"), "18");
  s = await waitForSheet(w);
  await kv.screenshot(page, "preview-nup-margins", w.box);

  w = await kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title === sheetPage);
  const sheetOne = await waitForSheet(w);

  // The stepper, pressed until it stops, reaches the last sheet.
  let label = sheetOne.pane.label;
  assert.match(label, /^Sheet 1 of \d+$/);
  const total = Number(label.match(/of (\d+)/)[1]);
  assert.ok(total > 1, "sixteen pages two across make more than one sheet");
  for (let i = 1; i < total; ++i) {
    await kv.clickAt(page, kv.centre(sheetOne.pane.next));
    const until = Date.now() + 10000;
    while ((label = (await pane(w)).label) !== `Sheet ${i + 1} of ${total}` && Date.now() < until) await kv.sleep(100);
    assert.equal(label, `Sheet ${i + 1} of ${total}`);
  }
  assert.equal((await pane(w)).next.enabled, false, "no sheet after the last");
  await waitForSheet(w, sheetOne.png);
  await kv.screenshot(page, "preview-nup-last", w.box);

  await kv.clickText(page, "Finish", inWin(w));
  await kv.waitForNoWindows(page, {timeout: 30000});
  await kv.waitForText(page, `N-up document 1 \u2014 page 1 of ${total} \u2022`, {timeout: 30000});
  const saved = `${dir}/nup.pdf`;
  await kv.saveFrontAs(page, saved);
  assert.match(kv.read("pdfinfo", [saved]), new RegExp(`Pages:\\s+${total}\\n`), "the stepper counted the result's sheets");
  // Over the whole sheet, and over the blocks where sheet 1 and the last
  // differ (their page numbers, on the same layout): there it is the one.
  const same = await differsFrom(sheetOne, saved, 1, {versus: {file: saved, sheet: total}, block: 8});
  const pct = (x) => `${(x * 100).toFixed(2)} %`;
  t.diagnostic(`blocks that differ from sheet 1: ${pct(same.share)}; of the ${same.telling} where sheets 1 and ` +
               `${total} differ, ${pct(same.fromPage)} from sheet 1 and ${pct(same.fromOther)} from sheet ${total}`);
  assert.ok(same.all > 1000, `the sheet was compared over ${same.all} blocks`);
  assert.ok(same.share < 0.01, `the preview is the result's sheet 1 (${pct(same.share)} differ)`);
  assert.ok(same.telling >= 10, `sheets 1 and ${total} differ in ${same.telling} blocks`);
  assert.ok(same.fromPage < 0.25, `where they differ the preview is sheet 1 (${pct(same.fromPage)} differ)`);
  assert.ok(same.fromOther > 0.5, `and not sheet ${total} (${pct(same.fromOther)} differ)`);
});

test("the booklet wizard's sheet follows the binding: one stitched stack puts 16 beside 1", async (t) => {
  // Back to the sixteen pages, with a click on their window's title.
  await kv.clickAt(page, kv.centre((await kv.findText(page, "in.pdf", {exact: false}))[0]));
  await kv.sleep(500);
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Booklet...");
  let w = await kv.waitForWindow(page, (x) => x.kind === "modal" && x.title === "Booklet");
  w = await kv.clickToWindow(page, w, "Next", (x) => x.title === "Booklet - Sheet Size");
  let s = await waitForSheet(w);
  await kv.screenshot(page, "preview-booklet-size", w.box);
  w = await kv.clickToWindow(page, w, "Next", (x) => x.title === "Booklet - Binding");
  await kv.check(page, w, "Not at all: the pages in their order, two to a side");
  const consec = await waitForSheet(w);
  assert.match(consec.pane.label, /^Sides 1 and 2 of \d+: front and back$/, "a front and its back");
  await kv.screenshot(page, "preview-booklet-consec", w.box);
  await kv.check(page, w, "One folded stack, stitched through the fold");
  const single = await waitForSheet(w, consec.png);
  await kv.screenshot(page, "preview-booklet-single", w.box);
  w = await kv.clickToWindow(page, w, "Next", (x) => x.title === "Booklet - Fronts and Backs");
  await waitForSheet(w);
  await kv.screenshot(page, "preview-booklet-backs", w.box);
  w = await kv.clickToWindow(page, w, "Next", (x) => x.title === "Booklet - Alignment");
  s = await waitForSheet(w);
  await kv.screenshot(page, "preview-booklet-align", w.box);
  const before = await kv.documentTitles(page);
  await kv.clickText(page, "Finish", inWin(w));
  await kv.waitForNoWindows(page, {timeout: 30000});
  await kv.waitForNewDocument(page, before);
  const saved = `${dir}/booklet.pdf`;
  await kv.saveFrontAs(page, saved);
  // The saved booklet's first side: 16 on the left, 1 on the right.
  const words = kv.read("pdftotext", ["-f", "1", "-l", "1", "-layout", saved, "-"]).match(/\b\d+\b/g) || [];
  assert.deepEqual(words.slice(0, 2), ["16", "1"], "the saved sheet 1 is 16 | 1");
  const now = await differsFrom(single, saved, 1, {count: 2, block: 8});
  const was = await differsFrom(consec, saved, 1, {count: 2, block: 8});
  t.diagnostic(`blocks that differ from the saved 16 | 1: ${(now.share * 100).toFixed(2)} % after Single, ${(was.share * 100).toFixed(2)} % after Consec`);
  assert.equal(now.sheets, 2, "front and back side by side");
  assert.ok(now.share < 0.005, `after Single the preview is the saved sheet 1 (${(now.share * 100).toFixed(2)} % differ)`);
  assert.ok(was.share > 3 * now.share + 0.003, `before it, 1 | 2 was not (${(was.share * 100).toFixed(2)} % differ)`);
  void s;
});

// How far across the sheet of a shot the content of page n of the source
// stands from where it stands on the page itself (drawn by pdftoppm): the
// shift, as a share of the sheet's width, that makes the two most alike.
async function shiftOf(s, n) {
  kv.read("pdftoppm", ["-r", "40", "-f", String(n), "-l", String(n), "-singlefile", "-png", `${dir}/in.pdf`, `${dir}/in-${n}`]);
  const ref = fs.readFileSync(`${dir}/in-${n}.png`).toString("base64");
  return page.evaluate(async (shotPng, refPng, box, desk) => {
    const pixels = async (data, w, h) => {
      const img = new Image();
      img.src = "data:image/png;base64," + data;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = w || img.width;
      c.height = h || img.height;
      c.getContext("2d").drawImage(img, 0, 0, c.width, c.height);
      return c.getContext("2d").getImageData(0, 0, c.width, c.height);
    };
    const grey = (d, x, y) => {
      const i = (y * d.width + x) * 4;
      return (d.data[i] + d.data[i + 1] + d.data[i + 2]) / 3;
    };
    const a = await pixels(shotPng);
    const isDesk = (x, y) => Math.abs(grey(a, x, y) - desk) <= 2;
    const midY = Math.round(box.y + box.h / 2), midX = Math.round(box.x + box.w / 2);
    let x0 = box.x, x1 = box.x + box.w - 1, y0 = box.y, y1 = box.y + box.h - 1;
    while (x0 < midX && isDesk(x0, midY)) ++x0;
    while (x1 > midX && isDesk(x1, midY)) --x1;
    while (y0 < midY && isDesk(midX, y0)) ++y0;
    while (y1 > midY && isDesk(midX, y1)) --y1;
    const w = x1 - x0 + 1, h = y1 - y0 + 1;
    const b = await pixels(refPng, w, h);
    let best = {score: Infinity, dx: 0};
    for (let dx = -Math.round(w / 5); dx <= Math.round(w / 5); ++dx) {
      let sum = 0, all = 0;
      for (let y = 2; y < h - 2; y += 2)
        for (let x = Math.max(2, -dx + 2); x < Math.min(w - 2, w - dx - 2); x += 2) {
          sum += Math.abs(grey(a, x0 + x + dx, y0 + y) - grey(b, x, y));
          ++all;
        }
      if (all && sum / all < best.score) best = {score: sum / all, dx};
    }
    return best.dx / w;
  }, s.png, ref, s.box, DESK);
}

test("the creep assistant's sheet shows the inner pages moved towards the spine, the outer ones where they were", async (t) => {
  await kv.clickAt(page, kv.centre((await kv.findText(page, "in.pdf", {exact: false}))[0]));
  await kv.sleep(500);
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Trim and Shift...");
  let w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: pages");
  await waitForSheet(w);
  await kv.screenshot(page, "preview-trim-pages", w.box);
  w = await kv.clickToWindow(page, w, "Next", (x) => x.title === "Trim and shift: size");
  await waitForSheet(w);
  await kv.screenshot(page, "preview-trim-size", w.box);
  w = await kv.clickToWindow(page, w, "Next", (x) => x.title === "Trim and shift: content");
  await kv.check(page, w, "Make up for creep");
  w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: content");
  w = await kv.clickToWindow(page, w, "Creep assistant...", (x) => x.title === "Creep assistant");
  await kv.check(page, w, "Signatures of a fixed size");
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Pages per signature:"), "16");
  await kv.check(page, w, "Thickness of one sheet:");
  const thickness = await kv.fieldAfter(page, w, "Thickness of one sheet:");
  const unit = await kv.unitAfter(page, w, thickness);
  // Four sheets of 9 points: the innermost pages move 36 points.
  await kv.typeInto(page, w, thickness, String(+(9 / unit).toFixed(4)));
  await kv.check(page, w, "The outer pages stay; the inner pages move in");
  const outer = await waitForSheet(w);
  assert.match(outer.pane.label, /^Sheet 1 of 16$/);
  let label = "";
  for (let i = 1; i < 8; ++i) {
    await kv.clickAt(page, kv.centre(outer.pane.next));
    const until = Date.now() + 10000;
    while ((label = (await pane(w)).label) !== `Sheet ${i + 1} of 16` && Date.now() < until) await kv.sleep(100);
  }
  assert.equal(label, "Sheet 8 of 16");
  const inner = await waitForSheet(w, outer.png);
  await kv.screenshot(page, "preview-creep-assistant", w.box);
  const width = 419.528;  // A5
  const outerMoved = (await shiftOf(outer, 1)) * width, innerMoved = (await shiftOf(inner, 8)) * width;
  t.diagnostic(`page 1 moved ${outerMoved.toFixed(1)} pt, page 8 ${innerMoved.toFixed(1)} pt`);
  assert.ok(Math.abs(outerMoved) < 4, `the outermost page stays (${outerMoved.toFixed(1)} pt)`);
  // Page 8 is a left-hand page: its spine is on its right.
  assert.ok(Math.abs(innerMoved - 36) < 6, `the innermost page moved 36 points towards the spine (${innerMoved.toFixed(1)} pt)`);


  await kv.clickText(page, "Cancel", inWin(w));
  w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: content");
  await waitForSheet(w);
  await kv.screenshot(page, "preview-trim-content", w.box);
  await kv.clickText(page, "Cancel", inWin(w));
  await kv.waitForNoWindows(page);
});

// Waits until the pane shows what it has to show (a sheet or the words why
// not), for a screenshot a person can read.
async function settled(w) {
  const until = Date.now() + 15000;
  for (;;) {
    const p = await pane(w);
    if (p.refusal.trim() || (await shot(p.place)).box) return p;
    if (Date.now() > until) throw new Error(`the pane of "${w.title}" shows nothing`);
    await kv.sleep(100);
  }
}

test("the other dialogs show the sheet beside their controls", async () => {
  await kv.clickAt(page, kv.centre((await kv.findText(page, "in.pdf", {exact: false}))[0]));
  await kv.sleep(500);
  // The n-up wizard's margins, marks and alignment dialogs.
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "N-up Pages...");
  let w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  w = await kv.nextToFinish(page, w);
  await settled(w);
  w = await kv.clickToWindow(page, w, "Set...", (x) => x.title === "Alignment");
  await settled(w);
  await kv.screenshot(page, "preview-nup-alignment", w.box);
  w = await kv.clickToWindow(page, w, "Cancel", (x) => x.kind === "modal" && x.title !== "Alignment");
  w = await kv.clickToWindow(page, w, "Back", (x) => x.title === "N-up pages - margins");
  await kv.check(page, w, "Crop marks");
  w = await kv.clickToWindow(page, w, "Marks...", (x) => x.title === "Crop Marks");
  await settled(w);
  await kv.screenshot(page, "preview-crop-marks", w.box);
  w = await kv.clickToWindow(page, w, "Cancel", (x) => x.title === "N-up pages - margins");
  await kv.check(page, w, "Different margins or gaps");
  w = await kv.clickToWindow(page, w, "Setup...", (x) => x.title === "Margins and gaps");
  await settled(w);
  await kv.screenshot(page, "preview-nup-margins-gaps", w.box);
  w = await kv.clickToWindow(page, w, "Cancel", (x) => x.title === "N-up pages - margins");
  await kv.clickText(page, "Cancel", inWin(w));
  await kv.waitForNoWindows(page);

  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Insert Pages...");
  w = await kv.waitForWindow(page, (x) => x.title === "Insert Pages");
  await settled(w);
  await kv.screenshot(page, "preview-insert", w.box);
  await kv.clickText(page, "Cancel", inWin(w));
  await kv.waitForNoWindows(page);

  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Shuffle Pages...");
  w = await kv.waitForWindow(page, (x) => x.title === "Shuffle pages");
  w = await kv.clickToWindow(page, w, "Assistant...", (x) => x.title === "Shuffle assistant: the sheet");
  w = await kv.clickToWindow(page, w, "Next", (x) => x.title === "Shuffle assistant: the pages");
  await settled(w);
  await kv.screenshot(page, "preview-shuffle-assistant", w.box);
  w = await kv.clickToWindow(page, w, "Cancel", (x) => x.title === "Shuffle pages");
  await kv.clickText(page, "Cancel", inWin(w));
  await kv.waitForNoWindows(page);
});

test("on an 800 x 600 desktop the sheet shrinks and the buttons stay within reach", async () => {
  await page.setViewport({width: 800, height: 600});
  await kv.sleep(1500);
  // Each window met on the way: it stands on the desktop, its pane (where
  // it has one) shrank, and every button lies on the desktop and in it.
  const faults = [];
  const withinReach = async (w, shotName) => {
    const all = (await kv.controlsOf(page, w.title, "button")).concat(await kv.controlsOf(page, w.title, "default"));
    if (all.some((b) => b.text === "\u2039")) {
      // A wide sheet in the shrunk place is a band too thin for settled() to
      // find: the pane has its time to draw instead.
      await kv.sleep(1500);
      const p = await pane(w);
      if (p.place.w >= 300) faults.push(`the sheet's place of "${w.title}" is ${p.place.w} pixels wide`);
    }
    // (the box a window draws takes a pixel more than the desktop holds it to)
    if (w.box.x < 0 || w.box.x + w.box.w > 801 || w.box.y + w.box.h > 601)
      faults.push(`"${w.title}" stands off the desktop: ${JSON.stringify(w.box)}`);
    for (const b of all.filter((x) => x.shown)) {
      if (!(b.x >= 0 && b.y >= 0 && b.x + b.w <= 800 && b.y + b.h <= 600 && b.x >= w.box.x - 1 &&
            b.x + b.w <= w.box.x + w.box.w + 1))
        faults.push(`"${b.text}" of "${w.title}" is out of reach`);
    }
    await kv.screenshot(page, `preview-800x600-${shotName}`, {x: 0, y: 0, w: 800, h: 600});
  };
  // Each dialog or wizard, every page of it up to its last (Next until
  // Finish), then cancelled.
  const walks = [
    ["Insert Pages...", "insert"],
    ["N-up Pages...", "nup"],
    ["Booklet...", "booklet"],
  ];
  try {
    for (const [menu, name] of walks) {
      await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", menu);
      let w = await kv.waitForWindow(page, (x) => x.kind === "modal");
      for (let step = 0; step < 8; ++step) {
        await withinReach(w, `${name}-${step}`);
        if (!(await kv.findText(page, "Next", inWin(w))).length) break;
        const prev = w.title;
        w = await kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title !== prev);
      }
      await kv.clickText(page, "Cancel", inWin(w));
      await kv.waitForNoWindows(page);
    }
    assert.deepEqual(faults, []);
  } finally {
    await page.setViewport({width: 1200, height: 900});
  }
});
