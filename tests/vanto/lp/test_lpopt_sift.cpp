// Sifting: the optimizer on wide generated LPs against the dual simplex, the
// infeasible case, limits and stops, the working problem's fold of outside
// columns, the step interface with its entry filters, the default step's
// caps and the bound perturbation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "dualopt_testutil.h"
#include "lp/lpopt_sift.h"
#include "base/mem.h"
#include "problem/prob_cache.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// A feasible, bounded wide LP: rows of each sense around a random interior
// point, sparse random columns (two to four nonzeros), finite bounds except
// a few columns with only a lower bound and positive cost.
dense_lp wide_lp(int m, int n, unsigned seed, int objsen = 1) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  dense_lp p;
  p.name = "wide";
  p.objsen = objsen;
  p.a.assign(size_t(m), std::vector<double>(size_t(n), 0.0));
  std::vector<double> x0(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    const int nz = 2 + int(rng() % 3);
    for (int k = 0; k < nz; ++k) p.a[rng() % unsigned(m)][size_t(j)] = std::round(u01(rng) * 20.0 - 10.0) / 2.0 + 0.25;
    const bool open = j % 17 == 0;
    p.lb.push_back(j % 5 == 0 ? -2.0 : 0.0);
    p.ub.push_back(open ? INF : 1.0 + double(rng() % 4));
    // Minimising: an open column costs; maximising: it loses.
    const double c = std::round(u01(rng) * 20.0 - 10.0);
    p.obj.push_back(open ? objsen * (5.0 + std::fabs(c)) : c);
    x0[size_t(j)] = p.lb.back() + 0.5 * u01(rng);
  }
  for (int i = 0; i < m; ++i) {
    double ax = 0;
    for (int j = 0; j < n; ++j) ax += p.a[size_t(i)][size_t(j)] * x0[size_t(j)];
    const char s = "LGER"[i % 4];
    p.sense.push_back(s);
    p.rhs.push_back(s == 'L' ? ax + 1.0 : s == 'G' ? ax - 1.0 : ax);
    p.rng.push_back(s == 'R' ? 3.0 : 0.0);
  }
  return p;
}

// The same LP solved by the dual simplex on its own problem.
double dual_optimum(VNTENVptr env, const dense_lp &p) {
  int st = 0;
  VNTLPptr q = VNTcreateprob(env, &st, "ref");
  EXPECT_EQ(load_dense(env, q, p), 0);
  EXPECT_EQ(VNTdualopt(env, q), 0);
  EXPECT_EQ(VNTgetstat(env, q), VNT_STAT_OPTIMAL);
  double z = 0;
  EXPECT_EQ(VNTgetobjval(env, q, &z), 0);
  VNTfreeprob(env, &q);
  return z;
}

class SiftTest : public LpOptTest {
 protected:
  // Solves p with sifting (through VNTsiftopt or the method parameter) and
  // checks the optimum against the dual simplex and the KKT conditions.
  void expect_sifted_optimum(const dense_lp &p, bool via_lpopt) {
    const double ref = dual_optimum(env, p);
    ASSERT_EQ(load_dense(env, lp, p), 0);
    results.clear();
    if (via_lpopt) {
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, VNT_ALG_SIFTING), 0);
      ASSERT_EQ(VNTlpopt(env, lp), 0) << errors;
    } else {
      ASSERT_EQ(VNTsiftopt(env, lp), 0) << errors;
    }
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL) << results;
    const user_soln u = read_solution(env, lp, p);
    EXPECT_NEAR(u.obj, ref, 1e-6 * (1 + std::fabs(ref)));
    expect_kkt(p, u, 1e-6);
    EXPECT_NE(results.find("Sifting iteration "), std::string::npos) << results;
    EXPECT_GT(VNTgetsiftitcnt(env, lp), 0);
    EXPECT_EQ(VNTgetsiftphase1cnt(env, lp), lp->soln->siftphase1cnt);
    EXPECT_EQ(errors, "");
  }
};

TEST_F(SiftTest, WideLpsReachTheDualSimplexOptimum) {
  struct row {
    int m, n;
    unsigned seed;
    int objsen;
    bool via_lpopt;
    int scaind;
  };
  const row cases[] = {
      {20, 400, 1, 1, false, 0}, {30, 900, 2, -1, true, 0}, {12, 600, 3, 1, false, -1}, {25, 700, 4, 1, true, 1},
  };
  for (const row &c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n << " seed " << c.seed << " sense " << c.objsen);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, c.scaind), 0);
    expect_sifted_optimum(wide_lp(c.m, c.n, c.seed, c.objsen), c.via_lpopt);
  }
}

// Presolve on (the default): the reduced problem is sifted, unpresolved and
// the user's problem sifted once more from the mapped basis; with presolve
// off the same optimum comes from sifting the problem itself.
TEST_F(SiftTest, PresolvedWideLpReachesTheSameOptimum) {
  dense_lp p = wide_lp(24, 900, 12);
  // Fixed columns and a singleton row give presolve something to remove.
  for (size_t j = 0; j < p.obj.size(); j += 9) p.lb[j] = p.ub[j] = 1.0;
  p.a.push_back(std::vector<double>(p.obj.size(), 0.0));
  p.a.back()[5] = 2.0;
  p.sense.push_back('L');
  p.rhs.push_back(1.0);
  p.rng.push_back(0.0);
  for (int preind : {1, 0}) {
    SCOPED_TRACE(preind);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    expect_sifted_optimum(p, preind == 1);
    EXPECT_EQ(results.find("Presolve time = ") != std::string::npos, preind == 1) << results;
    EXPECT_EQ(results.find("Presolve eliminated ") != std::string::npos, preind == 1) << results;
    EXPECT_EQ(lp->presolve, nullptr);
  }
}

// Presolve proving the LP infeasible ends the call with the status it maps to.
TEST_F(SiftTest, PresolveOutcomeBecomesTheStatus) {
  dense_lp p = wide_lp(10, 300, 13);
  // Row 0 asks for more than its columns' bounds allow.
  double most = 0;
  for (size_t j = 0; j < p.obj.size(); ++j) {
    const double a = p.a[0][j];
    if (a == 0) continue;
    if (!(p.ub[j] < INF) && a > 0) p.ub[j] = 1.0;
    if (!(p.lb[j] > -INF) && a < 0) p.lb[j] = 0.0;
    most += a > 0 ? a * p.ub[j] : a * p.lb[j];
  }
  p.sense[0] = 'G';
  p.rhs[0] = most + 10.0;
  p.rng[0] = 0.0;
  ASSERT_EQ(load_dense(env, lp, p), 0);
  ASSERT_EQ(VNTsiftopt(env, lp), 0) << errors;
  const int stat = VNTgetstat(env, lp);
  EXPECT_TRUE(stat == VNT_STAT_INFEASIBLE || stat == VNT_STAT_INForUNBD) << stat;
}

TEST_F(SiftTest, EveryWorkingAlgorithmAndAWarmRerun) {
  const dense_lp p = wide_lp(16, 500, 7);
  // 4, the barrier, joins these once the barrier optimizer is built.
  for (int alg : {1, 2}) {
    SCOPED_TRACE(alg);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIFTALG, alg), 0);
    expect_sifted_optimum(p, false);
  }
  // A second call starts from the kept record and the optimal basis: no column prices out.
  ASSERT_NE(lp->sift, nullptr);
  ASSERT_EQ(VNTsiftopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_EQ(VNTgetsiftitcnt(env, lp), 0);
  // Without the advanced start the record is dropped and rebuilt.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  expect_sifted_optimum(p, false);
  int adv = -1;
  ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_ADVIND, &adv), 0);
  EXPECT_EQ(adv, 0);
}

TEST_F(SiftTest, ParametersArePutBack) {
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, 1e-7), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PPRIIND, 2), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_OBJULIM, 1e30), 0);
  ASSERT_EQ(load_dense(env, lp, wide_lp(10, 300, 9)), 0);
  ASSERT_EQ(VNTsiftopt(env, lp), 0);
  double d = 0;
  int i = 0;
  EXPECT_EQ((VNTgetdblparam(env, VNT_PARAM_EPOPT, &d), d), 1e-7);
  EXPECT_EQ((VNTgetdblparam(env, VNT_PARAM_OBJULIM, &d), d), 1e30);
  EXPECT_EQ((VNTgetintparam(env, VNT_PARAM_SCAIND, &i), i), 1);
  EXPECT_EQ((VNTgetintparam(env, VNT_PARAM_PPRIIND, &i), i), 2);
  EXPECT_EQ((VNTgetintparam(env, VNT_PARAM_LPMETHOD, &i), i), 0);
  EXPECT_EQ((VNTgetintparam(env, VNT_PARAM_SIMDISPLAY, &i), i), 1);
}

TEST_F(SiftTest, InfeasibleWideLpGoesThroughPhase1) {
  // Row 0 asks for more than the columns can give; the others are loose.
  dense_lp p = wide_lp(8, 400, 11);
  for (size_t j = 0; j < p.obj.size(); ++j) {
    p.a[0][j] = 1.0;
    p.lb[j] = 0.0;
    p.ub[j] = 0.01;
  }
  p.sense[0] = 'G';
  p.rhs[0] = 100.0;
  ASSERT_EQ(load_dense(env, lp, p), 0);
  ASSERT_EQ(VNTsiftopt(env, lp), 0) << errors;
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE) << results;
  EXPECT_EQ(errors, "");
}

TEST_F(SiftTest, SilentDisplayPrintsNoSiftingLog) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIFTDISPLAY, 0), 0);
  ASSERT_EQ(load_dense(env, lp, wide_lp(10, 300, 5)), 0);
  results.clear();
  ASSERT_EQ(VNTsiftopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_EQ(results.find("Sifting"), std::string::npos) << results;
}

int always_stop(VNTCENVptr, void *, int, void *) { return 1; }

TEST_F(SiftTest, LimitsAndStopsAreNotReportedAsOptimal) {
  const dense_lp p = wide_lp(30, 1500, 13);
  {
    // One sifting iteration is not enough for this LP.
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_SIFTITLIM, 1), 0);
    ASSERT_EQ(load_dense(env, lp, p), 0);
    ASSERT_EQ(VNTsiftopt(env, lp), 0) << errors;
    EXPECT_NE(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    EXPECT_LE(VNTgetsiftitcnt(env, lp), 1);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_SIFTITLIM, 9223372036800000000LL), 0);
  }
  {
    ASSERT_EQ(load_dense(env, lp, p), 0);
    volatile int flag = 1;
    ASSERT_EQ(VNTsetterminate(env, &flag), 0);
    ASSERT_EQ(VNTsiftopt(env, lp), 0) << errors;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_USER);
    ASSERT_EQ(VNTsetterminate(env, nullptr), 0);
  }
  {
    ASSERT_EQ(load_dense(env, lp, p), 0);
    ASSERT_EQ(VNTsetlpcallbackfunc(env, always_stop, nullptr), 0);
    ASSERT_EQ(VNTsiftopt(env, lp), 0) << errors;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_USER);
    ASSERT_EQ(VNTsetlpcallbackfunc(env, nullptr, nullptr), 0);
  }
}

TEST_F(SiftTest, RefusedProblemsAndCountQueries) {
  expect_mip_refused(env, lp, VNTsiftopt, errors);
  errors.clear();
  ASSERT_EQ(load_dense(env, lp, two_by_two()), 0);
  EXPECT_EQ(VNTgetsiftitcnt(env, lp), 0);
  EXPECT_NE(errors.find("1217"), std::string::npos) << errors;
  EXPECT_EQ(VNTsiftopt(env, nullptr), VNTERR_NO_PROBLEM);
  EXPECT_EQ(VNTgetsiftphase1cnt(env, nullptr), 0);
}

TEST_F(SiftTest, FailureSeamGivesOutOfMemory) {
  const dense_lp p = wide_lp(10, 300, 21);
  bool failed = false;
  for (int k = 1; k < 400; k += 7) {
    ASSERT_EQ(load_dense(env, lp, p), 0);
    mem_test_fail_at(k);
    const int st = VNTsiftopt(env, lp);
    mem_test_fail_at(0);
    if (st) {
      EXPECT_EQ(st, VNTERR_NO_MEMORY) << k;
      EXPECT_NE(VNTgetstat(env, lp), VNT_STAT_OPTIMAL) << k;
      failed = true;
    }
  }
  EXPECT_TRUE(failed);
  ASSERT_EQ(load_dense(env, lp, p), 0);
  ASSERT_EQ(VNTsiftopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
}

// ---- the record and its working problem ----

// The working right-hand sides and offset recomputed from scratch.
void expect_folded(const siftstate *s) {
  ASSERT_EQ(prob_complete(s->env, s->work), 0);
  const lpdata *d = s->sifted->lpdata;
  std::vector<double> r(d->rhs, d->rhs + d->nrows);
  double off = d->objoffset;
  for (int j = 0; j < d->ncols; ++j) {
    if (s->posmap[j] >= 0) continue;
    const double v = s->colstat[j] == 0 ? d->lb[j] : s->colstat[j] == 2 ? d->ub[j] : 0.0;
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) r[size_t(d->matind[p])] -= v * d->matval[p];
    off += d->obj[j] * v;
  }
  for (int i = 0; i < d->nrows; ++i) EXPECT_NEAR(s->work->lpdata->rhs[i], r[size_t(i)], 1e-9) << i;
  EXPECT_NEAR(s->objoffset, off, 1e-9);
  // Invariants of the maps.
  for (int k = 0; k < s->listlen; ++k) {
    if (k < d->nrows) {
      EXPECT_EQ(s->list[k], -1 - k);
    }
    if (s->list[k] >= 0) {
      EXPECT_EQ(s->posmap[s->list[k]], k);
    }
  }
  EXPECT_EQ(s->listlen, s->work->lpdata->ncols);
}

struct state_guard {
  siftstate *s = nullptr;
  ~state_guard() { sift_free_state(&s); }
};

// A record on lp with its working problem built, freed by the guard.
void build_state(VNTENVptr env, VNTLPptr lp, state_guard &g) {
  int st = 0;
  g.s = sift_create_state(env, lp, 0, &st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(sift_grow(g.s), 0);
  ASSERT_EQ(sift_build_work(g.s, env_clock(env)), 0);
}

TEST_F(SiftTest, ColumnsMoveInAndOutWithTheFoldKeptExact) {
  dense_lp p = wide_lp(6, 60, 31);
  p.lb[3] = p.ub[3] = 0.0;  // fixed at zero
  p.lb[4] = -INF;           // free
  p.ub[4] = INF;
  p.lb[5] = -INF;  // only an upper bound
  ASSERT_EQ(load_dense(env, lp, p), 0);
  state_guard g;
  build_state(env, lp, g);
  ASSERT_NE(g.s, nullptr);
  siftstate *s = g.s;
  EXPECT_EQ(s->colstat[4], 3);
  EXPECT_EQ(s->colstat[5], 2);
  expect_folded(s);
  // Entering: repeats, negative entries and working columns are passed over.
  const int in[] = {3, 4, 5, 7, 7, -2, 9, 12};
  ASSERT_EQ(sift_api_addcols(s, in, 8), 0);
  EXPECT_EQ(s->listlen, 6 + 6);
  EXPECT_EQ(s->added, 6);
  expect_folded(s);
  const double off = s->objoffset;
  const std::vector<double> rhs(s->work->lpdata->rhs, s->work->lpdata->rhs + 6);
  // Leaving without a working basis: by value against the bounds (free at zero).
  const int out[] = {4, -1, 4, 50, 3, 100000};
  ASSERT_EQ(sift_api_delcols(s, out, 6), 0);
  EXPECT_EQ(s->listlen, 6 + 4);
  EXPECT_EQ(s->removed, 2);
  EXPECT_EQ(s->colstat[4], 3);
  EXPECT_EQ(s->colstat[3], 0);
  // Neither a free column nor one held at zero changes the fold.
  EXPECT_EQ(s->objoffset, off);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s->work->lpdata->rhs[i], rhs[size_t(i)]);
  const int out2[] = {9, 5, 12};
  ASSERT_EQ(sift_api_delcols(s, out2, 3), 0);
  expect_folded(s);
  // Nothing to do: the changed flag stays clear.
  s->changed = 0;
  ASSERT_EQ(sift_api_addcols(s, in, 0), 0);
  ASSERT_EQ(sift_api_delcols(s, out2, 3), 0);
  sift_api_setmethod(s, s->workalg);
  EXPECT_EQ(s->changed, 0);
  sift_api_setmethod(s, s->workalg == 1 ? 2 : 1);
  EXPECT_EQ(s->changed, 1);
}

TEST_F(SiftTest, LargeFoldedMagnitudesRecomputeTheRightHandSides) {
  dense_lp p = wide_lp(5, 40, 41);
  for (size_t j = 0; j < p.obj.size(); ++j) {
    p.lb[j] = 3e6 + double(j);
    p.ub[j] = 4e6;
  }
  ASSERT_EQ(load_dense(env, lp, p), 0);
  state_guard g;
  build_state(env, lp, g);
  ASSERT_NE(g.s, nullptr);
  siftstate *s = g.s;
  EXPECT_GT(s->updmag, 1e6);
  for (int j = 0; j < 40; j += 3) {
    const int one = j;
    ASSERT_EQ(sift_api_addcols(s, &one, 1), 0);
    expect_folded(s);
    EXPECT_GT(s->updmag, 1e6);
  }
  const int out[] = {0, 3, 6};
  ASSERT_EQ(sift_api_delcols(s, out, 3), 0);
  expect_folded(s);
}

TEST(SiftSelect, SmallestKeysComeFirst) {
  std::mt19937 rng(5);
  for (int n : {1, 2, 7, 100, 1000}) {
    for (int k : {0, 1, n / 2, n - 1, n}) {
      std::vector<double> key(static_cast<size_t>(n));
      for (double &v : key) v = double(rng() % 50);  // many ties
      std::vector<int32_t> idx(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) idx[size_t(i)] = i;
      sift_select_smallest(idx.data(), n, k, key.data(), nullptr);
      std::vector<int32_t> sorted = idx;
      std::sort(sorted.begin(), sorted.end());
      for (int i = 0; i < n; ++i) ASSERT_EQ(sorted[size_t(i)], i) << "a permutation";
      double head = -1e300, tail = 1e300;
      for (int i = 0; i < k; ++i) head = std::max(head, key[size_t(idx[size_t(i)])]);
      for (int i = k; i < n; ++i) tail = std::min(tail, key[size_t(idx[size_t(i)])]);
      EXPECT_LE(head, tail) << n << " " << k;
    }
  }
}

// ---- the step interface during a run ----

// A step that checks the interface on every call and then lets the default
// step (with the data of a donor record) choose.
struct probe {
  siftstate *donor = nullptr;
  int calls = 0;
  int max_added = 0;
  int outside_checked = 0;
  std::vector<int> phases;
  bool check = true;
};

int probe_step(vntenv *env, siftstate *s, int64_t zero, void *data) {
  auto *pr = static_cast<probe *>(data);
  EXPECT_EQ(zero, 0);
  ++pr->calls;
  pr->phases.push_back(VNTsiftgetphase(env, s));
  const int n = VNTsiftgetnumcols(env, s), m = VNTsiftgetnumrows(env, s);
  EXPECT_EQ(n, s->sifted->lpdata->ncols);
  EXPECT_EQ(m, s->sifted->lpdata->nrows);
  if (pr->check && s->phase != 0) {
    std::vector<double> dj(static_cast<size_t>(n)), x(static_cast<size_t>(n)), pi(static_cast<size_t>(m)), sl(static_cast<size_t>(m));
    EXPECT_EQ(VNTsiftgetdj(env, s, dj.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTsiftgetx(env, s, x.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTsiftgetpi(env, s, pi.data(), 0, m - 1), 0);
    EXPECT_EQ(VNTsiftgetslack(env, s, sl.data(), 0, m - 1), 0);
    const lpdata *d = s->sifted->lpdata;
    for (int j = 0; j < n; ++j) {
      if (s->posmap[j] >= 0) continue;
      // Outside: held at its bound, priced with the working duals (no cost in phase 1).
      const double held = s->colstat[j] == 0 ? d->lb[j] : s->colstat[j] == 2 ? d->ub[j] : 0.0;
      EXPECT_EQ(x[size_t(j)], held);
      double v = s->phase == 1 ? 0.0 : d->obj[j];
      for (int64_t q = d->matbeg[j]; q < d->matbeg[j] + d->matcnt[j]; ++q) v -= pi[size_t(d->matind[q])] * d->matval[q];
      EXPECT_NEAR(dj[size_t(j)], v, 1e-9);
      ++pr->outside_checked;
    }
    double obj = 0;
    EXPECT_EQ(VNTsiftgetobjval(env, s, &obj), 0);
  }
  s->added = 0;
  const int st = sift_default_step(env, s, 0, pr->donor->stepdata);
  pr->max_added = std::max(pr->max_added, s->added);
  return st;
}

class SiftStepTest : public SiftTest {
 protected:
  // Installs the probe on a record that VNTsiftopt then takes over. Presolve
  // is off: it would sift a reduced problem on a record of its own.
  void install(probe &pr) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    int st = 0;
    pr.donor = sift_create_state(env, lp, 0, &st);
    ASSERT_EQ(st, 0);
    siftstate *s = sift_create_state(env, lp, 0, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(sift_set_step(s, probe_step, &pr), 0);
    lp->sift = s;
  }
  void TearDown() override {
    if (lp) sift_free_work(env, lp);
    sift_free_state(&donor_);
    SiftTest::TearDown();
  }
  siftstate *donor_ = nullptr;
};

TEST_F(SiftStepTest, TheInterfaceAnswersDuringARun) {
  const dense_lp p = wide_lp(12, 500, 51);
  ASSERT_EQ(load_dense(env, lp, p), 0);
  probe pr;
  install(pr);
  donor_ = pr.donor;
  ASSERT_EQ(VNTsiftopt(env, lp), 0) << errors;
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_EQ(pr.phases.front(), 0);
  EXPECT_GT(pr.outside_checked, 0);
  EXPECT_EQ(errors, "");
}

TEST_F(SiftStepTest, AddsPerStepAreCappedByTheColumnCount) {
  struct row {
    int n, cap;
  };
  for (const row &c : {row{9999, 500}, row{12000, 1000}}) {
    SCOPED_TRACE(c.n);
    dense_lp p = wide_lp(10, c.n, 61);
    // Every column attractive at its lower bound at the start.
    for (size_t j = 0; j < p.obj.size(); ++j)
      if (p.ub[j] < INF) p.obj[j] = -1.0 - double(j % 7);
    ASSERT_EQ(load_dense(env, lp, p), 0);
    probe pr;
    pr.check = false;
    install(pr);
    sift_free_state(&donor_);
    donor_ = pr.donor;
    ASSERT_EQ(VNTsiftopt(env, lp), 0) << errors;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    EXPECT_EQ(pr.max_added, c.cap);
  }
}

TEST_F(SiftTest, InterfaceRefusesBadArguments) {
  EXPECT_EQ(VNTsiftgetnumrows(env, nullptr), -1);
  EXPECT_EQ(VNTsiftgetnumcols(nullptr, nullptr), -1);
  EXPECT_EQ(VNTsiftgetphase(env, nullptr), -1);
  EXPECT_EQ(errors, "");
  double v = 0;
  EXPECT_EQ(VNTsiftgetobjval(env, nullptr, &v), VNTERR_NULL_POINTER);
  ASSERT_EQ(load_dense(env, lp, wide_lp(4, 30, 71)), 0);
  state_guard g;
  build_state(env, lp, g);
  ASSERT_NE(g.s, nullptr);
  EXPECT_EQ(VNTsiftgetobjval(env, g.s, nullptr), VNTERR_NULL_POINTER);
  std::vector<double> buf(40);
  EXPECT_EQ(VNTsiftgetx(env, g.s, buf.data(), 0, 30), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTsiftgetpi(env, g.s, buf.data(), -1, 2), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTsiftgetdj(env, g.s, nullptr, 0, 3), VNTERR_NULL_POINTER);
  EXPECT_NE(errors.find("VNTsiftgetx"), std::string::npos) << errors;
  // The working problem has no solution yet: the query's status passes through.
  EXPECT_EQ(VNTsiftgetobjval(env, g.s, &v), VNTERR_NO_SOLN);
}

TEST_F(SiftTest, StalledObjectiveStartsAndRemovesThePerturbation) {
  ASSERT_EQ(load_dense(env, lp, wide_lp(6, 80, 81)), 0);
  state_guard g;
  build_state(env, lp, g);
  ASSERT_NE(g.s, nullptr);
  siftstate *s = g.s;
  const int in[] = {1, 2, 3, 10, 20};
  ASSERT_EQ(sift_api_addcols(s, in, 5), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, -1), 0);  // as inside a run
  // Relax the artificials so that the working problem has a solution.
  for (int i = 0; i < 6; ++i) {
    const char lu[] = {'L', 'U'};
    const double bd[] = {-1e6, 1e6};
    const int ind[] = {i, i};
    ASSERT_EQ(VNTchgbds(env, s->work, 2, ind, lu, bd), 0);
  }
  ASSERT_EQ(VNTlpopt(env, s->work), 0);
  s->phase = 2;
  detclock *clk = env_clock(env);
  ASSERT_EQ(sift_perturb_track(&s->pert, clk), 0);  // a new phase: stall count 0
  EXPECT_EQ(s->pert.stallcount, 0);
  ASSERT_EQ(sift_perturb_track(&s->pert, clk), 0);  // the objective moved from 1e75
  ASSERT_EQ(sift_perturb_track(&s->pert, clk), 0);
  ASSERT_EQ(sift_perturb_start(&s->pert, clk), 0);
  EXPECT_FALSE(sift_pert_active(&s->pert));
  ASSERT_EQ(sift_perturb_track(&s->pert, clk), 0);
  EXPECT_EQ(s->pert.stallcount, 2);
  results.clear();
  ASSERT_EQ(sift_perturb_start(&s->pert, clk), 0);
  ASSERT_TRUE(sift_pert_active(&s->pert));
  EXPECT_EQ(s->pert.magnitude, 5e-7);
  EXPECT_EQ(s->pert.window, 4);
  EXPECT_NE(results.find("Sifting perturbation started\n"), std::string::npos);
  const lpdata *d = lp->lpdata;
  for (int k = 6; k < s->listlen; ++k) {
    const int j = s->list[k];
    EXPECT_LE(s->pertlb[j], d->lb[j]);
    EXPECT_GT(s->pertlb[j], d->lb[j] - 1e-6);
    double wlb = 0;
    ASSERT_EQ(VNTgetlb(env, s->work, &wlb, k, k), 0);
    EXPECT_EQ(wlb, s->pertlb[j]);
  }
  // Outside columns keep their bounds; the values seen through the interface are unperturbed.
  ASSERT_EQ(VNTlpopt(env, s->work), 0);
  std::vector<double> x(80);
  ASSERT_EQ(VNTsiftgetx(env, s, x.data(), 0, 79), 0);
  for (int j = 0; j < 80; ++j)
    if (s->posmap[j] < 0 && s->colstat[j] == 2) {
      EXPECT_EQ(x[size_t(j)], d->ub[j]);
    }
  ASSERT_EQ(sift_perturb_remove(&s->pert, clk), 0);
  EXPECT_FALSE(sift_pert_active(&s->pert));
  EXPECT_EQ(s->pert.magnitude, 2.5e-7);
  EXPECT_EQ(s->pert.window, 8);
  EXPECT_NE(results.find("Removing sifting perturbation\n"), std::string::npos);
  expect_folded(s);
}

}  // namespace
