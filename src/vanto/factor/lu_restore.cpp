// Restoring a saved factor record: the problem's record becomes a copy of
// the saved one, re-using its own arrays where they are large enough.
//
// Ownership: a restored record owns every array it reads. The L file is
// copied with the rest, so the saved record may be changed or freed while
// the restored one is in use, and freeing either never touches the other.
#include <algorithm>
#include <cstring>

#include "base/env.h"
#include "base/err.h"
#include "factor/lu_update.h"

namespace {

// Tick count of a copy: one per 4-byte word plus one per array.
struct copy_ticks {
  uint64_t t = 0;
  template <class T> void add(int64_t n) {
    if (n > 0) t += uint64_t(n) * ((sizeof(T) >= 16 ? 16 : sizeof(T)) / 4) + 1;
  }
};

template <class T> void copy_n(T *dst, const T *src, int64_t n, copy_ticks *ct) {
  if (n <= 0) return;
  std::memcpy(static_cast<void *>(dst), src, size_t(n) * sizeof(T));
  ct->add<T>(n);
}

// Makes a pair of arrays hold at least `want` entries (index array `extra`
// entries longer). Both are allocated anew when either is absent; they never
// shrink. The contents need not be kept: the caller overwrites them.
template <class A, class B> bool reserve_pair(A **a, B **b, int64_t *have, int64_t want, int64_t extra) {
  if (*a && *b && *have >= want) return true;
  if (!*a || !*b) {
    mem_free(a);
    mem_free(b);
  }
  if (!lu_resize_pair(a, 0, want + extra, b, 0, want + extra)) return false;
  *have = want;
  return true;
}

// End of the L file in its own arrays (the largest end of an L column).
template <class V, class P> int64_t l_extent(const lufactor<V, P> *f) {
  int64_t e = 0;
  for (int s = 0; s < f->m; ++s) e = std::max(e, int64_t(f->lcol_end[s]));
  return e;
}

template <class V, class P> int copy_record(lu_lpview *lp, lufactor<V, P> *d, const lufactor<V, P> *s, copy_ticks *ct) {
  const int m = d->m;
  // 1. Scalars. The spikes are not carried over: a spike belongs to a
  // pending change of the record it was computed for.
  d->size_limit = s->size_limit;
  d->factored = s->factored;
  d->dense_threshold = s->dense_threshold;
  d->files_compressed = s->files_compressed;
  d->high_fill = s->high_fill;
  d->col_singleton_steps = s->col_singleton_steps;
  d->row_singleton_steps = s->row_singleton_steps;
  d->u_free_steps = s->u_free_steps;
  d->basis_nnz = s->basis_nnz;
  d->lu_nnz = s->lu_nnz;
  d->row_spike.count = d->col_spike.count = 0;
  d->spike_pos = -1;
  d->ucol_len = s->ucol_len;
  d->ucol_limit = s->ucol_limit;
  d->rowfile_limit = s->rowfile_limit;
  d->rowfile_last = s->rowfile_last;
  d->updates_at_factor = s->updates_at_factor;
  d->singleton_order = s->singleton_order;
  d->heap.count = 0;
  // 2. Per-row arrays.
  copy_n(d->inv_pivot, s->inv_pivot, m, ct);
  copy_n(d->lcol_start, s->lcol_start, m, ct);
  copy_n(d->lcol_end, s->lcol_end, m, ct);
  copy_n(d->row_pivot_step, s->row_pivot_step, m, ct);
  copy_n(d->row_start, s->row_start, m, ct);
  copy_n(d->row_end, s->row_end, m, ct);
  copy_n(d->row_count, s->row_count, m, ct);
  copy_n(d->pivot_row, s->pivot_row, m, ct);
  copy_n(d->pivot_col, s->pivot_col, m, ct);
  copy_n(d->step_row, s->step_row, m, ct);
  copy_n(d->col_step, s->col_step, m, ct);
  copy_n(d->row_step, s->row_step, m, ct);
  copy_n(d->ucol_start, s->ucol_start, m, ct);
  copy_n(d->ucol_end, s->ucol_end, m, ct);
  copy_n(d->ucol_count, s->ucol_count, m, ct);
  // 3. Shared file: the U row copy, and the L file when it lives there.
  const bool l_shared = s->l_index && s->l_index == s->rowfile_index;
  const bool l_separate = s->l_index && s->lsep_index && s->l_index == s->lsep_index;
  int64_t have = d->rowfile_index && d->rowfile_value ? int64_t(d->rowfile_capacity) : 0;
  const int64_t cap = s->rowfile_capacity;
  if (s->rowfile_index && s->rowfile_value) {
    if (!reserve_pair(&d->rowfile_index, &d->rowfile_value, &have, cap, 1)) return LU_NO_MEMORY;
    d->rowfile_capacity = s->rowfile_capacity;
    d->rowfile_room = d->rowfile_capacity;
    copy_n(d->rowfile_index, s->rowfile_index, int64_t(s->rowfile_limit) + 1, ct);
    copy_n(d->rowfile_value, s->rowfile_value, int64_t(s->rowfile_last) + 1, ct);
    if (l_shared) {
      const int64_t lo = int64_t(s->rowfile_limit) + 1;
      copy_n(d->rowfile_index + lo, s->rowfile_index + lo, cap - lo, ct);
      copy_n(d->rowfile_value + lo, s->rowfile_value + lo, cap - lo, ct);
    }
  } else {
    mem_free(&d->rowfile_index);
    mem_free(&d->rowfile_value);
    d->rowfile_capacity = s->rowfile_capacity;
    d->rowfile_room = 0;
  }
  d->l_index = d->rowfile_index;
  d->l_value = d->rowfile_value;
  // 4. Row copy of L.
  if (s->lrow_index && s->lrow_value) {
    int64_t lh = d->lrow_index && d->lrow_value ? int64_t(d->lrow_capacity) : 0;
    if (!reserve_pair(&d->lrow_index, &d->lrow_value, &lh, int64_t(s->lrow_capacity), 0)) return LU_NO_MEMORY;
    d->lrow_capacity = P(lh);
    copy_n(d->lrow_index, s->lrow_index, int64_t(s->lrow_capacity), ct);
    copy_n(d->lrow_value, s->lrow_value, int64_t(s->lrow_capacity), ct);
  } else {
    mem_free(&d->lrow_index);
    mem_free(&d->lrow_value);
    d->lrow_capacity = 0;
  }
  // 5.
  if (s->lrow_start && s->lrow_end) {
    int64_t lh = d->lrow_start && d->lrow_end ? m : 0;
    if (!reserve_pair(&d->lrow_start, &d->lrow_end, &lh, m, 0)) return LU_NO_MEMORY;
    copy_n(d->lrow_start, s->lrow_start, m, ct);
    copy_n(d->lrow_end, s->lrow_end, m, ct);
  } else {
    mem_free(&d->lrow_start);
    mem_free(&d->lrow_end);
  }
  // 6. Column copy of U.
  if (s->ucol_index && s->ucol_value) {
    int64_t uh = d->ucol_index && d->ucol_value ? int64_t(d->ucol_capacity) : 0;
    if (!reserve_pair(&d->ucol_index, &d->ucol_value, &uh, int64_t(s->ucol_capacity), 0)) return LU_NO_MEMORY;
    d->ucol_capacity = P(uh);
    copy_n(d->ucol_index, s->ucol_index, int64_t(s->ucol_len), ct);
    copy_n(d->ucol_value, s->ucol_value, int64_t(s->ucol_len), ct);
  } else {
    mem_free(&d->ucol_index);
    mem_free(&d->ucol_value);
    d->ucol_capacity = 0;
  }
  d->ucol_limit = s->ucol_limit;
  // 7.
  d->avg_update_cost = s->avg_update_cost;
  d->updates = s->updates;
  d->net_fill = s->net_fill;
  d->fill_sum = s->fill_sum;
  d->basis_nnz_now = s->basis_nnz_now;
  d->l_nnz = s->l_nnz;
  // The copy lives on another clock: its timing falls back on the model.
  d->tick_valid = 0;
  // 8. Update file.
  detclock scratch{};
  const int st = lu_eta_copy(&d->etas, &s->etas, &scratch);
  ct->t += scratch.count;
  if (st) return st;
  lp->eta_entry_hint = int64_t(d->etas.entrycap);
  // 9. An L file in arrays of its own is copied into the copy's own.
  if (l_separate) {
    const int64_t k = l_extent(s);
    mem_free(&d->lsep_index);
    mem_free(&d->lsep_value);
    d->lsep_index = lu_alloc<int>(k);
    d->lsep_value = d->lsep_index ? lu_alloc<V>(k) : nullptr;
    if (!d->lsep_index || !d->lsep_value) {
      mem_free(&d->lsep_index);
      mem_free(&d->lsep_value);
      d->l_index = nullptr;
      d->l_value = nullptr;
      d->factored = 0;
      return LU_NO_MEMORY;
    }
    copy_n(d->lsep_index, s->lsep_index, k, ct);
    copy_n(d->lsep_value, s->lsep_value, k, ct);
    d->l_index = d->lsep_index;
    d->l_value = d->lsep_value;
  } else {
    mem_free(&d->lsep_index);
    mem_free(&d->lsep_value);
  }
  return 0;
}

}  // namespace

template <class V, class P> int lu_eta_copy(etafile<V, P> *d, const etafile<V, P> *s, detclock *clock) {
  copy_ticks ct;
  // 1.
  d->etacount = s->etacount;
  // 2. Per-eta arrays.
  if (s->etamax < 0) {
    mem_free(&d->etapivot);
    mem_free(&d->etastart);
    d->etamax = -1;
    d->autorefactor = 1;
    d->etacount = 0;
  } else if (s->etamax != d->etamax || !d->etapivot || !d->etastart) {
    const bool had = d->etamax >= 0 && d->etapivot && d->etastart;
    const int64_t old = had ? int64_t(d->etamax) + 1 : 0;
    if (!had) {
      mem_free(&d->etapivot);
      mem_free(&d->etastart);
    }
    if (!lu_resize_pair(&d->etapivot, old, int64_t(s->etamax) + 1, &d->etastart, old, int64_t(s->etamax) + 1)) {
      if (!had) {
        d->etamax = -1;
        d->autorefactor = 1;
      }
      d->etacount = 0;
      return LU_NO_MEMORY;
    }
    if (!had) d->etastart[0] = 0;
    d->etamax = s->etamax;
    d->autorefactor = s->autorefactor;
  } else {
    d->autorefactor = s->autorefactor;
  }
  // 3. Entry arrays; they never shrink.
  d->entrymax = std::max(s->entrymax, d->entrycap);
  if (s->entrycap > d->entrycap) {
    const bool had = d->entrycap > 0 && d->etaind && d->etaval;
    if (!had) {
      mem_free(&d->etaind);
      mem_free(&d->etaval);
    }
    const int64_t old = had ? int64_t(d->entrycap) : 0;
    if (!lu_resize_pair(&d->etaind, old, int64_t(s->entrycap), &d->etaval, old, int64_t(s->entrycap))) {
      if (!had) d->entrycap = 0;
      d->etacount = 0;
      return LU_NO_MEMORY;
    }
    d->entrycap = s->entrycap;
  }
  // 4.
  if (s->firstetasize != d->firstetasize) {
    if (s->firstetasize <= 0) {
      mem_free(&d->firsteta);
      d->firstetasize = 0;
    } else {
      int *nf = lu_alloc<int>(s->firstetasize);
      if (!nf) {
        d->etacount = 0;
        return LU_NO_MEMORY;
      }
      mem_free(&d->firsteta);
      d->firsteta = nf;
      d->firstetasize = s->firstetasize;
    }
  }
  // 5.
  if (d->etacount != 0) {
    const int K = d->etacount;
    copy_n(d->etapivot, s->etapivot, int64_t(K) + 1, &ct);
    copy_n(d->etastart, s->etastart, int64_t(K) + 1, &ct);
    copy_n(d->firsteta, s->firsteta, int64_t(s->firstetasize), &ct);
    copy_n(d->etaind, s->etaind, int64_t(s->etastart[K]), &ct);
    copy_n(d->etaval, s->etaval, int64_t(s->etastart[K]), &ct);
  }
  lu_eta_readers_stale(d);
  detclock_charge(clock, ct.t);
  return 0;
}

template <class V, class P>
int lu_copy_factor_t(lu_lpview *lp, lufactor<V, P> *dst, const lufactor<V, P> *src, detclock *clock) {
  if (dst->m != src->m || dst->m != lp->m) return VNTERR_NO_PROBLEM;
  copy_ticks ct;
  const int st = copy_record(lp, dst, src, &ct);
  detclock_charge(clock, ct.t);
  return st;
}

template <class V, class P>
int lu_restore_factor_t(vntenv *env, lu_lpview *lp, const lufactor<V, P> *saved, detclock *clock) {
  using T = lu_traits<V, P>;
  if (saved->m != lp->m) return VNTERR_NO_PROBLEM;
  lufactor_base *cur = lp->factor;
  if (!cur || cur->extended != T::extended || cur->narrow_positions != T::narrow) {
    lu_free_factor(lp);
    const lu_prepare_settings s = env ? lu_settings_from_env(env) : lu_prepare_settings{};
    const int st = lu_prepare_factor_with(s, T::extended, T::narrow, clock, lp);
    if (st) {
      lu_free_factor(lp);
      return st;
    }
  }
  return lu_copy_factor_t(lp, static_cast<lufactor<V, P> *>(lp->factor), saved, clock);
}

int lu_restore_factor(vntenv *env, lu_lpview *lp, const lufactor_base *saved, detclock *clock) {
  return lu_visit(const_cast<lufactor_base *>(saved), [&](auto *s) {
    using F = std::remove_pointer_t<decltype(s)>;
    return lu_restore_factor_t<typename F::value_type, typename F::pos_type>(env, lp, s, clock);
  });
}

#define LU_RESTORE_INST(V, P)                                                                             \
  template int lu_eta_copy<V, P>(etafile<V, P> *, const etafile<V, P> *, detclock *);                     \
  template int lu_copy_factor_t<V, P>(lu_lpview *, lufactor<V, P> *, const lufactor<V, P> *, detclock *); \
  template int lu_restore_factor_t<V, P>(vntenv *, lu_lpview *, const lufactor<V, P> *, detclock *);
LU_FOR_EACH_VARIANT(LU_RESTORE_INST)
