// The menu bar: the host's menus with the page's own items, and the tool
// bar. A page item is registered (registerItem) by the module that performs
// it; the layout below says where it goes.
import {$, el} from "./dom.js";
import {send, withToken} from "./connection.js";
import {activeDoc, store} from "./store.js";
import {commandSent} from "./input.js";

// Where the page's items go in each menu: after the host's own items, each
// group after a separator. A name ending in ":*" is a list of items.
const layout = {
  File: [["page:save", "page:saveas", "page:download", "page:print"], ["page:quit"]],
  View: [["page:view:width", "page:view:page", "page:view:actual"], ["page:view:goto"]],
  Window: [["page:window:tile", "page:window:cascade"], ["page:window:*"]],
};
// The host's items the page performs itself, in their place.
const replacing = {File: {Open: "page:open"}};
// The File menu's shortcuts (the key with Ctrl) and how a menu shows them;
// Close is the host's own item.
const shortcuts = {o: "page:open", s: "page:save", S: "page:saveas", w: "Close", q: "page:quit"};
const keysShown = {"page:open": "Ctrl+O", "page:save": "Ctrl+S", "page:saveas": "Ctrl+Shift+S",
                   Close: "Ctrl+W", "page:quit": "Ctrl+Q"};

const items = new Map();  // name -> {title, enabled(s), marked(s)?, perform(name)} or {list(s), perform(name)}

// An item the page performs. A list's items are named by its name with the
// "*" replaced; it performs each by that name.
export function registerItem(name, item) {
  items.set(name, item);
}

function performer(name) {
  if (items.has(name)) return items.get(name);
  const list = name.replace(/:[^:]*$/, ":*");
  return list !== name && items.has(list) ? items.get(list) : null;
}

// What a menu's page items are decided on: the active document, the open
// documents, and the zoom of the active document's view (undefined without one).
let zoomOf = () => undefined;

export function seeZoomWith(fn) {
  zoomOf = fn;
}

export function situation() {
  const doc = activeDoc();
  return {doc, docs: store.state ? store.state.docs : [], zoom: doc ? zoomOf(doc.id) : undefined};
}

// Whether the menus and their shortcuts are in reach: no modal dialog is up
// and this tab drives.
export function menusInReach(state, driving) {
  return !!state && !state.modal && driving;
}

// A host menu with the page's items: {name, title, items: [{name, title,
// enabled, marked, keys, items, sep}]}. Pure but for the registered items.
export function pageMenu(menu, s) {
  const own = replacing[menu.name] || {};
  const out = menu.items.map((it) => (own[it.name] ? {name: own[it.name], title: it.title, enabled: true} : it));
  for (const group of layout[menu.name] || []) {
    const shown = [];
    for (const name of group) {
      const item = items.get(name);
      if (!item) continue;
      if (item.list) shown.push(...item.list(s));
      else shown.push({name, title: item.title, enabled: !!item.enabled(s), ...(item.marked ? {marked: !!item.marked(s)} : {})});
    }
    if (shown.length && out.length) out.push({sep: true});
    out.push(...shown);
  }
  return {...menu, items: out};
}

let openMenu = null;
let titles = [];  // the menu bar's titles, each with its menu: [{t, menu}]

export function menuOpen() {
  return !!openMenu;
}

export function drawMenus() {
  const state = store.state;
  const bar = $("#menus");
  bar.textContent = "";
  titles = [];
  for (const menu of state.menus) {
    const t = document.createElement("div");
    t.className = "menutitle";
    t.textContent = menu.title;
    t.dataset.name = menu.name;
    t.addEventListener("mousedown", (e) => {
      e.stopPropagation();
      if (!menusInReach(store.state, store.driving)) return;
      if (openMenu === t) { closeMenus(); return; }
      openTitle(titles.findIndex((x) => x.t === t));
    });
    bar.appendChild(t);
    titles.push({t, menu});
  }
}

// Opens the i-th menu of the bar, closing the one open.
function openTitle(i) {
  closeMenus();
  const {t, menu} = titles[i];
  t.classList.add("open");
  t.appendChild(buildMenu(pageMenu(menu, situation())));
  openMenu = t;
}

export function drawMenusUnlessOpen() {
  if (!openMenu) drawMenus();
}

function buildMenu(menu) {
  const m = document.createElement("div");
  m.className = "menu";
  for (const it of menu.items) {
    if (it.sep || it.title === "-") { const s = document.createElement("div"); s.className = "sep"; m.appendChild(s); continue; }
    const row = document.createElement("div");
    row.className = "item" + (it.enabled ? "" : " disabled") + (it.items ? " sub" : "");
    row.textContent = (it.marked ? "\u2713 " : "") + it.title;
    const keys = keysShown[it.name] || (it.shortcut ? "Ctrl+" + it.shortcut.toUpperCase() : "");
    if (keys && !it.items) {
      row.classList.add("keyed");
      row.appendChild(el("span", "keys", keys));
    }
    if (it.items) row.appendChild(buildMenu(it));
    else {
      row.addEventListener("mouseup", (e) => {
        e.stopPropagation();
        choose(it);
      });
      rowItems.set(row, it);
    }
    row.addEventListener("mousedown", (e) => e.stopPropagation());
    // The mouse over an item takes the keyboard's mark: one item is marked
    // at a time, and a submenu under it opens for the keys too.
    row.addEventListener("mouseenter", () => pointAt(m, row));
    m.appendChild(row);
  }
  return m;
}

const rowItems = new WeakMap();  // a menu row -> the item it chooses

function choose(it) {
  if (!it.enabled) return;
  closeMenus();
  chooseItem(it.name);
}

export function closeMenus() {
  if (!openMenu) return;
  openMenu = null;
  drawMenus();
}

// An item chosen: the page's own it performs, the host's goes to kvhost
// (and the keys typed next to the dialog it may open).
export function chooseItem(name) {
  const item = performer(name);
  if (item) return item.perform(name);
  commandSent();
  send({kind: "menu", item: name});
}

// The File menu's item a key with Ctrl names, when the menus are in reach.
function shortcutOf(e) {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || !menusInReach(store.state, store.driving)) return undefined;
  const key = e.key.length === 1 ? (e.shiftKey ? e.key.toUpperCase() : e.key.toLowerCase()) : "";
  return shortcuts[key];
}

// The row a step from row from among rows (each "sep" or "item"), round
// and over the separators; -1 when there is none. From -1, the first
// (step 1) or the last.
export function nextRow(rows, from, step) {
  const n = rows.length;
  for (let k = 1; k <= n; ++k) {
    const i = from < 0 ? (step > 0 ? k - 1 : n - k) : (((from + step * k) % n) + n) % n;
    if (rows[i] !== "sep") return i;
  }
  return -1;
}

// The menu the keyboard is in: the deepest one opened, and its rows.
function keyedMenu() {
  let m = openMenu.querySelector(":scope > .menu");
  for (let sub = m.querySelector(":scope > .item.keyopen > .menu"); sub; sub = sub.querySelector(":scope > .item.keyopen > .menu"))
    m = sub;
  return m;
}

function rowsOf(m) {
  return [...m.children];
}

const kindsOf = (m) => rowsOf(m).map((r) => (r.classList.contains("sep") ? "sep" : "item"));

// Marks the first item of menu m.
function markFirst(m) {
  markRow(m, nextRow(kindsOf(m), -1, 1));
}

function markRow(m, i) {
  rowsOf(m).forEach((r, k) => r.classList.toggle("hot", k === i));
}

// The mouse came over row of menu m: it is the one marked there, another
// row's submenu closes and its own opens; the menus under it lose their mark.
function pointAt(m, row) {
  rowsOf(m).forEach((r) => {
    r.classList.toggle("hot", r === row);
    r.classList.toggle("keyopen", r === row && r.classList.contains("sub"));
  });
  for (const sub of row.querySelectorAll(".menu")) {
    if (sub.parentNode !== row) continue;
    for (const r of rowsOf(sub)) r.classList.remove("hot", "keyopen");
  }
}

// The keys of an open menu: Up and Down move through its items, Right opens
// a submenu or goes to the next menu, Left closes a submenu or goes to the
// one before, Return chooses, Escape closes a submenu or the menu, and F10
// closes the menu.
function menuKey(e) {
  e.preventDefault();
  const m = keyedMenu();
  const rows = rowsOf(m);
  const at = rows.findIndex((r) => r.classList.contains("hot"));
  const hot = rows[at];
  const inSub = m.parentNode !== openMenu;
  const bar = titles.findIndex((x) => x.t === openMenu);
  const key = e.key;
  if (key === "ArrowDown" || key === "ArrowUp") {
    markRow(m, nextRow(kindsOf(m), at, key === "ArrowDown" ? 1 : -1));
  } else if ((key === "ArrowRight" || key === "Enter") && hot && hot.classList.contains("sub")) {
    hot.classList.add("keyopen");
    markFirst(hot.querySelector(":scope > .menu"));
  } else if (key === "ArrowLeft" && inSub) {
    m.parentNode.classList.remove("keyopen");
    markRow(m, -1);
  } else if (key === "ArrowRight" || key === "ArrowLeft") {
    openTitle((bar + (key === "ArrowRight" ? 1 : titles.length - 1)) % titles.length);
    markFirst(keyedMenu());
  } else if (key === "Enter") {
    if (hot && rowItems.has(hot)) choose(rowItems.get(hot));
  } else if (key === "Escape" && inSub) {
    m.parentNode.classList.remove("keyopen");
    markRow(m, -1);
  } else {
    closeMenus();
  }
}

// The key owners the menus are: an open menu, the menu bar (F10, or Alt
// pressed and let go alone, opens its first menu), and the File menu's
// shortcuts.
export const menuKeys = {
  up: () => !!openMenu,
  handle: menuKey,
};

export const menuBarKeys = {
  up: () => menusInReach(store.state, store.driving) && titles.length > 0,
  handle(e) {
    e.preventDefault();
    openBar();
  },
};

function openBar() {
  openTitle(0);
  markFirst(keyedMenu());
}

export const shortcutKeys = {
  up: (e) => shortcutOf(e) !== undefined,
  handle(e) {
    const name = shortcutOf(e);
    e.preventDefault();
    closeMenus();
    const file = store.state.menus.find((m) => m.name === "File");
    const item = file && pageMenu(file, situation()).items.find((it) => it.name === name);
    if (item && item.enabled) chooseItem(name);
  },
};

export function drawToolbar() {
  const state = store.state;
  const bar = $("#toolbar");
  bar.textContent = "";
  for (const b of state.toolbar) {
    const btn = document.createElement("button");
    btn.title = b.help;
    btn.disabled = !b.enabled || state.modal;
    if (b.icon) {
      const icon = document.createElement("img");
      icon.src = withToken(b.icon);
      icon.alt = "";
      btn.appendChild(icon);
    }
    btn.appendChild(document.createTextNode(b.help || b.name));
    // Open and Print are the page's own (its Open box, the browser's print).
    const own = {Open: "page:open", Print: "page:print"}[b.name];
    btn.onclick = () => {
      if (own) return chooseItem(own);
      commandSent();
      send({kind: "tool", button: b.name});
    };
    bar.appendChild(btn);
  }
}

// Alt pressed and let go with no other key between opens the menu bar, or
// closes the menu open.
let altAlone = false;

export function listen() {
  document.addEventListener("mousedown", () => closeMenus());
  document.addEventListener("keydown", (e) => { altAlone = e.key === "Alt" && (!e.repeat || altAlone); }, true);
  document.addEventListener("keyup", (e) => {
    if (e.key !== "Alt" || !altAlone) return;
    altAlone = false;
    e.preventDefault();
    if (openMenu) closeMenus();
    else if (menuBarKeys.up() && !document.querySelector("#overlay:not([hidden]), #asked:not([hidden])")) openBar();
  });
}
