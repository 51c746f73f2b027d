// The presolve road of the MIP driver and the resumed search.
//
// Road: MIP presolve (mippre/) before the root, the search
// on the reduced MIP, and the map back of its incumbent, pool solutions,
// counts and best bound into the user's problem. The reduced problem keeps
// its solver state while its status is not final, so that the next call
// continues its search; a proven result frees the record.
#include "mipsearch/search_road.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_conflict.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_kappa.h"
#include "mip/mip_node.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_pool.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_start.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mip/mip_tree.h"
#include "mip/mip_usercb.h"
#include "mippre/mippre_presolve.h"
#include "mippre/mippre_road.h"
#include "mipsearch/search_optimize.h"
#include "mipsearch/search_starteval.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "presolve/pre_outcome.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

namespace {

bool is_outcome(int st) { return st == VNTERR_PRESLV_INForUNBD || st == VNTERR_PRESLV_INF || st == VNTERR_PRESLV_UNBD; }

// A fresh solver state on q for the results of the road.
int fresh_state(vntenv *env, vntlp *q) {
  int st = 0;
  if (!mipdata_ensure(env, q, &st)) return st ? st : VNTERR_NO_MEMORY;
  return mipdata_state_reset(env, q, nullptr);
}

// Runs the search on the reduced problem and closes it as the driver closes
// a search of its own. *redstat receives the reduced problem's MIP status.
int solve_reduced(vntenv *env, vntlp *red, double start, mip_sequence_fn seq, int *redstat) {
  int stale = 0;
  *redstat = 0;
  int st = seq(env, red, start, redstat, &stale);
  red->status = *redstat;
  return mip_search_close(env, red, st, *redstat, stale);
}

// Sets a road mark of a problem (lproadmarks) for the life of the scope and
// puts the one it found back, so that nested optimizations (sub-MIPs) keep
// their own. Nothing without a problem.
template <class T> struct mark_set {
  T *slot;
  T saved{};
  mark_set(vntlp *lp, T lproadmarks::*field, T v) : slot(lp ? &(lp->road.*field) : nullptr) {
    if (!slot) return;
    saved = *slot;
    *slot = v;
  }
  ~mark_set() {
    if (slot) *slot = saved;
  }
  mark_set(const mark_set &) = delete;
  mark_set &operator=(const mark_set &) = delete;
};

// The starts on the road: the problem whose solver state and starts the road
// prepared before presolve (searched itself when presolve reduced nothing),
// and the problem whose reduced problem is being searched, with it.
struct prepared_scope {
  mark_set<int32_t> prepared;
  explicit prepared_scope(vntlp *lp) : prepared(lp, &lproadmarks::prepared, 1) {}
};

struct handover_scope {
  mark_set<vntlp *> from;
  handover_scope(vntlp *from, vntlp *to) : from(to, &lproadmarks::handoverfrom, from) {}
};

}  // namespace

bool mip_road_starts_prepared(const vntlp *lp) { return lp && lp->road.prepared; }

int mip_road_hand_over(vntenv *env, vntlp *lp) {
  if (!lp || !lp->road.handoverfrom) return 0;
  return mipstart_hand_over(env, lp->road.handoverfrom, lp);
}

int mip_search_close(vntenv *env, vntlp *q, int st, int mipstat, int poolstale) {
  // The search pool's solutions go back to the problem's pool on every path.
  if (int pst = mip_pool_end(env, q, q->mip ? q->mip->state : nullptr, poolstale); pst && !st) st = pst;
  if (q->mip && q->mip->state) {
    mipstate *state = q->mip->state;
    if (mip_status_is_final(mipstat)) state->finalstatus = mipstat;
    // The incumbent's basis is that of the node LP it came from, whose cut
    // rows follow the searched problem's rows: they leave its row statuses
    // and norms, so that the basis kept is one of the problem's rows.
    if (q->companion && state->incumbent)
      mip_incumbent_delete_basis_range(state->incumbent, q->lpdata->nrows, INT32_MAX, 0, -1, env_clock(env));
    // The search context and the packing layout go; state, tree, incumbent
    // and counts stay for the queries and for a resumed search.
    if (const mipsearchctx *c = q->mip->searchctx)
      state->searchcounts = {c->node_count, c->worker_node_count, c->dive_end_count, c->backtrack_mark};
    mipdata_searchctx_free(&q->mip->searchctx, q->lpdata->ncolsext, env_clock(env));
    mipdata_packlayout_free(&q->mip->packlayout);
  }
  return st;
}

namespace {

// Restarts made so far on the road running on env (vntenv::miprestarts)
// for the life of the scope: one more, or a given count.
struct restarts_scope {
  vntenv *env;
  const int saved;
  explicit restarts_scope(vntenv *e) : restarts_scope(e, e->miprestarts + 1) {}
  restarts_scope(vntenv *e, int count) : env(e), saved(e->miprestarts) { e->miprestarts = count; }
  ~restarts_scope() { env->miprestarts = saved; }
  restarts_scope(const restarts_scope &) = delete;
  restarts_scope &operator=(const restarts_scope &) = delete;
};

// The reduced problem whose search may ask for a restart (its restart
// decision runs) gets the factor on its base budget; -1: none.
struct search_scope {
  mark_set<int64_t> factor;
  search_scope(vntlp *lp, int64_t f) : factor(lp, &lproadmarks::searchfactor, f > 0 ? f : 0) {}
};

// The reduced problem of a pass after a restart gets the bound the earlier
// passes carry into its search (in its minimisation form), the number of
// solutions they found (the node log counts on from it), the nodes they
// processed (the base of the pass's node numbers), the simplex iterations
// they ran (the base of its iteration count), the incumbent files
// they wrote (the pass's files are numbered on from them) and their times
// in the root and in branch and cut (the timing summary counts on from
// them).
struct carried_scope {
  mark_set<int32_t> carried;
  mark_set<double> bound;
  mark_set<int64_t> solutions;
  mark_set<int64_t> nodes;
  mark_set<int64_t> iterations;
  mark_set<int64_t> files;
  mark_set<const miprunrecord *> times;
  carried_scope(vntlp *lp, double b, int64_t n, int64_t nodesbefore = 0, int64_t itsbefore = 0, int64_t filesbefore = 0,
                const miprunrecord *timesbefore = nullptr)
      : carried(lp, &lproadmarks::carried, 1),
        bound(lp, &lproadmarks::carriedbound, b),
        solutions(lp, &lproadmarks::carriedsolutions, n),
        nodes(lp, &lproadmarks::carriednodes, nodesbefore),
        iterations(lp, &lproadmarks::carriediterations, itsbefore),
        files(lp, &lproadmarks::carriedfiles, filesbefore),
        times(lp, &lproadmarks::carriedtimes, timesbefore) {}
};

struct carried_conflicts {
  conflictstore *store = nullptr;
  carried_conflicts() = default;
  carried_conflicts(const carried_conflicts &) = delete;
  carried_conflicts &operator=(const carried_conflicts &) = delete;
  ~carried_conflicts() { mipbr_free_conflicts(&store); }
};

// The conflicts a restart carries into the search of the newest reduced
// problem, in that problem's columns.
struct conflicts_scope {
  mark_set<const conflictstore *> store;
  conflicts_scope(vntlp *lp, const conflictstore *s) : store(lp, &lproadmarks::conflicts, s) {}
};

// Red's columns in the column space of q's record (-3 for none), read
// before a second presolve replaces the record.
std::vector<int32_t> columns_in_record(vntenv *env, vntlp *q, const vntlp *red) {
  const int32_t n = red->lpdata->ncols;
  std::vector<int32_t> at(size_t(n), -3);
  presolvestate *ps = q->presolve;
  const int32_t *status = nullptr;
  if (!ps || ps->reduced != red || pre_get_column_maps(ps, &status, nullptr, env_clock(env))) return {};
  for (int32_t o = 0; o < ps->ncols; ++o)
    if (status[o] >= 0 && status[o] < n) at[size_t(status[o])] = o;
  return at;
}

// The conflicts of the pass that restarted, learnt on src's columns, for
// the search of red2, presolved from them through the record of owner:
// column j of src is column via[j] of owner's column space (via empty: the
// same column). Those left with one literal tighten red2's bounds; the
// others go to *out. A conflict that loses every literal carries nothing:
// the search of red2 finds out itself.
int carry_conflicts(vntenv *env, const conflictstore *src, vntlp *owner, const std::vector<int32_t> &via, vntlp *red2,
                    conflictstore **out) {
  if (!src || src->count == 0 || !owner->presolve || !red2) return 0;
  presolvestate *ps = owner->presolve;
  detclock *clock = env_clock(env);
  const int32_t *status = nullptr;
  if (int st = pre_get_column_maps(ps, &status, nullptr, clock)) return st;
  if (int st = pre_removed_column_values(owner, nullptr, clock)) return st == VNTERR_PRESLV_NO_PROB ? 0 : st;
  const int32_t n = src->ncols;
  std::vector<int32_t> map(size_t(n), -3);
  std::vector<double> fix(size_t(n), 1e75);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t o = via.empty() ? j : (size_t(j) < via.size() ? via[size_t(j)] : -3);
    if (o < 0 || o >= ps->ncols) continue;
    const int32_t q = status[o];
    map[size_t(j)] = q < red2->lpdata->ncols ? q : -3;
    if (q == -1 || q == -2) fix[size_t(j)] = ps->removed_values[o];
  }
  conflictstore *dst = nullptr;
  if (int st = mipbr_conflictstore_create(env, &dst, red2->lpdata->ncols)) return st;
  std::vector<int32_t> onecol(size_t(src->count));
  std::vector<char> onesense(size_t(src->count));
  std::vector<double> oneval(size_t(src->count));
  int32_t ones = 0;
  int st = mipbr_conflicts_transfer(src, map.data(), fix.data(), dst, onecol.data(), onesense.data(), oneval.data(),
                                    &ones, clock);
  if (st == VNTERR_PRESLV_INF) {
    mipbr_free_conflicts(&dst);
    return 0;
  }
  // One literal: a bound of red2 ('0' and 'L' upper, '1' and 'G' lower).
  std::vector<int> idx;
  std::vector<char> lu;
  std::vector<double> bd;
  const lpdata *d = red2->lpdata;
  for (int32_t k = 0; k < ones && !st; ++k) {
    const int32_t j = onecol[size_t(k)];
    const char c = onesense[size_t(k)];
    const double v = c == '0' ? 0.0 : (c == '1' ? 1.0 : oneval[size_t(k)]);
    const bool upper = c == '0' || c == 'L';
    if (upper ? v < qry_unscale_ub(d, j) : v > qry_unscale_lb(d, j))
      idx.push_back(j), lu.push_back(upper ? 'U' : 'L'), bd.push_back(v);
  }
  if (!st && !idx.empty()) st = VNTchgbds(env, red2, int(idx.size()), idx.data(), lu.data(), bd.data());
  if (st || dst->count == 0) {
    mipbr_free_conflicts(&dst);
    return st;
  }
  *out = dst;
  return 0;
}

// A minimisation value of a problem with objective sense from as one of a
// problem with sense to. Presolve keeps the objective's values (the offset
// takes the fixed and substituted columns), so only the sense can differ;
// the infinite bounds stay as they are.
double to_sense(double v, int from, int to) {
  if (!(std::fabs(v) < 1e75)) return v;
  return (from < 0) == (to < 0) ? v : -v;
}

// The bound a pass proved for the whole problem when it stopped to restart:
// the larger of the bound carried into it and its tree's best bound (no
// higher than its incumbent), in the minimisation form of its problem. A
// search that restarts has open work: a value that is not finite (none
// recorded, or one that would read as infeasible) carries nothing.
double pass_bound(const mipstate *s) {
  double b = s->bestbd ? mip_bestbound_min(s->bestbd) : -1e75;
  if (!(std::fabs(b) < 1e75)) b = -1e75;
  b = mip_state_tracked_bound(s, b);
  return std::fabs(b) < 1e75 ? b : -1e75;
}

// The dynamic search with primal reductions and a restart budget that
// RESTART_NODES does not switch off.
bool dynamic_search_restartable(const vntenv *env) {
  const mipparams *m = env->mip;
  // Control callbacks make the search the traditional one.
  return m->RESTART_NODES >= 0 && m->MIPSEARCH != 1 && (env->gen->REDUCE & 1) && !env_control_callbacks_set(env);
}

// Restarts from the search: the dynamic search on a presolved problem with
// primal reductions, not switched off by REPEATPRESOLVE 0 or RESTART_NODES.
bool search_restarts_allowed(const vntenv *env) {
  return env->mip->REPEATPRESOLVE != 0 && dynamic_search_restartable(env);
}

// The factor on the base budget of the pass after k restarts (of which the
// last came from the search when from_search), q holding the solutions so
// far: 1 for the first pass; after one restart 20 with an incumbent and 2
// without; -1 (no checks) from two restarts on or with a budget the user
// set.
int64_t pass_factor(const vntenv *env, const vntlp *q, int k) {
  if (!search_restarts_allowed(env)) return -1;
  if (k == 0) return 1;
  if (k >= 2 || env->mip->RESTART_NODES != 0) return -1;
  return mip_problem_has_incumbent(q) ? 20 : 2;
}

// The settings a restart from the search retunes (hidden MIP parameters
// 2135, 2117, 2132, 2092 and 2141 among them); the road puts them back as
// the call found them.
// Hidden 2144 (the heuristics' work share) is lowered by the first pass of
// a search that may restart (mip_road_first_pass_settings).
constexpr int kRetuned[] = {VNT_PARAM_PROBE,      VNT_PARAM_FRACCUTS,   VNT_PARAM_FLOWCOVERS, VNT_PARAM_MIRCUTS,
                            VNT_PARAM_AGGCUTLIM,  VNT_PARAM_CUTSFACTOR, PRM_CUT_GENERATORS,   PRM_RELIABILITY,
                            PRM_ROOT_LP_REWORK,   PRM_COMPONENTS,       VNT_PARAM_STARTALG,   PRM_NODE_CUT_TRIAL,
                            VNT_PARAM_COEREDIND,  VNT_PARAM_PRESLVND,   VNT_PARAM_CUTPASS,    VNT_PARAM_RINSHEUR,
                            PRM_HEUR_BUDGET_SCALE};

// The settings of the passes after a restart from the search (k restarts
// now), each only where it still has its default: stronger probing and
// cuts, the dual simplex at the root; from the second restart on node
// probing too, and no cut rounds when nothing was found. The search
// statistics of the pass that restarted choose RINS at every node when the
// tree did not move the bound past the root's, and no cut rounds when the
// root's cuts did little against the tree. Hidden 2144 goes back to the
// value the call found (HEUR_BUDGET_SCALE).
void retune(vntenv *env, const vntlp *red, int k, double heur_budget_scale) {
  mipparams *p = env->mip;
  p->HEUR_BUDGET_SCALE = heur_budget_scale;
  // Each goes through its typed setter, only where it still has its default.
  const auto seti = [env](int num, int32_t v) { param_set_int_if_default(env, num, nullptr, v, nullptr); };
  const auto setl = [env](int num, int64_t v) { param_set_long_if_default(env, num, nullptr, v, nullptr); };
  seti(PRM_PROBE, k > 1 ? 3 : 2);
  seti(PRM_FRACCUTS, 2);
  seti(PRM_FLOWCOVERS, 1);
  seti(PRM_MIRCUTS, 1);
  seti(PRM_AGGCUTLIM, 10);
  param_set_double_if_default(env, PRM_CUTSFACTOR, nullptr, 6.0, nullptr);
  seti(PRM_CUT_GENERATORS, 2);
  setl(PRM_RELIABILITY, -2);
  seti(PRM_ROOT_LP_REWORK, 2);
  seti(PRM_COMPONENTS, 2);
  seti(PRM_STARTALG, 2);
  seti(PRM_NODE_CUT_TRIAL, 2);
  seti(PRM_COEREDIND, 3);
  const mipstate *rs = red->mip ? red->mip->state : nullptr;
  const bool inc = mip_problem_has_incumbent(red);
  if (k > 1) {
    seti(PRM_PRESLVND, 2);
    if (!inc) setl(PRM_CUTPASS, -1);
  }
  if (!rs || !rs->stats) return;
  int64_t solves = 0, lastits = 0;
  int32_t cuts = 0;
  double A = 1e75, B = 1e75;
  mip_stats_root_values(rs->stats, &solves, &cuts, &lastits, &A, &B);
  int64_t li = 0, nc = 0, lo = 0, mo = 0;
  int32_t ni = 0;
  double C = 1e75, incobj = 0;
  mip_stats_node_values(rs->stats, &li, &nc, &lo, &mo, &ni, &C, &incobj);
  if (A >= 1e75 || B >= 1e75 || C >= 1e75) return;
  const double tau = 1e-6 * std::max({std::fabs(C), std::fabs(A), 1.0});
  if (std::fabs(C - B) < tau && p->HEURFREQ != -1) setl(PRM_RINSHEUR, -2);
  const lpdata *d = red->lpdata;
  int32_t nint = 0;
  for (int32_t j = 0; d->ctype && j < d->ncols; ++j) nint += d->ctype[j] != 'C';
  if (std::fabs(C - A) > tau && 10 * int64_t(nint) < d->ncols && nint < 50) {
    const double r = (A - B) / (A - C);
    if (r < 0.1 * std::sqrt(double(rs->rootcutrounds) + 1.0)) setl(PRM_CUTPASS, -1);
  }
}

int effective_repeat_mode(const vntenv *env) {
  const int r = env->mip->REPEATPRESOLVE;
  if (r != -1) return r;
  return env->mip->MIPEMPHASIS == 3 ? 3 : env->mip->MIPEMPHASIS == 2 ? 2 : -1;
}

// The reduced status of a search on a presolved problem as the status of
// the problem presolved: dual reductions may have removed every feasible
// point of an unbounded model, primal ones every improving ray of an
// infeasible one.
int map_reduced_status(const vntenv *env, int s) {
  if (env->gen->REDUCE > 1 && s == VNTMIP_INFEASIBLE) return VNTMIP_INForUNBD;
  if ((env->gen->REDUCE & 1) && s == VNTMIP_UNBOUNDED) return VNTMIP_INForUNBD;
  return s;
}

struct road {
  vntenv *env;
  double start;
  mip_sequence_fn seq;
  int mode;
  double heur_budget_scale;  // as the call found it
};

int search_record(const road &r, vntlp *q, bool restart_ok, int *mapped);
// restart()'s answer when a limit stopped the second presolve: the first
// pass's results, already in q, are the road's.
constexpr int kStoppedInRepresolve = -7;

// red searched as the reduced problem of q for the life of the scope.
struct origin_scope {
  vntlp *red;
  origin_scope(vntlp *r, vntlp *q) : red(r) { red->poolorigin = q; }
  ~origin_scope() {
    if (red) red->poolorigin = nullptr;
  }
  origin_scope(const origin_scope &) = delete;
  origin_scope &operator=(const origin_scope &) = delete;
};

// The node limit, which a restart shares out among the passes.
constexpr int kNodeLimit[] = {VNT_PARAM_NODELIM};

// Restart of the reduced problem red of q after its root: the first pass's
// results go to q, the root bounds of the pass tighten red, red is
// presolved again and searched without a further restart. The counts of
// both passes add up. *m receives red's status.
int restart(const road &r, vntlp *q, vntlp *red, int *m, bool from_search) {
  vntenv *env = r.env;
  restarts_scope counted(env);
  if (from_search) retune(env, red, env->miprestarts, r.heur_budget_scale);
  // The solutions of the passes so far, as the node log counted them.
  const int64_t found = red->mip && red->mip->state ? std::max<int64_t>(0, mip_pool_log_count(red->mip->state)) : 0;
  if (int st = mippre_road_unpresolve(env, q)) return st == VNTERR_PRESLV_INF ? 0 : st;
  const mipstate *rs = red->mip->state;
  const int64_t nodes1 = rs->nodes, its1 = rs->itcnt, made1 = rs->nodescreated;
  const miprunrecord times1 = rs->runrec;
  const int64_t nodesbefore = mip_state_node_number(rs), itsbefore = mip_state_iteration_count(rs);
  const int64_t filesbefore = rs->runrec.filebase +
                              mip_nodelog_files_written(static_cast<const nodeloghandle *>(rs->nodelog));
  // The node limit holds for the passes together: the later passes get what
  // the earlier ones left of it (the user's value is back when the restart
  // returns).
  param_restore_guard node_limit(env, kNodeLimit);
  if (env->mip->NODELIM < PARAM_LONG_ABSENT) env->mip->NODELIM = std::max<int64_t>(0, env->mip->NODELIM - nodes1);
  // The bound of the passes so far, in q's minimisation form: the next
  // pass's search starts from it.
  const int qsense = q->lpdata->objsen;
  const double carried = to_sense(pass_bound(rs), red->lpdata->objsen, qsense);
  // The counts of the passes add up, and the bound the earlier passes proved
  // holds for the result of the later ones: a pass stopped (by a limit)
  // before its root LP has no bound of its own.
  auto fold = [&](vntlp *later) {
    mipstate *s2 = later->mip->state;
    mip_state_fold_pass(s2, nodes1, its1);
    s2->nodescreated += made1;
    const double b = to_sense(carried, qsense, later->lpdata->objsen);
    if (std::fabs(b) < 1e75) s2->runrec.carriedbound = std::max(s2->runrec.carriedbound, b);
  };
  // The conflicts of the pass, and where its columns sit in q's record, for
  // the next pass. A copy, taken before red's bounds change (the change
  // frees red's search state, rs with it) and kept past a second presolve
  // folded into q's record (which frees red).
  carried_conflicts learnt_copy, carried_store;
  std::vector<int32_t> redcols;
  if (const auto *c = static_cast<const conflictstore *>(rs->conflicts); c && c->count > 0) {
    redcols = columns_in_record(env, q, red);
    if (int st = mipbr_conflictstore_create(env, &learnt_copy.store, c->ncols)) return st;
    if (int st = mipbr_conflictstore_append_all(learnt_copy.store, c, env_clock(env))) return st;
  }
  // The root bounds of the pass.
  std::vector<int> idx;
  std::vector<char> lu;
  std::vector<double> bd;
  const lpdata *d = red->lpdata;
  if (rs->globallb && rs->globalub) {
    for (int32_t j = 0; j < d->ncols; ++j) {
      if (rs->globallb[j] > d->lb[j]) idx.push_back(j), lu.push_back('L'), bd.push_back(rs->globallb[j]);
      if (rs->globalub[j] < d->ub[j]) idx.push_back(j), lu.push_back('U'), bd.push_back(rs->globalub[j]);
    }
  }
  if (!idx.empty())
    if (int st = VNTchgbds(env, red, int(idx.size()), idx.data(), lu.data(), bd.data())) return st;
  if (env->gen->PRESOLVE_MESSAGES) msg_print(env->resch, "\nRepeating presolve.\n");
  const conflictstore *learnt = learnt_copy.store;
  const double t0 = util_time(env);
  // The second presolve is folded into q's record when it can be: q's
  // record then leads from the newest reduced problem straight back to q,
  // and red is gone.
  red->poolorigin = nullptr;
  int st = pre_represolve_mip(env, q, red);
  if (st == VNTERR_PRESLV_TIME_LIM || st == VNTERR_PRESLV_DETTIME_LIM) {
    // A time or tick limit reached while presolving again ends the passes
    // there: q holds the first pass's results (mapped back above). What the
    // second presolve left of a record of red's is dropped.
    if (red->presolve) pre_free_presolve(env, red);
    *m = st == VNTERR_PRESLV_TIME_LIM ? VNTMIP_TIME_LIM_INFEAS : VNTMIP_DETTIME_LIM_INFEAS;
    return kStoppedInRepresolve;
  }
  if (!st && q->presolve && q->presolve->reduced != red) {
    if (env->gen->PRESOLVE_MESSAGES && env->mip->MIPDISPLAY > 0)
      msg_print(env->resch, "Represolve time = %7.2f sec.\n", util_time(env) - t0);
    vntlp *red2 = q->presolve->reduced;
    if (!red2) {
      // Presolve left nothing: q's unpresolve takes its one point.
      *m = VNTMIP_OPTIMAL;
      return 0;
    }
    red2->poolorigin = q;
    prob_unscale(env, red2);
    if (!redcols.empty())
      if ((st = carry_conflicts(env, learnt, q, redcols, red2, &carried_store.store))) return st;
    {
      conflicts_scope ccs(red2, carried_store.store);
      // q's incumbent (the first pass's) and starts for the second pass.
      handover_scope hs(q, red2);
      search_scope ss(red2, pass_factor(env, q, env->miprestarts));
      carried_scope cs(red2, to_sense(carried, qsense, red2->lpdata->objsen), found, nodesbefore, itsbefore,
                       filesbefore, &times1);
      if ((st = solve_reduced(env, red2, r.start, r.seq, m))) return st;
    }
    if (*m == MIP_RESTART) {
      // The search of this pass asked for a restart too: the newest
      // reduced problem then holds the counts of this pass and the later.
      if ((st = restart(r, q, red2, m, true))) return st;
      red2 = q->presolve ? q->presolve->reduced : nullptr;
      if (!red2 || !red2->mip || !red2->mip->state) return 0;
    }
    fold(red2);
    return 0;
  }
  red->poolorigin = q;
  if (env->gen->PRESOLVE_MESSAGES && env->mip->MIPDISPLAY > 0)
    msg_print(env->resch, "Represolve time = %7.2f sec.\n", util_time(env) - t0);
  if (is_outcome(st)) {
    // Nothing better than the first pass's incumbent is left.
    if ((st = fresh_state(env, red))) return st;
    red->status = *m = VNTMIP_INFEASIBLE;
  } else if (st) {
    return st;
  } else if (red->presolve) {
    if ((st = carry_conflicts(env, learnt, red, {}, red->presolve->reduced, &carried_store.store))) return st;
    if ((st = fresh_state(env, red))) return st;
    // The first pass's incumbent (now q's) for the second pass's search.
    if ((st = mipstart_hand_over(env, q, red))) return st;
    int stale = 0;
    if ((st = mip_pool_begin(env, red, red->mip->state, &stale))) return st;
    {
      vntlp *red2 = red->presolve->reduced;
      conflicts_scope ccs(red2, carried_store.store);
      carried_scope cs(red2, red2 ? to_sense(carried, qsense, red2->lpdata->objsen) : -1e75, found, nodesbefore,
                       itsbefore, filesbefore, &times1);
      st = search_record(r, red, false, m);
    }
    red->status = *m;
    if ((st = mip_search_close(env, red, st, *m, stale))) return st;
  } else {
    carried_scope cs(red, to_sense(carried, qsense, red->lpdata->objsen), found, nodesbefore, itsbefore, filesbefore,
                     &times1);
    if ((st = solve_reduced(env, red, r.start, r.seq, m))) return st;
  }
  fold(red);
  return 0;
}

// Searches the reduced problem of q's presolve record (through its own
// record when it was presolved again) and maps the result back into q's
// solver state, which the caller made. *mapped receives q's status.
int search_record(const road &r, vntlp *q, bool restart_ok, int *mapped) {
  vntenv *env = r.env;
  vntlp *red = q->presolve->reduced;
  int m = VNTMIP_OPTIMAL;
  bool restarted = false;
  int searched = 0;          // the reduced search's own status
  bool mapped_back = false;  // q holds the results already
  if (red) {
    prob_unscale(env, red);
    int st = 0;
    // q's pool filters judge the solutions red's search keeps.
    origin_scope os(red, q);
    if (red->presolve && red->presolve->reduced) {
      // A search presolved again by a restart continues there.
      restarts_scope counted(env);
      if ((st = fresh_state(env, red))) return st;
      int stale = 0;
      if ((st = mip_pool_begin(env, red, red->mip->state, &stale))) return st;
      st = search_record(r, red, false, &m);
      red->status = m;
      st = mip_search_close(env, red, st, m, stale);
      restarted = true;
    } else {
      // A search resumed from an earlier call counts the restarts that led
      // to it, as the call that made them did: its settings, its restart
      // decision and a restart it asks for are those of that pass.
      const mipstate *kept = red->mip ? red->mip->state : nullptr;
      restarts_scope runs(env, kept && mip_search_can_resume(red) ? int(kept->runrec.run) : env->miprestarts);
      {
        // Red's search may ask for a restart at its root under the road's
        // repeat-presolve mode.
        mark_set<int32_t> restartmode(red, &lproadmarks::restartmode, restart_ok ? r.mode : 0);
        // q's starts were evaluated before presolve: red's search takes
        // their solution.
        handover_scope hs(q, red);
        search_scope ss(red, restart_ok ? pass_factor(env, q, 0) : -1);
        // A reduced problem kept from an earlier call (a search after a
        // restart, stopped before its tree held anything to resume) starts
        // again from the bound its passes proved: q is unchanged, or the
        // record would be gone.
        carried_scope cs(red, kept ? kept->runrec.carriedbound : -1e75, 0);
        st = solve_reduced(env, red, r.start, r.seq, &m);
      }
      if (!st && (m == MIP_RESTART || m == MIP_RESTART_ROOT)) {
        st = restart(r, q, red, &m, m == MIP_RESTART);
        restarted = true;
        if (st == kStoppedInRepresolve) {
          st = 0;
          mapped_back = true;
        }
        // A composed record replaced red by the newest reduced problem.
        red = q->presolve ? q->presolve->reduced : nullptr;
        os.red = red;
      }
    }
    if (st) return st;
    searched = m;
    m = map_reduced_status(env, m);
    // The condition statistics of the reduced search are the user's.
    mip_kappa_carry(q, red);
  }
  int st = mapped_back ? 0 : mippre_road_unpresolve(env, q);
  if (st == VNTERR_PRESLV_INF) {
    m = VNTMIP_INFEASIBLE;
    st = 0;
  }
  if (st) return st;
  // An incumbent of an earlier pass (or of the MIP starts) makes a search
  // restarted with bounds cut by its cutoff, which found nothing better, end
  // with it; read as infeasible-or-unbounded it would pass for unbounded.
  // A search that proved its problem unbounded found points better than
  // any incumbent: that stays unbounded or infeasible-or-unbounded.
  if (restarted && mip_problem_has_incumbent(q) && (m == VNTMIP_INFEASIBLE || m == VNTMIP_INForUNBD) &&
      searched != VNTMIP_UNBOUNDED)
    m = VNTMIP_OPTIMAL;
  q->status = m;
  if (m == VNTMIP_INForUNBD) {
    // Infeasible or unbounded: decided by an incumbent or an open direction.
    pre_outcome_to_mip_status(q, VNTERR_PRESLV_INForUNBD, env_clock(env));
    m = q->status;
  }
  static constexpr int twins[][2] = {{VNTMIP_NODE_LIM_INFEAS, VNTMIP_NODE_LIM_FEAS},
                                     {VNTMIP_TIME_LIM_INFEAS, VNTMIP_TIME_LIM_FEAS},
                                     {VNTMIP_MEM_LIM_INFEAS, VNTMIP_MEM_LIM_FEAS},
                                     {VNTMIP_ABORT_INFEAS, VNTMIP_ABORT_FEAS},
                                     {VNTMIP_DETTIME_LIM_INFEAS, VNTMIP_DETTIME_LIM_FEAS},
                                     {VNTMIP_ITER_LIM_INFEAS, VNTMIP_ITER_LIM_FEAS},
                                     {VNTMIP_FAIL_INFEAS_NO_TREE, VNTMIP_FAIL_FEAS_NO_TREE}};
  if (mip_problem_has_incumbent(q)) {
    for (const auto &t : twins)
      if (m == t[0]) m = t[1];
    mipstate *qs = q->mip->state;
    if (m == VNTMIP_OPTIMAL && qs->nodesleft == 0 && qs->bestbd)
      mip_bestbound_fill(qs->bestbd, mip_incumbent_objective(qs->incumbent));
  } else {
    // The reduced search ended with a solution that q refused (its map
    // back failed q's own checks): q has none, so its status says so, and
    // an end that claimed optimality is an error end without a solution.
    for (const auto &t : twins)
      if (m == t[1]) m = t[0];
    static constexpr int solved[] = {VNTMIP_OPTIMAL,         VNTMIP_OPTIMAL_TOL,       VNTMIP_SOL_LIM,
                                     VNTMIP_FAIL_FEAS,       VNTMIP_OPTIMAL_INFEAS,    VNTMIP_FEASIBLE,
                                     VNTMIP_POPULATESOL_LIM, VNTMIP_OPTIMAL_POPULATED, VNTMIP_OPTIMAL_POPULATED_TOL};
    for (const int s : solved)
      if (m == s) m = VNTMIP_FAIL_INFEAS;
  }
  q->status = m;
  *mapped = m;
  return 0;
}

}  // namespace

bool mip_road_dynamic_restarts(const vntenv *env, const vntlp *lp) {
  // Presolve made lp (it is searched as the reduced problem of the road),
  // and presolving it again is allowed: primal reductions, neither a
  // quadratic objective nor quadratic constraints, no BIGM_INDICATORS limit.
  if (!lp || !lp->poolorigin || !(env->mip->BIGM_INDICATORS > 5e74) || prob_is_qp(lp) || prob_is_qcp(lp)) return false;
  return dynamic_search_restartable(env);
}

void mip_road_keep_tuned(vntenv *env, mipstate *state) {
  static_assert(std::size(kRetuned) == MIP_NUM_TUNED);
  state->runrec.tunedkept = state->runrec.run > 0 &&
                            param_get_many(env, MIP_NUM_TUNED, kRetuned, state->runrec.tuned) == 0;
}

void mip_road_resume_tuned(vntenv *env, const mipstate *state) {
  if (!state->runrec.tunedkept) return;
  for (int i = 0; i < MIP_NUM_TUNED; ++i) {
    const int num = kRetuned[i];
    // RINS as tuned only while the heuristics run.
    if (num == VNT_PARAM_RINSHEUR && env->mip->HEURFREQ == -1) continue;
    if (param_is_default(env, num)) param_set_many(env, 1, &num, &state->runrec.tuned[i]);
  }
}

bool mip_road_resume_restarts(const vntenv *env, const vntlp *lp) {
  return env->mip->REPEATPRESOLVE != 0 && mip_road_dynamic_restarts(env, lp);
}

void mip_road_first_pass_settings(vntenv *env, const vntlp *lp, mipsearchctx *ctx) {
  if (env->miprestarts != 0 || !ctx || !mip_road_dynamic_restarts(env, lp)) return;
  // Pseudo-costs (the rule VARSEL 0 stands for) become pseudo reduced
  // costs in this search only; a rule the user chose stays.
  if (env->mip->VARSEL == 0 && ctx->varsel == 2) ctx->varsel = 4;
  if (param_is_default(env, PRM_HEUR_BUDGET_SCALE)) env->mip->HEUR_BUDGET_SCALE = 0.25;
}

double mip_road_carried_bound(const vntlp *lp) { return lp && lp->road.carried ? lp->road.carriedbound : -1e75; }

int64_t mip_road_carried_solutions(const vntlp *lp) { return lp && lp->road.carried ? lp->road.carriedsolutions : 0; }

int64_t mip_road_carried_nodes(const vntlp *lp) { return lp && lp->road.carried ? lp->road.carriednodes : 0; }
int64_t mip_road_carried_iterations(const vntlp *lp) { return lp && lp->road.carried ? lp->road.carriediterations : 0; }
int64_t mip_road_carried_files(const vntlp *lp) { return lp && lp->road.carried ? lp->road.carriedfiles : 0; }
const miprunrecord *mip_road_carried_times(const vntlp *lp) {
  return lp && lp->road.carried ? lp->road.carriedtimes : nullptr;
}

const conflictstore *mip_road_carried_conflicts(const vntlp *lp) { return lp ? lp->road.conflicts : nullptr; }

int64_t mip_road_search_budget(vntenv *env, const vntlp *lp) {
  if (!lp || lp->road.searchfactor <= 0) return -1;
  return mip_restart_base_budget(env, lp) * lp->road.searchfactor;
}

int mip_road_solve(vntenv *env, vntlp *lp, double start, mip_sequence_fn seq, int *mipstat, int *poolstale) {
  // The sub-MIPs of the heuristics inside this solve leave the record alone.
  const bool record = env->submipdepth == 0;
  if (record) env->stats.roadpresolved = 0;
  // User callbacks see lp as the original problem and run one at a time.
  mip_usercb_scope cbscope(env, lp);
  // Settings a restart retunes come back at the end.
  param_restore_guard retuned(env, kRetuned);
  // A record kept from an earlier call is resumed (unless an advanced start
  // of 0 asks for a fresh search); otherwise presolve runs unless switched
  // off or an advanced start brings a basis. A store in evaluate-only mode
  // (the conflict refiner's) asks only for the evaluation of its start on the
  // problem as it stands: presolve could solve the problem outright and no
  // start would be evaluated.
  const mipstartset *starts = mipstart_store(lp);
  const bool evalonly = starts && starts->evalonly && starts->count > 0;
  const bool kept = !evalonly && env->gen->ADVIND != 0 && lp->presolve && lp->presolve->reduced &&
                    prob_is_mip(lp->presolve->reduced);
  if (lp->presolve && !kept) pre_free_presolve(env, lp);
  const bool qcp = VNTgetnumqconstrs(env, lp) > 0;
  const bool wanted = !kept && !evalonly && env->gen->PREIND != 0 && !(env->gen->ADVIND != 0 && prob_has_basis(lp));
  // Without presolve a problem with ranged rows is searched on a copy that
  // presolve builds without reductions (mode 2), its range columns made
  // plain columns (indicator models keep their own road); a problem with
  // quadratic constraints on the reduced problem of a presolve in mode 1,
  // which with PREIND 0 runs no pass but its closing reductions.
  const bool ranged = lp->lpdata->ncolsext > lp->lpdata->ncols && !lp->lpdata->indicators &&
                      VNTgetnumindconstrs(env, lp) == 0;
  const bool copy = !kept && !wanted && !evalonly && ((qcp && env->gen->PREIND == 0) || ranged);
  if (!kept && !wanted && !copy) return seq(env, lp, start, mipstat, poolstale);

  int st = fresh_state(env, lp);
  if (st) return st;
  if ((st = mip_pool_begin(env, lp, lp->mip->state, poolstale))) return st;
  // The MIP starts are evaluated on the problem as the user gave it, before
  // presolve: its reductions could cut a start's values off. A status that
  // ends the optimization (solution limit, evaluate-only) ends it here.
  int stop = 0;
  if ((st = mipstart_evaluate(env, lp, kept, start, &stop))) return st;
  if (stop && mipstart_stop_ends(env, lp)) {
    *mipstat = stop;
    return 0;
  }
  const int repeat = effective_repeat_mode(env);
  if (wanted || copy) {
    // Presolve mode: always a reduced problem when restarts or probing may
    // presolve it again.
    const int mode = copy ? (qcp ? 1 : 2)
                          : env->mip->PROBE >= 2 || env->mip->RESTART_NODES >= 0 || env->mip->MIPEMPHASIS == 3 ||
                                repeat > 0;
    const double t0 = util_time(env);
    st = mippre_presolve(env, lp, mode);
    if (record && wanted) env->stats.roadpresolved = 1;
    if (wanted && env->gen->PRESOLVE_MESSAGES && env->mip->MIPDISPLAY)
      msg_print(env->resch, "Presolve time = %7.2f sec.\n", util_time(env) - t0);
    if (is_outcome(st)) {
      // Presolve proved the model infeasible or unbounded.
      lp->status = VNTMIP_INForUNBD;
      if (pre_outcome_to_mip_status(lp, st, env_clock(env)) == 0) {
        *mipstat = lp->status;
        return 0;
      }
    }
    // A time limit reached inside presolve ends the call with the limit's
    // MIP status, not with an error.
    if (st == VNTERR_PRESLV_TIME_LIM || st == VNTERR_PRESLV_DETTIME_LIM) {
      if (pre_outcome_to_mip_status(lp, st, env_clock(env)) == 0) {
        *mipstat = lp->status;
        return 0;
      }
    }
    if (st) return st;
  }
  // Nothing reduced: the record is gone and the problem is searched itself,
  // with the solver state, pool and start solutions made above.
  if (!lp->presolve) {
    prepared_scope ps(lp);
    return seq(env, lp, start, mipstat, poolstale);
  }
  const road r{env, start, seq, repeat, retuned.dbl(PRM_HEUR_BUDGET_SCALE)};
  int mapped = 0;
  if ((st = search_record(r, lp, wanted, &mapped))) return st;
  // A proven result needs the record no more; otherwise it stays so that the
  // next call continues the reduced search.
  if (!lp->presolve->reduced ||
      (mip_status_is_final(mapped) && env->mip->OPTIMALITY_REDUCTIONS != 0 && env->mip->KEEP_CUTOFF_NODES == 0))
    pre_free_presolve(env, lp);
  *mipstat = mapped;
  return 0;
}

// ---- resume ----------------------------------------------------------------------

bool mip_search_can_resume(const vntlp *lp) {
  if (!lp->mip || !lp->mip->state) return false;
  const mipstate *s = lp->mip->state;
  if (s->rootnfrac < 0 || s->finalstatus != 0 || !s->tree) return false;
  return !mip_tree_is_empty(static_cast<const miptree *>(s->tree));
}

int mip_search_keep_node(vntenv *env, mipstate *state, void **node) {
  state->handednode = 0;
  if (!*node) return 0;
  mipnode *n = static_cast<mipnode *>(*node);
  miptree *t = mip_state_tree(state);
  if (!t || n->state != 'T') {
    mip_node_done(env, state, &n, MIPNODE_DISCARDED);
    *node = nullptr;
    return 0;
  }
  if (n->seqnum >= 0) state->handednode = n->seqnum + 1;
  int st = mip_tree_pending_add(env, state, t, &n);
  if (n) mip_node_done(env, state, &n, MIPNODE_DISCARDED);
  *node = nullptr;
  if (!st) st = mip_tree_pending_flush(env, state, t);
  return st;
}
