// The n-up wizard walked with the mouse to a 2x2 on A4 with crop marks: the new document
// appears in its window, and saved from the page it is what the one-line job
// makes with the parameters the wizard recorded, and draws as the job with
// the same parameters given by --set.
import assert from "node:assert/strict";
import {spawnSync} from "node:child_process";
import fs from "node:fs";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page, dir, fx;

before(async () => {
  session = await kv.startSession("nup", {args: ["--static-id"]});
  ({page, dir, fx} = session);
});

after(() => kv.stopSession(session));

const inWin = kv.inWin;

function run(cmd, args) {
  const r = spawnSync(cmd, args, {encoding: "utf8"});
  assert.equal(r.status, 0, `${cmd} ${args.join(" ")}: ${r.stderr}`);
  return r.stdout;
}

test("the n-up wizard makes a 2x2 on A4 as the one-line job does", async () => {
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "N-up Pages...");
  let w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  await kv.screenshot(page, "wizard-nup-1", w.box);
  await kv.clickText(page, "Scale the pages", inWin(w));
  await kv.sleep(300);
  await kv.clickText(page, "Next", inWin(w));
  let prev = w.title;
  w = await kv.waitForWindow(page, (x) => x.kind === "modal" && x.title !== prev);
  await kv.clickText(page, "Margins, gaps and marks:", inWin(w));
  await kv.sleep(300);
  // The box is enabled once the choice above has reached the plug-in.
  const cropBox = (want) => page.waitForFunction((want) => {
    const box = [...document.querySelectorAll(".win .ctl-check")].find((e) => e.textContent.trim() === "Crop marks");
    return box && !box.classList.contains("disabled") && (want === null || box.querySelector("input").checked === want);
  }, {timeout: 15000}, want);
  await cropBox(false);
  await kv.clickText(page, "Crop marks", inWin(w));
  await cropBox(true);
  // Room on the sheet for the marks: a half-inch margin, typed into the
  // margin field (the first field, in points).
  const field = await page.evaluate((title) => {
    const win = [...document.querySelectorAll(".win")].find((x) => x.dataset.title === title);
    const r = win.querySelector('.content > [data-kind="edit"]').getBoundingClientRect();
    return {x: r.right - 4, y: r.top + r.height / 2};
  }, w.title);
  await kv.clickAt(page, field);
  await kv.sleep(150);
  for (let k = 0; k < 8; ++k) await kv.press(page, "Backspace");
  await kv.typeText(page, "36");
  await page.waitForFunction((title) => {
    const win = [...document.querySelectorAll(".win")].find((x) => x.dataset.title === title);
    return win.querySelector('.content > [data-kind="edit"]').textContent.trim() === "36";
  }, {timeout: 15000}, w.title);
  await kv.screenshot(page, "wizard-nup-2", w.box);
  await kv.clickText(page, "Next", inWin(w));
  prev = w.title;
  w = await kv.waitForWindow(page, (x) => x.kind === "modal" && x.title !== prev);
  // The sheet: the pop-up's list, then A4 in it.
  w = await kv.chooseSheet(page, w);
  await kv.screenshot(page, "wizard-nup-3", w.box);
  await kv.clickText(page, "Finish", inWin(w));
  await kv.waitForNoWindows(page, {timeout: 30000});
  await kv.waitForText(page, "N-up document 1 \u2014 page 1 of 1 \u2022", {timeout: 30000});

  // Saved from the page, with File > Save As and a typed path.
  const saved = `${dir}/ui-2x2.pdf`;
  await kv.saveFrontAs(page, saved);

  const job = `${dir}/job-2x2.pdf`;
  kv.kvhostJob(["--static-id", "--prefs", `${dir}/prefs-job`, "--set", "Page=A4", "--set", "PageOrientation=Best",
                "--set", "UseScale=1", "--set", "DoScaling=ToFit", "--set", "FitAcross=2", "--set", "FitDown=2",
                "--set", "UseMgn=1", "--set", "CropMarks=1", "--set", "LMgn=36", "--set", "RMgn=36", "--set", "TMgn=36",
                "--set", "BMgn=36", "--command", "Nup", "--save", job, `${fx}/simple.pdf`]);
  for (const f of [saved, job]) {
    run("qpdf", ["--check", f]);
    const info = run("pdfinfo", [f]);
    assert.match(info, /Pages:\s+1\n/, f);
    assert.match(info, /Page size:\s+595\.\d+ x 841\.\d+ pts \(A4\)/, f);
  }
  const history = run(kv.KVHOST, ["--history", saved]);
  for (const want of ["<B N='CropMarks'>1</B>", "<F N='LMgn'>36.0000</F>", "<B N='UseMgn'>1</B>"])
    assert.ok(history.includes(want), `the wizard recorded ${want}`);
  // The wizard's recorded parameters, replayed by a one-line job on the same
  // input, make the same bytes.
  const replayed = `${dir}/replayed-2x2.pdf`;
  kv.kvhostJob(["--static-id", "--prefs", `${dir}/prefs-replay`, "--replay", saved, "--save", replayed,
                `${fx}/simple.pdf`]);
  // The one difference the cabinet format makes: the wizard's parameters hold
  // run-time entries (window lists) that are never written but leave their
  // blank line in the history; lengths, offsets and the ID follow from that.
  const normal = (f) => {
    run("qpdf", ["--qdf", "--object-streams=disable", "--static-id", f, `${f}.qdf`]);
    return fs.readFileSync(`${f}.qdf`, "latin1").split("\n")
        .filter((l) => !/^\s*$/.test(l) && !/^\d+$/.test(l) && !/^\d{10} \d{5} [nf] ?$/.test(l) && !/^  \/ID /.test(l));
  };
  assert.deepEqual(normal(replayed), normal(saved), "the replayed job makes what the wizard made");
  // Drawn alike: the same sheet, pixel for pixel.
  run("pdftoppm", ["-r", "40", "-png", saved, `${dir}/ui`]);
  run("pdftoppm", ["-r", "40", "-png", job, `${dir}/job`]);
  assert.ok(fs.readFileSync(`${dir}/ui-1.png`).equals(fs.readFileSync(`${dir}/job-1.png`)),
            "the wizard's sheet and the job's sheet render the same");
});
