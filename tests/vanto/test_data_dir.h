// Where the tests and benchmarks find the shared data sets.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <string>
#include <vector>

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

// The model names of one data set (the stems of FOLDER/*.EXT under DIR),
// sorted; the names given on a command line take their place when there are
// any.
inline std::vector<std::string> data_set_models(const std::string &dir, const char *folder, const char *ext,
                                                int argc = 0, char **argv = nullptr) {
  std::vector<std::string> names(argv ? argv + 1 : argv, argv ? argv + argc : argv);
  if (!names.empty()) return names;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(dir) / folder, ec))
    if (e.path().extension() == ext) names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}
