// Pieces the primal pricing kinds share: record blocks, the records' common
// part, the free-variable walk, and small accessors of the problem.
#pragma once
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "simplex/spx_pprice.h"

struct vntenv;

constexpr double PP_BIG = 1e37;  // price of a variable that may not enter

// Variables that exist (structural, range, slack and artificial columns).
inline int pp_nvars(const vntlp *lp) { return lp->lpdata->ncolsused; }
// Pricing mark of j; the class array covers the variables below ncolsslack.
inline int32_t pp_mark(const vntlp *lp, const int32_t *marks, int j) {
  return (marks && j < lp->lpdata->ncolsslack) ? marks[j] : 0;
}
// The simplex work record's class array, or null.
inline int32_t *pp_marks(const vntlp *lp) { return lp->work ? lp->work->colclass : nullptr; }

// One zeroed block of a header of `header` bytes followed by parts of the
// given byte sizes, each on a 16-byte boundary; off[k] is the offset of
// part k. Null on overflow or allocation failure.
char *pp_block(uint64_t header, std::initializer_list<int64_t> parts, int64_t *off);

// Bytes of the common part's pieces and their attachment (`at` points at
// the first of them inside a block laid out by pp_block).
constexpr int PP_COMMON_PARTS = 6;
void pp_common_sizes(int N, int m, int64_t *sizes);
void pp_common_attach(pprice_common *c, char *block, const int64_t *off, int N, int m);
// Set-up steps of the full, devex and steepest-edge records: the selector
// statistics restarted when advanced starts are off, the candidate list
// handed to the state, the packed vector and free list emptied, the pivot
// row vector cleared and marked unlisted, and the free list rebuilt.
void pp_common_reset(vntenv *env, vntlp *lp, pprice_common *c);
// Frees the records of the kinds other than `keep` (-1 partial, 4 full,
// 1 devex, 2 steepest edge).
void pp_free_others(vntlp *lp, int keep);
// Clears the state's candidate list when it points into `cand`.
void pp_release_candidates(vntlp *lp, const int32_t *cand);
// Builds the row copy; on failure frees it and the record through `undo`.
int pp_build_rowcopy(vntenv *env, vntlp *lp, void (*undo)(vntlp *));

// Free-variable walk of devex, steepest edge and full pricing: entries no
// longer free leave the list; returns the first eligible one with
// |d| > 1e-5 (*early = true), else the eligible one with the largest |d|
// (-1 when none) in *best with its magnitude.
int pp_walk_free(pprice_common *c, const vntlp *lp, const int32_t *marks, const double *d, double *bestabs, bool *early,
                 detclock *clock);
// The choice after the selector: j when it improves by more than tol, else
// the remembered free variable when its |d| exceeds tol, else j.
inline int pp_final_choice(int j, const double *d, int best, double bestabs, double tol) {
  if (j >= 0 && d[j] < -tol) return j;
  if (best >= 0 && bestabs > tol) return best;
  return j;
}

// Pricing-row vector of the record: the pivot row of nonbasic variables
// computed from rho through the row copy; stats grows by the rows' lengths.
void pp_pivot_row(vntlp *lp, workvec *row, const packedvec *rho, int64_t *stats, detclock *clock);
// tau_j = column j of [A I] dotted with w, negated for status 2 (the
// structural part negated as minus the sum); work 5 + 3 per nonzero.
double pp_column_dot(const vntlp *lp, int j, const double *w, uint64_t *work);
