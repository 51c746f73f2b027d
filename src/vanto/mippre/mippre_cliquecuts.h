// Cliques of the rows and clique cuts.
//
// At the root the clique table of the solver state is filled from the
// model: set-partitioning equalities directly, every other row through its
// 0-1 knapsack, the row pairs of the root structure, SOS sets of type 1 and
// indicator constraints that bound one column. The clique cut separator
// finds cliques of the table that the node LP point violates, grows them
// through the table and adds each as "sum of its literals <= 1" (type 3) to
// the thread's separation part of the pool.
//
// Both read the clique table and the knapsack builders of this folder, so
// they live here; the separators' table of the search
// (mipsearch/search_separate) names the separator.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;
struct cliquetable;
struct detclock;
struct sosdata;
struct cutsepctx;

// One indicator constraint that bounds a single column: when literal `lit`
// is true, column `col` satisfies `sense` ('L', 'G', 'E') rhs.
struct cliqueindicator {
  int32_t lit;
  int32_t col;
  char sense;
  double rhs;
};

// The literal limit of the extraction: 2 x columns + 100 + nnz x the
// factor (hidden MIP parameter 2071), capped at 9223372036800000000.
int64_t cut_clique_literal_limit(int32_t ncols, int64_t nnz, double factor);

// Enters the cliques of the knapsack sum w_k literal_k <= cap over n items
// (cols rewritten into literals: column + 1, or -(column + 1) when
// complemented; items reordered by ascending weight). Stops between cliques
// once the table holds `limit` literals. 0 or 1001.
int cut_knapsack_cliques(cliquetable *t, int32_t n, int32_t *cols, double *w, const int32_t *compl_, int64_t limit,
                         double cap, detclock *clock);

// Fills the state's clique table (made empty by the caller) from the rows,
// the row pairs, the SOS sets (may be null) and the indicators (may be
// null; nind entries); knapsack items that alone exceed their capacity are
// fixed false in the state's bounds, and literals fixed false are purged
// at the end. 0, 1001, or the first error of a table or knapsack step.
int cut_find_row_cliques(vntenv *env, vntlp *lp, mipstate *s, mipsearchctx *ctx, const sosdata *sos,
                         const cliqueindicator *ind, int32_t nind);

// The indicator constraints of lp on one column whose indicator is a
// binary column (the others are left out). 0 or 1001.
int cut_clique_indicators(vntenv *env, vntlp *lp, const char *ctype, int32_t ncols, cliqueindicator **out,
                          int32_t *count);

// The clique cut separator of the separation round.
int cut_separate_cliques(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);

// Work limit of the separator for clique level `level` and n columns.
double cut_clique_work_limit(int32_t level, int32_t n);
