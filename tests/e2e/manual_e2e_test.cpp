// The User Manual the help centre opens holds the whole reference: every
// command of docs/parameters.md with every one of its parameters, read back
// from the PDF beside the plug-in with qpdf and pdftotext.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/Shell.h"
#include "support/SourceTree.h"
#include "support/TempDir.h"

namespace {

using kvtest::Shell;

const std::string kManual = std::string(KV_TEST_BUILD_DIR) + "/plugins/kv3 gd en.pdf";

// Words alone, so that lines wrapped apart still read as one text.
std::string Words(const std::string& text) {
  std::istringstream in(text);
  std::string word, out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

TEST(Manual, TheUserManualHoldsEveryCommandAndParameter) {
  ASSERT_EQ(0, Shell("qpdf --check '" + kManual + "'").status);
  const auto pages = Shell("pdfinfo '" + kManual + "'");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(pages.out, m, std::regex("Pages:\\s+(\\d+)")));
  EXPECT_GT(std::stoi(m[1]), 10) << "more than the overview's page";
  const auto text = Shell("pdftotext -layout '" + kManual + "' -");
  ASSERT_EQ(0, text.status);
  const std::string manual = Words(text.out);

  const std::string reference = kvtest::ReadWholeFile(kvtest::SourcePath("docs/parameters.md"));
  std::set<std::string> commands, keys;
  std::istringstream lines(reference);
  std::string line;
  const std::regex heading("^## (\\w+)$"), row("^\\| `(\\w+)` \\|");
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, heading)) commands.insert(m[1]);
    if (std::regex_search(line, m, row)) keys.insert(m[1]);
  }
  ASSERT_GE(commands.size(), 9u);
  ASSERT_GT(keys.size(), 50u);
  for (const std::string& c : commands) EXPECT_NE(std::string::npos, manual.find(c)) << "command " << c;
  // Each parameter opens its row: "Key - Kind: ..."
  for (const std::string& k : keys) EXPECT_NE(std::string::npos, manual.find(k + " - Kind: ")) << "parameter " << k;
  EXPECT_EQ(std::string::npos, manual.find('`')) << "no Markdown quotes left";
  EXPECT_EQ(std::string::npos, manual.find("|---")) << "no table rules left";
}

}  // namespace
