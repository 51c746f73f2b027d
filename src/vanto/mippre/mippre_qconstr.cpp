// Quadratic constraints of a MIP start copy (the record without reductions
// that keeps every column): the reduced problem gets every constraint back
// over its columns, the terms of columns fixed in the record moved into the
// linear part and the right-hand side. A presolve with reductions rewrites
// the constraints as cones instead (see qcp_setup_cones).
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_api.h"
#include "qcp/qcp_store.h"
#include "qp/qp_store.h"

int mippre_copy_qconstrs_to_reduced(vntenv *env, vntlp *lp) {
  const qconstrstore *qs = lp->qc;
  presolvestate *ps = lp->presolve;
  if (!qs || qs->count == 0 || !ps) return 0;
  vntlp *red = ps->reduced;
  const int32_t n = lp->lpdata->ncols;
  const int32_t rn = red ? red->lpdata->ncols : 0;
  // The values of the columns presolve fixed: the map back of any reduced
  // point (a column of a constraint is either kept or fixed).
  std::vector<double> x(size_t(n > 0 ? n : 1), 0.0), rx(size_t(rn > 0 ? rn : 1), 0.0);
  if (int st = pre_uncrush_x(env, lp, x.data(), red ? rx.data() : nullptr, n)) return st;
  auto kept = [&](int32_t j) { return j < ps->ncols ? ps->col_status[j] : -1; };
  std::vector<int32_t> li, qr, qc;
  std::vector<double> lv, qv;
  uint64_t work = 1;
  // Linear terms of a kept column, by reduced index (merged per column).
  std::vector<double> lin(size_t(rn > 0 ? rn : 1), 0.0);
  std::vector<char> used(size_t(rn > 0 ? rn : 1), 0);
  for (int32_t t = 0; t < qs->count; ++t) {
    const qconstr *r = qs->records[t];
    for (int32_t c : li) used[size_t(c)] = 0, lin[size_t(c)] = 0.0;
    li.clear(), lv.clear(), qr.clear(), qc.clear(), qv.clear();
    double rhs = r->rhs;
    auto add_linear = [&](int32_t c, double v) {
      if (!used[size_t(c)]) used[size_t(c)] = 1, li.push_back(c);
      lin[size_t(c)] += v;
    };
    for (int32_t k = 0; k < r->linnzcnt; ++k) {
      const int32_t j = r->linind[k], c = kept(j);
      if (c >= 0 && c < rn)
        add_linear(c, r->linval[k]);
      else
        rhs -= r->linval[k] * x[size_t(j)];
    }
    for (int64_t k = 0; k < r->quadnzcnt; ++k) {
      const int32_t i = r->quadrow[k], j = r->quadcol[k];
      const int32_t ci = kept(i), cj = kept(j);
      const bool ki = ci >= 0 && ci < rn, kj = cj >= 0 && cj < rn;
      const double v = r->quadval[k];
      if (ki && kj) {
        qr.push_back(ci), qc.push_back(cj), qv.push_back(v);
      } else if (ki) {
        add_linear(ci, v * x[size_t(j)]);
      } else if (kj) {
        add_linear(cj, v * x[size_t(i)]);
      } else {
        rhs -= v * x[size_t(i)] * x[size_t(j)];
      }
    }
    for (int32_t c : li) lv.push_back(lin[size_t(c)]);
    work += 3 * (uint64_t(r->linnzcnt) + uint64_t(r->quadnzcnt)) + 1;
    if (qr.empty() && li.empty()) {
      // Every column fixed: the constant alone decides.
      const double tol = ps->feas_tol * (1 + std::fabs(r->rhs));
      if (r->sense == 'L' ? -rhs > tol : rhs > tol) {
        detclock_charge(env_clock(env), work);
        return PRE_INFEASIBLE;
      }
      continue;
    }
    if (!red) return VNTERR_NO_MEMORY;  // kept columns need the reduced problem
    int st;
    if (qr.empty()) {
      const int beg = 0;
      const char sense = r->sense;
      std::vector<int> ind(li.begin(), li.end());
      st = VNTaddrows(env, red, 0, 1, int(ind.size()), &rhs, &sense, &beg, ind.data(), lv.data(), nullptr, nullptr);
    } else {
      st = qcp_add_one(env, red, int32_t(li.size()), int64_t(qr.size()), rhs, r->sense, li.data(), lv.data(), qr.data(),
                       qc.data(), qv.data(), nullptr);
    }
    if (st) {
      detclock_charge(env_clock(env), work);
      return st;
    }
  }
  detclock_charge(env_clock(env), work);
  return 0;
}
