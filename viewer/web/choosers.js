// The two file choosers: the Open box (the page's own File > Open, one of
// its boxes) and the plug-in's chooser (a plug-in dialog's "Choose..."
// button, or kvhost's Save As), which kvhost publishes in the state and
// which is modal over every window until it is answered.
import {$, el} from "./dom.js";
import {button, buttonRow, closeBox, keepTab, showBox} from "./boxes.js";
import {fillListing, joinPath, listingKey, listingNote, newListing, selectNone, selectRow} from "./listing.js";
import {activeDoc, store} from "./store.js";
import {registerItem, closeMenus} from "./menus.js";
import {send} from "./connection.js";

// ---- The Open box
//
// A click selects a file and a double click opens it, as in the dialogs'
// chooser: opened on the first click, the second would land on the window
// under the box and bring that one forward instead.

let openBox = null;  // {path, list, why, open, selected} while it is up

function showOpenBox() {
  const path = el("input");
  path.className = "dir";
  const list = newListing();
  const why = el("div", "why");
  const open = button("Open", () => { if (openBox.selected) openChosen(openBox.selected); });
  open.disabled = true;
  const box = showBox("chooser", [el("div", "", "Open a PDF file"), path, list, why,
                                  buttonRow(button("Cancel", closeBox), open)], (e) => {
    if (openBox.selected && e.target !== path && e.target.tagName !== "BUTTON") openChosen(openBox.selected);
  }, (e) => listingKey(e, list, path));
  path.addEventListener("keydown", (e) => {
    if (e.key !== "Enter") return;
    // A PDF file's path typed is opened (kvhost says why, when it cannot be); anything else is a folder to list.
    if (namesPdf(path.value)) openChosen(path.value.trim());
    else send({kind: "list", dir: path.value});
  });
  openBox = {box, path, list, why, open, selected: ""};
  list.focus();
  send({kind: "list", dir: ""});
}

// Whether a path typed names a PDF file (by its name) rather than a folder.
export function namesPdf(typed) {
  return /\.pdf$/i.test(typed.trim());
}

function openChosen(full) {
  send({kind: "open", path: full});
  closeBox();
}

function showOpenListing(m) {
  const b = openBox;
  if (!b || !b.box.isConnected) return;
  b.path.value = m.dir;
  b.why.textContent = listingNote(m);
  b.selected = "";
  b.open.disabled = true;
  fillListing(b.list, m, (row, en, full) => {
    row.onclick = () => {
      b.selected = full;
      selectRow(row);
      b.open.disabled = false;
    };
    row.ondblclick = () => openChosen(full);
  });
}

registerItem("page:open", {title: "Open...", enabled: () => true, perform: showOpenBox});

// ---- The plug-in's chooser
//
// The answer goes back as a "choose" message, which kvhost checks. A file is
// chosen by a double click or selected and the action button; a folder
// chooser chooses the folder it shows; Save As takes a name in the folder
// shown.

let shown = null;  // the chooser shown: {id, kind, dir, selected, path, list, why, action, listError, name, ...}

export function chooserUp() {
  return !!shown;
}

export function drawChooser() {
  const c = store.state.chooser;
  const o = $("#asked");
  if (!c) {
    if (shown) { shown = null; o.hidden = true; o.textContent = ""; }
    return;
  }
  if (shown && shown.id === c.id) {
    shown.why.textContent = c.error || shown.listError || "";
    showReplace(c);
    return;
  }
  closeBox();
  closeMenus();
  o.textContent = "";
  o.hidden = false;
  const box = el("div", "chooser");
  box.dataset.kind = c.kind;
  box.appendChild(el("div", "title", c.title));
  const path = el("input");
  path.className = "dir";
  const list = newListing();
  const why = el("div", "why", c.error || "");
  const action = button(c.button, () => {
    if (!shown) return;
    if (shown.kind === "folder") answer(shown.dir);
    else if (shown.kind === "save") saveNamed();
    else if (shown.selected) answer(joinPath(shown.dir, shown.selected));
  });
  action.disabled = c.kind === "file";
  const buttons = buttonRow(button("Cancel", () => answer(null)), action);
  box.append(path, list);
  let name = null;
  if (c.kind === "save") {
    // The name to save under, in the folder shown (a path typed whole is
    // taken as it is); its text selected to type over.
    const row = el("label", "name", "Save as: ");
    name = el("input");
    name.className = "name";
    name.value = c.select || "";
    row.appendChild(name);
    box.append(row);
    // A name typed is the one saved under, not a folder the arrows marked.
    name.addEventListener("input", () => selectNone(list));
  }
  const replace = el("div", "replace");
  replace.hidden = true;
  box.append(why, replace, buttons);
  o.appendChild(box);
  path.addEventListener("keydown", (e) => {
    if (e.key === "Enter") { e.preventDefault(); send({kind: "list", dir: path.value}); }
  });
  shown = {id: c.id, kind: c.kind, dir: c.dir, selected: c.select || "", path, list, why, action, listError: "",
           name, replace, buttons, offered: c.select || "", box};
  if (!name) list.focus();
  if (name) {
    focusName(shown);
    // A folder clicked goes into it and leaves the keyboard in the name: what
    // is typed next is the name saved under, not lost on the list.
    list.addEventListener("mousedown", (e) => { if (e.target.closest(".entry")) e.preventDefault(); });
    list.addEventListener("click", (e) => { if (e.target.closest(".entry.dir")) focusName(shown); });
  }
  showReplace(c);
  send({kind: "list", dir: c.dir});
}

// The name field has the keyboard, its name without ".pdf" selected to type over.
function focusName(a) {
  if (!a || !a.name) return;
  const name = a.name;
  name.focus();
  const dot = name.value.toLowerCase().endsWith(".pdf") ? name.value.length - 4 : name.value.length;
  name.setSelectionRange(0, dot);
}

function saveNamed() {
  const typed = shown.name.value.trim();
  if (!typed) { shown.why.textContent = "Type a name for the file."; return; }
  const whole = typed.startsWith("/") ? typed : joinPath(shown.dir, typed);
  if (typed.endsWith("/")) {
    // A folder typed (its closing slash says so): the chooser goes into it,
    // offering the name it offered before.
    shown.name.value = shown.offered;
    shown.name.select();
    send({kind: "list", dir: whole});
    return;
  }
  answer(whole);
}

// kvhost asks before a save replaces a file: the same answer again replaces
// it. Cancel (the default) goes back to the name.
function showReplace(c) {
  const a = shown;
  if (!a || !a.replace) return;
  // Each time kvhost asks is a question of its own: one dismissed stays so.
  const key = c.confirm ? `${c.asks}:${c.confirm}` : "";
  const asking = key !== "" && key !== a.dismissed;
  a.replace.hidden = !asking;
  a.buttons.hidden = asking;
  if (!asking) { a.confirming = null; return; }
  if (a.confirming === key) return;
  a.confirming = key;
  a.replace.textContent = "";
  const file = c.confirm.split("/").pop();
  const folder = c.confirm.slice(0, c.confirm.length - file.length - 1) || "/";
  a.replace.appendChild(el("div", "question", `\u201c${file}\u201d already exists in ${folder}. Replace it?`));
  const no = button("Cancel", () => {
    a.dismissed = key;
    a.confirming = null;
    a.replace.hidden = true;
    a.buttons.hidden = false;
    if (a.name) a.name.focus();
  });
  const yes = button("Replace", () => answer(c.confirm, true));
  a.replace.appendChild(buttonRow(no, yes));
  a.replaceNo = no;
  no.focus();
}

function answer(path, replace = false) {
  if (!shown || !store.driving) return;
  const m = {kind: "choose", chooser: shown.id};
  if (path !== null) m.path = path;
  if (replace) m.replace = 1;
  send(m);
}

function showChooserListing(m) {
  const a = shown;
  if (a.dir !== m.dir) a.selected = "";
  a.dir = m.dir;
  a.path.value = m.dir;
  a.listError = listingNote(m);
  a.why.textContent = (store.state.chooser && store.state.chooser.error) || a.listError;
  const entries = fillListing(a.list, m, (row, en, full) => {
    if (a.kind === "save") {
      row.onclick = () => { a.name.value = en.name; a.name.focus(); };
    } else if (a.kind === "file") {
      const select = () => {
        a.selected = en.name;
        selectRow(row);
        a.action.disabled = false;
      };
      row.onclick = select;
      row.ondblclick = () => { select(); answer(full); };
      if (en.name === a.selected) row.classList.add("selected");
    }
  }, a.kind === "folder" ? " other" : "");
  if (a.kind === "file") a.action.disabled = !entries.some((en) => !en.dir && en.name === a.selected);
  const sel = a.list.querySelector(".selected");
  if (sel) sel.scrollIntoView({block: "nearest"});
}

// The key owner the plug-in's chooser is: Escape cancels, Return chooses (or
// goes into the folder the arrows marked), the listing takes the arrows and
// typing, and Tab goes round its controls; while it asks whether to replace
// a file, Escape or Return keep the file.
export const chooserKeys = {
  up: chooserUp,
  handle(e) {
    if (shown.confirming) {
      if (e.key === "Escape" || (e.key === "Enter" && e.target.tagName !== "BUTTON")) {
        e.preventDefault();
        shown.replaceNo.click();
      }
      return;
    }
    if (e.key === "Tab") keepTab(shown.box, e);
    else if (e.key === "Escape") { e.preventDefault(); answer(null); }
    else if (e.target.tagName !== "BUTTON" && listingKey(e, shown.list, shown.path)) e.preventDefault();
    else if (e.key === "Enter" && e.target !== shown.path) { e.preventDefault(); shown.action.click(); }
  },
};

// A listing goes to the chooser up: the plug-in's, else the Open box.
export function showListing(m) {
  if (shown) return showChooserListing(m);
  showOpenListing(m);
}

// Save As is kvhost's: it asks with the plug-in's chooser of kind "save".
registerItem("page:saveas", {
  title: "Save As...",
  enabled: (s) => !!s.doc,
  perform() {
    const doc = activeDoc();
    if (doc) send({kind: "saveAs", doc: doc.id, path: ""});
  },
});
