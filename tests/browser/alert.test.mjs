// An alert from a refused value, shown and answered in the window: a creep
// group of 2 pages typed into Trim and Shift's last step is refused with an
// alert drawn over the step; a click on its OK answers it, the step stays
// for the value to be mended, and nothing was done to the document. A value
// outside a field's own range is refused with an alert saying what the field
// takes; answered, the field's text is selected to be typed again.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page;

before(async () => {
  session = await kv.startSession("alert", {fixtureArgs: ["--shared", "8"], files: ["shared.pdf"]});
  page = session.page;
});

after(() => kv.stopSession(session));

const inWin = kv.inWin;
const STEP = "Trim and shift: content";
const MESSAGE = "A creep group needs at least three pages.";

test("a refused creep group shows an alert that is answered with a click", async () => {
  const before = await kv.documentTitles(page);
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Trim and Shift...");
  let w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: pages");
  for (const title of ["Trim and shift: size", STEP])
    w = await kv.clickToWindow(page, w, "Next", (x) => x.title === title);
  await kv.check(page, w, "Make up for creep");
  await kv.waitForText(page, "Creep group of");
  w = await kv.waitForWindow(page, (x) => x.title === STEP);
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Creep group of"), "2");
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Innermost pages move out by"), "-1");

  await kv.clickText(page, "Finish", inWin(w));
  const alert = await kv.waitForWindow(page, (x) => x.title !== STEP);
  const front = (await kv.windows(page))[0];
  assert.equal(front.title, alert.title, "the alert is in front");
  assert.ok(["alert", "modal"].includes(front.kind), `a modal window: ${front.kind}`);
  const text = await kv.findText(page, MESSAGE, inWin(alert));
  assert.equal(text.length, 1, "the alert says why the value is refused");
  const seen = await kv.inspectWindow(page, alert.title);
  assert.deepEqual(seen.faults, [], "the alert's text and button fit");
  await kv.screenshot(page, "alert-creep-group", alert.box);
  // The alert holds the application: the menu bar opens nothing.
  await kv.clickText(page, "Extensions");
  await kv.sleep(400);
  assert.deepEqual(await kv.findText(page, "Korvel Velmora 3"), [], "no menu opens under the alert");

  await kv.clickText(page, "OK", inWin(alert));
  await kv.waitForText(page, MESSAGE, {gone: true});
  const shown = await kv.waitForWindow(page, (x) => x.title === STEP);
  assert.deepEqual((await kv.windows(page)).map((x) => x.title), [STEP], "the step stays, alone");
  assert.deepEqual(shown.box, w.box, "where it was");
  assert.deepEqual(await kv.documentTitles(page), before, "nothing was done to the document");

  await kv.clickText(page, "Cancel", inWin(shown));
  await kv.waitForNoWindows(page);
  assert.deepEqual(await kv.documentTitles(page), before, "cancelled, the document is as it was");
});

test("a page count out of range is refused with an alert saying what it takes, then selected to type again", async () => {
  const before = await kv.documentTitles(page);
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Sample Document...");
  const w = await kv.waitForWindow(page, (x) => x.title === "Sample Document");
  const field = (await kv.controlsOf(page, w.title, "edit"))[0];
  await kv.typeInto(page, w, field, "0");
  await kv.clickText(page, "OK", inWin(w));
  const alert = await kv.waitForWindow(page, (x) => x.title !== w.title);
  const said = await page.evaluate((title) => {
    const win = [...document.querySelectorAll(".win")].find((x) => x.dataset.title === title);
    return win ? win.textContent.replace(/\s+/g, " ") : "";
  }, alert.title);
  assert.match(said, /"0" is outside what this field takes\. Type a whole number from 1 to \d+\./,
               "the alert says what the count takes");
  await kv.screenshot(page, "alert-count-refused", alert.box);
  await kv.clickText(page, "OK", inWin(alert));
  await kv.waitForWindow(page, (x) => x.title === w.title);
  // The field's text is selected, and nothing else shows.
  for (const until = Date.now() + 10000; ; await kv.sleep(100)) {
    const selected = await page.evaluate((title) => {
      const win = [...document.querySelectorAll(".win")].find((x) => x.dataset.title === title);
      return win ? [...win.querySelectorAll('.content > [data-kind="edit"] .selection')].map((s) => s.textContent) : [];
    }, w.title);
    if (selected.includes("0")) break;
    assert.ok(Date.now() < until, `the refused count is selected (${JSON.stringify(selected)})`);
  }
  assert.deepEqual((await kv.windows(page)).map((x) => x.title), ["Sample Document"], "the dialog stays, alone");
  assert.deepEqual(await kv.documentTitles(page), before, "no document was made");
  await kv.clickText(page, "Cancel", inWin(w));
  await kv.waitForNoWindows(page);
});
