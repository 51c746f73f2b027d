// Supernodes of the sparse indefinite LDL' solver: the structure the solver
// consumes (`indefsymbolic`), the supernode record `indefsnode` with its
// pivots D and D^-1 (`indefpivots`), and the factorization of one assembled
// supernode with 1x1 and 2x2 pivots (complete pivoting on the fully summed
// block, threshold search when that block is negligible, perturbed and zero
// pivots, hand-over of the columns that cannot be pivoted to the parent, and
// the full factorization of a supernode without rows below).
#pragma once
#include <cstdint>

#include "indef/indef_binsearch.h"

struct detclock;
struct indefsolver;

// Pivot kind of one pivot column.
enum class indefpivkind : uint8_t {
  one = 0,      // 1x1 pivot
  second = 1,   // second column of a 2x2 pivot
  zero = 2,     // zero pivot: D^-1 entry 0, its column of L is not applied
  first = 255,  // first column of a 2x2 pivot
};

// The structure of K's factor as the symbolic analysis gives it: the column
// order and the supernode partition with each supernode's rows below its
// columns. Plain arrays, borrowed.
struct indefsymbolic {
  int32_t N;              // order of K
  int32_t nsuper;         // number of supernodes
  const int32_t *perm;    // [N] solver position -> problem index
  const int32_t *first;   // [nsuper + 1] supernode s owns positions first[s] .. first[s+1]-1
  const int64_t *rowbeg;  // [nsuper + 1] off-diagonal rows of s: rowind[rowbeg[s] .. rowbeg[s+1])
  const int32_t *rowind;  // solver positions beyond the supernode's own, ascending
  const int32_t *parent;  // [nsuper] supernode owning the first off-diagonal row, -1 for a root
};

// D or D^-1 of one supernode. The four arrays share one allocation (pbase),
// each on a 16-byte boundary.
struct indefpivots {
  double *pdiag;     // [npiv] diagonal
  double *poff;      // per 2x2 block its off-diagonal value
  int32_t *psecond;  // per 2x2 block the block position of its second column
  int32_t *pfirst;   // per 2x2 block the block position of its first column
  int32_t n2x2;
  int32_t npiv;
  void *pbase;
};

int indef_pivots_create(indefpivots **handle, int32_t npiv);
void indef_pivots_free(indefpivots **handle);

struct indefsnode;

// Columns a supernode hands to its parent, with their current values.
struct indefdelayed {
  indefsnode *source;  // the child
  int32_t snum;        // the child's number
  int32_t ncols;       // handed-over columns
  int32_t norder;      // ncols plus the child's rows below its columns
  int32_t ld;          // leading dimension of the child's block
  int32_t *colidx;     // the column indices, inside the child's cols
  int32_t *rowidx;     // own copy of the child's rows below its pivot columns
  double *values;      // child's block entry at (first handed-over, first handed-over)
  indefdelayed *next;
};

void indef_delayed_free(indefdelayed **handle);

struct indefsnode {
  int32_t width;           // fully summed (pivot) columns
  int32_t nrows;           // rows of the block: width plus the rows below
  int32_t first;           // position of the first pivot in the factor order
  double *block;           // nrows x width, column-major, lower part used; not owned
  int32_t *cols;           // [width] solver positions in block order
  indefpivkind *kinds;     // [width] pivot kinds of the last factorization
  int32_t *offrows;        // [nrows - width] rows below, ascending; the allocation starts at offrows - width
  indefpivots *d;          // D
  indefpivots *dinv;       // D^-1
  indeflist *updlist;      // supernodes whose factors update this one
  indeflist *worklist;     // copy for the parallel factorization (only with more than one thread)
  int32_t parent;          // -1 for a root
  indefdelayed **delayed;  // [nthreads] incoming hand-overs per thread
  int32_t nthreads;
  uint8_t flags;  // bit 0: handed columns to the parent; bit 1: received columns
  // 1 when the pivot threshold took part in the last factorization (a
  // threshold search ran). Complete pivoting and the diagonal step of the
  // full factorization do not read tau, so when no supernode has this set,
  // raising tau cannot change the factor.
  uint8_t tauused;
};

constexpr uint8_t INDEF_SNODE_HANDED = 1;
constexpr uint8_t INDEF_SNODE_RECEIVED = 2;

// The record with cols (width ints), the row allocation (nrows ints,
// offrows at element width), updlist, worklist when nthreads > 1 and the
// per-thread hand-over lists; block, kinds, d and dinv are null. On failure
// *out is null and the status 1001.
int indef_snode_create(indefsnode **out, int32_t width, int32_t nrows, int32_t index, int32_t nthreads);
// Frees all the record owns (not the block) and nulls the pointer.
void indef_snode_free(indefsnode **handle, detclock *clock);

// Symmetric interchange of block positions i and j (lower part stored,
// leading dimension ld). 0 or 1001 (swap buffer).
int indef_front_swap(double *block, int32_t ld, int32_t i, int32_t j, detclock *clock);

// Takes the columns handed over by the children (all per-thread lists, in
// child-number order) into the block: delayed columns first, then the own
// pivot columns, then the rows below, in the calling thread's value memory;
// the update lists become the union with the children's. 0, 1001 or 1810.
int indef_snode_take_delayed(indefsnode *snode, indefsolver *solver, int32_t snum, int32_t thread, detclock *clock);

// Factors one assembled supernode: takes the delayed columns of its
// children first, then kinds, D and D^-1 anew, then the full factorization when the block has no
// rows below, else the partial one. ndelayed and nperturbed are incremented
// by the handed-over columns and the perturbed pivots.
int indef_snode_factor(indefsnode *snode, int32_t snum, indefsolver *solver, int32_t thread, int32_t *ndelayed,
                       int32_t *nperturbed, double tau, detclock *clock);
int indef_snode_factor_partial(indefsnode *snode, int32_t snum, indefsolver *solver, int32_t thread, int32_t *ndelayed,
                               int32_t *nperturbed, double tau, detclock *clock);
int indef_snode_factor_full(indefsnode *snode, indefsolver *solver, detclock *clock, double tau);

// Bunch-Parlett constant (1 + sqrt 17) / 8 to nine decimals.
constexpr double INDEF_BUNCH_ALPHA = 0.640388203;
