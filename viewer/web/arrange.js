// Where windows stand on the desktop: kept inside it, moved, resized by an
// edge, tiled and cascaded. Pure: a frame is {left, top, width, height} of
// the whole window (its title bar included) in desktop coordinates; a
// desktop is {width, height, menuBar}, its windows' area lying below the bar.

// The title bar's height, and one cascade step: each window shows the whole
// title bar of the one behind it.
export const titleBar = 22;
export const cascadeStep = 24;
// A document window is never made smaller than this by a drag.
export const smallest = {width: 200, height: 120};

function area(desk) {
  return {left: 0, top: desk.menuBar, width: desk.width, height: Math.max(0, desk.height - desk.menuBar)};
}

const clamp = (v, lo, hi) => Math.max(lo, Math.min(v, Math.max(lo, hi)));

// The frame moved back inside the desktop: whole where it fits, else as
// large as the desktop, its top-left corner (and title bar) in reach.
export function keepInside(f, desk) {
  const a = area(desk);
  const width = Math.min(f.width, a.width), height = Math.min(f.height, a.height);
  return {left: clamp(f.left, a.left, a.left + a.width - width), top: clamp(f.top, a.top, a.top + a.height - height),
          width, height};
}

// Whether the frame lies wholly inside the desktop.
export function isInside(f, desk) {
  const a = area(desk);
  return f.left >= a.left && f.top >= a.top && f.left + f.width <= a.left + a.width && f.top + f.height <= a.top + a.height;
}

// Dragged by its title bar by (dx, dy).
export function moved(f, dx, dy, desk) {
  return keepInside({...f, left: f.left + dx, top: f.top + dy}, desk);
}

// Resized by dragging edges by (dx, dy): the edges held stay where they
// are and the window stays on the desktop, its title bar above all. A drag
// makes it no smaller than the smallest size; one already smaller (tiled on
// a small desktop) only grows.
export function resized(f, edges, dx, dy, desk, least = smallest) {
  const a = area(desk);
  const g = keepInside(f, desk);
  let left = g.left, top = g.top, right = g.left + g.width, bottom = g.top + g.height;
  if (edges.left) left = clamp(left + dx, a.left, Math.max(right - least.width, left));
  if (edges.right) right = clamp(right + dx, Math.min(left + least.width, right), a.left + a.width);
  if (edges.top) top = clamp(top + dy, a.top, Math.max(bottom - least.height, top));
  if (edges.bottom) bottom = clamp(bottom + dy, Math.min(top + least.height, bottom), a.top + a.height);
  return {left, top, width: right - left, height: bottom - top};
}

// count windows side by side in a grid filling the desktop, row by row:
// as many columns as rows or one more, each window wholly in view.
export function tile(count, desk) {
  if (count <= 0) return [];
  const a = area(desk);
  const cols = Math.ceil(Math.sqrt(count)), rows = Math.ceil(count / cols);
  const out = [];
  for (let i = 0; i < count; ++i) {
    const r = Math.floor(i / cols), c = i % cols;
    // The last row's windows share its width.
    const inRow = r === rows - 1 ? count - r * cols : cols;
    const left = a.left + Math.floor((c * a.width) / inRow), right = a.left + Math.floor(((c + 1) * a.width) / inRow);
    const top = a.top + Math.floor((r * a.height) / rows), bottom = a.top + Math.floor(((r + 1) * a.height) / rows);
    out.push({left, top, width: right - left, height: bottom - top});
  }
  return out;
}

// count windows of one size cascaded down and to the right, each showing the
// whole title bar of the one behind it; the last is in front. Where one run
// would leave the windows smaller than half the desktop, the windows go in
// runs side by side, each run starting again at the top, far enough to the
// right of the one before that every title bar of it keeps a stretch in view.
export function cascade(count, desk, margin = 8) {
  if (count <= 0) return [];
  const a = area(desk);
  const room = {width: a.width - 2 * margin, height: a.height - 2 * margin};
  const leastHeight = Math.max(smallest.height, Math.floor(room.height / 2));
  const most = Math.max(1, Math.floor((room.height - leastHeight) / cascadeStep) + 1);
  const runs = Math.ceil(count / most);
  const perRun = Math.ceil(count / runs);
  const beside = perRun * cascadeStep + 3 * cascadeStep;  // one run's start to the next
  const width = Math.max(smallest.width, room.width - (perRun - 1) * cascadeStep - (runs - 1) * beside);
  const height = Math.max(smallest.height, room.height - (perRun - 1) * cascadeStep);
  const out = [];
  for (let i = 0; i < count; ++i) {
    const run = Math.floor(i / perRun), k = i % perRun;
    out.push(keepInside({left: a.left + margin + run * beside + k * cascadeStep, top: a.top + margin + k * cascadeStep,
                         width, height}, desk));
  }
  return out;
}
