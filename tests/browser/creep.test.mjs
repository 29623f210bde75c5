// A saddle-stitched booklet with creep, made in the window as a person
// makes it: Trim and Shift's last step set to make up for creep, the amounts
// worked out by the creep assistant and shown back in the step, then the
// booklet wizard to Finish. Saved with File > Save As, the booklet's inner
// pages sit nearer the fold than without creep, its outer pages where they
// were, and it shows what the one-line jobs with the same values make.
import assert from "node:assert/strict";
import fs from "node:fs";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page, dir, fx;

before(async () => {
  session = await kv.startSession("creep", {fixtureArgs: ["--shared", "16"], files: ["shared.pdf"]});
  ({page, dir, fx} = session);
});

after(() => kv.stopSession(session));

const inWin = kv.inWin;

// Where poppler finds each source page's "Page N line 0" on the sheets of a
// file: N -> {sheet, x, h} (x of the word "Page", h its height), and the
// sheets' width.
function placed(file) {
  const html = kv.read("pdftotext", ["-bbox", file, "-"]);
  const found = new Map();
  let width = 0;
  html.split(/<page /).slice(1).forEach((chunk, sheet) => {
    width = Number(/width="([\d.]+)"/.exec(chunk)[1]);
    const words = [...chunk.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)<\/word>/g)]
        .map((m) => ({x: Number(m[1]), y0: Number(m[2]), y1: Number(m[3]), text: m[4]}));
    for (let i = 0; i + 3 < words.length; ++i)
      if (words[i].text === "Page" && words[i + 2].text === "line" && words[i + 3].text === "0")
        found.set(Number(words[i + 1].text), {sheet, x: words[i].x, h: words[i].y1 - words[i].y0});
  });
  return {found, width};
}

// The wizard's next page: Next clicked, the window that follows.
async function next(w) {
  return kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title !== w.title);
}

test("creep from the creep assistant moves a booklet's inner pages towards the fold", async () => {
  const start = await kv.documentTitles(page);
  assert.equal(start.length, 1);

  // Trim and shift, to its last step.
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Trim and Shift...");
  let w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: pages");
  w = await next(w);
  assert.equal(w.title, "Trim and shift: size");
  w = await next(w);
  assert.equal(w.title, "Trim and shift: content");
  await kv.check(page, w, "Make up for creep");
  await kv.waitForText(page, "Creep assistant...");
  w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: content");

  // The assistant: signatures of 16 pages, sheets 0.5 units thick, the
  // inner pages moving in.
  const wizard = w;
  w = await kv.clickToWindow(page, w, "Creep assistant...", (x) => x.title === "Creep assistant");
  const seen = await kv.inspectWindow(page, w.title);
  assert.deepEqual(seen.faults, [], "the assistant's controls fit");
  await kv.check(page, w, "Signatures of a fixed size");
  await kv.typeInto(page, w, await kv.fieldAfter(page, w, "Pages per signature:"), "16");
  await kv.check(page, w, "Thickness of one sheet:");
  const thickness = await kv.fieldAfter(page, w, "Thickness of one sheet:");
  await kv.typeInto(page, w, thickness, "0.5");
  const unit = await kv.unitAfter(page, w, thickness);
  await kv.check(page, w, "The outer pages stay; the inner pages move in");
  await kv.screenshot(page, "dialog-creep-assistant", w.box);
  await kv.clickText(page, "OK", inWin(w));
  w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: content");
  assert.deepEqual(w.box, wizard.box, "back in the wizard's last step");

  // The step shows what the assistant worked out: one sheet carries four
  // pages, so 16 pages of 0.5 make 2 for the innermost pages, towards the fold.
  await kv.waitForField(page, w, await kv.fieldAfter(page, w, "Creep group of"), "16");
  const inner = await kv.fieldAfter(page, w, "Innermost pages move out by");
  await kv.waitForField(page, w, inner, "-2");
  const outer = await kv.fieldAfter(page, w, "Outermost pages move out by");
  await kv.waitForField(page, w, outer, "0");
  await kv.screenshot(page, "wizard-trim-creep", w.box);
  await kv.clickText(page, "Finish", inWin(w));
  await kv.waitForNoWindows(page, {timeout: 30000});
  // In place or into a new document, as the first step said: either way the
  // front document now holds the shifted pages.
  let titles = [];
  for (const until = Date.now() + 30000; Date.now() < until; await kv.sleep(200)) {
    titles = await kv.documentTitles(page);
    if (titles.length > start.length || titles.some((t) => t.endsWith("\u2022"))) break;
  }
  assert.ok(titles.length > start.length || titles.some((t) => t.endsWith("\u2022")), "the creep ran");

  // The booklet wizard on it: A4 wide, one folded stack.
  const beforeBooklet = await kv.documentTitles(page);
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Booklet...");
  w = await kv.waitForWindow(page, (x) => x.title === "Booklet");
  w = await next(w);
  assert.equal(w.title, "Booklet - Sheet Size");
  await kv.check(page, w, "A4, wide", {exact: false});
  w = await next(w);
  assert.equal(w.title, "Booklet - Binding");
  await kv.check(page, w, "One folded stack, stitched through the fold");
  for (let i = 0; i < 5 && !(await kv.findText(page, "Finish", inWin(w))).length; ++i) w = await next(w);
  await kv.clickText(page, "Finish", inWin(w));
  const made = await kv.waitForNewDocument(page, beforeBooklet);
  assert.match(made, /^Booklet 1 \u2014 page 1 of 8\b/, "four sheets, eight sides");
  await kv.waitForNoWindows(page);

  const saved = `${dir}/creep-booklet.pdf`;
  await kv.saveFrontAs(page, saved);

  // What the one-line jobs make from the same document: with the same creep,
  // and without it.
  const amount = `${-2 * unit}pt`;
  const job = `${dir}/job-creep.pdf`, plain = `${dir}/job-plain.pdf`;
  kv.kvhostJob(["--prefs", `${dir}/prefs-job`, "--set", "Shift=Creep", "--set", "ShiftFrom=0", "--set",
                `ShiftTo=${amount}`, "--set", "CreepEvery=16", "--command", "TrimAndShift", "--set",
                "Paginate=Single", "--set", "Sizing=A4Wide", "--command", "SimpleBooklet", "--save", job,
                `${fx}/shared.pdf`]);
  kv.kvhostJob(["--prefs", `${dir}/prefs-plain`, "--set", "Paginate=Single", "--set", "Sizing=A4Wide", "--command",
                "SimpleBooklet", "--save", plain, `${fx}/shared.pdf`]);
  for (const f of [saved, job, plain]) {
    kv.read("qpdf", ["--check", f]);
    const info = kv.read("pdfinfo", [f]);
    assert.match(info, /Pages:\s+8\n/, f);
    assert.match(info, /Page size:\s+841\.\d+ x 595\.\d+ pts/, f);
  }
  kv.read("pdftoppm", ["-r", "30", "-png", saved, `${dir}/ui`]);
  kv.read("pdftoppm", ["-r", "30", "-png", job, `${dir}/job`]);
  for (let p = 1; p <= 8; ++p)
    assert.ok(fs.readFileSync(`${dir}/ui-${p}.png`).equals(fs.readFileSync(`${dir}/job-${p}.png`)),
              `sheet side ${p} renders as the job's`);

  // Against the booklet without creep: the outermost pages stay, the
  // innermost move towards the fold by 2 units at the booklet's scale, the
  // left one to the right and the right one to the left.
  const ui = placed(saved), ref = placed(plain), src = placed(`${fx}/shared.pdf`);
  assert.equal(ui.found.size, 16, "every page is on a sheet");
  const scale = ref.found.get(1).h / src.found.get(1).h;
  const dx = (n) => ui.found.get(n).x - ref.found.get(n).x;
  for (const n of [1, 16]) assert.ok(Math.abs(dx(n)) < 0.2, `page ${n} stays: moved ${dx(n)}`);
  const want = 2 * unit * scale;
  const fold = ui.width / 2;
  for (const n of [8, 9]) {
    const towards = ui.found.get(n).x < fold ? dx(n) : -dx(n);
    assert.ok(Math.abs(towards - want) < 0.1 * want + 0.2,
              `page ${n} moves ${towards.toFixed(2)} pt towards the fold (want ${want.toFixed(2)})`);
  }
  for (let n = 2; n <= 7; ++n)
    assert.ok(Math.abs(dx(n)) < Math.abs(dx(8)), `page ${n} moves less than the innermost (${dx(n).toFixed(2)})`);
});
