// The symmetry record: construction from a structure list, free, copy and
// the hooks through which the MIP layer frees it.
#include "symm/symm_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "base/env.h"
#include "base/mem.h"
#include "mip/mip_data.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "symm/symm_detect.h"
#include "symm/symm_patterns.h"

namespace {
// The functions of a record for the code below symmetry.
const mipsymmops k_symmops{symm_free_copy, symm_blocks, symm_branch_images};

// Also runs on records that fill or symm_copy left half built, so some of the pointers may still
// be null. An array added to symmetryinfo needs an entry here, in the pointer reset of symm_copy
// and in its chain of dup calls.
void free_arrays(symmetryinfo *r) {
  mem_free(&r->start);
  mem_free(&r->nblocks);
  mem_free(&r->blocklen);
  mem_free(&r->entries);
  mem_free(&r->bycol);
  mem_free(&r->colstart);
  mem_free(&r->colwork);
  mem_free(&r->colmark);
  mem_free(&r->firstblock);
  mem_free(&r->blockwork);
  mem_free(&r->blocktotwork);
  mem_free(&r->blockvals);
}

void free_record(symmetryinfo **rec) {
  if (!rec || !*rec) return;
  free_arrays(*rec);
  mem_free(rec);
}

// Builds the record's arrays from the list; 0 or 1001 (arrays then partly
// allocated, freed by the caller).
int fill(symmetryinfo *r, const symmstructure *list, detclock *clock) {
  // nstruct and nentries must agree with the unskipped list elements: they size the arrays before
  // the list is read, and the closing start value is taken from nentries, not from the running
  // position.
  const int32_t ns = r->nstruct;
  r->start = mem_alloc_n<int64_t>(ns + 1);
  r->nblocks = mem_alloc_n<int32_t>(ns);
  r->blocklen = mem_alloc_n<int32_t>(ns);
  r->firstblock = mem_alloc_n<int64_t>(ns);
  r->entries = mem_alloc_n<int32_t>(r->nentries);
  r->bycol = mem_alloc_n<int32_t>(r->nentries);
  // Zeroed because it serves as the per-column counter first and becomes the offset table only at
  // the end.
  r->colstart = mem_calloc_n<int64_t>(int64_t(r->ncols) + 1);
  if (!r->start || !r->nblocks || !r->blocklen || !r->firstblock || !r->entries || !r->bycol || !r->colstart)
    return VNTERR_NO_MEMORY;
  int64_t *cnt = r->colstart;
  int32_t s = 0;
  int64_t at = 0;
  for (const symmstructure *e = list; e && s < ns; e = e->next) {
    if (e->skip) continue;
    const int64_t len = int64_t(e->nblocks) * e->blocklen;
    r->start[s] = at;
    r->nblocks[s] = e->nblocks;
    r->blocklen[s] = e->blocklen;
    for (int64_t k = 0; k < len; ++k) {
      r->entries[at + k] = e->entries[k];
      ++cnt[e->entries[k]];
    }
    at += len;
    if (e->nblocks > r->maxblocks) r->maxblocks = e->nblocks;
    r->blocktotal += e->nblocks;
    detclock_charge(clock, 3 * uint64_t(len) + 1);
    ++s;
  }
  // The extra element lets start[k + 1] end structure k for the last structure too.
  r->start[ns] = r->nentries;
  // Running sum of block counts: structures with 2, 3 and 2 blocks get 0, 2 and 5, out of a
  // blocktotal of 7.
  for (int32_t k = 0; k < ns; ++k) r->firstblock[k] = k == 0 ? 0 : r->firstblock[k - 1] + r->nblocks[k - 1];
  for (int32_t j = 0; j < r->ncols; ++j)
    if (cnt[j] > 1) r->overlap = 1;
  // With overlap, colwork has one element per column; otherwise maxblocks elements. symm_copy
  // tells the two sizes apart by whether colmark exists, so both must be allocated under the same
  // condition.
  if (r->overlap) {
    r->colmark = mem_calloc_n<unsigned char>(r->ncols);
    r->colwork = mem_alloc_n<int32_t>(r->ncols);
    if (!r->colmark || !r->colwork) return VNTERR_NO_MEMORY;
  } else if (!(r->colwork = mem_alloc_n<int32_t>(r->maxblocks))) {
    return VNTERR_NO_MEMORY;
  }
  r->blockwork = mem_alloc_n<int32_t>(r->maxblocks);
  r->blockvals = mem_alloc_n<double>(r->maxblocks);
  r->blocktotwork = mem_alloc_n<int32_t>(r->blocktotal);
  if (!r->blockwork || !r->blockvals || !r->blocktotwork) return VNTERR_NO_MEMORY;
  // Counters into column starts: inclusive running sums, then each entry
  // decrements its column's sum, structures in ascending order, so each
  // column's group lists its structures in descending order.
  for (int32_t j = 1; j < r->ncols; ++j) cnt[j] += cnt[j - 1];
  cnt[r->ncols] = r->nentries;
  // With three columns, structure 0 holding {0, 1} and structure 1 holding {1, 2}, the counts 1,
  // 2, 1 sum to 1, 3, 4. The decrements leave colstart at 0, 1, 3, 4 and bycol at 0, 1, 0, 1, so
  // column 1 lists structure 1 before 0.
  for (int32_t k = 0; k < ns; ++k)
    for (int64_t q = r->start[k]; q < r->start[k + 1]; ++q) r->bycol[--cnt[r->entries[q]]] = k;
  detclock_charge(clock, uint64_t(r->ncols) + uint64_t(ns) + 1);
  return 0;
}

// A null source counts as success because colmark exists only with overlap; false means the
// allocation failed. The size is added in 4-byte words, rounded up: 5 bytes count as 2.
template <class T> bool dup(T **dst, const T *src, int64_t n, uint64_t *words) {
  *dst = nullptr;
  if (!src) return true;
  *dst = mem_alloc_n<T>(n);
  if (!*dst) return false;
  if (n > 0) std::memcpy(*dst, src, size_t(n) * sizeof(T));
  *words += (uint64_t(n) * sizeof(T) + 3) / 4;
  return true;
}

}  // namespace

int symm_record_create(vntenv *env, vntlp *lp, const symmstructure *list, int32_t nstruct, int64_t nentries) {
  // Completing a problem with pending rows frees its record: complete first.
  if (int st = prob_complete(env, lp)) return st;
  int st = 0;
  mipdata *m = mipdata_ensure(env, lp, &st);
  if (!m) return st;
  // The old record goes before the new one is built, so an allocation failure below leaves the
  // slot empty rather than holding an outdated record.
  symm_free(m);
  auto *r = static_cast<symmetryinfo *>(mem_calloc(1, sizeof(symmetryinfo)));
  if (!r) return VNTERR_NO_MEMORY;
  r->maxblocks = 1;
  // The range columns count once the problem is complete; the entries
  // never reach beyond the columns.
  r->ncols = std::max(lp->lpdata->ncols, lp->lpdata->ncolsext);
  // Widens ncols where an entry exceeds both column counts, since fill indexes its counters by
  // entry: an entry 12 with 10 known columns makes ncols 13.
  for (const symmstructure *e = list; e; e = e->next)
    for (int64_t k = 0; !e->skip && k < int64_t(e->nblocks) * e->blocklen; ++k)
      r->ncols = std::max(r->ncols, e->entries[k] + 1);
  r->nstruct = nstruct;
  r->nentries = nentries;
  // Without structures the record is still installed, but its arrays stay null; readers must check
  // symm_has_symmetry before touching them.
  if (nstruct > 0) {
    if (fill(r, list, env_clock(env))) {
      free_record(&r);
      return VNTERR_NO_MEMORY;
    }
  }
  m->symmetry = r;
  m->symmops = &k_symmops;
  return 0;
}

void symm_free(mipdata *m) {
  if (m && m->symmetry) free_record(&m->symmetry);
}

int symm_copy(const symmetryinfo *src, symmetryinfo **out, detclock *clock) {
  *out = nullptr;
  if (!src) return 0;
  auto *r = static_cast<symmetryinfo *>(mem_calloc(1, sizeof(symmetryinfo)));
  if (!r) return VNTERR_NO_MEMORY;
  std::memcpy(r, src, sizeof(symmetryinfo));
  // The memcpy above also copied the source's pointers. They are cleared before the first
  // allocation so that freeing a half-built copy cannot release arrays the source owns.
  r->start = nullptr, r->nblocks = nullptr, r->blocklen = nullptr, r->entries = nullptr, r->bycol = nullptr;
  r->colstart = nullptr, r->colwork = nullptr, r->colmark = nullptr, r->firstblock = nullptr;
  r->blockwork = nullptr, r->blocktotwork = nullptr, r->blockvals = nullptr;
  uint64_t words = 0;
  bool ok = true;
  if (src->nstruct > 0) {
    const int64_t ns = src->nstruct;
    // The chain stops at the first failed allocation; later pointers remain null and free_record
    // releases what was already copied.
    ok = dup(&r->start, src->start, ns + 1, &words) && dup(&r->nblocks, src->nblocks, ns, &words) &&
         dup(&r->blocklen, src->blocklen, ns, &words) && dup(&r->entries, src->entries, src->nentries, &words) &&
         dup(&r->bycol, src->bycol, src->nentries, &words) &&
         dup(&r->colstart, src->colstart, int64_t(src->ncols) + 1, &words) &&
         dup(&r->colwork, src->colwork, src->colmark ? src->ncols : src->maxblocks, &words) &&
         dup(&r->colmark, src->colmark, src->ncols, &words) && dup(&r->firstblock, src->firstblock, ns, &words) &&
         dup(&r->blockwork, src->blockwork, src->maxblocks, &words) &&
         dup(&r->blockvals, src->blockvals, src->maxblocks, &words) &&
         dup(&r->blocktotwork, src->blocktotwork, src->blocktotal, &words);
  }
  detclock_charge(clock, words + 10);
  if (!ok) {
    free_record(&r);
    return VNTERR_NO_MEMORY;
  }
  *out = r;
  return 0;
}

void symm_free_copy(symmetryinfo **rec) { free_record(rec); }

int symm_has_symmetry(const symmetryinfo *rec) { return rec && rec->nstruct > 0 ? 1 : 0; }

symmetryinfo *symm_record_of(const vntlp *lp) { return lp && lp->mip ? lp->mip->symmetry : nullptr; }

namespace {

// Blocks a and b of structure s have the same bounds, position by position.
bool interchangeable(const symmetryinfo *r, int32_t s, int32_t a, int32_t b, const double *lb, const double *ub,
                     uint64_t *work) {
  const int32_t len = r->blocklen[s];
  const int32_t *ea = r->entries + r->start[s] + int64_t(a) * len;
  const int32_t *eb = r->entries + r->start[s] + int64_t(b) * len;
  for (int32_t t = 0; t < len; ++t) {
    ++*work;
    // Two equal IEEE infinities differ by NaN, which fails the comparison, so they count as equal.
    if (std::fabs(lb[ea[t]] - lb[eb[t]]) > 1e-10 || std::fabs(ub[ea[t]] - ub[eb[t]]) > 1e-10) return false;
  }
  return true;
}

}  // namespace

// out is both the result and the work queue: images appended during the loop are themselves
// expanded later. The marks live in the record, so concurrent calls need separate copies of it.
int32_t symm_branch_images(symmetryinfo *rec, int32_t col, const double *lb, const double *ub, bool closure,
                           int32_t *out, detclock *clock) {
  if (!symm_has_symmetry(rec) || col < 0 || col >= rec->ncols || rec->colstart[col] == rec->colstart[col + 1]) return 0;
  if (lb[col] >= ub[col] - 1e-10) return 0;
  // Marks keep each image once where a column lies in several structures.
  unsigned char *mark = rec->overlap ? rec->colmark : nullptr;
  // Marking col itself keeps it from being returned as an image of one of its images.
  if (mark) mark[col] = 1;
  uint64_t work = 0;
  int32_t n = 0;
  // The column, then (with closure) every image in two or more structures.
  for (int32_t k = -1; k < n; ++k) {
    const int32_t c = k < 0 ? col : out[k];
    // An image lying in a single structure was reached through that structure, so expanding it
    // would only search the same blocks again.
    if (k >= 0 && (!closure || rec->colstart[c + 1] - rec->colstart[c] < 2)) continue;
    // Without closure only the first listed structure is used, which is the highest-numbered one
    // because the groups are descending.
    const int64_t qend = closure ? rec->colstart[c + 1] : rec->colstart[c] + 1;
    for (int64_t q = rec->colstart[c]; q < qend; ++q) {
      const int32_t s = rec->bycol[q];
      const int32_t len = rec->blocklen[s];
      const int64_t base = rec->start[s];
      int64_t at = -1;
      for (int64_t e = base; e < rec->start[s + 1] && at < 0; ++e, ++work)
        if (rec->entries[e] == c) at = e - base;
      if (at < 0) continue;
      // With blocks of length 3, offset 7 is block 2, position 1; the image in block 0 is then the
      // entry at base + 1.
      const int32_t blk = int32_t(at / len), pos = int32_t(at % len);
      for (int32_t j = 0; j < rec->nblocks[s]; ++j) {
        if (j == blk) continue;
        const int32_t img = rec->entries[base + int64_t(j) * len + pos];
        if (mark && mark[img]) continue;
        if (!interchangeable(rec, s, blk, j, lb, ub, &work)) continue;
        if (mark) mark[img] = 1;
        out[n++] = img;
      }
    }
  }
  // colmark must be all zero between calls. Clearing just the marks set here costs time in the
  // number of images, not of columns.
  if (mark) {
    mark[col] = 0;
    for (int32_t k = 0; k < n; ++k) mark[out[k]] = 0;
  }
  detclock_charge(clock, work + 1);
  return n;
}

// The view borrows the record's arrays, so it must not be used after the record is freed or
// replaced.
bool symm_blocks(const symmetryinfo *rec, mipsymmblocks *out) {
  if (!symm_has_symmetry(rec)) return false;
  *out = mipsymmblocks{rec->ncols, rec->nstruct, rec->start, rec->nblocks, rec->blocklen, rec->entries};
  return true;
}
