// The page names a document by its id (in its addresses and messages): a
// closed document's id names no document again, though the allocator may
// put a new one where the closed one was.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fixtures/Fixtures.h"
#include "host/AV.h"
#include "support/HostPdf.h"
#include "support/TempDir.h"
#include "viewer/ViewerInternal.h"

namespace {

// The ids the page is told of.
std::set<uint64_t> PublishedIds() {
  std::set<uint64_t> ids;
  for (const auto& d : ViewerDocsJson()) ids.insert(d["id"].get<uint64_t>());
  return ids;
}

}  // namespace

TEST(ViewerDocIds, AClosedDocumentsIdNeverNamesANewOne) {
  kvtest::TempDir dir;
  const std::string file = dir.file("a.pdf");
  kvfix::WriteSimple(file, 2);
  ViewerTrackDocIds(true);
  // One document stays open throughout, and a hundred come and go, each
  // closed before the next opens: each the same size, so the allocator
  // has every reason to put the next where the last was.
  AVDoc kept = AVDocOpenFromPDDoc(kvtest::OpenPdf(file), nullptr);
  const uint64_t keptId = ViewerDocId(kept);
  std::vector<uint64_t> gone;
  std::set<AVDoc> places;
  int samePlace = 0;
  for (int i = 0; i < 100; ++i) {
    AVDoc doc = AVDocOpenFromPDDoc(kvtest::OpenPdf(file), nullptr);
    samePlace += places.insert(doc).second ? 0 : 1;
    const uint64_t id = ViewerDocId(doc);
    EXPECT_EQ(id, ViewerDocId(doc)) << "an open document keeps its id";
    EXPECT_NE(id, keptId);
    EXPECT_EQ(doc, ViewerDocById(id));
    EXPECT_EQ((std::set<uint64_t>{keptId, id}), PublishedIds());
    for (uint64_t old : gone) {
      EXPECT_NE(old, id) << "document " << i << " took the id of a closed one";
      EXPECT_EQ(nullptr, ViewerDocById(old)) << "the closed document's id " << old << " names an open one";
    }
    gone.push_back(id);
    AVDocClose(doc, 1);
  }
  EXPECT_EQ(kept, ViewerDocById(keptId)) << "the document that stayed keeps its id";
  EXPECT_EQ(std::set<uint64_t>{keptId}, PublishedIds());
  // Said, not asserted: whether this build's allocator reused a place,
  // which an id made of the address would have given twice.
  RecordProperty("documents opened where a closed one was", samePlace);
  AVDocClose(kept, 1);
  ViewerTrackDocIds(false);
  AVAppShutdown();
}
