// Basis and start record, solution record and simplex work record of a
// problem: layout, creation, reset, small state changes and freeing. The
// optimizers fill them.
#pragma once
#include <cstdint>

#include "problem/prob_lp.h"

struct detclock;
struct sbset;
struct vntenv;
struct workvec;

// Slots of the solution record's infeasibility measures.
enum { INFEAS_PRIMAL = 0, INFEAS_PRIMAL_SCALED = 1, INFEAS_DUAL = 2, INFEAS_DUAL_SCALED = 3 };

// Variable status codes of both records.
enum { VSTAT_LOWER = 0, VSTAT_BASIC = 1, VSTAT_UPPER = 2, VSTAT_FREE = 3 };
// Default nonbasic status of a column with bounds lb and ub: free without
// bounds, else at its only finite bound, else at a zero bound, else at the
// bound of smaller magnitude (lower on a tie).
int prob_default_status(double lb, double ub);

struct lpbasis {
  int32_t *cstat;
  int32_t *rstat;
  double *xstart;
  double *slackstart;
  double *djstart;
  double *pistart;
  int32_t nshift;
  double *shiftlo;
  double *shifthi;
  double *nbval;
  double *pnormcol;
  double *pnormrow;
  int32_t npnorm;
  double *dnorm;
  int32_t *dnormhead;
  int32_t ndnorm;
};

struct lpsoln {
  void *block;
  int32_t basicvalid;
  int32_t available;
  int32_t siftflag;
  int32_t method;
  int32_t pfeas;
  int32_t dfeas;
  int64_t baritcnt;
  int64_t siftitcnt;
  int64_t siftphase1cnt;
  int64_t itcnt2;
  int64_t itcnt;
  int64_t phase1cnt;
  int64_t crossppush;
  int64_t crosspexch;
  int64_t crossdpush;
  int64_t crossdexch;
  int32_t divvar;
  double objval;
  double infeas[4];  // largest primal unscaled, primal scaled, dual unscaled, dual scaled
  int32_t *varstat;
  double *x;
  double *rowval;
  double *pi;
  double *dj;
  int32_t *basishead;
  double *bcost;  // per basis position: cost, value, bounds of its basic variable
  double *xbasic;
  double *blb;
  double *bub;
  int32_t nspecial;
  void *specialblock;
  double *special[3];
  sbset *sbcols;
  sbset *sbrows;
};

struct simplexwork {
  int32_t dim;
  int32_t *colclass;
  int32_t active;
  int64_t counters1[2];
  double *rowvals;
  int64_t counter2;
  int32_t counter3;
  int64_t counters4[2];
  int32_t counters5[2];
  int32_t fixshift;
  int32_t flags1[2];
  void *scratch[4];
  int64_t counter6;
  workvec *vec;
  int32_t markers[3];
  int32_t *pos1;
  int32_t *pos2;
  double *pos3;
  double *pos4;
  double *pos5;
  int32_t *pos6;
  int64_t counter7;
  double tol;
  int64_t counters8[2];
  int32_t marker4;
  int64_t counter9;
  double tol2;
  int32_t flags2[4];
  // Bound classification and the fixed-column shift (fixshift: list valid).
  int32_t classified;
  int32_t nfree;
  int32_t nfixed;
  int32_t fixcap;
  int64_t nzcount;
  int32_t *fixind;
  double *fixlb;
  double *fixub;
  double *fixrhs;
  double objoffset;
  // Basis change: the last step, the running error estimates of the primal
  // and dual steps, and the degenerate pivots counted.
  int32_t entering;
  int32_t leaving;
  int32_t leavepos;
  double errest[2];
  int64_t degenerate;
  // Perturbation marker (0: none in force) and the objective limit of the
  // running loop.
  int32_t perturbmark;
  double objlimit;
  // Size hints of the factor kept from one update to the next (0: default).
  int64_t lu_eta_hint;
  int64_t lu_ufile_hint;
  double lu_rowfile_growth;
  double lu_colfile_growth;
  // Singular bases met by the running optimization, the limit on them
  // (SINGLIM: the next one is not repaired) and how many of them are
  // repaired before the repair fixes columns and row duals.
  int32_t singular_count;
  int32_t singular_limit;
  int32_t singular_grace;
};

int prob_basis_create(vntlp *lp);
void prob_free_basis(vntlp *lp);
int prob_soln_create(vntlp *lp, int method, detclock *clock);
void prob_free_soln(vntlp *lp);
void prob_soln_invalidate_basic_data(vntlp *lp);
void prob_soln_mark_unavailable(vntlp *lp);
int prob_work_create(vntlp *lp, int dim, double tol);
void prob_free_work(vntlp *lp);
void prob_work_clear_active(vntlp *lp);
void prob_work_clear_fixshift(vntlp *lp);
// Singularity settings of a simplex run on m rows: no singular basis met
// yet, the limit singlim, and the repair threshold by m (0 below 10 rows,
// 1 below 100, 2 below 1000, 3 below 10000, else 4), lowered to
// singlim - 1 when it reaches a nonzero limit.
void prob_work_set_singularity(simplexwork *w, int m, int singlim);
// Reallocates the per-column and per-row arrays a basis record holds to new
// counts; 1001 when a reallocation fails or a count is negative (the record
// is then unchanged).
int prob_grow_basis_arrays(lpbasis *basis, int oldcols, int oldrows, int newcols, int newrows);
// Refactorization interval: REINV - 1 when REINV is set, else 10000 with
// *automatic 1 (automatic may be null).
void prob_refactor_interval(const vntenv *env, int *interval, int *automatic);
