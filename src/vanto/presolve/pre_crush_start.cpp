// The user's advanced start carried into the presolved problem. Basis
// statuses have no counterpart there, so a start that holds only a basis is
// first turned into the values of its basic solution (primal values for the
// primal simplex, row duals for the dual simplex); the values are then
// crushed into a start of the reduced problem.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "lp/lpopt_starts.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_fixed.h"
#include "simplex/spx_workvec.h"

namespace {

// The basic solution of the start basis of lp (unscaled): primal values of
// the structural columns into x and row duals into pi (user's signs), each
// when non-null. The basis comes from the statuses of the basis record as
// the simplex start would take it (incomplete statuses completed, a
// singular basis repaired); the artificial columns it needs are dropped
// again. 0 or the status of a failed set-up or factorization.
int basic_solution(vntenv *env, vntlp *lp, int method, double *x, double *pi) {
  lpdata *d = lp->lpdata;
  const int m = d->nrows;
  detclock *clock = env_clock(env);
  if (int st = prob_work_create(lp, d->ncolsslack + m, env->gen->EPMRK)) return st;
  if (int st = prob_soln_create(lp, method, clock)) return st;
  spx_drop_artificials(lp);
  lpsoln *s = lp->soln;
  std::vector<int32_t> artrow(size_t(std::max(m, 1)), 0);
  int32_t nart = 0;
  lpopt_build_start_basis(env, lp, s->varstat, s->basishead, env->gen->ADVIND, artrow.data(), &nart);
  int st = 0;
  for (int32_t k = 0; k < nart && !st; ++k) {
    const int j = spx_add_artificial(lp, artrow[size_t(k)]);
    if (j < 0)
      st = VNTERR_NO_MEMORY;
    else
      s->varstat[j] = VSTAT_BASIC;
  }
  // A singular basis is repaired by the factorization and still gives values.
  if (!st) st = spx_refactor(env, lp);
  if (!st) {
    std::vector<double> xb(size_t(std::max(m, 1)), 0.0);
    spx_solve_basic_values(lp, xb.data(), clock);
    if (x) {
      for (int32_t j = 0; j < d->ncols; ++j) x[j] = s->varstat[j] == VSTAT_BASIC ? 0.0 : spx_nonbasic_value(lp, j);
      for (int p = 0; p < m; ++p)
        if (s->basishead[p] < d->ncols) x[s->basishead[p]] = xb[size_t(p)];
    }
    if (pi) {
      // y'B = c_B' with the user's costs gives the duals in the user's signs.
      std::vector<double> cb(size_t(std::max(m, 1)), 0.0);
      for (int p = 0; p < m; ++p) cb[size_t(p)] = s->basishead[p] < d->ncols ? d->obj[s->basishead[p]] : 0.0;
      qry_factor_btran(lp->factor, pi, cb.data(), clock);
    }
    detclock_charge(clock, 2 * uint64_t(d->ncols) + 2 * uint64_t(m) + 1);
  }
  spx_drop_artificials(lp);
  s->available = 0;
  return st;
}

// Turns a start holding only a basis into start values of the kind the
// method needs, installed in lp beside the statuses. 0 or a status.
int derive_start_values(vntenv *env, vntlp *lp, int method) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  std::vector<double> x(size_t(method == 1 ? std::max(n, 1) : 0)), pi(size_t(method == 2 ? std::max(m, 1) : 0));
  if (int st = basic_solution(env, lp, method, x.empty() ? nullptr : x.data(), pi.empty() ? nullptr : pi.data()))
    return st;
  // The statuses stay: the start the user gave is not lost should the
  // presolved problem not take the values.
  const lpbasis *b = lp->basis;
  std::vector<int> cstat(b->cstat, b->cstat + n), rstat(b->rstat, b->rstat + m);
  return lpopt_install_start(env, lp, cstat.data(), rstat.data(), x.empty() ? nullptr : x.data(), nullptr, nullptr,
                             pi.empty() ? nullptr : pi.data(), LPSTART_PRESOLVE);
}

// The start values of lp in the user's terms: x over the structural
// columns, pi over the rows (each left empty when the start has none).
void user_start_values(const vntlp *lp, std::vector<double> &x, std::vector<double> &pi) {
  const lpdata *d = lp->lpdata;
  const lpbasis *b = lp->basis;
  if (prob_has_start_x(lp)) x.assign(b->xstart, b->xstart + d->ncols);
  if (prob_has_start_dual(lp)) {
    pi.assign(b->pistart, b->pistart + d->nrows);
    for (double &v : pi) v *= d->objsen < 0 ? -1.0 : 1.0;
  }
}

// A failure of a crush or of the install in the reduced problem: reported
// here and passed on negated.
int reported(vntenv *env, int st) {
  if (st > 0) err_report(env, &st);
  return st > 0 ? -st : st;
}

}  // namespace

int pre_crush_start(vntenv *env, vntlp *lp, int method) {
  presolvestate *ps = lp->presolve;
  if (!ps || !ps->reduced || !prob_has_basis_record(lp)) return 0;
  prob_unscale(env, lp);
  if (!prob_has_start_x(lp) && !prob_has_start_dual(lp)) {
    if (!prob_has_basis(lp)) return 0;
    if (int st = derive_start_values(env, lp, method)) return st;
  }
  std::vector<double> x, pi;
  user_start_values(lp, x, pi);
  vntlp *red = ps->reduced;
  const int64_t rn = red->lpdata->ncolsext, rm = red->lpdata->nrows;
  uint64_t bytes = 0;
  if (!mem_sum_sizes(&bytes, {{sizeof(double), uint64_t(std::max<int64_t>(rn, 1))},
                              {sizeof(double), uint64_t(std::max<int64_t>(rm, 1))}}))
    return VNTERR_NO_MEMORY;
  auto *block = static_cast<char *>(mem_calloc(1, size_t(bytes)));
  if (!block) return VNTERR_NO_MEMORY;
  uint64_t xbytes = 0;
  mem_sum_sizes(&xbytes, {{sizeof(double), uint64_t(std::max<int64_t>(rn, 1))}});
  double *prex = reinterpret_cast<double *>(block);
  double *prepi = reinterpret_cast<double *>(block + xbytes);
  int st = 0;
  const bool have_x = !x.empty();
  if (have_x) st = pre_crush_x(env, lp, x.data(), prex);
  if (!st) {
    // Duals go in together with the values; when they cannot be crushed
    // the values go in alone.
    const bool have_pi = !pi.empty() && pre_crush_pi(env, lp, pi.data(), prepi) == 0;
    if (have_x || have_pi)
      st = lpopt_install_start(env, red, nullptr, nullptr, have_x ? prex : nullptr, nullptr, nullptr,
                               have_pi ? prepi : nullptr, LPSTART_USER);
  }
  mem_free(&block);
  return reported(env, st);
}
