// Step lengths: the ratio tests over every kind of pair, the homogeneous
// caps and slope rule, equal steps with a diagonal Q, and the run on a
// team of two threads against one.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "bar_testutil.h"
#include "barrier/bar_kernels.h"
#include "barrier/bar_ratio.h"

namespace {

class BarRatio : public BarEnv {
 protected:
  void TearDown() override {
    bar_work_free(&w, nullptr);
    BarEnv::TearDown();
  }
  barwork *w = nullptr;
};

// Columns: x0 in [0, inf), x1 free, x2 in [1, 4]; rows 'E' and 'L'. The
// point is 1 everywhere (x2 = 2 so that both its distances are 1), the
// direction 0.
struct step_case {
  const char *name;
  std::function<void(barpoint *, bariterate *)> set;
  int hsd;
  bool qp;
  double ap, ad;
};

TEST_F(BarRatio, Table) {
  bar_lp p;
  p.cols = {{{0, 1.0}}, {{0, 1.0}, {1, 1.0}}, {{1, 1.0}}};
  p.sense = "EL";
  p.rhs = {1, 1};
  p.obj = {1, 1, 1};
  p.lb = {0, -1e20, 1};
  p.ub = {1e20, 1e20, 4};
  const step_case cases[] = {
      {"increasing direction", [](barpoint *, bariterate *it) { it->dx[0] = it->dz[4] = 1; }, 0, false, 1.05, 1.05},
      {"v = 0 and d < 0", [](barpoint *pt, bariterate *it) { pt->x[0] = 0, it->dx[0] = -1; }, 0, false, 0, 1.05},
      {"'E' rows and free columns never limit",
       [](barpoint *pt, bariterate *it) {
         pt->x[3] = pt->z[3] = 0, it->dx[3] = it->dz[3] = -5;
         it->dx[1] = it->dz[1] = -100;
       },
       0, false, 1.05, 1.05},
      {"shifted lower bound with dτ",
       [](barpoint *, bariterate *it) { it->dx[2] = -1, it->dtau = 1, it->dz[4] = -10; }, 0, false, 0.5, 0.1},
      {"upper slack and its dual", [](barpoint *, bariterate *it) { it->ds[2] = -4, it->dw[2] = -2; }, 0, false, 0.25,
       0.5},
      {"homogeneous τ and κ caps",
       [](barpoint *pt, bariterate *it) { pt->kappa = 1, it->dtau = -2, it->dkappa = -4; }, 1, false, 0.25, 0.25},
      {"homogeneous, dτ and dκ not negative",
       [](barpoint *pt, bariterate *it) { pt->kappa = 1, it->dtau = 0, it->dkappa = 3; }, 1, false, 1.05, 1.05},
      // Longer primal step along which the gap grows: cut to the dual one.
      {"homogeneous positive slope",
       [](barpoint *pt, bariterate *it) { pt->kappa = 1, it->dx[0] = 1, it->dz[4] = -10; }, 1, false, 0.1, 0.1},
      {"homogeneous negative slope keeps the steps",
       [](barpoint *pt, bariterate *it) {
         pt->kappa = 1, pt->x[0] = 100, it->dx[0] = -1, it->dz[4] = -10;
       },
       1, false, 1.05, 0.1},
      {"diagonal Q takes equal steps", [](barpoint *, bariterate *it) { it->dz[4] = -4; }, 0, true, 0.25, 0.25},
  };
  const double qd[3] = {1, 0, 1};
  for (const step_case &c : cases) {
    SCOPED_TRACE(c.name);
    w = work_of(build(p));
    ASSERT_EQ(bar_point_create(w, nullptr), 0);
    ASSERT_EQ(bar_iterate_create(env, w, 0), 0);
    barpoint *pt = w->point;
    bariterate *it = w->iterate;
    for (int k = 0; k < 5; ++k) pt->x[k] = pt->z[k] = 1.0;
    pt->x[2] = 2.0;
    for (int j = 0; j < 3; ++j) pt->s[j] = pt->w[j] = 1.0;
    pt->tau = 1.0;
    it->hsdmode = c.hsd;
    if (c.qp) w->view->qdiag = qd;
    c.set(pt, it);
    double ap = -1, ad = -1;
    ASSERT_EQ(bar_step_lengths(env, w, &ap, &ad), 0);
    EXPECT_DOUBLE_EQ(ap, c.ap);
    EXPECT_DOUBLE_EQ(ad, c.ad);
    EXPECT_EQ(it->alphap, ap);
    EXPECT_EQ(it->alphad, ad);
    w->view->qdiag = nullptr;
    bar_work_free(&w, nullptr);
  }
}

// On a team of two threads the steps equal those of one thread (the
// minimum does not depend on the order), the slices cover every entry once
// and are small enough below 100 entries per thread to run serially, and
// the ticks charged are the same on every run.
TEST_F(BarRatio, TwoThreadsAgreeWithOne) {
  bar_lp p;
  const int m = 60, n = 200;
  const auto u = bar_values(size_t(n) * 3, 0.0, 1.0, 77);
  for (int j = 0; j < n; ++j) {
    p.cols.push_back({{j % m, 1.0 + u[size_t(j)]}, {(7 * j + 3) % m, -1.0}});
    p.lb.push_back(j % 5 == 0 ? -1e20 : (j % 3 == 0 ? -1.0 : 0.0));
    p.ub.push_back(j % 4 == 0 ? 3.0 : 1e20);
    p.obj.push_back(1.0);
  }
  for (int i = 0; i < m; ++i) p.sense += "LGE"[i % 3];
  p.rhs.assign(size_t(m), 1.0);
  w = work_of(build(p));
  ASSERT_EQ(bar_point_create(w, nullptr), 0);
  ASSERT_EQ(bar_iterate_create(env, w, 0), 0);
  const barview *v = w->view;
  barpoint *pt = w->point;
  bariterate *it = w->iterate;
  const size_t N = size_t(v->ncolsall + m);
  auto put = [](double *dst, const std::vector<double> &src) { std::copy(src.begin(), src.end(), dst); };
  put(pt->x, bar_values(N, 0.5, 2.0, 1));
  for (int j = 0; j < v->ncolsall; ++j)
    if (v->lb[j] > -1e20) pt->x[j] += v->lb[j];
  put(pt->z, bar_values(N, 0.5, 2.0, 2));
  put(pt->s, bar_values(size_t(v->ncolsall), 0.5, 2.0, 3));
  put(pt->w, bar_values(size_t(v->ncolsall), 0.5, 2.0, 4));
  put(it->dx, bar_values(N, -3.0, 1.0, 5));
  put(it->dz, bar_values(N, -3.0, 1.0, 6));
  put(it->ds, bar_values(size_t(v->ncolsall), -3.0, 1.0, 7));
  put(it->dw, bar_values(size_t(v->ncolsall), -3.0, 1.0, 8));
  pt->tau = 1.0;
  pt->kappa = 1.0;
  it->dtau = 0.1;
  it->dkappa = 0.2;
  for (int hsd : {0, 1}) {
    SCOPED_TRACE(hsd);
    it->hsdmode = hsd;
    struct res {
      double ap, ad;
      uint64_t ticks;
    };
    auto run = [&](int T) {
      res r{};
      EXPECT_EQ(bar_team_create(w, T), 0);
      EXPECT_EQ(on_team(T, [&](vntenv *e) {
                  const uint64_t before = env_clock(e)->count;
                  EXPECT_EQ(bar_step_lengths(e, w, &r.ap, &r.ad), 0);
                  r.ticks = env_clock(e)->count - before;
                }),
                0);
      bar_team_free(&w->team);
      return r;
    };
    const res one = run(1), a = run(2), b = run(2);
    EXPECT_EQ(a.ap, one.ap);
    EXPECT_EQ(a.ad, one.ad);
    EXPECT_LT(a.ap, 1.05);
    EXPECT_EQ(a.ticks, b.ticks);
  }

  // Slices: disjoint, covering, and serial below 100 entries per thread.
  for (auto [nn, mm, T] : {std::tuple{200, 60, 2}, std::tuple{7, 3, 4}, std::tuple{0, 5, 3}}) {
    int32_t nextc = 0, nextr = 0;
    for (int t = 0; t < T; ++t) {
      int32_t cf, ce, rf, re;
      bar_slices(nn, mm, T, t, &cf, &ce, &rf, &re);
      EXPECT_EQ(cf, std::min(nextc, nn));
      EXPECT_EQ(rf, std::min(nextr, mm));
      nextc = std::max(ce, cf);
      nextr = std::max(re, rf);
    }
    EXPECT_EQ(nextc, nn);
    EXPECT_EQ(nextr, mm);
  }
  ASSERT_EQ(bar_team_create(w, 2), 0);
  EXPECT_TRUE(bar_on_team(w, v));  // 260 entries for 2 threads
  ASSERT_EQ(bar_team_create(w, 3), 0);
  EXPECT_FALSE(bar_on_team(w, v));  // 260 < 300
}

}  // namespace
