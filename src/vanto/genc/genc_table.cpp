// The general-constraint table: kind registry, creation, additions, counts,
// names, violation count and freeing.
#include "genc/genc_table.h"
#include "genc/ind_set.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_nameset.h"
#include "genc/genc_agg.h"
#include "genc/genc_kinds.h"
#include "genc/genc_linearize.h"
#include "genc/genc_permute.h"
#include "genc/genc_setvar.h"
#include "genc/ind_constr.h"
#include "genc/ind_rows.h"
#include "genc/mipext_cuts.h"
#include "genc/mipext_invoke.h"
#include "genc/mipext_lazy.h"
#include "mip/mip_data.h"
#include "mip/mip_lazy.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_sos.h"
#include "mip/mip_usercb.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "quality/quality_constr.h"
#include "vanto/vanto.h"

namespace {

// The registry: one operation table per kind slot, null when unregistered.
const gconstrops *g_kinds[GENC_NKINDS] = {};

// Room for one more record in an entry: 32 at first, then doubling, then
// steps of 128, then one at a time.
int grow_entry(gcentry &e) {
  // Makes room without changing count; the caller stores the record and raises count itself.
  // Capacities run 32, 64, 128 and so on. Doubling stops below 2^30 - 1, so its largest result,
  // 2^31 - 4, still fits an int32.
  if (e.count < e.capacity) return 0;
  int64_t cap;
  if (e.capacity <= 0)
    cap = 32;
  else if (e.capacity < (1 << 30) - 1)
    cap = int64_t(e.capacity) * 2;
  else if (e.capacity < 2147483519)
    cap = int64_t(e.capacity) + 128;
  else
    cap = int64_t(e.count) + 1;
  // Reached when count is already INT32_MAX: one more record could not be indexed by an int32.
  if (cap > INT32_MAX) return VNTERR_NO_MEMORY;
  void *p = mem_realloc(e.records, size_t(cap) * sizeof(gconstr *));
  if (!p) return VNTERR_NO_MEMORY;
  e.records = static_cast<gconstr **>(p);
  e.capacity = int32_t(cap);
  return 0;
}

// A name set for an entry holding `count` default names.
int ensure_names(gcentry &e, int32_t count, detclock *clock) {
  // Names are made lazily: a kind has no name set until one of its records is named. The records
  // already present then get default names first, so that position i in the set stays the name of
  // record i.
  if (e.names) return 0;
  int st = 0;
  const int32_t slots = e.capacity > count ? e.capacity : (count > 0 ? count : 1);
  nameset *s = util_names_create(slots, int64_t(slots) * 16, 'i', 0, &st);
  if (!s) return st ? st : VNTERR_NO_MEMORY;
  // The set is attached to the entry after it has been filled, so a failure here leaves the entry
  // without names instead of with too few.
  if (count > 0 && (st = util_names_add(s, count, nullptr, clock)) != 0) {
    util_names_free(&s);
    return st;
  }
  e.names = s;
  return 0;
}

// Releases the data before the record that points to it. A kind's own free runs if there is one,
// since its data may own more than one block; otherwise the data is taken as a single block.
void free_gconstr(const gconstrops *ops, gconstr **gcp, detclock *clock) {
  gconstr *gc = *gcp;
  if (!gc) return;
  if (gc->data) {
    if (ops && ops->free)
      ops->free(&gc->data, clock);
    else
      mem_free_raw(gc->data);
  }
  mem_free(gcp);
}

void free_table_hook(vntenv *env, vntlp *lp) { genc_free_table(env, &lp->lpdata->gconstrs); }
int copy_table_hook(vntenv *env, vntlp *dst, const vntlp *src) {
  if (src->lpdata->gconstrs)
    if (int st = genc_copy_table(env, dst, src->lpdata->gconstrs)) return st;
  // A problem without a table (a reduced problem) holds its indicator
  // constraints in its internal set: the copy gets the set too, with its
  // done marks and scales, and its indexes rebuilt over the copy's columns
  // (the search of a copy, a worker of the parallel search, reads the set
  // through them).
  if (const indicatorset *s = src->lpdata->indicators; s && !dst->lpdata->indicators) {
    indicatorset *c = nullptr;
    detclock *clock = env_clock(env);
    const lpdata *d = dst->lpdata;
    // The larger of the two column counts is used, so the indexes also cover columns beyond ncols
    // when ncolsext counts more.
    const int32_t n = d->ncolsext > d->ncols ? d->ncolsext : d->ncols;
    int st = ind_copy_set(&c, s, 0, 0, clock);
    if (!st && s->done && s->scale) {
      // At least one element is requested, so that an empty set does not ask for zero bytes and a
      // null result can be read as a lack of memory.
      c->done = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(s->count > 0 ? s->count : 1)));
      c->scale = static_cast<double *>(mem_alloc(sizeof(double) * size_t(s->count > 0 ? s->count : 1)));
      if (!c->done || !c->scale) {
        st = VNTERR_NO_MEMORY;
      } else {
        std::copy(s->done, s->done + s->count, c->done);
        std::copy(s->scale, s->scale + s->count, c->scale);
      }
    }
    // Indexes are rebuilt just for the directions the source has indexed, and after the copy,
    // since they are made from the copied constraints.
    if (!st && s->byind_beg) st = ind_index_by_indicator(c, n, 1, clock);
    if (!st && s->bylin_beg) st = ind_index_by_linked(c, n, 1, clock);
    if (st) {
      ind_free_set(&c);
      return st;
    }
    // The set is handed to dst as the last step. After a failure above, dst has no indicator set
    // and the partial copy has been released.
    dst->lpdata->indicators = c;
  }
  return 0;
}
void delete_cols_hook(vntenv *env, vntlp *lp, const int32_t *map, int32_t n) {
  // A failure to grow the column map leaves references stale; the
  // constraints are then dropped rather than kept with a changed meaning.
  if (genc_on_delete_col_set(env, lp, map, n)) genc_free_table(env, &lp->lpdata->gconstrs);
}
void cleanup_hook(vntenv *env, vntlp *lp, double tol) {
  if (lp->lpdata->gconstrs) genc_drop_tiny_coefficients(lp->lpdata->gconstrs, env_clock(env), tol);
}

}  // namespace

// Stores the pointer, not a copy, so the operation table must outlive its registration.
// Registering a kind again replaces its table.
int genc_register_kind(int kind, const gconstrops *ops) {
  if (kind < 0 || kind >= GENC_NKINDS) return VNTERR_BAD_ARGUMENT;
  g_kinds[kind] = ops;
  return 0;
}

int genc_register_kinds() {
  // Kinds 10 and 11 are not registered.
  int st = genc_register_kind(VNT_CON_INDICATOR, ind_ops());
  if (!st) st = genc_register_kind(VNT_CON_MINEXPR, genc_minmax_ops());
  if (!st) st = genc_register_kind(VNT_CON_MAXEXPR, genc_minmax_ops());
  if (!st) st = genc_register_kind(VNT_CON_PWL, genc_pwl_ops());
  if (!st) st = genc_register_kind(VNT_CON_SETVAR, genc_setvar_ops());
  // One operation table serves the whole range, and the loop relies on the kind constants being
  // consecutive. The record carries its own kind, by which the shared operations can tell the
  // cases apart.
  for (int k = VNT_CON_SETVARMEMBER; k <= VNT_CON_SETVARMAX && !st; ++k) st = genc_register_kind(k, genc_setexpr_ops());
  for (int k = VNT_CON_SETVARSUBSET; k <= VNT_CON_SETVARNEQCST && !st; ++k)
    st = genc_register_kind(k, genc_setrel_ops());
  return st;
}

// Null stands both for a kind out of range and for one that is not registered, so callers test the
// result before using it.
const gconstrops *genc_kind_ops(int kind) { return kind >= 0 && kind < GENC_NKINDS ? g_kinds[kind] : nullptr; }

namespace {
// Indicator constraints are counted in the table or, without one, in the
// problem's indicator set.
void mark_referenced_hook(const vntlp *lp, char *ctype) {
  genc_mark_referenced_continuous(genc_table_of(lp), lp, ctype);
}
int64_t group_kind_count_hook(const vntlp *lp, int kind) {
  return kind == VNT_CON_INDICATOR ? ind_count(lp) : genc_count_of_kind(lp, genc_table_of(lp), kind);
}
}  // namespace

void genc_install() {
  // The flag makes repeated calls harmless: the load-time initialiser below runs the installation,
  // and a later or concurrent call does not run it again.
  static std::once_flag once;
  std::call_once(once, [] {
    genc_register_kinds();
    // The records of this layer in the problem: the general-constraint
    // table, the crush list of a linearised copy, the indicator set, the
    // user cuts and lazy constraints, and the parts a column permutation
    // carries.
    prob_hooks &h = prob_hooks_get();
    h.free_ext[PEXT_gconstrs] = free_table_hook;
    h.genc_copy = copy_table_hook;
    h.genc_delete_cols = delete_cols_hook;
    h.genc_cleanup = cleanup_hook;
    h.genc_mark_referenced = mark_referenced_hook;
    h.group_kind_count = group_kind_count_hook;
    h.free_ext[PEXT_gccrush] = [](vntenv *, vntlp *lp) { genc_free_crush_list(lp); };
    h.genc_uncrush = genc_crush_uncrush_point;
    h.genc_crush = genc_crush_extend_point;
    h.free_ext[PEXT_indicators] = [](vntenv *, vntlp *lp) { ind_free_set(&lp->lpdata->indicators); };
    h.ind_stats = ind_fill_stats;
    h.free_ext[PEXT_usercuts] = mipext_free_usercuts;
    h.free_ext[PEXT_lazycons] = mipext_free_lazycons;
    h.copy_model_stores = mipext_copy_cut_sets;
    h.cut_stats = mipext_cut_stats;
    h.permute_save_parts = genc_permute_save_parts;
    h.permute_load_parts = genc_permute_load_parts;
    // What the quality measures read of the indicator constraints and of
    // the aggregation's crush records.
    static const qualityindhooks ind_quality{ind_count, ind_quality_view};
    // The hook structures are static because their addresses are passed on and must stay valid
    // after this function returns.
    quality_install_ind_hooks(&ind_quality);
    static const qualitycrushhooks crush_quality{genc_agg_mark_recomputed};
    quality_install_crush_hooks(&crush_quality);
    // What the MIP search below this layer asks of the indicator
    // constraints, of the user's callbacks and of the lazy constraints.
    mip_install_indicator_services(ind_search_count, ind_search_violated);
    mip_install_usercb_hooks(mipext_callback_hooks());
    mip_install_lazy_hooks(mipext_lazy_hooks());
  });
}

namespace {
// Installed while the library loads, before a thread of the host process can
// make a problem: the registry and the hook tables are written once here and
// only read afterwards.
[[maybe_unused]] const bool g_hooks_installed = (genc_install(), true);
}  // namespace

// Looks the table up without creating it; null means that the problem has none. Use genc_get_table
// where a record is about to be added.
gconstrtable *genc_table_of(const vntlp *lp) { return lp && lp->lpdata ? lp->lpdata->gconstrs : nullptr; }

// Returns the problem's table, creating it on first use. Everything that can fail is done before
// the table is attached, so on a null return the problem still has no table and *status holds the
// reason.
gconstrtable *genc_get_table(vntenv *env, vntlp *lp, int *status) {
  *status = 0;
  lpdata *d = lp->lpdata;
  if (!d->gconstrs) {
    gconstrtable *t = static_cast<gconstrtable *>(mem_calloc(1, sizeof(gconstrtable)));
    gcentry *e = static_cast<gcentry *>(mem_calloc(GENC_NKINDS, sizeof(gcentry)));
    if (!t || !e) {
      mem_free_raw(t);
      mem_free_raw(e);
      *status = VNTERR_NO_MEMORY;
      return nullptr;
    }
    // A problem with a table is given column types as well; genc_count_violations returns early
    // when there are none and would then not look at the table.
    if (!d->ctype) {
      if (int st = mipdata_ctype_create(env, lp)) {
        mem_free_raw(t);
        mem_free_raw(e);
        *status = st;
        return nullptr;
      }
    }
    // The reduction setting is read once, when the table is made; a later change of the parameter
    // does not alter this value here. Without an environment it is 3.
    t->reduce = env ? int32_t(param_get_intval(env, VNT_PARAM_REDUCE)) : 3;
    t->colmap_len = -1;
    t->nkinds = GENC_NKINDS;
    t->entries = e;
    d->gconstrs = t;
  }
  return d->gconstrs;
}

// Takes the address of the owner's pointer so that the problem is not left with a dangling one.
// The records go first, each freed through the operations of its kind, then the entry's arrays,
// and the entry array itself after the loop that reads it.
void genc_free_table(vntenv *env, gconstrtable **tp) {
  gconstrtable *t = *tp;
  if (!t) return;
  detclock *clock = env_clock(env);
  uint64_t work = 0;
  for (int k = 0; k < t->nkinds; ++k) {
    gcentry &e = t->entries[k];
    const gconstrops *ops = genc_kind_ops(k);
    for (int32_t i = 0; i < e.count; ++i) free_gconstr(ops, &e.records[i], clock);
    work += uint64_t(e.count);
    mem_free(&e.records);
    util_names_free(&e.names);
    e.count = e.capacity = 0;
  }
  mem_free(&t->colmap);
  mem_free(&t->refcount);
  t->markcount = nullptr;
  mem_free(&t->entries);
  mem_free(tp);
  env_charge(env, work + 1);
}

// Adds a record in two phases. Enlisting, counting references, growing the entry and naming may
// fail and come first; storing the pointer and raising the counts come after. Until then data
// belongs to the caller, who must free it when the status is nonzero, as genc_setvar_add does.
int genc_add_record(vntenv *env, vntlp *lp, void *data, int kind, const char *name, bool pool_stale) {
  int st = 0;
  gconstrtable *t = genc_get_table(env, lp, &st);
  if (!t) return st;
  const gconstrops *ops = genc_kind_ops(kind);
  if (kind < GENC_FIRST_TABLE_KIND || kind >= t->nkinds || !ops) return VNTERR_BAD_ARGUMENT;
  detclock *clock = env_clock(env);
  gconstr *gc = static_cast<gconstr *>(mem_calloc(1, sizeof(gconstr)));
  if (!gc) return VNTERR_NO_MEMORY;
  gc->data = data;
  // Lets the kind fill the record's reference lists, which the counting below walks. A kind
  // without enlist keeps the null lists from mem_calloc and counts nothing.
  if (ops->enlist && (st = ops->enlist(gc, data, clock)) != 0) {
    mem_free(&gc);
    return st;
  }
  // Count the references; a failure takes back what was counted.
  const gcnode *lists[3] = {gc->collists, gc->exprlists, gc->conlists};
  for (const gcnode *head : lists)
    for (const gcnode *n = head; n && !st; n = n->next) st = genc_count_node_refs(t, n, 1);
  gcentry &e = t->entries[kind];
  if (!st) st = grow_entry(e);
  // Once the kind has a name set, an unnamed record must be entered too, or later names would
  // shift against their records. With three unnamed records and a first name now, the set is made
  // with three default names and the new one goes to position 3.
  if (!st && (name || e.names)) {
    st = ensure_names(e, e.count, clock);
    if (!st) st = util_names_add(e.names, 1, &name, clock);
  }
  if (st) {
    // The counts are taken back before the table may be freed below, because they are kept in it.
    genc_count_constraint_refs(t, gc, -1);
    mem_free(&gc);
    // A failed first addition leaves no empty table behind. The new record is not in the entry
    // yet, so this does not free the caller's data.
    if (t->total == 0) genc_free_table(env, &lp->lpdata->gconstrs);
    return st;
  }
  // From here on the table owns the record and its data, and no later step reports a failure.
  e.records[e.count++] = gc;
  ++t->total;
  // The MIP data holder is only needed by the search: a failure to make it
  // now leaves it to be made then.
  int s2 = 0;
  (void)mipdata_ensure(env, lp, &s2);
  prob_update_type(lp);
  if (pool_stale) prob_pool_stale(env, lp, 1);
  env_charge(env, 4);
  return 0;
}

int genc_add(vntenv *env, vntlp *lp, void *data, int kind, const char *name) {
  // Kinds 3-5 are held by the problem; nothing adds them through here.
  return genc_add_record(env, lp, data, kind, name, true);
}

// Kinds that the problem itself holds are counted from the problem, the others from their table
// entry. A missing table or a kind beyond the table gives 0, and the range checks in this file
// rely on that.
int32_t genc_count_of_kind(const vntlp *lp, const gconstrtable *t, int kind) {
  if (!prob_is_valid(lp) || kind < 1) return 0;
  switch (kind) {
    case VNT_CON_LOWER_BOUND:
    case VNT_CON_UPPER_BOUND: return prob_num_cols(lp);
    case VNT_CON_LINEAR: return prob_num_rows(lp);
    case VNT_CON_QUADRATIC: {
      const prob_hooks &h = prob_hooks_get();
      // The hook may not be installed; the problem then counts as having no quadratic constraints.
      return h.qc_count ? h.qc_count(lp) : 0;
    }
    case VNT_CON_SOS: return mipdata_sos_count(lp);
    default: return t && kind < t->nkinds ? t->entries[kind].count : 0;
  }
}

int64_t genc_total_count(const vntlp *lp) {
  const gconstrtable *t = genc_table_of(lp);
  return t ? t->total : 0;
}

nameset *genc_kind_names(const gconstrtable *t, int kind) {
  return t && kind >= 0 && kind < t->nkinds ? t->entries[kind].names : nullptr;
}

char **genc_kind_name_array(const gconstrtable *t, int kind) {
  nameset *s = genc_kind_names(t, kind);
  return s ? util_names_array(s) : nullptr;
}

// Null has two meanings: the index is outside 0 to count - 1, or no record of this kind has been
// named.
const char *genc_get_name(vntenv *env, vntlp *lp, int kind, int64_t index) {
  const gconstrtable *t = genc_table_of(lp);
  if (util_check_range(env, "VNTgcGetName", index, index, 0, genc_count_of_kind(lp, t, kind))) return nullptr;
  nameset *s = genc_kind_names(t, kind);
  return s ? util_names_get(s, index) : nullptr;
}

int genc_set_name(vntenv *env, vntlp *lp, int kind, int64_t index, const char *name) {
  gconstrtable *t = genc_table_of(lp);
  if (kind < GENC_FIRST_TABLE_KIND ||
      util_check_range(env, "VNTgcSetName", index, index, 0, genc_count_of_kind(lp, t, kind)))
    return VNTERR_INDEX_RANGE;
  // The table cannot be null here: without one the count is 0 and the range check has refused the
  // index.
  gcentry &e = t->entries[kind];
  // Naming one record names them all. Naming record 2 of 5 unnamed ones first creates five default
  // names and then replaces the one at position 2.
  if (int st = ensure_names(e, e.count, env_clock(env))) return st;
  const int32_t pos = int32_t(index);
  return util_names_change(e.names, 1, &pos, &name);
}

// The order of the tests decides the status. An indicator lookup without a name set gives
// VNTERR_NO_NAMES even when there are no indicators, while another kind with no records gives
// VNTERR_NAME_NOT_FOUND. *index is written on success alone.
int genc_find_by_name(vntenv *env, vntlp *lp, int kind, const char *name, int32_t *index) {
  if (!prob_is_valid_env(env)) return VNTERR_NO_ENVIRONMENT;
  vntlp *q = lp;
  if (!prob_resolve_query(&q)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, q)) return st;
  // The table is read from q after resolving and completing, since q may now be another problem
  // than lp.
  const gconstrtable *t = genc_table_of(q);
  if (kind == VNT_CON_INDICATOR && !genc_kind_names(t, kind)) return VNTERR_NO_NAMES;
  if (!name || !index) return VNTERR_NULL_POINTER;
  if (!prob_is_valid(q) || kind < 1) return VNTERR_NAME_NOT_FOUND;
  if (genc_count_of_kind(q, t, kind) == 0) return VNTERR_NAME_NOT_FOUND;
  nameset *s = genc_kind_names(t, kind);
  if (!s) return VNTERR_NO_NAMES;
  const int32_t i = util_names_find(s, name);
  env_charge(env, uint64_t(util_names_count(s)) + 1);
  if (i < 0) return VNTERR_NAME_NOT_FOUND;
  *index = i;
  return 0;
}

// Hands out the table's own record, not a copy. The entry stores pointers, so the record stays in
// place when the array grows, but it dies with the table.
int genc_get_record(vntenv *env, vntlp *lp, int kind, int64_t index, gconstr **out) {
  gconstrtable *t = genc_table_of(lp);
  if (kind < GENC_FIRST_TABLE_KIND ||
      util_check_range(env, "VNTPgcGetLinGC", index, index, 0, genc_count_of_kind(lp, t, kind)))
    return VNTERR_INDEX_RANGE;
  *out = t->entries[kind].records[index];
  return 0;
}

namespace {
genc_propagation_fn propagation_op(int kind, const genc_propagation_fn *by_kind) {
  const gconstrops *ops = genc_kind_ops(kind);
  if (!ops) return nullptr;
  // The kind's own function takes precedence over the caller's array. That array is indexed by
  // kind, so it needs a slot for every kind of the table; for an unregistered kind it is not
  // consulted.
  return ops->propagation ? ops->propagation : by_kind ? by_kind[kind] : nullptr;
}
}  // namespace

// Calls the chosen function on each record in order of kind and then index. The first nonzero
// status ends the walk, and what earlier calls did to state is not undone here.
int genc_build_propagation(vntenv *env, vntlp *lp, void *state, const genc_propagation_fn *by_kind) {
  const gconstrtable *t = genc_table_of(lp);
  if (!t) return 0;
  for (int k = GENC_FIRST_TABLE_KIND; k < t->nkinds; ++k) {
    const genc_propagation_fn fn = propagation_op(k, by_kind);
    if (!fn) continue;
    const gcentry &e = t->entries[k];
    for (int32_t i = 0; i < e.count; ++i)
      if (int st = fn(env, lp, state, e.records[i]->data)) return st;
  }
  return 0;
}

// Uses the same choice of function as genc_build_propagation, so the result is the number of calls
// a complete build makes.
int64_t genc_propagation_count(const vntlp *lp, const genc_propagation_fn *by_kind) {
  const gconstrtable *t = genc_table_of(lp);
  if (!t) return 0;
  int64_t n = 0;
  for (int k = GENC_FIRST_TABLE_KIND; k < t->nkinds; ++k)
    if (propagation_op(k, by_kind)) n += t->entries[k].count;
  return n;
}

int64_t genc_count_violations(vntenv *env, const vntlp *lp, const double *x) {
  const lpdata *d = lp->lpdata;
  if (!d->ctype) return 0;
  const double tol = env ? param_get_dblval(env, VNT_PARAM_EPRHS) : 1e-6;
  int64_t n = 0;
  // A column of type S or N may be 0 or at least its lower bound. With bound 2 and tolerance 1e-6,
  // x = 0 and x = 3 pass and x = 1.5 counts as one violation. Upper bounds are not tested here.
  for (int32_t j = 0; j < d->ncols; ++j)
    if ((d->ctype[j] == 'S' || d->ctype[j] == 'N') && x[j] < d->lb[j] - tol && std::fabs(x[j]) > tol) ++n;
  uint64_t work = uint64_t(d->ncols) + 1;
  if (const gconstrtable *t = d->gconstrs) {
    for (int k = GENC_FIRST_TABLE_KIND; k < t->nkinds; ++k) {
      const gconstrops *ops = genc_kind_ops(k);
      // Kinds without a check, such as set variables, add nothing to the result. For the others,
      // check returns nonzero when x satisfies the constraint.
      if (!ops || !ops->check) continue;
      const gcentry &e = t->entries[k];
      for (int32_t i = 0; i < e.count; ++i)
        if (!ops->check(env, e.records[i]->data, x)) ++n;
      work += uint64_t(e.count);
    }
  }
  env_charge(env, work);
  return n;
}

extern "C" {

int VNTEgetnumgconstrs(VNTCENVptr env, VNTCLPptr lp, int kind) {
  api_frame f(env);
  int st = env_check_handles(env, lp);
  // The query is allowed inside an information callback, so that status is let through. The
  // problem is therefore tested once more before its data is read.
  if (st && st != VNTERR_IN_INFOCALLBACK) {
    f.ret(st);
    return 0;
  }
  if (!prob_is_valid(lp)) {
    f.ret(VNTERR_NO_PROBLEM);
    return 0;
  }
  if (kind < 1) {
    f.ret(VNTERR_BAD_ARGUMENT);
    return 0;
  }
  // A result of 0 can mean no constraints, a kind beyond the table, or one of the errors above,
  // which are passed to f.ret and not returned.
  return genc_count_of_kind(lp, lp->lpdata->gconstrs, kind);
}

}  // extern "C"
