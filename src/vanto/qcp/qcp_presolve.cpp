// Presolve of a problem with quadratic constraints: the record is loaded
// with the linear part, every quadratic constraint (and a quadratic
// objective) becomes a second-order cone over new columns and rows, the
// cones are presolved, and the reduced problem holds the linear rows plus
// one quadratic constraint in cone form per surviving cone:
//   sum x_m^2 - x_h^2 <= -c   (members coefficient 1, the head -1).
// The reductions of the linear presolve run between the cone stages; the
// cone bits in the column locks keep them from substituting or moving
// cone columns, and a cone column they fix moves into its cone's constant.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "presolve/pre.h"
#include "presolve/pre_outcome.h"
#include "presolve/pre_unpresolve.h"
#include "presolve/pre_values.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "qcp/qcp_api.h"
#include "qcp/qcp_cone.h"
#include "vanto/vanto.h"

namespace {

// One quadratic constraint per cone of cs on the reduced problem; members
// and heads are mapped through the record's column statuses. A column the
// linear reductions fixed moves into the cone's constant (the record is
// then marked changed: the cone's share of its reduced cost is not kept);
// a cone left without members is settled as a bound on its head, or proves
// the problem infeasible (1101). Without a reduced problem (every row and
// column eliminated) every cone is left with fixed columns only: its
// constant alone decides whether the fixed point satisfies it.
int add_reduced_cones(vntenv *env, vntlp *lp, presolvestate *ps, const conestruct *cs) {
  vntlp *red = ps->reduced;
  std::vector<int32_t> head(size_t(cs->ncones), -1);
  std::vector<std::vector<int32_t>> cols(size_t(cs->ncones));
  std::vector<double> constant(cs->coneconst, cs->coneconst + cs->ncones);
  std::vector<double> fixed;
  mem_free(&ps->cone_cols);
  ps->cone_cols = static_cast<unsigned char *>(mem_calloc(size_t(std::max(ps->ncols, 1)), 1));
  if (!ps->cone_cols) return VNTERR_NO_MEMORY;
  for (int32_t j = 0; j < cs->ncols; ++j) {
    const int32_t r = j < ps->ncols ? ps->col_status[j] : -1;
    for (int64_t p = cs->colmemberbeg[j]; p < cs->colmemberbeg[j] + cs->colmembercnt[j]; ++p) {
      const int32_t m = cs->membercone[p];
      const int32_t k = m < 0 ? -(m + 1) : m;
      if (r < 0) {
        if (fixed.empty()) fixed = qcp_fixed_values(lp, ps);
        const double v = j < ps->ncols ? fixed[size_t(j)] : std::nan("");
        // A cone keeps every member that was not fixed: a column that left
        // the reduced problem otherwise would change the cone's meaning.
        if (std::isnan(v)) return VNTERR_NO_MEMORY;
        constant[size_t(k)] += m < 0 ? -v * v : v * v;
        if (m < 0 && v < -ps->feas_tol) return VNTERR_PRESLV_INForUNBD;
        ps->model_changed = 1;
        continue;
      }
      if (m < 0)
        head[size_t(k)] = r;
      else
        cols[size_t(k)].push_back(r);
      if (ps->cone_cols && j < ps->ncols) ps->cone_cols[j] = 1;
    }
  }
  std::vector<double> vals;
  for (int32_t k = 0; k < cs->ncones; ++k) {
    std::vector<int32_t> &c = cols[size_t(k)];
    const double ck = constant[size_t(k)];
    // A kept member or head needs the reduced problem it was mapped to.
    if (!red && (!c.empty() || head[size_t(k)] >= 0)) return VNTERR_NO_MEMORY;
    if (c.empty()) {
      // -h^2 <= -c: h >= sqrt(c) (h >= 0 already); without a head 0 <= -c.
      if (head[size_t(k)] < 0) {
        if (ck > ps->feas_tol) return VNTERR_PRESLV_INForUNBD;
        continue;
      }
      if (ck > 0) {
        const int idx = head[size_t(k)];
        const char lu = 'L';
        double lo = std::sqrt(ck);
        double cur = 0;
        if (int st = VNTgetlb(env, red, &cur, idx, idx)) return st;
        lo = std::max(lo, cur);
        if (int st = VNTchgbds(env, red, 1, &idx, &lu, &lo)) return st;
      }
      continue;
    }
    if (head[size_t(k)] < 0 && ck > ps->feas_tol) return VNTERR_PRESLV_INForUNBD;
    if (head[size_t(k)] >= 0 && ck > 0) {
      // sum x^2 + c <= h^2 is a cone over one more member fixed at sqrt(c).
      const double w = std::sqrt(ck);
      if (int st = VNTnewcols(env, red, 1, nullptr, &w, &w, nullptr, nullptr)) return st;
      c.push_back(VNTgetnumcols(env, red) - 1);
    }
    // The head first, as the barrier reads it.
    vals.assign(c.size(), 1.0);
    if (head[size_t(k)] >= 0) c.insert(c.begin(), head[size_t(k)]), vals.insert(vals.begin(), -1.0);
    // With a head the constant went into w (a convex cone has none of the
    // other sign); without one, sum x^2 <= -c.
    const double rhs = head[size_t(k)] >= 0 ? (ck > 0 ? 0.0 : -ck) : std::max(-ck, 0.0);
    if (int st = qcp_add_one(env, red, 0, int64_t(c.size()), rhs, 'L', nullptr, nullptr, c.data(), c.data(),
                             vals.data(), nullptr))
      return st;
  }
  return 0;
}

// Finish stage: the reduced problem of the linear part, then its cones.
int finish_stage(vntenv *env, vntlp *lp, presolvestate *ps) {
  return qcp_finish_with_cones(
      env, lp, ps, [](vntenv *e, vntlp *l, void *) { return pre_finish_reduced_problem(e, l, l->presolve); }, nullptr);
}

}  // namespace

int qcp_setup_cones(vntenv *env, vntlp *lp, presolvestate *ps) {
  try {
    int changed = 0;
    if (int st = qcp_presolve_setup(env, lp, ps, &changed)) return st;
    ps->model_changed = changed ? 1 : 0;
    ps->dual_mode = -1;
    return qcp_presolve_cones(env, ps, ps->lb, ps->ub);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}

int qcp_finish_with_cones(vntenv *env, vntlp *lp, presolvestate *ps, int (*finish)(vntenv *, vntlp *, void *),
                          void *ctx) {
  // The finish frees the record's cone data: keep it until the reduced
  // problem has its cones.
  void *cones = ps->cone_data;
  int32_t *source = ps->cone_index;
  ps->cone_data = nullptr;
  ps->cone_index = nullptr;
  int st = finish(env, lp, ctx);
  try {
    // Also when every row and column was eliminated: the cones over the
    // fixed columns must still hold.
    if (st == 0 && lp->presolve && cones)
      st = add_reduced_cones(env, lp, lp->presolve, static_cast<const conestruct *>(cones));
  } catch (const std::bad_alloc &) {
    st = VNTERR_NO_MEMORY;
  }
  if (lp->presolve && !lp->presolve->cone_data) {
    lp->presolve->cone_data = cones;
    lp->presolve->cone_index = source;
  } else {
    mem_free(&cones);
    mem_free(&source);
  }
  return st;
}

// Column j in the record's cone structure: -1 outside every cone, else its
// member flag; left_at, when given, is the value the column left at.
static int cone_member(presolvestate *ps, int32_t j, const double *left_at) {
  conestruct *cs = qcp_cones_of(ps);
  if (!cs || j < 0 || j >= cs->ncols || cs->colmembercnt[j] == 0) return -1;
  if (left_at) cs->colbound[j] = *left_at;
  return cs->colinmember[j] ? 1 : 0;
}

int qcp_presolve_problem(vntenv *env, vntlp *lp, int method) {
  // The aggregator only when asked for: its substitutions through the cone
  // rows make them denser, which costs the cone barrier accuracy. Free
  // column singletons stay: removing them (with their rows) leaves reduced
  // problems on which the cone barrier stops short of optimality (the QCP
  // form of qpcboei1, status 6).
  static const pre_cone_stages stages{qcp_setup_cones, finish_stage, 0, 0, 0, cone_member};
  return pre_presolve_lp_staged(env, lp, method, &stages);
}

int qcp_cone_rewrite(vntenv *env, vntlp *lp, int method) {
  static const pre_cone_stages stages{qcp_setup_cones, finish_stage, 0, 0, 1, cone_member};
  return pre_presolve_lp_staged(env, lp, method, &stages);
}

namespace {

// The old rule of the map back (x only) when VANTO_OLDSTYLE_UNCRUSH is
// "yes", exactly.
bool oldstyle_uncrush() {
  const char *v = std::getenv("VANTO_OLDSTYLE_UNCRUSH");
  return v && std::strcmp(v, "yes") == 0;
}

// Row slacks of x over the structural columns, each range column set to its
// row's slack (the row's own slack then 0), then the user's row form.
void finish_rows(vntenv *env, vntlp *lp, double *x, double *slack) {
  const presolvestate *ps = lp->presolve;
  const lpdata *d = lp->lpdata;
  pre_slack_from_x(lp, x, slack, 0, env_clock(env));
  for (int32_t m = d->ncols; m < d->ncolsext; ++m) {
    const int32_t i = d->matind[d->matbeg[m]];
    x[m] = -slack[i] / d->matval[d->matbeg[m]];
    slack[i] = 0.0;
  }
  pre_restore_row_form(1, d, nullptr, nullptr, x, slack, ps->col_status, d->nrows);
}

int uncrush(vntenv *env, vntlp *lp) {
  presolvestate *ps = lp->presolve;
  vntlp *red = ps->reduced;
  const lpdata *d = lp->lpdata;
  const bool old = oldstyle_uncrush();
  const int32_t rn = red ? red->lpdata->ncols : 0, rm = red ? red->lpdata->nrows : 0;
  const int32_t rnext = red ? red->lpdata->ncolsext : 0;
  const int32_t n = std::max({d->ncolsext, rnext, ps->ncols});
  const int32_t r = std::max({d->nrows, rm, ps->nrows});
  // Duals when the model is unchanged and the reductions are recorded; a
  // presolve that removed everything rebuilds them from the records alone.
  const bool duals = !old && !ps->model_changed && !ps->mip && (!red || prob_has_dual_values(red));
  std::vector<double> x(size_t(n) + 1, 0.0), slack(size_t(r) + 1, 0.0);
  std::vector<double> pi, dj;
  std::vector<double> rx(size_t(rn) + 1, 0.0), rsl(size_t(rm) + 1, 0.0), rpi, rdj;
  if (duals) {
    pi.assign(size_t(r) + 1, 0.0), dj.assign(size_t(n) + 1, 0.0);
    rpi.assign(size_t(rm) + 1, 0.0), rdj.assign(size_t(rn) + 1, 0.0);
  }
  // The reduced solution (nothing to read when presolve removed everything).
  if (red && rn > 0) {
    if (int st = prob_get_solution(env, red, nullptr, nullptr, rx.data(), duals ? rpi.data() : nullptr,
                                   rm > 0 ? rsl.data() : nullptr, duals ? rdj.data() : nullptr, 0, rm - 1, 0, rn - 1))
      return st;
  }
  // Status codes over the whole working space: an index beyond the record's
  // counts maps to itself.
  std::vector<int32_t> cmap(size_t(n) + 1), rmap(size_t(r) + 1);
  for (int32_t j = 0; j < n; ++j) cmap[size_t(j)] = j < ps->ncols ? ps->col_status[j] : j;
  for (int32_t i = 0; i < r; ++i) rmap[size_t(i)] = i < ps->nrows ? ps->row_status[i] : i;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t c = red ? cmap[size_t(j)] : -1;
    const bool in = c >= 0 && c < rn;
    x[size_t(j)] = in ? rx[size_t(c)] : 0.0;
    if (duals) dj[size_t(j)] = in ? rdj[size_t(c)] * ps->obj_sense : 0.0;
  }
  for (int32_t i = 0; i < r; ++i) {
    const int32_t c = red ? rmap[size_t(i)] : -1;
    const bool in = c >= 0 && c < rm;
    slack[size_t(i)] = in ? rsl[size_t(c)] : 0.0;
    if (duals) pi[size_t(i)] = in ? rpi[size_t(c)] * ps->obj_sense : 0.0;
  }
  if (old) {
    // x of the kept columns and of the columns presolve fixed.
    uint64_t work = uint64_t(n) + 1;
    for (const reductionrec *q = ps->red_stack; q; q = q->next, ++work)
      if (q->kind == pre_kind::fixed && q->index >= 0 && q->index < n) x[size_t(q->index)] = q->value_b;
    env_charge(env, work);
  } else {
    if (int st = pre_unpresolve_lp(env, lp, nullptr, nullptr, x.data(), nullptr, duals ? pi.data() : nullptr,
                                   duals ? dj.data() : nullptr, 1, red && red->soln ? red->soln->dfeas : 1, 1, nullptr))
      return st;
  }
  // Columns that records of the problem's general-constraint crush list
  // describe (columns aggregated away before the presolve) follow from the
  // mapped point; under either rule, so that x satisfies the user's rows.
  const auto back = prob_hooks_get().genc_uncrush;
  if (back && d->gccrush)
    if (int st = back(env, lp, x.data())) return st;
  finish_rows(env, lp, x.data(), slack.data());
  const bool keepduals = duals && !ps->cone_inexact;
  lpsoln *s = lp->soln;
  if (s) {
    s->objval = pre_objective_from_x(lp, x.data(), env_clock(env));
    if (s->x) std::copy(x.begin(), x.begin() + d->ncolsext, s->x);
    if (s->rowval) std::copy(slack.begin(), slack.begin() + d->nrows, s->rowval);
    if (keepduals && s->pi && s->dj) {
      std::copy(dj.begin(), dj.begin() + d->ncolsext, s->dj);
      std::copy(pi.begin(), pi.begin() + d->nrows, s->pi);
    } else {
      // No duals for the user's problem: the record reports none.
      s->pi = nullptr;
      s->dj = nullptr;
    }
    s->pfeas = !red ? 1 : red->soln ? red->soln->pfeas : 0;
    s->dfeas = !red ? 1 : red->soln ? red->soln->dfeas : 0;
  }
  return 0;
}

}  // namespace

int qcp_uncrush(vntenv *env, vntlp *lp) {
  if (!lp || !lp->presolve) return VNTERR_PRESLV_NO_PROB;
  try {
    return uncrush(env, lp);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}
