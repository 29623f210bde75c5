/*
 * Exercises the host's Cos object layer. It covers scalars and containers made direct or indirect,
 * number readers that convert and saturate, errors for wrong types, dictionary and array editing,
 * enumeration while the container changes, value semantics of direct containers, equality and
 * hashing, streams built from memory, file slices and other streams, damaged streams, document
 * state, slot reuse, cross-document rules and change counts. Each test works in a fresh PDDoc from
 * the CosTest fixture. The fixture closes that document afterwards and checks that every ASStm
 * opened during the test was closed. Saved files are read back with qpdf to check what the host
 * wrote.
 */
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/HostPdf.h"
#include "support/TempDir.h"

using namespace kvtest;

namespace {

ASAtom A(const char* s) { return ASAtomFromString(s); }

class CosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pd = PDDocCreate();
    doc = PDDocGetCosDoc(pd);
  }
  // A test may close pd itself and set it to null. The stream count check fails if any ASStm the
  // test opened is still open.
  void TearDown() override {
    if (pd) PDDocClose(pd);
    EXPECT_EQ(0, ASStmOpenCount());
  }
  PDDoc pd = nullptr;
  CosDoc doc = nullptr;
};

// Reads 100-byte chunks until a read comes back short. For 250 bytes that is 100, 100, then 50,
// which stops the loop. For 200 bytes a third read of 0 ends it.
std::string ReadAllStm(ASStm s) {
  std::string out;
  char buf[100];
  for (;;) {
    ASSize_t n = ASStmRead(buf, 1, sizeof buf, s);
    out.append(buf, n);
    if (n < sizeof buf) break;
  }
  return out;
}

// Closes the stream it opened so the fixture's open-stream check holds.
std::string StreamData(CosObj stream, CosStreamOpenMode mode) {
  ASStm s = CosStreamOpenStm(stream, mode);
  std::string out = ReadAllStm(s);
  ASStmClose(s);
  return out;
}

}  // namespace

TEST_F(CosTest, ScalarsDirectAndIndirect) {
  // Each kind is made once direct and once indirect. Indirect objects get an ID above 0, while
  // direct ones report 0.
  for (ASBool indirect : {0, 1}) {
    struct Case {
      CosObj obj;
      CosType type;
    } cases[] = {
        {CosNewInteger(doc, indirect, -42), CosInteger},
        {CosNewInteger64(doc, indirect, 5000000000LL), CosInteger},
        {CosNewFixed(doc, indirect, fixedHalf), CosReal},
        {CosNewReal(doc, indirect, 2.25f), CosReal},
        {CosNewBoolean(doc, indirect, 1), CosBoolean},
        {CosNewName(doc, indirect, A("Helvetica")), CosName},
        {CosNewString(doc, indirect, "a\0b", 3), CosString},
        {CosNewDict(doc, indirect, 4), CosDict},
        {CosNewArray(doc, indirect, 4), CosArray},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(c.type, CosObjGetType(c.obj));
      EXPECT_EQ(indirect, CosObjIsIndirect(c.obj));
      EXPECT_EQ(doc, CosObjGetDoc(c.obj));
      if (indirect) EXPECT_GT(CosObjGetID(c.obj), 0);
      else EXPECT_EQ(0, CosObjGetID(c.obj));
    }
    EXPECT_EQ(-42, CosIntegerValue(cases[0].obj));
    EXPECT_EQ(5000000000LL, CosInteger64Value(cases[1].obj));
    // 5000000000 does not fit in 32 bits, so the 32-bit reader saturates to INT32_MAX instead of
    // wrapping.
    EXPECT_EQ(INT32_MAX, CosIntegerValue(cases[1].obj)) << "saturated";
    EXPECT_EQ(fixedHalf, CosFixedValue(cases[2].obj));
    EXPECT_FLOAT_EQ(2.25f, CosFloatValue(cases[3].obj));
    EXPECT_EQ(1, CosBooleanValue(cases[4].obj));
    EXPECT_EQ(A("Helvetica"), CosNameValue(cases[5].obj));
    ASSize_t len = 0;
    const char* bytes = CosStringValue(cases[6].obj, &len);
    ASSERT_EQ(3u, len);
    EXPECT_EQ(0, std::memcmp(bytes, "a\0b", 3));
  }
  // The null object is made without a document.
  EXPECT_EQ(CosNull, CosObjGetType(CosNewNull()));
}

TEST_F(CosTest, NumberReadersConvertAndSaturate) {
  struct Case {
    double value;
    ASInt32 asInt;
    ASFixed asFixed;
    ASBool inFixedRange;
  } cases[] = {
      {3.7, 3, ASFloatToFixed(3.7), 1},
      {-3.7, -3, ASFloatToFixed(-3.7), 1},
      {40000.0, 40000, fixedPositiveInfinity, 0},
      {-1e12, INT32_MIN, fixedNegativeInfinity, 0},
  };
  for (const Case& c : cases) {
    CosObj o = CosNewDouble(doc, 0, c.value);
    EXPECT_EQ(c.asInt, CosIntegerValue(o)) << c.value;
    EXPECT_EQ(c.asFixed, CosFixedValue(o)) << c.value;
    EXPECT_EQ(c.inFixedRange, CosNumberIsWithinASFixedRange(o)) << c.value;
  }
  EXPECT_EQ(ASInt32ToFixed(7), CosFixedValue(CosNewInteger(doc, 0, 7)));
}

TEST_F(CosTest, WrongTypesRaiseHostErrors) {
  CosObj name = CosNewName(doc, 0, A("X"));
  CosObj dict = CosNewDict(doc, 0, 1);
  CosObj array = CosNewArray(doc, 0, 1);
  struct Case {
    const char* what;
    std::function<void()> call;
    ASErrorCode code;
  } cases[] = {
      {"integer of a name", [&] { CosIntegerValue(name); }, cosErrBadType},
      {"boolean of a dict", [&] { CosBooleanValue(dict); }, cosErrBadType},
      {"name of an array", [&] { CosNameValue(array); }, cosErrBadType},
      {"string of a name", [&] { CosStringValue(name, nullptr); }, cosErrBadType},
      {"dict get on an array", [&] { CosDictGet(array, A("K")); }, cosErrExpectedDict},
      {"dict put on a name", [&] { CosDictPut(name, A("K"), name); }, cosErrExpectedDict},
      {"array length of a dict", [&] { CosArrayLength(dict); }, cosErrExpectedArray},
      {"stream dict of a dict", [&] { CosStreamDict(dict); }, cosErrExpectedStream},
      {"open a dict as stream", [&] { CosStreamOpenStm(dict, cosOpenFiltered); }, cosErrExpectedStream},
      {"put into the null object", [&] { CosDictPut(CosNewNull(), A("K"), name); }, genErrBadParm},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, ErrorOf(c.call)) << c.what;
}

TEST_F(CosTest, CopiedStringAndNameTexts) {
  ASSize_t len = 99;
  // len starts at 99 to show that it is overwritten with the byte count, 4.
  char* s = CosCopyStringValue(CosNewString(doc, 0, "ab\0c", 4), &len);
  EXPECT_EQ(4u, len);
  // Comparing 5 bytes also checks the NUL written after the 4 data bytes, which lets the copy be
  // read as a C string.
  EXPECT_EQ(0, std::memcmp(s, "ab\0c", 5)) << "bytes and a NUL after them";
  ASfree(s);
  char* n = CosCopyNameStringValue(CosNewName(doc, 1, A("Name With Space")), &len);
  EXPECT_STREQ("Name With Space", n);
  EXPECT_EQ(15u, len);
  ASfree(n);
}

TEST_F(CosTest, DictionaryPutGetKnownRemove) {
  CosObj d = CosNewDict(doc, 1, 4);
  // A missing key reads back as the null object and is not reported as known.
  EXPECT_EQ(CosNull, CosObjGetType(CosDictGet(d, A("Missing"))));
  EXPECT_FALSE(CosDictKnown(d, A("Missing")));
  CosDictPut(d, A("A"), CosNewInteger(doc, 0, 1));
  CosDictPutKeyString(d, "B", CosNewName(doc, 0, A("Bee")));
  EXPECT_TRUE(CosDictKnown(d, A("A")));
  EXPECT_TRUE(CosDictKnownKeyString(d, "B"));
  EXPECT_EQ(1, CosIntegerValue(CosDictGetKeyString(d, "A")));
  CosDictPut(d, A("A"), CosNewNull());
  EXPECT_FALSE(CosDictKnown(d, A("A"))) << "putting null removes";
  CosDictRemoveKeyString(d, "B");
  // Removing a key that was never there does nothing and raises no error.
  CosDictRemove(d, A("NeverThere"));
  EXPECT_FALSE(CosDictKnown(d, A("B")));
}

namespace {
// State for RecordKeys. stopAfter ends enumeration once that many keys are seen, and a dictionary
// set in dict is edited during each call.
struct Seen {
  std::vector<std::string> keys;
  std::vector<ASInt32> values;
  int stopAfter = 1000;
  CosObj dict{};
  bool changing = false;  // the procedure changes D and adds E too
};
// Returning false stops CosObjEnum, which then returns false itself. When dict is set, each call
// removes C. With changing, it also sets D to 4 and adds E as 5.
ASBool RecordKeys(CosObj key, CosObj value, void* data) {
  Seen* s = static_cast<Seen*>(data);
  s->keys.push_back(ASAtomGetString(CosNameValue(key)));
  s->values.push_back(CosIntegerValue(value));
  if (CosObjGetType(s->dict) == CosDict) {
    CosDictRemove(s->dict, A("C"));  // changes what is enumerated
    if (s->changing) {
      CosDictPut(s->dict, A("D"), CosNewInteger(CosObjGetDoc(s->dict), 0, 4));
      CosDictPut(s->dict, A("E"), CosNewInteger(CosObjGetDoc(s->dict), 0, 5));
    }
  }
  return (int)s->keys.size() < s->stopAfter;
}
ASBool RecordItems(CosObj item, CosObj, void* data) {
  static_cast<std::vector<ASInt32>*>(data)->push_back(CosIntegerValue(item));
  return 1;
}
}  // namespace

TEST_F(CosTest, EnumerationCanStopAndSeesChanges) {
  CosObj d = CosNewDict(doc, 0, 4);
  // Keys are put in the order B, A, C, D but come back sorted.
  for (const char* k : {"B", "A", "C", "D"}) CosDictPut(d, A(k), CosNewInteger(doc, 0, 1));
  Seen all;
  EXPECT_TRUE(CosObjEnum(d, RecordKeys, &all));
  EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "D"}), all.keys);
  Seen two;
  two.stopAfter = 2;
  EXPECT_FALSE(CosObjEnum(d, RecordKeys, &two));
  EXPECT_EQ(2u, two.keys.size());
  Seen removing;
  removing.dict = d;
  // The first call, made at key A, removes C before the enumeration reaches it, so C is skipped.
  EXPECT_TRUE(CosObjEnum(d, RecordKeys, &removing));
  EXPECT_EQ((std::vector<std::string>{"A", "B", "D"}), removing.keys) << "a key removed meanwhile is skipped";
  // A value changed meanwhile is seen as it is now; a key added meanwhile is not visited.
  CosDictPut(d, A("C"), CosNewInteger(doc, 0, 3));
  Seen changing;
  changing.dict = d;
  changing.changing = true;
  // C is put back with value 3 but removed again at A. D is overwritten with 4 before it is
  // visited, so its value reads 4. E is added during the run and is not visited.
  EXPECT_TRUE(CosObjEnum(d, RecordKeys, &changing));
  EXPECT_EQ((std::vector<std::string>{"A", "B", "D"}), changing.keys);
  EXPECT_EQ((std::vector<ASInt32>{1, 1, 4}), changing.values);
  // Nothing written: every value as it was, in key order.
  Seen still;
  EXPECT_TRUE(CosObjEnum(d, RecordKeys, &still));
  EXPECT_EQ((std::vector<std::string>{"A", "B", "D", "E"}), still.keys);
  EXPECT_EQ((std::vector<ASInt32>{1, 1, 4, 5}), still.values);

  CosObj a = CosNewArray(doc, 0, 3);
  for (int i = 0; i < 3; ++i) CosArrayPut(a, i, CosNewInteger(doc, 0, i * 10));
  std::vector<ASInt32> items;
  EXPECT_TRUE(CosObjEnum(a, RecordItems, &items));
  // Arrays are visited in index order.
  EXPECT_EQ((std::vector<ASInt32>{0, 10, 20}), items);
}

TEST_F(CosTest, ArrayPutInsertRemove) {
  CosObj a = CosNewArray(doc, 1, 0);
  // A put at index 3 of an empty array fills indices 0 to 2 with null, so the length becomes 4.
  CosArrayPut(a, 3, CosNewInteger(doc, 0, 7));
  ASSERT_EQ(4, CosArrayLength(a)) << "put past the end grows the array";
  EXPECT_EQ(CosNull, CosObjGetType(CosArrayGet(a, 1)));
  EXPECT_EQ(CosNull, CosObjGetType(CosArrayGet(a, 99))) << "out of range reads null";
  EXPECT_EQ(CosNull, CosObjGetType(CosArrayGet(a, -1)));
  CosArrayInsert(a, 0, CosNewInteger(doc, 0, 1));
  // An insert past the end appends. The array is now 1, null, null, null, 7, 9, which is 6 items.
  CosArrayInsert(a, 100, CosNewInteger(doc, 0, 9));
  ASSERT_EQ(6, CosArrayLength(a));
  EXPECT_EQ(1, CosIntegerValue(CosArrayGet(a, 0)));
  EXPECT_EQ(9, CosIntegerValue(CosArrayGet(a, 5)));
  // Removal by value finds the 7 even though it is a different object with an equal value.
  CosArrayRemove(a, CosNewInteger(doc, 0, 7));
  EXPECT_EQ(5, CosArrayLength(a));
  CosArrayRemoveNth(a, 0);
  // A removal at an index past the end does nothing, so the length stays 4.
  CosArrayRemoveNth(a, 50);
  EXPECT_EQ(4, CosArrayLength(a));
  EXPECT_EQ(genErrBadParm, ErrorOf([&] { CosArrayPut(a, -1, CosNewNull()); }));
}

TEST_F(CosTest, DirectContainersKeepValueSemantics) {
  CosObj first = CosNewDict(doc, 1, 1), second = CosNewDict(doc, 1, 1);
  CosObj box = CosNewArray(doc, 0, 4);
  // box has no container yet, so first adopts it, and later puts into box show through first.
  CosDictPut(first, A("Box"), box);
  CosArrayPut(box, 0, CosNewInteger(doc, 0, 5));  // adopted: the container sees later changes
  EXPECT_EQ(1, CosArrayLength(CosDictGet(first, A("Box"))));

  // Because box already belongs to first, second gets a copy. When box then grows to 2, second
  // stays at 1.
  CosDictPut(second, A("Box"), box);  // already has a parent: a copy goes in
  CosArrayPut(box, 1, CosNewInteger(doc, 0, 6));
  EXPECT_EQ(2, CosArrayLength(CosDictGet(first, A("Box"))));
  EXPECT_EQ(1, CosArrayLength(CosDictGet(second, A("Box"))));

  CosObj fromFirst = CosDictGet(first, A("Box"));
  CosDictPut(first, A("Again"), fromFirst);  // read out of a container: copied too
  // The copy under Again changes while Box keeps its 5, which shows the put copied.
  CosArrayPut(CosDictGet(first, A("Again")), 0, CosNewInteger(doc, 0, 99));
  EXPECT_EQ(5, CosIntegerValue(CosArrayGet(CosDictGet(first, A("Box")), 0)));
  EXPECT_TRUE(CosObjEqual(fromFirst, CosDictGet(first, A("Box")))) << "the same direct object reads the same handle";

  // The copy has the same contents but is its own object, so it compares unequal.
  CosObj copy = CosObjCopyDirect(fromFirst);
  EXPECT_FALSE(CosObjEqual(copy, fromFirst));
  EXPECT_EQ(CosArrayLength(fromFirst), CosArrayLength(copy));

  // Taken out of its container, a value goes into the next one as itself:
  // nothing else holds it, so nothing can see the two share it.
  CosObj third = CosNewDict(doc, 1, 1);
  // Removing Box from first leaves fromFirst with no container, so the put into third moves it
  // instead of copying. Later changes to fromFirst show up in third.
  CosDictRemove(first, A("Box"));
  CosDictPut(third, A("Box"), fromFirst);
  CosArrayPut(fromFirst, 2, CosNewInteger(doc, 0, 7));
  EXPECT_EQ(3, CosArrayLength(CosDictGet(third, A("Box")))) << "moved, not copied";
  EXPECT_EQ(1, CosArrayLength(CosDictGet(second, A("Box"))));
  EXPECT_EQ(99, CosIntegerValue(CosArrayGet(CosDictGet(first, A("Again")), 0)));
  // Now it has a container again: a further put copies.
  CosDictPut(second, A("Moved"), fromFirst);
  CosArrayPut(fromFirst, 3, CosNewInteger(doc, 0, 8));
  EXPECT_EQ(3, CosArrayLength(CosDictGet(second, A("Moved"))));
  EXPECT_EQ(4, CosArrayLength(CosDictGet(third, A("Box"))));
}

TEST_F(CosTest, EqualityAndHash) {
  PDDoc other = PDDocCreate();
  CosDoc doc2 = PDDocGetCosDoc(other);
  CosObj ind = CosNewDict(doc, 1, 0);
  CosObj holder = CosNewArray(doc, 0, 1);
  CosArrayPut(holder, 0, ind);
  CosObj dA = CosNewDict(doc, 0, 0), dB = CosNewDict(doc, 0, 0);
  struct Case {
    const char* what;
    CosObj a, b;
    bool equal;
  } cases[] = {
      {"indirect read back", ind, CosArrayGet(holder, 0), true},
      {"indirect by number", ind, CosDocGetObjByID(doc, CosObjGetID(ind), CosObjGetGeneration(ind)), true},
      {"same number, other document", CosNewInteger(doc, 1, 1), CosNewInteger(doc2, 1, 1), false},
      {"integers by value", CosNewInteger(doc, 0, 4), CosNewInteger(doc2, 0, 4), true},
      {"big integers by value", CosNewInteger64(doc, 0, 1LL << 40), CosNewInteger64(doc, 0, 1LL << 40), true},
      {"reals by value", CosNewDouble(doc, 0, 1.5), CosNewDouble(doc, 0, 1.5), true},
      {"strings by bytes", CosNewString(doc, 0, "xy", 2), CosNewString(doc, 0, "xy", 2), true},
      {"string against name", CosNewString(doc, 0, "ab", 2), CosNewName(doc, 0, A("ab")), false},
      {"direct dicts by identity", dA, dB, false},
      {"a direct dict and itself", dA, dA, true},
      {"direct against indirect", CosNewInteger(doc, 0, 1), CosNewInteger(doc, 1, 1), false},
      {"nulls", CosNewNull(), CosDictGet(ind, A("None")), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.equal, (bool)CosObjEqual(c.a, c.b)) << c.what;
    if (c.equal) {
      EXPECT_EQ(CosObjHash(c.a), CosObjHash(c.b)) << c.what;
    }
  }
  PDDocClose(other);
}

TEST_F(CosTest, StreamsFromMemoryEncodedOrNot) {
  std::string text(500, 'x');
  text += "the end";
  CosObj attrs = CosNewDict(doc, 0, 2);
  CosDictPut(attrs, A("Filter"), CosNewName(doc, 0, A("FlateDecode")));
  // The Length given here is 3 but is ignored. The stored length comes from the data.
  CosDictPut(attrs, A("Length"), CosNewInteger(doc, 0, 3));  // the host's business: ignored
  CosDictPut(attrs, A("Custom"), CosNewInteger(doc, 0, 1));
  ASStm m = ASMemStmRdOpen(text.data(), text.size());
  // The encode flag 1 compresses the text when the stream is made, so the raw bytes are shorter
  // than the 507-character text.
  CosObj encoded = CosNewStream(doc, 1, m, 0, 1, attrs, CosNewNull(), -1);
  ASStmClose(m);
  std::string raw = StreamData(encoded, cosOpenRaw);
  EXPECT_LT(raw.size(), text.size()) << "compressed at once";
  // The unfiltered read gives the same stored bytes as the raw read. Only the filtered read
  // decodes.
  EXPECT_EQ(raw, StreamData(encoded, cosOpenUnfiltered));
  EXPECT_EQ(text, StreamData(encoded, cosOpenFiltered));
  EXPECT_EQ((ASInt32)raw.size(), CosStreamLength(encoded));
  CosObj dict = CosStreamDict(encoded);
  EXPECT_EQ(A("FlateDecode"), CosNameValue(CosDictGet(dict, A("Filter"))));
  EXPECT_EQ(1, CosIntegerValue(CosDictGet(encoded, A("Custom")))) << "dictionary calls work on streams";

  // Already encoded bytes are stored as they are; start and length pick a slice.
  std::string hex = "junk48656C6C6F>more";
  CosObj hexAttrs = CosNewDict(doc, 0, 1);
  CosDictPut(hexAttrs, A("Filter"), CosNewName(doc, 0, A("ASCIIHexDecode")));
  m = ASMemStmRdOpen(hex.data(), hex.size());
  // With the encode flag 0 the bytes are stored as given. Start 4 skips "junk", and length 11
  // takes exactly "48656C6C6F>".
  CosObj plain = CosNewStream64(doc, 1, m, 4, 0, hexAttrs, CosNewNull(), 11);
  ASStmClose(m);
  EXPECT_EQ("48656C6C6F>", StreamData(plain, cosOpenRaw));
  EXPECT_EQ("Hello", StreamData(plain, cosOpenFiltered));

  // From the current position (-1) to the end.
  m = ASMemStmRdOpen(text.data(), text.size());
  char skip[500];
  ASStmRead(skip, 1, 500, m);
  // Start -1 reads from the stream's current position. After 500 bytes are skipped, only "the end"
  // remains.
  CosObj tail = CosNewStream(doc, 1, m, -1, 0, CosNewNull(), CosNewNull(), -1);
  ASStmClose(m);
  EXPECT_EQ("the end", StreamData(tail, cosOpenFiltered));

  CosObj badFilter = CosNewDict(doc, 0, 1);
  CosDictPut(badFilter, A("Filter"), CosNewName(doc, 0, A("DCTDecode")));
  m = ASMemStmRdOpen(text.data(), text.size());
  // The encode flag asks the host to encode with DCTDecode, which it refuses with genErrBadParm. m
  // is still closed afterwards because ErrorOf catches the error.
  EXPECT_EQ(genErrBadParm, ErrorOf([&] { CosNewStream(doc, 1, m, 0, 1, badFilter, CosNewNull(), -1); }))
      << "a filter the host cannot encode with";
  ASStmClose(m);
}

// A new stream's bytes are kept wherever the host keeps them (a temporary
// file for all but the smallest, memory when that file fails): each reads
// back as made, again and again, and saves as made.
TEST_F(CosTest, NewStreamsReadBackAndSaveWhereverTheirBytesAreKept) {
  // The destructor clears injected faults even when an ASSERT returns from the test early, so no
  // fault leaks into later tests.
  struct ClearFaults {
    ~ClearFaults() { ASFaultClearAll(); }
  } clear;
  CosObj attrs = CosNewDict(doc, 0, 1);
  CosDictPut(attrs, A("Filter"), CosNewName(doc, 0, A("FlateDecode")));
  // The streams are listed in an indirect array under the root so they are reachable and written
  // when the document is saved.
  CosObj list = CosNewArray(doc, 1, 10);
  CosDictPut(CosDocGetRoot(doc), A("KVStreams"), list);
  std::vector<std::pair<CosObj, std::string>> made;
  // Line numbers start at the stream's index times 1000, so every stream's text is different. The
  // third stream's lines, for example, start at 2000.
  auto make = [&](size_t lines) {
    std::string text;
    for (size_t i = 0; i < lines; ++i) text += std::to_string(made.size() * 1000 + i) + " 0 m 10 10 l S\n";
    ASStm m = ASMemStmRdOpen(text.data(), text.size());
    CosObj s = CosNewStream(doc, 1, m, 0, 1, attrs, CosNewNull(), -1);
    ASStmClose(m);
    CosArrayInsert(list, CosArrayLength(list), s);
    made.emplace_back(s, text);
  };
  for (size_t lines : {400, 1, 300, 2, 500}) make(lines);
  // From here on the host's temporary file fails, so the next three streams are kept in memory.
  ASFaultInject("CosStreamSpool", fileErrDiskFull);  // the file fails: these stay in memory
  for (size_t lines : {400, 1, 600}) make(lines);

  // The second round shows that reading a stream does not use up its bytes.
  for (int round = 0; round < 2; ++round)
    for (auto& [s, text] : made) {
      EXPECT_EQ(text, StreamData(s, cosOpenFiltered)) << "round " << round;
      EXPECT_EQ((ASInt32)StreamData(s, cosOpenRaw).size(), CosStreamLength(s));
    }

  TempDir dir;
  SavePdf(pd, dir.file("streams.pdf"));
  ASSERT_EQ(0, QpdfCheck(dir.file("streams.pdf")));
  QPDF out;
  out.processFile(dir.file("streams.pdf").c_str());
  QPDFObjectHandle saved = out.getRoot().getKey("/KVStreams");
  ASSERT_EQ((int)made.size(), saved.getArrayNItems());
  for (size_t i = 0; i < made.size(); ++i) {
    // qpdf decodes each saved stream, and it must match the text the stream was made from.
    std::shared_ptr<Buffer> data = saved.getArrayItem((int)i).getStreamData();
    EXPECT_EQ(made[i].second, std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize())) << i;
  }
}

// A stream sharing another's bytes holds them as stored, with the filters
// and no other key, whether they were read from a file or made here, and
// keeps them when the stream it was made from is destroyed.
TEST_F(CosTest, AStreamSharingAnothersBytesKeepsThemAsStored) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += std::to_string(i) + " 0 m 10 10 l S\n";
  CosObj attrs = CosNewDict(doc, 0, 2);
  CosDictPut(attrs, A("Filter"), CosNewName(doc, 0, A("FlateDecode")));
  CosDictPut(attrs, A("Extra"), CosNewInteger(doc, 0, 7));
  ASStm m = ASMemStmRdOpen(text.data(), text.size());
  CosObj made = CosNewStream(doc, 1, m, 0, 1, attrs, CosNewNull(), -1);
  ASStmClose(m);
  CosDictPut(CosDocGetRoot(doc), A("KVMade"), made);
  TempDir dir;
  SavePdf(pd, dir.file("first.pdf"));
  PDDoc reopened = OpenPdf(dir.file("first.pdf"));
  CosDoc second = PDDocGetCosDoc(reopened);
  CosObj fromFile = CosDictGet(CosDocGetRoot(second), A("KVMade"));
  ASStm m2 = ASMemStmRdOpen(text.data(), text.size());
  // The same data is made in the reopened document, so there is one stream read from a file and
  // one made here.
  CosObj madeHere = CosNewStream(second, 1, m2, 0, 1, attrs, CosNewNull(), -1);
  ASStmClose(m2);
  const std::string stored = StreamData(fromFile, cosOpenRaw);
  CosObj shares[2] = {CosStreamNewSharingData(fromFile), CosStreamNewSharingData(madeHere)};
  for (CosObj share : shares) {
    // A sharing stream keeps only the filter, so the Extra key is dropped. Its data still decodes
    // to the original text.
    EXPECT_EQ("FlateDecode", std::string(ASAtomGetString(CosNameValue(CosDictGet(share, A("Filter"))))));
    EXPECT_FALSE(CosDictKnown(share, A("Extra")));
    EXPECT_EQ(text, StreamData(share, cosOpenFiltered));
  }
  // The share of the stream read from the file has the same raw bytes as that stream.
  EXPECT_EQ(stored, StreamData(shares[0], cosOpenRaw));
  CosObj list = CosNewArray(second, 1, 2);
  CosArrayInsert(list, 0, shares[0]);
  CosArrayInsert(list, 1, shares[1]);
  CosDictPut(CosDocGetRoot(second), A("KVShares"), list);
  // Both originals are detached and destroyed before the save, so the shares must still hold the
  // bytes themselves.
  CosDictRemove(CosDocGetRoot(second), A("KVMade"));
  CosObjDestroy(fromFile);
  CosObjDestroy(madeHere);
  SavePdf(reopened, dir.file("second.pdf"));
  PDDocClose(reopened);
  ASSERT_EQ(0, QpdfCheck(dir.file("second.pdf")));
  QPDF out;
  out.processFile(dir.file("second.pdf").c_str());
  QPDFObjectHandle saved = out.getRoot().getKey("/KVShares");
  ASSERT_EQ(2, saved.getArrayNItems());
  for (int i = 0; i < 2; ++i) {
    std::shared_ptr<Buffer> data = saved.getArrayItem(i).getStreamData();
    EXPECT_EQ(text, std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize())) << i;
  }
  std::shared_ptr<Buffer> raw = saved.getArrayItem(0).getRawStreamData();
  EXPECT_EQ(stored, std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()));
}

TEST_F(CosTest, DamagedStreamsGiveWhatCanBeDecoded) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "0 0 m " + std::to_string(i) + " 10 l S\n";
  CosObj attrs = CosNewDict(doc, 0, 1);
  CosDictPut(attrs, A("Filter"), CosNewName(doc, 0, A("FlateDecode")));
  ASStm m = ASMemStmRdOpen(text.data(), text.size());
  CosObj whole = CosNewStream(doc, 1, m, 0, 1, attrs, CosNewNull(), -1);
  ASStmClose(m);
  std::string raw = StreamData(whole, cosOpenRaw);
  // Half of the compressed bytes, stored as they are with the encode flag 0, make a truncated
  // Flate stream.
  std::string cut = raw.substr(0, raw.size() / 2);
  m = ASMemStmRdOpen(cut.data(), cut.size());
  CosObj truncated = CosNewStream(doc, 1, m, 0, 0, attrs, CosNewNull(), -1);
  ASStmClose(m);
  std::string part = StreamData(truncated, cosOpenFiltered);
  EXPECT_GT(part.size(), 0u);
  EXPECT_LT(part.size(), text.size());
  // The filtered read returns a prefix of the original text rather than raising, and the
  // document's warning count records the damage.
  EXPECT_EQ(text.substr(0, part.size()), part) << "the part that could be decoded";
  EXPECT_GT(PDDocGetWarningCount(pd), 0) << "and the damage is reported";
  std::string junk = "not flate at all";
  m = ASMemStmRdOpen(junk.data(), junk.size());
  CosObj garbage = CosNewStream(doc, 1, m, 0, 0, attrs, CosNewNull(), -1);
  ASStmClose(m);
  // Bytes that cannot be decoded at all raise cosErrDamagedStream on a filtered open. A raw read
  // still returns them.
  EXPECT_EQ(cosErrDamagedStream, ErrorOf([&] { CosStreamOpenStm(garbage, cosOpenFiltered); }));
  EXPECT_EQ(junk, StreamData(garbage, cosOpenRaw));
}

TEST_F(CosTest, StreamFromASliceOfAFile) {
  TempDir dir;
  std::string path = dir.file("segments.bin");
  WriteWholeFile(path, "first-segment|second-segment");
  ASPathName p = PosixPath(path);
  ASFile f = nullptr;
  ASSERT_EQ(0, ASFileSysOpenFile(nullptr, p, ASFILE_READ | ASFILE_WRITE, &f));
  // "first-segment|" is 14 bytes and "second-segment" another 14, so position 28 is the end of the
  // file and start 14 with length 14 is the second part.
  ASFileSetPos64(f, 28);
  ASStm writer = ASFileStmWrOpen(f, 0);  // a temporary file's write stream, as callers hand it over
  CosObj s = CosNewStream64(doc, 1, writer, 14, 0, CosNewNull(), CosNewNull(), 14);
  EXPECT_EQ("second-segment", StreamData(s, cosOpenFiltered));
  EXPECT_EQ(28, ASFileGetPos64(f)) << "the file's position is left as it was";
  ASStmClose(writer);
  ASFileClose(f);
  ASFileSysReleasePath(nullptr, p);
}

TEST_F(CosTest, DocumentRootTrailerInfoAndDirtyFlag) {
  EXPECT_EQ(A("Catalog"), CosNameValue(CosDictGet(CosDocGetRoot(doc), A("Type"))));
  EXPECT_EQ(CosDict, CosObjGetType(CosDocGetTrailer(doc)));
  // No information dictionary exists until something such as PDDocSetInfo writes one.
  EXPECT_EQ(CosNull, CosObjGetType(CosDocGetInfoDict(doc))) << "a new document has no information dictionary";
  PDDocSetInfo(pd, "Title", "T", 1);
  EXPECT_EQ(CosDict, CosObjGetType(CosDocGetInfoDict(doc)));

  CosDocSetDirty(doc, 0);
  PDDocClearFlags(pd, PDDocNeedsSave);
  CosNewDict(doc, 0, 0);
  // Only putting the object into the document's tree sets the dirty flag and PDDocNeedsSave.
  EXPECT_FALSE(CosDocIsDirty(doc)) << "a direct object changes nothing yet";
  CosDictPut(CosDocGetRoot(doc), A("Mark"), CosNewInteger(doc, 0, 1));
  EXPECT_TRUE(CosDocIsDirty(doc));
  EXPECT_TRUE(PDDocGetFlags(pd) & PDDocNeedsSave);
  CosDocSetDirty(doc, 0);
  EXPECT_FALSE(CosDocIsDirty(doc));
}

namespace {
// Returns false on the third call, which stops the enumeration.
ASBool CountObjects(CosObj, CosObj, void* data) {
  int* n = static_cast<int*>(data);
  return ++*n < 3;
}
}  // namespace

TEST_F(CosTest, EnumerateIndirectObjectsAndStop) {
  for (int i = 0; i < 5; ++i) CosNewInteger(doc, 1, i);
  int n = 0;
  // Enumeration stops at the third object even though more exist, and CosDocEnumIndirect reports
  // the stop by returning false.
  EXPECT_FALSE(CosDocEnumIndirect(doc, CountObjects, &n));
  EXPECT_EQ(3, n);
}

TEST_F(CosTest, SlotsAreReusedAndStaleHandlesCaught) {
  CosObj d = CosNewDict(doc, 1, 1);
  CosObj inner = CosNewArray(doc, 0, 1);
  CosDictPut(d, A("In"), inner);
  ASInt32 before = CosDocSlotCount(doc);
  // Reading the same direct object again and again reuses its slot, so the slot count does not
  // grow.
  for (int i = 0; i < 100; ++i) CosDictGet(d, A("In"));
  EXPECT_EQ(before, CosDocSlotCount(doc)) << "the same direct object keeps one slot";
  CosObj temp = CosNewString(doc, 0, "t", 1);
  EXPECT_EQ(before + 1, CosDocSlotCount(doc));
  CosObjDestroy(temp);
  EXPECT_EQ(before, CosDocSlotCount(doc));
  // A destroyed direct object's handle is stale and raises cosErrInvalidObj.
  EXPECT_EQ(cosErrInvalidObj, ErrorOf([&] { CosObjGetType(temp); }));

  CosObj gone = CosNewInteger(doc, 1, 5);
  CosObjDestroy(gone);
  // A destroyed indirect object does not raise; it reads as null.
  EXPECT_EQ(CosNull, CosObjGetType(gone)) << "a destroyed indirect object reads as null";
}

TEST_F(CosTest, ObjectsOfOtherOrClosedDocuments) {
  PDDoc other = PDDocCreate();
  CosDoc doc2 = PDDocGetCosDoc(other);
  CosObj foreign = CosNewDict(doc2, 1, 0);
  CosObj mine = CosNewDict(doc, 1, 0);
  // Indirect objects and containers of another document raise cosErrDocMismatch. Plain numbers and
  // strings may be put across documents.
  EXPECT_EQ(cosErrDocMismatch, ErrorOf([&] { CosDictPut(mine, A("F"), foreign); }));
  EXPECT_EQ(cosErrDocMismatch, ErrorOf([&] { CosDictPut(mine, A("F"), CosNewArray(doc2, 0, 0)); }));
  CosDictPut(mine, A("N"), CosNewInteger(doc2, 0, 3));  // plain values travel
  CosDictPut(mine, A("S"), CosNewString(doc2, 0, "s", 1));
  EXPECT_EQ(3, CosIntegerValue(CosDictGet(mine, A("N"))));
  PDDocClose(other);
  // After the other document closes, both its objects and its CosDoc raise genErrBadParm.
  EXPECT_EQ(genErrBadParm, ErrorOf([&] { CosObjGetType(foreign); }));
  EXPECT_EQ(genErrBadParm, ErrorOf([&] { CosDocGetRoot(doc2); }));
}

// A viewer keys what it drew of a document by its address and change count:
// a count two documents share (a closed one's and a later one's at its
// address, or two open ones written in turn) would show one's drawing for
// the other's.
TEST_F(CosTest, NoTwoDocumentsShareAChangeCount) {
  PDDoc other = PDDocCreate();
  CosDoc docs[2] = {doc, PDDocGetCosDoc(other)};
  // Each kind of write must move the change count on: a new indirect object, a put into the root,
  // a removal from it and a new indirect dictionary.
  const std::function<void(CosDoc)> writes[] = {
      [](CosDoc d) { CosNewInteger(d, 1, 7); },
      [](CosDoc d) { CosDictPut(CosDocGetRoot(d), A("KVMark"), CosNewInteger(d, 0, 1)); },
      [](CosDoc d) { CosDictRemove(CosDocGetRoot(d), A("KVMark")); },
      [](CosDoc d) { CosNewDict(d, 1, 2); },
  };
  std::vector<ASUns64> seen[2];
  // Each document records its starting count and then one count per write. Three rounds of four
  // writes give 13 counts each, taken alternately from the two documents.
  for (int d = 0; d < 2; ++d) seen[d].push_back(CosDocGetChangeCount(docs[d]));
  for (int round = 0; round < 3; ++round)
    for (const auto& write : writes)
      for (int d = 0; d < 2; ++d) {
        write(docs[d]);
        const ASUns64 now = CosDocGetChangeCount(docs[d]);
        EXPECT_GT(now, seen[d].back()) << "each write moves the count on";
        seen[d].push_back(now);
      }
  for (ASUns64 a : seen[0])
    for (ASUns64 b : seen[1]) EXPECT_NE(a, b) << "a count both documents had";
  PDDocClose(other);
  PDDoc later = PDDocCreate();
  // A document created after the other is closed must start at a count neither earlier document
  // ever had.
  const ASUns64 first = CosDocGetChangeCount(PDDocGetCosDoc(later));
  for (const auto* list : {&seen[0], &seen[1]})
    for (ASUns64 c : *list) EXPECT_NE(c, first) << "a later document takes no earlier count";
  PDDocClose(later);
}
