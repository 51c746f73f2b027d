// Branching rules 2, 3 and -1 (see the header).
#include "mip/mip_branchrules.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "base/env.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "mip/mip_branch.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_pseudocost.h"
#include "mip/mip_sbtrials.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "vanto/vanto_params.h"

namespace {

// Stands for an unlimited value: the down or up output of a ruled-out child, the start of a
// minimum search and, negated, the start of a maximum search.
constexpr double kInf = 1e75;
constexpr int32_t kMaxListed = 100;
constexpr int64_t kSharedTrialEntries = 20000;  // see mipbr_sb_shares_trials

// The extent of the stored matrix (its entries and the room between its
// columns), read in constant time.
int64_t stored_extent(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  // Takes the end of the last column, so gaps left between columns count too. An LP without
  // columns gives 0 and avoids reading index -1.
  return d->ncols > 0 ? d->matbeg[d->ncols - 1] + d->matcnt[d->ncols - 1] : 0;
}

bool has_basis_head(const vntlp *lp) { return prob_has_lp_simplex_soln(lp) && lp->soln->basishead; }

// Multiplying an objective value by this sign turns a maximisation into a minimisation, so that
// larger means worse in the comparisons with the node objective and the cutoff. A sense of 0
// counts as minimisation.
int lp_sense(const vntlp *lp) { return lp->lpdata->objsen < 0 ? -1 : 1; }

// Adds the trial iterations to the search's strong-branching counter.
void count_sb_iterations(mipstate *state, int64_t its) {
  // Returns before taking the lock when there is no state or nothing to add. The lock is needed
  // because the counter belongs to the search state and the addition is a read followed by a
  // write.
  if (!state || its <= 0) return;
  thr_lock_acquire(&state->lock);
  state->sbitcnt += its;
  thr_lock_release(&state->lock);
}

// Whether a strong-branching failure ends the selection: the three stops
// become MIP statuses; "no optimal basic solution" is absorbed (0); any
// other failure (out of memory, a failed restore) travels on.
int sb_failure(int st, bool *absorbed) {
  *absorbed = false;
  if (!st) return 0;
  if (int mip = mipbr_sb_stop_status(st)) return mip;
  // The two absorbed codes are matched whatever their sign, while a code that travels on keeps the
  // sign it came with.
  const int a = st < 0 ? -st : st;
  if (a == VNTERR_NEED_OPT_SOLN || a == VNTERR_NO_BASIC_SOLN) {
    *absorbed = true;
    return 0;
  }
  return st;
}

// Runs the trials of the listed columns with counts.
int run_trials(vntenv *env, vntlp *lp, mipsearchctx *ctx, const char *ctype, const std::vector<int32_t> &cols,
               std::vector<double> &down, std::vector<double> &up, std::vector<int32_t> &dc, std::vector<int32_t> &uc,
               const char *pref, int32_t lookahead, int64_t *its) {
  sbargs a;
  a.cols = cols.data();
  a.count = int32_t(cols.size());
  a.ctype = ctype;
  a.inttol = ctx->lp.epint;
  a.down = down.data();
  a.up = up.data();
  a.downcnt = dc.data();
  a.upcnt = uc.data();
  a.pref = pref;
  // Passes the resolved limit, so a setting of 0 or less reaches the trials as 100 pivots per the
  // helper below.
  a.itlim = mipbr_sb_iteration_limit(ctx->strongitlim);
  a.lookahead = lookahead;
  a.ittotal = its;
  // On a worker of a parallel search, idle workers may run the trials of a
  // large node LP ahead.
  if (ctx->sbhelp && mipbr_sb_shares_trials(lp)) {
    a.help = ctx->sbhelp;
    a.helpers = ctx->sbhelpers;
  }
  // Trials run in this thread whatever the thread parameters say (and on
  // the idle workers beside it).
  return mipbr_strongbranch_trials(env, lp, a);
}

// The per-unit values p_d, p_u of a column: this node's strong-branching
// values when they were recorded here, else the pseudo-costs.
void unit_values(pseudocosts *pc, const mipsearchctx *ctx, int32_t col, double *pd, double *pu) {
  *pd = *pu = 1e-4;
  if (pc && col < pc->ncols) mipbr_pseudocost_pair(pc, col, pd, pu);
  // The mark equals the node count when the values were recorded at this node, so leftovers from
  // other nodes are ignored. A recorded value under 1e-4 does not replace the pseudo-cost, which
  // keeps a zero measurement from wiping out one side of the score.
  if (ctx->col_mark && ctx->col_mark[col] == ctx->node_count) {
    if (ctx->colvec_2[col] >= 1e-4) *pd = ctx->colvec_2[col];
    if (ctx->colvec_3[col] >= 1e-4) *pu = ctx->colvec_3[col];
  }
}

// The chosen candidate's outputs after a score race.
void finish_choice(vntenv *env, mipstate *state, vntlp *lp, mipsearchctx *ctx, int32_t k, int32_t nf, double score,
                   mipbrchoice *out) {
  out->cand = k;
  out->col = mipbr_candidate_column(lp, ctx, k, nf);
  out->x = mipbr_candidate_value(lp, ctx, k, nf);
  out->score = score;
  // Positions below nf are fractional columns and the rest are infeasible indicators. The
  // degradation estimate is asked for the first group; an indicator reports 0 on both sides.
  if (k < nf)
    mipbr_degradation_estimates(env, lp, ctx, k, ctx->frac_vals[k], &out->down, &out->up);
  else
    out->down = out->up = 0.0;
  out->dir = mipbr_choose_direction(state, ctx, out->col, k >= nf ? 1 : 0, out->x);
}

}  // namespace

// Gives the number of observations a column needs on each side before its pseudo-costs are relied
// on; it falls as strong-branching iterations sbits grow against a quarter of q. With q = 100000
// and no restarts, qq = 25000 and o = 50000: sbits = 30000 gives lambda 0.8 and trunc(3.7) = 3,
// sbits = 50000 or more gives the minimum 1, and sbits = 999 gives lambda 25 and threshold 100.
int64_t mipbr_reliability_threshold(int64_t q, int64_t sbits, int32_t restarts) {
  double qq = 0.25 * double(q);
  double o = 25000.0 + qq;
  double smallest = 1, largest = 4;
  // From the second restart on, both limits and the result range scale with the restart count, so
  // more strong branching is allowed. o was formed from the unscaled qq and grows ten times as
  // fast, which keeps o - qq positive for the division below.
  if (restarts >= 2) {
    qq *= restarts;
    o *= 10.0 * restarts;
    smallest = restarts;
    largest = 4.0 * restarts;
  }
  const double i = double(sbits);
  double lambda;
  if (i > qq)
    lambda = std::min(1.0, std::max(0.0, (o - i) / (o - qq)));
  else
    lambda = qq / (i + 1.0);  // unbounded while little strong branching was done
  const double t = std::trunc(largest * lambda + 0.5);
  // The cap keeps the conversion to a 64-bit integer in range when lambda is very large.
  return int64_t(std::max(smallest, std::min(t, 9.2e18)));
}

bool mipbr_sb_shares_trials(const vntlp *lp) { return stored_extent(lp) >= kSharedTrialEntries; }

int64_t mipbr_sb_iteration_limit(int64_t s) {
  // The automatic limit: enough dual pivots to see most children settle.
  return s > 0 ? s : 100;
}

// Looks for trial children whose count is 0, meaning that nothing fractional is left, and takes
// the one with the best objective. Returns 1 with the choice written, or 0 with the output
// untouched; null count arrays also give 0. Ties go to the earlier column and, within a column, to
// the up child, since it is tested first and the comparison is strict.
int mipbr_pick_integral_child(int32_t n, const int32_t *cols, const double *vals, const int32_t *downcnt,
                              const int32_t *upcnt, const double *down, const double *up, double z, int sense,
                              mipbrchoice *out) {
  if (!downcnt || !upcnt) return 0;
  double best = kInf;
  int32_t bk = -1;
  char bdir = 'N';
  for (int32_t k = 0; k < n; ++k) {
    const double a = sense * down[k], b = sense * up[k];
    if (upcnt[k] == 0 && b < best) {
      best = b;
      bk = k;
      bdir = 'U';
    }
    if (downcnt[k] == 0 && a < best) {
      best = a;
      bk = k;
      bdir = 'D';
    }
  }
  if (bk < 0) return 0;
  // Turns the objective values into degradations over the node value z. With z = 10, down 12 and
  // up 15 in a minimisation, the outputs are 2 and 5 and the score is 10 * 2 + 5 = 25.
  const double a = sense * down[bk] - z, b = sense * up[bk] - z;
  out->col = cols[bk];
  out->x = vals[bk];
  out->dir = bdir;
  out->down = a;
  out->up = b;
  out->score = 10.0 * std::min(a, b) + std::max(a, b);
  return 1;
}

// Uses trial objective values to rule out children: a side whose value reaches the cutoff c is
// removed by tightening the column's bound towards the other side. The caller learns from *nfixed
// whether anything changed; with 0 the output and the node objective are left as they were.
int mipbr_apply_cutoff_fixings(vntenv *env, vntlp *lp, mipsearchctx *ctx, const char *ctype, int32_t n,
                               const int32_t *cols, const double *vals, const double *down, const double *up, double c,
                               int sense, mipbrchoice *out, int32_t *nfixed) {
  *nfixed = 0;
  detclock *clock = env_clock(env);
  const double tol = ctx->lp.epint;
  double h = ctx->node_objval;
  int32_t pick = -1;
  int st = 0;
  // Here 'U' and 'L' name the upper and the lower bound, not a branching direction. The change is
  // recorded in the node's list before it is applied to the LP, so a failed addition leaves the LP
  // bound as it was and is not counted.
  auto fix = [&](int32_t col, char kind, double v) {
    const char t = ctype ? ctype[col] : 'I';
    if (ctx->bdchg_a)
      if (int s = mip_bdchg_add(ctx->bdchg_a, col, kind, t, clock, v)) return s;
    mip_lp_apply_bound_changes(env, lp, 1, &col, &kind, &v);
    ++*nfixed;
    return 0;
  };
  for (int32_t k = 0; k < n && !st; ++k) {
    const int32_t j = cols[k];
    const double a = sense * down[k], b = sense * up[k];
    const bool binary = ctype && ctype[j] == 'B';
    const bool upoff = b >= c, downoff = a >= c;
    // Without its up child the node equals its down child, so the upper bound drops to the floor
    // and the down value becomes a valid bound for the node. For x = 2.3 the new upper bound is 2.
    // The tolerance makes a value just under an integer round to that integer.
    if (upoff) {
      if ((st = fix(j, 'U', binary ? 0.0 : std::floor(vals[k] + tol)))) break;
      h = std::max(h, a);
      if (pick < 0) pick = k;
    }
    if (downoff) {
      if ((st = fix(j, 'L', binary ? 1.0 : std::ceil(vals[k] - tol)))) break;
      h = std::max(h, b);
      if (pick < 0) pick = k;
    }
    if (upoff && downoff) {
      pick = k;  // the node is infeasible
      break;
    }
  }
  detclock_charge(clock, 5 * uint64_t(n) + 1);
  // The reported column is the first one fixed, or the one that lost both sides. The surviving
  // direction gets degradation 0 and the other 1e75. With both sides lost the direction is 'D',
  // and infeasibility shows in the node objective, which is then at least c.
  if (*nfixed > 0 && pick >= 0) {
    out->col = cols[pick];
    out->x = vals[pick];
    out->score = 0.0;
    ctx->node_objval = h;
    if (sense * up[pick] < c) {
      out->dir = 'U';
      out->up = 0.0;
      out->down = kInf;
    } else {
      out->dir = 'D';
      out->down = 0.0;
      out->up = kInf;
    }
  }
  return st;
}

// Chooses by fractionality alone, without solving anything. A preferred up direction favours the
// largest fraction, a preferred down direction the smallest, and otherwise the candidate nearest
// to an integer wins. When no candidate qualifies, the output stays as the caller set it.
void mipbr_select_mininfeas(vntenv *env, mipstate *state, vntlp *lp, const mipbrindicators *ind, mipsearchctx *ctx,
                            mipbrchoice *out) {
  const int32_t nf = std::max(ctx->nfrac, 0);
  const int32_t ni = ind ? std::max(ctx->nind_infeas, 0) : 0;
  const double *frac = ctx->frac_vals;
  // The caller's score is the bar to beat: a candidate must be strictly better, and among equal
  // ones the first is kept.
  double best = out->score;
  int32_t bk = -1;
  auto take = [&](int32_t k, double v) {
    if (v > best) {
      best = v;
      bk = k;
    }
  };
  // Without a node solution the value reads as 0, so under an upward preference indicators enter
  // through the last fallback.
  auto xval = [&](int32_t k) { return ctx->node_x ? ctx->node_x[ctx->frac_cols[k]] : 0.0; };
  if (ctx->brdir == 1) {
    for (int32_t k = 0; k < nf; ++k) take(k, frac[k]);
    for (int32_t k = nf; k < nf + ni; ++k)
      if (xval(k) >= 0.5) take(k, 1.0 - frac[k]);
  } else if (ctx->brdir == -1) {
    for (int32_t k = 0; k < nf; ++k) take(k, 1.0 - frac[k]);
    for (int32_t k = nf; k < nf + ni; ++k)
      if (xval(k) < 0.5) take(k, 1.0 - frac[k]);
  } else {
    // Candidates within 0.01 of an integer are skipped at first. Fractions 0.3, 0.02 and 0.995
    // give 0.7, 0.98 and no entry, so the second wins. The filter is dropped for columns when
    // nothing passes it, and afterwards for indicators.
    for (int32_t k = 0; k < nf; ++k) {
      const double m = std::min(frac[k], 1.0 - frac[k]);
      if (m > 0.01) take(k, 1.0 - m);
    }
    for (int32_t k = nf; k < nf + ni; ++k)
      if (frac[k] > 0.01) take(k, 1.0 - frac[k]);
    if (bk < 0)
      for (int32_t k = 0; k < nf; ++k) take(k, 1.0 - std::min(frac[k], 1.0 - frac[k]));
  }
  if (bk < 0)
    for (int32_t k = nf; k < nf + ni; ++k) take(k, 1.0 - frac[k]);
  env_charge(env, 2 * uint64_t(nf + ni) + 1);
  if (bk < 0) return;
  finish_choice(env, state, lp, ctx, bk, nf, best, out);
}

// Narrows the choice in stages, each of which may end it: a single candidate, estimates that
// already reach the cutoff, a pivot limit of 1 that settles for estimates, then real trials on a
// short list. Trial results are checked for an integral child, then for cut-off children, and last
// compared by product. An output column of -1 means no choice was made.
int mipbr_select_strong(vntenv *env, mipstate *state, vntlp *lp, mipsearchctx *ctx, const char *ctype,
                        const mipbrindicators *ind, int64_t itmark, mipbrchoice *out) {
  detclock *clock = env_clock(env);
  const int32_t nf = std::max(ctx->nfrac, 0);
  const int32_t ni = ind ? std::max(ctx->nind_infeas, 0) : 0;
  const int32_t n = nf + ni;
  out->col = -1;
  if (n == 0) return 0;
  const double z = ctx->node_objval;
  // The cap makes a degradation of 1e37 or more count as cut off however large the cutoff is.
  const double gap = std::min(1e37, mip_state_cutoff(state) - z);
  const double tol = ctx->lp.epint;
  const int sense = lp_sense(lp);
  const size_t nn = static_cast<size_t>(n);
  // Indicators keep the estimate 0 on both sides, so they are ranked behind columns with real
  // estimates, and the estimate test below cannot rule them out while the gap is positive.
  std::vector<double> d(nn, 0.0), u(nn, 0.0), x(nn);
  std::vector<int32_t> col(nn);
  for (int32_t k = 0; k < n; ++k) {
    col[size_t(k)] = mipbr_candidate_column(lp, ctx, k, nf);
    x[size_t(k)] = mipbr_candidate_value(lp, ctx, k, nf);
    if (k < nf) mipbr_degradation_estimates(env, lp, ctx, k, ctx->frac_vals[k], &d[size_t(k)], &u[size_t(k)]);
  }
  auto choose = [&](int32_t k, double score) {
    out->cand = k;
    out->col = col[size_t(k)];
    out->x = x[size_t(k)];
    out->down = d[size_t(k)];
    out->up = u[size_t(k)];
    out->score = score;
    // Branches first towards the cheaper side; equal estimates go up.
    out->dir = d[size_t(k)] < u[size_t(k)] ? 'D' : 'U';
  };
  if (n == 1) {
    choose(0, mipbr_branch_score(d[0], u[0]));
    return 0;
  }

  // Estimates that already cut a child off fix the candidate.
  {
    double raise = 0.0;
    int32_t last = -1;
    bool prev_open = true;
    // Stops after a column that loses both sides, since the node is then infeasible and further
    // fixings have no use.
    for (int32_t k = 0; k < n && prev_open; ++k) {
      const bool upoff = u[size_t(k)] >= gap, downoff = d[size_t(k)] >= gap;
      const int32_t j = col[size_t(k)];
      const bool indic = k >= nf;
      auto fix = [&](char kind, double v) {
        const char t = ctype ? ctype[j] : 'I';
        if (ctx->bdchg_a)
          if (int s = mip_bdchg_add(ctx->bdchg_a, j, kind, t, clock, v)) return s;
        mip_lp_apply_bound_changes(env, lp, 1, &j, &kind, &v);
        return 0;
      };
      if (upoff) {
        if (int s = fix('U', indic ? 0.0 : std::floor(x[size_t(k)] + tol))) return s;
        raise = std::max(raise, d[size_t(k)]);
        last = k;
      }
      if (downoff) {
        if (int s = fix('L', indic ? 1.0 : std::ceil(x[size_t(k)] - tol))) return s;
        raise = std::max(raise, u[size_t(k)]);
        last = k;
      }
      prev_open = !(upoff && downoff);
    }
    detclock_charge(clock, 6 * uint64_t(n) + 1);
    // Reports the last fixed column, unlike the trial version, which keeps the first. With z = 100
    // and cutoff 110 the gap is 10; a column with estimates 4 down and 12 up gets its upper bound
    // tightened, the node objective rises to 104 and the direction is 'D' with degradation 0.
    if (last >= 0) {
      out->cand = last;
      out->col = col[size_t(last)];
      out->x = x[size_t(last)];
      out->score = 0.0;
      ctx->node_objval = z + raise;
      if (u[size_t(last)] < gap) {
        out->dir = 'U';
        out->down = kInf;
        out->up = 0.0;
      } else {
        out->dir = 'D';
        out->down = 0.0;
        out->up = kInf;
        // Both children are cut off, so the node itself is marked infeasible through its
        // objective.
        if (d[size_t(last)] >= gap) ctx->node_objval = kInf;
      }
      return 0;
    }
  }

  const int64_t itlim = mipbr_sb_iteration_limit(ctx->strongitlim);
  std::vector<double> score(nn);
  for (int32_t k = 0; k < n; ++k) score[size_t(k)] = mipbr_branch_score(d[size_t(k)], u[size_t(k)]);
  if (itlim == 1) {
    int32_t bk = 0;
    for (int32_t k = 1; k < n; ++k)
      if (score[size_t(k)] > score[size_t(bk)]) bk = k;
    choose(bk, score[size_t(bk)]);
    return 0;
  }

  // The list: the best STRONGCANDLIM candidates by estimate product, then
  // by fractionality when some score is not a number.
  const int32_t limit = int32_t(std::min<int64_t>(param_get_intval(env, VNT_PARAM_STRONGCANDLIM), n));
  std::vector<int32_t> list;
  std::vector<char> taken(nn, 0);
  while (int32_t(list.size()) < limit) {
    int32_t bk = -1;
    // Comparisons with NaN are false, so a NaN score taken as the first best could not be
    // displaced; such candidates are left for the next loop.
    for (int32_t k = 0; k < n; ++k)
      if (!taken[size_t(k)] && !std::isnan(score[size_t(k)]) && (bk < 0 || score[size_t(k)] > score[size_t(bk)]))
        bk = k;
    if (bk < 0) break;
    taken[size_t(bk)] = 1;
    list.push_back(bk);
  }
  while (int32_t(list.size()) < limit) {
    int32_t bk = -1;
    double bv = -1.0;
    for (int32_t k = 0; k < n; ++k) {
      if (taken[size_t(k)]) continue;
      const double v = k < nf ? std::min(ctx->frac_vals[k], 1.0 - ctx->frac_vals[k]) : ctx->frac_vals[k];
      if (v > bv) {
        bv = v;
        bk = k;
      }
    }
    // Nearly integral leftovers are not worth a trial, but one is still accepted when the list
    // would otherwise stay empty.
    if (bk < 0 || (bv < 0.001 && !list.empty())) break;
    taken[size_t(bk)] = 1;
    list.push_back(bk);
  }
  detclock_charge(clock, 2 * uint64_t(n) * uint64_t(list.size() + 1));
  const int32_t m = int32_t(list.size());
  const size_t mm = static_cast<size_t>(m);
  std::vector<int32_t> cols(mm), dc(mm), uc(mm);
  std::vector<double> vals(mm), dv(mm), uv(mm);
  for (int32_t i = 0; i < m; ++i) {
    cols[size_t(i)] = col[size_t(list[size_t(i)])];
    vals[size_t(i)] = x[size_t(list[size_t(i)])];
  }
  int64_t its = 0;
  const int sbst = run_trials(env, lp, ctx, ctype, cols, dv, uv, dc, uc, nullptr, SB_NO_LOOKAHEAD, &its);
  // Counted before the status is looked at, so the work of stopped or failed trials also enters
  // the reliability threshold.
  count_sb_iterations(state, its);
  bool absorbed = false;
  if (int st = sb_failure(sbst, &absorbed)) return st;
  if (absorbed) {
    // Nothing measured: the middle of the list, up first.
    const int32_t k = list[size_t(m / 2)];
    out->cand = k;
    out->col = col[size_t(k)];
    out->x = x[size_t(k)];
    out->dir = 'U';
    out->down = out->up = 0.0;
    out->score = 0.0;
    return 0;
  }
  // Remembers that trials were made at this iteration mark; mipbr_select_pseudocost lists no
  // columns when it meets the same mark.
  ctx->sb_lastmark = itmark;
  // Read again after the trials, so that a cutoff changed in the meantime is the one applied.
  const double c = mip_state_cutoff(state);
  if (mipbr_pick_integral_child(m, cols.data(), vals.data(), dc.data(), uc.data(), dv.data(), uv.data(), z, sense,
                                out)) {
    out->forced = 1;
    return 0;
  }
  int32_t nfixed = 0;
  if (int st = mipbr_apply_cutoff_fixings(env, lp, ctx, ctype, m, cols.data(), vals.data(), dv.data(), uv.data(), c,
                                          sense, out, &nfixed))
    return st;
  if (nfixed > 0) {
    out->forced = 0;
    return 0;
  }

  auto *pc = static_cast<pseudocosts *>(state ? state->pseudocosts : nullptr);
  mipsearchctx *rec = ctx->col_mark ? ctx : nullptr;
  double best = -kInf;
  int32_t bi = -1;
  double bd = 0.0, bu = 0.0;
  for (int32_t i = 0; i < m; ++i) {
    // Degradations are clamped at 0, and the small offset keeps the product informative when one
    // side is 0: (0, 5) scores about 5e-6 and still beats (0, 1).
    const double dd = std::max(0.0, sense * dv[size_t(i)] - z), uu = std::max(0.0, sense * uv[size_t(i)] - z);
    const double s = (dd + 1e-6) * (uu + 1e-6);
    if (s > best) {
      best = s;
      bi = i;
      bd = dd;
      bu = uu;
    }
    const double xv = vals[size_t(i)];
    // The sign of the step tells the pseudo-cost update which side was observed. For x = 2.3 the
    // down result is recorded with step -0.3 and the up result with step 0.7.
    const double p = std::max(0.0, xv - std::floor(xv + tol)), q = std::max(0.0, 1.0 - (xv - std::floor(xv + tol)));
    mipbr_pseudocost_update(pc, rec, cols[size_t(i)], itmark, 1, 0, dd, -p, 0);
    mipbr_pseudocost_update(pc, rec, cols[size_t(i)], itmark, 1, 0, uu, q, 0);
  }
  detclock_charge(clock, 4 * uint64_t(m) + 1);
  if (bi < 0) return 0;
  out->cand = list[size_t(bi)];
  out->col = cols[size_t(bi)];
  out->x = vals[size_t(bi)];
  out->score = best;
  out->down = bd;
  out->up = bu;
  out->dir = bd < bu ? 'D' : 'U';
  return 0;
}

// Scores candidates by pseudo-costs and runs trials for columns with too few observations. Trial
// results replace the estimates and also feed the pseudo-costs. Unless a trial decides the node,
// the best product is taken and ties go through three further scorings. On the decided exits the
// candidate counts in the context are set to 0 and the output holds the choice.
int mipbr_select_pseudocost(vntenv *env, mipstate *state, vntlp *lp, mipsearchctx *ctx, const char *ctype,
                            const mipbrindicators *ind, int rootflag, int64_t itmark, mipbrchoice *out) {
  (void)rootflag;  // root thresholds of the incumbent come with the incumbent bound tightening
  detclock *clock = env_clock(env);
  int32_t nf = std::max(ctx->nfrac, 0);
  const int32_t ni = ind ? std::max(ctx->nind_infeas, 0) : 0;
  double *down = ctx->fracvec_1, *up = ctx->fracvec_2;
  auto *pc = static_cast<pseudocosts *>(state ? state->pseudocosts : nullptr);
  // A node QP holding its QP simplex solution is scored like an LP with a
  // basis head, its candidates being columns.
  const bool qp = prob_is_qp(lp) && prob_has_qp_simplex_soln(lp);
  if (!pc || !(has_basis_head(lp) || qp) || nf == 0) {
    // No strong branching: pseudo-cost scores alone.
    if (int st = mipbr_pseudo_reduced_scores(env, lp, state, ctx, ind, ni, ctx->node_x, nf, ctx->frac_cols,
                                             ctx->frac_vals, 1, down, up))
      return st;
  } else {
    const int sense = lp_sense(lp);
    const double z = ctx->node_objval;
    const double tol = ctx->lp.epint;
    const int64_t rel = param_get_intval(env, PRM_RELIABILITY);
    const int32_t restarts = state ? state->runrec.run : 0;
    const int64_t T = mipbr_reliability_threshold(itmark, state ? state->sbitcnt : 0, restarts);
    std::vector<int32_t> lcols, lcand;
    std::vector<double> lvals;
    int32_t zero = 0;
    // Trials run at most once per iteration mark; a repeated call with the same mark goes straight
    // to the scores.
    if (itmark != ctx->sb_lastmark) {
      ctx->sb_lastmark = itmark;
      for (int32_t k = 0; k < nf; ++k) {
        if (down[k] < 0) continue;  // out of the race
        const int32_t j = mipbr_candidate_column(lp, ctx, k, nf);
        int64_t tj = T;
        // A column measured at this node within the last 200 iterations gets threshold 0 under the
        // automatic setting, so it is not tried again.
        if (ctx->col_mark && ctx->col_mark[j] == ctx->node_count && ctx->colvec_1[j] > itmark - 200) tj = 0;
        // A setting of -1 asks for one observation per side, -2 takes the computed threshold, and
        // other values are used as given. One side below the threshold is enough to list the
        // column.
        const int64_t thr = rel == -1 ? 1 : rel == -2 ? tj : rel;
        const int64_t dcnt = mipbr_pseudocost_down_count(pc, j), ucnt = mipbr_pseudocost_up_count(pc, j);
        if (dcnt < thr || ucnt < thr) {
          lcols.push_back(j);
          lvals.push_back(mipbr_candidate_value(lp, ctx, k, nf));
          lcand.push_back(k);
          if (dcnt == 0 || ucnt == 0) ++zero;
        }
      }
      detclock_charge(clock, 2 * uint64_t(nf) + 1);
    }
    std::vector<char> flags;         // per listed column: 1 down solved, 2 up solved, 4 tried
    std::vector<double> ldown, lup;  // learnt degradations per listed column
    bool learnt = false, forced = false, decided = false;
    int32_t nfixed = 0;
    const int32_t ncols = lp->lpdata->ncols;
    std::vector<int32_t> slot;  // column -> listed position
    if (!lcols.empty()) {
      // Fallback decision: the most fractional candidate.
      int32_t fk = -1;
      double fb = -1.0;
      for (int32_t k = 0; k < nf; ++k) {
        if (down[k] < 0) continue;
        const double v = std::min(ctx->frac_vals[k], 1.0 - ctx->frac_vals[k]);
        if (v > fb) {
          fb = v;
          fk = k;
        }
      }
      // Written before any trial, so the exits below have a complete choice even when nothing
      // could be measured.
      if (fk >= 0) {
        out->cand = fk;
        out->col = mipbr_candidate_column(lp, ctx, fk, nf);
        out->x = mipbr_candidate_value(lp, ctx, fk, nf);
        out->score = fb;
        out->down = out->up = 0.0;
        out->dir = ctx->frac_vals[fk] < 0.5 ? 'D' : 'U';
        decided = true;
      }
      const int64_t itlim = mipbr_sb_iteration_limit(ctx->strongitlim);
      std::vector<double> dv, uv;
      std::vector<int32_t> dc, uc;
      int sbst = 0;
      if (itlim == 1) {
        // One-pivot estimates instead of trials.
        dv.resize(lcols.size());
        uv.resize(lcols.size());
        for (size_t i = 0; i < lcols.size(); ++i) {
          const int32_t k = lcand[i];
          double d = 0, u = 0;
          mipbr_degradation_estimates(env, lp, ctx, k, ctx->frac_vals[k], &d, &u);
          // Stored as objective values in the LP's own sense, the form in which trials report
          // them, so the code below treats both alike. In a maximisation with z = -50 and d = 3
          // this stores 47, and sense * 47 - z gives 3 back.
          dv[i] = (d + z) * sense;
          uv[i] = (u + z) * sense;
        }
        count_sb_iterations(state, 2 * int64_t(lcols.size()));
      } else {
        // Best pseudo-cost products first, at most 100.
        std::vector<double> key(lcols.size());
        for (size_t i = 0; i < lcols.size(); ++i) {
          double pd = 1e-4, pu = 1e-4;
          mipbr_pseudocost_pair(pc, lcols[i], &pd, &pu);
          const double f = lvals[i] - std::floor(lvals[i] + tol);
          key[i] = mipbr_branch_score(std::max(f, 0.0) * pd, std::max(1.0 - f, 0.0) * pu);
        }
        std::vector<size_t> order(lcols.size());
        std::iota(order.begin(), order.end(), size_t(0));
        // The stable sort keeps candidate order among equal keys, which makes the cut to 100
        // columns reproducible.
        std::stable_sort(order.begin(), order.end(), [&](size_t p, size_t q) { return key[p] > key[q]; });
        if (order.size() > size_t(kMaxListed)) order.resize(size_t(kMaxListed));
        std::vector<int32_t> c2, k2;
        std::vector<double> v2;
        // Columns, values and candidate positions are reordered together, because they are read by
        // a common index afterwards.
        for (size_t i : order) {
          c2.push_back(lcols[i]);
          v2.push_back(lvals[i]);
          k2.push_back(lcand[i]);
        }
        lcols.swap(c2);
        lvals.swap(v2);
        lcand.swap(k2);
        // The lookahead grows with the share of columns lacking observations on a side: 5 of 20
        // give 8 * (0.5 + 1) = 12, or 24 for a quadratic objective. The limit keeps the value
        // within a 32-bit integer.
        const double nl = double(lcols.size());
        // (Doubled for a quadratic objective.)
        const double la = std::min(2147483647.0,
                                   std::trunc(8.0 * (2.0 * zero / nl + 1.0)) * (prob_is_qp(lp) ? 2.0 : 1.0));
        std::vector<char> pref(lcols.size());
        for (size_t i = 0; i < lcols.size(); ++i) {
          const bool dz = mipbr_pseudocost_down_count(pc, lcols[i]) == 0;
          const bool uz = mipbr_pseudocost_up_count(pc, lcols[i]) == 0;
          // Marks the side that has no observation yet: both, up, down or neither.
          pref[i] = dz && uz ? 'B' : uz ? 'U' : dz ? 'D' : 'N';
        }
        dv.resize(lcols.size());
        uv.resize(lcols.size());
        dc.resize(lcols.size());
        uc.resize(lcols.size());
        int64_t its = 0;
        sbst = run_trials(env, lp, ctx, ctype, lcols, dv, uv, dc, uc, pref.data(), int32_t(la), &its);
        count_sb_iterations(state, its);
      }
      bool absorbed = false;
      if (int st = sb_failure(sbst, &absorbed)) return st;
      if (absorbed) {
        // Nothing measured: the fallback decision stands.
        ctx->nfrac = 0;
        if (ind) ctx->nind_infeas = 0;
        return 0;
      }
      const double c = mip_state_cutoff(state);
      const int32_t m = int32_t(lcols.size());
      // One-pivot estimates leave the count arrays empty, so they cannot prove a child integral
      // and go on to the cutoff test. An integral child takes precedence over fixings.
      if (!dc.empty() && mipbr_pick_integral_child(m, lcols.data(), lvals.data(), dc.data(), uc.data(), dv.data(),
                                                   uv.data(), z, sense, out)) {
        forced = true;
        decided = true;
      } else {
        if (int st = mipbr_apply_cutoff_fixings(env, lp, ctx, ctype, m, lcols.data(), lvals.data(), dv.data(),
                                                uv.data(), c, sense, out, &nfixed))
          return st;
        if (nfixed > 0) forced = decided = true;
      }
      flags.assign(size_t(m), 0);
      ldown.assign(size_t(m), 0.0);
      lup.assign(size_t(m), 0.0);
      // The list was reordered and perhaps shortened, so the score loop finds a column's results
      // through this map; -1 means the column was not listed.
      slot.assign(size_t(ncols), -1);
      mipsearchctx *rec = ctx->col_mark ? ctx : nullptr;
      for (int32_t i = 0; i < m; ++i) {
        slot[size_t(lcols[size_t(i)])] = i;
        char fl = 4;
        // A negative count means the side was not solved. Estimates have no counts and are taken
        // as solved on both sides.
        if (dc.empty() || dc[size_t(i)] >= 0) fl |= 1;
        if (uc.empty() || uc[size_t(i)] >= 0) fl |= 2;
        flags[size_t(i)] = fl;
        if (!(fl & 3)) continue;
        learnt = true;
        const double a = sense * dv[size_t(i)], b = sense * uv[size_t(i)];
        // Limits a learnt degradation to the distance to the cutoff, so an infeasible child does
        // not flood the pseudo-costs. With z = 100 and c = 110, an up value of 1e75 is learnt as
        // 10.
        const double cap = std::max(0.0, c - z);
        ldown[size_t(i)] = std::min(std::max(0.0, a - z), cap);
        lup[size_t(i)] = std::min(std::max(0.0, b - z), cap);
        const double xv = lvals[size_t(i)];
        const double f = xv - std::floor(xv + tol);
        if (fl & 1)
          mipbr_pseudocost_update(pc, rec, lcols[size_t(i)], itmark, 1, 0, ldown[size_t(i)], -std::max(f, 0.0), 0);
        if (fl & 2)
          mipbr_pseudocost_update(pc, rec, lcols[size_t(i)], itmark, 1, 0, lup[size_t(i)], std::max(1.0 - f, 0.0), 0);
      }
    }

    // Scores of every candidate still in the race.
    bool all_integral = true;
    for (int32_t k = 0; k < nf; ++k) {
      if (down[k] < 0 && lcols.empty()) continue;
      const int32_t j = mipbr_candidate_column(lp, ctx, k, nf);
      const double xv = mipbr_candidate_value(lp, ctx, k, nf);
      const double f = xv - std::floor(xv + tol);
      const double D = std::max(f, 0.0), U = std::max(1.0 - f, 0.0);
      const int32_t i = slot.empty() ? -1 : slot[size_t(j)];
      double pd, pu;
      unit_values(pc, ctx, j, &pd, &pu);
      // A measured degradation is used where that side was solved, otherwise distance times unit
      // cost: x = 2.3 with unit costs 10 and 4 gives 3 and 2.8.
      double ds = learnt && i >= 0 && (flags[size_t(i)] & 1) ? ldown[size_t(i)] : D * pd;
      double us = learnt && i >= 0 && (flags[size_t(i)] & 2) ? lup[size_t(i)] : U * pu;
      // A tried column with an unsolved side is pushed far back, since its pair of values is not
      // fully measured.
      if (learnt && i >= 0 && (flags[size_t(i)] & 4) && (flags[size_t(i)] & 3) != 3) {
        ds *= 1e-6;
        us *= 1e-6;
      }
      // Columns within tolerance of an integer end at 1e-5 or less per side, while the others get
      // at least 1e-4, so they lose to any truly fractional column.
      if (std::min(f, 1.0 - f) <= tol) {
        ds = std::min(ds * 1e-10, 1e-5);
        us = std::min(us * 1e-10, 1e-5);
      } else {
        ds += 1e-4;
        us += 1e-4;
        all_integral = false;
      }
      down[k] = ds;
      up[k] = us;
    }
    for (int32_t k = nf; k < nf + ni; ++k) down[k] = up[k] = 1e-4;
    if (ni > 0 && ind->degradation)
      ind->degradation(env, ind->set, lp, ni, ctx->frac_cols + nf, ctx->node_x, down + nf, up + nf);
    detclock_charge(clock, 4 * uint64_t(nf + ni) + 1);
    // Ends without a score race when a trial settled the node, or when each scored column is
    // integral within tolerance and the fallback choice is in place.
    if ((all_integral && decided) || forced || nfixed > 0) {
      out->forced = forced ? 1 : 0;
      ctx->nfrac = 0;
      if (ind) ctx->nind_infeas = 0;
      return 0;
    }
  }

  mipbr_add_conflict_bonus(state, lp, ctx, down, up, clock);
  int32_t chosen = -1;
  double b1 = -kInf;
  int tie = 0;
  mipbr_best_product(nf, ni, down, up, -1, &chosen, &b1, &tie, clock);
  // Written as a negated comparison so that a NaN score also counts as no choice.
  if (chosen < 0 || !(b1 > -kInf)) {
    out->col = -1;
    return 0;
  }
  // Each further stage overwrites down and up with a new measure and compares again, starting from
  // the current choice, until the tie is broken. These calls pass no score output, so b1 keeps the
  // first comparison's score for the result.
  if (tie) {
    // Stage 1: pseudo-reduced costs without pseudo-costs.
    if (int st = mipbr_pseudo_reduced_scores(env, lp, state, ctx, ind, ni, ctx->node_x, nf, ctx->frac_cols,
                                             ctx->frac_vals, 0, down, up))
      return st;
    int32_t next = -1;
    mipbr_best_product(nf, ni, down, up, chosen, &next, nullptr, &tie, clock);
    if (next >= 0) chosen = next;
    if (tie) {
      mipbr_row_weight_scores(env, lp, ctx, down, up);
      mipbr_best_product(nf, ni, down, up, chosen, &next, nullptr, &tie, clock);
      if (next >= 0) chosen = next;
      if (tie) {
        // Last measure: how many cliques each candidate's two sides appear in. Entries already out
        // of the race stay negative and are not revived.
        for (int32_t k = 0; k < nf + ni; ++k) {
          if (down[k] < 0) continue;
          int64_t pos = 0, neg = 0;
          mipbr_clique_counts(state, mipbr_candidate_column(lp, ctx, k, nf), &pos, &neg);
          down[k] = double(neg);
          up[k] = double(pos);
        }
        mipbr_best_product(nf, ni, down, up, chosen, &next, nullptr, &tie, clock);
        if (next >= 0) chosen = next;
      }
    }
  }
  out->forced = 0;
  finish_choice(env, state, lp, ctx, chosen, nf, b1, out);
  return 0;
}
