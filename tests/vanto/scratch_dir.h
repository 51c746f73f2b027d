// A folder of its own for the files of one running test.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

// The path TEMP/PREFIX_PID_NAME for the running test, NAME its test name
// with the '/' of a parameterized test ("Case/model") made '_': with the
// slash the path would be a folder inside a folder, and removing the inner
// one would leave the outer one behind, empty, in the temporary folder.
// Neither created nor removed here: the caller does both.
inline std::filesystem::path test_scratch_dir(const std::string &prefix) {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');
  return std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()) + "_" + name);
}
