// Piecewise-linear constraints y = f(x) and the absolute value: the record,
// building its stored points from point form or slope form, the operations
// free, enlist, copy and check, and the add entries.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "genc/genc_kinds.h"
#include "genc/genc_table.h"
#include "problem/prob_add.h"
#include "problem/prob_check.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {
// Stores a function y = f(x) as points, each with the slope of the piece to its right, or the
// height of the jump when the next point has the same x. The add entries check the input, turn
// slope form into values, have the points clipped to [-1e20, 1e20] and appended one by one, and
// pass the record to genc_add. The absolute value takes the same path with slopes -1 and 1 around
// zero. The callbacks in g_pwl_ops work on the finished record, whose points must stay in
// nondecreasing x for the evaluation to find the right piece.
constexpr double kInf = 1e20;
}  // namespace

pwlrec *genc_pwl_new(int32_t cap) {
  if (cap < 1) cap = 1;
  // Header and the three arrays share one block, so a single mem_free releases them and x, s and y
  // must never be freed or reallocated on their own.
  const size_t sz = sizeof(pwlrec) + 3 * size_t(cap) * sizeof(double);
  pwlrec *r = static_cast<pwlrec *>(mem_calloc(1, sz));
  if (!r) return nullptr;
  r->ptcap = cap;
  r->x = reinterpret_cast<double *>(r + 1);
  r->s = r->x + cap;
  r->y = r->s + cap;
  if (genc_intlist_init(&r->resultant, 1) || genc_intlist_init(&r->argument, 1)) genc_pwl_delete(&r);
  return r;
}

void genc_pwl_delete(pwlrec **rp) {
  pwlrec *r = *rp;
  if (!r) return;
  genc_intlist_free(&r->resultant);
  genc_intlist_free(&r->argument);
  mem_free(rp);
}

// Walks outward from the anchor (a, fa), first right, then left. T has n + 1 entries: T[j] is the
// slope arriving at bx[j], T[n] the one after the last. With bx = {1, 3}, T = {0, 2, 5} and anchor
// (2, 10), the values are 10 + 1 * 2 = 12 at 3 and 10 - 1 * 2 = 8 at 1.
int genc_pwl_slopes_to_values(int32_t n, const double *bx, double *values, const double *T, double a, double fa) {
  int32_t i = 0;
  while (i < n && !(bx[i] > a)) ++i;
  double v = fa, prev = a;
  for (int32_t j = i; j < n; ++j) {
    // On a repeated breakpoint T[j] is a jump height, not a slope, so it is added whole: bx = {1,
    // 1}, T = {0, 4, 1} from (0, 0) gives the values 0 and 4.
    if (j >= 1 && bx[j] == bx[j - 1]) {
      if (bx[j] == a) return VNTERR_ILL_DEFINED_PWL;
      v += T[j];
    } else {
      v += (bx[j] - prev) * T[j];
    }
    values[j] = v;
    prev = bx[j];
  }
  v = fa;
  prev = a;
  // Starts at the last breakpoint not above a. The piece to the right of bx[k] has slope T[k + 1],
  // hence the shifted index; bx[k] - prev is negative or zero here.
  for (int32_t k = i - 1; k >= 0; --k) {
    if (k < n - 1 && bx[k] == bx[k + 1]) {
      // With a jump exactly at the anchor, fa could belong to either side, so the values are not
      // determined.
      if (bx[k] == a) return VNTERR_ILL_DEFINED_PWL;
      v -= T[k + 1];
    } else {
      v += (bx[k] - prev) * T[k + 1];
    }
    values[k] = v;
    prev = bx[k];
  }
  return 0;
}

// Appends in order of x; s describes what follows the point. The stored x can repeat at most twice
// in a row once three points exist, because a third point at the same x takes the place of the
// second.
void genc_pwl_append_point(vntenv *env, pwlrec *r, double x, double y, double s) {
  const int32_t p = r->npts, L = p - 1;
  // A repeated point adds nothing but may change what follows it, so only its slope is taken over.
  if (p > 0 && x == r->x[L] && y == r->y[L]) {
    r->s[L] = s;
    return;
  }
  bool replace = false;
  if (p >= 3) {
    // The last point lies inside a straight piece and is overwritten: after (0,0), (1,1), (2,2)
    // with slope 1, adding (3,3) leaves (0,0), (1,1), (3,3). The slopes are compared exactly, so
    // nearly equal ones keep the point.
    if (x > r->x[L] && r->x[L] > r->x[L - 1] && r->s[L - 1] == r->s[L]) replace = true;
    if (x == r->x[L] && r->x[L] == r->x[L - 1]) {
      replace = true;
      if (env) msg_print(env->warnch, "Warning: ignoring isolated point in piecewise linear function\n");
    }
  }
  // At an infinite end y follows the sign of the slope instead of a product with 1e20. With slope
  // zero, y stays as passed.
  if (x <= -kInf) {
    x = -kInf;
    if (s > 0)
      y = -kInf;
    else if (s < 0)
      y = kInf;
  } else if (x >= kInf && p > 0) {
    x = kInf;
    // The piece that reaches +1e20 is the one leaving the previous point, so its slope decides and
    // not s.
    if (r->s[L] > 0)
      y = kInf;
    else if (r->s[L] < 0)
      y = -kInf;
  }
  const int32_t w = replace ? L : p;
  if (w >= r->ptcap) return;  // the builders size the record; never write past it
  r->x[w] = x;
  r->y[w] = y;
  r->s[w] = s;
  if (!replace) ++r->npts;
  // The first point of a jump pair carries the jump's height, also when the
  // dropped middle point had set another one.
  if (replace && w >= 1 && r->x[w - 1] == x) r->s[w - 1] = y - r->y[w - 1];
}

// a and b are the slopes before the first and after the last breakpoint. T may be null, and slopes
// then come from differences of V; when given, it is indexed as in genc_pwl_slopes_to_values.
// Appends at most n + 2 points: the breakpoints and one at each end of the range.
void genc_pwl_build_points(vntenv *env, pwlrec *r, int32_t n, const double *X, const double *V, const double *T,
                           double a, double b) {
  if (n <= 0) return;
  double lo = -kInf, hi = kInf;
  // A left slope of exactly 1e20 marks a function known only between its breakpoints: X = {1, 4}
  // is then stored on [1, 4] without outer rays.
  if (a == kInf) {
    lo = std::max(X[0], -kInf);
    hi = std::min(X[n - 1], kInf);
  }
  if (lo > X[n - 1]) {
    genc_pwl_append_point(env, r, lo, V[n - 1] + (lo - X[n - 1]) * b, b);
    genc_pwl_append_point(env, r, hi, V[n - 1] + (hi - X[n - 1]) * b, b);
    return;
  }
  if (X[0] > hi) {
    genc_pwl_append_point(env, r, lo, V[0] + (lo - X[0]) * a, a);
    genc_pwl_append_point(env, r, hi, V[0] + (hi - X[0]) * a, a);
    return;
  }
  // h becomes the first breakpoint at or above lo, or the last of several at lo. A jump right at
  // the left end thus keeps only its right-hand point: X = {0, 0, 2} with lo = 0 starts at h = 1.
  int32_t h = 0;
  while (h < n && X[h] < lo) ++h;
  while (h + 1 < n && X[h] == lo && X[h + 1] == lo) ++h;
  // Slope of the piece from breakpoint j - 1 to j.
  auto piece_slope = [&](int32_t j) { return T ? T[j] : (V[j] - V[j - 1]) / (X[j] - X[j - 1]); };
  if (lo < X[h]) {
    // Here X[h - 1] < lo < X[h], so the piece has positive width and piece_slope does not divide
    // by zero.
    if (h > 0) {
      const double s = piece_slope(h);
      genc_pwl_append_point(env, r, lo, V[h - 1] + (lo - X[h - 1]) * s, s);
    } else {
      double v;
      if (lo > -kInf)
        v = V[0] + (lo - X[0]) * a;
      else
        v = a < 0 ? kInf : a > 0 ? -kInf : V[0];
      genc_pwl_append_point(env, r, lo, v, a);
    }
  }
  int32_t j = h;
  for (; j < n && X[j] <= hi; ++j) {
    double t;
    if (T)
      t = T[j + 1];
    else if (j < n - 1)
      t = X[j + 1] != X[j] ? (V[j + 1] - V[j]) / (X[j + 1] - X[j]) : V[j + 1] - V[j];
    else
      t = b;
    genc_pwl_append_point(env, r, X[j], V[j], t);
  }
  // The largest x stored so far. A closing point is needed only when the range goes on past it,
  // either along the last slope or inside the piece that crosses hi.
  const double v = j > h ? X[j - 1] : lo;
  if (hi > v) {
    if (hi > X[n - 1]) {
      genc_pwl_append_point(env, r, hi, V[n - 1] + (hi - X[n - 1]) * b, b);
    } else if (j > 0) {
      const double s = piece_slope(j);
      genc_pwl_append_point(env, r, hi, V[j - 1] + (hi - X[j - 1]) * s, s);
    }
  }
}

// yv matters only at a jump, where any value between the two ends counts as reached, and for an
// empty record, which returns yv itself.
double genc_pwl_value(const pwlrec *r, double xv, double yv, double eps) {
  const int32_t p = r->npts;
  const double *X = r->x, *Y = r->y, *S = r->s;
  if (p <= 0) return yv;
  if (p == 1) return Y[0] + (xv - X[0]) * S[0];
  int32_t e = 1;
  while (e < p - 1 && !(xv <= X[e])) ++e;
  // Beyond the last stored point (a function known only on its
  // breakpoints) the last piece goes on.
  if (e + 1 < p && X[e] == X[e + 1] && X[e] - xv <= eps && xv - X[e] <= eps) {
    const double a = std::min(Y[e], Y[e + 1]), b = std::max(Y[e], Y[e + 1]);
    if (yv < a) return a;
    if (yv > b) return b;
    return yv;
  }
  // The stored y at an infinite end is only a signed bound, so interpolating with it would be
  // wrong; the finite end and the slope are used. For the absolute value, x = -2 gives 0 + (-2 -
  // 0) * -1 = 2.
  if (X[e - 1] <= -kInf) return Y[e] + (xv - X[e]) * S[e - 1];
  if (X[e] >= kInf) return Y[e - 1] + (xv - X[e - 1]) * S[e];
  // A vertical piece has no width to divide by; the slope after the jump carries on from its
  // second point.
  if (X[e - 1] == X[e]) return Y[e] + (xv - X[e]) * S[e];
  return Y[e] + (xv - X[e]) * (Y[e - 1] - Y[e]) / (X[e - 1] - X[e]);
}

namespace {

void op_free(void **data, detclock *) {
  if (!data) return;
  pwlrec *r = static_cast<pwlrec *>(*data);
  genc_pwl_delete(&r);
  *data = nullptr;
}

// Puts the resultant, then the argument, in front of the constraint's column lists. The links
// point into the record itself, so they hold only as long as it lives.
int op_enlist(gconstr *gc, void *data, detclock *) {
  pwlrec *r = static_cast<pwlrec *>(data);
  r->resultant.mark = 0;
  r->argument.mark = 0;
  r->argument.next = gc->collists;
  r->resultant.next = &r->argument;
  gc->collists = &r->resultant;
  return 0;
}

// The copy gets its own block sized to the points in use, and x, s and y keep pointing into that
// block. A copy of a nonempty record therefore has no spare room for genc_pwl_append_point.
int op_copy(vntenv *env, const gconstr *, const void *data, void **out) {
  const pwlrec *s = static_cast<const pwlrec *>(data);
  *out = nullptr;
  pwlrec *r = genc_pwl_new(s->npts);
  if (!r) return VNTERR_NO_MEMORY;
  if (genc_intlist_set(&r->resultant, s->resultant.count, s->resultant.ind) ||
      genc_intlist_set(&r->argument, s->argument.count, s->argument.ind)) {
    genc_pwl_delete(&r);
    return VNTERR_NO_MEMORY;
  }
  const size_t n = size_t(s->npts);
  if (n) {
    std::memcpy(r->x, s->x, n * sizeof(double));
    std::memcpy(r->y, s->y, n * sizeof(double));
    std::memcpy(r->s, s->s, n * sizeof(double));
  }
  r->npts = s->npts;
  r->form = s->form;
  r->first_added = s->first_added;
  env_charge(env, 3 * uint64_t(n) + 1);
  *out = r;
  return 0;
}

// Returns 1 when the point satisfies the constraint and 0 when it misses by more than eps. A
// record without exactly one resultant and one argument, or with a negative column, counts as
// satisfied.
int op_check(vntenv *env, const void *data, const double *v) {
  const pwlrec *r = static_cast<const pwlrec *>(data);
  if (r->resultant.count != 1 || r->argument.count != 1) return 1;
  const int32_t y = r->resultant.ind[0], x = r->argument.ind[0];
  if (y < 0 || x < 0) return 1;
  const double eps = env ? param_get_dblval(env, VNT_PARAM_EPRHS) : 1e-6;
  const double f = genc_pwl_value(r, v[x], v[y], eps);
  env_charge(env, uint64_t(r->npts) + 1);
  return std::fabs(f - v[y]) > eps ? 0 : 1;
}

}  // namespace

// Linearisation and propagation data live in genc_pwllin.cpp.
int genc_pwl_linearize(vntenv *env, vntlp *lp, void *data);

namespace {
const gconstrops g_pwl_ops = {op_free, op_enlist, op_copy, genc_pwl_linearize, nullptr, op_check, nullptr};

// A record for y = f(x) with room for cap points; null on memory.
pwlrec *new_for(int y, int x, int32_t cap) {
  pwlrec *r = genc_pwl_new(cap);
  if (!r) return nullptr;
  r->resultant.ind[0] = y;
  r->resultant.count = 1;
  r->argument.ind[0] = x;
  r->argument.count = 1;
  return r;
}

// Both columns in range (1201) and distinct: y = f(y) states no function of
// another column, and the linearisation would tie the column to itself
// (1003, naming the column).
int check_cols(vntenv *env, vntlp *lp, int y, int x) {
  const int32_t cols[2] = {y, x};
  if (int st = prob_check_index_range(env, 'c', prob_num_cols(lp), 2, cols)) return st;
  if (y == x) {
    msg_print(env->errch, "Column %d is both the resultant and the argument of a piecewise-linear constraint.\n", y);
    return VNTERR_BAD_ARGUMENT;
  }
  return 0;
}

// Breakpoints are nondecreasing: a function given by breakpoints out of
// order has no meaning as a piecewise-linear function (1003, naming the
// first breakpoint below its predecessor).
int check_breakpoints(vntenv *env, int n, const double *bx) {
  // Equal neighbours pass, since they state a jump: {0, 1, 1, 2} is accepted, {0, 2, 1} fails at k
  // = 2.
  for (int k = 1; k < n; ++k)
    if (bx[k] < bx[k - 1]) {
      msg_print(env->errch, "Breakpoint %d (%.17g) is below breakpoint %d (%.17g); breakpoints must not decrease.\n", k,
                bx[k], k - 1, bx[k - 1]);
      return VNTERR_BAD_ARGUMENT;
    }
  env_charge(env, uint64_t(n > 0 ? n : 0) + 1);
  return 0;
}

}  // namespace

const gconstrops *genc_pwl_ops() { return &g_pwl_ops; }

// In point form (m == n) d1 and d2 are the outer slopes; in slope form (m == n + 1) they are a
// point (d1, d2) of the function. On success the record belongs to the problem; on failure it is
// freed here.
int genc_pwl_add(vntenv *env, vntlp *lp, int y, int n, const double *bx, int m, double d1, double d2, const double *arr,
                 int x, const char *name) {
  if (n < 0 || m < 0) return VNTERR_BAD_ARGUMENT;
  // Point form has a value per breakpoint, slope form one slope more.
  if (m != n && m != n + 1) return VNTERR_BAD_ARGUMENT;
  // n = 0 with m = 0 would pass the test above as point form, yet describes no function.
  if (n == 0 && m != 1) return VNTERR_BAD_ARGUMENT;
  if ((n > 0 && !bx) || (m > 0 && !arr)) return VNTERR_NULL_POINTER;
  if (int st = check_cols(env, lp, y, x)) return st;
  // Breakpoints, values and slopes are finite numbers whatever the data
  // check says.
  if (int st = prob_check_doubles(env, n, bx)) return st;
  // Runs after the finiteness check because a NaN compares false and would slip through the order
  // test.
  if (int st = check_breakpoints(env, n, bx)) return st;
  if (int st = prob_check_doubles(env, m, arr)) return st;
  const double ends[2] = {d1, d2};
  if (int st = prob_check_doubles(env, 2, ends)) return st;
  // Without breakpoints the function is a line through (d1, d2) with slope arr[0]. It is restated
  // with one breakpoint at d1 and the same slope on both sides, so d1 = 2, d2 = 5, slope 3 stores
  // the value 5 at 2.
  if (n == 0) {
    const double bp[1] = {d1};
    const double sl[2] = {arr[0], arr[0]};
    return genc_pwl_add(env, lp, y, 1, bp, 2, d1, d2, sl, x, name);
  }
  pwlrec *r = new_for(y, x, n + 2);
  if (!r) return VNTERR_NO_MEMORY;
  int st = 0;
  if (m == n) {
    genc_pwl_build_points(env, r, n, bx, arr, nullptr, d1, d2);
  } else {
    std::vector<double> values(static_cast<size_t>(n));
    st = genc_pwl_slopes_to_values(n, bx, values.data(), arr, d1, d2);
    if (!st) genc_pwl_build_points(env, r, n, bx, values.data(), arr, arr[0], arr[m - 1]);
  }
  env_charge(env, 4 * uint64_t(n) + 1);
  if (!st) st = genc_add(env, lp, r, VNT_CON_PWL, name);
  if (st) genc_pwl_delete(&r);
  return st;
}

int genc_abs_add(vntenv *env, vntlp *lp, int y, int x, const char *name) {
  if (int st = check_cols(env, lp, y, x)) return st;
  // Three points suffice: (-1e20, 1e20), (0, 0) and (1e20, 1e20).
  pwlrec *r = new_for(y, x, 3);
  if (!r) return VNTERR_NO_MEMORY;
  const double bp[1] = {0.0}, sl[2] = {-1.0, 1.0};
  double v[1];
  // The status can be ignored: a single breakpoint cannot form a jump, the one case that fails.
  genc_pwl_slopes_to_values(1, bp, v, sl, 0.0, 0.0);
  genc_pwl_build_points(env, r, 1, bp, v, sl, -1.0, 1.0);
  const int st = genc_add(env, lp, r, VNT_CON_PWL, name);
  if (st) genc_pwl_delete(&r);
  return st;
}

namespace {

// Runs an adder inside the API frame; the status is returned, not printed.
template <class F> int run_entry(api_frame &f, vntenv *e, const char *name, F &&add) {
  return f.run([&] {
    const char *utf = nullptr;
    char *tofree = nullptr;
    int st = name ? util_to_utf8(e, name, &utf, &tofree) : 0;
    // The converted name may lie in tofree, so the buffer is released only after the adder has
    // returned.
    if (!st) st = add(utf);
    mem_free(&tofree);
    // A check that printed its fault passes it on negated; it is not printed
    // a second time.
    return st < 0 ? st : -st;
  });
}

}  // namespace

extern "C" {

int VNTEaddpwl(VNTCENVptr env, VNTLPptr lp, int y, int nbreaks, const double *breakx, int m, double d1, double d2,
               const double *arr, int x, const char *name_str) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(-st);
  // Invalidated before the add, and so also when the add then fails.
  prob_invalidate(e, lp, CHANGE_SPECIAL_CONSTRS);
  return run_entry(f, e, name_str,
                   [&](const char *nm) { return genc_pwl_add(e, lp, y, nbreaks, breakx, m, d1, d2, arr, x, nm); });
}

int VNTEaddabs(VNTCENVptr env, VNTLPptr lp, int y, int x, const char *name_str) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = f.check_prob_change(lp)) return f.ret(-st);
  prob_invalidate(e, lp, CHANGE_SPECIAL_CONSTRS);
  return run_entry(f, e, name_str, [&](const char *nm) { return genc_abs_add(e, lp, y, x, nm); });
}

}  // extern "C"
