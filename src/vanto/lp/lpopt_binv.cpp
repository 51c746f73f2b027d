// Rows and columns of the basis inverse and of the tableau, solves with the
// basis factor, the basis position of a variable, the objective offset and
// the installation of a partial basis. The factor works on the stored
// (scaled) data; every result is converted to user units here.
#include "lp/lpopt_binv.h"

#include <algorithm>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/param.h"
#include "base/util.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_starts.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "simplex/spx_workvec.h"

// Answers questions about the current basis by solving with its LU factor, and turns status lists
// into a starting basis. The C entry points open the handles and pass the work to core routines;
// those that solve first call lpopt_need_factor, which merges pending additions and vets the basis
// header. With row factors r and column factors c, a stored entry is the user's a_ij / (r_i *
// c_j), so inputs are divided by r and results are converted through lpopt_pos_to_user. Vectors
// are indexed either by row or by basis position, and the two orders must not be mixed: FTRAN goes
// from rows to positions, BTRAN from positions to rows.
int32_t lpopt_logical_row(const vntlp *lp, int32_t h) {
  const lpdata *d = lp->lpdata;
  if (h < d->ncols) return -1;
  if (h < d->ncolsext) return d->matind[d->matbeg[h]];
  if (h < d->ncolsslack) return d->slackrow[h - d->ncolsext];
  // The dual simplex keeps the rows of its artificial columns in its own
  // state (the slack list's entries past the slacks are not written); the
  // primal simplex and the pivoting entries add theirs to the slack list.
  const dualstate *ds = lp->dual;
  // Offset past the slacks. With ncolsslack = 10 and nart = 3, h = 12 reads artrow[2] and h = 13
  // gives -1.
  const int64_t k = int64_t(h) - d->ncolsslack;
  if (ds && ds->artrow && ds->nart > 0) return k < ds->nart ? ds->artrow[k] : -1;
  return h < d->ncolsused ? d->slackrow[h - d->ncolsext] : -1;
}

// A logical column is a unit vector in stored form too, so its column factor is in effect 1/r_i
// and its multiplier r_i. A stored 8 becomes 2 for a column with factor 4, but 32 for the slack of
// a row with factor 4. Needs an h that lpopt_logical_row can resolve, because the row is used as
// an index.
double lpopt_pos_to_user(const vntlp *lp, int32_t h) {
  const lpdata *d = lp->lpdata;
  if (h < d->ncolsext) return 1.0 / qry_colfac(d, h);
  return qry_rowfac(d, lpopt_logical_row(lp, h));
}

int lpopt_need_factor(vntenv *env, vntlp *lp) {
  // Must come first: merging can change the row count that the factor is compared with.
  if (int st = prob_complete(env, lp)) return st;
  const lpdata *d = lp->lpdata;
  if (!prob_has_factor(lp) || qry_factor_dim(lp->factor) != d->nrows || !lp->soln || !lp->soln->basishead)
    return VNTERR_NO_LU_FACTOR;
  for (int32_t p = 0; p < d->nrows; ++p) {
    const int32_t h = lp->soln->basishead[p];
    // A logical variable without a row would later give -1 as an index into the row factors, so
    // such a header is refused here and the solves need no test of their own.
    if (h < 0 || (h >= d->ncols && lpopt_logical_row(lp, h) < 0)) return VNTERR_NO_LU_FACTOR;
  }
  return 0;
}

namespace {

// Sparse FTRAN of the packed stored column a into x (by basis position),
// each entry multiplied by f and converted to user units.
void sparse_ftran_to_user(vntenv *env, vntlp *lp, const packedvec &a, double *x, double f) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows;
  const int32_t *head = lp->soln->basishead;
  // At least one element, so that data() has storage to point to even when the problem has no
  // rows.
  std::vector<int> ind(static_cast<size_t>(std::max(m, 1)));
  std::vector<double> val(static_cast<size_t>(std::max(m, 1)), 0.0);
  workvec w{m, 0, ind.data(), val.data()};
  detclock *clock = env_clock(env);
  lu_visit(static_cast<lufactor_base *>(lp->factor), [&](auto *F) { lu_ftran_sparse(F, &w, &a, clock); });
  // The sparse result names only its nonzero positions; the rest of the caller's array has to be
  // cleared here.
  for (int32_t p = 0; p < m; ++p) x[p] = 0.0;
  auto put = [&](int p) { x[p] = val[size_t(p)] * f * lpopt_pos_to_user(lp, head[p]); };
  // A negative count means the index list doesn't describe the result, so each position is read
  // from the dense values.
  if (w.count < 0) {
    for (int p = 0; p < m; ++p) put(p);
  } else {
    for (int k = 0; k < w.count; ++k) put(w.ind[k]);
  }
  // Charges m for the clearing plus 3 per converted position, or 5 with row scaling: m = 100 and
  // 10 nonzeros unscaled cost 100 + 30 + 2 = 132.
  env_charge(env, uint64_t(m) + uint64_t(w.count < 0 ? m : w.count) * (d->rowscale ? 5 : 3) + 2);
}

// Dense FTRAN of the stored right-hand side a (by row) into x (by basis
// position), each entry then multiplied by f and converted to user units.
void ftran_to_user(vntenv *env, vntlp *lp, const std::vector<double> &a, double *x, double f) {
  const lpdata *d = lp->lpdata;
  const int32_t *head = lp->soln->basishead;
  qry_factor_ftran(lp->factor, x, a.data(), env_clock(env));
  for (int32_t p = 0; p < d->nrows; ++p) x[p] *= f * lpopt_pos_to_user(lp, head[p]);
  env_charge(env, uint64_t(d->nrows) * (d->rowscale ? 5 : 3) + 2);
}

// Row p of B^-1 in stored units by row, not divided by the row factors: the
// BTRAN of the unit vector of position p with the value that converts its
// basic variable to user units.
void stored_inverse_row(vntenv *env, vntlp *lp, int p, std::vector<double> &w) {
  const int m = lp->lpdata->nrows;
  // One multiplier serves the whole row, since each entry of row p belongs to the same basic
  // variable.
  const double c = lpopt_pos_to_user(lp, lp->soln->basishead[p]);
  std::vector<int> ind(static_cast<size_t>(std::max(m, 1)));
  std::vector<double> val(static_cast<size_t>(std::max(m, 1)));
  packedvec row{0, ind.data(), val.data()};
  lu_visit(static_cast<lufactor_base *>(lp->factor), [&](auto *F) { lu_btran_unit(F, &row, p, env_clock(env)); });
  // Clears what an earlier use left in w, then scatters the packed row into it.
  w.assign(static_cast<size_t>(m), 0.0);
  for (int k = 0; k < row.len; ++k) w[size_t(row.ind[k])] = c * row.val[k];
  env_charge(env, uint64_t(m) + 2 * uint64_t(row.len) + 1);
}

}  // namespace

int lpopt_basis_inverse_row(vntenv *env, vntlp *lp, int p, double *y) {
  if (int st = lpopt_need_factor(env, lp)) return st;
  const lpdata *d = lp->lpdata;
  std::vector<double> w;
  stored_inverse_row(env, lp, p, w);
  // Completes the conversion that stored_inverse_row leaves open; the division differs by row,
  // unlike the multiplier already applied.
  for (int32_t i = 0; i < d->nrows; ++i) y[i] = w[size_t(i)] / qry_rowfac(d, i);
  env_charge(env, uint64_t(d->nrows) * (d->rowscale ? 4 : 3) + 2);
  return 0;
}

// The caller guarantees 0 <= i < nrows; i is used as an index unchecked. The user's unit vector of
// row i is 1/r_i in stored units, so a row factor of 4 puts 0.25 into the solve.
int lpopt_binvcol_core(vntenv *env, vntlp *lp, int i, double *x) {
  if (int st = lpopt_need_factor(env, lp)) return st;
  int row = i;
  double v = 1.0 / qry_rowfac(lp->lpdata, i);
  sparse_ftran_to_user(env, lp, packedvec{1, &row, &v}, x, 1.0);
  return 0;
}

int lpopt_binvacol_core(vntenv *env, vntlp *lp, int j, double *x, const char *fname) {
  int st = env_check_handles(env, nullptr);
  if (!st && !prob_is_valid(lp)) st = VNTERR_NO_PROBLEM;
  if (!st) st = lpopt_need_factor(env, lp);
  // lpdata is read only after the handle, problem and factor checks have passed; the tests of st
  // below keep the null d from being used.
  const lpdata *d = st ? nullptr : lp->lpdata;
  // Negative j counts rows from -1: with 3 rows, -1 is row 0 and -3 is row 2. The 64-bit negation
  // keeps the comparison free of 32-bit limits.
  if (!st && (j >= d->ncols || j < -int64_t(d->nrows))) {
    util_check_range(env, fname, j, j, -int64_t(d->nrows), d->ncols);
    st = VNTERR_INDEX_RANGE;
  }
  if (!st) {
    std::vector<int> ind;
    std::vector<double> val;
    double f;
    if (j >= 0) {
      ind.assign(d->matind + d->matbeg[j], d->matind + d->matbeg[j] + d->matcnt[j]);
      val.assign(d->matval + d->matbeg[j], d->matval + d->matbeg[j] + d->matcnt[j]);
      // The stored column carries a division by its own factor; multiplying the solution by c_j
      // undoes it, as the solve is linear.
      f = qry_colfac(d, j);
    } else {
      ind.push_back(-j - 1);
      val.push_back(1.0);
      f = 1.0 / qry_rowfac(d, -j - 1);
    }
    sparse_ftran_to_user(env, lp, packedvec{int(ind.size()), ind.data(), val.data()}, x, f);
    return 0;
  }
  // Reporting needs a usable environment, so the handle is tested again before err_report gets it.
  if (env_check_handles(env, nullptr) == 0) err_report(env, &st);
  return -st;
}

int lpopt_binvarow_core(vntenv *env, vntlp *lp, int p, double *z) {
  if (int st = lpopt_need_factor(env, lp)) return st;
  const lpdata *d = lp->lpdata;
  std::vector<double> y;
  // The row is used without division by the row factors: the stored matrix entries already contain
  // 1/r_i, and dividing again would scale twice. Only the column factor is left to undo, below.
  stored_inverse_row(env, lp, p, y);
  const int32_t *stat = lp->soln->varstat;
  uint64_t work = 2 * uint64_t(d->nrows) + 2;
  for (int32_t k = 0; k < d->ncols; ++k) {
    double s = 0;
    // Basic columns need no product: their tableau entries are 0, except 1 for the variable basic
    // at p, which is set after the loop.
    if (stat[k] != VSTAT_BASIC) {
      for (int64_t e = d->matbeg[k]; e < d->matbeg[k] + d->matcnt[k]; ++e) s += y[size_t(d->matind[e])] * d->matval[e];
      work += 3 * uint64_t(d->matcnt[k]) + 1;
    }
    z[k] = s * qry_colfac(d, k);
  }
  const int32_t h = lp->soln->basishead[p];
  // When a logical variable is basic at p, no structural column gets the 1 and the basic ones all
  // stay 0.
  if (h < d->ncols) z[h] = 1.0;
  env_charge(env, work + uint64_t(d->ncols) * (d->colscale ? 5 : 3) + 2);
  return 0;
}

// Needs a basis header but no factor. Naming both a row and a column is an error; if both are
// negative, the search finds nothing and ends in VNTERR_INDEX_NOT_BASIC.
int lpopt_getijrow_core(vntenv *env, vntlp *lp, int i, int j, int *pos) {
  if (int st = prob_complete(env, lp)) return st;
  *pos = -1;
  if (!prob_has_lp_simplex_status(lp) || !lp->soln->basishead) return VNTERR_NO_SOLN;
  const lpdata *d = lp->lpdata;
  if ((i >= 0 && j >= 0) || j >= d->ncols || i >= d->nrows) return VNTERR_INDEX_RANGE;
  const int32_t *head = lp->soln->basishead;
  for (int32_t p = 0; p < d->nrows; ++p) {
    const int32_t h = head[p];
    bool hit;
    // The test i >= 0 matters: lpopt_logical_row gives -1 for structural columns, which would
    // otherwise match i = -1. A range column or artificial of row i counts as a hit as well as its
    // slack, and the lowest position wins.
    if (j >= 0)
      hit = h == j;
    else
      hit = i >= 0 && lpopt_logical_row(lp, h) == i;
    if (hit) {
      env_charge(env, uint64_t(p + 1) * (j >= 0 ? 1 : 2));
      *pos = p;
      return 0;
    }
  }
  env_charge(env, uint64_t(d->nrows) * (j >= 0 ? 1 : 2) + 1);
  return VNTERR_INDEX_NOT_BASIC;
}

int lpopt_copypartialbase_core(vntenv *env, vntlp *lp, int rcnt, const int *rind, const int *rstat, int ccnt,
                               const int *cind, const int *cstat) {
  if (rcnt < 0 || ccnt < 0) return VNTERR_BAD_ARGUMENT;
  if ((rcnt > 0 && (!rind || !rstat)) || (ccnt > 0 && (!cind || !cstat))) return VNTERR_NULL_POINTER;
  if (int st = prob_complete(env, lp)) return st;
  const lpdata *d = lp->lpdata;
  // Indices are always checked (they index the status arrays below); the
  // data-check parameter adds the repeated-index and status checks.
  const bool full = param_get_intval(env, PRM_DATACHECK) != 0;
  // Both checkers take the same arguments, so the choice is made once and used for columns and
  // rows alike.
  auto check = full ? prob_check_index_list : prob_check_index_range;
  if (int st = check(env, 'c', d->ncols, ccnt, cind)) return st;
  if (full)
    if (int st = prob_check_basis_status(env, ccnt, cstat)) return st;
  if (int st = check(env, 'r', d->nrows, rcnt, rind)) return st;
  if (full)
    if (int st = prob_check_basis_status(env, rcnt, rstat)) return st;
  // -1 marks a column as unlisted until the loop below fills it. Rows start out basic, so two
  // empty lists give the all-logical basis.
  std::vector<int> cs(size_t(d->ncols), -1), rs(size_t(d->nrows), VSTAT_BASIC);
  // Without the full check a repeated index is accepted and its last status stands.
  for (int t = 0; t < ccnt; ++t) cs[size_t(cind[t])] = cstat[t];
  for (int32_t j = 0; j < d->ncols; ++j) {
    if (cs[size_t(j)] != -1) continue;
    // Bounds of magnitude 1e17 or more count as infinite: bounds -5 and 7 give lower, -1e20 and 7
    // give upper, -1e20 and 1e20 give free.
    cs[size_t(j)] = d->lb[j] > -1e17 ? VSTAT_LOWER : d->ub[j] < 1e17 ? VSTAT_UPPER : VSTAT_FREE;
  }
  for (int t = 0; t < rcnt; ++t) rs[size_t(rind[t])] = rstat[t];
  env_charge(env, 3 * (uint64_t(ccnt) + uint64_t(rcnt)) + 3 * uint64_t(d->ncols) + uint64_t(d->nrows) + 5);
  return lpopt_install_start(env, lp, cs.data(), rs.data(), nullptr, nullptr, nullptr, nullptr, LPSTART_USER);
}

namespace {

// The frame shared by the queries: handles and fixed-type redirection,
// then the null test of the result, then the body.
template <class Body> int binv_entry(VNTCENVptr env, VNTCLPptr lp, const void *out, Body body) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  // May redirect q to another problem, so the bodies must work on the e and q handed to them, not
  // on the caller's lp. A handle error outranks a null result pointer.
  if (int st = qry_open(e, &q, false, false)) return f.ret(st);
  if (!out) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] { return body(e, q); });
}

// Range check of a row or position argument naming the function.
int check_row(vntenv *env, vntlp *lp, const char *fname, int i) {
  return qry_range(env, fname, i, i, lp->lpdata->nrows) ? VNTERR_INDEX_RANGE : 0;
}

}  // namespace

extern "C" {

// Does not go through binv_entry, so head and x are passed on without a null test.
int VNTgetbhead(VNTCENVptr env, VNTCLPptr lp, int *head, double *x) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = qry_open(e, &q, false, true)) return f.ret(st);
  return f.run([&] { return lpopt_get_basis_head(e, q, head, x); });
}

int VNTbinvcol(VNTCENVptr env, VNTCLPptr lp, int i, double *x) {
  return binv_entry(env, lp, x, [&](vntenv *e, vntlp *q) {
    if (int st = check_row(e, q, "VNTbinvcol", i)) return st;
    return lpopt_binvcol_core(e, q, i, x);
  });
}

int VNTbinvrow(VNTCENVptr env, VNTCLPptr lp, int p, double *y) {
  return binv_entry(env, lp, y, [&](vntenv *e, vntlp *q) {
    if (int st = check_row(e, q, "VNTbinvrow", p)) return st;
    return lpopt_basis_inverse_row(e, q, p, y);
  });
}

int VNTbinvacol(VNTCENVptr env, VNTCLPptr lp, int j, double *x) {
  // No check_row here: negative j is valid, and the core does its own range check with the name
  // given.
  return binv_entry(env, lp, x, [&](vntenv *e, vntlp *q) { return lpopt_binvacol_core(e, q, j, x, "VNTbinvacol"); });
}

int VNTbinvarow(VNTCENVptr env, VNTCLPptr lp, int p, double *z) {
  return binv_entry(env, lp, z, [&](vntenv *e, vntlp *q) {
    if (int st = check_row(e, q, "VNTbinvarow", p)) return st;
    return lpopt_binvarow_core(e, q, p, z);
  });
}

int VNTftran(VNTCENVptr env, VNTCLPptr lp, double *x) {
  return binv_entry(env, lp, x, [&](vntenv *e, vntlp *q) {
    if (int st = lpopt_need_factor(e, q)) return st;
    const lpdata *d = q->lpdata;
    // x is both input by row and output by position, so the right-hand side is copied before the
    // solve overwrites it. The copy follows lpopt_need_factor because merging may change nrows.
    std::vector<double> a(x, x + d->nrows);
    for (int32_t i = 0; i < d->nrows; ++i) a[size_t(i)] /= qry_rowfac(d, i);
    ftran_to_user(e, q, a, x, 1.0);
    return 0;
  });
}

int VNTbtran(VNTCENVptr env, VNTCLPptr lp, double *y) {
  return binv_entry(env, lp, y, [&](vntenv *e, vntlp *q) {
    if (int st = lpopt_need_factor(e, q)) return st;
    const lpdata *d = q->lpdata;
    std::vector<double> c(y, y + d->nrows);
    // Mirror image of VNTftran: the position multipliers go on before the solve and the row
    // factors come off after it, because the transposed solve takes positions in and gives rows
    // out.
    for (int32_t p = 0; p < d->nrows; ++p) c[size_t(p)] *= lpopt_pos_to_user(q, q->soln->basishead[p]);
    qry_factor_btran(q->factor, y, c.data(), env_clock(e));
    for (int32_t i = 0; i < d->nrows; ++i) y[i] /= qry_rowfac(d, i);
    env_charge(e, 3 * uint64_t(d->nrows) + 1);
    return 0;
  });
}

int VNTgetijrow(VNTCENVptr env, VNTCLPptr lp, int i, int j, int *pos) {
  return binv_entry(env, lp, pos, [&](vntenv *e, vntlp *q) { return lpopt_getijrow_core(e, q, i, j, pos); });
}

int VNTgetobjoffset(VNTCENVptr env, VNTCLPptr lp, double *offset) {
  return binv_entry(env, lp, offset, [&](vntenv *e, vntlp *q) {
    // The offset needs neither basis nor factor, only the merged problem data.
    if (int st = prob_complete(e, q)) return st;
    *offset = q->lpdata->objoffset;
    return 0;
  });
}

int VNTcopypartialbase(VNTCENVptr env, VNTLPptr lp, int rcnt, const int *rind, const int *rstat, int ccnt,
                       const int *cind, const int *cstat) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  // Opens the problem for change, unlike the queries. lp itself may be redirected here, and the
  // lambda captures it by reference, so the core sees the new value.
  if (int st = qry_open_change(e, &lp, false)) return f.ret(st);
  return f.run([&] { return lpopt_copypartialbase_core(e, lp, rcnt, rind, rstat, ccnt, cind, cstat); });
}

}  // extern "C"
