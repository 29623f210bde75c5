// Documents in their windows, worked as a person works them: a document a
// command makes settles (its pages drawn, its revision still and nothing
// fetched in vain while nobody works); a click on a window brings it forward
// and the next command acts on it; Download names the file after the
// document; Save As browses, asks before it replaces a file and names the
// window after it; the toolbar's Save, Open and Print and the File menu's
// shortcuts do what they say; closing with changes asks to save them; a name
// typed after a folder is clicked in Save As is the name saved.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {after, before, test} from "node:test";
import * as kv from "./lib/kvui.mjs";

let session, page, work, downloads;
const failed = [];  // fetches of a document's bytes that failed

before(async () => {
  session = await kv.startSession("documents", {
    fixtureArgs: ["--shared", "16"],
    files: (dir, fx) => {
      work = path.join(dir, "work.pdf");
      fs.copyFileSync(path.join(fx, "shared.pdf"), work);
      return [work];
    },
  });
  page = session.page;
  page.on("response", (r) => {
    if (r.url().includes("/doc/") && r.status() >= 400) failed.push(`${r.status()} ${r.url()}`);
  });
  // pdf.js ends a fetch itself once it has what it needs (ERR_ABORTED): not a failure.
  page.on("requestfailed", (r) => {
    const why = r.failure()?.errorText;
    if (r.url().includes("/doc/") && why !== "net::ERR_ABORTED") failed.push(`failed ${r.url()}: ${why}`);
  });
  downloads = path.join(session.dir, "downloads");
  fs.mkdirSync(downloads, {recursive: true});
  const cdp = await session.browser.target().createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads});
});

after(() => kv.stopSession(session));

const inWin = kv.inWin;

// The document windows as drawn: title bar, stacking, page boxes, pages
// drawn, and the revision and active flag kvhost published.
async function docWindows() {
  return page.evaluate(() => [...document.querySelectorAll(".docwin")].map((w) => {
    const r = w.querySelector(".titlebar").getBoundingClientRect();
    const doc = kvViewer.state.docs.find((d) => String(d.id) === w.dataset.doc) || {};
    const pages = [...w.querySelectorAll(".pages .page")];
    const box = w.querySelector(".pages").getBoundingClientRect();
    const shown = pages.filter((p) => {
      const b = p.getBoundingClientRect();
      return b.bottom > box.top && b.top < box.bottom;
    });
    return {title: w.querySelector(".titlebar").textContent, name: doc.title, z: Number(w.style.zIndex),
            bar: {x: r.left, y: r.top, w: r.width, h: r.height}, pages: pages.length, pageCount: doc.pages,
            shown: shown.length, drawn: shown.filter((p) => p.querySelector("canvas")).length,
            revision: doc.revision, loaded: kvViewer.docView(doc.id)?.revision, active: doc.active,
            needsSave: doc.needsSave};
  }));
}

async function docNamed(name) {
  return (await docWindows()).find((d) => d.name === name);
}

// Waits until the document's window shows a page box for each of its pages
// and has drawn those in view.
async function waitForDrawn(name, {timeout = 20000} = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const d = await docNamed(name);
    if (d && d.loaded === d.revision && d.pages === d.pageCount && d.shown > 0 && d.drawn === d.shown) return d;
    if (Date.now() > until) throw new Error(`"${name}" is not drawn: ${JSON.stringify(d)}`);
    await kv.sleep(100);
  }
}

async function waitForDoc(name, pass, what, {timeout = 15000} = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const d = await docNamed(name);
    if (d && pass(d)) return d;
    if (Date.now() > until) throw new Error(`"${name}" is not ${what}: ${JSON.stringify(d)}`);
    await kv.sleep(100);
  }
}

async function toolButton(caption) {
  const bar = await page.evaluate(() => {
    const r = document.querySelector("#toolbar").getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  });
  const found = await kv.findText(page, caption, {within: bar});
  assert.equal(found.length, 1, `one toolbar button "${caption}"`);
  return kv.centre(found[0]);
}

async function waitForFile(file, pass = () => true, {timeout = 15000} = {}) {
  const until = Date.now() + timeout;
  while (!(fs.existsSync(file) && pass(fs.statSync(file)))) {
    if (Date.now() > until) throw new Error(`${file} was not written`);
    await kv.sleep(100);
  }
}

const pagesOf = (file) => Number(/Pages:\s+(\d+)/.exec(kv.read("pdfinfo", [file]))[1]);

async function makeBooklet() {
  const before = await kv.documentTitles(page);
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Booklet...");
  let w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  w = await kv.nextToFinish(page, w);
  await kv.clickText(page, "Finish", inWin(w));
  await kv.waitForNewDocument(page, before);
  await kv.waitForNoWindows(page);
}

// Inserts one blank page (the dialog's own values) into the active document.
async function insertBlankPage() {
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Insert Pages...");
  const w = await kv.waitForWindow(page, (x) => x.kind === "modal");
  await kv.clickText(page, "OK", inWin(w));
  await kv.waitForNoWindows(page);
}

test("a document a command makes settles: all its pages drawn, its revision still, no fetch fails", async () => {
  await waitForDrawn("work.pdf");
  await makeBooklet();
  const made = await waitForDrawn("Booklet 1", {timeout: 30000});
  assert.equal(made.pageCount, 8);
  assert.ok(made.active && made.needsSave, "the made document is in front, not saved");
  const seen = failed.length;
  await kv.sleep(5000);
  const later = await docNamed("Booklet 1");
  assert.equal(later.revision, made.revision, "nothing changed it: its revision stays");
  assert.equal(later.drawn, later.shown, "its pages stay drawn");
  assert.deepEqual(failed.slice(seen), [], "no fetch of it failed");
  assert.deepEqual(failed, [], "no fetch of a document failed at all");
});

test("a click on a document window brings it forward and the next command acts on it", async () => {
  const first = await docNamed("work.pdf");
  assert.ok(!first.active, "the made document is the active one");
  await kv.clickAt(page, {x: first.bar.x + first.bar.w - 40, y: first.bar.y + first.bar.h / 2});
  const now = await waitForDoc("work.pdf", (d) => d.active, "active");
  const other = await docNamed("Booklet 1");
  assert.ok(now.z > other.z, "it is drawn in front");
  await insertBlankPage();
  assert.equal((await waitForDoc("work.pdf", (d) => d.pageCount === 17, "17 pages")).needsSave, true);
  assert.equal((await docNamed("Booklet 1")).pageCount, 8, "the other document is as it was");
  // A click on the strip of the other one's pages that shows beside the
  // front window brings that one back.
  const booklet = await docNamed("Booklet 1");
  assert.ok(booklet.bar.x + booklet.bar.w - 8 > now.bar.x + now.bar.w, "part of it shows beside the front one");
  await kv.clickAt(page, {x: booklet.bar.x + booklet.bar.w - 8, y: booklet.bar.y + 120});
  await waitForDoc("Booklet 1", (d) => d.active, "active");
});

test("Download names the file after the document; Save As browses, names the window and clears the mark", async () => {
  await kv.chooseMenu(page, "File", "Download");
  await waitForFile(path.join(downloads, "Booklet 1.pdf"));
  assert.equal(pagesOf(path.join(downloads, "Booklet 1.pdf")), 8);

  await kv.chooseMenu(page, "File", "Save As...");
  const asked = await kv.waitForSaveAs(page);
  assert.match(asked.title, /\u201cBooklet 1\u201d/, "it names the document it saves");
  assert.equal(asked.name, "Booklet 1.pdf", "the document's name is offered");
  await kv.screenshot(page, "save-as", asked.box);
  const nameField = () => page.evaluate(() => {
    const r = document.querySelector("#asked input.name").getBoundingClientRect();
    return {x: r.left + 20, y: r.top + r.height / 2};
  });
  const retype = async (text) => {
    await kv.clickAt(page, await nameField());
    await page.keyboard.down("Control");
    await page.keyboard.press("a");
    await page.keyboard.up("Control");
    await kv.typeText(page, text);
  };
  // A name in a folder that is not there: the chooser says so of the folder
  // and stays up for another name.
  await retype("no such folder/x");
  await kv.press(page, "Enter");
  await kv.waitForText(page, "does not exist; make it first, or save into a folder that is there", {exact: false});
  await kv.screenshot(page, "save-as-no-folder", (await kv.askedChooser(page)).box);
  assert.ok(await kv.askedChooser(page), "the chooser stays");
  // A folder typed as the name (its closing slash says so) is gone into, not
  // saved as a file named after it.
  const folderTyped = path.dirname(work);
  await retype(folderTyped + "/");
  await kv.press(page, "Enter");
  await kv.waitForChooser(page, {dir: folderTyped});
  assert.equal(await page.evaluate(() => document.querySelector("#asked input.name").value), "Booklet 1.pdf",
               "the name offered before is offered again");
  assert.ok(!fs.existsSync(folderTyped + ".pdf"), "no file is named after the folder");
  // Into the folder of work.pdf, browsed to as a person does: its path typed
  // into the folder field, then the name.
  const folder = path.dirname(work);
  await page.evaluate(() => document.querySelector("#asked input.dir").select());
  await page.focus("#asked input.dir");
  await kv.typeText(page, folder);
  await kv.press(page, "Enter");
  // The folder field shows what was typed at once; the listing follows.
  await kv.waitForChooser(page, {dir: folder});
  for (let i = 0; i < 100 && !(await kv.askedChooser(page)).entries.includes("work.pdf"); ++i) await kv.sleep(100);
  assert.ok((await kv.askedChooser(page)).entries.includes("work.pdf"), "the folder's PDF files are listed");
  await retype("saved booklet");
  await kv.press(page, "Enter");
  const saved = path.join(folder, "saved booklet.pdf");
  await waitForFile(saved);
  await kv.waitForChooser(page, {gone: true});
  assert.equal(pagesOf(saved), 8);
  const d = await waitForDoc("saved booklet.pdf", (x) => !x.needsSave, "saved");
  assert.ok(!d.title.includes("\u2022"), `no unsaved mark: ${d.title}`);

  // Saved again under the same name: asked first; Return keeps the file.
  const mtime = fs.statSync(saved).mtimeMs;
  await kv.chooseMenu(page, "File", "Save As...");
  await kv.waitForSaveAs(page);
  await kv.press(page, "Enter");
  const question = await kv.waitForText(page, `\u201csaved booklet.pdf\u201d already exists in ${folder}. Replace it?`);
  await kv.screenshot(page, "save-as-replace", (await kv.askedChooser(page)).box);
  await kv.press(page, "Enter");
  await kv.waitForText(page, "Replace it?", {gone: true, exact: false});
  assert.ok(await kv.askedChooser(page), "the chooser stays for another name");
  assert.equal(fs.statSync(saved).mtimeMs, mtime, "the file was not replaced");
  await kv.press(page, "Enter");
  await kv.waitForText(page, "Replace", {exact: true});
  assert.ok(question);
  await kv.clickText(page, "Replace");
  await waitForFile(saved, (st) => st.mtimeMs !== mtime);
  await kv.waitForChooser(page, {gone: true});

  // Through a link: the question names the file the link names, which is
  // what the save replaces; the link stays a link.
  const link = path.join(folder, "report.pdf");
  fs.symlinkSync(saved, link);
  const linkedTime = fs.statSync(saved).mtimeMs;
  await kv.chooseMenu(page, "File", "Save As...");
  await kv.waitForSaveAs(page);
  await retype("report.pdf");
  await kv.press(page, "Enter");
  await kv.waitForText(page, `\u201creport.pdf\u201d is a link to ${saved}: replace saved booklet.pdf?`);
  await kv.waitForText(page, `\u201csaved booklet.pdf\u201d already exists in ${folder}. Replace it?`);
  await kv.clickText(page, "Replace");
  await waitForFile(saved, (st) => st.mtimeMs !== linkedTime);
  await kv.waitForChooser(page, {gone: true});
  assert.ok(fs.lstatSync(link).isSymbolicLink(), "the link stays a link");

  await kv.chooseMenu(page, "File", "Download");
  await waitForFile(path.join(downloads, "saved booklet.pdf"));
});

test("the toolbar's Save writes the document to its file; Print hands its pages to the browser", async () => {
  const before = await docNamed("work.pdf");
  await kv.clickAt(page, {x: before.bar.x + before.bar.w - 40, y: before.bar.y + before.bar.h / 2});
  const w = await waitForDoc("work.pdf", (d) => d.active, "active");
  assert.equal(w.pageCount, 17);
  assert.ok(w.needsSave);
  assert.equal(pagesOf(work), 16, "the file is as it was opened");
  await kv.clickAt(page, await toolButton("Save"));
  await waitForDoc("work.pdf", (d) => !d.needsSave, "saved");
  assert.equal(pagesOf(work), 17, "the file holds the inserted page");
  assert.match(kv.read("qpdf", ["--check", work]), /No syntax or stream encoding errors/);

  // The browser's print is asked of the frame that holds the document; the
  // bytes it holds are looked up by its address.
  await page.evaluateOnNewDocument(() => {
    window.print = () => { (window.top.kvPrinted ??= []).push(location.href); };
  });
  await page.evaluate(() => {
    const made = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      const url = made(blob);
      (window.kvBlobs ??= {})[url] = blob;
      return url;
    };
  });
  await kv.clickAt(page, await toolButton("Print"));
  const until = Date.now() + 20000;
  let printed;
  while (!(printed = await page.evaluate(() => window.kvPrinted)) && Date.now() < until) await kv.sleep(100);
  assert.equal(printed?.length, 1, "the browser's print was asked once");
  assert.match(printed[0], /^blob:/, "of the document's own bytes, not of the window");
  const bytes = await page.evaluate(async (url) => {
    const b = new Uint8Array(await window.kvBlobs[url].arrayBuffer());
    let s = "";
    for (const c of b) s += String.fromCharCode(c);
    return btoa(s);
  }, printed[0]);
  const handed = kv.tmpFile("printed.pdf");
  fs.writeFileSync(handed, Buffer.from(bytes, "base64"));
  assert.match(kv.read("pdfinfo", [handed]), /Pages:\s+17\n/, "every page goes to the print, the inserted one too");
  fs.rmSync(handed);

  await kv.clickAt(page, await toolButton("Open"));
  await kv.waitForText(page, "Open a PDF file");
  await kv.press(page, "Escape");
  await kv.waitForText(page, "Open a PDF file", {gone: true});
});

// A browser without a PDF viewer: the pages drawn at print resolution, with
// progress and a Cancel that prints nothing.
test("without a PDF viewer, Print draws every page at 150 dpi, shows how far it is, and Cancel prints nothing", async () => {
  await page.evaluate(() => {
    Object.defineProperty(navigator, "pdfViewerEnabled", {get: () => false, configurable: true});
    window.kvPrinted = undefined;
    window.print = () => {
      window.kvPrinted = [...document.querySelectorAll("#print img")].map((i) => [i.naturalWidth, i.naturalHeight]);
    };
  });
  // A slow machine, so that the drawing is seen going.
  const cdp = await page.createCDPSession();
  await cdp.send("Emulation.setCPUThrottlingRate", {rate: 40});
  try {
    await kv.clickAt(page, await toolButton("Print"));
    const line = await kv.waitForText(page, "Drawing page", {exact: false, timeout: 30000});
    await kv.screenshot(page, "print-progress", {x: line.x - 30, y: line.y - 30, w: 500, h: 130});
    await kv.clickText(page, "Cancel");
    await kv.waitForText(page, "Drawing page", {exact: false, gone: true});
    await kv.sleep(1500);
    assert.equal(await page.evaluate(() => window.kvPrinted), undefined, "nothing went to the print");
    assert.equal(await page.evaluate(() => document.querySelectorAll("#print img").length), 0, "nothing kept for it");
  } finally {
    await cdp.send("Emulation.setCPUThrottlingRate", {rate: 1});
    await cdp.detach();
  }
  await kv.clickAt(page, await toolButton("Print"));
  const until = Date.now() + 180000;
  let printed;
  while (!(printed = await page.evaluate(() => window.kvPrinted)) && Date.now() < until) await kv.sleep(100);
  assert.equal(printed?.length, 17, "every page goes to the print");
  const size = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(kv.read("pdfinfo", [work]));
  const [w, h] = printed[0];
  assert.ok(Math.abs(w - Number(size[1]) * 150 / 72) <= 1 && Math.abs(h - Number(size[2]) * 150 / 72) <= 1,
            `page 1 drawn at 150 dpi: ${w} x ${h} px for ${size[1]} x ${size[2]} pt`);
  await page.evaluate(() => { delete navigator.pdfViewerEnabled; window.dispatchEvent(new Event("afterprint")); });
});

// A page whose picture cannot be made stops the print, and the note names
// that page: nothing goes to the printer and nothing is kept for it.
test("without a PDF viewer, a page that cannot be drawn stops the print and the note names it", async () => {
  await page.evaluate(() => {
    Object.defineProperty(navigator, "pdfViewerEnabled", {get: () => false, configurable: true});
    window.kvPrinted = undefined;
    window.print = () => { window.kvPrinted = true; };
    // The third page's picture fails, as a canvas too large for memory does.
    window.kvToBlob = HTMLCanvasElement.prototype.toBlob;
    let made = 0;
    HTMLCanvasElement.prototype.toBlob = function (done, ...rest) {
      if (++made === 3) return done(null);
      return window.kvToBlob.call(this, done, ...rest);
    };
  });
  try {
    await kv.clickAt(page, await toolButton("Print"));
    await kv.waitForText(page, "was not printed: page 3 could not be drawn", {exact: false, timeout: 180000});
    assert.equal(await page.evaluate(() => window.kvPrinted), undefined, "nothing went to the print");
    assert.equal(await page.evaluate(() => document.querySelectorAll("#print img").length), 0, "nothing kept for it");
    await kv.clickText(page, "OK");
    await kv.waitForText(page, "was not printed", {exact: false, gone: true});
  } finally {
    await page.evaluate(() => {
      HTMLCanvasElement.prototype.toBlob = window.kvToBlob;
      delete navigator.pdfViewerEnabled;
    });
  }
});

test("the File menu shows its shortcuts, and Ctrl+S saves the active document", async () => {
  await kv.chooseMenu(page, "File");
  for (const keys of ["Ctrl+O", "Ctrl+S", "Ctrl+Shift+S", "Ctrl+W", "Ctrl+Q"]) await kv.waitForText(page, keys);
  const menu = await kv.findText(page, "Save");
  assert.ok(menu.length, "File has Save");
  const box = await page.evaluate(() => {
    const r = document.querySelector(".menutitle.open > .menu").getBoundingClientRect();
    return {x: r.left, y: r.top, w: r.width, h: r.height};
  });
  await kv.screenshot(page, "file-menu", box);
  // Each shortcut on its item's line, clear of its title.
  const clashes = await page.evaluate(() => [...document.querySelectorAll(".menutitle.open .item")].flatMap((row) => {
    const keys = row.querySelector(".keys");
    if (!keys) return [];
    const range = document.createRange();
    range.selectNodeContents(row.firstChild);
    const t = range.getBoundingClientRect(), k = keys.getBoundingClientRect();
    return t.right + 8 <= k.left && Math.abs(t.top - k.top) < 2 ? [] : [`${row.firstChild.textContent} / ${keys.textContent}`];
  }));
  assert.deepEqual(clashes, []);
  await kv.press(page, "Escape");
  await insertBlankPage();
  await waitForDoc("work.pdf", (d) => d.pageCount === 18 && d.needsSave, "changed");
  await page.keyboard.down("Control");
  await page.keyboard.press("s");
  await page.keyboard.up("Control");
  await waitForDoc("work.pdf", (d) => !d.needsSave, "saved");
  assert.equal(pagesOf(work), 18);
});

test("Join Two Pages: the window shows the joined pages", async () => {
  const before = await waitForDrawn("work.pdf");
  await kv.chooseMenu(page, "Extensions", "Korvel Velmora 3", "Join Two Pages...");
  const w = await kv.waitForWindow(page, (x) => x.kind === "alert" || x.kind === "modal");
  await kv.press(page, "Enter");
  await kv.waitForNoWindows(page);
  const after = await waitForDoc("work.pdf", (d) => d.pageCount === before.pageCount - 1, "joined");
  assert.notEqual(after.revision, before.revision);
  const drawn = await waitForDrawn("work.pdf");
  assert.equal(drawn.pages, before.pageCount - 1, "a page box for each page of the joined document");
  assert.ok(w);
});

test("closing a document with changes names it and offers Save, Don't Save and Cancel; Return saves", async () => {
  const mtime = fs.statSync(work).mtimeMs;
  await insertBlankPage();
  await waitForDoc("work.pdf", (d) => d.pageCount === 18 && d.needsSave, "changed");
  await page.keyboard.down("Control");
  await page.keyboard.press("w");
  await page.keyboard.up("Control");
  const alert = await kv.waitForWindow(page, (x) => x.kind === "alert" || x.kind === "modal");
  await kv.waitForText(page, "\u201cwork.pdf\u201d", {exact: false});
  for (const b of ["Save", "Don't Save", "Cancel"]) assert.equal((await kv.findText(page, b, inWin(alert))).length, 1, b);
  assert.deepEqual((await kv.inspectWindow(page, alert.title)).faults, []);
  await kv.screenshot(page, "close-unsaved", alert.box);
  await kv.press(page, "Escape");
  await kv.waitForNoWindows(page);
  assert.ok((await docNamed("work.pdf")).needsSave, "Cancel keeps it open with its changes");
  assert.equal(fs.statSync(work).mtimeMs, mtime, "the file is as it was");

  // The address the page was given for the document's bytes, while it is open.
  const current = () => page.evaluate(() => {
    const d = kvViewer.state.docs.find((x) => x.title === "work.pdf");
    const v = kvViewer.docView(d.id);
    return v.readyRevision === d.revision ? kvViewer.withToken(v.downloadUrl) : null;
  });
  let shown = null;
  for (let i = 0; i < 100 && !(shown = await current()); ++i) await kv.sleep(100);
  assert.ok(shown, "the page has the document's bytes as they are now");
  const url = session.host.origin + shown;
  assert.equal((await fetch(url)).status, 200);

  await page.keyboard.down("Control");
  await page.keyboard.press("w");
  await page.keyboard.up("Control");
  await kv.waitForWindow(page, (x) => x.kind === "alert" || x.kind === "modal");
  await kv.press(page, "Enter");
  await waitForFile(work, (st) => st.mtimeMs !== mtime);
  assert.equal(pagesOf(work), 18);
  const until = Date.now() + 10000;
  while ((await docNamed("work.pdf")) && Date.now() < until) await kv.sleep(100);
  assert.equal(await docNamed("work.pdf"), undefined, "saved, then closed");
  // kvhost keeps nothing of a closed document's bytes, and says so.
  let status = 0;
  for (let i = 0; i < 20 && (status = (await fetch(url)).status) !== 410; ++i) await kv.sleep(100);
  assert.equal(status, 410, "the closed document's bytes are gone");
});

test("Save As keeps the keyboard in the name after a folder is clicked: the name typed then is the name saved", async () => {
  const tree = path.join(session.dir, "tree");
  for (const sub of ["a", "b"]) fs.mkdirSync(path.join(tree, sub), {recursive: true});
  await kv.chooseMenu(page, "File", "Save As...");
  await kv.waitForSaveAs(page);
  // Into tree/a by its path typed in the folder field, then as a person
  // browses: "..", then the folder b, each by a click; then the name.
  await page.evaluate(() => document.querySelector("#asked input.dir").select());
  await page.focus("#asked input.dir");
  await kv.typeText(page, path.join(tree, "a"));
  await kv.press(page, "Enter");
  await kv.waitForChooser(page, {dir: path.join(tree, "a")});
  await kv.clickText(page, "..", {within: Object.values((await kv.askedChooser(page)).box)});
  await kv.waitForChooser(page, {dir: tree});
  await kv.clickText(page, "b", {within: Object.values((await kv.askedChooser(page)).box)});
  const inB = await kv.waitForChooser(page, {dir: path.join(tree, "b")});
  assert.ok(await page.evaluate(() => document.activeElement === document.querySelector("#asked input.name")),
            "the name field has the keyboard after the folder click");
  await kv.typeText(page, "kept name");
  await kv.screenshot(page, "save-as-after-folder", inB.box);
  await kv.press(page, "Enter");
  const saved = path.join(tree, "b", "kept name.pdf");
  await waitForFile(saved);
  await kv.waitForChooser(page, {gone: true});
  assert.deepEqual(fs.readdirSync(path.join(tree, "b")), ["kept name.pdf"], "saved under the typed name, nothing else");
  kv.read("qpdf", ["--check", saved]);
});

