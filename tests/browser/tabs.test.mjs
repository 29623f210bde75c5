// A second tab on the same run, as a person opens one: while it watches it
// shows every open document's pages, and after "Drive from this tab" too;
// the tab that drove before, now watching, shows a document changed after.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, first, second;

before(async () => {
  session = await kv.startSession("tabs", {fixtureArgs: ["--shared", "12"], files: ["simple.pdf", "shared.pdf"]});
  first = session.page;
});

after(() => kv.stopSession(session));

// Each document window of a tab as a person sees it: its title, the page
// boxes it holds, how many pages the document has and whether the pages in
// view are drawn.
async function docWindows(page) {
  return page.evaluate(() => [...document.querySelectorAll(".docwin")].map((w) => {
    const doc = kvViewer.state.docs.find((d) => String(d.id) === w.dataset.doc) || {};
    const pane = w.querySelector(".pages").getBoundingClientRect();
    const inView = [...w.querySelectorAll(".pages .page")].filter((p) => {
      const b = p.getBoundingClientRect();
      return b.bottom > pane.top && b.top < pane.bottom && b.width > 0;
    });
    return {title: w.querySelector(".titlebar").textContent, pages: w.querySelectorAll(".pages .page").length,
            pageCount: doc.pages, inView: inView.length, drawn: inView.filter((p) => p.querySelector("canvas")).length};
  }).sort((a, b) => a.title.localeCompare(b.title)));
}

// Waits until the tab shows count documents, each with all its pages and
// those in view drawn.
async function waitForAllDrawn(page, count, what, {timeout = 15000} = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const ws = await docWindows(page);
    if (ws.length === count && ws.every((w) => w.pages === w.pageCount && w.inView > 0 && w.drawn === w.inView))
      return ws;
    if (Date.now() > until) throw new Error(`${what}: ${JSON.stringify(ws)}`);
    await kv.sleep(100);
  }
}

test("a second tab shows every open document's pages while it watches", async () => {
  await waitForAllDrawn(first, 2, "the first tab draws both documents");
  second = await session.browser.newPage();
  await second.goto(session.host.url, {waitUntil: "load"});
  await kv.waitForText(second, "Drive from this tab");
  const ws = await waitForAllDrawn(second, 2, "the watching tab draws both documents");
  assert.ok(ws.some((x) => x.pageCount === 12), `the 12-page document among them: ${JSON.stringify(ws)}`);
  await kv.screenshot(second, "second-tab-watching");
});

test("after Drive from this tab both tabs show every document, and one changed after in each", async () => {
  await second.bringToFront();
  await kv.clickText(second, "Drive from this tab");
  await kv.waitForText(second, "Drive from this tab", {gone: true});
  await kv.waitForText(first, "Drive from this tab");
  await waitForAllDrawn(second, 2, "the driving tab draws both documents");
  const before = await docWindows(first);
  // A page inserted from the tab that drives now: both show the document as it is.
  await kv.chooseMenu(second, "Extensions", "Korvel Velmora 3", "Insert Pages...");
  const w = await kv.waitForWindow(second, (x) => x.kind === "modal");
  await kv.clickText(second, "OK", kv.inWin(w));
  await kv.waitForNoWindows(second);
  const grew = (ws) => ws.reduce((n, x) => n + x.pageCount, 0) === before.reduce((n, x) => n + x.pageCount, 0) + 1;
  for (const [tab, name] of [[second, "the driving tab"], [first, "the tab that watches now"]]) {
    await tab.bringToFront();  // the person looks at it: a tab in the background draws nothing
    const until = Date.now() + 15000;
    let ws = await waitForAllDrawn(tab, 2, `${name} draws both documents`);
    while (!grew(ws) && Date.now() < until) {
      await kv.sleep(100);
      ws = await waitForAllDrawn(tab, 2, name);
    }
    assert.ok(grew(ws), `${name} shows the inserted page: ${JSON.stringify(ws)}`);
  }
  await kv.screenshot(first, "first-tab-watching");
});
