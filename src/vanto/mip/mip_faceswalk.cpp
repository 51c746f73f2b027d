// Walk on the optimal face of the root LP.
#include "mip/mip_faceswalk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_state.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

constexpr int kMaxCycles = 1000;
// About 4.29e9 ticks of the environment's deterministic clock, counted from the start of the walk
// rather than of the solve.
constexpr uint64_t kMaxTicks = uint64_t(1) << 32;

// Knuth's MMIX generator; a draw gives bits 32..62 of the new state / 2^31.
struct mmix {
  uint64_t s;
  double draw() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return double((s >> 32) & 0x7fffffffULL) * (1.0 / 2147483648.0);
  }
};

// Saved parameters, put back on every exit.
struct savedparams {
  vntenv *env;
  VNTLONG itlim = 0;
  int preind = 0, advind = 0;
  double objulim = 0, objllim = 0;
  explicit savedparams(vntenv *e) : env(e) {
    VNTgetlongparam(env, VNT_PARAM_ITLIM, &itlim);
    VNTgetintparam(env, VNT_PARAM_PREIND, &preind);
    VNTgetintparam(env, VNT_PARAM_ADVIND, &advind);
    VNTgetdblparam(env, VNT_PARAM_OBJULIM, &objulim);
    VNTgetdblparam(env, VNT_PARAM_OBJLLIM, &objllim);
  }
  ~savedparams() {
    VNTsetlongparam(env, VNT_PARAM_ITLIM, itlim);
    VNTsetintparam(env, VNT_PARAM_PREIND, preind);
    VNTsetintparam(env, VNT_PARAM_ADVIND, advind);
    VNTsetdblparam(env, VNT_PARAM_OBJULIM, objulim);
    VNTsetdblparam(env, VNT_PARAM_OBJLLIM, objllim);
  }
};

// Data shared by the steps of the walk. A fixing is entered in state at once but only queued in
// fixind, fixlu and fixval; the copy learns of it when apply sends the queue, so apply has to run
// before the next solve.
struct walk {
  vntenv *env;
  const mipstate *ms;  // its clique table gives the consequences of fixings
  const char *types;
  int n, m;
  double eps;
  std::vector<double> lb, ub, cost, x, dj, pi;
  std::vector<int> state;  // 1 free, 0 fixed at lower, 2 fixed at upper
  std::vector<int> fixind;
  std::vector<char> fixlu;
  std::vector<double> fixval;
  std::vector<int32_t> partners = std::vector<int32_t>(64);

  // Counts non-continuous columns of range below 1.5 whose value is more than eps away from both
  // bounds. On [0, 1] with eps 1e-5 the value 0.4 counts and 0.999995 does not; an integer column
  // on [0, 5] is left out whatever its value.
  int fractional(const std::vector<double> &v) const {
    int f = 0;
    for (int j = 0; j < n; ++j)
      if (types[j] != 'C' && ub[size_t(j)] - lb[size_t(j)] < 1.5 && v[size_t(j)] > lb[size_t(j)] + eps &&
          v[size_t(j)] < ub[size_t(j)] - eps)
        ++f;
    return f;
  }
  void fix_at(int j, int at, double v) {
    state[size_t(j)] = at;
    fixind.push_back(j);
    // The bound that moves is the opposite one: fixing at the lower bound pulls the upper bound
    // down to it, and the reverse.
    fixlu.push_back(at == 0 ? 'U' : 'L');
    fixval.push_back(v);
  }
  // Fixes column j at its lower (at 0) or upper (at 2) bound; a binary
  // makes its literal true, so every other member of a clique holding it
  // is made false (their own consequences are not followed).
  void fix(int j, int at) {
    const double v = at == 0 ? lb[size_t(j)] : ub[size_t(j)];
    fix_at(j, at, v);
    if (types[j] != 'B' || !ms) return;
    const int value = v > 0.5 ? 1 : 0;
    int32_t found = mip_state_clique_partners(ms, j, value, partners.data(), int32_t(partners.size()), env_clock(env));
    // The call returns the full number of partners even when the buffer is too small, so the
    // buffer grows to that size and the query is repeated.
    if (size_t(found) > partners.size()) {
      partners.resize(size_t(found));
      found = mip_state_clique_partners(ms, j, value, partners.data(), found, env_clock(env));
    }
    for (int32_t q = 0; q < found; ++q) {
      const int32_t lit = partners[size_t(q)];
      // Literals are column numbers from 1 with a sign: 5 is column 4, made false by fixing it at
      // 0, and -5 is its complement, made false by fixing column 4 at 1.
      const int k = lit > 0 ? lit - 1 : -lit - 1;
      // Columns already fixed are skipped, which keeps the first fixing and avoids queueing a
      // column twice.
      if (k == j || k >= n || state[size_t(k)] != 1) continue;
      if (lit > 0)
        fix_at(k, 0, 0.0);
      else
        fix_at(k, 2, 1.0);
    }
  }
  // The queue is emptied even when the bound change fails, so callers that need its size must read
  // it before this call.
  int apply(vntlp *copy) {
    int st = 0;
    if (!fixind.empty()) st = VNTchgbds(env, copy, int(fixind.size()), fixind.data(), fixlu.data(), fixval.data());
    fixind.clear();
    fixlu.clear();
    fixval.clear();
    return st;
  }
};

}  // namespace

// A clone of lp is restricted to the optimal face and solved again and again under artificial
// costs that push binary-like columns to their bounds; the basis with the fewest fractional ones
// is then loaded into lp. Failures of calls on lp are returned negated (a failed bound read gives
// 0), failures while preparing the clone as they are, and failures inside the walk only end it.
int mipbr_optimal_face_walk(vntenv *env, const mipstate *state, vntlp *lp, const char *types) {
  savedparams saved(env);
  walk w{env, state, types, VNTgetnumcols(env, lp), VNTgetnumrows(env, lp), 0.0, {}, {}, {}, {}, {}, {}, {},
         {},  {},    {}};
  const int n = w.n, m = w.m;
  // The walk moves from a basis: a barrier solution without crossover
  // has none.
  if (n <= 0 || !prob_has_basis(lp)) return 0;
  double epint = 1e-5;
  VNTgetdblparam(env, VNT_PARAM_EPINT, &epint);
  w.eps = std::max(epint, 1e-9);
  // Thinning starts above this count. For n = 30000 it is 25000; up to n = 20000 it is at least n,
  // so no column is fixed at random.
  const long target = long(0.5 * n + 10000);
  mmix rng{uint64_t(env->gen->RANDOM_SEED)};
  const size_t N = size_t(n), M = size_t(std::max(m, 1));
  w.lb.resize(N);
  w.ub.resize(N);
  w.cost.assign(N, 0.0);
  w.x.resize(N);
  w.dj.resize(N);
  w.pi.resize(M);
  w.state.assign(N, 1);
  std::vector<int> cstat(N), rstat(M), bestc(N), bestr(M), beststate(N);
  int lpstat = 0;
  if (int st = VNTsolution(env, lp, &lpstat, nullptr, w.x.data(), nullptr, nullptr, nullptr)) return -st;
  if (VNTgetlb(env, lp, w.lb.data(), 0, n - 1) || VNTgetub(env, lp, w.ub.data(), 0, n - 1)) return 0;
  int best = w.fractional(w.x);
  if (best < 10) return 0;
  if (int st = VNTsolution(env, lp, &lpstat, nullptr, nullptr, m > 0 ? w.pi.data() : nullptr, nullptr, w.dj.data()))
    return -st;
  if (int st = VNTgetbase(env, lp, cstat.data(), m > 0 ? rstat.data() : nullptr)) return -st;
  VNTsetintparam(env, VNT_PARAM_PREIND, 1);
  VNTsetintparam(env, VNT_PARAM_ADVIND, 1);
  // The limits were set for the real objective and could stop a solve under the walk's costs, so
  // they are opened wide.
  VNTsetdblparam(env, VNT_PARAM_OBJULIM, 1e75);
  VNTsetdblparam(env, VNT_PARAM_OBJLLIM, -1e75);
  int st = 0;
  vntlp *copy = VNTcloneprob(env, lp, &st);
  if (!copy) return st ? st : VNTERR_NO_MEMORY;
  // The copy is the search's own LP, as the node LP it is made of: it takes
  // over the node LP's type, which the clone does not carry.
  copy->probtype = lp->probtype;
  long freecount = n;
  bool improved = false;
  const uint64_t tick0 = env_clock(env)->count;
  // Every return after the cloning goes through here, which frees the copy.
  auto done = [&](int status) {
    VNTfreeprob(env, &copy);
    return status;
  };
  // The copy's feasible points are the LP's optimal solutions.
  for (int j = 0; j < n; ++j) {
    const int b = cstat[size_t(j)];
    if (b == VNT_BASIC || b == VNT_FREE_SUPER) continue;
    int at = -1;
    // A nonbasic column with a nonzero reduced cost keeps its bound in all optimal solutions, so
    // fixing it cuts off none of them. Columns with a zero reduced cost stay free unless their
    // bounds coincide.
    if (std::fabs(w.dj[size_t(j)]) > 1e-10)
      at = b == VNT_AT_UPPER ? 2 : 0;
    else if (w.ub[size_t(j)] - w.lb[size_t(j)] <= 1e-10)
      at = w.dj[size_t(j)] < 0 ? 2 : 0;
    if (at >= 0 && w.state[size_t(j)] == 1) w.fix(j, at);
  }
  freecount -= long(w.fixind.size());
  if ((st = w.apply(copy))) return done(st);
  {
    std::vector<int> rows;
    std::vector<char> sense(M);
    if (m > 0 && (st = VNTgetsense(env, copy, sense.data(), 0, m - 1))) return done(st);
    // By complementary slackness, a row with a nonzero dual value is tight in all optimal
    // solutions, so it can become an equation.
    for (int i = 0; i < m; ++i)
      if (sense[size_t(i)] != 'E' && std::fabs(w.pi[size_t(i)]) > 1e-10) rows.push_back(i);
    const std::vector<char> eq(rows.size(), 'E');
    if (!rows.empty() && (st = VNTchgsense(env, copy, int(rows.size()), rows.data(), eq.data()))) return done(st);
    std::vector<int> all(N);
    for (int j = 0; j < n; ++j) all[size_t(j)] = j;
    // With the face described by bounds and equations the real objective is constant on it and can
    // be dropped. Minimizing is set explicitly because the signs of the walk's costs rely on it.
    if ((st = VNTchgobjsen(env, copy, VNT_MIN)) || (st = VNTchgobj(env, copy, n, all.data(), w.cost.data())))
      return done(st);
  }
  // Too many free columns: fix some at random where they sit, those at
  // their upper bound first.
  if (freecount > target) {
    long K = freecount - target, nleft = 0, uleft = 0;
    for (int j = 0; j < n; ++j)
      if (w.state[size_t(j)] == 1 && (cstat[size_t(j)] == VNT_AT_LOWER || cstat[size_t(j)] == VNT_AT_UPPER)) {
        ++nleft;
        if (cstat[size_t(j)] == VNT_AT_UPPER) ++uleft;
      }
    for (int pass = 0; pass < 2; ++pass)
      for (int j = 0; j < n && K > 0; ++j) {
        const int want = pass == 0 ? VNT_AT_UPPER : VNT_AT_LOWER;
        if (w.state[size_t(j)] != 1 || cstat[size_t(j)] != want) continue;
        const double r = rng.draw();
        // Columns are drawn with probability needed / remaining: K = 30 with 40 left gives 0.75. A
        // share of 1 or more is accepted without exception, as draw stays below 1.
        const double share = pass == 0 ? double(K) / double(std::max(uleft, 1L))
                                       : double(K) / double(std::max(nleft, 1L));
        if (pass == 0) --uleft;
        if (share > r) {
          // A fixing counts with its clique consequences.
          const size_t before = w.fixind.size();
          w.fix(j, pass == 0 ? 2 : 0);
          K -= long(w.fixind.size() - before);
          nleft -= long(w.fixind.size() - before);
        } else {
          --nleft;
        }
      }
    freecount -= long(w.fixind.size());
    if ((st = w.apply(copy))) return done(st);
  }
  bestc = cstat;
  bestr = rstat;
  beststate = w.state;
  int productive = 0, lastimprove = 0, lastits = 0;
  bool firstsolve = true;
  for (int cycle = 0; cycle < kMaxCycles && best > 0; ++cycle) {
    if (env_check_abort(env) || env_clock(env)->count - tick0 > kMaxTicks) break;
    // Only cycles that follow a solve with iterations count as productive; the walk ends at the
    // sixth one after the last improvement.
    if (lastits > 0 && ++productive - lastimprove > 5) break;
    std::vector<int> chgind;
    std::vector<double> chgval;
    int fallback = -1;
    bool pushed = false;
    for (int j = 0; j < n; ++j) {
      if (w.state[size_t(j)] != 1 || types[j] == 'C') continue;
      const double l = w.lb[size_t(j)], u = w.ub[size_t(j)], xj = w.x[size_t(j)];
      if (l <= -1e20 && u >= 1e20) continue;
      // A batch of fixings is limited to about 5 percent of the free columns, so that a solve can
      // react before more are fixed: with 200 free, the scan stops once 11 are queued.
      if (double(w.fixind.size()) > 0.05 * double(freecount)) break;
      double &c = w.cost[size_t(j)];
      const double c0 = c;
      if (std::fabs(c) >= 1000 && rng.draw() >= 0.5) c = 0.0;
      // A cost of 1000 or more pushed the column down in an earlier solve. If it reached its lower
      // bound it is fixed there; if it resisted, it is fixed at the upper bound. The next branch
      // mirrors this. c0 is tested because c may just have been reset.
      if (c0 >= 1000) {
        if (xj > l + w.eps && u < 1e20)
          w.fix(j, 2);
        else if (xj <= l + w.eps)
          w.fix(j, 0);
      } else if (c0 <= -1000) {
        if (xj < u - w.eps && l > -1e20)
          w.fix(j, 0);
        else if (xj >= u - w.eps)
          w.fix(j, 2);
      }
      // A cycle either fixes columns or changes costs; once a fixing is queued, no further costs
      // are worked out.
      if (!w.fixind.empty()) continue;
      double d;
      if (l <= -1e20)
        d = -1.0;
      else if (u >= 1e20)
        d = 1.0;
      else if (xj >= u - w.eps)
        d = -1.0;
      else if (xj <= l + w.eps)
        d = 1.0;
      else {
        const double mid = (l + u) * 0.5;
        // Negative costs push up, positive ones down, towards the nearer bound and harder the
        // closer it is: on [0, 1] the value 0.75 gives -0.4 and 0.25 gives 0.4.
        d = xj >= mid ? -0.8 * (xj - mid) / (u - mid) : 0.8 * (mid - xj) / (mid - l);
      }
      if (u - l < 1.5 && xj > l + w.eps && xj < u - w.eps) {
        if (rng.draw() < 0.2) {
          d = d > 0 ? 1000.0 : -1000.0;
          pushed = true;
        } else {
          fallback = j;
        }
      }
      // The factor differs by column, which separates equal costs, and it is above 1, so a push
      // stays at or beyond the 1000 tested above.
      const double cn = d * (1.0 + 0.01 / double(n + j));
      if (std::fabs(cn - c) > 0.001) {
        chgind.push_back(j);
        chgval.push_back(cn);
      }
    }
    if (!w.fixind.empty()) {
      if ((st = w.apply(copy))) break;
      st = VNTdualopt(env, copy);
    } else {
      // When chance pushed no column, the last fractional candidate is pushed instead, replacing
      // its entry if it is already listed.
      if (!pushed && fallback >= 0) {
        const double cn = w.cost[size_t(fallback)] > 0 ? 1000.0 : -1000.0;
        auto it = std::find(chgind.begin(), chgind.end(), fallback);
        if (it != chgind.end())
          chgval[size_t(it - chgind.begin())] = cn;
        else {
          chgind.push_back(fallback);
          chgval.push_back(cn);
        }
      }
      if (chgind.empty()) break;
      for (size_t k = 0; k < chgind.size(); ++k) w.cost[size_t(chgind[k])] = chgval[k];
      if ((st = VNTchgobj(env, copy, int(chgind.size()), chgind.data(), chgval.data()))) break;
      // A cost change leaves the last point primal feasible, which suits the primal simplex;
      // changed bounds go to the dual simplex above.
      st = firstsolve ? VNTdualopt(env, copy) : VNTprimopt(env, copy);
    }
    firstsolve = false;
    // Fixings can make the copy infeasible. That ends the walk without an error, and the best
    // basis found so far still counts.
    if (st || VNTgetstat(env, copy) != VNT_STAT_OPTIMAL) {
      st = 0;
      break;
    }
    lastits = VNTgetitcnt(env, copy);
    if (VNTsolution(env, copy, &lpstat, nullptr, w.x.data(), nullptr, nullptr, nullptr)) break;
    const int f = w.fractional(w.x);
    if (f < best && !VNTgetbase(env, copy, bestc.data(), m > 0 ? bestr.data() : nullptr)) {
      best = f;
      beststate = w.state;
      improved = true;
      lastimprove = productive;
    }
  }
  st = 0;
  if (improved) {
    // In the copy a fixed column has equal bounds, but in lp they are still apart, so its nonbasic
    // status must name the bound it was held at.
    for (int j = 0; j < n; ++j)
      if (beststate[size_t(j)] != 1 && bestc[size_t(j)] != VNT_BASIC)
        bestc[size_t(j)] = beststate[size_t(j)] == 2 ? VNT_AT_UPPER : VNT_AT_LOWER;
    if ((st = VNTcopybase(env, lp, bestc.data(), m > 0 ? bestr.data() : nullptr))) return done(-st);
    VNTsetlongparam(env, VNT_PARAM_ITLIM, 2000);
    if ((st = VNTprimopt(env, lp))) return done(-st);
    if (VNTgetstat(env, lp) == VNT_STAT_ABORT_IT_LIM) {
      // The caller's limit must return before the dual solve, not just at the destructor, or the
      // 2000 iterations would also bound the way back from the original basis.
      VNTsetlongparam(env, VNT_PARAM_ITLIM, saved.itlim);
      if ((st = VNTcopybase(env, lp, cstat.data(), m > 0 ? rstat.data() : nullptr))) return done(-st);
      if ((st = VNTdualopt(env, lp))) return done(-st);
    }
  }
  return done(0);
}
