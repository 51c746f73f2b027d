// Branching-variable selection on small node LPs: the maximum- and
// minimum-infeasibility, pseudo-reduced-cost, strong-branching and
// pseudo-cost rules, the integer limit, the priority filter,
// the branching direction (automatic, parameter, order, guided dive, path
// bounds), node estimates and the two child records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "mip/mip_branch.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_branchdisj.h"
#include "mip/mip_branchrules.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_pseudocost.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_splitduals.h"
#include "mip/mip_state.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_root.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "test_data_dir.h"

namespace {

// A node LP whose columns are held at chosen values by rows x_j = v_j
// (every column basic at its value), plus optional extra rows.
class MipBranch : public MipEnv {
 protected:
  struct Row {
    std::vector<double> coef;
    char sense;
    double rhs;
  };
  void build(std::vector<double> v, std::string types, std::vector<double> obj = {}, int sense = 1,
             std::vector<Row> extra = {}, std::vector<double> ub = {}) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "branch");
    const int n = int(v.size());
    obj.resize(size_t(n), 0.0);
    if (ub.empty())
      for (int j = 0; j < n; ++j) ub.push_back(types[size_t(j)] == 'B' ? 1.0 : 1e10);
    std::vector<double> lb(size_t(n), 0.0);
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), types.c_str(), nullptr), 0);
    for (int j = 0; j < n; ++j) {
      const double one = 1.0;
      const char e = 'E';
      int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 1, &v[size_t(j)], &e, &beg, &j, &one, nullptr, nullptr), 0);
    }
    for (const Row &r : extra) {
      std::vector<int> ind;
      std::vector<double> val;
      for (int j = 0; j < n; ++j)
        if (r.coef[size_t(j)] != 0) ind.push_back(j), val.push_back(r.coef[size_t(j)]);
      int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &r.rhs, &r.sense, &beg, ind.data(), val.data(),
                           nullptr, nullptr), 0);
    }
    ASSERT_EQ(VNTchgobjsen(env, lp, sense), 0);
    ASSERT_NO_FATAL_FAILURE(attach());
  }
  // The search records of the problem in lp and its solved node LP.
  void attach() {
    int st = 0;
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
    ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    state = lp->mip->state;
    ASSERT_EQ(mippre_setup_search(env, lp, state), 0);
    ASSERT_EQ(mipbr_pseudocosts_at_root(env, state, lp), 0);
    ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
    ctx = lp->mip->searchctx;
    ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
    node = lp->companion;
    ASSERT_NO_FATAL_FAILURE(solve());
  }
  void solve() {
    mipsubstat trouble{0, -1};
    int64_t its = 0, ticks = 0;
    double z = 0;
    ASSERT_EQ(mip_solve_node_lp(env, state, node, &ctx->lp, lp->lpdata->ctype, 2, &trouble, &its, &ticks, &z,
                                nullptr), 0);
    ASSERT_EQ(VNTgetstat(env, node), VNT_STAT_OPTIMAL);
    ctx->node_objval = z;
    ASSERT_EQ(VNTgetx(env, node, ctx->node_x, 0, VNTgetnumcols(env, node) - 1), 0);
    double sum = 0;
    mip_collect_fractionals(env, node, ctx, lp->lpdata->ctype, lp, 0, &sum);
  }
  int select(int32_t floor = 0, double estfactor = 0.5) {
    nch = 0;
    prifloor = floor;
    return mipbr_select_branch(env, state, node, lp->mip, lp->lpdata->ctype, nullptr, estfactor, nullptr, &est,
                               &prifloor, &score, &forced, 0, 0, 1000, &ctx->children, &ctx->nchildren, &nch);
  }
  pseudocosts *pc() { return static_cast<pseudocosts *>(state->pseudocosts); }
  void set_pc(int32_t j, double down, double up) {
    pc()->down[j] = down;
    pc()->up[j] = up;
    pc()->downcnt[j] = pc()->upcnt[j] = 1;
  }
  const mipchild &child(int k) { return ctx->children[k]; }
  int32_t *col_array(int32_t **field) {
    mem_free(field);
    *field = static_cast<int32_t *>(mem_calloc(size_t(VNTgetnumcols(env, lp)), sizeof(int32_t)));
    return *field;
  }
  // The slot of column j in the candidate list.
  int32_t slot_of(int32_t j) {
    for (int32_t k = 0; k < ctx->nfrac; ++k)
      if (mipbr_candidate_column(node, ctx, k, ctx->nfrac) == j) return k;
    return -1;
  }

  mipstate *state = nullptr;
  mipsearchctx *ctx = nullptr;
  vntlp *node = nullptr;
  int32_t nch = 0, prifloor = 0;
  double est = 0, score = 0;
  int forced = 0;
};

TEST_F(MipBranch, MaximumInfeasibilityPicksTheFarthestFirstOnTies) {
  struct Case {
    std::vector<double> v;
    int32_t col;
    char first;  // kind of child 0 under the automatic direction
  };
  const Case cases[] = {
      {{0.3, 0.7, 0.5}, 2, 'D'},
      {{0.25, 0.75}, 0, 'D'},
      {{0.3, 0.7}, 1, 'U'},  // 1 - 0.7 lies just above 0.3 in double precision
      {{0.3, 2.6, 4.0}, 1, 'U'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.v.size());
    ASSERT_NO_FATAL_FAILURE(build(c.v, std::string(c.v.size(), 'I')));
    ctx->varsel = 1;
    ASSERT_EQ(select(), 0);
    ASSERT_EQ(nch, 2);
    const double x = c.v[size_t(c.col)];
    const double f = x - std::floor(x);
    EXPECT_EQ(score, f <= 0.5 ? f : 1 - f);
    const mipchild &a = child(0), &b = child(1);
    EXPECT_EQ(a.kind, c.first);
    EXPECT_EQ(b.kind, c.first == 'U' ? 'D' : 'U');
    for (const mipchild *ch : {&a, &b}) {
      EXPECT_EQ(ch->branchcol, c.col);
      EXPECT_EQ(ch->branchset, -1);
      EXPECT_DOUBLE_EQ(ch->branchval, x);
      EXPECT_EQ(ch->estimate, 0.0);
      // The down child draws the first node number.
      EXPECT_EQ(ch->seqnum, ch->kind == 'D' ? 0 : 1);
      // Bound: node objective plus an estimate that is never negative.
      EXPECT_GE(ch->bound, ctx->node_objval);
    }
    EXPECT_EQ(est, 0.0);  // estimate factor times a multiplier still 0.0
  }
  ctx->est_multiplier = 1.0;
  ASSERT_EQ(select(0, 0.5), 0);
  EXPECT_EQ(est, 0.5);
}

TEST_F(MipBranch, ColumnBeyondTheIntegerLimitStopsTheSelection) {
  ASSERT_NO_FATAL_FAILURE(build({3e9 + 0.5, 0.5}, "II", {}, 1, {}, {1e10, 1e10}));
  ctx->varsel = 1;
  errors.clear();
  EXPECT_EQ(select(), -VNTERR_INT_TOO_BIG);
  EXPECT_EQ(nch, 0);
  std::string all;
  for (const std::string &e : errors) all += e;
  EXPECT_NE(all.find("Magnitude of variable x1: 3e+09 exceeds\ninteger limit 2100000000"), std::string::npos)
      << all;
  EXPECT_EQ(ctx->varsel, 1);
}

TEST_F(MipBranch, PriorityFilterKeepsTheHighestGroup) {
  struct Case {
    const char *what;
    std::vector<int32_t> priority;
    int32_t floor;
    int32_t col;  // -1: no child
    int32_t kept, newfloor;
  };
  const Case cases[] = {
      {"one column of priority 5", {0, 5, 0, 0}, 0, 1, 1, 5},
      {"highest group of two, best inside it", {0, 3, 3, 0}, 0, 2, 2, 3},
      {"all negative", {-1, -2, -1, -3}, 0, -1, 0, 0},
      {"all below the floor", {1, 2, 1, 2}, 4, -1, 0, 4},
      {"at the floor", {1, 4, 1, 2}, 4, 1, 1, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Values 0.5, 0.1, 0.4, 0.2: column 0 wins without an order.
    ASSERT_NO_FATAL_FAILURE(build({0.5, 0.1, 0.4, 0.2}, "BBBB"));
    ctx->varsel = 1;
    int32_t *p = col_array(&ctx->col_priority);
    for (size_t j = 0; j < c.priority.size(); ++j) p[j] = c.priority[j];
    ASSERT_EQ(select(c.floor), 0);
    EXPECT_EQ(ctx->nfrac, c.kept);
    EXPECT_EQ(prifloor, c.newfloor);
    if (c.col < 0) {
      EXPECT_EQ(nch, 0);
    } else {
      ASSERT_EQ(nch, 2);
      EXPECT_EQ(child(0).branchcol, c.col);
    }
  }
}

TEST_F(MipBranch, FilterKeepsTheOrderOfTheKeptCandidates) {
  ASSERT_NO_FATAL_FAILURE(build({0.5, 0.1, 0.4, 0.2, 0.3}, "BBBBB"));
  int32_t *p = col_array(&ctx->col_priority);
  const int32_t pr[5] = {1, 2, 0, 2, 2};
  for (int j = 0; j < 5; ++j) p[j] = pr[j];
  std::vector<int32_t> before;
  for (int32_t k = 0; k < ctx->nfrac; ++k) {
    const int32_t j = mipbr_candidate_column(node, ctx, k, ctx->nfrac);
    if (pr[j] == 2) before.push_back(j);
  }
  int32_t nf = ctx->nfrac, ni = 0, floor = 0;
  mipbr_filter_by_priority(node, nullptr, &ni, p, ctx->frac_cols, ctx->frac_vals, nullptr, nullptr, &nf, &floor,
                           env_clock(env));
  ASSERT_EQ(nf, 3);
  EXPECT_EQ(floor, 2);
  for (int32_t k = 0; k < nf; ++k) {
    const int32_t j = mipbr_candidate_column(node, ctx, k, nf);
    EXPECT_EQ(j, before[size_t(k)]);
    EXPECT_DOUBLE_EQ(ctx->frac_vals[k], ctx->node_x[j]);  // fractions travel with their candidates
  }
}

TEST_F(MipBranch, AutomaticDirectionTieChain) {
  ASSERT_NO_FATAL_FAILURE(build({0.5, 0.5}, "BB"));
  struct Case {
    const char *what;
    double down, up;  // pseudo-costs of column 0 (0: fresh)
    double x, z;
    int forced;
    char dir;
  };
  const Case cases[] = {
      {"fresh at 0.5: equal, g not above 0.5", 0, 0, 0.5, 0, 0, 'D'},
      {"fresh at 0.6: below the threshold, g above 0.5", 0, 0, 0.6, 0, 0, 'U'},
      {"fresh at 0.4", 0, 0, 0.4, 0, 0, 'D'},
      {"cheaper up side", 1, 1, 0.6, 0, 0, 'U'},
      {"cheaper down side", 1, 3, 0.6, 0, 0, 'D'},
      {"forced decides on a small difference", 1e-4, 2e-4, 0.6, 0, 1, 'D'},
      {"same difference unforced falls through", 1e-4, 2e-4, 0.6, 0, 0, 'U'},
      {"difference above the threshold of z = 0", 1, 0.99, 0.5, 0, 0, 'U'},
      {"same difference below the threshold of z = 1e4", 1, 0.99, 0.5, 1e4, 0, 'D'},
      {"value just below an integer counts from it", 1, 3, 1.0 - 1e-7, 0, 0, 'D'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(build({0.5, 0.5}, "BB"));
    if (c.down > 0) set_pc(0, c.down, c.up);
    ctx->node_objval = c.z;
    EXPECT_EQ(mipbr_choose_direction(state, ctx, 0, c.forced, c.x), c.dir);
  }
  // A strong-branching observation of this node replaces the learnt values
  // (when at least 1e-4).
  set_pc(0, 1, 1);
  ctx->node_count = 7;
  ctx->col_mark[0] = 7;
  ctx->colvec_2[0] = 5.0;
  ctx->colvec_3[0] = 1e-5;
  EXPECT_EQ(mipbr_choose_direction(state, ctx, 0, 0, 0.5), 'U');
  ctx->col_mark[0] = 6;  // another node's observation is ignored
  EXPECT_EQ(mipbr_choose_direction(state, ctx, 0, 0, 0.5), 'D');
}

TEST_F(MipBranch, DirectionParameterOrderAndGuidedDive) {
  struct Case {
    const char *what;
    int brdir, orderdir, divetype;
    int64_t nodecount;
    bool incumbent;
    char first;
  };
  // Column 0 at 0.4 with pseudo-costs that favour the down child.
  const Case cases[] = {
      {"automatic", 0, 0, 0, 0, false, 'D'},
      {"BRDIR 1", 1, 0, 0, 0, false, 'U'},
      {"order direction -1 over BRDIR 1", 1, -1, 0, 0, false, 'D'},
      {"order direction 1 over BRDIR -1", -1, 1, 0, 0, false, 'U'},
      {"guided dive towards the incumbent", 0, 0, 3, 0, true, 'U'},
      {"guided without an incumbent", 0, 0, 3, 0, false, 'D'},
      {"every 19th node guided (37 mod 19 = 18)", 0, 0, 0, 37, true, 'U'},
      {"other nodes automatic", 0, 0, 0, 36, true, 'D'},
      {"BRDIR over the guided dive", -1, 0, 3, 0, true, 'D'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(build({0.4, 0.0}, "BB"));
    ctx->varsel = 1;
    set_pc(0, 1e-3, 1.0);
    ctx->brdir = c.brdir;
    ctx->divetype = c.divetype;
    ctx->node_count = c.nodecount;
    if (c.orderdir != 0) col_array(&ctx->col_direction)[0] = c.orderdir;
    if (c.incumbent) {
      const std::vector<double> x = {1.0, 0.0};
      mipoffer o{};
      o.obj = 0.0;
      o.x = x.data();
      o.skipcheck = 1;
      int acc = 0;
      ASSERT_EQ(mip_incumbent_offer(state->incumbent, env, o, &acc), 0);
      ASSERT_EQ(acc, 1);
    }
    ASSERT_EQ(select(), 0);
    ASSERT_EQ(nch, 2);
    EXPECT_EQ(child(0).kind, c.first);
    EXPECT_EQ(child(1).kind, c.first == 'U' ? 'D' : 'U');
    EXPECT_EQ(forced, 0);
  }
}

TEST_F(MipBranch, GeneralIntegerFollowsTheSideBoundedOnThePath) {
  struct Case {
    const char *what;
    const char *kinds;  // bound changes of column 0 on the path
    int brdir;
    char first;
  };
  const Case cases[] = {
      {"no bound changes", "", 0, 'D'},
      {"upper bound lowered only", "U", 0, 'U'},
      {"both bounds changed", "UL", 0, 'D'},
      {"lower bound raised only keeps down", "L", 0, 'D'},
      {"direction parameter set", "U", -1, 'D'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(build({2.4, 0.0}, "II"));
    ctx->varsel = 1;
    ctx->brdir = c.brdir;
    for (const char *k = c.kinds; *k; ++k)
      ASSERT_EQ(mip_bdchg_add(ctx->bdchg_a, 0, *k, 'I', env_clock(env), *k == 'U' ? 8.0 : 1.0), 0);
    ASSERT_EQ(select(), 0);
    ASSERT_EQ(nch, 2);
    EXPECT_EQ(child(0).kind, c.first);
  }
}

TEST_F(MipBranch, BestProductAndTieFilter) {
  // Down scores p - 1e-6 and up scores 1 - 1e-6 give products of about p.
  struct Case {
    const char *what;
    std::vector<double> p;
    int32_t preferred;
    int32_t best;
    int tie;
    std::vector<bool> out;  // marked -1 by the filter
  };
  const Case cases[] = {
      {"1.0 and 0.985 tie", {1.0, 0.985}, -1, 0, 1, {false, false}},
      {"1.0 and 0.97 do not", {1.0, 0.97}, -1, 0, 0, {false, false}},
      {"the loser of a tie leaves the race", {0.985, 1.0, 0.5}, -1, 1, 1, {false, false, true}},
      {"a surviving preferred candidate wins a tie", {1.0, 0.985}, 1, 1, 1, {false, false}},
      {"a preferred candidate filtered out does not", {1.0, 0.99, 0.5}, 2, 0, 1, {false, false, true}},
      {"no tie: the preferred one is not taken", {1.0, 0.5}, 1, 0, 0, {false, false}},
      {"single candidate", {0.3}, -1, 0, 0, {false}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> down, up;
    for (double p : c.p) down.push_back(p - 1e-6), up.push_back(1.0 - 1e-6);
    int32_t best = -2;
    double prod = 0;
    int tie = -1;
    mipbr_best_product(int32_t(c.p.size()), 0, down.data(), up.data(), c.preferred, &best, &prod, &tie,
                       env_clock(env));
    EXPECT_EQ(best, c.best);
    EXPECT_EQ(tie, c.tie);
    EXPECT_NEAR(prod, *std::max_element(c.p.begin(), c.p.end()), 1e-9);
    for (size_t k = 0; k < c.p.size(); ++k) EXPECT_EQ(down[k] == -1.0, c.out[k]) << k;
  }
  // Candidates already out are skipped; none left gives index -1.
  double down[2] = {-1, -1}, up[2] = {5, 5};
  int32_t best = 0;
  int tie = 1;
  mipbr_best_product(2, 0, down, up, -1, &best, nullptr, &tie, env_clock(env));
  EXPECT_EQ(best, -1);
  EXPECT_EQ(tie, 0);
  EXPECT_DOUBLE_EQ(mipbr_branch_score(-3.0, 2.0), 1e-6 * (2.0 + 1e-6));
  EXPECT_DOUBLE_EQ(mipbr_sb_skip_threshold(1.0), 0.98 - 1.002001e-6);
}

TEST_F(MipBranch, PseudoReducedScores) {
  // One column x0 at 0.3 in its own row; objective coefficient c, sense s.
  struct Case {
    const char *what;
    double c;
    int sense;
    bool optimal;
    double down, up;
  };
  // Base part with pseudo-costs down 2, up 3: 0.3 * 2 and 0.7 * 3. The row's
  // dual is the minimisation-form cost: U and V add its positive and
  // negative part on top of the cost's.
  const Case cases[] = {
      {"no objective, no dual", 0.0, 1, true, 0.6 + 1e-4, 2.1 + 1e-4},
      {"minimise 2 x0: up side 2 + 2", 2.0, 1, true, 0.6 + 1e-4, 2.1 + 0.7 * 4 + 1e-4},
      {"maximise 2 x0: down side 2 + 2", 2.0, -1, true, 0.6 + 0.3 * 4 + 1e-4, 2.1 + 1e-4},
      {"LP not optimal: pseudo-cost part only", 2.0, 1, false, 0.6 + 1e-4, 2.1 + 1e-4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(build({0.3}, "B", {c.c}, c.sense));
    set_pc(0, 2.0, 3.0);
    if (!c.optimal) node->status = 0;
    ctx->duals_cached = 0;
    double down[1] = {0}, up[1] = {0};
    ASSERT_EQ(mipbr_pseudo_reduced_scores(env, node, state, ctx, nullptr, 0, ctx->node_x, ctx->nfrac,
                                          ctx->frac_cols, ctx->frac_vals, 1, down, up), 0);
    EXPECT_NEAR(down[0], c.down, 1e-12);
    EXPECT_NEAR(up[0], c.up, 1e-12);
    EXPECT_EQ(ctx->duals_cached, c.optimal ? 1 : 0);
    // Without pseudo-costs the base part is 1e-4 per unit.
    ctx->duals_cached = 0;
    ASSERT_EQ(mipbr_pseudo_reduced_scores(env, node, state, ctx, nullptr, 0, ctx->node_x, ctx->nfrac,
                                          ctx->frac_cols, ctx->frac_vals, 0, down, up), 0);
    EXPECT_NEAR(down[0], c.down - 0.6 + 0.3e-4, 1e-12);
    EXPECT_NEAR(up[0], c.up - 2.1 + 0.7e-4, 1e-12);
  }
}

// An indicator estimate of 3 down and 4 up for every candidate it is asked about.
void fixed_indicator_degradation(vntenv *, const indicatorset *, vntlp *, int32_t n, const int32_t *,
                                 const double *, double *down, double *up) {
  for (int32_t k = 0; k < n; ++k) down[k] += 3.0, up[k] += 4.0;
}

TEST_F(MipBranch, PseudoReducedScoresOfIndicatorCandidates) {
  // x0 at 0.3 is the fractional candidate; column 1 (pseudo-costs 2 down,
  // 3 up) an indicator candidate with measure 0.25. Its score is the
  // pseudo-cost part plus the indicator estimate plus 1e-4; a candidate out
  // of the race stays out.
  struct Case {
    const char *what;
    int usepc;
    bool out;
    double down, up;
  };
  const Case cases[] = {
      {"pseudo-cost part kept", 1, false, 0.25 * 2 + 3 + 1e-4, 0.75 * 3 + 4 + 1e-4},
      {"per-unit 1e-4 without pseudo-costs", 0, false, 0.25e-4 + 3 + 1e-4, 0.75e-4 + 4 + 1e-4},
      {"out of the race", 1, true, -1.0, 7.0},
  };
  // The set is only passed on to the estimate.
  const int marker = 0;
  const mipbrindicators ind{reinterpret_cast<const indicatorset *>(&marker), fixed_indicator_degradation};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(build({0.3, 1.0}, "BB"));
    ASSERT_EQ(ctx->nfrac, 1);
    ASSERT_GE(ctx->frac_cap, 2);
    set_pc(1, 2.0, 3.0);
    ctx->frac_cols[1] = 1;
    ctx->frac_vals[1] = 0.25;
    double down[2] = {0, c.out ? -1.0 : 0.0}, up[2] = {0, c.out ? 7.0 : 0.0};
    EXPECT_EQ(mipbr_pseudo_reduced_scores(env, node, state, ctx, &ind, 1, ctx->node_x, 1, ctx->frac_cols,
                                          ctx->frac_vals, c.usepc, down, up), 0);
    EXPECT_NEAR(down[1], c.down, 1e-12);
    EXPECT_NEAR(up[1], c.up, 1e-12);
  }
}

TEST_F(MipBranch, RowWeights) {
  // x0 in its own 'E' row, in a 'G' row with coefficient 2 and in an 'L' row
  // with coefficient -3: down weight 1 + 2 + 3, up weight 1.
  ASSERT_NO_FATAL_FAILURE(build({0.25, 1.0}, "BC", {}, 1, {{{2, 1}, 'G', -10}, {{-3, 1}, 'L', 10}}));
  double down[1] = {0}, up[1] = {0};
  ASSERT_EQ(ctx->nfrac, 1);
  EXPECT_EQ(mipbr_row_weight_scores(env, node, ctx, down, up), 0);
  EXPECT_DOUBLE_EQ(down[0], 0.25 * 6);
  EXPECT_DOUBLE_EQ(up[0], 0.75 * 1);
}

TEST_F(MipBranch, PseudoReducedRuleStagesAndNodeEstimate) {
  // Two binaries at 0.5 with equal scores tie in stage 1; x1 also sits in an
  // 'L' row with x2, so its row weights win stage 2. The score reported is
  // still the stage-1 best product.
  ASSERT_NO_FATAL_FAILURE(build({0.5, 0.5, 1.0}, "BBC", {}, 1, {{{0, 1, 1}, 'L', 10}}));
  ctx->varsel = 4;
  ASSERT_EQ(select(), 0);
  ASSERT_EQ(nch, 2);
  EXPECT_EQ(child(0).branchcol, 1);
  EXPECT_DOUBLE_EQ(score, mipbr_branch_score(0.5e-4 + 1e-4, 0.5e-4 + 1e-4));
  // The node estimate comes from the arrays as the last stage left them.
  double sum = 0;
  for (int32_t k = 0; k < ctx->nfrac; ++k) sum += std::min(ctx->fracvec_1[k], ctx->fracvec_2[k]);
  EXPECT_DOUBLE_EQ(est, sum + ctx->nfrac * 1e-6 * (std::fabs(ctx->node_objval) + 1));
  EXPECT_DOUBLE_EQ(est, 0.5 + 0.5 + 2e-6);
  // No tie: the larger product wins at once and is the score.
  ASSERT_NO_FATAL_FAILURE(build({0.5, 0.5}, "BB"));
  ctx->varsel = 4;
  set_pc(1, 3.0, 3.0);
  ASSERT_EQ(select(), 0);
  EXPECT_EQ(child(0).branchcol, 1);
  EXPECT_DOUBLE_EQ(score, mipbr_branch_score(1.5 + 1e-4, 1.5 + 1e-4));
}

TEST_F(MipBranch, CliqueCountsOfTheStateTable) {
  // Literals: j + 1 column j at 1, -(j + 1) column j at 0.
  auto table = [&](const std::vector<std::vector<int32_t>> &cliques) {
    auto **t = reinterpret_cast<cliquetable **>(&state->cliques);
    ASSERT_EQ(mippre_create_clique_table(t, VNTgetnumcols(env, lp), nullptr), 0);
    for (const auto &c : cliques) {
      int32_t at = -1;
      ASSERT_EQ(mippre_add_clique(*t, int32_t(c.size()), c.data(), CLQ_TAG_ROW, &at, nullptr), 0);
    }
    ASSERT_EQ(mippre_purge_clique_table(*t, nullptr, nullptr, nullptr), 0);
  };
  auto drop = [&] { mippre_free_clique_table(reinterpret_cast<cliquetable **>(&state->cliques), nullptr); };
  // Direction: with equal pseudo-cost degradations (fresh record) the
  // literal in more cliques goes first; without a table the fraction decides.
  struct Dir {
    const char *what;
    double x0;
    std::vector<std::vector<int32_t>> cliques;
    char first;
  };
  const Dir dirs[] = {
      {"0.4 without a table", 0.4, {}, 'D'},
      {"0.4 with x0 at 1 in cliques", 0.4, {{1, 2}, {1, -2}}, 'U'},
      {"0.6 without a table", 0.6, {}, 'U'},
      {"0.6 with x0 at 0 in a clique", 0.6, {{-1, 2}}, 'D'},
  };
  for (const Dir &c : dirs) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(build({c.x0, 1.0}, "BB"));
    if (!c.cliques.empty()) {
      ASSERT_NO_FATAL_FAILURE(table(c.cliques));
    }
    int64_t pos = -1, neg = -1;
    mipbr_clique_counts(state, 0, &pos, &neg);
    EXPECT_EQ(pos, c.x0 < 0.5 ? int64_t(c.cliques.size()) : 0);
    EXPECT_EQ(neg, c.x0 < 0.5 ? 0 : int64_t(c.cliques.size()));
    ctx->varsel = 1;
    ASSERT_EQ(select(), 0);
    ASSERT_EQ(nch, 2);
    EXPECT_EQ(child(0).branchcol, 0);
    EXPECT_EQ(child(0).kind, c.first);
    drop();
  }
  // Rule 4: two binaries at 0.5 tie in the scores and in the row weights;
  // the third stage takes the column whose two literals are in cliques,
  // x1, and without a table the stage-1 best, x0, stays.
  for (bool cliques : {false, true}) {
    SCOPED_TRACE(cliques ? "x1 in cliques" : "no table");
    ASSERT_NO_FATAL_FAILURE(build({0.5, 0.5, 1.0}, "BBB"));
    if (cliques) {
      ASSERT_NO_FATAL_FAILURE(table({{2, 3}, {-2, 3}}));
    }
    ctx->varsel = 4;
    ASSERT_EQ(select(), 0);
    ASSERT_EQ(nch, 2);
    EXPECT_EQ(child(0).branchcol, cliques ? 1 : 0);
    EXPECT_DOUBLE_EQ(score, mipbr_branch_score(0.5e-4 + 1e-4, 0.5e-4 + 1e-4));
    drop();
  }
}

TEST_F(MipBranch, MinimumInfeasibilityFollowsTheBranchingDirection) {
  const struct {
    std::vector<double> v;
    int brdir;
    int32_t col;
  } cases[] = {
      {{0.005, 0.3, 0.45}, 0, 1},   // 0.005 fails the 0.01 filter; 1 - 0.3 > 1 - 0.45
      {{0.005, 0.3, 0.45}, 1, 2},   // up: the largest fraction
      {{0.005, 0.3, 0.45}, -1, 0},  // down: the largest 1 - f
      {{0.005, 0.995}, 0, 0},       // nobody passes the filter: closest, first on ties
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.brdir);
    ASSERT_NO_FATAL_FAILURE(build(c.v, std::string(c.v.size(), 'B')));
    ctx->varsel = -1;
    ctx->brdir = c.brdir;
    ASSERT_EQ(select(), 0);
    ASSERT_EQ(nch, 2);
    EXPECT_EQ(child(0).branchcol, c.col);
    EXPECT_EQ(ctx->varsel, -1);
  }
}

// n pairs (x_j binary, y_j in [0, 10]) with rows x_j - y_j <= v_j and the
// objective -x_j + w_j y_j (w_j > 1): x_j = v_j is basic; its down child
// costs v_j, its up child (w_j - 1)(1 - v_j).
class MipBranchTrials : public MipBranch {
 protected:
  void pairs(const std::vector<double> &v, const std::vector<double> &w) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "pairs");
    const int n = int(v.size());
    std::vector<double> obj, lb(size_t(2 * n), 0.0), ub;
    std::string types;
    for (int j = 0; j < n; ++j) {
      obj.push_back(-1.0);
      ub.push_back(1.0);
      types += 'B';
    }
    for (int j = 0; j < n; ++j) {
      obj.push_back(w[size_t(j)]);
      ub.push_back(10.0);
      types += 'C';
    }
    ASSERT_EQ(VNTnewcols(env, lp, 2 * n, obj.data(), lb.data(), ub.data(), types.c_str(), nullptr), 0);
    for (int j = 0; j < n; ++j) {
      const int ind[2] = {j, n + j};
      const double val[2] = {1, -1};
      const char l = 'L';
      int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &v[size_t(j)], &l, &beg, ind, val, nullptr, nullptr), 0);
    }
    ASSERT_NO_FATAL_FAILURE(attach());
  }
  int64_t observed_both_ways(int n) {
    int64_t k = 0;
    for (int j = 0; j < n; ++j)
      if (mipbr_pseudocost_down_count(pc(), j) == 1 && mipbr_pseudocost_up_count(pc(), j) == 1) ++k;
    return k;
  }
};

TEST_F(MipBranchTrials, StrongRuleTriesTheCandidateLimitAndLearns) {
  std::vector<double> v, w;
  for (int j = 0; j < 25; ++j) {
    v.push_back(0.1 + 0.03 * j);
    w.push_back(1.5 + 0.1 * j);
  }
  ASSERT_NO_FATAL_FAILURE(pairs(v, w));
  ASSERT_EQ(ctx->nfrac, 25);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_STRONGCANDLIM, 10), 0);
  ctx->varsel = 3;
  const int64_t before = state->sbitcnt;
  ASSERT_EQ(select(), 0);
  ASSERT_EQ(nch, 2);
  EXPECT_EQ(observed_both_ways(25), 10);
  EXPECT_GE(state->sbitcnt, before);
  // The chosen column has the best product of the two true degradations
  // among the strong-branched ones, and its children carry them.
  const int32_t j = child(0).branchcol;
  double best = -1;
  for (int k = 0; k < 25; ++k)
    if (mipbr_pseudocost_down_count(pc(), k) == 1)
      best = std::max(best, mipbr_branch_score(v[size_t(k)], (w[size_t(k)] - 1) * (1 - v[size_t(k)])));
  EXPECT_NEAR(score, best, 1e-9 * best);
  for (int k = 0; k < 2; ++k) {
    const double want = child(k).kind == 'D' ? v[size_t(j)] : (w[size_t(j)] - 1) * (1 - v[size_t(j)]);
    EXPECT_NEAR(child(k).bound - ctx->node_objval, want, 1e-9) << child(k).kind;
  }
}

TEST_F(MipBranchTrials, ReliabilityRuleBudgetAndRepeatAtTheSameNode) {
  std::vector<double> v, w;
  for (int j = 0; j < 6; ++j) {
    v.push_back(0.2 + 0.1 * j);
    w.push_back(2.0 + 0.5 * j);
  }
  // Hidden reliability 0: pure pseudo-cost branching, no trial.
  ASSERT_NO_FATAL_FAILURE(pairs(v, w));
  ASSERT_EQ(param_set_intval(env, PRM_RELIABILITY, 0), 0);
  ctx->varsel = 2;
  ASSERT_EQ(select(), 0);
  EXPECT_EQ(nch, 2);
  EXPECT_EQ(observed_both_ways(6), 0);
  EXPECT_EQ(state->sbitcnt, 0);

  // Default reliability: every column without an observation is tried once
  // each way and learns its true degradations.
  ASSERT_EQ(param_set_intval(env, PRM_RELIABILITY, -1), 0);
  ASSERT_NO_FATAL_FAILURE(pairs(v, w));
  ctx->varsel = 2;
  ASSERT_EQ(select(), 0);
  ASSERT_EQ(nch, 2);
  EXPECT_EQ(observed_both_ways(6), 6);
  for (int k = 0; k < 6; ++k) {
    double pd = 0, pu = 0;
    mipbr_pseudocost_pair(pc(), k, &pd, &pu);
    EXPECT_NEAR(pd * v[size_t(k)], v[size_t(k)], 1e-9);
    EXPECT_NEAR(pu * (1 - v[size_t(k)]), (w[size_t(k)] - 1) * (1 - v[size_t(k)]), 1e-9);
  }
  // The same node again (no new simplex iterations): no list, no trial.
  ASSERT_NO_FATAL_FAILURE(solve());
  ctx->varsel = 2;
  ASSERT_EQ(select(), 0);
  EXPECT_EQ(observed_both_ways(6), 6);
}

TEST_F(MipBranchTrials, ReliabilityRuleFixesACutOffChild) {
  // Column 1's up child costs 29 * 0.6 = 17.4, beyond the cutoff z + 5:
  // its upper bound drops to 0 in the node's list and LP, the node
  // objective rises to its down child and it is branched down with the up
  // estimate 1e75.
  ASSERT_NO_FATAL_FAILURE(pairs({0.5, 0.4}, {3, 30}));
  const double z = ctx->node_objval;
  mip_incumbent_apply_user_cutoff(env, state->incumbent, z + 5);
  ASSERT_NEAR(mip_cutoff(state->incumbent), z + 5, 1e-6);
  ctx->bdchg_a->length = 0;
  ctx->varsel = 2;
  ASSERT_EQ(select(), 0);
  ASSERT_EQ(nch, 2);
  EXPECT_EQ(forced, 1);
  EXPECT_EQ(child(0).kind, 'D');
  EXPECT_EQ(child(0).branchcol, 1);
  EXPECT_NEAR(ctx->node_objval, z + 0.4, 1e-9);
  EXPECT_GE(child(1).bound, 1e75);
  ASSERT_EQ(ctx->bdchg_a->length, 1);
  EXPECT_EQ(ctx->bdchg_a->cols[0], 1);
  EXPECT_EQ(ctx->bdchg_a->kinds[0], 'U');
  EXPECT_EQ(ctx->bdchg_a->vals[0], 0.0);
  double ub = -1;
  ASSERT_EQ(VNTgetub(env, node, &ub, 1, 1), 0);
  EXPECT_EQ(ub, 0.0);
}

TEST_F(MipBranchTrials, LimitsDuringTheTrialsEndTheSelection) {
  // Trials that hit the time limit or the deterministic time limit end the
  // selection with the MIP statuses 108 and 132; nothing is branched on.
  const struct {
    int param;
    int rule;
    int status;
  } cases[] = {{VNT_PARAM_DETTILIM, 3, 132}, {VNT_PARAM_DETTILIM, 2, 132}, {VNT_PARAM_TILIM, 3, 108},
               {VNT_PARAM_TILIM, 2, 108}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    ASSERT_NO_FATAL_FAILURE(pairs({0.3, 0.6, 0.45}, {3, 4, 5}));
    ASSERT_EQ(VNTsetdblparam(env, c.param, 0.0), 0);
    ctx->varsel = c.rule;
    EXPECT_EQ(select(), c.status);
    EXPECT_EQ(nch, 0);
    EXPECT_EQ(observed_both_ways(3), 0);
    ASSERT_EQ(VNTsetdblparam(env, c.param, 1e75), 0);
  }
}

TEST(MipReliability, BudgetThreshold) {
  const struct {
    int64_t q, i;
    int32_t r;
    int64_t t;
  } cases[] = {
      {400000, 10000, 0, 40},   // I <= Q: T = trunc(4 * 100000 / 10001 + 0.5)
      {400000, 200000, 0, 1},   // I beyond Q + 25000: the smallest threshold
      {400000, 112500, 0, 2},   // halfway between Q and O: 4 * 0.5
      {0, 0, 0, 1},             // nothing done yet
      {400000, 4000000, 3, 3},  // restarts raise the smallest threshold
      {400000, 1000000, 3, 10}, // ... and scale Q and O: 12 * 2.75 / 3.45
  };
  for (const auto &c : cases) EXPECT_EQ(mipbr_reliability_threshold(c.q, c.i, c.r), c.t) << c.q << " " << c.i;
}

TEST_F(MipBranchTrials, CutoffFixingsAndIntegralChild) {
  ASSERT_NO_FATAL_FAILURE(pairs({0.4, 0.6, 0.5}, {3, 3, 3}));
  const double z = ctx->node_objval;
  const int32_t cols[] = {0, 1, 2};
  const double vals[] = {0.4, 0.6, 0.5};
  // Column 0: up child beyond the cutoff -> fixed down, node objective
  // rises to its down child. Column 1: both children open.
  const double down[] = {z + 1, z + 0.5, z + 0.2}, up[] = {z + 10, z + 0.5, z + 0.3};
  mipbrchoice ch;
  int32_t nfixed = 0;
  ctx->bdchg_a->length = 0;
  ASSERT_EQ(mipbr_apply_cutoff_fixings(env, node, ctx, lp->lpdata->ctype, 3, cols, vals, down, up, z + 5, 1, &ch,
                                       &nfixed), 0);
  EXPECT_EQ(nfixed, 1);
  EXPECT_EQ(ch.col, 0);
  EXPECT_EQ(ch.dir, 'D');
  EXPECT_EQ(ch.up, 1e75);
  EXPECT_EQ(ch.down, 0.0);
  EXPECT_DOUBLE_EQ(ctx->node_objval, z + 1);
  ASSERT_EQ(ctx->bdchg_a->length, 1);
  EXPECT_EQ(ctx->bdchg_a->kinds[0], 'U');
  EXPECT_EQ(ctx->bdchg_a->vals[0], 0.0);
  double ub = -1;
  ASSERT_EQ(VNTgetub(env, node, &ub, 0, 0), 0);
  EXPECT_EQ(ub, 0.0);

  // Integral children: the smallest eligible side wins, up before down.
  const int32_t dc[] = {2, 0, 0}, uc[] = {0, 3, 0};
  mipbrchoice pick;
  ASSERT_EQ(mipbr_pick_integral_child(3, cols, vals, dc, uc, down, up, z, 1, &pick), 1);
  EXPECT_EQ(pick.col, 2);
  EXPECT_EQ(pick.dir, 'D');
  EXPECT_NEAR(pick.score, 10 * 0.2 + 0.3, 1e-12);
  const int32_t none[] = {1, 1, 1};
  EXPECT_EQ(mipbr_pick_integral_child(3, cols, vals, none, none, down, up, z, 1, &pick), 0);
}

// The LP of the node with one extra row, solved from scratch: its
// objective in minimisation form (1e75 when infeasible).
double child_with_row(VNTENVptr env, vntlp *node, const std::vector<int32_t> &cols, const std::vector<double> &coef,
                      char sense, double rhs) {
  int st = 0;
  VNTLPptr c = VNTcloneprob(env, node, &st);
  EXPECT_EQ(st, 0);
  int beg = 0;
  EXPECT_EQ(VNTaddrows(env, c, 0, 1, int(cols.size()), &rhs, &sense, &beg, cols.data(), coef.data(), nullptr,
                       nullptr), 0);
  EXPECT_EQ(VNTdualopt(env, c), 0);
  double z = 1e75;
  if (VNTgetstat(env, c) == VNT_STAT_OPTIMAL) {
    EXPECT_EQ(VNTgetobjval(env, c, &z), 0);
    z *= VNTgetobjsen(env, c);
  }
  VNTfreeprob(env, &c);
  return z;
}

TEST_F(MipBranchTrials, TableauDisjunctionEdgeCases) {
  // A binary at 0.3 whose row joins no column: no row, the two long-step
  // penalties are the child degradations 0.3 and (3 - 1) * 0.7.
  ASSERT_NO_FATAL_FAILURE(pairs({0.3}, {3}));
  mipdisjunction d;
  mipbr_tableau_disjunction(env, node, ctx, ctx->nfrac, 0, lp->lpdata->ctype, 0.3, &d);
  EXPECT_EQ(d.m, 0);
  EXPECT_NEAR(d.p, 0.3, 1e-9);
  EXPECT_NEAR(d.q, 1.4, 1e-9);

  // A general integer at 4.5 with lower bound 0: its down branch does not
  // fix it, nothing is computed.
  ASSERT_NO_FATAL_FAILURE(build({4.5}, "I"));
  d.p = d.q = -7;
  mipbr_tableau_disjunction(env, node, ctx, ctx->nfrac, 0, lp->lpdata->ctype, 4.5, &d);
  EXPECT_EQ(d.m, 0);
  EXPECT_EQ(d.h, 4.0);
  EXPECT_EQ(d.p, -7);
  // Pinned by an equality row: neither side can move, no row.
  ASSERT_NO_FATAL_FAILURE(build({0.5}, "B"));
  mipbr_tableau_disjunction(env, node, ctx, ctx->nfrac, 0, lp->lpdata->ctype, 0.5, &d);
  EXPECT_EQ(d.m, 0);
  EXPECT_EQ(d.q, 1e75);
  // Not a candidate: p and q untouched.
  d.p = d.q = -7;
  mipbr_tableau_disjunction(env, node, ctx, ctx->nfrac, 5, lp->lpdata->ctype, 0.5, &d);
  EXPECT_EQ(d.m, 0);
  EXPECT_EQ(d.q, -7);
}

TEST_F(MipBranchTrials, TableauDisjunctionJoinsAColumnAtItsUpperBound) {
  // min -x0 - 0.1 x1 + 2 x2, x0 - 2 x1 - x2 <= -9.5, x0 in [0, 10] and
  // x1 in [0, 5] integer, x2 in [0, 10]: x1 = 5 at its upper bound, x0 = 0.5
  // basic. x1 joins with coefficient -1 and lowers h by 5: x0 - x1 <= -5.
  int st = 0;
  if (lp) VNTfreeprob(env, &lp);
  lp = VNTcreateprob(env, &st, "disj");
  const double obj[] = {-1, -0.1, 2}, lb[] = {0, 0, 0}, ub[] = {10, 5, 10};
  ASSERT_EQ(VNTnewcols(env, lp, 3, obj, lb, ub, "IIC", nullptr), 0);
  const int ind[] = {0, 1, 2};
  const double val[] = {1, -2, -1}, rhs = -9.5;
  const char l = 'L';
  int beg = 0;
  ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 3, &rhs, &l, &beg, ind, val, nullptr, nullptr), 0);
  ASSERT_NO_FATAL_FAILURE(attach());
  ASSERT_EQ(ctx->nfrac, 1);
  mipdisjunction d;
  mipbr_tableau_disjunction(env, node, ctx, ctx->nfrac, 0, lp->lpdata->ctype, 0.5, &d);
  ASSERT_EQ(d.m, 2);
  EXPECT_EQ(d.cols, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(d.coef, (std::vector<double>{1, -1}));
  EXPECT_EQ(d.h, -5.0);
  EXPECT_EQ(d.flag, 0);
  // Both penalties bound the children of the row.
  const double z = ctx->node_objval;
  EXPECT_LE(z + d.p, child_with_row(env, node, d.cols, d.coef, 'L', d.h) + 1e-9);
  EXPECT_LE(z + d.q, child_with_row(env, node, d.cols, d.coef, 'G', d.h + 1) + 1e-9);
  EXPECT_GT(d.p, 0.0);
  EXPECT_GT(d.q, 0.0);
}

class MipDisjMiplib : public MipBranch, public ::testing::WithParamInterface<const char *> {};

// On MIPLIB root LPs, for every fractional candidate the disjunction is a
// valid split (coefficients +-1 on integer columns, the LP point violates
// row <= h by the fraction) and its penalties never exceed the degradations
// of the two children solved from scratch.
TEST_P(MipDisjMiplib, PenaltiesBoundTheChildren) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "MIPLIB data not found";
  const std::string f = dir + "/miplib/" + GetParam() + ".mps";
  if (!std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  int st = 0;
  if (lp) VNTfreeprob(env, &lp);
  lp = VNTcreateprob(env, &st, "m");
  ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
  ASSERT_NO_FATAL_FAILURE(attach());
  const double z = ctx->node_objval;
  const int32_t nf = ctx->nfrac;
  int rows = 0;
  for (int32_t k = 0; k < nf && k < 25; ++k) {
    const int32_t j = mipbr_candidate_column(node, ctx, k, nf);
    const double x = mipbr_candidate_value(node, ctx, k, nf);
    mipdisjunction d;
    mipbr_tableau_disjunction(env, node, ctx, nf, j, lp->lpdata->ctype, x, &d);
    SCOPED_TRACE(j);
    if (d.m == 0) {
      if (d.p < 1e75 && d.q < 1e75 && d.p != 0.0) {
        const std::vector<int32_t> c{j};
        const std::vector<double> one{1.0};
        EXPECT_LE(z + d.p, child_with_row(env, node, c, one, 'L', std::floor(x)) + 1e-6 * (1 + std::fabs(z)));
        EXPECT_LE(z + d.q, child_with_row(env, node, c, one, 'G', std::floor(x) + 1) + 1e-6 * (1 + std::fabs(z)));
      }
      continue;
    }
    ++rows;
    double act = 0;
    for (int32_t i = 0; i < d.m; ++i) {
      const int32_t c = d.cols[size_t(i)];
      EXPECT_NE(lp->lpdata->ctype[c], 'C');
      EXPECT_EQ(std::fabs(d.coef[size_t(i)]), 1.0);
      act += d.coef[size_t(i)] * ctx->node_x[c];
    }
    EXPECT_EQ(d.h, std::floor(d.h));
    EXPECT_NEAR(act - d.h, x - std::floor(x), 1e-6);
    if (!d.flag) {
      EXPECT_LE(z + d.p, child_with_row(env, node, d.cols, d.coef, 'L', d.h) + 1e-6 * (1 + std::fabs(z)));
    }
    EXPECT_LE(z + d.q, child_with_row(env, node, d.cols, d.coef, 'G', d.h + 1) + 1e-6 * (1 + std::fabs(z)));
  }
  RecordProperty("rows", rows);
}

INSTANTIATE_TEST_SUITE_P(Models, MipDisjMiplib, ::testing::Values("p0033", "p0201", "egout", "misc03", "gr4x6",
                                                                  "bell5", "vpm2", "pp08a"));

TEST_F(MipBranch, DegradationEstimatesBoundTheChildLps) {
  // min -x0 - x1 - 0.5 x2, 2 x0 + 2 x1 + x2 <= 3, x0 <= 0.75 by a row: the
  // LP optimum has x0 = 0.75, x1 = 0.75 as basic fractional binaries.
  int st = 0;
  lp = VNTcreateprob(env, &st, "est");
  const double obj[3] = {-1, -1, -0.5}, lb[3] = {0, 0, 0}, ub[3] = {1, 1, 1};
  ASSERT_EQ(VNTnewcols(env, lp, 3, obj, lb, ub, "BBB", nullptr), 0);
  const int beg[2] = {0, 3}, ind[4] = {0, 1, 2, 0};
  const double val[4] = {2, 2, 1, 1}, rhs[2] = {3, 0.75};
  ASSERT_EQ(VNTaddrows(env, lp, 0, 2, 4, rhs, "LL", beg, ind, val, nullptr, nullptr), 0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
  ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
  state = lp->mip->state;
  ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
  ctx = lp->mip->searchctx;
  ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
  node = lp->companion;
  ASSERT_NO_FATAL_FAILURE(solve());
  ASSERT_GE(ctx->nfrac, 1);
  const double z = ctx->node_objval;
  int positive = 0;
  for (int32_t k = 0; k < ctx->nfrac; ++k) {
    const int32_t j = mipbr_candidate_column(node, ctx, k, ctx->nfrac);
    const double x = mipbr_candidate_value(node, ctx, k, ctx->nfrac);
    double down = -1, up = -1;
    mipbr_degradation_estimates(env, node, ctx, k, ctx->frac_vals[k], &down, &up);
    // Solve each child from a copy and compare.
    for (int side = 0; side < 2; ++side) {
      int s2 = 0;
      VNTLPptr c = VNTcloneprob(env, node, &s2);
      ASSERT_EQ(s2, 0);
      const char which = side == 0 ? 'U' : 'L';
      const double bd = side == 0 ? std::floor(x) : std::ceil(x);
      ASSERT_EQ(VNTchgbds(env, c, 1, &j, &which, &bd), 0);
      ASSERT_EQ(VNTdualopt(env, c), 0);
      double cz = 1e75;
      if (VNTgetstat(env, c) == VNT_STAT_OPTIMAL) {
        ASSERT_EQ(VNTgetobjval(env, c, &cz), 0);
      }
      const double e = side == 0 ? down : up;
      EXPECT_GE(e, 0.0);
      EXPECT_LE(z + e, cz + 1e-9) << "column " << j << (side == 0 ? " down" : " up");
      if (e > 1e-9) ++positive;
      VNTfreeprob(env, &c);
    }
  }
  EXPECT_GT(positive, 0);
  // Not ready without an optimal LP: zero estimates.
  node->status = 0;
  double down = -1, up = -1;
  mipbr_degradation_estimates(env, node, ctx, 0, ctx->frac_vals[0], &down, &up);
  EXPECT_EQ(down, 0.0);
  EXPECT_EQ(up, 0.0);
}

TEST_F(MipBranch, SplitDualsOncePerNode) {
  ASSERT_NO_FATAL_FAILURE(build({0.3, 0.6}, "BB", {2.0, -1.0}));
  ASSERT_EQ(mipbr_cache_split_duals(env, node, ctx), 0);
  EXPECT_EQ(ctx->duals_cached, 1);
  EXPECT_DOUBLE_EQ(ctx->rowvec_2[0], 2.0);  // positive part of row 0
  EXPECT_DOUBLE_EQ(ctx->rowvec_1[0], 0.0);
  EXPECT_DOUBLE_EQ(ctx->rowvec_1[1], 1.0);  // negative part of row 1
  EXPECT_DOUBLE_EQ(ctx->rowvec_2[1], 0.0);
  // Cached: a second call does not read the duals again.
  node->soln->pi[0] = 7.0;
  ASSERT_EQ(mipbr_cache_split_duals(env, node, ctx), 0);
  EXPECT_DOUBLE_EQ(ctx->rowvec_2[0], 2.0);
  // The selection clears the flag; the next split sees the new duals.
  ctx->varsel = 1;
  ASSERT_EQ(select(), 0);
  EXPECT_EQ(ctx->duals_cached, 0);
  ASSERT_EQ(mipbr_cache_split_duals(env, node, ctx), 0);
  EXPECT_DOUBLE_EQ(ctx->rowvec_2[0], 7.0);
  // Not optimal: zero parts, flag clear, computed again next time.
  ctx->duals_cached = 0;
  node->status = 0;
  ASSERT_EQ(mipbr_cache_split_duals(env, node, ctx), 0);
  EXPECT_EQ(ctx->duals_cached, 0);
  EXPECT_EQ(ctx->rowvec_2[0], 0.0);
  EXPECT_EQ(ctx->rowvec_1[1], 0.0);
}

TEST_F(MipBranch, SplitDualsOfOneNodeAreNotReusedAtTheNext) {
  // The SOS pricing of rule 4 splits the duals before the selection of its
  // node clears the flag: taking up the next node must drop the split of
  // the previous one, also when the next node LP has more rows than the
  // arrays were grown for.
  struct Case {
    const char *what;
    bool morerows;
  };
  const Case cases[] = {{"same rows, new duals", false}, {"a local row more than the arrays hold", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(build({0.3, 0.6}, "BB", {2.0, -1.0}));
    ASSERT_EQ(mipbr_cache_split_duals(env, node, ctx), 0);
    ASSERT_DOUBLE_EQ(ctx->rowvec_2[0], 2.0);
    // The next node: another objective on x0, and possibly a row x0 + x1 <= 5
    // beyond the capacity of the split arrays.
    const double obj = 5.0;
    const int j = 0;
    ASSERT_EQ(VNTchgobj(env, node, 1, &j, &obj), 0);
    if (c.morerows) {
      const int32_t cap = ctx->nrowcap;
      for (int32_t k = VNTgetnumrows(env, node); k <= cap; ++k) {
        const int ind[2] = {0, 1};
        const double val[2] = {1.0, 1.0}, rhs = 5.0;
        const char sense = 'L';
        int beg = 0;
        ASSERT_EQ(VNTaddrows(env, node, 0, 1, 2, &rhs, &sense, &beg, ind, val, nullptr, nullptr), 0);
      }
      ASSERT_GT(VNTgetnumrows(env, node), ctx->nrowcap);
    }
    ASSERT_NO_FATAL_FAILURE(solve());
    mipnode *next = mip_node_new();
    ASSERT_NE(next, nullptr);
    mip_set_current_node(ctx, next);
    const int m = VNTgetnumrows(env, node);
    ASSERT_EQ(mipbr_cache_split_duals(env, node, ctx), 0);
    ASSERT_GE(ctx->nrowcap, m);
    EXPECT_DOUBLE_EQ(ctx->rowvec_2[0], 5.0);
    EXPECT_DOUBLE_EQ(ctx->rowvec_1[1], 1.0);
    for (int i = 2; i < m; ++i) EXPECT_EQ(ctx->rowvec_1[i] + ctx->rowvec_2[i], 0.0) << i;  // slack rows
    mip_set_current_node(ctx, nullptr);
    mip_node_free(env, &next);
  }
}

TEST_F(MipBranch, IntegralNodeColumnSplit) {
  struct Case {
    const char *what;
    double ub;
    int solnflag, continue_at_solutions;
    double x;
    double g;
    char first;
  };
  const Case cases[] = {
      {"[0, 10] without a solution", 10, 0, 0, 0, 5.5, 'U'},
      {"2113 = 1 at the upper end", 10, 1, 1, 10, 9.7, 'U'},
      {"2113 = 1 at the lower end", 10, 1, 1, 0, 0.3, 'U'},
      {"2113 = 1 inside", 10, 1, 1, 4, 4.3, 'U'},
      {"2113 = 0 with a solution", 10, 1, 0, 10, 5.5, 'U'},
      {"infinite upper bound: down child first", 1e20, 0, 0, 0, 0.5, 'D'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Column 0 open; column 1 a fixed integer; column 2 continuous.
    ASSERT_NO_FATAL_FAILURE(make(3, {}, {0, 3, 0}, {c.ub, 3, 100}));
    int idx[2] = {0, 1};
    char t[2] = {'I', 'I'};
    ASSERT_EQ(VNTchgctype(env, lp, 2, idx, t), 0);
    int st = 0;
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
    ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
    ctx = lp->mip->searchctx;
    ASSERT_EQ(param_set_intval(env, PRM_CONTINUE_AT_SOLUTIONS, c.continue_at_solutions), 0);
    ctx->node_x[0] = c.x;
    ctx->node_objval = 4.5;
    mipchild *arr = nullptr;
    int32_t cap = 0, count = -1;
    ASSERT_EQ(mipbr_split_integral_column(env, lp, ctx, lp->lpdata->ctype, c.solnflag, &arr, &cap, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(arr[0].kind, c.first);
    EXPECT_EQ(arr[1].kind, c.first == 'U' ? 'D' : 'U');
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(arr[k].branchcol, 0);
      EXPECT_NEAR(arr[k].branchval, c.g, 1e-12);
      EXPECT_EQ(arr[k].bound, 4.5);
      EXPECT_EQ(arr[k].seqnum, arr[k].kind == 'D' ? 0 : 1);
    }
    mip_children_free(&arr, cap, env_clock(env));
  }
  // Nothing open: no children.
  ASSERT_NO_FATAL_FAILURE(make(2, {}, {1, 0}, {1, 5}));
  int idx = 0;
  char t = 'B';
  ASSERT_EQ(VNTchgctype(env, lp, 1, &idx, &t), 0);
  int st = 0;
  ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
  ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
  mipchild *arr = nullptr;
  int32_t cap = 0, count = -1;
  EXPECT_EQ(mipbr_split_integral_column(env, lp, lp->mip->searchctx, lp->lpdata->ctype, 0, &arr, &cap, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(arr, nullptr);
}

TEST_F(MipBranch, IntegralSplitPrefersTheBasicColumnFarthestInside) {
  // Basic integer columns at 2, 7.7 and 3.4: distances 0, 0.2 (0.7 - 0.5)
  // and 0.4; the split is at the value itself.
  ASSERT_NO_FATAL_FAILURE(build({2.0, 7.7, 3.4}, "III", {}, 1, {}, {10, 10, 10}));
  mipchild *arr = nullptr;
  int32_t cap = 0, count = 0;
  ASSERT_EQ(mipbr_split_integral_column(env, node, ctx, lp->lpdata->ctype, 1, &arr, &cap, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(arr[0].branchcol, 2);
  EXPECT_DOUBLE_EQ(arr[0].branchval, 3.4);
  mip_children_free(&arr, cap, env_clock(env));
}

TEST_F(MipBranch, ChildRecords) {
  mipchild *arr = nullptr;
  int32_t cap = 0;
  ASSERT_EQ(mip_children_reserve(&arr, &cap, 3, env_clock(env)), 0);
  ASSERT_EQ(cap, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(arr[k].kind, 'N');
    EXPECT_EQ(arr[k].branchcol, -1);
    EXPECT_EQ(arr[k].seqnum, -1);
    EXPECT_EQ(arr[k].shift, -2.0);
  }
  int st = 0;
  arr[1].bdchg = mip_bdchg_new(&st);
  arr[1].bdchg2 = mip_bdchg_new(&st);
  ASSERT_EQ(mip_bdchg_add(arr[1].bdchg, 4, 'U', 'I', nullptr, 2.0), 0);
  ASSERT_EQ(mip_bdchg_add(arr[1].bdchg2, 4, 'L', 'I', nullptr, 1.0), 0);
  arr[1].userhandle = &cap;
  mip_child_set(&arr[1], 'U', 4, -1, 17, 2.5, 9.0, 0.25);
  EXPECT_EQ(mip_bdchg_length(arr[1].bdchg), 0);   // own changes emptied
  EXPECT_EQ(mip_bdchg_length(arr[1].bdchg2), 1);  // the second list kept
  EXPECT_EQ(arr[1].userhandle, nullptr);
  char kind = 0;
  int32_t col = 0, set = 0;
  double val = 0, bound = 0, estv = 0, uest = -1;
  int64_t num = 0;
  mip_child_get(&arr[1], &kind, &col, &set, &val, &num, &bound, &estv, &uest);
  EXPECT_EQ(kind, 'U');
  EXPECT_EQ(col, 4);
  EXPECT_EQ(set, -1);
  EXPECT_EQ(val, 2.5);
  EXPECT_EQ(num, 17);
  EXPECT_EQ(bound, 9.0);
  EXPECT_EQ(estv, 0.25);
  EXPECT_EQ(uest, 0.0);
  // Growing keeps the entries; a smaller count changes nothing.
  ASSERT_EQ(mip_children_reserve(&arr, &cap, 5, env_clock(env)), 0);
  EXPECT_EQ(cap, 5);
  EXPECT_EQ(arr[1].seqnum, 17);
  EXPECT_EQ(arr[4].kind, 'N');
  ASSERT_EQ(mip_children_reserve(&arr, &cap, 2, env_clock(env)), 0);
  EXPECT_EQ(cap, 5);
  mip_children_free(&arr, cap, env_clock(env));
  EXPECT_EQ(arr, nullptr);
}

}  // namespace

// ---- the root LPs of MIPLIB models ------------------------------------------------------

namespace {

class MipBranchMiplib : public MipBranch, public ::testing::WithParamInterface<const char *> {};

// Every rule branches on a fractional integer column of the root LP, and the
// child bounds (node objective plus estimated degradation) never exceed the
// objectives of the child LPs solved from scratch.
TEST_P(MipBranchMiplib, ChildBoundsBelowTheChildLps) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "MIPLIB data not found";
  const std::string f = dir + "/miplib/" + GetParam() + ".mps";
  if (!std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  for (int rule : {1, 4, 2, 3, -1}) {
    SCOPED_TRACE(rule);
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
    ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    state = lp->mip->state;
    ASSERT_EQ(mippre_setup_search(env, lp, state), 0);
    ASSERT_EQ(mipbr_pseudocosts_at_root(env, state, lp), 0);
    ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
    ctx = lp->mip->searchctx;
    ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
    node = lp->companion;
    ASSERT_NO_FATAL_FAILURE(solve());
    ASSERT_GT(ctx->nfrac, 0);
    ctx->varsel = rule;
    ASSERT_EQ(select(), 0);
    ASSERT_EQ(nch, 2);
    const int32_t j = child(0).branchcol;
    const double x = child(0).branchval;
    EXPECT_NE(lp->lpdata->ctype[j], 'C');
    EXPECT_NEAR(x, ctx->node_x[j], 1e-9 * (1 + std::fabs(x)));
    EXPECT_GT(x - std::floor(x), ctx->lp.epint);
    const int sense = VNTgetobjsen(env, lp);
    for (int k = 0; k < 2; ++k) {
      const mipchild &c = child(k);
      EXPECT_EQ(c.branchcol, j);
      int s2 = 0;
      VNTLPptr cl = VNTcloneprob(env, node, &s2);
      ASSERT_EQ(s2, 0);
      const char which = c.kind == 'D' ? 'U' : 'L';
      const double bd = c.kind == 'D' ? std::floor(x) : std::ceil(x);
      ASSERT_EQ(VNTchgbds(env, cl, 1, &j, &which, &bd), 0);
      ASSERT_EQ(VNTdualopt(env, cl), 0);
      double cz = 1e75;
      if (VNTgetstat(env, cl) == VNT_STAT_OPTIMAL) {
        ASSERT_EQ(VNTgetobjval(env, cl, &cz), 0);
        cz *= sense;
      }
      EXPECT_GE(c.bound, ctx->node_objval);
      EXPECT_LE(c.bound, cz + 1e-6 * (1 + std::fabs(cz))) << c.kind;
      VNTfreeprob(env, &cl);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, MipBranchMiplib, ::testing::Values("p0033", "p0201", "egout", "misc03", "gr4x6"));

}  // namespace

namespace {

TEST_F(MipBranch, AllocationFailuresAreReported) {
  ASSERT_NO_FATAL_FAILURE(build({0.5, 0.3}, "BB"));
  // Child array: unchanged when it cannot grow.
  mipchild *arr = nullptr;
  int32_t cap = 0;
  mem_test_fail_at(1);
  EXPECT_EQ(mip_children_reserve(&arr, &cap, 2, nullptr), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(arr, nullptr);
  EXPECT_EQ(cap, 0);
  // Pseudo-costs: no record on failure.
  pseudocosts *p = reinterpret_cast<pseudocosts *>(1);
  mem_test_fail_at(1);
  EXPECT_EQ(mipbr_create_pseudocosts(env, &p, lp), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(p, nullptr);
  mem_test_fail_at(1);
  EXPECT_EQ(mipbr_clone_pseudocosts(env, &p, lp, pc()), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(p, nullptr);
  // Split-dual arrays that cannot grow stop rule 4 with 1001 and no child.
  mem_free(&ctx->rowvec_1);
  mem_free(&ctx->rowvec_2);
  ctx->nrowcap = 0;
  ctx->varsel = 4;
  mem_test_fail_at(1);
  EXPECT_EQ(select(), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(nch, 0);
  EXPECT_EQ(ctx->varsel, 4);
  EXPECT_EQ(select(), 0);  // the next node grows them
  EXPECT_EQ(nch, 2);
  // A child array that cannot be made: 1001 with the count already 2, for
  // the caller to discard.
  mip_children_free(&ctx->children, ctx->nchildren, nullptr);
  ctx->nchildren = 0;
  ctx->varsel = 1;
  mem_test_fail_at(1);
  EXPECT_EQ(select(), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(ctx->children, nullptr);
}

}  // namespace

namespace {

TEST_F(MipBranch, SplitDualsRecomputedThroughTheFactorAgree) {
  // min 2 x0 - x1 + 3 x2 with x2 also in a 'G' row: duals of mixed signs.
  ASSERT_NO_FATAL_FAILURE(
      build({0.3, 0.6, 2.0}, "BBI", {2.0, -1.0, 3.0}, 1, {{{1, 0, 1}, 'G', 1.0}}, {1, 1, 10}));
  const int m = VNTgetnumrows(env, node);
  ASSERT_EQ(mipbr_cache_split_duals(env, node, ctx), 0);
  const std::vector<double> neg(ctx->rowvec_1, ctx->rowvec_1 + m), pos(ctx->rowvec_2, ctx->rowvec_2 + m);
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_FASTMIP, 2), 0);
  node->soln->pi[0] = 99.0;  // ignored: the duals come from the basic costs
  ctx->duals_cached = 0;
  ASSERT_EQ(mipbr_cache_split_duals(env, node, ctx), 0);
  for (int i = 0; i < m; ++i) {
    EXPECT_NEAR(ctx->rowvec_1[i], neg[size_t(i)], 1e-12) << i;
    EXPECT_NEAR(ctx->rowvec_2[i], pos[size_t(i)], 1e-12) << i;
  }
  EXPECT_DOUBLE_EQ(pos[0], 2.0);
  EXPECT_DOUBLE_EQ(neg[1], 1.0);
}

}  // namespace
