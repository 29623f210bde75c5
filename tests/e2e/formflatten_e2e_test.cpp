// Form fields flattened onto sheets show what a viewer shows: a password as
// one mark per character, never its value; a multiline value line by line;
// a value stored as a text stream. The sheets are read back with pdftotext.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <string>

#include "support/QuietRun.h"
#include "support/SourceTree.h"
#include "support/Shell.h"
#include "support/TempDir.h"

namespace {

using kvtest::Shell;
using Outcome = kvtest::ShellOutcome;

const std::string kForm = kvtest::SharedCasePath("password-and-multiline-form.pdf");

class FlattenedFields : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kForm)) GTEST_SKIP() << kForm << " is not on this machine";
  }
  // The text of the one sheet the fields are flattened onto.
  std::string Flattened(const std::string& in) {
    const std::string out = dir.file("flat.pdf");
    Outcome r = Shell(std::string(KV_TEST_BUILD_DIR) + "/kvhost --quiet --static-id --prefs " + dir.path() +
                      " --set Flatten=FormsAndFields --set Page=Letter --set FitAcross=1 --set FitDown=1"
                      " --command Nup --save " +
                      out + " " + in);
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(0, Shell("qpdf --check " + out).status);
    return Shell("pdftotext -layout " + out + " -").out;
  }
  kvtest::TempDir dir;
};

TEST_F(FlattenedFields, APasswordShowsMarksAndAMultilineValueItsLines) {
  const std::string text = Flattened(kForm);
  EXPECT_EQ(std::string::npos, text.find("s3cret")) << text;
  EXPECT_NE(std::string::npos, text.find("**************")) << "one mark per character: " << text;
  EXPECT_EQ(std::string::npos, text.find("first linesecond line")) << text;
  const size_t first = text.find("first line"), second = text.find("second line");
  ASSERT_NE(std::string::npos, first) << text;
  ASSERT_NE(std::string::npos, second) << text;
  EXPECT_NE(std::string::npos, text.substr(first, second - first).find('\n')) << "on lines of their own: " << text;
}

TEST_F(FlattenedFields, AValueStoredAsATextStreamIsDrawnLineByLine) {
  // The multiline field's value as a stream, with CR LF and LF line ends.
  QPDF q;
  q.processFile(kForm.c_str());
  bool set = false;
  for (QPDFObjectHandle field : q.getRoot().getKey("/AcroForm").getKey("/Fields").aitems()) {
    if (field.getKey("/T").isString() && field.getKey("/T").getUTF8Value() == "notes") {
      field.replaceKey("/V", q.newStream("kept in a stream\r\nits second line\nits third"));
      set = true;
    }
  }
  ASSERT_TRUE(set);
  const std::string in = dir.file("stream-value.pdf");
  QPDFWriter w(q, in.c_str());
  w.write();
  const std::string text = Flattened(in);
  for (const char* line : {"kept in a stream\n", "its second line\n", "its third\n"})
    EXPECT_NE(std::string::npos, text.find(line)) << line << " in " << text;
}

// Imposed without Flatten, a filled form loses its values on the sheets:
// said in a note that --quiet silences, with the same bytes saved; with
// the fields flattened there is nothing to say.
TEST_F(FlattenedFields, AFilledFormImposedWithoutFlattenIsSaidToLoseItsValues) {
  const std::string note =
      "The document has 3 filled form fields (the first, \"password\", on page 1) whose values do not come onto the "
      "sheets: fields are drawn on them only when flattened. To keep the values, run again with --set "
      "Flatten=FormsAndFields.";
  for (const char* command : {"--set Page=Letter --set FitAcross=1 --set FitDown=1 --command Nup",
                              "--set Sizing=A4Wide --command SimpleBooklet"}) {
    SCOPED_TRACE(command);
    const std::string host = std::string(KV_TEST_BUILD_DIR) + "/kvhost --static-id --prefs " + dir.path() + " ";
    const std::string flat = dir.file("flat.pdf");
    Outcome r = kvtest::SaidAndQuiet(
        [&](const std::string& quiet, const std::string& saved) {
          return host + quiet + command + " --save " + saved + " " + kForm;
        },
        dir.file("said.pdf"), dir.file("quiet.pdf"));
    EXPECT_TRUE(r.Says("note [") && r.Says(note)) << r.out;
    Outcome f = Shell(host + "--set Flatten=FormsAndFields " + command + " --save " + flat + " " + kForm);
    ASSERT_EQ(0, f.status) << f.out;
    EXPECT_FALSE(f.Says("filled form fields")) << f.out;
  }
}

}  // namespace
