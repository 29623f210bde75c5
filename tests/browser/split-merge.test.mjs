// Even and Odd Pages' Split and Merge, worked as a person works them: each
// makes new documents and leaves the ones it read as they were. A document
// no step changed shows no changed mark after its title, takes no history
// item, and Close and Quit ask nothing about it; its file keeps its bytes.
import assert from "node:assert/strict";
import {spawnSync} from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

const PLUGIN = "Korvel Velmora 3";
const MARK = "\u2022";
let session, page, input, inputBytes, folder;
const saved = {};  // the halves' files and their bytes once saved

before(async () => {
  session = await kv.startSession("split-merge", {
    fixtureArgs: ["--shared", "16"],
    files: (dir, fx) => {
      input = path.join(dir, "s16.pdf");
      fs.copyFileSync(path.join(fx, "shared.pdf"), input);
      return [input];
    },
  });
  page = session.page;
  folder = session.dir;
  inputBytes = fs.readFileSync(input);
});

after(() => kv.stopSession(session));

// The document windows as a person reads them (the title bar), with what
// kvhost published of each: its pages and whether it needs saving.
async function docs() {
  return page.evaluate(() => [...document.querySelectorAll(".docwin")].map((w) => {
    const doc = kvViewer.state.docs.find((d) => String(d.id) === w.dataset.doc) || {};
    const r = w.querySelector(".titlebar").getBoundingClientRect();
    return {name: doc.title, title: w.querySelector(".titlebar").textContent, pages: doc.pages,
            needsSave: doc.needsSave, active: doc.active, revision: doc.revision,
            bar: {x: r.left, y: r.top, w: r.width, h: r.height}};
  }));
}

async function waitForDoc(name, pass = () => true, {timeout = 30000} = {}) {
  return kv.waitFor(`"${name}" as wanted`, async () => {
    const d = (await docs()).find((x) => x.name === name);
    return d && pass(d) ? d : null;
  }, timeout);
}

// Brings the document's window forward by a click on its title bar.
async function bringForward(name) {
  const d = await waitForDoc(name);
  await kv.clickAt(page, {x: d.bar.x + d.bar.w - 40, y: d.bar.y + d.bar.h / 2});
  return waitForDoc(name, (x) => x.active);
}

function assertUnmarked(d) {
  assert.ok(!d.title.includes(MARK), `no changed mark: "${d.title}"`);
  assert.equal(d.needsSave, false, `"${d.name}" needs no save`);
}

// How many items kvhost reads from the file's command history; a file that
// has none it refuses, saying so.
function historyItems(file) {
  const prefs = path.join(session.dir, "history-prefs");
  fs.mkdirSync(prefs, {recursive: true});
  const r = spawnSync(kv.KVHOST, ["--quiet", "--prefs", prefs, "--history", file], {encoding: "utf8"});
  if (r.status === 0) return (r.stdout.match(/HistoryItem_V1/g) || []).length;
  assert.match(r.stderr, /has no command history/, `kvhost --history ${file}`);
  return 0;
}

// The pages' own words: "Page N line 0" heads page N of the fixture.
function pageNumbers(file) {
  return kv.read("pdftotext", ["-layout", file, "-"]).split("\f").filter((t) => t.trim())
      .map((t) => Number(/Page (\d+) line 0/.exec(t)?.[1]));
}

// Even and Odd Pages with the action's radio button chosen; the dialog's window.
async function evenOddDialog(action) {
  await kv.chooseMenu(page, "Extensions", PLUGIN, "Even and Odd Pages...");
  const w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  await kv.check(page, w, action);
  return kv.waitForWindow(page, (x) => x.title === w.title);
}

// The choices the window's pop-ups show, in the page's order.
async function popupsShown(w) {
  return page.evaluate((title) => {
    const win = [...document.querySelectorAll(".win")].find((x) => x.dataset.title === title);
    return [...win.querySelectorAll(".content select")]
        .filter((s) => s.getBoundingClientRect().width > 0 && getComputedStyle(s).visibility !== "hidden")
        .map((s) => s.options[s.selectedIndex]?.text);
  }, w.title);
}

test("Split makes an odd and an even document of 8 pages each; the document split keeps no mark", async () => {
  const start = await waitForDoc("s16.pdf", (d) => d.pages === 16);
  assertUnmarked(start);
  assert.equal(historyItems(input), 0, "the fixture has no history to begin with");
  const w = await evenOddDialog("Split into a document of odd pages and one of even pages");
  await kv.screenshot(page, "evenodd-split", w.box);
  await kv.clickText(page, "OK", kv.inWin(w));
  await kv.waitForNoWindows(page);
  const odd = await waitForDoc("Odd pages 1", (d) => d.pages === 8);
  const even = await waitForDoc("Even pages 1", (d) => d.pages === 8);
  assert.equal((await docs()).length, 3, "two new documents beside the one split");
  assert.ok(odd.needsSave && even.needsSave, "the new documents are not saved yet");
  // Long enough for a late mark to show.
  await kv.sleep(1000);
  const after = await waitForDoc("s16.pdf");
  assertUnmarked(after);
  assert.equal(after.revision, start.revision, "nothing changed the document split");
  assert.equal(after.pages, 16);
  await kv.screenshot(page, "evenodd-after-split");

  // Saved, the halves carry their pages in the order split.
  for (const [name, file, first] of [["Even pages 1", "even.pdf", 2], ["Odd pages 1", "odd.pdf", 1]]) {
    await bringForward(name);
    const to = path.join(folder, file);
    await kv.saveFrontAs(page, to);
    const d = await waitForDoc(file, (x) => !x.needsSave);
    assertUnmarked(d);
    assert.deepEqual(pageNumbers(to), Array.from({length: 8}, (_, i) => first + 2 * i), file);
    saved[file] = {file: to, bytes: fs.readFileSync(to)};
  }
  assertUnmarked(await waitForDoc("s16.pdf"));
});

test("Merge puts the halves back together in a new document; neither half nor the document split is marked",
     async () => {
  const before = await docs();
  const w = await evenOddDialog("Merge an odd and an even document page by page");
  // The halves of the split are offered, odd first.
  assert.deepEqual(await popupsShown(w), ["odd.pdf", "even.pdf"]);
  await kv.screenshot(page, "evenodd-merge", w.box);
  await kv.clickText(page, "OK", kv.inWin(w));
  await kv.waitForNoWindows(page);
  const merged = await waitForDoc("Merged document 1", (d) => d.pages === 16);
  assert.ok(merged.active && merged.needsSave, "the merged document is in front, not saved");
  await kv.sleep(1000);
  for (const name of ["odd.pdf", "even.pdf", "s16.pdf"]) {
    const d = await waitForDoc(name);
    assertUnmarked(d);
    assert.equal(d.revision, before.find((x) => x.name === name).revision, `nothing changed ${name}`);
  }
  await kv.screenshot(page, "evenodd-after-merge");
  const file = path.join(folder, "merged.pdf");
  await kv.saveFrontAs(page, file);
  assert.deepEqual(pageNumbers(file), Array.from({length: 16}, (_, i) => i + 1), "the pages in their first order");
  assert.equal(historyItems(file), 1, "the merge's history item is in the document it made");
  for (const {file: half, bytes} of Object.values(saved))
    assert.ok(fs.readFileSync(half).equals(bytes), `${half} is as saved`);
});

test("closing the document split asks nothing, and its file keeps its bytes and has no history", async () => {
  await bringForward("s16.pdf");
  await page.keyboard.down("Control");
  await page.keyboard.press("w");
  await page.keyboard.up("Control");
  await kv.waitFor("s16.pdf closed", async () => !(await docs()).some((d) => d.name === "s16.pdf"));
  assert.deepEqual(await kv.windows(page), [], "no question was asked");
  assert.ok(fs.readFileSync(input).equals(inputBytes), "s16.pdf is byte for byte as it was");
  assert.equal(historyItems(input), 0, "no history item was written into it");
});

test("Quit asks nothing about the halves the merge read, unchanged since they were saved", async () => {
  for (const d of await docs()) assertUnmarked(d);
  await kv.chooseMenu(page, "File", "Quit");
  await kv.waitForText(page, "Korvel Velmora has ended.", {exact: false});
  await session.host.whenExited;
  for (const {file, bytes} of Object.values(saved)) assert.ok(fs.readFileSync(file).equals(bytes), `${file} as saved`);
  assert.ok(fs.readFileSync(input).equals(inputBytes));
});
