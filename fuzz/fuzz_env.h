// What the fuzz targets share: one environment for all runs, and a scratch
// file name in $TMPDIR.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "vanto/vanto.h"

inline VNTENVptr fuzz_env() {
  static VNTENVptr env = [] {
    int st = 0;
    return VNTopenVANTO(&st);
  }();
  return env;
}

inline std::string fuzz_scratch(const char *suffix) {
  const char *dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/vanto_fuzz_" + std::to_string(getpid()) + suffix;
}
