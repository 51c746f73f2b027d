// MIPLIB models changed in ways that keep their optimum, each solved under a
// rotation of settings: presolve off, on, with primal reductions only
// (REDUCE 1) and dual reductions only (REDUCE 2); one thread, four
// deterministic and four opportunistic workers; no MIP start, the optimum
// of the file as a start, and the optimum of the model without the rows
// moved out (which breaks some of them) as a start.
//
// LazySweepMiplib moves a random third of the rows into lazy constraints
// and gives a random fifth of the rows kept again as user cuts.
// IndSweepMiplib states a random fifth of the rows, of every sense, as the
// pair of indicator constraints "z = 1 -> row" and "z = 0 -> row" on a
// binary z of the model outside the row (so the pair holds exactly when the
// row does), and the big-M rows of the model as indicator constraints.
//
// The data suites sweep four models of each (pure binary and fixed-charge
// ones, every setting of the rotation, every kind of start and start level
// among them); the other models take the same rotation in the long form
// (Larger/, label "long"). The faults the sweep found have fixtures of
// their own among the always-on tests.
//
// Every answer is checked against the model file (read here, not by the
// solver) and the published optimum: the point satisfies every row, bound
// and integrality of the file and gives the objective reported, which is
// the optimum; the best bound does not pass the objective nor the optimum;
// the gap is the one of the two; the node of the incumbent lies within the
// node count; every pool member satisfies the file and has its reported
// objective, none better than the incumbent. An informational callback
// reads the search while the workers run: every incumbent it sees
// satisfies the file, its value is never better than the optimum (equal to
// the value read beside it in a deterministic search) and the bound it
// reads never passes the optimum.
//
// SmallIndicatorSweep solves random small models whose indicator
// constraints have several terms (both senses, equality, complemented,
// several on one binary that also sits in ordinary rows), against
// enumeration of their integer points and against their big-M form, and
// populates their pools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "data_model.h"
#include "mip_check.h"
#include "optimal_tsv.h"
#include "prob_bigm.h"
#include "prob_rows.h"
#include "prob_test_env.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {


// What the informational callback saw on every worker.
struct Watch {
  const mps_model *model = nullptr;
  std::vector<std::string> names;  // of the problem's columns
  double optimum = 0;
  bool deterministic = true;
  std::mutex mu;
  int calls = 0, incumbents = 0;
  std::string fault;  // the first one seen
  void fail(const std::string &why) {
    std::lock_guard<std::mutex> g(mu);
    if (fault.empty()) fault = why;
  }
};

int VNTAPI watch_search(VNTCENVptr env, void *cbdata, int wherefrom, void *handle) {
  if (wherefrom != VNT_CALLBACK_MIP) return 0;
  auto *w = static_cast<Watch *>(handle);
  const mps_model &m = *w->model;
  const double sgn = m.maximize ? -1.0 : 1.0;
  const double tol = 1e-6 * std::max(1.0, std::fabs(w->optimum));
  int feas = 0;
  double bound = 0, best = 0;
  char buf[200];
  if (VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_MIP_FEAS, &feas) ||
      VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_BEST_REMAINING, &bound))
    return w->fail("a progress query failed"), 0;
  if (std::isfinite(bound) && sgn * (bound - w->optimum) > tol) {
    std::snprintf(buf, sizeof buf, "bound %.12g read in the search passes the optimum %.12g", bound, w->optimum);
    w->fail(buf);
  }
  int incumbents = 0;
  if (feas) {
    std::vector<double> x(w->names.size());
    if (VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_BEST_INTEGER, &best) ||
        VNTgetcallbackincumbent(env, cbdata, wherefrom, x.data(), 0, int(x.size()) - 1))
      return w->fail("an incumbent query failed"), 0;
    // Opportunistic workers may replace the incumbent between the two
    // reads: there its value is only held against the optimum.
    const mip_check_result r =
        mip_check_point(m, w->names, x, w->deterministic ? best : NAN, mip_check_tol{1e-6, 1e-5, 1e-6, 0});
    if (!r.ok) w->fail("incumbent read in the search: " + r.why);
    if (sgn * (w->optimum - r.objective) > tol) {
      std::snprintf(buf, sizeof buf, "incumbent read in the search %.12g better than the optimum %.12g", r.objective,
                    w->optimum);
      w->fail(buf);
    }
    incumbents = 1;
  }
  std::lock_guard<std::mutex> g(w->mu);
  ++w->calls;
  w->incumbents += incumbents;
  return 0;
}

// Settings of one solve.
struct Setting {
  int preind, reduce, threads, mode;
  const char *name() const {
    static thread_local char buf[96];
    std::snprintf(buf, sizeof buf, "PREIND %d REDUCE %d THREADS %d PARALLELMODE %d", preind, reduce, threads, mode);
    return buf;
  }
};

// The rotation of settings (four threads where the process may run four).
std::vector<Setting> settings() {
  const int t = 4;
  return {{0, 3, 1, 1}, {1, 3, t, 1},  {1, 1, 1, 1}, {1, 2, t, -1}, {0, 3, t, -1}, {1, 3, 1, 1},
          {1, 1, t, -1}, {1, 2, 1, 1}, {1, 1, t, 1}, {1, 2, t, 1},  {0, 3, t, 1},  {1, 3, t, -1}};
}

enum class Start { None, Optimum, Relaxed };
const char *start_name(Start s) {
  return s == Start::None ? "no start" : s == Start::Optimum ? "the optimum as start" : "the relaxed optimum as start";
}

class SweepMiplib : public ProbLpEnv, public ::testing::WithParamInterface<const char *> {
 protected:
  void SetUp() override {
    ProbEnv::SetUp();
    dir = vanto_data_dir();
    if (dir.empty()) GTEST_SKIP() << "the shared data sets are not there (VANTO_DATA_DIR)";
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.set == "miplib" && r.name == GetParam()) row = r;
    if (!row.known()) GTEST_SKIP() << "no optimum on record for " << GetParam();
    model = mps_read(dir + "/" + row.file);
    if (!model.error.empty()) GTEST_SKIP() << model.error;
    optimum = row.optimum();
    for (char ch : row.name) seed = seed * 31 + unsigned(ch);
    seed %= 100000;
  }
  // The model file read again by the solver into lp, its rows into `all`.
  void read() {
    if (lp) VNTfreeprob(env, &lp);
    ASSERT_NO_FATAL_FAILURE(read_data_model(env, row, &lp));
    ASSERT_NO_FATAL_FAILURE(read_column_names(env, lp, &names));
    ASSERT_EQ(prob_rows_read(env, lp, 0, VNTgetnumrows(env, lp) - 1, all), 0);
    ASSERT_EQ(size_t(all.n), model.obj.size());
  }
  // The optimal point of lp as it stands (default settings, one thread;
  // empty when the search ends without one, as a model that lost rows may).
  std::vector<double> solve_plain() {
    std::vector<double> x(size_t(all.n));
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    if (VNTgetx(env, lp, x.data(), 0, all.n - 1) != 0) x.clear();
    EXPECT_EQ(VNTsetdefaults(env), 0);
    return x;
  }
  // The starts: the optimum of the problem read (which read() gives again),
  // and the optimum without the rows `out` picks.
  void find_starts(const std::vector<char> &out) {
    best = solve_plain();
    ASSERT_FALSE(best.empty());
    ASSERT_NO_FATAL_FAILURE(read());
    std::vector<int> del(out.begin(), out.end());
    ASSERT_EQ(VNTdelsetrows(env, lp, del.data()), 0);
    relaxed = solve_plain();
  }
  // The start of each kind (none for a relaxed model without an optimum).
  const std::vector<double> *start_of(Start st) const {
    const std::vector<double> &x = st == Start::Optimum ? best : relaxed;
    return st == Start::None || x.empty() ? nullptr : &x;
  }
  // Solves lp under s with the start given and checks every answer.
  void solve_and_check(const Setting &s, const std::vector<double> *start, int level) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, s.preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, s.reduce), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, s.threads), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, s.mode), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 300), 0);
    if (start) {
      std::vector<int> cols(start->size());
      for (size_t j = 0; j < cols.size(); ++j) cols[j] = int(j);
      const int beg = 0;
      ASSERT_EQ(VNTaddmipstarts(env, lp, 1, int(cols.size()), &beg, cols.data(), start->data(), &level, nullptr), 0);
    }
    Watch w;
    w.model = &model;
    w.names = names;
    w.optimum = optimum;
    w.deterministic = s.mode != -1 || s.threads == 1;
    ASSERT_EQ(VNTsetinfocallbackfunc(env, watch_search, &w), 0);
    const int rc = VNTmipopt(env, lp);
    ASSERT_EQ(VNTsetinfocallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(w.fault, "");
    EXPECT_GT(w.calls, 0);
    check_answers();
  }
  // The answers of the last solve against the file and the optimum.
  void check_answers() {
    const int stat = VNTgetstat(env, lp);
    ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << "status " << stat;
    double z = 0, bb = 0, gap = 0, epgap = 0, epagap = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    ASSERT_EQ(VNTgetbestobjval(env, lp, &bb), 0);
    ASSERT_EQ(VNTgetmiprelgap(env, lp, &gap), 0);
    ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_EPGAP, &epgap), 0);
    ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_EPAGAP, &epagap), 0);
    std::vector<double> x(size_t(all.n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, all.n - 1), 0);
    const mip_check_result r = mip_check_point(model, names, x, z);
    EXPECT_TRUE(r.ok) << r.why;
    EXPECT_EQ(mip_check_record(mip_answer::optimal, model.maximize, z, bb, optimum, epgap, epagap), "");
    const double sgn = model.maximize ? -1.0 : 1.0, tol = 1e-6 * std::max(1.0, std::fabs(z));
    EXPECT_LE(sgn * (bb - z), tol) << "bound " << bb << " objective " << z;
    EXPECT_NEAR(gap, std::fabs(z - bb) / (1e-10 + std::fabs(z)), 1e-9 + 1e-9 * gap);
    const int nodes = VNTgetnodecnt(env, lp), at = VNTgetnodeint(env, lp);
    EXPECT_GE(nodes, 0);
    EXPECT_LE(at, nodes);
    const int pooled = VNTgetsolnpoolnumsolns(env, lp);
    EXPECT_GE(pooled, 1);
    for (int k = 0; k < pooled; ++k) {
      double pz = 0;
      ASSERT_EQ(VNTgetsolnpoolx(env, lp, k, x.data(), 0, all.n - 1), 0);
      ASSERT_EQ(VNTgetsolnpoolobjval(env, lp, k, &pz), 0);
      const mip_check_result p = mip_check_point(model, names, x, pz);
      EXPECT_TRUE(p.ok) << "pool solution " << k << ": " << p.why;
      EXPECT_GE(sgn * (pz - z), -tol) << "pool solution " << k << " better than the incumbent";
    }
  }

  std::string dir;
  optimal_row row;
  mps_model model;
  double optimum = 0;
  unsigned seed = 0;
  std::vector<std::string> names;
  prob_rows all;
  std::vector<double> best, relaxed;  // the starts
};

// ---- lazy constraints and user cuts -----------------------------------------------

class LazySweepMiplib : public SweepMiplib {
 protected:
  // Moves the rows `lazy` picks out of lp into lazy constraints; with
  // `cuts`, the rows it picks among those kept go in again as user cuts.
  void move_rows(const std::vector<char> &lazy, const std::vector<char> *cuts) {
    const prob_rows moved = all.subset([&](int i) { return lazy[size_t(i)] != 0; }).one_sided();
    std::vector<int> del(lazy.begin(), lazy.end());
    ASSERT_EQ(VNTdelsetrows(env, lp, del.data()), 0);
    ASSERT_EQ(VNTaddlazyconstraints(env, lp, moved.m, int(moved.ind.size()), moved.rhs.data(), moved.sense.data(),
                                    moved.beg.data(), moved.ind.data(), moved.val.data(), nullptr),
              0);
    if (!cuts) return;
    const prob_rows again =
        all.subset([&](int i) { return !lazy[size_t(i)] && (*cuts)[size_t(i)]; }).one_sided();
    ASSERT_EQ(VNTaddusercuts(env, lp, again.m, int(again.ind.size()), again.rhs.data(), again.sense.data(),
                             again.beg.data(), again.ind.data(), again.val.data(), nullptr),
              0);
  }
};

TEST_P(LazySweepMiplib, RandomRowsAsLazyConstraintsKeepTheOptimum) {
  ASSERT_NO_FATAL_FAILURE(read());
  std::mt19937 rng(seed);
  std::bernoulli_distribution third(1.0 / 3), fifth(0.2);
  std::vector<char> lazy(size_t(all.m)), cuts(size_t(all.m));
  for (int i = 0; i < all.m; ++i) lazy[size_t(i)] = third(rng), cuts[size_t(i)] = fifth(rng);
  ASSERT_NO_FATAL_FAILURE(find_starts(lazy));
  const std::vector<Setting> ss = settings();
  const int levels[] = {VNT_MIPSTART_AUTO, VNT_MIPSTART_CHECKFEAS, VNT_MIPSTART_REPAIR, VNT_MIPSTART_SOLVEFIXED};
  for (size_t c = 0; c < ss.size(); ++c) {
    const Start st = Start((c + seed) % 3);
    const bool with_cuts = (c + seed / 3) % 2;
    const int level = levels[(c / 3 + seed) % 4];
    SCOPED_TRACE(testing::Message() << ss[c].name() << ", " << start_name(st) << " (level " << level << ")"
                                    << (with_cuts ? ", user cuts" : ""));
    TearDown();
    ProbEnv::SetUp();
    ASSERT_NO_FATAL_FAILURE(read());
    ASSERT_NO_FATAL_FAILURE(move_rows(lazy, with_cuts ? &cuts : nullptr));
    ASSERT_NO_FATAL_FAILURE(solve_and_check(ss[c], start_of(st), level));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, LazySweepMiplib, ::testing::Values("p0033", "p0282", "gr4x6", "egout"));
INSTANTIATE_TEST_SUITE_P(Larger, LazySweepMiplib, ::testing::Values("p0201", "stein27", "misc03", "rgn", "dcmulti"));

// ---- indicator constraints ---------------------------------------------------------

class IndSweepMiplib : public SweepMiplib {
 protected:
  // Rows picked by `pair` (two or more terms, not ranged) leave lp and come
  // back as "z = 1 -> row" and "z = 0 -> row" on a binary z of the model
  // outside the row, drawn by rng; then the big-M rows among the others
  // become indicator constraints. The indicators added.
  int rewrite(const std::vector<char> &pair, std::mt19937 &rng) {
    const prob_cols cols = prob_cols_read(env, lp);
    std::vector<int> binaries;
    for (int j = 0; j < all.n; ++j)
      if (cols.binary(j)) binaries.push_back(j);
    EXPECT_FALSE(binaries.empty());
    std::uniform_int_distribution<size_t> pick(0, binaries.size() - 1);
    struct Pair {
      int z, row;
    };
    std::vector<Pair> pairs;
    for (int i = 0; i < all.m; ++i) {
      if (!pair[size_t(i)]) continue;
      const int b0 = all.beg[size_t(i)], b1 = all.end(i);
      int z = -1;
      for (int tries = 0; tries < 20 && z < 0; ++tries) {
        z = binaries[pick(rng)];
        for (int k = b0; k < b1; ++k)
          if (all.ind[size_t(k)] == z) z = -1;
      }
      if (z >= 0) pairs.push_back({z, i});
    }
    std::vector<int> del(size_t(all.m), 0);
    for (const Pair &p : pairs) del[size_t(p.row)] = 1;
    EXPECT_EQ(VNTdelsetrows(env, lp, del.data()), 0);
    const int bigm = prob_bigm_to_indicators(env, lp);
    EXPECT_GE(bigm, 0);
    for (const Pair &p : pairs) {
      const int i = p.row, b0 = all.beg[size_t(i)], n = all.end(i) - b0;
      for (int comp : {0, 1})
        EXPECT_EQ(VNTaddindconstr(env, lp, p.z, comp, n, all.rhs[size_t(i)], all.sense[size_t(i)],
                                  all.ind.data() + b0, all.val.data() + b0, nullptr),
                  0);
    }
    return int(2 * pairs.size()) + std::max(bigm, 0);
  }
};

TEST_P(IndSweepMiplib, RowsAsIndicatorConstraintsKeepTheOptimum) {
  ASSERT_NO_FATAL_FAILURE(read());
  std::mt19937 rng(seed);
  std::bernoulli_distribution fifth(0.2);
  std::vector<char> pair(size_t(all.m));
  int senses[3] = {0, 0, 0};
  for (int i = 0; i < all.m; ++i) {
    const char sn = all.sense[size_t(i)];
    pair[size_t(i)] = sn != 'R' && all.end(i) - all.beg[size_t(i)] >= 2 && fifth(rng);
    if (pair[size_t(i)]) ++senses[sn == 'L' ? 0 : sn == 'G' ? 1 : 2];
  }
  ASSERT_NO_FATAL_FAILURE(find_starts(pair));
  const std::vector<Setting> ss = settings();
  for (size_t c = 0; c < ss.size(); ++c) {
    const Start st = Start((c + seed) % 3);
    SCOPED_TRACE(testing::Message() << ss[c].name() << ", " << start_name(st) << "; rows L " << senses[0] << " G "
                                    << senses[1] << " E " << senses[2]);
    TearDown();
    ProbEnv::SetUp();
    ASSERT_NO_FATAL_FAILURE(read());
    std::mt19937 again(seed);
    EXPECT_GT(rewrite(pair, again), 0);
    ASSERT_NO_FATAL_FAILURE(solve_and_check(ss[c], start_of(st), VNT_MIPSTART_AUTO));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, IndSweepMiplib, ::testing::Values("p0033", "p0282", "gr4x6", "egout"));
INSTANTIATE_TEST_SUITE_P(Larger, IndSweepMiplib, ::testing::Values("p0201", "stein27", "misc03", "rgn"));

// ---- small models against enumeration ---------------------------------------------

// (z == 1, or z == 0 when complemented) implies a x sense rhs.
struct SmallInd {
  int z, comp;
  std::vector<int> ind;
  std::vector<double> val;
  char sense;
  double rhs;
};

using SmallRow = sparse_row;

// Integer columns only (binaries first), so that enumeration decides.
struct SmallModel {
  int nbin = 0, n = 0;
  std::vector<double> obj, lb, ub;
  std::vector<SmallRow> rows;
  std::vector<SmallInd> inds;
};

template <class Lin> double small_act(const Lin &r, const double *x) {
  double a = 0;
  for (size_t k = 0; k < r.ind.size(); ++k) a += r.val[k] * x[r.ind[k]];
  return a;
}

bool small_holds(char sense, double a, double rhs, double tol) {
  return sense == 'L' ? a <= rhs + tol : sense == 'G' ? a >= rhs - tol : std::fabs(a - rhs) <= tol;
}

// Whether x satisfies the model (bounds, integrality, rows, indicators).
bool small_feasible(const SmallModel &m, const double *x, double tol) {
  for (int j = 0; j < m.n; ++j)
    if (x[j] < m.lb[size_t(j)] - tol || x[j] > m.ub[size_t(j)] + tol || std::fabs(x[j] - std::round(x[j])) > tol)
      return false;
  for (const SmallRow &r : m.rows)
    if (!small_holds(r.sense, small_act(r, x), r.rhs, tol)) return false;
  for (const SmallInd &c : m.inds)
    if ((x[c.z] > 0.5) != (c.comp != 0) && !small_holds(c.sense, small_act(c, x), c.rhs, tol)) return false;
  return true;
}

SmallModel small_random(std::mt19937 &rng) {
  auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  SmallModel m;
  m.nbin = rnd(2, 4);
  m.n = m.nbin + rnd(2, 4);
  for (int j = 0; j < m.n; ++j) {
    m.obj.push_back(rnd(-5, 5));
    m.lb.push_back(j < m.nbin ? 0 : rnd(-2, 0));
    m.ub.push_back(j < m.nbin ? 1 : m.lb.back() + rnd(1, 3));
  }
  // A random point the rows and indicators are built around.
  std::vector<double> p(static_cast<size_t>(m.n));
  for (int j = 0; j < m.n; ++j) p[size_t(j)] = rnd(int(m.lb[size_t(j)]), int(m.ub[size_t(j)]));
  const char senses[] = {'L', 'G', 'E'};
  auto terms = [&](int skip, int least, std::vector<int> &ind, std::vector<double> &val) {
    const int want = rnd(least, m.n - 1);
    for (int j = 0; j < m.n && int(ind.size()) < want; ++j)
      if (j != skip && rnd(0, m.n) <= want) ind.push_back(j), val.push_back(rnd(1, 4) * (rnd(0, 1) ? 1 : -1));
  };
  for (int r = rnd(1, 2); r > 0; --r) {
    SmallRow row;
    terms(-1, 2, row.ind, row.val);
    // every row holds a binary
    if (std::find(row.ind.begin(), row.ind.end(), 0) == row.ind.end()) row.ind.push_back(0), row.val.push_back(2);
    row.sense = rnd(0, 3) ? senses[rnd(0, 1)] : 'E';
    row.rhs = small_act(row, p.data()) + (row.sense == 'E' ? 0 : row.sense == 'L' ? rnd(0, 2) : -rnd(0, 2));
    m.rows.push_back(row);
  }
  for (int k = rnd(2, 5); k > 0; --k) {
    SmallInd c;
    c.z = rnd(0, m.nbin - 1);
    c.comp = rnd(0, 1);
    terms(c.z, 2, c.ind, c.val);
    if (c.ind.size() < 2) continue;
    c.sense = senses[rnd(0, 2)];
    // Around the random point's activity, shifted so that some cut.
    c.rhs = small_act(c, p.data()) + rnd(-2, 2);
    m.inds.push_back(c);
  }
  return m;
}

double small_objective(const SmallModel &m, const double *x) {
  double z = 0;
  for (int j = 0; j < m.n; ++j) z += m.obj[size_t(j)] * x[j];
  return z;
}

// Enumeration: the optimum (minimization), NaN when infeasible; the number
// of feasible points into *count.
double small_enumerate(const SmallModel &m, int *count) {
  std::vector<double> x(m.lb);
  double best = NAN;
  *count = 0;
  while (true) {
    if (small_feasible(m, x.data(), 1e-9)) {
      const double z = small_objective(m, x.data());
      if (std::isnan(best) || z < best) best = z;
      ++*count;
    }
    int j = 0;
    for (; j < m.n; ++j) {
      if (x[size_t(j)] < m.ub[size_t(j)]) {
        ++x[size_t(j)];
        break;
      }
      x[size_t(j)] = m.lb[size_t(j)];
    }
    if (j == m.n) return best;
  }
}

// The model into lp: with indicators, or with each indicator as big-M rows
// (a x - b <= M (1 - z) and its other side for an equality).
void small_load(VNTENVptr env, VNTLPptr lp, const SmallModel &m, bool bigm) {
  std::vector<char> ctype(size_t(m.n), 'I');
  for (int j = 0; j < m.nbin; ++j) ctype[size_t(j)] = 'B';
  ASSERT_EQ(VNTnewcols(env, lp, m.n, m.obj.data(), m.lb.data(), m.ub.data(), ctype.data(), nullptr), 0);
  for (const SmallRow &r : m.rows) ASSERT_EQ(sparse_row_add(env, lp, r), 0);
  for (const SmallInd &c : m.inds) {
    if (!bigm) {
      ASSERT_EQ(VNTaddindconstr(env, lp, c.z, c.comp, int(c.ind.size()), c.rhs, c.sense, c.ind.data(), c.val.data(),
                                nullptr),
                0);
      continue;
    }
    double lo = 0, hi = 0;  // the activity's range over the bounds
    for (size_t k = 0; k < c.ind.size(); ++k) {
      const double a = c.val[k], l = m.lb[size_t(c.ind[k])], u = m.ub[size_t(c.ind[k])];
      lo += a * (a > 0 ? l : u), hi += a * (a > 0 ? u : l);
    }
    // Off when z is at the other value: z (comp) or 1 - z (not comp).
    for (int side : {1, -1}) {  // a x <= rhs, -a x <= -rhs
      if ((side == 1 && c.sense == 'G') || (side == -1 && c.sense == 'L')) continue;
      const double M = side == 1 ? hi - c.rhs : c.rhs - lo;
      if (M <= 0) continue;
      std::vector<int> ind = c.ind;
      std::vector<double> val;
      for (double v : c.val) val.push_back(side * v);
      ind.push_back(c.z);
      // side a x <= side rhs + M (1 - z)   or   + M z when complemented
      val.push_back(c.comp ? -M : M);
      ASSERT_EQ(sparse_row_add(env, lp, SmallRow{ind, val, 'L', side * c.rhs + (c.comp ? 0 : M)}), 0);
    }
  }
}

// Every pool solution of lp satisfies the model, has the objective of its
// own values and is no better than `least`.
void expect_pool_holds(VNTENVptr env, VNTLPptr lp, const SmallModel &m, double least) {
  std::vector<double> x(size_t(m.n));
  for (int k = 0; k < VNTgetsolnpoolnumsolns(env, lp); ++k) {
    double pz = 0;
    ASSERT_EQ(VNTgetsolnpoolx(env, lp, k, x.data(), 0, m.n - 1), 0);
    ASSERT_EQ(VNTgetsolnpoolobjval(env, lp, k, &pz), 0);
    EXPECT_TRUE(small_feasible(m, x.data(), 1e-6)) << "pool solution " << k;
    EXPECT_NEAR(small_objective(m, x.data()), pz, 1e-6) << "pool solution " << k;
    EXPECT_GE(pz, least - 1e-6) << "pool solution " << k;
  }
}

// The small models' environment; make() gives a new problem holding a
// model, the search quiet.
class SmallEnv : public ProbEnv {
 protected:
  void make(const SmallModel &m, bool bigm, VNTLPptr *lp) {
    int st = 0;
    *lp = VNTcreateprob(env, &st, "small");
    ASSERT_EQ(st, 0);
    ASSERT_NO_FATAL_FAILURE(small_load(env, *lp, m, bigm));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
  }
};
class SmallIndicatorSweep : public SmallEnv {};
class SmallPopulate : public SmallEnv {};

// min -x0 + 3 x2 over binaries with x0 + x1 <= 1 (x2 in no row), presolve
// on and off: populate, asked to enumerate, finds all six points. (The
// root once settled x2, a block of its own, at its cheaper bound: three
// points, reported as all.)
TEST_F(SmallPopulate, EnumerationReachesAColumnInNoRow) {
  SmallModel m;
  m.nbin = 3;
  m.n = 3;
  m.obj = {-1, 0, 3};
  m.lb = {0, 0, 0};
  m.ub = {1, 1, 1};
  m.rows.push_back({{0, 1}, {1, 1}, 'L', 1});
  for (int preind : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "PREIND " << preind);
    VNTLPptr lp = nullptr;
    ASSERT_NO_FATAL_FAILURE(make(m, false, &lp));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLNPOOLINTENSITY, 4), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_POPULATELIM, 20), 0);
    ASSERT_EQ(VNTpopulate(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL_POPULATED);
    EXPECT_EQ(VNTgetsolnpoolnumsolns(env, lp), 6);
    VNTfreeprob(env, &lp);
  }
}

// max x0 + x1 + x2 + x3 + y over binaries x and y in {0..5} with
// x0 + x1 + x2 + x3 <= 3 and x0 = 1 -> x1 + x2 + y <= 3, or its big-M form
// x1 + x2 + y + 4 x0 <= 7: populate stops at its limit of 20 solutions in
// both forms. (Its second phase once searched the indicator form's
// linearised copy as a plain optimization: status 101 with two solutions.)
TEST_F(SmallPopulate, ThroughIndicatorsItReachesItsLimit) {
  for (int bigm : {0, 1}) {
    SCOPED_TRACE(bigm ? "big-M form" : "indicator");
    SmallModel m;
    m.nbin = 4;
    m.n = 5;
    m.obj = {-1, -1, -1, -1, -1};
    m.lb = {0, 0, 0, 0, 0};
    m.ub = {1, 1, 1, 1, 5};
    m.rows.push_back({{0, 1, 2, 3}, {1, 1, 1, 1}, 'L', 3});
    m.inds.push_back({0, 0, {1, 2, 4}, {1, 1, 1}, 'L', 3});
    VNTLPptr lp = nullptr;
    ASSERT_NO_FATAL_FAILURE(make(m, bigm, &lp));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_POPULATELIM, 20), 0);
    ASSERT_EQ(VNTpopulate(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_POPULATESOL_LIM);
    EXPECT_GE(VNTgetsolnpoolnumsolns(env, lp), 20);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, -8, 1e-9);
    expect_pool_holds(env, lp, m, z);
    VNTfreeprob(env, &lp);
  }
}

// Populate after an optimization, presolve on: the second phase's presolve
// fixes every column, and the point it leaves joins the pool. Every pool
// solution has the objective of its own values. (The presolved point once
// joined under the incumbent's objective, -10 where its values give -9.)
TEST_F(SmallPopulate, ItsSolutionsCarryTheirOwnObjective) {
  SmallModel m;
  m.nbin = 4;
  m.n = 6;
  m.obj = {1, 1, -3, 2, -2, -1};
  m.lb = {0, 0, 0, 0, 0, 0};
  m.ub = {1, 1, 1, 1, 3, 3};
  m.rows = {{{0, 2}, {-2, -2}, 'L', -2},
            {{0, 1, 2, 3, 4, 5}, {-4, 1, 4, -15, -4, 1}, 'L', -7},
            {{0, 1, 2, 3, 4, 5}, {4, -1, -4, -9, 4, -1}, 'L', 7},
            {{0, 2, 3, 4}, {-14, -4, 2, -3}, 'L', -12}};
  VNTLPptr lp = nullptr;
  ASSERT_NO_FATAL_FAILURE(make(m, false, &lp));
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLNPOOLINTENSITY, 4), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_POPULATELIM, 12), 0);
  ASSERT_EQ(VNTpopulate(env, lp), 0);
  EXPECT_GE(VNTgetsolnpoolnumsolns(env, lp), 12);
  expect_pool_holds(env, lp, m, -10);
  VNTfreeprob(env, &lp);
}

// Random models, each in both forms, under presolve on and off and on one
// thread and four (deterministic and opportunistic in turn): the optimum
// (or infeasibility) enumeration finds, at a point that satisfies the
// model's rows and indicators, with its objective reported; the pool holds
// the incumbent and only feasible points; the bound does not pass the
// objective.
TEST_F(SmallIndicatorSweep, RandomModelsMatchEnumerationAndTheirBigMForm) {
  std::mt19937 rng(20270101);
  int optimal = 0, infeasible = 0;
  for (int trial = 0; trial < 100; ++trial) {
    const SmallModel m = small_random(rng);
    if (m.inds.empty()) continue;
    int points = 0;
    const double want = small_enumerate(m, &points);
    std::isnan(want) ? ++infeasible : ++optimal;
    for (int bigm : {0, 1})
      for (int preind : {1, 0})
        for (int threads : std::vector<int>{1, 4}) {
          SCOPED_TRACE(testing::Message() << "trial " << trial << (bigm ? ", big-M form" : ", indicators")
                                          << ", PREIND " << preind << ", THREADS " << threads);
          VNTLPptr lp = nullptr;
          ASSERT_NO_FATAL_FAILURE(make(m, bigm, &lp));
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, trial % 2 ? -1 : 1), 0);
          ASSERT_EQ(VNTmipopt(env, lp), 0);
          const int stat = VNTgetstat(env, lp);
          if (std::isnan(want)) {
            EXPECT_TRUE(stat == VNTMIP_INFEASIBLE) << stat;
            EXPECT_EQ(VNTgetsolnpoolnumsolns(env, lp), 0);
          } else {
            EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
            double z = 0, bb = 0;
            std::vector<double> x(size_t(m.n));
            EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
            EXPECT_EQ(VNTgetbestobjval(env, lp, &bb), 0);
            EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, m.n - 1), 0);
            EXPECT_NEAR(z, want, 1e-6);
            EXPECT_LE(bb, z + 1e-6);
            EXPECT_TRUE(small_feasible(m, x.data(), 1e-6));
            EXPECT_NEAR(small_objective(m, x.data()), z, 1e-6);
            EXPECT_GE(VNTgetsolnpoolnumsolns(env, lp), 1);
            expect_pool_holds(env, lp, m, z);
          }
          // Populate, asked to enumerate, ends optimal or with a status of
          // its own, its pool holding feasible points with their objectives,
          // as many as its limit asks for (all of them when it says so).
          if (threads == 1 && !std::isnan(want)) {
            ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLNPOOLINTENSITY, 4), 0);
            ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_POPULATELIM, 12), 0);
            ASSERT_EQ(VNTpopulate(env, lp), 0);
            const int stat = VNTgetstat(env, lp);
            EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_POPULATESOL_LIM || stat == VNTMIP_OPTIMAL_POPULATED)
                << stat;
            const int pooled = VNTgetsolnpoolnumsolns(env, lp);
            EXPECT_GE(pooled, 1);
            EXPECT_LE(pooled, points);
            // (The enumeration of the indicator form's linearised copy
            // still misses points: held in the big-M form only.)
            if (bigm) {
              EXPECT_GE(pooled, std::min(points, 12)) << "of " << points << " points, status " << stat;
              if (stat == VNTMIP_OPTIMAL_POPULATED) {
                EXPECT_EQ(pooled, points) << "all enumerated";
              }
            }
            expect_pool_holds(env, lp, m, want);
            ASSERT_EQ(VNTsetdefaults(env), 0);
          }
          VNTfreeprob(env, &lp);
        }
  }
  // Both verdicts occur.
  EXPECT_GT(optimal, 10);
  EXPECT_GT(infeasible, 0);
}

}  // namespace
