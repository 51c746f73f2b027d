// The result queries of a MIP solve on several workers mean what they mean
// on one: the best bound lies between the published optimum's side and the
// incumbent, the gap is the one of the bound and the incumbent, the node of
// the incumbent is within the node count, the limits hold within a node per
// worker, the pool within populate's limit; a deterministic search answers
// the same on every repeat. An informational callback reads the progress on
// every worker meanwhile: the run succeeds (no handle check of the search's
// other threads refuses their calls while a worker is inside the callback)
// and repeats itself. What the callback reads is the user's search, never a
// search the library runs beside it or inside it: the incumbent value is the
// objective of the incumbent it reads (by the model file), neither it nor
// the bound passes the published optimum, the node count never goes back
// and stays within the final one, and a deterministic search calls it the
// same way on every repeat. The processor count of THREADS 0 is the one the
// process may run on.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "mip_check.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

namespace fs = std::filesystem;

constexpr int kOpportunistic = -1, kDeterministic = 1;

struct limits {
  int threads = 1;
  int mode = kDeterministic;
  int nodelim = -1;
  double tilim = -1;
  int populatelim = -1;
  double dettilim = -1;
  // The MIP callback asks to stop after this many calls (-1: never).
  int abortafter = -1;
  // The limit may stop the search before its root LP is solved.
  bool early = false;
};

// The MIP callback of the abort cases: it asks to stop once it has been
// called more than g_abort_after times, from whichever worker.
std::atomic<int> g_abort_calls{0};
int g_abort_after = 0;
int VNTAPI abort_after_calls(VNTCENVptr, void *, int wherefrom, void *) {
  return wherefrom == VNT_CALLBACK_MIP && ++g_abort_calls > g_abort_after ? 1 : 0;
}

// One call of the informational callback and what it read there (at the
// search's stop tests, wherefrom 101; the calls from probing and the cut
// separators are recorded with their wherefrom alone).
struct infocall {
  int wherefrom = 0, feas = 0;
  double incumbent = 0, bound = 0;
  int64_t nodes = 0;
  // The objective of the incumbent's values by the model file (NaN when
  // the values could not be read or there is no model to value them by).
  double valued = NAN;
  bool operator==(const infocall &o) const {
    return wherefrom == o.wherefrom && feas == o.feas && incumbent == o.incumbent && bound == o.bound &&
           nodes == o.nodes;
  }
};

// The informational callback's calls during the search (every worker's).
struct progress {
  std::mutex mu;
  std::vector<infocall> calls;
  // Objective coefficients per column of the problem and the constant, from
  // the model file (empty: the incumbent is not valued).
  std::vector<double> cost;
  double constant = 0;
};
progress *g_progress = nullptr;

int VNTAPI read_progress(VNTCENVptr env, void *cbdata, int wherefrom, void *) {
  if (!g_progress) return 0;
  infocall c;
  c.wherefrom = wherefrom;
  if (wherefrom == VNT_CALLBACK_MIP) {
    const int st = VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_MIP_FEAS, &c.feas) ||
                   VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_BEST_REMAINING, &c.bound) ||
                   VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_NODE_COUNT_LONG, &c.nodes) ||
                   (c.feas && VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_BEST_INTEGER, &c.incumbent));
    EXPECT_EQ(st, 0);
    const std::vector<double> &cost = g_progress->cost;
    if (c.feas && !cost.empty()) {
      // The incumbent in the user's columns, whatever presolve did.
      std::vector<double> x(cost.size());
      const int xs = VNTgetcallbackincumbent(env, cbdata, wherefrom, x.data(), 0, int(x.size()) - 1);
      EXPECT_EQ(xs, 0);
      if (xs == 0) {
        c.valued = g_progress->constant;
        for (size_t j = 0; j < x.size(); ++j) c.valued += cost[j] * x[j];
      }
    }
  }
  std::lock_guard<std::mutex> g(g_progress->mu);
  g_progress->calls.push_back(c);
  return 0;
}

// Every answer of the result queries after one solve.
struct answers {
  int rc = 0, stat = 0;
  int objst = 0, bbst = 0, gapst = 0;
  double obj = 0, bb = 0, gap = 0;
  int nodes = 0, left = 0, nodeint = 0, its = 0;
  std::vector<int> cuts;
  int numsolns = 0, replaced = 0;
  std::vector<double> x;
  std::vector<std::vector<double>> pool;
  std::vector<double> poolobj;
  std::vector<std::string> names;
  std::vector<infocall> infocalls;  // of the informational callback

  auto key() const {
    return std::make_tuple(rc, stat, obj, bb, gap, nodes, left, nodeint, its, cuts, numsolns, replaced, x, infocalls);
  }
  bool has_incumbent() const { return objst == 0; }
};

std::string describe(const answers &a) {
  std::ostringstream s;
  s << "status " << a.stat << " (rc " << a.rc << "), incumbent " << a.obj << " (" << a.objst << "), bound " << a.bb
    << " (" << a.bbst << "), gap " << a.gap << ", nodes " << a.nodes << ", left " << a.left << ", node of incumbent "
    << a.nodeint << ", iterations " << a.its << ", pool " << a.numsolns << ", informational calls "
    << a.infocalls.size();
  return s.str();
}

// The objective coefficients of the model file per column of lp (matched
// by name), for valuing the incumbent the callback reads.
void cost_of(VNTENVptr env, VNTLPptr lp, const mps_model &m, progress *p) {
  const int n = VNTgetnumcols(env, lp);
  int surplus = 0;
  VNTgetcolname(env, lp, nullptr, nullptr, 0, &surplus, 0, n - 1);
  std::vector<char> store(size_t(-surplus) + 1);
  std::vector<char *> ptr(static_cast<size_t>(n));
  ASSERT_EQ(VNTgetcolname(env, lp, ptr.data(), store.data(), int(store.size()), &surplus, 0, n - 1), 0);
  for (char *name : ptr) {
    auto it = m.colindex.find(name);
    ASSERT_NE(it, m.colindex.end()) << name;
    p->cost.push_back(m.obj[size_t(it->second)]);
  }
  p->constant = m.objconst;
}

answers solve(VNTENVptr env, VNTLPptr lp, const limits &l, const mps_model *model = nullptr) {
  VNTsetintparam(env, VNT_PARAM_THREADS, l.threads);
  VNTsetintparam(env, VNT_PARAM_PARALLELMODE, l.mode);
  VNTsetintparam(env, VNT_PARAM_NODELIM, l.nodelim >= 0 ? l.nodelim : 2100000000);
  VNTsetdblparam(env, VNT_PARAM_TILIM, l.tilim > 0 ? l.tilim : 1e75);
  VNTsetdblparam(env, VNT_PARAM_DETTILIM, l.dettilim > 0 ? l.dettilim : 1e75);
  if (l.populatelim > 0) VNTsetintparam(env, VNT_PARAM_POPULATELIM, l.populatelim);
  g_abort_calls = 0;
  g_abort_after = l.abortafter;
  VNTsetmipcallbackfunc(env, l.abortafter >= 0 ? abort_after_calls : nullptr, nullptr);
  // An informational callback reads the progress on every worker: it
  // changes nothing of the search.
  progress p;
  if (model) cost_of(env, lp, *model, &p);
  g_progress = &p;
  VNTsetinfocallbackfunc(env, read_progress, nullptr);
  answers a;
  a.rc = l.populatelim > 0 ? VNTpopulate(env, lp) : VNTmipopt(env, lp);
  VNTsetmipcallbackfunc(env, nullptr, nullptr);
  VNTsetinfocallbackfunc(env, nullptr, nullptr);
  g_progress = nullptr;
  a.infocalls = std::move(p.calls);
  a.stat = VNTgetstat(env, lp);
  a.objst = VNTgetobjval(env, lp, &a.obj);
  a.bbst = VNTgetbestobjval(env, lp, &a.bb);
  a.gapst = VNTgetmiprelgap(env, lp, &a.gap);
  a.nodes = VNTgetnodecnt(env, lp);
  a.left = VNTgetnodeleftcnt(env, lp);
  a.nodeint = VNTgetnodeint(env, lp);
  a.its = VNTgetmipitcnt(env, lp);
  for (int t = 0; t < VNT_CUT_NUM_TYPES; ++t) {
    int k = -1;
    VNTgetnumcuts(env, lp, t, &k);
    a.cuts.push_back(k);
  }
  a.numsolns = VNTgetsolnpoolnumsolns(env, lp);
  a.replaced = VNTgetsolnpoolnumreplaced(env, lp);
  const int n = VNTgetnumcols(env, lp);
  if (n > 0) {
    int surplus = 0;
    VNTgetcolname(env, lp, nullptr, nullptr, 0, &surplus, 0, n - 1);
    std::vector<char> store(size_t(-surplus) + 1);
    std::vector<char *> ptr(static_cast<size_t>(n));
    // (a problem built without names has none)
    if (surplus < 0 && VNTgetcolname(env, lp, ptr.data(), store.data(), int(store.size()), &surplus, 0, n - 1) == 0)
      for (char *p : ptr) a.names.emplace_back(p ? p : "");
  }
  if (a.has_incumbent()) {
    a.x.resize(size_t(n));
    if (VNTgetx(env, lp, a.x.data(), 0, n - 1) != 0) a.x.clear();
  }
  for (int k = 0; k < a.numsolns; ++k) {
    std::vector<double> v(static_cast<size_t>(n));
    double z = 0;
    EXPECT_EQ(VNTgetsolnpoolx(env, lp, k, v.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetsolnpoolobjval(env, lp, k, &z), 0);
    a.pool.push_back(std::move(v));
    a.poolobj.push_back(z);
  }
  return a;
}

// Each answer against its meaning: the model file and the published optimum
// are the independent check.
::testing::AssertionResult in_model(const mps_model &m, const answers &a, const std::vector<double> &x, double z) {
  const mip_check_result r = mip_check_point(m, a.names, x, z);
  if (r.ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << r.why;
}

// What the informational callback read at each call, against the model and
// the published optimum: an incumbent is never better than the optimum and
// its value is that of the values it has (the search's objective in the
// user's terms, the constant that presolve took out included); the bound
// never passes the optimum or the incumbent; the node count never goes
// back and ends within the final count (populate's phase II counts on from
// phase I's nodes). Opportunistic workers may replace
// the incumbent between the callback's two reads, so there the values are
// only held against the optimum.
void check_progress(const answers &a, const limits &l, const mps_model &m, double optimum) {
  const int sense = m.maximize ? -1 : 1;
  const double tol = 1e-6 * (1 + std::fabs(optimum));
  const bool settled = l.mode == kDeterministic || l.threads == 1;
  int64_t nodes = 0;
  int failed = 0;
  for (size_t k = 0; k < a.infocalls.size() && failed < 5; ++k) {
    const infocall &c = a.infocalls[k];
    if (c.wherefrom != VNT_CALLBACK_MIP) continue;
    std::string why;
    if (sense * c.bound > sense * optimum + tol) why += " bound past the optimum;";
    if (c.feas) {
      if (sense * c.incumbent < sense * optimum - tol) why += " incumbent better than the optimum;";
      if (sense * c.bound > sense * c.incumbent + tol) why += " bound past the incumbent;";
      if (std::isnan(c.valued)) why += " incumbent values not read;";
      else if (sense * c.valued < sense * optimum - tol) why += " incumbent values better than the optimum;";
      else if (settled && std::fabs(c.valued - c.incumbent) > 1e-6 * (1 + std::fabs(c.incumbent)))
        why += " incumbent value is not the objective of its values;";
    }
    if (c.nodes < nodes) why += " node count went back;";
    if (c.nodes > a.nodes) why += " node count past the final one;";
    nodes = std::max(nodes, c.nodes);
    if (why.empty()) continue;
    ++failed;
    ADD_FAILURE() << "call " << k << " of " << a.infocalls.size() << " of the informational callback:" << why
                  << " incumbent " << (c.feas ? std::to_string(c.incumbent) : "none") << ", valued " << c.valued
                  << ", bound " << c.bound << ", nodes " << c.nodes << " (final " << a.nodes << ", optimum "
                  << optimum << ")";
  }
}

void check_meaning(const answers &a, const limits &l, const mps_model &m, double optimum) {
  SCOPED_TRACE(describe(a));
  ASSERT_EQ(a.rc, 0);
  const int sense = m.maximize ? -1 : 1;
  const double tol = 1e-6 * (1 + std::fabs(optimum));
  const bool optimal = a.stat == VNTMIP_OPTIMAL || a.stat == VNTMIP_OPTIMAL_TOL;
  // A stop that is a limit, or the end of the search.
  const std::vector<int> stops = {VNTMIP_OPTIMAL,         VNTMIP_OPTIMAL_TOL,         VNTMIP_NODE_LIM_FEAS,
                                  VNTMIP_NODE_LIM_INFEAS, VNTMIP_TIME_LIM_FEAS,       VNTMIP_TIME_LIM_INFEAS,
                                  VNTMIP_DETTIME_LIM_FEAS, VNTMIP_DETTIME_LIM_INFEAS, VNTMIP_POPULATESOL_LIM,
                                  VNTMIP_OPTIMAL_POPULATED, VNTMIP_OPTIMAL_POPULATED_TOL, VNTMIP_ABORT_FEAS,
                                  VNTMIP_ABORT_INFEAS};
  EXPECT_NE(std::find(stops.begin(), stops.end(), a.stat), stops.end());
  // Bound: a bound of the model (never past the optimum), on the right side
  // of the incumbent.
  ASSERT_EQ(a.bbst, 0);
  EXPECT_TRUE(std::isfinite(a.bb));
  // Known once the root LP is solved: always at these node limits and at
  // the tick limits of a deterministic search (it stops at the same point
  // whatever the load), at the other limits once the tree has nodes.
  if ((!l.early && l.tilim <= 0 && (l.dettilim <= 0 || l.mode == kDeterministic)) || a.nodes > 0) {
    EXPECT_LT(std::fabs(a.bb), 1e75) << "no bound after the root LP";
  }
  EXPECT_LE(sense * a.bb, sense * optimum + tol);
  // The informational callback read the progress (at least once, at the
  // end of the root, unless a limit stopped the search before it), and
  // what it read is the user's search.
  if (a.nodes > 0) {
    EXPECT_FALSE(a.infocalls.empty());
  }
  check_progress(a, l, m, optimum);
  EXPECT_EQ(a.has_incumbent(), a.stat != VNTMIP_NODE_LIM_INFEAS && a.stat != VNTMIP_TIME_LIM_INFEAS &&
                                   a.stat != VNTMIP_DETTIME_LIM_INFEAS && a.stat != VNTMIP_ABORT_INFEAS);
  if (a.has_incumbent()) {
    EXPECT_GE(sense * a.obj, sense * optimum - tol);
    EXPECT_LE(sense * a.bb, sense * a.obj + tol);
    EXPECT_TRUE(in_model(m, a, a.x, a.obj));
    ASSERT_EQ(a.gapst, 0);
    const double want = std::fabs(a.obj - a.bb) <= 1e-9 ? 0.0 : sense * (a.obj - a.bb) / (std::fabs(a.obj) + 1e-10);
    EXPECT_NEAR(a.gap, want, 1e-9 * (1 + std::fabs(want)));
    EXPECT_GE(a.gap, -1e-12);
    // Found at a node the search has processed (0 before or at the root).
    EXPECT_GE(a.nodeint, 0);
    EXPECT_LE(a.nodeint, a.nodes);
    EXPECT_GE(a.numsolns, 1);
  } else {
    EXPECT_EQ(a.nodeint, -1);
    EXPECT_NE(a.gapst, 0);
  }
  // Optimal: the tree is done; optimal within the gap tolerance: the gap,
  // and the incumbent's distance to the optimum, are within it.
  if (a.stat == VNTMIP_OPTIMAL) {
    EXPECT_NEAR(a.obj, optimum, tol);
    EXPECT_EQ(a.left, 0);
  }
  if (optimal) {
    EXPECT_LE(a.gap, 1e-4 + 1e-9);
    EXPECT_LE(sense * (a.obj - optimum), 1e-4 * std::fabs(a.obj) + tol);
  }
  EXPECT_GE(a.nodes, 0);
  EXPECT_GE(a.left, 0);
  // Iterations once the root LP has been solved: a wall-clock limit on a
  // loaded machine can stop the search before (no bound, no node).
  if (a.bb > -1e75 || a.nodes > 0) {
    EXPECT_GT(a.its, 0);
  } else {
    EXPECT_GE(a.its, 0);
  }
  for (int k : a.cuts) EXPECT_GE(k, 0);
  // A node limit holds within one node per worker.
  if (l.nodelim >= 0) {
    EXPECT_LE(a.nodes, l.nodelim + std::max(l.threads, 1));
  }
  if (a.stat == VNTMIP_NODE_LIM_FEAS || a.stat == VNTMIP_NODE_LIM_INFEAS) {
    EXPECT_GE(a.nodes, l.nodelim);
  }
  // The pool: within populate's limit, every solution a solution of the model.
  if (l.populatelim > 0) {
    EXPECT_LE(a.numsolns, l.populatelim);
  }
  for (size_t k = 0; k < a.pool.size(); ++k) EXPECT_TRUE(in_model(m, a, a.pool[k], a.poolobj[k])) << "pool solution " << k;
}

struct qcase {
  const char *model;
  int nodelim;
  double tilim;
  int populatelim;
  double dettilim = -1;
  int abortafter = -1;
};
void PrintTo(const qcase &c, std::ostream *os) {
  *os << c.model << (c.nodelim >= 0 ? " nodes " + std::to_string(c.nodelim) : "")
      << (c.tilim > 0 ? " seconds " + std::to_string(c.tilim) : "")
      << (c.dettilim > 0 ? " ticks " + std::to_string(c.dettilim) : "")
      << (c.populatelim > 0 ? " populate " + std::to_string(c.populatelim) : "")
      << (c.abortafter >= 0 ? " abort after " + std::to_string(c.abortafter) : "");
}

// Node limits stop the search in mid-tree, time limits in mid-tree or in
// the root's cut loop; air04's tick limit stops the second pass of a root
// restart before its root LP (the bound of the first pass holds); populate
// stops at its limit; the cases without a limit end optimal; the MIP
// callback's abort stops the search in the root or in mid-tree. bell5's
// presolve takes a constant out of the objective, its search restarts, and
// on several threads the auxiliary root search runs a tree of its own while
// the main one is in its root. air04 under a time limit (its root's cut
// loop, on every thread count, 24 CPU s on two processors) is the long
// form (Larger/, label "long"): misc07's time limit here and the root time
// limits of ParRootLimitsMiplib stop searches by the wall clock in mid-tree
// and in the root's LP, cut rounds and heuristics.
const qcase kCases[] = {
    {"p0201", 300, -1, -1},   {"misc07", 300, -1, -1}, {"pp08aCUTS", 300, -1, -1}, {"rout", 300, -1, -1},
    {"mas76", 300, -1, -1},   {"vpm2", 300, -1, -1},   {"bell5", -1, -1, -1},      {"p0201", -1, -1, -1},
    {"gesa2", -1, -1, -1},    {"air04", -1, -1, -1, 1600}, {"misc07", -1, 1.0, -1},    {"p0033", -1, -1, 10},
    {"p0201", -1, -1, 5},     {"p0201", -1, -1, -1, -1, 40}, {"misc07", -1, -1, -1, -1, 400},
    {"p0282", -1, -1, -1},    {"p0548", -1, -1, -1},
};
const qcase kLongerCases[] = {{"air04", -1, 2.5, -1}};

class ParQueriesMiplib : public ::testing::TestWithParam<qcase> {};

TEST_P(ParQueriesMiplib, EveryThreadCountAndMode) {
  const qcase &c = GetParam();
  const std::string dir = vanto_data_dir();
  const fs::path file = fs::path(dir) / "miplib" / (std::string(c.model) + ".mps");
  if (dir.empty() || !fs::exists(file)) GTEST_SKIP() << "MIPLIB data not found (VANTO_DATA_DIR): " << file;
  double optimum = 0;
  bool known = false;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.name == c.model && r.known()) optimum = r.optimum(), known = true;
  ASSERT_TRUE(known) << c.model;
  const mps_model m = mps_read(file.string());
  ASSERT_TRUE(m.error.empty()) << m.error;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_TRUE(env);
  VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
  VNTLPptr lp = VNTcreateprob(env, &st, c.model);
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  ASSERT_EQ(VNTgetnumcols(env, lp), int(m.colname.size()));
  for (int mode : {kDeterministic, kOpportunistic}) {
    for (int threads : std::vector<int>{1, 2, 4, 8}) {
      limits l{threads, mode, c.nodelim, c.tilim, c.populatelim, c.dettilim, c.abortafter};
      l.early = c.abortafter >= 0;
      SCOPED_TRACE(std::string(mode == kDeterministic ? "deterministic" : "opportunistic") + ", threads " +
                   std::to_string(threads));
      // A time limit ends a search at a point that depends on timing; every
      // other stop, a tick limit too, repeats exactly in deterministic mode:
      // one repeat, compared with the first search at that thread count (on
      // one thread that is the environment's first search, and a repeat of
      // it is a next one). The abort counts the callback's calls of every
      // worker, in the order they come.
      const int repeats = mode == kDeterministic && c.tilim <= 0 && c.abortafter < 0 ? 2 : 1;
      answers first;
      for (int r = 0; r < repeats; ++r) {
        // Each solve starts from the model as read.
        ASSERT_EQ(VNTfreeprob(env, &lp), 0);
        lp = VNTcreateprob(env, &st, c.model);
        ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
        answers a = solve(env, lp, l, &m);
        check_meaning(a, l, m, optimum);
        if (r == 0) first = std::move(a);
        else EXPECT_TRUE(a.key() == first.key()) << "repeat " << r << ": " << describe(a) << "\nfirst: "
                                                  << describe(first);
      }
    }
  }
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

INSTANTIATE_TEST_SUITE_P(Models, ParQueriesMiplib, ::testing::ValuesIn(kCases));
INSTANTIATE_TEST_SUITE_P(Larger, ParQueriesMiplib, ::testing::ValuesIn(kLongerCases));

// A small generated model for the always-on cases: max c x, A x <= b with
// x in {0..3} for the first half and binary for the rest (dense rows). The
// independent check is the generator's own data.
struct genmodel {
  int n = 0, m = 0;
  std::vector<double> c, a, b;  // a row-major m x n
  std::vector<int> ub;
  ::testing::AssertionResult check(const std::vector<double> &x, double z) const {
    double v = 0;
    for (int j = 0; j < n; ++j) {
      if (x[size_t(j)] < -1e-6 || x[size_t(j)] > ub[size_t(j)] + 1e-6 ||
          std::fabs(x[size_t(j)] - std::round(x[size_t(j)])) > 1e-5)
        return ::testing::AssertionFailure() << "column " << j << " = " << x[size_t(j)];
      v += c[size_t(j)] * x[size_t(j)];
    }
    for (int i = 0; i < m; ++i) {
      double r = 0;
      for (int j = 0; j < n; ++j) r += a[size_t(i * n + j)] * x[size_t(j)];
      if (r > b[size_t(i)] + 1e-6) return ::testing::AssertionFailure() << "row " << i << ": " << r;
    }
    if (std::fabs(v - z) > 1e-6 * (1 + std::fabs(v))) return ::testing::AssertionFailure() << z << " vs " << v;
    return ::testing::AssertionSuccess();
  }
};

genmodel make_genmodel(int n, int m, uint64_t seed) {
  genmodel g;
  g.n = n;
  g.m = m;
  uint64_t s = seed;
  auto next = [&s] {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return double((s >> 33) % 1000) / 1000.0;
  };
  for (int j = 0; j < n; ++j) g.c.push_back(std::floor(10 + 40 * next())), g.ub.push_back(j < n / 2 ? 3 : 1);
  for (int i = 0; i < m; ++i) {
    double sum = 0;
    for (int j = 0; j < n; ++j) g.a.push_back(std::floor(5 + 30 * next())), sum += g.a.back() * g.ub[size_t(j)];
    g.b.push_back(std::floor(sum * 0.3));
  }
  return g;
}

VNTLPptr load(VNTENVptr env, const genmodel &g) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "gen");
  std::vector<char> sense(size_t(g.m), 'L'), ctype;
  VNTnewrows(env, lp, g.m, g.b.data(), sense.data(), nullptr, nullptr);
  std::vector<int> beg, ind;
  std::vector<double> val, lb(size_t(g.n), 0.0), ub;
  for (int j = 0; j < g.n; ++j) {
    beg.push_back(int(ind.size()));
    for (int i = 0; i < g.m; ++i) ind.push_back(i), val.push_back(g.a[size_t(i * g.n + j)]);
    ub.push_back(g.ub[size_t(j)]);
    ctype.push_back(g.ub[size_t(j)] == 1 ? 'B' : 'I');
  }
  VNTaddcols(env, lp, g.n, int(ind.size()), g.c.data(), beg.data(), ind.data(), val.data(), lb.data(), ub.data(),
             nullptr);
  VNTchgobjsen(env, lp, VNT_MAX);
  VNTcopyctype(env, lp, ctype.data());
  return lp;
}

struct VNTenvGuard {
  VNTENVptr env = nullptr;
  VNTenvGuard() {
    int st = 0;
    env = VNTopenVANTO(&st);
    VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
  }
  ~VNTenvGuard() { VNTcloseVANTO(&env); }
};

// Limits that fall inside the root solve: its LP, the cut rounds, the
// heuristics beside them, and the root of the pass after a restart, whose
// first steps re-solve the LP and walk its optimal face (a stop inside the
// walk's re-solve once ended the solve with 3019). Every stop is a limit
// status with answers that mean what they mean at any other stop; a tick
// limit repeats exactly in deterministic mode. Wall-clock limits of a few
// milliseconds to a few tenths of a second land wherever the load puts
// them.
//
// Where the restart falls moves with every change of the search, so the
// test finds it first, on four deterministic workers: the smallest tick
// limit whose log shows the second pass ("Repeating presolve."). The models
// are tried in turn and the first that restarts below its tick cap is
// swept; each is one whose second-pass root LP has ten or more fractional
// integer columns, so the walk runs there and its basis is re-solved, and
// its window holds the ticks after the restart where that re-solve sat
// when this was written: misc07 restarted near tick 374 with the walk 10
// to 14 ticks later, until the restart decision read where the tree's
// growth heads (its search on four workers no longer restarts); b-ball restarted near tick 32 with the re-solve 0.1
// to 0.25 ticks after it, until the step of its continuous objective
// column ended its search at the root; l152lav restarts between ticks 30
// and 40 with 53 fractional columns at its second root. Other models
// restart there too (mod010, p0548, bell5, bell3a, rgn), but their second
// passes never walk the face, and stein45's walk finds no better basis to
// re-solve.
TEST(ParRootLimitsMiplib, EveryStopInTheRootIsALimit) {
  const std::string dir = vanto_data_dir();
  if (dir.empty() || !fs::exists(fs::path(dir) / "miplib" / "misc07.mps"))
    GTEST_SKIP() << "MIPLIB data not found (VANTO_DATA_DIR): " << dir;
  const std::vector<optimal_row> published = read_optimal_tsv(dir);
  struct model {
    std::string name;
    fs::path file;
    mps_model m;
    double optimum = 0;
  };
  auto read_model = [&](const std::string &name) {
    model r{name, fs::path(dir) / "miplib" / (name + ".mps"), {}, 0};
    r.m = mps_read(r.file.string());
    for (const optimal_row &o : published)
      if (o.name == name && o.known()) r.optimum = o.optimum();
    return r;
  };
  const model misc07 = read_model("misc07");
  ASSERT_TRUE(misc07.m.error.empty()) << misc07.m.error;
  struct sweep {
    int threads, mode;
    double first, last, step;
    bool ticks;
    const model *on;
  };
  std::vector<sweep> sweeps;
  for (int threads : std::vector<int>{1, 4})
    for (int mode : {kDeterministic, kOpportunistic}) {
      sweeps.push_back({threads, mode, 1, 40, 1.5, true, &misc07});
      sweeps.push_back({threads, mode, 0.002, 0.3, 0.03, false, &misc07});
    }
  VNTenvGuard e;
  // A restarting model: where the restart was last seen (the bracket grows
  // from there), the tick cap of its search for it and the window of the
  // sweep after the restart tick.
  struct restarting {
    const char *name;
    double hint, cap, from, to, step;
  };
  const restarting candidates[] = {{"misc07", 374, 1200, 6, 18, 1}, {"l152lav", 35, 200, -0.25, 1.25, 0.05}};
  std::vector<model> kept;
  kept.reserve(std::size(candidates));
  if (4 == 4) {
    bool found = false;
    for (const restarting &c : candidates) {
      const model &md = c.name == misc07.name ? misc07 : kept.emplace_back(read_model(c.name));
      if (!md.m.error.empty() || !fs::exists(md.file)) continue;
      // Whether the search restarted before the tick limit t.
      auto restarted = [&](double t) {
        limits l{4, kDeterministic};
        l.dettilim = t;
        l.early = true;
        SCOPED_TRACE("restart probe of " + md.name + ", ticks " + std::to_string(t));
        std::FILE *f = std::tmpfile();
        VNTsetlogfile(e.env, f);
        int st = 0;
        VNTLPptr lp = VNTcreateprob(e.env, &st, md.name.c_str());
        EXPECT_EQ(VNTreadcopyprob(e.env, lp, md.file.c_str(), nullptr), 0);
        const answers a = solve(e.env, lp, l, &md.m);
        VNTfreeprob(e.env, &lp);
        VNTsetlogfile(e.env, nullptr);
        std::string log;
        std::rewind(f);
        for (int ch; (ch = std::fgetc(f)) != EOF;) log.push_back(char(ch));
        std::fclose(f);
        check_meaning(a, l, md.m, md.optimum);
        return log.find("Repeating presolve.") != std::string::npos;
      };
      if (!restarted(c.cap)) continue;
      // A bracket (lo without the restart, hi with it) grown from the hint,
      // then halved to one tick.
      double lo = c.hint, hi = c.hint;
      if (restarted(hi)) {
        for (double d = 8; (lo = hi - d) > 0 && restarted(lo); d *= 2) hi = lo;
        lo = std::max(lo, 0.0);
      } else {
        for (double d = 8; (hi = lo + d) < c.cap && !restarted(hi); d *= 2) lo = hi;
        hi = std::min(hi, c.cap);
      }
      while (hi - lo > 1) {
        const double mid = std::floor((lo + hi) / 2);
        (restarted(mid) ? hi : lo) = mid;
      }
      sweeps.push_back({4, kDeterministic, hi + c.from, hi + c.to, c.step, true, &md});
      found = true;
      break;
    }
    ASSERT_TRUE(found) << "no model of the list restarts on four deterministic workers below its tick cap: the "
                          "sweep cannot reach a second pass's root";
  }
  for (const sweep &w : sweeps) {
    const model &md = *w.on;
    for (double v = w.first; v <= w.last + 1e-9; v += w.step) {
      limits l{w.threads, w.mode};
      (w.ticks ? l.dettilim : l.tilim) = v;
      l.early = true;
      SCOPED_TRACE(md.name + ", " + std::string(w.mode == kDeterministic ? "deterministic" : "opportunistic") +
                   ", threads " + std::to_string(w.threads) + (w.ticks ? ", ticks " : ", seconds ") +
                   std::to_string(v));
      const bool repeat = w.ticks && w.mode == kDeterministic && w.last < 100;
      answers first;
      for (int r = 0; r < (repeat ? 2 : 1); ++r) {
        int st = 0;
        VNTLPptr lp = VNTcreateprob(e.env, &st, md.name.c_str());
        ASSERT_EQ(VNTreadcopyprob(e.env, lp, md.file.c_str(), nullptr), 0);
        answers a = solve(e.env, lp, l, &md.m);
        VNTfreeprob(e.env, &lp);
        check_meaning(a, l, md.m, md.optimum);
        if (r == 0) first = std::move(a);
        else EXPECT_TRUE(a.key() == first.key()) << "repeat: " << describe(a) << "\nfirst: " << describe(first);
      }
    }
  }
}

// The node of the incumbent is a node count (not the number a node was
// created with, which runs ahead of the count), and populate's limit holds
// for the pool at every worker count.
TEST(ParQueries, IncumbentNodeAndPopulateLimit) {
  const genmodel g = make_genmodel(40, 6, 7);
  VNTenvGuard e;
  for (int mode : {kDeterministic, kOpportunistic}) {
    for (int threads : std::vector<int>{1, 2, 4}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", threads " + std::to_string(threads));
      for (const limits &l : {limits{threads, mode, 60, -1, -1}, limits{threads, mode, -1, -1, 6}}) {
        VNTLPptr lp = load(e.env, g);
        const answers a = solve(e.env, lp, l);
        SCOPED_TRACE(describe(a));
        ASSERT_EQ(a.rc, 0);
        ASSERT_TRUE(a.has_incumbent());
        EXPECT_TRUE(g.check(a.x, a.obj));
        EXPECT_GE(a.nodeint, 0);
        EXPECT_LE(a.nodeint, a.nodes);
        EXPECT_GE(a.bb, a.obj - 1e-6);  // a maximisation
        if (l.nodelim >= 0) {
          EXPECT_EQ(a.stat, VNTMIP_NODE_LIM_FEAS);
          EXPECT_LE(a.nodes, l.nodelim + threads);
        } else {
          EXPECT_LE(a.numsolns, l.populatelim);
          EXPECT_GE(a.numsolns, 1);
          for (size_t k = 0; k < a.pool.size(); ++k) EXPECT_TRUE(g.check(a.pool[k], a.poolobj[k]));
        }
        VNTfreeprob(e.env, &lp);
      }
    }
  }
}

// THREADS 0 starts one worker per processor the process may run on: with
// the mask cut to two processors, the search runs on two.
TEST(ParQueries, DefaultThreadsFollowTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  if (CPU_COUNT(&saved) < 3) GTEST_SKIP() << "fewer than three processors to choose two from";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int c = 0, k = 0; c < CPU_SETSIZE && k < 2; ++c)
    if (CPU_ISSET(c, &saved)) CPU_SET(c, &two), ++k;
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  std::string log;
  {
    VNTenvGuard e;
    std::FILE *f = std::tmpfile();
    VNTsetlogfile(e.env, f);
    VNTsetintparam(e.env, VNT_PARAM_THREADS, 0);
    const genmodel g = make_genmodel(40, 6, 7);
    VNTLPptr lp = load(e.env, g);
    VNTsetintparam(e.env, VNT_PARAM_NODELIM, 20);
    EXPECT_EQ(VNTmipopt(e.env, lp), 0);
    VNTfreeprob(e.env, &lp);
    VNTsetlogfile(e.env, nullptr);
    std::rewind(f);
    for (int ch; (ch = std::fgetc(f)) != EOF;) log.push_back(char(ch));
    std::fclose(f);
  }
  sched_setaffinity(0, sizeof saved, &saved);
  EXPECT_NE(log.find("using up to 2 threads."), std::string::npos) << log;
}

// A thread count set on a larger machine runs as asked under a narrower
// affinity mask: THREADS 8 and 4 are accepted with one and with two
// processors, the log says that more threads run than processors, and a
// deterministic search on four threads takes the same path (nodes,
// iterations, incumbent, cuts, every informational call) whatever the mask.
TEST(ParQueries, AskedThreadCountsRunAsAskedUnderANarrowMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  const genmodel g = make_genmodel(40, 6, 7);
  const limits l{4, kDeterministic, 400};
  struct run {
    int cpus;  // 0: the mask the test was started with
    answers a;
    std::string log;
  };
  std::vector<run> runs;
  for (int cpus : {1, 2, 0}) {
    if (cpus > CPU_COUNT(&saved)) continue;
    cpu_set_t mask = saved;
    if (cpus > 0) {
      CPU_ZERO(&mask);
      for (int c = 0, k = 0; c < CPU_SETSIZE && k < cpus; ++c)
        if (CPU_ISSET(c, &saved)) CPU_SET(c, &mask), ++k;
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
    run r{cpus, {}, {}};
    {
      VNTenvGuard e;
      std::FILE *f = std::tmpfile();
      VNTsetlogfile(e.env, f);
      EXPECT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, 8), 0);
      EXPECT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, 4), 0);
      VNTLPptr lp = load(e.env, g);
      r.a = solve(e.env, lp, l);
      VNTfreeprob(e.env, &lp);
      VNTsetlogfile(e.env, nullptr);
      std::rewind(f);
      for (int ch; (ch = std::fgetc(f)) != EOF;) r.log.push_back(char(ch));
      std::fclose(f);
    }
    sched_setaffinity(0, sizeof saved, &saved);
    SCOPED_TRACE("processors " + std::to_string(cpus) + ": " + describe(r.a));
    EXPECT_EQ(r.a.rc, 0);
    EXPECT_NE(r.log.find("using up to 4 threads."), std::string::npos) << r.log;
    const int seen = cpus > 0 ? cpus : CPU_COUNT(&saved);
    const std::string note = "4 threads run on " + std::to_string(seen) + (seen == 1 ? " processor." : " processors.");
    EXPECT_EQ(r.log.find(note) != std::string::npos, seen < 4) << r.log;
    runs.push_back(std::move(r));
  }
  ASSERT_GE(runs.size(), 2u);
  for (size_t k = 1; k < runs.size(); ++k)
    EXPECT_TRUE(runs[k].a.key() == runs[0].a.key())
        << "processors " << runs[k].cpus << ": " << describe(runs[k].a) << "\none processor: " << describe(runs[0].a);
}

// The processor time of the whole process (every thread) in seconds.
double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Workers that have nothing to do sleep: a MIP solved at the root with
// THREADS 0 (one worker per processor) costs the processor time of the
// solve on one thread, the set-up of the workers and the work the threads
// beside the root do, not a spin of every idle worker for the length of the
// solve. The margin is generous (a loaded machine stretches every figure);
// a spin of fourteen workers through the root of each model would pass it
// by far.
TEST(ParIdleMiplib, RootSolveWithDefaultThreadsCostsLittleMoreProcessorTime) {
  const std::string dir = vanto_data_dir();
  if (dir.empty() || !fs::exists(fs::path(dir) / "miplib")) GTEST_SKIP() << "MIPLIB data not found (VANTO_DATA_DIR)";
  const int ncpus = std::max(1, int(std::thread::hardware_concurrency()));
  const char *models[] = {"air03", "mod010", "10teams", "misc06"};
  double cpu[2] = {0, 0};
  for (const char *name : models) {
    const fs::path file = fs::path(dir) / "miplib" / (std::string(name) + ".mps");
    if (!fs::exists(file)) GTEST_SKIP() << "missing " << file;
    double optimum = 0;
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.name == name && r.known()) optimum = r.optimum();
    const mps_model m = mps_read(file.string());
    ASSERT_TRUE(m.error.empty()) << m.error;
    for (int k = 0; k < 2; ++k) {
      VNTenvGuard e;
      int st = 0;
      VNTLPptr lp = VNTcreateprob(e.env, &st, name);
      ASSERT_EQ(VNTreadcopyprob(e.env, lp, file.c_str(), nullptr), 0);
      // Root solves: mod010 is closed at the root of the pass after a
      // restart that follows the root's cut rounds (REPEATPRESOLVE 1);
      // restarted after its first round (the automatic check) or not at
      // all, its search branches.
      ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_REPEATPRESOLVE, 1), 0);
      const double t0 = process_cpu_seconds();
      const answers a = solve(e.env, lp, limits{k == 0 ? 1 : 0, kDeterministic});
      cpu[k] += process_cpu_seconds() - t0;
      SCOPED_TRACE(std::string(name) + (k == 0 ? ", one thread: " : ", THREADS 0: ") + describe(a));
      EXPECT_TRUE(a.stat == VNTMIP_OPTIMAL || a.stat == VNTMIP_OPTIMAL_TOL);
      EXPECT_LE(a.nodes, 1 + (k == 0 ? 0 : ncpus));
      EXPECT_NEAR(a.obj, optimum, 1e-4 * (1 + std::fabs(optimum)));
      EXPECT_TRUE(in_model(m, a, a.x, a.obj));
      VNTfreeprob(e.env, &lp);
    }
  }
  std::printf("processor time of the root solves: %.2f s on one thread, %.2f s with THREADS 0 (%d processors)\n",
              cpu[0], cpu[1], ncpus);
  EXPECT_LE(cpu[1], 2.0 * cpu[0] + 0.03 * ncpus) << "one thread " << cpu[0] << " s, THREADS 0 " << cpu[1] << " s";
}

}  // namespace
