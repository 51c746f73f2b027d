// The quality report (VNTEshowquality) and the metrics list
// (VNTEgetqualitymetrics) read the same figures: the maxima below are filled
// once from the measure kernels and then printed or stored.
#pragma once
#include "quality/quality.h"

struct vntenv;
struct vntlp;

// Maxima of the primal side of a solution, unscaled and scaled.
struct qprimal_figures {
  bool scaled = false;  // show "unscaled (scaled)" pairs
  qpair absx, viol_x;   // quality_x
  qpair abss, viol_s;   // quality_slack
  double infeas = 0.0;  // larger of the column and row violation maxima
  double infeas_scaled = 0.0;
};

// The primal figures plus the dual side of a simplex solution.
struct qsimplex_figures : qprimal_figures {
  qpair absd, viol_d;    // quality_reduced_cost
  qpair abspi, viol_pi;  // quality_pi
  double dinfeas = 0.0;  // larger of the reduced-cost and row-dual violation maxima
  double dinfeas_scaled = 0.0;
};

// quality_x and quality_slack on the current solution.
int quality_primal_figures(vntenv *env, vntlp *lp, bool scaled, qprimal_figures *f);
// The primal figures, then quality_reduced_cost and quality_pi.
int quality_simplex_figures(vntenv *env, vntlp *lp, bool scaled, qsimplex_figures *f);
// Whether a report of the current solution shows scaled values: the problem
// is scaled; a QP solution of the simplex methods is judged by its KKT child
// problem (scaled figures only when the child is scaled).
bool quality_report_scaled(vntlp *lp);
// The problem has a row of sense 'L', 'G' or 'R' (a |slack| line to show).
bool quality_has_inequality(const vntlp *lp);

// Listings of the individual infeasibilities above 1e-10 on the log
// channel: bound violations of a primal solution, and bound plus
// reduced-cost violations of a simplex solution.
int quality_print_bound_infeas(vntenv *env, vntlp *lp);
int quality_print_rc_infeas(vntenv *env, vntlp *lp);
// The quality block of the incumbent (soln < 0) or of pool solution soln.
int quality_print_mip_solution(vntenv *env, vntlp *lp, int soln);

// The figures of a barrier solution (quality_x, quality_slack, the dual
// side, both residuals, complementarity, objectives, normalized residuals)
// and of a solution of a problem with quadratic constraints.
struct qbarrier_figures {
  qpair absx, viol_x, abss, viol_s, absd, viol_d, abspi, viol_pi, res, dres;
  qtriple comp, comp_col, comp_row;
  double gap = 0.0, primal_obj = 0.0, dual_obj = 0.0, norm_primal = 0.0, norm_dual = 0.0;
};
struct qqcp_figures {
  qpair absx, viol_x, abss, viol_s, res;
  qtriple qcabs, qcviol, qcres;
  double primal_obj = 0.0, norm_primal = 0.0;
};
int quality_barrier_figures(vntenv *env, vntlp *lp, qbarrier_figures *f);
int quality_qcp_figures(vntenv *env, vntlp *lp, qqcp_figures *f);
// The figures of a MIP solution: the incumbent (soln < 0) or pool solution
// soln, measured on its values.
struct qmip_figures {
  double obj = 0.0;
  qpair absx, viol_x, res, viol_s;
  qtriple interr;
  bool qcp = false, indicators = false;
  qtriple qcres, qcviol, indviol;
};
int quality_mip_figures(vntenv *env, vntlp *lp, int soln, qmip_figures *f);

// Spread of the solve times (or iteration counts) over runs on randomly
// permuted clones of the problem (parameters 1121-1123); the problem and
// the environment's parameters are left as they were. A run that failed
// gives QUALITY_RUN_FAILED.
constexpr int QUALITY_RUN_FAILED = 9024;
int quality_perf_variability(vntenv *env, vntlp *lp, double *variability);
// The estimate's statistic over n run values (negative: no value): root
// mean square of 1 - v/mean over the valid values, the mean taken over them;
// 1e75 without a valid value, 0 when the mean is 0.
double quality_perf_spread(const double *v, int n);
