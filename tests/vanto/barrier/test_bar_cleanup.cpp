// Clean-up of a barrier run: moving nearly-bound columns onto their bounds
// (allowance, objective test, row kinds, free columns), and the empty form
// of a factor's out-of-core state.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bar_testutil.h"
#include "barrier/bar_cleanup.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_ooc.h"

namespace {

class BarCleanup : public BarEnv {
 protected:
  void TearDown() override {
    bar_work_free(&w, nullptr);
    BarEnv::TearDown();
  }
  barwork *w = nullptr;
};

// One or two columns over rows given by their senses; the point, slacks,
// residuals and objective value are set by the case.
struct push_case {
  const char *name;
  std::string sense;
  std::vector<std::vector<std::pair<int, double>>> cols;
  std::vector<double> obj, lb, ub;
  std::vector<double> x, slack, resid;
  double pobj;
  // Expected after the clean-up.
  std::vector<double> x_after, slack_after, resid_after;
};

TEST_F(BarCleanup, PushToBounds) {
  const push_case cases[] = {
      // S = |min(0, 2 + 0.5)| - 0.5 = -0.5 < ε = 0.5: the slack absorbs the
      // residual.
      {"at its bound, 'L' slack absorbs", "L", {{{0, 1.0}}}, {1}, {0}, {1e20}, {0}, {2}, {0.5}, 0, {0}, {2.5}, {0}},
      {"'G' row absorbs the move", "G", {{{0, 2.0}}}, {0}, {0}, {1e20}, {1e-3}, {3}, {0.5}, 0, {0}, {2.498}, {0}},
      // Moving x0 from 0.1 to 0 raises the 'E' residual by 0.1: S = 0.1 is
      // below ε = 0.2 (the residual sum over one column).
      {"'E' row keeps its slack", "EL", {{{0, 1.0}}}, {0}, {0}, {1e20}, {0.1}, {0, 1}, {0.2, 0}, 0, {0},
       {0, 1}, {0.3, 0}},
      {"all residuals 0: nothing moves", "L", {{{0, 1.0}}}, {0}, {0}, {5}, {1e-9}, {1}, {0}, 0, {1e-9}, {1}, {0}},
      {"free column never moves", "L", {{{0, 1.0}}}, {0}, {-1e20}, {1e20}, {1e-9}, {1}, {1}, 0, {1e-9}, {1}, {1}},
      // Moving up to the upper bound 1 from 0.99 raises c x by 0.01 > 1e-10.
      {"objective would rise", "L", {{{0, 1.0}}}, {1}, {-1e20}, {1}, {0.99}, {5}, {1}, 0, {0.99}, {5}, {1}},
      // The same move with a negative cost lowers the objective and goes.
      {"upper bound, objective falls", "L", {{{0, 1.0}}}, {-1}, {-1e20}, {1}, {0.99}, {5}, {1}, 0, {1},
       {5.99}, {0}},
      // The lower side is tried first and taken; the move from there to the
      // upper bound 4 would leave a residual of 1.5 > ε = 1.
      {"lower side first", "L", {{{0, 1.0}}}, {0}, {0}, {4}, {0.5}, {1}, {1}, 0, {0}, {2.5}, {0}},
      // A move that leaves more residual than the allowance stays put:
      // 'L' slack 0, residual 0 in row 0 (ε = 0.1 / 1 from row 1) and
      // moving x0 up by 0.5 makes |min(0, -0.5)| = 0.5 > 0.1.
      {"residual test fails", "LL", {{{0, 1.0}}}, {0}, {0.5}, {1e20}, {0}, {0, 1}, {0, 0.1}, 0, {0}, {0, 1},
       {0, 0.1}},
  };
  for (const push_case &c : cases) {
    SCOPED_TRACE(c.name);
    bar_lp p;
    p.cols = c.cols;
    p.sense = c.sense;
    p.rhs.assign(c.sense.size(), 1.0);
    p.obj = c.obj;
    p.lb = c.lb;
    p.ub = c.ub;
    w = work_of(build(p));
    ASSERT_EQ(bar_point_create(w, nullptr), 0);
    ASSERT_EQ(bar_iterate_create(env, w, 0), 0);
    const int n = w->view->ncolsall, m = w->view->nrows;
    barpoint *pt = w->point;
    for (int j = 0; j < n; ++j) pt->x[j] = c.x[size_t(j)];
    for (int i = 0; i < m; ++i) pt->x[n + i] = c.slack[size_t(i)], w->iterate->presid[i] = c.resid[size_t(i)];
    pt->pobj = c.pobj;
    bar_push_to_bounds(env, w);
    for (int j = 0; j < n; ++j) EXPECT_NEAR(pt->x[j], c.x_after[size_t(j)], 1e-14) << "column " << j;
    for (int i = 0; i < m; ++i) {
      EXPECT_NEAR(pt->x[n + i], c.slack_after[size_t(i)], 1e-14) << "slack " << i;
      EXPECT_NEAR(w->iterate->presid[i], c.resid_after[size_t(i)], 1e-14) << "residual " << i;
    }
    bar_work_free(&w, nullptr);
  }
}

// A new factor starts with an empty out-of-core state; a reset empties any
// state but keeps the directory name.
TEST_F(BarCleanup, OutOfCoreStateReset) {
  cholfactor *f = nullptr;
  ASSERT_EQ(bar_create_factor(env, &f, 4, 4, 0, 1), 0);
  EXPECT_EQ(f->ooc.block_size, 134217728);
  EXPECT_EQ(f->ooc.window_first, -1);
  EXPECT_EQ(f->ooc.window_end, -1);
  EXPECT_EQ(f->ooc.workstore_size, 0);
  EXPECT_EQ(f->ooc.workstore, nullptr);
  EXPECT_STREQ(f->ooc.dir, "");
  bar_free_factor(&f, nullptr);

  cholooc s;
  std::memset(&s, 0x5a, sizeof s);
  std::strcpy(s.dir, "/tmp/x");
  EXPECT_EQ(bar_ooc_state_reset(&s), 0);
  EXPECT_EQ(s.block_size, 134217728);
  EXPECT_EQ(s.window_first, -1);
  EXPECT_EQ(s.window_end, -1);
  const int64_t sizes[] = {s.capacity,      s.workstore_size, s.nfactor_files, s.nupdate_files,
                           s.factor_size,   s.update_size};
  for (int64_t v : sizes) EXPECT_EQ(v, 0);
  EXPECT_EQ(s.files, nullptr);
  EXPECT_EQ(s.workstore, nullptr);
  EXPECT_EQ(s.panel_buffer, nullptr);
  EXPECT_EQ(s.status, nullptr);
  EXPECT_EQ(s.update_offset, nullptr);
  EXPECT_EQ(s.subtree_size, nullptr);
  EXPECT_STREQ(s.dir, "/tmp/x");
}

}  // namespace
