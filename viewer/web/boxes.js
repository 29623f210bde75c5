// The page's own modal boxes (the Open box, Go to Page, a note, a task's
// progress), built here the one way: over everything in #overlay, one at a
// time. The box up has the keyboard: Escape closes it, and Return does what
// the box says it does.
import {$, el} from "./dom.js";

let enterOf = null;  // what Return does in the box up: (e) => void

// Shows a box of class cls holding parts (elements), with what Return does
// in it. A box shown replaces the one up.
export function showBox(cls, parts, onEnter = null) {
  const o = $("#overlay");
  o.textContent = "";
  o.hidden = false;
  const box = el("div", cls);
  box.append(...parts);
  o.appendChild(box);
  enterOf = onEnter;
  return box;
}

export function closeBox() {
  const o = $("#overlay");
  o.hidden = true;
  o.textContent = "";
  enterOf = null;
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

// The key owner a box is.
export const boxKeys = {
  up: boxUp,
  handle(e) {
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
