/*
 * Rearranges a document's pages by an order list. Each token of the list names a slot of a group
 * of GroupSize pages, or x for a blank, with an optional quarter turn, and the whole list is
 * applied to every group in turn. The tokenizer feeds the checks, the SOrderInfo record and the
 * run alike, and OrderListSlotSourcePage maps a group and a slot to a source page for each list
 * type. A run (SShuffle) first pads the document to whole groups. It then copies only the picked
 * pages into a new document, or rearranges the pages group by group in place, or, with "test" in
 * the list, appends the result and deletes the old pages.
 */
#include "engine/OrderList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineImports.h"
#include "engine/EnginePrefs.h"
#include "engine/EnginePrivate.h"
#include "engine/InsertPages.h"
#include "foundation/Alerts.h"
#include "foundation/SheetWindow.h"
#include "foundation/HostGlue.h"
#include "foundation/KCab.h"
#include "foundation/MFUtil.h"
#include "foundation/TextCut.h"
#include "foundation/RunCab.h"
#include "kctl/StatusBox.h"
#include "pdftools/PageBoxes.h"
#include "pdftools/PageInherit.h"
#include "pdftools/PageStamp.h"
#include "pdftools/PageWalk.h"
#include "pdftools/StructRecovery.h"
#include "pdftools/TextUtil.h"

using namespace engine_detail;

// The number in the next shuffled window's title; it is raised before each window opens, so the
// first window shows 1.
ASInt32 gShuffledDocNumber = 0;

namespace {

// The words of "Type"; the entry with a null word ends the table.
const SKCabEnumWord kTypeWords[] = {{kOrderListNormal, "Normal"},
                                    {kOrderListSaddleStitch, "SaddleStitch"},
                                    {kOrderListCutStacksSingle, "CutStacksSingle"},
                                    {kOrderListCutStacksDouble, "CutStacksDouble"},
                                    {kOrderListCutSignatures, "CutSignatures"},
                                    {kOrderListNormal, nullptr}};

// Only space, CR and LF separate tokens, so a tab is a syntax error wherever it stands.
bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n'; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// The message of key, quoting the list from the offending text on as every
// message quotes a value (a long one cut, with its length).
void SetTokenError(char* error, const char* key, const char* offending) {
  FormatMsg(error, kOrderListErrorSize, key, "s", ShownValueUTF8(offending).c_str());
}

// page is the slot as written, unchecked against any group (-1 for x); rotate is the suffix's
// turn.
struct Token {
  ASInt32 page;
  EWhatRotate rotate;
};

// Every token of the list; false (with the tokenizer's error) after a syntax error.
bool ReadTokens(const char* text, std::vector<Token>* tokens, char* error) {
  const char* cursor = text;
  Token t{0, kWhatRotateNone};
  while (OrderListGetNextToken(&cursor, &t.page, &t.rotate, error)) tokens->push_back(t);
  return error[0] == 0;
}

// The quarter turns that undo r: 90 (1) gives (4 - 1) & 3 = 3, that is 270, and no turn stays
// none.
EWhatRotate Inverse(EWhatRotate r) { return (EWhatRotate)((4 - (r & 3)) & 3); }

// A one-letter signature passes only a; a second letter also passes b.
void ShowFormatted(const char* key, const char* signature, long a, long b = 0) {
  char text[600];
  if (signature[1]) FormatMsg(text, sizeof text, key, signature, a, b);
  else FormatMsg(text, sizeof text, key, signature, a);
  ErrMessageUTF8(text);
}

// The start callback with the result dropped, in the shape the process control table stores.
void ShuffleStartProc(SKCab* run, SKCab* args) { ShuffleCallBackStart(run, args); }

}  // namespace

// Normal when "Type" is missing or not an atom; otherwise the atom is looked up in kTypeWords.
EOrderListType OrderListTypeFromCab(SKCab* params) {
  if (KCabGetType(params, "Type") != kKCabTypeAtom) return kOrderListNormal;
  return (EOrderListType)KCabEkAtomToEnumTable(KCabGetAtom(params, "Type", ASAtomNull), kTypeWords);
}

// ---- the tokenizer

ASUns16 OrderListGetNextToken(const char** cursor, ASInt32* page, EWhatRotate* rotate, char* error) {
  // Cleared first, so a caller can tell the end of the text (0 with an empty error) from a syntax
  // error (0 with a message).
  error[0] = 0;
  const char* p = SkipBlanks(*cursor);
  // The keywords are skipped before every token, so they may stand anywhere in the list; the run
  // finds them again in the whole text. Only the prefix is compared and no blank need follow:
  // "test5" reads as 5, while "tester" leaves "er" and fails. Each is skipped at most once per
  // token, in this order, so "slowcopy test 1" reads while "test slowcopy 1" fails on "slowcopy".
  if (strncasecmp(p, "slowcopy", 8) == 0) p = SkipBlanks(p + 8);
  if (strncasecmp(p, "test", 4) == 0) p = SkipBlanks(p + 4);
  // Nothing left: the cursor rests on the terminator, so later calls also end at once.
  if (!*p) {
    *cursor = p;
    return 0;
  }
  const char* tokenStart = p;
  ASInt32 value = 0;
  // x is a blank, returned as -1.
  if (*p == 'x' || *p == 'X') {
    value = -1;
    ++p;
  } else if (*p >= '0' && *p <= '9') {
    // Hostile lists hold numbers of any length: they saturate.
    ASInt64 v = 0;
    // For example "99999999999" gives 2147483647, which no group of at most kOrderListMaxGroup
    // pages holds.
    for (; *p >= '0' && *p <= '9'; ++p) v = std::min<ASInt64>(v * 10 + (*p - '0'), 0x7FFFFFFF);
    value = (ASInt32)v;
  } else {
    SetTokenError(error, "pagemg.7.badlist", tokenStart);
    return 0;
  }
  // At most one suffix: > is 90, * is 180, < is 270.
  EWhatRotate turn = kWhatRotateNone;
  if (*p == '>') turn = kWhatRotate90;
  else if (*p == '*') turn = kWhatRotate180;
  else if (*p == '<') turn = kWhatRotate270;
  if (turn != kWhatRotateNone) ++p;
  // Only the end, a blank or a comma may follow, so "3>>" fails. The comma must follow at once: in
  // "1 ,2" the blank is taken as the separator, and the next call fails on ",2", as "1,,2" does.
  if (*p && !IsBlank(*p) && *p != ',') {
    SetTokenError(error, "pagemg.7.badsuffix", tokenStart);
    return 0;
  }
  // The single separator is consumed, so the next call starts past it.
  if (*p) ++p;
  *cursor = p;
  // page and rotate may be null when only the count or the syntax matters.
  if (page) *page = value;
  if (rotate) *rotate = turn;
  return 1;
}

// Every token is counted, but only the first capacity are stored; true when the whole text read
// without a syntax error. rotations may be null.
ASBool OrderListFillArray(const char* text, ASInt32* pages, EWhatRotate* rotations, ASInt32 capacity) {
  char error[kOrderListErrorSize];
  const char* cursor = text;
  ASInt32 page = 0, n = 0;
  EWhatRotate turn = kWhatRotateNone;
  while (OrderListGetNextToken(&cursor, &page, &turn, error)) {
    if (n < capacity) {
      pages[n] = page;
      if (rotations) rotations[n] = turn;
    }
    ++n;
  }
  return error[0] == 0;
}

// ---- the record

void DestroyOrderInfo(SOrderInfo* info) {
  // Null is allowed. The record is zeroed when made, so a record left partly built by
  // NewOrderInfo's handler frees only the arrays it got.
  if (!info) return;
  if (info->pages) ASfree(info->pages);
  if (info->rotations) ASfree(info->rotations);
  if (info->work) ASfree(info->work);
  ASfree(info);
}

// Null when "Order" is missing, the group size exceeds kOrderListMaxGroup, the list has a syntax
// error or it has no token; a list of only x passes. Memory failures raise. The caller owns the
// record and frees it with DestroyOrderInfo.
SOrderInfo* NewOrderInfo(SKCab* params) {
  const char* text = KCabGetString(params, "Order");
  if (!text) return nullptr;
  const ASInt32 groupSize = KCabGetInt(params, "GroupSize", 16);
  if (groupSize > kOrderListMaxGroup) return nullptr;
  std::vector<Token> tokens;
  char error[kOrderListErrorSize];
  if (!ReadTokens(text, &tokens, error) || tokens.empty()) return nullptr;

  auto* info = static_cast<SOrderInfo*>(ASmallocWithException(sizeof(SOrderInfo)));
  std::memset(info, 0, sizeof *info);
  DURING
    const size_t n = tokens.size();
    info->count = (ASInt32)n;
    info->pages = static_cast<ASInt32*>(ASmallocWithException(n * sizeof(ASInt32)));
    info->rotations = static_cast<EWhatRotate*>(ASmallocWithException(n * sizeof(EWhatRotate)));
    info->type = OrderListTypeFromCab(params);
    info->groupSize = groupSize;
    // groupSize + 1 entries, and one entry when the group size is zero or negative.
    const size_t workSize = (size_t)std::max<ASInt32>(groupSize, 0) + 1;
    info->work = static_cast<ASInt32*>(ASmallocWithException(workSize * sizeof(ASInt32)));
    for (size_t i = 0; i < n; ++i) {
      info->pages[i] = tokens[i].page;
      info->rotations[i] = tokens[i].rotate;
    }
  HANDLER
    DestroyOrderInfo(info);
    RERAISE();
  END_HANDLER
  return info;
}

// ---- checks

ASUns16 OrderListVerify(const char* text, ASInt32 groupSize, ASUns16 interactive) {
  // Returns 1 when the list may be run, after any confirmations. Each page token must lie in
  // 1..groupSize, and x tokens are skipped. When no page token was read before the end or a syntax
  // error, onlyx is shown.
  if (groupSize <= 0) {
    ErrorKey("pagemg.7.grouptoosmall");
    return 0;
  }
  if (groupSize > kOrderListMaxGroup) {
    ErrorKey("pagemg.7.grouptoobig");
    return 0;
  }
  // Indexed by page 1..groupSize; entry 0 stays unused.
  std::vector<ASInt32> uses((size_t)groupSize + 1, 0);
  ASInt32 firstDuplicate = 0;
  bool severalDuplicates = false, anyPage = false;
  char error[kOrderListErrorSize];
  const char* cursor = text ? text : "";
  ASInt32 page = 0;
  EWhatRotate turn = kWhatRotateNone;
  while (OrderListGetNextToken(&cursor, &page, &turn, error)) {
    if (page == -1) continue;
    if (page < 1 || page > groupSize) {
      ShowFormatted("pagemg.7.pageoutsidegroup", "ll", (long)page, (long)groupSize);
      return 0;
    }
    anyPage = true;
    // firstDuplicate is the first page seen twice; severalDuplicates is set once another page is
    // also seen twice. "1 1 1" asks about one page, and "1 2 1 2" asks about several.
    if (uses[page]++ > 0) {
      if (!firstDuplicate) firstDuplicate = page;
      else if (page != firstDuplicate) severalDuplicates = true;
    }
  }
  if (!anyPage) {
    ErrorKey("pagemg.7.onlyx");
    return 0;
  }
  if (error[0]) {
    ErrMessageUTF8(error);
    return 0;
  }
  char question[1200];
  if (firstDuplicate) {
    // Without the user, duplicates are refused outright; with the user, they are asked about.
    if (!interactive) {
      ShowFormatted("pagemg.7.wouldduplicate", "l", (long)firstDuplicate);
      return 0;
    }
    FormatMsg(question, sizeof question,
              severalDuplicates ? "pagemg.7.confirm.willduplicatepages" : "pagemg.7.confirm.willduplicateonepage", "l",
              (long)firstDuplicate);
    if (!ConfirmMessageUTF8(question, 1)) return 0;
  }
  // Slots no token uses lose their page in every group. The shown list is cut at the first slot
  // found once the text is past 30 characters. With group 40 and list "1", it reads "2 3 … 14 "
  // and then the andothers words. lostCount stops at the cut, but it is only compared with 1.
  std::string lost;
  ASInt32 lostCount = 0;
  for (ASInt32 k = 1; k <= groupSize; ++k) {
    if (uses[k]) continue;
    ++lostCount;
    if (lost.size() > 30) {
      lost += Msg("pagemg.7.andothers");
      break;
    }
    lost += std::to_string(k) + " ";
  }
  if (lostCount == 0) return 1;
  const char* key = lostCount == 1 ? "pagemg.7.confirm.willlosepage" : "pagemg.7.confirm.willlosepages";
  // Without the user, any lost page refuses the run.
  if (!interactive) key = "pagemg.7.woulddelete";
  FormatMsg(question, sizeof question, key, "s", lost.c_str());
  if (!interactive) {
    ErrMessageUTF8(question);
    return 0;
  }
  return ConfirmMessageUTF8(question, 1) ? 1 : 0;
}

// Offers the highest slot of the list as the group size when it differs from the current one and
// every slot from 1 to it is used equally often. With group 16 and "1 2 3 4", each slot is used
// once, so 4 is offered. With "1 1 2" the counts are 2 and 1, so nothing is offered. x tokens
// count for no slot.
ASBool OrderListHasBetterGroupSize(SKCab* params, ASInt32* betterSize) {
  SOrderInfo* info = NewOrderInfo(params);
  if (!info) return 0;
  ASInt32 highest = -1;
  for (ASInt32 i = 0; i < info->count; ++i) highest = std::max(highest, info->pages[i]);
  ASBool better = 0;
  // A group size is 1..999: nothing else is worth offering.
  if (highest != info->groupSize && highest >= 1 && highest <= kOrderListMaxGroup) {
    std::vector<ASInt32> counts((size_t)highest + 1, 0);
    for (ASInt32 i = 0; i < info->count; ++i) {
      if (info->pages[i] >= 1) ++counts[info->pages[i]];
    }
    better = 1;
    for (ASInt32 k = 2; k <= highest; ++k) {
      if (counts[k] != counts[1]) better = 0;
    }
    if (better && betterSize) *betterSize = highest;
  }
  DestroyOrderInfo(info);
  return better;
}

// ---- slots and rotation

ASInt64 OrderListSlotSourcePage(EOrderListType type, ASInt64 g, ASInt64 k, ASInt64 groupSize, ASInt64 paddedCount) {
  // Slot k (from 1) of group g (from 0) as a page number from 1, over paddedCount pages, a whole
  // number of groups of G. R is the number of groups. Group sizes up to 1 and unknown types act as
  // Normal.
  if (groupSize <= 1 || type < kOrderListNormal || type > kOrderListCutSignatures) type = kOrderListNormal;
  const ASInt64 G = groupSize, h = G / 2, R = G > 0 ? paddedCount / G : 0;
  switch (type) {
    // With G 4 and 8 pages (h 2), group 0 takes 1 2 7 8 and group 1 takes 3 4 5 6.
    case kOrderListSaddleStitch:
      // Each group takes h pages from the front and G - h from the back.
      return k <= h ? g * h + k : paddedCount - g * (G - h) - (G - k);
    // Each slot is a stack of R pages: with G 4 and R 2, group 0 takes 1 3 5 7 and group 1 takes 2
    // 4 6 8.
    case kOrderListCutStacksSingle:
      return (k - 1) * R + g + 1;
    // Stacks of pairs: with G 4 and R 2, group 0 takes 1 2 5 6 and group 1 takes 3 4 7 8.
    case kOrderListCutStacksDouble:
      return 2 * g + ((k - 1) / 2) * 2 * R + (k - 1) % 2 + 1;
    // The same with runs of four pages per stack.
    case kOrderListCutSignatures:
      return 4 * g + ((k - 1) / 4) * 4 * R + (k - 1) % 4 + 1;
    default:
      return g * G + k;
  }
}

// Adds 90 degrees per step, modulo 360: a page at 270 given 180 ends at 90. A page whose rotation
// is not 0, 90, 180 or 270 is left as it is.
void OrderListRotatePage(PDDoc doc, ASInt32 pageIndex, EWhatRotate rotate) {
  const ASInt32 steps = rotate & 3;
  if (!steps) return;
  PageHolder page(doc, pageIndex);
  const PDRotate r = PDPageGetRotate(page.get());
  if (r != 0 && r != 90 && r != 180 && r != 270) return;
  PDPageSetRotate(page.get(), (r + 90 * steps) % 360);
}

// ---- execution

namespace {

// The work of one shuffle.
struct SShuffle {
  PDDoc source = nullptr;   // the user's document
  PDDoc made = nullptr;     // the new document, while it is ours to close
  PDDoc scratch = nullptr;  // the pristine copy for slow copies
  PDDoc work = nullptr;     // where the pages are shuffled
  // Where slow copies take a page from: the scratch copy when there is one, else the user's
  // document.
  PDDoc pristine = nullptr;
  // N is the source's page count; G is the group size, or N when the size given was not positive;
  // h is G / 2, the saddle stitch's front share; R is the number of groups; padded is N rounded up
  // to whole groups.
  ASInt64 N = 0, G = 0, h = 0, R = 0, padded = 0;
  EOrderListType type = kOrderListNormal;
  // Set when the keywords appear anywhere in the list's text.
  bool slow = false, test = false;
  std::vector<Token> tokens;
  // The size of the last blank made, or of the last page after Pad; blanks for padding slots take
  // it.
  ASFixedPoint lastBlank{0, 0};
  // Pages put so far, told in the message after a failure in place.
  ASInt32 placed = 0;
  ProgressMonitor monitor = nullptr;
  void* monitorData = nullptr;
  // Handed to the inner page operations so they leave the status line alone.
  ProgressMonitor nullMonitor = nullptr;
  void* nullData = nullptr;

  // made is cleared wherever it goes to a window, so a handed-over document is never closed here;
  // calling this twice is harmless.
  void CloseExtras() {
    if (made) PDDocClose(made);
    if (scratch) PDDocClose(scratch);
    made = scratch = nullptr;
  }

  // A blank page after index after, of the given size, with the boxes and
  // rotation of page boxesFrom (none when negative). A refused blank (its
  // reason shown) fails the shuffle: a page would be missing.
  void Blank(ASInt32 after, ASFixedPoint size, ASInt32 boxesFrom) {
    if (!InsertBlankPages(nullptr, work, size.h, size.v, CosNewNull(), kInsertAfterNum, 1, after, 0, nullptr))
      ASRaise(genErrBadParm);
    // The new page sits at after + 1, and it takes boxesFrom's boxes and rotation.
    if (boxesFrom >= 0) ClonePageBoxAndRotationByPageNum(work, boxesFrom, after + 1);
  }

  // A blank at P like its neighbour before it (the first page when P is 0).
  void BlankLikeNeighbour(ASInt32 P) {
    // At P 0, the size comes from page 0 and the boxes from page 1: once the blank is inserted in
    // front, the old page 0 sits at index 1.
    const ASInt32 neighbour = P > 0 ? P - 1 : 0;
    lastBlank = VisibleSize(work, neighbour);
    Blank(P - 1, lastBlank, P > 0 ? P - 1 : 1);
  }

  // x (-1), 0 and numbers past the group all fail here; the runs turn such tokens into blanks.
  bool SlotValid(ASInt32 k) const { return k >= 1 && k <= G; }

  // The user's cancel at a group's start: true to stop.
  bool CancelAsked() {
    // With a new document the run stops at once, since the user's pages are untouched. In place,
    // the confirmation decides: true carries on and says so on the status line, and false stops.
    if (!CheckStatusBoxCancel(nullptr)) return false;
    if (made) return true;
    if (ConfirmKey("pagemg.7.confirm.cancelshuffle")) {
      SetStatusBoxTextUtf8(Msg("pagemg.7.status.continuing"));
      return false;
    }
    return true;
  }

  // Appends padded - N blanks of the last page's size; with N 10 and G 4, pages 10 and 11 are
  // added. They copy the last page's boxes and rotation only when it has a BleedBox or TrimBox
  // array. lastBlank is set even when no padding is needed.
  void Pad() {
    const ASInt64 B = padded - N;
    lastBlank = VisibleSize(work, (ASInt32)N - 1);
    if (B <= 0) return;
    bool boxes = false;
    {
      PageHolder last(work, (ASInt32)N - 1);
      CosObj dict = PDPageGetCosObj(last.get());
      boxes = CosObjGetType(CosDictGetKeyString(dict, "BleedBox")) == CosArray ||
              CosObjGetType(CosDictGetKeyString(dict, "TrimBox")) == CosArray;
    }
    if (!InsertBlankPages(nullptr, work, lastBlank.h, lastBlank.v, CosNewNull(), kInsertAtEnd, (ASInt32)B, 0, 0,
                          nullptr))
      ASRaise(genErrBadParm);
    if (boxes) {
      for (ASInt64 i = N; i < padded; ++i) ClonePageBoxAndRotationByPageNum(work, (ASInt32)N - 1, (ASInt32)i);
    }
  }

  // The result as the source pages it shows and their turns, when the list
  // only picks pages of the source, none twice and no blank: a new document
  // then copies those pages alone. False when the list does more.
  bool Picks(std::vector<ASInt32>* pages, std::vector<EWhatRotate>* turns) const {
    // Fails on any blank or out-of-group token, on a page used twice and on a padding slot. With 6
    // pages, G 4 and "1 2 3 4", slot 3 of group 1 is page 7, past N, so the run takes the full
    // road. On false, pages and turns may hold a part and are not used.
    std::vector<char> used((size_t)N, 0);
    for (ASInt64 g = 0; g * G < padded; ++g) {
      for (const Token& t : tokens) {
        if (!SlotValid(t.page)) return false;
        const ASInt64 src = OrderListSlotSourcePage(type, g, t.page, G, padded) - 1;
        if (src < 0 || src >= N || used[(size_t)src]) return false;
        used[(size_t)src] = 1;
        pages->push_back((ASInt32)src);
        turns->push_back(t.rotate);
      }
    }
    return true;
  }

  // The new document of the picked pages, turned. False when the user stopped it.
  bool CopyPicks(const std::vector<ASInt32>& pages, const std::vector<EWhatRotate>& turns) {
    {
      // The copy has the last tenth of the status line. made is set before copying, so CloseExtras
      // closes it after a stop.
      SStatusBoxPart part(90, 100);
      SetStatusBoxTextUtf8(Msg("pagemg.7.status.copyingdoc"));
      made = PDDocCreatePerhapsClonePDFX(source);
      if (!made) ASRaise(genErrNoMemory);
      if (!CopyPageListStamped(made, source, pages, gRemoveStructureInNewDoc)) return false;
    }
    SayCopyUntagged(source);
    work = made;
    SetStatusBoxTextUtf8(Msg("pagemg.7.status.shuffling"));
    for (size_t i = 0; i < turns.size(); ++i) {
      OrderListRotatePage(made, (ASInt32)i, turns[i]);
      ++placed;
    }
    return true;
  }

  // The in-place build. False when the user stopped it.
  bool InPlace() {
    // For each group, pos[k] is where slot k's page lies now in work, and every page before P is
    // already final. Normal slots lie in a row from P. Saddle stitch takes its back half from the
    // last pages. Cut stacks step by R - g, because each group done has taken one page off every
    // stack.
    std::vector<ASInt64> pos((size_t)G + 1, 0);
    std::vector<EWhatRotate> turned((size_t)G + 1, kWhatRotateNone);
    ASInt64 P = 0;
    for (ASInt64 g = 0; g * G < padded; ++g) {
      if (CancelAsked()) return false;
      const ASInt64 T = PDDocGetNumPages(work), Rg = R - g;
      for (ASInt64 k = 1; k <= G; ++k) {
        ASInt64 p = P + k - 1;
        switch (type) {
          case kOrderListSaddleStitch:
            // The back slots of a saddle stitch are the last G - h pages of the document as it
            // stands, T.
            p = k <= h ? P + k - 1 : T - 1 - (G - k);
            break;
          case kOrderListCutStacksSingle:
            p = P + (k - 1) * Rg;
            break;
          case kOrderListCutStacksDouble:
            p = P + (k - 1) % 2 + ((k - 1) / 2) * 2 * Rg;
            break;
          case kOrderListCutSignatures:
            p = P + (k - 1) % 4 + ((k - 1) / 4) * 4 * Rg;
            break;
          default:
            break;
        }
        pos[k] = p;
        turned[k] = kWhatRotateNone;
      }
      auto shiftFrom = [&](ASInt64 from) {
        for (ASInt64 j = 1; j <= G; ++j)
          if (pos[j] >= from) ++pos[j];
      };
      for (const Token& t : tokens) {
        const ASInt32 at = (ASInt32)P;
        if (!SlotValid(t.page)) {
          // A blank, and so is a slot outside the group: the list was not checked.
          BlankLikeNeighbour(at);
          shiftFrom(P);
        } else if (pos[t.page] == P) {
          turned[t.page] = t.rotate;
        } else if (pos[t.page] > P) {
          const ASInt64 old = pos[t.page];
          PDDocMovePage(work, at - 1, (ASInt32)old);
          for (ASInt64 j = 1; j <= G; ++j)
            if (pos[j] >= P && pos[j] < old) ++pos[j];
          pos[t.page] = P;
          turned[t.page] = t.rotate;
        } else {
          const ASInt64 src = OrderListSlotSourcePage(type, g, t.page, G, padded) - 1;
          if (src >= N || src < 0) {
            Blank(at - 1, lastBlank, -1);
          } else if (slow && (made || scratch)) {
            PDDocInsertAndStampPages(work, at - 1, pristine, (ASInt32)src, 1, PDInsertAll, nullMonitor, nullData,
                                     nullptr, nullptr, nullptr, 0, 0, 0);
          } else {
            PDDocDuplicatePage(work, (ASInt32)pos[t.page], at - 1, 1);
            OrderListRotatePage(work, at, Inverse(turned[t.page]));
          }
          shiftFrom(P);
        }
        // Every placed page takes its token's turn, whatever way it came.
        OrderListRotatePage(work, at, t.rotate);
        ++placed;
        ++P;
      }
      // The pages of the slots no token used, wherever the list type put them.
      std::vector<ASInt64> unused;
      for (ASInt64 k = 1; k <= G; ++k)
        if (pos[k] >= P) unused.push_back(pos[k]);
      // Deleted from the highest index down, so the indices still to delete stay valid.
      std::sort(unused.rbegin(), unused.rend());
      for (ASInt64 p : unused)
        PDDocDeletePagesWithBadStructRecovery(work, (ASInt32)p, (ASInt32)p, nullMonitor, nullData);
      ProgressMonitorSetCurrValue(monitor, (ASInt32)(g + 1), monitorData);
    }
    return true;
  }

  // The test build: the result is appended, then the old pages go. A stop
  // takes away what was appended (the padding too): the document is left
  // with its own pages.
  bool TestBuild() {
    // base is the page count after padding; those pages stay as they are until the end, so src
    // indices into them hold throughout.
    const ASInt64 base = PDDocGetNumPages(work);
    for (ASInt64 g = 0; g * G < base; ++g) {
      if (CancelAsked()) {
        if (!made && PDDocGetNumPages(work) > N)
          PDDocDeletePagesWithBadStructRecovery(work, (ASInt32)N, PDDocGetNumPages(work) - 1, nullMonitor, nullData);
        return false;
      }
      // The tags go only once the build has begun: a stop before it keeps them.
      if (g == 0 && DocHasStructure(work)) RemoveDocStructure(work);
      for (const Token& t : tokens) {
        const ASInt32 last = PDDocGetNumPages(work) - 1;
        // Slots outside the group and padding slots become blanks of the last page's size, with
        // its boxes.
        const ASInt64 src = SlotValid(t.page) ? OrderListSlotSourcePage(type, g, t.page, G, base) - 1 : -1;
        if (src < 0 || src >= base) {
          lastBlank = VisibleSize(work, last);
          Blank(last, lastBlank, last);
        } else {
          PDDocDuplicatePage(work, (ASInt32)src, last, 1);
        }
        OrderListRotatePage(work, last + 1, t.rotate);
        ++placed;
      }
      ProgressMonitorSetCurrValue(monitor, (ASInt32)(g + 1), monitorData);
    }
    // Once every group is appended, the base pages go, leaving only the result.
    PDDocDeletePagesWithBadStructRecovery(work, 0, (ASInt32)base - 1, nullMonitor, nullData);
    return true;
  }
};

}  // namespace

ASUns16 OrderListExecuteInner(AVDoc view, PDDoc doc, const char* text, ASInt32 groupSize, ASUns16 newDoc,
                              EOrderListType type) {
  // Refusals come in this order: no document or list, a group over the limit, an unreadable list,
  // a list of only x. An empty document succeeds at once without doing anything.
  if (view) doc = AVDocGetPDDoc(view);
  if (!doc || !text) return 0;
  if (groupSize > kOrderListMaxGroup) {
    ErrorKey("pagemg.7.grouptoobig");
    return 0;
  }
  SShuffle s;
  char error[kOrderListErrorSize];
  // An unread list or one without pages would delete every page.
  if (!ReadTokens(text, &s.tokens, error)) {
    ErrMessageUTF8(error);
    return 0;
  }
  if (std::none_of(s.tokens.begin(), s.tokens.end(), [](const Token& t) { return t.page != -1; })) {
    ErrorKey("pagemg.7.onlyx");
    return 0;
  }
  s.source = doc;
  s.N = PDDocGetNumPages(doc);
  if (s.N == 0) return 1;
  // Every group gets one page per token; inserts stop at the same number. A
  // list longer than that is the list's fault whatever the document.
  if ((ASInt64)s.tokens.size() > kInsertMaxPages) {
    char text[400];
    FormatMsg(text, sizeof text, "pagemg.7.ordertoolong", "ll", (long)std::min<size_t>(s.tokens.size(), 0x7FFFFFFF),
              (long)kInsertMaxPages);
    ErrMessageUTF8(text);
    return 0;
  }
  // A group size that is not positive makes the whole document one group. With 100 pages in groups
  // of 16 there are 7 groups, and a list of 20 tokens would make 140 pages.
  const ASInt64 groups = groupSize > 0 ? (s.N + groupSize - 1) / groupSize : 1;
  if (groups * (ASInt64)s.tokens.size() > kInsertMaxPages) {
    // The list's doing, told as such: it is used again for every group.
    char text[500];
    FormatMsg(text, sizeof text, "pagemg.7.ordermakestoomany", "llll",
              (long)std::min<ASInt64>(groups * (ASInt64)s.tokens.size(), 0x7FFFFFFF), (long)s.tokens.size(),
              (long)groups, (long)kInsertMaxPages);
    ErrMessageUTF8(text);
    return 0;
  }
  // A group of 1 is Normal whatever the type asked.
  s.type = (type < kOrderListNormal || type > kOrderListCutSignatures || groupSize == 1) ? kOrderListNormal : type;
  s.G = groupSize;
  // With 10 pages in groups of 4, R is 3 and B is 2 blanks.
  s.R = 1;
  ASInt64 B = 0;
  if (s.G > 0) {
    s.R = (s.N + s.G - 1) / s.G;
    B = s.R * s.G - s.N;
  }
  // A slot named twice makes copies; only then can a scratch copy be needed.
  bool duplicates = false;
  if (s.G >= 1) {
    std::vector<char> seen((size_t)s.G + 1, 0);
    for (const Token& t : s.tokens) {
      if (t.page < 1 || t.page > s.G) continue;
      if (seen[t.page]) duplicates = true;
      seen[t.page] = 1;
    }
  }
  s.monitor = StatusBoxGetProgressMonitor(&s.monitorData, 0);
  s.nullMonitor = GetNullProgressMonitor(&s.nullData);
  s.slow = StrIStr(text, "slowcopy") != nullptr;
  s.test = StrIStr(text, "test") != nullptr;
  if (s.G <= 0) s.G = s.N;
  s.h = s.G / 2;
  s.padded = s.N + B;

  ASUns16 result = 1;
  bool progressBegun = false;
  std::vector<ASInt32> picks;
  std::vector<EWhatRotate> turns;
  // Picks runs before Pad, against the padded count, so it already turns down any padding slot.
  const bool picking = newDoc && !s.slow && !s.test && s.Picks(&picks, &turns);
  // A preview's window: the sheets shown, handed to it instead of a window.
  SSheetWindow* window = SheetWindowCurrent();
  DURING
    if (picking && window) {
      // Only the pages those sheets show are copied.
      const ASInt32 total = (ASInt32)picks.size();
      // The sheets shown, as the indices first..last into picks.
      ASInt32 first = 0, last = -1;
      SheetWindowRange(window, total, &first, &last);
      const std::vector<ASInt32> shown(picks.begin() + first, picks.begin() + last + 1);
      const std::vector<EWhatRotate> shownTurns(turns.begin() + first, turns.begin() + last + 1);
      if (!s.CopyPicks(shown, shownTurns)) {
        s.CloseExtras();
        CloseStatusBox();
        ErrorKey("pagemg.7.cancelled");
        E_RETURN(0);
      }
      // std::exchange clears made, so CloseExtras leaves the handed document open.
      SheetWindowTake(window, total, std::exchange(s.made, nullptr));
      CloseStatusBox();
      E_RETURN(1);
    }
    if (picking) {
      if (!s.CopyPicks(picks, turns)) {
        s.CloseExtras();
        CloseStatusBox();
        ErrorKey("pagemg.7.cancelled");
        E_RETURN(0);
      }
      PDDoc shuffled = s.made;
      s.made = nullptr;  // the window owns it now
      OpenTitledWindow(shuffled, "pagemg.7.title.shuffleddoc", ++gShuffledDocNumber);
      CloseStatusBox();
      E_RETURN(1);
    }
    // Each copy of the document is a fifth of the run on the status line;
    // the shuffle, which grows faster than the book, has the rest.
    if (s.slow && !s.test && duplicates && (!newDoc || DocHasStructure(doc))) {
      SStatusBoxPart part(20, 100);
      SetStatusBoxTextUtf8(Msg("pagemg.7.status.copyingdoc"));
      s.scratch = PDDocCreatePerhapsClonePDFX(doc);
      if (!s.scratch) ASRaise(genErrNoMemory);
      if (!CopyAllPagesStamped(s.scratch, doc, 0)) {
        s.CloseExtras();
        CloseStatusBox();
        ErrorKey("pagemg.7.cancelled");
        E_RETURN(0);
      }
      RemoveDocStructure(s.scratch);
    }
    s.pristine = s.scratch ? s.scratch : doc;
    s.work = doc;
    // Copied from pristine, so it is untagged whenever a scratch copy was made.
    if (newDoc) {
      SStatusBoxPart part(20, 100);
      SetStatusBoxTextUtf8(Msg("pagemg.7.status.copyingdoc"));
      s.made = PDDocCreatePerhapsClonePDFX(s.pristine);
      if (!s.made) ASRaise(genErrNoMemory);
      if (!CopyAllPagesStamped(s.made, s.pristine, gRemoveStructureInNewDoc)) {
        s.CloseExtras();
        CloseStatusBox();
        ErrorKey("pagemg.7.cancelled");
        E_RETURN(0);
      }
      SayCopyUntagged(doc);
      s.work = s.made;
    }
    s.Pad();
    SetStatusBoxTextUtf8(Msg("pagemg.7.status.shuffling"));
    ProgressMonitorBegin(s.monitor, s.monitorData);
    progressBegun = true;
    // The progress runs from 0 to R, one step per group.
    ProgressMonitorSetDuration(s.monitor, (ASInt32)s.R, s.monitorData);
    const bool finished = s.test ? s.TestBuild() : s.InPlace();
    if (!finished) {
      result = 0;
      // An in-place stop without test shows no message here.
      if (s.made || s.test) ErrorKey("pagemg.7.cancelled");
      s.CloseExtras();
    } else if (s.made && window) {
      // Made whole (blanks or pages twice): the sheets shown are kept.
      PDDoc shuffled = std::exchange(s.made, nullptr);
      // Only first..last are kept: with 12 pages and the range 4..7, pages 8..11 go first and then
      // 0..3, the tail first so the head's indices hold.
      const ASInt32 total = PDDocGetNumPages(shuffled);
      ASInt32 first = 0, last = -1;
      if (!SheetWindowRange(window, total, &first, &last)) first = last = total;
      if (last + 1 < total) PDDocDeletePages(shuffled, last + 1, total - 1, nullptr, nullptr);
      if (first > 0) PDDocDeletePages(shuffled, 0, std::min(first, total) - 1, nullptr, nullptr);
      SheetWindowTake(window, total, shuffled);
    } else if (s.made) {
      PDDoc shuffled = s.made;
      s.made = nullptr;  // the window owns it now
      OpenTitledWindow(shuffled, "pagemg.7.title.shuffleddoc", ++gShuffledDocNumber);
    }
    s.CloseExtras();
    CloseStatusBox();
    ProgressMonitorEnd(s.monitor, s.monitorData);
  HANDLER
    CloseStatusBox();
    if (progressBegun) ProgressMonitorEnd(s.monitor, s.monitorData);
    // A new document is closed, leaving the user's document untouched. In place, the message gives
    // the count of pages placed before the failure.
    if (s.made) {
      PDDocClose(s.made);
      s.made = nullptr;
    } else {
      char text2[600];
      FormatMsg(text2, sizeof text2, "pagemg.7.errorprogress", "d", (int)s.placed);
      ErrMessageUTF8(text2);
    }
    s.CloseExtras();
    RERAISE();
  END_HANDLER
  return result;
}

ASUns16 OrderListExecuteFromCab(AVDoc view, PDDoc doc, SKCab* params) {
  // A missing list is refused like a list of only x tokens.
  const char* text = KCabGetString(params, "Order");
  if (!text) {
    ErrorKey("pagemg.7.onlyx");
    return 0;
  }
  const ASInt32 groupSize = KCabGetInt(params, "GroupSize", 16);
  // A last group only partly there is filled out with blanks: said once the
  // run is done (counted first, as an in-place run changes the pages).
  const ASInt32 pages = doc ? PDDocGetNumPages(doc) : 0;
  char note[600] = "";
  // With 10 pages in groups of 4, the note tells of 3 groups, 2 pages in the last and 2 blanks; it
  // is shown only after a run that succeeded.
  if (groupSize > 1 && pages > 0 && pages % groupSize != 0)
    FormatMsg(note, sizeof note, "pagemg.7.note.partlastgroup", "ddddd", (int)pages, (int)((pages - 1) / groupSize + 1),
              (int)groupSize, (int)(pages % groupSize), (int)(groupSize - pages % groupSize));
  const ASUns16 done =
      OrderListExecuteInner(view, doc, text, groupSize, KCabGetBool(params, "NewDoc", 0), OrderListTypeFromCab(params));
  if (done && note[0]) NoteMessageUTF8(note);
  return done;
}

ASInt32 ShuffleCallBackStart(SKCab* run, SKCab* /*args*/) {
  // A missing "Params" or a refused or stopped run marks the process cancelled.
  SKCab* params = KCabGetCab(run, "Params");
  const ASUns16 done =
      params ? OrderListExecuteFromCab(ProcManGetSourceAVDoc(run), ProcManGetSourcePDDoc(run), params) : 0;
  if (!done) ProcManMarkCancelProcess(run, nullptr);
  return done;
}

void ShuffleFillProcessControlCab(SKCab* control) {
  // The start callback is the only entry made in the control cab.
  KCabPutFunctionPointerNamedType(control, "Control:Start", kProcManCallbackType, (KCabFunctionPointer)ShuffleStartProc,
                                  nullptr);
}

const SKCabEnumWord* OrderListParamWords(const char* key) {
  // Only "Type" has words; any other key, or null, gives null.
  if (!key) return nullptr;
  if (std::strcmp(key, "Type") == 0) return kTypeWords;
  return nullptr;
}
