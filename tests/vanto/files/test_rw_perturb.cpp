// Perturbed copies written as SAV files: values against a hand computation,
// reproducibility, and that the problem and the generator are left as they
// were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "rw_write_test_env.h"
#include "base/util.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

constexpr double kInf = 1e20;
constexpr int kParamRandomSeed = PRM_RANDOM_SEED;

class RwPerturbTest : public RwWriteTest {
 protected:
  // x0 in [0, 10], x1 fixed at 2, x2 free, x3 >= 1; rows L, G, E and a
  // ranged row.
  void tiny() {
    const double rng[] = {0, 0, 0, 5};
    build("t", 1, {1, 2, 3, 4}, {{1, 1, 1, 1}, {2, 0, 0, -1}, {1, 0, 1, 0}, {0, 1, 0, 1}}, "LGER", {10, 1, 3, 4},
          {0, 2, -kInf, 1}, {10, 2, kInf, kInf}, {"x0", "x1", "x2", "x3"}, {"r0", "r1", "r2", "r3"}, rng);
  }
  // The next n draws of a generator started at the seed, the environment's
  // own state left alone.
  std::vector<double> draws(int64_t seed, int n) {
    uint64_t keep = util_get_seed(env);
    util_set_seed(env, uint64_t(seed));
    std::vector<double> u;
    for (int k = 0; k < n; ++k) u.push_back(util_random_double(env));
    util_set_seed(env, keep);
    return u;
  }
  std::vector<double> vec(const double *v, int n) { return std::vector<double>(v, v + n); }
};

TEST_F(RwPerturbTest, PrimalValuesByHand) {
  tiny();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, kParamRandomSeed, 77), 0);
  const double eps = 0.01;
  std::string p = path("p.sav");
  ASSERT_EQ(VNTpperwrite(env, lp, p.c_str(), eps), 0) << errors;
  ASSERT_EQ(read_back(p), 0) << errors;
  // x0: o draw, then its upper-bound draw; x1 fixed, x2 free: no draws;
  // x3: o draw, no upper bound.
  std::vector<double> u = draws(77, 3);
  double o0 = eps * u[0], o3 = eps * u[2];
  const lpdata *d = back->lpdata;
  std::vector<double> rhs = {10 + o0 + o3, 1 + 2 * o0 - o3, 3 + o0, 4 + o3};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(d->rhs[i], rhs[i], 1e-13) << i;
  std::vector<double> ub = {10 + o0 + eps * u[1], 2, kInf, kInf}, lb = {0, 2, -kInf, 1};
  for (int j = 0; j < 4; ++j) {
    EXPECT_NEAR(d->ub[j], ub[j], 1e-13) << j;
    EXPECT_EQ(d->lb[j], lb[j]) << j;  // lower bounds never move
  }
  EXPECT_DOUBLE_EQ(d->rngval[3], 5);
}

TEST_F(RwPerturbTest, DualValuesByHand) {
  tiny();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, kParamRandomSeed, 5), 0);
  const double eps = 0.5;
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    ASSERT_EQ(VNTchgobjsen(env, lp, sense), 0);
    std::string p = path("d.sav");
    ASSERT_EQ(VNTdperwrite(env, lp, p.c_str(), eps), 0) << errors;
    ASSERT_EQ(read_back(p), 0) << errors;
    // Draws: x0 t and v, x1 t and v, x2 none, x3 t; the range column t and
    // v; the logical columns of r0 (+1) and r1 (-1).
    std::vector<double> u = draws(5, 9);
    double s = sense;
    std::vector<double> c = {1 + s * eps * (u[0] - u[1]), 2 + s * eps * (u[2] - u[3]), 3, 4 + s * eps * u[4]};
    const lpdata *d = lp->lpdata;
    int32_t k = d->ncols;  // the range column of r3
    ASSERT_EQ(d->ncolsext, 5);
    double ylo = d->lb[k] > -kInf ? eps * u[5] : 0, yhi = d->ub[k] < kInf ? eps * u[6] : 0;
    int next = 5 + (d->lb[k] > -kInf) + (d->ub[k] < kInf);
    double y[4] = {eps * s * u[size_t(next)], -eps * s * u[size_t(next) + 1], 0,
                   d->matval[d->matbeg[k]] * s * (ylo - yhi)};
    const double a[4][4] = {{1, 1, 1, 1}, {2, 0, 0, -1}, {1, 0, 1, 0}, {0, 1, 0, 1}};
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < 4; ++i) c[size_t(j)] -= y[i] * a[i][j];
      EXPECT_NEAR(back->lpdata->obj[j], c[size_t(j)], 1e-13) << j;
    }
    // Bounds and right-hand sides are those of the problem.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back->lpdata->rhs[i], lp->lpdata->rhs[i]);
    EXPECT_EQ(back->lpdata->objsen, sense);
  }
}

TEST_F(RwPerturbTest, ReproducibleAndLeavesProblemAndGeneratorAlone) {
  using Writer = int (*)(VNTCENVptr, VNTLPptr, const char *, double);
  for (int scale : {-1, 0}) {
    SCOPED_TRACE(scale);
    // Scaled: a badly scaled copy of the tiny problem.
    const double rng[] = {0, 0, 0, 5};
    if (lp) VNTfreeprob(env, &lp);
    build("t", 1, {1, 2, 3, 4}, {{1000, 1, 1, 1}, {2, 0, 0, -0.001}, {1, 0, 1, 0}, {0, 300, 0, 1}}, "LGER",
          {10, 1, 3, 4}, {0, 2, -kInf, 1}, {10, 2, kInf, kInf}, {"x0", "x1", "x2", "x3"}, {"r0", "r1", "r2", "r3"},
          rng);
    std::string plain = path("plain.sav"), text = path("before.lp");
    ASSERT_EQ(VNTsavwrite(env, lp, plain.c_str()), 0);
    ASSERT_EQ(VNTlpwrite(env, lp, text.c_str()), 0);
    std::string before = slurp(text);
    for (Writer w : {&VNTpperwrite, &VNTdperwrite}) {
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, scale), 0);
      ASSERT_EQ(VNTsetintparam(env, kParamRandomSeed, 3), 0);
      // The next draw after the call is the one it would have been.
      util_set_seed(env, 12345);
      std::vector<double> next = draws(12345, 1);
      std::string p1 = path("a.sav"), p2 = path("b.sav"), p0 = path("z.sav");
      ASSERT_EQ(w(env, lp, p1.c_str(), 1e-3), 0) << errors;
      EXPECT_EQ(util_random_double(env), next[0]);
      EXPECT_EQ(prob_is_scaled(lp) != 0, scale == 0);  // the scaling applied stays
      // The stored (scaled) vectors stay as they are from here on.
      const lpdata *d = lp->lpdata;
      std::vector<double> obj = vec(d->obj, 4), rhs = vec(d->rhs, 4), ub = vec(d->ub, 5), lb = vec(d->lb, 5);
      ASSERT_EQ(w(env, lp, p2.c_str(), 1e-3), 0);
      EXPECT_EQ(slurp(p1), slurp(p2));
      EXPECT_NE(slurp(p1), slurp(plain));
      // Epsilon 0: the problem as it is. (A scaled problem's file holds no
      // bounds and costs of its range columns, so the octets may differ.)
      ASSERT_EQ(w(env, lp, p0.c_str(), 0), 0);
      auto as_lp = [&](const std::string &f) {
        EXPECT_EQ(read_back(f), 0) << errors;
        std::string t = path("back.lp");
        EXPECT_EQ(VNTlpwrite(env, back, t.c_str()), 0);
        std::string lp = slurp(t);
        return lp.substr(lp.find("Minimize"));  // without the problem's (file) name
      };
      if (scale < 0) {
        EXPECT_EQ(slurp(p0), slurp(plain));
      }
      EXPECT_EQ(as_lp(p0), as_lp(plain));
      // Another seed, another file.
      ASSERT_EQ(VNTsetintparam(env, kParamRandomSeed, 4), 0);
      ASSERT_EQ(w(env, lp, p2.c_str(), 1e-3), 0);
      EXPECT_NE(slurp(p1), slurp(p2));
      EXPECT_EQ(vec(d->obj, 4), obj);
      EXPECT_EQ(vec(d->rhs, 4), rhs);
      EXPECT_EQ(vec(d->ub, 5), ub);
      EXPECT_EQ(vec(d->lb, 5), lb);
      // In user terms the problem is the one before the calls.
      ASSERT_EQ(VNTlpwrite(env, lp, text.c_str()), 0);
      EXPECT_EQ(slurp(text), before);
    }
  }
}

TEST_F(RwPerturbTest, FailuresRestoreEverything) {
  tiny();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, -1), 0);
  const lpdata *d = lp->lpdata;
  std::vector<double> obj = vec(d->obj, 4), rhs = vec(d->rhs, 4), ub = vec(d->ub, 5);
  util_set_seed(env, 99);
  std::vector<double> next = draws(99, 1);
  errors.clear();
  EXPECT_EQ(VNTpperwrite(env, lp, path("no/dir/p.sav").c_str(), 1), VNTERR_FAIL_OPEN_WRITE);
  EXPECT_EQ(VNTdperwrite(env, lp, path("no/dir/p.sav").c_str(), 1), VNTERR_FAIL_OPEN_WRITE);
  EXPECT_EQ(count(errors, "1422"), 2) << errors;
  EXPECT_EQ(util_random_double(env), next[0]);
  EXPECT_EQ(vec(d->obj, 4), obj);
  EXPECT_EQ(vec(d->rhs, 4), rhs);
  EXPECT_EQ(vec(d->ub, 5), ub);
  EXPECT_EQ(VNTpperwrite(env, nullptr, path("p.sav").c_str(), 1), VNTERR_NO_PROBLEM);
  // Out of memory at every allocation of the call.
  std::string p = path("m.sav");
  for (int k = 1; k < 200; ++k) {
    errors.clear();
    mem_test_fail_at(k);
    int st = VNTdperwrite(env, lp, p.c_str(), 1);
    mem_test_fail_at(0);
    if (st == 0) break;
    EXPECT_EQ(st, VNTERR_NO_MEMORY) << k;
    EXPECT_EQ(count(errors, "1001"), 1) << errors;
    EXPECT_EQ(vec(d->obj, 4), obj);
  }
}

}  // namespace
