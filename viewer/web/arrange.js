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

// Whether the frame front, lying in front of back, hides back's whole title
// bar, or all of it but a sliver too thin to take a click beside the close
// box.
export function hidesTitleBar(front, back) {
  const bar = {left: back.left, top: back.top, right: back.left + back.width, bottom: back.top + titleBar};
  const f = {left: front.left, top: front.top, right: front.left + front.width, bottom: front.top + front.height};
  if (f.left >= bar.right || f.right <= bar.left || f.top >= bar.bottom || f.bottom <= bar.top) return false;
  return f.top - bar.top < titleBar / 2 && bar.bottom - f.bottom < titleBar / 2 &&
         f.left - bar.left < cascadeStep + 8 && bar.right - f.right < cascadeStep;
}

// Where each of the windows stands, given back to front as {want, on, slot}:
// want the frame a person (or Tile, Cascade) gave it, or null; on the
// desktop's {width, height} it was given on; slot its place in a cascade of
// all of them (its place in the list unless given). A frame that lies on the desktop stays as
// given. One the desktop no longer holds is shrunk and moved with it, in
// proportion to how much smaller the desktop became, so that a cascade stays
// a cascade; when the desktop grows back it returns to where it was given.
// A window with no frame takes its place in a cascade of all of them. A
// window so moved, or placed anew, that would hide another's title bar or
// have its own hidden goes to the next step of a cascade where it does not.
export function placeAll(wins, desk, margin = 8) {
  const a = area(desk);
  const slots = cascade(wins.length, desk, margin);
  const out = wins.map(({want, on, slot}, i) => {
    if (!want) return {frame: slots[slot ?? i], fixed: false};
    if (isInside(want, desk)) return {frame: want, fixed: true};
    const sx = Math.min(1, a.width / Math.max(1, on ? on.width : a.width));
    const sy = Math.min(1, a.height / Math.max(1, on ? on.height : a.height));
    const g = {left: a.left + Math.round((want.left - a.left) * sx), top: a.top + Math.round((want.top - a.top) * sy),
               width: Math.max(Math.min(smallest.width, want.width), Math.round(want.width * sx)),
               height: Math.max(Math.min(smallest.height, want.height), Math.round(want.height * sy))};
    return {frame: keepInside(g, desk), fixed: false};
  });
  // Moved ones that would pile up are cascaded anew among themselves.
  const movedOnes = out.map((o, i) => (!o.fixed && wins[i].want ? i : -1)).filter((i) => i >= 0);
  const piled = movedOnes.some((i, n) => movedOnes.slice(n + 1).some((j) => hidesTitleBar(out[j].frame, out[i].frame)));
  if (piled) {
    const again = cascade(movedOnes.length, desk, margin);
    movedOnes.forEach((i, n) => { out[i].frame = again[n]; });
  }
  const clear = (f, i, placed) => placed.every((j) => j === i || (j < i ? !hidesTitleBar(f, out[j].frame)
                                                                      : !hidesTitleBar(out[j].frame, f)));
  const placed = out.map((o, i) => (o.fixed ? i : -1)).filter((i) => i >= 0);
  out.forEach((o, i) => {
    if (o.fixed) return;
    o.frame = freeSpot(o.frame, (f) => clear(f, i, placed), a, margin);
    placed.push(i);
  });
  return out.map((o) => o.frame);
}

// The frame itself when ok takes it, else the first spot of a grid of
// cascade steps through it that ok takes: further down its own diagonal
// (starting again at the top), then on diagonals a few steps to the right,
// then any; else, a size smaller, the same.
function freeSpot(f, ok, a, margin) {
  if (ok(f)) return f;
  for (let size = f; ; ) {
    const ox = a.left + ((size.left - a.left) % cascadeStep), oy = a.top + ((size.top - a.top) % cascadeStep);
    const nx = Math.max(1, Math.floor((a.left + a.width - margin - size.width - ox) / cascadeStep) + 1);
    const ny = Math.max(1, Math.floor((a.top + a.height - margin - size.height - oy) / cascadeStep) + 1);
    const i0 = Math.round((size.left - ox) / cascadeStep), j0 = Math.round((size.top - oy) / cascadeStep);
    const spots = [];
    for (let i = 0; i < nx; ++i) {
      for (let j = 0; j < ny; ++j) {
        const d = (i - i0) - (j - j0);
        const rank = d === 0 ? 0 : d > 0 && d % 4 === 0 ? 1 : 2;
        spots.push({i, j, key: [rank, Math.abs(d), (j - j0 - 1 + ny) % ny]});
      }
    }
    spots.sort((p, q) => p.key[0] - q.key[0] || p.key[1] - q.key[1] || p.key[2] - q.key[2]);
    for (const {i, j} of spots) {
      const g = {...size, left: ox + i * cascadeStep, top: oy + j * cascadeStep};
      if (ok(g)) return g;
    }
    if (size.width <= smallest.width && size.height <= smallest.height) return f;
    size = {...size, width: Math.max(smallest.width, Math.round(size.width * 0.8)),
            height: Math.max(smallest.height, Math.round(size.height * 0.8))};
  }
}
