// A platform window's controls and lists as elements, from what kvhost
// publishes of them (PROTOCOL.md): pure, each drawn from its description
// alone. They do not act: the window's input layer sends the person's
// mouse and keys to the platform.
import {el, place} from "./dom.js";
import {withToken} from "./connection.js";

// The platform's control definitions the page draws apart from their kind,
// by the number a control's "proc" carries (PROTOCOL.md).
export const controlProcs = Object.freeze({bevelButton: 33});

// Whether a control is a bevel button (the tabs of a tab strip are bevel
// radios): drawn in the small font it is measured in, showing when it is on.
export const isBevel = (c) => c.proc === controlProcs.bevelButton;

export function drawControl(c, origin) {
  let e;
  switch (c.kind) {
    case "button":
    case "default":
      e = el("button", "ctl-" + c.kind, c.title);
      e.tabIndex = -1;
      if (isBevel(c)) {
        e.classList.add("ctl-bevel");
        if (c.value) e.classList.add("selected");
      }
      break;
    case "checkbox":
    case "radio": {
      e = el("label", "ctl-check");
      const box = el("input");
      box.type = c.kind;
      box.checked = c.value !== 0;
      box.tabIndex = -1;
      if (c.value === 2) box.indeterminate = true;
      e.appendChild(box);
      e.appendChild(document.createTextNode(c.title));
      break;
    }
    case "popup": {
      e = el("select", "ctl-popup");
      e.tabIndex = -1;
      (c.items || []).forEach((it, i) => {
        const o = el("option", "", it.text);
        o.disabled = !it.enabled;
        o.selected = i + 1 === c.value;
        e.appendChild(o);
      });
      break;
    }
    case "static":
      e = el("div", "ctl-static", c.title);
      break;
    case "edit":
      e = el("div", "ctl-edit" + (c.focus ? " focus" : ""));
      if (c.focus && c.selection) {
        // The platform's selection, in bytes of UTF-8.
        const bytes = new TextEncoder().encode(c.title);
        const dec = new TextDecoder();
        const [a, b] = c.selection;
        e.appendChild(document.createTextNode(dec.decode(bytes.slice(0, a))));
        const sel = el("span", a === b ? "caret" : "selection", dec.decode(bytes.slice(a, b)));
        e.appendChild(sel);
        e.appendChild(document.createTextNode(dec.decode(bytes.slice(b))));
      } else {
        e.textContent = c.title;
      }
      e.setAttribute("role", "textbox");
      e.style.whiteSpace = "pre";
      e.style.overflow = "hidden";
      break;
    case "tabs": {
      e = el("div", "ctl-tabs");
      (c.tabs || []).forEach((t, i) => {
        if (!t.bounds) return;
        const tab = el("div", "ctl-tab" + (i + 1 === c.value ? " selected" : ""), t.title);
        place(tab, t.bounds, c.bounds);
        e.appendChild(tab);
      });
      break;
    }
    case "browser": {
      e = el("div", "ctl-list");
      for (const r of c.rows || []) {
        const row = el("div", "row" + (r.selected ? " selected" : ""), r.text);
        row.style.height = row.style.lineHeight = c.rowHeight + "px";
        e.appendChild(row);
      }
      break;
    }
    case "scrollbar": {
      e = el("div", "ctl-scroll");
      const range = Math.max(1, c.max - c.min);
      const thumb = el("div", "thumb");
      const frac = (c.value - c.min) / range;
      thumb.style.top = (frac * Math.max(0, c.bounds[3] - 24)) + "px";
      thumb.style.height = "20px";
      e.appendChild(thumb);
      break;
    }
    case "user":
      return null;  // drawn on the window's canvas
    case "image":
      if (c.url) { e = document.createElement("img"); e.className = "ctl-image shown"; e.src = withToken(c.url); e.alt = ""; }
      else e = el("div", "ctl-image");
      break;
    default:
      e = el("div", "ctl-other", c.title || "");
  }
  e.classList.add("ctl");
  if (c.focus && c.kind !== "edit") e.classList.add("keyfocus");  // Tab brought the keyboard here
  if (!c.enabled) { e.classList.add("disabled"); if ("disabled" in e) e.disabled = true; }
  if (c.highlight && c.highlight !== 255 && (c.kind === "button" || c.kind === "default")) e.classList.add("hilite");
  e.dataset.kind = c.kind;
  if (c.item) e.dataset.item = c.item;
  place(e, c.bounds, origin);
  return e;
}

export function drawList(l, origin) {
  const e = el("div", "ctl ctl-list" + (l.focus ? " keyfocus" : ""));
  e.dataset.kind = "list";
  place(e, l.bounds, origin);
  const rows = l.rows.slice(l.top, l.top + Math.ceil(l.bounds[3] / Math.max(1, l.rowHeight)) + 1);
  for (const r of rows) {
    const row = el("div", "row" + (r.selected ? " selected" : ""), r.text);
    row.style.height = row.style.lineHeight = l.rowHeight + "px";
    e.appendChild(row);
  }
  return e;
}
