// MIPLIB models with their variable-upper-bound rows a x - b z <= 0 (z
// binary) replaced by the bound x <= b / a and the indicator constraint
// z = 0 -> x <= 0: every twin reaches the published optimum, and its
// solution is feasible for the original model file. modglob runs under
// VANTO_MIPLIB_ALL only. And MIPLIB models with their big-M rows of one or
// more terms turned into indicator constraints (IndMiplibBigMRows).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "optimal_tsv.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"
#include "test_data_dir.h"

namespace {


const std::string kData = vanto_data_dir();

class IndMiplibTwins : public ProbEnv, public ::testing::WithParamInterface<const char *> {
 protected:
  VNTLPptr read(const std::string &file) {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, "m");
    EXPECT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    return lp;
  }
  // Replaces the variable-upper-bound rows; the number replaced.
  int make_twin(VNTLPptr lp) {
    const int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
    std::vector<char> ctype(static_cast<size_t>(n));
    EXPECT_EQ(VNTgetctype(env, lp, ctype.data(), 0, n - 1), 0);
    std::vector<double> ub(static_cast<size_t>(n));
    EXPECT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
    std::vector<int> del(size_t(m), 0);
    struct link {
      int z, x;
    };
    std::vector<link> links;
    for (int i = 0; i < m; ++i) {
      int nz = 0, beg = 0, surplus = 0, ind[2];
      double val[2], rhs = 0;
      char sense = 0;
      if (VNTgetrows(env, lp, &nz, &beg, ind, val, 2, &surplus, i, i) != 0 || nz != 2) continue;
      VNTgetsense(env, lp, &sense, i, i);
      VNTgetrhs(env, lp, &rhs, i, i);
      if (sense != 'L' || rhs != 0.0) continue;
      for (int k = 0; k < 2; ++k) {
        const int x = ind[k], z = ind[1 - k];
        const double a = val[k], b = -val[1 - k];
        if (a <= 0 || b <= 0 || ctype[size_t(z)] != 'B' || ctype[size_t(x)] == 'B') continue;
        ub[size_t(x)] = std::min(ub[size_t(x)], b / a);
        links.push_back({z, x});
        del[size_t(i)] = 1;
        break;
      }
    }
    std::vector<int> idx(static_cast<size_t>(n));
    std::vector<char> lu(size_t(n), 'U');
    for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
    EXPECT_EQ(VNTchgbds(env, lp, n, idx.data(), lu.data(), ub.data()), 0);
    EXPECT_EQ(VNTdelsetrows(env, lp, del.data()), 0);
    for (const link &l : links) {
      double one = 1.0;
      EXPECT_EQ(VNTaddindconstr(env, lp, l.z, 1, 1, 0.0, 'L', &l.x, &one, nullptr), 0);
    }
    return int(links.size());
  }
  // Bounds, integrality and rows of the original model at x.
  bool feasible(VNTLPptr orig, const std::vector<double> &x) {
    const int m = VNTgetnumrows(env, orig), n = VNTgetnumcols(env, orig);
    std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n)), rhs(static_cast<size_t>(m));
    std::vector<char> ctype(static_cast<size_t>(n)), sense(static_cast<size_t>(m));
    VNTgetlb(env, orig, lb.data(), 0, n - 1);
    VNTgetub(env, orig, ub.data(), 0, n - 1);
    VNTgetctype(env, orig, ctype.data(), 0, n - 1);
    VNTgetrhs(env, orig, rhs.data(), 0, m - 1);
    VNTgetsense(env, orig, sense.data(), 0, m - 1);
    for (int j = 0; j < n; ++j) {
      const double v = x[size_t(j)];
      if (v < lb[size_t(j)] - 1e-6 || v > ub[size_t(j)] + 1e-6) return false;
      if (ctype[size_t(j)] != 'C' && std::fabs(v - std::round(v)) > 1e-6) return false;
    }
    for (int i = 0; i < m; ++i) {
      int nz = 0, beg = 0, surplus = 0;
      std::vector<int> ind(static_cast<size_t>(n));
      std::vector<double> val(static_cast<size_t>(n));
      VNTgetrows(env, orig, &nz, &beg, ind.data(), val.data(), n, &surplus, i, i);
      double a = 0;
      for (int k = 0; k < nz; ++k) a += val[size_t(k)] * x[size_t(ind[size_t(k)])];
      const double t = 1e-6 * (1 + std::fabs(rhs[size_t(i)]));
      if ((sense[size_t(i)] == 'L' && a > rhs[size_t(i)] + t) || (sense[size_t(i)] == 'G' && a < rhs[size_t(i)] - t) ||
          (sense[size_t(i)] == 'E' && std::fabs(a - rhs[size_t(i)]) > t))
        return false;
    }
    return true;
  }
};

TEST_P(IndMiplibTwins, ReachesOptimum) {
  const std::string name = GetParam();
  const std::string file = kData + "/miplib/" + name + ".mps";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no " << file;
  double opt = 0;
  bool found = false;
  for (const optimal_row &r : read_optimal_tsv(kData))
    if (r.name == name) opt = r.optimum(), found = true;
  if (!found) GTEST_SKIP() << "no optimum for " << name;
  // modglob takes minutes (its original too): only on request.
  if (name == "modglob" && !std::getenv("VANTO_MIPLIB_ALL"))
    GTEST_SKIP() << name << " runs with VANTO_MIPLIB_ALL only";
  VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7);
  // modglob's variable upper bounds are 17360: above the default big-M
  // limit (hidden 2097, automatic 1e4) its indicators would stay without
  // rows, and the search would enumerate them.
  if (name == "modglob") env->mip->BIGM_ROW_LIMIT = 1e5;
  VNTLPptr orig = read(file), twin = read(file);
  // bell5's upper-bound rows are on general integers: its twin keeps them.
  const int replaced = make_twin(twin);
  if (name != "bell5") {
    EXPECT_GT(replaced, 0);
  }
  ASSERT_EQ(VNTmipopt(env, twin), 0);
  const int stat = VNTgetstat(env, twin);
  ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, twin, &z), 0);
  EXPECT_NEAR(z, opt, 1e-6 * std::max(1.0, std::fabs(opt)));
  std::vector<double> x(size_t(VNTgetnumcols(env, twin)));
  ASSERT_EQ(VNTgetx(env, twin, x.data(), 0, int(x.size()) - 1), 0);
  EXPECT_TRUE(feasible(orig, x));
  VNTfreeprob(env, &orig);
  VNTfreeprob(env, &twin);
}

// Big-M rows a x - M z <= 0 (z binary, M > 0, a x over one or more other
// columns) become the indicator constraint z = 0 -> a x <= 0, beside the
// row a x <= M where the bounds do not imply it: the optimum is the
// published one with presolve on and off, and the point is feasible for
// the original model file.
class IndMiplibBigMRows : public IndMiplibTwins {
 protected:
  // The number of rows replaced, and among them those of several terms.
  int make_indicator_twin(VNTLPptr lp, int *multi) {
    const int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
    std::vector<char> ctype(static_cast<size_t>(n));
    std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
    EXPECT_EQ(VNTgetctype(env, lp, ctype.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
    std::vector<int> del(size_t(m), 0);
    struct switched {
      int z;
      double M;
      std::vector<int> ind;
      std::vector<double> val;
    };
    std::vector<switched> sw;
    *multi = 0;
    for (int i = 0; i < m; ++i) {
      int nz = 0, beg = 0, surplus = 0;
      std::vector<int> ind(static_cast<size_t>(n));
      std::vector<double> val(static_cast<size_t>(n));
      char sense = 0;
      double rhs = 0;
      VNTgetsense(env, lp, &sense, i, i);
      VNTgetrhs(env, lp, &rhs, i, i);
      if (sense != 'L' || rhs != 0.0) continue;
      VNTgetrows(env, lp, &nz, &beg, ind.data(), val.data(), n, &surplus, i, i);
      switched s{-1, 0, {}, {}};
      int zs = 0;
      for (int k = 0; k < nz; ++k) {
        if (ctype[size_t(ind[size_t(k)])] == 'B' && val[size_t(k)] < 0) {
          ++zs;
          s.z = ind[size_t(k)];
          s.M = -val[size_t(k)];
        } else {
          s.ind.push_back(ind[size_t(k)]);
          s.val.push_back(val[size_t(k)]);
        }
      }
      if (zs != 1 || s.ind.empty()) continue;
      del[size_t(i)] = 1;
      if (s.ind.size() > 1) ++*multi;
      sw.push_back(s);
    }
    EXPECT_EQ(VNTdelsetrows(env, lp, del.data()), 0);
    for (const switched &s : sw) {
      double hi = 0;
      for (size_t k = 0; k < s.ind.size(); ++k) hi += s.val[k] * (s.val[k] > 0 ? ub : lb)[size_t(s.ind[k])];
      if (!(hi <= s.M)) {
        const int beg = 0;
        const char L = 'L';
        EXPECT_EQ(VNTaddrows(env, lp, 0, 1, int(s.ind.size()), &s.M, &L, &beg, s.ind.data(), s.val.data(), nullptr,
                             nullptr),
                  0);
      }
      EXPECT_EQ(VNTaddindconstr(env, lp, s.z, 1, int(s.ind.size()), 0.0, 'L', s.ind.data(), s.val.data(), nullptr), 0);
    }
    return int(sw.size());
  }
};

TEST_P(IndMiplibBigMRows, KeepsTheOptimum) {
  const std::string name = GetParam();
  const std::string file = kData + "/miplib/" + name + ".mps";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no " << file;
  double opt = 0;
  bool found = false;
  for (const optimal_row &r : read_optimal_tsv(kData))
    if (r.name == name) opt = r.optimum(), found = true;
  if (!found) GTEST_SKIP() << "no optimum for " << name;
  VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7);
  VNTLPptr orig = read(file);
  for (int presolve = 1; presolve >= 0; --presolve) {
    SCOPED_TRACE("presolve " + std::to_string(presolve));
    VNTsetintparam(env, VNT_PARAM_PREIND, presolve);
    VNTLPptr twin = read(file);
    int multi = 0;
    EXPECT_GT(make_indicator_twin(twin, &multi), 0);
    EXPECT_GT(multi, 0);
    ASSERT_EQ(VNTmipopt(env, twin), 0);
    const int stat = VNTgetstat(env, twin);
    ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, twin, &z), 0);
    EXPECT_NEAR(z, opt, 1e-6 * std::max(1.0, std::fabs(opt)));
    std::vector<double> x(size_t(VNTgetnumcols(env, twin)));
    ASSERT_EQ(VNTgetx(env, twin, x.data(), 0, int(x.size()) - 1), 0);
    EXPECT_TRUE(feasible(orig, x));
    VNTfreeprob(env, &twin);
  }
  VNTfreeprob(env, &orig);
}

INSTANTIATE_TEST_SUITE_P(Miplib, IndMiplibBigMRows,
                         ::testing::Values("p0282", "p0548", "bell3a", "bell5", "misc03", "pp08aCUTS"));

INSTANTIATE_TEST_SUITE_P(Miplib, IndMiplibTwins,
                         ::testing::Values("fixnet6", "egout", "dcmulti", "modglob", "bell5", "gen"));

}  // namespace
