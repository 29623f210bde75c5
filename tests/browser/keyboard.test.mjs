// A person at the keyboard: the field that has the focus when a dialog opens
// has its whole text selected, so what is typed replaces the value (also
// when it is typed in the instant after the click that opens the dialog);
// Tab reaches every control (a run of radios at its chosen one), Space presses and toggles, the arrow keys move
// within a run of radio buttons, and the page draws where the keyboard is.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

const PLUGIN = "Korvel Velmora 3";
let session, page;

before(async () => {
  session = await kv.startSession("keyboard");  // simple.pdf: three pages
  ({page} = session);
});

after(() => kv.stopSession(session));

async function pageCount() {
  const [title] = await kv.documentTitles(page);
  return Number(/ of (\d+)/.exec(title)?.[1]);
}

async function waitForPages(n) {
  for (let i = 0; i < 150; ++i) {
    if (await pageCount() === n) return;
    await kv.sleep(100);
  }
  assert.equal(await pageCount(), n, "the document's page count");
}

// The control of the front window that has the keyboard, as drawn: its
// kind, text, box and whether it is checked.
async function focused() {
  return page.evaluate(() => {
    const front = [...document.querySelectorAll(".win")].sort((a, b) => b.style.zIndex - a.style.zIndex)[0];
    const e = front && front.querySelector(".content > .keyfocus, .content > .ctl-edit.focus");
    if (!e) return null;
    const r = e.getBoundingClientRect();
    const box = e.querySelector("input");
    return {kind: e.dataset.kind, text: e.textContent.replace(/\s+/g, " ").trim(), at: `${r.left},${r.top}`,
            checked: box ? box.checked : null};
  });
}

// Tab until the keyboard is on a control that passes; null when a round of
// the window's controls found none.
async function tabTo(pass, rounds = 40) {
  for (let i = 0; i < rounds; ++i) {
    await kv.press(page, "Tab");
    await kv.sleep(120);
    const f = await focused();
    if (f && pass(f)) return f;
  }
  return null;
}

async function waitFor(what, probe) {
  for (let i = 0; i < 50; ++i) {
    const v = await probe();
    if (v) return v;
    await kv.sleep(100);
  }
  throw new Error(`${what} did not happen`);
}

test("what is typed into a dialog's first field replaces its value", async () => {
  const rounds = [
    {typed: "3", pages: 6, ahead: false, why: "the remembered 1 is replaced, not made 13"},
    {typed: "3", pages: 9, ahead: false, why: "the remembered 3 is replaced, not made 33"},
    {typed: "2", pages: 11, ahead: true, why: "keys typed before the dialog shows go to it"},
  ];
  for (const r of rounds) {
    await kv.chooseMenu(page, "Extensions", PLUGIN, "Insert Pages...");
    if (!r.ahead) {
      const w = await kv.waitForWindow(page, (x) => x.title === "Insert Pages");
      const [field] = (await kv.controlsOf(page, w.title, "edit")).filter((f) => f.shown);
      const sel = await page.evaluate(() => document.querySelector(".win .ctl-edit.focus .selection")?.textContent);
      assert.equal(sel, field.text, "the field's whole text is selected");
    }
    await kv.typeText(page, r.typed);
    await kv.press(page, "Enter");
    await kv.waitForNoWindows(page);
    await waitForPages(r.pages);
    assert.equal(await pageCount(), r.pages, r.why);
  }
});

// After a click into a field (which puts the caret there and drops the
// selection the dialog opened with) a person selects its text the ways a
// desktop offers and types a new number over it.
test("a field clicked into is replaced after Ctrl+A, a double or triple click, or Home and Shift+End", async () => {
  const clickTimes = async (p, n) => {
    await page.mouse.move(p.x, p.y);
    for (let k = 1; k <= n; ++k) await page.mouse.click(p.x, p.y, {clickCount: k});
  };
  const ways = [
    {how: "Ctrl+A", typed: "3", select: async () => {
      await page.keyboard.down("Control");
      await page.keyboard.press("a");
      await page.keyboard.up("Control");
    }},
    {how: "a triple click", typed: "2", clicks: 3},
    {how: "a double click", typed: "1", clicks: 2},
    {how: "Home then Shift+End", typed: "2", select: async () => {
      await kv.press(page, "Home");
      await page.keyboard.down("Shift");
      await kv.press(page, "End");
      await page.keyboard.up("Shift");
    }},
  ];
  for (const way of ways) {
    const before = await pageCount();
    await kv.chooseMenu(page, "Extensions", PLUGIN, "Insert Pages...");
    const w = await kv.waitForWindow(page, (x) => x.title === "Insert Pages");
    const [field] = (await kv.controlsOf(page, w.title, "edit")).filter((f) => f.shown);
    assert.match(field.text, /^\d+$/, "the count field shows a number");
    // Past the text's end: a click there puts the caret after the number.
    const end = {x: field.x + field.w - 3, y: field.y + field.h / 2};
    await kv.clickAt(page, end);
    await waitFor("the click dropping the selection", () => page.evaluate(
        () => !document.querySelector(".win .ctl-edit.focus .selection")?.textContent));
    await kv.sleep(700);  // the next click is a click of its own, not the second of a pair
    if (way.clicks) await clickTimes(end, way.clicks);
    else await way.select();
    await kv.sleep(150);
    if (way.clicks === 3) await kv.screenshot(page, "field-selected-by-triple-click", w.box);
    await kv.typeText(page, way.typed);
    await kv.waitForField(page, w, field, way.typed);
    await kv.press(page, "Enter");
    await kv.waitForNoWindows(page);
    await waitForPages(before + Number(way.typed));
    assert.equal(await pageCount(), before + Number(way.typed), `${way.how} then typing replaces the count`);
  }
});

// Dialogs that hold every kind of control between them.
const dialogs = [
  {menu: "Insert Pages...", title: "Insert Pages"},
  {menu: "Trim and Shift...", title: "Trim and shift: pages"},
  {menu: "N-up Pages...", title: null},
];

for (const d of dialogs) {
  test(`${d.menu} works from the keyboard alone`, async () => {
    for (let i = 0; i < 5 && (await kv.windows(page)).length; ++i) {  // what a failed case left open
      await kv.press(page, "Escape");
      await kv.sleep(300);
    }
    await kv.chooseMenu(page, "Extensions", PLUGIN, d.menu);
    const w = await kv.waitForWindow(page, (x) => x.kind === "modal" && (!d.title || x.title === d.title));
    const takers = new Set(["radio", "checkbox", "popup", "button", "default", "list"]);
    const want = [];
    for (const kind of takers)
      for (const c of await kv.controlsOf(page, w.title, kind))
        if (c.shown && c.enabled && c.w > 0 && !(kind === "radio" && !c.checked))
          want.push({kind, text: c.text, at: `${c.x},${c.y}`});
    assert.ok(want.some((c) => c.kind === "radio" || c.kind === "checkbox"), "the dialog has boxes to reach");

    // Tab reaches every enabled control once round (of a run of radios the
    // chosen one: the arrows move within the run), and the focus is drawn.
    const reached = new Map();
    const stops = [];
    for (let i = 0; i < want.length + 12; ++i) {
      await kv.press(page, "Tab");
      await kv.sleep(120);
      const f = await focused();
      assert.ok(f, "the page draws where the keyboard is");
      reached.set(f.at, f);
      stops.push(f);
    }
    const missed = want.filter((c) => !reached.has(c.at)).map((c) => `${c.kind} "${c.text}"`);
    assert.deepEqual(missed, [], "Tab reaches every control");
    // Tab goes down the window; it goes up only to start again at its top.
    const top = Math.min(...stops.map((f) => Number(f.at.split(",")[1])));
    for (let i = 1; i < stops.length; ++i) {
      const [was, now] = [stops[i - 1], stops[i]].map((f) => Number(f.at.split(",")[1]));
      if (now < was - 4)
        assert.ok(now <= top + 4, `Tab went up from "${stops[i - 1].text}" to "${stops[i].text}", not to the top`);
    }

    // Space toggles a check box; a second Space puts it back.
    const box = await tabTo((f) => f.kind === "checkbox");
    if (box) {
      await kv.press(page, "Space");
      await waitFor("the check box toggling", async () => (await focused())?.checked === !box.checked);
      await kv.press(page, "Space");
      await waitFor("the check box toggling back", async () => (await focused())?.checked === box.checked);
    }

    // An arrow moves to the neighbouring radio button of the run and
    // chooses it (up, or down from the run's first: the keyboard lands on
    // the chosen radio, and the one below may hand it to a field it
    // enables); the other way back.
    const radio = await tabTo((f) => f.kind === "radio");
    if (radio) {
      const movedTo = async () => {
        const f = await focused();
        return f && f.kind === "radio" && f.at !== radio.at && f.checked ? f : null;
      };
      let [there, back] = ["ArrowUp", "ArrowDown"];
      await kv.press(page, there);
      await kv.sleep(500);
      if (!await movedTo()) {
        [there, back] = [back, there];
        await kv.press(page, there);
      }
      const moved = await waitFor(`${there} moving from radio "${radio.text}"`, movedTo);
      assert.notEqual(moved.text, radio.text);
      await kv.screenshot(page, `keyboard-${d.menu.replace(/\W+/g, "-").toLowerCase()}`, w.box);
      await kv.press(page, back);
      await waitFor("the arrow moving back", async () => {
        const f = await focused();
        return f && f.at === radio.at && f.checked;
      });
    }
    assert.ok(box || radio, "a box or a radio button was worked");

    // Space on Cancel presses it: the dialog closes and nothing was done.
    const pages = await pageCount();
    const cancel = await tabTo((f) => f.text === "Cancel");
    assert.ok(cancel, "Tab reaches Cancel");
    await kv.press(page, "Space");
    await kv.waitForNoWindows(page);
    assert.equal(await pageCount(), pages, "Cancel changed nothing");
  });
}
