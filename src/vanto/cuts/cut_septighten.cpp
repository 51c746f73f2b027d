// Tightening separator (cuts of type 12, "Tighten"): each model row, in
// each direction it bounds, loses the terms that sit at the bound where
// they are smallest (the bound moves into the right-hand side), the rest is
// strengthened; a strengthened row that the LP point violates clearly is
// lifted against its model row by sub-MIPs and stored.
//
// Rows are read from the solver state's row-wise copy of the model (rows
// beyond it, the cuts of the node LP, are never visited) with the global
// bounds of the state, so every cut holds for the whole search. A ranged
// row bounds its activity from both ends (those its range column allows)
// and is used in both directions, like an equality row.
#include "cuts/cut_septighten.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/util_detclock.h"
#include "cuts/cut_lift.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_strengthen.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"

namespace {

constexpr int k_cut_type_tighten = 12;

}  // namespace

int cut_tighten_rows(vntenv *env, const cuttightenrows &rows, const double *x, int32_t cap, int64_t nzcap,
                     cutpool *pool, int32_t thread, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  if (cap < 1 || nzcap < 1) return 0;
  const int32_t n = rows.n;
  std::vector<int32_t> cidx, sidx;
  std::vector<double> cval, sval;
  try {
    cidx.resize(size_t(std::max(n, 1)));
    sidx.resize(size_t(std::max(n, 1)));
    cval.resize(size_t(std::max(n, 1)));
    sval.resize(size_t(std::max(n, 1)));
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  detclock *clock = env_clock(env);
  const double *lb = rows.lb, *ub = rows.ub;
  const char *ctype = rows.ctype;
  auto is_int = [&](int32_t j) { return ctype[j] != 'C'; };
  uint64_t work = 0;
  int st = 0;
  for (int32_t i = 0; i < rows.m && !st; ++i) {
    if (*added >= cap || *addednz >= nzcap) break;
    if ((st = env_abort_to_mip_status(env_check_abort(env)))) break;
    const char sense = rows.sense[i];
    const int64_t rb = rows.rbeg[i], re = rows.rend[i];
    work += uint64_t(re - rb) + 1;
    // The directions: sigma * (row) <= sigma * end.
    double ends[2];
    double sig[2];
    int nd = 0;
    if (sense == 'L' || sense == 'E') {
      sig[nd] = 1.0;
      ends[nd++] = rows.rhs[i];
    }
    if (sense == 'R') {
      const double g = rows.rng ? rows.rng[i] : 0.0;
      sig[nd] = 1.0;
      ends[nd++] = rows.rhs[i] + std::max(0.0, g);
      sig[nd] = -1.0;
      ends[nd++] = -(rows.rhs[i] + std::min(0.0, g));
    }
    if (sense == 'G' || sense == 'E') {
      sig[nd] = -1.0;
      ends[nd++] = -rows.rhs[i];
    }
    for (int t = 0; t < nd && !st; ++t) {
      const double s = sig[t];
      // a. The largest integer coefficient of a free column.
      double G = 0.0;
      for (int64_t p = rb; p < re; ++p) {
        const int32_t j = rows.rind[p];
        if (is_int(j) && ub[j] - lb[j] > 1e-10) G = std::max(G, std::fabs(rows.rval[p]));
      }
      // b. The candidate and the source row (fixed columns moved out).
      double b = ends[t], beta = ends[t];
      int32_t nz = 0, ns = 0;
      bool anyint = false;
      for (int64_t p = rb; p < re; ++p) {
        const int32_t j = rows.rind[p];
        const double q = s * rows.rval[p];
        if (ub[j] - lb[j] < 1e-10) {
          b -= q * lb[j];
          beta -= q * lb[j];
          continue;
        }
        sidx[size_t(ns)] = j;
        sval[size_t(ns++)] = q;
        const double R = q > 0 ? q * lb[j] : q * ub[j];
        if (std::fabs(R) < 1e20 && std::fabs(q * x[j] - R) < 0.01 * G) {
          b -= R;
          continue;
        }
        cidx[size_t(nz)] = j;
        cval[size_t(nz++)] = q;
        anyint = anyint || is_int(j);
      }
      // c. Something integer and at least two entries.
      if (!anyint || nz < 2) continue;
      // d. Only a row the strengthening changed.
      int code = 0;
      cut_strengthen(env, ctype, lb, ub, 3, &nz, &b, cidx.data(), cval.data(), nullptr, &code);
      if (code == 0 || nz < 2) continue;
      // e. Clearly violated at the LP point.
      double P = 0.0, act = 0.0;
      for (int32_t k = 0; k < nz; ++k) {
        const int32_t j = cidx[size_t(k)];
        if (is_int(j)) P = std::max(P, std::fabs(cval[size_t(k)]));
        act += cval[size_t(k)] * x[j];
      }
      work += 2 * uint64_t(nz) + 1;
      if (!(act - b > 0.1 * std::max(0.1, P))) continue;
      // g. Lifted against the model row; the arrays hold n entries, room
      // for every column of the row.
      int32_t lifted = 0;
      if ((st = cut_lift_by_submip(env, ctype, lb, ub, &nz, &b, beta, cidx.data(), cval.data(), ns, sidx.data(),
                                   sval.data(), &lifted)))
        break;
      if (nz < 1) continue;
      // h. Into the thread's part of the pool.
      int notstored = 0;
      if ((st = cut_pool_add(pool, thread, k_cut_type_tighten, 0, nz, 'L', b, cidx.data(), cval.data(), &notstored,
                             nullptr, clock)))
        break;
      if (!notstored) {
        ++*added;
        *addednz += nz;
      }
    }
  }
  detclock_charge(clock, work + 1);
  return st;
}

int cut_sep_tighten(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  if (cap < 1 || nzcap < 1 || !c.pool || !c.state || !c.lp || !c.x) return 0;
  const mipstate *s = c.state;
  const lpdata *d = c.lp->lpdata;
  // The model rows of the row-wise copy, and only while it describes the
  // working problem's columns.
  if (!s->rwbeg || s->rwncols != d->ncols || s->rwnrows < 0) return 0;
  cuttightenrows rows;
  rows.m = std::min(s->rwnrows, d->nrows);
  rows.n = d->ncols;
  rows.rbeg = s->rwbeg;
  rows.rend = s->rwend;
  rows.rind = s->rwind;
  rows.rval = s->rwval;
  rows.rhs = d->rhs;
  rows.sense = d->sense;
  rows.rng = d->rngval;
  rows.ctype = s->ctype ? s->ctype : d->ctype;
  rows.lb = s->globallb ? s->globallb : d->lb;
  rows.ub = s->globalub ? s->globalub : d->ub;
  if (!rows.ctype) return 0;
  return cut_tighten_rows(c.env, rows, c.x, cap, nzcap, c.pool, c.thread, added, addednz);
}
