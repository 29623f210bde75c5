// A command remembered under a name and played back on a second document:
// Reverse Page Order run on one document, remembered as "Backwards", then
// played on the other, which ends reversed as the first did.
import assert from "node:assert/strict";
import {spawnSync} from "node:child_process";
import fs from "node:fs";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page, dir;

before(async () => {
  session = await kv.startSession("playback", {
    fixtureArgs: ["--shared", "8"],
    files: (work, fx) => {
      fs.copyFileSync(`${fx}/shared.pdf`, `${work}/two.pdf`);
      fs.copyFileSync(`${fx}/shared.pdf`, `${work}/one.pdf`);
      return [`${work}/two.pdf`, `${work}/one.pdf`];  // the last one opened is in front
    },
  });
  ({page, dir} = session);
});

after(() => kv.stopSession(session));

const inWin = kv.inWin;
const DOT = " \u2022";

// The first line of text on the page of a saved file, read by poppler.
function firstLine(file, pageNum) {
  const r = spawnSync("pdftotext", ["-f", String(pageNum), "-l", String(pageNum), file, "-"], {encoding: "utf8"});
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.split("\n")[0].trim();
}

async function centreOf(title, kind, index = 0) {
  return page.evaluate(({title, kind, index}) => {
    const win = [...document.querySelectorAll(".win")].find((w) => w.dataset.title === title);
    const e = [...win.querySelectorAll(`.content > [data-kind="${kind}"]`)][index];
    const r = e.getBoundingClientRect();
    return {x: r.left + Math.min(30, r.width / 2), y: r.top + r.height / 2};
  }, {title, kind, index});
}

// What a pop-up shows as its choice.
async function shownChoice(title, index) {
  return page.evaluate(({title, index}) => {
    const win = [...document.querySelectorAll(".win")].find((w) => w.dataset.title === title);
    const s = [...win.querySelectorAll('.content > [data-kind="popup"]')][index];
    return (s.options[s.selectedIndex]?.textContent ?? "").trim();
  }, {title, index});
}

// A pop-up's list opened by a click and the choice clicked in it (again
// where the list closed before the choice took).
async function choose(title, index, choice) {
  for (let attempt = 0; attempt < 3; ++attempt) {
    await kv.clickAt(page, await centreOf(title, "popup", index));
    try {
      await kv.waitForText(page, choice, {timeout: 3000});
    } catch (e) {
      continue;
    }
    await kv.sleep(300);
    await kv.clickText(page, choice);
    await kv.sleep(500);
    if ((await shownChoice(title, index)) === choice) return;
  }
  throw new Error(`"${choice}" could not be chosen`);
}

test("a remembered command plays back on a second document", async () => {
  assert.deepEqual(await kv.documentTitles(page), ["one.pdf \u2014 page 1 of 8", "two.pdf \u2014 page 1 of 8"]);

  // Reverse the first document in place.
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Reverse Page Order...");
  let w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  await kv.clickText(page, "This document", inWin(w));
  await kv.waitForText(page, "one.pdf \u2014 page 1 of 8" + DOT, {timeout: 30000});

  // Remember it under a name.
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Remember Last Command...");
  w = await kv.waitForWindow(page, (x) => x.title === "Remember an Action");
  assert.equal(await shownChoice(w.title, 0), "Reverse the page order", "the last command is offered");
  await kv.clickAt(page, await centreOf(w.title, "edit"));
  await kv.sleep(150);
  await kv.typeText(page, "Backwards");
  await kv.sleep(300);
  await kv.screenshot(page, "remember-action", w.box);
  await kv.clickText(page, "OK", inWin(w));
  await kv.waitForNoWindows(page);

  // The second document to the front, by a click on its title bar.
  await kv.clickText(page, "two.pdf \u2014 page 1 of 8");
  await kv.sleep(800);

  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Play Back...");
  w = await kv.waitForWindow(page, (x) => x.title === "Play Back an Action");
  await choose(w.title, 0, "Reverse the page order");
  const actions = await page.evaluate((title) => {
    const win = [...document.querySelectorAll(".win")].find((x) => x.dataset.title === title);
    const s = [...win.querySelectorAll('.content > [data-kind="popup"]')][1];
    return [...s.options].map((o) => o.textContent.trim());
  }, w.title);
  assert.ok(actions.includes("Backwards"), `the named action is listed: ${JSON.stringify(actions)}`);
  await choose(w.title, 1, "Backwards");
  await kv.screenshot(page, "play-back-action", w.box);
  await kv.clickText(page, "Play", inWin(w));
  // Played back, the command asks again where its result goes.
  const ask = await kv.waitForWindow(page, (x) => x.kind === "modal" && x.title !== "Play Back an Action");
  await kv.clickText(page, "This document", inWin(ask));
  await kv.waitForText(page, "two.pdf \u2014 page 1 of 8" + DOT, {timeout: 30000});
  w = (await kv.windows(page)).find((x) => x.title === "Play Back an Action");
  if (w) {
    await kv.clickText(page, "Close", inWin(w));
    await kv.waitForNoWindows(page);
  }

  // Saved from the page, the second document reads as the first: its last page first.
  const two = `${dir}/two-played.pdf`;
  await kv.saveFrontAs(page, two);
  await kv.clickText(page, "one.pdf \u2014 page 1 of 8" + DOT);
  await kv.sleep(800);
  const one = `${dir}/one-reversed.pdf`;
  await kv.saveFrontAs(page, one);
  assert.match(firstLine(two, 1), /^Page 8 line 0$/, "the played document starts with its last page");
  assert.match(firstLine(two, 8), /^Page 1 line 0$/, "and ends with its first");
  for (let p = 1; p <= 8; ++p) assert.equal(firstLine(two, p), firstLine(one, p), `page ${p} as the first document's`);
});
