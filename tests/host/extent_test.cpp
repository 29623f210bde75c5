// The extent of what a page draws: each kind of mark alone on a page, and
// the binding fixture's page numbers; the measure leaves the file as it was.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/BindingFixtures.h"
#include "support/HostPdf.h"
#include "support/TempDir.h"

using namespace kvtest;

TEST(ExtentTest, EachMarkIsMeasuredAtItsBox) {
  TempDir dir;
  kvfix::WriteExtentPages(dir.file("e.pdf"));
  ScopedDoc doc(OpenPdf(dir.file("e.pdf")));
  ASSERT_EQ((ASInt32)kvfix::kExtentPages.size(), PDDocGetNumPages(doc));
  for (size_t i = 0; i < kvfix::kExtentPages.size(); ++i) {
    const kvfix::ExtentExpect& e = kvfix::kExtentPages[i];
    SCOPED_TRACE(e.what);
    ScopedPage page(doc, (ASInt32)i);
    ASFixedRect box{1, 2, 3, 4};
    ASBool measured = 0;
    EXPECT_EQ(0, ErrorOf([&] { measured = PDPageGetContentExtent(page, e.leaveOut, &box); }));
    ASSERT_EQ(e.measured, measured != 0);
    if (!e.measured) {
      EXPECT_EQ(1, box.left);  // untouched
      continue;
    }
    const double slack = kvfix::kExtentSlack + 1.0 / 65536;
    EXPECT_NEAR(e.box[0], Pt(box.left), slack);
    EXPECT_NEAR(e.box[1], Pt(box.bottom), slack);
    EXPECT_NEAR(e.box[2], Pt(box.right), slack);
    EXPECT_NEAR(e.box[3], Pt(box.top), slack);
  }
}

// The page number is the mark nearest the binding edge: left of an odd
// page, right of an even one, at the gap the fixture gives, once the
// background that bleeds there is left out.
TEST(ExtentTest, ThePageNumberNearTheBindingEdgeBoundsIt) {
  TempDir dir;
  kvfix::WriteBindingEdge(dir.file("b.pdf"), 12);
  ScopedDoc doc(OpenPdf(dir.file("b.pdf")));
  for (ASInt32 i = 0; i < 12; ++i) {
    SCOPED_TRACE(i + 1);
    ScopedPage page(doc, i);
    ASFixedRect box;
    const bool odd = i % 2 == 0;
    ASSERT_TRUE(PDPageGetContentExtent(page, odd ? PDExtentLeaveOutLeft : PDExtentLeaveOutRight, &box));
    if (odd) EXPECT_NEAR(kvfix::kBindingNumberGap, Pt(box.left), 0.01);
    else EXPECT_NEAR(kvfix::kA5Width - kvfix::kBindingNumberGap, Pt(box.right), 0.01);
    ASSERT_TRUE(PDPageGetContentExtent(page, 0, &box));
    EXPECT_EQ(0, odd ? box.left : box.right - ASFloatToFixed(kvfix::kA5Width)) << "the background, kept";
  }
}

TEST(ExtentTest, MeasuringLeavesTheFileAsItWas) {
  TempDir dir;
  kvfix::WriteExtentPages(dir.file("e.pdf"));
  {
    ScopedDoc doc(OpenPdf(dir.file("e.pdf")));
    SavePdf(doc, dir.file("unmeasured.pdf"));
  }
  ScopedDoc doc(OpenPdf(dir.file("e.pdf")));
  for (ASInt32 i = 0; i < PDDocGetNumPages(doc); ++i) {
    ScopedPage page(doc, i);
    ASFixedRect box;
    PDPageGetContentExtent(page, PDExtentLeaveOutLeft, &box);
  }
  EXPECT_FALSE(PDDocGetFlags(doc) & PDDocNeedsSave);
  SavePdf(doc, dir.file("measured.pdf"));
  EXPECT_EQ(ReadWholeFile(dir.file("unmeasured.pdf")), ReadWholeFile(dir.file("measured.pdf")));
}
