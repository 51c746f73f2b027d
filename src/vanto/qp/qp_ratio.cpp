// Ratio test of the QP simplex: candidates by the limits of the basic
// variables, a two-pass (Harris) choice that prefers the complementary
// leaving variable, shifts of bounds or costs when the step would be
// negative or worsen the objective, and the checks of the chosen pivot.
#include <cmath>

#include "base/env.h"
#include "base/util.h"
#include "factor/lu_record.h"
#include "qp/qp_kernel.h"
#include "simplex/spx_workvec.h"

namespace {

// Entries of alpha up to this size count as zero: they never block, and no ratio is divided by
// them.
constexpr double k_tiny = 1e-13;

}  // namespace

// Fills pos, ratio and mag as parallel compact arrays and returns their length. A basic value
// moves by -a·t·alpha, so the sign of a·alpha decides which bound can block, and infinite bounds
// give no candidate. With a = 1, x = 3 and lo = 1, alpha = 2 gives ratio (3 - 1) / 2 = 1. A value
// already outside its bound gives a negative ratio.
int qp_ratio_candidates(int a, const workvec *alpha, const vntlp *kkt, int32_t *pos, double *ratio, double *mag,
                        double *maxmag, detclock *clock) {
  const lpsoln *sol = kkt->soln;
  int n = 0;
  double big = 0.0;
  if (a == 1 || a == -1) {
    for (int t = 0; t < alpha->count; ++t) {
      const int i = alpha->ind[t];
      const double al = alpha->val[i], lo = sol->blb[i], up = sol->bub[i], x = sol->xbasic[i];
      double r;
      if (a == 1) {
        if (al > k_tiny && lo > -QP_INF)
          r = (x - lo) / al;
        else if (al < -k_tiny && up < QP_INF)
          r = (x - up) / al;
        else
          continue;
      } else {
        if (al > k_tiny && up < QP_INF)
          r = (up - x) / al;
        else if (al < -k_tiny && lo > -QP_INF)
          r = (lo - x) / al;
        else
          continue;
      }
      pos[n] = i, ratio[n] = r, mag[n] = std::fabs(al);
      big = std::fmax(big, mag[n]);
      ++n;
    }
  }
  *maxmag = big;
  detclock_charge(clock, 3 * uint64_t(alpha->count > 0 ? alpha->count : 0) + 1);
  return n;
}

// Returns an index into the candidate arrays, not a basis position, or -1 when no ratio is within
// the limit. With tol 1e-6, ratio 1 at magnitude 0.001 and ratio 1.0005 at magnitude 2 relax to
// 1.001 and 1.0005005; both are within the smaller limit, so the larger pivot wins if c is large.
int qp_ratio_select(const qpratiotest *r, const vntlp *kkt, double *harris, int preferred, detclock *clock, double c,
                    double *weight) {
  double h = 1e75;
  for (int t = 0; t < r->ncand; ++t) h = std::fmin(h, r->ratio[t] + r->tol / r->mag[t]);
  // The limit is kept at zero or above, so candidates with negative ratios still qualify when a
  // basic value is outside its bound by more than the tolerance.
  const double bound = std::fmax(0.0, h);
  *harris = bound;
  const double g = std::fmin(r->tol + c, bound);
  int best = -1;
  double bw = -1.0;
  for (int t = 0; t < r->ncand; ++t) {
    if (!(r->ratio[t] <= g)) continue;
    // The preferred position wins at once, even against larger pivots, but only if its own pivot
    // passes both the absolute and the relative tolerance.
    if (r->pos[t] == preferred && r->mag[t] >= r->pivtol && r->mag[t] >= r->pivtol * r->maxmag) {
      best = t, bw = r->mag[t];
      break;
    }
    const int col = kkt->soln->basishead[r->pos[t]];
    const double w = r->mag[t] * (r->colcount ? double(r->colcount[col]) : 1.0);
    if (w > bw) bw = w, best = t;
  }
  if (weight) *weight = bw;
  detclock_charge(clock, 3 * uint64_t(r->ncand) + 1);
  return best;
}

// Returns 0 for a usable step, 2 when nothing limits it or the pivot is negligible, and
// QP_UNSAFE_PIVOT for a doubtful one. A leavepos of -1 with status 0 means that no basic variable
// leaves.
int qp_ratio_test(vntenv *env, qpratiotest *r, vntlp *kkt, int a, const workvec *alpha, int q, double b, double c) {
  const kktlayout *k = qp_kkt_layout(kkt);
  qpsimplexstate *s = kkt->qpsimplex;
  lpsoln *sol = kkt->soln;
  const lpdata *d = kkt->lpdata;
  const int32_t *cls = kkt->work ? kkt->work->colclass : nullptr;
  detclock *clock = env_clock(env);
  const bool rc = qp_is_reduced_cost_mode(kkt) != 0;
  const bool restoring = s->restoring != 0;
  const int open = s->openpair, E = k->firstrc;
  auto alpha_at = [&](int pos) { return pos >= 0 ? alpha->val[pos] : 0.0; };
  r->leavepos = -1;
  r->step = 0.0;
  r->objchange = 0.0;
  r->harris = 0.0;
  // 1./2. Partner and preferred position.
  double ax, ad;
  int pref = -1, partner = -1;
  double savedlo = 0.0, savedup = 0.0;
  bool replaced = false;
  if (open < 0) {
    partner = s->partnerpos;
    if ((!rc && !restoring) || (rc && restoring)) {
      pref = partner, ax = alpha_at(partner), ad = -1.0;
    } else {
      ad = alpha_at(partner), ax = -1.0;
    }
    // While no pair is open, the partner must block where its violation ends, so one of its bounds
    // is replaced for this test. A partner at -2 with a primal q gets upper bound 0; with a = 1
    // and alpha = -0.5 its ratio is 4.
    if (!restoring && partner >= 0) {
      savedlo = sol->blb[partner], savedup = sol->bub[partner], replaced = true;
      const double x = sol->xbasic[partner];
      if (qp_is_primal(k, q)) {
        if (x >= 0)
          sol->blb[partner] = 0.0;
        else
          sol->bub[partner] = 0.0;
      } else {
        const int j = sol->basishead[partner];
        if (x < s->wlb[j])
          sol->bub[partner] = s->wlb[j];
        else
          sol->blb[partner] = s->wub[j];
      }
    }
  } else {
    const int px = s->bpos[open], pd = s->bpos[E + open];
    ax = alpha_at(px), ad = alpha_at(pd);
    if (rc) {
      pref = ad != 0.0 ? pd : px;
    } else if (px >= 0 && ax != 0.0) {
      pref = px;
      // Without a given direction, take the one that moves the open primal variable towards a
      // finite bound: down for a = 1 and ax > 0 when its lower bound is finite.
      if (a == 0) a = ((ax > 0 && sol->blb[px] > -QP_INF) || (ax < 0 && sol->bub[px] < QP_INF)) ? 1 : -1;
    }
  }
  // Must run before every return that follows the replacement, or the temporary bound would stay
  // in the solution record.
  auto restore = [&] {
    if (replaced) sol->blb[partner] = savedlo, sol->bub[partner] = savedup;
  };
  const double fs = k->firstscale;
  // Objective change along the step, a linear part in b plus a curvature part in ad. With ax = -1,
  // ad = -1, b = -3, a = 1, fs = 1 and t = 2 it is 2 · (-3 + 1) = -4.
  auto H = [&](double t) { return -ax * (a * t) * (b - 0.5 * ad * (a * t)) * fs; };
  auto bound_status = [&] {
    if (d->lb[q] <= -QP_INF && d->ub[q] >= QP_INF) return int(QP_FREE);
    int st = a > 0 ? QP_AT_UPPER : QP_AT_LOWER;
    if (restoring) st = st == QP_AT_UPPER ? QP_AT_LOWER : QP_AT_UPPER;
    return st;
  };
  // 3.
  if (a == 0) {
    restore();
    // A missing direction is accepted as an unlimited step only on a factor without updates.
    if (qp_factor_updates(kkt) > 0) return QP_UNSAFE_PIVOT;
    r->step = 1e75;
    r->leavestat = bound_status();
    return 0;
  }
  // 4.
  r->ncand = qp_ratio_candidates(a, alpha, kkt, r->pos, r->ratio, r->mag, &r->maxmag, clock);
  // Also covers an empty candidate list, whose maxmag is 0. The step is then limited by c alone.
  if (r->maxmag < 1e-9) {
    restore();
    if (c >= 1e75) return 2;
    r->step = c, r->objchange = H(c), r->leavestat = bound_status();
    return 0;
  }
  // 5.-7.
  const double tol = r->tol;
  int idx = -1;
  double t = 0.0, J = 0.0;
  perturbstate &ps = s->perturb;
  // Shifts are at least 10 times shifttol. Phase 1 adds a random factor and has no size limit;
  // other phases refuse amounts above 1000 and count each accepted shift towards shiftlimit.
  auto shift_amount = [&](double amount, bool *refused) {
    amount = std::fmax(10 * s->shifttol, amount);
    *refused = false;
    if (s->phase == 1) {
      amount *= 1 + 0.2 * util_random_double(env);
    } else {
      if (amount > 1000) {
        *refused = true;
        return 0.0;
      }
      ++ps.nshift;
    }
    return amount;
  };
  // Shifts the working cost of reduced cost E + j at basis position pos.
  auto shift_cost = [&](int j, int pos, bool *refused) {
    const double x = sol->xbasic[pos];
    double delta;
    const int pst = sol->varstat[j];
    if (pst == QP_AT_LOWER)
      delta = shift_amount(std::fabs(x), refused);
    else if (pst == QP_AT_UPPER)
      delta = -shift_amount(std::fabs(x), refused);
    else
      delta = -x, *refused = false;
    if (*refused) return;
    // The cost and the basic reduced cost move by the same delta, which keeps the two consistent.
    // A value of -0.02 at a lower bound is raised to at least 0.
    s->wrhs[k->m + j] += delta;
    sol->xbasic[pos] += delta;
    // The reported objective stays consistent through the offset: a column
    // at bound value u moves it by -u delta / 2.
    if (kkt->work && (pst == QP_AT_LOWER || pst == QP_AT_UPPER))
      kkt->work->objoffset -= 0.5 * (pst == QP_AT_LOWER ? s->wlb[j] : s->wub[j]) * delta;
  };
  // Each shift changes the data the choice rests on, so the selection runs again. The guard bounds
  // the passes: 3 candidates allow 10.
  for (int guard = 0; guard < 2 * r->ncand + 4; ++guard) {
    double harris;
    idx = qp_ratio_select(r, kkt, &harris, pref, clock, c, nullptr);
    const bool own = idx >= 0 && (r->pos[idx] == partner ||
                                  (open >= 0 && (r->pos[idx] == s->bpos[open] || r->pos[idx] == s->bpos[E + open])));
    // The limit c ends the step before a foreign candidate, but not before the partner or a member
    // of the open pair.
    if (idx < 0 || (!own && c < harris)) {
      restore();
      r->leavepos = -1, r->step = c, r->objchange = H(c), r->leavestat = bound_status();
      return 0;
    }
    t = r->ratio[idx];
    const int pos = r->pos[idx];
    const int o = sol->basishead[pos];
    // The sign is turned so that a positive J means a worse objective in either mode.
    J = rc ? H(t) : -H(t);
    const bool noshift = !ps.shifting || ps.nshift >= ps.shiftlimit || (cls && cls[o] == QP_CLASS_FIXED);
    // With tol = 1e-6 a step of -5e-6 is accepted, while -2e-5 leads to a shift. When shifting is
    // barred, the loop ends here and the final checks judge the pivot.
    if (noshift || (t >= -10 * tol && J <= 10 * tol && J <= 1e-6)) break;
    const double x = sol->xbasic[pos], lo = sol->blb[pos], up = sol->bub[pos];
    const double al = std::fabs(r->mag[idx]);
    bool refused = false;
    if (x < lo || x > up) {
      if (rc) {
        if (!qp_is_primal(k, o)) break;
        const double amount = shift_amount(x < lo ? lo - x : x - up, &refused);
        if (refused) break;
        if (x < lo)
          sol->blb[pos] -= amount, s->wlb[o] -= amount;
        else
          sol->bub[pos] += amount, s->wub[o] += amount;
      } else {
        if (!qp_is_reduced_cost(k, o)) break;
        shift_cost(o - E, pos, &refused);
        if (refused) break;
      }
      // The basic value moves by -a t alpha: down towards lo, up towards up.
      const double xn = sol->xbasic[pos];
      const bool down = a * alpha->val[pos] > 0;
      // Only this ratio is recomputed, from the shifted value or bound; it is now no longer
      // negative apart from rounding.
      r->ratio[idx] = down ? (xn - sol->blb[pos]) / al : (sol->bub[pos] - xn) / al;
    } else {
      if (rc || open < 0) break;
      const int pd = s->bpos[E + open];
      if (pd < 0) break;
      shift_cost(open, pd, &refused);
      if (refused) break;
      // With b at zero only the curvature term of H remains for the next pass.
      b = 0.0;
    }
  }
  restore();
  // 8.
  const int pos = r->pos[idx];
  const double al = std::fabs(alpha->val[pos]);
  double M = r->maxmag;
  int status;
  // maxmag covers candidates only, so a doubtful pivot is measured against the whole column. A
  // pivot of 0.05 beside an entry of 1e8 has relative size 5e-10 and is reported unsafe.
  if (J > 100 || al < 0.1 || M < 0.1) {
    double all = 0.0;
    for (int u = 0; u < alpha->count; ++u) all = std::fmax(all, std::fabs(alpha->val[alpha->ind[u]]));
    detclock_charge(clock, uint64_t(alpha->count) + 1);
    if (all > 0 && M / all < 1e-13) return 2;
    M = all;
  }
  status = (al >= 1e-8 && al / M >= 1e-8 && J <= 1e-6 && J <= 10 * tol && t >= -10 * tol) ? 0 : QP_UNSAFE_PIVOT;
  r->leavepos = pos;
  r->step = t;
  r->objchange = H(t);
  // 9.
  const int o = sol->basishead[pos];
  if (qp_is_primal(k, o)) {
    const double h = a * alpha->val[pos];
    r->leavestat = (rc ? h <= 0 : h > 0) ? QP_AT_UPPER : QP_AT_LOWER;
  } else {
    r->leavestat = QP_FREE;
  }
  return status;
}
