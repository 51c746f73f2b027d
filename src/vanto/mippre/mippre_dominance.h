// Dominance between integer columns, found at the root: column j dominates
// d when d costs strictly more and asks at least as much of every row. After
// a down branch on j, every column j dominates can be fixed at its lower
// bound in that child.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct detclock;
struct bdchglist;

struct dominancelists {
  int32_t count;     // columns
  int32_t *listlen;  // per column
  int32_t **lists;   // per column: the columns it dominates, null when none
};

// Builds the lists into the state's structure record; installs them only
// when one is non-empty. 0 or 1001.
int mippre_build_dominance(vntenv *env, const vntlp *lp, mipstate *s);
void mippre_free_dominance(dominancelists **slot, detclock *clock);
// Down child on col: appends a 'U' change for every column col dominates
// whose node bounds (those of nodelp, unscaled) leave room above
// floor(lb + EPINT). 0 or 9012.
int mippre_dominance_down_child(vntenv *env, const mipstate *s, const vntlp *nodelp, int32_t col, bdchglist *changes);
