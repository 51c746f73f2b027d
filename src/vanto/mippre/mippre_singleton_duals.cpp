// Dual reductions from the column singletons of the rows. The columns that
// appear in one active row only (the row's candidates) settle, for a given
// value of the rest of the row, at the point where the row's dual meets
// their cost ratios: the candidate part of a row is a small LP whose dual
// is a nondecreasing step function of the room the rest of the row leaves.
// Two things follow:
//  - in a row whose data are integral, continuous candidates with
//    coefficient +-1 and integral bounds take integral values in some
//    optimum (the row's candidate LP is totally unimodular), so they become
//    integers (binaries on [0, 1]);
//  - a column of several rows does not move past the point where its
//    reduced cost, read from those step functions at the worst position the
//    rest of each row allows, stops favouring the move: the bound there is
//    a dual reduction.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

namespace {

constexpr double DINF = 1e75;     // no bound on a dual
constexpr double DBIG = 5e74;     // beyond this a dual value counts as infinite
constexpr double RC_TOL = 1e-13;  // a reduced cost at or above -this no longer favours the move

bool integral(double v) { return std::fabs(v - std::nearbyint(v)) <= 1e-10; }

// The candidate part of one usable row.
struct rowdual {
  int state = -1;  // -1 not usable; else usable
  double low = -DINF, high = DINF;
  // Breakpoints of the step function, ratio ascending: for a room rho
  // with K[t-1] < rho < K[t] the row's dual is ratio[t]; below K[0] it is
  // low, above K.back() high. K[0] is the constant part of the candidates.
  std::vector<double> K, ratio;
  // Activity of the non-candidate entries: finite parts and infinite counts.
  double ncmin = 0, ncmax = 0;
  int32_t ncmin_inf = 0, ncmax_inf = 0;

  // Dual for the room just below (side -1) or just above (+1) rho.
  double level(double rho, int side) const {
    const size_t n = ratio.size();
    if (side < 0) {
      if (rho <= K[0]) return low;
      for (size_t t = 0; t < n; ++t)
        if (rho <= K[t + 1]) return ratio[t];
      return high;
    }
    if (rho < K[0]) return low;
    for (size_t t = 0; t < n; ++t)
      if (rho < K[t + 1]) return ratio[t];
    return high;
  }
};

struct singletons {
  presolvestate *ps;
  detclock *clock;
  std::vector<rowdual> rows{};
  uint64_t work = 1;

  double cost(int32_t j) const { return ps->obj[j] * ps->obj_sense; }
  bool singleton(int32_t j) const { return ps->col_len[j] == 1; }
  // Analyses row i; false when the row's dual interval is empty (the whole
  // step then ends). Retypings go to *retype.
  bool analyse(int32_t i, std::vector<std::pair<int32_t, char>> *retype);
  // The bound column k can be moved to in direction sigma (+1 lowers the
  // upper bound, -1 raises the lower bound), in the mirrored space; false
  // when nothing can be said.
  bool walk(int32_t k, double sigma, double *bound);
};

bool singletons::analyse(int32_t i, std::vector<std::pair<int32_t, char>> *retype) {
  rowdual &r = rows[size_t(i)];
  const char sense = ps->sense[i];
  bool whole = integral(ps->rhs[i]);
  int32_t cont = 0, intsing = 0;
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    const double a = ps->row_val[p];
    if (ps->col_len[j] < 0 || a == 0.0) continue;
    work += 8;
    const double lb = ps->lb[j], ub = ps->ub[j];
    if (lb <= -MIPPRE_INF && ub >= MIPPRE_INF) return true;  // a free column: not usable
    if (lb > -MIPPRE_INF && lb * a < -1e9) return true;
    if (ub < MIPPRE_INF && ub * a > 1e9) return true;
    const bool cont_col = mippre_is_continuous(ps->ctype, j);
    if (cont_col && singleton(j)) {
      ++cont;
      const bool unit = std::fabs(std::fabs(a) - 1) <= 1e-10;
      if (!unit || (lb > -MIPPRE_INF && !integral(lb)) || (ub < MIPPRE_INF && !integral(ub))) whole = false;
    } else if (cont_col) {
      whole = false;
    } else {
      if (!integral(a)) whole = false;
      if (singleton(j) && std::fabs(std::fabs(a) - 1) <= 1e-10) ++intsing;
    }
  }
  if (cont == 0 && (!whole || intsing == 0)) return true;
  // The candidates: continuous singletons, and in an integral row the
  // integer singletons with coefficient +-1.
  auto candidate = [&](int32_t j, double a) {
    if (ps->col_len[j] < 0 || a == 0.0 || !singleton(j)) return false;
    if (mippre_is_continuous(ps->ctype, j)) return true;
    return whole && std::fabs(std::fabs(a) - 1) <= 1e-10;
  };
  r.low = sense == 'G' ? 0.0 : -DINF;
  r.high = sense == 'L' ? 0.0 : DINF;
  double constant = 0;
  std::vector<std::pair<double, double>> bp;  // (ratio, amount)
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    const double a = ps->row_val[p];
    if (ps->col_len[j] < 0 || a == 0.0) continue;
    const double lb = ps->lb[j], ub = ps->ub[j];
    if (!candidate(j, a)) {
      // The rest of the row.
      const double lo = a > 0 ? lb : ub, hi = a > 0 ? ub : lb;
      if (lo <= -MIPPRE_INF || lo >= MIPPRE_INF)
        ++r.ncmin_inf;
      else
        r.ncmin += a * lo;
      if (hi <= -MIPPRE_INF || hi >= MIPPRE_INF)
        ++r.ncmax_inf;
      else
        r.ncmax += a * hi;
      continue;
    }
    work += 2;
    if (whole && mippre_is_continuous(ps->ctype, j)) {
      if (std::fabs(lb) <= 1e-10 && std::fabs(ub - 1) <= 1e-10)
        retype->push_back({j, 'B'});
      else if (lb > -2.1e9 && ub < 2.1e9)
        retype->push_back({j, 'I'});
    }
    const double rho = cost(j) / a;
    if (lb <= -MIPPRE_INF) {
      if (a < 0)
        r.high = std::min(r.high, rho);
      else
        r.low = std::max(r.low, rho);
      constant += a * ub;
    } else if (ub >= MIPPRE_INF) {
      if (a > 0)
        r.high = std::min(r.high, rho);
      else
        r.low = std::max(r.low, rho);
      constant += a * lb;
    } else {
      bp.push_back({rho, std::fabs(a) * (ub - lb)});
      constant += a > 0 ? a * lb : a * ub;
    }
  }
  if (r.high - r.low < -1e-10) return false;
  std::vector<std::pair<double, double>> kept;
  for (auto [rho, amount] : bp) {
    work += 4;
    if (amount <= 1e-10 || rho >= r.high) continue;
    if (rho <= r.low) {
      constant += amount;
      continue;
    }
    kept.push_back({rho, amount});
  }
  std::sort(kept.begin(), kept.end());
  r.K.assign(1, constant);
  for (auto [rho, amount] : kept) {
    r.K.push_back(r.K.back() + amount);
    r.ratio.push_back(rho);
  }
  r.state = 1;
  return true;
}

bool singletons::walk(int32_t k, double sigma, double *bound) {
  const double lbk = sigma > 0 ? ps->lb[k] : -ps->ub[k];
  const double ubk = sigma > 0 ? ps->ub[k] : -ps->lb[k];
  const double c = sigma * cost(k);
  // Per usable row: the room at the lower bound and the direction it moves.
  struct entry {
    const rowdual *r;
    double a;  // mirrored coefficient
    double D;  // room at x = lbk (may be infinite)
  };
  std::vector<entry> used;
  bool any = false;
  for (int64_t p = ps->col_beg[k]; p < ps->col_end[k]; ++p) {
    const int32_t i = ps->row_ind[p];
    if (ps->row_len[i] <= 0) continue;
    work += 3;
    const double a = sigma * ps->col_val[p];
    if (a == 0.0) continue;
    const rowdual &r = rows[size_t(i)];
    if (r.state < 0) {
      // The move (down in the mirrored space) must relax the row.
      const char s = ps->sense[i];
      if (!((s == 'L' && a > 0) || (s == 'G' && a < 0))) return false;
      continue;
    }
    any = true;
    // The rest of the row at its worst for the move: least activity for
    // a > 0 (largest room), most for a < 0; both include column k at lbk.
    double D;
    if (a > 0)
      D = r.ncmin_inf > 0 ? DINF : ps->rhs[i] - r.ncmin;
    else
      D = r.ncmax_inf > 0 ? -DINF : ps->rhs[i] - r.ncmax;
    used.push_back({&r, a, D});
  }
  if (!any) return false;
  // The room of row e at x (u = x - lbk >= 0): D - a u; its dual just past
  // x in the direction of the walk.
  auto dual_at = [&](const entry &e, double u) {
    if (e.D >= DBIG) return e.r->high;
    if (e.D <= -DBIG) return e.r->low;
    const double rho = e.D - e.a * u;
    return e.r->level(rho, e.a > 0 ? -1 : +1);
  };
  // The reduced cost just past u. A row whose dual is infinite there is
  // infeasible past u: when that needs a larger value (-a y = -inf) for the
  // worst rest of the row only, the walk goes on (*infinite); when it needs
  // a smaller value, every rest of the row is infeasible too and the
  // reduced cost counts as +inf.
  auto reduced_cost = [&](double u, bool *infinite) {
    double rc = c;
    *infinite = false;
    bool blocked = false;
    for (const entry &e : used) {
      const double y = dual_at(e, u);
      work += 4;
      if (std::fabs(y) >= DBIG) {
        if ((e.a > 0) == (y > 0))
          *infinite = true;
        else
          blocked = true;
        continue;
      }
      rc -= e.a * y;
    }
    if (blocked) {
      *infinite = false;
      return DINF;
    }
    return rc;
  };
  // The points where a row's dual changes: the room crosses some K[t].
  std::vector<double> events;
  for (const entry &e : used) {
    if (std::fabs(e.D) >= DBIG) continue;
    for (double K : e.r->K) {
      const double u = (e.D - K) / e.a;
      if (u > 0 && lbk + u < ubk) events.push_back(u);
    }
  }
  std::sort(events.begin(), events.end());
  work += 6 * events.size() + 1;
  bool inf = false;
  double rc = reduced_cost(0, &inf);
  double M;
  if (!inf && rc >= -RC_TOL) {
    M = lbk;
  } else {
    bool found = false;
    M = lbk;
    for (double u : events) {
      rc = reduced_cost(u, &inf);
      if (!inf && rc >= -RC_TOL) {
        M = lbk + u;
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  if (!mippre_is_continuous(ps->ctype, k)) {
    const double r = std::nearbyint(M);
    M = std::fabs(M - r) <= 1e-13 ? r : std::ceil(M);
  }
  if (!(M < ubk - 1e-10 && M > lbk - 1e-10)) return false;
  *bound = M;
  return true;
}

}  // namespace

int mippre_singleton_column_duals(vntenv *env, presolvestate *ps, int64_t *count) {
  detclock *clock = env_clock(env);
  int32_t n1 = 0;
  for (int32_t j = 0; j < ps->ncols; ++j)
    if (ps->col_len[j] == 1) ++n1;
  if (n1 <= 4) {
    *count = -1;
    return 0;
  }
  *count = 0;
  singletons s{ps, clock};
  s.rows.resize(size_t(ps->nrows));
  std::vector<std::pair<int32_t, char>> retype;
  int32_t usable = 0;
  for (int32_t i = 0; i < ps->nrows; ++i) {
    s.work += 4;
    if (ps->row_len[i] <= 0) continue;
    if (!s.analyse(i, &retype)) {
      detclock_charge(clock, s.work);
      return 0;
    }
    if (s.rows[size_t(i)].state >= 0) ++usable;
  }
  for (auto [j, t] : retype) {
    if (ps->ctype[j] != 'C') continue;
    ps->ctype[j] = t;
    ++ps->int_cols;
    if (ps->row_int_len)
      for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p)
        if (ps->row_len[ps->row_ind[p]] >= 0) ++ps->row_int_len[ps->row_ind[p]];
    ++ps->other_reductions;
    pre_mark_modified(ps, j, 1, 0, clock);
  }
  if (usable < 5 && ps->nrows > 10 * usable) {
    detclock_charge(clock, s.work);
    return 0;
  }
  for (int32_t k = 0; k < ps->ncols; ++k) {
    s.work += 8;
    if (ps->col_len[k] < 2 || ps->lb[k] >= ps->ub[k]) continue;
    for (double sigma : {1.0, -1.0}) {
      const double from = sigma > 0 ? ps->lb[k] : ps->ub[k];
      if (from <= -MIPPRE_INF || from >= MIPPRE_INF) continue;
      double M;
      if (!s.walk(k, sigma, &M)) continue;
      if (sigma > 0)
        pre_update_row_activity(ps, k, 'U', clock, M);
      else
        pre_update_row_activity(ps, k, 'L', clock, -M);
      ++*count;
    }
  }
  detclock_charge(clock, s.work);
  return 0;
}
