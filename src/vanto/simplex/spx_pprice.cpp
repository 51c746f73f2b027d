// Primal pricing: shared pieces of the records, the dispatch by pricing
// kind, the exact reduced cost, the reduced-cost update after a basis
// change, and full pricing.
#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "simplex/spx_bias.h"
#include "simplex/spx_dualstate.h"
#include "simplex/spx_pprice_internal.h"
#include "simplex/spx_rowcopy.h"
#include "simplex/spx_sbset.h"

namespace {

// Rounds up to a multiple of 16: 16 stays 16 and 17 becomes 32.
constexpr int64_t round16(int64_t n) { return (n + 15) / 16 * 16; }

// The record the dispatch selects for the state's kind.
enum class pp_kind { none, partial, full, devex, pse };

// A kind whose record is not allocated yields none, which the dispatchers below treat as nothing
// to do. PPRICE_AUTO prefers devex and falls back to partial pricing.
pp_kind active(const primalstate *ps) {
  if (!ps) return pp_kind::none;
  switch (ps->kind) {
    case PPRICE_PARTIAL: return ps->partial ? pp_kind::partial : pp_kind::none;
    case PPRICE_AUTO: return ps->devex ? pp_kind::devex : ps->partial ? pp_kind::partial : pp_kind::none;
    case PPRICE_DEVEX: return ps->devex ? pp_kind::devex : pp_kind::none;
    case PPRICE_PSE:
    case PPRICE_PSE_FRAMEWORK: return ps->pse ? pp_kind::pse : pp_kind::none;
    case PPRICE_FULL: return ps->full ? pp_kind::full : pp_kind::none;
    default: return pp_kind::none;
  }
}

// The choice travels in *j, with -1 for no candidate; spx_primal_price reads that and ignores the
// return value.
int price_once(primalstate *ps, pp_kind k, vntlp *lp, int *j, detclock *clock, double tol) {
  int32_t *marks = pp_marks(lp);
  switch (k) {
    case pp_kind::partial: return spx_partial_price(ps->partial, lp, marks, j, clock, tol);
    case pp_kind::full: return spx_full_price(ps->full, lp, marks, j, clock, tol);
    case pp_kind::devex: return spx_devex_price(ps->devex, lp, marks, j, clock, tol);
    case pp_kind::pse: return spx_pse_price(ps->pse, lp, marks, j, clock, tol);
    default: *j = -1; return 0;
  }
}

// The pivot-row work vector of the full, devex or steepest-edge record.
workvec *update_vector(primalstate *ps) {
  // Goes by which record exists, not by the kind. Partial pricing has no such vector, so a state
  // with only that record gives nullptr.
  if (ps->full) return &ps->full->c.row;
  if (ps->devex) return &ps->devex->c.row;
  if (ps->pse) return &ps->pse->c.row;
  return nullptr;
}

// Reports the listed variables of a row vector as changed (all of them
// when the vector has no valid list).
void report_row(primalstate *ps, vntlp *lp, const workvec *v, detclock *clock) {
  if (v->count < 0)
    spx_primal_pricing_restart(ps);
  else
    spx_primal_pricing_columns_changed(ps, lp, v->count, v->ind, clock);
}

}  // namespace

// ---- shared pieces ----

char *pp_block(uint64_t header, std::initializer_list<int64_t> parts, int64_t *off) {
  // Lays out one zeroed block: the header rounded up to 16 bytes, then the parts in order, with
  // off[k] the byte offset of part k. off needs room for every part. An empty part takes no space
  // and shares its offset with the next one; a negative size or an overflow gives nullptr.
  uint64_t total = uint64_t(round16(int64_t(header)));
  int k = 0;
  for (int64_t p : parts) {
    if (p < 0) return nullptr;
    uint64_t r = 0;
    // The sum is tested before it is formed, since an unsigned wrap would pass as a small, valid
    // size.
    if (p > 0 && (!mem_sum_sizes(&r, {{uint64_t(p), 1}}) || total > UINT64_MAX - r)) return nullptr;
    off[k++] = int64_t(total);
    total += r;
  }
  // Matters only where size_t is narrower than 64 bits; the cast below would then cut the size.
  if (total > SIZE_MAX) return nullptr;
  return static_cast<char *>(mem_calloc(1, size_t(total)));
}

// The order of the sizes is a contract with pp_common_attach, which reads the offsets by the same
// index. With N = 10 the free list takes 44 bytes and the costs 80.
void pp_common_sizes(int N, int m, int64_t *sizes) {
  // One entry more than there are variables, because spx_primal_pricing_add_free still appends
  // when nfree equals nvars.
  sizes[0] = 4 * (int64_t(N) + 1);           // free list
  sizes[1] = 4 * int64_t(PRICE_CANDIDATES);  // candidate list
  sizes[2] = 8 * int64_t(N);                 // pricing costs
  sizes[3] = util_workvec_size(std::max(m, 1));
  sizes[4] = util_workvec_size(N);
  sizes[5] = spx_candsel_size(N);
}

// The pointers set here lie inside the block and own nothing; they die with it. N and m must be
// those the offsets were computed from.
void pp_common_attach(pprice_common *c, char *block, const int64_t *off, int N, int m) {
  c->nvars = N;
  c->nrows = m;
  c->freelist = reinterpret_cast<int32_t *>(block + off[0]);
  c->cand = reinterpret_cast<int32_t *>(block + off[1]);
  c->cost = reinterpret_cast<double *>(block + off[2]);
  util_pvec_attach(&c->rho, block + off[3], std::max(m, 1));
  util_workvec_attach(&c->row, block + off[4], N);
  c->row.count = 0;
  spx_candsel_init(&c->sel, block + off[5], N, nullptr);
}

void pp_common_reset(vntenv *env, vntlp *lp, pprice_common *c) {
  primalstate *ps = lp->primal;
  // The selector points at the state's bias record instead of copying it, so the state must
  // outlive this use.
  c->sel.bias = &ps->bias;
  if (env->gen->ADVIND == 0) spx_candsel_restart(&c->sel);
  // The state only borrows the candidate list. pp_release_candidates has to take it back before
  // the record is freed.
  ps->candlist = c->cand;
  ps->ncand = spx_primal_candidates(lp->lpdata->nrows);
  c->rho.len = 0;
  c->nfree = 0;
  c->row.count = -1;
  util_workvec_clear(&c->row, env_clock(env));
  const int32_t *st = lp->soln->varstat;
  // The smaller of the two counts keeps the fill within the free list even if the problem now has
  // more variables than the record was sized for.
  const int nv = std::min(pp_nvars(lp), c->nvars);
  for (int j = 0; j < nv; ++j)
    if (st[j] == VSTAT_FREE) c->freelist[c->nfree++] = j;
}

// keep must name one of the four record kinds; any other value, such as PPRICE_AUTO, frees all
// four.
void pp_free_others(vntlp *lp, int keep) {
  if (keep != PPRICE_PARTIAL) spx_partial_free(lp);
  if (keep != PPRICE_FULL) spx_primal_full_free(lp);
  if (keep != PPRICE_DEVEX) spx_devex_free(lp);
  if (keep != PPRICE_PSE) spx_pse_free(lp);
}

// The comparison protects a list that belongs to another record: the state is cleared only if it
// still points at cand.
void pp_release_candidates(vntlp *lp, const int32_t *cand) {
  primalstate *ps = lp->primal;
  if (ps && ps->candlist == cand) {
    ps->candlist = nullptr;
    ps->ncand = 0;
  }
}

// On failure both the partial row copy and, through undo, the caller's pricing record are
// released, so the caller must not touch its record after a nonzero status.
int pp_build_rowcopy(vntenv *env, vntlp *lp, void (*undo)(vntlp *)) {
  const int st = spx_rowcopy_build(lp, env_clock(env));
  if (st != 0) {
    spx_rowcopy_free(lp, env_clock(env));
    undo(lp);
  }
  return st;
}

// Returns the free variable to enter, or -1. *early means the first one above 1e-5 was taken
// without looking further; otherwise the result is the largest magnitude seen, given in *bestabs
// for comparison with other candidates.
int pp_walk_free(pprice_common *c, const vntlp *lp, const int32_t *marks, const double *d, double *bestabs, bool *early,
                 detclock *clock) {
  const int32_t *st = lp->soln->varstat;
  int best = -1;
  uint64_t work = 1;
  *bestabs = 0.0;
  *early = false;
  for (int k = 0; k < c->nfree;) {
    const int j = c->freelist[k];
    work += 3;
    // Variables that stopped being free are dropped lazily. The last entry moves into the gap and
    // k stays put so that it is tested next: with 4 no longer free, the list 4, 7, 9 becomes 9, 7.
    if (st[j] != VSTAT_FREE) {
      c->freelist[k] = c->freelist[--c->nfree];
      continue;
    }
    ++k;
    // A marked variable is passed over but stays listed, so it can be chosen once its mark is
    // gone.
    if (pp_mark(lp, marks, j) != 0) continue;
    const double a = std::fabs(d[j]);
    if (a > 1e-5) {
      *early = true;
      *bestabs = a;
      return j;
    }
    // The strict comparison keeps the first of equals and never picks a reduced cost of exactly
    // zero.
    if (a > *bestabs) {
      *bestabs = a;
      best = j;
    }
  }
  detclock_charge(clock, work);
  return best;
}

void pp_pivot_row(vntlp *lp, workvec *row, const packedvec *rho, int64_t *stats, detclock *clock) {
  int nstruct = 0;
  spx_compute_pivot_row_split(spx_num_structural(lp), row, rho, lp->rowcopy, spx_status(lp), &nstruct, stats, clock);
}

// Returns the negated product of column j and w, with the sign turned again for a variable at its
// upper bound. Entries 2 and -1 against 3 and 4 give -2, or 2 at the upper bound. Columns from
// ncolsext on have their single entry used directly, without the bound rule.
double pp_column_dot(const vntlp *lp, int j, const double *w, uint64_t *work) {
  const lpdata *dt = lp->lpdata;
  packedvec col;
  spx_get_column(lp, j, &col);
  if (j >= dt->ncolsext) {
    *work += 5;
    return -col.val[0] * w[col.ind[0]];
  }
  double s = 0.0;
  for (int e = 0; e < col.len; ++e) s -= w[col.ind[e]] * col.val[e];
  *work += 5 + 3 * uint64_t(col.len);
  return lp->soln->varstat[j] == VSTAT_UPPER ? -s : s;
}

// The limits are exclusive: 99 rows give 5 candidates, 100 rows give 10, and 100000 or more give
// 35.
int spx_primal_candidates(int m) {
  static constexpr struct {
    int below, count;
  } kTable[] = {{100, 5}, {500, 10}, {1000, 15}, {5000, 20}, {10000, 25}, {100000, 30}};
  for (const auto &t : kTable)
    if (m < t.below) return t.count;
  return 35;
}

// ---- exact reduced cost ----

void spx_reduced_cost(const vntlp *lp, int j, double *out, const double *y, detclock *clock) {
  // Computes d from the column and the duals y alone, without the stored reduced costs, so it can
  // check or replace them. The result is held within 1e75 in magnitude.
  const lpdata *dt = lp->lpdata;
  double d;
  if (j >= dt->ncolsext) {
    packedvec col;
    spx_get_column(lp, j, &col);
    // No objective term enters for these columns.
    d = -col.val[0] * y[col.ind[0]];
  } else {
    const int phase = lp->primal ? lp->primal->phase : (lp->dual ? lp->dual->phase : 0);
    // A weight of 0 removes the original objective. Without a primal state that happens in phase 1
    // only, and the weight is 1 otherwise.
    const double w = lp->primal ? primal_objective_weight(lp->primal) : phase == PRIMAL_PHASE_1 ? 0.0 : 1.0;
    d = w == 0.0 ? 0.0 : w * double(dt->objsen) * dt->obj[j];
    const int64_t b = dt->matbeg[j], e = dt->matend[j];
    for (int64_t k = b; k < e; ++k) {
      const double yi = y[dt->matind[k]];
      if (yi != 0.0) d -= yi * dt->matval[k];
    }
    // Reduced costs are stored so that a negative value is attractive at either bound. A variable
    // at its upper bound with d = 3 improves by decreasing, and is stored as -3.
    if (lp->soln->varstat[j] == VSTAT_UPPER) d = -d;
    detclock_charge(clock, 4 * uint64_t(e - b) + 2);
  }
  *out = std::clamp(d, -1e75, 1e75);
}

// ---- dispatch ----

int spx_primal_price(primalstate *ps, vntlp *lp, int *j, detclock *clock) {
  *j = -1;
  // Returns 1 with the entering variable in *j, or 0 with -1. A candidate is accepted only after
  // its value has been refreshed, because the stored reduced costs are updated step by step and
  // can drift.
  const pp_kind k = active(ps);
  if (k == pp_kind::none) return 0;
  const double tol = ps->phase == PRIMAL_PHASE_1 ? ps->p1opttol : ps->opttol;
  double *d = lp->soln->dj;
  const int32_t *st = lp->soln->varstat;
  const int nv = pp_nvars(lp);
  price_once(ps, k, lp, j, clock, tol);
  // Every rejected variable gets its exact reduced cost, which no later
  // round accepts, so the rounds are bounded by the variables.
  for (int round = 0; *j >= 0 && round <= nv; ++round) {
    const int q = *j;
    if (k == pp_kind::partial)
      d[q] = spx_partial_chosen_value(ps->partial);
    else
      spx_reduced_cost(lp, q, &d[q], lp->soln->pi, clock);
    // d[q] was just overwritten, so the pricing record must hear of it before it prices again.
    spx_primal_pricing_columns_changed(ps, lp, 1, &q, clock);
    // A free variable can move either way, so only the size counts: d = 0.5 is judged as -0.5.
    const double v = st[q] == VSTAT_FREE ? -std::fabs(d[q]) : d[q];
    detclock_charge(clock, 3);
    // The factor just below 1 lets a value that equals the tolerance up to rounding still pass.
    if (v < -0.9999999999999 * tol) return 1;
    if (k == pp_kind::partial) {
      // A rejected partial choice switches the bias off and restarts the scan before pricing
      // again.
      spx_bias_set_mode(&ps->bias, BIAS_SWITCHED_OFF, clock);
      spx_partial_restart(ps->partial);
      price_once(ps, k, lp, j, clock, tol);
    } else {
      // The other kinds bypass their selector after a rejection. This scan takes the most negative
      // stored value below -tol; if there is none, best stays -1 and the loop ends.
      int best = -1;
      double bv = -tol;
      for (int i = 0; i < nv; ++i)
        if (d[i] < bv) bv = d[i], best = i;
      detclock_charge(clock, uint64_t(nv) + 1);
      *j = best;
    }
  }
  *j = -1;
  return 0;
}

// Call this after the new values are in dj, since full pricing reads them from there. Partial
// pricing ignores the list.
void spx_primal_pricing_columns_changed(primalstate *ps, vntlp *lp, int c, const int *list, detclock *clock) {
  switch (active(ps)) {
    case pp_kind::partial: spx_partial_columns_changed(ps->partial); break;
    case pp_kind::full: spx_full_columns_changed(ps->full, lp, c, list, clock); break;
    case pp_kind::devex: spx_devex_columns_changed(ps->devex, lp, c, list, clock); break;
    case pp_kind::pse: spx_pse_columns_changed(ps->pse, lp, c, list, clock); break;
    default: break;
  }
}

void spx_primal_pricing_add_free(primalstate *ps, int j) {
  pprice_common *c = nullptr;
  switch (active(ps)) {
    case pp_kind::full: c = &ps->full->c; break;
    case pp_kind::devex: c = &ps->devex->c; break;
    case pp_kind::pse: c = &ps->pse->c; break;
    default:  // partial pricing scans free variables with the others
      return;
  }
  if (j < 0 || j >= c->nvars) return;
  // The list must stay free of duplicates, or its count could outgrow the array.
  for (int k = 0; k < c->nfree; ++k)
    if (c->freelist[k] == j) return;
  if (c->nfree <= c->nvars) c->freelist[c->nfree++] = j;
}

void spx_primal_pricing_restart(primalstate *ps) {
  switch (active(ps)) {
    case pp_kind::partial: spx_partial_restart(ps->partial); break;
    case pp_kind::full: spx_full_restart(ps->full); break;
    case pp_kind::devex: spx_devex_restart(ps->devex); break;
    case pp_kind::pse: spx_pse_restart(ps->pse); break;
    default: break;
  }
}

int spx_primal_reprice(vntenv *env, primalstate *ps, vntlp *lp, detclock *clock) {
  switch (active(ps)) {
    case pp_kind::partial: return spx_partial_reprice(env, ps->partial, lp, lp->soln->pi, clock);
    case pp_kind::full: return spx_full_reprice(env, ps->full, lp, clock);
    case pp_kind::devex: return spx_devex_reprice(env, ps->devex, lp, clock);
    case pp_kind::pse: return spx_pse_reprice(env, ps->pse, lp, clock);
    default: return 0;
  }
}

void spx_primal_norms_update(primalstate *ps, vntlp *lp, int r, int p, int q, workvec *alpha, const packedvec **rho,
                             const workvec **pivrow, detclock *clock) {
  // Tests the records themselves, not the active kind.
  if (!ps) return;
  if (ps->pse) spx_pse_update_norms(ps->pse, lp, r, p, q, alpha, rho, pivrow, clock);
  if (ps->devex) spx_devex_update_weights(ps->devex, lp, r, p, q, alpha, rho, pivrow, clock);
}

// Carries y and d through one basis change or bound flip. q < 0 means nothing enters, and p < 0
// with q >= 0 means q only changes its bound. Returns 1 when the update was made and 0 when there
// is no state or suitable record, in which case y and d are untouched.
int spx_primal_pricing_update(primalstate *ps, int q, int r, int p, int enterstat, packedvec *flips, double t,
                              double dp, double dq, vntlp *lp, double *y, const packedvec *rho, double *d,
                              const workvec *pivrow, detclock *clock) {
  if (!ps) return 0;
  // The state's own vector stands in, emptied first, because the step below may append to it.
  if (!flips) {
    flips = &ps->rowvec;
    flips->len = 0;
  }
  const pp_kind k = active(ps);
  if (k == pp_kind::partial) {
    spx_partial_update(ps->partial, q, r, p, flips, lp, t, dq, y, rho, clock);
    return 1;
  }
  workvec *wv = update_vector(ps);
  if (!wv) return 0;
  const int nv = pp_nvars(lp);
  const int32_t *st = lp->soln->varstat;
  if (q >= 0) {
    if (p < 0) {
      // The stored sign depends on the bound, so a flip negates it: d = -2 at the lower bound
      // becomes 2 at the upper one and is no longer attractive.
      if (q < nv && (enterstat != VSTAT_FREE || st[q] == VSTAT_UPPER)) {
        d[q] = -d[q];
        spx_primal_pricing_columns_changed(ps, lp, 1, &q, clock);
      }
    } else if (pivrow && rho) {
      // The same step t is applied to the duals along rho and to the reduced costs along the pivot
      // row, which keeps the two consistent without a new solve.
      util_pvec_axpy_dense(y, rho, clock, t);
      util_workvec_axpy_dense(d, pivrow, clock, t);
      if (p < nv) {
        d[p] = dp;
        spx_primal_pricing_columns_changed(ps, lp, 1, &p, clock);
      }
      report_row(ps, lp, pivrow, clock);
    } else {
      // Without a ready pivot row the dual change dq joins the other changes at position r, and
      // the solve below handles them together.
      util_pvec_append(flips, r, dq);
    }
  }
  if (flips->len > 0) {
    // The solve works in place, so the caller's flips vector is overwritten. Its result updates y
    // and then forms the row that updates d.
    lu_visit(lp->factor, [&](auto *F) { lu_btran_sparse(F, flips, flips, clock); });
    util_pvec_add_to_dense(y, flips, clock);
    spx_compute_pivot_row(wv, flips, lp->rowcopy, st, nullptr, clock);
    util_workvec_add_to_dense(d, wv, clock);
    report_row(ps, lp, wv, clock);
  }
  // The entering and leaving variables are set last, since the vector updates above may have
  // written to their entries.
  if (r >= 0 && q >= 0) {
    if (p >= 0 && p < nv) {
      const int32_t *marks = pp_marks(lp);
      if (pp_mark(lp, marks, p) == 2)
        d[p] = PP_BIG;
      else if (ps->phase == PRIMAL_PHASE_1)
        spx_reduced_cost(lp, p, &d[p], y, clock);
      else {
        d[p] = dp;
        const sbset *sb = lp->soln->sbrows;
        if (sb) {
          const int at = spx_sbset_find(sb, r);
          // If row r has an entry in sbrows, its value is added to the leaving variable's reduced
          // cost.
          if (at >= 0) d[p] += sb->val[at];
        }
      }
      spx_primal_pricing_columns_changed(ps, lp, 1, &p, clock);
    }
    if (q < nv) {
      // q is basic now and no longer a candidate.
      d[q] = PP_BIG;
      spx_primal_pricing_columns_changed(ps, lp, 1, &q, clock);
    }
  }
  detclock_charge(clock, 3);
  return 1;
}

// ---- full pricing ----

namespace {

void full_undo(vntlp *lp) { spx_primal_full_free(lp); }

}  // namespace

// An existing record of the right size is reused, and a changed variable count forces a new one.
// Either way the common part is reset, and after a failed row copy no record remains.
int spx_primal_full_setup(vntenv *env, vntlp *lp) {
  primalstate *ps = lp->primal;
  if (!ps) return VNTERR_NO_MEMORY;
  pp_free_others(lp, PPRICE_FULL);
  const int m = lp->lpdata->nrows, N = spx_num_structural(lp) + m;
  if (ps->full && ps->full->c.nvars != N) spx_primal_full_free(lp);
  if (!ps->full) {
    int64_t sz[PP_COMMON_PARTS], off[PP_COMMON_PARTS];
    pp_common_sizes(N, m, sz);
    char *b = pp_block(sizeof(primalfull), {sz[0], sz[1], sz[2], sz[3], sz[4], sz[5]}, off);
    if (!b) return VNTERR_NO_MEMORY;
    // The record sits at the start of its block, so freeing the record frees all its arrays.
    ps->full = reinterpret_cast<primalfull *>(b);
    pp_common_attach(&ps->full->c, b, off, N, m);
  }
  pp_common_reset(env, lp, &ps->full->c);
  return pp_build_rowcopy(env, lp, full_undo);
}

void spx_primal_full_free(vntlp *lp) {
  primalstate *ps = lp ? lp->primal : nullptr;
  if (!ps || !ps->full) return;
  // Must precede the free, or the state would keep a pointer into released memory.
  pp_release_candidates(lp, ps->full->c.cand);
  // The setup tests ps->full right after this call and relies on the pointer being null by then.
  mem_free(&ps->full);
}

// Free variables come first: one with a clearly nonzero reduced cost is taken at once. Otherwise
// the best of them competes with the selector's pick under the tolerance.
int spx_full_price(primalfull *f, vntlp *lp, const int32_t *marks, int *j, detclock *clock, double tol) {
  const double *d = lp->soln->dj;
  double bestabs = 0.0;
  bool early = false;
  const int best = pp_walk_free(&f->c, lp, marks, d, &bestabs, &early, clock);
  if (early) {
    *j = best;
    return 1;
  }
  const int pick = spx_candsel_pick(&f->c.sel, d, clock);
  *j = pp_final_choice(pick, d, best, bestabs, tol);
  return *j >= 0;
}

void spx_full_columns_changed(primalfull *f, vntlp *lp, int c, const int *list, detclock *clock) {
  spx_candsel_update(&f->c.sel, lp->soln->dj, c, list, clock);
}

void spx_full_restart(primalfull *f) { spx_candsel_reset(&f->c.sel); }

int spx_full_reprice(vntenv *env, primalfull *f, vntlp *lp, detclock *clock) {
  const int st = spx_compute_duals_and_djs(env, lp, lp->soln->pi, lp->soln->dj, f->c.cost, clock);
  // Every reduced cost may have changed, so the selector starts over, also when the computation
  // failed; the status is passed on afterwards.
  spx_candsel_reset(&f->c.sel);
  return st;
}
