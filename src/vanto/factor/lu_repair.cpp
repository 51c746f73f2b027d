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

namespace {
constexpr double LU_INF_BOUND = 1e20;

// The run whose basis is repaired; everything is null or false when the
// basis has no run.
struct repair_records {
  vntenv *env = nullptr;
  vntlp *lp = nullptr;
  const lu_run *run = nullptr;
  bool display = false;
  bool fixing = false;         // more singular bases than the run tolerates
  int32_t *posmark = nullptr;  // the run's mark per basis position
  int64_t added = 0;           // members added to a superbasic set
};

repair_records records_of(vntenv *env, const lu_basis *b) {
  repair_records rr;
  rr.env = env;
  rr.display = env && param_get_intval(env, PRM_SIMDISPLAY) != 0;
  vntlp *lp = b->simplex;
  if (!lp) return rr;
  rr.lp = lp;
  rr.run = b->run;
  rr.fixing = b->singular_count > b->singular_grace;
  return rr;
}

// Name of row r for the messages.
const char *row_name(const repair_records &rr, int r) {
  const lpdata *d = rr.lp->lpdata;
  return util_rowname(rr.env, d->rowname, d->nrows, r);
}

// A matrix column u leaves the basis from position value x: superbasic at
// x when the run keeps it so, else the bound rule.
void column_leaves(repair_records &rr, lu_basis *b, int u, double x, int in_simplex, detclock *clock) {
  double lo = b->lb[u], up = b->ub[u];
  if (rr.run && rr.run->column_leaving(rr.env, b, u, x, rr.fixing, in_simplex, clock, &lo, &up)) {
    ++rr.added;
  } else {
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
  if (rr.run) rr.run->column_left(b, u, clock);
}

}  // namespace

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
  if (rr.run) rr.posmark = rr.run->positions_move(b);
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
      if (rr.run) rr.run->column_left(b, u, clock);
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
    if (rr.posmark) rr.posmark[k] = fix_duals ? rr.run->fixed_dual_mark() : 0;
    if (fix_duals && rr.display)
      msg_print(env->warnch, "Dual '%.255s' fixed because of singularity.\n", row_name(rr, r));
    b->x[k] = 0.0;
    if (b->w) b->w[k] = 1.0;
    if (t[r] < 0) {
      const int s = -t[r] - 2;
      if (rr.run) rr.run->slack_entering(b, s, &b->x[k]);
      b->head[k] = s;
      b->status[s] = VSTAT_BASIC;
      if (rr.run) rr.run->slack_entered(b, s, clock);
    } else {
      b->head[k] = lu_add_artificial(b, r);
    }
    ++k;
  }
  // 9. The run's pricing weights start again.
  if (rr.run) rr.run->repaired(b, clock);
  // 10.
  detclock_charge(clock, 39 * uint64_t(m) + 5);
  if (rr.added > 0 && rr.display)
    msg_print(env->warnch, "Added to %lldd columns superbasic list.\n", (long long)rr.added);
  mem_free(&t);
  return 0;
}
