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
