// Regression suite of the LP road on the netlib and Kennington instances of
// the shared data sets, through the public API only: every feasible instance solves with
// VNTdualopt and VNTprimopt (presolve off), with VNTlpopt (presolve on) and
// with the network-then-simplex optimizer to the optimum on
// record in optimal.tsv within 1e-6 relative, and every instance of the
// infeasible set is reported infeasible by both. At each optimum the largest
// unscaled primal and dual infeasibility and residual are at most 1e-6.
//
// One test per instance, so ctest spreads them over the cores. Instances
// that take more than a few seconds are left out unless VANTO_NETLIB_ALL is
// set; under the sanitizers only files up to 150 KB run. VANTO_NETLIB_ONLY
// names a single instance.
#include <gtest/gtest.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data_model.h"
#include "mip_check.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// Instances whose solve takes more than a few seconds in the normal build.
const std::set<std::string> &slow_instances() {
  static const std::set<std::string> s = {"dfl001", "pilot87", "stocfor3", "qap12", "qap15"};
  return s;
}

// Instances the primal simplex takes more than a few seconds on, beyond
// those above (measured in the normal build). The sanitizer builds run
// only the smaller files.
#if defined(VANTO_SANITIZER_ADDRESS) || defined(VANTO_SANITIZER_THREAD)
constexpr std::uintmax_t primal_max_bytes = 30000;
#else
constexpr std::uintmax_t primal_max_bytes = 0;
#endif
bool primal_slow(const optimal_row &row) {
  static const std::set<std::string> s = {"d2q06c", "d6cube", "fit2p", "greenbea", "qap8"};
  if (std::getenv("VANTO_NETLIB_ALL") || std::getenv("VANTO_NETLIB_ONLY")) return false;
  if (s.count(row.name)) return true;
  if (primal_max_bytes == 0) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(std::filesystem::path(vanto_data_dir()) / row.file, ec);
  return ec || size > primal_max_bytes;
}

// Largest unscaled primal residual accepted at the optimum. On pilot4 and
// pilot.ja the final solution keeps a tight row's slack at exactly 0 while
// b - Ax, a sum of terms up to 2e5, differs from it by a few 1e-6 to a few
// 1e-5 (rounding of the simplex's row activities, 1e-10 of the terms; the
// size depends on which optimal basis the run ends at: 2.5e-5 measured for
// pilot.ja from the basis of its embedded network): accepted up to 1e-4. The
// same holds on perold, up to 1e-5 (1.3e-6 measured for the primal simplex
// from the network basis, 3.1e-6 for the dual simplex without presolve).
double residual_bound(const optimal_row &row, const char *) {
  static const std::set<std::string> s = {"pilot4", "pilot.ja"};
  if (s.count(row.name)) return 1e-4;
  if (row.name == "perold") return 1e-5;
  return 1e-6;
}

#if defined(VANTO_SANITIZER_ADDRESS) || defined(VANTO_SANITIZER_THREAD)
constexpr std::uintmax_t max_bytes_default = 150000;
#else
constexpr std::uintmax_t max_bytes_default = 0;
#endif

std::vector<optimal_row> optimal_rows() {
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  const bool all = std::getenv("VANTO_NETLIB_ALL") != nullptr;
  const char *only = std::getenv("VANTO_NETLIB_ONLY");
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    const optimal_row &c = row;
    if (c.set != "netlib" && c.set != "netlib-infeas" && c.set != "kennington") continue;
    if (only && c.name != only) continue;
    if (!only && !all) {
      if (slow_instances().count(c.name)) continue;
      std::error_code ec;
      const auto size = std::filesystem::file_size(std::filesystem::path(dir) / c.file, ec);
      if (max_bytes_default && (ec || size > max_bytes_default)) continue;
    }
    out.push_back(c);
  }
  return out;
}

// One environment on one thread without log; solve_and_check reads an
// instance, solves it and checks the outcome against its record.
class LpDataRun : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  }
  void TearDown() override { VNTcloseVANTO(&env); }

  // Reads instance c, solves it with the given optimizer and presolve
  // setting, and checks the outcome against the record; the iteration
  // count and the objective go to *itcnt and *objval when asked for.
  void solve_and_check(const optimal_row &c, const char *how, int presolve, int (*optimize)(VNTENVptr, VNTLPptr),
                       int *itcnt = nullptr, double *objval = nullptr) {
    SCOPED_TRACE(std::string(how) + (presolve ? ", presolve on" : ", presolve off"));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, presolve), 0);
    VNTLPptr lp = nullptr;
    ASSERT_NO_FATAL_FAILURE(read_data_model(env, c, &lp));
    ASSERT_EQ(optimize(env, lp), 0);
    if (itcnt) *itcnt = VNTgetitcnt(env, lp);
    if (objval) {
      EXPECT_EQ(VNTgetobjval(env, lp, objval), 0);
    }
    const int stat = VNTgetstat(env, lp);
    if (c.infeasible()) {
      // Presolve proves "infeasible or unbounded" when a column could still
      // run to an infinite bound with an improving cost.
      if (presolve && stat == VNT_STAT_INForUNBD) {
        VNTfreeprob(env, &lp);
        return;
      }
      EXPECT_EQ(stat, VNT_STAT_INFEASIBLE);
    } else {
      EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
      double obj = 0.0;
      EXPECT_EQ(VNTgetobjval(env, lp, &obj), 0);
      EXPECT_NEAR(obj, c.optimum(), 1e-6 * std::max(1.0, std::fabs(c.optimum())))
          << "after " << VNTgetitcnt(env, lp) << " iterations";
      // The optimum satisfies its model in the user's terms: largest
      // unscaled primal and dual infeasibility and residual.
      for (int id : {VNT_MAX_PRIMAL_INFEAS, VNT_MAX_DUAL_INFEAS, VNT_MAX_PRIMAL_RESIDUAL, VNT_MAX_DUAL_RESIDUAL}) {
        double q = -1;
        EXPECT_EQ(VNTgetdblquality(env, lp, &q, id), 0) << "quality id " << id;
        EXPECT_LE(q, id == VNT_MAX_PRIMAL_RESIDUAL ? residual_bound(c, how) : 1e-6) << "quality id " << id;
      }
    }
    VNTfreeprob(env, &lp);
  }

  VNTENVptr env = nullptr;
};

class LpNetlib : public LpDataRun, public ::testing::WithParamInterface<optimal_row> {
 protected:
  // The instance of the test's parameter.
  void solve_and_check(const char *how, int presolve, int (*optimize)(VNTENVptr, VNTLPptr), int *itcnt = nullptr,
                       double *objval = nullptr) {
    LpDataRun::solve_and_check(GetParam(), how, presolve, optimize, itcnt, objval);
  }
};

TEST_P(LpNetlib, DualSimplexWithoutPresolve) { solve_and_check("VNTdualopt", 0, VNTdualopt); }

TEST_P(LpNetlib, PrimalSimplexWithoutPresolve) {
  if (primal_slow(GetParam())) GTEST_SKIP() << GetParam().name << ": slow for the primal simplex (VANTO_NETLIB_ALL runs it)";
  solve_and_check("VNTprimopt", 0, VNTprimopt);
}

TEST_P(LpNetlib, LpOptimizerWithPresolve) { solve_and_check("VNTlpopt", 1, VNTlpopt); }

// Steepest edge on the network rows of the Kennington LPs (ken-13 left to
// VANTO_NETLIB_ALL for its time): the norm update's second row solve is
// hypersparse there. Both solves of the file are checked against the record
// and the second repeats the pivots of the first (iteration count and
// objective alike).
class LpKennington : public LpNetlib {};

TEST_P(LpKennington, PrimalSteepestEdgeRepeatsItsPivots) {
  const optimal_row &c = GetParam();
  if (c.name == "ken-13" && !std::getenv("VANTO_NETLIB_ALL")) GTEST_SKIP() << "ken-13: slow (VANTO_NETLIB_ALL runs it)";
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PPRIIND, 2), 0);
  int counts[2] = {-1, -2};
  double objs[2] = {0, 1};
  for (int k = 0; k < 2; ++k) solve_and_check("VNTprimopt, steepest edge", 1, VNTprimopt, &counts[k], &objs[k]);
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_EQ(objs[0], objs[1]);
}

// LP method 3: the embedded network first, then the dual simplex.
TEST_P(LpNetlib, NetworkThenDualSimplex) {
  solve_and_check("VNTlpopt, LPMETHOD 3", 1, [](VNTENVptr e, VNTLPptr lp) {
    const int st = VNTsetintparam(e, VNT_PARAM_LPMETHOD, 3);
    return st ? st : VNTlpopt(e, lp);
  });
}

TEST_P(LpNetlib, NetworkThenPrimalSimplexWithoutPresolve) {
  if (primal_slow(GetParam())) GTEST_SKIP() << GetParam().name << ": slow for the primal simplex (VANTO_NETLIB_ALL runs it)";
  solve_and_check("VNThybnetopt 'p'", 0, [](VNTENVptr e, VNTLPptr lp) { return VNThybnetopt(e, lp, 'p'); });
}

std::string row_test_name(const ::testing::TestParamInfo<optimal_row> &info) {
  const std::string &set = info.param.set;
  std::string n = (set == "netlib" ? "" : set == "netlib-infeas" ? "infeas_" : set + "_") + info.param.name;
  std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum((unsigned char)ch); }, '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(Instances, LpNetlib, ::testing::ValuesIn(optimal_rows()), row_test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LpNetlib);

std::vector<optimal_row> kennington_rows() {
  std::vector<optimal_row> out;
  for (const optimal_row &row : optimal_rows())
    if (row.set == "kennington") out.push_back(row);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Instances, LpKennington, ::testing::ValuesIn(kennington_rows()), row_test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LpKennington);

// While alive, every block the process allocates comes filled with a byte
// pattern (glibc's M_PERTURB at 0xaa: blocks hold 0x55 bytes, 1.2e103 read
// as a double), so
// that a value read from memory the solver never wrote shows in its answer
// instead of depending on what the heap happened to hold. Without glibc,
// and under the sanitizers, which replace the allocator, nothing changes.
struct filled_allocations {
#if defined(__GLIBC__) && !defined(VANTO_SANITIZER_ADDRESS) && !defined(VANTO_SANITIZER_THREAD)
  filled_allocations() { mallopt(M_PERTURB, 0xaa); }
  ~filled_allocations() { mallopt(M_PERTURB, 0); }
#endif
};

// Runs of the primal simplex that failed in a sweep over its pricing kinds
// (VNT_PARAM_PPRIIND -1 to 4) with presolve on and off, each checked against
// the record like the table above, with filled allocations and under an
// iteration limit far above their counts, so that a run that cycles ends.
// The road is VNTprimopt, or the network optimizer followed by the primal
// simplex ('p').
struct primal_case {
  const char *set, *name;
  int presolve, pricing;
  char road = 0;
};
const primal_case k_primal_cases[] = {
    // A repair of a singular basis in the middle of the run added artificial
    // columns whose working bounds were never set: read from uninitialised
    // memory, they ended the run with 1256 "Basis singular".
    {"netlib", "maros-r7", 1, 0},
    // Full pricing cycled in phase 1 among thirteen slacks, each of which
    // entered after the perturbation had started and kept its row's bounds.
    {"netlib-infeas", "klein3", 1, 4},
    // Phase 1 ended with every violation within the tolerance, phase 2
    // gathered them into one slack beyond it and sent the run back to phase
    // 1, for ever (every pricing kind, both roads).
    {"netlib-infeas", "infc2", 1, 0},
    {"netlib-infeas", "infc2", 1, -1},
    {"netlib-infeas", "infc2", 1, 4},
    {"netlib-infeas", "infc2", 1, 0, 'p'},
};

// A case of a table with the catalogue row of its instance.
template <class Case>
struct case_run {
  optimal_row row;
  Case c;
};

// The runs of a case table whose instances are in the catalogue.
template <class Case, size_t N>
std::vector<case_run<Case>> case_runs(const Case (&cases)[N]) {
  std::vector<case_run<Case>> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  const std::vector<optimal_row> rows = read_optimal_tsv(dir);
  for (const Case &c : cases)
    for (const optimal_row &row : rows)
      if (row.set == c.set && row.name == c.name) out.push_back({row, c});
  return out;
}

using primal_run = case_run<primal_case>;
void PrintTo(const primal_run &r, std::ostream *os) {
  *os << r.row.file << " presolve " << r.c.presolve << " pricing " << r.c.pricing << (r.c.road ? " network first" : "");
}

class PrimalCasesNetlib : public LpDataRun, public ::testing::WithParamInterface<primal_run> {};

TEST_P(PrimalCasesNetlib, EndsAtTheRecordedAnswer) {
  const primal_run &r = GetParam();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PPRIIND, r.c.pricing), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 200000), 0);
  filled_allocations filled;
  if (r.c.road == 'p')
    solve_and_check(r.row, "VNThybnetopt 'p'", r.c.presolve, [](VNTENVptr e, VNTLPptr lp) { return VNThybnetopt(e, lp, 'p'); });
  else
    solve_and_check(r.row, "VNTprimopt", r.c.presolve, VNTprimopt);
}

std::string primal_run_name(const ::testing::TestParamInfo<primal_run> &info) {
  static const char *const kind[] = {"partial", "auto", "devex", "steepest", "steepest_slack", "full"};
  std::string n = info.param.row.name + (info.param.c.road ? "_network" : "") +
                  (info.param.c.presolve ? "_presolve_" : "_") + kind[info.param.c.pricing + 1];
  std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum((unsigned char)ch); }, '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(Cases, PrimalCasesNetlib, ::testing::ValuesIn(case_runs(k_primal_cases)), primal_run_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PrimalCasesNetlib);

// Runs of VNTlpopt's methods that failed in a sweep over the methods, with
// presolve on and off: each ends at the record, its point checked against
// the model file by the independent reader, or stops at the iteration limit
// it is given (0: none); an instance of the infeasible set is reported
// infeasible. crossover is the barrier's (VNT_PARAM_BARCROSSALG); without
// it the point's rows may be off by the barrier's relative tolerance (1e-8)
// of their terms. may_stop: the barrier cannot reach the tolerances on this
// run and may end without an answer (status 5 or 6) instead, but an optimum
// it reports must hold. reversed: the objective's sense is reversed after
// the read (most models are then unbounded) and the status must be the
// primal simplex's on the same model, an optimum its objective; the barrier without crossover may
// instead say "infeasible or unbounded" where that one is infeasible or
// unbounded, the road with a crossover decides. An unbounded answer holds
// when the model has a feasible point (its optimum on record) and the ray
// is a direction of the model file's rows and bounds that improves its
// objective. threads: the run's VNT_PARAM_THREADS; the barrier's sums and
// factorization are split over them, and the answer must not change.
// setting: one more parameter of the run (number and value; number 0:
// none), such as the barrier's start or its corrections.
struct method_setting {
  int which = 0;
  double value = 0.0;
};
struct method_case {
  const char *set, *name;
  int method, presolve;
  long long itlim;
  int crossover;
  bool may_stop = false;
  bool reversed = false;
  int threads = 1;
  method_setting setting = {};
};
const method_case k_method_cases[] = {
    // Sifting hands its working basis to the dual simplex, which took the
    // basic values of one solve with the factor of that ill-conditioned
    // basis: rows off by 3e-5 at "optimal".
    {"netlib", "grow22", 5, 0, 0, 0},
    // The dual simplex that evaluates the solved working problem ran into
    // the iteration limit; the run reported the working optimum as the
    // problem's, with an infeasible point.
    {"netlib", "bore3d", 5, 0, 100, 0},
    // Presolve merged two columns of opposite entries into one free column;
    // the interior point gave it a value, which the postsolve dropped for the
    // bounds of both columns: a row off by 2.7e3.
    {"netlib", "greenbea", 4, 1, 0, -1},
    // The barrier without crossover reported optimal at points whose rows
    // were off their sides by up to 1.3e-2 relative: the homogeneous form
    // accepted a point on its complementarity and gap alone, and the 1-norm
    // measures of the standard form pass a row of a large problem, or one the
    // scaling shrank, far off its side (pilotnov: 2.8e-5 scaled over all
    // rows, 1.3e-3 on one row unscaled).
    {"netlib", "fffff800", 4, 0, 0, -1},
    {"netlib", "pilotnov", 4, 0, 0, -1},
    {"netlib", "pilotnov", 4, 1, 0, -1},
    {"netlib", "grow7", 4, 0, 0, -1},
    {"netlib", "israel", 4, 1, 0, -1},
    {"netlib", "scagr7", 4, 0, 0, -1},
    {"netlib", "bandm", 4, 1, 0, -1},
    {"netlib", "finnis", 4, 1, 0, -1},
    {"netlib", "maros", 4, 1, 0, -1},
    {"netlib", "maros", 4, 0, 0, -1, true},
    {"kennington", "pds-06", 4, 1, 0, -1},
    // The correction of an accepted point was cut to a step of 7e-4 by the
    // columns that go to a bound, so the point never met its primal target;
    // the run went on past the optimum and ended in numerical difficulties.
    {"kennington", "pds-06", 4, 0, 0, -1},
    // The aggregator's substitutions spread the reduced problem's residual
    // onto rows with smaller sides: a row off by 4.7e-6 after the postsolve
    // (status 5).
    {"netlib", "etamacro", 4, 1, 0, -1},
    // Presolve hands the barrier the dual of these; its ray (a primal ray of
    // the dual, residual 1e-6 against an x of norm 1.4e3) was held to an
    // absolute 1e-8 and never classified, and the run ended in numerical
    // difficulties (status 6) instead of infeasible.
    {"netlib-infeas", "klein2", 4, 1, 0, -1},
    {"netlib-infeas", "klein3", 4, 1, 0, -1},
    // Infeasible by about 1e-9, below the tolerances: the homogeneous run
    // passed nearly feasible points and was cut off as stalled while tau
    // collapsed, and its certificate was doubted for the feasible point seen
    // on the way (status 6 both times).
    {"netlib-infeas", "infc2", 4, 0, 0, -1},
    {"netlib-infeas", "infc2", 4, 1, 0, -1},
    // Infeasible, and with the sense reversed also a ray: the homogeneous
    // run found the primal ray (c'x < 0) with b'y < 0 and reported
    // unbounded without a feasible point (status 2).
    {"netlib-infeas", "bgindy", 4, 0, 0, -1, false, true},
    {"netlib-infeas", "bgindy", 4, 0, 0, 0, false, true},
    {"netlib-infeas", "gosh", 4, 0, 0, -1, false, true},
    {"netlib-infeas", "gosh", 4, 0, 0, 0, false, true},
    // Unbounded with the sense reversed: the homogeneous point's norms grew
    // (|x| 1e13) while its primal residual stayed above an absolute 1e-8,
    // and the run ended in numerical difficulties (status 6).
    {"netlib", "80bau3b", 4, 0, 0, -1, false, true},
    {"netlib", "gfrd-pnc", 4, 0, 0, -1, false, true},
    {"netlib", "greenbeb", 4, 0, 0, -1, false, true},
    // The same with a crossover: the barrier ends "infeasible or unbounded"
    // without a feasible point, and the road took that as its answer.
    {"netlib", "80bau3b", 4, 0, 0, 0, false, true},
    {"netlib", "gfrd-pnc", 4, 0, 0, 0, false, true},
    {"netlib", "greenbeb", 4, 0, 0, 1, false, true},
    // The barrier on a team: its residual maxima are sums of the threads'
    // slices and its factorization runs in parallel.
    {"netlib", "fffff800", 4, 0, 0, -1, false, false, 4},
    {"netlib", "pilotnov", 4, 1, 0, -1, false, false, 2},
    {"netlib", "greenbea", 4, 1, 0, -1, false, false, 4},
    {"kennington", "pds-06", 4, 0, 0, -1, false, false, 4},
    {"netlib-infeas", "klein2", 4, 1, 0, -1, false, false, 4},
    {"netlib-infeas", "infc2", 4, 0, 0, -1, false, false, 2},
    {"netlib-infeas", "gosh", 4, 0, 0, -1, false, true, 3},
    {"netlib", "gfrd-pnc", 4, 0, 0, -1, false, true, 4},
    // On two and three threads the barrier ended without an answer
    // (status 6: y and z grew to 1e22 while tau collapsed) and the
    // crossover started from its point.
    {"netlib", "80bau3b", 4, 0, 0, 0, false, true, 2},
    {"netlib", "80bau3b", 4, 0, 0, -1, false, true, 2},
    {"netlib", "80bau3b", 4, 0, 0, -1, false, true, 3},
    // Bounded with the sense reversed (maximum 1858776.433): from the
    // least-squares start of the equilibrated data tau fell from the first
    // iteration and the barrier ended in numerical difficulties (status 6)
    // on any thread count.
    {"netlib", "fffff800", 4, 0, 0, -1, false, true},
    {"netlib", "fffff800", 4, 0, 0, -1, false, true, 2},
    // The same from other starts and with fewer corrections: the whole
    // point shrank with tau (|x| 1e-3, a primal residual of 4e-6 beside
    // it, both objectives negative), its residuals fell below an absolute
    // 1e-8, and the barrier said "infeasible or unbounded" (status 4).
    {"netlib", "fffff800", 4, 0, 0, -1, false, true, 1, {VNT_PARAM_BARPSTART, 100.0}},
    {"netlib", "fffff800", 4, 0, 0, -1, false, true, 2, {VNT_PARAM_BARPSTART, 100.0}},
    {"netlib", "fffff800", 4, 0, 0, -1, false, true, 1, {VNT_PARAM_BARMAXCOR, 5}},
    // From a large dual start the run ends without an answer (status 6)
    // after the restart, which is no proof either.
    {"netlib", "fffff800", 4, 0, 0, -1, true, true, 1, {VNT_PARAM_BARDSTART, 1000.0}},
    // Bounded with the sense reversed (maximum 0.8949901868, Clp agrees): a
    // column at a lower bound of 550.205 lost its distance to it to the
    // rounding of the step one iteration before the optimum, and the run
    // ended in numerical difficulties (status 6) on any thread count.
    {"netlib", "tuff", 4, 0, 0, -1, false, true},
    {"netlib", "tuff", 4, 0, 0, -1, false, true, 4},
};

// The ray of an unbounded answer against the model file: it keeps every
// row and bound of the model (a direction of its recession cone) and
// improves the objective in the sense objsen, each within 1e-9 of the
// terms it sums.
void expect_model_ray(const mps_model &model, const std::vector<std::string> &names, const std::vector<double> &ray,
                      int objsen) {
  std::vector<double> z(model.obj.size(), 0.0);
  double size = 0.0;
  for (size_t j = 0; j < names.size(); ++j) {
    const auto at = model.colindex.find(names[j]);
    ASSERT_NE(at, model.colindex.end()) << names[j];
    z[size_t(at->second)] = ray[j];
    size = std::max(size, std::fabs(ray[j]));
  }
  ASSERT_GT(size, 0.0) << "a zero ray";
  double cz = 0.0, cterms = 0.0;
  for (size_t j = 0; j < z.size(); ++j) {
    const double tol = 1e-9 * size;
    if (std::isfinite(model.lb[j])) {
      EXPECT_GE(z[j], -tol) << model.colname[j];
    }
    if (std::isfinite(model.ub[j])) {
      EXPECT_LE(z[j], tol) << model.colname[j];
    }
    cz += model.obj[j] * z[j];
    cterms += std::fabs(model.obj[j] * z[j]);
  }
  EXPECT_LT(objsen * cz, -1e-9 * cterms) << "c'z " << cz;
  for (size_t i = 0; i < model.rowcoef.size(); ++i) {
    double az = 0.0, terms = 0.0;
    for (const auto &[j, v] : model.rowcoef[i]) {
      az += v * z[size_t(j)];
      terms += std::fabs(v * z[size_t(j)]);
    }
    const double tol = 1e-9 * (terms + size);
    if (std::isfinite(model.rlo[i])) {
      EXPECT_GE(az, -tol) << model.rowname[i];
    }
    if (std::isfinite(model.rhi[i])) {
      EXPECT_LE(az, tol) << model.rowname[i];
    }
  }
}

using method_run = case_run<method_case>;
void PrintTo(const method_run &r, std::ostream *os) {
  *os << r.row.file << " method " << r.c.method << " presolve " << r.c.presolve << " itlim " << r.c.itlim << " crossover "
      << r.c.crossover << " threads " << r.c.threads << " parameter " << r.c.setting.which << " = " << r.c.setting.value;
}

class MethodCasesNetlib : public LpDataRun, public ::testing::WithParamInterface<method_run> {};

TEST_P(MethodCasesNetlib, EndsAtTheRecordOrTheLimit) {
  const method_run &r = GetParam();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, r.c.method), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, r.c.presolve), 0);
  if (r.c.itlim) {
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_ITLIM, r.c.itlim), 0);
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARCROSSALG, r.c.crossover), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, r.c.threads), 0);
  if (r.c.setting.which) {
    int type = 0;
    ASSERT_EQ(VNTgetparamtype(env, r.c.setting.which, &type), 0);
    if (type == VNT_PARAMTYPE_DOUBLE) {
      ASSERT_EQ(VNTsetdblparam(env, r.c.setting.which, r.c.setting.value), 0);
    } else if (type == VNT_PARAMTYPE_LONG) {
      ASSERT_EQ(VNTsetlongparam(env, r.c.setting.which, VNTLONG(r.c.setting.value)), 0);
    } else {
      ASSERT_EQ(type, VNT_PARAMTYPE_INT);
      ASSERT_EQ(VNTsetintparam(env, r.c.setting.which, int(r.c.setting.value)), 0);
    }
  }
  VNTLPptr lp = nullptr;
  ASSERT_NO_FATAL_FAILURE(read_data_model(env, r.row, &lp));
  if (r.c.reversed) {
    ASSERT_EQ(VNTchgobjsen(env, lp, -VNTgetobjsen(env, lp)), 0);
  }
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  const int stat = VNTgetstat(env, lp);
  // The optimum to reach: the record's, or with the sense reversed the
  // primal simplex's, and then its status.
  double optimum = r.row.infeasible() ? 0.0 : r.row.optimum();
  int want = 0;
  if (r.c.reversed) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    VNTLPptr other = nullptr;
    ASSERT_NO_FATAL_FAILURE(read_data_model(env, r.row, &other));
    ASSERT_EQ(VNTchgobjsen(env, other, -VNTgetobjsen(env, other)), 0);
    ASSERT_EQ(VNTprimopt(env, other), 0);
    want = VNTgetstat(env, other);
    if (want == VNT_STAT_OPTIMAL) {
      ASSERT_EQ(VNTgetobjval(env, other, &optimum), 0);
    }
    VNTfreeprob(env, &other);
    // An infeasible model stays infeasible; a feasible one has a ray or an
    // optimum.
    if (r.row.infeasible()) {
      ASSERT_EQ(want, VNT_STAT_INFEASIBLE);
    } else {
      ASSERT_TRUE(want == VNT_STAT_UNBOUNDED || want == VNT_STAT_OPTIMAL) << "primal simplex status " << want;
    }
  }
  if (r.c.itlim && stat != VNT_STAT_OPTIMAL) {
    EXPECT_EQ(stat, VNT_STAT_ABORT_IT_LIM);
  } else if (r.c.reversed && want != VNT_STAT_OPTIMAL) {
    if (r.c.crossover == -1 && stat == VNT_STAT_INForUNBD) {
      // The barrier alone has no proof of either.
    } else {
      ASSERT_EQ(stat, want);
    }
    if (stat == VNT_STAT_UNBOUNDED && r.c.crossover != -1) {
      const int n = VNTgetnumcols(env, lp);
      std::vector<double> ray(static_cast<size_t>(n));
      std::vector<std::string> names;
      ASSERT_EQ(VNTgetray(env, lp, ray.data()), 0);
      ASSERT_NO_FATAL_FAILURE(read_column_names(env, lp, &names));
      const mps_model model = mps_read((std::filesystem::path(vanto_data_dir()) / r.row.file).string());
      ASSERT_TRUE(model.error.empty()) << model.error;
      expect_model_ray(model, names, ray, VNTgetobjsen(env, lp));
    }
  } else if (r.row.infeasible()) {
    EXPECT_EQ(stat, VNT_STAT_INFEASIBLE);
  } else if (r.c.may_stop && stat != VNT_STAT_OPTIMAL) {
    EXPECT_TRUE(stat == VNT_STAT_OPTIMAL_INFEAS || stat == VNT_STAT_NUM_BEST) << "status " << stat;
  } else {
    ASSERT_EQ(stat, VNT_STAT_OPTIMAL);
    const int n = VNTgetnumcols(env, lp);
    std::vector<double> x(static_cast<size_t>(n));
    std::vector<std::string> names;
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    ASSERT_NO_FATAL_FAILURE(read_column_names(env, lp, &names));
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    const mps_model model = mps_read((std::filesystem::path(vanto_data_dir()) / r.row.file).string());
    ASSERT_TRUE(model.error.empty()) << model.error;
    mip_check_tol tol;
    if (r.c.crossover == -1) tol.digits = 1e-8;
    const mip_check_result check = mip_check_point(model, names, x, z, tol);
    EXPECT_TRUE(check.ok) << check.why;
    EXPECT_NEAR(check.objective, optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
  }
  VNTfreeprob(env, &lp);
}

std::string method_run_name(const ::testing::TestParamInfo<method_run> &info) {
  std::string n = info.param.row.name + "_method" + std::to_string(info.param.c.method) +
                  (info.param.c.presolve ? "_presolve" : "") +
                  (info.param.c.itlim ? "_itlim" + std::to_string(info.param.c.itlim) : "") +
                  (info.param.c.crossover == -1 ? "_nocrossover" : "") + (info.param.c.reversed ? "_reversed" : "") +
                  (info.param.c.threads > 1 ? "_threads" + std::to_string(info.param.c.threads) : "") +
                  (info.param.c.setting.which ? "_param" + std::to_string(info.param.c.setting.which) + "_" +
                                                    std::to_string(int64_t(info.param.c.setting.value))
                                              : "");
  std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum((unsigned char)ch); }, '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(Cases, MethodCasesNetlib, ::testing::ValuesIn(case_runs(k_method_cases)), method_run_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MethodCasesNetlib);

// The roads to an unbounded answer on models that are bounded in their own
// sense and unbounded with it reversed: each ends with status 2 and a ray
// that the model file, read here, confirms. The dual simplex ends them
// through its primal clean-up; its answer (method 2) lost the proof with
// the primal's state, and the ray query said 1217 on every dual road.
// Sifting ends them on its working problem, whose artificial columns carry
// part of the working direction: the proof comes from the primal simplex
// on the model's own columns.
enum class ray_road { primal, dual, automatic, barrier_dual, hybrid_dual, concurrent, sifting };
struct ray_case {
  const char *set;
  const char *name;
  ray_road road;
  int threads = 1;
};
const ray_case k_ray_cases[] = {
    {"netlib", "80bau3b", ray_road::primal},       {"netlib", "80bau3b", ray_road::dual},
    {"netlib", "80bau3b", ray_road::automatic},    {"netlib", "80bau3b", ray_road::barrier_dual},
    {"netlib", "80bau3b", ray_road::hybrid_dual},  {"netlib", "80bau3b", ray_road::concurrent, 3},
    {"netlib", "greenbeb", ray_road::primal},      {"netlib", "greenbeb", ray_road::dual},
    {"netlib", "greenbeb", ray_road::automatic},   {"netlib", "greenbeb", ray_road::barrier_dual},
    {"netlib", "greenbeb", ray_road::hybrid_dual}, {"netlib", "greenbeb", ray_road::concurrent, 3},
    {"netlib", "gfrd-pnc", ray_road::dual},        {"netlib", "gfrd-pnc", ray_road::concurrent, 3},
    {"netlib", "80bau3b", ray_road::sifting},      {"netlib", "greenbeb", ray_road::sifting},
    {"netlib", "gfrd-pnc", ray_road::sifting},
};
const char *const k_ray_road_names[] = {"primal",      "dual",       "automatic", "barrier_dual",
                                        "hybrid_dual", "concurrent", "sifting"};

using ray_run = case_run<ray_case>;
void PrintTo(const ray_run &r, std::ostream *os) {
  *os << r.row.file << " " << k_ray_road_names[int(r.c.road)] << " threads " << r.c.threads;
}

class RayCasesNetlib : public LpDataRun, public ::testing::WithParamInterface<ray_run> {};

TEST_P(RayCasesNetlib, ReversedSenseGivesAConfirmedRay) {
  const ray_run &r = GetParam();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, r.c.threads), 0);
  VNTLPptr lp = nullptr;
  ASSERT_NO_FATAL_FAILURE(read_data_model(env, r.row, &lp));
  ASSERT_EQ(VNTchgobjsen(env, lp, -VNTgetobjsen(env, lp)), 0);
  int st = 0;
  switch (r.c.road) {
    case ray_road::primal: st = VNTprimopt(env, lp); break;
    case ray_road::dual: st = VNTdualopt(env, lp); break;
    case ray_road::automatic: st = VNTlpopt(env, lp); break;
    case ray_road::barrier_dual:
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, VNT_ALG_BARRIER), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARCROSSALG, 2), 0);
      st = VNTlpopt(env, lp);
      break;
    case ray_road::hybrid_dual: st = VNThybbaropt(env, lp, VNT_ALG_DUAL); break;
    case ray_road::concurrent:
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, VNT_ALG_CONCURRENT), 0);
      st = VNTlpopt(env, lp);
      break;
    case ray_road::sifting:
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, VNT_ALG_SIFTING), 0);
      st = VNTlpopt(env, lp);
      break;
  }
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_UNBOUNDED) << "method " << VNTgetmethod(env, lp);
  const int n = VNTgetnumcols(env, lp);
  std::vector<double> ray(static_cast<size_t>(n));
  std::vector<std::string> names;
  ASSERT_EQ(VNTgetray(env, lp, ray.data()), 0) << "method " << VNTgetmethod(env, lp);
  ASSERT_NO_FATAL_FAILURE(read_column_names(env, lp, &names));
  const mps_model model = mps_read((std::filesystem::path(vanto_data_dir()) / r.row.file).string());
  ASSERT_TRUE(model.error.empty()) << model.error;
  expect_model_ray(model, names, ray, VNTgetobjsen(env, lp));
  VNTfreeprob(env, &lp);
}

std::string ray_run_name(const ::testing::TestParamInfo<ray_run> &info) {
  std::string n = info.param.row.name + "_" + k_ray_road_names[int(info.param.c.road)];
  std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum((unsigned char)ch); }, '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(Cases, RayCasesNetlib, ::testing::ValuesIn(case_runs(k_ray_cases)), ray_run_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RayCasesNetlib);

// The dual simplex on large sparse LPs keeps its row copy through the
// factorizations (in the order the updates leave) and refactorizes on its
// own timing: a second run from the file takes the same pivots to the same
// point, with presolve and without.
TEST(DualRepeatsKennington, SamePivotsOnRepeat) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR)";
  const std::map<std::string, double> opt = optimal_values(dir, "kennington");
  for (const char *name : {"cre-a", "cre-c", "ken-07"}) {
    const std::string path = (std::filesystem::path(dir) / "kennington" / (std::string(name) + ".mps")).string();
    if (!std::filesystem::exists(path) || !opt.count(name)) GTEST_SKIP() << "missing " << path;
    for (int presolve : {1, 0}) {
      SCOPED_TRACE(std::string(name) + (presolve ? ", presolve on" : ", presolve off"));
      int itcnt[2] = {0, 0};
      double obj[2] = {0, 0};
      std::vector<double> x[2];
      for (int k = 0; k < 2; ++k) {
        int st = 0;
        VNTENVptr env = VNTopenVANTO(&st);
        ASSERT_EQ(st, 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, presolve), 0);
        VNTLPptr lp = VNTcreateprob(env, &st, name);
        ASSERT_EQ(st, 0);
        ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
        ASSERT_EQ(VNTdualopt(env, lp), 0);
        EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
        itcnt[k] = VNTgetitcnt(env, lp);
        EXPECT_EQ(VNTgetobjval(env, lp, &obj[k]), 0);
        const int n = VNTgetnumcols(env, lp);
        x[k].assign(size_t(n), 0.0);
        EXPECT_EQ(VNTgetx(env, lp, x[k].data(), 0, n - 1), 0);
        VNTfreeprob(env, &lp);
        VNTcloseVANTO(&env);
      }
      EXPECT_NEAR(obj[0], opt.at(name), 1e-6 * std::max(1.0, std::fabs(opt.at(name))));
      EXPECT_EQ(itcnt[0], itcnt[1]);
      EXPECT_EQ(obj[0], obj[1]);
      EXPECT_EQ(x[0], x[1]);
    }
  }
}

// A simplex optimizer (the dual by default) without presolve on one thread
// on a netlib instance, with its iteration log at the display level in
// *log; the run ends optimal at the published optimum. perlim: the stall
// monitor's allowance (0: the default). False when the data or the
// instance is missing.
bool run_logged(const char *name, std::string *log, int (*optimize)(VNTENVptr, VNTLPptr), int display,
                int perlim = 0) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return false;
  const std::map<std::string, double> opt = optimal_values(dir, "netlib");
  const std::string path = (std::filesystem::path(dir) / "netlib" / (std::string(name) + ".mps")).string();
  if (!std::filesystem::exists(path) || !opt.count(name)) return false;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  EXPECT_EQ(st, 0);
  VNTCHANNELptr res, warn, err, lg;
  EXPECT_EQ(VNTgetchannels(env, &res, &warn, &err, &lg), 0);
  auto collect = [](void *h, const char *m) { static_cast<std::string *>(h)->append(m); };
  EXPECT_EQ(VNTaddfuncdest(env, res, log, collect), 0);
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, display), 0);
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  if (perlim > 0) {
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PERLIM, perlim), 0);
  }
  VNTLPptr lp = VNTcreateprob(env, &st, name);
  EXPECT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  EXPECT_EQ(optimize(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double obj = 0;
  EXPECT_EQ(VNTgetobjval(env, lp, &obj), 0);
  const double want = opt.at(name);
  EXPECT_NEAR(obj, want, 1e-6 * std::max(1.0, std::fabs(want)));
  EXPECT_EQ(VNTdelfuncdest(env, res, log, collect), 0);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return true;
}

bool dual_run_logged(const char *name, std::string *log, int perlim = 0) {
  return run_logged(name, log, VNTdualopt, 1, perlim);
}

// The primal simplex never takes an artificial column (fixed at zero) as
// its entering variable: one that left the basis moving up to its bound,
// or in phase 1, keeps a reduced cost of the improving sign, and pricing it
// spent an iteration on a move between its equal bounds. The instances
// priced such columns (kb2 three times, scagr7 seven); the pivot log names
// an entering artificial with "artif" in the entering column.
TEST(PrimalPhasesNetlib, ArtificialColumnsNeverEnter) {
  for (const char *name : {"kb2", "scagr7", "boeing2", "agg"}) {
    SCOPED_TRACE(name);
    std::string log;
    if (!run_logged(name, &log, VNTprimopt, 2)) GTEST_SKIP() << "netlib instance " << name << " not found";
    // A pivot line: iteration, objective, the entering name (a logical's
    // followed by its kind), then the leaving name or "goes to ... bound".
    std::istringstream lines(log);
    int leaving = 0;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream in(line);
      std::vector<std::string> tok;
      for (std::string t; in >> t;) tok.push_back(t);
      if (tok.size() < 4 || tok[0].find_first_not_of("0123456789") != std::string::npos) continue;
      EXPECT_NE(tok[3], "artif") << line;
      if (tok.back() == "artif") ++leaving;
    }
    EXPECT_GT(leaving, 0) << "no artificial left the basis:\n" << log;
  }
}

// The dual simplex that ends its phase 1 with costs shifted by the ratio
// test goes on to phase 2 with the costs it worked with: no shift or
// perturbation is removed before the first phase-2 iteration (removing the
// shifts there gives back the dual infeasibility phase 1 worked off, and
// the run returns to phase 1 for it); they go at the optimum of the working
// costs, and the answer is the problem's own. The instances end phase 1
// with shifts.
TEST(DualPhasesNetlib, PhaseTwoStartsWithTheWorkingCosts) {
  for (const char *name : {"adlittle", "agg", "bandm", "maros"}) {
    SCOPED_TRACE(name);
    std::string log;
    if (!dual_run_logged(name, &log)) GTEST_SKIP() << "netlib instance " << name << " not found (VANTO_DATA_DIR)";
    const size_t phase1 = log.find("Dual infeasibility =");
    const size_t phase2 = log.find("Dual objective     =");
    const size_t removal = log.find("Removing ");
    ASSERT_NE(phase1, std::string::npos) << "no phase 1:\n" << log;
    ASSERT_NE(phase2, std::string::npos) << log;
    ASSERT_NE(removal, std::string::npos) << "no shift made:\n" << log;
    EXPECT_LT(phase2, removal) << log;
  }
}

// A removal of the shifts at the optimum of the working costs that leaves
// columns without a finite box dual infeasible is finished by the primal
// simplex from the primal feasible basis the dual reached: the run does not
// go back to the dual's phase 1, and the answer is the problem's optimum.
// etamacro (presolve off) removes its shifts with such columns left.
TEST(DualPhasesNetlib, RemovalLeavingUnboxedColumnsInfeasibleEndsInThePrimal) {
  std::string log;
  if (!dual_run_logged("etamacro", &log)) GTEST_SKIP() << "netlib instance etamacro not found (VANTO_DATA_DIR)";
  const size_t removal = log.find("Removing shift");
  ASSERT_NE(removal, std::string::npos) << "no shift removed:\n" << log;
  EXPECT_EQ(log.find("Dual infeasibility =", removal), std::string::npos) << log;
  EXPECT_NE(log.find("    Objective     =", removal), std::string::npos) << "no primal iteration:\n" << log;
}

// A problem on which the dual flips bounds starts its phase 2 on perturbed
// costs at the default PERIND, before its first iteration, rather than when
// the stall monitor would start one; the perturbation is removed at the
// optimum of the working costs and the answer is the problem's optimum.
// fit1d (every column boxed) starts dual feasible.
TEST(DualPhasesNetlib, BoxedProblemStartsPhaseTwoPerturbed) {
  std::string log;
  if (!dual_run_logged("fit1d", &log)) GTEST_SKIP() << "netlib instance fit1d not found (VANTO_DATA_DIR)";
  const size_t start = log.find("Perturbation started.");
  ASSERT_NE(start, std::string::npos) << log;
  const size_t phase2 = log.find("Dual objective     =");
  ASSERT_NE(phase2, std::string::npos) << log;
  EXPECT_LT(start, phase2) << log;
  EXPECT_NE(log.find("Removing perturbation.", start), std::string::npos) << log;
}

// A phase 2 whose ratio tests have shifted the costs of a tenth of the
// variables goes on perturbed, although its objective keeps moving: with
// the stall monitor held off by its allowance, bnl1 (presolve off) starts
// the perturbation after phase 2 has begun, removes it at the optimum of
// the working costs, and ends at the problem's optimum.
TEST(DualPhasesNetlib, ManyShiftsStartAPerturbation) {
  std::string log;
  if (!dual_run_logged("bnl1", &log, 1000000)) GTEST_SKIP() << "netlib instance bnl1 not found (VANTO_DATA_DIR)";
  const size_t phase2 = log.find("Dual objective     =");
  ASSERT_NE(phase2, std::string::npos) << log;
  const size_t start = log.find("Perturbation started.", phase2);
  ASSERT_NE(start, std::string::npos) << log;
  EXPECT_NE(log.find("Removing perturbation.", start), std::string::npos) << log;
}

TEST(LpNetlibData, Present) {
  if (vanto_data_dir().empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR): netlib suite skipped";
  EXPECT_FALSE(optimal_rows().empty());
}

// VNTlpopt's automatic method on one thread. qap8 and qap12 (every row an
// equation with coefficients of magnitude 1, almost every right-hand side
// 0, four rows per column: massively degenerate for the simplex) go to the
// barrier with crossover, end at the recorded optimum with presolve on and
// off, and repeat their runs exactly; qap15 joins them under
// VANTO_NETLIB_ALL. dfl001 (unit equations, but a quarter of the
// right-hand sides nonzero) and shell (unit equations, right-hand sides
// almost all 0, but two entries per column) stay with the dual simplex,
// whose first iterations show the choice.
class AutomaticMethodNetlib : public LpDataRun {};

TEST_F(AutomaticMethodNetlib, DegenerateUnitEquationsGoToTheBarrier) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR)";
  std::map<std::string, optimal_row> rows;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "netlib") rows.emplace(r.name, r);
  struct expectation {
    const char *name;
    int method;
    bool solve;  // solve to the end; else 20 iterations show the method
  };
  std::vector<expectation> cases = {{"qap8", VNT_ALG_BARRIER, true}, {"qap12", VNT_ALG_BARRIER, true},
                                    {"dfl001", VNT_ALG_DUAL, false}, {"shell", VNT_ALG_DUAL, false}};
  if (std::getenv("VANTO_NETLIB_ALL")) cases.push_back({"qap15", VNT_ALG_BARRIER, true});
  VNTLONG itlim = 0;
  ASSERT_EQ(VNTgetlongparam(env, VNT_PARAM_ITLIM, &itlim), 0);
  for (const expectation &e : cases) {
    SCOPED_TRACE(e.name);
    auto it = rows.find(e.name);
    if (it == rows.end()) GTEST_SKIP() << "netlib instance " << e.name << " not in optimal.tsv";
    const optimal_row &c = it->second;
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_ITLIM, e.solve ? itlim : 20), 0);
    for (int presolve : {1, 0}) {
      SCOPED_TRACE(presolve ? "presolve on" : "presolve off");
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, presolve), 0);
      double first = NAN;
      int first_its = -1, first_bar = -1;
      for (int run = 0; run < (e.solve ? 2 : 1); ++run) {
        VNTLPptr lp = nullptr;
        ASSERT_NO_FATAL_FAILURE(read_data_model(env, c, &lp));
        ASSERT_EQ(VNTlpopt(env, lp), 0);
        // The crossover ends in a simplex method: the barrier iterations
        // show the barrier's run.
        if (e.method == VNT_ALG_BARRIER)
          EXPECT_GT(VNTgetbaritcnt(env, lp), 0);
        else
          EXPECT_EQ(VNTgetmethod(env, lp), e.method);
        if (e.solve) {
          ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
          double obj = NAN;
          ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
          EXPECT_NEAR(obj, c.optimum(), 1e-6 * std::max(1.0, std::fabs(c.optimum())));
          for (int id : {VNT_MAX_PRIMAL_INFEAS, VNT_MAX_DUAL_INFEAS, VNT_MAX_PRIMAL_RESIDUAL, VNT_MAX_DUAL_RESIDUAL}) {
            double q = -1;
            EXPECT_EQ(VNTgetdblquality(env, lp, &q, id), 0) << "quality id " << id;
            EXPECT_LE(q, 1e-6) << "quality id " << id;
          }
          if (run == 0) {
            first = obj;
            first_its = VNTgetitcnt(env, lp);
            first_bar = VNTgetbaritcnt(env, lp);
          } else {
            EXPECT_EQ(obj, first) << "repeat";
            EXPECT_EQ(VNTgetitcnt(env, lp), first_its) << "repeat";
            EXPECT_EQ(VNTgetbaritcnt(env, lp), first_bar) << "repeat";
          }
        }
        VNTfreeprob(env, &lp);
      }
    }
  }
}

// The phase-one LP of qual (infeasible set): the file's costs zeroed and
// every row given elastic columns of cost 1, one on each side of an
// equality, one on the violated side of an inequality. Its optimum is
// 0.0159925320492944 (exact rational simplex). The optimizers ended 0.2 to
// 0.4 % above it, reduced costs of about 1e-7 on the wrong side (inside
// the optimality tolerance) on columns with thousands of units to go. Each
// road, with presolve and without, reaches the optimum to six digits; its
// point is checked against the rows of the file read by the independent
// reader, and c - A'y recomputed from that reader's matrix and the
// reported multipliers has the sign each column's status asks for within
// the optimality tolerance and equals the reported reduced cost.
TEST_F(LpDataRun, ElasticQualReachesItsOptimum) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR)";
  const std::string path = (std::filesystem::path(dir) / "netlib-infeas" / "qual.mps").string();
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "missing " << path;
  const double optimum = 0.0159925320492944, epopt = 1e-6;
  const mps_model model = mps_read(path);
  ASSERT_TRUE(model.error.empty()) << model.error;
  const size_t m = model.rowname.size(), n = model.colname.size();
  // Elastic columns: the row and the sign of its entry.
  std::vector<std::pair<size_t, double>> elastic;
  for (size_t i = 0; i < m; ++i) {
    if (model.rowtype[i] == 'L' || model.rowtype[i] == 'E') elastic.push_back({i, -1.0});
    if (model.rowtype[i] == 'G' || model.rowtype[i] == 'E') elastic.push_back({i, 1.0});
  }
  struct road {
    const char *name;
    int presolve;
    int (*optimize)(VNTENVptr, VNTLPptr);
  };
  const road roads[] = {{"VNTlpopt", 1, VNTlpopt},   {"VNTlpopt", 0, VNTlpopt},   {"VNTdualopt", 1, VNTdualopt},
                        {"VNTdualopt", 0, VNTdualopt}, {"VNTprimopt", 1, VNTprimopt}, {"VNTprimopt", 0, VNTprimopt}};
  for (const road &r : roads) {
    SCOPED_TRACE(std::string(r.name) + (r.presolve ? ", presolve on" : ", presolve off"));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, r.presolve), 0);
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, "qual");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
    ASSERT_EQ(size_t(VNTgetnumrows(env, lp)), m);
    std::vector<std::string> names;
    ASSERT_NO_FATAL_FAILURE(read_column_names(env, lp, &names));
    ASSERT_EQ(names, model.colname);
    std::vector<int> beg, ind, all(n);
    std::vector<double> val, zero(n, 0.0);
    for (const auto &[i, s] : elastic) beg.push_back(int(ind.size())), ind.push_back(int(i)), val.push_back(s);
    const int k = int(elastic.size());
    std::vector<double> ones(size_t(k), 1.0), lb(size_t(k), 0.0), ub(size_t(k), 1e20);
    ASSERT_EQ(VNTaddcols(env, lp, k, int(ind.size()), ones.data(), beg.data(), ind.data(), val.data(), lb.data(),
                         ub.data(), nullptr), 0);
    for (size_t j = 0; j < n; ++j) all[j] = int(j);
    ASSERT_EQ(VNTchgobj(env, lp, int(n), all.data(), zero.data()), 0);
    ASSERT_EQ(r.optimize(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, optimum, 1e-6 * optimum) << "after " << VNTgetitcnt(env, lp) << " iterations";
    const size_t nt = n + size_t(k);
    std::vector<double> x(nt), dj(nt), y(m);
    std::vector<int> cstat(nt), rstat(m);
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(nt) - 1), 0);
    ASSERT_EQ(VNTgetdj(env, lp, dj.data(), 0, int(nt) - 1), 0);
    ASSERT_EQ(VNTgetpi(env, lp, y.data(), 0, int(m) - 1), 0);
    ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
    // The point: rows with their elastic terms, bounds, the objective.
    std::vector<double> act(m, 0.0);
    double sum = 0;
    for (size_t i = 0; i < m; ++i)
      for (const auto &[j, a] : model.rowcoef[i]) act[i] += a * x[size_t(j)];
    for (size_t e = 0; e < elastic.size(); ++e) {
      act[elastic[e].first] += elastic[e].second * x[n + e];
      sum += x[n + e];
      EXPECT_GE(x[n + e], -1e-6);
    }
    for (size_t i = 0; i < m; ++i) {
      EXPECT_LE(mps_model::below(act[i], model.rlo[i]), 1e-6) << model.rowname[i];
      EXPECT_LE(mps_model::below(model.rhi[i], act[i]), 1e-6) << model.rowname[i];
    }
    for (size_t j = 0; j < n; ++j) {
      EXPECT_LE(mps_model::below(x[j], model.lb[j]), 1e-6) << model.colname[j];
      EXPECT_LE(mps_model::below(model.ub[j], x[j]), 1e-6) << model.colname[j];
    }
    EXPECT_NEAR(sum, z, 1e-9);
    // The reduced costs c - A'y against the statuses; fixed columns take
    // either sign.
    std::vector<double> d(nt, 0.0);
    for (size_t i = 0; i < m; ++i)
      for (const auto &[j, a] : model.rowcoef[i]) d[size_t(j)] -= a * y[i];
    for (size_t e = 0; e < elastic.size(); ++e) d[n + e] = 1.0 - elastic[e].second * y[elastic[e].first];
    int wrong = 0;
    for (size_t j = 0; j < nt; ++j) {
      EXPECT_NEAR(d[j], dj[j], epopt) << "column " << j;
      const bool fixed = j < n && model.lb[j] == model.ub[j];
      const double v = cstat[j] == VNT_BASIC ? std::fabs(d[j])
                       : fixed              ? 0.0
                       : cstat[j] == VNT_AT_LOWER ? -d[j]
                       : cstat[j] == VNT_AT_UPPER ? d[j]
                                                  : std::fabs(d[j]);
      if (v > epopt && ++wrong <= 5) ADD_FAILURE() << "column " << j << " status " << cstat[j] << " reduced cost " << d[j];
    }
    // The row duals of a minimization: <= 0 on an 'L' row, >= 0 on a 'G'
    // row whose slack is nonbasic, 0 where it is basic.
    for (size_t i = 0; i < m; ++i) {
      const double v = rstat[i] == VNT_BASIC      ? std::fabs(y[i])
                       : model.rowtype[i] == 'L' ? y[i]
                       : model.rowtype[i] == 'G' ? -y[i]
                                                 : 0.0;
      EXPECT_LE(v, epopt) << model.rowname[i];
    }
    VNTfreeprob(env, &lp);
  }
}

// The dual simplex under an objective upper limit between its start and the
// optimum on record: the run stops with the objective-limit status, and the
// objective it reports is a bound on the optimum that has passed the limit
// (above the limit, not above the optimum). With the costs perturbed from
// the start (VNT_PARAM_PERIND 1), and on runs whose stall monitor or ratio
// test moves the costs, the phase-2 objective bounds only the working
// problem: such runs went on to the optimum (status 1) without the stop.
struct limit_case {
  const char *set, *name;
  int perturb;
  double below;  // the limit: the optimum less below x (|optimum| + 1)
};
const limit_case k_limit_cases[] = {
    {"netlib", "afiro", 1, 1e-3},    {"netlib", "adlittle", 1, 1e-3}, {"netlib", "sc50a", 1, 1e-3},
    {"netlib", "blend", 1, 1e-3},    {"netlib", "share2b", 1, 1e-3},  {"netlib", "israel", 1, 1e-3},
    {"netlib", "scagr7", 1, 1e-3},   {"netlib", "stocfor1", 1, 1e-3}, {"netlib", "kb2", 1, 1e-3},
    {"netlib", "e226", 1, 1e-3},     {"netlib", "brandy", 1, 1e-3},   {"netlib", "agg", 1, 1e-3},
    {"netlib", "afiro", 0, 1e-3},    {"netlib", "e226", 0, 1e-3},     {"netlib", "brandy", 0, 1e-2},
    {"netlib", "bandm", 1, 1e-4},    {"netlib", "scfxm1", 1, 1e-4},   {"netlib", "ship04s", 1, 1e-4},
};

using limit_run = case_run<limit_case>;
void PrintTo(const limit_run &r, std::ostream *os) {
  *os << r.row.file << " perturbation " << r.c.perturb << " limit below by " << r.c.below;
}

class LimitCasesNetlib : public LpDataRun, public ::testing::WithParamInterface<limit_run> {};

TEST_P(LimitCasesNetlib, DualStopsWithABoundPastTheLimit) {
  const limit_run &r = GetParam();
  const double optimum = r.row.optimum();
  const double limit = optimum - r.c.below * (std::fabs(optimum) + 1);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, r.c.perturb), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_OBJULIM, limit), 0);
  VNTLPptr lp = nullptr;
  ASSERT_NO_FATAL_FAILURE(read_data_model(env, r.row, &lp));
  ASSERT_EQ(VNTgetobjsen(env, lp), VNT_MIN);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_OBJ_LIM);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_GT(z, limit);
  EXPECT_LE(z, optimum + 1e-6 * (std::fabs(optimum) + 1));
  // The duals and reduced costs reported are those of the model's own
  // costs, whatever the run worked on: d = c - A'y against the file, and y
  // proves the bound. For every x in the model's box, c'x = y'(Ax) + d'x,
  // so c'x is at least the least y_i (Ax)_i over each row's range plus the
  // least d_j x_j over each column's bounds; that sum is past the limit.
  // A multiplier below rounding towards an infinite side counts as 0.
  const mps_model model = mps_read((std::filesystem::path(vanto_data_dir()) / r.row.file).string());
  ASSERT_TRUE(model.error.empty()) << model.error;
  const size_t m = model.rowname.size(), n = model.colname.size();
  ASSERT_EQ(size_t(VNTgetnumrows(env, lp)), m);
  ASSERT_EQ(size_t(VNTgetnumcols(env, lp)), n);
  std::vector<double> y(m), dj(n), d(model.obj);
  ASSERT_EQ(VNTgetpi(env, lp, y.data(), 0, int(m) - 1), 0);
  ASSERT_EQ(VNTgetdj(env, lp, dj.data(), 0, int(n) - 1), 0);
  for (size_t i = 0; i < m; ++i)
    for (const auto &[j, a] : model.rowcoef[i]) d[size_t(j)] -= a * y[i];
  auto least = [](double v, double lo, double hi) {
    if (v > 0) return std::isfinite(lo) ? v * lo : v > 1e-9 ? -INFINITY : 0.0;
    if (v < 0) return std::isfinite(hi) ? v * hi : v < -1e-9 ? -INFINITY : 0.0;
    return 0.0;
  };
  double offset = 0;
  ASSERT_EQ(VNTgetobjoffset(env, lp, &offset), 0);
  double bound = offset;
  for (size_t i = 0; i < m; ++i) bound += least(y[i], model.rlo[i], model.rhi[i]);
  for (size_t j = 0; j < n; ++j) {
    EXPECT_NEAR(dj[j], d[j], 1e-7 * (1 + std::fabs(model.obj[j]))) << model.colname[j];
    bound += least(d[j], model.lb[j], model.ub[j]);
  }
  EXPECT_GT(bound, limit);
  EXPECT_NEAR(bound, z, 1e-7 * (std::fabs(z) + 1));
  VNTfreeprob(env, &lp);
}

std::string limit_run_name(const ::testing::TestParamInfo<limit_run> &info) {
  std::string n = info.param.row.name + (info.param.c.perturb ? "_perturbed" : "") + "_" +
                  std::to_string(int(-std::log10(info.param.c.below) + 0.5));
  std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum((unsigned char)ch); }, '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(Cases, LimitCasesNetlib, ::testing::ValuesIn(case_runs(k_limit_cases)), limit_run_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LimitCasesNetlib);

}  // namespace
