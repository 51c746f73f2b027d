// GUB covers: the generator on knapsack rows whose binaries share cliques
// (groups, useless cliques, singleton groups), the pair test and the row
// marks of the root set-up, a property run (every GUB cover holds at every
// 0-1 point of its knapsack and cliques), and the cover separator's use of
// the budget, the row marks and the clique table.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cut_ws_testutil.h"
#include "cuts/cut_gubcover.h"
#include "mip/mip_state.h"
#include "cuts/cut_family.h"
#include "cuts/cut_part.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_separate.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_root.h"
#include "vanto/vanto.h"

namespace {

// A clique table over n columns (literals j + 1 / -(j + 1)) with its
// per-literal lists, and the separators' view of it.
struct Cliques {
  cliquetable *t = nullptr;
  detclock clock{};
  Cliques(int32_t n, const std::vector<std::vector<int32_t>> &cl) {
    EXPECT_EQ(mippre_create_clique_table(&t, n, &clock), 0);
    for (const auto &c : cl) {
      int32_t k = -1;
      EXPECT_EQ(mippre_add_clique(t, int32_t(c.size()), c.data(), CLQ_TAG_ROW, &k, &clock), 0);
    }
    EXPECT_EQ(mippre_purge_clique_table(t, nullptr, nullptr, &clock), 0);
  }
  ~Cliques() { mippre_free_clique_table(&t, &clock); }
  mipcliqueview view() const {
    return mipcliqueview{t->nclq, t->ncols, t->size, t->members, {t->occurs[0], t->occurs[1]},
                         {t->lists[0], t->lists[1]}};
  }
};

WsModel knapsack_model(const std::vector<double> &a, double b, char sense = 'L') {
  WsModel md;
  md.ctype.assign(a.size(), 'B');
  md.lb.assign(a.size(), 0.0);
  md.ub.assign(a.size(), 1.0);
  md.rows = {{a, sense, b}};
  return md;
}

struct GubCut {
  double viol = 0;
  std::vector<double> coef;  // dense over the structural columns
  double rhs = 0;
};

GubCut gub(WsHolder &h, const mipcliqueview &v, double mult = 1.0) {
  cutrow *base = nullptr, *out = nullptr;
  EXPECT_EQ(cut_row_create(&base, h.ws->n, h.ws->m, &h.clock), 0);
  EXPECT_EQ(cut_row_create(&out, h.ws->n, h.ws->m, &h.clock), 0);
  cut_row_add_ws_row(base, h.ws, 0, &h.clock, mult);
  GubCut g;
  EXPECT_EQ(cut_gen_gub_cover(h.ws, &v, base, h.ws->x, 0.1, out, &g.viol, &h.clock), 0);
  g.coef = dense(out, h.ws->next);
  g.coef.resize(size_t(h.ws->n));
  g.rhs = cut_row_rhs(out);
  if (g.viol <= 0) {
    EXPECT_EQ(cut_row_length(out), 0);
  }
  cut_row_free(&base);
  cut_row_free(&out);
  return g;
}

TEST(GubCover, GeneratorCases) {
  struct Case {
    const char *what;
    std::vector<double> a;
    double b;
    std::vector<std::vector<int32_t>> cliques;
    std::vector<double> x;
    bool cut;
    std::vector<double> coef;  // expected cut (when given)
    double rhs;
  };
  const std::vector<Case> cases = {
      // Groups {x0, x1}, {x2, x3}, {x4}: one member of each group fits two
      // at a time, not three: x0 + x1 + x2 + x3 + x4 <= 2.
      {"two cliques", {4, 4, 4, 4, 3}, 9, {{1, 2}, {3, 4}}, {1, 0, 1, 0, 1.0 / 3}, true, {1, 1, 1, 1, 1}, 2},
      {"no common clique", {4, 4, 4, 4, 3}, 9, {{1, 6}, {3, 7}}, {1, 0, 1, 0, 1.0 / 3}, false, {}, 0},
      // 6 + 6 > 7: the clique's members never fit together.
      {"useless clique", {6, 6, 2, 0, 0}, 7, {{1, 2}}, {0.5, 0.5, 1, 0, 0}, false, {}, 0},
      {"integral point", {4, 4, 4, 4, 3}, 9, {{1, 2}, {3, 4}}, {1, 0, 1, 0, 0}, false, {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> a = c.a, x = c.x;
    a.resize(8, 0.0);
    x.resize(8, 0.0);
    WsHolder h;
    ASSERT_NO_FATAL_FAILURE(h.load(knapsack_model(a, c.b), x));
    Cliques cl(8, c.cliques);
    const GubCut g = gub(h, cl.view());
    EXPECT_EQ(g.viol > 0, c.cut);
    if (!c.coef.empty()) {
      for (size_t j = 0; j < c.coef.size(); ++j) EXPECT_EQ(g.coef[j], c.coef[j]) << j;
      EXPECT_EQ(g.rhs, c.rhs);
      double lhs = 0;
      for (size_t j = 0; j < x.size(); ++j) lhs += g.coef[j] * x[j];
      EXPECT_NEAR(g.viol, lhs - g.rhs, 1e-9);
    }
  }
}

TEST(GubCover, PairTestAndRootMarks) {
  // Row 0 (L): 4x0 + 4x1 + 3x2 <= 6 with the clique {x0, x1}: 4 + 4 > 6,
  // no pair of the clique fits. Row 1 (E): x0 + x2 + x3 = 1 with the clique
  // {x2, x3}: both sides are knapsacks in which x2 and x3 fit together.
  WsModel md;
  md.ctype = "BBBB";
  md.lb = {0, 0, 0, 0};
  md.ub = {1, 1, 1, 1};
  md.rows = {{{4, 4, 3, 0}, 'L', 6}, {{2, 0, 1, 1}, 'E', 2}};
  WsHolder h;
  ASSERT_NO_FATAL_FAILURE(h.load(md));
  Cliques cl(4, {{1, 2}, {3, 4}});
  const mipcliqueview v = cl.view();
  int flag = -1;
  const int32_t cols[] = {0, 1, 2};
  const double w1[] = {4, 4, 3}, w2[] = {3, 3, 3};
  cut_gub_pair_fits(3, cols, w1, v, 6, &flag, &h.clock);
  EXPECT_EQ(flag, 0);
  cut_gub_pair_fits(3, cols, w2, v, 6, &flag, &h.clock);
  EXPECT_EQ(flag, 1);
  uint32_t marks[2] = {0, 0};
  int32_t n = 0;
  ASSERT_EQ(cut_gubcover_root_setup(h.ws, v, marks, &n, &h.clock), 0);
  EXPECT_EQ(marks[0], 0u);
  EXPECT_EQ(marks[1], CUT_COVER_MARK_GUB | CUT_COVER_MARK_GUBNEG);
  EXPECT_EQ(n, 2);
}

// Random knapsacks of 3 to 8 items with random cliques (also over
// negative literals and complemented items): every GUB cover holds at every
// 0-1 point that satisfies the knapsack row and the cliques.
TEST(GubCoverProperty, CoversHoldAtEverySolution) {
  std::mt19937 rng(20260111);
  int made = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int32_t n = 3 + int32_t(rng() % 6);
    std::vector<double> a(static_cast<size_t>(n)), x(static_cast<size_t>(n));
    double pos = 0;
    for (int32_t j = 0; j < n; ++j) {
      a[size_t(j)] = double(1 + rng() % 9) * (rng() % 5 == 0 ? -1.0 : 1.0);
      if (a[size_t(j)] > 0) pos += a[size_t(j)];
      const int r = int(rng() % 4);
      x[size_t(j)] = r == 0 ? 0.0 : r == 1 ? 1.0 : double(rng() % 1000) / 1000.0;
    }
    const double b = std::floor(pos * (0.3 + 0.5 * double(rng() % 100) / 100.0));
    std::vector<std::vector<int32_t>> cl;
    const int nc = 1 + int(rng() % 3);
    for (int c = 0; c < nc; ++c) {
      std::vector<int32_t> q;
      for (int32_t j = 0; j < n; ++j)
        if (rng() % 3 == 0) q.push_back(rng() % 4 == 0 ? -(j + 1) : j + 1);
      if (q.size() >= 2) cl.push_back(q);
    }
    if (cl.empty()) continue;
    WsHolder h;
    ASSERT_NO_FATAL_FAILURE(h.load(knapsack_model(a, b), x));
    Cliques cq(n, cl);
    const GubCut g = gub(h, cq.view());
    if (g.viol <= 0) continue;
    ++made;
    for (uint32_t s = 0; s < (1u << n); ++s) {
      double lhs = 0, cut = 0;
      for (int32_t j = 0; j < n; ++j) {
        const double v = (s >> j) & 1u ? 1.0 : 0.0;
        lhs += a[size_t(j)] * v;
        cut += g.coef[size_t(j)] * v;
      }
      if (lhs > b + 1e-9) continue;
      bool ok = true;
      for (const auto &q : cl) {
        int ones = 0;
        for (int32_t lit : q) ones += lit > 0 ? int((s >> (lit - 1)) & 1u) : 1 - int((s >> (-lit - 1)) & 1u);
        ok = ok && ones <= 1;
      }
      if (!ok) continue;
      if (cut > g.rhs + 1e-9) {
        std::string d = "a:";
        for (double v : a) d += " " + std::to_string(v);
        d += " b: " + std::to_string(b) + " x:";
        for (double v : x) d += " " + std::to_string(v);
        d += " cliques:";
        for (const auto &q : cl) {
          d += " {";
          for (int32_t lit : q) d += " " + std::to_string(lit);
          d += " }";
        }
        d += " cut:";
        for (double v : g.coef) d += " " + std::to_string(v);
        d += " <= " + std::to_string(g.rhs);
        FAIL() << "trial " << trial << " point " << s << " " << d;
      }
    }
    for (double c : g.coef) EXPECT_EQ(c, std::round(c));
  }
  EXPECT_GT(made, 50);
}

TEST(CoverSeparator, BudgetMarksAndCliques) {
  int est = 0;
  VNTENVptr env = VNTopenVANTO(&est);
  ASSERT_NE(env, nullptr);
  std::vector<double> a = {4, 4, 4, 4, 3, 0, 0, 0};
  WsHolder h;
  ASSERT_NO_FATAL_FAILURE(h.load(knapsack_model(a, 9), {1, 0, 1, 0, 1.0 / 3, 0, 0, 0}));
  Cliques cl(8, {{1, 2}, {3, 4}});
  struct Case {
    const char *what;
    int32_t cap;
    uint32_t flags;
    uint32_t mark;
    bool cliques;
    int32_t added;
    int type;
  };
  const std::vector<Case> cases = {
      {"no budget", 0, CUTSEP_COVER | CUTSEP_GUBCOVER, CUT_COVER_MARK_GUB, true, 0, -1},
      {"knapsack cover", 10, CUTSEP_COVER, 0, true, 1, 0},
      {"row of the enumerated covers", 10, CUTSEP_COVER, CUT_COVER_MARK_ENUM, true, 0, -1},
      {"GUB cover", 10, CUTSEP_GUBCOVER, CUT_COVER_MARK_GUB, true, 1, 1},
      {"GUB cover, row not marked", 10, CUTSEP_GUBCOVER, 0, true, 0, -1},
      {"GUB cover, no cliques", 10, CUTSEP_GUBCOVER, CUT_COVER_MARK_GUB, false, 0, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    cutpool *pool = nullptr;
    ASSERT_EQ(cut_pool_create(env, 1, CUTKIND_LHS, &pool), 0);
    auto *ms = new mipstate();
    int32_t marks[1] = {int32_t(c.mark)};
    ms->rowmarks = marks;
    ms->cliques = c.cliques ? cl.t : nullptr;
    ms->structops = mippre_structure_ops();  // the clique view reads the table through them
    const cutsepctx ctx{env, nullptr, nullptr, ms, nullptr, h.ws, pool, 0, 1, 3, 0, c.flags, h.ws->x};
    int32_t added = -1;
    int64_t nz = -1;
    ASSERT_EQ(cut_sep_covers(ctx, c.cap, 1000, &added, &nz), 0);
    EXPECT_EQ(added, c.added);
    cutpoolpart *part = cut_pool_part_of_thread(pool, 0);
    ASSERT_EQ(part->count, c.added);
    if (c.added > 0) {
      EXPECT_EQ(part->records[0].type, c.type);
    }
    EXPECT_EQ(h.ws->cover, nullptr);  // the cover context does not outlive the call
    ms->rowmarks = nullptr;
    ms->cliques = nullptr;
    delete ms;
    cut_pool_free(&pool, &h.clock);
  }
  VNTcloseVANTO(&env);
}

}  // namespace
