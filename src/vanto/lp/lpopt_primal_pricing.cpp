// Automatic choice of the primal pricing: a run with pricing kind 0 starts
// with partial pricing and moves to devex or to steepest edge when the
// measured work says that the cheaper pricing no longer pays: partial
// pricing loses when the factor is dense compared with the nonbasic
// columns or when a large LP has taken more iterations than half its rows,
// devex loses to steepest edge when the extra norm work is small against
// the iterations it saves.
#include <algorithm>

#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "factor/lu_record.h"
#include "lp/lpopt_primal.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "simplex/spx_perturb.h"
#include "simplex/spx_pprice.h"
#include "simplex/spx_rowcopy.h"

namespace {

// On a large LP partial pricing, cheap per iteration, pays only while the
// run stays short: with at least PARTIAL_LARGE_ROWS rows, past
// PARTIAL_ITERATIONS_PER_ROW iterations per row it leaves for devex
// whatever the work measures say (the generated multicommodity LPs ran to
// 30 times their row count under partial pricing; m/2 measured best on them
// and on the Kennington set, beside m and 2m; on the smaller netlib LPs the
// rule saved iterations but cost time).
constexpr double PARTIAL_ITERATIONS_PER_ROW = 0.5;
constexpr int PARTIAL_LARGE_ROWS = 5000;

// Work quantities of the choice.
struct switch_measure {
  double W;     // nonzeros of the non-fixed columns and slacks
  double g;     // nonzeros of the L and U factors (+1e-10)
  double diff;  // W - nonzeros of the basis
  double h;     // iterations per variable
  double G;     // sample size of the averages
  bool loose;   // perturbed while VNT_PARAM_PERIND is off
};

switch_measure measure(vntenv *env, const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  double B = 0, F = 0;
  if (lp->factor)
    lu_visit(lp->factor, [&](auto *Fp) {
      B = double(Fp->basis_nnz);
      F = double(Fp->lu_nnz);
    });
  switch_measure m;
  m.W = lp->work ? double(lp->work->nzcount) : 0.0;
  const double N = double(d->ncolsext) + double(d->nrows) + 1e-10;
  m.g = F + 1e-10;
  m.diff = m.W - B;
  m.h = double(lp->soln->itcnt) / N;
  m.G = N < 1000 ? 4 : N < 10000 ? 8 : N < 100000 ? 12 : 16;
  m.loose = spx_is_perturbed(lp) && env->gen->PERIND == 0;
  return m;
}

void clear_counters(primalstate *ps) {
  ps->npricing = ps->nftran = ps->nbtran = 0;
  ps->pricework1 = ps->pricework2 = ps->ftranwork = ps->btranwork1 = ps->btranwork2 = 0.0;
}

// Leaves partial pricing for good: the partial record's candidate marks are
// cleared and the record freed; prices are recomputed at the next pricing.
void leave_partial(vntlp *lp, partialprice *pp, detclock *clock) {
  if (int32_t *cls = lp->work ? lp->work->colclass : nullptr) {
    const int n = lp->lpdata->ncolsslack;
    for (int k = 0; k < pp->count; ++k)
      if (pp->list[k] < n && cls[pp->list[k]] == 1) cls[pp->list[k]] = 0;
  }
  lp->primal->partial = pp;
  spx_partial_free(lp);
  lp->primal->reprice = PRIMAL_REPRICE;
  spx_refresh_all_prices(lp, clock);
}

// A failed build that came from partial pricing keeps it for the rest of
// the run (kind -1, no more switching), with its own candidate list.
void keep_partial(vntlp *lp, partialprice *pp, detclock *clock) {
  primalstate *ps = lp->primal;
  ps->partial = pp;
  spx_rowcopy_free(lp, clock);
  ps->kind = PPRICE_PARTIAL;
  ps->candlist = pp->cand;
  ps->ncand = spx_primal_candidates(lp->lpdata->nrows);
}

// Builds the record of `kind` (devex or steepest edge) with the other
// records hidden from the build; 0 or the build's status.
int build_hidden(vntenv *env, vntlp *lp, int kind, partialprice **pp, devexweights **dw, psenorms **pn) {
  primalstate *ps = lp->primal;
  *pp = ps->partial;
  *dw = kind == PPRICE_DEVEX ? nullptr : ps->devex;
  *pn = kind == PPRICE_DEVEX ? ps->pse : nullptr;
  ps->partial = nullptr;
  if (kind == PPRICE_DEVEX)
    ps->pse = nullptr;
  else
    ps->devex = nullptr;
  return kind == PPRICE_DEVEX ? spx_devex_setup(env, lp) : spx_pse_setup(env, lp);
}

int to_devex(vntenv *env, vntlp *lp) {
  primalstate *ps = lp->primal;
  detclock *clock = env_clock(env);
  clear_counters(ps);
  partialprice *pp;
  devexweights *dw;
  psenorms *pn;
  const int st = build_hidden(env, lp, PPRICE_DEVEX, &pp, &dw, &pn);
  if (st != 0) {
    if (st == VNTERR_NO_MEMORY) msg_print(env->warnch, "Not enough memory for devex.\n");
    spx_devex_free(lp);
    ps->pse = pn;
    if (pp)
      keep_partial(lp, pp, clock);
    else
      ps->kind = PPRICE_PSE_FRAMEWORK;
    return 0;
  }
  if (pn) {
    ps->pse = pn;
    spx_pse_free(lp);
  }
  if (pp) leave_partial(lp, pp, clock);
  spx_devex_reset(lp, clock);
  return 1;
}

int to_pse(vntenv *env, vntlp *lp) {
  primalstate *ps = lp->primal;
  detclock *clock = env_clock(env);
  clear_counters(ps);
  const int from = ps->kind;
  ps->kind = PPRICE_PSE_FRAMEWORK;
  partialprice *pp;
  devexweights *dw;
  psenorms *pn;
  int st = build_hidden(env, lp, PPRICE_PSE_FRAMEWORK, &pp, &dw, &pn);
  if (st == 0) {
    if (pp) leave_partial(lp, pp, clock);
    if (dw) {
      ps->devex = dw;
      spx_devex_free(lp);
    }
    ps->reprice = PRIMAL_REPRICE;
    spx_refresh_all_prices(lp, clock);
    st = spx_pse_compute_norms(env, lp, nullptr, 0);
    if (st == 0) return 1;
  }
  if (st == VNTERR_NO_MEMORY) msg_print(env->warnch, "Not enough memory for steepest-edge.\n");
  spx_pse_free(lp);
  ps->devex = dw;
  if (pp) {
    spx_devex_free(lp);
    keep_partial(lp, pp, clock);
  } else {
    ps->kind = from == PPRICE_AUTO ? PPRICE_AUTO : PPRICE_DEVEX;
    if (dw) {
      // The devex record takes its place again, candidate list included.
      ps->candlist = dw->c.cand;
      ps->ncand = spx_primal_candidates(lp->lpdata->nrows);
      ps->reprice = PRIMAL_REPRICE;
    }
  }
  return 0;
}

// Devex against steepest edge from the averaged work of the measured
// iterations (u samples at least); the sums are rescaled to u samples.
bool edge_pays(primalstate *ps, const vntlp *lp, switch_measure &m) {
  const double u = m.G;
  if (!(double(ps->npricing) > u && double(ps->nftran) > u && double(ps->nbtran) > u)) return false;
  const double np = double(ps->npricing), nf = double(ps->nftran), nb = double(ps->nbtran);
  const double C = 3 * ps->pricework1 / np + 6 * ps->ftranwork / nf + 6 * ps->btranwork1 / nb;
  // The norms' second row solve (B^-T alpha_q) is hypersparse like the
  // first (row r of B^-1): its work is taken as the first one's where the
  // measured iterations did not count it apart.
  const double second = std::max(ps->btranwork2, ps->btranwork1) / nb;
  const double S = m.W / (double(lp->lpdata->ncolsext) + 1) * ps->pricework2 / np + 6 * second + C;
  m.h += 0.8;
  if (m.loose) m.h *= 1.4;
  ps->pricework1 *= u / np;
  ps->pricework2 *= u / np;
  ps->ftranwork *= u / nf;
  ps->btranwork1 *= u / nb;
  ps->btranwork2 *= u / nb;
  ps->npricing = ps->nftran = ps->nbtran = int64_t(u);
  return S < C * m.h;
}

}  // namespace

int lpopt_primal_auto_switch_pricing(vntenv *env, vntlp *lp) {
  primalstate *ps = lp->primal;
  if (!ps || ps->kind != PPRICE_AUTO || !(ps->partial || ps->devex || ps->pse) || !lp->soln) return 0;
  switch_measure m = measure(env, lp);
  const bool partial = ps->partial != nullptr;
  bool want_devex = false, want_pse = false;
  if (partial) {
    want_devex = (m.loose && m.diff < 5 * m.g) || (ps->phase == PRIMAL_PHASE_2 && 11 * m.g > 4 * m.diff) ||
                 (lp->lpdata->nrows >= 1000 && 2 * m.g > 3 * m.diff) || m.diff / m.g < 2.5 * m.h ||
                 (lp->lpdata->nrows >= PARTIAL_LARGE_ROWS &&
                  double(lp->soln->itcnt) > PARTIAL_ITERATIONS_PER_ROW * double(lp->lpdata->nrows));
    want_pse = m.diff / m.g < m.h * (m.loose ? 2.5 : 1.5);
  } else if (ps->devex) {
    want_pse = edge_pays(ps, lp, m);
  }
  int switched = 0;
  if (want_pse)
    switched = to_pse(env, lp);
  else if (want_devex && !ps->devex)
    switched = to_devex(env, lp);
  if ((want_pse || want_devex) && !ps->partial && env->gen->SIMDISPLAY) {
    const bool pse = ps->pse != nullptr;
    if (lp->soln->itcnt > 0)
      msg_print(env->resch, pse ? "Switched to steepest-edge.\n" : "Switched to devex.\n");
    else
      msg_print(env->resch, pse ? "Using steepest-edge.\n" : "Using devex.\n");
  }
  return switched;
}
