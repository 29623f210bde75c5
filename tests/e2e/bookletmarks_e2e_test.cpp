// Booklet crop marks stand at the trim corners of the pages as placed, over
// every sizing, with and without scaling and in every alignment: each
// corner has its vertical and horizontal mark, every mark lines up with a
// placed page's edge and stays off the pages, and where the two pages meet
// at the spine its marks stand between them. The sheets' own record of
// where each page went (the placed box of each page) is read from the
// content with qpdf.
#include <gtest/gtest.h>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/Shell.h"
#include "support/TempDir.h"

namespace {

using kvtest::Shell;
using Outcome = kvtest::ShellOutcome;

struct Box {
  double l, b, r, t;
};
struct Segment {
  double x1, y1, x2, y2;
};

struct Sheet {
  Box media;
  std::vector<Box> pages;
  std::vector<Segment> marks;
};

std::vector<Sheet> ReadSheets(const std::string& path) {
  std::vector<Sheet> sheets;
  QPDF pdf;
  pdf.processFile(path.c_str());
  const std::regex placed("/KRVL_imposed_1 <<[^>]*/BBox \\[ ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) \\]");
  const std::regex line("([-0-9.]+) ([-0-9.]+) m ([-0-9.]+) ([-0-9.]+) l S");
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    Sheet sheet;
    const QPDFObjectHandle::Rectangle m = page.getMediaBox().getArrayAsRectangle();
    sheet.media = Box{m.llx, m.lly, m.urx, m.ury};
    Pl_Buffer sink("content");
    page.pipeContents(&sink);
    std::unique_ptr<Buffer> bytes(sink.getBuffer());
    const std::string content(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
    for (std::sregex_iterator i(content.begin(), content.end(), placed), end; i != end; ++i)
      sheet.pages.push_back(Box{std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), std::stod((*i)[4])});
    const std::string open = "/KRVL_regmark BMC";
    for (size_t at = content.find(open); at != std::string::npos; at = content.find(open, at + 1)) {
      const size_t stop = content.find("\nQ\nEMC", at);
      const std::string block = content.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
      for (std::sregex_iterator i(block.begin(), block.end(), line), end; i != end; ++i)
        sheet.marks.push_back(Segment{std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), std::stod((*i)[4])});
    }
    sheets.push_back(sheet);
  }
  return sheets;
}

bool Near(double a, double b) { return std::fabs(a - b) < 0.05; }

struct MarksCase {
  const char* name;
  const char* args;
  bool room;  // the room round the pages holds the marks: every mark is on its sheet
};

void PrintTo(const MarksCase& c, std::ostream* os) { *os << c.name; }

class BookletCropMarks : public ::testing::TestWithParam<MarksCase> {
 protected:
  Outcome Kvhost(const std::string& args) {
    return Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost --quiet --static-id --prefs " + dir.path() + " " + args);
  }
  kvtest::TempDir dir;
};

TEST_P(BookletCropMarks, StandAtTheTrimCornersOfThePlacedPages) {
  const MarksCase& c = GetParam();
  const std::string in = dir.file("a5.pdf"), out = dir.file("out.pdf");
  Outcome r = Kvhost("--set Count=8 --set UseSize=A5 --command CreateSample --save " + in);
  ASSERT_EQ(0, r.status) << r.out;
  for (const char* align : {"CentrePages", "CentreSpine", "BottomLeft"}) {
    SCOPED_TRACE(align);
    r = Kvhost(std::string("--set Paginate=Single --set CropMarks=1 ") + c.args + " --set Align=" + align +
               " --command SimpleBooklet --save " + out + " " + in);
    ASSERT_EQ(0, r.status) << r.out;
    const std::vector<Sheet> sheets = ReadSheets(out);
    ASSERT_EQ(4u, sheets.size());
    for (size_t s = 0; s < sheets.size(); ++s) {
      SCOPED_TRACE("sheet " + std::to_string(s + 1));
      const Sheet& sheet = sheets[s];
      ASSERT_EQ(2u, sheet.pages.size());
      for (const Segment& g : sheet.marks) {
        const bool vertical = Near(g.x1, g.x2), horizontal = Near(g.y1, g.y2);
        ASSERT_TRUE(vertical != horizontal) << g.x1 << " " << g.y1 << " " << g.x2 << " " << g.y2;
        bool onAnEdge = false;
        for (const Box& p : sheet.pages) {
          if (vertical && (Near(g.x1, p.l) || Near(g.x1, p.r)))
            onAnEdge |= std::fmin(g.y1, g.y2) >= p.t - 0.05 || std::fmax(g.y1, g.y2) <= p.b + 0.05;
          if (horizontal && (Near(g.y1, p.b) || Near(g.y1, p.t)))
            onAnEdge |= std::fmin(g.x1, g.x2) >= p.r - 0.05 || std::fmax(g.x1, g.x2) <= p.l + 0.05;
        }
        EXPECT_TRUE(onAnEdge) << "a mark off every page's edge: " << g.x1 << " " << g.y1 << " " << g.x2 << " " << g.y2;
        // Pages put in the sheet's corner without a margin have their marks off it.
        if (c.room && (std::string(align) != "BottomLeft" || std::string(c.args).find("Margin") != std::string::npos)) {
          for (double x : {g.x1, g.x2}) EXPECT_TRUE(x >= sheet.media.l && x <= sheet.media.r) << x;
          for (double y : {g.y1, g.y2}) EXPECT_TRUE(y >= sheet.media.b && y <= sheet.media.t) << y;
        }
      }
      // Each corner of each page has its marks; a horizontal one only where
      // the other page does not stand beside that edge.
      for (size_t k = 0; k < 2; ++k) {
        const Box& p = sheet.pages[k];
        const Box& o = sheet.pages[1 - k];
        for (double x : {p.l, p.r})
          for (double y : {p.b, p.t}) {
            const bool below = y == p.b, left = x == p.l;
            bool v = false, h = false;
            for (const Segment& g : sheet.marks) {
              if (Near(g.x1, x) && Near(g.x2, x))
                v |= below ? std::fmax(g.y1, g.y2) <= y + 0.05 : std::fmin(g.y1, g.y2) >= y - 0.05;
              if (Near(g.y1, y) && Near(g.y2, y))
                h |= left ? std::fmax(g.x1, g.x2) <= x + 0.05 : std::fmin(g.x1, g.x2) >= x - 0.05;
            }
            EXPECT_TRUE(v) << "page " << k << " corner " << x << ", " << y;
            const bool spine = left ? o.r <= x + 0.05 && x - o.r < 40 : o.l >= x - 0.05 && o.l - x < 40;
            EXPECT_TRUE(spine || h) << "page " << k << " corner " << x << ", " << y;
          }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizings, BookletCropMarks,
    ::testing::Values(
        MarksCase{"Sufficient", "--set Sizing=Sufficient --set Margin=36", true},
        MarksCase{"SufficientNoScale", "--set Sizing=Sufficient --set Margin=36 --set NoScale=1", true},
        MarksCase{"A4Wide", "--set Sizing=A4Wide --set Margin=36", true},
        MarksCase{"A4WideNoScale", "--set Sizing=A4Wide --set NoScale=1", false},
        MarksCase{"CustomA3", "--set Sizing=Custom --set Page=A3 --set PageOrientation=Wide --set Margin=36", true},
        MarksCase{"CustomA3NoScale", "--set Sizing=Custom --set Page=A3 --set PageOrientation=Wide --set NoScale=1",
                  true},
        MarksCase{"CustomSRA3NoScale", "--set Sizing=Custom --set Page=SRA3 --set PageOrientation=Wide --set NoScale=1",
                  true}),
    [](const ::testing::TestParamInfo<MarksCase>& info) { return std::string(info.param.name); });

}  // namespace
