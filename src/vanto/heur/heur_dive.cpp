// Dives: the randomised fix-and-resolve dive (id 7) and the lock dive
// (id 18).
#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/msg.h"
#include "heur/heur_steps.h"
#include "heur/heur_table.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mippre/mippre_locks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

constexpr double kNone = 1e75;
constexpr double kIntLimit = 2100000000.0;

double cutoff_of(const heurrun &r) {
  return r.state && r.state->incumbent ? mip_incumbent_pool_cutoff(r.state->incumbent) : kNone;
}

// The node LP's point, bounds and basis heading for one fixing round.
struct diveview {
  heurbuf<double> x, lb, ub;
  heurbuf<int> head;
  int32_t nhead = 0;
  int load(heurrun &r) {
    vntenv *env = r.env;
    const int32_t n = r.lp->lpdata->ncols;
    const int32_t m = VNTgetnumrows(env, r.nodelp);
    if (!x.alloc(n) || !lb.alloc(n) || !ub.alloc(n) || !head.alloc(m)) return 1001;
    if (n > 0) {
      if (int st = VNTgetx(env, r.nodelp, x.get(), 0, n - 1)) return st;
      if (int st = VNTgetlb(env, r.nodelp, lb.get(), 0, n - 1)) return st;
      if (int st = VNTgetub(env, r.nodelp, ub.get(), 0, n - 1)) return st;
    }
    nhead = 0;
    if (prob_has_lp_simplex_soln(r.nodelp) && VNTgetbhead(env, r.nodelp, head.get(), nullptr) == 0) nhead = m;
    return 0;
  }
};

// The fixings of one round of id 7 in the given mode; *nfixed their number.
int dive_fix(heurrun &r, int mode, heurstats *hs, int32_t *nfixed) {
  *nfixed = 0;
  vntenv *env = r.env;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols;
  const double t = r.ctx ? r.ctx->epint : env->mip->EPINT;
  if (!prob_soln_is_optimal_strict(r.nodelp)) return 0;
  diveview v;
  if (int st = v.load(r)) return st;
  heurbuf<int> idx(n);
  heurbuf<char> kind(n);
  heurbuf<double> val(n);
  if (!idx || !kind || !val) return 1001;
  int cnt = 0;
  heurbuf<char> done(n);
  if (!done) return 1001;
  auto fix = [&](int32_t j, double value) {
    if (done[j] || std::fabs(v.x[j]) >= kIntLimit) return;
    done[j] = 1;
    idx[cnt] = j;
    kind[cnt] = 'B';
    val[cnt] = value;
    ++cnt;
  };
  auto isint = [&](int32_t j) { return heur_state_type(r, j) != 'C'; };
  auto isfree = [&](int32_t j) { return v.ub[j] - v.lb[j] > 1e-10; };
  auto frac = [&](int32_t j) { return std::fabs(v.x[j] - std::floor(v.x[j] + t)); };
  auto down = [&](int32_t j) { return std::floor(v.x[j] + 1e-10); };
  // The basic columns in heading order, or all columns.
  auto column_at = [&](int32_t p) { return v.nhead ? v.head[p] : p; };
  const int32_t npos = v.nhead ? v.nhead : n;
  auto inside = [&](int32_t j) {
    const double gl = r.state && r.state->globallb ? r.state->globallb[j] : d->lb[j];
    const double gu = r.state && r.state->globalub ? r.state->globalub[j] : d->ub[j];
    return v.x[j] > gl && v.x[j] < gu;
  };
  if (mode == 1) {
    for (int32_t p = 0; p < npos; ++p) {
      const int32_t j = column_at(p);
      if (j < 0 || j >= n || !isint(j) || !isfree(j)) continue;
      const double f = frac(j);
      if (f <= t) continue;
      const double u1 = heur_stats_random(hs);
      if (f > u1) {
        fix(j, down(j) + 1);
        continue;
      }
      const double u2 = heur_stats_random(hs);
      const bool gen = heur_model_type(r, j) == 'I';
      if (u2 < (gen ? 1 - f : 0.2 * (1 - f))) fix(j, down(j));
    }
    if (cnt == 0)
      for (int32_t p = 0; p < npos; ++p) {
        const int32_t j = column_at(p);
        if (j < 0 || j >= n || heur_model_type(r, j) != 'B' || !isfree(j)) continue;
        const double f = frac(j);
        if (f <= t) continue;
        if (heur_stats_random(hs) < 1 - f) {
          fix(j, down(j));
          break;
        }
      }
  } else if (mode == 0) {
    double fmin = 1, fmax = 0;
    for (int32_t j = 0; j < n; ++j) {
      if (!isint(j) || !isfree(j)) continue;
      const double f = frac(j);
      if (f <= t) continue;
      fmin = std::min(fmin, f);
      fmax = std::max(fmax, f);
    }
    if (fmax - fmin < t) {
      int32_t best = -1;
      double range = kNone;
      const int32_t start = v.nhead ? v.nhead / 2 : 0;
      for (int32_t q = 0; q < npos; ++q) {
        const int32_t j = column_at((start + q) % npos);
        if (j < 0 || j >= n || !isint(j) || !isfree(j) || frac(j) <= t || !inside(j)) continue;
        if (!v.nhead) {
          best = j;
          break;
        }
        double w = v.ub[j] - v.lb[j];
        if (d->colscale && d->scalemode >= 0) w /= d->colscale[j];
        if (w < range) {
          range = w;
          best = j;
        }
      }
      if (best >= 0) fix(best, std::ceil(v.x[best]));
    } else {
      for (int32_t j = 0; j < n; ++j) {
        if (!isint(j) || !isfree(j) || !inside(j)) continue;
        const double f = frac(j);
        if (f <= t) continue;
        if (f <= fmin) fix(j, down(j));
        else if (f >= fmax) fix(j, down(j) + 1);
      }
    }
    for (int32_t j = 0; j < n; ++j)
      if (isint(j) && isfree(j) && frac(j) <= t && std::fabs(v.x[j]) > t) fix(j, std::floor(v.x[j] + t));
  } else {
    for (int32_t j = 0; j < n; ++j) {
      if (!isint(j) || !isfree(j)) continue;
      const double g = std::fabs(v.x[j] - std::floor(v.x[j] + t));
      if (g <= t) fix(j, std::floor(v.x[j] + t));
      else fix(j, g < 0.5 ? down(j) : down(j) + 1);
    }
  }
  env_charge(env, 3 * uint64_t(n) + 1);
  *nfixed = cnt;
  if (cnt == 0) return 0;
  return VNTchgbds(env, r.nodelp, cnt, idx.get(), kind.get(), val.get());
}

}  // namespace

int heur_dive_fix_round(heurrun &r, int *found, double *objective, int lazytag) {
  *found = 0;
  *objective = kNone;
  vntenv *env = r.env;
  heurstats *hs = heur_ctx_stats(env, r.state, r.ctx);
  if (!hs) return 1001;
  double z = kNone;
  if (int st = heur_solve_node_lp(r, &z, nullptr)) return st;
  if (!heur_node_lp_optimal(r)) return 0;
  heur_nodelp_guard guard(r);
  if (int st = guard.save()) return st;
  const int32_t n = r.lp->lpdata->ncols;
  const int32_t n0 = r.ctx ? r.ctx->nfrac : 0;
  const int startmode = heur_stats_random(hs) < hs->divefactor ? 1 : 0;
  int mode = startmode;
  int64_t rounds = 0;
  int st = 0;
  bool stored = false;
  heurbuf<double> x(n);
  if (!x) return guard.restore(1001);
  for (;;) {
    const double C = cutoff_of(r);
    int32_t nfixed = 0;
    if ((st = dive_fix(r, mode, hs, &nfixed))) break;
    ++rounds;
    if (nfixed == 0) break;
    if ((st = heur_solve_node_lp(r, &z, x.get()))) break;
    if (!heur_node_lp_optimal(r) || z >= C) break;
    const int32_t dv = heur_count_violations(r, x.get());
    if (dv > 0) {
      if (dv > n0) break;
      if (rounds <= n0) continue;
      if (mode != 2) {
        mode = 2;
        continue;
      }
      break;
    }
    int f = 0, acc = 0;
    double zz = kNone;
    if ((st = heur_offer_lp_point(r, 0, 0, z, &f, &acc, &zz, lazytag, 1))) break;
    if (f) {
      stored = true;
      *found = 1;
      *objective = zz;
      break;
    }
    if (!heur_node_lp_optimal(r) || z >= cutoff_of(r)) break;
  }
  if (stored && n0 > 1 && hs->divefactor > 1e-10) hs->divefactor *= startmode == 1 ? 1.1 : 0.9;
  env_charge(env, uint64_t(rounds) + 1);
  return guard.restore(st);
}

int heur_id_dive_fix_round(heurrun &r, int *found, double *objective) {
  return heur_dive_fix_round(r, found, objective, int(r.logvals[0]));
}

// The lock dive is not built yet: it runs nothing.
int heur_lock_dive(heurrun &r, int *found, double *objective, int lazytag) {
  (void)r;
  (void)lazytag;
  *found = 0;
  *objective = kNone;
  return 0;
}

int heur_id_lock_dive(heurrun &r, int *found, double *objective) {
  return heur_lock_dive(r, found, objective, int(r.logvals[0]));
}
