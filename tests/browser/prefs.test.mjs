// The plug-in's preferences changed with the mouse and read back from the
// screen when the dialog is opened again.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let host, browser, page;

before(async () => {
  const dir = kv.workFolder("prefs");
  const fx = kv.fixtures(dir);
  host = await kv.startKvhost({files: [`${fx}/simple.pdf`], prefs: `${dir}/prefs`});
  browser = await kv.launchBrowser();
  page = await kv.openPage(browser, host);
});

after(async () => {
  if (browser) await browser.close();
  if (host) await host.stop();
});

const inWin = (w) => ({within: [w.content.x, w.content.y, w.content.w, w.content.h]});
const BLEED = ["Ignore the bleed", "Use the bleed", "Ask each time"];

// The radio button a person sees marked among the captions.
async function marked(captions) {
  return page.evaluate((captions) => {
    for (const e of document.querySelectorAll('.win .content [data-kind="radio"]')) {
      const text = e.textContent.replace(/\s+/g, " ").trim();
      if (captions.includes(text) && e.querySelector("input").checked) return text;
    }
    return null;
  }, captions);
}

async function openImposition() {
  await kv.chooseMenu(page, "Edit", "Preferences", "Korvel Velmora 3");
  const w = await kv.waitForWindow(page, (x) => x.title === "Preferences");
  await kv.clickText(page, "Imposition", inWin(w));
  await kv.waitForText(page, "Use the bleed");
  await kv.sleep(300);
  return w;
}

test("a preference changed by clicking reads back after OK", async () => {
  let w = await openImposition();
  const was = await marked(BLEED);
  assert.ok(was, "one of the bleed choices is marked");
  const want = was === "Use the bleed" ? "Ignore the bleed" : "Use the bleed";
  // Clicked until it shows marked (the page may lose a first press).
  for (let i = 0; i < 3 && (await marked(BLEED)) !== want; ++i) {
    await kv.clickText(page, want, inWin(w));
    await kv.sleep(300);
  }
  assert.equal(await marked(BLEED), want, "the clicked choice is marked");
  await kv.screenshot(page, "preferences-imposition", w.box);
  await kv.clickText(page, "OK", inWin(w));
  await kv.waitForNoWindows(page);

  w = await openImposition();
  assert.equal(await marked(BLEED), want, "the changed choice is read back");
  await kv.clickText(page, "Cancel", inWin(w));
  await kv.waitForNoWindows(page);
});
