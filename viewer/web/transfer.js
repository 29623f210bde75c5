// What crosses between the page and the browser: a document downloaded, a
// PDF dropped on the page, and a web page the plug-in opens.
import {el} from "./dom.js";
import {send, withToken} from "./connection.js";
import {activeDoc, store} from "./store.js";
import {registerItem} from "./menus.js";
import {showNote} from "./boxes.js";
import {currentUrl, viewOf} from "./documents.js";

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
// file as File > Open would.
export function takeDrops() {
  document.addEventListener("dragover", (e) => {
    if (!e.dataTransfer || ![...e.dataTransfer.types].includes("Files")) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = "copy";
  });
  document.addEventListener("drop", (e) => {
    if (!e.dataTransfer || !e.dataTransfer.files.length) return;
    e.preventDefault();
    if (!store.driving) return showNote("Another tab drives the windows: drop the file there, or take over with \u201cDrive from this tab\u201d.");
    if (store.state && store.state.modal) return showNote("A dialog is open: finish it first, then drop the file again.");
    for (const file of e.dataTransfer.files) uploadFile(file);
  });
}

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
