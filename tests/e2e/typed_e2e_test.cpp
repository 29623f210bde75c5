// What the operator types is what runs: a mistake typed on the command line
// stops kvhost before any step runs, with what was meant where it can be
// told, and nothing is saved; work done in place is saved or said to be
// lost; a terminal is left with what the run saved.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/Fixtures.h"
#include "support/Shell.h"
#include "support/TempDir.h"
#include "support/Terminal.h"

namespace {

namespace fs = std::filesystem;
using Outcome = kvtest::ShellOutcome;

class Typed : public ::testing::Test {
 protected:
  void SetUp() override {
    in = dir.file("in.pdf");
    kvfix::WriteSimple(in, 16);
    fs::create_directories(dir.file("out"));
  }
  Outcome Kvhost(const std::string& args, const char* quiet = "--quiet") {
    return kvtest::Shell("cd " + dir.path() + " && " KV_TEST_BUILD_DIR "/kvhost " + quiet + " --prefs prefs " + args);
  }
  size_t Saved() const {
    size_t n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.file("out"))) n += entry.is_regular_file();
    return n;
  }
  std::string PageTexts(const std::string& pdf) {
    std::string text = kvtest::Shell("pdftotext '" + pdf + "' - | grep -o 'Page [0-9]*'").out;
    for (char& c : text)
      if (c == '\n') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  int Pages(const std::string& pdf) {
    const std::string info = kvtest::Shell("pdfinfo '" + pdf + "'").out;
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
  }

  kvtest::TempDir dir;
  std::string in;
};

// Each of an operator's mistakes: exit 2 before any step has run, the
// message says what was meant or what to type, and nothing is saved, not
// even by the steps before the mistake.
TEST_F(Typed, TheDaysMistakesStopTheRunBeforeAnythingIsSaved) {
  const std::string nup = "--set Page=A3 --set UseScale=1 --set DoScaling=ToFit ";
  struct Case {
    std::string args;
    std::string says;
  };
  const Case cases[] = {
      {nup + "--set FitAcross=2 --set FitDonw=4 --command Nup --save out/n.pdf",
       "kvhost: --set FitDonw=4: FitDonw is not a parameter of Nup; did you mean FitDown?"},
      {"--set Paginate=Single --set Sizing=A4Wdie --command SimpleBooklet --save out/b.pdf",
       "Sizing takes one of the words Sufficient, LetterWide, A4Wide, Custom, not \"A4Wdie\"; did you mean A4Wide?"},
      {nup + "--set CropMarks=1 --command Nup --save out/n.pdf",
       "kvhost: --command Nup: CropMarks is read only with UseMgn 1: add --set UseMgn=1, or leave CropMarks out."},
      {"--set Page=A4 --command SimpleBooklet --save out/b.pdf",
       "kvhost: --command SimpleBooklet: Page is read only with Sizing Custom: add --set Sizing=Custom, or leave Page "
       "out."},
      {"--set NewDoc=1 --command ReversePageOrder --save out/r.pdf --command Reverse --save out/rr.pdf",
       "kvhost: --command Reverse: There is no command Reverse; did you mean ReversePageOrder?"},
      {"--set Shift=Creep --set ShiftTo=-1mm --command TrimAndShift --set Paginate=Single --command SimpleBooklet "
       "--save out/c.pdf",
       "The creep of TrimAndShift is worked out for signatures of 32 pages (CreepEvery 32), but the SimpleBooklet "
       "that follows folds signatures of 16 pages (Paginate Single on 16 pages): give the TrimAndShift --set "
       "CreepEvery=16."},
      {"--set Shift=Creep --set CreepEvery=8 --command TrimAndShift --set Paginate=Multiple --set PagesPerSig=16 "
       "--command SimpleBooklet --save out/c.pdf",
       "folds signatures of 16 pages (Paginate Multiple with PagesPerSig 16): give the TrimAndShift --set "
       "CreepEvery=16."},
      // A rule across keys is checked before the steps before it save.
      {"--set NewDoc=1 --command ReversePageOrder --save out/r.pdf " + nup +
           "--set UseMgn=1 --set LMgn=20in --command Nup --save out/n.pdf",
       "kvhost: --command Nup: The margins LMgn + RMgn and TMgn + BMgn leave no room for pages on a sheet of 841.89 x "
       "1190.55 pt."},
      {"--play never-made --save out/p.pdf",
       "kvhost: --play never-made: There is no action named never-made; --list-actions lists the actions"},
      {"--output out/x.pdf --command Nup", "kvhost: unknown option --output; did you mean --save?"},
      {"--comand Nup --save out/x.pdf", "kvhost: unknown option --comand; did you mean --command?"},
      // Words people type where another is meant get the word meant.
      {"--set Paginate=saddle --command SimpleBooklet --save out/b.pdf",
       "kvhost: --set Paginate=saddle: Paginate takes one of the words Consec, Single, Multiple, CutStacks, not "
       "\"saddle\"; did you mean Single?"},
      {nup + "--set SheetAlign=center --command Nup --save out/n.pdf", "not \"center\"; did you mean C?"},
      {nup + "--set BleedMode=yes --command Nup --save out/n.pdf",
       "kvhost: --set BleedMode=yes: BleedMode takes one of the words Prompt, Use, Ignore, not \"yes\"; did you mean "
       "Use?"},
      {nup + "--set Flatten=Yes --command Nup --save out/n.pdf", "not \"Yes\"; did you mean FormsAndFields?"},
      {"--set Page=A3 --set UseScale=1 --set DoScaling=Fixed --set FixedScale=70% --command Nup --save out/n.pdf",
       "kvhost: --set FixedScale=70%: FixedScale takes a factor from 0.01 to 10 (0.7 is 70 %), not \"70%\"; did you "
       "mean FixedScale=0.7?"},
      {"--set Page=A3 --set UseScale=1 --set DoScaling=Fixed --set FixedScale=70 --command Nup --save out/n.pdf",
       "not \"70\"; did you mean FixedScale=0.7?"},
      {"--set Trim=Smaller --set ShiftDir=Outward --command TrimAndShift --save out/t.pdf",
       "ShiftDir takes one of the words Up, Down, Left, Right, not \"Outward\"; did you mean --set Shift=Creep with a "
       "ShiftTo above 0, such as --set ShiftTo=1mm (a creep moves the pages away from the spine by a positive amount; "
       "ShiftDir is Up, Down, Left or Right)?"},
      {"--set UseSize=A3 --command CreateSample --save out/s.pdf",
       "not \"A3\"; did you mean --set UseSize=Custom --set Page=A3?"},
      {"--set 'Page=DIN A4' --command Nup --save out/n.pdf", "not \"DIN A4\"; did you mean A4?"},
      {"--set Page=148,5x210mm --command Nup --save out/n.pdf",
       "kvhost: --set Page=148,5x210mm: Page takes a number with a decimal point, not the comma of \"148,5x210mm\": "
       "write Page=148.5x210mm."},
      {"-v", "kvhost: unknown option -v; options take two dashes: did you mean --version?"},
      {"-o out/x.pdf", "kvhost: unknown option -o; options take two dashes: did you mean --save?"},
      {"-save out/x.pdf", "kvhost: unknown option -save; options take two dashes: did you mean --save?"},
      {"--booklet", "kvhost: unknown option --booklet; did you mean --command SimpleBooklet?"},
      {"--page first --command Join2Pages --save out/j.pdf",
       "kvhost: --page first: a page number is needed, counted from 1, such as --page 2, or a text such as --page last "
       "or --page last-1"},
      {"--save out/x.pdf --set NewDoc=1 --command ReversePageOrder",
       "kvhost: --save out/x.pdf comes before --command ReversePageOrder, whose result nothing saves; --save saves the "
       "active document at the point it stands: put it after the --command whose result it is"},
      {"--command ReversePageOrder --set NewDoc=1 --save out/x.pdf",
       "kvhost: --set NewDoc=1: no --command follows it to use this parameter; --set gives a parameter of the "
       "--command after it: put it before the --command it is for"},
      // A folder that takes no file is found before the step whose result would go there.
      {"--set NewDoc=1 --command ReversePageOrder --save out/r.pdf --save-all /proc/nope",
       "kvhost: --save-all /proc/nope: the folder nope cannot be made in /proc (No such file or directory); name a "
       "folder you can write to, such as --save-all ~/sheets"},
      {"--set NewDoc=1 --command ReversePageOrder --save out/r.pdf --save /proc/r.pdf",
       "kvhost: --save /proc/r.pdf: the folder /proc cannot be written to"},
      {"--prefs /proc/nope --set NewDoc=1 --command ReversePageOrder --save out/r.pdf",
       "kvhost: --prefs /proc/nope: the folder nope cannot be made in /proc (No such file or directory); name a "
       "folder you can write to, such as --prefs ~/kvprefs"},
  };
  const std::string before = kvtest::ReadWholeFile(in);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = Kvhost(c.args + " in.pdf");
    EXPECT_EQ(2, r.status) << r.out;
    EXPECT_TRUE(r.Says(c.says)) << "wanted: " << c.says << "\nstandard error:\n" << r.out;
    EXPECT_EQ(0u, Saved()) << r.out;
    EXPECT_EQ(before, kvtest::ReadWholeFile(in));
  }
}

// Typed words are read in any letter case: the booklet is the one meant,
// single and saddle-stitched on A4 landscape, not the defaults.
TEST_F(Typed, WordsAreReadInAnyLetterCase) {
  Outcome r = Kvhost("--set Paginate=single --set Sizing=a4wide --command SimpleBooklet --save out/b.pdf in.pdf");
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_EQ("", r.out);
  EXPECT_EQ(8, Pages(dir.file("out/b.pdf")));
  EXPECT_TRUE(kvtest::Shell("pdfinfo '" + dir.file("out/b.pdf") + "'").Says("841.89 x 595.276 pts"));
  Outcome history = Kvhost("--history out/b.pdf");
  EXPECT_TRUE(history.Says("<A N='Paginate'>Single</A>")) << history.out;
  EXPECT_TRUE(history.Says("<A N='Sizing'>A4Wide</A>")) << history.out;
}

// --save-all saves the inputs a step changed in place, named as their
// files; a run that saves nothing says what it changed, unless quiet.
TEST_F(Typed, InPlaceWorkIsSavedOrSaidToBeLost) {
  struct Case {
    std::string sets;
    int pages;
    std::string firstPages;
  };
  const Case cases[] = {
      {"--command InsertBlanks", 17, "Page 1"},
      {"--command ReversePageOrder", 16, "Page 16 Page 15"},
      {"--set ReverseEven=1 --command EvenOddShuffle", 16, "Page 1 Page 16 Page 3 Page 14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sets);
    fs::remove_all(dir.file("out"));
    Outcome r = Kvhost(c.sets + " --save-all out in.pdf");
    ASSERT_EQ(0, r.status) << r.out;
    ASSERT_TRUE(fs::exists(dir.file("out/in.pdf"))) << r.out;
    EXPECT_EQ(1u, Saved());
    EXPECT_EQ(c.pages, Pages(dir.file("out/in.pdf")));
    EXPECT_EQ(0u, PageTexts(dir.file("out/in.pdf")).rfind(c.firstPages, 0)) << PageTexts(dir.file("out/in.pdf"));
    EXPECT_EQ(0, kvtest::Shell("qpdf --check '" + dir.file("out/in.pdf") + "'").status);
    Outcome dry = Kvhost(c.sets + " in.pdf", "");
    EXPECT_EQ(0, dry.status) << dry.out;
    EXPECT_TRUE(dry.Says("kvhost: nothing was saved (no --save or --save-all); the steps made or changed:\n"
                         "  \"in.pdf\" (" + std::to_string(c.pages) + " pages, changed in place)\n"))
        << dry.out;
    EXPECT_EQ("", Kvhost(c.sets + " in.pdf").out) << "quiet";
  }
}

// Remember after a one-line run keeps what that run ran with; the action it
// makes plays the same job, and the actions are listed as --play takes them.
TEST_F(Typed, RememberKeepsWhatTheLastCommandRanWith) {
  kvtest::WriteWholeFile(dir.file("name.xml"),
                         "<RUVURAZAR xmlns=\"http://korvel.invalid/xml/cabinet/3\">\n<ITEMS>\n<DICT N='0'><ITEMS>\n"
                         "<S N='Name'>odd-first</S>\n</ITEMS></DICT>\n</ITEMS>\n</RUVURAZAR>\n");
  Outcome made = Kvhost("--set Order=2 --set GroupSize=2 --command Shuffle --answers name.xml --menu "
                        "KRVL:Velmora3:Remember --save out/made.pdf in.pdf");
  ASSERT_EQ(0, made.status) << made.out;
  Outcome listed = Kvhost("--list-actions");
  EXPECT_EQ("Shuffle:odd-first\n", listed.out);
  Outcome played = Kvhost("--play odd-first --save out/played.pdf in.pdf");
  ASSERT_EQ(0, played.status) << played.out;
  EXPECT_EQ("Page 2 Page 4 Page 6 Page 8 Page 10 Page 12 Page 14 Page 16", PageTexts(dir.file("out/made.pdf")));
  EXPECT_EQ(PageTexts(dir.file("out/made.pdf")), PageTexts(dir.file("out/played.pdf")));
}

// On a terminal the run ends with one line a saved file: its name, pages
// and their size; through a pipe, and with --quiet, nothing of it.
TEST_F(Typed, ATerminalIsLeftWithWhatWasSaved) {
  const std::vector<std::string> argv = {KV_TEST_BUILD_DIR "/kvhost", "--prefs", dir.file("prefs"), "--set",
                                         "Paginate=Single", "--set", "Sizing=A4Wide", "--command", "SimpleBooklet",
                                         "--save", dir.file("out/booklet.pdf"), in};
  Outcome r = kvtest::RunUnderTerminal(argv);
  ASSERT_EQ(0, r.status) << r.out;
  const std::string line = dir.file("out/booklet.pdf") + ": 8 pages of 841.89 x 595.28 pt\r\n";
  ASSERT_GE(r.out.size(), line.size());
  EXPECT_EQ(line, r.out.substr(r.out.size() - line.size())) << r.out.substr(r.out.size() - 300);
  std::vector<std::string> quiet = argv;
  quiet.insert(quiet.begin() + 1, "--quiet");
  EXPECT_FALSE(kvtest::RunUnderTerminal(quiet).Says("8 pages of"));
  Outcome piped = Kvhost("--set Paginate=Single --set Sizing=A4Wide --command SimpleBooklet --save out/b.pdf in.pdf", "");
  EXPECT_EQ(0, piped.status);
  EXPECT_EQ("", piped.out);
}

// Each mistake a line can hold that lies outside the command's own keys:
// the files it reads and writes, the inputs it names, the pages it types.
// Exit 2 before the first step runs, the message names what is wrong, and
// nothing is saved, not even by the steps before it; no input changes.
TEST_F(Typed, WhatTheLineNamesIsCheckedBeforeAnythingIsSaved) {
  kvfix::WriteSimple(dir.file("seven.pdf"), 7);
  kvfix::WriteSimple(dir.file("manual.pdf"), 5);
  kvfix::WriteSimple(dir.file("report.pdf"), 6);
  kvtest::WriteWholeFile(dir.file("notes.txt"), "odd pages, printed on Monday\n");
  // A text file far larger than any cabinet (sparse: it takes no room).
  kvtest::WriteWholeFile(dir.file("huge.xml"), "<RUVURAZAR");
  fs::resize_file(dir.file("huge.xml"), 17u << 20);
  const std::string reverse = "--set NewDoc=1 --command ReversePageOrder --save out/r.pdf ";
  struct Case {
    std::string args;
    std::string says;
  };
  const Case cases[] = {
      {reverse + "--set Action=File --set DIPath=nosuch.pdf --command InsertBlanks --save out/b.pdf in.pdf",
       "kvhost: --command InsertBlanks: DIPath nosuch.pdf names the file InsertBlanks reads pages from: The file "
       "nosuch.pdf in the folder " +
           dir.path() +
           " could not be opened. The file was not found. The path nosuch.pdf "
           "is relative: it is taken from the folder the program runs in."},
      {reverse + "--set Action=File --set Path=gone/cover.pdf --command InsertBlanks --save out/b.pdf in.pdf",
       "The file cover.pdf in the folder " + dir.file("gone") + " could not be opened. The folder does not exist."},
      // The halves of a merge from files: both there, both PDFs, found before
      // the reverse before them runs, with or without an input file.
      {reverse + "--set Action=Merge --set OddPath=odd.pdf --set EvenPath=seven.pdf --command EvenOddShuffle "
                 "--save out/m.pdf in.pdf",
       "kvhost: --command EvenOddShuffle: OddPath odd.pdf names the file EvenOddShuffle reads pages from: The file "
       "odd.pdf in the folder " +
           dir.path() +
           " could not be opened. The file was not found. The path odd.pdf is "
           "relative: it is taken from the folder the program runs in. Give the whole path, or run the program from "
           "the "
           "folder the path starts in."},
      {"--set Action=Merge --set OddPath=seven.pdf --set EvenPath=" + dir.file("notes.txt") +
           " --command EvenOddShuffle --save out/m.pdf",
       "kvhost: --command EvenOddShuffle: EvenPath " + dir.file("notes.txt") +
           " names the file EvenOddShuffle reads "
           "pages from: The file notes.txt in the folder " +
           dir.path() +
           " could not be opened. It does not read as a "
           "PDF: name the PDF file itself (pdfinfo FILE says whether it reads as one)."},
      {"--set Action=Merge --set EvenPath=seven.pdf --command EvenOddShuffle --save out/m.pdf in.pdf",
       "kvhost: --command EvenOddShuffle: Merge from files takes both OddPath and EvenPath, and OddPath is missing: "
       "add it, such as --set OddPath=odd.pdf, or leave EvenPath out to merge two open windows."},
      // With no input file, a half alone is named as what is missing, not as a missing input.
      {"--set Action=Merge --set OddPath=seven.pdf --command EvenOddShuffle --save out/m.pdf",
       "kvhost: --command EvenOddShuffle: Merge from files takes both OddPath and EvenPath, and EvenPath is missing: "
       "add it, such as --set EvenPath=even.pdf, or leave OddPath out to merge two open windows."},
      // One file as both halves, however its path is spelt.
      {"--set Action=Merge --set OddPath=seven.pdf --set EvenPath=./out/../seven.pdf --command EvenOddShuffle --save "
       "out/m.pdf",
       "kvhost: --command EvenOddShuffle: OddPath seven.pdf and EvenPath ./out/../seven.pdf name the same file, so the "
       "odd and the even pages would both come from it: Merge takes two documents, the odd pages from one and the even "
       "pages from the other; name two files."},
      // The page whose size the blanks take lies in the document.
      {"--set SizeAsPage=20 --command InsertBlanks --save out/i.pdf in.pdf",
       "kvhost: --command InsertBlanks: SizeAsPage=20 names no page of the active document, which has 16 pages: give "
       "SizeAsPage a page from 1 to 16, or a text such as \"last\" or \"last-15\"."},
      // The pages of the file are read only with a Range that names them.
      {"--set Action=File --set DIPath=seven.pdf --set FromPage=2 --command InsertBlanks --save out/i.pdf in.pdf",
       "kvhost: --command InsertBlanks: FromPage is read only with a Range other than AllDoc, which names the pages to "
       "take (such as SubDoc): add --set Range=SubDoc, or leave FromPage out."},
      {"--set Action=File --set DIPath=seven.pdf --set Range=AllDoc --set ToPage=2 --command InsertBlanks --save "
       "out/i.pdf in.pdf",
       "ToPage is read only with a Range other than AllDoc"},
      // A folder to save in that is not there, typed with its slash.
      {reverse + "--set NewDoc=1 --command ReversePageOrder --save outdir/ in.pdf",
       "kvhost: --save outdir/: the folder outdir does not exist, and a path ending in \"/\" names a folder; give the "
       "path of a file in a folder that is there, such as --save outdir/out.pdf once outdir is made, or --save-all "
       "outdir to save into a folder that is made"},
      {reverse + "--set NewDoc=1 --command ReversePageOrder --save out/no/b.pdf in.pdf",
       "kvhost: --save out/no/b.pdf: the folder " + dir.file("out/no") +
           " does not exist; make it first, or save into a folder that is there"},
      {reverse + "--set NewDoc=1 --command ReversePageOrder --save in.pdf/b.pdf in.pdf",
       "kvhost: --save in.pdf/b.pdf: in.pdf is a file, not a folder; a file cannot be saved inside it"},
      {reverse + "--set NewDoc=1 --command ReversePageOrder --save '' in.pdf",
       "kvhost: --save \"\": the path is empty; give the file to save to, such as --save out.pdf"},
      {reverse + "--set NewDoc=1 --command ReversePageOrder --save-all in.pdf/all in.pdf",
       "kvhost: --save-all in.pdf/all: in.pdf is a file, not a folder; the folder cannot be made there"},
      {"--set Page=A4 --command Nup --save manual.pdf manual.pdf report.pdf",
       "kvhost: --save manual.pdf would write over manual.pdf, another input, with the active document (made from "
       "report.pdf, the last file named); save to another path"},
      {"--set Page=A4 --command Nup --save out/n.pdf manual.pdf report.pdf",
       "kvhost: manual.pdf: no step reads this input: --command, --play, --replay, --page and --save work on the "
       "active document, which is the last file named (report.pdf) and then what the steps make of it; run kvhost "
       "once for each file, or leave manual.pdf out"},
      {"--set Where=AfterNum --set PageNum=last-20 --command InsertBlanks --save out/i.pdf in.pdf",
       "kvhost: --command InsertBlanks: PageNum=last-20 names no page of the active document, which has 16 pages: "
       "give PageNum a page from 1 to 16, or a text such as \"last\" or \"last-15\"."},
      {"--set Action=File --set DIPath=seven.pdf --set Range=SubDoc --set FromPage=5 --set ToPage=20 --command "
       "InsertBlanks --save out/i.pdf in.pdf",
       "kvhost: --command InsertBlanks: ToPage=20 names no page of the file seven.pdf, which has 7 pages: give ToPage "
       "a page from 1 to 7, or a text such as \"last\" or \"last-6\"."},
      {"--set Trim=Smaller --set TrimBy=5mm --set Source:Range:RangeType=SubDoc --set Source:Range:From=10 --set "
       "Source:Range:To=30 --command TrimAndShift --save out/t.pdf in.pdf",
       "Source:Range:To=30 names no page of the active document, which has 16 pages: give Source:Range:To a page "
       "from 1 to 16"},
      {"--set Order=4,1,2,3 --command Shuffle --save out/s.pdf in.pdf",
       "kvhost: --command Shuffle: Order names pages up to 4, but GroupSize was not typed and is 16: the order would "
       "run on groups of 16 pages and leave out the pages it does not name. Add --set GroupSize=4 (the size the "
       "order suggests), or --set GroupSize=16 to keep groups of 16."},
      {"--set Order=*1 --set GroupSize=1 --command Shuffle --save out/s.pdf in.pdf",
       "kvhost: --command Shuffle: Order is refused: The order list cannot be read where it says \"*1\". The turn "
       "mark goes after its page: write 1* for *1."},
      {"--set 'FitAcross = 2' --set Page=A4 --command Nup --save out/n.pdf in.pdf",
       "kvhost: --set \"FitAcross = 2\": spaces stand at the ends of the key \"FitAcross \" and the value \" 2\", and "
       "would be read as part of them; write --set FitAcross=2"},
      {"--set Trim=Smaller --set TrimBy=5 mm --command TrimAndShift --save out/t.pdf in.pdf",
       "kvhost: --set TrimBy=5 mm: \"mm\" stands apart, so it would be opened as a file and 5 read as points; write "
       "the unit joined to the number: --set TrimBy=5mm"},
      {"--prefs in.pdf --set NewDoc=1 --command ReversePageOrder --save out/r.pdf in.pdf",
       "kvhost: --prefs in.pdf: in.pdf is a file, not a folder; --prefs names the folder that holds the preferences "
       "(it is made when missing)"},
      // A plain page number after the last, as a page text is.
      {"--set Where=AfterNum --set PageNum=50 --command InsertBlanks --save out/i.pdf in.pdf",
       "kvhost: --command InsertBlanks: There is no page 50 to insert after: the document has 16 pages. Give PageNum "
       "a page from 1 to 16, or a text such as \"last\"."},
      {"--set Where=AfterNum --set PageNum=17 --command InsertBlanks --save out/i.pdf in.pdf",
       "There is no page 17 to insert after: the document has 16 pages."},
      // Inputs that are not there, or are folders, or are not named at all.
      {reverse + "nosuch.pdf", "kvhost: cannot open nosuch.pdf: the file nosuch.pdf was not found in the folder " +
                                   dir.path() + " (a relative path is taken from the folder kvhost runs in)"},
      {reverse + "gone/in.pdf", "kvhost: cannot open gone/in.pdf: the folder " + dir.file("gone") +
                                    " is not there (a relative path is taken from the folder kvhost runs in)"},
      {reverse + ".", "kvhost: cannot open .: it is a folder, not a PDF file; name the files in it (such as ./*.pdf)"},
      {reverse + "out in.pdf",
       "kvhost: cannot open out: it is a folder, not a PDF file; name the files in it (such as "
       "out/*.pdf)"},
      {reverse,
       "kvhost: --command ReversePageOrder: ReversePageOrder works on an open document, and no input file is named: "
       "name the PDF last on the line, such as --command ReversePageOrder in.pdf."},
      {"--page 2 --save out/p.pdf",
       "kvhost: --page 2: no input file is named, so there is no document to work on; name the PDF last on the line, "
       "such as kvhost ... --page 2 in.pdf"},
      // A page of the document, a menu item by its name.
      {"--page 20 " + reverse + "in.pdf",
       "kvhost: --page 20: no such page; the active document has 16 pages, numbered from 1: give --page a number from "
       "1 to 16"},
      {reverse + "--page 0 in.pdf",
       "kvhost: --page 0: a page number is needed, counted from 1, such as --page 2, or a "
       "text such as --page last or --page last-1"},
      {reverse + "--menu KRVL:Velmora3:Remembr --save out/m.pdf in.pdf",
       "kvhost: --menu KRVL:Velmora3:Remembr: no menu item is named KRVL:Velmora3:Remembr; --list-menus lists the "
       "names (the first word of each line)"},
      {reverse + "--menu 'remember last command' --save out/m.pdf in.pdf",
       "kvhost: --menu remember last command: no menu item is named remember last command; the item titled so is "
       "named KRVL:Velmora3:Remember: write --menu KRVL:Velmora3:Remember"},
      // A parameter file that is not there is looked for where an input is.
      {reverse + "--params nup.xml --command Nup --save out/n.pdf in.pdf",
       "kvhost: --params nup.xml: the file nup.xml was not found in the folder " + dir.path() +
           " (a relative path is taken from the folder kvhost runs in); check the name, or give the path of the file"},
      // A text file is read only up to a size no cabinet comes near.
      {reverse + "--params huge.xml --command Nup --save out/n.pdf in.pdf",
       "kvhost: --params huge.xml: the file is larger than 16 MB, far more than a cabinet of parameters or answers "
       "holds, and is not read; name the cabinet file itself"},
      {reverse + "--answers huge.xml --menu KRVL:Velmora3:Remember --save out/n.pdf in.pdf",
       "kvhost: --answers huge.xml: the file is larger than 16 MB"},
      // A size without a unit whose numbers are a standard size in mm or inches.
      {reverse + "--set Page=210x297 --command Nup --save out/n.pdf in.pdf",
       "kvhost: --set Page=210x297: Page=210x297 has no unit, so it would be read as points: a sheet of 74 x 105 mm. "
       "210 x 297 is A4 in millimetres: write Page=A4 or Page=210x297mm (Page=210x297pt if points are meant)."},
      {reverse + "--set Page=8.5x11 --command Nup --save out/n.pdf in.pdf",
       "kvhost: --set Page=8.5x11: Page=8.5x11 has no unit, so it would be read as points: a sheet of 3 x 4 mm. 8.5 x "
       "11 is Letter in inches: write Page=Letter or Page=8.5x11in (Page=8.5x11pt if points are meant)."},
      {reverse + "--set Page=450X320 --command Nup --save out/n.pdf in.pdf",
       "450 x 320 is SRA3 in millimetres: write Page=SRA3 or Page=450x320mm"},
      {reverse + "--set Trim=Smaller --set TrimBy=2,5mm --command TrimAndShift --save out/t.pdf in.pdf",
       "kvhost: --set TrimBy=2,5mm: TrimBy takes a number with a decimal point, not the comma of \"2,5mm\": write "
       "TrimBy=2.5mm."},
      {reverse + "--params " KV_TEST_SOURCE_DIR "/docs/recipes/booklet-a4.xml --command Nup --save out/n.pdf in.pdf",
       "booklet-a4.xml holds parameters of SimpleBooklet (Paginate, Sizing), none of Nup's: it is for --command "
       "SimpleBooklet. Give Nup a file of its own (docs/recipes has one for each command) or --set its keys."},
      {reverse + "--command Nup --save out/n.pdf in.pdf",
       "kvhost: --command Nup: No sheet size is set: give one with --set Page=A4 or --set Page=210x297mm (in a "
       "parameter file, Page holds Width and Height in points); docs/parameters.md lists the sizes."},
  };
  std::vector<std::string> inputs = {"in.pdf", "seven.pdf", "manual.pdf", "report.pdf"};
  std::vector<std::string> before;
  for (const std::string& f : inputs) before.push_back(kvtest::ReadWholeFile(dir.file(f)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = Kvhost(c.args);
    EXPECT_EQ(2, r.status) << r.out;
    EXPECT_TRUE(r.Says(c.says)) << "wanted: " << c.says << "\nstandard error:\n" << r.out;
    EXPECT_EQ(0u, Saved()) << r.out;
    for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(before[i], kvtest::ReadWholeFile(dir.file(inputs[i])));
    EXPECT_FALSE(fs::exists(dir.file("prefs"))) << "a refused run left the preferences folder it made";
  }
}

// Every option and key that names a file or folder, given what is no
// regular file: a FIFO (whose open would block for ever), a device (whose
// read would never end), a folder, and a link to a FIFO. Each is named as
// what it is and refused before the first step, with exit 2, under a
// watchdog that would end a run that blocks (its status is then not 2).
TEST_F(Typed, EveryPathThatIsNoFileIsRefusedBeforeTheFirstStep) {
  ASSERT_EQ(0, mkfifo(dir.file("pipe").c_str(), 0600));
  fs::create_symlink(dir.file("pipe"), dir.file("link"));
  fs::create_directories(dir.file("folder"));
  kvfix::WriteSimple(dir.file("other.pdf"), 4);
  const std::string reverse = "--set NewDoc=1 --command ReversePageOrder --save out/r.pdf ";
  struct Target {
    std::string path;
    std::string kind;  // as the message names it
  };
  const Target targets[] = {{"pipe", "a FIFO (a named pipe)"},
                            {"/dev/zero", "a device"},
                            {"folder", "folder"},
                            {"link", "a FIFO (a named pipe)"}};
  struct Place {
    std::string line;  // X stands for the path
    bool folderMeant;  // a folder is what it takes
  };
  const Place places[] = {
      {reverse + "X", false},
      {reverse + "in.pdf --save X", false},
      {"--set NewDoc=1 --command ReversePageOrder --save-all X in.pdf", true},
      {"--prefs X " + reverse + "in.pdf", true},
      {"--params X " + reverse + "in.pdf", false},
      {"--answers X --menu KRVL:Velmora3:Remember " + reverse + "in.pdf", false},
      {"--replay X --save out/r.pdf in.pdf", false},
      {"--history X", false},
      {reverse + "--set Action=Merge --set OddPath=X --set EvenPath=other.pdf --command EvenOddShuffle --save "
                 "out/m.pdf in.pdf",
       false},
      {reverse + "--set Action=Merge --set OddPath=other.pdf --set EvenPath=X --command EvenOddShuffle --save "
                 "out/m.pdf in.pdf",
       false},
      {reverse + "--set Action=File --set Path=X --command InsertBlanks --save out/i.pdf in.pdf", false},
      {reverse + "--set Action=File --set DIPath=X --command InsertBlanks --save out/i.pdf in.pdf", false},
      {reverse + "--set Page:Type=Background --set Page:DIPath=X --set Page:From=0 --set Page:To=0 --command Nup "
                 "--save out/n.pdf in.pdf",
       false},
      // The other sizes a file's pages give as backgrounds: blanks, a booklet's sheet, a sample's pages.
      {reverse + "--set WhatSize=Custom --set Page:Type=Background --set Page:DIPath=X --set Page:From=0 --set "
                 "Page:To=0 --command InsertBlanks --save out/i.pdf in.pdf",
       false},
      {reverse + "--set Paginate=Single --set Sizing=Custom --set Page:Type=Background --set Page:DIPath=X --set "
                 "Page:From=0 --set Page:To=0 --command SimpleBooklet --save out/b.pdf in.pdf",
       false},
      {reverse + "--set UseSize=Custom --set Page:Type=Background --set Page:DIPath=X --set Page:From=0 --set "
                 "Page:To=0 --command CreateSample --save out/s.pdf in.pdf",
       false},
  };
  const std::string before = kvtest::ReadWholeFile(in);
  for (const Place& place : places) {
    for (const Target& t : targets) {
      if (place.folderMeant && t.path == "folder") continue;
      std::string line = place.line;
      line.replace(line.find('X'), 1, t.path);
      SCOPED_TRACE(line);
      // The watchdog: a run that blocks is ended after 60 s and fails here.
      Outcome r = kvtest::Shell("cd " + dir.path() +
                                " && timeout -s KILL 60 " KV_TEST_BUILD_DIR "/kvhost --quiet --prefs prefs " + line);
      EXPECT_EQ(2, r.status) << r.out;
      EXPECT_TRUE(r.Says(t.kind)) << "wanted: " << t.kind << "\nstandard error:\n" << r.out;
      EXPECT_FALSE(r.Says("ReversePageOrder did not")) << r.out;
      EXPECT_EQ(0u, Saved()) << r.out;
      EXPECT_EQ(before, kvtest::ReadWholeFile(in));
      EXPECT_FALSE(fs::exists(dir.file("prefs"))) << "a refused run left the preferences folder it made";
      EXPECT_EQ(fs::file_type::fifo, fs::status(dir.file("pipe")).type());
    }
  }
}

// A long value (a paste gone astray) is quoted cut, with its length, in
// every message that echoes it, and the reason after it is still said:
// no line runs to the length of the value.
TEST_F(Typed, ALongValueIsQuotedCutAndTheReasonKept) {
  const std::string a(100000, 'a');
  const std::string cut = std::string(40, 'a') + "\xE2\x80\xA6 (1000";  // then the length and "bytes in all)"
  std::string deep = std::string(200, 'a');  // a path of names each short enough, too long in all
  while (deep.size() < 100000) deep += "/" + std::string(200, 'a');
  const std::string digits(100000, '1');
  struct Case {
    std::string args;
    std::string reason;  // said after the value
    std::string shown = "";  // the value as quoted, when not 40 a's cut
  };
  const Case cases[] = {
      {"--set Action=Merge --set OddPath=" + a + " --set EvenPath=in.pdf --command EvenOddShuffle --save out/m.pdf",
       "The file was not found."},
      {"--set Action=File --set Path=" + a + " --command InsertBlanks --save out/i.pdf in.pdf",
       "The file was not found."},
      {"--set " + a + "=3 --command Nup --save out/n.pdf in.pdf", "is not a parameter of Nup"},
      {"--menu " + a + " in.pdf", "--list-menus lists the names"},
      {"--command " + a + " in.pdf", "--list-commands lists the commands"},
      {"--play " + a + " in.pdf", "--list-actions lists the actions"},
      {"--command ReversePageOrder --save " + a + "/x.pdf in.pdf",
       "in it is 100000 bytes long, more than the 255 bytes a file or folder name can have"},
      {"--command ReversePageOrder --save out/x.pdf " + a, "File name too long"},
      {"--params " + a + " --command Nup in.pdf", "File name too long"},
      // Names and paths longer than the system takes, refused before the step whose result they would hold.
      {"--set NewDoc=1 --command ReversePageOrder --save out/" + a + " in.pdf",
       "in it is 100000 bytes long, more than the 255 bytes a file or folder name can have; give a shorter name"},
      {"--set NewDoc=1 --command ReversePageOrder --save-all " + a + " in.pdf",
       ": the name is 100000 bytes long, more than the 255 bytes a file or folder name can have; give a shorter "
       "name"},
      {"--prefs " + a + " --set NewDoc=1 --command ReversePageOrder --save out/r.pdf in.pdf",
       ": the name is 100000 bytes long, more than the 255 bytes a file or folder name can have"},
      {"--set NewDoc=1 --command ReversePageOrder --save " + deep + " in.pdf",
       ": the path is 100097 bytes long, more than the 4095 bytes a path can have; give a shorter path"},
      // The order list quotes the value it cannot read as every refusal does, and says what it takes.
      {"--set GroupSize=2 --set Order=" + a + " --command Shuffle --save out/s.pdf in.pdf",
       "Order lists the pages of a group by number (1 to 2) and x for a blank page"},
      {"--set GroupSize=2 --set 'Order=" + a + " ' --command Shuffle --save out/s.pdf in.pdf",
       "spaces stand at the ends of the value"},
      {"--" + a + " --command Nup in.pdf", "usage: kvhost", "--" + std::string(38, 'a') + "\xE2\x80\xA6 (100002"},
      {"--set CropWidth=" + digits + " --command Nup --save out/n.pdf in.pdf",
       " is refused: CropWidth takes a length from 0 to 72 pt; give one in that range.",
       std::string(40, '1') + "\xE2\x80\xA6 (100000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.substr(0, 60));
    Outcome r = Kvhost(c.args);
    EXPECT_EQ(2, r.status) << r.out.substr(0, 2000);
    EXPECT_EQ(0u, Saved()) << r.out.substr(0, 2000);
    EXPECT_TRUE(r.Says(c.shown.empty() ? cut : c.shown)) << r.out.substr(0, 2000);
    EXPECT_TRUE(r.Says(c.reason)) << r.out.substr(0, 2000);
    size_t longest = 0;
    for (size_t at = 0; at < r.out.size();) {
      size_t end = r.out.find('\n', at);
      if (end == std::string::npos) end = r.out.size();
      longest = std::max(longest, end - at);
      at = end + 1;
    }
    EXPECT_LT(longest, 1000u) << r.out.substr(0, 2000);
  }
}

// An input named on the line that no step reads, because the first command
// makes a document of its own, is noted in one line; the run goes on
// (status 0) and saves the same bytes as without the input; --quiet
// leaves the note out.
TEST_F(Typed, AnInputNoStepReadsIsNoted) {
  kvfix::WriteSimple(dir.file("seven.pdf"), 7);
  kvfix::WriteSimple(dir.file("six.pdf"), 6);
  struct Case {
    std::string steps;
    std::string why;
  };
  const Case cases[] = {
      {"--command CreateSample", "CreateSample makes a document of its own"},
      {"--set Action=Merge --set OddPath=seven.pdf --set EvenPath=six.pdf --command EvenOddShuffle",
       "the merge reads the two files OddPath and EvenPath name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    Outcome noted = Kvhost("--static-id " + c.steps + " --save out/with.pdf in.pdf", "");
    ASSERT_EQ(0, noted.status) << noted.out;
    EXPECT_TRUE(noted.Says("kvhost: note: no step reads in.pdf: " + c.why +
                           ", and the steps after it work on what "
                           "it makes; leave in.pdf out of the line (--quiet leaves this note out)"))
        << noted.out;
    Outcome alone = Kvhost("--static-id " + c.steps + " --save out/without.pdf", "");
    ASSERT_EQ(0, alone.status) << alone.out;
    EXPECT_FALSE(alone.Says("no step reads")) << alone.out;
    EXPECT_EQ(kvtest::ReadWholeFile(dir.file("out/without.pdf")), kvtest::ReadWholeFile(dir.file("out/with.pdf")));
    Outcome quiet = Kvhost("--static-id " + c.steps + " --save out/quiet.pdf in.pdf");
    EXPECT_EQ(0, quiet.status) << quiet.out;
    EXPECT_FALSE(quiet.Says("no step reads")) << quiet.out;
  }
  // A command that reads the input says nothing of it.
  Outcome reads = Kvhost("--set NewDoc=1 --command ReversePageOrder --save out/r.pdf in.pdf", "");
  EXPECT_FALSE(reads.Says("no step reads")) << reads.out;
}

// A length the run records is the one a person typed and the dialog shows:
// the default crop mark width reads 0.3, not the fixed point's 0.29997...
TEST_F(Typed, ARecordedLengthReadsAsTyped) {
  for (const std::string& run :
       {std::string(
            "--set Page=A3 --set UseScale=1 --set DoScaling=ToFit --set UseMgn=1 --set CropMarks=1 --command Nup"),
        std::string("--set Paginate=Single --set CropMarks=1 --command SimpleBooklet")}) {
    SCOPED_TRACE(run);
    fs::remove(dir.file("out/c.pdf"));
    ASSERT_EQ(0, Kvhost(run + " --save out/c.pdf in.pdf").status);
    Outcome history = Kvhost("--history out/c.pdf");
    EXPECT_TRUE(history.Says("<F N='CropWidth'>0.3000</F>")) << history.out;
    EXPECT_TRUE(history.Says("line width 0.3 pt")) << history.out;
    EXPECT_FALSE(history.Says("0.2999")) << history.out;
  }
}

// What stays valid beside those mistakes runs as before: a save onto the
// active document's own file, a --save-all into a folder it makes, pages
// that lie in the document, a typed GroupSize, and pages a parameter file
// gives, which keep their old reading.
TEST_F(Typed, TheValidLinesBesideThoseMistakesRun) {
  kvfix::WriteSimple(dir.file("seven.pdf"), 7);
  kvfix::WriteSimple(dir.file("report.pdf"), 6);
  kvtest::WriteWholeFile(dir.file("pages.xml"),
                         "<RUVURAZAR xmlns=\"http://korvel.invalid/xml/cabinet/3\">\n<ITEMS>\n<A N='Action'>File</A>\n"
                         "<S N='DIPath'>seven.pdf</S>\n<A N='Range'>SubDoc</A>\n<I N='FromPage'>5</I>\n"
                         "<I N='ToPage'>20</I>\n</ITEMS>\n</RUVURAZAR>\n");
  struct Case {
    std::string args;
    std::string saved;
    int pages;
  };
  const Case cases[] = {
      {"--set Page=A3 --set UseScale=1 --set DoScaling=ToFit --command Nup --save report.pdf report.pdf", "report.pdf",
       2},
      {"--set NewDoc=1 --command ReversePageOrder --save-all out/made/here in.pdf",
       "out/made/here/Reversed document 1.pdf", 16},
      {"--set Where=AfterNum --set PageNum=last-15 --command InsertBlanks --save out/i.pdf in.pdf", "out/i.pdf", 17},
      {"--set Action=File --set DIPath=seven.pdf --set Range=SubDoc --set FromPage=5 --set ToPage=7 --command "
       "InsertBlanks --save out/i.pdf in.pdf",
       "out/i.pdf", 19},
      {"--params pages.xml --command InsertBlanks --save out/i.pdf in.pdf", "out/i.pdf", 19},
      {"--set Order=4,1,2,3 --set GroupSize=4 --command Shuffle --save out/s.pdf in.pdf", "out/s.pdf", 16},
      {"--set Order=1* --set GroupSize=1 --command Shuffle --save out/s.pdf in.pdf", "out/s.pdf", 16},
      // A page counted from the end, as a command's page keys take it.
      {"--page last-1 --command Join2Pages --save out/j.pdf in.pdf", "out/j.pdf", 15},
      {"--page LAST --set Where=AfterCur --command InsertBlanks --save out/i.pdf in.pdf", "out/i.pdf", 17},
      // Sizes without a unit that are no standard size in mm or inches are points.
      {"--set Page=612x792 --set UseScale=1 --set DoScaling=ToFit --command Nup --save out/n.pdf in.pdf", "out/n.pdf",
       4},
      {"--set Page=210x297mm --set UseScale=1 --set DoScaling=ToFit --command Nup --save out/n.pdf in.pdf", "out/n.pdf",
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(dir.file("out"));
    fs::create_directories(dir.file("out"));
    Outcome r = Kvhost(c.args);
    ASSERT_EQ(0, r.status) << r.out;
    EXPECT_EQ(c.pages, Pages(dir.file(c.saved))) << r.out;
    EXPECT_EQ(0, kvtest::Shell("qpdf --check '" + dir.file(c.saved) + "'").status);
  }
}

// What a file holds is told so that the operator knows what to do: a
// damaged one, a protected one. Exit 1, nothing saved, no input changed.
TEST_F(Typed, AnInputThatCannotBeTakenSaysWhatToDo) {
  kvfix::WriteTruncated(dir.file("cut.pdf"));
  kvfix::WriteRestricted(dir.file("locked.pdf"));
  struct Case {
    std::string input;
    std::string says;
  };
  const Case cases[] = {
      {"cut.pdf", "kvhost: if cut.pdf was cut off in a download or a copy, fetch or copy it again; else a repaired "
                  "copy may open: qpdf 'cut.pdf' repaired.pdf, or print it to a new PDF from a viewer"},
      {"locked.pdf", "This document is protected: its owner's security settings do not allow it to be changed, and so "
                     "no copy of it can be made either (NewDoc 1 is refused too). Ask the owner for the file without "
                     "these restrictions, or for its owner password, and run on that."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string before = fs::is_regular_file(dir.file(c.input)) ? kvtest::ReadWholeFile(dir.file(c.input)) : "";
    Outcome r = Kvhost("--set NewDoc=1 --command ReversePageOrder --save out/r.pdf " + c.input);
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_TRUE(r.Says(c.says)) << "wanted: " << c.says << "\nstandard error:\n" << r.out;
    EXPECT_EQ(0u, Saved());
    if (!before.empty()) {
      EXPECT_EQ(before, kvtest::ReadWholeFile(dir.file(c.input)));
    }
  }
}

// What a file holds, or a step meets once it runs, says what to do: a
// length with a unit in a parameter file, a key misspelt there, a replay of a
// file without a history, merge answers naming windows that are not open, a
// join on the last page. Nothing is saved by a
// refused run; a warned one runs.
TEST_F(Typed, WhatAFileHoldsOrAStepMeetsSaysWhatToDo) {
  const char* const cabinet = "<RUVURAZAR xmlns=\"http://korvel.invalid/xml/cabinet/3\">\n<ITEMS>\n%s\n</ITEMS>\n</RUVURAZAR>\n";
  auto write = [&](const char* name, const std::string& items) {
    kvtest::WriteWholeFile(dir.file(name), std::string(cabinet).replace(std::string(cabinet).find("%s"), 2, items));
  };
  write("trim.xml", "<A N='Trim'>Smaller</A>\n<F N='TrimBy'>10mm</F>");
  write("typo.xml", "<I N='FitAcros'>2</I>");
  kvfix::WriteSimple(dir.file("two.pdf"), 4);
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"--params trim.xml --command TrimAndShift --save out/t.pdf in.pdf", 1,
       "kvhost: --command TrimAndShift: The command parameters in trim.xml could not be read: line 4, TrimBy holds "
       "\"10mm\", a length with a unit; lengths in a parameter file are points, written without one: 10mm is 28.3465, "
       "<F N='TrimBy'>28.3465</F> (--set TrimBy=10mm takes the unit)."},
      {"--params typo.xml --set Page=A4 --command Nup --save out/n.pdf in.pdf", 0,
       "FitAcros is not a parameter of Nup: it is ignored; did you mean FitAcross? (docs/parameters.md lists the "
       "keys)"},
      {"--replay in.pdf --save out/r.pdf in.pdf", 1,
       "The document has no command history: a file holds one only when this program saved it after running its "
       "commands. Replay a file that it saved (--history FILE.pdf shows what a file holds)."},
      {"--answers " KV_TEST_SOURCE_DIR "/docs/answers/merge-odd-even.xml --menu KRVL:Velmora3:ShuffleEvenOdd --save "
       "out/m.pdf in.pdf two.pdf",
       1,
       "OddAVDoc names the window \"Odd pages 1.pdf\", which is not open; the open windows are \"in.pdf\" (from " +
           dir.file("in.pdf") + "), \"two.pdf\" (from " + dir.file("two.pdf") +
           "). The first is taken: name one of them (a file opened on the command line is titled with its file name), "
           "or open the file."},
      {"--page 16 --command Join2Pages --save out/j.pdf in.pdf", 1,
       "This is the last page: Join2Pages joins the current page with the page after it, and no page follows. To join "
       "the last two pages, make the one before the last current (with kvhost, --page N where N is one less than the "
       "page count) and join again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(dir.file("out"));
    fs::create_directories(dir.file("out"));
    Outcome r = Kvhost(c.args);
    EXPECT_EQ(c.status, r.status) << r.out;
    EXPECT_TRUE(r.Says(c.says)) << "wanted: " << c.says << "\nstandard error:\n" << r.out;
    EXPECT_EQ(c.status == 0 ? 1u : 0u, Saved()) << r.out;
  }
}

// A --play of a name that is none names the nearest action, and a refused
// run leaves no preferences folder it would have made.
TEST_F(Typed, APlayedNameThatIsNoneNamesTheNearest) {
  kvtest::WriteWholeFile(dir.file("name.xml"),
                         "<RUVURAZAR xmlns=\"http://korvel.invalid/xml/cabinet/3\">\n<ITEMS>\n<DICT N='0'><ITEMS>\n"
                         "<S N='Name'>2up</S>\n</ITEMS></DICT>\n</ITEMS>\n</RUVURAZAR>\n");
  ASSERT_EQ(0, Kvhost("--set Page=A4 --command Nup --answers name.xml --menu KRVL:Velmora3:Remember --save out/m.pdf "
                      "in.pdf")
                   .status);
  fs::remove_all(dir.file("out"));
  fs::create_directories(dir.file("out"));
  Outcome r = Kvhost("--play 2upp --save out/p.pdf in.pdf");
  EXPECT_EQ(2, r.status) << r.out;
  EXPECT_TRUE(r.Says("kvhost: --play 2upp: There is no action named 2upp; did you mean")) << r.out;
  EXPECT_TRUE(r.Says("2up")) << r.out;
  EXPECT_EQ(0u, Saved());

  Outcome fresh = kvtest::Shell("cd " + dir.path() + " && " KV_TEST_BUILD_DIR "/kvhost --quiet --prefs fresh/prefs "
                                "--play 2upp --save out/p.pdf in.pdf");
  EXPECT_EQ(2, fresh.status) << fresh.out;
  EXPECT_FALSE(fs::exists(dir.file("fresh"))) << "a refused run made the preferences folder";
}

// InsertBlanks Until with a Count too small for the condition inserts Count
// pages: its description says "up to", and the run says it stopped short.
TEST_F(Typed, AnInsertUntilThatStopsShortSaysSo) {
  const std::string until =
      "--set Condition=Until --set ConditionRelation=DivisibleBy --set ConditionNumber=12 --set Count=2 "
      "--command InsertBlanks --save out/i.pdf in.pdf";
  Outcome r = Kvhost(until, "");
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_EQ(18, Pages(dir.file("out/i.pdf")));
  EXPECT_TRUE(r.Says("InsertBlanks inserted 2 blank pages, as many as Count allows, and stopped short of the "
                     "condition: the page count, 18, is not yet a multiple of 12; 6 more pages would make it so "
                     "(Count is 2)."))
      << r.out;
  Outcome history = Kvhost("--history out/i.pdf");
  EXPECT_TRUE(history.Says("page count is a multiple of 12 (up to 2 pages)")) << history.out;
  // Enough pages allowed: the condition is met and nothing more is said.
  Outcome met = Kvhost("--set Condition=Until --set ConditionRelation=DivisibleBy --set ConditionNumber=12 --set "
                       "Count=8 --command InsertBlanks --save out/j.pdf in.pdf",
                       "");
  ASSERT_EQ(0, met.status) << met.out;
  EXPECT_EQ(24, Pages(dir.file("out/j.pdf")));
  EXPECT_FALSE(met.Says("stopped short")) << met.out;
}

// A job that runs as typed but is plainly not what was meant says so in one
// line before its result, and still runs (status 0); --quiet leaves the line
// out, and the same job with the word that makes it deliberate says nothing.
TEST_F(Typed, APlainlyUnmeantJobIsNotedAndRuns) {
  ASSERT_EQ(0, Kvhost("--set Paginate=Single --command SimpleBooklet --save sheets.pdf in.pdf").status);
  const std::string consec = "SimpleBooklet runs with Paginate Consec, its default when Paginate is not given: the "
                             "pages stay in reading order, two to a sheet side by side, and the sheets do not fold "
                             "into a booklet. For a saddle-stitched booklet give --set Paginate=Single";
  const std::string creep = "The creep runs on sheets a booklet or n-up already made (they carry its imposition "
                            "record), so each finished sheet is shifted as a whole, not each page by its place in the "
                            "booklet. Creep belongs before the booklet: run --command TrimAndShift with --set "
                            "Shift=Creep on the pages, then --command SimpleBooklet on its result.";
  const std::string creepOn = "--set Shift=Creep --set ShiftTo=-1mm --set CreepEvery=8 --command TrimAndShift ";
  struct Case {
    std::string args;
    std::string note;  // empty: none
  };
  const Case cases[] = {
      {"--command SimpleBooklet --save out/r.pdf in.pdf", consec},
      {"--set Sizing=A4Wide --command SimpleBooklet --save out/r.pdf in.pdf", consec},
      {"--set Paginate=consec --command SimpleBooklet --save out/r.pdf in.pdf", ""},
      {"--set Paginate=Single --command SimpleBooklet --save out/r.pdf in.pdf", ""},
      {creepOn + "--save out/r.pdf sheets.pdf", creep},
      {creepOn + "--save out/r.pdf in.pdf", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome said = Kvhost(c.args, "");
    ASSERT_EQ(0, said.status) << said.out;
    EXPECT_EQ(0, kvtest::Shell("qpdf --check '" + dir.file("out/r.pdf") + "'").status);
    if (c.note.empty()) {
      EXPECT_FALSE(said.Says("note")) << said.out;
      continue;
    }
    EXPECT_TRUE(said.Says(c.note)) << said.out;
    Outcome quiet = Kvhost(c.args);
    EXPECT_EQ(0, quiet.status) << quiet.out;
    EXPECT_EQ("", quiet.out);
  }
}

// A copy made without the tags of a tagged document says so in one line,
// naming the document and the preference that keeps them: through a pipe
// and on a terminal; --quiet leaves it out.
TEST_F(Typed, ACopyWithoutTagsSaysSo) {
  kvfix::WriteTagged(dir.file("tagged.pdf"));
  const std::string says = "The copy of tagged.pdf is made without its tags (its tagged structure): the general "
                           "preference RemoveTagsOnNewDoc is on; set it to 0 to keep them";
  Outcome piped = Kvhost("--set NewDoc=1 --command ReversePageOrder --save out/r.pdf tagged.pdf", "");
  ASSERT_EQ(0, piped.status) << piped.out;
  EXPECT_TRUE(piped.Says(says)) << piped.out;
  const std::vector<std::string> argv = {KV_TEST_BUILD_DIR "/kvhost", "--prefs", dir.file("prefs"), "--set",
                                         "NewDoc=1", "--command", "ReversePageOrder", "--save", dir.file("out/t.pdf"),
                                         dir.file("tagged.pdf")};
  Outcome terminal = kvtest::RunUnderTerminal(argv);
  ASSERT_EQ(0, terminal.status) << terminal.out;
  EXPECT_TRUE(terminal.Says(says)) << terminal.out;
  Outcome quiet = Kvhost("--set NewDoc=1 --command ReversePageOrder --save out/q.pdf tagged.pdf");
  ASSERT_EQ(0, quiet.status) << quiet.out;
  EXPECT_FALSE(quiet.Says("without its tags")) << quiet.out;
  // An untagged document is copied without a word.
  Outcome plain = Kvhost("--set NewDoc=1 --command ReversePageOrder --save out/p.pdf in.pdf", "");
  EXPECT_FALSE(plain.Says("without its tags")) << plain.out;
}

}  // namespace
