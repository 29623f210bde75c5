// Cancel in the status box stops a long n-up at once: the box goes, no new
// document appears, the input keeps its pages, and the page answers while the
// run goes on and after it stopped.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

const PAGES = 20000;
let session, page;

before(async () => {
  session = await kv.startSession("cancel", {fixtureArgs: ["--shared", String(PAGES)], files: ["shared.pdf"]});
  page = session.page;
});

after(() => kv.stopSession(session));

const inWin = kv.inWin;

// The page answers: a round trip through its script comes back quickly.
async function responsive() {
  const t0 = Date.now();
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  return Date.now() - t0;
}

const chooseA4 = (w) => kv.chooseSheet(page, w);

test("Cancel in the status box stops a 20,000-page n-up", async () => {
  const before = await kv.documentTitles(page);
  assert.equal(before.length, 1);
  assert.match(before[0], new RegExp(`of ${PAGES}\\b|of ${PAGES.toLocaleString("en-US")}\\b`), "the input's page count shows");

  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "N-up Pages...");
  // Each step makes its sheet from the 20,000 pages: a sanitizer build takes its time.
  let w = await kv.waitForWindow(page, (x) => x.kind === "modal", {timeout: 60000});
  // Through the wizard with its defaults: Next until Finish shows.
  for (let i = 0; i < 10 && !(await kv.findText(page, "Finish", inWin(w))).length; ++i) {
    const prev = w.title;
    await kv.clickText(page, "Next", inWin(w));
    w = await kv.waitForWindow(page, (x) => x.kind === "modal" && x.title !== prev, {timeout: 60000});
  }
  // The sheet the wizard starts with is no usable size here: A4 is chosen
  // from the pop-up (a second time when the list closed before the choice took).
  if ((await kv.findText(page, "No usable page size was chosen.")).length) w = await chooseA4(w);
  const wizard = w.title;
  await kv.clickText(page, "Finish", inWin(w));

  // The status box: a window other than the wizard with a Cancel in it.
  const until = Date.now() + 30000;
  let box = null;
  while (!box && Date.now() < until) {
    for (const x of await kv.windows(page)) {
      if (x.title === wizard) continue;
      // The pages are larger than an A4 sheet's cells: the question is answered Go on.
      if (x.kind === "alert" && (await kv.findText(page, "Go on?", {exact: false, ...inWin(x)})).length) {
        // Return answers it with its default, OK, as a person does; the
        // button itself may still be on its way in a slow build.
        await kv.sleep(300);
        await kv.press(page, "Enter");
        await kv.waitFor("the question answered", async () =>
          !(await kv.windows(page)).some((y) => y.title === x.title && y.kind === "alert"), 15000);
        break;
      }
      if ((await kv.findText(page, "Cancel", inWin(x))).length) box = x;
    }
    if (!box) await kv.sleep(50);
  }
  assert.ok(box, "a status box with Cancel appeared while the run went on");
  await kv.screenshot(page, "status-box", box.box);
  assert.ok(await responsive() < 1000, "the page answers during the run");

  // One click on Cancel, as a person gives it, stops the run.
  const t0 = Date.now();
  const cancel = await kv.findText(page, "Cancel", inWin(box));
  assert.ok(cancel.length, "the status box shows Cancel");
  await kv.clickAt(page, kv.centre(cancel[0]));
  let gone = false;
  for (let i = 0; i < 25 && !gone; ++i) {
    await kv.sleep(100);
    gone = !(await kv.windows(page)).find((x) => x.kind === "panel");
  }
  assert.ok(gone, "one click on Cancel took the status box down");
  // The status box goes and the note that nothing was changed takes its place.
  await kv.waitForText(page, "Placing the pages on sheets...", {gone: true, timeout: 5000});
  await kv.waitForText(page, "Copying the pages...", {gone: true, timeout: 5000});
  const note = await kv.waitForWindow(page, (x) => x.kind !== "panel", {timeout: 5000, settle: 0});
  const took = Date.now() - t0;
  assert.ok(took < 2500, `the status box went within two seconds (${took} ms): ` +
            JSON.stringify((await kv.inspectWindow(page, note.title)).controls.map((c) => c.text)));
  await kv.waitForText(page, "The n-up layout was cancelled: nothing was changed.");
  await kv.clickText(page, "OK", inWin(note));
  await kv.waitForNoWindows(page, {timeout: 5000});

  // Nothing more arrives later, and the input is as it was.
  await kv.sleep(1500);
  assert.deepEqual(await kv.windows(page), [], "no window came back");
  assert.deepEqual(await kv.documentTitles(page), before, "no new document, the input's page count unchanged");
  assert.ok(await responsive() < 1000, "the page answers after the run");
  // And the application still works: a menu opens and closes.
  await kv.clickText(page, "Extensions");
  await kv.waitForText(page, "Korvel Velmora 3");
  await kv.clickText(page, "Extensions");
  await kv.waitForText(page, "Korvel Velmora 3", {gone: true});
  assert.deepEqual(page.kvErrors ?? [], [], "the page threw no errors");
});
