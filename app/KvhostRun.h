// Running the job: the documents opened from the line, the steps performed
// in order on the plug-in, and what the run leaves in the preferences
// folder.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/KvhostJob.h"
#include "host/AV.h"
#include "host/PD.h"

// A file a --save or --save-all wrote, as it was written.
struct SKvhostSavedFile {
  std::string path;
  std::string pages;  // "8 pages of 841.89 x 595.28 pt"
};

// The folder kvhost itself lies in (the plug-in and the page are found
// beside it).
std::string KvhostExeFolder();

// A PDF named on the line or by a step, opened; null (said, with advice for
// a damaged file) when it cannot be.
PDDoc KvhostOpenDoc(const std::string& path);

// The open documents' windows.
std::vector<AVDoc> KvhostOpenViews();

// What the steps did to the documents.
struct SKvhostRun {
  std::vector<AVDoc> initial;                // opened from the command line
  std::map<AVDoc, std::string> files;        // their files, as named
  std::set<AVDoc> saved;                     // saved by a step
  std::set<AVDoc> passedOn;                  // made, then taken on into a new document by a later step (a trim before
                                             // a booklet): their pages went on into that document
  std::set<AVDoc> changedInPlace;            // opened from the command line and changed by a step
  std::vector<SKvhostSavedFile> savedFiles;  // in the order saved
  bool ranCommands = false;                  // a step began to run commands
};

// Performs the steps in order; false when one failed (*usage when a step
// was refused as a mistake in the command line).
bool KvhostPerform(const SKvhostJob& o, SKvhostRun* run, bool* usage);

// One line: kvhost's version and the plug-in's, as the product names itself.
void KvhostSayVersion();

// The preferences folder as the run found it, so that a run refused before
// any step leaves no folder it made: the outermost part of the folder's
// path that was missing, else what was inside it.
struct SKvhostPrefsBefore {
  std::string missing;             // made by this run when not empty
  std::string folder;              // there before
  std::set<std::string> children;  // of folder, before
};

SKvhostPrefsBefore KvhostPrefsBefore();
// Removes what the run made in the preferences folder (all of it when the
// run made the folder).
void KvhostRemoveWhatRunMade(const SKvhostPrefsBefore& b);
