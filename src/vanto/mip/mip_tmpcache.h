// Temporary-array cache of a search context: four free lists of equal-sized
// work arrays (column doubles, two lists of column ints, SOS ints), so that
// the node loop does not allocate them again at every node. A free block
// keeps the link to the next one in its first 8 bytes; blocks handed out
// are not initialised. One thread, no lock.
#pragma once
#include <cstdint>

struct tmparraycache {
  int32_t nrows;
  int32_t ncols;  // including the internal range columns
  int32_t nsos;
  void *head[4];
  int64_t size[4];
};

enum tmp_list { TMP_COLDBL, TMP_COLINT, TMP_COLINT2, TMP_SOSINT };

int mip_tmp_cache_create(tmparraycache **cache, int32_t rows, int32_t cols, int32_t nsos);
void mip_tmp_cache_free(tmparraycache **cache);

// Take: null when n gives another size than the list's blocks, or on memory.
// Give back: ignored for another size or a null block; nulls *block.
double *mip_tmp_get_coldbl(tmparraycache *c, int64_t n);
int32_t *mip_tmp_get_colint(tmparraycache *c, int64_t n);
int32_t *mip_tmp_get_colint2(tmparraycache *c, int64_t n);
int32_t *mip_tmp_get_sosint(tmparraycache *c, int64_t n);
void mip_tmp_put_coldbl(tmparraycache *c, double **block, int64_t n);
void mip_tmp_put_colint(tmparraycache *c, int32_t **block, int64_t n);
void mip_tmp_put_colint2(tmparraycache *c, int32_t **block, int64_t n);
void mip_tmp_put_sosint(tmparraycache *c, int32_t **block, int64_t n);
