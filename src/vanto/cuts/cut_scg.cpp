// Strong Chvatal-Gomory cut of one base row: continuous columns go to the
// bound that makes their coefficient non-negative and leave the row,
// integers are shifted to bounds, a divisor is chosen from a short list of
// coefficient magnitudes by the scaled violation, and each fractional
// coefficient is rounded in k + 1 steps.
#include <cmath>

#include "base/util_sort.h"
#include "cuts/cut_gen.h"

namespace {

constexpr int32_t MAX_KEYS = 25;

bool scg_finite(double v) { return std::fabs(v) < CUT_MIR_INF; }

}  // namespace

int32_t cutgen::strongcg_keys(double *v, int32_t n, detclock *clock) {
  util_sort_double(n, v, clock);
  int32_t g = 0;
  for (int32_t c = 0; c < n; ++c)
    if (c == 0 || v[c] > v[c - 1] + 0.01) v[g++] = v[c];  // predecessor in sorted order
  // v[c - 1] above is read before position c - 1 can be overwritten, since
  // g <= c at every step.
  if (g <= MAX_KEYS) return g;
  int32_t kept = 0;
  for (int32_t i = 0; double(i) * g / MAX_KEYS < g - 0.5; ++i)
    v[kept++] = v[int32_t(std::floor(double(i) * g / MAX_KEYS + 0.5))];
  return kept;
}

double cutgen::strongcg_coef(double a, double q, double f, int k) {
  double z = a / q;
  double p = std::floor(z + 1e-10);
  double h = z - p;
  if (h <= f + 1e-10) return p;
  return p + std::ceil(k * (h - f) / (1.0 - f) - 1e-8) / (k + 1);
}

int cut_gen_strongcg(sepworkspace *ws, const cutrow *base, const double *x, cutrow *out, double *violation,
                     double ratio, double minfrac, double tol, detclock *clock) {
  if (violation) *violation = 0.0;
  cut_row_clear(out, clock);
  int st = cut_workspace_reserve(ws, 0, 0, CUTWS_MIR);
  if (st) return st;
  cutgen::workrow w = cutgen::work_arrays(ws);
  cutgen::build_vub_row(
      ws, base, x, w,
      [&](int32_t j, int32_t, double a) { return a < 0 && ws->lb[j] < 1e-10 && ws->ub[j] < CUT_MIR_INF; }, clock);
  double *xorig = ws->D[3], *keys = ws->D[4];
  int32_t *cand = ws->I[7];

  double beta = cut_row_rhs(base);
  int32_t ncand = 0;
  for (int32_t k = 0; k < w.len; ++k) {
    if (w.kind[k] == 2) continue;
    int32_t j = w.col[k];
    double lb = ws->lb[j], ub = ws->ub[j], a = w.coef[k], xs = w.xw[k];
    xorig[k] = xs;
    bool upper;
    if (ws->ctype[j] == 'C') {
      upper = a < 0;
      if (!scg_finite(upper ? ub : lb)) return 0;
    } else if (scg_finite(lb)) {
      upper = scg_finite(ub) && xs >= lb * (1.0 - ratio) + ub * ratio;
    } else {
      if (!scg_finite(ub)) return 0;
      upper = true;
    }
    if (upper) {
      w.coef[k] = -a;
      w.kind[k] = -1;
      beta -= a * ub;
      w.xw[k] = ub - xs;
    } else {
      beta -= a * lb;
      w.xw[k] = xs - lb;
    }
    if (ws->ctype[j] != 'C' && lb + 1e-5 < xs && xs < ub - 1e-5) cand[ncand++] = k;
  }
  detclock_charge(clock, uint64_t(3 * w.len + 1));
  if (ncand == 0) return 0;
  for (int32_t c = 0; c < ncand; ++c) keys[c] = std::fabs(w.coef[cand[c]]);
  int32_t nkeys = cutgen::strongcg_keys(keys, ncand, clock);

  // f from the divisor; k only once f has passed the fractionality test
  // (a tiny f would overflow k).
  auto steps = [](double f) { return int(std::ceil(1.0 / f - 1e-10)) - 1; };
  double best = std::fmax(1e-10, std::fabs(tol) - 1e-10), qstar = -1.0;
  for (double mult : {1.0, 2.0, 4.0, 8.0}) {
    for (int32_t c = 0; c < nkeys; ++c) {
      double q = mult * keys[c], f = cutgen::frac(beta / q);
      if (!(f >= minfrac && f <= 1.0 - minfrac && f > 0.0)) continue;
      int kk = steps(f);
      double sum = 0, N = 1e-10;
      for (int32_t i = 0; i < ncand; ++i) {
        double g = cutgen::strongcg_coef(w.coef[cand[i]], q, f, kk);
        if (std::fabs(g) <= 1e-10) continue;
        sum += g * w.xw[cand[i]];
        N = std::fmax(N, std::fabs(g));
      }
      double score = (sum - std::floor(beta / q)) / N;
      if (score > best) {
        best = score;
        qstar = q;
      }
      detclock_charge(clock, uint64_t(2 * ncand + 1));
    }
  }
  if (qstar < 0) return 0;

  const double f = cutgen::frac(beta / qstar);
  const int kk = steps(f);
  double rhs = std::floor(beta / qstar);
  for (int32_t k = 0; k < w.len; ++k) {
    if (ws->ctype[w.col[k]] == 'C') continue;
    double g = cutgen::strongcg_coef(w.coef[k], qstar, f, kk);
    if (std::fabs(g) <= 1e-10) continue;
    cutgen::back_substitute(ws, w, k, g, out, &rhs, clock);
  }
  cut_row_add_rhs(out, rhs);
  cut_row_raise_generation(out, cut_row_generation(base) + 1);

  if (!cutgen::eliminate_slacks_or_drop(out, ws, clock)) return 0;
  cutgen::finish_rounded_cut(out, ws, x, cut_row_generation(base) == 0 ? 1e8 : 1e4, tol, violation, clock);
  return 0;
}
