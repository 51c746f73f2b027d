// The two pair handlers of the parallel-vector search. Parallel rows: the
// looser of two rows goes, an 'L' and a 'G' row with equal right-hand sides
// become one 'E' row, a genuine gap between them is left to the range-pair
// step, contradictory rows prove infeasibility. Duplicate columns: by the
// relation of their costs and the bounds they carry, one is fixed, both
// merge into one, or the problem is proven unbounded.
#include <cmath>

#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "base/util_intscale.h"
#include "presolve/pre_parallel.h"
#include "presolve/pre_reductions.h"

namespace {

// A bound at or beyond this magnitude counts as absent, and general_rules picks its case by the
// number of finite bounds.
constexpr double INF = 1e20;
// Gaps between right-hand sides and costs within this distance of zero count as zero.
constexpr double ZTOL = 1e-10;
constexpr double DOM_TOL = 1e-8;

// ---- parallel rows ----

enum row_action { KEEP_BOTH, REMOVE_P, REMOVE_Q, INCONSISTENT, MERGE_E, RANGE_PAIR };

// Action for (sense of p, sense of q as seen from p) and the gap
// g = rhs_p - e rhs_q: columns equal, g < 0, g > 0.
row_action row_pair_action(char p, char q, int gap) {
  struct cell {
    char p, q;
    row_action act[3];
  };
  // Each entry follows from which side is tighter. For two 'L' rows with g < 0, p has the smaller
  // right-hand side, so q is redundant; with g = 0 either could go and p does. For 'L' and 'G', g
  // > 0 leaves an interval, which needs both sides.
  static constexpr cell table[] = {
      {'E', 'E', {REMOVE_Q, INCONSISTENT, INCONSISTENT}}, {'E', 'L', {REMOVE_Q, REMOVE_Q, INCONSISTENT}},
      {'E', 'G', {REMOVE_Q, INCONSISTENT, REMOVE_Q}},     {'L', 'L', {REMOVE_P, REMOVE_Q, REMOVE_P}},
      {'L', 'E', {REMOVE_P, INCONSISTENT, REMOVE_P}},     {'L', 'G', {MERGE_E, INCONSISTENT, RANGE_PAIR}},
      {'G', 'G', {REMOVE_P, REMOVE_P, REMOVE_Q}},         {'G', 'E', {REMOVE_P, REMOVE_P, INCONSISTENT}},
      {'G', 'L', {MERGE_E, RANGE_PAIR, INCONSISTENT}},
  };
  for (const cell &c : table)
    if (c.p == p && c.q == q) return c.act[gap];
  // Reached for a sense outside E, L and G: the pair is left alone.
  return KEEP_BOTH;
}

int remove_row(vntenv *env, presolvestate *ps, int32_t r) {
  return pre_remove_row(env, ps, ps->row_beg, ps->row_end, ps->col_ind, ps->row_len, ps->col_len, r, 1);
}

// ---- duplicate columns ----

// A fix of one column at a position (at_lower, at_upper or at_zero by position).
int fix_at(vntenv *env, presolvestate *ps, int32_t j, int pos) {
  // The position doubles as the index here, so this order must match the numbering of the PRE_AT_
  // positions.
  static constexpr pre_kind kind_of[3] = {pre_kind::at_lower, pre_kind::at_upper, pre_kind::at_zero};
  return pre_record_and_fix(env, ps, j, kind_of[pos], pos);
}

bool finite_lo(double l) { return l > -INF; }
bool finite_hi(double u) { return u < INF; }

int unbounded(vntenv *env, presolvestate *ps, int32_t g, int32_t h) {
  // The message needs printable names for both columns; the return code is the same without it.
  if (pre_may_name(env, ps, g, ps->orig_cols) && pre_may_name(env, ps, h, ps->orig_cols)) {
    msg_print(env->resch, "Duplicate columns %.255s and ", util_colname(env, ps->col_names, ps->orig_cols, g));
    msg_print(env->resch, "%.255s make problem unbounded.\n", util_colname(env, ps->col_names, ps->orig_cols, h));
  }
  return PRE_INFEASIBLE_OR_UNBOUNDED;
}

// Everything the rules of one column pair look at.
struct column_pair {
  vntenv *env;
  presolvestate *ps;
  int32_t g, h;
  // Moving g by 1 changes the rows as much as moving h by J, so the two columns act as the single
  // variable x_g + x_h / J.
  double J;             // column g = J column h
  int relation;         // 0 proportional costs, 1 not, 2 nearly
  // N belongs to g and is already divided by J, K belongs to h. N > K therefore means that the
  // same change of the rows costs more through g than through h.
  double N, K;          // unit costs per unit of h
  bool lg, lh, ug, uh;  // finite bounds
  int *merged;
};

// Dominated-column check: a column whose move the other column can always
// take over at lower cost is fixed; the other column's implied bound is
// dropped first.
int dominated(column_pair &c) {
  presolvestate *ps = c.ps;
  const int32_t g = c.g, h = c.h;
  const double J = c.J;
  double lgi, ugi, lhi, uhi;
  detclock *clock = env_clock(c.env);
  // Both implied ranges are computed from the current bounds before anything is fixed or relaxed,
  // since either step would change them.
  pre_implied_column_bounds(ps, g, 'C', ps->lb, ps->ub, &lgi, &ugi, 0, clock);
  pre_implied_column_bounds(ps, h, 'C', ps->lb, ps->ub, &lhi, &uhi, 0, clock);
  int32_t fix = -1, pos = 0;
  // g is the dearer column, so activity should shift from g to h. With J > 0 g falls and with J <
  // 0 it rises; h rises in both cases. g may be fixed only if h's upper bound is no tighter than
  // its implied one, so that it cannot stop h.
  if (c.N > c.K) {
    const int gpos = J > 0 ? PRE_AT_LOWER : PRE_AT_UPPER;
    const bool gfin = J > 0 ? c.lg : c.ug;
    // Example: J = 2, N = 3, K = 1, g >= 0 finite, h <= 50 with an implied upper bound of 40.
    // Since 50 >= 40, h can take over what g would do, and g is fixed at 0.
    if (gfin && ps->ub[h] >= uhi - DOM_TOL) {
      // The mirrored fix: h goes to its upper bound if the bound of g that lies in the
      // compensating direction is implied.
      fix = g, pos = gpos;
    } else if (c.uh && ((J > 0 && ps->lb[g] <= lgi + DOM_TOL) || (J < 0 && ps->ub[g] >= ugi - DOM_TOL))) {
      fix = h, pos = PRE_AT_UPPER;
    }
  } else {
    const int gpos = J > 0 ? PRE_AT_UPPER : PRE_AT_LOWER;
    const bool gfin = J > 0 ? c.ug : c.lg;
    // Here g is the cheaper column (or the costs tie), so h falls while g takes over, and it is
    // h's lower bound that must be implied.
    if (gfin && ps->lb[h] <= lhi + DOM_TOL) {
      fix = g, pos = gpos;
    } else if (c.lh && ((J > 0 && ps->ub[g] >= ugi - DOM_TOL) || (J < 0 && ps->lb[g] <= lgi + DOM_TOL))) {
      fix = h, pos = PRE_AT_LOWER;
    }
  }
  if (fix < 0) return 0;
  // In the continuous case the surviving column loses the bound that was shown to be implied. The
  // upper bound is meant when that column had to rise: h for N > K, g when h was fixed with N > K
  // and J < 0 or with N <= K and J > 0.
  if (!ps->mip) {
    const int32_t other = fix == g ? h : g;
    const bool upper = (fix == g && c.N > c.K) || (fix == h && c.N > c.K && J < 0) || (fix == h && c.N <= c.K && J > 0);
    pre_relax_column_bound(ps, other, upper, clock);
  }
  return fix_at(c.env, ps, fix, pos);
}

// Bound merge: h's range joins g's and h leaves the matrix (duplicate_merged).
int bound_merge(column_pair &c) {
  presolvestate *ps = c.ps;
  const int32_t g = c.g, h = c.h;
  const double J = c.J;
  // The old bounds are kept because both the record and the new range need them after ps->lb[g]
  // and ps->ub[g] start to change.
  const double lg0 = ps->lb[g], ug0 = ps->ub[g], lh0 = ps->lb[h], uh0 = ps->ub[h];
  const int code = J > 0 ? 2 : 0;
  // The record is pushed first, so a failed push returns with bounds and matrix untouched.
  if (int st = pre_push_column_pair(ps, pre_kind::duplicate_merged, g, code, h, 0, J, J > 0 ? ug0 : lg0, lh0))
    return st;
  // g now stands for x_g + x_h / J. With J = 2, g in [0, 3] and h in [0, 4] the range becomes [0,
  // 5]; with J = -2 the ends of h swap and it becomes [-2, 3].
  ps->lb[g] = J > 0 ? lg0 + lh0 / J : lg0 + uh0 / J;
  ps->ub[g] = J > 0 ? ug0 + uh0 / J : ug0 + lh0 / J;
  // Only the counts of active entries drop; h's entries stay stored and are skipped later through
  // the negative col_len[h].
  for (int64_t k = ps->col_beg[h]; k < ps->col_end[h]; ++k) {
    const int32_t i = ps->row_ind[k];
    if (ps->row_len[i] <= 0) continue;
    --ps->row_len[i];
    if (ps->row_int_len && ps->ctype && ps->ctype[h] != 'C' && ps->ctype[h] != 'c') --ps->row_int_len[i];
  }
  ps->col_len[h] = -1;
  ++ps->cols_removed;
  pre_mark_modified(ps, g, 1, 0, env_clock(c.env));
  return 0;
}

// Free-column merge: h leaves at its finite bound, g is shifted by its
// finite bound and becomes free (duplicate_free).
int free_merge(column_pair &c, bool g_lower, bool h_lower) {
  presolvestate *ps = c.ps;
  const int32_t g = c.g, h = c.h;
  // bg and bh are read before the fix of h and before g's bound is opened, as the shift below
  // still needs bg.
  const double bg = g_lower ? ps->lb[g] : ps->ub[g], bh = h_lower ? ps->lb[h] : ps->ub[h];
  // Codes are 0 for a lower and 2 for an upper bound; ch / 2 below turns them into the positions 0
  // and 1.
  const int cg = g_lower ? 0 : 2, ch = h_lower ? 0 : 2;
  if (int st = pre_push_column_pair(ps, pre_kind::duplicate_free, g, cg, h, ch, c.J, bg, bh)) return st;
  if (int st = pre_fix_column(c.env, ps, h, ch / 2)) return st;
  (g_lower ? ps->lb[g] : ps->ub[g]) = g_lower ? -INF : INF;
  uint64_t work = 1;
  // Substituting x_g = bg + x_g' moves bg * a to the right-hand side. With bg = 3, a = 2 and rhs
  // 10, the row keeps rhs 4.
  for (int64_t k = ps->col_beg[g]; k < ps->col_end[g]; ++k) {
    const int32_t i = ps->row_ind[k];
    if (ps->row_len[i] <= 0) continue;
    const double a = ps->col_val[k];
    ps->rhs[i] -= bg * a;
    // The finite bound of g fed the minimum activity if a > 0 and it was a lower bound, or a < 0
    // and it was an upper one; otherwise it fed the maximum. That side loses the finite term and
    // counts one more infinite contribution.
    if ((a > 0) == g_lower) {
      ps->min_act[i] -= bg * a;
      ++ps->min_inf[i];
    } else {
      ps->max_act[i] -= bg * a;
      ++ps->max_inf[i];
    }
    work += 4;
  }
  // The constant part of the shifted column's cost must move to the offset, or the objective would
  // change by obj[g] * bg.
  ps->obj_offset += ps->obj[g] * bg;
  if (ps->pending_state != PRE_LISTS_OFF) ps->cycle_col_flags[g] = 3;
  detclock_charge(env_clock(c.env), work);
  return 0;
}

// The rules of two parallel columns by the number of finite bounds.
int general_rules(column_pair &c) {
  presolvestate *ps = c.ps;
  const int32_t g = c.g, h = c.h;
  const double J = c.J;
  const int n = c.lg + c.lh + c.ug + c.uh;
  // Last resort of the rules below: it withdraws the merged flag first, and tries dominance only
  // if bit 0 of reduce is set, the costs differ and at least two bounds are finite.
  auto check_dominated = [&]() {
    *c.merged = 0;
    if (!(ps->reduce & 1) || c.relation == 0 || n < 2) return 0;
    return dominated(c);
  };
  // Two free columns: with proportional costs g alone can do the work of both, so h is fixed at
  // zero. With different costs, raising one and lowering the other leaves the rows unchanged and
  // improves the objective without end.
  if (n == 0) {
    if (c.relation == 0) return fix_at(c.env, ps, h, PRE_AT_ZERO);
    if (c.relation == 1) return unbounded(c.env, ps, g, h);
    return check_dominated();
  }
  // x is the column with the single bound and y the free one. Since y can compensate any move of
  // x, x can sit at its bound unless moving it away pays.
  if (n == 1) {
    const bool x_is_g = c.lg || c.ug;
    const bool xl = x_is_g ? c.lg : c.lh;
    const double cx = x_is_g ? c.N : c.K, cy = x_is_g ? c.K : c.N;
    const int pos = xl ? PRE_AT_LOWER : PRE_AT_UPPER;
    if (c.relation != 0) {
      // The comparison flips for J < 0 when x is g, because raising g then lowers the activity
      // measured in units of h.
      const bool first = J > 0 || !x_is_g;
      // Example: J = 2, g >= 0, h free, N = 1, K = 3. Raising g and lowering h gains 2 per unit of
      // h and nothing stops it, so the pair is unbounded.
      const bool holds = first ? ((xl && cy > cx) || (!xl && cx > cy)) : ((xl && cx > cy) || (!xl && cy > cx));
      if (holds) {
        if (c.relation == 1) return unbounded(c.env, ps, g, h);
        *c.merged = 0;
      }
    }
    return fix_at(c.env, ps, x_is_g ? g : h, pos);
  }
  if (n == 2) {
    // g is boxed and h is free, so h absorbs whichever end g takes. Different costs choose the
    // cheaper end; with proportional costs the end closer to zero is taken, for example 2 for the
    // range [-5, 2].
    if (c.lg && c.ug) {
      const bool up = (c.relation == 0 && std::fabs(ps->lb[g]) > std::fabs(ps->ub[g])) ||
                      (c.relation != 0 && ((J > 0 && c.K > c.N) || (J < 0 && c.K < c.N)));
      return fix_at(c.env, ps, g, up ? PRE_AT_UPPER : PRE_AT_LOWER);
    }
    if (c.lh && c.uh) {
      const bool up = (c.relation == 0 && std::fabs(ps->lb[h]) > std::fabs(ps->ub[h])) ||
                      (c.relation != 0 && c.K < c.N);
      return fix_at(c.env, ps, h, up ? PRE_AT_UPPER : PRE_AT_LOWER);
    }
    // One bound each.
    const bool g_lower = c.lg, h_lower = c.lh;
    // True if both bounds limit the activity from the same side, which for J < 0 means one lower
    // and one upper bound. The combined variable is then bounded on one side, and one column can
    // stay at its bound while the other covers the rest.
    const bool same = J > 0 ? g_lower == h_lower : g_lower != h_lower;
    if (same) {
      double Np = c.N, Kp = c.K;
      if (c.relation == 0) {
        Np = c.N * J * (g_lower ? ps->lb[g] : ps->ub[g]);
        Kp = c.K * J * (h_lower ? ps->lb[h] : ps->ub[h]);
      } else if (h_lower) {
        // At lower bounds the dearer column has to stay put, at upper bounds the cheaper one; the
        // sign change lets one comparison serve both. With h_lower, N = 1 and K = 3, Kp = -3 < Np
        // = -1, so h is fixed at its lower bound.
        Np = -Np, Kp = -Kp;
      }
      if (Kp < Np) return fix_at(c.env, ps, h, h_lower ? PRE_AT_LOWER : PRE_AT_UPPER);
      return fix_at(c.env, ps, g, g_lower ? PRE_AT_LOWER : PRE_AT_UPPER);
    }
    // The bounds limit opposite sides, so the combined variable is free. With proportional costs
    // that is what free_merge builds.
    if (c.relation == 0) {
      if (ps->prelinear) return free_merge(c, g_lower, h_lower);
      *c.merged = 0;
      return 0;
    }
    // Gain per unit of h from moving both columns away from their bounds with the rows unchanged.
    // Nothing blocks such a move, so a positive gain proves unboundedness, though not for costs
    // that are only nearly proportional.
    const double dprime = h_lower ? c.N - c.K : c.K - c.N;
    if (c.relation == 1 && dprime > 0) return unbounded(c.env, ps, g, h);
    return check_dominated();
  }
  if (n == 3) {
    // x is the boxed column; the other one has a single finite bound and is open in one direction.
    const bool h_both = c.lh && c.uh;
    const int32_t x = h_both ? h : g;
    const bool other_upper = h_both ? !c.lg : !c.lh;  // the other column's single bound
    if (c.relation == 0) {
      // x goes to the end from which the open direction of the other column covers the rest of the
      // combined range. With J = 2 and a lower bound on the other column, that is x's lower bound.
      const double t = other_upper ? -1.0 : 1.0;
      return fix_at(c.env, ps, x, J * t > 0 ? PRE_AT_LOWER : PRE_AT_UPPER);
    }
    double w = other_upper ? -1.0 : 1.0;
    bool up;
    if (h_both) {
      if (J < 0) w = -w;
      up = (J < 0 && c.lg) || (J > 0 && c.ug);
    } else {
      up = (J < 0 && c.lh) || (J > 0 && c.uh);
    }
    const double cx = h_both ? c.K : c.N, cy = h_both ? c.N : c.K;
    // If the other column is also the better one to move in its open direction, x is fixed.
    // Example: J = 2, h in [0, 4], g >= 1, K = 3, N = 1: h is dearer, and it is fixed at 0. If x
    // is the better one, only dominance can still decide.
    if (w * cx > w * cy) return fix_at(c.env, ps, x, up ? PRE_AT_UPPER : PRE_AT_LOWER);
    return check_dominated();
  }
  // Both columns are boxed, so the combined range is finite and bound_merge can give it to g.
  if (c.relation == 0 && ps->prelinear) return bound_merge(c);
  return check_dominated();
}

}  // namespace

int pre_parallel_row_pair(vntenv *env, presolvestate *ps, const int64_t *beg, const int64_t *end, const int32_t *ind,
                          const double *val, int32_t p, int32_t q, int *merged, double *ratio) {
  *merged = 1;
  if (ratio) *ratio = 0.0;
  double e = 0.0;
  if (!pre_compare_vectors(beg, end, ind, val, ps->col_len, p, q, &e, env_clock(env))) {
    *merged = 0;
    return 0;
  }
  // Row p equals e times row q, so q's right-hand side is scaled by e before the two are compared.
  const double gap = ps->rhs[p] - e * ps->rhs[q];
  const int gcase = gap < -ZTOL ? 1 : gap > ZTOL ? 2 : 0;
  char sq = ps->sense[q];
  // Scaling by a negative e turns the inequality around. With p: -2x - 2y <= -8 and q: x + y <= 4,
  // e is -2, q reads as 'G' and the gap is 0, so the two become one equality.
  if (e < 0 && sq != 'E') sq = sq == 'L' ? 'G' : 'L';
  switch (row_pair_action(ps->sense[p], sq, gcase)) {
    case KEEP_BOTH: return 0;
    case REMOVE_P: return remove_row(env, ps, p);
    case REMOVE_Q: return remove_row(env, ps, q);
    case INCONSISTENT: {
      // A conflict within the feasibility tolerance is no proof of infeasibility; both rows stay.
      if (std::fabs(gap) <= ps->feas_tol) return 0;
      const int64_t user_rows = int64_t(ps->nrows) - ps->rows_added;
      if (pre_may_name(env, ps, p, user_rows) && pre_may_name(env, ps, q, user_rows)) {
        msg_print(env->resch, "Constraints '%.255s' and ", util_rowname(env, ps->row_names, user_rows, p));
        msg_print(env->resch, "'%.255s' are inconsistent.\n", util_rowname(env, ps->row_names, user_rows, q));
      }
      return PRE_INFEASIBLE_OR_UNBOUNDED;
    }
    // The pair is only noted here, with its ratio, and neither row changes. merged goes back to 0
    // because both rows are still active.
    case RANGE_PAIR:
      if (ps->pair_first) {
        ps->pair_first[ps->pair_count] = p;
        ps->pair_second[ps->pair_count] = q;
        ps->pair_ratio[ps->pair_count] = e;
        ++ps->pair_count;
      }
      *merged = 0;
      return 0;
    case MERGE_E: {
      ps->row_status[q] = PRE_ROW_REMOVED;
      // The record takes the senses of p and q as they are now, so it has to be pushed before p
      // turns into 'E'.
      if (!ps->mip && pre_push_row_pair(ps, p, q, e)) return VNTERR_NO_MEMORY;
      ps->sense[p] = 'E';
      if (ps->pending_state != PRE_LISTS_OFF) ps->cycle_row_flags[p] = 3;
      return remove_row(env, ps, q);
    }
  }
  return 0;
}

double pre_integral_column_ratio(const presolvestate *ps, int32_t g, int32_t h, double J) {
  const double a = std::fabs(J);
  // Written as a negated range test so that a NaN ratio is rejected too.
  if (!(a >= 0.2 && a <= 5.0)) return 0.0;
  auto integer = [&](int32_t j) { return ps->ctype[j] == 'B' || ps->ctype[j] == 'I'; };
  if (!integer(g) || !integer(h) || std::fabs(J - 1.0) < 1e-10) return 0.0;
  if (ps->col_locks && ((ps->col_locks[g] | ps->col_locks[h]) & PRE_LOCK_GROUPED)) return 0.0;
  // g must have entries in at least one percent of the remaining rows.
  if (100.0 * double(ps->col_len[g]) < double(ps->nrows - ps->rows_removed)) return 0.0;
  // d is the common unit of 1 and |J|, and both may be at most 5 units. J = 1.5 gives d = 0.5 and
  // multiples 2 and 3, so 1.5 is returned; J = 0.3 gives d = 0.1, and 1 would need 10 units, so
  // the result is 0.
  const double d = mip_real_gcd(1.0, a, 0.01);
  if (!(d > 0) || 5.0 * d < std::fmax(1.0, a)) return 0.0;
  return d * std::floor(J / d + 0.5);
}

int pre_duplicate_column_pair(vntenv *env, presolvestate *ps, const int64_t *beg, const int64_t *end,
                              const int32_t *ind, const double *val, int32_t g, int32_t h, int *merged, double *ratio) {
  *merged = 0;
  if (ratio) *ratio = 0.0;
  const int32_t lock_g = ps->col_locks ? ps->col_locks[g] : 0, lock_h = ps->col_locks ? ps->col_locks[h] : 0;
  if ((lock_g | lock_h) & PRE_LOCK_ANY) return 0;
  // A column whose bounds already meet has no freedom to trade with the other.
  if (ps->lb[g] >= ps->ub[g] || ps->lb[h] >= ps->ub[h]) return 0;
  *merged = 1;
  double J = 0.0;
  const bool parallel = pre_compare_vectors(beg, end, ind, val, ps->row_len, g, h, &J, env_clock(env));
  const bool integral_pair = ps->mip && ps->ctype && (ps->ctype[g] != 'C' || ps->ctype[h] != 'C');
  if (!parallel || integral_pair) {
    // Integer pairs are left to the MIP presolve; proportional integer
    // columns give an integral ratio for their aggregation.
    *merged = 0;
    if (ratio && ps->mip && ps->ctype && env->mip->PARALLEL_COL_AGG != 0)
      *ratio = pre_integral_column_ratio(ps, g, h, J);
    return 0;
  }
  column_pair c{env, ps, g, h, J, 1, 0, 0, false, false, false, false, merged};
  const double cg = ps->obj[g], ch = ps->obj[h];
  double L;
  // L is the ratio of the costs, to be compared with J. Two zero costs fit any J, hence L = J; a
  // single zero cost fits none, and 2 * J makes the test below see a large difference.
  if (std::fabs(cg) > ZTOL && std::fabs(ch) > ZTOL)
    L = cg / ch;
  else if (std::fabs(cg) <= ZTOL && std::fabs(ch) <= ZTOL)
    L = J;
  else
    L = 2 * J;
  const double d = std::fabs(1.0 - std::fmax(L, J) / std::fmin(L, J));
  // The product test rejects ratios of opposite sign. On a match J becomes the mean of both
  // ratios, which is why N and K are computed only afterwards.
  if (L * J >= 0 && d <= 1e-10) {
    c.relation = 0;
    c.J = (L + J) / 2;
  } else if (d < 100 * ps->opt_tol) {
    c.relation = 2;
  }
  const double s = ps->obj_sense;
  c.N = s * cg / c.J;
  c.K = s * ch;
  c.lg = finite_lo(ps->lb[g]), c.lh = finite_lo(ps->lb[h]);
  c.ug = finite_hi(ps->ub[g]), c.uh = finite_hi(ps->ub[h]);
  return general_rules(c);
}

// Stores what undoing the step needs: ind holds the two codes and the second column, val the two
// bound values and the ratio. Both columns change status only after the push has succeeded.
int pre_push_column_pair(presolvestate *ps, pre_kind kind, int32_t first, int32_t first_code, int32_t second,
                         int32_t second_code, double ratio, double first_value, double second_value) {
  reductionrec *r = nullptr;
  if (pre_push_reduction_values(ps, 3, &r, kind, first, 3, 0, 0, 0)) return VNTERR_NO_MEMORY;
  r->ind[0] = first_code;
  r->ind[1] = second_code;
  r->ind[2] = second;
  r->val[0] = first_value;
  r->val[1] = second_value;
  r->val[2] = ratio;
  ps->col_status[first] = PRE_COL_DUAL;
  ps->col_status[second] = PRE_COL_DUAL;
  return 0;
}

int pre_push_row_pair(presolvestate *ps, int32_t p, int32_t q, double e) {
  reductionrec *r;
  if (pre_push_reduction_values(ps, 3, &r, pre_kind::parallel_rows, p, 3, 0, 0, 0)) return VNTERR_NO_MEMORY;
  // The senses are stored as they stand in the model, without the turn that a negative e implies.
  r->ind[0] = int32_t(ps->sense[p]);
  r->ind[1] = int32_t(ps->sense[q]);
  r->ind[2] = q;
  r->val[0] = r->val[1] = 0.0;
  r->val[2] = e;
  return 0;
}
