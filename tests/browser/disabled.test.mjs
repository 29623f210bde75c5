// Disabled controls as a person meets them: a disabled field is drawn, its
// box and text greyed; the keyboard never sits in one, and keys typed never
// change it. Trim and Shift's creep fields show their whole text, apart.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page;

before(async () => {
  session = await kv.startSession("disabled", {fixtureArgs: ["--shared", "16"], files: ["shared.pdf"]});
  page = session.page;
});

after(() => kv.stopSession(session));

const inWin = kv.inWin;

// What a screenshot shows of a field: the pixels of its frame (a band just
// outside its box) drawn darker than the dialog's ground, and its text's
// darkest pixel and how many pixels are ink.
async function drawnField(f) {
  const m = 4;
  const png = await page.screenshot({clip: {x: f.x - m, y: f.y - m, width: f.w + 2 * m, height: f.h + 2 * m},
                                     encoding: "base64"});
  return page.evaluate(async ({data, m}) => {
    const img = new Image();
    img.src = "data:image/png;base64," + data;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    let frame = 0, ink = 0, darkest = 255;
    for (let y = 0; y < c.height; ++y)
      for (let x = 0; x < c.width; ++x) {
        const i = 4 * (y * c.width + x);
        const v = (px[i] + px[i + 1] + px[i + 2]) / 3;
        const inside = x >= m + 1 && y >= m + 1 && x < c.width - m - 1 && y < c.height - m - 1;
        if (!inside && v < 215) ++frame;
        if (inside && v < 170) ++ink;
        if (inside) darkest = Math.min(darkest, v);
      }
    return {frame, ink, darkest};
  }, {data: png, m});
}

// Where the keyboard is in the window: the controls the page marks.
async function focused(title) {
  return page.evaluate((title) => {
    const win = [...document.querySelectorAll(".win")].find((w) => w.dataset.title === title);
    return [...win.querySelectorAll(".content > .ctl.keyfocus, .content > .ctl-edit.focus")].map((e) => ({
      kind: e.dataset.kind, text: (e.textContent || "").trim(), enabled: !e.classList.contains("disabled"),
      at: `${Math.round(e.getBoundingClientRect().x)},${Math.round(e.getBoundingClientRect().y)}`}));
  }, title);
}

async function cancel(w) {
  await kv.clickText(page, "Cancel", inWin(w));
  await kv.waitForNoWindows(page);
}

test("a disabled field is drawn greyed, box and text, where it stands", async () => {
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Trim and Shift...");
  const w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: pages");
  await kv.check(page, w, "Every page of the document");
  const label = (await kv.findText(page, "Pages from", inWin(w)))[0];
  const mid = label.y + label.h / 2;
  const row = (await kv.controlsOf(page, w.title, "edit")).filter((f) => f.y <= mid && f.y + f.h >= mid);
  await kv.screenshot(page, "disabled-trim-range", w.box);
  assert.equal(row.length, 2, "the from and to fields stand on the range's row");
  for (const f of row) {
    assert.ok(f.shown && !f.enabled, `the field "${f.text}" is shown disabled`);
    assert.ok(f.text.length > 0, "it shows what it holds");
    const d = await drawnField(f);
    assert.ok(d.frame > f.w, `its frame is drawn (${d.frame} pixels)`);
    assert.ok(d.ink > 5, `its text is drawn (${d.ink} pixels)`);
    assert.ok(d.darkest > 70, `greyed: its darkest pixel is ${d.darkest}, not black`);
  }
  const back = (await kv.controlsOf(page, w.title, "button")).find((b) => b.text === "Back");
  assert.ok(back?.shown && !back.enabled, "the first step's Back is drawn disabled");
  // Chosen, the range's fields are drawn as usable ones.
  await kv.check(page, w, "Pages from");
  await kv.sleep(300);
  const now = (await kv.controlsOf(page, w.title, "edit")).filter((f) => f.y <= mid && f.y + f.h >= mid);
  assert.ok(now.every((f) => f.enabled), "enabled with their radio");
  assert.ok((await drawnField(now[1])).darkest < 60, "the enabled field's text is black");
  await cancel(w);
});

// The binding radios that leave the signature's size unused, as cases.
for (const choice of ["Not at all", "One folded stack"]) {
  test(`with "${choice}" chosen the keyboard passes the signature's size by and keys leave it alone`, async () => {
    await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Booklet...");
    let w = await kv.waitForWindow(page, (x) => x.kind === "modal");
    for (let i = 0; i < 6 && w.title !== "Booklet - Binding"; ++i) {
      const prev = w.title;
      await kv.clickText(page, "Next", inWin(w));
      w = await kv.waitForWindow(page, (x) => x.kind === "modal" && x.title !== prev);
    }
    assert.equal(w.title, "Booklet - Binding");
    await kv.check(page, w, choice, {exact: false});
    const field = await kv.fieldAfter(page, w, "Pages in each signature:");
    assert.ok(field.shown && !field.enabled, "the signature's size is shown disabled");
    const blanks = (await kv.controlsOf(page, w.title, "checkbox")).find((c) => c.text.startsWith("Add blank pages"));
    assert.ok(blanks?.shown && !blanks.enabled, "so is its check box");
    const keyboard = await focused(w.title);
    await kv.screenshot(page, `disabled-booklet-${choice.split(" ")[0].toLowerCase()}`, w.box);
    assert.equal(keyboard.length, 1, `one control has the keyboard: ${JSON.stringify(keyboard)}`);
    assert.ok(keyboard[0].enabled, `it is an enabled one: ${JSON.stringify(keyboard[0])}`);

    // Typed straight away, after a click into the field, and after each Tab.
    await kv.typeText(page, "42");
    await kv.clickAt(page, kv.centre(field));
    await kv.typeText(page, "7");
    for (let i = 0; i < 8; ++i) {
      await kv.press(page, "Tab");
      await kv.typeText(page, "9");
      const at = await focused(w.title);
      assert.ok(at.every((c) => c.enabled), `Tab ${i + 1} stays on enabled controls: ${JSON.stringify(at)}`);
    }
    await kv.sleep(300);
    const after = await kv.fieldAfter(page, w, "Pages in each signature:");
    assert.equal(after.text, field.text, "the disabled field holds what it held");
    assert.ok(!after.enabled);

    // Signatures chosen, it takes keys again.
    await kv.check(page, w, "Several folded signatures", {exact: false});
    await kv.sleep(300);
    const usable = await kv.fieldAfter(page, w, "Pages in each signature:");
    assert.ok(usable.enabled, "enabled with signatures");
    await kv.typeInto(page, w, usable, "8");
    await cancel(w);
  });
}

test("the creep step's fields show their whole text and stand apart", async () => {
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Trim and Shift...");
  let w = await kv.waitForWindow(page, (x) => x.title === "Trim and shift: pages");
  w = await kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title !== w.title);
  w = await kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title !== w.title);
  assert.equal(w.title, "Trim and shift: content");
  await kv.check(page, w, "Make up for creep");
  await kv.sleep(300);
  const captions = ["Creep group of", "Outermost pages move out by", "Innermost pages move out by"];
  const values = ["32", "-14.1732", "-0.3543"];
  for (let i = 0; i < captions.length; ++i)
    await kv.typeInto(page, w, await kv.fieldAfter(page, w, captions[i]), values[i]);
  await kv.press(page, "Tab");
  await kv.sleep(300);
  await kv.screenshot(page, "disabled-creep-fields", w.box);
  const fields = [];
  for (const c of captions) fields.push(await kv.fieldAfter(page, w, c));
  assert.deepEqual(fields.map((f) => f.text), values);
  const cut = (await kv.inspectWindow(page, w.title)).faults.filter((f) => f.startsWith("edit"));
  assert.deepEqual(cut, [], "every field shows its whole text");
  // Each field's frame is drawn 3 pixels around its box: the frames keep a gap.
  for (let i = 1; i < fields.length; ++i) {
    const gap = fields[i].y - (fields[i - 1].y + fields[i - 1].h);
    assert.ok(gap >= 6 + 4, `"${captions[i - 1]}" and "${captions[i]}" keep apart (${gap} px between boxes)`);
  }
  await cancel(w);
});

// A run of radios takes the keyboard at its chosen one, when the step opens
// and when Tab comes to it, and Tab leaves the run whole.
test("the keyboard lands on a run of radios at the chosen one", async () => {
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Booklet...");
  let w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  for (let i = 0; i < 6 && w.title !== "Booklet - Binding"; ++i)
    w = await kv.clickToWindow(page, w, "Next", (x) => x.kind === "modal" && x.title !== w.title);
  assert.equal(w.title, "Booklet - Binding");
  await kv.sleep(300);
  await kv.screenshot(page, "radio-focus-binding-opened", w.box);
  const chosen = async () => (await kv.controlsOf(page, w.title, "radio")).filter((r) => r.checked).map((r) => r.text);
  for (const choice of [null, "One folded stack"]) {
    if (choice) await kv.check(page, w, choice, {exact: false});
    const [want] = await chosen();
    if (!choice) {
      const opened = await focused(w.title);
      assert.deepEqual(opened.map((c) => c.text), [want], "the step opens with the keyboard on the chosen radio");
    }
    const landed = [];
    for (let i = 0; i < 10; ++i) {
      await kv.press(page, "Tab");
      await kv.sleep(120);
      for (const c of await focused(w.title)) if (c.kind === "radio") landed.push(c.text);
    }
    assert.ok(landed.length > 0, "Tab comes round to the radios");
    assert.deepEqual([...new Set(landed)], [want], "Tab lands on the chosen radio only");
    // Space there leaves the choice as it was.
    // Tab, each press seen to move the keyboard before the next (a loaded
    // machine shows a move late, and presses made meanwhile go past the
    // radio), until it is on a radio.
    const where = async () => (await focused(w.title)).map((c) => c.at).join(" ");
    for (let i = 0; i < 24 && (await focused(w.title))[0]?.kind !== "radio"; ++i) {
      const before = await where();
      await kv.press(page, "Tab");
      await kv.waitFor("the keyboard moved on", async () => {
        const now = await where();
        return now !== "" && now !== before;
      }, 10000);
    }
    assert.equal((await focused(w.title))[0]?.kind, "radio", "Tab came to a radio");
    await kv.press(page, "Space");
    await kv.sleep(300);
    // The step as it stands once it shows its radios again (a slow build
    // redraws it with its sheet).
    const after = await kv.waitFor("the radios shown again", async () => {
      const c = await chosen();
      return c.length ? c : null;
    }, 10000);
    assert.deepEqual(after, [want], "Space on the radio the keyboard found keeps the choice");
  }
  await kv.press(page, "Escape");
  await kv.waitForNoWindows(page);
});
