// Every window a person meets, walked as a person walks it: each command's
// dialog, every page of every wizard (Next until Finish, a sheet chosen where
// a page needs one) and every window a "..." button opens on the way; the
// n-up wizard with its own margins and gaps asked for, and the shuffle
// assistant walked to its end, so that the windows they open are met too. In
// each, measured in the browser: no text is wider than its box, no two
// controls overlap, every control lies inside its window, every group the
// dialog defines is framed, fields one under another form one column and the
// buttons of the bottom row keep their gaps; and in its words, no count
// disagrees with its noun, no caption stands before an empty value and no
// field shows "?" (the texts of every window are written to window-texts.txt).
import assert from "node:assert/strict";
import fs from "node:fs";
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
  ["Preferences", ["Edit", "Preferences", PLUGIN]],
];

let session, page;

before(async () => {
  session = await kv.startSession("layout", {fixtureArgs: ["--shared", "16"], files: ["shared.pdf"]});
  ({page} = session);
});

after(() => {
  const lines = [...textTable].map(([title, texts]) => `${title}\n${texts.map((t) => `\t${t}`).join("\n")}`);
  fs.writeFileSync(`${session.dir}/window-texts.txt`, `${lines.join("\n")}\n`);
  return kv.stopSession(session);
});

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

// Every window's texts as read, by window: written out after the walks as
// the text table a person can read through.
const textTable = new Map();

async function inspect(seen, w, as = w.title) {
  if (seen.has(as)) return;
  const r = await kv.inspectWindow(page, w.title);
  const words = await kv.textFaults(page, w.title);
  seen.set(as, r.faults.concat(words.faults));
  textTable.set(as, words.texts);
  // The window as it is now: a text set since it opened may have widened it.
  const now = (await kv.windows(page)).find((x) => x.title === w.title) || w;
  await kv.screenshot(page, `layout-${as.toLowerCase().replace(/[^a-z0-9]+/g, "-")}`, now.box);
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
    if (sub.kind === "alert" && (await kv.findText(page, "Cancel", kv.inWin(sub))).length) {
      // Questions before the window (a rule the assistant wrote, one that
      // leaves pages out): a person goes on, and meets the window, which OK
      // closes.
      for (let i = 0; i < 3 && sub && sub.kind === "alert"; ++i) {
        await kv.press(page, "Enter");
        try {
          sub = await kv.waitForWindow(page, (x) => x.title !== w.title, {timeout: 4000});
        } catch {
          sub = null;
        }
        if (sub) await inspect(seen, sub);
      }
      // Back to w: each window in front answered with its default button,
      // as Return does (the preview has OK alone).
      for (let i = 0; i < 6; ++i) {
        const f = await front();
        if (!f || f.title === w.title) break;
        await kv.press(page, "Enter");
        await kv.sleep(700);
      }
    } else {
      const cancel = await kv.findText(page, "Cancel", kv.inWin(sub));
      if (cancel.length) await kv.clickAt(page, kv.centre(cancel[0]));
      else await kv.press(page, "Escape");
      // A message with OK alone (the assistant's preview before every place
      // has its page) takes no Escape: it is read and answered with Return.
      await kv.sleep(500);
      for (let i = 0; i < 3 && (await front())?.title !== w.title; ++i) {
        await kv.press(page, "Enter");
        await kv.sleep(700);
      }
    }
    await kv.waitForWindow(page, (x) => x.title === w.title, {timeout: 8000});
  }
}

// What a person does on some pages before going on, by the page's title.
const onPage = {
  // Scaled pages: the sheet's page then asks for the grid, across and down.
  "N-up pages - where and how": async (seen, w) => {
    await kv.check(page, w, "Scale the pages");
  },
  // Margins of its own for each edge: the margins and gaps window opens.
  "N-up pages - margins": async (seen, w) => {
    await kv.check(page, w, "Margins, gaps and marks:");
    await kv.check(page, w, "Different margins or gaps");
  },
  // A sheet chosen, the page tells what it holds and how the pages fit.
  "N-up pages - sheet and layout": async (seen, w) => {
    await inspect(seen, w);
    w = await kv.chooseSheet(page, w);
    await kv.sleep(500);
    await inspect(seen, w, `${w.title} (a sheet chosen)`);
    // Landscape widens the window again: its row of buttons goes along.
    await kv.check(page, w, "Landscape");
    await kv.sleep(500);
    await inspect(seen, w, `${w.title} (landscape)`);
    // Another sheet leaves Landscape as the person chose it, and the window
    // laid out for it.
    w = await kv.chooseSheet(page, w, "a3 (841.89 x 1190.55 pt)");
    await kv.sleep(500);
    const landscape = (await kv.controlsOf(page, w.title, "radio")).find((r) => r.text === "Landscape");
    assert.equal(landscape?.checked, true, "Landscape stays after another sheet is chosen");
    await inspect(seen, w, `${w.title} (landscape, another sheet)`);
  },
  // Groups of 4 pages; then the assistant writes a rule for the whole
  // document, which the main dialog counts again and previews.
  "Shuffle pages": async (seen, w) => {
    await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Pages in each group:"), "4");
    const to = await kv.clickToWindow(page, w, "Assistant...", (x) => x.title !== w.title);
    const last = await walk(seen, to, " (assistant)");
    // The places still waiting for a page get the next ones free.
    const places = (await kv.controlsOf(page, last.title, "edit")).filter((e) => e.shown && e.text === "");
    for (const [i, field] of places.entries()) await kv.typeInto(page, last, field, String(4 + i));
    await kv.clickText(page, "Finish", kv.inWin(last));
    for (let i = 0; i < 4; ++i) {
      const now = await kv.waitForWindow(page, (x) => x.title !== last.title);
      if (now.kind !== "alert") break;
      await kv.press(page, "Enter");
    }
    w = await kv.waitForWindow(page, (x) => x.title === w.title);
    await kv.sleep(300);
    seen.delete(w.title);
    await inspect(seen, w);
    const size = Number((await kv.fieldAfter(page, w, "Pages in each group:")).text);
    const count = (await kv.controlsOf(page, w.title, "static")).map((c) => /^(\d+) pages?, (\d+) groups?/.exec(c.text))
        .find(Boolean);
    assert.ok(count, "the main dialog counts the groups");
    assert.equal(Number(count[2]), Math.ceil(Number(count[1]) / size),
                 `"${count[0]}" counts groups of the ${size} pages the assistant chose`);
  },
};

// Inspects each page of the wizard that shows in w (one page for a dialog)
// and the windows its "..." buttons open, pressing Next up to the last page;
// that page's window. suffix tells apart pages of a sub-wizard.
async function walk(seen, w, suffix = "") {
  for (let step = 0; step < 8; ++step) {
    await kv.sleep(300);
    if (onPage[w.title] && !suffix) await onPage[w.title](seen, w);
    await inspect(seen, w);
    await subWindows(seen, w);
    const next = (await buttons(w)).find((b) => b.text === "Next");
    if (!next) return w;
    await kv.clickAt(page, kv.centre(next));
    let to;
    try {
      to = await kv.waitForWindow(page, (x) => x.title !== w.title, {timeout: 5000});
    } catch {
      return w;
    }
    if (to.kind === "alert") {
      // The page needs a sheet: the alert answered, one chosen and the page,
      // now telling what the sheet holds, seen again; Next again.
      await kv.press(page, "Enter");
      await kv.waitForWindow(page, (x) => x.title === w.title);
      w = await kv.chooseSheet(page, w);
      await kv.sleep(500);
      await inspect(seen, w, `${w.title} (a sheet chosen)`);
      await kv.clickText(page, "Next", kv.inWin(w));
      to = await kv.waitForWindow(page, (x) => x.title !== w.title && x.kind !== "alert", {timeout: 8000});
    }
    w = to;
  }
  return w;
}

for (const [item, menu = ["Extensions", PLUGIN, item]] of walks) {
  test(`every window of ${item} fits what it shows`, async () => {
    await closeAll();
    await kv.chooseMenu(page, ...menu);
    const seen = new Map();
    await walk(seen, await kv.waitForWindow(page, () => true));
    await closeAll();
    const faults = [...seen].flatMap(([title, f]) => f.map((x) => `${title}: ${x}`));
    console.log(`${item}: ${[...seen.keys()].join(" | ")}`);
    assert.ok(seen.size > 0);
    assert.deepEqual(faults, [], `windows seen: ${[...seen.keys()].join(", ")}`);
  });
}
