// Condition statistics of the node-LP bases of a MIP search (`kappastats`):
// the condition number (kappa) of the optimal basis of sampled node LPs,
// classed as stable (< 1e7), suspicious (< 1e10), unstable (< 1e14) or
// ill-posed, with the largest value seen. The record belongs to the solver
// state (`mipstate::kappa`); the quality queries read its shares and the
// quality report prints them.
//
// Attention level = ill-posed / measured + 0.3 x unstable / measured
//                   + 0.01 x suspicious / measured.
//
// The estimates run on the dummy tick clock: turning the statistics on does
// not change the tick count of a search.
#pragma once
#include <cstdint>

#include "base/mt/thr.h"

struct vntenv;
struct vntlp;
struct mipparams;
struct genparams;

struct kappastats {
  lockrec lock;  // made and destroyed with the record; the operations below do not take it
  double maximum;
  int64_t calls;     // recording calls counted (drives the sampling)
  int64_t measured;  // = stable + suspicious + unstable + illposed
  int64_t stable;
  int64_t suspicious;
  int64_t unstable;
  int64_t illposed;
};

// The setting a search uses: MIPKAPPASTATS, its automatic value 0 standing
// for 1 with NUMERICALEMPHASIS on and for -1 otherwise.
int mip_kappa_setting(const mipparams *m, const genparams *g);

// A zeroed record with its lock; null with *status 1001 or the lock's status.
kappastats *mip_kappa_create(vntenv *env, int *status);
// A new record holding the source's figures (its own lock, no link).
kappastats *mip_kappa_copy(vntenv *env, const kappastats *src, int *status);
void mip_kappa_free(kappastats **kp);

// After a root or node LP solve: setting 1 measures calls 1, 11, 21, ...,
// setting 2 every call, any other setting nothing. The condition of the
// LP's current basis is estimated on the dummy clock; a failed estimate is
// not counted and does not advance the sampling.
void mip_kappa_record(vntenv *env, int setting, kappastats *k, vntlp *lp);
// Counts one measured condition number (the class boundaries belong to the
// higher class).
void mip_kappa_add(kappastats *k, double kappa);

int64_t mip_kappa_count(const kappastats *k);  // measured, 0 for null
// Class count / measured (callers check measured > 0 first).
double mip_kappa_stable_share(const kappastats *k);
double mip_kappa_suspicious_share(const kappastats *k);
double mip_kappa_unstable_share(const kappastats *k);
double mip_kappa_illposed_share(const kappastats *k);
double mip_kappa_attention(const kappastats *k);

// The block of the quality report on the results channel, when the
// problem's solver state holds a record with measured > 0. Returns 0.
int mip_kappa_report(vntenv *env, const vntlp *lp);
// The condition-number quality measures (each out may be null; all 0 on
// failure): -3003 for a problem that is not a MIP, -1269 without
// statistics (both reported), else 0.
int mip_kappa_metrics(vntenv *env, const vntlp *lp, double *maximum, double *stable, double *suspicious,
                      double *unstable, double *illposed, double *attention);

// The statistics of the problem's solver state (null when none).
kappastats *mip_kappa_of(const vntlp *lp);
// Bases measured by the problem's last search (0 for a problem that is not
// a MIP or has no statistics).
int64_t mip_kappa_measured(const vntlp *lp);
// When both problems' states have records that differ and B's calls are
// above 0: A's figures become B's.
void mip_kappa_carry(vntlp *a, const vntlp *b);
// Thread copies: the worker's counts become their differences to the base
// snapshot (when they differ; all zero when the worker counted no calls
// beyond the base's, so that a merge adds nothing twice); the main
// record gains a worker's counts (maximum: the larger); the worker takes the
// main counts back (maximum: the larger of both).
void mip_kappa_delta(const kappastats *base, kappastats *worker);
void mip_kappa_merge(kappastats *main, const kappastats *worker);
void mip_kappa_refresh(const kappastats *main, kappastats *worker);

// Test seam: the condition estimate used by mip_kappa_record (null restores
// the estimate of the factored basis). Status 0 with kappa, or a failure.
typedef int (*mip_kappa_estimator)(vntenv *env, vntlp *lp, double *kappa);
void mip_kappa_set_estimator(mip_kappa_estimator fn);
