// The barrier with crossover end to end (VNThybbaropt, VNTlpopt with the
// barrier method): an optimal basis on netlib models, checked by an
// independent KKT test of x, pi, dj, slacks and basis statuses, against the
// dual simplex optimum; then the method choice, refusals, timing lines,
// settings restored on every exit, the profile callback and the outcome of
// a dual formulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "mps_text_model.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct lp_view {
  int n = 0, m = 0;
  std::vector<double> c, lb, ub, rhs, rng;
  std::vector<char> sense;
  std::vector<int> beg, ind;
  std::vector<double> val;
};

void read_lp(VNTENVptr env, VNTLPptr lp, lp_view &v) {
  v.n = VNTgetnumcols(env, lp);
  v.m = VNTgetnumrows(env, lp);
  const size_t N = size_t(v.n), M = size_t(v.m);
  v.c.resize(N);
  v.lb.resize(N);
  v.ub.resize(N);
  v.rhs.resize(M);
  v.rng.assign(M, 0.0);
  v.sense.resize(M);
  ASSERT_EQ(VNTgetobj(env, lp, v.c.data(), 0, v.n - 1), 0);
  ASSERT_EQ(VNTgetlb(env, lp, v.lb.data(), 0, v.n - 1), 0);
  ASSERT_EQ(VNTgetub(env, lp, v.ub.data(), 0, v.n - 1), 0);
  if (v.m > 0) {
    ASSERT_EQ(VNTgetrhs(env, lp, v.rhs.data(), 0, v.m - 1), 0);
    ASSERT_EQ(VNTgetsense(env, lp, v.sense.data(), 0, v.m - 1), 0);
    VNTgetrngval(env, lp, v.rng.data(), 0, v.m - 1);  // fails without ranged rows: stays 0
  }
  int nz = 0, surplus = 0;
  v.beg.assign(N + 1, 0);
  VNTgetcols(env, lp, &nz, v.beg.data(), nullptr, nullptr, 0, &surplus, 0, v.n - 1);
  v.ind.resize(size_t(-surplus));
  v.val.resize(size_t(-surplus));
  ASSERT_EQ(VNTgetcols(env, lp, &nz, v.beg.data(), v.ind.data(), v.val.data(), -surplus, &surplus, 0, v.n - 1), 0);
  v.beg[N] = nz;
}

// An independent optimality test of a basic solution (the signs below are
// those of a minimization; a maximization flips the duals):
// exactly m basic variables; x within bounds and rows within their senses;
// c - A'pi = dj; nonbasic columns at the bound their status names with a
// reduced cost of the right sign; basic columns and basic rows with zero
// reduced cost and dual; nonbasic rows tight with a dual of the right sign.
// Tolerances relative to the data and solution sizes.
void kkt_check(VNTENVptr env, VNTLPptr lp, double tol = 1e-6) {
  lp_view v;
  read_lp(env, lp, v);
  const int n = v.n, m = v.m;
  const size_t N = size_t(n), M = size_t(m);
  std::vector<double> x(N), dj(N), pi(M + 1), slack(M + 1);
  std::vector<int> cstat(N), rstat(M + 1);
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetdj(env, lp, dj.data(), 0, n - 1), 0);
  if (m > 0) {
    ASSERT_EQ(VNTgetpi(env, lp, pi.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTgetslack(env, lp, slack.data(), 0, m - 1), 0);
  }
  ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
  const int objsen = VNTgetobjsen(env, lp);
  ASSERT_TRUE(objsen == 1 || objsen == -1);
  double xmax = 1.0, ymax = 1.0, bmax = 1.0, cmax = 1.0;
  for (double t : x) xmax = std::max(xmax, std::fabs(t));
  for (double t : pi) ymax = std::max(ymax, std::fabs(t));
  for (double t : v.rhs) bmax = std::max(bmax, std::fabs(t));
  for (double t : v.c) cmax = std::max(cmax, std::fabs(t));
  const double ptol = tol * std::max(bmax, xmax), dtol = tol * std::max(cmax, ymax);
  std::vector<double> ax(M, 0.0), aty(N, 0.0);
  for (int j = 0; j < n; ++j)
    for (int k = v.beg[size_t(j)]; k < v.beg[size_t(j) + 1]; ++k) {
      ax[size_t(v.ind[size_t(k)])] += v.val[size_t(k)] * x[size_t(j)];
      aty[size_t(j)] += v.val[size_t(k)] * pi[size_t(v.ind[size_t(k)])];
    }
  int nbasic = 0;
  for (int j = 0; j < n; ++j) {
    const size_t J = size_t(j);
    EXPECT_NEAR(v.c[J] - aty[J], dj[J], dtol) << "dual of column " << j;
    const double d = objsen * dj[J];
    EXPECT_GE(x[J], v.lb[J] - ptol) << "column " << j;
    EXPECT_LE(x[J], v.ub[J] + ptol) << "column " << j;
    const bool fixed = v.ub[J] - v.lb[J] <= ptol;  // any reduced cost
    switch (cstat[J]) {
      case VNT_BASIC:
        ++nbasic;
        EXPECT_NEAR(dj[J], 0.0, dtol) << "basic column " << j;
        break;
      case VNT_AT_LOWER:
        EXPECT_NEAR(x[J], v.lb[J], ptol) << "column " << j << " at lower";
        if (!fixed) {
          EXPECT_GE(d, -dtol) << "column " << j << " at lower";
        }
        break;
      case VNT_AT_UPPER:
        EXPECT_NEAR(x[J], v.ub[J], ptol) << "column " << j << " at upper";
        if (!fixed) {
          EXPECT_LE(d, dtol) << "column " << j << " at upper";
        }
        break;
      default:  // free nonbasic
        EXPECT_NEAR(dj[J], 0.0, dtol) << "free column " << j;
    }
  }
  for (int i = 0; i < m; ++i) {
    const size_t I = size_t(i);
    const char s = v.sense[I];
    const double a = ax[I], b = v.rhs[I];
    EXPECT_NEAR(b - a, s == 'R' ? b - a : slack[I], ptol) << "slack of row " << i;
    const double lo = s == 'L' ? -1e300 : s == 'R' ? std::min(b, b + v.rng[I]) : b;
    const double hi = s == 'G' ? 1e300 : s == 'R' ? std::max(b, b + v.rng[I]) : b;
    EXPECT_GE(a, lo - ptol) << "row " << i;
    EXPECT_LE(a, hi + ptol) << "row " << i;
    if (rstat[I] == VNT_BASIC) {
      ++nbasic;
      EXPECT_NEAR(pi[I], 0.0, dtol) << "basic row " << i;
      continue;
    }
    // A nonbasic row sits at one of its limits; its dual points into the row.
    const bool at_lo = std::fabs(a - lo) <= ptol, at_hi = std::fabs(a - hi) <= ptol;
    EXPECT_TRUE(at_lo || at_hi) << "nonbasic row " << i << " not tight";
    // A row at its upper limit has a dual <= 0, at its lower limit >= 0.
    if (!at_lo) {
      EXPECT_LE(objsen * pi[I], dtol) << "row " << i;
    }
    if (!at_hi) {
      EXPECT_GE(objsen * pi[I], -dtol) << "row " << i;
    }
  }
  EXPECT_EQ(nbasic, m) << "basic variables";
}

class BarCross : public ::testing::Test {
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
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    lp = VNTcreateprob(env, &st, "cross");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }

  void read_model(const std::string &name) {
    const std::string dir = vanto_data_dir();
    const std::string file = (std::filesystem::path(dir) / "netlib" / (name + ".mps")).string();
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  }

  // The dual simplex optimum of the same model on a copy.
  double dual_simplex_optimum() {
    int st = 0;
    VNTLPptr copy = VNTcloneprob(env, lp, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(VNTdualopt(env, copy), 0);
    EXPECT_EQ(VNTgetstat(env, copy), VNT_STAT_OPTIMAL);
    double z = 0.0;
    EXPECT_EQ(VNTgetobjval(env, copy, &z), 0);
    VNTfreeprob(env, &copy);
    return z;
  }

  // max x + y  s.t.  x + 2y <= 4, 3x + y <= 6, x, y >= 0: optimum 2.8.
  void small_lp() {
    const double obj[] = {1, 1}, rhs[] = {4, 6}, val[] = {1, 3, 2, 1}, lb[] = {0, 0}, ub[] = {1e20, 1e20};
    const char sense[] = {'L', 'L'};
    const int beg[] = {0, 2}, cnt[] = {2, 2}, ind[] = {0, 1, 0, 1};
    ASSERT_EQ(VNTcopylp(env, lp, 2, 2, -1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
  }
};

// The four ways to the barrier with crossover.
struct cross_way {
  const char *label;
  int method;  // VNThybbaropt method, or -100 for VNTlpopt with method 4
};
constexpr cross_way kWays[] = {{"primal", 'p'}, {"dual", 'd'}, {"auto", 0}, {"lpopt4", -100}};

int run_way(VNTENVptr env, VNTLPptr lp, const cross_way &w) {
  if (w.method != -100) return VNThybbaropt(env, lp, w.method);
  const int st = VNTsetintparam(env, VNT_PARAM_LPMETHOD, 4);
  return st ? st : VNTlpopt(env, lp);
}

// Solves the model every way and checks the basis each leaves.
// Measured departures from the general bounds, with their reasons.
struct departure {
  const char *name;
  double objtol;        // relative objective difference to the dual simplex
  bool rerun_iterates;  // VNTdualopt from an optimal basis still iterates
};
const departure kDepartures[] = {
    // The dual simplex reference ends 4.4e-6 (5.8e-9 relative) above the
    // vertex the primal crossover finds; the recorded optimum lies between
    // them. VNTdualopt restarted from the dual simplex's own optimum takes
    // 21 iterations too, and so it does from the dual crossover's basis.
    {"etamacro", 1e-8, true},
    // Dual crossover against the reference: 2.9e-6 (9.6e-9 relative).
    {"pilot87", 1e-8, false},
    // The optimal basis of every crossover lies 2.3e-5 (4.2e-8 relative)
    // below the recorded optimum, which the dual simplex meets to 1e-11;
    // VNTprimopt alone ends at the same point, and the KKT check of the
    // basis passes at 1e-6.
    {"pilot", 1e-7, false},
};

departure departure_of(const std::string &name) {
  for (const departure &d : kDepartures)
    if (name == d.name) return d;
  return {"", 1e-9, false};
}

void solve_every_way(VNTENVptr env, VNTLPptr lp, const std::string &name, double z, bool pushes,
                     const std::string &errors) {
  const departure dep = departure_of(name);
  for (const cross_way &w : kWays) {
    SCOPED_TRACE(w.label);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
    ASSERT_EQ(run_way(env, lp, w), 0) << errors;
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    int method = 0, type = 0, pfeas = 0, dfeas = 0;
    ASSERT_EQ(VNTsolninfo(env, lp, &method, &type, &pfeas, &dfeas), 0);
    EXPECT_EQ(type, VNT_BASIC_SOLN);
    double obj = 0.0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, z, dep.objtol * std::max(1.0, std::fabs(z)));
    EXPECT_GT(VNTgetbaritcnt(env, lp), 0);
    kkt_check(env, lp);
    // The crossover counters are filled when the barrier point was not a
    // vertex already.
    const int moves = VNTgetcrossppushcnt(env, lp) + VNTgetcrosspexchcnt(env, lp) + VNTgetcrossdpushcnt(env, lp) +
                      VNTgetcrossdexchcnt(env, lp);
    if (pushes) {
      EXPECT_GT(moves, 0);
    }
    // The basis is optimal as it stands.
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    if (!dep.rerun_iterates) {
      EXPECT_EQ(VNTgetitcnt(env, lp), 0);
    }
  }
}

struct fast_case {
  const char *name;
  bool pushes;  // the barrier point is no vertex: the crossover moves something
};

class BarCrossNetlib : public BarCross, public ::testing::WithParamInterface<fast_case> {};

TEST_P(BarCrossNetlib, OptimalBasisEveryWay) {
  if (vanto_data_dir().empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  ASSERT_NO_FATAL_FAILURE(read_model(GetParam().name));
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  const double z = dual_simplex_optimum();
  solve_every_way(env, lp, GetParam().name, z, GetParam().pushes, errors);
}

INSTANTIATE_TEST_SUITE_P(Fast, BarCrossNetlib,
                         ::testing::Values(fast_case{"afiro", true}, fast_case{"sc50a", false},
                                           fast_case{"sc50b", false}, fast_case{"adlittle", true},
                                           fast_case{"blend", true}, fast_case{"kb2", false},
                                           fast_case{"share2b", true}, fast_case{"recipe", false},
                                           fast_case{"boeing2", true}, fast_case{"israel", true},
                                           fast_case{"vtpbase", false}, fast_case{"stocfor1", true}),
                         [](const ::testing::TestParamInfo<fast_case> &i) { return std::string(i.param.name); });

// The automatic crossover of an LP on a team of two or more threads races
// the primal and the dual crossover (the concurrent optimizer without its
// barrier clone): an optimal basis by the KKT test at the dual simplex's
// optimum, and in the deterministic parallel mode the same basis and point
// on every run. One thread crosses over with the primal simplex alone.
TEST_F(BarCross, ConcurrentCrossoverOnATeamIsOptimalAndDeterministic) {
  if (vanto_data_dir().empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
  for (const char *name : {"afiro", "adlittle", "blend", "share2b", "israel", "stocfor1", "boeing2"}) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(read_model(name));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    const double z = dual_simplex_optimum();
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    std::vector<int> cstat0, rstat0;
    std::vector<double> x0;
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE(run);
      ASSERT_NO_FATAL_FAILURE(read_model(name));
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, run == 2 ? 1 : 2), 0);
      results.clear();
      ASSERT_EQ(VNThybbaropt(env, lp, 0), 0) << errors;
      ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      EXPECT_EQ(results.find("for concurrent optimization.") != std::string::npos, run < 2) << results;
      double obj = 0.0;
      ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
      EXPECT_NEAR(obj, z, 1e-9 * std::max(1.0, std::fabs(z)));
      kkt_check(env, lp);
      if (run == 2) break;
      std::vector<int> cstat(static_cast<size_t>(n)), rstat(static_cast<size_t>(m));
      std::vector<double> x(static_cast<size_t>(n));
      ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
      if (run == 0) {
        cstat0 = cstat, rstat0 = rstat, x0 = x;
      } else {
        EXPECT_EQ(cstat, cstat0);
        EXPECT_EQ(rstat, rstat0);
        EXPECT_EQ(x, x0);
      }
    }
  }
}

// The netlib model `name` read from its file text and its published
// optimum, for checks of a point against the file itself.
void netlib_reference(const std::string &dir, const std::vector<optimal_row> &known, const char *name,
                      mps_text::model *text, double *z) {
  const std::string file = (std::filesystem::path(dir) / "netlib" / (std::string(name) + ".mps")).string();
  *text = mps_text::read(file);
  ASSERT_TRUE(text->ok);
  *z = NAN;
  for (const optimal_row &r : known)
    if (r.set == "netlib" && r.name == name) *z = r.optimum();
  ASSERT_FALSE(std::isnan(*z));
}

// The optimal point of lp against the model's file text (bounds and rows
// within 1e-9 of the largest value, the objective within 1e-9 relative of
// the published optimum z) and its basis by the KKT test.
void expect_optimum_meets_file(VNTENVptr env, VNTLPptr lp, const mps_text::model &text, double z) {
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  std::vector<double> x(text.obj.size());
  ASSERT_EQ(VNTgetnumcols(env, lp), int(x.size()));
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
  const mps_text::figures f = mps_text::measure(text, x);
  const double scale = std::max(1.0, f.max_x);
  EXPECT_LE(f.max_bound_viol, 1e-9 * scale);
  EXPECT_LE(f.max_row_viol, 1e-9 * scale);
  EXPECT_NEAR(f.obj, z, 1e-9 * std::fabs(z));
  kkt_check(env, lp);
}

// Crossovers from a barrier point on a degenerate optimal face, checked on
// the model read from its file text, with the objective against the
// published optimum and the basis by the KKT test.
// - qap8: about 700 basic columns end with nonzero reduced costs, and the
//   first basis needs artificial columns for rows the factorization found
//   dependent. The duals of the pushes must be the barrier's, those rows'
//   duals included; taken as 0 there, they left a dual infeasibility of
//   8.7e3 (primal crossover) and 1.2e4 (dual crossover), and the simplex
//   after the pushes took 1478 and 6233 iterations.
// - dfl001: with the barrier's duals the primal crossover exchanges about
//   1100 basic variables out; sent to a bound they were not at, they moved
//   the other basic values off theirs (infeasibility 1.9), and the primal
//   simplex after the pushes spent 2651 iterations in phase 1.
struct degenerate_case {
  const char *name;
  int method;          // VNThybbaropt crossover
  int max_iterations;  // simplex iterations after the pushes, -1 unbounded
  bool feasible;       // the basis after the pushes is primal feasible
};
constexpr degenerate_case kDegenerate[] = {
    {"qap8", 'p', 100, true},
    {"qap8", 'd', 100, false},
    {"dfl001", 'p', -1, true},
};

TEST_F(BarCross, DegenerateFaceCrossesOverOnTheBarrierPoint) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const std::vector<optimal_row> known = read_optimal_tsv(dir);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  for (const degenerate_case &t : kDegenerate) {
    SCOPED_TRACE(std::string(t.name) + " " + char(t.method));
    mps_text::model text;
    double z = NAN;
    ASSERT_NO_FATAL_FAILURE(netlib_reference(dir, known, t.name, &text, &z));
    ASSERT_NO_FATAL_FAILURE(read_model(t.name));
    ASSERT_EQ(VNThybbaropt(env, lp, t.method), 0) << errors;
    ASSERT_NO_FATAL_FAILURE(expect_optimum_meets_file(env, lp, text, z));
    EXPECT_GT(VNTgetcrossdpushcnt(env, lp) + VNTgetcrossdexchcnt(env, lp), 0);
    if (t.max_iterations >= 0) {
      EXPECT_LE(VNTgetitcnt(env, lp), t.max_iterations) << "simplex iterations after the pushes";
    }
    if (t.feasible) {
      EXPECT_EQ(VNTgetphase1cnt(env, lp), 0) << "phase 1 after the pushes";
    }
  }
}

// The concurrent crossover of a team races the primal and the dual
// crossover, each clone from the barrier point. A clone that took its copy
// for a solve from scratch (no basis) forced the zero-objective start of
// the primal simplex on it: the primal clone threw the point away and ran
// a presolve and a phase 1 from a slack-like start, and the dual clone did
// the same in the primal clean-up after its pushes. Measured then: pilot87
// at three threads 6924 iterations (the primal clone won, 4.6 s against
// 0.6 s on one thread), dfl001 5938 at two and 9788 at three. From the
// point the simplex after the pushes takes none on pilot87 and 53 on
// dfl001 (224 at three threads, 758 for the primal crossover alone). The point is checked on
// the model read from its file text, the objective against the published
// optimum.
struct concurrent_case {
  const char *name;
  int threads;
  int max_iterations;  // simplex iterations after the pushes
};
constexpr concurrent_case kConcurrent[] = {
    {"pilot87", 3, 200},
    {"dfl001", 2, 2000},
};

TEST_F(BarCross, ConcurrentCrossoverStartsFromTheBarrierPoint) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  const std::vector<optimal_row> known = read_optimal_tsv(dir);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
  for (const concurrent_case &t : kConcurrent) {
    SCOPED_TRACE(std::string(t.name) + " on " + std::to_string(t.threads) + " threads");
    mps_text::model text;
    double z = NAN;
    ASSERT_NO_FATAL_FAILURE(netlib_reference(dir, known, t.name, &text, &z));
    ASSERT_NO_FATAL_FAILURE(read_model(t.name));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, t.threads), 0);
    results.clear();
    ASSERT_EQ(VNThybbaropt(env, lp, 0), 0) << errors;
    ASSERT_NE(results.find("for concurrent optimization."), std::string::npos) << results;
    ASSERT_NO_FATAL_FAILURE(expect_optimum_meets_file(env, lp, text, z));
    EXPECT_LE(VNTgetitcnt(env, lp), t.max_iterations) << "simplex iterations after the pushes";
  }
}

// Every feasible netlib model (the data suite). The models whose dual
// simplex reference takes minutes run only with VANTO_NETLIB_ALL set.
class BarCrossNetlibAll : public BarCross, public ::testing::WithParamInterface<std::string> {};

std::vector<std::string> feasible_netlib() {
  std::vector<std::string> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  const char *only = std::getenv("VANTO_NETLIB_ONLY");
  const bool all = std::getenv("VANTO_NETLIB_ALL") != nullptr;
  const std::set<std::string> slow = {"dfl001", "pilot87", "stocfor3", "qap12", "qap15"};
  for (const optimal_row &r : read_optimal_tsv(dir)) {
    if (r.set != "netlib" || !r.known() || r.infeasible()) continue;
    if (only ? r.name != only : !all && slow.count(r.name)) continue;
    out.push_back(r.name);
  }
  return out;
}

TEST_P(BarCrossNetlibAll, OptimalBasisEveryWay) {
  ASSERT_NO_FATAL_FAILURE(read_model(GetParam()));
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  const double z = dual_simplex_optimum();
  solve_every_way(env, lp, GetParam(), z, false, errors);
}

INSTANTIATE_TEST_SUITE_P(Data, BarCrossNetlibAll, ::testing::ValuesIn(feasible_netlib()),
                         [](const ::testing::TestParamInfo<std::string> &i) {
                           std::string n = i.param;
                           std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum((unsigned char)ch); },
                                           '_');
                           return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BarCrossNetlibAll);

// ---- method choice, refusals and text ------------------------------------------

// Which crossover each method argument runs (its announcement in the log),
// and the arguments refused.
TEST_F(BarCross, MethodChoice) {
  if (vanto_data_dir().empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  ASSERT_NO_FATAL_FAILURE(read_model("afiro"));
  struct method_case {
    int method;
    int crossalg;  // VNT_PARAM_BARCROSSALG
    int status;    // return value
    const char *announced;  // crossover line, or null for none
  } cases[] = {
      {'p', 0, 0, "Primal crossover."}, {'P', 0, 0, "Primal crossover."}, {'o', 0, 0, "Primal crossover."},
      {'O', 0, 0, "Primal crossover."}, {1, 0, 0, "Primal crossover."},   {'d', 0, 0, "Dual crossover."},
      {'D', 0, 0, "Dual crossover."},   {'t', 0, 0, "Dual crossover."},   {'T', 0, 0, "Dual crossover."},
      {2, 0, 0, "Dual crossover."},     {'n', 1, 0, nullptr},             {-1, 2, 0, nullptr},
      {0, 0, 0, "Primal crossover."},   {0, 1, 0, "Primal crossover."},   {0, 2, 0, "Dual crossover."},
      {0, -1, 0, nullptr},              {'x', 0, VNTERR_BAD_METHOD, nullptr},
      {3, 0, VNTERR_BAD_METHOD, nullptr}, {-2, 0, VNTERR_BAD_METHOD, nullptr},
  };
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1), 0);
  for (const method_case &c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method) + " BARCROSSALG " + std::to_string(c.crossalg));
    results.clear();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARCROSSALG, c.crossalg), 0);
    ASSERT_EQ(VNThybbaropt(env, lp, c.method), c.status);
    if (c.status != 0) continue;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    int method = 0, type = 0;
    ASSERT_EQ(VNTsolninfo(env, lp, &method, &type, nullptr, nullptr), 0);
    EXPECT_EQ(results.find("Primal crossover.") != std::string::npos,
              c.announced && std::string(c.announced) == "Primal crossover.");
    EXPECT_EQ(results.find("Dual crossover.") != std::string::npos,
              c.announced && std::string(c.announced) == "Dual crossover.");
    if (c.announced) {
      EXPECT_EQ(type, VNT_BASIC_SOLN);
    }
    EXPECT_EQ(method, c.announced ? (std::string(c.announced) == "Dual crossover." ? VNT_ALG_DUAL : VNT_ALG_PRIMAL)
                                  : VNT_ALG_BARRIER);
  }
}

TEST_F(BarCross, RefusesMipAndQuadraticConstraints) {
  small_lp();
  const int col = 0;
  const char type = 'I';
  ASSERT_EQ(VNTchgctype(env, lp, 1, &col, &type), 0);
  EXPECT_EQ(VNThybbaropt(env, lp, 'p'), VNTERR_NOT_FOR_MIP);
  const char cont = 'C';
  ASSERT_EQ(VNTchgctype(env, lp, 1, &col, &cont), 0);
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
  // x^2 + y^2 <= 9
  const int qi[] = {0, 1}, qj[] = {0, 1};
  const double qv[] = {1, 1};
  ASSERT_EQ(VNTaddqconstr(env, lp, 0, 2, 9.0, 'L', nullptr, nullptr, qi, qj, qv, "q"), 0);
  errors.clear();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARCROSSALG, 1), 0);
  EXPECT_EQ(VNThybbaropt(env, lp, 0), VNTERR_NOT_FOR_QCP);
  EXPECT_EQ(VNThybbaropt(env, lp, 'p'), VNTERR_NOT_FOR_QCP);
  EXPECT_EQ(errors.find("cone barrier"), std::string::npos) << errors;
  // Without a crossover (and with the automatic choice) the cone barrier
  // solves it.
  for (int method : {int('n'), -1}) {
    EXPECT_EQ(VNThybbaropt(env, lp, method), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARCROSSALG, 0), 0);
  EXPECT_EQ(VNThybbaropt(env, lp, 0), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
}

// The timing lines: VNTbaropt prints the presolve and total lines only, a
// run with crossover all four, and none at SIMDISPLAY 0.
TEST_F(BarCross, TimingLines) {
  if (vanto_data_dir().empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  ASSERT_NO_FATAL_FAILURE(read_model("afiro"));
  const char *lines[] = {"Presolve time = ", "Barrier time = ", "Total crossover time = ", "Total time on "};
  struct text_case {
    int display;
    bool crossover;
    bool shown[4];
  } cases[] = {
      {1, false, {true, false, false, true}},
      {1, true, {true, true, true, true}},
      {0, false, {false, false, false, false}},
      {0, true, {false, false, false, false}},
  };
  for (const text_case &c : cases) {
    SCOPED_TRACE(std::to_string(c.display) + (c.crossover ? " crossover" : " barrier only"));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, c.display), 0);
    results.clear();
    ASSERT_EQ(c.crossover ? VNThybbaropt(env, lp, 'p') : VNTbaropt(env, lp), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(results.find(lines[k]) != std::string::npos, c.shown[k]) << lines[k];
  }
}

// A complete start (primal and dual values) with advanced starts on is
// crossed over directly: no presolve, no barrier iteration.
TEST_F(BarCross, CompleteStartIsCrossedOverWithoutBarrier) {
  small_lp();
  const double x[] = {1.6, 1.2}, slack[] = {0, 0}, dj[] = {0, 0}, pi[] = {0.4, 0.2};
  for (int method : {int('p'), int('d')}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, x, slack, dj, pi), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1), 0);
    results.clear();
    ASSERT_EQ(VNThybbaropt(env, lp, method), 0) << errors;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    EXPECT_EQ(VNTgetbaritcnt(env, lp), 0);
    EXPECT_EQ(results.find("Presolve time"), std::string::npos) << results;
    EXPECT_NE(results.find("Total crossover time"), std::string::npos) << results;
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, 2.8, 1e-9);
    kkt_check(env, lp);
  }
}

// Presolve settles the whole model, or nothing of it, or is off: the basis
// comes from unpresolve, or the barrier and the crossover run on the model.
TEST_F(BarCross, WholeModelOrNothingReduced) {
  struct reduce_case {
    const char *label;
    int preind;
    bool singleton;  // the model presolve removes entirely
  } cases[] = {{"removed", 1, true}, {"presolve off", 0, false}, {"unreduced", 1, false}};
  for (const reduce_case &c : cases) {
    SCOPED_TRACE(c.label);
    if (c.singleton) {
      // max x + y with x <= 2 and y <= 3 as rows.
      const double obj[] = {1, 1}, rhs[] = {2, 3}, val[] = {1, 1}, lb[] = {0, 0}, ub[] = {1e20, 1e20};
      const char sense[] = {'L', 'L'};
      const int beg[] = {0, 1}, cnt[] = {1, 1}, ind[] = {0, 1};
      ASSERT_EQ(VNTcopylp(env, lp, 2, 2, -1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
    } else {
      small_lp();
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1), 0);
    results.clear();
    ASSERT_EQ(VNThybbaropt(env, lp, 'p'), 0) << errors;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    // The barrier runs unless presolve settled the model.
    EXPECT_EQ(results.find("Barrier time") == std::string::npos, c.singleton) << results;
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, c.singleton ? 5.0 : 2.8, 1e-9);
    kkt_check(env, lp);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    EXPECT_EQ(VNTgetitcnt(env, lp), 0);
  }
}

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Under presolve settings the barrier does not presolve with (REDUCE 1), the
// barrier runs through the driver once more on the presolved problem, which
// it presolves again (two presolve lines). With advanced starts on, the
// user-level record is kept for the next call on the unchanged problem (one
// presolve line: the inner one); a data change or advanced starts off frees it.
TEST_F(BarCross, KeptPresolveRecordAndReentry) {
  if (vanto_data_dir().empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  ASSERT_NO_FATAL_FAILURE(read_model("afiro"));
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1), 0);
  const double z = dual_simplex_optimum();
  struct step {
    const char *label;
    int advind;
    bool change;      // change a cost (to its own value) before the call
    size_t presolves; // presolve lines of the call
  } steps[] = {{"first", 1, false, 2}, {"again", 1, false, 1}, {"after a change", 1, true, 2},
               {"again", 1, false, 1}, {"advanced starts off", 0, false, 2}};
  for (const step &c : steps) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, c.advind), 0);
    if (c.change) {
      double cost = 0;
      ASSERT_EQ(VNTgetobj(env, lp, &cost, 1, 1), 0);
      const int j = 1;
      ASSERT_EQ(VNTchgobj(env, lp, 1, &j, &cost), 0);
    }
    for (int method : {int('p'), -1}) {
      SCOPED_TRACE(method);
      results.clear();
      ASSERT_EQ(VNThybbaropt(env, lp, method), 0) << errors;
      // The barrier-only call follows on the record the crossover call kept.
      EXPECT_EQ(count_of(results, "Presolve time"), method == -1 && c.advind ? 1u : c.presolves) << results;
      EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      double obj = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
      EXPECT_NEAR(obj, z, 1e-6 * std::max(1.0, std::fabs(z)));
    }
  }
}

void profile_event(VNTCENVptr, int event, void *handle) { static_cast<std::vector<int> *>(handle)->push_back(event); }

TEST_F(BarCross, ProfileCallbackSeesStartAndEnd) {
  small_lp();
  std::vector<int> events;
  ASSERT_EQ(VNTsetprofcallbackfunc(env, profile_event, &events), 0);
  ASSERT_EQ(VNThybbaropt(env, lp, 'd'), 0);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), 2);
  EXPECT_EQ(events.back(), 3);
  events.clear();
  EXPECT_EQ(VNThybbaropt(env, lp, 'x'), VNTERR_BAD_METHOD);
  EXPECT_EQ(events, (std::vector<int>{2, 3}));
}

// The settings the driver changes are the user's again after every exit,
// also when an allocation fails anywhere in the run.
TEST_F(BarCross, SettingsRestoredOnEveryExit) {
  if (vanto_data_dir().empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  ASSERT_NO_FATAL_FAILURE(read_model("afiro"));
  vntenv *e = env;
  const int ints[] = {VNT_PARAM_ADVIND, VNT_PARAM_PERIND, VNT_PARAM_PREIND,     VNT_PARAM_PREPASS,
                      VNT_PARAM_REDUCE, VNT_PARAM_PRELINEAR, VNT_PARAM_PREDUAL, VNT_PARAM_BARCROSSALG};
  const VNTINT values[] = {2, 1, 1, 7, 1, 0, -1, 2};
  for (size_t k = 0; k < std::size(ints); ++k) ASSERT_EQ(VNTsetintparam(env, ints[k], values[k]), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 0), 0);
  e->gen->PRESOLVE_MESSAGES = 1;
  e->bar->BAR_TOL_FACTOR = 0.0;
  auto unchanged = [&] {
    for (size_t k = 0; k < std::size(ints); ++k) {
      VNTINT v = -99;
      ASSERT_EQ(VNTgetintparam(env, ints[k], &v), 0);
      EXPECT_EQ(v, values[k]) << "parameter " << ints[k];
    }
    EXPECT_EQ(e->gen->PRESOLVE_MESSAGES, 1);
    EXPECT_EQ(e->bar->BAR_TOL_FACTOR, 0.0);
  };
  for (int method : {int('p'), int('d'), 0, int('x')}) {
    SCOPED_TRACE(method);
    VNThybbaropt(env, lp, method);
    unchanged();
  }
  // Fail the k-th allocation of a run for every k until a run completes.
  bool failed = true;
  int failures = 0;
  for (int64_t k = 1; failed && k < 100000; k += 1 + k / 8) {
    SCOPED_TRACE(k);
    VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "cross");
    ASSERT_NO_FATAL_FAILURE(read_model("afiro"));
    mem_test_fail_at(k);
    st = VNThybbaropt(env, lp, 'p');
    failed = mem_test_alloc_count() >= k;
    mem_test_fail_at(0);
    if (!failed) {
      EXPECT_EQ(st, 0);
    }
    failures += st != 0;
    unchanged();
  }
  EXPECT_FALSE(failed);
  EXPECT_GT(failures, 0);
}

// ---- dual formulation ------------------------------------------------------------

// Presolve hands the barrier the dual of the model: its infeasible and
// unbounded outcomes are the model's unbounded and infeasible ones.
TEST_F(BarCross, DualFormulationSwapsOutcomes) {
  struct outcome_case {
    const char *label;
    int objsen;
    std::vector<double> obj, rhs, val;
    std::vector<char> sense;
    std::vector<int> beg, cnt, ind;
    int status;
  } cases[] = {
      // x1 + x2 >= 3, x2 + x3 >= 3, x1 + x3 >= 3 need x1 + x2 + x3 >= 4.5.
      {"infeasible", 1, {1, 1, 1}, {3, 3, 3, 4}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {'G', 'G', 'G', 'L'}, {0, 3, 6},
       {3, 3, 3}, {0, 2, 3, 0, 1, 3, 1, 2, 3}, VNT_STAT_INFEASIBLE},
      // Its dual, max 3y1 + 3y2 + 3y3 - 4y4 with y_i + y_k - y4 <= 1 over the
      // three pairs: unbounded along (1, 1, 1, 1.5).
      {"unbounded", -1, {3, 3, 3, -4}, {1, 1, 1}, {1, 1, 1, 1, 1, 1, -1, -1, -1}, {'L', 'L', 'L'}, {0, 2, 4, 6},
       {2, 2, 2, 3}, {0, 1, 1, 2, 0, 2, 0, 1, 2}, VNT_STAT_UNBOUNDED},
  };
  for (const outcome_case &c : cases) {
    for (int predual : {-1, 1}) {
      SCOPED_TRACE(std::string(c.label) + " PREDUAL " + std::to_string(predual));
      const int n = int(c.obj.size()), m = int(c.rhs.size());
      std::vector<double> lb(size_t(n), 0.0), ub(size_t(n), 1e20);
      ASSERT_EQ(VNTcopylp(env, lp, n, m, c.objsen, c.obj.data(), c.rhs.data(), c.sense.data(), c.beg.data(),
                          c.cnt.data(), c.ind.data(), c.val.data(), lb.data(), ub.data(), nullptr),
                0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREDUAL, predual), 0);
      for (int method : {int('p'), int('n')}) {
        EXPECT_EQ(VNThybbaropt(env, lp, method), 0) << errors;
        EXPECT_EQ(VNTgetstat(env, lp), c.status) << results;
      }
    }
  }
}

}  // namespace
