// The one holder of what kvhost published: the state snapshot and this
// tab's role (it drives the windows, or only shows them). Everything else
// reads them here and hears of a change through the event bus: "state",
// "role", and the messages that are no state ("docReady", "listing",
// "openUrl"), each with its message.

let snapshot = null;
let role = "driver";
const listeners = new Map();  // event -> [fn]

export const store = Object.freeze({
  get state() { return snapshot; },
  get role() { return role; },
  get driving() { return role === "driver"; },
});

export function on(event, fn) {
  if (!listeners.has(event)) listeners.set(event, []);
  listeners.get(event).push(fn);
}

export function emit(event, payload) {
  for (const fn of listeners.get(event) || []) fn(payload);
}

export function publish(state) {
  snapshot = state;
  emit("state", state);
}

export function setRole(r) {
  role = r;
  emit("role", r);
}

// The document the person works on: the active one, else the newest.
export function activeDoc() {
  return snapshot && (snapshot.docs.find((d) => d.active) || snapshot.docs[snapshot.docs.length - 1]);
}

// Whether a platform window (a dialog, an alert) is up.
export function platformWindowUp() {
  return !!snapshot && snapshot.windows.some((w) => w.visible);
}
