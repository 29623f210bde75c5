// Cancel in the status box stops a long n-up at once: the box goes, no new
// document appears, the input keeps its pages, and the page answers while the
// run goes on and after it stopped.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

const PAGES = 20000;
let host, browser, page;

before(async () => {
  const dir = kv.workFolder("cancel");
  const fx = kv.fixtures(dir, ["--shared", String(PAGES)]);
  host = await kv.startKvhost({files: [`${fx}/shared.pdf`], prefs: `${dir}/prefs`});
  browser = await kv.launchBrowser();
  page = await kv.openPage(browser, host);
});

after(async () => {
  if (browser) await browser.close();
  if (host) await host.stop();
});

const inWin = (w) => ({within: [w.content.x, w.content.y, w.content.w, w.content.h]});

// The page answers: a round trip through its script comes back quickly.
async function responsive() {
  const t0 = Date.now();
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  return Date.now() - t0;
}

async function chooseA4(w) {
  for (let attempt = 0; attempt < 3; ++attempt) {
    const sheet = await page.evaluate(() => {
      const r = document.querySelector(".win select").getBoundingClientRect();
      return {x: r.left + 30, y: r.top + r.height / 2};
    });
    await kv.clickAt(page, sheet);
    let listed = false;
    for (let i = 0; i < 30 && !listed; ++i) {
      listed = (await kv.findText(page, "a4 (595 x 841 pt)")).length > 0;
      const more = (await kv.windows(page)).find((x) => x.title === "More Page Sizes");
      if (more) {
        await kv.clickText(page, "Cancel", inWin(more));
        await kv.waitForWindow(page, (x) => x.title === w.title);
        break;
      }
      if (!listed) await kv.sleep(100);
    }
    if (!listed) continue;
    await kv.sleep(500);
    await kv.clickText(page, "a4 (595 x 841 pt)");
    try {
      await kv.waitForText(page, "No usable page size was chosen.", {gone: true, timeout: 3000});
      return;
    } catch (e) {
      if (attempt === 2) throw e;
      if ((await kv.findText(page, "a4 (595 x 841 pt)")).length) await kv.clickAt(page, {x: w.box.x + 30, y: w.box.y + 8});
      await kv.sleep(500);
    }
  }
}

test("Cancel in the status box stops a 20,000-page n-up", async () => {
  const before = await kv.documentTitles(page);
  assert.equal(before.length, 1);
  assert.match(before[0], new RegExp(`of ${PAGES}\\b|of ${PAGES.toLocaleString("en-US")}\\b`), "the input's page count shows");

  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "N-up Pages...");
  let w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  // Through the wizard with its defaults: Next until Finish shows.
  for (let i = 0; i < 10 && !(await kv.findText(page, "Finish", inWin(w))).length; ++i) {
    const prev = w.title;
    await kv.clickText(page, "Next", inWin(w));
    w = await kv.waitForWindow(page, (x) => x.kind === "modal" && x.title !== prev);
  }
  // The sheet the wizard starts with is no usable size here: A4 is chosen
  // from the pop-up (a second time when the list closed before the choice took).
  if ((await kv.findText(page, "No usable page size was chosen.")).length) await chooseA4(w);
  const wizard = w.title;
  await kv.clickText(page, "Finish", inWin(w));

  // The status box: a window other than the wizard with a Cancel in it.
  const until = Date.now() + 30000;
  let box = null;
  while (!box && Date.now() < until) {
    for (const x of await kv.windows(page)) {
      if (x.title === wizard) continue;
      // The pages are larger than an A4 sheet's cells: the question is answered Go on.
      if (x.kind === "alert" && (await kv.findText(page, "Go on?", {exact: false})).length) {
        await kv.clickText(page, "OK", inWin(x));
        await kv.sleep(100);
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
