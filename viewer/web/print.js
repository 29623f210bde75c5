// Print hands the document itself to the browser's print: its PDF as kvhost
// holds it now, in a frame of its own that the browser's PDF viewer prints
// whole, however many pages (its print preview shows them and can be
// cancelled). A browser without a PDF viewer gets the pages drawn by pdf.js at
// print resolution. Either way getting there shows its progress with a Cancel,
// and a page that cannot be drawn stops the print, saying so.
import {$, el} from "./dom.js";
import {activeDoc} from "./store.js";
import {registerItem} from "./menus.js";
import {showNote, showProgress} from "./boxes.js";
import {fetchCurrent, viewOf} from "./documents.js";

const PRINT_DPI = 150;

let printing = null;  // the job under way: an AbortController

async function printDoc() {
  const doc = activeDoc();
  const v = doc && viewOf(doc.id);
  if (!v) return;
  if (printing) printing.abort();
  const job = printing = new AbortController();
  const title = doc.title || "the document";
  const mb = (n) => (n / 1048576).toFixed(1);
  const getting = `Getting \u201c${title}\u201d ready to print\u2026`;
  // kvhost writes a large document for a while first: that shows, and cancels.
  const progress = showProgress(getting, () => job.abort());
  const fail = (why) => {
    progress.close();
    if (!job.signal.aborted) showNote(`\u201c${title}\u201d was not printed: ${why} Nothing went to the printer; choose Print again.`);
  };
  let bytes;
  try {
    const answer = await fetchCurrent(v, job.signal, () => progress.set(getting, 0));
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

registerItem("page:print", {title: "Print...", enabled: (s) => !!s.doc, perform: printDoc});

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
    pdf = await globalThis.pdfjsLib.getDocument({data: new Uint8Array(await bytes.arrayBuffer()), isEvalSupported: false}).promise;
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
