// The stores that keep a model file's data beyond the linear program on
// the problem: SOS sets, user cuts, lazy constraints, indicator
// constraints, the quadratic objective and quadratic constraints.  They
// are the least the readers hand data to: each holds what was read, can be
// queried, and is freed with the problem through the problem's hooks.
#pragma once
#include <cstdint>

#include "files/rw_model.h"

struct vntenv;
struct vntlp;
struct rowblock;
struct nameset;

// SOS sets: type '1' or '2', members ind[beg[s]..beg[s+1]-1] with weights.
struct sosstore {
  int32_t nsos;
  int64_t nmem;
  char *type;
  int64_t *beg;  // nsos + 1
  int32_t *ind;
  double *wt;
  nameset *names;
};
// User cuts or lazy constraints: rows with sense, right-hand side, names.
struct usercutset {
  rowblock *rows;
};
// Indicator constraints: rows with their indicator column and signed type
// (1 ->, 2 <-, 3 <->; negative when active at 0).
struct indicatorset {
  rowblock *rows;
};
// Quadratic objective 1/2 x'Qx, column-wise.
struct qpdata {
  int64_t qnz;
  int64_t *qbeg;  // ncols + 1
  int32_t *qcnt;
  int32_t *qind;
  double *qval;
};

// Installs the free functions of the stores in the problem's hooks.
void rw_stores_install();
// Frees every store of the problem.
void rw_stores_free_all(vntenv *env, vntlp *lp);
// Moves the data of m beyond the linear program (types, SOS, cuts,
// indicators, quadratic parts) into the problem's stores; the fields of m
// that were taken are nulled.  0 or 1001; on failure nothing is stored.
int rw_stores_take(vntenv *env, vntlp *lp, filemodel *m);

// Queries.
const sosstore *rw_prob_sos(const vntlp *lp);
const usercutset *rw_prob_usercuts(const vntlp *lp);
const usercutset *rw_prob_lazycons(const vntlp *lp);
const indicatorset *rw_prob_indicators(const vntlp *lp);
const qpdata *rw_prob_qp(const vntlp *lp);
const qconstrstore *rw_prob_qconstrs(const vntlp *lp);
