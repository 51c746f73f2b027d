// The driver of the augmented-system barrier: set-up (records, row copy,
// symbolic analysis, start point, the analysis with Q), the iterations and
// the copy-out with the clean-up.
#include <cmath>

#include "aug/aug_indef.h"
#include "aug/aug_ipm.h"
#include "aug/aug_kkt.h"
#include "aug/aug_ldl.h"
#include "aug/aug_start.h"
#include "aug/aug_symb.h"
#include "aug/aug_work.h"
#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "problem/prob_lp.h"
#include "qp/qp_factor.h"
#include "qp/qp_store.h"

namespace {

// The solution-target test: false when QP_REQUIRE_PSD is on and the
// solution target is not first order.
bool solution_target_test(const vntenv *env) {
  // A missing environment or parameter block passes the test, so a run without settings is treated
  // like one with QP_REQUIRE_PSD off.
  return !env || !env->gen || env->gen->QP_REQUIRE_PSD == 0 || env->gen->SOLUTIONTARGET == 2;
}

// s c_j + s (Qx)_j - (A'y)_j: the reduced cost of column j.
double reduced_cost(const augview &a, const double *x, const double *y, int32_t j) {
  double r = a.sigma * a.obj[j];
  for (int64_t p = a.matbeg[j]; p < a.matend[j]; ++p) r -= a.matval[p] * y[a.matind[p]];
  const qmatrix *q = a.q;
  // Columns past either limit have no part in Q, and reading its arrays for them would run out of
  // range. A diagonal Q is read from qdiag; otherwise only the listed entries count and qdiag is
  // not added on top. The product enters without a factor one half because this is a gradient.
  if (q && j < a.ns && j < q->colcap) {
    double qx = 0.0;
    if (q->diagonly || !q->qbeg) {
      if (q->qdiag) qx = q->qdiag[j] * x[j];
    } else {
      for (int64_t p = q->qbeg[j]; p < q->qbeg[j] + q->qcnt[j]; ++p) qx += q->qval[p] * x[q->qind[p]];
    }
    r += a.sigma * qx;
  }
  return r;
}

// The rows of the range columns: 'E' during the run, 'R' again after it.
void set_range_senses(vntlp *lp, char sense) {
  // The row of a range column is found through the column's first entry, so that entry must stay
  // first between the two calls. Empty columns are skipped.
  lpdata *d = lp->lpdata;
  for (int32_t j = d->ncols; j < d->ncolsext; ++j)
    if (d->matend[j] > d->matbeg[j]) d->sense[d->matind[d->matbeg[j]]] = sense;
}

}  // namespace

int aug_optimize(vntenv *env, vntlp *lp, double *xout, double *slack, double *dj, double *pi, double *objval,
                 int *pfeas, int *dfeas, int64_t *itcount, int *bothfeas) {
  const bool display = env && env->bar && env->bar->BARDISPLAY >= 1;
  const bool display2 = env && env->bar && env->bar->BARDISPLAY >= 2;
  const bool logon = env && env->bar && env->bar->BARDISPLAY != 0;
  vntchannel *res = env ? env->resch : nullptr;
  detclock *clock = env_clock(env);
  *pfeas = *dfeas = *bothfeas = 0;
  augiterate it;
  augwork work;
  if (env && env->bar) {
    work.itlim = env->bar->BARITLIM;
    work.epcomp = env->bar->BAREPCOMP;
    work.objrng = env->bar->BAROBJRNG;
  }
  // The rings keep 20 iterations each, and a slot not yet written holds 1e75, so early iterations
  // see a huge past value instead of a stale or small one.
  for (auto &ring : work.hist)
    for (double &v : ring) v = 1e75;
  // This is the one early return. It comes before the senses are changed, so there is nothing to
  // restore, and it leaves the solution arrays and *objval unwritten.
  int status = aug_alloc(env, lp, &it, &work);
  if (status != 0) {
    aug_free(&it, &work, clock);
    return status;
  }
  // From here on an error must fall through to the end of the function, where the senses are set
  // back to 'R' and the records are freed.
  set_range_senses(lp, 'E');
  const augview a = aug_view(lp);
  const int32_t n = a.n, m = a.m;
  const bool qp = a.q != nullptr;
  // Non-convex Q needs the inertia correction whatever the solution target.
  const bool inertiatest = qp && (solution_target_test(env) || !qp_diag_convex_pretest(lp, 1, clock));
  int64_t kmax = 1;
  status = aug_build_row_copy(lp, &work, clock);
  if (status == 0) {
    int32_t np = 0;
    // One complementarity pair is counted per bound and per row with a slack: a column bounded on
    // both sides gives 2, an 'E' row gives 0. The total is the divisor of mu in the loop.
    for (int32_t j = 0; j < n; ++j) np += int32_t(aug_has_lower(a, j)) + int32_t(aug_has_upper(a, j));
    for (int32_t i = 0; i < m; ++i) np += aug_slack_sign(a, i) != 0.0;
    it.npairs = np;
    // The first analysis leaves Q out because the start point factors a matrix without it. Without
    // a Q the same analysis serves the iterations too.
    status = aug_symb_order(env, lp, &work, 0);
    if (status == 0) status = aug_symb_factor(env, lp, &work, 0, qp ? 0 : 1);
    // The indefinite solver is set up once after each symbolic analysis
    // (nothing to do for the built-in factorization).
    if (status == 0) status = aug_setup_solver(env, lp, &work, 0);
  }
  if (status == 0) status = aug_start_point(env, lp, &it, &work);
  // The iterations factor a matrix that includes Q, so the analysis is redone. The numeric blocks
  // go first, since they hang from slots of the symbolic analysis that is freed next.
  if (status == 0 && qp) {
    aug_free_factor(&work);
    aug_symb_free(&work, clock);
    status = aug_symb_order(env, lp, &work, 1);
    if (status == 0) status = aug_symb_factor(env, lp, &work, 1, 1);
    if (status == 0) status = aug_setup_solver(env, lp, &work, 1);
  }
  if (status == 0) {
    const int64_t maxcor = env && env->bar ? int64_t(env->bar->BARMAXCOR) : -1;
    // A BARMAXCOR of zero or more is taken as given, plus one; a negative value means automatic.
    // With a Q the automatic choice stays at 1, which is no central corrections.
    if (maxcor >= 0) {
      kmax = maxcor + 1;
    } else if (!qp) {
      // The ratio weighs factorization work against the work of a solve, so corrections are
      // allowed where a new factor is dear. For r = 120, floor(2.4) + 3 gives kmax 5, logged as 4
      // corrections; below 50 it stays 1, and from 900 on it is held at 21.
      const double r = work.symb.fillops /
                       (30.0 * (double(m) + double(n)) + 2.0 * double(work.nnz) + 2.0 * work.symb.fillnz);
      if (r >= 50.0) kmax = std::min<int64_t>(int64_t(std::floor(r / 50.0)) + 3, 21);
    }
    if (display2) msg_print(res, "Max number of central corrections is %lld\n", static_cast<long long>(kmax - 1));
    if (display)
      msg_print(res, " %3s %15s %15s %9s %9s %9s %9s\n", "Itn", "Primal Obj", "Dual Obj", "Prim Inf", "Dual Inf",
                "Comple", "");
  }
  // The loop has no iteration limit of its own; it ends when aug_check_stop returns nonzero, a
  // measure is NaN or a step fails.
  while (status == 0) {
    // The count is read from the caller and not reset here, so numbering continues from the value
    // passed in.
    const int64_t iter = *itcount;
    aug_compute_residuals(env, lp, &it, &work);
    aug_measure_norms(lp, &it, &work, pfeas, dfeas);
    const int slot = int(iter % 20);
    work.hist[0][slot] = it.complsum;
    work.hist[1][slot] = it.gap;
    work.hist[2][slot] = work.pinf1;
    work.hist[3][slot] = work.dinf1;
    // Without pairs the quotient would be 0 / 0, and the NaN test below would end a sound run as
    // numerical difficulties.
    const double mu = it.npairs > 0 ? it.complsum / it.npairs : 0.0;
    const double P = a.sigma * it.pobj + a.objoffset, D = a.sigma * it.dobj + a.objoffset;
    // A NaN anywhere in the measures ends the run as numerical difficulties,
    // whether or not the log is on.
    if (std::isnan(P) || std::isnan(D) || std::isnan(work.pinf1) || std::isnan(work.dinf1) || std::isnan(mu) ||
        std::isnan(it.gap)) {
      if (logon) msg_print(res, "Numerical difficulties encountered.\n");
      status = VNT_STAT_NUM_BEST;
      break;
    }
    if (display)
      msg_print(res, " %3lld %15.7e %15.7e %9.2e %9.2e %9.2e\n", static_cast<long long>(iter), P, D, work.pinf1,
                work.dinf1, mu);
    int h = aug_check_stop(env, lp, &it, &work, iter, *pfeas, *dfeas);
    if (h != 0) {
      // *bothfeas is set only here, so a run that ends by NaN or by a failed step reports 0.
      if (*pfeas && *dfeas) *bothfeas = 1;
      if (h == 42) {
        // Code 42 is reported as status 6 with the message; other codes go back unchanged.
        h = 6;
        if (logon) msg_print(res, "Numerical difficulties encountered.\n");
      }
      status = h;
      break;
    }
    status = aug_build_diagonal(env, lp, &it, &work);
    if (status == 0) status = aug_factor(env, lp, &work, 1);
    if (status != 0) break;
    // Cleared in each iteration, so the inertia correction does not start from the amounts of the
    // previous one.
    work.preg = work.dreg = 0.0;
    if (inertiatest) {
      status = aug_correct_inertia(env, lp, &it, &work);
      if (status != 0) break;
    } else if (solution_target_test(env)) {
      // Only problems without a Q get here: with one, a passing target test would have made
      // inertiatest true.
      work.rhop *= 0.25;
      work.rhod *= 0.25;
    }
    status = aug_directions(env, lp, &it, &work, kmax);
    if (status != 0) break;
    aug_update(env, lp, &it, &work);
    // The count moves on only after a completed update, so a failed factorization or direction
    // leaves *itcount at the number of finished steps.
    if (display2 && work.ncorr > 0)
      msg_print(res, "Iteration %lld did %lld central corrections %lld vars\n", static_cast<long long>(iter),
                static_cast<long long>(work.ncorr), static_cast<long long>(work.nclip));
    *itcount = iter + 1;
  }
  // Copy-out of the last iterate.
  if (it.x) {
    // Runs for error statuses too, as long as the iterate was allocated.
    for (int32_t j = 0; j < n; ++j) {
      xout[j] = it.x[j];
      // The start point gives fixed columns zero bound duals, so z - w would not carry their
      // reduced cost; it is computed from the row duals instead.
      dj[j] = aug_fixed(a, j) ? reduced_cost(a, it.x, it.y, j) : it.z[j] - it.w[j];
    }
    for (int32_t i = 0; i < m; ++i) {
      slack[i] = it.x[n + i];
      pi[i] = it.y[i];
    }
  }
  set_range_senses(lp, 'R');
  *objval = a.sigma * it.pobj + a.objoffset;
  // Must stay after the copy-out, which still reads the iterate.
  aug_free(&it, &work, clock);
  return status;
}
