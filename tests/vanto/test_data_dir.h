// Where the tests and benchmarks find the shared data sets.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

// The folder of the data sets: $VANTO_DATA_DIR, else the build's
// VANTO_TEST_DATA_DIR; empty when neither holds the data.
inline std::string vanto_data_dir() {
  std::error_code ec;
  const char *e = std::getenv("VANTO_DATA_DIR");
  if (e && *e && std::filesystem::exists(std::filesystem::path(e) / "optimal.tsv", ec)) return e;
#ifdef VANTO_TEST_DATA_DIR
  if (std::filesystem::exists(std::filesystem::path(VANTO_TEST_DATA_DIR) / "optimal.tsv", ec))
    return VANTO_TEST_DATA_DIR;
#endif
  return "";
}
