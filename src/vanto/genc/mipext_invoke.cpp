// Invocation of the user's control callbacks inside the MIP search: the
// callback data and answer space of one call, the protocol around it, the
// incumbent, solve, heuristic and node callbacks and the delete-node
// callback behind the search's node release. Installed into the search
// (mip/mip_usercb.h, mip/mip_node.h) once while the library loads.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/param.h"
#include "cuts/cut_family.h"
#include "genc/genc_table.h"
#include "genc/mipext_cbframe.h"
#include "genc/mipext_check.h"
#include "genc/mipext_invoke.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_node.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_nodelpguard.h"
#include "mip/mip_nodepack.h"
#include "mip/mip_nodequeue.h"
#include "mip/mip_pool.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_tree.h"
#include "mip/mip_usercb.h"
#include "mip/mip_userpoint.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "presolve/pre_values.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

// ---- callback data and answer space --------------------------------------------------

void mipext_cbdata_fill(mipcbdata *cb, vntenv *env, vntlp *lp, vntlp *nodelp) {
  vntlp *user = mip_usercb_user_problem(env);
  mipdata *mip = lp->mip;
  mip_cbdata_init(cb, user ? user : lp, lp, mip ? mip->state : nullptr, env, nodelp, mip, lp->lpdata->ctype,
                  lp->lpdata->sos, 0);
  mipcbnodelist *l = &cb->nodelist;
  *l = mipcbnodelist{};
  if (mip && mip->searchctx) {
    cb->calldouble = mip->searchctx->sum_infeas;
    cb->callvalue = mip->searchctx->nfrac;
    if (mipnode *cur = mip->searchctx->current_node) {
      l->nodes[0] = cur;
      l->count = 1;
    }
  }
}

void mipext_cb_list_nodes(mipcbdata *cb, mipnodeslots *held) {
  mipcbnodelist *l = &cb->nodelist;
  *l = mipcbnodelist{};
  if (mipnode *c = mip_nodeslots_current(held)) {
    l->nodes[0] = c;
    l->slot[0] = held->current;
    l->count = 1;
  }
  for (int i = 0; i < MIP_HELD_SLOTS; ++i) {
    mipnode *n = mip_nodeslots_get(held, i);
    if (n && i != held->current) {
      l->slot[l->count] = i;
      l->nodes[l->count++] = n;
    }
  }
}

int64_t mipext_cb_listed_count(const mipcbdata *cb) { return cb->nodelist.count; }

mipnode *mipext_cb_listed_node(const mipcbdata *cb, int64_t i) {
  const mipcbnodelist &l = cb->nodelist;
  return i >= 0 && i < l.count ? l.nodes[i] : nullptr;
}

mipnode *mipext_cb_queue_node(const mipcbdata *cb, int64_t p, int64_t *slot) {
  miptree *t = cb->state ? mip_state_tree(cb->state) : nullptr;
  if (!t || !t->queue || p < 0) return nullptr;
  const mipnodequeue *q = t->queue;
  for (int64_t s = 0, k = 0; s < q->inuse; ++s) {
    if (!q->slots[s].node) continue;
    if (k++ == p) {
      if (slot) *slot = s;
      return q->slots[s].node;
    }
  }
  return nullptr;
}

int mipext_cb_select_node(vntenv *env, mipcbdata *cb, mipnodeslots *held, int64_t i, int *selected) {
  *selected = 0;
  const int64_t listed = mipext_cb_listed_count(cb);
  mipnode *cur = mip_nodeslots_current(held);
  if (i == 0 && listed > 0) return 0;
  vntlp *lp = cb->solved;
  mipdata *mip = cb->mip;
  mipstate *state = cb->state;
  miptree *t = mip_state_tree(state);
  mipnode *chosen = nullptr;
  if (i < listed) {
    chosen = mip_nodeslots_take(held, cb->nodelist.slot[i]);
  } else {
    int64_t slot = -1;
    if (!mipext_cb_queue_node(cb, i - listed, &slot)) return VNTERR_INDEX_RANGE;
    chosen = mip_tree_take(t, slot);
  }
  if (!chosen) return VNTERR_INDEX_RANGE;
  // The node the search would have taken is packed (it describes the node
  // LP) and, with every other held node, goes back into the tree.
  int status = 0;
  if (cur && cur != chosen && cur->state != 'T')
    if (int st = mip_node_pack(env, cb->nodelp, mip, lp->lpdata->ctype, lp->lpdata->sos, cur, mip->searchctx->bdchg_a,
                               mip_node_localcuts(cur), nullptr, 0))
      status = st == VNTERR_NO_MEMORY ? ERR_SEARCH_NO_MEMORY : st;
  for (int k = 0; k < MIP_HELD_SLOTS && !status; ++k) {
    mipnode *n = mip_nodeslots_get(held, k);
    if (!n || n->state != 'T') continue;
    n = mip_nodeslots_take(held, k);
    if (int st = mip_tree_insert(env, state, t, &n, mip_node_key(env, state, t, n))) {
      mip_nodeslots_put(held, k, n);
      status = st;
    }
  }
  if (status) {
    // The chosen node is released through the search's node accounting.
    mip_node_done(env, state, &chosen, MIPNODE_DISCARDED);
    return status;
  }
  // A held node that stays (one that could not be packed) leaves the first
  // slot.
  if (mipnode *n0 = mip_nodeslots_get(held, MIP_HELD_A))
    for (int k = MIP_HELD_A + 1; k < MIP_HELD_SLOTS; ++k)
      if (!mip_nodeslots_get(held, k)) {
        mip_nodeslots_put(held, k, mip_nodeslots_take(held, MIP_HELD_A));
        (void)n0;
        break;
      }
  if (mip_nodeslots_get(held, MIP_HELD_A)) {
    mip_node_done(env, state, &chosen, MIPNODE_DISCARDED);
    return VNTERR_CALLBACK;
  }
  held->current = MIP_HELD_A;
  mip_nodeslots_put(held, MIP_HELD_A, chosen);
  *selected = 1;
  return 0;
}

namespace {

// True when s is a branch-and-cut worker's copy of r: the same columns and
// rows, and the origin of r (the problem presolved into r, or none).
bool worker_copy_of(const vntlp *s, const vntlp *r) {
  return s && r && s != r && prob_is_valid(r) && prob_is_valid(s) && s->poolorigin == r->poolorigin &&
         r->lpdata->ncols == s->lpdata->ncols && r->lpdata->nrows == s->lpdata->nrows;
}

}  // namespace

std::vector<vntlp *> mipext_cb_presolve_chain(const mipcbdata *cb) {
  vntlp *s = cb->solved;
  std::vector<vntlp *> chain{cb->caller};
  while (chain.back() != s) {
    vntlp *p = chain.back();
    if (!p || chain.size() > 16) return {};
    if (!p->presolve || !p->presolve->reduced) {
      // The end of the records: a worker searches a copy of this problem.
      if (!worker_copy_of(s, p)) return {};
      chain.back() = s;
      break;
    }
    chain.push_back(p->presolve->reduced);
  }
  return chain;
}

namespace {
std::vector<vntlp *> presolve_chain(const mipcbdata *cb) { return mipext_cb_presolve_chain(cb); }
}  // namespace

int mipext_cb_space(vntenv *env, const mipcbdata *cb, bool *original) {
  *original = false;
  // The informational callback sees the user's problem whatever the
  // setting (of the queries only the incumbent's answers there).
  if (env->mip->MIPCBREDLP != 0 && !env_in_info_callback()) return 0;
  if (!cb->caller) return VNTERR_CALLBACK;
  if (cb->caller == cb->solved) return 0;
  if (presolve_chain(cb).empty()) return VNTERR_CALLBACK;
  *original = true;
  return 0;
}

int mipext_cb_uncrush_x(vntenv *env, const mipcbdata *cb, const double *xw, std::vector<double> &xo) {
  const std::vector<vntlp *> chain = presolve_chain(cb);
  if (chain.empty()) return VNTERR_CALLBACK;
  const int32_t nw = cb->solved->lpdata->ncols;
  std::vector<double> cur(xw, xw + nw);
  for (size_t i = chain.size() - 1; i-- > 0;) {
    vntlp *p = chain[i];
    // The reduced point over the reduced problem's whole column space (its
    // range columns 0), the result over the structural columns of p.
    cur.resize(size_t(std::max({chain[i + 1]->lpdata->ncolsext, chain[i + 1]->lpdata->ncols, 1})), 0.0);
    const int32_t n = p->lpdata->ncols;
    std::vector<double> up(size_t(std::max(n, 1)));
    if (int st = pre_uncrush_x(env, p, up.data(), cur.data(), n)) return st;
    up.resize(size_t(n));
    cur.swap(up);
  }
  xo.swap(cur);
  return 0;
}

int mipext_cb_uncrush_row(vntenv *env, const mipcbdata *cb, std::vector<int32_t> &ind, std::vector<double> &val,
                          double *offset) {
  *offset = 0.0;
  const std::vector<vntlp *> chain = presolve_chain(cb);
  if (chain.empty()) return VNTERR_CALLBACK;
  for (size_t i = chain.size() - 1; i-- > 0;) {
    vntlp *p = chain[i];
    const size_t n = size_t(std::max(p->lpdata->ncols, 1));
    std::vector<int32_t> oi(n);
    std::vector<double> ov(n);
    int32_t len = 0;
    double off = 0.0;
    if (int st = pre_uncrush_form(env, p, int32_t(ind.size()), ind.data(), val.data(), &len, &off, oi.data(),
                                  ov.data()))
      return st < 0 ? -st : st;
    oi.resize(size_t(len));
    ov.resize(size_t(len));
    ind.swap(oi);
    val.swap(ov);
    *offset += off;
  }
  return 0;
}

int mipext_cb_crush_x(vntenv *env, const mipcbdata *cb, const double *xo, std::vector<double> &xw) {
  const std::vector<vntlp *> chain = presolve_chain(cb);
  if (chain.empty()) return VNTERR_CALLBACK;
  std::vector<double> cur(xo, xo + cb->caller->lpdata->ncols);
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    std::vector<double> down(size_t(std::max(chain[i + 1]->lpdata->ncols, 1)));
    if (int st = pre_crush_x(env, chain[i], cur.data(), down.data())) return st;
    down.resize(size_t(chain[i + 1]->lpdata->ncols));
    cur.swap(down);
  }
  xw.swap(cur);
  return 0;
}

int mipext_cb_column_map(vntenv *env, const mipcbdata *cb, std::vector<int32_t> &map) {
  const std::vector<vntlp *> chain = presolve_chain(cb);
  if (chain.empty()) return VNTERR_CALLBACK;
  const int32_t n = cb->caller->lpdata->ncols;
  map.resize(size_t(n));
  for (int32_t j = 0; j < n; ++j) map[size_t(j)] = j;
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    const int32_t *status = nullptr;
    presolvestate *ps = chain[i]->presolve;
    if (int st = pre_get_column_maps(ps, &status, nullptr, env_clock(env))) return st;
    const int32_t nn = chain[i]->lpdata->ncols, nr = chain[i + 1]->lpdata->ncols;
    for (int32_t &c : map) {
      if (c < 0) continue;
      const int32_t r = c < nn && status ? status[c] : -1;
      c = r >= 0 && r < nr ? r : -1;
    }
  }
  return 0;
}

int mipext_cb_reverse_map(vntenv *env, const mipcbdata *cb, std::vector<int32_t> &rmap) {
  std::vector<int32_t> map;
  if (int st = mipext_cb_column_map(env, cb, map)) return st;
  rmap.assign(size_t(cb->solved->lpdata->ncols), -1);
  for (size_t j = 0; j < map.size(); ++j)
    if (map[j] >= 0) rmap[size_t(map[j])] = int32_t(j);
  return 0;
}

// ---- protocol --------------------------------------------------------------------------

bool mipext_cb_is_live(const void *cbdata) { return cb_live_is(cbdata); }

const mipcbdata *mipext_cb_swap_live(const mipcbdata *cb) { return static_cast<const mipcbdata *>(cb_live_swap(cb)); }

mipext_live_scope::mipext_live_scope(const mipcbdata *cb, unsigned nodelp_allow) noexcept
    : outer_(mipext_cb_swap_live(cb)),
      reach_({cb ? cb->caller : nullptr, cb && cb->solved != cb->caller ? cb->solved : nullptr,
              cb ? cb->nodelp : nullptr},
             {0u, 0u, nodelp_allow}) {}

mipext_live_scope::~mipext_live_scope() { mipext_cb_swap_live(outer_); }

int32_t mipext_cb_lock(vntenv *env, mipcbdata *cb, void *guard) {
  env_lock(static_cast<env_lockguard *>(guard), env);
  return cb->nodelp ? cb->nodelp->probtype : -1;
}

void mipext_cb_unlock(void *guard) { env_unlock(static_cast<env_lockguard *>(guard)); }

int mipext_cb_after(vntenv *, mipcbdata *cb, int result, int32_t type0) {
  if (result) return prob_is_error_code(result) ? result : VNTERR_CALLBACK;
  if (cb->nodelp && cb->nodelp->probtype != type0) return VNTERR_CALLBACK;
  if (!cb->nodelp && type0 != -1) return VNTERR_CALLBACK;
  return 0;
}

int mipext_cb_fail_status(const mipcbdata *cb) {
  const mipstate *s = cb->state;
  return s && s->incumbent && mip_incumbent_exists(s->incumbent) ? VNTMIP_ABORT_FEAS : VNTMIP_ABORT_INFEAS;
}

namespace {

void *handle_of(const vntenv *env, param_control_slot k) { return env->mip->controlcb[k].handle; }

mipsearchctx *ctx_of(const vntlp *lp) { return lp && lp->mip ? lp->mip->searchctx : nullptr; }

// The node LP's objective and values in the answer space.
int node_point(vntenv *env, mipcbdata *cb, bool original, double *obj, std::vector<double> &x) {
  vntlp *nodelp = cb->nodelp;
  const int32_t n = nodelp->lpdata->ncols;
  std::vector<double> xw(size_t(std::max(n, 1)));
  if (int st = VNTsolution(env, nodelp, nullptr, obj, xw.data(), nullptr, nullptr, nullptr)) return st;
  xw.resize(size_t(n));
  if (!original) {
    x.swap(xw);
    return 0;
  }
  return mipext_cb_uncrush_x(env, cb, xw.data(), x);
}

// The incumbent callback on point x (answer space) with objective obj.
int incumbent_call(vntenv *env, mipcbdata *cb, VNTX_CALLBACK_INCUMBENT *fn, int wherefrom, double obj, double *x,
                   int *feasible) {
  int action = 0;
  *feasible = 1;
  void *h = handle_of(env, PARAM_CB_INCUMBENT);
  if (int st = mipext_cb_protocol(env, cb, [&] { return fn(env, cb, wherefrom, h, obj, x, feasible, &action); }))
    return st;
  if (action == 1) return mipext_cb_fail_status(cb);
  if (action != 0 && action != 2) return VNTERR_CALLBACK;
  return 0;
}

// The candidate point (in the columns of the problem cb's search solves) as
// the answer of the user's problem would be: mapped back into it and checked
// there as the map back after the search checks the search's incumbent (the
// check of every constraint kind while CHECK_ORIGINAL is on; bounds,
// integrality and rows in the user's terms, repaired where the repair
// applies; lazy constraints). point becomes the mapped point (as repaired)
// and *z, its objective in the user's problem's own sense, follows the
// repair. The threads of the search read the user's problem (the repair
// copies it) one at a time, under the lock of the search's incumbent store;
// other searches go on. 0 with *ok, or a status.
int user_point(vntenv *env, const mipcbdata *cb, std::vector<double> &point, double *z, bool *ok) {
  *ok = false;
  std::vector<double> xo;
  if (int st = mipext_cb_uncrush_x(env, cb, point.data(), xo)) return st;
  point.swap(xo);
  if (point.empty()) point.push_back(0.0);
  vntlp *user = cb->caller;
  const lpdata *d = user->lpdata;
  const incumbentstore *store = cb->state ? cb->state->incumbent : nullptr;
  std::unique_lock<std::mutex> g;
  if (store && store->userpoint) g = std::unique_lock<std::mutex>(*store->userpoint);
  if (env->mip->CHECK_ORIGINAL == 1) {
    int feasible = 1;
    if (int st = mipext_check_solution(env, user, d->ctype, d->sos, d->indicators, d->gconstrs, point.data(),
                                       &feasible))
      return st;
    if (!feasible) return 0;
  }
  const double sense = d->objsen < 0 ? -1.0 : 1.0;
  double zmin = sense * *z;
  if (int st = mip_point_admissible(env, user, point.data(), &zmin, ok)) return st;
  *z = sense * zmin;
  return 0;
}

int hook_incumbent(vntenv *env, vntlp *lp, vntlp *nodelp, int wherefrom, const double *x, double obj, int *feasible) {
  mipsearchctx *ctx = ctx_of(lp);
  auto *fn = ctx ? reinterpret_cast<VNTX_CALLBACK_INCUMBENT *>(ctx->cb_incumbent) : nullptr;
  if (!fn) return 0;
  if (!x && (!nodelp || !prob_has_solution(nodelp))) return 0;
  mipcbdata cb;
  mipext_cbdata_fill(&cb, env, lp, nodelp);
  bool original = false;
  std::vector<double> point;
  double z = obj;
  if (x) {
    // obj is the search's (minimising) value; the user sees it in the
    // problem's own sense, as VNTgetobjval reports it.
    z = obj * lp->lpdata->objsen;
    point.assign(x, x + lp->lpdata->ncols);
    if (int st = mipext_cb_space(env, &cb, &original)) return st;
  } else {
    if (int st = node_point(env, &cb, false, &z, point)) return st;
    if (int st = mipext_cb_space(env, &cb, &original)) return st;
  }
  if (!original) {
    if (point.empty()) point.push_back(0.0);
    return incumbent_call(env, &cb, fn, wherefrom, z, point.data(), feasible);
  }
  // The callback sees the point as the search's answer would be; one the
  // user's problem refuses is refused unseen (the answer would not keep it
  // either).
  bool ok = false;
  if (int st = user_point(env, &cb, point, &z, &ok)) return st;
  if (!ok) {
    *feasible = 0;
    return 0;
  }
  return incumbent_call(env, &cb, fn, wherefrom, z, point.data(), feasible);
}

int hook_original(vntenv *env, vntlp *lp, vntlp *nodelp, const double *x, double *obj, int *ok) {
  *ok = 1;
  mipcbdata cb;
  mipext_cbdata_fill(&cb, env, lp, nodelp);
  if (!cb.caller || cb.caller == cb.solved || mipext_cb_presolve_chain(&cb).size() < 2) return 0;
  std::vector<double> point(x, x + lp->lpdata->ncols);
  const double sense = lp->lpdata->objsen < 0 ? -1.0 : 1.0;
  double z = sense * *obj;
  bool pass = false;
  if (int st = user_point(env, &cb, point, &z, &pass)) return st;
  *ok = pass ? 1 : 0;
  if (pass) *obj = sense * z;
  return 0;
}

int hook_solve(vntenv *env, vntlp *lp, vntlp *nodelp, int64_t *itcnt, int *solved) {
  *solved = 0;
  mipsearchctx *ctx = ctx_of(lp);
  auto *fn = ctx ? reinterpret_cast<VNTX_CALLBACK_SOLVE *>(ctx->cb_solve) : nullptr;
  if (!fn) return 0;
  mipcbdata cb;
  mipext_cbdata_fill(&cb, env, lp, nodelp);
  int action = 0;
  void *h = handle_of(env, PARAM_CB_SOLVE);
  // The callback may change the node LP's bounds and solve it for the
  // search (from a start of its own).
  if (int st = mipext_cb_protocol(
          env, &cb, [&] { return fn(env, &cb, VNT_CALLBACK_MIP_SOLVE, h, &action); }, CB_USE_BOUNDS | CB_USE_SOLVE))
    return st;
  if (action == 1) return VNTMIP_ABORT_INFEAS;
  if (action == 2) {
    if (itcnt && prob_has_solution(nodelp)) *itcnt += VNTgetitcnt(env, nodelp);
    *solved = 1;
    return 0;
  }
  return action == 0 ? 0 : VNTERR_CALLBACK;
}

// ---- heuristic callback and solution offers -------------------------------------------

int hook_heuristic(vntenv *env, vntlp *lp, vntlp *nodelp, int *found, double *objout) {
  *found = 0;
  *objout = 1e75;
  mipsearchctx *ctx = ctx_of(lp);
  auto *fn = ctx ? reinterpret_cast<VNTX_CALLBACK_HEURISTIC *>(ctx->cb_heuristic) : nullptr;
  if (!fn || !nodelp || !prob_soln_is_optimal(nodelp)) return 0;
  mipcbdata cb;
  mipext_cbdata_fill(&cb, env, lp, nodelp);
  bool original = false;
  if (int st = mipext_cb_space(env, &cb, &original)) return st;
  double z = 0;
  std::vector<double> x;
  if (int st = node_point(env, &cb, original, &z, x)) return st;
  if (x.empty()) x.push_back(0.0);
  // The node LP as the callback found it, put back after it by the guard
  // of the built-in heuristics: when the callback changed it, the guard
  // solves it again and refreshes the search context from the vertex
  // reached, which the node processing then classifies again.
  mip_nodelp_guard guard(env, lp->mip->state, ctx, lp, nodelp);
  if (int st = guard.save()) return st;
  int checkfeas = 0, action = 0;
  void *h = handle_of(env, PARAM_CB_HEURISTIC);
  // The callback may tighten the node LP, append rows to it and solve it:
  // the guard puts it back.
  int status = mipext_cb_protocol(
      env, &cb, [&] { return fn(env, &cb, VNT_CALLBACK_MIP_HEURISTIC, h, &z, x.data(), &checkfeas, &action); },
      CB_USE_BOUNDS | CB_USE_ROWS | CB_USE_SOLVE);
  if (!status) {
    if (action == 1)
      status = mipext_cb_fail_status(&cb);
    else if (action != 0 && action != 2)
      status = VNTERR_CALLBACK;
  }
  if (!status && action == 2)
    status = mipext_offer_user_solution(env, &cb, original, x.data(), z, checkfeas, found, objout);
  // (A node LP solve that failed reports its status negated.)
  const int rst = guard.restore_if_changed(status);
  return rst < 0 ? -rst : rst;
}

// ---- node callback ----------------------------------------------------------------------

int hook_node(vntenv *env, vntlp *lp, vntlp *nodelp, mipnodeslots *held, int *selected) {
  *selected = 0;
  mipsearchctx *ctx = ctx_of(lp);
  auto *fn = ctx ? reinterpret_cast<VNTX_CALLBACK_NODE *>(ctx->cb_node) : nullptr;
  if (!fn) return 0;
  mipstate *state = lp->mip->state;
  miptree *tree = mip_state_tree(state);
  mipcbdata cb;
  mipext_cbdata_fill(&cb, env, lp, nodelp);
  // The candidates held by the worker, the one the search takes next first.
  mipext_cb_list_nodes(&cb, held);
  const int64_t listed = mipext_cb_listed_count(&cb);
  const int64_t inqueue = tree ? mip_tree_queue_count(tree) : 0;
  state->nodesleft = inqueue + listed + (tree ? mip_tree_file_node_count(tree) : 0);
  VNTCNT index = listed;
  int action = 0;
  void *h = handle_of(env, PARAM_CB_NODE);
  if (int st = mipext_cb_protocol(env, &cb, [&] { return fn(env, &cb, VNT_CALLBACK_MIP_NODE, h, &index, &action); }))
    return st;
  if (action == 1) return mipext_cb_fail_status(&cb);
  if (action == 0) return 0;
  if (action != 2) return VNTERR_CALLBACK;
  if (index < 0 || index >= listed + inqueue) return VNTERR_INDEX_RANGE;
  return mipext_cb_select_node(env, &cb, held, index, selected);
}

// ---- progress of the search: MIP and informational callbacks (wherefrom 101) ----------

// Raw values of the MIP information codes for the callback data of a
// progress call (minimisation form; VNTgetcallbackinfo applies the sense).
int progress_value(const cbinfo_source *src, int, int which, cbinfo_value *out) {
  const auto *cb = static_cast<const mipcbdata *>(src->ctx);
  const mipstate *s = cb->state;
  if (!s) return VNTERR_CALLBACK;
  const bool inc = s->incumbent && mip_incumbent_exists(s->incumbent);
  const double z = inc ? mip_incumbent_objective(s->incumbent) : 1e75;
  double bound = s->bestbd ? mip_bestbound_min(s->bestbd) : -1e75;
  if (s->rootobj < 1e75 && s->rootobj > bound) bound = s->rootobj;
  // The bound carried in from earlier passes (no higher than the incumbent).
  if (!std::isnan(bound)) bound = mip_state_tracked_bound(s, bound);
  const miptree *t = mip_state_tree(const_cast<mipstate *>(s));
  auto cuts = [&](int type) { return cut_public_type_count(type, s->cutsapplied); };
  switch (which) {
    case VNT_CALLBACK_INFO_BEST_INTEGER:
    case VNT_CALLBACK_INFO_CUTOFF:
      out->present = inc;
      out->x = z;
      return 0;
    case VNT_CALLBACK_INFO_BEST_REMAINING: out->x = bound; return 0;
    // The nodes of the whole search, those of the passes before a restart
    // included (as the node log counts them).
    case VNT_CALLBACK_INFO_NODE_COUNT:
    case VNT_CALLBACK_INFO_NODE_COUNT_LONG: out->count = mip_state_node_number(s); return 0;
    case VNT_CALLBACK_INFO_NODES_LEFT:
    case VNT_CALLBACK_INFO_NODES_LEFT_LONG: out->count = t ? mip_tree_open_count(t) : 0; return 0;
    // The same for the simplex iterations.
    case VNT_CALLBACK_INFO_MIP_ITERATIONS:
    case VNT_CALLBACK_INFO_MIP_ITERATIONS_LONG: out->count = mip_state_iteration_count(s); return 0;
    case VNT_CALLBACK_INFO_MIP_FEAS: out->count = inc ? 1 : 0; return 0;
    case VNT_CALLBACK_INFO_CLIQUE_COUNT: out->count = cuts(VNT_CUT_CLIQUE); return 0;
    case VNT_CALLBACK_INFO_COVER_COUNT: out->count = cuts(VNT_CUT_COVER); return 0;
    case VNT_CALLBACK_INFO_FLOWCOVER_COUNT: out->count = cuts(VNT_CUT_FLOWCOVER); return 0;
    case VNT_CALLBACK_INFO_GUBCOVER_COUNT: out->count = cuts(VNT_CUT_GUBCOVER); return 0;
    case VNT_CALLBACK_INFO_IMPLBD_COUNT: out->count = cuts(VNT_CUT_IMPLBD); return 0;
    case VNT_CALLBACK_INFO_FRACCUT_COUNT: out->count = cuts(VNT_CUT_FRAC); return 0;
    case VNT_CALLBACK_INFO_DISJCUT_COUNT: out->count = cuts(VNT_CUT_DISJ); return 0;
    case VNT_CALLBACK_INFO_FLOWPATH_COUNT: out->count = cuts(VNT_CUT_FLOWPATH); return 0;
    case VNT_CALLBACK_INFO_MIRCUT_COUNT: out->count = cuts(VNT_CUT_MIR); return 0;
    case VNT_CALLBACK_INFO_ZEROHALFCUT_COUNT: out->count = cuts(VNT_CUT_ZEROHALF); return 0;
    case VNT_CALLBACK_INFO_MCFCUT_COUNT: out->count = cuts(VNT_CUT_MCF); return 0;
    // No separator or probing pass is running at a stop test.
    case VNT_CALLBACK_INFO_PROBE_PHASE: out->count = 0; return 0;
    case VNT_CALLBACK_INFO_PROBE_PROGRESS:
    case VNT_CALLBACK_INFO_FRACCUT_PROGRESS:
    case VNT_CALLBACK_INFO_DISJCUT_PROGRESS:
    case VNT_CALLBACK_INFO_FLOWMIR_PROGRESS: out->x = 0.0; return 0;
    case VNT_CALLBACK_INFO_MY_THREAD_NUM: out->count = cb->env ? cb->env->threadnum : 0; return 0;
    case VNT_CALLBACK_INFO_USER_THREADS:
      out->count = cb->mip && cb->mip->searchctx ? std::max(1, cb->mip->searchctx->nthreads) : 1;
      return 0;
    case VNT_CALLBACK_INFO_MIP_REL_GAP:
      out->present = inc;
      out->x = inc ? mip_relative_gap(1, z, bound) : 1e75;
      return 0;
    default: return VNTERR_NO_KAPPASTATS;  // no condition statistics are collected
  }
}

}  // namespace

void mipext_cb_info_source(vntenv *env, mipcbdata *cb, cbinfo_source *src) {
  const vntlp *p = cb->nodelp ? cb->nodelp : cb->solved;
  src->cbdata = cb;
  src->problem = cb->caller;
  src->workenv = env;
  src->sense = p && p->lpdata->objsen < 0 ? -1 : 1;
  src->value = progress_value;
  src->ctx = cb;
}

namespace {

int hook_progress(vntenv *env, vntlp *lp, vntlp *nodelp, int callinfo) {
  const param_cbslot &mipslot = env->mip->mipcb, &infoslot = env->mip->infocb;
  if (!mipslot.func && !(callinfo && infoslot.func)) return 0;
  mipcbdata cb;
  mipext_cbdata_fill(&cb, env, lp, nodelp);
  cbinfo_source src{};
  mipext_cb_info_source(env, &cb, &src);
  cbinfo_scope scope(&src);
  int stop = 0;
  if (mipslot.func) {
    // The MIP callback may also ask the node queries of wherefrom 101.
    env_lockguard g;
    env_lock(&g, env);
    {
      mipext_live_scope live(&cb);
      stop = reinterpret_cast<VNTCALLBACKFUNC>(mipslot.func)(env, &cb, VNT_CALLBACK_MIP, mipslot.handle);
      mip_cbdata_release(&cb);
    }
    env_unlock(&g);
  }
  if (!stop && callinfo && infoslot.func) {
    // From the informational callback only the progress queries and the
    // incumbent query answer (1804 for the rest, see env_check_handles).
    // The mark is set and cleared under the callback lock (workers of a
    // parallel search call one at a time) and read by other threads'
    // handle checks, hence atomic; its value 2 refuses the calls of the
    // thread inside the callback only (env_info_callback_refuses).
    vntenv *root = env_root(env, nullptr);
    std::atomic_ref<int> mark(root->in_info_callback);
    env_lockguard g;
    env_lock(&g, env);
    const int was = mark.load(std::memory_order_relaxed);
    env_info_callback_thread(1);
    mark.store(2, std::memory_order_relaxed);
    {
      mipext_live_scope live(&cb);
      stop = reinterpret_cast<VNTCALLBACKFUNC>(infoslot.func)(env, &cb, VNT_CALLBACK_MIP, infoslot.handle);
      mip_cbdata_release(&cb);
    }
    mark.store(was, std::memory_order_relaxed);
    env_info_callback_thread(0);
    env_unlock(&g);
  }
  mip_cbdata_release(&cb);
  return stop;
}

const mipusercbhooks k_hooks{hook_incumbent, hook_solve, hook_node, hook_heuristic, hook_progress, hook_original};

}  // namespace

// ---- offers of user solutions -------------------------------------------------------------

int mipext_offer_user_solution(vntenv *env, mipcbdata *cb, bool original, const double *x, double z, int checkfeas,
                               int *found, double *objout) {
  vntlp *lp = cb->solved;
  vntlp *space = original ? cb->caller : lp;
  mipstate *state = cb->state;
  if (!state || !state->incumbent) return 0;
  // The claimed objective in minimisation form against the incumbent.
  const double zmin = space->lpdata->objsen < 0 ? -z : z;
  if (!(zmin < mip_incumbent_objective(state->incumbent))) return 0;
  if (checkfeas) {
    int feasible = 0;
    if (int st = mipext_check_solution(env, space, space->lpdata->ctype, space->lpdata->sos, nullptr,
                                       genc_table_of(space), x, &feasible))
      return st;
    if (!feasible) return 0;
  }
  std::vector<double> xw;
  if (original) {
    if (int st = mipext_cb_crush_x(env, cb, x, xw)) return st;
  } else {
    xw.assign(x, x + lp->lpdata->ncols);
  }
  // A claimed objective is never taken on trust: the incumbent gets the
  // objective of the point itself.
  const double sense = lp->lpdata->objsen < 0 ? -1.0 : 1.0;
  const double ztrue = sense * pre_objective_from_x(lp, xw.data(), env_clock(env));
  if (!(ztrue < mip_incumbent_objective(state->incumbent))) return 0;
  // The incumbent callback sees the user's solution first.
  mipsearchctx *ctx = ctx_of(lp);
  if (auto *fn = ctx ? reinterpret_cast<VNTX_CALLBACK_INCUMBENT *>(ctx->cb_incumbent) : nullptr;
      fn && cb->nodelp && prob_has_solution(cb->nodelp)) {
    std::vector<double> shown(x, x + space->lpdata->ncols);
    if (shown.empty()) shown.push_back(0.0);
    int feasible = 1;
    if (int st = incumbent_call(env, cb, fn, VNT_CALLBACK_MIP_INCUMBENT_USERSOLN, sense * ztrue, shown.data(),
                                &feasible))
      return st;
    if (!feasible) return 0;
  }
  if (xw.empty()) xw.push_back(0.0);
  mipoffer o{};
  o.lp = lp;
  o.pool = mip_pool_sink(state);
  o.slot = state->incslot;
  o.obj = ztrue;
  o.x = xw.data();
  o.source = 3;
  o.nodecount = ctx ? ctx->node_count : 0;
  o.nodenum = mip_state_node_number(state);
  int accepted = 0;
  if (int st = mip_incumbent_offer(state->incumbent, env, o, &accepted)) return st;
  if (accepted) {
    *found = 1;
    *objout = ztrue;
  }
  return 0;
}

const mipusercbhooks *mipext_callback_hooks() { return &k_hooks; }
