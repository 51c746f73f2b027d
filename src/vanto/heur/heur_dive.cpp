// Dives: the randomised fix-and-resolve dive (id 7) and the lock dive
// (id 18).
#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/msg.h"
#include "heur/heur_steps.h"
#include "heur/heur_table.h"
#include "mip/mip_branch.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mippre/mippre_locks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

namespace {

// Two dives run on the node LP: each tightens integer columns' bounds, solves the LP again and
// offers a point once no integer column is left fractional. The first starts in one of two fixing
// modes, picked at random by a factor kept in the statistics and adjusted after successes, and may
// end with one round of nearest rounding. The second swaps in an objective that pulls columns to
// their bounds, then tightens bounds by rounding penalties and finishes with lock-free rounding.
// Both solve the LP first, save it in a guard before changing it, and leave through the guard's
// restore from then on, also on errors.
constexpr double kNone = 1e75;
// Columns whose LP value reaches this magnitude are never fixed by the first dive.
constexpr double kIntLimit = 2100000000.0;

// Without an incumbent store the cutoff is 1e75, so the tests of z against it stop no ordinary LP
// value.
double cutoff_of(const heurrun &r) {
  return r.state && r.state->incumbent ? mip_incumbent_pool_cutoff(r.state->incumbent) : kNone;
}

// The node LP's point, bounds and basis heading for one fixing round.
struct diveview {
  heurbuf<double> x, lb, ub;
  heurbuf<int> head;
  int32_t nhead = 0;
  // Must run on a solved node LP. Only the first n columns, those of r.lp, are read.
  int load(heurrun &r) {
    vntenv *env = r.env;
    const int32_t n = r.lp->lpdata->ncols;
    const int32_t m = VNTgetnumrows(env, r.nodelp);
    if (!x.alloc(n) || !lb.alloc(n) || !ub.alloc(n) || !head.alloc(m)) return VNTERR_NO_MEMORY;
    if (n > 0) {
      if (int st = VNTgetx(env, r.nodelp, x.get(), 0, n - 1)) return st;
      if (int st = VNTgetlb(env, r.nodelp, lb.get(), 0, n - 1)) return st;
      if (int st = VNTgetub(env, r.nodelp, ub.get(), 0, n - 1)) return st;
    }
    nhead = 0;
    // A heading that cannot be had is no error: nhead stays 0 and the callers walk all columns
    // instead of the basic ones.
    if (prob_has_lp_simplex_soln(r.nodelp) && VNTgetbhead(env, r.nodelp, head.get(), nullptr) == 0) nhead = m;
    return 0;
  }
};

// The fixings of one round of id 7 in the given mode; *nfixed their number.
int dive_fix(heurrun &r, int mode, heurstats *hs, int32_t *nfixed) {
  *nfixed = 0;
  vntenv *env = r.env;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols;
  const double t = r.ctx ? r.ctx->epint : env->mip->EPINT;
  // Without an optimal point there is nothing to round; the zero count ends the caller's loop.
  if (!prob_soln_is_optimal_strict(r.nodelp)) return 0;
  diveview v;
  if (int st = v.load(r)) return st;
  heurbuf<int> idx(n);
  heurbuf<char> kind(n);
  heurbuf<double> val(n);
  if (!idx || !kind || !val) return VNTERR_NO_MEMORY;
  int cnt = 0;
  heurbuf<char> done(n);
  if (!done) return VNTERR_NO_MEMORY;
  // Collects one fixing per column at most, so the arrays of length n suffice and the first rule
  // to choose a column wins. Kind 'B' moves both bounds to the value.
  auto fix = [&](int32_t j, double value) {
    if (done[j] || std::fabs(v.x[j]) >= kIntLimit) return;
    done[j] = 1;
    idx[cnt] = j;
    kind[cnt] = 'B';
    val[cnt] = value;
    ++cnt;
  };
  auto isint = [&](int32_t j) { return heur_state_type(r, j) != 'C'; };
  // Columns fixed in earlier rounds have no width left and drop out here, so each round with
  // fixings shrinks the set of free columns.
  auto isfree = [&](int32_t j) { return v.ub[j] - v.lb[j] > 1e-10; };
  // A value just below an integer counts as integral: with t = 1e-5, 2.9999999 is compared with 3,
  // not 2, and the absolute value turns the tiny negative difference into 1e-7.
  auto frac = [&](int32_t j) { return std::fabs(v.x[j] - std::floor(v.x[j] + t)); };
  auto down = [&](int32_t j) { return std::floor(v.x[j] + 1e-10); };
  // The basic columns in heading order, or all columns.
  auto column_at = [&](int32_t p) { return v.nhead ? v.head[p] : p; };
  const int32_t npos = v.nhead ? v.nhead : n;
  // Strictly between the global bounds, or between the problem's own bounds when the state has
  // none.
  auto inside = [&](int32_t j) {
    const double gl = r.state && r.state->globallb ? r.state->globallb[j] : d->lb[j];
    const double gu = r.state && r.state->globalub ? r.state->globalub[j] : d->ub[j];
    return v.x[j] > gl && v.x[j] < gu;
  };
  // Random rounding. For uniform draws on 0 to 1, a column with f = 0.3 goes up with chance 0.3.
  // Otherwise a second draw sends a general integer down with chance 0.7 and another column with
  // 0.14, which over both draws is 0.49 and 0.098. The rest stay free for the next LP.
  if (mode == 1) {
    for (int32_t p = 0; p < npos; ++p) {
      const int32_t j = column_at(p);
      if (j < 0 || j >= n || !isint(j) || !isfree(j)) continue;
      const double f = frac(j);
      if (f <= t) continue;
      const double u1 = heur_stats_random(hs);
      if (f > u1) {
        fix(j, down(j) + 1);
        continue;
      }
      const double u2 = heur_stats_random(hs);
      const bool gen = heur_model_type(r, j) == 'I';
      if (u2 < (gen ? 1 - f : 0.2 * (1 - f))) fix(j, down(j));
    }
    // If the draws fixed nothing, one binary gets a further chance to go down. This may fail too,
    // and then the dive ends for want of a fixing.
    if (cnt == 0)
      for (int32_t p = 0; p < npos; ++p) {
        const int32_t j = column_at(p);
        if (j < 0 || j >= n || heur_model_type(r, j) != 'B' || !isfree(j)) continue;
        const double f = frac(j);
        if (f <= t) continue;
        if (heur_stats_random(hs) < 1 - f) {
          fix(j, down(j));
          break;
        }
      }
  } else if (mode == 0) {
    // These start values make the spread negative when no column is fractional; the branch below
    // then finds no candidate and only the integral columns are fixed.
    double fmin = 1, fmax = 0;
    for (int32_t j = 0; j < n; ++j) {
      if (!isint(j) || !isfree(j)) continue;
      const double f = frac(j);
      if (f <= t) continue;
      fmin = std::min(fmin, f);
      fmax = std::max(fmax, f);
    }
    // All fractions are practically equal, as with a single fractional column, so smallest and
    // largest tell nothing apart. One column is rounded up instead: the one with the narrowest
    // unscaled range, the first met on ties.
    if (fmax - fmin < t) {
      int32_t best = -1;
      double range = kNone;
      // The walk starts in the middle of the heading and wraps round: five basic columns are
      // visited in the order 2, 3, 4, 0, 1.
      const int32_t start = v.nhead ? v.nhead / 2 : 0;
      for (int32_t q = 0; q < npos; ++q) {
        const int32_t j = column_at((start + q) % npos);
        if (j < 0 || j >= n || !isint(j) || !isfree(j) || frac(j) <= t || !inside(j)) continue;
        if (!v.nhead) {
          best = j;
          break;
        }
        double w = v.ub[j] - v.lb[j];
        if (d->colscale && d->scalemode >= 0) w /= d->colscale[j];
        if (w < range) {
          range = w;
          best = j;
        }
      }
      if (best >= 0) fix(best, std::ceil(v.x[best]));
    } else {
      // Only the extremes are rounded: of the fractions 0.2, 0.5 and 0.9, the first goes down, the
      // last goes up and the middle one waits for the next LP.
      for (int32_t j = 0; j < n; ++j) {
        if (!isint(j) || !isfree(j) || !inside(j)) continue;
        const double f = frac(j);
        if (f <= t) continue;
        if (f <= fmin)
          fix(j, down(j));
        else if (f >= fmax)
          fix(j, down(j) + 1);
      }
    }
    // Columns already integral are held where they are, except those at zero, which stay free to
    // move in later rounds.
    for (int32_t j = 0; j < n; ++j)
      if (isint(j) && isfree(j) && frac(j) <= t && std::fabs(v.x[j]) > t) fix(j, std::floor(v.x[j] + t));
  } else {
    // Nearest rounding of every free integer column, with a half going up: 2.5 becomes 3.
    for (int32_t j = 0; j < n; ++j) {
      if (!isint(j) || !isfree(j)) continue;
      const double g = std::fabs(v.x[j] - std::floor(v.x[j] + t));
      if (g <= t)
        fix(j, std::floor(v.x[j] + t));
      else
        fix(j, g < 0.5 ? down(j) : down(j) + 1);
    }
  }
  env_charge(env, 3 * uint64_t(n) + 1);
  *nfixed = cnt;
  if (cnt == 0) return 0;
  // The bounds of the node LP itself change, so the fixings add up from round to round until the
  // guard restores them.
  return VNTchgbds(env, r.nodelp, cnt, idx.get(), kind.get(), val.get());
}

}  // namespace

// d is the number of violations after a round, n0 the fractional count at the start, rounds the
// rounds done so far. With n0 = 3, rounds 1 to 3 use the start mode, round 4 rounds to nearest and
// a violation after it ends the dive. With n0 = 0, any violation ends it at once.
bool heur_dive_goes_on(int32_t d, int32_t n0, int64_t rounds, int *mode) {
  if (d > n0 || *mode == 2) return false;
  // The start mode keeps its first n0 rounds; one round of nearest
  // rounding follows.
  if (rounds >= n0) *mode = 2;
  return true;
}

// Repeats fix, solve and check until a point is stored, nothing is left to fix, the LP stops being
// optimal or its value reaches the cutoff. Only hard failures come back as a status; a dive that
// finds nothing returns 0 with *found at 0.
int heur_dive_fix_round(heurrun &r, int *found, double *objective, int lazytag) {
  *found = 0;
  *objective = kNone;
  vntenv *env = r.env;
  heurstats *hs = heur_ctx_stats(env, r.state, r.ctx);
  if (!hs) return VNTERR_NO_MEMORY;
  double z = kNone;
  if (int st = heur_solve_node_lp(r, &z, nullptr)) return st;
  if (!heur_node_lp_optimal(r)) return 0;
  heur_nodelp_guard guard(r);
  if (int st = guard.save()) return st;
  const int32_t n = r.lp->lpdata->ncols;
  const int32_t n0 = r.ctx ? r.ctx->nfrac : 0;
  // The larger divefactor is, the more often the random mode 1 starts; otherwise mode 0 does.
  const int startmode = heur_stats_random(hs) < hs->divefactor ? 1 : 0;
  int mode = startmode;
  int64_t rounds = 0;
  int st = 0;
  bool stored = false;
  heurbuf<double> x(n);
  if (!x) return guard.restore(VNTERR_NO_MEMORY);
  for (;;) {
    const double C = cutoff_of(r);
    int32_t nfixed = 0;
    if ((st = dive_fix(r, mode, hs, &nfixed))) break;
    ++rounds;
    if (nfixed == 0) break;
    if ((st = heur_solve_node_lp(r, &z, x.get()))) break;
    // Further fixings only tighten the LP and cannot bring its value below z again, so a value at
    // the cutoff ends the dive.
    if (!heur_node_lp_optimal(r) || z >= C) break;
    const int32_t dv = heur_count_violations(r, x.get());
    if (dv > 0) {
      if (heur_dive_goes_on(dv, n0, rounds, &mode)) continue;
      break;
    }
    int f = 0, acc = 0;
    double zz = kNone;
    if ((st = heur_offer_lp_point(r, 0, 0, z, &f, &acc, &zz, lazytag, 1))) break;
    if (f) {
      stored = true;
      *found = 1;
      *objective = zz;
      break;
    }
    // The cutoff is read anew because the offer may have changed the store. If the point was
    // refused but the LP still beats the cutoff, another round follows in the same mode.
    if (!heur_node_lp_optimal(r) || z >= cutoff_of(r)) break;
  }
  // Only a success moves the factor, towards the mode that brought it: 0.5 becomes 0.55 after mode
  // 1 and 0.45 after mode 0.
  if (stored && n0 > 1 && hs->divefactor > 1e-10) hs->divefactor *= startmode == 1 ? 1.1 : 0.9;
  env_charge(env, uint64_t(rounds) + 1);
  return guard.restore(st);
}

// The first entry of logvals is handed on as the lazy tag.
int heur_id_dive_fix_round(heurrun &r, int *found, double *objective) {
  return heur_dive_fix_round(r, found, objective, int(r.logvals[0]));
}

// ---- id 18 ------------------------------------------------------------------------------

namespace {

// Sum of min(f, 1 - f) over the integer columns of x.
double fractionality(heurrun &r, const double *x, double t) {
  double k = 0;
  const int32_t n = r.lp->lpdata->ncols;
  for (int32_t j = 0; j < n; ++j) {
    if (heur_state_type(r, j) == 'C') continue;
    // Values within t of an integer add nothing: 0.3, 0.9 and 2 give 0.3 + 0.1 = 0.4.
    const double f = x[j] - std::floor(x[j] + t);
    if (t < f && f < 1 - t) k += std::min(f, 1 - f);
  }
  env_charge(r.env, uint64_t(n) + 1);
  return k;
}

}  // namespace

namespace {
// A rounding penalty at least this large means the LP cannot move that way.
constexpr double kInfPenalty = 1e20;
}  // namespace

// Weighs the remaining share of fractionality v against round i and the t ticks used of a budget
// w. Each ratio adds 0 up to 0.5 and rises to 1 at 1.5; a sum of 1 ends the dive. With i = 16, v =
// 0.5 and w = 2e8, theta is 0.5: at t = 1e8 the sum is 0.5 and the dive goes on, at t = 2e8 it is
// 1 and the dive stops.
bool heur_lock_dive_gives_up(double v, int32_t i, double w, double t) {
  const double theta = std::max(1e-13, 15.0 / (i + 14));
  const double h = std::max(1e-13, 0.5 * w / std::max(1.0, t));
  const double m = std::min(1.0, std::max(0.0, v / theta - 0.5)) + std::min(1.0, std::max(0.0, v / h - 0.5));
  return m >= 1 || t >= 1e10;
}

// Fills the bound changes of one round and returns their number. The output arrays need room for 2
// * nf entries, since a column can get both a lower and an upper change.
int32_t heur_lock_dive_choose(int32_t nf, const int *cols, const double *x, const double *down, const double *up,
                              const char *hard, const char *binary, double t, int *chgcol, char *chgkind,
                              double *chgval) {
  int32_t cnt = 0, best = -1;
  double bestscore = -1;
  auto put = [&](int j, char k, double v) {
    chgcol[cnt] = j;
    chgkind[cnt] = k;
    chgval[cnt++] = v;
  };
  for (int32_t k = 0; k < nf; ++k) {
    const double fl = std::floor(x[k] + t);
    // A direction that the LP cannot take forces the opposite bound, whether the column is hard or
    // not. If both are blocked, the two changes cross, for example lower 3 and upper 2, and the
    // next LP is infeasible.
    if (down[k] >= kInfPenalty) put(cols[k], 'L', fl + 1);
    if (up[k] >= kInfPenalty) put(cols[k], 'U', fl);
    if (!hard[k]) continue;
    // The bonus of a million puts binaries ahead of general integers unless the penalties differ
    // enormously.
    const double score = std::fabs(down[k] - up[k]) + (binary[k] ? 1000000.0 : 0.0);
    if (score > bestscore) {
      bestscore = score;
      best = k;
    }
  }
  // Only when nothing was forced is one hard column branched on, towards the cheaper side:
  // penalties 5 down and 2 up raise the lower bound.
  if (cnt == 0 && best >= 0) {
    const double fl = std::floor(x[best] + t);
    if (down[best] >= up[best])
      put(cols[best], 'L', fl + 1);
    else
      put(cols[best], 'U', fl);
  }
  return cnt;
}

// Each round first lowers the fractionality with a rounding objective, then tightens bounds by
// penalties, then tries to round the rest by locks. It needs a node LP with a simplex solution and
// no quadratic constraints.
int heur_lock_dive(heurrun &r, int *found, double *objective, int lazytag) {
  *found = 0;
  *objective = kNone;
  vntenv *env = r.env;
  vntlp *nlp = r.nodelp;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols;
  const int32_t nn = VNTgetnumcols(env, nlp);
  const uint64_t t0 = env_clock(env)->count;
  if (VNTgetnumqconstrs(env, nlp) > 0 || !prob_has_lp_simplex_soln(nlp)) return 0;
  int st = 0;
  const varlocks *locks = heur_state_locks(env, r.lp, r.state, &st);
  if (st) return st;
  const double t = r.ctx ? r.ctx->epint : env->mip->EPINT;
  heurbuf<double> x(nn), lb(nn), ub(nn), cobj(nn), frac(n);
  heurbuf<int> cstat(nn), idx(nn), fcols(n);
  heurbuf<char> kind(2);
  if (!x || !lb || !ub || !cobj || !frac || !cstat || !idx || !fcols || !kind) return VNTERR_NO_MEMORY;
  // Work of the penalty estimate and the fixing choice.
  int32_t m = VNTgetnumrows(env, nlp);
  heurbuf<int> head(m), pk(n);
  heurbuf<int32_t> posof(n), ppos(n);
  heurbuf<double> xb(m), dn(n), upp(n), pdn(n), pup(n), pfrac(n), fx(n);
  heurbuf<char> hard(n), bin(n), chgkind(2 * int64_t(n));
  heurbuf<int> chgcol(2 * int64_t(n));
  heurbuf<double> chgval(2 * int64_t(n));
  if ((m > 0 && (!head || !xb)) || (n > 0 && (!pk || !posof || !ppos || !dn || !upp || !pdn || !pup || !pfrac || !fx ||
                                              !hard || !bin || !chgkind || !chgcol || !chgval)))
    return VNTERR_NO_MEMORY;
  for (int32_t j = 0; j < nn; ++j) idx[j] = j;
  double z = kNone;
  if ((st = heur_solve_node_lp(r, &z, x.get()))) return st;
  if (!heur_node_lp_optimal(r)) return 0;
  const double K = fractionality(r, x.get(), t);
  // K is the divisor of the later progress tests, so a point that is already integral must leave
  // here.
  if (K < 1e-13) return 0;
  heur_nodelp_guard guard(r);
  if ((st = guard.save())) return st;
  // Indicator constraints take part in the dive as big-M rows.
  bool optimal = true;
  if ((st = heur_add_indicator_rows(r, &z, x.get(), &optimal))) return guard.restore(st);
  if (!optimal) return guard.restore(0);
  // The basis head of the penalty estimate covers the rows just added.
  if (const int32_t rows = VNTgetnumrows(env, nlp); rows != m) {
    m = rows;
    if (!head.alloc(m) || !xb.alloc(m)) return guard.restore(VNTERR_NO_MEMORY);
  }
  // Without lock data no column counts as roundable, so every integer column is treated as hard.
  auto roundable = [&](int32_t j) { return locks && mippre_varlocks_one_sided(locks, j); };
  const int display = r.ctx ? r.ctx->mipdisplay : env->mip->MIPDISPLAY;
  heurprogress progress(env, !(r.state && r.state->runrec.run > 0) && display > 0);
  // The rounding objective has another scale than the model's, so objective limits meant for the
  // latter could stop the simplex early.
  env->gen->OBJLLIM = -kNone;
  env->gen->OBJULIM = kNone;
  const double W = double(r.state ? r.state->lpticks : 0) + 200000000.0;
  // A negative value marks the average as not yet started.
  double E = -1;
  bool integral = false;
  auto read_x = [&]() { return n > 0 ? VNTgetx(env, nlp, x.get(), 0, n - 1) : 0; };
  auto stop = [&]() {
    const int a = env_check_abort(env);
    return a ? env_abort_to_mip_status(a) : 0;
  };
  for (int32_t i = 0; i < 1000 && !st; ++i) {
    double p = 10;
    bool gaveup = false;
    double J = K;
    // Rounding objective: every hard-to-round integer column pulled to the
    // nearer of its bounds, solved with the primal simplex.
    for (;;) {
      if ((st = read_x())) break;
      // Without a basis the pull cannot be set; the round goes on with the LP as it stands.
      if (VNTgetbase(env, nlp, cstat.get(), nullptr)) {
        st = 0;
        break;
      }
      if ((st = VNTgetlb(env, nlp, lb.get(), 0, nn - 1)) || (st = VNTgetub(env, nlp, ub.get(), 0, nn - 1))) break;
      for (int32_t j = 0; j < nn; ++j) {
        cobj[j] = 0;
        if (j >= n || heur_state_type(r, j) == 'C' || roundable(j) || !(lb[j] < ub[j] - 0.5)) continue;
        // Status 0 pulls down and status 2 pulls up; other columns go by the middle of their
        // range. With bounds 0 and 10, x = 3 gets +1 and x = 5 gets -1.
        cobj[j] = cstat[j] == 0 || (cstat[j] != 2 && x[j] < (lb[j] + ub[j]) / 2) ? 1.0 : -1.0;
      }
      if ((st = VNTchgobjsen(env, nlp, VNT_MIN)) || (st = VNTchgobj(env, nlp, nn, idx.get(), cobj.get()))) break;
      if ((st = stop())) break;
      progress.tick();
      const int64_t it0 = VNTgetitcnt(env, nlp);
      if ((st = heur_reported(VNTprimopt(env, nlp)))) break;
      const int64_t its = VNTgetitcnt(env, nlp) - it0;
      const int ls = VNTgetstat(env, nlp);
      const bool opt = is_optimal_status(ls);
      if (opt && (st = read_x())) break;
      J = opt ? fractionality(r, x.get(), t) : J;
      p *= 0.9;
      const double T = double(env_clock(env)->count - t0);
      // The divisor 1 + p starts at 10 and falls towards 1, so early passes are judged mildly:
      // with J equal to K the tested value is 0.1 in the first pass and about 0.11 in the second.
      if (heur_lock_dive_gives_up(J / (1 + p) / K, i, W, T)) {
        gaveup = true;
        break;
      }
      // No iterations means that the new pull left the basis where it was, so another pass would
      // bring nothing new.
      if (!opt || its < 1) break;
    }
    if (st) break;
    // Smooths the fractionality over the rounds, so that one bad round does not end the dive: an
    // average of 4 and a new 2 give 3.6.
    E = E < 0 ? J : 0.8 * E + 0.2 * J;
    const double T = double(env_clock(env)->count - t0);
    if (!gaveup && heur_lock_dive_gives_up(E / K, i, W, T)) gaveup = true;
    int ls = VNTgetstat(env, nlp);
    if (!is_optimal_status(ls)) break;
    if ((st = read_x())) break;
    bool changed = false;
    // After giving up no more bounds are tightened, but the lock rounding below still gets its try
    // at the last point.
    if (!gaveup) {
      if ((st = stop())) break;
      progress.tick();
      if ((st = heur_reported(VNTdualopt(env, nlp)))) break;
      ls = VNTgetstat(env, nlp);
      if (!is_optimal_status(ls)) break;
      if ((st = read_x()) || (st = VNTgetobj(env, nlp, cobj.get(), 0, nn - 1))) break;
      if ((st = VNTgetlb(env, nlp, lb.get(), 0, nn - 1)) || (st = VNTgetub(env, nlp, ub.get(), 0, nn - 1))) break;
      int32_t nf = 0;
      for (int32_t j = 0; j < n; ++j) {
        if (heur_state_type(r, j) == 'C') continue;
        const double f = x[j] - std::floor(x[j] + t);
        if (t < f && f < 1 - t) {
          fcols[nf] = j;
          frac[nf++] = f;
        }
      }
      // Rounding penalties of the basic fractional columns from one dual
      // ratio test each (0 and 0 for a column without a basis position or
      // when the LP has no usable factor), corrected by the objective.
      for (int32_t k = 0; k < nf; ++k) dn[k] = upp[k] = 0;
      if (nf > 0 && m > 0 && lpopt_get_basis_head(env, nlp, head.get(), xb.get()) == 0) {
        for (int32_t j = 0; j < n; ++j) posof[j] = -1;
        // Heading entries outside the n problem columns are skipped; posof maps a column to its
        // basis position, or -1.
        for (int32_t q = 0; q < m; ++q)
          if (head[q] >= 0 && head[q] < n) posof[head[q]] = q;
        int32_t np = 0;
        for (int32_t k = 0; k < nf; ++k) {
          if (posof[fcols[k]] < 0) continue;
          ppos[np] = posof[fcols[k]];
          pfrac[np] = frac[k];
          // Remembers which fractional column each packed entry belongs to, so the penalties can
          // be written back.
          pk[np++] = k;
        }
        mipbr_estimate_rounding_penalties(env, nlp, np, ppos.get(), pfrac.get(), pdn.get(), t, pup.get());
        for (int32_t q = 0; q < np; ++q) {
          dn[pk[q]] = pdn[q];
          upp[pk[q]] = pup[q];
        }
        env_charge(env, uint64_t(n) + uint64_t(m) + 1);
      }
      for (int32_t k = 0; k < nf; ++k) {
        const int32_t j = fcols[k];
        // Takes the artificial pull out of the move against it: a coefficient of +1 lowers the up
        // penalty by 1, one of -1 lowers the down penalty by 1. A blocked direction at 1e20 stays
        // recognisable, since subtracting 1 is lost in double precision.
        if (cobj[j] > 0)
          upp[k] -= cobj[j];
        else
          dn[k] += cobj[j];
        fx[k] = x[j];
        hard[k] = roundable(j) ? 0 : 1;
        bin[k] = heur_model_type(r, j) == 'B' ? 1 : 0;
      }
      const int32_t nch = heur_lock_dive_choose(nf, fcols.get(), fx.get(), dn.get(), upp.get(), hard.get(), bin.get(),
                                                t, chgcol.get(), chgkind.get(), chgval.get());
      if (nch > 0 && (st = VNTchgbds(env, nlp, nch, chgcol.get(), chgkind.get(), chgval.get()))) break;
      if (nch > 0) {
        changed = true;
        if ((st = stop())) break;
        progress.tick();
        // Tightened bounds leave the reduced costs intact, so the dual simplex can continue from
        // the current basis.
        if ((st = heur_reported(VNTdualopt(env, nlp)))) break;
        ls = VNTgetstat(env, nlp);
        if (!is_optimal_status(ls)) break;
        if ((st = read_x())) break;
      }
    }
    // Trivial rounding of what rounds without locks.
    if ((st = VNTgetlb(env, nlp, lb.get(), 0, nn - 1)) || (st = VNTgetub(env, nlp, ub.get(), 0, nn - 1))) break;
    bool all = true;
    for (int32_t j = 0; j < n && all; ++j) {
      if (heur_state_type(r, j) == 'C') continue;
      const double fl = std::floor(x[j] + t);
      // Values within t of an integer are left as the LP gave them.
      if (!(x[j] > fl + t)) continue;
      // Moving a column in a direction without locks cannot violate a row, so only its bound needs
      // a check. One fractional column that fits neither way ends the attempt; the partly rounded
      // x is read afresh in the next round.
      if (locks && mippre_varlocks_no_down_lock(locks, j) && fl >= lb[j])
        x[j] = fl;
      else if (locks && mippre_varlocks_no_up_lock(locks, j) && ub[j] >= fl + 1)
        x[j] = fl + 1;
      else
        all = false;
    }
    env_charge(env, 3 * uint64_t(n) + 1);
    if (all) {
      integral = true;
      break;
    }
    // Without a bound change the next round would start from the same LP.
    if (!changed) break;
  }
  // The model's objective must be back before the point is tried, and an earlier error keeps
  // precedence over one from this step.
  int rst = guard.restore_objective();
  if (!st) st = rst;
  if (!st && integral) {
    int acc = 0;
    double zz = kNone;
    st = heur_try_point(r, x.get(), 0, 1, nullptr, 0, nullptr, nullptr, found, &acc, &zz, lazytag);
    if (*found) *objective = zz;
  }
  return guard.restore(st);
}

// Takes the lazy tag from the first entry of logvals, as the other dive's entry does.
int heur_id_lock_dive(heurrun &r, int *found, double *objective) {
  return heur_lock_dive(r, found, objective, int(r.logvals[0]));
}
