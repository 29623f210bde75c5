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

// ---- The connection
//
// The address kvhost printed carries the run's token. The page keeps it to
// itself (this tab's session storage, so that a reload finds it again), takes
// it out of the address bar and the history, and sends it with the
// WebSocket's opening and each fetch of a document, preview or image: never
// in a cookie, which every server on this host would be sent.
const token = (() => {
  const q = new URLSearchParams(location.search);
  const given = q.get("token");
  if (given) {
    sessionStorage.setItem("kvtoken", given);
    q.delete("token");
    const rest = q.toString();
    history.replaceState(null, "", location.pathname + (rest ? "?" + rest : "") + location.hash);
  }
  return sessionStorage.getItem("kvtoken") || "";
})();

function withToken(url) {
  return url + (url.includes("?") ? "&" : "?") + "token=" + encodeURIComponent(token);
}

// When kvhost is gone the page says so over its last state, which no longer
// acts: it ended (it said so), the connection is lost (it asks again, less
// often each time), or a new run answers that this token is not its own.
let retryDelay = 1000;
let ended = false;
let goneTimer = null;

function showGone(why, retryAt) {
  const g = $("#gone");
  clearInterval(goneTimer);
  goneTimer = null;
  if (!why) { g.hidden = true; g.textContent = ""; return; }
  const product = (state && state.product) || document.title;
  const start = "start it again with kvhost --ui and open the address it prints";
  const say = {
    ended: `${product} has ended. To go on working, ${start}.`,
    lost: `The connection to ${product} is lost. If kvhost has ended, ${start}.`,
    otherRun: `${product} was started again, and this page belongs to the run before: open the address the new ` +
              "run printed.",
    noToken: `This page has no token of ${product}: open the address kvhost printed when it started (it ends with ` +
             "?token=...).",
  }[why];
  g.textContent = "";
  const box = el("div", "box");
  box.dataset.why = why;
  box.appendChild(el("div", "say", say));
  if (retryAt) {
    const when = el("div", "when");
    const tick = () => {
      const left = Math.max(0, Math.ceil((retryAt - Date.now()) / 1000));
      when.textContent = left ? `Trying again in ${left} s.` : "Trying again...";
    };
    tick();
    goneTimer = setInterval(tick, 1000);
    box.appendChild(when);
  }
  g.appendChild(box);
  g.hidden = false;
}

// Asks whether kvhost answers, and to this page's token; connects when it
// does, else says why and asks again later.
async function probe() {
  let status = 0;
  try {
    status = (await fetch(withToken("/alive"), {cache: "no-store"})).status;
  } catch (e) {
    status = 0;  // nobody answers on the port
  }
  if (status === 204) return connect();
  if (status === 403) return showGone("otherRun");
  const delay = retryDelay;
  retryDelay = Math.min(retryDelay * 2, 30000);
  showGone(ended ? "ended" : "lost", Date.now() + delay);
  setTimeout(probe, delay);
}

function connect() {
  if (!token) return showGone("noToken");
  ws = new WebSocket(`ws://${location.host}/ws?token=${encodeURIComponent(token)}`);
  ws.onopen = () => { send({kind: "hello"}); sentScreen = ""; };
  ws.onmessage = (e) => {
    let m;
    try { m = JSON.parse(e.data); } catch (err) { return; }
    if (m.kind === "state") {
      state = m;
      retryDelay = 1000;
      showGone(null);
      draw();
    }
    else if (m.kind === "role") setRole(m.role);
    else if (m.kind === "docReady") docReady(m);
    else if (m.kind === "listing") showListing(m);
    else if (m.kind === "refused") console.warn("kvhost refused:", m.why);
    else if (m.kind === "openUrl") openUrl(m.url);
    else if (m.kind === "ended") { ended = true; showGone("ended"); }
  };
  ws.onclose = () => {
    const delay = retryDelay;
    retryDelay = Math.min(retryDelay * 2, 30000);
    showGone(ended ? "ended" : "lost", Date.now() + delay);
    setTimeout(probe, delay);
  };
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
    sendScreen();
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
                   ArrowLeft: 28, ArrowRight: 29, ArrowUp: 30, ArrowDown: 31, Home: 1, End: 4};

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
    if (asked.confirming) {
      // The replace question: Escape or Return keep the file (Cancel).
      if (e.key === "Escape" || (e.key === "Enter" && e.target.tagName !== "BUTTON")) {
        e.preventDefault();
        asked.replaceNo.click();
      }
      return;
    }
    if (e.key === "Escape") { e.preventDefault(); answerAsked(null); }
    else if (e.key === "Enter" && e.target !== asked.path) { e.preventDefault(); asked.action.click(); }
    return;
  }
  if (!$("#overlay").hidden) {
    if (e.key === "Escape") closeOverlay();
    else if (e.key === "Enter" && chooser?.selected && e.target !== chooser.path && e.target.tagName !== "BUTTON")
      openChosen(chooser.selected);
    return;  // the page's own chooser has the keyboard
  }
  if (openMenu && e.key === "Escape") { closeMenus(); return; }
  if (fileShortcut(e)) return;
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

// The File menu's shortcuts: they work whenever no modal dialog is up.
const fileShortcuts = {o: "page:open", s: "page:save", S: "page:saveas", w: "Close", q: "page:quit"};
const shortcutText = {"page:open": "Ctrl+O", "page:save": "Ctrl+S", "page:saveas": "Ctrl+Shift+S",
                      Close: "Ctrl+W", "page:quit": "Ctrl+Q"};

function fileShortcut(e) {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || !state || state.modal || role !== "driver") return false;
  const key = e.key.length === 1 ? (e.shiftKey ? e.key.toUpperCase() : e.key.toLowerCase()) : "";
  const name = fileShortcuts[key];
  if (!name) return false;
  e.preventDefault();
  closeMenus();
  const file = state.menus.find((m) => m.name === "File");
  const item = file && withPageItems(file).items.find((it) => it.name === name);
  if (item && item.enabled) chooseItem(name);
  return true;
}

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
// Open, Save, Save As, Download, Print and Quit.
function withPageItems(menu) {
  if (menu.name === "View" || menu.name === "Window") return withDocItems(menu);
  if (menu.name !== "File") return menu;
  const items = [];
  for (const it of menu.items) {
    if (it.name === "Open") items.push({name: "page:open", title: it.title, enabled: true});
    else items.push(it);
  }
  const doc = activeDoc();
  items.push({sep: true});
  items.push({name: "page:save", title: "Save", enabled: !!doc});
  items.push({name: "page:saveas", title: "Save As...", enabled: !!doc});
  items.push({name: "page:download", title: "Download", enabled: !!doc});
  items.push({name: "page:print", title: "Print...", enabled: !!doc});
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
    const keys = shortcutText[it.name] || (it.shortcut ? "Ctrl+" + it.shortcut.toUpperCase() : "");
    if (keys && !it.items) {
      row.classList.add("keyed");
      row.appendChild(el("span", "keys", keys));
    }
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
  if (name === "page:save") return send({kind: "tool", button: "Save"});
  if (name === "page:saveas") return showSaveAs();
  if (name === "page:print") return printDoc();
  if (name === "page:download") return download();
  if (name === "page:quit") return send({kind: "quit"});
  if (name.startsWith("page:view:") || name.startsWith("page:window:")) return chooseDocItem(name);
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
      icon.src = withToken(b.icon);
      icon.alt = "";
      btn.appendChild(icon);
    }
    btn.appendChild(document.createTextNode(b.help || b.name));
    // Open and Print are the page's own (its chooser, the browser's print).
    const own = {Open: "page:open", Print: "page:print"}[b.name];
    btn.onclick = () => {
      if (own) return chooseItem(own);
      commandSentAt = performance.now();
      send({kind: "tool", button: b.name});
    };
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
      if (c.url) { e = document.createElement("img"); e.className = "ctl-image shown"; e.src = withToken(c.url); e.alt = ""; }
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
    const pdf = await pdfjsLib.getDocument({url: withToken(url), isEvalSupported: false}).promise;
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
    img.src = withToken(url);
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
      // The document as the state shows it now, not as it was when the
      // window was made: a click anywhere brings it forward.
      win.addEventListener("mousedown", () => {
        const now = docViews.get(doc.id);
        if (now && now.doc && !now.doc.active && !state.modal) send({kind: "activate", doc: doc.id});
      });
      area.appendChild(win);
      v = {win, tb, title, pages, pdf: null, revision: -1, asked: -1, count: 0, observer: null};
      docViews.set(doc.id, v);
      followScrolling(v);
    }
    const left = 20 + 24 * i, top = d.menuBar + 10 + 24 * i;
    v.win.style.left = left + "px";
    v.win.style.top = top + "px";
    // One size for all, cascaded: each shows an edge past the one before it.
    const step = 24 * (state.docs.length - 1);
    v.win.style.width = Math.max(200, d.width - 40 - step) + "px";
    v.win.style.height = Math.max(120, d.height - d.menuBar - 30 - step) + "px";
    v.win.style.zIndex = doc.active ? 50 : 10 + i;
    v.doc = doc;
    showTitle(v);
    if (v.pdf && v.pane !== v.pages.clientWidth + "x" + v.pages.clientHeight) layoutPages(v);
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
      v.visiblePage = v.doc.page;
      showTitle(v);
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
  v.readyRevision = m.revision;
  if (v.wantDownload) { v.wantDownload = false; startDownload(v, m.url); }
  if (v.wantPrint) { v.wantPrint = false; printFrom(v, m.url); }
  // Only the newest revision asked for is shown: an older one that loads
  // later must not replace it.
  const serial = v.loads = (v.loads || 0) + 1;
  let pdf;
  try {
    pdf = await pdfjsLib.getDocument({url: withToken(m.url), isEvalSupported: false}).promise;
  } catch (err) {
    // Most often the document changed or closed since the address was given
    // (410): asked again at once, a few times, then with the next state.
    if (serial === v.loads) {
      v.asked = -1;
      v.failures = (v.failures || 0) + 1;
      if (v.failures <= 3 && docViews.get(m.doc) === v) setTimeout(() => askDoc(v), 200 * v.failures);
    }
    console.warn("the document could not be loaded:", err);
    return;
  }
  v.failures = 0;
  if (serial !== v.loads || docViews.get(m.doc) !== v) { pdf.destroy(); return; }
  if (v.pdf) v.pdf.destroy();
  v.pdf = pdf;
  v.revision = m.revision;
  const first = await pdf.getPage(1);
  v.firstSize = first.getViewport({scale: 1});
  v.pages.textContent = "";
  for (let i = 0; i < pdf.numPages; i++) {
    const p = el("div", "page");
    p.dataset.index = i;
    p.appendChild(el("span", "num", String(i + 1)));
    p.addEventListener("click", () => send({kind: "page", doc: m.doc, page: i}));
    v.pages.appendChild(p);
  }
  layoutPages(v);
  v.shownPage = -1;
  markCurrent(v);
}

// The document's bytes as kvhost holds them now, asked for unless on their way.
function askDoc(v) {
  if (!v.doc || v.asked === v.doc.revision) return;
  v.asked = v.doc.revision;
  send({kind: "needDoc", doc: v.doc.id});
}

async function renderPage(v, box, pdf) {
  if (box.dataset.drawn || v.pdf !== pdf) return;
  box.dataset.drawn = "1";
  const layout = v.layout;
  const page = await pdf.getPage(Number(box.dataset.index) + 1);
  if (v.layout !== layout) return;  // the zoom changed: the new layout draws it
  const vp1 = page.getViewport({scale: 1});
  box.dataset.w = vp1.width;
  box.dataset.h = vp1.height;
  box.style.width = Math.round(vp1.width * v.scale) + "px";
  box.style.height = Math.round(vp1.height * v.scale) + "px";
  const ratio = window.devicePixelRatio || 1;
  const vp = page.getViewport({scale: v.scale * ratio});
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
  // A click selects a file and a double click opens it, as in the dialogs'
  // chooser: opened on the first click, the second would land on the window
  // under the chooser and bring that one forward instead.
  const open = el("button", "", "Open");
  open.disabled = true;
  open.onclick = () => { if (chooser.selected) openChosen(chooser.selected); };
  buttons.append(cancel, open);
  box.append(path, list, why, buttons);
  o.appendChild(box);
  path.addEventListener("keydown", (e) => { if (e.key === "Enter") send({kind: "list", dir: path.value}); });
  chooser = {path, list, why, open, selected: ""};
  send({kind: "list", dir: ""});
}

function openChosen(full) {
  send({kind: "open", path: full});
  closeOverlay();
}

function showListing(m) {
  if (asked) return showAskedListing(m);
  if (!chooser || $("#overlay").hidden) return;
  chooser.path.value = m.dir;
  chooser.why.textContent = m.error || listingNote(m);
  chooser.list.textContent = "";
  const up = el("div", "entry dir", "..");
  up.onclick = () => send({kind: "list", dir: m.parent});
  chooser.list.appendChild(up);
  const entries = m.entries.slice().sort((a, b) => (b.dir - a.dir) || a.name.localeCompare(b.name));
  chooser.selected = "";
  chooser.open.disabled = true;
  const rows = [];
  for (const en of entries) {
    const row = el("div", "entry" + (en.dir ? " dir" : ""), shownName(en.name));
    rows.push(row);
    const full = joinPath(m.dir, en.name);
    if (en.dir) {
      row.onclick = () => send({kind: "list", dir: full});
      continue;
    }
    row.onclick = () => {
      chooser.selected = full;
      rows.forEach((r) => r.classList.toggle("selected", r === row));
      chooser.open.disabled = false;
    };
    row.ondblclick = () => openChosen(full);
  }
  chooser.list.append(...rows);
}

// A name's bytes that are not UTF-8 come as U+F780..U+F7FF (PROTOCOL.md): the
// name keeps them for opening, and shows them as U+FFFD.
function shownName(name) {
  return name.replace(/[\uF780-\uF7FF]/g, "\uFFFD");
}

function listingNote(m) {
  if (!m.more) return "";
  return `Only the first ${m.entries.length} of ${m.entries.length + m.more} entries are shown: type the path of ` +
         "one that is missing.";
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
  if (asked && asked.id === c.id) {
    asked.why.textContent = c.error || asked.listError || "";
    showReplace(c);
    return;
  }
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
    else if (asked.kind === "save") saveNamed();
    else if (asked.selected) answerAsked(joinPath(asked.dir, asked.selected));
  };
  action.disabled = c.kind === "file";
  buttons.append(cancel, action);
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
  }
  const replace = el("div", "replace");
  replace.hidden = true;
  box.append(why, replace, buttons);
  o.appendChild(box);
  path.addEventListener("keydown", (e) => {
    if (e.key === "Enter") { e.preventDefault(); send({kind: "list", dir: path.value}); }
  });
  asked = {id: c.id, kind: c.kind, dir: c.dir, selected: c.select || "", path, list, why, action, listError: "",
           name, replace, buttons, offered: c.select || ""};
  if (name) {
    name.focus();
    const dot = name.value.toLowerCase().endsWith(".pdf") ? name.value.length - 4 : name.value.length;
    name.setSelectionRange(0, dot);
  }
  showReplace(c);
  send({kind: "list", dir: c.dir});
}

function saveNamed() {
  const typed = asked.name.value.trim();
  if (!typed) { asked.why.textContent = "Type a name for the file."; return; }
  const whole = typed.startsWith("/") ? typed : joinPath(asked.dir, typed);
  if (typed.endsWith("/")) {
    // A folder typed (its closing slash says so): the chooser goes into it,
    // offering the name it offered before.
    asked.name.value = asked.offered;
    asked.name.select();
    send({kind: "list", dir: whole});
    return;
  }
  answerAsked(whole);
}

// kvhost asks before a save replaces a file: the same answer again replaces
// it. Cancel (the default) goes back to the name.
function showReplace(c) {
  const a = asked;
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
  const no = el("button", "", "Cancel");
  const yes = el("button", "", "Replace");
  no.onclick = () => {
    a.dismissed = key;
    a.confirming = null;
    a.replace.hidden = true;
    a.buttons.hidden = false;
    if (a.name) a.name.focus();
  };
  yes.onclick = () => answerAsked(c.confirm, true);
  const row = el("div", "buttons");
  row.append(no, yes);
  a.replace.appendChild(row);
  a.replaceNo = no;
  no.focus();
}

function joinPath(dir, name) {
  return dir.replace(/\/$/, "") + "/" + name;
}

function answerAsked(path, replace = false) {
  if (!asked || role !== "driver") return;
  const m = {kind: "choose", chooser: asked.id};
  if (path !== null) m.path = path;
  if (replace) m.replace = 1;
  send(m);
}

function showAskedListing(m) {
  const a = asked;
  if (a.dir !== m.dir) a.selected = "";
  a.dir = m.dir;
  a.path.value = m.dir;
  a.listError = m.error || listingNote(m);
  a.why.textContent = (state.chooser && state.chooser.error) || a.listError;
  a.list.textContent = "";
  const up = el("div", "entry dir", "..");
  up.onclick = () => send({kind: "list", dir: m.parent});
  a.list.appendChild(up);
  const entries = m.entries.slice().sort((x, y) => (y.dir - x.dir) || x.name.localeCompare(y.name));
  const rows = [];
  for (const en of entries) {
    const file = !en.dir;
    const row = el("div", "entry" + (en.dir ? " dir" : "") + (file && a.kind === "folder" ? " other" : ""),
                   shownName(en.name));
    rows.push(row);
    if (en.dir) {
      row.onclick = () => send({kind: "list", dir: joinPath(m.dir, en.name)});
    } else if (a.kind === "save") {
      row.onclick = () => { a.name.value = en.name; a.name.focus(); };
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

// Save As is kvhost's: it asks with the page's chooser of folders and a
// name (kind "save"), modal as the plug-in's choosers are.
function showSaveAs() {
  const doc = activeDoc();
  if (doc) send({kind: "saveAs", doc: doc.id, path: ""});
}

// Print hands the document itself to the browser's print: its PDF as kvhost
// holds it now, in a frame of its own that the browser's PDF viewer prints
// whole, however many pages (its print preview shows them and can be
// cancelled). A browser without a PDF viewer gets the pages drawn by pdf.js at
// print resolution. Either way getting there shows its progress with a Cancel,
// and a page that cannot be drawn stops the print, saying so.
const PRINT_DPI = 150;

function printDoc() {
  const doc = activeDoc();
  if (!doc) return;
  const v = docViews.get(doc.id);
  if (!v) return;
  if (v.readyRevision === doc.revision && v.downloadUrl) return printFrom(v, v.downloadUrl);
  // kvhost writes a large document for a while first: that shows, and cancels.
  v.wantPrint = true;
  showProgress(`Getting \u201c${doc.title}\u201d ready to print\u2026`, () => { v.wantPrint = false; });
  send({kind: "needDoc", doc: doc.id});
}

// A box over the page saying how far a long task is, with a Cancel.
function showProgress(text, onCancel) {
  const o = $("#overlay");
  o.textContent = "";
  o.hidden = false;
  const box = el("div", "chooser note progress");
  const line = el("div", "text", text);
  const bar = el("progress");
  bar.max = 1;
  bar.value = 0;
  const buttons = el("div", "buttons");
  const cancel = el("button", "", "Cancel");
  cancel.onclick = () => { closeOverlay(); onCancel(); };
  buttons.append(cancel);
  box.append(line, bar, buttons);
  o.appendChild(box);
  cancel.focus();
  return {
    set(t, done) { line.textContent = t; if (done !== undefined) bar.value = done; },
    close() { if (box.isConnected) closeOverlay(); },
  };
}

let printing = null;

async function printFrom(v, url) {
  if (printing) printing.abort();
  const job = printing = new AbortController();
  v.wantPrint = false;
  const title = (v.doc && v.doc.title) || "the document";
  const mb = (n) => (n / 1048576).toFixed(1);
  const progress = showProgress(`Getting \u201c${title}\u201d ready to print\u2026`, () => job.abort());
  const fail = (why) => {
    progress.close();
    if (!job.signal.aborted) showNote(`\u201c${title}\u201d was not printed: ${why} Nothing went to the printer; choose Print again.`);
  };
  let bytes;
  try {
    const answer = await fetch(withToken(url), {signal: job.signal});
    if (answer.status === 410 && !v.printRetried) {
      // Changed since the address was given: once more with the new one.
      v.printRetried = true;
      v.wantPrint = true;
      progress.set(`Getting \u201c${title}\u201d ready to print\u2026`, 0);
      job.signal.addEventListener("abort", () => { v.wantPrint = false; });
      return send({kind: "needDoc", doc: v.doc.id});
    }
    v.printRetried = false;
    if (!answer.ok) return fail(`kvhost answered ${answer.status} (${(await answer.text()).trim()}).`);
    const total = Number(answer.headers.get("Content-Length")) || 0;
    const parts = [];
    let got = 0;
    for (const reader = answer.body.getReader();;) {
      const {done, value} = await reader.read();
      if (done) break;
      parts.push(value);
      got += value.length;
      if (total) progress.set(`Getting \u201c${title}\u201d ready to print: ${mb(got)} of ${mb(total)} MB`, got / total);
    }
    bytes = new Blob(parts, {type: "application/pdf"});
  } catch (err) {
    return fail(job.signal.aborted ? "" : `its bytes did not come (${err.message}).`);
  }
  if (job.signal.aborted) return;
  if (navigator.pdfViewerEnabled) return printInFrame(bytes, progress, job, title);
  return printDrawn(bytes, progress, job, title, fail);
}

// The browser's own PDF viewer prints the bytes, in a frame only the print uses.
function printInFrame(bytes, progress, job, title) {
  const old = $("#printframe");
  if (old) { URL.revokeObjectURL(old.src); old.remove(); }
  const frame = el("iframe");
  frame.id = "printframe";
  frame.title = `Print of ${title}`;
  progress.set(`Handing \u201c${title}\u201d to the browser\u2019s print\u2026`, 1);
  frame.onload = () => {
    progress.close();
    if (job.signal.aborted) return;
    printing = null;
    frame.contentWindow.focus();
    frame.contentWindow.print();
  };
  frame.src = URL.createObjectURL(bytes);
  document.body.appendChild(frame);
}

// Each page drawn at print resolution into a picture that only the printout
// shows; every page or none. A job gathers its pictures apart and hands them
// to the printout only when all are drawn, so that a job cancelled or
// replaced by a later Print never takes pictures of another.
async function printDrawn(bytes, progress, job, title, fail) {
  const sheets = [];
  const drop = () => {
    for (const sheet of sheets) URL.revokeObjectURL(sheet.firstChild.src);
    sheets.length = 0;
  };
  let pdf;
  try {
    pdf = await pdfjsLib.getDocument({data: new Uint8Array(await bytes.arrayBuffer()), isEvalSupported: false}).promise;
  } catch (err) {
    return fail(`pdf.js could not read it (${err.message}).`);
  }
  const canvas = el("canvas");
  try {
    for (let i = 1; i <= pdf.numPages; i++) {
      if (job.signal.aborted) return drop();
      progress.set(`Drawing page ${i} of ${pdf.numPages} of \u201c${title}\u201d for printing`, (i - 1) / pdf.numPages);
      const page = await pdf.getPage(i);
      const vp = page.getViewport({scale: PRINT_DPI / 72});
      canvas.width = Math.round(vp.width);
      canvas.height = Math.round(vp.height);
      await page.render({canvasContext: canvas.getContext("2d"), viewport: vp}).promise;
      page.cleanup();
      const png = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
      if (!png) throw new Error("the picture could not be made");
      const sheet = el("div", "printpage");
      const img = el("img");
      img.src = URL.createObjectURL(png);
      img.style.width = vp.width * 72 / PRINT_DPI + "pt";
      sheet.appendChild(img);
      sheets.push(sheet);
    }
  } catch (err) {
    const at = sheets.length + 1;  // the page being drawn
    drop();
    return fail(`page ${at} could not be drawn (${err.message}).`);
  } finally {
    pdf.destroy();
  }
  if (job.signal.aborted) return drop();
  let out = $("#print");
  if (!out) {
    out = el("div");
    out.id = "print";
    document.body.appendChild(out);
  }
  const clear = () => {
    for (const img of out.querySelectorAll("img")) URL.revokeObjectURL(img.src);
    out.textContent = "";
  };
  clear();
  out.append(...sheets);
  progress.close();
  printing = null;
  window.addEventListener("afterprint", clear, {once: true});
  window.print();
}

// The file a download gives is named after the document (its window's
// title: "Booklet 1.pdf", or the saved file's name), not its revision.
function downloadName(v) {
  const title = (v.doc && v.doc.title) || "document";
  const name = title.replace(/[\/\\:*?"<>|\x00-\x1f]/g, "_").trim() || "document";
  return /\.pdf$/i.test(name) ? name : name + ".pdf";
}

function startDownload(v, url) {
  const a = el("a");
  a.href = withToken(url + "?download=1");
  a.download = downloadName(v);
  document.body.appendChild(a);
  a.click();
  a.remove();
}

function download() {
  const doc = activeDoc();
  if (!doc) return;
  const v = docViews.get(doc.id);
  if (v && v.readyRevision === doc.revision && v.downloadUrl) return startDownload(v, v.downloadUrl);
  if (v) v.wantDownload = true;
  send({kind: "needDoc", doc: doc.id});
}

// ---- The desktop follows the browser window
//
// The driving tab's window is the platform's screen: kvhost places dialogs
// on it and brings back in reach a window it no longer holds.

let sentScreen = "";
let screenTimer = 0;

function sendScreen() {
  if (role !== "driver") return;
  const width = Math.max(320, Math.min(16384, Math.floor(window.innerWidth)));
  const height = Math.max(200, Math.min(16384, Math.floor(window.innerHeight)));
  if (sentScreen === width + "x" + height) return;
  sentScreen = width + "x" + height;
  send({kind: "screen", width, height});
}

window.addEventListener("resize", () => {
  clearTimeout(screenTimer);
  screenTimer = setTimeout(sendScreen, 80);
});

// ---- How a document's pages are shown: zoom, the page in view, go to page

const zoomNames = {width: "Fit Width", page: "Fit Page", actual: "Actual Size (100 %)"};

// Sizes every page box for the view's zoom and draws them again at it,
// keeping the page in view where it was.
function layoutPages(v) {
  if (!v.pdf || !v.firstSize) return;
  const keep = v.visiblePage ?? 0;
  const vp = v.firstSize;
  v.pane = v.pages.clientWidth + "x" + v.pages.clientHeight;
  const room = {w: Math.max(40, v.pages.clientWidth - 40), h: Math.max(40, v.pages.clientHeight - 24)};
  const zoom = v.zoom || "page";
  // 100 %: a point is 1/72 inch and a CSS pixel 1/96.
  v.scale = zoom === "actual" ? 96 / 72 : zoom === "width" ? room.w / vp.width
    : Math.min(room.w / vp.width, room.h / vp.height);
  v.layout = (v.layout || 0) + 1;
  if (v.observer) v.observer.disconnect();
  const pdf = v.pdf;
  v.observer = new IntersectionObserver((entries) => {
    for (const en of entries) if (en.isIntersecting) renderPage(v, en.target, pdf);
  }, {root: v.pages, rootMargin: "300px"});
  for (const p of v.pages.children) {
    const size = p.dataset.w ? {width: Number(p.dataset.w), height: Number(p.dataset.h)} : vp;
    p.style.width = Math.round(size.width * v.scale) + "px";
    p.style.height = Math.round(size.height * v.scale) + "px";
    const c = p.querySelector("canvas");
    if (c) c.remove();
    delete p.dataset.drawn;
    v.observer.observe(p);
  }
  scrollToPage(v, keep);
}

function scrollToPage(v, index) {
  const p = v.pages.children[index];
  if (!p) return;
  v.visiblePage = index;
  v.pages.scrollTop = p.offsetTop - 12;
  showTitle(v);
}

function showTitle(v) {
  const doc = v.doc;
  if (!doc) return;
  const page = Math.min(doc.pages - 1, v.visiblePage ?? doc.page);
  v.title.textContent = `${doc.title} \u2014 page ${page + 1} of ${doc.pages}${doc.needsSave ? " \u2022" : ""}`;
}

// The page most of the view shows (the first of equals); at the very end,
// the last.
function pageInView(v) {
  const box = v.pages;
  const top = box.scrollTop, bottom = top + box.clientHeight;
  const pages = box.children;
  if (!pages.length) return -1;
  if (top > 0 && bottom >= box.scrollHeight - 1) return pages.length - 1;
  let best = -1, shown = 0;
  for (let i = 0; i < pages.length; ++i) {
    const p = pages[i];
    const seen = Math.min(bottom, p.offsetTop + p.offsetHeight) - Math.max(top, p.offsetTop);
    if (seen > shown + 0.5) { best = i; shown = seen; }
    if (p.offsetTop > bottom) break;
  }
  return best;
}

// The title's "page N of M" follows scrolling, and kvhost's current page
// with it for the active document (a background one does not come forward).
function followScrolling(v) {
  let timer = 0;
  v.pages.addEventListener("scroll", () => {
    const i = pageInView(v);
    if (i < 0 || i === v.visiblePage) return;
    v.visiblePage = i;
    showTitle(v);
    clearTimeout(timer);
    timer = setTimeout(() => {
      const doc = v.doc;
      if (!doc || !doc.active || state.modal || role !== "driver" || doc.page === v.visiblePage) return;
      v.shownPage = v.visiblePage;  // already in view: no jump when kvhost agrees
      send({kind: "page", doc: doc.id, page: v.visiblePage});
    }, 150);
  });
}

// View and Window get the page's own items after the host's: the zoom and
// going to a page of the active document, and the open documents.
function withDocItems(menu) {
  const items = menu.items.slice();
  const doc = activeDoc();
  if (items.length) items.push({sep: true});
  if (menu.name === "View") {
    const v = doc && docViews.get(doc.id);
    for (const z of ["width", "page", "actual"])
      items.push({name: "page:view:" + z, title: zoomNames[z], enabled: !!v, marked: !!v && (v.zoom || "page") === z});
    items.push({sep: true});
    items.push({name: "page:view:goto", title: "Go to Page...", enabled: !!doc});
  } else {
    for (const d of state.docs)
      items.push({name: "page:window:" + d.id, title: d.title, enabled: true, marked: !!doc && d.id === doc.id});
    if (!state.docs.length) items.push({name: "page:window:none", title: "No documents are open", enabled: false});
  }
  return {...menu, items};
}

function chooseDocItem(name) {
  const [, what, arg] = name.split(":");
  if (what === "window") return send({kind: "activate", doc: Number(arg)});
  const doc = activeDoc();
  const v = doc && docViews.get(doc.id);
  if (!v) return;
  if (arg === "goto") return showGoTo(doc, v);
  v.zoom = arg;
  layoutPages(v);
}

function showGoTo(doc, v) {
  const o = $("#overlay");
  o.textContent = "";
  o.hidden = false;
  const box = el("div", "chooser goto");
  box.appendChild(el("div", "title", `Go to a page of "${doc.title}"`));
  const row = el("div", "row");
  const field = el("input");
  field.value = String((v.visiblePage ?? doc.page) + 1);
  row.append(el("span", "", "Page "), field, el("span", "", ` of ${doc.pages}`));
  const why = el("div", "why");
  const buttons = el("div", "buttons");
  const cancel = el("button", "", "Cancel");
  cancel.onclick = closeOverlay;
  const go = el("button", "", "Go");
  go.onclick = () => {
    const text = field.value.trim();
    const n = /^\d+$/.test(text) ? Number(text) : NaN;
    if (!(n >= 1 && n <= doc.pages)) {
      why.textContent = `"${text}" is not a page of this document: type a number from 1 to ${doc.pages}.`;
      field.select();
      return;
    }
    closeOverlay();
    scrollToPage(v, n - 1);
    send({kind: "page", doc: doc.id, page: n - 1});
  };
  field.addEventListener("keydown", (e) => { if (e.key === "Enter") go.onclick(); });
  buttons.append(cancel, go);
  box.append(row, why, buttons);
  o.appendChild(box);
  field.focus();
  field.select();
}

// ---- A short note from the page, with OK

function showNote(text, link) {
  const o = $("#overlay");
  o.textContent = "";
  o.hidden = false;
  const box = el("div", "chooser note");
  box.appendChild(el("div", "text", text));
  if (link) {
    const a = el("a", "", link);
    a.href = link;
    a.target = "_blank";
    a.rel = "noopener noreferrer";
    box.appendChild(a);
  }
  const buttons = el("div", "buttons");
  const ok = el("button", "", "OK");
  ok.onclick = closeOverlay;
  buttons.append(ok);
  box.append(buttons);
  o.appendChild(box);
  ok.focus();
}

// A web page the plug-in opens (Help): a tab of its own.
function openUrl(url) {
  if (role !== "driver" || !/^https?:\/\//.test(url)) return;
  const tab = window.open(url, "_blank", "noopener,noreferrer");
  if (!tab) showNote("The browser did not open a new tab for the page. Open it here:", url);
}

// ---- A PDF dropped on the page opens
//
// Its bytes go to kvhost, which writes them into the run's own folder under
// the file's name; the page then opens that file as File > Open would.

document.addEventListener("dragover", (e) => {
  if (!e.dataTransfer || ![...e.dataTransfer.types].includes("Files")) return;
  e.preventDefault();
  e.dataTransfer.dropEffect = "copy";
});

document.addEventListener("drop", (e) => {
  if (!e.dataTransfer || !e.dataTransfer.files.length) return;
  e.preventDefault();
  if (role !== "driver") return showNote("Another tab drives the windows: drop the file there, or take over with \u201cDrive from this tab\u201d.");
  if (state && state.modal) return showNote("A dialog is open: finish it first, then drop the file again.");
  for (const file of e.dataTransfer.files) uploadFile(file);
});

async function uploadFile(file) {
  let answer;
  try {
    answer = await fetch(withToken("/upload?name=" + encodeURIComponent(file.name)),
                         {method: "POST", body: file, headers: {"Content-Type": "application/pdf"}});
  } catch (err) {
    return showNote(`"${file.name}" could not be sent to kvhost (${err.message}). If kvhost still runs, drop it again; else start it again and reload this page.`);
  }
  if (!answer.ok) return showNote((await answer.text()).trim());
  const made = await answer.json();
  send({kind: "open", path: made.path});
}

// ---- What the browser tests read
//
// A read-only view of what the page holds, so that the tests never reach
// into the page's own variables: the state kvhost last published, a
// document view's loaded revision and the address of its bytes, an address
// with the token, and the font a drawn text is measured in.
window.kvViewer = Object.freeze({
  get state() { return state; },
  docView(id) {
    const v = docViews.get(id);
    return v ? Object.freeze({revision: v.revision, readyRevision: v.readyRevision, downloadUrl: v.downloadUrl}) : undefined;
  },
  withToken: (url) => withToken(url),
  fontOf: (n) => fontOf(n),
});

connect();
