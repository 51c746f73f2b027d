// Root row classes: one class per row of the working problem, from the kinds
// of its columns and the form of its coefficients. The root computes them
// once and installs them in the solver state's row-class slot, where thread
// copies read them by reference and the separators look them up.
//
//   1  binary columns only, not all coefficients +-1, sense 'L' or 'G'
//   2  binary columns only, all coefficients +-1, sense 'L' or 'G', not 5
//   3  binary columns only, not all coefficients +-1, other senses
//   4  binary columns only, all coefficients +-1, other senses, not 5
//   5  binary columns only, every coefficient +1, sense 'L' or 'E', rhs 1
//   6  at least one entry on a non-binary column, not 7
//   7  exactly one entry on a non-binary column and exactly one entry on a
//      non-continuous column (a variable bound x <= u y, or a row over one
//      general-integer column)
#pragma once
#include <cstdint>

#include "mip/mip_threadcopy.h"

struct vntenv;
struct vntlp;
struct mipstate;

enum mip_rowclass : int32_t {
  MIP_ROWCLASS_KNAPSACK = 1,
  MIP_ROWCLASS_CARDINALITY = 2,
  MIP_ROWCLASS_KNAPSACK_EQ = 3,
  MIP_ROWCLASS_CARDINALITY_EQ = 4,
  MIP_ROWCLASS_SETPACKING = 5,
  MIP_ROWCLASS_MIXED = 6,
  MIP_ROWCLASS_VARBOUND = 7,
};

// The classes live in the state's shared slot MIP_SLOT_ROWCLASSES
// (mip_threadcopy.h), with their count.

// Classifies rows 0 .. m-1 of lp (m at most its row count). The array in
// *classes is freed first; on success it holds a new array of m classes.
// 0, or 1001 (the pointer is then null).
int mip_root_classify_rows(vntenv *env, const vntlp *lp, int32_t m, int32_t **classes);

// Installs classes (m entries, taken over) in the state's slot; what the
// slot held before is released first. The state owns the array. Refused
// (false, the array freed) while a copy borrows the classes the state owns,
// or without memory for the record.
bool mip_shared_set_rowclasses(mipstate *s, int32_t *classes, int32_t m);
// The classes in the state's slot and their count (null, 0 when none).
const int32_t *mip_shared_rowclasses(const mipstate *s, int32_t *m);
// Drops the state's reference to its classes; the last reference frees
// the array.
void mip_shared_release_rowclasses(mipstate *s);
// The class of row i, or 0 when the state has no classes for it.
int32_t mip_state_row_class(const mipstate *s, int32_t i);
