// The implication sub-MIP (heur_implsub.h): binaries scored by how many
// columns their rows force when they are set, fixed in phases with
// propagation, and the rest of the problem solved as a sub-MIP in a child
// environment that stops at its first solution.
#include "heur/heur_implsub.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "base/env.h"
#include "heur/heur_fixsteps.h"
#include "heur/heur_prop.h"
#include "heur/heur_steps.h"
#include "heur/heur_submip.h"
#include "mip/mip_probview.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_submip.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

namespace {

// Serves both as the cutoff that cuts nothing and as the objective reported when no point is
// found.
constexpr double kImplNone = 1e75;
constexpr double kImplInf = 1e20;

// Minimum and maximum activity of every row over the bounds lb, ub, with
// the numbers of unbounded contributions to each.
struct rowact {
  // The sums leave out infinite contributions, so mn or mx is a true activity bound only where its
  // counter is zero.
  std::vector<double> mn, mx;
  std::vector<int32_t> nmn, nmx;
};

void row_activities(const mipstate *s, int32_t m, const double *lb, const double *ub, rowact &a) {
  a.mn.assign(size_t(m), 0.0);
  a.mx.assign(size_t(m), 0.0);
  a.nmn.assign(size_t(m), 0);
  a.nmx.assign(size_t(m), 0);
  for (int32_t i = 0; i < m; ++i)
    for (int64_t p = s->rwbeg[i]; p < s->rwend[i]; ++p) {
      const int32_t j = s->rwind[p];
      const double v = s->rwval[p], l = lb[j], u = ub[j];
      // The bound that minimises a term depends on the sign: v = -2 over [0, 3] gives -6 from the
      // upper bound and 0 from the lower.
      const double lo = v > 0 ? l : u, hi = v > 0 ? u : l;
      if (std::fabs(lo) >= kImplInf)
        ++a.nmn[size_t(i)];
      else
        a.mn[size_t(i)] += v * lo;
      if (std::fabs(hi) >= kImplInf)
        ++a.nmx[size_t(i)];
      else
        a.mx[size_t(i)] += v * hi;
    }
}

}  // namespace

// up[j] and down[j] estimate how many other columns get forced when binary j is set to 1 or 0. A
// row counts when that setting alone uses up its slack, and it then adds all its other entries,
// fixed or not. For x1 + x2 + x3 <= 1 over 0/1 bounds, each column gains 2 in up.
void heur_implication_scores(const mipstate *s, int32_t m, int32_t n, const char *ctype, const char *sense,
                             const double *rhs, const double *lb, const double *ub, double *up, double *down) {
  rowact a;
  row_activities(s, m, lb, ub, a);
  for (int32_t j = 0; j < n; ++j) {
    const bool bin = ctype && ctype[j] == 'B' && ub[j] - lb[j] > 1e-10;
    // Starting at 1 keeps the product of the two scores meaningful when only one side forces
    // anything; a score above 1 means some row does.
    up[j] = bin ? 1.0 : 0.0;
    down[j] = bin ? 1.0 : 0.0;
  }
  for (int32_t i = 0; i < m; ++i) {
    const char c = sense[i];
    const double b = rhs[i];
    const double len = double(s->rwend[i] - s->rwbeg[i]);
    const bool minok = a.nmn[size_t(i)] == 0, maxok = a.nmx[size_t(i)] == 0;
    const double mn = a.mn[size_t(i)], mx = a.mx[size_t(i)];
    for (int64_t p = s->rwbeg[i]; p < s->rwend[i]; ++p) {
      const int32_t j = s->rwind[p];
      if (!ctype || ctype[j] != 'B' || !(ub[j] - lb[j] > 1e-10)) continue;
      const double v = s->rwval[p];
      const bool le = c == 'L' || c == 'E', ge = c == 'G' || c == 'E';
      // The minimum activity was taken with j at 0 when v > 0, so setting it to 1 adds v; the
      // maximum falls the same way when v < 0.
      if ((le && v > 0 && minok && mn + v >= b - 1e-13) || (ge && v < 0 && maxok && mx + v <= b + 1e-13))
        up[j] += len - 1;
      // Mirror case for setting j to 0. In x1 + x2 >= 1 the maximum is 2, and 2 - 1 <= 1 forces
      // the other column, so down gains 1.
      if ((le && v < 0 && minok && mn - v >= b - 1e-13) || (ge && v > 0 && maxok && mx - v <= b + 1e-13))
        down[j] += len - 1;
    }
  }
}

// Expects keys in descending order and cuts at the first sharp drop. Keys 300, 250, 100 give 2,
// since 250 exceeds 1.5 * 100; without a drop the run is all k.
int32_t heur_implication_leading_run(int32_t k, const double *keys) {
  for (int32_t p = 0; p + 1 < k; ++p)
    if (keys[p] > 1.5 * keys[p + 1]) return p + 1;
  return k;
}

int heur_implication_submip(heurrun &r, int *found, double *objective, int lazytag) {
  return heur_implication_submip(r, found, objective, lazytag, nullptr);
}

int heur_implication_submip(heurrun &r, int *found, double *objective, int lazytag, heurimpltrace *trace) {
  heurimpltrace none;
  heurimpltrace &tr = trace ? *trace : none;
  tr = heurimpltrace{};
  *found = 0;
  *objective = kImplNone;
  vntenv *env = r.env;
  if (env->mip->IMPLICATION_SUBMIP == 0) return 0;
  if (!heur_prop_usable(r)) return 0;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  const char *ctype = r.state->ctype ? r.state->ctype : d->ctype;
  heurbuf<double> lb(n), ub(n), up(n), down(n), key(n), x(n);
  heurbuf<int> cand(n), marks(n);
  if (!lb || !ub || !up || !down || !key || !x || !cand || !marks) return VNTERR_NO_MEMORY;
  std::copy(r.state->globallb, r.state->globallb + n, lb.get());
  std::copy(r.state->globalub, r.state->globalub + n, ub.get());
  // -1 marks a column with no counterpart in the sub-MIP; the map is read back when the solution
  // is expanded.
  std::fill(marks.get(), marks.get() + n, -1);
  heur_prop_clamp(n, lb.get(), ub.get());
  heur_nodelp_guard guard(r);
  // From here on, each return passes through guard.restore, which a new exit must do too.
  if (int st = guard.save()) return st;
  mipprobview v;
  mip_problem_view_fill(&v, r.lp, r.state, lb.get(), ub.get(), d->sense);
  heurpropindset inds;
  if (heur_prop_indicators(r.lp, n, &inds, env_clock(env))) return guard.restore(VNTERR_NO_MEMORY);
  heurpropwork w;
  if (heur_prop_alloc(&w, &v, m, lb.get(), ub.get(), HEURPROP_DIVE, inds.get(), env->gen->EPRHS, env_clock(env)))
    return guard.restore(VNTERR_NO_MEMORY);
  const double tol = heur_epint(r);
  heur_prop_activities(&w);
  heur_prop_push_all_rows(&w);
  env_charge(env, uint64_t(m) + uint64_t(n) + 2);
  // If the global bounds already propagate to a failure, the heuristic ends without an error and
  // without a point.
  if (heur_prop_run(&w, kImplNone, tol) != 0) return guard.restore(0);
  heur_prop_restart(&w);
  // Scores over the problem's own bounds.
  heur_implication_scores(r.state, m, n, ctype, d->sense, d->rhs, d->lb, d->ub, up.get(), down.get());
  uint64_t work = 6 * uint64_t(m) + 1;
  // Decides below whether a failed fixing step ends the heuristic early.
  bool allbinary = true;
  for (int32_t j = 0; j < n; ++j) allbinary = allbinary && ctype && ctype[j] == 'B';
  for (int32_t j = 0; j < n; ++j) x[j] = lb[j];  // the fixing steps read no LP point
  int32_t fixedcount = 0;
  int status = 0;
  // One column per call of the fixing steps, in direction dir.
  auto fix_one = [&](int32_t j, bool toone, int32_t limit) -> int {
    // Each call passes a list of one, so the allowance of flips starts anew for every column, and
    // the abort test, due at item 0, runs each time. status and fixedcount are shared by all
    // calls: after a failure no later phase fixes anything.
    const int32_t code = (toone ? HEURFIX_UP : HEURFIX_DOWN) * n + j;
    return heur_prop_fix_list(env, &w, x.get(), tol, kImplNone, 1, &code, limit, &fixedcount, &status,
                              HEURFIX_COUNT_FIXED);
  };
  // lb and ub are the arrays given to the engine, so this also sees columns fixed by propagation.
  auto engine_fixed = [&](int32_t j) { return ub[j] - lb[j] <= 1e-10; };
  int st = 0;
  // Phase 1: the binaries whose two scores multiply beyond 64, the leading
  // run of their keys.
  int32_t k = 0;
  // Both sides matter: scores 9 and 9 give 81 and qualify, 8 and 8 give just 64 and do not.
  for (int32_t j = 0; j < n; ++j)
    if (ctype && ctype[j] == 'B' && up[j] * down[j] > 64) {
      cand[k] = j;
      key[k++] = up[j] * down[j];
    }
  work += 5 * uint64_t(n) + uint64_t(k) + 1;
  // Sorts the first cnt candidates by key (stable), descending or not.
  auto sort_keys = [&](int32_t cnt, bool desc) {
    // Sorts positions rather than values so that cand and key stay paired; equal keys keep their
    // column order.
    std::vector<int32_t> o(static_cast<size_t>(cnt));
    std::iota(o.begin(), o.end(), 0);
    std::stable_sort(o.begin(), o.end(),
                     [&](int32_t a, int32_t b) { return desc ? key[a] > key[b] : key[a] < key[b]; });
    std::vector<int32_t> c2(static_cast<size_t>(cnt));
    std::vector<double> k2(static_cast<size_t>(cnt));
    for (int32_t p = 0; p < cnt; ++p) c2[size_t(p)] = cand[o[size_t(p)]], k2[size_t(p)] = key[o[size_t(p)]];
    std::copy(c2.begin(), c2.end(), cand.get());
    std::copy(k2.begin(), k2.end(), key.get());
    work += 2 * uint64_t(cnt) + 1;
  };
  if (k > 0) {
    sort_keys(k, true);
    const int32_t L = heur_implication_leading_run(k, key.get());
    // Integer division: a run of 20 walks at most 12 candidates and stops at 15 fixed columns,
    // while a run of 1 walks none. The limit counts columns fixed by propagation too.
    const int32_t walk = 6 * L / 10, limit = 3 * L / 4;
    tr.leadrun = L;
    for (int32_t p = 0; p < walk && status == 0 && fixedcount < limit && !st; ++p) {
      const int32_t j = cand[p];
      work += 2;
      ++tr.walked;
      // Equal scores give no reason to prefer a direction, so the column is left for the sub-MIP.
      if (engine_fixed(j) || up[j] == down[j]) continue;
      st = fix_one(j, up[j] > down[j], limit);
    }
    work += 2;
    tr.fixed[0] = fixedcount;
  }
  // Cumulative targets, since fixedcount is not reset between phases: for n = 1000 they are 500,
  // 600, 800 and 900.
  const int32_t limits[4] = {n / 2, int32_t(0.6 * n), int32_t(0.8 * n), int32_t(0.9 * n)};
  for (int phase = 2; phase <= 5 && !st; ++phase) {
    if (status != 0 && allbinary) break;
    k = 0;
    for (int32_t j = 0; j < n; ++j) {
      // Candidates are gathered anew in each phase, because the previous one fixed some; a binary
      // that forces nothing either way is left out.
      if (!ctype || ctype[j] != 'B' || engine_fixed(j) || !(up[j] > 1 || down[j] > 1)) continue;
      cand[k] = j;
      // Phase 3 takes the largest score products first; the other phases take the columns with the
      // fewest matrix entries first.
      key[k++] = phase == 3 ? up[j] * down[j] : double(d->matcnt[j]);
    }
    work += 3 * uint64_t(n) + 3 * uint64_t(k) + 1;
    sort_keys(k, phase == 3);
    // Phases 3 and 4 go the other way and choose the value that forces less. With up 12 and down
    // 3, phases 2 and 5 set the column to 1, phases 3 and 4 to 0.
    const bool straight = phase == 2 || phase == 5;  // up when up > down
    const int32_t limit = limits[phase - 2];
    for (int32_t p = 0; p < k && status == 0 && fixedcount < limit && !st; ++p) {
      const int32_t j = cand[p];
      work += 2;
      if (engine_fixed(j) || up[j] == down[j]) continue;
      const bool more_up = up[j] > down[j];
      st = fix_one(j, straight ? more_up : !more_up, limit);
    }
    work += 1;
    tr.fixed[phase - 1] = fixedcount;
  }
  if (!st && status != 0 && allbinary) {
    env_charge(env, work);
    return guard.restore(0);
  }
  // A sub-MIP is built only when enough is fixed to make it small: for n = 1000 at least 751
  // columns.
  if (!st && fixedcount > 3 * n / 4) {
    vntenv *child = env_create_child(env, &st);
    if (!child) {
      env_charge(env, work);
      // A null child with st still 0 is reported as lack of memory.
      return guard.restore(st ? heur_child_failure(st) : VNTERR_NO_MEMORY);
    }
    child->submipdepth = env->submipdepth + 1;
    tr.submip = true;
    heursubin in = heur_node_lp_input(r, child, lb.get(), ub.get(), d->obj, tol);
    in.keepextra = 0;
    in.buildalways = 0;
    heursubout out;
    out.colmap = marks.get();
    st = heur_build_subproblem(in, out);
    bool haspoint = false;
    if (!st && !out.infeasible) {
      if (out.sub) {
        VNTsetintparam(child, VNT_PARAM_SCRIND, 0);
        VNTsetlogfile(child, nullptr);
        VNTsetlongparam(child, VNT_PARAM_INTSOLLIM, 1);
        // The node limit of the search context, when there is one, takes precedence over the
        // parameter.
        VNTsetlongparam(child, VNT_PARAM_NODELIM, r.ctx ? r.ctx->submipnodelim : env->mip->SUBMIPNODELIM);
        VNTsetintparam(child, VNT_PARAM_THREADS, 1);
        heur_set_submip_params(child);
        const int ms = VNTmipopt(child, out.sub);
        if (ms) {
          st = heur_child_failure(ms);
        } else if (out.ncols > 0) {
          std::vector<double> sx(size_t(out.ncols));
          // A failed read is not an error: the sub-MIP may have stopped without a solution, and
          // haspoint then stays false.
          if (VNTgetx(child, out.sub, sx.data(), 0, out.ncols - 1) == 0) {
            // Columns kept in the sub-MIP take its value, so marks[7] = 2 reads sx[2]; the others
            // take the engine's lower bound.
            for (int32_t j = 0; j < n; ++j) x[j] = marks[j] >= 0 ? sx[size_t(marks[j])] : lb[j];
            haspoint = true;
          }
        }
      } else {
        // Nothing left free: the engine's bounds are the point.
        for (int32_t j = 0; j < n; ++j) x[j] = lb[j];
        haspoint = true;
      }
    }
    // The subproblem was built in the child environment, so it is freed before that environment is
    // closed.
    if (out.sub) VNTfreeprob(child, &out.sub);
    VNTfreeparenv(env, &child);
    work += 4 * uint64_t(n) + 1;
    if (!st && haspoint) {
      int acc = 0;
      double z = kImplNone;
      // The point is in the full column space here. *objective is overwritten only if
      // heur_try_point sets *found.
      st = heur_try_point(r, x.get(), 0, 0, nullptr, 0, nullptr, nullptr, found, &acc, &z, lazytag);
      if (*found) *objective = z;
    }
  }
  env_charge(env, work);
  return guard.restore(st);
}
