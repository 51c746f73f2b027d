// SOS scoring by pseudo reduced costs, pseudo-costs and strong branching.
#include "mip/mip_sosscore.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/mt/thr.h"
#include "mip/mip_branch.h"
#include "mip/mip_branchrules.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_sbrun.h"
#include "mip/mip_sbtrials.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_sos.h"
#include "mip/mip_sosbranch.h"
#include "mip/mip_sospseudo.h"
#include "mip/mip_splitduals.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

namespace {

constexpr double kRowZero = 1e-13;

// Adds T * (column j, unscaled) to v.
void add_column(const lpdata *d, int32_t j, double f, double *v, uint64_t *work) {
  const int64_t b = d->matbeg[j], e = b + d->matcnt[j];
  const double cf = qry_colfac(d, j);
  for (int64_t k = b; k < e; ++k) {
    const int32_t i = d->matind[k];
    v[i] += f * d->matval[k] * qry_rowfac(d, i) * cf;
  }
  *work += 3 * uint64_t(e - b);
}

double row_price(const double *v, const double *pneg, const double *ppos, int32_t m) {
  double t = 0.0;
  for (int32_t i = 0; i < m; ++i) {
    if (v[i] < -kRowZero)
      t += -v[i] * pneg[i];
    else if (v[i] > kRowZero)
      t += v[i] * ppos[i];
  }
  return t;
}

}  // namespace

void mipbr_sos_reduced_estimates(const vntlp *lp, const sosdata *sos, int32_t s, const double *x, const double *pneg,
                                 const double *ppos, double eps, int32_t r, double *work1, double *work2, double *t,
                                 double *w, detclock *clock) {
  const lpdata *d = lp->lpdata;
  const int32_t m = d->nrows;
  const double sigma = d->objsen < 0 ? -1.0 : 1.0;
  const int64_t b = sos->beg[s], e = sos->beg[s + 1];
  uint64_t work = 4 * uint64_t(e - b) + 6 * uint64_t(m);
  auto cost = [&](int32_t j) { return d->obj[j] * qry_colfac(d, j); };
  // T, S and a = -sum |x_i| A_i over the members with |x_i| >= eps.
  double T = 0.0, S = 0.0;
  std::fill(work1, work1 + m, 0.0);
  for (int64_t k = b; k < e; ++k) {
    const int32_t j = sos->ind[k];
    const double v = std::fabs(x[j]);
    if (v < eps) continue;
    T += v;
    S -= v * cost(j);
    add_column(d, j, -v, work1, &work);
  }
  const int32_t k1 = sos->ind[b + r];
  const int32_t k2 = b + r + 1 < e ? sos->ind[b + r + 1] : k1;
  std::copy(work1, work1 + m, work2);
  add_column(d, k1, T, work1, &work);
  add_column(d, k2, T, work2, &work);
  *t = std::max(0.0, sigma * (T * cost(k1) + S)) + row_price(work1, pneg, ppos, m);
  *w = std::max(0.0, sigma * (T * cost(k2) + S)) + row_price(work2, pneg, ppos, m);
  detclock_charge(clock, work);
}

int mipbr_sos_pick_reduced(vntenv *env, vntlp *lp, mipsearchctx *ctx, const sosdata *sos, double tol, int32_t *set,
                           const int32_t *list, int32_t nlist) {
  *set = -1;
  if (int st = mipbr_cache_split_duals(env, lp, ctx)) return st;
  const int32_t m = lp->lpdata->nrows;
  auto *work = static_cast<double *>(mem_alloc(sizeof(double) * size_t(2 * std::max(m, 1))));
  if (!work) return VNTERR_NO_MEMORY;
  double best = 0.0, bestviol = 0.0;
  detclock *clock = env_clock(env);
  const int32_t n = list ? nlist : sos->count;
  for (int32_t q = 0; q < n; ++q) {
    const int32_t s = list ? list[q] : q;
    const int32_t r = mipbr_sos_split(sos, s, ctx->node_x, tol);
    if (r < 0) continue;
    double t = 0.0, w = 0.0;
    mipbr_sos_reduced_estimates(lp, sos, s, ctx->node_x, ctx->rowvec_1, ctx->rowvec_2, tol, r, work, work + m, &t, &w,
                                clock);
    const double score = mipbr_branch_score(t, w);
    // Violation: 1 - largest / sum of the member values.
    double big = 0.0, sum = 0.0;
    for (int64_t k = sos->beg[s]; k < sos->beg[s + 1]; ++k) {
      const double v = std::fabs(ctx->node_x[sos->ind[k]]);
      big = std::max(big, v);
      sum += v;
    }
    const double viol = sum > 0.0 ? 1.0 - big / sum : 0.0;
    if (*set < 0 || score > best || (score == best && viol > bestviol)) {
      *set = s;
      best = score;
      bestviol = viol;
    }
  }
  mem_free(&work);
  return 0;
}

void mipbr_sos_shares(const sosdata *sos, int32_t s, int32_t r, const double *x, double *lshare, double *rshare) {
  const int64_t b = sos->beg[s], e = sos->beg[s + 1];
  const bool one = sos->types[s] == '1';
  // Part weights: (1e-10 + mass) * members with |x| > 1e-10.
  double mass[2] = {1e-10, 1e-10};
  int count[2] = {0, 0};
  for (int64_t k = b; k < e; ++k) {
    const int64_t p = k - b;
    const double v = std::fabs(x[sos->ind[k]]);
    if (v <= 1e-10) continue;
    const int part = p > r ? 0 : (one ? p <= r : p < r) ? 1 : -1;  // 0: the 'L' child's, 1: the 'R' child's
    if (part < 0) continue;
    mass[part] += v;
    ++count[part];
  }
  const double wl = mass[0] * count[0], wr = mass[1] * count[1];
  const double total = wl + wr;
  *lshare = total > 0 ? wl / total : 0.5;
  *rshare = total > 0 ? wr / total : 0.5;
}

namespace {

// The rules' candidates: the violated sets in set order with their splits.
struct soscands {
  std::vector<int32_t> sets, splits;
  std::vector<double> left, right;
};

int collect(const sosdata *sos, const double *x, double tol, soscands *c) {
  try {
    for (int32_t s = 0; s < sos->count; ++s) {
      const int32_t r = mipbr_sos_split(sos, s, x, tol);
      if (r < 0) continue;
      c->sets.push_back(s);
      c->splits.push_back(r);
    }
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  return 0;
}

// Strong branching on the first k candidates (left and right values in
// the LP's sense). *fallback: the run failed in a way the rules absorb.
int strong(vntenv *env, vntlp *lp, mipsearchctx *ctx, const sosdata *sos, soscands *c, int32_t k, bool *fallback) {
  *fallback = false;
  try {
    c->left.assign(size_t(k), 0.0);
    c->right.assign(size_t(k), 0.0);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  sbargs a;
  a.sos = sos;
  a.sosset = c->sets.data();
  a.sossplit = c->splits.data();
  a.soscount = k;
  a.left = c->left.data();
  a.right = c->right.data();
  a.itlim = mipbr_sb_iteration_limit(ctx->strongitlim);
  // The trials run on the search's threads: the sets are split into fixed
  // blocks, one per thread, each tried from a clean copy of the node LP, so
  // the values do not depend on the count. A worker of a parallel search
  // whose team has no idle member left runs them itself (the blocks in turn
  // would only repeat the copy's solve).
  int threads = std::max(1, ctx->nthreads);
  if (threads > 1) threads = int(std::min<int64_t>(threads, thr_team_spare(env) + 1));
  const int st = mipbr_strongbranch_sos(env, lp, a, threads);
  if (!st) return 0;
  if (const int mip = mipbr_sb_stop_status(st)) return mip;
  if (st == VNTERR_NO_MEMORY || st == -VNTERR_NO_MEMORY) return VNTERR_NO_MEMORY;
  *fallback = true;
  return 0;
}

}  // namespace

int mipbr_sos_select_rule(vntenv *env, mipstate *state, vntlp *lp, mipsearchctx *ctx, const sosdata *sos, double tol,
                          int rule, int32_t *set) {
  *set = -1;
  if (lp->status == VNT_STAT_INFEASIBLE || !sos || sos->count == 0) return 0;
  const double sigma = lp->lpdata->objsen < 0 ? -1.0 : 1.0;
  const double z = ctx->node_objval;
  const double cutoff = state && state->incumbent ? mip_cutoff(state->incumbent) : 1e75;
  soscands c;
  if (int st = collect(sos, ctx->node_x, tol, &c)) return st;
  const int32_t n = int32_t(c.sets.size());
  if (n == 0) return 0;
  env_charge(env, 3 * uint64_t(n) + 1);
  // A candidate one of whose children the cutoff already closes: branching
  // on it leaves the other child alone.
  auto cut_off_side = [&](int32_t k) {
    return cutoff <= sigma * c.left[size_t(k)] || cutoff <= sigma * c.right[size_t(k)];
  };
  auto gains = [&](int32_t k, double *l, double *r) {
    *l = std::max(0.0, sigma * c.left[size_t(k)] - z);
    *r = std::max(0.0, sigma * c.right[size_t(k)] - z);
  };
  if (rule == 3) {
    const int32_t m = std::min<int32_t>(n, std::max<int32_t>(env->mip->STRONGCANDLIM, 1));
    bool fallback = false;
    if (int st = strong(env, lp, ctx, sos, &c, m, &fallback)) return st;
    if (fallback) {
      *set = c.sets[size_t(m / 2)];
      return 0;
    }
    double best = 0.0;
    for (int32_t k = 0; k < m; ++k) {
      if (cut_off_side(k)) {
        *set = c.sets[size_t(k)];
        return 0;
      }
      double l, r;
      gains(k, &l, &r);
      const double score = mipbr_branch_score(l, r);
      if (score > best) {
        best = score;
        *set = c.sets[size_t(k)];
      }
    }
    return 0;
  }
  // Rule 2: sets without both pseudo-costs first, in the order found.
  auto *pc = state ? static_cast<sospseudocosts *>(state->sospseudocosts) : nullptr;
  if (!pc || pc->count != sos->count) return 0;
  auto uninit = [&](int32_t s) { return pc->lcost[s] <= SOS_PC_NONE || pc->rcost[s] <= SOS_PC_NONE; };
  int32_t k = 0;
  for (int32_t q = 0; q < n; ++q)
    if (uninit(c.sets[size_t(q)])) {
      std::swap(c.sets[size_t(q)], c.sets[size_t(k)]);
      std::swap(c.splits[size_t(q)], c.splits[size_t(k)]);
      ++k;
    }
  if (k > 0) {
    bool fallback = false;
    if (int st = strong(env, lp, ctx, sos, &c, k, &fallback)) return st;
    if (fallback) {
      *set = c.sets[size_t(k / 2)];
      return 0;
    }
    const double cap = std::min(1e37, cutoff - z);
    for (int32_t q = 0; q < k; ++q) {
      const int32_t s = c.sets[size_t(q)];
      double ls, rs, l, r;
      mipbr_sos_shares(sos, s, c.splits[size_t(q)], ctx->node_x, &ls, &rs);
      gains(q, &l, &r);
      {
        thr_lock_scope hold(&pc->lock);
        if (std::fabs(c.left[size_t(q)]) < 1e20 && ls > 0) pc->lcost[s] = std::min(l / ls, cap);
        if (std::fabs(c.right[size_t(q)]) < 1e20 && rs > 0) pc->rcost[s] = std::min(r / rs, cap);
        ++pc->updates;
      }
    }
    for (int32_t q = 0; q < k; ++q)
      if (cut_off_side(q)) {
        *set = c.sets[size_t(q)];
        return 0;
      }
  }
  // Scores by pseudo-costs; candidates within 1e-4 of the best form a tie
  // list that the pseudo reduced costs decide.
  std::vector<int32_t> ties;
  double ref = 0.0;
  for (int32_t q = 0; q < n; ++q) {
    const int32_t s = c.sets[size_t(q)];
    double ls, rs;
    mipbr_sos_shares(sos, s, c.splits[size_t(q)], ctx->node_x, &ls, &rs);
    const double lc = std::max(0.0, pc->lcost[s]), rc = std::max(0.0, pc->rcost[s]);
    const double score = mipbr_branch_score(ls * lc, rs * rc);
    if (score > ref + 1e-4) {
      ties.assign(1, s);
    } else if (score > ref - 1e-4) {
      if (ties.empty() && score <= ref) continue;
      ties.push_back(s);
    } else {
      continue;
    }
    ref = score;
  }
  if (ties.empty()) return 0;
  if (ties.size() == 1) {
    *set = ties[0];
    return 0;
  }
  return mipbr_sos_pick_reduced(env, lp, ctx, sos, tol, set, ties.data(), int32_t(ties.size()));
}
