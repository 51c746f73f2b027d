// The linearised copy of a MIP with general constraints: the copy is
// linearised, its indicator constraints become rows over the bounds of
// their linear parts (or the internal indicator set through the indicator
// step of MIP presolve), and the general constraints of a fixed problem
// become rows at its point. The driver searches the copy
// (mipsearch/search_linearized.cpp).
#include "genc/genc_linearize.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "genc/genc_agg.h"
#include "genc/genc_kinds.h"
#include "genc/genc_linearize.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "genc/ind_presolve.h"
#include "genc/ind_rows.h"
#include "genc/ind_search.h"
#include "genc/ind_set.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_pool.h"
#include "mip/mip_start.h"
#include "mip/mip_state.h"
#include "presolve/pre.h"
#include "presolve/pre_values.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "qcp/qcp_api.h"
#include "qcp/qcp_cone.h"
#include "qp/qp_factor.h"
#include "qp/qp_simplex.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"

namespace {

// Largest big-M the conversion accepts: beyond it the rows would carry
// coefficients that swamp the tolerances.
constexpr double kMaxBigM = 1e9;

// One side of an indicator as a row: the linear part a x, its sense 'L' or
// 'G', the right-hand side b and the activity bound beyond b.
// With `wide` given nothing is added: *wide is set when the big-M would
// be beyond what the conversion accepts.
int add_side(vntenv *env, vntlp *lp, const ind_view &v, char sense, double bound, bool *wide) {
  const double M = sense == 'L' ? bound - v.rhs : v.rhs - bound;
  if (M <= 0) return 0;  // the linear part cannot violate this side
  if (wide) {
    if (!(M <= kMaxBigM)) *wide = true;
    return 0;
  }
  if (!(M <= kMaxBigM)) return VNTERR_NOT_FOR_MIP;
  std::vector<int32_t> ind(v.ind, v.ind + v.cnt);
  std::vector<double> val(v.val, v.val + v.cnt);
  genc_merge_terms(ind, val);
  double rhs = v.rhs;
  if (v.col >= 0) {
    // Active at z = 1: a x <= b + M (1 - z); active at z = 0: a x <= b + M z.
    const double sgn = sense == 'L' ? 1.0 : -1.0;
    ind.push_back(v.col);
    val.push_back(v.comp ? -sgn * M : sgn * M);
    if (!v.comp) rhs += sgn * M;
  }
  const int64_t beg[1] = {0};
  return genc_add_rows(env, lp, 1, int64_t(ind.size()), &rhs, &sense, beg, ind.data(), val.data(), nullptr);
}

// Rows for the indicator constraints of the linearised copy, with big-M
// values from the bounds that propagation proves (the added columns of a
// linearisation often have no finite bounds of their own). *infeasible when
// propagation proves the copy infeasible. With `wide` given no row is
// added: *wide tells whether some side would need a big-M beyond what the
// conversion accepts.
int indicators_to_rows(vntenv *env, vntlp *lp, bool *infeasible, bool *wide = nullptr) {
  *infeasible = false;
  if (wide) *wide = false;
  const gconstrtable *t = lp->lpdata->gconstrs;
  if (!t || t->entries[VNT_CON_INDICATOR].count == 0) return 0;
  const int32_t n = t->entries[VNT_CON_INDICATOR].count;
  const int32_t user = t->entries[VNT_CON_INDICATOR].saved_count;
  const lpdata *d = lp->lpdata;
  std::vector<double> lb(d->lb, d->lb + d->ncols), ub(d->ub, d->ub + d->ncols);
  std::vector<int> rstat(static_cast<size_t>(d->nrows) + 1);
  std::vector<double> plb(lb.size() + 1), pub(ub.size() + 1);
  const int pst = VNTbasicpresolve(env, lp, plb.data(), pub.data(), rstat.data());
  if (pst == VNTERR_PRESLV_INF) {
    *infeasible = true;
    return 0;
  }
  if (pst == 0)
    for (size_t j = 0; j < lb.size(); ++j) {
      lb[j] = std::max(lb[j], plb[j]);
      ub[j] = std::min(ub[j], pub[j]);
    }
  // The bounds that propagation proves for the columns of the linear parts
  // become the copy's: a side whose big-M comes from them, or that they
  // leave nothing to do (M <= 0, no row), holds only inside them. They may
  // have been proven through the indicator constraints themselves (an
  // indicator column forced to the value that makes a side active bounds
  // its linear part), so they are not implied by the rows without them.
  int st = 0;
  if (!wide && pst == 0) {
    std::vector<int> idx;
    std::vector<char> lu;
    std::vector<double> bd;
    std::vector<char> seen(lb.size(), 0);
    for (int32_t i = 0; i < n; ++i) {
      const indconstr *r = ind_record(lp, i);
      for (int32_t k = 0; r && k < r->lin.count; ++k) {
        const int32_t j = r->lin.ind[k];
        if (seen[size_t(j)]) continue;
        seen[size_t(j)] = 1;
        const bool integral = d->ctype && d->ctype[j] != 'C';
        double l = lb[size_t(j)], u = ub[size_t(j)];
        if (integral) l = std::ceil(l - 1e-9), u = std::floor(u + 1e-9);
        if (l > d->lb[j]) idx.push_back(j), lu.push_back('L'), bd.push_back(l);
        if (u < d->ub[j]) idx.push_back(j), lu.push_back('U'), bd.push_back(u);
      }
    }
    if (!idx.empty()) st = VNTchgbds(env, lp, int(idx.size()), idx.data(), lu.data(), bd.data());
    if (st) return st;
  }
  // The rows wait in the addition cache and go in a few merges: no side
  // reads a row that an earlier one added.
  st = prob_cache_defer(lp, true);
  for (int32_t i = 0; i < n && !st; ++i) {
    ind_view v;
    if (!ind_view_of(lp, i, &v)) continue;
    // The "only if" side is not needed by the linearisations' own
    // constraints (any completion that satisfies the "if" side projects onto
    // the same points); a user's type 2 or 3 would lose it.
    if (v.type == VNT_INDICATOR_ONLYIF || (v.type == VNT_INDICATOR_IFANDONLYIF && i < user)) return VNTERR_NOT_FOR_MIP;
    const indconstr *r = ind_record(lp, i);
    double lo, hi;
    genc_linexpr_activity_bounds(&r->lin, lb.data(), ub.data(), nullptr, &lo, &hi, env_clock(env));
    if (v.sense == 'L' || v.sense == 'E') st = add_side(env, lp, v, 'L', hi, wide);
    if (!st && (v.sense == 'G' || v.sense == 'E')) st = add_side(env, lp, v, 'G', lo, wide);
  }
  prob_cache_defer(lp, false);
  if (!st) st = prob_complete(env, lp);
  return st;
}

}  // namespace

// (The fixed problem fixes every indicator column at the point, so the
// active indicators must hold and the others say nothing.)
int genc_linearize_fixed(vntenv *env, const vntlp *lp, vntlp *fx, double **x) {
  const gconstrtable *t = lp->lpdata->gconstrs;
  if (!t || fx->lpdata->ncols != lp->lpdata->ncols) return 0;
  bool any = false;
  for (int k = 0; k < t->nkinds; ++k) any = any || t->entries[k].count > 0;
  if (!any) return 0;
  if (fx->lpdata->gconstrs) genc_free_table(env, &fx->lpdata->gconstrs);
  int st = genc_copy_table(env, fx, t);
  if (!st) st = genc_add_lin_mark(fx, GENC_MARK_COPY);
  if (!st) st = genc_linearize_all(env, fx, x, 1);
  if (!st) st = ind_rows_at_point(env, fx->lpdata->gconstrs, fx, *x);
  if (!st) st = prob_complete(env, fx);
  return st;
}

namespace {}  // namespace

bool genc_needs_indicator_linearization(const vntlp *lp) {
  const gconstrtable *t = lp->lpdata->gconstrs;
  return t && t->entries[VNT_CON_INDICATOR].count > 0 && !ind_native_eligible(lp);
}

int genc_prepare_linearized_copy(vntenv *env, vntlp *lp, vntlp **copy, bool *infeasible, bool indicator_set,
                                 genc_ind_linearizer ind_step) {
  *copy = nullptr;
  *infeasible = false;
  int st = 0;
  vntlp *c = genc_clone_for_linearize(env, lp, &st);
  if (!c) return st;
  // Quadratic equalities are aggregated away before anything is linearised
  // (the eliminated columns are never ones the general constraints name).
  if (genc_agg_needed(env, c)) st = genc_agg_presolve(env, c);
  // The rows the bound tightening found redundant lock no column in the
  // dual analysis of the indicator step; the rows added since count.
  std::vector<int32_t> marks;
  if (!st) st = genc_linearize_all(env, c, nullptr, 0, &marks);
  // A model that holds indicator constraints of its own has them, and
  // those its other constraints were linearised into, turned into the
  // copy's indicator set by the indicator step; so has, for the search, a
  // model whose linearisation gave an indicator that no big-M row can carry
  // (y = |x| over an x whose bounds are far wider than y's). Otherwise (and
  // without the step) the indicator constraints left in the table become
  // rows.
  if (!st && ind_step && c->lpdata->gconstrs) {
    const gconstrtable *own = lp->lpdata->gconstrs;
    const int32_t k = c->lpdata->gconstrs->entries[VNT_CON_INDICATOR].count;
    bool set = own && own->entries[VNT_CON_INDICATOR].count > 0, wide = false;
    if (!set && indicator_set && k > 0 && (st = indicators_to_rows(env, c, infeasible, &wide)) == 0)
      set = wide && !*infeasible;
    if (!st && set && !marks.empty()) marks.resize(size_t(c->lpdata->nrows), 0);
    if (!st && set && (st = ind_step(env, c, marks.empty() ? nullptr : marks.data())) == 0)
      genc_remove_range(env, c, VNT_CON_INDICATOR, 0, k - 1);
  }
  if (!st && !*infeasible) st = indicators_to_rows(env, c, infeasible);
  // The copy keeps its crush records; its general constraints are rows now.
  if (!st) genc_free_table(env, &c->lpdata->gconstrs);
  *copy = c;
  return st;
}
