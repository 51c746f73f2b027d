// Tableau-row disjunction (see the header). The tableau row is read through
// the basis queries of the LP layer in the user's units: row p of B^-1 A
// for the structural columns and row p of B^-1 for the slacks (the slack of
// row i has the unit column e_i and the value rhs_i - a_i x). A nonbasic
// variable k moves away from its bound in direction s_k (+1 at its lower
// bound, -1 at its upper bound), changing x_j by a_k = -s_k (B^-1 A)_pk per
// unit at the objective rate |d_k|.
#include "mip/mip_branchdisj.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/env.h"
#include "base/param.h"
#include "mip/mip_branch.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

constexpr double kInf = 1e75;
constexpr double kAlphaTol = 1e-13;

struct rowentry {
  int32_t var;   // column, or -(i + 1) for the slack of row i
  double a;      // change of x_j per unit move away from the bound
  double range;  // u - l (1e75 when a bound is infinite or for a slack)
  double d;      // |reduced cost|
  int side;      // +1 at lower, -1 at upper
  double bound;  // the bound the variable sits at
};

mipbreakpoint breakpoint(const rowentry &e, double a) {
  const double w = e.range >= kInf ? kInf : std::fabs(a) * e.range;
  return {e.d / std::fabs(a), w, e.range, e.d};
}

}  // namespace

double mipbr_long_step_value(std::vector<mipbreakpoint> list, double sigma, double eprhs, double *t) {
  *t = 0.0;
  if (list.empty()) return kInf;
  std::stable_sort(list.begin(), list.end(),
                   [](const mipbreakpoint &x, const mipbreakpoint &y) { return x.ratio < y.ratio; });
  double s = sigma, val = 0.0;
  for (const mipbreakpoint &b : list) {
    if (b.weight < kInf && s + b.weight < 0.0) {
      s += b.weight;
      val += b.range * b.d;
      continue;
    }
    *t = b.ratio;
    if (s < -eprhs) val += -s * b.ratio;
    return val;
  }
  *t = list.back().ratio;
  return s < -eprhs ? kInf : val;
}

void mipbr_tableau_disjunction(vntenv *env, vntlp *lp, const mipsearchctx *ctx, int32_t nf, int32_t j,
                               const char *ctype, double x, mipdisjunction *out) {
  out->m = 0;
  out->cols.clear();
  out->coef.clear();
  const double fl = std::floor(x);
  const double f = x - fl;
  out->h = fl;
  bool candidate = false;
  for (int32_t k = 0; k < nf && !candidate; ++k) candidate = mipbr_candidate_column(lp, ctx, k, nf) == j;
  env_charge(env, 2 * uint64_t(nf) + 1);
  if (!candidate) return;
  out->flag = 0;
  const int32_t n = lp->lpdata->ncols, m = lp->lpdata->nrows;
  const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);
  std::vector<double> lb(nn), ub(nn);
  if (VNTgetlb(env, lp, lb.data(), 0, n - 1) || VNTgetub(env, lp, ub.data(), 0, n - 1)) return;
  if (lb[size_t(j)] < fl - 1e-10) return;  // the down branch does not fix j
  out->p = out->q = 0.0;

  // Basis position of j and the tableau row.
  std::vector<int> head(mm), cstat(nn), rstat(mm);
  std::vector<double> z(nn), y(mm), dj(nn), pi(mm);
  std::vector<char> sense(mm);
  if (m == 0 || VNTgetbhead(env, lp, head.data(), nullptr) || VNTgetbase(env, lp, cstat.data(), rstat.data()) ||
      VNTgetdj(env, lp, dj.data(), 0, n - 1) || VNTgetpi(env, lp, pi.data(), 0, m - 1) ||
      VNTgetsense(env, lp, sense.data(), 0, m - 1))
    return;
  int32_t pos = -1;
  for (int32_t r = 0; r < m && pos < 0; ++r)
    if (head[size_t(r)] == j) pos = r;
  if (pos < 0 || VNTbinvarow(env, lp, pos, z.data()) || VNTbinvrow(env, lp, pos, y.data())) return;

  std::vector<rowentry> row;
  bool freevar = false;
  for (int32_t k = 0; k < n; ++k) {
    if (cstat[size_t(k)] == VNT_BASIC || std::fabs(z[size_t(k)]) <= kAlphaTol) continue;
    if (cstat[size_t(k)] == VNT_FREE_SUPER) {
      freevar = true;
      continue;
    }
    const int s = cstat[size_t(k)] == VNT_AT_UPPER ? -1 : 1;
    const double l = lb[size_t(k)], u = ub[size_t(k)];
    const double range = l <= -1e20 || u >= 1e20 ? kInf : u - l;
    row.push_back({k, -s * z[size_t(k)], range, std::fabs(dj[size_t(k)]), s, s > 0 ? l : u});
  }
  std::vector<rowentry> either;  // slacks whose direction is not fixed by the row's sense
  for (int32_t i = 0; i < m; ++i) {
    if (rstat[size_t(i)] == VNT_BASIC || std::fabs(y[size_t(i)]) <= kAlphaTol) continue;
    const char sn = sense[size_t(i)];
    if (sn == 'E') continue;  // a fixed slack cannot move
    const rowentry e{-(i + 1), 0.0, kInf, std::fabs(pi[size_t(i)]), 0, 0.0};
    if (sn == 'L' || sn == 'G') {
      rowentry r = e;
      r.side = sn == 'L' ? 1 : -1;
      r.a = -r.side * y[size_t(i)];
      row.push_back(r);
    } else {
      rowentry r = e;
      r.a = std::fabs(y[size_t(i)]);
      either.push_back(r);
    }
  }
  env_charge(env, 4 * uint64_t(n + m) + 1);
  if (freevar) {
    out->p = kInf;
    return;
  }

  const double eprhs = param_get_dblval(env, VNT_PARAM_EPRHS);
  std::vector<mipbreakpoint> up, down;
  std::vector<size_t> downidx;
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i].a > kAlphaTol) up.push_back(breakpoint(row[i], row[i].a));
    if (row[i].a < -kAlphaTol) {
      down.push_back(breakpoint(row[i], row[i].a));
      downidx.push_back(i);
    }
  }
  // A range row's slack may move either way: it bounds both sides.
  for (const rowentry &e : either) {
    up.push_back(breakpoint(e, e.a));
    down.push_back(breakpoint(e, e.a));
    downidx.push_back(size_t(-1));
  }
  double tup = 0.0, tdown = 0.0;
  out->q = mipbr_long_step_value(up, f - 1.0, eprhs, &tup);
  out->p = mipbr_long_step_value(down, -f, eprhs, &tdown);
  env_charge(env, 4 * uint64_t(up.size() + down.size()) + 1);
  if (out->p >= kInf || out->q >= kInf) return;

  // Strengthening: an integer column k of the down list with a_k <= -1 joins
  // the row as s_k x_k. In the down child its coefficient becomes a_k + 1
  // (still pointing down), in the up child it does not help, so the up
  // penalty stays and the down penalty is recomputed with the new weight.
  std::vector<mipbreakpoint> down2;
  std::vector<int32_t> joined;
  for (size_t i = 0; i < downidx.size(); ++i) {
    const size_t r = downidx[i];
    if (r != size_t(-1)) {
      const rowentry &e = row[r];
      const bool integer = e.var >= 0 && ctype && ctype[e.var] != 'C' && ctype[e.var] != 'S';
      if (integer && e.a <= -1.0 && e.range < kInf && e.bound == std::floor(e.bound)) {
        joined.push_back(int32_t(r));
        const double a1 = e.a + 1.0;
        if (a1 < -kAlphaTol) down2.push_back(breakpoint(e, a1));
        continue;
      }
    }
    down2.push_back(down[i]);
  }
  env_charge(env, 3 * uint64_t(downidx.size()) + 1);
  if (joined.empty()) return;
  out->p = mipbr_long_step_value(down2, -f, eprhs, &tdown);
  if (out->p >= kInf) out->flag = 1;

  // The row: j and the joined columns by increasing index.
  std::vector<std::pair<int32_t, double>> ent;
  double h = fl;
  for (int32_t r : joined) {
    const rowentry &e = row[size_t(r)];
    ent.emplace_back(e.var, double(e.side));
    h += e.side * e.bound;
  }
  ent.emplace_back(j, 1.0);
  std::sort(ent.begin(), ent.end());
  for (const auto &[c, v] : ent) {
    out->cols.push_back(c);
    out->coef.push_back(v);
  }
  out->m = int32_t(ent.size());
  out->h = h;
  env_charge(env, 5 * uint64_t(ent.size()) + 1);
}
