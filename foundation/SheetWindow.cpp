/*
 * Holds the single open preview window in a file-level pointer and works out which of a result's
 * sheets it covers.
 */
#include "foundation/SheetWindow.h"

#include <algorithm>

namespace {

SSheetWindow* gSheetWindow = nullptr;

}  // namespace

SSheetWindow* SheetWindowCurrent() { return gSheetWindow; }

SSheetWindow* SheetWindowSet(SSheetWindow* window) {
  SSheetWindow* before = gSheetWindow;
  gSheetWindow = window;
  return before;
}

bool SheetWindowRange(const SSheetWindow* window, ASInt32 total, ASInt32* from, ASInt32* to) {
  if (!window || window->count <= 0 || window->first < 0 || window->first >= total) return false;
  *from = window->first;
  *to = (ASInt32)std::min<ASInt64>((ASInt64)window->first + window->count - 1, total - 1);
  return true;
}

void SheetWindowTake(SSheetWindow* window, ASInt32 total, PDDoc sheets) {
  window->taken = true;
  window->total = total;
  window->sheets = sheets;
  window->made = sheets ? PDDocGetNumPages(sheets) : 0;
}
