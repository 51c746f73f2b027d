// Root extraction of cliques: the knapsack cliques of one row and the
// sources of the extraction (set-partitioning rows, knapsack rows with
// heavy items fixed, SOS sets, indicator bounds, the literal limit).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "cuts/cut_part.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_separate.h"
#include "cuts/cut_ws_testutil.h"
#include "mip/mip_sos.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_cliquecuts.h"
#include "struct_testutil.h"

namespace {

using structtest::Model;

// The cliques of a table as sorted literal lists with their tags.
struct Clique {
  std::vector<int32_t> lits;
  int32_t tag;
  bool operator==(const Clique &o) const { return lits == o.lits && tag == o.tag; }
};

std::vector<Clique> cliques_of(const cliquetable *t) {
  std::vector<Clique> out;
  for (int32_t k = 0; k < t->nclq; ++k) {
    if (t->size[k] == 0) continue;
    Clique c{std::vector<int32_t>(t->members[k], t->members[k] + t->size[k]), t->tag[k]};
    std::sort(c.lits.begin(), c.lits.end());
    out.push_back(c);
  }
  return out;
}

class KnapsackCliques : public ::testing::Test {
 protected:
  void TearDown() override { mippre_free_clique_table(&t, nullptr); }
  std::vector<Clique> run(std::vector<double> w, std::vector<int32_t> compl_, double cap, int64_t limit = 1000000) {
    mippre_free_clique_table(&t, nullptr);
    EXPECT_EQ(mippre_create_clique_table(&t, 8, nullptr), 0);
    std::vector<int32_t> cols;
    for (size_t k = 0; k < w.size(); ++k) cols.push_back(int32_t(k));
    if (compl_.empty()) compl_.assign(w.size(), 0);
    EXPECT_EQ(cut_knapsack_cliques(t, int32_t(w.size()), cols.data(), w.data(), compl_.data(), limit, cap, nullptr),
              0);
    return cliques_of(t);
  }
  cliquetable *t = nullptr;
};

TEST_F(KnapsackCliques, TailAndLighterItems) {
  struct Case {
    const char *what;
    std::vector<double> w;
    std::vector<int32_t> compl_;
    double cap;
    std::vector<Clique> expect;
  };
  const Case cases[] = {
      {"3x1 + 3x2 + 3x3 <= 5: one clique", {3, 3, 3}, {}, 5, {{{1, 2, 3}, CLQ_TAG_KNAPSACK}}},
      {"3x1 + 3x2 + x3 <= 5: the tail alone", {3, 3, 1}, {}, 5, {{{1, 2}, CLQ_TAG_KNAPSACK}}},
      {"no two items conflict", {1, 2, 2}, {}, 5, {}},
      {"each item fills the capacity: tag 0", {5, 5}, {}, 5, {{{1, 2}, CLQ_TAG_ROW}}},
      // Tail pairs must exceed cap + 9.999999999999999e-6; a lighter item
      // conflicts when its sum reaches it.
      {"0.5x1 + 0.5x2 + x3 <= 1", {0.5, 0.5, 1}, {}, 1, {{{2, 3}, CLQ_TAG_KNAPSACK}, {{1, 3}, CLQ_TAG_KNAPSACK}}},
      {"within the tolerance no conflict", {0.5, 0.500005}, {}, 1, {}},
      {"complemented item", {4, 4, 1}, {0, 1, 0}, 5, {{{-2, 1}, CLQ_TAG_KNAPSACK}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Clique> got = run(c.w, c.compl_, c.cap);
    std::vector<Clique> want = c.expect;
    auto less = [](const Clique &a, const Clique &b) { return a.lits < b.lits; };
    std::sort(got.begin(), got.end(), less);
    std::sort(want.begin(), want.end(), less);
    EXPECT_EQ(got, want);
  }
}

TEST_F(KnapsackCliques, LiteralLimitStopsTheLighterItems) {
  // 1, 2, 3, 4 with capacity 4: the tail {2, 3, 4}, then {1, 4} (1 + 3
  // does not reach 4 + 9.999999999999999e-6).
  EXPECT_EQ(run({1, 2, 3, 4}, {}, 4).size(), 2u);
  // Once the table holds the limit, only the tail is entered.
  EXPECT_EQ(run({1, 2, 3, 4}, {}, 4, 3).size(), 1u);
  EXPECT_EQ(cut_clique_literal_limit(10, 50, 1.0), 2 * 10 + 100 + 50);
  EXPECT_EQ(cut_clique_literal_limit(10, 50, 1e300), 9223372036800000000LL);
}

class RowCliques : public structtest::StructEnv {
 protected:
  // A fresh table filled from the rows, SOS sets and the given indicators.
  std::vector<Clique> extract(const Model &m, const std::vector<cliqueindicator> &ind = {}) {
    build(m, false);
    auto **slot = reinterpret_cast<cliquetable **>(&s->cliques);
    mippre_free_clique_table(slot, env_clock(env));
    EXPECT_EQ(mippre_create_clique_table(slot, s->ncols, env_clock(env)), 0);
    EXPECT_EQ(cut_find_row_cliques(env, lp, s, nullptr, lp->lpdata->sos, ind.empty() ? nullptr : ind.data(),
                                   int32_t(ind.size())),
              0);
    return cliques_of(static_cast<cliquetable *>(s->cliques));
  }
};

TEST_F(RowCliques, SourcesOfTheExtraction) {
  struct Case {
    const char *what;
    Model m;
    std::vector<Clique> expect;
  };
  const Case cases[] = {
      {"x1 + x2 + x3 = 1: set partitioning", {"BBB", {}, {}, {}, {{{{0, 1}, {1, 1}, {2, 1}}, 'E', 1}}},
       {{{1, 2, 3}, CLQ_TAG_EQUALITY}}},
      {"x1 - x2 = 0: set partitioning", {"BB", {}, {}, {}, {{{{0, 1}, {1, -1}}, 'E', 0}}},
       {{{-2, 1}, CLQ_TAG_EQUALITY}}},
      {"3x1 + 3x2 + 3x3 >= -5 negated is no knapsack", {"BBB", {}, {}, {}, {{{{0, 3}, {1, 3}, {2, 3}}, 'G', -5}}},
       {}},
      {"-3x1 - 3x2 - 3x3 >= -5", {"BBB", {}, {}, {}, {{{{0, -3}, {1, -3}, {2, -3}}, 'G', -5}}},
       {{{1, 2, 3}, CLQ_TAG_KNAPSACK}}},
      {"continuous column at its bound", {"BBC", {}, {}, {}, {{{{0, 1}, {1, 1}, {2, 1}}, 'L', 1}}},
       {{{1, 2}, CLQ_TAG_ROW}}},
      {"SOS1 over binaries", {"BBBC", {}, {}, {}, {}, {{0, 1, 2, 3}}}, {{{1, 2, 3}, CLQ_TAG_ROW}}},
      {"SOS1 with one binary", {"BCC", {}, {}, {}, {}, {{0, 1, 2}}}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(extract(c.m), c.expect);
  }
}

TEST_F(RowCliques, HeavyItemIsFixedAndPurged) {
  Model m{"BBB", {}, {}, {}, {{{{0, 7}, {1, 3}, {2, 3}}, 'L', 5}}};
  const std::vector<Clique> got = extract(m);
  EXPECT_EQ(s->globalub[0], 0.0);
  for (const Clique &c : got) EXPECT_EQ(std::count(c.lits.begin(), c.lits.end(), 1), 0);
  EXPECT_NE(std::find(got.begin(), got.end(), Clique{{2, 3}, CLQ_TAG_KNAPSACK}), got.end());
}

TEST_F(RowCliques, IndicatorBounds) {
  // Columns z1, z2, z3 binary, x integer in [0, 10].
  const Model m{"BBBI", {}, {}, {}, {}};
  struct Case {
    const char *what;
    std::vector<cliqueindicator> ind;
    std::vector<Clique> expect;
  };
  const Case cases[] = {
      {"z1 -> x <= 3, z2 -> x >= 5", {{1, 3, 'L', 3}, {2, 3, 'G', 5}}, {{{1, 2}, CLQ_TAG_ROW}}},
      {"z1 -> x <= 3, z2 -> x >= 3", {{1, 3, 'L', 3}, {2, 3, 'G', 3}}, {}},
      {"not z1 -> x <= 3, z2 -> x >= 5", {{-1, 3, 'L', 3}, {2, 3, 'G', 5}}, {{{-1, 2}, CLQ_TAG_ROW}}},
      // The place-0 clique of the first 1 and the 2, then the pair of the
      // second 1 and the 2 from the walk over the bounds.
      {"x = 1, x = 1, x = 2",
       {{1, 3, 'E', 1}, {2, 3, 'E', 1}, {3, 3, 'E', 2}},
       {{{1, 3}, CLQ_TAG_ROW}, {{2, 3}, CLQ_TAG_ROW}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(extract(m, c.ind), c.expect);
  }
}

TEST_F(RowCliques, LiteralLimitEndsRowsButNotThePurge) {
  // 60 binaries and the factor 0: the limit is 2 x 60 + 100 = 220 literals.
  // Row 0 fixes x0 (weight 7 > 5) and gives a clique of 3; each further row
  // is a set-partitioning row of 60. Before the fifth of them the table
  // holds 243 literals, so it is not examined; the purge still takes x0 out.
  ASSERT_EQ(VNTsetdblparam(env, PRM_CLIQUE_CAP_FACTOR, 0.0), 0);
  Model m{std::string(60, 'B'), {}, {}, {}, {}};
  m.rows.push_back({{{0, 7}, {1, 3}, {2, 3}}, 'L', 5});
  structtest::Row part{{}, 'E', 1};
  for (int j = 0; j < 60; ++j) part.terms.push_back({j, 1});
  for (int k = 0; k < 5; ++k) m.rows.push_back(part);
  const std::vector<Clique> got = extract(m);
  ASSERT_EQ(got.size(), 5u);
  for (const Clique &c : got) EXPECT_EQ(std::count(c.lits.begin(), c.lits.end(), 1), 0);
  EXPECT_EQ(got[1].lits.size(), 59u);
}

// Random packing, covering and general integer models with a ranged row:
// every clique the root enters and every clique cut separated at a random
// point holds at every integer point that satisfies the rows.
class CliqueValidity : public structtest::StructEnv {
 protected:
  void TearDown() override {
    if (pool) cut_pool_free(&pool, nullptr);
    StructEnv::TearDown();
  }
  cutpool *pool = nullptr;
};

struct RandomModel {
  Model m;
  WsModel ws;
  int ranged = -1;  // row index of the ranged row
  double range = 0;
};

RandomModel random_clique_model(std::mt19937 &g, int kind) {
  std::uniform_int_distribution<int> coin(0, 2), coef(1, 4), ncol(4, 7), nrow(3, 6);
  RandomModel r;
  const int n = ncol(g);
  r.m.ctype.assign(size_t(n), 'B');
  if (kind == 2) r.m.ctype[size_t(n - 1)] = 'I';
  r.m.lb.assign(size_t(n), 0.0);
  r.m.ub.assign(size_t(n), 1.0);
  if (kind == 2) r.m.ub[size_t(n - 1)] = 3.0;
  const int rows = nrow(g);
  for (int i = 0; i < rows; ++i) {
    structtest::Row row{{}, 'L', 1};
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      if (coin(g) != 0 && !(j == n - 1 && row.terms.size() < 2)) continue;
      const double a = kind == 0 && i % 2 == 0 ? 1.0 : double(coef(g)) * (kind == 2 && coin(g) == 0 ? -1 : 1);
      row.terms.push_back({j, a});
      sum += std::fabs(a);
    }
    if (kind == 0) {
      row.sense = i % 2 == 0 ? 'L' : 'L', row.rhs = i % 2 == 0 ? 1 : std::floor(sum / 2);
    } else if (kind == 1) {
      row.sense = i == 0 ? 'E' : 'G', row.rhs = 1;
      if (i == 0)
        for (auto &t : row.terms) t.second = 1;
    } else {
      row.sense = "LGE"[coin(g)], row.rhs = std::floor(sum / 2);
    }
    r.m.rows.push_back(row);
  }
  structtest::Row rr{{}, 'R', 1};
  for (int j = 0; j < n; ++j) rr.terms.push_back({j, double(1 + j % 2)});
  r.ranged = int(r.m.rows.size());
  r.range = 2;
  r.m.rows.push_back(rr);
  r.ws.ctype = r.m.ctype;
  r.ws.lb = r.m.lb;
  r.ws.ub = r.m.ub;
  for (const structtest::Row &row : r.m.rows) {
    WsRow w;
    w.a.assign(size_t(n), 0.0);
    for (auto [j, a] : row.terms) w.a[size_t(j)] += a;
    w.sense = row.sense;
    w.rhs = row.rhs;
    w.range = &row - r.m.rows.data() == r.ranged ? r.range : 0;
    r.ws.rows.push_back(w);
  }
  return r;
}


struct StoredCutRow {
  std::vector<std::pair<int32_t, double>> coef;
  double rhs = 0;
};

double literal_sum(const int32_t *lits, int32_t len, const std::vector<double> &x) {
  double v = 0;
  for (int32_t q = 0; q < len; ++q) v += lits[q] > 0 ? x[size_t(lits[q] - 1)] : 1.0 - x[size_t(-lits[q] - 1)];
  return v;
}

TEST_F(CliqueValidity, CliquesAndCutsHoldAtEveryIntegerPoint) {
  std::mt19937 g(1912);
  std::uniform_int_distribution<int> quarter(0, 4);
  int64_t cliques = 0, cuts = 0;
  for (int rep = 0; rep < 300; ++rep) {
    SCOPED_TRACE(rep);
    const RandomModel r = random_clique_model(g, rep % 3);
    build(r.m, false);
    const int ri = r.ranged;
    ASSERT_EQ(VNTchgrngval(env, lp, 1, &ri, &r.range), 0);
    setup(true);
    const auto *t = static_cast<const cliquetable *>(s->cliques);
    ASSERT_NE(t, nullptr);
    if (s->globalinfeasible) continue;
    for (int32_t k = 0; k < t->nclq; ++k) {
      if (t->size[k] == 0) continue;
      ++cliques;
      for_each_integer_point(r.ws, [&](const std::vector<double> &x) {
        EXPECT_LE(literal_sum(t->members[k], t->size[k], x), 1.0 + 1e-9) << "clique " << k;
      });
    }
    // Clique cuts at a random point.
    std::vector<double> x(size_t(r.ws.n()));
    for (int j = 0; j < r.ws.n(); ++j) x[size_t(j)] = r.ws.ub[size_t(j)] * double(quarter(g)) / 4.0;
    WsHolder h;
    h.load(r.ws, x);
    if (pool) cut_pool_free(&pool, nullptr);
    ASSERT_EQ(cut_pool_create(env, 0, 0, &pool), 0);
    const cutsepctx c{env, lp, nullptr, s, nullptr, h.ws, pool, 0, 1, 3, 0, CUTSEP_CLIQUE, h.ws->x};
    int32_t added = 0;
    int64_t nz = 0;
    ASSERT_EQ(cut_separate_cliques(c, 50, 100000, &added, &nz), 0);
    cutpoolpart *p = cut_pool_part_of_thread(pool, 0);
    for (int32_t k = 0; k < p->count; ++k) {
      int type = 0;
      int32_t gen = 0, len = 0;
      double rhs = 0;
      char sense = 0;
      std::vector<int32_t> ind(size_t(r.ws.n()) + 1);
      std::vector<double> val(size_t(r.ws.n()) + 1);
      ASSERT_EQ(cut_pool_part_get_cut(p, k, &type, &gen, &len, &rhs, &sense, ind.data(), val.data()), 0);
      EXPECT_EQ(type, 3);
      ++cuts;
      double viol = -rhs;
      for (int32_t q = 0; q < len; ++q) viol += val[size_t(q)] * x[size_t(ind[size_t(q)])];
      EXPECT_GT(viol, 0.0);
      for_each_integer_point(r.ws, [&](const std::vector<double> &pt) {
        double act = 0;
        for (int32_t q = 0; q < len; ++q) act += val[size_t(q)] * pt[size_t(ind[size_t(q)])];
        EXPECT_LE(act, rhs + 1e-9) << "cut " << k;
      });
    }
  }
  EXPECT_GT(cliques, 50);
  EXPECT_GT(cuts, 10);
}

// The clique separator on hand-made tables over six binaries without rows.
class CliqueSeparator : public structtest::StructEnv {
 protected:
  void TearDown() override {
    if (pool) cut_pool_free(&pool, nullptr);
    StructEnv::TearDown();
  }
  // A table of the given cliques, the workspace at x (bounds [lb, ub]).
  void prepare(const std::vector<std::vector<int32_t>> &cl, const std::vector<double> &x,
               const std::vector<double> &ub = {}) {
    Model m{"BBBBBB", {}, {}, {}, {}};
    build(m, false);
    auto **slot = reinterpret_cast<cliquetable **>(&s->cliques);
    mippre_free_clique_table(slot, env_clock(env));
    ASSERT_EQ(mippre_create_clique_table(slot, 6, env_clock(env)), 0);
    for (const auto &c : cl) {
      int32_t pos = 0;
      ASSERT_EQ(mippre_add_clique(*slot, int32_t(c.size()), c.data(), CLQ_TAG_ROW, &pos, env_clock(env)), 0);
    }
    std::vector<double> lb(6, 0.0), u = ub.empty() ? std::vector<double>(6, 1.0) : ub;
    ASSERT_EQ(mippre_purge_clique_table(*slot, lb.data(), u.data(), env_clock(env)), 0);
    s->cutsw[CUTSW_CLIQUES] = 2;
    WsModel md{"BBBBBB", lb, u, {}};
    h.load(md, x);
  }
  std::vector<StoredCutRow> separate(int32_t cap = 50) {
    if (pool) cut_pool_free(&pool, nullptr);
    EXPECT_EQ(cut_pool_create(env, 0, 0, &pool), 0);
    const cutsepctx c{env, lp, nullptr, s, nullptr, h.ws, pool, 0, 1, 3, 0, CUTSEP_CLIQUE, h.ws->x};
    int32_t added = 0;
    int64_t nz = 0;
    EXPECT_EQ(cut_separate_cliques(c, cap, 100000, &added, &nz), 0);
    cutpoolpart *p = cut_pool_part_of_thread(pool, 0);
    std::vector<StoredCutRow> out;
    for (int32_t k = 0; k < p->count; ++k) {
      StoredCutRow r;
      int type = 0;
      int32_t gen = 0, len = 0;
      char sense = 0;
      std::vector<int32_t> ind(7);
      std::vector<double> val(7);
      EXPECT_EQ(cut_pool_part_get_cut(p, k, &type, &gen, &len, &r.rhs, &sense, ind.data(), val.data()), 0);
      for (int32_t q = 0; q < len; ++q) r.coef.push_back({ind[size_t(q)], val[size_t(q)]});
      std::sort(r.coef.begin(), r.coef.end());
      out.push_back(r);
    }
    EXPECT_EQ(int32_t(out.size()), added);
    return out;
  }
  WsHolder h;
  cutpool *pool = nullptr;
};

TEST_F(CliqueSeparator, CutsOfTheTable) {
  // {x1 at 1, x2 at 0, x3 at 0} violated at (1, 0.4, 0.4): x1 - x2 - x3 <= -1.
  prepare({{1, -2, -3}}, {1, 0.4, 0.4, 0, 0, 0});
  std::vector<StoredCutRow> cuts = separate();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].rhs, -1.0);
  EXPECT_EQ(cuts[0].coef, (std::vector<std::pair<int32_t, double>>{{0, 1.0}, {1, -1.0}, {2, -1.0}}));
  // Found in phase 1 and again from its literals in phase 2: one cut.
  prepare({{1, 2, 3}}, {0.5, 0.5, 0.5, 0, 0, 0});
  EXPECT_EQ(separate().size(), 1u);
  // A cut budget of 0 adds nothing; nothing above 0.1 gives no candidate.
  EXPECT_EQ(separate(0).size(), 0u);
  prepare({{1, 2, 3}}, {0.05, 0.05, 0.05, 1, 1, 1});
  EXPECT_EQ(separate().size(), 0u);
}

TEST_F(CliqueSeparator, ExtensionSkipsFixedColumnsAndKeepsTheGenerator) {
  // x1..x4 pairwise in cliques; x4 fixed at 0 stays out of the cut.
  const std::vector<std::vector<int32_t>> cl = {{1, 2, 3}, {1, 4}, {2, 4}, {3, 4}};
  prepare(cl, {0.5, 0.5, 0.5, 0, 0, 0}, {1, 1, 1, 0, 1, 1});
  util_set_seed(env, 77);
  std::vector<StoredCutRow> cuts = separate();
  EXPECT_EQ(util_get_seed(env), 77u);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef.size(), 3u);
  // Free x4 joins the final extension: x1 + x2 + x3 + x4 <= 1, the same on
  // a second run.
  prepare(cl, {0.5, 0.5, 0.5, 0, 0, 0});
  cuts = separate();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef.size(), 4u);
  EXPECT_EQ(separate().front().coef, cuts[0].coef);
}


TEST_F(CliqueSeparator, GrowthFromLiteralsDrawsFromItsOwnSeed) {
  // x1 with the triangles {x1, x2, x3} and {x1, x4, x5}, all at 0.45: no
  // clique of the table is near tight, so only the growth from x1 finds a
  // cut (one allowed); the shuffle of its candidates x2..x5 (drawn from
  // hidden 1124 + 2133) decides which triangle.
  const std::vector<std::vector<int32_t>> cl = {{1, 2}, {1, 3}, {2, 3}, {1, 4}, {1, 5}, {4, 5}};
  const std::vector<double> x = {0.45, 0.45, 0.45, 0.45, 0.45, 0};
  std::vector<std::vector<int32_t>> seen;
  for (int seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE(seed);
    ASSERT_EQ(VNTsetintparam(env, PRM_RANDOM_SEED, seed), 0);
    // The triangle the draws pick: candidates in the order of x1's cliques.
    util_set_seed(env, uint64_t(seed) + 2133u);
    std::vector<int32_t> w = {1, 2, 3, 4, 5};
    for (int32_t i = 4; i > 1; --i) std::swap(w[size_t(i)], w[size_t(1 + util_random_int(env) % i)]);
    const std::vector<int32_t> expect = w[1] <= 3 ? std::vector<int32_t>{0, 1, 2} : std::vector<int32_t>{0, 3, 4};
    for (uint64_t envseed : {11u, 12345u}) {
      prepare(cl, x);
      util_set_seed(env, envseed);
      const std::vector<StoredCutRow> cuts = separate(1);
      EXPECT_EQ(util_get_seed(env), envseed);
      ASSERT_EQ(cuts.size(), 1u);
      std::vector<int32_t> cols;
      for (auto [j, a] : cuts[0].coef) cols.push_back(j);
      EXPECT_EQ(cols, expect);
      seen.push_back(cols);
    }
  }
  // Both triangles come up over the seeds.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()) - seen.begin(), 2);
}
}  // namespace
