// The record of root structure that hangs in the MIP solver state
// (`mipstate::rootstruct`): branching types, the pure-integer flag, rounding
// locks, row status words, row pairs, and the implication table and
// dominance lists, which worker states share by reference.
#pragma once
#include <cstdint>

struct mipstate;
struct varlocks;
struct impltable;
struct columnpairs;
struct dominancelists;

// Shared-slot positions of the state (`mipstate::slots`) for the records
// worker states read by reference.
enum mippre_shared_slot { MIPPRE_SLOT_IMPL = 0, MIPPRE_SLOT_DOMINANCE = 1 };

struct mipstructure {
  char *branchtypes;  // per column: the types branching considers
  int32_t pureint;    // 1 when no column is continuous
  int32_t nimplied;   // columns found integral in every solution
  int32_t nrelaxed;   // implied-integral columns left out of branching
  varlocks *locks;
  uint32_t *rowstatus;  // knapsack status word per row
  int32_t nrowstatus;
  int32_t nknapsack;  // knapsack row sides
  int32_t nshort;     // short knapsack sides
  int64_t shortlen;
  columnpairs *pairs;
  int32_t npairs;
  // Shared read-only records: in a worker state these point at the main
  // state's records (reference counted in the main state's slots).
  impltable *impl;
  dominancelists *dominance;
  int32_t ndominance;      // columns with a non-empty dominance list
  mipstate *shareowner;    // null: this state owns the shared records
  double seconds;          // time of the root structure phase
  int64_t nodeprobefixed;  // fixings of node probing
  int64_t ncliques;        // cliques in the root clique table
  // Per column and row slack (nprobed entries): 1 once probing has tried
  // it on this state since the last root probing, which clears the marks;
  // the cut loop's probing skips what is marked.
  char *probed;
  int32_t nprobed;
};

// The state's record, or null.
inline mipstructure *mippre_structure(const mipstate *s);

#include "mip/mip_state.h"
inline mipstructure *mippre_structure(const mipstate *s) { return static_cast<mipstructure *>(s->rootstruct); }
