// Copies of general-constraint tables and deletion of general constraints.
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/mem.h"
#include "base/util.h"
#include "base/util_nameset.h"
#include "genc/genc_internal.h"
#include "genc/genc_table.h"
#include "mip/mip_data.h"
#include "mip/mip_sos.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

// Replaces a problem's general-constraint table with copies of another, hands out single copies to
// a caller, and deletes constraints by range or by flags. Copies and frees go through the
// operations registered for each kind, so the code here handles only the records, names and counts
// around the data. A range deletion enters at VNTEdelgconstrs, is sorted by kind in
// genc_delete_range, and for table kinds is turned into flags for genc_remove_flagged. Once the
// last constraint of the table is gone, the table itself is freed, so a pointer to it must not be
// kept across a removal.
int genc_copy_table(vntenv *env, vntlp *dst, const gconstrtable *src) {
  if (!prob_is_valid_env(env)) return VNTERR_NO_ENVIRONMENT;
  if (!prob_is_valid(dst)) return VNTERR_NO_PROBLEM;
  if (!prob_is_not_fixed(dst)) return VNTERR_NOT_ONE_PROBLEM;
  if (int st = cb_refuse_busy(env, dst)) return st;
  if (int st = prob_complete(env, dst)) return st;
  lpdata *d = dst->lpdata;
  if (!d->ctype)
    if (int st = mipdata_ctype_create(env, dst)) return st;
  // The old table goes before src is read, so src must not be dst's own table. A null src
  // therefore just clears the constraints.
  genc_free_table(env, &d->gconstrs);
  prob_invalidate(env, dst, CHANGE_SPECIAL_CONSTRS);
  if (!src) return 0;
  int st = 0;
  for (int k = GENC_FIRST_TABLE_KIND; k < src->nkinds && !st; ++k) {
    const gconstrops *ops = genc_kind_ops(k);
    const gcentry &e = src->entries[k];
    if (e.count == 0) continue;
    if (!ops || !ops->copy) {
      st = VNTERR_BAD_ARGUMENT;
      break;
    }
    for (int32_t i = 0; i < e.count && !st; ++i) {
      void *copy = nullptr;
      st = ops->copy(env, e.records[i], e.records[i]->data, &copy);
      if (st) break;
      const char *name = e.names ? util_names_get(e.names, i) : nullptr;
      st = genc_add_record(env, dst, copy, k, name, false);
      // The table takes over the copy only when adding succeeds; after a failure it still belongs
      // to this loop and must be released here.
      if (st && copy) {
        if (ops->free)
          ops->free(&copy, env_clock(env));
        else
          mem_free_raw(copy);
      }
    }
  }
  if (st) {
    // A failed copy leaves the problem without general constraints.
    genc_free_table(env, &d->gconstrs);
    // A negative status loses its sign: -5002 would be returned as 5002.
    return st < 0 ? -st : st;
  }
  return 0;
}

// The range includes both ends and out is filled from its start: begin 2 and end 4 write out[0] to
// out[2]. The caller owns the copies.
int genc_get_copies(vntenv *env, vntlp *lp, int kind, int32_t begin, int32_t end, void **out) {
  if (!prob_is_valid_env(env)) return VNTERR_NO_ENVIRONMENT;
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  if (!prob_is_not_fixed(lp)) return VNTERR_NOT_ONE_PROBLEM;
  if (!out) return VNTERR_NULL_POINTER;
  if (kind < 1 || kind >= GENC_NKINDS) return VNTERR_BAD_ARGUMENT;
  // These kinds succeed without touching out, so the caller cannot expect nulls there.
  if (kind == VNT_CON_LINEAR || kind == VNT_CON_QUADRATIC) return 0;
  if (kind == VNT_CON_SOS) {
    const sosdata *sos = lp->lpdata->sos;
    if (util_check_range(env, "VNTgetgconstrs", begin, end, 0, mipdata_sos_count(lp))) return VNTERR_INDEX_RANGE;
    int st = 0;
    // Clearing the slots first lets the caller tell a failed copy (null) from a finished one.
    for (int32_t i = begin; i <= end; ++i) out[i - begin] = nullptr;
    for (int32_t i = begin; i <= end; ++i) {
      const int64_t b = sos->beg[i], cnt = sos->beg[i + 1] - b;
      const char *nm = sos->names ? util_names_get(sos->names, i) : nullptr;
      const size_t len = nm ? std::strlen(nm) + 1 : 0;
      // Header, weights (8-byte aligned after the header), members, name.
      const size_t bytes = sizeof(genc_sosdesc) + size_t(cnt) * (sizeof(double) + sizeof(int32_t)) + len;
      // One block holds everything, so a single free releases it. Three members and the name "s1"
      // need 3 * 12 + 3 = 39 bytes after the header: weights at offset 0, members at 24, name at
      // 36.
      char *blk = static_cast<char *>(mem_alloc(bytes));
      if (!blk) {
        st = VNTERR_NO_MEMORY;
        // The remaining sets are still copied, so an error status can come with some slots filled.
        continue;
      }
      genc_sosdesc *h = reinterpret_cast<genc_sosdesc *>(blk);
      h->wt = reinterpret_cast<double *>(blk + sizeof(genc_sosdesc));
      h->ind = reinterpret_cast<int32_t *>(h->wt + cnt);
      h->count = int32_t(cnt);
      h->type = sos->types[i];
      h->name = nm ? reinterpret_cast<char *>(h->ind + cnt) : nullptr;
      for (int64_t k = 0; k < cnt; ++k) {
        h->ind[k] = sos->ind[b + k];
        h->wt[k] = sos->wt[b + k];
      }
      if (nm) std::memcpy(h->name, nm, len);
      out[i - begin] = h;
    }
    env_charge(env, uint64_t(end >= begin ? end - begin + 1 : 0) + 1);
    return st;
  }
  if (kind < GENC_FIRST_TABLE_KIND) return VNTERR_BAD_ARGUMENT;  // column bounds have no copies
  gconstrtable *t = genc_table_of(lp);
  if (util_check_range(env, "VNTgetgconstrs", begin, end, 0, genc_count_of_kind(lp, t, kind)))
    return VNTERR_INDEX_RANGE;
  const gconstrops *ops = genc_kind_ops(kind);
  if (!ops || !ops->copy) return VNTERR_BAD_ARGUMENT;
  // Unlike the SOS branch, this stops at the first failure: earlier slots keep their copies and
  // later ones are left unwritten.
  for (int32_t i = begin; i <= end; ++i) {
    out[i - begin] = nullptr;
    if (int st = ops->copy(env, nullptr, t->entries[kind].records[i]->data, &out[i - begin])) return st;
  }
  return 0;
}

// The range indexes flags and records directly, so the caller must have checked it, as
// genc_delete_range does.
void genc_remove_range(vntenv *env, vntlp *lp, int kind, int32_t begin, int32_t end) {
  gconstrtable *t = genc_table_of(lp);
  if (!t || end < begin) return;
  int32_t *flags = static_cast<int32_t *>(mem_calloc(size_t(t->entries[kind].count), sizeof(int32_t)));
  if (flags) {
    for (int32_t i = begin; i <= end; ++i) flags[i] = 1;
    genc_remove_flagged(env, lp, kind, flags);
    mem_free(&flags);
    return;
  }
  // Without room for flags: one at a time from the end.
  for (int32_t i = end; i >= begin; --i) {
    // Going downwards keeps the lower positions valid: for 2..4 the records leave in the order 4,
    // 3, 2.
    gcentry &e = t->entries[kind];
    gconstr *gc = e.records[i];
    genc_count_constraint_refs(t, gc, -1);
    const gconstrops *ops = genc_kind_ops(kind);
    if (gc->data) {
      if (ops && ops->free)
        ops->free(&gc->data, env_clock(env));
      else
        mem_free_raw(gc->data);
    }
    mem_free(&gc);
    // e.count is still the old count here: with 5 records and i = 2, 5 - 2 - 1 = 2 pointers move
    // down.
    std::memmove(e.records + i, e.records + i + 1, size_t(e.count - i - 1) * sizeof(gconstr *));
    if (e.names) util_names_delete_range(e.names, i, i);
    --e.count;
    --t->total;
  }
  if (t->total == 0) genc_free_table(env, &lp->lpdata->gconstrs);
  prob_invalidate(env, lp, CHANGE_SPECIAL_CONSTRS);
}

// flags needs one entry per record of the kind and is rewritten: nonzero on entry means remove,
// and on return each entry holds the new position or -1. Flags 0, 1, 0, 1 become 0, -1, 1, -1.
void genc_remove_flagged(vntenv *env, vntlp *lp, int kind, int32_t *flags) {
  gconstrtable *t = genc_table_of(lp);
  if (!t) return;
  genc_apply_column_map(t, env_clock(env));
  gcentry &e = t->entries[kind];
  const gconstrops *ops = genc_kind_ops(kind);
  int32_t w = 0;
  for (int32_t i = 0; i < e.count; ++i) {
    gconstr *gc = e.records[i];
    if (!flags[i]) {
      // w never exceeds i, so compacting in place overwrites only slots already read.
      e.records[w] = gc;
      flags[i] = w++;
      continue;
    }
    // The references are taken back while the record still exists, since it is freed a few steps
    // below.
    genc_count_constraint_refs(t, gc, -1);
    if (gc->data) {
      if (ops && ops->free)
        ops->free(&gc->data, env_clock(env));
      else
        mem_free_raw(gc->data);
    }
    mem_free(&gc);
    flags[i] = -1;
    --t->total;
  }
  // The name set takes -1 for a removed position.
  if (e.names) util_names_delete_flagged(e.names, flags);
  env_charge(env, uint64_t(e.count) + 1);
  e.count = w;
  // This can free the storage behind t and e, so neither may be used afterwards.
  if (t->total == 0) genc_free_table(env, &lp->lpdata->gconstrs);
  prob_invalidate(env, lp, CHANGE_SPECIAL_CONSTRS);
}

int genc_delete_range(vntenv *env, vntlp *lp, int kind, int32_t begin, int32_t end) {
  int st = 0;
  switch (kind) {
    case VNT_CON_LINEAR: st = prob_delrows(env, lp, begin, end); break;
    case VNT_CON_SOS: {
      const int32_t n = mipdata_sos_count(lp);
      if (begin < 0 || end >= n) return VNTERR_INDEX_RANGE;
      int32_t *flags = static_cast<int32_t *>(mem_calloc(size_t(n), sizeof(int32_t)));
      if (!flags) return VNTERR_NO_MEMORY;
      for (int32_t i = begin; i <= end; ++i) flags[i] = 1;
      mipdata_del_sos_flagged(env, lp, flags);
      mem_free(&flags);
      break;
    }
    case VNT_CON_QUADRATIC:
    case VNT_CON_LOWER_BOUND:
    case VNT_CON_UPPER_BOUND:
      // Quadratic constraints are deleted through their own entry.
      return VNTERR_BAD_ARGUMENT;
    default: {
      gconstrtable *t = genc_table_of(lp);
      // Without a table no index is valid, so even an empty range is refused here; VNTEdelgconstrs
      // returns before that.
      if (!t) return VNTERR_INDEX_RANGE;
      if (util_check_range(env, "VNTdelgconstrs", begin, end, 0, genc_count_of_kind(lp, t, kind)))
        return VNTERR_INDEX_RANGE;
      genc_remove_range(env, lp, kind, begin, end);
    }
  }
  // Reached only when the kind and range were accepted; the early returns above leave the pool as
  // it was.
  if (!st) prob_pool_stale(env, lp, 1);
  return st;
}

// Takes the flags in the form genc_remove_flagged expects and passes back the new positions in the
// same array.
int genc_delete_flagged(vntenv *env, vntlp *lp, int kind, int32_t *flags) {
  if (!prob_is_valid_env(env)) return VNTERR_NO_ENVIRONMENT;
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  if (!prob_is_not_fixed(lp)) return VNTERR_NOT_ONE_PROBLEM;
  if (int st = cb_refuse_busy(env, lp)) return st;
  if (!flags) return VNTERR_NULL_POINTER;
  if (kind < 1 || kind >= GENC_NKINDS) return VNTERR_BAD_ARGUMENT;
  // Kinds below this bound are not kept in the table, so there are no records to flag.
  if (kind < GENC_FIRST_TABLE_KIND) return VNTERR_BAD_ARGUMENT;
  gconstrtable *t = genc_table_of(lp);
  if (!t) return VNTERR_INDEX_RANGE;
  genc_remove_flagged(env, lp, kind, flags);
  prob_pool_stale(env, lp, 1);
  return 0;
}

extern "C" {

int VNTEdelgconstrs(VNTCENVptr env, VNTLPptr lp, int kind, int begin, int end) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  if (kind < 1 || kind >= GENC_NKINDS) return f.ret(VNTERR_BAD_ARGUMENT);
  // An empty range succeeds before the problem is completed or changed.
  if (end < begin) return f.ret(0);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = prob_complete(e, lp)) return st;
    return genc_delete_range(e, lp, kind, begin, end);
  });
}

}  // extern "C"
