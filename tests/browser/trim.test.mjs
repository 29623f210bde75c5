// The README's trim-and-shift recipe made in the window: 10 mm cut off the
// bottom of every page and the content moved 5 mm to the right, typed into
// Trim and Shift's steps in points, and with units as --set takes them. Saved
// with File > Save As, the pages have the boxes and look of the one-line
// job's. A length the fields cannot read is refused, named, and selected to
// be typed again.
import assert from "node:assert/strict";
import fs from "node:fs";
import {after, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page, dir, fx;

// Each case works on the document as generated, in a kvhost of its own.
async function start(name) {
  await kv.stopSession(session);
  session = await kv.startSession(`trim-${name}`, {fixtureArgs: ["--shared", "4"], files: ["shared.pdf"]});
  ({page, dir, fx} = session);
}

after(() => kv.stopSession(session));

async function next(w) {
  return kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title !== w.title);
}

// Each page's media and crop boxes as pdfinfo reads them.
function boxes(file) {
  return kv.read("pdfinfo", ["-f", "1", "-l", "4", "-box", file]).split("\n")
      .filter((l) => /^Page\s+\d+\s+(MediaBox|CropBox|size)/.test(l)).join("\n");
}

// The lengths as typed into the two fields, and the same as the job sets them.
const cases = [
  {name: "points", trim: "28.3465", move: "14.1732", set: ["TrimBy=10mm", "ShiftFrom=5mm"]},
  {name: "millimetres", trim: "10mm", move: "5 mm", set: ["TrimBy=10mm", "ShiftFrom=5mm"]},
  {name: "inches and points", trim: "0.5in", move: "18pt", set: ["TrimBy=0.5in", "ShiftFrom=18pt"]},
  {name: "centimetres", trim: "1cm", move: "0.5CM", set: ["TrimBy=1cm", "ShiftFrom=0.5cm"]},
];

for (const c of cases) {
  test(`trim and shift in the window cuts and moves as the job does: ${c.name}`, async () => {
    await start(c.name.replace(/ /g, "-"));
    const before = await kv.documentTitles(page);
    await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Trim and Shift...");
    let w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: pages");
    w = await next(w);
    assert.equal(w.title, "Trim and shift: size");
    await kv.check(page, w, "Trim an edge");
    await kv.check(page, w, "Bottom");
    await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Trim by"), c.trim);
    w = await next(w);
    assert.equal(w.title, "Trim and shift: content");
    await kv.check(page, w, "Move every page by the same amount");
    await kv.check(page, w, "Right");
    await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Move by"), c.move);
    if (c.name === "points") await kv.screenshot(page, "wizard-trim-shift", w.box);
    await kv.clickText(page, "Finish", kv.inWin(w));
    await kv.waitForNoWindows(page, {timeout: 30000});
    const made = await kv.waitForNewDocument(page, before);

    const saved = `${dir}/ui-${c.name}.pdf`;
    await kv.saveFrontAs(page, saved);
    const job = `${dir}/job-${c.name}.pdf`;
    kv.kvhostJob(["--prefs", `${dir}/prefs-job`, "--set", "Trim=Smaller", "--set", "TrimEdge=Bottom", "--set",
                  c.set[0], "--set", "Shift=Fixed", "--set", "ShiftDir=Right", "--set", c.set[1],
                  "--command", "TrimAndShift", "--save", job, `${fx}/shared.pdf`]);
    for (const f of [saved, job]) kv.read("qpdf", ["--check", f]);
    assert.match(made, /of 4\b/, "the new document has the four pages");
    assert.equal(boxes(saved), boxes(job), "the pages' boxes are the job's");
    if (c.name === "points") assert.match(boxes(saved), /Page\s+1\s+size:\s+595 x 813\.65/, "pages 28.35 pt shorter");
    kv.read("pdftoppm", ["-r", "30", "-png", saved, `${dir}/ui-${c.name}`]);
    kv.read("pdftoppm", ["-r", "30", "-png", job, `${dir}/job-${c.name}`]);
    for (const n of [1, 2, 3, 4])
      assert.ok(fs.readFileSync(`${dir}/ui-${c.name}-${n}.png`).equals(fs.readFileSync(`${dir}/job-${c.name}-${n}.png`)),
                `page ${n} looks as the job's does`);
  });
}

test("a length the field cannot read is refused by name and selected to type again", async () => {
  await start("refused");
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Trim and Shift...");
  let w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: pages");
  w = await next(w);
  await kv.check(page, w, "Trim an edge");
  let field;
  for (const bad of ["abc", "10 furlongs", "mm"]) {
    field = await kv.fieldAfter(page, w, "Trim by");
    await kv.typeInto(page, w, field, bad);
    await kv.clickText(page, "Next", kv.inWin(w));
    const alert = await kv.waitForWindow(page, (x) => x.title !== w.title);
    assert.ok((await kv.findText(page, bad, {...kv.inWin(alert), exact: false})).length > 0,
              `the refusal names "${bad}"`);
    await kv.press(page, "Enter");
    await kv.waitForWindow(page, (x) => x.title === "Trim and shift: size");
    const sel = await page.evaluate(() => document.querySelector(".win .ctl-edit.focus .selection")?.textContent);
    assert.equal(sel, bad, "the refused text is selected");
  }
  // Typed over the selection, a length goes on.
  await kv.typeText(page, "1cm");
  await kv.waitForField(page, w, field, "1cm");
  w = await next(w);
  assert.equal(w.title, "Trim and shift: content");
  await kv.clickText(page, "Cancel", kv.inWin(w));
  await kv.waitForNoWindows(page);
});

// An amount out of its range is refused as its page is left, by Next
// clicked or Return pressed, with the field's own label and the range in the
// unit typed; the page stays with the field selected, nothing runs and
// nothing is remembered.
test("an amount out of range is refused on its page, in the unit typed, and nothing runs", async () => {
  await start("range");
  const before = await kv.documentTitles(page);
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Trim and Shift...");
  let w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: pages");
  w = await next(w);
  await kv.check(page, w, "Trim an edge");
  await kv.check(page, w, "Bottom");
  const steps = [
    {field: "Trim by", typed: "-5mm", leave: async () => kv.clickText(page, "Next", kv.inWin(w)),
     said: "\"Trim by\" takes a length from 0 to 5080 mm (0 to 14400 pt), not -5mm: type one in that range.",
     shot: "trim-refused-range", good: "10mm"},
    {field: "Move by", typed: "300in", leave: async () => kv.press(page, "Enter"),
     said: "\"Move by\" takes a length from -200 to 200 in (-14400 to 14400 pt), not 300in: type one in that range.",
     shot: "trim-refused-range-shift"},
  ];
  for (const s of steps) {
    if (s.field === "Move by") await kv.check(page, w, "Move every page by the same amount");
    const field = await kv.fieldAfter(page, w, s.field);
    await kv.typeInto(page, w, field, s.typed);
    await s.leave();
    const alert = await kv.waitForWindow(page, (x) => x.title !== w.title);
    assert.ok((await kv.findText(page, s.said, {...kv.inWin(alert), exact: false})).length > 0,
              `the window says: ${s.said}`);
    await kv.screenshot(page, s.shot, alert.box);
    await kv.press(page, "Enter");
    const stayed = await kv.waitForWindow(page, (x) => x.kind === "modal");
    assert.equal(stayed.title, w.title, "the page stays");
    const sel = await page.evaluate(() => document.querySelector(".win .ctl-edit.focus .selection")?.textContent);
    assert.equal(sel, s.typed, "the refused amount is selected");
    await kv.screenshot(page, `${s.shot}-page`, stayed.box);
    if (!s.good) break;
    await kv.typeText(page, s.good);
    await kv.waitForField(page, w, field, s.good);
    w = await next(w);
    assert.equal(w.title, "Trim and shift: content");
  }
  await kv.clickText(page, "Cancel", kv.inWin(w));
  await kv.waitForNoWindows(page);
  assert.deepEqual(await kv.documentTitles(page), before, "nothing ran");
  const stored = `${dir}/prefs/Korvel/kv3.xml`;
  assert.ok(!fs.existsSync(stored) || !fs.readFileSync(stored, "utf8").includes("TrimAndShift"),
            "nothing is remembered");
});
