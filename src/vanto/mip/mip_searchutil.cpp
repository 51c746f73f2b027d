// Search utilities.
#include "mip/mip_searchutil.h"
#include "base/err.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_intscale.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lazy.h"
#include "mip/mip_searchctx.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "qp/qp_store.h"

void mip_nodelog_header(vntenv *env) {
  if (env->mip->MIPDISPLAY > 1) {
    msg_print(env->resch, "\n        Nodes                                         Cuts/\n");
    msg_print(env->resch, "   Node  Left     Objective  IInf  Best Integer    Best Bound    ItCnt     Gap");
    if (env->mip->MIPSEARCH == 1) msg_print(env->logch, "         Variable B NodeID Parent  Depth");
    msg_print(env->resch, "\n\n");
  } else {
    msg_print(env->resch, "\nNode log . . .\n");
  }
}

void mip_nodelog_status_text(vntenv *env, int status, char *buffer, int width) {
  char text[64];
  char out[96];
  if (status == 0) {
    std::snprintf(out, sizeof out, "%13s", "no solution");
  } else if (status == VNT_STAT_ABORT_OBJ_LIM || status == VNT_STAT_ABORT_DUAL_OBJ_LIM) {
    std::snprintf(out, sizeof out, "%13s", "cutoff");
  } else {
    const int s = status == VNT_STAT_ABORT_IT_LIM ? VNT_STAT_NUM_BEST : status;
    if (width > 20)
      prob_stat_string(env, s, text);
    else
      prob_stat_short_string(s, text);
    if (width >= 0 && width < int(sizeof text)) text[width] = '\0';
    if (std::strlen(text) <= 13)
      std::snprintf(out, sizeof out, "%13s", text);
    else
      std::snprintf(out, sizeof out, "  %s", text);
  }
  int n = int(std::strlen(out));
  if (n > width) n = width;
  std::memcpy(buffer, out, size_t(n));
  for (int i = n; i < width; ++i) buffer[i] = ' ';
  buffer[width] = '\0';
}

double mip_relative_gap(int objsense, double bestinteger, double bestbound) {
  if (std::fabs(bestinteger - bestbound) <= 1e-9) return 0.0;
  const double g = objsense * (bestinteger - bestbound) / (std::fabs(bestinteger) + 1e-10);
  return std::fabs(g) <= 1e-10 ? 0.0 : g;
}

int64_t mip_next_node_number(mipsearchctx *ctx) {
  const int64_t n = ctx->next_node_number;
  ctx->next_node_number += ctx->node_stride;
  return n;
}

void mip_set_current_node(mipsearchctx *ctx, mipnode *node) {
  ctx->current_node = node;
  ctx->has_current_node = node != nullptr;
  // The split row duals belong to the node LP they were read from: a rule
  // that prices with them before the next selection (the SOS sets under
  // pseudo reduced costs) must not see the previous node's duals, nor read
  // rows that node's arrays were never grown to hold.
  ctx->duals_cached = 0;
}

int mip_grow_pair(void **a1, void **a2, int64_t *capacity, int64_t n) {
  if (n < 0) return VNTERR_NO_MEMORY;
  const size_t bytes = size_t(n > 0 ? n : 1) * 8;
  void *p1 = mem_realloc(*a1, bytes);
  if (!p1) return VNTERR_NO_MEMORY;
  *a1 = p1;
  void *p2 = mem_realloc(*a2, bytes);
  if (!p2) return VNTERR_NO_MEMORY;
  *a2 = p2;
  *capacity = n;
  return 0;
}

void mip_cbdata_init(mipcbdata *r, vntlp *caller, vntlp *solved, mipstate *state, vntenv *env, vntlp *nodelp,
                     mipdata *mip, const char *ctype, const sosdata *sos, int32_t thread) {
  std::memset(static_cast<void *>(r), 0, sizeof(*r));
  r->caller = caller;
  r->solved = solved;
  r->state = state;
  r->env = env;
  r->nodelp = nodelp;
  r->mip = mip;
  r->ctype = ctype;
  r->sos = sos;
  r->thread = thread;
}

void mip_cbdata_release(mipcbdata *r) { mem_free(&r->scratch); }

namespace {
bool integer_type(char c) { return c == 'B' || c == 'I' || c == 'N'; }

// Row-wise copy of the structural columns' entries.
void rows_of(const lpdata *d, std::vector<int64_t> *beg, std::vector<int32_t> *col, std::vector<double> *val,
             detclock *clock) {
  beg->assign(size_t(d->nrows) + 1, 0);
  for (int32_t j = 0; j < d->ncols; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) ++(*beg)[size_t(d->matind[p]) + 1];
  for (int32_t i = 0; i < d->nrows; ++i) (*beg)[size_t(i) + 1] += (*beg)[size_t(i)];
  const int64_t nz = (*beg)[size_t(d->nrows)];
  col->assign(size_t(nz), 0);
  val->assign(size_t(nz), 0.0);
  std::vector<int64_t> at(beg->begin(), beg->end() - 1);
  for (int32_t j = 0; j < d->ncols; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
      const int64_t q = at[size_t(d->matind[p])]++;
      (*col)[size_t(q)] = j;
      (*val)[size_t(q)] = d->matval[p];
    }
  detclock_charge(clock, 2 * uint64_t(nz) + uint64_t(d->nrows) + 1);
}
}  // namespace

int mip_expr_integral_scale(int32_t nlin, const int32_t *lincols, const double *linvals, int64_t nquad,
                            const int32_t *qcol1, const int32_t *qcol2, const double *qvals, const char *ctype,
                            int *flag, double *step, detclock *clock) {
  *flag = 1;
  *step = 0.0;
  const int64_t total = int64_t{nlin > 0 ? nlin : 0} + (nquad > 0 ? nquad : 0);
  auto *v = static_cast<double *>(mem_alloc(sizeof(double) * size_t(total > 0 ? total : 1)));
  if (!v) return VNTERR_NO_MEMORY;
  int64_t n = 0;
  for (int32_t k = 0; k < nlin && *flag; ++k) {
    if (std::fabs(linvals[k]) <= 1e-10) continue;
    if (!integer_type(ctype[lincols[k]])) *flag = 0;
    v[n++] = linvals[k];
  }
  for (int64_t k = 0; k < nquad && *flag; ++k) {
    if (std::fabs(qvals[k]) <= 1e-10) continue;
    if (!integer_type(ctype[qcol1[k]]) || !integer_type(ctype[qcol2[k]])) *flag = 0;
    v[n++] = qcol1[k] == qcol2[k] ? 0.5 * qvals[k] : qvals[k];
  }
  if (*flag && n > 0) {
    double d = 0.0;
    const bool ok = mip_integral_scale(n, v, clock, 1e-10, &d);
    *flag = ok && d - std::floor(d + 1e-10) <= 1e-10 ? 1 : 0;
    *step = ok ? d : 0.0;
  }
  mem_free(&v);
  return 0;
}

namespace {

// Step of the values a continuous column c with objective coefficient cj
// (minimisation form) takes at the optimum, 0 when there is none. Moving
// the column in its improving direction changes no integer column and
// loosens every row it enters with the other sign, so an optimal solution
// keeps it at its nearest limit: its bound that way or a row that blocks
// the move (an equation, or an inequality it enters with the move's sign).
// When each blocking row holds c and integer columns only, the limit a row
// gives is a multiple of the common step of its other coefficients and its
// right-hand side over c's coefficient; so is every optimal value of c when
// the bound is one too. Rows are read through their column lists (rowbeg,
// rowcol, rowval).
double continuous_column_step(const lpdata *d, const char *ctype, int32_t c, double cj,
                              const std::vector<int64_t> &rowbeg, const std::vector<int32_t> &rowcol,
                              const std::vector<double> &rowval, detclock *clock) {
  if (ctype[c] != 'C') return 0.0;
  const bool up = cj < 0.0;
  std::vector<double> v;
  const double bound = up ? d->ub[c] : d->lb[c];
  const bool bounded = std::fabs(bound) < VNT_INFBOUND;
  if (bounded) v.push_back(bound);
  int32_t blocking = 0;
  for (int64_t p = d->matbeg[c]; p < d->matbeg[c] + d->matcnt[c]; ++p) {
    const int32_t i = d->matind[p];
    const double a = d->matval[p];
    if (a == 0.0) continue;
    const char sense = d->sense[i];
    if (sense != 'L' && sense != 'G' && sense != 'E') return 0.0;
    const bool blocks = sense == 'E' || ((sense == 'L') == (up == (a > 0.0)));
    if (!blocks) continue;
    ++blocking;
    for (int64_t q = rowbeg[size_t(i)]; q < rowbeg[size_t(i) + 1]; ++q) {
      const int32_t k = rowcol[size_t(q)];
      if (k == c) continue;
      if (!integer_type(ctype[k])) return 0.0;
      v.push_back(rowval[size_t(q)] / a);
    }
    v.push_back(d->rhs[i] / a);
  }
  detclock_charge(clock, uint64_t(v.size()) + uint64_t(d->matcnt[c]) + 1);
  if (blocking == 0 && !bounded) return 0.0;
  bool nonzero = false;
  for (double x : v) nonzero = nonzero || std::fabs(x) > 1e-10;
  double step = 0.0;
  if (!nonzero || !mip_integral_scale(int64_t(v.size()), v.data(), clock, 1e-10, &step)) return 0.0;
  return step > 1e-10 ? step : 0.0;
}

}  // namespace

int mip_objective_step(vntenv *env, vntlp *lp, const char *ctype, double *step) {
  *step = 0.0;
  if (lp->qc || !ctype) return 0;
  const lpdata *d = lp->lpdata;
  const qmatrix *q = lp->qp ? lp->qp->qmat : nullptr;
  // (The diagonal-only form keeps its entries in qdiag alone.)
  const int64_t nq = q ? (q->diagonly ? int64_t{d->ncols} : q->qnnz) : 0;
  auto *v = static_cast<double *>(mem_alloc(sizeof(double) * size_t(int64_t{d->ncols} + nq + 1)));
  if (!v) return VNTERR_NO_MEMORY;
  // Continuous objective columns count through the step of their optimal
  // values, on a problem whose rows and bounds are all it has: no quadratic
  // terms, lazy constraints, SOS, indicator or general constraints, and no
  // callback that may refuse the moved solution.
  const bool linear_only = !q && !d->lazycons && !d->sos && !d->gconstrs && !d->indicators && !lp->nativeind &&
                           !env_control_callbacks_set(env) && !mip_search_has_lazy(env, lp);
  std::vector<int64_t> rowbeg;
  std::vector<int32_t> rowcol;
  std::vector<double> rowval;
  int64_t n = 0;
  bool continuous = false;
  for (int32_t j = 0; j < d->ncols && !continuous; ++j) {
    if (std::fabs(d->obj[j]) <= 1e-10) continue;
    continuous = ctype[j] == 'C' || ctype[j] == 'S';
    if (continuous && linear_only) {
      if (rowbeg.empty()) {
        prob_unscale(env, lp);
        rows_of(d, &rowbeg, &rowcol, &rowval, env_clock(env));
      }
      const double s = continuous_column_step(d, ctype, j, d->objsen * d->obj[j], rowbeg, rowcol, rowval,
                                              env_clock(env));
      if (s > 0.0) {
        continuous = false;
        v[n++] = d->obj[j] * s;
      }
      continue;
    }
    v[n++] = d->obj[j];
  }
  if (q && !continuous && q->diagonly) {
    prob_unscale(env, lp);
    for (int32_t j = 0; j < d->ncols && !continuous; ++j) {
      if (std::fabs(q->qdiag[j]) <= 1e-10) continue;
      continuous = ctype[j] == 'C' || ctype[j] == 'S';
      v[n++] = 0.5 * q->qdiag[j];
    }
  } else if (q && !continuous) {
    prob_unscale(env, lp);
    for (int32_t j = 0; j < d->ncols && !continuous; ++j) {
      for (int64_t p = q->qbeg[j]; p < q->qbeg[j] + q->qcnt[j]; ++p) {
        const int32_t i = q->qind[p];
        if (std::fabs(q->qval[p]) <= 1e-10) continue;
        if (ctype[i] == 'C' || ctype[j] == 'C') continuous = true;
        v[n++] = i == j ? 0.5 * q->qval[p] : q->qval[p];
      }
    }
  }
  env_charge(env, uint64_t(n));
  if (!continuous && n > 0) {
    double s = 0.0;
    if (mip_integral_scale(n, v, env_clock(env), 1e-10, &s)) *step = s;
  }
  mem_free(&v);
  return 0;
}

namespace {
const vntlp *resolved(const vntlp *lp) {
  vntlp *q = const_cast<vntlp *>(lp);
  return prob_resolve_query(&q) ? q : nullptr;
}
const vntlp *with_solve_data(const vntlp *lp) {
  const vntlp *q = resolved(lp);
  return q && q->mip && q->mip->state && q->status != 0 ? q : nullptr;
}
}  // namespace

bool mip_has_solve_data(const vntlp *lp) { return with_solve_data(lp) != nullptr; }
bool mip_has_incumbent(const vntlp *lp) {
  const vntlp *q = with_solve_data(lp);
  return q && mip_problem_has_incumbent(q);
}
bool mip_status_is_feasopt(const vntlp *lp) {
  const vntlp *q = with_solve_data(lp);
  return q && is_mip_feasopt_status(q->status);
}
bool mip_status_is_relaxed(const vntlp *lp) {
  const vntlp *q = resolved(lp);
  return q && is_mip_relaxed_status(q->status);
}
