// The window from the keyboard alone, as a person works it: Home, End, Page
// Up and Page Down move through a document's pages; F10 or Alt opens the
// menu bar, the arrows move through it and Return chooses; a Control Panel
// button takes Return as well as Space; Escape on an open pop-up list closes
// the list and leaves the dialog; in the Open box and Save As the
// arrows and a name typed select, Return goes into a folder or opens the
// file, Backspace goes up, and Tab stays inside.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page;

before(async () => {
  session = await kv.startSession("keynav", {fixtureArgs: ["--shared", "12"], files: ["shared.pdf"]});
  ({page} = session);
});

after(() => kv.stopSession(session));

// The front document's title as a person reads it, once it names that page.
async function waitForTitlePage(n, count) {
  const want = `page ${n} of ${count}`;
  for (let i = 0; i < 100; ++i) {
    const [title] = await kv.documentTitles(page);
    const current = await page.evaluate(() => kvViewer.state.docs[0].page);
    if (title.includes(want) && current === n - 1) return title;
    await kv.sleep(100);
  }
  throw new Error(`the title does not say "${want}": ${await kv.documentTitles(page)}`);
}

test("Home, End, Page Up and Page Down move through the document's pages", async () => {
  await kv.waitForText(page, "shared.pdf \u2014 page 1 of 12");
  for (const [key, n] of [["End", 12], ["PageUp", 11], ["Home", 1], ["PageDown", 2], ["ArrowDown", 3], ["End", 12]]) {
    await kv.press(page, key);
    await waitForTitlePage(n, 12);
  }
  await kv.screenshot(page, "keys-end");
  await kv.press(page, "Home");
  await waitForTitlePage(1, 12);
});

// The menu open, as a person sees it: its title and the item marked.
async function menuShown() {
  return page.evaluate(() => {
    const t = document.querySelector(".menutitle.open");
    if (!t) return null;
    const hot = [...t.querySelectorAll(".item.hot")].pop();
    const own = (e) => [...e.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join("");
    return {title: own(t), hot: hot ? own(hot).trim() : null};
  });
}

async function waitForMenu(pass, what) {
  for (let i = 0; i < 50; ++i) {
    const m = await menuShown();
    if (pass(m)) return m;
    await kv.sleep(50);
  }
  throw new Error(`${what}: ${JSON.stringify(await menuShown())}`);
}

test("F10 and Alt open the menu bar; the arrows, Return and Escape work it", async () => {
  await kv.press(page, "F10");
  await waitForMenu((m) => m?.title === "File" && m.hot, "F10 opens the File menu at its first item");
  await kv.press(page, "Escape");
  await waitForMenu((m) => m === null, "Escape closes it");
  await kv.press(page, "Alt");
  await waitForMenu((m) => m?.title === "File", "Alt alone opens the File menu");
  await kv.press(page, "ArrowLeft");
  await waitForMenu((m) => m?.title === "Help", "Left from the first menu goes round to the last");
  await kv.press(page, "ArrowLeft");
  const ext = await waitForMenu((m) => m?.title === "Extensions", "Left goes to the menu before");
  assert.equal(ext.hot, "Korvel Velmora 3");
  await kv.press(page, "ArrowRight");
  await waitForMenu((m) => m?.hot && m.hot !== "Korvel Velmora 3", "Right opens the submenu at its first item");
  let m = await menuShown();
  for (let i = 0; i < 40 && m.hot !== "Insert Pages..."; ++i) {
    await kv.press(page, "ArrowDown");
    m = await menuShown();
  }
  assert.equal(m.hot, "Insert Pages...", "Down reaches Insert Pages");
  await kv.screenshot(page, "menu-keyboard");
  await kv.press(page, "Enter");
  const w = await kv.waitForWindow(page, (x) => x.title === "Insert Pages");
  assert.equal(await menuShown(), null, "the menu closed on the choice");
  assert.equal(w.kind, "modal");
  await kv.press(page, "Escape");
  await kv.waitForNoWindows(page);
});

// The menu rows a person sees marked (their own text), in every menu open,
// and the rows drawn in the marking colour.
async function marked() {
  return page.evaluate(() => {
    const own = (e) => [...e.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join("").trim();
    const shown = [...document.querySelectorAll(".menutitle.open .item")].filter((r) => r.getBoundingClientRect().width > 0);
    const blue = shown.filter((r) => getComputedStyle(r).backgroundColor === "rgb(56, 117, 215)");
    return blue.map((r) => ({text: own(r), depth: r.parentElement.closest(".item") ? 1 : 0}));
  });
}

test("one menu item is marked at a time: the mouse over an item takes the keys' mark, and the keys the mouse's", async () => {
  await kv.press(page, "F10");
  await waitForMenu((m) => m?.title === "File" && m.hot, "F10 opens the File menu");
  await kv.press(page, "ArrowDown");
  const byKeys = (await marked()).filter((r) => r.depth === 0);
  assert.equal(byKeys.length, 1, `one item marked by the keys: ${JSON.stringify(byKeys)}`);
  // The mouse onto another item of the menu: it alone is marked.
  const rows = await page.evaluate(() => [...document.querySelectorAll(".menutitle.open > .menu > .item:not(.disabled)")]
      .map((r) => { const b = r.getBoundingClientRect(); return {x: b.left + 20, y: b.top + b.height / 2, text: r.firstChild.textContent.trim()}; }));
  const other = rows.find((r) => r.text !== byKeys[0].text);
  await page.mouse.move(other.x, other.y, {steps: 3});
  await kv.sleep(150);
  let now = (await marked()).filter((r) => r.depth === 0);
  assert.deepEqual(now.map((r) => r.text), [other.text], "the item under the mouse alone is marked");
  await kv.screenshot(page, "menu-one-mark-mouse");
  // Down from there: the next item alone, the mouse not moved.
  await kv.press(page, "ArrowDown");
  await kv.sleep(100);
  now = (await marked()).filter((r) => r.depth === 0);
  assert.equal(now.length, 1, `one item marked after Down: ${JSON.stringify(now)}`);
  assert.notEqual(now[0].text, other.text, "Down moved the mark on from the item under the mouse");
  await kv.screenshot(page, "menu-one-mark-keys");
  await kv.press(page, "Escape");
  await waitForMenu((m) => m === null, "Escape closes it");
});

// The control of the front window that has the keyboard, as drawn.
async function focused() {
  return page.evaluate(() => {
    const front = [...document.querySelectorAll(".win")].sort((a, b) => b.style.zIndex - a.style.zIndex)[0];
    const e = front && front.querySelector(".content > .keyfocus");
    return e ? {kind: e.dataset.kind, text: e.textContent.replace(/\s+/g, " ").trim()} : null;
  });
}

test("a Control Panel button takes Return as well as Space", async () => {
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Control Panel...");
  const panel = await kv.waitForWindow(page, (x) => x.title === "Control Panel");
  let f = null;
  for (let i = 0; i < 40 && !(f && f.text === "Sample Document"); ++i) {
    await kv.press(page, "Tab");
    await kv.sleep(120);
    f = await focused();
  }
  assert.equal(f?.text, "Sample Document", "Tab reaches the panel's Sample Document button");
  await kv.screenshot(page, "control-panel-keyboard", panel.box);
  await kv.press(page, "Enter");
  const dialog = await kv.waitForWindow(page, (x) => x.title === "Sample Document");
  assert.equal(dialog.kind, "modal", "Return pressed the button: its dialog is up");
  await kv.press(page, "Escape");
  await kv.waitForWindow(page, (x) => x.title === "Control Panel");
  // The panel closes by its close box.
  const box = await page.evaluate(() => {
    const c = [...document.querySelectorAll(".win")].find((x) => x.dataset.title === "Control Panel")
      ?.querySelector(".closebox")?.getBoundingClientRect();
    return c && {x: c.left + c.width / 2, y: c.top + c.height / 2};
  });
  for (let i = 0; i < 3 && (await kv.windows(page)).length; ++i) {
    await kv.clickAt(page, box);
    await kv.sleep(600);
  }
  await kv.waitForNoWindows(page, {timeout: 5000});
});

test("Escape on an open pop-up list closes the list, not the dialog", async () => {
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "N-up Pages...");
  let w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  // On to the wizard's page with a pop-up (the sheet's).
  for (let i = 0; i < 5 && !(await page.evaluate(() => !!document.querySelector(".win select"))); ++i) {
    const prev = w.title;
    await kv.clickText(page, "Next", kv.inWin(w));
    w = await kv.waitForWindow(page, (x) => x.kind === "modal" && x.title !== prev);
  }
  const listOpen = () => page.evaluate(() => !!document.querySelector(".popuplayer"));
  const sheet = await page.evaluate(() => {
    const r = document.querySelector(".win select").getBoundingClientRect();
    return {x: r.left + 30, y: r.top + r.height / 2};
  });
  for (let i = 0; i < 3 && !(await listOpen()); ++i) {
    await kv.clickAt(page, sheet);
    for (let k = 0; k < 20 && !(await listOpen()); ++k) await kv.sleep(100);
  }
  assert.ok(await listOpen(), "the click opened the pop-up's list");
  await kv.press(page, "ArrowDown");
  await kv.screenshot(page, "popup-list-keyboard");
  await kv.press(page, "Escape");
  for (let k = 0; k < 20 && (await listOpen()); ++k) await kv.sleep(100);
  assert.ok(!(await listOpen()), "Escape closed the list");
  await kv.sleep(800);
  assert.ok((await kv.windows(page)).some((x) => x.title === w.title), "the dialog stays up");
  await kv.press(page, "Escape");
  await kv.waitForNoWindows(page);
});

// What has the keyboard, as a person sees it: inside the box up, or not.
const keyboardIn = (sel) => page.evaluate((s) => !!document.activeElement?.closest(s), sel);
const selectedEntry = (sel) => page.evaluate((s) => document.querySelector(`${s} .entry.selected`)?.textContent ?? null, sel);

async function waitForDir(sel, dir) {
  for (let i = 0; i < 100; ++i) {
    if (await page.evaluate((s) => document.querySelector(`${s} input.dir`)?.value, sel) === dir) {
      await kv.sleep(200);
      return;
    }
    await kv.sleep(100);
  }
  throw new Error(`the chooser does not show ${dir}`);
}

async function ctrl(key, shift = false) {
  await page.keyboard.down("Control");
  if (shift) await page.keyboard.down("Shift");
  await page.keyboard.press(key);
  if (shift) await page.keyboard.up("Shift");
  await page.keyboard.up("Control");
}

test("the Open box from the keyboard: a name typed jumps to it, Return goes in or opens, Backspace goes up, Tab stays", async () => {
  const pick = path.join(session.dir, "pick");
  fs.mkdirSync(path.join(pick, "alpha"), {recursive: true});
  for (const f of ["beta.pdf", "gamma.pdf"]) fs.copyFileSync(path.join(session.fx, "simple.pdf"), path.join(pick, f));
  await ctrl("o");
  await kv.waitForText(page, "Open a PDF file");
  assert.ok(await keyboardIn("#overlay"), "the box has the keyboard");
  await page.focus("#overlay input.dir");
  await ctrl("a");
  await kv.typeText(page, pick);
  await kv.press(page, "Enter");
  await waitForDir("#overlay", pick);
  await kv.press(page, "Tab");
  await kv.typeText(page, "al");
  assert.equal(await selectedEntry("#overlay"), "alpha", "typing jumps to the name");
  await kv.press(page, "Enter");
  await waitForDir("#overlay", path.join(pick, "alpha"));
  await kv.press(page, "Backspace");
  await waitForDir("#overlay", pick);
  for (let i = 0; i < 8; ++i) {
    await kv.press(page, "Tab");
    assert.ok(await keyboardIn("#overlay"), `Tab ${i + 1} stays in the box`);
  }
  await page.focus("#overlay .entries");
  await kv.press(page, "ArrowDown");
  await kv.press(page, "ArrowDown");
  assert.equal(await selectedEntry("#overlay"), "alpha", "the arrows move the selection");
  await kv.press(page, "ArrowDown");
  assert.equal(await selectedEntry("#overlay"), "beta.pdf");
  await kv.typeText(page, "g");
  assert.equal(await selectedEntry("#overlay"), "gamma.pdf");
  await kv.screenshot(page, "open-keyboard", await page.evaluate(() => {
    const r = document.querySelector("#overlay .chooser").getBoundingClientRect();
    return {x: r.left, y: r.top, w: r.width, h: r.height};
  }));
  await kv.press(page, "Enter");
  await kv.waitForText(page, "gamma.pdf \u2014 page 1 of 3", {exact: false});
});

test("a PDF file's path typed in the Open box opens it, or the window says why not", async () => {
  const pick = path.join(session.dir, "pick");
  for (const [file, shows] of [["nowhere.pdf", "Cannot open"], ["beta.pdf", "beta.pdf \u2014 page 1 of 3"]]) {
    await ctrl("o");
    await kv.waitForText(page, "Open a PDF file");
    await page.focus("#overlay input.dir");
    await ctrl("a");
    await kv.typeText(page, path.join(pick, file));
    await kv.press(page, "Enter");
    const said = await kv.waitForText(page, shows, {exact: false});
    if (file === "nowhere.pdf") {
      await kv.screenshot(page, "open-typed-missing", {x: said.x - 60, y: said.y - 40, w: 520, h: 160});
      // A note with one button is dismissed with Escape as with Return.
      await kv.press(page, "Escape");
      await kv.waitForNoWindows(page);
    }
  }
});

test("Save As from the keyboard: a folder reached by typing and Return, then the name typed is the one saved", async () => {
  const pick = path.join(session.dir, "pick");
  await ctrl("S", true);
  await kv.waitForSaveAs(page);
  await page.focus("#asked input.dir");
  await ctrl("a");
  await kv.typeText(page, pick);
  await kv.press(page, "Enter");
  await waitForDir("#asked", pick);
  await kv.press(page, "Tab");
  await kv.typeText(page, "al");
  assert.equal(await selectedEntry("#asked"), "alpha");
  await kv.press(page, "Enter");
  await waitForDir("#asked", path.join(pick, "alpha"));
  assert.ok(await kv.askedChooser(page), "Return went into the folder; nothing was saved");
  for (let i = 0; i < 6; ++i) {
    await kv.press(page, "Tab");
    assert.ok(await keyboardIn("#asked"), `Tab ${i + 1} stays in the chooser`);
  }
  await page.focus("#asked input.name");
  await ctrl("a");
  await kv.typeText(page, "by keys");
  await kv.press(page, "Enter");
  const saved = path.join(pick, "alpha", "by keys.pdf");
  for (let i = 0; i < 100 && !fs.existsSync(saved); ++i) await kv.sleep(100);
  assert.ok(fs.existsSync(saved), `${saved} is saved`);
  await kv.waitForChooser(page, {gone: true});
});
