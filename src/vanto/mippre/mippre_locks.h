// Rounding locks of the columns: per column the rows that block a decrease
// (down-locks) and those that block an increase (up-locks).
#pragma once
#include <cstdint>

struct vntlp;
struct detclock;

struct varlocks {
  int32_t *down;
  int32_t *up;
  int32_t onesided;  // columns with no down-lock or no up-lock
};

// Builds the record (header and both arrays in one block) from the matrix
// and row senses of lp. 0, or 1001 (*out unchanged).
int mippre_create_varlocks(varlocks **out, const vntlp *lp, detclock *clock);
inline bool mippre_varlocks_no_down_lock(const varlocks *l, int32_t j) { return l->down[j] == 0; }
inline bool mippre_varlocks_no_up_lock(const varlocks *l, int32_t j) { return l->up[j] == 0; }
inline bool mippre_varlocks_one_sided(const varlocks *l, int32_t j) { return l->down[j] == 0 || l->up[j] == 0; }
void mippre_free_varlocks(varlocks **slot);
