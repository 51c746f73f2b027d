// Update lists of the supernode tree: for every supernode t the earlier
// supernodes s < t (ascending, each once) whose rows below their columns
// reach a position that t owns, and the parents of the supernodes.
#pragma once
#include <cstdint>

struct detclock;
struct indefsolver;
struct indefsnode;

// On the solver's arrays; recompute: refill the column-to-supernode map from
// the supernodes' columns and empty the lists first (the parents are then
// kept). 0 or 1001.
int indef_build_update_lists(indefsolver *solver, int recompute, detclock *clock);
int indef_rebuild_update_lists(int32_t nsuper, indefsnode **snodes, int32_t *col2snode, int recompute, detclock *clock);
// With more than one thread every working list becomes a copy of the
// update list; with one thread nothing is done. 0 or 1001.
int indef_copy_update_lists(indefsolver *solver, detclock *clock);
