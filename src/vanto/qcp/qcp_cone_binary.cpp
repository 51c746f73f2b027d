// Quadratic constraints (and a quadratic objective) over binary columns
// rewritten with x^2 = x before they become cones: squares turn linear, and
// a part with products that fails the convexity check gains d·x^2 - d·x on
// every column (zero on binary points, a head column's included), d found
// by bisection between a scaled-norm and a row-sum (diagonally dominant)
// perturbation.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "cholesky/chol_factor.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_api.h"
#include "qcp/qcp_cone.h"
#include "qcp/qcp_oa.h"
#include "vanto/vanto.h"

namespace {

constexpr double ZERO_TERM = 1e-13;

bool is_binary(const vntlp *lp, const double *lb, const double *ub, int32_t j) {
  const char *ctype = lp->lpdata->ctype;
  if (!ctype) return false;
  return ctype[j] == 'B' || (ctype[j] == 'I' && lb[j] == 0.0 && ub[j] == 1.0);
}

qconstr *new_record(int32_t lin, int64_t quad) {
  auto *q = static_cast<qconstr *>(mem_calloc(1, sizeof(qconstr)));
  if (!q) return nullptr;
  if (qcp_init_record(q, lin, quad) != 0) qcp_free_record(&q);
  return q;
}

// Adds (j, v) to the linear part of r, merging on the same column through
// posmap (column -> position, -1 for none).
void add_linear(qconstr *r, int32_t *posmap, int32_t j, double v) {
  if (posmap[j] >= 0) {
    r->linval[posmap[j]] += v;
  } else {
    posmap[j] = r->linnzcnt;
    r->linind[r->linnzcnt] = j, r->linval[r->linnzcnt] = v, r->linnzcnt++;
  }
}

// Drops linear terms of magnitude at most 1e-13 and resets posmap.
void finish_linear(qconstr *r, int32_t *posmap) {
  int32_t w = 0;
  for (int32_t k = 0; k < r->linnzcnt; ++k) {
    posmap[r->linind[k]] = -1;
    if (std::fabs(r->linval[k]) <= ZERO_TERM) continue;
    r->linind[w] = r->linind[k], r->linval[w] = r->linval[k], ++w;
  }
  r->linnzcnt = w;
}

// Replaces copy t by r.
void replace(coneconv *conv, int32_t t, qconstr *r, int *changed) {
  qcp_free_record(&conv->qccopy[t]);
  conv->qccopy[t] = r;
  *changed = 1;
}

// The quadratic part d_s x_s^2 (slot columns) plus the product terms of q.
qconstr *perturbed(const qconstr *q, const int32_t *slotcol, int32_t nslots, const double *d, int32_t lincap) {
  qconstr *r = new_record(lincap, q->quadnzcnt + nslots);
  if (!r) return nullptr;
  int64_t nq = 0;
  for (int32_t s = 0; s < nslots; ++s)
    if (std::fabs(d[s]) > ZERO_TERM) r->quadrow[nq] = r->quadcol[nq] = slotcol[s], r->quadval[nq++] = d[s];
  for (int64_t k = 0; k < q->quadnzcnt; ++k)
    if (q->quadrow[k] != q->quadcol[k] && std::fabs(q->quadval[k]) > ZERO_TERM)
      r->quadrow[nq] = q->quadrow[k], r->quadcol[nq] = q->quadcol[k], r->quadval[nq++] = q->quadval[k];
  r->quadnzcnt = nq;
  r->linnzcnt = 0;
  r->rhs = q->rhs;
  r->sense = 'L';
  return r;
}

int squares_only(vntlp *lp, coneconv *conv, int32_t t, int isobjective, int32_t *posmap, int *changed) {
  qconstr *q = conv->qccopy[t];
  const double g = lp->lpdata->objsen == -1 ? -1.0 : 1.0;
  if (isobjective) {
    for (int64_t k = 0; k < q->quadnzcnt; ++k) conv->linshift[q->quadcol[k]] += q->quadval[k] * g;
    qconstr *r = new_record(0, 0);
    if (!r) return VNTERR_NO_MEMORY;
    replace(conv, t, r, changed);
    return 0;
  }
  qconstr *r = new_record(q->linnzcnt + int32_t(q->quadnzcnt), 0);
  if (!r) return VNTERR_NO_MEMORY;
  r->linnzcnt = 0;
  for (int64_t k = 0; k < q->quadnzcnt; ++k) add_linear(r, posmap, q->quadcol[k], q->quadval[k]);
  for (int32_t k = 0; k < q->linnzcnt; ++k) add_linear(r, posmap, q->linind[k], q->linval[k]);
  finish_linear(r, posmap);
  r->rhs = q->rhs;
  r->sense = 'L';
  replace(conv, t, r, changed);
  return 0;
}

}  // namespace

int qcp_binary_convexify(vntenv *env, vntlp *lp, const double *lb, const double *ub, coneconv *conv, int32_t t,
                         int isobjective, int allsquares, int conesok, int32_t *posmap, int *changed) {
  *changed = 0;
  qconstr *q = conv->qccopy[t];
  const int32_t ncols = lp->lpdata->ncols;
  for (int64_t k = 0; k < q->quadnzcnt; ++k)
    if (!is_binary(lp, lb, ub, q->quadrow[k]) || !is_binary(lp, lb, ub, q->quadcol[k])) return 0;
  if (allsquares) return squares_only(lp, conv, t, isobjective, posmap, changed);

  const int flag = conesok && q->linnzcnt == 0 && q->rhs == 0.0 && !isobjective;
  int ok = 0;
  if (int st = qcp_check_convex(env, q, ncols, flag, 1.0, &ok)) return st;
  if (ok) return 0;
  // Slots in factor order, every binary column of the copy. A head or a
  // rotated partner kept out of the perturbation would keep its negative
  // square while the others' squares turn into linear terms: the rewritten
  // copy, no longer free of linear terms, could not pass as a cone and
  // fails the check. So such a column is perturbed too, and the trial
  // copies are checked as the rewritten one will be, without the head.
  const int32_t n = q->qdim;
  mem_array<int32_t> slotcol(n, true);
  if (!slotcol.p) return VNTERR_NO_MEMORY;
  bool head = false;
  for (int32_t p = 0; p < n; ++p) {
    head = head || (flag && q->pivotmap && q->pivotmap[q->factor->perm[p]] != n);
    slotcol[p] = q->factorcol[p];
  }
  const int trialflag = head ? 0 : flag;
  mem_array<double> R(n, true), S(n, true), d(n, true);
  if (!R.p || !S.p || !d.p) return VNTERR_NO_MEMORY;
  for (int32_t s = 0; s < n; ++s) posmap[slotcol[s]] = s;
  for (int64_t k = 0; k < q->quadnzcnt; ++k) {
    const int32_t a = q->quadrow[k], b = q->quadcol[k];
    if (a == b) continue;
    const double c = q->quadval[k];
    R[posmap[a]] += std::fabs(c), S[posmap[a]] += c * c;
    R[posmap[b]] += std::fabs(c), S[posmap[b]] += c * c;
  }
  for (int32_t s = 0; s < n; ++s) S[s] = std::sqrt(S[s]);
  double F = 0.0;
  for (int64_t k = 0; k < q->quadnzcnt; ++k) {
    const int32_t a = q->quadrow[k], b = q->quadcol[k];
    if (a == b) continue;
    const double c = q->quadval[k];
    F = std::max(F, c * c / (S[posmap[a]] * S[posmap[b]]));
  }
  for (int32_t s = 0; s < n; ++s) posmap[slotcol[s]] = -1;
  F = std::sqrt(F);
  for (int32_t s = 0; s < n; ++s) S[s] *= F, R[s] *= 1.0000000001;
  detclock_charge(env_clock(env), 4 * uint64_t(q->quadnzcnt) + 4 * uint64_t(n));

  // Bisection on K: K = 1 (row sums) makes the matrix diagonally dominant.
  double lower = 0.0, J = 1.0;
  for (int step = 0; step < 10; ++step) {
    const double K = (lower + J) / 2;
    for (int32_t s = 0; s < n; ++s) d[s] = K * R[s] + (1 - K) * S[s];
    qconstr *trial = perturbed(q, slotcol.p, n, d.p, 0);
    if (!trial) return VNTERR_NO_MEMORY;
    int st = qcp_normalize(trial, 0, env_clock(env));
    int pass = 0;
    if (st == 0) st = qcp_check_convex(env, trial, ncols, trialflag, 1.0, &pass);
    qcp_free_record(&trial);
    if (st != 0) return st;
    if (pass)
      J = K;
    else
      lower = K;
  }
  for (int32_t s = 0; s < n; ++s) d[s] = J * R[s] + (1 - J) * S[s];

  const double g = lp->lpdata->objsen == -1 ? -1.0 : 1.0;
  qconstr *r = perturbed(q, slotcol.p, n, d.p, isobjective ? 0 : n + int32_t(q->quadnzcnt) + q->linnzcnt);
  if (!r) return VNTERR_NO_MEMORY;
  if (isobjective) {
    for (int32_t s = 0; s < n; ++s) conv->linshift[slotcol[s]] -= d[s] * g;
    for (int64_t k = 0; k < q->quadnzcnt; ++k)
      if (q->quadrow[k] == q->quadcol[k]) conv->linshift[q->quadcol[k]] += q->quadval[k] * g;
  } else {
    for (int32_t s = 0; s < n; ++s) add_linear(r, posmap, slotcol[s], -d[s]);
    for (int64_t k = 0; k < q->quadnzcnt; ++k)
      if (q->quadrow[k] == q->quadcol[k]) add_linear(r, posmap, q->quadcol[k], q->quadval[k]);
    for (int32_t k = 0; k < q->linnzcnt; ++k) add_linear(r, posmap, q->linind[k], q->linval[k]);
    finish_linear(r, posmap);
  }
  if (int st = qcp_normalize(r, 0, env_clock(env))) {
    qcp_free_record(&r);
    return st;
  }
  replace(conv, t, r, changed);
  return 0;
}

namespace {

// A copy of constraint t rewritten over binary columns, with its name.
struct rewritten {
  int32_t t;
  qconstr *rec;
  std::string name;
};

// The rewritten constraints back into lp in place of their originals: a
// copy left without quadratic terms becomes a linear row, the others
// quadratic constraints in less-or-equal form.
int install(vntenv *env, vntlp *lp, std::vector<rewritten> &done) {
  for (auto it = done.rbegin(); it != done.rend(); ++it)
    if (int st = VNTdelqconstrs(env, lp, it->t, it->t)) return st;
  for (const rewritten &w : done) {
    const qconstr *q = w.rec;
    const char *name = w.name.c_str();
    int st;
    if (q->quadnzcnt == 0) {
      const char sense = 'L';
      const int beg = 0;
      char *names[1] = {const_cast<char *>(name)};
      st = VNTaddrows(env, lp, 0, 1, q->linnzcnt, &q->rhs, &sense, &beg, q->linind, q->linval, nullptr, names);
    } else {
      st = qcp_add_one(env, lp, q->linnzcnt, q->quadnzcnt, q->rhs, 'L', q->linind, q->linval, q->quadrow, q->quadcol,
                       q->quadval, name);
    }
    if (st) return st;
  }
  return 0;
}

}  // namespace

int qcp_repair_binary_constraints(vntenv *env, vntlp *lp, int *changed) {
  *changed = 0;
  const int32_t nq = qcp_count(env, lp);
  if (nq == 0) return 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  coneconv *conv = nullptr;
  if (int st = qcp_create_coneconv(&conv, nq, n)) return st;
  mem_array<double> work(n, true);
  mem_array<int32_t> posmap(n, true);
  int st = work.p && posmap.p ? 0 : VNTERR_NO_MEMORY;
  for (int32_t j = 0; j < n && st == 0; ++j) posmap[j] = -1;
  std::vector<rewritten> done;
  try {
    // BARDISPLAY off around the factorizations of the convexity checks.
    const int32_t display = env->bar->BARDISPLAY;
    env->bar->BARDISPLAY = 0;
    for (int32_t t = 0; t < nq && st == 0; ++t) {
      const qconstr *orig = lp->qc->records[t];
      if (orig->quadnzcnt == 0 || qcp_oa_form(orig, d->lb, true) != QCP_OA_NONCONVEX) continue;
      bool binary = true, squares = true;
      for (int64_t k = 0; k < orig->quadnzcnt; ++k) {
        binary = binary && is_binary(lp, d->lb, d->ub, orig->quadrow[k]) &&
                 is_binary(lp, d->lb, d->ub, orig->quadcol[k]);
        squares = squares && orig->quadrow[k] == orig->quadcol[k];
      }
      if (!binary) continue;
      st = qcp_copy_constraint_le(lp, 0, nullptr, nullptr, &conv->qccopy[t], t, work.p, env_clock(env));
      int ch = 0;
      if (st == 0) st = qcp_binary_convexify(env, lp, d->lb, d->ub, conv, t, 0, squares ? 1 : 0, 0, posmap.p, &ch);
      if (st == 0 && ch) {
        done.push_back({t, conv->qccopy[t], qcp_get_name(env, lp, t)});
        conv->qccopy[t] = nullptr;
      }
    }
    env->bar->BARDISPLAY = display;
    if (st == 0 && !done.empty()) {
      st = install(env, lp, done);
      *changed = 1;
    }
  } catch (const std::bad_alloc &) {
    st = VNTERR_NO_MEMORY;
  }
  for (rewritten &w : done) qcp_free_record(&w.rec);
  qcp_free_coneconv(&conv, env_clock(env));
  return st;
}
