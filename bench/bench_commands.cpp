// The commands end to end, as a user runs them: kvhost with the plug-in runs
// n-up (4-up), a saddle-stitched booklet, a shuffle, reverse (into a new
// document and in place) and even/odd on generated books of 1,000 and 10,000
// pages (1.5 links a page), and with --large a 100,000-page n-up. Every output
// is checked: kvhost's exit status, the page count, qpdf --check, and the page
// labels on the first sheets. The peers found on this machine do the same jobs
// in turn with ours (qpdf always; pikepdf, podofoimpose and cups' pdftopdf when
// installed), and the medians of processor time are set side by side as
// ratios, ours / peer (below 1: ours is faster), with the growth from 1,000 to
// 10,000 pages. The odd-half job (a shuffle that keeps the odd pages) runs on
// a document whose every page is linked, bookmarked, named, tagged and has
// fields (fixtures/LinkFixtures.h); its table also gives the output sizes
// beside qpdf's page selection of the same pages. A summary table at the end
// sets every task and size side by side: our time against the best peer's,
// peak memory, and our output's bytes against what qpdf's object streams make
// of it and against every peer's (bench/README.md). The reorders into a new
// document run again on a book with links, named destinations and bookmarks
// on every page (fixtures/NavFixtures.h) and on a real manual, in one table
// against qpdf's page selection and pikepdf's memory; with --large the
// reorders in place run at 100,000 pages beside the same reorders into a new
// document.
//
//   bench_commands [--large] [--runs N] [--only NAME,...] [--sizes N,...] [--keep DIR]
//   bench_commands gen OUT PAGES        write a benchmark book
//   bench_commands gen-linked OUT PAGES write the cross-linked document
//   bench_commands gen-nav OUT PAGES    write the navigation-rich book
//
// Counted runs: five at 1,000 pages after a warm-up, three at 10,000, one at
// 100,000, as the speed goals were set; a peer that took over a minute is not run again. BENCH_LARGE=1
// stands for --large, BENCH_RUNS=N for --runs N. The exit status
// is 1 when an output was wrong, whatever the times; a goal not met is reported,
// not failed: the machine is shared and its speed drifts.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"
#include "fixtures/BookFixtures.h"
#include "fixtures/LinkFixtures.h"
#include "fixtures/NavFixtures.h"
#include "foundation/KCab.h"
#include "foundation/KCabXML.h"

namespace {

namespace fs = std::filesystem;
using kvbench::Median;
using kvbench::Run;
using kvbench::Spawn;

std::string gDir;         // work folder
std::string gKvhost;      // build/kvhost
std::string gPeers;       // bench/peers
std::string gPython;      // a python with pikepdf, or empty
std::string gPodofo;      // podofoimpose with Lua plans, or empty
std::string gPdftopdf;    // cups' pdftopdf, or empty

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What a command prints on standard output.
std::string Capture(const std::vector<std::string>& argv) {
  std::string out = gDir + "/capture.txt";
  Spawn(argv, out);
  return ReadAll(out);
}

double Load() {
  double l = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &l) != 1) l = 0;
    std::fclose(f);
  }
  return l;
}

bool Executable(const std::string& p) { return access(p.c_str(), X_OK) == 0; }

std::string InPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && Executable(d + "/" + name)) return d + "/" + name;
  return "";
}

// ---- the jobs

std::string Cabinet(const std::string& name, SKCab* cab) {
  ASInt32 need = KCabToXMLBufferBytesNeeded(cab);
  std::string text((size_t)need + 1, '\0');
  ASInt32 got = 0;
  WriteKCabToXMLBuffer(text.data(), need + 1, cab, &got);
  text.resize(std::strlen(text.c_str()));
  KCabDestroy(cab);
  std::string path = gDir + "/" + name + ".xml";
  WriteAll(path, text);
  return path;
}

SKCab* NupParams() {
  SKCab* p = KCabNewInner();
  KCabPutBool(p, "NewDoc", 1);
  KCabPutBool(p, "UseScale", 1);
  KCabPutAtom(p, "DoScaling", ASAtomFromString("ToFit"));
  KCabPutInt(p, "FitAcross", 2);
  KCabPutInt(p, "FitDown", 2);
  KCabPutAtom(p, "PageOrientation", ASAtomFromString("Tall"));
  SKCab* page = KCabNewInner();
  KCabPutAtom(page, "Type", ASAtomFromString("Blank"));
  KCabPutStringCopy(page, "Name", "Letter");
  KCabPutDouble(page, "Width", 612);
  KCabPutDouble(page, "Height", 792);
  KCabPutCab(p, "Page", page);
  return p;
}

SKCab* BookletParams() {
  SKCab* p = KCabNewInner();
  KCabPutAtom(p, "Paginate", ASAtomFromString("Single"));
  KCabPutAtom(p, "Backs", ASAtomFromString("Inline"));
  KCabPutBool(p, "NewDoc", 1);
  return p;
}

SKCab* ShuffleParams() {
  SKCab* p = KCabNewInner();
  KCabPutStringCopy(p, "Order", "2 1");
  KCabPutInt(p, "GroupSize", 2);
  KCabPutBool(p, "NewDoc", 1);
  return p;
}

SKCab* OddHalfParams() {
  SKCab* p = KCabNewInner();
  KCabPutStringCopy(p, "Order", "1");
  KCabPutInt(p, "GroupSize", 2);
  KCabPutBool(p, "NewDoc", 1);
  return p;
}

SKCab* NewDocParams(bool newDoc) {
  SKCab* p = KCabNewInner();
  KCabPutBool(p, "NewDoc", newDoc);
  return p;
}

SKCab* EvenOddParams() {
  SKCab* p = KCabNewInner();
  KCabPutAtom(p, "Action", ASAtomFromString("OddsFirst"));
  return p;
}

using Labels = std::vector<std::set<int>>;  // the page labels on each of the first output pages

struct Peer {
  std::string name;
  // The command line for in -> out; empty when the peer cannot do it here.
  std::function<std::vector<std::string>(const std::string& in, const std::string& out, int pages)> argv;
  bool toStdout = false;  // the peer writes the result on its standard output
};

struct Job {
  std::string name;
  const char* command;
  std::function<SKCab*()> params;
  bool newDoc;
  std::function<int(int)> outPages;
  std::function<Labels(int)> labels;
  // Peers that do the same job; "qpdf copy" (qpdf in.pdf out.pdf) is added to
  // every job as the floor of reading and writing the document.
  std::vector<Peer> peers;
  bool imposition;  // the goal is to beat the best peer, else qpdf's page selection
  bool large;       // also run at 100,000 pages with --large
  bool crossLinked = false;  // on the cross-linked document instead of the book; sizes reported
  bool nav = false;          // on the navigation-rich book (fixtures/NavFixtures.h)
};

Peer Pikepdf(const char* job) {
  return Peer{"pikepdf", [job](const std::string& in, const std::string& out, int) {
                return gPython.empty() ? std::vector<std::string>{}
                                       : std::vector<std::string>{gPython, gPeers + "/pikepdf_impose.py", job, in, out};
              }};
}

Peer Podofo(const char* plan) {
  return Peer{"podofoimpose", [plan](const std::string& in, const std::string& out, int) {
                return gPodofo.empty() ? std::vector<std::string>{}
                                       : std::vector<std::string>{gPodofo, in, out, gPeers + "/" + plan, "lua"};
              }};
}

Peer Pdftopdf(const char* options) {
  return Peer{"pdftopdf",
              [options](const std::string& in, const std::string&, int) {
                return gPdftopdf.empty() ? std::vector<std::string>{}
                                         : std::vector<std::string>{gPdftopdf, "1", "bench", "bench", "1", options, in};
              },
              true};
}

// qpdf's page selection, its arguments in a file: long lists pass no
// command-line limit.
Peer QpdfSelect(std::function<std::string(const std::string& in, const std::string& out, int pages)> args) {
  return Peer{"qpdf select", [args](const std::string& in, const std::string& out, int pages) {
                std::string file = gDir + "/qpdf-args.txt";
                WriteAll(file, args(in, out, pages));
                return std::vector<std::string>{"qpdf", "@" + file};
              }};
}

Peer ShuffleSelect() {
  return QpdfSelect([](const std::string& in, const std::string& out, int n) {
    std::string list;
    for (int i = 0; i < n; ++i) {
      int page = (i ^ 1) < n ? (i ^ 1) : i;
      list += (list.empty() ? "" : ",") + std::to_string(page + 1);
    }
    return "--empty\n--pages\n" + in + "\n" + list + "\n--\n" + out + "\n";
  });
}

Peer ReverseSelect() {
  return QpdfSelect([](const std::string& in, const std::string& out, int) {
    return "--empty\n--pages\n" + in + "\nz-1\n--\n" + out + "\n";
  });
}

Peer OddSelect() {
  return QpdfSelect([](const std::string& in, const std::string& out, int) {
    return "--empty\n--pages\n" + in + "\n1-z:odd\n--\n" + out + "\n";
  });
}

std::vector<Job> Jobs() {
  auto same = [](int n) { return n; };
  std::vector<Job> jobs;
  jobs.push_back(Job{"nup", "Nup", NupParams, true, [](int n) { return (n + 3) / 4; },
                     [](int) { return Labels{{1, 2, 3, 4}, {5, 6, 7, 8}}; },
                     {Pikepdf("nup"), Podofo("podofo_nup.lua"), Pdftopdf("number-up=4")}, true, true});
  jobs.push_back(Job{"booklet", "SimpleBooklet", BookletParams, true, [](int n) { return (n + 3) / 4 * 2; },
                     [](int n) {
                       int padded = (n + 3) / 4 * 4;
                       std::set<int> first{1}, second{2};
                       if (padded <= n) first.insert(padded);
                       if (padded - 1 <= n) second.insert(padded - 1);
                       return Labels{first, second};
                     },
                     {Pikepdf("booklet"), Podofo("podofo_booklet.lua"), Pdftopdf("booklet=on")}, true, false});
  jobs.push_back(Job{"shuffle", "Shuffle", ShuffleParams, true, same, [](int) { return Labels{{2}, {1}}; },
                     {ShuffleSelect(), Pikepdf("shuffle")},
                     false, false});
  {
    Job odd{"odd-half", "Shuffle", OddHalfParams, true, [](int n) { return (n + 1) / 2; },
            [](int) { return Labels{{1}, {3}}; },
            {OddSelect()},
            false, false};
    odd.crossLinked = true;
    jobs.push_back(odd);
  }
  jobs.push_back(Job{"reverse", "ReversePageOrder", [] { return NewDocParams(true); }, true, same,
                     [](int n) { return Labels{{n}, {n - 1}}; },
                     {ReverseSelect(), Pikepdf("reverse"), Pdftopdf("outputorder=reverse")}, false, true});
  jobs.push_back(Job{"reverse-in-place", "ReversePageOrder", [] { return NewDocParams(false); }, false, same,
                     [](int n) { return Labels{{n}, {n - 1}}; },
                     {QpdfSelect([](const std::string& in, const std::string& out, int) {
                        return in + "\n--pages\n.\nz-1\n--\n" + out + "\n";
                      }),
                      Pikepdf("reverse-in-place")},
                     false, true});
  jobs.push_back(Job{"evenodd", "EvenOddShuffle", EvenOddParams, false, same, [](int) { return Labels{{1}, {3}}; },
                     {QpdfSelect([](const std::string& in, const std::string& out, int) {
                        return in + "\n--pages\n.\n1-z:odd\n.\n1-z:even\n--\n" + out + "\n";
                      }),
                      Pikepdf("evenodd")},
                     false, true});
  // The same even/odd into a new document: what the one in place is held to at 100,000 pages.
  jobs.push_back(Job{"evenodd-new", "EvenOddShuffle", [] {
                       SKCab* p = EvenOddParams();
                       KCabPutBool(p, "NewDoc", 1);
                       return p;
                     },
                     true, same, [](int) { return Labels{{1}, {3}}; }, {}, false, true});
  // The reorders into a new document on the book with links, named
  // destinations and bookmarks on every page, against qpdf's page selection.
  for (Job job : {Job{"shuffle-nav",
                      "Shuffle",
                      ShuffleParams,
                      true,
                      same,
                      [](int) {
                        return Labels{{2}, {1}};
                      },
                      {ShuffleSelect(), Pikepdf("shuffle")},
                      false,
                      false},
                  Job{"reverse-nav",
                      "ReversePageOrder",
                      [] { return NewDocParams(true); },
                      true,
                      same,
                      [](int n) {
                        return Labels{{n}, {n - 1}};
                      },
                      {ReverseSelect(), Pikepdf("reverse")},
                      false,
                      false},
                  Job{"odd-half-nav",
                      "Shuffle",
                      OddHalfParams,
                      true,
                      [](int n) { return (n + 1) / 2; },
                      [](int) {
                        return Labels{{1}, {3}};
                      },
                      {OddSelect(), Pikepdf("odd-half")},
                      false,
                      false}}) {
    job.nav = true;
    jobs.push_back(job);
  }
  return jobs;
}

// ---- checking an output

int PageCount(const std::string& pdf) {
  std::string n = Capture({"qpdf", "--show-npages", pdf});
  return n.empty() ? -1 : std::atoi(n.c_str());
}

Labels FirstLabels(const std::string& pdf, size_t count) {
  std::string text = Capture({"pdftotext", "-q", "-f", "1", "-l", std::to_string(count), pdf, "-"});
  Labels out(1);
  static const std::regex label(R"(Page (\d+))");
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\f', start);
    std::string page = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (auto it = std::sregex_iterator(page.begin(), page.end(), label); it != std::sregex_iterator(); ++it)
      out.back().insert(std::stoi((*it)[1].str()));
    if (end == std::string::npos || out.size() == count) break;
    out.emplace_back();
    start = end + 1;
  }
  out.resize(count);
  return out;
}

std::string Show(const std::set<int>& s) {
  std::string t = "{";
  for (int v : s) t += (t.size() > 1 ? "," : "") + std::to_string(v);
  return t + "}";
}

// "" when pdf is a sound result of the job, else what is wrong.
std::string Check(const std::string& pdf, int want, const Labels* labels) {
  if (!fs::exists(pdf)) return "no output";
  int got = PageCount(pdf);
  if (got != want) return std::to_string(got) + " pages, not " + std::to_string(want);
  int check = Spawn({"qpdf", "--check", pdf}).status;
  if (check != 0) return "qpdf --check says " + std::to_string(check);
  if (labels) {
    Labels have = FirstLabels(pdf, labels->size());
    for (size_t i = 0; i < labels->size(); ++i)
      if (have[i] != (*labels)[i])
        return "page " + std::to_string(i + 1) + " shows " + Show(have[i]) + ", not " + Show((*labels)[i]);
  }
  return "";
}

// ---- measuring

struct Figures {
  std::vector<double> seconds, cpu, rss;
  long long bytes = 0;  // the size of the output
  long long squeezed = 0;  // the output's size after qpdf's object streams and compression
  std::string problem;  // why the figures do not count, or ""
  bool ran = false;
  // Processor time (user and system): on a shared machine it drifts less than
  // wall time, which waits for processors other work holds.
  double Time() const { return Median(cpu); }
  double Wall() const { return Median(seconds); }
  double MB() const { return Median(rss) / 1024; }
};

struct Row {
  Figures ours;
  std::map<std::string, Figures> peers;  // by name
};

struct Command {
  std::vector<std::string> argv;
  std::string out, stdoutPath, saveAll;
};

Command OursFor(const Job& job, const std::string& in, const std::string& params, const std::string& tag) {
  Command c;
  c.argv = {gKvhost, "--quiet", "--static-id", "--prefs", gDir + "/prefs", "--params", params, "--command", job.command};
  if (job.newDoc) {
    c.saveAll = gDir + "/out-" + tag;
    c.argv.insert(c.argv.end(), {"--save-all", c.saveAll});
  } else {
    c.out = gDir + "/out-" + tag + ".pdf";
    c.argv.insert(c.argv.end(), {"--save", c.out});
  }
  c.argv.push_back(in);
  return c;
}

void Prepare(const Command& c) {
  if (!c.saveAll.empty()) {
    fs::remove_all(c.saveAll);
    fs::create_directories(c.saveAll);
  } else if (!c.out.empty()) {
    fs::remove(c.out);
  }
}

// The one document --save-all wrote, or the output path.
std::string ResultOf(const Command& c, std::string* problem) {
  if (c.saveAll.empty()) return c.out;
  std::vector<std::string> made;
  for (auto& e : fs::directory_iterator(c.saveAll)) made.push_back(e.path().string());
  if (made.size() != 1) *problem = std::to_string(made.size()) + " documents made, not 1";
  return made.empty() ? std::string() : made[0];
}

void Measure(Figures& f, const Run& r) {
  f.ran = true;
  if (r.status != 0 && f.problem.empty()) f.problem = "exit status " + std::to_string(r.status);
  f.seconds.push_back(r.seconds);
  f.cpu.push_back(r.cpu);
  f.rss.push_back((double)r.maxrssKb);
}

constexpr double kSlowPeer = 60;  // seconds

Row RunJob(const Job& job, const std::string& in, int pages, int runs, bool warmup, bool withPeers) {
  Row row;
  std::string tag = job.name + "-" + std::to_string(pages);
  std::string params = Cabinet(tag, job.params());
  Command ours = OursFor(job, in, params, tag);
  std::vector<Peer> peers{Peer{"qpdf copy", [](const std::string& i, const std::string& o, int) {
                                 return std::vector<std::string>{"qpdf", i, o};
                               }}};
  if (withPeers) peers.insert(peers.end(), job.peers.begin(), job.peers.end());
  std::vector<Command> theirs;
  for (const Peer& p : peers) {
    Command c;
    c.out = gDir + "/peer-" + tag + "-" + std::to_string(theirs.size()) + ".pdf";
    c.argv = p.argv(in, c.out, pages);
    if (p.toStdout) c.stdoutPath = c.out;
    theirs.push_back(c);
  }
  // In turn, ours then each peer, so that a drift of the machine's speed
  // falls on all alike.
  for (int i = warmup ? -1 : 0; i < runs; ++i) {
    Prepare(ours);
    Run r = Spawn(ours.argv, "", false);
    if (i >= 0) Measure(row.ours, r);
    else if (r.status != 0) row.ours.problem = "exit status " + std::to_string(r.status);
    for (size_t k = 0; k < peers.size(); ++k) {
      if (theirs[k].argv.empty()) continue;
      // A peer that took a minute has made its point: one figure stands.
      auto done = row.peers.find(peers[k].name);
      if (done != row.peers.end() && !done->second.seconds.empty() && done->second.seconds.back() > kSlowPeer) continue;
      Prepare(theirs[k]);
      Run pr = Spawn(theirs[k].argv, theirs[k].stdoutPath);
      if (i >= 0) Measure(row.peers[peers[k].name], pr);
    }
  }
  Labels labels = job.labels(pages);
  std::string problem;
  std::string result = ResultOf(ours, &problem);
  if (problem.empty()) problem = Check(result, job.outPages(pages), &labels);
  if (row.ours.problem.empty()) row.ours.problem = problem;
  std::error_code sizeError;
  row.ours.bytes = result.empty() ? 0 : (long long)fs::file_size(result, sizeError);
  // What qpdf makes of our output with object streams and every stream
  // compressed: how far our file is from as small as the format allows.
  if (!result.empty()) {
    std::string squeezed = gDir + "/squeezed-" + tag + ".pdf";
    if (Spawn({"qpdf", "--object-streams=generate", "--compress-streams=y", result, squeezed}).status <= 3)
      row.ours.squeezed = (long long)fs::file_size(squeezed, sizeError);
    fs::remove(squeezed, sizeError);
  }
  for (size_t k = 0; k < peers.size(); ++k) {
    auto it = row.peers.find(peers[k].name);
    if (it == row.peers.end()) continue;
    it->second.bytes = (long long)fs::file_size(theirs[k].out, sizeError);
    int want = peers[k].name == "qpdf copy" ? pages : job.outPages(pages);
    if (it->second.problem.empty()) it->second.problem = Check(theirs[k].out, want, nullptr);
  }
  return row;
}

// ---- the report

const std::vector<std::string> kPeerColumns = {"qpdf copy", "qpdf select", "pikepdf", "podofoimpose", "pdftopdf"};

std::string Cell(const Figures& ours, const Figures* peer) {
  char buf[64];
  if (!peer || !peer->ran) return "-";
  if (!peer->problem.empty()) {
    std::snprintf(buf, sizeof buf, "%.2fs wrong", peer->Time());
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.2fs x%.2f", peer->Time(), ours.Time() / peer->Time());
  return buf;
}

void PrintTable(int pages, const std::vector<Job>& jobs, std::map<std::string, Row>& rows) {
  std::printf("\n%d pages: medians of processor time; ours also (wall time) and peak memory; each peer's time with ours / peer\n",
              pages);
  std::printf("%-17s %-23s", "command", "ours");
  for (auto& c : kPeerColumns) std::printf(" %-15s", c.c_str());
  std::printf("\n");
  for (const Job& job : jobs) {
    auto it = rows.find(job.name);
    if (it == rows.end()) continue;
    const Row& row = it->second;
    char ours[64];
    std::snprintf(ours, sizeof ours, "%.2fs (%.2fs) %.0fMB", row.ours.Time(), row.ours.Wall(), row.ours.MB());
    std::printf("%-17s %-23s", job.name.c_str(), ours);
    for (auto& c : kPeerColumns) {
      auto p = row.peers.find(c);
      std::printf(" %-15s", Cell(row.ours, p == row.peers.end() ? nullptr : &p->second).c_str());
    }
    std::printf("\n");
    if (job.crossLinked) {
      std::printf("  output sizes: ours %.2f MB", row.ours.bytes / 1e6);
      for (auto& p : row.peers) std::printf(", %s %.2f MB", p.first.c_str(), p.second.bytes / 1e6);
      std::printf("\n");
    }
    if (!row.ours.problem.empty()) std::printf("  ours WRONG: %s\n", row.ours.problem.c_str());
    for (auto& p : row.peers)
      if (!p.second.problem.empty()) std::printf("  %s: %s (not compared)\n", p.first.c_str(), p.second.problem.c_str());
  }
}

// The best peer of a row that does the job itself (not qpdf's plain copy),
// or nullptr.
const Figures* BestPeer(const Row& row, std::string* who) {
  const Figures* best = nullptr;
  for (auto& p : row.peers) {
    if (p.first == "qpdf copy" || !p.second.problem.empty() || !p.second.ran) continue;
    if (!best || p.second.Time() < best->Time()) best = &p.second, *who = p.first;
  }
  return best;
}

std::string MB(long long bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2fMB", bytes / 1e6);
  return buf;
}

// One table of every size: processor time against the best peer, peak
// memory, and output bytes against qpdf's object streams of the same output
// and against every peer's.
void PrintSummary(const std::vector<Job>& jobs, std::map<int, std::map<std::string, Row>>& rows) {
  std::printf("\nsummary: medians of processor time (user+sys); ratio = ours / best peer; memory = peak RSS ours/peer;\n"
              "qpdf-os = qpdf --object-streams=generate --compress-streams=y of our output\n");
  std::printf("%-17s %6s %8s %-22s %7s %-13s %9s %9s %7s  %s\n", "task", "size", "ours s", "best peer (s)", "ratio",
              "memory MB", "ours B", "qpdf-os", "ratio", "peers' bytes");
  for (auto& [pages, byJob] : rows) {
    const std::string size = pages >= 1000 ? std::to_string(pages / 1000) + "k" : std::to_string(pages);
    const Row* copyRow = nullptr;
    for (const Job& job : jobs) {
      auto it = byJob.find(job.name);
      if (it == byJob.end()) continue;
      const Row& row = it->second;
      if (!copyRow && row.peers.count("qpdf copy")) copyRow = &row;
      std::string who;
      const Figures* best = BestPeer(row, &who);
      char peer[64] = "-", ratio[16] = "-", memory[32];
      if (best) {
        std::snprintf(peer, sizeof peer, "%s (%.2f)", who.c_str(), best->Time());
        std::snprintf(ratio, sizeof ratio, "x%.2f", row.ours.Time() / best->Time());
        std::snprintf(memory, sizeof memory, "%.0f/%.0f", row.ours.MB(), best->MB());
      } else {
        std::snprintf(memory, sizeof memory, "%.0f/-", row.ours.MB());
      }
      char squeeze[16] = "-";
      if (row.ours.squeezed > 0) std::snprintf(squeeze, sizeof squeeze, "x%.2f", (double)row.ours.bytes / row.ours.squeezed);
      std::string peers;
      for (auto& p : row.peers)
        if (p.first != "qpdf copy" && p.second.bytes > 0) peers += (peers.empty() ? "" : ", ") + p.first + " " + MB(p.second.bytes);
      std::printf("%-17s %6s %8.2f %-22s %7s %-13s %9s %9s %7s  %s\n", job.name.c_str(), size.c_str(), row.ours.Time(), peer,
                  ratio, memory, MB(row.ours.bytes).c_str(), row.ours.squeezed ? MB(row.ours.squeezed).c_str() : "-",
                  squeeze, peers.c_str());
    }
    if (copyRow) {
      const Figures& c = copyRow->peers.at("qpdf copy");
      std::printf("%-17s %6s %8.2f %-22s %7s %-13s %9s\n", "qpdf copy", size.c_str(), c.Time(), "-", "-",
                  (std::to_string((int)c.MB()) + "/-").c_str(), MB(c.bytes).c_str());
    }
  }
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) out.push_back(part);
  return out;
}

// ---- real documents
//
// The generated books are text pages. These jobs run on the pages print
// shops send: a document of vector maps from Debian's texlive-pstricks-doc
// (4-up and booklet beside pdfjam, from texlive-extra-utils, and a plain qpdf
// copy), and trim-and-shift's shift towards the binding edge (left, whose
// content is measured for the note on what it cuts) beside the same shift up
// (which measures nothing), over a table of real files and on a page of a
// million shown strings. Each job runs in turn with what it is set beside.

const char* const kMapDocument = "/usr/share/doc/texlive-doc/generic/pst-geo/pst-geo-doc.pdf";
// The shared folder of cases lies beside the source tree.
const char* const kMillionStrings = KV_BENCH_SHARED_CASES "/million-strings-page.pdf";

// Real files for the shift: the documentation PDFs of the TeX packages the
// set-up installs, the first kShiftFiles of at most 5 MB in name order.
constexpr size_t kShiftFiles = 30;

std::vector<std::string> ShiftFiles() {
  std::vector<std::string> files;
  std::error_code e;
  for (const char* root : {"/usr/share/doc/texlive-doc/generic", "/usr/share/doc/texlive-doc/latex"}) {
    if (!fs::is_directory(root, e)) continue;
    for (auto it = fs::recursive_directory_iterator(root, e); it != fs::recursive_directory_iterator();
         it.increment(e)) {
      if (e) break;
      const fs::path& p = it->path();
      if (p.extension() == ".pdf" && it->is_regular_file(e) && it->file_size(e) <= 5000000) files.push_back(p.string());
    }
  }
  std::sort(files.begin(), files.end());
  if (files.size() > kShiftFiles) files.resize(kShiftFiles);
  return files;
}

SKCab* ShiftParams(const char* dir) {
  SKCab* p = KCabNewInner();
  KCabPutBool(p, "NewDoc", 1);
  KCabPutAtom(p, "Shift", ASAtomFromString("Fixed"));
  KCabPutAtom(p, "ShiftDir", ASAtomFromString(dir));
  KCabPutDouble(p, "ShiftFrom", 18);
  return p;
}

// One command line of a real-document job: its argv and where it writes.
struct RealRun {
  std::string name;
  Command command;
  int pages = 0;  // the pages its output must have, 0: not counted
};

// Runs the lines in turn, runs times after one uncounted run; each line's
// output is checked once (exit status, pages, qpdf --check).
std::map<std::string, Figures> RunInTurn(const std::vector<RealRun>& lines, int runs) {
  std::map<std::string, Figures> figures;
  for (int i = -1; i < runs; ++i)
    for (const RealRun& line : lines) {
      Prepare(line.command);
      Run r = Spawn(line.command.argv, line.command.stdoutPath);
      Figures& f = figures[line.name];
      if (i >= 0)
        Measure(f, r);
      else if (r.status != 0)
        f.problem = "exit status " + std::to_string(r.status);
    }
  for (const RealRun& line : lines) {
    Figures& f = figures[line.name];
    if (!f.problem.empty()) continue;
    std::string result = ResultOf(line.command, &f.problem);
    if (f.problem.empty() && line.pages > 0) f.problem = Check(result, line.pages, nullptr);
  }
  return figures;
}

Command KvCommand(const char* command, const std::string& params, const std::string& in, const std::string& tag,
                  bool quiet) {
  Command c;
  c.argv = {gKvhost, "--static-id", "--prefs", gDir + "/prefs", "--params", params, "--command", command};
  if (quiet) c.argv.insert(c.argv.begin() + 1, "--quiet");
  c.saveAll = gDir + "/out-" + tag;
  c.argv.insert(c.argv.end(), {"--save-all", c.saveAll});
  c.argv.push_back(in);
  return c;
}

Command Plain(std::vector<std::string> argv, const std::string& out) {
  Command c;
  c.argv = std::move(argv);
  c.out = out;
  return c;
}

// ours / theirs, with the goal when there is one (goal 0: none).
void Ratio(const char* what, const Figures& a, const Figures& b, double goal) {
  if (!a.problem.empty() || !b.problem.empty() || !a.ran || !b.ran) {
    std::printf("  %-44s not compared%s%s%s%s\n", what, a.problem.empty() ? "" : ": ours ", a.problem.c_str(),
                b.problem.empty() ? "" : ": peer ", b.problem.c_str());
    return;
  }
  const double r = a.Time() / b.Time();
  if (goal <= 0) {
    std::printf("  %-44s %6.2fs / %6.2fs = x%.2f\n", what, a.Time(), b.Time(), r);
    return;
  }
  std::printf("  %-44s %6.2fs / %6.2fs = x%.2f  [%s] at most %.1f\n", what, a.Time(), b.Time(), r,
              r <= goal ? "met" : "NOT met", goal);
}

// ---- reorders with navigation
//
// The reorders into a new document on documents with links, named
// destinations and bookmarks, in one table: our processor time against
// qpdf's page selection (which drops every link; ours keeps them all) and
// our peak memory against pikepdf's. The rows are the navigation-rich book
// at 1,000 pages and a real manual of 1,611 pages (the LaTeX3 sources, from
// texlive-latex-base-doc: 58,000 links and 49,000 named destinations).

const char* const kManual = "/usr/share/doc/texlive-doc/latex/l3kernel/source3.pdf";

struct NavLine {
  std::string name;
  Figures ours, select, pikepdf;
};
std::vector<NavLine> gNavLines;

void PrintNavTable() {
  if (gNavLines.empty()) return;
  std::printf(
      "\nreorders with navigation into a new document: CPU ours / qpdf --empty --pages (at most 1.0), peak memory "
      "ours / pikepdf's (at most 1.0)\n");
  std::printf("  %-30s %7s %7s %7s %9s %11s %7s\n", "task", "ours s", "qpdf s", "ratio", "ours MB", "pikepdf MB",
              "ratio");
  for (const NavLine& l : gNavLines) {
    if (!l.ours.problem.empty() || !l.ours.ran || !l.select.ran || !l.select.problem.empty()) {
      std::printf("  %-30s not compared%s%s%s%s\n", l.name.c_str(), l.ours.problem.empty() ? "" : ": ours ",
                  l.ours.problem.c_str(), l.select.problem.empty() ? "" : ": qpdf ", l.select.problem.c_str());
      continue;
    }
    const double r = l.ours.Time() / l.select.Time();
    const bool pike = l.pikepdf.ran && l.pikepdf.problem.empty();
    char cr[16], pm[16] = "-", mr[16] = "-";
    std::snprintf(cr, sizeof cr, "x%.2f", r);
    if (pike) {
      std::snprintf(pm, sizeof pm, "%.0f", l.pikepdf.MB());
      std::snprintf(mr, sizeof mr, "x%.2f", l.ours.MB() / l.pikepdf.MB());
    }
    const bool met = r <= 1.0 && (!pike || l.ours.MB() <= l.pikepdf.MB());
    std::printf("  %-30s %7.2f %7.2f %7s %9.0f %11s %7s  [%s]\n", l.name.c_str(), l.ours.Time(), l.select.Time(), cr,
                l.ours.MB(), pm, mr, met ? "met" : "NOT met");
  }
}

// The odd half and the reverse of the manual, each in turn with qpdf's page
// selection and pikepdf. Returns false when one of our outputs was wrong.
bool RunManual(const std::set<std::string>& only, int runs) {
  auto wanted = [&](const char* name) { return only.empty() || only.count(name); };
  if (!wanted("manual-odd-half") && !wanted("manual-reverse")) return true;
  if (!fs::exists(kManual)) {
    std::printf("\nthe manual: not installed (%s, from texlive-latex-base-doc)\n", kManual);
    return true;
  }
  const int pages = PageCount(kManual);
  std::printf("\nthe manual (%d pages, %.0f MB): medians of processor time over %d runs\n", pages,
              fs::file_size(kManual) / 1e6, runs);
  bool sound = true;
  for (const char* job : {"manual-odd-half", "manual-reverse"}) {
    if (!wanted(job)) continue;
    const bool odd = std::strcmp(job, "manual-odd-half") == 0;
    const int want = odd ? (pages + 1) / 2 : pages;
    std::vector<RealRun> lines;
    lines.push_back({"ours",
                     KvCommand(odd ? "Shuffle" : "ReversePageOrder",
                               Cabinet(job, odd ? OddHalfParams() : NewDocParams(true)), kManual, job, true),
                     want});
    const std::string selected = gDir + "/select-" + job + ".pdf";
    lines.push_back({"qpdf select",
                     Plain({"qpdf", "--empty", "--pages", kManual, odd ? "1-z:odd" : "z-1", "--", selected}, selected),
                     want});
    if (!gPython.empty()) {
      const std::string out = gDir + "/pikepdf-" + job + ".pdf";
      lines.push_back({"pikepdf",
                       Plain({gPython, gPeers + "/pikepdf_impose.py", odd ? "odd-half" : "reverse", kManual, out}, out),
                       want});
    }
    auto f = RunInTurn(lines, runs);
    sound &= f["ours"].problem.empty();
    std::printf("%s: ours %.2fs (%.0f MB)", job, f["ours"].Time(), f["ours"].MB());
    for (auto& [name, fig] : f)
      if (name != "ours") std::printf(", %s %.2fs (%.0f MB)", name.c_str(), fig.Time(), fig.MB());
    std::printf("\n");
    if (!f["ours"].problem.empty()) std::printf("  ours WRONG: %s\n", f["ours"].problem.c_str());
    gNavLines.push_back({std::string(job) + " (1,611 pages)", f["ours"], f["qpdf select"],
                         f.count("pikepdf") ? f["pikepdf"] : Figures()});
  }
  return sound;
}

// Returns false when one of our outputs was wrong.
bool RunRealDocuments(const std::set<std::string>& only, int runs) {
  auto wanted = [&](const char* name) { return only.empty() || only.count(name); };
  bool sound = true;
  // A run on the map document takes a third of a second and its copy by
  // qpdf a tenth: seven runs hold their ratio still where three do not.
  const int mapRuns = runs > 0 ? runs : 7;
  if (runs <= 0) runs = 3;
  if ((wanted("map-nup") || wanted("map-booklet"))) {
    if (!fs::exists(kMapDocument)) {
      std::printf("\nmap document: not installed (%s, from texlive-pstricks-doc)\n", kMapDocument);
    } else {
      const int pages = PageCount(kMapDocument);
      const std::string pdfjam = InPath("pdfjam");
      std::printf("\nthe map document (%d pages, %.0f MB): medians of processor time over %d runs\n", pages,
                  fs::file_size(kMapDocument) / 1e6, mapRuns);
      for (const char* job : {"map-nup", "map-booklet"}) {
        if (!wanted(job)) continue;
        const bool nup = std::strcmp(job, "map-nup") == 0;
        std::vector<RealRun> lines;
        lines.push_back({"ours",
                         KvCommand(nup ? "Nup" : "SimpleBooklet", Cabinet(job, nup ? NupParams() : BookletParams()),
                                   kMapDocument, job, true),
                         nup ? (pages + 3) / 4 : (pages + 3) / 4 * 2});
        if (!pdfjam.empty()) {
          std::string out = gDir + "/pdfjam-" + job + ".pdf";
          std::vector<std::string> argv = {pdfjam, "--quiet", "--outfile", out};
          if (nup)
            argv.insert(argv.end(), {"--nup", "2x2"});
          else
            argv.insert(argv.end(), {"--booklet", "true", "--landscape"});
          argv.push_back(kMapDocument);
          lines.push_back({"pdfjam", Plain(argv, out), nup ? (pages + 3) / 4 : (pages + 3) / 4 * 2});
        }
        lines.push_back({"qpdf copy",
                         Plain({"qpdf", kMapDocument, gDir + "/copy-" + job + ".pdf"}, gDir + "/copy-" + job + ".pdf"),
                         pages});
        auto f = RunInTurn(lines, mapRuns);
        sound &= f["ours"].problem.empty();
        std::printf("%s: ours %.2fs (%.0f MB)", job, f["ours"].Time(), f["ours"].MB());
        for (auto& [name, fig] : f)
          if (name != "ours") std::printf(", %s %.2fs", name.c_str(), fig.Time());
        std::printf("\n");
        if (!f["ours"].problem.empty()) std::printf("  ours WRONG: %s\n", f["ours"].problem.c_str());
        if (f.count("pdfjam"))
          Ratio((std::string(job) + ": ours / pdfjam").c_str(), f["ours"], f["pdfjam"], 1.0);
        else
          std::printf("  pdfjam not found (texlive-extra-utils)\n");
        Ratio((std::string(job) + ": ours / qpdf copy").c_str(), f["ours"], f["qpdf copy"], 3.0);
      }
    }
  }
  if (wanted("shift")) {
    const std::string up = Cabinet("shift-up", ShiftParams("Up")), left = Cabinet("shift-left", ShiftParams("Left"));
    // Left with its note shown (no --quiet), under --quiet (no note: nothing
    // is measured), and up, which never measures.
    auto table = [&](const std::vector<std::string>& files, const char* tag) {
      std::map<std::string, Figures> sum;
      for (size_t i = 0; i < files.size(); ++i) {
        const std::string t = std::string(tag) + std::to_string(i);
        const int pages = PageCount(files[i]);
        auto f = RunInTurn({{"left", KvCommand("TrimAndShift", left, files[i], t + "-left", false), pages},
                            {"left --quiet", KvCommand("TrimAndShift", left, files[i], t + "-leftq", true), pages},
                            {"up", KvCommand("TrimAndShift", up, files[i], t + "-up", false), pages}},
                           runs);
        for (auto& [name, fig] : f) {
          Figures& s = sum[name];
          s.ran = true;
          if (s.problem.empty() && !fig.problem.empty()) s.problem = files[i] + ": " + fig.problem;
          s.cpu.resize(fig.cpu.size());
          for (size_t k = 0; k < fig.cpu.size(); ++k) s.cpu[k] += fig.cpu[k];
        }
      }
      return sum;
    };
    const std::vector<std::string> files = ShiftFiles();
    if (files.empty()) {
      std::printf("\nshift over real files: none found (texlive-pstricks-doc)\n");
    } else {
      std::printf("\ntrim-and-shift by 18 pt over %zu real files (sums of processor time, medians over %d runs)\n",
                  files.size(), runs);
      auto sum = table(files, "shift");
      for (auto& [name, fig] : sum) sound &= fig.problem.empty();
      Ratio("files: left / up", sum["left"], sum["up"], 0);
      Ratio("files: left --quiet / up", sum["left --quiet"], sum["up"], 0);
    }
    if (fs::exists(kMillionStrings)) {
      std::printf("\ntrim-and-shift on the page of a million shown strings\n");
      auto one = table({kMillionStrings}, "million");
      for (auto& [name, fig] : one) sound &= fig.problem.empty();
      Ratio("million strings: left / up", one["left"], one["up"], 0);
      Ratio("million strings: left --quiet / up", one["left --quiet"], one["up"], 0);
      std::printf("  %-44s %6.2fs  [%s] under 1 s\n", "million strings: left", one["left"].Time(),
                  one["left"].problem.empty() && one["left"].Time() < 1 ? "met" : "NOT met");
    }
  }
  return sound;
}

void FindPeers() {
  for (const char* py : {"/usr/bin/python3", "python3"}) {
    std::string p = py[0] == '/' ? (Executable(py) ? py : "") : InPath(py);
    if (!p.empty() && Spawn({p, "-c", "import pikepdf"}).status == 0) {
      gPython = p;
      break;
    }
  }
  gPodofo = InPath("podofoimpose");
  const char* cups = std::getenv("PDFTOPDF");
  std::string pdftopdf = cups ? cups : "/usr/lib/cups/filter/pdftopdf";
  if (Executable(pdftopdf)) gPdftopdf = pdftopdf;
  std::printf("peers: qpdf%s%s%s\n", gPython.empty() ? "" : ", pikepdf", gPodofo.empty() ? "" : ", podofoimpose",
              gPdftopdf.empty() ? "" : ", pdftopdf");
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // a long run shows its tables as they come
  if (argc == 4 && !std::strcmp(argv[1], "gen")) {
    kvfix::WriteBook(argv[2], std::atoi(argv[3]));
    return 0;
  }
  if (argc == 4 && !std::strcmp(argv[1], "gen-nav")) {
    kvfix::WriteNavBook(argv[2], std::atoi(argv[3]));
    return 0;
  }
  if (argc == 4 && !std::strcmp(argv[1], "gen-linked")) {
    kvfix::WriteCrossLinked(argv[2], std::atoi(argv[3]));
    return 0;
  }
  bool large = std::getenv("BENCH_LARGE") && std::atoi(std::getenv("BENCH_LARGE")) > 0;
  int runs = std::getenv("BENCH_RUNS") ? std::atoi(std::getenv("BENCH_RUNS")) : 0;
  std::set<std::string> only;
  std::string keep;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--large") large = true;
    else if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (a == "--only" && i + 1 < argc) for (auto& n : Split(argv[++i])) only.insert(n);
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else if (a == "--sizes" && i + 1 < argc) for (auto& n : Split(argv[++i])) sizes.push_back(std::atoi(n.c_str()));
    else {
      std::fprintf(stderr,
                   "usage: %s [--large] [--runs N] [--only NAME,...] [--sizes N,...] [--keep DIR] | gen OUT PAGES | "
                   "gen-linked OUT PAGES | gen-nav OUT PAGES\n",
                   argv[0]);
      return 2;
    }
  }
  fs::path self = fs::read_symlink("/proc/self/exe");
  gKvhost = (self.parent_path().parent_path() / "kvhost").string();
  gPeers = KV_BENCH_PEERS_DIR;
  if (!Executable(gKvhost)) {
    std::fprintf(stderr, "no kvhost at %s\n", gKvhost.c_str());
    return 2;
  }
  gDir = keep.empty() ? (fs::temp_directory_path() / ("kvbench-commands-" + std::to_string(getpid()))).string() : keep;
  fs::create_directories(gDir + "/prefs");
  std::printf("load average %.2f at the start (%ld processors)\n", Load(), sysconf(_SC_NPROCESSORS_ONLN));
  FindPeers();

  std::vector<Job> jobs;
  for (Job& j : Jobs())
    if (only.empty() || only.count(j.name)) jobs.push_back(j);
  if (sizes.empty()) sizes = {1000, 10000};
  if (large && std::find(sizes.begin(), sizes.end(), 100000) == sizes.end()) sizes.push_back(100000);
  std::map<int, std::map<std::string, Row>> rows;
  bool wrong = false;
  for (int pages : sizes) {
    if (jobs.empty()) break;
    std::string in = gDir + "/book-" + std::to_string(pages) + ".pdf";
    // The inputs are made by a child of their own: a child's peak memory
    // counts from what its parent held when it was forked, so this process
    // stays small.
    if (!fs::exists(in)) Spawn({self.string(), "gen", in, std::to_string(pages)});
    std::string linked = gDir + "/cross-" + std::to_string(pages) + ".pdf";
    std::string nav = gDir + "/nav-" + std::to_string(pages) + ".pdf";
    int n = runs > 0 ? runs : pages <= 1000 ? 5 : pages <= 10000 ? 3 : 1;
    for (const Job& job : jobs) {
      if (pages > 10000 && !job.large) continue;
      if (job.crossLinked && !fs::exists(linked)) Spawn({self.string(), "gen-linked", linked, std::to_string(pages)});
      if (job.nav && !fs::exists(nav)) Spawn({self.string(), "gen-nav", nav, std::to_string(pages)});
      const std::string& input = job.crossLinked ? linked : job.nav ? nav : in;
      // A reorder of the 1k book takes a tenth of a second, and medians of
      // five such runs move by 15 % with the machine: fifteen hold still.
      const int jobRuns = runs <= 0 && job.nav && pages <= 1000 ? 15 : n;
      rows[pages][job.name] = RunJob(job, input, pages, jobRuns, pages <= 1000, pages <= 10000);
      wrong |= !rows[pages][job.name].ours.problem.empty();
    }
    PrintTable(pages, jobs, rows[pages]);
  }

  if (!jobs.empty()) PrintSummary(jobs, rows);
  if (!RunRealDocuments(only, runs)) wrong = true;
  if (!RunManual(only, runs > 0 ? runs : 5)) wrong = true;

  std::printf("\ngrowth of our processor time (and peak memory) with the page count\n");
  auto has = [&](int pages, const std::string& name) { return rows.count(pages) && rows[pages].count(name); };
  for (const Job& job : jobs) {
    if (!has(1000, job.name) || !has(10000, job.name)) continue;
    const Figures& a = rows[1000][job.name].ours;
    const Figures& b = rows[10000][job.name].ours;
    std::printf("%-17s 1k->10k x%.1f (memory x%.1f)", job.name.c_str(), b.Time() / a.Time(), b.MB() / a.MB());
    if (has(100000, job.name)) {
      const Figures& c = rows[100000][job.name].ours;
      std::printf("   10k->100k x%.1f (memory x%.1f)", c.Time() / b.Time(), c.MB() / b.MB());
    }
    std::printf("\n");
  }

  std::printf("\ngoals\n");
  auto goal = [](bool met, const std::string& text) { std::printf("  [%s] %s\n", met ? "met" : "NOT met", text.c_str()); };
  char line[256];
  for (const Job& job : jobs) {
    if (!has(1000, job.name) || !has(10000, job.name)) continue;
    const Row& k1 = rows[1000][job.name];
    const Row& k10 = rows[10000][job.name];
    double growth = k10.ours.Time() / k1.ours.Time();
    std::snprintf(line, sizeof line, "%s: 10k/1k time x%.1f, at most 12", job.name.c_str(), growth);
    goal(growth <= 12, line);
    if (job.imposition) {
      double best = 0;
      std::string who;
      for (auto& p : k10.peers) {
        if (p.first == "qpdf copy" || !p.second.problem.empty()) continue;
        if (who.empty() || p.second.Time() < best) best = p.second.Time(), who = p.first;
      }
      if (!who.empty()) {
        std::snprintf(line, sizeof line, "%s at 10k: x%.2f of the best peer (%s), below 1", job.name.c_str(),
                      k10.ours.Time() / best, who.c_str());
        goal(k10.ours.Time() < best, line);
      }
      auto copy = k1.peers.find("qpdf copy");
      if (copy != k1.peers.end()) {
        double r = k1.ours.Time() / copy->second.Time();
        std::snprintf(line, sizeof line, "%s at 1k: x%.2f of qpdf in.pdf out.pdf, at most 2", job.name.c_str(), r);
        goal(r <= 2, line);
      }
    } else {
      auto sel = k10.peers.find("qpdf select");
      if (sel != k10.peers.end() && sel->second.problem.empty()) {
        double r = k10.ours.Time() / sel->second.Time();
        std::snprintf(line, sizeof line, "%s at 10k: x%.2f of qpdf's page selection, at most 1.5", job.name.c_str(), r);
        goal(r <= 1.5, line);
      }
    }
    if (has(100000, job.name)) {
      const Figures& c = rows[100000][job.name].ours;
      double r = c.Time() / k10.ours.Time(), m = c.MB() / k10.ours.MB();
      std::snprintf(line, sizeof line, "%s at 100k: x%.1f of the 10k time, under 10", job.name.c_str(), r);
      goal(r < 10, line);
      std::snprintf(line, sizeof line, "%s at 100k: peak memory x%.1f of 10k's, linear (at most 11)", job.name.c_str(), m);
      goal(m <= 11, line);
    }
  }
  // The goals of the 1,000-page jobs, the sizes and memory.
  auto peerTime = [&](int pages, const std::string& job, const std::string& peer) -> const Figures* {
    if (!has(pages, job)) return nullptr;
    auto it = rows[pages][job].peers.find(peer);
    return it == rows[pages][job].peers.end() || !it->second.problem.empty() || !it->second.ran ? nullptr : &it->second;
  };
  if (const Figures* p = peerTime(1000, "nup", "podofoimpose")) {
    double r = rows[1000]["nup"].ours.Time() / p->Time();
    std::snprintf(line, sizeof line, "nup at 1k: x%.2f of podofoimpose, at most 0.8", r);
    goal(r <= 0.8, line);
  }
  if (const Figures* p = peerTime(10000, "nup", "pikepdf")) {
    double r = rows[10000]["nup"].ours.Time() / p->Time();
    std::snprintf(line, sizeof line, "nup at 10k: x%.2f of pikepdf, at most 0.75", r);
    goal(r <= 0.75, line);
  }
  for (const char* reorder : {"shuffle", "reverse"}) {
    if (const Figures* p = peerTime(1000, reorder, "qpdf select")) {
      const Figures& o = rows[1000][reorder].ours;
      std::snprintf(line, sizeof line, "%s at 1k: x%.2f of qpdf --empty --pages, at most 1.0; memory %.0f MB against %.0f",
                    reorder, o.Time() / p->Time(), o.MB(), p->MB());
      goal(o.Time() <= p->Time() && o.MB() <= p->MB(), line);
    }
  }
  // The navigation-rich book's reorders go first in the table of reorders with navigation.
  std::vector<NavLine> navBook;
  for (const char* reorder : {"reverse-nav", "shuffle-nav", "odd-half-nav"}) {
    if (!has(1000, reorder)) continue;
    const Row& row = rows[1000][reorder];
    auto peer = [&](const char* name) {
      auto it = row.peers.find(name);
      return it == row.peers.end() ? Figures() : it->second;
    };
    navBook.push_back({std::string(reorder) + " (1k pages)", row.ours, peer("qpdf select"), peer("pikepdf")});
  }
  gNavLines.insert(gNavLines.begin(), navBook.begin(), navBook.end());
  PrintNavTable();
  for (int pages : {1000, 10000})
    for (const char* name : {"nup", "booklet", "odd-half", "shuffle", "reverse", "shuffle-nav", "reverse-nav", "odd-half-nav"}) {
      if (!has(pages, name)) continue;
      const Row& row = rows[pages][name];
      if (row.ours.squeezed <= 0) continue;
      long long smallestPeer = 0;
      for (auto& p : row.peers)
        if (p.first != "qpdf copy" && p.second.bytes > 0 && p.second.problem.empty())
          smallestPeer = smallestPeer ? std::min(smallestPeer, p.second.bytes) : p.second.bytes;
      double r = (double)row.ours.bytes / row.ours.squeezed;
      std::snprintf(line, sizeof line, "%s at %dk: bytes x%.2f of qpdf's object streams (at most 1.0), %s against the smallest peer's %s",
                    name, pages / 1000, r, MB(row.ours.bytes).c_str(), smallestPeer ? MB(smallestPeer).c_str() : "-");
      goal(r <= 1.0 && (!smallestPeer || row.ours.bytes < smallestPeer), line);
    }
  for (const Job& job : jobs) {
    if (!has(10000, job.name)) continue;
    std::string who;
    if (const Figures* best = BestPeer(rows[10000][job.name], &who)) {
      double r = rows[10000][job.name].ours.Time() / best->Time();
      std::snprintf(line, sizeof line, "%s at 10k: x%.2f of the best peer (%s), at most 0.6", job.name.c_str(), r, who.c_str());
      goal(r <= 0.6, line);
    }
  }
  for (const Job& job : jobs) {
    if (!has(10000, job.name)) continue;
    const Row& row = rows[10000][job.name];
    double lowest = 0;
    for (auto& p : row.peers)
      if (p.first != "qpdf copy" && p.second.problem.empty() && p.second.ran)
        lowest = lowest > 0 ? std::min(lowest, p.second.MB()) : p.second.MB();
    if (lowest <= 0) continue;
    std::snprintf(line, sizeof line, "%s at 10k: peak memory %.0f MB, the lowest peer's %.0f MB", job.name.c_str(),
                  row.ours.MB(), lowest);
    goal(row.ours.MB() <= lowest, line);
  }
  // A reorder in place moves each page once: it grows as the pages do and
  // costs no more than the same reorder into a new document.
  for (auto [inPlace, newDoc] : {std::pair<const char*, const char*>{"reverse-in-place", "reverse"}, {"evenodd", "evenodd-new"}}) {
    if (!has(10000, inPlace) || !has(100000, inPlace)) continue;
    const Figures& a = rows[10000][inPlace].ours;
    const Figures& b = rows[100000][inPlace].ours;
    std::snprintf(line, sizeof line, "%s: 10k->100k time x%.1f, at most 11", inPlace, b.Time() / a.Time());
    goal(b.Time() / a.Time() <= 11, line);
    if (has(100000, newDoc)) {
      const Figures& c = rows[100000][newDoc].ours;
      std::snprintf(line, sizeof line, "%s at 100k: %.2f s, %s %.2f s, no slower", inPlace, b.Time(), newDoc, c.Time());
      goal(b.Time() <= c.Time(), line);
    }
  }
  if (has(100000, "nup")) {
    const Figures& c = rows[100000]["nup"].ours;
    std::snprintf(line, sizeof line, "nup at 100k: %.1f CPU s (at most 44), peak memory %.0f MB (under 1,500)", c.Time(), c.MB());
    goal(c.Time() <= 44 && c.MB() < 1500, line);
  }
  std::printf("load average %.2f at the end\n", Load());
  if (keep.empty()) fs::remove_all(gDir);
  if (wrong) std::printf("an output was wrong: see above\n");
  return wrong ? 1 : 0;
}
