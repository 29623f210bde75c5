// The viewer: kvhost --ui shows the application in a web browser on this
// machine and takes a person's mouse and keys from it.
//
// Decisions the layers rely on:
//  - One thread runs the plug-in (kvhost's main thread). The server's thread
//    (ViewerServer) only queues the page's checked messages and sends what
//    the plug-in's thread publishes; it never calls the host, the platform or
//    the plug-in.
//  - The plug-in's thread meets the page at three places: the platform's
//    event source (every wait that finds the queue empty: modal loops,
//    dialog-select, the dispatcher's loop), the platform's event poll (reads
//    that never wait, such as the status box's cancel poll during a long
//    run), and the top-level loop (ViewerRun). At each it publishes the state
//    when an observer notice marked it changed (at most every few
//    milliseconds during a run), and moves the page's input into the
//    platform queue as platform events (PfPostMouseDown/Up, PfPostKeyDown),
//    so that every dialog decides what a click or key means on the same roads
//    the dialog driver's events take. The source waits a few milliseconds on
//    the server's condition variable when there is nothing to do.
//  - What changes the application outside a dialog's own events (a menu
//    item, a tool button, opening, saving, closing, quitting, the current
//    page) is done only at the top level, never from inside a wait: a modal
//    dialog blocks the menu bar as on the desktop, and such input waits (or
//    is refused when a modal window is up).
//  - The tick clock follows real time, so idle procedures run and a modal
//    dialog never gives up waiting for a person (no stall limit).
//  - Alerts go to a presenter that shows them as platform alert windows and
//    runs a modal loop until a button is pressed.
//  - The host's open-file dialog and the platform's folder chooser (a
//    dialog's "Choose..." button) go to presenters too: the request becomes
//    part of the published state ("chooser"), the page shows its own chooser
//    of folders and PDF files over every window, and the plug-in's thread
//    waits in a modal loop (drawing, publishing and taking input as the event
//    source does) until the driving tab answers with a "choose" message. Its
//    path is checked as an opened file's is (a folder's: that it lists); a
//    path that fails keeps the chooser up with the reason. A chooser starts
//    at the dialog's initial path, else the folder last chosen in, else where
//    kvhost started. Without the viewer both answer from their test queues as
//    before.
//  - The page gets a full snapshot (PROTOCOL.md) on connecting and after
//    every change; a reload draws the same state. The first tab drives the
//    windows; others view them until one takes over.
//  - Documents reach the page as their bytes as the host holds them now,
//    written into memory when the page asks for a revision it lacks, and are
//    drawn by pdf.js served from Debian's libjs-pdf; dialog text is drawn
//    with DejaVu Sans, the font the platform's metrics measure.
//  - What a PDF preview control shows reaches the page as a one-page PDF of
//    the object the host drew last under the recorded handle, written on the
//    plug-in's thread while it builds a state (cached by object and document
//    revision); icons and pictures as the PNG or JPEG bytes they came from.
#pragma once

#include <cstdint>
#include <string>

struct SViewerOptions {
  uint16_t port = 0;                 // 0: any free port
  std::string webFolder;             // the page (index.html, viewer.js, viewer.css)
  std::string pdfjsFolder = "/usr/share/javascript/pdf/build";
  std::string fontFolder = "/usr/share/fonts/truetype/dejavu";
  std::string startFolder;           // where the file chooser starts (empty: the working folder)
  std::string product = "Korvel Velmora";
  bool openBrowser = true;           // where a desktop runs
};

// Starts the server and attaches to the platform and the host: prints
// "<product>: open http://127.0.0.1:PORT/?token=TOKEN in a browser". False
// (with *error) when the server cannot listen.
bool ViewerStart(const SViewerOptions& options, std::string* error);
// Runs the application for the person until File > Quit or Ctrl-C (each
// asking about unsaved documents). Returns the exit status.
int ViewerRun();
// Detaches and stops the server.
void ViewerStop();
