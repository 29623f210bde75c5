// Where windows stand: kept on the desktop, moved by the title bar, resized
// by an edge, tiled and cascaded so that every one stays in reach. Pure: no
// browser.
import {test} from "node:test";
import assert from "node:assert/strict";
import {cascade, cascadeStep, isInside, keepInside, moved, resized, smallest, tile, titleBar}
  from "../../../viewer/web/arrange.js";

const desk = {width: 800, height: 600, menuBar: 22};
const f = (left, top, width, height) => ({left, top, width, height});

test("a window moved or kept on the desktop lies wholly on it where it fits", () => {
  const rows = [
    // frame, dx, dy, where it ends
    [f(100, 100, 300, 200), 50, 40, f(150, 140, 300, 200)],
    [f(100, 100, 300, 200), -500, -500, f(0, 22, 300, 200)],
    [f(100, 100, 300, 200), 1000, 1000, f(500, 400, 300, 200)],
    [f(100, 100, 300, 200), 0, 0, f(100, 100, 300, 200)],
    // larger than the desktop: as large as it, at its top-left
    [f(100, 100, 1000, 900), 10, 10, f(0, 22, 800, 578)],
  ];
  for (const [from, dx, dy, to] of rows) {
    const got = moved(from, dx, dy, desk);
    assert.deepEqual(got, to, `${JSON.stringify(from)} by ${dx},${dy}`);
    assert.ok(isInside(got, desk));
  }
  assert.deepEqual(keepInside(f(700, 550, 300, 200), desk), f(500, 400, 300, 200));
  assert.equal(isInside(f(700, 550, 300, 200), desk), false);
  assert.equal(isInside(f(0, 10, 300, 200), desk), false, "under the menu bar is off the desktop");
});

test("an edge or corner dragged resizes the window; the opposite edges stay, within the desktop and the smallest size", () => {
  const from = f(100, 100, 400, 300);
  const rows = [
    // edges, dx, dy, where it ends
    [{right: true}, 50, 0, f(100, 100, 450, 300)],
    [{bottom: true}, 0, -40, f(100, 100, 400, 260)],
    [{right: true, bottom: true}, 60, 70, f(100, 100, 460, 370)],
    [{left: true}, -30, 0, f(70, 100, 430, 300)],
    [{top: true, left: true}, 20, 30, f(120, 130, 380, 270)],
    // never smaller than the smallest size, whichever way
    [{right: true}, -1000, 0, f(100, 100, smallest.width, 300)],
    [{left: true}, 1000, 0, f(500 - smallest.width, 100, smallest.width, 300)],
    [{top: true}, 0, 1000, f(100, 400 - smallest.height, 400, smallest.height)],
    // nor past the desktop's edges or up under the menu bar
    [{right: true, bottom: true}, 2000, 2000, f(100, 100, 700, 500)],
    [{top: true, left: true}, -2000, -2000, f(0, 22, 500, 378)],
  ];
  for (const [edges, dx, dy, to] of rows)
    assert.deepEqual(resized(from, edges, dx, dy, desk), to, `${JSON.stringify(edges)} by ${dx},${dy}`);
});

test("no edge or corner takes a window off the desktop, one smaller than the smallest size or held partly off it too", () => {
  // A window tiled smaller than the smallest size at the desktop's bottom
  // right (it only grows), and one a smaller desktop left hanging past its
  // bottom edge (kept on it first).
  const small = f(600, 500, 150, 100), hanging = f(-50, 550, 400, 300);
  const rows = [
    [small, {bottom: true, left: true}, -40, 300, f(560, 500, 190, 100)],
    [small, {bottom: true}, 0, 300, f(600, 500, 150, 100)],
    [small, {right: true}, 300, 0, f(600, 500, 200, 100)],
    [small, {top: true}, 0, 30, f(600, 500, 150, 100)],
    [small, {left: true}, -10, 400, f(590, 500, 160, 100)],
    [hanging, {left: true}, -30, 900, f(0, 300, 400, 300)],
    [hanging, {bottom: true, left: true}, 20, 900, f(20, 300, 380, 300)],
  ];
  for (const [from, edges, dx, dy, to] of rows) {
    const got = resized(from, edges, dx, dy, desk);
    assert.deepEqual(got, to, `${JSON.stringify(from)}: ${JSON.stringify(edges)} by ${dx},${dy}`);
    assert.ok(isInside(got, desk), `${JSON.stringify(got)} lies on the desktop`);
  }
  // Every edge and corner thrown every way from frames all over the desktop.
  const grips = [{top: true}, {bottom: true}, {left: true}, {right: true}, {top: true, left: true},
                 {top: true, right: true}, {bottom: true, left: true}, {bottom: true, right: true}];
  for (const from of [small, hanging, f(0, 22, 800, 578), f(700, 560, 100, 40), f(300, 200, 250, 200)])
    for (const edges of grips)
      for (const [dx, dy] of [[-2000, -2000], [-2000, 2000], [2000, -2000], [2000, 2000], [15, -15], [0, 0]])
        assert.ok(isInside(resized(from, edges, dx, dy, desk), desk), `${JSON.stringify(from)} ${JSON.stringify(edges)} ${dx},${dy}`);
});

// Whether every window of frames has a point of its title bar that no window
// after it (in front of it) covers, and lies wholly on the desktop.
function everyTitleInReach(frames, d) {
  return frames.every((w, i) => {
    if (!isInside(w, d)) return false;
    const y = w.top + titleBar / 2;
    for (let x = w.left + 4; x < w.left + w.width - 4; x += 2) {
      const covered = frames.slice(i + 1).some((o) => x >= o.left && x < o.left + o.width && y >= o.top && y < o.top + o.height);
      if (!covered) return true;
    }
    return false;
  });
}

const overlap = (a, b) => a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
                          b.top < a.top + a.height;

test("Tile: side by side, each wholly on the desktop, none over another, the desktop filled", () => {
  for (const d of [desk, {width: 1200, height: 900, menuBar: 22}, {width: 2560, height: 1440, menuBar: 22}]) {
    for (const count of [1, 2, 3, 5, 7, 16, 17]) {
      const frames = tile(count, d);
      assert.equal(frames.length, count);
      const what = `${count} on ${d.width}x${d.height}`;
      frames.forEach((w, i) => {
        assert.ok(isInside(w, d), `${what}: ${i} on the desktop`);
        assert.ok(w.width >= d.width / 5 && w.height >= (d.height - d.menuBar) / 5, `${what}: ${i} usable`);
        frames.slice(i + 1).forEach((o, k) => assert.ok(!overlap(w, o), `${what}: ${i} and ${i + k + 1} overlap`));
      });
      const areaSum = frames.reduce((s, w) => s + w.width * w.height, 0);
      assert.equal(areaSum, d.width * (d.height - d.menuBar), `${what}: the desktop filled`);
    }
  }
  assert.deepEqual(tile(0, desk), []);
  // Five: three above, the last row's two sharing its width.
  assert.deepEqual(tile(5, desk), [f(0, 22, 266, 289), f(266, 22, 267, 289), f(533, 22, 267, 289),
                                   f(0, 311, 400, 289), f(400, 311, 400, 289)]);
});

test("Cascade: one size for all, every title bar in reach, every window on the desktop and at least half of it", () => {
  const rows = [
    // desktop, count
    [desk, 1], [desk, 2], [desk, 8], [desk, 16],
    [{width: 1200, height: 900, menuBar: 22}, 16],
    [{width: 1024, height: 700, menuBar: 22}, 16],
    [{width: 2560, height: 1440, menuBar: 22}, 16],
  ];
  for (const [d, count] of rows) {
    const frames = cascade(count, d);
    const what = `${count} on ${d.width}x${d.height}`;
    assert.equal(frames.length, count);
    assert.ok(frames.every((w) => w.width === frames[0].width && w.height === frames[0].height), `${what}: one size`);
    assert.ok(everyTitleInReach(frames, d), `${what}: a title bar covered or a window off the desktop`);
    assert.ok(frames[0].width >= Math.min(d.width * 0.4, 352) && frames[0].height >= (d.height - d.menuBar) / 2 * 0.9,
              `${what}: the windows are ${frames[0].width}x${frames[0].height}`);
  }
  // One run: each a step below and right of the one before.
  const three = cascade(3, {width: 1200, height: 900, menuBar: 22});
  assert.deepEqual(three.map((w) => [w.left, w.top]), [[8, 30], [8 + cascadeStep, 30 + cascadeStep], [8 + 2 * cascadeStep, 30 + 2 * cascadeStep]]);
  assert.deepEqual(cascade(0, desk), []);
});
