// The augmented-system barrier end to end through VNTbaropt and VNTqpopt:
// netlib LPs and convex QPs with hidden parameter 3027 at 0, non-convex QPs
// to a first-order point (status 24) checked by their KKT residuals, and
// the driver's limits, log lines, callbacks and ranged rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "aug/aug_ncqp.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

class AugOpt : public ::testing::Test {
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
    lp = VNTcreateprob(env, &st, "aug");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
};

// The largest KKT residuals of the point in lp's solution, each relative to
// the scale of its data: primal feasibility of rows and bounds,
// stationarity c + Qx - A'pi - dj = 0 (minimization; for a maximization the
// signs of c and Q turn), and complementarity of dj with the bounds (dj > 0
// only at a lower bound, dj < 0 only at an upper one).
struct kkt_residuals {
  double primal = 0.0, stationarity = 0.0, complementarity = 0.0;
};

kkt_residuals kkt_of_solution(VNTENVptr env, VNTLPptr lp) {
  kkt_residuals r;
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  const size_t N = size_t(n), M = size_t(m);
  std::vector<double> x(N), dj(N), pi(M), c(N), lb(N), ub(N), rhs(M), rng(M, 0.0), qx(N, 0.0);
  std::vector<char> sense(M);
  int solstat = 0;
  double objval = 0.0;
  EXPECT_EQ(VNTsolution(env, lp, &solstat, &objval, x.data(), m ? pi.data() : nullptr, nullptr, dj.data()), 0);
  VNTgetobj(env, lp, c.data(), 0, n - 1);
  VNTgetlb(env, lp, lb.data(), 0, n - 1);
  VNTgetub(env, lp, ub.data(), 0, n - 1);
  if (m > 0) {
    VNTgetrhs(env, lp, rhs.data(), 0, m - 1);
    VNTgetsense(env, lp, sense.data(), 0, m - 1);
    VNTgetrngval(env, lp, rng.data(), 0, m - 1);
  }
  const double sg = VNTgetobjsen(env, lp) < 0 ? -1.0 : 1.0;
  // Q x from the stored Q.
  if (VNTgetnumqpnz(env, lp) > 0) {
    int nz = 0, surplus = 0;
    std::vector<int> qb(N + 1), qc(N);
    VNTgetquad(env, lp, &nz, qb.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
    std::vector<int> qi(size_t(-surplus));
    std::vector<double> qv(size_t(-surplus));
    EXPECT_EQ(VNTgetquad(env, lp, &nz, qb.data(), qi.data(), qv.data(), -surplus, &surplus, 0, n - 1), 0);
    qb[N] = nz;
    for (int j = 0; j < n; ++j)
      for (int k = qb[size_t(j)]; k < qb[size_t(j) + 1]; ++k) qx[size_t(qi[size_t(k)])] += qv[size_t(k)] * x[size_t(j)];
  }
  int nz = 0, surplus = 0;
  std::vector<int> beg(N + 1);
  VNTgetcols(env, lp, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
  std::vector<int> ind(size_t(-surplus));
  std::vector<double> val(size_t(-surplus));
  EXPECT_EQ(VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), -surplus, &surplus, 0, n - 1), 0);
  beg[N] = nz;
  std::vector<double> ax(M, 0.0), aty(N, 0.0);
  double xs = 1.0, ys = 1.0, cs = 1.0, bs = 1.0;
  for (int j = 0; j < n; ++j) {
    for (int k = beg[size_t(j)]; k < beg[size_t(j) + 1]; ++k) {
      ax[size_t(ind[size_t(k)])] += val[size_t(k)] * x[size_t(j)];
      aty[size_t(j)] += val[size_t(k)] * pi[size_t(ind[size_t(k)])];
    }
    xs = std::max(xs, std::fabs(x[size_t(j)]));
    cs = std::max({cs, std::fabs(c[size_t(j)]), std::fabs(qx[size_t(j)])});
  }
  for (double p : pi) ys = std::max(ys, std::fabs(p));
  for (double b : rhs) bs = std::max(bs, std::fabs(b));
  for (int i = 0; i < m; ++i) {
    const double a = ax[size_t(i)], b = rhs[size_t(i)];
    double v = 0.0;
    switch (sense[size_t(i)]) {
      case 'L': v = std::max(0.0, a - b); break;
      case 'G': v = std::max(0.0, b - a); break;
      case 'E': v = std::fabs(a - b); break;
      default: v = std::max({0.0, b - a, a - b - rng[size_t(i)]});
    }
    r.primal = std::max(r.primal, v / std::max(bs, xs));
  }
  const double ds = std::max(cs, ys);
  for (int j = 0; j < n; ++j) {
    const size_t k = size_t(j);
    r.primal = std::max({r.primal, (lb[k] - x[k]) / std::max(bs, xs), (x[k] - ub[k]) / std::max(bs, xs)});
    const double d = dj[k];
    r.stationarity = std::max(r.stationarity, std::fabs(c[k] + qx[k] - aty[k] - d) / ds);
    // The dual value of a bound times the distance to it, in the
    // minimizing sense.
    const double dm = sg * d;
    double comp = 0.0;
    if (dm > 0.0) comp = lb[k] > -1e20 ? dm * (x[k] - lb[k]) : dm * xs;
    if (dm < 0.0) comp = ub[k] < 1e20 ? -dm * (ub[k] - x[k]) : -dm * xs;
    r.complementarity = std::max(r.complementarity, comp / (ds * std::max(1.0, xs)));
  }
  return r;
}

double known_optimum(const std::string &dir, const char *set, const std::string &name) {
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == set && r.name == name && r.known() && !r.infeasible()) return r.optimum();
  return NAN;
}

// Fast netlib LPs through the augmented system (3027 = 0, presolve off
// and on): status 24 at the known optimum, a KKT point.
struct lp_case {
  const char *name;
  int preind;
  int aug_indef_solver = 1;
};

class AugOptNetlib : public AugOpt, public ::testing::WithParamInterface<lp_case> {};

TEST_P(AugOptNetlib, FirstOrderAtTheKnownOptimum) {
  const lp_case c = GetParam();
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const double z = known_optimum(dir, "netlib", c.name);
  ASSERT_FALSE(std::isnan(z)) << c.name;
  const std::string file = (std::filesystem::path(dir) / "netlib" / (std::string(c.name) + ".mps")).string();
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_BAR_NORMAL_EQUATIONS, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
  // Hidden 3033: 0 the built-in supernodal factorization, 1 (default) the
  // sparse indefinite solver.
  ASSERT_EQ(VNTsetintparam(env, PRM_AUG_INDEF_SOLVER, c.aug_indef_solver), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FIRSTORDER) << results;
  double obj = 0.0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, z, 1e-6 * std::max(1.0, std::fabs(z))) << results;
  const int its = VNTgetbaritcnt(env, lp);
  EXPECT_GT(its, 0);
  EXPECT_LT(its, 100);
  int pf = 0, df = 0;
  ASSERT_EQ(VNTsolninfo(env, lp, nullptr, nullptr, &pf, &df), 0);
  EXPECT_EQ(pf, 1);
  EXPECT_EQ(df, 1);
  const kkt_residuals k = kkt_of_solution(env, lp);
  EXPECT_LT(k.primal, 1e-6);
  EXPECT_LT(k.stationarity, 1e-6);
  EXPECT_LT(k.complementarity, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Fast, AugOptNetlib,
                         ::testing::Values(lp_case{"afiro", 0}, lp_case{"afiro", 1}, lp_case{"sc50a", 0},
                                           lp_case{"sc50a", 1}, lp_case{"adlittle", 0}, lp_case{"adlittle", 1},
                                           lp_case{"blend", 0}, lp_case{"blend", 1}, lp_case{"share2b", 0},
                                           lp_case{"share2b", 1}, lp_case{"afiro", 0, 0}, lp_case{"sc50a", 1, 0},
                                           lp_case{"adlittle", 0, 0}, lp_case{"blend", 1, 0},
                                           lp_case{"share2b", 0, 0}),
                         [](const ::testing::TestParamInfo<lp_case> &i) {
                           return std::string(i.param.name) + "_pre" + std::to_string(i.param.preind) + "_f" +
                                  std::to_string(i.param.aug_indef_solver);
                         });


// The optimum of a QP file as this library reads it: the published value,
// or the one without the objective constant when the reader kept none.
double qp_optimum(const std::string &dir, const std::string &name, double offset) {
  for (const optimal_row &r : read_optimal_tsv(dir)) {
    if (r.set != "qp" || r.name != name || !r.known()) continue;
    std::string src;
    {
      std::ifstream in(std::filesystem::path(dir) / "optimal.tsv");
      std::string line;
      while (std::getline(in, line))
        if (line.rfind("qp\t" + name + "\t", 0) == 0) src = line;
    }
    const std::string key = "with that RHS ignored the optimum is ";
    const size_t k = src.find(key);
    if (offset == 0.0 && k != std::string::npos) return std::strtod(src.c_str() + k + key.size(), nullptr);
    return r.optimum();
  }
  return NAN;
}

// Tolerance of a QP optimum: 1e-6 relative; absolute 1e-5 for the three
// whose published value stands for 0 (when the objective constant is kept).
double qp_tolerance(const std::string &name, double z) {
  if ((name == "hs268" || name == "s268" || name == "hs51") && std::fabs(z) < 1.0) return 1e-5;
  return 1e-6 * std::max(1.0, std::fabs(z));
}

// Convex Maros-Meszaros QPs through the augmented system with 3027 = 0.
class AugOptQp : public AugOpt, public ::testing::WithParamInterface<const char *> {};

TEST_P(AugOptQp, FirstOrderAtTheKnownOptimum) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const std::string name = GetParam();
  const std::string file = (std::filesystem::path(dir) / "qp" / (name + ".qps")).string();
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  double off = 0.0;
  VNTgetobjoffset(env, lp, &off);
  const double z = qp_optimum(dir, name, off);
  ASSERT_FALSE(std::isnan(z));
  ASSERT_EQ(VNTsetintparam(env, PRM_BAR_NORMAL_EQUATIONS, 0), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FIRSTORDER) << results;
  double obj = 0.0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, z, qp_tolerance(name, z)) << results;
  const kkt_residuals k = kkt_of_solution(env, lp);
  EXPECT_LT(k.primal, 1e-6);
  EXPECT_LT(k.stationarity, 1e-6);
  EXPECT_LT(k.complementarity, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Fast, AugOptQp,
                         ::testing::Values("qafiro", "hs21", "hs35", "hs51", "hs118", "dualc1", "qadlittl", "genhs28",
                                           "cvxqp1_s", "primalc1"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

void load_ncqp(VNTENVptr env, VNTLPptr lp, const ncqp &p) { ASSERT_EQ(ncqp_load(env, lp, p), 0); }

struct nc_case {
  int n, neg, meq;
  unsigned seed;
};

class AugOptNonConvex : public AugOpt, public ::testing::WithParamInterface<nc_case> {};

// Default parameters: a first-order point whose KKT residuals are small.
TEST_P(AugOptNonConvex, BarrierGivesAFirstOrderPoint) {
  const nc_case c = GetParam();
  load_ncqp(env, lp, make_ncqp(c.n, c.neg, c.meq, c.seed));
  ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FIRSTORDER) << results;
  const kkt_residuals k = kkt_of_solution(env, lp);
  EXPECT_LT(k.primal, 1e-6);
  EXPECT_LT(k.stationarity, 1e-6);
  EXPECT_LT(k.complementarity, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Generated, AugOptNonConvex,
                         ::testing::Values(nc_case{2, 1, 0, 1}, nc_case{6, 2, 0, 2}, nc_case{12, 5, 0, 3},
                                           nc_case{20, 20, 0, 4}, nc_case{8, 3, 2, 5}, nc_case{15, 6, 4, 6},
                                           nc_case{25, 10, 8, 7}),
                         [](const ::testing::TestParamInfo<nc_case> &i) {
                           return "n" + std::to_string(i.param.n) + "_neg" + std::to_string(i.param.neg) + "_eq" +
                                  std::to_string(i.param.meq);
                         });

// Indefinite Q whose diagonal passes the pre-test (Q = [1 3; 3 1], with
// eigenvalues 4 and -2), minimized and, with a positive definite Q,
// maximized: first-order points too.
TEST_F(AugOpt, IndefiniteQWithPositiveDiagonal) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    const double obj[] = {0.1, -0.2}, lb[] = {-1, -1}, ub[] = {2, 2}, rhs[] = {0};
    const int beg[] = {0, 0}, cnt[] = {0, 0}, ind[] = {0};
    const double val[] = {0};
    const char sn[] = {'E'};
    ASSERT_EQ(VNTcopylp(env, lp, 2, 0, sense, obj, rhs, sn, beg, cnt, ind, val, lb, ub, nullptr), 0);
    const int qb[] = {0, 2}, qc[] = {2, 2}, qi[] = {0, 1, 0, 1};
    const double qa[] = {1, 3, 3, 1}, qd[] = {2, 1, 1, 2};
    ASSERT_EQ(VNTcopyquad(env, lp, qb, qc, qi, sense > 0 ? qa : qd), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FIRSTORDER) << results;
    const kkt_residuals k = kkt_of_solution(env, lp);
    EXPECT_LT(k.primal, 1e-6);
    EXPECT_LT(k.stationarity, 1e-6);
    EXPECT_LT(k.complementarity, 1e-6);
  }
}

// The QP roads: VNTqpopt with the first-order target reaches the same
// kind of point; the simplex refuses a non-convex Q with 5002.
TEST_F(AugOpt, NonConvexQpRoads) {
  load_ncqp(env, lp, make_ncqp(8, 3, 2, 11));
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLUTIONTARGET, 2), 0);
  ASSERT_EQ(VNTqpopt(env, lp), 0) << errors;
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FIRSTORDER) << results;
  const kkt_residuals k = kkt_of_solution(env, lp);
  EXPECT_LT(k.primal, 1e-6);
  EXPECT_LT(k.stationarity, 1e-6);
  EXPECT_LT(k.complementarity, 1e-6);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLUTIONTARGET, 0), 0);
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_QPMETHOD, method), 0);
    errors.clear();
    EXPECT_EQ(VNTqpopt(env, lp), VNTERR_Q_NOT_POS_DEF);
  }
}


// Lines of the log that start with `prefix`.
std::vector<std::string> log_lines(const std::string &log, const std::string &prefix) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < log.size()) {
    size_t e = log.find('\n', p);
    if (e == std::string::npos) e = log.size();
    const std::string line = log.substr(p, e - p);
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
    p = e + 1;
  }
  return out;
}

// Iteration lines of the barrier log: " %3lld %15.7e ..." (six fields).
std::vector<std::string> iteration_lines(const std::string &log) {
  std::vector<std::string> out;
  for (const std::string &l : log_lines(log, " ")) {
    long long it = 0;
    double a, b, c, d, e;
    char extra = 0;
    if (std::sscanf(l.c_str(), " %lld %lf %lf %lf %lf %lf %c", &it, &a, &b, &c, &d, &e, &extra) == 6) out.push_back(l);
  }
  return out;
}

// max x + y  s.t.  x + 2y <= 4, 3x + y <= 6, x, y >= 0 (optimum 2.8), with
// a ranged third row 1 <= x - y <= 3 when `ranged`.
void small_lp(VNTENVptr env, VNTLPptr lp, bool ranged) {
  const double obj[] = {1, 1}, rhs[] = {4, 6, 1}, val[] = {1, 3, 1, 2, 1, -1}, lb[] = {0, 0}, ub[] = {1e20, 1e20};
  const double rng[] = {0, 0, 2};
  const char sense[] = {'L', 'L', 'R'};
  const int beg[] = {0, 3}, cnt[] = {3, 3}, ind[] = {0, 1, 2, 0, 1, 2};
  if (ranged) {
    ASSERT_EQ(VNTcopylp(env, lp, 2, 3, -1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, rng), 0);
  } else {
    const int cnt2[] = {2, 2}, ind2[] = {0, 1, 0, 1}, beg2[] = {0, 2};
    const double val2[] = {1, 3, 2, 1};
    ASSERT_EQ(VNTcopylp(env, lp, 2, 2, -1, obj, rhs, sense, beg2, cnt2, ind2, val2, lb, ub, nullptr), 0);
  }
}

// A maximization through the augmented system: the objective, the duals
// in the library's sign convention (the KKT check), the log header.
TEST_F(AugOpt, MaximizationHeaderAndLines) {
  small_lp(env, lp, false);
  ASSERT_EQ(VNTsetintparam(env, PRM_BAR_NORMAL_EQUATIONS, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FIRSTORDER);
  double obj = 0.0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, 2.8, 1e-7);
  const kkt_residuals k = kkt_of_solution(env, lp);
  EXPECT_LT(k.primal, 1e-6);
  EXPECT_LT(k.stationarity, 1e-6);
  EXPECT_LT(k.complementarity, 1e-6);
  char header[128];
  std::snprintf(header, sizeof header, " %3s %15s %15s %9s %9s %9s %9s\n", "Itn", "Primal Obj", "Dual Obj", "Prim Inf",
                "Dual Inf", "Comple", "");
  EXPECT_NE(results.find(header), std::string::npos) << results;
  // One line per iteration, numbered from 0, the last one the converged.
  const std::vector<std::string> lines = iteration_lines(results);
  ASSERT_EQ(int(lines.size()), VNTgetbaritcnt(env, lp) + 1) << results;
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(std::atoi(lines[i].c_str()), int(i));
  double P = 0, D = 0;
  ASSERT_EQ(std::sscanf(lines.back().c_str(), " %*d %lf %lf", &P, &D), 2);
  EXPECT_NEAR(P, 2.8, 1e-6);
  EXPECT_NEAR(D, 2.8, 1e-6);
}

// BARITLIM 0: status 10 after one residual computation and one line; the
// feasibility flags are the measured ones, not 1.
TEST_F(AugOpt, IterationLimitZero) {
  small_lp(env, lp, false);
  ASSERT_EQ(VNTsetintparam(env, PRM_BAR_NORMAL_EQUATIONS, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARITLIM, 0), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
  EXPECT_EQ(VNTgetbaritcnt(env, lp), 0);
  EXPECT_EQ(iteration_lines(results).size(), 1u) << results;
  int pf = -1, df = -1;
  ASSERT_EQ(VNTsolninfo(env, lp, nullptr, nullptr, &pf, &df), 0);
  // The start point is neither primal nor dual feasible here.
  EXPECT_EQ(pf, 0);
  EXPECT_EQ(df, 0);
}

// An infeasible LP is never reported feasible.
TEST_F(AugOpt, InfeasibleRunIsNotFeasible) {
  // x + y <= -1 with x, y >= 0.
  const double obj[] = {1, 1}, rhs[] = {-1}, val[] = {1, 1}, lb[] = {0, 0}, ub[] = {1e20, 1e20};
  const char sense[] = {'L'};
  const int beg[] = {0, 1}, cnt[] = {1, 1}, ind[] = {0, 0};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 1, 1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_BAR_NORMAL_EQUATIONS, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARITLIM, 200), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
  const int stat = VNTgetstat(env, lp);
  EXPECT_EQ(stat, VNT_STAT_INFEASIBLE) << results;
  int pf = -1, df = -1;
  ASSERT_EQ(VNTsolninfo(env, lp, nullptr, nullptr, &pf, &df), 0);
  EXPECT_EQ(pf, 0) << "status " << stat;
}

// Costs whose products overflow would make the objectives NaN (inf - inf):
// they are refused before the run (1233, naming the value), with the log on
// and off, never a status 0 with garbage.
TEST_F(AugOpt, HugeCostsAreRefusedBeforeTheRun) {
  for (int display : {0, 1}) {
    SCOPED_TRACE(display);
    small_lp(env, lp, false);
    const int j[] = {0, 1};
    const double huge[] = {1e308, -1e308};
    ASSERT_EQ(VNTchgobj(env, lp, 2, j, huge), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_BAR_NORMAL_EQUATIONS, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, display), 0);
    results.clear();
    errors.clear();
    EXPECT_EQ(VNTbaropt(env, lp), VNTERR_DBL_MAX);
    EXPECT_NE(errors.find("The objective coefficient 1e+308 of column"), std::string::npos) << errors;
    EXPECT_NE(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  }
}

// Central corrections at BARDISPLAY 2: none with BARMAXCOR -1 on a QP, at
// most 3 per iteration with 3.
TEST_F(AugOpt, CentralCorrectionLimits) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const std::string file = (std::filesystem::path(dir) / "qp" / "qadlittl.qps").string();
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_BAR_NORMAL_EQUATIONS, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 2), 0);
  for (long long maxcor : {-1LL, 3LL}) {
    SCOPED_TRACE(maxcor);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARMAXCOR, maxcor), 0);
    results.clear();
    ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FIRSTORDER);
    const std::string max = "Max number of central corrections is " + std::to_string(maxcor < 0 ? 0 : maxcor) + "\n";
    EXPECT_NE(results.find(max), std::string::npos) << results;
    const std::vector<std::string> did = log_lines(results, "Iteration ");
    EXPECT_EQ(did.empty(), maxcor < 0) << results;
    for (const std::string &l : did) {
      long long it = 0, k = 0, vars = 0;
      ASSERT_EQ(std::sscanf(l.c_str(), "Iteration %lld did %lld central corrections %lld vars", &it, &k, &vars), 3);
      EXPECT_GE(k, 1);
      EXPECT_LE(k, maxcor);
    }
  }
}

// Equality rows and free columns only: no pairs, mu logged as 0.
TEST_F(AugOpt, NoPairsLogsZeroMu) {
  // min (x^2 + y^2)/2 + x  s.t.  x + y = 1, x and y free: x = 0, y = 1.
  const double obj[] = {1, 0}, rhs[] = {1}, val[] = {1, 1}, lb[] = {-1e20, -1e20}, ub[] = {1e20, 1e20};
  const char sense[] = {'E'};
  const int beg[] = {0, 1}, cnt[] = {1, 1}, ind[] = {0, 0};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 1, 1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
  const double qsep[] = {1, 1};
  ASSERT_EQ(VNTcopyqpsep(env, lp, qsep), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_BAR_NORMAL_EQUATIONS, 0), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FIRSTORDER) << results;
  double x[2] = {};
  ASSERT_EQ(VNTgetx(env, lp, x, 0, 1), 0);
  EXPECT_NEAR(x[0], 0.0, 1e-8);
  EXPECT_NEAR(x[1], 1.0, 1e-8);
  const std::vector<std::string> lines = iteration_lines(results);
  ASSERT_FALSE(lines.empty()) << results;
  for (const std::string &l : lines) EXPECT_EQ(l.substr(l.size() - 9), " 0.00e+00") << l;
}

// The callback: a ranged row is 'E' while the run goes, 'R' after it; a
// nonzero return stops the run with 13, also in the iteration that
// converged.
struct cbstate {
  int calls = 0, stop_at = -1;
  bool rowwase = true;
};

int VNTAPI barrier_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle) {
  auto *s = static_cast<cbstate *>(handle);
  EXPECT_EQ(wherefrom, VNT_CALLBACK_BARRIER);
  // The problem the barrier runs on is the callback's data: its ranged row
  // (the third) is an equality row while the run goes.
  char sn = 0;
  if (VNTgetsense(env, static_cast<VNTCLPptr>(cbdata), &sn, 2, 2) != 0 || sn != 'E') s->rowwase = false;
  ++s->calls;
  return s->calls == s->stop_at ? 1 : 0;
}

TEST_F(AugOpt, CallbackStopsEvenWhenConverged) {
  small_lp(env, lp, true);
  ASSERT_EQ(VNTsetintparam(env, PRM_BAR_NORMAL_EQUATIONS, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  cbstate s;
  ASSERT_EQ(VNTsetlpcallbackfunc(env, barrier_cb, &s), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_FIRSTORDER);
  const int its = VNTgetbaritcnt(env, lp);
  EXPECT_EQ(s.calls, its + 1);
  EXPECT_TRUE(s.rowwase);
  // The point within the range, checked through the KKT residuals.
  const kkt_residuals k = kkt_of_solution(env, lp);
  EXPECT_LT(k.primal, 1e-6);
  EXPECT_LT(k.stationarity, 1e-6);
  char sense[3] = {};
  ASSERT_EQ(VNTgetsense(env, lp, sense, 0, 2), 0);
  EXPECT_EQ(sense[2], 'R');
  // Stop in the converged iteration, then in the first.
  for (int stop : {its + 1, 1}) {
    SCOPED_TRACE(stop);
    s = cbstate{};
    s.stop_at = stop;
    ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_USER);
    EXPECT_EQ(VNTgetbaritcnt(env, lp), stop - 1);
    ASSERT_EQ(VNTgetsense(env, lp, sense, 0, 2), 0);
    EXPECT_EQ(sense[2], 'R');
  }
  ASSERT_EQ(VNTsetlpcallbackfunc(env, nullptr, nullptr), 0);
}

// Two runs give the same log and the same point, bit for bit.
TEST_F(AugOpt, RunsAreRepeatable) {
  load_ncqp(env, lp, make_ncqp(15, 6, 4, 21));
  std::string logs[2];
  std::vector<double> xs[2];
  for (int r = 0; r < 2; ++r) {
    results.clear();
    ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
    logs[r] = results;
    xs[r].resize(15);
    ASSERT_EQ(VNTgetx(env, lp, xs[r].data(), 0, 14), 0);
  }
  // The driver's closing time line, once (not again from the re-entry of
  // a Q off the diagonal), masked for the comparison.
  for (std::string &l : logs) {
    const size_t p = l.find("\nTotal time on ");
    ASSERT_NE(p, std::string::npos) << l;
    EXPECT_EQ(l.find("\nTotal time on ", p + 1), std::string::npos) << l;
    l.erase(p);
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_TRUE(xs[0] == xs[1]);
}

// With a crossover (VNThybbaropt) the converged point of the augmented
// system is crossed over to an optimal basis.
TEST_F(AugOpt, CrossoverFromTheFirstOrderPoint) {
  small_lp(env, lp, true);
  ASSERT_EQ(VNTsetintparam(env, PRM_BAR_NORMAL_EQUATIONS, 0), 0);
  for (int pre : {0, 1}) {
    SCOPED_TRACE(pre);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, pre), 0);
    ASSERT_EQ(VNThybbaropt(env, lp, 'p'), 0) << errors;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL) << results;
    double obj = 0.0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, 2.5, 1e-9);  // at x - y = 1, 3x + y = 6
    EXPECT_NE(VNTgetmethod(env, lp), VNT_ALG_BARRIER);
  }
}


// Data suites: every netlib LP and Maros-Meszaros QP of the data set up to
// a size cap, through the augmented system (3027 = 0). A status 24 must
// come with the known optimum; the instances left unsolved are listed with
// their status.
struct data_row {
  std::string name;
  int status = 0, its = 0;
  double obj = 0.0, z = 0.0;
  bool ok = false;
};

void run_data_set(VNTENVptr env, const char *set, const char *folder, const char *ext, long long cap) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  std::vector<data_row> rows;
  std::string skipped;
  for (const std::string &name : data_set_models(dir, folder, ext)) {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
    const std::string file = (std::filesystem::path(dir) / folder / (name + ext)).string();
    if (VNTreadcopyprob(env, lp, file.c_str(), nullptr) != 0) {
      VNTfreeprob(env, &lp);
      continue;
    }
    const long long size = VNTgetnumrows(env, lp) + VNTgetnumcols(env, lp) + VNTgetnumnz(env, lp);
    double z = NAN;
    if (std::string(set) == "qp") {
      double off = 0.0;
      VNTgetobjoffset(env, lp, &off);
      z = qp_optimum(dir, name, off);
    } else {
      z = known_optimum(dir, set, name);
    }
    if (size > cap || std::isnan(z)) {
      skipped += " " + name;
      VNTfreeprob(env, &lp);
      continue;
    }
    data_row r;
    r.name = name;
    r.z = z;
    const int rc = VNTbaropt(env, lp);
    r.status = rc ? -rc : VNTgetstat(env, lp);
    r.its = VNTgetbaritcnt(env, lp);
    VNTgetobjval(env, lp, &r.obj);
    const double tol = std::string(set) == "qp" ? qp_tolerance(name, z) : 1e-6 * std::max(1.0, std::fabs(z));
    r.ok = r.status == VNT_STAT_FIRSTORDER && std::fabs(r.obj - z) <= tol;
    // A first-order status is a claim: it must hold.
    EXPECT_TRUE(r.status != VNT_STAT_FIRSTORDER || r.ok)
        << name << ": objective " << r.obj << " against " << z;
    rows.push_back(r);
    VNTfreeprob(env, &lp);
  }
  int solved = 0;
  std::string unsolved;
  for (const data_row &r : rows) {
    if (r.ok) {
      ++solved;
    } else {
      char buf[160];
      std::snprintf(buf, sizeof buf, "  %-10s status %5d after %3d iterations, objective %.9g (known %.9g)\n",
                    r.name.c_str(), r.status, r.its, r.obj, r.z);
      unsolved += buf;
    }
  }
  std::printf("%s: %d of %zu solved (size cap %lld; above it:%s)\n%s", set, solved, rows.size(), cap,
              skipped.c_str(), unsolved.c_str());
}

TEST(AugOptData, NetlibLps) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_BAR_NORMAL_EQUATIONS, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARITLIM, 300), 0);
  run_data_set(env, "netlib", "netlib", ".mps", 40000);
  VNTcloseVANTO(&env);
}

TEST(AugOptData, MarosMeszarosQps) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_BAR_NORMAL_EQUATIONS, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARITLIM, 300), 0);
  run_data_set(env, "qp", "qp", ".qps", 60000);
  VNTcloseVANTO(&env);
}

}  // namespace
