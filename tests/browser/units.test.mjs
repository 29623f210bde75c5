// Millimetres chosen in Preferences, as a person chooses them: every length
// field then shows and takes millimetres, with the unit's name beside it.
// "10" typed into Trim and Shift and into the n-up margins makes what the
// one-line jobs make with --set ...=10mm; the creep assistant starts from
// its own paper in millimetres and its last step shows each page's shift in
// them; the unit stays chosen when Preferences opens again.
import assert from "node:assert/strict";
import fs from "node:fs";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page, dir, fx;

before(async () => {
  session = await kv.startSession("units", {fixtureArgs: ["--shared", "4"], files: ["shared.pdf"]});
  ({page, dir, fx} = session);
});

after(() => kv.stopSession(session));

const inWin = kv.inWin;
const PLUGIN = "Korvel Velmora 3";
const MM = 72 / 25.4;

async function next(w) {
  return kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title !== w.title);
}

async function openPreferences() {
  await kv.chooseMenu(page, "Edit", "Preferences", PLUGIN);
  const w = await kv.waitForWindow(page, (x) => x.title === "Preferences");
  await kv.waitForText(page, "Show and type lengths in:");
  return w;
}

// The window as a person sees it in millimetres, taken as a screenshot: its
// longer unit names fit, and its words hold no fault.
async function look(w, name) {
  await kv.screenshot(page, name, w.box);
  assert.deepEqual((await kv.inspectWindow(page, w.title)).faults, [], `${w.title}: the controls fit`);
  assert.deepEqual((await kv.textFaults(page, w.title)).faults, [], `${w.title}: the words hold`);
}

// The field's text and the unit named after it.
async function lengthAfter(w, caption) {
  const field = await kv.fieldAfter(page, w, caption);
  return {field, text: field.text, unit: await kv.unitAfter(page, w, field)};
}

// Each page's boxes and look, against the job's.
function sameAsJob(saved, job, pages, name) {
  const boxes = (f) => kv.read("pdfinfo", ["-f", "1", "-l", String(pages), "-box", f]).split("\n")
      .filter((l) => /^Page\s+\d+\s+(MediaBox|CropBox|size)/.test(l)).join("\n");
  for (const f of [saved, job]) kv.read("qpdf", ["--check", f]);
  assert.equal(boxes(saved), boxes(job), `${name}: the pages' boxes are the job's`);
  kv.read("pdftoppm", ["-r", "30", "-png", saved, `${dir}/ui-${name}`]);
  kv.read("pdftoppm", ["-r", "30", "-png", job, `${dir}/job-${name}`]);
  for (let n = 1; n <= pages; ++n)
    assert.ok(fs.readFileSync(`${dir}/ui-${name}-${n}.png`).equals(fs.readFileSync(`${dir}/job-${name}-${n}.png`)),
              `${name}: page ${n} looks as the job's does`);
}

test("millimetres chosen in Preferences stay chosen", async () => {
  let w = await openPreferences();
  assert.equal((await kv.popupAfter(page, w, "Show and type lengths in:")).shown, "points", "points until changed");
  await kv.choosePopup(page, w, "Show and type lengths in:", "millimetres");
  await look(w, "preferences-units");
  await kv.clickText(page, "OK", inWin(w));
  await kv.waitForNoWindows(page);
  w = await openPreferences();
  assert.equal((await kv.popupAfter(page, w, "Show and type lengths in:")).shown, "millimetres", "read back");
  await kv.clickText(page, "Cancel", inWin(w));
  await kv.waitForNoWindows(page);
});

test("Trim and Shift shows and takes millimetres, as --set 10mm does", async () => {
  const before = await kv.documentTitles(page);
  await kv.chooseMenu(page, "Extensions", PLUGIN, "Trim and Shift...");
  let w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: pages");
  w = await next(w);
  await kv.check(page, w, "Trim an edge");
  await kv.check(page, w, "Bottom");
  const trim = await lengthAfter(w, "Trim by");
  assert.equal(trim.unit, MM, "Trim by is in millimetres");
  await kv.typeInto(page, w, trim.field, "10");
  await look(w, "units-trim-mm");
  w = await next(w);
  await kv.check(page, w, "Move every page by the same amount");
  await kv.check(page, w, "Right");
  const move = await lengthAfter(w, "Move by");
  assert.equal(move.unit, MM, "Move by is in millimetres");
  await kv.typeInto(page, w, move.field, "0.5cm");
  await look(w, "units-shift-mm");
  await kv.clickText(page, "Finish", inWin(w));
  await kv.waitForNoWindows(page, {timeout: 30000});
  await kv.waitForNewDocument(page, before);
  const saved = `${dir}/ui-trim.pdf`;
  await kv.saveFrontAs(page, saved);
  const job = `${dir}/job-trim.pdf`;
  kv.kvhostJob(["--prefs", `${dir}/prefs-job`, "--set", "Trim=Smaller", "--set", "TrimEdge=Bottom", "--set",
                "TrimBy=10mm", "--set", "Shift=Fixed", "--set", "ShiftDir=Right", "--set", "ShiftFrom=5mm",
                "--command", "TrimAndShift", "--save", job, `${fx}/shared.pdf`]);
  sameAsJob(saved, job, 4, "trim");
  // The history keeps points, whatever unit the window showed.
  const history = kv.read(kv.KVHOST, ["--history", saved]);
  assert.match(history, /<F N='TrimBy'>28\.346\d*<\/F>/, "TrimBy recorded in points");

  // Opened again, the step shows the remembered amount in millimetres.
  await kv.chooseMenu(page, "Extensions", PLUGIN, "Trim and Shift...");
  w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: pages");
  w = await next(w);
  const again = await lengthAfter(w, "Trim by");
  assert.equal(again.text, "10", "10 mm shows as 10");
  assert.equal(again.unit, MM);
  await kv.clickText(page, "Cancel", inWin(w));
  await kv.waitForNoWindows(page);
});

test("the creep assistant starts from its own paper and its last step shows each page's shift in millimetres",
     async () => {
       await kv.chooseMenu(page, "Extensions", PLUGIN, "Trim and Shift...");
       let w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: pages");
       w = await next(w);
       w = await next(w);
       assert.equal(w.title, "Trim and shift: content");
       await kv.check(page, w, "Make up for creep");
       await kv.waitForText(page, "Creep assistant...");
       w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: content");
       const wizard = w;
       w = await kv.clickToWindow(page, w, "Creep assistant...", (x) => x.title === "Creep assistant");
       await kv.check(page, w, "Signatures of a fixed size");
       await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Pages per signature:"), "28");
       await kv.check(page, w, "Thickness of one sheet:");
       // Its own values: common paper, not the fixed shift of the run before.
       const paper = await lengthAfter(w, "Thickness of one sheet:");
       assert.deepEqual([paper.text, paper.unit], ["0.1", MM], "0.1 mm paper to start from");
       await kv.check(page, w, "The outer pages stay; the inner pages move in");
       await look(w, "units-creep-assistant-mm");
       await kv.clickText(page, "OK", inWin(w));
       w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: content");
       assert.deepEqual(w.box, wizard.box, "back in the wizard's last step");
       // 28 pages are 7 sheets of 0.1 mm: the innermost pages move 0.7 mm in.
       const inner = await kv.fieldAfter(page, w, "Innermost pages move out by");
       await kv.waitForField(page, w, inner, "-0.7");
       assert.equal(await kv.unitAfter(page, w, inner), MM, "in millimetres");
       const outer = await kv.fieldAfter(page, w, "Outermost pages move out by");
       await kv.waitForField(page, w, outer, "0");
       await look(w, "units-creep-step-mm");
       await kv.clickText(page, "Cancel", inWin(w));
       await kv.waitForNoWindows(page);
     });

// On the front document: the trimmed one the Trim and Shift case saved.
test("n-up margins show and take millimetres, and make what --set LMgn=10mm makes", async () => {
  const before = await kv.documentTitles(page);
  await kv.chooseMenu(page, "Extensions", PLUGIN, "N-up Pages...");
  let w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  await kv.clickText(page, "Scale the pages", inWin(w));
  await kv.sleep(300);
  w = await next(w);
  await kv.check(page, w, "Margins, gaps and marks:");
  const margin = await lengthAfter(w, "Margins");
  assert.equal(margin.unit, MM, "the margins are in millimetres");
  await kv.typeInto(page, w, margin.field, "10");
  await look(w, "units-nup-margins-mm");
  w = await next(w);
  w = await kv.chooseSheet(page, w, "a4 (210 x 297 mm)");
  await kv.check(page, w, "Portrait");
  await look(w, "units-nup-sheet-mm");
  await kv.clickText(page, "Finish", inWin(w));
  await kv.waitForNoWindows(page, {timeout: 30000});
  await kv.waitForNewDocument(page, before);
  const saved = `${dir}/ui-nup.pdf`;
  await kv.saveFrontAs(page, saved);
  const job = `${dir}/job-nup.pdf`;
  kv.kvhostJob(["--prefs", `${dir}/prefs-nup`, "--set", "Page=A4", "--set", "PageOrientation=Tall", "--set",
                "UseScale=1", "--set", "DoScaling=ToFit", "--set", "FitAcross=2", "--set", "FitDown=2", "--set",
                "UseMgn=1", "--set", "LMgn=10mm", "--set", "RMgn=10mm", "--set", "TMgn=10mm", "--set", "BMgn=10mm",
                "--command", "Nup", "--save", job, `${dir}/ui-trim.pdf`]);
  sameAsJob(saved, job, 1, "nup");
});
