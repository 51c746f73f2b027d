// The MIP optimizer: VNTmipopt. The driver checks the model and the
// settings, adjusts the settings it runs with, takes the presolve road
// (search_road.cpp: MIP presolve, the search on the reduced MIP, the map back)
// or searches the problem itself, sets the root up (solver state, search
// context, node LP, the root LP) or resumes a search a limit stopped, runs
// branch and bound, polishes when asked, turns the end of the search into
// the MIP solution status of the problem and restores every parameter it
// changed, on every path. The MIP starts are evaluated before presolve (on
// the road) or before the root of a problem searched itself.
//
// A MIQP (convex quadratic objective) is searched with QP node relaxations,
// solved by the QP simplex from the parent's basis; the steps that read the
// objective as linear (reduced-cost fixing, cutoff propagation, LP-dual
// proofs, cuts from the tableau) stay off for it. Models with
// semi-continuous columns or indicators outside the internal set are
// refused. Quadratic constraints are solved by
// outer approximation (MIQCP strategy 0 or 2): the node LPs hold the linear
// part, tangent cuts of the convex constraints are separated at the root
// and at fractional nodes and enforced at integral node LPs like lazy
// constraints; strategy 1 solves quadratic node relaxations by the cone
// barrier. A quadratic objective beside quadratic constraints is moved into
// a constraint over an added column on the copy of the linearised road.
#include "mipsearch/search_optimize.h"
#include "cuts/cut_pool.h"
#include "genc/ind_search.h"
#include "genc/mipext_lazy.h"
#include "heur/heur_beforelp.h"
#include "heur/heur_periodic.h"
#include "mipsearch/search_cutloop.h"
#include "mipsearch/search_driversteps.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/env_optentry.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_timer.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_components.h"
#include "mip/mip_conflict.h"
#include "mip/mip_cutloop.h"
#include "mip/mip_data.h"
#include "mip/mip_faceswalk.h"
#include "mip/mip_incbounds.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lazy.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_nodefile.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_order.h"
#include "mip/mip_partition.h"
#include "mip/mip_pool.h"
#include "mip/mip_pseudocost.h"
#include "mip/mip_rcfix.h"
#include "mip/mip_road.h"
#include "mip/mip_rowclass.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_sos.h"
#include "mip/mip_sospseudo.h"
#include "mip/mip_start.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mip/mip_tree.h"
#include "mippre/mippre_root.h"
#include "mipsearch/search_auxroot.h"
#include "mipsearch/search_linearized.h"
#include "mipsearch/search_road.h"
#include "mipsearch/search_starteval.h"
#include "presolve/pre.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "qcp/qcp_oa.h"
#include "qcp/qcp_store.h"
#include "qp/qp_simplex.h"
#include "qp/qp_store.h"
#include "quality/quality_sound.h"
#include "symm/symm_detect.h"
#include "symm/symm_record.h"
#include "vanto/vanto.h"

namespace {

constexpr double kIntLimit = 2100000000.0;

// Statuses of a search stopped without an incumbent and their twins with
// one.
constexpr int kTwins[][2] = {{VNTMIP_NODE_LIM_INFEAS, VNTMIP_NODE_LIM_FEAS},
                             {VNTMIP_TIME_LIM_INFEAS, VNTMIP_TIME_LIM_FEAS},
                             {VNTMIP_MEM_LIM_INFEAS, VNTMIP_MEM_LIM_FEAS},
                             {VNTMIP_ABORT_INFEAS, VNTMIP_ABORT_FEAS},
                             {VNTMIP_DETTIME_LIM_INFEAS, VNTMIP_DETTIME_LIM_FEAS},
                             {VNTMIP_ITER_LIM_INFEAS, VNTMIP_ITER_LIM_FEAS}};

// The parameters the driver changes for one call. The destructor puts
// them back in reverse order of change, whatever path the call takes.
class param_override {
 public:
  explicit param_override(vntenv *env) : env_(env) {}
  param_override(const param_override &) = delete;
  param_override &operator=(const param_override &) = delete;
  ~param_override() {
    if (simdisplay_set_) env_->gen->SIMDISPLAY = simdisplay_;
    if (epint_set_) env_->mip->EPINT = epint_;
    if (h1043_set_) env_->gen->PRESOLVE_MESSAGES = presolve_messages_;
    if (mipsearch_set_) env_->mip->MIPSEARCH = 0;
  }
  // The user's EPINT (before the call raised it).
  double saved_epint(const vntenv *env) const { return epint_set_ ? epint_ : env->mip->EPINT; }
  // Integrality tolerances below 1e-10 run with 1e-9.
  void epint() {
    if (env_->mip->EPINT >= 1e-10) return;
    epint_ = env_->mip->EPINT;
    epint_set_ = true;
    env_->mip->EPINT = 1e-9;
  }
  // The node LPs run without their iteration logs.
  void quiet_node_lps() {
    simdisplay_ = env_->gen->SIMDISPLAY;
    simdisplay_set_ = true;
    env_->gen->SIMDISPLAY = 0;
  }
  // A MIP display of 0 silences the presolve lines of the log too.
  void quiet_presolve() {
    if (env_->mip->MIPDISPLAY != 0) return;
    presolve_messages_ = env_->gen->PRESOLVE_MESSAGES;
    h1043_set_ = true;
    env_->gen->PRESOLVE_MESSAGES = 0;
  }
  // The automatic search strategy (0) runs as the traditional branch and
  // cut when control callbacks are set, with a warning unless CALLBACK_DYNAMIC_SEARCH
  // is on, and as the dynamic search otherwise; the dynamic search asked
  // for beside control callbacks is refused with 1805.
  int search_strategy() {
    const bool control = env_control_callbacks_set(env_);
    if (env_->mip->MIPSEARCH == 2 && control) return VNTERR_MIPSEARCH_WITH_CALLBACKS;
    if (env_->mip->MIPSEARCH != 0) return 0;
    mipsearch_set_ = true;
    if (control && env_->mip->CALLBACK_DYNAMIC_SEARCH == 0) {
      msg_print(env_->warnch, "Warning: Control callbacks may disable some MIP features.\n");
      env_->mip->MIPSEARCH = 1;
    } else {
      env_->mip->MIPSEARCH = 2;
    }
    return 0;
  }

 private:
  vntenv *env_;
  double epint_ = 0;
  int32_t simdisplay_ = 0;
  decltype(genparams::PRESOLVE_MESSAGES) presolve_messages_ = 0;
  bool epint_set_ = false, simdisplay_set_ = false, h1043_set_ = false, mipsearch_set_ = false;
};

// The time condition of polishing (POLISHAFTERTIME) works through the
// search's deadline: it is off during the root and armed before branch and
// cut; the search's own incumbents and the heuristics' arm it later when no
// incumbent exists yet. Before polishing (and on every path out) the deadline
// goes back to the user's time limit and the parameter to its value.
class polish_time_arm {
 public:
  explicit polish_time_arm(vntenv *env) : env_(env), saved_(env->mip->POLISHAFTERTIME) {
    if (saved_ < 1e75) env->mip->POLISHAFTERTIME = 1e75;
  }
  polish_time_arm(const polish_time_arm &) = delete;
  polish_time_arm &operator=(const polish_time_arm &) = delete;
  ~polish_time_arm() { disarm(nullptr); }
  // Restores the parameter; with an incumbent the deadline becomes the
  // smaller of the search's time limit and the parameter.
  void arm(mipsearchctx *ctx, const mipstate *state) {
    if (!(saved_ < 1e75)) return;
    env_->mip->POLISHAFTERTIME = saved_;
    armed_ = true;
    if (!ctx || !state || !state->incumbent || !mip_incumbent_any(state->incumbent)) return;
    if (saved_ < ctx->tilim) {
      ctx->tilim = saved_;
      env_set_time_limit(env_, saved_);
    }
  }
  // The search's time limit and deadline back to VNT_PARAM_TILIM.
  void disarm(mipsearchctx *ctx) {
    if (!(saved_ < 1e75)) return;
    env_->mip->POLISHAFTERTIME = saved_;
    if (!armed_) return;
    armed_ = false;
    if (ctx) ctx->tilim = env_->gen->TILIM;
    env_reset_time_limit(env_, env_->gen->TILIM);
  }

 private:
  vntenv *env_;
  double saved_;
  bool armed_ = false;
};

// A column that is binary for the repair of a Q over binaries: type 'B',
// or 'I' with bounds exactly [0, 1].
bool binary_column(const lpdata *d, int32_t j) {
  return d->ctype && (d->ctype[j] == 'B' || (d->ctype[j] == 'I' && d->lb[j] == 0.0 && d->ub[j] == 1.0));
}

}  // namespace

bool mip_quadratic_objective_with_qconstrs(vntenv *env, vntlp *lp) {
  return lp->qp && qp_count_q_nonzeros(env, lp) > 0 && VNTgetnumqconstrs(env, lp) > 0;
}

bool mip_binary_nonconvex(vntenv *env, vntlp *lp) {
  if (env->qp->QPMAKEPSDIND != 1 || !lp->lpdata->ctype) return false;
  const lpdata *d = lp->lpdata;
  if (prob_is_qp(lp) && lp->qp && lp->qp->qmat && lp->qp->qmat->nqcols > 0) {
    const qmatrix *q = lp->qp->qmat;
    bool binary = true;
    for (int32_t p = 0; p < q->nqcols && binary; ++p) binary = binary_column(d, q->qcols[p]);
    int convex = 1;
    if (binary && qp_objective_is_convex(env, lp, &convex, true) == 0 && !convex) return true;
  }
  const qconstrstore *qs = lp->qc;
  for (int32_t t = 0; qs && t < qs->count; ++t) {
    const qconstr *r = qs->records[t];
    if (r->quadnzcnt == 0 || qcp_oa_form(r, d->lb, true) != QCP_OA_NONCONVEX) continue;
    bool binary = true;
    for (int64_t k = 0; k < r->quadnzcnt && binary; ++k)
      binary = binary_column(d, r->quadrow[k]) && binary_column(d, r->quadcol[k]);
    if (binary) return true;
  }
  return false;
}

namespace {

// Models this driver does not solve: 1018, 1031, 1017, -5002 (reported)
// or 0.
int refused_model(vntenv *env, vntlp *lp) {
  if (prob_is_qp(lp)) {
    // The node relaxations of a MIQP are QPs: the network optimizer cannot
    // solve them, and a Q that is not convex has no relaxation the search
    // could bound with.
    if (env->mip->SUBALG == 3) {
      msg_print(env->errch, "MIQP subproblems can not be solved using the ");
      msg_print(env->errch, "hybrid network optimizer.\n");
      return -VNTERR_NOT_FOR_QP;
    }
    if (int st = qp_objective_convexity_test(env, lp)) return st;
  }
  if (VNTgetnumqconstrs(env, lp) > 0) {
    // The search on quadratic constraints holds the objective's linear
    // part only; a quadratic part is moved into a constraint on the copy
    // of the linearised road, never dropped here.
    if (mip_quadratic_objective_with_qconstrs(env, lp)) return VNTERR_NOT_FOR_QP;
    // Every constraint must be a cone or a convex quadratic (-5002
    // reported otherwise), whichever relaxation the nodes solve.
    if (int st = qcp_oa_check_convex(env, lp)) return st;
  }
  // Indicator constraints are solved natively once the problem holds its
  // internal set (made by the general-constraint road).
  if (VNTgetnumindconstrs(env, lp) > 0 && !lp->lpdata->indicators) return VNTERR_NOT_FOR_MIP;
  if (VNTgetnumsemicont(env, lp) > 0 || VNTgetnumsemiint(env, lp) > 0) return VNTERR_NOT_FOR_MIP;
  return 0;
}

// Integer columns whose bounds lie beyond the integer limit: 3018 after
// the message naming the first one, else 0.
int check_int_magnitude(vntenv *env, vntlp *lp) {
  const lpdata *d = lp->lpdata;
  for (int32_t j = 0; j < d->ncols; ++j) {
    if (d->ctype[j] != 'I') continue;
    const double l = d->lb[j], u = d->ub[j];
    if (l > kIntLimit || u < -kIntLimit) {
      msg_print(env->errch, "Magnitude of variable %.255s: %g exceeds\ninteger limit %d\n",
                util_colname(env, d->colname, d->ncols, j), l > kIntLimit ? l : u, int(kIntLimit));
      return VNTERR_INT_TOO_BIG;
    }
  }
  return 0;
}

}  // namespace

int mip_status_is_final(int status) {
  return status == VNTMIP_OPTIMAL || status == VNTMIP_INFEASIBLE || status == VNTMIP_OPTIMAL_INFEAS ||
         status == VNTMIP_UNBOUNDED || status == VNTMIP_INForUNBD;
}

int mip_check_bounds(vntenv *env, vntlp *lp) {
  const lpdata *d = lp->lpdata;
  const double eps = env->mip->EPINT;
  for (int32_t j = 0; j < d->ncols; ++j) {
    const char t = d->ctype ? d->ctype[j] : 'C';
    if (t == 'N' || t == 'S') continue;
    const double l = d->lb[j], u = d->ub[j];
    bool fail;
    if ((t == 'I' || t == 'B') && l > -1e20 && u < 1e20 && std::fabs(l - u) < 1e-10) {
      const double f = u - std::floor(u);
      fail = eps < f && f < 1.0 - eps;
      if (t == 'B') fail = fail || u > 1.0 + eps || u < -eps;
    } else {
      fail = l > u + 1e-10;
      if (t == 'B') fail = fail || l > 1.0 + eps || u < -eps;
    }
    if (fail) {
      if (env->mip->MIPDISPLAY != 0)
        msg_print(env->warnch, "Warning:  Bound infeasibility column '%s'.\n",
                  util_colname(env, d->colname, d->ncols, j));
      return ERR_REPORT_INFEASIBLE;
    }
  }
  detclock_charge(env_clock(env), 5 * uint64_t(d->ncols) + 1);
  return 0;
}

int mip_search_end_status(int s, bool incumbent, int64_t open, int *status) {
  *status = 0;
  if (s == 0) {
    *status = incumbent ? VNTMIP_OPTIMAL : VNTMIP_INFEASIBLE;
    return 0;
  }
  if (s == VNTMIP_INFEASIBLE && incumbent) {
    *status = VNTMIP_OPTIMAL;
    return 0;
  }
  if (!is_error(s)) {
    if (incumbent) {
      if (s == VNTMIP_OPTIMAL_TOL && open == 0) s = VNTMIP_OPTIMAL;
      for (const auto &t : kTwins)
        if (s == t[0]) s = t[1];
    }
    *status = s;
    return 0;
  }
  *status = incumbent ? VNTMIP_FAIL_FEAS : VNTMIP_FAIL_INFEAS;
  return s;
}

namespace {

// The lines that open the log of a solve: emphasis, search method and the
// workers the search runs.
void print_banner(vntenv *env, const vntlp *lp) {
  if (env->mip->MIPDISPLAY <= 0) return;
  static const char *const emphasis[] = {"MIP emphasis: balance optimality and feasibility.\n",
                                         "MIP emphasis: integer feasibility.\n", "MIP emphasis: optimality.\n",
                                         "MIP emphasis: best bound.\n", "MIP emphasis: hidden feasible solutions.\n"};
  const int e = env->mip->MIPEMPHASIS;
  if (e >= 0 && e <= 4) msg_print(env->resch, "%s", emphasis[e]);
  msg_print(env->resch, "%s",
            env->mip->MIPSEARCH == 1 ? "MIP search method: traditional branch-and-cut.\n"
                                     : "MIP search method: dynamic search.\n");
  int mode = -1;
  const int n = mip_bc_worker_count(env, lp, &mode);
  if (n <= 1)
    msg_print(env->resch, "Parallel mode: none, using 1 thread.\n");
  else if (mode == -1)
    msg_print(env->resch, "Parallel mode: opportunistic, using up to %d threads.\n", n);
  else
    msg_print(env->resch, "Parallel mode: deterministic, using up to %d threads.\n", n);
  thr_note_threads(env, n);
}

int search_end(vntenv *env, vntlp *lp, mipstate *state, int s, mipnode *root, int *mipstat, polish_time_arm &pt);

// The root cut loop, the periodic and sub-MIP heuristics after it and the
// auxiliary root task beside them. result: 0 to go on, a MIP status or an
// error.
struct rootcutphase {
  vntenv *env;
  vntlp *lp;
  vntlp *nodelp;
  mipstate *state;
  mipsearchctx *ctx;
  mipnode **root;
  int *hfound;
  double *hobj;
  int result;  // in: the status before the phase (0 or 106); out: the phase's
};
int root_cut_phase(vntenv *env, void *data);
// Runs the phase as a task on the calling thread's team holding the idle
// members (directly outside a team, without idle members, or when the task
// cannot be made).
int run_root_cut_phase(rootcutphase *ph);

// The auxiliary root task of one root: started before the cut loop,
// stopped (signal, join, final exchange) by stop() or, on any other way
// out, by the destructor. A failed start leaves the root without a task.
class auxroot_guard {
 public:
  auxroot_guard(vntenv *env, vntlp *lp) : env_(env), lp_(lp) {}
  auxroot_guard(const auxroot_guard &) = delete;
  auxroot_guard &operator=(const auxroot_guard &) = delete;
  ~auxroot_guard() { stop(); }
  void start(mipstate *state, mipsearchctx *ctx, bool wanted) {
    int st = 0;
    t0_ = util_wall_time();
    rec_ = mip_auxroot_start(env_, lp_, state, ctx, wanted ? 1 : 0, &st);
    if (rec_) state_ = state;
  }
  // 0 or the status of the final exchange. The phase's wall time goes to
  // the state's run record.
  int stop() {
    if (!rec_) return 0;
    const int threads = rec_->threads;
    const int st = mip_auxroot_stop(env_, lp_, &rec_);
    if (state_) {
      state_->runrec.rootpar += util_wall_time() - t0_;
      state_->runrec.rootparthreads = std::max(state_->runrec.rootparthreads, int32_t(threads));
      state_ = nullptr;
    }
    return st;
  }

 private:
  vntenv *env_;
  vntlp *lp_;
  mipauxrootrec *rec_ = nullptr;
  mipstate *state_ = nullptr;
  double t0_ = 0.0;
};

int root_cut_phase(vntenv *env, void *data) {
  auto *ph = static_cast<rootcutphase *>(data);
  vntlp *lp = ph->lp, *nodelp = ph->nodelp;
  mipsearchctx *ctx = ph->ctx;
  mipnode *&root = *ph->root;
  // (the status of the heuristics before: 0, or 106 for the node limit)
  int s = ph->result;
  // The auxiliary task is stopped (and its last finds taken) before the
  // phase ends, on every path.
  auxroot_guard aux(env, lp);
  if (!s) {
    // The workers of the tree after the root, counted before the auxiliary
    // threads take their share: the cut loop's stop rule reads them.
    int mode = 0;
    ctx->treethreads = mip_bc_worker_count(env, lp, &mode);
    if (root && VNTgetstat(env, nodelp) == VNT_STAT_OPTIMAL) aux.start(ph->state, ctx, cut_root_wanted(lp));
    s = cut_root_loop(env, lp, &root);
    ctx->treethreads = 0;
  }
  // (also when the node limit stopped the search at the root). The round
  // count keeps the pump out after cut rounds (it ran on the first root
  // LP) and lets it run again when no cuts were wanted; the heavy part is
  // off under feasibility emphasis with automatic heuristic frequency, and
  // when the cut loop ended for a restart (the presolved problem's root
  // runs it).
  const bool cutswanted = cut_root_wanted(lp);
  const bool restart = ph->state->rootrestart != 0;
  const int heavy = (env->mip->MIPEMPHASIS == 1 && env->mip->HEURFREQ == 0) || restart ? 0 : 1;
  if ((!s || s == VNTMIP_NODE_LIM_INFEAS) && root && ctx->nfrac > 0 && VNTgetstat(env, nodelp) == VNT_STAT_OPTIMAL)
    if (int hs = heur_search_periodic(env, lp, nodelp, root, 1, cutswanted ? 2100000000 : 0, heavy, ph->hfound,
                                      ph->hobj))
      s = hs;
  // The sub-MIP heuristics of the root (RINS, repair of stored starts,
  // local branching).
  if ((!s || s == VNTMIP_NODE_LIM_INFEAS) && root && ctx->nfrac > 0 && VNTgetstat(env, nodelp) == VNT_STAT_OPTIMAL)
    if (int hs = heur_search_submip(env, lp, nodelp, root, 1, ph->hfound, ph->hobj)) s = hs;
  if (int as = aux.stop(); as && !s) s = as;
  ph->result = s;
  return s;
}

int run_root_cut_phase(rootcutphase *ph) {
  vntenv *env = ph->env;
  const int64_t spare = thr_team_spare(env);
  if (env->member && spare > 0 && env->mip->AUXROOTTHREADS != -1) {
    mtteam *none = nullptr;
    const int n = int(std::min<int64_t>(spare, 1 << 20)) + 1;
    const int before = ph->result;
    if (thr_spawn_task(env, root_cut_phase, env, ph, n, 0, 1, &none) == 0) return ph->result;
    ph->result = before;
  }
  return root_cut_phase(env, ph);
}

// Incumbent-based bounds and reduced-cost fixing on the root LP after the
// cut loop and the root's heuristics. 0, or the status of the re-solve (a
// limit, an error); a root LP that is not optimal is left to the search.
int root_final_fixing(vntenv *env, vntlp *lp, vntlp *nodelp, mipstate *state, mipsearchctx *ctx) {
  mipbr_apply_incumbent_bounds(env, lp, state);
  if (!mipbr_redcost_root_enabled(env)) return 0;
  mip_lp_set_bounds(env, nodelp, state->nrows, state->globallb, state->globalub);
  int64_t its = 0, ticks = 0;
  double z = 0;
  int st = mip_solve_node_lp(env, state, nodelp, &ctx->lp, lp->lpdata->ctype, ctx->lp.method, &state->trouble, &its,
                             &ticks, &z, ctx->node_x);
  state->itcnt += its;
  if (st < 0) return -st;
  if (st > 0) return st;
  if (VNTgetstat(env, nodelp) != VNT_STAT_OPTIMAL) return 0;
  return mipbr_redcost_fix_root(env, lp, nodelp, state, ctx);
}

// How many former incumbents the store keeps: 9 when the population
// sub-MIPs may run (POPULATION_SUBMIP_FREQ at 0 or more) or polishing is asked for,
// else 3, or none beyond what it has when TRIPLE_SUBMIP_FREQ is negative.
int32_t extra_room(const vntenv *env) {
  const mipparams *m = env->mip;
  if (m->POPULATION_SUBMIP_FREQ >= 0 || m->POLISHTIME > 0 || mip_polish_requested(env)) return 9;
  return m->TRIPLE_SUBMIP_FREQ < 0 ? 0 : 3;
}

// The best solutions of the search pool beside the incumbent: when the
// problem searched owns the pool (no presolved copy in between) and the
// store keeps fewer extra solutions than the pool holds, the pool's best
// solutions from the second on (the best is the incumbent's) enter the
// store's list of extra solutions, where the population and agreement
// sub-MIPs and polishing find them when the optimization goes on. A point
// the store holds already (the incumbent, a former incumbent of a resumed
// search) is not entered twice. 0 or 1001.
int pool_best_to_extras(vntenv *env, vntlp *lp, mipstate *state) {
  const solnpool *pool = static_cast<const solnpool *>(state->searchpool);
  incumbentstore *inc = state->incumbent;
  if (!pool || !inc || lp->pool == nullptr || pool->ncols != lp->lpdata->ncols) return 0;
  const int32_t room = mip_incumbent_extra_capacity(inc), count = pool->count;
  if (room <= 0 || mip_incumbent_num_extra(inc) >= count) return 0;
  const int32_t n = pool->ncols;
  std::vector<int32_t> order;
  std::vector<double> held;
  try {
    order.resize(size_t(count));
    held.resize(size_t(n > 0 ? n : 1));
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  const double sense = double(pool->objsen);
  for (int32_t i = 0; i < count; ++i) order[size_t(i)] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return sense * pool->sols[a][n] < sense * pool->sols[b][n]; });
  detclock *clock = env_clock(env);
  env_charge(env, 2 * uint64_t(count) + 1);
  auto same = [&](const double *x) { return n == 0 || std::equal(x, x + n, held.data()); };
  auto stored = [&](const double *x) {
    if (mip_incumbent_has_x(inc) && mip_incumbent_copy_x(inc, held.data(), clock) == 0 && same(x)) return true;
    for (int32_t e = 0; e < mip_incumbent_num_extra(inc); ++e)
      if (mip_incumbent_get_extra(inc, e, held.data(), nullptr, clock) == 0 && same(x)) return true;
    return false;
  };
  for (int32_t k = 1; k < count && k <= room; ++k) {
    const double *x = pool->sols[order[size_t(k)]];
    if (!stored(x)) mip_incumbent_add_extra(inc, x, 0, clock, sense * x[n]);
  }
  return 0;
}

// The heuristics beside the root LP while it is solved: joined by join()
// or, on any other way out, when the scope ends.
class beforelp_scope {
 public:
  beforelp_scope(vntenv *env, vntlp *lp) : env_(env), lp_(lp) {}
  ~beforelp_scope() { join(); }
  beforelp_scope(const beforelp_scope &) = delete;
  beforelp_scope &operator=(const beforelp_scope &) = delete;
  int start(vntlp *orig, double starttime) { return heur_beforelp_start(env_, orig, lp_, &handle_, starttime); }
  int join() { return handle_ ? heur_beforelp_join(env_, lp_, &handle_) : 0; }

 private:
  vntenv *env_;
  vntlp *lp_;
  beforelptask *handle_ = nullptr;
};

// Root set-up, root LP and branch and bound on lp (or the resumed search of
// a run stopped by a limit). Returns 0 with *mipstat the search's MIP
// status, or an error code.
// Parameters of the root LP of a MIQCP whose relaxation is still to be
// chosen, and of the tangent-cut passes that choose it.
constexpr int kRootLpNumeric[] = {VNT_PARAM_NUMERICALEMPHASIS};
constexpr int kChoiceParams[] = {VNT_PARAM_EPMRK, VNT_PARAM_ADVIND, VNT_PARAM_NUMERICALEMPHASIS};

// The relaxation of lp's nodes is still to be chosen at its root: a MIQCP
// whose node LP holds the outer approximation, MIQCPSTRAT 0 or 2 (2 keeps
// the linear relaxations whatever the passes find), the barrier not asked
// for at the root.
bool miqcp_choice_pending(const vntenv *env, const vntlp *lp, const mipstate *state) {
  const int32_t s = env->mip->MIQCPSTRAT;
  return prob_is_qcp(lp) && lp->companion && lp->companion->nodeqcp && (s == 0 || s == 2) && !state->miqcpdecided &&
         env->mip->STARTALG != 4;
}

constexpr int kNodeLpPresolve[] = {VNT_PARAM_PREIND, VNT_PARAM_AGGIND};
// The end-processing level of the simplex runs (FASTMIP): set for the
// search, 0 for the root LP.
constexpr int kFastmip[] = {VNT_PARAM_FASTMIP};
constexpr int kNodeLpPricing[] = {VNT_PARAM_PPRIIND, VNT_PARAM_DPRIIND};

// The LPs after the root are solved without LP presolve, unless the node
// LPs go to the barrier, node-LP presolve is asked for (NODELP_PRESOLVE), or a
// MIQCP solves quadratic relaxations at the nodes.
void set_nodelp_presolve(vntenv *env, vntlp *lp, const mipstate *state, const mipsearchctx *ctx) {
  const bool on = env->mip->SUBALG == 4 || ctx->lp.method == 4 || env->mip->NODELP_PRESOLVE != 0 ||
                  (prob_is_qcp(lp) && state->miqcpstrat == 1);
  env->gen->PREIND = on ? 1 : 0;
  env->gen->AGGIND = on ? 1 : 0;
}

// The steps of solve_sequence return std::nullopt to go on, or the value
// the pass returns (an error, or 0 with *mipstat the MIP status of an early
// end).
using passend = std::optional<int>;

// The state of the pass: a resumed search frees its search pool and goes
// on with the settings a restart tuned; a fresh one is reset (unless the
// presolve road prepared it), gets the problem's pool as its search pool,
// counts its solutions on from the earlier passes', and keeps room beside
// the incumbent for the incumbents it replaces (the population and
// agreement sub-MIPs and polishing work from them).
int prepare_pass_state(vntenv *env, vntlp *lp, bool prepared, bool resume, int *poolstale) {
  int st = 0;
  if (resume) {
    mip_pool_free_search(env, lp->mip->state);
    mip_road_resume_tuned(env, lp->mip->state);
  } else if (!prepared && (st = mipdata_state_reset(env, lp, nullptr))) {
    return st;
  }
  mipstate *state = lp->mip->state;
  if (!prepared && (st = mip_pool_begin(env, lp, state, poolstale))) return st;
  // The node log's solution count stays the total of the optimization.
  if (const int64_t n = mip_road_carried_solutions(lp); n > 0 && !prepared)
    pool_count_on(static_cast<solnpool *>(state->searchpool), n);
  if (const int32_t room = extra_room(env); room > 0)
    if ((st = mip_incumbent_reserve_extra(state->incumbent, room, env_clock(env)))) return st;
  if (mip_road_restart_count(env) == 0 && (st = pool_best_to_extras(env, lp, state))) return st;
  return 0;
}

// What a fresh search takes from the passes before it: the restarts so
// far, the node count of the first restart check when this search may ask
// for one, the bound the earlier passes proved, their node, iteration and
// node-file counts (the search of populate's phase II its nodes from phase
// I's) and times, and the conflicts they learnt that reach its columns.
int carry_over_earlier_passes(vntenv *env, vntlp *lp, mipstate *state) {
  int st = 0;
  state->runrec.run = mip_road_restart_count(env);
  mip_road_keep_tuned(env, state);
  mip_state_set_restart_mark(state, mip_road_search_budget(env, lp));
  state->runrec.carriedbound = mip_road_carried_bound(lp);
  state->runrec.nodebase = mip_road_carried_nodes(lp) + mip_populate_take_carried_nodes(lp);
  state->runrec.iterbase = mip_road_carried_iterations(lp);
  state->runrec.filebase = mip_road_carried_files(lp);
  if (const miprunrecord *t = mip_road_carried_times(lp)) {
    mip_runrecord_add_root_time(&state->runrec, t->roottime);
    if (t->threads != 0) mip_runrecord_add_bc_time(&state->runrec, t->threads, t->bctime, t->avgsync, t->avgwait);
    mip_runrecord_add_profile(&state->runrec, t);
  }
  if (const conflictstore *c = mip_road_carried_conflicts(lp); c && c->ncols == lp->lpdata->ncols) {
    auto *store = static_cast<conflictstore *>(state->conflicts);
    if (store && store->ncols != c->ncols) {
      mipbr_free_conflicts(&store);
      state->conflicts = nullptr;
    }
    if (!store) {
      if ((st = mipbr_conflictstore_create(env, &store, c->ncols))) return st;
      state->conflicts = store;
    }
    if ((st = mipbr_conflictstore_append_all(store, c, env_clock(env)))) return st;
  }
  return 0;
}

// The root structure, and symmetry detection on a snapshot of the problem
// beside it on an idle thread of the team when there is one (*det then
// holds what it found, which the driver's detection step takes). The root
// structure runs on the calling thread with env's clock; the detection
// touches nothing of env.
struct rootbeside {
  vntenv *env;
  vntlp *lp;
  mipstate *state;
  detclock *clock;
  int status;
};

int root_structure_beside(vntenv *env, vntlp *lp, mipstate *state, symmdetection **det) {
  if (thr_team_size(env) >= 2 && env->ticks && env->ticks->current) *det = symm_detection_start(env, lp);
  if (!*det) return mippre_root_structure(env, lp, state);
  rootbeside r{env, lp, state, env->ticks->current, 0};
  const mtjob jobs[2] = {mtjob{[](mtmember *, void *p) {
                                 auto *b = static_cast<rootbeside *>(p);
                                 // The parallel loop leaves the dummy clock in env for its jobs;
                                 // this job is the only one that uses env.
                                 b->env->ticks->current = b->clock;
                                 b->status = mippre_root_structure(b->env, b->lp, b->state);
                                 b->env->ticks->current = util_detclock_default();
                               },
                               &r},
                         mtjob{[](mtmember *, void *p) { symm_detection_run(static_cast<symmdetection *>(p)); }, *det}};
  if (thr_parallel_for(env, 2, jobs) != 0) {
    // No idle thread: the detection comes at its step.
    symm_detection_free(det);
    return mippre_root_structure(env, lp, state);
  }
  return r.status;
}

// A fresh search set up: the search records, the cut pools, the root
// structure (a limit reached while it is built ends the solve with its MIP
// status, not with an error), the chained set-partitioning rows split by halves when branched
// on (ROW_CHAINS at 0: none), the root pseudo-costs, the statistics, what
// the earlier passes hand on, and the user cuts and lazy constraints in the
// columns of the problem searched.
passend set_up_fresh_search(vntenv *env, vntlp *lp, mipstate *state, int *mipstat, symmdetection **det) {
  int st = 0;
  if ((st = mippre_setup_search(env, lp, state))) return st;
  if ((st = root_structure_beside(env, lp, state, det))) {
    if (is_mip_status(st)) {
      *mipstat = st;
      return 0;
    }
    return st;
  }
  if (env->mip->ROW_CHAINS == 0)
    mipbr_partition_free(state);
  else if ((st = mipbr_find_partition_chains(env, lp, state)))
    return st;
  if ((st = mipbr_pseudocosts_at_root(env, state, lp))) return st;
  if ((st = mipbr_sos_pseudocosts_at_root(env, state, lp))) return st;
  if ((st = mip_stats_new_run(env, lp, state, lp->lpdata->ncols, lp->lpdata->nrows))) return st;
  if ((st = carry_over_earlier_passes(env, lp, state))) return st;
  if ((st = mipext_load_user_cuts_and_lazy(env, lp))) return st;
  return std::nullopt;
}

// The search context seeded: the priority order in force steers the choice
// of branching column and direction; the MIP starts, before the root, seed
// the incumbent (on the presolve road they were evaluated before presolve,
// and a reduced problem takes their solution from the problem presolved);
// the node LP is built, except that a resumed search goes on with the node
// LP it stopped with (its cut rows are those its open nodes were bounded
// and warm-started with) unless a change freed it; with root probing on,
// the bounds the root structure proved (probing, clique fixings) hold in
// the root LP from its first solve.
passend seed_search(vntenv *env, vntlp *lp, double start, bool prepared, bool resume, int *mipstat) {
  int st = 0;
  mipstate *state = lp->mip->state;
  mipsearchctx *ctx = lp->mip->searchctx;
  if ((st = mipdata_order_to_search(env, lp, ctx))) return st;
  if (!prepared) {
    if ((st = mipstart_evaluate(env, lp, resume, start, mipstat))) return st;
    if (*mipstat && mipstart_stop_ends(env, lp)) return 0;
    *mipstat = 0;
  }
  if ((st = mip_road_hand_over(env, lp))) return st;
  if (!(resume && lp->companion) && (st = mipdata_build_node_lp(env, lp))) return st;
  vntlp *nodelp = lp->companion;
  if (!resume && state->globallb && state->globalub && state->probe >= 0 && env->mip->PROBETIME > 0) {
    const lpdata *d = lp->lpdata;
    bool tighter = false;
    for (int32_t j = 0; j < d->ncols && !tighter; ++j)
      tighter = state->globallb[j] > d->lb[j] || state->globalub[j] < d->ub[j];
    if (tighter) mip_lp_set_bounds(env, nodelp, state->nrows, state->globallb, state->globalub);
  }
  return std::nullopt;
}

// Independent blocks of the problem: the small ones are settled here (dual
// fixing, sub-MIPs), the largest is left to the search; a block without a
// solution ends the solve. Settling a block keeps one of its optima only:
// not while the search checks every integral point further (populate's
// enumeration), moves lazy constraints, or may not make dual reductions.
// (Populate once ended "all solutions enumerated" with a column that no
// row holds fixed at its cheaper bound: half the solutions missing.)
passend settle_components(vntenv *env, vntlp *lp, mipstate *state, int *mipstat) {
  if (env->mip->CONTINUE_AT_SOLUTIONS != 0 || env->mip->LAZY_ROOT_ROWS != 0 || !pre_dual_reductions_allowed(env))
    return std::nullopt;
  const int st = mip_components_solve(env, lp, state, env->mip->COMPONENTS, env_clock(env)->count - state->createticks,
                                      nullptr);
  if (st == VNTMIP_OPTIMAL || st == VNTMIP_INFEASIBLE) {
    *mipstat = st;
    return 0;
  }
  if (is_solution_status(st)) {
    *mipstat = st;
    return 0;
  }
  if (st) return st;
  return std::nullopt;
}

// Symmetry detection before the root LP, once per problem (*detected_now
// when this solve made the record); an abort ends the solve with its MIP
// status. On a presolved problem (the reduced problem of the presolve,
// first or repeated) orbit fixing (SYMMETRY 4) runs right after the
// detection, without LP values: the blocks are fixed in their order and the
// root LP is solved on those bounds from its first solve. A problem searched
// as given waits for its root LP solution to choose the blocks.
passend detect_symmetry(vntenv *env, vntlp *lp, vntlp *nodelp, mipstate *state, bool presolved, bool *detected_now,
                        int *mipstat, symmdetection **det) {
  int st = 0;
  {
    const bool had_record = lp->mip->symmetry != nullptr;
    st = symm_detection_finish(env, lp, state, det);
    *detected_now = !had_record && lp->mip && lp->mip->symmetry;
    if (is_mip_status(st)) {
      *mipstat = st;
      return 0;
    }
    if (st) return st;
  }
  if (*detected_now && presolved) {
    int64_t changed = 0;
    if ((st = symm_driver_orbit_fix(env, lp, state, nullptr, &changed))) return st;
    if (changed > 0) mip_lp_set_bounds(env, nodelp, state->nrows, state->globallb, state->globalub);
  }
  return std::nullopt;
}

// The interchangeable blocks found serve one of two steps, on problems
// without SOS sets and without a branch callback: node propagation
// (symmetry mode 5) under the automatic setting and under 5, and under 2, 3
// and 4 the fixing of the branching column's images in its down child. Both
// rest on each down branch of a column having its plain up branch beside
// it; SOS branches and the children a user's callback makes need not be
// such pairs.
void choose_symmetry_use(vntenv *env, vntlp *lp, mipsearchctx *ctx) {
  ctx->symmetry_mode = 0;
  ctx->symmetry_images = 0;
  const param_cbslot *cbs = env->mip->controlcb;
  const int symmetry = env->mip->SYMMETRY;
  const bool images = symmetry >= 2 && symmetry <= 4;
  if ((symmetry == -1 || symmetry == 5 || images) && lp->mip && lp->mip->symmetry &&
      !(lp->lpdata->sos && lp->lpdata->sos->count > 0) && !cbs[PARAM_CB_BRANCH].func &&
      !cbs[PARAM_CB_BRANCHNOSOLN].func) {
    mipsymmblocks v{};
    if (symm_blocks(lp->mip->symmetry, &v) && v.nstruct > 0) {
      if (!images)
        ctx->symmetry_mode = 5;
      else if (v.ncols == lp->lpdata->ncols)
        ctx->symmetry_images = 1;
    }
  }
}

// A resumed search keeps the restart schedule the earlier call left in the
// state (its next check, threshold and flags): the tree it goes on with may
// still ask for the restart a single run would make, unless the settings
// of this call no longer allow one. Its counts come back into the search
// context, and the node the earlier call was about to process comes first.
int resume_search(vntenv *env, vntlp *lp, mipstate *state, mipsearchctx *ctx, int *mipstat,
                  polish_time_arm &polish_arm) {
  if (!mip_road_resume_restarts(env, lp)) mip_state_set_restart_mark(state, -1);
  ctx->next_node_number = state->nodescreated + 1;
  ctx->node_count = state->searchcounts.node_count;
  ctx->worker_node_count = state->searchcounts.worker_node_count;
  ctx->dive_end_count = state->searchcounts.dive_end_count;
  ctx->backtrack_mark = state->searchcounts.backtrack_mark;
  mip_road_first_pass_settings(env, lp, ctx);
  set_nodelp_presolve(env, lp, state, ctx);
  mipnode *handed = nullptr;
  if (state->handednode > 0) handed = mip_tree_take_numbered(mip_state_tree(state), state->handednode - 1);
  state->handednode = 0;
  polish_arm.arm(ctx, state);
  const int s = mip_branch_and_cut(env, lp, &handed);
  return search_end(env, lp, state, s, handed, mipstat, polish_arm);
}

// The root LP of a pass and what its steps share.
struct rootlp {
  vntenv *env;
  vntlp *lp;
  mipstate *state;
  mipsearchctx *ctx;
  vntlp *nodelp;
  int *mipstat;
  // SOS sets and indicator constraints are not in the relaxation: an
  // unbounded root LP beside them may hide a bounded MIP (a free column
  // bounded through indicators only), and the search decides, from a root
  // bound of minus infinity, by branching on them.
  bool outside_lp;
  int64_t its = 0, ticks = 0;
  double z = 0;  // the root LP's objective value
};

// Solves the root LP: -1 when it is solved, else what the pass returns (an
// error, or 0 with the MIP status of an early end).
int solve_root_lp(rootlp *r) {
  vntenv *env = r->env;
  mipstate *state = r->state;
  mipsearchctx *ctx = r->ctx;
  param_restore_guard rootlp(env, kFastmip);
  env->gen->FASTMIP = 0;
  const int st = mip_solve_node_lp(env, state, r->nodelp, &ctx->lp, r->lp->lpdata->ctype, ctx->lp.method,
                                   &state->trouble, &r->its, &r->ticks, &r->z, ctx->node_x);
  state->itcnt += r->its;
  if (st < 0) return -st;
  if (is_unreported_error(st)) return st;
  if (st > 0) {
    *r->mipstat = st;
    return 0;
  }
  return -1;
}

// The end of the pass when a step left the root LP unsolved: the stop of a
// limit reached on the way (0 with the MIP status), else 3019.
int root_unsolved_end(rootlp *r) {
  const int stop = mip_unsolved_stop(r->env, r->nodelp);
  if (!stop) return VNTERR_SUBPROB_SOLVE;
  *r->mipstat = stop;
  return 0;
}

// The end of the pass when the root LP is not optimal (-1 when it is).
int root_not_optimal(rootlp *r) {
  vntenv *env = r->env;
  mipstate *state = r->state;
  const int lpstat = VNTgetstat(env, r->nodelp);
  if (lpstat == VNT_STAT_UNBOUNDED || lpstat == VNT_STAT_INForUNBD) {
    r->z = -1e37;
    if (r->outside_lp) return -1;
    *r->mipstat = lpstat == VNT_STAT_INForUNBD ? VNTMIP_INForUNBD : VNTMIP_UNBOUNDED;
    return 0;
  }
  switch (lpstat) {
    case VNT_STAT_OPTIMAL: return -1;
    case VNT_STAT_INFEASIBLE: *r->mipstat = VNTMIP_INFEASIBLE; return 0;
    case VNT_STAT_ABORT_OBJ_LIM: {
      // The root bound reaches the cutoff of an incumbent found before
      // the root (a MIP start): nothing better exists.
      const bool inc = state->incumbent && mip_incumbent_exists(state->incumbent);
      if (inc && state->bestbd) mip_bestbound_set(state->bestbd, 0, mip_incumbent_objective(state->incumbent));
      return mip_search_end_status(0, inc, 0, r->mipstat);
    }
    default: {
      const int end = root_unsolved_end(r);
      if (end != 0 && prob_is_qcp(r->nodelp)) env->qcprootundecided = 1;
      return end;
    }
  }
}

// The root of a MIQCP whose node LP holds the outer approximation
// (MIQCPSTRAT 0 or 2) chooses the relaxation of the nodes once. A root LP
// that is not optimal (the linear part alone unbounded, say) asks for the
// quadratic relaxations; otherwise the tangent-cut passes of the outer
// approximation decide by how they converge (*passes_ran).
passend choose_miqcp_relaxation(rootlp *r, bool *passes_ran) {
  vntenv *env = r->env;
  vntlp *lp = r->lp;
  mipstate *state = r->state;
  int st = 0;
  int choice = -1;
  if (VNTgetstat(env, r->nodelp) == VNT_STAT_OPTIMAL) {
    choice = 1;
    {
      param_restore_guard saved(env, kChoiceParams);
      env->gen->EPMRK = 0.1;
      env->gen->ADVIND = 1;
      env->gen->NUMERICALEMPHASIS = 1;
      mip_lazy_effect effect = MIP_LAZY_KEPT;
      st = mipext_choose_cone_relaxation(env, lp, r->nodelp, &r->z, &effect, &choice);
      *passes_ran = true;
    }
    if (st < 0) return -st;
    if (is_unreported_error(st)) return st;
    if (st > 0) {
      *r->mipstat = st;
      return 0;
    }
  }
  state->miqcpdecided = 1;
  if (choice < 0 && env->mip->MIQCPSTRAT != 2) {
    // Quadratic relaxations at the nodes, solved by the barrier: the node
    // LP is built again with the constraints (without the tangent cuts,
    // whose pool is emptied) and the root solved on it.
    state->miqcpstrat = 1;
    mipdata_searchctx_use_qcp_relaxations(env, lp, r->ctx);
    mipext_clear_root_cuts(lp);
    if ((st = mipdata_build_node_lp(env, lp))) return st;
    r->nodelp = lp->companion;
    if (state->globallb && state->globalub)
      mip_lp_set_bounds(env, r->nodelp, state->nrows, state->globallb, state->globalub);
    if ((st = ind_search_root_rows(env, lp, r->nodelp))) return st;
    if (int end = solve_root_lp(r); end >= 0) return end;
  } else {
    // Linear relaxations: their integral points are completed by the
    // candidate check, and the cutoff is not widened for the barrier's
    // tolerance.
    state->miqcpstrat = 2;
    r->ctx->check_solutions = 0;
    if (state->incumbent) state->incumbent->bartol = 0.0;
  }
  return std::nullopt;
}

// The root LP solved, with the heuristics beside it on spare threads while
// it is solved (joined after it, and on every way out before that; a MIP
// status of theirs, the solution limit met or a limit or an abort in their
// sub-MIP, ends the solve with that status). The root LP of a MIQCP whose
// relaxation is still to be chosen is solved with numerical emphasis, and
// the choice made on it.
passend solve_root_relaxation(rootlp *r, bool firstpass, double start, bool *passes_ran) {
  vntenv *env = r->env;
  vntlp *lp = r->lp;
  int st = 0;
  beforelp_scope beside(env, lp);
  if (firstpass) {
    if ((st = beside.start(lp->poolorigin, start))) {
      const int js = beside.join();
      if (!is_mip_status(st)) return st;
      if (js) return js;
      *r->mipstat = st;
      return 0;
    }
  }
  const bool choose = miqcp_choice_pending(env, lp, r->state);
  const double lpstart = util_time(env);
  {
    param_restore_guard numeric(env, kRootLpNumeric);
    if (choose) env->gen->NUMERICALEMPHASIS = 1;
    if (int end = solve_root_lp(r); end >= 0) return end;
  }
  if (env->mip->MIPDISPLAY > 1 && firstpass)
    msg_print(env->resch, "Root relaxation solution time = %7.2f sec.\n", util_time(env) - lpstart);
  if ((st = beside.join())) return st;
  if (choose) return choose_miqcp_relaxation(r, passes_ran);
  return std::nullopt;
}

// The root LP completed by the lazy constraints and tangent cuts it needs:
// an unbounded root LP may be bounded by lazy constraints that its
// direction violates; quadratic constraints left to the outer approximation
// get tangent-cut rounds on the root LP (unless the passes of the choice
// made them). A root LP still not optimal ends the pass.
passend complete_root_lp(rootlp *r, bool passes_ran) {
  vntenv *env = r->env;
  vntlp *lp = r->lp;
  int st = 0;
  if (VNTgetstat(env, r->nodelp) == VNT_STAT_UNBOUNDED) {
    mip_lazy_effect effect = MIP_LAZY_KEPT;
    if ((st = mipext_lazy_enforce_ray(env, lp, r->nodelp, &r->z, &effect))) return st;
  }
  if (!passes_ran && r->nodelp->nodeqcp && VNTgetstat(env, r->nodelp) == VNT_STAT_OPTIMAL) {
    mip_lazy_effect effect = MIP_LAZY_KEPT;
    st = mipext_separate_cones(env, lp, r->nodelp, &r->z, nullptr, &effect, true);
    if (st < 0) return -st;
    if (is_unreported_error(st)) return st;
    if (st > 0) {
      *r->mipstat = st;
      return 0;
    }
  }
  if (int end = root_not_optimal(r); end >= 0) return end;
  return std::nullopt;
}

// The optimal root LP reworked: ROOT_LP_REWORK at 1 or more walks
// its optimal face to a basis with fewer fractional integer columns (same
// objective; a root QP has no such face of bases); orbit fixing (SYMMETRY
// 4) of a problem searched as given, in the solve whose detection made the
// record, chooses the blocks fixed by the root LP solution and solves the
// root LP again on the new bounds; rows slack at the root may leave the LP
// for the lazy pool (LAZY_ROOT_ROWS) unless node points are re-tested.
passend rework_root_lp(rootlp *r, bool detected_now, bool presolved) {
  vntenv *env = r->env;
  vntlp *lp = r->lp;
  mipstate *state = r->state;
  mipsearchctx *ctx = r->ctx;
  int st = 0;
  if (env->mip->ROOT_LP_REWORK >= 1 && !prob_is_qp(r->nodelp)) {
    if ((st = mipbr_optimal_face_walk(env, state, r->nodelp, lp->lpdata->ctype))) return st < 0 ? -st : st;
    if (VNTgetstat(env, r->nodelp) != VNT_STAT_OPTIMAL) return root_unsolved_end(r);
    if ((st = VNTgetx(env, r->nodelp, ctx->node_x, 0, r->nodelp->lpdata->ncols - 1))) return st;
  }
  if (detected_now && !presolved) {
    int64_t changed = 0;
    if ((st = symm_driver_orbit_fix(env, lp, state, ctx->node_x, &changed))) return st;
    if (changed > 0) {
      if (int end = solve_root_lp(r); end >= 0) return end;
      if (int end = root_not_optimal(r); end >= 0) return end;
    }
  }
  // Not while points that look integral are tested again: those tests
  // see the rows of the node LP only.
  if (!ctx->check_solutions) {
    if ((st = mipext_lazy_root_reduction(env, lp, r->nodelp, &r->z))) return st;
    if (VNTgetstat(env, r->nodelp) != VNT_STAT_OPTIMAL) return root_unsolved_end(r);
  }
  return std::nullopt;
}

// What the root LP leaves the search: its objective, fractional count and
// infeasibility sum (an unsolved root counts every integer column and SOS
// set as infeasible, half a unit each, and the search context sees an
// unsolved node: one infeasibility, no fractional column listed); the root
// reduced-cost fixing (thresholds for later fixings, and global tightening
// when a cutoff is already known); the classes of the model rows, read by
// the separators and shared with the thread copies of the state; with
// pruning on, the cutoff stepping down to the last objective an integer
// solution can take below the incumbent.
int record_root(rootlp *r, bool rootopt) {
  vntenv *env = r->env;
  vntlp *lp = r->lp;
  mipstate *state = r->state;
  mipsearchctx *ctx = r->ctx;
  int st = 0;
  double sum = 0;
  int32_t rootnfrac = 0;
  if (rootopt) {
    mip_collect_fractionals(env, r->nodelp, ctx, lp->lpdata->ctype, nullptr, 0, &sum);
    rootnfrac = ctx->nfrac;
  } else {
    rootnfrac = lp->lpdata->sos ? lp->lpdata->sos->count : 0;
    for (int32_t j = 0; j < lp->lpdata->ncols; ++j) rootnfrac += lp->lpdata->ctype[j] != 'C';
    rootnfrac = std::max(rootnfrac, 1);
    sum = 0.5 * rootnfrac;
    ctx->nfrac = 1;
  }
  state->rootobj = r->z;
  state->rootnfrac = rootnfrac;
  state->rootinfsum = sum;
  if (mipbr_redcost_root_enabled(env))
    if ((st = mipbr_redcost_fix_root(env, lp, r->nodelp, state, ctx))) return st;
  {
    int32_t *classes = nullptr;
    const int32_t m = lp->lpdata->nrows;
    if ((st = mip_root_classify_rows(env, lp, m, &classes))) return st;
    mip_shared_set_rowclasses(state, classes, m);
  }
  if (env->mip->OPTIMALITY_REDUCTIONS != 0 && (st = mip_incumbent_link_step(env, state->incumbent, lp))) return st;
  return 0;
}

// The root node on the root LP, the root's heuristics and cut loop, and
// branch and cut unless the loop decided the search or a restart is
// wanted; returns what the pass returns.
int search_from_root(rootlp *r, double passstart, polish_time_arm &polish_arm) {
  vntenv *env = r->env;
  vntlp *lp = r->lp, *nodelp = r->nodelp;
  mipstate *state = r->state;
  mipsearchctx *ctx = r->ctx;
  int *mipstat = r->mipstat;
  const double z = r->z;
  mipnode *root = mip_node_new();
  if (!root) return VNTERR_NO_MEMORY;
  root->seqnum = 0;
  root->bound = z;
  root->objval = z;
  mip_stats_node_created(state->stats, root, MIPNODE_NEW);
  mip_bestbound_set(state->bestbd, 0, z);
  // A first pass of a search that may restart branches by pseudo reduced
  // costs and gives the heuristics a smaller share.
  mip_road_first_pass_settings(env, lp, ctx);
  set_nodelp_presolve(env, lp, state, ctx);
  int s = 0;
  // The periodic heuristics on the root LP (the pump may run), and again
  // after the cut loop; this call stands for the cut loop's first round,
  // whose LP is this one (the rounds run them from the second on).
  int hfound = 0;
  double hobj = 0;
  if (ctx->nfrac > 0) s = heur_search_periodic(env, lp, nodelp, root, 1, 0, 1, &hfound, &hobj);
  // The cut loop and the heuristics after it, with the auxiliary root task
  // beside them: inside a thread team as a task of its own that holds the
  // calling task's thread and the idle members, so that these can be lent
  // to the auxiliary task.
  if (!s || s == VNTMIP_NODE_LIM_INFEAS) {
    rootcutphase ph{env, lp, nodelp, state, ctx, &root, &hfound, &hobj, s};
    s = run_root_cut_phase(&ph);
  }
  // The root bound after the cut rounds, for the restart decision.
  if (!s && root) mip_stats_root_lp(state->stats, state->itcnt, int32_t(state->rootcutrounds), root->bound);
  // The end of the root: the thresholds the incumbents of the root's
  // heuristics reach fix their columns; reduced-cost fixing on the final
  // root LP (solved again on those bounds) with the final cutoff.
  if (!s && root && env->mip->OPTIMALITY_REDUCTIONS != 0) s = root_final_fixing(env, lp, nodelp, state, ctx);
  // A restart presolves the problem again with what the root learnt.
  if (!s && root && mip_road_restart_wanted(env, lp, state, ctx->nfrac)) {
    // The pass's root time counts in the summary of the passes after it.
    mip_runrecord_add_root_time(&state->runrec, util_time(env) - passstart);
    mip_node_done(env, state, &root, MIPNODE_DISCARDED);
    *mipstat = MIP_RESTART_ROOT;
    return 0;
  }
  if (!s) {
    polish_arm.arm(ctx, state);
    mip_runrecord_add_root_time(&state->runrec, util_time(env) - passstart);
    s = mip_branch_and_cut(env, lp, &root);
    if (s == MIP_RESTART) {
      // The restart decision of the search: the road presolves again; the
      // tree of this pass goes with the problem.
      polish_arm.disarm(ctx);
      if (root) mip_node_done(env, state, &root, MIPNODE_DISCARDED);
      if (miptree *t = mip_state_tree(state)) {
        mip_tree_free(env, &t, state);
        state->tree = nullptr;
      }
      *mipstat = MIP_RESTART;
      return 0;
    }
  }
  return search_end(env, lp, state, s, root, mipstat, polish_arm);
}

// Whether the search tests node LP points that look integral again before
// it takes them (the search context's check_solutions): under a
// feasibility tolerance above the integrality tolerance in force, a basic
// integer column of a solved LP may lie outside its bounds by more than the
// integrality tolerance, which the fractional list does not see; the
// points of quadratic node relaxations and of barrier node solves without
// crossover are not vertices either. Lazy constraints are enforced at integral nodes on their own
// terms, so with them the wider tolerance only gets a warning.
void mark_check_solutions(vntenv *env, vntlp *lp, mipsearchctx *ctx) {
  if (env->gen->EPRHS > ctx->lp.epint) {
    if (!mip_search_has_lazy(env, lp)) {
      ctx->check_solutions = 1;
    } else if (mip_road_restart_count(env) == 0) {
      msg_print(env->warnch,
                "Warning: Lazy constraints are present for the setting with smaller integrality\n"
                "    tolerance than feasibility tolerance.\n");
    }
  }
  const mipstate *state = lp->mip->state;
  if (prob_is_qcp(lp) && state && state->miqcpstrat == 1) ctx->check_solutions = 1;
  if ((ctx->lp.method == 4 || env->mip->STARTALG == 4) && env->bar->BARCROSSALG == -1) ctx->check_solutions = 1;
}

int solve_sequence(vntenv *env, vntlp *lp, double start, int *mipstat, int *poolstale) {
  int st = 0;
  // The pass's root processing runs from here to branch and cut (the
  // timing summary's root time).
  const double passstart = util_time(env);
  // LP presolve of the LPs after the root: set for the search, put back
  // when the pass ends.
  param_restore_guard nodelp_presolve(env, kNodeLpPresolve);
  // The LPs of the search trust a simplex run whose tolerances are those in
  // force (no confirming factorization at its end, no unscaled re-solve);
  // numerical emphasis keeps the full end processing.
  param_restore_guard fastmip(env, kFastmip);
  env->gen->FASTMIP = env->gen->NUMERICALEMPHASIS ? 0 : env->mip->NODE_CONFLICTS == -1 ? 3 : 2;
  // The pricing rules that the adaptive node-LP solve applies hold for the
  // pass only; the caller's settings come back when it ends.
  param_restore_guard nodelp_pricing(env, kNodeLpPricing);
  if (!mipdata_ensure(env, lp, &st)) return st ? st : VNTERR_NO_MEMORY;
  polish_time_arm polish_arm(env);
  // The presolve road may have set the state up already (and evaluated the
  // starts into it) before presolve found nothing to reduce.
  const bool prepared = mip_road_starts_prepared(lp);
  // A search stopped by a limit continues from its open nodes.
  // (An advanced start of 0 asks for a fresh search.)
  const bool resume = !prepared && env->gen->ADVIND != 0 && mip_search_can_resume(lp);
  if ((st = prepare_pass_state(env, lp, prepared, resume, poolstale))) return st;
  mipstate *state = lp->mip->state;
  // Symmetry detection run beside the root structure, until its step.
  std::unique_ptr<symmdetection, void (*)(symmdetection *)> beside(nullptr,
                                                                   [](symmdetection *d) { symm_detection_free(&d); });
  symmdetection *det = nullptr;
  if (!resume) {
    passend end = set_up_fresh_search(env, lp, state, mipstat, &det);
    beside.reset(det);
    if (end) return *end;
  }
  if ((st = mipdata_searchctx_create(env, lp))) return st;
  mipsearchctx *ctx = lp->mip->searchctx;
  ctx->start_time = start;
  mark_check_solutions(env, lp, ctx);
  if (passend end = seed_search(env, lp, start, prepared, resume, mipstat)) return *end;
  vntlp *nodelp = lp->companion;
  if (!resume)
    if (passend end = settle_components(env, lp, state, mipstat)) return *end;
  bool detected_now = false;
  const bool presolved = lp->poolorigin != nullptr;
  if (!resume) {
    det = beside.release();
    if (passend end = detect_symmetry(env, lp, nodelp, state, presolved, &detected_now, mipstat, &det)) return *end;
  }
  choose_symmetry_use(env, lp, ctx);

  // A pass after a restart prints no banner and no root relaxation time.
  const bool firstpass = resume || mip_road_restart_count(env) == 0;
  if (firstpass) print_banner(env, lp);
  if (resume) return resume_search(env, lp, state, ctx, mipstat, polish_arm);
  // Indicator constraints without rows of their own enter the root
  // relaxation as big-M cuts.
  if ((st = ind_search_root_rows(env, lp, nodelp))) return st;
  // An iteration limit of 0 stops before the root LP.
  if (ctx->lp.itlim == 0) {
    *mipstat = VNTMIP_ITER_LIM_INFEAS;
    return 0;
  }
  const bool outside_lp = (lp->lpdata->sos && lp->lpdata->sos->count > 0) || lp->lpdata->indicators;
  rootlp r{env, lp, state, ctx, nodelp, mipstat, outside_lp};
  bool choice_passes_ran = false;
  if (passend end = solve_root_relaxation(&r, firstpass, start, &choice_passes_ran)) return *end;
  if (passend end = complete_root_lp(&r, choice_passes_ran)) return *end;
  // An unbounded root LP that the search goes on from (see above) has no
  // optimal solution for the steps on one; its point is no root solution.
  const bool rootopt = VNTgetstat(env, r.nodelp) == VNT_STAT_OPTIMAL;
  // The first root objective for the restart decision.
  mip_stats_root_lp(state->stats, state->itcnt, 0, r.z);
  if (rootopt)
    if (passend end = rework_root_lp(&r, detected_now, presolved)) return *end;
  if ((st = record_root(&r, rootopt))) return st;
  return search_from_root(&r, passstart, polish_arm);
}

// The end of branch and bound with status s: polishing when asked for, the
// cut summary, the node handed back kept in the tree for a later call, the
// MIP status.
int search_end(vntenv *env, vntlp *lp, mipstate *state, int s, mipnode *root, int *mipstat, polish_time_arm &pt) {
  int st = 0;
  state->handednode = 0;
  pt.disarm(lp->mip ? lp->mip->searchctx : nullptr);
  s = mip_polish_step(env, lp, s, &root);
  const bool inc = state->incumbent && mip_incumbent_exists(state->incumbent);
  // Open work the cutoff closes is done: the node handed back and the nodes
  // of the tree whose bound reaches it. With the objective step the cutoff
  // lies below the incumbent, so the search may stop on such nodes while
  // their bound is still below the incumbent; they hold no better solution.
  if (inc && env->mip->OPTIMALITY_REDUCTIONS != 0 && env->mip->KEEP_CUTOFF_NODES == 0 && !is_error(s)) {
    const double c = mip_cutoff(state->incumbent);
    if (root && mip_bound_at_cutoff(root->bound, c)) mip_node_done(env, state, &root, MIPNODE_AT_CUTOFF);
    if (miptree *t = mip_state_tree(state)) mip_tree_prune(env, t, state, c);
  }
  // A node handed back by a search the gap stopped is open work whether or
  // not the tree can keep it for a later call (a root the cut loop stopped
  // at is not packed, and goes) unless the incumbent cuts it off: the search
  // has not closed it, so the status stays 102 and the best bound stays the
  // node's, not the incumbent's.
  const bool handedback = root && s == VNTMIP_OPTIMAL_TOL && inc &&
                          !mip_bound_at_cutoff(root->bound, mip_cutoff(state->incumbent));
  // A search whose bound reached its incumbent (through a bound carried in
  // from an earlier pass or from the auxiliary root search too, while
  // nodes of its own were still open) has proven the incumbent optimal:
  // none of those nodes can improve on it, so the search leaves none open.
  // A populate phase goes on from them.
  if (s == VNTMIP_OPTIMAL && inc && mip_populate_phase(env) == 0) {
    if (root) mip_node_done(env, state, &root, MIPNODE_DISCARDED);
    if (miptree *t = mip_state_tree(state)) mip_tree_prune(env, t, state, -1e75);
  }
  if (root && !is_error(s)) {
    void *keep = root;
    root = nullptr;
    if (int kst = mip_search_keep_node(env, state, &keep)) s = kst;
  }
  state->nodesleft = mip_tree_open_count(mip_state_tree(state)) + (root ? 1 : 0);
  const int64_t open = std::max<int64_t>(state->nodesleft, handedback ? 1 : 0);
  if (root) mip_node_done(env, state, &root, MIPNODE_DISCARDED);
  st = mip_search_end_status(s, inc, open, mipstat);
  if (!st && s == 0) *mipstat = mip_populate_end_status(env, *mipstat);
  if (st == ERR_SEARCH_NO_MEMORY) {
    // The search ran out of memory: no tree is kept.
    *mipstat = inc ? VNTMIP_FAIL_FEAS_NO_TREE : VNTMIP_FAIL_INFEAS_NO_TREE;
    st = VNTERR_NO_MEMORY;
  }
  // A search that failed is not continued by a later call.
  if (st && state->tree) {
    miptree *t = mip_state_tree(state);
    mip_tree_free(env, &t, state);
    state->tree = nullptr;
  }
  // A search without nodes in files leaves no directory behind.
  mip_nodefile_tidy(mip_state_tree(state));
  if (!st && state->bestbd && open == 0) {
    if (*mipstat == VNTMIP_OPTIMAL || *mipstat == VNTMIP_OPTIMAL_TOL)
      mip_bestbound_set(state->bestbd, 0, mip_incumbent_objective(state->incumbent));
    else if (*mipstat == VNTMIP_INFEASIBLE)
      mip_bestbound_set(state->bestbd, 0, 1e75);
  }
  // The cut counters and the cut summary of the searched problem, then the
  // timing summary of the search.
  cut_summary(env, lp);
  if (env->mip->MIPDISPLAY > 1) mip_runrecord_print_times(env, &state->runrec);
  return st;
}

}  // namespace

int mip_optimize(vntenv *env, vntlp *lp) {
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  if (!prob_is_mip(lp) || !lp->lpdata->ctype) return VNTERR_NOT_MIP;
  // The search, its presolve and its checks read the model in the user's
  // units. A simplex or QP solve of the problem as a continuous one leaves
  // its scaling on the data (the column types given back afterwards), and
  // integrality tested on scaled values, or a reduced problem built from
  // scaled bounds and an unscaled matrix, gave wrong answers: p0033 solved
  // as an LP first ended "optimal" at 3095 (optimum 3089).
  prob_unscale(env, lp);
  // Without an order of its own the problem is solved with the one that
  // VNT_PARAM_MIPORDTYPE asks for, made for this call only.
  mip_generated_order generated(env, lp);
  // Linear models with general constraints, models with a quadratic
  // equality (aggregated away on the linearised copy) and quadratic
  // constraints beside a quadratic objective (moved into a constraint on
  // the copy) go through the copy.
  bool quadratic_equality = false;
  for (int32_t t = 0; lp->qc && t < lp->qc->count && !quadratic_equality; ++t)
    quadratic_equality = lp->qc->records[t]->sense == 'E';
  // So do models whose Q (objective or constraint) is not convex over
  // binary columns only: the copy is made convex with x^2 = x; and
  // quadratic models with indicator constraints, stated on the copy as rows.
  if (((!prob_is_qp(lp) && VNTgetnumqconstrs(env, lp) == 0) || quadratic_equality ||
       mip_quadratic_objective_with_qconstrs(env, lp) || mip_binary_nonconvex(env, lp) ||
       VNTgetnumindconstrs(env, lp) > 0)) {
    int handled = 0;
    const int st = mip_solve_linearized(env, lp, &handled);
    if (handled) return st;
  }
  if (int st = refused_model(env, lp)) return st;
  // A proven result of an unchanged model is not solved again.
  if (lp->mip && lp->mip->state && mip_status_is_final(lp->mip->state->finalstatus)) {
    lp->status = lp->mip->state->finalstatus;
    return 0;
  }
  mip_lazy_settings lazy(env, lp);
  mip_pool_settings poolsettings(env, lp);
  param_override guard(env);
  guard.quiet_presolve();
  guard.epint();
  if (int st = guard.search_strategy()) return st;
  const double start = util_time(env);
  if (mip_check_bounds(env, lp)) {
    lp->status = VNTMIP_INFEASIBLE;
    return 0;
  }
  if (int st = check_int_magnitude(env, lp)) return -st;
  guard.quiet_node_lps();
  int mipstat = 0, poolstale = 0;
  int st = 0;
  env->qcprootundecided = 0;
  st = mip_road_solve(env, lp, start, solve_sequence, &mipstat, &poolstale);
  if (st == VNTERR_SUBPROB_SOLVE && env->qcprootundecided && env->mip->MIQCPSTRAT != 2) {
    // The cone barrier could not decide the root's quadratic relaxation
    // (it proves infeasible and unbounded ones, but a relaxation without
    // interior can stall): the outer approximation decides by linear
    // relaxations.
    env->qcprootundecided = 0;
    const int32_t saved = env->mip->MIQCPSTRAT;
    env->mip->MIQCPSTRAT = 2;
    mipstat = 0, poolstale = 0;
    st = mip_road_solve(env, lp, start, solve_sequence, &mipstat, &poolstale);
    env->mip->MIQCPSTRAT = saved;
  }
  if (!st) st = mip_unscaled_check(env, lp, guard.saved_epint(env), &mipstat);
  lp->status = mipstat;
  st = mip_search_close(env, lp, st, mipstat, poolstale);
  // The user's starts give way to the solutions found (carried-over starts);
  // out of memory, no starts are built and the old ones are dropped.
  if (st == VNTERR_NO_MEMORY) {
    mipstart_free_of(env, lp);
    msg_print(env->warnch, "Warning: MIP starts not constructed because of out-of-memory status.\n");
  } else if (int sst = mipstart_from_solutions(env, lp); sst && !st) {
    st = sst;
  }
  mip_memory_hint(env, lp, st);
  if (!st) st = generated.status;
  return st;
}

extern "C" int VNTmipopt(VNTENVptr env, VNTLPptr lp) {
  return quality_sound_run(env, lp, [&] {
    return opt_entry_run(
        env, lp, OPT_MIPOPT,
        [](vntenv *e, void *p, void *) {
          int st = mip_optimize(e, static_cast<vntlp *>(p));
          if (st > 0) err_report(e, &st);
          return st < 0 ? -st : st;
        },
        nullptr);
  });
}
