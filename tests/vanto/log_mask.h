// Logs of solves compared across runs: wall-clock figures masked.
#pragma once
#include <string>

#include "regex_testutil.h"

// Masks wall-clock figures in a node log (the timing summary's lines too)
// with the blanks that pad them: a figure of 10 s or more is one blank
// narrower in its column.
inline std::string mask_times(const std::string &s) {
  static const test_regex sec(R"( *[0-9]+\.[0-9]+ ?(sec|s)\b)");
  static const test_regex summary(R"(( time[^=\n]*=) +[0-9]+\.[0-9]+)");
  return summary.replace(sec.replace(s, " T sec"), "$1 T");
}
