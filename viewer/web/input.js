// The person's keys and mouse. A key goes to one owner: the first of the
// ranked list below that takes it; each owner is registered by the module
// that has it (registerKeyOwner) with whether it is up and what it does.
import {$} from "./dom.js";
import {send} from "./connection.js";

// The platform's key codes of the named keys; a printable key is its code point.
const keyCodes = {Tab: 9, Enter: 13, Escape: 27, Backspace: 8, Delete: 127,
                  ArrowLeft: 28, ArrowRight: 29, ArrowUp: 30, ArrowDown: 31, Home: 1, End: 4};

export function platformCode(key) {
  const code = keyCodes[key];
  if (code === undefined && [...key].length === 1) return key.codePointAt(0);
  return code;
}

// The keys an open menu takes.
const menuKeyNames = new Set(["ArrowDown", "ArrowUp", "ArrowLeft", "ArrowRight", "Enter", "Escape", "F10"]);

// The keys a pop-up that has the keyboard takes.
const popupKeyNames = new Set([" ", "ArrowDown", "ArrowUp", "ArrowLeft", "ArrowRight"]);

// The keys that move through a document's pages.
const pageKeyNames = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown"]);

// The owners of a key, highest first. up[name] says whether that owner is up
// now (for "shortcut": whether the key is a shortcut in reach).
export const keyOwners = [
  // The plug-in's chooser is modal over everything: every key is its own.
  {name: "chooser", takes: (key, up) => up.chooser},
  // One of the page's own boxes (Open, Go to Page, a note, a progress).
  {name: "box", takes: (key, up) => up.box},
  // An open pop-up list takes the keys that move in it, choose and close it.
  {name: "popuplist", takes: (key, up) => up.popuplist && ["ArrowUp", "ArrowDown", "Enter", "Escape", " "].includes(key)},
  // An open menu takes the keys that move through it, choose and close it;
  // any other key goes on down the list.
  {name: "menu", takes: (key, up) => up.menu && menuKeyNames.has(key)},
  // The File menu's shortcuts.
  {name: "shortcut", takes: (key, up) => up.shortcut},
  // F10 opens the menu bar while its menus are in reach.
  {name: "menubar", takes: (key, up) => up.menubar && key === "F10"},
  // A pop-up that has the keyboard in the active window: Space and the
  // arrows open its list (none changes its value unseen).
  {name: "popup", takes: (key, up) => up.popup && popupKeyNames.has(key)},
  // A platform window, or the dialog a command was just chosen for: keys
  // typed then belong to it, and kvhost queues them (type-ahead).
  {name: "dialog", takes: (key, up) => up.dialog && platformCode(key) !== undefined},
  // The arrows, Home, End, Page Up and Page Down move through the active document's pages.
  {name: "pages", takes: (key, up) => up.pages && pageKeyNames.has(key)},
];

// The name of the owner that takes the key, or null.
export function keyOwner(key, up) {
  const owner = keyOwners.find((o) => o.takes(key, up));
  return owner ? owner.name : null;
}

const owners = new Map();  // name -> {up(e), handle(e)}

export function registerKeyOwner(name, owner) {
  if (!keyOwners.some((o) => o.name === name)) throw new Error(`no key owner is ranked as ${name}`);
  owners.set(name, owner);
}

function onKey(e) {
  const up = {};
  for (const [name, owner] of owners) up[name] = !!owner.up(e);
  const name = keyOwner(e.key, up);
  if (name) owners.get(name).handle(e);
}

// Keys typed just after a command was chosen belong to the dialog it opens,
// as a desktop event queue would have them.
const typeAheadMs = 2000;
let commandSentAt = -Infinity;

export function commandSent() {
  commandSentAt = performance.now();
}

export function expectingDialog() {
  return performance.now() - commandSentAt < typeAheadMs;
}

// The dialog is up: keys go to it from now on, not by type-ahead.
export function dialogShown() {
  commandSentAt = -Infinity;
}

// A point of a mouse event on the desktop.
export function desktopPoint(e) {
  const r = $("#desktop").getBoundingClientRect();
  return {x: Math.round(e.clientX - r.left), y: Math.round(e.clientY - r.top)};
}

export function mods(e) {
  return (e.shiftKey ? 1 : 0) | (e.ctrlKey || e.metaKey ? 2 : 0) | (e.altKey ? 4 : 0);
}

export function sendKey(e) {
  send({kind: "key", char: platformCode(e.key), mods: mods(e)});
}

export function sendMouse(type, e) {
  const p = desktopPoint(e);
  send({kind: "mouse", type, x: p.x, y: p.y, clicks: Math.min(3, Math.max(1, e.detail || 1)), mods: mods(e)});
}

// A press on a platform window: its release goes back wherever it happens.
let pressed = false;

export function pressedOnWindow(e) {
  pressed = true;
  sendMouse("down", e);
}

export function listen() {
  document.addEventListener("keydown", onKey);
  document.addEventListener("mouseup", (e) => {
    if (!pressed) return;
    pressed = false;
    e.preventDefault();
    sendMouse("up", e);
  });
}
