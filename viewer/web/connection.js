// The connection to kvhost: the only sender of messages (send), the
// WebSocket's messages handed to the store, and the notice over the page
// when kvhost is gone.
//
// The address kvhost printed carries the run's token. The page keeps it to
// itself (this tab's session storage, so that a reload finds it again), takes
// it out of the address bar and the history, and sends it with the
// WebSocket's opening and each fetch of a document, preview or image: never
// in a cookie, which every server on this host would be sent.
import {$, el} from "./dom.js";
import {emit, publish, setRole, store} from "./store.js";

let token = null;
let ws = null;

function theToken() {
  if (token !== null) return token;
  const q = new URLSearchParams(location.search);
  const given = q.get("token");
  if (given) {
    sessionStorage.setItem("kvtoken", given);
    q.delete("token");
    const rest = q.toString();
    history.replaceState(null, "", location.pathname + (rest ? "?" + rest : "") + location.hash);
  }
  token = sessionStorage.getItem("kvtoken") || "";
  return token;
}

export function withToken(url) {
  return url + (url.includes("?") ? "&" : "?") + "token=" + encodeURIComponent(theToken());
}

export function send(m) {
  if (ws && ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(m));
}

// When kvhost is gone the page says so over its last state, which no longer
// acts: it ended (it said so), the connection is lost (it asks again, less
// often each time), or a new run answers that this token is not its own.
let retryDelay = 1000;
let ended = false;
let goneTimer = null;

function showGone(why, retryAt) {
  const g = $("#gone");
  clearInterval(goneTimer);
  goneTimer = null;
  if (!why) { g.hidden = true; g.textContent = ""; return; }
  const state = store.state;
  const product = (state && state.product) || document.title;
  const start = "start it again with kvhost --ui and open the address it prints";
  // The localhost address carries none of the cookies the browser keeps for
  // 127.0.0.1.
  const local = `${location.protocol}//localhost:${location.port}/?token=${encodeURIComponent(theToken())}`;
  const say = {
    ended: `${product} has ended.${state && state.ending ? " " + state.ending : ""} To go on working, ${start}.`,
    lost: `The connection to ${product} is lost. If kvhost has ended, ${start}.`,
    otherRun: `This page's address is not the one this run of ${product} printed (its token is not this run's): ` +
              "open the address kvhost printed when it started.",
    cookies: `${product} refused what this browser sent: it carried too many cookies for 127.0.0.1 (set by ` +
             `another program on this machine), 431. Open ${local} instead, which carries none of them, or clear ` +
             "the browser's cookies for 127.0.0.1.",
    noToken: `This page has no token of ${product}: open the address kvhost printed when it started (it ends with ` +
             "?token=...).",
  }[why];
  g.textContent = "";
  const box = el("div", "box");
  box.dataset.why = why;
  box.appendChild(el("div", "say", say));
  if (retryAt) {
    const when = el("div", "when");
    const tick = () => {
      const left = Math.max(0, Math.ceil((retryAt - Date.now()) / 1000));
      when.textContent = left ? `Trying again in ${left} s.` : "Trying again...";
    };
    tick();
    goneTimer = setInterval(tick, 1000);
    box.appendChild(when);
  }
  g.appendChild(box);
  g.hidden = false;
}

function retryLater() {
  const delay = retryDelay;
  retryDelay = Math.min(retryDelay * 2, 30000);
  showGone(ended ? "ended" : "lost", Date.now() + delay);
  setTimeout(probe, delay);
}

// Asks whether kvhost answers, and to this page's token; connects when it
// does, else says why and asks again later.
async function probe() {
  let status = 0;
  try {
    status = (await fetch(withToken("/alive"), {cache: "no-store"})).status;
  } catch {
    status = 0;  // nobody answers on the port
  }
  if (status === 204) return connect();
  if (status === 403) return showGone("otherRun");
  if (status === 431) return;  // said by the fetch itself
  retryLater();
}

// A request the browser made too large with cookies another local server
// set is refused with 431: said with what to do, whichever fetch met it (a
// document pdf.js loads among them), never taken for a lost connection.
// Installed on the first connect, so that importing this module does nothing.
let cookiesWatched = false;
function watchCookies() {
  if (cookiesWatched) return;
  cookiesWatched = true;
  const plainFetch = window.fetch.bind(window);
  window.fetch = async (...args) => {
    const answer = await plainFetch(...args);
    if (answer.status === 431) showGone("cookies");
    return answer;
  };
}

// Connects; "open" is heard when the socket opens, and each message goes to
// the store (the state, the role) or out on the bus by its kind.
export function connect() {
  watchCookies();
  if (!theToken()) return showGone("noToken");
  ws = new WebSocket(`ws://${location.host}/ws?token=${encodeURIComponent(theToken())}`);
  ws.onopen = () => { send({kind: "hello"}); emit("open"); };
  ws.onmessage = (e) => {
    let m;
    try { m = JSON.parse(e.data); } catch { return; }
    if (m.kind === "state") {
      retryDelay = 1000;
      showGone(null);
      publish(m);
    }
    else if (m.kind === "role") setRole(m.role);
    else if (m.kind === "docReady" || m.kind === "listing" || m.kind === "openUrl") emit(m.kind, m);
    else if (m.kind === "refused") console.warn("kvhost refused:", m.why);
    else if (m.kind === "ended") { ended = true; showGone("ended"); }
  };
  ws.onclose = retryLater;
}
