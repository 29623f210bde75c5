// The page of kvhost --ui: it draws what kvhost publishes and sends the
// person's mouse and keys back. It decides nothing about a dialog: the
// controls drawn here do not act; a transparent layer over each window
// sends clicks and keys to the platform (PROTOCOL.md).
//
// This file only wires the modules together: what each draws when a state
// comes, who hears which message, the ranked owners of a key, and the seam
// the browser tests read. Read store.js and connection.js first.
import {on, platformWindowUp, store} from "./store.js";
import {connect, withToken} from "./connection.js";
import * as input from "./input.js";
import * as menus from "./menus.js";
import * as desktop from "./desktop.js";
import * as documents from "./documents.js";
import * as pageview from "./pageview.js";
import * as windows from "./windows.js";
import * as choosers from "./choosers.js";
import * as boxes from "./boxes.js";
import * as transfer from "./transfer.js";
import * as painting from "./painting.js";
import "./print.js";

if (globalThis.pdfjsLib) globalThis.pdfjsLib.GlobalWorkerOptions.workerSrc = "/pdfjs/pdf.worker.js";

// A state drawn, in this order: the desktop, the menu bar (unless a menu is
// open), the documents, the platform's windows, then what waited for them.
on("state", (state) => {
  desktop.drawDesktop(state);
  menus.drawMenusUnlessOpen();
  menus.drawToolbar();
  documents.drawDocs();
  windows.drawWindows();
  if (platformWindowUp()) input.dialogShown();
  windows.openPendingPopup();
  choosers.drawChooser();
});
on("role", (role) => {
  desktop.showRole(role);
  if (store.state) documents.askAgain();
});
on("open", desktop.forgetScreen);
on("docReady", documents.docReady);
on("listing", choosers.showListing);
on("openUrl", transfer.openUrl);

painting.whenImagesArrive(windows.drawWindows);
pageview.findViewsWith(documents.viewOf);
menus.seeZoomWith((id) => {
  const v = documents.viewOf(id);
  return v && pageview.zoomOfView(v);
});

input.registerKeyOwner("chooser", choosers.chooserKeys);
input.registerKeyOwner("box", boxes.boxKeys);
input.registerKeyOwner("popuplist", windows.popupListKeys);
input.registerKeyOwner("menu", menus.menuKeys);
input.registerKeyOwner("shortcut", menus.shortcutKeys);
input.registerKeyOwner("menubar", menus.menuBarKeys);
input.registerKeyOwner("popup", windows.popupKeys);
input.registerKeyOwner("dialog", windows.windowKeys);
input.registerKeyOwner("pages", pageview.pageKeys);

input.listen();
menus.listen();
desktop.followWindow();
transfer.takeDrops();

// What the browser tests read, read-only: the state kvhost last published, a
// document view's loaded revision and the address of its bytes, an address
// with the token, and the font a drawn text is measured in.
window.kvViewer = Object.freeze({
  get state() { return store.state; },
  docView(id) {
    const v = documents.viewOf(id);
    return v ? Object.freeze({revision: v.revision, readyRevision: v.readyRevision, downloadUrl: v.readyUrl}) : undefined;
  },
  withToken: (url) => withToken(url),
  fontOf: (n) => painting.fontOf(n),
});

connect();
