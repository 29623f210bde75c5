// What kvhost is asked to do, as the command line says it: the job's steps
// in order, its input files and the settings of the whole run (KvhostArgv
// reads the line into it; the checks, the run and the saves read it).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct SKvhostStep {
  std::string option;
  std::string value;
};

struct SKvhostJob {
  std::vector<SKvhostStep> steps;
  std::vector<std::string> files;
  std::string prefs;
  std::string plugin;
  int major = 9;
  int minor = 0;
  bool staticId = false;
  bool quiet = false;
  bool version = false;
  bool ui = false;
  int uiPort = 0;
  std::string preview;    // --preview: the file of the first sheets
  int previewSheets = 0;  // --preview-sheets, 0 when not given
};

// A value as a message echoes it (a path, a setting, a name): a long one (a
// paste gone astray) cut, with its length, as the plug-in shows the values
// it refuses, so that the reason after it is still read.
std::string KvhostShown(const std::string& setting);

// A step that runs commands (--command, --menu, --play, --replay).
bool KvhostRunsCommands(const std::string& o);

// Two paths name the same file.
bool KvhostSameFile(const std::string& a, const std::string& b);

// A page counted from the end, as a page text of a command's parameters
// is: "last", "last-2" (any letter case); *back is how many before the last.
bool KvhostPageText(const std::string& text, long* back = nullptr);

// The step whose sheets --preview writes: the last --command.
bool KvhostIsPreviewed(const SKvhostJob& o, size_t at);
