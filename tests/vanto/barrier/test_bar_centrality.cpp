// Centrality corrections (the band, its edges, the negative-mean switch,
// both pairs of a boxed column, no pairs) and product balancing (the 1 %
// threshold, the half-value rule, the budgets, the row-slack signs), and
// the correction on a team of two threads against one.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bar_testutil.h"
#include "barrier/bar_centrality.h"

namespace {

class BarCentrality : public BarEnv {
 protected:
  void TearDown() override {
    bar_work_free(&w, nullptr);
    BarEnv::TearDown();
  }
  void make(const bar_lp &p) {
    w = work_of(build(p));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(bar_point_create(w, nullptr), 0);
    ASSERT_EQ(bar_iterate_create(env, w, 0), 0);
    w->point->tau = 1.0;
  }
  barwork *w = nullptr;
};

// Six columns with z = 1 and products x·z of 0.1, 10, 100, 0.05, a trial
// product of -199 and 1; column 5 also has an upper pair with product
// 0.02; row 1 ('L') a slack pair with product 1; row 0 is 'E'. The mean
// trial product is negative, so the band comes from mu_t / N = 8 / 8.
TEST_F(BarCentrality, CorrectionBand) {
  bar_lp p;
  for (int j = 0; j < 6; ++j) p.cols.push_back({{0, 1.0}});
  p.cols[0].push_back({1, 1.0});
  p.sense = "EL";
  p.rhs = {1, 1};
  p.obj.assign(6, 1.0);
  p.lb.assign(6, 0.0);
  p.ub = {1e20, 1e20, 1e20, 1e20, 1e20, 10};
  make(p);
  barpoint *pt = w->point;
  bariterate *it = w->iterate;
  const double xs[6] = {0.1, 10, 100, 0.05, 1, 1};
  for (int j = 0; j < 6; ++j) {
    pt->x[j] = xs[j];
    pt->z[j] = 1.0;
    it->theta[j] = 2.0;
  }
  it->dx[4] = -200;  // trial step 1: product -199
  pt->s[5] = 0.02;
  pt->w[5] = 1.0;
  pt->x[7] = pt->z[7] = 1.0;
  int64_t corrected = -1;
  ASSERT_EQ(bar_centrality_correct(env, w, &corrected, 8.0, 0.75, 0.75), 0);
  EXPECT_EQ(corrected, 4);
  // 0.1 and 10 sit on the band's edges; 100 is cut by hi: f = -10/100;
  // 0.05 is raised by 0.05: f = 1; -199 by 199.1 over g = 1.
  const double R[8] = {0, 0, -0.1, 1, 199.1, 0, 0, 0}, q[8] = {0, 0, 0.2, -2, -398.2, 8, 0, 0};
  for (int k = 0; k < 8; ++k) {
    EXPECT_NEAR(it->corrlo[k], R[k], 1e-12 * std::fabs(R[k])) << k;
    EXPECT_NEAR(it->colrhs[k], q[k], 1e-12 * std::fabs(q[k])) << k;
  }
  EXPECT_EQ(it->corrup[5], 4.0);  // (0.1 - 0.02) / 0.02

  // A second call without a new direction counts the same.
  ASSERT_EQ(bar_centrality_correct(env, w, &corrected, 8.0, 0.75, 0.75), 0);
  EXPECT_EQ(corrected, 4);
}

TEST_F(BarCentrality, NoPairsCorrectsNothing) {
  bar_lp p;
  p.cols = {{{0, 1.0}}};
  p.sense = "E";
  p.rhs = {1};
  p.obj = {1};
  p.lb = {-1e20};
  p.ub = {1e20};
  make(p);
  int64_t corrected = -1;
  ASSERT_EQ(bar_centrality_correct(env, w, &corrected, 1.0, 0.5, 0.5), 0);
  EXPECT_EQ(corrected, 0);
  EXPECT_EQ(w->iterate->corrlo[0], 0.0);
  EXPECT_EQ(w->iterate->colrhs[0], 0.0);
  w->view->npairs = 0;
  w->iterate->hsdmode = 0;
  w->point->x[0] = 5;
  bar_balance_products(env, w);
  EXPECT_EQ(w->point->x[0], 5.0);
}

// Balancing: columns 0..3 with lower bound 0, rows 'L' and 'G'. Ten pairs
// of mean product 1 unless said otherwise.
TEST_F(BarCentrality, BalanceProducts) {
  bar_lp p;
  p.cols = {{{0, 1.0}}, {{0, 1.0}}, {{1, 1.0}}, {{1, 2.0}}};
  p.sense = "LG";
  p.rhs = {1, 1};
  p.obj.assign(4, 1.0);
  p.lb.assign(4, 0.0);
  p.ub.assign(4, 1e20);
  make(p);
  barpoint *pt = w->point;
  bariterate *it = w->iterate;
  w->view->npairs = 6;
  it->hsdmode = 0;
  // Products: 0.01 μ exactly (not raised), 1e-8 (dual raised by the
  // budget 1e-7), 0.009 μ with a raise below half the dual (kept), and
  // larger ones making μ; residuals zero. z0 and z2 follow μ, found by
  // iterating the mean.
  double x[6] = {1, 1, 1, 3, 1, 1}, z[6] = {0.01, 1e-8, 0.009, 1, 1, 1}, mu = 0;
  for (int round = 0; round < 40; ++round) {
    double C = 0;
    for (int k = 0; k < 6; ++k) C += x[k] * z[k];
    mu = C / 6;
    z[0] = 0.01 * mu;
    z[2] = 0.009 * mu;
  }
  std::copy(x, x + 6, pt->x);
  std::copy(z, z + 6, pt->z);
  {
    double C = 0;
    for (int k = 0; k < 6; ++k) C += x[k] * z[k];
    ASSERT_EQ(0.01 * (C / 6), z[0]) << "fixture: pair 0 sits on the threshold";
  }
  it->dresid[2] = 0.0;
  bar_balance_products(env, w);
  EXPECT_EQ(pt->z[0], z[0]);
  EXPECT_DOUBLE_EQ(pt->z[1], 1e-8 + 1e-7);
  EXPECT_DOUBLE_EQ(it->dresid[1], -1e-7);
  EXPECT_EQ(pt->z[2], z[2]);  // the raise 1e-7 is not above half the dual
  EXPECT_EQ(pt->x[2], 1.0);   // nor is the column raise above half of x

  // Row slacks: a raise on the 'G' row increases r_p, on the 'L' row
  // decreases it.
  const double xr[6] = {1, 1, 1, 1, 1e-9, 1e-9};
  const double zr[6] = {1, 1, 1, 1, 1, 1};
  std::copy(xr, xr + 6, pt->x);
  std::copy(zr, zr + 6, pt->z);
  std::fill(it->dresid, it->dresid + 6, 0.0);
  it->presid[0] = it->presid[1] = 0.0;
  bar_balance_products(env, w);
  EXPECT_DOUBLE_EQ(pt->x[4], 1e-9 + 1e-7);
  EXPECT_DOUBLE_EQ(pt->x[5], 1e-9 + 1e-7);
  EXPECT_DOUBLE_EQ(it->presid[0], -1e-7);
  EXPECT_DOUBLE_EQ(it->presid[1], 1e-7);

  // The homogeneous form is left alone.
  it->hsdmode = 1;
  pt->x[4] = 1e-9;
  bar_balance_products(env, w);
  EXPECT_EQ(pt->x[4], 1e-9);
}

TEST_F(BarCentrality, TwoThreadsAgreeWithOne) {
  bar_lp p;
  const int m = 60, n = 200;
  const auto u = bar_values(size_t(n), 0.0, 1.0, 5);
  for (int j = 0; j < n; ++j) {
    p.cols.push_back({{j % m, 1.0 + u[size_t(j)]}});
    p.lb.push_back(j % 7 == 0 ? -1e20 : 0.0);
    p.ub.push_back(j % 3 == 0 ? 5.0 : 1e20);
    p.obj.push_back(1.0);
  }
  for (int i = 0; i < m; ++i) p.sense += "LGE"[i % 3];
  p.rhs.assign(size_t(m), 1.0);
  make(p);
  barpoint *pt = w->point;
  bariterate *it = w->iterate;
  const size_t N = size_t(n + m);
  auto put = [](double *dst, const std::vector<double> &src) { std::copy(src.begin(), src.end(), dst); };
  auto load = [&] {
    put(pt->x, bar_values(N, 1e-3, 5.0, 1));
    put(pt->z, bar_values(N, 1e-3, 5.0, 2));
    put(pt->s, bar_values(size_t(n), 1e-3, 5.0, 3));
    put(pt->w, bar_values(size_t(n), 1e-3, 5.0, 4));
    put(it->dx, bar_values(N, -1.0, 1.0, 6));
    put(it->dz, bar_values(N, -1.0, 1.0, 7));
    put(it->dw, bar_values(size_t(n), -1.0, 1.0, 8));
    put(it->uresid, bar_values(size_t(n), -0.1, 0.1, 9));
    put(it->theta, bar_values(N, 0.1, 3.0, 10));
    std::fill(it->corrlo, it->corrlo + N, 0.0);
    std::fill(it->corrup, it->corrup + n, 0.0);
    std::fill(it->colrhs, it->colrhs + N, 0.0);
  };
  struct res {
    int64_t count;
    std::vector<double> R, Ru, q;
    uint64_t ticks;
  };
  auto run = [&](int T) {
    load();
    res r{};
    EXPECT_EQ(bar_team_create(w, T), 0);
    EXPECT_EQ(on_team(T, [&](vntenv *e) {
                const uint64_t before = env_clock(e)->count;
                EXPECT_EQ(bar_centrality_correct(e, w, &r.count, 0.5, 0.6, 0.4), 0);
                r.ticks = env_clock(e)->count - before;
              }),
              0);
    r.R.assign(it->corrlo, it->corrlo + N);
    r.Ru.assign(it->corrup, it->corrup + n);
    r.q.assign(it->colrhs, it->colrhs + N);
    bar_team_free(&w->team);
    return r;
  };
  const res one = run(1), a = run(2), b = run(2);
  EXPECT_GT(one.count, 0);
  EXPECT_EQ(a.count, one.count);
  EXPECT_LT(bar_reldiff(a.R, one.R), 1e-12);
  EXPECT_LT(bar_reldiff(a.Ru, one.Ru), 1e-12);
  EXPECT_LT(bar_reldiff(a.q, one.q), 1e-12);
  EXPECT_EQ(a.ticks, b.ticks);
  EXPECT_EQ(a.R, b.R);
}

// Balancing on a team of two threads (every phase large enough to split:
// n + m, m and n all reach 100 per thread) against one thread: the same
// raises, residuals equal up to summation order, identical ticks on repeats.
TEST_F(BarCentrality, BalancingOnTwoThreadsAgreesWithOne) {
  bar_lp p;
  const int m = 220, n = 240;
  const auto u = bar_values(size_t(n), 0.0, 1.0, 11);
  for (int j = 0; j < n; ++j) {
    p.cols.push_back({{j % m, 1.0 + u[size_t(j)]}, {(j * 7 + 3) % m, -0.5}});
    p.lb.push_back(j % 9 == 0 ? -1e20 : 0.0);
    p.ub.push_back(j % 4 == 0 ? 5.0 : 1e20);
    p.obj.push_back(1.0);
  }
  for (int i = 0; i < m; ++i) p.sense += "LGE"[i % 3];
  p.rhs.assign(size_t(m), 1.0);
  make(p);
  barpoint *pt = w->point;
  bariterate *it = w->iterate;
  int64_t pairs = 0;
  for (int j = 0; j < n; ++j) pairs += (p.lb[size_t(j)] > -1e20) + (p.ub[size_t(j)] < 1e20);
  for (int i = 0; i < m; ++i) pairs += p.sense[size_t(i)] != 'E';
  w->view->npairs = pairs;
  it->hsdmode = 0;
  const size_t N = size_t(n + m);
  auto put = [](double *dst, const std::vector<double> &src) { std::copy(src.begin(), src.end(), dst); };
  // Products spread over eight orders of magnitude, so many fall below 1 %
  // of the mean; residuals of both signs.
  auto spread = [](size_t k, uint32_t seed) {
    std::vector<double> v = bar_values(k, -4.0, 0.7, seed);
    for (double &x : v) x = std::pow(10.0, x);
    return v;
  };
  auto load = [&] {
    put(pt->x, spread(N, 21));
    put(pt->z, spread(N, 22));
    put(pt->s, spread(size_t(n), 23));
    put(pt->w, spread(size_t(n), 24));
    put(it->presid, bar_values(size_t(m), -1e-3, 1e-3, 25));
    put(it->dresid, bar_values(N, -1e-3, 1e-3, 26));
    put(it->uresid, bar_values(size_t(n), -1e-3, 1e-3, 27));
  };
  struct res {
    std::vector<double> x, z, s, wv, rp, rd, ru;
    uint64_t ticks;
  };
  auto run = [&](int T) {
    load();
    res r{};
    EXPECT_EQ(bar_team_create(w, T), 0);
    EXPECT_EQ(on_team(T, [&](vntenv *e) {
                const uint64_t before = env_clock(e)->count;
                bar_balance_products(e, w);
                r.ticks = env_clock(e)->count - before;
              }),
              0);
    r.x.assign(pt->x, pt->x + N);
    r.z.assign(pt->z, pt->z + N);
    r.s.assign(pt->s, pt->s + n);
    r.wv.assign(pt->w, pt->w + n);
    r.rp.assign(it->presid, it->presid + m);
    r.rd.assign(it->dresid, it->dresid + N);
    r.ru.assign(it->uresid, it->uresid + n);
    bar_team_free(&w->team);
    return r;
  };
  load();
  const std::vector<double> x0(pt->x, pt->x + N), z0(pt->z, pt->z + N), s0(pt->s, pt->s + n);
  const res one = run(1), a = run(2), b = run(2);
  EXPECT_NE(one.x, x0) << "fixture: some primal value must be raised";
  EXPECT_NE(one.z, z0) << "fixture: some dual must be raised";
  EXPECT_NE(one.s, s0) << "fixture: some upper slack must be raised";
  for (const auto &[got, want] : {std::pair{&a.x, &one.x}, {&a.z, &one.z}, {&a.s, &one.s}, {&a.wv, &one.wv},
                                  {&a.rp, &one.rp}, {&a.rd, &one.rd}, {&a.ru, &one.ru}})
    EXPECT_LT(bar_reldiff(*got, *want), 1e-12);
  EXPECT_EQ(a.ticks, b.ticks);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.rp, b.rp);
}

}  // namespace
