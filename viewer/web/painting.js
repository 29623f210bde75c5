// What the plug-in drew into its user items, replayed on a window's canvas:
// shapes, text in the platform's fonts, images (/img/) and PDF objects
// rendered by pdf.js (/obj/). A window is drawn again (onReady) when an
// image or object it waited for arrives.
import {withToken} from "./connection.js";
import {store} from "./store.js";

let ready = () => {};

export function whenImagesArrive(fn) {
  ready = fn;
}

// The platform's fonts by number: 1 small, 2 application, 3 emphasized (bold), else system.
export function fontOf(n) {
  const fonts = store.state.fonts;
  if (n === 3) return `bold ${fonts.emphasized || fonts.system}px "DejaVu Sans"`;
  const px = n === 1 ? fonts.small : n === 2 ? fonts.application : fonts.system;
  return `${px}px "DejaVu Sans"`;
}

// The preview control's objects, rendered by pdf.js from the one-page PDFs
// kvhost serves under /obj/: url@scale -> {canvas, ready}.
const pdfObjects = new Map();

// One pdf.js worker for every PDF control: starting one for each object
// (a new one at every change of a sheet pane) costs more than drawing it.
let worker = null;

export function objectWorker() {
  if (!worker || worker.destroyed) worker = new globalThis.pdfjsLib.PDFWorker({name: "kv-objects"});
  return worker;
}

function pdfObjectImage(url, scale) {
  const key = url + "@" + scale.toFixed(3);
  let entry = pdfObjects.get(key);
  if (entry) return entry;
  entry = {canvas: document.createElement("canvas"), ready: false, failed: false};
  pdfObjects.set(key, entry);
  if (pdfObjects.size > 64) pdfObjects.delete(pdfObjects.keys().next().value);
  (async () => {
    // Destroying the document leaves a worker it was given running.
    const pdf = await globalThis.pdfjsLib.getDocument({url: withToken(url), isEvalSupported: false,
                                                       worker: objectWorker()}).promise;
    try {
      const page = await pdf.getPage(1);
      const viewport = page.getViewport({scale});
      entry.canvas.width = Math.max(1, Math.ceil(viewport.width));
      entry.canvas.height = Math.max(1, Math.ceil(viewport.height));
      await page.render({canvasContext: entry.canvas.getContext("2d"), viewport}).promise;
      entry.ready = true;
    } finally {
      pdf.destroy();
    }
    if (store.state) ready();
  })().catch(() => { entry.failed = true; });
  return entry;
}

function drawPdfObject(ctx, op, ox, oy) {
  const [x, y, rw, rh] = op.rect;
  const placeholder = () => { ctx.strokeStyle = "#999"; ctx.strokeRect(x - ox + 0.5, y - oy + 0.5, rw - 1, rh - 1); };
  if (!op.url || !op.box || !op.matrix || !globalThis.pdfjsLib) return placeholder();
  const [a, b, c, d, e, f] = op.matrix;
  const [llx, lly, urx, ury] = op.box;
  const scale = Math.max(0.01, Math.hypot(a, b)) * (window.devicePixelRatio || 1);
  const img = pdfObjectImage(op.url, scale);
  if (!img.ready) return img.failed ? placeholder() : undefined;
  ctx.beginPath(); ctx.rect(x - ox, y - oy, rw, rh); ctx.clip();
  // The object's space to the window: the op's matrix; the rendered page's
  // top-left corner is the box's (llx, ury).
  ctx.translate(-ox, -oy);
  ctx.transform(a, b, c, d, e, f);
  ctx.translate(llx, ury);
  ctx.scale(1, -1);
  ctx.drawImage(img.canvas, 0, 0, urx - llx, ury - lly);
}

// Images the plug-in drew (served under /img/), loaded once.
const images = new Map();

function imageOf(url) {
  let img = images.get(url);
  if (!img) {
    img = new Image();
    img.onload = () => { if (store.state) ready(); };
    img.onerror = () => { img.failed = true; };
    img.src = withToken(url);
    images.set(url, img);
  }
  return img;
}

// Replays what the plug-in drew into its user items.
export function drawOps(canvas, w) {
  const ctx = canvas.getContext("2d");
  const ox = w.bounds[0], oy = w.bounds[1];
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  for (const op of w.ops) {
    ctx.save();
    const [cx, cy, cw, ch] = op.clip;
    if (cw > 0 && ch > 0 && cw < 100000) { ctx.beginPath(); ctx.rect(cx - ox, cy - oy, cw, ch); ctx.clip(); }
    const col = `rgb(${op.color[0]},${op.color[1]},${op.color[2]})`;
    ctx.strokeStyle = ctx.fillStyle = col;
    ctx.lineWidth = Math.max(1, op.pen[0]);
    const [x, y, rw, rh] = op.rect;
    switch (op.op) {
      case "erase": ctx.fillStyle = "#fff"; ctx.fillRect(x - ox, y - oy, rw, rh); break;
      case "paint": ctx.fillRect(x - ox, y - oy, rw, rh); break;
      case "frame": ctx.strokeRect(x - ox + 0.5, y - oy + 0.5, rw - 1, rh - 1); break;
      case "frameRound": ctx.beginPath(); ctx.roundRect(x - ox + 0.5, y - oy + 0.5, rw - 1, rh - 1, op.oval[0] / 2); ctx.stroke(); break;
      case "fillPoly": ctx.beginPath(); op.points.forEach((p, i) => (i ? ctx.lineTo : ctx.moveTo).call(ctx, p[0] - ox, p[1] - oy)); ctx.closePath(); ctx.fill(); break;
      case "invert": ctx.globalCompositeOperation = "difference"; ctx.fillStyle = op.highlight ? "#3875d7" : "#fff"; ctx.fillRect(x - ox, y - oy, rw, rh); break;
      case "line": ctx.beginPath(); ctx.moveTo(op.from[0] - ox + 0.5, op.from[1] - oy + 0.5); ctx.lineTo(op.to[0] - ox + 0.5, op.to[1] - oy + 0.5); ctx.stroke(); break;
      case "text": ctx.font = fontOf(op.font); ctx.fillText(op.text, op.from[0] - ox, op.from[1] - oy); break;
      case "image": {
        const img = op.url && imageOf(op.url);
        if (img && img.complete && img.naturalWidth) ctx.drawImage(img, x - ox, y - oy, rw, rh);
        else if (!img || img.failed) { ctx.strokeStyle = "#999"; ctx.strokeRect(x - ox + 0.5, y - oy + 0.5, rw - 1, rh - 1); }
        break;
      }
      case "pdf": drawPdfObject(ctx, op, ox, oy); break;
    }
    ctx.restore();
  }
}
