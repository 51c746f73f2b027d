// Cut generators of the kit: each derives at most one cut from one base row
// (a valid <= row over structural and slack columns of a prepared
// workspace) into an output row, and reports its violation at x (0 when
// none). Only the scratch reservation fails (1001, 1004).
#pragma once
#include <cmath>
#include <cstdint>

#include "base/util_detclock.h"

#include "cuts/cut_ws.h"

// Bound magnitude from which the MIR family treats a bound as infinite.
constexpr double CUT_MIR_INF = 1e7;

int cut_gen_cmir(sepworkspace *ws, const cutrow *base, const double *x, cutrow *out, double *delta, double *violation,
                 double ratio, double minfrac, double tol, detclock *clock);
int cut_gen_strongcg(sepworkspace *ws, const cutrow *base, const double *x, cutrow *out, double *violation,
                     double ratio, double minfrac, double tol, detclock *clock);
int cut_gen_flowcover(sepworkspace *ws, const cutrow *base, const double *x, cutrow *out, double *violation, double tol,
                      detclock *clock);
// Superadditive lifting function of the flow cover: g(u) from the prefix
// sums M of the r big capacities, adjustments rho, total btot and excess
// lambda.
void cut_flowcover_lift(double *g, const double *M, const double *rho, int32_t r, detclock *clock, double u,
                        double btot, double lambda);
int cut_gen_gomory(sepworkspace *ws, const cutrow *base, const double *x, const int32_t *cstat, cutrow *out,
                   double *violation, double minfrac, double tol, detclock *clock);

// Shared steps of the MIR family.
namespace cutgen {
// Working row of a generator in the workspace's group-8 scratch arrays.
struct workrow {
  int32_t *col;
  double *coef;
  int32_t *kind;
  double *xw;  // working value x'*
  int32_t len;
};
workrow work_arrays(sepworkspace *ws);
// Fractional part.
inline double frac(double v);
// Slack elimination and the empty-row rule: an empty row with rhs below
// -1e-6 becomes the infeasibility row, any other empty row is cleared and
// false returned.
bool eliminate_slacks_or_drop(cutrow *out, const sepworkspace *ws, detclock *clock);
// Back-substitutes working coefficient g of position k into out and rhs.
void back_substitute(const sepworkspace *ws, const workrow &w, int32_t k, double g, cutrow *out, double *rhs,
                     detclock *clock);
// Builds the working row from the base row with kind 1 entries; entries
// with a binary in the workspace's binary-bound map are replaced by the
// variable-upper-bound slack t = ub(x) y - x when accept(x, y) holds (kind 2 with
// coefficient -a, the binary receiving ub(x) * a). Entries at or below
// 1e-10 in magnitude are dropped.
template <class Accept>
void build_vub_row(sepworkspace *ws, const cutrow *base, const double *x, workrow &w, Accept accept, detclock *clock);
// Violation test: v = (activity - rhs) / g; false when v < tol or
// v < -tol * length.
bool violated_enough(const cutrow *out, const double *x, double g, double tol, double *v, detclock *clock);
// Tail of the rounding generators: with hi the largest coefficient
// magnitude, coefficients below hi / limit are dropped when the range
// exceeds limit (the cut is abandoned when one cannot be dropped), small
// ranges are dropped, and the cut is kept only when violated enough; the
// violation (scaled by hi) goes to *violation. A cut not kept is cleared.
void finish_rounded_cut(cutrow *out, sepworkspace *ws, const double *x, double limit, double tol, double *violation,
                        detclock *clock);
// c-MIR divisor values: sorts the n magnitudes descending and keeps, in
// place, each value more than 1e-4 below its sorted predecessor (the first
// always), stopping below 1e-6 or at 100 values; returns the count kept.
int32_t mir_divisors(double *v, int32_t n, detclock *clock);
// Strong Chvatal-Gomory keys: sorts ascending, keeps each key more than
// 0.01 above its sorted predecessor, and thins more than 25 kept keys to 25
// evenly spread ones; returns the count.
int32_t strongcg_keys(double *v, int32_t n, detclock *clock);
// Strong CG coefficient of integer coefficient a for divisor q, with
// f = frac(beta / q) and k = ceil(1/f - 1e-10) - 1.
double strongcg_coef(double a, double q, double f, int k);
}  // namespace cutgen

template <class Accept>
void cutgen::build_vub_row(sepworkspace *ws, const cutrow *base, const double *x, workrow &w, Accept accept,
                           detclock *clock) {
  const int32_t bl = cut_row_length(base);
  const int32_t *bi = cut_row_indices(base);
  const double *bv = cut_row_values(base);
  int32_t *map = ws->binmap;
  w.len = 0;
  auto append = [&](int32_t j, double a, int32_t kind, double xw) {
    if (map && kind == 1 && map[j] == -1) map[j] = -w.len - 2;  // position code
    w.col[w.len] = j;
    w.coef[w.len] = a;
    w.kind[w.len] = kind;
    w.xw[w.len++] = xw;
  };
  for (int32_t k = 0; k < bl; ++k) {
    int32_t j = bi[k];
    double a = bv[k];
    if (!map) {
      append(j, a, 1, x[j]);
      continue;
    }
    if (map[j] < -1) {
      w.coef[-map[j] - 2] += a;
      continue;
    }
    int32_t y = map[j];
    if (y >= 0 && accept(j, y, a)) {
      double u = ws->ub[j];
      if (map[y] < -1)
        w.coef[-map[y] - 2] += u * a;
      else
        append(y, u * a, 1, x[y]);
      append(j, -a, 2, u * x[y] - x[j]);
    } else {
      append(j, a, 1, x[j]);
    }
  }
  int32_t keep = 0;
  for (int32_t k = 0; k < w.len; ++k) {
    if (map && map[w.col[k]] < -1) map[w.col[k]] = -1;
  }
  for (int32_t k = 0; k < w.len; ++k) {
    if (std::fabs(w.coef[k]) <= 1e-10) continue;
    w.col[keep] = w.col[k];
    w.coef[keep] = w.coef[k];
    w.kind[keep] = w.kind[k];
    w.xw[keep++] = w.xw[k];
  }
  w.len = keep;
  if (clock) detclock_charge(clock, uint64_t(4 * bl + 2 * w.len + 1));
}

inline double cutgen::frac(double v) { return v - __builtin_floor(v); }
