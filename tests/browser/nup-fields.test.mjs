// The n-up wizard's sheet-and-layout page worked with the mouse and keys on
// eight A5 pages: letters typed into Across show no layout, and are refused
// at Finish with an alert saying what the field takes; the page stays and
// nothing is made;
// after a portrait 2 x 2 run the wizard opens again on those values, and its
// "Best fit" choice names the orientation Best would take for them.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page, dir;

before(async () => {
  session = await kv.startSession("nup-fields", {files: kv.sampleDocument(8)});
  ({page, dir} = session);
});

after(() => kv.stopSession(session));

const inWin = kv.inWin;
const SHEET = "N-up pages - sheet and layout";
const REFUSED = "\"Across\": \"abc\" is not a whole number. Type a whole number from 0 to 100.";
const UNREADABLE = "A field above holds no number: the layout shows once it does.";

// The wizard opened on the front document and walked to its last page.
async function openLastPage() {
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "N-up Pages...");
  const w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  return kv.nextToFinish(page, w);
}

// The orientation radios as shown: caption and whether checked.
async function orientations(title) {
  const radios = await kv.controlsOf(page, title, "radio");
  return radios.filter((r) => /^(Portrait|Landscape|Best fit)/.test(r.text)).map((r) => `${r.checked ? "(*) " : ""}${r.text}`);
}

async function waitForOrientations(title, want) {
  const until = Date.now() + 10000;
  for (;;) {
    const now = await orientations(title);
    if (JSON.stringify(now) === JSON.stringify(want)) return;
    if (Date.now() > until) assert.deepEqual(now, want);
    await kv.sleep(100);
  }
}

test("letters in Across are refused at Finish with a message, and nothing is made", async () => {
  const documents = await kv.documentTitles(page);
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "N-up Pages...");
  let w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  await kv.clickText(page, "Scale the pages", inWin(w));
  await kv.sleep(300);
  w = await kv.nextToFinish(page, w);
  w = await kv.chooseSheet(page, w);
  await kv.check(page, w, "Portrait");
  w = await kv.waitForWindow(page, (x) => x.title === SHEET);
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Across"), "abc");
  // Letters are no number: the page shows no layout for them, and Best fit
  // names no orientation.
  await kv.waitForText(page, UNREADABLE);
  await waitForOrientations(SHEET, ["(*) Portrait", "Landscape", "Best fit"]);
  w = await kv.waitForWindow(page, (x) => x.title === SHEET);
  await kv.screenshot(page, "nup-across-letters", w.box);
  await kv.clickText(page, "Finish", inWin(w));

  const alert = await kv.waitForWindow(page, (x) => x.title !== SHEET);
  assert.equal((await kv.windows(page))[0].title, alert.title, "the alert is in front");
  assert.equal((await kv.findText(page, REFUSED, inWin(alert))).length, 1, "the alert says what Across takes");
  assert.deepEqual((await kv.inspectWindow(page, alert.title)).faults, [], "the alert's text and button fit");
  await kv.screenshot(page, "nup-across-refused", {x: 0, y: 0, w: 1200, h: 900});

  await kv.clickText(page, "OK", inWin(alert));
  await kv.waitForText(page, REFUSED, {gone: true});
  w = await kv.waitForWindow(page, (x) => x.title === SHEET);
  assert.deepEqual((await kv.windows(page)).map((x) => x.title), [SHEET], "the page stays, alone");
  assert.equal((await kv.fieldAfter(page, w, "Across")).text, "abc", "with the text to mend");
  assert.deepEqual(await kv.documentTitles(page), documents, "nothing was made");

  // Mended, the 2 x 2 runs.
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Across"), "2");
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Down"), "2");
  await waitForOrientations(SHEET, ["(*) Portrait", "Landscape", "Best fit (portrait)"]);
  w = await kv.waitForWindow(page, (x) => x.title === SHEET);
  await kv.clickText(page, "Finish", inWin(w));
  await kv.waitForNoWindows(page, {timeout: 30000});
  await kv.waitForText(page, "N-up document 1 \u2014 page 1 of 2 \u2022", {timeout: 30000});
});

test("opened again after the portrait 2 x 2, Best fit names what Best would take", async () => {
  // Back to the eight pages, with a click on their window's title.
  await kv.clickText(page, "in.pdf \u2014 page 1 of 8");
  let w = await openLastPage();
  await waitForOrientations(w.title, ["(*) Portrait", "Landscape", "Best fit (portrait)"]);
  assert.equal((await kv.fieldAfter(page, w, "Across")).text, "2", "the values of the last run");
  await kv.screenshot(page, "nup-reopened", w.box);

  // As many across as fit: on a wide sheet all eight go on one, so Best is wide.
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Across"), "0");
  await waitForOrientations(w.title, ["(*) Portrait", "Landscape", "Best fit (landscape)"]);
  // No columns and no rows leave no layout: Best names no orientation.
  w = await kv.waitForWindow(page, (x) => x.title === SHEET);
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Down"), "0");
  await waitForOrientations(w.title, ["(*) Portrait", "Landscape", "Best fit"]);
  await kv.screenshot(page, "nup-no-grid", w.box);
  await kv.clickText(page, "Cancel", inWin(w));
  await kv.waitForNoWindows(page);
});
