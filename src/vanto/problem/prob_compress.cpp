// Constraint-matrix compression of the problem's column-wise arrays (see
// prob_compress.h).
#include "problem/prob_compress.h"

#include <cstring>

#include "base/env.h"
#include "base/io_blockzip.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "problem/prob.h"

namespace {

// Name pointers follow their store to its new place (null names stay null).
void rebase_names(char **names, int64_t n, uintptr_t from, char *to) {
  // The old address comes in as an integer because the old store may already be freed, so only the
  // offset into it is used. With from 1000 and to at 5000, a name at 1012 moves to 5012.
  for (int64_t k = 0; k < n; ++k)
    if (names[k]) names[k] = to + (reinterpret_cast<uintptr_t>(names[k]) - from);
}

// Used bytes of a name store: the end of the name that ends last with its
// terminating zero; up to three bytes after it are cleared so that the
// compressor reads whole words. -1 when the words would pass the store.
int64_t used_name_bytes(char **names, char *store, int64_t n, int64_t size) {
  int64_t used = 0;
  for (int64_t k = 0; k < n; ++k)
    if (names[k]) {
      const int64_t end = (names[k] - store) + int64_t(std::strlen(names[k])) + 1;
      if (end > used) used = end;
    }
  if (used > size) used = size;
  // Rounds up to whole 4-byte words. With 9 used bytes in a store of 16, bytes 9 to 11 are
  // cleared; in a store of 10 the 12 bytes don't fit, and the caller leaves that store unparked.
  const int64_t words = (used + 3) / 4 * 4;
  if (words > size) return -1;
  std::memset(store + used, 0, size_t(words - used));
  return used;
}

// Replaces one array by its compressed block and nulls the field. If the buffer can't be allocated
// or the data don't shrink, the field keeps its array and no entry is recorded.
void park(vntenv *env, matcompress *rec, void **slot, int64_t used, int64_t capacity) {
  if (!*slot || used <= 0) return;
  // Both totals first count the array as unshrunk, which stays right on the early returns. Only a
  // parked array corrects the second: 800 bytes packed into 300 add 800, then -500.
  rec->bytesbefore += double(used);
  rec->bytesafter += double(used);
  uint8_t *buf = static_cast<uint8_t *>(mem_alloc(size_t(used + 32)));
  if (!buf) return;
  int64_t len = 0;
  util_compress(used, static_cast<const uint32_t *>(*slot), &len, buf, env_clock(env));
  // A failed shrink leaves buf valid, so it is released below just like a block that gained
  // nothing.
  uint8_t *shrunk = len < used ? static_cast<uint8_t *>(mem_realloc(buf, size_t(len > 0 ? len : 1))) : nullptr;
  if (!shrunk) {
    mem_free_raw(buf);
    return;
  }
  const int32_t k = rec->count++;
  // This is the address of the field itself, so the LP data must not move until the array is
  // restored.
  rec->slot[k] = slot;
  rec->length[k] = used;
  rec->capacity[k] = capacity;
  rec->blockdata[k] = shrunk;
  rec->blocklen[k] = len;
  mem_free_raw(*slot);
  *slot = nullptr;
  rec->bytesafter += double(len - used);
}

}  // namespace

// With a null placeholder, prob_uncompress_matrix returns 0 at once. Blocks still held by the
// record are not freed here.
void matcompress_clear(matcompress *rec) {
  rec->count = 0;
  rec->placeholder = nullptr;
}

void prob_compress_matrix(vntenv *env, vntlp *lp, matcompress *rec) {
  const double start = util_time(env);
  rec->count = 0;
  rec->bytesbefore = rec->bytesafter = 0;
  rec->colstore_was = rec->rowstore_was = 0;
  int st = 0;
  rec->placeholder = prob_create_named(env, &st, "error");
  if (!rec->placeholder) return;
  lpdata *d = lp->lpdata;
  const int32_t n = d->ncolsext;
  // m becomes the highest column end, and matind and matval are parked only up to it. Columns at 0
  // and 5 with 3 and 2 entries give 7.
  int64_t m = 0;
  for (int32_t j = 0; j < n; ++j)
    if (d->matbeg[j] + d->matcnt[j] > m) m = d->matbeg[j] + d->matcnt[j];
  // Gaps between the columns and after the last one are cleared: they
  // compress well and come back as zeros.
  for (int32_t j = 0; j < n; ++j) {
    const int64_t from = d->matbeg[j] + d->matcnt[j];
    const int64_t to = j + 1 < n ? d->matbeg[j + 1] : d->nzspace;
    for (int64_t p = from; p < to; ++p) {
      d->matind[p] = 0;
      d->matval[p] = 0;
    }
  }
  if (n == 0)
    for (int64_t p = 0; p < d->nzspace; ++p) {
      d->matind[p] = 0;
      d->matval[p] = 0;
    }
  uint64_t work = uint64_t(d->nzspace) + uint64_t(n) + 1;
  // Stays -1 without names, and the store is then not parked.
  int64_t colnames = -1, rownames = -1;
  if (d->colname && d->colnamestore) {
    colnames = used_name_bytes(d->colname, d->colnamestore, d->ncols, d->colnamestoresize);
    // Recorded even if the store later stays in place; old and new address are then equal and
    // moving the names changes nothing.
    rec->colstore_was = reinterpret_cast<uintptr_t>(d->colnamestore);
  }
  if (d->rowname && d->rownamestore) {
    rownames = used_name_bytes(d->rowname, d->rownamestore, d->nrows, d->rownamestoresize);
    rec->rowstore_was = reinterpret_cast<uintptr_t>(d->rownamestore);
  }
  auto slot = [](auto **field) { return reinterpret_cast<void **>(field); };
  // Only the used part is compressed, but the full capacity is recorded so that the restored array
  // has its spare room again.
  park(env, rec, slot(&d->lb), 8 * int64_t(n), 8 * int64_t(d->colspace));
  park(env, rec, slot(&d->ub), 8 * int64_t(n), 8 * int64_t(d->colspace));
  park(env, rec, slot(&d->obj), 8 * int64_t(n), 8 * int64_t(d->colspace));
  park(env, rec, slot(&d->rhs), 8 * int64_t(d->nrows), 8 * int64_t(d->rowspace));
  if (rownames >= 0) park(env, rec, slot(&d->rownamestore), rownames, d->rownamestoresize);
  if (colnames >= 0) park(env, rec, slot(&d->colnamestore), colnames, d->colnamestoresize);
  // Parking nulls matbeg and matcnt, so the column ends and gaps had to be worked out before this
  // point.
  park(env, rec, slot(&d->matbeg), 8 * int64_t(n), 8 * int64_t(d->colspace));
  park(env, rec, slot(&d->matcnt), 4 * int64_t(n), 4 * int64_t(d->colspace));
  park(env, rec, slot(&d->matind), 4 * m, 4 * d->nzspace);
  park(env, rec, slot(&d->matval), 8 * m, 8 * d->nzspace);
  // The column ends are dropped rather than compressed, since restoring recomputes them from
  // begins and counts.
  if (d->matend) {
    rec->bytesbefore += 8.0 * double(d->colspace);
    mem_free(&d->matend);
  }
  env_charge(env, work + uint64_t(rec->bytesbefore / 4));
  if (env->gen->SIMDISPLAY) {
    msg_print(env->resch, "Compression time = %7.2f sec.\n", util_time(env) - start);
    msg_print(env->resch, "Compression reduced %.2f MB A matrix to %.2f MB\n", rec->bytesbefore / 1048576.0,
              rec->bytesafter / 1048576.0);
  }
}

int prob_uncompress_matrix(vntenv *env, vntlp *lp, matcompress *rec) {
  if (!rec->placeholder) return 0;
  lpdata *d = lp->lpdata;
  int st = 0;
  int32_t k = 0;
  for (; k < rec->count && !st; ++k) {
    // Takes the larger of the capacity and the used length plus 35: length 800 with capacity 800
    // gives 835 bytes.
    const int64_t size = rec->capacity[k] > rec->length[k] + 35 ? rec->capacity[k] : rec->length[k] + 35;
    void *buf = mem_alloc(size_t(size));
    if (!buf || util_decompress(rec->blocklen[k], rec->blockdata[k], rec->length[k], static_cast<uint32_t *>(buf),
                                env_clock(env)) != 0) {
      if (buf) mem_free_raw(buf);
      st = VNTERR_DECOMPRESSION;
      // Leaving here skips the increment, so k still names the failed entry and the loop below
      // frees its block too.
      break;
    }
    *rec->slot[k] = buf;
    mem_free(&rec->blockdata[k]);
  }
  for (; k < rec->count; ++k) mem_free(&rec->blockdata[k]);
  rec->count = 0;
  // Needs matbeg and matcnt back in place, hence only after every block was restored.
  if (!st && !d->matend) {
    d->matend = static_cast<int64_t *>(mem_alloc(sizeof(int64_t) * size_t(d->colspace > 0 ? d->colspace : 1)));
    if (!d->matend) st = VNTERR_DECOMPRESSION;
    for (int32_t j = 0; !st && j < d->ncolsext; ++j) d->matend[j] = d->matbeg[j] + d->matcnt[j];
  }
  if (!st) {
    // Name pointers still point into the stores' former places.
    if (d->colname && d->colnamestore) rebase_names(d->colname, d->ncols, rec->colstore_was, d->colnamestore);
    if (d->rowname && d->rownamestore) rebase_names(d->rowname, d->nrows, rec->rowstore_was, d->rownamestore);
  }
  env_charge(env, uint64_t(rec->bytesbefore / 4) + 1);
  prob_free(env, &rec->placeholder);
  if (st) {
    // Out of memory: the problem cannot be used any more, but it can still
    // be freed.
    lp->self = nullptr;
  }
  return st;
}
