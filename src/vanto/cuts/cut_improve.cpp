// Local improvement of a heuristic solution (see cut_improve.h).
#include "cuts/cut_improve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

namespace {

constexpr int kSingleRounds = 10;
constexpr int kPairSweeps = 3;
constexpr int kSingletonScan = 20;
constexpr int64_t kBucketEntries = 10000;
constexpr int64_t kRowScan = 5000;
constexpr size_t kFewCandidates = 11;
constexpr size_t kMaxKept = 10;
constexpr int64_t kPrefixEntries = 5000;

// The sign that turns row i into a <= row of the slacks ('G' rows negated).
double row_sign(const char *sense, int32_t i) { return sense[i] == 'G' ? -1.0 : 1.0; }

bool integer_col(const mipimprovedata &p, int32_t j) { return p.ctype && p.ctype[j] != 'C'; }

// Adds step k of column j to the slacks of its rows.
void move_slacks(const mipimprovedata &p, int32_t j, double k, double *slack) {
  for (int64_t q = p.beg[j]; q < p.end[j]; ++q) {
    const int32_t i = p.ind[q];
    slack[i] -= k * row_sign(p.sense, i) * p.val[q];
  }
}

// The singleton columns of every row and their rotating starts.
struct singletons {
  std::vector<int32_t> head, next, start;
};

void build_singletons(const mipimprovedata &p, singletons &s) {
  s.head.assign(size_t(p.m), -1);
  s.next.assign(size_t(p.n), -1);
  for (int32_t j = p.n - 1; j >= 0; --j)
    if (p.end[j] - p.beg[j] == 1) {
      const int32_t i = p.ind[p.beg[j]];
      s.next[size_t(j)] = s.head[size_t(i)];
      s.head[size_t(i)] = j;
    }
  s.start = s.head;
}

struct move {
  int32_t col;
  double step;
};

}  // namespace

int mip_improve_one_opt(const mipimprovedata &p, double *x, double *slack, int64_t *moves, double *z, double tolint,
                        double tolfeas, detclock *clock) {
  singletons s;
  std::vector<move> list;
  try {
    build_singletons(p, s);
    list.reserve(size_t(p.m) + 1);
  } catch (const std::bad_alloc &) {
    return 1001;
  }
  uint64_t work = 2 * uint64_t(p.n) + uint64_t(p.m) + 1;
  for (int32_t j = 0; j < p.n; ++j) {
    if (!integer_col(p, j)) continue;
    for (double k : {-1.0, 1.0}) {
      if (!(p.lb[j] - tolint < x[j] + k && x[j] + k < p.ub[j] + tolint)) continue;
      list.clear();
      list.push_back({j, k});
      double dz = p.cost[j] * k;
      bool ok = true;
      for (int64_t q = p.beg[j]; q < p.end[j] && ok; ++q) {
        const int32_t r = p.ind[q];
        const double L = slack[r] - k * row_sign(p.sense, r) * p.val[q];
        const bool eq = p.sense[r] == 'E';
        const bool repair = eq || L <= -tolfeas;
        const bool optional = !repair && L > tolfeas;
        work += 2;
        if (!repair && !optional) continue;
        // The singletons of r from the rotating start, at most 20.
        int32_t best = -1;
        double bestchg = 1e75, bestP = 0;
        int32_t c = s.start[size_t(r)], last = -1;
        for (int looked = 0; c >= 0 && looked < kSingletonScan; ++looked) {
          last = c;
          const int32_t pc = c;
          c = s.next[size_t(c)];
          if (pc == j) continue;
          const double o = row_sign(p.sense, r) * p.val[p.beg[pc]];
          if (o == 0) continue;
          double P = L / o;
          if (integer_col(p, pc)) {
            if (repair) P = P > 0 ? std::ceil(P - tolint) : std::floor(P + tolint);
            else P = P > 0 ? std::floor(P + tolint) : std::ceil(P - tolint);
          }
          const double ns = L - o * P;
          if (!(ns > -tolfeas) || (eq && !(ns < tolfeas))) continue;
          if (!(x[pc] + P >= p.lb[pc] - tolfeas && x[pc] + P <= p.ub[pc] + tolfeas)) continue;
          const double chg = p.cost[pc] * P;
          if (optional && !(chg < 0)) continue;
          if (chg < bestchg) {
            bestchg = chg;
            best = pc;
            bestP = P;
          }
        }
        work += 3 * uint64_t(kSingletonScan);
        // The rotating start moves past the last column looked at.
        if (last >= 0) s.start[size_t(r)] = s.next[size_t(last)] >= 0 ? s.next[size_t(last)] : s.head[size_t(r)];
        if (repair) {
          if (best < 0) {
            ok = false;
            break;
          }
          list.push_back({best, bestP});
          dz += bestchg;
        } else if (best >= 0 && bestchg < -tolfeas) {
          list.push_back({best, bestP});
          dz += bestchg;
        }
      }
      if (!ok || !(dz < -tolfeas)) continue;
      *z += dz;
      ++*moves;
      for (const move &mv : list) {
        x[mv.col] += mv.step;
        move_slacks(p, mv.col, mv.step, slack);
        work += 2 * uint64_t(p.end[mv.col] - p.beg[mv.col]) + 1;
      }
    }
  }
  detclock_charge(clock, work);
  return 0;
}

namespace {

// Pair moves: sweeps over the integer columns, each moving one column K by
// one unit towards a lower objective together with at most one partner.
struct pairstate {
  const mipimprovedata &p;
  double *x, *slack, *z;
  double tolint, tolfeas;
  std::vector<int32_t> bucket, bhead, bnext;
  std::vector<int64_t> bentries;
  std::vector<int32_t> mark, count;  // per column: candidate type + 1 (0 none), rows counted
  std::vector<int32_t> cand;
  std::vector<int> ctype;
  int64_t evals = 0;
  uint64_t work = 0;
};

double dir_of(const mipimprovedata &p, int32_t j) { return p.cost[j] >= 0 ? -1.0 : 1.0; }

// Whether moving K by dK and j by e keeps every row of both satisfied.
bool pair_fits(pairstate &s, int32_t K, double dK, int32_t j, double e) {
  const mipimprovedata &p = s.p;
  int64_t a = p.beg[K], b = j >= 0 ? p.beg[j] : 0;
  const int64_t ae = p.end[K], be = j >= 0 ? p.end[j] : 0;
  while (a < ae || b < be) {
    int32_t r;
    double delta = 0;
    const int32_t ra = a < ae ? p.ind[a] : INT32_MAX, rb = b < be ? p.ind[b] : INT32_MAX;
    r = std::min(ra, rb);
    if (ra == r) delta += dK * row_sign(p.sense, r) * p.val[a++];
    if (rb == r) delta += e * row_sign(p.sense, r) * p.val[b++];
    s.work += 2;
    if (std::fabs(delta) < 1e-10) delta = 0;
    if (p.sense[r] == 'E') {
      if (!(std::fabs(s.slack[r] - delta) <= s.tolfeas)) return false;
    } else if (!(s.slack[r] - delta >= -s.tolfeas)) {
      return false;
    }
  }
  return true;
}

// The partners of K into s.cand / s.ctype (type 0: j in its own direction,
// 1: both directions, 2: against it, 3: K alone).
void partners(pairstate &s, int32_t K, double dK) {
  const mipimprovedata &p = s.p;
  s.cand.clear();
  s.ctype.clear();
  const int32_t bk = s.bucket[size_t(K)];
  if (bk > 0 && s.bentries[size_t(bk)] <= kBucketEntries) {
    for (int32_t j = s.bhead[size_t(bk)]; j >= 0; j = s.bnext[size_t(j)]) {
      if (j == K) continue;
      s.cand.push_back(j);
      s.ctype.push_back(j > K ? 1 : 0);
    }
    s.work += s.cand.size() + 1;
    return;
  }
  int64_t scanned = 0;
  int32_t violated = 0;
  std::vector<int32_t> &touched = s.cand;
  for (int64_t q = p.beg[K]; q < p.end[K]; ++q) {
    const int32_t r = p.ind[q];
    const double sg = row_sign(p.sense, r);
    const double delta = dK * sg * p.val[q];
    if (!(std::fabs(delta) > 1e-10)) continue;
    const bool eq = p.sense[r] == 'E';
    const double viol = delta - s.slack[r];
    if (!eq && !(viol > s.tolfeas)) continue;
    scanned += p.rwend[r] - p.rwbeg[r];
    if (scanned > kRowScan) break;
    ++violated;
    for (int64_t e = p.rwbeg[r]; e < p.rwend[r]; ++e) {
      const int32_t j = p.rwind[e];
      if (j == K || !integer_col(p, j)) continue;
      const double X = (p.cost[j] >= 0 ? 1.0 : -1.0) * sg * p.rwval[e];
      // Type 0: j in its own direction repairs the row; type 2 (j after K):
      // against it.
      const bool q0 = eq ? std::fabs(delta + X) < s.tolfeas : viol + X < s.tolfeas;
      const bool q2 = j > K && (eq ? std::fabs(delta - X) < s.tolfeas : viol - X < s.tolfeas);
      if (!q0 && !q2) continue;
      if (violated == 1) {
        if (s.mark[size_t(j)] == 0) {
          s.mark[size_t(j)] = q0 ? 1 : 3;
          s.count[size_t(j)] = 1;
          touched.push_back(j);
        }
      } else if (s.mark[size_t(j)] != 0 && s.count[size_t(j)] == violated - 1) {
        s.count[size_t(j)] = violated;
      }
    }
    s.work += 2 * uint64_t(p.rwend[r] - p.rwbeg[r]) + 1;
    if (violated == 1 && touched.size() < kFewCandidates) break;
  }
  // The candidates that repair every violated row looked at; a dropped one
  // is replaced by the last of the list.
  for (size_t c = 0; c < touched.size();) {
    const int32_t j = touched[c];
    if (s.count[size_t(j)] == violated) {
      s.ctype.push_back(s.mark[size_t(j)] - 1);
      ++c;
      continue;
    }
    s.mark[size_t(j)] = s.count[size_t(j)] = 0;
    touched[c] = touched.back();
    touched.pop_back();
  }
  for (int32_t j : touched) s.mark[size_t(j)] = s.count[size_t(j)] = 0;
  if (touched.size() > kMaxKept) {
    int64_t entries = 0;
    size_t keep = 0;
    while (keep < touched.size()) {
      const int32_t j = touched[keep];
      entries += p.end[j] - p.beg[j];
      if (entries > kPrefixEntries) break;
      ++keep;
    }
    touched.resize(keep);
    s.ctype.resize(keep);
  }
  s.work += touched.size() + 1;
  if (violated == 0 && dK * p.cost[K] < -1e-10) {
    s.cand.push_back(K);
    s.ctype.push_back(3);
  }
}

}  // namespace

int mip_improve_solution(vntenv *env, mipstate *state, vntlp *lp, vntlp *sub, mipdata *mip, mipnodelpctx *lpctx,
                         double *obj) {
  if (!state || !lp || !sub || !state->rwbeg || !state->globallb || !state->globalub) return 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  if (n <= 0 || state->rwnrows != m || state->rwncols != n) return 0;
  // 1. Nothing to improve: a zero objective, or no optimal solution.
  bool zero = VNTgetnumquad(env, sub) == 0;
  for (int32_t j = 0; j < n && zero; ++j) zero = d->obj[j] == 0;
  if (zero || !prob_soln_is_optimal(sub)) return 0;
  if (d->rngval)
    for (int32_t i = 0; i < m; ++i)
      if (d->sense[i] == 'R') return 0;  // ranged rows have two sides: left alone
  const double tolint = mip && mip->searchctx ? mip->searchctx->epint : env->mip->EPINT;
  const double tolfeas = env->gen->EPRHS;
  detclock *clock = env_clock(env);
  std::vector<double> x, slack, cost;
  try {
    x.assign(size_t(n), 0.0);
    slack.assign(size_t(m), 0.0);
    cost.assign(size_t(n), 0.0);
  } catch (const std::bad_alloc &) {
    return 1001;
  }
  // 2. The point, its objective (minimisation form) and the row slacks.
  double z = 0;
  if (int st = VNTgetobjval(env, sub, &z)) return st;
  const double sense = double(d->objsen);
  z *= sense;
  if (int st = prob_get_x(env, sub, x.data(), 0, n - 1)) return st;
  for (int32_t j = 0; j < n; ++j) cost[size_t(j)] = d->obj[j] * sense;
  for (int32_t i = 0; i < m; ++i) {
    double act = 0;
    for (int64_t q = state->rwbeg[i]; q < state->rwend[i]; ++q) act += state->rwval[q] * x[size_t(state->rwind[q])];
    slack[size_t(i)] = row_sign(d->sense, i) * (d->rhs[i] - act);
  }
  uint64_t work = uint64_t(n) + 1;
  for (int32_t i = 0; i < m; ++i) work += uint64_t(state->rwend[i] - state->rwbeg[i]);
  // 3. A point that violates a row stays as it is.
  for (int32_t i = 0; i < m; ++i) {
    const double sl = slack[size_t(i)];
    if (d->sense[i] == 'E' ? std::fabs(sl) > tolfeas : sl < -tolfeas) {
      detclock_charge(clock, work);
      return 0;
    }
  }
  mipimprovedata p;
  p.m = m;
  p.n = n;
  p.beg = d->matbeg;
  p.end = d->matend;
  p.ind = d->matind;
  p.val = d->matval;
  p.sense = d->sense;
  p.ctype = state->ctype ? state->ctype : d->ctype;
  p.lb = state->globallb;
  p.ub = state->globalub;
  p.cost = cost.data();
  p.rwbeg = state->rwbeg;
  p.rwend = state->rwend;
  p.rwind = state->rwind;
  p.rwval = state->rwval;
  // 4. Single moves, again while they move, at most 10 rounds.
  int64_t moves = 0;
  for (int round = 0; round < kSingleRounds; ++round) {
    const int64_t before = moves;
    if (int st = mip_improve_one_opt(p, x.data(), slack.data(), &moves, &z, tolint, tolfeas, clock)) return st;
    if (moves == before) break;
  }
  // 5. Buckets of the integer columns by a hash of their equality rows.
  pairstate s{p, x.data(), slack.data(), &z, tolint, tolfeas, {}, {}, {}, {}, {}, {}, {}, {}, 0, 0};
  try {
    s.bucket.assign(size_t(n), 0);
    s.bhead.assign(size_t(n) + 1, -1);
    s.bnext.assign(size_t(n), -1);
    s.bentries.assign(size_t(n) + 1, 0);
    s.mark.assign(size_t(n), 0);
    s.count.assign(size_t(n), 0);
  } catch (const std::bad_alloc &) {
    return 1001;
  }
  for (int32_t j = 0; j < n; ++j) {
    if (!integer_col(p, j)) continue;
    uint32_t h = 0;
    bool anyeq = false;
    for (int64_t q = p.beg[j]; q < p.end[j]; ++q) {
      const int32_t r = p.ind[q];
      if (p.sense[r] != 'E') continue;
      anyeq = true;
      const double y = double(r) * 1.6180339887;
      h += uint32_t(std::floor(11.0 * n / (r + 1.0) + (y - std::floor(y)) * n + tolint));
    }
    const int32_t b = anyeq ? int32_t(h % uint32_t(n)) + 1 : 0;
    s.bucket[size_t(j)] = b;
    s.bnext[size_t(j)] = s.bhead[size_t(b)];
    s.bhead[size_t(b)] = j;
    s.bentries[size_t(b)] += p.end[j] - p.beg[j];
  }
  work += 3 * uint64_t(n) + 1;
  // 6. Pair moves.
  const int64_t budget = 20 * int64_t(n) + 10000;
  int64_t pairs = 0;
  for (int sweep = 0; sweep < kPairSweeps; ++sweep) {
    bool moved = false;
    for (int32_t K = 0; K < n; ++K) {
      if (s.evals > 4 * budget || (pairs == 0 && s.evals > budget)) break;
      if (!integer_col(p, K)) continue;
      const double dK = dir_of(p, K);
      if (dK < 0 ? !(x[size_t(K)] > p.lb[K] + tolint) : !(x[size_t(K)] < p.ub[K] - tolint)) continue;
      partners(s, K, dK);
      for (size_t c = 0; c < s.cand.size(); ++c) {
        ++s.evals;
        const int32_t j = s.cand[c];
        const int t = s.ctype[c];
        double tries[2];
        int nt = 0;
        if (t == 3) {
          tries[nt++] = 0;
        } else {
          const double sj = p.cost[j] >= 0 ? 1.0 : -1.0;
          if (t == 0 || t == 1) tries[nt++] = sj;
          if (t == 1 || t == 2) tries[nt++] = -sj;
        }
        bool done = false;
        for (int k = 0; k < nt && !done; ++k) {
          const double e = tries[k];
          const int32_t pj = t == 3 ? -1 : j;
          const double dz = dK * p.cost[K] + (pj >= 0 ? e * p.cost[pj] : 0.0);
          if (!(dz <= -1e-10)) continue;
          if (pj >= 0 && !(x[size_t(pj)] + e >= p.lb[pj] - tolint && x[size_t(pj)] + e <= p.ub[pj] + tolint)) continue;
          if (!pair_fits(s, K, dK, pj, e)) continue;
          x[size_t(K)] += dK;
          move_slacks(p, K, dK, slack.data());
          if (pj >= 0) {
            x[size_t(pj)] += e;
            move_slacks(p, pj, e, slack.data());
          }
          z += dz;
          done = true;
        }
        if (done) {
          moved = true;
          ++pairs;
          break;
        }
      }
    }
    if (!moved) break;
  }
  work += s.work + 4 * uint64_t(s.evals);
  detclock_charge(clock, work);
  // 7. An improvement that still beats the cutoff: the sub-problem's
  // integer columns at the new point, its LP solved again.
  if (moves + pairs == 0) return 0;
  const double cutoff = state->incumbent ? mip_cutoff(state->incumbent) : 1e75;
  if (!(cutoff > z)) return 0;
  for (int32_t j = 0; j < n; ++j) {
    if (!integer_col(p, j)) continue;
    const char kind = 'B';
    const double v = std::floor(x[size_t(j)] + tolint);
    mip_lp_apply_bound_changes(env, sub, 1, &j, &kind, &v);
  }
  int64_t its = 0, ticks = 0;
  double zz = 1e75;
  mipnodelptrouble trouble{0, -1};
  const int method = lpctx ? lpctx->method : 2;
  const int st = mip_solve_node_lp(env, state, sub, lpctx, p.ctype, method, &trouble, &its, &ticks, &zz, nullptr);
  state->itcnt += its;
  if (!st && obj) *obj = zz;
  return st;
}
