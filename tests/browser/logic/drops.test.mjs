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
    [0, 1, {left: 20, top: 32, width: 1160, height: 848}],
    [0, 2, {left: 20, top: 32, width: 1136, height: 824}],
    [1, 2, {left: 44, top: 56, width: 1136, height: 824}],
    [3, 4, {left: 92, top: 104, width: 1088, height: 776}],
    [0, 60, {left: 20, top: 32, width: 200, height: 120}],
  ];
  for (const [i, count, bounds] of rows) assert.deepEqual(windowBounds(i, count, d), bounds, `${i} of ${count}`);
});
