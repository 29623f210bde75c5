// The desktop is the browser window: it fills a large window and follows its
// size, dialogs are placed on it, and a window left outside when it shrinks
// comes back where a person can reach it. Help's web items open a page where
// there is one and otherwise say there is none.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

const PLUGIN = "Korvel Velmora 3";
let s;

before(async () => {
  s = await kv.startSession("desktop");
});

after(() => kv.stopSession(s));

// What a person sees of the desktop: its box, whether the page scrolls, and
// the document window's box.
async function desktop(page) {
  return page.evaluate(() => {
    const box = (e) => { const r = e.getBoundingClientRect(); return {x: r.left, y: r.top, w: r.width, h: r.height}; };
    const root = document.scrollingElement;
    return {desk: box(document.querySelector("#desktop")), doc: box(document.querySelector(".docwin")),
            scrolls: root.scrollWidth > window.innerWidth || root.scrollHeight > window.innerHeight};
  });
}

async function resize(page, width, height) {
  await page.setViewport({width, height});
  const until = Date.now() + 10000;
  for (;;) {
    const d = await desktop(page);
    if (d.desk.w === width && d.desk.h === height && d.doc.x + d.doc.w <= width && d.doc.y + d.doc.h <= height) return d;
    if (Date.now() > until) throw new Error(`the desktop is ${d.desk.w}x${d.desk.h} in a ${width}x${height} window`);
    await kv.sleep(100);
  }
}

async function openInsertPages(page) {
  await kv.chooseMenu(page, "Extensions", PLUGIN, "Insert Pages...");
  return kv.waitForWindow(page, (x) => x.title === "Insert Pages");
}

// The terminal kvhost runs in is where a person reads what went wrong: the
// browser's own requests on opening the page (its tab icon among them) must
// not show up there as refusals.
test("opening the page and reloading it write no refusal on the terminal", async () => {
  await s.page.reload({waitUntil: "load"});
  await kv.waitForText(s.page, "File");
  await kv.sleep(1500);
  const refused = s.host.stderr.filter((l) => l.includes("refused"));
  assert.deepEqual(refused, [], "what the terminal shows after the page opened");
});

test("the desktop fills large windows, its document window uses the room, and dialogs open in its middle", async () => {
  for (const [width, height] of [[1600, 1000], [2560, 1440]]) {
    const d = await resize(s.page, width, height);
    assert.equal(d.scrolls, false, `the page scrolls at ${width}x${height}`);
    // The document window reaches to near the desktop's right and bottom edges.
    assert.ok(d.doc.x + d.doc.w > width - 60, `the document window ends at ${d.doc.x + d.doc.w} of ${width}`);
    assert.ok(d.doc.y + d.doc.h > height - 60, `the document window ends at ${d.doc.y + d.doc.h} of ${height}`);
    const w = await openInsertPages(s.page);
    const middle = w.box.x + w.box.w / 2;
    assert.ok(Math.abs(middle - width / 2) < width / 6, `Insert Pages is centred at ${middle} of ${width}`);
    await kv.screenshot(s.page, `desktop-${width}x${height}`);
    await kv.clickText(s.page, "Cancel", kv.inWin(w));
    await kv.waitForNoWindows(s.page);
  }
});

test("a window dragged to the corner of a large desktop can still be reached once the window shrinks to 800x600", async () => {
  await resize(s.page, 1600, 1000);
  let w = await openInsertPages(s.page);
  // Dragged by its title bar towards the bottom right corner.
  const grip = {x: w.box.x + 40, y: w.box.y + 8};
  await s.page.mouse.move(grip.x, grip.y);
  await s.page.mouse.down();
  await s.page.mouse.move(grip.x + 500, grip.y + 400, {steps: 2});
  await s.page.mouse.up();
  w = await kv.waitForWindow(s.page, (x) => x.title === "Insert Pages" && x.box.x > grip.x);
  assert.ok(w.box.x + w.box.w > 800 || w.box.y + w.box.h > 600, `dragged to ${JSON.stringify(w.box)}`);

  const d = await resize(s.page, 800, 600);
  assert.equal(d.scrolls, false, "the page scrolls at 800x600");
  // Its title bar and content lie on the desktop, below the menu bar (the
  // frame's 1 px line drawn around them may meet the edge).
  w = await kv.waitForWindow(s.page, (x) => x.title === "Insert Pages" && x.content.x + x.content.w <= 800 &&
                                           x.content.y + x.content.h <= 600);
  assert.ok(w.content.x >= 0 && w.box.y >= 21, `the window lies at ${JSON.stringify(w.box)}`);
  await kv.screenshot(s.page, "desktop-800x600");
  // Reachable: its own Cancel closes it.
  await kv.clickText(s.page, "Cancel", kv.inWin(w));
  await kv.waitForNoWindows(s.page);
  await resize(s.page, 1200, 900);
});

test("Help's web items say there is no page to open, and open no tab", async () => {
  const tabs = async () => (await s.browser.pages()).length;
  const before = await tabs();
  for (const item of ["Help Centre Online", "Upgrades", "Korvel Web Site"]) {
    await kv.chooseMenu(s.page, "Help", `${PLUGIN}...`);
    const help = await kv.waitForWindow(s.page, (x) => x.title === "Help");
    await kv.clickText(s.page, item, kv.inWin(help));
    const note = await kv.waitForWindow(s.page, (x) => x.kind === "alert" || x.title !== "Help");
    const said = await s.page.evaluate((t) => [...document.querySelectorAll(".win")]
      .find((w) => w.dataset.title === t).textContent, note.title);
    assert.match(said, /no web page to open/, `${item}: ${said}`);
    if (item === "Upgrades") await kv.screenshot(s.page, "help-no-page", note.box);
    await kv.clickText(s.page, "OK", kv.inWin(note));
    const back = await kv.waitForWindow(s.page, (x) => x.title === "Help");
    await kv.clickText(s.page, "Close", kv.inWin(back));
    await kv.waitForNoWindows(s.page);
    assert.equal(await tabs(), before, `${item} opened a tab`);
  }
});
