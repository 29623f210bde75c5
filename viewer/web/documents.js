// The open documents' windows on the desktop, and the only asker for a
// document's bytes: a view loads the revision kvhost holds now, and print
// and download take its address from here (currentUrl, fetchCurrent).
import {el} from "./dom.js";
import {send, withToken} from "./connection.js";
import {store} from "./store.js";
import {registerItem} from "./menus.js";
import {followScrolling, markCurrent, fillPages, refreshView, showLoadedPages} from "./pageview.js";
import {cascade, moved, placeAll, resized, tile} from "./arrange.js";

const views = new Map();  // doc id -> its view (newView)

export function viewOf(id) {
  return views.get(id);
}

// A document's view: its window and what it shows. The page view keeps the
// zoom and scrolling fields up to date.
function newView(id) {
  const win = el("div", "docwin");
  win.dataset.doc = id;
  const tb = el("div", "titlebar");
  const close = el("div", "closebox");
  close.title = "Close";
  close.addEventListener("mousedown", (ev) => ev.stopPropagation());
  close.addEventListener("click", (ev) => {
    ev.stopPropagation();
    if (!store.state.modal) send({kind: "close", doc: id});
  });
  const title = el("span", "title");
  tb.appendChild(close);
  tb.appendChild(title);
  const pages = el("div", "pages");
  win.appendChild(tb);
  win.appendChild(pages);
  // The title bar moves the window; its edges and corners resize it.
  tb.addEventListener("mousedown", (ev) => dragDoc(id, ev, null));
  for (const [name, edges] of grips) {
    const g = el("div", "grip " + name);
    g.addEventListener("mousedown", (ev) => dragDoc(id, ev, edges));
    win.appendChild(g);
  }
  // The document as the state shows it now, not as it was when the
  // window was made: a click anywhere brings it forward.
  win.addEventListener("mousedown", () => {
    const now = views.get(id);
    if (now && now.doc && !now.doc.active && !store.state.modal) send({kind: "activate", doc: id});
  });
  return {
    doc: null,             // the document as the state shows it
    win, title, pages,
    pdf: null,             // the revision shown, loaded by pdf.js
    revision: -1,          // which revision that is
    revisionAsked: -1,     // the revision whose bytes were asked for
    readyRevision: -1,     // the newest revision kvhost gave an address for,
    readyUrl: "",          // and that address
    loads: 0,              // loads started: only the newest is shown
    failures: 0,           // loads failed in a row
    waiting: [],           // who waits for the address of the bytes as they are now
    firstSize: null,       // the first page's size, in points
    // the page view's: zoom, scale, layout (its serial), observer, watched (the
    // first and last page boxes it watches), pane (its size when laid out),
    // visiblePage (the page most in view), shownPage (kvhost's current page
    // when last brought into view), currentBox (the box marked current)
    zoom: undefined, scale: 1, layout: 0, observer: null, watched: null, pane: "", visiblePage: undefined,
    shownPage: undefined, currentBox: null,
  };
}

// Where a new document's window will stand: the next step of the cascade
// where it hides no other window's title bar.
export function nextWindowBounds(docs, d) {
  return framesOf(docs, d, true).get(0);
}

// The grips along a window's edges: the edges each one moves.
const grips = [
  ["n", {top: true}], ["s", {bottom: true}], ["w", {left: true}], ["e", {right: true}],
  ["nw", {top: true, left: true}], ["ne", {top: true, right: true}],
  ["sw", {bottom: true, left: true}], ["se", {bottom: true, right: true}],
];

// Frames sent to kvhost that its state does not show yet: doc id -> {frame, until}.
const placing = new Map();
// The frame last sent for each document, and where a person (or Tile,
// Cascade) put its window: doc id -> {want, on}, on the desktop's size then.
// The frame kvhost holds is that one kept on the desktop as it is now.
const lastSent = new Map();
const wanted = new Map();
// The window a person drags now: {id, frame}.
let dragging = null;

const frameOfArray = ([left, top, width, height]) => ({left, top, width, height});
const sameFrame = (a, b) => a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height;
const roomOf = (d) => ({width: d.width, height: Math.max(0, d.height - d.menuBar)});

// The documents back to front: the active one in front of the others.
function backToFront(docs) {
  return docs.filter((d) => !d.active).concat(docs.filter((d) => d.active));
}

// A frame kvhost holds that this tab neither sent nor is waiting for was put
// by someone else (another tab, before a reload): it is where the window is
// wanted, on a desktop at least as large as it needs.
function noteFrame(doc, d) {
  const sent = placing.get(doc.id);
  if (sent && (performance.now() > sent.until || (doc.frame && sameFrame(frameOfArray(doc.frame), sent.frame))))
    placing.delete(doc.id);
  if (!doc.frame || placing.has(doc.id)) return;
  const f = frameOfArray(doc.frame);
  const last = lastSent.get(doc.id), want = wanted.get(doc.id);
  if ((last && sameFrame(f, last)) || (want && sameFrame(f, want.want))) return;
  const room = roomOf(d);
  wanted.set(doc.id, {want: f, on: {width: Math.max(room.width, f.left + f.width),
                                    height: Math.max(room.height, f.top + f.height - d.menuBar)}});
}

// Where each document's window stands (doc id -> frame; a new one's under 0):
// being dragged, or where it is wanted kept on the desktop, none hiding
// another's title bar. A tab that only views takes kvhost's frames as wanted,
// as does this one for a frame it has not noted yet.
function framesOf(docs, d, withNew = false) {
  const order = backToFront(docs);
  // One not yet placed keeps its place in the cascade when another comes forward.
  const wins = order.map((doc) => {
    const slot = docs.indexOf(doc);
    const held = {want: doc.frame ? frameOfArray(doc.frame) : null, on: null};
    return {...((store.driving && wanted.get(doc.id)) || held), slot};
  });
  if (withNew) wins.push({want: null, on: null, slot: docs.length});
  const frames = placeAll(wins, d);
  const out = new Map(order.map((doc, k) => [doc.id, frames[k]]));
  if (withNew) out.set(0, frames[order.length]);
  if (dragging) out.set(dragging.id, dragging.frame);
  return out;
}

// Tells kvhost where the document's window now stands; where a person put
// it (wants) is remembered for when the desktop changes size.
function sendFrame(id, f, wants = false) {
  if (wants) wanted.set(id, {want: f, on: roomOf(store.state.desktop)});
  placing.set(id, {frame: f, until: performance.now() + 3000});
  lastSent.set(id, f);
  send({kind: "frame", doc: id, x: f.left, y: f.top, width: f.width, height: f.height});
}

function place(v, f) {
  for (const k of ["left", "top", "width", "height"]) v.win.style[k] = f[k] + "px";
}

// A press on the title bar (edges null) or on a grip: the window follows
// the mouse, on the desktop, and kvhost hears where it ended.
function dragDoc(id, ev, edges) {
  const state = store.state;
  const v = views.get(id);
  if (ev.button !== 0 || !v || !v.doc || !state || state.modal || !store.driving) return;
  if (!edges && ev.target.closest(".closebox")) return;
  ev.preventDefault();
  const from = framesOf(state.docs, state.desktop).get(id);
  const start = {x: ev.clientX, y: ev.clientY};
  dragging = {id, frame: from};
  const follow = (e) => {
    const d = store.state.desktop;
    const dx = e.clientX - start.x, dy = e.clientY - start.y;
    dragging.frame = edges ? resized(from, edges, dx, dy, d) : moved(from, dx, dy, d);
    place(v, dragging.frame);
  };
  const release = (e) => {
    document.removeEventListener("mousemove", follow, true);
    document.removeEventListener("mouseup", release, true);
    follow(e);
    const f = dragging.frame;
    dragging = null;
    if (!sameFrame(f, from)) sendFrame(id, f, true);
    if (edges) refreshView(v);
  };
  document.addEventListener("mousemove", follow, true);
  document.addEventListener("mouseup", release, true);
}

// Window > Tile and Cascade: the open documents' windows side by side, or
// cascaded with the active one in front; each stays where it is put.
function arrange(kind) {
  const state = store.state;
  const docs = state.docs;
  const frames = kind === "tile" ? tile(docs.length, state.desktop) : cascade(docs.length, state.desktop);
  // The active window takes the last place: the front one of the cascade.
  const order = backToFront(docs);
  order.forEach((d, k) => sendFrame(d.id, frames[k], true));
  drawDocs();
}

export function drawDocs() {
  const state = store.state;
  const area = document.querySelector("#docs");
  const seen = new Set();
  const d = state.desktop;
  if (store.driving) for (const doc of state.docs) noteFrame(doc, d);
  const frames = framesOf(state.docs, d);
  state.docs.forEach((doc, i) => {
    seen.add(doc.id);
    let v = views.get(doc.id);
    if (!v) {
      v = newView(doc.id);
      area.appendChild(v.win);
      views.set(doc.id, v);
      followScrolling(v);
    }
    const b = frames.get(doc.id);
    place(v, b);
    // A window the desktop no longer holds as it was put (it shrank, or grew
    // back) stands where it is kept now, and kvhost is told.
    if (doc.frame && store.driving && !placing.has(doc.id) && !(dragging && dragging.id === doc.id) &&
        !sameFrame(frameOfArray(doc.frame), b) && !state.modal)
      sendFrame(doc.id, b);
    v.win.classList.toggle("active", !!doc.active);
    v.win.style.zIndex = doc.active ? 50 : 10 + i;
    v.doc = doc;
    refreshView(v);
    if (doc.revision !== v.revision && !state.busy) askForBytes(v);
    markCurrent(v);
  });
  for (const [id, v] of views) {
    if (seen.has(id)) continue;
    for (const m of [wanted, lastSent, placing]) m.delete(id);
    v.win.remove();
    if (v.observer) v.observer.disconnect();
    views.delete(id);
  }
}

// The document's bytes as kvhost holds them now, asked for unless on their way.
function askForBytes(v) {
  if (!v.doc || v.revisionAsked === v.doc.revision) return;
  v.revisionAsked = v.doc.revision;
  send({kind: "needDoc", doc: v.doc.id});
}

// Each view not showing its document as it is now asks for its bytes again:
// an ask kvhost refused (this tab's role changed since) is not answered.
export function askAgain() {
  for (const v of views.values()) if (v.doc && v.revision !== v.doc.revision) v.revisionAsked = -1;
  drawDocs();
}

// The address of the document's bytes as kvhost holds them now: at once when
// the view has it, else asked for and given when it comes (fresh: asked for
// even so). Rejected when signal aborts.
export function currentUrl(v, signal, fresh = false) {
  if (!fresh && v.readyRevision === v.doc.revision && v.readyUrl) return Promise.resolve(v.readyUrl);
  return new Promise((resolve, reject) => {
    const waiter = (url) => resolve(url);
    v.waiting.push(waiter);
    if (signal) signal.addEventListener("abort", () => {
      v.waiting = v.waiting.filter((w) => w !== waiter);
      reject(signal.reason);
    }, {once: true});
    send({kind: "needDoc", doc: v.doc.id});
  });
}

// The document's bytes as kvhost holds them now. An address that is gone
// (410: the document changed since it was given) is asked for again, once;
// onAskAgain is told.
export async function fetchCurrent(v, signal, onAskAgain) {
  const answer = await fetch(withToken(await currentUrl(v, signal)), {signal});
  if (answer.status !== 410) return answer;
  onAskAgain();
  return fetch(withToken(await currentUrl(v, signal, true)), {signal});
}

export async function docReady(m) {
  const v = views.get(m.doc);
  if (!v || !globalThis.pdfjsLib) return;
  v.readyUrl = m.url;
  v.readyRevision = m.revision;
  const waiting = v.waiting;
  v.waiting = [];
  for (const w of waiting) w(m.url);
  // Only the newest revision asked for is shown: an older one that loads
  // later must not replace it.
  const serial = v.loads = v.loads + 1;
  let pdf;
  try {
    pdf = await globalThis.pdfjsLib.getDocument({url: withToken(m.url), isEvalSupported: false}).promise;
  } catch (err) {
    // Most often the document changed or closed since the address was given
    // (410): asked again at once, a few times, then with the next state.
    if (serial === v.loads) {
      v.revisionAsked = -1;
      v.failures += 1;
      if (v.failures <= 3 && views.get(m.doc) === v) setTimeout(() => askForBytes(v), 200 * v.failures);
    }
    console.warn("the document could not be loaded:", err);
    return;
  }
  v.failures = 0;
  if (serial !== v.loads || views.get(m.doc) !== v) { pdf.destroy(); return; }
  if (v.pdf) v.pdf.destroy();
  v.pdf = pdf;
  v.revision = m.revision;
  const first = await pdf.getPage(1);
  v.firstSize = first.getViewport({scale: 1});
  fillPages(v, pdf.numPages);
  showLoadedPages(v);
}

// File's Save is the host's tool button; Window lists the open documents.
registerItem("page:save", {
  title: "Save",
  enabled: (s) => !!s.doc,
  perform: () => send({kind: "tool", button: "Save"}),
});

registerItem("page:window:tile", {
  title: "Tile Windows",
  enabled: (s) => s.docs.length > 0,
  perform: () => arrange("tile"),
});

registerItem("page:window:cascade", {
  title: "Cascade Windows",
  enabled: (s) => s.docs.length > 0,
  perform: () => arrange("cascade"),
});

registerItem("page:window:*", {
  list: (s) => s.docs.length
    ? s.docs.map((d) => ({name: "page:window:" + d.id, title: d.title, enabled: true, marked: !!s.doc && d.id === s.doc.id}))
    : [{name: "page:window:none", title: "No documents are open", enabled: false}],
  perform: (name) => send({kind: "activate", doc: Number(name.split(":")[2])}),
});
