// Tangent cuts of the outer approximation and the test of candidate points
// against the quadratic constraints.
#include "genc/mipext_cone.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "cuts/cut_pool.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_oa.h"
#include "qcp/qcp_store.h"
#include "vanto/vanto.h"

// Reads the quadratic constraints held in a node LP's record and applies one measure,
// qcp_oa_violation, to cut points off, rate them and accept or complete them. This accessor turns
// an empty store into null, so its callers test a single pointer. Relative violations collected
// pass by pass feed the stall rule, and the share rule judges the objective's movement instead.
// The candidate check borrows the record's own problem: it changes the bounds, solves and puts the
// bounds back, so that problem must not be used elsewhere meanwhile.
const qconstrstore *mipext_cone_store(const vntlp *nodelp) {
  const nodeqcprec *rec = nodelp ? nodelp->nodeqcp : nullptr;
  const vntlp *q = rec ? rec->problem : nullptr;
  return q && q->qc && q->qc->count > 0 ? q->qc : nullptr;
}

int mipext_cone_tangent_cuts(vntenv *env, const vntlp *nodelp, const double *x, cutpoolpart *part, double tol,
                             int32_t *stored, double *maxviol) {
  *stored = 0;
  if (maxviol) *maxviol = 0.0;
  const qconstrstore *qs = mipext_cone_store(nodelp);
  if (!qs || !part || !x) return 0;
  const double *lb = nodelp->nodeqcp->problem->lpdata->lb;
  std::vector<int32_t> ind;
  std::vector<double> val;
  for (int32_t i = 0; i < qs->count; ++i) {
    const qconstr *q = qs->records[i];
    const int form = qcp_oa_form(q, lb, false);
    const double v = qcp_oa_violation(q, form, x);
    if (maxviol) *maxviol = std::max(*maxviol, v);
    // The negated test also skips a NaN measure, which a plain v <= tol would let through to the
    // tangent.
    if (!(v > tol)) continue;
    double rhs = 0.0;
    if (!qcp_oa_tangent(q, form, x, ind, val, &rhs)) continue;
    int notstored = 0;
    if (int st = cut_pool_part_add(part, MIPEXT_CUTTYPE_CONE, 0, int32_t(ind.size()), 'L', rhs, ind.data(), val.data(),
                                   &notstored, nullptr, env_clock(env)))
      return st;
    if (!notstored) ++*stored;
  }
  return 0;
}

int32_t mipext_cone_relative_violations(const vntlp *nodelp, const double *x, std::vector<double> &rel) {
  const qconstrstore *qs = mipext_cone_store(nodelp);
  rel.clear();
  if (!qs || !x) return 0;
  const double *lb = nodelp->nodeqcp->problem->lpdata->lb;
  rel.resize(size_t(qs->count), 0.0);
  for (int32_t i = 0; i < qs->count; ++i) {
    const qconstr *q = qs->records[i];
    const double v = qcp_oa_violation(q, qcp_oa_form(q, lb, false), x);
    if (!(v > 0.0)) continue;
    // Starting at 1 rules out a zero divisor and keeps small points from inflating the ratio: a
    // measure of 0.5 stays 0.5 while the columns are within 1, and becomes 0.01 when the largest
    // |x| is 50.
    double size = 1.0;
    for (int64_t k = 0; k < q->quadnzcnt; ++k)
      size = std::max({size, std::fabs(x[q->quadrow[k]]), std::fabs(x[q->quadcol[k]])});
    for (int32_t k = 0; k < q->linnzcnt; ++k) size = std::max(size, std::fabs(x[q->linind[k]]));
    rel[size_t(i)] = v / size;
  }
  return qs->count;
}

namespace {
constexpr int kChoiceWatch = 31;
constexpr int kChoiceLag = 25;
constexpr int kChoiceSpan = 5;
constexpr double kChoiceStall = 0.6;
constexpr double kChoiceMoving = 0.03;
constexpr double kChoiceNoRatio = 0.030029999999999994;
constexpr double kChoiceOpen = 1e-4;
constexpr double kChoiceTiny = 1e-5;
constexpr double kChoiceShare = 0.85;
}  // namespace

int mipext_cone_stall_rule(const std::vector<std::vector<double>> &rel, int g) {
  // The oldest pass read below is g - 25 - 4, so at g = 31 passes 27 to 31 are set against 2 to 6
  // and no index goes negative.
  if (g < kChoiceWatch || size_t(g) >= rel.size()) return 0;
  const size_t n = rel[size_t(g)].size();
  // Constraints are taken in record order and the first to meet either test below settles the
  // answer; 1 needs the loop to run to its end.
  for (size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    int cnt = 0;
    for (int k = 0; k < kChoiceSpan; ++k) {
      const std::vector<double> &now = rel[size_t(g - k)], &before = rel[size_t(g - kChoiceLag - k)];
      if (i < before.size() && i < now.size() && before[i] > kChoiceTiny) sum += now[i] / before[i], ++cnt;
    }
    const double avg = cnt ? sum / cnt : kChoiceNoRatio;
    // Ratios of 0.5, 0.7, 0.8, 0.6 and 0.9 average 0.7 and give -1. An average of 0.1 gives 0 if
    // the current violation is 2e-4, but moves on to the next constraint if it is 5e-5.
    if (avg > kChoiceStall) return -1;
    if (rel[size_t(g)][i] > kChoiceOpen && avg > kChoiceMoving) return 0;
  }
  return 1;
}

int mipext_cone_share_rule(double m, double u, double o) {
  // Equality goes first because m == o would make the divisor zero. With m = 10 and o = 20, u = 19
  // gives a share of 0.9 and the answer 1, while u = 15 gives 0.5 and -1.
  if (o == m) return 1;
  const double share = o == u ? 1.0 : m == u ? 0.0 : std::fabs(m - u) / std::fabs(m - o);
  return share > kChoiceShare ? 1 : -1;
}

bool mipext_cone_satisfied(const vntlp *lp, const double *x, double tol) {
  const qconstrstore *qs = lp ? lp->qc : nullptr;
  if (!qs || !x) return true;
  for (int32_t i = 0; i < qs->count; ++i) {
    const qconstr *q = qs->records[i];
    const int form = qcp_oa_form(q, lp->lpdata->lb, false);
    const double t = form == QCP_OA_CONE || form == QCP_OA_ROTATED ? 0.5 * tol : tol;
    if (qcp_oa_violation(q, form, x) > t) return false;
  }
  return true;
}

namespace {

// Saves a parameter of the environment and puts it back on every exit.
template <class T> struct saved_param {
  T &ref;
  T old;
  saved_param(T &r, T v) : ref(r), old(r) { ref = v; }
  ~saved_param() { ref = old; }
  // A copied guard would write the old value back a second time.
  saved_param(const saved_param &) = delete;
  saved_param &operator=(const saved_param &) = delete;
};

// The point y of problem q meets its bounds and rows within tol (relative
// to the right-hand side) and its quadratic constraints within tol.
bool point_meets_problem(const vntlp *q, const std::vector<double> &y, double tol) {
  const lpdata *d = q->lpdata;
  for (int32_t j = 0; j < d->ncols; ++j) {
    const double v = y[size_t(j)];
    // The slack grows with the size of the bound: a tol of 1e-6 on a bound of 99 allows 1e-4.
    if (v < d->lb[j] - tol * (1.0 + std::fabs(d->lb[j])) || v > d->ub[j] + tol * (1.0 + std::fabs(d->ub[j])))
      return false;
  }
  std::vector<double> act(size_t(d->nrows), 0.0);
  for (int32_t j = 0; j < d->ncols; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p)
      act[size_t(d->matind[p])] += d->matval[p] * y[size_t(j)];
  for (int32_t i = 0; i < d->nrows; ++i) {
    const double a = act[size_t(i)], r = d->rhs[i], t = tol * (1.0 + std::fabs(r));
    const double rg = d->rngval ? d->rngval[i] : 0.0;
    switch (d->sense[i]) {
      case 'L':
        if (a > r + t) return false;
        break;
      case 'G':
        if (a < r - t) return false;
        break;
      case 'E':
        if (std::fabs(a - r) > t) return false;
        break;
      case 'R':
        // The range value may have either sign, hence min and max: r = 10 accepts 6 to 10 with rg
        // = -4, and 10 to 14 with rg = 4.
        if (a < std::min(r, r + rg) - t || a > std::max(r, r + rg) + t) return false;
        break;
      default: break;
    }
  }
  return mipext_cone_satisfied(q, y.data(), tol);
}

}  // namespace

int mipext_cone_check_candidate(vntenv *env, vntlp *lp, vntlp *nodelp, double *x, double *z, int *result) {
  *result = 0;
  if (!lp || !lp->lpdata->ctype) return 0;
  // A point of an LP that does not carry the constraints (a heuristic's)
  // is tested, not completed.
  if (!mipext_cone_store(nodelp)) {
    if (!mipext_cone_satisfied(lp, x, env->gen->EPRHS)) *result = 2;
    return 0;
  }
  if (mipext_cone_satisfied(nodelp->nodeqcp->problem, x, env->gen->EPRHS)) return 0;
  vntlp *q = nodelp->nodeqcp->problem;
  const lpdata *nd = nodelp->lpdata;
  const int32_t n = std::min(q->lpdata->ncols, std::min(nd->ncols, lp->lpdata->ncols));
  if (n <= 0) return 0;
  // The bounds are copied before the change below overwrites them, and for the full column count
  // of q, since the restore at the end rewrites that many.
  const std::vector<double> lb0(q->lpdata->lb, q->lpdata->lb + q->lpdata->ncols),
      ub0(q->lpdata->ub, q->lpdata->ub + q->lpdata->ncols);
  std::vector<int> idx;
  std::vector<char> lu;
  std::vector<double> bd;
  const char *ctype = lp->lpdata->ctype;
  for (int32_t j = 0; j < n; ++j) {
    double l, u;
    if (ctype[j] == 'B' || ctype[j] == 'I') {
      // Equal bounds fix the column, and rounding removes the integrality slack, so 2.9999999 is
      // fixed at 3.
      l = u = std::nearbyint(x[j]);
    } else {
      const double f = nd->colscale ? nd->colscale[j] : 1.0;
      // Node bounds are scaled: 6 with factor 2 becomes 3. Magnitudes from 1e20 up mean infinity
      // and pass undivided, as 1e20 / 1000 would read as a finite bound.
      l = std::fabs(nd->lb[j]) >= 1e20 ? nd->lb[j] : nd->lb[j] / f;
      u = std::fabs(nd->ub[j]) >= 1e20 ? nd->ub[j] : nd->ub[j] / f;
    }
    idx.insert(idx.end(), {int(j), int(j)});
    lu.insert(lu.end(), {'L', 'U'});
    bd.insert(bd.end(), {l, u});
  }
  int st = VNTchgbds(env, q, int(idx.size()), idx.data(), lu.data(), bd.data());
  int solved = 0;
  if (!st) {
    // The guards last to the end of this block, so the later queries run under the caller's
    // parameters again.
    saved_param<decltype(env->gen->ADVIND)> advind(env->gen->ADVIND, 0);
    saved_param<decltype(env->gen->PREIND)> preind(env->gen->PREIND, 1);
    // The completion's barrier and presolve lines stay out of the MIP log.
    saved_param<decltype(env->bar->BARDISPLAY)> bardisplay(env->bar->BARDISPLAY, 0);
    saved_param<decltype(env->gen->PRESOLVE_MESSAGES)> prelog(env->gen->PRESOLVE_MESSAGES, 0);
    // One thread, like the search that asks for it.
    saved_param<decltype(env->gen->THREADS)> threads(env->gen->THREADS, 1);
    st = VNTbaropt(env, q);
    solved = VNTgetstat(env, q);
  }
  // A barrier run that ends without its optimality proof (a completion
  // whose feasible set is a single point, which has no interior) still
  // gives a point when that is primal feasible: by the barrier's own flag,
  // or because the point meets the bounds, rows and quadratic constraints
  // within the feasibility tolerance.
  if (!st && solved != VNT_STAT_OPTIMAL && solved != VNT_STAT_INFEASIBLE && solved != VNT_STAT_UNBOUNDED) {
    int pfeas = 0;
    if (VNTsolninfo(env, q, nullptr, nullptr, &pfeas, nullptr) == 0 && pfeas) {
      solved = VNT_STAT_OPTIMAL;
    } else {
      std::vector<double> y(size_t(q->lpdata->ncols));
      if (!y.empty() && VNTgetx(env, q, y.data(), 0, q->lpdata->ncols - 1) == 0 &&
          point_meets_problem(q, y, env->gen->EPRHS))
        solved = VNT_STAT_OPTIMAL;
    }
  }
  // A failed call leaves *result at 0, the same value as for a point without violations, so the
  // caller has to test the status first.
  if (!st) {
    if (solved == VNT_STAT_OPTIMAL) {
      double obj = 0;
      std::vector<double> y(size_t(q->lpdata->ncols));
      st = VNTgetobjval(env, q, &obj);
      if (!st) st = VNTgetx(env, q, y.data(), 0, q->lpdata->ncols - 1);
      // x and *z are written after both queries have succeeded; a failure in either leaves the
      // candidate as it came.
      if (!st) {
        for (int32_t j = 0; j < n; ++j)
          if (ctype[j] != 'B' && ctype[j] != 'I') x[j] = y[size_t(j)];
        *z = q->lpdata->objsen * obj;
        *result = 1;
      }
    } else {
      *result = solved == VNT_STAT_INFEASIBLE ? 2 : 3;
    }
  }
  // The record's problem gets its bounds back.
  idx.clear();
  lu.clear();
  bd.clear();
  for (int32_t j = 0; j < q->lpdata->ncols; ++j) {
    idx.insert(idx.end(), {int(j), int(j)});
    lu.insert(lu.end(), {'L', 'U'});
    bd.insert(bd.end(), {lb0[size_t(j)], ub0[size_t(j)]});
  }
  // The restore also runs after a failed solve, and the earlier error takes precedence over one
  // raised here.
  if (int rs = VNTchgbds(env, q, int(idx.size()), idx.data(), lu.data(), bd.data()); rs && !st) st = rs;
  return st < 0 ? -st : st;
}
