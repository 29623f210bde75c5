// Alerts as platform windows the page draws (the host's alert presenter),
// and how an alert's text is kept within what a static text holds.
#include <algorithm>
#include <string>
#include <vector>

#include "viewer/ViewerSession.h"

namespace {

// Text of at most `most` bytes: a longer one keeps its first `head` bytes and
// its end, with an ellipsis between, cut between UTF-8 characters.
std::string CutMiddle(const std::string& text, size_t most, size_t head) {
  if (text.size() <= most) return text;
  size_t tail = text.size() - (most - head - 3);
  while (head > 0 && ((unsigned char)text[head] & 0xC0) == 0x80) --head;
  while (tail < text.size() && ((unsigned char)text[tail] & 0xC0) == 0x80) ++tail;
  return text.substr(0, head) + "\u2026" + text.substr(tail);
}

}  // namespace

// An alert as a platform window: the message over its buttons, the first
// button the default one on the right; a modal loop until one is pressed.
ASInt32 ViewerPresentAlert(const AVAlertRecord* alert, void* data) {
  SViewerSession& v = *static_cast<SViewerSession*>(data);
  const int32_t width = 420, margin = 16, buttonW = 96, buttonH = 20;
  // A static text holds 255 bytes: a longer message loses its middle (most
  // often a long path), never its end, which says what to do.
  const std::string message = CutMiddle(alert->message, 255, 100);
  int32_t textW = 0, textH = 0;
  PfMeasureBlockUTF8(kPfSystemFont, message.c_str(), message.size(), width - 2 * margin, &textW, &textH);
  const int32_t height = margin + textH + margin + buttonH + margin;
  const int32_t count = (int32_t)alert->buttons.size();
  std::vector<uint8_t> list(2 + (size_t)(count + 1) * (14 + 256 + 1));
  size_t at = 2;
  int32_t right = width - margin;
  for (int32_t b = 0; b < count; ++b) {
    const std::string& t = alert->buttons[(size_t)b];
    PfRect r{height - margin - buttonH, right - buttonW, height - margin, right};
    at += PfItemListWriteItem(&list[at], kPfButtonItem, r, t.data(), (uint8_t)std::min<size_t>(t.size(), 255));
    right -= buttonW + 12;
  }
  PfRect tr{margin, margin, margin + textH, width - margin};
  at += PfItemListWriteItem(&list[at], kPfStaticTextItem, tr, message.data(), (uint8_t)message.size());
  list[0] = (uint8_t)(count >> 8);
  list[1] = (uint8_t)(count & 0xFF);  // items minus one: the buttons and the text
  PfRect desk = PfDesktopGrayBounds();
  const int32_t left = desk.left + (desk.right - desk.left - width) / 2;
  const int32_t top = desk.top + (desk.bottom - desk.top - height) / 3;
  PfRect bounds{top, left, top + height, left + width};
  const std::string title = alert->title.empty() ? v.options.product : alert->title;
  PfDialogRef d = PfNewDialog(bounds, title.c_str(), true, kPfMovableModalProc, true, false, 0,
                              PfNewHandleFromData(list.data(), at), 0);
  if (!d) return 1;
  PfSetWindowClass(PfGetDialogWindow(d), kPfMovableAlertWindowClass);
  PfSetDialogDefaultItem(d, 1);
  // Escape takes the last button (Cancel, or No); an alert with one button
  // is only read, and Escape answers it as Return does.
  PfSetDialogCancelItem(d, (int16_t)count);
  PfSelectWindow(PfGetDialogWindow(d));
  int16_t hit = 0;
  while (hit < 1 || hit > count) {
    if (v.quit) {
      hit = (int16_t)(count > 1 ? count : 1);
      break;
    }
    PfModalDialog(nullptr, &hit);
  }
  PfDisposeDialog(d);
  v.dirty = true;
  return hit;
}

void ViewerNote(const std::string& text) { AVAlert(AVAlertIconError, text.c_str(), "OK", nullptr, nullptr, 0); }

// A path as an alert names it: a long one keeps its start and its file name,
// so the reason after it still fits.
std::string ViewerShortPath(const std::string& path) { return CutMiddle(path, 120, 40); }
