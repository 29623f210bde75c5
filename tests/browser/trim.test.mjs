// The README's trim-and-shift recipe made in the window: 10 mm cut off the
// bottom of every page and the content moved 5 mm to the right, typed in
// points into Trim and Shift's steps. Saved with File > Save As, the pages
// have the boxes and look of the one-line job's.
import assert from "node:assert/strict";
import fs from "node:fs";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page, dir, fx;

before(async () => {
  session = await kv.startSession("trim", {fixtureArgs: ["--shared", "4"], files: ["shared.pdf"]});
  ({page, dir, fx} = session);
});

after(() => kv.stopSession(session));

async function next(w) {
  return kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title !== w.title);
}

// Each page's media and crop boxes as pdfinfo reads them.
function boxes(file) {
  return kv.read("pdfinfo", ["-f", "1", "-l", "4", "-box", file]).split("\n")
      .filter((l) => /^Page\s+\d+\s+(MediaBox|CropBox|size)/.test(l)).join("\n");
}

test("trim and shift in the window cuts and moves as the recipe's job does", async () => {
  const before = await kv.documentTitles(page);
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Trim and Shift...");
  let w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: pages");
  w = await next(w);
  assert.equal(w.title, "Trim and shift: size");
  await kv.check(page, w, "Trim an edge");
  await kv.check(page, w, "Bottom");
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Trim by"), "28.3465");
  w = await next(w);
  assert.equal(w.title, "Trim and shift: content");
  await kv.check(page, w, "Move every page by the same amount");
  await kv.check(page, w, "Right");
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Move by"), "14.1732");
  await kv.screenshot(page, "wizard-trim-shift", w.box);
  await kv.clickText(page, "Finish", kv.inWin(w));
  await kv.waitForNoWindows(page, {timeout: 30000});
  const made = await kv.waitForNewDocument(page, before);

  const saved = `${dir}/ui-trimmed.pdf`;
  await kv.saveFrontAs(page, saved);
  const job = `${dir}/job-trimmed.pdf`;
  kv.kvhostJob(["--prefs", `${dir}/prefs-job`, "--set", "Trim=Smaller", "--set", "TrimEdge=Bottom", "--set",
                "TrimBy=10mm", "--set", "Shift=Fixed", "--set", "ShiftDir=Right", "--set", "ShiftFrom=5mm",
                "--command", "TrimAndShift", "--save", job, `${fx}/shared.pdf`]);
  for (const f of [saved, job]) kv.read("qpdf", ["--check", f]);
  assert.match(made, /of 4\b/, "the new document has the four pages");
  assert.equal(boxes(saved), boxes(job), "the pages' boxes are the job's");
  assert.match(boxes(saved), /Page\s+1\s+size:\s+595 x 813\.65/, "pages 28.35 pt shorter");
  kv.read("pdftoppm", ["-r", "30", "-png", saved, `${dir}/ui`]);
  kv.read("pdftoppm", ["-r", "30", "-png", job, `${dir}/job`]);
  for (const n of [1, 2, 3, 4])
    assert.ok(fs.readFileSync(`${dir}/ui-${n}.png`).equals(fs.readFileSync(`${dir}/job-${n}.png`)),
              `page ${n} looks as the job's does`);
});
