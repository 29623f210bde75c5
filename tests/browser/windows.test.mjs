// Windows a person moves: a document window dragged by its title bar and
// resized by its edge, a dialog dragged by its title bar, each staying on the
// desktop and kvhost told where it stands; Window > Tile and Cascade with
// sixteen documents open leave every one in reach.
import assert from "node:assert/strict";
import fs from "node:fs";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

const COUNT = 16;
let session, page;

before(async () => {
  session = await kv.startSession("windows", {
    files: (dir, fx) => Array.from({length: COUNT}, (_, i) => {
      const to = `${dir}/doc${String(i + 1).padStart(2, "0")}.pdf`;
      fs.copyFileSync(`${fx}/simple.pdf`, to);
      return to;
    }),
  });
  ({page} = session);
  for (let i = 0; i < 100 && (await docWindows()).length < COUNT; ++i) await kv.sleep(100);
});

after(() => kv.stopSession(session));

// The document windows as drawn: id, title, box, and the frame kvhost holds.
async function docWindows() {
  return page.evaluate(() => {
    const state = window.kvViewer.state;
    return [...document.querySelectorAll(".docwin")].map((w) => {
      const r = w.getBoundingClientRect();
      const doc = state.docs.find((d) => d.id === Number(w.dataset.doc));
      return {id: Number(w.dataset.doc), title: w.querySelector(".title").textContent, active: !!doc?.active,
              box: {x: r.left, y: r.top, w: r.width, h: r.height}, frame: doc?.frame ?? null,
              z: Number(w.style.zIndex)};
    });
  });
}

async function desk() {
  return page.evaluate(() => window.kvViewer.state.desktop);
}

const waitFor = kv.waitFor;

// A press at from, the mouse moved to to in steps, and let go there.
async function drag(from, to, {beforeRelease} = {}) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, {steps: 4});
  await page.mouse.move(to.x, to.y, {steps: 4});
  if (beforeRelease) await beforeRelease();
  await page.mouse.up();
}

// The desktop's frame (x, y, w, h) of a document window's box drawn on the page.
const frameOf = (b) => [Math.round(b.x), Math.round(b.y), Math.round(b.w), Math.round(b.h)];

const inside = (b, d) => b.x >= -1 && b.y >= d.menuBar - 1 && b.x + b.w <= d.width + 1 && b.y + b.h <= d.height + 1;

test("a document window dragged by its title bar moves, resized by its corner grows, and kvhost holds where it stands", async () => {
  const front = (await docWindows()).find((w) => w.active);
  assert.ok(front, "a document is active");
  const grip = {x: front.box.x + front.box.w / 2, y: front.box.y + 10};
  // Up and to the left: the window follows the mouse while it is held.
  let during = null;
  await drag(grip, {x: grip.x - 150, y: grip.y - 60}, {beforeRelease: async () => {
    during = (await docWindows()).find((w) => w.id === front.id).box;
  }});
  assert.ok(Math.abs(during.x - (front.box.x - 150)) <= 1, `the window follows the mouse: ${JSON.stringify(during)}`);
  let moved = await waitFor("kvhost holding the moved window", async () => {
    const w = (await docWindows()).find((x) => x.id === front.id);
    return w.frame && w.frame[0] === Math.round(front.box.x - 150) ? w : null;
  });
  assert.equal(Math.round(moved.box.y), Math.round(front.box.y - 60), "moved up with the mouse");
  assert.deepEqual(moved.frame, frameOf(moved.box), "kvhost holds the frame drawn");

  // Its bottom-right corner dragged: larger by what the mouse moved.
  const corner = {x: moved.box.x + moved.box.w - 2, y: moved.box.y + moved.box.h - 2};
  await drag(corner, {x: corner.x + 40, y: corner.y + 30});
  const grown = await waitFor("kvhost holding the resized window", async () => {
    const w = (await docWindows()).find((x) => x.id === front.id);
    return w.frame && w.frame[2] === moved.frame[2] + 40 ? w : null;
  });
  assert.equal(grown.frame[3], moved.frame[3] + 30, "taller by what the mouse moved");
  assert.deepEqual(grown.frame.slice(0, 2), moved.frame.slice(0, 2), "its top-left corner stays");
  // Its left edge dragged to the right: narrower, the right edge staying.
  const left = {x: grown.box.x + 1, y: grown.box.y + grown.box.h / 2};
  await drag(left, {x: left.x + 100, y: left.y});
  const narrower = await waitFor("the left edge moving", async () => {
    const w = (await docWindows()).find((x) => x.id === front.id);
    return w.frame && w.frame[2] === grown.frame[2] - 100 ? w : null;
  });
  assert.equal(narrower.frame[0] + narrower.frame[2], grown.frame[0] + grown.frame[2], "the right edge stays");
  // Its pages are drawn again in the new size.
  await waitFor("the resized window's pages drawn", () => page.evaluate((id) =>
    !!document.querySelector(`.docwin[data-doc="${id}"] .page canvas`), front.id), 15000);
  await kv.screenshot(page, "windows-document-moved-and-resized");

  // Thrown far past the desktop's corner: it stays whole on the desktop.
  const d = await desk();
  const title = {x: narrower.box.x + narrower.box.w / 2, y: narrower.box.y + 10};
  await drag(title, {x: title.x + 3000, y: title.y + 3000});
  const thrown = await waitFor("the thrown window kept on the desktop", async () => {
    const w = (await docWindows()).find((x) => x.id === front.id);
    return w.frame && w.frame[0] + w.frame[2] === d.width ? w : null;
  });
  assert.ok(inside(thrown.box, d), `the window lies at ${JSON.stringify(thrown.box)}`);
  assert.equal(thrown.frame[1] + thrown.frame[3], d.height, "down to the desktop's bottom edge, not past it");
});

test("a dialog dragged by its title bar follows the mouse and stays where it was let go", async () => {
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Insert Pages...");
  const w = await kv.waitForWindow(page, (x) => x.title === "Insert Pages");
  const grip = {x: w.box.x + w.box.w / 2, y: w.box.y + 8};
  // Sideways toward the side with more room, as far as stays on the desktop.
  const roomRight = (await desk()).width - (w.box.x + w.box.w);
  const dx = w.box.x > roomRight ? -Math.min(120, Math.floor(w.box.x) - 10) : Math.min(120, Math.floor(roomRight) - 10);
  let during = null;
  await drag(grip, {x: grip.x + dx, y: grip.y + 70}, {beforeRelease: async () => {
    during = (await kv.windows(page)).find((x) => x.title === "Insert Pages").box;
  }});
  assert.ok(Math.abs(during.x - (w.box.x + dx)) <= 1 && Math.abs(during.y - (w.box.y + 70)) <= 1,
            `the dialog follows the mouse: ${JSON.stringify(during)} from ${JSON.stringify(w.box)} by ${dx}`);
  const moved = await kv.waitForWindow(page, (x) => x.title === "Insert Pages" && Math.abs(x.box.x - (w.box.x + dx)) <= 1);
  assert.ok(Math.abs(moved.box.y - (w.box.y + 70)) <= 1, `the dialog stands at ${JSON.stringify(moved.box)}`);
  // The platform moved it: its controls work where they are drawn now.
  const bounds = await page.evaluate(() => window.kvViewer.state.windows.find((x) => x.title === "Insert Pages").bounds);
  assert.equal(bounds[0], Math.round(moved.content.x), "the platform's window stands where the page draws it");
  await kv.screenshot(page, "windows-dialog-moved", moved.box);
  await kv.clickText(page, "Cancel", kv.inWin(moved));
  await kv.waitForNoWindows(page);
});

// A point of the document window's title bar that nothing covers, or null.
async function titleSpot(id) {
  return page.evaluate((id) => {
    const win = document.querySelector(`.docwin[data-doc="${id}"]`);
    const r = win.querySelector(".titlebar").getBoundingClientRect();
    for (let x = r.left + 24; x < r.right - 4; x += 4) {
      const y = r.top + r.height / 2;
      if (document.elementFromPoint(x, y)?.closest(".docwin") === win) return {x, y};
    }
    return null;
  }, id);
}

// Every document window reachable: each shows a stretch of its title bar
// that nothing covers; clicked there (the front one first, then on back),
// each comes to the front, whole on the desktop and large enough to work in.
async function everyOneReachable(how) {
  const d = await desk();
  const shown = (await docWindows()).sort((a, b) => b.z - a.z);
  assert.equal(shown.length, COUNT);
  for (const w of shown) assert.ok(await titleSpot(w.id), `${how}: the title bar of ${w.title} is covered`);
  for (const {id} of shown) {
    const spot = await titleSpot(id);
    assert.ok(spot, `${how}: the title bar of document ${id} is covered once those before it came to the front`);
    await kv.clickAt(page, spot);
    const w = await waitFor(`${how}: document ${id} coming to the front`,
                            async () => (await docWindows()).find((x) => x.id === id && x.active));
    assert.ok(inside(w.box, d), `${how}: document ${id} lies at ${JSON.stringify(w.box)}`);
    assert.ok(w.box.w >= 200 && w.box.h >= 120, `${how}: document ${id} is ${w.box.w}x${w.box.h}`);
  }
}

test("Window > Tile puts sixteen documents side by side, each wholly in view", async () => {
  await kv.chooseMenu(page, "Window", "Tile Windows");
  const d = await desk();
  const tiled = await waitFor("kvhost holding every tiled window", async () => {
    const ws = await docWindows();
    return ws.every((w) => w.frame && w.frame[2] < d.width / 2) ? ws : null;
  });
  for (const w of tiled) {
    assert.ok(inside(w.box, d), `${w.title} lies at ${JSON.stringify(w.box)}`);
    // Its pages' middle shows it, not another window.
    const mine = await page.evaluate(({id, x, y}) => document.elementFromPoint(x, y)?.closest(".docwin")?.dataset.doc === String(id),
                                     {id: w.id, x: w.box.x + w.box.w / 2, y: w.box.y + w.box.h / 2});
    assert.ok(mine, `${w.title} is covered`);
  }
  await kv.screenshot(page, "windows-tiled");
  // A second tab, which only views, draws them where kvhost holds them.
  const viewer = await session.browser.newPage();
  try {
    await viewer.goto(session.host.url, {waitUntil: "load"});
    await waitFor("the second tab drawing the tiled windows", () => viewer.evaluate((want) => {
      const boxes = [...document.querySelectorAll(".docwin")].map((w) => {
        const r = w.getBoundingClientRect();
        return `${w.dataset.doc}:${Math.round(r.left)},${Math.round(r.top)},${Math.round(r.width)},${Math.round(r.height)}`;
      }).sort();
      return boxes.join(" ") === want;
    }, tiled.map((w) => `${w.id}:${w.frame.join(",")}`).sort().join(" ")), 15000);
  } finally {
    await viewer.close();
  }
  await page.bringToFront();
  await everyOneReachable("tiled");
});

test("Window > Cascade leaves every one of sixteen documents reachable, on a large desktop and on 800x600", async () => {
  for (const [width, height] of [[1200, 900], [800, 600]]) {
    await page.setViewport({width, height});
    await waitFor("the desktop following the window", async () => (await desk()).width === width);
    await kv.chooseMenu(page, "Window", "Cascade Windows");
    const d = await desk();
    const cascaded = await waitFor("kvhost holding every cascaded window", async () => {
      const ws = await docWindows();
      return ws.every((w) => w.frame) && new Set(ws.map((w) => `${w.frame[2]}x${w.frame[3]}`)).size === 1 &&
             ws.every((w) => inside(w.box, d)) ? ws : null;
    });
    assert.ok(cascaded[0].box.h >= (height - d.menuBar) / 2 * 0.9, `the windows are ${cascaded[0].box.h} high`);
    await kv.screenshot(page, `windows-cascaded-${width}x${height}`);
    await everyOneReachable(`cascaded on ${width}x${height}`);
  }
  await page.setViewport({width: 1200, height: 900});
});

// Each document window's title bar as drawn: its colours, keyed by id.
async function titleColours() {
  return new Map(await page.evaluate(() => [...document.querySelectorAll(".docwin")].map((w) => {
    const s = getComputedStyle(w.querySelector(".titlebar"));
    return [Number(w.dataset.doc), `${s.backgroundColor} ${s.backgroundImage} ${s.color}`];
  })));
}

// The active window's title bar looks unlike all the others, which look alike.
async function activeStandsOut(id, how) {
  const colours = await titleColours();
  const others = [...colours].filter(([k]) => k !== id).map(([, c]) => c);
  assert.equal(new Set(others).size, 1, `${how}: the inactive title bars differ: ${[...new Set(others)].join(" | ")}`);
  assert.notEqual(colours.get(id), others[0], `${how}: the active title bar looks like the others`);
}

test("the active document window's title bar stands out, and follows a click and the Window menu", async () => {
  await kv.chooseMenu(page, "Window", "Tile Windows");
  const d = await desk();
  await waitFor("the tiled windows", async () => (await docWindows()).every((w) => w.frame && w.frame[2] < d.width / 2));
  const front = (await docWindows()).find((w) => w.active);
  await activeStandsOut(front.id, "tiled");
  // A click on another's title bar: that one's stands out now.
  const other = (await docWindows()).find((w) => !w.active);
  await kv.clickAt(page, await titleSpot(other.id));
  await waitFor("the clicked window active", async () => (await docWindows()).find((w) => w.id === other.id).active);
  await activeStandsOut(other.id, "clicked");
  await kv.screenshot(page, "windows-active-title-bar");
  // Chosen in the Window menu: the same.
  const third = (await docWindows()).find((w) => !w.active && w.id !== front.id);
  await kv.chooseMenu(page, "Window", third.title);
  await waitFor("the chosen window active", async () => (await docWindows()).find((w) => w.id === third.id).active);
  await activeStandsOut(third.id, "chosen in the Window menu");
});

// Every document window's title bar lies on the desktop, and has a stretch
// that nothing covers; no two stand at one spot.
async function everyTitleBarFree(how) {
  const d = await desk();
  const shown = await docWindows();
  for (const w of shown) {
    assert.ok(inside(w.box, d), `${how}: ${w.title} lies at ${JSON.stringify(w.box)}`);
    assert.ok(await titleSpot(w.id), `${how}: the title bar of ${w.title} is covered`);
  }
  const spots = new Set(shown.map((w) => `${Math.round(w.box.x)},${Math.round(w.box.y)}`));
  assert.equal(spots.size, shown.length, `${how}: two windows at one spot`);
}

// kvhost holding a frame for every window, each the one drawn.
const settled = (what) => waitFor(what, async () => {
  const ws = await docWindows();
  return ws.every((w) => w.frame && w.frame.join() === frameOf(w.box).join()) ? ws : null;
}, 15000);

test("cascaded windows stay apart when the browser window shrinks, and go back where they were when it grows", async () => {
  await page.setViewport({width: 1280, height: 800});
  await waitFor("the desktop following the window", async () => (await desk()).width === 1280);
  await kv.chooseMenu(page, "Window", "Cascade Windows");
  const given = await waitFor("kvhost holding every cascaded window", async () => {
    const ws = await docWindows();
    return ws.every((w) => w.frame) && new Set(ws.map((w) => `${w.frame[2]}x${w.frame[3]}`)).size === 1 &&
           ws.every((w) => w.frame[0] + w.frame[2] > 800) ? ws : null;
  });
  await page.setViewport({width: 800, height: 600});
  await waitFor("the desktop following the window", async () => (await desk()).width === 800);
  const small = await waitFor("kvhost holding the windows kept on the smaller desktop", async () => {
    const ws = await settled("the windows settled");
    return ws.every((w) => w.frame[0] + w.frame[2] <= 800) ? ws : null;
  }, 15000);
  await kv.screenshot(page, "windows-cascade-shrunk-800x600");
  await everyTitleBarFree("on 800x600");
  // Still a cascade: each a step right of and below the one behind it.
  const byLeft = [...small].sort((a, b) => a.box.x - b.box.x);
  byLeft.slice(1).forEach((w, i) => assert.ok(w.box.y > byLeft[i].box.y, `${w.title} below ${byLeft[i].title}`));

  await page.setViewport({width: 1280, height: 800});
  await waitFor("the desktop following the window", async () => (await desk()).width === 1280);
  const back = await waitFor("the windows back where the cascade put them", async () => {
    const ws = await settled("the windows settled");
    return ws.every((w) => w.frame.join() === given.find((g) => g.id === w.id).frame.join()) ? ws : null;
  }, 15000);
  await kv.screenshot(page, "windows-cascade-grown-back-1280x800");
  await everyTitleBarFree("grown back to 1280x800");
  assert.equal(back.length, COUNT);
});

test("a document opened after a cascade and a close covers no other window's title bar", async () => {
  const gone = (await docWindows()).sort((a, b) => a.z - b.z)[5];
  const close = await page.evaluate((id) => {
    const r = document.querySelector(`.docwin[data-doc="${id}"] .closebox`).getBoundingClientRect();
    return {x: r.left + r.width / 2, y: r.top + r.height / 2};
  }, gone.id);
  await kv.clickAt(page, close);
  await waitFor("the window closed", async () => (await docWindows()).length === COUNT - 1);
  const added = `${session.dir}/added.pdf`;
  fs.copyFileSync(`${session.fx}/simple.pdf`, added);
  await kv.dropFiles(page, [added], {x: 640, y: 400});
  const opened = await waitFor("the new document's window", async () => {
    const ws = await docWindows();
    return ws.length === COUNT && ws.find((w) => w.title.includes("added.pdf") && w.active);
  }, 30000);
  await kv.screenshot(page, "windows-opened-after-close");
  await everyTitleBarFree("after a close and an open");
  assert.ok(opened.box.w >= 200 && opened.box.h >= 120, `the new window is ${opened.box.w}x${opened.box.h}`);
});
