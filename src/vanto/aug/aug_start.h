// Start point of the augmented-system barrier: the least-norm solution of
// the constraints from K0 = [-I, A'; A, D0] (D0: 0 on 'E' rows, 1 on the
// others), pushed inside the bounds by theta = sqrt(mu0), with every dual set
// so that all complementarity products start at mu0; y = 0.
#pragma once

struct vntenv;
struct vntlp;
struct augiterate;
struct augwork;

// Factors K0 (without Q) through aug_factor and writes the whole iterate
// and diag. Columns held fixed (equal bounds) sit at their value and their
// share of the rows is taken off the right-hand side. 0, or the status of
// the factorization or of the solve (1001).
int aug_start_point(vntenv *env, const vntlp *lp, augiterate *it, augwork *work);
