// Presolve outcome codes and their translations into solution statuses.
#include "presolve/pre_outcome.h"

#include "base/env.h"
#include "base/err.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "presolve/pre_values.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"

#include <vector>

namespace {

// Code of the ray test: infeasible or unbounded, to be decided.
constexpr int CODE_INForUNBD = VNTERR_PRESLV_INForUNBD;

// Each outcome code with the continuous status it stands for; limit rows are
// the ones a step can report as a status.
struct outcome_row {
  int code;
  int status;
  bool limit;
};
constexpr outcome_row outcome_table[] = {
    {VNTERR_PRESLV_INForUNBD, VNT_STAT_INForUNBD, false},
    {VNTERR_PRESLV_ABORT, VNT_STAT_ABORT_USER, true},
    {VNTERR_PRESLV_INF, VNT_STAT_INFEASIBLE, false},
    {VNTERR_PRESLV_UNBD, VNT_STAT_UNBOUNDED, false},
    {VNTERR_PRESLV_TIME_LIM, VNT_STAT_ABORT_TIME_LIM, true},
    {VNTERR_PRESLV_DETTIME_LIM, VNT_STAT_ABORT_DETTIME_LIM, true},
};

// MIP statuses of each code: with an incumbent, without one.
struct mip_row {
  int code;
  int with_incumbent;
  int without_incumbent;
};
constexpr mip_row mip_table[] = {
    {VNTERR_PRESLV_INForUNBD, VNTMIP_UNBOUNDED, VNTMIP_INForUNBD},
    {VNTERR_PRESLV_INF, VNTMIP_INFEASIBLE, VNTMIP_INFEASIBLE},
    {VNTERR_PRESLV_UNBD, VNTMIP_UNBOUNDED, VNTMIP_UNBOUNDED},
    {VNTERR_PRESLV_ABORT, VNTMIP_ABORT_FEAS, VNTMIP_ABORT_INFEAS},
    {VNTERR_PRESLV_TIME_LIM, VNTMIP_TIME_LIM_FEAS, VNTMIP_TIME_LIM_INFEAS},
    {VNTMIP_TIME_LIM_INFEAS, VNTMIP_TIME_LIM_FEAS, VNTMIP_TIME_LIM_INFEAS},
    {VNTERR_PRESLV_DETTIME_LIM, VNTMIP_DETTIME_LIM_FEAS, VNTMIP_DETTIME_LIM_INFEAS},
    {VNTMIP_DETTIME_LIM_INFEAS, VNTMIP_DETTIME_LIM_FEAS, VNTMIP_DETTIME_LIM_INFEAS},
    {VNTMIP_NODE_LIM_INFEAS, VNTMIP_NODE_LIM_FEAS, VNTMIP_NODE_LIM_INFEAS},
    {VNTMIP_FAIL_INFEAS, VNTMIP_FAIL_FEAS, VNTMIP_FAIL_INFEAS},
    {VNTMIP_MEM_LIM_INFEAS, VNTMIP_MEM_LIM_FEAS, VNTMIP_MEM_LIM_INFEAS},
    {VNTMIP_ABORT_INFEAS, VNTMIP_ABORT_FEAS, VNTMIP_ABORT_INFEAS},
    {VNTMIP_FAIL_INFEAS_NO_TREE, VNTMIP_FAIL_FEAS_NO_TREE, VNTMIP_FAIL_INFEAS_NO_TREE},
    {VNTMIP_ITER_LIM_INFEAS, VNTMIP_ITER_LIM_FEAS, VNTMIP_ITER_LIM_INFEAS},
};

const outcome_row *find_outcome(int code) {
  for (const outcome_row &r : outcome_table)
    if (r.code == code) return &r;
  return nullptr;
}

// The incumbent store of the MIP subsystem answers through its hook.
bool mip_has_incumbent(const vntlp *lp) {
  const prob_hooks &h = prob_hooks_get();
  return h.mip_has_incumbent && h.mip_has_incumbent(lp);
}

// True when some column offers an improving direction of infinite length.
// Charged 2i + 1 ticks, i the index where the scan stopped.
bool some_column_unbounded(const vntlp *lp, detclock *clock) {
  const lpdata *d = lp->lpdata;
  const double s = d->objsen < 0 ? -1.0 : 1.0;
  // A column with its own quadratic term (of the convex sign) is no ray of
  // the objective, whatever its cost.
  std::vector<char> curved(size_t(d->ncols > 0 ? d->ncols : 1), 0);
  struct mark_ctx {
    std::vector<char> *curved;
    double s;
  } ctx{&curved, s};
  pre_for_each_q_entry(
      lp,
      [](void *c, int32_t i, int32_t j, double v) {
        auto *m = static_cast<mark_ctx *>(c);
        if (i == j && m->s * v > 0 && size_t(j) < m->curved->size()) (*m->curved)[size_t(j)] = 1;
      },
      &ctx);
  int32_t j = 0;
  bool found = false;
  for (; j < d->ncols; ++j) {
    if (curved[size_t(j)]) continue;
    const double c = d->obj[j] * s;
    if ((c > 0 && d->lb[j] <= -1e20) || (c < 0 && d->ub[j] >= 1e20)) {
      found = true;
      break;
    }
  }
  detclock_charge(clock, 2 * uint64_t(j) + 1);
  return found;
}

}  // namespace

int pre_limit_status_code(int status) {
  for (const outcome_row &r : outcome_table)
    if (r.limit && r.status == status) return r.code;
  return status;
}

int pre_status_to_code(int status) {
  for (const outcome_row &r : outcome_table)
    if (r.status == status) return r.code;
  return status;
}

int pre_outcome_to_status(vntenv *env, vntlp *lp, int code, detclock *clock) {
  const outcome_row *r = find_outcome(code);
  if (!r || !prob_is_valid(lp)) return code;
  int status = r->status;
  if (code == CODE_INForUNBD) {
    // A quadratic objective under the solution target keeps "infeasible or
    // unbounded" without a scan.
    const bool target = !(env && env->gen->QP_REQUIRE_PSD != 0 && env->gen->SOLUTIONTARGET != 2);
    if (!(prob_is_qp(lp) && target))
      status = some_column_unbounded(lp, clock) ? VNT_STAT_INForUNBD : VNT_STAT_INFEASIBLE;
  }
  lp->status = status;
  if (lp->soln) prob_soln_mark_unavailable(lp);
  return 0;
}

int pre_outcome_to_mip_status(vntlp *lp, int code, detclock *clock) {
  if (!prob_is_valid(lp)) return code;
  for (const mip_row &r : mip_table) {
    if (r.code != code) continue;
    if (mip_has_incumbent(lp)) {
      lp->status = r.with_incumbent;
    } else if (code == CODE_INForUNBD) {
      lp->status = some_column_unbounded(lp, clock) ? r.without_incumbent : VNTMIP_INFEASIBLE;
    } else {
      lp->status = r.without_incumbent;
    }
    return 0;
  }
  return code;
}
