// Performance variability: the problem is cloned and solved several times,
// each run after a random permutation of the clone's rows and columns, and
// the spread of the run times (or iteration counts) is returned as the
// root mean square of 1 - v/mean over the valid runs. The optimizers are
// reached through their public entries (vanto.h), so this file needs no
// header of the optimizer layers.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_predicates.h"
#include "quality/quality_report.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// The parameters the estimate changes, put back on every exit.
class param_guard {
 public:
  explicit param_guard(vntenv *env) : env_(env) {
    for (size_t k = 0; k < k_ints.size(); ++k) param_get_int(env_, k_ints[k], &ints_[k]);
    for (size_t k = 0; k < k_dbls.size(); ++k) param_get_double(env_, k_dbls[k], &dbls_[k]);
    prefix_ok_ = param_get_string(env_, VNT_PARAM_INTSOLFILEPREFIX, prefix_) == 0;
    // No incumbent files are written by the runs.
    if (prefix_ok_) param_set_string(env_, VNT_PARAM_INTSOLFILEPREFIX, "");
  }
  ~param_guard() {
    for (size_t k = 0; k < k_ints.size(); ++k) param_set_int(env_, k_ints[k], ints_[k]);
    for (size_t k = 0; k < k_dbls.size(); ++k) param_set_double(env_, k_dbls[k], dbls_[k]);
    if (prefix_ok_) param_set_string(env_, VNT_PARAM_INTSOLFILEPREFIX, prefix_);
  }
  param_guard(const param_guard &) = delete;
  param_guard &operator=(const param_guard &) = delete;

  double saved_double(int num) const {
    for (size_t k = 0; k < k_dbls.size(); ++k)
      if (k_dbls[k] == num) return dbls_[k];
    return 1e75;
  }

  static constexpr std::array<int, 7> k_ints = {VNT_PARAM_ADVIND,         VNT_PARAM_SIMDISPLAY, VNT_PARAM_SIFTDISPLAY,
                                                VNT_PARAM_TUNINGDISPLAY,  VNT_PARAM_BARDISPLAY, VNT_PARAM_MIPDISPLAY,
                                                VNT_PARAM_CONFLICTDISPLAY};
  static constexpr std::array<int, 2> k_dbls = {VNT_PARAM_TILIM, VNT_PARAM_DETTILIM};

 private:
  vntenv *env_;
  std::array<int32_t, 7> ints_{};
  std::array<double, 2> dbls_{};
  char prefix_[512] = {0};
  bool prefix_ok_ = false;
};

// Frees the clone on every exit.
struct clone_holder {
  vntenv *env;
  VNTLPptr lp = nullptr;
  ~clone_holder() {
    if (lp) VNTfreeprob(env, &lp);
  }
};

// Solution statuses of a run that give no value (limits, infeasible or
// unbounded outcomes), and those that abort the estimate.
bool status_without_value(int s) {
  switch (s) {
    case VNT_STAT_ABORT_IT_LIM:
    case VNT_STAT_ABORT_OBJ_LIM:
    case VNTMIP_SOL_LIM:
    case VNTMIP_NODE_LIM_FEAS:
    case VNTMIP_NODE_LIM_INFEAS:
    case VNTMIP_FAIL_FEAS:
    case VNTMIP_FAIL_INFEAS:
    case VNTMIP_MEM_LIM_FEAS:
    case VNTMIP_MEM_LIM_INFEAS:
    case VNTMIP_FAIL_FEAS_NO_TREE:
    case VNTMIP_FAIL_INFEAS_NO_TREE:
    case VNTMIP_ABORT_RELAXED:
    case VNTMIP_ITER_LIM_FEAS:
    case VNTMIP_ITER_LIM_INFEAS: return true;
    default: return false;
  }
}
bool status_aborted(int s) { return s == VNT_STAT_ABORT_USER || s == VNTMIP_ABORT_FEAS || s == VNTMIP_ABORT_INFEAS; }

int solve_by_type(vntenv *env, VNTLPptr lp) {
  switch (VNTgetprobtype(env, lp)) {
    case 0: return VNTlpopt(env, lp);
    case 5: return VNTqpopt(env, lp);
    case 10: return VNTbaropt(env, lp);
    default: return VNTmipopt(env, lp);
  }
}

int perf_variability(vntenv *env, vntlp *lp, double *variability) {
  if (!prob_resolve_query(&lp)) return VNTERR_NO_PROBLEM;
  if (!variability) return VNTERR_NULL_POINTER;
  if (int st = prob_complete(env, lp)) return st;
  param_guard saved(env);
  clone_holder clone{env};
  int st = 0;
  clone.lp = VNTcloneprob(env, lp, &st);
  if (st || !clone.lp) return st ? -st : VNTERR_NO_MEMORY;
  int32_t n = 10, display = 1, measure = 0;
  param_get_int(env, VNT_PARAM_PERFVAR_RUNS, &n);
  param_get_int(env, VNT_PARAM_PERFVAR_DISPLAY, &display);
  param_get_int(env, VNT_PARAM_PERFVAR_MEASURE, &measure);
  std::vector<double> value(size_t(n), -1.0);
  param_set_int(env, VNT_PARAM_ADVIND, 0);
  for (int num : {VNT_PARAM_TILIM, VNT_PARAM_DETTILIM}) {
    const double limit = saved.saved_double(num);
    if (limit < 1e75) param_set_double(env, num, limit / n);
  }
  if (display > 0) msg_print(env->resch, "\n%4s: %8s %18s\n\n", "run", measure ? "itcnt" : "time", "solution status");
  if (display < 2)
    for (int num : {VNT_PARAM_MIPDISPLAY, VNT_PARAM_SIMDISPLAY, VNT_PARAM_CONFLICTDISPLAY, VNT_PARAM_SIFTDISPLAY,
                    VNT_PARAM_TUNINGDISPLAY, VNT_PARAM_BARDISPLAY})
      param_set_int(env, num, 0);
  int last_opt = 0;
  bool failed = false;
  for (int32_t r = 0; r < n; ++r) {
    if (r > 0) {
      if (int pst = prob_random_permute(env, clone.lp)) {
        // The runs not made have no value: the estimate covers the runs made.
        value.resize(size_t(r));
        *variability = quality_perf_spread(value.data(), int(value.size()));
        return pst;
      }
    }
    // Each run solves a copy of the permuted clone: a solved problem holds
    // scaled data, which the next permutation could not carry along.
    clone_holder run{env};
    run.lp = VNTcloneprob(env, clone.lp, &st);
    if (st || !run.lp) return st ? -st : VNTERR_NO_MEMORY;
    const double t0 = util_time(env);
    const int ost = solve_by_type(env, run.lp);
    const double elapsed = util_time(env) - t0;
    if (ost) last_opt = ost;
    const int stat = VNTgetstat(env, run.lp);
    bool aborted = false;
    if (prob_is_error_code(ost) && ost != VNTERR_PRESLV_INForUNBD) {
      failed = true;
    } else if (status_aborted(stat)) {
      failed = aborted = true;
    } else if (!status_without_value(stat)) {
      value[size_t(r)] = measure ? double(VNTgetitcnt(env, run.lp)) : elapsed;
    }
    if (display > 0) {
      char text[VNTMESSAGEBUFSIZE];
      const char *s = VNTgetstatstring(env, stat, text);
      if (!s) s = "";
      if (measure) {
        msg_print(env->resch, "%4d: %8d %18s\n", r + 1, int(value[size_t(r)]), s);
      } else {
        msg_print(env->resch, "%4d: %8.2g %18s\n", r + 1, value[size_t(r)], s);
      }
    }
    if (aborted) break;
  }
  if (display > 0) msg_print(env->resch, "\n");
  for (double v : value)
    if (v < 0.0) failed = true;
  *variability = quality_perf_spread(value.data(), int(value.size()));
  // A failing optimizer has reported its status already.
  if (last_opt) return prob_is_error_code(last_opt) ? -last_opt : last_opt;
  return failed ? QUALITY_RUN_FAILED : 0;
}

}  // namespace

double quality_perf_spread(const double *v, int n) {
  double sum = 0.0;
  int k = 0;
  for (int r = 0; r < n; ++r)
    if (v[r] >= 0.0) sum += v[r], ++k;
  if (k == 0) return 1e75;
  const double mean = sum / k;
  if (mean == 0.0) return 0.0;
  double sq = 0.0;
  for (int r = 0; r < n; ++r)
    if (v[r] >= 0.0) sq += (1.0 - v[r] / mean) * (1.0 - v[r] / mean);
  return std::sqrt(sq / k);
}

int quality_perf_variability(vntenv *env, vntlp *lp, double *variability) {
  api_frame f(env);
  if (int st = env_check_handles(env, nullptr)) return f.ret(st);
  if (int st = env_check_handles(env, lp)) return f.ret(st);
  return f.run([&] { return perf_variability(env, lp, variability); });
}
