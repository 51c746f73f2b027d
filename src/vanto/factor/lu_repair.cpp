// Singularity repair of the basis between two runs of the kernel.
#include "factor/lu_repair.h"

#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "simplex/spx_dualstate.h"
#include "simplex/spx_pprice.h"
#include "simplex/spx_primalstate.h"
#include "simplex/spx_rowcopy.h"
#include "simplex/spx_sbset.h"

namespace {
constexpr double LU_INF_BOUND = 1e20;

// The records of the simplex run whose basis is repaired; every pointer is
// null when the run (or the caller) has no such record.
struct repair_records {
  vntenv *env = nullptr;
  vntlp *lp = nullptr;
  bool display = false;
  bool fixing = false;  // more singular bases than the run tolerates
  primalstate *ps = nullptr;
  int32_t *posmark = nullptr;  // the dual state's mark per basis position
  int32_t *colclass = nullptr;
  sbset *sbcols = nullptr;  // primal superbasic set
  int64_t added = 0;        // members added to a superbasic set
};

repair_records records_of(vntenv *env, const lu_basis *b) {
  repair_records rr;
  rr.env = env;
  rr.display = env && param_get_intval(env, PRM_SIMDISPLAY) != 0;
  vntlp *lp = b->simplex;
  if (!lp) return rr;
  rr.lp = lp;
  rr.fixing = b->singular_count > b->singular_grace;
  rr.ps = lp->primal;
  rr.posmark = lu_position_marks(b);
  if (lp->work) rr.colclass = lp->work->colclass;
  if (rr.ps && lp->soln) rr.sbcols = lp->soln->sbcols;
  return rr;
}

// Name of row r for the messages.
const char *row_name(const repair_records &rr, int r) {
  const lpdata *d = rr.lp->lpdata;
  return util_rowname(rr.env, d->rowname, d->nrows, r);
}

// Sum of the squares of the entries of matrix column u, with the entry
// count through *len.
double column_square_sum(const lpdata *d, int u, int64_t *len) {
  double s = 0;
  const int64_t beg = d->matbeg[u], end = d->matend[u];
  for (int64_t e = beg; e < end; ++e) s += d->matval[e] * d->matval[e];
  *len = end - beg;
  return s;
}

// A matrix column u leaves the basis from position value x: the fixing-mode
// report and class, then superbasic at x (a primal run within the working
// bounds) or the bound rule.
void column_leaves(repair_records &rr, lu_basis *b, int u, double x, int in_simplex, detclock *clock) {
  vntlp *lp = rr.lp;
  primalstate *ps = rr.ps;
  if (ps && rr.fixing) {
    const lpdata *d = lp->lpdata;
    if (u < b->ncols) {
      if (rr.display)
        msg_print(rr.env->warnch, "Variable '%.255s' fixed because of singularity.\n",
                  util_colname(rr.env, d->colname, d->ncols, u));
      if (rr.colclass) rr.colclass[u] = PRIMAL_MARK_DROPPED;
    } else if (rr.display) {
      msg_print(rr.env->warnch, "Variable 'range %.255s' caused singularity.\n", row_name(rr, d->matind[d->matbeg[u]]));
    }
  }
  const double lo = ps ? ps->lb[u] : b->lb[u], up = ps ? ps->ub[u] : b->ub[u];
  bool placed = false;
  if (ps && rr.sbcols && in_simplex && lo < x && x < up && std::fabs(x) < 1e10 &&
      spx_sbset_put(rr.sbcols, u, clock, x) == 0) {
    b->status[u] = VSTAT_FREE;
    // The pricing must see it, or a phase that needs it to move ends early.
    spx_primal_pricing_add_free(ps, u);
    ++rr.added;
    placed = true;
  }
  if (!placed) {
    // Bound rule; finiteness is that of the problem's own bounds.
    const bool lf = b->lb[u] > -LU_INF_BOUND, uf = b->ub[u] < LU_INF_BOUND;
    int st;
    if (lf && uf) {
      if (in_simplex)
        st = up - x <= x - lo ? VSTAT_UPPER : VSTAT_LOWER;
      else
        st = std::fabs(lo) <= std::fabs(up) ? VSTAT_LOWER : VSTAT_UPPER;
    } else if (lf) {
      st = VSTAT_LOWER;
    } else if (uf) {
      st = VSTAT_UPPER;
    } else {
      st = VSTAT_FREE;
    }
    b->status[u] = st;
  }
  if (!lp) return;
  spx_rowcopy_add_column(lp, u, clock);
  if (ps && ps->pse && ps->pse->gamma) {
    int64_t len = 0;
    ps->pse->gamma[u] = 1.0 + column_square_sum(lp->lpdata, u, &len);
    detclock_charge(clock, uint64_t(len) + 1);
  }
}

}  // namespace

int32_t *lu_position_marks(const lu_basis *b) {
  const vntlp *lp = b->simplex;
  return lp && lp->dual ? lp->dual->rowmark : nullptr;
}

void lu_forget_tried_rows(vntlp *lp, int m) {
  dualstate *ds = lp ? lp->dual : nullptr;
  if (!ds || !ds->rowmark || ds->ntried <= 0) return;
  for (int k = 0; ds->tried && k < ds->ntried; ++k)
    if (ds->tried[k] >= 0 && ds->tried[k] < m && ds->rowmark[ds->tried[k]] == DUAL_ROW_TRIED)
      ds->rowmark[ds->tried[k]] = 0;
  ds->ntried = 0;
}

void lu_drop_artificials(lu_basis *b) {
  for (int a = 0; a < b->nart; ++a) b->status[b->n + b->nslack + a] = 0;
  b->nart = 0;
}

int lu_add_artificial(lu_basis *b, int r) {
  const int s = b->nslack + b->nart++;
  b->xrow[s] = r;
  b->xcoef[s] = 1.0;
  b->status[b->n + s] = 1;
  return b->n + s;
}

int lu_repair_singular(vntenv *env, lu_basis *b, const int *rdone, const int *pdone, int in_simplex, detclock *clock) {
  const int m = b->m, n = b->n, first_art = b->n + b->nslack;
  repair_records rr = records_of(env, b);
  vntlp *lp = rr.lp;
  // 1. The problem's derived data no longer match the basis.
  if (lp) prob_invalidate(env, lp, CHANGE_LU_REPAIR);
  // 2. Row table.
  if (m < 0) return VNTERR_NO_MEMORY;
  int *t = static_cast<int *>(mem_alloc(m > 0 ? size_t(m) * sizeof(int) : 1));
  if (!t) return VNTERR_NO_MEMORY;
  // Rows passed over by the dual pricing are offered again on the repaired
  // basis: their marks would name positions that move below.
  if (rr.posmark) lu_forget_tried_rows(lp, m);
  // 4. Rows of the artificials now basic, then 5. drop them all.
  for (int j = 0; j < m; ++j)
    if (b->head[j] >= first_art) t[j] = b->xrow[b->head[j] - n];
  lu_drop_artificials(b);
  // 6. First pass: keep the pivoted positions, compacted to the front, with
  // the data each position carries.
  int k = 0;
  for (int j = 0; j < m; ++j) {
    int u = b->head[j];
    if (pdone[j]) {
      if (u >= first_art) u = lu_add_artificial(b, t[j]);
      b->head[k] = u;
      b->x[k] = b->x[j];
      if (b->w) b->w[k] = b->w[j];
      if (rr.posmark) rr.posmark[k] = rr.posmark[j];
      ++k;
    } else if (u < n) {
      column_leaves(rr, b, u, b->x[j], in_simplex, clock);
    } else if (u < first_art) {
      if (rr.display) msg_print(env->warnch, "Slack removed by singularity.\n");
      b->status[u] = VSTAT_LOWER;
      if (lp) spx_rowcopy_add_column(lp, u, clock);
    }
    // An artificial without pivot is simply dropped.
  }
  // 7. Row table: pivoted rows 1, rows with a slack -(slack + 2), else 0.
  // The encoding keeps slack 0 (a problem without matrix columns) apart
  // from "no slack".
  for (int r = 0; r < m; ++r) t[r] = rdone[r] ? 1 : 0;
  for (int s = 0; s < b->nslack; ++s) {
    const int r = b->xrow[s];
    if (t[r] == 0) t[r] = -(n + s + 2);
  }
  // 8. Second pass: every row without pivot fills the next position.
  const bool fix_duals = rr.fixing && rr.posmark;
  for (int r = 0; r < m; ++r) {
    if (t[r] == 1) continue;
    if (rr.posmark) rr.posmark[k] = fix_duals ? DUAL_ROW_FIXED : 0;
    if (fix_duals && rr.display)
      msg_print(env->warnch, "Dual '%.255s' fixed because of singularity.\n", row_name(rr, r));
    b->x[k] = 0.0;
    if (b->w) b->w[k] = 1.0;
    if (t[r] < 0) {
      const int s = -t[r] - 2;
      if (b->status[s] == VSTAT_FREE && rr.sbcols) {
        const int at = spx_sbset_find(rr.sbcols, s);
        if (at >= 0) {
          b->x[k] = rr.sbcols->val[at];
          spx_sbset_remove_at(rr.sbcols, at);
        }
      }
      b->head[k] = s;
      b->status[s] = VSTAT_BASIC;
      if (lp) spx_rowcopy_remove_column(lp, s, clock);
    } else {
      b->head[k] = lu_add_artificial(b, r);
    }
    ++k;
  }
  // 9. Devex reference weights start again.
  if (rr.ps) spx_devex_reset(lp, clock);
  // 10.
  detclock_charge(clock, 39 * uint64_t(m) + 5);
  if (rr.added > 0 && rr.display)
    msg_print(env->warnch, "Added to %lldd columns superbasic list.\n", (long long)rr.added);
  mem_free(&t);
  return 0;
}
