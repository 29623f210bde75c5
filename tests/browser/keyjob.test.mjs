// A whole job from the keyboard alone, as a person without a mouse does it:
// F10 and the arrows to File > Open, the Open box by typing and the arrows,
// the menus to the n-up wizard, Tab through its pages from the top down
// (page 1 reaches its check box before Next), the sheet's pop-up opened with
// Space, an arrow and Alt+Down and worked with the arrows (the value changes
// only on Return, Escape closing the list alone), Landscape kept when another sheet is chosen, Return for Next and
// Finish, then File > Save As with a typed name. And with the mouse: a sheet
// chosen after Landscape leaves Landscape as it was.
import assert from "node:assert/strict";
import {spawnSync} from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

const PLUGIN = "Korvel Velmora 3";
let host, browser, page, dir, work;

before(async () => {
  dir = kv.workFolder("keyjob");
  const fx = kv.fixtures(dir);
  // kvhost starts in a folder of its own: the Open box lists it first.
  work = path.join(dir, "work");
  fs.mkdirSync(path.join(work, "input"), {recursive: true});
  fs.mkdirSync(path.join(work, "other"), {recursive: true});
  fs.copyFileSync(path.join(fx, "simple.pdf"), path.join(work, "input", "pages.pdf"));
  fs.copyFileSync(path.join(fx, "simple.pdf"), path.join(work, "input", "another.pdf"));
  host = await kv.startKvhost({prefs: path.join(dir, "prefs"), cwd: work});
  browser = await kv.launchBrowser();
  page = await kv.openPage(browser, host);
});

after(async () => {
  if (browser) await browser.close();
  if (host) await host.stop();
});

const waitFor = kv.waitFor;

// What the keyboard marks in the menus: the open menu's title and the item
// marked in the deepest menu open.
async function menuMark() {
  return page.evaluate(() => {
    const title = document.querySelector(".menutitle.open");
    const hot = [...document.querySelectorAll(".menu .item.hot")].pop();
    const own = hot ? [...hot.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join("") : "";
    return {menu: title ? title.firstChild.textContent : null, item: own.replace(/^\u2713 /, "").trim()};
  });
}

// F10, then the arrows to a menu and through its items and submenus to the
// last title, and Return.
async function menuByKeys(...titles) {
  await kv.press(page, "F10");
  await waitFor("F10 opening the menu bar", async () => (await menuMark()).menu);
  for (let i = 0; i < 12 && (await menuMark()).menu !== titles[0]; ++i) await kv.press(page, "ArrowRight");
  assert.equal((await menuMark()).menu, titles[0], "the arrows reach the menu");
  for (const [k, title] of titles.slice(1).entries()) {
    for (let i = 0; i < 30 && (await menuMark()).item !== title; ++i) await kv.press(page, "ArrowDown");
    assert.equal((await menuMark()).item, title, `the arrows reach "${title}"`);
    await kv.press(page, k === titles.length - 2 ? "Enter" : "ArrowRight");
  }
}

// The control of the front window that has the keyboard, as drawn.
async function focused() {
  return page.evaluate(() => {
    const front = [...document.querySelectorAll(".win")].sort((a, b) => b.style.zIndex - a.style.zIndex)[0];
    const e = front && front.querySelector(".content > .keyfocus, .content > .ctl-edit.focus");
    if (!e) return null;
    const box = e.querySelector("input");
    const r = e.getBoundingClientRect();
    return {kind: e.dataset.kind, text: e.tagName === "SELECT" ? e.selectedOptions[0]?.textContent ?? ""
                                                              : e.textContent.replace(/\s+/g, " ").trim(),
            checked: box ? box.checked : null, y: r.top, x: r.left};
  });
}

async function tabTo(pass, {back = false, rounds = 40} = {}) {
  for (let i = 0; i < rounds; ++i) {
    if (back) {
      await page.keyboard.down("Shift");
      await page.keyboard.press("Tab");
      await page.keyboard.up("Shift");
    } else {
      await kv.press(page, "Tab");
    }
    await kv.sleep(150);
    const f = await focused();
    if (f && pass(f)) return f;
  }
  return null;
}

// The state's value of the front window's first pop-up, and the list open on the page.
async function sheetValue() {
  return page.evaluate(() => {
    const w = window.kvViewer.state.windows.find((x) => x.visible && x.active);
    const c = w && w.controls.find((x) => x.kind === "popup" && x.visible);
    return c ? c.items[c.value - 1]?.text ?? null : null;
  });
}
const listOpen = () => page.evaluate(() => !!document.querySelector(".popuplayer"));
const hotRow = () => page.evaluate(() => document.querySelector(".popuplayer .popupitem.hot")?.textContent ?? null);

async function radioChecked(title, text) {
  const radios = await kv.controlsOf(page, title, "radio");
  return radios.find((r) => r.text === text)?.checked ?? null;
}

let shotOfList = null;

// With the list open by the keyboard, the arrows mark entries up to one
// whose text passes; the value stays until Return chooses it.
async function chooseInList(pass, before) {
  await waitFor("the pop-up's list opening", listOpen);
  for (let i = 0; i < 30 && !pass(await hotRow() ?? ""); ++i) {
    await kv.press(page, "ArrowDown");
    assert.equal(await sheetValue(), before, "an arrow in the open list changes no value");
  }
  const want = await hotRow();
  assert.ok(want && pass(want), `the arrows reach an entry: ${want}`);
  if (!shotOfList) shotOfList = await kv.screenshot(page, "keyjob-sheet-list-by-keys", (await kv.windows(page))[0].box);
  await kv.press(page, "Enter");
  await waitFor(`"${want}" chosen`, async () => (await sheetValue()) === want && !(await listOpen()));
  return want;
}

test("a whole job from the keyboard alone: open, n-up with a sheet chosen in Landscape, save", async () => {
  // File > Open by F10 and the arrows; the Open box by typing and the arrows.
  await menuByKeys("File", "Open...");
  await kv.waitForText(page, "Open a PDF file");
  await waitFor("the Open box listing where kvhost started", async () =>
    (await page.evaluate(() => document.querySelector("#overlay input.dir")?.value)) === work);
  await kv.typeText(page, "inp");
  await kv.press(page, "Enter");
  await waitFor("Return going into the folder", async () =>
    (await page.evaluate(() => document.querySelector("#overlay input.dir")?.value)) === path.join(work, "input"));
  await kv.sleep(200);
  for (let i = 0; i < 4; ++i) {
    const sel = await page.evaluate(() => document.querySelector("#overlay .entry.selected")?.textContent);
    if (sel === "pages.pdf") break;
    await kv.press(page, "ArrowDown");
  }
  await kv.press(page, "Enter");
  await kv.waitForText(page, "pages.pdf \u2014 page 1 of 3", {exact: false});

  // The n-up wizard through the menus.
  await menuByKeys("Extensions", PLUGIN, "N-up Pages...");
  let w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  // Tab follows the window from the top down: the check box before Next.
  const seen = [];
  for (let i = 0; i < 12; ++i) {
    await kv.press(page, "Tab");
    await kv.sleep(150);
    const f = await focused();
    if (f) seen.push(f);
    if (f && f.text === "Next") break;
  }
  const box = seen.findIndex((f) => f.kind === "checkbox");
  const next = seen.findIndex((f) => f.text === "Next");
  assert.ok(box >= 0 && next > box, `Tab reaches the check box before Next: ${seen.map((f) => f.text).join(" | ")}`);
  for (let i = 1; i < seen.length; ++i)
    assert.ok(seen[i].y >= seen[i - 1].y - 4, `Tab goes down the window: "${seen[i - 1].text}" then "${seen[i].text}"`);
  // Scaled pages: the arrows in the run of radios choose it.
  assert.ok(await tabTo((f) => f.kind === "radio" && f.text === "Keep the pages at full size"), "Tab reaches the scaling");
  for (let i = 0; i < 3 && !(await radioChecked(w.title, "Scale the pages")); ++i) {
    await kv.press(page, "ArrowDown");
    await kv.sleep(300);
  }
  assert.equal(await radioChecked(w.title, "Scale the pages"), true, "the arrows chose to scale the pages");
  for (let step = 0; step < 2; ++step) {
    const prev = w.title;
    await kv.press(page, "Enter");  // Next
    w = await kv.waitForWindow(page, (x) => x.kind === "modal" && x.title !== prev);
  }
  assert.equal(w.title, "N-up pages - sheet and layout");

  // The sheet's pop-up, the page's first control at its top left, takes the
  // first Tab though the page opens with the keyboard in a field below it;
  // Space opens its list, the arrows mark, Return chooses.
  const popup = await tabTo(() => true, {rounds: 1});
  assert.equal(popup?.kind, "popup", `the first Tab lands on the sheet's pop-up: ${JSON.stringify(popup)}`);
  const first = await sheetValue();
  await kv.press(page, "Space");
  const a4 = await chooseInList((t) => t.startsWith("a4 "), first);
  await kv.screenshot(page, "keyjob-sheet-chosen", (await kv.windows(page))[0].box);
  // Landscape by the arrows in the orientation's radios.
  w = await kv.waitForWindow(page, (x) => x.title === "N-up pages - sheet and layout");
  const radio = await tabTo((f) => f.kind === "radio");
  assert.ok(radio, "Tab reaches the orientation");
  for (let i = 0; i < 4 && !(await radioChecked(w.title, "Landscape")); ++i) {
    await kv.press(page, (await radioChecked(w.title, "Portrait")) ? "ArrowDown" : "ArrowUp");
    await kv.sleep(300);
  }
  assert.equal(await radioChecked(w.title, "Landscape"), true, "the arrows chose Landscape");
  // Alt+Down opens the list again: another sheet leaves Landscape as it was.
  assert.ok(await tabTo((f) => f.kind === "popup", {back: true}), "Shift+Tab goes back to the pop-up");
  // An arrow on the closed pop-up opens its list rather than changing the
  // value unseen; Escape closes the list alone.
  await kv.press(page, "ArrowDown");
  await waitFor("an arrow opening the list", listOpen);
  assert.equal(await sheetValue(), a4, "the arrow changed no value");
  await kv.press(page, "Escape");
  await waitFor("Escape closing the list", async () => !(await listOpen()));
  await kv.sleep(500);
  assert.equal(await sheetValue(), a4, "Escape changed no value");
  assert.equal((await kv.windows(page))[0]?.title, "N-up pages - sheet and layout", "the wizard stays up");
  await page.keyboard.down("Alt");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.up("Alt");
  const other = await chooseInList((t) => /^(letter|a5|a3) /i.test(t), a4);
  assert.notEqual(other, a4);
  await kv.sleep(500);
  assert.equal(await radioChecked(w.title, "Landscape"), true, "Landscape stays after another sheet is chosen");
  await kv.screenshot(page, "keyjob-landscape-kept", (await kv.windows(page))[0].box);
  // Return is Finish: the new document comes.
  await kv.press(page, "Enter");
  await kv.waitForNoWindows(page, {timeout: 30000});
  await kv.waitForText(page, "N-up document 1", {exact: false, timeout: 30000});

  // File > Save As by the keys; the name typed is the one saved.
  await menuByKeys("File", "Save As...");
  await kv.waitForSaveAs(page);
  const folder = await page.evaluate(() => document.querySelector("#asked input.dir").value);
  await page.keyboard.down("Control");
  await page.keyboard.press("a");
  await page.keyboard.up("Control");
  await kv.typeText(page, "keyed result");
  await kv.press(page, "Enter");
  const saved = path.join(folder, "keyed result.pdf");
  await waitFor(`${saved} written`, async () => fs.existsSync(saved), 15000);
  await kv.waitForChooser(page, {gone: true});
  const info = spawnSync("pdfinfo", [saved], {encoding: "utf8"});
  assert.equal(info.status, 0, info.stderr);
  const size = /Page size:\s+([\d.]+) x ([\d.]+)/.exec(info.stdout);
  assert.ok(size && Number(size[1]) > Number(size[2]), `the sheet lies in Landscape: ${size && size[0]}`);
});

test("Landscape chosen with the mouse stays when a sheet is chosen after it", async () => {
  for (let i = 0; i < 5 && (await kv.windows(page)).length; ++i) {  // what a failed case left open
    await kv.press(page, "Escape");
    await kv.sleep(300);
  }
  await kv.chooseMenu(page, "Extensions", PLUGIN, "N-up Pages...");
  let w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  for (let i = 0; i < 4 && w.title !== "N-up pages - sheet and layout"; ++i) {
    const prev = w.title;
    await kv.clickText(page, "Next", kv.inWin(w));
    w = await kv.waitForWindow(page, (x) => x.kind === "modal" && x.title !== prev);
  }
  // The sheet's list opens under the menu bar, every entry on the desktop.
  const sheet = await page.evaluate(() => {
    const r = document.querySelector(".win select").getBoundingClientRect();
    return {x: r.left + 30, y: r.top + r.height / 2};
  });
  await kv.clickAt(page, sheet);
  await waitFor("the sheet's list opening", listOpen);
  const list = await page.evaluate(() => {
    const bar = document.querySelector("#menubar").getBoundingClientRect();
    const desk = document.querySelector("#desktop").getBoundingClientRect();
    const box = document.querySelector(".popuplayer .popupbox").getBoundingClientRect();
    return {bar: bar.bottom, deskBottom: desk.bottom, top: box.top, bottom: box.bottom,
            rows: [...document.querySelectorAll(".popuplayer .popupitem")].length};
  });
  assert.ok(list.top >= list.bar - 1, `the list opens below the menu bar: ${JSON.stringify(list)}`);
  assert.ok(list.bottom <= list.deskBottom + 1 && list.rows > 3, `the list lies on the desktop: ${JSON.stringify(list)}`);
  await kv.screenshot(page, "nup-sheet-list-below-menu-bar");
  await kv.press(page, "Escape");
  await waitFor("Escape closing the list", async () => !(await listOpen()));
  w = await kv.chooseSheet(page, w);
  await kv.check(page, w, "Landscape");
  await waitFor("Landscape checked", async () => (await radioChecked(w.title, "Landscape")) === true);
  for (const entry of ["a3 (841.89 x 1190.55 pt)", "a4 (595.28 x 841.89 pt)"]) {
    w = await kv.chooseSheet(page, w, entry);
    await kv.sleep(500);
    assert.equal(await radioChecked(w.title, "Landscape"), true, `Landscape stays after ${entry} is chosen`);
    assert.equal(await radioChecked(w.title, "Portrait"), false);
  }
  await kv.screenshot(page, "nup-landscape-stays", w.box);
  await kv.clickText(page, "Cancel", kv.inWin(w));
  await kv.waitForNoWindows(page);
});
