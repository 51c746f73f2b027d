// The start of the QP crossover: from an interior primal-dual point of a QP
// (its start values) a basis of the QP's rows is chosen by the distances of
// the columns to their bounds relative to their reduced costs, lifted to a
// complementary basis of the KKT problem, factored and checked; the
// nonbasic columns get statuses, those left between their bounds become
// superbasic, and bounds and costs are shifted so that the start is
// feasible within tolerance. A start that fails any step falls back to the
// slack basis once; a start that cannot be evaluated is refused, and the
// QP simplex then starts from its ordinary basis.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "factor/lu_driver.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "factor/lu_update.h"
#include "factor/lu_view.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "qp/qp_cross.h"
#include "qp/qp_factor.h"
#include "qp/qp_kernel.h"
#include "qp/qp_simplex.h"
#include "qp/qp_store.h"
#include "simplex/spx_sbset.h"

namespace {

constexpr int NO_BASIS = ERR_NOT_BUILT;
constexpr int SEVERELY_INFEASIBLE = ERR_REPORT_INFEASIBLE;
constexpr double BASIC_RATIO = 0.001;

// The QP's simplex columns: structural 0..n-1, range n..R-1, slack R..T-1
// and one artificial per row at T + r (used only while a basis is chosen).
struct qpcols {
  const lpdata *d;
  int n, m, R, T;
  explicit qpcols(const vntlp *lp) : d(lp->lpdata), n(d->ncols), m(d->nrows), R(d->ncolsext), T(d->ncolsslack) {}
  int total() const { return T + m; }
  int row_of(int j) const {
    if (j < n) return -1;
    if (j < R) return d->matcnt[j] > 0 ? d->matind[d->matbeg[j]] : -1;
    if (j < T) return d->slackrow[j - R];
    return j - T;
  }
  bool fixed(int j) const { return j < R && d->ub[j] - d->lb[j] < 1e-10; }
};

// A factor of chosen QP columns in the basis builder's mode, on the QP's
// own view with one artificial unit column per row after the slacks.
struct qpfactor {
  vntenv *env;
  lu_lpview view{};
  std::vector<int32_t> xrow;
  std::vector<double> xcoef;
  explicit qpfactor(vntenv *e, const vntlp *lp, const qpcols &q) : env(e) {
    const int ns = q.T - q.R;
    xrow.resize(size_t(ns + q.m) + 1);
    xcoef.resize(size_t(ns + q.m) + 1);
    lu_view_set_matrix_own_slacks(lp, &view, xrow.data(), xcoef.data());
    for (int r = 0; r < q.m; ++r) xrow[size_t(ns + r)] = r, xcoef[size_t(ns + r)] = 1.0;
  }
  ~qpfactor() {
    if (view.factor) lu_free_factor(&view);
  }
  int factor(int count, const int *cand, int *chosen, int *covered, double threshold, double tol, const int *rowmask) {
    if (!view.factor)
      if (int st = lu_prepare_factor(env, &view)) return st;
    return lu_factor_columns(env, &view, count, cand, chosen, covered, threshold, tol, rowmask);
  }
};

// Completes a list of candidate columns of the QP to m columns that a
// factorization accepts: the candidates without pivots are dropped, a
// crash over the candidate order covers rows, then slacks and artificial
// columns fill the uncovered rows. 0 with marks of exactly the listed
// columns, 9001 when no basis results, 1001.
int qp_complete_basis(vntenv *env, const vntlp *lp, const qpcols &q, const int *order, std::vector<int> &list,
                      std::vector<int> &marks) {
  const int m = q.m, T = q.T;
  const lpdata *d = q.d;
  if (m == 0) {
    std::fill(marks.begin(), marks.end(), 0);
    return 0;
  }
  std::vector<int> chosen(size_t(m) + 1), covered(size_t(m) + 1), count(size_t(m) + 1), dropped(size_t(q.total()) + 1);
  std::vector<double> thresh(size_t(m) + 1);
  qpfactor f(env, lp, q);
  const double markowitz = std::max(0.1, lp->work ? lp->work->tol : env->gen->EPMRK);
  double tol = 0.01;
  const double floor_tol = 1e-11;
  std::vector<char> mark(size_t(q.total()), 0);
  for (int j : list) mark[size_t(j)] = 1;
  bool done = false;
  for (int pass = 0; pass < 10 && !done; ++pass) {
    int st = list.empty()
                 ? LU_STATUS_REPAIRED
                 : f.factor(int(list.size()), list.data(), chosen.data(), covered.data(), markowitz, tol, nullptr);
    if (list.empty()) std::fill(covered.begin(), covered.end(), 0);
    if (st != 0 && st != LU_STATUS_REPAIRED) return st == VNTERR_NO_MEMORY ? VNTERR_NO_MEMORY : NO_BASIS;
    if (st == 0 && int(list.size()) == m) {
      done = true;
      break;
    }
    tol = std::max(floor_tol, tol / 10);
    for (int r = 0; r < m; ++r) count[size_t(r)] = 0, thresh[size_t(r)] = 0.0;
    std::vector<int> kept;
    for (size_t p = 0; p < list.size(); ++p) {
      const int j = list[p];
      if (!chosen[p]) {
        mark[size_t(j)] = 0;
        if (j < T) dropped[size_t(j)] = 1;
        continue;
      }
      kept.push_back(j);
      if (j < q.R) {
        for (int64_t e = d->matbeg[j]; e < d->matbeg[j] + d->matcnt[j]; ++e) ++count[size_t(d->matind[e])];
      } else {
        const int r = q.row_of(j);
        thresh[size_t(r)] = 1e75;
        ++count[size_t(r)];
      }
    }
    list.swap(kept);
    auto take = [&](int j, int r) {
      mark[size_t(j)] = 1;
      list.push_back(j);
      covered[size_t(r)] = 1;
    };
    if (pass == 0) {
      // Crash over the candidate order.
      for (int v = 0; v < T && int(list.size()) < m; ++v) {
        const int j = order[v];
        if (mark[size_t(j)] || dropped[size_t(j)]) continue;
        if ((j < q.n || j >= q.R) && q.fixed(j)) continue;
        if (j >= q.R) {
          const int r = q.row_of(j);
          if (r >= 0 && !covered[size_t(r)]) {
            take(j, r);
            thresh[size_t(r)] = 0.01 * 1e75;
            ++count[size_t(r)];
          }
          continue;
        }
        int best = -1;
        double bv = 0.99;
        for (int64_t e = d->matbeg[j]; e < d->matbeg[j] + d->matcnt[j]; ++e) {
          const int r = d->matind[e];
          const double a = std::fabs(d->matval[e]);
          if (!covered[size_t(r)] && count[size_t(r)] == 0 && a > bv) bv = a, best = r;
        }
        if (best < 0) {
          bv = 1e-10;
          bool reject = false;
          for (int64_t e = d->matbeg[j]; e < d->matbeg[j] + d->matcnt[j]; ++e) {
            const int r = d->matind[e];
            const double a = std::fabs(d->matval[e]);
            if (covered[size_t(r)] && a > thresh[size_t(r)]) reject = true;
            if (!covered[size_t(r)] && a > bv) bv = a, best = r;
          }
          if (reject) best = -1;
        }
        if (best < 0) continue;
        take(j, best);
        thresh[size_t(best)] = 0.01 * bv;
        for (int64_t e = d->matbeg[j]; e < d->matbeg[j] + d->matcnt[j]; ++e) ++count[size_t(d->matind[e])];
      }
    } else {
      for (int j = q.R; j < T && int(list.size()) < m; ++j) {
        const int r = q.row_of(j);
        if (!covered[size_t(r)] && !mark[size_t(j)]) take(j, r);
      }
    }
    for (int r = 0; r < m && int(list.size()) < m; ++r)
      if (!covered[size_t(r)]) take(T + r, r);
  }
  if (!done) return NO_BASIS;
  std::fill(marks.begin(), marks.end(), 0);
  for (int j : list) marks[size_t(j)] = 1;
  detclock_charge(env_clock(env), 4 * uint64_t(q.total()) + 1);
  return 0;
}

// Marks of the slack basis: each row's range or slack column, or its
// artificial column.
void qp_slack_basis_marks(const qpcols &q, std::vector<int> &marks) {
  std::fill(marks.begin(), marks.end(), 0);
  std::vector<char> has(size_t(q.m) + 1, 0);
  for (int j = q.n; j < q.T; ++j) {
    const int r = q.row_of(j);
    if (r >= 0 && !has[size_t(r)]) marks[size_t(j)] = 1, has[size_t(r)] = 1;
  }
  for (int r = 0; r < q.m; ++r)
    if (!has[size_t(r)]) marks[size_t(q.T + r)] = 1;
}

// The KKT basis of the marks: a marked QP column's primal KKT column is
// basic, else its reduced cost; a row without a marked column has its
// slack's reduced cost basic; all row duals are basic.
void qp_kkt_basis_from_marks(vntlp *kkt, const qpcols &q, const std::vector<int> &marks) {
  const kktlayout *k = qp_kkt_layout(kkt);
  qpsimplexstate *s = kkt->qpsimplex;
  lpsoln *sol = kkt->soln;
  const int N = kkt->lpdata->ncols, R = kkt->lpdata->nrows, E = k->firstrc;
  int32_t *stat = sol->varstat;
  for (int c = 0; c < N; ++c) stat[c] = QP_FREE;
  std::vector<char> row(size_t(q.m) + 1, 0);
  for (int j = 0; j < q.total(); ++j) {
    if (!marks[size_t(j)]) continue;
    if (j < q.n) {
      stat[j] = QP_BASIC;
    } else if (const int r = q.row_of(j); r >= 0) {
      row[size_t(r)] = 1;
    }
  }
  for (int j = 0; j < q.n; ++j)
    if (stat[j] != QP_BASIC) stat[E + j] = QP_BASIC;
  for (int r = 0; r < q.m; ++r) stat[row[size_t(r)] ? q.n + r : E + q.n + r] = QP_BASIC;
  for (int c = k->nprimal; c < E; ++c) stat[c] = QP_BASIC;
  int pos = 0;
  for (int c = 0; c < N; ++c) {
    s->bpos[c] = -1;
    if (stat[c] == QP_BASIC && pos < R) sol->basishead[pos] = c, s->bpos[c] = pos++;
  }
  s->openpair = -1;
}

// Basic values of the current statuses (superbasics at their values).
void basic_values(vntenv *env, vntlp *kkt, std::vector<double> &rhs) {
  detclock *clock = env_clock(env);
  qp_basic_rhs(kkt, rhs.data(), clock);
  lu_visit(kkt->factor, [&](auto *F) { lu_ftran_dense(F, kkt->soln->xbasic, rhs.data(), clock); });
}

// The basic solution of the current statuses (superbasics at their values)
// against the point's basic values: their relative distance (relative when
// the point's norm is at least 0.001), the largest primal and dual
// infeasibility at 1e-6 and the relative residual. 0 or 1001.
int qp_evaluate_start_basis(vntenv *env, vntlp *kkt, const double *interior, std::vector<double> &work, double *dist,
                            double *pinf, double *dinf, double *res, double inorm) {
  detclock *clock = env_clock(env);
  const int R = kkt->lpdata->nrows;
  basic_values(env, kkt, work);
  std::vector<double> diff(size_t(R) + 1);
  for (int i = 0; i < R; ++i) diff[size_t(i)] = interior[i] - kkt->soln->xbasic[i];
  *dist = qp_norm2(R, diff.data(), clock);
  if (inorm >= 1e-3) *dist /= inorm;
  qp_crossover_set_basic_limits(kkt, 0, R - 1, clock);
  qp_kkt_max_infeasibilities(env, kkt, pinf, dinf, 1e-6);
  return qp_kkt_residual_norm(env, kkt, res);
}

// Statuses of the nonbasic columns and the superbasic set from the point,
// and the evaluation of the start. 0, 9001 (refused), 9022, 1001.
int qp_crossover_start_point(vntenv *env, vntlp *lp, vntlp *kkt, const std::vector<double> &pt,
                             std::vector<double> &work) {
  const kktlayout *k = qp_kkt_layout(kkt);
  qpsimplexstate *s = kkt->qpsimplex;
  lpsoln *sol = kkt->soln;
  const int P = k->nprimal, E = k->firstrc, R = kkt->lpdata->nrows;
  int32_t *stat = sol->varstat;
  const double t = env->gen->SCAIND == -1 ? 1e-10 : 1e-6;
  const bool quiet = lp->probtype == PROBTYPE_NODEQP;
  for (int c = 0; c < P; ++c) {
    const double v = pt[size_t(c)], lb = s->wlb[c], ub = s->wub[c];
    if (stat[c] == QP_BASIC) {
      stat[E + c] = QP_FREE;
      continue;
    }
    const bool upper_nearer = ub - v <= v - lb;
    const double bound = upper_nearer ? ub : lb;
    double dist = upper_nearer ? ub - v : v - lb;
    if (bound <= -QP_INF || bound >= QP_INF) dist = std::fabs(v);
    const bool lfin = lb > -QP_INF, ufin = ub < QP_INF;
    if (std::fabs(dist) <= t && lfin) {
      stat[c] = ufin && ((lb == ub && pt[size_t(E + c)] < 0) || ub - v < v - lb) ? QP_AT_UPPER : QP_AT_LOWER;
    } else if (std::fabs(dist) <= t && ufin) {
      stat[c] = QP_AT_UPPER;
    } else if (!lfin && !ufin) {
      stat[c] = QP_FREE;
    } else if (std::fabs(dist) <= t) {
      stat[c] = QP_FREE;
    } else if (v >= lb && v <= ub) {
      stat[c] = QP_FREE;
    } else {
      const double viol = v < lb ? lb - v : v - ub;
      if (viol >= 1.0) {
        if (!quiet) {
          msg_print(env->warnch, "Warning: severely infeasible primal variable! ");
          msg_print(env->warnch, "Pinfeas = %11.3e\n", viol);
        }
        return SEVERELY_INFEASIBLE;
      }
      stat[c] = v < lb ? QP_AT_LOWER : QP_AT_UPPER;
    }
  }
  sbset *sb = sol->sbcols;
  if (!sb) return VNTERR_NO_MEMORY;
  detclock *clock = env_clock(env);
  spx_sbset_clear(sb, clock);
  for (int c = E; c < E + P; ++c)
    if (stat[c] != QP_BASIC && std::fabs(pt[size_t(c)]) > env->gen->EPRHS)
      if (int st = spx_sbset_put(sb, c, clock, pt[size_t(c)])) return st;
  for (int c = 0; c < P; ++c) {
    if (stat[c] != QP_FREE) continue;
    if (s->wlb[c] > -QP_INF || s->wub[c] < QP_INF || std::fabs(pt[size_t(c)]) > t)
      if (int st = spx_sbset_put(sb, c, clock, std::clamp(pt[size_t(c)], -1e17, 1e17))) return st;
  }
  // Evaluation: the basic solution of these statuses against the point.
  std::vector<double> interior(size_t(R) + 1);
  for (int i = 0; i < R; ++i) interior[size_t(i)] = pt[size_t(sol->basishead[i])];
  const double inorm = qp_norm2(R, interior.data(), clock);
  double dist = 0, pinf = 0, dinf = 0, res = 0;
  if (int st = qp_evaluate_start_basis(env, kkt, interior.data(), work, &dist, &pinf, &dinf, &res, inorm)) return st;
  if (dist > 1 || pinf > 1 || dinf > 1 || res > 1) return NO_BASIS;
  return 0;
}

// Ratio of basic-likelihood per QP column and the candidate order.
void order_columns(vntenv *env, const vntlp *lp, const vntlp *kkt, const qpcols &q, const std::vector<double> &pt,
                   std::vector<int> &order, std::vector<double> &ratio) {
  const kktlayout *k = qp_kkt_layout(kkt);
  const lpdata *kd = kkt->lpdata;
  const bool scaled = prob_is_scaled(kkt) && kd->colscale && kd->rowscale;
  const int n = q.n, E = k->firstrc;
  const int32_t *cls = lp->work ? lp->work->colclass : nullptr;
  auto is_fixed = [&](int j) { return cls ? cls[j] == SPX_CLASS_FIXED : q.fixed(j); };
  for (int j = 0; j < q.T; ++j) {
    ratio[size_t(j)] = 0.0;
    if (is_fixed(j)) continue;
    double num, den;
    if (j < n) {
      const double x = pt[size_t(j)], lb = kd->lb[j], ub = kd->ub[j];
      num = (lb <= -QP_INF && ub >= QP_INF) ? std::fabs(x) : std::fabs(std::min(x - lb, ub - x));
      den = std::fabs(pt[size_t(E + j)]);
      if (scaled) num /= kd->colscale[j], den *= kd->colscale[j];
    } else {
      const int r = q.row_of(j);
      if (r < 0) continue;
      num = std::fabs(pt[size_t(n + r)]);
      den = std::fabs(pt[size_t(E + n + r)]);
      if (scaled) den /= kd->rowscale[r], num *= kd->rowscale[r];
    }
    ratio[size_t(j)] = num == 0.0 ? 0.0 : den == 0.0 ? num : num / den;
  }
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.begin() + q.T,
                   [&](int a, int b) { return ratio[size_t(a)] > ratio[size_t(b)]; });
  detclock_charge(env_clock(env), 6 * uint64_t(q.T) + 1);
}

// Independence flags of the Q columns: by the diagonal for a diagonal Q,
// else by the pivots of an LDL' factor of s Q (each Q position read at its
// factor position). 0 or the factor's failure.
int independent_q_columns(vntenv *env, vntlp *lp, std::vector<char> &indep) {
  qpdata *qp = lp->qp;
  const qmatrix *Q = qp->qmat;
  const int nq = Q->nqcols;
  bool diagonal = Q->diagonly != 0;
  if (!diagonal) {
    diagonal = true;
    for (int i = 0; i < nq && diagonal; ++i) {
      const int j = Q->qcols[i];
      diagonal = Q->qcnt[j] == 0 || (Q->qcnt[j] == 1 && Q->qind[Q->qbeg[j]] == j);
    }
  }
  if (diagonal) {
    double M = 0.0;
    for (int i = 0; i < nq; ++i) M = std::max(M, std::fabs(Q->qdiag[Q->qcols[i]]));
    for (int i = 0; i < nq; ++i) indep[size_t(Q->qcols[i])] = M > 0 && std::fabs(Q->qdiag[Q->qcols[i]]) >= 1e-13 * M;
    return 0;
  }
  const int sense = lp->lpdata->objsen < 0 ? -1 : 1;
  detclock *clock = env_clock(env);
  if (!qp->qfac)
    if (int st = qp_factor_q(env, qp, sense)) return st;
  qfactor *qf = qp->qfac;
  const int dim = qf->dim;
  std::vector<double> piv(size_t(dim) + 1), vals(size_t(dim) + 1);
  std::vector<int32_t> rows(size_t(dim) + 1);
  double M = 0.0;
  for (int p = 0; p < dim; ++p) {
    int32_t cnt = 0;
    qp_source_factor_column(qf, p, &cnt, rows.data(), vals.data(), clock);
    piv[size_t(p)] = cnt > 0 ? vals[0] : 0.0;
    M = std::max(M, std::fabs(piv[size_t(p)]));
  }
  for (int i = 0; i < nq && i < dim; ++i)
    indep[size_t(Q->qcols[i])] = std::fabs(piv[size_t(qf->iorder[i])]) > 1e-13 * M;
  qp_free_qfactor(&qp->qfac, clock);
  return 0;
}

// Factors the KKT basis and checks its condition: 0, 9002 (singular or
// ill-conditioned) or an error.
int factor_and_check(vntenv *env, vntlp *kkt) {
  int st = qp_factor_kkt_basis(env, kkt);
  if (st) return st;
  double kappa = 0.0;
  st = lu_estimate_condition(env, kkt, &kappa, env_clock(env));
  if (st) return st;
  return kappa > 1e17 ? LU_STATUS_REPAIRED : 0;
}

}  // namespace

void qp_kkt_interior_point(vntenv *env, const vntlp *lp, const vntlp *kkt, double *pt, detclock *clock) {
  (void)env;
  const kktlayout *k = qp_kkt_layout(kkt);
  const lpdata *d = lp->lpdata, *kd = kkt->lpdata;
  const lpbasis *b = lp->basis;
  const int n = k->n, m = k->m, P = k->nprimal, E = k->firstrc, N = kd->ncols;
  for (int c = 0; c < N; ++c) pt[c] = 0.0;
  for (int j = 0; j < n; ++j) {
    pt[j] = b->xstart[j];
    pt[E + j] = b->djstart ? b->djstart[j] : 0.0;
  }
  for (int i = 0; i < m; ++i) {
    // Row i reads A x + sigma t = b. The stored slack is b - A x ('L',
    // 'E'), A x - b ('G', sigma -1, negated when stored) or A x - b ('R'):
    // t is the stored slack, negated on a ranged row whose range column
    // enters with +1.
    const int64_t p = kd->matbeg[n + i];
    const double sigma = kd->matcnt[n + i] > 0 ? (kd->matval[p] < 0 ? -1.0 : 1.0) : 1.0;
    const double slack = b->slackstart ? b->slackstart[i] : 0.0;
    pt[n + i] = d->sense[i] == 'R' ? -sigma * slack : slack;
    const double y = b->pistart[i];
    pt[P + i] = y;
    // The slack's reduced cost that its dual row asks for: sigma y + d = 0.
    pt[E + n + i] = -sigma * y;
  }
  if (prob_is_scaled(kkt) && kd->colscale)
    for (int c = 0; c < N; ++c) pt[c] *= kd->colscale[c];
  // A fixed column sits at its value.
  for (int j = 0; j < n; ++j)
    if (kd->lb[j] == kd->ub[j]) pt[j] = kd->lb[j];
  detclock_charge(clock, 2 * uint64_t(N) + 1);
}

int qp_build_crossover_basis(vntenv *env, vntlp *lp, vntlp *kkt) {
  detclock *clock = env_clock(env);
  prob_unscale(env, lp);
  if (!lp->basis || !lp->basis->xstart || !lp->basis->pistart) return NO_BASIS;
  if (int st = prob_work_create(lp, lp->lpdata->ncolsslack + lp->lpdata->nrows, 0.1)) return st;
  struct work_guard {
    vntlp *lp;
    ~work_guard() { prob_free_work(lp); }
  } wg{lp};
  if (int st = spx_classify_bounds(env, lp, lp->work->colclass)) return st;
  const qpcols q(lp);
  const int n = q.n, m = q.m;
  const kktlayout *k = qp_kkt_layout(kkt);
  qpsimplexstate *s = kkt->qpsimplex;
  lpsoln *sol = kkt->soln;
  const int N = kkt->lpdata->ncols, R = kkt->lpdata->nrows;
  std::vector<int> order(size_t(q.total())), marks(size_t(q.total()), 0);
  std::vector<double> ratio(size_t(q.total()), 0.0), pt(size_t(N) + 1), work(size_t(R) + 1);
  // 3.-4.
  qp_kkt_interior_point(env, lp, kkt, pt.data(), clock);
  order_columns(env, lp, kkt, q, pt, order, ratio);
  // 5.
  const qmatrix *Q = lp->qp->qmat;
  const int nq = Q ? Q->nqcols : 0;
  bool listed = false;
  if (nq >= m && Q) {
    std::vector<char> indep(size_t(n) + 1, 0);
    if (int st = independent_q_columns(env, lp, indep)) return st;
    // 6.-7.
    int kcount = 0;
    for (int v = 0; v < q.T; ++v) {
      const int j = order[size_t(v)];
      if (j >= n) continue;
      if (ratio[size_t(j)] < BASIC_RATIO) break;
      ++kcount;
    }
    auto try_candidates = [&](int limit) {
      std::vector<int> cand;
      int seen = 0;
      for (int v = 0; v < q.T && seen < limit; ++v) {
        const int j = order[size_t(v)];
        if (j >= n) continue;
        ++seen;
        if (indep[size_t(j)]) cand.push_back(j);
      }
      if (int(cand.size()) < m) return false;
      qpfactor f(env, lp, q);
      std::vector<int> chosen(cand.size() + 1), covered(size_t(m) + 1), mask(size_t(m) + 1, 1);
      const int st = f.factor(int(cand.size()), cand.data(), chosen.data(), covered.data(), 0.1, 1e-8, mask.data());
      if (st != 0 && st != LU_STATUS_REPAIRED) return false;
      for (int r = 0; r < m; ++r)
        if (!covered[size_t(r)]) return false;
      for (size_t p = 0; p < cand.size(); ++p)
        if (chosen[p]) marks[size_t(cand[p])] = 1;
      for (int v = 0; v < q.T; ++v) {
        const int j = order[size_t(v)];
        if (ratio[size_t(j)] < BASIC_RATIO) break;
        if (j >= n) marks[size_t(j)] = 1;
      }
      return true;
    };
    listed = try_candidates(kcount);
    if (!listed && kcount < n + m && (n + m) - kcount < 3 * kcount / 2) listed = try_candidates(q.T);
  }
  if (!listed) {
    // 8.
    std::vector<int> list;
    for (int v = 0; v < q.T && int(list.size()) < m; ++v) {
      const int j = order[size_t(v)];
      if (ratio[size_t(j)] < 1.0) break;
      list.push_back(j);
    }
    const int st = qp_complete_basis(env, lp, q, order.data(), list, marks);
    if (st == VNTERR_NO_MEMORY) return st;
    if (st) qp_slack_basis_marks(q, marks);
  }
  // 9.-10.
  sol->crossppush = sol->crosspexch = sol->crossdpush = sol->crossdexch = 0;
  qp_kkt_basis_from_marks(kkt, q, marks);
  int st = factor_and_check(env, kkt);
  bool slack = false;
  auto to_slack = [&]() {
    slack = true;
    qp_slack_basis_marks(q, marks);
    qp_kkt_basis_from_marks(kkt, q, marks);
    const int fs = factor_and_check(env, kkt);
    return fs == LU_STATUS_REPAIRED ? QP_BASIS_SINGULAR : fs;
  };
  if (st == LU_STATUS_REPAIRED) st = to_slack();
  if (st) return st;
  // 11.
  st = qp_crossover_start_point(env, lp, kkt, pt, work);
  if (st == NO_BASIS && !slack) {
    st = to_slack();
    if (st == 0) st = qp_crossover_start_point(env, lp, kkt, pt, work);
  }
  if (st == NO_BASIS && lp->probtype != PROBTYPE_NODEQP)
    msg_print(env->warnch, "Warning: failed to build an initial basis for crossover...\n");
  if (st) return st;
  // 12.
  qp_crossover_set_basic_limits(kkt, 0, R - 1, clock);
  double pinf = 0.0, dinf = 0.0;
  qp_kkt_max_infeasibilities(env, kkt, &pinf, &dinf, 1e-10);
  const int E = k->firstrc;
  // 13. Bounds moved to the basic values that violate them.
  if (std::fabs(pinf) > env->gen->EPRHS)
    for (int i = 0; i < R; ++i) {
      const int c = sol->basishead[i];
      if (c >= E) continue;
      const double v = sol->xbasic[i];
      if (sol->blb[i] > -QP_INF && sol->blb[i] > v) {
        sol->blb[i] = v;
        s->wlb[c] = v;
        ++s->perturb.nshift;
      } else if (sol->bub[i] < QP_INF && sol->bub[i] < v) {
        sol->bub[i] = v;
        s->wub[c] = v;
        ++s->perturb.nshift;
      }
    }
  // 14. Costs moved so that the basic reduced costs have their signs.
  if (std::fabs(dinf) > env->gen->EPOPT) {
    const double U = s->shifttol;
    for (int i = 0; i < R; ++i) {
      const int c = sol->basishead[i];
      if (!qp_is_reduced_cost(k, c)) continue;
      const int p = c - E, row = k->m + p;
      const double v = sol->xbasic[i], S = std::max(10 * U, std::fabs(v));
      const int ps = sol->varstat[p];
      if (ps == QP_AT_LOWER && v < -U) {
        s->wrhs[row] += S, sol->xbasic[i] += S;
        if (kkt->work) kkt->work->objoffset -= 0.5 * S * s->wlb[p];
        ++s->perturb.nshift;
      } else if (ps == QP_AT_UPPER && v > U) {
        s->wrhs[row] -= S, sol->xbasic[i] -= S;
        if (kkt->work) kkt->work->objoffset += 0.5 * S * s->wub[p];
        ++s->perturb.nshift;
      } else if (ps == QP_FREE && std::fabs(v) > U) {
        s->wrhs[row] -= v, sol->xbasic[i] = 0.0;
        ++s->perturb.nshift;
      }
    }
  }
  detclock_charge(clock, 4 * uint64_t(N) + 2 * uint64_t(R) + 1);
  return 0;
}
