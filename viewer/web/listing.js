// A folder's listing as kvhost sends it ("listing"), shown in a chooser's
// list the one way: "..", then folders and files by name; a click on a
// folder lists it, and what a file's row does is the chooser's.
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
