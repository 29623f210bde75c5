// How dialogs open for someone new to them: in the middle of the desktop the
// first time, wholly on a desktop smaller than where they were last put, a
// wizard's page with the keyboard on its first control, a page range on the
// whole document; and what the person then meets: a negative number taken
// whole by a double click, the last page's refusal to join told in the
// window's own terms, sheet sizes with their decimals.
import assert from "node:assert/strict";
import {after, afterEach, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

const PLUGIN = "Korvel Velmora 3";
const PAGES = 8;
let session, page;
const inWin = kv.inWin;

before(async () => {
  session = await kv.startSession("openings", {fixtureArgs: ["--shared", String(PAGES)], files: ["shared.pdf"]});
  ({page} = session);
});

after(() => kv.stopSession(session));

async function desk() {
  return page.evaluate(() => {
    const r = document.querySelector("#desktop").getBoundingClientRect();
    return {x: r.left, y: r.top, w: r.width, h: r.height};
  });
}

async function resize(width, height) {
  await page.setViewport({width, height});
  for (const until = Date.now() + 10000; Date.now() < until; await kv.sleep(100)) {
    const d = await desk();
    if (d.w === width && d.h === height) return d;
  }
  throw new Error(`the desktop did not follow the window to ${width}x${height}`);
}

// A test that failed half-way leaves no window up for the next one.
afterEach(async () => {
  for (let i = 0; i < 5 && (await kv.windows(page)).length; ++i) {
    await kv.press(page, "Escape");
    await kv.sleep(300);
  }
});

async function open(item) {
  await kv.chooseMenu(page, "Extensions", PLUGIN, item);
  return kv.waitForWindow(page, (x) => x.kind === "modal");
}

async function cancel(w) {
  await kv.clickText(page, "Cancel", inWin(w));
  await kv.waitForNoWindows(page);
}

async function next(w) {
  return kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title !== w.title);
}

// The control of the front window that has the keyboard, as drawn.
async function focused() {
  return page.evaluate(() => {
    const front = [...document.querySelectorAll(".win")].sort((a, b) => b.style.zIndex - a.style.zIndex)[0];
    const e = front && front.querySelector(".content > .keyfocus");
    return e ? {kind: e.dataset.kind, text: e.textContent.replace(/\s+/g, " ").trim()} : null;
  });
}

test("every dialog opens in the middle of the desktop the first time", async () => {
  const d = await desk();
  for (const item of ["N-up Pages...", "Even and Odd Pages...", "Shuffle Pages...", "Booklet...", "Trim and Shift..."]) {
    const w = await open(item);
    const dx = w.box.x + w.box.w / 2 - (d.x + d.w / 2);
    assert.ok(Math.abs(dx) <= 2, `${item} "${w.title}" stands ${dx} px off the middle across: ${JSON.stringify(w.box)}`);
    // Below the menu bar the area is centred on: within a bar's height.
    const dy = w.box.y + w.box.h / 2 - (d.y + d.h / 2);
    assert.ok(Math.abs(dy) <= 24, `${item} "${w.title}" stands ${dy} px off the middle down: ${JSON.stringify(w.box)}`);
    await kv.screenshot(page, `opening-centred-${item.split(" ")[0].replace(/\W/g, "")}`);
    await cancel(w);
  }
});

test("a dialog last put near the edge of a large desktop opens wholly on a smaller one", async () => {
  await resize(1280, 800);
  try {
    let w = await open("Booklet...");
    // Dragged by its title bar to the right edge; Next keeps its place.
    const grip = {x: w.box.x + 60, y: w.box.y + 8};
    await page.mouse.move(grip.x, grip.y);
    await page.mouse.down();
    await page.mouse.move(grip.x + 600, grip.y + 300, {steps: 3});
    await page.mouse.up();
    await kv.sleep(500);
    w = await kv.waitForWindow(page, (x) => x.kind === "modal");
    assert.ok(w.box.x + w.box.w > 1180, `dragged to the right edge: ${JSON.stringify(w.box)}`);
    w = await next(w);
    await cancel(w);

    await resize(800, 600);
    const faults = [];
    const onDesk = async (w, name) => {
      if (w.box.x < 0 || w.box.y < 0 || w.box.x + w.box.w > 801 || w.box.y + w.box.h > 601)
        faults.push(`"${w.title}" stands off the 800 x 600 desktop: ${JSON.stringify(w.box)}`);
      for (const caption of ["Cancel", "Next"]) {
        const [b] = await kv.findText(page, caption, inWin(w));
        if (!b || b.x < 0 || b.y < 0 || b.x + b.w > 800 || b.y + b.h > 600) faults.push(`"${caption}" of "${w.title}" is out of reach`);
      }
      await kv.screenshot(page, `opening-800x600-${name}`, {x: 0, y: 0, w: 800, h: 600});
    };
    w = await open("Booklet...");
    await onDesk(w, "booklet");
    w = await next(w);
    await onDesk(w, "booklet-sheet");
    await cancel(w);
    assert.deepEqual(faults, []);
  } finally {
    await resize(1200, 900);
  }
});

test("a wizard's page opens with the keyboard on its first control", async () => {
  let w = await open("N-up Pages...");
  w = await next(w);
  assert.equal(w.title, "N-up pages - margins");
  await kv.sleep(300);
  const f = await focused();
  await kv.screenshot(page, "opening-nup-margins-focus", w.box);
  assert.equal(f?.text, "No margins, gaps or marks", `the keyboard is on ${JSON.stringify(f)}`);
  // Space on it toggles nothing further down the page.
  await kv.press(page, "Space");
  await kv.sleep(300);
  const boxes = await kv.controlsOf(page, w.title, "checkbox");
  const frame = boxes.find((b) => b.text === "A frame round each page");
  assert.equal(frame?.checked, false, "the frame box stays as it was");
  await cancel(w);
});

test("Trim and Shift's page range opens on the whole document", async () => {
  const w = await open("Trim and Shift...");
  assert.equal(w.title, "Trim and shift: pages");
  const from = await kv.fieldAfter(page, w, "Pages from");
  const to = await kv.fieldAfter(page, w, "to");
  await kv.screenshot(page, "opening-trim-range", w.box);
  assert.deepEqual([from.text, to.text], ["1", String(PAGES)]);
  await cancel(w);
});

test("a double click in a field takes a negative number whole, so typing replaces it", async () => {
  let w = await open("Trim and Shift...");
  w = await next(w);
  w = await next(w);
  assert.equal(w.title, "Trim and shift: content");
  await kv.check(page, w, "Make up for creep");
  w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: content");
  let inner = await kv.fieldAfter(page, w, "Innermost pages move out by");
  inner = await kv.typeInto(page, w, inner, "-1");
  // On the digit, as a person aims at the number.
  await kv.doubleClickAt(page, {x: inner.x + 13, y: inner.y + inner.h / 2});
  await kv.sleep(200);
  await kv.typeText(page, "-2");
  await kv.waitForField(page, w, inner, "-2");
  await kv.screenshot(page, "opening-negative-replaced", w.box);
  await cancel(w);
});

test("on the last page Join Two Pages says what to do in the window", async () => {
  await kv.press(page, "End");
  await kv.waitForText(page, `shared.pdf \u2014 page ${PAGES} of ${PAGES}`);
  await kv.chooseMenu(page, "Extensions", PLUGIN, "Join Two Pages...");
  const w = await kv.waitForWindow(page, (x) => x.kind === "alert" || x.kind === "modal");
  // The message as the window shows it, its lines joined.
  const said = await page.evaluate((title) => {
    const win = [...document.querySelectorAll(".win")].find((x) => x.dataset.title === title);
    return win ? win.querySelector(".content").textContent.replace(/\s+/g, " ") : "";
  }, w.title);
  await kv.screenshot(page, "opening-join-last-page", w.box);
  assert.match(said, /click the page before the last/);
  for (const word of ["kvhost", "--page", "Join2Pages"]) assert.ok(!said.includes(word), `"${word}" in: ${said}`);
  await kv.press(page, "Enter");
  await kv.waitForNoWindows(page);
  await kv.press(page, "Home");
});

test("the sheet list shows sizes with their decimals", async () => {
  let w = await open("N-up Pages...");
  w = await next(w);
  w = await next(w);
  w = await kv.chooseSheet(page, w, "a4 (595.28 x 841.89 pt)");
  await kv.screenshot(page, "opening-sheet-a4", w.box);
  await cancel(w);
});
