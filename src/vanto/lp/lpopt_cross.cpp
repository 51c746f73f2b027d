// Crossover from start values and the superbasic clean-up.
//
// Both crossovers start from a superbasis of the start values: the primal
// one from the primal superbasis (nonbasic variables inside their bounds
// stay at their start values as primal superbasics), the dual one from the
// dual superbasis (basic variables with a nonzero start reduced cost are
// dual superbasic positions). Then the push phases remove the superbasics:
//
// - PMoves: a primal superbasic q moves along its transformed column until
//   it reaches a bound of its own (a push) or a basic variable reaches a
//   bound first and leaves while q enters (an exchange);
// - DMoves: the reduced cost d of a dual superbasic position r moves to
//   zero along row r of the basis inverse; either it gets there first (a
//   push: the position keeps its variable, the duals move) or the reduced
//   cost of a nonbasic variable reaches zero first and that variable
//   enters at r (an exchange). In the primal crossover a variable that
//   leaves away from its bound stays at its value as a primal superbasic,
//   and a last primal push phase moves those to bounds.
//
// Between the phases a hand-over chooses the superbasics of the second
// phase by a threshold search on the ratio of room to reduced cost. The
// dual crossover ends with the basic variables whose start reduced cost is
// clearly nonzero: the simplex loops here keep no shifted costs, so a last
// dual phase pushes them out instead of handing them over. What the phases
// leave is settled at bounds, and the simplex that follows finishes from
// the basis.
#include "lp/lpopt_cross.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_superbasis.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_bias.h"
#include "simplex/spx_fixed.h"
#include "simplex/spx_push.h"
#include "simplex/spx_sbset.h"
#include "simplex/spx_workvec.h"
#include "vanto/vanto.h"

namespace {

constexpr double NOBOUND = 1e20;

enum { VARIANT_PRIMAL = 1, VARIANT_DUAL = 2 };

// Working data of one crossover.
struct crossrun {
  vntenv *env;
  vntlp *lp;
  const lpdata *d;
  lpsoln *s;
  int method;  // VARIANT_*: the crossover (and the variant of its phases)
  int m, n, ns, nv;
  double *sdj = nullptr;        // start reduced costs up to the last slack
  double *start = nullptr;      // start values up to the last slack
  biasweights *bias = nullptr;  // fill estimates that order the dual set
  int stopped = 0;
  int stopstatus = 0;       // 13 for the callback, else the abort test's status
  bool refactored = false;  // the last basis change rebuilt the factor
  double began;             // util_time at the start: the elapsed-time lines
  double lastline;          // util_time of the last elapsed-time line
  int64_t unchecked = 0;    // moves since the last elapsed-time check
  crossrun(vntenv *e, vntlp *l, int meth)
      : env(e),
        lp(l),
        d(l->lpdata),
        s(l->soln),
        method(meth),
        m(d->nrows),
        n(d->ncols),
        ns(d->ncolsext),
        nv(d->ncolsslack),
        began(util_time(e)),
        lastline(began) {}
  ~crossrun() {
    mem_free(&sdj);
    mem_free(&start);
    spx_bias_free(&bias);
  }
  bool display() const { return env->gen->SIMDISPLAY != 0; }
  bool slack(int k) const { return k >= ns; }  // slack or artificial
  bool artificial(int k) const { return k >= nv; }
  int row_of(int k) const { return k >= ns ? d->slackrow[k - ns] : d->matind[d->matbeg[k]]; }
  double cost(int k) const { return k < n ? d->objsen * d->obj[k] : 0.0; }
  bool fixed(int k) const { return k < ns && d->lb[k] == d->ub[k]; }
};

void bounds(const crossrun &c, int k, double *lb, double *ub) { spx_var_bounds(c.lp, k, lb, ub); }

// Target status of a variable leaving the basis or a superbasic given up:
// the bound its value is nearer (slacks and artificials at 0).
int nearer_bound(const crossrun &c, int k, double x) {
  if (c.slack(k)) return VSTAT_LOWER;
  double lb, ub;
  bounds(c, k, &lb, &ub);
  if (lb <= -NOBOUND && ub >= NOBOUND) return VSTAT_FREE;
  if (ub >= NOBOUND) return VSTAT_LOWER;
  if (lb <= -NOBOUND) return VSTAT_UPPER;
  return x - lb < ub - x ? VSTAT_LOWER : VSTAT_UPPER;
}

// Stable counting sort of the members from position `from` on (the
// members before it were given up by the walk and stay where they are).
int sort_superbasics(vntenv *env, vntlp *lp, int flag, const biasweights *bias, int from) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows;
  sbset *set = flag ? lp->soln->sbcols : lp->soln->sbrows;
  if (m < 100 || !set || set->count - from < 2) return 0;
  const int n = set->count - from;
  int32_t *bucket = static_cast<int32_t *>(mem_calloc(size_t(m) + 1, sizeof(int32_t)));
  int32_t *elem = static_cast<int32_t *>(mem_alloc(size_t(n) * sizeof(int32_t)));
  double *val = static_cast<double *>(mem_alloc(size_t(n) * sizeof(double)));
  if (!bucket || !elem || !val) {
    mem_free(&bucket);
    mem_free(&elem);
    mem_free(&val);
    return VNTERR_NO_MEMORY;
  }
  // Key in 0 .. m-1: m minus the column length (primal set), or m minus
  // the fill estimate of the position's row (dual set).
  auto key = [&](int t) {
    const int e = set->elem[from + t];
    double len = 0;
    if (flag) {
      packedvec a;
      spx_get_column(lp, e, &a);
      len = a.len;
    } else if (bias && bias->counts) {
      len = std::floor(bias->counts[e]);
    }
    return int(std::clamp(double(m) - len, 0.0, double(m - 1)));
  };
  for (int t = 0; t < n; ++t) ++bucket[key(t) + 1];
  for (int k = 0; k < m; ++k) bucket[k + 1] += bucket[k];
  for (int t = 0; t < n; ++t) {
    const int at = bucket[key(t)]++;
    elem[at] = set->elem[from + t];
    val[at] = set->val[from + t];
  }
  for (int t = 0; t < n; ++t) {
    set->elem[from + t] = elem[t];
    set->val[from + t] = val[t];
    if (set->map) set->map[elem[t]] = from + t;
  }
  mem_free(&bucket);
  mem_free(&elem);
  mem_free(&val);
  env_charge(env, 4 * uint64_t(n) + uint64_t(m) + 1);
  return 0;
}

// ---- measures ----

// Sum of the bound violations of the basic values.
double primal_infeasibility(const crossrun &c) {
  double sum = 0;
  for (int p = 0; p < c.m; ++p) {
    double lb, ub;
    bounds(c, c.s->basishead[p], &lb, &ub);
    const double x = c.s->xbasic[p];
    if (lb > -NOBOUND && x < lb) sum += lb - x;
    if (ub < NOBOUND && x > ub) sum += x - ub;
  }
  env_charge(c.env, 2 * uint64_t(c.m) + 1);
  return sum;
}

// Whether every basic value lies within tol of its bounds.
bool primal_feasible(const crossrun &c, double tol) {
  for (int p = 0; p < c.m; ++p) {
    double lb, ub;
    bounds(c, c.s->basishead[p], &lb, &ub);
    const double x = c.s->xbasic[p];
    if ((lb > -NOBOUND && x < lb - tol) || (ub < NOBOUND && x > ub + tol)) return false;
  }
  return true;
}

// Objective of the current point in the user's sense.
double primal_objective(const crossrun &c) {
  double z = c.d->objoffset;
  for (int j = 0; j < c.n; ++j)
    if (c.s->varstat[j] != VSTAT_BASIC) z += c.d->obj[j] * spx_nonbasic_value(c.lp, j);
  for (int p = 0; p < c.m; ++p)
    if (c.s->basishead[p] < c.n) z += c.d->obj[c.s->basishead[p]] * c.s->xbasic[p];
  env_charge(c.env, uint64_t(c.n) + uint64_t(c.m) + 1);
  return z;
}

// Dual infeasibility of a reduced cost (raw sign, minimisation form) at a
// nonbasic status.
double dual_violation(int st, double dj) {
  if (st == VSTAT_FREE) return std::fabs(dj);
  return st == VSTAT_UPPER ? std::max(dj, 0.0) : std::max(-dj, 0.0);
}

// Duals for the current basis and dual superbasics (into pi and dj), their
// infeasibility over the non-fixed nonbasic variables (the sum and, when
// asked, the largest single violation) and the dual objective in the
// user's sense.
void dual_measures(crossrun &c, double *infeas, double *objective, double *worst = nullptr) {
  lpopt_superbasis_duals(c.env, c.lp);
  double sum = 0, z = 0, most = 0;
  for (int i = 0; i < c.m; ++i) z += c.s->pi[i] * c.d->rhs[i];
  for (int k = 0; k < c.nv; ++k) {
    const int st = c.s->varstat[k];
    if (st == VSTAT_BASIC || c.fixed(k)) continue;
    const double v = dual_violation(st, c.s->dj[k]);
    sum += v;
    most = std::max(most, v);
    z += c.s->dj[k] * spx_nonbasic_value(c.lp, k);
  }
  env_charge(c.env, uint64_t(c.nv) + uint64_t(c.m) + 1);
  *infeas = sum;
  *objective = c.d->objsen * z + c.d->objoffset;
  if (worst) *worst = most;
}

// ---- logs ----

void fixing_line(const crossrun &c, const char *side, int64_t n) {
  if (n < 1 || !c.display()) return;
  if (n == 1)
    msg_print(c.env->resch, "  %s:  Fixing 1 variable.\n", side);
  else
    msg_print(c.env->resch, "  %s:  Fixing %lld variables.\n", side, (long long)n);
  msg_flush_channel(c.env->resch);
}

void moves_line(const crossrun &c, const char *kind, int64_t k, double infeas, double objective) {
  msg_print(c.env->resch, "   %6lld %s:  Infeasibility %15.8e  Objective %15.8e\n", (long long)k, kind, infeas,
            objective);
  msg_flush_channel(c.env->resch);
}

// After each move (left: the moves still to make): once 200 moves have
// been made since the last check, at a nonzero multiple of 200 moves left,
// the time since the crossover's start when 10 seconds have passed since
// the last such line.
void elapsed_line(crossrun &c, const char *kind, int64_t left) {
  if (!c.display() || ++c.unchecked < 200 || left == 0 || left % 200 != 0) return;
  c.unchecked = 0;
  const double now = util_time(c.env);
  if (now - c.lastline < 10) return;
  c.lastline = now;
  msg_print(c.env->resch, "   Elapsed crossover time = %7.2f sec. (%lld %s)\n", now - c.began, (long long)left, kind);
  msg_flush_channel(c.env->resch);
}

void summary_line(const crossrun &c, const char *side, int64_t pushed, int64_t exchanged) {
  if (!c.display()) return;
  if (pushed == 0 && exchanged == 0)
    msg_print(c.env->resch, "  %s:  Fixed no variables.\n", side);
  else
    msg_print(c.env->resch, "  %s:  Pushed %lld, exchanged %lld.\n", side, (long long)pushed, (long long)exchanged);
  msg_flush_channel(c.env->resch);
}

// Callback every 100 moves (the first included) and the abort test after
// every move; true when the phase must stop.
bool stop_requested(crossrun &c, int64_t done, int wherefrom) {
  if (done % 100 == 0 && cb_call_lp(c.env, c.lp, wherefrom) == ABORT_USER) c.stopstatus = ABORT_USER;
  if (!c.stopstatus) c.stopstatus = env_check_abort(c.env);
  c.stopped = c.stopstatus != 0;
  return c.stopped != 0;
}

// The factor after a failed update: the basis head is refactored (with
// repair) and the basic values solved afresh.
int recover_factor(crossrun &c) {
  if (int st = spx_refactor(c.env, c.lp)) return st;
  spx_solve_basic_values(c.lp, c.s->xbasic, env_clock(c.env));
  return 0;
}

// ---- the walk over a superbasic set ----

// Works a superbasic set from its end: move(&exchanged) moves the last
// member (0; the member leaves the set) or rejects it (9003: it goes to the
// front part, given up for this walk); any other status ends the walk.
// after(done, left) follows every member; the walk ends early when the
// run is stopped.
template <class Move, class After>
int walk_set(crossrun &c, sbset *set, int64_t *pushes, int64_t *exchanges, Move &&move, After &&after) {
  int given = 0;
  int64_t done = 0;
  c.unchecked = 0;
  while (set->count > given && !c.stopped) {
    bool exchanged = false;
    const int st = move(&exchanged);
    if (st == ERR_PIVOT_REFUSED)
      spx_sbset_swap(set, set->count - 1, given++);
    else if (st)
      return st;
    else
      ++*(exchanged ? exchanges : pushes);
    if (int a = after(done++, int64_t(set->count - given))) return a;
  }
  return 0;
}

// ---- primal push phase ----

// Phase-1 cost of basis position p: -1 below the lower bound, +1 above the
// upper bound, else 0.
double phase1_cost(const crossrun &c, int p) {
  double lb, ub;
  bounds(c, c.s->basishead[p], &lb, &ub);
  const double x = c.s->xbasic[p];
  if (lb > -NOBOUND && x < lb) return -1.0;
  if (ub < NOBOUND && x > ub) return 1.0;
  return 0.0;
}

// Direction of the push of q at value v, and whether the other direction
// may be tried when the first is rejected.
char push_direction(crossrun &c, int q, double v, const workvec *col, bool *other) {
  const double epopt = c.env->gen->EPOPT;
  double d1 = 0, d2 = c.method == VARIANT_PRIMAL ? c.cost(q) : c.sdj[q];
  for (int t = 0; t < col->count; ++t) {
    const int i = col->ind[t];
    d1 -= col->val[i] * phase1_cost(c, i);
    if (c.method == VARIANT_PRIMAL) d2 -= col->val[i] * c.cost(c.s->basishead[i]);
  }
  env_charge(c.env, 2 * uint64_t(col->count) + 1);
  double lb, ub;
  bounds(c, q, &lb, &ub);
  *other = false;
  if (std::fabs(d1) < epopt && std::fabs(d2) < epopt) {
    *other = true;
    if (c.slack(q)) return 'D';
    if (lb <= -NOBOUND && ub >= NOBOUND) return v < 0 ? 'I' : 'D';
    return v - lb < ub - v ? 'D' : 'I';
  }
  // Room toward the bound the start reduced cost points to.
  const double sq = q < c.nv ? c.sdj[q] : 0.0;
  const bool lower_nearer = v - lb < ub - v;
  double g = 1e75;
  if (sq > 1e-5) g = c.slack(q) ? v : (lower_nearer ? v - lb : 1e75);
  if (sq < -1e-5) g = c.slack(q) ? 1e75 : (!lower_nearer && ub - v < v - lb ? ub - v : 1e75);
  if (std::fabs(d1) < epopt) d1 = 0;
  const char dir = d2 / 1000 + d1 < 0 ? 'I' : 'D';
  const char dir2 = d2 / 1e10 + d1 < 0 ? 'I' : 'D';
  if (dir == dir2) return dir;
  if (sq < -1e-5 && g < 1e-4) return 'I';
  if (sq > 1e-5 && g < 1e-4) return 'D';
  push_step up, down;
  const bool up_ok = spx_primal_push_trial(c.env, c.lp, q, 'I', col, 1e-8, &up) == 0;
  const bool down_ok = spx_primal_push_trial(c.env, c.lp, q, 'D', col, 1e-8, &down) == 0;
  if (!up_ok) return 'D';
  if (!down_ok) return 'I';
  return up.step < down.step ? 'I' : 'D';
}

// One move of q (direction dir, the other when allowed and dir is
// rejected): 0 moved (*exchanged tells which kind), 9003 rejected, or an
// error.
int push_move(crossrun &c, int q, char dir, bool other, workvec *col, double pivtol, bool *exchanged) {
  push_step mv;
  int st = spx_primal_push_trial(c.env, c.lp, q, dir, col, pivtol, &mv);
  if (st == ERR_PIVOT_REFUSED && other)
    st = spx_primal_push_trial(c.env, c.lp, q, dir == 'I' ? 'D' : 'I', col, pivtol, &mv);
  if (st) return st;
  *exchanged = mv.leavepos >= 0;
  st = spx_primal_push_apply(c.env, c.lp, q, mv, col);
  if (st == ERR_PIVOT_REFUSED) return ERR_PIVOT_REFUSED;
  if (st) return recover_factor(c);
  return 0;
}

// ---- block pass of primal pushes ----

// Whether variable k's column has an entry in a closed row.
bool touches_closed(const crossrun &c, int k, const std::vector<char> &closed) {
  packedvec a;
  spx_get_column(c.lp, k, &a);
  for (int e = 0; e < a.len; ++e)
    if (closed[size_t(a.ind[e])]) return true;
  return false;
}

// Moves many superbasics on the current factor: a column that touches no
// row of an earlier exchange's inverse row keeps its transformed column
// under the new basis, so the pass needs no factor update and refactorizes
// once at its end. A move is taken only when it raises neither the bound
// violations nor the objective by more than a relative tolerance. *exch
// receives the exchanges made.
int block_pass(crossrun &c, int64_t *exch) {
  const lpdata *d = c.d;
  lpsoln *s = c.s;
  sbset *set = s->sbcols;
  detclock *clock = env_clock(c.env);
  *exch = 0;
  if (int st = cross_sort_superbasics(c.env, c.lp, 1)) return st;
  const int m = c.m, nused = d->ncolsused;
  std::vector<int32_t> order, head, status;
  std::vector<char> closed;
  std::vector<double> cost;
  packedvec rho{};
  try {
    order.assign(set->elem, set->elem + set->count);
    std::reverse(order.begin(), order.end());
    head.assign(s->basishead, s->basishead + m);
    status.assign(s->varstat, s->varstat + nused);
    closed.assign(size_t(m), 0);
    cost.resize(size_t(m));
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  if (util_pvec_create(&rho, std::max(m, 1))) return VNTERR_NO_MEMORY;
  // Position data: phase-1 cost and bounds of each basic value, and the
  // basic costs.
  for (int p = 0; p < m; ++p) {
    spx_set_phase1_position(c.lp, p, d->lb, d->ub);
    cost[size_t(p)] = c.cost(s->basishead[p]);
  }
  const double infeas = primal_infeasibility(c), objective = primal_objective(c);
  const double epopt = c.env->gen->EPOPT;
  const double tolinf = std::max(1e-10 * infeas, epopt), tolobj = std::max(1e-10 * std::fabs(objective), epopt);
  if (c.display()) moves_line(c, "PMoves", int64_t(set->count) - 1, infeas, objective);
  uint64_t work = 4 * uint64_t(m) + uint64_t(order.size());
  for (const int32_t q : order) {
    const int at = spx_sbset_find(set, q);
    if (at < 0 || touches_closed(c, q, closed)) continue;
    const double v = set->val[at];
    workvec *col = spx_push_column(c.env, c.lp, q);
    bool stale = false;
    for (int t = 0; t < col->count && !stale; ++t)
      stale = col->val[col->ind[t]] != 0.0 && status[size_t(s->basishead[col->ind[t]])] != VSTAT_BASIC;
    work += 4 * uint64_t(col->count) + 1;
    if (stale) continue;
    double d1 = 0, d2 = c.cost(q);
    cross_column_reduced_costs(cost.data(), s->bcost, col, &d1, &d2);
    double lb, ub;
    bounds(c, q, &lb, &ub);
    if (c.slack(q)) lb = 0, ub = NOBOUND;
    double up = ub - 1e-10 - v, down = v - 1e-10 - lb;
    int bup = -1, bdown = -1;
    for (int t = 0; t < col->count; ++t) {
      const int i = col->ind[t];
      const double a = col->val[i];
      if (std::fabs(a) < 1e-8) continue;
      const double x = s->xbasic[i], lo = s->blb[i], hi = s->bub[i];
      const double yu = x - up * a, yd = x + down * a;
      if (lo > -NOBOUND && lo > yu) {
        bup = i;
        up = (x - lo) / a;
      } else if (hi < NOBOUND && hi < yu) {
        bup = i;
        up = (x - hi) / a;
      }
      if (lo > -NOBOUND && lo > yd) {
        bdown = i;
        down = (x - lo) / -a;
      } else if (hi < NOBOUND && hi < yd) {
        bdown = i;
        down = (x - hi) / -a;
      }
    }
    const bool upok = up * d1 < tolinf && up * d2 < tolobj && std::fabs(up) < 1e19;
    const bool downok = -down * d1 < tolinf && -down * d2 < tolobj && std::fabs(down) < 1e19;
    double step;
    int b;
    if (downok && (!upok || down < up)) {
      step = -down;
      b = bdown;
    } else if (upok) {
      step = up;
      b = bup;
    } else {
      continue;
    }
    for (int t = 0; t < col->count; ++t) s->xbasic[col->ind[t]] -= step * col->val[col->ind[t]];
    const double vnew = v + step;
    spx_sbset_remove(set, q);
    if (b < 0) {
      status[size_t(q)] = c.slack(q) || ub - vnew > vnew - lb ? VSTAT_LOWER : VSTAT_UPPER;
      ++s->crossppush;
      continue;
    }
    const int j = s->basishead[b];
    double jl, ju;
    bounds(c, j, &jl, &ju);
    const double xj = s->xbasic[b];
    status[size_t(j)] = c.slack(j) || ju - xj > xj - jl ? VSTAT_LOWER : VSTAT_UPPER;
    status[size_t(q)] = VSTAT_BASIC;
    head[size_t(b)] = q;
    s->xbasic[b] = vnew;
    s->bcost[b] = 0;
    s->blb[b] = lb;
    s->bub[b] = ub;
    cost[size_t(b)] = c.cost(q);
    ++s->crosspexch;
    ++*exch;
    // Close every row of the inverse row of b: a later column touching one
    // of them would need the update.
    lu_visit(c.lp->factor, [&](auto *F) { lu_btran_unit(F, &rho, b, clock); });
    for (int e = 0; e < rho.len; ++e)
      if (rho.val[e] != 0.0) closed[size_t(rho.ind[e])] = 1;
    work += uint64_t(rho.len) + 1;
  }
  util_pvec_free(&rho);
  detclock_charge(clock, work);
  std::copy(head.begin(), head.end(), s->basishead);
  std::copy(status.begin(), status.end(), s->varstat);
  return recover_factor(c);
}

// Removes the primal superbasics by pushes and exchanges; members that
// cannot move stay in the set.
int primal_push_phase(crossrun &c) {
  sbset *set = c.s->sbcols;
  fixing_line(c, "Primal", set->count);
  if (c.method == VARIANT_PRIMAL) {
    // Block passes while they pay (many superbasics, many exchanges per
    // pass), then the sparsest columns move first.
    const int64_t level = param_get_intval(c.env, PRM_BULK_PIVOT_LEVEL);
    if (level >= 3 && set->count > 4000) {
      int64_t exch = 0;
      do {
        if (int st = block_pass(c, &exch)) return st;
      } while (exch >= 2000 && set->count > 4000);
    }
    if (level >= 2)
      if (int st = cross_sort_superbasics(c.env, c.lp, 1)) return st;
  }
  const int st = walk_set(
      c, set, &c.s->crossppush, &c.s->crosspexch,
      [&](bool *exchanged) {
        const int q = set->elem[set->count - 1];
        workvec *col = spx_push_column(c.env, c.lp, q);
        bool other = false;
        const char dir = push_direction(c, q, set->val[set->count - 1], col, &other);
        return push_move(c, q, dir, other, col, 1e-8, exchanged);
      },
      [&](int64_t done, int64_t left) {
        if (c.display() && (done == 0 || left == 0))
          moves_line(c, "PMoves", left, primal_infeasibility(c), primal_objective(c));
        elapsed_line(c, "PMoves", left);
        stop_requested(c, done, VNT_CALLBACK_PRIMAL_CROSSOVER);
        return 0;
      });
  if (st) return st;
  if (std::abs(c.stopstatus) >= 1000) return c.stopstatus;
  summary_line(c, "Primal", c.s->crossppush, c.s->crosspexch);
  // A stopped phase leaves its point as the start of a later run.
  return c.stopped ? spx_save_primal_start(c.lp, env_clock(c.env)) : 0;
}

// ---- dual push phase ----

// Status the leaving variable of a dual exchange takes: the bound that its
// reduced cost d makes dual feasible (d > 0 the lower, d < 0 the upper),
// else the finite one.
int dual_leave_status(const crossrun &c, int j, double dj) {
  if (c.slack(j)) return VSTAT_LOWER;
  double lb, ub;
  bounds(c, j, &lb, &ub);
  if (dj < 0 && ub < NOBOUND) return VSTAT_UPPER;
  if (lb > -NOBOUND) return VSTAT_LOWER;
  if (ub < NOBOUND) return VSTAT_UPPER;
  return VSTAT_FREE;
}

// Work arrays of the dual pushes, one slot per row (rho) or variable, and
// the variables with an entry in each row (the columns read through
// spx_get_column, slacks included), which find the variables a row of the
// inverse can reach without a pass over every column.
struct dual_push_work {
  std::vector<double> rho, alpha, ratio, mag;
  std::vector<int32_t> listed, up, down, index, ties;
  std::vector<int64_t> rowstart;
  std::vector<int32_t> rowvars, reached;
  std::vector<char> seen;
  std::vector<int> rhoind;  // the entries of rho, rholen of them
  std::vector<double> rhoval;
  int rholen = 0;
  explicit dual_push_work(const crossrun &c)
      : rho(size_t(std::max(c.m, 1)), 0.0),
        alpha(size_t(std::max(c.nv, 1)), 0.0),
        ratio(alpha.size()),
        mag(alpha.size()),
        listed(alpha.size()),
        up(alpha.size()),
        down(alpha.size()),
        index(alpha.size()),
        ties(alpha.size()),
        rowstart(size_t(c.m) + 1, 0),
        seen(alpha.size(), 0),
        rhoind(rho.size()),
        rhoval(rho.size()) {
    reached.reserve(alpha.size());
    packedvec a;
    for (int k = 0; k < c.nv; ++k) {
      spx_get_column(c.lp, k, &a);
      for (int e = 0; e < a.len; ++e) ++rowstart[size_t(a.ind[e]) + 1];
    }
    for (int i = 0; i < c.m; ++i) rowstart[size_t(i) + 1] += rowstart[size_t(i)];
    rowvars.resize(size_t(rowstart[size_t(c.m)]));
    std::vector<int64_t> at(rowstart.begin(), rowstart.end() - 1);
    for (int k = 0; k < c.nv; ++k) {
      spx_get_column(c.lp, k, &a);
      for (int e = 0; e < a.len; ++e) rowvars[size_t(at[size_t(a.ind[e])]++)] = k;
    }
  }
};

// One move of the dual superbasic at the end of the set (position r,
// reduced cost dr): 0 moved, 9003 rejected, or an error.
int dual_move(crossrun &c, dual_push_work &w, bool *exchanged) {
  sbset *set = c.s->sbrows;
  const int r = set->elem[set->count - 1];
  const double dr = set->val[set->count - 1];
  const double tol = c.env->gen->EPOPT;
  detclock *clock = env_clock(c.env);
  // rho, the row of the inverse, by a sparse solve (the rows of the bases
  // met here have few entries), scattered over the zeros the last one left.
  std::vector<double> &rho = w.rho;
  for (int t = 0; t < w.rholen; ++t) rho[size_t(w.rhoind[size_t(t)])] = 0.0;
  packedvec rhopacked{0, w.rhoind.data(), w.rhoval.data()};
  lu_visit(c.lp->factor, [&](auto *F) { lu_btran_unit(F, &rhopacked, r, clock); });
  w.rholen = rhopacked.len;
  for (int t = 0; t < w.rholen; ++t) rho[size_t(w.rhoind[size_t(t)])] = w.rhoval[size_t(t)];
  // The reduced costs of the nonbasic variables move by -delta alpha_k
  // while the position's reduced cost moves from dr to 0 (delta from 0 to
  // dr): the first dual feasible one that would turn infeasible blocks. The
  // pivot row lists the nonbasic variables that can move; a dual feasible
  // one blocks a rise of its reduced cost unless it sits at its upper
  // bound, a fall unless it sits at its lower bound (a free one both).
  workvec row{c.nv, 0, w.listed.data(), w.alpha.data()};
  double P = 0;
  // Only a variable with an entry in a row where rho is nonzero can have a
  // nonzero alpha; those are taken in ascending order, each alpha summed
  // over its column.
  std::vector<int32_t> &reached = w.reached;
  reached.clear();
  for (int u = 0; u < w.rholen; ++u) {
    const int i = w.rhoind[size_t(u)];
    if (rho[size_t(i)] == 0) continue;
    for (int64_t t = w.rowstart[size_t(i)]; t < w.rowstart[size_t(i) + 1]; ++t) {
      const int32_t k = w.rowvars[size_t(t)];
      if (!w.seen[size_t(k)]) {
        w.seen[size_t(k)] = 1;
        reached.push_back(k);
      }
    }
  }
  // Ascending order: by a sort when few are reached, else by one sweep of
  // the marks (a dense row of the inverse reaches most variables, and a
  // sort of them at every move cost more than the products).
  if (reached.size() * 16 > size_t(c.nv)) {
    reached.clear();
    for (int32_t k = 0; k < c.nv; ++k)
      if (w.seen[size_t(k)]) reached.push_back(k);
  } else {
    std::sort(reached.begin(), reached.end());
  }
  for (const int32_t k : reached) {
    w.seen[size_t(k)] = 0;
    const int st = c.s->varstat[k];
    if (st == VSTAT_BASIC || c.fixed(k)) continue;
    packedvec a;
    spx_get_column(c.lp, k, &a);
    double alpha = 0;
    for (int e = 0; e < a.len; ++e) alpha += rho[size_t(a.ind[e])] * a.val[e];
    if (alpha == 0) continue;
    P = std::max(P, std::fabs(alpha));
    row.ind[row.count++] = k;
    row.val[k] = alpha;
    const bool feasible = dual_violation(st, c.s->dj[k]) <= tol;
    w.up[size_t(k)] = feasible && st != VSTAT_UPPER;
    w.down[size_t(k)] = feasible && st != VSTAT_LOWER;
  }
  if (P <= 1e-13) P = 0;
  env_charge(c.env, uint64_t(c.lp->lpdata->ncolsslack) + 1);
  push_cands cands{0, 1e75, w.index.data(), w.ratio.data(), w.mag.data()};
  spx_push_ratio_candidates(&row, c.s->dj, w.up.data(), w.down.data(), dr > 0 ? 'I' : 'D', 1e-6, &cands, clock);
  // The duals and reduced costs after a move of delta: pi gains delta rho
  // and each listed reduced cost loses delta alpha_k.
  auto move_duals = [&](double delta) {
    for (int t = 0; t < row.count; ++t) c.s->dj[row.ind[t]] -= delta * row.val[row.ind[t]];
    for (int u = 0; u < w.rholen; ++u) c.s->pi[w.rhoind[size_t(u)]] += delta * w.rhoval[size_t(u)];
    env_charge(c.env, uint64_t(row.count) + uint64_t(c.m) + 1);
  };
  *exchanged = false;
  if (cands.bound >= std::fabs(dr)) {
    // The reduced cost reaches zero first: the position loses its shift.
    spx_sbset_remove(set, r);
    move_duals(dr);
    return 0;
  }
  int nties = 0;
  double step = 0, bestmag = 0;
  const int q = spx_push_pick_max(c.lp, &cands, cands.bound, w.ties.data(), &nties, &step, &bestmag, clock);
  if (q < 0) return ERR_PIVOT_REFUSED;
  const double Pref = bestmag < 0.1 ? P : bestmag;
  if (bestmag < 1e-8 || bestmag / Pref < 1e-8) return ERR_PIVOT_REFUSED;
  workvec *col = spx_push_column(c.env, c.lp, q);
  if (std::fabs(col->val[r]) < 1e-8) return ERR_PIVOT_REFUSED;
  const int j = c.s->basishead[r];
  const int leavestat = dual_leave_status(c, j, dr);
  // In the primal crossover the basic values are feasible: a leaving
  // variable away from the bound its reduced cost asks for keeps its value
  // as a primal superbasic, which a primal push moves later without
  // breaking a row or bound; sent to the bound at once, it would move the
  // other basic values off theirs.
  const double xj = c.s->xbasic[r];
  bool keep = false;
  if (c.method == VARIANT_PRIMAL && !c.artificial(j)) {
    double lb, ub;
    bounds(c, j, &lb, &ub);
    keep = leavestat == VSTAT_FREE || std::fabs(xj - (leavestat == VSTAT_UPPER ? ub : lb)) > 0.1 * c.env->gen->EPRHS;
  }
  static const double kNoChange = 0.0;
  spx_change_data data;
  data.xb = c.s->xbasic;
  data.objchange = &kNoChange;
  spx_change_info info;
  int st = spx_change_basis(c.env, c.lp, r, leavestat == VSTAT_FREE ? VSTAT_LOWER : leavestat, q, nullptr, col, nullptr,
                            nullptr, data, &info);
  if (st == ERR_PIVOT_REFUSED) return ERR_PIVOT_REFUSED;
  // q's reduced cost reaches zero; j leaves with what is left of dr.
  const double delta = c.s->dj[q] / row.val[q];
  move_duals(delta);
  c.s->dj[q] = 0;
  c.s->dj[j] = dr - delta;
  c.refactored = st != 0 || info.refactored != 0;
  if (st && (st = recover_factor(c))) return st;
  spx_sbset_remove(set, r);
  if (keep) {
    c.s->varstat[j] = VSTAT_FREE;
    if (int e = spx_sbset_put(c.s->sbcols, j, clock, xj)) return e;
    spx_solve_basic_values(c.lp, c.s->xbasic, clock);
  }
  *exchanged = true;
  return 0;
}

// Fill estimates of the rows of the current factor (the fill-bias record
// of the dual simplex, made for the crossover when missing). 0 or 1001.
int refresh_fill_estimates(crossrun &c) {
  if (!c.bias) {
    const int64_t size = spx_bias_size(c.m);
    c.bias = size < 0 ? nullptr : static_cast<biasweights *>(mem_alloc(size_t(size)));
    if (!c.bias) return VNTERR_NO_MEMORY;
    spx_bias_init(c.bias, nullptr, c.m, c.m, c.n, 0, env_clock(c.env));
  }
  spx_bias_set_mode(c.bias, BIAS_ENABLED, env_clock(c.env));
  spx_bias_after_factor_dual(c.bias, c.lp, env_clock(c.env));
  return 0;
}

// Removes the dual superbasics by pushes and exchanges; positions that
// cannot move stay in the set.
int dual_push_phase(crossrun &c) {
  sbset *set = c.s->sbrows;
  fixing_line(c, "Dual", set->count);
  dual_push_work work(c);
  // The primal crossover orders the positions by the fill their inverse
  // rows are estimated to carry, and again after each refactorization.
  const bool sorted = c.method == VARIANT_PRIMAL && param_get_intval(c.env, PRM_BULK_PIVOT_LEVEL) >= 2 && c.m >= 100;
  if (sorted && set->count > 1) {
    if (int st = refresh_fill_estimates(c)) return st;
    if (int st = sort_superbasics(c.env, c.lp, 0, c.bias, 0)) return st;
  }
  // The moves keep the duals and reduced costs up to date; they are
  // computed afresh at the start, on every new factor and for the log.
  double infeas = 0, obj = 0;
  if (set->count > 0) dual_measures(c, &infeas, &obj);
  // A move whose factorization had to repair a singular basis ends the
  // phase: the remaining positions are left to the simplex that follows.
  constexpr int SINGULAR_END = -1;
  const int32_t repairs = c.lp->work ? c.lp->work->singular_count : 0;
  int st = walk_set(
      c, set, &c.s->crossdpush, &c.s->crossdexch,
      [&](bool *exchanged) {
        c.refactored = false;
        return dual_move(c, work, exchanged);
      },
      [&](int64_t done, int64_t left) {
        if (sorted && c.refactored && c.bias) {
          if (int a = refresh_fill_estimates(c)) return a;
          if (int a = sort_superbasics(c.env, c.lp, 0, c.bias, set->count - int(left))) return a;
        }
        const bool logged = c.display() && (done == 0 || left == 0);
        if (logged || c.refactored) dual_measures(c, &infeas, &obj);
        if (logged) moves_line(c, "DMoves", left, infeas, obj);
        elapsed_line(c, "DMoves", left);
        stop_requested(c, done, VNT_CALLBACK_DUAL_CROSSOVER);
        if (c.lp->work && c.lp->work->singular_count > repairs) {
          msg_print(c.env->resch, "Dual singularity.\n");
          return SINGULAR_END;
        }
        return 0;
      });
  if (st == SINGULAR_END) st = 0;
  if (st) return st;
  if (std::abs(c.stopstatus) >= 1000) return c.stopstatus;
  summary_line(c, "Dual", c.s->crossdpush, c.s->crossdexch);
  if (c.stopped && c.method == VARIANT_PRIMAL) return spx_save_dual_start(c.lp, env_clock(c.env));
  return 0;
}

// ---- hand-overs ----

// Primal crossover: the basic variables whose start reduced cost is large
// against their room become dual superbasic positions. The threshold t
// runs -1, -3.17, -10.05, -100.5 and then tenfold, while the duals stay
// infeasible; the best trial (smallest dual infeasibility) is kept.
int select_dual_superbasics(crossrun &c) {
  const double epopt = c.env->gen->EPOPT;
  std::vector<double> ratio(size_t(std::max(c.m, 1)), 0.0);
  for (int p = 0; p < c.m; ++p) {
    const int j = c.s->basishead[p];
    double lb, ub;
    bounds(c, j, &lb, &ub);
    const double x = c.s->xbasic[p];
    double room = c.slack(j) ? x : std::min(x - lb, ub - x);
    if (!c.slack(j) && lb <= -NOBOUND && ub >= NOBOUND) room = 1e20;
    ratio[size_t(p)] = -std::max(1e-13, std::fabs(room)) / std::max(1e-13, std::fabs(c.sdj[j]));
  }
  detclock *clock = env_clock(c.env);
  auto select = [&](double t) -> int {
    spx_sbset_clear(c.s->sbrows, clock);
    for (int p = 0; p < c.m; ++p) {
      const int j = c.s->basishead[p];
      if (ratio[size_t(p)] <= t || std::fabs(c.sdj[j]) <= epopt) continue;
      if (int st = spx_sbset_put(c.s->sbrows, p, clock, std::clamp(c.sdj[j], -1e17, 1e17))) return st;
    }
    return 0;
  };
  // The duals are feasible when no single reduced cost violates its status
  // by more than the optimality tolerance.
  double t = -1, tbest = -1, best = 1e75, infeas = 0, obj = 0, worst = 0;
  bool improved = false;
  for (;;) {
    if (int st = select(t)) {
      spx_sbset_clear(c.s->sbrows, clock);
      return st;
    }
    dual_measures(c, &infeas, &obj, &worst);
    improved = infeas < best;
    if (improved) tbest = t;
    best = std::min(best, infeas);
    if (t <= -999999.9999999999 || worst <= epopt) break;
    t *= t > -10 ? 3.17 : 10;
  }
  // The size of the search's last set decides whether to refine.
  const int64_t searched = c.s->sbrows->count;
  if (!improved)
    if (int st = select(tbest)) return st;
  if (searched <= 100) return 0;
  // Many positions: bisect on a logarithmic scale of |d| for the smallest
  // set whose dual infeasibility stays within 1% of the best.
  std::vector<int32_t> members(c.s->sbrows->elem, c.s->sbrows->elem + c.s->sbrows->count);
  double lo = 1e75, hi = 0;
  for (const int32_t p : members) {
    const double v = std::fabs(c.sdj[c.s->basishead[p]]);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  auto select_above = [&](double cut) -> int {
    spx_sbset_clear(c.s->sbrows, clock);
    for (const int32_t p : members) {
      const double d = c.sdj[c.s->basishead[p]];
      if (std::fabs(d) > cut && std::fabs(d) > epopt)
        if (int st = spx_sbset_put(c.s->sbrows, p, clock, std::clamp(d, -1e17, 1e17))) return st;
    }
    return 0;
  };
  int64_t accepted = c.s->sbrows->count, rejected = 0;
  bool last_rejected = false;
  while (hi > 2 * lo && rejected + 100 < accepted) {
    const double cut = std::sqrt(lo * hi);
    if (int st = select_above(cut)) {
      spx_sbset_clear(c.s->sbrows, clock);
      return st;
    }
    dual_measures(c, &infeas, &obj, &worst);
    last_rejected = false;
    if (worst <= epopt || infeas <= 1.01 * best) {
      if (worst <= epopt) best = 0;
      lo = cut;
      accepted = c.s->sbrows->count;
    } else {
      hi = cut;
      rejected = c.s->sbrows->count;
      last_rejected = true;
    }
  }
  if (last_rejected)
    if (int st = select_above(lo)) {
      spx_sbset_clear(c.s->sbrows, clock);
      return st;
    }
  return 0;
}

// Dual crossover: nonbasic variables whose start value lies far from the
// bound their status names stay at it as primal superbasics. Threshold E
// runs -100, -10, ... while the basic values stay infeasible; the best
// trial (smallest bound violation) is kept.
int select_primal_superbasics(crossrun &c) {
  std::vector<int> target(size_t(c.nv), 0);
  std::vector<double> room(size_t(c.nv), 0.0), ratio(size_t(c.nv), 0.0);
  for (int k = 0; k < c.nv; ++k) {
    const int st = c.s->varstat[k];
    double lb, ub;
    bounds(c, k, &lb, &ub);
    int t = st;
    if (st == VSTAT_FREE)
      t = c.slack(k) ? VSTAT_LOWER : lb > -1e17 ? VSTAT_LOWER : ub < 1e17 ? VSTAT_UPPER : VSTAT_FREE;
    target[size_t(k)] = t;
    const double v = c.start[k];
    const double r = c.slack(k) ? v : st == VSTAT_LOWER ? v - lb : st == VSTAT_UPPER ? ub - v : v;
    room[size_t(k)] = std::fabs(r);
    if (st == VSTAT_BASIC || c.fixed(k)) continue;
    // In the user's units: rooms over the scale factor, reduced costs times it.
    const double f = k < c.n ? qry_colfac(c.d, k) : 1.0 / qry_rowfac(c.d, c.row_of(k));
    ratio[size_t(k)] = -std::max(1e-13, room[size_t(k)] / f) / std::max(1e-13, std::fabs(c.sdj[k]) * f);
  }
  const double eprhs = c.env->gen->EPRHS;
  auto apply = [&](double E, double *infeas) -> int {
    for (int k = 0; k < c.nv; ++k) {
      if (c.s->varstat[k] == VSTAT_BASIC) continue;
      c.s->varstat[k] = !c.fixed(k) && ratio[size_t(k)] <= E && room[size_t(k)] >= eprhs ? VSTAT_FREE
                                                                                         : target[size_t(k)];
    }
    if (int st = lpopt_register_primal_superbasics(c.env, c.lp, c.s->varstat)) return st;
    spx_solve_basic_values(c.lp, c.s->xbasic, env_clock(c.env));
    *infeas = primal_infeasibility(c);
    return 0;
  };
  double E = -100, Ebest = -100, best = 1e75, I = 0;
  bool improved = false;
  for (;;) {
    if (int st = apply(E, &I)) return st;
    improved = I < best;
    if (improved) Ebest = E;
    best = std::min(best, I);
    E /= 10;
    if (primal_feasible(c, 1e-6) || I <= 1e-5 || !(E < -1e-6)) break;
  }
  if (!improved)
    if (int st = apply(Ebest, &I)) return st;
  if (c.s->sbcols->count <= 100) return 0;
  // Many superbasics: bisect on a logarithmic scale of the room for the
  // smallest set (largest rooms kept) whose basic values stay feasible or
  // within 1% of the best infeasibility.
  std::vector<char> member(size_t(c.nv), 0);
  double lo = 1e75, hi = 0;
  for (int k = 0; k < c.nv; ++k) {
    if (c.s->varstat[k] != VSTAT_FREE) continue;
    member[size_t(k)] = 1;
    lo = std::min(lo, room[size_t(k)]);
    hi = std::max(hi, room[size_t(k)]);
  }
  lo = std::max(lo - 1e-10, 1e-300);
  auto apply_room = [&](double cut, double *infeas) -> int {
    for (int k = 0; k < c.nv; ++k) {
      if (c.s->varstat[k] == VSTAT_BASIC) continue;
      c.s->varstat[k] = member[size_t(k)] && room[size_t(k)] >= cut ? VSTAT_FREE : target[size_t(k)];
    }
    if (int st = lpopt_register_primal_superbasics(c.env, c.lp, c.s->varstat)) return st;
    spx_solve_basic_values(c.lp, c.s->xbasic, env_clock(c.env));
    *infeas = primal_infeasibility(c);
    return 0;
  };
  int64_t accepted = c.s->sbcols->count, rejected = 0;
  bool last_rejected = false;
  while (hi > 2 * lo && rejected + 100 < accepted) {
    const double cut = std::sqrt(lo * hi);
    if (int st = apply_room(cut, &I)) return st;
    const bool feasible = primal_feasible(c, 1e-6);
    last_rejected = !(feasible || I <= 1.01 * best);
    if (!last_rejected) {
      if (feasible) best = 0;
      lo = cut;
      accepted = c.s->sbcols->count;
    } else {
      hi = cut;
      rejected = c.s->sbcols->count;
    }
  }
  return last_rejected ? apply_room(lo, &I) : 0;
}

// Dual crossover, last: the basic variables whose start reduced cost is
// clearly nonzero (and allowed by their bounds) become dual superbasics.
// A basic artificial is fixed at 0, so either sign of its reduced cost
// (minus its row's dual) is feasible and it is kept as it is: taken as 0,
// it would set the row's dual to 0 instead of the start dual.
int final_dual_superbasics(crossrun &c) {
  detclock *clock = env_clock(c.env);
  spx_sbset_clear(c.s->sbrows, clock);
  spx_start_reduced_costs(c.lp, c.sdj, clock);
  for (int p = 0; p < c.m; ++p) {
    const int j = c.s->basishead[p];
    double d = c.sdj[j];
    if (c.artificial(j)) {
    } else if (c.slack(j)) {
      d = std::max(d, 0.0);
    } else {
      double lb, ub;
      bounds(c, j, &lb, &ub);
      if ((d < 0 && ub >= NOBOUND) || (d > 0 && lb <= -NOBOUND)) d = 0;
    }
    if (std::fabs(d) > 2e-10)
      if (int st = spx_sbset_put(c.s->sbrows, p, clock, std::clamp(d, -1e17, 1e17))) {
        spx_sbset_clear(c.s->sbrows, clock);
        return st;
      }
  }
  return 0;
}

// Every variable left in the primal superbasic set goes to its nearer
// bound; the dual superbasic set is emptied unless keep_rows.
void settle_superbasics(crossrun &c, bool keep_rows = false) {
  sbset *set = c.s->sbcols;
  for (int t = 0; t < set->count; ++t) {
    const int k = set->elem[t];
    c.s->varstat[k] = nearer_bound(c, k, set->val[t]);
  }
  spx_sbset_clear(set, env_clock(c.env));
  if (!keep_rows) spx_sbset_clear(c.s->sbrows, env_clock(c.env));
}

// Moves the basis into the start builders' form: basic artificials
// renumbered after the slacks with their rows in artrow, nonbasic ones
// dropped (fixed at 0, they change nothing); none stays in the slack list.
void export_basis(crossrun &c, int *status, int *head, int32_t *artrow, int32_t *nart) {
  const lpdata *d = c.d;
  const int first = d->ncolsslack;
  std::vector<int> rows;
  for (int p = 0; p < c.m; ++p) {
    const int j = c.s->basishead[p];
    if (j >= first) {
      rows.push_back(d->slackrow[j - c.ns]);
      head[p] = first + int(rows.size()) - 1;
    } else {
      head[p] = j;
    }
  }
  if (status != c.s->varstat) std::copy(c.s->varstat, c.s->varstat + first, status);
  for (int k = 0; k < c.m; ++k) status[first + k] = k < int(rows.size()) ? VSTAT_BASIC : VSTAT_LOWER;
  *nart = int32_t(rows.size());
  for (size_t k = 0; k < rows.size(); ++k) artrow[k] = rows[k];
  spx_drop_artificials(c.lp);
}

// The phases on a factored superbasis.
int run_phases(crossrun &c) {
  int st = 0;
  if (c.method == VARIANT_PRIMAL) {
    st = primal_push_phase(c);
    // The point the primal phase reached becomes the start values, so that
    // a stop in the dual phase leaves it as the run's solution.
    if (!st && !c.stopped) st = spx_save_primal_start(c.lp, env_clock(c.env));
    // Repairs of the factor in the primal phase may have brought in
    // artificials: their reduced costs are taken afresh with the others.
    if (!st && !c.stopped) {
      spx_start_reduced_costs(c.lp, c.sdj, env_clock(c.env));
      st = select_dual_superbasics(c);
    }
    if (!st && !c.stopped) st = dual_push_phase(c);
    if (!st && !c.stopped && c.s->sbcols->count > 0) st = primal_push_phase(c);
  } else {
    // A singular basis repaired during the dual phase ends the crossover
    // there; the simplex that follows takes the basis as it is.
    const int32_t repairs = c.lp->work ? c.lp->work->singular_count : 0;
    st = dual_push_phase(c);
    if (c.lp->work && c.lp->work->singular_count > repairs) return st;
    if (!st && !c.stopped) {
      spx_sbset_clear(c.s->sbrows, env_clock(c.env));
      st = select_primal_superbasics(c);
    }
    if (!st && !c.stopped) st = primal_push_phase(c);
    if (!st && !c.stopped) {
      settle_superbasics(c);
      st = final_dual_superbasics(c);
      if (!st) st = dual_push_phase(c);
    }
  }
  return st;
}

}  // namespace

bool cross_wanted(const vntenv *env, const vntlp *lp) {
  const lpbasis *b = lp->basis;
  return env->gen->ADVIND != 0 && b && !(b->cstat && b->rstat) && prob_has_start_x(lp) && prob_has_start_dual(lp);
}

int cross_crossover(vntenv *env, vntlp *lp, int method, int *status, int *head, int32_t *artrow, int32_t *nart) {
  crossrun c(env, lp, method == 1 ? VARIANT_PRIMAL : VARIANT_DUAL);
  const bool crossing = cross_wanted(env, lp);
  if (!crossing && !(c.method == VARIANT_PRIMAL ? prob_has_start_x(lp) : prob_has_start_dual(lp))) return ERR_NOT_BUILT;
  if (crossing && c.display())
    msg_print(env->resch, c.method == VARIANT_PRIMAL ? "\nPrimal crossover.\n" : "\nDual crossover.\n");
  simplexwork *w = lp->work;
  if (crossing) w->tol = std::max(w->tol, env->gen->NUMERICALEMPHASIS ? 0.9 : 0.1);
  const int savedmethod = c.s->method;
  int st = c.method == VARIANT_PRIMAL ? lpopt_build_primal_superbasis(env, lp, status, head, artrow, nart)
                                      : lpopt_build_dual_superbasis(env, lp, status, head, artrow, nart);
  if (st) return st;
  if (crossing) {
    const size_t nv = size_t(std::max(c.nv, 1));
    c.sdj = static_cast<double *>(mem_alloc((nv + size_t(c.m)) * sizeof(double)));
    c.start = static_cast<double *>(mem_alloc(nv * sizeof(double)));
    if (!c.sdj || !c.start) {
      // The superbasis stands as the start; its superbasics go to bounds.
      msg_print(env->warnch, "Not enough memory for standard crossover.\n");
      settle_superbasics(c);
      return 0;
    }
    lpopt_start_values(lp, c.start);
  }
  // The moves work on the problem's own records: artificials in the slack
  // list, no dual state (the basis change would keep its pricing).
  dualstate *ds = lp->dual;
  lp->dual = nullptr;
  spx_drop_artificials(lp);
  // The builder's artificials are basic (its head holds them); their
  // reduced costs, minus the duals of their rows, are read by status.
  for (int k = 0; k < *nart && !st; ++k) {
    const int j = spx_add_artificial(lp, artrow[k]);
    if (j < 0)
      st = VNTERR_NO_MEMORY;
    else
      c.s->varstat[j] = VSTAT_BASIC;
  }
  if (!st) st = spx_refactor(env, lp, &w->tol);
  if (!st && crossing) spx_start_reduced_costs(lp, c.sdj, env_clock(env));
  if (!st) {
    spx_solve_basic_values(lp, c.s->xbasic, env_clock(env));
    if (crossing)
      st = run_phases(c);
    else if (c.method == VARIANT_PRIMAL)
      st = spx_clean_superbasics_primal(env, lp, -1e75);
  }
  // A dual superbasis built from start duals alone keeps its dual
  // superbasic positions: the dual simplex starts from the duals they give
  // and cleans them up at its end.
  settle_superbasics(c, st == 0 && !crossing && c.method == VARIANT_DUAL);
  export_basis(c, status, head, artrow, nart);
  lp->dual = ds;
  c.s->method = savedmethod;
  // A stopped phase ends the run: the problem's status tells the loop.
  if (!st && c.stopped) lp->status = c.stopstatus;
  msg_flush_channel(env->resch);
  return st;
}

bool cross_end_stopped_run(vntenv *env, vntlp *lp, int *st) {
  if (lp->status == 0 || !lp->soln) return false;
  const int status = lp->status;
  *st = spx_load_start_values(lp, env_clock(env));
  lp->status = *st ? 0 : status;
  if (lp->soln) lp->soln->pfeas = lp->soln->dfeas = 0;
  return true;
}

int spx_clean_superbasics_primal(vntenv *env, vntlp *lp, double t) {
  crossrun c(env, lp, VARIANT_PRIMAL);
  sbset *set = c.s->sbcols;
  // Pass 1 takes only pivots of at least 1e-3, pass 2 those of 1e-8. Every
  // member moved counts an iteration.
  for (const double pivtol : {1e-3, 1e-8}) {
    const int st = walk_set(
        c, set, &c.s->itcnt, &c.s->itcnt,
        [&](bool *exchanged) {
          const int q = set->elem[set->count - 1];
          const double v = set->val[set->count - 1];
          double lb, ub;
          bounds(c, q, &lb, &ub);
          // Towards the nearer bound (a slack down to 0, a free column to
          // 0); a column bounded on both sides may try the other bound.
          char dir = 'D';
          if (!c.slack(q)) {
            if (lb > -NOBOUND && ub < NOBOUND)
              dir = v - lb < ub - v ? 'D' : 'I';
            else if (ub < NOBOUND)
              dir = 'I';
            else if (lb <= -NOBOUND)
              dir = v > 0 ? 'D' : 'I';
          }
          const bool other = !c.slack(q) && lb > -NOBOUND && ub < NOBOUND;
          return push_move(c, q, dir, other, spx_push_column(env, lp, q), pivtol, exchanged);
        },
        [&](int64_t, int64_t) { return env_check_abort(env); });
    if (st) return st;
  }
  // Members no pivot could move end at their bound when the caller allows.
  if (t <= -1e75 && set->count > 0) {
    settle_superbasics(c);
    spx_solve_basic_values(lp, c.s->xbasic, env_clock(env));
  }
  return 0;
}

void cross_column_reduced_costs(const double *bcost, const double *p1cost, const workvec *col, double *d1, double *d2) {
  for (int t = 0; t < col->count; ++t) {
    const int i = col->ind[t];
    *d1 -= col->val[i] * p1cost[i];
    *d2 -= col->val[i] * bcost[i];
  }
}

int cross_sort_superbasics(vntenv *env, vntlp *lp, int flag) {
  return sort_superbasics(env, lp, flag, lp->dual ? lp->dual->bias : nullptr, 0);
}
