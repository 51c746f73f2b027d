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

// A log without its clock readings: the wall-clock figures masked as above,
// tick counts masked, and the periodic "Elapsed" progress lines (their number
// follows the wall clock) left out.
inline std::string untimed_log(const std::string &log) {
  static const test_regex ticks(R"(\([0-9.]+ ticks\))");
  std::string out;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    if (line.find("Elapsed") == std::string::npos) out += ticks.replace(mask_times(line), "T") + "\n";
    at = end + 1;
  }
  return out;
}
