// MIPLIB models with half of their rows moved into lazy constraints, and
// the full models with the same rows given again as user cuts: both keep
// the published optimum, with presolve on and off and one or four threads.
// Every point the search shows the incumbent callback (in the user's
// columns) satisfies the moved rows of the original file, and the final
// solution every row of it.
// The roads suite moves the last rows of a model out and gives them back in
// each of four ways (lazy constraints, lazy constraints with the same rows
// as user cuts, the lazy-constraint callback, lazy constraints with a
// user-cut callback), under presolve on and off, callbacks in either index
// space and one or four threads: the published optimum, and a final point
// that the model file itself (read here, not by the solver) accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cb_covers.h"
#include "cb_userrows.h"
#include "mip_check.h"
#include "optimal_tsv.h"
#include "prob_rows.h"
#include "prob_test_env.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {


using Rows = prob_rows;

// Every point the incumbent callback is shown, measured against rows and
// bounds of the model file (read here, not by the solver); called from
// every thread of the search.
struct IncCheck {
  const mps_model *model = nullptr;
  std::mutex mu;
  int shown = 0;
  double worst = 0;
};

int VNTAPI check_incumbent(VNTCENVptr, void *, int, void *handle, double, double *x, int *isfeas, int *useraction) {
  auto *h = static_cast<IncCheck *>(handle);
  const double v = h->model->violation(x);
  std::lock_guard<std::mutex> g(h->mu);
  ++h->shown;
  h->worst = std::max(h->worst, v);
  *isfeas = 1;
  *useraction = 0;
  return 0;
}

// The callback of the moved rows: every moved row the node point violates
// goes in, in the answer space of the callback (cb_userrows.h: crushed into
// the working columns of a presolved problem under MIPCBREDLP 1).
struct RoadCb {
  const Rows *moved = nullptr;
  VNTLPptr user = nullptr;  // the problem given to VNTmipopt
  int purgeable = VNT_USECUT_FORCE;
  // (called from every thread of the search)
  std::atomic<int> calls{0}, added{0}, crushed{0}, status{0};
  void fail(int st) {
    int none = 0;
    status.compare_exchange_strong(none, st);
  }
};

int VNTAPI road_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int *useraction) {
  auto *h = static_cast<RoadCb *>(handle);
  *useraction = 0;
  ++h->calls;
  const Rows &r = *h->moved;
  cb_userrows rows;
  std::vector<double> x;
  if (int st = rows.begin(env, cbdata, wherefrom, h->user, r.n, x)) return h->fail(st), 0;
  for (int i = 0; i < r.m; ++i) {
    if (r.holds(i, x.data(), 1e-6)) continue;
    const int b = r.beg[size_t(i)];
    if (int st = rows.add(r.end(i) - b, r.ind.data() + b, r.val.data() + b, r.rhs[size_t(i)], r.sense[size_t(i)],
                          h->purgeable))
      return h->fail(st), 0;
    ++h->added;
  }
  h->crushed += rows.crushed;
  return 0;
}

class LazyMiplib : public ProbLpEnv, public ::testing::WithParamInterface<const char *> {
 protected:
  void SetUp() override {
    ProbLpEnv::SetUp();
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect), 0);
    dir = vanto_data_dir();
    if (dir.empty()) GTEST_SKIP() << "the shared data sets are not there";
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.name == GetParam() && r.known()) optimum = r.optimum();
  }
  void read() {
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, GetParam());
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/miplib/" + GetParam() + ".mps").c_str(), nullptr), 0);
  }
  Rows rows_of() {
    Rows r;
    EXPECT_EQ(prob_rows_read(env, lp, 0, VNTgetnumrows(env, lp) - 1, r), 0);
    return r;
  }
  // The model file read here (not by the solver) into `model`; the test is
  // skipped without the file.
  void read_model() {
    file = dir + "/miplib/" + GetParam() + ".mps";
    model = mps_read(file);
    if (!model.error.empty()) GTEST_SKIP() << file << " is not there";
  }
  // The same, and the problem read by the solver, its rows into `all`.
  void read_both() {
    read_model();
    if (IsSkipped()) return;
    read();
    all = rows_of();
    ASSERT_EQ(size_t(all.n), model.obj.size());
  }
  // Takes the last rows of the problem read (40, at most half of them) out
  // of it; they are returned.
  Rows take_last_rows(const Rows &all) {
    const int first = all.m - std::min(40, all.m / 2);
    std::vector<int> del(size_t(all.m));
    for (int i = 0; i < all.m; ++i) del[size_t(i)] = i >= first;
    EXPECT_EQ(VNTdelsetrows(env, lp, del.data()), 0);
    return all.subset([&](int i) { return i >= first; });
  }
  void add_rows(decltype(&VNTaddlazyconstraints) fn, const Rows &r) {
    ASSERT_EQ(fn(env, lp, r.m, int(r.ind.size()), r.rhs.data(), r.sense.data(), r.beg.data(), r.ind.data(),
                 r.val.data(), nullptr),
              0);
  }
  std::string log() const {
    std::string s;
    for (const auto &l : results) s += l;
    return s;
  }
  // Solves with the incumbent check on; the published optimum at a final
  // point the model file accepts. The incumbent callback measures every
  // point it is shown against all rows and bounds of the file, those moved
  // and those the problem kept.
  void solve_and_check(const mps_model &model, int preind, int threads) {
    IncCheck h;
    h.model = &model;
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, check_incumbent, &h), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 300), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
    const int stat = VNTgetstat(env, lp);
    EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
    std::vector<double> x(model.obj.size());
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
    EXPECT_NEAR(model.objective(x.data()), optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
    EXPECT_LE(model.violation(x.data()), 1e-6);
    EXPECT_LE(model.fractionality(x.data()), 1e-5);
    EXPECT_GT(h.shown, 0);
    EXPECT_LE(h.worst, 1e-6);
  }

  std::vector<std::string> results;
  std::string dir, file;
  double optimum = 0;
  mps_model model;
  Rows all;
};

// Odd rows as lazy constraints (taken out of the model), the same with a
// lazy-constraint callback that gives the odd rows the node point violates
// once more, or the odd rows again as user cuts of the full model, with
// presolve on and off and one or four threads. dsbmip moves rows with
// coefficients up to 36000: held to the feasibility tolerance only as the
// search stored them (scaled to a largest coefficient of 1), its points
// broke a lazy row of the file by up to 1e-3, were shown to the incumbent
// callback and kept; with presolve on, the reduced search's point, mapped
// back, broke a row by 2e-5 and was kept unrepaired; the points shown to
// the incumbent callback, mapped back from the reduced search, broke a row
// the problem kept (CIL20014) by 1.65e-5. Under the callback no repair
// applies: an integral node point that broke a lazy row the node LP held
// was refused and its node closed, a feasible point of its subtree lost.
enum class OddRows { Lazy, LazyAndCallback, UserCuts };

TEST_P(LazyMiplib, HalfTheRowsAsLazyConstraintsOrUserCuts) {
  read_model();
  if (IsSkipped()) return;
  for (OddRows given : {OddRows::Lazy, OddRows::LazyAndCallback, OddRows::UserCuts})
    for (int preind : {1, 0})
      for (int threads : {1, 4}) {
        const bool lazy = given != OddRows::UserCuts;
        SCOPED_TRACE(testing::Message() << (lazy ? "lazy constraints" : "user cuts")
                                        << (given == OddRows::LazyAndCallback ? " and the callback" : "")
                                        << ", PREIND " << preind << ", THREADS " << threads);
        read();
        const Rows all = rows_of();
        ASSERT_EQ(size_t(all.n), model.obj.size());
        // (Ranged rows go in as their two sides.)
        const Rows odd = all.subset([](int i) { return i % 2 == 1; }).one_sided();
        if (lazy) {
          std::vector<int> del(size_t(all.m));
          for (int i = 0; i < all.m; ++i) del[size_t(i)] = i % 2;
          ASSERT_EQ(VNTdelsetrows(env, lp, del.data()), 0);
        }
        add_rows(lazy ? VNTaddlazyconstraints : VNTaddusercuts, odd);
        RoadCb h;
        h.moved = &odd;
        h.user = lp;
        if (given == OddRows::LazyAndCallback) {
          ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, road_cb, &h), 0);
        }
        results.clear();
        solve_and_check(model, preind, threads);
        ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
        EXPECT_EQ(h.status.load(), 0);
        const std::string line = "Problem contains " + std::to_string(odd.m) +
                                 (lazy ? " lazy constraints.\n" : " user cuts.\n");
        EXPECT_NE(log().find(line), std::string::npos);
      }
}

// Two searches of the odd-rows problem in two threads of the process, each
// in an environment of its own, presolved and with the incumbent check on:
// the points mapped back into the user's columns are checked under a lock
// of each search, and neither search may see the other's problem or
// points. Both reach the published optimum, and every point shown in
// either lies within the file's rows. Run a few times for the interleavings.
TEST_P(LazyMiplib, TwoSearchesInTwoThreadsCheckTheirOwnPoints) {
  ASSERT_NO_FATAL_FAILURE(read_both());
  if (IsSkipped()) return;
  const Rows odd = all.subset([](int i) { return i % 2 == 1; }).one_sided();
  struct Search {
    int status = -1, stat = 0;
    IncCheck h;
    std::vector<double> x;
  };
  auto solve = [&](Search &s) {
    int st = 0;
    VNTENVptr e = VNTopenVANTO(&st);
    if (!e) return void(s.status = st);
    VNTLPptr p = VNTcreateprob(e, &st, GetParam());
    s.h.model = &model;
    // (The deletion writes the rows' new indices into its array.)
    std::vector<int> del(size_t(all.m));
    for (int i = 0; i < all.m; ++i) del[size_t(i)] = i % 2;
    if (!st) st = VNTreadcopyprob(e, p, file.c_str(), nullptr);
    if (!st) st = VNTdelsetrows(e, p, del.data());
    if (!st)
      st = VNTaddlazyconstraints(e, p, odd.m, int(odd.ind.size()), odd.rhs.data(), odd.sense.data(), odd.beg.data(),
                                 odd.ind.data(), odd.val.data(), nullptr);
    if (!st) st = VNTsetintparam(e, VNT_PARAM_MIPDISPLAY, 0);
    if (!st) st = VNTsetintparam(e, VNT_PARAM_MIPCBREDLP, 0);
    if (!st) st = VNTsetintparam(e, VNT_PARAM_THREADS, 1);
    if (!st) st = VNTsetincumbentcallbackfunc(e, check_incumbent, &s.h);
    if (!st) st = VNTmipopt(e, p);
    if (!st) {
      s.stat = VNTgetstat(e, p);
      s.x.resize(model.obj.size());
      st = VNTgetx(e, p, s.x.data(), 0, int(s.x.size()) - 1);
    }
    s.status = st;
    VNTfreeprob(e, &p);
    VNTcloseVANTO(&e);
  };
  for (int run = 0; run < 3; ++run) {
    Search searches[2];
    std::thread other([&] { solve(searches[1]); });
    solve(searches[0]);
    other.join();
    for (const Search &s : searches) {
      SCOPED_TRACE(testing::Message() << "run " << run << ", search " << (&s - searches));
      ASSERT_EQ(s.status, 0);
      EXPECT_TRUE(s.stat == VNTMIP_OPTIMAL || s.stat == VNTMIP_OPTIMAL_TOL) << s.stat;
      EXPECT_NEAR(model.objective(s.x.data()), optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
      EXPECT_LE(model.violation(s.x.data()), 1e-6);
      EXPECT_GT(s.h.shown, 0);
      EXPECT_LE(s.h.worst, 1e-6);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, LazyMiplib, ::testing::Values("p0201", "stein27", "dsbmip"));

// ---- the roads suite ---------------------------------------------------------------

enum class Given { Lazy, LazyAndUserCuts, LazyCallback, LazyAndLazyCallback, LazyAndCutCallback };

struct RoadCase {
  Given given;
  int preind, redlp, threads;
};

std::vector<RoadCase> road_cases() {
  std::vector<RoadCase> cases;
  for (Given g : {Given::Lazy, Given::LazyAndUserCuts, Given::LazyCallback, Given::LazyAndCutCallback})
    for (int preind : {1, 0})
      for (int redlp : {0, 1})
        for (int threads : {1, 4}) cases.push_back({g, preind, redlp, threads});
  return cases;
}

const char *given_name(Given g) {
  switch (g) {
    case Given::Lazy: return "lazy constraints";
    case Given::LazyAndUserCuts: return "lazy constraints and the same user cuts";
    case Given::LazyCallback: return "lazy-constraint callback";
    case Given::LazyAndLazyCallback: return "lazy constraints and the same rows from the lazy-constraint callback";
    default: return "lazy constraints and a user-cut callback";
  }
}

class LazyRoadsMiplib : public LazyMiplib {
 protected:
  void roads(const std::vector<RoadCase> &cases);
};

void LazyRoadsMiplib::roads(const std::vector<RoadCase> &cases) {
  read_model();
  if (IsSkipped()) return;
  for (const RoadCase &c : cases) {
    SCOPED_TRACE(testing::Message() << given_name(c.given) << ", PREIND " << c.preind << ", MIPCBREDLP " << c.redlp
                                    << ", THREADS " << c.threads);
    // Each case in an environment of its own, so that a failure belongs to
    // its case alone.
    TearDown();
    SetUp();
    read();
    const Rows all = rows_of();
    ASSERT_EQ(size_t(all.n), model.obj.size());
    const Rows moved = take_last_rows(all);
    if (c.given != Given::LazyCallback) add_rows(VNTaddlazyconstraints, moved);
    if (c.given == Given::LazyAndUserCuts) add_rows(VNTaddusercuts, moved);
    RoadCb h;
    h.moved = &moved;
    h.user = lp;
    if (c.given == Given::LazyCallback || c.given == Given::LazyAndLazyCallback) {
      ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, road_cb, &h), 0);
    }
    if (c.given == Given::LazyAndCutCallback) {
      h.purgeable = VNT_USECUT_PURGE;
      ASSERT_EQ(VNTsetusercutcallbackfunc(env, road_cb, &h), 0);
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, c.redlp), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, c.threads), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-9), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 300), 0);
    const int ret = VNTmipopt(env, lp);
    ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(VNTsetusercutcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(ret, 0);
    EXPECT_EQ(h.status.load(), 0);
    if (c.given == Given::LazyCallback) {
      EXPECT_GT(h.calls.load(), 0);
    }
    // In the working columns of a presolved problem every row went in
    // crushed.
    if (c.preind == 1 && c.redlp == 1) {
      EXPECT_EQ(h.crushed.load(), h.added.load());
    }
    const int stat = VNTgetstat(env, lp);
    EXPECT_NE(stat, VNTMIP_INFEASIBLE);
    EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
    std::vector<double> x(size_t(all.n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, all.n - 1), 0);
    const double tol = 1e-6 * std::max(1.0, std::fabs(optimum));
    EXPECT_NEAR(model.objective(x.data()), optimum, tol);
    EXPECT_LE(model.violation(x.data()), 1e-6);
    EXPECT_LE(model.fractionality(x.data()), 1e-5);
  }
}

TEST_P(LazyRoadsMiplib, MovedRowsGivenBackKeepTheOptimumOnEveryRoad) { roads(road_cases()); }

// The rows given back by the lazy-constraint callback in the user's columns,
// with presolve on and off: on rentacar (presolved) the restore of the node
// LP after a periodic heuristic solved it again to another vertex of the
// same optimum, an integral one that violates rows the callback holds; the
// node must be taken as that vertex, whose violated rows the callback then
// gives (once the node was closed unbranched as if it had no candidate, and
// the search ended above the optimum). (The other roads of this model are
// covered by the cheaper models above.) On dsbmip without presolve the
// node LP solved again after the callback's rows came in was never
// measured in the user's terms: its point broke row CIL20014 by 1.65e-5,
// was refused at the end (no repair applies under the callback), and the
// search ended 110 without a solution. The rows from the callback alone
// run on both models; the same rows as lazy constraints beside the
// callback's (the road of dsbmip's fault) run on dsbmip in the data suites
// and on rentacar, whose faults were on the callback's road, in the long
// form (Larger/, label "long").
class LazyCallbackRoadsMiplib : public LazyRoadsMiplib {
 protected:
  void callback_roads(Given given) {
    std::vector<RoadCase> cases;
    for (int preind : {1, 0})
      for (int threads : {1, 4}) cases.push_back({given, preind, 0, threads});
    roads(cases);
  }
};
class LazyAndCallbackRoadsMiplib : public LazyCallbackRoadsMiplib {};

TEST_P(LazyCallbackRoadsMiplib, RowsFromTheCallbackInTheUsersColumnsKeepTheOptimum) {
  callback_roads(Given::LazyCallback);
}

TEST_P(LazyAndCallbackRoadsMiplib, SameRowsAsLazyConstraintsAndFromTheCallbackKeepTheOptimum) {
  callback_roads(Given::LazyAndLazyCallback);
}

INSTANTIATE_TEST_SUITE_P(Models, LazyCallbackRoadsMiplib, ::testing::Values("rentacar", "dsbmip"));
INSTANTIATE_TEST_SUITE_P(Models, LazyAndCallbackRoadsMiplib, ::testing::Values("dsbmip"));
INSTANTIATE_TEST_SUITE_P(Larger, LazyAndCallbackRoadsMiplib, ::testing::Values("rentacar"));

// Every road on five models of different kinds (pure binary, fixed-charge
// with continuous flows, set covering) in the data suites; the models of
// the longer searches (fixnet6 and p0548 about 90 s of the suite's 200 on
// two processors, the next five about 60 s more) take the same roads in the
// long form, run on request (label "long").
INSTANTIATE_TEST_SUITE_P(Models, LazyRoadsMiplib, ::testing::Values("gr4x6", "egout", "p0282", "p0033", "stein27"));
INSTANTIATE_TEST_SUITE_P(Larger, LazyRoadsMiplib,
                         ::testing::Values("fixnet6", "p0548", "misc03", "p0201", "rgn", "mod010", "dcmulti"));

// ---- paths that offer points ------------------------------------------------------

// The last rows of a model moved into lazy constraints, and a point that
// satisfies the other rows but not the moved ones (the optimum of the model
// without them) given as a MIP start at each effort level; populate,
// polishing from the first incumbent and the solution pool of the search
// beside it. No point any path offers may become an incumbent or a pool
// solution while it violates a lazy row: every point the incumbent
// callback is shown and every pool solution satisfies every row of the
// file, and the search ends at the published optimum.
enum class Offer { Populate, Polish, Pool, Start };

struct OfferCase {
  const char *name;
  Offer offer;
  int level;  // of the MIP start
};

const OfferCase kOffers[] = {
    {"populate", Offer::Populate, 0},
    {"polishing from the first incumbent", Offer::Polish, 0},
    {"the solution pool of the search", Offer::Pool, 0},
    {"MIP start, level auto", Offer::Start, VNT_MIPSTART_AUTO},
    {"MIP start, level check feasibility", Offer::Start, VNT_MIPSTART_CHECKFEAS},
    {"MIP start, level solve fixed", Offer::Start, VNT_MIPSTART_SOLVEFIXED},
    {"MIP start, level solve MIP", Offer::Start, VNT_MIPSTART_SOLVEMIP},
    {"MIP start, level repair", Offer::Start, VNT_MIPSTART_REPAIR},
};

class LazyOffersMiplib : public LazyMiplib {};

TEST_P(LazyOffersMiplib, NoPointViolatingALazyRowIsKept) {
  ASSERT_NO_FATAL_FAILURE(read_both());
  if (IsSkipped()) return;
  // The optimum without the moved rows.
  const Rows moved = take_last_rows(all);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  std::vector<double> start(size_t(all.n));
  ASSERT_EQ(VNTgetx(env, lp, start.data(), 0, all.n - 1), 0);
  ASSERT_GT(moved.violation(start.data()), 1e-3) << "the start must violate a moved row";
  std::vector<int> cols(size_t(all.n));
  for (int j = 0; j < all.n; ++j) cols[size_t(j)] = j;
  const double tol = 1e-6 * std::max(1.0, std::fabs(optimum));
  for (const OfferCase &c : kOffers)
    for (int preind : {1, 0}) {
      SCOPED_TRACE(testing::Message() << c.name << ", PREIND " << preind);
      TearDown();
      SetUp();
      read();
      take_last_rows(all);
      add_rows(VNTaddlazyconstraints, moved);
      results.clear();
      IncCheck h;
      h.model = &model;
      ASSERT_EQ(VNTsetincumbentcallbackfunc(env, check_incumbent, &h), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
      ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-9), 0);
      ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 300), 0);
      int ret = 0;
      switch (c.offer) {
        case Offer::Populate:
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_POPULATELIM, 10), 0);
          ret = VNTpopulate(env, lp);
          break;
        case Offer::Polish:
          ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_POLISHAFTERINTSOL, 1), 0);
          ret = VNTmipopt(env, lp);
          break;
        case Offer::Pool: ret = VNTmipopt(env, lp); break;
        case Offer::Start: {
          const int beg = 0;
          ASSERT_EQ(VNTaddmipstarts(env, lp, 1, all.n, &beg, cols.data(), start.data(), &c.level, nullptr), 0);
          ret = VNTmipopt(env, lp);
          break;
        }
      }
      ASSERT_EQ(VNTsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
      ASSERT_EQ(ret, 0);
      const int stat = VNTgetstat(env, lp);
      EXPECT_NE(stat, VNTMIP_INFEASIBLE);
      std::vector<double> x(size_t(all.n));
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, all.n - 1), 0);
      // Populate may reach its solution limit before the optimum is proven:
      // its incumbent is then no better than the optimum (a point past it
      // would break a row).
      const double sense = VNTgetobjsen(env, lp);
      if (c.offer == Offer::Populate && stat == VNTMIP_POPULATESOL_LIM) {
        EXPECT_GE(sense * model.objective(x.data()), sense * optimum - tol);
      } else {
        EXPECT_NEAR(model.objective(x.data()), optimum, tol) << "status " << stat;
      }
      EXPECT_LE(model.violation(x.data()), 1e-6);
      EXPECT_LE(model.fractionality(x.data()), 1e-5);
      EXPECT_GT(h.shown, 0);
      EXPECT_LE(h.worst, 1e-6);
      const int pooled = VNTgetsolnpoolnumsolns(env, lp);
      EXPECT_GE(pooled, 1);
      for (int k = 0; k < pooled; ++k) {
        ASSERT_EQ(VNTgetsolnpoolx(env, lp, k, x.data(), 0, all.n - 1), 0);
        EXPECT_LE(model.violation(x.data()), 1e-6) << "pool solution " << k;
        EXPECT_LE(model.fractionality(x.data()), 1e-5) << "pool solution " << k;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, LazyOffersMiplib, ::testing::Values("p0033", "gr4x6", "p0201", "rgn"));

// Cover cuts of p0033's knapsack rows from a user-cut callback (cb_covers.h).
// The cut families the callback tests switch off, so that only the
// callback's covers act.
constexpr int kCutFamilies[] = {VNT_PARAM_COVERS,  VNT_PARAM_GUBCOVERS, VNT_PARAM_FLOWCOVERS,   VNT_PARAM_MIRCUTS,
                                VNT_PARAM_CLIQUES, VNT_PARAM_IMPLBD,    VNT_PARAM_FLOWPATHS,    VNT_PARAM_ZEROHALFCUTS,
                                VNT_PARAM_MCFCUTS, VNT_PARAM_FRACCUTS,  VNT_PARAM_DISJCUTS};

class CutCallbackMiplib : public LazyMiplib {
 protected:
  // The callback on the rows of the model read, and the settings: the cut
  // families off, no heuristics, the callback in the user's columns.
  void cover_setup(CoverCb &h, const Rows &all, int preind) {
    h.rows = &all;
    h.ctype.resize(size_t(all.n));
    ASSERT_EQ(VNTgetctype(env, lp, h.ctype.data(), 0, all.n - 1), 0);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    for (int p : kCutFamilies) ASSERT_EQ(VNTsetintparam(env, p, -1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0), 0);
  }
  // The published optimum, at a point the model's own rows accept.
  void expect_optimum(const Rows &all) {
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, optimum, 1e-6);
    std::vector<double> x(size_t(all.n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, all.n - 1), 0);
    EXPECT_LE(all.violation(x.data()), 1e-6);
  }
};

TEST_P(CutCallbackMiplib, CoverCutsFromTheCallbackRaiseTheRootBound) {
  for (int preind : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "PREIND " << preind);
    double bound[2] = {0, 0};
    for (int with : {0, 1}) {
      read();
      const Rows all = rows_of();
      CoverCb h;
      ASSERT_NO_FATAL_FAILURE(cover_setup(h, all, preind));
      if (with) {
        ASSERT_EQ(VNTsetusercutcallbackfunc(env, cover_cb, &h), 0);
      }
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      ASSERT_EQ(VNTgetbestobjval(env, lp, &bound[with]), 0);
      if (with) {
        EXPECT_EQ(h.status, 0);
        EXPECT_GT(h.added, 0);
        // The cut loop's calls, and one after its last round.
        int last = 0;
        for (int w : h.wherefroms) {
          EXPECT_TRUE(w == VNT_CALLBACK_MIP_CUT_LOOP || w == VNT_CALLBACK_MIP_CUT_LAST) << w;
          last += w == VNT_CALLBACK_MIP_CUT_LAST;
        }
        EXPECT_LE(last, 1);
        // The whole search with the callback keeps the optimum.
        ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 9223372036800000000LL), 0);
        read();
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        ASSERT_NO_FATAL_FAILURE(expect_optimum(all));
        ASSERT_EQ(VNTsetusercutcallbackfunc(env, nullptr, nullptr), 0);
      }
    }
    EXPECT_GT(bound[1], bound[0] + 1e-6);
  }
}

// Covers of the node's knapsacks as local cuts at every node: the search
// keeps the optimum, so no local cover reached a node outside its subtree
// (there it can cut off the optimum). The covers travel with their nodes:
// every node of the subtree of the node that received a cover is solved
// with it, also when another worker takes the node up, and when the node
// went to a node file and came back (a WORKMEM of 2 KB writes the open
// nodes of the one-thread search out from the first dozen on). Rows no open node names any more are
// dropped on the way, so this also checks that none of them was still
// needed. The deterministic parallel search repeats itself: the same nodes
// and covers on a second run.
TEST_P(CutCallbackMiplib, LocalCoversOfTheNodesKeepTheOptimum) {
  const std::string workdir = testing::TempDir();
  long long nodes_first = 0, covers_first = 0;
  for (int nodefiles : {0, 1})
    for (int threads : std::vector<int>{1, 4})
      for (int preind : {1, 0})
        for (int again : {0, 1}) {
          if (again && threads == 1) continue;
          SCOPED_TRACE(testing::Message() << "node files " << nodefiles << " THREADS " << threads << " PREIND "
                                          << preind << " run " << again);
          read();
          const Rows all = rows_of();
          CoverCb h;
          h.local = h.track = true;
          ASSERT_NO_FATAL_FAILURE(cover_setup(h, all, preind));
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
          if (nodefiles) {
            ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_NODEFILEIND, 3), 0);
            ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_WORKMEM, 0.002), 0);
            ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, workdir.c_str()), 0);
          }
          results.clear();
          ASSERT_EQ(VNTsetusercutcallbackfunc(env, cover_cb, &h), 0);
          ASSERT_EQ(VNTmipopt(env, lp), 0);
          ASSERT_EQ(VNTsetusercutcallbackfunc(env, nullptr, nullptr), 0);
          EXPECT_EQ(h.status, 0);
          EXPECT_GT(h.addedbelow, 0);
          EXPECT_GT(h.inside, 0);
          EXPECT_EQ(h.violated, 0) << "of " << h.inside;
          ASSERT_NO_FATAL_FAILURE(expect_optimum(all));
          // (The workers of a parallel search keep this small tree in memory.)
          if (threads == 1) {
            EXPECT_EQ(log().find("Began writing nodes to disk") != std::string::npos, nodefiles == 1);
          }
          if (again) {
            EXPECT_EQ(VNTgetnodecnt(env, lp), nodes_first);
            EXPECT_EQ(h.addedbelow, covers_first);
          }
          nodes_first = VNTgetnodecnt(env, lp);
          covers_first = h.addedbelow;
          ASSERT_EQ(VNTsetdefaults(env), 0);
        }
}

INSTANTIATE_TEST_SUITE_P(Models, CutCallbackMiplib, ::testing::Values("p0033"));

// A user-cut callback that adds, at every call, a row the point never
// violates (sum x <= n): the row is slack, purged and offered again, so the
// root loop must end on its own once no separator is left. The callback
// stops the run after 5000 calls, which would show as status 114.
struct SlackRowCb {
  int n = 0;
  int calls = 0;
  int status = 0;
};

int VNTAPI slack_row_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int *useraction) {
  auto *h = static_cast<SlackRowCb *>(handle);
  *useraction = VNT_CALLBACK_DEFAULT;
  if (++h->calls > 5000) {
    *useraction = VNT_CALLBACK_FAIL;
    return 0;
  }
  std::vector<int> ind(size_t(h->n));
  std::vector<double> val(size_t(h->n), 1.0);
  for (int j = 0; j < h->n; ++j) ind[size_t(j)] = j;
  const int st = VNTcutcallbackadd(env, cbdata, wherefrom, h->n, double(h->n), 'L', ind.data(), val.data(),
                                   VNT_USECUT_PURGE);
  if (st && !h->status) h->status = st;
  return 0;
}

class SlackCutCallbackMiplib : public LazyMiplib {};

TEST_P(SlackCutCallbackMiplib, ARowNeverViolatedEndsTheRootLoop) {
  for (int preind : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "PREIND " << preind);
    read();
    SlackRowCb h;
    h.n = VNTgetnumcols(env, lp);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0), 0);
    ASSERT_EQ(VNTsetusercutcallbackfunc(env, slack_row_cb, &h), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTsetusercutcallbackfunc(env, nullptr, nullptr), 0);
    EXPECT_EQ(h.status, 0);
    EXPECT_LE(h.calls, 5000);
    const int stat = VNTgetstat(env, lp);
    ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, SlackCutCallbackMiplib, ::testing::Values("p0201", "p0033"));

}  // namespace
