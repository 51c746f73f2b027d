// Helpers of the tuning tests: an environment whose results, warning and
// error channels are collected into strings, the data files, and readers of
// the tuning log.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "regex_testutil.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace tune_test {

inline void collect(void *h, const char *s) { *static_cast<std::string *>(h) += s; }

class TuneEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, log = nullptr;
    ASSERT_EQ(VNTgetchannels(env, &res, &warn, &err, &log), 0);
    ASSERT_EQ(VNTaddfuncdest(env, res, &out, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, warn, &warnings, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, err, &errors, collect), 0);
  }
  void TearDown() override { VNTcloseVANTO(&env); }

  // Paths of FOLDER/NAME for the names; empty (with a skip line printed)
  // when the data set is absent.
  std::vector<std::string> files(const char *folder, std::initializer_list<const char *> names) {
    std::vector<std::string> v;
    const std::string dir = vanto_data_dir();
    if (dir.empty()) return v;
    for (const char *n : names) {
      std::filesystem::path p = std::filesystem::path(dir) / folder / n;
      if (!std::filesystem::exists(p)) return {};
      v.push_back(p.string());
    }
    return v;
  }

  int tune_files(const std::vector<std::string> &paths, int *tunestat, std::vector<int> inum = {},
                 std::vector<int> ival = {}, std::vector<int> dnum = {}, std::vector<double> dval = {}) {
    std::vector<char *> names;
    for (const std::string &p : paths) names.push_back(const_cast<char *>(p.c_str()));
    return VNTtuneparamprobset(env, int(names.size()), names.data(), nullptr, int(inum.size()), inum.data(),
                               ival.data(), int(dnum.size()), dnum.data(), dval.data(), 0, nullptr, nullptr,
                               tunestat);
  }

  VNTENVptr env = nullptr;
  std::string out, warnings, errors;
};

// The names of the "Test '...':" lines in order.
inline std::vector<std::string> test_names(const std::string &log) {
  std::vector<std::string> v;
  for (const std::vector<std::string> &m : test_regex("Test '([^']*)':\n").all(log)) v.push_back(m[1]);
  return v;
}

inline std::vector<int> progress_values(const std::string &log) {
  std::vector<int> v;
  for (const std::vector<std::string> &m : test_regex("\nTuning progress: ([0-9]+)%\n\n").all(log))
    v.push_back(std::stoi(m[1]));
  return v;
}

inline std::string best_test(const std::string &log) {
  std::vector<std::string> m;
  return test_regex("Best test: '([^']*)'  Time").search(log, &m) ? m[1] : std::string();
}

// Numbers of the parameters that differ from their defaults.
inline std::vector<int> changed_params(VNTENVptr env) {
  int cnt = 0, surplus = 0;
  std::vector<int> v(4096);
  EXPECT_EQ(VNTgetchgparam(env, &cnt, v.data(), int(v.size()), &surplus), 0);
  v.resize(size_t(cnt));
  return v;
}

}  // namespace tune_test
