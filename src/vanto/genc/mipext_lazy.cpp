// User cuts and lazy constraints in the MIP search: loading into the solver
// state's pools, enforcement at integral node LPs and on unbounded
// directions, the lazy test of candidate points, the cut and
// lazy-constraint callbacks (wherefrom 115, 116) and the entries through
// which they add rows (VNTcutcallbackadd, VNTcutcallbackaddlocal).
#include "genc/mipext_lazy.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "cuts/cut_lp.h"
#include "cuts/cut_pool.h"
#include "genc/mipext_cbframe.h"
#include "genc/mipext_cone.h"
#include "genc/mipext_cuts.h"
#include "lp/lpopt_resolve.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lazy.h"
#include "mip/mip_localrows.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_nodeoutcome.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "mip/mip_usercb.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "problem/prob.h"
#include "problem/prob_check.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

namespace {

// Lazy rows copied into the node LP per pass, and the passes of one
// enforcement: a callback that keeps adding rows the point satisfies, or
// rows the pool already holds, cannot keep the loop going.
constexpr int32_t kLazyPerPass = 500;
constexpr int kPassCap = 1000;
// Unbounded directions are scaled by this factor before the lazy test.
constexpr double kRayScale = 1e20;
// The point of an unbounded direction where the quadratic constraints are
// linearised: its largest entry has this magnitude.
constexpr double kConeRayPoint = 1e6;
// Tangent-cut rounds at a fractional node LP (the root, a node); rounds at
// a node stop once the largest violation no longer halves.
constexpr int kConeRootRounds = 50;
constexpr int kConeNodeRounds = 5;

cutpoolpart *state_part(const mipstate *s, int slot) { return static_cast<cutpoolpart *>(s->cutparts[slot]); }

bool part_active(const cutpoolpart *p) { return p && cut_pool_part_active_count(p) > 0; }

int remake_part(vntenv *env, mipstate *s, int slot) {
  auto *p = state_part(s, slot);
  cut_pool_part_free(&p);
  s->cutparts[slot] = nullptr;
  if (int st = cut_pool_part_create(env, 50, 500, CUTKIND_NOINDEX, &p)) return st;
  s->cutparts[slot] = p;
  return 0;
}

}  // namespace

int mipext_usercut_type(const vntenv *env) {
  switch (env->mip->USER_CUT_TYPE) {
    case 0: return 14;
    case 1: return 21;
    case 2: return 22;
    default: return -1;
  }
}

std::vector<vntlp *> mipext_presolve_chain(vntlp *from, vntlp *to) {
  std::vector<vntlp *> chain{from};
  while (chain.back() != to) {
    vntlp *p = chain.back();
    if (!p || !p->presolve || !p->presolve->reduced || chain.size() > 16) return {};
    chain.push_back(p->presolve->reduced);
  }
  return chain;
}

int mipext_crush_row(vntenv *env, const std::vector<vntlp *> &chain, int32_t len, const int32_t *ind, const double *val,
                     std::vector<int32_t> &oind, std::vector<double> &oval, double *offset) {
  *offset = 0;
  oind.assign(ind, ind + len);
  oval.assign(val, val + len);
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    vntlp *p = chain[i];
    const lpdata *r = chain[i + 1]->lpdata;
    const size_t room = size_t(std::max({p->lpdata->ncols, r->ncols, r->ncolsext, 1}));
    std::vector<int32_t> pind(room);
    std::vector<double> pval(room);
    int32_t plen = 0;
    double off = 0;
    if (int st = pre_crush_form(env, p, int32_t(oind.size()), oind.data(), oval.data(), &plen, &off, pind.data(),
                                pval.data(), 1))
      return st;
    pind.resize(size_t(plen));
    pval.resize(size_t(plen));
    oind.swap(pind);
    oval.swap(pval);
    *offset += off;
  }
  return 0;
}

int mipext_cutset_to_pool(vntenv *env, const std::vector<vntlp *> &chain, cutpoolpart *part, int type,
                          const usercutset *set, int64_t *notcrushed) {
  *notcrushed = 0;
  if (!set || !part) return 0;
  detclock *clock = env_clock(env);
  std::vector<int32_t> ind;
  std::vector<double> val;
  for (int32_t i = 0; i < set->count; ++i) {
    const int64_t b = set->begin[i], e = set->begin[i + 1];
    const char sense = set->sense[i];
    const double rhs = set->rhs[i];
    if (sense != 'L' && sense != 'G' && sense != 'E') continue;
    if (e == b) {
      const bool holds = (sense == 'L' && rhs >= 0) || (sense == 'G' && rhs <= 0) || (sense == 'E' && rhs == 0);
      if (holds) continue;
    }
    double offset = 0;
    int st = mipext_crush_row(env, chain, int32_t(e - b), set->index + b, set->value + b, ind, val, &offset);
    if (st == VNTERR_PRESLV_CRUSHFORM) {
      ++*notcrushed;
      continue;
    }
    if (st) return st;
    int notstored = 0;
    if ((st = cut_pool_part_add(part, type, 0, int32_t(ind.size()), sense, rhs - offset, ind.data(), val.data(),
                                &notstored, nullptr, clock)))
      return st;
  }
  return 0;
}

int mipext_load_user_cuts_and_lazy(vntenv *env, vntlp *lp) {
  if (!lp || !lp->mip || !lp->mip->state) return 0;
  mipstate *s = lp->mip->state;
  vntlp *user = mip_usercb_user_problem(env);
  std::vector<vntlp *> chain = user ? mipext_presolve_chain(user, lp) : std::vector<vntlp *>{};
  if (chain.empty()) chain = {lp};
  vntlp *src = chain.front();
  if (int st = remake_part(env, s, MIP_CUTPART_USER)) return st;
  if (int st = remake_part(env, s, MIP_CUTPART_LAZY)) return st;
  const bool show = env->mip->MIPDISPLAY != 0;
  if (const usercutset *u = src->lpdata->usercuts; u && u->count > 0) {
    if (show) msg_print(env->resch, "Problem contains %lld user cuts.\n", static_cast<long long>(u->count));
    int64_t missed = 0;
    const int type = mipext_usercut_type(env);
    if (int st = mipext_cutset_to_pool(env, chain, state_part(s, MIP_CUTPART_USER), type, u, &missed)) return st;
    if (missed > 0 && show) msg_print(env->resch, "Could not crush %lld user cuts.", static_cast<long long>(missed));
  }
  if (const usercutset *l = src->lpdata->lazycons; l && l->count > 0) {
    if (show) msg_print(env->resch, "Problem contains %lld lazy constraints.\n", static_cast<long long>(l->count));
    int64_t missed = 0;
    if (int st = mipext_cutset_to_pool(env, chain, state_part(s, MIP_CUTPART_LAZY), MIPEXT_CUTTYPE_LAZY, l, &missed))
      return st;
    // A lazy constraint is part of the model: one that cannot be stated on
    // the presolved columns ends the solve rather than be dropped.
    if (missed > 0) {
      int st = VNTERR_PRESLV_CRUSHFORM;
      err_report(env, &st);
      return -VNTERR_PRESLV_CRUSHFORM;
    }
  }
  return 0;
}

bool mipext_lazy_pool_satisfied(vntenv *env, cutpoolpart *lazy, const double *x) {
  if (!part_active(lazy) || !x) return true;
  return cut_pool_part_all_satisfied(env, lazy, x, env->gen->EPRHS, CUT_MEASURE_GIVEN);
}

int64_t mipext_lazy_set_violated(vntenv *env, const usercutset *set, const double *x, double *excess) {
  if (excess) *excess = 0;
  if (!set || !x) return -1;
  const double tol = env->gen->EPRHS;
  uint64_t work = 1;
  int64_t found = -1;
  for (int32_t i = 0; i < set->count && found < 0; ++i) {
    const int64_t b = set->begin[i], e = set->begin[i + 1];
    work += uint64_t(e - b) + 1;
    const double d = cut_row_excess(int32_t(e - b), set->index + b, set->value + b, set->sense[i], set->rhs[i], x);
    if (d > tol) {
      found = i;
      if (excess) *excess = d;
    }
  }
  env_charge(env, work);
  return found;
}

// ---- rows from callbacks ------------------------------------------------------------

int mipext_callback_row(vntenv *env, mipcbdata *cb, int32_t nzcnt, char sense, const int32_t *ind, const double *val,
                        double rhs, std::vector<int32_t> &ci, std::vector<double> &cv, char *sense_out,
                        double *rhs_out) {
  if (static_cast<unsigned char>(sense) < 128) sense = char(std::toupper(static_cast<unsigned char>(sense)));
  if (sense != 'E' && sense != 'G' && sense != 'L') return mipext_report_at(env, VNTERR_BAD_SENSE, 1);
  bool original = false;
  if (int st = mipext_cb_space(env, cb, &original)) return st;
  vntlp *space = original ? cb->caller : cb->solved;
  const int32_t n = space->lpdata->ncols;
  for (int32_t k = 0; k < nzcnt; ++k)
    if (ind[k] < 0 || ind[k] >= n) return mipext_report_at(env, VNTERR_COL_INDEX_RANGE, ind[k]);
  env_charge(env, 2 * uint64_t(nzcnt > 0 ? nzcnt : 0) + 1);
  ci.assign(ind, ind + nzcnt);
  cv.assign(val, val + nzcnt);
  if (original) {
    double offset = 0;
    const std::vector<vntlp *> chain = mipext_cb_presolve_chain(cb);
    if (chain.empty()) return VNTERR_CALLBACK;
    if (int st = mipext_crush_row(env, chain, nzcnt, ind, val, ci, cv, &offset)) return st;
    rhs -= offset;
  }
  if (sense == 'G') {
    for (double &v : cv) v = -v;
    rhs = -rhs;
    sense = 'L';
  }
  *sense_out = sense;
  *rhs_out = rhs;
  return 0;
}

int mipext_add_callback_cut(vntenv *env, mipcbdata *cb, int32_t nzcnt, char sense, const int32_t *ind,
                            const double *val, double rhs, int type, cutpool *pool, int32_t thread,
                            cutpoolpart *local) {
  std::vector<int32_t> ci;
  std::vector<double> cv;
  if (int st = mipext_callback_row(env, cb, nzcnt, sense, ind, val, rhs, ci, cv, &sense, &rhs)) return st;
  detclock *clock = env_clock(env);
  int notstored = 0;
  if (pool)
    if (int st = cut_pool_add(pool, thread, type, 0, int32_t(ci.size()), sense, rhs, ci.data(), cv.data(), &notstored,
                              nullptr, clock))
      return st;
  if (local) {
    if (int st = cut_pool_part_add(local, type, 0, int32_t(ci.size()), sense, rhs, ci.data(), cv.data(), &notstored,
                                   nullptr, clock))
      return st;
  }
  return 0;
}

namespace {

mipsearchctx *ctx_of(const vntlp *lp) { return lp && lp->mip ? lp->mip->searchctx : nullptr; }

// The cut callback, else the callback of field `other` (the
// lazy-constraint callback for the enforcement, the user-cut callback for
// the cut rounds) with its handle.
VNTX_CALLBACK_SOLVE *cut_callback_or(const vntenv *env, const mipsearchctx *ctx, void *mipsearchctx::*other,
                                     param_control_slot slot, void **handle) {
  if (!ctx) return nullptr;
  if (ctx->cb_cut) {
    *handle = env->mip->controlcb[PARAM_CB_CUT].handle;
    return reinterpret_cast<VNTX_CALLBACK_SOLVE *>(ctx->cb_cut);
  }
  if (ctx->*other) {
    *handle = env->mip->controlcb[slot].handle;
    return reinterpret_cast<VNTX_CALLBACK_SOLVE *>(ctx->*other);
  }
  return nullptr;
}

VNTX_CALLBACK_SOLVE *enforcement_callback(const vntenv *env, const mipsearchctx *ctx, void **handle) {
  return cut_callback_or(env, ctx, &mipsearchctx::cb_lazy, PARAM_CB_LAZY, handle);
}

// One call of fn with handle h from wherefrom under the callback protocol.
// *abort set for action 3 when it is allowed (the cut rounds); otherwise
// action 3 is an unknown action (a lazy-constraint check cannot be skipped).
// With judgerows given, the callback judges a heuristic's point: its global
// rows go into that part and *judgelocal counts its local rows.
int call_solve_callback(vntenv *env, vntlp *lp, vntlp *nodelp, VNTX_CALLBACK_SOLVE *fn, void *h, int wherefrom,
                        int *abort, cutpoolpart *judgerows = nullptr, int32_t *judgelocal = nullptr) {
  mipcbdata cb;
  mipext_cbdata_fill(&cb, env, lp, nodelp);
  if (judgerows) {
    // The point is integral.
    cb.judgerows = judgerows;
    cb.callvalue = 0;
    cb.calldouble = 0;
  }
  const auto local = [&] {
    if (judgelocal) *judgelocal = cb.judgelocal;
  };
  int action = 0;
  const int st = mipext_cb_protocol(env, &cb, [&] { return fn(env, &cb, wherefrom, h, &action); });
  local();
  if (st) return st;
  if (action == 1) return mipext_cb_fail_status(&cb);
  if (action == 3 && abort)
    *abort = 1;
  else if (action != 0 && action != 2)
    return VNTERR_CALLBACK;
  return 0;
}

// One call of the enforcement callback from wherefrom (115 or 116).
int call_enforcement_callback(vntenv *env, vntlp *lp, vntlp *nodelp, int wherefrom) {
  void *h = nullptr;
  VNTX_CALLBACK_SOLVE *fn = enforcement_callback(env, ctx_of(lp), &h);
  return fn ? call_solve_callback(env, lp, nodelp, fn, h, wherefrom, nullptr) : 0;
}

// The thread part of the search's main pool, made when the pool has none.
cutpoolpart *thread_part(vntenv *env, cutpool *pool, int *st) {
  *st = 0;
  if (!pool) return nullptr;
  if (pool->nthreads < 1 && (*st = cut_pool_set_threads(env, pool, 1))) return nullptr;
  return cut_pool_part_of_thread(pool, 0);
}

// Rows of the part from position c0 on that x violates by more than tol.
int32_t violated_from(const cutpoolpart *p, int32_t c0, const double *x, double tol) {
  int32_t n = 0;
  for (int32_t i = c0; i < p->count; ++i)
    if (p->records[i].length >= 0 && cut_record_excess(&p->records[i], x, CUT_MEASURE_GIVEN) > tol) ++n;
  return n;
}

// The part's new cuts into the shared part and the node LP; *grown when the
// node LP received rows.
int transfer(vntenv *env, cutpool *pool, vntlp *nodelp, bool *grown) {
  const int32_t m0 = nodelp->lpdata->nrows;
  if (int st = cut_pool_merge_new(pool, 0, env_clock(env))) return st;
  if (int st = cut_pool_add_to_lp(env, nodelp, pool, 0)) return st;
  *grown = nodelp->lpdata->nrows != m0;
  return 0;
}

// Solves the node LP again; *z its objective. 0, a stop status or an error.
int resolve(vntenv *env, vntlp *lp, vntlp *nodelp, double *z) {
  mipstate *state = lp->mip->state;
  mipsearchctx *ctx = lp->mip->searchctx;
  int64_t its = 0, ticks = 0;
  const int st = mip_solve_node_lp(env, state, nodelp, &ctx->lp, lp->lpdata->ctype, ctx->lp.method, &state->trouble,
                                   &its, &ticks, z, ctx->node_x);
  state->itcnt += its;
  if (st < 0) return -st;
  if (st == 0) ctx->node_objval = *z;
  return st;
}

// What an enforcement works with; `active` false when it has nothing to do
// (no lazy constraint, no callback) or cannot add rows (no search pool).
struct enforcement {
  mipstate *state = nullptr;
  mipsearchctx *ctx = nullptr;
  cutpoolpart *lazy = nullptr;
  cutpool *pool = nullptr;
  cutpoolpart *part = nullptr;
  bool callback = false;
  bool cones = false;  // quadratic constraints left to the outer approximation
  bool active = false;
};

int enforcement_begin(vntenv *env, vntlp *lp, vntlp *nodelp, enforcement *e) {
  e->state = lp && lp->mip ? lp->mip->state : nullptr;
  e->ctx = ctx_of(lp);
  if (!e->state || !e->ctx || !nodelp) return 0;
  e->lazy = state_part(e->state, MIP_CUTPART_LAZY);
  void *h = nullptr;
  e->callback = enforcement_callback(env, e->ctx, &h) != nullptr;
  e->cones = mipext_cone_store(nodelp) != nullptr;
  if (!part_active(e->lazy) && !e->callback && !e->cones) return 0;
  e->pool = static_cast<cutpool *>(e->state->cutpool);
  int st = 0;
  e->part = thread_part(env, e->pool, &st);
  e->active = !st && e->part;
  return st;
}

int lazy_enforce(vntenv *env, vntlp *lp, vntlp *nodelp, double *z, int *outcome, mip_lazy_effect *effect) {
  *effect = MIP_LAZY_KEPT;
  enforcement e;
  int st = enforcement_begin(env, lp, nodelp, &e);
  if (st || !e.active) return st;
  mipstate *state = e.state;
  mipsearchctx *ctx = e.ctx;
  cutpoolpart *lazy = e.lazy, *part = e.part;
  cutpool *pool = e.pool;
  const bool callback = e.callback;
  const double tol = env->gen->EPRHS;
  // The node LP with its new rows solved again and classified.
  const auto solve_again = [&] {
    if (int rs = resolve(env, lp, nodelp, z)) return rs;
    *effect = MIP_LAZY_RESOLVED;
    const double cutoff = state->incumbent ? mip_cutoff(state->incumbent) : 1e75;
    mip_node_lp_outcome(env, state, nodelp, lp->mip, lp->lpdata->ctype, cutoff, 0, outcome);
    return 0;
  };
  for (int pass = 0; pass < kPassCap && *outcome == MIP_OUT_INTEGRAL; ++pass) {
    int32_t c0 = part->count;
    const int32_t l0 = mip_localrows_in_lp(lp, nodelp);
    int32_t added = 0;
    if (part_active(lazy)) {
      int64_t addednz = 0;
      if ((st = cut_pool_add_violated(lazy, ctx->node_x, kLazyPerPass, INT64_MAX, pool, 0, tol, &added, &addednz,
                                      env_clock(env), CUT_MEASURE_GIVEN)))
        return st;
    }
    // The callback is asked at points that the lazy rows known already
    // accept: a point they cut off is solved again with them first (unless
    // none of them entered the LP: then the callback judges this point).
    if (callback && added > 0) {
      bool grown = false;
      if ((st = transfer(env, pool, nodelp, &grown))) return st;
      if (grown) {
        if ((st = solve_again())) return st;
        continue;
      }
      c0 = part->count;
    }
    if (callback && (st = call_enforcement_callback(env, lp, nodelp, VNT_CALLBACK_MIP_CUT_FEAS))) return st;
    int32_t conecuts = 0;
    if (e.cones && (st = mipext_cone_tangent_cuts(env, nodelp, ctx->node_x, part, tol, &conecuts, nullptr))) return st;
    // Only rows that cut the point off keep the loop going; local rows from
    // the callback are in the node LP already.
    const int32_t localviol = mip_localrows_violated_from(lp, nodelp, l0, ctx->node_x, tol);
    if (violated_from(part, c0, ctx->node_x, tol) == 0 && localviol == 0) break;
    bool grown = false;
    if ((st = transfer(env, pool, nodelp, &grown))) return st;
    if (!grown && localviol == 0) break;
    if ((st = solve_again())) return st;
  }
  return 0;
}

}  // namespace

int mipext_separate_cones(vntenv *env, vntlp *lp, vntlp *nodelp, double *z, int *outcome, mip_lazy_effect *effect,
                          bool root) {
  *effect = MIP_LAZY_KEPT;
  mipstate *state = lp && lp->mip ? lp->mip->state : nullptr;
  mipsearchctx *ctx = ctx_of(lp);
  if (!state || !ctx || !mipext_cone_store(nodelp)) return 0;
  auto *pool = static_cast<cutpool *>(state->cutpool);
  int st = 0;
  cutpoolpart *part = thread_part(env, pool, &st);
  if (st || !part) return st;
  const double tol = env->gen->EPRHS;
  double prev = 1e75;
  const int rounds = root ? kConeRootRounds : kConeNodeRounds;
  for (int r = 0; r < rounds; ++r) {
    if (root ? VNTgetstat(env, nodelp) != VNT_STAT_OPTIMAL
             : *outcome != MIP_OUT_FRACTIONAL && *outcome != MIP_OUT_INTEGRAL)
      break;
    int32_t added = 0;
    double worst = 0.0;
    if ((st = mipext_cone_tangent_cuts(env, nodelp, ctx->node_x, part, tol, &added, &worst))) return st;
    if (added == 0 || !(worst > tol)) break;
    if (!root && worst > 0.5 * prev) break;
    prev = worst;
    bool grown = false;
    if ((st = transfer(env, pool, nodelp, &grown))) return st;
    if (!grown) break;
    if ((st = resolve(env, lp, nodelp, z))) return st;
    *effect = MIP_LAZY_RESOLVED;
    if (!root) {
      const double cutoff = state->incumbent ? mip_cutoff(state->incumbent) : 1e75;
      mip_node_lp_outcome(env, state, nodelp, lp->mip, lp->lpdata->ctype, cutoff, 0, outcome);
    }
  }
  return 0;
}

namespace {

// Passes of the root choice between linear and quadratic node
// relaxations (the rules that decide are in mipext_cone.cpp).
constexpr int kChoicePasses = MIPEXT_CHOICE_PASSES;
// Every relative violation at most this: the approximation has converged.
constexpr double kChoiceDone = 1e-6;

}  // namespace

int mipext_choose_cone_relaxation(vntenv *env, vntlp *lp, vntlp *nodelp, double *z, mip_lazy_effect *effect,
                                  int *choice) {
  *effect = MIP_LAZY_KEPT;
  *choice = 1;
  mipstate *state = lp && lp->mip ? lp->mip->state : nullptr;
  mipsearchctx *ctx = ctx_of(lp);
  if (!state || !ctx || !mipext_cone_store(nodelp)) return 0;
  if (VNTgetstat(env, nodelp) != VNT_STAT_OPTIMAL) {
    *choice = -1;
    return 0;
  }
  auto *pool = static_cast<cutpool *>(state->cutpool);
  int st = 0;
  cutpoolpart *part = thread_part(env, pool, &st);
  if (st || !part) return st;
  const double tol = env->gen->EPRHS;
  std::vector<std::vector<double>> rel(static_cast<size_t>(kChoicePasses));
  std::vector<double> obj(static_cast<size_t>(kChoicePasses), 0.0);
  int decided = 0, last = 0;
  for (int g = 0; g < kChoicePasses && !decided; ++g) {
    last = g;
    obj[size_t(g)] = *z;
    int32_t added = 0;
    if ((st = mipext_cone_tangent_cuts(env, nodelp, ctx->node_x, part, tol, &added, nullptr))) return st;
    if (added == 0) {
      decided = 1;
      break;
    }
    mipext_cone_relative_violations(nodelp, ctx->node_x, rel[size_t(g)]);
    if ((decided = mipext_cone_stall_rule(rel, g)) != 0) break;
    bool done = true;
    for (const double r : rel[size_t(g)]) done = done && r <= kChoiceDone;
    if (done) {
      decided = 1;
      break;
    }
    bool grown = false;
    if ((st = transfer(env, pool, nodelp, &grown))) return st;
    if (!grown) {
      decided = 1;
      break;
    }
    if ((st = resolve(env, lp, nodelp, z))) return st;
    *effect = MIP_LAZY_RESOLVED;
    if (VNTgetstat(env, nodelp) != VNT_STAT_OPTIMAL) decided = -1;
  }
  if (!decided) decided = mipext_cone_share_rule(obj[0], obj[size_t(MIPEXT_CHOICE_EARLY)], obj[size_t(last)]);
  *choice = decided;
  return 0;
}

void mipext_clear_root_cuts(vntlp *lp) {
  mipstate *state = lp && lp->mip ? lp->mip->state : nullptr;
  if (!state || !state->cutpool) return;
  int32_t count = 0;
  cut_pool_empty(static_cast<cutpool *>(state->cutpool), &count);
}

int mipext_lazy_enforce_ray(vntenv *env, vntlp *lp, vntlp *nodelp, double *z, mip_lazy_effect *effect) {
  *effect = MIP_LAZY_KEPT;
  enforcement e;
  int st = enforcement_begin(env, lp, nodelp, &e);
  if (st || !e.active) return st;
  cutpoolpart *lazy = e.lazy, *part = e.part;
  cutpool *pool = e.pool;
  const bool callback = e.callback;
  const int32_t n = lp->lpdata->ncols;
  if (n <= 0) return 0;
  std::vector<double> d(size_t(std::max(nodelp->lpdata->ncols, 1)));
  for (int pass = 0; pass < kPassCap; ++pass) {
    if (VNTgetstat(env, nodelp) != VNT_STAT_UNBOUNDED) break;
    int method = 0;
    if (VNTsolninfo(env, nodelp, &method, nullptr, nullptr, nullptr) || (method != 1 && method != 2)) break;
    if (VNTgetray(env, nodelp, d.data())) break;
    for (int32_t j = 0; j < n; ++j) d[size_t(j)] *= kRayScale;
    const int32_t c0 = part->count;
    if (part_active(lazy)) {
      int32_t added = 0;
      int64_t addednz = 0;
      const int32_t all = cut_pool_part_active_count(lazy);
      if ((st = cut_pool_add_violated(lazy, d.data(), all, INT64_MAX, pool, 0, 1e-10, &added, &addednz,
                                      env_clock(env))))
        return st;
      // Sets whose rows cannot be read off a direction take every lazy row.
      const bool special = (lp->lpdata->sos && lp->lpdata->sos->count > 0) || VNTgetnumindconstrs(env, lp) > 0;
      if (added == 0 && special &&
          (st = cut_pool_add_violated(lazy, d.data(), all, INT64_MAX, pool, 0, -1e75, &added, &addednz,
                                      env_clock(env))))
        return st;
    }
    if (callback && (st = call_enforcement_callback(env, lp, nodelp, VNT_CALLBACK_MIP_CUT_UNBD))) return st;
    // The quadratic constraints cut the direction off at a far point of
    // the ray when they bound it.
    if (e.cones) {
      double big = 0.0;
      for (int32_t j = 0; j < n; ++j) big = std::max(big, std::fabs(d[size_t(j)]));
      if (big > 0.0) {
        std::vector<double> p(d.size(), 0.0);
        for (int32_t j = 0; j < n; ++j) p[size_t(j)] = d[size_t(j)] * (kConeRayPoint / big);
        int32_t conecuts = 0;
        if ((st = mipext_cone_tangent_cuts(env, nodelp, p.data(), part, env->gen->EPRHS, &conecuts, nullptr)))
          return st;
      }
    }
    if (part->count == c0) break;
    bool grown = false;
    if ((st = transfer(env, pool, nodelp, &grown))) return st;
    if (!grown) break;
    st = resolve(env, lp, nodelp, z);
    *effect = MIP_LAZY_RESOLVED;
    if (st && VNTgetstat(env, nodelp) != VNT_STAT_UNBOUNDED) return st;
  }
  return 0;
}

namespace {

int lazy_judge(vntenv *env, vntlp *lp, vntlp *nodelp, const double *x, mip_lazy_verdict *verdict) {
  *verdict = MIP_LAZY_UNJUDGED;
  mipstate *state = lp->mip ? lp->mip->state : nullptr;
  void *h = nullptr;
  VNTX_CALLBACK_SOLVE *fn = enforcement_callback(env, ctx_of(lp), &h);
  cutpoolpart *lazy = state ? state_part(state, MIP_CUTPART_LAZY) : nullptr;
  if (!fn || !lazy) return 0;
  // A point that breaks a lazy row known already is cut off without asking.
  if (!mipext_lazy_pool_satisfied(env, lazy, x)) {
    *verdict = MIP_LAZY_CUT_OFF;
    return 0;
  }
  const int32_t c0 = lazy->count;
  int32_t local = 0;
  if (int st = call_solve_callback(env, lp, nodelp, fn, h, VNT_CALLBACK_MIP_CUT_FEAS, nullptr, lazy, &local)) return st;
  const bool cut = local > 0 || violated_from(lazy, c0, x, env->gen->EPRHS) > 0;
  *verdict = cut ? MIP_LAZY_CUT_OFF : MIP_LAZY_PASSED;
  return 0;
}

}  // namespace

int mipext_lazy_root_reduction(vntenv *env, vntlp *lp, vntlp *nodelp, double *z) {
  mipstate *state = lp && lp->mip ? lp->mip->state : nullptr;
  cutpoolpart *lazy = state ? state_part(state, MIP_CUTPART_LAZY) : nullptr;
  if (env->mip->LAZY_ROOT_ROWS != 1 || !lazy || !nodelp || VNTgetstat(env, nodelp) != VNT_STAT_OPTIMAL) return 0;
  const lpdata *d = nodelp->lpdata;
  const int32_t m = std::min(d->nrows, lp->lpdata->nrows), n = d->ncols;
  if (m <= 0 || n <= 0) return 0;
  std::vector<double> slack(static_cast<size_t>(m));
  std::vector<int> cstat(static_cast<size_t>(n)), rstat(static_cast<size_t>(d->nrows));
  if (VNTgetslack(env, nodelp, slack.data(), 0, m - 1) || VNTgetbase(env, nodelp, cstat.data(), rstat.data())) return 0;
  int64_t nz0 = 0;
  for (int32_t j = 0; j < n; ++j) nz0 += d->matcnt[j];
  // The slack rows, with their coefficients. The pool keeps its rows in
  // the terms of lp's user (the lazy constraints given, crushed into lp's
  // columns): each row goes in as lp states it, read through lp's scale
  // factors, whatever terms the node LP stores it in.
  std::vector<int> rows, crow, ccol;
  std::vector<double> cval;
  for (int32_t i = 0; i < m; ++i) {
    if (!(std::fabs(slack[size_t(i)]) > 1e-5) || lp->lpdata->sense[i] == 'R') continue;
    int64_t nz = 0, beg = 0, surplus = 0;
    prob_get_rows(env, lp, &nz, &beg, nullptr, nullptr, 0, &surplus, i, i);
    std::vector<int32_t> ind(static_cast<size_t>(std::max<int64_t>(-surplus, 1)));
    std::vector<double> val(ind.size());
    if (-surplus > 0 && prob_get_rows(env, lp, &nz, &beg, ind.data(), val.data(), -surplus, &surplus, i, i)) return 0;
    double rhs = 0;
    if (prob_get_rhs(env, lp, &rhs, i, i)) return 0;
    int notstored = 0;
    if (int st = cut_pool_part_add(lazy, MIPEXT_CUTTYPE_LAZY, 0, int32_t(nz), lp->lpdata->sense[i], rhs, ind.data(),
                                   val.data(), &notstored, nullptr, env_clock(env)))
      return st;
    rows.push_back(i);
    for (int64_t k = 0; k < nz; ++k) crow.push_back(i), ccol.push_back(ind[size_t(k)]), cval.push_back(0.0);
  }
  if (rows.empty()) return 0;
  // The moved rows stay in place as empty rows 0 <= 0.
  const std::vector<char> lsense(rows.size(), 'L');
  const std::vector<double> zero(rows.size(), 0.0);
  int st = VNTchgcoeflist(env, nodelp, int(crow.size()), crow.data(), ccol.data(), cval.data());
  if (!st) st = VNTchgsense(env, nodelp, int(rows.size()), rows.data(), lsense.data());
  if (!st) st = VNTchgrhs(env, nodelp, int(rows.size()), rows.data(), zero.data());
  if (!st) st = VNTcopybase(env, nodelp, cstat.data(), rstat.data());
  if (!st) st = resolve(env, lp, nodelp, z);
  if (st) return st;
  int64_t nz1 = 0;
  for (int32_t j = 0; j < n; ++j) nz1 += nodelp->lpdata->matcnt[j];
  if (env->mip->MIPDISPLAY > 0) {
    msg_print(env->resch, "Lazy constraints: %lld of %lld ", static_cast<long long>(rows.size()),
              static_cast<long long>(m));
    msg_print(env->resch, "(NZ in A from %lld to %lld)\n", static_cast<long long>(nz0), static_cast<long long>(nz1));
  }
  return 0;
}

bool mipext_has_cut_callback(const vntlp *lp) {
  const mipsearchctx *ctx = ctx_of(lp);
  return ctx && (ctx->cb_cut || ctx->cb_usercut);
}

int mipext_cut_callback(vntenv *env, vntlp *lp, vntlp *nodelp, int wherefrom, int *abort) {
  *abort = 0;
  void *h = nullptr;
  VNTX_CALLBACK_SOLVE *fn = cut_callback_or(env, ctx_of(lp), &mipsearchctx::cb_usercut, PARAM_CB_USERCUT, &h);
  if (!fn || !lp->mip->state) return 0;
  int st = 0;
  if (!thread_part(env, static_cast<cutpool *>(lp->mip->state->cutpool), &st)) return st;
  return call_solve_callback(env, lp, nodelp, fn, h, wherefrom, abort);
}

namespace {

bool lazy_satisfied(vntenv *env, const vntlp *lp, const double *x, bool enforced) {
  const mipstate *s = lp && lp->mip ? lp->mip->state : nullptr;
  void *h = nullptr;
  if (!enforced && enforcement_callback(env, ctx_of(lp), &h)) return false;
  // (Node LP points meet the quadratic constraints in the candidate check,
  // which completes the continuous columns.)
  if (!enforced && !mipext_cone_satisfied(lp, x, env->gen->EPRHS)) return false;
  // The pool holds the lazy rows in lp's columns once a search of lp loaded
  // them; a problem whose search ran on its presolved problem holds its own
  // rows only.
  if (cutpoolpart *p = s ? state_part(s, MIP_CUTPART_LAZY) : nullptr; part_active(p))
    return mipext_lazy_pool_satisfied(env, p, x);
  return mipext_lazy_set_violated(env, lp->lpdata->lazycons, x, nullptr) < 0;
}

int lazy_pool_rows(const vntlp *lp, mip_lazy_rowset *rows) {
  *rows = mip_lazy_rowset{};
  const mipstate *s = lp && lp->mip ? lp->mip->state : nullptr;
  cutpoolpart *p = s ? state_part(s, MIP_CUTPART_LAZY) : nullptr;
  if (!part_active(p)) return 0;
  try {
    for (int32_t i = 0; i < p->count; ++i) {
      cutrecord *r = nullptr;
      if (cut_pool_part_cut_at(p, i, &r) || r->length < 0) continue;
      const double f = r->scale > 0 ? r->scale : 1.0;
      rows->beg.push_back(int(rows->ind.size()));
      for (int32_t k = 0; k < r->length; ++k) {
        rows->ind.push_back(r->indices[k]);
        rows->val.push_back(r->values[k] * f);
      }
      rows->rhs.push_back(r->rhs * f);
      rows->sense.push_back(r->sense);
      ++rows->count;
    }
  } catch (const std::bad_alloc &) {
    *rows = mip_lazy_rowset{};
    return VNTERR_NO_MEMORY;
  }
  return 0;
}

const miplazyhooks k_hooks{lazy_satisfied, mipext_cone_check_candidate, lazy_pool_rows};

// The end-processing level of the simplex runs (FASTMIP).
constexpr int kEndLevel[] = {VNT_PARAM_FASTMIP};

void raise_bound(int outcome, double z, double *bound) {
  if (bound && (outcome == MIP_OUT_INTEGRAL || outcome == MIP_OUT_FRACTIONAL)) *bound = std::max(*bound, z);
}
}  // namespace

int mip_lazy_measure_integral(vntenv *env, vntlp *lp, vntlp *nodelp, double cutoff, double *z, int *outcome,
                              double *bound, bool *again) {
  *again = false;
  if (*outcome != MIP_OUT_INTEGRAL || env->gen->FASTMIP <= 0 || nodelp->status != VNT_STAT_OPTIMAL ||
      prob_is_qp(nodelp) || prob_is_qcp(nodelp) || !lpopt_infeasible_unscaled(env, nodelp))
    return 0;
  param_restore_guard level(env, kEndLevel);
  env->gen->FASTMIP = 0;
  // Basis and factor stay: the solve starts from them.
  prob_clear_status(nodelp);
  if (int st = mip_resolve_node_lp(env, lp->mip->state, lp, nodelp, cutoff, z, outcome)) return st;
  *again = true;
  raise_bound(*outcome, *z, bound);
  return 0;
}

int mip_lazy_enforce_measured(vntenv *env, vntlp *lp, vntlp *nodelp, double cutoff, double *z, int *outcome,
                              double *bound, bool *resolved) {
  *resolved = false;
  for (int round = 0; round < 2 && *outcome == MIP_OUT_INTEGRAL; ++round) {
    mip_lazy_effect effect = MIP_LAZY_KEPT;
    if (int st = lazy_enforce(env, lp, nodelp, z, outcome, &effect))
      return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
    if (effect != MIP_LAZY_RESOLVED) break;
    *resolved = true;
    raise_bound(*outcome, *z, bound);
    bool measured = false;
    if (int st = mip_lazy_measure_integral(env, lp, nodelp, cutoff, z, outcome, bound, &measured)) return st;
    if (!measured) break;
  }
  return 0;
}

int mip_lazy_judge_point(vntenv *env, vntlp *lp, vntlp *nodelp, const double *x, mip_lazy_verdict *verdict) {
  *verdict = MIP_LAZY_UNJUDGED;
  if (!lp || !nodelp || !x || !mip_lazy_callback_installed(env)) return 0;
  const int st = lazy_judge(env, lp, nodelp, x, verdict);
  return st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
}

const miplazyhooks *mipext_lazy_hooks() { return &k_hooks; }

// ---- entries --------------------------------------------------------------------------

namespace {

vntenv *envof(VNTCENVptr cenv) { return const_cast<vntenv *>(static_cast<const vntenv *>(cenv)); }

// Steps 1 to 4 of the cut entries. *cbp the callback data when 0 is returned.
int cut_entry_frame(VNTCENVptr cenv, void *cbdata, int wherefrom, int nzcnt, const int *ind, const double *val,
                    bool needctx, mipcbdata **cbp) {
  auto *cb = mipext_cb_is_live(cbdata) ? static_cast<mipcbdata *>(cbdata) : nullptr;
  *cbp = cb;
  if (int st = env_check_handles(cenv, cb ? cb->solved : nullptr)) return st;
  if (!cb || !cb->mip || !cb->state || !cb->nodelp || !cb->solved) return VNTERR_NOT_MIP;
  if (needctx && !cb->mip->searchctx) return VNTERR_NOT_MIP;
  const bool where = wherefrom == VNT_CALLBACK_MIP_CUT_LOOP || wherefrom == VNT_CALLBACK_MIP_CUT_LAST ||
                     wherefrom == VNT_CALLBACK_MIP_CUT_FEAS || wherefrom == VNT_CALLBACK_MIP_CUT_UNBD;
  if (nzcnt < 0 || !where) return VNTERR_BAD_ARGUMENT;
  if (nzcnt > 0 && (!ind || !val)) return VNTERR_NULL_POINTER;
  return 0;
}

// The cut's numbers, refused when NaN whatever the data check says (the
// sense is checked where the row is built).
int cut_values_ok(vntenv *env, int nzcnt, double rhs, const double *val) {
  if (int st = prob_check_nan(env, 1, &rhs)) return st;
  return prob_check_nan(env, nzcnt, val);
}

}  // namespace

extern "C" {

int VNTcutcallbackadd(VNTCENVptr cenv, void *cbdata, int wherefrom, int nzcnt, double rhs, int sense, const int *cutind,
                      const double *cutval, int purgeable) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  if (int st = cut_entry_frame(cenv, cbdata, wherefrom, nzcnt, cutind, cutval, false, &cb)) return f.ret(st);
  if (int st = cut_values_ok(env, nzcnt, rhs, cutval)) return f.ret(st);
  const bool lazy = wherefrom == VNT_CALLBACK_MIP_CUT_FEAS || wherefrom == VNT_CALLBACK_MIP_CUT_UNBD;
  int type = -1;
  switch (purgeable) {
    case VNT_USECUT_FORCE: type = 14; break;
    case VNT_USECUT_PURGE: type = 21; break;
    case VNT_USECUT_FILTER: type = lazy ? -1 : 22; break;
    default: break;
  }
  if (type < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  // A row that judges a heuristic's point joins the lazy constraints.
  if (auto *judge = static_cast<cutpoolpart *>(cb->judgerows))
    return f.ret(mipext_add_callback_cut(env, cb, nzcnt, char(sense), cutind, cutval, rhs, MIPEXT_CUTTYPE_LAZY, nullptr,
                                         cb->thread, judge));
  auto *pool = static_cast<cutpool *>(cb->state->cutpool);
  int st = 0;
  if (!thread_part(env, pool, &st)) return f.ret(st ? st : VNTERR_NOT_MIP);
  return f.ret(
      mipext_add_callback_cut(env, cb, nzcnt, char(sense), cutind, cutval, rhs, type, pool, cb->thread, nullptr));
}

int VNTcutcallbackaddlocal(VNTCENVptr cenv, void *cbdata, int wherefrom, int nzcnt, double rhs, int sense,
                           const int *cutind, const double *cutval) {
  vntenv *env = envof(cenv);
  api_frame f(env);
  mipcbdata *cb;
  if (int st = cut_entry_frame(cenv, cbdata, wherefrom, nzcnt, cutind, cutval, true, &cb)) return f.ret(st);
  if (int st = cut_values_ok(env, nzcnt, rhs, cutval)) return f.ret(st);
  const mipnode *cur = cb->mip->searchctx->current_node;
  // A row that judges a heuristic's point: at the root it holds for the
  // whole tree and joins the lazy constraints; below the root it holds for
  // the subtree of the node being processed, which the point may lie
  // outside of, so nothing of it can be kept: the row is checked and
  // counted, and the point is cut off.
  const bool root = !cur || cur->seqnum <= 0;
  if (auto *judge = static_cast<cutpoolpart *>(cb->judgerows); judge && root)
    return f.ret(mipext_add_callback_cut(env, cb, nzcnt, char(sense), cutind, cutval, rhs, MIPEXT_CUTTYPE_LAZY, nullptr,
                                         cb->thread, judge));
  if (cb->judgerows) {
    std::vector<int32_t> ci;
    std::vector<double> cv;
    char s = 0;
    double r = 0;
    if (int st = mipext_callback_row(env, cb, nzcnt, char(sense), cutind, cutval, rhs, ci, cv, &s, &r))
      return f.ret(st);
    ++cb->judgelocal;
    return f.ret(0);
  }
  if (root || !cb->state) {
    auto *pool = static_cast<cutpool *>(cb->state->cutpool);
    int st = 0;
    if (!thread_part(env, pool, &st)) return f.ret(st ? st : VNTERR_NOT_MIP);
    return f.ret(
        mipext_add_callback_cut(env, cb, nzcnt, char(sense), cutind, cutval, rhs, 14, pool, cb->thread, nullptr));
  }
  // Below the root the row holds in the current node's subtree: it enters
  // the node LP now and goes to the node's children.
  miplocalrow row;
  if (int st = mipext_callback_row(env, cb, nzcnt, char(sense), cutind, cutval, rhs, row.ind, row.val, &row.sense,
                                   &row.rhs))
    return f.ret(st);
  cb_library_scope library;
  return f.ret(mip_node_add_local_cuts(env, cb->solved, cb->nodelp, &row, 1));
}

}  // extern "C"
