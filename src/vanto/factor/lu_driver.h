// The Markowitz kernel run (counting through layout and pivot-ratio test)
// and the factorization driver with its retries and singularity repair.
#pragma once
#include "base/err.h"
#include "factor/lu_record.h"
#include "factor/lu_repair.h"

struct vntenv;

constexpr int LU_STATUS_REPAIRED = ERR_BASIS_REPAIRED;

// One run of the kernel on the list of `count` <= m columns. selection 0 =
// basis factorization (count = m; the record holds the factorization on
// status 0), 1 = column selection (no factorization kept). When ratio_out is
// given it receives the pivot ratio and the pivot-ratio test is skipped.
// rdone (m) and pdone (count), when given, receive the pivot flags of rows
// and list positions. Returns 0, 1001, 1256, 9000, 9009 or an abort status.
template <class V, class P>
int lu_markowitz_factor_t(vntenv *env, lu_lpview *lp, const int *list, int count, double u, double tol, int selection,
                          double *ratio_out, int *rdone, int *pdone, detclock *clock);
// The same on the record's variant.
int lu_markowitz_factor(vntenv *env, lu_lpview *lp, const int *list, int count, double u, double tol, int selection,
                        double *ratio_out, int *rdone, int *pdone, detclock *clock);

// Raises a Markowitz threshold after unequal pivots: below 0.1 to 0.1,
// else by 0.1, at most 0.99999.
double lu_raise_markowitz(double u);

// The retry step for a kernel run that ran short of memory (st is
// LU_NO_MEMORY or LU_DENSE_NO_MEMORY): compress the row and column files
// once (only while their growth factors are the ones the call began with,
// g1 and g2), or give up the dense final block (the factor record's
// dense threshold and compression flag are updated). Returns true when the run
// should be tried again.
bool lu_memory_retry(vntenv *env, lu_lpview *lp, int st, double g1, double g2, bool *compressed,
                     double *dense_threshold, int *files_compressed);

// Factorizes the basis b->head of the problem seen through lp (its factor
// record prepared beforehand). markowitz is the threshold in use, raised in
// place by the retries. Returns 0, 9002 (the basis was singular and has been
// repaired, or a QP state is present), 1001, 9009, 1256 or an abort status.
int lu_factor_basis(vntenv *env, lu_lpview *lp, lu_basis *b, double *markowitz, int in_simplex, double *ratio_out,
                    double singular_tol);

// Sorts the basis head ascending by column; the basic values (and the
// pricing weights, when bound) follow.
void lu_sort_basis_order(lu_basis *b, int *iwork, double *dwork, detclock *clock);
