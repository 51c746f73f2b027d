// The temporary-array cache.
#include "mip/mip_tmpcache.h"

#include <cstring>

#include "base/mem.h"

namespace {

// The floor of 8 bytes leaves room for the link a free block carries: one int needs 4 bytes but
// gets 8, three ints get 12. Sizes are compared in bytes, so int requests for n = 0, 1 and 2 all
// count as the same size.
int64_t block_size(int64_t n, int64_t width) {
  const int64_t b = width * n;
  return b > 8 ? b : 8;
}

// An empty list is first given one new block, so a single pop below serves both a recycled and a
// fresh block. Only the size is matched, and null sends the caller to its own allocation.
void *take(tmparraycache *c, int list, int64_t bytes) {
  if (!c || bytes != c->size[list]) return nullptr;
  if (!c->head[list]) {
    void *b = mem_alloc(size_t(bytes));
    if (!b) return nullptr;
    // A zero link marks the end of the list; without it the pop would take garbage as the next
    // head.
    std::memset(b, 0, 8);
    c->head[list] = b;
  }
  void *b = c->head[list];
  void *next;
  std::memcpy(&next, b, sizeof(next));
  c->head[list] = next;
  return b;
}

void give(tmparraycache *c, int list, void *block, int64_t bytes) {
  void *next = c->head[list];
  (void)bytes;
  std::memcpy(block, &next, sizeof(next));
  c->head[list] = block;
}

// On a size mismatch *block stays set, so the caller still owns the array and has to free it
// itself.
template <class T> void put(tmparraycache *c, int list, T **block, int64_t bytes) {
  if (!c || bytes != c->size[list] || !block || !*block) return;
  give(c, list, *block, bytes);
  *block = nullptr;
}

}  // namespace

int mip_tmp_cache_create(tmparraycache **out, int32_t rows, int32_t cols, int32_t nsos) {
  *out = nullptr;
  auto *c = static_cast<tmparraycache *>(mem_calloc(1, sizeof(tmparraycache)));
  if (!c) return VNTERR_NO_MEMORY;
  c->nrows = rows;
  c->ncols = cols;
  c->nsos = nsos;
  c->size[TMP_COLDBL] = block_size(cols, 8);
  c->size[TMP_COLINT] = c->size[TMP_COLINT2] = block_size(cols, 4);
  c->size[TMP_SOSINT] = block_size(nsos, 4);
  *out = c;
  return 0;
}

void mip_tmp_cache_free(tmparraycache **cp) {
  if (!cp || !*cp) return;
  tmparraycache *c = *cp;
  // Reaches only the blocks lying in the lists; one still handed out is not freed here.
  for (void *&h : c->head) {
    while (h) {
      void *next;
      // The link lies inside the block, so it is read before the block is freed.
      std::memcpy(&next, h, sizeof(next));
      mem_free_raw(h);
      h = next;
    }
  }
  mem_free(cp);
}

double *mip_tmp_get_coldbl(tmparraycache *c, int64_t n) {
  return static_cast<double *>(take(c, TMP_COLDBL, block_size(n, 8)));
}
int32_t *mip_tmp_get_colint(tmparraycache *c, int64_t n) {
  return static_cast<int32_t *>(take(c, TMP_COLINT, block_size(n, 4)));
}
int32_t *mip_tmp_get_colint2(tmparraycache *c, int64_t n) {
  return static_cast<int32_t *>(take(c, TMP_COLINT2, block_size(n, 4)));
}
int32_t *mip_tmp_get_sosint(tmparraycache *c, int64_t n) {
  return static_cast<int32_t *>(take(c, TMP_SOSINT, block_size(n, 4)));
}
void mip_tmp_put_coldbl(tmparraycache *c, double **b, int64_t n) { put(c, TMP_COLDBL, b, block_size(n, 8)); }
void mip_tmp_put_colint(tmparraycache *c, int32_t **b, int64_t n) { put(c, TMP_COLINT, b, block_size(n, 4)); }
void mip_tmp_put_colint2(tmparraycache *c, int32_t **b, int64_t n) { put(c, TMP_COLINT2, b, block_size(n, 4)); }
void mip_tmp_put_sosint(tmparraycache *c, int32_t **b, int64_t n) { put(c, TMP_SOSINT, b, block_size(n, 4)); }
