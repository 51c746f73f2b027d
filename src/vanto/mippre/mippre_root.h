// The root structure of the MIP search, built into the solver state after
// the search set-up: the row-wise copy (at the set-up), then the slack
// classes and the records derived from the rows.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct detclock;

// Builds the root structure of s. 0, or 1001 when memory is short.
int mippre_root_structure(vntenv *env, vntlp *lp, mipstate *s);
// Frees the row-wise copy and the root structure records of s.
void mippre_free_root_structure(mipstate *s, detclock *clock);
// Gives the worker state dst its own row-wise copy and row pairs, and
// counted references to the implication table and dominance lists of the
// state that owns them. 0 or 1001.
int mippre_clone_root_structure(vntenv *env, mipstate *dst, const mipstate *src);
// Installs the structure hooks of the solver state (once).
void mippre_install_struct_hooks();
