// A flat view of what heuristics, probing and propagation read again and
// again: the problem's matrix, the state's row-wise copy, SOS sets,
// indicator constraints, senses, right-hand sides, objective, types and
// the caller's bounds. The view owns nothing; it is filled on the caller's
// stack and must be refilled after any change of the data it points to.
#pragma once
#include <cstdint>

struct vntlp;
struct mipstate;
struct qconstrstore;

struct mipprobview {
  int32_t nrows;
  int32_t ncols;
  const int64_t *matbeg;
  const int64_t *matend;
  const int32_t *matind;
  const double *matval;
  const int64_t *rwbeg;
  const int64_t *rwend;
  const int32_t *rwind;
  const double *rwval;
  int32_t nsos;
  const int64_t *sosbeg;
  const int32_t *sosind;
  const char *sostype;
  const int64_t *colsosbeg;
  const int32_t *colsosind;
  // The indicator constraints (none are read until they get their record).
  int32_t nind;
  const int32_t *indcol;
  const int32_t *indrow;
  const char *indcomp;
  const int64_t *indbeg;
  const void *indextra;
  const char *sense;
  const double *rhs;
  const qconstrstore *qc;
  const double *obj;
  double objsen;
  double objpartval;
  int32_t objcnt;
  const int32_t *objind;
  const double *objval;
  const char *ctype;
  const char *statectype;
  const char *statectypeslack;
  const double *lb;
  const double *ub;
  // Filled by the users of the view.
  void *user[4];
  const double *rowvals;
};

void mip_problem_view_fill(mipprobview *v, vntlp *lp, const mipstate *state, const double *lb, const double *ub,
                           const char *sense);
