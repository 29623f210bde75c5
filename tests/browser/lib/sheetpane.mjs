// The sheet pane of the imposition dialogs as a person finds it on the
// screen: its place, stepper and words, what the place shows, and how a
// shown sheet compares with a page of a saved file.
import assert from "node:assert/strict";
import fs from "node:fs";
import * as kv from "./kvui.mjs";

export const DESK = 209;  // the grey the pane lays the sheets on (0.82)

// The pane of the front window, found as a person finds it: the sheet's
// place stands above the stepper's two buttons and between them; the
// stepper's words are between the buttons (or under them), and what shows over the place
// instead of a sheet is the text there.
export async function pane(page, w) {
  const buttons = await kv.controlsOf(page, w.title, "button");
  const prev = buttons.find((b) => b.text === "\u2039"), next = buttons.find((b) => b.text === "\u203A");
  assert.ok(prev && next, `"${w.title}" has a sheet pane`);
  const place = {x: prev.x - 2, y: w.content.y + 4, w: next.x + next.w - prev.x + 4, h: prev.y - 4 - (w.content.y + 4)};
  const statics = (await kv.controlsOf(page, w.title, "static")).filter((s) => s.shown && s.text);
  const inside = (s) => s.x + s.w / 2 > place.x && s.x + s.w / 2 < place.x + place.w && s.y + s.h / 2 > place.y &&
      s.y + s.h / 2 < place.y + place.h;
  return {
    place, prev, next,
    // (between the buttons, or under them where the pane is narrow)
    label: statics.find((s) => s.y >= prev.y - 4 && s.x >= prev.x - 2 && s.x < next.x)?.text ?? "",
    refusal: statics.filter(inside).map((s) => s.text).join(" "),
  };
}

// What the place shows, decoded in the page from a screenshot: the pixels,
// and the box of the grey desk (null when there is none).
export async function shot(page, place) {
  const png = await page.screenshot({clip: {x: place.x, y: place.y, width: place.w, height: place.h},
                                     encoding: "base64"});
  return page.evaluate(async (data, desk) => {
    const img = new Image();
    img.src = "data:image/png;base64," + data;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    // The desk: the rows and columns where its grey runs over a third of
    // the place (its bands round the sheet), not stray grey pixels.
    const isDesk = (x, y) => {
      const i = (y * c.width + x) * 4;
      return Math.abs(px[i] - desk) <= 2 && Math.abs(px[i + 1] - desk) <= 2 && Math.abs(px[i + 2] - desk) <= 2;
    };
    const rows = [], cols = [];
    for (let y = 0; y < c.height; ++y) {
      let n = 0;
      for (let x = 0; x < c.width; ++x) n += isDesk(x, y);
      if (n > c.width / 3) rows.push(y);
    }
    for (let x = 0; x < c.width; ++x) {
      let n = 0;
      for (let y = 0; y < c.height; ++y) n += isDesk(x, y);
      if (n > c.height / 3) cols.push(x);
    }
    const found = rows.length > 4 && cols.length > 4
      ? {x: cols[0], y: rows[0], w: cols[cols.length - 1] - cols[0] + 1, h: rows[rows.length - 1] - rows[0] + 1}
      : null;
    return {png: data, box: found, width: c.width, height: c.height};
  }, png, DESK);
}

// Waits until the place shows a sheet (a desk) other than the one shown
// before (a png, or null for any); the shot.
export async function waitForSheet(page, w, before = null, timeout = 15000) {
  const until = Date.now() + timeout;
  for (;;) {
    const p = await pane(page, w);
    const s = await shot(page, p.place);
    if (s.box && s.box.w > 40 && !p.refusal && (!before || s.png !== before)) return {...s, pane: p};
    if (Date.now() > until) {
      await kv.screenshot(page, "failed-no-sheet", {x: 0, y: 0, w: 1200, h: 900});
      throw new Error(`no new sheet in "${w.title}" (shows "${p.refusal}", desk ${JSON.stringify(s.box)})`);
    }
    await kv.sleep(100);
  }
}

export async function waitForRefusal(page, w, timeout = 15000) {
  const until = Date.now() + timeout;
  for (;;) {
    const p = await pane(page, w);
    if (p.refusal.trim()) return p;
    if (Date.now() > until) throw new Error(`no refusal shows in "${w.title}"`);
    await kv.sleep(100);
  }
}

// A sheet of a shot (the index-th of those side by side on the desk)
// against a page of file drawn by pdftoppm at the shot's scale: the share
// of 4 x 4 blocks whose grey differs by more than a quarter of the range,
// which two renderers' anti-aliasing does not. The sheets are found on the
// desk as a person sees them: where its grey gives way.
// With versus (another file's page of the same size), also where the two
// pages differ (another page's numbers on the same layout): the share of
// those blocks the shot differs in from the page and from the other one.
export async function differsFrom(page, dir, s, file, sheet, {count = 1, index = 0, block = 4, versus = null} = {}) {
  const info = kv.read("pdfinfo", ["-f", String(sheet), "-l", String(sheet), file]);
  const m = info.match(/Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts/);
  const [W, H] = [Number(m[1]), Number(m[2])];
  const gap = Math.max(count * W, H) * 0.04;
  // The desk fills the place one way; the other way a pixel of it may lie
  // past what the screenshot took.
  const scale = Math.max(s.box.w / (count * W + (count + 1) * gap), s.box.h / (H + 2 * gap));
  const render = (f, n) => {
    const out = `${dir}/ref-${f.replace(/^.*\//, "").replace(/\.pdf$/, "")}-${n}`;
    kv.read("pdftoppm", ["-r", String(72 * scale), "-f", String(n), "-l", String(n), "-singlefile", "-png", f, out]);
    return fs.readFileSync(`${out}.png`).toString("base64");
  };
  const ref = render(file, sheet);
  const other = versus ? render(versus.file, versus.sheet) : null;
  return page.evaluate(async (shotPng, refPng, otherPng, box, desk, index, N) => {
    const image = async (data) => {
      const img = new Image();
      img.src = "data:image/png;base64," + data;
      await img.decode();
      return img;
    };
    const pixels = (img, w, h) => {
      const c = document.createElement("canvas");
      c.width = w;
      c.height = h;
      const g = c.getContext("2d");
      g.imageSmoothingQuality = "high";
      g.drawImage(img, 0, 0, w, h);
      return g.getImageData(0, 0, w, h);
    };
    const shotImg = await image(shotPng);
    const a = pixels(shotImg, shotImg.width, shotImg.height);
    const grey = (d, x, y) => {
      const i = (y * d.width + x) * 4;
      return (d.data[i] + d.data[i + 1] + d.data[i + 2]) / 3;
    };
    const isDesk = (x, y) => Math.abs(grey(a, x, y) - desk) <= 2;
    // The sheets: the runs off the desk along its middle row (a few pixels
    // of the desk's grey inside a sheet do not split it).
    const midY = Math.round(box.y + box.h / 2);
    const runs = [];
    for (let x = box.x; x < box.x + box.w; ++x) {
      if (isDesk(x, midY)) continue;
      const last = runs[runs.length - 1];
      if (last && x - last[1] <= 4) last[1] = x;
      else runs.push([x, x]);
    }
    if (!runs[index]) return {share: 1, all: 0, sheets: runs.length};
    const [x0, x1] = runs[index];
    const midX = Math.round((x0 + x1) / 2);
    let y0 = box.y, y1 = box.y + box.h - 1;
    while (y0 < midY && isDesk(midX, y0)) ++y0;
    while (y1 > midY && isDesk(midX, y1)) --y1;
    const w = x1 - x0 + 1, h = y1 - y0 + 1;
    const b = pixels(await image(refPng), w, h);
    const o = otherPng ? pixels(await image(otherPng), w, h) : null;
    // Grey levels averaged over blocks of N x N pixels (4 unless said): two
    // renderers draw a hairline as one black pixel or as two light ones,
    // alike in a block, while a page's number or its place changes its
    // blocks; a sheet of heavier lines takes larger blocks.
    const block = (d, bx, by, ox, oy) => {
      let sum = 0;
      for (let y = 0; y < N; ++y) for (let x = 0; x < N; ++x) sum += grey(d, bx * N + x + ox, by * N + y + oy);
      return sum / (N * N);
    };
    const bw = Math.floor((w - 2) / N), bh = Math.floor((h - 2) / N);
    let best = {share: 1, all: 0, sheets: runs.length};
    for (let oy = -1; oy <= 1; ++oy)
      for (let ox = -1; ox <= 1; ++ox) {
        let over = 0, all = 0, telling = 0, offPage = 0, offOther = 0;
        for (let by = 1; by < bh - 1; ++by)
          for (let bx = 1; bx < bw - 1; ++bx) {
            ++all;
            const shown = block(a, bx, by, x0 + ox, y0 + oy), wanted = block(b, bx, by, 0, 0);
            if (Math.abs(shown - wanted) > 64) ++over;
            if (o) {
              const unwanted = block(o, bx, by, 0, 0);
              if (Math.abs(wanted - unwanted) <= 64) continue;
              ++telling;
              if (Math.abs(shown - wanted) > 64) ++offPage;
              if (Math.abs(shown - unwanted) > 64) ++offOther;
            }
          }
        if (over / all < best.share) {
          best = {share: over / all, all, sheets: runs.length};
          if (o) Object.assign(best, {telling, fromPage: offPage / telling, fromOther: offOther / telling});
        }
      }
    return best;
  }, s.png, ref, other, s.box, DESK, index, block);
}

