// Aggregation of variables through equality constraints: an equality
// record (a row or a quadratic constraint) is solved for one of its columns
// and the column is substituted into the objective, every other row and
// every quadratic constraint; the eliminated column is fixed at 0 in the
// problem and recomputed from an uncrush record on the problem's crush
// list when a point is carried back (the last eliminated first).
//
// The objective, the rows and the quadratic constraints are records of one
// model with a linear and a quadratic part, so a substitution is the same
// operation wherever the column occurs. Quadratic equalities are
// eliminated first (phase 1); then, for VNTEaggregatevars, the columns of
// the caller's range through linear equality rows (phase 2).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// Marks, of lp's n columns, those the problem's aggregation crush records
// recompute when a point is carried back (what the quality check reads).
void genc_agg_mark_recomputed(const vntlp *lp, char *mark, int32_t n);

// Marks of the crush list: the problem's quadratic equalities have been
// aggregated away (next to GENC_MARK_COPY).
constexpr int32_t GENC_MARK_AGGREGATED = 2;

// Eliminates the quadratic equalities, then the columns begin..end-1
// through equality rows; rows with a nonzero mark (one per row, or null)
// never serve as pivot rows. Works in place: the new objective, rows and
// quadratic constraints are built completely before the problem is
// rewritten, and a rewrite that fails puts back a copy of the model taken
// before it, so a failure leaves the problem as it was (unscaled); the
// crush records of the run are removed then. 0, 1001,
// 1003 (a bad range), -5002 (printed: a quadratic equality without an
// admissible column), or a status of the problem services.
int genc_agg_aggregate(vntenv *env, vntlp *lp, int32_t begin, int32_t end, const char *rowmarks);
// True when the problem has a quadratic constraint with sense 'E' and has
// not been aggregated.
bool genc_agg_needed(vntenv *env, vntlp *lp);
// The aggregation that presolve runs on its private copy: quadratic
// equalities only; the copy is marked aggregated on success.
int genc_agg_presolve(vntenv *env, vntlp *lp);
