// Building the node LP and the fixed LP.
#include "mip/mip_nodelpbuild.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "lp/lpopt_starts.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_copy.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "qcp/qcp_store.h"
#include "qp/qp_store.h"

namespace {

// The hidden copy-capacity parameters 1046-1048 are 0 while a working copy
// is made (exact room, no spare) and get their values back on every exit.
struct copy_params_zeroed {
  genparams *g;
  int32_t row_growth, col_growth;
  int64_t nz_growth;
  // The initialisers read the three values before the body zeroes them, so nested uses restore
  // correctly in reverse order.
  explicit copy_params_zeroed(vntenv *env)
      : g(env->gen), row_growth(g->ROW_GROWTH), col_growth(g->COL_GROWTH), nz_growth(g->NZ_GROWTH) {
    g->ROW_GROWTH = 0;
    g->COL_GROWTH = 0;
    g->NZ_GROWTH = 0;
  }
  ~copy_params_zeroed() {
    g->ROW_GROWTH = row_growth;
    g->COL_GROWTH = col_growth;
    g->NZ_GROWTH = nz_growth;
  }
  copy_params_zeroed(const copy_params_zeroed &) = delete;
  copy_params_zeroed &operator=(const copy_params_zeroed &) = delete;
};

// Copies the linear data of src into dst with the parameters zeroed.
int copy_linear(vntenv *env, vntlp *dst, const vntlp *src) {
  const lpdata *d = src->lpdata;
  copy_params_zeroed zero(env);
  const int st = prob_copy_problem(env, dst, d->ncols, d->nrows, d->objsen, d->obj, d->rhs, d->sense, d->matbeg,
                                   d->matcnt, d->matind, d->matval, d->lb, d->ub, d->rngval, d->colname, d->rowname);
  // A negative code from the copy is turned positive, for example -1001 into 1001, so callers need
  // only test for nonzero.
  return st < 0 ? -st : st;
}

// The start and the objective offset of src, when src has a start.
int copy_start(vntenv *env, vntlp *src, vntlp *dst) {
  // The offset is set ahead of the basis test, so dst gets it even when src has no start to copy.
  dst->lpdata->objoffset = src->lpdata->objoffset;
  if (!src->basis) return 0;
  const int st = lpopt_copy_start(env, src, dst);
  // A missing basis record counts as having no start; other codes go back to the caller.
  return st == ERR_NO_BASIS_RECORD ? 0 : st;
}

// MIQCP strategy of the search: odd asks for QCP relaxations at the nodes
// (the node problem carries the quadratic constraints), even for LP
// relaxations (the constraints go to the node-QCP record's problem for the
// outer approximation).
bool qcp_relaxations(const vntlp *lp) {
  // Without a solver state the strategy counts as 1, which is odd and so selects QCP relaxations.
  const mipstate *s = lp->mip ? lp->mip->state : nullptr;
  return (s ? s->miqcpstrat : 1) & 1;
}

// Column types come from src and bounds from dst, so both must have the same column order.
// Clipping only tightens: a binary with bounds [-3, 7] becomes [0, 1], while one already fixed at
// [0, 0] stays fixed.
void round_bounds(vntenv *env, vntlp *dst, const vntlp *src) {
  if (src->lpdata->nintcols == 0) return;
  // A binary column takes values 0 and 1 only, whatever wider bounds it
  // carries: the node LP holds its bounds within [0, 1].
  const char *t = src->lpdata->ctype;
  double *lb = dst->lpdata->lb, *ub = dst->lpdata->ub;
  const int32_t n = dst->lpdata->ncols;
  for (int32_t j = 0; t && j < n; ++j)
    if (t[j] == 'B') {
      if (lb[j] < 0.0) lb[j] = 0.0;
      if (ub[j] > 1.0) ub[j] = 1.0;
    }
  mipdata_round_int_bounds(env, lb, ub, t, n);
}

// Fills the empty problem c from lp. On an error c stays partly built and the caller has to drop
// it.
int build_node(vntenv *env, vntlp *lp, vntlp *c) {
  const bool qcp = prob_is_qcp(lp) != 0;
  const bool outer = qcp && !qcp_relaxations(lp);
  int st = 0;
  if (outer && !(c->nodeqcp = prob_create_nodeqcp(env, &st))) return st ? st : VNTERR_NO_MEMORY;
  if ((st = copy_linear(env, c, lp))) return st;
  if (outer && (st = copy_linear(env, c->nodeqcp->problem, lp))) return st;
  c->gcflags = lp->gcflags;
  mipdata *m = lp->mip;
  // The link is made only when there are column types, a solver state and a search context;
  // otherwise c goes without one.
  if (lp->lpdata->ctype && m && m->state && m->searchctx) {
    auto *link = static_cast<nodelinkrec *>(mem_calloc(1, sizeof(nodelinkrec)));
    if (!link) return VNTERR_NO_MEMORY;
    link->ncols = c->lpdata->ncols;
    link->marker = -1;
    link->data = m->state;
    // Despite the field's name this is lp's own type array, not a duplicate, so lp must keep that
    // array in place while the link is in use.
    link->ctypecopy = lp->lpdata->ctype;
    c->nodelink = link;
  }
  if (prob_is_qp(lp) && (st = qp_copy_q(env, c, lp))) return st;
  if (qcp && (st = qcp_copy_problem_qconstrs(env, outer ? c->nodeqcp->problem : c, lp))) return st;
  // Unscaling comes before the bounds are rounded, because the limits 0 and 1 and integrality hold
  // in unscaled units.
  prob_unscale(env, c);
  round_bounds(env, c, lp);
  if (outer) {
    vntlp *q = c->nodeqcp->problem;
    prob_unscale(env, q);
    round_bounds(env, q, lp);
    q->probtype = PROBTYPE_NODEQCP;
    // copy_start below serves c only, so the second problem gets its offset here.
    q->lpdata->objoffset = lp->lpdata->objoffset;
    // The lists are read from the quadratic constraints of the record's problem, so those must
    // have been copied by now.
    if ((st = mipdata_qc_member_lists(c->nodeqcp, env_clock(env)))) return st;
  }
  if ((st = copy_start(env, lp, c))) return st;
  // With outer approximation c holds no quadratic constraints, so its type depends on the
  // objective alone: quadratic gives NODEQP, linear NODELP.
  c->probtype = qcp && !outer ? PROBTYPE_NODEQCP : prob_is_qp(lp) ? PROBTYPE_NODEQP : PROBTYPE_NODELP;
  return 0;
}

// Unlike the node problem, the fixed LP always carries the quadratic constraints itself and gets
// neither a node link nor a node problem type.
int build_fixed(vntenv *env, vntlp *lp, vntlp *f) {
  if (int st = copy_linear(env, f, lp)) return st;
  if (lp->lpdata->objname) {
    if (int st = prob_set_name(env, f, lp->lpdata->objname)) return st;
  }
  if (prob_is_qp(lp)) {
    if (int st = qp_copy_q(env, f, lp)) return st;
  }
  if (prob_is_qcp(lp)) {
    if (int st = qcp_copy_problem_qconstrs(env, f, lp)) return st;
  }
  prob_unscale(env, f);
  const char *t = lp->lpdata->ctype;
  if (lp->lpdata->nintcols != 0 && t) {
    double *lb = f->lpdata->lb, *ub = f->lpdata->ub;
    const int32_t n = f->lpdata->ncols;
    for (int32_t j = 0; j < n; ++j) {
      if (t[j] != 'B') continue;
      // A binary whose finite bounds lie within 1e-10 of each other keeps them; any other is reset
      // to the full range. So [1, 1] stays, but [0, 0.5] is widened to [0, 1].
      const bool fixed = lb[j] > -1e20 && ub[j] < 1e20 && std::fabs(ub[j] - lb[j]) <= 1e-10;
      if (!fixed) {
        lb[j] = 0.0;
        ub[j] = 1.0;
      }
    }
    mipdata_round_int_bounds(env, lb, ub, t, n);
    env_charge(env, 2 * uint64_t(n) + 1);
  }
  return copy_start(env, lp, f);
}

}  // namespace

int mipdata_build_node_lp(vntenv *env, vntlp *lp) {
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  // Rows and columns still pending in the addition cache belong to the copy.
  if (int st = prob_complete(env, lp)) return st;
  prob_unscale(env, lp);
  // An earlier companion is released first, so the build can be repeated on the same lp.
  prob_free_companion(env, lp);
  int st = 0;
  lp->companion = prob_create_named(env, &st, "");
  if (!lp->companion) return st ? st : VNTERR_NO_MEMORY;
  st = build_node(env, lp, lp->companion);
  // A failed build leaves no half-filled companion behind on lp.
  if (st) prob_free_companion(env, lp);
  return st;
}

int mipdata_build_fixed_lp(vntenv *env, vntlp *lp) {
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  prob_unscale(env, lp);
  prob_free_fixed_lp(env, lp);
  int st = 0;
  lp->fixedlp = prob_create_named(env, &st, lp->lpdata->name ? lp->lpdata->name : "");
  if (!lp->fixedlp) return st ? st : VNTERR_NO_MEMORY;
  st = build_fixed(env, lp, lp->fixedlp);
  if (st) prob_free_fixed_lp(env, lp);
  return st;
}

void mipdata_qc_member_lists_free(nodeqcprec *rec) {
  mem_free(&rec->arr1);
  mem_free(&rec->arr2);
  rec->count = 0;
}

// Stores the linear columns of all quadratic constraints back to back in arr2; those of constraint
// i run from arr1[i] up to, but not including, arr1[i+1]. With no constraints, or on failure,
// count stays 0.
int mipdata_qc_member_lists(nodeqcprec *rec, detclock *clock) {
  mipdata_qc_member_lists_free(rec);
  const qconstrstore *qs = rec->problem ? rec->problem->qc : nullptr;
  const int32_t n = qs ? qs->count : 0;
  if (n == 0) return 0;
  int64_t total = 0;
  for (int32_t i = 0; i < n; ++i) total += qs->records[i]->linnzcnt;
  // The sum is kept in 64 bits because the offsets in beg have only 32; a larger total is reported
  // as lack of memory.
  if (total > INT32_MAX) return VNTERR_NO_MEMORY;
  auto *beg = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(n + 1)));
  auto *cols = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(total > 0 ? total : 1)));
  if (!beg || !cols) {
    mem_free(&beg);
    mem_free(&cols);
    return VNTERR_NO_MEMORY;
  }
  int32_t pos = 0;
  for (int32_t i = 0; i < n; ++i) {
    const qconstr *q = qs->records[i];
    beg[i] = pos;
    // The sign brings constraints of other senses to 'L' form, so a coefficient of +1 in a 'G' row
    // matches the -1 test below.
    const double sign = q->sense == 'L' ? 1.0 : -1.0;
    int32_t *list = cols + pos;
    for (int32_t k = 0; k < q->linnzcnt; ++k) list[k] = q->linind[k];
    for (int32_t k = 0; k < q->linnzcnt; ++k) {
      // The first column with coefficient exactly -1 moves to the front. In an 'L' row with
      // columns 4, 7, 2 and values 3, -1, 5 the list becomes 7, 4, 2. Without a match the order
      // stays as stored.
      if (q->linval[k] * sign == -1.0) {
        std::swap(list[0], list[k]);
        break;
      }
    }
    pos += q->linnzcnt;
  }
  // The closing offset gives the last list its end too.
  beg[n] = pos;
  rec->count = n;
  rec->arr1 = beg;
  rec->arr2 = cols;
  detclock_charge(clock, uint64_t(n) + uint64_t(total) + 1);
  return 0;
}
