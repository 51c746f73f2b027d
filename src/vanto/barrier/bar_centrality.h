// Centrality corrections and product balancing: keeping the
// complementarity products of the barrier's pairs close to their mean.
//
// A pair is a column with a finite lower bound (distance x - l·τ, dual z),
// a column with a finite upper bound (distance s, dual w) or a row that is
// not 'E' (its slack and dual). The corrector right-hand sides are the
// iterate's corrlo (n + m) and corrup (n), the right-hand side of the
// scaled normal equations its colrhs (n + m).
#pragma once
#include <cstdint>

struct vntenv;
struct barwork;

// One centrality correction from the products of the trial steps
// min(1, 1.2 α + 0.1): every product outside [0.1 μ̄, 10 μ̄] gets a target
// change added to the corrector right-hand sides. *corrected receives the
// number of corrected products. 0 or the status of a team run.
int bar_centrality_correct(vntenv *env, barwork *work, int64_t *corrected, double mu_t, double alpha_p, double alpha_d);
// Raises the duals, then the primal values, of the pairs whose product is
// below 1 % of the mean product, within budgets taken from the residuals
// (presid, dresid, uresid, which follow the changes). Standard form only;
// nothing when the view has no pairs.
void bar_balance_products(vntenv *env, barwork *work);
