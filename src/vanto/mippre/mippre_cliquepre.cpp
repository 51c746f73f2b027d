// Clique presolve: the set-packing and set-partitioning rows of the
// presolve record are read into a temporary clique table, grown and probed
// on copies of the bounds; the fixings found are applied and every clique
// row is written back from its (possibly longer) clique.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_parallel.h"
#include "presolve/pre_reductions.h"

namespace {

constexpr double NEAR = 1e-10;

inline bool near(double a, double b) { return std::fabs(a - b) <= NEAR; }

// Columns that can carry a literal: integer-typed with bounds [0, 1].
inline bool binary_column(const presolvestate *ps, int32_t j) {
  const char t = ps->ctype ? ps->ctype[j] : 'C';
  if (t != 'B' && t != 'b' && t != 'I' && t != 'i') return false;
  return near(ps->lb[j], 0.0) && near(ps->ub[j], 1.0);
}

inline bool continuous(const presolvestate *ps, int32_t j) {
  return !ps->ctype || ps->ctype[j] == 'C' || ps->ctype[j] == 'c';
}

}  // namespace

const mippre_clique_stats &mippre_last_clique_stats(const vntenv *env) { return env->stats.clique; }
void mippre_reset_clique_stats(vntenv *env) { env->stats.clique = mippre_clique_stats{}; }

void mippre_transpose_matrix(int32_t nsrc, int32_t ntgt, const int64_t *sbeg, const int64_t *send, const int32_t *sind,
                             const double *sval, int32_t *count, int64_t *tbeg, int64_t *tend, int32_t *tind,
                             double *tval, int32_t *count2, detclock *clock) {
  uint64_t work = 1;
  // Slots of the targets from their counts (negative counts: no slot, the
  // count itself left alone).
  int64_t pos = 0;
  for (int32_t k = 0; k < ntgt; ++k) {
    tbeg[k] = pos;
    tend[k] = pos;
    if (count[k] > 0) pos += count[k];
  }
  work += 2 * uint64_t(ntgt);
  for (int32_t s = 0; s < nsrc; ++s) {
    for (int64_t p = sbeg[s]; p < send[s]; ++p) {
      const int32_t k = sind[p];
      if (count[k] < 0) continue;
      const int64_t q = tend[k]++;
      tind[q] = s;
      tval[q] = sval[p];
      if (count2) ++count2[k];
    }
    work += 3 * uint64_t(send[s] - sbeg[s]) + 1;
  }
  detclock_charge(clock, work);
}

int mippre_clique_presolve(vntenv *env, presolvestate *ps) {
  detclock *clock = env_clock(env);
  const int32_t m = ps->nrows, n = ps->ncols;
  if (m <= 0 || n <= 0 || !ps->ctype) return 0;
  std::vector<int32_t> rowclq, lits;
  std::vector<double> lb, ub;
  try {
    rowclq.assign(size_t(m), -1);
    lb.assign(ps->lb, ps->lb + n);
    ub.assign(ps->ub, ps->ub + n);
    lits.resize(size_t(n));
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  const uint64_t start = clock ? clock->count : 0;
  cliquetable *t = nullptr;
  if (mippre_create_clique_table(&t, n, clock)) return VNTERR_NO_MEMORY;
  uint64_t work = 2 + 4 * uint64_t(n);
  int st = 0;
  for (int32_t i = 0; i < m && st == 0; ++i) {
    work += 1;
    if (ps->row_len[i] < 0) continue;
    const char sense = ps->sense[i];
    if (sense != 'L' && sense != 'G' && sense != 'E') continue;
    const double v = sense == 'G' ? -1.0 : 1.0;
    int32_t p = 0, q = 0, len = 0;
    bool taken = true;
    for (int64_t e = ps->row_beg[i]; e < ps->row_end[i]; ++e) {
      work += 3;
      const int32_t j = ps->col_ind[e];
      if (ps->col_len[j] < 0) continue;
      if (continuous(ps, j) || !binary_column(ps, j)) {
        taken = false;
        break;
      }
      const double a = v * ps->row_val[e];
      if (near(a, 1.0)) {
        ++p;
        lits[size_t(len++)] = j + 1;
      } else if (near(a, -1.0)) {
        ++q;
        lits[size_t(len++)] = -(j + 1);
      } else {
        taken = false;
        break;
      }
    }
    if (!taken || p + q <= 1) continue;
    const double b = ps->rhs[i];
    int32_t tag = CLQ_TAG_ROW;
    if (sense == 'E') {
      tag = CLQ_TAG_EQUALITY;
      if (near(b, 1.0 - q)) {
        // as read
      } else if (near(b, p - 1.0)) {
        // the negated row: every literal flips
        for (int32_t k = 0; k < len; ++k) lits[size_t(k)] = -lits[size_t(k)];
      } else {
        continue;
      }
    } else if (!near(v * b, 1.0 - q)) {
      continue;
    }
    int32_t idx = 0;
    st = mippre_add_clique(t, len, lits.data(), tag, &idx, clock);
    if (st == 0) {
      rowclq[size_t(i)] = idx;
      ++env->stats.clique.rows;
    }
  }
  detclock_charge(clock, work);
  if (st == 0 && t->nclq > 0) {
    const int32_t before = t->nclq;
    st = mippre_purge_clique_table(t, lb.data(), ub.data(), clock);
    // Every clique holds at least two literals of unfixed columns, so the
    // purge keeps every slot and the row indices stay valid.
    if (st == 0 && t->nclq == before)
      st = mippre_apply_clique_presolve(env, ps, t, rowclq.data(), lb.data(), ub.data());
  }
  mippre_free_clique_table(&t, clock);
  if (clock) env->stats.clique.ticks += clock->count - start;
  return st;
}

int mippre_apply_clique_presolve(vntenv *env, presolvestate *ps, cliquetable *t, const int32_t *rowclq, double *lb,
                                 double *ub) {
  detclock *clock = env_clock(env);
  const int32_t m = ps->nrows, n = ps->ncols;
  double w = n >= 1 ? double(n) * std::log2(double(n)) : 0.0;
  for (int32_t i = 0; i < m; ++i)
    if (ps->row_len[i] > 0) w += ps->row_len[i];
  const double limit = std::max(1000.0, 50.0 * w);
  int32_t grown = 0, probed = 0;
  if (int st = mippre_grow_cliques_presolve(t, lb, ub, &grown, clock, limit)) return st;
  if (int st = mippre_clique_probing(env, t, nullptr, ps->ctype, lb, ub, limit, &probed)) return st;
  if (!grown && !probed) return 0;
  // Fixings, with crossed bounds reported as infeasibility.
  const double tol = std::max(ps->int_tol, 1e-5);
  uint64_t work = 1;
  for (int32_t j = 0; j < n; ++j) {
    work += 3;
    if (ps->col_len[j] < 0 || continuous(ps, j)) continue;
    const double l = lb[j], u = ub[j];
    if (u < l - tol) {
      pre_col_message(env, ps, j, "Bound infeasibility column '%.255s'.\n");
      detclock_charge(clock, work);
      return PRE_INFEASIBLE_OR_UNBOUNDED;
    }
    if (!(u < l + tol)) continue;
    int st = 0;
    if (u < ps->ub[j]) {
      if (!(st = pre_push_fixed_column(ps, j, l))) st = pre_fix_column(env, ps, j, PRE_AT_LOWER);
    } else if (l > ps->lb[j]) {
      if (!(st = pre_push_fixed_column(ps, j, u))) st = pre_fix_column(env, ps, j, PRE_AT_UPPER);
    }
    if (ps->col_len[j] < 0) ++env->stats.clique.fixed;
    ps->lb[j] = ps->ub[j] = l;
    if (st) {
      detclock_charge(clock, work);
      return st;
    }
  }
  // Rows whose clique is empty now (another row's clique holds it). Their
  // columns are not settled when their count drops to 0 here: the counts
  // are those of the rows as they were, and a column may stand in the
  // grown clique of a row it was not in before. The counts are redone
  // from the rebuilt rows below; columns that are empty then are left to
  // the empty-column step.
  for (int32_t i = 0; i < m; ++i) {
    work += 2;
    const int32_t k = rowclq[i];
    if (k < 0 || t->size[k] > 0 || ps->row_len[i] < 0) continue;
    if (int st = pre_remove_row(env, ps, ps->row_beg, ps->row_end, ps->col_ind, ps->row_len, ps->col_len, i, 0)) {
      detclock_charge(clock, work);
      return st;
    }
    ++env->stats.clique.removed;
  }
  // The entries of the rebuilt rows.
  int64_t total = 0;
  for (int32_t i = 0; i < m; ++i) {
    work += 2;
    if (ps->row_len[i] < 0) continue;
    const int32_t k = rowclq[i];
    const int64_t add = k >= 0 ? t->size[k] : ps->row_len[i];
    if (add > 0) {
      if (total > std::numeric_limits<int64_t>::max() - add) return VNTERR_LIMITS_TOO_BIG;
      total += add;
    }
  }
  if (total > ps->nz_cap) {
    if (pre_grow_array(&ps->row_ind, ps->nz_cap, ps->nz_cap, total, clock) ||
        pre_grow_array(&ps->col_val, ps->nz_cap, ps->nz_cap, total, clock) ||
        pre_grow_array(&ps->col_ind, ps->nz_cap, ps->nz_cap, total, clock) ||
        pre_grow_array(&ps->row_val, ps->nz_cap, ps->nz_cap, total, clock))
      return VNTERR_NO_MEMORY;
    ps->nz_cap = total;
  }
  // Rebuild the rows in row order into the column arrays used as scratch.
  int64_t pos = 0;
  std::vector<int64_t> beg, end;
  try {
    beg.resize(size_t(m) + 1);
    end.resize(size_t(m) + 1);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  for (int32_t i = 0; i < m; ++i) {
    work += 6;
    beg[size_t(i)] = pos;
    const int32_t k = rowclq[i];
    if (ps->row_len[i] < 0) {
      end[size_t(i)] = pos;
      continue;
    }
    if (k < 0) {
      for (int64_t e = ps->row_beg[i]; e < ps->row_end[i]; ++e) {
        const int32_t j = ps->col_ind[e];
        if (ps->col_len[j] < 0) continue;
        ps->row_ind[pos] = j;
        ps->col_val[pos++] = ps->row_val[e];
        work += 2;
      }
    } else if (t->size[k] == 0) {
      ps->sense[i] = 'L';
      ps->rhs[i] = 1.0;
    } else {
      ps->sense[i] = t->tag[k] == CLQ_TAG_EQUALITY ? 'E' : 'L';
      if (t->size[k] > ps->row_len[i]) {
        ++ps->coefs_modified;
        ++env->stats.clique.longer;
        env->stats.clique.added += t->size[k] - ps->row_len[i];
      }
      double rhs = 1.0;
      for (int32_t q = 0; q < t->size[k]; ++q) {
        const int32_t lit = t->members[k][q];
        const int32_t j = clq_col(lit);
        work += 3;
        if (ps->col_len[j] >= 0) {
          ps->row_ind[pos] = j;
          ps->col_val[pos++] = lit > 0 ? 1.0 : -1.0;
          if (lit < 0) rhs -= 1.0;
        } else if (lit > 0 ? ps->lb[j] > 0.5 : ps->ub[j] < 0.5) {
          rhs -= 1.0;
        }
      }
      ps->rhs[i] = rhs;
    }
    end[size_t(i)] = pos;
  }
  // Into the row arrays, then both copies rebuilt in index order.
  for (int32_t i = 0; i < m; ++i) {
    ps->row_beg[i] = beg[size_t(i)];
    ps->row_end[i] = end[size_t(i)];
    if (ps->row_len[i] >= 0) ps->row_len[i] = int32_t(end[size_t(i)] - beg[size_t(i)]);
  }
  ps->row_beg[m] = pos;
  ps->col_beg[n] = pos;
  for (int64_t e = 0; e < pos; ++e) {
    ps->col_ind[e] = ps->row_ind[e];
    ps->row_val[e] = ps->col_val[e];
  }
  work += 2 * uint64_t(pos);
  for (int32_t j = 0; j < n; ++j)
    if (ps->col_len[j] >= 0) ps->col_len[j] = 0;
  for (int64_t e = 0; e < pos; ++e) ++ps->col_len[ps->col_ind[e]];
  detclock_charge(clock, work);
  mippre_transpose_matrix(m, n, ps->row_beg, ps->row_end, ps->col_ind, ps->row_val, ps->col_len, ps->col_beg,
                          ps->col_end, ps->row_ind, ps->col_val, nullptr, clock);
  mippre_transpose_matrix(n, m, ps->col_beg, ps->col_end, ps->row_ind, ps->col_val, ps->row_len, ps->row_beg,
                          ps->row_end, ps->col_ind, ps->row_val, nullptr, clock);
  if (ps->max_act) pre_compute_row_activities(ps, clock);
  if (ps->row_int_len) mippre_count_integer_entries(ps, clock);
  return 0;
}
