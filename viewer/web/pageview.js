// How a document's pages are shown in its window: the page boxes, drawn by
// pdf.js as they come into view at the view's zoom; the page in view, which
// the title shows and kvhost's current page follows; View's zoom and Go to
// Page; the arrow keys.
import {el} from "./dom.js";
import {send} from "./connection.js";
import {activeDoc, store} from "./store.js";
import {registerItem} from "./menus.js";
import {button, buttonRow, closeBox, showBox} from "./boxes.js";

const zoomNames = {width: "Fit Width", page: "Fit Page", actual: "Actual Size (100 %)"};

// The view of a document, found by the documents (set when wiring).
let viewOf = () => undefined;

export function findViewsWith(fn) {
  viewOf = fn;
}

// A view's zoom as the View menu shows it.
export const zoomOfView = (v) => v.zoom || "page";

// A page box for each of the document's pages, empty until drawn.
export function fillPages(v, count) {
  v.pages.textContent = "";
  for (let i = 0; i < count; i++) {
    const p = el("div", "page");
    p.dataset.index = i;
    p.appendChild(el("span", "num", String(i + 1)));
    p.addEventListener("click", () => send({kind: "page", doc: v.doc.id, page: i}));
    v.pages.appendChild(p);
  }
}

// Sizes every page box for the view's zoom and draws them again at it,
// keeping the page in view where it was.
export function layoutPages(v) {
  if (!v.pdf || !v.firstSize) return;
  const keep = v.visiblePage ?? 0;
  const vp = v.firstSize;
  v.pane = paneOf(v);
  const room = {w: Math.max(40, v.pages.clientWidth - 40), h: Math.max(40, v.pages.clientHeight - 24)};
  const zoom = zoomOfView(v);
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
  }
  v.watched = null;
  scrollToPage(v, keep);
  watchNear(v);
}

// Only the page boxes near the one in view are watched for coming into it:
// an observer of every box of a 100,000-page document would take the page
// tens of milliseconds at every frame, whatever else it draws.
const kWatchedAround = 40;

function watchNear(v) {
  if (!v.observer) return;
  const boxes = v.pages.children;
  const at = Math.max(0, Math.min(boxes.length - 1, v.visiblePage ?? 0));
  const from = Math.max(0, at - kWatchedAround), to = Math.min(boxes.length - 1, at + kWatchedAround);
  const was = v.watched;
  if (was && was[0] === from && was[1] === to) return;
  if (was) for (let i = was[0]; i <= was[1]; ++i) if ((i < from || i > to) && boxes[i]) v.observer.unobserve(boxes[i]);
  for (let i = from; i <= to; ++i) if (!was || i < was[0] || i > was[1]) v.observer.observe(boxes[i]);
  v.watched = [from, to];
}

const paneOf = (v) => v.pages.clientWidth + "x" + v.pages.clientHeight;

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
  const vp = page.getViewport({scale: canvasScale(vp1, v.scale * ratio)});
  const canvas = el("canvas");
  canvas.width = Math.round(vp.width);
  canvas.height = Math.round(vp.height);
  box.insertBefore(canvas, box.firstChild);
  try {
    await page.render({canvasContext: canvas.getContext("2d"), viewport: vp}).promise;
  } catch (e) {
    // Said on the page itself, never left blank as if it were empty.
    canvas.remove();
    box.appendChild(el("div", "undrawn", `Page ${Number(box.dataset.index) + 1} could not be drawn here ` +
      `(${Math.round(vp1.width)} x ${Math.round(vp1.height)} pt): ${e && e.message ? e.message : e}. ` +
      "The document itself is not changed by this."));
  }
}

// The browser draws no canvas past a size (Chromium: 32,767 pixels a side,
// 268 million in all), and a page of 200 inches at 100 % is past it: such a
// page is drawn at a lower resolution, stretched to its place as every
// canvas is, rather than not at all.
export const kCanvasMaxSide = 16384;
export const kCanvasMaxPixels = 64 * 1024 * 1024;
export function canvasScale(size, wanted) {
  const side = Math.max(size.width, size.height) * wanted;
  const area = size.width * size.height * wanted * wanted;
  let scale = wanted;
  if (side > kCanvasMaxSide) scale = Math.min(scale, kCanvasMaxSide / Math.max(size.width, size.height));
  if (area > kCanvasMaxPixels) scale = Math.min(scale, Math.sqrt(kCanvasMaxPixels / (size.width * size.height)));
  return scale;
}

function scrollToPage(v, index) {
  const p = v.pages.children[index];
  if (!p) return;
  v.visiblePage = index;
  v.pages.scrollTop = p.offsetTop - 12;
  showTitle(v);
}

export function showTitle(v) {
  const doc = v.doc;
  if (!doc) return;
  const page = Math.min(doc.pages - 1, v.visiblePage ?? doc.page);
  const title = `${doc.title} \u2014 page ${page + 1} of ${doc.pages}${doc.needsSave ? " \u2022" : ""}`;
  // Set only when it changed: a text set lays the window out again.
  if (v.title.textContent !== title) v.title.textContent = title;
}

// The view as the state shows it now: its title, its pages laid out again
// when its pane changed size, and kvhost's current page marked (and brought
// into view when it changed).
export function refreshView(v) {
  showTitle(v);
  if (v.pdf && v.pane !== paneOf(v)) layoutPages(v);
}

// The pages just loaded: laid out, and kvhost's current page shown.
export function showLoadedPages(v) {
  layoutPages(v);
  v.shownPage = -1;
  markCurrent(v);
}

export function markCurrent(v) {
  if (!v.doc) return;
  // Marked again only when it moved: a mark taken off and put back at every
  // state lays the whole column of page boxes out again.
  const cur = v.pages.children[v.doc.page];
  if (v.currentBox !== cur) {
    if (v.currentBox) v.currentBox.classList.remove("current");
    if (cur) cur.classList.add("current");
    v.currentBox = cur;
  }
  if (cur) {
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

// The page most of the view shows (the first of equals); at the very end,
// the last. view: {top, height, scrollHeight, count, page(i) -> {top, height}}
// in pixels of the scrolled pane.
export function pageInView(view) {
  const top = view.top, bottom = top + view.height;
  if (!view.count) return -1;
  if (top > 0 && bottom >= view.scrollHeight - 1) return view.count - 1;
  let best = -1, shown = 0;
  for (let i = 0; i < view.count; ++i) {
    const p = view.page(i);
    const seen = Math.min(bottom, p.top + p.height) - Math.max(top, p.top);
    if (seen > shown + 0.5) { best = i; shown = seen; }
    if (p.top > bottom) break;
  }
  return best;
}

function measured(box) {
  const pages = box.children;
  return {top: box.scrollTop, height: box.clientHeight, scrollHeight: box.scrollHeight, count: pages.length,
          page: (i) => ({top: pages[i].offsetTop, height: pages[i].offsetHeight})};
}

// The title's "page N of M" follows scrolling, and kvhost's current page
// with it for the active document (a background one does not come forward).
export function followScrolling(v) {
  let timer = 0;
  v.pages.addEventListener("scroll", () => {
    const i = pageInView(measured(v.pages));
    if (i < 0 || i === v.visiblePage) return;
    v.visiblePage = i;
    watchNear(v);
    showTitle(v);
    clearTimeout(timer);
    timer = setTimeout(() => {
      const doc = v.doc;
      if (!doc || !doc.active || store.state.modal || !store.driving || doc.page === v.visiblePage) return;
      v.shownPage = v.visiblePage;  // already in view: no jump when kvhost agrees
      send({kind: "page", doc: doc.id, page: v.visiblePage});
    }, 150);
  });
}

// ---- View's items: the zoom and going to a page of the active document

function activeView() {
  const doc = activeDoc();
  return doc && viewOf(doc.id);
}

for (const z of ["width", "page", "actual"]) {
  registerItem("page:view:" + z, {
    title: zoomNames[z],
    enabled: (s) => s.zoom !== undefined,
    marked: (s) => s.zoom === z,
    perform() {
      const v = activeView();
      if (!v) return;
      v.zoom = z;
      layoutPages(v);
    },
  });
}

registerItem("page:view:goto", {
  title: "Go to Page...",
  enabled: (s) => !!s.doc,
  perform() {
    const v = activeView();
    if (v) showGoTo(v.doc, v);
  },
});

function showGoTo(doc, v) {
  const field = el("input");
  field.value = String((v.visiblePage ?? doc.page) + 1);
  const row = el("div", "row");
  row.append(el("span", "", "Page "), field, el("span", "", ` of ${doc.pages}`));
  const why = el("div", "why");
  const go = button("Go", () => {
    const text = field.value.trim();
    const n = /^\d+$/.test(text) ? Number(text) : NaN;
    if (!(n >= 1 && n <= doc.pages)) {
      why.textContent = `"${text}" is not a page of this document: type a number from 1 to ${doc.pages}.`;
      field.select();
      return;
    }
    closeBox();
    scrollToPage(v, n - 1);
    send({kind: "page", doc: doc.id, page: n - 1});
  });
  field.addEventListener("keydown", (e) => { if (e.key === "Enter") go.onclick(); });
  showBox("chooser goto", [el("div", "title", `Go to a page of "${doc.title}"`), row, why,
                           buttonRow(button("Cancel", closeBox), go)]);
  field.focus();
  field.select();
}

// The page a key moves to from page of count: an arrow one page, Page Up and
// Page Down the pages a screen shows (perScreen), Home and End to either end.
export function pageAfterKey(key, page, count, perScreen = 1) {
  const to = {ArrowLeft: page - 1, ArrowUp: page - 1, ArrowRight: page + 1, ArrowDown: page + 1,
              PageUp: page - perScreen, PageDown: page + perScreen, Home: 0, End: count - 1}[key];
  return to === undefined ? page : Math.max(0, Math.min(count - 1, to));
}

// How many pages the view shows at once, at least one.
function pagesPerScreen(v) {
  const p = v && v.pages.children[0];
  return p ? Math.max(1, Math.floor(v.pages.clientHeight / (p.offsetHeight + 12))) : 1;
}

// The key owner the pages are: the arrows, Home, End, Page Up and Page Down
// move kvhost's current page of the active document.
export const pageKeys = {
  up: () => !!activeDoc() && !store.state.modal,
  handle(e) {
    const doc = activeDoc();
    e.preventDefault();
    const page = pageAfterKey(e.key, doc.page, doc.pages, pagesPerScreen(viewOf(doc.id)));
    if (page !== doc.page) send({kind: "page", doc: doc.id, page});
  },
};
