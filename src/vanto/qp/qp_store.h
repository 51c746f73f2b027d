// The quadratic objective 1/2 x'Qx of a problem: the record `qpdata` that
// the problem holds (null without Q) and the symmetric matrix `qmatrix`.
//
// Invariants of qmatrix (qp_check_qmatrix tests all of them):
// 1. Q is stored whole: an off-diagonal pair is two entries with bit-equal
//    values, a diagonal coefficient one entry.
// 2. General form: column j holds positions qbeg[j] .. qbeg[j]+qcnt[j]-1,
//    rows ascending and unique, no zero value; blocks follow the column
//    order, may leave room between them and end by qnzcap; qnnz = sum qcnt.
// 3. qdiag[j] = Q_jj (0 without a diagonal entry) in both forms.
// 4. qcols lists the Q columns (qcnt > 0, or nonzero qdiag in the
//    diagonal-only form) ascending, qcolpos[qcols[k]] = k, -1 elsewhere;
//    range columns never hold Q (qcolpos -1, qdiag 0).
// 5. Diagonal-only form: qbeg, qcnt, qind, qval null, qnzcap 0,
//    qnnz = nqcols.
// 6. Stored values are in the problem's scaled space: Q_ij / (s_i s_j).
// 7. Pending entries exist only in the general form.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct qfactor;
struct detclock;

struct qmatrix {
  int64_t qnzcap;
  int64_t *qbeg;  // colcap
  int32_t *qcnt;  // colcap
  int32_t *qind;  // qnzcap
  double *qval;   // qnzcap
  double *qdiag;  // colcap
  int32_t nqcols;
  int64_t qnnz;
  int32_t diagonly;
  int32_t *qcols;    // colcap
  int32_t *qcolpos;  // colcap
  int32_t colcap;    // length of the column-indexed arrays
};

struct qpdata {
  qmatrix *qmat;
  qfactor *qfac;  // factor of Q, null until factored
  vntlp *kktlp;   // KKT problem, null until built
  // Pending coefficient changes (caller's unscaled values), merged by
  // qp_merge_pending_entries when the problem's additions are merged.
  int64_t npend;
  int64_t pendcap;
  int32_t *pendi;
  int32_t *pendj;
  double *pendv;
};

// Installs the problem hooks of this subsystem (once; also at static
// initialisation).
void qp_install_hooks();

// Replacement of Q from column arrays with its checks (the worker of
// VNTcopyquad and its 64-bit sibling). A rejected copy keeps the previous Q.
int qp_copyquad_checked(vntenv *env, vntlp *lp, const int64_t *qmatbeg, const int32_t *qmatcnt, const int32_t *qmatind,
                        const double *qmatval);
// The same without handle, type and null-pointer checks and without report.
int qp_set_q_columns(vntenv *env, vntlp *lp, const int64_t *qbeg, const int32_t *qcnt, const int32_t *qind,
                     const double *qval);
// Diagonal Q from a dense vector of the structural columns (no report).
int qp_copyqpsep_unchecked(vntenv *env, vntlp *lp, const double *qsepvec);
// Builds lp's qpdata from general-form arrays (capacity qnzcap) or, when
// *qdiag is not null, from that dense diagonal; takes the arrays over
// (nulling the caller's pointers) once the records exist.
int qp_construct_qdata(vntenv *env, vntlp *lp, int64_t **qbeg, int32_t **qcnt, int32_t **qind, double **qval,
                       int64_t qnzcap, double **qdiag);
// Sorts, checks capacity (9021) and symmetry (-5012, printed), then
// qp_construct_qdata.
int qp_install_q(vntenv *env, vntlp *lp, int64_t **qbeg, int32_t **qcnt, int32_t **qind, double **qval, int64_t qnzcap);
// Gives target a copy of source's stored Q (nothing when source has none).
int qp_copy_q(vntenv *env, vntlp *target, const vntlp *source);
// An all-zero Q (diagonal-only, empty qcols); 9021 with QPNZREADLIM 0.
int qp_create_zero_q(vntenv *env, vntlp *lp);
// Frees the qpdata of lp and recomputes the problem type.
void qp_free_qdata(vntenv *env, vntlp *lp);
// Enlarges the column arrays to newcolcap and, in the general form, the
// entry arrays to newnzcap. 0 or 1001 (enlarged arrays stay enlarged).
int qp_grow_q_capacity(vntlp *lp, int32_t newcolcap, int64_t newnzcap);
// Recomputes qcols, qcolpos, nqcols, qnnz, the present diagonal values and
// the diagonal-only switch of a general-form qmatrix. 0 or 1001.
int qp_rebuild_q_index(qmatrix *q, int32_t ncols, int32_t rangeend, int32_t colcap);

// Hooks of the invalidation hub.
void qp_drop_qfactor(vntlp *lp);
void qp_free_kkt_problem(vntenv *env, vntlp *lp);
void qp_invalidate_kkt_problem(vntenv *env, vntlp *lp);
void qp_mark_kkt_bounds_stale(vntlp *lp);

// Scaling: divide (multiply) every stored entry by s_row * s_col.
void qp_scale_q(vntlp *lp, const double *s);
void qp_unscale_q(vntlp *lp, const double *s);

// Column updates (only when the problem has Q).
void qp_add_columns(vntlp *lp, int32_t newn);
void qp_delete_column_range(vntlp *lp, int32_t first, int32_t last);
void qp_delete_marked_columns(vntlp *lp, const int32_t *delstat, const int32_t *newindex);
void qp_compact_q(int64_t *qbeg, int32_t *qcnt, int32_t *qind, double *qval, int32_t n);

// Pending entries: appends (i, j, v) and (j, i, v) for i != j. 0 or 1001.
int qp_queue_entries(vntlp *lp, int64_t count, const int32_t *rows, const int32_t *cols, const double *vals);
// Merges the pending entries into Q (later value wins, zero removes); the
// queue is emptied whatever the status. 0 or 1001.
int qp_merge_pending_entries(vntenv *env, vntlp *lp);

// Queries on the stored Q.
int64_t qp_count_q_nonzeros(vntenv *env, vntlp *lp);
int32_t qp_count_q_columns(const vntlp *lp);
int qp_getquad_checked(vntenv *env, vntlp *lp, int64_t *nzcnt, int64_t *qmatbeg, int32_t *qmatind, double *qmatval,
                       int64_t qmatspace, int64_t *surplus, int32_t begin, int32_t end);

// 0.5 x'Qx for a point x of the structural columns (in the problem's
// unscaled terms; a scaled stored Q is multiplied back by the factors);
// 0 without Q. In the general form columns with |x_j| <= 1e-13 are left out.
double qp_quad_objective_value(const vntlp *lp, const double *x, detclock *clock);

// Test aid: checks the seven invariants of lp's Q; 0 when they hold, else
// the number of the first one that fails (text in *why when given).
int qp_check_qmatrix(const vntlp *lp, const char **why);
