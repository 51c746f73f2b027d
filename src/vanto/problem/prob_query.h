// Reading a problem back in the user's terms: its data (unscaled, pending
// additions merged, range columns hidden, names in the API encoding), the
// status of its last optimization, its solution, basis, norms and counters;
// scaling of the stored data by powers of two; statistics of a model.
//
// The internal forms here return their status without reporting it; the API
// entries report a failure once.
#pragma once
#include <cstdint>

#include "base/env_apiframe.h"
#include "problem/prob_lp.h"

struct vntenv;

// ---- the query frame -----------------------------------------------------------

// Steps 1 to 3 of every query: handle checks (1804 accepted when accept_cb),
// a fixed-type problem replaced by the fixed problem it holds (1009 when it
// holds none or the problem is not valid), then the merge of pending
// additions when merge is set. *lpp is replaced in place.
int qry_open(vntenv *env, vntlp **lpp, bool accept_cb, bool merge);
// The same frame for the entries that change what an optimizer keeps of the
// problem (starts, bases, norms, pivots): also 1804 from a user callback of
// an optimizer working on it or from another thread meanwhile, unless the
// callback's marks allow `use` (a cb_use bit; a start is part of a solve).
int qry_open_change(vntenv *env, vntlp **lpp, bool merge, unsigned use = 1u);
// A query that returns a value instead of a status: frame steps 1 to 3,
// then body(env, lp, &status) gives the value; a nonzero status (of the
// frame, or set by the body) is reported once and `fail` is returned.
template <class Body>
int qry_value(const vntenv *env, const vntlp *lp, bool accept_cb, bool merge, int fail, Body body) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  int st = qry_open(e, &q, accept_cb, merge);
  int v = st ? fail : body(e, q, &st);
  if (!st) return v;
  f.ret(st);
  return fail;
}
// Range check begin..end against 0..count-1 naming the API function; an
// empty range (end < begin) passes. 0 or 1200 (the 1205/1206 lines printed).
int qry_range(vntenv *env, const char *fname, int64_t begin, int64_t end, int64_t count);

// Active scale factors (1 when the problem is not scaled).
inline double qry_rowfac(const lpdata *d, int64_t i) { return d->rowscale ? d->rowscale[i] : 1.0; }
inline double qry_colfac(const lpdata *d, int64_t j) { return d->colscale ? d->colscale[j] : 1.0; }
// User value of a stored bound of column j: divided by the column factor
// unless infinite.
double qry_unscale_lb(const lpdata *d, int64_t j);
double qry_unscale_ub(const lpdata *d, int64_t j);

// The factor record behind lp->factor: flagged valid; y = B^-1 a (dense).
int qry_factor_valid(const void *factor);
void qry_factor_ftran(void *factor, double *y, const double *a, struct detclock *clock);
// Dimension of a valid factor (0 otherwise); y' B = c' (dense).
int qry_factor_dim(const void *factor);
void qry_factor_btran(void *factor, double *y, const double *c, struct detclock *clock);

// ---- problem data (internal forms, no checks, no reports) -----------------------

int prob_get_obj(vntenv *env, vntlp *lp, double *obj, int begin, int end);
int prob_get_rhs(vntenv *env, vntlp *lp, double *rhs, int begin, int end);
int prob_get_sense(vntenv *env, vntlp *lp, char *sense, int begin, int end);
int prob_get_lb(vntenv *env, vntlp *lp, double *lb, int begin, int end);
int prob_get_ub(vntenv *env, vntlp *lp, double *ub, int begin, int end);
int prob_get_rngval(vntenv *env, vntlp *lp, double *rngval, int begin, int end);
// Structural nonzeros plus pending coefficients (merging first while the
// cache holds coefficients); 0 on failure.
int64_t prob_get_numnz(vntenv *env, vntlp *lp);
// Entries of structural columns in rows with rowflags[i] != 0; -1 on failure.
int64_t prob_get_numrownz(vntenv *env, vntlp *lp, const int *rowflags);
// Rows begin..end by the surplus protocol over 64-bit counts, without checks.
int prob_get_rows(vntenv *env, vntlp *lp, int64_t *nzcnt, int64_t *rmatbeg, int32_t *rmatind, double *rmatval,
                  int64_t rmatspace, int64_t *surplus, int begin, int end);

// Bodies of VNTgetcols/VNTgetrows and of the name queries with 64-bit
// sizes: the whole frame except the report. A status that must not be
// printed comes back negated.
int prob_get_cols_checked(vntenv *env, vntlp *lp, int64_t *nzcnt, int64_t *cmatbeg, int32_t *cmatind, double *cmatval,
                          int64_t cmatspace, int64_t *surplus, int begin, int end);
int prob_get_rows_checked(vntenv *env, vntlp *lp, int64_t *nzcnt, int64_t *rmatbeg, int32_t *rmatind, double *rmatval,
                          int64_t rmatspace, int64_t *surplus, int begin, int end);
int prob_get_probname_checked(vntenv *env, vntlp *lp, char *buf, int64_t bufspace, int64_t *surplus);
int prob_get_objname_checked(vntenv *env, vntlp *lp, char *buf, int64_t bufspace, int64_t *surplus);
int prob_get_colname_checked(vntenv *env, vntlp *lp, char **name, char *namestore, int64_t storespace, int64_t *surplus,
                             int begin, int end);
int prob_get_rowname_checked(vntenv *env, vntlp *lp, char **name, char *namestore, int64_t storespace, int64_t *surplus,
                             int begin, int end);
// Internal name queries in UTF-8: names copied one after another while they
// fit; surplus = space - bytes needed; a size query (space 0) fills name,
// when given, with null pointers. 0, 1207, 1219 or 1200.
int prob_get_objname(vntenv *env, vntlp *lp, char *buf, int64_t bufspace, int64_t *surplus);
int prob_get_colname(vntenv *env, vntlp *lp, char **name, char *store, int64_t storespace, int64_t *surplus, int begin,
                     int end);
int prob_get_rowname(vntenv *env, vntlp *lp, char **name, char *store, int64_t storespace, int64_t *surplus, int begin,
                     int end);

// ---- status texts ------------------------------------------------------------------

// Long text of a status code into buffer (at least 55 bytes); buffer, or
// null after copying "Unknown status value".
const char *prob_stat_string(vntenv *env, int statind, char *buffer);
// Short text (at most 27 characters); buffer, or null after copying
// "Unknown stat value".
const char *prob_stat_short_string(int statind, char *buffer);

// ---- solutions ----------------------------------------------------------------------

// The solution of a continuous problem in the user's terms, each output
// optional; no handle, range or availability checks. 0, or 1004 when a
// requested vector can neither be read nor rebuilt (outputs before it in the
// order status, objective, x, pi, slack, dj are written).
int prob_get_solution(vntenv *env, vntlp *lp, int *lpstat, double *objval, double *x, double *pi, double *slack,
                      double *dj, int rowbegin, int rowend, int colbegin, int colend);
// Internal twins of the getters (status not reported).
int prob_get_x(vntenv *env, vntlp *lp, double *x, int begin, int end);
int prob_get_pi(vntenv *env, vntlp *lp, double *pi, int begin, int end);
int prob_get_slack(vntenv *env, vntlp *lp, double *slack, int begin, int end);
int prob_get_dj(vntenv *env, vntlp *lp, double *dj, int begin, int end);

// ---- basis, norms, counters ---------------------------------------------------------

// 1262 when the problem holds no basis.
int prob_get_base(vntenv *env, vntlp *lp, int *cstat, int *rstat);
int prob_get_dnorms(vntenv *env, vntlp *lp, double *norm, int *head, int *len);
int prob_get_pnorms(vntenv *env, vntlp *lp, double *cnorm, double *rnorm, int *len);
int prob_get_ijdiv(vntenv *env, vntlp *lp, int *idiv, int *jdiv);
// Basis head in user terms: for each row the index of its basic variable (a
// column index, or -i-1 for the slack of row i) into head, and the unscaled
// basic values into x when x is given. 0, or 1217 without a simplex solution.
int lpopt_get_basis_head(vntenv *env, vntlp *lp, int *head, double *x);

// 64-bit counters: the count, or -(status) when the record holds no
// solution the counter is valid for (-1217).
int64_t prob_get_itcnt(vntenv *env, vntlp *lp);
int64_t prob_get_phase1cnt(vntenv *env, vntlp *lp);
int64_t prob_get_baritcnt(vntenv *env, vntlp *lp);
int64_t prob_get_crossppushcnt(vntenv *env, vntlp *lp);
int64_t prob_get_crosspexchcnt(vntenv *env, vntlp *lp);
int64_t prob_get_crossdpushcnt(vntenv *env, vntlp *lp);
int64_t prob_get_crossdexchcnt(vntenv *env, vntlp *lp);

// ---- scaling --------------------------------------------------------------------------

// Brings the problem into the scaled state that mode (SCAIND: -1 none,
// 0 equilibration, 1 geometric) asks for. 0 or 1001 (the geometric method
// reports an allocation failure; the equilibration warns and stays unscaled).
int prob_apply_scaling(vntenv *env, vntlp *lp, int mode);
// Unscales data and start; the stored factors and scalemode stay.
void prob_unscale(vntenv *env, vntlp *lp);
void prob_scale_matrix(vntlp *lp, struct detclock *clock);
void prob_unscale_matrix(vntlp *lp, struct detclock *clock);
void prob_scale_start(vntlp *lp, struct detclock *clock);
void prob_unscale_start(vntlp *lp, struct detclock *clock);
// Unscales and drops the factors when no row, no column or no entry of a
// structural column is left, so that changed data are scaled afresh.
void prob_unscale_if_empty(vntenv *env, vntlp *lp);
// The power of two t with v / t in [0.75, 1.5] (v capped at 1e75).
double prob_scale_round(double v);

// ---- statistics -----------------------------------------------------------------------

// The 82 outputs of VNTEgetprobstats with 64-bit counts where they are 64-bit.
struct prob_stats {
  int32_t nrows, ncols, objnz, rhsnz;
  int64_t nnz;
  int32_t neq, ngeq, nleq, nrng;
  int32_t cpos, cfree, cfixed, cboxed, cother;
  int32_t nbin, nint, nsemic, nsemii;
  int32_t nqcols;
  int64_t nqnz;
  int32_t nqc, nqcrhs, nqcleq, nqcgeq;
  int64_t nqcq, nqclin;
  int32_t nind, nindrhs;
  int64_t nindnz;
  int32_t nindcompl, nindleq, nindeq, nindother;
  double amax, amin, rhsmin, rhsmax, rngmin, rngmax, objmin, objmax, lbmin, ubmax;
  double qmin, qmax, qcqmin, qcqmax, qclmin, qclmax, qcrhsmin, qcrhsmax;
  double indmin, indmax, indrhsmin, indrhsmax;
  double lazymin, lazymax, lazyrhsmin, lazyrhsmax, cutmin, cutmax, cutrhsmin, cutrhsmax;
  int32_t nsos, nsos1;
  int64_t nsos1memb;
  int32_t sos1type, nsos2;
  int64_t nsos2memb;
  int32_t sos2type;
  int32_t nlazyrhs, nlazygeq, nlazyleq, nlazyeq, nlazy;
  int64_t nlazynz;
  int32_t ncutrhs, ncutgeq, ncutleq, ncuteq, ncut;
  int64_t ncutnz;
};
// Smallest and largest absolute nonzero value of a class of coefficients;
// put() writes them only when the class held a nonzero, so that a class
// without one keeps the statistics' marks (-1e20 and 1e20).
struct prob_absrange {
  double lo = 0, hi = 0;
  bool any = false;
  void add(double v) {
    const double a = v < 0 ? -v : v;
    if (a == 0) return;
    if (!any || a < lo) lo = a;
    if (!any || a > hi) hi = a;
    any = true;
  }
  void put(double *mn, double *mx) const {
    if (any) *mn = lo, *mx = hi;
  }
};
// Fills every field of the record (the SOS counts 0 and codes 0 without SOS
// sets). 0, or 1 when the merge fails.
int prob_get_stats(vntenv *env, vntlp *lp, prob_stats *s);
// Histogram of entry counts per column ('c', m + 1 entries) or per row
// ('r', n + 1 entries), fixed columns left out. 0 or 1.
int prob_get_hist(vntenv *env, vntlp *lp, int key, int *hist);
