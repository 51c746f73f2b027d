// Column references of general constraints: the node operations, the
// per-column reference counts, renumbering on column deletion, the clean-up
// of tiny coefficients and the activity bounds of a linear expression.
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/util_nameset.h"
#include "genc/genc_internal.h"
#include "genc/genc_table.h"
#include "problem/prob_lp.h"

namespace {

// Gives a node room for exactly n entries (old contents dropped) when it has
// less; with values when `vals`.
int node_reserve(gcnode *node, double **val, int32_t n, bool keep) {
  // Capacity counts entries, not bytes, and room is taken for exactly n, so a node that already
  // holds n or more keeps its block and its old contents.
  if (node->capacity >= n) return 0;
  // With values, the block holds n doubles and then n indices. For n = 3 that is 24 bytes of
  // values with the indices starting at byte 24.
  const size_t isz = size_t(n) * sizeof(int32_t), vsz = val ? size_t(n) * sizeof(double) : 0;
  // Values first (aligned), indices after them, in one block.
  char *blk = static_cast<char *>(mem_alloc(vsz + isz > 0 ? vsz + isz : 1));
  // The old block is still in place here, so a failed allocation leaves the node as it was.
  if (!blk) return VNTERR_NO_MEMORY;
  double *nv = val ? reinterpret_cast<double *>(blk) : nullptr;
  int32_t *ni = reinterpret_cast<int32_t *>(blk + vsz);
  if (keep && node->count > 0) {
    std::memcpy(ni, node->ind, size_t(node->count) * sizeof(int32_t));
    if (val) std::memcpy(nv, *val, size_t(node->count) * sizeof(double));
  }
  // The start of the block is what must be freed. For a node with values that is *val, since ind
  // points into the middle of the same block.
  void *old = val ? static_cast<void *>(*val) : static_cast<void *>(node->ind);
  mem_free_raw(old);
  node->ind = ni;
  if (val) *val = nv;
  node->capacity = n;
  return 0;
}

void node_release(gcnode *node, double **val) {
  void *blk = val ? static_cast<void *>(*val) : static_cast<void *>(node->ind);
  mem_free_raw(blk);
  node->ind = nullptr;
  if (val) *val = nullptr;
  // Capacity goes to zero with the pointers, so the next node_reserve for one or more entries
  // allocates a new block instead of writing through null.
  node->capacity = node->count = 0;
}

// Grows the count arrays to cover column b - 1.
int grow_counts(gconstrtable *t, int64_t b) {
  // The capacity doubles from 128, so b = 300 gives 128, 256, 512. A request for no columns
  // returns here even when the arrays do not exist yet.
  if (t->refcap >= b) return 0;
  int64_t cap = t->refcap > 0 ? t->refcap : 128;
  while (cap < b) {
    cap *= 2;
    // Once doubling reaches about 2^30 and is still short, the capacity jumps to INT32_MAX,
    // because the next doubling would no longer fit the int32_t refcap.
    if (cap >= (int64_t(1) << 30) - 1 && cap < b) cap = INT32_MAX;
  }
  if (cap > INT32_MAX) cap = INT32_MAX;
  // One zeroed block carries both arrays: refcount in the first cap slots, markcount in the next
  // cap. Columns added by the growth therefore start with zero counts.
  int64_t *blk = static_cast<int64_t *>(mem_calloc(size_t(cap) * 2, sizeof(int64_t)));
  if (!blk) return VNTERR_NO_MEMORY;
  if (t->refcap > 0) {
    std::memcpy(blk, t->refcount, size_t(t->refcap) * sizeof(int64_t));
    // The second half starts at an offset that depends on the capacity, so the two arrays are
    // copied separately and not as one piece.
    std::memcpy(blk + cap, t->markcount, size_t(t->refcap) * sizeof(int64_t));
  }
  // Freeing refcount releases markcount as well, since both live in the same block; markcount must
  // not be freed by itself.
  mem_free_raw(t->refcount);
  t->refcount = blk;
  t->markcount = blk + cap;
  t->refcap = int32_t(cap);
  return 0;
}

// The second argument tells the callback the node's shape: 0 for a plain index list, 1 for an
// expression, 2 for a linear constraint. The next pointer is read after the callback returns, so a
// callback must not free its node.
template <class F> void each_node(const gconstr *gc, F f) {
  for (gcnode *n = gc->collists; n; n = n->next) f(n, 0);
  for (gcnode *n = gc->exprlists; n; n = n->next) f(n, 1);
  for (gcnode *n = gc->conlists; n; n = n->next) f(n, 2);
}

// Keeps the entries of a node whose index maps to a column (>= 0).
void renumber_node(gcnode *n, int shape, const int32_t *map, int32_t mapn) {
  // Shapes 1 and 2 carry coefficients that must move together with their indices; shape 0 has
  // none.
  double *val = shape ? static_cast<gclinexpr *>(n)->val : nullptr;
  int32_t w = 0;
  for (int32_t k = 0; k < n->count; ++k) {
    const int32_t j = n->ind[k];
    // An index beyond the map stays as it is. With map {0, -1, 1}, the indices {0, 1, 2} become
    // {0, 1}: the middle entry is dropped and the last one renumbered.
    const int32_t to = j >= 0 && j < mapn ? map[j] : j;
    if (to < 0) continue;
    // The write position w does not pass k, so compaction in place overwrites just entries that
    // have been read.
    n->ind[w] = to;
    if (val) val[w] = val[k];
    ++w;
  }
  n->count = w;
}

}  // namespace

// ---- nodes ----------------------------------------------------------------------

int genc_intlist_init(gcintlist *node, int32_t n) {
  // The pointers are cleared without freeing anything, so a node that already owns a block must be
  // released before it is initialised again.
  std::memset(static_cast<gcnode *>(node), 0, sizeof(gcnode));
  return n > 0 ? node_reserve(node, nullptr, n, false) : 0;
}
int genc_linexpr_init(gclinexpr *node, int32_t n) {
  // This clears the common node part alone; the value pointer and the constant lie outside it and
  // are set one by one. The value pointer must be null before node_reserve, which hands the old
  // one to the free call.
  std::memset(static_cast<gcnode *>(node), 0, sizeof(gcnode));
  node->val = nullptr;
  node->constant = 0.0;
  return n > 0 ? node_reserve(node, &node->val, n, false) : 0;
}
int genc_lincon_init(gclincon *node, int32_t n) {
  int st = genc_linexpr_init(node, n);
  node->rhs = 0.0;
  node->sense = 'L';
  return st;
}
int genc_intlist_set(gcintlist *node, int32_t count, const int32_t *ind) {
  // On failure the node keeps its former entries, because the count changes after room has been
  // found.
  if (int st = node_reserve(node, nullptr, count, false)) return st;
  if (count > 0) std::memcpy(node->ind, ind, size_t(count) * sizeof(int32_t));
  node->count = count;
  return 0;
}
int genc_linexpr_set(gclinexpr *node, int32_t count, const int32_t *ind, const double *val, detclock *clock) {
  if (int st = node_reserve(node, &node->val, count, false)) return st;
  if (count > 0) {
    std::memcpy(node->ind, ind, size_t(count) * sizeof(int32_t));
    std::memcpy(node->val, val, size_t(count) * sizeof(double));
  }
  node->count = count;
  // Setting new terms also resets the constant, which is why genc_linexpr_copy assigns the
  // constant after this call and not before.
  node->constant = 0.0;
  detclock_charge(clock, uint64_t(count > 0 ? count : 0) + 1);
  return 0;
}
int genc_linexpr_copy(gclinexpr *dst, const gclinexpr *src, detclock *clock) {
  if (int st = genc_linexpr_set(dst, src->count, src->ind, src->val, clock)) return st;
  dst->constant = src->constant;
  return 0;
}
int genc_lincon_copy(gclincon *dst, const gclincon *src, detclock *clock) {
  if (int st = genc_linexpr_copy(dst, src, clock)) return st;
  dst->rhs = src->rhs;
  dst->sense = src->sense;
  return 0;
}
int genc_lincon_append(gclincon *node, int32_t n, const int32_t *ind, const double *val, detclock *clock) {
  if (n <= 0) return 0;
  // Growth is to exactly the new total and keeps the present terms. Appended terms are not merged
  // with earlier ones on the same column, so a column may occur twice.
  if (int st = node_reserve(node, &node->val, node->count + n, true)) return st;
  std::memcpy(node->ind + node->count, ind, size_t(n) * sizeof(int32_t));
  std::memcpy(node->val + node->count, val, size_t(n) * sizeof(double));
  node->count += n;
  detclock_charge(clock, uint64_t(n) + 1);
  return 0;
}
void genc_intlist_free(gcintlist *node) { node_release(node, nullptr); }
void genc_linexpr_free(gclinexpr *node) {
  node_release(node, &node->val);
  node->constant = 0.0;
}
void genc_lincon_free(gclincon *node) {
  genc_linexpr_free(node);
  node->rhs = 0.0;
  node->sense = 'L';
}

double genc_linexpr_value(const gclinexpr *node, const double *x, detclock *clock) {
  // The result is the sum of the terms alone, without node->constant. The vector x must cover
  // every index of the node.
  double s = 0.0;
  for (int32_t k = 0; k < node->count; ++k) s += node->val[k] * x[node->ind[k]];
  detclock_charge(clock, 2 * uint64_t(node->count) + 1);
  return s;
}

void genc_linexpr_activity_bounds(const gclinexpr *node, const double *lb, const double *ub, const char *ctype,
                                  double *minact, double *maxact, detclock *clock) {
  // These factors push each finite bound slightly outward, so rounding in the products does not
  // make the activity range too narrow: a nonnegative upper bound grows, a negative one moves
  // toward zero, and lower bounds mirror this.
  const double up = 1.0000000000000002, down = 0.9999999999999997;
  double lo = 0.0, hi = 0.0;
  bool loinf = false, hiinf = false;
  int32_t k = 0;
  // Once both sides are infinite, further terms cannot change the result, so the loop stops and k
  // records the terms actually charged.
  for (; k < node->count && !(loinf && hiinf); ++k) {
    const double c = node->val[k];
    const int32_t j = node->ind[k];
    double l = lb[j];
    const double u = ub[j];
    if (u >= 1e20) {
      (c > 0 ? hiinf : loinf) = true;
    } else {
      // A positive coefficient sends the upper bound to the maximum, a negative one to the
      // minimum. With c = -2 and bounds 1 to 3, the minimum gets about -6 here and the maximum
      // about -2 from the lower bound below.
      const double v = c * (u >= 0 ? up : down) * u;
      (c > 0 ? hi : lo) += v;
    }
    // Columns of these two types may take the value 0 even when their lower bound is positive, so
    // 0 is used as the smallest value.
    if (ctype && (ctype[j] == 'N' || ctype[j] == 'S') && l > 0) l = 0.0;
    if (l <= -1e20) {
      (c > 0 ? loinf : hiinf) = true;
    } else {
      const double v = c * (l <= 0 ? up : down) * l;
      (c > 0 ? lo : hi) += v;
    }
  }
  detclock_charge(clock, 2 * uint64_t(k) + 1);
  // One infinite term decides its side, and the finite sum gathered for that side is discarded.
  if (minact) *minact = loinf ? -1e20 : lo;
  if (maxact) *maxact = hiinf ? 1e20 : hi;
}

// ---- counts ---------------------------------------------------------------------

int genc_count_node_refs(gconstrtable *t, const gcnode *node, int sign) {
  int32_t b = 0;
  for (int32_t k = 0; k < node->count; ++k)
    if (node->ind[k] + 1 > b) b = node->ind[k] + 1;
  // Only adding can need larger arrays. Growth comes before any count is touched, so a memory
  // failure leaves the counts unchanged.
  if (sign > 0) {
    if (int st = grow_counts(t, b)) return st;
  }
  for (int32_t k = 0; k < node->count; ++k) {
    const int32_t j = node->ind[k];
    if (j < 0 || j >= t->refcap) continue;
    // Each occurrence counts, so a node listing column 4 twice adds 2 to its count. Removal with
    // sign -1 must see the same entries and the same mark to bring the counts back.
    t->refcount[j] += sign;
    if (node->mark) t->markcount[j] += sign;
  }
  return 0;
}

void genc_count_constraint_refs(gconstrtable *t, const gconstr *gc, int sign) {
  each_node(gc, [&](gcnode *n, int) { genc_count_node_refs(t, n, sign < 0 ? -1 : 1); });
}

void genc_apply_column_map(gconstrtable *t, detclock *clock) {
  if (t->colmap_len <= 0) return;
  uint64_t work = 0;
  for (int k = GENC_FIRST_TABLE_KIND; k < t->nkinds; ++k) {
    const gcentry &e = t->entries[k];
    for (int32_t i = 0; i < e.count; ++i)
      each_node(e.records[i], [&](gcnode *n, int shape) {
        work += uint64_t(n->count) + 1;
        renumber_node(n, shape, t->colmap, t->colmap_len);
      });
  }
  // Marks the map as used. Applying it a second time would renumber indices that are already new.
  t->colmap_len = -1;
  detclock_charge(clock, work + 1);
}

void genc_apply_pending_map(vntenv *env, vntlp *lp) {
  if (gconstrtable *t = genc_table_of(lp)) genc_apply_column_map(t, env_clock(env));
}

int genc_on_delete_col_set(vntenv *env, vntlp *lp, const int32_t *map, int32_t n) {
  gconstrtable *t = genc_table_of(lp);
  if (!t) return 0;
  // The incoming map speaks of current column numbers, so a map still waiting must be applied to
  // the stored indices first.
  genc_apply_pending_map(env, lp);
  // Constraints that refer to a deleted column would change their meaning
  // if only the reference were dropped: they are deleted with it.
  int64_t dropped = 0;
  // Removing the last constraint frees the table: t is null then.
  for (int k = GENC_FIRST_TABLE_KIND; t && k < t->nkinds; ++k) {
    gcentry &e = t->entries[k];
    if (e.count == 0) continue;
    int32_t *flags = static_cast<int32_t *>(mem_calloc(size_t(e.count), sizeof(int32_t)));
    if (!flags) return VNTERR_NO_MEMORY;
    int32_t ndel = 0;
    for (int32_t i = 0; i < e.count; ++i) {
      bool gone = false;
      each_node(e.records[i], [&](gcnode *nd, int) {
        for (int32_t q = 0; q < nd->count && !gone; ++q)
          if (nd->ind[q] >= 0 && nd->ind[q] < n && map[nd->ind[q]] < 0) gone = true;
      });
      if (gone) flags[i] = 1, ++ndel;
    }
    if (ndel > 0) {
      genc_remove_flagged(env, lp, k, flags);
      dropped += ndel;
      // The table is fetched again because the removal may have released it; the loop condition
      // and the code after the loop both test this new pointer.
      t = genc_table_of(lp);
    }
    mem_free(&flags);
  }
  if (dropped > 0 && env)
    msg_print(env->warnch, "Warning:  %lld general constraints deleted with their columns.\n",
              static_cast<long long>(dropped));
  if (!t) return 0;
  // Renumber the rest; the counts move with the columns.
  uint64_t work = 0;
  for (int k = GENC_FIRST_TABLE_KIND; k < t->nkinds; ++k) {
    const gcentry &e = t->entries[k];
    for (int32_t i = 0; i < e.count; ++i)
      each_node(e.records[i], [&](gcnode *nd, int shape) {
        work += uint64_t(nd->count) + 1;
        renumber_node(nd, shape, map, n);
      });
  }
  // The counts are packed into slot w, not map[j], so the map must number the kept columns
  // consecutively in their old order. With map {0, -1, 1}, counts {5, 0, 2} become {5, 2} and the
  // third slot is cleared.
  const int32_t lim = t->refcap < n ? t->refcap : n;
  int32_t w = 0;
  for (int32_t j = 0; j < lim; ++j)
    if (map[j] >= 0) {
      t->refcount[w] = t->refcount[j];
      t->markcount[w] = t->markcount[j];
      ++w;
    }
  // Columns at or above n (none exist before the deletion) keep no counts.
  for (int32_t j = w; j < t->refcap; ++j) t->refcount[j] = t->markcount[j] = 0;
  env_charge(env, work + uint64_t(lim) + 1);
  return 0;
}

int genc_on_delete_col_range(vntenv *env, vntlp *lp, int32_t first, int32_t last) {
  const int32_t n = lp->lpdata->ncols;
  if (!genc_table_of(lp) || last < first) return 0;
  int32_t *map = static_cast<int32_t *>(mem_alloc(size_t(n > 0 ? n : 1) * sizeof(int32_t)));
  if (!map) return VNTERR_NO_MEMORY;
  const int32_t gap = last - first + 1;
  // Columns before the range keep their number, those in it get -1 and later ones move down by the
  // gap. Deleting 2 to 3 of 6 columns gives 0, 1, -1, -1, 2, 3.
  for (int32_t j = 0; j < n; ++j) map[j] = j < first ? j : j > last ? j - gap : -1;
  int st = genc_on_delete_col_set(env, lp, map, n);
  mem_free(&map);
  return st;
}

int64_t genc_column_refcount(const vntlp *lp, int32_t j) {
  const gconstrtable *t = genc_table_of(lp);
  // A column beyond the arrays has not been counted, so it has no references and the answer is 0,
  // as it is without a table.
  return t && j >= 0 && j < t->refcap ? t->refcount[j] : 0;
}

void genc_mark_referenced_continuous(const gconstrtable *t, const vntlp *lp, char *ctype) {
  if (!t) return;
  // The arrays may be longer or shorter than the problem's columns. Columns past refcap have no
  // counted references and keep their type.
  const int32_t lim = lp->lpdata->ncols < t->refcap ? lp->lpdata->ncols : t->refcap;
  for (int32_t j = 0; j < lim; ++j)
    if (t->refcount[j] > 0 && ctype[j] == 'C') ctype[j] = 'c';
}

void genc_drop_tiny_coefficients(gconstrtable *t, detclock *clock, double tol) {
  uint64_t work = 0;
  auto clean = [&](gclinexpr *x, bool marked) {
    int32_t w = 0;
    for (int32_t k = 0; k < x->count; ++k) {
      if (std::fabs(x->val[k]) < tol) {
        // The reference goes with the term.
        const int32_t j = x->ind[k];
        if (j >= 0 && j < t->refcap) {
          // The counts must fall here, as a later removal of the constraint subtracts just the
          // terms that are left.
          --t->refcount[j];
          if (marked) --t->markcount[j];
        }
        continue;
      }
      x->ind[w] = x->ind[k];
      x->val[w++] = x->val[k];
    }
    // The work is charged on the old length, so this must come before the count is shortened.
    work += uint64_t(x->count) + 1;
    x->count = w;
    if (std::fabs(x->constant) < tol) x->constant = 0.0;
  };
  for (int k = GENC_FIRST_TABLE_KIND; k < t->nkinds; ++k) {
    const gcentry &e = t->entries[k];
    for (int32_t i = 0; i < e.count; ++i) {
      // Plain index lists carry no coefficients and are not visited. An expression that loses all
      // its terms stays in the record with a count of zero.
      for (gcnode *n = e.records[i]->exprlists; n; n = n->next) clean(static_cast<gclinexpr *>(n), n->mark);
      for (gcnode *n = e.records[i]->conlists; n; n = n->next) {
        gclincon *c = static_cast<gclincon *>(n);
        if (std::fabs(c->rhs) < tol) c->rhs = 0.0;
        clean(c, n->mark);
      }
    }
  }
  detclock_charge(clock, work + 1);
}
