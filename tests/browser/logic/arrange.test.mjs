// Where windows stand: kept on the desktop, moved by the title bar, resized
// by an edge, tiled and cascaded so that every one stays in reach. Pure: no
// browser.
import {test} from "node:test";
import assert from "node:assert/strict";
import {cascade, cascadeStep, hidesTitleBar, isInside, keepInside, moved, placeAll, resized, smallest, tile, titleBar}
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

test("a title bar is hidden by a window in front unless a stretch of it wide or tall enough to click stays uncovered", () => {
  const back = f(100, 100, 400, 300);
  const rows = [
    // the window in front, whether it hides the back one's title bar
    [f(100, 100, 400, 300), true],
    [f(90, 95, 500, 400), true],
    [f(100 + cascadeStep, 100 + cascadeStep, 400, 300), false],
    [f(100, 100 + titleBar / 2, 400, 300), false],
    [f(104, 104, 400, 300), true],
    // only the close box's end of it left: too little
    [f(120, 100, 400, 300), true],
    [f(100 + 2 * cascadeStep, 100, 400, 300), false],
    [f(60, 100, 400, 300), false],
    [f(600, 100, 400, 300), false],
    [f(100, 400, 400, 300), false],
  ];
  for (const [front, hides] of rows) assert.equal(hidesTitleBar(front, back), hides, JSON.stringify(front));
});

// Whether no two of frames have their title bars at one spot, the one in
// front hiding the other's.
const noneHidden = (frames) => frames.every((b, i) => frames.slice(i + 1).every((o) => !hidesTitleBar(o, b)));

test("windows on a desktop that shrinks stay on it in a cascade of their own, and go back where they were put when it grows back", () => {
  const big = {width: 1280, height: 800, menuBar: 22};
  const on = {width: 1280, height: 778};
  for (const count of [2, 11, 16]) {
    const given = cascade(count, big);
    const wins = given.map((want) => ({want, on}));
    for (const small of [{width: 800, height: 600, menuBar: 22}, {width: 640, height: 480, menuBar: 22},
                         {width: 1000, height: 800, menuBar: 22}, {width: 500, height: 400, menuBar: 22}]) {
      const what = `${count} from 1280x800 on ${small.width}x${small.height}`;
      const kept = placeAll(wins, small);
      assert.equal(new Set(kept.map((w) => `${w.left},${w.top}`)).size, count, `${what}: two at one spot`);
      assert.ok(everyTitleInReach(kept, small), `${what}: a title bar covered or a window off the desktop`);
      assert.ok(noneHidden(kept), `${what}: ${JSON.stringify(kept)}`);
      assert.ok(kept.every((w) => w.width >= Math.min(smallest.width, small.width) &&
                                  w.height >= Math.min(smallest.height, small.height - small.menuBar)), `${what}: too small`);
    }
    assert.deepEqual(placeAll(wins, big), given, `${count}: back where they were put`);
  }
  // On 800x600 they shrink with the desktop, keeping their order and steps.
  const kept = placeAll(cascade(11, big).map((want) => ({want, on})), {width: 800, height: 600, menuBar: 22});
  kept.slice(1).forEach((w, i) => {
    assert.ok(w.left > kept[i].left && w.top > kept[i].top, `${i + 1} right of and below ${i}`);
    assert.equal(w.width, kept[0].width);
  });
});

test("a window that fits stays where it was put, even over another; one moved or new goes where no title bar is hidden", () => {
  const person = f(200, 150, 300, 200);
  const rows = [
    // back to front: {want, on} of each; where each stands
    ["put by a person, over each other", [{want: person, on: null}, {want: person, on: null}], [person, person]],
    ["one that fits and one that does not",
     [{want: f(100, 100, 300, 200), on: null}, {want: f(600, 500, 400, 300), on: {width: 1000, height: 800}}],
     [f(100, 100, 300, 200), f(480, 367, 320, 217)]],
  ];
  for (const [what, wins, want] of rows) assert.deepEqual(placeAll(wins, desk), want, what);
  // After a cascade and a close, a new window does not take the place of the
  // front one: it goes to the next free step.
  const given = cascade(5, desk);
  const wins = given.slice(0, 4).map((want) => ({want, on: {width: 800, height: 578}}));
  wins.splice(2, 1);
  const placed = placeAll([...wins, {want: null, on: null}], desk);
  assert.deepEqual(placed.slice(0, 3), [given[0], given[1], given[3]], "the others stay");
  const added = placed[3];
  assert.ok(isInside(added, desk), JSON.stringify(added));
  assert.ok(noneHidden(placed), JSON.stringify(placed));
  assert.ok(placed.slice(0, 3).every((w) => w.left !== added.left || w.top !== added.top), JSON.stringify(added));
  // Many new ones among windows put there: none at one spot.
  const many = placeAll([{want: given[0], on: null}, ...Array.from({length: 12}, () => ({want: null, on: null}))], desk);
  assert.ok(noneHidden(many) && everyTitleInReach(many, desk), JSON.stringify(many));
});
