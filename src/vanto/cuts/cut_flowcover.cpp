// Lifted flow cover of one base row read as a single-node flow set: every
// term is an arc with flow |a| x and an on/off binary (the column itself,
// the binary of the binary-bound map, or one fixed at 1). A cover is chosen
// from the LP point, the simple generalised flow cover is formed, the arcs
// outside the cover are lifted with a superadditive function, and the cut
// is written back in the row's columns.
#include <cmath>

#include "base/util_sort.h"
#include "cuts/cut_gen.h"

namespace {

// Just below the 1e20 given to an unbounded capacity, so such an arc fails the tests against it: a
// positive arc never becomes a cover candidate, and a negative one stays out of bp and S.
constexpr double BIG_CAP = 9.99999e19;

}  // namespace

// M holds ascending prefix sums of the large capacities and r must be at least 1; flat steps of
// the function alternate with slopes of -1. With M = {10, 16}, lambda = 3, rho = 0 and btot above
// 14, u = 5 gives 0, u = 8 gives 10 - 8 - 3 = -1, u = 11 gives -3 and u = 14 gives 16 - 14 - 6 =
// -4. Past btot the value is constant.
void cut_flowcover_lift(double *g, const double *M, const double *rho, int32_t r, detclock *clock, double u,
                        double btot, double lambda) {
  if (u > btot) {
    *g = M[r - 1] - btot - r * lambda;
    return;
  }
  if (u > M[r - 1] - lambda) {
    *g = M[r - 1] - u - r * lambda;
    return;
  }
  // Least h in 0 .. r-2 with u < M_h + 1e-10 - rho_h (r - 1 when none).
  int32_t lo = 0, hi = r - 1, steps = 0;
  // Index r - 1 is never tested: the return above has already shown u <= M[r-1] - lambda, so it is
  // the answer when no earlier step fits.
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    ++steps;
    if (u < M[mid] + 1e-10 - rho[mid])
      hi = mid;
    else
      lo = mid + 1;
  }
  detclock_charge(clock, uint64_t(steps + 1));
  int32_t h = lo;
  *g = u > M[h] - lambda ? M[h] - u - (h + 1) * lambda : -h * lambda;
}

// Returns 0 with an empty out and violation 0 when no cut is found; a nonzero status can only come
// from the workspace reservation.
int cut_gen_flowcover(sepworkspace *ws, const cutrow *base, const double *x, cutrow *out, double *violation, double tol,
                      detclock *clock) {
  if (violation) *violation = 0.0;
  cut_row_clear(out, clock);
  int st = cut_workspace_reserve(ws, 0, 0, CUTWS_FLOWCOVER);
  if (st) return st;
  const int32_t L = cut_row_length(base);
  const int32_t *col = cut_row_indices(base);
  const double *a = cut_row_values(base);
  int32_t *type = ws->I[1], *status = ws->I[5], *X = ws->I[6], *order = ws->I[7];
  double *u = ws->D[1], *e = ws->D[2], *f = ws->D[3], *key = ws->D[4], *alpha = ws->D[5], *beta = ws->D[6],
         *M = ws->D[7], *rho = ws->D[8], *tmp = ws->D[9];
  const double b = cut_row_rhs(base);
  // A binary with lower bound 0.5 or more is already on and counts as no binary: its arc gets e =
  // 1, and its coefficient later goes to the right-hand side.
  auto ybin = [&](int32_t c) {
    int32_t y = ws->binmap ? ws->binmap[c] : -1;
    return y >= 0 && ws->lb[y] < 0.5 ? y : -1;
  };

  bool fractional = false;
  for (int32_t j = 0; j < L; ++j) {
    int32_t c = col[j];
    if (ws->lb[c] < 0) return 0;
    bool bin = ws->ctype[c] == 'B';
    // A zero capacity would become a divisor in the keys below.
    if (!bin && ws->ub[c] < 1e-10) return 0;
    double aa = std::fabs(a[j]);
    type[j] = (bin ? 2 : 1) * (a[j] > 0 ? 1 : -1);
    u[j] = bin ? aa : (ws->ub[c] >= CUT_MIR_INF ? 1e20 : aa * ws->ub[c]);
    int32_t y = bin ? -1 : ybin(c);
    e[j] = bin ? x[c] : (y >= 0 ? x[y] : 1.0);
    f[j] = aa * x[c];
    status[j] = 0;
    X[j] = 0;
    key[j] = 1e75;
    alpha[j] = beta[j] = 0.0;
    fractional = fractional || (e[j] > 1e-6 && e[j] < 0.999999);
  }
  detclock_charge(clock, uint64_t(6 * L + 1));
  if (!fractional) return 0;

  double bp = b, S = 0.0;
  for (int32_t j = 0; j < L; ++j) {
    if (type[j] > 0) {
      if (f[j] > 1e-6 && u[j] < BIG_CAP) {
        // The key is the price of a unit of capacity: u = 10 with e = 0.8 gives 0.02. An arc whose
        // flow reaches u * e (a binary column's does by construction) is a candidate at once; one
        // with spare room waits as status 2.
        key[j] = (1.0 - e[j]) / u[j];
        if (f[j] <= u[j] * e[j] - 1e-6) {
          status[j] = 2;
        } else {
          status[j] = 1;
          S += u[j];
        }
      }
    } else if (u[j] <= BIG_CAP) {
      // A negative arc is replaced by its complement u - f, which makes it positive and adds u to
      // the right-hand side. The complement is full when the binary is 0, hence the key e / u.
      bp += u[j];
      if (f[j] < u[j]) {
        status[j] = 1;
        key[j] = e[j] / u[j];
        S += u[j];
      }
    } else {
      X[j] = 1;
    }
  }
  if (S < bp + 1e-6) {
    int32_t k = 0;
    for (int32_t j = 0; j < L; ++j)
      if (status[j] == 2) {
        tmp[j] = u[j] * e[j] - f[j];
        order[k++] = j;
      }
    util_sort_index_by_double(k, tmp, order, clock);
    for (int32_t i = 0; i < k && S < bp + 1e-6; ++i) {
      status[order[i]] = 1;
      S += u[order[i]];
    }
    if (S < bp + 1e-6) return 0;
  }

  // Cover: status-1 arcs with a key below 1e-6 first, then by ascending key.
  double T = 0.0;
  for (int32_t j = 0; j < L; ++j)
    if (status[j] == 1 && key[j] < 1e-6) {
      X[j] = 1;
      T += u[j];
    }
  if (T < bp + 1e-6) {
    int32_t k = 0;
    for (int32_t j = 0; j < L; ++j)
      if (status[j] == 1 && !(key[j] < 1e-6)) order[k++] = j;
    util_sort_index_by_double(k, key, order, clock);
    for (int32_t i = 0; i < k && T < bp + 1e-6; ++i) {
      X[order[i]] = 1;
      T += u[order[i]];
    }
    if (T < bp + 1e-6) return 0;
  }
  // Drops arcs the cover can spare, those with a price first. T only falls, so an arc kept once
  // could not be dropped later, and one sweep per class is enough.
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t j = 0; j < L; ++j) {
      if (!X[j] || !(status[j] == 1)) continue;
      bool high = key[j] > 1e-6;
      if ((pass == 0) != high) continue;
      if (bp + 1e-6 < T - u[j]) {
        X[j] = 0;
        T -= u[j];
      }
    }
  // Undoes the complementing: a negative arc is in the cover when its complement was not chosen.
  // The excess T - bp is the same in both readings.
  for (int32_t j = 0; j < L; ++j)
    if (type[j] < 0) X[j] = 1 - X[j];
  const double lambda = T - bp;

  // Simple generalised flow cover.
  double rhs = b, s = 0.0, uminC = HUGE_VAL, uminL = HUGE_VAL, btot = b;
  for (int32_t j = 0; j < L; ++j)
    if (type[j] < 0) btot += u[j];
  for (int32_t j = 0; j < L; ++j) {
    if (type[j] < 0 && X[j]) rhs += u[j];
    if (type[j] > 0 && X[j]) {
      alpha[j] = 1.0;
      if (u[j] > lambda + 1e-6) {
        // The term is f + (u - lambda)(1 - y). With u = 10 and lambda = 3 that is f - 7y, with 7
        // taken off the right-hand side.
        beta[j] = lambda - u[j];
        rhs += beta[j];
        uminC = std::fmin(uminC, u[j]);
      } else {
        s += u[j];
      }
    } else if (type[j] < 0 && !X[j]) {
      // Outside the cover a negative arc may be relaxed to its flow or to lambda times its binary;
      // the smaller value at x gives the larger violation.
      if (f[j] < e[j] * lambda) {
        alpha[j] = -1.0;
        s += u[j];
      } else {
        beta[j] = -lambda;
        status[j] = 3;  // member of L-
        uminL = std::fmin(uminL, u[j]);
      }
    }
  }

  // Lifting data.
  int32_t r = 0;
  for (int32_t j = 0; j < L; ++j) {
    bool big = ((type[j] > 0 && X[j]) || (type[j] < 0 && status[j] == 3)) && u[j] > lambda + 1e-6;
    if (big) M[r++] = u[j];
  }
  // M[r - 1] is read from here on, so at least one large arc is needed.
  if (r == 0) return 0;
  util_sort_double_desc(r, M, clock);
  for (int32_t i = 0; i < r; ++i) rho[i] = 0.0;
  double thbase = btot;
  if (uminL < uminC && s < lambda) {
    int32_t k = 0;
    while (k < r && !(M[k] < uminC)) ++k;
    if (k < r - 1) {
      if (k > 0) rho[k - 1] = std::fmin(std::fmin(lambda - s, lambda), uminC - M[k]);
      for (int32_t i = k; i <= r - 2; ++i) {
        double t = M[i] - M[i + 1] + (i > 0 ? rho[i - 1] : 0.0);
        rho[i] = std::fmin(std::fmin(lambda - s, lambda), t);
      }
      if (s == 0.0) {
        thbase = -lambda;
        for (int32_t i = 0; i < k; ++i) thbase += M[i];
      }
    }
  }
  // M now turns into prefix sums, {10, 6} into {10, 16}. The rho values and thbase above need the
  // single capacities, so this step must come after them.
  for (int32_t i = 1; i < r; ++i) M[i] += M[i - 1];
  const double Th = thbase - 1e-6;

  for (int32_t j = 0; j < L; ++j) {
    if (type[j] < 0 && X[j]) {
      alpha[j] = 0.0;
      double g;
      cut_flowcover_lift(&g, M, rho, r, clock, u[j], btot, lambda);
      // The arc enters as |g| (1 - y), so g goes both on the binary and on the right-hand side.
      beta[j] = -g < 1e-6 ? 0.0 : g;
      rhs += beta[j];
    } else if (type[j] == 1 && !X[j]) {
      if (u[j] <= M[r - 1] - lambda + 1e-6) {
        int32_t lo = 0, hi = r - 1;
        while (lo < hi) {
          int32_t mid = (lo + hi) / 2;
          if (M[mid] >= u[j])
            hi = mid;
          else
            lo = mid + 1;
        }
        int32_t h = lo;
        // Lifted as f - (M_h - (h + 1) lambda) y, and only if that is positive at x. With M = {10,
        // 16}, lambda = 3 and u = 8, h is 0 and the term is f - 7y.
        if (u[j] > M[h] - lambda && f[j] - M[h] + (h + 1) * lambda > 0) {
          alpha[j] = 1.0;
          beta[j] = (h + 1) * lambda - M[h];
        }
      } else if (u[j] < Th && f[j] - e[j] * (M[r - 1] - r * lambda) > 0) {
        alpha[j] = 1.0;
        beta[j] = r * lambda - M[r - 1];
      }
    } else if (type[j] == 2 && !X[j]) {
      double g;
      cut_flowcover_lift(&g, M, rho, r, clock, u[j], btot, lambda);
      beta[j] = -g < 1e-6 ? 0.0 : -g;
    }
  }

  double act = -rhs;
  for (int32_t j = 0; j < L; ++j) act += f[j] * alpha[j] + e[j] * beta[j];
  if (!(act > 0.0)) return 0;

  cut_row_add_rhs(out, rhs);
  // Leaving out a small positive coefficient weakens a <= row over non-negative columns, but
  // leaving out a negative one tightens it and could cut off feasible points. The whole cut is
  // given up then.
  auto tiny_negative = [](double v) { return v < -1e-10 && std::fabs(v) <= 1e-6; };
  for (int32_t j = 0; j < L; ++j) {
    int32_t c = col[j];
    double aa = std::fabs(a[j]);
    if (type[j] == 1 || type[j] == -1) {
      if (std::fabs(alpha[j]) > 1e-6)
        cut_row_add_coef(out, c, clock, aa * alpha[j]);
      else if (tiny_negative(alpha[j]))
        return cut_row_clear(out, clock), 0;
      if (std::fabs(beta[j]) > 1e-6) {
        int32_t y = ybin(c);
        if (y >= 0)
          cut_row_add_coef(out, y, clock, beta[j]);
        else
          cut_row_add_rhs(out, -beta[j]);
      } else if (tiny_negative(beta[j])) {
        return cut_row_clear(out, clock), 0;
      }
    } else if (std::fabs(alpha[j]) > 1e-6 || std::fabs(beta[j]) > 1e-6) {
      // Flow and switch are the same column here, so both parts merge: a cover arc with |a| = 10
      // and lambda = 3 gets 10 - 7 = 3.
      cut_row_add_coef(out, c, clock, beta[j] + aa * alpha[j]);
    } else if (alpha[j] < -1e-10 || beta[j] < -1e-10) {
      return cut_row_clear(out, clock), 0;
    }
  }
  for (int32_t k = 0; k < cut_row_length(out); ++k)
    if (tiny_negative(cut_row_values(out)[k]) && std::fabs(cut_row_values(out)[k]) < 1e-6) {
      cut_row_clear(out, clock);
      return 0;
    }

  cut_row_raise_generation(out, cut_row_generation(base) + 1);
  if (!cutgen::eliminate_slacks_or_drop(out, ws, clock)) return 0;
  cut_row_drop_small_ranges(out, ws, nullptr, clock, 1e-6);
  if (cut_row_length(out) == 0) {
    cut_row_clear(out, clock);
    return 0;
  }
  double gmax = cut_row_max_abs(out, clock), v = 0;
  if (!cutgen::violated_enough(out, x, gmax, tol, &v, clock)) {
    cut_row_clear(out, clock);
    return 0;
  }
  if (violation) *violation = gmax * v;
  return 0;
}
