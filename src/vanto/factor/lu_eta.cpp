// Update file application and growth.
#include "factor/lu_eta.h"

#include <algorithm>

namespace {

// Applies eta k forward to v: v[p] = sum of a_i v[j_i] in storage order.
template <class V, class P> inline V eta_dot(const etafile<V, P> *e, int k, const V *v) {
  // v is only read here and the caller stores the result afterwards, so an eta may list its own
  // pivot slot and still sum the old value.
  V sum = V(0);
  for (P i = e->etastart[k]; i < e->etastart[k + 1]; ++i) sum += e->etaval[i] * v[e->etaind[i]];
  return sum;
}

inline bool nonzero(double x) { return !(x == 0.0); }  // NaN counts as nonzero

// mark keeps the list free of duplicates, so list needs room for at most one entry per slot.
template <class V> inline void list_add(int p, int *mark, int *list, int *count) {
  if (!mark[p]) {
    mark[p] = 1;
    list[(*count)++] = p;
  }
}

// ---- readers by slot ----

template <class P> void readers_release_arrays(etareaders<P> *r) {
  // The zeroed sizes make the next readers_sync allocate again, since no positive slot count
  // equals 0, and stale makes it refill the lists.
  mem_free(&r->head);
  mem_free(&r->next);
  mem_free(&r->slot);
  mem_free(&r->eta);
  mem_free(&r->reached);
  r->slots = r->etacap = r->count = 0;
  r->cap = r->entries = 0;
  r->stale = 1;
}

// Brings the readers up to the file's etas; false when they cannot be had
// (no slot count, no memory), and the caller then sums every eta.
template <class V, class P> bool readers_sync(etafile<V, P> *e) {
  const int K = e->etacount, m = e->firstetasize;
  if (m <= 0 || K <= 0 || e->etamax < K) return false;
  etareaders<P> *r = e->readers;
  if (!r) {
    r = static_cast<etareaders<P> *>(mem_calloc(1, sizeof(etareaders<P>)));
    if (!r) return false;
    r->stale = 1;
    e->readers = r;
  }
  // Entry i of the readers is entry i of the file, so next, slot and eta need room for at least T
  // entries.
  const P T = e->etastart[K];
  if (r->slots != m || r->cap < T || r->etacap < K) {
    readers_release_arrays(r);
    // Sized by the file's own capacity, so etas appended within that capacity need no new arrays
    // here.
    const P cap = std::max(T, e->entrycap);
    const int etacap = std::max(K, e->etamax + 1);
    r->head = lu_alloc<P>(m);
    r->next = lu_alloc<P>(int64_t(cap));
    r->slot = lu_alloc<int>(int64_t(cap));
    r->eta = lu_alloc<int>(int64_t(cap));
    // reached must be all zero between passes: calloc starts it so, and forward_from clears each
    // flag when it comes to that eta.
    r->reached = static_cast<unsigned char *>(mem_calloc(size_t(etacap), 1));
    if (!r->head || !r->next || !r->slot || !r->eta || !r->reached) {
      readers_release_arrays(r);
      return false;
    }
    r->slots = m;
    r->cap = cap;
    r->etacap = etacap;
  }
  // The indexed etas must still end where they ended when they were indexed. With count 3 and
  // entries 10, an etastart[3] of 12 means that the file changed underneath, and the lists are
  // rebuilt.
  if (!r->stale && r->count < K && r->entries != e->etastart[r->count]) r->stale = 1;
  if (r->stale) {
    for (int j = 0; j < m; ++j) r->head[j] = -1;
    r->count = 0;
    r->entries = 0;
    r->stale = 0;
  }
  // Each entry goes in at the head of its slot's list, so a list runs from the newest eta to the
  // oldest. The early stop in forward_from and the unlinking in readers_drop_from both rest on
  // this order.
  for (int k = r->count; k < K; ++k)
    for (P i = e->etastart[k]; i < e->etastart[k + 1]; ++i) {
      const int j = e->etaind[i];
      r->slot[i] = j;
      r->eta[i] = k;
      r->next[i] = r->head[j];
      r->head[j] = i;
    }
  // While the last eta is hidden, K can be below count. The readers then keep the hidden eta, and
  // it need not be indexed again after the restore.
  if (r->count < K) {
    r->count = K;
    r->entries = T;
  }
  return true;
}

// Before an eta is stored as eta K: the entries of indexed etas from K on
// leave their lists (newest first, so each is at the head of its list).
template <class V, class P> void readers_drop_from(etafile<V, P> *e, int K) {
  etareaders<P> *r = e->readers;
  if (!r || r->stale || r->count <= K) return;
  // Dropping every eta is left to the rebuild in readers_sync, without a walk over all the
  // entries.
  if (K == 0) {
    r->stale = 1;
    return;
  }
  // The walk uses the readers' own slot and eta copies, not the file, and goes down from the last
  // indexed entry. With entries of etas 0, 0, 1, 2, 2 and K = 1, it unlinks three and leaves
  // entries = 2.
  P i = r->entries;
  while (i > 0 && r->eta[i - 1] >= K) {
    --i;
    r->head[r->slot[i]] = r->next[i];
  }
  r->entries = i;
  r->count = K;
}

// The etas from s on applied forward to the N vectors v, each eta's pivot
// slot listed when one of its sums is not zero. Summed are the etas a listed
// slot reaches through the readers and those whose pivot slot holds a value:
// every term of any other eta is zero, so each of its sums is +0 (the sum
// starts at +0, and +0 plus either zero stays +0), which is what its pivot
// slots get. The walk from a listed slot stops at the first reader older
// than the etas still to come. Without the readers, or when the listed
// slots are about as many as the entries, every eta is summed.
template <int N, class V, class P>
void forward_from(etafile<V, P> *e, int s, V *const *v, int *mark, int *list, int *count) {
  const int K = e->etacount;
  // This also ends the pass when first_eta found no eta at all.
  if (s >= K) return;
  auto add = [&](int p) {
    if (mark[p]) return false;
    mark[p] = 1;
    list[(*count)++] = p;
    return true;
  };
  // All N sums are complete before any pivot slot is written, because the eta may read that same
  // slot.
  auto sum_eta = [&](int k) {
    V sum[N];
    for (int n = 0; n < N; ++n) sum[n] = V(0);
    for (P i = e->etastart[k]; i < e->etastart[k + 1]; ++i)
      for (int n = 0; n < N; ++n) sum[n] += e->etaval[i] * v[n][e->etaind[i]];
    const int p = e->etapivot[k];
    bool live = false;
    for (int n = 0; n < N; ++n) {
      v[n][p] = sum[n];
      live = live || nonzero(double(sum[n]));
    }
    return live;
  };
  // Nine listed slots against 20 remaining entries (18 < 20) take the sparse way; ten do not. The
  // readers come last in the test, so they are brought up to date only when they will be used.
  const bool sparse = 2 * int64_t(*count) < int64_t(e->etastart[K] - e->etastart[s]) && readers_sync(e);
  if (!sparse) {
    for (int k = s; k < K; ++k)
      if (sum_eta(k)) add(e->etapivot[k]);
    return;
  }
  etareaders<P> *r = e->readers;
  unsigned char *reached = r->reached;
  // Lists run newest first, so the walk ends at the first eta not newer than `after`. Etas
  // numbered K or higher are hidden ones still in the readers and are passed over.
  auto reach = [&](int j, int after) {
    for (P i = r->head[j]; i >= 0 && r->eta[i] > after; i = r->next[i])
      if (r->eta[i] < K) reached[r->eta[i]] = 1;
  };
  for (int q = 0; q < *count; ++q) reach(list[q], s - 1);
  // Etas must go oldest first, as each may read pivot slots written by earlier ones. A slot listed
  // at eta k flags only later etas, so every flag is set before its eta comes up.
  for (int k = s; k < K; ++k) {
    const int p = e->etapivot[k];
    bool held = reached[k] != 0;
    for (int n = 0; n < N; ++n) held = held || v[n][p] != V(0);
    if (!held) {
      // The slot compares equal to zero but may hold -0; storing +0 gives the same bits as a full
      // sum.
      for (int n = 0; n < N; ++n) v[n][p] = V(0);
      continue;
    }
    reached[k] = 0;
    // add is false for a slot listed before. Its readers were already flagged when it was listed,
    // so each slot is walked once.
    if (sum_eta(k) && add(p)) reach(p, k);
  }
}

// First eta that can touch the listed slots (the forward skip rule); S is
// the scan's tick cost.
template <class V, class P> int first_eta(const etafile<V, P> *e, const int *list, int c, int64_t *S) {
  const int64_t T = e->etastart[e->etacount];
  // With so many listed slots the scan is not worth its cost, and starting at eta 0 is always
  // correct. With 3 entries in the file, this holds from 6 listed slots on.
  if (int64_t(c) >= 2 * T) {
    *S = 0;
    return 0;
  }
  int s = LU_NO_ETA, j = 0;
  for (; j < c; ++j) {
    int f = e->firsteta[list[j]];
    if (f < s) s = f;
    // No eta is older than 0, so the rest of the list cannot change the result.
    if (f == 0) break;
  }
  *S = 2 * int64_t(j) + 1;
  return s;
}

// Newest eta whose pivot entry in v is nonzero, -1 when none.
template <class V, class P> int last_live(const etafile<V, P> *e, const V *v) {
  // Etas newer than the result would do nothing in a transposed pass: their pivot entries are zero
  // and nothing before them changes v. A NaN compares unequal to zero and so counts as live.
  int L = e->etacount - 1;
  while (L >= 0 && v[e->etapivot[L]] == V(0)) --L;
  return L;
}

template <class V, class P> void apply_transposed(const etafile<V, P> *e, int k, V *v) {
  int p = e->etapivot[k];
  V x = v[p];
  if (x == V(0)) return;
  // The pivot slot is cleared before the entries are added, because the eta may hold that slot
  // itself. With v[p] = 2 and entries 0.5 at p and -3 at j, v[p] becomes 1 and v[j] drops by 6.
  v[p] = V(0);
  for (P i = e->etastart[k]; i < e->etastart[k + 1]; ++i) v[e->etaind[i]] += e->etaval[i] * x;
}

template <class V, class P>
int64_t forward_sparse(etafile<V, P> *e, V *v, int *mark, int *list, int *count, detclock *clock, int per_eta) {
  const int K = e->etacount;
  // lu_eta_append fills firsteta when it stores the first eta, so first_eta must not read it for
  // an empty file.
  if (K == 0) return 0;
  const int64_t T = e->etastart[K];
  int64_t S;
  int s = first_eta(e, list, *count, &S);
  // Counts the entries and etas from s on, including those that forward_from skips. With T = 20,
  // etastart[s] = 12, K = 5 and s = 3 it is 8 + 2 = 10.
  const int64_t applied = s < K ? int64_t(T - e->etastart[s]) + (K - s) : 0;
  V *const vs[1] = {v};
  forward_from<1>(e, s, vs, mark, list, count);
  // The charge depends on the file, the list and s, not on whether the readers were available, so
  // a failed allocation there does not alter the tick count.
  detclock_charge(clock, uint64_t(3 * T + S + (s < K ? per_eta * int64_t(K - s) : 0) + 1));
  return applied;
}

}  // namespace

template <class V, class P> void lu_eta_apply_dense(etafile<V, P> *e, V *v, detclock *clock) {
  const int K = e->etacount;
  for (int k = 0; k < K; ++k) v[e->etapivot[k]] = eta_dot(e, k, v);
  detclock_charge(clock, uint64_t(3 * int64_t(e->etastart[K]) + 4 * int64_t(K) + 1));
}

template <class V, class P>
void lu_eta_apply_sparse(etafile<V, P> *e, V *v, int *mark, int *list, int *count, detclock *clock) {
  forward_sparse(e, v, mark, list, count, clock, 5);
}

// Does the same work as lu_eta_apply_sparse, but charges 4 ticks per eta instead of 5 and returns
// the count.
template <class V, class P>
int64_t lu_eta_apply_sparse_counted(etafile<V, P> *e, V *v, int *mark, int *list, int *count, detclock *clock) {
  return forward_sparse(e, v, mark, list, count, clock, 4);
}

template <class V, class P> int64_t lu_eta_apply_pair_dense(etafile<V, P> *e, V *v1, V *v2, detclock *clock) {
  const int K = e->etacount;
  for (int k = 0; k < K; ++k) {
    V s1 = V(0), s2 = V(0);
    for (P i = e->etastart[k]; i < e->etastart[k + 1]; ++i) {
      s1 += e->etaval[i] * v1[e->etaind[i]];
      s2 += e->etaval[i] * v2[e->etaind[i]];
    }
    v1[e->etapivot[k]] = s1;
    v2[e->etapivot[k]] = s2;
  }
  const int64_t T = e->etastart[K];
  detclock_charge(clock, uint64_t(4 * T + 5 * int64_t(K) + 1));
  return T;
}

// Sums every eta without skipping. Only nonzero results in v2 are listed; v1 is updated, but its
// new nonzeros are not reported through mark and list.
template <class V, class P>
int64_t lu_eta_apply_pair_sparse(etafile<V, P> *e, V *v1, V *v2, int *mark, int *list, int *count, detclock *clock) {
  const int K = e->etacount;
  for (int k = 0; k < K; ++k) {
    V s1 = V(0), s2 = V(0);
    for (P i = e->etastart[k]; i < e->etastart[k + 1]; ++i) {
      s1 += e->etaval[i] * v1[e->etaind[i]];
      s2 += e->etaval[i] * v2[e->etaind[i]];
    }
    int p = e->etapivot[k];
    v1[p] = s1;
    v2[p] = s2;
    if (nonzero(double(s2))) list_add<V>(p, mark, list, count);
  }
  const int64_t T = e->etastart[K];
  detclock_charge(clock, uint64_t(4 * T + 6 * int64_t(K) + 1));
  return T;
}

// Here one list serves both vectors: it must cover the nonzeros of v1 and v2 on entry, or an eta
// that matters could be skipped. A slot is added when either sum is nonzero. Unlike
// forward_sparse, the returned count leaves out the number of etas.
template <class V, class P>
int64_t lu_eta_apply_pair_sparse_from(etafile<V, P> *e, V *v1, V *v2, int *mark, int *list, int *count,
                                      detclock *clock) {
  const int K = e->etacount;
  if (K == 0) return 0;
  const int64_t T = e->etastart[K];
  int64_t S;
  int s = first_eta(e, list, *count, &S);
  const int64_t applied = s < K ? int64_t(T - e->etastart[s]) : 0;
  V *const vs[2] = {v1, v2};
  forward_from<2>(e, s, vs, mark, list, count);
  detclock_charge(clock, uint64_t(S + 4 * T + (s < K ? 6 * int64_t(K - s) : 0) + 1));
  return applied;
}

template <class V, class P> void lu_eta_apply_transposed_dense(etafile<V, P> *e, V *v, detclock *clock) {
  const int K = e->etacount;
  int L = last_live(e, v);
  // The transposed pass runs newest to oldest, the reverse of the forward one. With L = -1 nothing
  // is applied.
  for (int k = L; k >= 0; --k) apply_transposed(e, k, v);
  detclock_charge(clock, uint64_t(3 * (int64_t(e->etastart[K]) + L + 1) + (K - L) + 1));
}

template <class V, class P> int64_t lu_eta_apply_transposed_dense_counted(etafile<V, P> *e, V *v, detclock *clock) {
  const int K = e->etacount;
  int L = last_live(e, v);
  int64_t applied = 0;
  for (int k = L; k >= 0; --k) {
    // Tested again at each eta's turn, since newer etas may have filled or cancelled its pivot
    // entry. Only etas that really act are counted.
    if (v[e->etapivot[k]] == V(0)) continue;
    applied += e->etastart[k + 1] - e->etastart[k];
    apply_transposed(e, k, v);
  }
  detclock_charge(clock, uint64_t(3 * (int64_t(e->etastart[K]) + L + 1) + 2 * int64_t(K - L)));
  return applied;
}

template <class V, class P>
int64_t lu_eta_apply_transposed_sparse_counted(etafile<V, P> *e, V *v, int *mark, int *list, int *count,
                                               detclock *clock) {
  const int K = e->etacount;
  int64_t applied = 0;
  for (int k = K - 1; k >= 0; --k) {
    if (v[e->etapivot[k]] == V(0)) continue;
    // Slots are listed by pattern, not by value, so a listed slot may end up zero through
    // cancellation. The pivot slot also stays in the list if it was there.
    for (P i = e->etastart[k]; i < e->etastart[k + 1]; ++i) list_add<V>(e->etaind[i], mark, list, count);
    applied += e->etastart[k + 1] - e->etastart[k];
    apply_transposed(e, k, v);
  }
  detclock_charge(clock, uint64_t(3 * int64_t(K) + 4 * int64_t(e->etastart[K]) + 1));
  return applied;
}

template <class V, class P>
void lu_eta_apply_transposed_sparse(etafile<V, P> *e, V *v, int *mark, int *list, int *count, detclock *clock) {
  lu_eta_apply_transposed_sparse_counted(e, v, mark, list, count, clock);
}

template <class V, class P> void lu_eta_last_view(etafile<V, P> *e, lu_eta_view<V> *out) {
  // A stored last eta starts at etastart[etacount - 1]. An identity eta has laststored 0, so the
  // view points just past the file's end, where lu_eta_append put its single entry. Take the view
  // only while the last eta is not hidden, as hiding has already lowered etacount.
  P at = e->etastart ? e->etastart[e->etacount - e->laststored] : 0;
  out->count = e->lastcount;
  out->index = e->etaind ? e->etaind + at : nullptr;
  out->value = e->etaval ? e->etaval + at : nullptr;
}

// The entries stay in the arrays; only the count drops, and by 0 after an identity eta. Each call
// must be paired with one lu_eta_restore_last, as a second hide would take off another eta.
template <class V, class P> void lu_eta_hide_last(etafile<V, P> *e) { e->etacount -= e->laststored; }

template <class V, class P> int lu_eta_restore_last(etafile<V, P> *e) {
  e->etacount += e->laststored;
  return e->laststored;
}

template <class V, class P> void lu_eta_mark_rejected(etafile<V, P> *e) { e->pivotrejected = 1; }

template <class V, class P> int lu_eta_reserve(etafile<V, P> *e, int64_t n) {
  using T = lu_traits<V, P>;
  const int K = e->etacount;
  const int64_t C = e->entrycap;
  // All sizes are computed in 64 bits and clamped to entrymax, so neither
  // width can overflow on the way.
  const int64_t N = int64_t(e->etastart[K]) + n;
  // Strictly less, so one slot stays free past the new entries; an identity eta is shown from
  // there. With C = 100 and 90 entries in use, n = 9 fits and n = 10 grows the file.
  if (N < C) return 0;
  if (N > int64_t(e->entrymax)) return 1;
  int64_t G;
  // With few etas there is no trend to project. G = C is at most N here, so the step below sets N
  // + n + 1: N = 110 and n = 20 give 131.
  if (K < 5) {
    G = C;
  } else {
    // Projects the average eta size, with a fifth to spare, to the expected number of etas. With N
    // = 600, K = 9, etamax = 100 and autorefactor 0, that is 720 / 10 * 100 = 7200. Otherwise the
    // target is 100 etas, and from K = 100 on just 1.2 * N.
    double g = 1.2 * double(N);
    if (e->autorefactor == 0)
      g = g / double(K + 1) * double(e->etamax);
    else if (K < 100)
      g = g / double(K + 1) * 100.0;
    int64_t gi;
    // A projection out of range must not be cast to an integer. In the narrow variant the minimum
    // loses to N below, so the file grows by just n + 1 slots past N; in the wide one the maximum
    // is cut to entrymax.
    if (!(g < T::pos_max_d))
      gi = T::narrow ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    else
      gi = int64_t(g);
    G = std::max(N, gi);
  }
  if (G <= N) G = N + n + 1;
  G = std::min(G, int64_t(e->entrymax));
  bool ok;
  // For a first allocation both arrays are taken together; if either fails, both are released, so
  // that index and value never differ in size.
  if (C == 0) {
    mem_free(&e->etaind);
    mem_free(&e->etaval);
    e->etaind = lu_alloc<int>(G);
    e->etaval = lu_alloc<V>(G);
    ok = e->etaind && e->etaval;
    if (!ok) {
      mem_free(&e->etaind);
      mem_free(&e->etaval);
    }
  } else {
    ok = lu_resize_pair(&e->etaind, C, G, &e->etaval, C, G);
  }
  if (!ok) {
    // Lowering entrymax to the present capacity makes later requests above it fail at once,
    // without another allocation attempt.
    e->entrymax = P(C);
    return 1;
  }
  e->entrycap = P(G);
  return 0;
}

// Room is not checked here: the caller must have reserved it with lu_eta_reserve, and alpha must
// be nonzero.
template <class V, class P>
void lu_eta_append(etafile<V, P> *e, int p, const lu_packed<V> *spike, detclock *clock, V alpha) {
  const int n = spike->count;
  const int K = e->etacount;
  // Must come before the arrays are written. If an eta was hidden and is now replaced, the readers
  // still hold its entries under number K.
  readers_drop_from(e, K);
  e->lastcount = n;
  if (n == 1 && spike->index[0] == p && spike->value[0] == alpha) {
    // Identity eta: shown by the last-eta view, never stored.
    if (e->etastart[K] < e->entrycap) {
      e->etaind[e->etastart[K]] = p;
      e->etaval[e->etastart[K]] = V(1);
    }
    e->laststored = 0;
    return;
  }
  // The entries are stored divided by alpha, through its reciprocal: alpha = 4 turns a spike value
  // of 2 into 0.5.
  const V r = V(1) / alpha;
  e->laststored = 1;
  // A new file starts, so first-eta numbers left from the previous one are wiped.
  if (K == 0)
    for (int i = 0; i < e->firstetasize; ++i) e->firsteta[i] = LU_NO_ETA;
  const P at = e->etastart[K];
  for (int i = 0; i < n; ++i) {
    int slot = spike->index[i];
    // Keeps the oldest eta that holds the slot. A number left by a replaced eta K can stay, which
    // at worst makes a forward pass start earlier than needed.
    if (e->firsteta[slot] > K) e->firsteta[slot] = K;
    e->etaind[at + i] = slot;
    e->etaval[at + i] = spike->value[i] * r;
  }
  e->etapivot[K] = p;
  e->etacount = K + 1;
  e->etastart[K + 1] = at + n;
  detclock_charge(clock, K > 0 ? 5 * uint64_t(n) + 1 : 5 * uint64_t(n) + uint64_t(e->firstetasize) + 2);
}

template <class V, class P> void lu_eta_readers_free(etafile<V, P> *e) {
  if (!e->readers) return;
  readers_release_arrays(e->readers);
  mem_free(&e->readers);
}

template <class V, class P> void lu_eta_readers_stale(etafile<V, P> *e) {
  // Needed because readers_sync notices a change only when the end of the indexed entries has
  // moved; new contents of the same shape would pass unseen.
  if (e->readers) e->readers->stale = 1;
}

// The template bodies exist only in this source file, so callers link against these
// instantiations. A function added to the header needs its line here too.
#define LU_ETA_INST(V, P)                                                                                           \
  template void lu_eta_apply_dense<V, P>(etafile<V, P> *, V *, detclock *);                                         \
  template void lu_eta_apply_sparse<V, P>(etafile<V, P> *, V *, int *, int *, int *, detclock *);                   \
  template int64_t lu_eta_apply_sparse_counted<V, P>(etafile<V, P> *, V *, int *, int *, int *, detclock *);        \
  template int64_t lu_eta_apply_pair_dense<V, P>(etafile<V, P> *, V *, V *, detclock *);                            \
  template int64_t lu_eta_apply_pair_sparse<V, P>(etafile<V, P> *, V *, V *, int *, int *, int *, detclock *);      \
  template int64_t lu_eta_apply_pair_sparse_from<V, P>(etafile<V, P> *, V *, V *, int *, int *, int *, detclock *); \
  template void lu_eta_apply_transposed_dense<V, P>(etafile<V, P> *, V *, detclock *);                              \
  template void lu_eta_apply_transposed_sparse<V, P>(etafile<V, P> *, V *, int *, int *, int *, detclock *);        \
  template int64_t lu_eta_apply_transposed_dense_counted<V, P>(etafile<V, P> *, V *, detclock *);                   \
  template int64_t lu_eta_apply_transposed_sparse_counted<V, P>(etafile<V, P> *, V *, int *, int *, int *,          \
                                                                detclock *);                                        \
  template void lu_eta_last_view<V, P>(etafile<V, P> *, lu_eta_view<V> *);                                          \
  template void lu_eta_hide_last<V, P>(etafile<V, P> *);                                                            \
  template int lu_eta_restore_last<V, P>(etafile<V, P> *);                                                          \
  template int lu_eta_reserve<V, P>(etafile<V, P> *, int64_t);                                                      \
  template void lu_eta_append<V, P>(etafile<V, P> *, int, const lu_packed<V> *, detclock *, V);                     \
  template void lu_eta_mark_rejected<V, P>(etafile<V, P> *);                                                        \
  template void lu_eta_readers_free<V, P>(etafile<V, P> *);                                                         \
  template void lu_eta_readers_stale<V, P>(etafile<V, P> *);
LU_FOR_EACH_VARIANT(LU_ETA_INST)
