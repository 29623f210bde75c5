// The page of kvhost --ui: it draws what kvhost publishes and sends the
// person's mouse and keys back. It decides nothing about a dialog: the
// controls drawn here do not act; a transparent layer over each window
// sends clicks and keys to the platform (PROTOCOL.md).
"use strict";

const $ = (sel) => document.querySelector(sel);
let ws = null;
let state = null;
let role = "driver";
const docViews = new Map();   // doc id -> {el, pdf, revision, asked, pages}
let openMenu = null;
let pressed = false;  // a press on a platform window: its release goes back wherever it happens

document.addEventListener("mouseup", (e) => {
  if (!pressed) return;
  pressed = false;
  e.preventDefault();
  sendMouse("up", e);
});

if (window.pdfjsLib) {
  pdfjsLib.GlobalWorkerOptions.workerSrc = "/pdfjs/pdf.worker.js";
}

function connect() {
  ws = new WebSocket(`ws://${location.host}/ws`);
  ws.onopen = () => send({kind: "hello"});
  ws.onmessage = (e) => {
    let m;
    try { m = JSON.parse(e.data); } catch (err) { return; }
    if (m.kind === "state") { state = m; draw(); }
    else if (m.kind === "role") setRole(m.role);
    else if (m.kind === "docReady") docReady(m);
    else if (m.kind === "listing") showListing(m);
    else if (m.kind === "refused") console.warn("kvhost refused:", m.why);
  };
  ws.onclose = () => setTimeout(connect, 1000);
}

function send(m) {
  if (ws && ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(m));
}

function setRole(r) {
  role = r;
  const b = $("#banner");
  if (r === "viewer") {
    b.hidden = false;
    b.textContent = "Another tab drives the windows; this one only shows them. ";
    const take = document.createElement("button");
    take.textContent = "Drive from this tab";
    take.onclick = () => send({kind: "take"});
    b.appendChild(take);
  } else {
    b.hidden = true;
  }
}

// ---- Coordinates and input

function globalPoint(e) {
  const r = $("#desktop").getBoundingClientRect();
  return {x: Math.round(e.clientX - r.left), y: Math.round(e.clientY - r.top)};
}

function mods(e) {
  return (e.shiftKey ? 1 : 0) | (e.ctrlKey || e.metaKey ? 2 : 0) | (e.altKey ? 4 : 0);
}

function sendMouse(type, e) {
  const p = globalPoint(e);
  send({kind: "mouse", type, x: p.x, y: p.y, clicks: Math.min(3, Math.max(1, e.detail || 1)), mods: mods(e)});
}

const keyCodes = {Tab: 9, Enter: 13, Escape: 27, Backspace: 8, Delete: 127,
                   ArrowLeft: 28, ArrowRight: 29, ArrowUp: 30, ArrowDown: 31};

function platformWindowUp() {
  return state && state.windows.some((w) => w.visible);
}

// Keys typed just after a command was chosen belong to the dialog it opens:
// kvhost queues them for it (type-ahead), as a desktop event queue would.
const typeAheadMs = 2000;
let commandSentAt = -Infinity;

function expectingDialog() {
  return performance.now() - commandSentAt < typeAheadMs;
}

document.addEventListener("keydown", (e) => {
  if (asked) {
    // The plug-in's chooser has the keyboard: Escape cancels, Return chooses.
    if (e.key === "Escape") { e.preventDefault(); answerAsked(null); }
    else if (e.key === "Enter" && e.target !== asked.path) { e.preventDefault(); asked.action.click(); }
    return;
  }
  if (!$("#overlay").hidden) {
    if (e.key === "Escape") closeOverlay();
    return;  // the page's own chooser has the keyboard
  }
  if (openMenu && e.key === "Escape") { closeMenus(); return; }
  let code = keyCodes[e.key];
  if (code === undefined && [...e.key].length === 1) code = e.key.codePointAt(0);
  if (code === undefined) return;
  if (platformWindowUp() || expectingDialog()) {
    e.preventDefault();
    send({kind: "key", char: code, mods: mods(e)});
    return;
  }
  const doc = activeDoc();
  if (doc && (code >= 28 && code <= 31)) {
    e.preventDefault();
    const step = code === 28 || code === 30 ? -1 : 1;
    const page = Math.max(0, Math.min(doc.pages - 1, doc.page + step));
    send({kind: "page", doc: doc.id, page});
  }
});

// ---- Drawing the state

function draw() {
  const d = state.desktop;
  const desk = $("#desktop");
  desk.style.width = d.width + "px";
  desk.style.height = d.height + "px";
  document.documentElement.style.setProperty("--sys", state.fonts.system + "px");
  document.documentElement.style.setProperty("--small", state.fonts.small + "px");
  $("#menubar").style.height = d.menuBar + "px";
  $("#menubar").classList.toggle("blocked", state.modal);
  if (!openMenu) drawMenus();
  drawToolbar();
  drawDocs();
  drawWindows();
  if (platformWindowUp()) commandSentAt = -Infinity;  // the dialog is up: keys go to it from now on
  openPendingPopup();
  drawAsked();
}

function drawMenus() {
  const bar = $("#menus");
  bar.textContent = "";
  for (const menu of state.menus) {
    const t = document.createElement("div");
    t.className = "menutitle";
    t.textContent = menu.title;
    t.dataset.name = menu.name;
    t.addEventListener("mousedown", (e) => {
      e.stopPropagation();
      if (state.modal || role !== "driver") return;
      if (openMenu === t) { closeMenus(); return; }
      closeMenus();
      t.classList.add("open");
      t.appendChild(buildMenu(withPageItems(menu)));
      openMenu = t;
    });
    bar.appendChild(t);
  }
}

// File gets what the page adds to the host's own items: its chooser for
// Open, Save As, Download and Quit.
function withPageItems(menu) {
  if (menu.name !== "File") return menu;
  const items = [];
  for (const it of menu.items) {
    if (it.name === "Open") items.push({name: "page:open", title: it.title, enabled: true});
    else items.push(it);
  }
  const doc = activeDoc();
  items.push({sep: true});
  items.push({name: "page:saveas", title: "Save As...", enabled: !!doc});
  items.push({name: "page:download", title: "Download", enabled: !!doc});
  items.push({sep: true});
  items.push({name: "page:quit", title: "Quit", enabled: true});
  return {...menu, items};
}

function buildMenu(menu) {
  const m = document.createElement("div");
  m.className = "menu";
  for (const it of menu.items) {
    if (it.sep || it.title === "-") { const s = document.createElement("div"); s.className = "sep"; m.appendChild(s); continue; }
    const row = document.createElement("div");
    row.className = "item" + (it.enabled ? "" : " disabled") + (it.items ? " sub" : "");
    row.textContent = (it.marked ? "\u2713 " : "") + it.title;
    if (it.items) row.appendChild(buildMenu(it));
    else row.addEventListener("mouseup", (e) => {
      e.stopPropagation();
      if (!it.enabled) return;
      closeMenus();
      chooseItem(it.name);
    });
    row.addEventListener("mousedown", (e) => e.stopPropagation());
    m.appendChild(row);
  }
  return m;
}

function closeMenus() {
  if (!openMenu) return;
  openMenu = null;
  drawMenus();
}
document.addEventListener("mousedown", () => closeMenus());

function chooseItem(name) {
  if (name === "page:open") return showChooser();
  if (name === "page:saveas") return showSaveAs();
  if (name === "page:download") return download();
  if (name === "page:quit") return send({kind: "quit"});
  commandSentAt = performance.now();
  send({kind: "menu", item: name});
}

function drawToolbar() {
  const bar = $("#toolbar");
  bar.textContent = "";
  for (const b of state.toolbar) {
    const btn = document.createElement("button");
    btn.title = b.help;
    btn.disabled = !b.enabled || state.modal;
    if (b.icon) {
      const icon = document.createElement("img");
      icon.src = b.icon;
      icon.alt = "";
      btn.appendChild(icon);
    }
    btn.appendChild(document.createTextNode(b.help || b.name));
    btn.onclick = () => { commandSentAt = performance.now(); send({kind: "tool", button: b.name}); };
    bar.appendChild(btn);
  }
}

// ---- Platform windows

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

function place(e, b, origin) {
  e.style.left = (b[0] - origin[0]) + "px";
  e.style.top = (b[1] - origin[1]) + "px";
  e.style.width = b[2] + "px";
  e.style.height = b[3] + "px";
}

function drawControl(c, origin) {
  let e;
  switch (c.kind) {
    case "button":
    case "default":
      e = el("button", "ctl-" + c.kind, c.title);
      e.tabIndex = -1;
      // A bevel button (the tabs of a tab strip are bevel radios) is drawn in
      // the small font it is measured in, and shows when it is on.
      if (c.proc === 33) {
        e.classList.add("ctl-bevel");
        if (c.value) e.classList.add("selected");
      }
      break;
    case "checkbox":
    case "radio": {
      e = el("label", "ctl-check");
      const box = el("input");
      box.type = c.kind;
      box.checked = c.value !== 0;
      box.tabIndex = -1;
      if (c.value === 2) box.indeterminate = true;
      e.appendChild(box);
      e.appendChild(document.createTextNode(c.title));
      break;
    }
    case "popup": {
      e = el("select", "ctl-popup");
      e.tabIndex = -1;
      (c.items || []).forEach((it, i) => {
        const o = el("option", "", it.text);
        o.disabled = !it.enabled;
        o.selected = i + 1 === c.value;
        e.appendChild(o);
      });
      break;
    }
    case "static":
      e = el("div", "ctl-static", c.title);
      break;
    case "edit":
      e = el("div", "ctl-edit" + (c.focus ? " focus" : ""));
      if (c.focus && c.selection) {
        // The platform's selection, in bytes of UTF-8.
        const bytes = new TextEncoder().encode(c.title);
        const dec = new TextDecoder();
        const [a, b] = c.selection;
        e.appendChild(document.createTextNode(dec.decode(bytes.slice(0, a))));
        const sel = el("span", a === b ? "caret" : "selection", dec.decode(bytes.slice(a, b)));
        e.appendChild(sel);
        e.appendChild(document.createTextNode(dec.decode(bytes.slice(b))));
      } else {
        e.textContent = c.title;
      }
      e.setAttribute("role", "textbox");
      e.style.whiteSpace = "pre";
      e.style.overflow = "hidden";
      break;
    case "tabs": {
      e = el("div", "ctl-tabs");
      (c.tabs || []).forEach((t, i) => {
        if (!t.bounds) return;
        const tab = el("div", "ctl-tab" + (i + 1 === c.value ? " selected" : ""), t.title);
        place(tab, t.bounds, c.bounds);
        e.appendChild(tab);
      });
      break;
    }
    case "browser": {
      e = el("div", "ctl-list");
      for (const r of c.rows || []) {
        const row = el("div", "row" + (r.selected ? " selected" : ""), r.text);
        row.style.height = row.style.lineHeight = c.rowHeight + "px";
        e.appendChild(row);
      }
      break;
    }
    case "scrollbar": {
      e = el("div", "ctl-scroll");
      const range = Math.max(1, c.max - c.min);
      const thumb = el("div", "thumb");
      const frac = (c.value - c.min) / range;
      thumb.style.top = (frac * Math.max(0, c.bounds[3] - 24)) + "px";
      thumb.style.height = "20px";
      e.appendChild(thumb);
      break;
    }
    case "user":
      return null;  // drawn on the window's canvas
    case "image":
      if (c.url) { e = document.createElement("img"); e.className = "ctl-image shown"; e.src = c.url; e.alt = ""; }
      else e = el("div", "ctl-image");
      break;
    default:
      e = el("div", "ctl-other", c.title || "");
  }
  e.classList.add("ctl");
  if (c.focus && c.kind !== "edit") e.classList.add("keyfocus");  // Tab brought the keyboard here
  if (!c.enabled) { e.classList.add("disabled"); if ("disabled" in e) e.disabled = true; }
  if (c.highlight && c.highlight !== 255 && (c.kind === "button" || c.kind === "default")) e.classList.add("hilite");
  e.dataset.kind = c.kind;
  if (c.item) e.dataset.item = c.item;
  place(e, c.bounds, origin);
  return e;
}

function drawList(l, origin) {
  const e = el("div", "ctl ctl-list" + (l.focus ? " keyfocus" : ""));
  e.dataset.kind = "list";
  place(e, l.bounds, origin);
  const rows = l.rows.slice(l.top, l.top + Math.ceil(l.bounds[3] / Math.max(1, l.rowHeight)) + 1);
  for (const r of rows) {
    const row = el("div", "row" + (r.selected ? " selected" : ""), r.text);
    row.style.height = row.style.lineHeight = l.rowHeight + "px";
    e.appendChild(row);
  }
  return e;
}

// The platform's fonts by number: 1 small, 2 application, 3 emphasized (bold), else system.
function fontOf(n) {
  if (n === 3) return `bold ${state.fonts.emphasized || state.fonts.system}px "DejaVu Sans"`;
  const px = n === 1 ? state.fonts.small : n === 2 ? state.fonts.application : state.fonts.system;
  return `${px}px "DejaVu Sans"`;
}

// The preview control's objects, rendered by pdf.js from the one-page PDFs
// kvhost serves under /obj/: url@scale -> {canvas, ready}. A window is drawn
// again when one becomes ready.
const pdfObjects = new Map();

function pdfObjectImage(url, scale) {
  const key = url + "@" + scale.toFixed(3);
  let entry = pdfObjects.get(key);
  if (entry) return entry;
  entry = {canvas: document.createElement("canvas"), ready: false, failed: false};
  pdfObjects.set(key, entry);
  if (pdfObjects.size > 64) pdfObjects.delete(pdfObjects.keys().next().value);
  (async () => {
    const pdf = await pdfjsLib.getDocument({url, isEvalSupported: false}).promise;
    try {
      const page = await pdf.getPage(1);
      const viewport = page.getViewport({scale});
      entry.canvas.width = Math.max(1, Math.ceil(viewport.width));
      entry.canvas.height = Math.max(1, Math.ceil(viewport.height));
      await page.render({canvasContext: entry.canvas.getContext("2d"), viewport}).promise;
      entry.ready = true;
    } finally {
      pdf.destroy();
    }
    if (state) drawWindows();
  })().catch(() => { entry.failed = true; });
  return entry;
}

function drawPdfObject(ctx, op, ox, oy) {
  const [x, y, rw, rh] = op.rect;
  const placeholder = () => { ctx.strokeStyle = "#999"; ctx.strokeRect(x - ox + 0.5, y - oy + 0.5, rw - 1, rh - 1); };
  if (!op.url || !op.box || !op.matrix || !window.pdfjsLib) return placeholder();
  const [a, b, c, d, e, f] = op.matrix;
  const [llx, lly, urx, ury] = op.box;
  const scale = Math.max(0.01, Math.hypot(a, b)) * (window.devicePixelRatio || 1);
  const img = pdfObjectImage(op.url, scale);
  if (!img.ready) return img.failed ? placeholder() : undefined;
  ctx.beginPath(); ctx.rect(x - ox, y - oy, rw, rh); ctx.clip();
  // The object's space to the window: the op's matrix; the rendered page's
  // top-left corner is the box's (llx, ury).
  ctx.translate(-ox, -oy);
  ctx.transform(a, b, c, d, e, f);
  ctx.translate(llx, ury);
  ctx.scale(1, -1);
  ctx.drawImage(img.canvas, 0, 0, urx - llx, ury - lly);
}

// Images the plug-in drew (served under /img/), loaded once; windows are
// drawn again when one arrives.
const images = new Map();

function imageOf(url) {
  let img = images.get(url);
  if (!img) {
    img = new Image();
    img.onload = () => { if (state) drawWindows(); };
    img.onerror = () => { img.failed = true; };
    img.src = url;
    images.set(url, img);
  }
  return img;
}

// Replays what the plug-in drew into its user items.
function drawOps(canvas, w) {
  const ctx = canvas.getContext("2d");
  const ox = w.bounds[0], oy = w.bounds[1];
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  for (const op of w.ops) {
    ctx.save();
    const [cx, cy, cw, ch] = op.clip;
    if (cw > 0 && ch > 0 && cw < 100000) { ctx.beginPath(); ctx.rect(cx - ox, cy - oy, cw, ch); ctx.clip(); }
    const col = `rgb(${op.color[0]},${op.color[1]},${op.color[2]})`;
    ctx.strokeStyle = ctx.fillStyle = col;
    ctx.lineWidth = Math.max(1, op.pen[0]);
    const [x, y, rw, rh] = op.rect;
    switch (op.op) {
      case "erase": ctx.fillStyle = "#fff"; ctx.fillRect(x - ox, y - oy, rw, rh); break;
      case "paint": ctx.fillRect(x - ox, y - oy, rw, rh); break;
      case "frame": ctx.strokeRect(x - ox + 0.5, y - oy + 0.5, rw - 1, rh - 1); break;
      case "frameRound": ctx.beginPath(); ctx.roundRect(x - ox + 0.5, y - oy + 0.5, rw - 1, rh - 1, op.oval[0] / 2); ctx.stroke(); break;
      case "fillPoly": ctx.beginPath(); op.points.forEach((p, i) => (i ? ctx.lineTo : ctx.moveTo).call(ctx, p[0] - ox, p[1] - oy)); ctx.closePath(); ctx.fill(); break;
      case "invert": ctx.globalCompositeOperation = "difference"; ctx.fillStyle = op.highlight ? "#3875d7" : "#fff"; ctx.fillRect(x - ox, y - oy, rw, rh); break;
      case "line": ctx.beginPath(); ctx.moveTo(op.from[0] - ox + 0.5, op.from[1] - oy + 0.5); ctx.lineTo(op.to[0] - ox + 0.5, op.to[1] - oy + 0.5); ctx.stroke(); break;
      case "text": ctx.font = fontOf(op.font); ctx.fillText(op.text, op.from[0] - ox, op.from[1] - oy); break;
      case "image": {
        const img = op.url && imageOf(op.url);
        if (img && img.complete && img.naturalWidth) ctx.drawImage(img, x - ox, y - oy, rw, rh);
        else if (!img || img.failed) { ctx.strokeStyle = "#999"; ctx.strokeRect(x - ox + 0.5, y - oy + 0.5, rw - 1, rh - 1); }
        break;
      }
      case "pdf": drawPdfObject(ctx, op, ox, oy); break;
    }
    ctx.restore();
  }
}

function drawWindows() {
  const layer = $("#windows");
  layer.textContent = "";
  const shown = state.windows.filter((w) => w.visible);
  const base = 10000;
  shown.forEach((w) => {
    const [x, y, width, height] = w.bounds;
    const win = el("div", "win" + (w.active ? "" : " inactive"));
    win.dataset.id = w.id;
    win.dataset.kind = w.kind;
    win.dataset.title = w.title;
    win.style.left = x + "px";
    win.style.top = (y - w.titleBar) + "px";
    win.style.width = width + "px";
    win.style.height = (height + w.titleBar) + "px";
    win.style.zIndex = base - w.z;
    if (w.titleBar > 0) {
      const tb = el("div", "titlebar", w.title);
      tb.style.height = tb.style.lineHeight = w.titleBar + "px";
      if (w.closeBox) tb.appendChild(el("div", "closebox"));
      win.appendChild(tb);
    }
    const content = el("div", "content");
    content.style.top = w.titleBar + "px";
    content.style.width = width + "px";
    content.style.height = height + "px";
    if (w.ops.length) {
      const canvas = el("canvas", "user");
      canvas.width = width;
      canvas.height = height;
      canvas.style.left = "0px";
      canvas.style.top = "0px";
      drawOps(canvas, w);
      content.appendChild(canvas);
    }
    for (const c of w.controls) {
      if (!c.visible) continue;
      const e = drawControl(c, w.bounds);
      if (e) content.appendChild(e);
    }
    for (const l of w.lists) content.appendChild(drawList(l, w.bounds));
    win.appendChild(content);
    const input = el("div", "inputlayer");
    input.addEventListener("mousedown", (e) => {
      e.preventDefault();
      e.stopPropagation();
      closeMenus();
      const popup = popupAt(w, globalPoint(e));
      if (popup && w.active) return openPopup(popup, e);
      // A press on a pop-up of the front window the page does not yet know
      // active would reach the platform as a choice of its current item: the
      // list opens once the state shows the window active.
      if (popup && w.z === Math.min(...shown.map((x) => x.z))) { pendingPopup = {win: w.id, item: popup.item, at: popup.bounds.join(), mods: mods(e)}; return; }
      pressed = true;
      sendMouse("down", e);
    });
    win.appendChild(input);
    layer.appendChild(win);
  });
}

// A pop-up button shows its items where the platform puts them while the
// button is held; choosing one sends the press on the button and the
// release on the item, and the platform's tracking decides.
function popupAt(w, p) {
  for (const c of w.controls) {
    if (c.kind !== "popup" || !c.visible || !c.enabled) continue;
    const [x, y, cw, ch] = c.bounds;
    if (p.x >= x && p.x < x + cw && p.y >= y && p.y < y + ch) return c;
  }
  return null;
}

let pendingPopup = null;  // {win, item, at, mods}: a pop-up pressed before its window was known active

function openPendingPopup() {
  if (!pendingPopup) return;
  const w = state.windows.find((x) => x.id === pendingPopup.win && x.visible);
  if (!w) { pendingPopup = null; return; }
  if (!w.active) return;
  const c = w.controls.find((x) => x.kind === "popup" && x.item === pendingPopup.item &&
                                      x.bounds.join() === pendingPopup.at && x.visible && x.enabled);
  const m = pendingPopup.mods;
  pendingPopup = null;
  if (c) openPopup(c, null, m);
}

function openPopup(c, e, withMods) {
  $("#desktop").querySelectorAll(".popuplayer").forEach((x) => x.remove());
  const layer = el("div", "popuplayer");
  layer.style.zIndex = 150000;
  const center = (b) => ({x: Math.round(b[0] + b[2] / 2), y: Math.round(b[1] + b[3] / 2)});
  const press = center(c.bounds);
  const m = e ? mods(e) : withMods;
  const opened = performance.now();
  const finish = (to) => {
    layer.remove();
    send({kind: "mouse", type: "down", x: press.x, y: press.y, clicks: 1, mods: m, upX: to.x, upY: to.y});
  };
  c.items.forEach((it, i) => {
    if (!it.bounds) return;
    const row = el("div", "popupitem" + (it.enabled ? "" : " disabled") + (i + 1 === c.value ? " chosen" : ""), it.text);
    row.style.left = it.bounds[0] + "px";
    row.style.top = it.bounds[1] + "px";
    row.style.width = it.bounds[2] + "px";
    row.style.height = row.style.lineHeight = it.bounds[3] + "px";
    row.addEventListener("mouseup", (ev) => {
      ev.stopPropagation();
      // The release of the click that opened the list leaves it open.
      if (performance.now() - opened < 300 || !it.enabled) return;
      finish(center(it.bounds));
    });
    row.addEventListener("mousedown", (ev) => ev.stopPropagation());
    layer.appendChild(row);
  });
  layer.addEventListener("mousedown", (ev) => { ev.stopPropagation(); layer.remove(); });
  $("#desktop").appendChild(layer);
}

// ---- Documents

function activeDoc() {
  return state && (state.docs.find((d) => d.active) || state.docs[state.docs.length - 1]);
}

function drawDocs() {
  const area = $("#docs");
  const seen = new Set();
  const d = state.desktop;
  state.docs.forEach((doc, i) => {
    seen.add(doc.id);
    let v = docViews.get(doc.id);
    if (!v) {
      const win = el("div", "docwin");
      win.dataset.doc = doc.id;
      const tb = el("div", "titlebar");
      const close = el("div", "closebox");
      close.title = "Close";
      close.addEventListener("mousedown", (ev) => ev.stopPropagation());
      close.addEventListener("click", (ev) => {
        ev.stopPropagation();
        if (!state.modal) send({kind: "close", doc: Number(win.dataset.doc)});
      });
      const title = el("span", "title");
      tb.appendChild(close);
      tb.appendChild(title);
      const pages = el("div", "pages");
      win.appendChild(tb);
      win.appendChild(pages);
      win.addEventListener("mousedown", () => { if (!doc.active && !state.modal) send({kind: "activate", doc: doc.id}); });
      area.appendChild(win);
      v = {win, tb, title, pages, pdf: null, revision: -1, asked: -1, count: 0, observer: null};
      docViews.set(doc.id, v);
    }
    const left = 20 + 24 * i, top = d.menuBar + 10 + 24 * i;
    v.win.style.left = left + "px";
    v.win.style.top = top + "px";
    v.win.style.width = Math.min(720, d.width - left - 20) + "px";
    v.win.style.height = (d.height - top - 20) + "px";
    v.win.style.zIndex = doc.active ? 50 : 10 + i;
    v.title.textContent = `${doc.title} \u2014 page ${doc.page + 1} of ${doc.pages}${doc.needsSave ? " \u2022" : ""}`;
    v.doc = doc;
    if (doc.revision !== v.revision && doc.revision !== v.asked && !state.busy) {
      v.asked = doc.revision;
      send({kind: "needDoc", doc: doc.id});
    }
    markCurrent(v);
  });
  for (const [id, v] of docViews) {
    if (!seen.has(id)) { v.win.remove(); if (v.observer) v.observer.disconnect(); docViews.delete(id); }
  }
}

function markCurrent(v) {
  if (!v.doc) return;
  v.pages.querySelectorAll(".page.current").forEach((p) => p.classList.remove("current"));
  const cur = v.pages.children[v.doc.page];
  if (cur) {
    cur.classList.add("current");
    if (v.shownPage !== v.doc.page) {
      v.shownPage = v.doc.page;
      const top = cur.offsetTop, bottom = top + cur.offsetHeight;
      if (top < v.pages.scrollTop || bottom > v.pages.scrollTop + v.pages.clientHeight)
        v.pages.scrollTop = top - 12;
    }
  }
}

async function docReady(m) {
  const v = docViews.get(m.doc);
  if (!v || !window.pdfjsLib) return;
  v.downloadUrl = m.url;
  if (v.wantDownload) { v.wantDownload = false; startDownload(m.url); }
  const pdf = await pdfjsLib.getDocument({url: m.url, isEvalSupported: false}).promise;
  if (v.pdf) v.pdf.destroy();
  v.pdf = pdf;
  v.revision = m.revision;
  const first = await pdf.getPage(1);
  const vp = first.getViewport({scale: 1});
  const width = Math.min(480, v.pages.clientWidth - 40);
  const scale = width / vp.width;
  if (v.observer) v.observer.disconnect();
  v.pages.textContent = "";
  v.observer = new IntersectionObserver((entries) => {
    for (const en of entries) if (en.isIntersecting) renderPage(v, en.target, pdf);
  }, {root: v.pages, rootMargin: "300px"});
  for (let i = 0; i < pdf.numPages; i++) {
    const p = el("div", "page");
    p.style.width = width + "px";
    p.style.height = Math.round(vp.height * scale) + "px";
    p.dataset.index = i;
    p.appendChild(el("span", "num", String(i + 1)));
    p.addEventListener("click", () => send({kind: "page", doc: m.doc, page: i}));
    v.pages.appendChild(p);
    v.observer.observe(p);
  }
  v.shownPage = -1;
  markCurrent(v);
}

async function renderPage(v, box, pdf) {
  if (box.dataset.drawn || v.pdf !== pdf) return;
  box.dataset.drawn = "1";
  const page = await pdf.getPage(Number(box.dataset.index) + 1);
  const vp1 = page.getViewport({scale: 1});
  const width = box.clientWidth;
  box.style.height = Math.round(vp1.height * width / vp1.width) + "px";
  const ratio = window.devicePixelRatio || 1;
  const vp = page.getViewport({scale: width / vp1.width * ratio});
  const canvas = el("canvas");
  canvas.width = Math.round(vp.width);
  canvas.height = Math.round(vp.height);
  box.insertBefore(canvas, box.firstChild);
  await page.render({canvasContext: canvas.getContext("2d"), viewport: vp}).promise;
}

// ---- The page's own windows: the file chooser and Save As

function closeOverlay() {
  const o = $("#overlay");
  o.hidden = true;
  o.textContent = "";
}

let chooser = null;

function showChooser() {
  const o = $("#overlay");
  o.textContent = "";
  o.hidden = false;
  const box = el("div", "chooser");
  box.appendChild(el("div", "", "Open a PDF file"));
  const path = el("input");
  path.className = "dir";
  const list = el("div", "entries");
  const why = el("div", "why");
  const buttons = el("div", "buttons");
  const cancel = el("button", "", "Cancel");
  cancel.onclick = closeOverlay;
  buttons.appendChild(cancel);
  box.append(path, list, why, buttons);
  o.appendChild(box);
  path.addEventListener("keydown", (e) => { if (e.key === "Enter") send({kind: "list", dir: path.value}); });
  chooser = {path, list, why};
  send({kind: "list", dir: ""});
}

function showListing(m) {
  if (asked) return showAskedListing(m);
  if (!chooser || $("#overlay").hidden) return;
  chooser.path.value = m.dir;
  chooser.why.textContent = m.error || "";
  chooser.list.textContent = "";
  const up = el("div", "entry dir", "..");
  up.onclick = () => send({kind: "list", dir: m.parent});
  chooser.list.appendChild(up);
  const entries = m.entries.slice().sort((a, b) => (b.dir - a.dir) || a.name.localeCompare(b.name));
  for (const en of entries) {
    const row = el("div", "entry" + (en.dir ? " dir" : ""), en.name);
    const full = m.dir.replace(/\/$/, "") + "/" + en.name;
    row.onclick = () => {
      if (en.dir) send({kind: "list", dir: full});
      else { send({kind: "open", path: full}); closeOverlay(); }
    };
    chooser.list.appendChild(row);
  }
}

// ---- The chooser a plug-in dialog asked for (its "Choose..." button)
//
// kvhost publishes it in the state while the dialog waits; the answer goes
// back as a "choose" message, which kvhost checks. A file is chosen by a
// double click or selected and Open; a folder chooser chooses the folder it
// shows.

let asked = null;  // {id, kind, dir, selected, path, list, why, action, listError}

function drawAsked() {
  const c = state.chooser;
  const o = $("#asked");
  if (!c) {
    if (asked) { asked = null; o.hidden = true; o.textContent = ""; }
    return;
  }
  if (asked && asked.id === c.id) { asked.why.textContent = c.error || asked.listError || ""; return; }
  closeOverlay();
  closeMenus();
  o.textContent = "";
  o.hidden = false;
  const box = el("div", "chooser");
  box.dataset.kind = c.kind;
  box.appendChild(el("div", "title", c.title));
  const path = el("input");
  path.className = "dir";
  const list = el("div", "entries");
  const why = el("div", "why", c.error || "");
  const buttons = el("div", "buttons");
  const cancel = el("button", "", "Cancel");
  cancel.onclick = () => answerAsked(null);
  const action = el("button", "", c.button);
  action.onclick = () => {
    if (!asked) return;
    if (asked.kind === "folder") answerAsked(asked.dir);
    else if (asked.selected) answerAsked(joinPath(asked.dir, asked.selected));
  };
  action.disabled = c.kind === "file";
  buttons.append(cancel, action);
  box.append(path, list, why, buttons);
  o.appendChild(box);
  path.addEventListener("keydown", (e) => {
    if (e.key === "Enter") { e.preventDefault(); send({kind: "list", dir: path.value}); }
  });
  asked = {id: c.id, kind: c.kind, dir: c.dir, selected: c.select || "", path, list, why, action, listError: ""};
  send({kind: "list", dir: c.dir});
}

function joinPath(dir, name) {
  return dir.replace(/\/$/, "") + "/" + name;
}

function answerAsked(path) {
  if (!asked || role !== "driver") return;
  const m = {kind: "choose", chooser: asked.id};
  if (path !== null) m.path = path;
  send(m);
}

function showAskedListing(m) {
  const a = asked;
  if (a.dir !== m.dir) a.selected = "";
  a.dir = m.dir;
  a.path.value = m.dir;
  a.listError = m.error || "";
  a.why.textContent = (state.chooser && state.chooser.error) || a.listError;
  a.list.textContent = "";
  const up = el("div", "entry dir", "..");
  up.onclick = () => send({kind: "list", dir: m.parent});
  a.list.appendChild(up);
  const entries = m.entries.slice().sort((x, y) => (y.dir - x.dir) || x.name.localeCompare(y.name));
  const rows = [];
  for (const en of entries) {
    const file = !en.dir;
    const row = el("div", "entry" + (en.dir ? " dir" : "") + (file && a.kind === "folder" ? " other" : ""), en.name);
    rows.push(row);
    if (en.dir) {
      row.onclick = () => send({kind: "list", dir: joinPath(m.dir, en.name)});
    } else if (a.kind === "file") {
      const select = () => {
        a.selected = en.name;
        rows.forEach((r) => r.classList.toggle("selected", r === row));
        a.action.disabled = false;
      };
      row.onclick = select;
      row.ondblclick = () => { select(); answerAsked(joinPath(m.dir, en.name)); };
      if (en.name === a.selected) row.classList.add("selected");
    }
    a.list.appendChild(row);
  }
  if (a.kind === "file") a.action.disabled = !entries.some((en) => !en.dir && en.name === a.selected);
  const sel = a.list.querySelector(".selected");
  if (sel) sel.scrollIntoView({block: "nearest"});
}

function showSaveAs() {
  const doc = activeDoc();
  if (!doc) return;
  const o = $("#overlay");
  o.textContent = "";
  o.hidden = false;
  const box = el("div", "chooser");
  box.appendChild(el("div", "", `Save "${doc.title}" as`));
  const path = el("input");
  path.value = doc.title.endsWith(".pdf") ? doc.title : doc.title + ".pdf";
  const buttons = el("div", "buttons");
  const cancel = el("button", "", "Cancel");
  cancel.onclick = closeOverlay;
  const save = el("button", "", "Save");
  save.onclick = () => { send({kind: "saveAs", doc: doc.id, path: path.value}); closeOverlay(); };
  path.addEventListener("keydown", (e) => { if (e.key === "Enter") save.onclick(); });
  buttons.append(cancel, save);
  box.append(path, buttons);
  o.appendChild(box);
  path.focus();
}

function startDownload(url) {
  const a = el("a");
  a.href = url + "?download=1";
  a.download = "";
  document.body.appendChild(a);
  a.click();
  a.remove();
}

function download() {
  const doc = activeDoc();
  if (!doc) return;
  const v = docViews.get(doc.id);
  if (v && v.revision === doc.revision && v.downloadUrl) return startDownload(v.downloadUrl);
  if (v) v.wantDownload = true;
  send({kind: "needDoc", doc: doc.id});
}

connect();
