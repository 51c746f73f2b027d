// The root structure of the MIP search, built into the solver state after
// the search set-up: the row-wise copy (at the set-up), then the slack
// classes and the records derived from the rows.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipstructops;
struct detclock;

// The row-wise copy of s and its column aggregation, made when the search
// is set up (nothing when s has the copy); s then carries the functions of
// the structure (mipstate::structops). 0 or 1001.
int mippre_build_search_structure(vntenv *env, vntlp *lp, mipstate *s);
// The set-up of a fresh search on s: the search records
// (mip_state_setup_search), the row-wise copy, the cut limits from its
// counts and the cut pools (cut_state_create_pools). 0 or a status.
int mippre_setup_search(vntenv *env, vntlp *lp, mipstate *s);
// Builds the root structure of s (the row-wise copy first when it has
// none). 0, or 1001 when memory is short.
int mippre_root_structure(vntenv *env, vntlp *lp, mipstate *s);
// The functions a state holding the row-wise copy, the column aggregation or
// the root structure carries for them (mipstate::structops); set with the
// records by the functions above, and by code that makes such records by
// other means.
const mipstructops *mippre_structure_ops();
// Frees the row-wise copy and the root structure records of s.
void mippre_free_root_structure(mipstate *s, detclock *clock);
// Counts of the root structure of a state, for statistics and benchmarks.
struct mippre_rootstats {
  int32_t implied;  // columns found integral
  int32_t relaxed;  // implied-integral columns left out of branching
  int32_t pureint;
  int64_t implications;
  int32_t knapsacks;       // knapsack row sides
  int32_t pairs;           // row pairs
  int32_t dominance;       // columns with a dominance list
  double seconds;          // time of the root structure phase
  int64_t nodeprobefixed;  // binaries node probing fixed
};
// Zeros without a root structure.
void mippre_root_stats(const mipstate *s, mippre_rootstats *out);
