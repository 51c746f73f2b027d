// The sparse Cholesky factorization on the thread team: both schedulers on
// 1, 2 and 4 threads give the results of the sequential walk, identical
// results and tick counts from run to run, a one-task schedule, and a
// terminate request that abandons the rest of a run.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/mt/thr.h"
#include "base/util_detclock.h"
#include "chol_numeric_testutil.h"
#include "vanto/vanto.h"

namespace {

// Holds one environment and one factor per test. Each call of factor_on sets up the engine again
// and refactors the same f, so a test analyses its matrix once and then compares thread counts and
// schedulers on that one symbolic result.
class CholParallel : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    // The factor goes first, while the environment is still open.
    bar_free_factor(&f, nullptr);
    VNTcloseVANTO(&env);
  }

  struct run_result {
    // Starts at -1 so that a run that never reached the factorization cannot pass for a success.
    int status = -1;
    uint64_t ticks = 0;
    std::vector<double> lval, diag;
  };

  // One numeric factorization on a team of T threads.
  run_result factor_on(int T, cholrequest *req) {
    EXPECT_EQ(chol_setup_engine(env, nullptr, f, nullptr, T), 0);
    EXPECT_EQ(f->engine->nthreads, T);
    struct rec {
      cholrequest *req;
      run_result *out;
    };
    run_result out;
    rec r{req, &out};
    const int st = thr_run_team(
        env, &r,
        [](vntenv *e, void *d) {
          auto *x = static_cast<rec *>(d);
          detclock *c = env_clock(e);
          // The clock keeps counting from run to run, so the cost of this run is the difference of
          // two readings.
          const uint64_t before = c->count;
          x->out->status = bar_factor_numeric(x->req, c);
          x->out->ticks = c->count - before;
          // The job reports success to the team in any case. The factorization's own status
          // travels in out.status, so a terminated run still passes the check on st below.
          return 0;
        },
        T, 1, 0);
    EXPECT_EQ(st, 0);
    // Copies, because the next factor_on overwrites these arrays of f.
    out.lval.assign(f->lval, f->lval + f->lnnz);
    out.diag.assign(f->diag, f->diag + f->dim);
    return out;
  }

  VNTENVptr env = nullptr;
  cholfactor *f = nullptr;
};

// Largest absolute difference over the largest entry of b: {1, 2} against {1, 4} gives 2 / 4 =
// 0.5. The tiny start value of m keeps the division defined when b is all zeros. b must be at
// least as long as a.
double rel_diff(const std::vector<double> &a, const std::vector<double> &b) {
  double d = 0, m = 1e-300;
  for (size_t i = 0; i < a.size(); ++i) {
    d = std::max(d, std::fabs(a[i] - b[i]));
    m = std::max(m, std::fabs(b[i]));
  }
  return d / m;
}

TEST_F(CholParallel, SchedulersAndThreadCountsAgree) {
  const sym_matrix m = grid3_matrix(16, 1e-2, 7);
  ASSERT_EQ(sym_factor_record(env, m, 4, &f), 0);
  ASSERT_GT(f->engine->ntasks, 4);  // subtree tasks and single panels
  sym_source src{&m, f};
  cholrequest req{f, sym_source::column, &src, 0, f->dim};
  const run_result ref = factor_on(1, &req);
  ASSERT_EQ(ref.status, 0);
  for (int chol_scheduler : {0, 1, 2}) {
    env->bar->CHOL_SCHEDULER = chol_scheduler;
    for (int T : {1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << "3036=" << chol_scheduler << " threads=" << T);
      const run_result a = factor_on(T, &req);
      const run_result b = factor_on(T, &req);
      ASSERT_EQ(a.status, 0);
      ASSERT_EQ(b.status, 0);
      // Against the one-thread reference only rounding may differ; the two runs with equal
      // settings must match bit for bit in lval.
      EXPECT_LT(rel_diff(a.lval, ref.lval), 1e-12);
      EXPECT_LT(rel_diff(a.diag, ref.diag), 1e-12);
      EXPECT_EQ(a.lval, b.lval);
      EXPECT_EQ(a.ticks, b.ticks);
      EXPECT_GT(a.ticks, 0u);
    }
  }
  // Checks the factor left by the last run, scheduler 2 on four threads. The solve overwrites x,
  // so b keeps the right-hand side for the residual.
  auto x = std::vector<double>(size_t(m.n), 1.0);
  const auto b = x;
  ldl_solve(f, x);
  EXPECT_LT(sym_residual(m, f, x, b), 1e-12);
}

// Solves with x (and a second vector) on a team of T threads.
struct solve_rec {
  cholfactor *f;
  std::vector<double> *x, *x2;
  uint64_t ticks;
};
// Solves L D L' x = b in place: forward with L, division by the diagonal, backward with L'. A null
// x2 selects the one-vector routines. The backward pass is skipped when the forward pass fails,
// and that status is returned.
int team_solve(vntenv *e, void *d) {
  auto *r = static_cast<solve_rec *>(d);
  detclock *c = env_clock(e);
  const uint64_t before = c->count;
  int st = r->x2 ? chol_forward_solve2(r->f, r->x->data(), r->x2->data(), c) : chol_forward_solve(r->f, r->x->data(), c);
  for (int j = 0; j < r->f->dim; ++j) {
    (*r->x)[size_t(j)] /= r->f->diag[j];
    if (r->x2) (*r->x2)[size_t(j)] /= r->f->diag[j];
  }
  if (st == 0)
    st = r->x2 ? chol_backward_solve2(r->f, r->x->data(), r->x2->data(), c) : chol_backward_solve(r->f, r->x->data(), c);
  r->ticks = c->count - before;
  return st;
}

TEST_F(CholParallel, SolvesOnTheTeamAgreeWithTheSequentialPath) {
  const sym_matrix m = grid3_matrix(16, 1e-2, 5);
  ASSERT_EQ(sym_factor_record(env, m, 4, &f), 0);
  sym_source src{&m, f};
  cholrequest req{f, sym_source::column, &src, 0, f->dim};
  ASSERT_EQ(factor_on(1, &req).status, 0);
  std::vector<double> b(size_t(m.n)), b2(size_t(m.n));
  for (int i = 0; i < m.n; ++i) {
    b[size_t(i)] = std::sin(i + 1.0);
    b2[size_t(i)] = std::cos(3.0 * i);
  }
  auto ref = b;
  ldl_solve(f, ref);
  for (int T : {2, 4}) {
    // Refactors with T so that the engine is set up for the same team size that runs the solves.
    ASSERT_EQ(factor_on(T, &req).status, 0);
    std::vector<uint64_t> ticks;
    for (int rep = 0; rep < 2; ++rep) {
      // The solves work in place, so each gets fresh copies. Both y and x start from b.
      auto x = b, y = b, y2 = b2;
      solve_rec one{f, &x, nullptr, 0}, two{f, &y, &y2, 0};
      // The factorization leaves 1.0 in these flags; without the reset the check below would pass
      // on old values.
      std::fill(f->paneldone, f->paneldone + f->dim, 0.0);  // the team path sets every flag again
      ASSERT_EQ(thr_run_team(env, &one, team_solve, T, 1, 0), 0);
      ASSERT_EQ(thr_run_team(env, &two, team_solve, T, 1, 0), 0);
      EXPECT_LT(rel_diff(x, ref), 1e-12) << T;
      // Exact on purpose: carrying a second vector along must not change a bit of the first.
      EXPECT_EQ(y, x);
      EXPECT_LT(sym_residual(m, f, y2, b2), 1e-12);
      // Visits panel starts only: panelmap[j] is the last column of the panel that starts at j, so
      // a value of 3 at j = 0 leads on to column 4.
      for (int j = 0; j < f->dim; j = f->panelmap[j] + 1) EXPECT_EQ(f->paneldone[j], 1.0);
      ticks.push_back(one.ticks);
    }
    EXPECT_EQ(ticks[0], ticks[1]);
    EXPECT_GT(ticks[0], 0u);
  }
}

TEST_F(CholParallel, OneTaskScheduleOnFourThreads) {
  const sym_matrix m = grid_matrix(8, 1.0, 3);
  ASSERT_EQ(sym_factor_record(env, m, 4, &f), 0);
  ASSERT_EQ(f->engine->ntasks, 1);
  sym_source src{&m, f};
  cholrequest req{f, sym_source::column, &src, 0, f->dim};
  const run_result one = factor_on(1, &req);
  const run_result four = factor_on(4, &req);
  ASSERT_EQ(four.status, 0);
  // A single task leaves no order of updates to vary, so the extra threads must not change even
  // the rounding.
  EXPECT_EQ(four.lval, one.lval);
}

// A column source that asks to stop after a number of columns.
struct stopping_source {
  sym_source inner;
  std::atomic<int> *columns;
  // Counts calls over all threads together, not per thread.
  int stopat;
  volatile int *flag;
  static void column(const void *s, int32_t j, double *dense, detclock *c) {
    const auto *x = static_cast<const stopping_source *>(s);
    sym_source::column(&x->inner, j, dense, c);
    // fetch_add returns the count before this call, so with stopat 5 the call that reads 4 raises
    // the flag. The equality makes one call do it, after its column has been delivered; other
    // threads may still fetch columns past that point.
    if (x->columns->fetch_add(1) + 1 == x->stopat) __atomic_store_n(x->flag, 1, __ATOMIC_RELAXED);
  }
};

TEST_F(CholParallel, TerminateAbandonsTheRunAndTheNextStartsClean) {
  const sym_matrix m = grid3_matrix(16, 1e-2, 7);
  ASSERT_EQ(sym_factor_record(env, m, 4, &f), 0);
  volatile int flag = 0;
  // The environment now refers to a local variable, which is why the test ends by setting the
  // pointer back to null.
  ASSERT_EQ(VNTsetterminate(env, &flag), 0);
  std::atomic<int> columns{0};
  stopping_source src{{&m, f}, &columns, m.n / 3, &flag};
  cholrequest req{f, stopping_source::column, &src, 0, f->dim};
  for (int chol_scheduler : {1, 2}) {
    env->bar->CHOL_SCHEDULER = chol_scheduler;
    columns = 0;
    flag = 0;
    const run_result stopped = factor_on(4, &req);
    EXPECT_EQ(stopped.status, VNT_STAT_ABORT_USER);
    // Panels after the stop were abandoned, never factored.
    int abandoned = 0;
    // A negative flag marks an abandoned panel, 1.0 a finished one; each comparison adds 0 or 1.
    for (int j = 0; j < f->dim; j = f->panelmap[j] + 1) abandoned += f->paneldone[j] < 0;
    EXPECT_GT(abandoned, 0);
    EXPECT_LT(columns.load(), m.n);
    flag = 0;
    // Counting resumes above stopat, so the equality test in the source cannot hit again.
    columns = m.n + 1;  // no further stop
    const run_result again = factor_on(4, &req);
    EXPECT_EQ(again.status, 0);
    // The abandoned marks of the stopped run must all have been replaced.
    for (int j = 0; j < f->dim; j = f->panelmap[j] + 1) EXPECT_EQ(f->paneldone[j], 1.0);
    auto x = std::vector<double>(size_t(m.n), 1.0);
    const auto b = x;
    ldl_solve(f, x);
    EXPECT_LT(sym_residual(m, f, x, b), 1e-12);
  }
  ASSERT_EQ(VNTsetterminate(env, nullptr), 0);
}

}  // namespace
