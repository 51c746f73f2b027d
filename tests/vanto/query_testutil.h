// A small ranged LP for the query, scaling and statistics tests, and a way to
// install a solution in the problem's records as an optimizer would.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob.h"
#include "base/mem.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "prob_test_env.h"

// min x0 - 2 x1 + 3 x2
//   r0:   x0 + 2 x1          <= 4
//   r1:          x1 +   x2   >= 3
//   r2: 300 x0        +   x2  in [300, 304]  (ranged, range 4)
//   1 <= x0 <= 10, -5 <= x1 <= 1, x2 >= 0
// with the solution x = (1, 1, 2): x0 at its lower bound, x1 at its upper
// bound, x2, the range column and the slack of r0 basic.
struct QueryLp : ProbEnv {
  VNTLPptr lp = nullptr;
  static constexpr int n = 3, m = 3;
  const double x[n] = {1, 1, 2};
  const double slack[m] = {1, 0, 2};
  const double ax[m] = {3, 3, 302};
  const double pi[m] = {0.5, -1, 0.25};
  const double dj[n] = {0.75, -0.375, 0};
  const int cstat[n] = {VSTAT_LOWER, VSTAT_UPPER, VSTAT_BASIC};
  const int rstat[m] = {VSTAT_BASIC, VSTAT_LOWER, VSTAT_BASIC};

  void SetUp() override {
    ProbEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "abc");
    ASSERT_EQ(st, 0);
    double obj[n] = {1, -2, 3}, lb[n] = {1, -5, 0}, ub[n] = {10, 1, 1e20};
    double rhs[m] = {4, 3, 300}, rng[m] = {0, 0, 4};
    char sense[m] = {'L', 'G', 'R'};
    int beg[n] = {0, 2, 4}, cnt[n] = {2, 2, 2}, ind[6] = {0, 2, 0, 1, 1, 2};
    double val[6] = {1, 300, 2, 1, 1, 1};
    const char *cn[n] = {"x1", "c", "z"};
    const char *rn[m] = {"r0", "r1", "r2"};
    ASSERT_EQ(VNTcopylpwnames(env, lp, n, m, 1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, rng,
                              const_cast<char **>(cn), const_cast<char **>(rn)),
              0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    ProbEnv::TearDown();
  }

  lpdata *data() { return lp->lpdata; }
  double rf(int i) { return qry_rowfac(data(), i); }
  double cf(int j) { return qry_colfac(data(), j); }

  // Installs the solution above in the internal (scaled, signed) form.
  // Method 4 stores x, row values, pi and dj; methods 1 and 2 store the
  // basis head, basic values and statuses, from which x and the slacks are
  // rebuilt. sense is the objective multiplier of pi and dj.
  void install(int method, int status, double sense = 1.0, int pfeas = 1, int dfeas = 1) {
    ASSERT_EQ(prob_soln_create(lp, method, nullptr), 0);
    lpsoln *s = lp->soln;
    lpdata *d = data();
    ASSERT_EQ(d->ncolsext, 4);
    lp->status = status;
    s->available = 1;
    s->pfeas = pfeas;
    s->dfeas = dfeas;
    s->objval = 7;
    double rcol = slack[2] * cf(3);  // the range column's stored value
    if (s->pi)
      for (int i = 0; i < m; ++i) s->pi[i] = pi[i] * rf(i) / sense;
    if (s->dj)
      for (int j = 0; j < n; ++j) s->dj[j] = dj[j] / cf(j) / sense;
    if (s->x && s->rowval) {
      for (int j = 0; j < n; ++j) s->x[j] = x[j] * cf(j);
      s->x[3] = rcol;
      s->rowval[0] = slack[0] / rf(0);
      s->rowval[1] = -slack[1] / rf(1);
      s->rowval[2] = 12345;  // overwritten by the range column
      return;
    }
    for (int j = 0; j < n; ++j) s->varstat[j] = cstat[j];
    s->varstat[3] = VSTAT_BASIC;
    s->dj[1] = -s->dj[1];  // reported negated at the upper bound
    ASSERT_TRUE(s->varstat && s->basishead && s->xbasic);
    // Positions: x2, the range column, the slack of r0 (variable 4).
    s->basishead[0] = 2;
    s->xbasic[0] = x[2] * cf(2);
    s->basishead[1] = 3;
    s->xbasic[1] = rcol;
    s->basishead[2] = 4;
    s->xbasic[2] = slack[0] / rf(0);
  }

  // Basis record with statuses (and dual norms by position when given).
  void install_basis() {
    ASSERT_EQ(prob_basis_create(lp), 0);
    lpbasis *b = lp->basis;
    b->cstat = static_cast<int32_t *>(mem_calloc(data()->colspace, sizeof(int32_t)));
    b->rstat = static_cast<int32_t *>(mem_calloc(data()->rowspace, sizeof(int32_t)));
    for (int j = 0; j < n; ++j) b->cstat[j] = cstat[j];
    for (int i = 0; i < m; ++i) b->rstat[i] = rstat[i];
  }
};
