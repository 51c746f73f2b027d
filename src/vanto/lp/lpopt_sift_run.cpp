// The sifting loop: one run on a sifting record. Each pass lets the step
// price the columns outside the working problem against its duals, moves
// columns in and out, and solves the working problem again; a phase 1 that
// relaxes the artificial columns takes over while the working problem is
// infeasible. At the end the working basis is handed to the sifted problem
// and evaluated there.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "lp/lpopt_sift.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

namespace {

int pos(int st) { return st < 0 ? -st : st; }

// Reported failures of the API calls travel negated.
int api(int st) { return st > 0 ? -st : st; }

bool has_soln(const vntlp *lp) { return lp && prob_has_solution(lp); }

int soln_type(vntenv *env, vntlp *lp, int *pf, int *df) {
  int type = VNT_NO_SOLN;
  VNTsolninfo(env, lp, nullptr, &type, pf, df);
  return type;
}

// Algorithm 1, step 5: the outcome of a working status.
int classify(siftstate *s, int ws) {
  vntenv *env = s->env;
  switch (ws) {
    case VNT_STAT_OPTIMAL:
    case VNT_STAT_OPTIMAL_INFEAS: return SIFT_SOLVED;
    case VNT_STAT_UNBOUNDED: return SIFT_UNBOUNDED;
    case VNT_STAT_INFEASIBLE: return SIFT_INFEASIBLE;
    case VNT_STAT_NUM_BEST: {
      int pf = 0, df = 0;
      soln_type(env, s->work, &pf, &df);
      return pf && df ? SIFT_SOLVED : pf ? SIFT_UNBOUNDED : df ? SIFT_INFEASIBLE : SIFT_STOP;
    }
    case VNT_STAT_ABORT_TIME_LIM:
    case VNT_STAT_ABORT_DETTIME_LIM: return SIFT_STOP;
    case VNT_STAT_ABORT_OBJ_LIM:
    case VNT_STAT_ABORT_PRIM_OBJ_LIM:
    case VNT_STAT_ABORT_DUAL_OBJ_LIM: return s->phase == 1 ? SIFT_SOLVED : SIFT_STOP;
    default:
      if (env->gen->SIFTDISPLAY > 0) msg_print(env->resch, "Failure to solve work LP\n");
      return SIFT_STOP;
  }
}

// Algorithm 1: solve the working problem with the working algorithm and
// classify the result.
int solve_work(siftstate *s) {
  vntenv *env = s->env;
  if (s->workalg == -1) {
    s->outcome = SIFT_STOP;
    return 0;
  }
  sift_keep<int32_t> quiet(env->gen->PRESOLVE_MESSAGES, 0);
  {
    sift_keep<int32_t> method(env->gen->LPMETHOD, s->workalg);
    if (int st = VNTlpopt(env, s->work)) return api(st);
  }
  const int ab = env_check_abort(env);
  if (std::abs(ab) >= 1000) return ab;
  if (ab) s->work->status = ab;
  const int ws = s->work->status;
  if (s->workalg == 4 && ws != 1 && ws != 10 && ws != 11 && ws != 12 && ws != 13 && ws != 25)
    if (int st = VNTprimopt(env, s->work)) return api(st);
  s->outcome = classify(s, s->work->status);
  return 0;
}

// Runs the step function under the environment lock.
int call_step(siftstate *s) {
  env_lockguard g;
  env_lock(&g, s->env);
  const int st = s->step(s->env, s, 0, s->stepdata);
  env_unlock(&g);
  return st;
}

// Algorithm 3: the initial working columns and the start of the working problem.
int initial_columns(siftstate *s, detclock *clock) {
  vntenv *env = s->env;
  vntlp *lp = s->sifted;
  const lpdata *d = lp->lpdata;
  const int m = d->nrows, n = d->ncols;
  sift_keep<int64_t> itlim(env->gen->ITLIM);
  if (int st = call_step(s)) return st;
  if (s->listlen < 2 * m) {
    // A crash basis of the sifted problem: the primal simplex without iterations.
    {
      sift_keep<int64_t> it0(env->gen->ITLIM, 0);
      sift_keep<int32_t> price(env->gen->PPRIIND, -1);
      sift_keep<int32_t> pre(env->gen->PREIND, 0);
      env->gen->SCAIND = s->savedscale;
      const int st = VNTprimopt(env, lp);
      env->gen->SCAIND = -1;
      if (st) return api(st);
    }
    if (soln_type(env, lp, nullptr, nullptr) != VNT_BASIC_SOLN) {
      s->outcome = SIFT_DIRECT;
      return 0;
    }
    s->startkind = 2;
    std::vector<int> cst(size_t(n) + 1, 0);
    if (int st = prob_get_base(env, lp, cst.data(), nullptr)) return pos(st);
    std::vector<int32_t> enter;
    for (int j = 0; j < n; ++j) {
      if (s->posmap[j] >= 0) continue;
      if (cst[size_t(j)] == VSTAT_BASIC || d->matcnt[j] == 1)
        enter.push_back(j);
      else
        s->colstat[j] = sift_held_status(s, j, 0.0, cst[size_t(j)]);
    }
    detclock_charge(clock, uint64_t(n) + 1);
    if (int st = sift_add_columns(s, enter.data(), int(enter.size()), clock)) return st;
    if (int st = sift_reset_rhs(s, clock)) return st;
  }
  s->removalmark = s->listlen;
  const lpbasis *b = lp->basis;
  std::vector<double> cx(size_t(s->listlen) + 1, 0.0), cd(size_t(s->listlen) + 1, 0.0);
  if (s->startkind == 1 && b && (b->xstart || b->djstart)) {
    for (int32_t k = 0; k < s->listlen; ++k) {
      const int32_t j = s->list[k];
      if (j < 0) continue;
      if (b->xstart) cx[size_t(k)] = b->xstart[j];
      if (b->djstart) cd[size_t(k)] = b->djstart[j];
    }
    if (int st = VNTcopystart(env, s->work, nullptr, nullptr, b->xstart ? cx.data() : nullptr, b->slackstart,
                              b->djstart ? cd.data() : nullptr, b->pistart))
      return api(st);
  }
  if (s->startkind == 2 && prob_has_basis(lp)) {
    std::vector<int> cst(size_t(n) + 1, 0), rst(size_t(m) + 1, 0), wst(size_t(s->listlen) + 1, 0);
    if (int st = prob_get_base(env, lp, cst.data(), rst.data())) return pos(st);
    for (int32_t k = 0; k < s->listlen; ++k) wst[size_t(k)] = s->list[k] < 0 ? 0 : cst[size_t(s->list[k])];
    if (int st = VNTcopybase(env, s->work, wst.data(), rst.data())) return api(st);
  }
  return 0;
}

// Algorithm 5: the working problem is infeasible; relax the artificial
// columns by the residual of its basic solution and minimise their total.
int enter_phase1(siftstate *s) {
  vntenv *env = s->env;
  const lpdata *d = s->sifted->lpdata;
  const lpdata *w = s->work->lpdata;
  const int m = d->nrows;
  std::vector<double> r(size_t(m) + 1, 0.0);
  if (has_soln(s->work)) {
    std::vector<int> head(size_t(m) + 1, 0);
    std::vector<double> x(size_t(m) + 1, 0.0);
    if (int st = lpopt_get_basis_head(env, s->work, head.data(), x.data())) return pos(st);
    for (int p = 0; p < m; ++p) {
      const int v = head[size_t(p)];
      const double xv = x[size_t(p)];
      if (v == INT_MIN) continue;  // an artificial column of the simplex itself
      if (v >= 0) {
        const double dv = xv > w->ub[v] ? xv - w->ub[v] : xv < w->lb[v] ? xv - w->lb[v] : 0.0;
        if (dv == 0.0) continue;
        const int32_t e = s->list[v];
        if (e < 0)
          r[size_t(-1 - e)] += dv;
        else
          for (int64_t q = d->matbeg[e]; q < d->matbeg[e] + d->matcnt[e]; ++q)
            r[size_t(d->matind[q])] += dv * d->matval[q];
      } else {
        const int i = -v - 1;
        const char sense = w->sense[i];
        // Slack +1 ('L'), slack or range column -1 ('G', 'R'); the logical
        // of an equality row is the simplex's own unit artificial (+1).
        const double coef = (sense == 'G' || sense == 'R') ? -1.0 : 1.0;
        r[size_t(i)] += xv * coef;
      }
    }
  }
  std::vector<int32_t> ind;
  std::vector<char> lu;
  std::vector<double> bd, cost;
  for (int i = 0; i < m; ++i) {
    if (r[size_t(i)] == 0.0) continue;
    ind.push_back(i);  // the artificial of row i sits at position i
    lu.push_back(r[size_t(i)] > 0 ? 'U' : 'L');
    bd.push_back(r[size_t(i)] > 0 ? r[size_t(i)] + m : r[size_t(i)] - m);
    cost.push_back(r[size_t(i)] > 0 ? 1.0 : -1.0);
  }
  env_charge(env, uint64_t(m) + 1);
  if (!ind.empty())
    if (int st = prob_chgbds(env, s->work, int64_t(ind.size()), ind.data(), lu.data(), bd.data())) return pos(st);
  if (int st = prob_chgobjsen(env, s->work, 1)) return pos(st);
  if (s->phase != 1) {
    std::vector<int32_t> all(size_t(s->listlen));
    std::vector<double> zero(size_t(s->listlen), 0.0);
    for (int32_t k = 0; k < s->listlen; ++k) all[size_t(k)] = k;
    if (s->listlen)
      if (int st = prob_chgobj(env, s->work, s->listlen, all.data(), zero.data())) return pos(st);
    s->phase = 1;
  }
  if (!ind.empty())
    if (int st = prob_chgobj(env, s->work, int(ind.size()), ind.data(), cost.data())) return pos(st);
  env->gen->OBJLLIM = 0.01 * env->gen->EPRHS;
  return solve_work(s);
}

// Algorithm 6: from phase 1 (or the set-up) to phase 2.
int enter_phase2(siftstate *s, detclock *clock) {
  vntenv *env = s->env;
  if (s->phase == 2) return 0;
  if (s->phase == 0) {
    s->phase = 2;
    s->removalmark = s->listlen;
    return 0;
  }
  const double tol = env->gen->EPOPT;
  if (int st = VNTprimopt(env, s->work)) return api(st);
  s->outcome = classify(s, s->work->status);
  if (s->outcome == SIFT_STOP) return 0;
  // Columns that the phase-1 solution holds firmly at a bound leave.
  if (prob_has_basis(s->work) && s->listlen > s->removalmark) {
    std::vector<int> cst(size_t(s->listlen), 0);
    std::vector<double> dj(size_t(s->listlen), 0.0);
    if (int st = prob_get_base(env, s->work, cst.data(), nullptr)) return pos(st);
    if (int st = prob_get_dj(env, s->work, dj.data(), 0, s->listlen - 1)) return pos(st);
    std::vector<int32_t> out;
    for (int32_t k = s->removalmark; k < s->listlen; ++k)
      if ((cst[size_t(k)] == VSTAT_LOWER && dj[size_t(k)] > tol) ||
          (cst[size_t(k)] == VSTAT_UPPER && dj[size_t(k)] < -tol))
        out.push_back(s->list[k]);
    if (int st = sift_remove_columns(s, out.data(), int(out.size()), clock)) return st;
  }
  env->gen->OBJLLIM = -1e75;
  s->phase = 2;
  if (int st = sift_reset_objective(s, clock)) return st;
  if (int st = solve_work(s)) return st;
  s->removalmark = s->listlen;
  return 0;
}

// Algorithm 4: passes of step and solve until nothing prices out, the
// outcome changes or a limit is reached.
int iterate(siftstate *s, detclock *clock, int64_t *passes) {
  vntenv *env = s->env;
  const int64_t itlim = env->gen->SIFTITLIM;
  sift_keep<double> epopt(env->gen->EPOPT);
  if (s->outcome != SIFT_SOLVED) return 0;
  for (;;) {
    if (s->itcnt >= itlim) {
      s->outcome = SIFT_STOP;
      return 0;
    }
    ++*passes;
    if (int st = sift_perturb_track(&s->pert, clock)) return st;
    s->changed = s->added = s->removed = 0;
    if (int st = call_step(s)) return st;
    if (!s->changed) {
      if (s->phase != 1 || env->gen->EPOPT <= 1e-10) return 0;
      env->gen->EPOPT *= 0.1;
    }
    if (int st = sift_perturb_start(&s->pert, clock)) return st;
    if (int st = solve_work(s)) return st;
    double obj = 1e75;
    const bool sol = has_soln(s->work);
    if (sol)
      if (int st = sift_objval(env, s, &obj)) return st;
    if (sol && (s->added || s->removed)) {
      if (s->phase == 1) s->phase1cnt++;
      s->itcnt++;
      const int disp = env->gen->SIFTDISPLAY;
      if (disp != 0) {
        if (disp == 2) msg_print(env->resch, "\n");
        msg_print(env->resch, "Sifting iteration %4lld [%5lld]:   ", (long long)s->itcnt,
                  (long long)(s->listlen - s->sifted->lpdata->nrows));
        if (s->phase != 1)
          msg_print(env->resch, "Objective     = %20.6f\n", obj);
        else if (s->savedscale == -1)
          msg_print(env->resch, "Infeasibility = %20.6f\n", obj);
        else
          msg_print(env->resch, "Scaled infeas = %20.6f\n", obj);
        if (disp == 2) msg_print(env->resch, "\n");
      }
    }
    if (s->outcome == SIFT_INFEASIBLE || (s->phase == 1 && obj <= env->gen->OBJLLIM) || s->outcome != SIFT_SOLVED)
      return 0;
  }
}

// Phase 1 still points at a point that is feasible for the sifted problem:
// structural working columns within their bounds and artificials near zero.
bool phase1_point_feasible(siftstate *s) {
  const lpdata *d = s->sifted->lpdata;
  const double tol = s->env->gen->EPRHS;
  std::vector<double> x(size_t(s->listlen) + 1, 0.0);
  if (s->listlen && prob_get_x(s->env, s->work, x.data(), 0, s->listlen - 1)) return false;
  for (int32_t k = 0; k < s->listlen; ++k) {
    const int32_t e = s->list[k];
    const double v = x[size_t(k)];
    if (e < 0 ? std::fabs(v) > tol : (v < d->lb[e] - tol || v > d->ub[e] + tol)) return false;
  }
  return true;
}

// Algorithm 7: the phases of a run after its first solve.
int main_control(siftstate *s, int base, detclock *clock, int64_t *passes) {
  vntenv *env = s->env;
  int p1 = 0;
  enum { A, B, C, DONE } at = s->phase == 1 ? B : A;
  if (at == A) s->workalg = base;
  while (at != DONE) {
    if (at == A) {
      if (int st = iterate(s, clock, passes)) return st;
      if (s->outcome == SIFT_SOLVED) {
        if (!sift_pert_active(&s->pert)) return 0;
        if (int st = sift_perturb_remove(&s->pert, clock)) return st;
        const int keep = s->workalg;
        const int sa = env->gen->SIFTALG;
        if (s->workalg != 4 && (sa == 0 || sa == 5)) s->workalg = 2;
        const int st = solve_work(s);
        s->workalg = keep;
        if (st) return st;
      } else if (s->outcome == SIFT_UNBOUNDED || s->outcome == SIFT_STOP) {
        return 0;
      } else if (s->outcome == SIFT_INFEASIBLE) {
        if (int st = enter_phase1(s)) return st;
      }
      at = s->phase == 1 ? C : A;
    } else if (at == C) {
      s->workalg = 1;
      ++p1;
      if (s->outcome == SIFT_UNBOUNDED || s->outcome == SIFT_STOP || s->outcome == SIFT_DIRECT) return 0;
      at = B;
    } else {  // B
      if (s->outcome == SIFT_STOP) return 0;
      const int32_t len = s->listlen;
      if (int st = iterate(s, clock, passes)) return st;
      if (s->outcome == SIFT_STOP) return 0;
      if (s->outcome == SIFT_INFEASIBLE) {
        if (!has_soln(s->work)) return 0;
        if (int st = enter_phase1(s)) return st;
        if (s->outcome == SIFT_INFEASIBLE) return 0;
      } else {
        if (p1 > 3 && s->listlen == len) return 0;
        double obj = 0.0;
        if (has_soln(s->work))
          if (int st = pos(
                  prob_get_solution(env, s->work, nullptr, &obj, nullptr, nullptr, nullptr, nullptr, 0, -1, 0, -1)))
            return st;
        if (obj > env->gen->EPRHS && !phase1_point_feasible(s)) return 0;
        if (int st = enter_phase2(s, clock)) return st;
      }
      if (s->phase == 2) {
        if (p1 < 2) s->workalg = base;
        at = A;
      }
    }
  }
  return 0;
}

// Frees the sifted problem's solution record and factor.
void drop_solution(vntenv *env, vntlp *lp) {
  prob_free_soln(lp);
  prob_ext_free(env, lp, PEXT_factor);
}

// Algorithm 8: hands the working result to the sifted problem.
int finish(siftstate *s) {
  vntenv *env = s->env;
  vntlp *lp = s->sifted;
  const lpdata *d = lp->lpdata;
  const int m = d->nrows, n = d->ncols;
  if (s->outcome == SIFT_DIRECT) return 0;
  lp->status = 0;
  if (!has_soln(s->work) || !prob_has_basis(s->work)) {
    drop_solution(env, lp);
    lp->status = s->work->status;
    return 0;
  }
  // The working basis in the sifted problem's terms.
  std::vector<int> wc(size_t(s->listlen) + 1, 0), cst(size_t(n) + 1, 0), rst(size_t(m) + 1, 0);
  if (int st = prob_get_base(env, s->work, wc.data(), rst.data())) return pos(st);
  for (int j = 0; j < n; ++j) cst[size_t(j)] = s->posmap[j] < 0 ? s->colstat[j] : wc[size_t(s->posmap[j])];
  for (int32_t k = 0; k < s->listlen; ++k)
    if (s->list[k] < 0 && wc[size_t(k)] == VSTAT_BASIC) rst[size_t(-1 - s->list[k])] = VSTAT_BASIC;
  if (int st = VNTcopybase(env, lp, cst.data(), rst.data())) return api(st);
  // An unbounded working problem proves nothing about the sifted one: its
  // artificial columns may carry part of the working direction. The primal
  // simplex goes on from the working basis over all columns and decides;
  // an unbounded end there names its diverging column, from which the ray
  // query builds the direction on the sifted problem's own columns.
  const bool prove = s->outcome == SIFT_UNBOUNDED;
  {
    sift_keep<int64_t> itlim(env->gen->ITLIM);
    if (s->outcome != SIFT_SOLVED && !prove) env->gen->ITLIM = 0;
    sift_keep<int32_t> price(env->gen->PPRIIND, -1);
    env->gen->SCAIND = s->savedscale;
    const bool dual = !prove && (s->workalg == 2 || s->workalg == 3);
    const int st = dual ? VNTdualopt(env, lp) : VNTprimopt(env, lp);
    env->gen->SCAIND = -1;
    if (st) return api(st);
  }
  const int ls = lp->status;
  // The evaluation of a solved or unbounded working problem runs with the
  // user's limits: stopped at one, its status and point stand (the working
  // problem's answer is not the sifted problem's).
  const bool stopped = (s->outcome == SIFT_SOLVED || prove) &&
                       (ls == VNT_STAT_ABORT_IT_LIM || ls == VNT_STAT_ABORT_TIME_LIM ||
                        ls == VNT_STAT_ABORT_DETTIME_LIM || ls == VNT_STAT_ABORT_USER || ls == VNT_STAT_ABORT_OBJ_LIM);
  if (ls != VNT_STAT_OPTIMAL && ls != VNT_STAT_UNBOUNDED && ls != VNT_STAT_INFEASIBLE && !stopped) {
    int status = s->work->status, pf = 0, df = 0;
    if (s->phase == 2) {
      pf = 1;
      if (s->outcome == SIFT_SOLVED) status = VNT_STAT_OPTIMAL, df = 1;
      if (s->outcome == SIFT_UNBOUNDED) status = VNT_STAT_UNBOUNDED;
    } else if (s->phase == 1) {
      if (s->outcome != SIFT_STOP) status = VNT_STAT_INFEASIBLE;
    } else {
      if (s->outcome == SIFT_INFEASIBLE) status = VNT_STAT_INFEASIBLE;
      if (s->outcome == SIFT_UNBOUNDED) status = VNT_STAT_UNBOUNDED;
    }
    // A run stopped at a limit is not optimal, whatever the working problem says.
    if (s->outcome == SIFT_STOP && is_optimal_status(status)) status = ls != 0 ? ls : VNT_STAT_ABORT_IT_LIM;
    lp->status = status;
    if (lp->soln) {
      lp->soln->pfeas = pf;
      lp->soln->dfeas = df;
    }
  }
  if (lp->soln) {
    lp->soln->siftflag = 1;
    lp->soln->siftitcnt = s->itcnt;
    lp->soln->siftphase1cnt = s->phase1cnt;
  }
  return 0;
}

}  // namespace

int sift_run(siftstate *s, detclock *clock) {
  vntenv *env = s->env;
  genparams *g = env->gen;
  // 1. Everything the run overrides is put back on every exit.
  sift_keep<double> epopt(g->EPOPT), objl(g->OBJLLIM), obju(g->OBJULIM);
  sift_keep<int32_t> fastmip(g->FASTMIP), advind(g->ADVIND), preind(g->PREIND), reduce(g->REDUCE), ppriind(g->PPRIIND),
      simdisp(g->SIMDISPLAY), netdisp(env->net->NETDISPLAY), quiet(g->PRESOLVE_MESSAGES), predual(g->PREDUAL),
      bardisp(env->bar->BARDISPLAY), barcross(env->bar->BARCROSSALG), scaind(g->SCAIND);
  sift_keep<int64_t> itlim(g->ITLIM);
  const int sa = g->SIFTALG;
  const int base = (sa == 0 || sa == 5) ? kSiftAutoWorkAlg : sa;
  int64_t passes = 0;
  // 2., 3.
  s->outcome = SIFT_STOP;
  s->savedscale = g->SCAIND;
  int st = prob_apply_scaling(env, s->sifted, s->savedscale);
  if (st == 0) {
    g->SCAIND = -1;
    g->OBJLLIM = -1e75;
    g->OBJULIM = 1e75;
    g->PREDUAL = 0;
    g->FASTMIP = 0;
    g->REDUCE = 3;
    g->PPRIIND = 1;
    env->bar->BARCROSSALG = -1;
    if (g->SIFTDISPLAY < 2) g->SIMDISPLAY = env->bar->BARDISPLAY = env->net->NETDISPLAY = 0;
    // 4., 5.
    sift_pert_init(&s->pert, s);
    st = sift_grow(s);
  }
  if (st == 0) {
    s->phase = 0;
    if (!s->work) {
      st = sift_build_work(s, clock);
    } else {
      st = sift_reset_objective(s, clock);
    }
  }
  // 6. - 8.
  if (st == 0) st = initial_columns(s, clock);
  if (st == 0 && s->outcome != SIFT_DIRECT) {
    g->ADVIND = 1;
    {
      sift_keep<int32_t> silent(g->SIMDISPLAY, 0);
      st = solve_work(s);
      if (st == 0 && s->outcome != SIFT_STOP) {
        if (soln_type(env, s->work, nullptr, nullptr) == VNT_NO_SOLN) {
          sift_keep<int32_t> method(g->LPMETHOD, s->workalg);
          st = api(VNTlpopt(env, s->sifted));
          s->outcome = SIFT_DIRECT;
        } else if (s->outcome == SIFT_SOLVED) {
          st = enter_phase2(s, clock);
        } else if (s->outcome == SIFT_INFEASIBLE) {
          st = enter_phase1(s);
        }
      }
    }
    // 9. The phases.
    if (st == 0 && s->outcome != SIFT_UNBOUNDED && s->outcome != SIFT_STOP && s->outcome != SIFT_DIRECT)
      st = main_control(s, base, clock, &passes);
  }
  // End of the run.
  detclock_charge(clock, uint64_t(passes) + 1);
  g->OBJLLIM = objl.old;
  g->OBJULIM = obju.old;
  if (st == 0) st = finish(s);
  if (st != 0) {
    drop_solution(env, s->sifted);
    if (s->work) prob_free(env, &s->work);
    sift_pert_clear(&s->pert);
    mem_free(&s->list);
    s->posmap = s->colstat = nullptr;
    s->listlen = s->capacity = 0;
    s->sifted->status = 0;
  }
  return st;
}
