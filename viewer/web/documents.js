// The open documents' windows on the desktop, and the only asker for a
// document's bytes: a view loads the revision kvhost holds now, and print
// and download take its address from here (currentUrl, fetchCurrent).
import {el} from "./dom.js";
import {send, withToken} from "./connection.js";
import {store} from "./store.js";
import {registerItem} from "./menus.js";
import {followScrolling, markCurrent, fillPages, refreshView, showLoadedPages} from "./pageview.js";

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
    // the page view's: zoom, scale, layout (its serial), observer, pane (its size
    // when laid out), visiblePage (the page most in view), shownPage (kvhost's
    // current page when last brought into view)
    zoom: undefined, scale: 1, layout: 0, observer: null, pane: "", visiblePage: undefined, shownPage: undefined,
  };
}

// Where the i-th of count document windows stands on the desktop d: one size
// for all, cascaded, each showing an edge past the one before it.
export function windowBounds(i, count, d) {
  const step = 24 * (count - 1);
  return {left: 20 + 24 * i, top: d.menuBar + 10 + 24 * i,
          width: Math.max(200, d.width - 40 - step), height: Math.max(120, d.height - d.menuBar - 30 - step)};
}

export function drawDocs() {
  const state = store.state;
  const area = document.querySelector("#docs");
  const seen = new Set();
  const d = state.desktop;
  state.docs.forEach((doc, i) => {
    seen.add(doc.id);
    let v = views.get(doc.id);
    if (!v) {
      v = newView(doc.id);
      area.appendChild(v.win);
      views.set(doc.id, v);
      followScrolling(v);
    }
    const b = windowBounds(i, state.docs.length, d);
    for (const k of ["left", "top", "width", "height"]) v.win.style[k] = b[k] + "px";
    v.win.style.zIndex = doc.active ? 50 : 10 + i;
    v.doc = doc;
    refreshView(v);
    if (doc.revision !== v.revision && !state.busy) askForBytes(v);
    markCurrent(v);
  });
  for (const [id, v] of views) {
    if (!seen.has(id)) { v.win.remove(); if (v.observer) v.observer.disconnect(); views.delete(id); }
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

registerItem("page:window:*", {
  list: (s) => s.docs.length
    ? s.docs.map((d) => ({name: "page:window:" + d.id, title: d.title, enabled: true, marked: !!s.doc && d.id === s.doc.id}))
    : [{name: "page:window:none", title: "No documents are open", enabled: false}],
  perform: (name) => send({kind: "activate", doc: Number(name.split(":")[2])}),
});
