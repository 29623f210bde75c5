// The icons and pictures the dialogs name by resource id are in the build's
// bundle as PNG images that decode, drawn at twice the item's size. A dialog
// that names an image the bundle lacks shows an empty dotted box instead.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <set>
#include <string>

#include "PlugInTestSupport.h"
#include "platform/Pf.h"

namespace {

struct Art {
  int id;
  const char* shownIn;
  int width, height;  // the item's size in the dialog
};

// Icons are 32 by 32 in the layout; pictures have the size their dialog forces.
constexpr Art kArt[] = {
    {104, "alerts, about, help, preferences, bleed prompt", 32, 32},
    {105, "booklet wizard", 32, 32},
    {113, "even and odd pages", 32, 32},
    {117, "trim and shift, creep assistant", 32, 32},
    {130, "shuffle and its assistant", 32, 32},
    {138, "new background", 32, 32},
    {141, "record and play back", 32, 32},
    {155, "crop-mark setup", 32, 32},
    {118, "n-up wizard", 240, 100},
    {127, "step-and-repeat wizard", 240, 100},
    {147, "about box, classic mode", 250, 145},
    {170, "booklet alignment: centre the pages", 213, 143},
    {171, "booklet alignment: against the fold", 213, 143},
    {172, "booklet alignment: bottom left", 213, 143},
};

struct Reader {
  const uint8_t* data;
  size_t size, at;
};

cairo_status_t Read(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  if (length > r->size - r->at) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

TEST(DialogArt, EveryIconAndPictureIsADecodablePngAtTwiceItsItemSize) {
  PfBundleSetResourcesFolder(kvtest::PlugInSession::BundleResources().c_str());
  for (const Art& art : kArt) {
    SCOPED_TRACE("resource " + std::to_string(art.id) + " (" + art.shownIn + ")");
    PfHandle h = PfBundleLoadResourceById("png", art.id);
    ASSERT_NE(nullptr, h) << "the bundle has no png/" << art.id;
    const auto* bytes = static_cast<const uint8_t*>(PfHandleData(h));
    const size_t size = (size_t)PfGetHandleSize(h);

    // What the platform reads from the header, as the viewer does.
    SPfImageInfo info;
    EXPECT_TRUE(PfImageIdentify(bytes, size, &info));
    EXPECT_EQ(kPfImagePNG, info.kind);
    EXPECT_EQ(2 * art.width, info.width);
    EXPECT_EQ(2 * art.height, info.height);

    // Decoded whole by another reader: it has the same size and shows
    // something: more than one colour where it is opaque.
    Reader reader{bytes, size, 0};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(Read, &reader);
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(image));
    EXPECT_EQ(2 * art.width, cairo_image_surface_get_width(image));
    EXPECT_EQ(2 * art.height, cairo_image_surface_get_height(image));
    cairo_surface_flush(image);
    const unsigned char* pixels = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    std::set<uint32_t> opaque;
    for (int y = 0; y < cairo_image_surface_get_height(image); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, pixels + (size_t)y * stride + (size_t)x * 4, 4);
        if ((pixel >> 24) == 0xFF) opaque.insert(pixel);
      }
    EXPECT_GE(opaque.size(), 2u) << "an empty or flat image";
    cairo_surface_destroy(image);
    PfDisposeHandle(h);
  }
}

TEST(DialogArt, AnIdTheBundleLacksIsNotFound) {
  // The check above would pass on a folder that answers any id.
  PfBundleSetResourcesFolder(kvtest::PlugInSession::BundleResources().c_str());
  for (int id : {0, 103, 119, 173}) EXPECT_EQ(nullptr, PfBundleLoadResourceById("png", id)) << id;
}

}  // namespace
