// The sheet preview: from a changed value to the new preview sheets made
// (the first sheet, front and back), as a dialog asks for them after each
// change, on an open book of 1,000 and of 100,000 pages. Drawing the sheet
// is the page's work and is not in the figure. The goals: 150 ms at 1,000
// pages, 400 ms at 100,000.
//
//   build/bench/bench_preview [--sizes 1000,100000] [--runs N] [--only nup,booklet,...]
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/BookletCmd.h"
#include "commands/InsertBlanksCmd.h"
#include "commands/Nup.h"
#include "commands/ShuffleCmd.h"
#include "commands/TrimShiftCmd.h"
#include "fixtures/BookFixtures.h"
#include "foundation/KCab.h"
#include "foundation/MessageTable.h"
#include "frame/CmdColl.h"
#include "frame/SheetPreview.h"
#include "host/AS.h"
#include "host/PD.h"

namespace fs = std::filesystem;

namespace {

// Fills the system message table from the tab-separated English file under the bench's source
// directory. The key is the text before the first tab and the message is everything after it. A
// line without a tab is skipped.
void LoadMessages() {
  InitSystemMessageTable();
  std::ifstream in(std::string(KV_BENCH_SOURCE_DIR) + "/resources/messages/en.txt");
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos)
      AddMessageCopy(line.substr(0, tab).c_str(), line.c_str() + tab + 1, gSystemMessageTable, 1);
  }
}

// The path name is built for the POSIX file system and released once PDDocOpen has returned. The
// caller closes the document with PDDocClose once every job has run on it.
PDDoc Open(const std::string& path) {
  ASPathName p = ASFileSysCreatePathName(nullptr, ASAtomFromString("POSIXPath"), path.c_str(), nullptr);
  PDDoc doc = PDDocOpen(p, nullptr, nullptr, 1);
  ASFileSysReleasePath(nullptr, p);
  return doc;
}

void Put(SKCab* p, const char* key, const char* word) { KCabPutAtom(p, key, ASAtomFromString(word)); }

// A job: the command, its parameters, and the value a person changes, set
// to one of two values in turn.
struct Job {
  // The label printed in the job column, and the word that --only matches against.
  const char* name;
  // The command's key as text. It is used as an atom both to find the registered command and to
  // ask SheetPreviewMake for that command's sheets.
  const char* key;
  // Applied once to the copy of the command's defaults, before the uncounted run.
  std::function<void(SKCab*)> params;
  // Called with turns 1, 2, 3 and so on, once before each counted run. Odd and even turns give the
  // two values, so every run sees a value different from the one before. For example, the shuffle
  // job starts at "2> 1*", then goes "1 2*", "2> 1*" and so on.
  std::function<void(SKCab*, int turn)> change;
};

// A blank page of 612 by 792 points, given to the n-up job as its sheet. The caller owns the
// cabinet once it is put under "Page".
SKCab* LetterSheet() {
  SKCab* page = KCabNewInner();
  Put(page, "Type", "Blank");
  KCabPutDouble(page, "Width", 612);
  KCabPutDouble(page, "Height", 792);
  return page;
}

// Yields one job for each of the five commands that main registers. The names here are the words
// that --only accepts.
std::vector<Job> Jobs() {
  return {
      {"nup", "Nup",
       [](SKCab* p) {
         KCabPutCab(p, "Page", LetterSheet());
         Put(p, "PageOrientation", "Wide");
         KCabPutBool(p, "UseScale", 1);
         Put(p, "DoScaling", "ToFit");
         KCabPutInt(p, "FitDown", 1);
         KCabPutBool(p, "UseMgn", 1);
         KCabPutBool(p, "CropMarks", 1);
       },
       [](SKCab* p, int turn) { KCabPutInt(p, "FitAcross", turn % 2 ? 3 : 2); }},
      {"booklet", "SimpleBooklet", [](SKCab* p) { Put(p, "Paginate", "Single"); },
       [](SKCab* p, int turn) { KCabPutDouble(p, "Margin", turn % 2 ? 18 : 9); }},
      {"shuffle", "Shuffle",
       [](SKCab* p) {
         KCabPutStringCopy(p, "Order", "2> 1*");
         KCabPutInt(p, "GroupSize", 2);
       },
       [](SKCab* p, int turn) { KCabPutStringCopy(p, "Order", turn % 2 ? "1 2*" : "2> 1*"); }},
      {"trim", "TrimAndShift", [](SKCab*) {},
       [](SKCab* p, int turn) { KCabPutDouble(p, "TrimBy", turn % 2 ? 10 : 20); }},
      {"insert", "InsertBlanks", [](SKCab* p) { Put(p, "Where", "AtStart"); },
       [](SKCab* p, int turn) { KCabPutInt(p, "Count", turn % 2 ? 1 : 2); }},
  };
}

// Splits a comma list with atoi, so an empty or non-numeric item becomes 0. For example, "1000,,5"
// gives 1000, 0 and 5.
std::vector<int> Numbers(const std::string& text) {
  std::vector<int> out;
  std::stringstream in(text);
  for (std::string n; std::getline(in, n, ',');) out.push_back(std::atoi(n.c_str()));
  return out;
}

// The same comma split, kept as text. A repeated word is stored only once.
std::set<std::string> Words(const std::string& text) {
  std::set<std::string> out;
  std::stringstream in(text);
  for (std::string n; std::getline(in, n, ',');) out.insert(n);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {1000, 100000};
  int runs = 5;
  std::set<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Each flag needs a value after it. A flag left at the end, or any other word, falls through
    // to the usage message and exit status 2. That return comes before the temporary folder is
    // made, so nothing is left behind.
    if (a == "--sizes" && i + 1 < argc)
      sizes = Numbers(argv[++i]);
    else if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--only" && i + 1 < argc)
      only = Words(argv[++i]);
    else {
      std::fprintf(stderr, "usage: %s [--sizes N,...] [--runs N] [--only nup,booklet,shuffle,trim,insert]\n", argv[0]);
      return 2;
    }
  }
  // Nothing of the user's is read or written: preferences in a folder of our own.
  const fs::path dir = fs::temp_directory_path() / ("kvbench-preview-" + std::to_string(getpid()));
  fs::create_directories(dir / "prefs");
  // Set with overwrite, and before the messages and the command collection are prepared.
  setenv("XDG_CONFIG_HOME", (dir / "prefs").c_str(), 1);
  // Messages come first, because the command builders take their names from Msg.
  LoadMessages();
  PrepareDefaultCmdCollIdentity("KVBench", "KV", "KV Bench", 1);
  PrepareDefaultCmdColl();
  // Each builder returns a command cabinet. It goes into the default (null) collection, where
  // CmdCollFindCommand later finds it by key.
  for (auto builder :
       {NewCmdMgrForNup, NewCmdMgrForBooklet, NewCmdMgrForShuffle, NewCmdMgrForTrimAndShift, NewCmdMgrForInsertBlanks})
    CmdCollAddCommand(nullptr, builder());

  std::printf("from a changed value to the first sheet's preview made (front and back), median of %d\n", runs);
  std::printf("%-10s %10s %12s %10s %s\n", "job", "pages", "median ms", "sheets", "goal");
  int status = 0;
  for (int pages : sizes) {
    // A new book of the given page count is written for each size into the temporary folder. It is
    // removed along with the folder at the end.
    const std::string path = (dir / ("book-" + std::to_string(pages) + ".pdf")).string();
    kvfix::WriteBook(path, pages);
    PDDoc doc = Open(path);
    for (const Job& job : Jobs()) {
      // An empty --only set means that every job runs.
      if (!only.empty() && !only.count(job.name)) continue;
      const ASAtom key = ASAtomFromString(job.key);
      // A copy of the registered DefaultParams, so that the job's changes never reach the command
      // itself. It is destroyed after the runs.
      SKCab* params = KCabDup(KCabGetCab(CmdCollFindCommand(nullptr, key), "DefaultParams"));
      job.params(params);
      // The dialog has shown a sheet before the change: one run uncounted.
      SheetPreviewRelease(SheetPreviewMake(key, params, doc, 0, 0, 2));
      std::vector<double> ms;
      // Both total and refusal keep only the last counted run's values.
      ASInt32 total = 0;
      std::string refusal;
      for (int r = 0; r < runs; ++r) {
        job.change(params, r + 1);
        // Only SheetPreviewMake is timed. The release comes after the clock is read.
        const auto start = std::chrono::steady_clock::now();
        SSheetPreview* preview = SheetPreviewMake(key, params, doc, 0, 0, 2);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        total = preview->total;
        refusal = preview->refusal;
        SheetPreviewRelease(preview);
      }
      KCabDestroy(params);
      // The median is the middle of the sorted times: for 5 runs, the third. For an even count it
      // is the upper of the middle two; with 4 runs, index 2.
      std::sort(ms.begin(), ms.end());
      // Up to 1,000 pages the goal is 150 ms, up to 100,000 it is 400 ms, and above that the goal
      // column is left empty.
      const double goal = pages <= 1000 ? 150 : pages <= 100000 ? 400 : 0;
      std::printf("%-10s %10d %12.1f %10d %s\n", job.name, pages, ms[ms.size() / 2], (int)total,
                  goal > 0 ? (std::to_string((int)goal) + " ms").c_str() : "");
      // A refusal makes the exit status 1, but the remaining jobs and sizes still run.
      if (!refusal.empty()) {
        std::printf("  refused: %s\n", refusal.c_str());
        status = 1;
      }
      // Each row appears as soon as its job is done, even when output goes to a pipe.
      std::fflush(stdout);
    }
    PDDocClose(doc);
  }
  fs::remove_all(dir);
  return status;
}
