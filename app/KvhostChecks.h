// What is checked before the first step runs, so that a mistake typed on
// the command line stops the run before a step has run or saved: the files
// a step reads or writes, menu items, pages, and each --command with its
// parameters as the plug-in will run it. Each says what is wrong on standard
// error.
#pragma once

#include <string>
#include <vector>

#include "app/KvhostJob.h"
#include "host/AS.h"
#include "host/AV.h"
#include "host/PIAutomation.h"

// The fixed time of --static-id: SOURCE_DATE_EPOCH where it is set (seconds
// since 1970, as reproducible builds use it), else the start of 1970.
bool KvhostStaticTime(ASInt64* seconds);

// The file a step reads is a regular file that can be read; false, said
// with what is wrong (not found, a folder, a FIFO or a device, which would
// block or never end), when not. Nothing is opened to find it out.
bool KvhostReadable(const std::string& option, const std::string& path);

// The file's text, read up to the bound a text file a person names is held
// to; false, said as KvhostReadable says it, when it cannot be read.
bool KvhostReadText(const std::string& option, const std::string& path, std::string* out);

// A path as the host names a file (released by the caller).
ASPathName KvhostPathOf(const std::string& p);

// Why a file named to be opened is not there, or is no file, said as what
// to look at; false when it is a file to open.
bool KvhostSayNotAFile(const std::string& path);

// A text callback of the plug-in's that keeps the text in the std::string
// data points to.
void KvhostKeepText(const char* text, void* data);

// The menu item --menu names is there; false (said, with the name of the
// item titled so where one is) when not.
bool KvhostMenuItemNamed(const std::string& name);

// The page --page names, counted from 1, in a document of pages; 0 when
// it names none of them.
long KvhostPageNumber(const std::string& value, ASInt32 pages);

// --page names one of the pages of a document of pages; false (said) when not.
bool KvhostPageInDocument(const std::string& value, ASInt32 pages);

// Says why a command by key did not run when its key is none of the
// plug-in's; false when the key is known.
bool KvhostSayUnknownCommand(const PIAutomationProcs* automation, const std::string& key);

// The table offers the entry that ends at end.
bool KvhostOffers(const PIAutomationProcs* automation, size_t end);

// The plug-in runs a command with settings (--set) and checks them.
bool KvhostTakesSettings(const PIAutomationProcs* automation);

// The plug-in checks commands and actions before they run.
bool KvhostPlugInChecks(const PIAutomationProcs* automation);

// The settings of a --command: the --set steps since the one before it.
struct SKvhostCommandInput {
  std::vector<std::string> settings;
  std::string params, paramsFile;
  bool haveParams = false;
};

// The inputs of the --command at steps[at]: the --params and --set steps
// since the --command before it (the --params files read when asked).
bool KvhostCommandInputAt(const std::vector<SKvhostStep>& steps, size_t at, SKvhostCommandInput* in,
                          bool readParams = true);

// Asks the plug-in whether the --command would run as typed; false (said)
// when not, *usage when what was typed is refused (not what a file holds).
bool KvhostCommandChecks(const PIAutomationProcs* automation, const std::string& key, const SKvhostCommandInput& in,
                         ASInt32 pages, bool follows, bool* usage, const char* notRun = "nothing was run");

// The first step that works on a document makes one of its own without
// reading the active one (CreateSample, or a merge of two files named by
// OddPath and EvenPath): the inputs named on the line are read by no step.
// Said in one note each, unless quiet; the run goes on.
void KvhostNoteInputsNotRead(const SKvhostJob& o);

// Everything that can be checked before the first step runs is checked
// then, so that a mistake typed on the command line stops the run before a
// step has run or saved: every command name with its parameter files and
// settings as they will run, the rules across keys and across a command and
// the one that follows on its result, every file a step reads, every
// action played, every menu item chosen, a page typed in the document it
// lies in. False (said) on a mistake; *usage when it is the command line's.
bool KvhostPrecheck(const SKvhostJob& o, bool* usage);

// --prefs names a folder (made when missing); false (said) when a file is in
// its way.
bool KvhostPrefsFolderOk(const std::string& prefs);
