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
#include "presolve/pre_values.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "quality/quality_kappa.h"
#include "quality/quality_report.h"
#include "quality/quality_util.h"

namespace {

// Handed back when a continuous problem has no solution to report, and by the reduced-cost listing
// when no basis statuses are stored.
constexpr int k_no_solution = VNTERR_NO_SOLN;
// Serves two purposes: a violation must exceed it, in the user's units, to be listed, and a column
// whose bounds lie closer together than this counts as fixed in the reduced-cost listing.
constexpr double k_list_threshold = 1e-10;
constexpr int k_label_width = 22;

// One listing with its header, printed before the first line only.
class listing {
 public:
  // Keeps the header pointer without copying the text, so the string must outlive the listing; the
  // callers pass string literals.
  listing(vntenv *env, const char *header) : env_(env), header_(header) {}
  bool printed() const { return printed_; }
  // label cut or padded to 22 characters, "=", then the value (and the
  // scaled value beside it for a scaled problem).
  void line(const char *label, double v, bool scaled, double vs) {
    // The header waits for the first violation, so a pass that finds nothing above the threshold
    // leaves the log channel untouched.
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
  // Each prefix is six characters long, and the listing cuts labels at 22, so a listed row shows
  // at most the first 16 characters of its name.
  const char *prefix = d->sense[i] == 'E' ? "artif " : d->sense[i] == 'R' ? "range " : "slack ";
  std::string s(prefix);
  const char *name = util_rowname(env, d->rowname, d->nrows, i);
  s.append(name, std::min<size_t>(std::char_traits<char>::length(name), 255));
  return s;
}

// The bound part shared by both listings: column lines (basic columns only
// when stat is given) and row lines for every row.
int bound_listing(vntenv *env, vntlp *lp, const int32_t *stat) {
  // A null stat lists violations of all columns, while a given stat restricts the column part to
  // basic ones; the row part ignores stat in both cases. The values of x are fetched before the
  // slacks because the slack fetch takes them as input.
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
    // Infinite bounds are recognised on the stored value and contribute 0, so they never enter a
    // difference. With bounds 0 and 3 and x = 3.5, U is 0.5 and L is -3.5, so v is 0.5; a value
    // strictly inside its bounds gives a negative v and is not listed.
    const double U = d->ub[j] < PROB_INFBOUND ? xj - qry_unscale_ub(d, j) : 0.0;
    const double L = d->lb[j] > -PROB_INFBOUND ? qry_unscale_lb(d, j) - xj : 0.0;
    const double v = std::max(L, U);
    // The threshold is tested on the user's value; the scaled one is only shown beside it. Columns
    // multiply by their factor and rows below divide by theirs: with a factor of 4, a violation of
    // 0.5 has the scaled value 2 for a column and 0.125 for a row.
    if (v > k_list_threshold) out.line(util_colname(env, d->colname, n, j), v, sc, v * cj);
  }
  for (int32_t i = 0; i < m; ++i) {
    // The range array may be absent, in which case 0 is passed as the range value.
    const double h = qual_row_violation(d->sense[i], s[size_t(i)], d->rngval ? d->rngval[i] : 0.0);
    if (h > k_list_threshold) out.line(row_label(env, d, i).c_str(), h, sc, h / qry_rowfac(d, i));
  }
  env_charge(env, 4 * uint64_t(n) + 4 * uint64_t(m) + 2);
  return 0;
}

// "Maximum <what> = %g" or the "unscaled (scaled)" pair; the labels keep
// their exact spacing.
void max_line(vntenv *env, bool scaled, const char *plain, const char *pair, double v, double vs) {
  // Both texts are used as printf formats: plain must take exactly one double and pair exactly
  // two, in the order unscaled, scaled.
  if (scaled) {
    msg_print(env->resch, pair, v, vs);
  } else {
    msg_print(env->resch, plain, v);
  }
}

void bound_line(vntenv *env, const qprimal_figures &f) {
  // The test is for exact zero, not for the listing threshold. A violation of 1e-12 therefore
  // still prints a maximum line here, although the listing shows no entry for it.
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
  // NaN marks a residual without a figure: the line is dropped and the report goes on with status
  // 0. If only the scaled figure is NaN, the plain one-value line is printed instead of the pair.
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
  // With equality rows only, or no rows at all, the slack line is left out.
  if (quality_has_inequality(lp))
    max_line(env, f.scaled, "Maximum |slack|                    = %g\n",
             "Max. unscaled (scaled) |slack|              = %g (%g)\n", f.abss.unscaled.max, f.abss.scaled.max);
}

int primal_report(vntenv *env, vntlp *lp) {
  // Report for solutions with a feasopt status: primal figures only, with no reduced costs or dual
  // values. The figures are computed before any output, so a failure there prints nothing; a later
  // failure in the residual step leaves the lines already written.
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
  // The listing of single columns and rows goes to the log channel and is skipped for a quadratic
  // problem, which gets only the maxima.
  if (!prob_is_qp(lp))
    if (int st = quality_print_rc_infeas(env, lp)) return st;
  // The two "no infeasibilities" lines come before any maximum. If only the reduced costs are
  // violated, the output is the line about bounds followed by the reduced-cost maximum; bound_line
  // is called only for a nonzero value so that its own message is not printed twice.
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

// "%-40s" or "%-46s" labels; objectives "%17.10e", others "%12.5e".
void table_obj(vntenv *env, int width, const char *label, double v) {
  msg_print(env->resch, "%-*s%17.10e\n", width, label, v);
}
void table_one(vntenv *env, int width, const char *label, double v) {
  msg_print(env->resch, "%-*s%12.5e\n", width, label, v);
}
void table_pair(vntenv *env, int width, const char *label, const qtriple &t) {
  msg_print(env->resch, "%-*s%12.5e %12.5e\n", width, label, t.total, t.max);
}

int qcp_report(vntenv *env, vntlp *lp) {
  qqcp_figures f;
  if (int st = quality_qcp_figures(env, lp, &f)) return st;
  // The width pads a label but does not cut it, so a label longer than this would push its numbers
  // out of the column. The longest one here has 43 characters.
  constexpr int w = 46;
  table_obj(env, w, "Primal objective", f.primal_obj);
  table_pair(env, w, "Primal norm |x| (Total, Max)", f.absx.unscaled);
  table_pair(env, w, "Primal error (Ax=b) (Total, Max)", f.res.unscaled);
  table_pair(env, w, "Primal error (x'Qx+dx=f) (Total, Max)", f.qcres);
  table_pair(env, w, "Primal x bound error (Total, Max)", f.viol_x.unscaled);
  table_pair(env, w, "Primal slack bound error (Total, Max)", f.viol_s.unscaled);
  table_pair(env, w, "Primal quad. slack bound error (Total, Max)", f.qcviol);
  table_one(env, w, "Primal normalized error (Ax=b) (Max)", f.norm_primal);
  return 0;
}

// Reached for a continuous solution with neither a feasopt nor a simplex status when the problem
// has no quadratic constraints. All figures are gathered first, so an error leaves no partial
// table.
int barrier_report(vntenv *env, vntlp *lp) {
  qbarrier_figures f;
  if (int st = quality_barrier_figures(env, lp, &f)) return st;
  constexpr int w = 40;
  table_obj(env, w, "Primal objective", f.primal_obj);
  table_obj(env, w, "Dual objective", f.dual_obj);
  table_one(env, w, "Duality gap", f.gap);
  table_one(env, w, "Complementarity (Total)", f.comp.total);
  table_pair(env, w, "Column complementarity (Total, Max)", f.comp_col);
  table_pair(env, w, "Row complementarity (Total, Max)", f.comp_row);
  table_pair(env, w, "Primal norm |x| (Total, Max)", f.absx.unscaled);
  table_pair(env, w, "Dual norm |rc| (Total, Max)", f.absd.unscaled);
  table_pair(env, w, "Primal error (Ax=b) (Total, Max)", f.res.unscaled);
  table_pair(env, w, "Dual error (A'pi+rc=c) (Total, Max)", f.dres.unscaled);
  table_pair(env, w, "Primal x bound error (Total, Max)", f.viol_x.unscaled);
  table_pair(env, w, "Primal slack bound error (Total, Max)", f.viol_s.unscaled);
  table_pair(env, w, "Dual pi bound error (Total, Max)", f.viol_pi.unscaled);
  table_pair(env, w, "Dual rc bound error (Total, Max)", f.viol_d.unscaled);
  table_one(env, w, "Primal normalized error (Ax=b) (Max)", f.norm_primal);
  table_one(env, w, "Dual normalized error (A'pi+rc=c) (Max)", f.norm_dual);
  return 0;
}

// The condition statistics of the MIP search after a block of the
// incumbent (nothing when no search collected them).
int kappa_block(vntenv *env, vntlp *lp) {
  const qualitykappahooks *h = quality_kappa_hooks();
  // The hook table and its report entry may each be null; both cases count as success with nothing
  // printed.
  return h && h->report ? h->report(env, lp) : 0;
}

int show_quality(vntenv *env, vntlp *lp, int soln) {
  // The call receives the address of lp and may replace the pointer, so everything below must use
  // lp as it stands after this line.
  if (!prob_resolve_query(&lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  if (prob_is_mip(lp)) {
    // A negative soln means the incumbent, otherwise it is a pool index. A missing incumbent is a
    // message, not an error, and the condition statistics still follow. A pool request goes on
    // even without an incumbent and gets no condition statistics.
    if (!qual_mip_has_incumbent(lp) && soln < 0) {
      msg_print(env->resch, "No incumbent solution exists.\n");
      return kappa_block(env, lp);
    }
    if (int st = quality_print_mip_solution(env, lp, soln)) return st;
    return soln < 0 ? kappa_block(env, lp) : 0;
  }
  if (!prob_has_solution(lp)) return k_no_solution;
  // The order of these tests decides the report: the feasopt status is checked first, then the
  // simplex statuses, and only what is left is split by the presence of quadratic constraints. The
  // soln argument plays no part for a continuous problem.
  if (prob_has_feasopt_status(lp)) return primal_report(env, lp);
  if (prob_has_lp_simplex_status(lp) || prob_has_qp_simplex_status(lp)) return simplex_report(env, lp);
  return prob_is_qcp(lp) ? qcp_report(env, lp) : barrier_report(env, lp);
}

}  // namespace

bool quality_report_scaled(vntlp *lp) {
  // For a quadratic problem the scaled figures depend on the existence of the KKT child, not on
  // the scaling of the problem's own data.
  if (prob_is_qp(lp)) return qual_kkt_child(lp) != nullptr;
  return qual_scaled(lp->lpdata);
}

bool quality_has_inequality(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  for (int32_t i = 0; i < d->nrows; ++i)
    if (d->sense[i] != 'E') return true;
  return false;
}

int quality_primal_figures(vntenv *env, vntlp *lp, bool scaled, qprimal_figures *f) {
  // The flag only records how the caller wants the figures printed; the measures below are called
  // the same way for either value.
  f->scaled = scaled;
  if (int st = quality_x(env, lp, nullptr, &f->absx, &f->viol_x)) return st;
  if (int st = quality_slack(env, lp, nullptr, &f->abss, &f->viol_s)) return st;
  // The worst violation over columns and rows together: 2e-7 on a column and 5e-6 on a row give
  // 5e-6. The scaled maximum is taken separately, so it can belong to a different column or row
  // than the unscaled one.
  f->infeas = std::max(f->viol_x.unscaled.max, f->viol_s.unscaled.max);
  f->infeas_scaled = std::max(f->viol_x.scaled.max, f->viol_s.scaled.max);
  return 0;
}

int quality_simplex_figures(vntenv *env, vntlp *lp, bool scaled, qsimplex_figures *f) {
  // Fills the primal part of the same structure first, then adds the dual side, where reduced
  // costs and row duals are merged into one dual infeasibility just as columns and slacks are for
  // the bounds.
  if (int st = quality_primal_figures(env, lp, scaled, f)) return st;
  if (int st = quality_reduced_cost(env, lp, &f->absd, &f->viol_d)) return st;
  if (int st = quality_pi(env, lp, &f->abspi, &f->viol_pi)) return st;
  f->dinfeas = std::max(f->viol_d.unscaled.max, f->viol_pi.unscaled.max);
  f->dinfeas_scaled = std::max(f->viol_d.scaled.max, f->viol_pi.scaled.max);
  return 0;
}

int quality_print_bound_infeas(vntenv *env, vntlp *lp) { return bound_listing(env, lp, nullptr); }

// Writes up to two listings on the log channel, first the bounds of basic columns and all rows,
// then the signs of reduced costs and row duals. It needs basis statuses, because the permitted
// sign of a reduced cost depends on the bound at which the column sits.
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
  // The query takes an inclusive index range, so an empty problem would ask for 0 to -1; the
  // guards here and for the rows avoid that call.
  if (n > 0)
    if (int st = prob_get_dj(env, lp, dj.data(), 0, n - 1)) return st;
  if (m > 0)
    if (int st = prob_get_pi(env, lp, pi.data(), 0, m - 1)) return st;
  const bool sc = qual_scaled(d);
  // Multiplying every reduced cost and dual by this factor lets the sign tests below use one
  // convention, that of a minimization.
  const double sg = qual_sigma(lp);
  listing out(env, sc ? "Reduced-cost infeasibilities--unscaled (scaled):\n" : "Reduced-cost infeasibilities:\n");
  uint64_t work = 5 * uint64_t(n) + 3 * uint64_t(m) + 2;
  for (int32_t j = 0; j < n; ++j) {
    // Basic columns are left to the bound listing. A fixed column cannot move either way, so a
    // reduced cost of any sign is acceptable and it is skipped.
    if (stat[j] == VSTAT_BASIC || d->ub[j] - d->lb[j] < k_list_threshold) continue;
    const double sd = sg * dj[size_t(j)];
    // At the lower bound a negative sd is a violation, at the upper bound a positive one, and for
    // any other nonbasic status every nonzero value counts. For sd = -0.2 this gives 0.2 at lower,
    // -0.2 (not listed) at upper and 0.2 otherwise.
    const double v = stat[j] == VSTAT_LOWER ? -sd : stat[j] == VSTAT_UPPER ? sd : std::fabs(sd);
    // Reduced costs scale the opposite way to column values, so the column factor divides here,
    // and the row factor multiplies the duals below.
    if (v > k_list_threshold) out.line(util_colname(env, d->colname, n, j), v, sc, v / qry_colfac(d, j));
  }
  // A ranged row is judged by its range column: at its upper bound like an
  // 'L' row, otherwise like a 'G' row.
  std::vector<char> at_upper(size_t(m), 0);
  if (d->ncolsext > n) {
    // Columns from n up to ncolsext are the range columns. The first matrix entry of each names
    // its row, so it must have one, and stat must reach to ncolsext. Rows without a range column
    // keep 0.
    for (int32_t j = n; j < d->ncolsext; ++j) at_upper[size_t(d->matind[d->matbeg[j]])] = stat[j] == VSTAT_UPPER;
    work += 2 * uint64_t(m) + 2 * uint64_t(d->ncolsext - n) + 2;
  }
  for (int32_t i = 0; i < m; ++i) {
    const char se = d->sense[i];
    if (se == 'E') continue;
    const double sp = sg * pi[size_t(i)];
    // An 'L' row is violated by a positive sp and a 'G' row by a negative one: sp = 0.3 is listed
    // for 'L' but gives -0.3 for 'G'. Equality rows were skipped above because their dual may have
    // either sign.
    const double v = se == 'L' ? sp : se == 'G' ? -sp : at_upper[size_t(i)] ? sp : -sp;
    if (v > k_list_threshold) out.line(row_label(env, d, i).c_str(), v, sc, v * qry_rowfac(d, i));
  }
  env_charge(env, work);
  return 0;
}

int quality_qcp_figures(vntenv *env, vntlp *lp, qqcp_figures *f) {
  if (int st = quality_x(env, lp, nullptr, &f->absx, &f->viol_x)) return st;
  if (int st = quality_slack(env, lp, nullptr, &f->abss, &f->viol_s)) return st;
  if (int st = quality_qc_slack(env, lp, nullptr, &f->qcabs, &f->qcviol)) return st;
  if (int st = quality_primal_residual(env, lp, nullptr, &f->res)) return st;
  // The objective call also delivers a gap and a dual objective; the QCP table shows neither, so
  // they land in locals and only the primal objective is kept.
  double gap = 0.0, dual = 0.0;
  if (int st = quality_objective_gap(env, lp, false, &gap, &f->primal_obj, &dual)) return st;
  if (int st = quality_normalized_residuals(env, lp, &f->norm_primal, nullptr)) return st;
  return quality_qc_residual(env, lp, nullptr, &f->qcres);
}

// Collects the primal and dual measures for the barrier table. The first failing measure ends the
// collection with its status, so the structure is complete only when 0 is returned.
int quality_barrier_figures(vntenv *env, vntlp *lp, qbarrier_figures *f) {
  if (int st = quality_x(env, lp, nullptr, &f->absx, &f->viol_x)) return st;
  if (int st = quality_slack(env, lp, nullptr, &f->abss, &f->viol_s)) return st;
  if (int st = quality_reduced_cost(env, lp, &f->absd, &f->viol_d)) return st;
  if (int st = quality_pi(env, lp, &f->abspi, &f->viol_pi)) return st;
  if (int st = quality_primal_residual(env, lp, nullptr, &f->res)) return st;
  if (int st = quality_dual_residual(env, lp, &f->dres)) return st;
  if (int st = quality_comp_slack(env, lp, &f->comp, &f->comp_col, &f->comp_row)) return st;
  if (int st = quality_objective_gap(env, lp, true, &f->gap, &f->primal_obj, &f->dual_obj)) return st;
  return quality_normalized_residuals(env, lp, &f->norm_primal, &f->norm_dual);
}

int quality_mip_figures(vntenv *env, vntlp *lp, int soln, qmip_figures *f) {
  std::vector<double> x;
  if (soln >= 0) {
    if (int st = qual_fetch_pool_x(env, lp, soln, x)) return st;
  } else if (int st = qual_fetch_x(env, lp, nullptr, x)) {
    return st;
  }
  // Every measure gets this vector explicitly, so all the figures describe the same point, be it
  // the incumbent or a pool solution.
  const double *v = x.data();
  if (int st = quality_x(env, lp, v, &f->absx, &f->viol_x)) return st;
  if (int st = quality_primal_residual(env, lp, v, &f->res)) return st;
  // The slack measure delivers sizes as well as violations; the MIP report has no line for the
  // sizes, so they are dropped here.
  qpair abss;
  if (int st = quality_slack(env, lp, v, &abss, &f->viol_s)) return st;
  if (int st = quality_int_infeas(env, lp, v, &f->interr)) return st;
  // The objective is evaluated from the fetched x and so belongs to the same point as the error
  // figures.
  f->obj = pre_objective_from_x(lp, v, env_clock(env));
  // This flag and the indicator flag below tell the printer which optional figures were filled;
  // those figures must not be read while their flag is false.
  f->qcp = prob_is_qcp(lp) != 0;
  if (f->qcp) {
    qtriple qcabs;
    if (int st = quality_qc_residual(env, lp, v, &f->qcres)) return st;
    if (int st = quality_qc_slack(env, lp, v, &qcabs, &f->qcviol)) return st;
  }
  f->indicators = quality_ind_count(lp) > 0;
  if (f->indicators)
    if (int st = quality_indicator_infeas(env, lp, v, &f->indviol)) return st;
  return 0;
}

int quality_print_mip_solution(vntenv *env, vntlp *lp, int soln) {
  // Every measure runs before anything is printed.
  qmip_figures f;
  if (int st = quality_mip_figures(env, lp, soln, &f)) return st;
  if (soln < 0) {
    msg_print(env->resch, "Incumbent solution:\n");
  } else {
    char name[512] = "";
    int surplus = 0;
    // The name is queried before the heading is printed, so a failure leaves no output. The status
    // is negated, as for the dual residual in the simplex report, to mark it as already reported.
    if (int st = VNTgetsolnpoolsolnname(env, lp, name, int(sizeof name), &surplus, soln)) return -st;
    msg_print(env->resch, "Solution pool solution '%s' (of %d):\n", name, VNTgetsolnpoolnumsolns(env, lp));
  }
  // Quadratic constraints are tested first, so a problem that has them is labelled MIQCP even if
  // its objective is quadratic too.
  const char *k = f.qcp ? "MIQCP" : prob_is_qp(lp) ? "MIQP" : "MILP";
  auto obj = [&](const char *what, double v) {
    // The prefix is part of the padded label. The longest combination, MIQCP with the indicator
    // line, fills exactly 46 characters, so any longer text would shift its numbers.
    const std::string label = std::string(k) + what;
    msg_print(env->resch, "%-46s%17.10e\n", label.c_str(), v);
  };
  auto pair = [&](const char *what, const qtriple &t) {
    const std::string label = std::string(k) + what;
    msg_print(env->resch, "%-46s%12.5e %12.5e\n", label.c_str(), t.total, t.max);
  };
  obj(" objective", f.obj);
  pair(" solution norm |x| (Total, Max)", f.absx.unscaled);
  pair(" solution error (Ax=b) (Total, Max)", f.res.unscaled);
  if (f.qcp) pair(" solution error (x'Qx+dx=f) (Total, Max)", f.qcres);
  pair(" x bound error (Total, Max)", f.viol_x.unscaled);
  pair(" x integrality error (Total, Max)", f.interr);
  pair(" slack bound error (Total, Max)", f.viol_s.unscaled);
  if (f.qcp) pair(" quad. slack bound error (Total, Max)", f.qcviol);
  if (f.indicators) pair(" indicator slack bound error (Total, Max)", f.indviol);
  return 0;
}

extern "C" {

int VNTEshowquality(VNTCENVptr env, VNTCLPptr lp, int soln) {
  // The frame is set up before any check because every exit, including the one for an invalid
  // environment, returns through it.
  api_frame f(env);
  if (!prob_is_valid_env(env)) return f.ret(VNTERR_NO_ENVIRONMENT);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob(q)) return f.ret(st);
  // The report runs inside the frame, which receives its status, including the negated ones that
  // mark an error already reported.
  return f.run([&] { return show_quality(const_cast<vntenv *>(env), q, soln); });
}

}  // extern "C"
