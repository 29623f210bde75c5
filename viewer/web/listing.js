// A folder's listing as kvhost sends it ("listing"), shown in a chooser's
// list the one way: "..", then folders and files by name; a click on a
// folder lists it, and what a file's row does is the chooser's. The
// keyboard works it too (listingKey).
import {el} from "./dom.js";
import {send} from "./connection.js";

export function joinPath(dir, name) {
  return dir.replace(/\/$/, "") + "/" + name;
}

// A name's bytes that are not UTF-8 come as U+F780..U+F7FF (PROTOCOL.md): the
// name keeps them for opening, and shows them as U+FFFD.
export function shownName(name) {
  return name.replace(/[\uF780-\uF7FF]/g, "\uFFFD");
}

// What the listing says under it: its error, or that it is cut short.
export function listingNote(m) {
  if (m.error) return m.error;
  if (!m.more) return "";
  return `Only the first ${m.entries.length} of ${m.entries.length + m.more} entries are shown: type the path of ` +
         "one that is missing.";
}

// A chooser's list: the keyboard can be in it (listingKey).
export function newListing() {
  const list = el("div", "entries");
  list.tabIndex = 0;
  return list;
}

// Fills list with the listing m; fileRow(row, entry, fullPath) gives a
// file's row what it does, fileClass its look. Returns the entries shown.
export function fillListing(list, m, fileRow, fileClass = "") {
  list.textContent = "";
  const up = el("div", "entry dir", "..");
  up.onclick = () => send({kind: "list", dir: m.parent});
  list.appendChild(up);
  const entries = m.entries.slice().sort((a, b) => (b.dir - a.dir) || a.name.localeCompare(b.name));
  for (const en of entries) {
    const row = el("div", "entry" + (en.dir ? " dir" : fileClass), shownName(en.name));
    const full = joinPath(m.dir, en.name);
    if (en.dir) row.onclick = () => send({kind: "list", dir: full});
    else fileRow(row, en, full);
    list.appendChild(row);
  }
  return entries;
}

// Marks row as the one selected in its list.
export function selectRow(row) {
  for (const r of row.parentNode.querySelectorAll(".entry")) r.classList.toggle("selected", r === row);
}

// The row a step from from among count rows, held at either end; from -1,
// the first.
export function stepIndex(count, from, step) {
  if (!count) return -1;
  return from < 0 ? 0 : Math.max(0, Math.min(count - 1, from + step));
}

// The first of names that begins with what was typed, case aside; -1 if none.
export function jumpIndex(names, typed) {
  const t = typed.toLowerCase();
  return t ? names.findIndex((n) => n.toLowerCase().startsWith(t)) : -1;
}

let typed = "";
let typedAt = 0;

// Selects row as its click would for a file; a folder is only marked.
function pick(row) {
  if (!row) return;
  selectRow(row);
  if (!row.classList.contains("dir") && row.onclick) row.onclick();
  row.scrollIntoView({block: "nearest"});
}

// A key in a chooser with the listing list: Up and Down move the selection,
// a name typed (where no text field has the keyboard) jumps to it, Return on
// a folder selected goes into it (not from the folder field, which lists
// what is typed there), and Backspace (outside a text field) goes up. True
// when the key was taken.
export function listingKey(e, list, pathField) {
  const rows = [...list.querySelectorAll(".entry")];
  const at = rows.findIndex((r) => r.classList.contains("selected"));
  const inField = e.target.tagName === "INPUT";
  if ([...e.key].length !== 1) typed = "";  // a name typed ends at any other key
  if (e.key === "ArrowDown" || e.key === "ArrowUp") {
    pick(rows[stepIndex(rows.length, at, e.key === "ArrowDown" ? 1 : -1)]);
    return true;
  }
  if (e.key === "Enter" && at >= 0 && rows[at].classList.contains("dir") && e.target !== pathField) {
    rows[at].onclick();
    return true;
  }
  if (inField || e.ctrlKey || e.metaKey || e.altKey) return false;
  if (e.key === "Backspace" && rows.length) {
    rows[0].onclick();
    return true;
  }
  if ([...e.key].length !== 1) return false;
  const now = performance.now();
  typed = (now - typedAt < 1000 ? typed : "") + e.key;
  typedAt = now;
  const i = jumpIndex(rows.map((r) => (r.textContent === ".." ? "" : r.textContent)), typed);
  if (i >= 0) pick(rows[i]);
  return true;
}

// Marks no row of list selected (a name typed instead).
export function selectNone(list) {
  for (const r of list.querySelectorAll(".entry.selected")) r.classList.remove("selected");
}
