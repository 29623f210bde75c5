/*
 * Helpers that the checks and the run share over a parsed job: a value shortened for messages,
 * which steps run commands, whether two paths are one file, a page counted from the end, and which
 * step --preview applies to.
 */
#include "app/KvhostJob.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Pf.h"

std::string KvhostShown(const std::string& setting) {
  const size_t keep = PfUTF8ShownLength(setting.data(), setting.size());
  if (keep == setting.size()) return setting;
  return setting.substr(0, keep) + "\xE2\x80\xA6 (" + std::to_string(setting.size()) + " bytes in all)";
}

bool KvhostRunsCommands(const std::string& o) {
  return o == "--command" || o == "--menu" || o == "--play" || o == "--replay";
}

bool KvhostSameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Spaces are dropped and letters lowered first, so "Last - 2" reads as last-2 with *back set to 2,
// and a bare "last" gives 0. The limit of 14 characters allows at most nine digits, which atol
// reads without overflowing a long.
bool KvhostPageText(const std::string& text, long* back) {
  std::string t;
  for (char c : text)
    if (c != ' ') t += (char)std::tolower((unsigned char)c);
  if (t.rfind("last", 0) != 0) return false;
  long n = 0;
  if (t.size() > 4) {
    if (t[4] != '-' || t.size() == 5 || t.size() > 14 || t.find_first_not_of("0123456789", 5) != std::string::npos)
      return false;
    n = std::atol(t.c_str() + 5);
  }
  if (back) *back = n;
  return true;
}

bool KvhostIsPreviewed(const SKvhostJob& o, size_t at) {
  if (o.preview.empty() || o.steps[at].option != "--command") return false;
  for (size_t j = at + 1; j < o.steps.size(); ++j)
    if (o.steps[j].option == "--command") return false;
  return true;
}
