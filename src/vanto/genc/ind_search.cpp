// Indicator constraints in the branch-and-cut search (see ind_search.h),
// and the hooks through which node processing reaches them: a node whose
// relaxation is integral but violates an indicator constraint branches on
// an indicator column, and every child receives the bounds its branching
// implies on linked columns.
#include "genc/ind_search.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "cuts/cut_lp.h"
#include "cuts/cut_pool.h"
#include "genc/genc_kinds.h"
#include "genc/ind_constr.h"
#include "genc/ind_rows.h"
#include "genc/ind_set.h"
#include "mip/mip_branch.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_data.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

namespace {

// Brings indicator constraints into the tree search: it finds those a point violates, creates
// branches on their indicator columns, and turns fixed indicators into bounds on linked columns.
// The hooks take the set from the problem but read current bounds from the node's LP, and they do
// nothing when set_of finds no usable set. A fixing travels from an indicator column through the
// byind index to its constraints, then to their linked columns, which may be indicators
// themselves, so the effect cascades. Separate routines estimate the objective cost of the two
// branches, and big-M rows with a moderate M go to the cut pool. The marks arrays are shared
// scratch space and must be zero on entry; the routines using them clear what they set.
constexpr double kZero = 1e-10;

bool done(const indicatorset *s, int32_t i) { return (s->done && s->done[i]) || s->state[i] == 5; }

// Violation of value v against constraint i with tolerance t (0 when none).
double violation(const indicatorset *s, int32_t i, double v, double t) {
  // The full distance is returned, not the part beyond the tolerance: for sense 'L', rhs 3 and v =
  // 3.5 the result is 0.5 whatever smaller t is given.
  const double g = v - s->rhs[i];
  switch (s->sense[i]) {
    case 'L': return g > t ? g : 0.0;
    case 'G': return g < -t ? -g : 0.0;
    case 'E': return std::fabs(g) > t ? std::fabs(g) : 0.0;
    default: return 0.0;
  }
}

// Whether the bounds of x already enforce constraint i.
bool enforced_by_bounds(const indicatorset *s, int32_t i, double xl, double xu) {
  // An equality needs both tests, that is, bounds that already pin x to the right-hand side within
  // kZero.
  const bool g = xl + kZero > s->rhs[i], l = s->rhs[i] > xu - kZero;
  switch (s->sense[i]) {
    case 'G': return g;
    case 'L': return l;
    case 'E': return g && l;
    default: return false;
  }
}

double lb_of(const vntlp *lp, int32_t j) { return qry_unscale_lb(lp->lpdata, j); }
double ub_of(const vntlp *lp, int32_t j) { return qry_unscale_ub(lp->lpdata, j); }

// The constraints of z that a fixing of z at b makes active, as requests on
// their linked columns, merged into out (one entry per column and kind).
void imply_from_fixing(const vntlp *lp, const indicatorset *s, int32_t z, int b, std::vector<int32_t> &marks,
                       std::vector<indbound> &out, detclock *clock) {
  if (!s->byind_beg || z < 0) return;
  auto request = [&](int32_t x, char kind, double r) {
    // The two bits record whether out already holds a lower or an upper request for the column, so
    // the linear search below runs only for repeated requests.
    const int bit = kind == 'L' ? 1 : 2;
    if (size_t(x) >= marks.size()) return;
    if (!(marks[size_t(x)] & bit)) {
      marks[size_t(x)] |= bit;
      out.push_back({x, kind, r});
      return;
    }
    // A repeated request can only tighten the stored one: upper bounds 5, 3 and 4 requested in
    // turn leave 3.
    for (indbound &e : out) {
      if (e.col != x || e.kind != kind) continue;
      if ((kind == 'U' && r < e.val - kZero) || (kind == 'L' && r > e.val + kZero)) e.val = r;
      return;
    }
  };
  for (int32_t p = s->byind_beg[z]; p < s->byind_beg[z + 1]; ++p) {
    const int32_t i = s->byind_list[p];
    if (done(s, i) || !((s->state[i] == 1 && b == 1) || (s->state[i] == -1 && b == 0))) continue;
    const int32_t x = s->lincol[i];
    const double r = s->rhs[i];
    // Without an LP the bounds count as infinite, so no request is dropped as already satisfied.
    const bool known = lp != nullptr;
    const double xl = known ? lb_of(lp, x) : -1e20, xu = known ? ub_of(lp, x) : 1e20;
    const char c = s->sense[i];
    if (c == 'E') {
      if (!known || xl < r) request(x, 'L', r);
      if (!known || xu > r) request(x, 'U', r);
    } else if (c == 'G') {
      if (!(xl + kZero >= r)) request(x, 'L', r);
    } else if (c == 'L') {
      if (!(xu - kZero <= r)) request(x, 'U', r);
    }
  }
  detclock_charge(clock, uint64_t(s->byind_beg[z + 1] - s->byind_beg[z]) + 1);
}

// ---- hooks of node processing ----

const indicatorset *set_of(const vntlp *lp) {
  // Requiring the index here lets the callers treat an empty or unindexed set exactly like a
  // missing one.
  const indicatorset *s = lp->lpdata->indicators;
  return s && s->count > 0 && s->byind_beg ? s : nullptr;
}

}  // namespace

int ind_search_branch_integral(vntenv *env, const vntlp *lp, const vntlp *nodelp, const double *x, double bound,
                               double estimate, mipchild **children, int32_t *capacity, int32_t *nch) {
  *nch = 0;
  const indicatorset *s = set_of(lp);
  // An integral point that meets the indicator constraints needs no branching; *nch stays 0 and
  // the caller's point stands as far as they are concerned.
  if (!s || ind_count_violated_set(env, nodelp, s, x) == 0) return 0;
  if (int st = ind_branch_when_integral(env, nodelp, s, 1, x, bound, estimate, children, capacity, nch)) return st;
  if (*nch != 2) return 0;
  // The children's objective estimates: the node's raised by the larger of
  // the dual-pivot degradation and the pseudo-reduced-cost estimate of
  // their side (the row weights from the node LP's duals).
  const int32_t col = (*children)[0].branchcol;
  vntlp *node = const_cast<vntlp *>(nodelp);
  double degd = 0, degu = 0;
  ind_branch_degradation(env, node, s, 1, &col, x, param_get_dblval(env, VNT_PARAM_EPINT), &degd, &degu);
  double estd = 0, estu = 0;
  const lpdata *d = nodelp->lpdata;
  if (nodelp->soln && nodelp->soln->pi && prob_soln_is_optimal(nodelp)) {
    const double sense = d->objsen < 0 ? -1.0 : 1.0;
    std::vector<double> wd(size_t(d->nrows)), wu(size_t(d->nrows));
    for (int32_t r = 0; r < d->nrows; ++r) {
      const double y = sense * nodelp->soln->pi[r];
      // The dual is split by sign into two nonnegative weights, one for each direction of row
      // movement. In the minimising sense y = 2 gives wd = 2 and wu = 0, while y = -2 gives the
      // reverse.
      wu[size_t(r)] = std::max(-y, 0.0);
      wd[size_t(r)] = std::max(y, 0.0);
    }
    ind_branch_estimate(nodelp, s, col, x, wd.data(), wu.data(), &estd, &estu, env_clock(env));
  }
  // ind_branch_when_integral puts the 'U' child first, so child 0 takes the upward figures and
  // child 1 the downward ones. Changing that order there would swap the estimates here.
  mip_child_set_estimate(&(*children)[0], estimate + std::max(degu, estu));
  mip_child_set_estimate(&(*children)[1], estimate + std::max(degd, estd));
  return 0;
}

int ind_search_branch_open(vntenv *env, const vntlp *lp, const vntlp *nodelp, const double *x, double bound,
                           double estimate, mipchild **children, int32_t *capacity, int32_t *nch) {
  *nch = 0;
  const indicatorset *s = set_of(lp);
  if (!s) return 0;
  // Without a point the columns are read at their lower bounds: only the
  // fallbacks choose.
  std::vector<double> lbx;
  if (!x) {
    lbx.assign(nodelp->lpdata->lb, nodelp->lpdata->lb + nodelp->lpdata->ncols);
    x = lbx.data();
  }
  // Unlike ind_search_branch_integral this does not ask for a violation first, so an open
  // indicator column is enough to get two children. The search for the largest violation is
  // switched off when no point was given.
  return ind_branch_when_integral(env, nodelp, s, lbx.empty() ? 1 : 0, x, bound, estimate, children, capacity, nch);
}

int ind_search_child_implications(vntenv *env, const vntlp *lp, const vntlp *nodelp, mipchild *children, int32_t n) {
  const indicatorset *s = set_of(lp);
  if (!s) return 0;
  detclock *clock = env_clock(env);
  const lpdata *d = nodelp->lpdata;
  const int32_t ncols = d->ncols;
  // One marks array serves the whole loop because ind_propagate_bound_changes clears its entries
  // before returning.
  std::vector<int32_t> marks(size_t(ncols), 0), cols;
  std::vector<char> kinds;
  std::vector<double> vals;
  std::vector<indbound> out;
  for (int32_t k = 0; k < n; ++k) {
    mipchild &c = children[k];
    cols.clear();
    kinds.clear();
    vals.clear();
    if ((c.kind == 'U' || c.kind == 'D') && c.branchcol >= 0 && c.branchcol < ncols) {
      // The branching itself is expressed as a bound so that it can trigger implications. A branch
      // value of 0.5 gives f = 0: the 'U' child gets lower bound 1, the 'D' child upper bound 0.
      const double f = std::floor(c.branchval + 1e-10);
      cols.push_back(c.branchcol);
      kinds.push_back(c.kind == 'U' ? 'L' : 'U');
      vals.push_back(c.kind == 'U' ? f + 1 : f);
    }
    // Bounds the child already carries can fix indicators as well, so they are seeds for the
    // propagation too.
    if (c.bdchg)
      for (int32_t e = 0; e < c.bdchg->length; ++e) {
        cols.push_back(c.bdchg->cols[e]);
        kinds.push_back(c.bdchg->kinds[e]);
        vals.push_back(c.bdchg->vals[e]);
      }
    ind_propagate_bound_changes(nodelp, s, int32_t(cols.size()), cols.data(), kinds.data(), vals.data(), marks, out,
                                clock);
    for (const indbound &b : out) {
      const char t = d->ctype ? d->ctype[b.col] : 'C';
      double v = b.val;
      // Bounds on columns that are not continuous are rounded inward: an upper bound of 3.7
      // becomes 3. The 1e-6 slack keeps 2.9999999 at 3 instead of cutting it to 2.
      if (t != 'C') v = b.kind == 'U' ? std::floor(v + 1e-6) : std::ceil(v - 1e-6);
      // Only bounds that tighten the node's: a bound change list sets
      // bounds, it would loosen otherwise.
      if (b.kind == 'U' && !(v < ub_of(nodelp, b.col) - kZero)) continue;
      if (b.kind == 'L' && !(v > lb_of(nodelp, b.col) + kZero)) continue;
      // A list is created only once there is a bound to store, so a child without implications
      // keeps a null bdchg.
      if (!c.bdchg) {
        int st = 0;
        if (!(c.bdchg = mip_bdchg_new(&st))) return VNTERR_NO_MEMORY;
      }
      if (mip_bdchg_add(c.bdchg, b.col, b.kind, t == 'B' ? 'I' : t, clock, v)) return VNTERR_NO_MEMORY;
    }
  }
  return 0;
}

namespace {

int indicator_node_fixings(vntenv *env, const vntlp *lp, vntlp *nodelp, const char *ctype, bdchglist *changes,
                           int *infeasible) {
  *infeasible = 0;
  const indicatorset *s = set_of(lp);
  if (!s) return 0;
  const lpdata *d = nodelp->lpdata;
  const int32_t n = d->ncols;
  // Only constraints whose indicator the node fixes matter; most nodes fix
  // few, so the bounds are read once and compared after.
  bool any = false;
  for (int32_t i = 0; i < s->count && !any; ++i) {
    const int32_t z = s->indcol[i];
    // An indicator matters here only when its lower bound has reached 1 or its upper bound 0;
    // otherwise its constraint cannot imply a bound yet.
    any = !done(s, i) && z >= 0 && (lb_of(nodelp, z) >= 1 || ub_of(nodelp, z) <= 0);
  }
  if (!any) return 0;
  std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) {
    lb[size_t(j)] = lb_of(nodelp, j);
    ub[size_t(j)] = ub_of(nodelp, j);
  }
  // The untouched copies show afterwards which bounds the propagation moved.
  std::vector<double> lb0 = lb, ub0 = ub;
  // Passing local = 1 keeps ind_apply_fixed from writing the done flags. This is what permits the
  // cast: a fixing at this node need not hold elsewhere in the tree, and a flag set here would
  // drop the constraint there too.
  ind_apply_fixed(env, const_cast<indicatorset *>(s), lb.data(), ub.data(), 1);
  detclock *clock = env_clock(env);
  for (int32_t j = 0; j < n; ++j) {
    const char t = ctype ? ctype[j] : 'C';
    const char ct = t == 'B' ? 'I' : t;
    // ind_apply_fixed reports no status; a contradiction shows only as bounds that cross by more
    // than the feasibility tolerance.
    if (ub[size_t(j)] < lb[size_t(j)] - param_get_dblval(env, VNT_PARAM_EPRHS)) *infeasible = 1;
    for (int side = 0; side < 2; ++side) {
      const double v0 = side ? ub0[size_t(j)] : lb0[size_t(j)];
      double v = side ? ub[size_t(j)] : lb[size_t(j)];
      // Exact comparison suffices because a bound the propagation left alone is still the same
      // copied number.
      if (v == v0) continue;
      if (t != 'C') v = side ? std::floor(v + 1e-6) : std::ceil(v - 1e-6);
      const char k = side ? 'U' : 'L';
      if (mip_bdchg_add(changes, j, k, ct, clock, v)) return ERR_SEARCH_NO_MEMORY;
      // The change goes both to the list and to the node LP, so later steps such as the
      // piecewise-linear pass see the tightened bounds.
      mip_lp_apply_bound_changes(env, nodelp, 1, &j, &k, &v);
    }
  }
  return 0;
}

}  // namespace

// The node's bounds implied by the general constraints: those of the fixed
// indicator columns on their linked columns, then the piecewise-linear
// constraints of a linearised copy's search over the result.
int ind_search_node_fixings(vntenv *env, const vntlp *lp, vntlp *nodelp, const char *ctype, bdchglist *changes,
                            void **work, int *infeasible) {
  if (int st = indicator_node_fixings(env, lp, nodelp, ctype, changes, infeasible)) return st;
  if (*infeasible) return 0;
  return genc_pwl_node_bounds(env, lp, nodelp, ctype, changes, work, infeasible);
}

// Largest M of a big-M row that enters the relaxation (presolve's limit for
// the rows it writes): with a larger M an indicator column within the
// integrality tolerance of its value lets the linked column pass its bound
// far; such a constraint is left to branching alone.
constexpr double kRootBigM = 1e4;

int ind_search_root_rows(vntenv *env, vntlp *lp, vntlp *nodelp) {
  const indicatorset *s = set_of(lp);
  if (!s || !lp->mip || !lp->mip->state) return 0;
  mipstate *state = lp->mip->state;
  auto *pool = static_cast<cutpool *>(state->cutpool);
  if (!pool) return 0;
  if (pool->nthreads < 1)
    if (int st = cut_pool_set_threads(env, pool, 1)) return st;
  detclock *clock = env_clock(env);
  int32_t added = 0;
  for (int32_t i = 0; i < s->count; ++i) {
    if (done(s, i)) continue;
    const int32_t x = s->lincol[i];
    if (x < 0 || x >= nodelp->lpdata->ncols) continue;
    // Global bounds are preferred because M must cover the values x can take anywhere in the tree,
    // not just those left at this node.
    const double lb = state->globallb ? state->globallb[x] : lb_of(nodelp, x);
    const double ub = state->globalub ? state->globalub[x] : ub_of(nodelp, x);
    indbigmrow rows[2];
    // Exact mode drops a side instead of capping it: with r = 0 and ub = 20000 the M exceeds
    // kRootBigM and no row is made for the <= side.
    const int n = ind_bigm_rows_of(s, i, lb, ub, kRootBigM, true, rows);
    for (int k = 0; k < n; ++k) {
      int32_t ind[2];
      double val[2];
      const int32_t len = ind_bigm_row_entries(s, i, rows[k], ind, val);
      if (len == 0) continue;
      int notstored = 0;
      // Type 15: rows of the model that enter the LP as cuts (as lazy
      // constraints do); counted in no cut family.
      if (int st = cut_pool_add(pool, 0, 15, 0, len, rows[k].sense, rows[k].rhs, ind, val, &notstored, nullptr, clock))
        return st;
      if (!notstored) ++added;
    }
  }
  detclock_charge(clock, 4 * uint64_t(s->count) + 1);
  // When the pool stored nothing new, the node LP is left as it is.
  if (added == 0) return 0;
  return cut_pool_part0_to_lp(env, nodelp, pool);
}

void ind_search_branch_candidates(vntenv *env, const vntlp *lp, const vntlp *nodelp, const double *x, int32_t nf,
                                  const int32_t *fraccols, int32_t *cols, double *vals, int32_t cap, int32_t *ni) {
  *ni = 0;
  const indicatorset *s = set_of(lp);
  if (!s || cap <= 0) return;
  const int32_t n = nodelp->lpdata->ncols;
  std::vector<int32_t> cand, marks(size_t(n), 0);
  // The fractional columns go in first so that ind_find_violated marks them and does not offer
  // them again as indicator candidates.
  for (int32_t k = 0; k < nf; ++k)
    if (fraccols[k] >= 0 && fraccols[k] < n) cand.push_back(fraccols[k]);
  const int32_t m = int32_t(cand.size());
  std::vector<double> viol(size_t(m), 0.0);
  int32_t added = 0;
  double sum = 0;
  ind_find_violated(env, nodelp, s, x, m, cand, viol, marks, &added, &sum);
  // New candidates stand behind the m fractional ones in the order found. Those beyond cap are
  // dropped by position, not by size of violation.
  added = std::min(added, cap);
  for (int32_t k = 0; k < added; ++k) {
    cols[k] = cand[size_t(m + k)];
    vals[k] = viol[size_t(m + k)];
  }
  *ni = added;
}

void ind_add_branch_degradation(vntenv *env, const indicatorset *s, vntlp *nodelp, int32_t n, const int32_t *cols,
                                const double *x, double *down, double *up) {
  if (!s || n <= 0) return;
  // ind_branch_degradation overwrites its outputs, so it works on temporary arrays and the results
  // are then added to the caller's values.
  std::vector<double> d(size_t(n), 0.0), u(size_t(n), 0.0);
  ind_branch_degradation(env, nodelp, s, n, cols, x, param_get_dblval(env, VNT_PARAM_EPRHS), d.data(), u.data());
  for (int32_t k = 0; k < n; ++k) {
    down[k] += d[size_t(k)];
    up[k] += u[size_t(k)];
  }
}

void ind_find_violated(vntenv *env, const vntlp *lp, const indicatorset *s, const double *x, int32_t n,
                       std::vector<int32_t> &cand, std::vector<double> &viol, std::vector<int32_t> &marks,
                       int32_t *added, double *sum) {
  *added = 0;
  *sum = 0;
  if (!s || s->count == 0) return;
  const double t = param_get_dblval(env, VNT_PARAM_EPRHS);
  // Precondition: marks covers the columns of lp and is zero, and the first n entries of cand are
  // valid columns. Anything behind those n entries is discarded.
  cand.resize(size_t(n));
  viol.resize(size_t(n));
  for (int32_t k = 0; k < n; ++k) marks[size_t(cand[size_t(k)])] = 1;
  for (int32_t i = 0; i < s->count; ++i) {
    const int32_t z = s->indcol[i], u = s->lincol[i];
    if (done(s, i) || z < 0 || marks[size_t(z)]) continue;
    const double zl = lb_of(lp, z), zu = ub_of(lp, z);
    const bool fixed = zu - zl < kZero;
    // A constraint with a fixed indicator is a last resort, taken only while the list is still
    // empty; columns that are free to branch on are preferred.
    if (fixed && n + *added > 0) continue;
    const int zval = fixed ? (zl > 0 ? 1 : 0) : (x[z] > 0.5 ? 1 : 0);
    if (!((s->state[i] == 1 && zval == 1) || (s->state[i] == -1 && zval == 0))) continue;
    const double g = violation(s, i, x[u], t);
    if (g == 0) continue;
    // For a fixed indicator the remaining remedy is to bound the linked column. If its bounds
    // already enforce the constraint, there is nothing left to impose.
    if (fixed && enforced_by_bounds(s, i, lb_of(lp, u), ub_of(lp, u))) continue;
    cand.push_back(z);
    // The candidate's violation is divided by the constraint's scale, while the sum takes the raw
    // amount: g = 2 with scale 4 stores 0.5 and adds 2.
    viol.push_back(s->scale ? g / s->scale[i] : g);
    marks[size_t(z)] = 1;
    ++*added;
    *sum += g;
  }
  // This also clears the marks of the n columns passed in, leaving the array zero for the next
  // caller.
  for (int32_t z : cand) marks[size_t(z)] = 0;
  env_charge(env, 3 * uint64_t(s->count) + uint64_t(n) + 1);
}

int ind_branch_when_integral(vntenv *env, const vntlp *nodelp, const indicatorset *s, int useviol, const double *x,
                             double bound, double estimate, mipchild **children, int32_t *capacity, int32_t *nch) {
  *nch = 0;
  if (!s) return 0;
  const double t = param_get_dblval(env, VNT_PARAM_EPRHS);
  auto open = [&](int32_t z) { return ub_of(nodelp, z) - lb_of(nodelp, z) > kZero; };
  int32_t col = -1;
  // Only constraints active at x count: branching on the indicator of an
  // inactive one leaves the point where it is in one child.
  auto active_at = [&](int32_t i) {
    const double v = x[s->indcol[i]];
    return s->state[i] == 1 ? v > 0.5 : v <= 0.5;
  };
  if (useviol) {
    // Starting at the tolerance means that only a larger violation can select a column. On ties
    // the first constraint keeps its place.
    double best = t;
    for (int32_t i = 0; i < s->count; ++i) {
      const int32_t z = s->indcol[i];
      if (done(s, i) || z < 0 || !open(z) || !active_at(i)) continue;
      const double g = violation(s, i, x[s->lincol[i]], 0.0);
      if (g > best) {
        best = g;
        col = z;
      }
    }
  }
  // When no violation selects a column, the first undone constraint with an open indicator does,
  // whether or not it is active at x.
  for (int32_t i = 0; i < s->count && col < 0; ++i)
    if (!done(s, i) && s->indcol[i] >= 0 && open(s->indcol[i])) col = s->indcol[i];
  // Every indicator fixed: a violated constraint active by its fixed
  // indicator first, else any one that x's bounds do not enforce.
  for (int pass = 0; pass < 2 && col < 0; ++pass)
    for (int32_t i = 0; i < s->count && col < 0; ++i) {
      const int32_t z = s->indcol[i], u = s->lincol[i];
      if (done(s, i) || z < 0) continue;
      const double zl = lb_of(nodelp, z);
      const bool active = (s->state[i] == 1 && zl > 0) || (s->state[i] == -1 && zl <= 0);
      if (pass == 0 && violation(s, i, x[u], t) == 0) continue;
      // A fixed column can still be useful to branch on: in the child that agrees with its value,
      // ind_search_child_implications can add the missing bound on the linked column.
      if (active && !enforced_by_bounds(s, i, lb_of(nodelp, u), ub_of(nodelp, u))) col = z;
    }
  env_charge(env, 3 * uint64_t(s->count) + 1);
  if (col < 0) return 0;
  if (mip_children_reserve(children, capacity, 2, env_clock(env))) return VNTERR_NO_MEMORY;
  // The value 0.5 separates the two settings of a binary: the up child means z >= 1, the down
  // child z <= 0. Both entries are written from the start of the array, replacing what was there.
  mip_child_set(&(*children)[0], 'U', col, -1, -1, 0.5, bound, estimate);
  mip_child_set(&(*children)[1], 'D', col, -1, -1, 0.5, bound, estimate);
  *nch = 2;
  return 0;
}

void ind_propagate_bound_changes(const vntlp *lp, const indicatorset *s, int32_t n, const int32_t *cols,
                                 const char *kinds, const double *vals, std::vector<int32_t> &marks,
                                 std::vector<indbound> &out, detclock *clock) {
  out.clear();
  if (!s || s->count == 0 || !s->byind_beg) return;
  for (int32_t k = 0; k < n; ++k) {
    const char c = kinds[k];
    // A seed counts only at exactly 1 from below or exactly 0 from above. Implied bounds in the
    // cascade are tested with >= 1 and <= 0 instead, as a right-hand side may lie beyond those
    // values.
    if ((c == 'B' || c == 'L') && vals[k] == 1.0)
      imply_from_fixing(lp, s, cols[k], 1, marks, out, clock);
    else if ((c == 'B' || c == 'U') && vals[k] == 0.0)
      imply_from_fixing(lp, s, cols[k], 0, marks, out, clock);
  }
  // The cascade: implied bounds that fix other indicator columns.
  for (size_t p = 0; p < out.size(); ++p) {
    // The entry is copied because the calls below may append to out and move its storage. The
    // marks allow at most two entries per column, so the growing loop ends.
    const indbound b = out[p];
    if (b.kind == 'L' && b.val >= 1)
      imply_from_fixing(lp, s, b.col, 1, marks, out, clock);
    else if (b.kind == 'U' && b.val <= 0)
      imply_from_fixing(lp, s, b.col, 0, marks, out, clock);
  }
  for (const indbound &b : out) marks[size_t(b.col)] = 0;
  detclock_charge(clock, uint64_t(n) + out.size() + 1);
}

void ind_apply_fixed(vntenv *env, indicatorset *s, double *lb, double *ub, int local) {
  if (!s || s->count == 0) return;
  const double t = param_get_dblval(env, VNT_PARAM_EPRHS);
  // The queue grows as needed; a constraint waits in it at most once.
  std::vector<int32_t> queue;
  // The flag is cleared when the constraint leaves the queue, so it can be queued again if its
  // indicator's bounds change later.
  std::vector<char> waiting(size_t(s->count), 0);
  uint64_t work = 0;
  auto process = [&](int32_t i) -> bool {
    ++work;
    if (done(s, i)) return true;
    const int32_t z = s->indcol[i], x = s->lincol[i];
    if (z < 0) return true;
    int at;
    if (lb[z] >= 1)
      at = 1;
    else if (ub[z] <= 0)
      at = 0;
    else
      return true;
    // State 4 activates as soon as the indicator is fixed, at either value; states 1 and -1 need z
    // at 1 and at 0 respectively.
    const bool activating = (s->state[i] == 1 && at == 1) || (s->state[i] == -1 && at == 0) || s->state[i] == 4;
    if (!activating) {
      // Once the indicator is fixed at the inactive value the constraint can no longer bind, so
      // outside a local call it is retired for good.
      if (!local && s->done) s->done[i] = 1;
      return true;
    }
    // The constraint is retired here as well, since its whole content passes into the bounds of x
    // just below.
    if (!local && s->done) s->done[i] = 1;
    const double r = s->rhs[i], l0 = lb[x], u0 = ub[x];
    const char c = s->sense[i];
    if ((c == 'L' || c == 'E') && r < ub[x] - kZero) ub[x] = r;
    if ((c == 'G' || c == 'E') && r > lb[x] + kZero) lb[x] = r;
    // Returning false stops both loops and leaves the crossed bounds in the arrays, where the
    // caller can detect the conflict.
    if (ub[x] < lb[x] - t) return false;
    // Bounds that nearly meet, or cross within the tolerance, are replaced by their midpoint so
    // that the column is fixed at exactly one value.
    if (ub[x] - lb[x] < kZero && ub[x] != lb[x]) lb[x] = ub[x] = 0.5 * (lb[x] + ub[x]);
    // The linked column may itself be an indicator. Its constraints may already have been passed
    // over in the first sweep, so they are queued for another look.
    if ((lb[x] != l0 || ub[x] != u0) && s->byind_beg)
      for (int32_t p = s->byind_beg[x]; p < s->byind_beg[x + 1]; ++p) {
        const int32_t q = s->byind_list[p];
        if (!waiting[size_t(q)]) {
          waiting[size_t(q)] = 1;
          queue.push_back(q);
        }
      }
    return true;
  };
  bool ok = true;
  for (int32_t i = 0; i < s->count && ok; ++i) ok = process(i);
  for (size_t p = 0; p < queue.size() && ok; ++p) {
    waiting[size_t(queue[p])] = 0;
    ok = process(queue[p]);
  }
  env_charge(env, 4 * work + 1);
}

namespace {

// Rates of raising (g) and lowering (h) column j by one unit: its cost in
// the minimising sense and the row weights of its entries.
void column_rates(const vntlp *lp, int32_t j, const double *wdown, const double *wup, double *g, double *h,
                  uint64_t *work) {
  const lpdata *d = lp->lpdata;
  const double c = (d->objsen < 0 ? -1.0 : 1.0) * d->obj[j];
  // Only moves that worsen the objective cost something: c = 2 charges raising the column, c = -2
  // charges lowering it.
  double up = std::max(c, 0.0), dn = std::max(-c, 0.0);
  if (d->matbeg) {
    const int64_t b = d->matbeg[j], e = b + (d->matcnt ? d->matcnt[j] : d->matbeg[j + 1] - b);
    for (int64_t p = b; p < e; ++p) {
      const int32_t r = d->matind[p];
      const double a = d->matval[p];
      // Raising a column with a positive entry raises the row, with a negative entry lowers it,
      // which decides the weight used. With c = 2, a = 3 and wup = 0.5, g becomes 2 + 1.5 = 3.5.
      if (a > 0) {
        up += a * (wup ? wup[r] : 0.0);
        dn += a * (wdown ? wdown[r] : 0.0);
      } else {
        up += -a * (wdown ? wdown[r] : 0.0);
        dn += -a * (wup ? wup[r] : 0.0);
      }
    }
    *work += uint64_t(e - b);
  }
  *g = up;
  *h = dn;
}

bool active_at(const indicatorset *s, int32_t i, double a) { return s->state[i] == 1 ? a >= 0.5 : a < 0.5; }

// Basis position of column j in lp's basis head, -1 when nonbasic.
int32_t basis_position(const vntlp *lp, int32_t j) {
  const lpsoln *so = lp->soln;
  for (int32_t r = 0; r < lp->lpdata->nrows; ++r)
    if (so->basishead[r] == j) return r;
  return -1;
}

}  // namespace

void ind_branch_estimate(const vntlp *lp, const indicatorset *s, int32_t j, const double *x, const double *wdown,
                         const double *wup, double *down, double *up, detclock *clock) {
  const lpdata *d = lp->lpdata;
  const double f = qry_colfac(d, j);
  // Clamping keeps the two distances a and 1 - a nonnegative when x lies slightly outside [0, 1].
  const double a = std::clamp(x[j], 0.0, 1.0);
  uint64_t work = 1;
  double g = 0, h = 0;
  // The results are added to *down and *up, so the caller must initialise them. An indicator at a
  // = 1 contributes its full lowering rate to *down and nothing to *up.
  column_rates(lp, j, wdown, wup, &g, &h, &work);
  *down += f * a * h;
  *up += f * (1 - a) * g;
  if (s && s->byind_beg)
    for (int32_t p = s->byind_beg[j]; p < s->byind_beg[j + 1]; ++p) {
      const int32_t i = s->byind_list[p];
      ++work;
      if (done(s, i) || !active_at(s, i, a)) continue;
      const int32_t u = s->lincol[i];
      const double V = violation(s, i, x[u], 0.0);
      if (V == 0) continue;
      double C = 0, D = 0;
      column_rates(lp, u, wdown, wup, &C, &D, &work);
      // The rate follows the direction of repair: x must fall for 'L' and rise for 'G', while an
      // equality takes both rates together. The cost goes to the branch that keeps the constraint
      // active, *up in state 1.
      const double rate = s->sense[i] == 'L' ? D : s->sense[i] == 'G' ? C : C + D;
      (s->state[i] == 1 ? *up : *down) += f * V * rate;
    }
  detclock_charge(clock, work);
}

void ind_branch_degradation(vntenv *env, vntlp *lp, const indicatorset *s, int32_t n, const int32_t *cand,
                            const double *x, double tol, double *down, double *up) {
  // The outputs are cleared before the checks, so an unsuitable or missing LP solution yields zero
  // estimates.
  for (int32_t k = 0; k < n; ++k) down[k] = up[k] = 0.0;
  const lpsoln *so = lp->soln;
  // The quadratic path waits for the QP ratio test: zero estimates there.
  if (n <= 0 || prob_is_qp(lp) || !prob_has_lp_simplex_soln(lp) || !prob_soln_is_optimal(lp) || !so || !so->basishead ||
      !so->varstat || !so->dj) {
    env_charge(env, uint64_t(n > 0 ? n : 0) + 1);
    return;
  }
  const lpdata *d = lp->lpdata;
  const double sense = d->objsen < 0 ? -1.0 : 1.0;
  uint64_t work = 1;
  // Per-unit rates of moving column j down and up by one dual ratio test
  // (basic) or its reduced cost (nonbasic).
  auto rates = [&](int32_t j, double *rd, double *ru) {
    *rd = *ru = 0;
    const int32_t pos = basis_position(lp, j);
    work += uint64_t(d->nrows) + 1;
    if (pos < 0) {
      const double dj = sense * so->dj[j] * qry_colfac(d, j);
      *ru = dj;
      *rd = -dj;
      return;
    }
    // The penalties of the half-way point are half the per-unit steps.
    double pd = 0, pu = 0, half = 0.5;
    mipbr_estimate_rounding_penalties(env, lp, 1, &pos, &half, &pd, 0.0, &pu);
    *rd = pd >= 1e75 ? 1e75 : 2 * pd;
    *ru = pu >= 1e75 ? 1e75 : 2 * pu;
  };
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = cand[k];
    const double v = x[j];
    const bool isind = s && s->byind_beg && s->byind_beg[j + 1] > s->byind_beg[j];
    // An indicator uses its value itself as the downward distance. At v = 1 the fractional part
    // would be 0 and hide the cost of a full step down to 0.
    const double f = isind ? v : v - std::floor(v);
    const int32_t pos = basis_position(lp, j);
    work += uint64_t(d->nrows) + 1;
    if (pos < 0) {
      const double dj = sense * so->dj[j] * qry_colfac(d, j);
      // A nonbasic column is charged only for leaving the side it is on; the opposite branch costs
      // it nothing.
      if (v < 0.5)
        up[k] = dj;
      else
        down[k] = -dj;
    } else {
      double rd = 0, ru = 0;
      rates(j, &rd, &ru);
      if (f > tol) down[k] = rd >= 1e75 ? 1e75 : rd * f;
      if (f < 1 - tol) up[k] = ru >= 1e75 ? 1e75 : (1 - f) * ru;
    }
    if (isind)
      for (int32_t p = s->byind_beg[j]; p < s->byind_beg[j + 1]; ++p) {
        const int32_t i = s->byind_list[p];
        ++work;
        if (done(s, i) || !active_at(s, i, v)) continue;
        const int32_t u = s->lincol[i];
        const double V = violation(s, i, x[u], tol);
        if (V == 0) continue;
        // An equality is repaired toward its right-hand side, so the position of x decides which
        // of the two rates applies.
        const bool decrease = s->sense[i] == 'L' || (s->sense[i] == 'E' && x[u] > s->rhs[i]);
        double rd = 0, ru = 0;
        rates(u, &rd, &ru);
        const double rate = decrease ? rd : ru;
        const double cost = rate >= 1e75 ? 1e75 : V * rate;
        double &side = s->state[i] == 1 ? up[k] : down[k];
        // The largest single cost counts, not the sum: with V = 2 and rate 3 an up estimate of 4
        // becomes 6, and one of 8 stays.
        side = std::max(side, cost);
      }
    // 1e75 stands for a move no pivot allows: kept, not multiplied.
    down[k] = std::clamp(down[k], 0.0, 1e75);
    // Reduced costs of the unfavourable sign would give negative estimates; clamping turns them
    // into zero.
    up[k] = std::clamp(up[k], 0.0, 1e75);
  }
  env_charge(env, work);
}
