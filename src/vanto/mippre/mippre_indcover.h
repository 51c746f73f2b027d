// Indicator constraints and the implication table of a MIP solve: the
// implications that indicator constraints give (directly, and through the
// rows that hold their linked columns), and the implication cover cuts
// drawn from the table.
//
// The table is the root structure's implication table of MIP presolve
// (mippre_indimpl reads and fills it for this code).
#pragma once
#include <cstdint>
#include <vector>

struct vntenv;
struct vntlp;
struct mipstate;
struct indicatorset;
struct detclock;
struct cutsepctx;

// One column-on-column implication: binary trigcol at trigval (0 or 1)
// implies a bound of kind sense ('U' upper, 'L' lower) on column implied.
struct indimplication {
  int32_t trigcol;
  int32_t trigval;
  int32_t implied;
  char sense;
  double bound;
};

// Enters "column z at v implies bound (kind 'U' or 'L') on column j" into
// the state's table; type is j's type letter. 0 (also without a table),
// 1001, or the table's status.
int mippre_indimpl_add(mipstate *s, int32_t z, int32_t v, int32_t j, char type, char kind, double bound);
// The column-on-column implications of the state's table grouped by the
// implied column: column j's in entries[start[j] .. start[j + 1]), in table
// order; start has n + 1 entries. false without a table.
bool mippre_indimpl_by_column(const mipstate *s, std::vector<int64_t> &start, std::vector<indimplication> &entries,
                              detclock *clock);

// Enters the implications of the indicator constraints of s into the
// state's table: z at its activating value bounds the linked column x
// (non-binary x with a finite bound on that side), and, through every row
// holding x, the bounds that x's implied bound forces on the row's other
// columns (the tightest per column and kind). Reads the state's global
// bounds, column types and row-wise copy. 0, 1001, or the table's status.
int ind_add_implications(vntenv *env, const vntlp *lp, mipstate *state, const indicatorset *s);

// Implication cover cuts: for the rows with a non-binary column (except
// the variable-bound rows of one non-binary and one integer column), sets
// of binary values under which the row cannot hold, found through the
// implication table; a cut that at least one of them fails goes to the
// thread's part of the search cut pool as type 0 ("Covers"). At most cap
// cuts and about nzcap nonzeros. 0 or the pool's status.
int ind_impl_cover_cuts(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);
