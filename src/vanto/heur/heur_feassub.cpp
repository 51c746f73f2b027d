// The feasibility sub-MIP (heur_beforelp.h): integer columns fixed by
// activity and lock arguments, the objective dropped, MIP presolve, and the
// reduced problem solved under a node limit with feasibility emphasis; a
// solution is mapped back, checked on the problem and offered with its true
// objective.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/param.h"
#include "genc/mipext_check.h"
#include "heur/heur_beforelp.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_pool.h"
#include "mip/mip_state.h"
#include "mip/mip_submip.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

namespace {

constexpr double kFeasInf = 1e20;
constexpr int64_t kFeasNoLimit = 9223372036800000000LL;

bool infinite_up(double v) { return v >= kFeasInf; }
bool infinite_down(double v) { return v <= -kFeasInf; }

// Row activity bounds minus the right-hand sides, with the numbers of
// infinite contributions to each side.
struct rowbounds {
  // The sums hold only the finite terms, so an entry of mx is the true maximum activity only while
  // the matching nmx is 0; mn and nmn pair up the same way.
  std::vector<double> mx, mn;
  std::vector<int32_t> nmx, nmn;
};

// Adds (sign 1) or removes (sign -1) the contributions of column j with
// bounds l, u.
void contribute(const lpdata *d, int32_t j, double l, double u, int sign, rowbounds &b, uint64_t *work) {
  // For a negative coefficient the bounds swap roles: with a = -2 and bounds 1 to 3, the maximum
  // takes -2 * 1 = -2 and the minimum -2 * 3 = -6.
  const int64_t beg = d->matbeg[j], end = beg + d->matcnt[j];
  for (int64_t p = beg; p < end; ++p) {
    const int32_t i = d->matind[p];
    const double a = d->matval[p];
    const double hi = a > 0 ? u : l, lo = a > 0 ? l : u;
    const bool hiinf = a > 0 ? infinite_up(hi) : infinite_down(hi);
    const bool loinf = a > 0 ? infinite_down(lo) : infinite_up(lo);
    // Infinite terms are counted and never added, so they can be taken out again exactly. A
    // removal must therefore pass the same l and u as the addition it reverses.
    if (hiinf)
      b.nmx[size_t(i)] += sign;
    else
      b.mx[size_t(i)] += sign * a * hi;
    if (loinf)
      b.nmn[size_t(i)] += sign;
    else
      b.mn[size_t(i)] += sign * a * lo;
  }
  *work += uint64_t(end - beg) + 1;
}

// Up- and down-locks of column j in the rows of sense copy s.
void locks_of(const lpdata *d, int32_t j, const char *s, int *up, int *down) {
  *up = *down = 0;
  for (int64_t p = d->matbeg[j], e = p + d->matcnt[j]; p < e; ++p) {
    const char c = s[d->matind[p]];
    const double a = d->matval[p];
    // Rows neutralised to 'N' in the copy lock nothing, so the answer depends on what has been
    // marked free before this call.
    if (c == 'N') continue;
    if (c == 'L')
      (a > 0 ? *up : *down) += 1;
    else if (c == 'G')
      (a > 0 ? *down : *up) += 1;
    else
      *up += 1, *down += 1;
  }
}

// Whether some row the copy still constrains fails at the current bounds.
bool some_row_fails(int32_t m, const char *s, const rowbounds &b, double tol) {
  for (int32_t i = 0; i < m; ++i) {
    const char c = s[i];
    if (c == 'N') continue;
    const bool le = c != 'G', ge = c != 'L';
    // A side is tested only when no infinite term remains on it. Then even the smallest activity
    // lies above the right-hand side, or, in the next test, the largest lies below it.
    if (le && b.nmn[size_t(i)] == 0 && b.mn[size_t(i)] > tol) return true;
    if (ge && b.nmx[size_t(i)] == 0 && b.mx[size_t(i)] < -tol) return true;
  }
  return false;
}

// Marks free a column that no row stops from moving towards an infinite
// bound; every row it enters is then satisfiable through it.
bool mark_free_if(const lpdata *d, int32_t j, char *s) {
  int up = 0, down = 0;
  locks_of(d, j, s, &up, &down);
  if (!((infinite_up(d->ub[j]) && up == 0) || (infinite_down(d->lb[j]) && down == 0))) return false;
  // Neutralising these rows removes their locks for columns looked at later, so one free column
  // can make others free in turn.
  for (int64_t p = d->matbeg[j], e = p + d->matcnt[j]; p < e; ++p) s[d->matind[p]] = 'N';
  return true;
}

// Working marks, used only inside decide. An early false return can leave them in the array, so
// marks may be read only after a true return.
constexpr char kFeasCand = 'c', kFeasFree = 'f';

// The fixing decisions (marks 'L', 'U', 'Z'; 0 elsewhere). False when no
// column is to be fixed.
bool decide(const lpdata *d, const char *ctype, double tol, double objsen, char *marks, uint64_t *work) {
  const int32_t n = d->ncolsext, m = d->nrows;
  std::vector<char> s(d->sense, d->sense + m);
  rowbounds b;
  b.mx.resize(size_t(m));
  b.mn.resize(size_t(m));
  b.nmx.assign(size_t(m), 0);
  b.nmn.assign(size_t(m), 0);
  // Starting at minus the right-hand side lets later tests compare with zero. For x + y <= 4 with
  // both columns in 0 to 3, mx ends at 2 and mn at -4.
  for (int32_t i = 0; i < m; ++i) b.mx[size_t(i)] = b.mn[size_t(i)] = -d->rhs[i];
  // Columns past ncols have no type entry and count as continuous, as does the whole problem when
  // ctype is null.
  auto type = [&](int32_t j) { return (ctype && j < d->ncols) ? ctype[j] : 'C'; };
  std::fill(marks, marks + n, char(0));
  int32_t k = 0;
  for (int32_t j = 0; j < n; ++j)
    if (type(j) != 'C' && d->matcnt[j] > 1) {
      marks[j] = kFeasCand;
      // k counts candidates whose lower bound is not 0. When it stays 0, fixing every candidate at
      // its lower bound adds nothing to any activity.
      if (d->lb[j] != 0) ++k;
    }
  for (int32_t j = 0; j < n; ++j) {
    if (marks[j] == kFeasCand) continue;
    contribute(d, j, d->lb[j], d->ub[j], 1, b, work);
    if (mark_free_if(d, j, s.data())) marks[j] = kFeasFree;
  }
  *work += uint64_t(n) + uint64_t(m);
  // Candidates have not been added to the activities yet, so with k at 0 the sums already describe
  // them fixed at zero. If no row fails that way, all of them take 'L' at once.
  if (k == 0 && !some_row_fails(m, s.data(), b, tol)) {
    for (int32_t j = 0; j < n; ++j) marks[j] = marks[j] == kFeasCand ? 'L' : 0;
    return true;
  }
  // The shortcut failed, so candidates now enter with their full ranges. Each gets its own chance
  // to be free, since earlier columns may have neutralised the rows that locked it.
  for (int32_t j = 0; j < n; ++j) {
    if (marks[j] != kFeasCand) continue;
    marks[j] = 0;
    contribute(d, j, d->lb[j], d->ub[j], 1, b, work);
    if (mark_free_if(d, j, s.data())) marks[j] = kFeasFree;
  }
  for (int32_t j = 0; j < n; ++j) {
    if (type(j) == 'C' || marks[j] == kFeasFree || d->matcnt[j] < 2) continue;
    const double lb = d->lb[j], ub = d->ub[j];
    const bool lbinf = infinite_down(lb), ubinf = infinite_up(ub);
    const double ubv = ubinf ? 0.0 : ub;
    // The step from lower to upper bound, with an infinite bound read as 0. For bounds 1 to 4 and
    // a = 2, adding r * a = 6 to mn replaces the term 2 by 8.
    const double r = lbinf ? ubv : ubv - lb;
    bool upno = false, downno = false;
    int u = 0, dn = 0;
    for (int64_t p = d->matbeg[j], e = p + d->matcnt[j]; p < e; ++p) {
      const int32_t i = d->matind[p];
      const double a = d->matval[p];
      char &c = s[size_t(i)];
      // A row that holds even at its worst activity is dropped, so it neither forbids a move nor
      // votes. Later fixings stay within the bounds and only shrink the activity range, so it
      // remains satisfied.
      if (c == 'L' && b.nmx[size_t(i)] == 0 && b.mx[size_t(i)] <= tol) c = 'N';
      if (c == 'G' && b.nmn[size_t(i)] == 0 && b.mn[size_t(i)] >= -tol) c = 'N';
      if (c == 'N') continue;
      const double mn = b.mn[size_t(i)], mx = b.mx[size_t(i)];
      if (c != 'G') {
        if (a > 0) {
          // Fixing at the upper value breaks the row even with all other columns at their best.
          // The count test allows for an infinite term of this column alone; one from another
          // column leaves the row undecided, and it just votes.
          if (mn + r * a > tol && b.nmn[size_t(i)] == (lbinf ? 1 : 0))
            upno = true;
          else
            ++u;
        } else {
          if (mn - r * a > tol && b.nmn[size_t(i)] == (ubinf ? 1 : 0))
            downno = true;
          else
            ++dn;
        }
      }
      if (c != 'L') {
        if (a > 0) {
          if (mx - r * a < -tol && b.nmx[size_t(i)] == (ubinf ? 1 : 0))
            downno = true;
          else
            ++dn;
        } else {
          if (mx + r * a < -tol && b.nmx[size_t(i)] == (lbinf ? 1 : 0))
            upno = true;
          else
            ++u;
        }
      }
    }
    *work += 2 * uint64_t(d->matcnt[j]) + 1;
    // No possible move, or only one towards an infinite bound: no fixing.
    if ((upno && downno) || (downno && ubinf) || (upno && lbinf)) return false;
    char mark;
    // An infinite target was ruled out by the return above, so both forced marks name a finite
    // bound.
    if (downno) {
      mark = 'U';
    } else if (upno) {
      mark = 'L';
    } else {
      // Without votes the objective decides: objsen turns the cost into minimisation form, and a
      // positive cost then counts as a vote against going up, which leads to 'L'.
      if (u == 0 && dn == 0) {
        const double c = d->obj[j] * objsen;
        if (c > 1e-10)
          u = 1;
        else if (c < -1e-10)
          dn = 1;
      }
      // The side with fewer opposing rows wins, and a tie goes down. An infinite bound on that
      // side falls back to the other one, and 'Z', the value 0, is used only when both are
      // infinite.
      if (u < dn)
        mark = !ubinf ? 'U' : (lbinf ? 'Z' : 'L');
      else
        mark = !lbinf ? 'L' : (!ubinf ? 'U' : 'Z');
    }
    marks[j] = mark;
    const double v = mark == 'L' ? lb : mark == 'U' ? ub : 0.0;
    // The range is replaced by the single value at once, so each later column is judged against
    // the fixings made before it.
    contribute(d, j, lb, ub, -1, b, work);
    contribute(d, j, v, v, 1, b, work);
  }
  for (int32_t j = 0; j < n; ++j)
    if (marks[j] == kFeasFree) marks[j] = 0;
  // Each column was judged with the later ones still at their best, so the combination needs a
  // last test with all fixings in place.
  return !some_row_fails(m, s.data(), b, tol);
}

// Everything the run changes, put back on every path.
struct feasrun {
  feasrun(vntenv *e, vntlp *p) : env(e), lp(p) {}
  feasrun(const feasrun &) = delete;
  feasrun &operator=(const feasrun &) = delete;
  vntenv *env;
  vntlp *lp;
  std::vector<double> savedobj, savedlb, savedub;
  bool objzeroed = false, fixed = false;
  paramsnapshot *snap = nullptr;
  int32_t poolcap = 0;
  bool poolset = false;
  // The flags tell which saved arrays are valid and still due. They must be raised before the data
  // is changed and lowered once it has been put back by hand.
  ~feasrun() {
    lpdata *d = lp->lpdata;
    if (objzeroed) std::copy(savedobj.begin(), savedobj.end(), d->obj);
    if (fixed) {
      std::copy(savedlb.begin(), savedlb.end(), d->lb);
      std::copy(savedub.begin(), savedub.end(), d->ub);
    }
    if (lp->presolve) {
      lp->presolve->keep_mode = 0;
      pre_free_presolve(env, lp);
    }
    if (snap) {
      env_restore_params(env, snap);
      env_free_params(&snap);
    } else if (poolset) {
      env->mip->SOLNPOOLCAPACITY = poolcap;
    }
  }
};

}  // namespace

// Only computes the decisions and leaves the problem unchanged. marks needs room for ncolsext
// entries, not just ncols.
bool heur_feas_fixings(vntenv *env, vntlp *lp, const char *ctype, char *marks) {
  uint64_t work = 0;
  const lpdata *d = lp->lpdata;
  return decide(d, ctype, env->gen->EPRHS, d->objsen < 0 ? -1.0 : 1.0, marks, &work);
}

int heur_feas_submip(vntenv *env, vntlp *lp, mipstate *state, int64_t nodelim, int *nodelimflag) {
  *nodelimflag = 0;
  if (!lp || !lp->lpdata || !state || !state->incumbent) return 0;
  lpdata *d = lp->lpdata;
  const int32_t n = d->ncolsext, m = d->nrows;
  // The state's types when it was set up for this problem, else the problem's.
  const char *ctype = state->ctype && state->ncols == d->ncols ? state->ctype : d->ctype;
  for (int32_t j = 0; ctype && j < d->ncols; ++j)
    if (ctype[j] == 'N' || ctype[j] == 'S') return 0;
  feasrun run(env, lp);
  std::vector<double> x, prex;
  std::vector<char> marks;
  try {
    run.savedobj.assign(d->obj, d->obj + n);
    x.assign(size_t(n > 0 ? n : 1), 0.0);
    marks.assign(size_t(n > 0 ? n : 1), 0);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  prob_unscale(env, lp);
  uint64_t work = uint64_t(n) + uint64_t(m) + 1;
  const double tol = env->gen->EPRHS;
  // The fixings, kept only while no fixed value is out of integer range.
  if (decide(d, ctype, tol, d->objsen < 0 ? -1.0 : 1.0, marks.data(), &work)) {
    try {
      run.savedlb.assign(d->lb, d->lb + n);
      run.savedub.assign(d->ub, d->ub + n);
    } catch (...) {
      return VNTERR_NO_MEMORY;
    }
    // Raised after both copies exist and before the first bound changes, so a failed allocation
    // never leads the destructor to restore from an incomplete copy.
    run.fixed = true;
    bool toobig = false;
    for (int32_t j = 0; j < n && !toobig; ++j) {
      const char k = marks[size_t(j)];
      if (!k) continue;
      const double v = k == 'L' ? d->lb[j] : k == 'U' ? d->ub[j] : 0.0;
      // A single value of this size cancels all fixings, not just its own; the run then goes on
      // with the original bounds.
      if (std::fabs(v) >= 2.1e9) toobig = true;
      d->lb[j] = d->ub[j] = v;
    }
    if (toobig) {
      std::copy(run.savedlb.begin(), run.savedlb.end(), d->lb);
      std::copy(run.savedub.begin(), run.savedub.end(), d->ub);
      run.fixed = false;
    }
    work += 2 * uint64_t(n);
  }
  // With a zero objective any feasible point is optimal, so the sub-MIP can stop at the first one
  // it finds.
  std::fill(d->obj, d->obj + n, 0.0);
  run.objzeroed = true;
  int st = 0;
  // Presolve and the sub-MIP see no user callbacks and keep no pool.
  if ((st = env_save_params(env, &run.snap))) return st;
  run.poolcap = env->mip->SOLNPOOLCAPACITY;
  run.poolset = true;
  auto quiet = [&]() {
    env_clear_callbacks(env);
    env->gen->PRESOLVE_MESSAGES = 0;
    env->mip->SOLNPOOLCAPACITY = -1;
  };
  quiet();
  st = mippre_presolve(env, lp, 0);
  env_charge(env, work);
  if (st == VNTERR_PRESLV_ABORT) return VNTMIP_ABORT_INFEAS;
  if (st == VNTERR_PRESLV_TIME_LIM) return VNTMIP_TIME_LIM_INFEAS;
  if (st == VNTERR_PRESLV_DETTIME_LIM) return VNTMIP_DETTIME_LIM_INFEAS;
  // Any other presolve failure just means there is no point to offer. It is not reported as an
  // error.
  if (st || !lp->presolve) return 0;
  vntlp *red = lp->presolve->reduced;
  if (red) {
    const int64_t nzred = VNTgetnumnz(env, red), nz = VNTgetnumnz(env, lp);
    // The solve is worth it only if presolve removed at least half of the nonzeros: from 1000, a
    // reduced problem with 500 goes on and one with 501 is given up.
    if (2 * nzred > nz) return 0;
    mipparams *mp = env->mip;
    mp->MIPDISPLAY = 0;
    mp->NODELIM = nodelim;
    mp->MIPEMPHASIS = 1;
    mp->NODE_SUBMIP_FREQ = kFeasNoLimit;
    mp->PRESOLVED_SUBMIP = 0;
    mp->MIP_THREADS = 1;
    mp->HEURFREQ = -1;
    // Cutoffs set by the caller refer to the true objective and would mean nothing against the
    // zero objective here, so both are opened wide.
    mp->CUTUP = 1e75;
    mp->CUTLO = -1e75;
    env->gen->THREADS = 1;
    heur_set_submip_params(env);
    const int ms = VNTmipopt(env, red);
    if (ms == VNTERR_INT_TOO_BIG) return 0;
    const int stat = VNTgetstat(env, red);
    // The flag is raised whether or not a solution was found, so the caller learns that the limit
    // ended the search even if nothing is offered.
    if (stat == VNTMIP_NODE_LIM_FEAS || stat == VNTMIP_NODE_LIM_INFEAS) *nodelimflag = 1;
    // Only statuses that come with a solution go on. For the rest the solve's code is returned as
    // a positive number, and it is 0 when the solve simply ended without a point.
    if (stat != VNTMIP_OPTIMAL && stat != VNTMIP_OPTIMAL_TOL && stat != VNTMIP_NODE_LIM_FEAS &&
        stat != VNTMIP_ITER_LIM_FEAS)
      return ms < 0 ? -ms : ms;
    const int32_t rn = red->lpdata->ncols;
    try {
      prex.assign(size_t(rn > 0 ? rn : 1), 0.0);
    } catch (...) {
      return VNTERR_NO_MEMORY;
    }
    // The sub-MIP's incumbent (a MIP answers its x through the MIP query).
    if (rn > 0 && (st = VNTgetx(env, red, prex.data(), 0, rn - 1))) return 0;
    // This takes back the sub-MIP settings, and quiet is then applied again for the mapping and
    // the check. The snapshot stays with run, which restores and frees it at the end.
    env_restore_params(env, run.snap);
    quiet();
    if ((st = pre_uncrush_x(env, lp, x.data(), prex.data(), d->ncols))) return st;
  } else {
    // Without a reduced problem presolve has settled every column, so the point is rebuilt from
    // the presolve data alone.
    if ((st = pre_uncrush_x(env, lp, x.data(), nullptr, d->ncols))) return st;
  }
  int feasible = 0;
  // The bounds are still the fixed ones here. They lie inside the saved ones, so a point accepted
  // now also respects the original bounds.
  if ((st = mipext_check_solution(env, lp, d->ctype, d->sos, d->indicators, d->gconstrs, x.data(), &feasible)))
    return st;
  if (!feasible) return 0;
  std::copy(run.savedobj.begin(), run.savedobj.end(), d->obj);
  run.objzeroed = false;
  double v = d->objoffset;
  // The sum uses the saved coefficients, because the sub-MIP's own objective value is always zero.
  for (int32_t j = 0; j < d->ncols; ++j) v += run.savedobj[size_t(j)] * x[size_t(j)];
  env->mip->SOLNPOOLCAPACITY = run.poolcap;
  mipoffer o{};
  o.pool = mip_pool_sink(state);
  o.slot = state->incslot;
  // The offer is in minimisation form: a value of 12 in a maximisation problem is passed as -12.
  o.obj = (d->objsen < 0 ? -1.0 : 1.0) * v;
  o.run = state->runrec.run;
  o.nodenum = -1;
  o.source = VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN;
  o.x = x.data();
  int accepted = 0;
  st = mip_incumbent_offer(state->incumbent, env, o, &accepted);
  if (!st) mip_incumbent_take_slot(state->incumbent, env, o.slot, nullptr);
  return st;
}
