// Life of the factor record: variant choice, prepare (carving every per-row
// array from one block), discard, free, conversions to wider variants, and
// the life of the update file's storage.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/env.h"
#include "base/param.h"
#include "base/util.h"
#include "factor/lu_eta.h"
#include "factor/lu_record.h"
#include "problem/prob_hooks.h"

// Turns the run-time flags of a factor record into one typed instance and builds, reuses or
// releases it. A request enters through a dispatching entry, which takes the flags from the record
// already on lp, or from the parameters when there is none, and calls the matching template.
// Prepare then sizes the update file from the refactorization interval, and the limits and entry
// arrays follow from that size, so this order has to stay. The state shared by all steps is
// lp->factor and the two size hints of lp. When a step fails after the record is attached to lp,
// the whole record is freed and lp->factor ends null.
static int64_t round16(int64_t b) { return (b + 15) / 16 * 16; }

// Either output may be null when the caller wants only one flag. With both parameters 0 the result
// is extended 0 and narrow 1, that is double values with 32-bit positions.
void lu_variant_from_params(int64_t factor_precision, int64_t lu_wide_positions, int *extended, int *narrow) {
  if (extended) *extended = factor_precision > 0 ? 1 : 0;
  if (narrow) *narrow = lu_wide_positions <= 0 ? 1 : 0;
}

// An existing record wins over the parameters, since its arrays are already laid out for its own
// types; a changed parameter therefore takes effect only once the record is gone. env is read only
// when there is no record, and lp may be null.
void lu_variant_flags(const vntenv *env, const lu_lpview *lp, int *extended, int *narrow) {
  if (lp && lp->factor) {
    if (extended) *extended = lp->factor->extended;
    if (narrow) *narrow = lp->factor->narrow_positions;
    return;
  }
  lu_variant_from_params(param_get_intval(env, PRM_FACTOR_PRECISION), param_get_intval(env, PRM_LU_WIDE_POSITIONS),
                         extended, narrow);
}

// The interval becomes etamax of the update file. A value of 100 gives 99 and automatic 0; a value
// of 1 gives 0, a file without room for an eta; 0 selects 10000 with the automatic flag set.
void lu_refactor_interval(int64_t reinv, int *interval, int *automatic) {
  if (reinv != 0) {
    *interval = int(reinv - 1);
    *automatic = 0;
  } else {
    *interval = 10000;
    *automatic = 1;
  }
}

lu_prepare_settings lu_settings_from_env(const vntenv *env) {
  lu_prepare_settings s;
  s.reinv = param_get_intval(env, PRM_REINV);
  s.advind = param_get_intval(env, PRM_ADVIND);
  return s;
}

// For a fixed interval the estimate is one full eta of m entries per update plus 1, but from 50
// rows on an eta counts as at most 50 entries. With m = 200 and interval 99, the product gives
// 19801 and the cap 50 * 99 + 1 = 4951 is returned.
template <class V, class P> int64_t lu_initial_estimate(int m, int interval, int automatic) {
  using T = lu_traits<V, P>;
  // The automatic interval of 10000 is left out of the estimate, which would otherwise be huge: m
  // = 20 gives 2001, and 50 rows or more give 5001.
  if (automatic) return m < 50 ? 100 * int64_t(m) + 1 : 5001;  // not a status: a count of entries
  // The test is made in double because the result must fit the position type P, which may have
  // only 32 bits.
  int64_t v = double(m) * double(interval) + 1.0 > T::pos_max_d ? int64_t(T::pos_max) : int64_t(m) * interval + 1;
  return m < 50 ? v : std::min(v, 50 * int64_t(interval) + 1);
}

// ---- update file storage ----

template <class V, class P> void lu_eta_init(etafile<V, P> *e) {
  // The pointers are overwritten without a free, so this is for a file that owns no storage yet.
  // etamax -1 stands for no eta arrays, which differs from 0, where both arrays exist with one
  // element.
  e->etapivot = nullptr;
  e->etastart = nullptr;
  e->etaind = nullptr;
  e->etaval = nullptr;
  e->firsteta = nullptr;
  e->readers = nullptr;
  e->etamax = -1;
  e->firstetasize = 0;
  e->autorefactor = 1;
  e->etacount = e->lastcount = e->laststored = 0;
  e->entrycap = 0;
  e->entrymax = lu_traits<V, P>::size_limit;
  e->pivotrejected = 0;
}

// Sets how many etas the file can hold. A negative k releases the eta arrays and empties the file;
// otherwise both arrays get k + 1 elements.
template <class V, class P> int lu_eta_set_etamax(etafile<V, P> *e, int k, int a) {
  if (k < 0) {
    mem_free(&e->etapivot);
    mem_free(&e->etastart);
    e->etamax = -1;
    e->autorefactor = 1;
    e->etacount = 0;
    return 0;
  }
  if (k == e->etamax) return 0;
  // Stored etas survive a change of size. lu_resize_pair changes both arrays or neither, so on
  // failure etamax still describes the old ones.
  if (e->etapivot && e->etastart) {
    int64_t old = int64_t(e->etamax) + 1;
    if (!lu_resize_pair(&e->etapivot, old, int64_t(k) + 1, &e->etastart, old, int64_t(k) + 1)) return LU_NO_MEMORY;
    e->etamax = k;
    e->autorefactor = a;
    // A smaller file keeps only its first k etas; the count must not run past the arrays.
    if (e->etacount > k) e->etacount = k;
    return 0;
  }
  mem_free(&e->etapivot);
  mem_free(&e->etastart);
  e->etapivot = lu_alloc<int>(int64_t(k) + 1);
  e->etastart = lu_alloc<P>(int64_t(k) + 1);
  if (!e->etapivot || !e->etastart) {
    mem_free(&e->etapivot);
    mem_free(&e->etastart);
    e->etamax = -1;
    e->autorefactor = 1;
    e->etacount = 0;
    return LU_NO_MEMORY;
  }
  e->etacount = 0;
  // The first eta starts at entry 0, which has to be set before anything is appended.
  e->etastart[0] = 0;
  e->etamax = k;
  e->autorefactor = a;
  return 0;
}

// Sizes the per-slot list firsteta for m slots and then the eta arrays. Old slots keep their
// values up to the smaller size; slots beyond the old size are not filled here.
template <class V, class P> int lu_eta_setup(etafile<V, P> *e, int k, int a, int m) {
  if (m > 0 && m != e->firstetasize) {
    int *nf = lu_alloc<int>(m);
    if (!nf) return LU_NO_MEMORY;
    if (e->firsteta) std::memcpy(nf, e->firsteta, sizeof(int) * size_t(std::min(m, e->firstetasize)));
    mem_free(&e->firsteta);
    e->firsteta = nf;
    e->firstetasize = m;
  } else if (m <= 0) {
    mem_free(&e->firsteta);
    e->firstetasize = 0;
  }
  return lu_eta_set_etamax(e, k, a);
}

// Sets the room for eta entries, the index and value arrays together. The request is cut to
// entrymax, so a caller must read entrycap to learn what it got.
template <class V, class P> int lu_eta_set_entrycap(etafile<V, P> *e, int64_t n) {
  if (n <= 0) {
    mem_free(&e->etaind);
    mem_free(&e->etaval);
    e->entrycap = 0;
    e->etacount = 0;
    return 0;
  }
  if (n == int64_t(e->entrycap)) return 0;
  n = std::min<int64_t>(n, e->entrymax);
  if (e->entrycap != 0) {
    // Existing entries are kept up to the smaller size. A failure here leaves the old arrays in
    // use, whereas a failed first allocation below leaves an empty file with capacity 0.
    if (!lu_resize_pair(&e->etaind, e->entrycap, n, &e->etaval, e->entrycap, n)) return LU_NO_MEMORY;
    e->entrycap = P(n);
    return 0;
  }
  mem_free(&e->etaind);
  mem_free(&e->etaval);
  e->etaind = lu_alloc<int>(n);
  e->etaval = lu_alloc<V>(n);
  if (!e->etaind || !e->etaval) {
    mem_free(&e->etaind);
    mem_free(&e->etaval);
    e->entrycap = 0;
    e->etacount = 0;
    return LU_NO_MEMORY;
  }
  e->entrycap = P(n);
  e->etacount = 0;
  return 0;
}

// Empties the file by its count alone; arrays and capacities stay for the next updates.
template <class V, class P> void lu_eta_clear(etafile<V, P> *e) {
  e->etacount = 0;
  e->pivotrejected = 0;
}

template <class V, class P> void lu_eta_free(etafile<V, P> *e) {
  mem_free(&e->etapivot);
  mem_free(&e->etastart);
  mem_free(&e->etaind);
  mem_free(&e->etaval);
  mem_free(&e->firsteta);
  lu_eta_readers_free(e);
  e->etamax = -1;
  e->autorefactor = 1;
  e->etacount = 0;
  e->entrycap = 0;
  e->firstetasize = 0;
}

// ---- record ----

template <class V, class P> void lu_set_update_limits(lufactor<V, P> *f, lu_lpview *lp) {
  using T = lu_traits<V, P>;
  // Needs f->m and etas.etamax to be final, and must run before lu_eta_set_entrycap, which cuts
  // its request to the entrymax set here.
  f->size_limit = T::size_limit;
  // The product is formed in double first to choose the limit. With 32-bit positions, m = 300000
  // and etamax = 10000 give about 3e9, above 2147483647, so size_limit is used. With etamax -1 the
  // integer expression is zero or negative for m > 0, and the lower bound of 1 applies.
  double prod = double(f->m) * double(f->etas.etamax) + 1.0;
  f->etas.entrymax = prod > T::size_limit_d ? T::size_limit
                                            : P(std::max<int64_t>(1, int64_t(f->m) * f->etas.etamax + 1));
  lp->eta_entry_hint = std::min<int64_t>(lp->eta_entry_hint, f->etas.entrymax);
  lp->ufile_hint = std::min<int64_t>(lp->ufile_hint, f->size_limit);
}

// Makes the record hold no factorization but keeps its block, heap and update file for reuse. Of
// the arrays, only the two lsep ones are released. Calling it again is harmless because the counts
// are simply zeroed.
template <class V, class P> void lu_discard_factor_t(lu_lpview *lp) {
  if (!lp || !lp->factor) return;
  auto *f = static_cast<lufactor<V, P> *>(lp->factor);
  f->factored = 0;
  f->serial = 0;
  f->high_fill = 0;
  lu_eta_clear(&f->etas);
  f->col_singleton_steps = f->row_singleton_steps = f->u_free_steps = 0;
  f->basis_nnz = f->lu_nnz = 0;
  f->row_spike.count = f->col_spike.count = 0;
  f->ucol_len = f->rowfile_limit = f->rowfile_last = 0;
  mem_free(&f->lsep_index);
  mem_free(&f->lsep_value);
}

// The typed form must match the record's own variant, because the cast is not checked;
// lu_free_factor picks it from the flags.
template <class V, class P> void lu_free_factor_t(lu_lpview *lp) {
  if (!lp || !lp->factor) return;
  auto *f = static_cast<lufactor<V, P> *>(lp->factor);
  lu_discard_factor_t<V, P>(lp);
  lu_heap_free(&f->heap);
  lu_eta_free(&f->etas);
  mem_free(&f->ucol_index);
  mem_free(&f->ucol_value);
  mem_free(&f->lrow_index);
  mem_free(&f->lrow_value);
  mem_free(&f->lrow_end);
  mem_free(&f->lrow_start);
  mem_free(&f->rowfile_index);
  mem_free(&f->rowfile_value);
  // These two are only cleared and not released, so this routine does not treat them as owners of
  // storage.
  f->l_index = nullptr;
  f->l_value = nullptr;
  // Releases every array that carve_block handed out, so none of them may be freed on its own.
  mem_free(&f->block);
  mem_free(&f);
  lp->factor = nullptr;
}

// Carves the per-row arrays of a new record from one overflow-checked block.
template <class V, class P> static int carve_block(lufactor<V, P> *f, int m) {
  const uint64_t mv = uint64_t(m), sv = sizeof(V), sp = sizeof(P), si = sizeof(int);
  // A packed spike vector is m indices followed by m values, each part rounded to 16 bytes. For m
  // = 5 with double values that is 32 + 48 = 80 bytes.
  const uint64_t spike = uint64_t(round16(int64_t(si * mv)) + round16(int64_t(sv * mv)));
  // One size and count per array, in exactly the order of the take calls below. An array that is
  // added, removed or moved must change in both places, and in the sum, or later arrays get the
  // wrong room.
  const mem_pair pairs[26] = {{sv, mv},     {sv, mv},   {sv, mv},   {sv, mv}, {sv, mv}, {sv, mv}, {sv, mv},
                              {sv, 2 * mv}, {1, spike}, {1, spike}, {sp, mv}, {sp, mv}, {si, mv}, {sp, mv},
                              {sp, mv},     {si, mv},   {si, mv},   {si, mv}, {si, mv}, {si, mv}, {si, mv},
                              {sp, mv},     {sp, mv},   {si, mv},   {si, mv}, {si, mv}};
  uint64_t total = 0;
  if (!mem_sum_sizes(&total,
                     {pairs[0],  pairs[1],  pairs[2],  pairs[3],  pairs[4],  pairs[5],  pairs[6],  pairs[7],  pairs[8],
                      pairs[9],  pairs[10], pairs[11], pairs[12], pairs[13], pairs[14], pairs[15], pairs[16], pairs[17],
                      pairs[18], pairs[19], pairs[20], pairs[21], pairs[22], pairs[23], pairs[24], pairs[25]}))
    return LU_NO_MEMORY;
  if (total > uint64_t(std::numeric_limits<size_t>::max())) return LU_NO_MEMORY;
  // At least one byte is requested, so with m = 0 a null result still means failure.
  char *b = static_cast<char *>(mem_alloc(total == 0 ? 1 : size_t(total)));
  if (!b) return LU_NO_MEMORY;
  f->block = b;
  size_t k = 0;
  auto take = [&](auto **out) {
    using T = std::remove_pointer_t<std::remove_reference_t<decltype(*out)>>;
    *out = reinterpret_cast<T *>(b);
    // Each array starts a multiple of 16 bytes from the start of the block, which keeps long
    // double values aligned behind int arrays: five ints take 20 bytes and advance b by 32.
    b += round16(int64_t(pairs[k].size * pairs[k].count));
    ++k;
  };
  take(&f->inv_pivot);
  take(&f->work_a);
  take(&f->work_b);
  take(&f->work_c);
  take(&f->work_d);
  take(&f->work_e);
  take(&f->work_f);
  take(&f->work_pair);
  char *rs, *cs;
  take(&rs);
  take(&cs);
  // Has to equal the first term of spike above, since the values start right behind the rounded
  // index part.
  const int64_t ioff = round16(int64_t(si * mv));
  f->row_spike = {0, reinterpret_cast<int *>(rs), reinterpret_cast<V *>(rs + ioff)};
  f->col_spike = {0, reinterpret_cast<int *>(cs), reinterpret_cast<V *>(cs + ioff)};
  take(&f->lcol_start);
  take(&f->lcol_end);
  take(&f->row_pivot_step);
  take(&f->row_start);
  take(&f->row_end);
  take(&f->row_count);
  take(&f->pivot_row);
  take(&f->pivot_col);
  take(&f->step_row);
  take(&f->col_step);
  take(&f->row_step);
  take(&f->ucol_start);
  take(&f->ucol_end);
  take(&f->ucol_count);
  take(&f->mark_a);
  take(&f->mark_b);
  return 0;
}

template <class V, class P> int lu_prepare_factor_t(const lu_prepare_settings &s, detclock *clock, lu_lpview *lp) {
  using F = lufactor<V, P>;
  using T = lu_traits<V, P>;
  const int m = lp->m;
  int interval, automatic;
  lu_refactor_interval(s.reinv, &interval, &automatic);
  const int64_t est = lu_initial_estimate<V, P>(m, interval, automatic);
  // The hints are only raised here; lu_set_update_limits later lowers them to what the position
  // type and the file allow.
  lp->eta_entry_hint = std::max(lp->eta_entry_hint, est);
  lp->ufile_hint = std::max(lp->ufile_hint, est);

  F *f = static_cast<F *>(lp->factor);
  int st = 0;
  if (f && f->factored && s.advind != 0) {
    // Keep the factorization; only the update file follows the interval.
    f->early_refactors = 0;
    st = lu_eta_set_etamax(&f->etas, interval, automatic);
    if (!st) {
      lu_set_update_limits(f, lp);
      st = lu_eta_set_entrycap(&f->etas, lp->eta_entry_hint);
    }
    // A failure gives up the kept factorization too, so the caller must factor again after a new
    // prepare.
    if (st) {
      lu_free_factor_t<V, P>(lp);
      return st;
    }
    lu_eta_clear(&f->etas);
    return 0;
  }
  // A record is re-used only for the row count its arrays were carved for.
  if (f && f->m != m) {
    lu_free_factor_t<V, P>(lp);
    f = nullptr;
  }
  const bool fresh = f == nullptr;
  if (f) {
    lu_discard_factor_t<V, P>(lp);
  } else {
    // The whole record starts zeroed: fields prepare does not set are defined.
    f = static_cast<F *>(mem_calloc(1, sizeof(F)));
    if (!f) return LU_NO_MEMORY;
    f->extended = T::extended;
    f->narrow_positions = T::narrow;
    // Attached before its arrays exist, so that the failure path below can find the record and
    // release what was made so far.
    lp->factor = f;
  }
  f->factored = 0;
  f->spike_pos = -1;
  f->m = m;
  f->dense_threshold = 0.5;
  f->files_compressed = 0;
  f->singleton_order = 1;
  f->high_fill = 0;
  f->col_singleton_steps = f->row_singleton_steps = f->u_free_steps = 0;
  f->basis_nnz = f->lu_nnz = 0;
  f->row_spike.count = f->col_spike.count = 0;
  f->heap.count = 0;
  f->updates = f->early_refactors = 0;
  f->size_limit = 0;
  f->ucol_len = f->rowfile_limit = f->rowfile_last = 0;
  f->last_sort_iteration = 0;
  f->avg_update_cost = f->net_fill = f->fill_sum = 0;
  f->basis_nnz_now = f->l_nnz = 0;
  f->updates_at_factor = 0;
  f->tick_valid = 0;
  f->tick_base = 0;

  if (!fresh) {
    st = lu_eta_set_etamax(&f->etas, interval, automatic);
    if (!st) {
      lu_set_update_limits(f, lp);
      // A reused record resizes its entry arrays only if it has some. Neither this path nor the
      // one for a fresh record allocates the first ones.
      if (f->etas.entrycap != 0) st = lu_eta_set_entrycap(&f->etas, lp->eta_entry_hint);
    }
  } else {
    lu_eta_init(&f->etas);
    st = carve_block(f, m);
    if (!st) st = lu_heap_create(&f->heap, m);
    // Comes before the limits, which are computed from the etamax set here.
    if (!st) st = lu_eta_setup(&f->etas, interval, automatic, m);
    if (!st) lu_set_update_limits(f, lp);
  }
  if (st) {
    lu_free_factor_t<V, P>(lp);
    return st;
  }
  lu_eta_clear(&f->etas);
  if (fresh) {
    // Only a fresh record is filled. On reuse these six arrays carry over whatever the last user
    // left, so code relying on zeros must restore them. The charge counts six arrays of m elements
    // plus 1, or 601 for m = 100.
    for (int i = 0; i < m; ++i) {
      f->mark_a[i] = f->mark_b[i] = 0;
      f->work_b[i] = f->work_c[i] = f->work_d[i] = f->work_e[i] = V(0);
    }
    detclock_charge(clock, 6 * uint64_t(m) + 1);
  }
  return 0;
}

// Loads row_spike with the unit vector of basis position pos: col_step gives the pivot step of
// pos, and step_row the row of that step. Both maps must be filled, and pos must lie in [0, m).
template <class V, class P> void lu_set_unit_row_spike(lufactor<V, P> *f, int pos) {
  int k = f->col_step[pos];
  f->row_spike.index[0] = f->step_row[k];
  f->row_spike.value[0] = V(1);
  f->row_spike.count = 1;
}

// Without updates the answer is no, since a new factorization would start from the same basis.
// Below 20 early refactorizations, one update is decided by an even draw and two or more give yes
// without a draw. From 20 on, yes needs a draw above 0.95, which limits repeated refactoring.
template <class V, class P> static int refactor_vote(lufactor<V, P> *f, double (*draw)(void *), void *ctx) {
  const int u = f->updates;
  bool yes;
  if (f->early_refactors < 20)
    yes = u > 1 || (u == 1 && draw(ctx) > 0.5);
  else
    yes = u != 0 && draw(ctx) > 0.95;
  // Only a yes with fewer than 20 updates counts as early.
  if (yes && u < 20) ++f->early_refactors;
  return yes ? 1 : 0;
}

int lu_refactor_vote(lufactor_base *rec, double (*draw)(void *), void *ctx) {
  return lu_visit(rec, [&](auto *f) { return refactor_vote(f, draw, ctx); });
}

int lu_refactor_vote_env(vntenv *env, lufactor_base *rec) {
  return lu_refactor_vote(
      rec, [](void *c) { return util_random_double(static_cast<vntenv *>(c)); }, env);
}

// ---- dispatching entries ----

// A record made here may be left in a problem, which frees it through this
// hook (with its arrays, by its variant).
static void free_problem_factor(vntenv *, vntlp *lp) {
  // lu_free_factor reads nothing but the factor slot, so an otherwise empty view is enough. It
  // clears the slot of the view, hence the separate reset of lp->factor.
  lu_lpview view{};
  view.factor = lp->factor;
  lu_free_factor(&view);
  lp->factor = nullptr;
}

static void install_hooks() {
  static std::once_flag once;
  std::call_once(once, [] { prob_hooks_get().free_ext[PEXT_factor] = free_problem_factor; });
}

namespace {
// Installed while the library loads, before a thread of the host process
// can make or solve a problem: the process-wide hook table is written once
// and only read afterwards, so environments in several threads share it safely.
[[maybe_unused]] const bool g_hooks_installed = (install_hooks(), true);
}  // namespace

int lu_prepare_factor_with(const lu_prepare_settings &s, int extended, int narrow, detclock *clock, lu_lpview *lp) {
  // Covers a call made before the static initialisers of this unit have run; call_once turns later
  // calls into no-ops.
  install_hooks();
  // The flags passed in count only for a new record. An existing one must be handled by its own
  // types, so changing variant means freeing it first, as the two conversions do.
  if (lp->factor) {
    extended = lp->factor->extended;
    narrow = lp->factor->narrow_positions;
  }
  return lu_dispatch(extended, narrow, [&](auto *tag) {
    using F = std::remove_pointer_t<decltype(tag)>;
    return lu_prepare_factor_t<typename F::value_type, typename F::pos_type>(s, clock, lp);
  });
}

int lu_prepare_factor(vntenv *env, lu_lpview *lp) {
  int ext, nar;
  lu_variant_flags(env, lp, &ext, &nar);
  return lu_prepare_factor_with(lu_settings_from_env(env), ext, nar, env_clock(env), lp);
}

uint64_t lu_next_serial() {
  // Unique in the process: a factorization is recognised by its serial
  // (the same one, or another), which orders and counts nothing.
  static std::atomic<uint64_t> next{0};
  // fetch_add returns the old value, so the first serial is 1 and 0 stays free to mean no
  // factorization.
  return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

void lu_free_factor(lu_lpview *lp) {
  if (!lp || !lp->factor) return;
  lu_visit(lp->factor, [&](auto *f) {
    using F = std::remove_pointer_t<decltype(f)>;
    lu_free_factor_t<typename F::value_type, typename F::pos_type>(lp);
  });
}

void lu_discard_factor(lu_lpview *lp) {
  if (!lp || !lp->factor) return;
  lu_visit(lp->factor, [&](auto *f) {
    using F = std::remove_pointer_t<decltype(f)>;
    lu_discard_factor_t<typename F::value_type, typename F::pos_type>(lp);
  });
}

// The position width is read before the free, because afterwards it would come from the parameters
// and could differ. A double record is released with its factorization; one that is already
// extended goes through prepare and may keep it.
int lu_convert_to_long_double(vntenv *env, lu_lpview *lp) {
  int narrow;
  lu_variant_flags(env, lp, nullptr, &narrow);
  if (lp->factor && !lp->factor->extended) lu_free_factor(lp);
  return lu_prepare_factor_with(lu_settings_from_env(env), 1, narrow, env_clock(env), lp);
}

// Mirrors the conversion above: value precision is kept, and only a record with 32-bit positions
// is released.
int lu_convert_to_wide_positions(vntenv *env, lu_lpview *lp) {
  int extended;
  lu_variant_flags(env, lp, &extended, nullptr);
  if (lp->factor && lp->factor->narrow_positions) lu_free_factor(lp);
  return lu_prepare_factor_with(lu_settings_from_env(env), extended, 0, env_clock(env), lp);
}

// The template bodies are visible only in this unit, so a template that other units call needs its
// line here to link.
#define LU_INST(V, P)                                                                           \
  template int64_t lu_initial_estimate<V, P>(int, int, int);                                    \
  template void lu_eta_init<V, P>(etafile<V, P> *);                                             \
  template int lu_eta_setup<V, P>(etafile<V, P> *, int, int, int);                              \
  template int lu_eta_set_etamax<V, P>(etafile<V, P> *, int, int);                              \
  template int lu_eta_set_entrycap<V, P>(etafile<V, P> *, int64_t);                             \
  template void lu_eta_clear<V, P>(etafile<V, P> *);                                            \
  template void lu_eta_free<V, P>(etafile<V, P> *);                                             \
  template void lu_set_update_limits<V, P>(lufactor<V, P> *, lu_lpview *);                      \
  template void lu_discard_factor_t<V, P>(lu_lpview *);                                         \
  template void lu_free_factor_t<V, P>(lu_lpview *);                                            \
  template int lu_prepare_factor_t<V, P>(const lu_prepare_settings &, detclock *, lu_lpview *); \
  template void lu_set_unit_row_spike<V, P>(lufactor<V, P> *, int);
LU_FOR_EACH_VARIANT(LU_INST)
