// What files dragged over the page would do, and where a new document's
// window stands (the drop feedback's outline). Pure: no browser.
import {test} from "node:test";
import assert from "node:assert/strict";
import {dropVerdict} from "../../../viewer/web/transfer.js";
import {nextWindowBounds} from "../../../viewer/web/documents.js";
import {cascade} from "../../../viewer/web/arrange.js";

test("a drag of files opens them, or says why not", () => {
  const free = {driving: true, modal: false};
  const rows = [
    // types dragged, the tab, opens, what it says
    [["application/pdf"], free, true, "Drop to open the PDF file here, in a window of its own."],
    [[""], free, true, "Drop to open the PDF file here, in a window of its own."],
    [["application/pdf", "application/pdf"], free, true, "Drop to open the 2 PDF files, each in a window of its own."],
    [["text/plain"], free, false, "This is not a PDF file: only PDF files open here."],
    [["application/pdf", "image/png", "text/plain"], free, false,
     "2 of these 3 files are not PDF files: only PDF files open here."],
    [["application/pdf"], {driving: false, modal: false}, false,
     "Another tab drives the windows: drop the file there, or take over with \u201cDrive from this tab\u201d."],
    [["application/pdf"], {driving: true, modal: true}, false, "A dialog is open: finish it first, then drop the file."],
  ];
  for (const [types, tab, open, say] of rows)
    assert.deepEqual(dropVerdict(types, tab), {open, say}, JSON.stringify({types, tab}));
});

test("a new document's window takes the next step of the cascade, never smaller than a title and some pages", () => {
  const d = {width: 1200, height: 900, menuBar: 22};
  const open = (n) => Array.from({length: n}, (_, i) => ({id: i + 1, active: false, frame: null}));
  const rows = [
    // documents open (none put anywhere), where the new one stands
    [0, {left: 8, top: 30, width: 1184, height: 862}],
    [1, {left: 32, top: 54, width: 1160, height: 838}],
    [3, {left: 80, top: 102, width: 1112, height: 790}],
    [15, {left: 368, top: 390, width: 824, height: 502}],
    [59, {left: 808, top: 174, width: 200, height: 526}],
  ];
  for (const [n, bounds] of rows) assert.deepEqual(nextWindowBounds(open(n), d), bounds, `after ${n}`);
  // Four cascaded and the second closed: the new one does not cover the
  // front one, whose place it would take; it takes the gap.
  const c = cascade(4, d);
  const placed = c.map((f, i) => ({id: i + 1, active: i === 3, frame: [f.left, f.top, f.width, f.height]}));
  placed.splice(1, 1);
  assert.deepEqual(nextWindowBounds(placed, d), c[1]);
});
