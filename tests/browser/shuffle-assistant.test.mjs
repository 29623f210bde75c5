// The shuffle assistant's pages typed into the places of the first sheet: its
// front-and-back preview draws them.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page;

before(async () => {
  session = await kv.startSession("shuffle-assistant", {fixtureArgs: ["--shared", "8"], files: ["shared.pdf"]});
  page = session.page;
});

after(() => kv.stopSession(session));

const inWin = kv.inWin;

// The edit fields of the front window, top to bottom and left to right.
async function edits(title) {
  return page.evaluate((title) => {
    const win = [...document.querySelectorAll(".win")].find((w) => w.dataset.title === title);
    return [...win.querySelectorAll('.content > [data-kind="edit"]')].map((e) => {
      const r = e.getBoundingClientRect();
      const i = e.querySelector("input, textarea");
      return {x: r.left, y: r.top, w: r.width, h: r.height, value: i ? i.value : e.textContent};
    });
  }, title);
}

// What a screenshot of the box shows: how many pixels are drawn darker than
// the dialog's ground, decoded in the page from the PNG.
async function inkIn(box) {
  const png = await page.screenshot({clip: {x: box.x, y: box.y, width: box.w, height: box.h}, encoding: "base64"});
  return page.evaluate(async (data) => {
    const img = new Image();
    img.src = "data:image/png;base64," + data;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    let dark = 0;
    for (let i = 0; i < px.length; i += 4) if (px[i] + px[i + 1] + px[i + 2] < 3 * 128) ++dark;
    return {dark, png: data};
  }, png);
}

test("pages typed into the shuffle assistant show in its preview", async () => {
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Shuffle Pages...");
  let w = await kv.waitForWindow(page, (x) => x.title === "Shuffle pages");
  await kv.clickText(page, "Assistant...", inWin(w));
  w = await kv.waitForWindow(page, (x) => x.title === "Shuffle assistant: the sheet");
  await kv.clickText(page, "Next", inWin(w));
  w = await kv.waitForWindow(page, (x) => x.title === "Shuffle assistant: the pages");

  // The preview: the group under "Front and back", down to the buttons.
  const group = (await kv.findText(page, "Front and back", {...inWin(w), exact: false}))[0];
  assert.ok(group, "the preview's group shows");
  const back = (await kv.findText(page, "Back", inWin(w)))[0];
  const preview = {x: w.content.x + 4, y: group.y + group.h, w: w.content.w - 8, h: back.y - (group.y + group.h) - 4};
  const before = await inkIn(preview);
  assert.ok(before.dark > 200, `the preview draws the sheet (${before.dark} dark pixels)`);

  // The two places still empty on the front get pages 4 and 5.
  const places = (await edits(w.title)).filter((e) => e.value.trim() === "");
  assert.equal(places.length, 2, "two places wait for a page");
  for (const [i, want] of [[0, "4"], [1, "5"]]) {
    await kv.clickAt(page, {x: places[i].x + places[i].w - 3, y: places[i].y + places[i].h / 2});
    await kv.sleep(150);
    for (let k = 0; k < 3; ++k) await kv.press(page, "Backspace");
    await kv.typeText(page, want);
    await kv.sleep(300);
  }
  // The keys reach the dialog in their order but in their own time (slower
  // under the sanitizers): wait for the last of them to show.
  const typed = (list) => list.slice(0, 4).map((e) => e.value.trim()).sort();
  const until = Date.now() + 10000;
  let now = await edits(w.title);
  while (typed(now).join() !== "1,4,5,8" && Date.now() < until) {
    await kv.sleep(100);
    now = await edits(w.title);
  }
  assert.deepEqual(typed(now), ["1", "4", "5", "8"], "the places hold the typed pages");
  // The preview is drawn again from a new PDF of the sheet: wait for it.
  let after = await inkIn(preview);
  while (after.png === before.png && Date.now() < until + 10000) {
    await kv.sleep(100);
    after = await inkIn(preview);
  }
  assert.ok(after.dark > 200, `the preview still draws (${after.dark} dark pixels)`);
  assert.notEqual(after.png, before.png, "the preview changed with the typed pages");
  await kv.screenshot(page, "shuffle-assistant-pages", w.box);

  await kv.clickText(page, "Cancel", inWin(w));
  w = await kv.waitForWindow(page, (x) => x.title === "Shuffle pages");
  await kv.clickText(page, "Cancel", inWin(w));
  await kv.waitForNoWindows(page);
  const titles = await kv.documentTitles(page);
  assert.equal(titles.length, 1, "no new document");
  assert.match(titles[0], /of 8\b/);
});
