// What a viewer's run leaves on disk while it runs (the file the browser is
// opened on, which holds the token; the private folder made for it; the
// folder of dropped PDFs) is removed however kvhost ends, short of SIGKILL:
// a normal end, exit(), a second Ctrl-C, SIGTERM, or any signal whose default
// ends the process (a fault that another process sends ends it as the fault
// would).
// A signal handler removes them, so the paths are kept in fixed buffers and
// removed with async-signal-safe calls only.
#pragma once

#include <string>

enum EViewerRunFile { kViewerOpenFile, kViewerOpenFolder, kViewerUploadFolder, kViewerRunFileKinds };

// Records (or, with an empty path, forgets) what to remove; false when the
// path is too long to be kept.
bool ViewerSetRunFile(EViewerRunFile kind, const std::string& path);
// Removes what is recorded (each once) and forgets it. Async-signal-safe.
void ViewerRemoveRunFiles();
// Installs the removal at exit() and in the handlers of the signals that end
// the process at once (each handing the signal on to what was there before).
// Once per process.
void ViewerRemoveRunFilesAtEveryEnd();
// A folder and everything in it, links removed and never followed.
// Async-signal-safe.
void ViewerRemoveTree(const char* path);
