// Evaluation of MIP starts before the search and the carried-over starts
// after it.
//
// Each start is treated by its effort level: level 1 checks a complete start
// (an incomplete one is first completed by bound propagation), levels 2 to 4
// fix the start's integer values and solve what remains as a sub-MIP: on a
// linear MIP the heuristics' start repair (the neighbourhood sub-MIP over
// the problem's node LP, with the integrality and feasibility tolerances of
// the search and the sub-MIP's values kept exactly), otherwise a nested
// VNTmipopt on a clone of the problem, run on a child environment with its
// own quiet settings. A level-4 start that gives no solution is kept for
// repair: its values go to the repair list of the solver state, a dense
// vector per start, which the repair heuristic of the root reads.
//
// On the presolve road the starts are evaluated on the user's problem
// before presolve; the search of the reduced problem then takes their
// incumbent and repair list crushed into its columns (the hand-over).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "genc/mipext_check.h"
#include "heur/heur_submip.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lazy.h"
#include "mip/mip_pool.h"
#include "mip/mip_sos.h"
#include "mip/mip_start.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mip/mip_usercb.h"
#include "mippre/mippre_propagate.h"
#include "mipsearch/search_starteval.h"
#include "presolve/pre_crush.h"
#include "presolve/pre_values.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

constexpr double kNone = 1e75;
constexpr double kTwoM51 = 4.440892098500626e-16;  // 2^-51

bool stop_status(int s) {
  return s == VNTMIP_OPTIMAL || s == VNTMIP_OPTIMAL_TOL || s == VNTMIP_SOL_LIM || s == VNTMIP_TIME_LIM_FEAS ||
         s == VNTMIP_TIME_LIM_INFEAS || (s >= VNTMIP_MEM_LIM_FEAS && s <= VNTMIP_ABORT_INFEAS) ||
         (s >= VNTMIP_POPULATESOL_LIM && s <= VNTMIP_DETTIME_LIM_INFEAS);
}

// The objective of x in minimisation form, with the quadratic part of a
// MIQP.
double min_objective(const vntlp *lp, const double *x) {
  const double z = pre_objective_from_x(lp, x, nullptr);
  return lp->lpdata->objsen < 0 ? -z : z;
}

// Whether x (one value per column) is a feasible solution of lp: 0 with
// *feasible set, or an error.
int check_solution(vntenv *env, const vntlp *lp, const double *x, int *feasible) {
  return mipext_check_solution(env, lp, lp->lpdata->ctype, lp->lpdata->sos, nullptr, nullptr, x, feasible);
}

std::string objective_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, std::fabs(v) < 1e7 ? "%.4f.\n" : "%.4e.\n", v);
  return buf;
}

// Completes a partial start by propagation: every column whose propagated
// bounds close within 1e-10 enters with its lower bound. The problem's
// bounds are put back whatever happens; a failed or infeasible propagation
// leaves the start as it was.
void complete_by_propagation(vntenv *env, vntlp *lp, std::vector<int32_t> &idx, std::vector<double> &val,
                             int32_t &cnt) {
  lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  std::vector<double> lb(d->lb, d->lb + n), ub(d->ub, d->ub + n), plb(static_cast<size_t>(n)),
      pub(static_cast<size_t>(n));
  for (int32_t k = 0; k < cnt; ++k) {
    const double v = val[size_t(k)];
    if (std::fabs(v) >= 1e19) continue;
    lb[size_t(idx[size_t(k)])] = v;
    ub[size_t(idx[size_t(k)])] = v;
  }
  double *olb = d->lb, *oub = d->ub;
  d->lb = lb.data();
  d->ub = ub.data();
  const int st = mippre_propagate_problem_bounds(env, lp, plb.data(), pub.data(), nullptr);
  d->lb = olb;
  d->ub = oub;
  if (st) return;
  cnt = 0;
  for (int32_t j = 0; j < n; ++j)
    if (pub[size_t(j)] - plb[size_t(j)] < 1e-10) {
      idx[size_t(cnt)] = j;
      val[size_t(cnt)] = plb[size_t(j)];
      ++cnt;
    }
}

// The bounds of one attempt of the fixed solve: the start's integer values
// fixed. Returns the number of columns fixed.
int32_t fix_bounds(vntenv *env, const lpdata *d, const char *types, const int32_t *idx, const double *val, int32_t cnt,
                   bool retry, std::vector<double> &lb, std::vector<double> &ub) {
  const double tol = env->gen->EPRHS;
  const double t = std::max(env->mip->EPINT, kTwoM51);
  lb.assign(d->lb, d->lb + d->ncols);
  ub.assign(d->ub, d->ub + d->ncols);
  int32_t fixed = 0;
  for (int32_t k = 0; k < cnt; ++k) {
    const int32_t c = idx[k];
    const double v = val[k];
    if (std::fabs(v) >= 1e19 || c < 0 || c >= d->ncols) continue;
    const double l = d->lb[c], u = d->ub[c];
    double w = v;
    if (v < l - tol || v > u + tol) {
      if (!retry) continue;
      w = v < l - tol ? l : u;
    }
    const char ty = types[c];
    if (ty == 'B' || ty == 'I') {
      const double kf = std::floor(w + 1e-10);
      const double f = w - std::floor(w + t);
      if (w - kf < 1e-10) {
        lb[size_t(c)] = ub[size_t(c)] = kf;
      } else if (retry && (f <= t || f <= (std::fabs(w) + 1) * kTwoM51)) {
        lb[size_t(c)] = ub[size_t(c)] = w;
      } else {
        continue;
      }
      ++fixed;
    } else if (ty == 'c') {
      if (std::fabs(w) < 1e-10)
        lb[size_t(c)] = ub[size_t(c)] = 0;
      else if (retry && std::fabs(w) < t)
        lb[size_t(c)] = ub[size_t(c)] = w;
      else
        continue;
      ++fixed;
    }
  }
  return fixed;
}

// One sub-MIP of the fixed solve: a clone of lp with the bounds lb/ub,
// solved by VNTmipopt on a child environment. found and *z (minimisation
// form) describe its best solution, x its values.
int solve_submip(vntenv *env, vntlp *lp, const std::vector<double> &lb, const std::vector<double> &ub, int *substat,
                 bool *found, double *z, std::vector<double> &x) {
  *found = false;
  *substat = 0;
  int st = 0;
  vntenv *child = env_clone_child(env, &st);
  if (!child) return st ? st : VNTERR_NO_MEMORY;
  child->mip->MIPDISPLAY = 0;
  child->gen->SIMDISPLAY = 0;
  // Under a lazy-constraint callback the point must reach a node LP, where
  // the callback judges it: presolve would settle the fixed problem alone.
  if (mip_lazy_callback_installed(env)) child->gen->PREIND = 0;
  vntlp *sub = VNTcloneprob(child, lp, &st);
  if (sub) {
    const int32_t n = lp->lpdata->ncols;
    std::vector<int32_t> all(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) all[size_t(j)] = j;
    std::vector<char> lo(size_t(n), 'L'), up(size_t(n), 'U');
    if (!(st = VNTchgbds(child, sub, n, all.data(), lo.data(), lb.data())))
      st = VNTchgbds(child, sub, n, all.data(), up.data(), ub.data());
    if (!st) st = VNTmipopt(child, sub);
    if (!st) {
      *substat = VNTgetstat(child, sub);
      double obj = 0;
      x.resize(size_t(n));
      // Only a sub-MIP with an incumbent is asked for its values: the
      // queries of one without would write 1217 on the error channel,
      // which the child shares with the user's environment, while a start
      // that yields no solution is no error.
      if (n > 0 && mip_problem_has_incumbent(sub) && VNTgetobjval(child, sub, &obj) == 0 &&
          VNTgetx(child, sub, x.data(), 0, n - 1) == 0) {
        *found = true;
        *z = min_objective(lp, x.data());
      }
    }
    VNTfreeprob(child, &sub);
  }
  VNTfreeparenv(env, &child);
  return st;
}

// Whether the fixed solve of lp's starts runs as the heuristics' start
// repair (the neighbourhood sub-MIP over lp's node LP, whose point is
// offered to lp's incumbent store directly): on linear MIPs whose search
// has no lazy constraints and calls no lazy or incumbent callback. The
// neighbourhood keeps only the model's rows and linear parts; the others
// are solved by a nested MIP optimization on a clone, which enforces
// everything the problem holds.
bool repair_road(const vntenv *env, vntlp *lp, bool lazy) {
  if (lazy) return false;
  const param_cbslot *cb = env->mip->controlcb;
  if (cb[PARAM_CB_LAZY].func || cb[PARAM_CB_INCUMBENT].func) return false;
  return !prob_is_qp(lp) && VNTgetnumqconstrs(env, lp) == 0;
}

// The fixed solve of levels 2 to 4: at most two attempts, the second
// clamping out-of-bound values and fixing values within the tolerance; it
// runs only when the first found nothing, the sub-MIP did not prove the
// neighbourhood empty, and it fixes differently. On the repair road *offered
// tells that the solution found is in the incumbent store already.
int solve_fixed(vntenv *env, vntlp *lp, const char *types, const int32_t *idx, const double *val, int32_t cnt,
                int level, bool repair, bool *found, bool *offered, double *z, std::vector<double> &x, int *stop) {
  *found = false;
  *offered = false;
  *z = kNone;
  const lpdata *d = lp->lpdata;
  int32_t nint = 0;
  for (int32_t j = 0; j < d->ncols; ++j) nint += types[j] == 'B' || types[j] == 'I' || types[j] == 'c';
  std::vector<double> lb, ub, prevlb, prevub;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int32_t fixed = fix_bounds(env, d, types, idx, val, cnt, attempt == 1, lb, ub);
    if (level == 2 && fixed < nint) {
      if (attempt == 0) {
        prevlb = lb, prevub = ub;
        continue;
      }
      return 0;
    }
    if (attempt == 1 && lb == prevlb && ub == prevub) return 0;
    int substat = 0;
    if (repair) {
      // The sub-MIP's own limits are the neighbourhood's (a solution limit
      // of one more solution per pass): only the status of the call, a stop
      // after an accepted solution, ends the evaluation.
      prevlb = lb, prevub = ub;
      int accepted = 0;
      const int st = heur_start_submip(env, lp, lb.data(), ub.data(), &accepted, z, &substat);
      *found = *offered = accepted != 0;
      if (!*found) *z = kNone;
      if (stop_status(st)) {
        *stop = st;
        return 0;
      }
      if (st) return st;
      if (*found || substat == VNTMIP_OPTIMAL || substat == VNTMIP_OPTIMAL_INFEAS) return 0;
      continue;
    }
    if (int st = solve_submip(env, lp, lb, ub, &substat, found, z, x)) return st;
    if (stop_status(substat) && substat != VNTMIP_OPTIMAL && substat != VNTMIP_OPTIMAL_TOL) {
      *stop = substat;
      return 0;
    }
    if (*found) return 0;
    prevlb = lb, prevub = ub;
  }
  return 0;
}

}  // namespace

bool mipstart_stop_ends(const vntenv *env, const vntlp *lp) {
  const mipstartset *s = mipstart_store(lp);
  if (s && s->evalonly) return true;
  return !(env->mip->POLISHTIME > 0 || mip_polish_requested(env));
}

int mipstart_evaluate(vntenv *env, vntlp *lp, bool resume, double, int *stop) {
  *stop = 0;
  mipstart_free_retained(lp, env_clock(env));
  mipstartset *s = mipstart_store(lp);
  if (!s || s->count == 0 || !lp->mip || !lp->mip->state || !lp->mip->state->incumbent) return 0;
  // An advanced start of 0 ignores the starts, except in the second phase of
  // populate.
  if (env->gen->ADVIND == 0 && !(lp->poolfilters && lp->poolfilters->popstep == 2)) return 0;
  // A search that continues has evaluated the carried-over starts already.
  if (resume && !s->evalonly && std::all_of(s->effort, s->effort + s->count, [](int32_t e) { return e == -1; }))
    return 0;
  mipstate *state = lp->mip->state;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  const int display = env->mip->MIPDISPLAY;
  // The lazy constraints are the user's problem's (the search on a reduced
  // problem holds them in its pool, not in its own set).
  vntlp *user = mip_usercb_user_problem(env);
  // A lazy-constraint callback judges only points of a search: its starts
  // are solved as fixed problems too, by a search that calls it.
  const bool lazy = VNTEgetnumlazyconstraints(env, lp) > 0 || s->lazyrows ||
                    (user && user != lp && VNTEgetnumlazyconstraints(env, user) > 0) ||
                    mip_lazy_callback_installed(env);
  const bool repair = repair_road(env, lp, lazy);
  // Working copy of the types: continuous SOS members count as integer-like.
  std::vector<char> types(size_t(n > 0 ? n : 1), 'C');
  if (d->ctype) std::memcpy(types.data(), d->ctype, size_t(n));
  if (d->sos) mipdata_mark_sos_members(types.data(), d->sos);

  std::vector<int32_t> idx(size_t(n > 0 ? n : 1));
  std::vector<double> val(size_t(n > 0 ? n : 1)), x(size_t(n > 0 ? n : 1));
  std::vector<int32_t> keep(size_t(s->count), 0);  // kept for repair
  double best = kNone, checkmin = kNone, solvemin = kNone;
  int32_t bestj = -1, provided = 0, evaluated = 0, retained = 0;
  bool lazywarned = false;
  const double sense = d->objsen < 0 ? -1.0 : 1.0;
  // The point in x, of objective z, offered to the incumbent store and pool;
  // judged when a search that called the lazy-constraint callback found it.
  auto offer = [&](double z, bool judged, int *accepted) {
    mipoffer o{};
    o.lp = lp;
    o.pool = mip_pool_sink(state);
    o.slot = state->incslot;
    o.obj = z;
    o.x = x.data();
    o.source = 1;
    o.enforced = judged ? 1 : 0;
    return mip_incumbent_offer(state->incumbent, env, o, accepted);
  };

  // The solution limit counts the incumbents the store took (as the node
  // loop does, at least the starts' own): reached by a start, the
  // optimization ends here with 104.
  int64_t taken = 0;
  auto limit_stop = [&]() {
    ++taken;
    const int64_t lim = env->mip->INTSOLLIM;
    const int64_t counted = std::max(taken, state->stats ? int64_t(state->stats->incumbents) : int64_t(0));
    return lim > 0 && counted >= lim ? VNTMIP_SOL_LIM : 0;
  };
  for (int32_t j = 0; j < s->count && *stop == 0; ++j) {
    if (resume && s->effort[j] == -1) continue;
    ++evaluated;
    int level = s->effort[j];
    if (level == -1 || level == 0) level = j == 0 ? 4 : 1;
    if (lazy && level == 1) {
      level = 2;
      if (!lazywarned)
        msg_print(env->warnch,
                  "Warning: Effort level 'CheckFeas' is incompatible with lazy constraints.\n"
                  "         Effort level increased to 'SolveFixed'.\n");
      lazywarned = true;
    }
    int32_t cnt = s->nz[j];
    std::memcpy(idx.data(), s->idx[j], size_t(cnt) * sizeof(int32_t));
    std::memcpy(val.data(), s->val[j], size_t(cnt) * sizeof(double));
    if (cnt < n) complete_by_propagation(env, lp, idx, val, cnt);

    double z = kNone;
    bool gave = false;
    if (level == 1) {
      bool complete = cnt >= n;
      for (int32_t k = 0; complete && k < cnt; ++k) complete = std::fabs(val[size_t(k)]) < 1e19;
      if (complete) {
        for (int32_t k = 0; k < cnt; ++k) x[size_t(idx[size_t(k)])] = val[size_t(k)];
        int feasible = 0;
        if (int st = check_solution(env, lp, x.data(), &feasible)) return st;
        if (feasible) {
          z = min_objective(lp, x.data());
          int accepted = 0;
          if (int st = offer(z, false, &accepted)) return st;
          gave = accepted && z < solvemin;
          if (accepted) *stop = limit_stop();
        }
      }
      checkmin = std::min(checkmin, z);
    } else {
      bool found = false, offered = false;
      if (int st = solve_fixed(env, lp, types.data(), idx.data(), val.data(), cnt, level, repair, &found, &offered, &z,
                               x, stop))
        return st;
      if (found) {
        int accepted = offered ? 1 : 0;
        // (The fixed solve is a search with the environment's callbacks:
        // under a lazy-constraint callback it judged the point.)
        if (!offered)
          if (int st = offer(z, mip_lazy_callback_installed(env), &accepted)) return st;
        gave = z < checkmin;
        if (accepted && *stop == 0) *stop = limit_stop();
      }
      solvemin = std::min(solvemin, z);
      if (!gave && level == 4) {
        keep[size_t(j)] = 1;
        ++retained;
      }
    }
    if (gave) {
      if (display >= 3)
        msg_print(env->resch, "MIP start '%s' defined solution with objective %s", mipstart_name(env, lp, j).c_str(),
                  objective_text(sense * z).c_str());
      if (bestj < 0 || z < best) {
        best = z;
        bestj = j;
      }
      ++provided;
    }
  }
  if (display >= 1) {
    if (provided > 0) {
      msg_print(env->resch, "%d of %d MIP starts provided solutions.\n", int(provided), int(s->count));
      msg_print(env->resch, "MIP start '%s' defined initial solution with objective %s",
                mipstart_name(env, lp, bestj).c_str(), objective_text(sense * best).c_str());
    } else if (evaluated > 0) {
      msg_print(env->warnch, "Warning:  No solution found from %d MIP starts.\n", int(s->count));
    }
  }
  if (retained > 0 && display != 0) {
    if (retained == 1)
      msg_print(env->resch, "Retaining values of one MIP start for possible repair.\n");
    else
      msg_print(env->resch, "Retaining values of %d MIP starts for possible repair.\n", int(retained));
  }
  if (int st = mipstart_retain_flagged(env, lp, retained, keep.data())) return st;
  if (*stop == 0 && s->evalonly) *stop = provided > 0 ? VNTMIP_SOL_LIM : VNTMIP_INFEASIBLE;
  return 0;
}

int mipstart_crush_retained(vntenv *env, vntlp *from, vntlp *to) {
  if (!from->mip || !from->mip->state || !to->mip || !to->mip->state) return 0;
  const mipstate *fs = from->mip->state;
  mipstate *ts = to->mip->state;
  mipstart_free_retained(to, env_clock(env));
  if (fs->nstartvecs <= 0) return 0;
  ts->startvecs = static_cast<double **>(mem_calloc(size_t(fs->nstartvecs), sizeof(double *)));
  if (!ts->startvecs) return VNTERR_NO_MEMORY;
  const int32_t rn = to->lpdata->ncols;
  for (int32_t i = 0; i < fs->nstartvecs; ++i) {
    double *v = static_cast<double *>(mem_calloc(size_t(rn > 0 ? rn : 1), sizeof(double)));
    if (!v) {
      mipstart_free_retained(to, env_clock(env));
      return VNTERR_NO_MEMORY;
    }
    // A vector that cannot be mapped is dropped. The internal crush also
    // maps into the cone form of quadratic constraints (the cone columns
    // computed from the vector).
    if (pre_crush_point(env, from, fs->startvecs[i], v) != 0) {
      mem_free(&v);
      continue;
    }
    ts->startvecs[ts->nstartvecs++] = v;
  }
  return 0;
}

int mip_incumbent_transfer(vntenv *env, vntlp *from, vntlp *to) {
  if (!from->mip || !from->mip->state || !to->mip || !to->mip->state || !to->mip->state->incumbent) return 0;
  incumbentstore *src = from->mip->state->incumbent;
  incumbentstore *dst = to->mip->state->incumbent;
  const int32_t n = from->lpdata->ncols, rn = to->lpdata->ncols;
  std::vector<double> x(size_t(n > 0 ? n : 1)), rx(size_t(rn > 0 ? rn : 1));
  // A point goes over only when it is a solution of the reduced problem
  // too: reductions that argue from optimality may have cut it off, and
  // mapped back it would no longer be the point that was checked.
  auto offer = [&](int64_t nodenum) -> int {
    int feasible = 0;
    if (pre_crush_point(env, from, x.data(), rx.data()) != 0) return 0;
    if (int st = check_solution(env, to, rx.data(), &feasible)) return st;
    if (!feasible) return 0;
    mipoffer o{};
    o.lp = to;
    o.obj = min_objective(to, rx.data());
    o.x = rx.data();
    o.nodenum = nodenum;
    o.source = 1;
    // With a lazy-constraint callback the store of from took only points
    // that a search calling it found (see mipstart_evaluate): judged.
    o.enforced = mip_lazy_callback_installed(env) ? 1 : 0;
    int accepted = 0;
    return mip_incumbent_offer(dst, env, o, &accepted);
  };
  // The former incumbents from the worst, so that each better one pushes
  // the one before into the target's list of former incumbents; then the
  // incumbent, which keeps the number of the node that found it.
  for (int32_t i = mip_incumbent_num_extra(src) - 1; i >= 0; --i) {
    double z = 0;
    if (mip_incumbent_get_extra(src, i, x.data(), &z, env_clock(env)) != 0) continue;
    if (int st = offer(0)) return st;
  }
  if (mip_problem_has_incumbent(from) && mip_incumbent_has_x(src)) {
    if (int st = mip_incumbent_copy_x(src, x.data(), env_clock(env))) return st;
    if (int st = offer(mip_incumbent_node_number(src))) return st;
  }
  return 0;
}

int mipstart_hand_over(vntenv *env, vntlp *from, vntlp *to) {
  if (!from->mip || !from->mip->state || !to->mip || !to->mip->state || !to->mip->state->incumbent) return 0;
  if (int st = mip_incumbent_transfer(env, from, to)) return st;
  return mipstart_crush_retained(env, from, to);
}

void mipstart_free_retained(vntlp *lp, detclock *clock) {
  if (!lp || !lp->mip || !lp->mip->state) return;
  mipstate *st = lp->mip->state;
  for (int32_t i = 0; i < st->nstartvecs; ++i) mem_free(&st->startvecs[i]);
  detclock_charge(clock, uint64_t(st->nstartvecs) + 1);
  mem_free(&st->startvecs);
  st->nstartvecs = 0;
}

int mipstart_retain_flagged(vntenv *env, vntlp *lp, int32_t flagged, const int32_t *flags) {
  mipstart_free_retained(lp, env_clock(env));
  const mipstartset *s = mipstart_store(lp);
  if (flagged <= 0 || !s || !lp->mip->state) return 0;
  mipstate *st = lp->mip->state;
  const int32_t n = lp->lpdata->ncols;
  st->startvecs = static_cast<double **>(mem_calloc(size_t(flagged), sizeof(double *)));
  if (!st->startvecs) return 0;  // vectors are kept while memory lasts
  for (int32_t j = 0; j < s->count && st->nstartvecs < flagged; ++j) {
    if (!flags[j]) continue;
    double *v = static_cast<double *>(mem_calloc(size_t(n > 0 ? n : 1), sizeof(double)));
    if (!v) break;
    for (int32_t k = 0; k < s->nz[j]; ++k) v[s->idx[j][k]] = s->val[j][k];
    st->startvecs[st->nstartvecs++] = v;
    detclock_charge(env_clock(env), uint64_t(n) + 2 * uint64_t(s->nz[j]) + 1);
  }
  return 0;
}

int mipstart_from_solutions(vntenv *env, vntlp *lp) {
  mipstartset *old = mipstart_store(lp);
  if (old && old->evalonly) return 0;
  mipstart_free_of(env, lp);
  if (!lp->mip) return 0;
  const int32_t n = lp->lpdata->ncols;
  const solnpool *pool = lp->pool;
  const int32_t npool = pool && pool->ncols == n ? pool_num_solutions(pool) : 0;
  std::vector<double> inc;
  if (npool == 0) {
    if (!mip_problem_has_incumbent(lp) || !mip_incumbent_has_x(lp->mip->state->incumbent)) return 0;
    inc.resize(size_t(n > 0 ? n : 1));
    if (int st = mip_incumbent_copy_x(lp->mip->state->incumbent, inc.data(), env_clock(env))) return st;
  }
  const int32_t m = npool > 0 ? npool : 1;
  std::vector<int64_t> beg(static_cast<size_t>(m));
  std::vector<int32_t> ind(size_t(m) * size_t(n > 0 ? n : 1));
  std::vector<double> val(ind.size());
  for (int32_t k = 0; k < m; ++k) {
    beg[size_t(k)] = int64_t(k) * n;
    const double *src = npool > 0 ? pool->sols[k] : inc.data();
    for (int32_t j = 0; j < n; ++j) {
      ind[size_t(k) * size_t(n) + size_t(j)] = j;
      val[size_t(k) * size_t(n) + size_t(j)] = src[j];
    }
  }
  if (int st = mipstart_add_core(env, lp, m, int64_t(m) * n, beg.data(), ind.data(), val.data(), nullptr, nullptr))
    return st;
  mipstartset *s = mipstart_store(lp);
  for (int32_t k = 0; k < m; ++k) s->effort[k] = -1;
  return 0;
}
