// Every English fallback written in the code beside a message key is the
// text en.txt gives that key: the table's text is what people see, so a
// fallback that drifted from it would be a second, silent home of the text.
// The scan reads the source folders (not tests/, not build*/) as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/MessageTable.h"
#include "support/SourceTree.h"

namespace {

namespace fs = std::filesystem;

// The call forms that take a message key and then its English fallback, by
// the position of each among the call's arguments.
struct SFallbackForm {
  const char* name;
  size_t keyArg;
  size_t fallbackArg;
};
const SFallbackForm kFallbackForms[] = {
    {"FormatMessageByKeyUTF8", 1, 2},  // (table, key, fallback, out, size, signature, ...)
    {"FormatMessageTextUTF8", 4, 3},   // (out, size, text, fallback, key, signature, ...)
    {"Say", 2, 3},                     // parameter checks: (out, size, key, fallback, signature, ...)
    {"Text", 0, 1},                    // parameter words: (key, fallback)
    {"Takes", 0, 1},                   // settings refusals: (key, fallback, ...)
    {"Takes2", 0, 1},
    {"Key", 0, 1},
    {"Formatted", 0, 1},  // page sizes: (key, fallback, signature, ...)
    {"Report", 0, 1},     // automation refusals: (key, fallback, title)
    {"known", 0, 1},      // product names: (key, fallback)
};

// Calls that pass a key and then a string that is not its text (a format
// signature, an element name, a second key): known so that a new form that
// takes a fallback is not missed silently.
const std::set<std::string> kOtherForms = {"BoolRadios",    "Check",     "CountPhrase", "FlattenRadios",
                                           "FormatLine",    "FormatMsg", "NewStep",     "Radio",
                                           "ShowFormatted", "TabEntry",  "line",        "radio"};

struct SArg {
  std::string text;                    // as written, trimmed
  int line = 0;                        // where it starts
  std::optional<std::string> literal;  // the value when it is only string literals
};

struct SFallback {
  std::string where;  // file:line
  std::string key, text;
};

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Where the string or character literal that opens at i closes (its last
// quote): escapes skipped, and a raw string read up to its own delimiter.
size_t LiteralEnd(const std::string& s, size_t i) {
  char quote = s[i];
  if (quote == '"' && i > 0 && s[i - 1] == 'R') {
    size_t open = s.find('(', i);
    if (open == std::string::npos) return s.size();
    size_t close = s.find(")" + s.substr(i + 1, open - i - 1) + "\"", open);
    return close == std::string::npos ? s.size() : close + (open - i);
  }
  for (++i; i < s.size() && s[i] != quote; ++i)
    if (s[i] == '\\') ++i;
  return i;
}

// The source with comments blanked (newlines kept, so lines still count).
std::string WithoutComments(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      i = LiteralEnd(s, i);
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      for (; i < s.size() && s[i] != '\n'; ++i) out[i] = ' ';
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      size_t end = s.find("*/", i + 2);
      end = end == std::string::npos ? s.size() : end + 2;
      for (; i < end; ++i)
        if (out[i] != '\n') out[i] = ' ';
      --i;
    }
  }
  return out;
}

// The value of an argument that is one or more adjacent string literals, with
// C escapes decoded; nothing for any other expression.
std::optional<std::string> LiteralValue(const std::string& arg) {
  std::string value;
  size_t i = 0;
  bool any = false;
  while (true) {
    while (i < arg.size() && std::isspace((unsigned char)arg[i])) ++i;
    if (i == arg.size()) break;
    if (arg.compare(i, 2, "u8") == 0) i += 2;
    if (arg[i] != '"') return std::nullopt;
    any = true;
    for (++i; i < arg.size() && arg[i] != '"'; ++i) {
      if (arg[i] != '\\') {
        value += arg[i];
        continue;
      }
      char e = arg[++i];
      switch (e) {
        case 'n':
          value += '\n';
          break;
        case 't':
          value += '\t';
          break;
        case 'r':
          value += '\r';
          break;
        case '0':
          value += '\0';
          break;
        case 'x': {
          size_t used = 0;
          value += (char)std::stoi(arg.substr(i + 1, 2), &used, 16);
          i += used;
          break;
        }
        default:
          value += e;  // \" \\ \'
      }
    }
    if (i == arg.size()) return std::nullopt;
    ++i;
  }
  if (!any) return std::nullopt;
  return value;
}

// The arguments of the call whose '(' is at open, split at top-level commas.
std::vector<SArg> Arguments(const std::string& s, size_t open, int line) {
  std::vector<SArg> args;
  std::string current;
  int currentLine = line, depth = 0;
  for (size_t i = open + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      size_t start = i;
      i = LiteralEnd(s, i);
      current += s.substr(start, i - start + 1);
      line += (int)std::count(s.begin() + (long)start, s.begin() + (long)std::min(i, s.size()), '\n');
      continue;
    }
    if (c == '\n') ++line;
    if ((c == ',' && depth == 0) || (c == ')' && depth == 0)) {
      SArg a;
      a.text = Trim(current);
      a.line = currentLine;
      a.literal = LiteralValue(a.text);
      if (!a.text.empty() || c == ',') args.push_back(a);
      if (c == ')') break;
      current.clear();
      currentLine = line;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (current.empty() && std::isspace((unsigned char)c)) {
      currentLine = line;
      continue;
    }
    current += c;
  }
  return args;
}

bool IsMessageKey(const std::string& s) {
  if (s.empty() || !std::islower((unsigned char)s[0]) || s.find('.') == std::string::npos) return false;
  for (char c : s)
    if (!(std::isalnum((unsigned char)c) || c == '.' || c == '_')) return false;
  return s.back() != '.';
}

struct SScan {
  std::vector<SFallback> fallbacks;
  std::vector<std::string> unknownForms;  // file:line name key
};

void ScanFile(const fs::path& path, const std::string& shown, SScan* scan) {
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string s = WithoutComments(buffer.str());
  int line = 1;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\n') ++line;
    if (c == '"' || c == '\'') {
      size_t start = i;
      i = LiteralEnd(s, i);
      line += (int)std::count(s.begin() + (long)start, s.begin() + (long)std::min(i, s.size()), '\n');
      continue;
    }
    if (!(std::isalpha((unsigned char)c) || c == '_') ||
        (i > 0 && (std::isalnum((unsigned char)s[i - 1]) || s[i - 1] == '_')))
      continue;
    size_t end = i;
    while (end < s.size() && (std::isalnum((unsigned char)s[end]) || s[end] == '_')) ++end;
    std::string name = s.substr(i, end - i);
    size_t open = end;
    while (open < s.size() && (s[open] == ' ' || s[open] == '\t')) ++open;
    i = end - 1;
    if (open >= s.size() || s[open] != '(') continue;
    std::vector<SArg> args = Arguments(s, open, line);
    const SFallbackForm* form = nullptr;
    for (const SFallbackForm& f : kFallbackForms)
      if (name == f.name) form = &f;
    if (form) {
      if (args.size() <= std::max(form->keyArg, form->fallbackArg)) continue;
      const SArg& key = args[form->keyArg];
      const SArg& fallback = args[form->fallbackArg];
      if (key.literal && IsMessageKey(*key.literal) && fallback.literal)
        scan->fallbacks.push_back({shown + ":" + std::to_string(fallback.line), *key.literal, *fallback.literal});
      continue;
    }
    if (kOtherForms.count(name)) continue;
    for (size_t a = 0; a + 1 < args.size(); ++a)
      if (args[a].literal && IsMessageKey(*args[a].literal) && args[a + 1].literal)
        scan->unknownForms.push_back(shown + ":" + std::to_string(args[a].line) + " " + name + "(\"" +
                                     *args[a].literal + "\", \"...\")");
  }
}

SScan ScanSources() {
  SScan scan;
  fs::path root = kvtest::SourcePath("");
  std::vector<fs::path> files;
  for (const fs::directory_entry& top : fs::directory_iterator(root)) {
    std::string name = top.path().filename().string();
    if (!top.is_directory() || name == "tests" || name.rfind("build", 0) == 0 || name[0] == '.') continue;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(top.path())) {
      std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) ScanFile(f, fs::relative(f, root).string(), &scan);
  return scan;
}

std::map<std::string, std::string> EnglishTexts() {
  std::map<std::string, std::string> texts;
  std::ifstream in(kvtest::SourcePath("resources/messages/en.txt"));
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::vector<char> text(line.begin() + (long)tab + 1, line.end());
    text.push_back(0);
    ASInt32 format = 0;
    GenMsg2HandleEscapes(text.data(), &format);
    texts[line.substr(0, tab)] = text.data();
  }
  return texts;
}

TEST(MessageFallback, ScanFindsTheCallForms) {
  // The scan reads what the code holds: adjacent literals joined, escapes
  // decoded, calls over several lines, comments skipped.
  std::string text = WithoutComments("f(a, \"x.y\",\n  \"one \" \"t\\\"wo\\n\" /*,*/, g(1, 2))");
  std::vector<SArg> args = Arguments(text, 1, 1);
  ASSERT_EQ(4u, args.size());
  EXPECT_FALSE(args[0].literal);
  EXPECT_EQ("x.y", *args[1].literal);
  EXPECT_EQ("one t\"wo\n", *args[2].literal);
  EXPECT_EQ(2, args[2].line);
  EXPECT_EQ("g(1, 2)", args[3].text);
  EXPECT_FALSE(LiteralValue("\"a\" b"));
  std::string raw = "R\"x(a \")\" b\n)x\" \"c\"";  // R"x(a ")" b<newline>)x" "c"
  EXPECT_EQ(raw.size() - 5, LiteralEnd(raw, 1));

  SScan scan = ScanSources();
  EXPECT_GT(scan.fallbacks.size(), 100u) << "the scan no longer finds the fallbacks";
  for (const std::string& u : scan.unknownForms)
    ADD_FAILURE() << u << ": a key followed by a text in a call the scan does not know; add it to kFallbackForms "
                  << "(a fallback) or kOtherForms (not a text)";
}

TEST(MessageFallback, EveryFallbackIsItsEnglishText) {
  std::map<std::string, std::string> english = EnglishTexts();
  ASSERT_FALSE(english.empty());
  std::map<std::string, std::vector<SFallback>> byKey;
  for (const SFallback& f : ScanSources().fallbacks) {
    byKey[f.key].push_back(f);
    auto it = english.find(f.key);
    if (it == english.end())
      ADD_FAILURE() << f.where << ": " << f.key << " has no text in en.txt; the code says \"" << f.text << "\"";
    else if (it->second != f.text)
      ADD_FAILURE() << f.where << ": " << f.key << "\n  code:   \"" << f.text << "\"\n  en.txt: \"" << it->second
                    << "\"";
  }
  for (const auto& [key, uses] : byKey)
    for (const SFallback& f : uses)
      if (f.text != uses.front().text)
        ADD_FAILURE() << key << " has two fallbacks: " << uses.front().where << " and " << f.where;
}

}  // namespace
