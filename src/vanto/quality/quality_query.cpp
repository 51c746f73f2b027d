// The quality queries: one measure of a solution at a time, chosen by a
// quality id (VNTgetdblquality, VNTgetintquality and their solution-pool
// forms). The id table (quality_ids.h) names the kernel, the output and the
// index of each id.
#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "problem/prob_cache.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "quality/quality.h"
#include "quality/quality_ids.h"
#include "quality/quality_kappa.h"
#include "quality/quality_report.h"
#include "quality/quality_util.h"

namespace {

constexpr int k_bad_argument = VNTERR_BAD_ARGUMENT;
constexpr int k_null_pointer = VNTERR_NULL_POINTER;
constexpr int k_no_solution = VNTERR_NO_SOLN;
constexpr int k_no_kappa_stats = VNTERR_NO_KAPPASTATS;
constexpr int k_not_mip = VNTERR_NOT_MIP;

// Steps shared by both queries: handles, the fixed-type redirection, the
// result pointer, the merge of pending additions and the availability of
// a solution. *lpp becomes the problem to measure.
int open_query(vntenv *env, vntlp **lpp, const void *result, int what, const double *x) {
  if (int st = env_check_handles(env, *lpp)) return st;
  if (!prob_resolve_query(lpp)) return VNTERR_NO_PROBLEM;
  if (!result) return k_null_pointer;
  vntlp *lp = *lpp;
  if (int st = prob_complete(env, lp)) return st;
  // The condition statistics of a MIP search need no solution (and answer
  // 3003 for a problem that is not a MIP, solved or not).
  const bool stats = what >= VNT_KAPPA_STABLE && what <= VNT_KAPPA_ATTENTION;
  if (prob_is_mip(lp)) {
    if (!x && !qual_mip_has_incumbent(lp) && !stats) return k_no_solution;
  } else if (!x && !stats && !prob_has_solution(lp)) {
    // Given values are measured also on a problem that holds no solution
    // (the solution writer measures the values it writes).
    return k_no_solution;
  }
  return quality_find_id(what) ? 0 : k_bad_argument;
}

// The condition statistics are collected by the MIP search, which answers
// through its hooks (kappa_measure); without them nothing was collected.
int absent_kind(vntlp *lp, qneed need) {
  if (need != qneed::kappa_stats || quality_kappa_hooks()) return 0;
  return prob_is_mip(lp) ? k_no_kappa_stats : k_not_mip;
}

// One figure of the condition statistics of the MIP search.
int kappa_measure(vntenv *env, vntlp *lp, int what, double *quality) {
  const qualitykappahooks *h = quality_kappa_hooks();
  double v[6] = {0, 0, 0, 0, 0, 0};
  const int st = h->metrics(env, lp, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  switch (what) {
    case VNT_KAPPA_MAX: *quality = v[0]; break;
    case VNT_KAPPA_STABLE: *quality = v[1]; break;
    case VNT_KAPPA_SUSPICIOUS: *quality = v[2]; break;
    case VNT_KAPPA_UNSTABLE: *quality = v[3]; break;
    case VNT_KAPPA_ILLPOSED: *quality = v[4]; break;
    default: *quality = v[5]; break;
  }
  return st;
}

// The quadratic-constraint and indicator measures: the triple the id
// names (|s| or violation for the quadratic slacks).
int constraint_measure(vntenv *env, vntlp *lp, const double *x, qkernel k, qpick p, qtriple *t) {
  qtriple other;
  switch (k) {
    case qkernel::qc_residual: return quality_qc_residual(env, lp, x, t);
    case qkernel::qc_slack:
      return p == qpick::max_viol || p == qpick::sum_viol ? quality_qc_slack(env, lp, x, &other, t)
                                                          : quality_qc_slack(env, lp, x, t, &other);
    default: return quality_indicator_infeas(env, lp, x, t);
  }
}

double pick(const qtriple &t, qpick p) { return (p == qpick::sum || p == qpick::sum_viol) ? t.total : t.max; }
const qtriple &side(const qpair &p, bool scaled) { return scaled ? p.scaled : p.unscaled; }

// The kernels that measure one vector: the first of their pairs holds the
// figure; false for the kernels each query treats its own way.
bool pair_kernel(vntenv *env, vntlp *lp, const double *x, qkernel k, qpair *a, int *status) {
  qpair b;
  switch (k) {
    case qkernel::primal_res: *status = quality_primal_residual(env, lp, x, a); return true;
    case qkernel::dual_res: *status = quality_dual_residual(env, lp, a); return true;
    case qkernel::x: *status = quality_x(env, lp, x, a, &b); return true;
    case qkernel::slack: *status = quality_slack(env, lp, x, a, &b); return true;
    case qkernel::pi: *status = quality_pi(env, lp, a, &b); return true;
    case qkernel::red_cost: *status = quality_reduced_cost(env, lp, a, &b); return true;
    default: return false;
  }
}

int dbl_body(vntenv *env, vntlp *lp, double *quality, const quality_id_row &r, const double *x) {
  if (int st = absent_kind(lp, r.need)) return st;
  qpair a, b;
  int status = 0;
  if (pair_kernel(env, lp, x, r.kernel, &a, &status)) {
    if (status) return status;
    *quality = pick(side(a, r.scaled), r.pick);
    return 0;
  }
  switch (r.kernel) {
    case qkernel::primal_infeas: {
      if (int st = quality_x(env, lp, x, &b, &a)) return st;
      const qtriple col = side(a, r.scaled);
      // A solution of the robust optimizer is measured by its columns.
      if (prob_soln_is_robust(lp)) {
        *quality = pick(col, r.pick);
        return 0;
      }
      if (int st = quality_slack(env, lp, x, &b, &a)) return st;
      const qtriple &row = side(a, r.scaled);
      *quality = r.pick == qpick::sum ? col.total + row.total : std::max(col.max, row.max);
      return 0;
    }
    case qkernel::dual_infeas: {
      qpair v1, v2;
      if (int st = quality_pi(env, lp, &b, &v1)) return st;
      if (int st = quality_reduced_cost(env, lp, &b, &v2)) return st;
      const qtriple row = side(v1, r.scaled), col = side(v2, r.scaled);
      *quality = r.pick == qpick::sum ? col.total + row.total : std::max(col.max, row.max);
      return 0;
    }
    case qkernel::int_infeas: {
      qtriple t;
      if (int st = quality_int_infeas(env, lp, x, &t)) return st;
      *quality = pick(t, r.pick);
      return 0;
    }
    case qkernel::kappa: return quality_estimate_condition(env, lp, quality);
    case qkernel::exact_kappa: return quality_exact_condition(env, lp, quality);
    case qkernel::qc_residual:
    case qkernel::qc_slack:
    case qkernel::ind_infeas: {
      qtriple t;
      if (int st = constraint_measure(env, lp, x, r.kernel, r.pick, &t)) return st;
      *quality = pick(t, r.pick);
      return 0;
    }
    case qkernel::kappa_stats: return kappa_measure(env, lp, r.id, quality);
    case qkernel::comp_slack: {
      qtriple all, col, row;
      if (int st = quality_comp_slack(env, lp, &all, &col, &row)) return st;
      *quality = pick(all, r.pick);
      return 0;
    }
    case qkernel::obj_gap: {
      double gap = 0.0, primal = 0.0, dual = 0.0;
      if (int st = quality_objective_gap(env, lp, r.id != VNT_PRIMAL_OBJ, &gap, &primal, &dual)) return st;
      *quality = r.id == VNT_OBJ_GAP ? gap : r.id == VNT_DUAL_OBJ ? dual : primal;
      return 0;
    }
    default: break;
  }
  return k_bad_argument;
}

// Index of the combined maximum: the row part first, the column part
// second; a row wins only when its maximum is strictly larger.
int mixed_index(const qtriple &row, const qtriple &col) {
  if (row.max > col.max) return int(-row.index - 1);
  return int(col.index);
}

int int_body(vntenv *env, vntlp *lp, int *index, const quality_id_row &r, const double *x) {
  if (int st = absent_kind(lp, r.need)) return st;
  qpair a, b;
  int status = 0;
  if (pair_kernel(env, lp, x, r.kernel, &a, &status)) {
    if (status) return status;
    *index = int(side(a, r.scaled).index);
    return 0;
  }
  switch (r.kernel) {
    case qkernel::primal_infeas: {
      qpair rv, cv;
      if (int st = quality_slack(env, lp, x, &b, &rv)) return st;
      if (int st = quality_x(env, lp, x, &b, &cv)) return st;
      *index = mixed_index(side(rv, r.scaled), side(cv, r.scaled));
      return 0;
    }
    case qkernel::dual_infeas: {
      qpair rv, cv;
      if (int st = quality_pi(env, lp, &b, &rv)) return st;
      if (int st = quality_reduced_cost(env, lp, &b, &cv)) return st;
      *index = mixed_index(side(rv, r.scaled), side(cv, r.scaled));
      return 0;
    }
    case qkernel::int_infeas: {
      qtriple t;
      int st = quality_int_infeas(env, lp, x, &t);
      *index = int(t.index);
      return st;
    }
    case qkernel::comp_slack: {
      qtriple all, col, row;
      if (int st = quality_comp_slack(env, lp, &all, &col, &row)) return st;
      *index = int(all.index);
      return 0;
    }
    case qkernel::qc_residual:
    case qkernel::qc_slack:
    case qkernel::ind_infeas: {
      qtriple t;
      if (int st = constraint_measure(env, lp, x, r.kernel, r.pick, &t)) return st;
      *index = int(t.index);
      return 0;
    }
    default: return k_bad_argument;
  }
}

template <class F> int guarded(F body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}

// Runs body(x) with x null for soln -1, else with the values of pool
// solution soln.
template <class F> int with_pool_solution(vntenv *env, vntlp *lp, int soln, F body) {
  if (soln == -1) return body(nullptr);
  if (!prob_is_mip(lp)) return k_not_mip;
  return guarded([&] {
    std::vector<double> x;
    if (int st = qual_fetch_pool_x(env, lp, soln, x)) return st;
    return body(x.data());
  });
}

}  // namespace

namespace {
std::atomic<const qualitykappahooks *> g_kappa_hooks{nullptr};
}  // namespace

void quality_install_kappa_hooks(const qualitykappahooks *h) { g_kappa_hooks.store(h); }
const qualitykappahooks *quality_kappa_hooks() { return g_kappa_hooks.load(); }

int quality_get_dbl_measure(vntenv *env, vntlp *lp, double *quality, int what, const double *x) {
  return guarded([&] {
    const bool condition = what == VNT_KAPPA || what == VNT_EXACT_KAPPA;
    int st = open_query(env, &lp, quality, what, x);
    if (!st) st = dbl_body(env, lp, quality, *quality_find_id(what), x);
    if (st && condition && quality) *quality = -1.0;
    return st;
  });
}

int quality_get_int_measure(vntenv *env, vntlp *lp, int *index, int what, const double *x) {
  return guarded([&] {
    int st = open_query(env, &lp, index, what, x);
    if (st) {
      if (index && what == VNT_MAX_INT_INFEAS && st != VNTERR_NO_ENVIRONMENT && st != VNTERR_NO_PROBLEM) *index = -1;
      return st;
    }
    const quality_id_row &r = *quality_find_id(what);
    if (r.index == qindex::none) return k_bad_argument;
    return int_body(env, lp, index, r, x);
  });
}

extern "C" {

int VNTgetdblquality(VNTCENVptr env, VNTCLPptr lp, double *quality, int what) {
  if (int st = env_check_handles(env, lp)) return st;
  api_frame f(env);
  return f.ret(quality_get_dbl_measure(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), quality, what, nullptr));
}

int VNTgetintquality(VNTCENVptr env, VNTCLPptr lp, int *index, int what) {
  if (int st = env_check_handles(env, lp)) return st;
  api_frame f(env);
  return f.ret(quality_get_int_measure(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), index, what, nullptr));
}

int VNTgetsolnpooldblquality(VNTCENVptr env, VNTCLPptr lp, int soln, double *quality, int what) {
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = env_check_handles_redirect(env, &q)) return st;
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  return f.ret(
      with_pool_solution(e, q, soln, [&](const double *x) { return quality_get_dbl_measure(e, q, quality, what, x); }));
}

int VNTgetsolnpoolintquality(VNTCENVptr env, VNTCLPptr lp, int soln, int *index, int what) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = env_check_handles_redirect(env, &q)) return f.ret(st);
  vntenv *e = const_cast<vntenv *>(env);
  return f.ret(
      with_pool_solution(e, q, soln, [&](const double *x) { return quality_get_int_measure(e, q, index, what, x); }));
}

}  // extern "C"
