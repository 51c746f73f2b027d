// The feasibility pump (id 10): the node LP re-solved again and again with
// its objective replaced by the distance to a rounding of its point, mixed
// with a decaying share of the true objective; phase 1 on the binary
// columns, phase 2 on all integer columns.
//
// A pump that ends without an integral point hands its best point to a
// small sub-MIP that minimises the distance to it (stage 3).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/msg.h"
#include "base/util_sort.h"
#include "base/util_timer.h"
#include "heur/heur_pump.h"
#include "heur/heur_steps.h"
#include "heur/heur_submip.h"
#include "heur/heur_table.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "mip/mip_submip.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// Stands for a value not known yet: no objective, no measured best, no rounding. It is an ordinary
// finite number, so a test like S < p.best holds for the first real value without a special case.
constexpr double kNone = 1e75;
constexpr int kHistory = 10000;

// Test seam (heur_feaspump_set_clock): the time source of the pump's progress
// messages, process-wide because tests set it around a whole solve; null in
// every other run, where the environment's clock is read.
heurprogress::clockfn g_pump_clock = nullptr;
double pump_now(vntenv *env) { return g_pump_clock ? g_pump_clock(env) : util_time(env); }

// Shared by both phases. X is the start point when a phase begins and the least fractional LP
// point it met when it ends; best is the total distance of X from integrality over that phase's
// columns. stop is set when an LP hits a limit and keeps phase 2 and stage 3 from starting.
struct pumpstate {
  heurrun &r;
  heurstats *hs;
  double start;
  bool stop = false;
  double best = kNone;
  std::vector<double> X;  // best point
};

// One phase; 0 or a status.
int pump_phase(pumpstate &p, int phase, double *alpha) {
  // Each iteration rounds the LP point xs to xr, gives the node LP the distance to xr as its
  // objective, solves it and measures how fractional the new xs is. alpha, the share of the true
  // objective, comes in from the caller and goes out decayed.
  heurrun &r = p.r;
  vntenv *env = r.env;
  vntlp *nlp = r.nodelp;
  const lpdata *d = r.lp->lpdata;
  const int32_t nmip = d->ncols;
  // The sizes before the pump adds anything: rows from m on and columns from n on are distance
  // rows and columns, and are deleted by these numbers.
  const int32_t n = VNTgetnumcols(env, nlp), m = VNTgetnumrows(env, nlp);
  const double tol = r.ctx ? r.ctx->epint : env->mip->EPINT;
  p.best = kNone;
  genparams *g = env->gen;
  const double objllim = g->OBJLLIM, objulim = g->OBJULIM;
  // The limits belong to the true objective and could cut off a solve of the distance objective.
  // Each return below has to put the saved values back.
  g->OBJLLIM = -kNone;
  g->OBJULIM = kNone;
  auto gl = [&](int32_t j) { return r.state && r.state->globallb ? r.state->globallb[j] : d->lb[j]; };
  auto gu = [&](int32_t j) { return r.state && r.state->globalub ? r.state->globalub[j] : d->ub[j]; };
  std::vector<int32_t> rel;
  for (int32_t j = 0; j < nmip; ++j) {
    const char t = heur_state_type(r, j);
    if (phase == 1 ? heur_model_type(r, j) == 'B' && t != 'C' : t != 'C') rel.push_back(j);
  }
  double q = 0;
  for (int32_t j = 0; j < nmip; ++j) q += d->obj[j] * d->obj[j];
  // s scales the true objective to the length sqrt(|rel|), that of a vector with 1 or -1 on each
  // column of rel, so alpha weighs two terms of like size. With 4 columns and q = 100, s is 0.2.
  // An objective that is almost zero sets alpha to 0, where it stays.
  double s = 1;
  if (q < 1e-10)
    *alpha = 0;
  else
    s = std::sqrt(double(rel.size()) / q);
  std::vector<double> xs(p.X);
  // No xs lies within tol of kNone, so the first iteration rounds every column of rel.
  std::vector<double> xr(static_cast<size_t>(nmip), kNone);
  std::vector<double> coef(static_cast<size_t>(n)), score;
  std::vector<int32_t> idx, cols(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) cols[size_t(j)] = j;
  std::vector<double> hsig, hal;
  const int nsen = VNTgetobjsen(env, nlp);
  std::vector<double> objsave(static_cast<size_t>(n));
  int st = n > 0 ? VNTgetobj(env, nlp, objsave.data(), 0, n - 1) : 0;
  if (st) {
    g->OBJLLIM = objllim;
    g->OBJULIM = objulim;
    return st;
  }
  // Phase 2 starts every solve from a basis that covers the distance rows
  // and columns: ng bounds how many of them an iteration adds.
  std::vector<int> cb, rb;
  if (phase == 2 && prob_has_basis(nlp)) {
    int64_t ng = 0;
    for (int32_t j : rel)
      if (heur_state_type(r, j) == 'I') ++ng;
    if (ng > 0) {
      if (int64_t(n) + ng > INT32_MAX || int64_t(m) + 2 * ng > INT32_MAX)
        st = VNTERR_OVERFLOW;
      else {
        cb.resize(size_t(n + ng));
        rb.resize(size_t(m + 2 * ng));
      }
    }
  }
  if (st) {
    g->OBJLLIM = objllim;
    g->OBJULIM = objulim;
    return st;
  }
  const bool havebasis = !cb.empty();
  int64_t lastimp = -1;
  double lastmsg = pump_now(env);
  const bool msgs = !(r.state && r.state->runrec.run > 0) && (r.ctx ? r.ctx->mipdisplay : env->mip->MIPDISPLAY) > 0;
  const int64_t kmax = phase == 1 ? 10000 : 2000;
  for (int64_t k = 0;; ++k) {
    // From here on the loop is left by break, not by return, because the clean-up after it must
    // still run.
    if ((st = env_check_abort(env))) {
      st = env_abort_to_mip_status(st);
      break;
    }
    if (k == kmax) break;
    *alpha *= 0.9;
    bool big = false;
    for (int32_t j : rel) big = big || std::fabs(xs[size_t(j)]) > 2.1e9;
    if (big) break;
    int changed = 0;
    for (int32_t j : rel) {
      const size_t u = size_t(j);
      // A column whose LP value already sits at its rounding keeps it and draws no random number.
      if (std::fabs(xs[u] - xr[u]) <= tol) continue;
      const double w = heur_stats_random(p.hs);
      // t is a rounding threshold from 0 to 1 that gathers around 0.5. A draw of w = 0.5 gives t =
      // 0.5, the nearest integer; w = 0.1 gives 0.18, and 3.7 goes down to 3 as floor(3.88).
      const double t = w <= 0.5 ? 2 * w * (1 - w) : 1 - 2 * w * (1 - w);
      const double v = std::floor(xs[u] + t);
      if (v != xr[u]) ++changed;
      xr[u] = v;
    }
    int64_t T = 0;
    // With no rounding changed, the next solve would aim at the same point again. The T columns
    // farthest from their rounding are therefore sent to the other side of their LP value: 2.4
    // rounded to 2 becomes 3.
    if (!changed) {
      score.clear();
      idx.clear();
      for (int32_t j : rel)
        if (std::fabs(xs[size_t(j)] - xr[size_t(j)]) > tol) {
          score.push_back(std::fabs(xs[size_t(j)] - xr[size_t(j)]));
          idx.push_back(j);
        }
      const int64_t L = int64_t(idx.size());
      if (L > 0) {
        util_sort_double_desc_with_int(L, score.data(), idx.data(), env_clock(env));
        const int64_t rr = heur_stats_random_int(p.hs);
        // Up to 20 fractional columns T is 1 to L, beyond that 10 to 30, but at most L: with L =
        // 25 and a draw of 30, T is 25.
        T = L <= 20 ? 1 + rr % L : std::min<int64_t>(L, 10 + rr % 21);
      }
      for (int64_t i = 0; i < T; ++i) {
        const size_t u = size_t(idx[size_t(i)]);
        xr[u] += xs[u] > xr[u] ? 1 : -1;
      }
    }
    // Cycle test on the signature of the rounded LP point.
    double sig = 0;
    // Dividing by the column's position tells apart equal values on different columns: (1, 0) on
    // columns 0 and 1 gives 1.5 + 0.25 = 1.75, (0, 1) gives 0.5 + 0.75 = 1.25. Equal sums count as
    // the same point.
    for (int32_t j : rel) sig += (std::floor(xs[size_t(j)] + 0.5) + 0.5) / double(j + 1);
    bool cycle = false;
    size_t h = 0;
    for (; h < hsig.size(); ++h)
      if (std::fabs(hsig[h] - sig) <= 1e-13) break;
    if (h == hsig.size()) {
      if (hsig.size() < size_t(kHistory)) {
        hsig.push_back(sig);
        hal.push_back(*alpha);
      }
    } else if (std::fabs(hal[h] - *alpha) >= 0.005) {
      // The point was seen before, but under an alpha that differs by 0.005 or more, so the LP can
      // still answer differently and this is no cycle.
      hal[h] = *alpha;
    } else {
      cycle = true;
    }
    // Flipped columns already break the repetition, so the random push is kept for cycles in which
    // T is 0.
    if (cycle && T == 0)
      for (int32_t j : rel) {
        const size_t u = size_t(j);
        const double w = heur_stats_random(p.hs);
        // The farther a column is from its rounding, the likelier it moves: at distance 0.4 a draw
        // below 0.43 moves it. The 0.03 gives a chance even to a column that sits at its rounding.
        // From a bound the move goes inward.
        if (!(std::fabs(xs[u] - xr[u]) + 0.03 > w) || gl(j) == gu(j)) continue;
        if (xr[u] == gl(j))
          xr[u] += 1;
        else if (xr[u] == gu(j))
          xr[u] -= 1;
        else
          xr[u] += xs[u] > xr[u] + 1e-10 ? 1 : -1;
      }
    env_charge(env, 6 * uint64_t(rel.size()) + 1);
    // Phase 2: a distance column d_j >= |x_j - xr_j| per general integer
    // column strictly inside its bounds.
    int32_t naux = 0;
    // Without a basis to read (an LP the last solve left without one) this
    // iteration starts from the simplex's own choice.
    const bool basis = havebasis && VNTgetbase(env, nlp, cb.data(), rb.data()) == 0;
    if (phase == 2)
      for (int32_t j : rel) {
        const size_t u = size_t(j);
        if (heur_state_type(r, j) != 'I' || !(gl(j) < xr[u] && xr[u] < gu(j))) continue;
        // The rows read x_j - d_j <= xr_j and -x_j - d_j <= -xr_j. A rounding at a bound needs no
        // such column, because there the distance is linear in x_j and goes straight into the
        // objective.
        const double rhs[2] = {xr[u], -xr[u]};
        const char sense[2] = {'L', 'L'};
        const int beg[2] = {0, 2};
        const int ind[4] = {j, n + naux, j, n + naux};
        const double val[4] = {1, -1, -1, -1};
        if ((st = VNTaddrows(env, nlp, 1, 2, 4, rhs, sense, beg, ind, val, nullptr, nullptr))) break;
        if (basis) {
          // x_j at its rounding: d_j nonbasic at 0, the first row basic;
          // else d_j basic and the row that x_j presses on nonbasic.
          const size_t c = size_t(n + naux), r0 = size_t(m + 2 * naux);
          if (std::fabs(xs[u] - xr[u]) < 1e-10) {
            cb[c] = 0;
            rb[r0] = 1;
            rb[r0 + 1] = 0;
          } else {
            // For x_j = 3.4 and the rounding 3, d_j is 0.4: the first row is tight, as 3.4 - 0.4 =
            // 3, and the second has 0.8 to spare and is basic. Below the rounding the two rows
            // swap roles.
            cb[c] = 1;
            rb[r0] = xs[u] > xr[u] ? 0 : 1;
            rb[r0 + 1] = xs[u] > xr[u] ? 1 : 0;
          }
        }
        ++naux;
      }
    if (st) break;
    if (basis) {
      for (int32_t j = 0; j < std::min(n, nmip); ++j) {
        if (xs[size_t(j)] < gl(j) + 1e-10)
          cb[size_t(j)] = 0;
        else if (xs[size_t(j)] > gu(j) - 1e-10)
          cb[size_t(j)] = 2;
      }
      if ((st = VNTcopybase(env, nlp, cb.data(), rb.data()))) break;
    }
    // The distance objective.
    const double psen = double(d->objsen);
    // Coefficients are built for minimisation. psen turns the true objective that way, and the
    // product with nsen below turns the sum to the node LP's own sense.
    for (int32_t j = 0; j < n; ++j) coef[size_t(j)] = j < nmip ? psen * *alpha * s * d->obj[j] : 0.0;
    // At the lower bound the distance is x_j - gl and costs 1 - alpha; at the upper bound it is gu
    // - x_j and costs alpha - 1. For alpha = 0.1 that is 0.9 and -0.9.
    for (int32_t j : rel) {
      const size_t u = size_t(j);
      if (xr[u] == gl(j))
        coef[u] += 1 - *alpha;
      else if (xr[u] == gu(j))
        coef[u] += *alpha - 1;
    }
    for (int32_t j = 0; j < n; ++j) coef[size_t(j)] *= nsen;
    if (n > 0 && (st = VNTchgobj(env, nlp, n, cols.data(), coef.data()))) break;
    if (naux > 0) {
      std::vector<int32_t> ai(static_cast<size_t>(naux));
      std::vector<double> av(static_cast<size_t>(naux), (1 - *alpha) * nsen);
      for (int32_t a = 0; a < naux; ++a) ai[size_t(a)] = n + a;
      if ((st = VNTchgobj(env, nlp, naux, ai.data(), av.data()))) break;
    }
    // The first solve starts afresh with presolve on; both parameters are put back right after the
    // call.
    if (k == 0) {
      const int32_t advind = g->ADVIND, preind = g->PREIND;
      g->ADVIND = 0;
      g->PREIND = 1;
      st = heur_reported(VNTdualopt(env, nlp));
      g->ADVIND = advind;
      g->PREIND = preind;
    } else {
      // A new objective leaves the last point feasible, which is what the primal simplex needs to
      // go on from it.
      st = heur_reported(VNTprimopt(env, nlp));
    }
    if (st) break;
    const int ls = VNTgetstat(env, nlp);
    if (is_limit_status(ls)) p.stop = true;
    if (!is_optimal_status(ls)) break;
    // xs is read before the deletions, as the solution belongs to the LP with its distance
    // columns. Afterwards the LP is back at m rows and n columns, on which the next iteration's
    // indices rest.
    if (nmip > 0 && (st = VNTgetx(env, nlp, xs.data(), 0, nmip - 1))) break;
    if (naux > 0) {
      if ((st = VNTdelrows(env, nlp, m, m + 2 * naux - 1))) break;
      if ((st = VNTdelcols(env, nlp, n, n + naux - 1))) break;
    }
    double S = 0;
    for (int32_t j : rel) {
      // A value just under an integer gets a tiny negative f and counts as integral. 2.3 and 2.7
      // each add 0.3 to S.
      const double f = xs[size_t(j)] - std::floor(xs[size_t(j)] + tol);
      if (tol < f && f < 1 - tol) S += std::min(f, 1 - f);
    }
    env_charge(env, 2 * uint64_t(rel.size()) + 1);
    // Only a gain of more than 10 percent resets the stall count. With best = 2.0, S = 1.9 becomes
    // the new best but leaves lastimp alone, while S = 1.7 moves both.
    if (S < 0.9 * p.best) lastimp = k;
    if (S < p.best) {
      p.best = S;
      p.X = xs;
    } else if (k - lastimp > (phase == 1 ? 70 : 600)) {
      break;
    }
    if (msgs) {
      const double now = pump_now(env);
      if (now - lastmsg > 10.0) {
        msg_print(env->resch, "Feasibility pump: elapsed %.2f sec., phase %d, iter %d, best infeas %.2f\n",
                  now - p.start, phase, int(k), p.best);
        lastmsg = now;
      }
    }
    if (S < 1e-10) break;
  }
  // Clean-up: the auxiliary rows and columns, the objective, the limits.
  int cst = 0;
  // A break between adding and deleting leaves distance rows and columns behind, and the sizes
  // show it. An error from the loop takes precedence over one from here.
  const int32_t m1 = VNTgetnumrows(env, nlp), n1 = VNTgetnumcols(env, nlp);
  if (m1 > m) cst = VNTdelrows(env, nlp, m, m1 - 1);
  if (n1 > n && !cst) cst = VNTdelcols(env, nlp, n, n1 - 1);
  if (n > 0 && !cst) cst = VNTchgobj(env, nlp, n, cols.data(), objsave.data());
  g->OBJLLIM = objllim;
  g->OBJULIM = objulim;
  return st ? st : cst;
}

}  // namespace

void heur_feaspump_set_clock(heurprogress::clockfn now) { g_pump_clock = now; }

static int pump_stage3(heurrun &r, const std::vector<double> &X, int *found, double *objective);

// Takes a start point from the node LP, runs phase 1 and, if there are general integers, phase 2,
// then offers an integral point or turns to stage 3. Once the guard has saved the node LP, every
// return goes through guard.restore, which takes the status along.
int heur_feaspump(heurrun &r, int *found, double *objective) {
  *found = 0;
  *objective = kNone;
  vntenv *env = r.env;
  const lpdata *d = r.lp->lpdata;
  if (env->mip->FPHEUR == 0 && d->sos && d->sos->count > 0) return 0;
  heurstats *hs = heur_ctx_stats(env, r.state, r.ctx);
  if (!hs) return VNTERR_NO_MEMORY;
  double z = kNone;
  const int32_t nmip = d->ncols;
  pumpstate p{r, hs, 0.0, false, kNone, {}};
  p.X.assign(size_t(nmip), 0.0);
  if (int st = heur_solve_node_lp(r, &z, p.X.data())) return st;
  if (!heur_node_lp_optimal(r)) return 0;
  heur_nodelp_guard guard(r);
  if (int st = guard.save()) return st;
  // Indicator constraints take part in the pump as big-M rows.
  bool optimal = true;
  if (int st = heur_add_indicator_rows(r, &z, p.X.data(), &optimal)) return guard.restore(st);
  if (!optimal) return guard.restore(0);
  p.start = pump_now(env);
  int32_t nint = 0;
  for (int32_t j = 0; j < nmip; ++j) nint += heur_model_type(r, j) == 'I' && heur_state_type(r, j) != 'C' ? 1 : 0;
  // With FPHEUR at 2 the first iteration weighs the true objective by 0.9, the next by 0.81, and
  // the 44th by less than 0.01. Otherwise alpha stays 0 and the objective is pure distance. Phase
  // 2 goes on from the alpha that phase 1 left.
  double alpha = env->mip->FPHEUR == 2 ? 1.0 : 0.0;
  int st = pump_phase(p, 1, &alpha);
  if (!st && nint > 0 && !p.stop) {
    // pump_phase resets best and overwrites X, so the result of phase 1 is set aside. It comes
    // back if phase 2 ends worse or solves no LP at all, when best is still kNone.
    const double best1 = p.best;
    const std::vector<double> x1 = p.X;
    st = pump_phase(p, 2, &alpha);
    if (best1 < p.best) {
      p.best = best1;
      p.X = x1;
    }
  }
  const double tol = r.ctx ? r.ctx->epint : env->mip->EPINT;
  if (!st && p.best < tol) {
    // best may stem from phase 1, which measures binaries only, so the other integer columns are
    // checked here too.
    bool integral = true;
    for (int32_t j = 0; j < nmip && integral; ++j)
      if (heur_state_type(r, j) != 'C' && std::fabs(p.X[size_t(j)] - std::floor(p.X[size_t(j)] + tol)) > tol)
        integral = false;
    if (integral) {
      int acc = 0;
      double zz = kNone;
      st = heur_try_point(r, p.X.data(), 0, 1, nullptr, 0, nullptr, nullptr, found, &acc, &zz, int(r.logvals[0]));
      if (*found) *objective = zz;
    }
  } else if (!st && !p.stop && p.best < kNone) {
    st = pump_stage3(r, p.X, found, objective);
  }
  env_charge(env, uint64_t(nmip) + 1);
  return guard.restore(st);
}

// Stage 3: the problem with the global bounds in a child environment,
// one distance column per general integer strictly inside its range, the
// objective the distance to X; its first solution is offered.
static int pump_stage3(heurrun &r, const std::vector<double> &X, int *found, double *objective) {
  *found = 0;
  *objective = kNone;
  vntenv *env = r.env;
  // Inside a sub-MIP this stage does not start another one.
  if (heur_submip_depth(env) >= 1) return 0;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols;
  const double *glb = r.state && r.state->globallb ? r.state->globallb : d->lb;
  const double *gub = r.state && r.state->globalub ? r.state->globalub : d->ub;
  int st = 0;
  vntenv *child = env_create_child(env, &st);
  if (!child) return st ? heur_reported(st) : VNTERR_NO_MEMORY;
  child->submipdepth = env->submipdepth + 1;
  vntlp *sub = nullptr;
  const double epint = r.ctx ? r.ctx->epint : env->mip->EPINT;
  heur_submip_child_params(child, env, HEUR_KIND_AGREE, r.ctx ? r.ctx->submipnodelim : env->mip->SUBMIPNODELIM, kNone,
                           epint);
  std::vector<double> lb(glb, glb + n), ub(gub, gub + n);
  std::vector<int32_t> colmap(size_t(n > 0 ? n : 1));
  const heursubin in = heur_node_lp_input(r, child, lb.data(), ub.data(), nullptr, epint);
  heursubout out;
  out.colmap = colmap.data();
  st = heur_build_subproblem(in, out);
  sub = out.sub;
  if (!st && sub && !out.infeasible) {
    const int32_t ns = out.ncols;
    std::vector<double> obj(size_t(ns), 0.0);
    // Expresses a cost to be minimised in the sense of the node LP.
    const double sign = VNTgetobjsen(env, r.nodelp) < 0 ? -1.0 : 1.0;
    int32_t extra = 0;
    for (int32_t j = 0; j < n && !st; ++j) {
      const int32_t c = colmap[size_t(j)];
      if (c < 0 || heur_state_type(r, j) == 'C') continue;
      const double x = X[size_t(j)];
      // Near a bound a linear cost is enough. A binary always ends in one of these two cases: 0.3
      // is pulled to 0, 0.8 to 1.
      if (x <= lb[size_t(j)] + 0.5)
        obj[size_t(c)] = sign;
      else if (x >= ub[size_t(j)] - 0.5)
        obj[size_t(c)] = -sign;
      else if (heur_model_type(r, j) == 'I') {
        // d >= |x_j - v|: x_j - d <= v and -x_j - d <= -v.
        const double v = std::floor(x + 0.5);
        const int dcol = ns + extra;
        const double rhs[2] = {v, -v};
        const char sense[2] = {'L', 'L'};
        const int beg[2] = {0, 2};
        const int ind[4] = {c, dcol, c, dcol};
        const double val[4] = {1, -1, -1, -1};
        st = VNTaddrows(child, sub, 1, 2, 4, rhs, sense, beg, ind, val, nullptr, nullptr);
        // obj grows in step with the added columns, so its entry dcol is the cost of column dcol.
        obj.push_back(sign);
        ++extra;
      }
    }
    std::vector<int> idx(obj.size());
    for (size_t k = 0; k < idx.size(); ++k) idx[k] = int(k);
    if (!st && !obj.empty()) st = VNTchgobj(child, sub, int(obj.size()), idx.data(), obj.data());
    if (!st) {
      VNTmipopt(child, sub);
      const int S = VNTgetstat(child, sub);
      std::vector<double> sx(size_t(ns > 0 ? ns : 1));
      // A stop at the solution limit will do, since any feasible point can be offered.
      if ((S == VNTMIP_OPTIMAL || S == VNTMIP_OPTIMAL_TOL || S == VNTMIP_SOL_LIM) && ns > 0 &&
          VNTgetx(child, sub, sx.data(), 0, ns - 1) == 0) {
        std::vector<double> full(size_t(n > 0 ? n : 1));
        for (int32_t j = 0; j < n; ++j)
          full[size_t(j)] = colmap[size_t(j)] >= 0 ? sx[size_t(colmap[size_t(j)])] : lb[size_t(j)];
        int acc = 0;
        double zz = kNone;
        st = heur_try_point(r, full.data(), 0, 1, nullptr, 0, nullptr, nullptr, found, &acc, &zz, int(r.logvals[0]));
        if (*found) *objective = zz;
      }
    }
  }
  // The problem goes first, as it was built in the child environment.
  if (sub) VNTfreeprob(child, &sub);
  VNTfreeparenv(env, &child);
  return st;
}

int heur_id_feaspump(heurrun &r, int *found, double *objective) {
  // The vectors throw when memory runs out; callers expect a status.
  try {
    return heur_feaspump(r, found, objective);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}
