// Linearisation of piecewise-linear constraints (one-sided rows, the
// three-point form, SOS2 and segment choice), their crush records, and the
// bound propagation over the stored points.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "genc/genc_kinds.h"
#include "genc/genc_linearize.h"
#include "genc/genc_table.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_sos.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "problem/prob_add.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

namespace {

constexpr double kInf = 1e20;

int32_t col_of(const gcintlist &l) { return l.count == 1 && l.ind[0] >= 0 ? l.ind[0] : -1; }

bool has_jump(const pwlrec *r) {
  for (int32_t i = 1; i < r->npts; ++i)
    if (r->x[i] == r->x[i - 1]) return true;
  return false;
}

int add_row(vntenv *env, vntlp *lp, const std::vector<int32_t> &ind, const std::vector<double> &val, char sense,
            double rhs) {
  const int64_t beg[1] = {0};
  return genc_add_rows(env, lp, 1, int64_t(ind.size()), &rhs, &sense, beg, ind.data(), val.data(), nullptr);
}

int add_ind(vntenv *env, vntlp *lp, int32_t z, int comp, int32_t col, char sense, double rhs) {
  const int32_t ind[1] = {col};
  const double val[1] = {1.0};
  return genc_add_indicator(env, lp, z, comp, 1, rhs, sense, ind, val, VNT_INDICATOR_IF, nullptr);
}

// One segment of the segment choice: a left ray ending at r, a proper piece
// [l, r], a right ray starting at l, or a single end point q = l = r; with
// the intercept c and slope g of its line.
struct segment {
  int kind;  // 0 left ray, 1 piece, 2 right ray, 3 point
  double l, r, c, g;
};

std::vector<segment> segments_of(const pwlrec *rec) {
  const int32_t p = rec->npts;
  const double *X = rec->x, *Y = rec->y, *S = rec->s;
  std::vector<segment> out;
  if (p < 2) return out;
  if (X[0] <= -kInf) out.push_back({0, -kInf, X[1], Y[1] - S[0] * X[1], S[0]});
  const int32_t e = X[p - 1] >= kInf ? p - 2 : p - 1;
  for (int32_t k = X[0] > -kInf ? 0 : 1; k < e; ++k)
    if (X[k] < X[k + 1]) out.push_back({1, X[k], X[k + 1], Y[k] - S[k] * X[k], S[k]});
  if (X[p - 1] >= kInf)
    out.push_back({2, X[p - 2], kInf, Y[p - 2] - S[p - 1] * X[p - 2], S[p - 1]});
  else if (e >= 1 && X[e - 1] == X[e])
    out.push_back({3, X[e], X[e], Y[e], 0.0});
  return out;
}

// Point thinning: point k must stay unless it lies within half the tolerance
// of the chord from the last kept point l to point k + 1.
bool point_needed(const pwlrec *r, int32_t k, int32_t l, double tol) {
  const int32_t p = r->npts;
  const double *X = r->x, *Y = r->y;
  if (k <= 0 || k >= p - 1) return true;
  if (X[k - 1] <= -kInf || X[k + 1] >= kInf) return true;
  if (X[k] == X[k - 1] || X[k] == X[k + 1]) return true;
  if (l < 0 || X[l] == X[k + 1]) return true;
  for (int32_t i = l + 1; i <= k; ++i) {
    const double c = Y[k + 1] + (X[i] - X[k + 1]) / (X[l] - X[k + 1]) * (Y[l] - Y[k + 1]);
    if (std::fabs(c - Y[i]) > tol / 2) return true;
  }
  return false;
}

void thin(pwlrec *r, double tol) {
  const int32_t p = r->npts;
  int32_t last = -1;
  bool all = true;
  for (int32_t k = 0; k < p; ++k) {
    if (point_needed(r, k, last, tol))
      last = k;
    else
      all = false;
  }
  if (all || p < 3) return;
  int32_t w = 2, kept = 1;
  for (int32_t k = 2; k < p; ++k) {
    if (!point_needed(r, k, kept, tol)) continue;
    r->x[w] = r->x[k];
    r->y[w] = r->y[k];
    r->s[w] = r->s[k];
    if (r->x[w] != r->x[w - 1] && r->x[w - 1] > -kInf && r->x[w] < kInf)
      r->s[w - 1] = (r->y[w] - r->y[w - 1]) / (r->x[w] - r->x[w - 1]);
    kept = w;
    ++w;
  }
  r->npts = w;
}

// Formulation 2: kink at X[1]; columns u, v, z from c0.
int lin_three_points(vntenv *env, vntlp *lp, pwlrec *r, int32_t x, int32_t y, double lb, double ub, bool pre) {
  const int32_t c0 = r->first_added;
  const double X1 = r->x[1];
  const double uu = pre && ub < kInf ? ub - X1 : kInf, vu = pre && lb > -kInf ? X1 - lb : kInf;
  const double clb[3] = {0, 0, 0}, cub[3] = {std::max(uu, 0.0), std::max(vu, 0.0), 1.0};
  const char ct[3] = {'C', 'C', 'B'};
  int st = genc_add_cols(env, lp, 3, nullptr, clb, cub, ct, nullptr);
  if (!st) st = add_ind(env, lp, c0 + 2, 0, c0, 'L', 0.0);
  if (!st) st = add_ind(env, lp, c0 + 2, 1, c0 + 1, 'L', 0.0);
  if (!st) st = add_row(env, lp, {c0, c0 + 1, x}, {-1.0, 1.0, 1.0}, 'E', X1);
  if (!st) st = add_row(env, lp, {c0, c0 + 1, y}, {-r->s[1], r->s[0], 1.0}, 'E', r->y[1]);
  return st;
}

// Formulation 1: one column per point in an SOS2. Points at a jump share
// the jump's abscissa, so the pair may carry any value between the two of
// the jump, as the check accepts.
int lin_sos2(vntenv *env, vntlp *lp, pwlrec *r, int32_t x, int32_t y, double lb, double ub, bool pre) {
  const int32_t p = r->npts, c0 = r->first_added;
  double *X = r->x, *Y = r->y, *S = r->s;
  const double lo = pre ? lb : -kInf, hi = pre ? ub : kInf;
  const int lmode = (lo <= -kInf && X[0] <= -kInf) ? 0 : X[0] < lo ? 2 : 1;
  const int rmode = (hi >= kInf && X[p - 1] >= kInf) ? 0 : hi < X[p - 1] ? 2 : 1;
  std::vector<char> ct(size_t(p), 'C');
  if (int st = genc_add_cols(env, lp, p, nullptr, nullptr, nullptr, ct.data(), nullptr)) return st;
  std::vector<double> a(X, X + p), b(Y, Y + p);
  a[0] = lmode == 2 ? lo : lmode == 1 ? X[0] : -1.0;
  b[0] = lmode == 2 ? Y[1] + (lo - X[1]) * S[0] : lmode == 1 ? Y[0] : -S[0];
  a[size_t(p - 1)] = rmode == 2 ? hi : rmode == 1 ? X[p - 1] : 1.0;
  b[size_t(p - 1)] = rmode == 2 ? Y[p - 2] + (hi - X[p - 2]) * S[p - 2] : rmode == 1 ? Y[p - 1] : S[p - 1];
  std::vector<int32_t> ind(size_t(p) + 1);
  for (int32_t k = 0; k < p; ++k) ind[size_t(k)] = c0 + k;
  ind[size_t(p)] = x;
  std::vector<double> val(a);
  val.push_back(-1.0);
  if (int st = add_row(env, lp, ind, val, 'E', 0.0)) return st;
  std::vector<double> w(a);
  for (int32_t k = 1; k < p; ++k)
    if (w[size_t(k - 1)] >= w[size_t(k)]) w[size_t(k)] = w[size_t(k - 1)] + 1e-6;
  if (p >= 2) {
    w[0] = lmode != 0 ? std::min(w[1] - (std::fabs(w[1]) + 1) * 2e-10, w[0]) : (w[1] - 1e17) * 0.5;
    w[size_t(p - 1)] = rmode != 0
                           ? std::max(w[size_t(p - 2)] + (std::fabs(w[size_t(p - 2)]) + 1) * 2e-10, w[size_t(p - 1)])
                           : (w[size_t(p - 2)] + 1e17) * 0.5;
  }
  {
    const char type[1] = {'2'};
    const int64_t beg[1] = {0};
    if (int st = mipdata_add_sos(env, lp, 1, p, type, beg, ind.data(), w.data(), nullptr)) return st;
  }
  std::vector<int32_t> ci;
  for (int32_t k = lmode == 0 ? 1 : 0; k <= (rmode == 0 ? p - 2 : p - 1); ++k) ci.push_back(c0 + k);
  if (int st = add_row(env, lp, ci, std::vector<double>(ci.size(), 1.0), 'E', 1.0)) return st;
  ind[size_t(p)] = y;
  val.assign(b.begin(), b.end());
  val.push_back(-1.0);
  if (int st = add_row(env, lp, ind, val, 'E', 0.0)) return st;
  // The crush reads the end points the rows use.
  if (lmode == 2) {
    X[0] = lo;
    Y[0] = b[0];
  }
  if (rmode == 2) {
    X[p - 1] = hi;
    Y[p - 1] = b[size_t(p - 1)];
  }
  return 0;
}

// Formulation 3: a binary z_s and a column w_s per segment.
int lin_segments(vntenv *env, vntlp *lp, pwlrec *r, int32_t x, int32_t y, double lb, double ub) {
  const std::vector<segment> segs = segments_of(r);
  const int32_t m = int32_t(segs.size()), c0 = r->first_added;
  r->nseg = m;
  std::vector<char> ct(static_cast<size_t>(2 * m));
  std::vector<double> clb(size_t(2 * m), 0.0), cub(size_t(2 * m), 1.0);
  for (int32_t s = 0; s < m; ++s) {
    ct[size_t(s)] = 'B';
    ct[size_t(m + s)] = 'C';
    clb[size_t(m + s)] = std::min(lb, 0.0);
    cub[size_t(m + s)] = std::max(ub, 0.0);
  }
  if (int st = genc_add_cols(env, lp, 2 * m, nullptr, clb.data(), cub.data(), ct.data(), nullptr)) return st;
  int st = 0;
  for (int32_t s = 0; s < m && !st; ++s) {
    const segment &g = segs[size_t(s)];
    const int32_t z = c0 + s, w = c0 + m + s;
    switch (g.kind) {
      case 0:
        st = add_ind(env, lp, z, 0, w, 'L', g.r);
        if (!st) st = add_ind(env, lp, z, 1, w, 'E', 0.0);
        break;
      case 2:
        st = add_ind(env, lp, z, 0, w, 'G', g.l);
        if (!st) st = add_ind(env, lp, z, 1, w, 'E', 0.0);
        break;
      case 1:
        st = add_row(env, lp, {z, w}, {g.l, -1.0}, 'L', 0.0);
        if (!st) st = add_row(env, lp, {w, z}, {1.0, -g.r}, 'L', 0.0);
        break;
      default: st = add_row(env, lp, {z, w}, {g.l, -1.0}, 'E', 0.0); break;
    }
  }
  std::vector<int32_t> ind;
  std::vector<double> val;
  for (int32_t s = 0; s < m; ++s) ind.push_back(c0 + m + s);
  ind.push_back(x);
  val.assign(size_t(m), 1.0);
  val.push_back(-1.0);
  if (!st) st = add_row(env, lp, ind, val, 'E', 0.0);
  ind.clear();
  for (int32_t s = 0; s < m; ++s) ind.push_back(c0 + s);
  if (!st) st = add_row(env, lp, ind, std::vector<double>(size_t(m), 1.0), 'E', 1.0);
  ind.clear();
  val.clear();
  for (int32_t s = 0; s < m; ++s) {
    ind.push_back(c0 + s);
    val.push_back(segs[size_t(s)].c);
    ind.push_back(c0 + m + s);
    val.push_back(segs[size_t(s)].g);
  }
  ind.push_back(y);
  val.push_back(-1.0);
  if (!st) st = add_row(env, lp, ind, val, 'E', 0.0);
  return st;
}

// ---- crush ------------------------------------------------------------------------------

int pwl_crush(vntenv *, const void *rec, double *v, int32_t *markers) {
  const pwlrec *r = static_cast<const pwlrec *>(rec);
  const int32_t x = col_of(r->argument), y = col_of(r->resultant);
  if (!r || x < 0 || y < 0 || (markers && markers[x] == 0)) return 0;
  const int32_t p = r->npts, c0 = r->first_added;
  const double *X = r->x, *Y = r->y;
  const double xv = v[x], yv = v[y];
  auto mark = [&](int32_t c) {
    if (markers) markers[c] = 1;
  };
  switch (r->form) {
    case 1: {
      for (int32_t k = 0; k < p; ++k) {
        v[c0 + k] = 0.0;
        mark(c0 + k);
      }
      if (xv <= X[0]) {
        v[c0] = 1.0;
        break;
      }
      int32_t j = 1;
      while (j < p && !(xv <= X[j])) ++j;
      if (j >= p) {
        v[c0 + p - 1] = 1.0;
      } else if (j + 1 < p && X[j] == X[j + 1] && xv == X[j]) {
        // On a jump: the pair's weights give y between its two values.
        const double lo = Y[j], hi = Y[j + 1];
        double t = hi != lo ? (yv - lo) / (hi - lo) : 0.0;
        t = std::min(1.0, std::max(0.0, t));
        v[c0 + j] = 1.0 - t;
        v[c0 + j + 1] = t;
      } else if (X[j - 1] <= -kInf) {
        v[c0 + j - 1] = X[j] - xv;
        v[c0 + j] = 1.0;
      } else if (X[j] >= kInf) {
        v[c0 + j - 1] = 1.0;
        v[c0 + j] = xv - X[j - 1];
      } else {
        v[c0 + j - 1] = (xv - X[j]) / (X[j - 1] - X[j]);
        v[c0 + j] = (X[j - 1] - xv) / (X[j - 1] - X[j]);
      }
      break;
    }
    case 2: {
      const double X1 = X[1];
      v[c0] = xv > X1 ? xv - X1 : 0.0;
      v[c0 + 1] = xv < X1 ? X1 - xv : 0.0;
      v[c0 + 2] = xv >= X1 ? 0.0 : 1.0;
      mark(c0);
      mark(c0 + 1);
      mark(c0 + 2);
      break;
    }
    case 3: {
      const std::vector<segment> segs = segments_of(r);
      const int32_t m = int32_t(segs.size());
      for (int32_t s = 0; s < 2 * m; ++s) {
        v[c0 + s] = 0.0;
        mark(c0 + s);
      }
      // The segment that holds x, and at a shared end the one whose value
      // is nearer to y.
      int32_t best = -1;
      double bestd = 0;
      for (int32_t s = 0; s < m; ++s) {
        const segment &g = segs[size_t(s)];
        if (xv < g.l || xv > g.r) continue;
        const double d = std::fabs(g.c + g.g * xv - yv);
        if (best < 0 || d < bestd) {
          best = s;
          bestd = d;
        }
      }
      if (best < 0) best = xv < segs.front().l ? 0 : m - 1;
      if (m > 0) {
        v[c0 + best] = 1.0;
        v[c0 + m + best] = xv;
      }
      break;
    }
    default: break;
  }
  return 0;
}

int pwl_uncrush(vntenv *env, const void *rec, double *v) {
  const pwlrec *r = static_cast<const pwlrec *>(rec);
  if (r->form != 'L' && r->form != 'G') return 0;
  const int32_t x = col_of(r->argument), y = col_of(r->resultant);
  if (x < 0 || y < 0) return 0;
  const double eps = env ? param_get_dblval(env, VNT_PARAM_EPRHS) : 1e-6;
  const double f = genc_pwl_value(r, v[x], v[y], eps);
  if (r->form == 'G' && v[y] > f) v[y] = f;
  if (r->form == 'L' && v[y] < f) v[y] = f;
  return 0;
}

void pwl_crush_free(void **rec) {
  if (!rec) return;
  pwlrec *r = static_cast<pwlrec *>(*rec);
  genc_pwl_delete(&r);
  *rec = nullptr;
}

const crushops g_pwl_crush = {pwl_crush, pwl_uncrush, pwl_crush_free};

}  // namespace

int genc_pwl_linearize(vntenv *env, vntlp *lp, void *data) {
  const pwlrec *rec = static_cast<const pwlrec *>(data);
  const int32_t x = col_of(rec->argument), y = col_of(rec->resultant);
  if (x < 0 || y < 0 || rec->npts < 1) return 0;
  lpdata *d = lp->lpdata;
  const int32_t p0 = rec->npts;
  // A function known only on its breakpoints bounds its argument.
  if (rec->x[0] > -kInf && d->lb[x] < rec->x[0]) d->lb[x] = rec->x[0];
  if (rec->x[p0 - 1] < kInf && d->ub[x] > rec->x[p0 - 1]) d->ub[x] = rec->x[p0 - 1];
  const double lb = d->lb[x], ub = d->ub[x];
  const bool pre = param_get_intval(env, VNT_PARAM_PREIND) != 0;
  const double eps = param_get_dblval(env, VNT_PARAM_EPRHS);
  int32_t F = 0, D = p0;
  if (pre) {
    const double *X = rec->x, *Y = rec->y, *S = rec->s;
    if (ub - lb <= 1e-10) {
      // x is fixed. Its value is read inside the stored range: a bound that
      // rounding put a few units in the last place beyond an end of the
      // domain still means that end (outside, no piece would be found and
      // y would get the hull of two far values).
      double fl = lb, fu = ub;
      if (X[0] > -kInf) fl = std::max(fl, X[0]), fu = std::max(fu, X[0]);
      if (X[p0 - 1] < kInf) fl = std::min(fl, X[p0 - 1]), fu = std::min(fu, X[p0 - 1]);
      int32_t i = p0 <= 1 ? 1 : p0;
      for (int32_t k = 1; k < p0; ++k)
        if (X[k] >= fl) {
          i = k;
          break;
        }
      int32_t j = -1;
      for (int32_t k = p0 - 2; k >= 0; --k)
        if (X[k] <= fu) {
          j = k;
          break;
        }
      double lo, hi;
      if (p0 == 1) {
        lo = hi = Y[0] + (fl - X[0]) * S[0];
      } else if (j + 1 == i && i < p0) {
        const double v = X[i - 1] <= -kInf ? Y[i] + (fl - X[i]) * S[i - 1] : Y[i - 1] + (fl - X[i - 1]) * S[i - 1];
        lo = hi = v;
      } else {
        const int32_t a = std::max(0, std::min(j, p0 - 1)), b = std::min(i, p0 - 1);
        lo = std::min(Y[a], Y[b]);
        hi = std::max(Y[a], Y[b]);
      }
      int st = add_row(env, lp, {y}, {1.0}, 'G', lo);
      if (!st) st = add_row(env, lp, {y}, {1.0}, 'L', hi);
      return st;
    }
    // A last (first) point is not needed when the one before (after) it
    // already lies at or beyond the bound, unless the two form a jump at the
    // bound itself: both values stay possible there.
    while (D > 2 && (X[D - 2] > ub || (X[D - 2] >= ub && X[D - 1] > X[D - 2]))) --D;
    if (D > 2)
      while (D - F > 2 && (X[F + 1] < lb || (X[F + 1] <= lb && X[F] < X[F + 1]))) ++F;
    if (D - F == 2) {
      const int32_t q = X[F] <= -kInf ? F + 1 : F;
      // A jump pair left alone is not one line: keep the general road.
      if (X[F] != X[F + 1]) return add_row(env, lp, {y, x}, {1.0, -S[F]}, 'E', Y[q] - S[F] * X[q]);
    }
  }
  const int32_t p = D - F;
  pwlrec *r = genc_pwl_new(p);
  if (!r) return VNTERR_NO_MEMORY;
  r->resultant.ind[0] = y;
  r->resultant.count = 1;
  r->argument.ind[0] = x;
  r->argument.count = 1;
  std::memcpy(r->x, rec->x + F, size_t(p) * sizeof(double));
  std::memcpy(r->y, rec->y + F, size_t(p) * sizeof(double));
  std::memcpy(r->s, rec->s + F, size_t(p) * sizeof(double));
  r->npts = p;
  if (pre) thin(r, eps);
  r->first_added = prob_num_cols(lp);
  r->form = 0;
  int st = 0;
  const bool jump = has_jump(r);
  int direction = 0;
  if (param_get_intval(env, PRM_INDICATOR_PRESOLVE) != 0) direction = genc_resultant_direction(env, lp, y);
  if (direction != 0) {
    // The one-sided rows leave y free on one side up to f: a bound of y on
    // that side that some value of f over x's range passes would stop y
    // short of f(x) at points that are not feasible. Such a bound needs
    // the full formulation.
    double lx = lb, ux = ub, ly = -kInf, uy = kInf;
    genc_pwl_propagate_bounds(r, &lx, &ux, &ly, &uy);
    if (direction == 1 && d->ub[y] < uy) direction = 0;
    if (direction == -1 && d->lb[y] > ly) direction = 0;
  }
  bool concave = true, convex = true;
  for (int32_t k = 1; k < r->npts; ++k) {
    if (r->s[k] > r->s[k - 1]) concave = false;
    if (r->s[k] < r->s[k - 1]) convex = false;
  }
  // One-sided rows express y <= f or y >= f only for a function without
  // jumps (at a jump the rows would allow the value between the pieces'
  // extensions).
  if (!jump && ((direction == 1 && concave) || (direction == -1 && convex))) {
    r->form = direction == 1 ? 'L' : 'G';
    const char sense = char(r->form);
    const double *X = r->x, *Y = r->y, *S = r->s;
    if (r->npts >= 2 && X[1] > lb) st = add_row(env, lp, {y, x}, {1.0, -S[0]}, sense, Y[1] - S[0] * X[1]);
    for (int32_t k = 1; k <= r->npts - 2 && !st; ++k)
      if (X[k + 1] > lb) st = add_row(env, lp, {y, x}, {1.0, -S[k]}, sense, Y[k] - S[k] * X[k]);
  } else if (r->npts == 3 && !jump) {
    r->form = 2;
    st = lin_three_points(env, lp, r, x, y, lb, ub, pre);
  } else if (param_get_intval(env, PRM_PWL_SOS2) == 1 || r->npts < 2) {
    r->form = 1;
    st = lin_sos2(env, lp, r, x, y, lb, ub, pre);
  } else {
    r->form = 3;
    st = lin_segments(env, lp, r, x, y, lb, ub);
  }
  if (st) {
    genc_pwl_delete(&r);
    return st;
  }
  return genc_crush_register(lp, &g_pwl_crush, r);
}

// ---- bound propagation --------------------------------------------------------------------

namespace {
double round_lower(double b) { return b > 0 ? b * 0.9999999999999997 : b * 1.0000000000000002; }
double round_upper(double b) { return b > 0 ? b * 1.0000000000000002 : b * 0.9999999999999997; }
}  // namespace

int genc_pwl_propagate_bounds(const pwlrec *r, double *lbx, double *ubx, double *lby, double *uby) {
  const int32_t p = r->npts;
  if (p < 2) return 0;
  const double *X = r->x, *Y = r->y, *S = r->s;
  const double lx = *lbx, ux = *ubx, ly = *lby, uy = *uby;
  int changed = 0;
  // Comparisons of y-bounds with stored values allow for the rounding of
  // bounds that other rules derived (a bound equal to a stored value up to
  // a few units in the last place is that value): otherwise a y fixed at
  // a breakpoint's value could read as beyond every value and be declared
  // infeasible.
  auto tol = [](double v) { return 1e-9 * (1.0 + std::fabs(v)); };
  auto infeasible = [&] {
    double w = lx > -kInf ? lx : ux;
    if (w >= kInf) w = 0;
    if (w + 1 > *lbx) {
      *lbx = w + 1;
      ++changed;
    }
    if (w - 1 < *ubx) {
      *ubx = w - 1;
      ++changed;
    }
    return changed;
  };
  // Lower bound of x from the left.
  if (ly > Y[0] + tol(Y[0]) || uy < Y[0] - tol(Y[0])) {
    const bool above = ly > Y[0] + tol(Y[0]);
    const double bound = above ? ly : uy;
    int32_t k = -1;
    for (int32_t i = 1; i < p; ++i)
      if (above ? Y[i] >= bound - tol(Y[i]) : Y[i] <= bound + tol(Y[i])) {
        k = i;
        break;
      }
    if (k < 0) return infeasible();
    if (std::fabs(Y[k]) < kInf && std::fabs(X[k]) < kInf && S[k - 1] != 0.0 && X[k - 1] != X[k]) {
      // Never right of X[k], where f already reaches the bound.
      const double b = round_lower(std::min(X[k], X[k] + (bound - Y[k]) / S[k - 1]));
      if (b > *lbx) {
        *lbx = b;
        ++changed;
      }
    } else if (std::fabs(Y[k]) < kInf && std::fabs(X[k]) < kInf && X[k] > *lbx) {
      // A flat or vertical step reaches the bound at its breakpoint.
      *lbx = round_lower(X[k]);
      ++changed;
    }
  }
  // Upper bound of x from the right.
  if (ly > Y[p - 1] + tol(Y[p - 1]) || uy < Y[p - 1] - tol(Y[p - 1])) {
    const bool above = ly > Y[p - 1] + tol(Y[p - 1]);
    const double bound = above ? ly : uy;
    int32_t k = -1;
    for (int32_t i = p - 2; i >= 0; --i)
      if (above ? Y[i] >= bound - tol(Y[i]) : Y[i] <= bound + tol(Y[i])) {
        k = i;
        break;
      }
    if (k < 0) return infeasible();
    if (std::fabs(Y[k]) < kInf && std::fabs(X[k]) < kInf && S[k] != 0.0 && X[k] != X[k + 1]) {
      const double b = round_upper(std::max(X[k], X[k] + (bound - Y[k]) / S[k]));
      if (b < *ubx) {
        *ubx = b;
        ++changed;
      }
    } else if (std::fabs(Y[k]) < kInf && std::fabs(X[k]) < kInf && X[k] < *ubx) {
      *ubx = round_upper(X[k]);
      ++changed;
    }
  }
  // Bounds of y from the bounds of x (as they were at the start). The values
  // at the ends of x's range are interpolated, and the range found is
  // widened by the rounding error of the interpolation (a factor on the
  // slope term would narrow it whenever that term is negative).
  int32_t m;
  double vlo, wlo = 0;
  if (lx <= -kInf) {
    m = 0;
    vlo = Y[0];
  } else {
    m = 1;
    while (m < p && !(X[m] > lx - 1e-10)) ++m;
    if (m >= p) m = p - 1;
    const int32_t j = m == 1 ? 1 : m - 1;
    const double t = (lx - X[j]) * S[m - 1];
    vlo = Y[j] + t;
    wlo = 4e-16 * (std::fabs(Y[j]) + std::fabs(t));
  }
  double lo = std::min(vlo, kInf), hi = std::max(vlo, -kInf);
  double wide = wlo;
  int32_t a = m;
  for (; a < p && X[a] <= ux + 1e-10; ++a) {
    lo = std::min(lo, Y[a]);
    hi = std::max(hi, Y[a]);
  }
  double vhi, t;
  if (a >= p) {
    vhi = Y[p - 1];
    t = 0;
  } else if (a <= 1) {
    t = (ux - X[1]) * S[0];
    vhi = Y[1] + t;
  } else {
    t = (ux - X[a - 1]) * S[a - 1];
    vhi = Y[a - 1] + t;
  }
  if (a < p) wide = std::max(wide, 4e-16 * (std::fabs(vhi - t) + std::fabs(t)));
  lo = std::min(lo, vhi);
  hi = std::max(hi, vhi);
  if (lo > -kInf && lo < kInf) lo -= wide;
  if (hi > -kInf && hi < kInf) hi += wide;
  if (lo > *lby) {
    *lby = lo;
    ++changed;
  }
  if (hi < *uby) {
    *uby = hi;
    ++changed;
  }
  return changed;
}

// ---- propagation at the nodes of a search -------------------------------------------------

namespace {

// A linearised copy searched on an environment, with the user's problem
// whose constraints it states as rows; the list of an environment
// (vntenv::pwlsearches) in the order of registration.
struct pwlsearch {
  const vntlp *copy;
  const vntlp *user;
  pwlsearch *next;
};

pwlsearch *searches_of(const vntenv *env) { return static_cast<pwlsearch *>(env->pwlsearches); }

// Whether a search is registered on env or an environment above it.
bool any_search(const vntenv *env) {
  for (const vntenv *e = env; e; e = e->parent)
    if (e->pwlsearches) return true;
  return false;
}

// Guards the first build of a presolve record's column map by whichever
// worker of a search comes first (column_maps): process-wide
// infrastructure, a lock that changes no result.
std::mutex g_pwl_lock;

}  // namespace

int genc_pwl_search_begin(vntenv *env, const vntlp *copy, const vntlp *user) {
  const gconstrtable *t = genc_table_of(user);
  if (!t || VNT_CON_PWL >= t->nkinds || t->entries[VNT_CON_PWL].count == 0) return 0;
  if (copy->lpdata->ncols < user->lpdata->ncols) return 0;
  auto *s = new (std::nothrow) pwlsearch{copy, user, nullptr};
  if (!s) return VNTERR_NO_MEMORY;
  pwlsearch **tail = reinterpret_cast<pwlsearch **>(&env->pwlsearches);
  while (*tail) tail = &(*tail)->next;
  *tail = s;
  return 0;
}

void genc_pwl_search_end(vntenv *env, const vntlp *copy) {
  for (pwlsearch **p = reinterpret_cast<pwlsearch **>(&env->pwlsearches); *p; p = &(*p)->next)
    if ((*p)->copy == copy) {
      pwlsearch *gone = *p;
      *p = gone->next;
      delete gone;
      break;
    }
}

namespace {

// The column maps from the copy of search s down to the problem lp whose
// nodes are searched, the copy's record first. The problems of the search
// are the copy and the problems presolve reduced from it, once or again
// (each the reduced problem of the one before); the last of them is
// searched, by lp itself or by a worker's copy of it (the same columns and
// rows, and the same problem it was presolved from). The maps pass on the
// columns whose value each reduced problem carries unchanged. False when
// lp is none of these, or a map cannot be had. Called under g_pwl_lock,
// which guards the first build of a record's map; whichever worker
// comes first builds it, so its work counts on no worker's clock.
bool column_maps(const pwlsearch &s, const vntlp *lp, std::vector<const int32_t *> &maps) {
  maps.clear();
  std::vector<const vntlp *> chain{s.copy};
  while (chain.size() < 16 && chain.back()->presolve && chain.back()->presolve->reduced)
    chain.push_back(chain.back()->presolve->reduced);
  size_t level = chain.size();
  for (size_t i = 0; i < chain.size(); ++i)
    if (chain[i] == lp) level = i;
  if (level == chain.size()) {
    const vntlp *last = chain.back();
    if (lp->poolorigin != last->poolorigin || lp->lpdata->ncols != last->lpdata->ncols ||
        lp->lpdata->nrows != last->lpdata->nrows)
      return false;
    level = chain.size() - 1;
  }
  for (size_t i = 0; i < level; ++i) {
    const int32_t *m = nullptr;
    if (pre_unchanged_columns(chain[i]->presolve, &m, util_detclock_default())) return false;
    maps.push_back(m);
  }
  return true;
}

// Column j of the copy in the searched problem through maps, or -1.
int32_t searched_column(const std::vector<const int32_t *> &maps, int32_t j) {
  for (const int32_t *m : maps) {
    if (j < 0) return -1;
    j = m[j];
  }
  return j;
}

// A constraint served at the nodes: its record, and its argument and
// resultant columns in the searched problem.
struct pwlserved {
  const pwlrec *r;
  int32_t x, y;
};

// The constraints of search s, each with its argument and resultant columns
// in the searched problem when both pass presolve unchanged (through maps).
void served_by(const pwlsearch &s, const std::vector<const int32_t *> &maps, detclock *clock,
               std::vector<pwlserved> &list) {
  const gconstrtable *t = genc_table_of(s.user);
  if (!t || VNT_CON_PWL >= t->nkinds) return;
  const gcentry &ent = t->entries[VNT_CON_PWL];
  const int32_t nu = s.user->lpdata->ncols;
  for (int32_t i = 0; i < ent.count; ++i) {
    const pwlrec *r = static_cast<const pwlrec *>(ent.records[i]->data);
    if (!r || r->resultant.count != 1 || r->argument.count != 1 || r->npts < 2) continue;
    const int32_t ux = r->argument.ind[0], uy = r->resultant.ind[0];
    if (ux < 0 || uy < 0 || ux >= nu || uy >= nu) continue;
    const int32_t x = searched_column(maps, ux), y = searched_column(maps, uy);
    if (x >= 0 && y >= 0) list.push_back({r, x, y});
  }
  detclock_charge(clock, uint64_t(ent.count) * (maps.size() + 1) + 1);
}

// The constraints of the search lp belongs to (the first search registered
// on env or above it, env's own first, whose problems lp is among); none
// when lp belongs to none of them.
void served_constraints(const vntenv *env, const vntlp *lp, detclock *clock, std::vector<pwlserved> &list) {
  const std::lock_guard<std::mutex> hold(g_pwl_lock);
  std::vector<const int32_t *> maps;
  for (const vntenv *e = env; e; e = e->parent)
    for (const pwlsearch *p = searches_of(e); p; p = p->next)
      if (column_maps(*p, lp, maps)) {
        served_by(*p, maps, clock, list);
        return;
      }
}

}  // namespace

// The constraints one search context serves, for the problem it searches.
struct gencpwlnodes {
  const vntlp *lp;
  std::vector<pwlserved> list;
};

void genc_pwl_node_work_free(void **work) {
  delete static_cast<gencpwlnodes *>(*work);
  *work = nullptr;
}

int genc_pwl_node_bounds(vntenv *env, const vntlp *lp, vntlp *nodelp, const char *ctype, bdchglist *changes,
                         void **work, int *infeasible) {
  *infeasible = 0;
  auto *w = static_cast<gencpwlnodes *>(*work);
  // A context that has built no list yet while no search is registered
  // (every search without piecewise-linear constraints) builds none.
  if (!w && !any_search(env)) return 0;
  detclock *clock = env_clock(env);
  if (!w || w->lp != lp) {
    if (!w) {
      w = new (std::nothrow) gencpwlnodes;
      if (!w) return ERR_SEARCH_NO_MEMORY;
      *work = w;
    }
    w->lp = lp;
    w->list.clear();
    served_constraints(env, lp, clock, w->list);
  }
  const std::vector<pwlserved> &list = w->list;
  if (list.empty()) return 0;
  const lpdata *nd = nodelp->lpdata;
  const int32_t n = nd->ncols;
  const double eprhs = param_get_dblval(env, VNT_PARAM_EPRHS);
  int64_t made = 0;
  for (size_t i = 0; i < list.size() && !*infeasible; ++i) {
    const pwlrec *r = list[i].r;
    const int32_t x = list[i].x, y = list[i].y;
    if (x >= n || y >= n) continue;
    const int32_t cols[2] = {x, y};
    double lo[2], hi[2];
    for (int k = 0; k < 2; ++k) {
      lo[k] = qry_unscale_lb(nd, cols[k]);
      hi[k] = qry_unscale_ub(nd, cols[k]);
    }
    double nlo[2] = {lo[0], lo[1]}, nhi[2] = {hi[0], hi[1]};
    genc_pwl_propagate_bounds(r, &nlo[0], &nhi[0], &nlo[1], &nhi[1]);
    detclock_charge(clock, 2 * uint64_t(r->npts) + 4);
    for (int k = 0; k < 2; ++k) {
      const int32_t j = cols[k];
      const char ty = ctype ? ctype[j] : 'C';
      const char ct = ty == 'B' ? 'I' : ty;
      for (int side = 0; side < 2; ++side) {
        double v = side ? nhi[k] : nlo[k];
        const double v0 = side ? hi[k] : lo[k];
        if (ty != 'C') v = side ? std::floor(v + 1e-6) : std::ceil(v - 1e-6);
        // Only bounds that tighten the node's; a bound change list sets
        // bounds, it would loosen otherwise.
        if (side ? !(v < v0 - 1e-9 * (1 + std::fabs(v0))) : !(v > v0 + 1e-9 * (1 + std::fabs(v0)))) continue;
        if (side)
          nhi[k] = v;
        else
          nlo[k] = v;
        const char kind = side ? 'U' : 'L';
        if (mip_bdchg_add(changes, j, kind, ct, clock, v)) {
          env->stats.pwltightened += made;
          return ERR_SEARCH_NO_MEMORY;
        }
        mip_lp_apply_bound_changes(env, nodelp, 1, &j, &kind, &v);
        ++made;
      }
      if (nhi[k] < nlo[k] - eprhs * (1 + std::fabs(nlo[k]))) *infeasible = 1;
    }
  }
  env->stats.pwltightened += made;
  return 0;
}
