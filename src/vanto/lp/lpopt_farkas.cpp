// Dual Farkas certificate, unbounded ray and row weights.
#include "lp/lpopt_farkas.h"

#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "lp/lpopt_binv.h"
#include "lp/lpopt_dual.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

namespace {

// Proof value of the multipliers y on the unscaled data: y'b minus the
// largest value y'Ax can take within the column bounds. Columns whose
// needed bound is infinite are skipped (warned once when not negligible).
double farkas_proof(vntenv *env, const lpdata *d, const double *y) {
  double proof = 0;
  for (int32_t i = 0; i < d->nrows; ++i) proof += y[i] * d->rhs[i];
  bool warned = false;
  uint64_t work = 4 * uint64_t(d->nrows) + 2;
  for (int32_t j = 0; j < d->ncolsext; ++j) {
    double s = 0;
    for (int64_t e = d->matbeg[j]; e < d->matbeg[j] + d->matcnt[j]; ++e) s += y[d->matind[e]] * d->matval[e];
    work += 3 * uint64_t(d->matcnt[j]) + 1;
    if (std::fabs(s) <= 1e-13) continue;
    // Subtracting the largest value of s*x needs the upper bound for a positive s and the lower
    // bound for a negative one. With bounds 1 and 3, s = 2 takes 6 off the proof, while s = -2
    // takes off -2 and so raises it by 2.
    const double bound = s > 0 ? d->ub[j] : d->lb[j];
    if (std::fabs(bound) >= PROB_INFBOUND) {
      if (std::fabs(s) > 1e-8 && !warned) {
        msg_print(env->warnch, "Warning in Dual Farkas: possible scaling problem\n");
        warned = true;
      }
      continue;
    }
    proof -= bound * s;
  }
  env_charge(env, work + 3 * uint64_t(d->ncolsext) + 1);
  return proof;
}

}  // namespace

// Row p of B^-1 gives multipliers whose combined row states the value of basic variable k. Above
// its upper bound the row already has the proving sign; below its lower bound it is negated. Signs
// are then clipped by row sense and the proof is taken last, so it measures exactly the
// multipliers handed back.
int lpopt_dual_farkas_row(vntenv *env, vntlp *lp, double *y, double *proof, int32_t k) {
  if (int st = lpopt_need_factor(env, lp)) return st;
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  int32_t p = 0;
  while (p < d->nrows && s->basishead[p] != k) ++p;
  env_charge(env, uint64_t(p) + 1);
  if (p == d->nrows) return VNTERR_NOT_DUAL_UNBOUNDED;
  std::vector<double> tmp;
  // The steps below need the multipliers even when only the proof is wanted, so a null y is
  // pointed at local storage that lives until the return.
  if (!y) {
    tmp.assign(size_t(d->nrows), 0.0);
    y = tmp.data();
  }
  if (int st = lpopt_basis_inverse_row(env, lp, p, y)) return st;
  // Orientation: a basic variable below its lower bound turns the row.
  const double l = k < d->ncolsext ? d->lb[k] : 0.0;
  // Slacks and artificials take 0 as their lower bound. With l = 0 and a basic value of -3 the row
  // is negated; with a value of 5 it stays as it is.
  if (l > s->xbasic[p]) {
    for (int32_t i = 0; i < d->nrows; ++i) y[i] = -y[i];
    env_charge(env, uint64_t(d->nrows) + 1);
  }
  // Multipliers of inequality rows may only have the sign that keeps the
  // slack's contribution on the right side.
  for (int32_t i = 0; i < d->nrows; ++i) {
    // For a row x <= 4 a multiplier of -1 gives -x >= -4, which holds at every feasible x; +1
    // would give no such bound, so it becomes 0. Rows of other senses keep either sign.
    if ((d->sense[i] == 'L' && y[i] > 0) || (d->sense[i] == 'G' && y[i] < 0)) y[i] = 0;
  }
  env_charge(env, 2 * uint64_t(d->nrows) + 1);
  if (proof) {
    const bool scaled = prob_is_scaled(lp);
    // The matrix is unscaled in place, so the problem itself changes for the length of the proof.
    // Nothing may return between this call and the rescaling below, or the data would no longer
    // match the factor.
    if (scaled) prob_unscale_matrix(lp, env_clock(env));
    *proof = farkas_proof(env, d, y);
    if (scaled) prob_scale_matrix(lp, env_clock(env));
  }
  return 0;
}

// After a primal run the ray is built from divvar, the entering variable that iterate recorded
// when no ratio blocked it. Basic variables get o times the solved column and a structural k gets
// -o, so that for a structural k the column's effect on the rows cancels: B(o*w) - o*a_k = 0.
int lpopt_unbounded_ray(vntenv *env, vntlp *lp, double *z) {
  if (lp->status != VNT_STAT_UNBOUNDED || !lp->soln) return VNTERR_NOT_UNBOUNDED;
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  if (s->method == 2) {
    // The dual simplex keeps the direction it ended with in its state (its
    // unbounded ends come from the primal clean-up, which proves them).
    const dualstate *ds = lp->dual;
    if (!ds || !ds->ray || ds->nray != d->ncols) return VNTERR_NO_SOLN;
    std::copy(ds->ray, ds->ray + d->ncols, z);
    env_charge(env, 3 * uint64_t(d->ncols) + 2);
    return 0;
  }
  int32_t k = s->divvar;
  int idiv, jdiv;
  if (int st = prob_get_ijdiv(env, lp, &idiv, &jdiv)) return st;
  if (k < 0 || k >= d->ncolsused) return VNTERR_NO_SOLN;
  // Only basic structurals and k are written below; every other nonbasic column stays put along
  // the ray and relies on this zero.
  for (int32_t j = 0; j < d->ncols; ++j) z[j] = 0;
  env_charge(env, uint64_t(d->ncols) + 1);
  std::vector<double> w(size_t(d->nrows), 0.0);
  double o;
  int st;
  if (k < d->ncols) {
    st = lpopt_binvacol_core(env, lp, k, w.data(), "VNTbinvacol");
    double dk = 0;
    if (!st) st = prob_get_dj(env, lp, &dk, k, k);
    // When minimising (objsen 1) with dk = -2 the product is negative, o is -1 and z[k] becomes
    // +1: the variable rises, which improves the objective.
    o = dk * d->objsen < 0 ? -1.0 : 1.0;
  } else if (k < d->ncolsext) {
    // A range column is identified by the row of its first entry; the column of B^-1 for that row
    // is used, and the sign of the row's dual sets the direction.
    const int32_t row = d->matind[d->matbeg[k]];
    st = lpopt_binvcol_core(env, lp, row, w.data());
    double pi = 0;
    if (!st) st = prob_get_pi(env, lp, &pi, row, row);
    o = pi * d->objsen > 0 ? 1.0 : -1.0;
  } else {
    st = lpopt_binvcol_core(env, lp, d->slackrow[k - d->ncolsext], w.data());
    // A slack can only grow from 0. With coefficient 1 the basic values then move by minus the
    // column of B^-1, hence o = -1; a negative coefficient reverses it.
    o = d->slackcoef[k - d->ncolsext] > 0 ? -1.0 : 1.0;
  }
  if (st) return st;
  for (int32_t p = 0; p < d->nrows; ++p) {
    const int32_t h = s->basishead[p];
    // Range, slack and artificial columns in the basis also move, but z has places for structural
    // columns only.
    if (h < d->ncols) z[h] = o * w[size_t(p)];
  }
  if (k < d->ncols) z[k] = -o;
  env_charge(env, uint64_t(d->ncols) + 2 * uint64_t(d->nrows) + 2);
  return 0;
}

namespace {

// Weight of a row whose slack would enter the basis: 1 plus the squared
// norm of the BTRAN of its entries on basic columns.
int weights_full(vntenv *env, vntlp *lp, int rcnt, const int64_t *begin, const int32_t *ind, const double *val,
                 double *weight) {
  const lpdata *d = lp->lpdata;
  const int32_t m = d->nrows, next = d->ncolsext;
  // Maps a column to its basis position, -1 when nonbasic, so each row entry finds its place in v
  // without a search of the head.
  std::vector<int32_t> map(size_t(next), -1);
  for (int32_t p = 0; p < m; ++p)
    if (lp->soln->basishead[p] < next) map[size_t(lp->soln->basishead[p])] = p;
  std::vector<double> v(size_t(m), 0.0), w(size_t(m), 0.0);
  env_charge(env, uint64_t(next) + 2 * uint64_t(m) + 3);
  for (int t = 0; t < rcnt; ++t) {
    for (int64_t e = begin[t]; e < begin[t + 1]; ++e) {
      const int32_t j = ind[e];
      // Entries on nonbasic columns and on slacks add nothing to this weight. Assignment, not
      // addition: if a column is repeated within a row, its last entry counts.
      if (j < next && map[size_t(j)] >= 0) v[size_t(map[size_t(j)])] = val[e] / qry_colfac(d, j);
    }
    qry_factor_btran(lp->factor, w.data(), v.data(), env_clock(env));
    double sum = 1;
    for (int32_t i = 0; i < m; ++i) {
      sum += w[size_t(i)] * w[size_t(i)];
      // Clearing v here lets the next row start from zeros without a new allocation. A solved w of
      // (0.5, 2) gives the weight 1 + 0.25 + 4 = 5.25.
      v[size_t(i)] = 0;
    }
    weight[t] = sum;
    env_charge(env, 3 * uint64_t(begin[t + 1] - begin[t]) + uint64_t(m) + 2);
  }
  env_charge(env, 3 * uint64_t(rcnt) + 1);
  return 0;
}

// Weight in slack space: 2 plus the squared entries on slacks, plus the
// squared norms of y = B^-T a_B and of the reduced row a - y'N over the
// nonbasic variables that can move.
int weights_slack_space(vntenv *env, vntlp *lp, int rcnt, const int64_t *begin, const int32_t *ind, const double *val,
                        double *weight) {
  const lpdata *d = lp->lpdata;
  const int32_t m = d->nrows, next = d->ncolsext, nv = d->ncolsslack;
  const int32_t *head = lp->soln->basishead, *stat = lp->soln->varstat;
  std::vector<double> a(size_t(nv), 0.0), vb(size_t(m), 0.0), y(size_t(m), 0.0);
  uint64_t work = 0;
  for (int t = 0; t < rcnt; ++t) {
    double w = 2;
    for (int64_t e = begin[t]; e < begin[t + 1]; ++e) {
      const int32_t j = ind[e];
      if (j < next)
        a[size_t(j)] = val[e] / qry_colfac(d, j);
      else
        w += val[e] * val[e];
    }
    for (int32_t p = 0; p < m; ++p) {
      const int32_t h = head[p];
      vb[size_t(p)] = h < next ? a[size_t(h)] : 0.0;
      // Moving the basic entries out of a leaves only the nonbasic part, so basic columns add 0 to
      // the sum below.
      if (h < next) a[size_t(h)] = 0;
    }
    qry_factor_btran(lp->factor, y.data(), vb.data(), env_clock(env));
    for (int32_t i = 0; i < m; ++i) w += y[size_t(i)] * y[size_t(i)];
    for (int32_t k = 0; k < nv; ++k) {
      double r = a[size_t(k)];
      if (stat[k] != VSTAT_BASIC) {
        // A nonbasic column whose bounds lie closer than 1e-10 skips the y'N term, and its own
        // entry is squared as given.
        if (k < next && d->ub[k] - d->lb[k] >= 1e-10) {
          for (int64_t e = d->matbeg[k]; e < d->matbeg[k] + d->matcnt[k]; ++e)
            r -= y[size_t(d->matind[e])] * d->matval[e];
          work += uint64_t(d->matcnt[k]);
        } else if (k >= next) {
          // Slack entries never went into a, so r starts at 0 here and becomes just minus y times
          // the slack's coefficient.
          r -= y[size_t(d->slackrow[k - next])] * d->slackcoef[k - next];
        }
      }
      w += r * r;
      a[size_t(k)] = 0;
    }
    weight[t] = w;
    work += 2 * uint64_t(nv) + 3 * uint64_t(m) + uint64_t(begin[t + 1] - begin[t]);
  }
  env_charge(env, work + 1);
  return 0;
}

}  // namespace

// Each check runs only while st is still 0, so the first failure is the one reported, and later
// checks may rely on what earlier ones established.
int lpopt_get_weight_core(vntenv *env, vntlp *lp, int rcnt, const int64_t *begin, const int32_t *ind, const double *val,
                          double *weight, int method) {
  int st = env_check_handles(env, lp);
  if (!st && !lp) st = VNTERR_NO_PROBLEM;
  if (!st) st = prob_complete(env, lp);
  if (!st && rcnt < 0) st = VNTERR_BAD_ARGUMENT;
  // This comes before the null checks, so a call with no rows succeeds with a warning even when
  // its arrays are null.
  if (!st && rcnt == 0) {
    msg_print(env->warnch, "Warning:  No weights computed.\n");
    return 0;
  }
  if (!st && (!begin || !ind || !val || !weight)) st = VNTERR_NULL_POINTER;
  if (!st && method != 2 && method != 3) st = VNTERR_PRIIND;
  if (!st) st = lpopt_need_factor(env, lp);
  if (!st && (!lp->soln->varstat)) st = VNTERR_NO_LU_FACTOR;
  if (!st) {
    // The begins must run forward from 0 and every index must name a
    // structural, range or slack column: they index the arrays above.
    for (int t = 0; t < rcnt && !st; ++t)
      if (begin[t] < 0 || begin[t + 1] < begin[t]) st = VNTERR_INDEX_RANGE;
    if (!st && begin[0] != 0) st = VNTERR_INDEX_RANGE;
    if (!st) st = prob_check_index_range(env, 'c', lp->lpdata->ncolsslack, begin[rcnt], ind);
    // The row values enter every weight: NaN is refused whatever the data
    // check says.
    if (!st) st = prob_check_doubles(env, begin[rcnt], val);
  }
  if (!st) {
    st = method == 2 ? weights_full(env, lp, rcnt, begin, ind, val, weight)
                     : weights_slack_space(env, lp, rcnt, begin, ind, val, weight);
    if (!st) return 0;
  }
  if (env_check_handles(env, nullptr) == 0) err_report(env, &st);
  return -st;
}

extern "C" {

int VNTdualfarkas(VNTCENVptr env, VNTCLPptr lp, double *y, double *proof_p) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob(q)) return f.ret(st);
  return f.run([&] {
    if (int st = prob_complete(e, q)) return st;
    if (!q->soln || q->soln->method != 2 || q->status != VNT_STAT_INFEASIBLE) return VNTERR_NOT_DUAL_UNBOUNDED;
    if (prob_is_qp(q)) return VNTERR_NOT_FOR_QP;
    if (prob_is_qcp(q)) return VNTERR_NOT_FOR_QCP;
    const int32_t k = q->soln->divvar;
    // The range test on k must precede the read of varstat[k]. A k that is not basic has no row of
    // B^-1 to take.
    if (k < 0 || k >= q->lpdata->ncolsused || !q->soln->varstat || q->soln->varstat[k] != VSTAT_BASIC)
      return VNTERR_NOT_DUAL_UNBOUNDED;
    return lpopt_dual_farkas_row(e, q, y, proof_p, k);
  });
}

int VNTgetray(VNTCENVptr env, VNTCLPptr lp, double *z) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = qry_open(e, &q, false, true)) return f.ret(st);
  if (!z) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] { return lpopt_unbounded_ray(e, q, z); });
}

int VNTgetweight(VNTCENVptr env, VNTCLPptr lp, int rcnt, const int *rmatbeg, const int *rmatind, const double *rmatval,
                 double *weight, int dpriind) {
  api_frame f(env);
  int64_t *wide = nullptr;
  int st = 0;
  // The core takes 64-bit begins, so the rcnt + 1 ints are copied into a widened array owned by
  // this function and freed once the core is done. Without rows or begins no copy is made, and the
  // core receives null and decides the outcome.
  if (rcnt > 0 && rmatbeg) st = mem_widen_ints(&wide, rmatbeg, int64_t(rcnt) + 1);
  if (st) return f.ret(st);
  st = lpopt_get_weight_core(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), rcnt, rcnt > 0 ? wide : nullptr,
                             rmatind, rmatval, weight, dpriind);
  mem_free(&wide);
  return f.ret(st);
}

int VNTLgetweight(VNTCENVptr env, VNTCLPptr lp, VNTDIM rcnt, const VNTLONG *rmatbeg, const VNTDIM *rmatind,
                  const double *rmatval, double *weight, VNTINT dpriind) {
  api_frame f(env);
  return f.ret(lpopt_get_weight_core(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), rcnt,
                                     reinterpret_cast<const int64_t *>(rmatbeg), rmatind, rmatval, weight, dpriind));
}

}  // extern "C"
