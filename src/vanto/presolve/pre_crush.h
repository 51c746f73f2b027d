// Crush and uncrush: vectors, linear forms and starts mapped between the
// user's problem and its presolved (reduced) problem through the maps and
// the LP reduction stack of the presolve record; the caches these services
// share; the per-thread work slots.
//
// Column space of the record: the user's structural columns, then the range
// columns of ranged rows, then columns presolve added. Internal routines
// return 0 or a status; a status already printed is returned negated.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct presolvestate;
struct detclock;

// Column status over the column space: the column codes refined (-5 for a
// column whose value is defined through other columns, and for columns
// presolve added). Built once into the record. 0 or 1001.
int pre_column_status(presolvestate *ps, detclock *clock);
// Reduced column -> user's structural column (-1 for none), built once into
// the record. 0 or 1001.
int pre_reduced_to_original(presolvestate *ps, detclock *clock);
// Record column -> the reduced column that carries its value unchanged:
// the column is kept and no record of the LP stack writes its value when a
// point is mapped back (it is not shifted, complemented, merged with
// another column, substituted or left standing for a row's slack); -1 for
// every other column, and for all of them under the dual formulation, with
// no reduced problem, or when the stack holds a kind not known here. Over
// the record's column space, built once into the record; callers that
// share a record between threads make the first call under their own
// lock. 0 or 1001.
int pre_unchanged_columns(presolvestate *ps, const int32_t **mapp, detclock *clock);
// Status array and reduced-to-original map, each built when asked (non-null
// pointer) and missing. 0 or 1001.
int pre_get_column_maps(presolvestate *ps, const int32_t **statusp, const int32_t **mapp, detclock *clock);
// The values at which presolve fixed each column of the column space (1e75
// where none) into values, or into the record's own array when values is
// null. 0, 1103, 1001.
int pre_removed_column_values(vntlp *lp, double *values, detclock *clock);

// Vectors. Statuses as the API entries return them, unreported.
int pre_crush_x(vntenv *env, vntlp *lp, const double *x, double *prex);
// The same map for the search's own points, also of a problem with
// quadratic constraints (the columns of its cones computed from x):
// 1103 without a reduced problem, 1004, 9015, 1119, 1001.
int pre_crush_point(vntenv *env, vntlp *lp, const double *x, double *prex);
int pre_crush_pi(vntenv *env, vntlp *lp, const double *pi, double *prepi);
// x over the first xlen entries of the column space from prex (null allowed
// when presolve left no reduced problem).
int pre_uncrush_x(vntenv *env, vntlp *lp, double *x, const double *prex, int32_t xlen);
int pre_uncrush_pi(vntenv *env, vntlp *lp, double *pi, const double *prepi, const double *x);

// Forms. mode 1: reduced column indices out; mode 0: the user's indices
// (substitution done, indices kept). -1201 after printing the index line.
int pre_crush_form(vntenv *env, vntlp *lp, int32_t len, const int32_t *ind, const double *val, int32_t *plen,
                   double *poffset, int32_t *pind, double *pval, int mode);
int pre_uncrush_form(vntenv *env, vntlp *lp, int32_t len, const int32_t *ind, const double *val, int32_t *plen,
                     double *poffset, int32_t *pind, double *pval);

// Work slots for nthreads threads and every shared cache, built before a
// parallel phase. 0, 1020 (more threads than slots), 1001.
int pre_prepare_thread_crush(vntenv *env, vntlp *lp, int nthreads);

// Values (x over the user's structural columns) and row duals of a start
// given to the user's problem, crushed and installed as the start of the
// kept reduced problem. 0 or a status (unreported).
int pre_copy_start_to_reduced(vntenv *env, vntlp *lp, const double *x, const double *pi);

// The user's advanced start handed to the reduced problem (method 1 primal
// values, 2 dual values; a basis-only start is first turned into values).
// 0, a positive failure, or the negated status of a crush or start install.
int pre_crush_start(vntenv *env, vntlp *lp, int method);
