// The sheet preview: some of the sheets a command would make from a document
// with given parameters, made for looking at before the command runs. The
// command dialogs and kvhost's --preview both come here, so that what a
// person sees is what the command makes.
//
// SheetPreviewMake(key, params, source, currentPage, first, count):
//   key     the command's key (Nup, SimpleBooklet, Shuffle, EvenOddShuffle,
//           TrimAndShift, InsertBlanks, Join2Pages, ReversePageOrder, ...);
//   params  the cabinet the command would run with (read, never changed);
//   source  the document it would run on (null for a command that needs
//           none, as InsertBlanks into a new document);
//   currentPage  the 0-based page the person's view of source shows, which
//           commands that work from the current page take (Join2Pages,
//           InsertBlanks before or after it, a CurrentPage range); -1 none;
//   first   the 0-based index of the first sheet wanted; count how many.
// The answer (never null; the caller releases it with SheetPreviewRelease):
//   total    N, the number of sheets the command would make: the page count
//            of its result (fronts and backs both count; backs the command
//            puts into a document of their own are counted after the
//            fronts, as Backs After orders them);
//   sheets   a scratch document holding sheets first .. first+made-1 of the
//            result, in order, or null when none was made. It is never shown,
//            put into a window, saved or given a history item; the caller
//            may draw or save a copy of it and must not keep it past release;
//   first    the index of the first sheet made (the one asked for; none is
//            made when it is at or beyond N);
//   made     how many were made: count, fewer at the end of the result;
//   sides    one side per sheet made: a front or a back for sheets printed
//            on both sides (booklets other than single-sided cut stacks; n-up
//            with backs mirrored), kSheetSideOnly elsewhere;
//   refusal  when the command would refuse the values or the document: the
//            words it gives (its errors, one per line), and no sheet; empty
//            otherwise;
//   notes    the warnings and notes the run gives of these sheets, one per
//            line (one that only reading every page of the document could
//            give, as of filled form fields, is left to the run);
//   messages every message of the run in order, with its EAutoMessageType
//            (foundation/Alerts.h), for a caller that says them as a run does.
// The command runs as the menus and kvhost run it (interactive, on the view's
// page), with every question answered by its default.
// The source document is not changed and not marked changed, no remembered
// parameter or preference changes, nothing is added to the command history,
// and no message reaches the user: every message of the run is in refusal
// or notes; no status box opens and no cancel is asked of the person.
// With abandonOnInput the making gives way to the person: when their input
// is queued (PfInputPending) before, between the pages and sheets the run
// polls its cancel at, or after, nothing of it is kept and the answer says
// abandoned (with no sheet, total, refusal or message), for the next
// change to make its own. A host error in the run is a refusal in the host's
// words; one before it (out of memory while copying) passes out, nothing left behind. Cost: a command whose definition
// says "Control:Props:TakesSheetWindow" (a bool, or a property of its parameters: Nup, SimpleBooklet, TrimAndShift,
// Shuffle, Join2Pages, InsertBlanks of blank pages) plans the whole result as the run
// does and makes only the sheets asked for, through the run's own placing
// (foundation/SheetWindow.h), on the person's document, which that road only
// reads: reading the page sizes (kept for the next preview of the same
// document while it does not change), or walking the pages, once (a shuffle with
// blanks or pages twice is still made whole). The others run on a copy of
// the whole document.
#pragma once

#include <string>
#include <vector>

#include "host/AS.h"
#include "host/PD.h"

struct SKCab;

enum ESheetSide : ASInt32 { kSheetSideOnly = 0, kSheetSideFront = 1, kSheetSideBack = 2 };

struct SSheetPreviewMessage {
  ASInt32 type;
  std::string text;
};

struct SSheetPreview {
  ASInt32 total = 0;
  PDDoc sheets = nullptr;
  ASInt32 first = 0;
  ASInt32 made = 0;
  std::vector<ESheetSide> sides;
  std::string refusal;
  std::string notes;
  std::vector<SSheetPreviewMessage> messages;
  bool abandoned = false;
};

SSheetPreview* SheetPreviewMake(ASAtom key, SKCab* params, PDDoc source, ASInt32 currentPage, ASInt32 first,
                                ASInt32 count, bool abandonOnInput = false);
// Closes the scratch document and frees the answer; null does nothing.
void SheetPreviewRelease(SSheetPreview* preview);
// "front", "back" or "" for the side.
const char* SheetSideWord(ESheetSide side);
