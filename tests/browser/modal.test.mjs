// A modal dialog holds the application as on the desktop: the menu bar opens
// no menu while it is up, and a value the dialog refuses keeps it open with
// the documents as they were; a reload of the page shows the same windows.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page;

before(async () => {
  session = await kv.startSession("modal");
  page = session.page;
});

after(() => kv.stopSession(session));

async function openSample() {
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Sample Document...");
  return kv.waitForWindow(page, (w) => w.title === "Sample Document");
}

async function cancel(w) {
  await kv.clickText(page, "Cancel", {within: [w.content.x, w.content.y, w.content.w, w.content.h]});
  await kv.waitForNoWindows(page);
}

test("a modal dialog blocks the menu bar", async () => {
  const w = await openSample();
  await kv.clickText(page, "Extensions");
  await kv.sleep(400);
  assert.deepEqual(await kv.findText(page, "Korvel Velmora 3"), [], "no menu opens under a modal dialog");
  assert.equal((await kv.windows(page))[0].title, "Sample Document", "the dialog stays in front");
  await cancel(w);
  // Once it is gone the menu opens again.
  await kv.clickText(page, "Extensions");
  await kv.waitForText(page, "Korvel Velmora 3");
  await kv.clickText(page, "Extensions");
  await kv.waitForText(page, "Korvel Velmora 3", {gone: true});
});

test("a refused value keeps the dialog open and adds no document", async () => {
  const before = await kv.documentTitles(page);
  const w = await openSample();
  const seen = await kv.inspectWindow(page, w.title);
  const field = seen.controls.find((c) => c.kind === "edit");
  assert.ok(field, "the dialog has the number of pages to type");
  // Click at the end of the field's text, rub it out and type a page count of 0.
  await kv.clickAt(page, {x: field.x + field.w - 3, y: field.y + field.h / 2});
  for (let i = 0; i < field.text.length + 2; ++i) await kv.press(page, "Backspace");
  await kv.typeText(page, "0");
  await kv.waitForText(page, "0");
  await kv.clickText(page, "OK", {within: [w.content.x, w.content.y, w.content.w, w.content.h]});
  await kv.sleep(800);
  const shown = await kv.windows(page);
  assert.ok(shown.some((x) => x.title === "Sample Document"), "the dialog is still open");
  assert.deepEqual(await kv.documentTitles(page), before, "no document was made");
  // Whatever answers the refusal is answered; then the dialog is cancelled.
  for (const x of shown.filter((x) => x.title !== "Sample Document")) {
    await kv.clickText(page, "OK", {within: [x.content.x, x.content.y, x.content.w, x.content.h]});
  }
  await cancel((await kv.windows(page)).find((x) => x.title === "Sample Document"));
  assert.deepEqual(await kv.documentTitles(page), before);
});

test("a reload in the middle of a wizard shows the same page of it", async () => {
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "N-up Pages...");
  const first = await kv.waitForWindow(page, (w) => w.kind === "modal");
  await kv.clickText(page, "Next", {within: [first.content.x, first.content.y, first.content.w, first.content.h]});
  const second = await kv.waitForWindow(page, (w) => w.kind === "modal" && w.title !== first.title);
  await page.reload({waitUntil: "load"});
  await kv.waitForText(page, "File");
  const again = await kv.waitForWindow(page, (w) => w.kind === "modal");
  assert.equal(again.title, second.title, "the same page of the wizard");
  assert.deepEqual(again.box, second.box, "where it was");
  await kv.clickText(page, "Cancel", {within: [again.content.x, again.content.y, again.content.w, again.content.h]});
  await kv.waitForNoWindows(page);
});
