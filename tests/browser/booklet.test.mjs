// The booklet wizard walked to Finish with its defaults on a 16-page
// document: the booklet appears as a new document window, four sheets
// printed on both sides.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page;

before(async () => {
  session = await kv.startSession("booklet", {fixtureArgs: ["--shared", "16"], files: ["shared.pdf"]});
  page = session.page;
});

after(() => kv.stopSession(session));

const inWin = kv.inWin;

test("the booklet wizard with its defaults makes a new document", async () => {
  const before = await kv.documentTitles(page);
  assert.equal(before.length, 1);
  assert.match(before[0], /of 16\b/);
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Booklet...");
  let w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  w = await kv.nextToFinish(page, w);
  await kv.screenshot(page, "wizard-booklet-last", w.box);
  await kv.clickText(page, "Finish", inWin(w));
  const until = Date.now() + 30000;
  let titles = before;
  while (titles.length === before.length && Date.now() < until) {
    await kv.sleep(200);
    titles = await kv.documentTitles(page);
  }
  const made = titles.filter((t) => !before.includes(t));
  assert.equal(made.length, 1, "one new document");
  // Four sheets printed on both sides: a page for each side.
  assert.match(made[0], /^Booklet 1 \u2014 page 1 of 8\b/, "four sheets, eight sides");
  assert.deepEqual(await kv.windows(page), [], "the wizard is gone");
  assert.ok(titles.includes(before[0]), "the input keeps its 16 pages");
});
