// Saving: a document to a path with the safe save, and what a run says at
// its end of what it saved and of what it made and did not save.
#pragma once

#include <string>

#include "app/KvhostJob.h"
#include "app/KvhostRun.h"
#include "host/PD.h"

// The document saved to path with the safe save (written beside it, then
// renamed over it); false (said, with where to make room on a full disk)
// when not.
bool KvhostSaveDoc(PDDoc doc, const std::string& path);

// Documents the steps made and no step saved (or saved and changed again),
// and whose pages no later step took on into a new document, are work the
// user asked for, and so are inputs a step changed in place: each is named
// with its pages. With a --save or --save-all in the run they are lost, and
// the run did not do what it was asked (false); a run that saves nothing at
// all only tries the steps, and is told so unless quiet.
bool KvhostSayUnsaved(const SKvhostJob& o, const SKvhostRun& run);

// On a terminal, one line a saved file: what the run leaves behind.
void KvhostSaySaved(const SKvhostJob& o, const SKvhostRun& run);

// The --save step: the active document to path, recorded in the run.
bool KvhostSaveActive(const SKvhostJob& o, const std::string& path, SKvhostRun* run);
// The --save-all step: every document a step made and every input a step
// changed, into folder (made when missing), recorded in the run.
bool KvhostSaveAll(const SKvhostJob& o, const std::string& folder, SKvhostRun* run);
