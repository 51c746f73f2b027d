// The search context: derived settings from the parameters, fractional
// lists, scratch arrays, release on allocation failure; the packing frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "mip/mip_data.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// The fixture gives each test a four-column problem in which columns 0, 1 and 3 are integer and
// column 2 is continuous. Later numbers depend on this mix, such as the fractional list capacity
// of 3.
class MipSearchCtx : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    // A fatal assertion inside a helper returns from that helper only, so without this wrapper
    // SetUp would carry on with a half-built problem.
    ASSERT_NO_FATAL_FAILURE(make(4));
    char t[4] = {'B', 'I', 'C', 'I'};
    int idx[4] = {0, 1, 2, 3};
    ASSERT_EQ(VNTchgctype(env, lp, 4, idx, t), 0);
    int st = 0;
    // The MIP data has to exist before build() runs, because build() reads through lp->mip.
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
  }
  // EXPECT is used because ASSERT expands to a bare return, which does not compile in a function
  // returning a value. A failed create therefore still reaches the return, and callers that need
  // the context check it for null. Fetch the pointer again after each build.
  mipsearchctx *build() {
    EXPECT_EQ(mipdata_searchctx_create(env, lp), 0);
    return lp->mip->searchctx;
  }
};

TEST_F(MipSearchCtx, DerivedSettings) {
  struct Case {
    const char *what;
    std::function<void(vntenv *)> set;
    std::function<bool(const mipsearchctx *)> check;
  };
  // Several rows probe a boundary or a precedence. MIPINTERVAL 50 stays 50 at MIPDISPLAY 4 but
  // becomes 1 at 5. Explicit settings beat the emphasis: emphasis 3 alone gives bttol 0.0, while
  // BTTOL 0.5 is kept and strongitlim is still 100000.
  const Case cases[] = {
      {"defaults", [](vntenv *) {},
       [](const mipsearchctx *c) {
         // The doubles are compared exactly, so these values must be stored as the same literals
         // and not computed with rounding.
         return c->varsel == 2 && c->lp.method == 2 && c->lp.canchgmethod == 1 && c->rinsheur == -1 &&
                c->bttol == 0.9999 && c->strongitlim == 0 && c->lp.kappastats == -1 && c->relaxpreind == 1 &&
                c->lp.itlim == 9223372036800000000LL && c->node_stride == 1 && c->node_bound == -1e37 &&
                c->heur_mark == -1e75 && c->search_value_6 == -1 && c->heur_ratio_1 == 0.8;
       }},
      {"display 5", [](vntenv *e) { e->mip->MIPDISPLAY = 5; e->mip->MIPINTERVAL = 50; },
       [](const mipsearchctx *c) { return c->mipinterval == 1; }},
      {"display 4", [](vntenv *e) { e->mip->MIPDISPLAY = 4; e->mip->MIPINTERVAL = 50; },
       [](const mipsearchctx *c) { return c->mipinterval == 50; }},
      {"subalg 1", [](vntenv *e) { e->mip->SUBALG = 1; },
       [](const mipsearchctx *c) { return c->lp.method == 1 && c->lp.canchgmethod == 0; }},
      {"rins -2", [](vntenv *e) { e->mip->RINSHEUR = -2; }, [](const mipsearchctx *c) { return c->rinsheur == 100; }},
      {"rins 7", [](vntenv *e) { e->mip->RINSHEUR = 7; }, [](const mipsearchctx *c) { return c->rinsheur == 7; }},
      {"varsel -1", [](vntenv *e) { e->mip->VARSEL = -1; }, [](const mipsearchctx *c) { return c->varsel == -1; }},
      {"emphasis 1", [](vntenv *e) { e->mip->MIPEMPHASIS = 1; },
       [](const mipsearchctx *c) { return c->varsel == 4 && c->nodesel == 2 && c->bttol == 1.0; }},
      {"emphasis 1, varsel 2 set", [](vntenv *e) { e->mip->MIPEMPHASIS = 1; e->mip->VARSEL = 2; },
       [](const mipsearchctx *c) { return c->varsel == 2; }},
      {"emphasis 2", [](vntenv *e) { e->mip->MIPEMPHASIS = 2; },
       [](const mipsearchctx *c) { return c->bttol == 0.01 && c->strongitlim == 100; }},
      {"emphasis 3", [](vntenv *e) { e->mip->MIPEMPHASIS = 3; },
       [](const mipsearchctx *c) { return c->bttol == 0.0 && c->strongitlim == 100000; }},
      {"emphasis 3, user bttol", [](vntenv *e) { e->mip->MIPEMPHASIS = 3; e->mip->BTTOL = 0.5; },
       [](const mipsearchctx *c) { return c->bttol == 0.5 && c->strongitlim == 100000; }},
      {"emphasis 4", [](vntenv *e) { e->mip->MIPEMPHASIS = 4; },
       [](const mipsearchctx *c) {
         // The next row sets HEURFREQ to -1 under the same emphasis and expects rinsheur -1 and
         // heur_freq_hidden 0, so switching heuristics off wins over the emphasis.
         return c->rinsheur == 100 && c->divetype == 3 && c->heur_freq_hidden == 20000 && c->repairtries == 10;
       }},
      {"emphasis 4, heuristics off", [](vntenv *e) { e->mip->MIPEMPHASIS = 4; e->mip->HEURFREQ = -1; },
       [](const mipsearchctx *c) { return c->rinsheur == -1 && c->heur_freq_hidden == 0; }},
      {"memory emphasis", [](vntenv *e) { e->gen->MEMORYEMPHASIS = 1; },
       [](const mipsearchctx *c) { return c->relaxpreind == 0 && c->nodefileind == 3; }},
      {"numerical emphasis", [](vntenv *e) { e->gen->NUMERICALEMPHASIS = 1; },
       [](const mipsearchctx *c) { return c->lp.kappastats == 1; }},
  };
  for (const Case &c : cases) {
    // Resetting before each row keeps one row's parameters from leaking into the next, so the rows
    // can be reordered freely.
    ASSERT_EQ(VNTsetdefaults(env), 0);
    c.set(env);
    const mipsearchctx *ctx = build();
    // This must be fatal, since the check lambdas dereference the context.
    ASSERT_NE(ctx, nullptr);
    EXPECT_TRUE(c.check(ctx)) << c.what;
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

TEST_F(MipSearchCtx, VariableSelectionOnMiqcpWithQcpRelaxations) {
  const int q = 0;
  const double one = 1.0;
  // One quadratic term and no linear part: column 0 is both row and column of the term, with
  // coefficient 1 and right-hand side 4.
  ASSERT_EQ(VNTaddqconstr(env, lp, 0, 1, 4.0, 'L', nullptr, nullptr, &q, &q, &one, nullptr), 0);
  // The reset comes first because the strategy is written straight into lp->mip->state, bypassing
  // the parameters.
  ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
  lp->mip->state->miqcpstrat = 1;
  struct Case {
    int varsel;
    int expect;
    const char *warning;
  };
  // Under strategy 1, selection 3 falls back to 1 with a warning, 0 becomes 1 silently, and -1 and
  // 1 are kept.
  const Case cases[] = {
      {3, 1, "Warning: Variable selection 3 not available for solving MIQCP\n   problems using QCP relaxation.\n"},
      {-1, -1, ""},
      {0, 1, ""},
      {1, 1, ""},
  };
  for (const Case &c : cases) {
    env->mip->VARSEL = c.varsel;
    // Without clearing, the text from the row with selection 3 would still be there for the later
    // rows, which expect none.
    warnings.clear();
    const mipsearchctx *ctx = build();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->varsel, c.expect) << c.varsel;
    EXPECT_EQ(joined(warnings), c.warning) << c.varsel;
    EXPECT_EQ(ctx->lp.method, 4);
    EXPECT_EQ(ctx->lp.canchgmethod, 0);
  }
  // With LP relaxations (strategy 2) the MILP rules apply.
  lp->mip->state->miqcpstrat = 2;
  // The same setting of 0 that gave 1 under strategy 1 now resolves to 2. A rebuild is needed
  // because the settings are derived at creation.
  env->mip->VARSEL = 0;
  const mipsearchctx *ctx = build();
  EXPECT_EQ(ctx->varsel, 2);
  EXPECT_EQ(ctx->lp.method, 0);
  EXPECT_EQ(ctx->lp.canchgmethod, 1);
  env->mip->VARSEL = 0;
}

// The context takes the control callbacks set when it is made; a later
// change reaches the next context only.
TEST_F(MipSearchCtx, CallbackSnapshotIsTakenAtCreation) {
  mipsearchctx *c = build();
  EXPECT_EQ(c->cb_branch, nullptr);
  EXPECT_EQ(c->cb_incumbent, nullptr);
  EXPECT_EQ(c->cb_node, nullptr);
  VNTX_CALLBACK_BRANCH *branch = [](VNTCENVptr, void *, int, void *, int, int, int, int, const double *, const int *,
                                    const int *, const char *, const int *, int *) { return 0; };
  VNTX_CALLBACK_INCUMBENT *incumbent = [](VNTCENVptr, void *, int, void *, double, double *, int *, int *) {
    return 0;
  };
  VNTX_CALLBACK_SOLVE *solve = [](VNTCENVptr, void *, int, void *, int *) { return 0; };
  VNTX_CALLBACK_NODE32 *node = [](VNTCENVptr, void *, int, void *, int *, int *) { return 0; };
  ASSERT_EQ(VNTsetbranchcallbackfunc(env, branch, nullptr), 0);
  ASSERT_EQ(VNTsetincumbentcallbackfunc(env, incumbent, nullptr), 0);
  ASSERT_EQ(VNTsetsolvecallbackfunc(env, solve, nullptr), 0);
  ASSERT_EQ(VNTsetnodecallbackfunc(env, node, nullptr), 0);
  EXPECT_EQ(c->cb_branch, nullptr);  // the existing context keeps its snapshot
  c = build();
  EXPECT_EQ(c->cb_branch, reinterpret_cast<void *>(branch));
  EXPECT_EQ(c->cb_incumbent, reinterpret_cast<void *>(incumbent));
  EXPECT_EQ(c->cb_solve, reinterpret_cast<void *>(solve));
  EXPECT_NE(c->cb_node, nullptr);  // the library's adapter around the int form
  EXPECT_EQ(c->cb_heuristic, nullptr);
  EXPECT_EQ(c->cb_branch_nosoln, nullptr);
  // A null function removes the callback from the environment, and the build below is what makes
  // the removal visible in a context.
  ASSERT_EQ(VNTsetbranchcallbackfunc(env, nullptr, nullptr), 0);
  ASSERT_EQ(VNTsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
  ASSERT_EQ(VNTsetsolvecallbackfunc(env, nullptr, nullptr), 0);
  ASSERT_EQ(VNTsetnodecallbackfunc(env, nullptr, nullptr), 0);
  c = build();
  EXPECT_EQ(c->cb_branch, nullptr);
  EXPECT_EQ(c->cb_node, nullptr);
}

TEST_F(MipSearchCtx, ScratchAndFractionalLists) {
  // Selection 1 is set explicitly so that rowvec_1 stays null; the second half goes back to 0 and
  // expects it to be allocated.
  env->mip->VARSEL = 1;
  mipsearchctx *c = build();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->frac_cap, 3);
  EXPECT_EQ(c->ncols, 4);
  EXPECT_EQ(c->bdchg_a->capacity, 4);
  EXPECT_EQ(c->rowvec_1, nullptr);  // only for pseudo-cost style selections
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(c->col_mark[j], -1);
    EXPECT_EQ(c->colvec_2[j], 0);
  }
  EXPECT_EQ(c->row_list_cap, 2);
  EXPECT_EQ(c->col_list_cap, 8);
  EXPECT_NE(c->tmp_cache, nullptr);
  env->mip->VARSEL = 0;
  // A problem without integers still gets lists of length 1.
  ASSERT_NO_FATAL_FAILURE(make(3));
  int st = 0;
  // The new problem gets no column types here, so its integer count is zero and frac_cap shows the
  // floor of 1.
  ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
  c = build();
  EXPECT_EQ(c->frac_cap, 1);
  EXPECT_NE(c->rowvec_1, nullptr);
  EXPECT_EQ(mipdata_searchctx_create(env, nullptr), VNTERR_NULL_POINTER);
}

TEST_F(MipSearchCtx, AllocationFailuresLeaveNothing) {
  int fails = 0;
  // k is the allocation that fails. If create made 25 allocations, passes 1 to 25 would fail and
  // pass 26 would succeed and leave the loop.
  for (int k = 1; k < 60; ++k) {
    // Starting each pass without a context means the null check below reflects this create alone.
    mipdata_searchctx_free(&lp->mip->searchctx, 4, nullptr);
    mem_test_fail_at(k);
    const int st = mipdata_searchctx_create(env, lp);
    // Disarm before any assertion or early exit, so the injected failure cannot hit a later
    // allocation.
    mem_test_fail_at(0);
    if (st == 0) break;
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
    EXPECT_EQ(lp->mip->searchctx, nullptr);
    ++fails;
  }
  // Guards against an empty pass: if injection did nothing, the first create would succeed and no
  // failure would be tested.
  EXPECT_GT(fails, 10);
  EXPECT_NE(lp->mip->searchctx, nullptr);
}

TEST_F(MipSearchCtx, PackLayoutFrame) {
  ASSERT_EQ(mipdata_packlayout_create(lp), 0);
  nodepacklayout *p = lp->mip->packlayout;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->nclasses, 14);
  EXPECT_EQ(p->rowwidth, 0);
  EXPECT_EQ(p->kindcode[int('B')], 0);
  EXPECT_EQ(mip_bdchg_length(p->scratch), 0);
  EXPECT_EQ(p->rootlb, nullptr);
  // A layout from the first create is still in place, so the null check below also shows that a
  // failed create does not leave the old one behind. Do not read p after this.
  mem_test_fail_at(3);
  EXPECT_EQ(mipdata_packlayout_create(lp), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(lp->mip->packlayout, nullptr);
  EXPECT_EQ(mipdata_packlayout_create(nullptr), VNTERR_NULL_POINTER);
}

}  // namespace
