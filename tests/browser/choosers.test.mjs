// A plug-in dialog's own file chooser in the window: Insert Pages with a page
// size made of the pages of a PDF file, the file found in the chooser with
// the mouse, inserts that file's pages; a Cancel or Escape in the chooser
// leaves the dialog as it was, and a reload shows the chooser again. Its own
// choice, Pages of another file, reaches the chooser in two clicks.
import assert from "node:assert/strict";
import {spawnSync} from "node:child_process";
import fs from "node:fs";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let host, browser, page, dir, fx;

before(async () => {
  dir = kv.workFolder("choosers");
  fx = kv.fixtures(dir, ["--shared", "2"]);
  fs.copyFileSync(`${fx}/simple.pdf`, `${dir}/doc.pdf`);
  // Started in the work folder: the chooser starts there.
  host = await kv.startKvhost({files: [`${dir}/doc.pdf`], prefs: `${dir}/prefs`, cwd: dir});
  browser = await kv.launchBrowser();
  page = await kv.openPage(browser, host);
});

after(() => kv.stopSession({host, browser}));

const inWin = kv.inWin;

function run(cmd, args) {
  const r = spawnSync(cmd, args, {encoding: "utf8"});
  assert.equal(r.status, 0, `${cmd} ${args.join(" ")}: ${r.stderr}`);
  return r.stdout;
}

function firstLine(file, pageNum) {
  return run("pdftotext", ["-f", String(pageNum), "-l", String(pageNum), file, "-"]).split("\n")[0].trim();
}

// An entry of the chooser's list, by its name.
async function entry(name) {
  const c = await kv.askedChooser(page);
  const boxes = await kv.findText(page, name, {within: [c.box.x, c.box.y, c.box.w, c.box.h]});
  assert.ok(boxes.length, `the chooser lists ${name}: ${JSON.stringify(c.entries)}`);
  return kv.centre(boxes[0]);
}

async function clickInChooser(text) {
  const c = await kv.askedChooser(page);
  await kv.clickText(page, text, {within: [c.box.x, c.box.y, c.box.w, c.box.h]});
}

// Whether a push button (the default one too) of the window is enabled; null when there is none.
async function buttonEnabled(title, text) {
  return page.evaluate(({title, text}) => {
    const win = [...document.querySelectorAll(".win")].find((w) => w.dataset.title === title);
    const e = [...win.querySelectorAll('.content > [data-kind="button"], .content > [data-kind="default"]')]
      .find((x) => x.textContent.trim() === text);
    return e ? !e.classList.contains("disabled") : null;
  }, {title, text});
}

async function menuBarBlocked() {
  return page.evaluate(() => document.querySelector("#menubar").classList.contains("blocked"));
}

async function openNewBackground() {
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Insert Pages...");
  let w = await kv.waitForWindow(page, (x) => x.title === "Insert Pages");
  await kv.clickText(page, "Other size:", inWin(w));
  await kv.sleep(300);
  // The size pop-up's list, then its More choices entry.
  for (let attempt = 0; ; ++attempt) {
    const at = await page.evaluate(() => {
      const win = [...document.querySelectorAll(".win")].find((x) => x.dataset.title === "Insert Pages");
      const r = win.querySelector('.content > [data-kind="popup"]').getBoundingClientRect();
      return {x: r.left + 30, y: r.top + r.height / 2};
    });
    await kv.clickAt(page, at);
    try {
      await kv.waitForText(page, "More choices...", {timeout: 3000});
      break;
    } catch (e) {
      if (attempt === 2) throw e;
    }
  }
  await kv.sleep(500);
  await kv.clickText(page, "More choices...");
  w = await kv.waitForWindow(page, (x) => x.title === "More Page Sizes");
  await kv.clickText(page, "Add a background made of PDF pages", inWin(w));
  await kv.sleep(300);
  await kv.clickText(page, "Next", inWin(w));
  return kv.waitForWindow(page, (x) => x.title === "New Background");
}

test("Insert Pages inserts the pages of a file chosen in the chooser; Cancel and Escape change nothing", async () => {
  const start = fs.realpathSync(dir);
  const fixtures = fs.realpathSync(fx);
  const bg = await openNewBackground();
  assert.ok((await kv.findText(page, "No file chosen", inWin(bg))).length, "no file yet");
  assert.equal(await buttonEnabled("New Background", "OK"), false, "OK waits for a file");

  // Cancel, then Escape: the dialog stays as it was, still asking for a file.
  for (const how of ["Cancel", "Escape"]) {
    await kv.clickText(page, "Choose...", inWin(bg));
    const c = await kv.waitForChooser(page, {dir: start});
    assert.equal(c.kind, "file");
    assert.equal(c.title, "Choose the PDF file for the background");
    assert.ok(await menuBarBlocked(), "the chooser is modal: the menu bar is blocked");
    if (how === "Cancel") {
      // A reload shows the chooser again: it is part of the state.
      await page.reload({waitUntil: "load"});
      await kv.waitForText(page, "File");
      await kv.sleep(300);
      const take = await kv.findText(page, "Drive from this tab");
      if (take.length) {
        await kv.clickAt(page, kv.centre(take[0]));
        await kv.waitForText(page, "Drive from this tab", {gone: true});
      }
      const again = await kv.waitForChooser(page, {dir: start});
      assert.equal(again.title, c.title, "the same chooser after a reload");
    }
    if (how === "Cancel") await clickInChooser("Cancel");
    else await kv.press(page, "Escape");
    await kv.waitForChooser(page, {gone: true});
    const w = await kv.waitForWindow(page, (x) => x.kind === "modal");
    assert.equal(w.title, "New Background", `after ${how} the dialog is still open`);
    assert.ok((await kv.findText(page, "No file chosen", inWin(w))).length, `after ${how} no file is chosen`);
    assert.equal(await buttonEnabled("New Background", "OK"), false);
  }

  // The file found by the mouse: into the fixtures folder, a double click on it.
  await kv.clickText(page, "Choose...", inWin(bg));
  await kv.waitForChooser(page, {dir: start});
  await kv.clickAt(page, await entry("fixtures"));
  await kv.waitForChooser(page, {dir: fixtures});
  await kv.clickAt(page, await entry("shared.pdf"));
  await kv.sleep(200);
  const shot = await kv.askedChooser(page);
  const pad = 20;
  const clip = {x: Math.min(shot.box.x, bg.box.x) - pad, y: Math.max(0, Math.min(shot.box.y, bg.box.y) - pad)};
  clip.w = Math.max(shot.box.x + shot.box.w, bg.box.x + bg.box.w) + pad - clip.x;
  clip.h = Math.max(shot.box.y + shot.box.h, bg.box.y + bg.box.h) + pad - clip.y;
  await kv.screenshot(page, "dialog-choose-file", clip);
  await kv.doubleClickAt(page, await entry("shared.pdf"));
  await kv.waitForChooser(page, {gone: true});
  // The dialog names the file chosen, by its whole path.
  await kv.waitForText(page, `${fixtures}/shared.pdf`);
  assert.equal(await buttonEnabled("New Background", "OK"), true, "OK with a file");
  await kv.clickText(page, "OK", inWin(bg));

  // Back in Insert Pages with the new size: two pages at the end.
  const w = await kv.waitForWindow(page, (x) => x.title === "Insert Pages");
  const count = await page.evaluate(() => {
    const win = [...document.querySelectorAll(".win")].find((x) => x.dataset.title === "Insert Pages");
    const r = win.querySelector('.content > [data-kind="edit"]').getBoundingClientRect();
    return {x: r.left + r.width / 2, y: r.top + r.height / 2};
  });
  await kv.clickAt(page, count);
  for (let i = 0; i < 4; ++i) await kv.press(page, "Backspace");
  await kv.typeText(page, "2");
  await kv.clickText(page, "At the end of the document", inWin(w));
  await kv.sleep(300);
  await kv.clickText(page, "OK", inWin(w));
  await kv.waitForNoWindows(page, {timeout: 30000});
  await kv.waitForText(page, "doc.pdf \u2014 page 1 of 5 \u2022", {exact: false, timeout: 30000});

  const saved = `${dir}/inserted.pdf`;
  await kv.saveFrontAs(page, saved);
  run("qpdf", ["--check", saved]);
  assert.match(run("pdfinfo", [saved]), /Pages:\s+5\n/);
  const lines = [1, 2, 3, 4, 5].map((n) => firstLine(saved, n));
  assert.deepEqual(lines, ["Page 1", "Page 2", "Page 3", "Page 1 line 0", "Page 2 line 0"],
                   "the chosen file's two pages follow the document's three");
});

test("Pages of another file: the choice, Choose... and the file insert its pages", async () => {
  const fixtures = fs.realpathSync(fx);
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Insert Pages...");
  const w = await kv.waitForWindow(page, (x) => x.title === "Insert Pages");
  assert.equal(await buttonEnabled("Insert Pages", "Choose..."), false, "Choose... waits for its choice");
  await kv.clickText(page, "Pages of another file:", inWin(w));
  await kv.sleep(300);
  assert.equal(await buttonEnabled("Insert Pages", "Choose..."), true);
  await kv.clickText(page, "Choose...", inWin(w));
  let c = await kv.waitForChooser(page);
  assert.equal(c.title, "Choose the PDF file whose pages to insert");
  if (c.dir !== fixtures) {
    await kv.clickAt(page, await entry("fixtures"));
    c = await kv.waitForChooser(page, {dir: fixtures});
  }
  await kv.doubleClickAt(page, await entry("shared.pdf"));
  await kv.waitForChooser(page, {gone: true});
  // The file's path, cut at its start to fit beside the button.
  await kv.waitForText(page, "/fixtures/shared.pdf", {exact: false});
  await kv.clickText(page, "At the end of the document", inWin(w));
  await kv.sleep(300);
  const shown = await kv.waitForWindow(page, (x) => x.title === "Insert Pages");
  const pad = 10;
  await kv.screenshot(page, "dialog-insert-file-pages",
                      {x: shown.box.x - pad, y: Math.max(0, shown.box.y - pad), w: shown.box.w + 2 * pad,
                       h: shown.box.h + 2 * pad});
  await kv.clickText(page, "OK", inWin(w));
  await kv.waitForNoWindows(page, {timeout: 30000});
  // The document the first test saved as inserted.pdf.
  await kv.waitForText(page, "inserted.pdf \u2014 page 1 of 7 \u2022", {exact: false, timeout: 30000});

  const saved = `${dir}/inserted-file.pdf`;
  await kv.saveFrontAs(page, saved);
  run("qpdf", ["--check", saved]);
  assert.match(run("pdfinfo", [saved]), /Pages:\s+7\n/);
  assert.deepEqual([6, 7].map((n) => firstLine(saved, n)), ["Page 1 line 0", "Page 2 line 0"],
                   "the chosen file's two pages follow at the end");
});
