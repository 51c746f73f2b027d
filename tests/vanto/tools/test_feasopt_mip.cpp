// FeasOpt on MILPs made infeasible by one added row (the objective held
// below nine tenths of the optimum): every mode's measure equals the optimum
// of the elastic MILP that the test builds through the API and solves with
// VNTmipopt (the counting MILP for modes 2 and 3, by big-M bounds instead of
// indicators), the point is the incumbent and the only MIP start, and the
// problem comes back unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "heur/heur_beforelp.h"
#include "feasopt_test_util.h"
#include "mip/mip_start.h"
#include "problem/prob_lp.h"
#include "data_model.h"

namespace {

using namespace feasopt_test;

struct mip_case {
  const char *name;
  double optimum;
  int step;  // rows 0, step, 2 step, ... and the added row are relaxable
  int mode;
};
void PrintTo(const mip_case &c, std::ostream *os) { *os << c.name << " mode " << c.mode; }

// The elastic MILP of a copy of lp: every row with a preference gets
// elastic columns of cost 1/preference (two for an equality). With `counting` each elastic column e also gets
// a binary b with e <= M b (M bounds the row's violation over the column
// bounds) and the cost goes to b. With `second` the measure is then held at
// its optimum and the own objective minimized. Returns the two optima.
struct elastic_mip {
  double phase1 = NAN;
  double phase2 = NAN;
};
elastic_mip elastic_mip_optimum(VNTENVptr env, VNTLPptr orig, const std::vector<double> &pref, bool counting,
                                bool second) {
  int st = 0;
  VNTLPptr lp = VNTcloneprob(env, orig, &st);
  EXPECT_EQ(st, 0);
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::vector<char> sense(sz(m));
  std::vector<double> rhs(sz(m)), own(sz(n)), lb(sz(n)), ub(sz(n));
  EXPECT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
  EXPECT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, m - 1), 0);
  EXPECT_EQ(VNTgetobj(env, lp, own.data(), 0, n - 1), 0);
  EXPECT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
  EXPECT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
  // Largest violation of each row over the box.
  std::vector<double> bigm(sz(m));
  for (int i = 0; i < m; ++i) bigm[sz(i)] = std::fabs(rhs[sz(i)]) + 1.0;
  for (int j = 0; j < n; ++j) {
    int nz = 0, surplus = 0, beg = 0;
    std::vector<int> ind(sz(m));
    std::vector<double> val(sz(m));
    EXPECT_EQ(VNTgetcols(env, lp, &nz, &beg, ind.data(), val.data(), m, &surplus, j, j), 0);
    const double w = std::fmax(std::fabs(lb[sz(j)]), std::fabs(ub[sz(j)]));
    for (int k = 0; k < nz; ++k) bigm[sz(ind[sz(k)])] += std::fabs(val[sz(k)]) * w;
  }
  std::vector<int> beg, ind, erow;
  std::vector<double> val;
  for (int i = 0; i < m; ++i) {
    if (!(pref[sz(i)] > 0)) continue;
    if (sense[sz(i)] == 'L' || sense[sz(i)] == 'E')
      beg.push_back(int(ind.size())), ind.push_back(i), val.push_back(-1), erow.push_back(i);
    if (sense[sz(i)] == 'G' || sense[sz(i)] == 'E')
      beg.push_back(int(ind.size())), ind.push_back(i), val.push_back(1), erow.push_back(i);
  }
  const int k = int(beg.size());
  std::vector<double> cost(sz(k)), weight(sz(k)), elb(sz(k), 0.0), eub(sz(k), 1e20);
  for (int c = 0; c < k; ++c) weight[sz(c)] = 1.0 / pref[sz(erow[sz(c)])], cost[sz(c)] = counting ? 0.0 : weight[sz(c)];
  EXPECT_EQ(VNTaddcols(env, lp, k, int(ind.size()), cost.data(), beg.data(), ind.data(), val.data(), elb.data(),
                       eub.data(), nullptr), 0);
  std::vector<int> measure(sz(k));
  for (int c = 0; c < k; ++c) measure[sz(c)] = n + c;
  if (counting) {
    std::vector<double> one(sz(k), 1.0);
    std::vector<char> bin(sz(k), 'B');
    EXPECT_EQ(VNTnewcols(env, lp, k, weight.data(), elb.data(), one.data(), bin.data(), nullptr), 0);
    for (int c = 0; c < k; ++c) {
      const int cols[2] = {n + c, n + k + c};
      const double coef[2] = {1.0, -bigm[sz(erow[sz(c)])]};
      const double zero = 0.0;
      const char le = 'L';
      const int rbeg = 0;
      EXPECT_EQ(VNTaddrows(env, lp, 0, 1, 2, &zero, &le, &rbeg, cols, coef, nullptr, nullptr), 0);
      measure[sz(c)] = n + k + c;
    }
  }
  std::vector<int> all(sz(n));
  std::vector<double> zero(sz(n), 0.0);
  for (int j = 0; j < n; ++j) all[sz(j)] = j;
  EXPECT_EQ(VNTchgobj(env, lp, n, all.data(), zero.data()), 0);
  elastic_mip r;
  EXPECT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(VNTgetstat(env, lp) == VNTMIP_OPTIMAL || VNTgetstat(env, lp) == VNTMIP_OPTIMAL_TOL);
  EXPECT_EQ(VNTgetobjval(env, lp, &r.phase1), 0);
  if (second) {
    std::vector<double> zk(sz(k), 0.0);
    const double bound = r.phase1 + 2e-6;
    const char le = 'L';
    const int rbeg = 0;
    EXPECT_EQ(VNTaddrows(env, lp, 0, 1, k, &bound, &le, &rbeg, measure.data(), weight.data(), nullptr, nullptr), 0);
    EXPECT_EQ(VNTchgobj(env, lp, k, measure.data(), zk.data()), 0);
    EXPECT_EQ(VNTchgobj(env, lp, n, all.data(), own.data()), 0);
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_TRUE(VNTgetstat(env, lp) == VNTMIP_OPTIMAL || VNTgetstat(env, lp) == VNTMIP_OPTIMAL_TOL);
    EXPECT_EQ(VNTgetobjval(env, lp, &r.phase2), 0);
  }
  VNTfreeprob(env, &lp);
  return r;
}

// Weighted row violations of x: their sum, and their number (above 1e-6).
void violations(VNTENVptr env, VNTLPptr lp, const std::vector<double> &x, double *sum, int *count) {
  const int m = VNTgetnumrows(env, lp);
  std::vector<double> slack(sz(m));
  std::vector<char> sense(sz(m));
  EXPECT_EQ(VNTslackfromx(env, lp, x.data(), slack.data()), 0);
  EXPECT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
  *sum = 0.0;
  *count = 0;
  for (int i = 0; i < m; ++i) {
    const double s = slack[sz(i)];
    const double v = sense[sz(i)] == 'L' ? std::fmax(0.0, -s) : sense[sz(i)] == 'G' ? std::fmax(0.0, s) : std::fabs(s);
    *sum += v;
    if (v > 1e-6) ++*count;
  }
}

class FeasoptMipInfeasible : public DataModelTest<mip_case> {
 protected:
  void SetUp() override {
    if (!open("miplib", "miplib")) return;
    // The search follows its path from a root without a solution: no
    // feasibility sub-MIP beside the root LP.
    heur_beforelp_set_off(env, true);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
    // c'x <= 0.9 * optimum: infeasible.
    const int n = VNTgetnumcols(env, lp);
    std::vector<double> c(sz(n));
    ASSERT_EQ(VNTgetobj(env, lp, c.data(), 0, n - 1), 0);
    std::vector<int> ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j)
      if (c[sz(j)] != 0.0) ind.push_back(j), val.push_back(c[sz(j)]);
    const double rhs = 0.9 * GetParam().optimum;
    const char le = 'L';
    const int beg = 0;
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &rhs, &le, &beg, ind.data(), val.data(), nullptr, nullptr), 0);
  }
  std::string file(const char *what) {
    return ::testing::TempDir() + "feasopt_mip_" + GetParam().name + what + std::to_string(GetParam().mode) + ".lp";
  }
};

// The point is the incumbent (VNTgetx) and the only MIP start, at effort
// level -1 (which the API reads as 0), with the same values; the progress
// of the search that found it reads on the restored problem (its
// iterations).
void point_is_incumbent_and_only_start(VNTENVptr env, VNTLPptr lp, const std::vector<double> &x) {
  const int n = VNTgetnumcols(env, lp);
  EXPECT_GT(VNTgetmipitcnt(env, lp), 0);
  ASSERT_EQ(VNTgetnummipstarts(env, lp), 1);
  int nz = 0, surplus = 0, beg = 0, effort = 0;
  std::vector<int> ind(sz(n));
  std::vector<double> val(sz(n));
  ASSERT_EQ(VNTgetmipstarts(env, lp, &nz, &beg, ind.data(), val.data(), &effort, n, &surplus, 0, 0), 0);
  EXPECT_EQ(effort, 0);
  EXPECT_EQ(mipstart_effort(mipstart_store(lp), 0), -1);
  ASSERT_EQ(nz, n);
  for (int k = 0; k < nz; ++k) EXPECT_EQ(val[sz(k)], x[sz(ind[sz(k)])]) << k;
}

void agrees_with_elastic_mip(VNTENVptr env, VNTLPptr lp, const mip_case &c, const std::string &path) {
  const int mode = c.mode;
  const bool counting = mode == 2 || mode == 3, second = mode % 2 == 1;
  // A start of the caller's: FeasOpt replaces it by its point.
  const int zero = 0;
  const int sbeg = 0;
  const double half = 0.0;
  ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 1, &sbeg, &zero, &half, nullptr, nullptr), 0);
  const std::string before = lp_text(env, lp, path);
  const int m = VNTgetnumrows(env, lp);
  std::vector<double> rowpref(sz(m), 0.0);
  for (int i = 0; i < m; i += c.step) rowpref[sz(i)] = 1.0;
  rowpref[sz(m - 1)] = 1.0;
  const elastic_mip want = elastic_mip_optimum(env, lp, rowpref, counting, second);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, mode), 0);
  ASSERT_EQ(VNTfeasopt(env, lp, rowpref.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(lp_text(env, lp, path), before);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MILP);
  const int stat = VNTgetstat(env, lp);
  const int want_stat[] = {VNTMIP_FEASIBLE_RELAXED_SUM, VNTMIP_OPTIMAL_RELAXED_SUM, VNTMIP_FEASIBLE_RELAXED_INF,
                           VNTMIP_OPTIMAL_RELAXED_INF};
  EXPECT_EQ(stat, want_stat[mode]);
  const std::vector<double> x = get_x(env, lp);
  double obj = NAN;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  double sum = 0.0;
  int count = 0;
  violations(env, lp, x, &sum, &count);
  // Phase two holds the measure within 2 EPRHS of its phase-one value.
  const double tol = (second ? 3e-6 : 1e-6) * std::fmax(1.0, want.phase1);
  if (second) {
    EXPECT_TRUE(close_rel(obj, want.phase2)) << obj << " vs " << want.phase2;
    EXPECT_TRUE(close_rel(obj, VNTEobjfromx(lp, x.data()))) << obj;
  } else {
    EXPECT_TRUE(close_rel(obj, want.phase1)) << obj << " vs " << want.phase1;
  }
  if (counting) EXPECT_EQ(count, int(std::lround(want.phase1)));
  else EXPECT_NEAR(sum, want.phase1, tol);
  point_is_incumbent_and_only_start(env, lp, x);
}

class FeasoptP0033 : public FeasoptMipInfeasible {};
class FeasoptMiplib : public FeasoptMipInfeasible {};
TEST_P(FeasoptP0033, AgreesWithElasticMip) { agrees_with_elastic_mip(env, lp, GetParam(), file("")); }
TEST_P(FeasoptMiplib, AgreesWithElasticMip) { agrees_with_elastic_mip(env, lp, GetParam(), file("")); }

// A limit that stops phase one after its first relaxed point: status 126,
// the point installed, no phase two; the model and the limit unchanged.
TEST_P(FeasoptP0033, LimitAfterRelaxedPoint) {
  const std::string before = lp_text(env, lp, file("limit"));
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_INTSOLLIM, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, GetParam().mode), 0);
  std::vector<double> rowpref(sz(VNTgetnumrows(env, lp)), 1.0);
  ASSERT_EQ(VNTfeasopt(env, lp, rowpref.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_ABORT_RELAXED);
  EXPECT_EQ(lp_text(env, lp, file("limit")), before);
  const std::vector<double> x = get_x(env, lp);
  point_is_incumbent_and_only_start(env, lp, x);
  VNTLONG lim = 0;
  EXPECT_EQ(VNTgetlongparam(env, VNT_PARAM_INTSOLLIM, &lim), 0);
  EXPECT_EQ(lim, 1);
}

// A deterministic time limit that stops phase one right after its first
// relaxed point: the caller's complete MIP start (all zeros, which the
// added row leaves feasible but for that row) gives the relaxation its
// start, which the start evaluation completes before the search; the limit
// then ends the search: status 126 with that point, no phase two, the
// limit unchanged.
TEST_P(FeasoptP0033, TimeLimitAfterTheStart) {
  const int n = VNTgetnumcols(env, lp);
  std::vector<int> ind(sz(n));
  std::vector<double> zero(sz(n), 0.0);
  for (int j = 0; j < n; ++j) ind[sz(j)] = j;
  const int beg = 0;
  ASSERT_EQ(VNTaddmipstarts(env, lp, 1, n, &beg, ind.data(), zero.data(), nullptr, nullptr), 0);
  const std::string before = lp_text(env, lp, file("tilim"));
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_DETTILIM, 0.3), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, GetParam().mode), 0);
  std::vector<double> rowpref(sz(VNTgetnumrows(env, lp)), 1.0);
  ASSERT_EQ(VNTfeasopt(env, lp, rowpref.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_ABORT_RELAXED);
  EXPECT_EQ(lp_text(env, lp, file("tilim")), before);
  point_is_incumbent_and_only_start(env, lp, get_x(env, lp));
  double lim = 0;
  EXPECT_EQ(VNTgetdblparam(env, VNT_PARAM_DETTILIM, &lim), 0);
  EXPECT_EQ(lim, 0.3);
}

std::vector<mip_case> modes(const char *name, double optimum, int step) {
  std::vector<mip_case> t;
  for (int mode = 0; mode <= 3; ++mode) t.push_back({name, optimum, step, mode});
  return t;
}
std::string case_name(const ::testing::TestParamInfo<mip_case> &info) {
  return std::string(info.param.name) + "_m" + std::to_string(info.param.mode);
}
INSTANTIATE_TEST_SUITE_P(One, FeasoptP0033, ::testing::ValuesIn(modes("p0033", 3089.0, 1)), case_name);
// Every row of p0201 relaxable makes the elastic MILP a search of minutes:
// every tenth row and the added one.
INSTANTIATE_TEST_SUITE_P(All, FeasoptMiplib, ::testing::ValuesIn(modes("p0201", 7615.0, 10)), case_name);

}  // namespace
