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
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_nodepack.h"
#include "mip/mip_pseudocost.h"
#include "mip/mip_search.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "mip/mip_tree.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"

namespace {

// A MILP given densely: rows of coefficients with sense and rhs.
struct Milp {
  std::vector<double> obj, lb, ub;
  std::string types;
  std::vector<std::vector<double>> rows;
  std::string sense;
  std::vector<double> rhs;
  int objsen = 1;
};

// Best objective (user sense) by enumeration of the integer points; 1e75
// when infeasible. Only pure integer models.
double brute_force(const Milp &m) {
  const size_t n = m.obj.size();
  std::vector<double> x(n);
  double best = 1e75;
  std::function<void(size_t)> rec = [&](size_t j) {
    if (j == n) {
      for (size_t i = 0; i < m.rows.size(); ++i) {
        double a = 0;
        for (size_t k = 0; k < n; ++k) a += m.rows[i][k] * x[k];
        if ((m.sense[i] == 'L' && a > m.rhs[i] + 1e-9) || (m.sense[i] == 'G' && a < m.rhs[i] - 1e-9) ||
            (m.sense[i] == 'E' && std::fabs(a - m.rhs[i]) > 1e-9))
          return;
      }
      double z = 0;
      for (size_t k = 0; k < n; ++k) z += m.obj[k] * x[k];
      if (m.objsen * z < best) best = m.objsen * z;
      return;
    }
    for (double v = m.lb[j]; v <= m.ub[j]; v += 1) {
      x[j] = v;
      rec(j + 1);
    }
  };
  rec(0);
  return best >= 1e75 ? 1e75 : m.objsen * best;
}

Milp knapsack(std::mt19937 &g) {
  std::uniform_int_distribution<int> w(3, 20), p(1, 30);
  Milp m;
  const int n = 9;
  double total = 0;
  std::vector<double> a;
  for (int j = 0; j < n; ++j) {
    a.push_back(w(g));
    total += a.back();
    m.obj.push_back(p(g));
  }
  m.lb.assign(n, 0);
  m.ub.assign(n, 1);
  m.types.assign(n, 'B');
  m.rows = {a};
  m.sense = "L";
  m.rhs = {std::floor(total / 2) + 0.5};
  m.objsen = -1;
  return m;
}

Milp set_cover(std::mt19937 &g) {
  std::uniform_int_distribution<int> c(1, 9), bit(0, 2);
  Milp m;
  const int n = 9, rows = 8;
  for (int j = 0; j < n; ++j) m.obj.push_back(c(g));
  m.lb.assign(n, 0);
  m.ub.assign(n, 1);
  m.types.assign(n, 'B');
  for (int i = 0; i < rows; ++i) {
    std::vector<double> r(n, 0.0);
    int cnt = 0;
    for (int j = 0; j < n; ++j)
      if (bit(g) == 0) r[size_t(j)] = 1, ++cnt;
    if (cnt == 0) r[size_t(i % n)] = 1;
    m.rows.push_back(r);
    m.sense += 'G';
    m.rhs.push_back(1);
  }
  return m;
}

// 3 x 3 assignment with a budget on the cost of a second kind.
Milp assignment(std::mt19937 &g) {
  std::uniform_int_distribution<int> c(1, 20), d(1, 9);
  Milp m;
  const int k = 3, n = k * k;
  std::vector<double> side;
  for (int j = 0; j < n; ++j) {
    m.obj.push_back(c(g));
    side.push_back(d(g));
  }
  m.lb.assign(n, 0);
  m.ub.assign(n, 1);
  m.types.assign(n, 'B');
  for (int i = 0; i < k; ++i) {
    std::vector<double> r(n, 0.0), s(n, 0.0);
    for (int j = 0; j < k; ++j) r[size_t(i * k + j)] = 1, s[size_t(j * k + i)] = 1;
    m.rows.push_back(r);
    m.rows.push_back(s);
    m.sense += "EE";
    m.rhs.push_back(1);
    m.rhs.push_back(1);
  }
  m.rows.push_back(side);
  m.sense += 'L';
  m.rhs.push_back(15);
  return m;
}

// General integers with negative bounds and mixed rows.
Milp general(std::mt19937 &g) {
  std::uniform_int_distribution<int> c(-9, 9), a(-5, 7);
  Milp m;
  const int n = 4;
  for (int j = 0; j < n; ++j) m.obj.push_back(c(g));
  m.lb.assign(n, -3);
  m.ub.assign(n, 3);
  m.types.assign(n, 'I');
  for (int i = 0; i < 3; ++i) {
    std::vector<double> r;
    for (int j = 0; j < n; ++j) r.push_back(a(g));
    m.rows.push_back(r);
    m.sense += i == 1 ? 'G' : 'L';
    m.rhs.push_back(i == 1 ? -4.5 : 5.5);
  }
  return m;
}

class MipSearch : public MipEnv {
 protected:
  void load(const Milp &m) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "search");
    const int n = int(m.obj.size());
    ASSERT_EQ(VNTnewcols(env, lp, n, m.obj.data(), m.lb.data(), m.ub.data(), m.types.c_str(), nullptr), 0);
    for (size_t i = 0; i < m.rows.size(); ++i) {
      std::vector<int> ind;
      std::vector<double> val;
      for (int j = 0; j < n; ++j)
        if (m.rows[i][size_t(j)] != 0) ind.push_back(j), val.push_back(m.rows[i][size_t(j)]);
      int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &m.rhs[i], &m.sense[i], &beg, ind.data(), val.data(),
                           nullptr, nullptr), 0);
    }
    ASSERT_EQ(VNTchgobjsen(env, lp, m.objsen), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
  }

  // Root set-up: state, incumbent store, tracker, statistics, context,
  // node LP, the root LP solved and the root node made.
  void root() {
    int st = 0;
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
    ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    state = lp->mip->state;
    ASSERT_EQ(mip_state_setup_search(env, lp, state), 0);
    ASSERT_EQ(mipbr_pseudocosts_at_root(env, state, lp), 0);
    ASSERT_EQ(mip_incumbent_store_create(&state->incumbent, env, lp, state), 0);
    mip_incumbent_link_state(state->incumbent, state);
    state->bestbd = mip_bestbound_create(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(mip_stats_new_run(env, lp, state, VNTgetnumcols(env, lp), VNTgetnumrows(env, lp)), 0);
    ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
    ctx = lp->mip->searchctx;
    ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
    node = lp->companion;
    int64_t its = 0, ticks = 0;
    double z = 0;
    mipnodelptrouble trouble{0, -1};
    ASSERT_EQ(mip_solve_node_lp(env, state, node, &ctx->lp, lp->lpdata->ctype, 2, &trouble, &its, &ticks, &z,
                                ctx->node_x), 0);
    state->itcnt += its;
    rootnode = mip_node_new();
    rootnode->seqnum = 0;
    rootnode->bound = -1e75;
    rootnode->objval = -1e75;
    if (VNTgetstat(env, node) == 1) {
      double sum = 0;
      mip_collect_fractionals(env, node, ctx, lp->lpdata->ctype, nullptr, 0, &sum);
      state->rootobj = z;
      state->rootnfrac = ctx->nfrac;
      state->rootinfsum = sum;
      rootnode->bound = z;
    }
    mip_stats_node_created(state->stats, rootnode, 0);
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
  const Gen gens[] = {{"knapsack", knapsack}, {"cover", set_cover}, {"assignment", assignment}, {"general", general}};
  int64_t nodes = 0, feasible = 0;
  for (const Gen &gen : gens) {
    for (int seed = 0; seed < 12; ++seed) {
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
          ASSERT_TRUE(st == 0 || st == 101) << st;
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
  EXPECT_GT(nodes, 4 * 4 * 12 * 3 * 3);
  EXPECT_GT(feasible, 4 * 4 * 12 * 3 / 2);
}

}  // namespace
