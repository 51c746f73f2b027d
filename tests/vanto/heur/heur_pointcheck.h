// Checks a point on a model as its file states it, for the heuristic tests
// that follow the solutions offered during a solve: the file is read again
// by the independent reader of the MIP checks (mip_check.h: bounds,
// integrality, rows), the point's columns are matched by the names of the
// problem the solver read.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "mip_check.h"
#include "vanto/vanto.h"

// The model of `file` as the independent reader gives it, read once per
// file and test program.
inline const mps_model &heur_model_of_file(const std::string &file) {
  static std::mutex lock;
  static std::map<std::string, mps_model> models;
  const std::lock_guard<std::mutex> hold(lock);
  auto it = models.find(file);
  if (it == models.end()) it = models.emplace(file, mps_read(file)).first;
  return it->second;
}

// The column names of the problem the solver read (names of x's entries).
inline std::vector<std::string> heur_column_names(VNTENVptr env, VNTLPptr model) {
  const int n = VNTgetnumcols(env, model);
  std::vector<std::string> names;
  if (n <= 0) return names;
  int surplus = 0;
  VNTgetcolname(env, model, nullptr, nullptr, 0, &surplus, 0, n - 1);
  std::vector<char *> ptr(static_cast<size_t>(n));
  std::vector<char> store(static_cast<size_t>(-surplus) + 1);
  if (surplus < 0 && VNTgetcolname(env, model, ptr.data(), store.data(), int(store.size()), &surplus, 0, n - 1) == 0)
    for (char *p : ptr) names.emplace_back(p ? p : "");
  return names;
}

// x: one value per column of `model`, the problem read from `file`.
inline void heur_check_point_on_model(VNTENVptr env, VNTLPptr model, const std::string &file,
                                      const std::vector<double> &x) {
  const mps_model &m = heur_model_of_file(file);
  ASSERT_TRUE(m.error.empty()) << m.error;
  ASSERT_EQ(x.size(), m.colname.size());
  const mip_check_result r = mip_check_point(m, heur_column_names(env, model), x, NAN);
  EXPECT_TRUE(r.ok) << file << ": " << r.why;
}
