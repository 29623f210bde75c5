// Every menu item of the plug-in opens its dialog or panel, as a person
// chooses it: each control is visible, inside its window, over no other
// control, and its text is not cut, as the browser draws it; Cancel (or the
// close box) closes it and leaves every document as it was.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

const PLUGIN = "Korvel Velmora 3";
const items = [
  ["Extensions", PLUGIN, "Control Panel..."],
  ["Extensions", PLUGIN, "Play Back..."],
  ["Extensions", PLUGIN, "Booklet..."],
  ["Extensions", PLUGIN, "N-up Pages..."],
  ["Extensions", PLUGIN, "Join Two Pages..."],
  ["Extensions", PLUGIN, "Even and Odd Pages..."],
  ["Extensions", PLUGIN, "Shuffle Pages..."],
  ["Extensions", PLUGIN, "Reverse Page Order..."],
  ["Extensions", PLUGIN, "Trim and Shift..."],
  ["Extensions", PLUGIN, "Insert Pages..."],
  ["Extensions", PLUGIN, "Sample Document..."],
  ["Edit", "Preferences", PLUGIN],
  ["Help", "About Extensions", `${PLUGIN}...`],
  ["Help", `${PLUGIN}...`],
];

let host, browser, page, dir;
const opened = [];

before(async () => {
  dir = kv.workFolder("dialogs");
  const fx = kv.fixtures(dir);
  host = await kv.startKvhost({files: [`${fx}/rotated.pdf`, `${fx}/simple.pdf`], prefs: `${dir}/prefs`});
  browser = await kv.launchBrowser();
  page = await kv.openPage(browser, host);
});

after(async () => {
  fs.writeFileSync(path.join(dir, "dialogs.json"), JSON.stringify(opened, null, 1));
  if (browser) await browser.close();
  if (host) await host.stop();
});

function slug(s) {
  return s.toLowerCase().replace(/\.\.\.$/, "").replace(/[^a-z0-9]+/g, "-").replace(/^-|-$/g, "");
}

// Closes the front window as a person would: its Cancel button, else its
// only way out (OK, Close, Done), else the close box, else Escape.
async function closeFront(w) {
  for (const caption of ["Cancel", "Close", "Done", "OK"]) {
    const found = await kv.findText(page, caption, {within: [w.content.x, w.content.y, w.content.w, w.content.h]});
    if (found.length) {
      await kv.clickAt(page, kv.centre(found[0]));
      return caption;
    }
  }
  const box = await page.evaluate((title) => {
    const win = [...document.querySelectorAll(".win")].find((x) => x.dataset.title === title);
    const c = win && win.querySelector(".closebox");
    if (!c) return null;
    const r = c.getBoundingClientRect();
    return {x: r.left, y: r.top, w: r.width, h: r.height};
  }, w.title);
  if (box) {
    await kv.clickAt(page, kv.centre(box));
    return "close box";
  }
  await kv.press(page, "Escape");
  return "Escape";
}

for (const menu of items) {
  const label = menu.join(" > ");
  test(label, async (t) => {
    // What an earlier case left open is closed first.
    for (let i = 0; i < 5; ++i) {
      const left = await kv.windows(page);
      if (!left.length) break;
      await closeFront(left[0]);
      await kv.sleep(300);
    }
    const before = await kv.documentTitles(page);
    assert.deepEqual(await kv.windows(page), [], "no window is open before");
    await kv.chooseMenu(page, ...menu);
    const w = await kv.waitForWindow(page, () => true);
    await kv.sleep(300);  // the dialog's first drawing settles
    const seen = await kv.inspectWindow(page, w.title);
    const shot = await kv.screenshot(page, `dialog-${slug(w.title)}`, w.box);
    const closedWith = await closeFront(w);
    opened.push({menu: label, title: w.title, kind: w.kind, controls: seen.count, closedWith,
                 screenshot: shot && path.basename(shot), faults: seen.faults});
    assert.ok(seen.count > 0, "the window has controls");
    await t.test("its controls are visible, inside, apart and not cut", () => {
      assert.deepEqual(seen.faults, [], `${w.title}: what a person would see wrong`);
    });
    await kv.waitForNoWindows(page);
    assert.deepEqual(await kv.documentTitles(page), before, "the documents are as they were");
  });
}
