// Crop marks set up in the window: the booklet wizard's advanced settings
// with a margin and crop marks, Marks... opening the crop-mark setup, its
// style browser stepping to the next style, a longer mark typed; the
// booklet saved with File > Save As has marks in its margin where the one
// without marks has none, and renders as the one-line job with the values
// the dialog showed.
import assert from "node:assert/strict";
import fs from "node:fs";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page, dir, fx;

before(async () => {
  session = await kv.startSession("marks", {fixtureArgs: ["--shared", "8"], files: ["shared.pdf"]});
  ({page, dir, fx} = session);
});

after(() => kv.stopSession(session));

const inWin = kv.inWin;
const DPI = 36;

// A grey rendering of a sheet side (binary PGM): width, height, pixels.
function render(file, pageNum, out) {
  kv.read("pdftoppm", ["-r", String(DPI), "-gray", "-f", String(pageNum), "-l", String(pageNum), "-singlefile", file, out]);
  const data = fs.readFileSync(out + ".pgm");
  const head = /^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(data.toString("latin1", 0, 40));
  return {w: Number(head[1]), h: Number(head[2]), px: data.subarray(head[0].length)};
}

// Dark pixels in the band of the sheet within margin points of its edges.
function inkInMargin(img, margin) {
  const band = Math.floor(margin * DPI / 72) - 1;
  let dark = 0;
  for (let y = 0; y < img.h; ++y)
    for (let x = 0; x < img.w; ++x)
      if ((x < band || y < band || x >= img.w - band || y >= img.h - band) && img.px[y * img.w + x] < 128) ++dark;
  return dark;
}

test("crop marks set up in the booklet wizard are drawn on the sheets", async () => {
  const start = await kv.documentTitles(page);
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Booklet...");
  let w = await kv.waitForWindow(page, (x) => x.title === "Booklet");
  await kv.check(page, w, "Show advanced settings");
  await kv.waitForText(page, "Crop marks");
  w = await kv.waitForWindow(page, (x) => x.title === "Booklet");
  const marginField = await kv.fieldAfter(page, w, "Margins");
  const unit = await kv.unitAfter(page, w, marginField);
  const margin = Math.round(48 / unit);  // two thirds of an inch, in the dialog's unit
  await kv.typeInto(page, w, marginField, String(margin));
  await kv.check(page, w, "Crop marks");
  await kv.screenshot(page, "wizard-booklet-advanced", w.box);
  const wizard = w;

  // The setup dialog, and its style browser one style on.
  w = await kv.clickToWindow(page, w, "Marks...", (x) => x.title === "Crop Marks");
  let seen = await kv.inspectWindow(page, w.title);
  assert.deepEqual(seen.faults, [], "the setup's controls fit");
  await kv.screenshot(page, "dialog-crop-marks", w.box);
  const setup = w;
  const statics = async () => (await kv.controlsOf(page, w.title, "static")).map((s) => s.text);
  assert.ok((await statics()).includes("Corner marks"), "the first style to begin with, by its name");
  w = await kv.clickToWindow(page, w, "Choose Style...", (x) => x.title === "Crop-Mark Style");
  seen = await kv.inspectWindow(page, w.title);
  assert.deepEqual(seen.faults, [], "the style browser's controls fit");
  await kv.clickText(page, "Next Style", inWin(w));
  for (const until = Date.now() + 10000; ; await kv.sleep(100)) {
    if ((await kv.controlsOf(page, w.title, "static")).some((s) => s.text === "2")) break;
    assert.ok(Date.now() < until, "the browser shows style 2");
  }
  await kv.sleep(500);
  await kv.screenshot(page, "dialog-crop-mark-style", w.box);
  await kv.clickText(page, "OK", inWin(w));
  w = await kv.waitForWindow(page, (x) => x.title === "Crop Marks");
  assert.deepEqual(w.box, setup.box);
  for (const until = Date.now() + 10000; ; await kv.sleep(100)) {
    if ((await kv.controlsOf(page, w.title, "static")).some((s) => s.text === "Japanese double marks")) break;
    assert.ok(Date.now() < until, "the setup shows style 2 by its name");
  }
  // A longer mark, still inside the margin with its distance; the distance
  // and the width as the style gives them.
  const lengthField = await kv.fieldAfter(page, w, "Length of each mark:");
  const length = String(Math.round(20 / unit));
  await kv.typeInto(page, w, lengthField, length);
  const dist = (await kv.fieldAfter(page, w, "Distance from the page:")).text;
  const width = (await kv.fieldAfter(page, w, "Line width:")).text;
  await kv.clickText(page, "OK", inWin(w));
  w = await kv.waitForWindow(page, (x) => x.title === "Booklet");
  assert.deepEqual(w.box, wizard.box);

  for (let i = 0; i < 6 && !(await kv.findText(page, "Finish", inWin(w))).length; ++i)
    w = await kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title !== w.title);
  await kv.clickText(page, "Finish", inWin(w));
  const made = await kv.waitForNewDocument(page, start);
  assert.match(made, /^Booklet 1 \u2014 page 1 of 4\b/, "two sheets, four sides");
  await kv.waitForNoWindows(page);
  const saved = `${dir}/marks-booklet.pdf`;
  await kv.saveFrontAs(page, saved);

  // The jobs: the same values, and the same booklet without marks.
  const u = (v) => `${Number(v) * unit}pt`;
  const job = `${dir}/job-marks.pdf`, plain = `${dir}/job-plain.pdf`;
  kv.kvhostJob(["--prefs", `${dir}/prefs-job`, "--set", `Margin=${u(margin)}`, "--set", "CropMarks=1", "--set",
                "CropStyle=Japanese", "--set", `CropLength=${u(length)}`, "--set", `CropDist=${u(dist)}`, "--set",
                `CropWidth=${u(width)}`, "--command", "SimpleBooklet", "--save", job, `${fx}/shared.pdf`]);
  kv.kvhostJob(["--prefs", `${dir}/prefs-plain`, "--set", `Margin=${u(margin)}`, "--command", "SimpleBooklet",
                "--save", plain, `${fx}/shared.pdf`]);
  for (const f of [saved, job, plain]) {
    kv.read("qpdf", ["--check", f]);
    assert.match(kv.read("pdfinfo", [f]), /Pages:\s+4\n/, f);
  }
  for (let p = 1; p <= 4; ++p) {
    const ui = render(saved, p, `${dir}/ui-${p}`), jb = render(job, p, `${dir}/job-${p}`);
    const none = render(plain, p, `${dir}/plain-${p}`);
    assert.ok(ui.px.equals(jb.px), `sheet side ${p} renders as the job's`);
    const marks = inkInMargin(ui, margin * unit);
    assert.ok(marks > 20, `sheet side ${p} has marks in its margin (${marks} dark pixels)`);
    assert.equal(inkInMargin(none, margin * unit), 0, `without marks the margin of side ${p} is blank`);
  }
});
