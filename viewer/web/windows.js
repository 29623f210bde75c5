// The platform's windows (dialogs, alerts) as kvhost publishes them, each
// with a transparent input layer over it that sends the person's presses to
// the platform, and the lists of the pop-up buttons in them.
import {$, el} from "./dom.js";
import {drawControl, drawList} from "./controls.js";
import {drawOps} from "./painting.js";
import {desktopPoint, expectingDialog, mods, pressedOnWindow, sendKey} from "./input.js";
import {closeMenus} from "./menus.js";
import {send} from "./connection.js";
import {platformWindowUp, store} from "./store.js";
import {moved} from "./arrange.js";

export function drawWindows() {
  const state = store.state;
  const layer = $("#windows");
  layer.textContent = "";
  const shown = state.windows.filter((w) => w.visible);
  const base = 10000;
  if (dragged && dragged.settled && (performance.now() > dragged.settled ||
                                     !shown.some((w) => w.id === dragged.id && w.bounds.join() === dragged.from)))
    dragged = null;
  shown.forEach((w) => {
    const [width, height] = w.bounds.slice(2);
    let [x, y] = w.bounds;
    if (dragged && dragged.id === w.id && w.bounds.join() === dragged.from) {
      x += dragged.dx;
      y += dragged.dy;
    }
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
      const popup = popupAt(w, desktopPoint(e));
      if (popup && w.active) return openPopup(popup, mods(e));
      // A press on a pop-up of the front window the page does not yet know
      // active would reach the platform as a choice of its current item: the
      // list opens once the state shows the window active.
      if (popup && w.z === Math.min(...shown.map((x) => x.z))) { pendingPopup = {win: w.id, item: popup.item, at: popup.bounds.join(), mods: mods(e)}; return; }
      if (store.driving && onTitleBar(w, desktopPoint(e))) return dragWindow(w, e);
      pressedOnWindow(e);
    });
    win.appendChild(input);
    layer.appendChild(win);
  });
}

// A press on a window's title bar (not its close box) drags the window.
function onTitleBar(w, p) {
  const [x, y, width] = w.bounds;
  return w.titleBar > 0 && p.y < y && p.y >= y - w.titleBar && p.x >= x + (w.closeBox ? 20 : 0) && p.x < x + width;
}

// The window being dragged by its title bar, drawn moved by (dx, dy) from
// the bounds it had (from) until kvhost publishes where the platform put it
// (settled: until when the page waits for that).
let dragged = null;

// The page shows the window following the mouse; on release the press and
// its release go to the platform together, whose drag moves the window
// there (kept on the desktop the same way).
function dragWindow(w, e) {
  const start = desktopPoint(e);
  const [x, y, width, height] = w.bounds;
  const frame = {left: x, top: y - w.titleBar, width, height: height + w.titleBar};
  const m = mods(e);
  dragged = {id: w.id, from: w.bounds.join(), dx: 0, dy: 0, settled: 0};
  const follow = (ev) => {
    const p = desktopPoint(ev);
    const to = moved(frame, p.x - start.x, p.y - start.y, store.state.desktop);
    if (!dragged || dragged.id !== w.id) return;
    dragged.dx = to.left - frame.left;
    dragged.dy = to.top - frame.top;
    const div = $("#windows").querySelector(`.win[data-id="${w.id}"]`);
    if (div) {
      div.style.left = (x + dragged.dx) + "px";
      div.style.top = (y - w.titleBar + dragged.dy) + "px";
    }
  };
  const release = (ev) => {
    ev.preventDefault();
    ev.stopPropagation();
    document.removeEventListener("mousemove", follow, true);
    document.removeEventListener("mouseup", release, true);
    follow(ev);
    if (!dragged || dragged.id !== w.id) return;
    dragged.settled = performance.now() + 1500;
    setTimeout(drawWindows, 1600);
    send({kind: "mouse", type: "down", x: start.x, y: start.y, clicks: 1, mods: m,
          upX: start.x + dragged.dx, upY: start.y + dragged.dy});
  };
  document.addEventListener("mousemove", follow, true);
  document.addEventListener("mouseup", release, true);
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

export function openPendingPopup() {
  if (!pendingPopup) return;
  const w = store.state.windows.find((x) => x.id === pendingPopup.win && x.visible);
  if (!w) { pendingPopup = null; return; }
  if (!w.active) return;
  const c = w.controls.find((x) => x.kind === "popup" && x.item === pendingPopup.item &&
                                      x.bounds.join() === pendingPopup.at && x.visible && x.enabled);
  const m = pendingPopup.mods;
  pendingPopup = null;
  if (c) openPopup(c, m);
}

function openPopup(c, m, byKey = false) {
  $("#desktop").querySelectorAll(".popuplayer").forEach((x) => x.remove());
  const layer = el("div", "popuplayer");
  layer.style.zIndex = 150000;
  const center = (b) => ({x: Math.round(b[0] + b[2] / 2), y: Math.round(b[1] + b[3] / 2)});
  const press = center(c.bounds);
  const opened = performance.now();
  const finish = (to) => {
    layer.remove();
    send({kind: "mouse", type: "down", x: press.x, y: press.y, clicks: 1, mods: m, upX: to.x, upY: to.y});
  };
  // The rows stand where the platform puts them, in a box clipped to the
  // desktop that scrolls when the list is taller than what is left of it.
  const placed = c.items.filter((it) => it.bounds);
  const listLeft = Math.min(...placed.map((it) => it.bounds[0]));
  const listTop = Math.min(...placed.map((it) => it.bounds[1]));
  const listEnd = Math.max(...placed.map((it) => it.bounds[1] + it.bounds[3]));
  const box = el("div", "popupbox");
  box.style.left = listLeft + "px";
  box.style.top = listTop + "px";
  box.style.height = (Math.min(listEnd, store.state.desktop.height) - listTop) + "px";
  box.style.width = Math.max(...placed.map((it) => it.bounds[0] + it.bounds[2])) - listLeft + "px";
  layer.appendChild(box);
  c.items.forEach((it, i) => {
    if (!it.bounds) return;
    const row = el("div", "popupitem" + (it.enabled ? "" : " disabled") + (i + 1 === c.value ? " chosen" : ""), it.text);
    row.style.left = (it.bounds[0] - listLeft) + "px";
    row.style.top = (it.bounds[1] - listTop) + "px";
    row.style.width = it.bounds[2] + "px";
    row.style.height = row.style.lineHeight = it.bounds[3] + "px";
    row.addEventListener("mouseup", (ev) => {
      ev.stopPropagation();
      // The release of the click that opened the list leaves it open.
      if (performance.now() - opened < 300 || !it.enabled) return;
      finish(center(it.bounds));
    });
    row.addEventListener("mousedown", (ev) => ev.stopPropagation());
    // The mouse over an entry takes the arrows' mark: one entry is marked.
    row.addEventListener("mouseenter", () => {
      if (!openList || openList.layer !== layer) return;
      openList.hot = openList.rows.indexOf(row);
      openList.rows.forEach((r) => r.classList.toggle("hot", r === row));
    });
    box.appendChild(row);
  });
  box.addEventListener("mousedown", (ev) => ev.stopPropagation());
  layer.addEventListener("mousedown", (ev) => { ev.stopPropagation(); layer.remove(); });
  $("#desktop").appendChild(layer);
  const rows = [...box.children];
  openList = {layer, rows, hot: rows.findIndex((r) => r.classList.contains("chosen")),
              choose: (i) => finish(center(c.items.filter((it) => it.bounds)[i].bounds))};
  if (byKey && openList.hot >= 0) rows[openList.hot].classList.add("hot");
}

// The pop-up of the active window that has the keyboard, or null.
function focusedPopup() {
  const w = store.state && store.state.windows.find((x) => x.visible && x.active);
  return (w && w.controls.find((c) => c.kind === "popup" && c.focus && c.visible && c.enabled)) || null;
}

// The key owner a pop-up that has the keyboard is: Space, Up or Down (with
// Alt or not) opens its list, where the arrows mark an entry and Return
// chooses it; Left and Right do nothing, so that no arrow changes the value
// unseen.
export const popupKeys = {
  up: () => !!focusedPopup(),
  handle(e) {
    e.preventDefault();
    if (e.key === "ArrowLeft" || e.key === "ArrowRight") return;
    openPopup(focusedPopup(), 0, true);
  },
};

let openList = null;  // the pop-up's list open: {layer, rows, hot (the row the arrows marked), choose(i)}

// The key owner an open pop-up list is: Up and Down mark an entry (the value
// stays until Return or Space chooses it), Return or Space chooses it,
// Escape closes the list and leaves the dialog up.
export const popupListKeys = {
  up: () => !!openList && openList.layer.isConnected,
  handle(e) {
    e.preventDefault();
    const l = openList;
    if (e.key === "Escape") { l.layer.remove(); return; }
    if (e.key === "Enter" || e.key === " ") {
      if (l.hot >= 0 && !l.rows[l.hot].classList.contains("disabled")) l.choose(l.hot);
      else l.layer.remove();
      return;
    }
    const step = e.key === "ArrowUp" ? -1 : 1;
    for (let i = l.hot + step; i >= 0 && i < l.rows.length; i += step) {
      if (l.rows[i].classList.contains("disabled")) continue;
      l.hot = i;
      break;
    }
    l.rows.forEach((r, i) => r.classList.toggle("hot", i === l.hot));
    if (l.hot >= 0) l.rows[l.hot].scrollIntoView({block: "nearest"});
  },
};

// The key owner the platform's windows are: a key goes to the window up, or
// to the dialog a command was just chosen for (type-ahead).
export const windowKeys = {
  up: () => platformWindowUp() || expectingDialog(),
  handle(e) {
    e.preventDefault();
    sendKey(e);
  },
};
