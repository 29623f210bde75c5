// A preview's window on an imposition's result. While one is open, the
// engine's roads that know it plan the whole result as a run does (from the
// page sizes), make only the sheets first .. first+count-1, through the same
// placing as the run, into a document of their own that no window shows,
// and say how many sheets the whole result has. Only the source pages those
// sheets show are copied, so a preview of a thick document costs little more
// than reading its page sizes. The source document is read, never changed.
// The frame's sheet preview (frame/SheetPreview.h) opens it round one run.
#pragma once

#include <vector>

#include "host/AS.h"
#include "host/PD.h"

struct SSheetWindow {
  ASInt32 first = 0;  // 0-based, the first sheet wanted
  ASInt32 count = 0;  // how many
  // Set by the road that took it:
  bool taken = false;
  ASInt32 total = 0;       // the sheets of the whole result
  ASInt32 made = 0;        // the sheets in sheets
  PDDoc sheets = nullptr;  // null when none was made; its closing is the opener's
  // The page sizes the run read (of sizesOf, by the box sizesWhich names),
  // kept for its later readings: the document does not change in a preview.
  PDDoc sizesOf = nullptr;
  ASInt32 sizesWhich = -1;
  ASBool sizesAllSame = 0;
  std::vector<ASFixedPoint> sizes;
};

// The open window, null during an ordinary run.
SSheetWindow* SheetWindowCurrent();
// Opens window (null closes it); returns the one open before.
SSheetWindow* SheetWindowSet(SSheetWindow* window);

// The sheets of the window within a result of total sheets: *from and *to
// (inclusive); false when none of them is in it.
bool SheetWindowRange(const SSheetWindow* window, ASInt32 total, ASInt32* from, ASInt32* to);
// The road hands its document of the window's sheets over (null: none).
void SheetWindowTake(SSheetWindow* window, ASInt32 total, PDDoc sheets);
