// The refiner's road through the IIS finder: an LP's (or QP's) conflict in
// one search instead of many subproblem tests. Groups the caller excluded
// are relaxed on the problem for the search (rows freed, bounds made
// infinite), preferences become row weights, and the finder's rows and
// bounds are read back as group statuses. The problem is put back on every
// way out.
#include <new>
#include <vector>

#include "base/env.h"
#include "conflict/conflict.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

inline int api(int st) { return st ? -st : 0; }

// What the search changed on the caller's problem, put back by the
// destructor (the first failure is kept in *status when there is none).
struct iis_restore {
  vntenv *env;
  vntlp *lp;
  int *status;
  std::vector<double> lb, ub;               // all columns, as they were
  std::vector<int> relaxed_lb, relaxed_ub;  // columns whose bound was relaxed
  std::vector<int> rows;                    // excluded rows
  std::vector<char> sense;                  // their senses and right-hand sides
  std::vector<double> rhs;
  bool rows_changed = false;

  ~iis_restore() {
    auto keep = [this](int st) {
      if (st && *status == 0) *status = api(st);
    };
    const int k = int(rows.size());
    if (rows_changed && k > 0) {
      keep(VNTchgsense(env, lp, k, rows.data(), sense.data()));
      keep(VNTchgrhs(env, lp, k, rows.data(), rhs.data()));
    }
    for (int j : relaxed_lb) keep(VNTchgbds(env, lp, 1, &j, "L", &lb[size_t(j)]));
    for (int j : relaxed_ub) keep(VNTchgbds(env, lp, 1, &j, "U", &ub[size_t(j)]));
  }
};

int refine_body(vntenv *env, vntlp *lp, int caller, int64_t ngroups, int64_t nentries, const double *pref,
                const int64_t *begin, const int32_t *index, const char *kind, int32_t *group_status, int32_t *cstatus,
                iis_restore &undo) {
  const int32_t m = lp->lpdata->nrows, n = lp->lpdata->ncols;
  undo.lb.resize(size_t(n));
  undo.ub.resize(size_t(n));
  if (n > 0) {
    if (int e = VNTgetlb(env, lp, undo.lb.data(), 0, n - 1)) return api(e);
    if (int e = VNTgetub(env, lp, undo.ub.data(), 0, n - 1)) return api(e);
  }
  std::vector<int32_t> weight(size_t(m), 100000);
  const double ninf = -VNT_INFBOUND, pinf = VNT_INFBOUND;
  auto group_end = [&](int64_t g) { return g + 1 < ngroups ? begin[g + 1] : nentries; };
  for (int64_t g = 0; g < ngroups; ++g) {
    const double p = pref[g];
    for (int64_t k = begin[g]; k < group_end(g); ++k) {
      int j = index[k];
      if (kind[k] == VNT_CON_LINEAR) {
        if (p < 0)
          undo.rows.push_back(j);
        else
          weight[size_t(j)] = conflict_iis_weight(p);
      } else if (p < 0 && kind[k] == VNT_CON_LOWER_BOUND) {
        undo.relaxed_lb.push_back(j);
        if (int e = VNTchgbds(env, lp, 1, &j, "L", &ninf)) return api(e);
      } else if (p < 0 && kind[k] == VNT_CON_UPPER_BOUND) {
        undo.relaxed_ub.push_back(j);
        if (int e = VNTchgbds(env, lp, 1, &j, "U", &pinf)) return api(e);
      }
    }
  }
  const int usebasis = lp->status == VNT_STAT_INFEASIBLE && prob_has_basis(lp);
  if (!undo.rows.empty()) {
    const int k = int(undo.rows.size());
    undo.sense.resize(size_t(k));
    undo.rhs.resize(size_t(k));
    for (int q = 0; q < k; ++q) {
      const int i = undo.rows[size_t(q)];
      if (int e = VNTgetsense(env, lp, &undo.sense[size_t(q)], i, i)) return api(e);
      if (int e = VNTgetrhs(env, lp, &undo.rhs[size_t(q)], i, i)) return api(e);
    }
    undo.rows_changed = true;
    const std::vector<char> free_sense(size_t(k), 'L');
    const std::vector<double> free_rhs(size_t(k), VNT_INFBOUND);
    if (int e = VNTchgsense(env, lp, k, undo.rows.data(), free_sense.data())) return api(e);
    if (int e = VNTchgrhs(env, lp, k, undo.rows.data(), free_rhs.data())) return api(e);
  }
  int nrows = 0, ncols = 0;
  iisresult *res = nullptr;
  const int code = iis_find(env, lp, &nrows, &ncols, 1, usebasis, caller, weight.data(), &res);
  if (res && res != lp->iis) {
    prob_free_iis(lp);
    lp->iis = res;
  }
  int32_t cs = 0;
  switch (code) {
    case 0: cs = res->kind == 1 ? VNT_STAT_CONFLICT_MINIMAL : VNT_STAT_CONFLICT_ABORT_CONTRADICTION; break;
    case VNTERR_IIS_FEAS:
    case VNTERR_IIS_NOT_INFEAS:
    case VNTERR_IIS_OPT_INFEAS: cs = VNT_STAT_CONFLICT_FEASIBLE; break;
    case VNTERR_IIS_DEFAULT: return VNTERR_NO_CONFLICT;
    case VNTERR_IIS_SUB_OBJ_LIM: cs = VNT_STAT_CONFLICT_ABORT_OBJ_LIM; break;
    case VNTERR_IIS_SUB_IT_LIM: cs = VNT_STAT_CONFLICT_ABORT_IT_LIM; break;
    case VNTERR_IIS_SUB_TIME_LIM: cs = VNT_STAT_CONFLICT_ABORT_TIME_LIM; break;
    case VNTERR_IIS_SUB_ABORT: cs = VNT_STAT_CONFLICT_ABORT_USER; break;
    case VNTERR_IIS_SUB_DETTIME_LIM: cs = VNT_STAT_CONFLICT_ABORT_DETTIME_LIM; break;
    default: return code;
  }
  *cstatus = cs;
  if (cs == VNT_STAT_CONFLICT_FEASIBLE) return 0;
  // The IIS spread over all rows and columns, then read per group: a row
  // in the IIS makes its group a member; a bound entry takes its column's
  // status when that status names the bound (3 both, 4 lower, 5 upper),
  // a later bound entry of the group overriding an earlier one. A partial
  // IIS (kind 2) makes its groups possible members only.
  std::vector<int32_t> rstat(size_t(m), 0), cstat(size_t(n), 0);
  const int32_t mult = res && res->kind == 1 ? 1 : 0;
  if (res) {
    for (int32_t k = 0; k < res->nrows; ++k) rstat[size_t(res->rowind[k])] = res->rowstat[k];
    for (int32_t k = 0; k < res->ncols; ++k) cstat[size_t(res->colind[k])] = res->colstat[k];
  }
  for (int64_t g = 0; g < ngroups; ++g) {
    int32_t &gs = group_status[g];
    gs = VNT_CONFLICT_EXCLUDED;
    const double p = pref[g];
    if (p < 0) continue;
    if (p == 0) {
      gs = VNT_CONFLICT_POSSIBLE_MEMBER;
      continue;
    }
    for (int64_t k = begin[g]; k < group_end(g); ++k) {
      const int32_t j = index[k];
      if (kind[k] == VNT_CON_LINEAR) {
        if (rstat[size_t(j)] != 0) {
          gs = VNT_CONFLICT_MEMBER * mult;
          break;
        }
      } else if (kind[k] == VNT_CON_UPPER_BOUND) {
        const int32_t c = cstat[size_t(j)];
        if (c == VNT_CONFLICT_UB || c == VNT_CONFLICT_MEMBER) gs = c * mult;
      } else if (kind[k] == VNT_CON_LOWER_BOUND) {
        const int32_t c = cstat[size_t(j)];
        if (c == VNT_CONFLICT_LB || c == VNT_CONFLICT_MEMBER) gs = c * mult;
      }
    }
  }
  return 0;
}

}  // namespace

int32_t conflict_iis_weight(double pref) {
  const double w = 100000.0 / (pref + 1.0);
  return w >= 2147483647.0 ? 2147483647 : int32_t(w);
}

int conflict_refine_by_iis(vntenv *env, vntlp *lp, int caller, int64_t ngroups, int64_t nentries, const double *pref,
                           const int64_t *begin, const int32_t *index, const char *kind, int32_t *group_status,
                           int32_t *cstatus) {
  int st = 0;
  try {
    iis_restore undo{env, lp, &st, {}, {}, {}, {}, {}, {}, {}, false};
    st = refine_body(env, lp, caller, ngroups, nentries, pref, begin, index, kind, group_status, cstatus, undo);
  } catch (const std::bad_alloc &) {
    if (st == 0) st = VNTERR_NO_MEMORY;
  }
  return st;
}
