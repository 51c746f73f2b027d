// The shared steps of the heuristics: node-LP solve, offer, try, restore,
// stop test and the progress line.
#include "heur/heur_steps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/util.h"
#include "base/util_timer.h"
#include "cuts/cut_improve.h"
#include "genc/genc_table.h"
#include "genc/ind_rows.h"
#include "genc/ind_set.h"
#include "genc/mipext_check.h"
#include "genc/mipext_lazy.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lazy.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_pool.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "mippre/mippre_infeascut.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"

namespace {
// Stands for "no objective" in the outputs and for "no cutoff" in heur_try_point when there is no
// incumbent store.
constexpr double kNone = 1e75;
// Largest magnitude heur_try_point gives to a relaxed bound of an integer column.
constexpr double kIntLimit = 2100000000.0;
}  // namespace

template <class T> heurbuf<T>::~heurbuf() { mem_free(&p_); }

// Frees the old block first, so the previous contents are lost even when the new request fails.
// Memory comes zeroed, which heur_try_point needs for its SOS marks. A length of 0 still allocates
// one element, so a null pointer means out of memory and not an empty model.
template <class T> bool heurbuf<T>::alloc(int64_t n) {
  mem_free(&p_);
  p_ = static_cast<T *>(mem_calloc(size_t(n > 0 ? n : 1), sizeof(T)));
  return p_ != nullptr;
}

// The members are defined in this source file, so a further element type needs its own line here
// to link.
template class heurbuf<double>;
template class heurbuf<int>;
template class heurbuf<char>;
template class heurbuf<int64_t>;

char heur_model_type(const heurrun &r, int32_t j) {
  const char *t = r.lp->lpdata->ctype;
  return t ? t[j] : 'C';
}

// The search may hold a column as continuous that the model has as integer. Callers that must
// respect the model's own integrality use heur_model_type instead.
char heur_state_type(const heurrun &r, int32_t j) {
  if (r.state && r.state->ctype && j < r.state->ncols) return r.state->ctype[j];
  return heur_model_type(r, j);
}

int heur_solve_node_lp(heurrun &r, double *obj, double *x) {
  return mip_nodelp_resolve(r.env, r.state, r.ctx, r.lp, r.nodelp, obj, x);
}

bool heur_node_lp_optimal(const heurrun &r) { return prob_soln_is_optimal(r.nodelp) != 0; }

// Measures the distance to the nearest integer: 3.4 gives floor(3.9) = 3 and a distance of 0.4.
// The result adds fractional columns and violated SOS sets, so the callers here just test it
// against zero. Columns the search holds as continuous are not tested.
int32_t heur_count_violations(heurrun &r, const double *x) {
  const int32_t n = r.lp->lpdata->ncols;
  const double t = r.ctx ? r.ctx->epint : r.env->mip->EPINT;
  int32_t count = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (heur_state_type(r, j) == 'C') continue;
    if (std::fabs(x[j] - std::floor(x[j] + 0.5)) > t) ++count;
  }
  env_charge(r.env, uint64_t(n) + 1);
  const sosdata *sos = r.lp->lpdata->sos;
  if (sos && sos->count > 0) count += mipext_count_violated_sos(r.env, r.lp, sos, x, 1e-6);
  return count;
}

// The flag is stored inverted in the environment, so it governs every later heur_offer_lp_point
// call on that environment until it is set again.
void heur_set_improve_enabled(vntenv *env, bool on) { env->prepassoff = on ? 0 : 1; }

bool heur_prepass_applies(const heurrun &r) {
  const vntlp *lp = r.lp;
  const lpdata *d = lp->lpdata;
  if (d->sos && d->sos->count > 0) return false;
  if (d->indicators || VNTgetnumindconstrs(r.env, r.lp) > 0) return false;
  if (prob_is_qp(lp) || VNTgetnumqconstrs(r.env, r.lp) > 0) return false;
  return !r.ctx || r.ctx->heurfreq != -1;
}

// Takes the point from the node LP, which must hold an optimal solution whose objective, in
// minimisation form, is objin. A rejected point returns 0 with *found left at 0; a nonzero return
// is an error. The cheap tests come first, and the checks on the whole model run just before the
// store is asked.
int heur_offer_lp_point(heurrun &r, int skipboundcheck, int accepttag, double objin, int *found, int *accept,
                        double *objout, int lazytag, int prepass) {
  (void)accepttag;
  (void)lazytag;
  if (found) *found = 0;
  if (accept) *accept = 0;
  if (objout) *objout = kNone;
  incumbentstore *inc = r.state ? r.state->incumbent : nullptr;
  if (!inc) return 0;
  // The pre-pass: local improvement of the point by single and pair moves
  // of its integer columns, on linear models without SOS sets or
  // indicators while heuristics are on.
  if (prepass && !r.env->prepassoff && heur_prepass_applies(r)) {
    // The pre-pass works on a copy of the objective, and objin follows only on an improvement. The
    // point itself is read from the node LP further down, after this step, so reading it earlier
    // would pair the old point with the new objective.
    double z = objin;
    int improved = 0;
    if (int st = mip_improve_solution(r.env, r.state, r.lp, r.nodelp, r.ctx, r.ctx ? &r.ctx->lp : nullptr, &z,
                                      &improved))
      return st;
    if (improved) {
      ++r.env->stats.heurimproved;
      objin = z;
    }
  }
  if (!heur_node_lp_optimal(r)) return 0;
  // Lazy constraints are rows of the working copy the driver solves (the
  // lazy-row copy), so the node LP already enforces them.
  double cutoff = mip_incumbent_pool_cutoff(inc);
  if (objin >= cutoff) return 0;
  const int32_t n = r.lp->lpdata->ncols;
  heurbuf<double> x(n);
  if (!x) return VNTERR_NO_MEMORY;
  if (n > 0)
    if (int st = VNTgetx(r.env, r.nodelp, x.get(), 0, n - 1)) return st;
  if (heur_count_violations(r, x.get()) > 0) return 0;
  // The objective of the point on the model (minimisation form): an LP
  // whose objective a heuristic left changed must not set the value.
  {
    const lpdata *d = r.lp->lpdata;
    double v = d->objoffset;
    for (int32_t j = 0; j < n; ++j) v += d->obj[j] * x[j];
    if (prob_is_qp(r.lp)) v += qp_quad_objective_value(r.lp, x.get(), env_clock(r.env));
    // A maximisation value of 50 becomes -50, comparable with objin. The tolerance is relative:
    // near 1000 a gap of about 0.001 is still accepted.
    v *= double(d->objsen);
    if (std::fabs(v - objin) > 1e-6 * (1.0 + std::fabs(v))) return 0;
    objin = v;
  }
  // The recomputed value can differ slightly from the one tested above, so the cutoff is tested
  // again. The negated form also turns away a NaN, which passes the tolerance comparison.
  cutoff = mip_incumbent_pool_cutoff(inc);
  if (!(cutoff > objin)) return 0;
  const double t = r.ctx ? r.ctx->epint : r.env->mip->EPINT;
  if (!skipboundcheck && r.state && r.state->globallb && r.state->globalub) {
    for (int32_t j = 0; j < n; ++j) {
      // Goes by the model's type, so integer columns the search holds as continuous are held to
      // the global bounds too.
      if (heur_model_type(r, j) == 'C') continue;
      if (x[j] < r.state->globallb[j] - t || x[j] > r.state->globalub[j] + t) return 0;
    }
  }
  // The candidate check on the model: bounds, integrality, SOS sets, rows.
  int feasible = 0;
  const lpdata *d = r.lp->lpdata;
  if (int st = mipext_check_solution(r.env, r.lp, d->ctype, d->sos, nullptr, nullptr, x.get(), &feasible)) return st;
  if (!feasible) return 0;
  // Rows only the lazy-constraint callback knows: it judges the point at
  // the node LP, and the rows it gives join the search's lazy constraints.
  mip_lazy_verdict verdict = MIP_LAZY_UNJUDGED;
  if (int st = mip_lazy_judge_point(r.env, r.lp, r.nodelp, x.get(), &verdict)) return st;
  if (verdict == MIP_LAZY_CUT_OFF) return 0;
  mipaccept a{};
  a.lp = r.lp;
  a.state = r.state;
  a.slot = r.state ? r.state->incslot : 0;
  a.pool = mip_pool_sink(r.state);
  a.obj = objin;
  a.nodecount = r.ctx ? r.ctx->node_count : 0;
  a.nodenum = mip_state_node_number(r.state);
  a.progress = r.ctx ? r.ctx->dive_end_count : 0;
  a.source = HEUR_WHEREFROM;
  a.heuristic = 1;
  // Set only on a real pass; a point nobody judged goes in with 0, so the two cases stay distinct
  // for the store.
  a.judged = verdict == MIP_LAZY_PASSED;
  a.nodelp = r.nodelp;
  double z = objin;
  int stored = 0, poolres = 0, oc = 0;
  // An offer the store does not keep is no error: the call returns 0 and the outputs keep their
  // "nothing found" values.
  if (int st = mip_incumbent_accept(inc, r.env, a, &z, &stored, &poolres, &oc)) return st;
  if (accept) *accept = stored;
  if (stored) {
    if (found) *found = 1;
    if (objout) *objout = z;
  }
  return 0;
}

namespace {

// The search pool of the heuristics' offers and whether its solutions may
// seed a neighbourhood: none of the pool's problem's quadratic or general
// constraints are in the neighbourhoods the heuristics build.
solnpool *usable_pool(const heurrun &r) {
  if (!r.state || !r.state->searchpool) return nullptr;
  auto *p = static_cast<solnpool *>(r.state->searchpool);
  if (!p->lp || !p->env) return nullptr;
  if (VNTgetnumqconstrs(r.env, p->lp) > 0 || genc_total_count(p->lp) > 0) return nullptr;
  return p;
}

}  // namespace

// The answer holds only while the lock is held, so heur_pool_newest checks the count again for
// itself.
bool heur_pool_usable(const heurrun &r) {
  solnpool *p = usable_pool(r);
  if (!p) return false;
  thr_lock_scope g(&p->lock);
  return p->count > 0;
}

// Fills x[0], x[1] and so on from the newest solution backwards and returns how many were loaded,
// which may be fewer than wanted. The caller provides want arrays of the search problem's column
// count.
int32_t heur_pool_newest(heurrun &r, int32_t want, double *const *x, double *obj) {
  solnpool *p = usable_pool(r);
  if (!p || want <= 0) return 0;
  const int32_t n = r.lp->lpdata->ncols;
  vntlp *from = p->lp;
  // The search runs on the pool's problem or on its reduced problem.
  const bool crush = from != r.lp;
  if (crush && !(from->presolve && from->presolve->reduced == r.lp)) return 0;
  if (!crush && p->ncols != n) return 0;
  std::vector<double> v(size_t(std::max(p->ncols, 1)));
  const double sense = p->objsen < 0 ? -1.0 : 1.0;
  int32_t loaded = 0;
  for (; loaded < want; ++loaded) {
    double z = 0;
    {
      // The lock covers only the copy, so the crush below runs without blocking the pool. The
      // count is read afresh for each solution.
      thr_lock_scope g(&p->lock);
      const int32_t k = p->count - 1 - loaded;
      if (k < 0) break;
      std::copy(p->sols[k], p->sols[k] + p->ncols, v.begin());
      // The objective sits right behind the column values, in the pool problem's own sense; the
      // factor below turns it into minimisation form.
      z = p->sols[k][p->ncols];
    }
    env_charge(r.env, uint64_t(p->ncols) + 1);
    if (crush) {
      // A point that cannot be crushed ends the loading without an error, and those loaded before
      // it still count.
      if (pre_crush_point(r.env, from, v.data(), x[loaded]) != 0) break;
    } else {
      std::copy(v.begin(), v.begin() + n, x[loaded]);
    }
    obj[loaded] = z * sense;
  }
  return loaded;
}

// Fixes the integer columns at x in the node LP, solves for the rest and offers the result. The
// changed bounds and the copied basis stay in the node LP on return, so the caller has to restore
// them.
int heur_try_point(heurrun &r, const double *x, int skipboundcheck, int accepttag, const int *cstat, int32_t nrstat,
                   const int *rstat, const double *cutvec, int *found, int *accept, double *objout, int lazytag,
                   int exact) {
  if (found) *found = 0;
  if (accept) *accept = 0;
  if (objout) *objout = kNone;
  vntenv *env = r.env;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols;
  const double t = r.ctx ? r.ctx->epint : env->mip->EPINT;
  const double cutoff = r.state && r.state->incumbent ? mip_incumbent_pool_cutoff(r.state->incumbent) : kNone;
  heurbuf<char> sosmark(n);
  if (!sosmark) return VNTERR_NO_MEMORY;
  if (d->sos)
    for (int32_t s = 0; s < d->sos->count; ++s)
      for (int64_t p = d->sos->beg[s]; p < d->sos->beg[s + 1]; ++p) sosmark[d->sos->ind[p]] = 1;
  // Two entries per column suffice: an integer column gets one fixing or a lower and upper pair,
  // and a continuous one at most an SOS fixing and one bound from the basis part.
  heurbuf<int> idx(2 * int64_t(n));
  heurbuf<char> lu(2 * int64_t(n));
  heurbuf<double> bd(2 * int64_t(n));
  heurbuf<double> nlb(n), nub(n);
  if (!idx || !lu || !bd || !nlb || !nub) return VNTERR_NO_MEMORY;
  if (n > 0) {
    if (int st = VNTgetlb(env, r.nodelp, nlb.get(), 0, n - 1)) return st;
    if (int st = VNTgetub(env, r.nodelp, nub.get(), 0, n - 1)) return st;
  }
  int cnt = 0;
  auto put = [&](int32_t j, char k, double v) {
    idx[cnt] = j;
    lu[cnt] = k;
    bd[cnt] = v;
    ++cnt;
  };
  for (int32_t j = 0; j < n; ++j) {
    const char st = heur_state_type(r, j), mt = heur_model_type(r, j);
    if (st != 'C') {
      put(j, 'B', exact ? x[j] : std::floor(x[j] + 0.5));
    } else if (mt != 'C') {
      // An integer column the search holds as continuous is not fixed but opened to its global
      // bounds, rounded outward: [2.4, 7.6] becomes [2, 8]. The tolerance keeps noise from
      // widening them by a whole unit, so with 1e-5 a lower bound of 2.999999 gives 3, not 2.
      const double gl = r.state && r.state->globallb ? r.state->globallb[j] : d->lb[j];
      const double gu = r.state && r.state->globalub ? r.state->globalub[j] : d->ub[j];
      put(j, 'L', gl <= -kIntLimit ? -kIntLimit : std::floor(gl + t));
      put(j, 'U', gu >= kIntLimit ? kIntLimit : std::ceil(gu - t));
    } else if (sosmark[j] && std::fabs(x[j]) < 1e-13) {
      put(j, 'B', exact ? x[j] : 0.0);
    }
    // A nonbasic column rests on a bound, so where x lies elsewhere that bound is moved to x;
    // otherwise the copied basis would describe another point. With lower bound 0, status 0 and x
    // = 1.5, the lower bound becomes 1.5.
    if (cstat && cstat[j] != 1 && mt == 'C' && st == 'C') {
      if (cstat[j] == 0 && std::fabs(x[j] - nlb[j]) > 1e-10)
        put(j, 'L', x[j]);
      else if (cstat[j] == 2 && std::fabs(x[j] - nub[j]) > 1e-10)
        put(j, 'U', x[j]);
    }
  }
  env_charge(env, 3 * uint64_t(n) + 1);
  if (cnt > 0)
    if (int st = VNTchgbds(env, r.nodelp, cnt, idx.get(), lu.get(), bd.get())) return st;
  if (cstat) {
    const int32_t m = VNTgetnumrows(env, r.nodelp);
    heurbuf<int> rs(m);
    if (!rs) return VNTERR_NO_MEMORY;
    // The node LP can have more rows than the given basis, for instance added cuts. Those rows get
    // status 1, basic, as all rows do when rstat is null.
    for (int32_t i = 0; i < m; ++i) rs[i] = i < nrstat && rstat ? rstat[i] : 1;
    if (int st = VNTcopybase(env, r.nodelp, cstat, rs.get())) return st;
  }
  double z = kNone;
  heurbuf<double> lpx(n);
  if (!lpx) return VNTERR_NO_MEMORY;
  if (int st = heur_solve_node_lp(r, &z, lpx.get())) return st;
  // A try that the LP refutes (infeasible, or at the objective limit when
  // the setting asks for it) gives the search its infeasibility cuts.
  if (cutvec && !heur_node_lp_optimal(r) && r.state && r.ctx && !r.state->globalinfeasible) {
    // The switch selects which refutations count: below 0 none, 0 or 1 infeasible LPs, 2 and above
    // also those stopped at the objective limit.
    const int sw = r.state->cutsw[CUTSW_INFEAS];
    if ((sw >= 0 && mip_lp_is_infeasible(r.nodelp)) || (sw >= 2 && prob_status_is_objlim(r.nodelp))) {
      int32_t tightened = 0;
      if (int st = mipbr_add_infeasibility_cuts(env, r.lp, r.nodelp, cutvec, r.ctx, r.state, &tightened)) return st;
    }
  }
  if (!heur_node_lp_optimal(r) || !(z < cutoff)) return 0;
  if (heur_count_violations(r, lpx.get()) > 0) return 0;
  // An exact try skips the pre-pass, whose moves could take the integer columns off the values
  // asked for.
  return heur_offer_lp_point(r, skipboundcheck, accepttag, z, found, accept, objout, lazytag, exact ? 0 : 1);
}

int heur_stop_status(vntenv *env, vntlp *lp, mipstate *state, mipsearchctx *ctx) {
  (void)lp;
  return mip_solution_stop_status(env, state, ctx);
}

// The clock starts here, so the first message comes more than 10 seconds after construction. When
// switched off, the clock is never read.
heurprogress::heurprogress(vntenv *env, bool on, clockfn now) : env_(env), on_(on), now_(now ? now : util_time) {
  if (on_) last_ = now_(env_);
}

void heurprogress::restart() {
  if (on_) last_ = now_(env_);
}

bool heurprogress::tick() {
  if (!on_) return false;
  const double t = now_(env_);
  // The gap must exceed 10 seconds: with the last message at 100, a tick at 110 is silent, and one
  // at 110.5 prints and starts the next wait there.
  if (t - last_ <= 10.0) return false;
  msg_print(env_->resch, "Heuristic still looking.\n");
  msg_flush_channel(env_->resch);
  last_ = t;
  return true;
}

// Comparing the row count before and after shows whether any row was added. If not, the LP is not
// solved again, *optimal stays true, and z and x keep the caller's values, so they must already
// belong to an optimal node LP.
int heur_add_indicator_rows(heurrun &r, double *z, double *x, bool *optimal) {
  *optimal = true;
  const indicatorset *s = r.lp->lpdata->indicators;
  if (!s || s->count == 0) return 0;
  const int32_t m = VNTgetnumrows(r.env, r.nodelp);
  if (int st = ind_add_bigm_rows(r.env, s, r.nodelp, 10000.0)) return st;
  if (VNTgetnumrows(r.env, r.nodelp) == m) return 0;
  if (int st = heur_solve_node_lp(r, z, x)) return st;
  *optimal = heur_node_lp_optimal(r);
  return 0;
}
