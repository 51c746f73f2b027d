// Reading one instance of the shared data sets in a test.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
