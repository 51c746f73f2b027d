// The automatic LP method and the concurrent optimizer.
//
// The concurrent frame makes one child environment per clone, gives each
// its method (dual simplex, barrier with crossover, primal simplex), its
// channels and its clone log, and runs the clones as tasks of the caller's
// thread team. Each clone solves its own copy of the problem; the first
// copy to finish with a basic solution claims the win in the ordered
// section of the parent's team (in tick order in a deterministic team),
// stops the others through the threading package's signal, and the frame
// copies the winner's basis into the user's problem and re-solves it from
// there (no iterations for an optimal basis). The copies are made and freed
// on the calling thread, so the user's problem is only read by one thread.
#include "lp/lpopt_conc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_tempdir.h"
#include "lp/lpopt_starts.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "qp/qp_presolve.h"
#include "simplex/spx_check.h"
#include "simplex/spx_pivot.h"
#include "vanto/vanto.h"

namespace {

// Puts a field back when the scope ends.
template <class T> struct conc_keep {
  T &field;
  T saved;
  explicit conc_keep(T &f) : field(f), saved(f) {}
  ~conc_keep() { field = saved; }
  conc_keep(const conc_keep &) = delete;
  conc_keep &operator=(const conc_keep &) = delete;
};

// Work of one deterministic head start: a clone that is not the dual
// simplex starts this far behind, so the dual wins every race it finishes
// within that margin.
constexpr uint64_t CONC_HANDICAP = 100000000;
constexpr int CONC_STOPPED = ERR_MT_SIGNALLED;

// Columns including the range columns ('R' rows carry one each).
int64_t cols_with_ranges(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  int64_t n = d->ncols;
  if (d->sense)
    for (int32_t i = 0; i < d->nrows; ++i)
      if (d->sense[i] == 'R') ++n;
  return n;
}

// Whether an LP of at least 500 rows (below that the simplex ends in a
// fraction of a second whatever the ties) has every row an equation with
// coefficients of magnitude 1, at least 98 % of the right-hand sides 0 and
// columns that meet at least four rows on average. Each vertex of such a polytope is massively primal
// degenerate (a basis holds about one nonzero value per nonzero right-hand
// side) and the simplex methods pivot through long runs of ties, while the
// barrier's work per iteration is set by the normal matrix, whose size the
// unit entries and the few rows per column keep moderate. A network (columns
// meeting two rows, plus perhaps a bundle row) stays with the simplex,
// which its sparse bases suit. Reads the matrix once; work charged.
bool degenerate_unit_equations(vntenv *env, const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  const int32_t m = d->nrows, n = d->ncols;
  if (m < 500 || n <= 0 || !d->sense || !d->rhs || !d->matcnt) return false;
  int64_t zero = 0;
  for (int32_t i = 0; i < m; ++i) {
    if (d->sense[i] != 'E') {
      env_charge(env, uint64_t(i) + 1);
      return false;
    }
    if (d->rhs[i] == 0.0) ++zero;
  }
  env_charge(env, uint64_t(m));
  if (zero < int64_t(std::ceil(0.98 * double(m)))) return false;
  int64_t nz = 0;
  for (int32_t j = 0; j < n; ++j) nz += d->matcnt[j];
  if (nz < 4 * int64_t(n)) return false;
  int64_t seen = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int64_t beg = d->matbeg[j], end = beg + d->matcnt[j];
    for (int64_t k = beg; k < end; ++k)
      if (std::fabs(d->matval[k]) != 1.0) {
        env_charge(env, uint64_t(n) + uint64_t(seen + (k - beg)) + 1);
        return false;
      }
    seen += end - beg;
  }
  env_charge(env, uint64_t(n) + uint64_t(nz));
  return true;
}

}  // namespace

// ---- automatic method ----

int lpopt_choose_simplex(vntenv *env, vntlp *lp) {
  const genparams *g = env->gen;
  // An advanced basis: primal when it is primal feasible, else dual.
  if (g->ADVIND != 0 && prob_has_basis(lp) && !prob_is_qp(lp)) {
    // The check runs the pivoting preparation, which marks the solution
    // record available as a pivoting result; a record whose values no
    // longer fit the data (a changed right-hand side) must not look valid to
    // the optimizer that follows, so its marks and the status are put back.
    const lpsoln *before = lp->soln;
    const int32_t avail = before ? before->available : 0, smethod = before ? before->method : 0;
    const int32_t status = lp->status;
    int infeas = 0;
    const int st = spx_check_primal_feasible(env, lp, &infeas);
    if (lpsoln *after = lp->soln) {
      after->available = after == before ? avail : 0;
      if (after == before) after->method = smethod;
    }
    lp->status = status;
    if (st != 0) return 2;
    return infeas == SPX_NONE ? 1 : 2;
  }
  // The large working LP of a MIP search whose columns are fixed or cost
  // nothing: primal.
  const lpdata *d = lp->lpdata;
  if (lp->nodelink && d->nrows >= 200000 && d->ncols >= 200000) {
    int method = 1;
    int32_t j = 0;
    for (; j < d->ncols; ++j)
      if (!(d->ub[j] <= d->lb[j] + 1e-10) && !(std::fabs(d->obj[j]) <= 1e-10)) {
        method = 2;
        ++j;
        break;
      }
    env_charge(env, 3 * uint64_t(j) + 1);
    return method;
  }
  return 2;
}

int lpopt_choose_method(vntenv *env, vntlp *lp, int allow_concurrent, int *method) {
  if (!prob_is_valid(lp) || !prob_resolve_fixed(&lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  const genparams *g = env->gen;
  const int code = int(g->LPMETHOD);
  if (code != 0 && !(code == 6 && !allow_concurrent)) {
    *method = code;
    return 0;
  }
  // The barrier with crossover for the degenerate unit equations, unless an
  // advanced basis would start a simplex, the LP is a MIP search's working
  // LP, or the crossover is off (the automatic method ends at a basis). On
  // any thread count: the race's dual clone ties its way through them and
  // its barrier clone (one thread, the standard form) crossed over from a
  // point that left qap15 at the time limit.
  if (!prob_is_qp(lp) && !lp->nodelink && env->bar->BARCROSSALG != -1 && !(g->ADVIND != 0 && prob_has_basis(lp)) &&
      degenerate_unit_equations(env, lp)) {
    *method = 4;
    return 0;
  }
  if (allow_concurrent && thr_count_for(env, THR_USE_GENERAL, nullptr) >= 2 && g->MEMORYEMPHASIS == 0 &&
      std::max<int64_t>(lp->lpdata->nrows, cols_with_ranges(lp)) >= 3000) {
    *method = 6;
    return 0;
  }
  *method = lpopt_choose_simplex(env, lp);
  return 0;
}

// ---- thread plan ----

int conc_thread_count(vntenv *env, int *nclones) {
  const int64_t s = thr_team_spare(env);
  int64_t t = s + 1;
  int64_t n;
  if (thr_deterministic_team(env)) {
    const int64_t b = env->bar->BAR_THREADS;
    if (b > 0)
      t = std::min(t, b + 1);
    else if (t > 2 && env->gen->THREADS == 0)
      t = s;
    n = std::min<int64_t>(t, 2);
  } else {
    n = std::min<int64_t>(t, 3);
  }
  if (nclones) *nclones = int(n);
  return int(t);
}

// ---- the frame ----

namespace {

// The body of conc_optimize_lp inside a thread team, steps after the team.
int conc_frame(vntenv *env, vntlp *lp, int allow_barrier) {
  if (!env_handle_ok(env)) {
    int st = VNTERR_NO_ENVIRONMENT;
    err_report(env, &st);
    return st;
  }
  if (int st = env_push_limits(env)) {
    err_report(env, &st);
    return st;
  }
  genparams *g = env->gen;
  const int32_t saved_threads = int32_t(g->THREADS);
  const int32_t saved_bar_threads = int32_t(env->bar->BAR_THREADS);
  int n = 0;
  const int t = conc_thread_count(env, &n);
  int st = 0;
  int first = 2;
  // The first clone's method: the automatic choice without its concurrent
  // rule.
  {
    conc_keep<decltype(g->LPMETHOD)> method(g->LPMETHOD);
    g->LPMETHOD = 0;
    if (!prob_is_valid(lp) || !prob_resolve_fixed(&lp))
      st = VNTERR_NO_PROBLEM;
    else if ((st = prob_complete(env, lp)) == 0)
      first = lpopt_choose_simplex(env, lp);
  }
  // The caller's workers (a MIP search's) stay untouched by the clones.
  vntenv **kept_workers = env->workers;
  const int32_t kept_nworkers = env->nworkers;
  bool children_made = false;
  vntchannel *ch0[4] = {nullptr, nullptr, nullptr, nullptr};
  if (st == 0 && n < 2) {
    if (prob_is_qp(lp)) {
      // A QP goes to the barrier through the QP presolve, as VNTqpopt's
      // barrier method does; the crossover of a quadratic objective is not
      // built, so the barrier's own solution stands.
      st = qp_barrier_presolved(env, lp, 0);
    } else {
      conc_keep<decltype(g->LPMETHOD)> method(g->LPMETHOD);
      g->LPMETHOD = first;
      st = VNTlpopt(env, lp);
    }
    if (st > 0) st = -st;
  } else if (st == 0) {
    bool barrier = allow_barrier != 0;
    if (env->bar->BARCROSSALG == -1) {
      if (barrier && g->SIMDISPLAY != 0) {
        msg_print(env->warnch, "Warning: concurrent optimization will not use barrier because\n");
        msg_print(env->warnch, "crossover was disabled.\n");
      }
      barrier = false;
    }
    // Without a crossover for a quadratic objective the barrier clone could
    // never end with a basic solution: a QP races the two simplex methods.
    if (prob_is_qp(lp)) barrier = false;
    if (!barrier) n = std::min(n, 2);
    env->workers = nullptr;
    env->nworkers = 0;
    st = mip_child_envs_create(env, n);
    children_made = st == 0;
    vntenv **kids = env->workers;
    for (int i = 0; st == 0 && i < n; ++i)
      if (!env_handle_ok(kids[i])) st = VNTERR_NO_ENVIRONMENT;
    if (st == 0) {
      // User callbacks are called from clone 0 alone; the other clones
      // write to their clone logs only.
      for (int i = 1; i < n; ++i) {
        kids[i]->gen->lpcb.func = nullptr;
        kids[i]->gen->profcb.func = nullptr;
        kids[i]->gen->tuningcb.func = nullptr;
        if (int s2 = param_set_int(kids[i], VNT_PARAM_SCRIND, 0)) st = s2;
      }
      if (st == 0) st = param_set_int(kids[0], VNT_PARAM_SCRIND, int32_t(g->SCRIND));
      vntenv *c0 = kids[0];
      ch0[0] = c0->errch;
      ch0[1] = c0->warnch;
      ch0[2] = c0->resch;
      ch0[3] = c0->logch;
      c0->errch = env->errch;
      c0->warnch = env->warnch;
      c0->resch = env->resch;
      c0->logch = env->logch;
    }
    FILE *plog = nullptr;
    if (st == 0) st = VNTgetlogfile(env, &plog);
    if (st == 0 && (g->CLONELOG == 1 || (g->CLONELOG == 0 && plog))) {
      const char *pname = lp->lpdata->name ? lp->lpdata->name : "";
      for (int i = 1; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "clone%d.log", i);
        FILE *f = std::fopen(name, "a");
        if (!f) continue;
        if (VNTsetlogfile(kids[i], f) != 0) {
          std::fclose(f);
          continue;
        }
        char when[64];
        util_ctime(std::time(nullptr), when, sizeof when);
        msg_print(kids[i]->logch, "\nLog for '%s' Clone_%d (V%s) %s\n", pname, i, VNTversion(kids[i]), when);
      }
    }
    if (st == 0) {
      kids[0]->gen->LPMETHOD = first;
      if (barrier) {
        kids[1]->gen->LPMETHOD = 4;
        kids[1]->bar->BAR_THREADS = std::max(1, t - n + 1);
        if (n == 3) {
          kids[0]->gen->LPMETHOD = 2;
          kids[2]->gen->LPMETHOD = 1;
        }
      } else {
        kids[0]->gen->LPMETHOD = 2;
        kids[1]->gen->LPMETHOD = 1;
      }
      if (g->SIMDISPLAY != 0) {
        msg_print(env->resch, "Parallel mode: %s, using up to %d threads for concurrent optimization.\n",
                  thr_deterministic_team(env) ? "deterministic" : "opportunistic", t);
        thr_note_threads(env, t);
      }
      st = conc_run_clones(env, kids, lp, n);
    }
  }
  env_charge(env, 4 * uint64_t(n) + 2);
  if (children_made) {
    vntenv *c0 = env->workers[0];
    if (ch0[0] || ch0[1] || ch0[2] || ch0[3]) {
      c0->errch = ch0[0];
      c0->warnch = ch0[1];
      c0->resch = ch0[2];
      c0->logch = ch0[3];
    }
    // The children's tick counts stay theirs.
    detclock *own = env->ticks->current;
    env->ticks->current = util_detclock_default();
    mip_child_envs_free(env);
    env->ticks->current = own;
  }
  env->workers = kept_workers;
  env->nworkers = kept_nworkers;
  env->bar->BAR_THREADS = saved_bar_threads;
  g->THREADS = saved_threads;
  err_report(env, &st);
  env_pop_limits(env);
  return st;
}

}  // namespace

int conc_team_entry(vntenv *env, void *data) {
  auto *a = static_cast<conc_args *>(data);
  return conc_frame(env, a->lp, a->allow_barrier);
}

int conc_optimize_lp(vntenv *env, vntlp *lp, int allow_barrier) {
  if (env_is_outermost(env)) {
    conc_args a{lp, allow_barrier};
    const int n = thr_count_for(env, THR_USE_GENERAL, nullptr);
    return thr_run_team(env, &a, conc_team_entry, n, thr_deterministic(env), 0);
  }
  return conc_frame(env, lp, allow_barrier);
}

// ---- the run of the clones ----

namespace {

struct concrun {
  int running = 0;  // clones that have not yet published their team
  int winner = -1;
  int winner_method = -1;
  int winner_stat = -1;
  int copied = 0;
  mutexcond mc{};
  std::vector<mtteam *> teams;  // the team each clone's solve runs in
  mtteam *parent_team = nullptr;
  int n = 0;
};

struct concslot {
  concrun *run;
  vntenv *env;
  vntlp *copy;  // the clone's own copy of the working problem
  int index;
  int status;   // 0, or an error (negative: reported already)
  int solstat;  // the copy's solution status
};

// Solves lp by the method code m: VNTlpopt with the LP method, or for a QP
// VNTqpopt with the QP method.
int solve_with_method(vntenv *env, vntlp *lp, int m) {
  genparams *g = env->gen;
  if (prob_is_qp(lp)) {
    conc_keep<decltype(g->QPMETHOD)> qpm(g->QPMETHOD);
    g->QPMETHOD = m;
    return VNTqpopt(env, lp);
  }
  conc_keep<decltype(g->LPMETHOD)> lpm(g->LPMETHOD);
  g->LPMETHOD = m;
  return VNTlpopt(env, lp);
}

void publish(concslot *s, mtteam *team) {
  concrun *r = s->run;
  pthread_mutex_lock(&r->mc.mutex);
  if (team) r->teams[size_t(s->index)] = team;
  if (--r->running == 0) pthread_cond_broadcast(&r->mc.cond);
  pthread_mutex_unlock(&r->mc.mutex);
}

int conc_clone_task(vntenv *env, void *data) {
  auto *s = static_cast<concslot *>(data);
  concrun *r = s->run;
  genparams *g = env->gen;
  const int m = int(g->LPMETHOD);
  if (thr_deterministic_team(env) && m != 2) env_charge(env, CONC_HANDICAP);
  conc_keep<decltype(env->bar->BARCROSSALG)> cross(env->bar->BARCROSSALG);
  conc_keep<decltype(env->bar->BARALG)> baralg(env->bar->BARALG);
  conc_keep<decltype(g->ADVIND)> advind(g->ADVIND);
  conc_keep<decltype(g->PRIMAL_ZERO_START)> primal_zero_start(g->PRIMAL_ZERO_START);
  conc_keep<decltype(g->LPMETHOD)> method(g->LPMETHOD);
  if (env->bar->BARCROSSALG == 0) env->bar->BARCROSSALG = 1;
  if (env->bar->BARALG == 0) env->bar->BARALG = 3;
  g->ADVIND = 1;
  auto *member = static_cast<mtmember *>(env->member);
  if (!s->copy) {
    publish(s, nullptr);
  } else {
    // A clone that solves from scratch starts its primal simplex with the
    // zero-objective start. A copy that carries start values (the barrier
    // point the concurrent crossover races from) crosses over from them
    // instead: forced, the start would throw the point away in the primal
    // clone and the dual clone's basis in its primal clean-up.
    const bool from_scratch = !prob_has_basis(s->copy) && !prob_has_start_x(s->copy) && !prob_has_start_dual(s->copy);
    if (from_scratch && g->PRIMAL_ZERO_START >= 0 && (m == 1 || m == 2) && g->REDUCE == 3) g->PRIMAL_ZERO_START = 2;
    publish(s, member ? thr_member_team(member) : nullptr);
    int st = solve_with_method(env, s->copy, m);
    if (st != 0) {
      s->status = st == CONC_STOPPED ? CONC_STOPPED : -st;
    } else {
      s->solstat = VNTgetstat(env, s->copy);
      int smethod = 0, type = 0, pfeas = 0, dfeas = 0;
      VNTsolninfo(env, s->copy, &smethod, &type, &pfeas, &dfeas);
      if (type == 1) {
        bool won = false;
        if (thr_lock_ordered(env, r->parent_team) != 0) {
          s->status = CONC_STOPPED;
        } else {
          if (r->winner < 0) {
            r->winner = s->index;
            r->teams[size_t(s->index)] = nullptr;
            won = true;
          }
          thr_unlock_ordered(env, r->parent_team);
        }
        if (won) {
          pthread_mutex_lock(&r->mc.mutex);
          while (r->running > 0) pthread_cond_wait(&r->mc.cond, &r->mc.mutex);
          r->winner_method = m;
          r->winner_stat = s->solstat;
          r->copied = 1;
          pthread_mutex_unlock(&r->mc.mutex);
          // Every clone has published its team: stop them all and wait
          // until each has ended.
          if (member) thr_signal_siblings(env, r->n, r->teams.data());
        }
      }
    }
  }
  if (thr_lock_ordered(env, r->parent_team) == 0) {
    r->teams[size_t(s->index)] = nullptr;
    thr_unlock_ordered(env, r->parent_team);
  }
  env_charge(env, 2);
  return 0;
}

// Re-solves the user's problem from the winner's basis; iteration counts
// of the winner are added to the re-solve's own.
int resolve_from_winner(vntenv *env, vntenv *wenv, vntlp *copy, vntlp *lp, int wstat) {
  int st = lpopt_copy_start(env, copy, lp);
  if (st != 0) {
    const lpdata *d = lp->lpdata;
    std::vector<int> cstat(size_t(std::max(d->ncols, 1))), rstat(size_t(std::max(d->nrows, 1)));
    st = VNTgetbase(wenv, copy, cstat.data(), rstat.data());
    if (st == 0) st = VNTcopybase(env, lp, cstat.data(), rstat.data());
    if (st != 0) return -st;
  }
  genparams *g = env->gen;
  const int wm = VNTgetmethod(wenv, copy);
  conc_keep<decltype(g->ITLIM)> itlim(g->ITLIM);
  conc_keep<decltype(g->LPMETHOD)> method(g->LPMETHOD);
  conc_keep<decltype(g->ADVIND)> advind(g->ADVIND);
  const bool solved = wstat >= 1 && wstat <= 5;
  // The clones' solves of a QP factored Q for their convexity tests, and
  // clone 0 reported that factor in the user's log; the re-solve factors
  // the same Q once more, unreported.
  conc_keep<decltype(env->bar->BARDISPLAY)> bardisplay(env->bar->BARDISPLAY);
  if (prob_is_qp(lp)) env->bar->BARDISPLAY = 0;
  g->ITLIM = solved ? 9223372036800000000LL : 0;
  g->ADVIND = 1;
  g->LPMETHOD = wm == 2 ? 2 : 1;
  if (g->LU_ABORT_CHECKS == 0) g->LU_ABORT_CHECKS = -1;
  lpsoln before{};
  if (copy->soln) before = *copy->soln;
  st = solve_with_method(env, lp, int(g->LPMETHOD));
  if (st != 0) return -st;
  if (!solved && lp->status == VNT_STAT_ABORT_IT_LIM) lp->status = wstat;
  if (lpsoln *so = lp->soln) {
    so->itcnt += before.itcnt;
    so->phase1cnt += before.phase1cnt;
    so->itcnt2 += before.itcnt2;
    so->baritcnt += before.baritcnt;
    so->crossppush += before.crossppush;
    so->crosspexch += before.crosspexch;
    so->crossdpush += before.crossdpush;
    so->crossdexch += before.crossdexch;
  }
  return 0;
}

}  // namespace

int conc_run_clones(vntenv *env, vntenv **children, vntlp *lp, int n) {
  if (int st = env_check_handles(env, lp)) return st;
  int64_t budget = thr_team_spare(env) + 1;
  int autos = 0;
  for (int i = 0; i < n; ++i) {
    if (int st = env_check_handles(children[i], lp)) return st;
    const int m = int(children[i]->gen->LPMETHOD);
    if (m >= 0 && m <= 3) {
      budget -= 1;
    } else if (children[i]->bar->BAR_THREADS <= 0) {
      budget -= 1;
      ++autos;
    } else {
      budget -= children[i]->bar->BAR_THREADS;
    }
  }
  if (budget < 0) return VNTERR_TOO_MANY_THREADS;
  if (!prob_is_valid(lp) || !prob_resolve_fixed(&lp)) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  genparams *g = env->gen;
  conc_keep<decltype(g->ADVIND)> advind(g->ADVIND);
  conc_keep<decltype(g->PRESOLVE_MESSAGES)> presolve_messages(g->PRESOLVE_MESSAGES);
  conc_keep<decltype(g->LU_ABORT_CHECKS)> lu_abort_checks(g->LU_ABORT_CHECKS);
  if (g->SIMDISPLAY == 0) g->PRESOLVE_MESSAGES = 0;
  const bool advstart = g->ADVIND != 0 && (prob_has_basis(lp) || prob_has_start_dual(lp));
  // Inconsistent bounds: the primal simplex alone.
  {
    const lpdata *d = lp->lpdata;
    for (int32_t j = 0; j < d->ncols; ++j)
      if (d->lb[j] > d->ub[j] + g->EPRHS) {
        int st = VNTprimopt(env, lp);
        return st ? -st : 0;
      }
  }
  concrun run;
  run.running = n;
  run.n = n;
  run.teams.assign(size_t(n), nullptr);
  if (int st = thr_mutex_cond_init(&run.mc)) return st;
  auto *member = static_cast<mtmember *>(env->member);
  run.parent_team = member ? thr_member_team(member) : nullptr;
  std::vector<concslot> slots(static_cast<size_t>(n));
  std::vector<mtteam *> handles(static_cast<size_t>(n), nullptr);
  // The copies, made here so that the user's problem is read by this
  // thread alone.
  for (int i = 0; i < n; ++i) {
    concslot &s = slots[size_t(i)];
    s = concslot{&run, children[i], nullptr, i, 0, lp->status};
    int st = 0;
    s.copy = VNTcloneprob(children[i], lp, &st);
    if (!s.copy) {
      s.status = -(st ? st : VNTERR_NO_MEMORY);
      continue;
    }
    if (lp->nodelink) {
      auto *link = static_cast<nodelinkrec *>(mem_calloc(1, sizeof(nodelinkrec)));
      if (link) {
        *link = *lp->nodelink;
        s.copy->nodelink = link;
      } else {
        s.status = VNTERR_NO_MEMORY;
      }
    }
    if (s.status == 0 && advstart && lp->basis) {
      if (int cs = lpopt_copy_start(children[i], lp, s.copy)) s.status = cs;
    }
    if (s.status != 0) VNTfreeprob(children[i], &s.copy);
  }
  detclock *own = env->ticks->current;
  env->ticks->current = util_detclock_default();
  thr_team_enter(env);
  int started_autos = 0;
  for (int i = 0; i < n; ++i) {
    const int m = int(children[i]->gen->LPMETHOD);
    int threads = 1;
    if (m < 0 || m > 3) {
      threads = int(children[i]->bar->BAR_THREADS);
      if (threads <= 0) {
        threads = int(budget / std::max(1, autos - started_autos)) + 1;
        ++started_autos;
      }
    }
    const int st = thr_spawn_task(env, conc_clone_task, children[i], &slots[size_t(i)], threads, 0, i == n - 1,
                                  &handles[size_t(i)]);
    if (st != 0) {
      // The clones not started never publish.
      slots[size_t(i)].status = st;
      pthread_mutex_lock(&run.mc.mutex);
      run.running -= n - i;
      if (run.running <= 0) {
        run.running = 0;
        pthread_cond_broadcast(&run.mc.cond);
      }
      pthread_mutex_unlock(&run.mc.mutex);
      break;
    }
  }
  thr_team_leave(env);
  for (int i = 0; i < n; ++i) {
    thr_wait_task(env, handles[size_t(i)]);
    handles[size_t(i)] = nullptr;
  }
  // Combine: success or a real error outranks a stopped clone.
  int st = slots[0].status;
  int solstat = slots[0].solstat;
  for (int i = 1; i < n; ++i) {
    if (st == 0) break;
    const int cs = slots[size_t(i)].status;
    if (cs == CONC_STOPPED && st != CONC_STOPPED) continue;
    st = cs;
    solstat = slots[size_t(i)].solstat;
  }
  if (st == CONC_STOPPED) st = -CONC_STOPPED;
  lp->status = solstat;
  if (lp->soln) {
    lp->soln->pfeas = 0;
    lp->soln->dfeas = 0;
  }
  env->ticks->current = own;
  const int w = run.winner;
  if (st == 0 && run.copied && w >= 0) {
    st = resolve_from_winner(env, children[w], slots[size_t(w)].copy, lp, run.winner_stat);
  } else if (st == 0) {
    // No clone ended with a basic solution: the dual simplex decides.
    st = VNTdualopt(env, lp);
    if (st) st = -st;
  }
  if (st == 0 && run.copied && g->SIMDISPLAY != 0 && run.winner_stat >= 1 && run.winner_stat <= 5) {
    const char *head = "\nDual simplex";
    switch (run.winner_method) {
      case 1: head = "\nPrimal simplex"; break;
      case 4: head = "\nBarrier"; break;
      case 0: head = VNTgetmethod(env, lp) == 1 ? "\nPrimal simplex" : "\nDual simplex"; break;
      default: break;
    }
    for (int i = 0; i < n; ++i) {
      vntchannel *ch = i == 0 ? env->resch : children[i]->resch;
      msg_print(ch, "%s solved model.\n\n", head);
    }
  }
  // The copies are the clones' records: what freeing them costs depends on
  // how far a stopped clone got (a presolved problem kept with its copy or
  // not), so it is charged to the dummy clock, as the clones' own work is.
  env->ticks->current = util_detclock_default();
  for (int i = 0; i < n; ++i)
    if (slots[size_t(i)].copy) VNTfreeprob(children[i], &slots[size_t(i)].copy);
  env->ticks->current = own;
  thr_mutex_cond_destroy(&run.mc);
  mem_thread_cache_release();
  return st;
}
