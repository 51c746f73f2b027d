// The clique cut separator (type 3): cliques of the table violated at the
// node LP point, cliques grown from single literals, each extended through
// the table and cut as "sum of its literals <= 1".
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_separate.h"
#include "cuts/cut_ws.h"
#include "mip/mip_state.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_cliquecuts.h"

namespace {

constexpr int CLIQUE_CUT_TYPE = 3;

struct cliquecand {
  int32_t size;
  double viol;
  std::vector<int32_t> members;  // sorted
};

double literal_value(int32_t lit, const double *x) { return lit > 0 ? x[lit - 1] : 1.0 - x[-lit - 1]; }

// What the candidate search shares.
struct cliquesearch {
  vntenv *env;
  const cliquetable *t;
  const double *lb;
  const double *ub;
  const double *x;
  double g;                  // work limit
  int32_t *work;             // members being built (2n)
  int32_t *marks;            // literal marks, -1 everywhere between calls (2n)
  std::vector<double> keys;  // scratch of the extension (2n)
  std::vector<cliquecand> cands;
  detclock *clock;
};

bool equal_candidate(const cliquecand &c, int32_t len, double viol, const int32_t *m) {
  return c.size == len && std::fabs(c.viol - viol) <= 1e-10 && std::equal(m, m + len, c.members.begin());
}

}  // namespace

double cut_clique_work_limit(int32_t level, int32_t n) {
  switch (level) {
    case 0: return 1000.0 * n + 1e9;
    case 1: return 1000.0 * n + 1e10;
    case 2: return 10000.0 * n + 1e10;
    case 3: return 1000000.0 * n + 1e11;
    default: return 0.0;
  }
}

namespace {

// Extends the start held in sr.work[0 .. len) (literal values above 0.05,
// then above 1e-5) when the work counter is below g, and appends it when it
// is violated by at least 0.1 and not yet listed. 0 or 1001.
int candidate_add(cliquesearch &sr, int32_t len, double *counter) {
  if (*counter < sr.g) {
    for (double thr : {0.05, 1e-5})
      mippre_extend_clique_for_cut(sr.env, sr.t, sr.lb, sr.ub, sr.work, &len, thr, INT32_MAX, sr.x, nullptr,
                                   sr.keys.data(), sr.marks, counter, sr.clock);
  }
  const double v = mippre_clique_violation(len, sr.work, sr.x, sr.clock);
  if (!(v >= 0.1)) return 0;
  util_sort_int(len, sr.work, sr.clock);
  for (const cliquecand &c : sr.cands)
    if (equal_candidate(c, len, v, sr.work)) return 0;
  try {
    sr.cands.push_back(cliquecand{len, v, std::vector<int32_t>(sr.work, sr.work + len)});
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  detclock_charge(sr.clock, 2 * uint64_t(len) + uint64_t(sr.cands.size()));
  return 0;
}

// Saves the environment's generator and sets the phase-2 seed; the state
// comes back when the guard ends.
struct seedguard {
  vntenv *env;
  uint64_t saved;
  explicit seedguard(vntenv *e) : env(e), saved(util_get_seed(e)) {
    util_set_seed(env, uint64_t(param_get_intval(env, PRM_RANDOM_SEED)) + 2133u);
  }
  ~seedguard() { util_set_seed(env, saved); }
  seedguard(const seedguard &) = delete;
  seedguard &operator=(const seedguard &) = delete;
};

}  // namespace

int cut_separate_cliques(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  if (!c.state || !c.state->cliques || !c.ws || !c.pool) return 0;
  const cliquetable *t = clq_read(static_cast<const cliquetable *>(c.state->cliques));
  const sepworkspace *ws = c.ws;
  const int32_t n = ws->n;
  if (t->ncols != n || t->nclq == 0 || !t->lists[0] || !t->lists[1] || !ws->x) return 0;
  vntenv *env = c.env;
  detclock *clock = env_clock(env);
  const int32_t level = c.state->cutsw[CUTSW_CLIQUES];
  std::vector<int32_t> work, marks;
  cliquesearch sr{env, t, ws->lb, ws->ub, ws->x, cut_clique_work_limit(level, n), nullptr, nullptr, {}, {}, clock};
  try {
    work.assign(size_t(2) * size_t(n) + 1, 0);
    marks.assign(size_t(2) * size_t(n) + 1, -1);
    sr.keys.assign(size_t(2) * size_t(n) + 1, 0.0);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  sr.work = work.data();
  sr.marks = marks.data();
  const double *x = ws->x;
  double counter1 = 0, counter2 = 0;
  // Phase 1: cliques of the table.
  for (int32_t k = 0; k < t->nclq && int32_t(sr.cands.size()) < cap; ++k) {
    const int32_t sz = t->size[k];
    if (sz < 2) continue;
    const int32_t *mem = t->members[k];
    const double v = mippre_clique_violation(sz, mem, x, clock);
    int32_t len = 0;
    if (v > 0.1) {
      std::copy(mem, mem + sz, sr.work);
      len = sz;
    } else if (v > -1e-6) {
      for (int32_t q = 0; q < sz; ++q)
        if (literal_value(mem[q], x) > 0.05) sr.work[len++] = mem[q];
      if (len < 2) continue;
    } else {
      continue;
    }
    if (int st = candidate_add(sr, len, &counter1)) return st;
  }
  // Phase 2: cliques grown from single literals, from a fixed seed.
  if (int32_t(sr.cands.size()) < cap) {
    seedguard seed(env);
    bool failed = false;
    for (int32_t j = 0; j < n && !failed && int32_t(sr.cands.size()) < cap; ++j) {
      for (int pol = 1; pol >= 0 && !failed; --pol) {
        const double val = pol ? std::fabs(x[j]) : std::fabs(x[j] - 1.0);
        if (!(val > 0.1) || t->occurs[pol][j] <= 0) continue;
        sr.work[0] = clq_lit(j, pol);
        failed = candidate_add(sr, 1, &counter2) != 0;
      }
    }
  }
  if (sr.cands.empty()) return 0;
  // Phase 3: final extension by reduced costs and the cuts.
  std::vector<double> weights;
  if (ws->dj) {
    try {
      weights.assign(size_t(n), 0.0);
    } catch (...) {
      return VNTERR_NO_MEMORY;
    }
    for (int32_t j = 0; j < n; ++j) weights[size_t(j)] = std::fabs(ws->dj[j]);
  }
  std::vector<double> val;
  std::vector<int32_t> ind;
  try {
    val.assign(size_t(2) * size_t(n) + 1, 0.0);
    ind.assign(size_t(2) * size_t(n) + 1, 0);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  auto *pool = c.pool;
  for (const cliquecand &cd : sr.cands) {
    if (*added >= cap || *addednz >= nzcap) break;
    int32_t len = cd.size;
    std::copy(cd.members.begin(), cd.members.end(), sr.work);
    util_sort_int(len, sr.work, clock);
    if (counter1 < 10.0 * sr.g) {
      const int32_t H = counter1 >= sr.g ? 20 : level <= 1 ? 1000 : level == 2 ? 3000 : 10000;
      mippre_extend_clique_for_cut(env, t, sr.lb, sr.ub, sr.work, &len, 0.0, H, nullptr,
                                   weights.empty() ? nullptr : weights.data(), sr.keys.data(), sr.marks, &counter1,
                                   clock);
    }
    double rhs = 1.0;
    for (int32_t q = 0; q < len; ++q) {
      const int32_t lit = sr.work[q];
      ind[size_t(q)] = clq_col(lit);
      if (lit > 0) {
        val[size_t(q)] = 1.0;
      } else {
        val[size_t(q)] = -1.0;
        rhs -= 1.0;
      }
    }
    int notstored = 0;
    int32_t pos = -1;
    if (int st = cut_pool_add(pool, c.thread, CLIQUE_CUT_TYPE, 0, len, 'L', rhs, ind.data(), val.data(), &notstored,
                              &pos, clock))
      return st;
    if (!notstored) {
      ++*added;
      *addednz += len;
    }
  }
  return 0;
}
