// The clique table record (create, child, free, add, purge, violation) and
// what it implies: fixings by cliques, clique probing and equivalent
// literals.
#include "mippre/mippre_clique.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "mip/mip_state.h"
#include "mippre/mippre_aggregation.h"

namespace {

// Keeps sets of binary literals of which at most one may be true, and derives column fixings and
// column relations from them. Cliques enter as plain member arrays. The purge then drops literals
// the bounds rule out, renumbers the survivors and builds the per-literal lists, which the
// probing, the partner lookup and the equivalence search need. Readers go through clq_read to the
// root of a chain of child tables, while changes go to the arrays of the table passed in, which
// must have no children. Fixings are written straight into lb and ub, and relations between two
// columns go through join into the union-find.
constexpr int32_t FIRST_CAPACITY = 100;
// State of a node whose mirror component was finished first. Real labels run from 2n to 4n - 1, so
// this value has to lie above them for each table size in use, and it still passes the "state >=
// 2n" test for a finished node.
constexpr int32_t MIRRORED = 2100000000;

// Enters x_j = a x_k + b. A relation that contradicts the ones already
// joined leaves the union-find's bounds alone: the contradiction is made
// visible as crossed bounds of column j, which the callers test.
void join(vntenv *env, aggunionfind *uf, const char *ctype, int32_t j, int32_t k, double *lb, double *ub, double a,
          double b) {
  if (mippre_aggregation_join(env, uf, ctype, j, k, lb, ub, a, b) == VNTERR_PRESLV_INForUNBD) {
    lb[j] = 1.0;
    ub[j] = 0.0;
  }
}

// The table stays frozen while children read it.
inline void assert_unfrozen(const cliquetable *t) {
  assert(t->children.load(std::memory_order_relaxed) == 0 && "clique table changed while children read it");
  (void)t;
}

// Frees whatever table *slot holds before building the new one, so *slot must be null or a valid
// table on entry. The literal lists stay null here; until the first purge the occurrence counts
// stay 0 as well.
int make_table(cliquetable **slot, int32_t ncols, cliquetable *base, detclock *clock) {
  mippre_free_clique_table(slot, clock);
  void *raw = mem_calloc(1, sizeof(cliquetable));
  if (!raw) return VNTERR_NO_MEMORY;
  // The record holds an atomic, so it is constructed in place on the raw memory; the free routine
  // matches this with an explicit destructor call before it releases the block.
  auto *t = new (raw) cliquetable{};
  t->base = base;
  t->capacity = FIRST_CAPACITY;
  t->ncols = ncols;
  t->size = mem_calloc_n<int32_t>(FIRST_CAPACITY);
  t->tag = mem_calloc_n<int32_t>(FIRST_CAPACITY);
  t->members = mem_calloc_n<int32_t *>(FIRST_CAPACITY);
  t->occurs[0] = mem_calloc_n<int32_t>(ncols);
  t->occurs[1] = mem_calloc_n<int32_t>(ncols);
  if (!t->size || !t->tag || !t->members || !t->occurs[0] || !t->occurs[1]) {
    mippre_free_clique_table(&t, clock);
    return VNTERR_NO_MEMORY;
  }
  *slot = t;
  return 0;
}

// Appends v to the list of literal lit (one entry more).
int list_append(cliquetable *t, int32_t lit, int32_t v) {
  const int32_t c = clq_col(lit), s = clq_pol(lit);
  int32_t *&l = t->lists[s][c];
  auto *nl = static_cast<int32_t *>(mem_realloc(l, sizeof(int32_t) * size_t(t->occurs[s][c] + 1)));
  if (!nl) return VNTERR_NO_MEMORY;
  l = nl;
  l[t->occurs[s][c]++] = v;
  return 0;
}

}  // namespace

// ---- the record ------------------------------------------------------------------

int mippre_create_clique_table(cliquetable **slot, int32_t ncols, detclock *clock) {
  const int st = make_table(slot, ncols, nullptr, clock);
  if (st == 0) detclock_charge(clock, 2 * uint64_t(ncols > 0 ? ncols : 0) + 108);
  return st;
}

// The reader count is raised on the root of the chain, not on an intermediate child, because reads
// end up there. A child's own count therefore stays 0, and cliques can still be added to its own
// arrays.
int mippre_create_child_clique_table(cliquetable **slot, cliquetable *base, detclock *clock) {
  const int st = make_table(slot, base->ncols, base, clock);
  if (st == 0) {
    clq_read(base)->children.fetch_add(1, std::memory_order_relaxed);
    detclock_charge(clock, 2 * uint64_t(base->ncols > 0 ? base->ncols : 0) + 108);
  }
  return st;
}

void mippre_free_clique_table(cliquetable **slot, detclock *clock) {
  cliquetable *t = slot ? *slot : nullptr;
  if (!t) return;
  uint64_t work = 1;
  if (t->members) {
    for (int32_t k = 0; k < t->nclq; ++k) mem_free(&t->members[k]);
    // Slots beyond nclq may hold the array of a failed add.
    if (t->nclq < t->capacity) mem_free(&t->members[t->nclq]);
  }
  work += uint64_t(t->nclq);
  for (int s = 0; s < 2; ++s) {
    if (t->lists[s]) {
      for (int32_t c = 0; c < t->ncols; ++c) mem_free(&t->lists[s][c]);
      mem_free(&t->lists[s]);
      work += uint64_t(t->ncols) + 1;
    }
    mem_free(&t->occurs[s]);
  }
  mem_free(&t->size);
  mem_free(&t->tag);
  mem_free(&t->members);
  // The base is still dereferenced here, so a child has to be freed before the table it reads.
  // This step also unfreezes the base once the last child is gone.
  if (t->base) clq_read(t->base)->children.fetch_sub(1, std::memory_order_relaxed);
  t->~cliquetable();
  mem_free_raw(t);
  *slot = nullptr;
  detclock_charge(clock, work);
}

// Copies the literals, so the caller keeps ownership of lits. The new clique number goes to *out
// and holds only until the next purge renumbers the cliques.
int mippre_add_clique(cliquetable *t, int32_t count, const int32_t *lits, int32_t tag, int32_t *out, detclock *clock) {
  assert_unfrozen(t);
  if (t->nclq == t->capacity) {
    // Grows by half: 100, 150, 225, 337. The product is taken in 64 bits because three times a
    // large capacity could overflow int32_t.
    const int32_t cap = int32_t(int64_t(t->capacity) * 3 / 2);
    auto *sz = static_cast<int32_t *>(mem_realloc(t->size, sizeof(int32_t) * size_t(cap)));
    if (!sz) return VNTERR_NO_MEMORY;
    // Each array pointer is stored as soon as its realloc succeeds, and capacity is raised only
    // after all three. If a later one fails, the table still points at live memory and its old
    // capacity is still true.
    t->size = sz;
    auto *tg = static_cast<int32_t *>(mem_realloc(t->tag, sizeof(int32_t) * size_t(cap)));
    if (!tg) return VNTERR_NO_MEMORY;
    t->tag = tg;
    auto *mb = static_cast<int32_t **>(mem_realloc(t->members, sizeof(int32_t *) * size_t(cap)));
    if (!mb) return VNTERR_NO_MEMORY;
    t->members = mb;
    // New slots must be null because the free routine also looks at the slot just past nclq.
    for (int32_t k = t->capacity; k < cap; ++k) mb[k] = nullptr;
    t->capacity = cap;
  }
  int32_t *m = mem_alloc_n<int32_t>(count);
  if (!m) return VNTERR_NO_MEMORY;
  if (count > 0) std::memcpy(m, lits, sizeof(int32_t) * size_t(count));
  const int32_t k = t->nclq;
  t->members[k] = m;
  t->size[k] = count;
  t->tag[k] = tag;
  // The tag indexes tagcount directly, so it must lie in 0 to 4.
  ++t->tagcount[tag];
  // Before the first purge there are no lists to maintain; that purge builds them from the member
  // arrays for the cliques added so far.
  if (t->lists[0] && t->lists[1]) {
    for (int32_t q = 0; q < count; ++q)
      if (lits[q] != 0 && list_append(t, lits[q], k)) return VNTERR_NO_MEMORY;
  }
  *out = k;
  ++t->nclq;
  t->nlits += count;
  detclock_charge(clock, 5 * uint64_t(count > 0 ? count : 0) + 2);
  return 0;
}

// The literal lists keep their entries for k until the next purge. Readers pass over them because
// a size of 0 makes their member loop empty. The slot number is not reused either, so other clique
// numbers stay valid.
void mippre_delete_clique(cliquetable *t, int32_t k) {
  assert_unfrozen(t);
  if (t->size[k] == 0) return;
  t->nlits -= t->size[k];
  t->size[k] = 0;
  mem_free(&t->members[k]);
}

int mippre_append_to_clique(cliquetable *t, int32_t k, int32_t lit) {
  assert_unfrozen(t);
  auto *m = static_cast<int32_t *>(mem_realloc(t->members[k], sizeof(int32_t) * size_t(t->size[k] + 1)));
  if (!m) return VNTERR_NO_MEMORY;
  t->members[k] = m;
  m[t->size[k]++] = lit;
  t->tag[k] = CLQ_TAG_GROWN;
  ++t->nlits;
  if (t->lists[0] && t->lists[1]) return list_append(t, lit, k);
  return 0;
}

// Brings the table into its exact form: members filtered and sorted, no empty slots, and lists and
// counts matching the members. Clique numbers may shift, so numbers kept from before the call are
// no longer valid. A null lb or ub switches off the filter for negative or positive literals
// respectively.
int mippre_purge_clique_table(cliquetable *t, const double *lb, const double *ub, detclock *clock) {
  assert_unfrozen(t);
  const int32_t n = t->ncols;
  uint64_t work = 11 + 12 * uint64_t(n > 0 ? n : 0) + 5 * uint64_t(t->nclq);
  for (int s = 0; s < 2; ++s) {
    if (t->lists[s]) continue;
    t->lists[s] = mem_calloc_n<int32_t *>(n);
    if (!t->lists[s]) return VNTERR_NO_MEMORY;
    work += uint64_t(n) + 1;
  }
  // Filter the literals the bounds contradict, keeping the order.
  for (int32_t k = 0; k < t->nclq; ++k) {
    int32_t *m = t->members[k];
    int32_t keep = 0;
    for (int32_t q = 0; q < t->size[k]; ++q) {
      const int32_t lit = m[q];
      bool stays = false;
      // A positive literal stays while its column can still be 1, a negative one while its column
      // can still be 0. With ub = 0 for column 4, literal 5 is dropped; literal -5 stays if lb is
      // 0. Entries of 0 match neither test and vanish.
      if (lit > 0)
        stays = !ub || ub[lit - 1] > 0.9;
      else if (lit < 0)
        stays = !lb || lb[-lit - 1] < 0.1;
      if (stays) {
        m[keep++] = lit;
        work += 7;
      } else {
        work += 1;
      }
    }
    t->size[k] = keep;
    if (keep == 0) mem_free(&t->members[k]);
  }
  // Compact away the empty cliques, in order.
  int32_t live = 0;
  for (int32_t k = 0; k < t->nclq; ++k) {
    if (t->size[k] == 0) {
      mem_free(&t->members[k]);
      continue;
    }
    t->size[live] = t->size[k];
    t->tag[live] = t->tag[k];
    t->members[live] = t->members[k];
    // The array now belongs to slot live. Without clearing the old slot, two slots would own it,
    // and the free routine could release it twice through the slot just past nclq.
    if (live != k) t->members[k] = nullptr;
    ++live;
  }
  t->nclq = live;
  work += 9 * uint64_t(live);
  // Sort, recount, rebuild the lists exactly.
  for (int32_t k = 0; k < live; ++k) std::sort(t->members[k], t->members[k] + t->size[k]);
  for (int s = 0; s < 2; ++s)
    for (int32_t c = 0; c < n; ++c) {
      mem_free(&t->lists[s][c]);
      t->occurs[s][c] = 0;
    }
  // First pass of two: the counts give each list its exact length, then the second pass fills the
  // lists using one write cursor per literal.
  for (int32_t k = 0; k < live; ++k)
    for (int32_t q = 0; q < t->size[k]; ++q) ++t->occurs[clq_pol(t->members[k][q])][clq_col(t->members[k][q])];
  std::vector<int32_t> fill[2];
  try {
    fill[0].assign(size_t(n > 0 ? n : 0), 0);
    fill[1].assign(size_t(n > 0 ? n : 0), 0);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  for (int s = 0; s < 2; ++s)
    for (int32_t c = 0; c < n; ++c)
      if (t->occurs[s][c] > 0) {
        t->lists[s][c] = mem_alloc_n<int32_t>(t->occurs[s][c]);
        if (!t->lists[s][c]) return VNTERR_NO_MEMORY;
      }
  // Cliques are visited in ascending order, so each list comes out sorted by clique number.
  for (int32_t k = 0; k < live; ++k)
    for (int32_t q = 0; q < t->size[k]; ++q) {
      const int32_t lit = t->members[k][q];
      const int32_t s = clq_pol(lit), c = clq_col(lit);
      t->lists[s][c][fill[s][size_t(c)]++] = k;
    }
  // Deleting or growing a clique leaves tagcount as it was, so the counts are taken afresh from
  // the surviving tags.
  for (int32_t &c : t->tagcount) c = 0;
  t->nlits = 0;
  for (int32_t k = 0; k < live; ++k) {
    ++t->tagcount[t->tag[k]];
    t->nlits += t->size[k];
  }
  detclock_charge(clock, work);
  return 0;
}

// Sums the literal values at x and subtracts the 1 a clique allows; a positive result means x
// violates it. For literals {1, -2} and x = (0.7, 0.4) the result is 0.7 + 0.6 - 1 = 0.3. Entries
// must be nonzero, as 0 names no column.
double mippre_clique_violation(int32_t count, const int32_t *lits, const double *x, detclock *clock) {
  double v = 0.0;
  for (int32_t q = 0; q < count; ++q) {
    const int32_t lit = lits[q];
    v += lit > 0 ? x[lit - 1] : 1.0 - x[-lit - 1];
  }
  detclock_charge(clock, 2 * uint64_t(count > 0 ? count : 0) + 1);
  return v - 1.0;
}

// A dropped clique also returns 0, so the caller cannot tell it from an added one.
int mippre_add_clique_unless_read(cliquetable *t, int32_t count, const int32_t *lits, int32_t tag, detclock *clock) {
  if (t->children.load(std::memory_order_acquire) != 0) return 0;
  int32_t idx = 0;
  return mippre_add_clique(t, count, lits, tag, &idx, clock);
}

// ---- fixings by cliques --------------------------------------------------------------

int mippre_fix_by_cliques(vntenv *env, cliquetable *t, double *lb, double *ub) {
  detclock *clock = env_clock(env);
  const cliquetable *r = clq_read(t);
  const int32_t n = t->ncols;
  std::vector<int32_t> mark;
  try {
    // Positive literals use entries 0 to n - 1, negative ones n to 2n - 1. An entry stores the
    // number of the last clique that held the literal, so nothing has to be reset between cliques.
    mark.assign(2 * size_t(n > 0 ? n : 0), -1);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  uint64_t work = 2 * uint64_t(n > 0 ? n : 0) + 1;
  bool changed = false;
  for (int32_t k = 0; k < r->nclq; ++k) {
    work += 3;
    const int32_t sz = r->size[k];
    const int32_t *m = r->members[k];
    int32_t both = -1;
    for (int32_t q = 0; q < sz && both < 0; ++q) {
      work += 3;
      const int32_t lit = m[q];
      if (lit == 0) continue;
      const int32_t j = clq_col(lit);
      int32_t &own = lit > 0 ? mark[size_t(j)] : mark[size_t(n + j)];
      const int32_t other = lit > 0 ? mark[size_t(n + j)] : mark[size_t(j)];
      if (other == k) {
        both = j;
        break;
      }
      if (own == k) {
        if (lit > 0)
          ub[j] = 0.0;
        else
          lb[j] = 1.0;
        changed = true;
      }
      own = k;
    }
    if (both < 0) continue;
    // Both literals of one column: every other literal is false.
    for (int32_t q = 0; q < sz; ++q) {
      work += 2;
      const int32_t lit = m[q];
      if (lit == 0 || clq_col(lit) == both) continue;
      if (lit > 0)
        ub[lit - 1] = 0.0;
      else
        lb[-lit - 1] = 1.0;
    }
    // After these fixings the clique says nothing more. It is deleted only when t owns it; cliques
    // read from a base are left untouched.
    if (r == t) mippre_delete_clique(t, k);
    changed = true;
  }
  detclock_charge(clock, work);
  // A child skips the purge because the cliques just scanned belong to its base; its fixings live
  // only in lb and ub.
  if (changed && !t->base) return mippre_purge_clique_table(t, lb, ub, clock);
  return 0;
}

int mippre_fix_by_cliques(vntenv *env, mipstate *s, cliquetable *t) {
  return mippre_fix_by_cliques(env, t, s->globallb, s->globalub);
}

// ---- clique probing ----------------------------------------------------------------

int32_t mippre_clique_partners(const cliquetable *t, int32_t col, int value, int32_t *out, int32_t cap,
                               detclock *clock) {
  const cliquetable *r = clq_read(t);
  if (col < 0 || col >= r->ncols) return 0;
  const int32_t s = value ? 1 : 0;
  const int32_t nl = r->lists[s] ? r->occurs[s][col] : 0;
  const int32_t self = clq_lit(col, value);
  int32_t found = 0;
  uint64_t ticks = 1;
  for (int32_t e = 0; e < nl; ++e) {
    const int32_t h = r->lists[s][col][e];
    ticks += 1 + 2 * uint64_t(r->size[h]);
    for (int32_t q = 0; q < r->size[h]; ++q) {
      const int32_t lit = r->members[h][q];
      if (lit == 0 || lit == self) continue;
      if (found < cap) out[found] = lit;
      ++found;
    }
  }
  detclock_charge(clock, ticks);
  return found;
}

// Assumes the literal is true, which makes the other literals in its cliques false, and records
// the value this forces on each column. If a column is forced to both values, the assumption is
// impossible and the probed column is fixed the other way: {1, 2} and {1, -2} give ub[0] = 0. mark
// must be -1 for untouched columns, and list needs room for ncols entries.
int mippre_clique_probe_literal(const cliquetable *t, double *lb, double *ub, int32_t col, int32_t polarity,
                                int32_t *mark, int32_t *list, int32_t *count, int32_t *conflict, double *work,
                                detclock *clock) {
  const cliquetable *r = clq_read(t);
  *conflict = 0;
  uint64_t ticks = 1;
  // The probed literal is polarity 0 for the column at 1 (its positive
  // literal, list index 1) and 1 for the column at 0.
  const int32_t s = polarity == 0 ? 1 : 0;
  const int32_t nl = r->lists[s] ? r->occurs[s][col] : 0;
  // The probed column is recorded with its own polarity bit and left out of
  // the conflict test: a merged clique may hold both of its literals, which
  // says nothing against the probed literal.
  if (mark[col] == -1) {
    list[(*count)++] = col;
    mark[col] = polarity;
  }
  for (int32_t e = 0; e < nl; ++e) {
    const int32_t h = r->lists[s][col][e];
    const int32_t sz = r->size[h];
    *work += sz;
    ticks += 2;
    for (int32_t q = 0; q < sz; ++q) {
      ticks += 2;
      const int32_t lit = r->members[h][q];
      if (lit == 0) continue;
      const int32_t u = clq_col(lit);
      if (u == col) continue;
      // The bit is the value forced on column u: a false positive literal puts it at 0, a false
      // negative literal at 1.
      const int32_t bit = lit < 0 ? 1 : 0;
      if (mark[u] == -1) {
        list[(*count)++] = u;
        mark[u] = bit;
      } else if (mark[u] != bit) {
        // *count already covers the columns marked so far, so the caller can still reset its marks
        // after this early return.
        if (polarity == 0)
          ub[col] = 0.0;
        else
          lb[col] = 1.0;
        *conflict = 1;
        detclock_charge(clock, ticks);
        return 0;
      }
    }
  }
  detclock_charge(clock, ticks);
  return 0;
}

// Probes each unfixed column at 1 and at 0 and compares what the two cases force on other columns.
// Both literals must occur in cliques, otherwise one case forces nothing and there is nothing to
// compare. Before the first purge it returns 0 without doing anything.
int mippre_clique_probing(vntenv *env, cliquetable *t, aggunionfind *uf, const char *ctype, double *lb, double *ub,
                          double worklimit, int32_t *changed) {
  detclock *clock = env_clock(env);
  if (changed) *changed = 0;
  const cliquetable *r = clq_read(t);
  if (!r->lists[0] || !r->lists[1]) return 0;
  const int32_t n = r->ncols;
  std::vector<int32_t> first, second, list1, list2;
  try {
    first.assign(size_t(n), -1);
    second.assign(size_t(n), -1);
    list1.resize(size_t(n));
    list2.resize(size_t(n));
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  double work = 0.0;
  uint64_t ticks = 1;
  for (int32_t i = 0; i < n; ++i) {
    // The limit is tested between columns, so the last column probed can run past it.
    if (work > worklimit) break;
    ticks += 2;
    if (!(ub[i] > lb[i]) || r->occurs[1][i] <= 0 || r->occurs[0][i] <= 0) continue;
    int32_t c1 = 0, c2 = 0, conflict = 0;
    mippre_clique_probe_literal(t, lb, ub, i, 0, first.data(), list1.data(), &c1, &conflict, &work, clock);
    if (!conflict)
      mippre_clique_probe_literal(t, lb, ub, i, 1, second.data(), list2.data(), &c2, &conflict, &work, clock);
    if (!conflict) {
      for (int32_t e = 0; e < c1; ++e) {
        const int32_t u = list1[size_t(e)];
        ticks += 5;
        if (u == i || first[size_t(u)] < 0 || second[size_t(u)] < 0 || !(ub[u] > lb[u])) continue;
        // One of the two cases must hold, so a value forced in both is a fixing. Cliques {1, 3}
        // and {-1, 3} force column 2 to 0 either way.
        if (first[size_t(u)] == second[size_t(u)]) {
          if (first[size_t(u)] == 0)
            ub[u] = 0.0;
          else
            lb[u] = 1.0;
          if (changed) *changed = 1;
        } else {
          // Here u takes opposite values in the two cases. If u is 1 when i is 1, then x_i = x_u;
          // otherwise x_i = 1 - x_u. Cliques {1, -2} and {-1, 2} give first = 1 and second = 0 for
          // column 1, hence x_0 = x_1.
          const double a = first[size_t(u)] == 1 ? 1.0 : -1.0;
          const double b = first[size_t(u)] == 1 ? 0.0 : 1.0;
          join(env, uf, ctype, i, u, lb, ub, a, b);
        }
      }
    }
    // Only the columns touched are reset, also after a conflict, so the cost follows the probe and
    // not the number of columns.
    for (int32_t e = 0; e < c1; ++e) first[size_t(list1[size_t(e)])] = -1;
    for (int32_t e = 0; e < c2; ++e) second[size_t(list2[size_t(e)])] = -1;
    ticks += 2 * uint64_t(c1 + c2);
  }
  detclock_charge(clock, ticks);
  return 0;
}

// ---- equivalent literals -------------------------------------------------------------
//
// Node c is the positive literal of column c, node n + c its negative
// literal. Node X has an edge to the node of every literal L of another
// column that shares a clique with the complement of X's literal (L true
// forces X's literal true: the implication graph reversed, same
// components). An iterative Tarjan search labels each component with its
// root; a component whose mirror image is complete already is marked
// mirrored, so of two mirrored components exactly one yields relations.

namespace {

// One suspended node of the search. listpos is the place in the node's clique list and scanpos the
// place inside that clique, so the scan resumes where it left off when the node it descended into
// is finished.
struct tarjan_frame {
  int32_t node;
  int32_t listpos;
  int32_t scanpos;
};

// The search from start; false when the scan budget ran out.
bool equivalence_search(const cliquetable *r, int32_t start, int32_t *counter, std::vector<int32_t> &stack,
                        std::vector<int32_t> &low, std::vector<int32_t> &state, std::vector<tarjan_frame> &frames,
                        double *scans, double budget) {
  const int32_t n = r->ncols;
  auto push = [&](int32_t v) {
    state[size_t(v)] = low[size_t(v)] = (*counter)++;
    stack.push_back(v);
    frames.push_back(tarjan_frame{v, 0, 0});
  };
  push(start);
  while (!frames.empty()) {
    tarjan_frame &f = frames.back();
    const int32_t x = f.node;
    const int32_t c = x < n ? x : x - n;
    // The complement literal of x: negative for a positive node.
    const int32_t s = x < n ? 0 : 1;
    const int32_t nl = r->occurs[s][c];
    const int32_t *lst = r->lists[s][c];
    bool descended = false;
    while (f.listpos < nl && !descended) {
      const int32_t k = lst[f.listpos];
      const int32_t sz = r->size[k];
      const int32_t *m = r->members[k];
      while (f.scanpos < sz) {
        const int32_t lit = m[f.scanpos++];
        *scans += 1.0;
        if (lit == 0 || clq_col(lit) == c) continue;
        const int32_t mnode = lit > 0 ? lit - 1 : n + (-lit - 1);
        const int32_t st = state[size_t(mnode)];
        if (st == -1) {
          // push may reallocate frames and leave f dangling, so f is not touched again before the
          // outer loop fetches it anew. scanpos was advanced before this point, so the edge is not
          // scanned twice.
          push(mnode);
          descended = true;
          break;
        }
        // Finished nodes belong to a closed component and must not lower the value of x.
        if (st < 2 * n) low[size_t(x)] = std::min(low[size_t(x)], low[size_t(mnode)]);
      }
      if (descended) break;
      ++f.listpos;
      f.scanpos = 0;
      if (*scans > budget) return false;
    }
    if (descended) continue;
    // No edge leads from here to an earlier node on the stack, so x is the root and everything
    // above it on the stack forms its component.
    if (low[size_t(x)] == state[size_t(x)]) {
      int32_t v;
      do {
        v = stack.back();
        stack.pop_back();
        const int32_t comp = v < n ? v + n : v - n;
        // With n = 3 and cliques {1, 2} and {-1, -2}, nodes 0 and 4 form a component with root 0
        // and get label 6. When nodes 3 and 1 finish later, their complements already carry labels
        // from 6 up, so they become MIRRORED.
        state[size_t(v)] = state[size_t(comp)] >= 2 * n ? MIRRORED : 2 * n + x;
      } while (v != x);
    }
    frames.pop_back();
    if (!frames.empty()) {
      const int32_t p = frames.back().node;
      low[size_t(p)] = std::min(low[size_t(p)], low[size_t(x)]);
    }
  }
  return true;
}

}  // namespace

// Enters each group of equivalent literals into the union-find as relations to the group's root.
// The reduction is optional: missing lists, too long a search or lack of memory all end in a plain
// 0 with no relation entered.
int mippre_find_equivalent_literals(vntenv *env, cliquetable *t, aggunionfind *uf, const char *ctype, double *lb,
                                    double *ub) {
  const cliquetable *r = clq_read(t);
  if (r->nclq == 0 || !r->lists[0] || !r->lists[1]) return 0;
  const int32_t n = r->ncols;
  std::vector<int32_t> stack, low, state;
  std::vector<tarjan_frame> frames;
  try {
    stack.reserve(2 * size_t(n));
    low.assign(2 * size_t(n), 0);
    state.assign(2 * size_t(n), -1);
    frames.reserve(64);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  // Large cliques make the edge walk quadratic in their size; past the
  // budget the reduction is skipped as a whole. The search scans each
  // clique once from the node of every literal whose complement it holds,
  // so its whole length is known beforehand: a walk longer than the budget,
  // which would stop before its end and find nothing usable (nw04: 1.6e8
  // scans, a tenth of a second, at each pass), is not started.
  const double budget = 1e8 + 100.0 * double(r->nlits);
  {
    double length = 0.0;
    uint64_t entries = 0;
    for (int32_t c = 0; c < n; ++c)
      for (int s = 0; s < 2; ++s) {
        const int32_t nl = r->occurs[s][c];
        const int32_t *lst = r->lists[s][c];
        // A clique of z distinct literals is reached from z lists and adds z each time, so 1000
        // literals already account for 1e6 scans.
        for (int32_t q = 0; q < nl; ++q) length += double(r->size[lst[q]]);
        entries += uint64_t(nl);
      }
    if (length > budget) {
      detclock_charge(env_clock(env), entries + 2 * uint64_t(n) + 1);
      return 0;
    }
  }
  double scans = 0.0;
  int32_t counter = 0;
  try {
    for (int32_t c = 0; c < n; ++c)
      for (int32_t v : {c, n + c})
        if (state[size_t(v)] == -1 && !equivalence_search(r, v, &counter, stack, low, state, frames, &scans, budget)) {
          detclock_charge(env_clock(env), uint64_t(scans));
          return 0;
        }
  } catch (const std::bad_alloc &) {
    return 0;
  }
  for (int32_t v = 0; v < 2 * n; ++v) {
    const int32_t st = state[size_t(v)];
    // A root has no relation to enter with itself, and mirrored nodes would only repeat relations
    // their complements give.
    if (st == MIRRORED || st == 2 * n + v) continue;
    const int32_t root = st - 2 * n;
    const int32_t p = v < n ? v : v - n, q = root < n ? root : root - n;
    const bool same = (v < n) == (root < n);
    // Nodes of the same sign give x_p = x_q, nodes of opposite sign x_p = 1 - x_q. With n = 3,
    // node 4 labelled 6 has root 0, so p = 1, q = 0 and the relation is x_1 = 1 - x_0.
    join(env, uf, ctype, p, q, lb, ub, same ? 1.0 : -1.0, same ? 0.0 : 1.0);
  }
  detclock_charge(env_clock(env), uint64_t(scans) + 4 * uint64_t(n) + 1);
  return 0;
}
