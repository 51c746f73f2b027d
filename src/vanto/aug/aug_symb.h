// Symbolic analysis of the augmented matrix K = [diag_x - sQ, A'; A, diag_s]
// of the augmented-system barrier: a fill-reducing ordering of K (rows and
// dense columns ordered after the other columns), the structure of its LDL'
// factor grouped into supernodes, the supernode tree and three size figures.
//
// The result is the record `augsymb` below. It depends only on the pattern
// of K, so it can be read by any numeric factorization of K without the
// built-in one (aug_ldl.h). The built-in factorization alone changes it:
// a column it delays moves for good from its supernode to the parent's
// pivots (snoderows, snodesize, snodewidth and snodeof of the two change).
//
// Invariants after aug_symb_factor: perm and iperm are inverse
// permutations of 0..N-1; the pivots of supernode s are consecutive
// positions; the structure of the column at list index t of s is the list
// from t on; every node below a supernode's pivots belongs to an ancestor;
// parent numbers are larger than child numbers.
//
// Nodes of K: node j (0 <= j < n) is column j of the problem as the barrier
// holds it (structural columns 0..ns-1, then the range columns ns..n-1);
// node n + i is row i. Positions 0..N-1 are the elimination order.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct detclock;
struct augwork;

// Pivot kinds of the built-in factorization, one per pivot column of a
// supernode (aug_ldl.h). The indefinite solver has kinds of its own; the two
// are never mixed.
enum class augpivot : int32_t {
  unset = -2,   // not yet chosen
  second = -1,  // second column of a 2x2 pivot
  one = 1,      // 1x1 pivot
  two = 2,      // first column of a 2x2 pivot
  zero = 3,     // zero pivot: the column is dropped, its solution component is 0
};

struct augsymb {
  int32_t ntotal = 0;  // N = n + m
  int32_t nsuper = 0;  // number of supernodes
  // Owned by the work record's integer allocation (filled here, never freed
  // here).
  int32_t *perm = nullptr;      // [N] position -> node
  int32_t *iperm = nullptr;     // [N] node -> position
  int32_t *colflags = nullptr;  // [n] bit 0: the column carries a quadratic term (pass with Q only)
  // Allocated by aug_symb_factor, freed by aug_symb_free. Arrays of N
  // entries are sized for the worst case; the first nsuper are meaningful.
  int32_t *snodeof = nullptr;     // [N] node -> supernode that eliminates it
  int32_t *snodesize = nullptr;   // [N] per supernode: length of its structure list
  int32_t *snodewidth = nullptr;  // [N] per supernode: its number of pivot columns
  // [N] per supernode: its structure list, one allocation each: first its
  // width pivot nodes in elimination order, then the other nodes of its
  // structure (the rows of L below the diagonal block) in gathering order
  // (unsorted).
  int32_t **snoderows = nullptr;
  // [N] per supernode, slots of the built-in factorization (zeroed here):
  // its pivot kinds and its dense block (aug_ldl.h).
  augpivot **snodekinds = nullptr;
  double **snodeblock = nullptr;
  int32_t *sparent = nullptr;       // [nsuper] parent supernode; nsuper for a root
  int32_t *sfirstchild = nullptr;   // [nsuper] first child, -1 for a leaf (children highest number first)
  int32_t *snextsibling = nullptr;  // [nsuper] next child of the same parent, -1 at the end
  double fillints = 0.0;            // integer space: sum over supernodes of (size - width)
  double fillnz = 0.0;              // nonzeros of L including the diagonal
  double fillops = 0.0;             // operation count of the factorization
};

// Builds the graph of K and orders it into perm (iperm is left to
// aug_symb_factor); sets colflags. withq: use the quadratic objective when
// the problem has one. 0, 1001 or the status of the ordering.
int aug_symb_order(vntenv *env, const vntlp *lp, augwork *work, int withq);
// Supernodal structure from perm (element absorption with fusion into the
// last supernode); with print set, the summary lines on the results channel.
// 0 or 1001 (what was allocated stays attached for aug_symb_free).
int aug_symb_factor(vntenv *env, const vntlp *lp, augwork *work, int withq, int print);
// Frees what aug_symb_factor allocated (not perm, iperm), nulling each
// pointer, and any built-in factor still held in its slots; nsuper becomes 0.
void aug_symb_free(augwork *work, detclock *clock);
