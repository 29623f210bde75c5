// The commands' parameter tables. Ranges are where the engine's numbers stay
// sound: lengths well inside the 16.16 range of the page geometry (a page or
// sheet side at most PDF's 14400 points, margins and gaps at most 1440
// points, 20 inches), page counts within the insert limit, group sizes within
// what the order lists take.
#include "commands/ParamTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "commands/BookletCmd.h"
#include "commands/EvenOddCmd.h"
#include "commands/InsertBlanksCmd.h"
#include "commands/JoinCmd.h"
#include "commands/Nup.h"
#include "commands/NupPrivate.h"
#include "commands/ReverseCmd.h"
#include "commands/SampleCmd.h"
#include "commands/ShuffleCmd.h"
#include "commands/TrimShiftCmd.h"
#include "engine/Booklet.h"
#include "engine/CropMarks.h"
#include "engine/EvenOdd.h"
#include "engine/ImpositionPrefs.h"
#include "engine/InsertPages.h"
#include "engine/Nup.h"
#include "engine/OrderList.h"
#include "engine/TrimShift.h"
#include "foundation/Alerts.h"
#include "foundation/KCab.h"
#include "foundation/KCabHolder.h"
#include "foundation/MessageFormat.h"
#include "foundation/Msg.h"
#include "foundation/TextCut.h"
#include "frame/ProcMan.h"
#include "host/ASNamedPath.h"

namespace {

// The largest 32-bit signed integer, as a double because the table rows keep their bounds as
// doubles; it bounds the Int keys that have no narrower limit, such as ViewPage, UIVer and the
// dialog position.
constexpr double kMaxInt = 2147483647.0;
// Bounds every sheet margin, each gap in HSpace and VSpace, and the booklet's Margin, so one
// margin can never exceed a tenth of the largest page side.
constexpr double kLargestMargin = 1440;  // 20 inches
// Bounds the crop marks' distance from the trimmed page and their length: 720 points, at 72 points
// to the inch, is 10 inches, half the margin limit.
constexpr double kLargestMark = 720;
// Bounds the page-number keys built by Page(), the ConditionNumber of InsertBlanks and the Shuffle
// preview and page-count keys.
constexpr double kLargestPageNumber = 999999;
// With kLargestScale this is the range of Nup's FixedScale: 0.01 is 1 % and 10 is 1000 %.
constexpr double kSmallestScale = 0.01;
constexpr double kLargestScale = 10;
// The most columns or rows FitAcross and FitDown take; NupCrossCheck also prints it as the upper
// bound in its message.
constexpr double kLargestGrid = 100;

// Words the readers compare by hand (closed by a default, or by -1 when an
// unknown word is left unused).
const SKCabEnumWord kOrientationAnyWords[] = {{0, "Tall"}, {1, "Wide"}, {2, "Best"}, {-1, nullptr}};
// Unlike the tables around it, this one is closed by 0 rather than -1, so under the rule above an
// unknown Normalise word is not left unused but reads as No.
const SKCabEnumWord kNormaliseWords[] = {{0, "No"}, {1, "Full"}, {0, nullptr}};
// Closed by -1: a PDFX word that is not listed is left unused.
const SKCabEnumWord kPDFXWords[] = {{0, "IgnoreAll"}, {1, "PreserveAll"}, {-1, nullptr}};
// InsertBlanks' Action; its row also carries kRefuse, so an unlisted word there is refused
// outright.
const SKCabEnumWord kActionWords[] = {{0, "Blanks"}, {1, "File"}, {-1, nullptr}};
// The range types of TrimAndShift's Source:Range:RangeType key; CheckFollowingRun compares the
// word AllDoc against the stored atom's text.
const SKCabEnumWord kRangeTypeWords[] = {{0, "AllDoc"}, {1, "CurrentPage"}, {2, "SubDoc"}, {-1, nullptr}};
const SKCabEnumWord kEvenOddWords[] = {{0, "Both"}, {1, "Even"}, {2, "Odd"}, {-1, nullptr}};

// Short names for the two flag bits, so the table rows stay on one line; kInternal is given to the
// keys described as put by the command layer, the dialogs or the previews.
constexpr ASUns32 kRefuse = kKParamRefuseUnknownWord;
constexpr ASUns32 kInternal = kKParamInternal;

// A flag key: the range 0 to 1 is its only bound, and it has no words and no unit.
SKParamDef Bool(const char* key, const char* about, ASUns32 flags = 0) {
  return {key, kKParamBool, 0, 1, nullptr, flags, nullptr, about, nullptr};
}
// A whole-number key whose min and max are kept as doubles; CommandParamMinInt and
// CommandParamMaxInt cast them back to ASInt32.
SKParamDef Int(const char* key, double min, double max, const char* unit, const char* about, ASUns32 flags = 0) {
  return {key, kKParamInt, min, max, nullptr, flags, unit, about, nullptr};
}
// A real-number key; this helper takes no flags, so every Real row ends up with flags 0.
SKParamDef Real(const char* key, double min, double max, const char* unit, const char* about) {
  return {key, kKParamNumber, min, max, nullptr, 0, unit, about, nullptr};
}
// The only helper that fills the tenth field, maxCount; Nup passes kNupMaxGaps there for HSpace
// and VSpace.
SKParamDef List(const char* key, double min, double max, ASInt32 maxCount, const char* unit, const char* about) {
  return {key, kKParamNumberList, min, max, nullptr, 0, unit, about, nullptr, maxCount};
}
// A key whose value is one of the words in the given table; the numeric range stays 0 to 0, and
// InsertBlanks' Range passes no table at all.
SKParamDef Word(const char* key, const SKCabEnumWord* words, const char* about, ASUns32 flags = 0) {
  return {key, kKParamWord, 0, 0, words, flags, nullptr, about, nullptr};
}
SKParamDef Text(const char* key, const char* about, ASUns32 flags = 0) {
  return {key, kKParamText, 0, 0, nullptr, flags, nullptr, about, nullptr};
}
// A 1-based page number, from 1 up to kLargestPageNumber.
SKParamDef Page(const char* key, const char* about) {
  return {key, kKParamPage, 1, kLargestPageNumber, nullptr, 0, nullptr, about, nullptr};
}
// A page size in points from 1 to kLargestPagePoints; missingKey, left null by all but one caller,
// is the message key Nup's Page row gives ("nup.err.nosheet").
SKParamDef Size(const char* key, const char* about, ASUns32 flags = 0, const char* missingKey = nullptr) {
  return {key, kKParamPageSize, 1, kLargestPagePoints, nullptr, flags, "pt", about, missingKey};
}
// A nested parameter group; unless a caller says otherwise it carries kInternal, and each caller
// of Cab in this file leaves that default.
SKParamDef Cab(const char* key, const char* about, ASUns32 flags = kInternal) {
  return {key, kKParamCab, 0, 0, nullptr, flags, nullptr, about, nullptr};
}
// A key of any type; every such row is internal, and Shuffle and EvenOddShuffle use it for values
// the dialogs and the assistant keep.
SKParamDef Any(const char* key, const char* about) {
  return {key, kKParamAny, 0, 0, nullptr, kInternal, nullptr, about, nullptr};
}
// The row with a null key that closes each group array below; a group without it has no end.
constexpr SKParamDef kEnd{nullptr, kKParamAny, 0, 0, nullptr, 0, nullptr, nullptr, nullptr};

// ---- Groups several commands share

// What the command layer and the dialogs keep in any command's parameters.
const SKParamDef kCommon[] = {
    Bool("NewDoc", "put false by the command layer when a new document is not allowed", kInternal),
    Bool("Interactive", "put by the command layer: false when replayed without a user", kInternal),
    Int("ViewPage", 0, kMaxInt, nullptr, "put by the sheet preview: the 0-based page its source's view shows",
        kInternal),
    Cab("Source", "the source document and page range, put by the command layer"),
    Cab("Dest", "the destination, put by the command layer"),
    Text("Requires", "the features a replay needs, put by the dialogs", kInternal),
    Int("UIVer", 0, kMaxInt, nullptr, "the dialog version that wrote the parameters", kInternal),
    Int("PosX", -kMaxInt, kMaxInt, nullptr, "the dialog's position", kInternal),
    Int("PosY", -kMaxInt, kMaxInt, nullptr, "the dialog's position", kInternal),
    Cab("Private", "the dialogs' own values, never stored"),
    kEnd};

// Shared by Nup and SimpleBooklet through their group lists; CropWidth stops at 72 points, one
// inch of line width, and StyleNum runs over five browser pages.
const SKParamDef kCropMarks[] = {
    Bool("CropMarks", "crop marks around each placed page"),
    Word("CropStyle", CropMarkParamWords("CropStyle"), "the style of the crop marks"),
    Real("CropDist", 0, kLargestMark, "pt", "distance of the marks from the trimmed page"),
    Real("CropLength", 0, kLargestMark, "pt", "length of a mark"),
    Real("CropWidth", 0, 72, "pt", "line width of the marks"),
    Int("StyleNum", 1, 5, nullptr, "the crop-mark style browser's page", kInternal),
    kEnd};

// The per-imposition preferences a command's parameters may override.
const SKParamDef kPerImposition[] = {
    Word("Flatten", ImpositionPrefsParamWords("Flatten"), "which form fields and annotations are flattened (not set: the preference)"),
    Word("RegColour", ImpositionPrefsParamWords("RegColour"),
         "colour of the marks; UsePrefs takes the preference (not set: the preference)"),
    Word("PDFX", kPDFXWords, "what happens to PDF/X settings of the source (not set: the preference)"),
    Word("BleedMode", ImpositionPrefsParamWords("BleedMode"),
         "whether the pages' bleed is used (not set: the preference, Prompt unless changed; kvhost, with nobody to "
         "ask, takes the prompt's default answer, Use)"),
    Int("UseFormXObjects", 0, 2, nullptr, "how pages are placed: 0 as the preference says, 1 directly, 2 as forms (not set: the preference)"),
    Bool("Acro5Tr2Fix", "work around text drawn in render mode 2 (not set: the preference)"),
    Bool("Acro6OPIFix", "work around OPI comments (not set: the preference)"),
    kEnd};

// ---- Nup

const SKParamDef kNup[] = {
    Bool("NewDoc", "the sheets go into a new document; false: they replace the pages"),
    Size("Page", "the sheet: a blank size, or pages of a file as backgrounds", kKParamRequired, "nup.err.nosheet"),
    Word("PageOrientation", nup_detail::kOrientationWords, "the sheet's orientation; Best takes the one that needs fewer sheets"),
    Bool("UseScale", "false: pages at 100 % in a grid of FitAcross x FitDown; true: DoScaling applies. A page "
                     "larger than the sheet gets a larger sheet of its own, with a warning"),
    Word("DoScaling", nup_detail::kScalingWords,
         "ToFit: every page at the scale that fits the first page into a place of the FitAcross x FitDown grid (a "
         "larger page goes where it fits, fewer to a sheet, with a warning); Fixed: pages at FixedScale, as many as "
         "fit"),
    Real("FixedScale", kSmallestScale, kLargestScale, nullptr, "scale factor for DoScaling Fixed (0.7 = 70 %)"),
    Int("FitAcross", 0, kLargestGrid, "columns", "columns; 0 = as many as fit"),
    Int("FitDown", 0, kLargestGrid, "rows", "rows; 0 = as many as fit"),
    Bool("ExactFit", "with UseScale false: the run fails unless the layout gives exactly FitAcross x FitDown (not set: 0)"),
    Bool("UseMgn", "the margins, gaps, crop marks and frames apply"),
    Real("LMgn", 0, kLargestMargin, "pt", "left sheet margin"),
    Real("RMgn", 0, kLargestMargin, "pt", "right sheet margin"),
    Real("TMgn", 0, kLargestMargin, "pt", "top sheet margin"),
    Real("BMgn", 0, kLargestMargin, "pt", "bottom sheet margin"),
    List("HSpace", 0, kLargestMargin, kNupMaxGaps, "pt", "gaps between columns, used in turn"),
    List("VSpace", 0, kLargestMargin, kNupMaxGaps, "pt", "gaps between rows, used in turn"),
    Bool("Trim", "the sheet is cut to the placed pages instead of the full sheet size"),
    Bool("Frames", "a frame around each placed page"),
    Word("SheetAlign", NupParamWords("SheetAlign"),
         "where the block of pages sits on the sheet: B(ottom), T(op), L(eft), R(ight), C(entre); unless set "
         "the pages sit top left (TL), and C centres them"),
    Bool("SheetAlignIndependent", "each sheet is aligned on its own"),
    Bool("EvenMirrorHorizontal", "on back sheets the alignment is mirrored left to right (not set: 0)"),
    Bool("EvenMirrorVertical", "on back sheets the alignment is mirrored top to bottom (not set: 0)"),
    Word("Align", NupParamWords("Align"), "the old alignment, read as SheetAlign", kInternal),
    kEnd};

// With a blank sheet the margins must leave room in the orientation asked for.
bool MarginsLeaveRoom(SKCab* p, double w, double h) {
  // Both sums read an absent margin as 0, so a sheet with no margin keys passes as long as its
  // sides are positive.
  const double across = KCabGetDouble(p, "LMgn", 0) + KCabGetDouble(p, "RMgn", 0);
  const double down = KCabGetDouble(p, "TMgn", 0) + KCabGetDouble(p, "BMgn", 0);
  // The comparison is strict: on a 612-point-wide sheet, LMgn 300 plus RMgn 312 makes 612, which
  // is not below 612, so no room is left.
  return across < w && down < h;
}

}  // namespace

// Reports whether the margins leave room on a blank Nup sheet; it returns true without looking at
// the margins when the sheet is not blank or UseMgn is off, and only writes the sheet's width and
// height through the out pointers when it does check.
bool NupMarginsLeaveRoom(SKCab* p, double* sheetWidth, double* sheetHeight) {
  SKCab* sheet = KCabGetCab(p, "Page");
  // A sheet counts as blank when Page is a group whose Width is stored as a double and whose Type
  // is not Background; the pages of a file used as backgrounds bring their own sizes and are not
  // checked here.
  const bool blank = sheet && KCabGetType(sheet, "Width") == kKCabTypeDouble &&
                     KCabGetAtom(sheet, "Type", ASAtomNull) != ASAtomFromString("Background");
  // On this early return the out values are left as the caller set them, which is why
  // NupCrossCheck returns before reading them.
  if (!blank || !KCabGetBool(p, "UseMgn", 0)) return true;
  // An absent Height reads as 0, and then no margin sum can be below it, so such a sheet fails the
  // check.
  const double a = KCabGetDouble(sheet, "Width", 0), b = KCabGetDouble(sheet, "Height", 0);
  if (sheetWidth) *sheetWidth = a;
  if (sheetHeight) *sheetHeight = b;
  // Width and Height are taken as stored; the orientation decides which of the two sides runs
  // across.
  const double small = std::fmin(a, b), large = std::fmax(a, b);
  switch (KCabEkAtomToEnumTable(KCabGetAtom(p, "PageOrientation", ASAtomNull), nup_detail::kOrientationWords)) {
    // Tall puts the short side across: a 612 x 792 sheet with LMgn + RMgn = 700 fails here, since
    // 700 is not below 612.
    case kNupTall:
      return MarginsLeaveRoom(p, small, large);
    case kNupWide:
      // Wide puts the long side across: the same 612 x 792 sheet passes when 700 is below 792 and
      // TMgn + BMgn is below 612.
      return MarginsLeaveRoom(p, large, small);
    default:
      // Any other orientation, Best among them, passes when either way round leaves room, since
      // the run may still pick the fitting one.
      return MarginsLeaveRoom(p, small, large) || MarginsLeaveRoom(p, large, small);
  }
}

namespace {

// The cross-check of the Nup table: it returns 1 to accept, or 0 after writing into why, at most
// size bytes, the message of the first rule broken.
ASBool NupCrossCheck(SKCab* p, char* why, size_t size) {
  const bool useScale = KCabGetBool(p, "UseScale", 0);
  // DoScaling is turned into its enumerated value through the same word table the Nup rows use, so
  // the test follows that table's spelling.
  const bool toFit =
      KCabEkAtomToEnumTable(KCabGetAtom(p, "DoScaling", ASAtomNull), nup_detail::kScalingWords) == kNupToFit;
  // FitAcross and FitDown read as 0 when absent, so a ToFit run that sets neither of them is
  // refused here.
  if (useScale && toFit && KCabGetInt(p, "FitAcross", 0) == 0 && KCabGetInt(p, "FitDown", 0) == 0) {
    char most[64];
    // The upper bound is formatted from kLargestGrid, so the message follows the constant if the
    // limit changes.
    KParamFormatNumber(kLargestGrid, most, sizeof most);
    FormatMessageByKeyUTF8(nullptr, "nup.err.nogrid",
                           "FitAcross and FitDown are both 0: with DoScaling ToFit give at least one of them, from 1 "
                           "to %s.",
                           why, size, "s", most);
    return 0;
  }
  // a and b stay 0 unless NupMarginsLeaveRoom actually compared the margins; they are read only
  // after it returned false, when it has written both.
  double a = 0, b = 0;
  const bool room = NupMarginsLeaveRoom(p, &a, &b);
  if (room) return 1;
  char w[64], h[64];
  KParamFormatNumber(a, w, sizeof w);
  KParamFormatNumber(b, h, sizeof h);
  FormatMessageByKeyUTF8(nullptr, "nup.err.margins",
                         "The margins LMgn + RMgn and TMgn + BMgn leave no room for pages on a sheet of %s x %s pt.",
                         why, size, "ss", w, h);
  return 0;
}

// Builds a size group of the shape NupMarginsLeaveRoom treats as blank: Type Blank, and Width and
// Height stored as doubles.
SKCab* BlankSize(double w, double h) {
  SKCab* page = KCabNewInner();
  KCabPutAtom(page, "Type", ASAtomFromString("Blank"));
  KCabPutDouble(page, "Width", w);
  KCabPutDouble(page, "Height", h);
  return page;
}

// A working Nup example: a 612 x 792 point (US Letter) sheet turned Wide, with two pages side by
// side scaled to fit; it passes NupCrossCheck because FitAcross is not 0 and UseMgn is not set.
void NupExample(SKCab* p) {
  KCabPutCab(p, "Page", BlankSize(612, 792));
  KCabPutAtom(p, "PageOrientation", ASAtomFromString("Wide"));
  KCabPutBool(p, "UseScale", 1);
  KCabPutAtom(p, "DoScaling", ASAtomFromString("ToFit"));
  KCabPutInt(p, "FitAcross", 2);
  KCabPutInt(p, "FitDown", 1);
  KCabPutBool(p, "NewDoc", 1);
}

// Without UseMgn the margins, gaps, marks and frames are set to none; the
// scale keys belong to their scaling.
const SKParamUnread kNupUnread[] = {
    {"FixedScale", {"UseScale", "0"}},
    {"FixedScale", {"DoScaling", "ToFit"}},
    {"DoScaling", {"UseScale", "0"}},
    {"ExactFit", {"UseScale", "1"}},
    {"FitAcross", {"UseScale", "1"}, {"DoScaling", "Fixed"}},
    {"FitDown", {"UseScale", "1"}, {"DoScaling", "Fixed"}},
    {"LMgn", {"UseMgn", "0"}},
    {"RMgn", {"UseMgn", "0"}},
    {"TMgn", {"UseMgn", "0"}},
    {"BMgn", {"UseMgn", "0"}},
    {"HSpace", {"UseMgn", "0"}},
    {"VSpace", {"UseMgn", "0"}},
    {"CropMarks", {"UseMgn", "0"}},
    {"Frames", {"UseMgn", "0"}},
    {nullptr, {}}};

// Nup's own rows come first and the shared groups after them; kNup and kCommon both define NewDoc;
// the null entry ends the list.
const SKParamDef* const kNupGroups[] = {kNup, kCropMarks, kPerImposition, kCommon, nullptr};
// The fields run: command name, summary, groups, cross-check, the cross-check's rules in words,
// example and unread-key list; the Booklet and Reverse tables below leave the trailing fields they
// do not need empty or unset.
const SKParamTable kNupTable{"Nup",
                             "places several pages on each sheet, in a grid or as many as fit",
                             kNupGroups,
                             NupCrossCheck,
                             "With UseScale and DoScaling ToFit, FitAcross and FitDown may not both be 0. "
                             "With UseMgn, the margins must leave room on a blank sheet. "
                             "With DoScaling ToFit, the scale the grid gives must be at least 0.01.",
                             NupExample,
                             kNupUnread};

// ---- SimpleBooklet

const SKParamDef kBooklet[] = {
    Word("Paginate", BookletParamWords("Paginate"),
         "whether the sheets fold into a booklet. Consec (the default): not folded, the pages in reading order two "
         "to a sheet; Single: folded, one saddle-stitched booklet; Multiple: folded, signatures of PagesPerSig "
         "pages; CutStacks: cut and stacked"),
    Int("PagesPerSig", 0, kInsertMaxPages, "pages", "pages per signature for Multiple (rounded up to a multiple of 4)"),
    Bool("AddBlanks", "for Multiple: the last signature is filled with blank pages"),
    Bool("SingleSided", "for CutStacks: printed on one side"),
    Word("Sizing", BookletParamWords("Sizing"),
         "the sheet: Sufficient holds two pages side by side; LetterWide, A4Wide; Custom takes Page"),
    Size("Page", "the custom sheet for Sizing Custom"),
    Word("PageOrientation", kOrientationAnyWords, "the custom sheet's orientation (not set: as the size is stored)"),
    Word("Backs", BookletParamWords("Backs"), "where the backs of the sheets go"),
    Word("Align", BookletParamWords("Align"), "how the pages sit on the sheet"),
    Word("Fields", ImpositionPrefsParamWords("Flatten"), "read and kept; has no effect"),
    Bool("NewDoc", "the booklet goes into a new document"),
    Real("Margin", 0, kLargestMargin, "pt", "sheet margin"),
    Bool("NoScale", "pages at 100 %"),
    Bool("NoQuestions", "the wizard asks no questions once the settings are valid (not set: 0)"),
    Bool("Valid", "the wizard has been completed with these parameters", kInternal),
    Bool("Advanced", "the wizard's advanced pane is open", kInternal),
    kEnd};

// One folded, saddle-stitched booklet on a sheet just large enough for two pages, put into a new
// document.
void BookletExample(SKCab* p) {
  KCabPutAtom(p, "Paginate", ASAtomFromString("Single"));
  KCabPutAtom(p, "Sizing", ASAtomFromString("Sufficient"));
  KCabPutBool(p, "NewDoc", 1);
}

// In an entry, the second string lists, parted by spaces, the words of the controlling key under
// which the first key is not read; PagesPerSig, for one, is listed under every Paginate word but
// Multiple. Where an entry has a third string, it is the word the key's description says holds
// when it is not set.
const SKParamUnread kBookletUnread[] = {
    {"PagesPerSig", {"Paginate", "Consec Single CutStacks"}},
    {"AddBlanks", {"Paginate", "Consec Single CutStacks"}},
    {"SingleSided", {"Paginate", "Consec Single Multiple"}},
    {"Page", {"Sizing", "Sufficient LetterWide A4Wide"}},
    {"PageOrientation", {"Sizing", "Sufficient LetterWide A4Wide"}},
    {nullptr, {}}};

// SimpleBooklet has no cross-check and no rules text, so its table passes null for both.
const SKParamDef* const kBookletGroups[] = {kBooklet, kCropMarks, kPerImposition, kCommon, nullptr};
const SKParamTable kBookletTable{"SimpleBooklet", "imposes the pages as a booklet, two pages on each side of a sheet",
                                 kBookletGroups, nullptr, nullptr, BookletExample, kBookletUnread};

// ---- Shuffle

const SKParamDef kShuffle[] = {
    Text("Order", "the page-order rule: slots 1 to GroupSize separated by blanks, x for a blank page; a turn "
                  "mark stands after its page (2>, 3*, 4<): > turns it 90 degrees clockwise, * 180 degrees, < 90 "
                  "degrees anticlockwise"),
    Int("GroupSize", 1, kOrderListMaxGroup, "pages", "pages per group the rule is applied to"),
    Word("Type", OrderListParamWords("Type"), "how the slots of a group are gathered"),
    Bool("NewDoc", "the result goes into a new document"),
    Int("PreviewRows", 1, kLargestPageNumber, nullptr, "rows of one preview sheet", kInternal),
    Int("PreviewCols", 1, kLargestPageNumber, nullptr, "columns of one preview sheet", kInternal),
    Int("PageCount", 0, kLargestPageNumber, "pages", "pages the previews and the assistant assume", kInternal),
    Any("ListCat", "category of a stored rule list"),
    Any("ListName", "name of a stored rule list"),
    Any("FromAssistant", "the rule was written by the assistant"),
    Any("Front90", "the assistant's picture"),
    Any("Back180", "the assistant's picture"),
    Any("RotateFront", "the assistant's picture"),
    Any("#", "the assistant's cells"),
    Any("E#", "the assistant's cells"),
    kEnd};

// Every page token of the rule names a slot of the group, and one does at
// least; a slot used twice or left out is the user's choice.
ASBool ShuffleCrossCheck(SKCab* p, char* why, size_t size) {
  // Order may be absent; the code below reads a null rule as an empty one.
  const char* rule = KCabGetString(p, "Order");
  // An absent GroupSize reads as 16, the same fallback CheckTyped uses.
  const ASInt32 group = KCabGetInt(p, "GroupSize", 16);
  // Leading blanks, tabs and line ends are skipped only to tell an empty rule from a bad one; the
  // tokens are read from the start of the rule below.
  const char* rest = rule ? rule : "";
  while (*rest == ' ' || *rest == '\t' || *rest == '\r' || *rest == '\n') ++rest;
  if (!*rest) {
    FormatMessageByKeyUTF8(nullptr, "shuffle.err.order.empty",
                           "Order is empty: set Order, a page-order rule such as \"2 1\", see docs/parameters.md.",
                           why, size, "");
    return 0;
  }
  // Filled by OrderListGetNextToken; after the loop, text in it means reading stopped at a token
  // it could not take rather than at the end of the rule.
  char error[kOrderListErrorSize];
  ASInt32 page = 0;
  EWhatRotate turn = kWhatRotateNone;
  bool anyPage = false;
  const char* cursor = rule;
  while (OrderListGetNextToken(&cursor, &page, &turn, error)) {
    // A blank slot (x) comes back as page -1: it is skipped and does not count as a page named.
    if (page == -1) continue;
    // With GroupSize 4, a rule "4 3 2 5" is refused at 5, and 0 is refused too, since slots are
    // 1-based.
    if (page < 1 || page > group) {
      FormatMessageByKeyUTF8(nullptr, "shuffle.err.order.slot",
                             "Order names page %ld, which is refused: with GroupSize %ld the pages of a group are 1 "
                             "to %ld.",
                             why, size, "lll", (long)page, (long)group, (long)group);
      return 0;
    }
    anyPage = true;
  }
  if (error[0]) {
    // A turn mark goes after its page: "*1" is read as nothing, "1*" is meant.
    const char* mark = rule;
    // Looks for a turn mark that opens a token (at the start, or after a space, comma or tab) and
    // is directly followed by a digit, the form the tokenizer cannot read.
    while (*mark && !((*mark == '*' || *mark == '>' || *mark == '<') && mark[1] >= '0' && mark[1] <= '9' &&
                      (mark == rule || mark[-1] == ' ' || mark[-1] == ',' || mark[-1] == '\t')))
      ++mark;
    if (*mark) {
      const char* digits = mark + 1;
      while (*digits >= '0' && *digits <= '9') ++digits;
      // For "*12" the digits give page "12", written is "*12" and meant is "12*", so the message
      // quotes the text as typed and the form to use.
      const std::string page(mark + 1, (size_t)(digits - mark - 1));
      const std::string written(mark, (size_t)(digits - mark));
      const std::string meant = page + *mark;
      FormatMessageByKeyUTF8(nullptr, "shuffle.err.order.turnfirst",
                             "Order is refused: %s The turn mark goes after its page: write %s for %s.", why, size,
                             "sss", error, meant.c_str(), written.c_str());
      return 0;
    }
    // Any other reading error: the tokenizer's own text is followed by the rule's grammar, with
    // the group's page range filled in.
    FormatMessageByKeyUTF8(nullptr, "shuffle.err.order.syntax",
                           "Order is refused: %s Order lists the pages of a group by number (1 to %ld) and x for a "
                           "blank page, each followed by a turn mark (>, * or <) if it is turned, parted by spaces or "
                           "commas, such as \"2 1* x\".",
                           why, size, "sl", error, (long)group);
    return 0;
  }
  // A rule of blanks only, such as "x x", reads without error but names no slot, so it is refused
  // here.
  if (!anyPage) {
    FormatMessageByKeyUTF8(nullptr, "shuffle.err.order.nopage",
                           "Order is refused: it names no page of the group (1 to %ld), only blanks.", why, size, "l",
                           (long)group);
    return 0;
  }
  return 1;
}

// With groups of two, "2 1" swaps each pair of pages.
void ShuffleExample(SKCab* p) {
  KCabPutStringCopy(p, "Order", "2 1");
  KCabPutInt(p, "GroupSize", 2);
  KCabPutBool(p, "NewDoc", 1);
}

const SKParamDef* const kShuffleGroups[] = {kShuffle, kCommon, nullptr};
// Shuffle has a cross-check but no unread-key list, so its table ends after the example.
const SKParamTable kShuffleTable{"Shuffle",
                                 "reorders the pages group by group by a page-order rule",
                                 kShuffleGroups,
                                 ShuffleCrossCheck,
                                 "Order must name at least one page, and every page it names must lie from 1 to "
                                 "GroupSize. A page named twice or left out is allowed.",
                                 ShuffleExample};

// ---- EvenOddShuffle

const SKParamDef kEvenOdd[] = {
    Word("Action", EvenOddParamWords("Action"),
         "OddsFirst: odd pages before even ones; Split: odds and evens into two documents; "
         "Merge: OddPath and EvenPath, or OddAVDoc and EvenAVDoc, merged alternately; No: only ReverseEven and "
         "FlipEven"),
    Bool("ReverseEven", "the even pages in reverse order"),
    Bool("FlipEven", "the even pages turned 180 degrees"),
    Bool("NewDoc", "the result goes into a new document (not set: 0)"),
    Text("OddPath", "the PDF file of odd pages for Merge, with EvenPath (over OddAVDoc)"),
    Text("EvenPath", "the PDF file of even pages for Merge, with OddPath (over EvenAVDoc)"),
    Any("OddAVDoc", "the document of odd pages for Merge (chosen in the dialog)"),
    Any("EvenAVDoc", "the document of even pages for Merge (chosen in the dialog)"),
    Any("OddAVDocId", "which open document OddAVDoc is, put by the dialog"),
    Any("EvenAVDocId", "which open document EvenAVDoc is, put by the dialog"),
    kEnd};

// A merge of files needs both halves: one file alone would be merged with
// whatever window is open, which nobody named.
ASBool EvenOddCrossCheck(SKCab* p, char* why, size_t size) {
  // Only Merge is checked; an absent Action gives a null atom, which is not Merge, and passes.
  if (KCabGetAtom(p, "Action", ASAtomNull) != ASAtomFromString("Merge")) return 1;
  const char* oddPath = KCabGetString(p, "OddPath");
  const char* evenPath = KCabGetString(p, "EvenPath");
  // A path counts as given only when the key holds a string; an empty string still counts as
  // given.
  const bool odd = oddPath != nullptr, even = evenPath != nullptr;
  // One file as both halves, however its path is spelt, as one window is.
  if (odd && even && ASNamedSameFile(oddPath, evenPath)) {
    FormatMessageByKeyUTF8(
        nullptr, "pagemg.6.err.samefile",
        "OddPath %s and EvenPath %s name the same file, so the odd and the even pages would both come "
        "from it: Merge takes two documents, the odd pages from one and the even pages from the other; "
        "name two files.",
        why, size, "ss", ShownValueUTF8(oddPath).c_str(), ShownValueUTF8(evenPath).c_str());
    // This test runs before the count of halves, so two paths to one file are refused even though
    // both halves are named.
    return 0;
  }
  // Neither path given means Merge uses OddAVDoc and EvenAVDoc; both given and different files is
  // a valid merge.
  if (odd == even) return 1;
  // Exactly one path is given: the message names the missing key, suggests a sample file name for
  // it, and names the given key as the one to drop to merge windows instead.
  const char* missing = odd ? "EvenPath" : "OddPath";
  FormatMessageByKeyUTF8(nullptr, "pagemg.6.err.missinghalf",
                         "Merge from files takes both OddPath and EvenPath, and %s is missing: add it, such as --set "
                         "%s=%s, or leave %s out to merge two open windows.",
                         why, size, "ssss", missing, missing, odd ? "even.pdf" : "odd.pdf",
                         odd ? "OddPath" : "EvenPath");
  return 0;
}

// Odd pages before even ones, into a new document.
void EvenOddExample(SKCab* p) {
  KCabPutAtom(p, "Action", ASAtomFromString("OddsFirst"));
  KCabPutBool(p, "NewDoc", 1);
}

// Split and Merge always make new documents and move no page but by their rule.
const SKParamUnread kEvenOddUnread[] = {{"ReverseEven", {"Action", "Split Merge"}},
                                        {"FlipEven", {"Action", "Split Merge"}},
                                        {"NewDoc", {"Action", "Split Merge"}},
                                        {"OddPath", {"Action", "No OddsFirst Split"}},
                                        {"EvenPath", {"Action", "No OddsFirst Split"}},
                                        {nullptr, {}}};

const SKParamDef* const kEvenOddGroups[] = {kEvenOdd, kCommon, nullptr};
// The rules text states only the missing-half case; the same-file refusal above is not among them.
const SKParamTable kEvenOddTable{"EvenOddShuffle", "separates, merges, reverses or turns odd and even pages",
                                 kEvenOddGroups, EvenOddCrossCheck,
                                 "Merge from files needs both OddPath and EvenPath.", EvenOddExample,
                                 kEvenOddUnread};

// ---- TrimAndShift

const SKParamDef kTrimShift[] = {
    Bool("NewDoc", "work on a new document instead of the source"),
    Word("Trim", TrimShiftParamWords("Trim"),
         "Smaller: trim TrimBy from TrimEdge; Bigger: add it; Uniform: every page to FixedSize"),
    Word("TrimEdge", TrimShiftParamWords("TrimEdge"), "the edge trimmed"),
    Real("TrimBy", 0, kLargestPagePoints, "pt", "amount trimmed or added"),
    Size("FixedSize", "the size of every page for Trim Uniform (a blank size)"),
    Word("FixedSizeOrientation", kOrientationAnyWords, "the orientation of FixedSize (not set: as the size is stored)"),
    Word("Shift", TrimShiftParamWords("Shift"),
         "Fixed: every page by ShiftFrom; Variable: from ShiftFrom on the first page to ShiftTo on the last; "
         "Creep: for saddle stitching, ShiftFrom outside to ShiftTo inside"),
    Word("ShiftDir", TrimShiftParamWords("ShiftDir"), "the direction of the shift"),
    Real("ShiftFrom", -kLargestPagePoints, kLargestPagePoints, "pt", "shift of the first (or every, or outer) page"),
    Real("ShiftTo", -kLargestPagePoints, kLargestPagePoints, "pt", "shift of the last (or inner) page"),
    Int("CreepEvery", -kInsertMaxPages, kInsertMaxPages, "pages",
        "pages per creep signature; -n: the whole document, the amounts given for n pages"),
    Word("Normalise", kNormaliseWords, "Full: the page's origin is moved to the corner of its crop box"),
    Word("Source:Range:RangeType", kRangeTypeWords, "the pages worked on (not set: AllDoc)"),
    Page("Source:Range:From", "first page for SubDoc (not set: 1)"),
    Page("Source:Range:To", "last page for SubDoc (not set: the last page)"),
    Word("Source:Range:EvenOdd", kEvenOddWords, "all pages, or only the even or odd ones (not set: Both)"),
    kEnd};

// Trims 36 points (half an inch) off the top of each page and shifts every page 18 points to the
// right, in a new document.
void TrimShiftExample(SKCab* p) {
  KCabPutAtom(p, "Trim", ASAtomFromString("Smaller"));
  KCabPutAtom(p, "TrimEdge", ASAtomFromString("Top"));
  KCabPutDouble(p, "TrimBy", 36);
  KCabPutAtom(p, "Shift", ASAtomFromString("Fixed"));
  KCabPutAtom(p, "ShiftDir", ASAtomFromString("Right"));
  KCabPutDouble(p, "ShiftFrom", 18);
  KCabPutBool(p, "NewDoc", 1);
}

// Creep moves along the page's width, outward and inward by turns: no
// direction of its own.
const SKParamUnread kTrimShiftUnread[] = {
    {"TrimEdge", {"Trim", "None Uniform"}},
    {"TrimBy", {"Trim", "None Uniform"}},
    {"FixedSize", {"Trim", "None Smaller Bigger"}},
    {"FixedSizeOrientation", {"Trim", "None Smaller Bigger"}},
    {"ShiftDir", {"Shift", "None Creep"}},
    {"ShiftFrom", {"Shift", "None"}},
    {"ShiftTo", {"Shift", "None Fixed"}},
    {"CreepEvery", {"Shift", "None Fixed Variable"}},
    {"Source:Range:From", {"Source:Range:RangeType", "AllDoc CurrentPage", "AllDoc"}},
    {"Source:Range:To", {"Source:Range:RangeType", "AllDoc CurrentPage", "AllDoc"}},
    {nullptr, {}}};

// What a booklet maker needs to know of creep, as the engine does it (the
// counter and the alternating sign of the shift, and the booklet's order).
const char kCreepNotes[] =
    "Creep (`Shift` Creep) is for a saddle-stitched booklet, and runs as a step of its own on the pages before the "
    "booklet is made: `--command TrimAndShift` with Creep, then `--command SimpleBooklet` on its result (README.md "
    "has a recipe). The pages are taken in signatures of `CreepEvery` pages from the first page on. In each, the "
    "amount steps page by page, by (ShiftTo - ShiftFrom) / (CreepEvery / 2 - 1): `ShiftFrom` for its first and last "
    "page, `ShiftTo` for the two in its middle, so the two sides of one leaf differ by a step. Once the booklet is "
    "made, a positive amount moves a page away from the spine, towards the outer edge: odd pages, which lie right "
    "of the spine, to the right, even pages to the left. To move the inner pages towards the spine, as creep "
    "usually must, give a negative `ShiftTo`. `CreepEvery` is the booklet's page count rounded up to a multiple of "
    "4 for `Paginate` Single (the booklet adds the blank pages at the end), and its `PagesPerSig` rounded up the "
    "same way for `Paginate` Multiple; -n makes the whole document one signature, the amounts being given for a "
    "booklet of n pages and scaled to the document's length. When the `SimpleBooklet` that runs directly on the "
    "creep's result folds signatures of another size, kvhost refuses the run before anything runs and names the "
    "`CreepEvery` to set. The amounts are in the page's own units, before the booklet scales the page: 1 mm of "
    "creep on A4 pages made into an A5 booklet (at 71 %) moves 0.71 mm on the sheet. A creep, or a shift left or "
    "right, that moves a page's content past its binding edge (left of an odd page, right of an even one) is noted "
    "in one line naming the pages and how much of each is cut off, in the unit the amount was typed in; the run "
    "goes on.";

// TrimAndShift is the one command with notes; kCreepNotes is passed as the table's last field.
const SKParamDef* const kTrimShiftGroups[] = {kTrimShift, kCommon, nullptr};
// A worked example of the notes' rule: CreepEvery 16, ShiftFrom 0 and ShiftTo -2 step by (-2 - 0)
// / (16 / 2 - 1) = -2/7 point a page, from 0 on the outer pages to -2 on the two middle ones.
const SKParamTable kTrimShiftTable{"TrimAndShift", "trims, enlarges or shifts the visible area of pages",
                                   kTrimShiftGroups, nullptr, nullptr, TrimShiftExample, kTrimShiftUnread, kCreepNotes};

// ---- InsertBlanks

const SKParamDef kInsert[] = {
    Word("Action", kActionWords, "Blanks: blank pages; File: the pages of DIPath or Path (not set: Blanks)", kRefuse),
    Int("Count", 1, kInsertMaxPages, "pages", "blank pages to insert; with Condition Until, up to this many"),
    Word("Where", InsertPagesParamWords("Where"), "where the pages go; AfterNum: after page PageNum", kRefuse),
    Page("PageNum", "the page AfterNum inserts after"),
    Word("WhatSize", InsertPagesParamWords("WhatSize"),
         "the blanks' size: SameAsCur the current page's, SameAsPage page SizeAsPage's, Custom Page", kRefuse),
    Page("SizeAsPage", "the page whose size the blanks take (not set or negative: page 1)"),
    Size("Page", "the blanks' size for WhatSize Custom"),
    Word("PageOrientation", kOrientationAnyWords, "the orientation of Page (not set: as the size is stored)"),
    Text("DIPath", "the file to insert from"),
    Text("Path", "the file to insert from (used when both are given)"),
    Word("Range", nullptr, "AllDoc: the whole file; another word: FromPage to ToPage (not set: AllDoc)"),
    Page("FromPage", "first page of the file (not set: 1)"),
    Page("ToPage", "last page of the file (not set: the last page)"),
    Int("Copies", 1, kInsertMaxPages, nullptr, "copies of the file's pages (not set: 1)"),
    Bool("Collate", "copies collated (not set: 1)"),
    Int("Offset", 0, kInsertMaxPages, nullptr, "sequence number of the first inserted background page (not set: 0)"),
    Word("Condition", InsertPagesParamWords("Condition"), "insert Always, or If, Unless or Until the relation holds, Until inserting up to Count blank pages (not set: Always)",
         kRefuse),
    Word("ConditionRelation", InsertPagesParamWords("ConditionRelation"),
         "the relation of the page count to ConditionNumber (not set: Even)", kRefuse),
    Int("ConditionNumber", 0, kLargestPageNumber, "pages", "the relation's number (not set: 0)"),
    kEnd};

// After a page needs the page: without one the pages would go before the
// first page, where nobody asked for them.
ASBool InsertCrossCheck(SKCab* p, char* why, size_t size) {
  // Only AfterNum needs PageNum; any other Where, or none, passes.
  if (KCabGetAtom(p, "Where", ASAtomNull) != ASAtomFromString("AfterNum")) return 1;
  const ASInt32 type = KCabGetType(p, "PageNum");
  // An integer page number or a text such as "last" is accepted; an absent PageNum, or one of any
  // other type, is refused.
  if (type == kKCabTypeInt || type == kKCabTypeString) return 1;
  FormatMessageByKeyUTF8(nullptr, "insert.err.nopagenum",
                         "Where AfterNum needs PageNum, the page to insert after: a number from 1, or a text such as "
                         "\"last\".",
                         why, size, "");
  return 0;
}

// One blank page at the end, the size of page 1; Action is left unset, so it reads as Blanks.
void InsertExample(SKCab* p) {
  KCabPutInt(p, "Count", 1);
  KCabPutAtom(p, "Where", ASAtomFromString("AtEnd"));
  KCabPutAtom(p, "WhatSize", ASAtomFromString("SameAsPage"));
  KCabPutInt(p, "SizeAsPage", 1);
}

// Blank pages and a file's pages take keys of their own.
const SKParamUnread kInsertUnread[] = {
    {"Count", {"Action", "File", "Blanks"}},
    {"WhatSize", {"Action", "File", "Blanks"}},
    {"SizeAsPage", {"Action", "File", "Blanks"}},
    {"SizeAsPage", {"WhatSize", "SameAsCur Custom"}},
    {"Page", {"Action", "File", "Blanks"}},
    {"Page", {"WhatSize", "SameAsCur SameAsPage"}},
    {"PageOrientation", {"Action", "File", "Blanks"}},
    {"PageOrientation", {"WhatSize", "SameAsCur SameAsPage"}},
    {"Offset", {"Action", "File", "Blanks"}},
    {"Offset", {"WhatSize", "SameAsCur SameAsPage"}},
    {"DIPath", {"Action", "Blanks", "Blanks"}},
    {"Path", {"Action", "Blanks", "Blanks"}},
    {"Range", {"Action", "Blanks", "Blanks"}},
    {"FromPage", {"Action", "Blanks", "Blanks"}},
    {"FromPage", {"Range", "AllDoc", "AllDoc"}},
    {"ToPage", {"Action", "Blanks", "Blanks"}},
    {"ToPage", {"Range", "AllDoc", "AllDoc"}},
    {"Copies", {"Action", "Blanks", "Blanks"}},
    {"Collate", {"Action", "Blanks", "Blanks"}},
    {"PageNum", {"Where", "BeforeCur AfterCur AtStart AtEnd NewDoc"}},
    {"ConditionRelation", {"Condition", "Always", "Always"}},
    {"ConditionNumber", {"Condition", "Always", "Always"}},
    {"ConditionNumber", {"ConditionRelation", "Odd Even", "Even"}},
    {nullptr, {}}};

const SKParamDef* const kInsertGroups[] = {kInsert, kCommon, nullptr};
// InsertBlanks carries cross-check, rules text, example and unread list, but no notes.
const SKParamTable kInsertTable{"InsertBlanks", "inserts blank pages, or the pages of another file",
                                kInsertGroups, InsertCrossCheck, "Where AfterNum needs PageNum.", InsertExample,
                                kInsertUnread};

// ---- CreateSample

const SKParamDef kSample[] = {
    Int("Count", 1, kInsertMaxPages, "pages", "number of pages"),
    Word("UseSize", SampleParamWords("UseSize"), "the page size; Custom takes Page"),
    Size("Page", "the page size for UseSize Custom"),
    Word("PageOrientation", kOrientationAnyWords, "the orientation of Page (not set: as the size is stored)"),
    kEnd};

// Four numbered pages of A4 size.
void SampleExample(SKCab* p) {
  KCabPutInt(p, "Count", 4);
  KCabPutAtom(p, "UseSize", ASAtomFromString("A4"));
}

// Page and PageOrientation are read only for UseSize Custom, so the list names each of the other
// sizes.
const SKParamUnread kSampleUnread[] = {
    {"Page", {"UseSize", "Letter HalfLetter A4 A5 WideLetter WideA4"}},
    {"PageOrientation", {"UseSize", "Letter HalfLetter A4 A5 WideLetter WideA4"}},
    {nullptr, {}}};

const SKParamDef* const kSampleGroups[] = {kSample, kCommon, nullptr};
const SKParamTable kSampleTable{"CreateSample", "makes a new document of numbered sample pages", kSampleGroups,
                                nullptr, nullptr, SampleExample, kSampleUnread};

// ---- Join2Pages and ReversePageOrder

const SKParamDef* const kJoinGroups[] = {kCommon, nullptr};
// Join2Pages has only the shared group, and no cross-check, rules text or example.
const SKParamTable kJoinTable{"Join2Pages",
                              "joins the current page and the next one side by side; the links and form fields of "
                              "the two pages are dropped from the joined page, and their other annotations "
                              "(comments, highlights, notes and their popups) go onto it at their place",
                              kJoinGroups,
                              nullptr,
                              nullptr,
                              nullptr};

// Its one key, NewDoc, also appears in kCommon, which follows it in kReverseGroups.
const SKParamDef kReverse[] = {Bool("NewDoc", "the reversed pages go into a new document (not set: 0)"), kEnd};
void ReverseExample(SKCab* p) { KCabPutBool(p, "NewDoc", 1); }
const SKParamDef* const kReverseGroups[] = {kReverse, kCommon, nullptr};
const SKParamTable kReverseTable{"ReversePageOrder", "reverses the order of the pages", kReverseGroups, nullptr,
                                 nullptr, ReverseExample};

// Pairs each table with the function that makes its command manager; CommandParamTable searches it
// in this order and stops at the null pair, so a table missing here is never found by name.
const SCommandParams kCommands[] = {{&kSampleTable, NewCmdMgrForCreateTestFile},
                                    {&kInsertTable, NewCmdMgrForInsertBlanks},
                                    {&kTrimShiftTable, NewCmdMgrForTrimAndShift},
                                    {&kBookletTable, NewCmdMgrForBooklet},
                                    {&kShuffleTable, NewCmdMgrForShuffle},
                                    {&kEvenOddTable, NewCmdMgrForEvenOddShuffle},
                                    {&kNupTable, NewCmdMgrForNup},
                                    {&kJoinTable, NewCmdMgrForJoin2Pages},
                                    {&kReverseTable, NewCmdMgrForReverseDocument},
                                    {nullptr, nullptr}};

}  // namespace

// The list returned ends with a pair whose table is null.
const SCommandParams* CommandParamsList() { return kCommands; }

// A linear, case-sensitive search by exact command name; a null command or an unknown name gives
// nullptr.
const SKParamTable* CommandParamTable(const char* command) {
  for (const SCommandParams* c = kCommands; command && c->table; ++c)
    if (std::strcmp(c->table->command, command) == 0) return c->table;
  return nullptr;
}

// The key is looked up in the table CommandParamTable finds for the command.
const SKParamDef* CommandParamDef(const char* command, const char* key) {
  return KParamTableFind(CommandParamTable(command), key);
}

// An unknown command or key gives 0; the Int bounds above are whole numbers, so the cast keeps
// them exact.
ASInt32 CommandParamMinInt(const char* command, const char* key) {
  const SKParamDef* def = CommandParamDef(command, key);
  return def ? (ASInt32)def->min : 0;
}

// An unknown command or key gives the largest 32-bit value, so a caller clamping against it is not
// restricted.
ASInt32 CommandParamMaxInt(const char* command, const char* key) {
  const SKParamDef* def = CommandParamDef(command, key);
  return def ? (ASInt32)def->max : 2147483647;
}

// Checks a run's Params against the command's table: returns 1 when they pass, or when there are
// no Params or no table, and 0 after ParamError reports the reason.
ASBool CommandParamsAccepted(SKCab* run, const char* command) {
  SKCab* params = KCabGetCab(run, "Params");
  const SKParamTable* table = CommandParamTable(command);
  if (!params || !table) return 1;
  // Holds the first broken rule's message as KParamCheck writes it.
  char why[1200];
  if (KParamCheck(table, params, kKParamCheckRun, why, sizeof why)) {
    // The process manager has moved the source and its range out of the
    // parameters into the run: the modes they set are read there.
    KCabHolder view;
    SKCab* source = KCabGetCab(run, "Source");
    // The check runs on Params alone; only the unread-key warning needs Source, so a copy of
    // Params with the run's Source put back is made, and Params itself is not changed.
    if (source && !KCabKnown(params, "Source")) {
      view.Reset(KCabDup(params));
      KCabPutCab(view.get(), "Source", KCabDup(source));
    }
    // Warns of keys that will not be read, against the given-key group, so only keys the user gave
    // are named.
    KParamWarnUnread(table, view.get() ? view.get() : params, KCabGetCab(params, kKParamGivenKey));
    return 1;
  }
  ParamError(run, why);
  return 0;
}

// Adds to lines one sentence saying why a run would refuse params, using the look mode of the
// check; when the command is unknown, either group is absent, or the parameters pass, nothing is
// added.
void DescribeParamRefusal(SKCab* lines, const char* command, SKCab* params) {
  const SKParamTable* table = CommandParamTable(command);
  if (!lines || !params || !table) return;
  char why[1200];
  if (KParamCheck(table, params, kKParamCheckLook, why, sizeof why)) return;
  // Sized above why's 1200 bytes so the sentence's opening words still fit around the full reason.
  char line[1300];
  FormatMessageByKeyUTF8(nullptr, "kparam.desc.refused", "A run refuses these parameters: %s", line, sizeof line, "s",
                         why);
  KCabPutStringCopy(lines, "", line);
}

namespace {

// True only when key holds an atom whose text equals word exactly; an absent key reads as the null
// atom and gives false.
bool WordIs(SKCab* params, const char* key, const char* word) {
  const ASAtom a = KCabGetAtom(params, key, ASAtomNull);
  return a != ASAtomNull && std::strcmp(ASAtomGetString(a), word) == 0;
}

}  // namespace

// Creep is worked out in signatures of CreepEvery pages: the booklet made
// directly of its pages must fold them in signatures of that size, or its
// outer and inner leaves get each other's amounts.
ASBool CheckFollowingRun(const char* first, SKCab* firstParams, ASInt32 firstPages, const char* next,
                         SKCab* nextParams, char* why, size_t size) {
  // Only a TrimAndShift followed directly by a SimpleBooklet is checked; every other pair of runs
  // passes.
  if (!first || !next || std::strcmp(first, "TrimAndShift") != 0 || std::strcmp(next, "SimpleBooklet") != 0) return 1;
  if (!WordIs(firstParams, "Shift", "Creep")) return 1;
  // An absent CreepEvery reads as 0 and is still compared below.
  const ASInt32 every = KCabGetInt(firstParams, "CreepEvery", 0);
  if (every < 0) return 1;  // the whole document, whatever its length
  ASInt32 signature = 0;
  char how[200];
  if (WordIs(nextParams, "Paginate", "Multiple")) {
    // An absent PagesPerSig reads as 16; BookletSignatureSize gives the signature the booklet
    // actually folds for it, which is what CreepEvery must match.
    const ASInt32 perSig = KCabGetInt(nextParams, "PagesPerSig", 16);
    signature = BookletSignatureSize(perSig);
    FormatMessageByKeyUTF8(nullptr, "creep.how.multiple", "Paginate Multiple with PagesPerSig %d", how, sizeof how,
                           "d", (int)perSig);
  } else if (WordIs(nextParams, "Paginate", "Single")) {
    // The page count is known only of the document the creep runs on, and
    // only when it works on all of it.
    const bool allDoc = KCabGetType(firstParams, "Source:Range:RangeType") == kKCabTypeAbsent ||
                        WordIs(firstParams, "Source:Range:RangeType", "AllDoc");
    // A negative firstPages means the count is not known, and a range other than the whole
    // document changes how many pages the creep runs on, so neither is checked.
    if (firstPages < 0 || !allDoc) return 1;
    // The count is rounded up to a multiple of 4, with at least 4: 10 pages give (10 + 3) / 4 * 4
    // = 12, and 0 pages give 4. The sum is done in 64 bits so a count near the 32-bit limit cannot
    // overflow.
    signature = std::max(4, (int)(((ASInt64)firstPages + 3) / 4 * 4));
    FormatMessageByKeyUTF8(nullptr, "creep.how.single", "Paginate Single on %d pages", how, sizeof how, "d",
                           (int)firstPages);
  } else {
    // Consec, CutStacks or an absent Paginate fold no signature to match, so they pass.
    return 1;
  }
  // With a 12-page Single booklet, CreepEvery 12 passes; CreepEvery 16 is refused and the message
  // asks for 12.
  if (every == signature) return 1;
  FormatMessageByKeyUTF8(nullptr, "creep.err.signature",
                         "The creep of TrimAndShift is worked out for signatures of %d pages (CreepEvery %d), but the "
                         "SimpleBooklet that follows folds signatures of %d pages (%s): give the TrimAndShift --set "
                         "CreepEvery=%d.",
                         why, size, "dddsd", (int)every, (int)every, (int)signature, how, (int)signature);
  return 0;
}

// A typed Order without a typed GroupSize is applied to groups of the size
// the defaults or a file give: when its pages stop short of that size the
// rest of every group would be left out unsaid.
ASBool CheckTyped(const char* command, SKCab* params, const char* const* settings, ASInt32 count, char* why,
                  size_t size) {
  // Only Shuffle is checked; settings holds the count typed key=value strings, and a null entry is
  // read as empty.
  if (!command || std::strcmp(command, "Shuffle") != 0) return 1;
  bool order = false, group = false;
  for (ASInt32 i = 0; settings && i < count; ++i) {
    const std::string set = settings[i] ? settings[i] : "";
    // The key is the text before the first '='; a setting without '=' is taken whole as its key.
    const std::string key = set.substr(0, set.find('='));
    order = order || key == "Order";
    group = group || key == "GroupSize";
  }
  // Nothing to check unless Order was typed and GroupSize was not.
  if (!order || group) return 1;
  const char* rule = KCabGetString(params, "Order");
  const ASInt32 groupSize = KCabGetInt(params, "GroupSize", 16);
  char error[kOrderListErrorSize];
  ASInt32 page = 0, highest = 0;
  EWhatRotate turn = kWhatRotateNone;
  const char* cursor = rule ? rule : "";
  // Reading stops at the end or at the first bad token; blanks come back as -1 and never raise
  // highest, and the syntax errors are left to ShuffleCrossCheck.
  while (OrderListGetNextToken(&cursor, &page, &turn, error))
    if (page > highest) highest = page;
  // Order "2 1" with the fallback GroupSize 16 gives highest 2, which is below 16, so it is
  // refused and the message suggests GroupSize=2. A rule naming no page, or one reaching or
  // passing the group size, passes here.
  if (highest < 1 || highest >= groupSize) return 1;
  FormatMessageByKeyUTF8(nullptr, "shuffle.err.order.group",
                         "Order names pages up to %ld, but GroupSize was not typed and is %ld: the order would run on "
                         "groups of %ld pages and leave out the pages it does not name. Add --set GroupSize=%ld (the "
                         "size the order suggests), or --set GroupSize=%ld to keep groups of %ld.",
                         why, size, "llllll", (long)highest, (long)groupSize, (long)groupSize, (long)highest,
                         (long)groupSize, (long)groupSize);
  return 0;
}

// A booklet whose Paginate nobody gave runs on the default, Consec: the
// pages in reading order two to a sheet, which is not folded. Said once,
// naming the word that makes the saddle-stitched booklet most people mean.
void NoteRun(const char* command, SKCab* params) {
  // Only a SimpleBooklet whose Paginate holds the word Consec is considered; an absent Paginate
  // gives no note.
  if (!command || std::strcmp(command, "SimpleBooklet") != 0 || !WordIs(params, "Paginate", "Consec")) return;
  SKCab* given = KCabGetCab(params, kKParamGivenKey);
  // Paginate among the given keys means the user chose Consec, so no note is given.
  if (given && KCabKnown(given, "Paginate")) return;
  NoteMessageUTF8(Msg("booklet.note.consec"));
}

// Hands this file's four hooks to the command module by field name; the table lookup, the check of
// a following run, the check of typed settings and the note.
KV_COMMAND_MODULE(.CommandParamTable = CommandParamTable, .CheckFollowingRun = CheckFollowingRun,
                  .CheckTyped = CheckTyped, .NoteRun = NoteRun)
