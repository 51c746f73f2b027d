// Strong branching on a QP node (see the header): the node is re-solved on
// a working copy from its basis with the dual QP simplex, then every child
// is tried on that copy from the node's basis with the iteration limit and
// its bounds put back afterwards.
#include "mip/mip_qpstrong.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "mip/mip_branch.h"
#include "mip/mip_sbtrials.h"
#include "mip/mip_sos.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "qp/qp_state.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

constexpr double kInf = 1e75;

constexpr int kSaved[] = {VNT_PARAM_ADVIND,  VNT_PARAM_DPRIIND,    VNT_PARAM_ITLIM,
                          VNT_PARAM_REINV,   VNT_PARAM_OBJLLIM,    VNT_PARAM_OBJULIM,
                          VNT_PARAM_FASTMIP, VNT_PARAM_SIMDISPLAY, VNT_PARAM_BARDISPLAY};

struct copy_guard {
  vntenv *env;
  vntlp *lp = nullptr;
  ~copy_guard() {
    if (lp) prob_free(env, &lp);
  }
};

// One bound change of a child.
struct bdchg {
  int idx;
  char lu;
  double value, old;
};

struct qpsb {
  explicit qpsb(vntenv *e) : env(e) {}
  vntenv *env;
  vntlp *w = nullptr;  // the working copy
  int32_t n = 0, m = 0;
  int sense = 1;
  double z = 0.0, V = 0.0;
  const sosdata *sos = nullptr;
  const char *ctype = nullptr;
  double tol = 0.0;
  int64_t *its = nullptr;
  std::vector<int> cstat, rstat;
  std::vector<double> x, lb, ub, tx;

  // The dual QP simplex on the copy; the user's abort and the limits become
  // the strong-branching stops.
  int solve(int *lpstat) {
    int st = VNTdualopt(env, w);
    *lpstat = VNTgetstat(env, w);
    if (its) *its += prob_get_itcnt(env, w);
    if (st) return st < 0 ? -st : st;
    if (*lpstat == VNT_STAT_ABORT_USER) return VNTERR_ABORT_STRONGBRANCH;
    if (*lpstat == VNT_STAT_ABORT_TIME_LIM) return VNTERR_TILIM_STRONGBRANCH;
    if (*lpstat == VNT_STAT_ABORT_DETTIME_LIM) return VNTERR_DETTILIM_STRONGBRANCH;
    switch (env_check_abort(env)) {
      case 0: return 0;
      case 11: return VNTERR_TILIM_STRONGBRANCH;
      case 25: return VNTERR_DETTILIM_STRONGBRANCH;
      default: return VNTERR_ABORT_STRONGBRANCH;
    }
  }

  bool dual_feasible() {
    int method = 0, type = 0, pfeas = 0, dfeas = 0;
    return VNTsolninfo(env, w, &method, &type, &pfeas, &dfeas) == 0 && dfeas != 0;
  }

  // The copy's KKT problem has no complementarity pair left open.
  bool no_open_pair() const {
    const vntlp *kkt = w->qp ? w->qp->kktlp : nullptr;
    return !kkt || !kkt->qpsimplex || kkt->qpsimplex->openpair < 0;
  }

  int32_t fractional(const double *v) const {
    int32_t c = 0;
    for (int32_t j = 0; ctype && j < n; ++j) {
      if (ctype[j] != 'B' && ctype[j] != 'I') continue;
      const double f = v[j] - std::floor(v[j] + tol);
      if (f > tol) ++c;
    }
    env_charge(env, 2 * uint64_t(n) + 1);
    return c;
  }

  // Sets violated by a point: more than one nonzero member in a type-1
  // set, more than two or two apart in a type-2 set.
  int32_t sos_violations(const double *v) const {
    int32_t c = 0;
    for (int32_t s = 0; s < sos->count; ++s) {
      int64_t first = -1, last = -1, nz = 0;
      for (int64_t q = sos->beg[s]; q < sos->beg[s + 1]; ++q) {
        const int32_t j = sos->ind[q];
        if (j < 0 || j >= n || std::fabs(v[j]) <= tol) continue;
        if (first < 0) first = q;
        last = q;
        ++nz;
      }
      if (sos->types[s] == '1' ? nz > 1 : (nz > 2 || (nz == 2 && last != first + 1))) ++c;
    }
    env_charge(env, uint64_t(sos->beg[sos->count]) + 1);
    return c;
  }

  // One child: the bound changes set from the node's basis, the run, the
  // value and count read, the bounds put back.
  int child(std::vector<bdchg> &ch, bool crossed, double *val, int32_t *cnt) {
    if (cnt) *cnt = -1;
    if (crossed) {
      *val = sense * kInf;
      return 0;
    }
    std::vector<int> idx;
    std::vector<char> lu;
    std::vector<double> nb, ob;
    for (const bdchg &c : ch) idx.push_back(c.idx), lu.push_back(c.lu), nb.push_back(c.value), ob.push_back(c.old);
    const int k = int(ch.size());
    int st = k ? VNTchgbds(env, w, k, idx.data(), lu.data(), nb.data()) : 0;
    if (st) return st;
    int lpstat = 0;
    bool second = false;
    st = VNTcopybase(env, w, cstat.data(), rstat.data());
    if (!st) st = solve(&lpstat);
    // A trial that ended without a dual-feasible point (iteration limit in
    // the dual phase 1) runs once more with the objective limits inverted:
    // the lower limit above the upper one makes the dual QP simplex stop at
    // the first dual-feasible point it reaches, so its objective bounds the
    // child. This is intended, not a mix-up of the two limits.
    if (!st && !dual_feasible() && no_open_pair()) {
      const double lo = param_get_dblval(env, VNT_PARAM_OBJLLIM), up = param_get_dblval(env, VNT_PARAM_OBJULIM);
      param_set_double(env, VNT_PARAM_OBJLLIM, kInf);
      param_set_double(env, VNT_PARAM_OBJULIM, -kInf);
      st = solve(&lpstat);
      param_set_double(env, VNT_PARAM_OBJLLIM, lo);
      param_set_double(env, VNT_PARAM_OBJULIM, up);
      second = true;
    }
    if (!st) {
      double obj = z;
      if (VNTgetobjval(env, w, &obj)) obj = z;
      if (lpstat == VNT_STAT_INFEASIBLE) {
        *val = sense * kInf;
      } else if (lpstat == VNT_STAT_ABORT_OBJ_LIM) {
        *val = second ? obj : V;
      } else {
        *val = obj;
      }
      if (lpstat == VNT_STAT_OPTIMAL && cnt && n > 0 && VNTgetx(env, w, tx.data(), 0, n - 1) == 0) {
        *cnt = fractional(tx.data());
        if (*cnt == 0 && sos) *cnt = sos_violations(tx.data());
      }
      // Nothing is known of a child that never became dual feasible.
      if (!dual_feasible()) *val = z;
    }
    const int rs = k ? VNTchgbds(env, w, k, idx.data(), lu.data(), ob.data()) : 0;
    return st ? st : rs;
  }

  // Both bounds of column j.
  void column_changes(std::vector<bdchg> &ch, int32_t j, double l, double u) const {
    ch.clear();
    ch.push_back({j, 'L', l, lb[size_t(j)]});
    ch.push_back({j, 'U', u, ub[size_t(j)]});
  }

  // The members one side of an SOS branch forces to zero: 'L' those after
  // the position, 'R' those up to it (type 1) or before it (type 2).
  // Returns true when some member cannot be zero.
  bool sos_changes(std::vector<bdchg> &ch, int32_t s, int64_t r, char side) const {
    ch.clear();
    bool crossed = false;
    const int64_t b = sos->beg[s], e = sos->beg[s + 1];
    const bool one = sos->types[s] == '1';
    for (int64_t q = b; q < e; ++q) {
      const int64_t p = q - b;
      if (!(side == 'L' ? p > r : (one ? p <= r : p < r))) continue;
      const int32_t j = sos->ind[q];
      if (j < 0 || j >= n) continue;
      if (lb[size_t(j)] > 1e-10 || ub[size_t(j)] < -1e-10) crossed = true;
      ch.push_back({j, 'L', 0.0, lb[size_t(j)]});
      ch.push_back({j, 'U', 0.0, ub[size_t(j)]});
    }
    return crossed;
  }
};

void report_column(vntenv *env, int64_t j) {
  if (const char *fmt = err_text(env, VNTERR_COL_INDEX_RANGE)) {
    char line[VNTMESSAGEBUFSIZE];
    std::snprintf(line, sizeof line, fmt, static_cast<long long>(j));
    msg_print(env->errch, "%s", line);
  }
}

}  // namespace

int qp_strong_branch(vntenv *env, vntlp *lp, const sosdata *sos, const char *ctype, const int32_t *candidates,
                     double tolerance, int32_t ncand, double *downobj, double *upobj, int32_t *downcnt, int32_t *upcnt,
                     const int32_t *sosset, const int64_t *sospos, int32_t nsos, double *sosdownobj, double *sosupobj,
                     int32_t *sosdowncnt, int32_t *sosupcnt, int64_t itlim, int32_t stopafter, int nocutoff,
                     int64_t *itcount) {
  if (itcount) *itcount = 0;
  if (ncand < 0 || nsos < 0) return VNTERR_BAD_ARGUMENT;
  if (nsos > 0 && (!sos || !sosset || !sospos || !sosdownobj || !sosupobj)) return VNTERR_NULL_POINTER;
  // 1. The node must hold an optimal solution (a node without any solution
  // is not optimal either).
  int stat = 0;
  if (!prob_has_solution(lp)) return VNTERR_NEED_OPT_SOLN;
  if (int st = VNTsolution(env, lp, &stat, nullptr, nullptr, nullptr, nullptr, nullptr)) return -st;
  if (stat != VNT_STAT_OPTIMAL && stat != VNT_STAT_OPTIMAL_INFEAS) return VNTERR_NEED_OPT_SOLN;
  qpsb r(env);
  r.n = lp->lpdata->ncols;
  r.m = lp->lpdata->nrows;
  r.sense = lp->lpdata->objsen < 0 ? -1 : 1;
  r.sos = sos && sos->count > 0 ? sos : nullptr;
  r.ctype = ctype;
  r.tol = tolerance;
  r.its = itcount;
  // 2.
  try {
    r.cstat.resize(size_t(r.n) + 1);
    r.rstat.resize(size_t(r.m) + 1);
    r.x.resize(size_t(r.n) + 1);
    r.tx.resize(size_t(r.n) + 1);
    r.lb.resize(size_t(r.n) + 1);
    r.ub.resize(size_t(r.n) + 1);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  if (int st = VNTgetbase(env, lp, r.cstat.data(), r.rstat.data())) return st;
  if (r.n > 0) {
    if (int st = VNTgetlb(env, lp, r.lb.data(), 0, r.n - 1)) return st;
    if (int st = VNTgetub(env, lp, r.ub.data(), 0, r.n - 1)) return st;
  }
  param_restore_guard saved(env, kSaved);
  if (!saved.saved) return VNTERR_NO_MEMORY;
  // 3. Refactorization interval for the trials: every trial starts from a
  // fresh factor, so a set interval below the limit is lifted above it.
  const int32_t reinv = param_get_intval(env, VNT_PARAM_REINV);
  if (reinv != 0 && reinv < itlim && itlim <= 200) param_set_int(env, VNT_PARAM_REINV, int32_t(itlim + 1));
  param_set_int(env, VNT_PARAM_ADVIND, 1);
  param_set_int(env, VNT_PARAM_FASTMIP, 0);
  param_set_int(env, VNT_PARAM_SIMDISPLAY, 0);
  // The copy factors Q again for its convexity test; that factor's
  // ordering and summary lines stay out of the search's log.
  param_set_int(env, VNT_PARAM_BARDISPLAY, 0);
  // 4. The re-solve of the node from its basis, on the copy.
  int st = 0;
  copy_guard work{env};
  work.lp = prob_clone(env, lp, &st);
  if (!work.lp) return st ? st : VNTERR_NO_MEMORY;
  r.w = work.lp;
  st = VNTcopybase(env, r.w, r.cstat.data(), r.rstat.data());
  int lpstat = 0;
  if (!st) st = r.solve(&lpstat);
  if (st) return st;
  if (int qs = VNTsolution(env, r.w, &stat, &r.z, nullptr, nullptr, nullptr, nullptr)) return -qs;
  if (stat != VNT_STAT_OPTIMAL && stat != VNT_STAT_OPTIMAL_INFEAS) return VNTERR_NEED_OPT_SOLN;
  if (r.n > 0)
    if (int qs = VNTgetx(env, r.w, r.x.data(), 0, r.n - 1)) return -qs;
  if (int qs = VNTgetbase(env, r.w, r.cstat.data(), r.rstat.data())) return qs;
  // 5. Cutoff value of a child stopped by the objective limit.
  r.V = mipbr_sb_objective_limit(r.z, r.sense, param_get_dblval(env, VNT_PARAM_OBJLLIM),
                                 param_get_dblval(env, VNT_PARAM_OBJULIM));
  // 6.
  param_set_long(env, VNT_PARAM_ITLIM, std::max<int64_t>(itlim, 0));
  param_set_int(env, VNT_PARAM_FASTMIP, 3);
  if (nocutoff) {
    param_set_double(env, VNT_PARAM_OBJLLIM, -kInf);
    param_set_double(env, VNT_PARAM_OBJULIM, kInf);
  }
  // 9. Outputs.
  std::fill(downobj, downobj + ncand, r.z);
  std::fill(upobj, upobj + ncand, r.z);
  if (downcnt) std::fill(downcnt, downcnt + ncand, -1);
  if (upcnt) std::fill(upcnt, upcnt + ncand, -1);
  if (nsos > 0) {
    std::fill(sosdownobj, sosdownobj + nsos, r.z);
    std::fill(sosupobj, sosupobj + nsos, r.z);
    if (sosdowncnt) std::fill(sosdowncnt, sosdowncnt + nsos, -1);
    if (sosupcnt) std::fill(sosupcnt, sosupcnt + nsos, -1);
  }
  env_charge(env, 2 * uint64_t(ncand + nsos) + 1);
  // 10. The positions: candidate columns, then SOS branches.
  const int64_t total = int64_t(ncand) + nsos;
  const bool early = stopafter < ncand;
  double best = -kInf;
  int64_t bestpos = -1;
  std::vector<bdchg> ch;
  auto reaches = [&](double v) { return r.sense > 0 ? v >= r.V : v <= r.V; };
  for (int64_t t = 0; t < total; ++t) {
    env_charge(env, 16);
    double dv = r.z, uv = r.z;
    int32_t dc = -1, uc = -1;
    const bool column = t < ncand;
    if (column) {
      const int32_t j = candidates[t];
      if (j < 0 || j >= r.n) {
        report_column(env, j);
        return -VNTERR_COL_INDEX_RANGE;
      }
      const double l = r.lb[size_t(j)], u = r.ub[size_t(j)];
      if (r.cstat[size_t(j)] != VNT_BASIC) {
        // A nonbasic column sits at a bound: no child moves it.
        downobj[t] = upobj[t] = -r.sense * 1e20;
        continue;
      }
      const double fl = std::floor(r.x[size_t(j)]);
      r.column_changes(ch, j, l, std::max(l, fl));
      st = r.child(ch, false, &dv, downcnt ? &dc : nullptr);
      if (!st) {
        r.column_changes(ch, j, std::min(u, fl + 1.0), u);
        st = r.child(ch, false, &uv, upcnt ? &uc : nullptr);
      }
      if (st) return st;
      downobj[t] = dv, upobj[t] = uv;
      if (downcnt) downcnt[t] = dc;
      if (upcnt) upcnt[t] = uc;
    } else {
      const int64_t k = t - ncand;
      const int32_t s = sosset[k];
      if (s < 0 || s >= sos->count) return VNTERR_INDEX_RANGE;
      bool crossed = r.sos_changes(ch, s, sospos[k], 'L');
      st = r.child(ch, crossed, &dv, sosdowncnt ? &dc : nullptr);
      if (!st) {
        crossed = r.sos_changes(ch, s, sospos[k], 'R');
        st = r.child(ch, crossed, &uv, sosupcnt ? &uc : nullptr);
      }
      if (st) return st;
      sosdownobj[k] = dv, sosupobj[k] = uv;
      if (sosdowncnt) sosdowncnt[k] = dc;
      if (sosupcnt) sosupcnt[k] = uc;
    }
    // i. Early stop after stopafter positions past the best score.
    if (early) {
      if (!reaches(dv) && !reaches(uv)) {
        const double sc = mipbr_branch_score((dv - r.z) * r.sense, (uv - r.z) * r.sense);
        if (sc > best + 1e-10) best = sc, bestpos = t;
      } else {
        bestpos = t;
      }
      if (t >= stopafter + bestpos) break;
    }
    // j. Both children at or beyond the cutoff: the node can be cut off.
    if (reaches(dv) && reaches(uv)) break;
  }
  return 0;
}
