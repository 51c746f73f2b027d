// 0-1 knapsack forms of rows and the row status words of the root.
#include "mippre/mippre_knapsack.h"

#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "cuts/cut_cover.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_strengthen.h"
#include "cuts/cut_ws.h"
#include "mip/mip_cutloop.h"
#include "mip/mip_state.h"
#include "mippre/mippre_impltable.h"
#include "mippre/mippre_struct.h"
#include "problem/prob_lp.h"

// Up to the strengthening, each replacement keeps or weakens the row, so a point that meets the
// row within the bounds meets the knapsack too. Terms are summed per binary in acc, then split by
// sign into plain and complemented items. For example, 3y - 2x <= 0 with x <= 5b becomes 3y - 10b
// <= 0, and complementing b gives 3y + 10(1 - b) <= 10.
void mippre_row_to_knapsack(vntenv *env, const int32_t *switchoff, const char *ctype, const double *lb,
                            const double *ub, int32_t nbin, double rhs, int32_t count, const int32_t *ind,
                            const double *val, int negate, int eqtest, int *level, double *acc, knapsackout *out) {
  const double s = negate ? -1.0 : 1.0;
  rhs *= s;
  int32_t listed = 0;
  bool varbound = false;
  // Listed binaries go into out->cols; their sums build up in acc.
  for (int32_t k = 0; k < count; ++k) {
    const int32_t j = ind[k];
    const double a = s * val[k];
    if (j < nbin && ctype[j] == 'B') {
      if (lb[j] == 0.0 && ub[j] == 1.0) {
        // A zero in acc marks a column not yet listed, so repeated entries add up. A sum that
        // cancels to exactly 0 can list its column twice; the pass below then finds acc cleared at
        // the second visit and drops it.
        if (acc[j] == 0.0) out->cols[listed++] = j;
        acc[j] += a;
      } else {
        rhs -= a * lb[j];
      }
      continue;
    }
    const int32_t b = switchoff ? switchoff[j] : -1;
    // With a < 0, putting ub b in place of x can only lower the left side, so the row still
    // implies the result. With a > 0 it could raise it, so such a column goes to its lower bound
    // instead.
    if (b >= 0 && a < 0.0 && lb[b] == 0.0 && ub[b] == 1.0) {
      // a x <= a ub b: the column moves onto the binary that switches it off.
      if (acc[b] == 0.0) out->cols[listed++] = b;
      acc[b] += a * ub[j];
      varbound = true;
    } else {
      // An infinite bound makes rhs so large that the sum test below ends with length -1.
      rhs -= a > 0.0 ? a * lb[j] : a * ub[j];
    }
  }
  int32_t len = 0;
  for (int32_t t = 0; t < listed; ++t) {
    const int32_t j = out->cols[t];
    const double c = acc[j];
    // Cleared for dropped columns too, since the next call needs acc all zero.
    acc[j] = 0.0;
    if (c > 1e-10) {
      out->cols[len] = j;
      out->coefs[len] = c;
      out->compl_[len++] = 0;
    } else if (c < -1e-10) {
      out->cols[len] = j;
      out->coefs[len] = -c;
      out->compl_[len++] = 1;
      // c x = |c| (1 - x) - |c|, so rhs grows by |c|.
      rhs -= c;
    }
  }
  int code = 0;
  if (*level > 0 && len > 0) {
    // Level 5, the mark of a new status word, runs as mode 3. Level 0 skips the call and stays 0,
    // so a side whose code came back as 0 is not strengthened again through its status word.
    const int mode = *level == 5 ? 3 : *level;
    cut_strengthen(env, ctype, lb, ub, mode, &len, &rhs, out->cols, out->coefs, out->compl_, &code);
  }
  *level = code < 0 ? 0 : (code > 7 ? 7 : code);
  double sum = 0.0;
  for (int32_t t = 0; t < len; ++t) sum += out->coefs[t];
  int32_t tested = 0;
  // If all items fit together, the side restricts nothing. With no items and a negative rhs the
  // length can remain 0, so callers test for a least length and not just for -1.
  if (sum < rhs + 1e-6) {
    len = -1;
  } else if (eqtest && !varbound && *level == 0) {
    bool equal = true;
    // Equal coefficients make a plain count limit such as x + y + z <= 2, which eqtest keeps from
    // being reported as a knapsack. A single item counts as equal.
    for (int32_t t = 1; t < len && equal; ++t, ++tested) equal = std::fabs(out->coefs[t] - out->coefs[0]) <= 1e-10;
    if (equal) len = -1;
  }
  out->length = len;
  out->rhs = rhs;
  detclock_charge(env_clock(env),
                  4 * uint64_t(count) + 4 * uint64_t(listed) + uint64_t(len > 0 ? len : 0) + uint64_t(tested) + 3);
}

void mippre_row_to_knapsack_status(vntenv *env, mipstate *s, const int32_t *switchoff, const char *ctype,
                                   const double *lb, const double *ub, double rhs, int32_t nbin, int32_t row, char side,
                                   int32_t count, const int32_t *ind, const double *val, int negate, int eqtest,
                                   double *acc, knapsackout *out) {
  mipstructure *ms = mippre_structure(s);
  const int shift = side == 'L' ? KNAP_LE_LEVEL_SHIFT : KNAP_GE_LEVEL_SHIFT;
  // Without a status word for the row, the level starts at 3 and the result is not kept.
  uint32_t *word = ms && ms->rowstatus && row >= 0 && row < ms->nrowstatus ? &ms->rowstatus[row] : nullptr;
  int level = word ? int((*word >> shift) & 7u) : 3;
  mippre_row_to_knapsack(env, switchoff, ctype, lb, ub, nbin, rhs, count, ind, val, negate, eqtest, &level, acc, out);
  // Replaces just this side's three bits. The conversion limits the level to 0..7, so it cannot
  // spill into its neighbours.
  if (word) *word = (*word & ~(7u << shift)) | (uint32_t(level) << shift);
}

int mippre_init_row_status(vntenv *env, const vntlp *lp, mipstate *s) {
  mipstructure *ms = mippre_structure(s);
  if (!ms) return 0;
  mem_free(&ms->rowstatus);
  // Reset before the allocation, so that a failure leaves no count for the array just freed.
  ms->nrowstatus = 0;
  const int32_t m = lp->lpdata->nrows;
  ms->rowstatus = static_cast<uint32_t *>(mem_alloc(sizeof(uint32_t) * size_t(m > 0 ? m : 1)));
  if (!ms->rowstatus) return VNTERR_NO_MEMORY;
  for (int32_t i = 0; i < m; ++i) ms->rowstatus[i] = KNAP_NEW_WORD;
  ms->nrowstatus = m;
  env_charge(env, uint64_t(m) + 1);
  return 0;
}

// Counts sides, not rows: an equality row can add two to *nknap. *shortlen sums the items of the
// short ones.
int mippre_classify_knapsack_rows(vntenv *env, const vntlp *lp, mipstate *s, int32_t *nknap, int32_t *nshort,
                                  int64_t *shortlen) {
  *nknap = *nshort = 0;
  *shortlen = 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = s->ncols, m = d->nrows;
  const size_t len = size_t(n > 0 ? n : 1);
  auto *cols = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * len));
  auto *flags = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * len));
  auto *coefs = static_cast<double *>(mem_alloc(sizeof(double) * len));
  // Has to start zeroed; each conversion hands it back zeroed, so one array serves all rows.
  auto *acc = static_cast<double *>(mem_calloc(len, sizeof(double)));
  int st = 0;
  if (!cols || !flags || !coefs || !acc) st = VNTERR_NO_MEMORY;
  const mipstructure *ms = mippre_structure(s);
  const int32_t *switchoff = ms ? mippre_impl_switch_off_map(ms->impl) : nullptr;
  const int32_t P = env->mip->SHORT_KNAPSACK;
  for (int32_t i = 0; i < m && !st; ++i) {
    const char sense = d->sense[i];
    const int64_t b = s->rwbeg[i];
    const int32_t cnt = int32_t(s->rwend[i] - b);
    struct Side {
      bool on;
      char letter;
      int negate;
      uint32_t bit, shortbit;
    };
    const Side sides[2] = {{sense == 'L' || sense == 'E', 'L', 0, KNAP_LE, KNAP_LE_SHORT},
                           {sense == 'G' || sense == 'E', 'G', 1, KNAP_GE, KNAP_GE_SHORT}};
    for (const Side &sd : sides) {
      if (!sd.on) continue;
      knapsackout out{0, cols, coefs, flags, 0.0};
      // With n passed as nbin, the type letter alone decides which columns are binaries.
      mippre_row_to_knapsack_status(env, s, switchoff, s->ctypeslack, s->globallb, s->globalub, d->rhs[i], n, i,
                                    sd.letter, cnt, s->rwind + b, s->rwval + b, sd.negate, 1, acc, &out);
      // Covers -1 as well; a single item only limits one binary.
      if (out.length < 2) continue;
      ++*nknap;
      uint32_t bits = sd.bit;
      if (out.length <= P) {
        bits |= sd.shortbit;
        ++*nshort;
        *shortlen += out.length;
      }
      // Or-ed in after the conversion, so that the level it has just written to the same word is
      // kept.
      if (ms && ms->rowstatus && i < ms->nrowstatus) ms->rowstatus[i] |= bits;
    }
  }
  env_charge(env, 9 * uint64_t(m));
  mem_free(&cols);
  mem_free(&flags);
  mem_free(&coefs);
  mem_free(&acc);
  return st;
}

int mippre_proof_cover(vntenv *env, mipstate *s, int32_t level, int32_t nz, double rhs, const int32_t *cols,
                       const double *vals, const double *x, const mipproofdest *dest) {
  // Having no place to store a cut, no point or no entries is not an error: the call just yields
  // no cover.
  if (!(dest ? s->cutpool : s->cutparts[MIP_CUTPART_PURGED]) || !x || nz < 1) return 0;
  const int32_t n = s->ncols;
  mem_array<int32_t> kcols(nz), kflags(nz), ocols(nz);
  mem_array<double> kcoefs(nz), ocoefs(nz), acc(n > 0 ? n : 1, true);
  if (!kcols || !kflags || !ocols || !kcoefs || !ocoefs || !acc) return VNTERR_NO_MEMORY;
  // The 0-1 knapsack of the row over the global bounds: binaries keep
  // their coefficients, other columns go to their bound of least activity
  // or onto the binary that switches them off.
  const mipstructure *ms = mippre_structure(s);
  const int32_t *switchoff = ms ? mippre_impl_switch_off_map(ms->impl) : nullptr;
  knapsackout k{0, kcols, kcoefs, kflags, 0.0};
  // The strengthening level of this conversion, separate from `level`, the proof level that is
  // passed on with the cut.
  int strength = 3;
  mippre_row_to_knapsack(env, switchoff, s->ctypeslack, s->globallb, s->globalub, n, rhs, nz, cols, vals, 0, 0,
                         &strength, acc, &k);
  env_charge(env, 3 * uint64_t(nz) + uint64_t(n) + 3);
  // Either the row restricts nothing over the binaries or no item is left to build a cover from.
  if (k.length < 1) return 0;
  detclock *clock = env_clock(env);
  sepworkspace *ws = nullptr;
  if (int st = cut_workspace_create(&ws, n, 0, 0, clock)) return st;
  int32_t cnt = 0;
  double crhs = 0;
  int st = cut_cover_separate(ws, k.length, k.cols, k.coefs, k.compl_, x, k.rhs, nullptr, &cnt, &crhs, ocols, ocoefs,
                              clock);
  // An empty cover stores nothing and returns 0. The workspace is freed whether or not the
  // separation or the storing failed.
  if (!st && cnt > 0) st = cut_proof_cut(env, s, 0, level, cnt, crhs, ocols, ocoefs, dest);
  cut_workspace_free(&ws);
  return st;
}
