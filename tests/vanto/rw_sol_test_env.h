// Test fixture of the solution, basis and vector files: the model readers'
// fixture with the result channel captured too, small LPs loaded with or
// without names, and fresh copies of a problem.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rw_test_env.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

class RwFilesTest : public RwTest {
 protected:
  std::vector<VNTLPptr> probs;
  std::string results;

  void SetUp() override {
    RwTest::SetUp();
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, capture), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  }
  void TearDown() override {
    for (VNTLPptr &lp : probs) VNTfreeprob(env, &lp);
    RwTest::TearDown();
  }
  void clear_channels() { errors.clear(), warnings.clear(), results.clear(); }
  static std::string slurp(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // An LP given densely by rows; names may be empty (no names).
  VNTLPptr make_lp(const char *name, int objsen, const std::vector<double> &obj, const std::vector<double> &lb,
                   const std::vector<double> &ub, const std::vector<std::vector<double>> &a, const std::string &sense,
                   const std::vector<double> &rhs, const std::vector<const char *> &colnames = {},
                   const std::vector<const char *> &rownames = {}) {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, name);
    EXPECT_EQ(st, 0);
    probs.push_back(lp);
    const int m = int(rhs.size()), n = int(obj.size());
    std::vector<int> beg, cnt, ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      beg.push_back(int(ind.size()));
      for (int i = 0; i < m; ++i)
        if (a[size_t(i)][size_t(j)] != 0) {
          ind.push_back(i);
          val.push_back(a[size_t(i)][size_t(j)]);
        }
      cnt.push_back(int(ind.size()) - beg.back());
    }
    st = VNTcopylpwnames(env, lp, n, m, objsen, obj.data(), rhs.data(), sense.data(), beg.data(), cnt.data(),
                         ind.empty() ? nullptr : ind.data(), val.empty() ? nullptr : val.data(), lb.data(),
                         ub.data(), nullptr, colnames.empty() ? nullptr : const_cast<char **>(colnames.data()),
                         rownames.empty() ? nullptr : const_cast<char **>(rownames.data()));
    EXPECT_EQ(st, 0);
    return lp;
  }

  // min x1 + 3 x2  s.t.  c1: x1 + x2 >= 3, x >= 0: x1 = 3 basic, x2 at its
  // bound with reduced cost 2, c1 at its bound with dual 1.
  VNTLPptr example(bool names = true) {
    return make_lp("example", 1, {1, 3}, {0, 0}, {1e20, 1e20}, {{1, 1}}, "G", {3},
                   names ? std::vector<const char *>{"x1", "x2"} : std::vector<const char *>{},
                   names ? std::vector<const char *>{"c1"} : std::vector<const char *>{});
  }

  // max 2 a + 3 b + c  s.t.  r1: a + b + c <= 4,  r2: a + 3 b >= 1 (ranged
  // to 1..6 when ranged), r3: b - c = 0; 0 <= a <= 2, 0 <= b, c <= 3.
  VNTLPptr three_rows(bool names = true) {
    return make_lp("three", -1, {2, 3, 1}, {0, 0, 0}, {2, 1e20, 3}, {{1, 1, 1}, {1, 3, 0}, {0, 1, -1}}, "LGE",
                   {4, 1, 0}, names ? std::vector<const char *>{"a", "b", "c"} : std::vector<const char *>{},
                   names ? std::vector<const char *>{"r1", "r2", "r3"} : std::vector<const char *>{});
  }

  // A copy of a problem's data with the same names (a fresh problem).
  VNTLPptr fresh_copy(VNTLPptr lp, bool names = true) {
    int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    std::vector<double> obj(static_cast<size_t>(n)), lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n)), rhs(static_cast<size_t>(m));
    std::string sense(size_t(m), ' ');
    VNTgetobj(env, lp, obj.data(), 0, n - 1);
    VNTgetlb(env, lp, lb.data(), 0, n - 1);
    VNTgetub(env, lp, ub.data(), 0, n - 1);
    VNTgetrhs(env, lp, rhs.data(), 0, m - 1);
    VNTgetsense(env, lp, sense.data(), 0, m - 1);
    std::vector<std::vector<double>> a(static_cast<size_t>(m), std::vector<double>(size_t(n)));
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) VNTgetcoef(env, lp, i, j, &a[size_t(i)][size_t(j)]);
    std::vector<std::string> cn, rn;
    std::vector<const char *> cp, rp;
    if (names) {
      char buf[300], *ptr[1];
      int surplus = 0;
      for (int j = 0; j < n; ++j) {
        VNTgetcolname(env, lp, ptr, buf, sizeof buf, &surplus, j, j);
        cn.push_back(ptr[0]);
      }
      for (int i = 0; i < m; ++i) {
        VNTgetrowname(env, lp, ptr, buf, sizeof buf, &surplus, i, i);
        rn.push_back(ptr[0]);
      }
      for (auto &s : cn) cp.push_back(s.c_str());
      for (auto &s : rn) rp.push_back(s.c_str());
    }
    return make_lp("copy", VNTgetobjsen(env, lp), obj, lb, ub, a, sense, rhs, cp, rp);
  }
};
