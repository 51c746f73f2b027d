// Minimum and maximum constraints y = min/max(e1(x), ..., ek(x), d): the
// record and its operations, the add entries, the check at a point and the
// linearisation with its crush records. The two kinds share one body; the
// sign `dir` (+1 minimum, -1 maximum) mirrors every comparison.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/param.h"
#include "genc/genc_kinds.h"
#include "genc/genc_linearize.h"
#include "genc/genc_table.h"
#include "problem/prob_add.h"
#include "problem/prob_check.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// Sign of a kind: the minimum +1, the maximum -1. Values are compared as
// dir * value so that "smallest" reads the same for both.
inline double dir_of(int kind) { return kind == VNT_CON_MINEXPR ? 1.0 : -1.0; }

void rec_free(minmaxrec **rp) {
  minmaxrec *r = *rp;
  if (!r) return;
  genc_intlist_free(&r->resultant);
  for (int32_t i = 0; i < r->nexpr; ++i) genc_linexpr_free(&r->expr[i]);
  mem_free(rp);
}

// A record with k empty expressions and its resultant list; null on memory.
minmaxrec *rec_new(int32_t k) {
  const size_t sz = sizeof(minmaxrec) + size_t(k > 0 ? k : 0) * sizeof(gclinexpr);
  minmaxrec *r = static_cast<minmaxrec *>(mem_calloc(1, sz));
  if (!r) return nullptr;
  r->expr = reinterpret_cast<gclinexpr *>(r + 1);
  r->nexpr = k;
  r->binaries_used = 1;
  if (genc_intlist_init(&r->resultant, 1)) {
    r->nexpr = 0;
    rec_free(&r);
  }
  return r;
}

void op_free(void **data, detclock *) {
  if (!data) return;
  minmaxrec *r = static_cast<minmaxrec *>(*data);
  rec_free(&r);
  *data = nullptr;
}

int op_enlist(gconstr *gc, void *data, detclock *) {
  minmaxrec *r = static_cast<minmaxrec *>(data);
  r->resultant.mark = 0;
  r->resultant.next = gc->collists;
  gc->collists = &r->resultant;
  for (int32_t i = 0; i < r->nexpr; ++i) {
    r->expr[i].mark = 0;
    r->expr[i].next = gc->exprlists;
    gc->exprlists = &r->expr[i];
  }
  return 0;
}

int copy_rec(vntenv *env, const minmaxrec *s, minmaxrec **out) {
  *out = nullptr;
  minmaxrec *r = rec_new(s->nexpr);
  if (!r) return VNTERR_NO_MEMORY;
  detclock *clock = env_clock(env);
  int st = genc_intlist_set(&r->resultant, s->resultant.count, s->resultant.ind);
  for (int32_t i = 0; i < s->nexpr && !st; ++i) st = genc_linexpr_copy(&r->expr[i], &s->expr[i], clock);
  if (st) {
    rec_free(&r);
    return VNTERR_NO_MEMORY;
  }
  r->constant = s->constant;
  r->kind = s->kind;
  r->first_added = s->first_added;
  r->binaries_used = s->binaries_used;
  r->constant_used = s->constant_used;
  *out = r;
  return 0;
}

int op_copy(vntenv *env, const gconstr *, const void *data, void **out) {
  minmaxrec *r = nullptr;
  const int st = copy_rec(env, static_cast<const minmaxrec *>(data), &r);
  *out = r;
  return st;
}

int32_t resultant_of(const minmaxrec *r) {
  return r->resultant.count == 1 && r->resultant.ind[0] >= 0 ? r->resultant.ind[0] : -1;
}

// The constant counts for a minimum below 1e20, for a maximum above -1e20.
bool has_constant(const minmaxrec *r) { return dir_of(r->kind) * r->constant < 1e20; }

int op_check(vntenv *env, const void *data, const double *x) {
  const minmaxrec *r = static_cast<const minmaxrec *>(data);
  const int32_t y = resultant_of(r);
  if (y < 0) return 1;
  const double dir = dir_of(r->kind);
  detclock *clock = env_clock(env);
  double m = r->constant;
  for (int32_t i = 0; i < r->nexpr; ++i) {
    const double v = genc_linexpr_value(&r->expr[i], x, clock);
    if (dir * v < dir * m) m = v;
  }
  const double eps = env ? param_get_dblval(env, VNT_PARAM_EPRHS) : 1e-6;
  return (x[y] > m + eps || x[y] < m - eps) ? 0 : 1;
}

// ---- crush records ----------------------------------------------------------------

int crush(vntenv *env, const void *rec, double *x, int32_t *markers) {
  const minmaxrec *r = static_cast<const minmaxrec *>(rec);
  const int32_t y = resultant_of(r);
  if (!x || y < 0 || (markers && markers[y] == 0) || !r->binaries_used) return 0;
  const double dir = dir_of(r->kind);
  const double eps = env ? param_get_dblval(env, VNT_PARAM_EPRHS) : 1e-6;
  detclock *clock = env_clock(env);
  const int32_t f = r->first_added;
  for (int32_t i = 0; i < r->nexpr; ++i) {
    const gclinexpr &e = r->expr[i];
    if (markers)
      for (int32_t k = 0; k < e.count; ++k)
        if (markers[e.ind[k]] == 0) return 0;
    const double s = genc_linexpr_value(&e, x, clock);
    // Minimum: the binary is 1 where y reaches the expression from below.
    x[f + i] = dir * x[y] >= dir * s - eps ? 1.0 : 0.0;
    if (markers) markers[f + i] = 1;
  }
  if (r->constant_used) {
    x[f + r->nexpr] = dir * x[y] >= dir * r->constant - eps ? 1.0 : 0.0;
    if (markers) markers[f + r->nexpr] = 1;
  }
  return 0;
}

int uncrush(vntenv *env, const void *rec, double *x) {
  const minmaxrec *r = static_cast<const minmaxrec *>(rec);
  const int32_t y = resultant_of(r);
  if (!x || y < 0 || r->binaries_used) return 0;
  const double dir = dir_of(r->kind);
  detclock *clock = env_clock(env);
  double m = dir * 1e20;
  for (int32_t i = 0; i < r->nexpr; ++i) {
    const double v = genc_linexpr_value(&r->expr[i], x, clock);
    if (dir * v < dir * m) m = v;
  }
  if (r->constant_used && dir * r->constant < dir * m) m = r->constant;
  // Without binaries y may lie on the free side of the true value.
  if (dir * x[y] < dir * m) x[y] = m;
  return 0;
}

void crush_free(void **rec) { op_free(rec, nullptr); }

const crushops g_minmax_crush = {crush, uncrush, crush_free};

// ---- linearisation ------------------------------------------------------------------

// A row: terms of an expression (or none) plus y with coefficient cy.
int add_expr_row(vntenv *env, vntlp *lp, const gclinexpr *e, int32_t y, double cy, char sense, double rhs) {
  std::vector<int32_t> ind;
  std::vector<double> val;
  if (e) {
    ind.assign(e->ind, e->ind + e->count);
    val.assign(e->val, e->val + e->count);
  }
  ind.push_back(y);
  val.push_back(cy);
  genc_merge_terms(ind, val);
  const int64_t beg[1] = {0};
  return genc_add_rows(env, lp, 1, int64_t(ind.size()), &rhs, &sense, beg, ind.data(), val.data(), nullptr);
}

int linearize(vntenv *env, vntlp *lp, void *data) {
  minmaxrec *r = static_cast<minmaxrec *>(data);
  const int32_t y = resultant_of(r);
  if (y < 0) return 0;
  const double dir = dir_of(r->kind);
  const int32_t f = prob_num_cols(lp);
  const lpdata *d = lp->lpdata;
  // t: the smallest (minimum) or largest (maximum) activity any expression
  // can take over the current bounds; with presolve off no shortcut.
  // top: the largest value the minimum can take (the smallest for a
  // maximum), at most d and every expression's largest activity.
  const bool pre = param_get_intval(env, VNT_PARAM_PREIND) != 0;
  double t = pre ? dir * 1e20 : -dir * 1e20;
  double top = has_constant(r) ? r->constant : dir * 1e20;
  for (int32_t i = 0; i < r->nexpr; ++i) {
    double lo, hi;
    genc_linexpr_activity_bounds(&r->expr[i], d->lb, d->ub, d->ctype, &lo, &hi, env_clock(env));
    const double near = dir > 0 ? lo : hi, far = dir > 0 ? hi : lo;
    if (pre && dir * near < dir * t) t = near;
    if (dir * far < dir * top) top = far;
  }
  // The bound of y on the side the rows leave open (the upper bound of a
  // minimum): where the true value lies beyond it the point is infeasible,
  // yet the rows alone let y stop at the bound. Only a bound below top (by
  // more than the feasibility tolerance: activity bounds are widened for
  // rounding) can do so.
  const double tol = param_get_dblval(env, VNT_PARAM_EPRHS) * (1.0 + std::fabs(top));
  const bool bound_binds = std::fabs(top) < 1e20 ? dir * (dir > 0 ? d->ub[y] : d->lb[y]) < dir * top - tol
                                                 : dir * (dir > 0 ? d->ub[y] : d->lb[y]) < 1e20;
  int st = 0;
  int c = 0;
  const char towards_d = dir > 0 ? 'L' : 'G';  // y <= d for a minimum
  if (has_constant(r)) {
    if (dir * t >= dir * r->constant) {
      // Every expression lies beyond d: y = d.
      return add_expr_row(env, lp, nullptr, y, 1.0, 'E', r->constant);
    }
    if ((st = add_expr_row(env, lp, nullptr, y, 1.0, towards_d, r->constant))) return st;
    c = 1;
  }
  r->constant_used = c;
  r->first_added = f;
  const int direction = genc_resultant_direction(env, lp, y);
  // Nothing gains from y below (minimum) / above (maximum) its true value:
  // the rows alone keep every optimum, the uncrush restores the value.
  r->binaries_used = (dir > 0 ? direction == 1 : direction == -1) && !bound_binds ? 0 : 1;
  const int32_t nb = r->binaries_used ? r->nexpr + c : 0;
  if (nb > 0) {
    std::vector<char> types(size_t(nb), 'B');
    if ((st = genc_add_cols(env, lp, nb, nullptr, nullptr, nullptr, types.data(), nullptr))) return st;
  }
  const char expr_side = dir > 0 ? 'G' : 'L';  // e - y >= 0 for a minimum
  const char reach = dir > 0 ? 'L' : 'G';
  for (int32_t i = 0; i < r->nexpr; ++i) {
    const gclinexpr &e = r->expr[i];
    if ((st = add_expr_row(env, lp, &e, y, -1.0, expr_side, 0.0))) return st;
    if (r->binaries_used) {
      std::vector<int32_t> ind(e.ind, e.ind + e.count);
      std::vector<double> val(e.val, e.val + e.count);
      ind.push_back(y);
      val.push_back(-1.0);
      genc_merge_terms(ind, val);
      if ((st = genc_add_indicator(env, lp, f + i, 0, int32_t(ind.size()), 0.0, reach, ind.data(), val.data(),
                                   VNT_INDICATOR_IFANDONLYIF, nullptr)))
        return st;
    }
  }
  if (r->binaries_used) {
    if (c == 1) {
      const int32_t ind[1] = {y};
      const double val[1] = {1.0};
      if ((st = genc_add_indicator(env, lp, f + r->nexpr, 0, 1, r->constant, expr_side, ind, val,
                                   VNT_INDICATOR_IFANDONLYIF, nullptr)))
        return st;
    }
    std::vector<int32_t> ind(static_cast<size_t>(nb));
    std::vector<double> val(size_t(nb), 1.0);
    for (int32_t k = 0; k < nb; ++k) ind[size_t(k)] = f + k;
    const int64_t beg[1] = {0};
    const double rhs = 1.0;
    const char sense = 'G';
    if ((st = genc_add_rows(env, lp, 1, nb, &rhs, &sense, beg, ind.data(), val.data(), nullptr))) return st;
  }
  minmaxrec *copy = nullptr;
  if ((st = copy_rec(env, r, &copy))) return st;
  return genc_crush_register(lp, &g_minmax_crush, copy);
}

const gconstrops g_minmax_ops = {op_free, op_enlist, op_copy, linearize, nullptr, op_check, nullptr};

// ---- entries -----------------------------------------------------------------------------

// Checks the arguments against the problem: counts (1003), arrays (1004),
// the resultant and every index (1201), a begin array that is not
// nondecreasing within [0, nzcnt] (1205).
// The arguments are checked whatever the data check says: the resultant and
// every index in range, the begins ascending inside the entries, the
// coefficients and the constant finite numbers.
int check_args(vntenv *env, vntlp *lp, int y, int k, int nzcnt, const int64_t *beg, double d, const int *ind,
               const double *val) {
  if (k < 0 || nzcnt < 0) return VNTERR_BAD_ARGUMENT;
  if ((k > 0 && !beg) || (nzcnt > 0 && (!ind || !val))) return VNTERR_NULL_POINTER;
  const int32_t n = prob_num_cols(lp);
  const int32_t one[1] = {y};
  if (int st = prob_check_index_range(env, 'c', n, 1, one)) return st;
  if (int st = prob_check_doubles(env, 1, &d)) return st;
  for (int i = 0; i + 1 < k; ++i)
    if (beg[i + 1] < beg[i]) {
      // (prints the first descending begin)
      const int st = prob_check_sparse(env, 'c', n, k, nzcnt, beg, ind, val);
      return st ? st : VNTERR_INDEX_RANGE;
    }
  for (int i = 0; i < k; ++i)
    if (beg[i] < 0 || beg[i] > nzcnt) return VNTERR_INDEX_RANGE;
  if (nzcnt > 0) {
    if (int st = prob_check_index_range(env, 'c', n, nzcnt, ind)) return st;
    if (int st = prob_check_doubles(env, nzcnt, val)) return st;
  }
  return 0;
}

int add_core(vntenv *env, vntlp *lp, int kind, int y, int k, int nzcnt, const int64_t *beg, double d, const int *ind,
             const double *val, const char *name) {
  if (int st = check_args(env, lp, y, k, nzcnt, beg, d, ind, val)) return st;
  minmaxrec *r = rec_new(k);
  if (!r) return VNTERR_NO_MEMORY;
  r->kind = kind;
  r->constant = d;
  r->resultant.ind[0] = y;
  r->resultant.count = 1;
  detclock *clock = env_clock(env);
  int st = 0;
  for (int32_t i = 0; i < k && !st; ++i) {
    const int64_t b = beg[i], e = i + 1 < k ? beg[i + 1] : nzcnt;
    st = genc_linexpr_set(&r->expr[i], int32_t(e - b), ind + b, val + b, clock);
  }
  if (!st) st = genc_add(env, lp, r, kind, name);
  if (st) rec_free(&r);
  return st;
}

int add_entry(VNTCENVptr env, VNTLPptr lp, int kind, int y, int k, int nzcnt, const int *beg, double d, const int *ind,
              const double *val, const char *name) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  prob_invalidate(e, lp, CHANGE_SPECIAL_CONSTRS);
  return f.run([&] {
    std::vector<int64_t> wide;
    if (beg && k > 0) wide.assign(beg, beg + k);
    const char *utf = nullptr;
    char *tofree = nullptr;
    if (name)
      if (int s2 = util_to_utf8(e, name, &utf, &tofree)) return s2;
    const int st = genc_minmax_add(e, lp, kind, y, k, nzcnt, beg ? wide.data() : nullptr, d, ind, val, utf);
    mem_free(&tofree);
    return st;
  });
}

}  // namespace

const gconstrops *genc_minmax_ops() { return &g_minmax_ops; }

int genc_minmax_add(vntenv *env, vntlp *lp, int kind, int y, int k, int nzcnt, const int64_t *beg, double d,
                    const int *ind, const double *val, const char *name) {
  return add_core(env, lp, kind, y, k, nzcnt, beg, d, ind, val, name);
}

extern "C" {

int VNTEaddminexpr(VNTCENVptr env, VNTLPptr lp, int y, int nexpr, int nzcnt, const int *beg, double d, const int *ind,
                   const double *val, const char *name_str) {
  return add_entry(env, lp, VNT_CON_MINEXPR, y, nexpr, nzcnt, beg, d, ind, val, name_str);
}

int VNTEaddmaxexpr(VNTCENVptr env, VNTLPptr lp, int y, int nexpr, int nzcnt, const int *beg, double d, const int *ind,
                   const double *val, const char *name_str) {
  return add_entry(env, lp, VNT_CON_MAXEXPR, y, nexpr, nzcnt, beg, d, ind, val, name_str);
}

}  // extern "C"
