// The sheet pane where a person meets it last: Join Two Pages asks beside
// the joined sheet, and that sheet is the one the join makes (against
// pdftoppm of the saved result, and told apart from the next pair joined);
// with millimetres chosen, a margin that leaves no room is refused in the
// dialog's words and unit, and Next, OK and Finish stay until it is mended;
// on a 1024 x 768 desktop the margins-and-gaps dialog fits.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";
import {differsFrom, pane, waitForRefusal, waitForSheet} from "./lib/sheetpane.mjs";

let session, page, dir;

before(async () => {
  // Sixteen A5 pages, each a large number on grey: one sheet is told from another at a glance.
  session = await kv.startSession("sheet-preview-dialogs", {files: kv.sampleDocument(16)});
  ({page, dir} = session);
});

after(() => kv.stopSession(session));

const inWin = kv.inWin;
const PLUGIN = "Korvel Velmora 3";
const QUESTION = "Join this page and the next one into one page?";

// The current page and page count of in.pdf, as its title bar reads.
async function inPages() {
  const title = (await kv.documentTitles(page)).find((t) => t.startsWith("in.pdf"));
  const m = title && title.match(/page (\d+) of (\d+)/);
  assert.ok(m, `in.pdf's title names its page: "${title}"`);
  return {current: Number(m[1]), count: Number(m[2])};
}

async function openJoin() {
  await kv.chooseMenu(page, "Extensions", PLUGIN, "Join Two Pages...");
  const w = await kv.waitForWindow(page, (x) => x.kind === "modal" && x.title === "Join Two Pages");
  assert.equal((await kv.findText(page, QUESTION, inWin(w))).length, 1, "it asks what it always asked");
  return w;
}

test("Join Two Pages asks beside the joined sheet, and that sheet is what the join makes", async (t) => {
  // The third page current: the pair joined is 3 | 4.
  // One page at a time, each press seen to arrive before the next: a slow
  // build shows the page late, and presses made meanwhile go past it.
  for (let tries = 0, at = (await inPages()).current; at < 3 && tries < 8; ++tries) {
    await kv.press(page, "PageDown");
    const until = Date.now() + 5000;
    while ((await inPages()).current === at && Date.now() < until) await kv.sleep(100);
    at = (await inPages()).current;
  }
  const {current, count} = await inPages();
  assert.equal(current, 3);

  // Escape leaves the pages as they were.
  let w = await openJoin();
  const first = await waitForSheet(page, w);
  assert.equal(first.pane.label, `Sheet ${current} of ${count - 1}`, "it opens on the joined sheet of the result");
  assert.ok(first.box.w > first.box.h, "two tall pages side by side make a wide sheet");
  await kv.screenshot(page, "preview-join", w.box);
  assert.deepEqual((await kv.inspectWindow(page, w.title)).faults, [], "the controls fit");
  await kv.press(page, "Escape");
  await kv.waitForNoWindows(page);
  await kv.sleep(500);
  assert.equal((await inPages()).count, count, "Cancel joins nothing");

  // Return joins them, as it did.
  w = await openJoin();
  const joined = await waitForSheet(page, w);
  await kv.press(page, "Enter");
  await kv.waitForNoWindows(page, {timeout: 30000});
  const stop = Date.now() + 15000;
  while ((await inPages()).count !== count - 1 && Date.now() < stop) await kv.sleep(200);
  assert.equal((await inPages()).count, count - 1, "two pages became one");
  const saved = `${dir}/joined.pdf`;
  await kv.saveFrontAs(page, saved);
  kv.read("qpdf", ["--check", saved]);
  const words = kv.read("pdftotext", ["-f", String(current), "-l", String(current), "-layout", saved, "-"])
      .match(/\b\d+\b/g) || [];
  assert.deepEqual(words.slice(0, 2), [String(current), String(current + 1)], "the saved page joins 3 and 4");

  // The same layout with other numbers: the next pair, joined by kvhost.
  const other = `${dir}/other.pdf`;
  kv.kvhostJob(["--prefs", `${dir}/prefs-job`, "--page", String(current + 1), "--command", "Join2Pages", "--save",
                other, `${dir}/in.pdf`]);
  // The pane against the saved page over the whole sheet, and over the
  // blocks where 3 | 4 and 4 | 5 differ: there it is the one, not the other.
  const same = await differsFrom(page, dir, joined, saved, current, {versus: {file: other, sheet: current + 1}, block: 8});
  const pct = (x) => `${(x * 100).toFixed(2)} %`;
  t.diagnostic(`blocks that differ from the joined 3 | 4: ${pct(same.share)} of all; of the ${same.telling} where ` +
               `3 | 4 and 4 | 5 differ, ${pct(same.fromPage)} from 3 | 4 and ${pct(same.fromOther)} from 4 | 5`);
  assert.ok(same.all > 1000, `the sheet was compared over ${same.all} blocks`);
  assert.ok(same.share < 0.01, `the pane showed the saved page (${pct(same.share)} differ)`);
  // (Blocks of 8 x 8 pixels: the numbers' edges, drawn by two renderers,
  // tell nothing.)
  assert.ok(same.telling >= 10, `the two pairs differ in ${same.telling} blocks`);
  assert.ok(same.fromPage < 0.25, `where they differ the pane is 3 | 4 (${pct(same.fromPage)} differ)`);
  assert.ok(same.fromOther > 0.5, `and not 4 | 5 (${pct(same.fromOther)} differ)`);
});

// A button that goes on while the pane refuses: an alert says the pane's
// words and, once answered, the window is still in front.
async function refusedOn(w, caption, refusal) {
  await kv.clickText(page, caption, inWin(w));
  const alert = await kv.waitForWindow(page, (x) => x.title !== w.title);
  const said = (await kv.controlsOf(page, alert.title, "static")).map((s) => s.text).join(" ");
  assert.ok(said.includes(refusal), `${caption} brings the pane's words, not "${alert.title}": "${said}"`);
  await kv.screenshot(page, `preview-refused-${caption.toLowerCase().replace(/\W+/g, "")}-alert`, alert.box);
  await kv.press(page, "Enter");
  const back = await kv.waitForWindow(page, (x) => x.kind === "modal");
  assert.equal(back.title, w.title, `${caption} did not go on past "${refusal}"`);
  return back;
}

test("with millimetres, a margin that leaves no room is refused in the dialog's words, and Next waits", async (t) => {
  await kv.chooseMenu(page, "Edit", "Preferences", PLUGIN);
  let w = await kv.waitForWindow(page, (x) => x.title === "Preferences");
  await kv.choosePopup(page, w, "Show and type lengths in:", "millimetres");
  await kv.clickText(page, "OK", inWin(w));
  await kv.waitForNoWindows(page);

  await kv.chooseMenu(page, "Extensions", PLUGIN, "N-up Pages...");
  w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  await kv.clickText(page, "Scale the pages", inWin(w));
  await kv.sleep(300);
  w = await kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title === "N-up pages - margins");
  await kv.check(page, w, "Margins, gaps and marks:");
  w = await kv.waitForWindow(page, (x) => x.title === w.title);
  // 120 mm each side: more than the starting A4 sheet's 210 mm across.
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Margins"), "120");
  const refused = (await waitForRefusal(page, w)).refusal;
  t.diagnostic(`refused: ${refused}`);
  assert.match(refused, /^Margins of 120 mm on each side leave no room for pages on a sheet of 210 x 297 mm/);
  for (const key of ["LMgn", "RMgn", " pt"]) assert.ok(!refused.includes(key), `no "${key}" in "${refused}"`);
  await kv.screenshot(page, "preview-nup-refused-mm", w.box);
  w = await refusedOn(w, "Next", refused);
  assert.equal((await pane(page, w)).refusal, refused, "the refusal still shows");

  // Mended, Next goes on.
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Margins"), "10");
  await waitForSheet(page, w);
  w = await kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title !== "N-up pages - margins");
  await waitForSheet(page, w);
  w = await kv.clickToWindow(page, w, "Back", (x) => x.title === "N-up pages - margins");

  // The margins-and-gaps dialog on a 1024 x 768 desktop: it fits, with its
  // own refusal in its own labels, and OK waits as Next did.
  await page.setViewport({width: 1024, height: 768});
  try {
    await kv.sleep(1500);
    w = await kv.waitForWindow(page, (x) => x.title === "N-up pages - margins");
    await kv.check(page, w, "Different margins or gaps");
    w = await kv.waitForWindow(page, (x) => x.title === "N-up pages - margins");
    w = await kv.clickToWindow(page, w, "Setup...", (x) => x.title === "Margins and gaps");
    await waitForSheet(page, w);
    await kv.screenshot(page, "preview-nup-margins-gaps-1024", {x: 0, y: 0, w: 1024, h: 768});
    assert.ok(w.box.x >= 0 && w.box.y >= 0 && w.box.x + w.box.w <= 1025 && w.box.y + w.box.h <= 769,
              `"Margins and gaps" stands on the 1024 x 768 desktop: ${JSON.stringify(w.box)}`);
    const buttons = (await kv.controlsOf(page, w.title, "button")).concat(await kv.controlsOf(page, w.title, "default"));
    for (const b of buttons.filter((x) => x.shown))
      assert.ok(b.x >= w.box.x - 1 && b.x + b.w <= w.box.x + w.box.w + 1 && b.y + b.h <= 768, `"${b.text}" is on it`);
    assert.deepEqual((await kv.inspectWindow(page, w.title)).faults, [], "its controls fit");

    await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Left"), "300");
    const words = (await waitForRefusal(page, w)).refusal;
    t.diagnostic(`refused: ${words}`);
    assert.match(words, /Left 300 mm \+ Right 10 mm across/);
    assert.ok(!words.includes("LMgn") && !words.includes(" pt"), words);
    await kv.screenshot(page, "preview-nup-margins-gaps-refused", w.box);
    w = await refusedOn(w, "OK", words);
    await kv.clickText(page, "Cancel", inWin(w));
    w = await kv.waitForWindow(page, (x) => x.title === "N-up pages - margins");
    await kv.clickText(page, "Cancel", inWin(w));
    await kv.waitForNoWindows(page);
  } finally {
    await page.setViewport({width: 1200, height: 900});
  }
});
