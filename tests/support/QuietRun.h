// A note's two runs: the kvhost line as given and with --quiet. A note is
// only said: both runs end with 0, the quiet one prints nothing, and both save
// the same bytes (with --static-id), so the note changed nothing made.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/Shell.h"
#include "support/TempDir.h"

namespace kvtest {

// line(quiet, saved): the whole command line, with quiet ("" or "--quiet ")
// among its options, saving to the path saved. Returns the run that was said.
inline ShellOutcome SaidAndQuiet(const std::function<std::string(const std::string&, const std::string&)>& line,
                                 const std::string& said, const std::string& quiet) {
  ShellOutcome s = Shell(line("", said));
  EXPECT_EQ(0, s.status) << s.out;
  ShellOutcome q = Shell(line("--quiet ", quiet));
  EXPECT_EQ(0, q.status) << q.out;
  EXPECT_EQ("", q.out);
  EXPECT_EQ(ReadWholeFile(said), ReadWholeFile(quiet));
  return s;
}

}  // namespace kvtest
