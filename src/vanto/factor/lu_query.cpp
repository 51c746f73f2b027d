// The factor services the queries use, reached through the factor record's
// untyped pointer (the problem object and the factor are separate worlds).
#include "factor/lu_record.h"
#include "factor/lu_solve.h"

// Declared in prob_query.h, which this file cannot include (its problem
// object names the factor record differently).
int qry_factor_valid(const void *factor);
int qry_factor_dim(const void *factor) {
  return qry_factor_valid(factor) ? static_cast<const lufactor_base *>(factor)->m : 0;
}

void qry_factor_btran(void *factor, double *y, const double *c, detclock *clock) {
  lu_visit(static_cast<lufactor_base *>(factor), [&](auto *F) { lu_btran_dense(F, y, c, clock); });
}

void qry_factor_ftran(void *factor, double *y, const double *a, detclock *clock);
int qry_factor_dim(const void *factor);
void qry_factor_btran(void *factor, double *y, const double *c, detclock *clock);

int qry_factor_valid(const void *factor) { return factor && static_cast<const lufactor_base *>(factor)->factored != 0; }

void qry_factor_ftran(void *factor, double *y, const double *a, detclock *clock) {
  lu_visit(static_cast<lufactor_base *>(factor), [&](auto *F) { lu_ftran_dense(F, y, a, clock); });
}
