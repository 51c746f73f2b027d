// Strengthening of one inequality against the column bounds and types:
// fixed columns out, redundancy, single-column rounding, then passes of
// coefficient reduction and raising against the activity bounds and, for
// all-integer rows, rounding by multipliers and by a common divisor.
#include "cuts/cut_strengthen.h"

#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_intscale.h"
#include "base/util_sort.h"
#include "cuts/cut_lift.h"
#include "cuts/cut_rowact.h"
#include "mip/mip_searchutil.h"

namespace {

constexpr double k_inf = 1e20;
constexpr int k_max_passes = 20;

// Work of zero is still charged as one unit.
void charge(detclock *clock, uint64_t w) { detclock_charge(clock, w ? w : 1); }

// Without column types each column counts as continuous, which turns the integer arguments off.
bool is_int(const char *ctype, int32_t j) { return ctype && ctype[j] != 'C'; }
double sgn(double v) { return v < 0.0 ? -1.0 : 1.0; }
// The shifted floor makes a value just below an integer count as that integer, so the result can
// be slightly negative: 2.99999999995 gives about -5e-11. Callers therefore test its absolute
// value against 1e-10.
double frac(double z) { return z - std::floor(z + 1e-10); }

// A view of the caller's arrays: edits through it, including the length and right-hand side, reach
// the caller at once. The optional aux entries move along with their coefficients.
struct row {
  int32_t *nz;
  double *rhs;
  int32_t *idx;
  double *val;
  int32_t *aux;
  // Removes entry k, keeping the order of the others.
  void drop_where(bool (*pred)(const row &, int32_t, const void *), const void *ctx) {
    // The write position never passes the read position, so the predicate still sees entry k
    // unmodified while the row is compacted in place.
    int32_t n = 0;
    for (int32_t k = 0; k < *nz; ++k) {
      if (pred(*this, k, ctx)) continue;
      idx[n] = idx[k];
      val[n] = val[k];
      if (aux) aux[n] = aux[k];
      ++n;
    }
    *nz = n;
  }
  void drop_small() {
    drop_where([](const row &r, int32_t k, const void *) { return std::fabs(r.val[k]) <= 1e-10; }, nullptr);
  }
};

// Maximum activity M (ok false when infinite).
bool max_activity(const row &r, const double *lb, const double *ub, double *m, detclock *clock) {
  // The maximum is minus the minimum of the negated row. It is written even when some term is
  // infinite, so the value may be used only if the result is true.
  double s = 0.0;
  int32_t ninf = 0;
  mipbr_row_min_activity(*r.nz, r.idx, r.val, lb, ub, 1, &s, &ninf, clock);
  *m = -s;
  return ninf == 0;
}
bool min_activity(const row &r, const double *lb, const double *ub, double *m, detclock *clock) {
  int32_t ninf = 0;
  mipbr_row_min_activity(*r.nz, r.idx, r.val, lb, ub, 0, m, &ninf, clock);
  return ninf == 0;
}

bool has_continuous(const row &r, const char *ctype) {
  for (int32_t k = 0; k < *r.nz; ++k)
    if (!is_int(ctype, r.idx[k])) return true;
  return false;
}

// Rounding of rhs down to a multiple of d when it is not one already.
bool round_rhs(double d, double *rhs) {
  // Valid only if the activity can take no value but multiples of d. With d = 3, a right-hand side
  // of 7 becomes 6. A quotient just below an integer is left alone, and the margin grows with its
  // size, since there the fraction may be numerical noise.
  const double u = *rhs / d;
  const double f = u - std::floor(u);
  if (f > 1e-10 && 1.0 - f > 1e-5 && 1.0 - f > 1e-6 * std::fabs(u)) {
    *rhs = d * std::floor(u);
    return true;
  }
  return false;
}

// A. Two-level coefficients.
bool step_two_level(row &r, const double *lb, const double *ub, const char *ctype, double tol, detclock *clock) {
  // With g = M - rhs, a point must move away from the maximum by at least g in total. If each
  // coefficient is at least about g/2, that takes one unit of a coefficient of g or more, or two
  // units of smaller ones, which weights 2 and 1 express exactly. On binaries, 5x + 3y + 3z <= 6
  // has M = 11 and g = 5 and becomes 2x + y + z <= 2. The row must not be empty, as entry 0 is
  // read.
  double M;
  if (!max_activity(r, lb, ub, &M, clock)) return false;
  const double g = M - *r.rhs;
  if (g < tol) return false;
  double o = has_continuous(r, ctype) ? 0.0 : 1e300;
  bool all_equal = true;
  const double a0 = std::fabs(r.val[0]);
  for (int32_t k = 0; k < *r.nz; ++k) {
    o = std::min(o, std::fabs(r.val[k]));
    if (std::fabs(std::fabs(r.val[k]) - a0) > 1e-10) all_equal = false;
  }
  // A continuous column sets o to 0 and fails here, because it can move by less than a unit.
  // Excluding o = 1 keeps a finished 2/1 row from being rewritten to itself and reported as
  // changed in every pass.
  if (!(o < g - 100 * tol && o > g / 2 - tol / 100 && std::fabs(o - 1.0) > 1e-10 && !all_equal)) return false;
  for (int32_t k = 0; k < *r.nz; ++k) r.val[k] = sgn(r.val[k]) * (std::fabs(r.val[k]) >= g - tol ? 2.0 : 1.0);
  double M2;
  // The result needs no check: signs and bounds are those of the first call, which found the
  // maximum finite.
  max_activity(r, lb, ub, &M2, clock);
  *r.rhs = M2 - 2.0;
  return true;
}

// B. Reduction against the maximum slack.
bool step_reduce(row &r, const double *lb, const double *ub, const char *ctype, double tol, detclock *clock) {
  // One unit of an integer column with a coefficient above h = M - rhs already gives the whole
  // required distance from the maximum, so the coefficient can drop to h. On binaries, 5x + 2y <=
  // 6 has h = 1 and becomes x + y <= 1.
  double M;
  if (!max_activity(r, lb, ub, &M, clock)) return false;
  const double h = M - *r.rhs;
  if (h < tol) return false;
  // The floor keeps a tiny h from producing tiny coefficients; using more than h is weaker but
  // still valid.
  const double hp = std::max(h, 0.01);
  double t = 1e300;
  bool cont = false;
  for (int32_t k = 0; k < *r.nz; ++k) {
    if (!is_int(ctype, r.idx[k]))
      cont = true;
    else
      t = std::min(t, std::fabs(r.val[k]));
  }
  // The second reduction lowers a coefficient to hp - t, because it needs at least one more unit
  // of size t to reach hp. Two units of hp - t must also reach hp, hence t at most hp/2. On
  // binaries, 4x + 4y + 2z <= 5 has h = 5 and t = 2 and becomes 3x + 3y + 2z <= 3. With t = 0 this
  // case never applies.
  if (cont || t > hp / 2 + 1e-10) t = 0.0;
  bool changed = false;
  for (int32_t k = 0; k < *r.nz; ++k) {
    const int32_t j = r.idx[k];
    if (!is_int(ctype, j)) continue;
    const double a = std::fabs(r.val[k]);
    double w;
    if (a > hp + tol)
      w = hp;
    else if (a < hp - 100 * tol && a + t > hp + 100 * tol)
      w = hp - t;
    else
      continue;
    // The right-hand side shifts by the change of the term at its maximizing bound, so M - rhs
    // stays h and the entries can be changed one after another.
    const double v = r.val[k];
    if (v > 0) {
      *r.rhs += (w - v) * ub[j];
      r.val[k] = w;
    } else {
      *r.rhs += (-w - v) * lb[j];
      r.val[k] = -w;
    }
    changed = true;
  }
  return changed;
}

// C. Raising against the minimum slack.
bool step_raise(row &r, const double *lb, const double *ub, const char *ctype, double tol, detclock *clock) {
  // With s = rhs - m, a column that leaves its minimizing bound uses up the slack if no other unit
  // fits beside it, so its coefficient can grow to s. On binaries, 3x + 3y + 2z <= 4 has s = 4 and
  // t = 2 and becomes 4x + 4y + 2z <= 4. A continuous column could still move a little, so such
  // rows are refused.
  double m;
  if (!min_activity(r, lb, ub, &m, clock) || has_continuous(r, ctype)) return false;
  const double s = *r.rhs - m;
  double t = 1e300;
  for (int32_t k = 0; k < *r.nz; ++k) t = std::min(t, std::fabs(r.val[k]));
  bool changed = false;
  for (int32_t k = 0; k < *r.nz; ++k) {
    const double a = std::fabs(r.val[k]);
    if (!(a < s - tol && a + t > s + 100 * tol)) continue;
    const int32_t j = r.idx[k];
    const double v = r.val[k];
    // Shifting by the term at its minimizing bound keeps rhs - m equal to s for the entries that
    // follow.
    if (v > 0) {
      *r.rhs += (s - v) * lb[j];
      r.val[k] = s;
    } else {
      *r.rhs += (-s - v) * ub[j];
      r.val[k] = -s;
    }
    changed = true;
  }
  return changed;
}

// D. Reduction to a +-1 row; *emptied when the row became redundant.
bool step_unit_row(row &r, const double *lb, const double *ub, const char *ctype, double tol, detclock *clock,
                   bool *emptied) {
  double M;
  if (!max_activity(r, lb, ub, &M, clock)) return false;
  const double g = M - *r.rhs;
  if (g < tol) {
    *r.nz = 0;
    *r.rhs = 0.0;
    *emptied = true;
    return true;
  }
  // S is the most that continuous and small terms can contribute towards g. If it falls short,
  // some large integer column must move by a unit, whatever the others do. On binaries, 5x + 5y +
  // z <= 9 has g = 2 and S = 1 and becomes x + y <= 1.
  double S = 0.0;
  int32_t ns = 0, nb = 0;
  for (int32_t k = 0; k < *r.nz; ++k) {
    const int32_t j = r.idx[k];
    const double a = std::fabs(r.val[k]);
    if (!is_int(ctype, j) || a < g - tol) {
      S += std::fabs(r.val[k] * (ub[j] - lb[j]));
      ++ns;
    } else if (a > g + tol) {
      ++nb;
    }
  }
  // If all coefficients already equal g, nothing would be gained but a rescaling, and a unit row
  // would be reported as changed in each pass.
  if (!(S < g - 100 * tol && (ns > 0 || nb > 0))) return false;
  struct ctx_t {
    const char *ctype;
    double lim;
  } ctx{ctype, g - tol};
  r.drop_where(
      [](const row &rr, int32_t k, const void *c) {
        const auto *x = static_cast<const ctx_t *>(c);
        return !is_int(x->ctype, rr.idx[k]) || std::fabs(rr.val[k]) < x->lim;
      },
      &ctx);
  for (int32_t k = 0; k < *r.nz; ++k) r.val[k] = sgn(r.val[k]);
  double M2;
  max_activity(r, lb, ub, &M2, clock);
  *r.rhs = M2 - 1.0;
  return true;
}

// E. Common reduction of large coefficients.
bool step_common(row &r, const double *lb, const double *ub, const char *ctype, double tol, detclock *clock) {
  // At most one unit of the large integer columns fits into s = rhs - m, so their coefficients and
  // the right-hand side can fall together by delta, as long as the remaining slack still holds the
  // other terms' full range T. On binaries, 10x + 10y + 3z <= 10 has T = 3 and delta = 7 and
  // becomes 3x + 3y + 3z <= 3.
  double m;
  if (!min_activity(r, lb, ub, &m, clock)) return false;
  const double s = *r.rhs - m;
  double T = 0.0;
  for (int32_t k = 0; k < *r.nz; ++k) {
    const int32_t j = r.idx[k];
    if (!is_int(ctype, j) || std::fabs(r.val[k]) < s - tol) T += std::fabs(r.val[k]) * (ub[j] - lb[j]);
  }
  // Without other terms nothing is reduced. The floor of 0.1 keeps the reduced coefficients away
  // from zero.
  const double delta = T != 0.0 ? s - std::max(T, 0.1) : 0.0;
  if (!(delta > 100 * tol)) return false;
  for (int32_t k = 0; k < *r.nz; ++k) {
    const int32_t j = r.idx[k];
    if (!is_int(ctype, j) || std::fabs(r.val[k]) < s - tol) continue;
    if (r.val[k] > 0) {
      r.val[k] -= delta;
      *r.rhs -= delta * lb[j];
    } else {
      r.val[k] += delta;
      *r.rhs += delta * ub[j];
    }
  }
  *r.rhs -= delta;
  return true;
}

// Checks the scaled coefficients of a candidate multiplier; false when one
// is too large or fractional on a general integer column.
bool scaled_ok(const row &r, const char *ctype, double delta) {
  for (int32_t k = 0; k < *r.nz; ++k) {
    const double a = delta * r.val[k];
    if (std::fabs(a) > 2.1e9) return false;
    if (std::fabs(frac(a)) > 1e-10 && ctype && ctype[r.idx[k]] == 'I') return false;
  }
  return true;
}

}  // namespace

// Rewrites the row in place, each accepted multiplier working on the result of the one before. The
// caller must pass a row without continuous columns and clear *applied, which is only ever set
// here.
void cut_round_by_multipliers(int32_t *nz, double *rhs, int32_t *idx, double *val, int32_t *aux, const char *ctype,
                              double eps, int *applied, detclock *clock) {
  if (*nz < 2) return;
  row r{nz, rhs, idx, val, aux};
  double cand[15];
  int nc = 0;
  const double bases[5] = {1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 5};
  // Each base adds up to two multiples that bring the fraction of the right-hand side near a half
  // and just below one. For base 1/4 and a right-hand side of 5 the fraction is 0.25, which adds
  // 1/2 (2.5) and 3/4 (3.75). Three candidates per base fill at most the 15 places.
  for (double beta : bases) {
    if (nc < 15) cand[nc++] = beta;
    const double f = frac(beta * *rhs);
    if (f > eps) {
      if (f < 1.0 / 3 - eps && nc < 15) cand[nc++] = beta * std::min(std::trunc(0.5 / f + 0.5), 20.0);
      if (f < 1.0 / 2 - eps && nc < 15) cand[nc++] = beta * std::min(std::floor((1 - 10 * eps) / f), 20.0);
    }
  }
  util_sort_double(nc, cand, clock);
  double keep[15];
  int nk = 0;
  for (int i = 0; i < nc; ++i) {
    if (i + 1 < nc && std::fabs(cand[i + 1] - cand[i]) <= 1e-10) continue;
    if (cand[i] > 0.0) keep[nk++] = cand[i];
  }
  uint64_t work = 0;
  // Integer rounding.
  for (int i = 0; i < nk && *nz >= 1; ++i) {
    const double delta = keep[i];
    const double f0 = frac(delta * *rhs);
    work += uint64_t(*nz) + 1;
    if (!scaled_ok(r, ctype, delta)) continue;
    // s1 sums all rounding distances, s2 those of coefficients rounded up. On binaries, f0 + s2
    // below 1 keeps the rounded row valid, and s1 at most f0 + s2 makes it imply the old one. For
    // 2x + 2y + 3z <= 5 and 1/2, f0 = s1 = 0.5 and s2 = 0, giving x + y + z <= 2.
    double s1 = 0.0, s2 = 0.0;
    for (int32_t k = 0; k < *nz; ++k) {
      const double f = frac(delta * val[k]);
      if (std::fabs(f) <= 1e-10) continue;
      if (f < f0 + 0.001) {
        s1 += f;
      } else {
        s1 += 1 - f;
        s2 += 1 - f;
      }
    }
    if (!(std::fabs(delta * *rhs) < 2.1e9 && s1 > 0.001 && f0 + s2 < 0.999 && f0 + s2 > s1 - 1e-10)) continue;
    for (int32_t k = 0; k < *nz; ++k) {
      const double a = delta * val[k];
      val[k] = std::floor(a + 1e-10) + (frac(a) >= f0 + 0.001 ? 1.0 : 0.0);
    }
    *rhs = std::floor(delta * *rhs + 1e-10);
    r.drop_small();
    *applied = 1;
  }
  // Half-integer rounding.
  for (int J = 1; J <= 5 && *nz >= 1; ++J) {
    double delta = 1.0 / J;
    double f0 = frac(delta * *rhs);
    // A fraction below a half is scaled past it: 0.25 is multiplied by 3 and becomes 0.75.
    if (eps < f0 && f0 < 0.5 - eps) {
      delta *= std::min(std::ceil((0.5 + 10 * eps) / f0), 20.0);
      f0 = frac(delta * *rhs);
    }
    work += uint64_t(*nz) + 1;
    if (f0 < 0.5 || !scaled_ok(r, ctype, delta)) continue;
    // Coefficients only go down here, to an integer or a half, and s sums the loss. On binaries,
    // 4x + 5y <= 8 with 1/5 has f0 = 0.6; 0.8 becomes 0.5 and s = 0.3, giving 0.5x + y <= 1.
    double s = 0.0;
    for (int32_t k = 0; k < *nz; ++k) {
      const double f = frac(delta * val[k]);
      if (std::fabs(f) <= 1e-10) continue;
      s += f < f0 + eps ? f : f - 0.5;
    }
    if (!(std::fabs(delta * *rhs) < 2.1e9 && s > 0.001 && f0 < 0.999 && f0 > s - 1e-10)) continue;
    for (int32_t k = 0; k < *nz; ++k) {
      const double a = delta * val[k];
      val[k] = std::floor(a + 1e-10) + (frac(a) >= f0 + eps ? 0.5 : 0.0);
    }
    *rhs = std::floor(delta * *rhs + 1e-10);
    r.drop_small();
    *applied = 1;
  }
  charge(clock, work);
}

// Works in place, and *code keeps the highest stage that took effect: 1 for an early exit, 2 for
// the passes, 3 for multiplier rounding, 4 for lifting. Code 0 does not mean untouched arrays,
// since fixed columns may already have moved out.
void cut_strengthen(vntenv *env, const char *ctype, const double *lb, const double *ub, int mode, int32_t *nz,
                    double *rhs, int32_t *idx, double *val, int32_t *aux, int *code) {
  int c = 0;
  if (code) *code = 0;
  if (mode == 5) mode = 3;
  if (!env || env->mip->CUT_STRENGTHEN == 0 || mode == 0) return;
  detclock *clock = env_clock(env);
  const double tol = env->gen->EPRHS;
  row r{nz, rhs, idx, val, aux};
  // Fixed columns move into the right-hand side.
  for (int32_t k = 0; k < *nz; ++k)
    if (ub[idx[k]] - lb[idx[k]] < 1e-10) *rhs -= val[k] * lb[idx[k]];
  struct bnd {
    const double *lb, *ub;
  } b{lb, ub};
  // The right-hand side had to be corrected first, as the dropped coefficients are lost here.
  r.drop_where(
      [](const row &rr, int32_t k, const void *p) {
        const auto *x = static_cast<const bnd *>(p);
        return x->ub[rr.idx[k]] - x->lb[rr.idx[k]] < 1e-10;
      },
      &b);
  charge(clock, uint64_t(*nz) + 1);
  double M;
  // A row that its bounds already imply is returned empty, as 0 <= 0.
  if (max_activity(r, lb, ub, &M, clock) && M < *rhs + tol) {
    *nz = 0;
    *rhs = 0.0;
    if (code) *code = 1;
    return;
  }
  if (*nz == 1 && is_int(ctype, idx[0])) {
    const double d = std::fabs(val[0]);
    if (d != 0.0 && round_rhs(d, rhs) && code) *code = 1;
    return;
  }
  if (mode == 1 || *nz < 2) return;
  // Quick exit for rows whose integer coefficients agree and whose rhs is
  // already a multiple of them.
  {
    int32_t first = -1;
    for (int32_t k = 0; k < *nz && first < 0; ++k)
      if (is_int(ctype, idx[k])) first = k;
    if (first < 0) return;
    const double c0 = std::fabs(val[first]);
    bool same = true;
    for (int32_t k = first + 1; k < *nz && same; ++k)
      if (is_int(ctype, idx[k]) && std::fabs(std::fabs(val[k]) - c0) > 1e-10) same = false;
    if (same && std::fabs(*rhs / c0) < 2.1e9 && std::fabs(*rhs - c0 * std::floor(*rhs / c0 + 1e-10)) < 1e-10) return;
  }
  if (mode >= 2) {
    for (int pass = 0; pass<k_max_passes && * nz> 0; ++pass) {
      bool changed = false, emptied = false;
      // The |= does not short-circuit, so each step runs even after an earlier change. The steps
      // recompute their activities because the row may just have been rewritten.
      changed |= step_two_level(r, lb, ub, ctype, tol, clock);
      changed |= step_reduce(r, lb, ub, ctype, tol, clock);
      changed |= step_raise(r, lb, ub, ctype, tol, clock);
      changed |= step_unit_row(r, lb, ub, ctype, tol, clock, &emptied);
      if (!emptied && *nz > 0) {
        changed |= step_common(r, lb, ub, ctype, tol, clock);
        if (!has_continuous(r, ctype)) {
          if (mode >= 3) {
            int applied = 0;
            cut_round_by_multipliers(nz, rhs, idx, val, aux, ctype, tol, &applied, clock);
            if (applied) {
              changed = true;
              c = std::max(c, 3);
            }
          }
          // With integer columns only, the activity is a multiple of the common divisor: 4x + 6y
          // <= 9 becomes 4x + 6y <= 8.
          double d = 0.0;
          if (*nz > 0 && mip_integral_scale(*nz, val, clock, 1e-10, &d) && d != 0.0 && round_rhs(d, rhs))
            changed = true;
        }
      }
      charge(clock, uint64_t(*nz) + 1);
      if (!changed) break;
      c = std::max(c, 2);
      if (emptied) break;
    }
  }
  if (std::fabs(*rhs) < 1e-13) *rhs = 0.0;
  // Mode 4 and above: the row lifted by sub-MIPs against itself. A failing
  // lifting leaves the row as the passes made it.
  if (mode >= 4 && *nz >= 2) {
    int32_t lifted = 0;
    (void)cut_lift_by_submip(env, ctype, lb, ub, nz, rhs, *rhs, idx, val, *nz, idx, val, &lifted, aux);
    if (lifted > 0) c = std::max(c, 4);
  }
  if (code) *code = c;
}

// Tightens lb and ub in place. The minimum activity stays correct throughout, since a positive
// coefficient changes only the upper bound and a negative one only the lower, which the minimum
// does not use. The list in changed needs room for nz columns.
void cut_row_tighten_bounds(vntenv *env, double *lb, double *ub, const char *ctype, int32_t nz, const int32_t *idx,
                            double roundtol, double rhs, const double *val, int32_t *count, int32_t *changed) {
  if (count) *count = 0;
  detclock *clock = env_clock(env);
  double m = 0.0;
  int32_t ninf = 0;
  mipbr_row_min_activity(nz, idx, val, lb, ub, 0, &m, &ninf, clock);
  if (ninf != 0) return;
  // The extra slack leaves the derived bounds slightly loose, so tolerances cannot cut off a
  // feasible point.
  const double slack = rhs - m + 10 * (env ? env->gen->EPRHS : 1e-6);
  int32_t n = 0;
  for (int32_t k = 0; k < nz; ++k) {
    const int32_t j = idx[k];
    const double a = val[k];
    // A term whose full range fits into the slack cannot yield a tighter bound; tiny coefficients
    // would make the division unstable.
    if ((ub[j] - lb[j]) * std::fabs(a) <= slack || std::fabs(a) < 1e-10) continue;
    const double r = slack / (std::fabs(a) - 1e-10);
    if (a > 0) {
      // For 2x + 3y <= 7 with lower bounds 0, x gets about 3.5, rounded down to 3 if it is
      // integer.
      const double nu = is_int(ctype, j) ? std::floor(lb[j] + r + roundtol) : lb[j] + r;
      if (nu < ub[j] - 1e-10 && nu < 1e10) {
        ub[j] = nu;
        if (changed) changed[n] = j;
        ++n;
      }
    } else {
      const double nl = is_int(ctype, j) ? std::ceil(ub[j] - r - roundtol) : ub[j] - r;
      if (nl > lb[j] + 1e-10 && nl > -1e10) {
        lb[j] = nl;
        if (changed) changed[n] = j;
        ++n;
      }
    }
  }
  charge(clock, 2 * uint64_t(nz) + 1);
  if (count) *count = n;
}
