// Documents in the window as a person handles them: a PDF dropped on the page
// opens under its own name (its bytes in the run's own folder, gone when
// kvhost ends), anything else is refused with a reason; files dragged over
// the page show where they will open, or that they are not PDF files; the Window menu
// brings a document forward and a PDF opened after it comes to the front;
// Save As onto a file another window holds is refused; View fits a page's
// width, the whole page or shows it at 100 %, and goes to a typed page;
// "page N of M" follows scrolling.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let host, browser, page, dir, fx, tmp;
const DROPPED = "My Report.pdf";

before(async () => {
  dir = kv.workFolder("docviews");
  fx = kv.fixtures(dir, ["--shared", "12", "--banner", "14400"]);
  fs.copyFileSync(`${fx}/shared.pdf`, `${dir}/${DROPPED}`);
  fs.writeFileSync(`${dir}/notes.txt`, "Just some notes, not a PDF.\n");
  // kvhost's run folder goes under a folder of this test's own.
  tmp = path.join(dir, "tmp");
  fs.mkdirSync(tmp);
  const saved = process.env.TMPDIR;
  process.env.TMPDIR = tmp;
  try {
    host = await kv.startKvhost({files: [`${fx}/simple.pdf`], prefs: `${dir}/prefs`});
  } finally {
    if (saved === undefined) delete process.env.TMPDIR;
    else process.env.TMPDIR = saved;
  }
  browser = await kv.launchBrowser();
  page = await kv.openPage(browser, host);
});

after(() => kv.stopSession({host, browser}));

// A document window as a person reads it: its title, its pages' pane and the
// boxes of its pages, and which page is marked current.
async function docWindow(titleStart) {
  return page.evaluate((t) => {
    const win = [...document.querySelectorAll(".docwin")]
      .find((w) => w.querySelector(".titlebar").textContent.startsWith(t));
    if (!win) return null;
    const pane = win.querySelector(".pages");
    const pr = pane.getBoundingClientRect();
    const pages = [...pane.querySelectorAll(".page")].map((p) => {
      const r = p.getBoundingClientRect();
      return {x: r.left, y: r.top, w: r.width, h: r.height, drawn: !!p.querySelector("canvas"),
              current: p.classList.contains("current")};
    });
    const r = win.getBoundingClientRect();
    return {title: win.querySelector(".titlebar").textContent, box: {x: r.left, y: r.top, w: r.width, h: r.height},
            pane: {x: pr.left, y: pr.top, w: pane.clientWidth, h: pane.clientHeight}, pages};
  }, titleStart);
}

async function waitForDoc(titleStart, pass, what, {timeout = 15000} = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const d = await docWindow(titleStart);
    if (d && pass(d)) return d;
    if (Date.now() > until) throw new Error(`${what}: ${JSON.stringify(d && {title: d.title, pane: d.pane, pages: d.pages.slice(0, 3)})}`);
    await kv.sleep(100);
  }
}

// The page most of the pane shows, counted from 1, as a person judges it.
function mostShown(d) {
  let best = 0, shown = 0;
  d.pages.forEach((p, i) => {
    const seen = Math.min(d.pane.y + d.pane.h, p.y + p.h) - Math.max(d.pane.y, p.y);
    if (seen > shown + 0.5) { best = i + 1; shown = seen; }
  });
  return best;
}

const pageOf = (d) => Number(/page (\d+) of/.exec(d.title)[1]);

test("a PDF dropped on the page opens under its own name; its bytes sit in the run's own folder", async () => {
  await kv.dropFiles(page, [`${dir}/${DROPPED}`], {x: 600, y: 400});
  const d = await waitForDoc(`${DROPPED} \u2014 page 1 of 12`, (x) => x.pages.length === 12 && x.pages[0].drawn,
                             "the dropped document shows its first page");
  assert.ok(d.box.w > 0);
  const runs = fs.readdirSync(tmp).filter((n) => n.startsWith("kvhost-"));
  assert.equal(runs.length, 1, `one run folder: ${runs}`);
  const written = path.join(tmp, runs[0], "1", DROPPED);
  assert.deepEqual(fs.readFileSync(written), fs.readFileSync(`${dir}/${DROPPED}`));
  await kv.screenshot(page, "dropped-pdf");
});

test("Save on a dropped document asks where, since the run's folder goes when kvhost ends", async () => {
  await page.keyboard.down("Control");
  await page.keyboard.press("s");
  await page.keyboard.up("Control");
  const c = await kv.waitForSaveAs(page);
  assert.equal(c.name, DROPPED, "Save As offers the dropped file's own name");
  assert.ok(!c.dir.includes("kvhost-"), `it starts outside the run's folder: ${c.dir}`);
  await kv.press(page, "Escape");
  await kv.waitForChooser(page, {gone: true});
});

test("a dropped file that is not a PDF is refused with its reason, and nothing opens", async () => {
  const before = await kv.documentTitles(page);
  await kv.dropFiles(page, [`${dir}/notes.txt`], {x: 600, y: 400});
  const note = await kv.waitForText(page, "is not a PDF file", {exact: false});
  await kv.screenshot(page, "dropped-not-pdf", {x: note.x - 20, y: note.y - 20, w: 480, h: 120});
  await kv.clickText(page, "OK");
  await kv.waitForText(page, "is not a PDF file", {exact: false, gone: true});
  assert.deepEqual(await kv.documentTitles(page), before);
  const runs = fs.readdirSync(tmp).filter((n) => n.startsWith("kvhost-"));
  assert.deepEqual(fs.readdirSync(path.join(tmp, runs[0])), ["1"], "nothing else was written");
});

// The document window a person sees at a point both windows cover.
async function frontDocAt(point) {
  return page.evaluate((p) => {
    const win = document.elementFromPoint(p.x, p.y)?.closest(".docwin");
    return win ? win.querySelector(".titlebar").textContent : null;
  }, point);
}

test("the Window menu lists the open documents and brings the chosen one forward", async () => {
  const point = {x: 400, y: 300};
  assert.match(await frontDocAt(point), new RegExp(`^${DROPPED}`));
  await kv.chooseMenu(page, "Window", "simple.pdf");
  for (let i = 0; i < 50 && !/^simple\.pdf/.test(await frontDocAt(point)); ++i) await kv.sleep(100);
  assert.match(await frontDocAt(point), /^simple\.pdf/);
  await kv.screenshot(page, "window-menu-front");
  await kv.chooseMenu(page, "Window", DROPPED);
  for (let i = 0; i < 50 && !(await frontDocAt(point)).startsWith(DROPPED); ++i) await kv.sleep(100);
  assert.ok((await frontDocAt(point)).startsWith(DROPPED));
});

test("View fits the page's width, the whole page, or shows it at 100 %", async () => {
  const size = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(kv.read("pdfinfo", [`${dir}/${DROPPED}`]));
  const [ptW, ptH] = [Number(size[1]), Number(size[2])];
  await kv.chooseMenu(page, "View", "Fit Width");
  let d = await waitForDoc(DROPPED, (x) => Math.abs(x.pages[0].w - (x.pane.w - 40)) <= 2, "fit width");
  assert.ok(Math.abs(d.pages[0].h / d.pages[0].w - ptH / ptW) < 0.01);
  await kv.chooseMenu(page, "View", "Actual Size (100 %)");
  d = await waitForDoc(DROPPED, (x) => Math.abs(x.pages[0].w - ptW * 96 / 72) <= 1, "100 %");
  await kv.chooseMenu(page, "View", "Fit Page");
  d = await waitForDoc(DROPPED, (x) => x.pages[0].h <= x.pane.h - 23 &&
                                      (Math.abs(x.pages[0].h - (x.pane.h - 24)) <= 2 ||
                                       Math.abs(x.pages[0].w - (x.pane.w - 40)) <= 2), "fit page");
  await kv.screenshot(page, "view-fit-page");
});

test("Go to Page shows the typed page and makes it the current one; a page that is not there is refused", async () => {
  await kv.chooseMenu(page, "View", "Go to Page...");
  await kv.waitForText(page, `Go to a page of "${DROPPED}"`);
  await kv.typeText(page, "99");  // the field's old text is selected: typing replaces it
  await kv.press(page, "Enter");
  await kv.waitForText(page, "\"99\" is not a page of this document: type a number from 1 to 12.");
  await kv.screenshot(page, "go-to-page-refused");
  await kv.typeText(page, "7");
  await kv.press(page, "Enter");
  const d = await waitForDoc(`${DROPPED} \u2014 page 7 of 12`, (x) => x.pages[6].current, "page 7 is current");
  assert.ok(Math.abs(d.pages[6].y - (d.pane.y + 12)) <= 2, `page 7 at the top: ${d.pages[6].y} vs ${d.pane.y}`);
});

// Return in a box does what that box says: a file selected in an Open box
// that was cancelled is not opened by Return in Go to Page.
test("Return in Go to Page refuses a page that is not there and opens no file an Open box had selected", async () => {
  await kv.chooseMenu(page, "File", "Open...");
  const field = await page.waitForSelector("#overlay input.dir", {visible: true});
  await field.click({clickCount: 3});
  await kv.typeText(page, fx);
  await kv.press(page, "Enter");
  await kv.clickAt(page, kv.centre(await kv.waitForText(page, "shared.pdf")));
  await kv.clickText(page, "Cancel");
  await kv.waitForText(page, "Open a PDF file", {gone: true});
  const before = await kv.documentTitles(page);
  await kv.chooseMenu(page, "View", "Go to Page...");
  await kv.waitForText(page, `Go to a page of "${DROPPED}"`);
  await kv.typeText(page, "99");
  await kv.press(page, "Enter");
  await kv.waitForText(page, "\"99\" is not a page of this document: type a number from 1 to 12.");
  await kv.sleep(1000);
  assert.deepEqual(await kv.documentTitles(page), before, "no document was opened");
  await kv.waitForText(page, `Go to a page of "${DROPPED}"`);
  await kv.press(page, "Escape");
  await kv.waitForText(page, `Go to a page of "${DROPPED}"`, {gone: true});
});

test("the title's page number follows scrolling, and the current page with it", async () => {
  let d = await docWindow(DROPPED);
  const inPane = {x: d.pane.x + d.pane.w / 2, y: d.pane.y + d.pane.h / 2};
  await page.mouse.move(inPane.x, inPane.y);
  for (const [delta, way] of [[d.pane.h * 2.2, 1], [-d.pane.h * 4.6, -1]]) {
    const from = pageOf(await docWindow(DROPPED));
    await page.mouse.wheel({deltaY: delta});
    d = await waitForDoc(DROPPED, (x) => pageOf(x) !== from && pageOf(x) === mostShown(x) && x.pages[pageOf(x) - 1].current,
                         `the title follows a scroll by ${delta} from page ${from}`);
    assert.equal(Math.sign(pageOf(d) - from), way);
  }
  // Scrolled to the very end: the last page.
  await page.mouse.wheel({deltaY: 100000});
  await waitForDoc(`${DROPPED} \u2014 page 12 of 12`, (x) => x.pages[11].current, "the end shows the last page");
});

// File > Open as a person works it: the folder typed into the chooser's
// field, the list scrolled to the file's entry, and the entry double-clicked.
async function openWithChooser(name) {
  await kv.chooseMenu(page, "File", "Open...");
  const field = await page.waitForSelector("#overlay input.dir", {visible: true});
  await field.click({clickCount: 3});
  await kv.typeText(page, fx);
  await kv.press(page, "Enter");
  const list = await (await page.waitForSelector("#overlay .entries", {visible: true})).boundingBox();
  let entry = await kv.waitForText(page, name);
  for (let i = 0; i < 50 && entry.y + entry.h > list.y + list.height; ++i) {
    await page.mouse.move(list.x + list.width / 2, list.y + list.height / 2);
    await page.mouse.wheel({deltaY: 60});
    await kv.sleep(50);
    entry = await kv.waitForText(page, name);
  }
  await kv.doubleClickAt(page, kv.centre(entry));
}

const activeTitle = () => page.evaluate(() => kvViewer.state.docs.find((d) => d.active)?.title);

test("a PDF opened after the Window menu brought another forward comes to the front, and commands act on it", async () => {
  const point = {x: 400, y: 300};
  for (const name of ["simple.pdf", DROPPED]) {
    await kv.chooseMenu(page, "Window", name);
    for (let i = 0; i < 50 && !(await frontDocAt(point)).startsWith(name); ++i) await kv.sleep(100);
    assert.ok((await frontDocAt(point)).startsWith(name));
  }
  await openWithChooser("rotated.pdf");
  for (let i = 0; i < 100 && !/^rotated\.pdf/.test(await frontDocAt(point)); ++i) await kv.sleep(100);
  assert.match(await frontDocAt(point), /^rotated\.pdf/, "the opened document is in front");
  assert.equal(await activeTitle(), "rotated.pdf");
  await kv.screenshot(page, "open-after-window-menu");
  // The next command acts on it: File > Close closes it and no other.
  await kv.chooseMenu(page, "File", "Close");
  for (let i = 0; i < 100 && (await kv.documentTitles(page)).some((t) => t.startsWith("rotated.pdf")); ++i)
    await kv.sleep(100);
  const left = await kv.documentTitles(page);
  assert.ok(!left.some((t) => t.startsWith("rotated.pdf")), `rotated.pdf closed: ${left}`);
  assert.ok(left.some((t) => t.startsWith("simple.pdf")) && left.some((t) => t.startsWith(DROPPED)), `${left}`);
});

test("Save As onto a file another window holds is refused in the chooser, and nothing is written", async () => {
  await openWithChooser("shared.pdf");
  for (let i = 0; i < 100 && (await activeTitle()) !== "shared.pdf"; ++i) await kv.sleep(100);
  const held = `${fx}/simple.pdf`;
  const bytes = fs.readFileSync(held);
  await kv.chooseMenu(page, "File", "Save As...");
  await kv.waitForSaveAs(page);
  await page.keyboard.down("Control");
  await page.keyboard.press("a");
  await page.keyboard.up("Control");
  await kv.typeText(page, "simple.pdf");
  await kv.press(page, "Enter");
  const refusal = "\u201csimple.pdf\u201d is open in another window: close it first, or save under another name.";
  // Should a replace be asked, the person answers it as they would.
  for (let i = 0; i < 100; ++i) {
    const c = await kv.askedChooser(page);
    if (c?.why === refusal) break;
    const replace = await kv.findText(page, "Replace");
    if (replace.length) { await kv.clickAt(page, kv.centre(replace[0])); await kv.sleep(1000); break; }
    await kv.sleep(100);
  }
  const c = await kv.askedChooser(page);
  assert.equal(c?.why, refusal, "the chooser stays up and says why");
  await kv.screenshot(page, "save-as-held", c.box);
  assert.ok(fs.readFileSync(held).equals(bytes), "the other window's file is as it was");
  await kv.clickText(page, "Cancel", {within: [c.box.x, c.box.y, c.box.w, c.box.h]});
  await kv.waitForChooser(page, {gone: true});
  const titles = await kv.documentTitles(page);
  assert.equal(titles.filter((t) => t.startsWith("simple.pdf")).length, 1, `${titles}`);
  assert.ok(titles.some((t) => t.startsWith("shared.pdf")), `${titles}`);
});

test("opening a file a window already holds brings that window forward and opens no second one", async () => {
  await openWithChooser("shared.pdf");
  for (let i = 0; i < 100 && (await activeTitle()) !== "shared.pdf"; ++i) await kv.sleep(100);
  const before = await kv.documentTitles(page);
  await openWithChooser("simple.pdf");
  for (let i = 0; i < 100 && (await activeTitle()) !== "simple.pdf"; ++i) await kv.sleep(100);
  assert.equal(await activeTitle(), "simple.pdf");
  const point = {x: 400, y: 300};
  for (let i = 0; i < 50 && !(await frontDocAt(point)).startsWith("simple.pdf"); ++i) await kv.sleep(100);
  assert.match(await frontDocAt(point), /^simple\.pdf/, "its window is in front");
  await kv.sleep(500);
  const after = await kv.documentTitles(page);
  assert.equal(after.filter((t) => t.startsWith("simple.pdf")).length, 1, `${after}`);
  assert.equal(after.length, before.length, `${after}`);
});

// The drop feedback as a person sees it: its box and what it says.
const dropFeedback = () => page.evaluate(() => {
  const z = document.querySelector(".dropzone");
  if (!z) return null;
  const r = z.getBoundingClientRect();
  return {x: r.left, y: r.top, w: r.width, h: r.height, say: z.textContent, refused: z.classList.contains("refused")};
});

test("files dragged over the page show where they will open, or that they are not PDF files", async () => {
  const at = {x: 600, y: 400};
  await kv.dragFiles(page, [`${dir}/notes.txt`], at);
  const no = await dropFeedback();
  assert.ok(no && no.refused, `a file that is not a PDF is refused while dragged: ${JSON.stringify(no)}`);
  assert.equal(no.say, "This is not a PDF file: only PDF files open here.");
  await kv.screenshot(page, "drag-not-pdf");
  await kv.dragFiles(page, [`${dir}/notes.txt`], at, ["dragleave"]);
  assert.equal(await dropFeedback(), null, "taken away, the feedback goes");

  const second = `${dir}/Second Report.pdf`;
  fs.copyFileSync(`${fx}/shared.pdf`, second);
  await kv.dragFiles(page, [second], at);
  const yes = await dropFeedback();
  assert.ok(yes && !yes.refused, `a PDF is taken: ${JSON.stringify(yes)}`);
  assert.equal(yes.say, "Drop to open the PDF file here, in a window of its own.");
  await kv.screenshot(page, "drag-pdf");
  await kv.dropFiles(page, [second], at);
  assert.equal(await dropFeedback(), null, "dropped, the feedback goes");
  const d = await waitForDoc("Second Report.pdf", (x) => x.pages.length === 12, "the dropped document opens");
  for (const k of ["x", "y", "w", "h"])
    assert.ok(Math.abs(d.box[k] - yes[k]) <= 3, `the window opens where the feedback showed: ${JSON.stringify({d: d.box, yes})}`);
});

// A page of 200 inches (14,400 pt) at 100 % is larger than the browser
// draws on one canvas: it is drawn at a lower resolution, never left blank.
test("a page larger than the browser draws at once is drawn at 100 % all the same", async () => {
  const h = await kv.startKvhost({files: [`${fx}/banner.pdf`], prefs: `${dir}/prefs-banner`});
  const p = await kv.openPage(browser, h);
  try {
    await kv.waitForText(p, "banner.pdf \u2014 page 1 of 1", {exact: false, timeout: 30000});
    await kv.chooseMenu(p, "View", "Actual Size (100 %)");
    // What the page shows at the pane's centre: the page's dark grey once
    // drawn, or the note that says it could not be.
    const seen = () => p.evaluate(() => {
      const box = document.querySelector(".docwin .page");
      const canvas = box?.querySelector("canvas");
      if (!box || Math.abs(box.getBoundingClientRect().width - 14400 * 96 / 72) > 1) return {sized: false};
      const note = box.querySelector(".undrawn")?.textContent ?? null;
      if (!canvas || !canvas.width) return {sized: true, note};
      const [r, g, b, a] = canvas.getContext("2d").getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data;
      return {sized: true, note, pixel: [r, g, b, a], canvas: [canvas.width, canvas.height]};
    });
    // (the canvas is white while the drawing goes on)
    const dark = (x) => x.pixel && x.pixel[3] === 255 && Math.max(...x.pixel.slice(0, 3)) < 80;
    let s = await seen();
    for (const until = Date.now() + 60000; !s.note && !dark(s) && Date.now() < until; s = await seen()) await kv.sleep(200);
    assert.equal(s.note, null, "drawn, not given up");
    assert.ok(dark(s), `drawn: ${JSON.stringify(s)}`);
    await kv.screenshot(p, "page-of-200-inches");
  } finally {
    await p.close();
    await h.stop();
  }
});

test("the dropped file's folder is removed when kvhost ends", async () => {
  await browser.close();
  browser = null;
  await host.stop();
  assert.deepEqual(fs.readdirSync(tmp).filter((n) => n.startsWith("kvhost-")), []);
});
