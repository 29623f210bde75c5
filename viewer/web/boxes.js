// The page's own modal boxes (the Open box, Go to Page, a note, a task's
// progress), built here the one way: over everything in #overlay, one at a
// time. The box up has the keyboard: Escape closes it, and Return does what
// the box says it does.
import {$, el} from "./dom.js";

let enterOf = null;  // what Return does in the box up: (e) => void
let keyOf = null;    // the box's own keys: (e) => true when it took the key

// Shows a box of class cls holding parts (elements), with what Return does
// in it and the keys it takes itself. A box shown replaces the one up.
export function showBox(cls, parts, onEnter = null, onKey = null) {
  const o = $("#overlay");
  o.textContent = "";
  o.hidden = false;
  const box = el("div", cls);
  box.append(...parts);
  o.appendChild(box);
  enterOf = onEnter;
  keyOf = onKey;
  return box;
}

export function closeBox() {
  const o = $("#overlay");
  o.hidden = true;
  o.textContent = "";
  enterOf = null;
  keyOf = null;
}

export function boxUp() {
  return !$("#overlay").hidden;
}

export function button(text, onclick) {
  const b = el("button", "", text);
  b.onclick = onclick;
  return b;
}

export function buttonRow(...buttons) {
  const row = el("div", "buttons");
  row.append(...buttons);
  return row;
}

// Tab and Shift+Tab go round the controls of box and never leave it.
export function keepTab(box, e) {
  const stops = [...box.querySelectorAll("input, button, [tabindex]")]
    .filter((x) => !x.disabled && x.offsetParent !== null && x.tabIndex >= 0);
  e.preventDefault();
  if (!stops.length) return;
  const at = stops.indexOf(document.activeElement);
  const step = e.shiftKey ? -1 : 1;
  stops[at < 0 ? (step > 0 ? 0 : stops.length - 1) : (at + step + stops.length) % stops.length].focus();
}

// The key owner a box is.
export const boxKeys = {
  up: boxUp,
  handle(e) {
    if (e.key === "Tab") return keepTab($("#overlay"), e);
    if (keyOf && keyOf(e)) { e.preventDefault(); return; }
    if (e.key === "Escape") closeBox();
    else if (e.key === "Enter" && enterOf) enterOf(e);
  },
};

// A short note from the page, with OK (and a link to follow, if given).
export function showNote(text, link) {
  const parts = [el("div", "text", text)];
  if (link) {
    const a = el("a", "", link);
    a.href = link;
    a.target = "_blank";
    a.rel = "noopener noreferrer";
    parts.push(a);
  }
  const ok = button("OK", closeBox);
  showBox("chooser note", [...parts, buttonRow(ok)]);
  ok.focus();
}

// A box saying how far a long task is, with a Cancel.
export function showProgress(text, onCancel) {
  const line = el("div", "text", text);
  const bar = el("progress");
  bar.max = 1;
  bar.value = 0;
  const cancel = button("Cancel", () => { closeBox(); onCancel(); });
  const box = showBox("chooser note progress", [line, bar, buttonRow(cancel)]);
  cancel.focus();
  return {
    set(t, done) { line.textContent = t; if (done !== undefined) bar.value = done; },
    close() { if (box.isConnected) closeBox(); },
  };
}
