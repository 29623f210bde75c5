// Small helpers for building the page's elements.

export const $ = (sel) => document.querySelector(sel);

export function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

// Places an element at a box [x, y, width, height] given in the coordinates
// of origin [x, y].
export function place(e, b, origin) {
  e.style.left = (b[0] - origin[0]) + "px";
  e.style.top = (b[1] - origin[1]) + "px";
  e.style.width = b[2] + "px";
  e.style.height = b[3] + "px";
}
