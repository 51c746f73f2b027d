// SOS presolve: sets decided by the bounds fix their other members at 0,
// contradictions between the bounds and a set prove infeasibility, an SOS1
// that an equality row already enforces over [0, 1] members makes its
// members binary and goes, and sets that restrict nothing any more are
// dropped when the record is compacted.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"
#include "problem/prob_lp.h"

namespace {

bool live(char t) { return t == '1' || t == '2'; }

struct sos_pass {
  vntenv *env;
  presolvestate *ps;
  mippresos *s;
  int32_t *row_count;  // members per row (zero between sets)
  int32_t *rows;       // rows met by the current set
  int64_t eliminated = 0;
  int64_t fixed = 0;
  uint64_t work = 1;

  double tol() const { return ps->int_tol; }
  bool active(int32_t j) const { return ps->col_len[j] >= 0; }
  // Member j is nonzero in every solution.
  bool nonzero(int32_t j) const {
    if (!active(j)) return std::fabs(ps->lb[j]) > tol();
    return ps->lb[j] > tol() || ps->ub[j] < -tol();
  }
  int fix_zero(int32_t j) {
    if (!active(j)) return 0;
    if (ps->lb[j] > tol() || ps->ub[j] < -tol()) return PRE_INFEASIBLE_OR_UNBOUNDED;
    if (int st = pre_push_fixed_column(ps, j, 0.0)) return st;
    ++fixed;
    return pre_fix_column(env, ps, j, PRE_AT_ZERO);
  }
  int partition_row(int32_t k);
  int set_bounded_rows(int32_t k, int32_t nrows);
  int decide(int32_t k);
};

// A set whose members all start at 0 and an equality row over exactly its
// members with unit coefficients and right-hand side 1: with members in
// [0, 1] the row enforces an SOS1 by itself.
int sos_pass::partition_row(int32_t k) {
  const int64_t b = s->beg[k], e = s->beg[k + 1];
  for (int64_t p = b; p < e; ++p)
    if (active(s->ind[p]) && ps->lb[s->ind[p]] != 0.0) return 0;
  int64_t first = -1, last = -1;
  for (int64_t p = b; p < e; ++p) {
    const int32_t j = s->ind[p];
    if (active(j) && ps->ub[j] != 0.0) {
      if (first < 0) first = p;
      last = p;
    }
  }
  if (first < 0) return 0;
  const bool sos2 = s->types[k] == '2';
  const int64_t span = last - first + 1;
  // An SOS2 over two positions restricts nothing.
  if (span <= 1 || (sos2 && span == 2)) return 0;
  // Rows met by the members, with the number of members in each.
  int32_t nrows = 0;
  for (int64_t p = b; p < e; ++p) {
    const int32_t j = s->ind[p];
    if (!active(j)) continue;
    for (int64_t q = ps->col_beg[j]; q < ps->col_end[j]; ++q) {
      const int32_t i = ps->row_ind[q];
      if (ps->row_len[i] < 0) continue;
      if (row_count[i]++ == 0) rows[nrows++] = i;
      work += 4;
    }
  }
  bool found = false;
  if (sos2) {
    // The partition row of an SOS2 may miss either end of the span: an
    // equality row with unit coefficients and right-hand side 1 over
    // members of the span only, holding every active member strictly
    // inside it.
    std::vector<int64_t> at(size_t(ps->ncols > 0 ? ps->ncols : 1), -1);
    int32_t inner = 0;
    for (int64_t p = first; p <= last; ++p) {
      at[size_t(s->ind[p])] = p;
      inner += p > first && p < last && active(s->ind[p]);
    }
    for (int32_t t = 0; t < nrows && !found; ++t) {
      const int32_t i = rows[t];
      if (ps->sense[i] != 'E' || row_count[i] != ps->row_len[i] || std::fabs(ps->rhs[i] - 1.0) > 1e-10) continue;
      bool ok = true;
      int32_t inside = 0;
      for (int64_t q = ps->row_beg[i]; q < ps->row_end[i] && ok; ++q) {
        const int32_t j = ps->col_ind[q];
        if (!active(j)) continue;
        const int64_t pos = at[size_t(j)];
        ok = pos >= 0 && std::fabs(ps->row_val[q] - 1.0) <= MIPPRE_ZERO;
        inside += pos > first && pos < last;
      }
      found = ok && inside == inner;
      work += 3 * uint64_t(ps->row_end[i] - ps->row_beg[i]) + 1;
    }
    work += 8 * uint64_t(nrows) + uint64_t(span) + 1;
    // Without one nothing more is done for an SOS2; with one the set bounds
    // the other rows it meets.
    const int st = found ? set_bounded_rows(k, nrows) : 0;
    for (int32_t t = 0; t < nrows; ++t) row_count[rows[t]] = 0;
    return st;
  }
  for (int32_t t = 0; t < nrows && !found; ++t) {
    const int32_t i = rows[t];
    if (ps->sense[i] != 'E' || row_count[i] != ps->row_len[i] || row_count[i] != span) continue;
    if (std::fabs(ps->rhs[i] - 1.0) > 1e-10) continue;
    bool unit = true;
    for (int64_t q = ps->row_beg[i]; q < ps->row_end[i] && unit; ++q)
      if (active(ps->col_ind[q])) unit = std::fabs(ps->row_val[q] - 1.0) <= MIPPRE_ZERO;
    // Every active member of the span must be in the row.
    found = unit;
  }
  work += 8 * uint64_t(nrows) + 1;
  if (!found) {
    // Without a partition row the set still bounds the rows it meets.
    const int st = set_bounded_rows(k, nrows);
    for (int32_t t = 0; t < nrows; ++t) row_count[rows[t]] = 0;
    return st;
  }
  for (int32_t t = 0; t < nrows; ++t) row_count[rows[t]] = 0;
  for (int64_t p = first; p <= last; ++p) {
    const int32_t j = s->ind[p];
    if (active(j) && ps->ub[j] > 1.0000000001) return 0;
  }
  for (int64_t p = first; p <= last; ++p) {
    const int32_t j = s->ind[p];
    if (!active(j) || ps->ctype[j] == 'B' || ps->ctype[j] == 'I') continue;
    ps->ctype[j] = 'B';
    ++ps->int_cols;
    // A binary keeps integral bounds: a member whose upper bound an earlier
    // step left below 1 can only be 0, one with a lower bound above 0 only
    // 1 (reductions that count on a binary moving by a whole unit read its
    // bounds).
    if (ps->ub[j] < 1.0 - 1e-9) {
      pre_shift_bound(ps, j, 1, 0.0, env_clock(env));
      ++ps->bound_changes;
    } else if (ps->lb[j] > 1e-9) {
      pre_shift_bound(ps, j, 0, 1.0, env_clock(env));
      ++ps->bound_changes;
    }
    for (int64_t q = ps->col_beg[j]; q < ps->col_end[j]; ++q)
      if (ps->row_len[ps->row_ind[q]] >= 0) ++ps->row_int_len[ps->row_ind[q]];
    if (ps->pending_state != PRE_LISTS_OFF) pre_mark_modified(ps, j, 1, 0, env_clock(env));
  }
  s->types[k] = char(-s->types[k]);
  ++eliminated;
  return 0;
}

// Set k (members at lower bound 0) and the rows met that hold at least two
// of its members: activity bounds in which the members are nonzero only as
// the set allows (one of them for an SOS1, two neighbours for an SOS2). A
// row the set makes infeasible proves infeasibility, a covering row the set
// makes redundant goes, and a member that could not be nonzero (alone, or
// with either neighbour) without breaking a row is fixed at 0.
int sos_pass::set_bounded_rows(int32_t k, int32_t nrows) {
  const int64_t b = s->beg[k], e = s->beg[k + 1];
  const bool sos2 = s->types[k] == '2';
  std::vector<char> member(size_t(ps->ncols > 0 ? ps->ncols : 1), 0);
  for (int64_t p = b; p < e; ++p) member[size_t(s->ind[p])] = 1;
  // SOS2: per position the member's coefficient in the row examined (0
  // when it has none there or is removed).
  std::vector<double> mark(sos2 ? size_t(e - b) : 0, 0.0);
  std::vector<int64_t> where;
  if (sos2) {
    where.assign(size_t(ps->ncols > 0 ? ps->ncols : 1), -1);
    for (int64_t p = b; p < e; ++p) where[size_t(s->ind[p])] = p - b;
  }
  const double t = 100 * ps->feas_tol;
  int st = 0;
  for (int32_t q = 0; q < nrows && !st; ++q) {
    const int32_t i = rows[q];
    if (row_count[i] < 2 || ps->row_len[i] < 0) continue;
    // The other columns' activity bounds over slightly widened bounds.
    double omax = 0, omin = 0;
    int32_t omax_inf = 0, omin_inf = 0;
    double smax = 0, smin = 0;  // the set's contribution
    int32_t s_inf_max = 0, s_inf_min = 0;
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
      const int32_t j = ps->col_ind[p];
      if (!active(j)) continue;
      const double a = ps->row_val[p];
      work += 3;
      if (member[size_t(j)]) {
        if (ps->ub[j] >= MIPPRE_INF) {
          ++(a > 0 ? s_inf_max : s_inf_min);
          continue;
        }
        const double v = a * ps->ub[j];
        smax = std::fmax(smax, v);
        smin = std::fmin(smin, v);
        continue;
      }
      // Bounds widened outward: an upper bound up, a lower bound down.
      auto up = [](double u) { return u > 0 ? u * MIPPRE_WIDEN_UP : u * MIPPRE_WIDEN_DOWN; };
      auto down = [](double l) { return l > 0 ? l * MIPPRE_WIDEN_DOWN : l * MIPPRE_WIDEN_UP; };
      const double hi = a > 0 ? ps->ub[j] : ps->lb[j], lo = a > 0 ? ps->lb[j] : ps->ub[j];
      if (std::fabs(hi) >= MIPPRE_INF)
        ++omax_inf;
      else
        omax += a * (a > 0 ? up(hi) : down(hi));
      if (std::fabs(lo) >= MIPPRE_INF)
        ++omin_inf;
      else
        omin += a * (a > 0 ? down(lo) : up(lo));
    }
    // SOS2: the best and worst contribution of two neighbours (a member
    // alone is covered, the other contributing 0).
    auto hi_at = [&](int64_t q) { return std::fmax(0.0, mark[size_t(q)] * ps->ub[s->ind[b + q]]); };
    auto lo_at = [&](int64_t q) { return std::fmin(0.0, mark[size_t(q)] * ps->ub[s->ind[b + q]]); };
    if (sos2) {
      std::fill(mark.begin(), mark.end(), 0.0);
      bool usable = true;
      for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
        const int32_t j = ps->col_ind[p];
        if (!member[size_t(j)] || !active(j)) continue;
        // A coefficient beyond 5e19 or an infinite bound makes the row
        // unusable here.
        if (std::fabs(ps->row_val[p]) > 5e19 || ps->ub[j] >= MIPPRE_INF) usable = false;
        mark[size_t(where[size_t(j)])] = ps->row_val[p];
      }
      if (!usable) continue;
      smax = smin = 0;
      s_inf_max = s_inf_min = 0;
      for (int64_t q = 0; q + 1 < e - b; ++q) {
        smax = std::fmax(smax, hi_at(q) + hi_at(q + 1));
        smin = std::fmin(smin, lo_at(q) + lo_at(q + 1));
      }
      work += 4 * uint64_t(e - b) + 1;
    }
    const bool max_fin = omax_inf == 0 && s_inf_max == 0, min_fin = omin_inf == 0 && s_inf_min == 0;
    const double mx = omax + smax, mn = omin + smin;
    const char sense = ps->sense[i];
    const double rhs = ps->rhs[i];
    if (sense == 'L' && max_fin && mx < rhs + 1e-10) continue;
    if ((sense != 'G' && min_fin && mn > rhs + t) || (sense != 'L' && max_fin && mx < rhs - t))
      return PRE_INFEASIBLE_OR_UNBOUNDED;
    if (sense == 'G' && min_fin && mn > rhs - 1e-10) {
      st = pre_remove_row(env, ps, ps->row_beg, ps->row_end, ps->col_ind, ps->row_len, ps->col_len, i, 1);
      continue;
    }
    const double need = omax_inf ? -1e75 : rhs - omax - t;
    const double room = omin_inf ? 1e75 : rhs - omin + t;
    if (sos2) {
      // A member nonzero leaves at most one neighbour nonzero beside it:
      // it goes when the row fails with each of them (members the row does
      // not hold count with coefficient 0).
      for (int64_t q = 0; q < e - b && !st; ++q) {
        const int32_t j = s->ind[b + q];
        if (!active(j) || ps->ub[j] == 0.0) continue;
        bool fails = true;
        for (int64_t o : {q - 1, q + 1}) {
          if (o < 0 || o >= e - b) continue;
          const bool short_g = sense != 'L' && hi_at(q) + hi_at(o) < need;
          const bool over_l = sense != 'G' && lo_at(q) + lo_at(o) > room;
          if (!short_g && !over_l) fails = false;
        }
        if (fails) st = fix_zero(j);
      }
      continue;
    }
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i] && !st; ++p) {
      const int32_t j = ps->col_ind[p];
      if (!member[size_t(j)] || !active(j) || ps->ub[j] >= MIPPRE_INF) continue;
      const double a = ps->row_val[p], v = a * ps->ub[j];
      if ((sense != 'L' && a >= 0 && v < need) || (sense != 'G' && a <= 0 && v > room)) st = fix_zero(j);
    }
  }
  work += 4 * uint64_t(e - b) + 1;
  return st;
}

// One set: decided, contradictory, or handed to the partition-row test.
int sos_pass::decide(int32_t k) {
  const int64_t b = s->beg[k], e = s->beg[k + 1];
  int32_t count = 0;
  int64_t h = -1, o = -1;
  for (int64_t p = b; p < e; ++p) {
    const int32_t j = s->ind[p];
    if (nonzero(j)) {
      ++count;
      o = h;
      h = p;
    }
  }
  work += 2 * uint64_t(e - b) + 1;
  const char type = s->types[k];
  bool decided = false;
  if (type == '1') {
    if (count > 1) return PRE_INFEASIBLE_OR_UNBOUNDED;
    decided = count == 1;
  } else {
    if (count > 2) return PRE_INFEASIBLE_OR_UNBOUNDED;
    if (count == 2) {
      if (h != o + 1) return PRE_INFEASIBLE_OR_UNBOUNDED;
      decided = true;
    } else if (count == 1) {
      for (int64_t p = b; p < e; ++p)
        if (p < h - 1 || p > h + 1)
          if (int st = fix_zero(s->ind[p])) return st;
    }
  }
  if (decided) {
    for (int64_t p = b; p < e; ++p) {
      if (p == h || p == o) {
        if (ps->pending_state != PRE_LISTS_OFF && active(s->ind[p]))
          pre_mark_modified(ps, s->ind[p], 1, 0, env_clock(env));
        continue;
      }
      if (int st = fix_zero(s->ind[p])) return st;
    }
    s->types[k] = char(-type);
    ++eliminated;
    return 0;
  }
  return partition_row(k);
}

bool nonzero_bounds(const presolvestate *ps, int32_t j) { return ps->lb[j] != 0.0 || ps->ub[j] != 0.0; }

// Drops redundant sets and sets that restrict nothing, renumbering the rest.
void compact(presolvestate *ps, mippresos *s, detclock *clock) {
  int32_t kept = 0;
  int64_t w = 0;
  uint64_t work = 1;
  for (int32_t k = 0; k < s->count; ++k) {
    const int64_t b = s->beg[k], e = s->beg[k + 1];
    const char type = s->types[k];
    int64_t first = e, last = b - 1;
    int64_t nz = 0;
    for (int64_t p = b; p < e; ++p)
      if (nonzero_bounds(ps, s->ind[p])) {
        ++nz;
        if (first == e) first = p;
        last = p;
      }
    int64_t from = b, to = e;
    bool keep = live(type);
    if (keep && type == '1') {
      keep = nz > 1;
    } else if (keep) {
      from = first;
      to = last + 1;
      keep = to - from > 2;
    }
    const int32_t orig = s->orig[k];
    if (!keep) {
      ps->sos_map[orig] = -1;
      continue;
    }
    const int64_t start = w;
    for (int64_t p = from; p < to; ++p) {
      if (type == '1' && !nonzero_bounds(ps, s->ind[p])) continue;
      s->ind[w] = s->ind[p];
      s->wt[w] = s->wt[p];
      ++w;
    }
    work += 4 * uint64_t(w - start) + 8;
    s->types[kept] = type;
    s->orig[kept] = orig;
    s->beg[kept] = start;
    ps->sos_map[orig] = kept;
    ++kept;
  }
  s->beg[kept] = w;
  s->count = kept;
  detclock_charge(clock, work + uint64_t(ps->sos_count));
}

}  // namespace

void mippre_mark_sos_members(presolvestate *ps, int32_t *flags, detclock *clock) {
  mippresos *s = static_cast<mippresos *>(ps->sos);
  if (!s) return;
  const double tol = ps->int_tol;
  uint64_t work = 1;
  for (int32_t k = 0; k < s->count; ++k) {
    const int64_t b = s->beg[k], e = s->beg[k + 1];
    const char type = s->types[k];
    if ((type == '1' && e - b <= 1) || (type == '2' && e - b <= 2)) {
      s->types[k] = char(-type);
      continue;
    }
    if (!live(type)) continue;
    for (int64_t p = b; p < e; ++p) {
      const int32_t j = s->ind[p];
      flags[j] |= MIPPRE_SOS_MEMBER;
      if (ps->lb[j] <= tol && ps->ub[j] >= -tol) {
        if (ps->lb[j] < 0) flags[j] |= MIPPRE_SOS_NEGATIVE;
        if (ps->ub[j] > 0) flags[j] |= MIPPRE_SOS_POSITIVE;
      }
    }
    work += 4 * uint64_t(e - b) + 5;
  }
  detclock_charge(clock, work);
}

int mippre_sos_presolve(vntenv *env, vntlp *lp, presolvestate *ps) {
  mippresos *s = static_cast<mippresos *>(ps->sos);
  int64_t eliminated = 0, fixed = 0;
  if (s) {
    const int32_t R = ps->row_cap > 0 ? ps->row_cap : 1;
    int32_t *row_count = static_cast<int32_t *>(mem_calloc(size_t(R), sizeof(int32_t)));
    int32_t *rows = static_cast<int32_t *>(mem_calloc(size_t(R), sizeof(int32_t)));
    if (!row_count || !rows) {
      mem_free(&row_count);
      mem_free(&rows);
      return VNTERR_NO_MEMORY;
    }
    sos_pass pass{env, ps, s, row_count, rows};
    int st = 0;
    for (int32_t k = 0; k < s->count && !st; ++k)
      if (live(s->types[k])) st = pass.decide(k);
    mem_free(&row_count);
    mem_free(&rows);
    detclock_charge(env_clock(env), pass.work);
    eliminated = pass.eliminated;
    fixed = pass.fixed;
    if (st == PRE_INFEASIBLE_OR_UNBOUNDED) {
      if (env->gen->PRESOLVE_MESSAGES && ps->internal_copy == 0)
        msg_print(env->resch, "Inconsistency between regular and SOS constraints.\n");
      return st;
    }
    if (st) return st;
    // The members keep their flags while the sets are examined (a column a
    // removed row empties must not move off 0 by its cost); the flags are
    // written afresh for the sets that remain.
    for (int64_t p = 0; p < s->beg[s->count]; ++p) ps->col_locks[s->ind[p]] &= ~MIPPRE_SOS_BITS;
    compact(ps, s, env_clock(env));
    if (s->count == 0) {
      mem_free(&s);
      ps->sos = nullptr;
    } else {
      mippre_mark_sos_members(ps, ps->col_locks, env_clock(env));
    }
  }
  ps->mip_counter_a += int32_t(eliminated);
  if (eliminated > 0 || fixed > 0)
    if (int st = pre_empty_rows(env, lp)) return st;
  if (env->gen->PRESOLVE_MESSAGES && eliminated > 0)
    msg_print(env->resch, "MIP Presolve eliminated %lld redundant SOS constraints.\n",
              static_cast<long long>(eliminated));
  return 0;
}
