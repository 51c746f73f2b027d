// Condition statistics of node-LP bases: recording, shares, the report
// block and the quality measures, and the steps of thread copies.
#include "mip/mip_kappa.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "quality/quality.h"
#include "quality/quality_kappa.h"

namespace {

constexpr int k_not_mip = VNTERR_NOT_MIP;
constexpr int k_no_stats = VNTERR_NO_KAPPASTATS;

// Test seam (mip_kappa_set_estimator), process-wide: null in every run but
// the tests that arm it.
std::atomic<mip_kappa_estimator> g_estimator{nullptr};

// Fields after the lock, in declaration order (maximum first).
void copy_figures(kappastats *dst, const kappastats *src) {
  // The lock is left out on purpose: each record keeps the lock it was created with, and copying
  // the figures must not overwrite it. A counter added to the record has to be added here too, and
  // in the delta and merge steps below.
  dst->maximum = src->maximum;
  dst->calls = src->calls;
  dst->measured = src->measured;
  dst->stable = src->stable;
  dst->suspicious = src->suspicious;
  dst->unstable = src->unstable;
  dst->illposed = src->illposed;
}

// The divisor is the number of measured bases, not the number of calls. With nothing measured this
// is 0/0, so callers test measured > 0 before asking for a share.
double share(int64_t count, const kappastats *k) { return double(count) / double(k->measured); }

}  // namespace

// Gives 0 both for a problem that is not a MIP and for a MIP that has no statistics record.
int64_t mip_kappa_measured(const vntlp *lp) { return prob_is_mip(lp) ? mip_kappa_count(mip_kappa_of(lp)) : 0; }

// An explicit MIPKAPPASTATS wins. At 0 the numerical emphasis selects sampling (1), otherwise the
// result is -1, for which mip_kappa_record does nothing.
int mip_kappa_setting(const mipparams *m, const genparams *g) {
  if (m->MIPKAPPASTATS != 0) return m->MIPKAPPASTATS;
  return g->NUMERICALEMPHASIS ? 1 : -1;
}

kappastats *mip_kappa_create(vntenv *env, int *status) {
  // Zeroed memory is the empty record: all counts 0 and maximum 0.0, so the first measured value
  // becomes the maximum.
  auto *k = static_cast<kappastats *>(mem_calloc(1, sizeof(kappastats)));
  if (!k) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  if (int st = thr_lock_init(env, &k->lock)) {
    mem_free(&k);
    *status = st;
    return nullptr;
  }
  *status = 0;
  return k;
}

// A null src still yields a valid empty record. The caller owns the result and releases it with
// mip_kappa_free.
kappastats *mip_kappa_copy(vntenv *env, const kappastats *src, int *status) {
  kappastats *k = mip_kappa_create(env, status);
  if (k && src) copy_figures(k, src);
  return k;
}

void mip_kappa_free(kappastats **kp) {
  if (!kp || !*kp) return;
  thr_lock_destroy(&(*kp)->lock);
  mem_free(kp);
}

// Classes are closed at their lower end: 1e10 counts as unstable, 9.9e9 as suspicious. Each value
// lands in exactly one class, so the four class counts sum to measured. The call count is left to
// the caller, because it also covers calls that measure nothing.
void mip_kappa_add(kappastats *k, double kappa) {
  k->maximum = std::max(k->maximum, kappa);
  if (kappa >= 1e14) {
    ++k->illposed;
  } else if (kappa >= 1e10) {
    ++k->unstable;
  } else if (kappa >= 1e7) {
    ++k->suspicious;
  } else {
    ++k->stable;
  }
  ++k->measured;
}

void mip_kappa_record(vntenv *env, int setting, kappastats *k, vntlp *lp) {
  if (!k || !lp) return;
  if (setting == 1) {
    // Sampling measures when calls is a multiple of 10, so at 0, 10, 20 and so on; the calls
    // between only advance the counter. The very first call is therefore measured.
    if (k->calls % 10 != 0) {
      ++k->calls;
      return;
    }
  } else if (setting != 2) {
    return;
  }
  // The estimate is charged to the dummy clock: the statistics must not
  // change the course of a deterministic search.
  double kappa = -1.0;
  int st = 0;
  if (env && env->ticks) detclock_push(env->ticks);
  // The pointer is loaded once into a local, so the test for null and the call use the same value
  // even if another thread changes the estimator in between.
  if (mip_kappa_estimator fn = g_estimator.load()) {
    st = fn(env, lp, &kappa);
  } else {
    st = quality_estimate_condition(env, lp, &kappa);
  }
  // Popped before the status is examined, so that a failed estimate also leaves the clock stack
  // balanced.
  if (env && env->ticks) detclock_pop(env->ticks);
  // A failed estimate counts nothing: a sampled setting measures again at
  // the next call.
  if (st != 0 || !(kappa >= 0.0)) return;
  mip_kappa_add(k, kappa);
  ++k->calls;
}

int64_t mip_kappa_count(const kappastats *k) { return k ? k->measured : 0; }
double mip_kappa_stable_share(const kappastats *k) { return share(k->stable, k); }
double mip_kappa_suspicious_share(const kappastats *k) { return share(k->suspicious, k); }
double mip_kappa_unstable_share(const kappastats *k) { return share(k->unstable, k); }
double mip_kappa_illposed_share(const kappastats *k) { return share(k->illposed, k); }

// Weighted sum of shares, between 0 and 1. For 100 measured bases with 2 ill-posed, 10 unstable
// and 20 suspicious it is 0.02 + 0.3 * 0.1 + 0.01 * 0.2 = 0.052.
double mip_kappa_attention(const kappastats *k) {
  if (!k || k->measured <= 0) return 0.0;
  return mip_kappa_illposed_share(k) + 0.3 * mip_kappa_unstable_share(k) + 0.01 * mip_kappa_suspicious_share(k);
}

// The pointer returned still belongs to the search state; callers must not free it.
kappastats *mip_kappa_of(const vntlp *lp) {
  if (!lp || !lp->mip || !lp->mip->state) return nullptr;
  return static_cast<kappastats *>(lp->mip->state->kappa);
}

int mip_kappa_report(vntenv *env, const vntlp *lp) {
  const kappastats *k = mip_kappa_of(lp);
  // Also keeps the shares below defined, since they divide by measured.
  if (!k || k->measured <= 0) return 0;
  vntchannel *ch = env->resch;
  msg_print(ch, "\nBranch-and-cut subproblem optimization:\n");
  msg_print(ch, "Max condition number:                    %.4e\n", k->maximum);
  // Shares below 0.1 get one blank so that one- and two-digit percentages
  // align.
  const auto pad = [](double s) { return s >= 0.1 ? "" : " "; };
  const double s1 = mip_kappa_stable_share(k), s2 = mip_kappa_suspicious_share(k), s3 = mip_kappa_unstable_share(k),
               s4 = mip_kappa_illposed_share(k);
  msg_print(ch, "Percentage (number) of stable bases:     %s%.2f%%   (%lld)\n", pad(s1), s1 * 100.0,
            static_cast<long long>(k->stable));
  msg_print(ch, "Percentage (number) of suspicious bases: %s%.2f%%   (%lld)\n", pad(s2), s2 * 100.0,
            static_cast<long long>(k->suspicious));
  msg_print(ch, "Percentage (number) of unstable bases:   %s%.2f%%   (%lld)\n", pad(s3), s3 * 100.0,
            static_cast<long long>(k->unstable));
  msg_print(ch, "Percentage (number) of ill-posed bases:  %s%.2f%%   (%lld)\n", pad(s4), s4 * 100.0,
            static_cast<long long>(k->illposed));
  const double att = mip_kappa_attention(k);
  // Even rare trouble passes this threshold: one suspicious basis in 1000 gives 0.01 * 0.001 =
  // 1e-5.
  if (att > 1e-6) {
    msg_print(ch, "Attention level:                         %f\n", att);
    msg_print(ch, "VANTO encountered numerical difficulties while solving this model.\n");
  }
  return 0;
}

int mip_kappa_metrics(vntenv *env, const vntlp *lp, double *maximum, double *stable, double *suspicious,
                      double *unstable, double *illposed, double *attention) {
  double *outs[6] = {maximum, stable, suspicious, unstable, illposed, attention};
  // Outputs are cleared before the checks, so a caller that gets an error reads zeros. Any of the
  // six pointers may be null.
  for (double *p : outs)
    if (p) *p = 0.0;
  int st = 0;
  const kappastats *k = nullptr;
  if (!prob_is_mip(lp)) {
    st = k_not_mip;
  } else if (!(k = mip_kappa_of(lp)) || k->measured <= 0) {
    st = k_no_stats;
  }
  if (st) {
    err_report(env, &st);
    return -st;
  }
  // The order must match that of outs, as the values are paired by index.
  const double v[6] = {k->maximum,
                       mip_kappa_stable_share(k),
                       mip_kappa_suspicious_share(k),
                       mip_kappa_unstable_share(k),
                       mip_kappa_illposed_share(k),
                       mip_kappa_attention(k)};
  for (int i = 0; i < 6; ++i)
    if (outs[i]) *outs[i] = v[i];
  return 0;
}

// Replaces the figures of a, adding nothing to them. A record of b without calls leaves a as it
// was.
void mip_kappa_carry(vntlp *a, const vntlp *b) {
  kappastats *ka = mip_kappa_of(a);
  const kappastats *kb = mip_kappa_of(b);
  if (ka && kb && ka != kb && kb->calls > 0) copy_figures(ka, kb);
}

void mip_kappa_delta(const kappastats *base, kappastats *worker) {
  if (!base || !worker || base == worker) return;
  if (worker->calls <= base->calls) {
    // Nothing counted since the base: the delta is zero, so that the next
    // merge adds nothing (the worker's figures are the base's, already in
    // the main record). The maximum stays; a merge only takes the larger.
    worker->calls = worker->measured = worker->stable = worker->suspicious = worker->unstable = worker->illposed = 0;
    return;
  }
  // What remains is the worker's own share since the base. With 40 calls and 4 measured in the
  // base, and 55 and 6 in the worker, 15 and 2 are left for mip_kappa_merge to add.
  worker->calls -= base->calls;
  worker->measured -= base->measured;
  worker->stable -= base->stable;
  worker->suspicious -= base->suspicious;
  worker->unstable -= base->unstable;
  worker->illposed -= base->illposed;
}

// Expects a worker already reduced by mip_kappa_delta; full figures would count the common base
// twice. A delta of zero calls returns early, which loses no maximum, because the worker's can
// only rise together with its call count.
void mip_kappa_merge(kappastats *main, const kappastats *worker) {
  if (!main || !worker || main == worker || worker->calls <= 0) return;
  main->maximum = std::max(main->maximum, worker->maximum);
  main->calls += worker->calls;
  main->measured += worker->measured;
  main->stable += worker->stable;
  main->suspicious += worker->suspicious;
  main->unstable += worker->unstable;
  main->illposed += worker->illposed;
}

// Run after merging, this gives the worker the combined counts as its next starting point. Taking
// over calls also realigns its sampling with the main record. The maximum never decreases here.
void mip_kappa_refresh(const kappastats *main, kappastats *worker) {
  if (!main || !worker || main == worker) return;
  const double m = std::max(main->maximum, worker->maximum);
  copy_figures(worker, main);
  worker->maximum = m;
}

void mip_kappa_set_estimator(mip_kappa_estimator fn) { g_estimator.store(fn); }
