// Cut passes at tree nodes: one family at a time from the node's family
// mask, a trial LP that keeps only the new cuts whose rows bind, then the
// kept cuts into the shared pool and the node LP, and a re-solve.
//
// After the passes, the violated user cuts and the user's cut callback
// (code 106) add their rows once per node. Local covers then give the node
// a bound of their own; those that bind stay with its subtree.
//
// When the passes and the callback added nothing, the cut callback is
// called once more as after the last pass (wherefrom 114); when that adds
// nothing either, node probing (PRESLVND 2 and above) fixes the fractional
// binaries whose one value is infeasible under the node's bounds. Local
// cuts of the cut callback stay with the node's subtree
// (mip/mip_localrows.h).
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/param.h"
#include "cuts/cut_family.h"
#include "cuts/cut_lp.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_separate.h"
#include "genc/mipext_lazy.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lazy.h"
#include "mip/mip_localrows.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_nodeoutcome.h"
#include "mip/mip_pool.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mippre/mippre_probing.h"
#include "mipsearch/search_cutloop.h"
#include "mipsearch/search_separate.h"
#include "problem/prob_add.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

namespace {

constexpr double kViolTol = 0.010000000000000002;
// Rounds of lazy constraints at one fractional node LP.
constexpr int kLazyPasses = 20;

// The family of a cut type (-1 none).
int family_of_type(int t) {
  for (int f = 0; f < CUT_NUM_FAMILIES; ++f)
    if (k_cut_families[f].types & CUTT(t)) return f;
  return -1;
}

// Flag word that separates type t alone (0 when no separator runs it).
// Table (15) is the user-cut pool's separator, Discard (17) the purged
// pool's; the round has no separator for Pool (16).
uint32_t type_flags(int t) {
  if (t == 15) return CUTSEP_USERPOOL;
  if (t == 17) return CUTSEP_PURGEDPOOL;
  const int f = family_of_type(t);
  if (f < 0 || k_cut_families[f].flagbit < 0) return 0;
  return uint32_t{1} << k_cut_families[f].flagbit;
}

int32_t type_setting(const mipstate *s, int t) {
  const int f = family_of_type(t);
  return f >= 0 && k_cut_families[f].sw >= 0 ? s->cutsw[k_cut_families[f].sw] : -1;
}

// Types the passes may separate, with the family parameter that drives
// them (Covers, GUBcuts, Flowcuts, Cliques, MIRcuts, Flowpaths, Impl Bds,
// ZeroHalf, MCF, Local Cov, Tighten).
constexpr int kFamilyTypes[] = {0, 1, 2, 3, 5, 6, 8, 9, 10, 11, 12};

struct nodepass {
  vntenv *env;
  vntlp *lp;
  vntlp *nodelp;
  mipstate *state;
  mipsearchctx *ctx;
  cutpool *pool;
  cutpoolpart *part;
  mipnode *node;
  double *bound;
  int *outcome;
  bool proven = false;  // cut off or infeasible in a trial
};

int solve(nodepass &p) {
  int64_t its = 0, ticks = 0;
  double z = 0;
  int st = mip_solve_node_lp(p.env, p.state, p.nodelp, &p.ctx->lp, p.lp->lpdata->ctype, p.ctx->lp.method,
                             &p.state->trouble, &its, &ticks, &z, p.ctx->node_x);
  p.state->itcnt += its;
  if (st < 0) return -st;
  if (st > 0) return st;
  *p.bound = z;
  p.ctx->node_objval = z;
  const double cutoff = p.state->incumbent ? mip_cutoff(p.state->incumbent) : 1e75;
  mip_node_lp_outcome(p.env, p.state, p.nodelp, p.lp->mip, p.lp->lpdata->ctype, cutoff, 0, p.outcome);
  return 0;
}

// The node LP's basis before a trial, with its dual norms where it has them
// (by basic column, then basic row).
struct saved_basis {
  std::vector<int> cstat, rstat;
  std::vector<double> dnorm;
};

// Reads the node LP's basis (and norms) into b; false when there is none.
bool save_basis(vntenv *env, vntlp *lp, saved_basis *b) {
  b->cstat.resize(size_t(lp->lpdata->ncols));
  b->rstat.resize(size_t(lp->lpdata->nrows));
  if (prob_get_base(env, lp, b->cstat.data(), b->rstat.data())) return false;
  if (prob_has_dnorms(lp)) {
    b->dnorm.resize(size_t(lp->lpdata->nrows));
    if (VNTgetbasednorms(env, lp, nullptr, nullptr, b->dnorm.data())) b->dnorm.clear();
  }
  return true;
}

// The trial rows m0 .. m1-1 leave the node LP, the saved basis comes back
// (with its norms, so that the solve on it, which seldom pivots, starts
// from them instead of solving for each row) and the LP is solved again; a
// node the trial proved done stays cut off.
int drop_trial_rows(nodepass &p, int32_t m0, int32_t m1, const saved_basis &b) {
  const bool proven = p.proven;
  int st = prob_delrows(p.env, p.nodelp, m0, m1 - 1);
  if (!st)
    st = b.dnorm.empty() ? VNTcopybase(p.env, p.nodelp, b.cstat.data(), b.rstat.data())
                         : VNTcopybasednorms(p.env, p.nodelp, b.cstat.data(), b.rstat.data(), b.dnorm.data());
  if (!st) st = solve(p);
  if (proven) *p.outcome = MIP_OUT_CUTOFF;
  return st;
}

// Trial of the part's cuts from position a0 on: added to the node LP,
// solved; dropped when the trial proves the node done, is not solved or
// (NODE_CUT_TRIAL above 1) moves nothing; otherwise the cuts whose rows are
// basic leave the part. The trial rows leave the LP and the saved basis
// comes back, with one more solve.
int trial(nodepass &p, int32_t a0) {
  vntenv *env = p.env;
  const int v = p.env->mip->NODE_CUT_TRIAL == 0 ? 1 : p.env->mip->NODE_CUT_TRIAL;
  if (v < 0) return 0;
  vntlp *lp = p.nodelp;
  if (!prob_has_basis(lp) || p.part->count <= a0) return 0;
  const int32_t n = lp->lpdata->ncols, m0 = lp->lpdata->nrows;
  saved_basis saved;
  if (!save_basis(env, lp, &saved)) return 0;
  const double b0 = *p.bound;
  const int32_t f0 = p.ctx->nfrac;
  int st = cut_pool_add_new_to_lp(env, lp, p.pool, 0, a0);
  const int32_t m1 = lp->lpdata->nrows;
  if (!st) st = solve(p);
  if (!st) {
    const int oc = *p.outcome;
    const bool drop_all = oc == MIP_OUT_CUTOFF || oc == MIP_OUT_INFEASIBLE || oc == MIP_OUT_UNSOLVED ||
                          !prob_has_basis(lp) ||
                          (v > 1 && *p.bound - b0 <= (std::fabs(b0) + 1 + std::fabs(*p.bound)) * 5e-4 &&
                           p.ctx->nfrac - f0 > -10 && oc != MIP_OUT_INTEGRAL);
    if ((oc == MIP_OUT_CUTOFF && !p.env->mip->KEEP_CUTOFF_NODES) || oc == MIP_OUT_INFEASIBLE) p.proven = true;
    if (drop_all) {
      st = cut_pool_part_truncate(p.part, a0, env_clock(env));
    } else if (m1 > m0) {
      // Cuts whose rows are basic in the trial's basis do not bind.
      std::vector<int> c2(static_cast<size_t>(n)), r2(static_cast<size_t>(m1));
      std::vector<int32_t> basic;
      if (prob_get_base(env, lp, c2.data(), r2.data()) == 0) {
        int32_t row = m0;
        for (int32_t k = a0; k < p.part->count && row < m1; ++k) {
          if (p.part->records[k].length < 0) continue;
          if (r2[size_t(row)] == VNT_BASIC) basic.push_back(k);
          ++row;
        }
      }
      st = cut_pool_part_remove_list(p.part, int32_t(basic.size()), basic.data(), env_clock(env));
    }
  }
  if (m1 > m0) {
    const int s2 = drop_trial_rows(p, m0, m1, saved);
    if (!st) st = s2;
  }
  return st;
}

// Local covers of the node (type 11, valid only in its subtree): separated
// into the thread's part of the state's second pool, added to the node LP
// for one trial solve, then removed with the saved basis. The cuts whose
// rows bind in the trial count as applied local covers and stay with the
// node's subtree as local rows (mip/mip_localrows.h): they enter the node
// LP again for one more solve and go to the node's children. The part is
// emptied.
int local_covers(nodepass &p, const cutroundargs &a, int32_t *rows, int64_t *nz) {
  vntenv *env = p.env;
  auto *second = static_cast<cutpool *>(p.state->localcutpool);
  cutpoolpart *lpart = second ? cut_pool_part_of_thread(second, 0) : nullptr;
  if (!lpart) return 0;
  detclock *clock = env_clock(env);
  if (int st = cut_pool_part_truncate(lpart, 0, clock)) return st;
  if (int st = mip_separate_round(a, CUTSEP_LOCALCOVER, rows, nz)) return st;
  vntlp *lp = p.nodelp;
  if (lpart->count == 0 || !prob_has_basis(lp)) return cut_pool_part_truncate(lpart, 0, clock);
  const int32_t n = lp->lpdata->ncols, m0 = lp->lpdata->nrows;
  saved_basis saved;
  if (!save_basis(env, lp, &saved)) return cut_pool_part_truncate(lpart, 0, clock);
  int st = cut_pool_add_new_to_lp(env, lp, second, 0, 0);
  const int32_t m1 = lp->lpdata->nrows;
  double zlocal = -1e75;
  int32_t binding = 0;
  std::vector<miplocalrow> kept;  // the binding covers, for the subtree
  if (!st) st = solve(p);
  if (!st) {
    const int oc = *p.outcome;
    if (oc == MIP_OUT_CUTOFF || oc == MIP_OUT_INFEASIBLE) {
      p.proven = true;
      binding = m1 - m0;
    } else if (oc != MIP_OUT_UNSOLVED && prob_has_basis(lp)) {
      zlocal = *p.bound;
      std::vector<int> c2(static_cast<size_t>(n)), r2(static_cast<size_t>(m1));
      if (prob_get_base(env, lp, c2.data(), r2.data()) == 0) {
        // Row m0 + q holds the q-th cut of the part that has entries.
        int32_t row = m0;
        for (int32_t k = 0; k < lpart->count && row < m1; ++k) {
          const cutrecord &c = lpart->records[k];
          if (c.length < 0) continue;
          if (r2[size_t(row)] != VNT_BASIC) {
            ++binding;
            if (c.sense == 'L' || c.sense == 'E') {
              miplocalrow r;
              r.ind.assign(c.indices, c.indices + c.length);
              r.val.assign(c.values, c.values + c.length);
              r.sense = c.sense;
              r.rhs = c.rhs;
              kept.push_back(std::move(r));
            }
          }
          ++row;
        }
      }
    }
  }
  if (m1 > m0) {
    const int s2 = drop_trial_rows(p, m0, m1, saved);
    if (!st) st = s2;
  }
  // The covers that bind stay with the node's subtree as local rows: they
  // enter the node LP again and go to its children.
  if (!st && !p.proven && !kept.empty()) {
    st = mip_node_add_local_cuts(env, p.lp, lp, kept.data(), int32_t(kept.size()));
    if (!st) st = solve(p);
    zlocal = -1e75;
  }
  if (!st && !p.proven && zlocal > *p.bound) *p.bound = zlocal;
  if (!st && binding > 0 && (p.proven || zlocal > -1e75 || !kept.empty())) second->mergedtypes[11] += binding;
  const int s3 = cut_pool_part_truncate(lpart, 0, clock);
  return st ? st : s3;
}

}  // namespace

int cut_node_passes(vntenv *env, vntlp *lp, vntlp *nodelp, mipnode *node, int newfamilies, double *bound, int *outcome,
                    int *found) {
  if (found) *found = 0;
  if (!lp || !lp->mip || !lp->mip->state || !lp->mip->searchctx || !nodelp) return VNTERR_NO_PROBLEM;
  mipstate *state = lp->mip->state;
  mipsearchctx *ctx = lp->mip->searchctx;
  auto *pool = static_cast<cutpool *>(state->cutpool);
  cutpoolpart *part = pool ? cut_pool_part_of_thread(pool, 0) : nullptr;
  const mipparams *mp = env->mip;
  cb_profile_event(env, PROF_NODE_CUTS_START);
  // The family mask, once per call.
  uint32_t mask = 0;
  if (mp->CUTPASS != -1 && part && newfamilies && cut_pool_part_all_satisfied(env, part, ctx->node_x, kViolTol)) {
    for (int t : kFamilyTypes)
      if (type_setting(state, t) > 1) mask |= CUTT(t);
    if (state->stats && mip_stats_progress(state->stats) > 0)
      for (int t : {0, 8, 12})
        if (type_setting(state, t) == 0 && ctx->dive_end_count % (state->sepfail[t] / 10 + 1) == 0) mask |= CUTT(t);
    const auto *purged = static_cast<const cutpoolpart *>(state->cutparts[MIP_CUTPART_PURGED]);
    if (mask && purged && cut_pool_part_active_count(purged) > 0) mask |= CUTT(17);
    const auto *user = static_cast<const cutpoolpart *>(state->cutparts[MIP_CUTPART_USER]);
    if (user && cut_pool_part_active_count(user) > 0) mask |= CUTT(15);
    // Pool (16): filters of the problem that owns the pool (slot 0 is the
    // objective filter).
    const vntlp *owner = lp->poolorigin ? lp->poolorigin : lp;
    if (mp->CONTINUE_AT_SOLUTIONS && owner->poolfilters && owner->poolfilters->count > 1) mask |= CUTT(16);
  }
  const int fc = state->cutsw[CUTSW_FLOWCOVERS], mc = state->cutsw[CUTSW_MIRCUTS];
  const int flowmode = fc == 2 && mc == 2 ? 3 : (fc == 2 ? 1 : 2);
  // Local covers run once, after the global families.
  const bool localcovers = (mask & CUTT(11)) != 0;
  mask &= ~CUTT(11);
  nodepass p{env, lp, nodelp, state, ctx, pool, part, node, bound, outcome};
  double prevb = -1e75;
  int32_t prevf = 0;
  int last = -1;
  int st = 0;
  static constexpr int kOrder[] = {8,  0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11,
                                   12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
  while (mask && !st) {
    int32_t rows = state->maxcutrows - nodelp->lpdata->nrows;
    int64_t nz = state->maxcutnz;
    for (int32_t j = 0; j < nodelp->lpdata->ncols; ++j) nz -= nodelp->lpdata->matcnt[j];
    // A family whose cuts moved neither the bound nor the fractional count
    // in the pass after its success is dropped.
    if (last >= 0 && *bound - prevb <= (std::fabs(prevb) + 1 + std::fabs(*bound)) * 5e-4 && ctx->nfrac - prevf > -10 &&
        *outcome != MIP_OUT_INTEGRAL)
      mask &= ~CUTT(last);
    prevb = *bound;
    prevf = ctx->nfrac;
    last = -1;
    bool added = false;
    for (int t : kOrder) {
      if (!(mask & CUTT(t))) continue;
      const uint32_t flags = type_flags(t);
      if (!flags) {
        // A type no separator runs is tried and finds nothing.
        if (t == 16) ++state->sepfail[t];
        continue;
      }
      const int32_t a0 = part->count, act0 = cut_pool_part_active_count(part);
      ++state->sepfail[t];
      const cutroundargs a{env, lp, nodelp, state, ctx, ctx->node_x, 0, 0, mp->EACHCUTLIM, mp->AGGCUTLIM, flowmode};
      if ((st = mip_separate_round(a, flags, &rows, &nz))) break;
      bool success = false;
      if (cut_pool_part_active_count(part) > act0) {
        if ((st = trial(p, a0))) break;
        if (*outcome == MIP_OUT_UNSOLVED) break;
        success = p.proven || cut_pool_part_active_count(part) > act0;
      }
      if (success) {
        state->sepfail[t] = 0;
        ++state->sepsucc[t];
        last = t;
        added = !p.proven;
        break;
      }
    }
    if (st || p.proven || !added) break;
    // The kept cuts: into the shared pool and the node LP, then re-solve.
    const int32_t m0 = nodelp->lpdata->nrows;
    if ((st = cut_pool_merge_new(pool, 0, env_clock(env)))) break;
    if ((st = cut_pool_add_to_lp(env, nodelp, pool, 0))) break;
    node->kind = 'N';
    if ((st = solve(p))) break;
    if (*outcome != MIP_OUT_FRACTIONAL) break;
    if (nodelp->lpdata->nrows == m0) mask = 0;
  }
  // The lazy constraints the node's point violates enter the node LP, as
  // often as the solved LP violates more of them: rows of the model found
  // at a fractional point bound the node (and, kept in the LP, the rest of
  // the tree) as they would in the model, instead of waiting for an
  // integral point that breaks them.
  auto *lazy = static_cast<cutpoolpart *>(state->cutparts[MIP_CUTPART_LAZY]);
  for (int pass = 0; pass < kLazyPasses && !st && !p.proven && *outcome == MIP_OUT_FRACTIONAL && part && lazy &&
                     cut_pool_part_active_count(lazy) > 0;
       ++pass) {
    int32_t added = 0;
    int64_t addednz = 0;
    if ((st = cut_pool_add_violated(lazy, ctx->node_x, std::max(0, state->maxcutrows - nodelp->lpdata->nrows),
                                    INT64_MAX, pool, 0, env->gen->EPRHS, &added, &addednz, env_clock(env),
                                    CUT_MEASURE_GIVEN)) ||
        added == 0)
      break;
    const int32_t m0 = nodelp->lpdata->nrows;
    if ((st = cut_pool_merge_new(pool, 0, env_clock(env)))) break;
    if ((st = cut_pool_add_to_lp(env, nodelp, pool, 0))) break;
    if (nodelp->lpdata->nrows == m0) break;
    node->kind = 'N';
    st = solve(p);
  }
  // The user cuts the node's point violates and the rows of the user's cut
  // callback enter the node LP.
  auto *user = static_cast<cutpoolpart *>(state->cutparts[MIP_CUTPART_USER]);
  const bool usercuts = user && cut_pool_part_active_count(user) > 0;
  const bool callback = mipext_has_cut_callback(lp);
  bool cbadded = false;
  if (!st && *outcome == MIP_OUT_FRACTIONAL && part && (usercuts || callback)) {
    const int32_t a0 = cut_pool_part_active_count(part), l0 = mip_localrows_in_lp(lp, nodelp);
    if (usercuts) {
      int32_t added = 0;
      int64_t addednz = 0;
      st = cut_pool_add_violated(user, ctx->node_x, std::max(0, state->maxcutrows - nodelp->lpdata->nrows), INT64_MAX,
                                 pool, 0, 0.1, &added, &addednz, env_clock(env));
    }
    int abort = 0;
    if (!st && callback) st = mipext_cut_callback(env, lp, nodelp, VNT_CALLBACK_MIP_CUT_LOOP, &abort);
    auto gained = [&] { return cut_pool_part_active_count(part) > a0 || mip_localrows_in_lp(lp, nodelp) > l0; };
    // Nothing came from the passes and the callback: the callback is asked
    // once more as after the last pass (wherefrom 114).
    if (!st && callback && !abort && !gained() && ctx->node_count != 0)
      st = mipext_cut_callback(env, lp, nodelp, VNT_CALLBACK_MIP_CUT_LAST, &abort);
    const bool local = mip_localrows_in_lp(lp, nodelp) > l0;
    cbadded = cut_pool_part_active_count(part) > a0 || local;
    if (!st && cbadded) {
      st = cut_pool_merge_new(pool, 0, env_clock(env));
      if (!st) st = cut_pool_add_to_lp(env, nodelp, pool, 0);
      node->kind = 'N';
      if (!st) st = solve(p);
    }
  }
  // Nothing more came from the callback: node probing, and the node LP
  // solved again when it fixed something.
  if (!st && !cbadded && !p.proven && *outcome == MIP_OUT_FRACTIONAL && mp->PRESLVND >= 2) {
    int32_t nfix = 0;
    st = mippre_node_probe(env, lp, nodelp, state, ctx, &nfix);
    if (st == VNTERR_NO_MEMORY) st = ERR_SEARCH_NO_MEMORY;
    if (!st && nfix > 0) st = solve(p);
  }
  if (!st && localcovers && !p.proven && *outcome == MIP_OUT_FRACTIONAL) {
    int32_t rows = state->maxcutrows - nodelp->lpdata->nrows;
    int64_t nz = state->maxcutnz;
    const cutroundargs a{env, lp, nodelp, state, ctx, ctx->node_x, 0, 0, mp->EACHCUTLIM, mp->AGGCUTLIM, flowmode};
    ++state->sepfail[11];
    const double b0 = *bound;
    st = local_covers(p, a, &rows, &nz);
    if (!st && (p.proven || *bound > b0)) {
      state->sepfail[11] = 0;
      ++state->sepsucc[11];
    }
  }
  cb_profile_event(env, PROF_NODE_CUTS_END);
  return st;
}
