// Indicator constraints of a presolve copy turned into the indicator set
// (see mippre_preind.h).
#include "mippre/mippre_preind.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_nameset.h"
#include "genc/genc_linearize.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "genc/ind_set.h"
#include "genc/mipext_cuts.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_sos.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_store.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"

namespace {

constexpr double kInf = 1e20;

double eprhs(const vntenv *env) { return param_get_dblval(env, VNT_PARAM_EPRHS); }
detclock *clk(vntenv *env) { return env_clock(env); }

gcentry *ind_entry(vntlp *lp) {
  gconstrtable *t = lp->lpdata->gconstrs;
  return t && t->nkinds > VNT_CON_INDICATOR ? &t->entries[VNT_CON_INDICATOR] : nullptr;
}
indconstr *ind_at(gcentry *e, int32_t i) { return static_cast<indconstr *>(e->records[i]->data); }
const char *ind_name(vntlp *lp, int32_t i) {
  const nameset *s = genc_kind_names(lp->lpdata->gconstrs, VNT_CON_INDICATOR);
  const char *nm = s ? util_names_get(s, i) : nullptr;
  return nm && *nm ? nm : nullptr;
}

// The conversion's rows and columns wait in the addition cache and go in
// with one merge (or a few, as the cache fills): these read and change the
// bounds and type of column j whether it is stored or still pending there.
double *bound_of(vntlp *lp, int32_t j, bool upper) {
  lpdata *d = lp->lpdata;
  if (j < d->ncols) return upper ? &d->ub[j] : &d->lb[j];
  addcache *c = d->cache;
  return upper ? &c->ub[j - d->ncols] : &c->lb[j - d->ncols];
}
char type_of(const vntlp *lp, int32_t j) {
  const lpdata *d = lp->lpdata;
  if (j < d->ncols) return d->ctype ? d->ctype[j] : 'C';
  const addcache *c = d->cache;
  return c->ctype ? c->ctype[j - d->ncols] : 'C';
}

// Additions wait in the cache from its making to end() (or its end); they
// go in at the next merge of the problem.
struct deferred_additions {
  vntlp *lp;
  int status;
  explicit deferred_additions(vntlp *l) : lp(l), status(prob_cache_defer(l, true)) {}
  ~deferred_additions() { end(); }
  void end() {
    if (lp) prob_cache_defer(lp, false);
    lp = nullptr;
  }
  deferred_additions(const deferred_additions &) = delete;
  deferred_additions &operator=(const deferred_additions &) = delete;
};

// Minimum and maximum of sum val x over the bounds, widened on the safe
// side; an infinite contributing bound gives -1e20 / 1e20. Lower bounds of
// semi-continuous columns count as 0.
void lin_bounds(vntlp *lp, int32_t cnt, const int32_t *ind, const double *val, double *mn, double *mx) {
  double lo = 0, hi = 0;
  bool loinf = false, hiinf = false;
  for (int32_t k = 0; k < cnt; ++k) {
    const int32_t j = ind[k];
    const double a = val[k];
    double l = *bound_of(lp, j, false);
    const double u = *bound_of(lp, j, true);
    const char t = type_of(lp, j);
    if (t == 'S' || t == 'N') l = std::min(l, 0.0);
    const double bl = a > 0 ? l : u, bu = a > 0 ? u : l;
    if (std::fabs(bl) >= kInf)
      loinf = true;
    else
      lo += a * bl;
    if (std::fabs(bu) >= kInf)
      hiinf = true;
    else
      hi += a * bu;
  }
  *mn = loinf ? -kInf : (lo < 0 ? lo * 1.0000000000000002 : lo * 0.9999999999999997);
  *mx = hiinf ? kInf : (hi > 0 ? hi * 1.0000000000000002 : hi * 0.9999999999999997);
}

double lin_value(int32_t cnt, const int32_t *ind, const double *val, const double *x) {
  double s = 0;
  for (int32_t k = 0; k < cnt; ++k) s += val[k] * x[ind[k]];
  return s;
}

// Thresholds of the converse: rhs -+ d, rounded outward to the step of an
// integral linear part.
void converse_thresholds(vntenv *env, const lpdata *d, int32_t cnt, const int32_t *ind, const double *val, double rhs,
                         double *down, double *up) {
  const double off = param_get_dblval(env, VNT_PARAM_EPLIN);
  *up = rhs + off;
  *down = rhs - off;
  if (!d->ctype || cnt == 0) return;
  int flag = 0;
  double g = 0;
  if (mip_expr_integral_scale(cnt, ind, val, 0, nullptr, nullptr, nullptr, d->ctype, &flag, &g, clk(env)) != 0) return;
  if (flag && g > off) {
    *up = g * std::ceil(*up / g);
    *down = g * std::floor(*down / g);
  }
}

// ---- crush records -------------------------------------------------------------------

void mark(int32_t *markers, int32_t j) {
  if (markers && markers[j] != -1) markers[j] = 1;
}

struct slackcrush {
  int32_t col;
  std::vector<int32_t> ind;
  std::vector<double> val;
};
int slack_crush(vntenv *, const void *rec, double *x, int32_t *markers) {
  const slackcrush *r = static_cast<const slackcrush *>(rec);
  x[r->col] = lin_value(int32_t(r->ind.size()), r->ind.data(), r->val.data(), x);
  mark(markers, r->col);
  return 0;
}
void slack_free(void **rec) {
  delete static_cast<slackcrush *>(*rec);
  *rec = nullptr;
}
const crushops vntIndSlackCrush = {slack_crush, nullptr, slack_free};

// The two binaries of an equality's converse. They are set only where the
// indicator column sits at its inactive value: at the active value the
// linking row holds them both at 0.
struct onlyifcrush {
  int32_t first;
  double down, up;
  int32_t z;
  int comp;
  std::vector<int32_t> ind;
  std::vector<double> val;
};
int onlyif_crush(vntenv *, const void *rec, double *x, int32_t *markers) {
  const onlyifcrush *r = static_cast<const onlyifcrush *>(rec);
  const double a = lin_value(int32_t(r->ind.size()), r->ind.data(), r->val.data(), x);
  const bool inactive = r->z < 0 || (r->comp ? x[r->z] > 0.5 : x[r->z] < 0.5);
  x[r->first] = inactive && a <= r->down ? 1.0 : 0.0;
  x[r->first + 1] = inactive && a > r->down && a >= r->up ? 1.0 : 0.0;
  mark(markers, r->first);
  mark(markers, r->first + 1);
  return 0;
}
void onlyif_free(void **rec) {
  delete static_cast<onlyifcrush *>(*rec);
  *rec = nullptr;
}
const crushops vntOnlyifCrush = {onlyif_crush, nullptr, onlyif_free};

// A constraint whose directions were dropped (held in the type bits of the
// copy): its indicator column follows from the constraint's truth.
void dual_assign(vntenv *env, const indconstr *r, double *x, int32_t *markers, bool marking) {
  const int32_t z = ind_column(r);
  const int ty = ind_type(r);
  if (z < 0 || ty == 0) return;
  if (marking) mark(markers, z);
  const double eps = eprhs(env);
  const double a = lin_value(r->lin.count, r->lin.ind, r->lin.val, x);
  const char s = r->lin.sense;
  const bool holds = (s != 'G' ? a <= r->lin.rhs + eps : true) && (s != 'L' ? a >= r->lin.rhs - eps : true);
  const double active = ind_complemented(r) ? 0.0 : 1.0;
  if (holds && (ty & VNT_INDICATOR_ONLYIF)) x[z] = active;
  if (!holds && (ty & VNT_INDICATOR_IF)) x[z] = 1.0 - active;
}
int dual_crush(vntenv *env, const void *rec, double *x, int32_t *markers) {
  dual_assign(env, static_cast<const indconstr *>(rec), x, markers, true);
  return 0;
}
int dual_uncrush(vntenv *env, const void *rec, double *x) {
  dual_assign(env, static_cast<const indconstr *>(rec), x, nullptr, false);
  return 0;
}
void dual_free(void **rec) { ind_ops()->free(rec, nullptr); }
const crushops vntIndDualCrush = {dual_crush, dual_uncrush, dual_free};

// ---- additions -----------------------------------------------------------------------

int add_row(vntenv *env, vntlp *lp, int32_t cnt, const int32_t *ind, const double *val, char sense, double rhs,
            const char *name) {
  const int64_t beg[1] = {0};
  const char *names[1] = {name};
  return genc_add_rows(env, lp, 1, cnt, &rhs, &sense, beg, ind, val, name ? names : nullptr);
}

// The row name% s_row of an activity column.
std::string row_name(const char *name) { return std::string(name) + "_row"; }

// Adds the activity column s of a linear part: the row a x - s = 0 and the
// column, with a crush record. *col receives s.
int add_activity(vntenv *env, vntlp *lp, int32_t cnt, const int32_t *ind, const double *val, const char *name,
                 int32_t *col) {
  const int32_t s = prob_num_cols(lp);
  const double lb = -kInf, ub = kInf, obj = 0;
  const char ct = 'C';
  const char *cn[1] = {name};
  if (int st = genc_add_cols(env, lp, 1, &obj, &lb, &ub, &ct, name ? cn : nullptr)) return st;
  std::vector<int32_t> ri(ind, ind + cnt);
  std::vector<double> rv(val, val + cnt);
  ri.push_back(s);
  rv.push_back(-1.0);
  const std::string rn = name ? row_name(name) : std::string();
  if (int st = add_row(env, lp, int32_t(ri.size()), ri.data(), rv.data(), 'E', 0.0, name ? rn.c_str() : nullptr))
    return st;
  slackcrush *r = new (std::nothrow) slackcrush;
  if (!r) return VNTERR_NO_MEMORY;
  r->col = s;
  r->ind.assign(ind, ind + cnt);
  r->val.assign(val, val + cnt);
  if (int st = genc_crush_register(lp, &vntIndSlackCrush, r)) return st;
  *col = s;
  return 0;
}

// Makes the indicator column binary, clamping its bounds into [0, 1].
void make_binary(vntenv *env, lpdata *d, int32_t z) {
  if (!d->ctype || d->ctype[z] == 'B') return;
  const char t = d->ctype[z];
  if (t == 'N' || t == 'S') {
    if (d->lb[z] > 1 + eprhs(env)) d->ub[z] = 0;
    d->lb[z] = 0;
  }
  d->ctype[z] = 'B';
  d->lb[z] = std::max(0.0, d->lb[z]);
  d->ub[z] = std::min(1.0, d->ub[z]);
}

}  // namespace

// ---- one direction -----------------------------------------------------------------------

int mippre_ind_add_implication(vntenv *env, vntlp *lp, int32_t z, int complemented, int32_t cnt, const int32_t *ind,
                               const double *val, char sense, double lz, double uz, double rhs, const char *name) {
  const int v = complemented ? 0 : 1;
  // A fixed indicator column: the constraint always or never applies.
  if (lz > 0.5 || uz < 0.5) {
    const int fixed = lz > 0.5 ? 1 : 0;
    if (fixed == v) return add_row(env, lp, cnt, ind, val, sense, rhs, name);
    return 0;
  }
  int32_t linrow = -1;
  const double M = param_get_dblval(env, PRM_INDICATOR_BIGM);
  if (M > 0) {
    double base = 0;
    std::vector<int32_t> gi{z};
    std::vector<double> gv{0.0};
    for (int32_t k = 0; k < cnt; ++k) {
      if (ind[k] == z) {
        base += val[k];
      } else {
        gi.push_back(ind[k]);
        gv.push_back(val[k]);
      }
    }
    double mn, mx;
    lin_bounds(lp, cnt, ind, val, &mn, &mx);
    // A big-M row is added only where the range it needs is positive and
    // within the cap: a capped range would cut off points that satisfy the
    // constraint, and a side that always holds needs no row.
    if (sense == 'L' || sense == 'E') {
      const double R = mx - rhs;
      if (R > 0 && R <= M) {
        gv[0] = v == 1 ? base + R : base - R;
        const double r = v == 1 ? rhs + R : rhs;
        const std::string nm = name ? std::string(name) + "_bigM1" : std::string();
        if (int st = add_row(env, lp, int32_t(gi.size()), gi.data(), gv.data(), 'L', r, name ? nm.c_str() : nullptr))
          return st;
        linrow = prob_num_rows(lp) - 1;
      }
    }
    if (sense == 'G' || sense == 'E') {
      const double R = rhs - mn;
      if (R > 0 && R <= M) {
        gv[0] = v == 1 ? base - R : base + R;
        const double r = v == 1 ? mn : rhs;
        const std::string nm = name ? std::string(name) + "_bigM2" : std::string();
        if (int st = add_row(env, lp, int32_t(gi.size()), gi.data(), gv.data(), 'G', r, name ? nm.c_str() : nullptr))
          return st;
        linrow = prob_num_rows(lp) - 1;
      }
    }
    env_charge(env, 2 * (uint64_t(gi.size()) + uint64_t(cnt)) + 1);
  }
  indicatorset *set = lp->lpdata->indicators;
  if (cnt == 1 && std::fabs(val[0]) > 1e-10) {
    char s = sense;
    if (val[0] < 0 && s != 'E') s = s == 'L' ? 'G' : 'L';
    double b = rhs / val[0];
    // The bound on an integer column is rounded to the integers it allows:
    // the search applies the entry as a bound and would otherwise take a
    // fractional value of the column as within its bounds.
    if (const char ct = type_of(lp, ind[0]); ct == 'B' || ct == 'I') {
      if (s == 'L') {
        b = std::floor(b + 1e-5);
      } else if (s == 'G') {
        b = std::ceil(b - 1e-5);
      } else if (std::fabs(b - std::round(b)) > 1e-5) {
        // No integer value meets the equation: z cannot take its active value.
        *bound_of(lp, z, !complemented) = complemented ? 1.0 : 0.0;
        return 0;
      }
    }
    return ind_append(set, z, ind[0], complemented, s, linrow, b, name, clk(env));
  }
  int32_t s = -1;
  if (int st = add_activity(env, lp, cnt, ind, val, name, &s)) return st;
  return ind_append(set, z, s, complemented, sense, linrow, rhs, name, clk(env));
}

// ---- the conversion ------------------------------------------------------------------------

int mippre_ind_to_implications(vntenv *env, vntlp *lp, const int *directions) {
  gcentry *e = ind_entry(lp);
  if (!e) return 0;
  const int32_t n = e->count;
  auto dirs = [&](int32_t i) { return directions ? directions[i] : ind_type(ind_at(e, i)); };
  int32_t need = 0;
  for (int32_t i = 0; i < n; ++i) {
    const indconstr *r = ind_at(e, i);
    const int w = dirs(i);
    if (w == 0 || r->lin.sense == 0) continue;
    if (w & 1) need += 1;
    if (w & 2) need += r->lin.sense == 'E' ? 2 : 1;
  }
  env_charge(env, 2 * uint64_t(n) + 1);
  lpdata *d = lp->lpdata;
  ind_free_set(&d->indicators);
  if (int st = ind_create_set(need, &d->indicators)) return st;
  const double eps = eprhs(env);
  // Nothing below reads a row that an earlier constraint added, and the
  // columns it added are read through bound_of and type_of: all additions
  // wait in the cache.
  deferred_additions deferred(lp);
  int st = deferred.status;
  int32_t visited = 0;
  for (int32_t i = 0; i < n && !st; ++i) {
    const indconstr *r = ind_at(e, i);
    const int w = dirs(i);
    const char sense = r->lin.sense;
    if (w == 0 || sense == 0) continue;
    ++visited;
    const int comp = ind_complemented(r) ? 1 : 0;
    const char *name = ind_name(lp, i);
    d = lp->lpdata;
    int32_t z = ind_column(r);
    if (z < 0) {
      const double zero = 0.0;
      const char b = 'B';
      z = prob_num_cols(lp);
      if ((st = genc_add_cols(env, lp, 1, &zero, &zero, &zero, &b, nullptr))) break;
      d = lp->lpdata;
    } else {
      make_binary(env, d, z);
      prob_update_type(lp);
    }
    const int32_t cnt = r->lin.count;
    const double rhs = r->lin.rhs;
    // The linear part is copied: the record is not touched, but the
    // problem's arrays move with each addition.
    const std::vector<int32_t> ind(r->lin.ind, r->lin.ind + cnt);
    const std::vector<double> val(r->lin.val, r->lin.val + cnt);
    if (cnt == 0) {
      const bool violated = (sense == 'L' && rhs < -eps) || (sense == 'G' && rhs > eps) ||
                            (sense == 'E' && std::fabs(rhs) > eps);
      if (violated && (w & 1)) *bound_of(lp, z, !comp) = comp ? 1.0 : 0.0;
      if (!violated && (w & 2)) *bound_of(lp, z, comp) = comp ? 0.0 : 1.0;
      continue;
    }
    if (w & 1) {
      if ((st = mippre_ind_add_implication(env, lp, z, comp, cnt, ind.data(), val.data(), sense,
                                           *bound_of(lp, z, false), *bound_of(lp, z, true), rhs, name)))
        break;
      d = lp->lpdata;
    }
    if (!(w & 2)) continue;
    double down, up;
    converse_thresholds(env, d, cnt, ind.data(), val.data(), rhs, &down, &up);
    std::string n1, n2;
    if (name) {
      n1 = (w & 1) ? std::string(name) + ".split" : std::string(name);
      n2 = (w & 1) ? n1 + "2" : n1;
    }
    const char *p1 = name ? n1.c_str() : nullptr, *p2 = name ? n2.c_str() : nullptr;
    if (sense == 'L') {
      st = mippre_ind_add_implication(env, lp, z, !comp, cnt, ind.data(), val.data(), 'G', *bound_of(lp, z, false),
                                      *bound_of(lp, z, true), up, p1);
    } else if (sense == 'G') {
      st = mippre_ind_add_implication(env, lp, z, !comp, cnt, ind.data(), val.data(), 'L', *bound_of(lp, z, false),
                                      *bound_of(lp, z, true), down, p1);
    } else {
      // The inactive value implies a x <= down or a x >= up: an activity
      // column s and two binaries, one for each side.
      int32_t s = -1;
      if ((st = add_activity(env, lp, cnt, ind.data(), val.data(), p1, &s))) break;
      const int32_t k = prob_num_cols(lp);
      onlyifcrush *oc = new (std::nothrow) onlyifcrush;
      if (!oc) {
        st = VNTERR_NO_MEMORY;
        break;
      }
      oc->first = k;
      oc->down = down;
      oc->up = up;
      oc->z = z;
      oc->comp = comp;
      oc->ind = ind;
      oc->val = val;
      if ((st = genc_crush_register(lp, &vntOnlyifCrush, oc))) break;
      const double lb2[2] = {0, 0}, ub2[2] = {1, 1}, obj2[2] = {0, 0};
      if ((st = genc_add_cols(env, lp, 2, obj2, lb2, ub2, "BB", nullptr))) break;
      const int32_t si[1] = {s};
      const double one[1] = {1.0};
      if ((st = mippre_ind_add_implication(env, lp, k, 0, 1, si, one, 'L', 0, 1, down, p1))) break;
      if ((st = mippre_ind_add_implication(env, lp, k + 1, 0, 1, si, one, 'G', 0, 1, up, p2))) break;
      const int32_t li[3] = {z, k, k + 1};
      const double lv[3] = {comp ? -1.0 : 1.0, 1.0, 1.0};
      st = add_row(env, lp, 3, li, lv, 'E', comp ? 0.0 : 1.0, nullptr);
    }
    d = lp->lpdata;
  }
  deferred.end();
  env_charge(env, 6 * uint64_t(visited) + 1);
  if (!st) st = prob_complete(env, lp);
  if (st) {
    ind_free_set(&lp->lpdata->indicators);
    return st;
  }
  const int32_t aggind = int32_t(param_get_intval(env, VNT_PARAM_AGGIND));
  const int64_t indicator_presolve = param_get_intval(env, PRM_INDICATOR_PRESOLVE);
  if (aggind != 0 && param_get_intval(env, VNT_PARAM_PREIND) != 0 && indicator_presolve > 1) {
    mippre_aggregate_indicators(env, lp);
    if (indicator_presolve > 2) st = mippre_ind_disjunctive_rows(env, lp);
    if (!st) st = prob_complete(env, lp);
  }
  // A set left empty (every constraint decided or dropped) goes: the
  // presolve of a problem with a set keeps several reductions off.
  if (!st && lp->lpdata->indicators->count == 0) {
    ind_free_set(&lp->lpdata->indicators);
    return 0;
  }
  // The search reads the set through its indexes by indicator and by
  // linked column, over every column of the problem.
  if (!st) {
    indicatorset *set = lp->lpdata->indicators;
    const lpdata *dd = lp->lpdata;
    const int32_t nn = dd->ncolsext > dd->ncols ? dd->ncolsext : dd->ncols;
    st = ind_index_by_indicator(set, nn, 1, clk(env));
    if (!st) st = ind_index_by_linked(set, nn, 1, clk(env));
  }
  if (st) ind_free_set(&lp->lpdata->indicators);
  return st;
}

// Merges repeated columns of every linear part of the copy's records (the
// API takes them as given) and drops terms that cancel: the rows and
// activity columns made from a linear part, the one-term test and the
// activity bounds all read it as a sum over distinct columns.
static void merge_linear_parts(vntenv *env, gcentry *e) {
  uint64_t work = 1;
  std::vector<std::pair<int32_t, double>> t;
  for (int32_t i = 0; i < e->count; ++i) {
    indconstr *r = ind_at(e, i);
    const int32_t n = r->lin.count;
    t.clear();
    for (int32_t k = 0; k < n; ++k) t.emplace_back(r->lin.ind[k], r->lin.val[k]);
    std::stable_sort(t.begin(), t.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    bool plain = true;
    for (int32_t k = 0; k < n && plain; ++k)
      plain = r->lin.val[k] != 0.0 && (k == 0 || t[size_t(k)].first != t[size_t(k) - 1].first);
    work += 2 * uint64_t(n) + 1;
    if (plain) continue;
    int32_t w = 0;
    for (int32_t k = 0; k < n;) {
      const int32_t j = t[size_t(k)].first;
      double a = 0;
      for (; k < n && t[size_t(k)].first == j; ++k) a += t[size_t(k)].second;
      if (a == 0.0) continue;
      r->lin.ind[w] = j;
      r->lin.val[w++] = a;
    }
    r->lin.count = w;
  }
  env_charge(env, work);
}

int mippre_linearize_indicators(vntenv *env, vntlp *lp, const int32_t *row_marks) {
  gcentry *e = ind_entry(lp);
  if (!e) return 0;
  merge_linear_parts(env, e);
  const int64_t reduce = param_get_intval(env, VNT_PARAM_REDUCE);
  if (param_get_intval(env, VNT_PARAM_PREIND) != 0 && param_get_intval(env, PRM_INDICATOR_PRESOLVE) != 0 &&
      (reduce == 2 || reduce == 3)) {
    std::vector<int> dirs;
    try {
      dirs.assign(size_t(e->count) + 1, 0);
    } catch (const std::bad_alloc &) {
      return VNTERR_NO_MEMORY;
    }
    int st = mippre_ind_dual_reductions(env, lp, dirs.data(), row_marks);
    if (!st) st = mippre_ind_to_implications(env, lp, dirs.data());
    return st;
  }
  return mippre_ind_to_implications(env, lp, nullptr);
}

// ---- simplification and dual analysis ------------------------------------------------------------

// Locks that the given directions of r put on the columns of its linear
// part: the if direction has the constraint's own sides, the only-if
// direction the opposite ones; an 'L' side locks positive coefficients up
// and negative ones down, a 'G' side the reverse.
void mippre_ind_add_locks(const indconstr *r, int dirs, char sense, int64_t *U, int64_t *D, int weight,
                          detclock *clock) {
  auto side = [&](char s) {
    for (int32_t k = 0; k < r->lin.count; ++k) {
      const double a = r->lin.val[k];
      const bool up = s == 'L' ? a > 0 : a < 0;
      (up ? U : D)[r->lin.ind[k]] += weight;
    }
    detclock_charge(clock, 3 * uint64_t(r->lin.count));
  };
  if (dirs & 1) {
    if (sense != 'G') side('L');
    if (sense != 'L') side('G');
  }
  if (dirs & 2) {
    if (sense != 'L') side('L');
    if (sense != 'G') side('G');
  }
  detclock_charge(clock, 1);
}

int mippre_ind_dual_reductions(vntenv *env, vntlp *lp, int *directions, const int32_t *row_marks) {
  gcentry *e = ind_entry(lp);
  if (!e) return 0;
  if (int st = prob_complete(env, lp)) return st;
  const int32_t n = e->count;
  const double eps = eprhs(env), t = param_get_dblval(env, VNT_PARAM_EPINT);
  lpdata *d = lp->lpdata;
  const int32_t rows0 = d->nrows;
  // Step 1: activity bounds decide sides.
  for (int32_t i = 0; i < n; ++i) {
    indconstr *r = ind_at(e, i);
    const int32_t z = ind_column(r);
    if (z >= 0 && d->ctype && d->ctype[z] != 'B') {
      make_binary(env, d, z);
      prob_update_type(lp);
    }
    const int ty = ind_type(r);
    if (ty == 0) r->lin.sense = 0;
    if (z < 0 || r->lin.sense == 0) continue;
    if (!(d->lb[z] <= 1 + eps && d->ub[z] >= -eps && d->lb[z] - eps <= d->ub[z])) continue;
    const bool comp = ind_complemented(r);
    auto fix_active = [&] { (comp ? d->ub[z] : d->lb[z]) = comp ? 0.0 : 1.0; };
    auto fix_inactive = [&] { (comp ? d->lb[z] : d->ub[z]) = comp ? 1.0 : 0.0; };
    double mn, mx;
    lin_bounds(lp, r->lin.count, r->lin.ind, r->lin.val, &mn, &mx);
    const char s = r->lin.sense;
    const bool has_l = s == 'L' || s == 'E', has_g = s == 'G' || s == 'E';
    bool need_l = false, need_g = false, dropped = false;
    if (has_l) {
      if (mx <= r->lin.rhs + eps) {
        if ((ty & VNT_INDICATOR_ONLYIF) && !has_g) fix_active();
      } else if (mn > r->lin.rhs + eps) {
        if (ty & VNT_INDICATOR_IF) fix_inactive();
        dropped = true;
      } else {
        need_l = true;
      }
    }
    if (has_g && !dropped) {
      if (mn >= r->lin.rhs - eps) {
        if ((ty & VNT_INDICATOR_ONLYIF) && !need_l) fix_active();
      } else if (mx < r->lin.rhs - eps) {
        if (ty & VNT_INDICATOR_IF) fix_inactive();
        dropped = true;
        need_l = false;
      } else {
        need_g = true;
      }
    }
    r->lin.sense = dropped ? 0 : need_l && need_g ? 'E' : need_l ? 'L' : need_g ? 'G' : 0;
  }
  env_charge(env, 2 * uint64_t(n) + 1);

  // Step 2: decided cases become rows. They wait in the cache: the bounds
  // read here are those of the table's own columns, and no row is read.
  deferred_additions deferred(lp);
  if (deferred.status) return deferred.status;
  for (int32_t i = 0; i < n; ++i) {
    indconstr *r = ind_at(e, i);
    const int ty = ind_type(r);
    const char s = r->lin.sense;
    if (ty == 0 || s == 0) continue;
    d = lp->lpdata;
    const int32_t z = ind_column(r);
    const bool comp = ind_complemented(r);
    const bool never_active = comp ? (z >= 0 && d->lb[z] > 0.5) : (z < 0 || d->ub[z] < 0.5);
    const bool fixed_active = comp ? (z < 0 || d->ub[z] < 0.5) : (z >= 0 && d->lb[z] > 0.5);
    const std::vector<int32_t> ind(r->lin.ind, r->lin.ind + r->lin.count);
    const std::vector<double> val(r->lin.val, r->lin.val + r->lin.count);
    auto clear = [&] { r->flags = uint8_t(r->flags & ~uint8_t(0x3c)); };
    if (never_active) {
      if (s == 'E' && (ty & VNT_INDICATOR_ONLYIF)) continue;
      if (ty & VNT_INDICATOR_ONLYIF) {
        double down, up;
        converse_thresholds(env, d, r->lin.count, ind.data(), val.data(), r->lin.rhs, &down, &up);
        const int st = s == 'L' ? add_row(env, lp, r->lin.count, ind.data(), val.data(), 'G', up, nullptr)
                                : add_row(env, lp, r->lin.count, ind.data(), val.data(), 'L', down, nullptr);
        if (st) return st;
      }
      clear();
      continue;
    }
    if (fixed_active) {
      if (ty & VNT_INDICATOR_IF)
        if (int st = add_row(env, lp, r->lin.count, ind.data(), val.data(), s, r->lin.rhs, nullptr)) return st;
      // The only-if direction at the active value holds whatever x is.
      clear();
      continue;
    }
    if (r->lin.count != 1 || z < 0) continue;
    const int32_t x = ind[0];
    const double a = val[0];
    const bool binx = d->ctype && (d->ctype[x] == 'B' || (d->ctype[x] == 'I' && d->lb[x] >= 0 && d->ub[x] <= 1));
    if (!binx || a == 0) continue;
    char ss = s;
    if (a < 0 && ss != 'E') ss = ss == 'L' ? 'G' : 'L';
    const double w = r->lin.rhs / a;
    if (!(w >= -eps && w <= 1 + eps)) continue;
    int h = -1;
    if (ss == 'L' && w < 1 - t)
      h = 0;
    else if (ss == 'G' && w > t)
      h = 1;
    else if (ss == 'E' && w <= eps)
      h = 0;
    else if (ss == 'E' && w >= 1 - eps)
      h = 1;
    if (h < 0) continue;
    const int v = comp ? 0 : 1;
    std::vector<int32_t> ri{z};
    std::vector<double> rv{v == 1 ? -1.0 : 1.0};
    const double cx = h == 1 ? 1.0 : -1.0;
    if (x == z) {
      rv[0] += cx;
    } else {
      ri.push_back(x);
      rv.push_back(cx);
    }
    const double rhs = (v == 1 ? -1.0 : 0.0) + (h == 1 ? 1.0 : 0.0);
    const char rs = ty == VNT_INDICATOR_IFANDONLYIF ? 'E' : ty == VNT_INDICATOR_IF ? 'G' : 'L';
    if (int st = add_row(env, lp, int32_t(ri.size()), ri.data(), rv.data(), rs, rhs, nullptr)) return st;
    r->lin.sense = 0;
    clear();
  }
  deferred.end();
  env_charge(env, 3 * uint64_t(n) + 1);
  if (int st = prob_complete(env, lp)) return st;
  d = lp->lpdata;

  // Step 3: locks of everything but the ordinary rows.
  const int32_t nc = d->ncols;
  std::vector<int64_t> U(size_t(nc) + 1, 0), D(size_t(nc) + 1, 0);
  std::vector<int32_t> A(size_t(nc) + 1, 0), B(size_t(nc) + 1, 0);
  for (int32_t j = 0; j < nc; ++j)
    if (std::fabs(d->obj[j]) > 1e-10) U[size_t(j)] = 1;
  // Quadratic objective, quadratic constraints, SOS members and lazy
  // constraints lock their columns both ways here: both locks are what the
  // objective's rule gives in the end, and for the others counting both is
  // the safe side (a lock only prevents a drop).
  std::vector<char> both(size_t(nc) + 1, 0);
  if (lp->qp && lp->qp->qmat) {
    const qmatrix *q = lp->qp->qmat;
    for (int32_t j = 0; j < nc && j < q->colcap; ++j)
      if ((q->qcnt && q->qcnt[j] > 0) || (q->qdiag && q->qdiag[j] != 0.0)) both[size_t(j)] = 1;
  }
  if (const sosdata *so = d->sos)
    for (int64_t k = 0; k < so->beg[so->count]; ++k) both[size_t(so->ind[k])] = 1;
  if (lp->qc && lp->qc->count > 0) std::fill(both.begin(), both.end(), char(1));
  if (const usercutset *lz = d->lazycons)
    for (int64_t k = 0; lz->begin && k < lz->begin[lz->count]; ++k) both[size_t(lz->index[k])] = 1;
  for (int32_t j = 0; j < nc; ++j) {
    if (both[size_t(j)]) U[size_t(j)] += 1;
    U[size_t(j)] = D[size_t(j)] = U[size_t(j)] + D[size_t(j)];
  }
  detclock *clock = clk(env);
  // The up direction forbids raising z: the if direction when not
  // complemented, the only-if direction when complemented.
  auto up_bit = [](const indconstr *r) { return ind_complemented(r) ? 2 : 1; };
  for (int32_t i = 0; i < n; ++i) {
    const indconstr *r = ind_at(e, i);
    directions[i] = ind_type(r);
    const int32_t z = ind_column(r);
    if (directions[i] == 0 || r->lin.sense == 0 || z < 0) continue;
    mippre_ind_add_locks(r, directions[i], r->lin.sense, U.data(), D.data(), 1, clock);
    const int ub = up_bit(r), db = 3 - ub;
    if (directions[i] & ub) ++A[size_t(z)];
    if (directions[i] & db) ++B[size_t(z)];
  }

  // Step 4: drop directions whose indicator column nothing else locks.
  bool again = true;
  while (again) {
    again = false;
    for (int32_t i = 0; i < n; ++i) {
      indconstr *r = ind_at(e, i);
      const int32_t z = ind_column(r);
      if (r->lin.sense == 0 || directions[i] == 0 || z < 0) continue;
      detclock_charge(clock, 3);
      const int ub = up_bit(r), db = 3 - ub;
      const int a = (directions[i] & ub) ? 1 : 0;
      const int b = (directions[i] & db) ? 1 : 0;
      const int64_t upl = A[size_t(z)] + U[size_t(z)], dnl = B[size_t(z)] + D[size_t(z)];
      if (a != upl && b != dnl) continue;
      int64_t rup = 0, rdn = 0;
      for (int64_t k = d->matbeg[z]; k < d->matbeg[z] + d->matcnt[z]; ++k) {
        const int32_t row = d->matind[k];
        if (row_marks && row < rows0 && row_marks[row] == 1) continue;
        const char rs = d->sense[row];
        const double c = d->matval[k];
        if (rs == 'L')
          (c > 0 ? rup : rdn) += 1;
        else if (rs == 'G')
          (c < 0 ? rup : rdn) += 1;
        else {
          ++rup;
          ++rdn;
        }
      }
      detclock_charge(clock, 3 * uint64_t(d->matcnt[z]));
      const int before = directions[i];
      if (b && a == upl + rup) {
        mippre_ind_add_locks(r, db, r->lin.sense, U.data(), D.data(), -1, clock);
        directions[i] &= ~db;
        --B[size_t(z)];
      }
      const int b2 = (directions[i] & db) ? 1 : 0;
      if (a && b2 == B[size_t(z)] + D[size_t(z)] + rdn) {
        mippre_ind_add_locks(r, ub, r->lin.sense, U.data(), D.data(), -1, clock);
        directions[i] &= ~ub;
        --A[size_t(z)];
      }
      if (directions[i] == before) continue;
      again = true;
      void *copy = nullptr;
      if (int st = ind_ops()->copy(env, nullptr, r, &copy)) return st;
      indconstr *c = static_cast<indconstr *>(copy);
      const int dropped = ind_type(r) & ~directions[i];
      c->flags = uint8_t((c->flags & ~uint8_t(0x3c)) | uint8_t(dropped << 2));
      if (int st = genc_crush_register(lp, &vntIndDualCrush, c)) return st;
    }
  }
  return prob_complete(env, lp);
}
