// Coefficient tightening of inequality rows: coefficients and right-hand
// sides change so that the integer points of each row stay while its linear
// relaxation gets tighter. Six rules run in a fixed order on each row
// (snapping to the room or excess, raising to the room, reducing by the
// excess, dropping small entries, reducing big coefficients, scaled
// rounding). Also the single-coefficient editor every row reduction uses.
//
// A row with sense 'L' reads sum a_j x_j <= b; a 'G' row is handled through
// sigma = -1 as sum (-a_j) x_j <= -b. The room is how far the normalised
// activity may rise above its minimum, the excess by how much its maximum
// exceeds the right-hand side.
#include <algorithm>
#include <cmath>

#include "base/util_detclock.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"

namespace {

constexpr double UNUSABLE = 1e75;
constexpr double USABLE_LIMIT = 1e10;

double sign_of(double v) { return v < 0 ? -1.0 : 1.0; }

// Adds a x bound to a finite activity sum, or counts an infinite share.
void add_share(double *sum, int32_t *inf, double a, double bound, int dir) {
  if (std::fabs(bound) >= MIPPRE_INF)
    *inf += dir;
  else
    *sum += dir * a * bound;
}

// The view of one inequality row that the rules read: orientation, room
// and excess with their usability, recomputed after every change.
struct row_view {
  const presolvestate *ps;
  int32_t i;
  double sigma = 1;
  double room = 0, excess = 0;
  bool room_ok = false, excess_ok = false;

  row_view(const presolvestate *p, int32_t row) : ps(p), i(row) { refresh(); }
  void refresh() {
    sigma = ps->sense[i] == 'G' ? -1.0 : 1.0;
    const double b = ps->rhs[i];
    if (sigma > 0) {
      room = b - ps->min_act[i];
      room_ok = ps->min_inf[i] == 0 && room < USABLE_LIMIT;
      excess = ps->max_act[i] - b;
      excess_ok = ps->max_inf[i] == 0 && excess < USABLE_LIMIT;
    } else {
      room = ps->max_act[i] - b;
      room_ok = ps->max_inf[i] == 0 && room < USABLE_LIMIT;
      excess = b - ps->min_act[i];
      excess_ok = ps->min_inf[i] == 0 && excess < USABLE_LIMIT;
    }
  }
  bool integer_row() const { return ps->row_int_len[i] == ps->row_len[i]; }
};

bool active(const presolvestate *ps, int32_t j) { return ps->col_len[j] > 0; }

// Sets entry p of row i (column j) to the value v in both copies and moves
// the right-hand side by shift.
void set_entry(presolvestate *ps, int32_t i, int64_t p, double v, double shift, detclock *clock) {
  const int32_t j = ps->col_ind[p];
  mippre_change_coefficient(ps, i, j, clock, ps->row_val[p], v);
  ps->row_val[p] = v;
  ps->rhs[i] += shift;
}

// Step 2: integer rows, coefficients raised to the room.
void raise_to_room(presolvestate *ps, row_view &v, int *changed, uint64_t *work, detclock *clock) {
  const int32_t i = v.i;
  const double j0 = std::max(ps->feas_tol, 1e-6);
  const double R = v.room, J = j0 * (R + 1);
  double H = UNUSABLE, G = UNUSABLE;
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (!active(ps, j)) continue;
    *work += 4;
    const double a = std::fabs(ps->row_val[p]);
    if (a < H) {
      // The second smallest counts the smallest twice when that column can
      // move two steps.
      G = ps->ub[j] - ps->lb[j] > 2 - j0 ? a : H;
      H = a;
    } else {
      G = std::min(G, a);
    }
  }
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (!active(ps, j)) continue;
    *work += 5;
    const double M = v.sigma * ps->row_val[p], N = std::fabs(M);
    if (!(N < R - J && (N + H > R + J || (std::fabs(N - H) < 1e-10 && N + G > R + J)))) continue;
    const double nv = sign_of(M) * R * MIPPRE_WIDEN_DOWN;
    const double shift = v.sigma * (nv - M) * (M > 0 ? ps->lb[j] : ps->ub[j]);
    set_entry(ps, i, p, v.sigma * nv, shift, clock);
    *changed = 1;
  }
  *work += 2;
  v.refresh();
}

// Step 3: integer rows, coefficients reduced by the excess.
void reduce_by_excess(presolvestate *ps, row_view &v, int *changed, uint64_t *work, detclock *clock) {
  const int32_t i = v.i;
  const double E = v.excess, J = std::max(ps->feas_tol, 1e-6) * (E + 1);
  double u = UNUSABLE;
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    *work += 3;
    if (active(ps, ps->col_ind[p])) u = std::min(u, std::fabs(ps->row_val[p]));
  }
  const double m = std::max(E / 2, E - u);
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (!active(ps, j)) continue;
    *work += 4;
    const double L = v.sigma * ps->row_val[p];
    if (!(std::fabs(L) < E - J && std::fabs(L) + u > E + J)) continue;
    const double shift = L > 0 ? v.sigma * (m - L) * ps->ub[j] : v.sigma * (-m - L) * ps->lb[j];
    set_entry(ps, i, p, v.sigma * sign_of(L) * m, shift, clock);
    *changed = 1;
  }
  *work += 2;
  v.refresh();
}

// Range of column j times |a|; infinite when a bound is.
double span(const presolvestate *ps, int32_t j, double a) {
  if (ps->lb[j] <= -MIPPRE_INF || ps->ub[j] >= MIPPRE_INF) return MIPPRE_INF;
  return std::fabs(a) * (ps->ub[j] - ps->lb[j]);
}

// Step 4: small and continuous entries whose whole range stays below the
// excess are dropped, the right-hand side taking their worst value.
void drop_small_entries(presolvestate *ps, row_view &v, int *changed, uint64_t *work, detclock *clock) {
  const int32_t i = v.i;
  const double tol = ps->feas_tol, E = v.excess;
  auto small = [&](int64_t p) {
    const int32_t j = ps->col_ind[p];
    return mippre_is_continuous(ps->ctype, j) || std::fabs(ps->row_val[p]) <= E - tol;
  };
  double S = 0;
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    *work += 4;
    if (active(ps, ps->col_ind[p]) && small(p)) S += span(ps, ps->col_ind[p], ps->row_val[p]);
  }
  *work += 1;
  if (!(S > 0 && S < E - 100 * tol)) return;
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    *work += 4;
    if (!active(ps, j) || !small(p)) continue;
    const double a = ps->row_val[p];
    const double shift = -a * (v.sigma * a > 0 ? ps->ub[j] : ps->lb[j]);
    set_entry(ps, i, p, 0.0, shift, clock);
  }
  *work += 1;
  mippre_refresh_row(ps, i, clock);
  *changed = 1;
  v.refresh();
}

}  // namespace

void mippre_change_coefficient(presolvestate *ps, int32_t i, int32_t j, detclock *clock, double oldv, double newv) {
  // The old share leaves the sums and the new one joins them (the two may
  // differ in sign, and a zero takes an infinite share with it).
  const double lb = ps->lb[j], ub = ps->ub[j];
  add_share(&ps->min_act[i], &ps->min_inf[i], oldv, oldv > 0 ? lb : ub, -1);
  add_share(&ps->max_act[i], &ps->max_inf[i], oldv, oldv > 0 ? ub : lb, -1);
  if (newv != 0.0) {
    add_share(&ps->min_act[i], &ps->min_inf[i], newv, newv > 0 ? lb : ub, +1);
    add_share(&ps->max_act[i], &ps->max_inf[i], newv, newv > 0 ? ub : lb, +1);
  }
  uint64_t work = 1;
  for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p) {
    ++work;
    if (ps->row_ind[p] != i) continue;
    if (newv != 0.0) {
      ps->col_val[p] = newv;
      ++ps->coefs_modified;
    } else {
      const int64_t tail = ps->col_end[j] - p - 1;
      for (int64_t q = p; q + 1 < ps->col_end[j]; ++q) {
        ps->row_ind[q] = ps->row_ind[q + 1];
        ps->col_val[q] = ps->col_val[q + 1];
      }
      --ps->col_end[j];
      if (ps->row_len[i] >= 0 && ps->col_len[j] > 0) --ps->col_len[j];
      work += 2 * uint64_t(tail) + 2;
    }
    break;
  }
  detclock_charge(clock, work);
  pre_mark_modified(ps, i, 0, 0, clock);
  if (ps->col_len[j] >= 0) pre_mark_modified(ps, j, 1, 0, clock);
}

void mippre_snap_coefficients(presolvestate *ps, int32_t i, int *changed, detclock *clock) {
  row_view v(ps, i);
  const double tol = ps->feas_tol;
  uint64_t work = 1;
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    work += 5;
    if (!active(ps, j) || mippre_is_continuous(ps->ctype, j)) continue;
    const double R = v.room_ok ? v.room : UNUSABLE, E = v.excess_ok ? v.excess : -UNUSABLE;
    const double h = v.sigma * ps->row_val[p], l = std::fabs(h);
    double nh, t;
    if (l > R + 1e-13 * l && l > R + 1e-10 && l < R + tol && l > tol) {
      nh = sign_of(h) * R;
      t = h > 0 ? (R - h) * ps->lb[j] : (-R - h) * ps->ub[j];
    } else if (l < E - 1e-13 * l && l < E - 1e-10 && l > E - tol && l > tol) {
      nh = sign_of(h) * E;
      t = h > 0 ? (E - h) * ps->ub[j] : (-E - h) * ps->lb[j];
    } else {
      continue;
    }
    set_entry(ps, i, p, v.sigma * nh, v.sigma * t, clock);
    *changed = 1;
    v.refresh();
  }
  detclock_charge(clock, work);
}

void mippre_reduce_big_coefficients(presolvestate *ps, int32_t i, int *changed, detclock *clock) {
  row_view v(ps, i);
  const double tol = ps->feas_tol, R = v.room;
  uint64_t work = 1;
  double S = 0;
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    work += 4;
    if (!active(ps, j)) continue;
    if (mippre_is_continuous(ps->ctype, j) || std::fabs(ps->row_val[p]) <= R - tol) S += span(ps, j, ps->row_val[p]);
  }
  const double d = S != 0.0 ? R - std::max(S, 0.1) : 0.0;
  if (d > 100 * tol) {
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
      const int32_t j = ps->col_ind[p];
      work += 4;
      if (!active(ps, j) || mippre_is_continuous(ps->ctype, j) || !(std::fabs(ps->row_val[p]) > R - tol)) continue;
      const double f = v.sigma * ps->row_val[p];
      const double nf = f > 0 ? f - d : f + d;
      const double shift = f > 0 ? v.sigma * (-d * ps->lb[j]) : v.sigma * (d * ps->ub[j]);
      set_entry(ps, i, p, v.sigma * nf, shift, clock);
      *changed = 1;
    }
    ps->rhs[i] -= v.sigma * d;
    work += 1;
  }
  detclock_charge(clock, work);
}

void mippre_round_scaled_row(presolvestate *ps, int32_t i, int *changed, detclock *clock, double x) {
  const double t = ps->int_tol, sigma = ps->sense[i] == 'G' ? -1.0 : 1.0;
  const double beta = x * sigma * ps->rhs[i];
  const double f0 = beta - std::floor(beta + 1e-10);
  uint64_t work = 1;
  double D = 0, U = 0;
  // Rounds up when the fractional part is at least f0 + 100 t.
  auto rounds_up = [&](double f) { return f > 1e-10 && !(f < f0 + 100 * t); };
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    work += 3;
    if (ps->col_len[j] < 0) continue;
    const double v = x * sigma * ps->row_val[p];
    if (std::fabs(v) > 2.1e9) {
      detclock_charge(clock, work);
      return;
    }
    const double f = v - std::floor(v + 1e-10);
    if (f <= 1e-10) continue;
    if (mippre_is_general_integer(ps->ctype, j)) {
      detclock_charge(clock, work);
      return;
    }
    if (rounds_up(f))
      U += 1 - f;
    else
      D += f;
  }
  if (!(std::fabs(ps->rhs[i]) < 2.1e9 && D + U > 100 * t && f0 + U < 1 - 100 * t && f0 + U > D + U - 1e-10)) {
    detclock_charge(clock, work);
    return;
  }
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    work += 4;
    if (!active(ps, j)) continue;
    const double v = x * sigma * ps->row_val[p];
    const double fl = std::floor(v + 1e-10);
    double nv = sigma * (rounds_up(v - fl) ? fl + 1 : fl);
    const double old = ps->row_val[p];
    if (std::fabs(nv - old) <= 1e-10) continue;
    if (std::fabs(nv) < 1e-13) nv = 0.0;
    set_entry(ps, i, p, nv, 0.0, clock);
  }
  ps->rhs[i] = sigma * std::floor(beta + 1e-10);
  work += 2 + 4 * uint64_t(ps->row_end[i] - ps->row_beg[i]) + 1;
  // The activity sums follow the new right-hand side's row exactly.
  mippre_refresh_row(ps, i, clock);
  *changed = 1;
  detclock_charge(clock, work);
}

uint64_t mippre_tighten_coefficients(presolvestate *ps, detclock *clock) {
  uint64_t work = 1;
  const mippre_scan scan = mippre_pass_rows(ps);
  for (int32_t k = 0; k < scan.count; ++k) {
    const int32_t i = scan.at(k);
    work += 4;
    if (ps->row_len[i] <= 1 || ps->row_int_len[i] < 1 || ps->sense[i] == 'E') continue;
    row_view v(ps, i);
    if (!v.room_ok && !v.excess_ok) continue;
    work += 4;
    int changed = 0;
    mippre_snap_coefficients(ps, i, &changed, clock);
    v.refresh();
    if (v.integer_row() && v.room_ok) raise_to_room(ps, v, &changed, &work, clock);
    if (v.integer_row() && v.excess_ok) reduce_by_excess(ps, v, &changed, &work, clock);
    if (v.excess_ok && ps->row_len[i] > 0) drop_small_entries(ps, v, &changed, &work, clock);
    if (v.room_ok && ps->row_len[i] > 0) {
      mippre_reduce_big_coefficients(ps, i, &changed, clock);
      v.refresh();
    }
    if (ps->row_len[i] > 1 && v.integer_row() && v.room_ok) {
      static constexpr double multipliers[] = {1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 5};
      for (double x : multipliers) {
        if (ps->row_len[i] <= 0) break;
        mippre_round_scaled_row(ps, i, &changed, clock, x);
      }
      // The smallest general-integer coefficient (the largest coefficient
      // when the row has none) as a divisor.
      double w = -1, big = 0;
      for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
        const int32_t j = ps->col_ind[p];
        work += 3;
        if (!active(ps, j)) continue;
        const double a = std::fabs(ps->row_val[p]);
        big = std::max(big, a);
        if (mippre_is_general_integer(ps->ctype, j) && (w < 0 || a < w)) w = a;
      }
      work += 1;
      if (w < 0) w = big;
      if ((std::fabs(w - std::nearbyint(w)) > 1e-10 || w > 5.0000000001) && w > 0.01 && w < 100 && ps->row_len[i] > 0)
        mippre_round_scaled_row(ps, i, &changed, clock, 1.0 / w);
    }
    if (changed) pre_mark_modified(ps, i, 0, 0, clock);
  }
  work += 1;
  detclock_charge(clock, work);
  return work;
}
