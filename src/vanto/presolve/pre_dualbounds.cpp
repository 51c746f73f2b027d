// Dual bound reductions: bounds on the row duals from the row senses and
// from column singletons, turned into ranges of every column's reduced
// cost. A column whose reduced cost has a sure sign sits at the bound it
// points to at every optimum; a reduced cost bounded away from zero toward
// an infinite bound proves the problem unbounded (or infeasible); a row
// whose dual cannot be zero is tight at every optimum and becomes an
// equality. Columns with one infinite bound tighten the dual bounds in turn.
#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

namespace {

constexpr double INF = PRE_INF;
// Column flags of the sweeps.
constexpr unsigned char IN_LIST = 4, QUEUED = 8;
// Outward rounding of the products that bound a sum of a_ij * pi_i.
constexpr double DOWN = 0.9999999999999997, UP = 1.0000000000000002;
constexpr int QUIET_SWEEPS = 5;  // sweeps that only tighten before the pass ends

struct dual_bounds {
  vntenv *env;
  presolvestate *rec;
  double *lo = nullptr, *hi = nullptr;
  unsigned char *row_init = nullptr, *flag = nullptr;
  int32_t *list = nullptr;
  int32_t count = 0;  // entries of the list, the current sweep's first
  int changes = 0;    // columns fixed plus rows made equalities in a sweep
  int tightenings = 0;
  uint64_t work = 0;

  bool alloc() {
    const int32_t m = rec->nrows, n = rec->ncols;
    lo = static_cast<double *>(mem_alloc(sizeof(double) * size_t(m + 1)));
    hi = static_cast<double *>(mem_alloc(sizeof(double) * size_t(m + 1)));
    row_init = static_cast<unsigned char *>(mem_calloc(size_t(m + 1), 1));
    flag = static_cast<unsigned char *>(mem_calloc(size_t(n + 1), 1));
    list = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(2 * n + 1)));
    return lo && hi && row_init && flag && list;
  }
  void release() {
    mem_free(&lo);
    mem_free(&hi);
    mem_free(&row_init);
    mem_free(&flag);
    mem_free(&list);
  }

  bool qualifies(int32_t j) const {
    if (!rec->mip) return true;
    const bool continuous = !rec->ctype || rec->ctype[j] == 'C' || rec->ctype[j] == 'c';
    return continuous && !(rec->col_locks && (rec->col_locks[j] & PRE_LOCK_ANY));
  }

  // Column j with the single active entry a in row i: its reduced cost
  // must not have the sign its finite bound forbids. 0 or 1101.
  int singleton_rule(int32_t j, int32_t i, double a) {
    const double u = rec->obj[j] * rec->obj_sense / a;
    const bool lfin = rec->lb[j] > -INF, ufin = rec->ub[j] < INF;
    if (lfin && ufin) return 0;
    // Only a lower bound: the reduced cost is not negative (a > 0 bounds
    // the dual from above); only an upper bound: not positive.
    const bool cap_above = !lfin && !ufin ? true : lfin ? a > 0 : a < 0;
    const bool cap_below = !lfin && !ufin ? true : lfin ? a < 0 : a > 0;
    if (cap_above && u < hi[i]) hi[i] = u;
    if (cap_below && u > lo[i]) lo[i] = u;
    if (lo[i] > hi[i] + rec->opt_tol) {
      pre_col_message(env, rec, j, "Primal unbounded due to dual bounds, variable '%.255s'.\n");
      return PRE_INFEASIBLE_OR_UNBOUNDED;
    }
    return 0;
  }

  // First meeting of row i: bounds from its sense, then its singletons.
  int init_row(int32_t i) {
    row_init[i] = 1;
    const char s = rec->sense[i];
    lo[i] = s == 'G' ? 0.0 : -INF;
    hi[i] = s == 'L' ? 0.0 : INF;
    for (int64_t p = rec->row_beg[i]; p < rec->row_end[i]; ++p) {
      const int32_t j = rec->col_ind[p];
      work += 2;
      if (rec->col_len[j] != 1 || !qualifies(j)) continue;
      if (int st = singleton_rule(j, i, rec->row_val[p])) return st;
    }
    return 0;
  }

  // Row i's dual bounds moved: an inequality whose dual cannot vanish
  // becomes an equality, and the row's columns are looked at again.
  void row_dual_changed(int32_t i) {
    if (rec->sense[i] != 'E' && (lo[i] > rec->opt_tol || hi[i] < -rec->opt_tol)) {
      rec->sense[i] = 'E';
      ++changes;
      if (rec->pending_state != PRE_LISTS_OFF) {
        if (rec->cycle_row_flags[i] < 2) rec->cycle_row_list[rec->cycle_row_live++] = i;
        rec->cycle_row_flags[i] = 3;
      }
    }
    for (int64_t p = rec->row_beg[i]; p < rec->row_end[i]; ++p) {
      const int32_t k = rec->col_ind[p];
      if (rec->col_len[k] <= 0) continue;
      if (!(flag[k] & (IN_LIST | QUEUED))) list[count++] = k;
      flag[k] |= QUEUED;
    }
    work += 2 * uint64_t(rec->row_end[i] - rec->row_beg[i]);
  }

  // A dual bound of row i replaced; 0 or 1101 when the bounds cross.
  int replaced(int32_t i) {
    if (lo[i] > hi[i] + rec->opt_tol) {
      pre_row_message(env, rec, i, "Dual infeasible due to dual bounds, row '%.255s'.\n");
      return PRE_INFEASIBLE_OR_UNBOUNDED;
    }
    row_dual_changed(i);
    ++tightenings;
    return 0;
  }

  int fix(int32_t j, bool lower) {
    ++changes;
    return pre_record_and_fix(env, rec, j, lower ? pre_kind::at_lower : pre_kind::at_upper,
                              lower ? PRE_AT_LOWER : PRE_AT_UPPER);
  }

  // One column of a sweep.
  int visit(int32_t j) {
    if (rec->col_len[j] < 1) return 0;
    if (rec->mip && rec->col_locks && (rec->col_locks[j] & PRE_LOCK_MOVE)) return 0;
    const bool unbounded_test = !rec->mip || !rec->ctype || rec->ctype[j] == 'C' || rec->ctype[j] == 'c';
    const double l = rec->lb[j], u = rec->ub[j];
    // Bounds D <= sum a_ij pi_i <= W over the column's active rows.
    double D = 0, W = 0;
    bool dinf = false, winf = false;
    for (int64_t p = rec->col_beg[j]; p < rec->col_end[j]; ++p) {
      const int32_t i = rec->row_ind[p];
      if (rec->row_len[i] <= 0) continue;
      if (!row_init[i])
        if (int st = init_row(i)) return st;
      const double a = rec->col_val[p];
      const double dlow = a > 0 ? lo[i] : hi[i], wup = a > 0 ? hi[i] : lo[i];
      if (std::fabs(dlow) >= INF)
        dinf = true;
      else if (!dinf)
        D += a * dlow * (a * dlow > 0 ? DOWN : UP);
      if (std::fabs(wup) >= INF)
        winf = true;
      else if (!winf)
        W += a * wup * (a * wup > 0 ? UP : DOWN);
      work += 4;
    }
    const double c = rec->obj[j] * rec->obj_sense;
    const double M = dinf ? INF : c - D, L = winf ? -INF : c - W;
    const double tol = rec->opt_tol;
    if (unbounded_test && ((L > tol && l <= -INF) || (M < -tol && u >= INF))) {
      pre_col_message(env, rec, j, "Primal unbounded due to dual bounds, variable '%.255s'.\n");
      return PRE_INFEASIBLE_OR_UNBOUNDED;
    }
    if (l > -INF && L > tol) return fix(j, true);
    if (u < INF && M < -tol) return fix(j, false);
    if (rec->col_len[j] < 2 || !unbounded_test) return 0;
    double Lrun = L;
    for (int64_t p = rec->col_beg[j]; p < rec->col_end[j]; ++p) {
      const int32_t i = rec->row_ind[p];
      if (rec->row_len[i] <= 0) continue;
      const double a = rec->col_val[p];
      if (u >= INF && M >= 0 && M < INF) {
        // The reduced cost must not be negative.
        if (a > PRE_ZERO) {
          const double cand = M / a + lo[i];
          if (hi[i] - cand > (std::fabs(hi[i]) + 1) * 1e-6) {
            if (Lrun > -INF) Lrun += a * (hi[i] - cand);
            hi[i] = cand;
            if (int st = replaced(i)) return st;
          }
        } else if (a < -PRE_ZERO) {
          const double cand = M / a + hi[i];
          if (cand - lo[i] > (std::fabs(lo[i]) + 1) * 1e-6) {
            if (Lrun > -INF) Lrun += a * (lo[i] - cand);
            lo[i] = cand;
            if (int st = replaced(i)) return st;
          }
        }
      } else if (l <= -INF && L > -INF && L <= 0) {
        // The reduced cost must not be positive.
        if (a < -PRE_ZERO) {
          const double cand = L / a + lo[i];
          if (hi[i] - cand > (std::fabs(hi[i]) + 1) * 1e-6) {
            hi[i] = cand;
            if (int st = replaced(i)) return st;
          }
        } else if (a > PRE_ZERO) {
          const double cand = L / a + hi[i];
          if (cand - lo[i] > (std::fabs(lo[i]) + 1) * 1e-6) {
            lo[i] = cand;
            if (int st = replaced(i)) return st;
          }
        }
      }
    }
    return 0;
  }

  int run() {
    const int32_t n = rec->ncols, m = rec->nrows;
    if (rec->pending_state != PRE_LISTS_OFF && rec->cycle_col_snapshot < n) {
      // The columns changed since the last cycle; rows are set up when a
      // listed column first meets them.
      for (int32_t k = 0; k < rec->cycle_col_snapshot; ++k) {
        const int32_t j = rec->cycle_col_list[k];
        if (flag[j] & IN_LIST) continue;
        list[count++] = j;
        flag[j] = IN_LIST;
      }
      work += uint64_t(rec->cycle_col_snapshot) + 1;
    } else {
      for (int32_t i = 0; i < m; ++i)
        if (rec->row_len[i] >= 0)
          if (int st = init_row(i)) return st;
      for (int32_t j = 0; j < n; ++j) {
        list[count++] = j;
        flag[j] = IN_LIST;
      }
    }
    int quiet = 0;
    while (count > 0) {
      changes = tightenings = 0;
      const int32_t sweep = count;
      for (int32_t k = 0; k < sweep; ++k)
        if (int st = visit(list[k])) return st;
      // The queued columns, in list order, form the next sweep.
      int32_t next = 0;
      for (int32_t k = 0; k < count; ++k) {
        const int32_t j = list[k];
        if (flag[j] & QUEUED) {
          list[next++] = j;
          flag[j] = IN_LIST;
        } else {
          flag[j] = 0;
        }
      }
      count = next;
      work += uint64_t(sweep) + 1;
      if (changes == 0 && (tightenings == 0 || ++quiet >= QUIET_SWEEPS)) break;
    }
    return 0;
  }
};

}  // namespace

int pre_dual_bound_reductions(vntenv *env, presolvestate *rec) {
  dual_bounds db{env, rec};
  int st = 0;
  if (db.alloc()) st = db.run();  // without working memory the step is skipped
  db.release();
  env_charge(env, db.work);
  return st;
}
