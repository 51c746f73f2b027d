// VNTEshowquality: a readable report of the quality of the current
// solution on the results channel, and the listings of the individual
// columns and rows whose bounds or reduced costs are violated on the log
// channel. Every figure comes from the measure kernels (through
// quality_primal_figures / quality_simplex_figures, which the metrics list
// reads as well); nothing here changes the problem.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/msg.h"
#include "base/util.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "quality/quality_report.h"
#include "quality/quality_util.h"

namespace {

constexpr int k_no_solution = 1217;
constexpr int k_no_barrier = 1223;
constexpr double k_list_threshold = 1e-10;
constexpr int k_label_width = 22;

// One listing with its header, printed before the first line only.
class listing {
 public:
  listing(vntenv *env, const char *header) : env_(env), header_(header) {}
  bool printed() const { return printed_; }
  // label cut or padded to 22 characters, "=", then the value (and the
  // scaled value beside it for a scaled problem).
  void line(const char *label, double v, bool scaled, double vs) {
    if (!printed_) {
      msg_print(env_->logch, "%s", header_);
      printed_ = true;
    }
    if (scaled) {
      msg_print(env_->logch, "%-*.*s=%12.5e  (%12.5e)\n", k_label_width, k_label_width, label, v, vs);
    } else {
      msg_print(env_->logch, "%-*.*s=%12.5e\n", k_label_width, k_label_width, label, v);
    }
  }

 private:
  vntenv *env_;
  const char *header_;
  bool printed_ = false;
};

// "artif " (equality row), "range " (ranged row) or "slack " followed by at
// most 255 characters of the row's name.
std::string row_label(vntenv *env, const lpdata *d, int32_t i) {
  const char *prefix = d->sense[i] == 'E' ? "artif " : d->sense[i] == 'R' ? "range " : "slack ";
  std::string s(prefix);
  const char *name = util_rowname(env, d->rowname, d->nrows, i);
  s.append(name, std::min<size_t>(std::char_traits<char>::length(name), 255));
  return s;
}

// The bound part shared by both listings: column lines (basic columns only
// when stat is given) and row lines for every row.
int bound_listing(vntenv *env, vntlp *lp, const int32_t *stat) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  const bool sc = qual_scaled(d);
  std::vector<double> x, s;
  if (int st = qual_fetch_x(env, lp, nullptr, x)) return st;
  if (int st = qual_fetch_slack(env, lp, nullptr, x, s)) return st;
  listing out(env, sc ? "Bound infeasibilities--unscaled (scaled):\n" : "Bound infeasibilities:\n");
  for (int32_t j = 0; j < n; ++j) {
    if (stat && stat[j] != VSTAT_BASIC) continue;
    const double xj = x[size_t(j)], cj = qry_colfac(d, j);
    const double U = d->ub[j] < PROB_INFBOUND ? xj - qry_unscale_ub(d, j) : 0.0;
    const double L = d->lb[j] > -PROB_INFBOUND ? qry_unscale_lb(d, j) - xj : 0.0;
    const double v = std::max(L, U);
    if (v > k_list_threshold) out.line(util_colname(env, d->colname, n, j), v, sc, v * cj);
  }
  for (int32_t i = 0; i < m; ++i) {
    const double h = qual_row_violation(d->sense[i], s[size_t(i)], d->rngval ? d->rngval[i] : 0.0);
    if (h > k_list_threshold) out.line(row_label(env, d, i).c_str(), h, sc, h / qry_rowfac(d, i));
  }
  env_charge(env, 4 * uint64_t(n) + 4 * uint64_t(m) + 2);
  return 0;
}

// "Maximum <what> = %g" or the "unscaled (scaled)" pair; the labels keep
// their exact spacing.
void max_line(vntenv *env, bool scaled, const char *plain, const char *pair, double v, double vs) {
  if (scaled) {
    msg_print(env->resch, pair, v, vs);
  } else {
    msg_print(env->resch, plain, v);
  }
}

void bound_line(vntenv *env, const qprimal_figures &f) {
  if (f.infeas == 0.0) {
    msg_print(env->resch, "There are no bound infeasibilities.\n");
    return;
  }
  max_line(env, f.scaled, "Maximum bound infeasibility        = %g\n",
           "Max. unscaled (scaled) bound infeas.        = %g (%g)\n", f.infeas, f.infeas_scaled);
}

int residual_line(vntenv *env, vntlp *lp, bool scaled) {
  qpair res;
  if (int st = quality_primal_residual(env, lp, nullptr, &res)) return st;
  const double v = res.unscaled.max, vs = res.scaled.max;
  if (std::isnan(v)) return 0;
  if (scaled && !std::isnan(vs)) {
    msg_print(env->resch, "Max. unscaled (scaled) Ax-b resid.          = %g (%g)\n", v, vs);
  } else {
    msg_print(env->resch, "Maximum Ax-b  residual             = %g\n", v);
  }
  return 0;
}

void size_lines(vntenv *env, vntlp *lp, const qprimal_figures &f) {
  max_line(env, f.scaled, "Maximum |x|                        = %g\n",
           "Max. unscaled (scaled) |x|                  = %g (%g)\n", f.absx.unscaled.max, f.absx.scaled.max);
  if (quality_has_inequality(lp))
    max_line(env, f.scaled, "Maximum |slack|                    = %g\n",
             "Max. unscaled (scaled) |slack|              = %g (%g)\n", f.abss.unscaled.max, f.abss.scaled.max);
}

int primal_report(vntenv *env, vntlp *lp) {
  qprimal_figures f;
  if (int st = quality_primal_figures(env, lp, quality_report_scaled(lp), &f)) return st;
  if (!prob_is_qp(lp))
    if (int st = quality_print_bound_infeas(env, lp)) return st;
  bound_line(env, f);
  if (int st = residual_line(env, lp, f.scaled)) return st;
  size_lines(env, lp, f);
  return 0;
}

int simplex_report(vntenv *env, vntlp *lp) {
  qsimplex_figures f;
  if (int st = quality_simplex_figures(env, lp, quality_report_scaled(lp), &f)) return st;
  if (!prob_is_qp(lp))
    if (int st = quality_print_rc_infeas(env, lp)) return st;
  if (f.infeas == 0.0) msg_print(env->resch, "There are no bound infeasibilities.\n");
  if (f.dinfeas == 0.0) msg_print(env->resch, "There are no reduced-cost infeasibilities.\n");
  if (f.infeas != 0.0) bound_line(env, f);
  if (f.dinfeas != 0.0)
    max_line(env, f.scaled, "Maximum reduced-cost infeasibility = %g\n",
             "Max. unscaled (scaled) reduced-cost infeas. = %g (%g)\n", f.dinfeas, f.dinfeas_scaled);
  if (int st = residual_line(env, lp, f.scaled)) return st;
  // The dual residual through the public query, which reports its own
  // failure: the status goes back marked as reported.
  double dres = 0.0, dres_scaled = 0.0;
  if (int st = VNTgetdblquality(env, lp, &dres, VNT_MAX_DUAL_RESIDUAL)) return -st;
  if (f.scaled)
    if (int st = VNTgetdblquality(env, lp, &dres_scaled, VNT_MAX_SCALED_DUAL_RESIDUAL)) return -st;
  if (!std::isnan(dres)) {
    if (f.scaled && !std::isnan(dres_scaled)) {
      msg_print(env->resch, "Max. unscaled (scaled) c-B'pi resid.        = %g (%g)\n", dres, dres_scaled);
    } else {
      msg_print(env->resch, "Maximum c-B'pi residual            = %g\n", dres);
    }
  }
  size_lines(env, lp, f);
  max_line(env, f.scaled, "Maximum |pi|                       = %g\n",
           "Max. unscaled (scaled) |pi|                 = %g (%g)\n", f.abspi.unscaled.max, f.abspi.scaled.max);
  max_line(env, f.scaled, "Maximum |red-cost|                 = %g\n",
           "Max. unscaled (scaled) |red-cost|           = %g (%g)\n", f.absd.unscaled.max, f.absd.scaled.max);
  // A missing factor or a failed estimate only omits the line.
  double kappa = -1.0;
  if (quality_estimate_condition(env, lp, &kappa) == 0) {
    if (f.scaled) {
      msg_print(env->resch, "Condition number of scaled basis            = %.1e\n", kappa);
    } else {
      msg_print(env->resch, "Condition number of unscaled basis = %.1e\n", kappa);
    }
  }
  return 0;
}

int show_quality(vntenv *env, vntlp *lp, int soln) {
  if (!prob_resolve_query(&lp)) return 1009;
  if (int st = prob_complete(env, lp)) return st;
  if (prob_is_mip(lp)) {
    if (!quality_mip_has_incumbent(lp) && soln < 0) {
      // The condition statistics of the MIP search are not collected in
      // this build: nothing more to print.
      msg_print(env->resch, "No incumbent solution exists.\n");
      return 0;
    }
    return quality_print_mip_solution(env, lp, soln);
  }
  if (!prob_has_solution(lp)) return k_no_solution;
  if (prob_has_feasopt_status(lp)) return primal_report(env, lp);
  if (prob_has_lp_simplex_status(lp) || prob_has_qp_simplex_status(lp)) return simplex_report(env, lp);
  // The QCP and barrier tables need the complementarity, objective-gap and
  // normalized-residual measures of barrier solutions, which are not
  // provided yet: both answer as for a missing barrier solution.
  return k_no_barrier;
}

}  // namespace

bool quality_report_scaled(const vntlp *lp) { return !prob_is_qp(lp) && qual_scaled(lp->lpdata); }

bool quality_has_inequality(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  for (int32_t i = 0; i < d->nrows; ++i)
    if (d->sense[i] != 'E') return true;
  return false;
}

int quality_primal_figures(vntenv *env, vntlp *lp, bool scaled, qprimal_figures *f) {
  f->scaled = scaled;
  if (int st = quality_x(env, lp, nullptr, &f->absx, &f->viol_x)) return st;
  if (int st = quality_slack(env, lp, nullptr, &f->abss, &f->viol_s)) return st;
  f->infeas = std::max(f->viol_x.unscaled.max, f->viol_s.unscaled.max);
  f->infeas_scaled = std::max(f->viol_x.scaled.max, f->viol_s.scaled.max);
  return 0;
}

int quality_simplex_figures(vntenv *env, vntlp *lp, bool scaled, qsimplex_figures *f) {
  if (int st = quality_primal_figures(env, lp, scaled, f)) return st;
  if (int st = quality_reduced_cost(env, lp, &f->absd, &f->viol_d)) return st;
  if (int st = quality_pi(env, lp, &f->abspi, &f->viol_pi)) return st;
  f->dinfeas = std::max(f->viol_d.unscaled.max, f->viol_pi.unscaled.max);
  f->dinfeas_scaled = std::max(f->viol_d.scaled.max, f->viol_pi.scaled.max);
  return 0;
}

int quality_print_bound_infeas(vntenv *env, vntlp *lp) { return bound_listing(env, lp, nullptr); }

int quality_print_rc_infeas(vntenv *env, vntlp *lp) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  const lpsoln *so = lp->soln;
  const int32_t *stat = so ? so->varstat : nullptr;
  if (!stat) return k_no_solution;
  // A dual-simplex solution that is not dual feasible gets no bound part.
  if (!(prob_soln_is_dual_simplex(lp) && !prob_soln_dual_feasible(lp)))
    if (int st = bound_listing(env, lp, stat)) return st;
  std::vector<double> dj(static_cast<size_t>(n)), pi(static_cast<size_t>(m));
  if (n > 0)
    if (int st = prob_get_dj(env, lp, dj.data(), 0, n - 1)) return st;
  if (m > 0)
    if (int st = prob_get_pi(env, lp, pi.data(), 0, m - 1)) return st;
  const bool sc = qual_scaled(d);
  const double sg = qual_sigma(lp);
  listing out(env, sc ? "Reduced-cost infeasibilities--unscaled (scaled):\n" : "Reduced-cost infeasibilities:\n");
  uint64_t work = 5 * uint64_t(n) + 3 * uint64_t(m) + 2;
  for (int32_t j = 0; j < n; ++j) {
    if (stat[j] == VSTAT_BASIC || d->ub[j] - d->lb[j] < k_list_threshold) continue;
    const double sd = sg * dj[size_t(j)];
    const double v = stat[j] == VSTAT_LOWER ? -sd : stat[j] == VSTAT_UPPER ? sd : std::fabs(sd);
    if (v > k_list_threshold) out.line(util_colname(env, d->colname, n, j), v, sc, v / qry_colfac(d, j));
  }
  // A ranged row is judged by its range column: at its upper bound like an
  // 'L' row, otherwise like a 'G' row.
  std::vector<char> at_upper(size_t(m), 0);
  if (d->ncolsext > n) {
    for (int32_t j = n; j < d->ncolsext; ++j)
      at_upper[size_t(d->matind[d->matbeg[j]])] = stat[j] == VSTAT_UPPER;
    work += 2 * uint64_t(m) + 2 * uint64_t(d->ncolsext - n) + 2;
  }
  for (int32_t i = 0; i < m; ++i) {
    const char se = d->sense[i];
    if (se == 'E') continue;
    const double sp = sg * pi[size_t(i)];
    const double v = se == 'L' ? sp : se == 'G' ? -sp : at_upper[size_t(i)] ? sp : -sp;
    if (v > k_list_threshold) out.line(row_label(env, d, i).c_str(), v, sc, v * qry_rowfac(d, i));
  }
  env_charge(env, work);
  return 0;
}

bool quality_mip_has_incumbent(const vntlp *) { return false; }

int quality_mip_pool_status(const vntlp *, int) { return 3024; /* "No solution pool exists" */ }

int quality_print_mip_solution(vntenv *, vntlp *lp, int soln) {
  // Neither the incumbent nor a pool solution can be read yet (see
  // quality_mip_has_incumbent): nothing is printed.
  if (soln < 0) return k_no_solution;
  return quality_mip_pool_status(lp, soln);
}

extern "C" {

int VNTEshowquality(VNTCENVptr env, VNTCLPptr lp, int soln) {
  api_frame f(env);
  if (!prob_is_valid_env(env)) return f.ret(1002);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob(q)) return f.ret(st);
  return f.run([&] { return show_quality(const_cast<vntenv *>(env), q, soln); });
}

}  // extern "C"
