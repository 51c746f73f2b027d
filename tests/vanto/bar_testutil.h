// Fixture of the barrier tests: an environment whose results and warning
// channels are captured, problems built from column lists or read from the
// netlib set, a barrier work record on them, runs on a thread team of a
// given size, and a dense copy of [A S] as the reference of the products.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

// A problem given by columns (entries as (row, value) pairs).
struct bar_lp {
  int objsen = 1;
  std::vector<double> obj, lb, ub;
  std::vector<std::vector<std::pair<int, double>>> cols;
  std::vector<double> rhs, rng;
  std::string sense;
};

class BarEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->warnch, &warnings, collect), 0);
  }
  void TearDown() override {
    for (VNTLPptr &p : problems)
      if (p) VNTfreeprob(env, &p);
    if (env) VNTcloseVANTO(&env);
  }
  static void collect(void *handle, const char *msg) { static_cast<std::vector<std::string> *>(handle)->push_back(msg); }
  int count_results(const std::string &text) const {
    int n = 0;
    for (const std::string &s : results) n += s == text;
    return n;
  }

  vntlp *build(const bar_lp &p) {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, "bar");
    EXPECT_EQ(st, 0);
    std::vector<int> beg, cnt, ind;
    std::vector<double> val;
    for (const auto &c : p.cols) {
      beg.push_back(int(ind.size()));
      cnt.push_back(int(c.size()));
      for (auto [i, v] : c) {
        ind.push_back(i);
        val.push_back(v);
      }
    }
    const int n = int(p.cols.size()), m = int(p.rhs.size());
    EXPECT_EQ(VNTcopylp(env, lp, n, m, p.objsen, p.obj.data(), p.rhs.data(), p.sense.data(), beg.data(), cnt.data(),
                        ind.data(), val.data(), p.lb.data(), p.ub.data(), p.rng.empty() ? nullptr : p.rng.data()),
              0);
    problems.push_back(lp);
    return lp;
  }

  // A netlib model, or null (the caller skips) when the data are absent.
  vntlp *netlib(const std::string &name) {
    const std::string dir = vanto_data_dir();
    if (dir.empty()) return nullptr;
    const auto path = std::filesystem::path(dir) / "netlib" / (name + ".mps");
    if (!std::filesystem::exists(path)) return nullptr;
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
    EXPECT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
    problems.push_back(lp);
    return lp;
  }

  barwork *work_of(vntlp *lp) {
    int st = -1;
    barwork *w = bar_work_create(env, lp, &st);
    EXPECT_EQ(st, 0);
    return w;
  }

  // Runs fn on a thread team of T threads (directly for T = 1).
  int on_team(int T, const std::function<void(vntenv *)> &fn) {
    struct rec {
      const std::function<void(vntenv *)> *fn;
    } r{&fn};
    return thr_run_team(
        env, &r,
        [](vntenv *e, void *d) {
          (*static_cast<rec *>(d)->fn)(e);
          return 0;
        },
        T, 1, 0);
  }

  VNTENVptr env = nullptr;
  std::vector<VNTLPptr> problems;
  std::vector<std::string> results;
  std::vector<std::string> warnings;
};

// [A S] of a view as a dense row-major matrix (nrows x (ncolsall + nrows)).
inline std::vector<double> bar_dense_matrix(const barview *v) {
  const int n = v->ncolsall, m = v->nrows, N = n + m;
  std::vector<double> a(size_t(m) * N, 0.0);
  for (int j = 0; j < n; ++j)
    for (int64_t p = v->matbeg[j]; p < v->matend[j]; ++p) a[size_t(v->matind[p]) * N + j] += v->matval[p];
  for (int i = 0; i < m; ++i)
    a[size_t(i) * N + n + i] = v->sense[i] == 'L' ? 1.0 : (v->sense[i] == 'G' ? -1.0 : 0.0);
  return a;
}

// Deterministic pseudo-random values in [lo, hi).
inline std::vector<double> bar_values(size_t n, double lo, double hi, uint64_t seed) {
  std::vector<double> v(n);
  for (size_t k = 0; k < n; ++k) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    v[k] = lo + (hi - lo) * double(seed >> 11) / double(1ULL << 53);
  }
  return v;
}

// Relative difference of two vectors in the max norm.
inline double bar_reldiff(const std::vector<double> &a, const std::vector<double> &b) {
  double d = 0.0, s = 1.0;
  for (size_t k = 0; k < a.size(); ++k) {
    d = std::max(d, std::fabs(a[k] - b[k]));
    s = std::max(s, std::fabs(b[k]));
  }
  return d / s;
}
