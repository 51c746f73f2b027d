// Local-cut lists (`localcutlist`): the cuts of a cut-pool part that are
// valid only in the subtree of a node, each with the LP row it occupies in
// the node LP (-1 when it is not in the LP).
//
// The cut set (the part, and the positions of the cuts in it) is held in the
// list itself. The part is the search's local-row store (`mip_localrows.h`,
// or null): a list keeps the store alive and names each of its cuts there
// once, so a cut stays stored while some list holds it. Adding, copying,
// clearing, attaching and freeing keep those names right. A missing list
// and a list with count 0 both mean "no local cuts".
#pragma once
#include <cstdint>

struct detclock;

struct localcutlist {
  void *part;          // shared cut-pool part the positions refer to (not owned)
  int32_t count;       // cuts in the set
  int32_t capacity;    // room of the positions array
  int32_t *positions;  // position of each cut in the part
  int32_t *rows;       // LP row of each cut, -1 none
  int32_t rowcap;      // room of the rows array
};

// Room for max(n, 1) positions and n rows, over the store part. 0, or 1001
// (n < 0 or out of memory; *out null).
int mip_localcuts_create(int32_t n, void *part, localcutlist **out);
void mip_localcuts_free(localcutlist **lp);
void mip_localcuts_clear(localcutlist *l);
// 1 when the position is in the set (first occurrence), else 0.
int mip_localcuts_contains(const localcutlist *l, int32_t position, detclock *clock);
// Appends a cut with its LP row. 0, or 1001 (the list keeps its contents).
int mip_localcuts_add(localcutlist *l, int32_t position, int32_t row);
// dst takes the part, positions and rows of src. 0 or 1001.
int mip_localcuts_copy(localcutlist *dst, const localcutlist *src, detclock *clock);
int32_t mip_localcuts_count(const localcutlist *l);

// Node-file form: int32 k, k rows, k again, k positions, 8 reserved bytes;
// 4 bytes for a missing or empty list. The size reserves by capacity
// (4 capacity + 24 + 4 count + 4), never less than what is written.
int64_t mip_localcuts_size(const localcutlist *l);
char *mip_localcuts_write(const localcutlist *l, char *pos, detclock *clock);
// Null (status 0) for a stored count of 0; 1001 on memory, 1802 when the
// bytes in [*pos, end) are not a list. The list read refers to no part until
// mip_localcuts_attach_pool.
localcutlist *mip_localcuts_read(const char **pos, const char *end, int *status, detclock *clock);
// The list's cuts are named in part from now on (and no more in the part it
// had).
void mip_localcuts_attach_pool(localcutlist *l, void *part);
