// The unscaled re-solve both simplex loops share, driven by a scripted
// pass: which passes run, with which scaling, start, perturbation and
// iteration limit, when the once-only flag is cleared, and the parameters
// after the call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "base/env.h"
#include "problem/prob_lp.h"
#include "lp/lpopt_dual.h"
#include "lp/lpopt_resolve.h"
#include "base/param.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

namespace {

// What the scripted passes return and what they saw.
struct script {
  std::vector<int> statuses;  // status of pass k
  struct seen {
    int scaind, advind, perind;
    long long itlim;
    bool scaled;
  };
  std::vector<seen> passes;
};
script *g_script = nullptr;

int scripted_pass(vntenv *env, vntlp *lp, const spx_loop_args &) {
  script &s = *g_script;
  const int k = int(s.passes.size());
  int st = prob_apply_scaling(env, lp, env->gen->SCAIND);
  if (!st) st = prob_soln_create(lp, 1, env_clock(env));
  if (st) return st;
  const lpdata *d = lp->lpdata;
  s.passes.push_back({int(env->gen->SCAIND), int(env->gen->ADVIND), int(env->gen->PERIND),
                      (long long)env->gen->ITLIM, d->rowscale != nullptr || d->colscale != nullptr});
  lp->soln->itcnt = 100 * (k + 1);
  lp->status = s.statuses[size_t(k)];
  return 0;
}

class UnscaledResolve : public LpOptTest {};

TEST_F(UnscaledResolve, PassesByTheOutcomeOfTheUnscaledPass) {
  // Rows of very different magnitudes: scaling moves them.
  const dense_lp p{"badly scaled", 1, {1, 1}, {0, 0}, {INF, INF}, {{1e4, 2e4}, {1e-3, 3e-3}}, {1e4, 1e-3}, {}, "GG", 1, 0};
  struct resolve_case {
    const char *what;
    std::vector<int> statuses;
    int once;       // the flag before the call
    size_t passes;  // passes expected
    int final_status, once_after;
  };
  const resolve_case cases[] = {
      {"optimal: one pass", {1}, 1, 1, 1, 1},
      {"status 5: the unscaled pass settles it", {5, 1}, 1, 2, 1, 1},
      {"unscaled pass at the iteration limit: back to scaling", {5, 10, 1}, 1, 3, 1, 0},
      {"unscaled pass aborted: back to scaling", {5, 13, 5}, 1, 3, 5, 0},
      {"re-solve already used in this call", {5}, 0, 1, 5, 0},
  };
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 5000), 0);
  for (const resolve_case &c : cases) {
    SCOPED_TRACE(c.what);
    reload(p, 0);
    script s;
    s.statuses = c.statuses;
    g_script = &s;
    int once = c.once;
    spx_loop_args args;
    args.resolve_once = &once;
    ASSERT_EQ(lpopt_run_with_unscaled_resolve(env, lp, args, scripted_pass, false), 0);
    g_script = nullptr;
    ASSERT_EQ(s.passes.size(), c.passes);
    EXPECT_EQ(lp->status, c.final_status);
    EXPECT_EQ(once, c.once_after);
    EXPECT_TRUE(s.passes[0].scaled);
    EXPECT_EQ(s.passes[0].scaind, 0);
    if (c.passes >= 2) {
      // Unscaled, from the saved basis, without perturbation.
      EXPECT_EQ(s.passes[1].scaind, -1);
      EXPECT_FALSE(s.passes[1].scaled);
      EXPECT_EQ(s.passes[1].advind, 1);
      EXPECT_EQ(s.passes[1].perind, 0);
      EXPECT_EQ(s.passes[1].itlim, 5000);
    }
    if (c.passes >= 3) {
      EXPECT_EQ(s.passes[2].scaind, 0);
      EXPECT_TRUE(s.passes[2].scaled);
    }
    // Parameters as before the call.
    EXPECT_EQ(env->gen->SCAIND, 0);
    EXPECT_EQ(env->gen->ADVIND, 1);
    EXPECT_EQ(env->gen->PERIND, 0);
    EXPECT_EQ(env->gen->ITLIM, 5000);
  }
}

}  // namespace
