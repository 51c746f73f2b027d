// The basis factor record in its four variants (value double or x87
// extended, positions 64-bit or 32-bit), its integer heap and update file,
// and the helpers that pick a variant at run time.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "factor/lu_view.h"
#include "vanto/vanto_errors.h"

struct vntenv;

constexpr int LU_NO_MEMORY = VNTERR_NO_MEMORY;
constexpr int LU_SINGULAR = VNTERR_SINGULAR;
constexpr int LU_DENSE_NO_MEMORY = 9000;
constexpr int LU_PIVOTS_UNEQUAL = 9009;

constexpr int LU_NO_ETA = 2100000000;  // firsteta: no stored eta lists the slot

// Properties of a variant.
template <class V, class P> struct lu_traits {
  static_assert(std::is_same_v<V, double> || std::is_same_v<V, long double>);
  static_assert(std::is_same_v<P, int64_t> || std::is_same_v<P, int32_t>);
  static constexpr int extended = std::is_same_v<V, long double> ? 1 : 0;
  static constexpr int narrow = std::is_same_v<P, int32_t> ? 1 : 0;
  static constexpr P size_limit = narrow ? P(2147483647) : P(1152921504599999999LL);
  // Product m x etamax + 1 above this (in double) is replaced by size_limit.
  static constexpr double size_limit_d = narrow ? 2147483647.0 : 1.1529215046e18;
  static constexpr P pos_max = std::numeric_limits<P>::max();
  static constexpr double pos_max_d = narrow ? 2147483647.0 : 9.223372036854776e18;
  static constexpr double drop_tol = extended ? 1e-18 : 1e-13;
  // Capacities at or below this are grown by 30 percent.
  static constexpr double grow_cap = narrow ? 1651910497.6923077 : 7.094901566811365e18;
};

// Magnitude of a value, rounded to double for every comparison.
template <class V> inline double lu_mag(V v) { return std::fabs(double(v)); }

// A packed vector laid over a buffer of the record's block.
template <class V> struct lu_packed {
  int count;
  int *index;
  V *value;
};

struct intheap {
  int capacity;
  int count;
  int *keys;
};

// Readers of the update file by slot, for the sparse forward applications:
// per slot the stored entries that read it, newest first (a walk stops at
// the first entry of an eta older than the ones it is after), each entry's
// slot and eta copied so that the lists never read the file's own arrays.
// They cover the etas [0, count) and are extended when a sparse application
// finds more; an append over an indexed eta first drops that eta's entries,
// and a copy into the file marks them stale (rebuilt on the next use).
template <class P> struct etareaders {
  P *head;                 // per slot: newest entry reading it, -1 when none
  P *next;                 // per entry: the next older entry reading its slot
  int *slot;               // per entry
  int *eta;                // per entry
  unsigned char *reached;  // per eta: a slot with a value reaches it (cleared when visited)
  int slots;               // slots of head
  P cap;                   // entries that next, slot and eta hold
  int etacap;              // etas that reached holds
  int count;               // etas indexed
  P entries;               // entries indexed
  int stale;               // head is to be cleared and every eta indexed anew
};

template <class V, class P> struct etafile {
  int *etapivot;
  P *etastart;
  int *etaind;
  V *etaval;
  int lastcount;
  int laststored;
  int etacount;
  int etamax;
  int autorefactor;
  P entrycap;
  P entrymax;
  int firstetasize;
  int *firsteta;
  int pivotrejected;
  etareaders<P> *readers;  // null until a sparse application builds them
};

// The fields every variant starts with; the factor slot holds a pointer to it.
struct lufactor_base {
  int extended;
  int narrow_positions;
  int factored;
  int m;
  void *block;
  // Names the factorization the record holds: a number no other
  // factorization in the process has, set when one succeeds, 0 when the
  // record holds none. A caller that remembers it knows later whether the
  // factor is still the one it saw (the update count tells whether it was
  // updated since).
  uint64_t serial;
};

template <class V, class P> struct lufactor : lufactor_base {
  using value_type = V;
  using pos_type = P;
  double dense_threshold;
  int files_compressed;
  int high_fill;
  int col_singleton_steps;
  int row_singleton_steps;
  int u_free_steps;
  P basis_nnz;
  P lu_nnz;
  double elimination_work;
  V *inv_pivot;
  P *lcol_start;
  P *lcol_end;
  int *row_pivot_step;
  int *l_index;
  V *l_value;
  P *lrow_start;
  P *lrow_end;
  int *lrow_index;
  V *lrow_value;
  P *ucol_start;
  P *ucol_end;
  int *ucol_count;
  int *ucol_index;
  V *ucol_value;
  P *row_start;
  P *row_end;
  int *row_count;
  int *rowfile_index;
  V *rowfile_value;
  int *pivot_row;
  int *pivot_col;
  int *col_step;
  int *step_row;
  int *row_step;
  V *work_a, *work_b, *work_c, *work_d, *work_e;
  lu_packed<V> row_spike;
  int spike_pos;
  V *work_f;
  // Scratch of the two-vector solves: the two values of a step side by
  // side, so that one pass along a factor column updates both. Written in
  // full before each use (no zero invariant).
  V *work_pair;
  lu_packed<V> col_spike;
  int *mark_a;
  intheap heap;
  int *mark_b;
  int64_t last_sort_iteration;
  int updates;
  int early_refactors;
  etafile<V, P> etas;
  int *lsep_index;
  V *lsep_value;
  P size_limit;
  P ucol_capacity;
  P ucol_limit;
  P ucol_len;
  P rowfile_limit;
  P rowfile_last;
  P rowfile_capacity;
  // Elements both row-file arrays hold (the index one more), at least
  // rowfile_capacity: a set-up may take the file with room to spare.
  P rowfile_room;
  P lrow_capacity;
  double avg_update_cost;
  double net_fill;
  double fill_sum;
  P basis_nnz_now;
  P l_nnz;
  int updates_at_factor;
  int singleton_order;
  // The timing rule's record of the work on the tick clock since the
  // factorization began: the count when it began, and the counts at the
  // last LU_TICK_WINDOW updates (by update number modulo the window).
  // tick_valid is 0 for a factor the rule does not measure (a copy, a
  // selection, a run without its own clock, a factor that did not fill, a
  // LP of a MIP search).
  int tick_valid;
  uint64_t tick_base;
  uint64_t tick_ring[32];
};
constexpr int LU_TICK_WINDOW = 32;
// Elimination work per factor entry above which the timing rule measures
// the factorization's work instead of trusting the estimate alone.
constexpr double LU_MEASURED_WORK = 8.0;

using lufactor_d64 = lufactor<double, int64_t>;
using lufactor_d32 = lufactor<double, int32_t>;
using lufactor_q64 = lufactor<long double, int64_t>;
using lufactor_q32 = lufactor<long double, int32_t>;

// Calls f with a null pointer of the record type of the variant chosen by
// the two flags. The one place where a variant is picked at run time.
template <class F> decltype(auto) lu_dispatch(int extended, int narrow, F &&f) {
  if (extended) {
    if (narrow) return f(static_cast<lufactor_q32 *>(nullptr));
    return f(static_cast<lufactor_q64 *>(nullptr));
  }
  if (narrow) return f(static_cast<lufactor_d32 *>(nullptr));
  return f(static_cast<lufactor_d64 *>(nullptr));
}
// Calls f with the record cast to its own variant.
template <class F> decltype(auto) lu_visit(lufactor_base *rec, F &&f) {
  return lu_dispatch(rec->extended, rec->narrow_positions,
                     [&](auto *typed) -> decltype(auto) { return f(static_cast<decltype(typed)>(rec)); });
}

// Expands X(V, P) for the four variants; used for explicit instantiations.
#define LU_FOR_EACH_VARIANT(X) \
  X(double, int64_t)           \
  X(double, int32_t)           \
  X(long double, int64_t)      \
  X(long double, int32_t)

// ---- integer heap ----
int lu_heap_create(intheap *h, int n);
void lu_heap_free(intheap *h);
// Push and pop are inline: the hypersparse solves call them once per
// pending step. One sift for both kinds: before(a, b) is true when a
// belongs above b.
template <class Before> inline void lu_heap_push(intheap *h, int k, Before before) {
  int *e = h->keys;
  int i = h->count++;
  while (i > 0) {
    int p = (i - 1) / 2;
    if (!before(k, e[p])) break;
    e[i] = e[p];
    i = p;
  }
  e[i] = k;
}
template <class Before> inline int lu_heap_pop(intheap *h, Before before) {
  int *e = h->keys;
  int top = e[0];
  int n = --h->count;
  int x = e[n];
  int a = 0, c = 2;
  while (c < n) {
    // Ties go to the right child.
    int pick = before(e[c - 1], e[c]) ? c - 1 : c;
    if (!before(e[pick], x)) break;
    e[a] = e[pick];
    a = pick;
    c = 2 * a + 2;
  }
  if (c == n && before(e[c - 1], x)) {
    e[a] = e[c - 1];
    a = c - 1;
  }
  e[a] = x;
  return top;
}
struct lu_heap_smaller {
  bool operator()(int a, int b) const { return a < b; }
};
struct lu_heap_larger {
  bool operator()(int a, int b) const { return a > b; }
};
inline void lu_minheap_push(intheap *h, int key) { lu_heap_push(h, key, lu_heap_smaller{}); }
inline int lu_minheap_pop(intheap *h) { return lu_heap_pop(h, lu_heap_smaller{}); }
inline void lu_maxheap_push(intheap *h, int key) { lu_heap_push(h, key, lu_heap_larger{}); }
inline int lu_maxheap_pop(intheap *h) { return lu_heap_pop(h, lu_heap_larger{}); }

// ---- variant choice and sizing rules ----
// Variant from the two hidden parameters: extended = (p1093 > 0),
// narrow = (p1133 <= 0).
void lu_variant_from_params(int64_t factor_precision, int64_t lu_wide_positions, int *extended, int *narrow);
// The record's flags when there is one, else the parameters of env.
void lu_variant_flags(const vntenv *env, const lu_lpview *lp, int *extended, int *narrow);
// Refactorization interval from the value of the REINV parameter.
void lu_refactor_interval(int64_t reinv, int *interval, int *automatic);
// Initial estimate of the eta entries for m rows.
template <class V, class P> int64_t lu_initial_estimate(int m, int interval, int automatic);

// Settings that prepare reads from the environment.
struct lu_prepare_settings {
  int64_t reinv = 0;   // refactorization interval parameter
  int64_t advind = 1;  // keep a valid factorization
};
lu_prepare_settings lu_settings_from_env(const vntenv *env);

// ---- record life (each a template over the variant) ----
template <class V, class P> int lu_prepare_factor_t(const lu_prepare_settings &s, detclock *clock, lu_lpview *lp);
template <class V, class P> void lu_free_factor_t(lu_lpview *lp);
template <class V, class P> void lu_discard_factor_t(lu_lpview *lp);
template <class V, class P> void lu_set_update_limits(lufactor<V, P> *f, lu_lpview *lp);
template <class V, class P> void lu_set_unit_row_spike(lufactor<V, P> *f, int pos);
// Randomised refactorization vote after a numerical difficulty: 1 = refactor.
// draw(ctx) returns the next number in [0, 1) of the environment's generator;
// it is called only where the rule needs a draw.
int lu_refactor_vote(lufactor_base *rec, double (*draw)(void *), void *ctx);
// The vote with the draws of the environment's random generator.
int lu_refactor_vote_env(vntenv *env, lufactor_base *rec);

// Dispatching entries: the variant of the record, else of the parameters.
int lu_prepare_factor(vntenv *env, lu_lpview *lp);
int lu_prepare_factor_with(const lu_prepare_settings &s, int extended, int narrow, detclock *clock, lu_lpview *lp);
// A new factorization number for lufactor_base::serial (never 0).
uint64_t lu_next_serial();
void lu_free_factor(lu_lpview *lp);
void lu_discard_factor(lu_lpview *lp);
int lu_convert_to_long_double(vntenv *env, lu_lpview *lp);
int lu_convert_to_wide_positions(vntenv *env, lu_lpview *lp);

// ---- eta file life ----
template <class V, class P> void lu_eta_init(etafile<V, P> *e);
template <class V, class P> int lu_eta_setup(etafile<V, P> *e, int etamax, int autorefactor, int m);
template <class V, class P> int lu_eta_set_etamax(etafile<V, P> *e, int etamax, int autorefactor);
template <class V, class P> int lu_eta_set_entrycap(etafile<V, P> *e, int64_t n);
template <class V, class P> void lu_eta_clear(etafile<V, P> *e);
template <class V, class P> void lu_eta_free(etafile<V, P> *e);

// ---- storage helpers shared by the factor files ----
// Byte size of n elements of size sz, or false when it does not fit.
inline bool lu_bytes(int64_t n, size_t sz, size_t *out) {
  if (n < 0) return false;
  if (n == 0) {
    *out = 1;
    return true;
  }
  if (uint64_t(n) > std::numeric_limits<size_t>::max() / sz) return false;
  *out = size_t(n) * sz;
  return true;
}
// Allocates n elements (one byte for n = 0); null on failure or overflow.
template <class T> T *lu_alloc(int64_t n) {
  size_t b;
  if (!lu_bytes(n, sizeof(T), &b)) return nullptr;
  return static_cast<T *>(mem_alloc(b));
}
// Resizes two arrays together: either both take the new sizes with their
// contents kept up to the smaller size, or neither changes. Both new blocks
// are had before either old one is released, so a half success never leaves
// one array shorter than the capacity the caller still records.
template <class A, class B>
bool lu_resize_pair(A **a, int64_t a_old, int64_t a_new, B **b, int64_t b_old, int64_t b_new) {
  A *na = lu_alloc<A>(a_new);
  B *nb = na ? lu_alloc<B>(b_new) : nullptr;
  if (!na || !nb) {
    mem_free(&na);
    mem_free(&nb);
    return false;
  }
  int64_t ka = a_old < a_new ? a_old : a_new, kb = b_old < b_new ? b_old : b_new;
  if (*a && ka > 0) std::memcpy(static_cast<void *>(na), *a, size_t(ka) * sizeof(A));
  if (*b && kb > 0) std::memcpy(static_cast<void *>(nb), *b, size_t(kb) * sizeof(B));
  mem_free(a);
  mem_free(b);
  *a = na;
  *b = nb;
  return true;
}
