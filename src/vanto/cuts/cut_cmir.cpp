// Complemented mixed-integer rounding: variable upper bounds and simple
// bounds bring the base row to non-negative variables, a short list of
// divisors (each with at most one complementation) is scored by the
// efficacy of the MIR inequality on the fractional integer variables, the
// best is improved by further complementations, and the cut is written back
// in the row's own variables.
#include <cmath>

#include "base/util_sort.h"
#include "cuts/cut_gen.h"

namespace {

constexpr int32_t MAX_DIVISORS = 100;

// A fractional part up to f0 is rounded away, a larger one is scaled: with f0 = 0.5, 2.25 gives 2
// and 2.75 gives 2 + 0.25 / 0.5 = 2.5. Needs f0 below 1.
double mir_f(double z, double f0) {
  double fl = std::floor(z);
  return fl + std::fmax(0.0, z - fl - f0) / (1.0 - f0);
}

bool mir_finite(double v) { return std::fabs(v) < CUT_MIR_INF; }

// Holds w by reference, so a complementation applied to w shows up in the next score. The rhs is
// not held and must be passed in step with it.
struct scorer {
  const cutgen::workrow &w;
  const sepworkspace *ws;
  const int32_t *cand;
  int32_t ncand;
  double sstar;
  detclock *clock;

  // Q and W of divisor delta with rhs beta'; entry j (or -1) is complemented
  // for this trial (candidates: negated coefficient, complemented value;
  // others: one extra term -a_j at its range).
  void score(double delta, double beta, int32_t j, double *Q, double *W) const {
    // beta already includes the shift for complementing j, and j is a position in w, not a column.
    double f0 = cutgen::frac(beta / delta);
    double q = 0.0, s2 = 0.0;
    bool jcand = false;
    for (int32_t c = 0; c < ncand; ++c) {
      int32_t k = cand[c];
      double a = w.coef[k], xv = w.xw[k];
      if (k == j) {
        double range = ws->ub[w.col[k]] - ws->lb[w.col[k]];
        a = -a;
        xv = range - xv;
        jcand = true;
      }
      double F = mir_f(a / delta, f0);
      q += F * xv;
      s2 += F * F;
    }
    // Entries outside cand count as zero in the sum, so one of them contributes only when
    // complemented, which puts it at its full range.
    if (j >= 0 && !jcand) {
      double range = ws->ub[w.col[j]] - ws->lb[w.col[j]];
      double F = mir_f(-w.coef[j] / delta, f0);
      q += F * range;
      s2 += F * F;
    }
    *Q = q - std::floor(beta / delta) - sstar / (delta * (1.0 - f0));
    *W = s2;
    detclock_charge(clock, uint64_t(3 * ncand + 2));
  }
};

}  // namespace

int32_t cutgen::mir_divisors(double *v, int32_t n, detclock *clock) {
  util_sort_double_desc(n, v, clock);
  int32_t kept = 0;
  double prev = 0.0;
  for (int32_t c = 0; c < n && kept < MAX_DIVISORS; ++c) {
    double cur = v[c];
    if (cur < 1e-6) break;
    // A run of close values collapses to its first member: of 1.0, 0.99994 and 0.99988 only 1.0
    // stays, though the ends differ by more than 1e-4.
    bool keepv = c == 0 || cur < prev - 1e-4;  // predecessor in sorted order
    prev = cur;
    if (keepv) v[kept++] = cur;
  }
  return kept;
}

// A return of 0 does not mean a cut was found: the early exits leave out empty and the violation
// at 0. delta is set as soon as a divisor wins, even if the cut is dropped later.
int cut_gen_cmir(sepworkspace *ws, const cutrow *base, const double *x, cutrow *out, double *delta, double *violation,
                 double ratio, double minfrac, double tol, detclock *clock) {
  if (delta) *delta = 0.0;
  if (violation) *violation = 0.0;
  cut_row_clear(out, clock);
  int st = cut_workspace_reserve(ws, 0, 0, CUTWS_MIR);
  if (st) return st;
  cutgen::workrow w = cutgen::work_arrays(ws);
  cutgen::build_vub_row(
      ws, base, x, w,
      [&](int32_t j, int32_t y, double) {
        // Accepts the variable bound only if x[j] reaches ratio times its value: with ratio 0.5,
        // ub 10 and x[y] = 0.6, x[j] must be about 3 or more.
        return ws->lb[j] < 1e-10 && ws->ub[j] < CUT_MIR_INF && ratio * ws->ub[j] * x[y] - x[j] < 1e-6;
      },
      clock);
  double *xorig = ws->D[3], *mid = ws->D[4], *tmp = ws->D[5];
  int32_t *cand = ws->I[7], *clist = ws->I[8];

  // Bound substitution.
  double beta = cut_row_rhs(base), sstar = 0.0;
  int32_t keep = 0;
  for (int32_t k = 0; k < w.len; ++k) {
    double a = w.coef[k];
    if (std::fabs(a) <= 1e-13) continue;
    int32_t j = w.col[k];
    double lb = ws->lb[j], ub = ws->ub[j], xs = w.xw[k];
    bool lower;
    if (mir_finite(lb) && mir_finite(ub))
      lower = xs < lb * (1.0 - ratio) + ub * ratio;
    else if (mir_finite(lb) || mir_finite(ub))
      lower = mir_finite(lb);
    else
      return 0;
    int32_t kind = w.kind[k];
    double xw = lower ? xs - lb : ub - xs;
    // Puts x = lb + x' or x = ub - x' into the row. For 3x <= 20 with ub 4 and x = 3.5, beta
    // becomes 8, the coefficient -3 and the value 0.5.
    beta -= a * (lower ? lb : ub);
    if (!lower) {
      a = -a;
      kind = -kind;
    }
    bool cont = ws->ctype[j] == 'C';
    // A non-negative term can leave a <= row without making it invalid. Its bound shift must
    // already be in beta, so this test comes after the subtraction.
    if (cont && a >= 0.0) continue;
    if (cont) sstar -= a * xw;
    w.col[keep] = j;
    w.coef[keep] = a;
    w.kind[keep] = kind;
    w.xw[keep] = xw;
    xorig[keep++] = xs;
  }
  w.len = keep;
  detclock_charge(clock, uint64_t(4 * keep + 1));

  // Candidates: fractional integer entries, closest to mid-range first.
  int32_t ncand = 0;
  for (int32_t k = 0; k < w.len; ++k) {
    int32_t j = w.col[k];
    double lb = ws->lb[j], ub = ws->ub[j];
    mid[k] = (mir_finite(lb) && mir_finite(ub)) ? std::fabs(lb + ub - 2.0 * xorig[k]) : 3e20;
    // Tests the distance from both bounds, not from the nearest integer: x = 2 in [0, 5]
    // qualifies.
    if (ws->ctype[j] != 'C' && lb + 1e-5 < xorig[k] && xorig[k] < ub - 1e-5) cand[ncand++] = k;
  }
  if (ncand == 0) return 0;
  util_sort_index_by_double(ncand, mid, cand, clock);

  // Complementation list: one representative per group of near-equal
  // signed range keys, the representative closest to mid-range.
  int32_t ncl = 0;
  for (int32_t k = 0; k < w.len; ++k) {
    int32_t j = w.col[k];
    if (ws->ctype[j] == 'C' || !mir_finite(ws->lb[j]) || !mir_finite(ws->ub[j])) continue;
    // The key is the amount by which complementing the entry lowers beta, so near-equal keys lead
    // to near-equal right-hand sides and one representative is enough.
    tmp[k] = (ws->ub[j] - ws->lb[j]) * w.coef[k];
    clist[ncl++] = k;
  }
  util_sort_index_by_double(ncl, tmp, clist, clock);
  int32_t nrep = 0;
  for (int32_t g = 0; g < ncl;) {
    double first = tmp[clist[g]];
    int32_t best = clist[g], e = g;
    // The window is anchored at the group's first key: with minfrac 0.05, keys 6.000 and 6.004
    // share a group and 6.008 starts the next.
    while (e < ncl && tmp[clist[e]] < first + 0.1 * minfrac) {
      if (mid[clist[e]] < mid[best]) best = clist[e];
      ++e;
    }
    clist[nrep++] = best;
    g = e;
  }
  util_sort_index_by_double(nrep, mid, clist, clock);

  // Divisors: distinct candidate magnitudes, largest first.
  for (int32_t c = 0; c < ncand; ++c) tmp[c] = std::fabs(w.coef[cand[c]]);
  int32_t ndiv = cutgen::mir_divisors(tmp, ncand, clock);

  scorer sc{w, ws, cand, ncand, sstar, clock};
  // Keeps the rhs fraction away from 0 and 1, and so 1 - f0 away from zero in the divisions: 7 / 2
  // passes, 8 / 2 does not.
  auto frac_ok = [&](double b, double dlt) {
    double f = cutgen::frac(b / dlt);
    return minfrac < f && f < 1.0 - minfrac;
  };
  double dstar = 0.0, score = 0.0;
  int32_t comp = -1;
  for (int32_t v = 0; v < ndiv; ++v) {
    for (double div : {1.0, 2.0, 4.0, 8.0}) {
      double dlt = tmp[v] / div;
      if (dlt < 1e-6) break;
      int32_t j = -1;
      double b = beta;
      // Takes the first representative that repairs the fraction: beta 8 and divisor 4 fail, but
      // range 3 with coefficient 2 gives 2 / 4 = 0.5. w stays unchanged during the trial.
      if (!frac_ok(beta, dlt)) {
        for (int32_t c = 0; c < nrep && j < 0; ++c) {
          int32_t k = clist[c];
          double bj = beta - (ws->ub[w.col[k]] - ws->lb[w.col[k]]) * w.coef[k];
          if (frac_ok(bj, dlt)) {
            j = k;
            b = bj;
          }
        }
        if (j < 0) continue;
      }
      double Q, W;
      sc.score(dlt, b, j, &Q, &W);
      // Compares Q * Q / W with the best score, multiplied out; the 1e-10 terms let the larger
      // divisor win near ties.
      if (W > 0 && Q >= std::fabs(tol) && Q * Q + 1e-10 * dlt > score * W + 1e-10 * dstar) {
        dstar = dlt;
        score = Q * Q / W;
        comp = j;
      }
    }
  }
  if (dstar == 0.0) return 0;
  if (delta) *delta = dstar;
  // Applying this twice restores the entry and beta, up to rounding, which is how a rejected trial
  // is undone below.
  auto complement = [&](int32_t k) {
    double range = ws->ub[w.col[k]] - ws->lb[w.col[k]];
    beta -= range * w.coef[k];
    w.coef[k] = -w.coef[k];
    w.kind[k] = -w.kind[k];
    w.xw[k] = range - w.xw[k];
  };
  if (comp >= 0) complement(comp);

  // Improvement by further complementations.
  for (int32_t c = 0; c < ncand; ++c) {
    int32_t k = cand[c];
    int32_t j = w.col[k];
    // Candidates are sorted by mid, where an infinite bound gets 3e20, so the loop stops here
    // instead of skipping.
    if (!mir_finite(ws->lb[j]) || !mir_finite(ws->ub[j])) break;
    complement(k);
    double S = 0, V = 0;
    bool ok = frac_ok(beta, dstar);
    if (ok) {
      // Passes -1 because w and beta already hold the complemented state.
      sc.score(dstar, beta, -1, &S, &V);
      ok = S > 0 && S * S > score * V + 1e-10;
    }
    if (ok)
      score = S * S / V;
    else
      complement(k);
  }

  // The cut in working variables, written back.
  double f0 = cutgen::frac(beta / dstar);
  double rhs = std::floor(beta / dstar);
  for (int32_t k = 0; k < w.len; ++k) {
    double g = ws->ctype[w.col[k]] == 'C' ? w.coef[k] / (dstar * (1.0 - f0)) : mir_f(w.coef[k] / dstar, f0);
    if (std::fabs(g) <= 1e-10) continue;
    // Also updates rhs through the pointer, so rhs goes into the cut only after the loop.
    cutgen::back_substitute(ws, w, k, g, out, &rhs, clock);
  }
  cut_row_add_rhs(out, rhs);
  cut_row_raise_generation(out, cut_row_generation(base) + 1);

  if (!cutgen::eliminate_slacks_or_drop(out, ws, clock)) return 0;
  cutgen::finish_rounded_cut(out, ws, x, 1e6, tol, violation, clock);
  return 0;
}
