// Node propagation with its bound cache and throttle; node bounds.
#include "mip/mip_nodeprop.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_conflict.h"
#include "mip/mip_data.h"
#include "mip/mip_incbounds.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_probview.h"
#include "mip/mip_prop.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

namespace {

// Tightens a node's bounds before its LP is solved and hands the integer ones to the node LP and
// the search's bound-change list. A run collects the branching change, starts from the parent's
// cached bounds or else the global ones, applies the symmetry step, then propagates rows and
// conflicts, and caches the result under the node's own number for its children. Work arrays, the
// two cache slots and the throttle counters share one record of the search context, so a context
// serves one node at a time.
constexpr double kInf = 1e20;

mipproprec *record_of(mipsearchctx *ctx, vntlp *lp, int *status) {
  const lpdata *d = lp->lpdata;
  return mipbr_prop_record(ctx, d->nrows, d->ncols, d->sos ? d->sos->count : 0, status);
}

// Negative numbers are turned away first because an emptied slot is marked -1 and may still own
// its arrays; a search for -1 would otherwise match stale bounds.
int slot_of(const mipproprec *r, int64_t nodenum) {
  if (nodenum < 0) return -1;
  for (int s = 0; s < 2; ++s)
    if (r->slotnode[s] == nodenum && r->slotlb[s]) return s;
  return -1;
}

}  // namespace

// With slots holding nodes 7 and 9 and parent 7, e = 0 gives slot 1, which keeps the parent's
// bounds, and e = 1 gives slot 0. With parent 9 the answers are 0 and 1.
int mipbr_cache_slot_choice(const mipproprec *r, int64_t parent, int e) {
  if (r->slotnode[0] < 0 || !r->slotlb[0]) return 0;
  if (r->slotnode[1] < 0 || !r->slotlb[1]) return 1;
  if (r->slotnode[0] == parent) return e == 0 ? 1 : 0;
  if (r->slotnode[1] == parent) return e == 1 ? 1 : 0;
  return 0;
}

namespace {

// Slot arrays are made on first use and reused afterwards, so n must not grow while they exist. A
// failed allocation is not reported: the cache is a shortcut, and a lookup that misses falls back
// to the global bounds.
void store_slot(mipproprec *r, int s, int64_t nodenum, const double *lb, const double *ub, int32_t n) {
  if (!r->slotlb[s]) r->slotlb[s] = static_cast<double *>(mem_alloc(sizeof(double) * size_t(n + 1)));
  if (!r->slotub[s]) r->slotub[s] = static_cast<double *>(mem_alloc(sizeof(double) * size_t(n + 1)));
  if (!r->slotlb[s] || !r->slotub[s]) {
    // Nothing is stored; the slot stays unusable without its arrays.
    mem_free(&r->slotlb[s]);
    mem_free(&r->slotub[s]);
    r->slotnode[s] = -1;
    return;
  }
  std::memcpy(r->slotlb[s], lb, sizeof(double) * size_t(n));
  std::memcpy(r->slotub[s], ub, sizeof(double) * size_t(n));
  r->slotnode[s] = nodenum;
}

}  // namespace

void mipbr_round_integer_bounds(int32_t count, const char *ctype, double *lower, double *upper, detclock *clock,
                                double tol) {
  if (ctype) {
    for (int32_t j = 0; j < count; ++j) {
      const char t = ctype[j];
      if (t == 'C') continue;
      // The tolerance absorbs numerical noise: with tol 1e-5 a lower bound of 2.000001 becomes 2
      // instead of 3, and an upper bound of 2.999999 becomes 3 instead of 2.
      if (lower && lower[j] > -kInf) lower[j] = std::ceil(lower[j] - tol);
      if (upper && upper[j] < kInf) upper[j] = std::floor(upper[j] + tol);
      // Clamping after the rounding also gives a binary with infinite bounds the range 0 to 1.
      if (t == 'B') {
        if (lower) lower[j] = std::max(lower[j], 0.0);
        if (upper) upper[j] = std::min(upper[j], 1.0);
      }
    }
  }
  detclock_charge(clock, 2 * uint64_t(count > 0 ? count : 0) + 1);
}

int mipbr_propagation_reset(vntenv *env, vntlp *lp, mipstate *state, mipsearchctx *ctx) {
  (void)env;
  (void)state;
  int st = 0;
  mipproprec *r = record_of(ctx, lp, &st);
  if (!r) return st;
  r->calls = 0;
  // From -1 the throttle can first bite at call 101: call 100 is already 101 past it but is exempt
  // as a multiple of 100.
  r->lastprod = -1;
  // The arrays stay allocated for reuse; the number -1 alone makes a slot empty.
  r->slotnode[0] = r->slotnode[1] = -1;
  return 0;
}

int mipbr_get_node_bounds(vntenv *env, mipstate *state, vntlp *nodelp, mipsearchctx *ctx, const char *ctype,
                          int64_t nodenum, double *lower, double *upper, int32_t first, int32_t last, int *fromcache) {
  detclock *clock = env_clock(env);
  // The range is inclusive: first 5 and last 7 give three entries, entry 0 being column 5. The
  // cached and global arrays start at column 0 and are therefore read at first + k.
  const int32_t cnt = last - first + 1;
  *fromcache = 0;
  if (cnt <= 0) return 0;
  if (lower)
    if (int st = prob_get_lb(env, nodelp, lower, first, last)) return st;
  if (upper)
    if (int st = prob_get_ub(env, nodelp, upper, first, last)) return st;
  mipbr_round_integer_bounds(cnt, ctype ? ctype + first : nullptr, lower, upper, clock, ctx->epint);
  const auto *r = static_cast<const mipproprec *>(ctx->prop);
  const int s = r ? slot_of(r, nodenum) : -1;
  const double *rl = s >= 0 ? r->slotlb[s] : state->globallb;
  const double *ru = s >= 0 ? r->slotub[s] : state->globalub;
  *fromcache = s >= 0 ? 1 : 0;
  for (int32_t k = 0; k < cnt; ++k) {
    if (lower) lower[k] = std::max(lower[k], rl[first + k]);
    if (upper) upper[k] = std::min(upper[k], ru[first + k]);
  }
  detclock_charge(clock, 2 * uint64_t(cnt) + 1);
  return 0;
}

namespace {

// The symmetry step on the node bounds lb, ub: within a structure, the
// blocks whose lower bounds agree at every position stay interchangeable
// at the node, so a position's upper bound in such a class is the smallest
// upper bound any of its blocks has there (integer positions only). The
// lowered upper bounds are flagged in uchg. Returns how many were lowered.
int32_t symmetry_step(const mipsymmblocks &v, const char *ctype, int32_t n, const double *lb, double *ub, int32_t *uchg,
                      detclock *clock) {
  int32_t lowered = 0;
  std::vector<int32_t> cls, order, next;
  std::vector<double> minub;
  for (int32_t s = 0; s < v.nstruct; ++s) {
    const int32_t nb = v.nblocks[s], len = v.blocklen[s];
    const int32_t *e = v.entries + v.start[s];
    auto col = [&](int32_t b, int32_t p) { return e[int64_t(b) * len + p]; };
    bool valid = nb >= 2 && len >= 1;
    for (int32_t b = 0; valid && b < nb; ++b)
      for (int32_t p = 0; valid && p < len; ++p) valid = col(b, p) >= 0 && col(b, p) < n;
    if (!valid) continue;
    // Classes of blocks, refined position by position by the lower bounds.
    cls.assign(size_t(nb), 0);
    order.resize(size_t(nb));
    next.resize(size_t(nb));
    int32_t nclasses = 1;
    uint64_t work = 0;
    // Refinement stops once each block has a class of its own, as no upper bound could be shared
    // then.
    for (int32_t p = 0; p < len && nclasses < nb; ++p) {
      const double l0 = lb[col(0, p)];
      bool same = true;
      for (int32_t b = 1; b < nb && same; ++b) same = std::fabs(lb[col(b, p)] - l0) <= 1e-10;
      work += uint64_t(nb);
      if (same) continue;
      for (int32_t b = 0; b < nb; ++b) order[size_t(b)] = b;
      // Sorting by class and then by lower bound puts blocks that stay together side by side.
      // Lower bounds 0, 1, 0 in one class give the order 0, 2, 1 and the new classes 0, 1, 0.
      std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        if (cls[size_t(a)] != cls[size_t(b)]) return cls[size_t(a)] < cls[size_t(b)];
        return lb[col(a, p)] < lb[col(b, p)] - 1e-10;
      });
      int32_t c = 0;
      for (int32_t k = 0; k < nb; ++k) {
        const int32_t b = order[size_t(k)];
        if (k > 0) {
          const int32_t a = order[size_t(k - 1)];
          if (cls[size_t(a)] != cls[size_t(b)] || std::fabs(lb[col(b, p)] - lb[col(a, p)]) > 1e-10) ++c;
        }
        // New class numbers go to a second array because the comparisons of this pass still need
        // the old ones.
        next[size_t(b)] = c;
      }
      cls.swap(next);
      nclasses = c + 1;
      work += 3 * uint64_t(nb) * uint64_t(nb > 1 ? 32 - __builtin_clz(uint32_t(nb)) : 1);
    }
    detclock_charge(clock, work + 1);
    if (nclasses >= nb) continue;
    // One pass: each integer position gets the smallest upper bound of its
    // class.
    minub.resize(size_t(nclasses));
    for (int32_t p = 0; p < len; ++p) {
      if (ctype[col(0, p)] == 'C') continue;
      std::fill(minub.begin(), minub.end(), kInf);
      for (int32_t b = 0; b < nb; ++b) {
        double &m = minub[size_t(cls[size_t(b)])];
        m = std::min(m, ub[col(b, p)]);
      }
      for (int32_t b = 0; b < nb; ++b) {
        const int32_t j = col(b, p);
        const double m = minub[size_t(cls[size_t(b)])];
        // Upper bounds 1, 0, 1 in one class all end at 0 and count as two lowered. Lower bounds
        // are not touched, so the classes stay valid for the remaining positions.
        if (ub[j] > m + 1e-10) {
          ub[j] = std::floor(m + 1e-10);
          uchg[j] = 1;
          ++lowered;
        }
      }
      detclock_charge(clock, 9 * uint64_t(nb));
    }
  }
  return lowered;
}

}  // namespace

// Several early returns leave the node unpropagated with status 0. They also store nothing in the
// cache, so its children start from the global bounds intersected with their LP bounds.
int mipbr_node_propagate(vntenv *env, mipdata *mip, mipstate *state, vntlp *lp, vntlp *nodelp, mipnode *node,
                         mipsearchctx *ctx, int slot, int32_t *lpchanges, int *infeasible) {
  (void)mip;
  *lpchanges = 0;
  *infeasible = 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  const mipparams *mp = env->mip;
  int st = 0;
  mipproprec *r = record_of(ctx, lp, &st);
  if (!r) return st;
  // Conflicts the watch holds or will index at its next propagation.
  const auto *store = static_cast<const conflictstore *>(state->conflicts);
  const int64_t nconflicts = std::max<int64_t>(mipbr_conflictstore_count(store),
                                               mipbr_conflictwatch_count(
                                                   static_cast<conflictwatch *>(ctx->conflict_work)));
  // Counted before the early returns below, so skipped nodes still bring the next full attempt
  // nearer.
  ++r->calls;
  const bool fixed_node_lps = mp->FIXED_NODE_LPS != 0;
  if (!state->rwbeg || !state->rowimpact) return 0;
  // The symmetry step of the node (symmetry mode 5) on the structures of
  // the problem's symmetry record.
  mipsymmblocks symm{};
  const mipsymmops *sh = lp->mip ? lp->mip->symmops : nullptr;
  // The structures name columns by index, so a record made for another column count is not used.
  const bool symmetry = ctx->symmetry_mode == 5 && sh && lp->mip->symmetry && sh->blocks &&
                        sh->blocks(lp->mip->symmetry, &symm) && symm.ncols == n;
  if (state->unitcoef && nconflicts == 0 && !symmetry && !fixed_node_lps) return 0;
  if (node->branchcol < 0) return 0;
  const char dir = char(std::toupper(static_cast<unsigned char>(node->kind)));
  if (dir == 'N') return 0;
  // With the last gain at call 40, calls 141 to 199 are slow, call 200 is let through, and call
  // 201 is slow again.
  const bool slow = r->calls - r->lastprod > 100 && r->calls % 100 != 0;
  bool conflictsonly = false;
  // Throttle.
  if (mp->PRESLVND == 0 && mp->OPTIMALITY_REDUCTIONS && !fixed_node_lps && ctx->symmetry_mode != 5 && slow) {
    if (d->ctype[node->branchcol] != 'B' || std::fabs(node->objval - node->bound) < 1e-6) return 0;
    // A node whose bound is the incumbent bound table's for its side (the
    // child started from it) is propagated in full.
    const auto *ib = static_cast<const incumbentbounds *>(state->incbounds);
    const double o = dir == 'U'   ? mipbr_incumbent_bound_threshold(ib, node->branchcol, 1)
                     : dir == 'D' ? mipbr_incumbent_bound_threshold(ib, node->branchcol, 0)
                                  : 1e75;
    if (std::fabs(ctx->node_bound - o) > 1e-10) {
      conflictsonly = true;
      if (nconflicts == 0) return 0;
    }
  }
  // The change list.
  int32_t nchg = 0;
  const char *dirs = nullptr;
  if (dir == 'L' || dir == 'R') {
    const sosdata *sos = d->sos;
    if (node->branchset < 0 || !sos || node->branchset >= sos->count) return 0;
    // An SOS branching concerns a whole set, so its members all go on the list and no directions
    // are passed.
    for (int64_t k = sos->beg[node->branchset]; k < sos->beg[node->branchset + 1]; ++k)
      r->chgcols[nchg++] = sos->ind[k];
  } else {
    r->chgcols[0] = node->branchcol;
    r->chgdirs[0] = dir;
    nchg = 1;
    dirs = r->chgdirs;
  }
  // Node bounds, keyed by the parent.
  int fromcache = 0;
  // The node itself is not cached yet, so the lookup uses the parent's number, under which the
  // parent's own run may have stored its bounds.
  if ((st = mipbr_get_node_bounds(env, state, nodelp, ctx, d->ctype, node->parentnum, r->nodelb, r->nodeub, 0, n - 1,
                                  &fromcache)))
    return st;
  // The marks must be cleared before the symmetry step, which already sets some of them in uchg.
  std::memset(r->lchg, 0, sizeof(int32_t) * size_t(n));
  std::memset(r->uchg, 0, sizeof(int32_t) * size_t(n));
  const int32_t symmlowered = symmetry ? symmetry_step(symm, d->ctype, n, r->nodelb, r->nodeub, r->uchg, env_clock(env))
                                       : 0;
  if (!symmlowered) {
    if (state->unitcoef && !fixed_node_lps) return 0;
    // The throttle applies here to cases the earlier test let pass, such as symmetry mode 5 when
    // no bound was lowered.
    if (mp->PRESLVND == 0 && !fixed_node_lps && slow) conflictsonly = true;
  }
  int mode = fromcache ? 1 : 2;
  // Rows of +1 and -1 coefficients only are not propagated (conflicts are).
  const bool rowsoff = conflictsonly || (state->unitcoef && !fixed_node_lps);
  int64_t work = 0, tight = 0;
  int changed = 0;
  if (!rowsoff || nconflicts > 0) {
    if (rowsoff) mode = 0;
    mipprobview view;
    mip_problem_view_fill(&view, lp, state, r->nodelb, r->nodeub, d->sense);
    if (mipbr_propagate_bounds(env, state, ctx, &view, mode, 0, r->chgcols, dirs, nchg, r->lchg, r->uchg, &work, &tight,
                               &changed, nullptr)) {
      *infeasible = 1;
      return 0;
    }
  } else if (!symmlowered) {
    return 0;
  }
  if (symmlowered) changed = 1;
  if (tight > 0 || symmlowered > 0) {
    // Marked integer bounds go into the node LP and the node's list.
    for (int32_t j = 0; j < n; ++j) r->newlb[j] = -kInf, r->newub[j] = kInf;
    int32_t moved = 0;
    const double eps = ctx->epint;
    for (int32_t j = 0; j < n; ++j) {
      if (d->ctype[j] == 'C') continue;
      if (!r->lchg[j] && !r->uchg[j] && !fixed_node_lps) continue;
      double lpl = 0, lpu = 0;
      prob_get_lb(env, nodelp, &lpl, j, j);
      prob_get_ub(env, nodelp, &lpu, j, j);
      const double l = r->nodelb[j], u = r->nodeub[j];
      // A bound is moved when it gains more than eps over the LP's own, so the node LP is not
      // loosened. Bounds of magnitude 2.1e9 or more are left out.
      if ((r->lchg[j] || fixed_node_lps) && std::fabs(l) < 2.1e9 && l > lpl + eps) {
        mip_lp_set_lb_int(env, nodelp, j, int64_t(l));
        r->newlb[j] = double(int64_t(l));
        ++moved;
      }
      if ((r->uchg[j] || fixed_node_lps) && std::fabs(u) < 2.1e9 && u < lpu - eps) {
        mip_lp_set_ub_int(env, nodelp, j, int64_t(u));
        r->newub[j] = double(int64_t(u));
        ++moved;
      }
    }
    if (moved > 0) {
      if ((st = mip_bdchg_merge_arrays(ctx->bdchg_a, r->newlb, r->newub, d->ctype, n, env_clock(env)))) return st;
      // A gain lifts the throttle for the next 100 calls.
      if (changed) r->lastprod = r->calls;
    }
    *lpchanges = moved;
  }
  // Stored under seqnum, which the children look up as their parentnum; this happens even when no
  // bound moved.
  store_slot(r, mipbr_cache_slot_choice(r, node->parentnum, slot), node->seqnum, r->nodelb, r->nodeub, n);
  return 0;
}
