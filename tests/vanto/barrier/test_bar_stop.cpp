// The barrier's stopping tests as one decision table on crafted points and
// iterate records: each exit in its order with its message, the tight
// tolerance mode, the callback and the abort test, and the outputs.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <thread>

#include "bar_testutil.h"
#include "barrier/bar_stop.h"
#include "base/env_limits.h"

namespace {

constexpr double INF = 1e20;

class BarStop : public BarEnv {
 protected:
  // Three columns [1, inf), [0, 4], [0, inf) and two rows, or (free_only)
  // two free columns and two equality rows.
  barwork *record(bool free_only = false) {
    bar_lp p;
    if (free_only) {
      p.lb = {-INF, -INF};
      p.ub = {INF, INF};
      p.sense = "EE";
    } else {
      p.lb = {1, 0, 0};
      p.ub = {INF, 4, INF};
      p.sense = "LG";
    }
    for (size_t j = 0; j < p.lb.size(); ++j) {
      p.obj.push_back(1.0);
      p.cols.push_back({{int(j % 2), 1.0}});
    }
    p.rhs = {1, 1};
    barwork *w = work_of(build(p));
    EXPECT_EQ(bar_point_create(w, env_clock(env)), 0);
    EXPECT_EQ(bar_iterate_create(env, w, 0), 0);
    neutral(w);
    return w;
  }
  // A point on which no test fires (standard form).
  static void neutral(barwork *w) {
    barpoint *p = w->point;
    bariterate *it = w->iterate;
    const int n = w->view->ncolsall, m = w->view->nrows;
    for (int k = 0; k < n + m; ++k) p->x[k] = 2.0;
    p->complsum = 1.0;
    p->pobj = 12.0;
    p->dobj = 10.0;
    p->gap = 2.0;
    p->pinf = p->pinfmax = p->dinf = p->dinfmax = p->uinf = p->uinfmax = 1.0;
    p->relpinf = p->reldinf = 1.0;
    p->progress = 1;
    p->xnorm = p->xnormcols = p->ynorm = p->znorm = 1.0;
    p->tau = 1.0;
    p->kappa = 0.0;
    it->hsdmode = 0;
    it->growthbase = 1.0;
    it->ratio0 = 1.0;
    for (auto &h : it->hist)
      for (double &v : h) v = 1e75;
  }
  static void optimal(barwork *w) {
    barpoint *p = w->point;
    p->complsum = 1e-12;
    p->pobj = 10.0 + 1e-12;
    p->gap = 1e-12;
    p->relpinf = p->reldinf = 1e-9;
  }
  // A homogeneous point at iteration 60 whose complementarity and gap have
  // stalled over the last 20 iterations; tau/kappa is 1 and was `earlier`
  // ten iterations ago.
  static void stalled_homogeneous(barwork *w, double earlier) {
    bariterate *it = w->iterate;
    it->hsdmode = 1;
    w->point->kappa = 1.0;
    it->ratiohist[60 % 10] = earlier;
    it->pfeasseen = it->dfeasseen = 1;
    it->hist[0][60 % 20] = 1.0;
    it->hist[1][60 % 20] = 2.0;
  }
  // A homogeneous point whose tau/kappa collapsed (tau 1e-9, kappa 1) with
  // the objectives given.
  static barpoint *collapsed(barwork *w, double pobj, double dobj) {
    w->iterate->hsdmode = 1;
    barpoint *p = w->point;
    p->tau = 1e-9;
    p->kappa = 1.0;
    p->pobj = pobj;
    p->dobj = dobj;
    return p;
  }
  int stop(barwork *w, int64_t k, int64_t npairs = 10) {
    double c, inf, obj;
    return bar_stop_test(env, w, &c, npairs, k, &inf, &obj, 0, &pending, &tolmem, &offtarget);
  }
  int64_t pending = -1;
  double tolmem = 1e-8;
  int offtarget = 0;
};

struct stop_case {
  const char *what;
  std::function<void(vntenv *, barwork *)> set;
  int64_t k, npairs;
  int status;
  const char *message;  // on the results channel, or null for none
};

TEST_F(BarStop, DecisionTable) {
  const stop_case table[] = {
      {"nothing fires", [](vntenv *, barwork *) {}, 3, 10, 0, nullptr},
      {"iteration limit before everything",
       [](vntenv *e, barwork *w) {
         e->bar->BARITLIM = 3;
         optimal(w);
       },
       3, 10, 10, " Barrier iteration limit exceeded.\n"},
      {"limit 0 stops at the first test", [](vntenv *e, barwork *) { e->bar->BARITLIM = 0; }, 0, 10, 10,
       " Barrier iteration limit exceeded.\n"},
      {"optimal", [](vntenv *, barwork *w) { optimal(w); }, 3, 10, 1, nullptr},
      {"optimal by the largest residuals",
       [](vntenv *, barwork *w) {
         optimal(w);
         w->point->relpinf = 1.0;
         w->point->pinfmax = w->point->uinfmax = w->point->dinfmax = 1e-7;
       },
       3, 10, 1, nullptr},
      {"stalled complementarity and gap",
       [](vntenv *, barwork *w) {
         w->iterate->pfeasseen = w->iterate->dfeasseen = 1;
         w->iterate->hist[0][60 % 20] = 1.0;
         w->iterate->hist[1][60 % 20] = 2.0;
       },
       60, 10, 6, nullptr},
      {"stalled infeasibilities (none feasible yet)",
       [](vntenv *, barwork *w) {
         w->iterate->hist[2][60 % 20] = 2.0;
         w->iterate->hist[3][60 % 20] = 1.0;
       },
       60, 10, 6, nullptr},
      {"empty history slot gives ratio 1",
       [](vntenv *, barwork *w) {
         w->iterate->hist[2][60 % 20] = 0.0;
         w->iterate->hist[3][60 % 20] = 0.0;
       },
       60, 10, 6, nullptr},
      {"infeasibility certificate",
       [](vntenv *, barwork *w) {
         optimal(w);
         w->point->gap = 1.0;
         w->point->y[0] = 1.0;
         w->iterate->presid[0] = 1.0;
       },
       5, 10, 3, nullptr},
      {"unboundedness certificate",
       [](vntenv *, barwork *w) {
         optimal(w);
         w->point->gap = 1.0;
         w->iterate->dresid[0] = 1.0;
       },
       5, 10, 2, nullptr},
      {"no certificate before iteration 5",
       [](vntenv *, barwork *w) {
         optimal(w);
         w->point->gap = 1.0;
         w->iterate->dresid[0] = 1.0;
       },
       4, 10, 0, nullptr},
      {"undecided",
       [](vntenv *, barwork *w) {
         optimal(w);
         w->point->gap = 1.0;
       },
       5, 10, 6, " Barrier cannot determine infeasibility.\n"},
      {"a certificate without pairs goes on",
       [](vntenv *, barwork *w) {
         optimal(w);
         w->point->gap = 1.0;
         w->iterate->dresid[0] = 1.0;
       },
       5, 0, 0, nullptr},
      {"unbounded optimal face",
       [](vntenv *e, barwork *w) {
         e->bar->BARGROWTH = 10.0;
         w->iterate->pfeasseen = 1;
         w->point->x[1] = 100.0;
       },
       3, 10, 20, nullptr},
      {"primal objective limit (minimization)",
       [](vntenv *e, barwork *w) {
         e->bar->BAROBJRNG = 100.0;
         w->point->pobj = -200.0;
       },
       3, 10, 21, nullptr},
      {"dual objective limit (minimization)",
       [](vntenv *e, barwork *) {
         e->bar->BAROBJRNG = 5.0;
       },
       3, 10, 22, nullptr},
      {"maximization beyond the range",
       [](vntenv *e, barwork *w) {
         e->bar->BAROBJRNG = 11.0;
         w->view->objsen = -1;
       },
       3, 10, 21, nullptr},
      {"maximization beyond the range but optimal",
       [](vntenv *e, barwork *w) {
         e->bar->BAROBJRNG = 1.0;
         w->view->objsen = -1;
         optimal(w);
       },
       3, 10, 1, nullptr},
      {"the default range is infinite",
       [](vntenv *, barwork *w) {
         w->point->pobj = -1e30;
         w->point->dobj = 1e30;
       },
       3, 10, 0, nullptr},
      {"overflowing norm", [](vntenv *, barwork *w) { w->point->xnorm = 2e75; }, 3, 10, 42, nullptr},
      {"overflowing objective",
       [](vntenv *e, barwork *w) {
         e->bar->BAROBJRNG = 1e80;
         w->point->pobj = 1e76;
       },
       3, 10, 42, nullptr},
      {"column at its lower bound", [](vntenv *, barwork *w) { w->point->x[0] = 1.0; }, 3, 10, 42, nullptr},
      {"homogeneous: optimal",
       [](vntenv *, barwork *w) {
         w->iterate->hsdmode = 1;
         optimal(w);
         w->point->kappa = 1e-3;
       },
       3, 10, 1, nullptr},
      {"homogeneous: no bounded optimum, unbounded",
       [](vntenv *, barwork *w) {
         w->iterate->pfeasseen = 1;
         collapsed(w, -1e3, -2e3);
       },
       3, 10, 2, nullptr},
      // Both objectives away from 0 without a primal feasible point seen: a
      // problem that is infeasible and has a ray (bgindy reversed) ends there
      // too.
      {"homogeneous: a primal ray on no feasible point proves nothing",
       [](vntenv *, barwork *w) {
         collapsed(w, -1e3, -2e3);
       },
       3, 10, 4, nullptr},
      {"homogeneous: no bounded optimum, infeasible", [](vntenv *, barwork *w) { collapsed(w, 0.0, 10.0); }, 3, 10,
       3, nullptr},
      {"homogeneous: a large certificate's dual residual counts relative to its norms",
       [](vntenv *, barwork *w) {
         barpoint *p = collapsed(w, 0.0, 1e3);
         p->dinf = 100.0;  // raw 1e-7: above 1e-8, below 1e-8 (1 + |y| + |z|)
         p->ynorm = 1e3;
       },
       3, 10, 3, nullptr},
      // A certificate is a ray of the direction scaled to unit norm: b'y
      // (or -c'x) must exceed the residual, and the residual must be small
      // beside the norms, not only below an absolute 1e-8.
      {"homogeneous: b'y below the dual residual proves nothing",
       [](vntenv *, barwork *w) {
         barpoint *p = collapsed(w, 0.0, 10.0);
         p->dinf = 100.0;  // raw 1e-7 beside b'y 1e-8
         p->ynorm = 1e3;
       },
       3, 10, 0, nullptr},
      {"homogeneous: b'y within its residual, the primal ray decides",
       [](vntenv *, barwork *w) {
         barpoint *p = collapsed(w, -1e3, 1.0);
         p->dinf = 5.0;  // raw 5e-9 beside b'y 1e-9
       },
       3, 10, 4, nullptr},
      {"homogeneous: a point shrunk with tau, residuals small only absolutely",
       [](vntenv *, barwork *w) {
         barpoint *p = collapsed(w, -1e3, -2e3);
         p->pinf = 5.0;  // raw 5e-9 beside |x| 1e-3
         p->xnorm = p->xnormcols = 1e-3;
       },
       3, 10, 0, nullptr},
      {"homogeneous: a dual residual large for its norms",
       [](vntenv *, barwork *w) {
         barpoint *p = collapsed(w, 0.0, 10.0);
         p->dinf = 100.0;
         p->ynorm = 1.0;
       },
       3, 10, 0, nullptr},
      // The homogeneous point is not normalised: its primal residual counts
      // relative to the norm of x as well. Small only beside |x|, it does
      // not make a primal ray a proof of unboundedness without a feasible
      // point.
      {"homogeneous: the primal residual counts relative to the norm of x",
       [](vntenv *, barwork *w) {
         barpoint *p = collapsed(w, 0.0, 10.0);
         p->pinf = 100.0;
         p->xnorm = 1e6;
       },
       3, 10, 3, nullptr},
      {"homogeneous: a primal residual large for the norm of x",
       [](vntenv *, barwork *w) {
         barpoint *p = collapsed(w, 0.0, 10.0);
         p->pinf = 100.0;
         p->xnorm = 1.0;
       },
       3, 10, 0, nullptr},
      {"homogeneous: a ray beside a small b'y, residual small only beside |x|",
       [](vntenv *, barwork *w) {
         barpoint *p = collapsed(w, -1e6, -0.5);
         p->pinf = 100.0;
         p->xnorm = 1e6;
       },
       3, 10, 4, nullptr},
      {"homogeneous: the same with a primal feasible point seen",
       [](vntenv *, barwork *w) {
         w->iterate->pfeasseen = 1;
         barpoint *p = collapsed(w, -1e6, -0.5);
         p->pinf = 100.0;
         p->xnorm = 1e6;
       },
       3, 10, 2, nullptr},
      {"homogeneous: a primal ray's residual counts relative to the norm of x",
       [](vntenv *, barwork *w) {
         barpoint *p = collapsed(w, -1e3, 0.0);
         p->pinf = 100.0;  // raw 1e-7: above 1e-8, below 1e-8 (1 + |x|)
         p->xnorm = 1e6;
       },
       3, 10, 2, nullptr},
      {"homogeneous: a primal ray's residual large for the norm of x",
       [](vntenv *, barwork *w) {
         barpoint *p = collapsed(w, -1e3, 0.0);
         p->pinf = 100.0;
         p->xnorm = 1.0;
       },
       3, 10, 0, nullptr},
      // An optimal point whose residuals miss their targets in the units
      // before scaling (feasibility and optimality tolerances 1e-6 times
      // max(1, |side|)) goes on, in both forms.
      {"optimal, but a row residual off its target",
       [](vntenv *, barwork *w) {
         optimal(w);
         w->iterate->presid[0] = 2e-6;  // rhs 1
       },
       3, 10, 0, nullptr},
      {"optimal, a row residual within its target",
       [](vntenv *, barwork *w) {
         optimal(w);
         w->iterate->presid[0] = 3e-7;  // half the tolerance is the target
       },
       3, 10, 1, nullptr},
      {"optimal, but an upper-bound residual off its target",
       [](vntenv *, barwork *w) {
         optimal(w);
         w->iterate->uresid[1] = 5e-6;  // u 4
       },
       3, 10, 0, nullptr},
      {"optimal, but a column's dual residual off its target",
       [](vntenv *, barwork *w) {
         optimal(w);
         w->iterate->dresid[2] = 2e-6;  // c 1
       },
       3, 10, 0, nullptr},
      {"homogeneous: optimal, but a row residual off its target",
       [](vntenv *, barwork *w) {
         w->iterate->hsdmode = 1;
         optimal(w);
         w->point->kappa = 1e-3;
         w->iterate->presid[1] = 2e-6;
       },
       3, 10, 0, nullptr},
      // A homogeneous run whose tau/kappa fell by more than a factor 1000
      // over the last ten iterations is heading for a certificate, not
      // stalled.
      {"homogeneous: stalled while tau/kappa falls slowly",
       [](vntenv *, barwork *w) { stalled_homogeneous(w, 10.0); }, 60, 10, 6, nullptr},
      {"homogeneous: not stalled while tau/kappa collapses",
       [](vntenv *, barwork *w) { stalled_homogeneous(w, 1e4); }, 60, 10, 0, nullptr},
      {"homogeneous: frozen tau/kappa",
       [](vntenv *, barwork *w) {
         w->iterate->hsdmode = 1;
         w->point->kappa = 0.5;
         w->iterate->ratiohist[12 % 10] = 2.0;
       },
       12, 10, 42, " Barrier - no progress.\n"},
      {"homogeneous: tau/kappa overflowing",
       [](vntenv *, barwork *w) {
         w->iterate->hsdmode = 1;
         w->point->kappa = 1e-151;
       },
       3, 10, 42, nullptr},
  };
  for (const stop_case &c : table) {
    SCOPED_TRACE(c.what);
    barwork *w = record();
    results.clear();
    c.set(env, w);
    pending = -1;
    tolmem = 1e-8;
    EXPECT_EQ(stop(w, c.k, c.npairs), c.status);
    EXPECT_EQ(count_results(c.message ? c.message : ""), c.message ? 1 : 0);
    if (!c.message) {
      for (const std::string &s : results) EXPECT_EQ(s.find(" Barrier"), std::string::npos) << s;
    }
    EXPECT_EQ(pending, -1);
    env->bar->BARITLIM = PARAM_LONG_ABSENT;
    env->bar->BARGROWTH = 1e12;
    env->bar->BAROBJRNG = 1e20;
  }
}

TEST_F(BarStop, FreeOnlyProblemsAreNeverInfeasibleOrUnbounded) {
  // Equality rows and free columns: no certificate, whatever the residuals.
  for (int64_t k : {5, 60}) {
    barwork *w = record(true);
    optimal(w);
    w->point->gap = 1.0;
    w->point->relpinf = w->point->reldinf = 1.0;
    w->point->y[0] = 1.0;
    w->iterate->presid[0] = 1.0;
    w->iterate->dresid[0] = 1.0;
    w->iterate->hist[2][k % 20] = 1.0;
    w->iterate->hist[3][k % 20] = 1.0;
    const int st = stop(w, k, 0);
    EXPECT_EQ(st, k >= 50 ? 6 : 0) << k;
    optimal(w);
    w->iterate->presid[0] = w->iterate->dresid[0] = 0.0;  // within their targets
    EXPECT_EQ(stop(w, k, 0), 1);
  }
}

TEST_F(BarStop, OutputsObjectiveShiftCallbackAndAbort) {
  barwork *w = record();
  optimal(w);
  w->view->objoffset = -1e10;  // pobj + offset = 0.5: optimality is judged on 1e10
  w->point->pobj = 1e10 + 0.5;
  w->point->dobj = 1e10 + 0.5;
  w->point->gap = 1e-12;
  double c = 0, inf = 0, obj = 0;
  EXPECT_EQ(bar_stop_test(env, w, &c, 10, 3, &inf, &obj, 0, &pending, &tolmem, &offtarget), 1);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "\nWarning:  Barrier optimality criterion affected by large objective shift.\n");
  EXPECT_EQ(c, 1e-12);
  EXPECT_EQ(obj, 0.5);
  EXPECT_EQ(inf, 1.0);
  w->iterate->hsdmode = 1;
  w->point->tau = 0.5;
  w->point->kappa = 1e-3;
  EXPECT_EQ(bar_stop_test(env, w, &c, 10, 3, &inf, &obj, 0, &pending, &tolmem, &offtarget), 1);
  EXPECT_EQ(inf, 0.5);  // tau pinf in the homogeneous form

  // A callback that asks to stop wins over optimality; it sees the problem
  // and the barrier's code.
  struct seen_rec {
    void *data = nullptr;
    int where = -1, ret = 1;
  } seen;
  auto cb = [](VNTCENVptr, void *data, int where, void *h) {
    auto *s = static_cast<seen_rec *>(h);
    s->data = data;
    s->where = where;
    return s->ret;
  };
  ASSERT_EQ(VNTsetlpcallbackfunc(env, cb, &seen), 0);
  results.clear();
  EXPECT_EQ(bar_stop_test(env, w, &c, 10, 3, &inf, &obj, 0, &pending, &tolmem, &offtarget), 13);
  EXPECT_EQ(seen.data, static_cast<void *>(w->lp));
  EXPECT_EQ(seen.where, VNT_CALLBACK_BARRIER);
  EXPECT_TRUE(results.empty());
  seen.ret = 0;
  EXPECT_EQ(bar_stop_test(env, w, &c, 10, 3, &inf, &obj, 0, &pending, &tolmem, &offtarget), 1);
  ASSERT_EQ(VNTsetlpcallbackfunc(env, nullptr, nullptr), 0);
  // The terminate flag: status 13 with its line.
  volatile int flag = 1;
  ASSERT_EQ(VNTsetterminate(env, &flag), 0);
  neutral(w);
  EXPECT_EQ(bar_stop_test(env, w, &c, 10, 3, &inf, &obj, 0, &pending, &tolmem, &offtarget), 13);
  EXPECT_EQ(count_results(" Barrier aborted.\n"), 1);
  ASSERT_EQ(VNTsetterminate(env, nullptr), 0);
  // A time limit already reached: status 11 with its line.
  ASSERT_EQ(env_push_limits_with(env, 0.0, 1e75), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(bar_stop_test(env, w, &c, 10, 3, &inf, &obj, 0, &pending, &tolmem, &offtarget), 11);
  env_pop_limits_with(env);
  EXPECT_EQ(count_results(" Barrier time limit exceeded.\n"), 1);
  // With display 0 the stops are silent.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 0), 0);
  results.clear();
  env->bar->BARITLIM = 0;
  EXPECT_EQ(bar_stop_test(env, w, &c, 10, 3, &inf, &obj, 0, &pending, &tolmem, &offtarget), 10);
  EXPECT_TRUE(results.empty());
}

TEST_F(BarStop, TightModeKeepsGoingWhileMeasuresHalve) {
  env->bar->BAR_TOL_FACTOR = 0.01;  // EPS 1e-10 below the 1e-8 of BAREPCOMP
  barwork *w = record();
  optimal(w);
  barpoint *p = w->point;
  // W = compl / (|dobj| + 1) = 5e-10 / 11: between EPS and half the memory.
  p->complsum = 5e-10 * 11.0;
  p->gap = 1e-14;
  EXPECT_EQ(stop(w, 7), 0);
  EXPECT_EQ(pending, 7);
  EXPECT_EQ(tolmem, 1e-8);
  EXPECT_EQ(stop(w, 8), 0);  // the measure halved the memory
  EXPECT_EQ(pending, 7);
  EXPECT_DOUBLE_EQ(tolmem, 5e-10);
  EXPECT_EQ(stop(w, 9), 1);  // nothing halves it any more
  // Without the factor the same point is accepted at once.
  env->bar->BAR_TOL_FACTOR = 0.0;
  pending = -1;
  tolmem = 1e-8;
  EXPECT_EQ(stop(w, 7), 1);
  EXPECT_EQ(pending, -1);
}

// A NaN in any measure ends the run with 6, also in the tight mode that
// would otherwise accept a point on which nothing tightens, and in the
// homogeneous form.
TEST_F(BarStop, NanMeasureIsNumericalDifficulty) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::function<void(barpoint *)> spoil[] = {
      [=](barpoint *p) { p->complsum = nan; }, [=](barpoint *p) { p->gap = nan; },
      [=](barpoint *p) { p->pinf = nan; },     [=](barpoint *p) { p->dinfmax = nan; },
      [=](barpoint *p) { p->dobj = nan; },
  };
  for (int hsd : {0, 1}) {
    for (bool tight : {false, true}) {
      for (size_t c = 0; c < std::size(spoil); ++c) {
        SCOPED_TRACE(testing::Message() << "hsd " << hsd << " tight " << tight << " case " << c);
        env->bar->BAR_TOL_FACTOR = tight ? 0.01 : 0.0;
        barwork *w = record();
        optimal(w);
        w->iterate->hsdmode = hsd;
        w->point->kappa = 1.0;
        pending = tight ? 3 : -1;
        tolmem = 1e-8;
        spoil[c](w->point);
        EXPECT_EQ(stop(w, 7), 6);
        bar_work_free(&w, nullptr);
      }
    }
  }
}

}  // namespace
