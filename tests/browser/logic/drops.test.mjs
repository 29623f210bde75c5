// What files dragged over the page would do, and where a new document's
// window stands (the drop feedback's outline). Pure: no browser.
import {test} from "node:test";
import assert from "node:assert/strict";
import {dropVerdict} from "../../../viewer/web/transfer.js";
import {windowBounds} from "../../../viewer/web/documents.js";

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

test("document windows cascade, one size for all, never smaller than a title and some pages", () => {
  const d = {width: 1200, height: 900, menuBar: 22};
  const rows = [
    // i, count, bounds
    [0, 1, {left: 8, top: 30, width: 1184, height: 862}],
    [0, 2, {left: 8, top: 30, width: 1160, height: 838}],
    [1, 2, {left: 32, top: 54, width: 1160, height: 838}],
    [3, 4, {left: 80, top: 102, width: 1112, height: 790}],
    [15, 16, {left: 368, top: 390, width: 824, height: 502}],
    [0, 60, {left: 8, top: 30, width: 200, height: 526}],
  ];
  for (const [i, count, bounds] of rows) assert.deepEqual(windowBounds(i, count, d), bounds, `${i} of ${count}`);
});
