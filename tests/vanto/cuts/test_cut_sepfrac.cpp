// Fractional (Gomory) cut separator on small solved LPs: cuts from tableau
// rows that hold at every integer point, the candidate and generation
// rules, bound tightening by penalties, extended cuts from indicators, and
// the progress callback with its stop.
#include <cmath>
#include <vector>

#include "cut_testutil.h"
#include "cut_ws_testutil.h"
#include "cuts/cut_sepcore.h"
#include "cuts/cut_sepprogress.h"
#include "mip/mip_branch.h"
#include "mip/mip_node.h"
#include "mip/mip_searchctx.h"

namespace {

struct FracFixture : CutEnv {
  VNTLPptr lp = nullptr;
  WsHolder h;
  cutpoolpart *dst = nullptr;
  std::vector<int32_t> rows;
  std::vector<double> frac;

  // Solves max obj x over the model as an LP and loads the workspace at its
  // optimum (rows from nmodel on are cut rows).
  void solve(const WsModel &md, const std::vector<double> &obj, int32_t nmodel = -1) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "frac");
    ASSERT_EQ(st, 0);
    const int32_t n = md.n();
    std::vector<double> c(obj);
    for (double &v : c) v = -v;
    ASSERT_EQ(VNTnewcols(env, lp, n, c.data(), md.lb.data(), md.ub.data(), nullptr, nullptr), 0);
    for (const WsRow &r : md.rows) {
      std::vector<int> ind;
      std::vector<double> val;
      for (int32_t j = 0; j < n; ++j)
        if (r.a[size_t(j)] != 0) {
          ind.push_back(j);
          val.push_back(r.a[size_t(j)]);
        }
      int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &r.rhs, &r.sense, &beg, ind.data(), val.data(), nullptr,
                           nullptr),
                0);
    }
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    std::vector<double> x(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    h.load(md, x, nmodel);
    dst = part(1);
    rows.assign(size_t(md.m()), -1);
    frac.assign(size_t(md.m()), 0.0);
    int32_t cnt = 0;
    ASSERT_EQ(cut_frac_candidates(env, lp, md.ctype.c_str(), 1e-5, rows.data(), frac.data(), &cnt), 0);
    rows.resize(size_t(cnt));
    frac.resize(size_t(cnt));
  }
  cutfracargs args() {
    cutfracargs a;
    a.env = env;
    a.lp = lp;
    a.ws = h.ws;
    a.part = dst;
    a.fraccuts = 2;
    a.cands.count = int32_t(rows.size());
    a.cands.row = rows.data();
    a.cands.frac = frac.data();
    return a;
  }
// The stored cuts of p as dense rows over the structural columns (slacks
// are eliminated before storing).
  static std::vector<std::pair<std::vector<double>, double>> stored(cutpoolpart *p, int32_t n) {
  std::vector<std::pair<std::vector<double>, double>> out;
  for (int32_t k = 0;; ++k) {
    StoredCut s = at(p, k);
    if (s.type < 0) break;
    std::vector<double> d(size_t(n), 0.0);
    for (size_t t = 0; t < s.ind.size(); ++t) {
      EXPECT_LT(s.ind[t], n);
      if (s.ind[t] < n) d[size_t(s.ind[t])] = s.val[t];
    }
    out.emplace_back(d, s.rhs);
  }
  return out;
}
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    CutEnv::TearDown();
  }
};

const WsModel k_triangle = {"II", {0, 0}, {10, 10}, {{{3, 2}, 'L', 6}, {{-3, 2}, 'L', 0}}};

TEST_F(FracFixture, GomoryCutsHoldAtEveryIntegerPointAndCutOffTheVertex) {
  // max x2: LP vertex (1, 1.5), integer optimum 1.
  solve(k_triangle, {0, 1});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(frac[0], 0.5);
  int32_t added = 0;
  int64_t nz = 0;
  ASSERT_EQ(cut_frac_separate(args(), 10, 1000, &added, &nz), 0);
  ASSERT_EQ(added, 1);
  auto cuts = stored(dst, 2);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(at(dst, 0).type, 4);
  const auto &[a, rhs] = cuts[0];
  EXPECT_GT(a[0] * 1 + a[1] * 1.5, rhs + 1e-6);
  for (int x1 = 0; x1 <= 10; ++x1)
    for (int x2 = 0; x2 <= 10; ++x2)
      if (3 * x1 + 2 * x2 <= 6 && -3 * x1 + 2 * x2 <= 0) {
        EXPECT_LE(a[0] * x1 + a[1] * x2, rhs + 1e-9) << x1 << "," << x2;
      }
}

TEST_F(FracFixture, BudgetsFractionalPartsAndGap) {
  solve(k_triangle, {0, 1});
  struct Case {
    const char *what;
    int32_t maxcuts;
    double f;
    double gap;
    int32_t want;
  };
  const Case cases[] = {
      {"cut budget 0", 0, 0.5, 1e75, 0},
      {"basic value 2.9995", 10, 0.9995, 1e75, 0},
      {"fraction 0.0005", 10, 0.0005, 1e75, 0},
      {"node at the cutoff", 10, 0.5, 0.0, 0},
      {"usable", 10, 0.5, 1e75, 1},
  };
  for (const Case &c : cases) {
    frac[0] = c.f;
    cutfracargs a = args();
    a.gap = c.gap;
    a.part = part(1);
    uint64_t t0 = env_clock(env)->count;
    int32_t added = -1;
    int64_t nz = -1;
    ASSERT_EQ(cut_frac_separate(a, c.maxcuts, 1000, &added, &nz), 0) << c.what;
    EXPECT_EQ(added, c.want) << c.what;
    if (c.maxcuts == 0) {
      EXPECT_EQ(env_clock(env)->count, t0) << c.what;
      EXPECT_EQ(nz, 0);
    }
  }
}

TEST_F(FracFixture, GenerationLimitsAndLocalCuts) {
  // Row 2 is a cut row that the optimum uses: x1 + x2 <= 2.4 moves the
  // vertex to (0.96, 1.44); both tableau rows involve it.
  WsModel md = k_triangle;
  md.rows.push_back({{1, 1}, 'L', 2.4});
  struct Case {
    int fraccuts;
    int64_t fracpass;
    int32_t gen;
    bool cuts;
  };
  const Case cases[] = {
      {0, 0, 2, false},                         // automatic: generation at most 1
      {0, 5, 2, true},                          // FRACPASS lifts the limit
      {1, 0, 1, true},                          // moderate: at most 1
      {1, 0, 2, false},
      {2, 0, 4, true},                          // aggressive: at most 4
      {2, 0, 5, false},
      {2, 0, CUT_WS_LOCAL_GENERATION, false},   // a local cut of the node: never
  };
  solve(md, {0, 1}, 2);
  ASSERT_EQ(rows.size(), 2u);
  for (const Case &c : cases) {
    h.ws->rgen[2] = c.gen;
    cutfracargs a = args();
    a.fraccuts = c.fraccuts;
    a.fracpass = c.fracpass;
    a.part = part(1);
    int32_t added = 0;
    int64_t nz = 0;
    ASSERT_EQ(cut_frac_separate(a, 10, 1000, &added, &nz), 0);
    EXPECT_EQ(added > 0, c.cuts) << c.fraccuts << " " << c.fracpass << " " << c.gen;
    for (int32_t k = 0; k < added; ++k) {
      EXPECT_EQ(a.part->records[k].generation, c.gen + 1);
    }
  }
}

TEST_F(FracFixture, RoundingPenaltiesOfTheTriangle) {
  // At (1, 1.5) lowering x2 by one unit costs 1 (penalty 0.5 for f = 0.5);
  // raising it has no dual pivot (no finite penalty). A tolerance beyond
  // the fraction gives 0 and 0.
  solve(k_triangle, {0, 1});
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double down = -1, up = -1;
  mipbr_estimate_rounding_penalties(env, lp, 1, rows.data(), frac.data(), &down, 1e-5, &up);
  EXPECT_NEAR(down, 0.5, 1e-9);
  EXPECT_GE(up, 1e20);
  mipbr_estimate_rounding_penalties(env, lp, 1, rows.data(), frac.data(), &down, 0.6, &up);
  EXPECT_EQ(down, 0.0);
  EXPECT_EQ(up, 0.0);
}

TEST_F(FracFixture, PenaltyReachingTheGapTightensTheBoundInsteadOfACut) {
  solve(k_triangle, {0, 1});
  const double down[] = {0.2}, up[] = {3.0};
  for (int root = 1; root >= 0; --root) {
    std::vector<double> outlb = {0, 0}, outub = {10, 10};
    h.ws->ub[1] = 10;
    cutfracargs a = args();
    a.cands.down = down;
    a.cands.up = up;
    a.gap = 2.0;
    a.root = root;
    a.outlb = outlb.data();
    a.outub = outub.data();
    a.part = part(1);
    int32_t added = 0;
    int64_t nz = 0;
    const std::vector<double> lb0(h.ws->lb, h.ws->lb + 2), ub0(h.ws->ub, h.ws->ub + 2);
    ASSERT_EQ(cut_frac_separate(a, 10, 1000, &added, &nz), 0);
    EXPECT_EQ(added, 1);  // the tightening counts as a cut
    EXPECT_EQ(a.part->count, 0);
    EXPECT_EQ(h.ws->ub[1], 1.0);
    // The search's bounds change at the root only.
    EXPECT_EQ(outub[1], root ? 1.0 : 10.0);
    if (root) continue;
    // Below the root the bound goes to the node: its bound-change list and
    // the node LP.
    mipsearchctx ctx{};
    int st = 0;
    ctx.bdchg_a = mip_bdchg_new(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(cut_frac_node_bounds(env, lp, &ctx, h.ws, lb0.data(), ub0.data()), 0);
    ASSERT_EQ(ctx.bdchg_a->length, 1);
    EXPECT_EQ(ctx.bdchg_a->cols[0], 1);
    EXPECT_EQ(ctx.bdchg_a->kinds[0], 'U');
    EXPECT_EQ(ctx.bdchg_a->vals[0], 1.0);
    double ub = 0;
    ASSERT_EQ(VNTgetub(env, lp, &ub, 1, 1), 0);
    EXPECT_EQ(ub, 1.0);
    mip_bdchg_free(&ctx.bdchg_a);
    // The LP back at its optimum for the case below.
    const int j = 1;
    const char u = 'U';
    const double ten = 10;
    ASSERT_EQ(VNTchgbds(env, lp, 1, &j, &u, &ten), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
  }
  // Both penalties reach the gap: both bounds move, they cross, and the
  // separator stops there without a Gomory cut.
  const double both[] = {3.0};
  h.ws->ub[1] = 10;
  cutfracargs a = args();
  a.cands.down = both;
  a.cands.up = both;
  a.gap = 2.0;
  a.part = part(1);
  int32_t added = 0;
  int64_t nz = 0;
  ASSERT_EQ(cut_frac_separate(a, 10, 1000, &added, &nz), 0);
  EXPECT_EQ(added, 2);
  EXPECT_EQ(a.part->count, 0);
  EXPECT_GT(h.ws->lb[1], h.ws->ub[1]);
}

TEST_F(FracFixture, ExtendedGomoryCutFromAnIndicator) {
  // max x + z s.t. x - 4z <= 1, z binary: optimum z = 1, x = 5 with x basic.
  // Indicator z = 1 -> x <= 2 is violated by 3. The cut must hold at every
  // point of the model that satisfies the indicator and cut off the vertex;
  // a linked upper bound of 1e5 gives no cut.
  for (double xub : {1e7, 1e5}) {
    WsModel md = {"CB", {0, 0}, {xub, 1}, {{{1, -4}, 'L', 1}}};
    if (lp) VNTfreeprob(env, &lp);
    solve(md, {1, 1});
    cutindicator ind{1, 1, 0, 'L', 2.0, 0};
    cutfracargs a = args();
    a.cands.count = 0;
    a.ind = &ind;
    a.nind = 1;
    int32_t added = 0;
    int64_t nz = 0;
    ASSERT_EQ(cut_frac_separate(a, 10, 1000, &added, &nz), 0);
    if (xub == 1e5) {
      EXPECT_EQ(added, 0);
      continue;
    }
    ASSERT_EQ(added, 1);
    auto cuts = stored(dst, 2);
    const auto &[c, rhs] = cuts[0];
    EXPECT_GT(c[0] * 5 + c[1] * 1, rhs + 1e-6);
    for (int z = 0; z <= 1; ++z)
      for (double x = 0; x <= 9; x += 0.25) {
        if (x - 4 * z > 1 || (z == 1 && x > 2)) continue;
        EXPECT_LE(c[0] * x + c[1] * z, rhs + 1e-9) << x << "," << z;
      }
  }
}

// Progress under a test clock: the callback sees where-from 108 and its stop
// ends the run with the stop status; lines come after 10 seconds. An
// opportunistic search on several threads waits half a second between
// calls; any other calls at every tick step, wherever the clock stands, so
// that a repeat calls at the same points.
double g_now = 0.0;
double test_now(const vntenv *) { return g_now; }
int g_calls = 0, g_where = 0, g_infost = -1;
double g_frac = -1;
// Asks for the progress fraction of its where-from, then asks to stop.
int stop_cb(VNTCENVptr e, void *cbdata, int wherefrom, void *) {
  ++g_calls;
  g_where = wherefrom;
  const int which = wherefrom == VNT_CALLBACK_MIP_FRACCUT ? VNT_CALLBACK_INFO_FRACCUT_PROGRESS
                                                          : VNT_CALLBACK_INFO_FLOWMIR_PROGRESS;
  g_infost = VNTgetcallbackinfo(e, cbdata, wherefrom, which, &g_frac);
  return 1;
}

TEST_F(FracFixture, ProgressCallbackStopsAndLinesFollowTheClock) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, -1), 0);
  cutprogress p;
  p.now = test_now;
  g_now = 100.0;
  int marker = 0;  // the callback data
  cut_progress_start(&p, env, &marker, CUT_WHEREFROM_FRACCUT, 1, 1, 113);
  // Below the tick step nothing happens.
  EXPECT_EQ(cut_progress_step(&p, 1, 10, "Gomory cuts"), 0);
  ASSERT_EQ(VNTsetinfocallbackfunc(env, stop_cb, nullptr), 0);
  env_clock(env)->count += 20000000;
  g_now = 100.2;  // within 0.5 s: no call yet
  EXPECT_EQ(cut_progress_step(&p, 2, 10, "Gomory cuts"), 0);
  EXPECT_EQ(g_calls, 0);
  env_clock(env)->count += 20000000;
  g_now = 101.0;
  EXPECT_EQ(cut_progress_step(&p, 3, 10, "Gomory cuts"), VNTMIP_ABORT_FEAS);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_where, VNT_CALLBACK_MIP_FRACCUT);
  // The callback saw the fraction of candidates done; the value goes with
  // the call.
  EXPECT_EQ(g_infost, 0);
  EXPECT_DOUBLE_EQ(g_frac, 0.3);
  double d = 0;
  EXPECT_EQ(VNTgetcallbackinfo(env, &marker, 108, VNT_CALLBACK_INFO_FRACCUT_PROGRESS, &d), VNTERR_CALLBACK);
  ASSERT_EQ(VNTsetinfocallbackfunc(env, nullptr, nullptr), 0);
  // The progress line: only after 10 seconds since the start.
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(VNTsetlogfile(env, f), 0);
  env_clock(env)->count += 20000000;
  g_now = 105.0;
  EXPECT_EQ(cut_progress_step(&p, 4, 10, "Gomory cuts"), 0);
  env_clock(env)->count += 20000000;
  g_now = 111.0;
  EXPECT_EQ(cut_progress_step(&p, 5, 10, "Gomory cuts"), 0);
  ASSERT_EQ(VNTsetlogfile(env, nullptr), 0);
  rewind(f);
  char buf[256] = {0};
  size_t got = fread(buf, 1, sizeof(buf) - 1, f);
  fclose(f);
  EXPECT_EQ(std::string(buf, got), "Elapsed time 11.00 sec. for 5 of 10 candidates for Gomory cuts\n");
  // Deterministic: the first tick step calls, with the clock standing.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
  ASSERT_EQ(VNTsetinfocallbackfunc(env, stop_cb, nullptr), 0);
  g_calls = 0;
  cut_progress_start(&p, env, &marker, CUT_WHEREFROM_FRACCUT, 1, 0, 113);
  EXPECT_EQ(cut_progress_step(&p, 1, 10, "Gomory cuts"), 0);
  EXPECT_EQ(g_calls, 0);
  env_clock(env)->count += 20000000;
  EXPECT_EQ(cut_progress_step(&p, 2, 10, "Gomory cuts"), VNTMIP_ABORT_FEAS);
  EXPECT_EQ(g_calls, 1);
  ASSERT_EQ(VNTsetinfocallbackfunc(env, nullptr, nullptr), 0);
}

// A stop asked for by the informational callback ends the separator with
// the stop status the caller chose (113 with an incumbent, else 114), before
// any cut; the callback sees where-from 108 and the fraction done.
TEST_F(FracFixture, CallbackStopEndsTheSeparator) {
  solve(k_triangle, {0, 1});
  ASSERT_EQ(VNTsetinfocallbackfunc(env, stop_cb, nullptr), 0);
  for (int stopstatus : {114, 113}) {
    g_calls = 0;
    g_where = g_infost = -1;
    g_frac = -1;
    cutprogress p;
    p.now = test_now;
    g_now = 200.0;
    cut_progress_start(&p, env, lp, CUT_WHEREFROM_FRACCUT, 1, 0, stopstatus);
    env_clock(env)->count += 20000000;
    g_now = 201.0;
    cutfracargs a = args();
    a.part = part(1);
    a.progress = &p;
    int32_t added = -1;
    int64_t nz = -1;
    EXPECT_EQ(cut_frac_separate(a, 10, 1000, &added, &nz), stopstatus);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(nz, 0);
    EXPECT_EQ(a.part->count, 0);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_where, VNT_CALLBACK_MIP_FRACCUT);
    EXPECT_EQ(g_infost, 0);
    EXPECT_EQ(g_frac, 0.0);
  }
  ASSERT_EQ(VNTsetinfocallbackfunc(env, nullptr, nullptr), 0);
}

}  // namespace
