// The page in view as a document's pane scrolls: the one most of the pane
// shows, the first of equals, and the last at the very end. Pure: no browser.
import {test} from "node:test";
import assert from "node:assert/strict";
import {canvasScale, kCanvasMaxPixels, kCanvasMaxSide, pageAfterKey, pageInView} from "../../../viewer/web/pageview.js";

// A pane of height h over n pages of the heights given, 12 pixels apart.
function pane(heights, h, top) {
  const tops = [];
  let y = 12;
  for (const ph of heights) { tops.push(y); y += ph + 12; }
  const view = {top, height: h, scrollHeight: y, count: heights.length,
                page: (i) => ({top: tops[i], height: heights[i]})};
  return view;
}

test("the page in view at both ends of a scroll and between", () => {
  const five = [500, 500, 500, 500, 500];  // 2572 pixels in all
  const end = 12 + 5 * 512 - 600;
  const short = [500, 500, 500, 500, 100];
  const shortEnd = 12 + 4 * 512 + 112 - 600;
  const cases = [
    // pages, pane height, scrolled to, page in view
    [five, 600, 0, 0, "at the top: the first"],
    [five, 600, end, 4, "at the very end: the last"],
    [five, 600, end - 1, 4, "a pixel from the end counts as the end"],
    [short, 600, shortEnd, 4, "at the end the last, though the page before shows more"],
    [short, 600, shortEnd - 2, 3, "two pixels from the end: the page most shown"],
    [five, 600, 512, 1, "the second page at the top"],
    [five, 600, 12 + 512 - 50, 1, "most of the second page shown"],
    [[200, 200], 600, 0, 0, "all pages shown: the first of equals"],
    [[300, 100], 600, 0, 0, "a pane taller than the pages: not at the end while at the top"],
    [[], 600, 0, -1, "no pages: none"],
  ];
  for (const [heights, h, top, want, what] of cases) assert.equal(pageInView(pane(heights, h, top)), want, what);
});

test("the page a key moves to: arrows by one, Page Up and Down by a screen, Home and End to the ends", () => {
  const rows = [
    // key, page, count, pages a screen shows, page after
    ["ArrowDown", 0, 12, 1, 1],
    ["ArrowRight", 11, 12, 1, 11],
    ["ArrowUp", 0, 12, 1, 0],
    ["ArrowLeft", 5, 12, 1, 4],
    ["PageDown", 0, 12, 1, 1],
    ["PageDown", 0, 12, 3, 3],
    ["PageDown", 10, 12, 3, 11],
    ["PageUp", 10, 12, 3, 7],
    ["PageUp", 1, 12, 3, 0],
    ["Home", 7, 12, 1, 0],
    ["End", 2, 12, 1, 11],
    ["End", 0, 1, 1, 0],
    ["Enter", 4, 12, 1, 4],
  ];
  for (const [key, page, count, perScreen, after] of rows)
    assert.equal(pageAfterKey(key, page, count, perScreen), after, `${key} from ${page} of ${count}, ${perScreen} a screen`);
});

test("a page past the browser's canvas is drawn at a lower resolution, never not at all", () => {
  const cases = [
    // page size in points, the scale wanted, the scale drawn at
    [{width: 595, height: 842}, 96 / 72, 96 / 72, "A4 at 100 %: as wanted"],
    [{width: 595, height: 842}, 2 * 96 / 72, 2 * 96 / 72, "A4 at 100 % on a display of 2 pixels a pixel"],
    [{width: 14400, height: 14400}, 96 / 72, Math.sqrt(kCanvasMaxPixels) / 14400, "200 inches square: by its area"],
    [{width: 14400, height: 100}, 96 / 72, kCanvasMaxSide / 14400, "a long strip: by its side"],
  ];
  for (const [size, wanted, drawn, why] of cases) {
    const scale = canvasScale(size, wanted);
    assert.ok(Math.abs(scale - drawn) < 1e-9, why);
    assert.ok(Math.max(size.width, size.height) * scale <= kCanvasMaxSide + 1e-6, why);
    assert.ok(size.width * size.height * scale * scale <= kCanvasMaxPixels + 1, why);
  }
});
