// The plug-in's preferences changed with the mouse and read back from the
// screen when the dialog is opened again.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page;

before(async () => {
  session = await kv.startSession("prefs");
  page = session.page;
});

after(() => kv.stopSession(session));

const inWin = kv.inWin;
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

// The window's close box, as a person sees it in the title bar.
async function closeBox(w) {
  return page.evaluate((title) => {
    const win = [...document.querySelectorAll(".win")].find((x) => x.dataset.title === title);
    const c = win && win.querySelector(".closebox");
    if (!c) return null;
    const r = c.getBoundingClientRect();
    return {x: r.left + r.width / 2, y: r.top + r.height / 2};
  }, w.title);
}

test("a control panel button opens its dialog, and the panel closes", async () => {
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Control Panel...");
  const panel = await kv.waitForWindow(page, (x) => x.title === "Control Panel");
  assert.equal(panel.kind, "panel");
  await kv.screenshot(page, "control-panel", panel.box);
  // Sample Document opens its dialog (a second press where the page lost the first).
  for (let i = 0; i < 3 && !(await kv.windows(page)).some((x) => x.title === "Sample Document"); ++i) {
    await kv.clickText(page, "Sample Document", inWin(panel));
    await kv.sleep(800);
  }
  const dialog = await kv.waitForWindow(page, (x) => x.title === "Sample Document");
  assert.equal(dialog.kind, "modal");
  await kv.clickText(page, "Cancel", inWin(dialog));
  await kv.waitForWindow(page, (x) => x.title === "Control Panel");
  assert.ok(!(await kv.windows(page)).some((x) => x.title === "Sample Document"), "the dialog is gone");
  // The panel stays until its close box is clicked.
  const box = await closeBox(panel);
  assert.ok(box, "the panel has a close box");
  for (let i = 0; i < 3 && (await kv.windows(page)).length; ++i) {
    await kv.clickAt(page, box);
    await kv.sleep(600);
  }
  await kv.waitForNoWindows(page, {timeout: 5000});
});
