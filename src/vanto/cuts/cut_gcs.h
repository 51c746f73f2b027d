// GCS cuts: small sets of binary fixings that make the node LP infeasible
// are found by a certificate MIP (its points are Farkas certificates, its
// objective the distance of the fixings from the LP point) solved on a
// child environment; each set's least-weight certificate from an LP gives
// row multipliers whose aggregation of the model rows the cut-building kit
// turns into cuts (stored with type 0, "Covers").
#pragma once
#include <cstdint>

#include "cuts/cut_separate.h"

struct vntenv;
struct vntlp;

// The model the certificate is built for: m rows ('L', 'G', 'E'; a ranged
// row is left out of every certificate, which stays valid without it), N
// columns with a column-wise matrix (64-bit starts and ends), types and
// the bounds of the node, and the node point x (N values).
struct gcsmodel {
  int32_t m = 0;
  int32_t n = 0;
  const char *sense = nullptr;
  const double *rhs = nullptr;
  const int64_t *cbeg = nullptr;
  const int64_t *cend = nullptr;
  const int32_t *cind = nullptr;
  const double *cval = nullptr;
  const char *ctype = nullptr;
  const double *lb = nullptr;
  const double *ub = nullptr;
  const double *x = nullptr;
};

// Column blocks of the certificate problem (m + 6N + 1 columns): u_i at i,
// a column at m in no row, then A, B, C, D, E, F of N columns each.
inline int32_t gcs_col_u(const gcsmodel &, int32_t i) { return i; }
inline int32_t gcs_col(const gcsmodel &g, int block, int32_t j) { return g.m + 1 + block * g.n + j; }
enum gcs_block { GCS_A = 0, GCS_B = 1, GCS_C = 2, GCS_D = 3, GCS_E = 4, GCS_F = 5 };

// Builds the certificate MIP in env (the child environment) for the rows
// whose slack at x is at most theta. *out is the problem, or null when no
// free binary can be fixed (no switch row). 0, 1001 or the failing status
// of a public entry (negated: reported already); on failure nothing is
// left behind.
int cut_gcs_build_mip(vntenv *env, const gcsmodel &g, double theta, vntlp **out);

// Size estimate at x: rows whose slack is at most theta and that the
// rounded binaries do not decide, and the columns only they touch. 0 or
// 1001.
int cut_gcs_size_estimate(const gcsmodel &g, double theta, int32_t *rows, int32_t *cols);

// The separator of the round (bit 19, called while the thread's part holds
// no type-0 cut). 0, 1001, a MIP stop status of the caller's limits, or the
// failing status of a service. The calls of the certificate MIP and the
// seconds its sub-problems took go to env->stats (gcssubmips, gcsseconds).
int cut_gcs_separate(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);

// Switches the separator off (false) or on on env and its children
// (env->gcsoff; benches compare runs with and without it); on by default.
void cut_gcs_set_enabled(vntenv *env, bool on);
