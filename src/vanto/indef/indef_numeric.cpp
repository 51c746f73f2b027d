/*
 * Computes the numeric LDL' factorization supernode by supernode and manages the memory that holds
 * its values. indef_factor_numeric applies pending escalation steps, empties the value memory,
 * then assembles each supernode, applies the updates of the earlier ones on its list and factors
 * it. With several threads, workers do the same task by task and wait on atomic states for the
 * supernodes they depend on. Columns delayed by a child are merged into the receiving block by
 * indef_snode_take_delayed. Finally gather fills flat solve arrays, whose block pointers still
 * refer to the value memory.
 */
#include "indef/indef_numeric.h"

#include <algorithm>
#include <cstring>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/mt/mt.h"
#include "base/mt/thr.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "indef/indef_dependset.h"
#include "indef/indef_snode.h"
#include "indef/indef_solver.h"
#include "indef/indef_spmat.h"

// ---- value memory ----

int indefvalmem_create(indefvalmem **handle, int64_t capacity) {
  *handle = nullptr;
  // The zeroed record starts with used = 0 and no next chunk; linking it into a chain is left to
  // the caller.
  auto *b = static_cast<indefvalmem *>(mem_calloc(1, sizeof(indefvalmem)));
  if (!b) return VNTERR_NO_MEMORY;
  // Capacities are even and at least 2: a request for 0 gives 2, one for 5 gives 6.
  capacity = std::max<int64_t>(capacity, 2);
  capacity += capacity & 1;
  b->storage = static_cast<double *>(mem_alloc(sizeof(double) * size_t(capacity)));
  if (!b->storage) {
    mem_free(&b);
    return VNTERR_NO_MEMORY;
  }
  b->capacity = capacity;
  *handle = b;
  return 0;
}

void indefvalmem_free_chain(indefvalmem **handle) {
  while (*handle) {
    // The link is read before the record that holds it is freed.
    indefvalmem *next = (*handle)->next;
    mem_free(&(*handle)->storage);
    mem_free(handle);
    *handle = next;
  }
}

int indefvalmem_alloc(indefsolver *sv, double **result, int64_t count, int32_t thread, detclock *clock) {
  *result = nullptr;
  if (count < 0 || count > INT64_MAX - 2) return VNTERR_NO_MEMORY;
  // Reservations are rounded up to an even number of doubles, so each starts at an even offset in
  // its chunk. indefvalmem_release and the adjacency test in indef_snode_take_delayed repeat this
  // rounding and must stay in step with it.
  const int64_t a = count + (count & 1);
  indefvalmem *b = sv->valmem[thread];
  // The comparison is strict, so a chunk is never filled completely: with capacity 10 and used 4,
  // a request for 5 counts as 6 and opens a new chunk.
  if (b && b->used + a < b->capacity) {
    *result = b->storage + b->used;
    b->used += a;
    detclock_charge(clock, 2);
    return 0;
  }
  // A new chunk is sized from the current one: after 1000 entries it asks for 1100 with one
  // thread, or 1200 / 4 = 300 with four. If the growth overflows, only the request itself counts.
  const int64_t c = b ? b->capacity : 0;
  int64_t grow = 0;
  if (sv->nthreads == 1) {
    if (__builtin_add_overflow(c, c / 10, &grow)) grow = 0;
  } else {
    if (__builtin_add_overflow(c, c / 5, &grow)) grow = 0;
    grow /= sv->nthreads;
  }
  indefvalmem *nb = nullptr;
  // The larger size is a wish: when it cannot be had, the bare request plus 2 is tried. The new
  // chunk becomes the head, and older chunks stay in the chain because blocks still point into
  // them.
  if (indefvalmem_create(&nb, std::max(a + 2, grow)) && indefvalmem_create(&nb, a + 2)) return VNTERR_NO_MEMORY;
  nb->next = b;
  sv->valmem[thread] = nb;
  *result = nb->storage;
  nb->used = a;
  // The same charge as a reservation in place: which thread's memory had
  // room must not show in the ticks.
  detclock_charge(clock, 2);
  return 0;
}

void indefvalmem_release(indefsolver *sv, int64_t count, int32_t thread) {
  indefvalmem *b = sv->valmem[thread];
  if (!b) return;
  // Works like a stack on the head chunk, so it must undo the latest reservation there, with the
  // same count. The result is held at 0 from below.
  b->used = std::max<int64_t>(0, b->used - (count + (count & 1)));
}

int indefvalmem_empty(indefsolver *sv, int32_t thread) {
  indefvalmem *b = sv->valmem[thread];
  if (!b) return 0;
  // Several chunks are replaced by one of their total capacity, for example 100 and 300 by 400, so
  // that the next factorization may fit without growing. The new chunk is obtained before the
  // chain is freed; a failure therefore leaves the old chain in place.
  if (b->next) {
    int64_t total = 0;
    for (indefvalmem *q = b; q; q = q->next)
      if (__builtin_add_overflow(total, q->capacity, &total)) return VNTERR_NO_MEMORY;
    indefvalmem *nb = nullptr;
    if (indefvalmem_create(&nb, total)) return VNTERR_NO_MEMORY;
    indefvalmem_free_chain(&sv->valmem[thread]);
    sv->valmem[thread] = nb;
    b = nb;
  }
  // Every block handed out earlier from this thread's memory is up for reuse from here on, so the
  // callers do this before the first assembly.
  b->used = 0;
  return 0;
}

// ---- escalation ----

void indef_escalate(indefsolver *sv, int32_t steps) {
  // Each step moves mu first: negative to 0, 0 to 1e-14, then times 10 while it is below 1.
  // Starting at mu = -1, three steps give 0, 1e-14 and 1e-13. Once mu has reached 1 the steps
  // raise tau instead, up to 0.1.
  for (int32_t k = 0; k < steps; ++k) {
    if (sv->mu < 0) {
      sv->mu = 0;
    } else if (sv->mu == 0) {
      sv->mu = 1e-14;
    } else if (sv->mu < 1) {
      sv->mu *= 10;
    } else {
      // This and every remaining step go to the threshold.
      for (; k < steps; ++k) sv->tau = sv->tau == 0 ? 1e-14 : std::min(0.1, 10 * sv->tau);
      break;
    }
  }
}

// ---- take-over of delayed columns ----

int indef_snode_take_delayed(indefsnode *sn, indefsolver *sv, int32_t /*snum*/, int32_t thread, detclock *clock) {
  // Records are kept in one list per thread; all are moved onto list 0. The order they land in
  // depends on which thread produced them, which is why they are sorted by child number below
  // before any position is given out.
  const int32_t T = sn->nthreads;
  for (int32_t k = 1; k < T; ++k)
    while (sn->delayed[k]) {
      indefdelayed *r = sn->delayed[k];
      sn->delayed[k] = r->next;
      r->next = sn->delayed[0];
      sn->delayed[0] = r;
    }
  int64_t E64 = 0, nrec = 0;
  for (indefdelayed *r = sn->delayed[0]; r; r = r->next) {
    E64 += r->ncols;
    ++nrec;
  }
  // Without delayed columns nothing has been touched yet: flags, sets and block stay as they are.
  if (E64 == 0) return 0;
  if (E64 > INT32_MAX - int64_t(sn->nrows)) return VNTERR_OVERFLOW;
  const int32_t E = int32_t(E64);
  // A nonzero flags value also keeps indef_assemble_snode from copying the ready-made original
  // block, whose layout no longer fits.
  sn->flags = uint8_t(sn->flags | INDEF_SNODE_RECEIVED);
  indefset *set1 = sv->sets1[thread], *set2 = sv->nthreads > 1 ? sv->sets2[thread] : nullptr;
  indefset_add_list(sn->updlist, set1, clock);
  if (set2) indefset_add_list(sn->worklist, set2, clock);
  // Records sorted by child number.
  auto *recs = static_cast<indefdelayed **>(mem_alloc(sizeof(indefdelayed *) * size_t(nrec)));
  if (!recs) return VNTERR_NO_MEMORY;
  int64_t nr = 0;
  while (sn->delayed[0]) {
    recs[nr] = sn->delayed[0];
    sn->delayed[0] = recs[nr]->next;
    recs[nr++]->next = nullptr;
  }
  std::sort(recs, recs + nr, [](const indefdelayed *a, const indefdelayed *b) { return a->snum < b->snum; });
  auto free_recs = [&]() {
    for (int64_t i = 0; i < nr; ++i) indef_delayed_free(&recs[i]);
    mem_free(&recs);
  };
  const int32_t c = sn->width, r = sn->nrows, nc = c + E, nrw = r + E;
  int64_t newsize = 0;
  if (__builtin_mul_overflow(int64_t(nc), int64_t(nrw), &newsize)) {
    free_recs();
    return VNTERR_OVERFLOW;
  }
  const int64_t oldsize = int64_t(c) * r;
  // Enlarge the block: the old one and fresh room behind it when they are
  // adjacent, else a new place.
  double *room = nullptr, *nblock = nullptr;
  // Only the difference is reserved at first. With c = 2, r = 5 and E = 1 the block grows from 10
  // to 3 * 6 = 18 entries, so 8 are requested; if they start right at block + 10, the block can
  // grow where it stands.
  if (indefvalmem_alloc(sv, &room, newsize - oldsize, thread, clock)) {
    free_recs();
    return VNTERR_NO_MEMORY;
  }
  const bool adjacent = sn->block && oldsize > 0 && room == sn->block + oldsize + (oldsize & 1);
  double *tmp = nullptr;
  if (adjacent) {
    nblock = sn->block;
    // The new layout has a longer leading dimension and overlaps the old one, so the old values
    // are first copied to scratch space behind the grown block.
    if (indefvalmem_alloc(sv, &tmp, oldsize, thread, clock)) {
      free_recs();
      return VNTERR_NO_MEMORY;
    }
    std::memcpy(tmp, sn->block, sizeof(double) * size_t(oldsize));
  } else {
    // The trial reservation is given back before the full size is requested; it was the latest
    // one, as the release requires.
    indefvalmem_release(sv, newsize - oldsize, thread);
    if (indefvalmem_alloc(sv, &nblock, newsize, thread, clock)) {
      free_recs();
      return VNTERR_NO_MEMORY;
    }
  }
  const double *old = tmp ? tmp : sn->block;
  // The row and column allocations.
  auto *rows = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(nrw) + 1)));
  auto *cols = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(nc) + 1)));
  if (!rows || !cols) {
    mem_free(&rows);
    mem_free(&cols);
    if (tmp) indefvalmem_release(sv, oldsize, thread);
    free_recs();
    return VNTERR_NO_MEMORY;
  }
  // Build the new layout into the new block (column-major, leading dimension nrw).
  auto at = [nblock, nrw](int32_t i, int32_t j) -> double & { return nblock[int64_t(j) * nrw + i]; };
  {
    // Old column k rows k..r-1 to new column E+k rows E+k..E+r-1; columns
    // 0..E-1 cleared. Written back to front so that an in-place layout
    // (the block grown where it was) reads only copied values.
    for (int32_t k = c - 1; k >= 0; --k) {
      // The old diagonal entry (k, k) lands at (E + k, E + k). With r = 5, E = 1 and k = 1 it
      // moves from offset 6 to offset 2 * 6 + 2 = 14.
      double *dst = &at(E + k, E + k);
      const double *src = old + int64_t(k) * r + k;
      std::memmove(dst, src, sizeof(double) * size_t(r - k));
      for (int32_t i = 0; i < E + k; ++i) at(i, E + k) = 0.0;
    }
    std::memset(nblock, 0, sizeof(double) * size_t(int64_t(E) * nrw));
  }
  // The scratch copy has been read completely by now and is still the latest reservation, so it
  // can be returned.
  if (tmp) indefvalmem_release(sv, oldsize, thread);
  std::memcpy(rows + nc, sn->offrows, sizeof(int32_t) * size_t(r - c));
  std::memcpy(cols + E, sn->cols, sizeof(int32_t) * size_t(c));
  // Records at decreasing positions: the first (lowest child number) ends at E-1.
  int32_t endpos = E;
  uint64_t work = uint64_t(newsize) / 4 + 1;
  for (int64_t i = 0; i < nr; ++i) {
    indefdelayed *rec = recs[i];
    // With E = 3 and records of 2 and 1 columns in child order, the first gets columns 1 and 2 and
    // the second gets column 0.
    const int32_t e = rec->ncols, q0 = endpos - e;
    for (int32_t j = e - 1; j >= 0; --j) {
      const int32_t q = q0 + j;
      const double *src = rec->values + int64_t(j) * rec->ld;
      // The record's own triangle goes on and below the new diagonal, shifted by q - j.
      for (int32_t k = j; k < e; ++k) at(q + (k - j), q) = src[k];
      for (int32_t l = 0; l < rec->norder - e; ++l) {
        const double v = src[e + l];
        const int32_t idx = rec->rowidx[l];
        // Among the parent's pivot columns after this record's, then its rows below.
        int32_t row = -1;
        // cols is filled from the back, so this range holds the columns of the records already
        // placed and the supernode's own ones. It is searched linearly because it need not be
        // ascending as a whole; the rows below are ascending and allow a binary search.
        for (int32_t k = q0 + e; k < nc; ++k)
          if (cols[k] == idx) {
            row = k;
            break;
          }
        work += uint64_t(nc - q0 - e);
        if (row < 0) {
          int nf = 0;
          const int32_t pos = indef_binsearch(idx, rows + nc, r - c, &nf, clock);
          if (!nf) row = nc + pos;
        }
        if (row >= 0) at(row, q) = v;
        work += 2;
      }
      cols[q] = rec->colidx[j];
    }
    endpos = q0;
    // The received columns bring along the supernodes that update their source, so the source's
    // lists join the sets before the record is freed.
    indefset_add_list(rec->source->updlist, set1, clock);
    if (set2) indefset_add_list(rec->source->worklist, set2, clock);
    indef_delayed_free(&recs[i]);
  }
  mem_free(&recs);
  // offrows points width entries into its allocation. The start must be computed with the old
  // width, before width is overwritten; the new array keeps the same convention with nc.
  int32_t *oldrows = sn->offrows - sn->width;
  mem_free(&oldrows);
  mem_free(&sn->cols);
  sn->cols = cols;
  sn->offrows = rows + nc;
  sn->block = nblock;
  sn->width = nc;
  sn->nrows = nrw;
  // Union of the update lists (earlier supernodes only).
  int st = indeflist_from_set(sn->updlist, set1, sv->nsuper, clock);
  // After a success the list holds exactly the set's members and can serve for a quick clearing.
  // After a failure it may not, so no members are passed and the whole set is zeroed.
  indefset_clear(set1, sv->N, st ? nullptr : sn->updlist->values, st ? 0 : sn->updlist->count, clock);
  if (set2) {
    if (!st) st = indeflist_from_set(sn->worklist, set2, sv->nsuper, clock);
    indefset_clear(set2, sv->N, st ? nullptr : sn->worklist->values, st ? 0 : sn->worklist->count, clock);
  }
  detclock_charge(clock, work);
  return st;
}

// ---- assembly ----

int indef_assemble_snode(indefsolver *sv, int32_t s, const int32_t *perm, int32_t *map, int32_t thread,
                         detclock *clock) {
  indefsnode *sn = sv->snodes[s];
  const int32_t w = sn->width, L = sn->nrows;
  // A supernode that has given away all its columns keeps a null block, and the callers skip it as
  // a source of updates.
  sn->block = nullptr;
  if (w == 0) return 0;
  int64_t size = 0;
  if (__builtin_mul_overflow(int64_t(w), int64_t(L), &size)) return VNTERR_NO_MEMORY;
  double *B = nullptr;
  if (indefvalmem_alloc(sv, &B, size, thread, clock)) return VNTERR_NO_MEMORY;
  sn->block = B;
  // set_maps later takes the first and last entry of cols as its smallest and largest column, so
  // the order made here matters.
  util_sort_int(w, sn->cols, clock);
  const origspmat *o = sv->data->orig;
  // The stored original block is usable only if the supernode has no flags and still has its
  // original width and row count; otherwise the entries are scattered anew.
  if (sn->flags == 0 && o && o->widths[s] == w && o->nrows[s] == L) {
    std::memcpy(B, o->blocks[s], sizeof(double) * size_t(size));
    detclock_charge(clock, uint64_t(size) + 1);
  } else {
    std::memset(B, 0, sizeof(double) * size_t(size));
    for (int32_t k = 0; k < w; ++k) map[perm[sn->cols[k]]] = k;
    for (int32_t l = 0; l < L - w; ++l) map[perm[sn->offrows[l]]] = w + l;
    for (int32_t k = 0; k < w; ++k) {
      indef_scatter_column(sv->data, B + int64_t(k) * L, perm[sn->cols[k]], map, sv->qflag, clock);
      // Column k leaves the map as soon as it is scattered, so a later column sees only rows from
      // its own diagonal on: with w = 3, column 1 finds local rows 1 and 2 and the rows below.
      map[perm[sn->cols[k]]] = -1;
    }
    // The map is returned with all entries set here back at -1, since the same array next serves
    // as a map for the updates.
    for (int32_t l = 0; l < L - w; ++l) map[perm[sn->offrows[l]]] = -1;
    detclock_charge(clock, uint64_t(size) + 2 * uint64_t(L) + 1);
  }
  for (int32_t k = 0; k < w; ++k) {
    // The starting diagonal is split by sign into two arrays, which the updates receive as well: 3
    // gives (3, 0) and -2 gives (0, -2).
    const double d = B[int64_t(k) * L + k];
    const int32_t c = sn->cols[k];
    sv->pospart[c] = d > 0 ? d : 0.0;
    sv->negpart[c] = d > 0 ? 0.0 : d;
  }
  return 0;
}

namespace {

// Maps of supernode i (own column -> local column, row below -> local row)
// and the update bounds h and last.
void set_maps(const indefsnode *sn, int32_t *colmap, int32_t *rowmap, int32_t *h, int32_t *last) {
  // Needs width > 0 and ascending cols and offrows, since the bounds come from their end entries.
  const int32_t w = sn->width, L = sn->nrows;
  for (int32_t k = 0; k < w; ++k) colmap[sn->cols[k]] = k;
  for (int32_t l = 0; l < L - w; ++l) rowmap[sn->offrows[l]] = w + l;
  *h = L > w ? std::min(sn->cols[0], sn->offrows[0]) : sn->cols[0];
  *last = sn->cols[w - 1];
}

// Must run while cols and offrows are still the ones set_maps read; taking over delayed columns
// replaces both arrays.
void clear_maps(const indefsnode *sn, int32_t *colmap, int32_t *rowmap) {
  for (int32_t k = 0; k < sn->width; ++k) colmap[sn->cols[k]] = -1;
  for (int32_t l = 0; l < sn->nrows - sn->width; ++l) rowmap[sn->offrows[l]] = -1;
}

int apply_from(indefsolver *sv, const indefsnode *s, indefsnode *t, int32_t *iw, int32_t h, int32_t last,
               int32_t *nstale, detclock *clock) {
  const int32_t N = sv->N;
  // iw consists of four slices of N ints: two work slices, then the column map and the row map
  // made by set_maps.
  return indef_apply_update(s, N, t->width, t->nrows, t->cols, h, last, t->block, iw, iw + N, iw + 2 * N, iw + 3 * N,
                            sv->pospart, sv->negpart, nstale, clock);
}

// Factor positions and the solve arrays of the finished factorization.
int gather(indefsolver *sv, detclock *clock) {
  int32_t f = 0;
  int64_t total = 0, n2 = 0;
  for (int32_t s = 0; s < sv->nsuper; ++s) {
    indefsnode *sn = sv->snodes[s];
    sn->first = f;
    // Factor positions are numbered through the supernodes in order, so widths 2, 0, 3 give first
    // = 0, 2, 2. This is done only now because delayed columns change the widths during the
    // factorization.
    for (int32_t k = 0; k < sn->width; ++k) {
      sv->fact2solver[f + k] = sn->cols[k];
      sv->solver2fact[sn->cols[k]] = f + k;
    }
    f += sn->width;
  }
  mem_free(&sv->svrows);
  mem_free(&sv->svpoff);
  for (int32_t s = 0; s < sv->nsuper; ++s) {
    const indefsnode *sn = sv->snodes[s];
    // The first pass only adds up the sizes of the row and 2x2 arrays; the second, after the
    // allocation, fills them.
    if (__builtin_add_overflow(total, int64_t(sn->nrows - sn->width), &total)) return VNTERR_OVERFLOW;
    if (sn->width > 0) n2 += sn->dinv->n2x2;
    sv->svnrows[s] = sn->nrows;
    sv->svwidth[s] = sn->width;
    sv->svblock[s] = sn->block;
    sv->svfirst[s] = sn->first;
    sv->svkindoff[s] = sn->first;
    if (sn->width > 0) std::memcpy(sv->svkinds + sn->first, sn->kinds, size_t(sn->width));
  }
  sv->svrows = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(total) + 1)));
  sv->svpoff = static_cast<double *>(mem_alloc(sizeof(double) * (size_t(n2) + 1)));
  if (!sv->svrows || !sv->svpoff) {
    mem_free(&sv->svrows);
    mem_free(&sv->svpoff);
    return VNTERR_NO_MEMORY;
  }
  int64_t ro = 0, po = 0;
  for (int32_t s = 0; s < sv->nsuper; ++s) {
    const indefsnode *sn = sv->snodes[s];
    const int32_t nb = sn->nrows - sn->width;
    sv->svrowoff[s] = ro;
    if (nb > 0) std::memcpy(sv->svrows + ro, sn->offrows, sizeof(int32_t) * size_t(nb));
    ro += nb;
    if (sn->width == 0) continue;
    std::memcpy(sv->svdinv + sn->first, sn->dinv->pdiag, sizeof(double) * size_t(sn->width));
    // Off-diagonal values of the 2x2 pivots are packed one after another, by supernode and then by
    // block, without an index of their own.
    for (int32_t b = 0; b < sn->dinv->n2x2; ++b) sv->svpoff[po++] = sn->dinv->poff[b];
  }
  detclock_charge(clock, 3 * uint64_t(sv->N) + uint64_t(total) + 4 * uint64_t(sv->nsuper) + 1);
  return 0;
}

}  // namespace

int indef_factor_numeric(vntenv *env, indefsolver *sv) {
  detclock *clock = env_clock(env);
  // Pending steps are used up here, so that calling again without new steps keeps mu and tau.
  indef_escalate(sv, sv->nescalate);
  sv->nescalate = 0;
  sv->nstale = sv->nperturbed = sv->ndelayed = 0;
  sv->factored = 0;
  sv->tauchanges = 0;
  if (!sv->kdiagcurrent)
    if (int st = indef_compute_norm(sv, clock)) return st;
  const int32_t N = sv->N;
  int st = 0;
  if (sv->nthreads == 1) {
    if ((st = indefvalmem_empty(sv, 0))) return st;
    auto *iw = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (4 * size_t(N) + 1)));
    if (!iw) return VNTERR_NO_MEMORY;
    // The last two slices hold maps in which -1 means absent. With N = 100 these are entries 200
    // to 399; each user restores the -1 after itself.
    for (int64_t k = 2 * int64_t(N); k < 4 * int64_t(N); ++k) iw[k] = -1;
    int32_t *map = iw + 2 * N;  // free between the uses of the maps
    for (int32_t i = 0; i < sv->nsuper && !st; ++i) {
      if (env && (st = env_check_abort(env))) break;
      indefsnode *sn = sv->snodes[i];
      if ((st = indef_assemble_snode(sv, i, sv->perm, map, 0, clock))) break;
      if (sn->width > 0 && sn->updlist->count > 0) {
        int32_t h = 0, last = 0;
        set_maps(sn, iw + 2 * N, iw + 3 * N, &h, &last);
        for (int32_t u = 0; u < sn->updlist->count && !st; ++u) {
          const indefsnode *s = sv->snodes[sn->updlist->values[u]];
          if (s->width > 0) st = apply_from(sv, s, sn, iw, h, last, &sv->nstale, clock);
        }
        // The maps are cleared even when an update failed, and before the supernode is factored.
        clear_maps(sn, iw + 2 * N, iw + 3 * N);
        if (st) break;
      }
      st = indef_snode_factor(sn, i, sv, 0, &sv->ndelayed, &sv->nperturbed, sv->tau, clock);
    }
    mem_free(&iw);
  } else {
    st = indef_factor_parallel(env, sv);
  }
  if (st) return st;
  for (int32_t s = 0; s < sv->nsuper; ++s) sv->tauchanges |= sv->snodes[s]->tauused;
  // Many stale entries met during the updates make it worthwhile to rebuild the lists from the
  // columns as they are owned now. This changes later factorizations, not the one just finished.
  if (sv->nstale > sv->nsuper)
    if ((st = indef_rebuild_update_lists(sv->nsuper, sv->snodes, sv->col2snode, 1, clock))) return st;
  if ((st = gather(sv, clock))) return st;
  sv->factored = 1;
  return 0;
}

namespace {

// Under the lock: the task just finished is booked, the main clock is
// charged for every consecutive finished task from the accounting index on.
void account(indefthread *R, int32_t ntasks) {
  int32_t &idx = *R->acctidx;
  const int64_t T = R->solver->nthreads;
  // Tasks are charged strictly in order, each divided by the thread count: 1000 ticks with four
  // threads charge 250. If tasks 0 and 2 are done but 1 is not, the index stops at 1, and task 2
  // is charged once 1 has been booked.
  while (idx < ntasks && R->taskdone[idx]) {
    detclock_charge(R->mainclock, uint64_t(R->taskticks[idx] / T));
    ++idx;
  }
}

// Waits until supernode s is finished; false when it failed.
bool wait_for(const indefsolver *sv, int32_t s) {
  uint32_t rounds = 0;
  // The acquire load pairs with the release store in the worker, so once the state is seen, the
  // block and pivots of s can be read without a lock.
  uint8_t v;
  while ((v = sv->state[s].load(std::memory_order_acquire)) == INDEF_PENDING) mt_spin_round(&rounds);
  return v == INDEF_FACTORED;
}

void worker_job(mtmember *, void *data) {
  static_cast<indefthread *>(data)->status = indef_factor_worker(static_cast<indefthread *>(data));
}

}  // namespace

// Takes tasks from the shared counter until none is left. A task's ticks are booked on the next
// pass through the lock, together with fetching the following task, so one lock per task is
// enough.
int indef_factor_worker(indefthread *R) {
  indefsolver *sv = R->solver;
  const int32_t N = sv->N, ntasks = sv->ntasks;
  detclock *clock = R->clock;
  int32_t *iw = R->iwork;
  int32_t pos = -1;
  int64_t spent = 0;
  int status = R->status;
  for (;;) {
    {
      std::lock_guard<std::mutex> g(*sv->lock);
      if (pos >= 0) {
        R->taskticks[pos] += spent;
        R->taskdone[pos] = 1;
        account(R, ntasks);
      }
      pos = sv->nexttask++;
    }
    if (pos >= ntasks) break;
    const uint64_t start = clock->count;
    for (int32_t i = sv->taskfirst[pos]; i < sv->taskend[pos]; ++i) {
      if (!status && sv->env) status = env_check_abort_worker(sv->env);
      if (status) {
        // Supernodes that will not be computed are still marked, or workers waiting for them would
        // spin forever. A worker with an error goes on taking tasks and marks them the same way.
        for (int32_t k = i; k < sv->taskend[pos]; ++k) sv->state[k].store(INDEF_FAILED, std::memory_order_release);
        break;
      }
      indefsnode *sn = sv->snodes[i];
      int st = indef_assemble_snode(sv, i, sv->perm, iw + 2 * N, R->index, clock);
      bool ok = st == 0;
      if (ok && sn->width > 0 && sn->updlist->count > 0) {
        int32_t h = 0, last = 0;
        set_maps(sn, iw + 2 * N, iw + 3 * N, &h, &last);
        for (int32_t u = 0; u < sn->updlist->count && ok; ++u) {
          const int32_t s = sn->updlist->values[u];
          if (!wait_for(sv, s)) {
            ok = false;
            break;
          }
          const indefsnode *ds = sv->snodes[s];
          if (ds->width > 0 && (st = apply_from(sv, ds, sn, iw, h, last, &R->nstale, clock))) ok = false;
        }
        clear_maps(sn, iw + 2 * N, iw + 3 * N);
      }
      // Every supernode that may hand columns to this one has finished.
      for (int32_t u = 0; ok && u < sn->worklist->count; ++u)
        if (!wait_for(sv, sn->worklist->values[u])) ok = false;
      if (ok) st = indef_snode_factor(sn, i, sv, R->index, &R->ndelayed, &R->nperturbed, sv->tau, clock);
      if (st) status = st;
      // ok may be false while st is 0, when a supernode this one waited for has failed. It is then
      // marked failed too, but the error code stays with the worker that met the error.
      sv->state[i].store(ok && !st ? INDEF_FACTORED : INDEF_FAILED, std::memory_order_release);
    }
    R->status = status;
    // Only differences of the thread's clock are used, so the value it started from does not
    // matter.
    spent = int64_t(clock->count - start);
  }
  {
    std::lock_guard<std::mutex> g(*sv->lock);
    account(R, ntasks);
  }
  return status;
}

int indef_factor_parallel(vntenv *env, indefsolver *sv) {
  const int32_t N = sv->N, T = sv->nthreads, nt = sv->ntasks;
  int64_t slice = 0;
  if (__builtin_mul_overflow(int64_t(N), int64_t(4 * T), &slice)) return VNTERR_NO_MEMORY;
  // Each thread gets its own 4 N ints: with N = 1000 and T = 4 the array has 16000 entries and
  // thread 2 starts at 8000.
  auto *iw = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * (size_t(slice) + 1)));
  auto *done = static_cast<int32_t *>(mem_calloc(size_t(nt) + 1, sizeof(int32_t)));
  auto *ticks = static_cast<int64_t *>(mem_calloc(size_t(nt) + 1, sizeof(int64_t)));
  if (!iw || !done || !ticks) {
    mem_free(&iw);
    mem_free(&done);
    mem_free(&ticks);
    return VNTERR_NO_MEMORY;
  }
  // Relaxed stores are enough, as no worker is running yet.
  for (int32_t s = 0; s < sv->nsuper; ++s) sv->state[s].store(INDEF_PENDING, std::memory_order_relaxed);
  int32_t acct = 0;
  detclock *main = env_clock(env);
  int st = 0;
  for (int32_t k = 0; k < T && !st; ++k) {
    st = indefvalmem_empty(sv, k);
    indefthread &R = sv->threads[k];
    // The thread clocks begin at the main clock's count; the main clock itself is charged only
    // through the accounting.
    R.clock->count = main->count;
    R.clock->shift = main->shift;
    R.mainclock = main;
    R.iwork = iw + int64_t(k) * 4 * N;
    for (int64_t q = 2 * int64_t(N); q < 4 * int64_t(N); ++q) R.iwork[q] = -1;
    R.nstale = R.ndelayed = R.nperturbed = 0;
    R.status = 0;
    R.taskdone = done;
    R.taskticks = ticks;
    R.acctidx = &acct;
    sv->jobs[k] = mtjob{worker_job, &R};
  }
  if (!st) {
    sv->nexttask = 0;
    if (env && thr_team_size(env) >= T)
      st = thr_parallel_for(env, T, sv->jobs);
    else
      st = ERR_MT_THREAD_COUNT;
    if (st == ERR_MT_THREAD_COUNT) {
      // No team of T threads: the records run one after the other on this
      // thread (the first takes every task); the results are the same.
      st = 0;
      for (int32_t k = 0; k < T; ++k) worker_job(nullptr, &sv->threads[k]);
    }
  }
  if (!st) {
    // Tasks not yet charged (none when every worker accounted on leaving).
    for (; acct < nt && done[acct]; ++acct) detclock_charge(main, uint64_t(ticks[acct] / T));
    // The first error in thread order is returned, and the counters are added up only when every
    // thread succeeded.
    for (int32_t k = 0; k < T && !st; ++k) st = sv->threads[k].status;
    if (!st)
      for (int32_t k = 0; k < T; ++k) {
        sv->nstale += sv->threads[k].nstale;
        sv->ndelayed += sv->threads[k].ndelayed;
        sv->nperturbed += sv->threads[k].nperturbed;
      }
  }
  // The thread records point into these arrays and at the local acct, so they may be freed only
  // after all jobs have returned.
  mem_free(&iw);
  mem_free(&done);
  mem_free(&ticks);
  return st;
}
