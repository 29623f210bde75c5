// What crosses between the page and the browser: a document downloaded, a
// PDF dropped on the page, and a web page the plug-in opens.
import {el} from "./dom.js";
import {send, withToken} from "./connection.js";
import {activeDoc, store} from "./store.js";
import {registerItem} from "./menus.js";
import {showNote} from "./boxes.js";
import {currentUrl, nextWindowBounds, viewOf} from "./documents.js";

// The file a download gives is named after the document (its window's
// title: "Booklet 1.pdf", or the saved file's name), not its revision.
export function downloadName(title) {
  const name = (title || "document").replace(/[/\\:*?"<>|\x00-\x1f]/g, "_").trim() || "document";
  return /\.pdf$/i.test(name) ? name : name + ".pdf";
}

const downloading = new WeakSet();  // views whose download waits for the address of the bytes

async function download() {
  const doc = activeDoc();
  const v = doc && viewOf(doc.id);
  if (!v || downloading.has(v)) return;
  downloading.add(v);
  const url = await currentUrl(v);
  downloading.delete(v);
  const a = el("a");
  a.href = withToken(url + "?download=1");
  a.download = downloadName(v.doc && v.doc.title);
  document.body.appendChild(a);
  a.click();
  a.remove();
}

registerItem("page:download", {title: "Download", enabled: (s) => !!s.doc, perform: download});

// A web page the plug-in opens (Help): a tab of its own.
export function openUrl(m) {
  const url = m.url;
  if (!store.driving || !/^https?:\/\//.test(url)) return;
  const tab = window.open(url, "_blank", "noopener,noreferrer");
  if (!tab) showNote("The browser did not open a new tab for the page. Open it here:", url);
}

// A PDF dropped on the page opens: its bytes go to kvhost, which writes them
// into the run's own folder under the file's name; the page then opens that
// file as File > Open would. While files are dragged over the page an outline
// shows where the window will open, or says why they cannot be dropped.

// What a drag of files over the page would do: {open: true, say} where the
// drop opens them, else {open: false, say: why not}. types: the MIME types of
// the files dragged ("" where the browser does not say);
// driving, modal: as the store has them.
export function dropVerdict(types, {driving, modal}) {
  if (!driving)
    return {open: false, say: "Another tab drives the windows: drop the file there, or take over with \u201cDrive from this tab\u201d."};
  if (modal) return {open: false, say: "A dialog is open: finish it first, then drop the file."};
  const notPdf = types.filter((t) => t && t !== "application/pdf").length;
  if (notPdf) return {open: false, say: types.length === 1 ? "This is not a PDF file: only PDF files open here."
    : `${notPdf} of these ${types.length} files are not PDF files: only PDF files open here.`};
  return {open: true, say: types.length === 1 ? "Drop to open the PDF file here, in a window of its own."
    : `Drop to open the ${types.length} PDF files, each in a window of its own.`};
}

let outline = null;  // the drop feedback, while files are dragged over the page
let depth = 0;       // dragenter less dragleave: 0 once the drag has left the page

function draggedTypes(dt) {
  return [...dt.items].filter((it) => it.kind === "file").map((it) => it.type);
}

function showOutline(dt) {
  const state = store.state;
  if (!state) return;
  const v = dropVerdict(draggedTypes(dt), {driving: store.driving, modal: state.modal});
  if (!outline) {
    outline = el("div", "dropzone");
    outline.appendChild(el("div", "say"));
    document.querySelector("#desktop").appendChild(outline);
  }
  // Where the first new window will stand.
  const b = nextWindowBounds(state.docs, state.desktop);
  for (const k of ["left", "top", "width", "height"]) outline.style[k] = b[k] + "px";
  outline.classList.toggle("refused", !v.open);
  outline.firstChild.textContent = v.say;
  dt.dropEffect = v.open ? "copy" : "none";
}

function hideOutline() {
  depth = 0;
  if (outline) { outline.remove(); outline = null; }
}

const draggingFiles = (e) => e.dataTransfer && [...e.dataTransfer.types].includes("Files");

export function takeDrops() {
  document.addEventListener("dragenter", (e) => {
    if (!draggingFiles(e)) return;
    e.preventDefault();
    depth += 1;
    showOutline(e.dataTransfer);
  });
  document.addEventListener("dragover", (e) => {
    if (!draggingFiles(e)) return;
    e.preventDefault();
    showOutline(e.dataTransfer);
  });
  document.addEventListener("dragleave", (e) => {
    if (!draggingFiles(e)) return;
    depth -= 1;
    if (depth <= 0 || !e.relatedTarget) hideOutline();
  });
  document.addEventListener("dragend", hideOutline);
  document.addEventListener("drop", async (e) => {
    hideOutline();
    if (!e.dataTransfer || !e.dataTransfer.files.length) return;
    e.preventDefault();
    // Whether the bytes are a PDF is kvhost's to say: here only whether this tab may open files now.
    const may = dropVerdict([], {driving: store.driving, modal: !!(store.state && store.state.modal)});
    if (!may.open) return showNote(may.say);
    // kvhost names each file it refuses; all of them said in one note.
    const refused = (await Promise.all([...e.dataTransfer.files].map(uploadFile))).filter(Boolean);
    if (refused.length) showNote(refused.join("\n"));
  });
}

// Sends the file to kvhost and opens it; why not, when it could not.
async function uploadFile(file) {
  let answer;
  try {
    answer = await fetch(withToken("/upload?name=" + encodeURIComponent(file.name)),
                         {method: "POST", body: file, headers: {"Content-Type": "application/pdf"}});
  } catch (err) {
    return `"${file.name}" could not be sent to kvhost (${err.message}). If kvhost still runs, drop it again; else start it again and reload this page.`;
  }
  if (!answer.ok) return (await answer.text()).trim();
  const made = await answer.json();
  send({kind: "open", path: made.path});
  return null;
}
