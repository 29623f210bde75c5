// kvhost's options, in one table: the parser reads it (which options there
// are, which take a value, which are steps), --help is made from it, and so
// is the README's list of options (the kvhost_options test holds the README
// to it).
#pragma once

#include <string>

// Where --help shows an option.
enum EKvhostSection {
  kKvhostSteps,
  kKvhostPreview,
  kKvhostListing,
  kKvhostWindow,
  kKvhostEnvironment,
  kKvhostSections
};

struct SKvhostOption {
  const char* name;        // "--save"
  const char* value;       // what its value is called ("PATH"), or nullptr: it takes none
  bool step;               // a step, performed in order; else a setting of the whole run
  EKvhostSection section;  // where --help shows it
  const char* letters;     // single letters people type for it ("-o"), as other programs take them, or ""
  // --help's text: continuation lines after "\n". Empty: named on its
  // section's first line with the other options without a text.
  const char* help;
  // The README's text (Markdown): in its table of steps for the steps, the
  // preview and the listings, else in its table of settings.
  const char* readme;
};

// Every option, in the order --help and the README show them within a
// section, and the order in which the nearest of a mistyped one is named.
extern const SKvhostOption kKvhostOptions[];
extern const size_t kKvhostOptionCount;

// The option named so, or nullptr.
const SKvhostOption* KvhostOption(const std::string& name);
// The option a single letter ("-o") stands for, or nullptr.
const SKvhostOption* KvhostLetterOption(const std::string& letter);
// --help's text.
std::string KvhostUsage();
// The README's list of options: a table of the steps and one of the
// settings, each under its heading.
std::string KvhostOptionsMarkdown();
// "unknown option --comand; did you mean --command?": words users reach for
// that name another option, else the nearest names; else the usage.
void KvhostSayUnknownOption(const std::string& option);
