// The sparse symmetric factor record: one factorization P M P' = L D L' of
// the barrier's normal equations (optionally bordered by a block for dense
// columns), of a quadratic objective matrix Q or of the cone barrier's
// system, with everything the ordering, the symbolic step, the numeric
// engine and the solves keep about it.
//
// The record is created empty, the ordering writes perm/iperm, the symbolic
// step fills the structure and the value storage, and the record is freed
// with bar_free_factor. Every owned pointer is null or allocated, and
// rowlist and snodemap start cleared, so a part-built record frees safely.
#pragma once
#include <cstdint>

#include "cholesky/chol_ooc.h"

struct vntenv;
struct detclock;
struct cholengine;  // the numeric engine (null until set up)

struct cholfactor {
  int32_t dim;        // n, the dimension of the factored matrix
  int32_t nbase;      // rows of A for the normal equations; dim otherwise
  int32_t nthreads;   // threads the per-thread arrays are sized for
  double *lval;       // lnnz doubles, panel after panel; null out of core
  int32_t **rowlist;  // per column its index list (shared within a supernode)
  int32_t *collen;    // per column the length of its index list
  int64_t *panelbeg;  // n + 1 offsets into lval; entry n = lnnz
  int32_t *snodemap;  // first column -> last column, other columns -> first
  int64_t *srcbeg;    // n + 1 starts of the source lists
  int32_t *srcpanel;
  int32_t *srcpos;
  double *diag;
  double *diagref;
  int64_t lnnz;
  double opcount;  // sum of the squared column counts
  int32_t *perm;   // factor position -> unpermuted index (max(n, nbase))
  int32_t *iperm;  // unpermuted index -> factor position
  double pivratio;
  double minpivot;
  int32_t nnegpiv;
  int32_t nzeropiv;
  int64_t lrcount;  // product-form updates attached
  int64_t lrmax;    // slots for product-form updates
  int32_t *lrcap;
  int32_t *lrlen;
  int32_t **lridx;
  double **lrval;
  double **lrmul;
  int32_t *panelmap;
  int32_t *taskfirst;   // only with nthreads > 1
  int32_t *taskend;     // only with nthreads > 1
  double *paneldone;    // only with nthreads > 1
  int32_t oocwanted;    // 1 when out-of-core storage was asked for
  cholooc ooc;          // out-of-core state, empty until storage starts
  int32_t *scattermap;  // nthreads * n
  int32_t *iwork;       // nthreads * (n + 1)
  double *dwork;        // nthreads * dworklen
  int64_t dworklen;     // max(2n, 2 nbase, 13442)
  cholengine *engine;
};

constexpr int64_t CHOL_DWORK_MIN = 13442;

// Creates an empty factor record in *out. lrmax is the number of
// product-form update slots (0 = none). 0, or 1001 when an allocation fails,
// dim is negative or a per-thread size overflows; a partial record is left
// in *out (null when the record itself could not be allocated) and is freed
// by bar_free_factor.
int bar_create_factor(vntenv *env, cholfactor **out, int32_t nbase, int32_t dim, int64_t lrmax, int32_t nthreads);
// Releases the record and everything it owns and nulls *fp; null is allowed.
void bar_free_factor(cholfactor **fp, detclock *clock);
