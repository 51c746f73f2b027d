// Iteration log of the QP simplex and the final check of an optimal
// solution against the unscaled bounds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "problem/prob_predicates.h"
#include "qp/qp_simplex.h"
#include "vanto/vanto.h"

namespace {

// Logging costs the run no ticks: the default clock is current meanwhile.
struct log_clock {
  vntenv *env;
  detclockblock *blk;
  // The block is remembered so that the destructor pops exactly what was pushed; without one,
  // neither happens.
  explicit log_clock(vntenv *e) : env(e), blk(e->ticks) {
    if (blk) detclock_push(blk);
  }
  ~log_clock() {
    if (blk) detclock_pop(blk);
  }
};

// The name of a KKT column cut to 23 characters.
void short_name(vntenv *env, const vntlp *kkt, int j, char *out) {
  const lpdata *d = kkt->lpdata;
  const char *name = util_colname(env, d->colname, d->ncols, j);
  std::snprintf(out, 24, "%s", name ? name : "");
}

}  // namespace

void qp_log_iteration(vntenv *env, vntlp *kkt) {
  log_clock lc(env);
  const lpsoln *sol = kkt->soln;
  // The loop raises itcnt before it logs, so the heading comes with iteration 1.
  if (sol->itcnt == 1) msg_print(env->resch, "\nIteration log . . .\n");
  msg_print(env->resch,
            kkt->qpsimplex->phase == 1 ? "Iteration: %5lld    Phase I obj   = %20.6f\n"
                                       : "Iteration: %5lld    Objective     = %20.6f\n",
            static_cast<long long>(sol->itcnt), sol->objval);
  VNTflushchannel(env, env->resch);
}

// Builds one line piece by piece, len marking where the next piece starts, and sends it in a
// single call.
void qp_log_iteration_detail(vntenv *env, vntlp *kkt) {
  log_clock lc(env);
  const lpsoln *sol = kkt->soln;
  if (sol->itcnt == 1)
    msg_print(env->resch, "%s%s", "\nIteration           Objective     ",
              "       In Variable           Out Variable\n");
  char line[160];
  int len = std::snprintf(line, sizeof line, kkt->qpsimplex->phase == 1 ? "%6lld  I" : "%6lld   ",
                          static_cast<long long>(sol->itcnt));
  len += std::snprintf(line + len, sizeof line - size_t(len), std::fabs(sol->objval) < 1e11 ? "%20.6f" : "%20.6e",
                       sol->objval);
  const simplexwork *w = kkt->work;
  const int q = w ? w->entering : -1;
  char name[24] = "";
  if (q >= 0) short_name(env, kkt, q, name);
  len += std::snprintf(line + len, sizeof line - size_t(len), "%23s", name);
  // A basic entering column means a pivot took place, so the leaving column is named; otherwise
  // the column only moved between its bounds.
  if (q >= 0 && sol->varstat[q] == QP_BASIC) {
    char out[24] = "";
    if (w->leaving >= 0) short_name(env, kkt, w->leaving, out);
    std::snprintf(line + len, sizeof line - size_t(len), "%23s\n", out);
  } else {
    std::snprintf(line + len, sizeof line - size_t(len), "%s",
                  q >= 0 && sol->varstat[q] == QP_AT_UPPER ? "    goes to upper bound\n" : "    goes to lower bound\n");
  }
  // Passed through "%s" so that a percent sign in a column name is not read as a format.
  msg_print(env->resch, "%s", line);
}

// Results are largest violations: m[0] and m[1] for primal columns, unscaled and scaled, m[2] and
// m[3] likewise for reduced costs. All four stay zero when a needed record is absent.
void qp_infeasibility_measures(const vntlp *kkt, double *m) {
  m[0] = m[1] = m[2] = m[3] = 0.0;
  const kktlayout *k = qp_kkt_layout(kkt);
  const lpsoln *sol = kkt->soln;
  if (!k || !sol || !kkt->qpsimplex || !sol->xbasic) return;
  const lpdata *d = kkt->lpdata;
  const double *cs = prob_is_scaled(kkt) ? d->colscale : nullptr;
  const int R = d->nrows, E = k->firstrc;
  for (int i = 0; i < R; ++i) {
    const int c = sol->basishead[i];
    const double v = sol->xbasic[i];
    double inf = 0.0;
    bool primal = false;
    if (qp_is_reduced_cost(k, c)) {
      const int j = c - E;
      // A fixed column accepts a reduced cost of either sign, so it cannot violate anything.
      if (d->ub[j] - d->lb[j] < 1e-10) continue;
      const int st = sol->varstat[j];
      // The sign must suit the bound: -0.3 at lower counts as 0.3, while at upper it gives a
      // negative value and is skipped below.
      inf = st == QP_AT_LOWER ? -v : st == QP_AT_UPPER ? v : st == QP_FREE ? std::fabs(v) : 0.0;
    } else if (qp_is_primal(k, c)) {
      primal = true;
      if ((d->lb[c] > -QP_INF && v < d->lb[c]) || (d->ub[c] < QP_INF && v > d->ub[c]))
        inf = std::max(d->lb[c] - v, v - d->ub[c]);
    } else {
      // Basic columns of the remaining kind have no bounds to test.
      continue;
    }
    if (inf <= 0) continue;
    double &unscaled = primal ? m[0] : m[2], &scaled = primal ? m[1] : m[3];
    scaled = std::max(scaled, inf);
    // A small column factor magnifies the violation: 1e-6 with factor 0.001 is 1e-3 unscaled.
    // Without scaling the unscaled slots stay 0 and the scaled ones hold the true values.
    if (cs) unscaled = std::max(unscaled, inf / cs[c]);
  }
}

void qp_check_unscaled_infeasibility(vntenv *env, vntlp *kkt) {
  if (!kkt->qpsimplex || !kkt->soln) return;
  double m[4];
  qp_infeasibility_measures(kkt, m);
  // Testing all four values therefore covers scaled and unscaled problems alike; a status other
  // than optimal is left as it is.
  if (kkt->status == VNT_STAT_OPTIMAL && std::max({m[0], m[1], m[2], m[3]}) > env->gen->EPRHS)
    kkt->status = VNT_STAT_OPTIMAL_INFEAS;
}
