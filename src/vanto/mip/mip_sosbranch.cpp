#include "mip/mip_sosbranch.h"

#include <cmath>

#include "base/util_detclock.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_node.h"
#include "mip/mip_sos.h"
#include "mip/mip_sosscore.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

namespace {

// First and last member positions nonzero at x, and their count.
struct nonzeros {
  int64_t first = -1, last = -1, count = 0;
};

nonzeros scan(const sosdata *sos, int32_t s, const double *x, double tol) {
  nonzeros z;
  const int64_t b = sos->beg[s], e = sos->beg[s + 1];
  for (int64_t k = b; k < e; ++k) {
    if (std::fabs(x[sos->ind[k]]) <= tol) continue;
    if (z.first < 0) z.first = k - b;
    z.last = k - b;
    ++z.count;
  }
  return z;
}

bool violated(const sosdata *sos, int32_t s, const nonzeros &z) {
  if (sos->types[s] == '1') return z.count > 1;
  return z.count > 0 && z.last - z.first >= 2;
}

}  // namespace

int32_t mipbr_sos_pick(const sosdata *sos, const double *x, double tol, double *viol, detclock *clock) {
  *viol = 0.0;
  if (!sos || !x) return -1;
  int32_t best = -1;
  uint64_t work = 0;
  for (int32_t s = 0; s < sos->count; ++s) {
    const nonzeros z = scan(sos, s, x, tol);
    work += 2 * uint64_t(sos->beg[s + 1] - sos->beg[s]) + 1;
    if (!violated(sos, s, z)) continue;
    // Violation: the mass outside the largest member (type 1) or outside
    // the best adjacent pair (type 2).
    const int64_t b = sos->beg[s], e = sos->beg[s + 1];
    double total = 0.0, keep = 0.0;
    for (int64_t k = b; k < e; ++k) {
      const double v = std::fabs(x[sos->ind[k]]);
      total += v;
      double kept = v;
      if (sos->types[s] == '2' && k + 1 < e) kept += std::fabs(x[sos->ind[k + 1]]);
      if (kept > keep) keep = kept;
    }
    const double v = total - keep;
    if (best < 0 || v > *viol) {
      best = s;
      *viol = v;
    }
  }
  detclock_charge(clock, work);
  return best;
}

int32_t mipbr_sos_split(const sosdata *sos, int32_t s, const double *x, double tol) {
  const nonzeros z = scan(sos, s, x, tol);
  if (!violated(sos, s, z)) return -1;
  const int64_t b = sos->beg[s], e = sos->beg[s + 1];
  double sw = 0.0, sv = 0.0;
  for (int64_t k = b; k < e; ++k) {
    const double v = std::fabs(x[sos->ind[k]]);
    sw += v * sos->wt[k];
    sv += v;
  }
  const double mean = sw / sv;
  int64_t r = z.first;
  for (int64_t k = b; k < e; ++k)
    if (sos->wt[k] <= mean) r = k - b;
  // Both children must fix a member that is nonzero at x: type 1 keeps r in
  // [first, last - 1]; type 2 (whose right child keeps r) in [first + 1,
  // last - 1].
  const int64_t lo = sos->types[s] == '1' ? z.first : z.first + 1;
  const int64_t hi = z.last - 1;
  if (r < lo) r = lo;
  if (r > hi) r = hi;
  return int32_t(r);
}

int mipbr_sos_children(const sosdata *sos, int32_t s, const double *x, double tol, const char *ctype,
                       const vntlp *nodelp, double bound, double estimate, mipchild **children, int32_t *capacity,
                       int32_t *nch, detclock *clock) {
  *nch = 0;
  const int32_t r = mipbr_sos_split(sos, s, x, tol);
  if (r < 0) return 0;
  if (int st = mip_children_reserve(children, capacity, 2, clock)) return st;
  const int64_t b = sos->beg[s], e = sos->beg[s + 1];
  const bool one = sos->types[s] == '1';
  const lpdata *d = nodelp ? nodelp->lpdata : nullptr;
  // Each child carries the share of the part it forces to zero, by which
  // its objective gain is divided for the SOS pseudo-costs.
  double share[2];
  mipbr_sos_shares(sos, s, r, x, &share[0], &share[1]);
  for (int c = 0; c < 2; ++c) {
    mipchild *ch = &(*children)[c];
    mip_child_set(ch, c == 0 ? 'L' : 'R', -1, s, -1, share[c], bound, estimate);
    if (!ch->bdchg) {
      int st = 0;
      if (!(ch->bdchg = mip_bdchg_new(&st))) return VNTERR_NO_MEMORY;
    }
    if (mip_bdchg_reserve(ch->bdchg, int32_t(ch->bdchg->length + (e - b)))) return VNTERR_NO_MEMORY;
    for (int64_t k = b; k < e; ++k) {
      const int64_t p = k - b;
      const bool fix = c == 0 ? p > r : (one ? p <= r : p < r);
      if (!fix) continue;
      const int32_t j = sos->ind[k];
      // The member goes to 0 through the bound on the side of 0 it may
      // leave: a member that must stay positive (lower bound above 0) or
      // negative makes the child infeasible instead of being loosened; one
      // that may take either sign is fixed. Without a node LP every member
      // is fixed.
      const double l = d ? qry_unscale_lb(d, j) : -1e75, u = d ? qry_unscale_ub(d, j) : 1e75;
      const char t = ctype ? ctype[j] : 'C';
      int st = 0;
      if (l >= 0 && u > 0)
        st = mip_bdchg_add(ch->bdchg, j, 'U', t, clock, 0.0);
      else if (l < 0 && u <= 0)
        st = mip_bdchg_add(ch->bdchg, j, 'L', t, clock, 0.0);
      else if (l < 0 && u > 0)
        st = mip_bdchg_add_fixings(ch->bdchg, 1, &j, clock) ? VNTERR_NO_MEMORY : 0;
      if (st) return VNTERR_NO_MEMORY;
    }
  }
  *nch = 2;
  detclock_charge(clock, 2 * uint64_t(e - b) + 2);
  return 0;
}
