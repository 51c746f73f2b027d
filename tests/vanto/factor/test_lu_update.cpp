// The factor update after a basis change: a run of column replacements
// solves like a fresh factorization; every reason to decline ends in a
// refactorization with the same result; the row-copy rebuilds; the pivot
// check; the timing rule and the choice of the refactorization routine.
#include "lu_update_testutil.h"

#include "base/env.h"
#include "base/util_detclock.h"

template <class T> class LuUpdate : public ::testing::Test {};
TYPED_TEST_SUITE(LuUpdate, lu_variants);

// Up to the update limit every change is absorbed (a row eta each) and the
// factor stays triangular and solves like a fresh factorization; the
// change past the limit refactorizes.
TYPED_TEST(LuUpdate, ReplacementsMatchFreshFactorization) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  struct shape {
    int m, spare;
    unsigned seed;
  };
  for (const shape s : {shape{12, 8, 1}, shape{60, 30, 2}, shape{150, 60, 3}}) {
    SCOPED_TRACE("m = " + std::to_string(s.m));
    std::vector<int> list;
    const upd_colvec cols = upd_columns(s.m, s.spare, s.seed, &list);
    const int limit = 30;  // REINV 31: 30 updates between factorizations
    upd_run<V, P> run(s.m, cols, list, limit + 1, s.seed);
    ASSERT_EQ(run.F()->etas.etamax, limit);
    for (int k = 1; k <= limit; ++k) {
      ASSERT_EQ(run.random_change(), 0);
      ASSERT_EQ(run.F()->updates, k);
      ASSERT_TRUE(upd_check_structure(run.F())) << "after update " << k;
      ASSERT_TRUE(upd_matches_fresh(run, cols, 100 + k)) << "after update " << k;
      ASSERT_EQ(run.F()->row_spike.count + run.F()->col_spike.count, 0);
    }
    EXPECT_GT(run.F()->etas.etacount, 0);
    ASSERT_EQ(run.random_change(), 0);
    EXPECT_EQ(run.F()->updates, 0);
    EXPECT_EQ(run.F()->etas.etacount, 0);
    EXPECT_TRUE(upd_matches_fresh(run, cols, 999));
  }
}

// Every reason to decline an update: the factor is rebuilt (updates 0) and
// solves like a fresh factorization of the new basis.
TYPED_TEST(LuUpdate, DeclinesRefactorize) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  using F = lufactor<V, P>;
  struct reason {
    const char *name;
    int64_t reinv;
    int before;                   // updates made before the one that declines
    void (*arrange)(F *f);        // applied before the declining change
  };
  const reason reasons[] = {
      {"update limit", 5, 4, [](F *) {}},
      {"rejected pivot after 100 updates", 0, 100,
       [](F *f) {
         f->etas.pivotrejected = 1;
         f->avg_update_cost = 1e75;  // keep the timing rule out
       }},
      {"no room in the eta file", 0, 3,
       [](F *f) { f->etas.entrymax = f->etas.entrycap = f->etas.etastart[f->etas.etacount]; }},
      {"U file limit", 0, 3, [](F *f) { f->ucol_limit = f->ucol_len + f->col_spike.count; }},
  };
  for (const reason &r : reasons) {
    SCOPED_TRACE(r.name);
    std::vector<int> list;
    const upd_colvec cols = upd_columns(40, 20, 11, &list);
    upd_run<V, P> run(40, cols, list, r.reinv, 11);
    for (int k = 0; k < r.before; ++k) {
      ASSERT_EQ(run.random_change(), 0);
      ASSERT_EQ(run.F()->updates, k + 1) << "update " << k << " was not absorbed";
      if (r.before > 60) run.F()->avg_update_cost = 1e75;
    }
    ASSERT_TRUE(upd_matches_fresh(run, cols, 5));
    int c, q;
    double alpha;
    ASSERT_TRUE(run.pick(&c, &q, &alpha));
    int st = 0;
    lu_check_update_pivot(&run.lp.view, c, q, 0, &st, nullptr, std::fabs(alpha));
    ASSERT_EQ(st, 0);
    r.arrange(run.F());
    EXPECT_EQ(run.change(c, q, alpha), 0);
    EXPECT_EQ(run.F()->updates, 0);
    EXPECT_TRUE(upd_matches_fresh(run, cols, 6));
  }
}

// The rejected-pivot rule starts at update 100: update 99 is still made.
TYPED_TEST(LuUpdate, RejectedPivotRuleStartsAfterHundredUpdates) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  std::vector<int> list;
  const upd_colvec cols = upd_columns(30, 20, 5, &list);
  upd_run<V, P> run(30, cols, list, 0, 5);
  for (int k = 0; k < 99; ++k) {
    run.F()->avg_update_cost = 1e75;
    ASSERT_EQ(run.random_change(), 0);
  }
  run.F()->etas.pivotrejected = 1;
  run.F()->avg_update_cost = 1e75;
  ASSERT_EQ(run.random_change(), 0);
  EXPECT_EQ(run.F()->updates, 100);
  run.F()->avg_update_cost = 1e75;
  ASSERT_EQ(run.random_change(), 0);
  EXPECT_EQ(run.F()->updates, 0);
}

// The U file grows by the predictive rule when it is full, and a failed
// growth declines the update and stops the hint from growing.
TYPED_TEST(LuUpdate, UFileGrowth) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  std::vector<int> list;
  const upd_colvec cols = upd_columns(40, 20, 21, &list);
  {
    upd_run<V, P> run(40, cols, list, 0, 21);
    auto *f = run.F();
    f->ucol_capacity = f->ucol_len;  // full: the next non-empty spike grows it
    const int64_t H = run.lp.view.ufile_hint;
    int c, q;
    double alpha;
    ASSERT_TRUE(run.pick(&c, &q, &alpha));
    ASSERT_EQ(run.change(c, q, alpha), 0);
    ASSERT_EQ(f->updates, 1);
    // n = 0 under the automatic limit: 100 updates of the shortfall plus the hint.
    EXPECT_GT(run.lp.view.ufile_hint, H);
    EXPECT_GE(int64_t(f->ucol_capacity), int64_t(f->ucol_len));
    EXPECT_TRUE(upd_matches_fresh(run, cols, 1));
  }
  {
    upd_run<V, P> run(40, cols, list, 0, 22);
    auto *f = run.F();
    f->ucol_capacity = f->ucol_len;
    const int64_t H = run.lp.view.ufile_hint;
    int c, q;
    double alpha;
    ASSERT_TRUE(run.pick(&c, &q, &alpha));
    int st = 0;
    lu_check_update_pivot(&run.lp.view, c, q, 0, &st, nullptr, std::fabs(alpha));
    // The growth is the first allocation of the update.
    mem_test_fail_at(1);
    const int r = lu_replace_column(nullptr, f, c, &run.lp.view.ufile_hint, &run.lp.view.rowfile_growth, alpha);
    mem_test_fail_at(0);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(run.lp.view.ufile_hint, H);
    EXPECT_EQ(int64_t(f->size_limit), H);
  }
}

// The row copy runs out of room: the first rebuild takes the L file out of
// the shared block, a later one grows the block; solves stay right.
TYPED_TEST(LuUpdate, RowCopyRebuilds) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  std::vector<int> list;
  const upd_colvec cols = upd_columns(50, 30, 31, &list);
  upd_run<V, P> run(50, cols, list, 0, 31);
  auto *f = run.F();
  ASSERT_EQ(f->lsep_index, nullptr);
  ASSERT_LT(f->rowfile_limit + 1, f->rowfile_capacity) << "the basis needs an L file";
  const double g0 = run.lp.view.rowfile_growth;
  // No room left above the rows: the first row that must move fails.
  int moved = 0;
  for (int k = 0; k < 40 && !f->lsep_index; ++k) {
    f->rowfile_limit = f->rowfile_last;
    ASSERT_EQ(run.random_change(), 0);
    ++moved;
  }
  ASSERT_NE(f->lsep_index, nullptr) << "no rebuild happened";
  EXPECT_EQ(f->l_index, f->lsep_index);
  EXPECT_EQ(f->rowfile_limit, f->rowfile_capacity - 1);
  EXPECT_GT(f->updates, 0);
  EXPECT_TRUE(upd_check_structure(f));
  EXPECT_TRUE(upd_matches_fresh(run, cols, 2));
  // Now the block itself grows.
  const P cap = f->rowfile_capacity;
  for (int k = 0; k < 40 && f->rowfile_capacity == cap; ++k) {
    f->rowfile_limit = f->rowfile_last;
    ASSERT_EQ(run.random_change(), 0);
  }
  EXPECT_GT(f->rowfile_capacity, cap);
  EXPECT_GT(run.lp.view.rowfile_growth, g0);
  EXPECT_TRUE(upd_check_structure(f));
  EXPECT_TRUE(upd_matches_fresh(run, cols, 3));
  (void)moved;
}

// The pivot check: thresholds on the pivot, the row spike ratio and the
// column spike; a status set beforehand marks the file rejected; the
// spikes it computed stay only for an accepted change without release.
TYPED_TEST(LuUpdate, PivotCheck) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  // Slack basis on 12 rows: U is empty, so every row spike is the unit
  // entry and the column spike is the column itself.
  const int m = 12;
  upd_colvec cols{{{0, 1e8}}, {{1, 1.5e8}}, {{2, 1.0}, {3, 1.0}}};
  std::vector<int> list;
  for (int r = 0; r < m; ++r) list.push_back(3 + r);
  struct row {
    const char *name;
    double p;
    int q;
    int preset;
    int release;
    int want;
    bool keeps;
  };
  const row rows[] = {
      {"pivot 1e-13", 1e-13, 2, 0, 0, 9003, false},
      {"pivot 5e-9: ratio 2e8", 5e-9, 2, 0, 0, 9003, false},
      {"pivot 1e-8: ratio exactly 1e8", 1e-8, 2, 0, 0, 0, true},
      {"column spike entry 1e8", 1.0, 0, 0, 0, 0, true},
      {"column spike entry 1.5e8", 1.0, 1, 0, 0, 9003, false},
      {"status set beforehand", 1.0, 2, 7, 0, 7, false},
      {"release", 1.0, 2, 0, 1, 0, false},
  };
  for (const row &t : rows) {
    SCOPED_TRACE(t.name);
    upd_run<V, P> run(m, cols, list, 0, 1);
    auto *f = run.F();
    int st = t.preset;
    lu_check_update_pivot(&run.lp.view, 2, t.q, t.release, &st, nullptr, t.p);
    EXPECT_EQ(st, t.want);
    EXPECT_EQ(f->etas.pivotrejected, t.want != 0 ? 1 : 0);
    EXPECT_EQ(f->row_spike.count > 0, t.keeps);
    EXPECT_EQ(f->col_spike.count > 0, t.keeps);
  }
}

// Timing rule under the automatic limit: never right after a factorization
// nor at 60 updates; at 61 updates a rising modelled cost refactorizes,
// when the factor's work is measured only if the work of the last
// iterations on the tick clock also exceeds the mean since the
// factorization began; when it does not refactorize the fill sum advances.
TYPED_TEST(LuUpdate, TimingRule) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  std::vector<int> list;
  const upd_colvec cols = upd_columns(30, 20, 41, &list);
  enum class ticks { unmeasured, rising, falling };
  struct row {
    int updates;
    double prev_cost;
    ticks measured;
    bool refactor;
  };
  const row rows[] = {
      {0, 1e75, ticks::unmeasured, false},  {60, 0.0, ticks::unmeasured, false},
      {61, 0.0, ticks::unmeasured, true},   {61, 1e75, ticks::unmeasured, false},
      {61, 0.0, ticks::rising, true},       {61, 0.0, ticks::falling, false},
      {61, 1e75, ticks::rising, false},     {60, 0.0, ticks::rising, false},
  };
  for (const row &t : rows) {
    static const char *const names[] = {"unmeasured", "rising", "falling"};
    SCOPED_TRACE("updates " + std::to_string(t.updates) + ", ticks " + names[int(t.measured)]);
    upd_run<V, P> run(30, cols, list, 0, 41);
    auto *f = run.F();
    if (t.updates == 0) {
      EXPECT_EQ(f->avg_update_cost, 1e75);
    }
    f->updates = t.updates;
    f->avg_update_cost = t.prev_cost;
    if (t.measured == ticks::unmeasured) {
      f->tick_valid = 0;
    } else {
      // The factorization began 62 iterations' worth of 1e9 ticks ago; the
      // window's iterations took 1.5e9 (rising) or 0.5e9 (falling) each.
      detclock *clock = env_clock(run.ce.env);
      detclock_set(clock, clock->count + (uint64_t(1) << 40));
      const uint64_t now = clock->count, unit = 1000000000;
      const int k = t.updates + 1;
      f->tick_valid = 1;
      f->tick_base = now - uint64_t(k) * unit;
      const uint64_t per = t.measured == ticks::rising ? unit + unit / 2 : unit / 2;
      f->tick_ring[k % LU_TICK_WINDOW] = now - uint64_t(LU_TICK_WINDOW) * per;
    }
    int c, q;
    double alpha;
    ASSERT_TRUE(run.pick(&c, &q, &alpha));
    int st = 0;
    lu_check_update_pivot(&run.lp.view, c, q, 0, &st, nullptr, std::fabs(alpha));
    // The net fill this change adds, as the update counts it.
    const int E = f->step_row[f->col_step[c]];
    const double add = double(f->row_spike.count) - double(f->ucol_end[c] - f->ucol_start[c]) -
                       double(f->row_end[E] - f->row_start[E]) + double(f->col_spike.count);
    const double fill0 = f->fill_sum, net0 = f->net_fill;
    ASSERT_EQ(run.change(c, q, alpha), 0);
    EXPECT_EQ(f->updates == 0, t.refactor);
    if (t.refactor) {
      EXPECT_EQ(f->etas.etacount, 0);
    } else {
      EXPECT_DOUBLE_EQ(f->fill_sum, fill0 + net0 + add);
    }
    EXPECT_TRUE(upd_matches_fresh(run, cols, 4));
  }
}

namespace {
struct owner_log {
  std::string called;
  lu_sparselp *lp;
  vntenv *env;
  double u = 0.1;
};
int refactor_of(void *p, const char *who) {
  auto *o = static_cast<owner_log *>(p);
  o->called = who;
  return lu_factor_basis(o->env, &o->lp->view, &o->lp->basis, &o->u, 1, nullptr, 1e-13);
}
}  // namespace

// Which routine rebuilds the factor: after a declined update the QP
// simplex, the dual or the primal optimizer; by the timing rule the method
// of the solution decides, with the plain driver when none applies.
TYPED_TEST(LuUpdate, RefactorizationRoutine) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  struct row {
    const char *name;
    bool by_time;
    int qp_state, qp_problem, dual, method;
    const char *want;  // "" = the plain driver
  };
  const row rows[] = {
      {"declined, QP state and dual state", false, 1, 1, 1, 2, "qp"},
      {"declined, dual state", false, 0, 0, 1, 2, "dual"},
      {"declined, no state", false, 0, 0, 0, 0, "primal"},
      {"timing, QP problem, dual method", true, 0, 1, 1, 2, "qp"},
      {"timing, QP problem, barrier", true, 0, 1, 0, 4, ""},
      {"timing, dual method", true, 0, 0, 1, 2, "dual"},
      {"timing, primal method", true, 0, 0, 0, 1, "primal"},
      {"timing, other method", true, 0, 0, 0, 0, ""},
  };
  std::vector<int> list;
  const upd_colvec cols = upd_columns(25, 15, 51, &list);
  for (const row &t : rows) {
    SCOPED_TRACE(t.name);
    upd_run<V, P> run(25, cols, list, t.by_time ? 0 : 2, 51);
    owner_log log{"", &run.lp, run.ce.env};
    auto &x = run.ctx;
    x.owner = &log;
    x.qp_state = t.qp_state;
    x.qp_problem = t.qp_problem;
    x.pricing.dual_state = t.dual;
    x.method = t.method;
    x.qp_refactor = [](vntenv *, void *o) { return refactor_of(o, "qp"); };
    x.dual_refactor = [](vntenv *, void *o) { return refactor_of(o, "dual"); };
    x.primal_refactor = [](vntenv *, void *o) { return refactor_of(o, "primal"); };
    if (t.by_time) {
      run.F()->updates = 61;
      run.F()->avg_update_cost = 0.0;
      run.F()->tick_valid = 0;  // the model alone decides
    } else {
      ASSERT_EQ(run.random_change(), 0);  // one update, the limit is 1
    }
    ASSERT_EQ(run.random_change(), 0);
    EXPECT_EQ(log.called, t.want);
    EXPECT_EQ(run.F()->updates, 0);
    EXPECT_TRUE(upd_matches_fresh(run, cols, 7));
  }
}

// The update needs an environment: without one it changes nothing.
TEST(LuUpdateEnv, NeedsEnvironment) {
  std::vector<int> list;
  const upd_colvec cols = upd_columns(10, 5, 61, &list);
  upd_run<double, int32_t> run(10, cols, list, 0, 61);
  int c, q;
  double alpha;
  ASSERT_TRUE(run.pick(&c, &q, &alpha));
  run.ctx.leaving = c;
  run.ctx.entering = q;
  run.ctx.alpha = alpha;
  EXPECT_EQ(lu_update_factor(nullptr, &run.lp.view, &run.ctx), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(run.F()->updates, 0);
  EXPECT_EQ(run.F()->etas.etacount, 0);
}
