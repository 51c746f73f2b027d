// Local improvement of a heuristic solution by single and pair moves of its
// integer columns, followed by a re-solve of the sub-problem's LP with the
// integer columns fixed at the moved point.
//
// Every row is handled as lo <= activity <= hi (improverows), so ranged rows
// follow the same rule as the others: the activity may take any value the
// row's range column allows. The activities are kept current with every
// move instead of signed slacks.
#include "cuts/cut_improve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// Row limits at or beyond this magnitude count as absent: a row side with no limit is stored as
// plus or minus 1e20, and no step is ever computed towards it.
constexpr double k_inf = 1e20;
// Larger than any real objective value. It is the starting value of a minimum search and the
// cutoff when there is no incumbent.
constexpr double k_none = 1e75;
constexpr int32_t k_max_singletons = 20;

// Charges at least one unit, so a call that did almost nothing still advances the deterministic
// clock.
void charge(detclock *clock, uint64_t w) { detclock_charge(clock, w ? w : 1); }

// Without a type array no column counts as integer, and then neither move routine below can make a
// move.
bool is_int(const improverows &p, int32_t j) { return p.ctype && p.ctype[j] != 'C'; }

// Whether activity a satisfies row r within tol.
bool fits(const improverows &p, int32_t r, double a, double tol) { return a >= p.lo[r] - tol && a <= p.hi[r] + tol; }

// Whether a change of the activity of row r by delta (from act) needs a
// repair: an equality row always does, another row when it leaves its
// limits.
bool needs_repair(const improverows &p, int32_t r, double na, double delta, double tol) {
  // The change is tested here, not the new activity. With tol 1e-6 a change of 5e-7 would still
  // pass the limit test, and many such steps could add up.
  if (p.sense[r] == 'E') return std::fabs(delta) > 1e-10;
  return !fits(p, r, na, tol);
}

// x and act must change together, since every later test trusts act to be the row activity at x.
// The objective is not touched here; the callers add the gain to *z themselves.
void apply_column(const improverows &p, int32_t j, double step, double *x, double *act) {
  x[j] += step;
  for (int64_t k = p.cbeg[j]; k < p.cend[j]; ++k) act[p.cind[k]] += step * p.cval[k];
}

// Rounds a repair step up in size so that it still covers the whole violation: 2.3 becomes 3 and
// -2.3 becomes -3. With tolint 1e-5, 2.000001 stays 2 instead of jumping to 3.
double round_away(double v, double tolint) { return v > 0 ? std::ceil(v - tolint) : std::floor(v + tolint); }
double round_toward(double v, double tolint) { return v > 0 ? std::floor(v + tolint) : std::ceil(v - tolint); }

struct move {
  int32_t col;
  double step;
};

}  // namespace

// Tries to move each integer column by one unit down, then up. In each row it touches, one
// singleton column (a column whose only entry is in that row) may move along, either to repair the
// row or to gain from its free room. Because a singleton touches no other row, the partners can be
// chosen row by row. Needs act to match x on entry and keeps it so; adds accepted gains to *z and
// their number to *moves.
int mip_improve_one_opt(const improverows &p, double *x, double *act, int64_t *moves, double *z, double tolint,
                        double tolfeas, detclock *clock) {
  const int32_t n = p.n, m = p.m;
  std::vector<int32_t> head, next, rot;
  std::vector<move> list;
  try {
    head.assign(size_t(std::max(m, 1)), -1);
    next.assign(size_t(std::max(n, 1)), -1);
    list.reserve(size_t(m) + 1);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  // Chains the singletons of each row through head and next. Running backwards and inserting at
  // the front leaves every chain in ascending column order. Continuous singletons are included,
  // since they can serve as partners too.
  for (int32_t j = n - 1; j >= 0; --j) {
    if (p.cend[j] - p.cbeg[j] != 1) continue;
    const int32_t r = p.cind[p.cbeg[j]];
    next[size_t(j)] = head[size_t(r)];
    head[size_t(r)] = j;
  }
  // rot holds the place in each chain where the next scan starts, so the scan limit does not
  // always favour the same first columns.
  rot = head;
  uint64_t work = uint64_t(n) + uint64_t(m);
  for (int32_t j = 0; j < n; ++j) {
    if (!is_int(p, j)) continue;
    for (int k = -1; k <= 1; k += 2) {
      // x[j] is read again for each direction, so after an accepted step down the step up is
      // judged from the new point.
      if (!(p.lb[j] - tolint < x[j] + k && x[j] + k < p.ub[j] + tolint)) continue;
      list.clear();
      list.push_back({j, double(k)});
      double dz = p.obj[j] * k;
      bool ok = true;
      for (int64_t q = p.cbeg[j]; q < p.cend[j] && ok; ++q) {
        // For example, an equality row at 5 with coefficient 2 and k = 1 gives na = 7 and target
        // 5. A singleton with coefficient -1 then needs the step (5 - 7) / -1 = 2, which brings
        // the activity back to 5.
        const int32_t r = p.cind[q];
        const double na = act[r] + k * p.cval[q];
        const bool repair = needs_repair(p, r, na, k * p.cval[q], tolfeas);
        // Only a finite limit offers room to use; an absent one would produce a step of about
        // 1e20.
        const bool upfree = p.hi[r] < k_inf && p.hi[r] - na > tolfeas;
        const bool downfree = p.lo[r] > -k_inf && na - p.lo[r] > tolfeas;
        if (!repair && !upfree && !downfree) continue;
        // The repair target: the nearer end of the row (its value for an
        // equality row).
        const double target = na > p.hi[r] ? p.hi[r] : (na < p.lo[r] ? p.lo[r] : p.hi[r]);
        int32_t best = -1, last = -1, seen = 0;
        // A repair takes the cheapest partner even if it costs something, because the row must be
        // restored. Without a repair a partner joins only if it lowers the objective by more than
        // tolfeas.
        double bestc = repair ? k_none : -tolfeas, bestP = 0.0;
        for (int32_t c = rot[size_t(r)]; c >= 0 && seen < k_max_singletons; c = next[size_t(c)]) {
          ++seen;
          last = c;
          if (c == j) continue;
          const double o = p.cval[p.cbeg[c]];
          if (std::fabs(o) <= 1e-10) continue;
          // Candidate steps: the repair step, or the steps that use the room
          // left at either end of the row.
          double steps[2];
          int ns = 0;
          if (repair) {
            double P = (target - na) / o;
            if (is_int(p, c)) P = round_away(P, tolint);
            steps[ns++] = P;
          } else {
            if (upfree) steps[ns++] = (p.hi[r] - na) / o;
            if (downfree) steps[ns++] = (p.lo[r] - na) / o;
            for (int s = 0; s < ns; ++s)
              if (is_int(p, c)) steps[s] = round_toward(steps[s], tolint);
          }
          for (int s = 0; s < ns; ++s) {
            const double P = steps[s];
            if (P == 0.0) continue;
            // Checked again after rounding: an integer partner rounded to a whole step may miss an
            // equality row or pass the far end of a narrow range.
            const double a2 = na + o * P;
            if (!fits(p, r, a2, tolfeas)) continue;
            if (x[c] + P < p.lb[c] - tolfeas || x[c] + P > p.ub[c] + tolfeas) continue;
            const double cc = p.obj[c] * P;
            if (repair ? cc < bestc : cc < bestc) {
              best = c;
              bestc = cc;
              bestP = P;
            }
          }
        }
        work += uint64_t(seen) + 1;
        // The next scan of this row starts behind the last column seen, or at the head once the
        // end of the chain is reached.
        if (last >= 0) {
          const int32_t nx = next[size_t(last)];
          rot[size_t(r)] = nx >= 0 ? nx : head[size_t(r)];
        }
        if (best >= 0) {
          list.push_back({best, bestP});
          dz += bestc;
        } else if (repair) {
          // No singleton can restore this row, so the whole move is dropped. Nothing has been
          // applied yet, hence there is nothing to undo.
          ok = false;
        }
      }
      work += uint64_t(p.cend[j] - p.cbeg[j]) + 1;
      // The total over j and all its partners must improve, so a costly repair can cancel the gain
      // of j. The steps are applied only after this test.
      if (!ok || !(dz < -tolfeas)) continue;
      *z += dz;
      ++*moves;
      for (const move &mv : list) apply_column(p, mv.col, mv.step, x, act);
    }
  }
  charge(clock, work);
  return 0;
}

// Moves an integer column K by one unit in the direction that lowers its cost, together with one
// unit of a second integer column j, or alone if no row objects. Candidates come from the bucket
// of K or from the rows the step would break; rows_ok then decides on all rows. Makes up to three
// sweeps and keeps x, act, *z and *moves current.
int mip_improve_pair_moves(const improverows &p, double *x, double *act, int64_t *moves, double *z, double tolint,
                           double tolfeas, detclock *clock) {
  const int32_t n = p.n, m = p.m;
  if (n == 0) return 0;
  std::vector<int32_t> bucket, bhead, cellnext, mark, inlist;
  std::vector<int64_t> bnnz;
  std::vector<double> delta;
  std::vector<int32_t> touched;
  struct cand {
    int32_t col;
    int type;
  };
  std::vector<cand> cands;
  try {
    bucket.assign(size_t(n), 0);
    bhead.assign(size_t(n) + 1, -1);
    bnnz.assign(size_t(n) + 1, 0);
    cellnext.assign(size_t(n), -1);
    mark.assign(size_t(n), 0);
    inlist.assign(size_t(n), -1);
    delta.assign(size_t(std::max(m, 1)), 0.0);
    touched.reserve(64);
    cands.reserve(64);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  uint64_t work = 0;
  // Buckets of the integer columns by a hash of their equality rows.
  for (int32_t j = 0; j < n; ++j) {
    if (!is_int(p, j)) continue;
    uint32_t h = 0;
    bool any = false;
    for (int64_t k = p.cbeg[j]; k < p.cend[j]; ++k) {
      const int32_t r = p.cind[k];
      if (p.sense[r] != 'E') continue;
      any = true;
      const double g = double(r) * 1.6180339887;
      const double v = std::floor(11.0 * n / (r + 1.0) + (g - std::floor(g)) * n + tolint);
      // The sum does not depend on the order of the rows, so columns with the same equality rows
      // get the same bucket. Other columns may land there by collision; that costs time only, as
      // rows_ok checks every pair.
      h += uint32_t(int64_t(v));
    }
    work += uint64_t(p.cend[j] - p.cbeg[j]) + 1;
    if (!any) continue;
    // Real buckets run from 1 to n; 0 is kept for columns without an equality row.
    const int32_t b = int32_t(h % uint32_t(n)) + 1;
    bucket[size_t(j)] = b;
    cellnext[size_t(j)] = bhead[size_t(b)];
    bhead[size_t(b)] = j;
    bnnz[size_t(b)] += p.cend[j] - p.cbeg[j];
  }
  // The smaller limit holds until a first move succeeds, the larger one afterwards. With n = 100
  // they are 12000 and 48000 evaluations.
  const int64_t limit1 = 20 * int64_t(n) + 10000, limit2 = 4 * limit1;
  int64_t evals = 0;
  bool movedever = false, stop = false;
  // The unit direction in which the cost of j does not fall. It is the opposite of the direction
  // dK chosen for K.
  auto sdir = [&](int32_t j) { return p.obj[j] >= 0 ? 1.0 : -1.0; };
  // Whether moving K by dK and j by e (j < 0: K alone) keeps every row.
  auto rows_ok = [&](int32_t K, double dK, int32_t j, double e) {
    touched.clear();
    auto add = [&](int32_t c, double s) {
      for (int64_t k = p.cbeg[c]; k < p.cend[c]; ++k) {
        const int32_t r = p.cind[k];
        if (delta[size_t(r)] == 0.0) touched.push_back(r);
        delta[size_t(r)] += s * p.cval[k];
        if (delta[size_t(r)] == 0.0) delta[size_t(r)] = 1e-300;  // keep it listed
      }
    };
    add(K, dK);
    if (j >= 0) add(j, e);
    bool ok = true;
    for (int32_t r : touched) {
      double d = delta[size_t(r)];
      if (std::fabs(d) < 1e-10) d = 0.0;
      if (ok && !fits(p, r, act[r] + d, tolfeas)) ok = false;
      delta[size_t(r)] = 0.0;
    }
    work += 2 * uint64_t(touched.size()) + 1;
    return ok;
  };
  for (int sweep = 0; sweep < 3 && !stop; ++sweep) {
    bool moved = false;
    for (int32_t K = 0; K < n && !stop; ++K) {
      if (!is_int(p, K)) continue;
      if ((!movedever && evals > limit1) || evals > limit2) {
        stop = true;
        break;
      }
      const double dK = p.obj[K] >= 0 ? -1.0 : 1.0;
      // A column already at the bound it would move towards is skipped. For integral values and
      // bounds this leaves room for a full unit.
      if (dK < 0 && !(x[K] > p.lb[K] + tolint)) continue;
      if (dK > 0 && !(x[K] < p.ub[K] - tolint)) continue;
      cands.clear();
      const int32_t b = bucket[size_t(K)];
      int32_t nviol = 0;
      if (b != 0 && bnnz[size_t(b)] <= 10000) {
        // Type 1 tries both directions of j, type 0 only the one from sdir. A pair in which both
        // columns move in their cheaper direction is thus tried only from its lower index.
        for (int32_t j = bhead[size_t(b)]; j >= 0; j = cellnext[size_t(j)])
          if (j != K) cands.push_back({j, j > K ? 1 : 0});
      } else {
        int64_t rowcount = 0;
        for (int64_t q = p.cbeg[K]; q < p.cend[K]; ++q) {
          const int32_t r = p.cind[q];
          const double D = dK * p.cval[q];
          if (std::fabs(D) <= 1e-10) continue;
          const double na = act[r] + D;
          if (!needs_repair(p, r, na, D, tolfeas)) continue;
          rowcount += p.rend[r] - p.rbeg[r];
          // The row that exceeds the budget is left before nviol counts it, so the marks below
          // still compare with the rows really scanned.
          if (rowcount > 5000) break;
          ++nviol;
          for (int64_t t = p.rbeg[r]; t < p.rend[r]; ++t) {
            const int32_t j = p.rind[t];
            if (j == K || !is_int(p, j)) continue;
            const double X = p.rval[t], sj = sdir(j);
            // The first row to repair creates the list and fixes the direction of each candidate.
            // Later rows only count, in mark, how many of them that same direction repairs.
            if (nviol == 1) {
              int type = -1;
              if (fits(p, r, na + sj * X, tolfeas))
                type = 0;
              else if (j > K && fits(p, r, na - sj * X, tolfeas))
                type = 2;
              if (type < 0 || inlist[size_t(j)] >= 0) continue;
              inlist[size_t(j)] = int32_t(cands.size());
              cands.push_back({j, type});
              mark[size_t(j)] = 1;
            } else if (inlist[size_t(j)] >= 0) {
              const int type = cands[size_t(inlist[size_t(j)])].type;
              const double e = type == 2 ? -sj : sj;
              if (fits(p, r, na + e * X, tolfeas)) ++mark[size_t(j)];
            }
          }
          work += uint64_t(p.rend[r] - p.rbeg[r]) + 1;
          // A list of ten or fewer is cheap enough to test in full, so further rows need not thin
          // it out.
          if (nviol == 1 && cands.size() < 11) break;
        }
        // Keep the candidates that repair every violated row looked at.
        size_t keep = 0;
        for (size_t c = 0; c < cands.size(); ++c) {
          const int32_t j = cands[c].col;
          // mark and inlist are reset for every listed column, kept or not, since the next K
          // relies on clean arrays.
          if (mark[size_t(j)] == nviol) cands[keep++] = cands[c];
          mark[size_t(j)] = 0;
          inlist[size_t(j)] = -1;
        }
        cands.resize(keep);
        // Long lists are cut where the column lengths add up to more than 5000. With columns of
        // 600 entries each, the first eight stay (4800).
        if (cands.size() > 10) {
          int64_t tot = 0;
          size_t k = 0;
          for (; k < cands.size(); ++k) {
            tot += p.cend[cands[k].col] - p.cbeg[cands[k].col];
            if (tot > 5000) break;
          }
          cands.resize(k);
        }
        // No scanned row needs a repair, so K is tried alone as type 3.
        if (nviol == 0 && dK * p.obj[K] < -1e-10) {
          cands.clear();
          cands.push_back({K, 3});
        }
      }
      for (const cand &c : cands) {
        if ((!movedever && evals > limit1) || evals > limit2) {
          stop = true;
          break;
        }
        ++evals;
        const int32_t j = c.col;
        const double sj = sdir(j);
        double dirs[2];
        int nd = 0;
        if (c.type == 0)
          dirs[nd++] = sj;
        else if (c.type == 1) {
          dirs[nd++] = sj;
          dirs[nd++] = -sj;
        } else if (c.type == 2)
          dirs[nd++] = -sj;
        else
          dirs[nd++] = 0.0;
        bool done = false;
        for (int d = 0; d < nd && !done; ++d) {
          const double e = dirs[d];
          const bool alone = c.type == 3;
          const double gain = dK * p.obj[K] + (alone ? 0.0 : e * p.obj[j]);
          if (gain > -1e-10) continue;
          if (!alone && (x[j] + e < p.lb[j] - tolint || x[j] + e > p.ub[j] + tolint)) continue;
          // The candidate lists looked at some rows at most; this is the test that keeps the point
          // feasible in all rows of both columns.
          if (!rows_ok(K, dK, alone ? -1 : j, e)) continue;
          apply_column(p, K, dK, x, act);
          if (!alone) apply_column(p, j, e, x, act);
          *z += gain;
          ++*moves;
          moved = movedever = done = true;
        }
        if (done) break;
      }
    }
    if (!moved) break;
  }
  charge(clock, work + uint64_t(evals) + 1);
  return 0;
}

// Reads the solution of sub, improves it on the rows and costs of lp, and re-solves sub if the
// result beats the cutoff. A return of 0 with *improved at 0 means that there was nothing to do or
// to gain.
int mip_improve_solution(vntenv *env, mipstate *state, vntlp *lp, vntlp *sub, mipsearchctx *ctx, mipnodelpctx *lpctx,
                         double *obj, int *improved) {
  if (improved) *improved = 0;
  if (!env || !lp || !sub || !lp->lpdata || !sub->lpdata) return 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  if (sub->lpdata->ncols < n || n == 0) return 0;
  // Nothing to improve without an objective, nor without an optimal point.
  {
    bool zero = !prob_is_qp(sub);
    for (int32_t j = 0; j < sub->lpdata->ncols && zero; ++j) zero = sub->lpdata->obj[j] == 0.0;
    if (zero || !prob_soln_is_optimal(sub)) return 0;
  }
  const double tolint = ctx ? ctx->epint : env->mip->EPINT;
  const double tolfeas = env->gen->EPRHS;
  detclock *clock = env_clock(env);
  std::vector<double> x, act, lo, hi, c, lbv, ubv, rval;
  std::vector<int64_t> cbeg, cend, rbeg, rend;
  std::vector<int32_t> rind;
  std::vector<char> ctype;
  try {
    x.resize(size_t(n));
    act.assign(size_t(std::max(m, 1)), 0.0);
    lo.resize(size_t(std::max(m, 1)));
    hi.resize(size_t(std::max(m, 1)));
    c.resize(size_t(n));
    lbv.resize(size_t(n));
    ubv.resize(size_t(n));
    cbeg.resize(size_t(n));
    cend.resize(size_t(n));
    rbeg.assign(size_t(m) + 1, 0);
    rend.resize(size_t(std::max(m, 1)));
    ctype.resize(size_t(n));
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  if (int st = VNTgetx(env, sub, x.data(), 0, n - 1)) return st > 0 ? -st : st;
  const double sen = d->objsen < 0 ? -1.0 : 1.0;
  int64_t nnz = 0;
  for (int32_t j = 0; j < n; ++j) {
    cbeg[size_t(j)] = d->matbeg[j];
    cend[size_t(j)] = d->matbeg[j] + d->matcnt[j];
    nnz += d->matcnt[j];
    // Costs are turned to minimisation, so a maximised coefficient 3 becomes -3 and a lower z is
    // better for either sense.
    c[size_t(j)] = sen * d->obj[j];
    ctype[size_t(j)] = state && state->ctype && j < state->ncols ? state->ctype[j] : (d->ctype ? d->ctype[j] : 'C');
    lbv[size_t(j)] = state && state->globallb ? state->globallb[j] : d->lb[j];
    ubv[size_t(j)] = state && state->globalub ? state->globalub[j] : d->ub[j];
  }
  try {
    rind.resize(size_t(std::max<int64_t>(nnz, 1)));
    rval.resize(size_t(std::max<int64_t>(nnz, 1)));
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = cbeg[size_t(j)]; k < cend[size_t(j)]; ++k) ++rbeg[size_t(d->matind[k]) + 1];
  for (int32_t i = 0; i < m; ++i) rbeg[size_t(i) + 1] += rbeg[size_t(i)];
  for (int32_t i = 0; i < m; ++i) rend[size_t(i)] = rbeg[size_t(i)];
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = cbeg[size_t(j)]; k < cend[size_t(j)]; ++k) {
      const int32_t r = d->matind[k];
      const int64_t pos = rend[size_t(r)]++;
      rind[size_t(pos)] = j;
      rval[size_t(pos)] = d->matval[k];
      act[size_t(r)] += d->matval[k] * x[size_t(j)];
    }
  double z = 0.0;
  for (int32_t j = 0; j < n; ++j) z += c[size_t(j)] * x[size_t(j)];
  z += sen * d->objoffset;
  charge(clock, 3 * uint64_t(nnz) + 4 * uint64_t(n) + uint64_t(m) + 1);
  // The rows as activity limits; a point that violates one is left alone.
  for (int32_t i = 0; i < m; ++i) {
    const double r = d->rhs[i];
    switch (d->sense[i]) {
      case 'L':
        lo[size_t(i)] = -k_inf;
        hi[size_t(i)] = r;
        break;
      case 'G':
        lo[size_t(i)] = r;
        hi[size_t(i)] = k_inf;
        break;
      case 'R': {
        // The sign of the range value picks the side: with right-hand side 10, a value of -4 gives
        // 6 to 10 and a value of 4 gives 10 to 14.
        const double g = d->rngval ? d->rngval[i] : 0.0;
        lo[size_t(i)] = r + std::min(0.0, g);
        hi[size_t(i)] = r + std::max(0.0, g);
        break;
      }
      default: lo[size_t(i)] = hi[size_t(i)] = r; break;
    }
    if (act[size_t(i)] < lo[size_t(i)] - tolfeas || act[size_t(i)] > hi[size_t(i)] + tolfeas) return 0;
  }
  improverows p;
  p.m = m;
  p.n = n;
  p.sense = d->sense;
  p.lo = lo.data();
  p.hi = hi.data();
  p.cbeg = cbeg.data();
  p.cend = cend.data();
  p.cind = d->matind;
  p.cval = d->matval;
  p.rbeg = rbeg.data();
  p.rend = rend.data();
  p.rind = rind.data();
  p.rval = rval.data();
  p.obj = c.data();
  p.ctype = ctype.data();
  p.lb = lbv.data();
  p.ub = ubv.data();
  int64_t moves = 0;
  // One accepted move can open room for another, so passes repeat until one changes nothing, ten
  // at most.
  for (int call = 0; call < 10; ++call) {
    const int64_t before = moves;
    if (int st = mip_improve_one_opt(p, x.data(), act.data(), &moves, &z, tolint, tolfeas, clock)) return st;
    if (moves == before) break;
  }
  if (int st = mip_improve_pair_moves(p, x.data(), act.data(), &moves, &z, tolint, tolfeas, clock)) return st;
  if (moves == 0) return 0;
  const double cutoff = state && state->incumbent ? mip_cutoff(state->incumbent) : k_none;
  // Moves that do not get below the incumbent's cutoff are dropped here, before sub is modified.
  if (!(cutoff > z)) return 0;
  // Fix the integer columns at the moved point and solve for the rest.
  std::vector<int32_t> cols;
  std::vector<char> kinds;
  std::vector<double> vals;
  try {
    cols.reserve(size_t(n));
    kinds.reserve(size_t(n));
    vals.reserve(size_t(n));
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  for (int32_t j = 0; j < n; ++j) {
    if (ctype[size_t(j)] == 'C') continue;
    cols.push_back(j);
    kinds.push_back('B');
    // Adding tolint before the floor keeps 3.999999 at 4 when tolint is 1e-5, rather than fixing
    // the column one unit too low.
    vals.push_back(std::floor(x[size_t(j)] + tolint));
  }
  // These changes go into sub itself and this function does not take them back, so the caller gets
  // sub with its integer columns fixed.
  for (size_t k = 0; k < cols.size(); ++k) mip_lp_apply_bound_changes(env, sub, 1, &cols[k], &kinds[k], &vals[k]);
  int64_t its = 0, ticks = 0;
  mipsubstat trouble{0, -1};
  const int method = lpctx ? lpctx->method : 2;
  double zz = k_none;
  const int st = mip_solve_node_lp(env, state, sub, lpctx, d->ctype, method, &trouble, &its, &ticks, &zz, nullptr);
  if (state) state->itcnt += its;
  // Reports that a moved point was fixed and handed to the solver. The outcome of the solve is in
  // the returned status, and *obj receives 1e75 if no value was written.
  if (improved) *improved = 1;
  if (obj) *obj = zz;
  return st;
}
