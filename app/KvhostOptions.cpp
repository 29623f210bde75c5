/*
 * Holds every kvhost option in one table and builds from it the lookups by full name and by single
 * letter, the --help text, the README's Markdown tables and the message for an unknown option.
 * KvhostUsage and KvhostOptionsMarkdown walk the table once per section, so an entry's section and
 * its place in the table together decide where and in what order it is shown. An unknown option is
 * matched first against a fixed list of alias words and then against the table's names by
 * nearness, and the table's order is also the order the near names are offered in.
 */
#include "app/KvhostOptions.h"

#include <cstdio>
#include <sstream>

#include "app/KvhostJob.h"
#include "host/ASNearest.h"

// Each row holds its name, its value's label (nullptr when it takes none), whether it is a step,
// its section, its single letters separated by spaces (as "-v -V"), the --help text and the README
// text. A "\n" inside a help text starts a continuation line that KvhostUsage indents to the help
// column. An empty help text puts the option on its section's shared first line instead.
const SKvhostOption kKvhostOptions[] = {
    {"--params", "FILE.xml", true, kKvhostSteps, "-p", "a parameter cabinet (cabinet XML) for the next --command",
     "a parameter file (cabinet XML) for the next `--command`; its entries go over the command's defaults"},
    {"--set", "KEY=VALUE", true, kKvhostSteps, "-s",
     "one parameter of the next --command, over --params (repeatable, later ones\nwin): FitAcross=2, DoScaling=ToFit, "
     "TrimBy=10mm, Page=A4, Page=85x55mm",
     "one parameter for the next `--command`, over the defaults and over a `--params` file's value of the same key; "
     "give one `--set` per parameter, a later one winning. The value is read as the key's kind in "
     "[docs/parameters.md](docs/parameters.md): `1` or `0` (also `true`, `false`, `yes`, `no`), whole numbers, "
     "numbers, words in any letter case (`Paginate=single` is `Single`); lengths with a unit (`10mm`, `1cm`, `0.5in`, "
     "`18pt`, points without one); page sizes by name in any letter case, a name of the page-size lists or a standard "
     "one (`Page=A4`, `Page=letter`, `Page=SRA3`, see above), or as two lengths (`Page=85x55mm`), with the orientation "
     "apart (`PageOrientation=Wide`); a key inside a group by its path (`Page:Width=10in`). What is typed is read "
     "strictly: a value that does not read or is out of range, a key the command does not have, a word the key does "
     "not take, a key the chosen mode does not read, and a rule that joins keys stop kvhost before any step runs "
     "(status 2), saying what was meant where it can (`FitDonw is not a parameter of Nup; did you mean FitDown?`, a "
     "word from the window's labels: `PageOrientation takes one of the words Tall, Wide, Best, not \"Landscape\"; did "
     "you mean Wide?`, `CropMarks is read only with UseMgn 1: add --set UseMgn=1, or leave CropMarks out.`). Like "
     "`--params`, it neither reads nor changes the remembered parameters"},
    {"--command", "KEY", true, kKvhostSteps, "-c", "run the command KEY on the active document without its dialog",
     "runs the command KEY on the active document without its dialog; `--list-commands` gives the keys (a key that is "
     "none is refused before any step runs, naming the nearest)"},
    {"--menu", "NAME", true, kKvhostSteps, "", "choose the menu item NAME; its dialogs are answered from --answers",
     "chooses the menu item NAME (the first column of `--list-menus`, such as `KRVL:Velmora3:ReversePages`) as a user "
     "would; its dialogs are answered from `--answers`, else with OK on what they show"},
    {"--answers", "FILE.xml", true, kKvhostSteps, "", "a cabinet of answers for dialogs, one sub-cabinet per dialog",
     "answers for the dialogs of the steps after it: one sub-cabinet per dialog, named by the dialog's title or "
     "numbered 0, 1, ... in the order the dialogs come, holding values by the dialog's element keys"},
    {"--play", "NAME", true, kKvhostSteps, "", "play the named action NAME on the active document",
     "plays the named action NAME (or `KEY:NAME`) on the active document; `--list-actions` lists them"},
    {"--replay", "FILE.pdf", true, kKvhostSteps, "",
     "replay the command history recorded in FILE.pdf on the active document",
     "runs the commands recorded in the history of FILE.pdf again, on the active document"},
    {"--page", "N", true, kKvhostSteps, "",
     "make page N (1-based; last, last-1: from the end) the active document's current page",
     "makes page N (from 1; or `last`, `last-1`, counted from the end as `PageNum` is) the active document's current "
     "page, which `Join2Pages` joins with the next and `InsertBlanks` inserts before or after"},
    {"--save", "PATH", true, kKvhostSteps, "-o", "save the active document to PATH",
     "saves the active document to PATH (onto its own file too: the file of the last input, which the steps work on), "
     "as it stands at this point of the line: put it after the `--command` whose result it is. Its folder must be "
     "there and take a file, and no name in PATH may be longer than the system allows (255 bytes; 4095 for the whole "
     "path); a save onto the file of another input is refused before any step runs"},
    {"--save-all", "DIR", true, kKvhostSteps, "", "save every document a step opened, as DIR/<window title>.pdf",
     "saves every document the steps so far have made as `DIR/<window title>.pdf` (such as `N-up document 1.pdf`), and "
     "every input a step changed in place as `DIR/<its file name>`; makes DIR when it is missing (a file in the way of "
     "its path, a folder that cannot be made or takes no file, and a name too long are refused before any step "
     "runs)"},
    {"--list-menus", nullptr, true, kKvhostListing, "", "",
     "prints the menus and their items: name, title, and `(disabled)` for items that cannot run now"},
    {"--list-commands", nullptr, true, kKvhostListing, "", "", "prints each command's key and name"},
    {"--list-actions", nullptr, true, kKvhostListing, "", "",
     "prints each named action of the preferences folder, as `KEY:NAME`"},
    {"--history", "FILE.pdf", true, kKvhostListing, "", "",
     "prints the command history of FILE.pdf as cabinet XML: for each run its `Command`, its `Params` (every parameter "
     "it ran with, defaults included) and `Desc` (the same in words)"},
    {"--prefs", "DIR", false, kKvhostEnvironment, "", "",
     "the preferences folder (default `$XDG_CONFIG_HOME`, else `~/.config`); made when missing, and refused before any "
     "step runs when it cannot be made or its name is too long"},
    {"--host-version", "N.M", false, kKvhostEnvironment, "", "",
     "the host version kvhost reports (default 9.0); the plug-in refuses versions below 7.0"},
    {"--plugin", "DIR", false, kKvhostEnvironment, "", "", "the plug-in folder (default `plugins/kv3` beside kvhost)"},
    {"--static-id", nullptr, false, kKvhostEnvironment, "",
     "the same bytes for the same job: fixed document IDs, time stamps at\nSOURCE_DATE_EPOCH (else 1970-01-01) in UTC, "
     "no computer or user names",
     "the same bytes for the same job: fixed document IDs, time stamps at `SOURCE_DATE_EPOCH` (seconds since 1970; "
     "else 1970-01-01) in UTC, no computer or user name on the placed pages, and their source file by its name without "
     "its folder (see below)"},
    {"--quiet", nullptr, false, kKvhostEnvironment, "-q", "",
     "no progress line and no closing lines (both are drawn only when standard error is a terminal anyway; see below), "
     "and no notes: about remembered parameters, about a copy made without tags, and about what a run that saves "
     "nothing made or changed"},
    {"--version", nullptr, false, kKvhostEnvironment, "-v -V", "the versions of kvhost and of the plug-in",
     "prints the versions of kvhost and of the plug-in in one line, and runs nothing"},
    {"--help", nullptr, false, kKvhostEnvironment, "", "this text; README.md says more of each option",
     "prints the usage"},
    {"--ui", nullptr, false, kKvhostWindow, "",
     "show the application in a web browser and work in it (prints the address)",
     "after the steps, shows the application in a web browser and works in it until File > Quit or Ctrl-C (see Working "
     "in the window)"},
    {"--ui-port", "N", false, kKvhostWindow, "", "the port it listens on at 127.0.0.1 (default: any free one)",
     "the port `--ui` listens on at 127.0.0.1 (default: any free port)"},
    {"--preview", "PATH", false, kKvhostPreview, "",
     "the last --command makes only its first sheets, front and back, into PATH;\nnothing is saved and the input is "
     "not changed (with no --save, --menu,\n--play or --replay); earlier --command steps run in full first",
     "the last `--command` of the line makes only its first sheets (2 unless `--preview-sheets` says) into PATH, "
     "fronts and backs as the whole result would have them, and prints which they are (`sheets.pdf: sheets 1-2 of 12 "
     "(front, back)`); it reads the page sizes of the whole document and makes nothing more. Nothing is saved and no "
     "input changes: a line with `--preview` takes no `--save`, `--save-all`, `--menu`, `--play` or `--replay`, and "
     "PATH may not be an input (each refused before any step runs, status 2). `--command` steps before the last run in "
     "full first, in memory, and the last previews what they made. When the command refuses its values, kvhost says "
     "why in the command's words, writes no file and exits 1; it exits 0 only when PATH was written with at least one "
     "sheet"},
    {"--preview-sheets", "N", false, kKvhostPreview, "", "how many sheets --preview writes (default 2)",
     "how many sheets `--preview` writes, from 1 to 1000 (default 2); fewer when the result has fewer"},
};
// The count comes from the array's own size, so adding a row updates it. KvhostSayUnknownOption
// relies on it to fill its array of names of the same size.
const size_t kKvhostOptionCount = sizeof kKvhostOptions / sizeof kKvhostOptions[0];

namespace {

// One title per section, indexed by the EKvhostSection value, so the titles must stay in the
// enum's order: steps, preview, listing, window, environment.
const char* const kSectionTitles[kKvhostSections] = {
    "steps, performed in order:", "look before you print:", "listing:", "the window:", "environment:"};
// Where --help's texts begin, after the option and its value.
constexpr size_t kHelpColumn = 22;

// Words users reach for that name another option (with its value, where
// the word names a command).
struct SOptionAlias {
  // Compared whole and case-sensitively with the word the user typed.
  const char* typed;
  // Put into the suggestion as written, so it may carry a command key: "--booklet" is answered
  // with "did you mean --command SimpleBooklet?".
  const char* option;
};
const SOptionAlias kOptionAliases[] = {
    {"--output", "--save"},       {"--out", "--save"},          {"--write", "--save"},
    {"--cmd", "--command"},       {"--run", "--command"},       {"--param", "--params"},
    {"--parameters", "--params"}, {"--define", "--set"},        {"--booklet", "--command SimpleBooklet"},
    {"--nup", "--command Nup"},   {"--impose", "--command Nup"}};

// Gives "--save PATH" for an option with a value and just "--quiet" for one without; both --help
// and the README show options this way.
std::string Named(const SKvhostOption& o) { return std::string(o.name) + (o.value ? std::string(" ") + o.value : ""); }

}  // namespace

// A linear search by exact name that returns the first matching row. A prefix such as "--sav"
// matches nothing.
const SKvhostOption* KvhostOption(const std::string& name) {
  for (const SKvhostOption& o : kKvhostOptions)
    if (name == o.name) return &o;
  return nullptr;
}

const SKvhostOption* KvhostLetterOption(const std::string& letter) {
  for (const SKvhostOption& o : kKvhostOptions) {
    // The letters are split on whitespace, so "-v -V" answers both "-v" and "-V". An empty letters
    // string gives no word and never matches.
    std::istringstream letters(o.letters);
    for (std::string l; letters >> l;)
      if (l == letter) return &o;
  }
  return nullptr;
}

// For each section, in enum order, the usage shows the title, then one line with the options that
// have no help text, then one line per option that has one. Its options keep the table's order
// within a section.
std::string KvhostUsage() {
  std::string text = "usage: kvhost [options] [FILE.pdf ...]\n";
  for (int s = 0; s < kKvhostSections; ++s) {
    text += std::string(kSectionTitles[s]) + "\n";
    // The options without a text of their own first, on one line.
    std::string names;
    // An empty help string, not a null one, marks an option that shares the section's first line,
    // such as "  --list-menus  --list-commands".
    for (const SKvhostOption& o : kKvhostOptions)
      if (o.section == s && !*o.help) names += "  " + Named(o);
    if (!names.empty()) text += names + "\n";
    for (const SKvhostOption& o : kKvhostOptions) {
      if (o.section != s || !*o.help) continue;
      const std::string named = Named(o);
      // Pads the name out to the help column. "--params FILE.xml" is 17 characters, so 5 spaces
      // follow it and the help starts after 2+22 columns. A name of 22 characters or more still
      // gets one space.
      text += "  " + named + std::string(named.size() < kHelpColumn ? kHelpColumn - named.size() : 1, ' ');
      for (const char* c = o.help; *c; ++c) {
        text += *c;
        // Indents a continuation line by the same 2+22 columns, so it lines up under the first
        // line of the help text.
        if (*c == '\n') text += std::string(2 + kHelpColumn, ' ');
      }
      text += "\n";
    }
  }
  // The closing line says that a value may follow its option either as the next word or after "=".
  return text + "an option's value may follow it or be joined to it: --save out.pdf, --save=out.pdf\n";
}

// Builds two tables, one of steps and one of settings, each under its own heading and each with
// the same two-column header. Each row shows the named option in backticks, followed by its readme
// text as written.
std::string KvhostOptionsMarkdown() {
  std::string text;
  // The true pass writes the steps table and the false pass the settings table. The false pass's
  // heading starts with a newline to leave a blank line after the first table.
  for (const bool steps : {true, false}) {
    text += steps ? "Steps, performed in order:\n\n" : "\nSettings for the whole run:\n\n";
    text += "| option | what it does |\n|---|---|\n";
    // The steps and what lists are the first table; the window and the
    // environment the second. Each in --help's order.
    for (int s = steps ? kKvhostSteps : kKvhostWindow; s < (steps ? kKvhostWindow : kKvhostSections); ++s)
      for (const SKvhostOption& o : kKvhostOptions)
        if (o.section == s) text += "| `" + Named(o) + "` | " + o.readme + " |\n";
  }
  return text;
}

// Builds the "did you mean" text from the aliases, or failing that from the nearest option names.
// It prints the full usage only when there is nothing to suggest.
void KvhostSayUnknownOption(const std::string& option) {
  std::string near;
  // The loop does not stop at a match, so if a word appeared twice among the aliases, the later
  // entry would win.
  for (const SOptionAlias& a : kOptionAliases)
    if (option == a.typed) near = a.option;
  if (near.empty()) {
    // This array has the table's length fixed at compile time, the same as kKvhostOptionCount. It
    // holds pointers into the table, so nothing is copied.
    const char* names[sizeof kKvhostOptions / sizeof kKvhostOptions[0]];
    for (size_t i = 0; i < kKvhostOptionCount; ++i) names[i] = kKvhostOptions[i].name;
    // ASNearestNames fills at most 4 indices into names here and returns how many it filled, which
    // may be 0.
    ASInt32 nearest[4];
    const ASInt32 n = ASNearestNames(option.c_str(), names, (ASInt32)kKvhostOptionCount, nearest, 4);
    // Joins the names with commas and puts "or" before the last: with n=3 it gives "A, B or C",
    // with n=2 "A or B", and with n=1 just "A".
    for (ASInt32 i = 0; i < n; ++i) near += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + names[nearest[i]];
  }
  // The option is echoed through KvhostShown, so a long pasted string is cut and its total length
  // is reported, keeping the suggestion readable after it.
  if (!near.empty())
    std::fprintf(stderr, "kvhost: unknown option %s; did you mean %s? (--help lists the options)\n",
                 KvhostShown(option).c_str(), near.c_str());
  else
    std::fprintf(stderr, "kvhost: unknown option %s\n%s", KvhostShown(option).c_str(), KvhostUsage().c_str());
}
