// What the viewer's parts share inside the viewer folder.
#pragma once

#include <nlohmann/json.hpp>

#include "host/AV.h"
#include "platform/Pf.h"

struct SViewerAssets;

// Each reads the state on the plug-in's thread; what the page fetches by
// address (images, previews) is made into assets as it is met.
// The platform's windows, front to back, with their controls and the
// drawing of their user items (PROTOCOL.md, "windows").
nlohmann::json ViewerWindowsJson(SViewerAssets& assets);
// The host's menu bar as it is now, enabled states computed (the plug-in's
// procedures run: only on the plug-in's thread, between commands).
nlohmann::json ViewerMenusJson();
nlohmann::json ViewerToolbarJson(SViewerAssets& assets);
nlohmann::json ViewerDocsJson();
// The document's id as the page knows it, and back (null when none is open):
// a counter, never reused, kept while ViewerTrackDocIds is on (from the
// viewer's start to its stop).
void ViewerTrackDocIds(bool on);
uint64_t ViewerDocId(AVDoc doc);
AVDoc ViewerDocById(uint64_t id);
// Where the person put the document's window (x, y, width, height on the
// desktop, title bar included): its window's frame, published with the
// document from then on.
void ViewerSetDocFrame(AVDoc doc, int32_t x, int32_t y, int32_t width, int32_t height);
// The document's revision: grows with every change.
uint64_t ViewerDocRevision(AVDoc doc);
// A modal window (alert or modal dialog) is up and visible.
bool ViewerModalUp();
// A preview control's PDF object as the page draws it: {url, box} of a
// one-page PDF written on this thread and served under /obj/ (cached by
// object and document revision), or null when it cannot be shown.
nlohmann::json ViewerPdfObjectJson(SViewerAssets& assets, const PfDrawOp& op);
// The address under which the server hands out a PNG or JPEG (/img/HASH.png
// or .jpg, named by its bytes), or empty when the bytes are neither.
std::string ViewerImageUrl(SViewerAssets& assets, const uint8_t* bytes, size_t size);
// A dialog's icon or picture item: the address of its resource's image
// (png/ID or jpg/ID of the plug-in's resources), or empty.
std::string ViewerResourceImageUrl(SViewerAssets& assets, int32_t resId);
