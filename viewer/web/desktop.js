// The desktop: its size and fonts as kvhost publishes them, the banner of a
// tab that only views, the browser window as the platform's screen, and Quit.
import {$} from "./dom.js";
import {send} from "./connection.js";
import {store} from "./store.js";
import {registerItem} from "./menus.js";

export function drawDesktop(state) {
  const d = state.desktop;
  const desk = $("#desktop");
  desk.style.width = d.width + "px";
  desk.style.height = d.height + "px";
  document.documentElement.style.setProperty("--sys", state.fonts.system + "px");
  document.documentElement.style.setProperty("--small", state.fonts.small + "px");
  $("#menubar").style.height = d.menuBar + "px";
  $("#menubar").classList.toggle("blocked", state.modal);
}

export function showRole(r) {
  const b = $("#banner");
  if (r === "viewer") {
    b.hidden = false;
    b.textContent = "Another tab drives the windows; this one only shows them. ";
    const take = document.createElement("button");
    take.textContent = "Drive from this tab";
    take.onclick = () => send({kind: "take"});
    b.appendChild(take);
  } else {
    b.hidden = true;
    sendScreen();
  }
}

registerItem("page:quit", {title: "Quit", enabled: () => true, perform: () => send({kind: "quit"})});

// The driving tab's window is the platform's screen: kvhost places dialogs
// on it and brings back in reach a window it no longer holds.
let sentScreen = "";
let screenTimer = 0;

function sendScreen() {
  if (!store.driving) return;
  const width = Math.max(320, Math.min(16384, Math.floor(window.innerWidth)));
  const height = Math.max(200, Math.min(16384, Math.floor(window.innerHeight)));
  if (sentScreen === width + "x" + height) return;
  sentScreen = width + "x" + height;
  send({kind: "screen", width, height});
}

// A new connection is told the screen again.
export function forgetScreen() {
  sentScreen = "";
}

export function followWindow() {
  window.addEventListener("resize", () => {
    clearTimeout(screenTimer);
    screenTimer = setTimeout(sendScreen, 80);
  });
}
