// The KKT problem of a QP: an LP child problem ("qpkkt") that the QP's
// qpdata owns, on which the QP simplex iterates, and its layout record
// `kktlayout` (held in the child's qpobjscale slot).
//
// With n structural columns and m rows of the QP, P = n + m primal columns
// and E = n + 2m:
//   columns  0 .. n-1      x_j            rows  0 .. m-1      A x + sigma t = b
//            n .. P-1      slack t_i            m .. m+n-1    stationarity of x_j
//            P .. E-1      row dual y_i         m+n .. m+P-1  sigma_i y_i + d_{n+i} = 0
//            E .. E+P-1    reduced cost d_p of primal column p
// Primal column p and reduced-cost column E + p form the pair of p; row
// m + p is the stationarity row of primal column p (for a slack the
// slack-dual row).
//
// This header is the one place that names the column blocks, the statuses
// and the classes every routine of the QP simplex kernel shares.
#pragma once
#include <cstdint>

#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "simplex/spx_fixed.h"

struct vntenv;

struct kktlayout {
  int32_t n;            // structural columns of the QP
  int32_t m;            // rows of the QP
  int32_t nprimal;      // P = n + m
  int32_t firstrc;      // E = n + 2m, the first reduced-cost column
  int32_t boundsok;     // 1 while the child's bounds equal the QP's
  const int32_t *qpos;  // the QP's Q-column positions (not owned; may be null)
  double firstscale;    // multiplies every objective value the kernel reports
  double objscale;      // objective scaling factor of the KKT scaling
};

// Statuses of KKT columns (the LP world's).
enum : int32_t {
  QP_AT_LOWER = VSTAT_LOWER,
  QP_BASIC = VSTAT_BASIC,
  QP_AT_UPPER = VSTAT_UPPER,
  QP_FREE = VSTAT_FREE,
};

// Classes of KKT columns in the simplex work record.
enum : int32_t {
  QP_CLASS_ORDINARY = SPX_CLASS_ELIGIBLE,
  QP_CLASS_FIXED = SPX_CLASS_FIXED,
  QP_CLASS_EXCLUDED = 32,  // no longer enters for the rest of the run
  QP_CLASS_REJECTED = 33,  // rejected in the current pivot attempt
};

constexpr double QP_INF = 1e20;

inline kktlayout *qp_kkt_layout(const vntlp *kkt) { return kkt ? kkt->qpobjscale : nullptr; }

// Column blocks.
inline bool qp_is_primal(const kktlayout *k, int j) { return j >= 0 && j < k->nprimal; }
inline bool qp_is_dual(const kktlayout *k, int j) { return j >= k->nprimal && j < k->firstrc; }
inline bool qp_is_reduced_cost(const kktlayout *k, int j) { return j >= k->firstrc && j < k->firstrc + k->nprimal; }
// The other member of a pair: j + E for a primal column, j - E for a
// reduced cost; -1 for a row dual.
inline int qp_partner(const kktlayout *k, int j) {
  return qp_is_primal(k, j) ? j + k->firstrc : qp_is_reduced_cost(k, j) ? j - k->firstrc : -1;
}
// Stationarity row of primal column p.
inline int qp_stationarity_row(const kktlayout *k, int p) { return k->m + p; }

// Builds the KKT child of lp from its current data and Q (objective flag
// must be 0) and hangs it in lp->qp, replacing an older one. Writes it to
// the file named by the QP parameter 4011 when that is set. 0, 1001, the
// constructor's status or the writer's.
int qp_build_kkt_problem(vntenv *env, vntlp *lp, int objflag);

// Size checks of a KKT problem (n columns, m rows, anz entries of A in the
// structural columns, qnz of Q): 0 with *entries = qnz + 2 (anz + m) + n + m,
// or 1001 when a limit is exceeded or the count overflows.
int qp_kkt_sizes(int64_t n, int64_t m, int64_t anz, int64_t qnz, int64_t *entries);

// Computes the row and column factors of a KKT problem and its objective
// scaling factor (stored in its kktlayout). 0 or 1001 (no factors then).
int qp_scale_kkt_problem(vntenv *env, vntlp *kkt);

// Frees a kktlayout (the hook of the qpobjscale slot).
void qp_free_kkt_layout(vntlp *kkt);

// Checkpoint interval of a KKT problem with N columns: trunc(N^(2/3)) + 10,
// computed exactly in integers.
int64_t qp_checkpoint_interval(int64_t N);
