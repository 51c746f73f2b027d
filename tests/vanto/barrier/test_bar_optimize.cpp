// VNTbaropt end to end: netlib models against their known optima with an
// independent check of the exported primal and dual values, the closed
// forms of problems without rows or columns, limits and callbacks, the log
// lines and ranged rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/param.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

class BarOpt : public ::testing::Test {
 protected:
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string results, warnings, errors;

  static void collect(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }

  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    VNTCHANNELptr r = nullptr, w = nullptr, e = nullptr, l = nullptr;
    ASSERT_EQ(VNTgetchannels(env, &r, &w, &e, &l), 0);
    ASSERT_EQ(VNTaddfuncdest(env, r, &results, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, w, &warnings, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, e, &errors, collect), 0);
    lp = VNTcreateprob(env, &st, "bar");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }

  // max x + y  s.t.  x + 2y <= 4, 3x + y <= 6, x, y >= 0: optimum 2.8 at
  // (1.6, 1.2).
  void small_lp() {
    const double obj[] = {1, 1}, rhs[] = {4, 6}, val[] = {1, 3, 2, 1}, lb[] = {0, 0}, ub[] = {1e20, 1e20};
    const char sense[] = {'L', 'L'};
    const int beg[] = {0, 2}, cnt[] = {2, 2}, ind[] = {0, 1, 0, 1};
    ASSERT_EQ(VNTcopylp(env, lp, 2, 2, -1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
  }
};

// The exported x, pi, dj and slacks against the problem's own data: rows
// within their senses, columns within their bounds, c - A'pi - dj = 0, all
// relative 1e-6.
void check_solution(VNTENVptr env, VNTLPptr lp, double dualrel = 1e-6) {
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  const size_t N = static_cast<size_t>(n), M = static_cast<size_t>(m);
  std::vector<double> x(N), dj(N), pi(M), c(N), lb(N), ub(N), rhs(M), rng(M, 0.0);
  std::vector<char> sense(M);
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetdj(env, lp, dj.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetobj(env, lp, c.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
  if (m > 0) {
    ASSERT_EQ(VNTgetpi(env, lp, pi.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
    VNTgetrngval(env, lp, rng.data(), 0, m - 1);  // 1216 without ranged rows: rng stays 0
  }
  int nz = 0, surplus = 0;
  std::vector<int> beg(N + 1);
  VNTgetcols(env, lp, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
  const size_t nzs = static_cast<size_t>(-surplus);
  std::vector<int> ind(nzs);
  std::vector<double> val(nzs);
  ASSERT_EQ(VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), -surplus, &surplus, 0, n - 1), 0);
  beg[size_t(n)] = nz;
  std::vector<double> ax(M, 0.0), aty(N, 0.0);
  double xmax = 1.0, ymax = 1.0;
  for (int j = 0; j < n; ++j) {
    for (int k = beg[size_t(j)]; k < beg[size_t(j) + 1]; ++k) {
      ax[size_t(ind[size_t(k)])] += val[size_t(k)] * x[size_t(j)];
      aty[size_t(j)] += val[size_t(k)] * pi[size_t(ind[size_t(k)])];
    }
    xmax = std::max(xmax, std::fabs(x[size_t(j)]));
  }
  for (double p : pi) ymax = std::max(ymax, std::fabs(p));
  double bmax = 1.0, cmax = 1.0;
  for (double b : rhs) bmax = std::max(bmax, std::fabs(b));
  for (double v : c) cmax = std::max(cmax, std::fabs(v));
  const double ptol = 1e-6 * std::max(bmax, xmax), dtol = dualrel * std::max(cmax, ymax);
  for (int i = 0; i < m; ++i) {
    const double a = ax[size_t(i)], b = rhs[size_t(i)];
    double viol = 0.0;
    switch (sense[size_t(i)]) {
      case 'L': viol = std::max(0.0, a - b); break;
      case 'G': viol = std::max(0.0, b - a); break;
      case 'E': viol = std::fabs(a - b); break;
      default: {
        const double lo = std::min(b, b + rng[size_t(i)]), hi = std::max(b, b + rng[size_t(i)]);
        viol = std::max({0.0, lo - a, a - hi});
      }
    }
    EXPECT_LE(viol, ptol) << "row " << i;
  }
  for (int j = 0; j < n; ++j) {
    EXPECT_GE(x[size_t(j)], lb[size_t(j)] - ptol) << "column " << j;
    EXPECT_LE(x[size_t(j)], ub[size_t(j)] + ptol) << "column " << j;
    EXPECT_NEAR(c[size_t(j)] - aty[size_t(j)] - dj[size_t(j)], 0.0, dtol) << "dual of column " << j;
  }
}

struct netlib_case {
  const char *name;
  int preind;
  int baralg;
};

class BarOptNetlib : public BarOpt, public ::testing::WithParamInterface<netlib_case> {};

TEST_P(BarOptNetlib, OptimalWithTheKnownObjective) {
  const netlib_case c = GetParam();
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  double z = 0.0;
  bool found = false;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.name == c.name && r.set == "netlib" && r.known() && !r.infeasible()) {
      z = r.optimum();
      found = true;
    }
  ASSERT_TRUE(found) << c.name;
  const std::string file = (std::filesystem::path(dir) / "netlib" / (std::string(c.name) + ".mps")).string();
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARALG, c.baralg), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL) << results;
  double obj = 0.0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, z, 1e-6 * std::max(1.0, std::fabs(z)));
  const int its = VNTgetbaritcnt(env, lp);
  EXPECT_GT(its, 0);
  EXPECT_LT(its, 100);
  // fit1p through presolve in the homogeneous form leaves dual residuals of
  // about 1e-5 relative on a few columns after the solution is mapped back;
  // every other case meets 1e-6.
  const bool loose = std::string(c.name) == "fit1p" && c.preind == 1 && c.baralg != 3;
  check_solution(env, lp, loose ? 1e-4 : 1e-6);
}

std::vector<netlib_case> netlib_cases() {
  std::vector<netlib_case> out;
  for (const char *name : {"afiro", "sc50a", "sc50b", "adlittle", "blend", "kb2", "share2b", "recipe", "boeing2",
                           "fit1p"})
    for (int pre : {0, 1})
      for (int alg : {0, 1, 2, 3}) out.push_back({name, pre, alg});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Fast, BarOptNetlib, ::testing::ValuesIn(netlib_cases()),
                         [](const ::testing::TestParamInfo<netlib_case> &i) {
                           return std::string(i.param.name) + "_pre" + std::to_string(i.param.preind) + "_alg" +
                                  std::to_string(i.param.baralg);
                         });

TEST_F(BarOpt, SmallLpIsOptimalInBothForms) {
  small_lp();
  for (int alg : {0, 1, 2, 3}) {
    SCOPED_TRACE(alg);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARALG, alg), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0, x[2];
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    ASSERT_EQ(VNTgetx(env, lp, x, 0, 1), 0);
    EXPECT_NEAR(obj, 2.8, 1e-7);
    EXPECT_NEAR(x[0], 1.6, 1e-6);
    EXPECT_NEAR(x[1], 1.2, 1e-6);
    check_solution(env, lp);
  }
}

// Threads of this process, from /proc (0 where it cannot be read).
int task_count() {
  std::error_code ec;
  int n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return ec ? 0 : n;
}

// The dense kernels' library starts, when it loads, as many threads as its
// environment variable says (by default one per processor), which spin
// before they sleep although the factorization calls it at one thread. A
// barrier solve at one thread leaves no such pool behind and the variable
// as it was. The library loads once per process; each test runs in its own.
TEST_F(BarOpt, OneThreadLeavesNoKernelThreadsAndTheEnvironmentAsItWas) {
  const char *var = "OPENBLAS_NUM_THREADS";
  const char *given = std::getenv(var);
  const std::string before = given ? given : "";
  const bool set_before = given != nullptr;
  const int threads_before = task_count();
  small_lp();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  const char *after = std::getenv(var);
  EXPECT_EQ(after != nullptr, set_before);
  if (after && set_before) {
    EXPECT_EQ(before, after);
  }
  // Without the variable a pool has one thread per processor but one.
  if (!set_before && threads_before > 0 && std::thread::hardware_concurrency() >= 4) {
    EXPECT_LT(task_count() - threads_before, 2);
  }
}

// Problems without rows or without columns are solved in closed form.
TEST_F(BarOpt, ClosedForms) {
  // Presolve would settle these problems before the barrier sees them.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  struct column_case {
    double cost, lb, ub;
    int status;
    double x;
  } cols[] = {
      {-1.0, 0.0, 1e20, 2, 0.0},   // minimizing toward an infinite bound
      {0.0, -1.0, 1.0, 1, 0.0},    // no objective term: 0
      {0.0, 2.0, 3.0, 1, 2.0},     // no objective term, 0 outside the bounds: the nearer bound
      {3.0, -2.0, 5.0, 1, -2.0},   // positive cost: lower bound
      {-3.0, -2.0, 5.0, 1, 5.0},   // negative cost: upper bound
  };
  for (const column_case &c : cols) {
    SCOPED_TRACE(testing::Message() << c.cost << " [" << c.lb << ", " << c.ub << "]");
    VNTLPptr p = VNTcreateprob(env, nullptr, "cols");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(VNTnewcols(env, p, 1, &c.cost, &c.lb, &c.ub, nullptr, nullptr), 0);
    ASSERT_EQ(VNTbaropt(env, p), 0);
    EXPECT_EQ(VNTgetstat(env, p), c.status);
    if (c.status == VNT_STAT_OPTIMAL) {
      double x = -99;
      ASSERT_EQ(VNTgetx(env, p, &x, 0, 0), 0);
      EXPECT_EQ(x, c.x);
    }
    VNTfreeprob(env, &p);
  }
  // A diagonal quadratic term: the minimum of x^2 - 4x is 2, clipped into
  // the bounds.
  struct qp_case {
    double ub, x;
  } qps[] = {{10.0, 2.0}, {1.0, 1.0}};
  for (const qp_case &c : qps) {
    SCOPED_TRACE(testing::Message() << "QP on [0, " << c.ub << "]");
    VNTLPptr p = VNTcreateprob(env, nullptr, "qp");
    ASSERT_NE(p, nullptr);
    const double cost = -4.0, lb = 0.0, q = 2.0;
    ASSERT_EQ(VNTnewcols(env, p, 1, &cost, &lb, &c.ub, nullptr, nullptr), 0);
    ASSERT_EQ(VNTcopyqpsep(env, p, &q), 0);
    ASSERT_EQ(VNTbaropt(env, p), 0);
    EXPECT_EQ(VNTgetstat(env, p), VNT_STAT_OPTIMAL);
    double x = -1, dj = -1, z = 0;
    ASSERT_EQ(VNTgetx(env, p, &x, 0, 0), 0);
    ASSERT_EQ(VNTgetdj(env, p, &dj, 0, 0), 0);
    ASSERT_EQ(VNTgetobjval(env, p, &z), 0);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(dj, 2.0 * c.x - 4.0);
    EXPECT_EQ(z, c.x * c.x - 4.0 * c.x);
    VNTfreeprob(env, &p);
  }
  struct row_case {
    char sense;
    double rhs;
    int status;
  } rows[] = {{'G', 1e-9, 1}, {'G', 1.0, 3}, {'L', -1.0, 3}, {'L', 1.0, 1}, {'E', 0.5, 3}, {'E', 0.0, 1}};
  for (const row_case &r : rows) {
    SCOPED_TRACE(testing::Message() << r.sense << " " << r.rhs);
    VNTLPptr p = VNTcreateprob(env, nullptr, "rows");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(VNTnewrows(env, p, 1, &r.rhs, &r.sense, nullptr, nullptr), 0);
    ASSERT_EQ(VNTbaropt(env, p), 0);
    EXPECT_EQ(VNTgetstat(env, p), r.status);
    int pfeas = -1;
    ASSERT_EQ(VNTsolninfo(env, p, nullptr, nullptr, &pfeas, nullptr), 0);
    EXPECT_EQ(pfeas, r.status == VNT_STAT_OPTIMAL ? 1 : 0);
    VNTfreeprob(env, &p);
  }
}

TEST_F(BarOpt, IterationLimitKeepsTheBestPointAndContinues) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const std::string file = (std::filesystem::path(dir) / "netlib" / "afiro.mps").string();
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARITLIM, 0), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
  EXPECT_EQ(VNTgetbaritcnt(env, lp), 0);
  EXPECT_NE(results.find(" Barrier iteration limit exceeded.\n"), std::string::npos);

  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARITLIM, 3), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
  const int first = VNTgetbaritcnt(env, lp);
  EXPECT_GE(first, 3);
  // The second call resumes from the kept best point and keeps counting.
  results.clear();
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARITLIM, 100), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_GT(VNTgetbaritcnt(env, lp), first);
  EXPECT_EQ(results.find(" Itn "), std::string::npos) << "a continued run prints no new header";
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, -464.7531428571, 1e-5);
}

int stop_callback(VNTCENVptr, void *, int, void *) { return 1; }

TEST_F(BarOpt, CallbackStopGivesAborted) {
  small_lp();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);  // the barrier's callback, not presolve's
  ASSERT_EQ(VNTsetlpcallbackfunc(env, stop_callback, nullptr), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_USER);
  double x[2] = {-1, -1};
  EXPECT_EQ(VNTgetx(env, lp, x, 0, 1), 0) << "an aborted run still exports its point";
}

TEST_F(BarOpt, LogHeaderAndCorrectionLines) {
  small_lp();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 2), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARMAXCOR, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARALG, 3), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_NE(results.find("Max number of central corrections is 0\n"), std::string::npos);
  EXPECT_EQ(results.find("central corrections 0 vars"), std::string::npos);
  EXPECT_EQ(results.find(" did "), std::string::npos);
  char header[200];
  std::snprintf(header, sizeof header, " %3s %15s %15s %9s %9s %9s %9s\n", "Itn", "Primal Obj", "Dual Obj",
                "Prim Inf", "Upper Inf", "Dual Inf", " ");
  EXPECT_NE(results.find(header), std::string::npos) << results;
  EXPECT_NE(results.find("\nTotal time on "), std::string::npos);

  results.clear();
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARMAXCOR, 3), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARALG, 0), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_NE(results.find("Max number of central corrections is 3\n"), std::string::npos);
  EXPECT_NE(results.find("Inf Ratio\n"), std::string::npos);
  EXPECT_NE(results.find("Iteration 1 did "), std::string::npos) << results;
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);

  // The timing lines follow the simplex display switch.
  for (int sim : {1, 0}) {
    results.clear();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, sim), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    EXPECT_EQ(results.find("\nTotal time on ") != std::string::npos, sim == 1);
    EXPECT_EQ(results.find("Presolve time = ") != std::string::npos, sim == 1);
  }
}

TEST_F(BarOpt, RangedRowsReadRangedAfterwards) {
  // min x - y  s.t.  1 <= x + y <= 3 (ranged), x - y >= -2, 0 <= x, y <= 10:
  // optimum -2 on the segment x - y = -2 with x + y within [1, 3].
  const double obj[] = {1, -1}, rhs[] = {1, -2}, rng[] = {2, 0}, val[] = {1, 1, 1, -1};
  const double lb[] = {0, 0}, ub[] = {10, 10};
  const char sense[] = {'R', 'G'};
  const int beg[] = {0, 2}, cnt[] = {2, 2}, ind[] = {0, 1, 0, 1};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 2, 1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, rng), 0);
  for (int pre : {0, 1}) {
    SCOPED_TRACE(pre);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, pre), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    char s[2] = {0, 0};
    ASSERT_EQ(VNTgetsense(env, lp, s, 0, 1), 0);
    EXPECT_EQ(s[0], 'R');
    EXPECT_EQ(s[1], 'G');
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, -2.0, 1e-7);
    check_solution(env, lp);
  }
}

}  // namespace

namespace {

// max x + y reaches 2.8: a primal objective range of 1 stops the run with
// 21 and its two lines; at the default range the run ends optimal.
TEST_F(BarOpt, ObjectiveRangeStopsAfterTheOptimalityTests) {
  small_lp();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  for (int alg : {0, 3}) {
    SCOPED_TRACE(alg);
    results.clear();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARALG, alg), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_BAROBJRNG, 1.0), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_PRIM_OBJ_LIM);
    EXPECT_NE(results.find(" Barrier limit on primal objective exceeded.\n Unbounded barrier solution (dependent on "
                           "objective limit).\n"),
              std::string::npos)
        << results;
    // A range the optimum stays within: the optimality test decides first.
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_BAROBJRNG, 3.0), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL) << results;
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_BAROBJRNG, 1e20), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  }
}

// The infeasible netlib models never end optimal nor unbounded: the
// homogeneous form proves most infeasible (3) and may find a ray without a
// feasible point ("infeasible or unbounded", 4); the rest, and the standard
// form's undecided runs, end with the best point (6).
class BarOptInfeas : public BarOpt, public ::testing::WithParamInterface<int> {};

TEST_P(BarOptInfeas, NeverOptimal) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const int alg = GetParam();
  // Sums over threads are added in another order with another thread count:
  // the counts below are those of one thread.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  // The factor's dense blocks by the library's own kernels: OpenBLAS rounds
  // differently with the kernels it picks for each processor, and the count
  // of proofs moves with it (14 instead of 17 standard-form proofs with its
  // AVX-512 kernels).
  ASSERT_EQ(VNTsetintparam(env, PRM_CHOL_KERNELS, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARALG, alg), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  int proven = 0, total = 0;
  for (const std::string &name : data_set_models(dir, "netlib-infeas", ".mps")) {
    SCOPED_TRACE(name);
    const std::string file = (std::filesystem::path(dir) / "netlib-infeas" / (name + ".mps")).string();
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    const int stat = VNTgetstat(env, lp);
    EXPECT_TRUE(stat == VNT_STAT_INFEASIBLE || stat == VNT_STAT_INForUNBD || stat == VNT_STAT_NUM_BEST) << stat;
    proven += stat == VNT_STAT_INFEASIBLE;
    ++total;
  }
  // Proved infeasible: 27 of the 29 in the homogeneous form, 17 in the standard form.
  EXPECT_GE(proven, alg == 0 ? 27 : 17) << "of " << total;
}

INSTANTIATE_TEST_SUITE_P(Forms, BarOptInfeas, ::testing::Values(0, 3));

}  // namespace

namespace {

// Small LPs without an optimum: the homogeneous form proves them; the
// standard form proves them or ends undecided, never optimal.
TEST_F(BarOpt, InfeasibleAndUnboundedSmallLps) {
  struct lp_case {
    const char *what;
    double obj[2];
    double rhs;
    char sense;
    int want_hsd;
  } cases[] = {
      {"x + y <= -1 over x, y >= 0", {1, 1}, -1.0, 'L', 3},
      {"x + y >= 1, min -x", {-1, 0}, 1.0, 'G', 2},
      {"x - y <= 1, min -x - y", {-1, -1}, 1.0, 'L', 2},
  };
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  for (const lp_case &c : cases)
    for (int alg : {0, 3}) {
      SCOPED_TRACE(testing::Message() << c.what << ", BARALG " << alg);
      VNTLPptr p = VNTcreateprob(env, nullptr, "p");
      ASSERT_NE(p, nullptr);
      const double lb[] = {0, 0}, ub[] = {1e20, 1e20};
      const double val[] = {1.0, c.sense == 'L' && c.obj[1] == -1 ? -1.0 : 1.0};
      const int beg[] = {0, 1}, cnt[] = {1, 1}, ind[] = {0, 0};
      ASSERT_EQ(VNTcopylp(env, p, 2, 1, 1, c.obj, &c.rhs, &c.sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARALG, alg), 0);
      ASSERT_EQ(VNTbaropt(env, p), 0);
      const int stat = VNTgetstat(env, p);
      if (alg == 0) {
        EXPECT_EQ(stat, c.want_hsd);
      } else {
        EXPECT_TRUE(stat == c.want_hsd || stat == VNT_STAT_NUM_BEST) << stat;
      }
      VNTfreeprob(env, &p);
    }
}

}  // namespace

namespace {

// share2b stopped after 5 iterations: iteration 4 was the better point, so
// the run hands it back with its "  *  " line, and the next call resumes
// from it.
TEST_F(BarOpt, IterationLimitRestoresAnEarlierBestPoint) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const std::string file = (std::filesystem::path(dir) / "netlib" / "share2b.mps").string();
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARITLIM, 5), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
  const size_t star = results.find("\n  *  ");
  ASSERT_NE(star, std::string::npos) << results;
  const size_t it4 = results.find("\n   4 ");
  ASSERT_NE(it4, std::string::npos);
  // The same objectives and infeasibilities as iteration 4.
  const std::string line4 = results.substr(it4 + 6, results.find('\n', it4 + 1) - it4 - 6);
  const std::string lines = results.substr(star + 6, results.find('\n', star + 1) - star - 6);
  EXPECT_EQ(lines, line4);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARITLIM, 2100000000), 0);
  results.clear();
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_EQ(results.find("\n   0 "), std::string::npos) << "a continued run does not start again";
  EXPECT_NE(results.find("\n   5 "), std::string::npos) << "it counts on from the best point";

  // Without advanced starts the next run starts again.
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARITLIM, 5), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0);  // a fresh run: the record of the optimal run was freed
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARITLIM, 2100000000), 0);
  results.clear();
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_NE(results.find("\n   0 "), std::string::npos) << "ADVIND 0 starts again";
}

}  // namespace

namespace {

// Runs with the same thread count give the same bits: iterations, objective
// and every value of x.
TEST_F(BarOpt, RepeatedRunsGiveTheSameBits) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const std::string file = (std::filesystem::path(dir) / "netlib" / "scfxm2.mps").string();
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
    std::vector<double> first;
    int firstits = -1;
    for (int run = 0; run < 2; ++run) {
      VNTLPptr p = VNTcreateprob(env, nullptr, "rep");
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(VNTreadcopyprob(env, p, file.c_str(), nullptr), 0);
      ASSERT_EQ(VNTbaropt(env, p), 0);
      ASSERT_EQ(VNTgetstat(env, p), VNT_STAT_OPTIMAL);
      const int n = VNTgetnumcols(env, p);
      std::vector<double> x(static_cast<size_t>(n));
      ASSERT_EQ(VNTgetx(env, p, x.data(), 0, n - 1), 0);
      if (run == 0) {
        first = x;
        firstits = VNTgetbaritcnt(env, p);
      } else {
        EXPECT_EQ(VNTgetbaritcnt(env, p), firstits);
        EXPECT_TRUE(x == first);
      }
      VNTfreeprob(env, &p);
    }
  }
}

}  // namespace

namespace {

// A convex Q off the diagonal goes through the QP presolve's separable form
// and ends optimal, whatever the solution target; an LP with hidden
// parameter 3027 at 0 takes the augmented system and ends at a first-order
// point (status 24).
TEST_F(BarOpt, ConvexQOffTheDiagonalIsOptimalAndTheAugmentedSystemFirstOrder) {
  small_lp();
  // A minimization whose Q has entries off the diagonal: min x'Qx/2 + x + y
  // over the two rows; its optimum is 0 at the origin.
  const int qbeg[] = {0, 2}, qcnt[] = {2, 2}, qind[] = {0, 1, 0, 1};
  const double qval[] = {2.0, 1.0, 1.0, 2.0};
  ASSERT_EQ(VNTchgobjsen(env, lp, 1), 0);
  ASSERT_EQ(VNTcopyquad(env, lp, qbeg, qcnt, qind, qval), 0);
  double obj = 1.0;
  for (int target : {0, 1}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLUTIONTARGET, target), 0);
    EXPECT_EQ(VNTbaropt(env, lp), 0) << errors;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, 0.0, 1e-7);
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLUTIONTARGET, 0), 0);

  VNTLPptr p = VNTcreateprob(env, nullptr, "lp");
  ASSERT_NE(p, nullptr);
  const double obj2[] = {1, 1}, rhs[] = {1}, val[] = {1, 1}, lb[] = {0, 0}, ub[] = {1e20, 1e20};
  const char sense[] = {'G'};
  const int beg[] = {0, 1}, cnt[] = {1, 1}, ind[] = {0, 0};
  ASSERT_EQ(VNTcopylp(env, p, 2, 1, 1, obj2, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_BAR_NORMAL_EQUATIONS, 0), 0);  // the augmented system
  errors.clear();
  EXPECT_EQ(VNTbaropt(env, p), 0) << errors;
  EXPECT_EQ(VNTgetstat(env, p), VNT_STAT_FIRSTORDER);
  ASSERT_EQ(VNTgetobjval(env, p, &obj), 0);
  EXPECT_NEAR(obj, 1.0, 1e-7);
  ASSERT_EQ(VNTsetintparam(env, PRM_BAR_NORMAL_EQUATIONS, 1), 0);
  EXPECT_EQ(VNTbaropt(env, p), 0);
  EXPECT_EQ(VNTgetstat(env, p), VNT_STAT_OPTIMAL);
  // A MIP is not the barrier's.
  const char types[] = {'I', 'C'};
  ASSERT_EQ(VNTcopyctype(env, p, types), 0);
  errors.clear();
  EXPECT_EQ(VNTbaropt(env, p), VNTERR_NOT_FOR_MIP);
  EXPECT_NE(errors.find("Not available for mixed-integer programs"), std::string::npos) << errors;
  VNTfreeprob(env, &p);
}

}  // namespace

namespace {

// Diagonal QPs through the normal equations against their known optima.
class BarOptQp : public BarOpt, public ::testing::WithParamInterface<const char *> {};

TEST_P(BarOptQp, OptimalWithTheKnownObjective) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const std::string name = GetParam();
  double z = NAN;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "qp" && r.name == name && r.known()) z = r.optimum();
  ASSERT_FALSE(std::isnan(z));
  const std::string file = (std::filesystem::path(dir) / "qp" / (name + ".qps")).string();
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double obj = 0.0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  // The known optima carry 8 significant digits.
  EXPECT_NEAR(obj, z, 1e-6 * std::max(1.0, std::fabs(z)));
  EXPECT_LT(VNTgetbaritcnt(env, lp), 100);
}

INSTANTIATE_TEST_SUITE_P(Diagonal, BarOptQp,
                         ::testing::Values("dpklo1", "hs118", "lotschd", "primalc1", "qpcblend", "zecevic2"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}  // namespace
