// Objective-disjunction cuts: strong branching on the binary candidates of
// the root LP gives each binary x_k the objective increases Dd and Du of its
// two children, and every integer solution satisfies
//   objective >= z + Dd + (Du - Dd) x_k,
// which the LP point violates when Dd + (Du - Dd) x*_k > 0. A child found
// infeasible fixes the binary in the global bounds instead.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "cuts/cut_disj.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_separate.h"
#include "cuts/cut_sepcore.h"
#include "cuts/cut_ws.h"
#include "lp/lpopt_binv.h"
#include "mip/mip_branchrules.h"
#include "mip/mip_sbtrials.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "vanto/vanto.h"

namespace {

constexpr double kInfObj = 1e75;

int separate_objdisj(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  vntenv *env = c.env;
  vntlp *lp = c.nodelp;
  mipstate *state = c.state;
  if (prob_is_qcp(lp) || !prob_has_lp_simplex_status(lp) || !prob_soln_is_optimal(lp)) return 0;
  if (int st = lpopt_need_factor(env, lp)) return st == VNTERR_NO_LU_FACTOR ? 0 : st;
  const char *ctype = c.ws ? c.ws->ctype : nullptr;
  const int32_t n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  if (!ctype || c.ws->n != n || n < 1) return 0;
  const double s = lp->lpdata->objsen < 0 ? -1.0 : 1.0;
  std::vector<double> obj(static_cast<size_t>(n)), x(static_cast<size_t>(n));
  int lpstat = 0;
  double objval = 0;
  if (int st = VNTgetobj(env, lp, obj.data(), 0, n - 1)) return -std::abs(st);
  if (int st = VNTsolution(env, lp, &lpstat, &objval, x.data(), nullptr, nullptr, nullptr)) return -std::abs(st);
  const double z = s * objval;
  // The constant of the objective: z minus s c x* at the LP point.
  double offset = z;
  for (int32_t j = 0; j < n; ++j) offset -= s * obj[size_t(j)] * x[size_t(j)];
  // Binary candidates among the fractional basic columns.
  std::vector<int32_t> rows(size_t(std::max(m, 1)));
  std::vector<double> frac(size_t(std::max(m, 1)));
  int32_t count = 0;
  const double epint = c.ctx ? c.ctx->epint : param_get_dblval(env, VNT_PARAM_EPINT);
  if (cut_frac_candidates(env, lp, ctype, epint, rows.data(), frac.data(), &count) != 0) return 0;
  std::vector<int> head(size_t(std::max(m, 1)));
  std::vector<double> xb(size_t(std::max(m, 1)));
  if (int st = lpopt_get_basis_head(env, lp, head.data(), xb.data())) return st;
  std::vector<int32_t> cols;
  std::vector<double> xk;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t k = head[size_t(rows[size_t(i)])];
    if (k < 0 || k >= n || ctype[k] != 'B') continue;
    cols.push_back(k);
    xk.push_back(xb[size_t(rows[size_t(i)])]);
  }
  const int32_t cB = int32_t(cols.size());
  std::vector<double> dn(size_t(std::max(cB, 1))), upv(size_t(std::max(cB, 1)));
  if (cB > 0) {
    sbargs a;
    a.cols = cols.data();
    a.count = cB;
    a.ctype = ctype;
    a.inttol = epint;
    a.down = dn.data();
    a.up = upv.data();
    a.itlim = mipbr_sb_iteration_limit(c.ctx ? c.ctx->strongitlim : param_get_intval(env, VNT_PARAM_STRONGITLIM));
    a.lookahead = SB_NO_LOOKAHEAD;
    if (int st = mipbr_strongbranch_trials(env, lp, a)) {
      // The three stops of strong branching become MIP stops; any other
      // failure is passed up as it is.
      const int mapped = mipbr_sb_stop_status(st);
      return mapped ? mapped : st;
    }
  }
  // Increases over z; infeasible children fix the binary.
  const double tol = (std::fabs(z) + 1.0) * 1e-10;
  std::vector<double> Dd(size_t(std::max(cB, 1)), 0.0), Du(size_t(std::max(cB, 1)), 0.0),
      score(size_t(std::max(cB, 1)), 0.0);
  double *glb = state->globallb, *gub = state->globalub;
  for (int32_t i = 0; i < cB; ++i) {
    const int32_t k = cols[size_t(i)];
    const double vd = s * dn[size_t(i)], vu = s * upv[size_t(i)];
    if (vd >= kInfObj) {
      glb[k] = 1;
      ++env->stats.objdisj.fixings;
    } else
      Dd[size_t(i)] = vd - z < tol ? 0.0 : vd - z;
    if (vu >= kInfObj) {
      gub[k] = 0;
      ++env->stats.objdisj.fixings;
    } else
      Du[size_t(i)] = vu - z < tol ? 0.0 : vu - z;
    score[size_t(i)] = 1e8 * std::min(Dd[size_t(i)], Du[size_t(i)]) + std::max(Dd[size_t(i)], Du[size_t(i)]);
  }
  std::vector<int32_t> order(static_cast<size_t>(cB));
  for (int32_t i = 0; i < cB; ++i) order[size_t(i)] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return score[size_t(a)] > score[size_t(b)]; });
  env_charge(env, 4 * uint64_t(n) + 8 * uint64_t(cB) + 1);
  const int32_t limit = std::min<int32_t>(int32_t(param_get_intval(env, VNT_PARAM_STRONGCANDLIM)), cB);
  std::vector<int32_t> ind;
  std::vector<double> val;
  int32_t made = 0;
  for (int32_t o = 0; o < cB && made < limit && *added < cap && *addednz < nzcap; ++o) {
    const int32_t i = order[size_t(o)];
    const int32_t k = cols[size_t(i)];
    const double dd = Dd[size_t(i)], du = Du[size_t(i)];
    if (gub[k] - glb[k] <= 1e-10) continue;
    if (dd + (du - dd) * xk[size_t(i)] <= (std::fabs(z) + 1.0) * 1e-4) continue;
    ind.clear();
    val.clear();
    double rhs = offset - z - dd;
    for (int32_t j = 0; j < n; ++j) {
      const double cj = obj[size_t(j)];
      if (j == k) {
        const double v = -(s * cj - du + dd);
        if (std::fabs(v) > 1e-10) {
          ind.push_back(j);
          val.push_back(v);
        }
        continue;
      }
      if (std::fabs(cj) <= 1e-10) continue;
      if (gub[j] - glb[j] < 1e-10) {
        rhs += cj * s * glb[j];
        continue;
      }
      ind.push_back(j);
      val.push_back(-s * cj);
    }
    int notstored = 0;
    if (int st = cut_pool_add(c.pool, c.thread, 13, 0, int32_t(ind.size()), 'L', rhs, ind.data(), val.data(),
                              &notstored, nullptr, env_clock(env)))
      return st;
    if (!notstored) {
      ++*added;
      ++made;
      *addednz += int64_t(ind.size());
      env->stats.objdisj.maxcuts = std::max(env->stats.objdisj.maxcuts, made);
    }
  }
  return 0;
}

}  // namespace

void cut_objdisj_reset_stats(vntenv *env) { env->stats.objdisj = objdisjstats{}; }
objdisjstats cut_objdisj_stats(const vntenv *env) { return env->stats.objdisj; }

int cut_sep_objdisj(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  // Root only: the cut's right-hand side is the root LP bound with the
  // children's increases, and the fixings are global.
  if (!c.root || !c.state || !c.pool || !c.nodelp || cap < 1 || nzcap < 1) return 0;
  if (!c.state->globallb || !c.state->globalub) return 0;
  ++c.env->stats.objdisj.calls;
  try {
    return separate_objdisj(c, cap, nzcap, added, addednz);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}
