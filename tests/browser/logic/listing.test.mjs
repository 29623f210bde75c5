// A chooser's list from the keyboard: the row an arrow moves to, and the
// name a typed beginning jumps to. Pure: no browser.
import {test} from "node:test";
import assert from "node:assert/strict";
import {jumpIndex, stepIndex} from "../../../viewer/web/listing.js";
import {namesPdf} from "../../../viewer/web/choosers.js";

test("the arrows move the selection one row, held at either end", () => {
  const cases = [
    // count, from, step, to
    [4, -1, 1, 0],
    [4, -1, -1, 0],
    [4, 0, 1, 1],
    [4, 3, 1, 3],
    [4, 0, -1, 0],
    [4, 2, -1, 1],
    [0, -1, 1, -1],
  ];
  for (const [count, from, step, to] of cases) assert.equal(stepIndex(count, from, step), to, `${step} from ${from} of ${count}`);
});

test("a name typed jumps to the first that begins with it, case aside", () => {
  const names = ["", "alpha", "Beta.pdf", "beta2.pdf", "gamma.pdf"];
  const cases = [["a", 1], ["al", 1], ["b", 2], ["BETA2", 3], ["g", 4], ["x", -1], ["", -1], ["..", -1]];
  for (const [typed, at] of cases) assert.equal(jumpIndex(names, typed), at, `"${typed}"`);
});

test("a path typed in the Open box names a PDF file to open, or a folder to list", () => {
  const cases = [["/a/b.pdf", true], ["/a/B.PDF ", true], ["/a/b", false], ["/a/b.pdf/", false], ["/a/pdf", false], ["", false]];
  for (const [typed, pdf] of cases) assert.equal(namesPdf(typed), pdf, `"${typed}"`);
});
