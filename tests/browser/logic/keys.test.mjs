// Which owner takes a key when several are up: the plug-in's chooser over
// the page's boxes over an open menu over the File shortcuts over a platform
// window over the document's pages. Pure: no browser.
import {test} from "node:test";
import assert from "node:assert/strict";
import {keyOwner} from "../../../viewer/web/input.js";

test("the ranked key owners: who takes Escape, Return and the others when they overlap", () => {
  const all = {chooser: true, box: true, popuplist: true, menu: true, shortcut: true, menubar: true, popup: true, dialog: true,
               pages: true};
  const cases = [
    // what is up, the key, who takes it
    [{chooser: true, box: true, menu: true}, "Escape", "chooser"],
    [{chooser: true, box: true, menu: true}, "Enter", "chooser"],
    [{chooser: true, menu: true}, "Escape", "chooser"],
    [{chooser: true, dialog: true}, "Enter", "chooser"],
    [all, "a", "chooser"],
    [{box: true, menu: true}, "Escape", "box"],
    [{box: true, menu: true}, "Enter", "box"],
    [{box: true, dialog: true, pages: true}, "ArrowDown", "box"],
    [{popuplist: true, dialog: true}, "Escape", "popuplist"],
    [{popuplist: true, dialog: true}, "Enter", "popuplist"],
    [{popuplist: true, dialog: true}, "ArrowDown", "popuplist"],
    [{popuplist: true, dialog: true}, "Tab", "dialog"],
    [{popuplist: true, popup: true, dialog: true}, " ", "popuplist"],
    [{popuplist: true, popup: true, dialog: true}, "ArrowUp", "popuplist"],
    // a pop-up that has the keyboard: Space and the arrows open its list, no
    // arrow changes its value unseen; Tab, Return and Escape are the dialog's
    [{popup: true, dialog: true}, " ", "popup"],
    [{popup: true, dialog: true}, "ArrowDown", "popup"],
    [{popup: true, dialog: true}, "ArrowUp", "popup"],
    [{popup: true, dialog: true}, "ArrowLeft", "popup"],
    [{popup: true, dialog: true}, "ArrowRight", "popup"],
    [{popup: true, dialog: true}, "Tab", "dialog"],
    [{popup: true, dialog: true}, "Enter", "dialog"],
    [{popup: true, dialog: true}, "Escape", "dialog"],
    [{popup: true, dialog: true}, "a", "dialog"],
    [{box: true, popup: true, dialog: true}, " ", "box"],
    [{box: true, popuplist: true}, "Escape", "box"],
    [{menu: true}, "Escape", "menu"],
    [{menu: true, dialog: true}, "Escape", "menu"],
    // an open menu takes the keys that move through it, choose and close it;
    // any other key goes on to a window or nowhere
    [{menu: true}, "Enter", "menu"],
    [{menu: true, dialog: true}, "Enter", "menu"],
    [{menu: true, dialog: true, pages: true}, "ArrowDown", "menu"],
    [{menu: true, pages: true}, "ArrowLeft", "menu"],
    [{menu: true, menubar: true}, "F10", "menu"],
    [{menu: true}, "a", null],
    [{menu: true, dialog: true}, "a", "dialog"],
    [{menubar: true}, "F10", "menubar"],
    [{menubar: true, dialog: true}, "F10", "menubar"],
    [{box: true, menubar: true}, "F10", "box"],
    [{menubar: true, pages: true}, "ArrowDown", "pages"],
    [{menu: true, shortcut: true}, "s", "shortcut"],
    [{shortcut: true, dialog: true}, "s", "shortcut"],
    [{dialog: true}, "Escape", "dialog"],
    [{dialog: true}, "Enter", "dialog"],
    [{dialog: true, pages: true}, "ArrowDown", "dialog"],
    // a key the platform has no code for goes to no window
    [{dialog: true}, "Shift", null],
    [{dialog: true}, "F5", null],
    [{pages: true}, "ArrowUp", "pages"],
    [{pages: true}, "ArrowRight", "pages"],
    [{pages: true}, "Home", "pages"],
    [{pages: true}, "End", "pages"],
    [{pages: true}, "PageUp", "pages"],
    [{pages: true}, "PageDown", "pages"],
    [{dialog: true, pages: true}, "Home", "dialog"],
    [{box: true, pages: true}, "PageDown", "box"],
    [{pages: true}, "Enter", null],
    [{pages: true}, "Escape", null],
    [{}, "Escape", null],
    [{}, "Enter", null],
  ];
  for (const [up, key, owner] of cases)
    assert.equal(keyOwner(key, up), owner, `${key} with ${JSON.stringify(up)} up`);
});
