// Every window a person meets, walked as a person walks it: each command's
// dialog, every page of every wizard (Next until Finish, a sheet chosen where
// a page needs one) and every window a "..." button opens on the way. In
// each, measured in the browser: no text is wider than its box, no two
// controls overlap, and every control lies inside its window.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

const PLUGIN = "Korvel Velmora 3";
const walks = [
  ["Booklet..."],
  ["N-up Pages..."],
  ["Shuffle Pages..."],
  ["Trim and Shift..."],
  ["Insert Pages..."],
  ["Join Two Pages..."],
  ["Even and Odd Pages..."],
  ["Reverse Page Order..."],
  ["Sample Document..."],
  ["Play Back..."],
  ["Control Panel..."],
];

let session, page;

before(async () => {
  session = await kv.startSession("layout", {files: ["simple.pdf"]});
  ({page} = session);
});

after(() => kv.stopSession(session));

async function front() {
  return (await kv.windows(page))[0] || null;
}

async function closeAll() {
  for (let i = 0; i < 8 && (await kv.windows(page)).length; ++i) {
    const w = await front();
    const cancel = await kv.findText(page, "Cancel", kv.inWin(w));
    if (cancel.length) await kv.clickAt(page, kv.centre(cancel[0]));
    else await kv.press(page, "Escape");
    await kv.sleep(400);
  }
}

// The enabled buttons of the window whose caption is one of captions or ends
// in "...".
async function buttons(w) {
  return (await kv.controlsOf(page, w.title, "button")).concat(await kv.controlsOf(page, w.title, "default"))
      .filter((b) => b.shown && b.enabled);
}

async function inspect(seen, w) {
  if (seen.has(w.title)) return;
  const r = await kv.inspectWindow(page, w.title);
  seen.set(w.title, r.faults);
  await kv.screenshot(page, `layout-${w.title.toLowerCase().replace(/[^a-z0-9]+/g, "-")}`, w.box);
}

// Opens each "..." button's window of w, inspects it and cancels it.
async function subWindows(seen, w) {
  for (const b of (await buttons(w)).filter((x) => x.text.endsWith("..."))) {
    await kv.clickAt(page, kv.centre(b));
    let sub;
    try {
      sub = await kv.waitForWindow(page, (x) => x.title !== w.title, {timeout: 4000});
    } catch {
      continue;
    }
    await inspect(seen, sub);
    const cancel = await kv.findText(page, "Cancel", kv.inWin(sub));
    if (cancel.length) await kv.clickAt(page, kv.centre(cancel[0]));
    else await kv.press(page, "Escape");
    await kv.waitForWindow(page, (x) => x.title === w.title, {timeout: 8000});
  }
}

for (const [item] of walks) {
  test(`every window of ${item} fits what it shows`, async () => {
    await closeAll();
    await kv.chooseMenu(page, "Extensions", PLUGIN, item);
    let w = await kv.waitForWindow(page, () => true);
    const seen = new Map();
    for (let step = 0; step < 8; ++step) {
      await kv.sleep(300);
      await inspect(seen, w);
      await subWindows(seen, w);
      const next = (await buttons(w)).find((b) => b.text === "Next");
      if (!next) break;
      await kv.clickAt(page, kv.centre(next));
      let to;
      try {
        to = await kv.waitForWindow(page, (x) => x.title !== w.title, {timeout: 5000});
      } catch {
        break;
      }
      if (to.kind === "alert") {
        // The page needs a sheet: the alert answered, one chosen, Next again.
        await kv.press(page, "Enter");
        await kv.waitForWindow(page, (x) => x.title === w.title);
        await kv.chooseSheet(page, w);
        await kv.clickText(page, "Next", kv.inWin(w));
        to = await kv.waitForWindow(page, (x) => x.title !== w.title && x.kind !== "alert", {timeout: 8000});
      }
      w = to;
    }
    await closeAll();
    const faults = [...seen].flatMap(([title, f]) => f.map((x) => `${title}: ${x}`));
    console.log(`${item}: ${[...seen.keys()].join(" | ")}`);
    assert.ok(seen.size > 0);
    assert.deepEqual(faults, [], `windows seen: ${[...seen.keys()].join(", ")}`);
  });
}
