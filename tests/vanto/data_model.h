// Reading one instance of the shared data sets in a test.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

// The instance of catalogue row c, read into a new problem *lp named after it.
inline void read_data_model(VNTENVptr env, const optimal_row &c, VNTLPptr *lp) {
  int st = 0;
  *lp = VNTcreateprob(env, &st, c.name.c_str());
  ASSERT_EQ(st, 0);
  const std::string path = (std::filesystem::path(vanto_data_dir()) / c.file).string();
  ASSERT_EQ(VNTreadcopyprob(env, *lp, path.c_str(), nullptr), 0) << path;
}

// The model FOLDER/NAME.mps of the shared data sets, read into a new problem
// *lp named after it.
inline void read_data_model(VNTENVptr env, const std::string &folder, const std::string &name, VNTLPptr *lp) {
  int st = 0;
  *lp = VNTcreateprob(env, &st, name.c_str());
  ASSERT_EQ(st, 0);
  const std::string path = (std::filesystem::path(vanto_data_dir()) / folder / (name + ".mps")).string();
  ASSERT_EQ(VNTreadcopyprob(env, *lp, path.c_str(), nullptr), 0) << path;
}

// Fixture of the tests on one model of the shared data sets a case names
// (Param::name): an environment and the problem, freed after the test.
template <class Param> class DataModelTest : public ::testing::TestWithParam<Param> {
 protected:
  // Opens the environment and reads the case's model from FOLDER; false when
  // the test is skipped (no data: WHAT names the set missing) or failed.
  bool open(const std::string &folder, const char *what) {
    open_and_read(folder, what);
    return !::testing::Test::IsSkipped() && !::testing::Test::HasFatalFailure();
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;

 private:
  void open_and_read(const std::string &folder, const char *what) {
    if (vanto_data_dir().empty()) GTEST_SKIP() << what << " data not found (VANTO_DATA_DIR)";
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    read_data_model(env, folder, this->GetParam().name, &lp);
  }
};

// The names of lp's columns, in their order, into *names.
inline void read_column_names(VNTENVptr env, VNTLPptr lp, std::vector<std::string> *names) {
  const int n = VNTgetnumcols(env, lp);
  names->assign(static_cast<size_t>(n), std::string());
  for (int j = 0; j < n; ++j) {
    char buf[256];
    char *p = buf;
    int surplus = 0;
    ASSERT_EQ(VNTgetcolname(env, lp, &p, buf, sizeof buf, &surplus, j, j), 0);
    (*names)[static_cast<size_t>(j)] = p;
  }
}
