// Unpresolve entry and replay: the basis of the reduced problem taken to
// the user's index space, then the LP reduction stack replayed from the
// newest record to the oldest, each record rebuilding the values, duals,
// reduced costs and statuses of what its reduction removed.
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "presolve/pre.h"
#include "presolve/pre_unpresolve.h"
#include "presolve/pre_values.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

namespace {

constexpr double INF = 1e20;
constexpr double ZTOL = 1e-10;
constexpr int32_t UNDECIDED = -1;

// The arrays of one replay and what is wanted of it.
struct replay {
  int32_t *rstat, *cstat;
  double *x, *slack, *pi, *dj;
  bool statuses, duals;
  bool values_only, dual_feasible;
  double p;      // objective sense of the presolved problem
  double epopt;  // tolerance judging reduced costs and duals
  // Split reduced-cost mode: the positive and negative parts of the
  // reduced costs the cone reductions split (null otherwise), the cone
  // unpresolve's extra array and the record replayed just before.
  double *djp = nullptr, *djm = nullptr;
  const double *extra = nullptr;
  const reductionrec *prev = nullptr;
  bool split() const { return djp != nullptr; }
};

// Reduced cost of the column of record r: its cost (times P) less the
// duals of the rows it had entries in.
double record_dj(const replay &w, const reductionrec *r) {
  double d = r->value_a * w.p;
  for (int32_t k = 0; k < r->count; ++k) d -= w.pi[r->ind[k]] * r->val[k];
  return d;
}

// with_rows_up, with_rows_down: a column removed toward its upper or lower
// bound by dual fixing; each of its rows may stop it first.
void free_column(const replay &w, const reductionrec *r, bool toward_upper) {
  const int32_t R = r->index;
  double best = toward_upper ? r->value_c : r->value_b;
  int32_t winner = -1;
  double sum = 0;
  for (int32_t k = r->count - 1; k >= 1; --k) {
    const int32_t i = r->ind[k];
    if (i >= 0) {
      sum += r->val[k] * w.x[i];
      continue;
    }
    const int32_t row = -i - 1;
    const double cand = sum + r->val[k];
    if (w.statuses) w.rstat[row] = VSTAT_BASIC;
    if (toward_upper ? cand < best : cand > best) {
      best = cand;
      winner = row;
    }
    sum = 0;
    --k;  // the (-1, a) marker in front of the row
  }
  w.x[R] = best;
  if (!w.statuses) return;
  if (winner < 0) {
    w.cstat[R] = toward_upper ? VSTAT_UPPER : VSTAT_LOWER;
  } else {
    w.cstat[R] = VSTAT_BASIC;
    w.rstat[winner] = VSTAT_LOWER;
  }
}

// fixed, at_lower, at_upper, at_zero: a removed column at its value.
void removed_column(const replay &w, const reductionrec *r) {
  const int32_t R = r->index;
  switch (r->kind) {
    case pre_kind::fixed: w.x[R] = r->value_b; break;
    case pre_kind::at_lower: w.x[R] = r->value_b; break;
    case pre_kind::at_upper: w.x[R] = r->value_c; break;
    default: w.x[R] = 0.0; break;
  }
  double d = 0;
  if (w.duals && w.split()) {
    // The amount goes to the part its sign (and the bound) says.
    d = record_dj(w, r);
    if (r->kind == pre_kind::at_zero) {
      if (d > ZTOL)
        w.djp[R] = d;
      else if (d < -ZTOL)
        w.djm[R] = d;
    } else if (d < (r->kind == pre_kind::at_upper ? ZTOL : -ZTOL)) {
      w.djm[R] += d;
    } else if (r->kind == pre_kind::fixed && std::fabs(d) <= ZTOL) {
      // A zero amount of a fixed column is dropped.
    } else {
      const bool marked = w.prev && w.prev->kind == pre_kind::cone_marker && w.prev->index == R;
      const double b = r->kind == pre_kind::at_upper ? r->value_c : r->value_b;
      if (std::fabs(b) <= ZTOL && !marked)
        w.dj[R] += d;
      else
        w.djp[R] += d;
    }
  } else if (w.duals) {
    d = record_dj(w, r);
    if (r->kind == pre_kind::at_zero)
      w.dj[R] = d;
    else
      w.dj[R] += d;
  }
  if (!w.statuses) return;
  switch (r->kind) {
    case pre_kind::fixed: w.cstat[R] = w.dj[R] >= -w.epopt ? VSTAT_LOWER : VSTAT_UPPER; break;
    case pre_kind::at_lower: w.cstat[R] = VSTAT_LOWER; break;
    case pre_kind::at_upper: w.cstat[R] = VSTAT_UPPER; break;
    default: w.cstat[R] = VSTAT_FREE; break;
  }
}

// singleton_lower, singleton_upper: a singleton row R turned into a lower
// or upper bound of its column; the row takes the bound's place when the column is
// nonbasic at that bound.
void singleton_bound(const replay &w, const vntlp *lp, const presolvestate *rec, const reductionrec *r, bool lower) {
  const int32_t R = r->index, j = r->ind[0];
  const double a = r->val[0];
  if (rec->keep_mode && rec->col_status[j] >= 0) {
    const lpdata *d = lp->lpdata;
    if (lower ? d->lb[j] > r->value_b + ZTOL : r->value_c - ZTOL > d->ub[j]) return;
  }
  if (!w.duals && !w.statuses) return;
  const int at = lower ? VSTAT_LOWER : VSTAT_UPPER;
  if (!w.values_only) {
    if (w.statuses && w.cstat[j] == at) {
      w.cstat[j] = VSTAT_BASIC;
      w.rstat[R] = VSTAT_LOWER;
      if (w.duals) {
        w.pi[R] = w.dj[j] / a;
        w.dj[j] = 0;
      }
    } else if (w.statuses && (w.cstat[j] == VSTAT_BASIC || w.cstat[j] == 2 - at)) {
      w.rstat[R] = VSTAT_BASIC;
    }
    return;
  }
  if (!w.duals) return;
  const double d = w.dj[j];
  if (lower ? d > 0 : d < 0) {
    w.pi[R] = d / a;
    w.dj[j] = 0;
  } else if (d == 0) {
    w.pi[R] = 0;
  }
}

// singleton_fix: an equality singleton row fixing its column.
void singleton_fix(const replay &w, const reductionrec *r) {
  const int32_t R = r->index, j = r->ind[0];
  w.x[j] = r->value_a / r->val[0];
  if (w.duals) {
    w.pi[R] = w.dj[j] / r->val[0];
    w.dj[j] = 0;
  }
  if (w.statuses) {
    w.cstat[j] = VSTAT_BASIC;
    w.rstat[R] = VSTAT_LOWER;
  }
}

// The candidate ratio of a forcing row: among the entries whose reduced
// cost d(k) points away from the bound the row holds them at, the one of
// least (at the minimum; largest at the maximum) d / a, from 0; -1 for
// none.
template <class Cost> int32_t forcing_ratio(const reductionrec *r, bool at_min, Cost d_of, double *ratio) {
  const double s = at_min ? 1.0 : -1.0;
  *ratio = 0;
  int32_t chosen = -1;
  for (int32_t k = 0; k < r->count; ++k) {
    const double a = r->val[k], d = d_of(k);
    if (!((s * a > 0 && d < 0) || (s * a < 0 && d > 0))) continue;
    const double q = d / a;
    if (at_min ? q < *ratio : q > *ratio) {
      *ratio = q;
      chosen = k;
    }
  }
  return chosen;
}

// forcing_min, forcing_max in split mode, after their forcing_split
// companion: the
// candidate reduced cost of an entry is its two parts, and its whole
// reduced cost too for an entry the companion marks (a column whose amount
// went there); the adjusted amounts go back by their signs.
void forcing_row_split(const replay &w, presolvestate *rec, const reductionrec *r, bool at_min) {
  const reductionrec *m = w.prev;
  if (!m || m->kind != pre_kind::forcing_split || m->index != r->index || m->count != r->count) {
    rec->cone_inexact = 1;
    return;
  }
  auto marked = [&](int32_t k) { return m->ind[k] < 0; };
  auto cand = [&](int32_t k) {
    const int32_t j = r->ind[k];
    return w.djp[j] + w.djm[j] + (marked(k) ? w.dj[j] : 0.0);
  };
  double ratio = 0;
  forcing_ratio(r, at_min, cand, &ratio);
  w.pi[r->index] = ratio;
  for (int32_t k = 0; k < r->count; ++k) {
    const int32_t j = r->ind[k];
    const double v = cand(k) - ratio * r->val[k];
    w.djp[j] = w.djm[j] = 0.0;
    if (marked(k)) w.dj[j] = 0.0;
    if (v < -ZTOL)
      w.djm[j] = v;
    else if (v > ZTOL)
      (marked(k) ? w.dj[j] : w.djp[j]) = v;
  }
}

// forcing_min, forcing_max: a forcing row at its minimum or maximum
// activity; the row's dual is the ratio that makes one column's reduced
// cost zero and leaves the others with the signs of their bounds.
void forcing_row(const replay &w, presolvestate *rec, const reductionrec *r, bool at_min) {
  if (w.duals && w.split()) {
    forcing_row_split(w, rec, r, at_min);
    return;
  }
  const int32_t R = r->index;
  const double s = at_min ? 1.0 : -1.0;  // the maximum mirrors the minimum
  if (w.statuses)
    for (int32_t k = 0; k < r->count; ++k)
      w.cstat[r->ind[k]] = s * r->val[k] > 0 ? VSTAT_LOWER : s * r->val[k] < 0 ? VSTAT_UPPER : w.cstat[r->ind[k]];
  if (!w.duals) return;
  double ratio = 0;
  const int32_t chosen = forcing_ratio(
      r, at_min, [&](int32_t k) { return w.dj[r->ind[k]]; }, &ratio);
  if (chosen < 0) {
    if (w.statuses) w.rstat[R] = VSTAT_BASIC;
    return;
  }
  w.pi[R] = ratio;
  if (w.statuses) {
    w.cstat[r->ind[chosen]] = VSTAT_BASIC;
    w.rstat[R] = VSTAT_LOWER;
  }
  for (int32_t k = 0; k < r->count; ++k) w.dj[r->ind[k]] -= ratio * r->val[k];
}

// x of the singleton column of implied_free, free_singleton_lower and
// free_singleton_upper from its row.
void singleton_value(const replay &w, const reductionrec *r) {
  double sum = r->val[2];
  for (int32_t k = 3; k < r->count; ++k) sum -= r->val[k] * w.x[r->ind[k]];
  w.x[r->ind[0]] = sum / r->val[0];
}

// implied_free: an implied-free column singleton removed with its row.
void implied_free(const replay &w, const reductionrec *r) {
  const int32_t R = r->index, j = r->ind[0];
  if (w.statuses) {
    w.cstat[j] = VSTAT_BASIC;
    w.rstat[R] = VSTAT_LOWER;
  }
  if (w.duals) {
    w.pi[R] = r->val[1] / r->val[0];
    w.dj[j] = 0;
  }
  singleton_value(w, r);
}

// free_singleton_lower, free_singleton_upper: a free column singleton
// substituted out of an equality row that stayed as an inequality keeping
// its lower or upper bound.
void substituted_singleton(const replay &w, const reductionrec *r, bool keeps_lower) {
  const int32_t R = r->index, j = r->ind[0];
  if (w.statuses) {
    if (w.cstat[j] == UNDECIDED) w.cstat[j] = keeps_lower ? w.rstat[R] : 2 - w.rstat[R];
    w.rstat[R] = VSTAT_LOWER;
  }
  singleton_value(w, r);
  if (w.duals) {
    w.pi[R] += r->val[1] / r->val[0];
    w.dj[j] = r->val[1] - w.pi[R] * r->val[0];
  }
}

// duplicate_free, duplicate_merged: duplicate columns R and g merged into R.
void duplicate_columns(const replay &w, const reductionrec *r) {
  const int32_t R = r->index, g = r->ind[2];
  const double s = r->val[2];
  if (w.duals) w.dj[g] = w.dj[R] / s;
  const double y = w.x[R];
  const bool st = w.statuses;
  if (r->kind == pre_kind::duplicate_free) {
    // A free merged column nonbasic at zero puts both columns at their
    // bounds; one with a value (superbasic, or an interior point) splits it.
    if (st && w.cstat[R] == VSTAT_FREE && y == 0.0) {
      w.x[R] = r->val[0];
      w.x[g] = r->val[1];
      w.cstat[R] = r->ind[0];
      w.cstat[g] = r->ind[1];
    } else if ((y >= 0 && r->ind[0] == VSTAT_LOWER) || (y < 0 && r->ind[0] == VSTAT_UPPER)) {
      w.x[g] = r->val[1];
      w.x[R] = r->val[0] + y;
      if (st) w.cstat[g] = r->ind[1];
    } else {
      w.x[g] = y * s + r->val[1];
      w.x[R] = r->val[0];
      if (st) {
        w.cstat[g] = w.cstat[R];
        w.cstat[R] = r->ind[0];
      }
    }
    return;
  }
  const double sign = s > 0 ? 1.0 : -1.0;
  if (sign * (r->val[1] / s + r->val[0]) >= sign * y) {
    w.x[g] = r->val[1];
    w.x[R] = y - r->val[1] / s;
    if (st) w.cstat[g] = r->ind[1];
  } else {
    w.x[g] = s * (y - r->val[0]);
    w.x[R] = r->val[0];
    if (st) {
      const int32_t c = w.cstat[R];
      w.cstat[g] = (s <= 0 && c != VSTAT_FREE) ? 2 - c : c;
      w.cstat[R] = r->ind[0];
    }
  }
}

// dual_bound: a column singleton kept as a bound on its row's dual.
void dual_bound_column(const replay &w, const reductionrec *r) {
  const int32_t R = r->index, row = r->ind[0];
  const double a = r->val[0];
  const double v = w.slack ? w.slack[row] / a : 0.0;
  if (w.duals) w.dj[R] = r->value_a * w.p - a * w.pi[row];
  if (!w.values_only && w.statuses) {
    const int32_t rs = w.rstat[row];
    if (rs == VSTAT_BASIC || rs == VSTAT_FREE) {
      if (w.duals && w.dj[R] < -w.epopt) {
        w.cstat[R] = VSTAT_UPPER;
      } else if (w.duals && w.dj[R] > w.epopt) {
        w.cstat[R] = VSTAT_LOWER;
      } else {
        w.cstat[R] = rs;
        w.rstat[row] = VSTAT_LOWER;
        w.x[R] = v;
        if (w.slack) w.slack[row] = 0;
      }
    } else {
      w.cstat[R] = r->value_b <= -INF ? VSTAT_UPPER : VSTAT_LOWER;
    }
    return;
  }
  if ((r->value_b <= -INF && v < 0) || (r->value_c >= INF && v > 0)) {
    w.x[R] = v;
    if (w.slack) w.slack[row] = 0;
  }
}

// parallel_rows: parallel rows R and q merged; the dual goes back to q when its
// sign belongs to q's side.
void parallel_rows(const replay &w, const reductionrec *r) {
  if (!w.duals) return;
  const int32_t R = r->index, q = r->ind[2];
  if (!w.values_only && w.statuses && w.rstat[R] == VSTAT_BASIC) return;
  char sense;
  std::memcpy(&sense, &r->ind[0], 1);
  if ((sense == 'L' && w.pi[R] > w.epopt) || (sense == 'G' && w.pi[R] < -w.epopt)) {
    w.pi[q] = w.pi[R] * r->val[2];
    w.pi[R] = 0;
    if (w.statuses) {
      w.rstat[q] = w.rstat[R];
      w.rstat[R] = VSTAT_BASIC;
    }
  }
}

// subst_eq, subst_ineq: column R substituted out through row ind[1] by the
// aggregator; entries 2 .. n+1 the column's other rows, entry n+2 the end
// position and the row's right-hand side, then the row's other columns.
// subst_ineq (an inequality row) also lists (R, -a): R stayed as the row's
// slack, whose value x[R] holds, and x_R = (b - rest + a * slack) / a.
void substituted_column(const replay &w, const reductionrec *r) {
  const int32_t R = r->index, n = r->count, row = r->ind[1];
  const double a = r->val[1];
  const int32_t end = r->ind[n + 2];
  double sum = r->val[n + 2];
  for (int32_t k = n + 3; k < end; ++k)
    if (r->ind[k] != R || r->kind == pre_kind::subst_ineq) sum -= r->val[k] * w.x[r->ind[k]];
  w.x[R] = sum / a;
  if (w.duals) {
    double d = r->val[0] * w.p;
    for (int32_t k = 2; k < n + 2; ++k) d -= r->val[k] * w.pi[r->ind[k]];
    w.pi[row] = d / a;
    w.dj[R] = 0;
  }
  if (w.statuses) {
    w.rstat[row] = (r->kind == pre_kind::subst_ineq && w.cstat[R] == VSTAT_BASIC) ? VSTAT_BASIC : VSTAT_LOWER;
    w.cstat[R] = VSTAT_BASIC;
  }
}

// A column substituted by x_R = s x_q + t (s = val[0], q = ind[0], t =
// value_b): its cost went to q, so its reduced cost is 0 and it rests at the
// bound that q's bound maps to (nonbasic, so the basis keeps its size).
void affine_column(const replay &w, const reductionrec *r) {
  const int32_t R = r->index, q = r->ind[0];
  const double s = r->val[0];
  w.x[R] = s * w.x[q] + r->value_b;
  if (w.duals) w.dj[R] = 0;
  if (w.statuses) w.cstat[R] = (w.cstat[q] == VSTAT_UPPER) == (s > 0) ? VSTAT_UPPER : VSTAT_LOWER;
}

// doubleton_lower, doubleton_upper, doubleton_both: doubleton row R
// linking the kept column ind[0] to the substituted column ind[1]; the kept
// column's lower, upper or both bounds came from the substituted one. When the kept column sits
// at such a bound, the bound goes back to its owner: the kept column turns
// basic and the substituted one nonbasic, the row's dual taking the
// reduced cost.
void doubleton_bounds(const replay &w, const vntlp *lp, const presolvestate *rec, const reductionrec *r) {
  const int32_t R = r->index, z = r->ind[0], f = r->ind[1];
  const double az = r->val[0], af = r->val[1];
  w.x[f] = (r->val[2] - w.x[z] * az) / af;
  if (!w.duals) return;
  const bool with_basis = !w.values_only && w.statuses;
  const double dz = w.dj[z];
  // Which of z's bounds the solution points to: 0 lower, 2 upper, -1 none.
  int at;
  if (with_basis)
    at = (w.cstat[z] == VSTAT_LOWER || w.cstat[z] == VSTAT_UPPER) ? w.cstat[z] : -1;
  else
    at = dz > 0   ? VSTAT_LOWER
         : dz < 0 ? VSTAT_UPPER
                  : (r->kind == pre_kind::doubleton_upper ? VSTAT_UPPER : VSTAT_LOWER);
  const bool lower_from_f = r->kind != pre_kind::doubleton_upper, upper_from_f = r->kind != pre_kind::doubleton_lower;
  if (at == VSTAT_LOWER && !lower_from_f) return;
  if (at == VSTAT_UPPER && !upper_from_f) return;
  if (at < 0) return;
  if (rec->keep_mode && rec->col_status[z] >= 0) {
    const lpdata *d = lp->lpdata;
    if (at == VSTAT_LOWER && d->lb[z] > r->value_b + ZTOL) return;
    if (at == VSTAT_UPPER && r->value_c - ZTOL > d->ub[z]) return;
  }
  if (!with_basis && !(at == VSTAT_LOWER ? dz >= 0 : dz <= 0)) return;
  w.pi[R] += dz / az;
  w.dj[f] = -(dz / az) * af;
  w.dj[z] = 0;
  if (!with_basis) return;
  const int32_t former = w.cstat[z];
  w.cstat[z] = VSTAT_BASIC;
  if (w.dual_feasible && w.dj[f] < -w.epopt)
    w.cstat[f] = VSTAT_UPPER;
  else if (w.dual_feasible && w.dj[f] > w.epopt)
    w.cstat[f] = VSTAT_LOWER;
  else if (former == VSTAT_UPPER)
    w.cstat[f] = az * af > 0 ? VSTAT_LOWER : VSTAT_UPPER;
  else
    w.cstat[f] = az * af < 0 ? VSTAT_LOWER : VSTAT_UPPER;
}

// The stored values a kind divides by are nonzero (a zero would put an
// infinity into x or the duals).
bool divisors_nonzero(const reductionrec *r) {
  auto nz = [&](int k) { return r->val && r->val[k] != 0.0; };
  switch (r->kind) {
    case pre_kind::singleton_fix:
    case pre_kind::implied_free:
    case pre_kind::free_singleton_lower:
    case pre_kind::free_singleton_upper: return nz(0);
    case pre_kind::subst_eq:
    case pre_kind::subst_ineq: return nz(1);
    case pre_kind::doubleton_lower:
    case pre_kind::doubleton_upper:
    case pre_kind::doubleton_both: return nz(0) && nz(1);
    case pre_kind::duplicate_free:
    case pre_kind::duplicate_merged: return nz(2);
    default: return true;
  }
}

// The cone column a cone record names: index itself, or ~index for a
// column in its second role.
int32_t cone_column(int32_t i) { return i >= 0 ? i : ~i; }

// cone_bound_lower, cone_bound_upper, cone_bound_both: the reduced cost of the cone bound on column c spread
// over the other members of its cone, each by its recorded weight.
void cone_spread(const replay &w, presolvestate *rec, const reductionrec *r) {
  const int32_t c = cone_column(r->index);
  const double z = w.dj[c];
  double b = r->kind == pre_kind::cone_bound_lower   ? r->value_b
             : r->kind == pre_kind::cone_bound_upper ? r->value_c
                                                     : 0.0;
  if (r->kind == pre_kind::cone_bound_both) b = z > ZTOL ? r->value_b : z < -ZTOL ? r->value_c : 0.0;
  const double q = std::fabs(b) > ZTOL ? z / b : 0.0;
  for (int32_t k = 0; k < r->count; ++k) {
    // A member without a recorded bound has no finite weight: its share
    // of the reduced cost is unknown and the duals are not handed on.
    if (!(std::fabs(r->val[k]) < INF)) {
      rec->cone_inexact = 1;
      return;
    }
  }
  for (int32_t k = 0; k < r->count; ++k) {
    const double t = q * r->val[k];
    const int32_t i = r->ind[k];
    if (i < 0) {
      const int32_t j = ~i;
      if (t < -ZTOL) {
        w.djm[j] = t;
        w.dj[j] -= t;
      } else if (t > ZTOL) {
        w.djp[j] = t;
        w.dj[j] -= t;
      }
    } else if (r->val[k] > ZTOL) {
      w.djp[i] = std::fabs(t);
      w.dj[i] -= std::fabs(t);
    } else {
      w.djm[i] = -std::fabs(t);
      w.dj[i] += std::fabs(t);
    }
  }
}

// The cone kinds (cone_shift, cone_squares, cone_extra, cone_factor_rows,
// cone_carry, cone_lower, cone_upper and the cone bounds), pushed by the
// conversion of quadratic constraints into cones and the presolve on
// cones: only cone_shift moves a value; the others rebuild reduced costs, on the split parts.
void cone_record(const replay &w, presolvestate *rec, const reductionrec *r) {
  const int32_t R = r->index;
  if (r->kind == pre_kind::cone_shift) {
    const int32_t c = cone_column(R);
    w.x[c] = R >= 0 ? w.x[c] + r->value_a : r->value_a - w.x[c];
  }
  if (!w.duals) return;
  if (!w.split()) {
    // The cone kinds work on the parts; without them the duals are not
    // rebuilt.
    rec->cone_inexact = 1;
    return;
  }
  switch (r->kind) {
    case pre_kind::cone_shift: {
      const int32_t c = cone_column(R);
      if (R >= 0)
        w.djp[c] = w.dj[c];
      else
        w.djm[c] = -w.dj[c];
      w.dj[c] = 0.0;
      break;
    }
    case pre_kind::cone_squares:
      for (int32_t k = 0; k + 1 < r->count; k += 2) w.dj[r->ind[k]] = std::sqrt(r->val[k]) * w.dj[r->ind[k + 1]];
      break;
    case pre_kind::cone_extra: {
      if (!w.extra || r->count < 1) {
        rec->cone_inexact = 1;
        break;
      }
      const double e = w.extra[cone_column(r->ind[0])] * w.p;
      if (R < 0)
        w.djp[~R] = e;
      else
        w.djm[R] = e;
      break;
    }
    case pre_kind::cone_factor_rows:
      for (int32_t k = 0; k < r->count; ++k) {
        if (R < 0)
          w.dj[r->ind[k]] = 0.0;
        else
          w.dj[r->ind[k]] += w.pi[R] * r->val[k];
      }
      break;
    case pre_kind::cone_carry:
      if (r->count >= 1) w.dj[R] += w.dj[r->ind[0]];
      break;
    case pre_kind::cone_lower: {
      const int32_t c = cone_column(R);
      if ((R >= 0 && r->value_a <= -INF) || (R < 0 && std::fabs(r->value_a) <= ZTOL)) {
        w.dj[c] += w.djp[c];
        w.djp[c] = 0.0;
      }
      break;
    }
    case pre_kind::cone_upper: {
      const int32_t c = cone_column(R);
      if (r->value_a >= INF) {
        w.dj[c] += w.djm[c];
        w.djm[c] = 0.0;
      }
      break;
    }
    default: cone_spread(w, rec, r); break;
  }
}

// Kinds whose dual part differs in split mode in a way this replay does not
// follow: their values are replayed as usual, their duals not handed on.
bool split_duals_unsupported(pre_kind kind) {
  switch (kind) {
    case pre_kind::singleton_lower:
    case pre_kind::singleton_upper:
    case pre_kind::singleton_fix:
    case pre_kind::implied_free:
    case pre_kind::free_singleton_lower:
    case pre_kind::free_singleton_upper:
    case pre_kind::subst_eq:
    case pre_kind::doubleton_lower:
    case pre_kind::doubleton_upper:
    case pre_kind::doubleton_both:
    case pre_kind::duplicate_free:
    case pre_kind::dual_bound:
    case pre_kind::duplicate_merged:
    case pre_kind::parallel_rows:
    case pre_kind::interior_fix:
    case pre_kind::q_partners:
    case pre_kind::subst_ineq:
    case pre_kind::affine: return true;
    default: return false;
  }
}

// Kinds about one column whose split-mode dual part is the usual one on
// the column's whole reduced cost: the column of the record.
int32_t single_column_of(const reductionrec *r) {
  switch (r->kind) {
    case pre_kind::singleton_lower:
    case pre_kind::singleton_upper:
    case pre_kind::singleton_fix:
    case pre_kind::implied_free:
    case pre_kind::free_singleton_lower:
    case pre_kind::free_singleton_upper: return r->count > 0 ? r->ind[0] : -1;
    default: return -1;
  }
}

// Split mode before a record: a kind about one ordinary column gets that
// column's parts folded back, so that its usual rule applies; one about a
// column of a kept cone (whose reduced cost carries the cone's dual) and
// the kinds whose split rule this replay does not follow leave the duals
// inexact.
void split_prepare(const replay &w, presolvestate *rec, const reductionrec *r) {
  const int32_t j = single_column_of(r);
  if (j >= 0 && j < rec->ncols) {
    if (rec->cone_cols && rec->cone_cols[j]) rec->cone_inexact = 1;
    w.dj[j] += w.djp[j] + w.djm[j];
    w.djp[j] = w.djm[j] = 0.0;
    return;
  }
  if (split_duals_unsupported(r->kind)) rec->cone_inexact = 1;
}

// One record; false for a kind this replay cannot undo or a record whose
// divisor is zero.
bool replay_record(const replay &w, const vntlp *lp, presolvestate *rec, const reductionrec *r) {
  if (!divisors_nonzero(r)) return false;
  if (w.split() && w.duals) split_prepare(w, rec, r);
  switch (r->kind) {
    case pre_kind::with_rows_up: free_column(w, r, true); return true;
    case pre_kind::with_rows_down: free_column(w, r, false); return true;
    case pre_kind::fixed:
    case pre_kind::at_lower:
    case pre_kind::at_upper:
    case pre_kind::at_zero: removed_column(w, r); return true;
    case pre_kind::singleton_lower: singleton_bound(w, lp, rec, r, true); return true;
    case pre_kind::singleton_upper: singleton_bound(w, lp, rec, r, false); return true;
    case pre_kind::singleton_fix: singleton_fix(w, r); return true;
    case pre_kind::forcing_min: forcing_row(w, rec, r, true); return true;
    case pre_kind::forcing_max: forcing_row(w, rec, r, false); return true;
    case pre_kind::implied_free: implied_free(w, r); return true;
    case pre_kind::free_singleton_lower: substituted_singleton(w, r, true); return true;
    case pre_kind::free_singleton_upper: substituted_singleton(w, r, false); return true;
    case pre_kind::subst_eq:
    case pre_kind::subst_ineq: substituted_column(w, r); return true;
    case pre_kind::doubleton_lower:
    case pre_kind::doubleton_upper:
    case pre_kind::doubleton_both: doubleton_bounds(w, lp, rec, r); return true;
    case pre_kind::duplicate_free:
    case pre_kind::duplicate_merged: duplicate_columns(w, r); return true;
    case pre_kind::dual_bound: dual_bound_column(w, r); return true;
    case pre_kind::parallel_rows: parallel_rows(w, r); return true;
    case pre_kind::interior_fix:
      // A column of a quadratic objective fixed at its minimiser strictly
      // inside its bounds: that value, its reduced cost, basic.
      w.x[r->index] = r->value_b;
      if (w.duals) w.dj[r->index] = r->value_a * w.p;
      if (w.statuses) w.cstat[r->index] = VSTAT_BASIC;
      return true;
    case pre_kind::q_partners: return true;  // Q partners of a fixed column: nothing to undo here
    case pre_kind::slack_column:
      if (!w.values_only && w.statuses && w.cstat[r->index] == VSTAT_BASIC && r->ind[0] >= 0)
        w.rstat[r->ind[0]] = VSTAT_BASIC;
      return true;
    case pre_kind::cone_shift:
    case pre_kind::cone_squares:
    case pre_kind::cone_extra:
    case pre_kind::cone_factor_rows:
    case pre_kind::cone_carry:
    case pre_kind::cone_lower:
    case pre_kind::cone_upper:
    case pre_kind::cone_bound_lower:
    case pre_kind::cone_bound_upper:
    case pre_kind::cone_bound_both: cone_record(w, rec, r); return true;
    case pre_kind::cone_marker:
    case pre_kind::forcing_split: return true;  // markers read by their neighbours in split mode
    case pre_kind::affine: affine_column(w, r); return true;
    default: rec->cone_inexact = 1; return true;
  }
}

}  // namespace

// Follows replay_record kind by kind: the x entries each replay step assigns.
int pre_record_written_columns(const reductionrec *r, int32_t cols[2]) {
  const int32_t R = r->index;
  auto one = [&](int32_t c) {
    cols[0] = c;
    return 1;
  };
  switch (r->kind) {
    case pre_kind::with_rows_up:
    case pre_kind::with_rows_down:
    case pre_kind::fixed:
    case pre_kind::at_lower:
    case pre_kind::at_upper:
    case pre_kind::at_zero:
    case pre_kind::subst_eq:
    case pre_kind::dual_bound:
    case pre_kind::interior_fix:
    case pre_kind::subst_ineq:
    case pre_kind::affine: return one(R);
    case pre_kind::singleton_fix:
    case pre_kind::implied_free:
    case pre_kind::free_singleton_lower:
    case pre_kind::free_singleton_upper: return r->count > 0 ? one(r->ind[0]) : -1;
    case pre_kind::doubleton_lower:
    case pre_kind::doubleton_upper:
    case pre_kind::doubleton_both: return r->count > 1 ? one(r->ind[1]) : -1;
    case pre_kind::duplicate_free:
    case pre_kind::duplicate_merged:
      if (r->count < 3) return -1;
      cols[0] = R;
      cols[1] = r->ind[2];
      return 2;
    case pre_kind::cone_shift: return one(cone_column(R));
    case pre_kind::singleton_lower:
    case pre_kind::singleton_upper:
    case pre_kind::forcing_min:
    case pre_kind::forcing_max:
    case pre_kind::parallel_rows:
    case pre_kind::q_partners:
    case pre_kind::slack_column:
    case pre_kind::cone_squares:
    case pre_kind::cone_extra:
    case pre_kind::cone_factor_rows:
    case pre_kind::cone_carry:
    case pre_kind::cone_marker:
    case pre_kind::forcing_split:
    case pre_kind::cone_lower:
    case pre_kind::cone_upper:
    case pre_kind::cone_bound_lower:
    case pre_kind::cone_bound_upper:
    case pre_kind::cone_bound_both: return 0;
    default: return -1;
  }
}

int pre_unpresolve_lp(vntenv *env, vntlp *lp, int32_t *rstat, int32_t *cstat, double *x, double *slack, double *pi,
                      double *dj, int values_only, int dual_feasible, int split, const double *extra) {
  presolvestate *rec = lp->presolve;
  if (!rec) return VNTERR_PRESLV_NO_PROB;
  replay w{rstat,
           cstat,
           x,
           slack,
           pi,
           dj,
           cstat != nullptr,
           pi && dj,
           values_only != 0,
           dual_feasible != 0,
           rec->obj_sense,
           env->gen->EPOPT};
  w.extra = extra;
  // Split mode: the parts of the reduced costs, one per column of the
  // record's index space.
  const int32_t nparts = rec->ncols > 0 ? rec->ncols : 1;
  if (split && w.duals) {
    w.djp = static_cast<double *>(mem_calloc(size_t(nparts), sizeof(double)));
    w.djm = static_cast<double *>(mem_calloc(size_t(nparts), sizeof(double)));
    if (!w.djp || !w.djm) {
      mem_free(&w.djp);
      mem_free(&w.djm);
      return VNTERR_NO_MEMORY;
    }
  }
  uint64_t work = 1;
  for (const reductionrec *r = rec->red_stack; r; r = r->next) {
    if (!replay_record(w, lp, rec, r)) {
      env_charge(env, work);
      mem_free(&w.djp);
      mem_free(&w.djm);
      return VNTERR_PRESLV_FAIL_BASIS;
    }
    w.prev = r;
    work += 2 + 3 * uint64_t(r->count > 0 ? r->count : 0);
  }
  if (w.split()) {
    for (int32_t j = 0; j < rec->ncols; ++j) dj[j] += w.djp[j] + w.djm[j];
    work += uint64_t(rec->ncols);
    mem_free(&w.djp);
    mem_free(&w.djm);
  }
  const lpdata *d = lp->lpdata;
  if (!values_only && prob_is_qp(lp)) {
    env_charge(env, work);
    return 0;
  }
  // Columns fixed at a user bound without a record (MIP mode).
  const int32_t N = d->ncolsext;
  for (int32_t j = 0; j < N; ++j) {
    const int32_t c = rec->col_status[j];
    if (c != -1 && c != -2) continue;
    const double b = c == -1 ? d->lb[j] : d->ub[j];
    x[j] = d->colscale ? b / d->colscale[j] : b;
    if (w.duals) {
      double v = w.p * d->obj[j];
      const int64_t e = d->matbeg[j] + d->matcnt[j];
      for (int64_t k = d->matbeg[j]; k < e; ++k)
        v -= pi[d->matind[k]] * d->matval[k] * (d->rowscale ? d->rowscale[d->matind[k]] : 1.0);
      dj[j] = d->colscale ? v * d->colscale[j] : v;
    }
  }
  if (slack) pre_slack_from_x(lp, x, slack, 1, env_clock(env));
  env_charge(env, work + uint64_t(N));
  return 0;
}

int pre_unpresolve_statuses(vntenv *env, vntlp *lp, int kind, int32_t *rstat, int32_t *cstat) {
  const presolvestate *rec = lp->presolve;
  const int32_t nr = rec->nrows, nc = rec->ncols;
  if (kind != PRE_UNPRESOLVE_BASIS) {
    for (int32_t j = 0; j < nc; ++j) cstat[j] = UNDECIDED;
    for (int32_t i = 0; i < nr; ++i) rstat[i] = UNDECIDED;
    return 0;
  }
  vntlp *red = rec->reduced;
  int32_t *rc = nullptr, *rr = nullptr;
  int st = 0;
  if (red) {
    rc = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(red->lpdata->ncols + 1)));
    rr = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(red->lpdata->nrows + 1)));
    if (!rc || !rr) {
      pre_print_error_text(env, VNTERR_PRESLV_BASIS_MEM);
      st = VNTERR_NO_MEMORY;
    } else {
      st = prob_has_basis(red) ? prob_get_base(env, red, rc, rr) : VNTERR_NO_BASIS;
      if (st) {
        pre_print_error_text(env, VNTERR_PRESLV_NO_BASIS);
        st = -st;
      }
    }
  }
  if (!st && red && rec->dual_mode == 1) {
    pre_dual_statuses(rec, rc, rr, rstat, cstat);
    env_charge(env, 3 * (uint64_t(nc) + uint64_t(nr)) + 2);
  } else if (!st) {
    // A column fixed at a user bound without a record keeps that bound;
    // removed rows are basic; the records decide the rest.
    for (int32_t j = 0; j < nc; ++j) {
      const int32_t c = rec->col_status[j];
      cstat[j] = (red && c >= 0) ? rc[c] : c == -1 ? VSTAT_LOWER : c == -2 ? VSTAT_UPPER : UNDECIDED;
    }
    for (int32_t i = 0; i < nr; ++i) {
      const int32_t r = rec->row_status[i];
      rstat[i] = (red && r >= 0) ? rr[r] : VSTAT_BASIC;
    }
    env_charge(env, 2 * (uint64_t(nc) + uint64_t(nr)) + 2);
  }
  mem_free(&rc);
  mem_free(&rr);
  return st;
}

int pre_unpresolve(vntenv *env, vntlp *lp, int kind) {
  presolvestate *rec = lp ? lp->presolve : nullptr;
  if (!rec) return VNTERR_PRESLV_NO_PROB;  // no record: there is nothing to map back
  // The reduced problem of a QP presolved for the barrier has no simplex
  // basis to map: its solution comes back by values.
  if (kind == PRE_UNPRESOLVE_BASIS && rec->method == 4 && prob_is_qp(lp)) kind = PRE_UNPRESOLVE_VALUES;
  if (kind == PRE_UNPRESOLVE_CONES) {
    const pre_qcp_unpresolve_fn fn = pre_get_qcp_unpresolve();
    return fn ? fn(env, lp) : VNTERR_PRESLV_NO_PROB;
  }
  if (kind != PRE_UNPRESOLVE_BASIS && kind != PRE_UNPRESOLVE_VALUES)
    return pre_unpresolve_solution(env, lp, kind, nullptr, nullptr);
  int32_t *cstat = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(rec->ncols + 1)));
  int32_t *rstat = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(rec->nrows + 1)));
  int st = 0;
  if (!cstat || !rstat) {
    pre_print_error_text(env, VNTERR_PRESLV_BASIS_MEM);
    st = VNTERR_NO_MEMORY;
  }
  if (!st) st = pre_unpresolve_statuses(env, lp, kind, rstat, cstat);
  if (!st) st = pre_unpresolve_solution(env, lp, kind, rstat, cstat);
  mem_free(&cstat);
  mem_free(&rstat);
  return st;
}
