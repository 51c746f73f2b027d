// VNTEgetqualitymetrics: every figure of the quality report as numbers, 26
// doubles and 10 ints whose layout depends on the kind of solution
// (idata[0]): 4 MIP, 0 FeasOpt, 1 simplex, 2 quadratic-constraint problem,
// 3 any other solution. The figures are the report's own
// (quality_primal_figures, quality_simplex_figures).
#include <cmath>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "quality/quality_kappa.h"
#include "quality/quality_report.h"
#include "quality/quality_util.h"

namespace {

constexpr int k_no_solution = VNTERR_NO_SOLN;

// These values go straight into idata[0] and tell the caller which layout to read, so renumbering
// one changes the public result.
enum metrics_kind { KIND_FEASOPT = 0, KIND_SIMPLEX = 1, KIND_QCP = 2, KIND_OTHER = 3, KIND_MIP = 4 };

// The scaled figure, or -1 when the problem is not scaled.
double scaled_or_none(bool scaled, double v) { return scaled ? v : -1.0; }

// Range columns lie between ncols and ncolsext, ahead of the slack columns, so a problem with
// either sort passes this test.
bool has_slack_columns(const vntlp *lp) { return lp->lpdata->ncolsslack > lp->lpdata->ncols; }

// Figures go out as pairs, unscaled then scaled, with a flag in idata[2..4] for each pair that can
// be absent. All steps that can fail run before the first write here, so on an error only idata[0]
// has been set.
int feasopt_metrics(vntenv *env, vntlp *lp, double *data, int *idata) {
  qprimal_figures f;
  if (int st = quality_primal_figures(env, lp, quality_report_scaled(lp), &f)) return st;
  if (!prob_is_qp(lp))
    if (int st = quality_print_bound_infeas(env, lp)) return st;
  qpair res;
  if (int st = quality_primal_residual(env, lp, nullptr, &res)) return st;
  const bool sc = f.scaled;
  idata[1] = sc;
  // With no infeasibility, flag and pair keep the zeros set by the entry point. data[1] is then 0
  // even for an unscaled problem, not the usual -1, so idata[2] has to be read first.
  if (f.infeas != 0.0) {
    idata[2] = 1;
    data[0] = f.infeas;
    data[1] = scaled_or_none(sc, f.infeas_scaled);
  }
  // A NaN maximum fails this comparison too, which leaves the residual marked as absent.
  if (res.unscaled.max >= 0.0 && (!sc || res.scaled.max >= 0.0)) {
    idata[3] = 1;
    data[2] = res.unscaled.max;
    data[3] = scaled_or_none(sc, res.scaled.max);
  }
  data[4] = f.absx.unscaled.max;
  data[5] = scaled_or_none(sc, f.absx.scaled.max);
  if (has_slack_columns(lp)) {
    idata[4] = 1;
    data[6] = f.abss.unscaled.max;
    data[7] = scaled_or_none(sc, f.abss.scaled.max);
  }
  return 0;
}

// Same pair scheme as the FeasOpt layout, extended by the dual figures and the condition estimate.
int simplex_metrics(vntenv *env, vntlp *lp, double *data, int *idata) {
  qsimplex_figures f;
  if (int st = quality_simplex_figures(env, lp, quality_report_scaled(lp), &f)) return st;
  double kappa = -1.0;
  // A failed estimate does not fail the call: idata[9] and data[16] stay 0 and the other figures
  // are still delivered.
  const bool factor = quality_estimate_condition(env, lp, &kappa) == 0;
  if (!prob_is_qp(lp))
    if (int st = quality_print_rc_infeas(env, lp)) return st;
  qpair res;
  if (int st = quality_primal_residual(env, lp, nullptr, &res)) return st;
  const bool sc = f.scaled;
  // The dual residual through the public query, which reports its own
  // failure: the status goes back marked as reported.
  double dres = 0.0, dres_scaled = -1.0;
  if (int st = VNTgetdblquality(env, lp, &dres, VNT_MAX_DUAL_RESIDUAL)) return -st;
  if (sc)
    if (int st = VNTgetdblquality(env, lp, &dres_scaled, VNT_MAX_SCALED_DUAL_RESIDUAL)) return -st;
  idata[1] = sc;
  if (f.infeas != 0.0) {
    idata[2] = 1;
    data[0] = f.infeas;
    data[1] = scaled_or_none(sc, f.infeas_scaled);
  } else {
    // Exactly one of idata[2] and idata[4] is set: infeasibility present, or none. idata[3] and
    // idata[5] split the dual side in the same way.
    idata[4] = 1;
  }
  if (f.dinfeas != 0.0) {
    idata[3] = 1;
    data[2] = f.dinfeas;
    data[3] = scaled_or_none(sc, f.dinfeas_scaled);
  } else {
    idata[5] = 1;
  }
  if (res.unscaled.max >= 0.0 && (!sc || res.scaled.max >= 0.0)) {
    idata[6] = 1;
    data[4] = res.unscaled.max;
    data[5] = scaled_or_none(sc, res.scaled.max);
  }
  // On an unscaled problem dres_scaled still holds its initial -1, so the scaled test must be
  // bypassed or the dual residual would be dropped.
  if (dres >= 0.0 && (!sc || dres_scaled >= 0.0)) {
    idata[7] = 1;
    data[6] = dres;
    data[7] = scaled_or_none(sc, dres_scaled);
  }
  data[8] = f.absx.unscaled.max;
  data[9] = scaled_or_none(sc, f.absx.scaled.max);
  if (has_slack_columns(lp)) {
    idata[8] = 1;
    data[10] = f.abss.unscaled.max;
    data[11] = scaled_or_none(sc, f.abss.scaled.max);
  }
  data[12] = f.abspi.unscaled.max;
  data[13] = scaled_or_none(sc, f.abspi.scaled.max);
  data[14] = f.absd.unscaled.max;
  data[15] = scaled_or_none(sc, f.absd.scaled.max);
  if (factor) {
    idata[9] = 1;
    data[16] = kappa;
  }
  return 0;
}

// The order of the initializer is the layout: 14 unscaled values for data[0..13], totals before
// maxima. Inserting an entry shifts all later positions for callers. No flags are set, so
// idata[1..9] remain 0.
int qcp_metrics(vntenv *env, vntlp *lp, double *data) {
  qqcp_figures f;
  if (int st = quality_qcp_figures(env, lp, &f)) return st;
  const double v[] = {f.primal_obj,          f.absx.unscaled.total,
                      f.absx.unscaled.max,   f.res.unscaled.total,
                      f.res.unscaled.max,    f.qcres.total,
                      f.qcres.max,           f.viol_x.unscaled.total,
                      f.viol_x.unscaled.max, f.viol_s.unscaled.total,
                      f.viol_s.unscaled.max, f.qcviol.total,
                      f.qcviol.max,          f.norm_primal};
  for (size_t k = 0; k < sizeof v / sizeof v[0]; ++k) data[k] = v[k];
  return 0;
}

// Fills all 26 doubles, again in initializer order, with the two norms last in data[24] and
// data[25]. The combined complementarity gives only its total, while the column and row parts give
// total and maximum.
int barrier_metrics(vntenv *env, vntlp *lp, double *data) {
  qbarrier_figures f;
  if (int st = quality_barrier_figures(env, lp, &f)) return st;
  const double v[] = {f.primal_obj,
                      f.dual_obj,
                      f.gap,
                      f.comp.total,
                      f.comp_col.total,
                      f.comp_col.max,
                      f.comp_row.total,
                      f.comp_row.max,
                      f.absx.unscaled.total,
                      f.absx.unscaled.max,
                      f.absd.unscaled.total,
                      f.absd.unscaled.max,
                      f.res.unscaled.total,
                      f.res.unscaled.max,
                      f.dres.unscaled.total,
                      f.dres.unscaled.max,
                      f.viol_x.unscaled.total,
                      f.viol_x.unscaled.max,
                      f.viol_s.unscaled.total,
                      f.viol_s.unscaled.max,
                      f.viol_pi.unscaled.total,
                      f.viol_pi.unscaled.max,
                      f.viol_d.unscaled.total,
                      f.viol_d.unscaled.max,
                      f.norm_primal,
                      f.norm_dual};
  for (size_t k = 0; k < sizeof v / sizeof v[0]; ++k) data[k] = v[k];
  return 0;
}

// The kind-4 figures of the incumbent (soln < 0) or of pool solution soln.
int quality_mip_solution_metrics(vntenv *env, vntlp *lp, int soln, double *data, int *idata) {
  qmip_figures f;
  if (int st = quality_mip_figures(env, lp, soln, &f)) return st;
  // Quadratic constraints take precedence: a problem with both these and a quadratic objective
  // yields 2, not 1.
  idata[2] = f.qcp ? 2 : prob_is_qp(lp) ? 1 : 0;
  data[1] = f.obj;
  data[2] = f.absx.unscaled.total;
  data[3] = f.absx.unscaled.max;
  data[4] = f.res.unscaled.total;
  data[5] = f.res.unscaled.max;
  data[6] = f.qcres.total;
  data[7] = f.qcres.max;
  data[8] = f.viol_x.unscaled.total;
  data[9] = f.viol_x.unscaled.max;
  data[10] = f.interr.total;
  data[11] = f.interr.max;
  data[12] = f.viol_s.unscaled.total;
  data[13] = f.viol_s.unscaled.max;
  data[14] = f.qcviol.total;
  data[15] = f.qcviol.max;
  // The flag separates a problem without indicator constraints from one whose indicator violations
  // are all 0.
  if (f.indicators) {
    idata[3] = 1;
    data[16] = f.indviol.total;
    data[17] = f.indviol.max;
  }
  return 0;
}

// Without an incumbent and with soln < 0 the call still succeeds: idata[4] stays 0 and the search
// statistics may still follow.
int mip_metrics(vntenv *env, vntlp *lp, int soln, double *data, int *idata) {
  if (qual_mip_has_incumbent(lp) || soln >= 0) {
    idata[4] = 1;
    if (int st = quality_mip_solution_metrics(env, lp, soln, data, idata)) return st;
  }
  // In this layout idata[1] marks the presence of condition statistics, whereas the FeasOpt and
  // simplex layouts use it as the scaling flag.
  idata[1] = 0;
  // The statistics describe the search as a whole, so a request for one pool solution leaves them
  // out.
  if (soln >= 0) return 0;
  // The condition statistics of the last MIP search, when it collected any.
  const qualitykappahooks *h = quality_kappa_hooks();
  if (!h || h->measured(lp) <= 0) return 0;
  double mx = 0, stable = 0, susp = 0, unstable = 0, ill = 0, att = 0;
  // A failure here is dropped and the solution figures stand. The values are collected in locals
  // so that data[18..23] stay 0 in that case.
  if (h->metrics(env, lp, &mx, &stable, &susp, &unstable, &ill, &att) != 0) return 0;
  idata[1] = 1;
  data[18] = mx;
  // Shares are turned into percentages, 0.25 becoming 25; the maximum and the attention level are
  // passed on unchanged.
  data[19] = 100.0 * stable;
  data[20] = 100.0 * susp;
  data[21] = 100.0 * unstable;
  data[22] = 100.0 * ill;
  data[23] = att;
  return 0;
}

// The order of the tests picks the kind. MIP comes before the solution check, so a MIP without an
// incumbent is not answered with k_no_solution. FeasOpt status wins over simplex status, and a
// quadratically constrained problem gets kind 2 only when neither applies.
int quality_metrics(vntenv *env, vntlp *lp, int soln, double *data, int *idata) {
  if (!prob_resolve_query(&lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  if (prob_is_mip(lp)) {
    idata[0] = KIND_MIP;
    return mip_metrics(env, lp, soln, data, idata);
  }
  if (!prob_has_solution(lp)) return k_no_solution;
  if (prob_has_feasopt_status(lp)) {
    idata[0] = KIND_FEASOPT;
    return feasopt_metrics(env, lp, data, idata);
  }
  if (prob_has_lp_simplex_status(lp) || prob_has_qp_simplex_status(lp)) {
    idata[0] = KIND_SIMPLEX;
    return simplex_metrics(env, lp, data, idata);
  }
  if (prob_is_qcp(lp)) {
    idata[0] = KIND_QCP;
    return qcp_metrics(env, lp, data);
  }
  idata[0] = KIND_OTHER;
  return barrier_metrics(env, lp, data);
}

}  // namespace

extern "C" {

// A negative soln selects the incumbent, 0 or more a pool solution; problems other than MIPs
// ignore it.
int VNTEgetqualitymetrics(VNTCENVptr env, VNTCLPptr lp, int soln, double *data, int *idata) {
  // The call prints no message of its own; failures of the public getters
  // it calls have been reported by them.
  api_frame f(env, api_frame::QUIET);
  if (!data || !idata) return f.ret(VNTERR_NULL_POINTER);
  // The kinds write only the flags that apply, so a flag left at 0 must mean absent. Clearing
  // comes before the environment and problem checks, hence stale flags do not survive those
  // errors.
  for (int k = 0; k < 10; ++k) idata[k] = 0;
  for (int k = 0; k < 24; ++k) data[k] = 0.0;
  if (!prob_is_valid_env(env)) return f.ret(VNTERR_NO_ENVIRONMENT);
  // The query works on a non-const problem because resolving and completing it, and the getters
  // behind the figures, take mutable pointers.
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob(q)) return f.ret(st);
  return f.run([&] { return quality_metrics(const_cast<vntenv *>(env), q, soln, data, idata); });
}

}  // extern "C"
