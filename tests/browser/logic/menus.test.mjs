// Which File, View and Window items can be chosen with and without an active
// document, and while a dialog is up. Pure: no browser; the items are the
// ones the page's modules register.
import {test} from "node:test";
import assert from "node:assert/strict";
import {menusInReach, nextRow, pageMenu} from "../../../viewer/web/menus.js";
import "../../../viewer/web/documents.js";
import "../../../viewer/web/choosers.js";
import "../../../viewer/web/print.js";
import "../../../viewer/web/transfer.js";
import "../../../viewer/web/pageview.js";
import "../../../viewer/web/desktop.js";

// The host's menus as kvhost publishes them.
const host = {
  File: {name: "File", title: "File", items: [{name: "Open", title: "Open...", enabled: true},
                                               {name: "Close", title: "Close", enabled: true}]},
  View: {name: "View", title: "View", items: []},
  Window: {name: "Window", title: "Window", items: []},
};
const a = {id: 1, title: "a.pdf", active: false};
const b = {id: 2, title: "b.pdf", active: true};

// The items a person can choose in a menu: enabled ones, while the menus are in reach.
function choosable(menu, s, state, driving = true) {
  if (!menusInReach(state, driving)) return [];
  return pageMenu(host[menu], s).items.filter((it) => !it.sep && it.enabled).map((it) => it.name);
}

test("File, View and Window with and without an active document, and while a dialog is up", () => {
  const none = {doc: undefined, docs: [], zoom: undefined};
  const active = {doc: b, docs: [a, b], zoom: "page"};
  const unloaded = {doc: b, docs: [a, b], zoom: undefined};  // its view has not loaded yet
  const idle = {modal: false}, dialog = {modal: true};
  const cases = [
    ["without a document", none, idle, {
      File: ["page:open", "Close", "page:quit"],
      View: [],
      Window: [],
    }],
    ["with an active document", active, idle, {
      File: ["page:open", "Close", "page:save", "page:saveas", "page:download", "page:print", "page:quit"],
      View: ["page:view:width", "page:view:page", "page:view:actual", "page:view:goto"],
      Window: ["page:window:tile", "page:window:cascade", "page:window:1", "page:window:2"],
    }],
    ["with an active document whose view has not loaded", unloaded, idle, {
      File: ["page:open", "Close", "page:save", "page:saveas", "page:download", "page:print", "page:quit"],
      View: ["page:view:goto"],
      Window: ["page:window:tile", "page:window:cascade", "page:window:1", "page:window:2"],
    }],
    ["while a dialog is up", active, dialog, {File: [], View: [], Window: []}],
    ["while a dialog is up, without a document", none, dialog, {File: [], View: [], Window: []}],
  ];
  for (const [what, s, state, want] of cases)
    for (const menu of ["File", "View", "Window"])
      assert.deepEqual(choosable(menu, s, state), want[menu], `${menu} ${what}`);
  assert.deepEqual(choosable("File", active, idle, false), [], "a tab that only views chooses nothing");
  assert.equal(menusInReach(null, true), false, "nothing before the first state");
});

test("the menus as shown: their order, separators, marks and the empty Window", () => {
  const shown = (menu, s) => pageMenu(host[menu], s).items.map((it) =>
    it.sep ? "-" : `${it.title}${it.enabled ? "" : " (off)"}${it.marked ? " (marked)" : ""}`);
  assert.deepEqual(shown("File", {doc: undefined, docs: []}), [
    "Open...", "Close", "-", "Save (off)", "Save As... (off)", "Download (off)", "Print... (off)", "-", "Quit"]);
  assert.deepEqual(shown("View", {doc: b, docs: [a, b], zoom: "width"}), [
    "Fit Width (marked)", "Fit Page", "Actual Size (100 %)", "-", "Go to Page..."]);
  assert.deepEqual(shown("View", {doc: undefined, docs: []}), [
    "Fit Width (off)", "Fit Page (off)", "Actual Size (100 %) (off)", "-", "Go to Page... (off)"]);
  assert.deepEqual(shown("Window", {doc: b, docs: [a, b]}), [
    "Tile Windows", "Cascade Windows", "-", "a.pdf", "b.pdf (marked)"]);
  assert.deepEqual(shown("Window", {doc: undefined, docs: []}), [
    "Tile Windows (off)", "Cascade Windows (off)", "-", "No documents are open (off)"]);
});

test("the arrows move through a menu's items, round and over its separators", () => {
  const rows = ["item", "item", "sep", "item", "sep"];
  const cases = [
    // from, step, to
    [-1, 1, 0],
    [-1, -1, 3],
    [0, 1, 1],
    [1, 1, 3],
    [3, 1, 0],
    [3, -1, 1],
    [0, -1, 3],
  ];
  for (const [from, step, to] of cases) assert.equal(nextRow(rows, from, step), to, `${step} from ${from}`);
  assert.equal(nextRow(["sep"], -1, 1), -1, "a menu of separators has no item");
  assert.equal(nextRow([], -1, 1), -1, "nor has an empty one");
});
