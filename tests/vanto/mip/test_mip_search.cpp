// Branch and bound after the root: generated MILPs solved by the single
// worker under every node-selection rule and backtrack tolerance, checked
// against brute-force enumeration; the node tree's keys, selection,
// flushing and pruning; children of a branching; node LP loading; limits
// and an allocation failure in the middle of the search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_nodepack.h"
#include "mip/mip_nodequeue.h"
#include "mip/mip_pseudocost.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mip/mip_tree.h"
#include "mip_testmodels.h"
#include "mip_testutil.h"
#include "mippre/mippre_root.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"

namespace {

using namespace mip_test_models;

class MipSearch : public MipEnv {
 protected:
  void load(const Milp &m) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "search");
    ASSERT_EQ(load_milp(env, lp, m), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
  }

  // Root set-up: state, incumbent store, tracker, statistics, context,
  // node LP, the root LP solved and the root node made.
  void root() {
    int st = 0;
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
    ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    state = lp->mip->state;
    ASSERT_EQ(mippre_setup_search(env, lp, state), 0);
    ASSERT_EQ(mipbr_pseudocosts_at_root(env, state, lp), 0);
    ASSERT_NE(state->incumbent, nullptr);
    ASSERT_NE(state->bestbd, nullptr);
    ASSERT_EQ(mip_stats_new_run(env, lp, state, VNTgetnumcols(env, lp), VNTgetnumrows(env, lp)), 0);
    ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
    ctx = lp->mip->searchctx;
    ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
    node = lp->companion;
    int64_t its = 0, ticks = 0;
    double z = 0;
    mipsubstat trouble{0, -1};
    ASSERT_EQ(mip_solve_node_lp(env, state, node, &ctx->lp, lp->lpdata->ctype, 2, &trouble, &its, &ticks, &z,
                                ctx->node_x), 0);
    state->itcnt += its;
    if (rootnode) mip_node_free(env, &rootnode);
    rootnode = mip_node_new();
    rootnode->seqnum = 0;
    rootnode->bound = -1e75;
    rootnode->objval = -1e75;
    if (VNTgetstat(env, node) == VNT_STAT_OPTIMAL) {
      double sum = 0;
      mip_collect_fractionals(env, node, ctx, lp->lpdata->ctype, nullptr, 0, &sum);
      state->rootobj = z;
      state->rootnfrac = ctx->nfrac;
      state->rootinfsum = sum;
      rootnode->bound = z;
    }
    mip_stats_node_created(state->stats, rootnode, MIPNODE_NEW);
    mip_bestbound_set(state->bestbd, 0, rootnode->bound);
  }

  int run() { return mip_branch_and_cut(env, lp, &rootnode); }

  // Open nodes the statistics count against the tree and the held node.
  void expect_no_node_lost() {
    const int64_t open = mip_tree_open_count(mip_state_tree(state)) + (rootnode ? 1 : 0);
    EXPECT_EQ(state->stats->open, open);
  }

  // Independent check of the incumbent against the model.
  void check_incumbent(const Milp &m, double expect) {
    ASSERT_TRUE(mip_incumbent_exists(state->incumbent));
    const double z = m.objsen * mip_incumbent_objective(state->incumbent);
    EXPECT_NEAR(z, expect, 1e-6 * (1 + std::fabs(expect)));
    std::vector<double> x(m.obj.size());
    ASSERT_EQ(mip_incumbent_copy_x(state->incumbent, x.data(), nullptr), 0);
    double obj = 0;
    for (size_t j = 0; j < x.size(); ++j) {
      EXPECT_GE(x[j], m.lb[j] - 1e-9);
      EXPECT_LE(x[j], m.ub[j] + 1e-9);
      EXPECT_LE(std::fabs(x[j] - std::round(x[j])), env->mip->EPINT);
      obj += m.obj[j] * x[j];
    }
    EXPECT_NEAR(obj, expect, 1e-6 * (1 + std::fabs(expect)));
    for (size_t i = 0; i < m.rows.size(); ++i) {
      double a = 0;
      for (size_t j = 0; j < x.size(); ++j) a += m.rows[i][j] * x[j];
      const double lo = m.sense[i] == 'L' ? -1e30 : m.rhs[i], hi = m.sense[i] == 'G' ? 1e30 : m.rhs[i];
      EXPECT_GE(a, lo - 1e-6);
      EXPECT_LE(a, hi + 1e-6);
    }
  }

  void TearDown() override {
    if (rootnode) mip_node_free(env, &rootnode);
    MipEnv::TearDown();
  }

  mipstate *state = nullptr;
  mipsearchctx *ctx = nullptr;
  vntlp *node = nullptr;
  mipnode *rootnode = nullptr;
};

// Every generator, every node-selection rule and backtrack tolerance: the
// optimum of enumeration, an incumbent that passes the independent check,
// and no open node lost.
TEST_F(MipSearch, GeneratedModelsReachTheEnumeratedOptimum) {
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPAGAP, 0.0), 0);
  struct Gen {
    const char *name;
    Milp (*make)(std::mt19937 &);
  };
  const Gen gens[] = {{"knapsack", knapsack},
                      {"cover", set_cover},
                      {"assignment", assignment},
                      {"general", general},
                      {"parity", parity}};
  int64_t nodes = 0, feasible = 0;
  for (const Gen &gen : gens) {
    for (int seed = 0; seed < 24; ++seed) {
      std::mt19937 g(uint32_t(seed * 7919 + 17));
      const Milp m = gen.make(g);
      const double best = brute_force(m);
      for (int nodesel = 0; nodesel <= 3; ++nodesel) {
        for (double bttol : {0.0, 0.9999, 1.0}) {
          SCOPED_TRACE(std::string(gen.name) + " seed " + std::to_string(seed) + " nodesel " +
                       std::to_string(nodesel) + " bttol " + std::to_string(bttol));
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_NODESEL, nodesel), 0);
          ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_BTTOL, bttol), 0);
          ASSERT_NO_FATAL_FAILURE(load(m));
          ASSERT_NO_FATAL_FAILURE(root());
          const int st = run();
          ASSERT_TRUE(st == 0 || st == VNTMIP_OPTIMAL) << st;
          EXPECT_EQ(rootnode, nullptr);
          EXPECT_TRUE(mip_tree_is_empty(mip_state_tree(state)));
          expect_no_node_lost();
          nodes += state->nodes;
          feasible += best < 1e75;
          if (best >= 1e75) {
            EXPECT_FALSE(mip_incumbent_exists(state->incumbent));
          } else {
            ASSERT_NO_FATAL_FAILURE(check_incumbent(m, best));
          }
        }
      }
    }
  }
  // The models branch: far more nodes than runs.
  EXPECT_GT(nodes, 5 * 4 * 24 * 3 * 3);
  EXPECT_GT(feasible, 4 * 4 * 24 * 3);
  EXPECT_LT(feasible, 5 * 4 * 24 * 3);  // some parity models have no integer point
}


// A small pure-integer model with a fractional root.
Milp small_model() {
  Milp m;
  m.obj = {-5, -4, -3};
  m.lb = {0, 0, 0};
  m.ub = {10, 10, 10};
  m.types = "III";
  m.rows = {{2, 3, 1}, {4, 1, 2}, {3, 4, 2}};
  m.sense = "LLL";
  m.rhs = {5, 11, 8};
  return m;
}

double lp_lb(vntenv *env, vntlp *p, int j) {
  double v = 0;
  VNTgetlb(env, p, &v, j, j);
  return v;
}
double lp_ub(vntenv *env, vntlp *p, int j) {
  double v = 0;
  VNTgetub(env, p, &v, j, j);
  return v;
}

// Child bounds, pruning at the cutoff, infeasible children, user branches
// and the survivors beyond the second.
TEST_F(MipSearch, ChildrenOfABranching) {
  ASSERT_NO_FATAL_FAILURE(load(small_model()));
  ASSERT_NO_FATAL_FAILURE(root());
  ASSERT_EQ(mipdata_packlayout_create(lp), 0);
  ASSERT_EQ(mip_packlayout_build(env, lp, lp->mip->packlayout), 0);
  const char *ct = lp->lpdata->ctype;
  mipchild *ch = nullptr;
  int32_t cap = 0;
  ASSERT_EQ(mip_children_reserve(&ch, &cap, 3, nullptr), 0);
  auto reset_lp = [&] {
    mip_bdchg_clear(ctx->bdchg_a);
    mip_lp_set_bounds(env, node, state->nrows, state->globallb, state->globalub);
  };
  mipnode *out[3] = {};
  int32_t nmade = 0;
  struct Case {
    const char *name;
    double cutoff, pbound, z, b0, b1;
    int32_t made;
    double survivor;  // bound of the first survivor
    char kind;        // its kind
  };
  const Case cases[] = {
      {"bound at the cutoff pruned", 10, 9.5, 9.0, 10.0, 9.2, 1, 9.499999, 'D'},
      {"both survive", 1e75, 9.5, 9.0, 9.0, 9.2, 2, 9.499999, 'U'},
      {"infeasible child", 1e75, 0, 1.0, 2e37, 1.0, 1, 1.0, 'D'},
      {"all pruned", 10, 12, 11, 11, 11, 0, 0, 'N'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    reset_lp();
    mipnode *parent = mip_node_new();
    parent->seqnum = 5;
    ctx->node_objval = c.z;
    mip_child_set(&ch[0], 'U', 0, -1, 11, 2.99999999995, c.b0, 0.0);
    mip_child_set(&ch[1], 'D', 0, -1, 12, 2.99999999995, c.b1, 0.0);
    int32_t n = 2;
    ASSERT_EQ(mip_make_children(env, node, lp->mip, state, ct, nullptr, c.cutoff, c.pbound, ch, &n, parent, out,
                                &nmade), 0);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(nmade, c.made);
    if (nmade == 0) {
      mip_node_free(env, &parent);
      continue;
    }
    EXPECT_EQ(out[0], parent);
    EXPECT_NEAR(parent->bound, c.survivor, 1e-12);
    EXPECT_EQ(parent->kind, c.kind);
    // x >= 4 up and x <= 3 down from 2.99999999995.
    if (c.kind == 'U') {
      EXPECT_EQ(lp_lb(env, node, 0), 4.0);
      EXPECT_EQ(lp_ub(env, node, 0), 10.0);
    } else {
      EXPECT_EQ(lp_ub(env, node, 0), 3.0);
      EXPECT_EQ(lp_lb(env, node, 0), 0.0);
    }
    if (nmade == 2) {
      // The packed sibling carries its own branching bound, not the first's.
      EXPECT_EQ(out[1]->state, 'T');
      ASSERT_EQ(mip_node_load_lp(env, node, lp->mip, ct, state->globallb, state->globalub, state->nrows, out[1]), 0);
      EXPECT_EQ(lp_ub(env, node, 0), 3.0);
      EXPECT_EQ(lp_lb(env, node, 0), 0.0);
      mip_node_free(env, &out[1]);
    }
    mip_node_free(env, &parent);
  }

  // Two user children on one column: a variable branch split at 3.5, or
  // user children when the two sides leave a gap. Three survivors: the
  // third is made too.
  struct User {
    double lo;
    int32_t n;
    char k0, k1;
  };
  for (const User &u : {User{4, 2, 'd', 'u'}, User{5, 2, 'X', 'X'}, User{4, 3, 'X', 'X'}}) {
    SCOPED_TRACE(u.lo);
    reset_lp();
    mipnode *parent = mip_node_new();
    for (int k = 0; k < u.n; ++k) {
      mip_child_set(&ch[k], 'X', -1, -1, 20 + k, 0.0, 0.0, 0.0);
      int st = 0;
      if (!ch[k].bdchg) ch[k].bdchg = mip_bdchg_new(&st);
    }
    ASSERT_EQ(mip_bdchg_add(ch[0].bdchg, 1, 'U', 'I', nullptr, 3.0), 0);
    ASSERT_EQ(mip_bdchg_add(ch[1].bdchg, 1, 'L', 'I', nullptr, u.lo), 0);
    if (u.n == 3) {
      ASSERT_EQ(mip_bdchg_add(ch[2].bdchg, 2, 'U', 'I', nullptr, 1.0), 0);
    }
    int32_t n = u.n;
    ASSERT_EQ(mip_make_children(env, node, lp->mip, state, ct, nullptr, 1e75, -1e75, ch, &n, parent, out, &nmade),
              0);
    ASSERT_EQ(nmade, u.n);
    EXPECT_EQ(out[0]->kind, u.k0);
    EXPECT_EQ(out[1]->kind, u.k1);
    if (u.k0 == 'd') {
      EXPECT_EQ(out[0]->branchcol, 1);
      EXPECT_EQ(out[0]->branchval, 3.5);
    }
    EXPECT_EQ(lp_ub(env, node, 1), 3.0);
    for (int k = 1; k < nmade; ++k) {
      EXPECT_EQ(out[k]->state, 'T');
      ASSERT_EQ(mip_node_load_lp(env, node, lp->mip, ct, state->globallb, state->globalub, state->nrows, out[k]), 0);
      EXPECT_EQ(lp_ub(env, node, 1), k == 1 ? 10.0 : 10.0);
      EXPECT_EQ(lp_lb(env, node, 1), k == 1 ? u.lo : 0.0);
      EXPECT_EQ(lp_ub(env, node, 2), k == 2 ? 1.0 : 10.0);
      mip_node_free(env, &out[k]);
    }
    mip_node_free(env, &parent);
  }
  mip_children_free(&ch, cap, nullptr);
}

// Keys of the rules, best-bound selections, flush and prune.
TEST_F(MipSearch, TreeKeysSelectionFlushAndPrune) {
  ASSERT_NO_FATAL_FAILURE(load(small_model()));
  ASSERT_NO_FATAL_FAILURE(root());
  miptree *t = nullptr;
  ASSERT_EQ(mip_tree_create(env, &t, 0, 0, 1, 128, 1e75), 0);
  EXPECT_EQ(t->nodememlimit, 128.0 * 1048576.0);
  auto mk = [](int64_t seq, double bound, int32_t niinf, double objval = 0, double est = 0) {
    mipnode *n = mip_node_new();
    n->seqnum = seq;
    n->bound = bound;
    n->niinf = niinf;
    n->objval = objval;
    n->estimate = est;
    return n;
  };
  mipnode *a = mk(57, 10, 3), *b = mk(12, 10, 5);
  EXPECT_LT(mip_node_key(env, state, t, a), mip_node_key(env, state, t, b));
  t->nodesel = 1;
  state->rootnfrac = 4;
  EXPECT_DOUBLE_EQ(mip_node_key(env, state, t, a), 10 + 0.75 * 1.1e-13);
  EXPECT_DOUBLE_EQ(mip_node_key(env, state, t, b), 10 + 1.25 * 1.1e-13);
  // Rule 3 before an incumbent: target root + 0.25 |root|, the estimate
  // from the root degradation per unit of infeasibility.
  t->nodesel = 3;
  state->rootobj = -8;
  state->rootinfsum = 2;
  a->objval = -6;
  a->siinf = 0.5;
  const double w = 0.25 * 8 / 2, est = w * 0.5, target = -8 + 0.25 * 8;
  EXPECT_DOUBLE_EQ(mip_node_key(env, state, t, a), (-6 - target + est) / (est + 1e-10));
  // Rule 4 before an incumbent: every bound is near (h = 0.1 (|v| + 1)
  // with v = 1e75 none), so keys lie in [0, 1); they differ between calls.
  t->nodesel = 4;
  const double k1 = mip_node_key(env, state, t, a), k2 = mip_node_key(env, state, t, a);
  EXPECT_GE(k1, 0.0);
  EXPECT_LT(k1, 1.0);
  EXPECT_NE(k1, k2);
  mip_node_free(env, &a);
  mip_node_free(env, &b);
  mip_tree_free(env, &t, state);

  // Rule 2 with BBINTERVAL 7: selections 0, 7 and 14 take the best bound;
  // the others the best estimate (kept by a pseudo-cost variable rule).
  ASSERT_EQ(mip_tree_create(env, &t, 0, 2, 2, 128, 1e75), 0);
  t->bbinterval = 7;
  for (int k = 0; k < 16; ++k) {
    // Bound grows with k, estimate falls: best bound and best estimate differ.
    mipnode *n = mk(k, double(k), 1, double(k), -2.0 * k);
    ASSERT_EQ(mip_tree_insert(env, state, t, &n, mip_node_key(env, state, t, n)), 0);
  }
  EXPECT_EQ(t->bestbound, 0.0);
  std::vector<int64_t> got;
  for (int k = 0; k < 16; ++k) {
    mipnode *n = nullptr;
    ASSERT_EQ(mip_tree_select(env, state, t, &n), 0);
    ASSERT_NE(n, nullptr);
    got.push_back(n->seqnum);
    mip_node_free(env, &n);
  }
  // Selection 0 takes bound 0, then estimates from the top: 15, 14, ...
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 15);
  EXPECT_EQ(got[7], 1);
  EXPECT_EQ(got[14], 2);
  EXPECT_TRUE(mip_tree_is_empty(t));

  // Flush: a node at the cutoff is freed, one below it queued.
  ASSERT_EQ(mip_incumbent_record_value(state->incumbent, env, 0, 0, 1, 1, 10.0, 0, 0, nullptr), 0);
  const double cut = mip_cutoff(state->incumbent);
  mipnode *lo = mk(1, cut - 1, 0), *hi = mk(2, cut, 0);
  ASSERT_EQ(mip_tree_pending_add(env, state, t, &lo), 0);
  ASSERT_EQ(mip_tree_pending_add(env, state, t, &hi), 0);
  EXPECT_EQ(mip_tree_open_count(t), 2);
  ASSERT_EQ(mip_tree_pending_flush(env, state, t), 0);
  EXPECT_EQ(mip_tree_open_count(t), 1);
  // Prune removes nodes at or above the value.
  mipnode *mid = mk(3, cut - 0.25, 0);
  ASSERT_EQ(mip_tree_insert(env, state, t, &mid, 0.0), 0);
  EXPECT_EQ(mip_tree_prune(env, t, state, cut - 0.5), 1);
  EXPECT_EQ(mip_tree_open_count(t), 1);
  EXPECT_EQ(t->bestbound, cut - 1);
  // Taking a named slot empties the tree; the best bound follows.
  const int64_t slot = mip_nodequeue_top(t->queue);
  mipnode *took = mip_tree_take(t, slot);
  ASSERT_NE(took, nullptr);
  EXPECT_EQ(took->seqnum, 1);
  EXPECT_EQ(mip_tree_take(t, slot), nullptr);
  EXPECT_EQ(t->bestbound, 1e75);
  EXPECT_TRUE(mip_tree_is_empty(t));
  mip_node_free(env, &took);
  mip_tree_free(env, &t, state);
}

// A new incumbent admitted by any path reaches the search's tree at once:
// the open nodes that cannot beat the new cutoff leave it (unless hidden
// 2114 keeps them) and, under alternative best estimate, the queue is taken
// in the order of the keys under the new cutoff. Two queued nodes A and B
// swap places when the estimate target changes sign.
TEST_F(MipSearch, NewIncumbentPrunesAndRekeysTheTree) {
  ASSERT_NO_FATAL_FAILURE(load(small_model()));
  ASSERT_NO_FATAL_FAILURE(root());
  enum Path { OFFER, RECORD, MERGE, SLOT };
  struct Case {
    Path path;
    int keep_cutoff_nodes;
  };
  const Case cases[] = {{OFFER, 0}, {RECORD, 0}, {MERGE, 0}, {SLOT, 0}, {OFFER, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "path " << c.path << " hidden 2114 " << c.keep_cutoff_nodes);
    // A fresh store, linked to the state as the search links it.
    mip_incumbent_store_free(&state->incumbent, nullptr);
    ASSERT_EQ(mip_incumbent_store_create(&state->incumbent, env, lp, state), 0);
    mip_incumbent_link_state(state->incumbent, state);
    env->mip->KEEP_CUTOFF_NODES = c.keep_cutoff_nodes;
    // Root at 8: before an incumbent the target of rule 3 is 10, after the
    // incumbent -20 its cutoff (about -20).
    state->rootobj = 8;
    state->rootnfrac = 2;
    state->rootinfsum = 1;
    miptree *t = nullptr;
    ASSERT_EQ(mip_tree_create(env, &t, 0, 3, 2, 128, 1e75), 0);
    state->tree = t;
    auto mk = [](int64_t seq, double bound, double est) {
      mipnode *n = mip_node_new();
      n->seqnum = seq;
      n->bound = bound;
      n->objval = 0;
      n->estimate = est;
      return n;
    };
    // Keys (0 - T + est) / est: A (est 1) is 1 - T, B (est 10) 1 - T / 10;
    // A leads for T = 10, B for T = -20. C cannot beat the cutoff.
    for (mipnode *n : {mk(1, -30, 1), mk(2, -30, 10), mk(3, 0, 5)})
      ASSERT_EQ(mip_tree_insert(env, state, t, &n, mip_node_key(env, state, t, n)), 0);
    EXPECT_EQ(t->queue->slots[mip_nodequeue_top(t->queue)].node->seqnum, 1);
    EXPECT_EQ(mip_tree_open_count(t), 3);

    const double z = -20;
    std::vector<double> x(size_t(lp->lpdata->ncols), 0.0);
    incumbentstore *w = nullptr;
    switch (c.path) {
      case OFFER: {
        mipoffer o{};
        o.obj = z;
        o.x = x.data();
        int acc = 0;
        ASSERT_EQ(mip_incumbent_offer(state->incumbent, env, o, &acc), 0);
        EXPECT_EQ(acc, 1);
        break;
      }
      case RECORD:
        ASSERT_EQ(mip_incumbent_record_value(state->incumbent, env, 0, 0, 1, 1, z, 0, 0, nullptr), 0);
        break;
      case MERGE: {
        // A worker's incumbent reaches the main store at a synchronisation.
        ASSERT_EQ(mip_incumbent_store_copy(env, &w, state->incumbent), 0);
        mipoffer o{};
        o.obj = z;
        o.x = x.data();
        ASSERT_EQ(mip_incumbent_offer(w, env, o, nullptr), 0);
        EXPECT_EQ(mip_tree_open_count(t), 3);  // the worker's own tree is another
        mip_incumbent_delta(w, mip_incumbent_change_count(state->incumbent));
        EXPECT_TRUE(mip_incumbent_merge(w, state->incumbent, env, nullptr));
        break;
      }
      case SLOT: {
        // A thread's slot takes the incumbent first, the main record later.
        ASSERT_EQ(mip_incumbent_set_slots(state->incumbent, 2, nullptr), 0);
        mipoffer o{};
        o.slot = 1;
        o.obj = z;
        o.x = x.data();
        ASSERT_EQ(mip_incumbent_offer(state->incumbent, env, o, nullptr), 0);
        EXPECT_EQ(mip_tree_open_count(t), 3);
        EXPECT_TRUE(mip_incumbent_take_slot(state->incumbent, env, 1, nullptr));
        break;
      }
    }
    ASSERT_EQ(mip_incumbent_objective(state->incumbent), z);
    EXPECT_EQ(state->incobj.load(), z);
    EXPECT_EQ(mip_tree_open_count(t), c.keep_cutoff_nodes ? 3 : 2);
    EXPECT_EQ(t->bestbound, -30);
    // Every queued key is the one under the new cutoff; the top is B.
    for (int64_t sl = 0; sl < t->queue->inuse; ++sl) {
      if (const mipnode *n = t->queue->slots[sl].node) {
        EXPECT_DOUBLE_EQ(t->queue->selheap->key[sl], mip_node_key(env, state, t, n)) << "node " << n->seqnum;
      }
    }
    EXPECT_EQ(t->queue->slots[mip_nodequeue_top(t->queue)].node->seqnum, 2);
    if (w) mip_incumbent_store_free(&w, nullptr);
    if (c.path == SLOT) {
      ASSERT_EQ(mip_incumbent_set_slots(state->incumbent, 1, nullptr), 0);
    }
    mip_tree_free(env, &t, state);
    state->tree = nullptr;
  }
  env->mip->KEEP_CUTOFF_NODES = 0;
}

// Moving between distant nodes gives the LP of a fresh copy with the
// node's bounds; no node restores the global bounds.
TEST_F(MipSearch, NodeLoadingUndoesTheOldNode) {
  ASSERT_NO_FATAL_FAILURE(load(small_model()));
  ASSERT_NO_FATAL_FAILURE(root());
  ASSERT_EQ(mipdata_packlayout_create(lp), 0);
  ASSERT_EQ(mip_packlayout_build(env, lp, lp->mip->packlayout), 0);
  const char *ct = lp->lpdata->ctype;
  auto packed = [&](std::vector<std::tuple<int, char, double>> changes) {
    int st = 0;
    bdchglist *l = mip_bdchg_new(&st);
    for (auto [j, k, v] : changes) EXPECT_EQ(mip_bdchg_add(l, j, k, 'I', nullptr, v), 0);
    mipnode *n = mip_node_new();
    EXPECT_EQ(mip_node_pack(env, node, lp->mip, ct, nullptr, n, l, nullptr, nullptr, 0), 0);
    mip_bdchg_free(&l);
    return n;
  };
  mipnode *n1 = packed({{0, 'U', 1}, {1, 'L', 2}});
  mipnode *n2 = packed({{2, 'U', 0}, {0, 'L', 1}});
  ASSERT_EQ(mip_node_load_lp(env, node, lp->mip, ct, state->globallb, state->globalub, state->nrows, n1), 0);
  EXPECT_EQ(lp_ub(env, node, 0), 1);
  EXPECT_EQ(lp_lb(env, node, 1), 2);
  ASSERT_EQ(mip_node_load_lp(env, node, lp->mip, ct, state->globallb, state->globalub, state->nrows, n2), 0);
  const std::vector<double> lbs = {1, 0, 0}, ubs = {10, 10, 0};
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(lp_lb(env, node, j), lbs[size_t(j)]) << j;
    EXPECT_EQ(lp_ub(env, node, j), ubs[size_t(j)]) << j;
  }
  // Solved warm, the node LP agrees with a fresh copy of the model.
  ASSERT_EQ(VNTdualopt(env, node), 0);
  double z1 = 0, z2 = 0;
  ASSERT_EQ(VNTgetobjval(env, node, &z1), 0);
  int st = 0;
  VNTLPptr fresh = VNTcloneprob(env, lp, &st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTchgprobtype(env, fresh, 0), 0);
  const int cols[] = {0, 2};
  const char kinds[] = {'L', 'U'};
  const double vals[] = {1, 0};
  ASSERT_EQ(VNTchgbds(env, fresh, 2, cols, kinds, vals), 0);
  ASSERT_EQ(VNTlpopt(env, fresh), 0);
  ASSERT_EQ(VNTgetobjval(env, fresh, &z2), 0);
  EXPECT_NEAR(z1, z2, 1e-9);
  VNTfreeprob(env, &fresh);
  ASSERT_EQ(mip_node_load_lp(env, node, lp->mip, ct, state->globallb, state->globalub, state->nrows, nullptr), 0);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(lp_lb(env, node, j), 0);
    EXPECT_EQ(lp_ub(env, node, j), 10);
  }
  EXPECT_EQ(ctx->bdchg_a->length, 0);
  mip_node_free(env, &n1);
  mip_node_free(env, &n2);
}

// The node limit stops the loop with 105/106 and leaves a tree the next
// call finishes; an allocation failure in the middle of the search returns
// the error with every open node accounted for.
TEST_F(MipSearch, LimitsAndFailuresKeepTheTree) {
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  // A plain tree search: no heuristic or cut settles the model between the
  // nodes.
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FPHEUR, -1), 0);
  std::mt19937 g(4242);
  Milp m = knapsack(g);
  m.obj = {17, 23, 11, 29, 13, 19, 7, 25, 21};
  const double best = brute_force(m);
  ASSERT_NO_FATAL_FAILURE(load(m));
  ASSERT_NO_FATAL_FAILURE(root());
  ctx->nodelim = 3;
  const int st = run();
  EXPECT_TRUE(st == VNTMIP_NODE_LIM_FEAS || st == VNTMIP_NODE_LIM_INFEAS) << st;
  EXPECT_EQ(state->nodes, 3);
  expect_no_node_lost();
  // The next call continues under depth first: the queue is rekeyed.
  ctx->nodelim = 1LL << 60;
  ctx->nodesel = 0;
  EXPECT_EQ(run(), VNTMIP_OPTIMAL);
  EXPECT_EQ(mip_state_tree(state)->nodesel, 0);
  ASSERT_NO_FATAL_FAILURE(check_incumbent(m, best));
  expect_no_node_lost();

  // Tree memory limit.
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TRELIM, 1e-9), 0);
  ASSERT_NO_FATAL_FAILURE(load(m));
  ASSERT_NO_FATAL_FAILURE(root());
  const int mem = run();
  EXPECT_TRUE(mem == 111 || mem == 112) << mem;
  expect_no_node_lost();
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TRELIM, 1e75), 0);

  // Iteration limit.
  ASSERT_NO_FATAL_FAILURE(load(m));
  ASSERT_NO_FATAL_FAILURE(root());
  ctx->lp.itlim = state->itcnt + 1;
  const int it = run();
  EXPECT_TRUE(it == 133 || it == 134) << it;
  expect_no_node_lost();

  int errors = 0, lists = 0;
  for (int64_t k : {5, 20, 60, 150, 400, 800, 1500, 3000}) {
    SCOPED_TRACE(k);
    ASSERT_NO_FATAL_FAILURE(load(m));
    ASSERT_NO_FATAL_FAILURE(root());
    mem_test_fail_at(k);
    const int s = run();
    mem_test_fail_at(0);
    if (s != 0 && s != 101) {
      EXPECT_TRUE(s == 1001 || s == 9012) << s;
      ++errors;
      lists += s == 9012;
    }
    expect_no_node_lost();
  }
  EXPECT_GT(errors, 0);
  // Find an allocation whose failure is a node or list failing to grow in
  // the middle of the search (9012): the held nodes are freed, the error is
  // returned and the open nodes still add up.
  for (int64_t k = 1; k < 3000 && lists == 0; k += 7) {
    ASSERT_NO_FATAL_FAILURE(load(m));
    ASSERT_NO_FATAL_FAILURE(root());
    mem_test_fail_at(k);
    const int s = run();
    mem_test_fail_at(0);
    if (s == 9012) {
      ++lists;
      EXPECT_GT(state->nodes, 0);
      EXPECT_EQ(rootnode, nullptr);
      expect_no_node_lost();
    }
  }
  EXPECT_GT(lists, 0);
}

// Every allocation of a search failing in turn, under the default variable
// selection (strong branching): the search ends with 0, 101, 1001 or 9012,
// and the open-node statistics always equal the nodes still held.
TEST_F(MipSearch, EachFailedAllocationKeepsTheOpenCount) {
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  std::mt19937 g(4242);
  Milp m = knapsack(g);
  m.obj = {17, 23, 11, 29, 13, 19, 7, 25, 21};
  ASSERT_NO_FATAL_FAILURE(load(m));
  ASSERT_NO_FATAL_FAILURE(root());
  mem_test_fail_at(int64_t(1) << 62);
  ASSERT_EQ(run(), VNTMIP_OPTIMAL);
  const int64_t total = mem_test_alloc_count();
  mem_test_fail_at(0);
  ASSERT_GT(total, 0);
  for (int64_t k = 1; k <= total; ++k) {
    SCOPED_TRACE(k);
    ASSERT_NO_FATAL_FAILURE(load(m));
    ASSERT_NO_FATAL_FAILURE(root());
    mem_test_fail_at(k);
    const int s = run();
    mem_test_fail_at(0);
    EXPECT_TRUE(s == 0 || s == 101 || s == 1001 || s == 9012) << s;
    expect_no_node_lost();
  }
}

// MIPLIB models solved by plain branch and bound from the root LP.
class MipSearchMiplib : public MipSearch, public ::testing::WithParamInterface<const char *> {};

TEST_P(MipSearchMiplib, SolvesToTheKnownOptimum) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "MIPLIB data not found";
  const std::string f = dir + "/miplib/" + GetParam() + ".mps";
  if (!std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  int st = 0;
  lp = VNTcreateprob(env, &st, "m");
  ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  ASSERT_NO_FATAL_FAILURE(root());
  ctx->start_time = util_time(env);
  const int st2 = run();
  EXPECT_TRUE(st2 == 101 || st2 == 102) << st2;
  const std::map<std::string, double> known = {{"p0033", 3089}, {"stein27", 18}, {"p0201", 7615}, {"misc03", 3360}};
  ASSERT_TRUE(mip_incumbent_exists(state->incumbent));
  // Within the default relative gap of 1e-4.
  const double opt = known.at(GetParam());
  EXPECT_NEAR(VNTgetobjsen(env, lp) * mip_incumbent_objective(state->incumbent), opt, 1e-4 * std::fabs(opt) + 1e-6);
  // Independent check: the model with the integer columns fixed at the
  // incumbent's values is feasible with the same objective.
  const int n = VNTgetnumcols(env, lp);
  std::vector<double> x(static_cast<size_t>(n));
  ASSERT_EQ(mip_incumbent_copy_x(state->incumbent, x.data(), nullptr), 0);
  VNTLPptr fixed = VNTcloneprob(env, lp, &st);
  ASSERT_EQ(st, 0);
  std::vector<int> cols;
  std::vector<double> vals;
  for (int j = 0; j < n; ++j) {
    if (lp->lpdata->ctype[j] == 'C') continue;
    EXPECT_LE(std::fabs(x[size_t(j)] - std::round(x[size_t(j)])), env->mip->EPINT) << j;
    cols.push_back(j);
    vals.push_back(std::round(x[size_t(j)]));
  }
  const std::string both(cols.size(), 'B');
  ASSERT_EQ(VNTchgbds(env, fixed, int(cols.size()), cols.data(), both.data(), vals.data()), 0);
  ASSERT_EQ(VNTchgprobtype(env, fixed, 0), 0);
  ASSERT_EQ(VNTlpopt(env, fixed), 0);
  ASSERT_EQ(VNTgetstat(env, fixed), VNT_STAT_OPTIMAL);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, fixed, &z), 0);
  EXPECT_NEAR(z, VNTgetobjsen(env, lp) * mip_incumbent_objective(state->incumbent), 1e-6 * (1 + std::fabs(z)));
  VNTfreeprob(env, &fixed);
  expect_no_node_lost();
  // The node log shows the header and the incumbent lines.
  const std::string log = joined(results);
  EXPECT_NE(log.find("Node  Left"), std::string::npos);
  EXPECT_NE(log.find("\n*"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Models, MipSearchMiplib, ::testing::Values("p0033", "stein27", "p0201", "misc03"));


// The next-node choice on crafted held slots: no dive with BTTOL 0, the
// first child at the first dive ends, a jump to the kept sibling under
// depth first, and the end of a dive longer than ten times the columns.
TEST_F(MipSearch, NextNodeChoice) {
  ASSERT_NO_FATAL_FAILURE(load(small_model()));
  ASSERT_NO_FATAL_FAILURE(root());
  ASSERT_EQ(mipdata_packlayout_create(lp), 0);
  ASSERT_EQ(mip_packlayout_build(env, lp, lp->mip->packlayout), 0);
  miptree *t = nullptr;
  ASSERT_EQ(mip_tree_create(env, &t, 0, 1, 1, 128, 1e75), 0);
  state->tree = t;
  auto mk = [&](int64_t seq, double bound) {
    mipnode *n = mip_node_new();
    n->seqnum = seq;
    n->bound = bound;
    mip_stats_node_created(state->stats, n, MIPNODE_NEW);
    return n;
  };
  struct Case {
    const char *name;
    int nodesel;
    double bttol;
    int64_t divelen;
    int32_t nmade;
    int current;      // current index after the choice
    int64_t nodeat0;  // node number in the current slot, -1 none
    int64_t pending;  // nodes given to the tree
  };
  const Case cases[] = {
      {"bttol 0: no dive", 1, 0.0, 0, 2, 0, -1, 3},
      {"first dive ends take the first child", 1, 0.9999, 0, 2, 0, 1, 1},
      {"a dive longer than 10 x columns ends", 1, 0.9999, 31, 2, 0, -1, 3},
      {"depth first jumps to the kept sibling", 0, 0.9999, 0, 0, 0, 7, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    mipworkctx w{};
    w.lp = lp;
    w.nodelp = node;
    w.state = state;
    mip_nodeslots_reset(&w.held, nullptr);
    t->nodesel = c.nodesel;
    ctx->bttol = c.bttol;
    ctx->dive_length = c.divelen;
    ctx->dive_end_count = 0;
    ctx->node_bound = 0;
    if (c.nmade > 0) {
      mip_nodeslots_put(&w.held, MIP_HELD_A_CHILD1, mk(1, 0));
      mip_nodeslots_put(&w.held, MIP_HELD_A_CHILD2, mk(2, 0));
    }
    mip_nodeslots_put(&w.held, MIP_HELD_B, mk(7, 0));
    ASSERT_EQ(mip_choose_next_node(env, &w, c.nmade, 1, 0), 0);
    EXPECT_EQ(w.held.current, c.current);
    mipnode *cur = mip_nodeslots_current(&w.held);
    EXPECT_EQ(cur ? cur->seqnum : -1, c.nodeat0);
    EXPECT_EQ(t->npending, c.pending);
    if (c.nodeat0 < 0) {
      EXPECT_EQ(ctx->dive_length, 0);
    }
    ASSERT_EQ(mip_tree_pending_flush(env, state, t), 0);
    for (int i = 0; i < MIP_HELD_SLOTS; ++i) {
      mipnode *n = mip_nodeslots_take(&w.held, i);
      mip_node_done(env, state, &n, MIPNODE_DISCARDED);
    }
    mip_tree_prune(env, t, state, -1e75);
    EXPECT_EQ(state->stats->open, 1);  // the root
  }
}

// The stop test decides in a fixed order when several conditions hold at
// once: a user stop, then a closed gap, then the solution limits, the
// iteration limit, the node limits and the tree memory.
TEST_F(MipSearch, StopTestOrder) {
  struct Case {
    const char *name;
    int incumbent;  // 0 none, 1 far from the bound, 2 at the root bound
    bool terminate;
    int64_t solutions, intsollim, polishsol;
    bool itlim;     // the iteration limit is reached
    int64_t nodes, nodelim, polishnode;
    bool memory;    // the tree is over its memory limit
    int expect;
  };
  const int64_t off = 9223372036800000000LL;
  const Case cases[] = {
      {"nothing reached", 1, false, 1, off, off, false, 3, off, off, false, 0},
      {"a user stop comes first", 0, true, 0, off, off, true, 10, 10, off, true, 114},
      {"a closed gap beats every limit", 2, false, 5, 5, off, true, 10, 10, off, true, 101},
      {"solution limit before the iteration limit", 1, false, 2, 2, off, true, 10, 10, off, false, 104},
      {"polishing after solutions", 1, false, 3, off, 3, false, 0, off, off, false, 104},
      {"iteration limit before the node limit", 0, false, 0, off, off, true, 10, 10, off, true, 134},
      {"iteration limit with a solution", 1, false, 1, off, off, true, 10, 10, off, false, 133},
      {"node limit without a solution", 0, false, 0, off, off, false, 10, 10, off, true, 106},
      {"node limit with a solution", 1, false, 1, off, off, false, 10, 10, off, true, 105},
      {"polishing after nodes needs a solution", 0, false, 0, off, off, false, 5, off, 5, false, 0},
      {"polishing after nodes", 1, false, 1, off, off, false, 5, off, 5, false, 105},
      {"tree memory without a solution", 0, false, 0, off, off, false, 0, off, off, true, 112},
      {"tree memory with a solution", 1, false, 1, off, off, false, 0, off, off, true, 111},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(load(small_model()));
    ASSERT_NO_FATAL_FAILURE(root());
    ASSERT_LT(state->rootobj, -2.0);  // a fractional root well below the far incumbent
    if (c.incumbent) {
      const double z = c.incumbent == 2 ? state->rootobj : -1.0;
      ASSERT_EQ(mip_incumbent_record_value(state->incumbent, env, 0, 0, 1, 1, z, 0, 0, nullptr), 0);
    }
    state->stats->incumbents = c.solutions;
    ctx->intsollim = c.intsollim;
    env->mip->POLISHAFTERINTSOL = c.polishsol;
    env->mip->POLISHAFTERNODE = c.polishnode;
    ctx->nodelim = c.nodelim;
    state->nodes = c.nodes;
    // Reached: the state's iterations so far make the limit.
    ctx->lp.itlim = c.itlim ? state->itcnt : off;
    miptree *t = mip_state_tree(state);
    if (!t) {
      ASSERT_EQ(mip_tree_create(env, &t, 0, 1, 1, 128, 1e75), 0);
      state->tree = t;
    }
    t->treememlimit = c.memory ? -1.0 : 1e75;
    int flag = c.terminate ? 1 : 0;
    ASSERT_EQ(VNTsetterminate(env, &flag), 0);
    mipworkctx w{};
    w.lp = lp;
    w.nodelp = node;
    w.state = state;
    w.nodestart = 0;
    EXPECT_EQ(mip_search_stop_test(env, &w), c.expect);
    ASSERT_EQ(VNTsetterminate(env, nullptr), 0);
    env->mip->POLISHAFTERINTSOL = off;
    env->mip->POLISHAFTERNODE = off;
  }
}

// A node whose bound is at the cutoff is dropped without an LP.
TEST_F(MipSearch, NodeAtTheCutoffIsDroppedWithoutAnLp) {
  ASSERT_NO_FATAL_FAILURE(load(small_model()));
  ASSERT_NO_FATAL_FAILURE(root());
  ASSERT_EQ(mip_incumbent_record_value(state->incumbent, env, 0, 0, 1, 1, -30.0, 0, 0, nullptr), 0);
  rootnode->bound = mip_cutoff(state->incumbent);
  const int64_t its = state->itcnt;
  const int st = run();
  EXPECT_TRUE(st == 0 || st == VNTMIP_OPTIMAL || st == VNTMIP_OPTIMAL_TOL) << st;
  EXPECT_EQ(state->itcnt, its);
  EXPECT_EQ(state->nodes, 0);
  EXPECT_EQ(rootnode, nullptr);
  expect_no_node_lost();
}


// Branch observations: distances of up and down branches with and without
// a shift, the cut-off child measured past the cutoff, the estimated
// change of an infeasible child before any incumbent.
TEST_F(MipSearch, BranchObservations) {
  ASSERT_NO_FATAL_FAILURE(load(small_model()));
  ASSERT_NO_FATAL_FAILURE(root());
  pseudocosts *pc = static_cast<pseudocosts *>(state->pseudocosts);
  const double ad = mipbr_pseudocost_avg_down(pc), au = mipbr_pseudocost_avg_up(pc);
  struct Case {
    int outcome;
    char kind;
    double b, c, x, s, z;
    int32_t col;
    double change, dist;
    int estimated;
  };
  const Case cases[] = {
      {4, 'U', 5.0, 7.0, 2.25, -2, 1e75, 3, 2.0, 0.75, 0},
      {4, 'D', 5.0, 6.0, 2.25, -2, 1e75, 3, 1.0, -0.25, 0},
      {4, 'U', 5.0, 7.0, 2.25, 1.0, 1e75, 3, 2.0, 1.75, 0},
      {2, 'D', 5.0, 6.0, 2.25, -2, 8.0, 3, 8.0 + 1e-10 + 8e-10 - 5.0, -0.25, 0},
      {1, 'U', 5.0, 9.0, 2.25, -2, 1e75, 3, (au * 0.75 + 0.1) * 20, 0.75, 1},
      {1, 'D', 5.0, 9.0, 2.25, -2, 1e75, 3, (-ad * -0.25 + 0.1) * 20, -0.25, 1},
      {4, 'L', 5.0, 6.0, 0.5, -2, 1e75, -1, 1.0, -0.5, 0},
      {3, 'U', 5.0, 6.0, 2.25, -2, 1e75, -1, -1.0, 0.0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + " outcome " + std::to_string(c.outcome));
    mipbrobs o;
    mip_branch_observation(pc, c.outcome, c.kind, 3, c.b, c.c, c.x, c.s, c.z, &o);
    EXPECT_EQ(o.col, c.col);
    EXPECT_NEAR(o.change, c.change, 1e-12);
    EXPECT_NEAR(o.dist, c.dist, 1e-12);
    EXPECT_EQ(o.estimated, c.estimated);
  }
}

}  // namespace

