// Operations on the barrier iterate: the best-iterate store and its merit,
// copy and restore, the best direction and its copy, the norms, the
// re-split into nonnegative parts, the copy-out, the ranged-row senses,
// the running minima and the stored iterate's scaling with the problem.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bar_testutil.h"
#include "barrier/bar_iterate.h"
#include "barrier/bar_kernels.h"
#include "barrier/bar_measure.h"
#include "problem/prob_query.h"

namespace {

class BarIterate : public BarEnv {
 protected:
  void TearDown() override {
    bar_work_free(&w, nullptr);
    BarEnv::TearDown();
  }
  // m rows of senses L, G, E in turn, n columns of two entries each with
  // every kind of bound; `upper` keeps some finite upper bounds.
  bar_lp mixed(int m, int n, bool upper) {
    bar_lp p;
    const auto u = bar_values(size_t(n), 0.5, 2.0, 9);
    for (int j = 0; j < n; ++j) {
      // Two entries in two rows (a row given twice in a column is refused).
      const int r0 = j % m, r1 = (5 * j + 2) % m == r0 ? (r0 + 1) % m : (5 * j + 2) % m;
      p.cols.push_back({{r0, u[size_t(j)]}, {r1, -1.0}});
      p.lb.push_back(j % 5 == 0 ? -1e20 : (j % 3 == 0 ? -1.0 : 0.0));
      p.ub.push_back(upper && j % 4 == 1 ? 3.0 : 1e20);
      p.obj.push_back(1.0 + 0.1 * j);
    }
    for (int i = 0; i < m; ++i) p.sense += "LGE"[i % 3];
    p.rhs = bar_values(size_t(m), -1.0, 2.0, 4);
    return p;
  }
  void make(const bar_lp &p, uint64_t seed = 1) {
    w = work_of(build(p));
    ASSERT_EQ(bar_point_create(w, nullptr), 0);
    ASSERT_EQ(bar_iterate_create(env, w, 0), 0);
    fill(seed);
  }
  // A random point of the view's shape ('E' slacks 0, no dual or upper
  // slack where a bound is absent).
  void fill(uint64_t seed) {
    const barview *v = w->view;
    barpoint *pt = w->point;
    const int n = v->ncolsall, m = v->nrows, N = n + m;
    const auto a = bar_values(size_t(3 * N + 2 * n), -1.0, 3.0, seed);
    for (int k = 0; k < N; ++k) pt->x[k] = a[size_t(k)], pt->z[k] = a[size_t(N + k)];
    for (int i = 0; i < m; ++i) pt->y[i] = a[size_t(2 * N + i)];
    for (int i = 0; i < m; ++i)
      if (v->sense[i] == 'E') pt->x[n + i] = pt->z[n + i] = 0.0;
    if (pt->s)
      for (int j = 0; j < n; ++j) pt->s[j] = a[size_t(3 * N + j)], pt->w[j] = a[size_t(3 * N + n + j)];
    // A side without a bound has no distance and no dual.
    for (int j = 0; j < n; ++j) {
      if (v->lb[j] <= -1e20) pt->z[j] = 0.0;
      if (pt->s && v->ub[j] >= 1e20) pt->s[j] = pt->w[j] = 0.0;
    }
  }
  std::vector<double> vec(const double *p, int len) const { return p ? std::vector<double>(p, p + len) : std::vector<double>{}; }
  barwork *w = nullptr;
};

// The store takes the first point offered and then only a point of smaller
// merit at another iteration: not an equal merit, not a larger one, not
// the stored iteration again.
TEST_F(BarIterate, KeepBestByMerit) {
  make(mixed(6, 10, true));
  barpoint *pt = w->point;
  bariterate *it = w->iterate;
  // Every measure at v gives the merit v / 4 with these normalisers.
  auto set = [pt](double v) { pt->pinf = pt->uinf = pt->dinf = pt->complsum = pt->gap = v; };
  pt->tau = 1.0, pt->kappa = 0.0;
  set(4.0);
  bar_set_merit_norms(pt, it);  // N1 = 8, N2 = N3 = N4 = 4
  ASSERT_EQ(it->bestslot.point->itn, -1);
  struct {
    const char *name;
    int64_t k;
    double v;
    bool taken;
  } steps[] = {
      {"empty store takes the first", 0, 4.0, true}, {"equal merit", 1, 4.0, false},
      {"larger merit", 2, 8.0, false},               {"smaller merit", 3, 2.0, true},
      {"equal again", 4, 2.0, false},                {"smaller merit, stored iteration", 3, 1.0, false},
      {"smaller merit, new iteration", 5, 1.0, true},
  };
  int64_t stored = -1;
  for (const auto &s : steps) {
    SCOPED_TRACE(s.name);
    set(s.v);
    pt->x[0] = double(s.k);
    bar_keep_best_iterate(env, w, s.k);
    if (s.taken) stored = s.k;
    EXPECT_EQ(it->bestslot.point->itn, stored);
    EXPECT_EQ(it->bestslot.point->x[0], double(stored));
  }
  EXPECT_DOUBLE_EQ(it->bestslot.merit, 0.25);
}

// Copy then restore brings back every vector and scalar; the store's dual
// scale is the τ at the time of the copy.
TEST_F(BarIterate, CopyAndRestore) {
  for (bool upper : {true, false}) {
    SCOPED_TRACE(upper);
    make(mixed(6, 10, upper));
    const barview *v = w->view;
    barpoint *pt = w->point;
    const int n = v->ncolsall, m = v->nrows, N = n + m;
    pt->tau = 1.5, pt->taunext = 0.25, pt->kappa = 0.75;
    pt->pinf = 1, pt->pinfmax = 2, pt->uinf = 3, pt->uinfmax = 4, pt->dinf = 5, pt->dinfmax = 6;
    pt->relpinf = 7, pt->reldinf = 8, pt->pobj = 9, pt->dobj = 10, pt->gap = 11, pt->complsum = 12;
    bar_set_merit_norms(pt, w->iterate);
    const auto x = vec(pt->x, N), y = vec(pt->y, m), z = vec(pt->z, N), s = vec(pt->s, n), wv = vec(pt->w, n);
    barslot *store = &w->iterate->saveslot;
    bar_copy_iterate(w, store, 17, nullptr);
    EXPECT_EQ(store->merit, bar_merit(pt, w->iterate));
    fill(99);
    pt->tau = pt->taunext = pt->kappa = pt->pinf = pt->gap = -1.0;
    bar_restore_iterate(w, store, nullptr);
    EXPECT_EQ(vec(pt->x, N), x);
    EXPECT_EQ(vec(pt->y, m), y);
    EXPECT_EQ(vec(pt->z, N), z);
    EXPECT_EQ(vec(pt->s, n), s);
    EXPECT_EQ(vec(pt->w, n), wv);
    EXPECT_EQ(pt->tau, 1.5);
    EXPECT_EQ(pt->taunext, 1.5);
    EXPECT_EQ(pt->kappa, 0.75);
    EXPECT_EQ(pt->itn, 17);
    const double got[] = {pt->pinf,    pt->pinfmax, pt->uinf, pt->uinfmax, pt->dinf, pt->dinfmax,
                          pt->relpinf, pt->reldinf, pt->pobj, pt->dobj,    pt->gap,  pt->complsum};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(got[k], k + 1.0);
    bar_work_free(&w, nullptr);
  }
}

// Without saving only the record changes; with saving the direction is
// copied and bar_restore_direction brings it back.
TEST_F(BarIterate, RecordCorrection) {
  make(mixed(6, 10, true));
  const barview *v = w->view;
  bariterate *it = w->iterate;
  const int n = v->ncolsall, m = v->nrows, N = n + m;
  auto fill_dir = [&](uint64_t seed) {
    const auto a = bar_values(size_t(4 * N + 3 * n + m), -1.0, 1.0, seed);
    size_t o = 0;
    for (double *p : {it->dx, it->dz, it->corrlo, it->colrhs})
      for (int k = 0; k < N; ++k) p[k] = a[o++];
    for (int i = 0; i < m; ++i) it->dy[i] = a[o++];
    for (double *p : {it->ds, it->dw, it->corrup})
      for (int j = 0; j < n; ++j) p[j] = a[o++];
    it->dtau = a[0], it->dkappa = a[1], it->alphap = a[2], it->alphad = a[3];
  };
  fill_dir(3);
  bar_record_correction(env, v, it, 0, 55, 0, 0.5, 0.25, 9.0, nullptr);
  EXPECT_EQ(it->accepted, 0);
  EXPECT_EQ(it->keptalphap, 0.5);
  EXPECT_EQ(it->keptalphad, 0.25);
  EXPECT_EQ(it->keptquality, 9.0);
  EXPECT_EQ(it->corrpairs, 0);
  EXPECT_EQ(it->bdx[0], 0.0);
  const auto dx = vec(it->dx, N), dy = vec(it->dy, m), dz = vec(it->dz, N), R = vec(it->corrlo, N),
             q = vec(it->colrhs, N), ds = vec(it->ds, n), dw = vec(it->dw, n), R2 = vec(it->corrup, n);
  const double dtau = it->dtau, dkappa = it->dkappa, ap = it->alphap, ad = it->alphad;
  bar_record_correction(env, v, it, 2, 7, 1, 0.75, 0.5, 11.0, nullptr);
  EXPECT_EQ(it->accepted, 2);
  EXPECT_EQ(it->corrpairs, 7);
  fill_dir(4);
  bar_restore_direction(env, v, it, nullptr);
  EXPECT_EQ(vec(it->dx, N), dx);
  EXPECT_EQ(vec(it->dy, m), dy);
  EXPECT_EQ(vec(it->dz, N), dz);
  EXPECT_EQ(vec(it->corrlo, N), R);
  EXPECT_EQ(vec(it->colrhs, N), q);
  EXPECT_EQ(vec(it->ds, n), ds);
  EXPECT_EQ(vec(it->dw, n), dw);
  EXPECT_EQ(vec(it->corrup, n), R2);
  EXPECT_EQ(it->dtau, dtau);
  EXPECT_EQ(it->dkappa, dkappa);
  EXPECT_EQ(it->alphatau, ap);
  EXPECT_EQ(it->alphakappa, ad);
}

TEST_F(BarIterate, PointNorms) {
  make(mixed(4, 6, false));
  const barview *v = w->view;
  barpoint *pt = w->point;
  const int n = v->ncolsall, m = v->nrows;
  bar_point_norms(env, v, pt, nullptr);
  double sx = 0, sxc = 0, sy = 0, sz = 0;
  for (int k = 0; k < n + m; ++k) sx += std::fabs(pt->x[k]), sz += std::fabs(pt->z[k]);
  for (int j = 0; j < n; ++j) sxc += std::fabs(pt->x[j]);
  for (int i = 0; i < m; ++i) sy += std::fabs(pt->y[i]);
  EXPECT_DOUBLE_EQ(pt->xnorm, sx);
  EXPECT_DOUBLE_EQ(pt->xnormcols, sxc);
  EXPECT_DOUBLE_EQ(pt->ynorm, sy);
  EXPECT_DOUBLE_EQ(pt->znorm, sz);
}

// After the re-split every slack, upper slack and column dual is
// nonnegative, the kept sums are unchanged, and the residuals of the new
// point computed afresh are the ones the re-split left.
TEST_F(BarIterate, SplitResiduals) {
  for (bool upper : {true, false}) {
    for (double tau : {1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << "upper " << upper << " tau " << tau);
      make(mixed(9, 20, upper), upper ? 21 : 22);
      const barview *v = w->view;
      barpoint *pt = w->point;
      bariterate *it = w->iterate;
      const int n = v->ncolsall, m = v->nrows;
      pt->tau = tau;
      ASSERT_EQ(bar_residuals(env, w, v, pt, it), 0);
      auto sums = [&] {
        std::vector<double> out;
        for (int i = 0; i < m; ++i)
          out.push_back(v->sense[i] == 'L' ? pt->x[n + i] + it->presid[i]
                        : v->sense[i] == 'G' ? pt->x[n + i] - it->presid[i]
                                             : it->presid[i]);
        for (int j = 0; j < n; ++j) {
          out.push_back(pt->z[j] + it->dresid[j] - (pt->w ? pt->w[j] : 0.0));
          if (pt->s && v->ub[j] < 1e20) out.push_back(pt->s[j] + it->uresid[j]);
        }
        return out;
      };
      const auto before = sums();
      bar_split_residuals(w, nullptr);
      const auto after = sums();
      ASSERT_EQ(after.size(), before.size());
      for (size_t k = 0; k < after.size(); ++k) EXPECT_NEAR(after[k], before[k], 1e-12) << k;
      for (int i = 0; i < m; ++i) {
        EXPECT_GE(pt->x[n + i], 0.0);
        if (v->sense[i] == 'E') {
          EXPECT_EQ(pt->x[n + i], 0.0);
        }
      }
      for (int j = 0; j < n; ++j) {
        EXPECT_GE(pt->z[j], 0.0);
        if (pt->s) {
          EXPECT_GE(pt->s[j], 0.0);
          EXPECT_GE(pt->w[j], 0.0);
        }
      }
      const auto rp = vec(it->presid, m), rd = vec(it->dresid, n + m), ru = vec(it->uresid, n);
      ASSERT_EQ(bar_residuals(env, w, v, pt, it), 0);
      for (int i = 0; i < m; ++i) EXPECT_NEAR(it->presid[i], rp[size_t(i)], 1e-12) << "row " << i;
      for (int k = 0; k < n + m; ++k) EXPECT_NEAR(it->dresid[k], rd[size_t(k)], 1e-12) << "entry " << k;
      for (int j = 0; j < n && pt->s; ++j)
        if (v->ub[j] < 1e20) {
          EXPECT_NEAR(it->uresid[j], ru[size_t(j)], 1e-12) << "column " << j;
        }
      bar_work_free(&w, nullptr);
    }
  }
}

// Running minima of the residual measures never increase, and each is the
// smallest value seen.
TEST_F(BarIterate, RunningMinima) {
  make(mixed(6, 12, true));
  bariterate *it = w->iterate;
  double lo[4] = {1e75, 1e75, 1e75, 1e75};
  for (uint64_t seed : {5, 6, 7, 8, 9}) {
    fill(seed);
    w->point->tau = seed % 2 ? 1.0 : 3.0;
    const double prev[4] = {it->minpinf, it->minpinfmax, it->mindinf, it->mindinfmax};
    ASSERT_EQ(bar_residuals(env, w, w->view, w->point, it), 0);
    const barpoint *pt = w->point;
    const double cur[4] = {pt->pinf, pt->pinfmax, pt->dinf, pt->dinfmax};
    const double mins[4] = {it->minpinf, it->minpinfmax, it->mindinf, it->mindinfmax};
    for (int k = 0; k < 4; ++k) {
      lo[k] = std::min(lo[k], cur[k]);
      EXPECT_LE(mins[k], prev[k]);
      EXPECT_EQ(mins[k], lo[k]);
    }
  }
}

TEST_F(BarIterate, CopySolution) {
  for (bool upper : {true, false}) {
    SCOPED_TRACE(upper);
    make(mixed(6, 10, upper));
    const barview *v = w->view;
    const barpoint *pt = w->point;
    const int n = v->ncolsall, m = v->nrows;
    std::vector<double> x(static_cast<size_t>(n)), sl(static_cast<size_t>(m)), dj(static_cast<size_t>(n)),
        pi(static_cast<size_t>(m));
    bar_copy_solution(v, pt, x.data(), sl.data(), dj.data(), pi.data(), nullptr);
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(x[size_t(j)], pt->x[j]);
      EXPECT_EQ(dj[size_t(j)], upper ? pt->z[j] - pt->w[j] : pt->z[j]);
    }
    for (int i = 0; i < m; ++i) {
      EXPECT_EQ(sl[size_t(i)], pt->x[n + i]);
      EXPECT_EQ(pi[size_t(i)], pt->y[i]);
    }
    bar_copy_solution(v, pt, nullptr, nullptr, nullptr, nullptr, nullptr);  // outputs may be absent
    bar_work_free(&w, nullptr);
  }
}

// The row of each range column reads 'E' inside the barrier and 'R' after
// it; the count of non-equality rows follows. Without range columns
// nothing changes.
TEST_F(BarIterate, RangeSenses) {
  bar_lp p;
  p.cols = {{{0, 1.0}, {1, 1.0}, {2, 1.0}}};
  p.sense = "RLR";
  p.rhs = {1, 2, 3};
  p.rng = {2, 0, -1};
  p.obj = {1};
  p.lb = {0};
  p.ub = {1e20};
  make(p);
  barview *v = w->view;
  ASSERT_EQ(v->ncolsall, v->ncols + 2);
  ASSERT_EQ(v->nineq, 3);
  bar_set_range_senses(w, 'E', nullptr);
  EXPECT_EQ(std::string(v->sense, 3), "ELE");
  EXPECT_EQ(v->nineq, 1);
  bar_set_range_senses(w, 'R', nullptr);
  EXPECT_EQ(std::string(v->sense, 3), "RLR");
  EXPECT_EQ(v->nineq, 3);
  bar_work_free(&w, nullptr);

  p.sense = "GLE";
  p.rng.clear();
  make(p);
  bar_set_range_senses(w, 'E', nullptr);
  EXPECT_EQ(std::string(w->view->sense, 3), "GLE");
  EXPECT_EQ(w->view->nineq, 2);
}

// Scaling the problem converts the stored best iterate with it, unscaling
// converts it back; without upper bounds only x, z and y change; a problem
// without a barrier record or without a stored iterate is left alone.
TEST_F(BarIterate, StoredIterateFollowsScaling) {
  for (bool upper : {true, false}) {
    SCOPED_TRACE(upper);
    bar_lp p = mixed(6, 10, upper);
    for (size_t j = 0; j < p.cols.size(); j += 2)  // badly scaled columns and a row
      for (auto &e : p.cols[j]) e.second *= e.first == 1 ? 1e-4 : 1000.0;
    vntlp *lp = build(p);
    ASSERT_EQ(lp->lpdata->rowscale, nullptr);
    w = work_of(lp);
    ASSERT_EQ(bar_point_create(w, nullptr), 0);
    ASSERT_EQ(bar_iterate_create(env, w, 0), 0);
    const int n = w->view->ncolsall, m = w->view->nrows, N = n + m;
    // An empty store is not touched.
    barpoint *b = w->iterate->bestslot.point;
    for (int k = 0; k < N; ++k) b->x[k] = 1.0;
    ASSERT_EQ(prob_apply_scaling(env, lp, 1), 0);
    ASSERT_NE(lp->lpdata->colscale, nullptr);
    ASSERT_EQ(lp->bar, w);
    EXPECT_EQ(vec(b->x, N), std::vector<double>(size_t(N), 1.0));
    prob_unscale(env, lp);

    fill(31);
    w->point->tau = 1.0;
    bar_set_merit_norms(w->point, w->iterate);
    bar_keep_best_iterate(env, w, 4);
    const auto x = vec(b->x, N), y = vec(b->y, m), z = vec(b->z, N), s = vec(b->s, n), wv = vec(b->w, n);
    ASSERT_EQ(prob_apply_scaling(env, lp, 1), 0);
    const double *r = lp->lpdata->rowscale, *c = lp->lpdata->colscale;
    ASSERT_NE(c, nullptr);
    bool some = false;
    for (int j = 0; j < n; ++j) {
      some = some || c[j] != 1.0;
      EXPECT_DOUBLE_EQ(b->x[j], x[size_t(j)] * c[j]);
      EXPECT_DOUBLE_EQ(b->z[j], z[size_t(j)] / c[j]);
      if (upper) {
        EXPECT_DOUBLE_EQ(b->s[j], s[size_t(j)] * c[j]);
        EXPECT_DOUBLE_EQ(b->w[j], wv[size_t(j)] / c[j]);
      }
    }
    EXPECT_TRUE(some);
    bool somerow = false;
    for (int i = 0; i < m; ++i) somerow = somerow || r[i] != 1.0;
    EXPECT_TRUE(somerow);
    for (int i = 0; i < m; ++i) {
      EXPECT_DOUBLE_EQ(b->x[n + i], x[size_t(n + i)] / r[i]);
      EXPECT_DOUBLE_EQ(b->z[n + i], z[size_t(n + i)] * r[i]);
      EXPECT_DOUBLE_EQ(b->y[i], y[size_t(i)] * r[i]);
    }
    prob_unscale(env, lp);
    EXPECT_LT(bar_reldiff(vec(b->x, N), x), 1e-15);
    EXPECT_LT(bar_reldiff(vec(b->y, m), y), 1e-15);
    EXPECT_LT(bar_reldiff(vec(b->z, N), z), 1e-15);
    EXPECT_EQ(b->s == nullptr, !upper);
    if (upper) {
      EXPECT_LT(bar_reldiff(vec(b->s, n), s), 1e-15);
      EXPECT_LT(bar_reldiff(vec(b->w, n), wv), 1e-15);
    }
    bar_work_free(&w, nullptr);
  }
  // No barrier record: nothing to do, nothing breaks.
  vntlp *lp = build(mixed(3, 4, false));
  ASSERT_EQ(prob_apply_scaling(env, lp, 1), 0);
  bar_unscale_stored_point(lp, nullptr);
  prob_unscale(env, lp);
}

}  // namespace
