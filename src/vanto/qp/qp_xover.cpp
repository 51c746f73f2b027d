// The QP crossover: every superbasic variable of the start (a primal column
// strictly between or beyond its bounds, or a nonbasic reduced cost with a
// nonzero value) is driven to a bound or to zero (a push) or into the basis
// (an exchange) by steps of the QP simplex on the KKT problem. A step that
// opens a complementary pair is followed by steps that close it again; a
// pair that will not close is closed by force and its superbasic is left
// for the QP simplex. Also the crossover's forms of the pivot, the ratio
// test and the basis update, and the limits of the basic variables.
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "factor/lu_record.h"
#include "factor/lu_update.h"
#include "factor/lu_view.h"
#include "problem/prob_records.h"
#include "qp/qp_cross.h"
#include "qp/qp_kernel.h"
#include "qp/qp_simplex.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_sbset.h"
#include "simplex/spx_tol.h"
#include "simplex/spx_workvec.h"
#include "vanto/vanto.h"

namespace {

// Bounds the steps close_pair spends on one open pair before it closes the pair by force.
constexpr int PAIR_ITERATIONS = 201;
// Smallest pivot close_pair accepts, applied by the ratio test to the pivot itself and to its size
// relative to the largest entry.
constexpr double PIVOT_MIN = 1e-8;

// Gives 0 both for a column that is not in the list and for one listed with value 0; listed()
// tells the two apart.
double listed_value(const vntlp *kkt, int j) {
  const sbset *sb = kkt->soln->sbcols;
  if (!sb) return 0.0;
  const int p = spx_sbset_find(sb, j);
  return p >= 0 ? sb->val[p] : 0.0;
}

bool listed(const vntlp *kkt, int j) { return kkt->soln->sbcols && spx_sbset_find(kkt->soln->sbcols, j) >= 0; }

void set_unbounded(vntlp *kkt) {
  kkt->status = VNT_STAT_UNBOUNDED;
  qp_set_feasibility_flags(kkt->soln, 1, 0);
}

// Refactors the basis as it stands and solves the basic values again:
// 0, 1256 (singular) or an error.
int refactor_here(vntenv *env, vntlp *kkt) {
  // The order matters: the basic values are solved with the new factor, and the pricing data is
  // renewed after them. A failed factorization returns before either, so the old values are still
  // in place.
  const int st = qp_factor_kkt_basis(env, kkt);
  if (st == ERR_BASIS_REPAIRED) return QP_BASIS_SINGULAR;
  if (st) return st;
  qp_solve_basic_values(env, kkt);
  qp_pricing_after_factor(env, kkt);
  return 0;
}

// The basis update of a crossover step; leavepos -1 moves the entering
// column q by its own range. Counts the push or the exchange.
int mqpbaseupd(double c, double v, vntenv *env, vntlp *kkt, int pi, int leavestat, int q, const double *objchange,
               const workvec *alpha, char letter) {
  (void)objchange;
  (void)c;
  (void)letter;
  // Order of the update: test the pivot, compute the step, record the exchange, track the open
  // pair, update the factor, move the basic values, then renew the limits and the objective. Later
  // steps read the statuses and positions recorded by the earlier ones.
  qpsimplexstate *s = kkt->qpsimplex;
  const kktlayout *k = qp_kkt_layout(kkt);
  lpsoln *sol = kkt->soln;
  simplexwork *w = kkt->work;
  int32_t *stat = sol->varstat;
  detclock *clock = env_clock(env);
  const int E = k->firstrc;
  const bool bound_move = pi < 0;
  const int r = bound_move ? -1 : sol->basishead[pi];
  // When the entering column replaces its own partner, the pair stays complementary and no pair
  // opens.
  const bool comp = !bound_move && r == qp_partner(k, q);
  const double apiv = bound_move ? 1.0 : alpha->val[pi];
  // The pivot is tested before the counts, statuses and positions below are touched, so a refusal
  // leaves them as they were.
  if (!bound_move)
    if (int cs = qp_test_update_pivot(env, kkt, pi, q, apiv)) return cs;
  if (w) w->entering = q, w->leaving = r, w->leavepos = pi;
  const int oldstat = stat[q];
  double x = oldstat == QP_AT_LOWER ? s->wlb[q] : oldstat == QP_AT_UPPER ? s->wub[q] : v;
  double theta;
  // theta is the amount by which the entering column decreases, so the basic values change by
  // +theta * alpha. A push from 5 to a lower bound of 2 has theta = 3. An exchange with basic
  // value 4, target 0 and pivot 2 has theta = -2, and the entering value rises by 2.
  if (bound_move) {
    const double target = leavestat == QP_AT_UPPER ? s->wub[q] : leavestat == QP_AT_LOWER ? s->wlb[q] : 0.0;
    theta = x - target;
    ++(q < E ? sol->crossppush : sol->crossdpush);
  } else {
    const double target = leavestat == QP_AT_LOWER ? s->wlb[r] : leavestat == QP_AT_UPPER ? s->wub[r] : 0.0;
    theta = (target - sol->xbasic[pi]) / apiv;
    x -= theta;
    ++(q < E ? sol->crosspexch : sol->crossdexch);
  }
  s->ftrannz += alpha ? alpha->count : 0;
  // A column that leaves status 3 keeps no recorded value.
  if (oldstat == QP_FREE && listed(kkt, q)) spx_sbset_put(sol->sbcols, q, clock, 0.0);
  qp_record_exchange(kkt, pi, q, leavestat);
  // The open pair and the limits.
  if (!bound_move) {
    // The open pair is stored as the index of its primal column, whichever member entered: with E
    // = 10, an entering reduced cost 13 gives openpair 3.
    if (s->openpair < 0 && !comp) {
      s->openpair = qp_is_primal(k, q) ? q : q - E;
      if (qp_is_primal(k, q)) {
        // The reduced cost of the new open pair may move up to zero but not across it, so zero
        // becomes the limit on the far side of its present value.
        const int pp = s->bpos[E + q];
        if (pp >= 0) {
          if (sol->xbasic[pp] < 0)
            sol->bub[pp] = 0.0;
          else
            sol->blb[pp] = 0.0;
        }
      }
    } else if (s->openpair >= 0 && (r == s->openpair || r == E + s->openpair)) {
      // Either member leaving the basis closes the pair.
      s->openpair = -1;
    }
  }
  // LU update.
  bool refactored = false;
  if (!bound_move) {
    if (const int st = qp_update_kkt_factor(env, kkt, pi, q, r, apiv)) {
      qp_clear_spikes(kkt);
      return st == ERR_BASIS_REPAIRED ? QP_BASIS_SINGULAR : st;
    }
    // An update count of zero straight after an update is taken as a refactorization; the step by
    // theta and the write of the entering value are then skipped.
    refactored = qp_factor_updates(kkt) == 0;
  }
  if (!refactored) {
    // ind lists the rows of the nonzeros and val is indexed by row. Row pi goes through this loop
    // as well, which brings it to the leaving variable's target, so the entering value must be
    // written after the loop.
    if (alpha)
      for (int t = 0; t < alpha->count; ++t) sol->xbasic[alpha->ind[t]] += theta * alpha->val[alpha->ind[t]];
    if (!bound_move) sol->xbasic[pi] = x;
  }
  if (!bound_move) {
    // Row pi now holds the entering column, so the limits of the variable that left no longer
    // apply to it.
    qp_crossover_set_basic_limits(kkt, pi, pi, clock);
    // The limits of the pair's reduced cost are set again, because the step above may have changed
    // its value and with it the side of zero it lies on.
    if (qp_is_primal(k, q) && s->openpair == q) {
      const int pp = s->bpos[E + q];
      if (pp >= 0) {
        if (sol->xbasic[pp] < 0)
          sol->blb[pp] = -QP_INF, sol->bub[pp] = 0.0;
        else
          sol->blb[pp] = 0.0, sol->bub[pp] = QP_INF;
      }
    }
    if (qp_is_reduced_cost(k, q)) {
      const double e = env->gen->EPOPT;
      // A reduced cost that enters outside its limits by at least the optimality tolerance gets no
      // limits, so it does not block later steps as an already violated row.
      if (sol->xbasic[pi] <= sol->blb[pi] - e || sol->xbasic[pi] >= sol->bub[pi] + e)
        sol->blb[pi] = -QP_INF, sol->bub[pi] = QP_INF;
    }
  } else if (qp_is_primal(k, q) && s->bpos[E + q] >= 0) {
    // The push may have changed the status of q, and the sign allowed for its basic reduced cost
    // follows that status.
    qp_crossover_set_basic_limits(kkt, s->bpos[E + q], s->bpos[E + q], clock);
  }
  sol->objval = qp_basic_objective(kkt, clock);
  qp_clear_spikes(kkt);
  detclock_charge(clock, 2 * uint64_t(alpha ? alpha->count : 0) + 8);
  return 0;
}

// One crossover step of the entering column of the work record: 0, 2
// (KKT status unbounded), 9003 or an error.
int qp_crossover_pivot(vntenv *env, vntlp *kkt, int final, double *objchange) {
  // Used by close_pair for each closing step. It finds the direction and the range of the entering
  // column itself, then lets the ratio test choose the leaving row and mqpbaseupd carry the step
  // out.
  qpsimplexstate *s = kkt->qpsimplex;
  simplexwork *w = kkt->work;
  lpsoln *sol = kkt->soln;
  const kktlayout *k = qp_kkt_layout(kkt);
  const int q = w->entering;
  *objchange = 0.0;
  int dir = 0;
  const double value = qp_candidate_value(kkt, q, s->partnerpos, &dir);
  const double lb = s->wlb[q], ub = s->wub[q];
  double v = 0.0;
  const bool free3 = sol->varstat[q] == QP_FREE;
  if (free3) {
    v = listed_value(kkt, q);
    if (qp_is_primal(k, q)) {
      const bool finite = lb > -QP_INF || ub < QP_INF;
      // A superbasic primal column heads for the nearer bound: with bounds 0 and 10, a value of 3
      // goes down since 3 < 7. Without finite bounds it heads for zero.
      dir = (finite && v - lb < ub - v) || (!finite && v >= 0) ? -1 : 1;
    }
  }
  // Cleared before the first possible return, because close_pair reads leavepos after a failure to
  // learn whether a leaving row was found.
  s->ratio->leavepos = -1;
  // The pricing tolerance applies only while no pair is open; a step that serves to close a pair
  // is tried however small its candidate value is.
  if (s->openpair < 0 && !s->restoring && value < s->pricetol) return QP_UNSAFE_PIVOT;
  workvec *alpha = &s->alpha;
  if (int st = qp_ftran_column(env, kkt, q, alpha)) return st;
  double c = 1e75;
  if (free3 && qp_is_primal(k, q))
    c = dir > 0 ? ub - v : v - lb;
  else if (lb > -QP_INF && ub < QP_INF)
    c = ub - lb;
  // The ratio test knows an unlimited range by the value 1e75, so a range of QP_INF or more is
  // raised to it.
  if (c >= QP_INF) c = 1e75;
  qpratiotest *r = s->ratio;
  r->tol = s->shifttol;
  double b = 0.0;
  if (s->openpair >= 0) {
    // b is the reduced cost from which the ratio test computes the objective change: that of the
    // open pair if there is one, otherwise the partner's.
    const int pd = s->bpos[k->firstrc + s->openpair];
    b = pd >= 0 ? sol->xbasic[pd] : 0.0;
  } else if (qp_is_reduced_cost_mode(kkt)) {
    b = s->partnerpos >= 0 ? sol->xbasic[s->partnerpos] : 0.0;
  }
  int st = qp_crossover_ratio_test(b, c, env, r, kkt, dir, alpha, q);
  w->leavepos = r->leavepos;
  *objchange = r->objchange;
  // With final set, a pivot the ratio test calls unsafe is used all the same, though the pivot
  // test inside mqpbaseupd can still refuse it.
  if (st == 0 || (st == QP_UNSAFE_PIVOT && final)) {
    const char letter = dir > 0 ? 'I' : 'D';
    const double oc = r->objchange;
    st = mqpbaseupd(c, free3 ? v : 0.0, env, kkt, r->leavepos, r->leavestat, q, &oc, alpha, letter);
  } else if (st == 2) {
    set_unbounded(kkt);
  }
  if (st) qp_clear_spikes(kkt);
  return st;
}

// Moves superbasic j of the work record in direction letter: 0, 2 (no
// limit), 9003 or an error.
int qp_crossover_move_superbasic(double v, vntenv *env, vntlp *kkt, char letter, double *step) {
  // The caller must already have set the entering column, partnerpos and s->alpha for j. Unlike
  // qp_crossover_pivot, the direction is given and no column is solved here.
  qpsimplexstate *s = kkt->qpsimplex;
  simplexwork *w = kkt->work;
  lpsoln *sol = kkt->soln;
  const kktlayout *k = qp_kkt_layout(kkt);
  const int j = w->entering;
  double c;
  // c is the distance to the goal: zero for a reduced cost or a primal column without bounds, the
  // bound in the chosen direction otherwise. A reduced cost of -2 has c = 2; a column at 3 with
  // lower bound 1 going down also has c = 2.
  if (!qp_is_primal(k, j)) {
    c = std::fabs(v);
  } else if (s->wlb[j] <= -QP_INF && s->wub[j] >= QP_INF) {
    c = letter == 'D' ? (v > 0 ? v : 0.0) : (v < 0 ? -v : 0.0);
  } else {
    c = letter == 'D' ? v - s->wlb[j] : s->wub[j] - v;
  }
  if (c >= QP_INF) c = 1e75;
  // A superbasic may start beyond the bound it is heading for, which makes the distance negative.
  if (c < 0) c = 0.0;
  qpratiotest *r = s->ratio;
  r->tol = s->shifttol;
  const double b = s->partnerpos >= 0 ? sol->xbasic[s->partnerpos] : 0.0;
  int st = qp_crossover_ratio_test(b, c, env, r, kkt, letter == 'D' ? -1 : 1, &s->alpha, j);
  w->leavepos = r->leavepos;
  if (st == 0) {
    *step = r->step;
    const double oc = r->objchange;
    st = mqpbaseupd(c, v, env, kkt, r->leavepos, r->leavestat, j, &oc, &s->alpha, letter);
  } else if (st == 2) {
    set_unbounded(kkt);
  }
  if (st) qp_clear_spikes(kkt);
  return st;
}

// The first primal column whose pair has both members nonbasic (the last
// one with last set), or -1.
int open_candidate(const vntlp *kkt, bool last) {
  // Status 3 counts as nonbasic here, so the result can be a column that is itself superbasic.
  const kktlayout *k = qp_kkt_layout(kkt);
  const int32_t *stat = kkt->soln->varstat;
  if (last) {
    for (int p = k->nprimal - 1; p >= 0; --p)
      if (stat[p] != QP_BASIC && stat[k->firstrc + p] != QP_BASIC) return p;
    return -1;
  }
  for (int p = 0; p < k->nprimal; ++p)
    if (stat[p] != QP_BASIC && stat[k->firstrc + p] != QP_BASIC) return p;
  return -1;
}

// State shared by the helpers during one qp_crossover call. When interrupted is set, finish keeps
// the KKT status as the stop reason instead of clearing it.
struct xctx {
  vntenv *env;
  vntlp *lp;
  vntlp *kkt;
  double start, lastreport;
  int64_t skips = 0;
  bool interrupted = false;
};

void progress_report(xctx &x, int pos) {
  vntenv *env = x.env;
  if (!env->gen->SIMDISPLAY || pos <= 0) return;
  const double now = util_time(env);
  // Reports are at least 10 seconds apart, which also limits how often the infeasibilities are
  // computed.
  if (now - x.lastreport < 10) return;
  x.lastreport = now;
  double p = 0, d = 0;
  qp_kkt_max_infeasibilities(env, x.kkt, &p, &d, 0.0);
  msg_print(env->resch, "   Elapsed crossover time = %7.2f sec. ", now - x.start);
  msg_print(env->resch, "(%lld Superbasics left)\n", static_cast<long long>(pos));
  msg_print(env->resch, "     Infeasibility: ");
  msg_print(env->resch, "   Primal %15.8e  ", p);
  msg_print(env->resch, "   Dual %15.8e\n", d);
  VNTflushchannel(env, env->resch);
}

// The callback under PRIMAL_CROSSOVER: 13 when it asks to stop, else the
// abort test's result.
int callback(xctx &x) { return cb_call_lp(x.env, x.lp, VNT_CALLBACK_PRIMAL_CROSSOVER); }

// Skips the superbasic at the last position: it moves to the front part of
// the set that is left for the QP simplex.
void skip_last(xctx &x, int *skipped) {
  // Positions 0 to skipped - 1 hold the skipped superbasics, and the main loop works from the end
  // down to them. With 5 entries and skipped = 1, positions 4 and 1 change places and skipped
  // becomes 2; the entry that was at 1 is now last and is handled next.
  sbset *sb = x.kkt->soln->sbcols;
  spx_sbset_swap(sb, sb->count - 1, *skipped);
  ++*skipped;
  ++x.skips;
  // The failed move may have left the status unbounded, which must not carry over to the next
  // superbasic.
  x.kkt->status = 0;
}

// Closes the open pair by force: its reduced cost leaves as a superbasic
// with its value (it takes the last list position), the reduced cost of a
// fully nonbasic pair takes its place, and the basis is refactored.
// 0, 1256 or an error.
int forced_close(xctx &x) {
  vntlp *kkt = x.kkt;
  qpsimplexstate *s = kkt->qpsimplex;
  lpsoln *sol = kkt->soln;
  const kktlayout *k = qp_kkt_layout(kkt);
  const int E = k->firstrc, p = s->openpair;
  if (p < 0) return 0;
  const int pd = s->bpos[E + p];
  // Taking one reduced cost out of the basis needs another to fill its row, and a pair with both
  // members nonbasic can supply one without becoming open.
  const int other = open_candidate(kkt, true);
  if (pd < 0 || other < 0) {
    // No fully nonbasic pair to trade with: refactor and look again.
    if (int st = refactor_here(x.env, kkt)) return st;
    if (s->openpair < 0) return 0;
    if (s->bpos[E + s->openpair] < 0 || open_candidate(kkt, true) < 0) return QP_BASIS_SINGULAR;
    // Both conditions of the branch above have just been ruled out, so the second call goes
    // straight to the trade and the recursion ends there.
    return forced_close(x);
  }
  sbset *sb = sol->sbcols;
  // The value has to be read now, since row pd is given to another variable and the basic values
  // are solved again below.
  const double dv = sol->xbasic[pd];
  const int last = sb->count - 1;
  if (last >= 0) {
    spx_sbset_remove_at(sb, last);
  }
  if (int st = spx_sbset_put(sb, E + p, env_clock(x.env), dv)) return st;
  sol->varstat[E + p] = QP_FREE;
  s->bpos[E + p] = -1;
  // basishead and bpos must stay inverse to each other. With E = 10, p = 2, other = 7 and pd = 4,
  // basishead[4] changes from 12 to 17, bpos[12] becomes -1 and bpos[17] becomes 4.
  sol->varstat[E + other] = QP_BASIC;
  sol->basishead[pd] = E + other;
  s->bpos[E + other] = pd;
  // Cleared before the limits are set at the end, which would otherwise still give this pair the
  // special rule for an open one.
  s->openpair = -1;
  // The factor belongs to the basis before the trade, so it is dropped and built afresh rather
  // than updated.
  lu_lpview view;
  view.factor = kkt->factor;
  if (view.factor) lu_discard_factor(&view);
  const int st = refactor_here(x.env, kkt);
  if (st) return st;
  // Every row is renewed, because all basic values were solved again and the sign rules depend on
  // openpair and the statuses.
  qp_crossover_set_basic_limits(kkt, 0, kkt->lpdata->nrows - 1, env_clock(x.env));
  return 0;
}

// Steps that close the pair opened by the superbasic's move. 0 when the
// pair closed, 1 when it was closed by force (the superbasic is skipped),
// 2 when the crossover is to stop (interrupted), or an error.
int close_pair(xctx &x, int *skipped) {
  // Each pass picks an entering column and makes one pivot. If the loop ends with the pair still
  // open or the status unbounded, the forced close follows.
  vntenv *env = x.env;
  vntlp *kkt = x.kkt;
  qpsimplexstate *s = kkt->qpsimplex;
  simplexwork *w = kkt->work;
  lpsoln *sol = kkt->soln;
  const kktlayout *k = qp_kkt_layout(kkt);
  detclock *clock = env_clock(env);
  s->phase = 2;
  int limit = 0;
  bool stop = false;
  for (int it = 0; s->openpair >= 0; ++it) {
    if (it >= PAIR_ITERATIONS) break;
    s->restoring = 0;
    // The partner of the variable that left last enters next, which keeps that pair complementary.
    // If there is none or it is already basic, the first pair with both members nonbasic supplies
    // the column, and the mode decides which member.
    int q = s->lastleaving >= 0 ? qp_partner(k, s->lastleaving) : -1;
    if (q < 0 || sol->varstat[q] == QP_BASIC) {
      const int p = open_candidate(kkt, false);
      q = p < 0 ? -1 : qp_is_reduced_cost_mode(kkt) ? k->firstrc + p : p;
    }
    if (q < 0) break;
    // While a pair is open, the ratio test takes its rates from the pair's own rows and not from
    // partnerpos.
    s->partnerpos = -1;
    s->ratio->pivtol = PIVOT_MIN;
    w->entering = q;
    double oc = 0.0;
    int st = qp_crossover_pivot(env, kkt, 0, &oc);
    if (st == QP_UNSAFE_PIVOT) {
      const bool good = s->ratio->leavepos >= 0;
      // No leaving row was found, so the Markowitz threshold is raised, up to about 0.1, to make
      // later factorizations favour stability over sparsity.
      if (!good && w->tol < 0.1) {
        const double before = spx_raise_markowitz(&w->tol);
        if (env->gen->SIMDISPLAY && w->tol - before > 0.01)
          msg_print(env->warnch, "Markowitz threshold set to %g\n", w->tol);
      }
      const int updates = qp_factor_updates(kkt);
      // An unsafe pivot may come from an aged factor. With two or more updates the basis is always
      // refactored, with exactly one about half the time, and the next pass then chooses a column
      // again; with none a refactorization would bring nothing new.
      if (updates > 1 || (updates == 1 && util_random_double(env) > 0.5)) {
        if (int rs = refactor_here(env, kkt)) return rs;
        qp_crossover_set_basic_limits(kkt, 0, kkt->lpdata->nrows - 1, clock);
        st = QP_UNSAFE_PIVOT;
      } else if (!good) {
        set_unbounded(kkt);
        st = 0;
      } else {
        // There is a leaving row and no refactorization was made, so the same column is tried once
        // more with the unsafe pivot allowed.
        w->entering = q;
        st = qp_crossover_pivot(env, kkt, 1, &oc);
      }
    }
    // The unbounded status set above is not accepted while an update is pending: the basis is
    // refactored and the same column tried again. With one update and no leaving row, this is
    // where the step gets its second chance.
    if (st == 0 && kkt->status == VNT_STAT_UNBOUNDED && qp_factor_updates(kkt) > 0) {
      kkt->status = 0;
      sol->pfeas = sol->dfeas = 0;
      if (int rs = refactor_here(env, kkt)) return rs;
      qp_crossover_set_basic_limits(kkt, 0, kkt->lpdata->nrows - 1, clock);
      w->entering = q;
      st = qp_crossover_pivot(env, kkt, 0, &oc);
    }
    if (is_unreported_error(st) && st != QP_UNSAFE_PIVOT) return st;
    if (kkt->status == VNT_STAT_UNBOUNDED) break;
    // The user callback runs on every hundredth step and the plain abort test on the others. Codes
    // of 1000 or more are errors and return at once; smaller nonzero codes are kept in limit until
    // the pair has been closed.
    if ((it + 1) % 100 == 0) {
      const int cb = callback(x);
      if (cb >= 1000) return cb;
      if (cb) {
        limit = cb;
        stop = true;
        break;
      }
    } else if (const int ab = env_check_abort(env)) {
      if (ab >= 1000) return ab;
      limit = ab;
      stop = true;
      break;
    }
    if (s->openpair >= 0) progress_report(x, sol->sbcols->count - 1);
  }
  // An interrupted loop can get here with the pair already closed, and that also returns 0.
  if (s->openpair < 0 && kkt->status != VNT_STAT_UNBOUNDED) return 0;
  // Forced close.
  if (int st = forced_close(x)) return st;
  kkt->status = 0;
  skip_last(x, skipped);
  if (stop) {
    // Stored after skip_last, which sets the status to 0 and would wipe out the stop code.
    kkt->status = limit;
    x.interrupted = true;
    return 2;
  }
  return 1;
}

// End of the crossover on every path: the summary lines, statuses and the
// working data set back to the stored ones.
void finish(xctx &x, int method) {
  // Runs before qp_crossover looks at its result, so the working bounds, right-hand side and
  // method are restored after errors too.
  vntenv *env = x.env;
  vntlp *kkt = x.kkt;
  lpsoln *sol = kkt->soln;
  qpsimplexstate *s = kkt->qpsimplex;
  const lpdata *d = kkt->lpdata;
  if (env->gen->SIMDISPLAY) {
    if (sol->crossppush + sol->crosspexch == 0)
      msg_print(env->resch, "  Primal:  Fixed no variables.\n");
    else
      msg_print(env->resch, "  Primal:  Pushed %lld, exchanged %lld.\n", static_cast<long long>(sol->crossppush),
                static_cast<long long>(sol->crosspexch));
    if (sol->crossdpush + sol->crossdexch == 0)
      msg_print(env->resch, "  Dual  :  Fixed no variables.\n");
    else
      msg_print(env->resch, "  Dual  :  Pushed %lld, exchanged %lld.\n", static_cast<long long>(sol->crossdpush),
                static_cast<long long>(sol->crossdexch));
    VNTflushchannel(env, env->resch);
  }
  if (!x.interrupted) kkt->status = 0;
  // The main loop overwrites the method for each superbasic, so the caller's value is put back.
  sol->method = method;
  // Shifts made by the ratio test live in the working copies and end here. The basic values are
  // not solved again in this function.
  for (int j = 0; j < d->ncols; ++j) s->wlb[j] = d->lb[j], s->wub[j] = d->ub[j];
  for (int i = 0; i < d->nrows; ++i) s->wrhs[i] = d->rhs[i];
  if (kkt->work) {
    kkt->work->objoffset = s->perturb.savedconst;
    // A shifted fixed column is fixed again, and no candidate stays
    // rejected.
    int32_t *cls = kkt->work->colclass;
    for (int j = 0; j < d->ncols; ++j) {
      if (cls[j] == QP_CLASS_REJECTED) cls[j] = QP_CLASS_ORDINARY;
      if (cls[j] != QP_CLASS_EXCLUDED && d->ub[j] - d->lb[j] < 1e-10) cls[j] = QP_CLASS_FIXED;
    }
    s->nrejected = 0;
  }
  sol->pfeas = sol->dfeas = 0;
  s->perturb.nshift = 0;
  s->restoring = 0;
}

// Nonbasic statuses consistent with the stored bounds.
void fix_statuses(vntlp *kkt) {
  // Only primal columns are treated. The tests run in sequence on the same status: a column at
  // lower with bounds -infinity and 5 becomes at upper, and one of status 3 goes to its lower
  // bound if finite, else to its upper. Without finite bounds it ends as status 3.
  const kktlayout *k = qp_kkt_layout(kkt);
  const lpdata *d = kkt->lpdata;
  int32_t *stat = kkt->soln->varstat;
  for (int j = 0; j < k->nprimal; ++j) {
    int32_t &st = stat[j];
    if (st == QP_BASIC) continue;
    const bool lf = d->lb[j] > -QP_INF, uf = d->ub[j] < QP_INF;
    if (st == QP_AT_UPPER && !uf && lf) st = QP_AT_LOWER;
    if (st == QP_AT_LOWER && !lf && uf) st = QP_AT_UPPER;
    if (st == QP_FREE) st = lf ? QP_AT_LOWER : uf ? QP_AT_UPPER : QP_FREE;
    if (!lf && !uf) st = QP_FREE;
  }
}

}  // namespace

// Fills blb and bub, the limits the ratio test works with, for rows first to last. They start as
// the working bounds; a reduced cost gets a sign rule from the status of its primal column. It
// must be called again whenever the basis head, a status or openpair changes for a row.
void qp_crossover_set_basic_limits(vntlp *kkt, int first, int last, detclock *clock) {
  const kktlayout *k = qp_kkt_layout(kkt);
  const qpsimplexstate *s = kkt->qpsimplex;
  lpsoln *sol = kkt->soln;
  const int32_t *cls = kkt->work ? kkt->work->colclass : nullptr;
  const int E = k->firstrc, open = s->openpair;
  const sbset *sb = sol->sbcols;
  for (int i = first; i <= last; ++i) {
    const int c = sol->basishead[i];
    double lo = s->wlb[c], up = s->wub[c];
    if (qp_is_primal(k, c)) {
      // An excluded reduced cost leaves its primal column without limits while that column is
      // basic.
      if (cls && cls[E + c] == QP_CLASS_EXCLUDED) lo = -QP_INF, up = QP_INF;
    } else if (qp_is_reduced_cost(k, c)) {
      const int p = c - E;
      const int st = sol->varstat[p];
      // Fixed columns and listed superbasics put no sign rule on their reduced cost, unless they
      // belong to the open pair. A column at lower with bounds 0 and 4 that is not listed gives
      // its reduced cost the limits 0 and infinity.
      const bool rule = (open >= 0 && p == open) || (s->wlb[p] != s->wub[p] && !(sb && spx_sbset_find(sb, p) >= 0));
      if (rule && st == QP_AT_LOWER) {
        lo = 0.0, up = QP_INF;
      } else if (rule && st == QP_AT_UPPER) {
        lo = -QP_INF, up = 0.0;
      } else if (open >= 0 && p == open && st == QP_BASIC) {
        // The open pair closes when its reduced cost reaches zero from the
        // side it is on.
        if (sol->xbasic[i] >= 0)
          lo = 0.0, up = QP_INF;
        else
          lo = -QP_INF, up = 0.0;
      }
    }
    sol->blb[i] = lo, sol->bub[i] = up;
  }
  detclock_charge(clock, 3 * uint64_t(last >= first ? last - first + 1 : 0) + 1);
}

// Finds how far column q can move in direction a (+1 up, -1 down), where c is its own range and b
// the reduced cost behind the objective change. Returns 0 with leavepos -1 when the range ends the
// step, 0 with a row for an exchange, 2 when nothing limits the move, and QP_UNSAFE_PIVOT for a
// poor pivot.
int qp_crossover_ratio_test(double b, double c, vntenv *env, qpratiotest *r, vntlp *kkt, int a, const workvec *alpha,
                            int q) {
  const kktlayout *k = qp_kkt_layout(kkt);
  qpsimplexstate *s = kkt->qpsimplex;
  lpsoln *sol = kkt->soln;
  const lpdata *d = kkt->lpdata;
  detclock *clock = env_clock(env);
  const bool rc = qp_is_reduced_cost_mode(kkt) != 0;
  const int open = s->openpair, E = k->firstrc;
  auto alpha_at = [&](int pos) { return pos >= 0 ? alpha->val[pos] : 0.0; };
  r->leavepos = -1;
  r->step = 0.0;
  r->objchange = 0.0;
  r->harris = 1e75;
  // ax and ad are the rates of the pair's primal column and reduced cost. A basic variable changes
  // by -alpha * a * t, so the entering column, which changes by a * t, has the rate -1.
  double ax, ad;
  int pref = -1;
  const int partner = open < 0 ? s->partnerpos : -1;
  if (open < 0) {
    pref = partner;
    if (rc)
      ad = alpha_at(partner), ax = -1.0;
    else
      ax = alpha_at(partner), ad = -1.0;
  } else {
    const int px = s->bpos[open], pd = s->bpos[E + open];
    ax = alpha_at(px), ad = alpha_at(pd);
    if (rc) {
      pref = ad != 0.0 ? pd : px;
    } else if (px >= 0 && ax != 0.0) {
      pref = px;
      // Without a given direction, the one that moves the pair's primal column toward a finite
      // limit is taken: for ax > 0 an upward step lowers it, so the lower limit must be finite.
      if (a == 0) a = ((ax > 0 && sol->blb[px] > -QP_INF) || (ax < 0 && sol->bub[px] < QP_INF)) ? 1 : -1;
    }
  }
  // Objective change of a step t: the move of the primal column times the mean reduced cost over
  // the step. With a = 1, ax = ad = -1, b = -2 and t = 1 it is 1 * (-2 + 0.5) = -1.5.
  auto H = [&](double t) { return -ax * (a * t) * (b - 0.5 * ad * (a * t)); };
  // Status q takes when it moves by its own range. A column without bounds and a superbasic
  // reduced cost stay at status 3, for which the update uses zero as the target.
  auto bound_status = [&] {
    if (d->lb[q] <= -QP_INF && d->ub[q] >= QP_INF) return int(QP_FREE);
    if (sol->varstat[q] == QP_FREE && !qp_is_primal(k, q)) return int(QP_FREE);
    return a > 0 ? int(QP_AT_UPPER) : int(QP_AT_LOWER);
  };
  if (a == 0) {
    if (qp_factor_updates(kkt) > 0) return QP_UNSAFE_PIVOT;
    r->step = 1e75;
    r->leavestat = bound_status();
    return 0;
  }
  r->ncand = qp_ratio_candidates(a, alpha, kkt, r->pos, r->ratio, r->mag, &r->maxmag, clock);
  // No candidate row has a usable entry, so only the range of q can end the step.
  if (r->maxmag < 1e-9) {
    if (c >= 1e75) return 2;
    r->step = c, r->objchange = H(c), r->leavestat = bound_status();
    return 0;
  }
  const double tol = r->tol;
  perturbstate &ps = s->perturb;
  int idx = -1;
  double t = 0.0, J = 0.0;
  // A shift changes the ratio of the chosen row, so the selection is repeated. The count is
  // bounded: 3 candidates allow at most 10 passes.
  for (int guard = 0; guard < 2 * r->ncand + 4; ++guard) {
    double harris;
    idx = qp_ratio_select(r, kkt, &harris, pref, clock, c, nullptr);
    r->harris = harris;
    // A row of the pair is kept even if the range c is shorter than the Harris bound; any other
    // row loses to the range in that case.
    const bool own = idx >= 0 && (r->pos[idx] == partner ||
                                  (open >= 0 && (r->pos[idx] == s->bpos[open] || r->pos[idx] == s->bpos[E + open])));
    if (idx < 0 || (!own && c < harris)) {
      r->leavepos = -1, r->step = c, r->objchange = H(c), r->leavestat = bound_status();
      if (c >= 1e75) return 2;
      return 0;
    }
    t = r->ratio[idx];
    J = H(t);
    // The row stands if shifting is off or used up, or if the step is not notably negative and the
    // objective does not notably rise.
    if (!ps.shifting || ps.nshift >= ps.shiftlimit || (t >= -10 * tol && J <= 10 * tol && J <= 1e-6)) break;
    const int pos = r->pos[idx];
    const int o = sol->basishead[pos];
    const double x = sol->xbasic[pos], lo = sol->blb[pos], up = sol->bub[pos];
    // Only a variable already outside its limits is shifted.
    if (!(x < lo || x > up)) break;
    int shifted = 0;
    if (qp_is_primal(k, o))
      shifted = qp_shift_bound_one(&ps, env, kkt, pos, s->phase);
    else if (qp_is_reduced_cost(k, o))
      shifted = qp_shift_cost_one(&ps, env, kkt, pos, s->phase, nullptr);
    if (!shifted) break;
    const double xn = sol->xbasic[pos], al = r->mag[idx];
    // The ratio is measured again from the shifted limit: a value of 2 above a lower limit of 1.5
    // with magnitude 0.5 gives a step of 1. Rounding may leave it slightly negative, hence the cut
    // at zero.
    r->ratio[idx] = x < lo ? (xn - sol->blb[pos]) / al : (sol->bub[pos] - xn) / al;
    if (r->ratio[idx] < 0) r->ratio[idx] = 0.0;
  }
  const int pos = r->pos[idx];
  const double al = std::fabs(alpha->val[pos]);
  double M = r->maxmag;
  // For a large objective change or small entries the pivot is compared with the largest entry of
  // the whole column, not just of the candidates. If the candidates are below 1e-13 of it they are
  // treated as noise and the step as unlimited.
  if (J > 100 || al < 0.1 || M < 0.1) {
    double all = 0.0;
    for (int u = 0; u < alpha->count; ++u) all = std::fmax(all, std::fabs(alpha->val[alpha->ind[u]]));
    detclock_charge(clock, uint64_t(alpha->count) + 1);
    if (all > 0 && M / all < 1e-13) return 2;
    M = all;
  }
  // The pivot must pass in absolute and in relative size: with a tolerance of 1e-8, a pivot of
  // 1e-3 beside an entry of 1e6 has the ratio 1e-9 and is unsafe.
  const int status = (al >= r->pivtol && al / M >= r->pivtol && t >= -10 * tol) ? 0 : QP_UNSAFE_PIVOT;
  // The results are filled in for an unsafe pivot too, since a final call of qp_crossover_pivot
  // goes on to use them.
  r->leavepos = pos;
  r->step = t;
  r->objchange = H(t);
  // A primal column leaves at the bound it moves toward, the lower one when a * alpha is positive
  // because it then decreases. A reduced cost leaves with status 3, that is, at zero.
  const int o = sol->basishead[pos];
  if (qp_is_primal(k, o))
    r->leavestat = a * alpha->val[pos] > 0 ? QP_AT_LOWER : QP_AT_UPPER;
  else
    r->leavestat = QP_FREE;
  return status;
}

// Takes superbasics from the end of the list, moves each one, closes any pair this opens, and then
// removes or skips it. Afterwards the basis is refactored if needed and the working data restored.
// An interruption returns 0 with *interrupted set and the reason in the KKT status.
int qp_crossover(vntenv *env, vntlp *lp, vntlp *kkt, int *interrupted) {
  qpsimplexstate *s = kkt->qpsimplex;
  simplexwork *w = kkt->work;
  lpsoln *sol = kkt->soln;
  const kktlayout *k = qp_kkt_layout(kkt);
  detclock *clock = env_clock(env);
  sbset *sb = sol->sbcols;
  // Saved because the loop sets sol->method to 1 or 2 for each superbasic; finish restores it.
  const int method = sol->method;
  s->openpair = -1;
  s->phase = 2;
  *interrupted = 0;
  xctx x{env, lp, kkt, util_time(env), util_time(env)};
  x.lastreport = x.start;
  if (env->gen->SIMDISPLAY) {
    msg_print(env->resch, "\nQP crossover.\n");
    if (sb && sb->count == 1)
      msg_print(env->resch, "  Primal and Dual:  Fixing 1 variable.\n");
    else if (sb && sb->count > 1)
      msg_print(env->resch, "  Primal and Dual:  Fixing %lld variables.\n", static_cast<long long>(sb->count));
    VNTflushchannel(env, env->resch);
  }
  int result = 0;
  int skipped = 0;
  // Each pass removes an entry or adds one to the skipped part, so the loop ends when only skipped
  // ones remain.
  while (sb && sb->count > skipped) {
    const int pos = sb->count - 1;
    // Callback and abort test.
    {
      const int ab = (pos - x.skips) % 100 == 0 ? callback(x) : env_check_abort(env);
      if (ab >= 1000) {
        result = ab;
        x.interrupted = true;
        break;
      }
      if (ab) {
        kkt->status = ab;
        x.interrupted = true;
        break;
      }
    }
    const int j = sb->elem[pos];
    const double v = sb->val[pos];
    if (sol->varstat[j] != QP_FREE || (!qp_is_primal(k, j) && v == 0.0)) {
      // Resolved by an earlier step, or nothing left to move.
      spx_sbset_remove_at(sb, pos);
      continue;
    }
    const int partner = qp_partner(k, j);
    // Must be set before the move, which reads the partner's value through it.
    s->partnerpos = partner >= 0 ? s->bpos[partner] : -1;
    w->entering = j;
    w->leavepos = -1;
    if (int st = qp_ftran_column(env, kkt, j, &s->alpha)) {
      result = st;
      break;
    }
    // Direction, and whether the other one may be tried after a failure
    // (decided afresh for every superbasic).
    char letter;
    bool retry = false;
    if (qp_is_primal(k, j)) {
      sol->method = 1;
      // A primal column goes against the sign of its reduced cost, down for d > 0, so that the
      // objective falls. When |d| is below the optimality tolerance either direction will do, so
      // the nearer bound is tried first and the other one after a failure.
      const double d = s->partnerpos >= 0 ? sol->xbasic[s->partnerpos] : 0.0;
      const double lb = s->wlb[j], ub = s->wub[j];
      if (std::fabs(d) >= env->gen->EPOPT) {
        letter = d > 0 ? 'D' : 'I';
      } else {
        if (lb > -QP_INF || ub < QP_INF)
          letter = v - lb < ub - v ? 'D' : 'I';
        else
          letter = v < 0 ? 'I' : 'D';
        retry = true;
      }
    } else {
      sol->method = 2;
      // A reduced cost can only usefully move toward zero, so there is no second direction.
      letter = v > 0 ? 'D' : 'I';
    }
    // A column heading for its lower bound needs a reduced cost of at least 0 there, and one
    // heading for its upper bound at most 0. The limits are set ahead of the move so that the
    // ratio test stops the partner at zero.
    auto partner_limits = [&](char l) {
      if (!qp_is_primal(k, j) || s->partnerpos < 0) return;
      if (l == 'D')
        sol->blb[s->partnerpos] = 0.0, sol->bub[s->partnerpos] = QP_INF;
      else
        sol->blb[s->partnerpos] = -QP_INF, sol->bub[s->partnerpos] = 0.0;
    };
    partner_limits(letter);
    double step = 0.0;
    int st = qp_crossover_move_superbasic(v, env, kkt, letter, &step);
    if (retry && st != 0 && (st == QP_UNSAFE_PIVOT || !is_unreported_error(st))) {
      kkt->status = 0;
      w->leavepos = -1;
      letter = letter == 'D' ? 'I' : 'D';
      partner_limits(letter);
      // The failed move cleared the spikes, so the column is solved again before the second
      // attempt.
      if (int fs = qp_ftran_column(env, kkt, j, &s->alpha)) {
        result = fs;
        break;
      }
      st = qp_crossover_move_superbasic(v, env, kkt, letter, &step);
    }
    if (is_unreported_error(st) && st != QP_UNSAFE_PIVOT) {
      result = st;
      break;
    }
    if (st == 0 && s->openpair >= 0) {
      const int cp = close_pair(x, &skipped);
      if (cp >= 1000) {
        result = cp;
        break;
      }
      if (cp == 2) break;
      // close_pair has already put the superbasic among the skipped ones, so the removal below
      // must not run.
      if (cp == 1) continue;
    }
    if (st == 0) {
      // Pushed or exchanged: the superbasic is resolved.
      if (sb->count - 1 == pos && sb->elem[pos] == j) spx_sbset_remove_at(sb, pos);
      // Replaces the limits chosen for the direction of the move by those that follow from the
      // statuses now reached.
      if (s->partnerpos >= 0) qp_crossover_set_basic_limits(kkt, s->partnerpos, s->partnerpos, clock);
    } else {
      if (s->partnerpos >= 0) qp_crossover_set_basic_limits(kkt, s->partnerpos, s->partnerpos, clock);
      skip_last(x, &skipped);
    }
    progress_report(x, sb->count - 1);
  }
  // The caller gets a fresh factor, built only if updates have piled up since the last one.
  if (result == 0 && qp_factor_updates(kkt) > 0) {
    const int st = qp_factor_kkt_basis(env, kkt);
    result = st == ERR_BASIS_REPAIRED ? QP_BASIS_SINGULAR : st;
  }
  finish(x, method);
  // An unlimited or unsafe step is no error for the crossover as a whole.
  if (result == 2 || result == QP_UNSAFE_PIVOT) result = 0;
  *interrupted = x.interrupted ? 1 : 0;
  // Recovery from a singular basis: the superbasics are dropped, a new start basis is made and its
  // statuses are copied to ckstat. Any interruption is cancelled too, and the call reports
  // success.
  if (result == QP_BASIS_SINGULAR) {
    msg_print(env->warnch, "Warning: Crossover terminates with a singular basis.\n");
    kkt->status = 0;
    if (sb) spx_sbset_clear(sb, clock);
    // A fresh start basis of the method; the loop factors it.
    qp_start_basis(env, lp, kkt, sol->varstat, sol->basishead, 0, 0);
    for (int j = 0; j < s->nprimal; ++j) s->ckstat[j] = sol->varstat[j];
    *interrupted = 0;
    return 0;
  }
  if (result) return result;
  // Runs after finish and works from the stored bounds, so no shift can influence the final
  // statuses.
  fix_statuses(kkt);
  return 0;
}
