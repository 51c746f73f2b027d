// The kernel run and the factorization driver.
#include "factor/lu_driver.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/env.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "factor/lu_nucleus.h"
#include "problem/prob_predicates.h"

namespace {
constexpr int LU_ABORT_TIME = 11, LU_ABORT_USER = 13, LU_ABORT_DETTIME = 25, LU_TASK_SIGNALLED = ERR_MT_SIGNALLED;

// Statuses that end a factorization at once: limits, user abort, and a
// signalled parallel task.
inline bool is_stop(int st) {
  return st == LU_ABORT_TIME || st == LU_ABORT_USER || st == LU_ABORT_DETTIME || st == LU_TASK_SIGNALLED;
}
}  // namespace

double lu_raise_markowitz(double u) { return u < 0.1 ? 0.1 : std::min(u + 0.1, 0.99999); }

bool lu_memory_retry(vntenv *env, lu_lpview *lp, int st, double g1, double g2, bool *compressed,
                     double *dense_threshold, int *files_compressed) {
  if (st == LU_DENSE_NO_MEMORY) {
    msg_print(env->warnch, "Not enough memory for dense factorization.\n");
    *dense_threshold = 10.0;
    return true;
  }
  if (*compressed || lp->rowfile_growth != g1 || lp->colfile_growth != g2 || !(lp->rowfile_growth > 1.1)) return false;
  msg_print(env->warnch, "Compressing row and column files.\n");
  lp->rowfile_growth = lp->colfile_growth = 1.1;
  *files_compressed = 1;
  *compressed = true;
  return true;
}

template <class V, class P>
int lu_markowitz_factor_t(vntenv *env, lu_lpview *lp, const int *list, int count, double u, double tol, int selection,
                          double *ratio_out, int *rdone, int *pdone, detclock *clock) {
  auto *f = static_cast<lufactor<V, P> *>(lp->factor);
  const int m = lp->m;
  f->tick_valid = 0;
  if (count < 0 || count > m) return LU_NO_MEMORY;
  lu_kernel<V, P> k{};
  int64_t net_fill = 0;
  uint64_t end_ticks = 0;
  V *dense = nullptr;
  bool dense_own = false;
  int st = lu_kernel_setup(&k, lp, list, count, tol, clock);
  if (!st) st = lu_kernel_nucleus_setup(&k);
  if (!st) {
    dense = f->work_a;
    if (k.n > m) {
      dense = lu_alloc<V>(k.n);
      dense_own = true;
      if (!dense) st = LU_NO_MEMORY;
    }
  }
  bool nucleus_ran = false;
  if (!st) {
    // The dense block works on a square block only: it never starts while
    // more positions than rows are active.
    const bool dense_allowed = count == m;
    st = lu_nucleus_eliminate(&k, env, lp, u, tol, dense, dense_allowed, &net_fill);
    nucleus_ran = true;
    const int a = f->singleton_order == 1 ? 0 : f->row_singleton_steps;
    const int b = f->col_singleton_steps;
    lu_set_lcol_lengths<V, P>(a, b, k.npiv, f->lcol_end, k.pcount, f->row_pivot_step, f->pivot_col, clock);
    if (f->singleton_order != 1) f->col_singleton_steps = 0;
    if (!st && k.npiv < count && dense_allowed) st = lu_dense_factor(&k, lp, tol, &net_fill, selection);
  }
  if (!st && nucleus_ran && k.npiv < count) st = LU_SINGULAR;
  if (!st) {
    f->lu_nnz = P(k.h + net_fill);
    f->fill_sum = double(f->lu_nnz);
    f->avg_update_cost = 1e75;
    f->net_fill = double(f->lu_nnz) - double(m);
  }
  if (!st && !selection) st = lu_layout(&k, lp, net_fill, &end_ticks);
  // Pivot-ratio test. Only a success or a singular basis may turn into
  // 9009: a stop, a memory failure or another error is kept as it is.
  if (!selection && k.own) {
    const int np = st == 0 ? count : k.npiv;
    long double big = 1, small = 1;
    for (int s = 0; s < np; ++s) {
      const long double a = std::fabs((long double)f->inv_pivot[s]);
      if (a > big)
        big = a;
      else
        small = std::min(small, a);
    }
    const double R = double(big / small);
    end_ticks += uint64_t(np) + 1;
    if (ratio_out) {
      *ratio_out = R;
    } else if (st == 0 || st == LU_SINGULAR) {
      if ((R > 1e9 && u < 0.1) || (R > 1e10 && u < 0.2) || (R > 1e11 && u < 0.3) || (R > 1e12 && u < 0.5) ||
          (R > 1e13 && u < 0.9999899999))
        st = LU_PIVOTS_UNEQUAL;
    }
  }
  if (rdone && k.rdone)
    for (int r = 0; r < m; ++r) rdone[r] = k.rdone[r];
  if (pdone && k.pdone)
    for (int p = 0; p < count; ++p) pdone[p] = k.pdone[p];
  f->serial = 0;
  if (st == 0 && !selection) {
    f->factored = 1;
    f->serial = lu_next_serial();
  } else if (st == LU_NO_MEMORY) {
    // Release the factor storage so that a retry allocates it anew.
    mem_free(&f->lsep_index);
    mem_free(&f->lsep_value);
    lu_eta_set_entrycap(&f->etas, 0);
    mem_free(&f->ucol_index);
    mem_free(&f->ucol_value);
    mem_free(&f->lrow_start);
    mem_free(&f->lrow_end);
    mem_free(&f->lrow_index);
    mem_free(&f->lrow_value);
    mem_free(&f->rowfile_index);
    mem_free(&f->rowfile_value);
    f->l_index = nullptr;
    f->l_value = nullptr;
    f->ucol_capacity = f->ucol_limit = f->rowfile_capacity = f->lrow_capacity = 0;
    f->rowfile_room = 0;
    lu_discard_factor_t<V, P>(lp);
  } else {
    lu_discard_factor_t<V, P>(lp);
  }
  if (dense_own) mem_free(&dense);
  lu_kernel_release(&k);
  detclock_charge(clock, end_ticks);
  return st;
}

int lu_markowitz_factor(vntenv *env, lu_lpview *lp, const int *list, int count, double u, double tol, int selection,
                        double *ratio_out, int *rdone, int *pdone, detclock *clock) {
  return lu_visit(lp->factor, [&](auto *f) {
    using F = std::remove_pointer_t<decltype(f)>;
    return lu_markowitz_factor_t<typename F::value_type, typename F::pos_type>(env, lp, list, count, u, tol, selection,
                                                                               ratio_out, rdone, pdone, clock);
  });
}

namespace {

// a[i] = a[order[i]] for the m positions, through the scratch array.
template <class T> void permute_positions(T *a, const int *order, double *scratch, int m) {
  for (int i = 0; i < m; ++i) scratch[i] = double(a[i]);
  for (int i = 0; i < m; ++i) a[i] = T(scratch[order[i]]);
}

// Positions 0..m-1 ordered by head[], ties by position (the order a stable
// sort gives): a least-significant-digit radix sort of 11 bits a pass, which
// on the large sparse bases costs a fraction of a comparison sort. scratch
// holds m ints. Heads below zero take the comparison sort.
void order_by_head(const int *head, int m, int *order, int *scratch) {
  int top = 0;
  bool negative = false;
  for (int i = 0; i < m; ++i) {
    top = std::max(top, head[i]);
    negative = negative || head[i] < 0;
  }
  std::iota(order, order + m, 0);
  if (negative) {
    std::sort(order, order + m, [&](int a, int c) { return head[a] < head[c] || (head[a] == head[c] && a < c); });
    return;
  }
  constexpr int bits = 11, buckets = 1 << bits;
  int *src = order, *dst = scratch;
  for (int shift = 0; shift == 0 || (shift < 32 && (top >> shift) != 0); shift += bits) {
    int count[buckets + 1] = {};
    for (int i = 0; i < m; ++i) ++count[((head[src[i]] >> shift) & (buckets - 1)) + 1];
    for (int d = 0; d < buckets; ++d) count[d + 1] += count[d];
    for (int i = 0; i < m; ++i) dst[count[(head[src[i]] >> shift) & (buckets - 1)]++] = src[i];
    std::swap(src, dst);
  }
  if (src != order) std::copy(src, src + m, order);
}

}  // namespace

void lu_sort_basis_order(lu_basis *b, int *iwork, double *dwork, detclock *clock) {
  const int m = b->m;
  // dwork is free until the permutations below: m doubles hold m ints.
  order_by_head(b->head, m, iwork, reinterpret_cast<int *>(dwork));
  permute_positions(b->head, iwork, dwork, m);
  permute_positions(b->x, iwork, dwork, m);
  // The dual simplex's position marks follow their variables; the rows its
  // pricing passed over are offered again.
  if (int32_t *mark = b->run ? b->run->positions_move(b) : nullptr) permute_positions(mark, iwork, dwork, m);
  detclock_charge(clock, 4 * uint64_t(m) + 2 + 5 * uint64_t(m) + 2 + uint64_t(m) + 1);
  if (b->w) {
    permute_positions(b->w, iwork, dwork, m);
    detclock_charge(clock, 2 * uint64_t(m) + 1);
  }
}

namespace {

// The basis was found singular in double precision and the caller asked for
// a retry in extended precision before a repair (never leaves the driver).
constexpr int LU_WANTS_EXTENDED = 9012;

template <class V, class P>
int factor_basis_body(vntenv *env, lu_lpview *lp, lu_basis *b, double *markowitz, int in_simplex, double *ratio_out,
                      double tol) {
  auto *f = static_cast<lufactor<V, P> *>(lp->factor);
  detclock *clock = env_clock(env);
  const int m = lp->m;
  const bool display = param_get_intval(env, PRM_SIMDISPLAY) != 0;
  // 1.
  const double g1 = lp->rowfile_growth, g2 = lp->colfile_growth;
  // The timing rule counts the work of this factorization from here.
  const uint64_t tick_base = clock->count;
  // 4.
  f->updates_at_factor = f->updates;
  lu_eta_clear(&f->etas);
  f->updates = 0;
  // 5. Basis sort, with the record's work arrays.
  if (param_get_intval(env, PRM_LU_BASIS_SORT) >= 0 &&
      double(b->iterations - f->last_sort_iteration) > 0.1 * double(m) + 50) {
    lu_sort_basis_order(b, reinterpret_cast<int *>(f->work_f), reinterpret_cast<double *>(f->work_a), clock);
    f->last_sort_iteration = b->iterations;
  }
  // Pivot flags for the repair.
  int *rdone = static_cast<int *>(mem_alloc(size_t(2 * int64_t(m) + 1) * sizeof(int)));
  if (!rdone) {
    f->row_spike.count = f->col_spike.count = 0;
    return LU_NO_MEMORY;
  }
  int *pdone = rdone + m;
  auto run = [&]() {
    return lu_markowitz_factor_t<V, P>(env, lp, b->head, m, *markowitz, tol, 0, ratio_out, rdone, pdone, clock);
  };
  // 6.
  int st = run();
  // 7. Status loop.
  int repairs = 0;
  bool compressed = false, moved = false, loop_done = st == 0;
  auto raise = [&]() {
    const double old = *markowitz;
    *markowitz = lu_raise_markowitz(old);
    if (b->iterations != 0 && std::fabs(*markowitz - old) > 0.01) moved = true;
    return *markowitz != old;
  };
  while (st != 0) {
    if (is_stop(st)) break;
    if (st == LU_NO_MEMORY || st == LU_DENSE_NO_MEMORY) {
      if (!lu_memory_retry(env, lp, st, g1, g2, &compressed, &f->dense_threshold, &f->files_compressed)) break;
    } else if (st == LU_PIVOTS_UNEQUAL) {
      // A raise that no longer changes the threshold cannot help.
      if (!raise()) break;
    } else {
      if (b->qp_state) {
        ++b->singular_count;
        st = LU_STATUS_REPAIRED;
        break;
      }
      // Cancellation in double precision may hide a pivot the basis has: the
      // head is left as it is for a factorization in extended precision.
      if (repairs == 0 && b->extend_on_singular && !f->extended) {
        st = LU_WANTS_EXTENDED;
        break;
      }
      if (repairs == 0 && in_simplex) {
        if (b->singular_count++ >= b->singular_limit) break;
        raise();
        if (display) msg_print(env->warnch, "Repairing basis singularity.\n");
      }
      if (lu_repair_singular(env, b, rdone, pdone, in_simplex, clock)) {
        st = LU_NO_MEMORY;
        break;
      }
      ++repairs;
    }
    st = run();
    if (st == 0 || repairs >= 10) {
      loop_done = true;
      break;
    }
  }
  // 8.
  if (loop_done) detclock_charge(clock, uint64_t(repairs) + 1);
  // 9.
  if (moved && display) msg_print(env->warnch, "Markowitz threshold set to %g\n", *markowitz);
  // 10.
  mem_free(&rdone);
  // 11.
  if (st == 0) {
    ++b->factor_count;
    // The timing rule's estimate counts the factor's entries. A nucleus
    // that fills costs the elimination many times those (qap12 12 to 25
    // times, pilot87 31; dfl001, ken-13, stocfor3 about once): there the
    // rule also measures the work on the tick clock. The LPs of a MIP
    // search keep the estimate alone: the rule was measured on LPs.
    f->tick_valid = !detclock_is_dummy(clock) && f->elimination_work > LU_MEASURED_WORK * double(f->lu_nnz) &&
                    !(b->simplex && prob_serves_mip_search(b->simplex));
    f->tick_base = tick_base;
    if (repairs > 0) st = LU_STATUS_REPAIRED;
  }
  // 12.
  f->row_spike.count = f->col_spike.count = 0;
  return st;
}

}  // namespace

int lu_factor_basis(vntenv *env, lu_lpview *lp, lu_basis *b, double *markowitz, int in_simplex, double *ratio_out,
                    double singular_tol) {
  for (;;) {
    int extended = 0, narrow = 0;
    lu_variant_flags(env, lp, &extended, &narrow);
    const int st = lu_dispatch(extended, narrow, [&](auto *typed) {
      using F = std::remove_pointer_t<decltype(typed)>;
      return factor_basis_body<typename F::value_type, typename F::pos_type>(env, lp, b, markowitz, in_simplex,
                                                                             ratio_out, singular_tol);
    });
    if (st == LU_WANTS_EXTENDED) {
      // Converted once: a basis singular in extended precision too is
      // repaired by the retry.
      b->extend_on_singular = 0;
      if (const int cst = lu_convert_to_long_double(env, lp)) return cst;
      continue;
    }
    if (st != LU_NO_MEMORY || !narrow) return st;
    const int cst = lu_convert_to_wide_positions(env, lp);
    if (cst) return cst;
  }
}

#define LU_DRIVER_INST(V, P)                                                                                       \
  template int lu_markowitz_factor_t<V, P>(vntenv *, lu_lpview *, const int *, int, double, double, int, double *, \
                                           int *, int *, detclock *);
LU_FOR_EACH_VARIANT(LU_DRIVER_INST)
