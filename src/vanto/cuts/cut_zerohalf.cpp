// The zero-half separator: the system of rows modulo 2, the search over the
// rows that elimination made zero, and the cuts built from them.
#include "cuts/cut_zerohalf.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_intscale.h"
#include "cuts/cut_dispatch.h"
#include "cuts/cut_part.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_select.h"
#include "cuts/cut_separate.h"
#include "cuts/cut_ws.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// Looks for sets of rows that, scaled to integers and added up, cancel modulo 2, and builds cuts
// from them. cut_sep_zerohalf drives the pass: cut_zerohalf_build_system measures columns from a
// bound and scales the rows, the cut_mod2 routines eliminate, and cut_zerohalf_search traces
// emptied rows back to the system rows they came from. cut_zerohalf_build_cut then combines the
// matching workspace rows with the multipliers stored in the system and hands the sum to the cut
// kit. Cuts gather in a private pool part, from which a selection finally moves to the shared
// pool.
constexpr int ZEROHALF_TYPE = 9;
constexpr double INF = 1e20;
// Marks a row side that has no finite value; it lies far beyond INF, so tests against it tell a
// lost side from a real one.
constexpr double LOST = 1e75;
// One unit in the last place above 0.005.
constexpr double ZH_TOL = 0.005000000000000001;

}  // namespace

// The order of the tests matters: a fixed column counts as at its lower bound. Otherwise the
// nearer bound is taken, so with bounds 0 and 10 the value 3 is measured from below and 7 from
// above; with only one finite bound that one is used.
cut_zh_class cut_zerohalf_class(char ctype, double lb, double ub, double x) {
  if (ctype == 'C') return ZH_CONTINUOUS;
  if (x <= lb + 1e-10) return ZH_AT_LOWER;
  if (x >= ub - 1e-10) return ZH_AT_UPPER;
  if (lb <= -INF && ub >= INF) return ZH_FREE;
  if (lb > -INF && (ub >= INF || x <= (lb + ub) * 0.5)) return ZH_FROM_LOWER;
  return ZH_FROM_UPPER;
}

// Each row is held as L <= a x <= U while its columns are replaced by distances from their bounds.
// A row enters the system only if a side survives and its remaining coefficients have an
// acceptable common scale. Rows left out keep multiplier 0. With no usable column the system stays
// empty and the result is still 0.
int cut_zerohalf_build_system(const sepworkspace *ws, int32_t R, const double *pi, int objsen, double eprhs,
                              zerohalfsystem *sys, detclock *clock) {
  const int32_t n = ws->n;
  uint64_t work = 2 * uint64_t(n) + 1;
  try {
    sys->cls.assign(size_t(n), ZH_CONTINUOUS);
    sys->syscol.assign(size_t(n), -1);
    sys->wscol.clear(), sys->xp.clear(), sys->range.clear(), sys->isfree.clear();
    sys->beg.clear(), sys->end.clear(), sys->col.clear(), sys->coef.clear();
    sys->rhs.clear(), sys->slack.clear(), sys->wsrow.clear();
    sys->mult.assign(size_t(ws->m), 0.0);
    for (int32_t j = 0; j < n; ++j) {
      const double lb = ws->lb[j], ub = ws->ub[j], x = ws->x[j];
      const cut_zh_class c = cut_zerohalf_class(ws->ctype[j], lb, ub, x);
      sys->cls[size_t(j)] = char(c);
      // Continuous columns and columns at a bound get no system column and keep syscol -1.
      if (c != ZH_FREE && c != ZH_FROM_LOWER && c != ZH_FROM_UPPER) continue;
      sys->syscol[size_t(j)] = int32_t(sys->wscol.size());
      sys->wscol.push_back(j);
      sys->xp.push_back(c == ZH_FREE ? x : c == ZH_FROM_LOWER ? x - lb : ub - x);
      // Width between the bounds, or INF when one is open. A free column stores its own upper
      // bound, which is at least INF, so the search rejects it by the same test.
      sys->range.push_back(c == ZH_FREE ? ub : (lb <= -INF || ub >= INF) ? INF : ub - lb);
      sys->isfree.push_back(c == ZH_FREE);
    }
    if (sys->wscol.empty()) {
      detclock_charge(clock, work);
      return 0;
    }
    std::vector<int32_t> kcol;
    std::vector<double> kval;
    for (int32_t i = 0; i < R; ++i) {
      const char sense = ws->sense[i];
      // An 'L' row has only an upper side and a 'G' row only a lower one. Other senses start with
      // both equal to the right-hand side.
      double L = sense == 'L' ? -LOST : ws->rhs[i];
      double U = sense == 'G' ? LOST : ws->rhs[i];
      kcol.clear(), kval.clear();
      work += 3 * uint64_t(ws->rend[i] - ws->rbeg[i]) + 2;
      for (int64_t p = ws->rbeg[i]; p < ws->rend[i] && (L > -LOST || U < LOST); ++p) {
        const int32_t j = ws->rind[p];
        double a = ws->rval[p];
        // Slack entries have no class of their own and are treated as continuous.
        const char c = j < n ? sys->cls[size_t(j)] : char(ZH_CONTINUOUS);
        const double lb = ws->lb[j], ub = ws->ub[j];
        if (c == ZH_CONTINUOUS) {
          // Through its bounds; a ranged row's slack carries its range.
          const double forL = a > 0 ? ub : lb, forU = a > 0 ? lb : ub;
          // The term leaves each side by its extreme value. With a = 2, bounds 0 and 5 and both
          // sides 12, the rest of the row lies between 12 - 10 = 2 and 12 - 0 = 12. An infinite
          // bound loses only the side that needs it.
          if (L > -LOST) L = (forL >= INF || forL <= -INF) ? -LOST : L - a * forL;
          if (U < LOST) U = (forU >= INF || forU <= -INF) ? LOST : U - a * forU;
          continue;
        }
        if (c == ZH_AT_LOWER || c == ZH_FROM_LOWER) {
          if (L > -LOST) L -= a * lb;
          if (U < LOST) U -= a * lb;
        } else if (c == ZH_AT_UPPER || c == ZH_FROM_UPPER) {
          // Putting x = ub - x' into the row moves a * ub to the sides and flips the coefficient:
          // 3x <= 10 with ub 4 becomes -3x' <= -2.
          if (L > -LOST) L -= a * ub;
          if (U < LOST) U -= a * ub;
          a = -a;
        }
        // Its distance from the bound is zero, so only the constant already taken from the sides
        // remains. The cut itself is later built from the full workspace row.
        if (c == ZH_AT_LOWER || c == ZH_AT_UPPER) continue;
        kcol.push_back(sys->syscol[size_t(j)]);
        kval.push_back(a);
      }
      if (!(L > -LOST) && !(U < LOST)) continue;
      if (kcol.empty()) continue;
      double d = 0;
      // A failed search leaves d at 0, which the range test on the next line rejects.
      if (!mip_integral_scale(int64_t(kval.size()), kval.data(), clock, 1e-10, &d)) d = 0;
      if (d > 1000 || d < 0.001) continue;
      bool big = false;
      double act = 0;
      for (size_t q = 0; q < kval.size(); ++q) {
        big = big || std::fabs(kval[q] / d) > 1000;
        act += kval[q] * sys->xp[size_t(kcol[q])];
      }
      if (big) continue;
      double mult = 0, side = 0;
      // The multiplier's sign makes every system row read "<=": positive for the upper side,
      // negative for the lower. For 0.5x + 1.5y <= 2.5 with d = 0.5 it is 2, giving x + 3y <= 5.
      if (!(L > -LOST)) {
        mult = 1.0 / d, side = U;
      } else if (!(U < LOST)) {
        mult = -1.0 / d, side = L;
      } else {
        bool lower;
        // When the sides nearly coincide, activity says little about which is better, so the sign
        // of the dual decides if there is one. Otherwise the side nearer to the current activity
        // is taken.
        if (U - L < eprhs && pi)
          lower = pi[i] * double(objsen) > 0;
        else
          lower = (L + U) * 0.5 > act;
        mult = lower ? -1.0 / d : 1.0 / d;
        side = lower ? L : U;
      }
      // Coefficients and distances are integral here, so the side may be rounded down; the 0.001
      // keeps 2.9995 at 3 while 2.9 becomes 2. The slack below is measured against this rounded
      // side and can be negative: side 2.5 and activity 2.4 give 2 - 2.4 = -0.4.
      const double r = std::floor(side * mult + 0.001);
      double s = r - mult * act;
      if (std::fabs(s) < 1e-10) s = 0;
      sys->beg.push_back(int64_t(sys->col.size()));
      for (size_t q = 0; q < kval.size(); ++q) {
        sys->col.push_back(kcol[q]);
        // Removes the residue of the division, so that parity is read from exact integers.
        sys->coef.push_back(std::nearbyint(kval[q] * mult));
      }
      sys->end.push_back(int64_t(sys->col.size()));
      sys->rhs.push_back(r);
      sys->slack.push_back(s);
      sys->wsrow.push_back(i);
      // Indexed by workspace row, unlike the arrays above, which are indexed by system row; wsrow
      // links the two.
      sys->mult[size_t(i)] = mult;
    }
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  detclock_charge(clock, work);
  return 0;
}

// Shrinks the length limit towards the size of the cuts just found, but never below L0. With L =
// 5000, L0 = 150 and l = 200 it becomes 400; with l = 10 the 115 is raised to 150. The test on
// grown keeps the conversion to 32 bits from overflowing.
int32_t cut_zerohalf_adapt_limit(int32_t L, int32_t L0, int64_t l) {
  const double grown = 100.0 + 1.5 * double(l);
  if (grown <= 2147483647.0) L = std::min<int32_t>(L, int32_t(std::trunc(1.5 * double(l))) + 100);
  return std::max(L, L0);
}

// Rows are given as system rows. The flag continuous is written only by the plain call, so the
// rounded retry leaves the caller's value alone. A result of 0 with stored 0 means that no cut
// came out, not that something failed.
int cut_zerohalf_build_cut(zerohalfctx *z, int32_t count, const int32_t *rows, int rounded, int *stored,
                           int *continuous) {
  *stored = 0;
  sepworkspace *ws = z->ws;
  detclock *clock = env_clock(z->env);
  cutrow *A = z->A;
  cut_row_clear(A, clock);
  for (int32_t q = 0; q < count; ++q) {
    const int32_t i = z->sys->wsrow[size_t(rows[q])];
    const double mu = z->sys->mult[size_t(i)];
    if (rounded)
      cut_row_add_ws_row_rounded(A, ws, i, clock, mu);
    else
      cut_row_add_ws_row(A, ws, i, clock, mu);
  }
  if (!rounded) {
    *continuous = 0;
    for (int32_t k = 0; k < A->len && !*continuous; ++k) *continuous = ws->ctype[A->index[k]] == 'C';
  }
  if (!(A->rhs < 1e20)) return 0;  // a rounded row lost its side
  int gen = -1;
  double aux = 0, viol = 0;
  int32_t cnt = 0;
  int64_t nz = 0;
  // The plain base row is an equation (its slacks included), so the kit may
  // also try it negated. The rounded one is only an inequality (its
  // continuous terms went to a bound, its right-hand side was floored):
  // negated it would be invalid, so it gets the single pass.
  const int passes = rounded ? 0 : 1;
  const int st = cut_kit_best_cut_to_part(z->env, z->state, ws, z->part, A, passes, 0.5, ZH_TOL, ws->x, ws->lb, ws->ub,
                                          ws->dj, ws->cstat, z->genbits, ZEROHALF_TYPE, &gen, &aux, &viol, &cnt, &nz);
  if (st) return st;
  if (cnt > 0) {
    *stored = 1;
    // The limit tightens only after a success, and later candidates of the same search are
    // measured against the new value.
    z->L = cut_zerohalf_adapt_limit(z->L, z->L0, nz);
  }
  return 0;
}

// Each row that elimination emptied stands for a combination of original rows whose coefficients
// are all even. The candidate is screened by slack, parity and length before the costlier cut
// building. The loop ends early once the part holds maxcuts active cuts.
int cut_zerohalf_search(zerohalfctx *z, const mod2elim *e, const mod2matrix *m, const char *parity,
                        const double *weight, int32_t maxcuts) {
  const zerohalfsystem &sys = *z->sys;
  const int32_t k = m->nsys;
  detclock *clock = env_clock(z->env);
  std::vector<int32_t> comb, sysrows;
  mod2walk walk;
  for (int32_t r = 0; r < m->nrows; ++r) {
    if (cut_pool_part_active_count(z->part) >= maxcuts) break;
    if (!m->row[size_t(r)].empty()) continue;
    if (int st = cut_mod2_combination(m, e, r, &comb, &walk, clock)) return st;
    sysrows.clear();
    double slack = 0, best = 1e300;
    int32_t cstar = -1;
    bool usable = true;
    for (int32_t q : comb) {
      // Indices below k are system rows and k + c is the bound row of system column c; with k = 5,
      // index 7 means column 2.
      if (q < k) {
        sysrows.push_back(q);
        slack += sys.slack[size_t(q)];
        continue;
      }
      const int32_t c = q - k;
      // Without a finite range there is no opposite bound to switch to, so the whole combination
      // is given up.
      if (sys.range[size_t(c)] >= INF) {
        usable = false;
        break;
      }
      slack += std::max(0.0, sys.xp[size_t(c)]);
      // Remembers the column closest to its opposite bound, the cheapest one to switch if the
      // parity turns out even.
      const double gap = sys.range[size_t(c)] - sys.xp[size_t(c)];
      if (gap < best) best = gap, cstar = c;
    }
    // Halving an odd right-hand side and rounding down gains one half, and the slack costs half
    // its size, so the expected violation is (1 - slack) / 2: a slack of 0.8 still leaves 0.1.
    if (!usable || sysrows.empty() || slack > 0.8) continue;
    if (!(parity[r] & 1)) {
      // An even right-hand side gains nothing from rounding, so column cstar is considered from
      // its other bound, replacing xp by range - xp. With weight 0.7, range 1 and xp 0.6 the
      // result is 0.7 + 1 - 1.2 = 0.5, which passes.
      if (cstar < 0 || weight[r] + sys.range[size_t(cstar)] - 2 * sys.xp[size_t(cstar)] > 0.8) continue;
    }
    int64_t total = 0;
    for (int32_t q : sysrows) {
      const int32_t i = sys.wsrow[size_t(q)];
      total += z->ws->rend[i] - z->ws->rbeg[i];
    }
    // Compares a fifth of the source entries with the limit, to allow for overlap and
    // cancellation: with L = 400 the rows may hold just under 2000 entries together.
    if (!(0.2 * double(total) < double(z->L))) continue;
    int stored = 0, cont = 0;
    if (int st = cut_zerohalf_build_cut(z, int32_t(sysrows.size()), sysrows.data(), 0, &stored, &cont)) return st;
    // The rounded form is tried only if the plain sum stored nothing and contained a continuous
    // column.
    if (!stored && cont)
      if (int st = cut_zerohalf_build_cut(z, int32_t(sysrows.size()), sysrows.data(), 1, &stored, &cont)) return st;
  }
  return 0;
}

namespace {

// Frees the pool part and the work row on every return path of the separator, including the early
// ones.
struct zhscratch {
  cutpoolpart *part = nullptr;
  cutrow *A = nullptr;
  ~zhscratch() {
    cut_pool_part_free(&part);
    cut_row_free(&A);
  }
};

// The length limits of the call.
void length_limits(const cutsepctx &c, int32_t *L, int32_t *L0) {
  const sepworkspace *ws = c.ws;
  // The two measures are a tenth of the columns and ten times the average row length, each plus
  // 100. With 5000 columns and 20000 entries in 1000 rows they give 600 and 300: the larger is the
  // starting limit, the smaller the floor. At level 0 with the generator parameter below 2, both
  // are the smaller.
  const int64_t a = int64_t(std::trunc(0.1 * double(ws->n)));
  const int32_t lprows = c.lp ? VNTgetnumrows(c.env, c.lp) : ws->nmodel;
  const int64_t nnz = c.state && c.state->rwnnz >= 0 ? c.state->rwnnz : ws->modelnz;
  int64_t b = a;
  if (lprows > 0) {
    const double v = 10.0 * double(nnz) / double(lprows);
    b = v > 2147483647.0 ? 2147483647 : int64_t(v);
  }
  const int64_t hi = std::min<int64_t>(std::max(a, b) + 100, 2147483647);
  const int64_t lo = std::min<int64_t>(std::min(a, b) + 100, 2147483647);
  const int level = c.state ? c.state->cutsw[CUTSW_ZEROHALF] : int(param_get_intval(c.env, VNT_PARAM_ZEROHALFCUTS));
  *L0 = int32_t(lo);
  *L = int32_t(level == 0 && param_get_intval(c.env, PRM_CUT_GENERATORS) < 2 ? lo : hi);
}

}  // namespace

// Needs a workspace with row copy and point. Returning 0 with both counts zero is the normal
// outcome when there is nothing to separate.
int cut_sep_zerohalf(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  sepworkspace *ws = c.ws;
  if (cap < 1 || nzcap < 1 || !ws || !c.pool || !ws->rbeg || !ws->x) return 0;
  vntenv *env = c.env;
  detclock *clock = env_clock(env);
  // Cut rows enter the system only at the root.
  const int32_t R = c.root ? ws->m : ws->nmodel;
  if (R <= 0) return 0;
  zhscratch sc;
  if (cut_pool_part_create(env, 1000, 10000, -2, &sc.part) || cut_row_create(&sc.A, ws->n, ws->m, clock))
    return VNTERR_NO_MEMORY;
  std::vector<double> pi;
  int objsen = 1;
  if (c.nodelp) {
    int method = 0, type = 0, pfeas = 0, dfeas = 0;
    // Duals are fetched only when the LP has a basic or nonbasic solution; otherwise pi stays
    // empty and the system picks sides by activity.
    if (VNTsolninfo(env, c.nodelp, &method, &type, &pfeas, &dfeas) == 0 &&
        (type == VNT_BASIC_SOLN || type == VNT_NONBASIC_SOLN) && ws->m > 0) {
      try {
        pi.assign(size_t(ws->m), 0.0);
      } catch (...) {
        return VNTERR_NO_MEMORY;
      }
      if (int st = VNTgetpi(env, c.nodelp, pi.data(), 0, ws->m - 1)) return -st;
    }
    objsen = VNTgetobjsen(env, c.nodelp) < 0 ? -1 : 1;
  }
  zerohalfsystem sys;
  if (int st = cut_zerohalf_build_system(ws, R, pi.empty() ? nullptr : pi.data(), objsen, env->gen->EPRHS, &sys, clock))
    return st;
  if (sys.ncols() == 0 || sys.nsys() == 0) return 0;
  // The context only points to the system, the part and the work row, so these must outlive it.
  // The three zeros are placeholders for the limits and generator bits set next.
  zerohalfctx z{env, c.state, ws, sc.part, sc.A, 0, 0, 0, &sys};
  length_limits(c, &z.L, &z.L0);
  z.genbits = param_get_intval(env, PRM_CUT_GENERATORS) < 2 ? 8u : 107u;
  mod2matrix m;
  mod2elim e;
  std::vector<char> parity;
  std::vector<double> weight;
  try {
    // One entry per matrix row, the system rows first and then one bound row per system column,
    // the numbering the search decodes.
    parity.assign(size_t(sys.nsys() + sys.ncols()), 0);
    weight.assign(size_t(sys.nsys() + sys.ncols()), 0.0);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  if (int st = cut_mod2_create(sys.nsys(), sys.ncols(), &m, clock)) return st;
  cut_mod2_fill(&m, sys.beg.data(), sys.end.data(), sys.col.data(), sys.coef.data(), parity.data(), sys.rhs.data(),
                clock);
  for (int32_t i = 0; i < sys.nsys(); ++i) weight[size_t(i)] = sys.slack[size_t(i)];
  // The weight of a bound row is the distance from the bound; a free column has no such bound and
  // gets INF.
  for (int32_t q = 0; q < sys.ncols(); ++q)
    weight[size_t(sys.nsys() + q)] = sys.isfree[size_t(q)] ? INF : sys.xp[size_t(q)];
  if (int st = cut_mod2_eliminate(&m, parity.data(), weight.data(), &e, clock)) return st;
  // Collects up to twice the number of cuts wanted, so that the selection has a choice; the test
  // keeps the doubling within 32 bits.
  const int32_t maxcuts = cap > 1073741823 ? 2147483647 : 2 * cap;
  if (int st = cut_zerohalf_search(&z, &e, &m, parity.data(), weight.data(), maxcuts)) return st;
  if (cut_pool_part_active_count(sc.part) == 0) return 0;
  // Uses the length limit as the search left it, not the starting one.
  cutselectlimits lim{ZH_TOL, 0.005, 0.2, cap, nzcap, z.L};
  if (int st = cut_pool_part_select(env, sc.part, ws->x, ws->lb, ws->ub, nullptr, &lim, ws->n, clock)) return st;
  return cut_pool_add_from_part(c.pool, c.thread, sc.part, added, addednz, clock);
}
