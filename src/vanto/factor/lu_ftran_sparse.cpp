// Sparse FTRAN of work vectors and the column spike: each stage chooses per
// call between a heap-ordered hypersparse sweep and a plain sweep.
#include "base/util_scatter.h"
#include "factor/lu_solve.h"

namespace {

inline bool nonzero(double v) { return !(v == 0.0); }  // a NaN counts as nonzero

// The index is appended without a test for repeats, so a column may be added only once per solve.
// The sweeps below meet this because they finish each position once.
template <class V> inline void x_append(workvec *x, int j, V v) {
  x->val[j] = double(v);
  x->ind[x->count++] = j;
}

// L-and-etas stage; with a counting policy the work goes to wk and the
// counted tick model is charged.
template <class Cnt, class V, class P>
void ftran_lower_t(lufactor<V, P> *F, const packedvec *a, int *list, int *count, Cnt &wk, detclock *clock, V *wb) {
  // Takes rows in and gives step values out: results land in wb, their steps in list[0..*count),
  // with mark set for them. On entry wb, work_c and both mark arrays must be zero, and the rows of
  // a distinct, since a repeat would overwrite the earlier value. The L stage leaves work_c, rmark
  // and the heap empty again; wb and mark stay filled for the caller to consume and clear.
  const int m = F->m, n = a->len, lt = F->col_singleton_steps;
  intheap *h = &F->heap;
  V *wc = F->work_c;
  int *mark = F->mark_a, *rmark = F->mark_b;
  h->count = 0;
  int cnt = 0;
  // Heap order pays only for very few entries: with m = 10000, 199 entries take the heap and 200
  // the plain sweep, as 50 * 200 is no longer below m.
  const bool hyper = !F->high_fill && double(m) > 50.0 * double(n);
  int s0 = m;
  for (int i = 0; i < n; ++i) {
    const int row = a->ind[i];
    const int s = F->row_pivot_step[row];
    // Steps below lt need no elimination, so their value is final after the pivot multiplication
    // and goes straight to the list. The others wait in work_c, indexed by row and not by step.
    if (s < lt) {
      wb[s] = F->inv_pivot[s] * V(a->val[i]);
      mark[s] = 1;
      list[cnt++] = s;
      continue;
    }
    wc[row] = V(a->val[i]);
    if (!hyper) {
      // Without the heap, only the smallest pending step matters: the plain sweep starts there and
      // skips the zeros it meets.
      s0 = std::min(s0, s);
    } else if (!rmark[row]) {
      rmark[row] = 1;
      lu_minheap_push(h, s);
    }
  }
  uint64_t ticks = (Cnt::on && !hyper ? 5 : 6) * uint64_t(n) + 1;
  if (hyper) {
    s0 = m;
    if (h->count > 0) {
      uint64_t added = 0, work = 0;
      for (;;) {
        // The smallest step comes first because L entries update rows of later steps; its value is
        // therefore final when popped. rmark keeps a row from being queued twice while it is
        // pending.
        const int s = lu_minheap_pop(h);
        const int i = F->pivot_row[s];
        rmark[i] = 0;
        const V t = wc[i];
        // Updates can cancel exactly. Such a row was queued, but it spreads nothing and is not
        // listed.
        if (nonzero(double(t))) {
          wc[i] = V(0);
          for (P e = F->lcol_start[s]; e < F->lcol_end[s]; ++e) {
            const int i2 = F->l_index[e];
            wc[i2] += F->l_value[e] * t;
            if (!rmark[i2]) {
              rmark[i2] = 1;
              lu_minheap_push(h, F->row_pivot_step[i2]);
            }
          }
          wb[s] = F->inv_pivot[s] * t;
          mark[s] = 1;
          list[cnt++] = s;
          ++added;
          work += uint64_t(F->lcol_end[s] - F->lcol_start[s]) + 1;
        }
        if (h->count == 0) break;
        // Compares the pending steps with the range still ahead: with m = 10000 and smallest step
        // 9000, 20 pending steps are enough to leave the heap, since 50 * 20 reaches the 1000
        // steps left.
        if (50 * int64_t(h->count) >= int64_t(m) - h->keys[0]) {
          // Hand-over: the plain sweep goes on from the smallest pending step.
          for (int q = 0; q < h->count; ++q) rmark[F->pivot_row[h->keys[q]]] = 0;
          s0 = h->keys[0];
          ticks += 3 * uint64_t(h->count) + 1;
          h->count = 0;
          break;
        }
      }
      wk.add(work);
      ticks += Cnt::on ? 4 * work + 10 * added + 1 : 9 * added + lu_lterm(F, 4, int64_t(added)) + 2;
    }
  }
  // Plain sweep from s0; it neither clears work_c nor marks as it goes.
  const int first = cnt;
  // When the heap ran dry, s0 is still m and this loop does nothing. After a hand-over it finds
  // the pending rows by their nonzero values in work_c, so the dropped keys are not needed.
  for (int s = s0; s < m; ++s) {
    const V t = wc[F->pivot_row[s]];
    if (!nonzero(double(t))) continue;
    for (P e = F->lcol_start[s]; e < F->lcol_end[s]; ++e) wc[F->l_index[e]] += F->l_value[e] * t;
    wb[s] = t * F->inv_pivot[s];
    list[cnt++] = s;
    wk.add(uint64_t(F->lcol_end[s] - F->lcol_start[s]) + 1);
  }
  const uint64_t d = uint64_t(cnt - first);
  // Only steps found by the plain sweep need this pass; the heap loop and the singleton steps set
  // their marks as they went. It must precede the etas, which receive mark and list, and it
  // restores work_c to zero for the next solve.
  for (int q = first; q < cnt; ++q) {
    mark[list[q]] = 1;
    wc[F->pivot_row[list[q]]] = V(0);
  }
  ticks += 5 * d + lu_lterm(F, 3, int64_t(d)) + 2 * uint64_t(m - s0) + 2 + 3 * d + 1;
  if constexpr (Cnt::on)
    wk.add(uint64_t(lu_eta_apply_sparse_counted(&F->etas, wb, mark, list, &cnt, clock)));
  else
    lu_eta_apply_sparse(&F->etas, wb, mark, list, &cnt, clock);
  detclock_charge(clock, ticks);
  *count = cnt;
}

// On entry keys[0..*count) holds the kept U positions, all marked, and *start the highest of them.
// On return *start is -1 if x is complete; otherwise it is the position from which the plain sweep
// must go on, with the unfinished values still in wb. *count becomes the number of entries
// appended to x. Marks are clear either way.
template <class Cnt, class V, class P>
void ftran_upper_sparse_t(lufactor<V, P> *F, workvec *x, int *start, int *count, Cnt &wk, detclock *clock, V *wb) {
  const double tol = lu_solve_traits<V, P>::tol;
  const int m = F->m, ut = F->u_free_steps, n = *count, M = *start;
  int *mark = F->mark_a, *keys = F->heap.keys;
  intheap *h = &F->heap;
  const int x0 = x->count;
  // An empty list comes here too, with M = -1, and appends nothing.
  if (M < ut) {
    // No listed position has a U column: copy the kept values.
    for (int i = 0; i < n; ++i) {
      const int p = keys[i], s = F->step_row[p];
      mark[s] = 0;
      const V v = wb[s];
      if (lu_keep(v, tol)) x_append(x, F->pivot_col[p], v);
      wb[s] = V(0);
    }
    *start = -1;
    *count = x->count - x0;
    detclock_charge(clock, 8 * uint64_t(n) + 1);
    return;
  }
  // *start keeps M, so the caller sweeps the whole range. For M = 3000 this happens from 100
  // listed positions on.
  if (double(M) <= 30.0 * double(n)) {
    // Dense enough: the plain U stage does all the work from M.
    for (int i = 0; i < n; ++i) mark[F->step_row[keys[i]]] = 0;
    *count = 0;
    detclock_charge(clock, 3 * uint64_t(n) + 1);
    return;
  }
  // Heap form. Positions below u_trivial are parked at the top end of the
  // key array; the list's own parked positions pass through x's free tail.
  h->count = 0;
  // The heap is built in the front of the same array that is being read. That is sound because it
  // holds at most i + 1 keys after entry i, but parked keys written to the top end now could
  // overwrite entries not yet read, hence the detour.
  int *tmp = x->ind + x->count;
  int f = 0;
  for (int i = 0; i < n; ++i) {
    const int p = keys[i];
    if (p < ut)
      tmp[f++] = p;
    else
      lu_maxheap_push(h, p);
  }
  // The heap grows up from 0 and the parked keys grow down from m. The marks let a position into
  // only one of them, and only once, so together they hold at most m keys and cannot meet.
  int low = m - f;
  for (int i = 0; i < f; ++i) keys[low + i] = tmp[i];
  uint64_t ticks = 3 * uint64_t(n) + 2 * uint64_t(f) + 1;
  bool handed = false;
  if (h->count == 0) {
    ticks += 1;
  } else {
    uint64_t k = 0;
    for (;;) {
      // The largest position goes first, since a U column updates only lower positions; the value
      // is final when popped.
      const int p = lu_maxheap_pop(h);
      const int s = F->step_row[p];
      mark[s] = 0;
      const V v = wb[s];
      wb[s] = V(0);
      // A value below the tolerance is dropped: wb is already zero here, and its column is not
      // applied.
      if (!lu_keep(v, tol)) {
        if (h->count == 0) break;
        continue;
      }
      const int j = F->pivot_col[p];
      // At p = 1000 a column of 50 entries is long enough to stop, as it could reach a twentieth
      // of the positions below.
      if (double(F->ucol_end[j] - F->ucol_start[j]) >= double(p) / 20.0) {
        // A long column: put p back on top and hand over.
        wb[s] = v;
        // The old top moves to the end and p takes its place, without sifting. Heap order may be
        // lost, which is harmless: from here on only keys[0] and the set of keys are used.
        keys[h->count] = h->count > 0 ? keys[0] : p;
        keys[0] = p;
        ++h->count;
        handed = true;
        break;
      }
      x_append(x, j, v);
      ++k;
      wk.add(uint64_t(F->ucol_end[j] - F->ucol_start[j]) + 1);
      for (P e = F->ucol_start[j]; e < F->ucol_end[j]; ++e) {
        const int s2 = F->ucol_index[e];
        wb[s2] -= F->ucol_value[e] * v;
        // A marked step is already queued or parked, so only its value changes.
        if (!mark[s2]) {
          mark[s2] = 1;
          const int p2 = F->row_step[s2];
          if (p2 < ut)
            keys[--low] = p2;
          else
            lu_maxheap_push(h, p2);
        }
      }
      if (h->count == 0) break;
      // The same one-in-twenty rule for the queue: 50 pending positions under a top of 1000 end
      // the heap form.
      if (20.0 * double(h->count) >= double(keys[0])) {
        handed = true;
        break;
      }
    }
    ticks += 11 * k + lu_uterm(F, 5.0, int64_t(k)) + 3;
  }
  const int parked = m - low;
  if (handed) {
    // The plain sweep finds its work by the values in wb, so marks of queued and parked steps can
    // go. Left set, they would keep those steps from being queued in a later solve.
    for (int i = 0; i < h->count; ++i) mark[F->step_row[keys[i]]] = 0;
    for (int i = low; i < m; ++i) mark[F->step_row[keys[i]]] = 0;
    *start = keys[0];
    ticks += 3 * uint64_t(h->count) + 1 + 3 * uint64_t(parked) + 1;
  } else {
    // Parked positions have no U column to apply, so their values are final and any order will do.
    for (int i = low; i < m; ++i) {
      const int p = keys[i], s = F->step_row[p];
      mark[s] = 0;
      const V v = wb[s];
      if (lu_keep(v, tol)) x_append(x, F->pivot_col[p], v);
      wb[s] = V(0);
    }
    *start = -1;
    ticks += 8 * uint64_t(parked) + 1;
  }
  *count = x->count - x0;
  detclock_charge(clock, ticks);
}

template <class Cnt, class V, class P>
void ftran_upper_dense_t(lufactor<V, P> *F, workvec *x, int S, Cnt &wk, detclock *clock, V *wb) {
  lu_upper_plain<V, P, Cnt> u{F, x, wb, S, wk};
  u.run(clock);
}

// Sparse FTRAN with or without leaving the column spike, on step values wb,
// up to its plain U stage: returns the position that stage runs from (-1:
// none).
template <class Cnt, class V, class P>
int ftran_sparse_head(lufactor<V, P> *F, workvec *x, const packedvec *a, bool spike, Cnt &wk, detclock *clock, V *wb) {
  // Filters the L result once, and from that pass builds the spike, the U position list and the
  // start position. The spike is copied here because the U stage then changes and clears wb.
  const double tol = lu_solve_traits<V, P>::tol;
  util_workvec_clear(x, clock);
  int *list = F->col_spike.index;
  int n = 0;
  ftran_lower_t(F, a, list, &n, wk, clock, wb);
  int *mark = F->mark_a, *keys = F->heap.keys;
  int M = -1, kept = 0, nu = 0;
  for (int i = 0; i < n; ++i) {
    const int s = list[i];
    const V v = wb[s];
    const bool keep = lu_keep(v, tol);
    if (keep) {
      const int p = F->row_step[s];
      M = std::max(M, p);
      // The heap is empty after the L stage, so its key array can carry the position list to the U
      // stage.
      if (!F->high_fill) keys[nu++] = p;
      if (spike) {
        // list is this same index array; kept does not pass i, so compacting in place overwrites
        // no unread entry.
        F->col_spike.index[kept] = s;
        F->col_spike.value[kept] = v;
      }
      ++kept;
    } else {
      wb[s] = V(0);
    }
    // Kept steps stay marked for the hypersparse U stage only.
    if (F->high_fill || !keep) mark[s] = 0;
  }
  // Without a spike the index array still holds the raw step list, so the count is set to 0 to
  // keep it from being read as one.
  F->col_spike.count = spike ? kept : 0;
  detclock_charge(clock, (spike ? (F->high_fill ? 5 : 6) : 4) * uint64_t(n) + 1);
  int start = M;
  if (!F->high_fill) {
    int cnt = nu;
    ftran_upper_sparse_t(F, x, &start, &cnt, wk, clock, wb);
  }
  return start;
}

template <class Cnt, class V, class P>
void ftran_sparse_any(lufactor<V, P> *F, workvec *x, const packedvec *a, bool spike, Cnt &wk, detclock *clock) {
  const int start = ftran_sparse_head(F, x, a, spike, wk, clock, F->work_b);
  // A start of -1 means that nothing was kept or that the hypersparse stage finished x.
  if (start >= 0) ftran_upper_dense_t(F, x, start, wk, clock, F->work_b);
}

}  // namespace

template <class V, class P>
void lu_ftran_lower(lufactor<V, P> *F, const packedvec *a, int *list, int *count, detclock *clock) {
  lu_nocount none;
  ftran_lower_t(F, a, list, count, none, clock, F->work_b);
}
template <class V, class P>
void lu_ftran_upper_sparse(lufactor<V, P> *F, workvec *x, int *start, int *count, detclock *clock) {
  lu_nocount none;
  ftran_upper_sparse_t(F, x, start, count, none, clock, F->work_b);
}
template <class V, class P> void lu_ftran_upper_dense(lufactor<V, P> *F, workvec *x, int S, detclock *clock) {
  lu_nocount none;
  ftran_upper_dense_t(F, x, S, none, clock, F->work_b);
}
// Adds to *work, so the caller must set it beforehand; lu_ftran_spike_packed overwrites its count
// instead. The step list is left in the spike's index array, without values or a spike count.
template <class V, class P>
void lu_ftran_lower_counted(lufactor<V, P> *F, const packedvec *a, int *count, uint64_t *work, detclock *clock) {
  lu_count k;
  ftran_lower_t(F, a, F->col_spike.index, count, k, clock, F->work_b);
  *work += k.n;
}
template <class V, class P>
uint64_t lu_ftran_upper_sparse_counted(lufactor<V, P> *F, workvec *x, int *start, int *count, detclock *clock) {
  lu_count k;
  ftran_upper_sparse_t(F, x, start, count, k, clock, F->work_b);
  return k.n;
}
template <class V, class P>
uint64_t lu_ftran_upper_dense_counted(lufactor<V, P> *F, workvec *x, int S, detclock *clock) {
  lu_count k;
  ftran_upper_dense_t(F, x, S, k, clock, F->work_b);
  return k.n;
}

// The caller chooses wb, so the values can wait there while another solve uses work_b. The spike
// count is reset, so this must run before a solve whose spike is to be kept.
template <class V, class P>
int lu_ftran_sparse_head(lufactor<V, P> *F, workvec *z, const packedvec *b, V *wb, detclock *clock) {
  lu_nocount none;
  return ftran_sparse_head(F, z, b, false, none, clock, wb);
}

template <class V, class P> void lu_ftran_sparse(lufactor<V, P> *F, workvec *x, const packedvec *a, detclock *clock) {
  lu_nocount none;
  ftran_sparse_any(F, x, a, false, none, clock);
}

template <class V, class P> void lu_ftran_spike(lufactor<V, P> *F, workvec *x, const packedvec *a, detclock *clock) {
  lu_nocount none;
  ftran_sparse_any(F, x, a, true, none, clock);
}

template <class V, class P>
void lu_ftran_spike_packed(lufactor<V, P> *F, workvec *x, const packedvec *a, uint64_t *count, detclock *clock) {
  lu_count k;
  ftran_sparse_any(F, x, a, true, k, clock);
  *count = k.n;
}

// Stops after L and the etas, so no U stage follows to consume wb and the marks; the loop clears
// both for each listed step, kept or not.
template <class V, class P> void lu_column_spike(lufactor<V, P> *F, const packedvec *a, detclock *clock) {
  const double tol = lu_solve_traits<V, P>::tol;
  int n = 0;
  lu_ftran_lower(F, a, F->col_spike.index, &n, clock);
  V *wb = F->work_b;
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    const int t = F->col_spike.index[i];
    const V v = wb[t];
    if (lu_keep(v, tol)) {
      F->col_spike.index[kept] = t;
      F->col_spike.value[kept++] = v;
    }
    wb[t] = V(0);
    F->mark_a[t] = 0;
  }
  F->col_spike.count = kept;
  detclock_charge(clock, 3 * uint64_t(n) + 2 * uint64_t(kept) + 1);
}

#define LU_FTRAN_SPARSE_INST(V, P)                                                                                \
  template void lu_ftran_lower<V, P>(lufactor<V, P> *, const packedvec *, int *, int *, detclock *);              \
  template void lu_ftran_upper_sparse<V, P>(lufactor<V, P> *, workvec *, int *, int *, detclock *);               \
  template void lu_ftran_upper_dense<V, P>(lufactor<V, P> *, workvec *, int, detclock *);                         \
  template void lu_ftran_sparse<V, P>(lufactor<V, P> *, workvec *, const packedvec *, detclock *);                \
  template int lu_ftran_sparse_head<V, P>(lufactor<V, P> *, workvec *, const packedvec *, V *, detclock *);       \
  template void lu_ftran_spike<V, P>(lufactor<V, P> *, workvec *, const packedvec *, detclock *);                 \
  template void lu_column_spike<V, P>(lufactor<V, P> *, const packedvec *, detclock *);                           \
  template void lu_ftran_lower_counted<V, P>(lufactor<V, P> *, const packedvec *, int *, uint64_t *, detclock *); \
  template uint64_t lu_ftran_upper_sparse_counted<V, P>(lufactor<V, P> *, workvec *, int *, int *, detclock *);   \
  template uint64_t lu_ftran_upper_dense_counted<V, P>(lufactor<V, P> *, workvec *, int, detclock *);             \
  template void lu_ftran_spike_packed<V, P>(lufactor<V, P> *, workvec *, const packedvec *, uint64_t *, detclock *);
// The template bodies are in this .cpp, so a variant absent from the list would leave its callers
// with unresolved symbols at link time.
LU_FOR_EACH_VARIANT(LU_FTRAN_SPARSE_INST)
