// Cut rows and the separation workspace: keyed access, tags, whole-row
// operations with their tick charges, scratch reservation, and the row copy
// with slack columns, slack bounds and types, point and reduced costs.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/mem.h"
#include "cut_ws_testutil.h"

namespace {

struct RowFixture : ::testing::Test {
  cutrow *r = nullptr;
  detclock clock{};
  void SetUp() override { ASSERT_EQ(cut_row_create(&r, 5, 3, &clock), 0); }
  void TearDown() override { cut_row_free(&r); }
};

TEST_F(RowFixture, KeyedAdditionsCancelTinyValuesAndTag) {
  EXPECT_EQ(clock.count, 9u);  // n + m + 1
  cut_row_add_coef(r, 2, &clock, 1e-11);
  EXPECT_EQ(cut_row_length(r), 0);
  EXPECT_EQ(r->tag, 0);  // a skipped addition leaves even the tag alone
  cut_row_add_coef(r, 2, &clock, 1.5);
  cut_row_add_coef(r, 2, &clock, -1.5);
  EXPECT_EQ(cut_row_length(r), 0);
  EXPECT_EQ(r->tag, CUT_ROW_TAG_MIXED);
  EXPECT_EQ(cut_row_coef(r, 2, &clock), 0.0);

  cut_row_clear(r, &clock);
  cut_row_set_coef(r, 4, &clock, 1e-12);
  EXPECT_EQ(cut_row_length(r), 0);
  EXPECT_EQ(r->tag, CUT_ROW_TAG_MIXED);  // set always tags

  // Removing from the middle moves the last entry into the hole.
  cut_row_clear(r, &clock);
  for (int32_t j : {0, 3, 6}) cut_row_add_coef(r, j, &clock, j + 1.0);
  cut_row_set_coef(r, 3, &clock, 0.0);
  ASSERT_EQ(cut_row_length(r), 2);
  EXPECT_EQ(cut_row_indices(r)[1], 6);
  EXPECT_EQ(cut_row_coef(r, 6, &clock), 7.0);
  EXPECT_EQ(cut_row_position_map(r, &clock)[6], 1);
  EXPECT_EQ(cut_row_position_map(r, &clock)[3], -1);
}

TEST_F(RowFixture, ClearAndCopyResetOnlyListedEntriesAndChargeThem) {
  for (int32_t j : {1, 4, 7}) cut_row_add_coef(r, j, &clock, 2.0);
  uint64_t before = clock.count;
  cut_row_clear(r, &clock);
  EXPECT_EQ(clock.count - before, 7u);  // 2k + 1 with a valid map
  EXPECT_EQ(r->mapvalid, 0);
  for (int32_t j = 0; j < 8; ++j) EXPECT_EQ(r->map[j], -1);
  before = clock.count;
  cut_row_clear(r, &clock);  // stale: nothing to reset, nothing charged
  EXPECT_EQ(clock.count, before);

  cutrow *s = nullptr;
  ASSERT_EQ(cut_row_create(&s, 5, 3, &clock), 0);
  cut_row_add_coef(s, 5, &clock, -3.0);
  cut_row_add_coef(s, 0, &clock, 1.0);
  cut_row_set_rhs(s, 4.0);
  cut_row_raise_generation(s, 3);
  cut_row_raise_generation(s, 2);
  cut_row_copy(r, s, &clock);
  EXPECT_EQ(dense(r, 8), dense(s, 8));
  EXPECT_EQ(cut_row_rhs(r), 4.0);
  EXPECT_EQ(cut_row_generation(r), 3);
  EXPECT_EQ(r->mapvalid, 0);
  EXPECT_EQ(cut_row_coef(r, 5, &clock), -3.0);  // a keyed read rebuilds the map
  cut_row_free(&s);
}

TEST_F(RowFixture, ScaleTagsAndSourceRows) {
  struct Case {
    int32_t tag;
    int32_t row;
    char sense;
  };
  const Case cases[] = {{0, -1, 'N'}, {CUT_ROW_TAG_MIXED, -1, 'N'}, {3, 2, 'L'}, {~2, 2, 'G'}, {1, 0, 'L'}};
  for (const Case &c : cases) {
    r->tag = c.tag;
    int32_t row = 99;
    char sense = 0;
    EXPECT_EQ(cut_row_source_row(r, &row, &sense), c.row);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(sense, c.sense);
  }
  cut_row_add_coef(r, 1, &clock, 0.3);
  cut_row_add_coef(r, 6, &clock, -7.1);
  cut_row_set_rhs(r, 1.7);
  r->tag = 4;
  auto v0 = dense(r, 8);
  uint64_t before = clock.count;
  cut_row_scale(r, &clock, 1.0);
  EXPECT_EQ(clock.count, before);
  cut_row_scale(r, &clock, -1.0);
  EXPECT_EQ(r->tag, ~4);
  cut_row_scale(r, &clock, -1.0);
  EXPECT_EQ(r->tag, 4);
  EXPECT_EQ(dense(r, 8), v0);
  EXPECT_EQ(cut_row_rhs(r), 1.7);
  cut_row_scale(r, &clock, 2.0);
  EXPECT_EQ(r->tag, CUT_ROW_TAG_MIXED);
  cut_row_scale(r, &clock, -1.0);
  EXPECT_EQ(r->tag, CUT_ROW_TAG_MIXED);
}

TEST_F(RowFixture, RangesActivityAndSort) {
  double lo = 0, hi = 1;
  cut_row_abs_range(r, &lo, &hi, &clock);
  EXPECT_EQ(lo, 1e75);
  EXPECT_EQ(hi, 0.0);
  EXPECT_EQ(cut_row_max_abs(r, &clock), 0.0);
  for (auto [j, v] : {std::pair{7, 2.0}, {0, -0.5}, {3, 4.0}}) cut_row_add_coef(r, j, &clock, v);
  cut_row_set_rhs(r, 1.0);
  cut_row_abs_range(r, &lo, &hi, &clock);
  EXPECT_EQ(lo, 0.5);
  EXPECT_EQ(hi, 4.0);
  std::vector<double> x = {2, 0, 0, 1, 0, 0, 0, 0.5};
  EXPECT_EQ(cut_row_activity(r, x.data(), &clock), 4.0);
  EXPECT_EQ(cut_row_violation(r, x.data(), &clock), 3.0);
  cut_row_sort(r, &clock);
  ASSERT_EQ(cut_row_length(r), 3);
  EXPECT_EQ(std::vector<int32_t>(cut_row_indices(r), cut_row_indices(r) + 3), (std::vector<int32_t>{0, 3, 7}));
  EXPECT_EQ(std::vector<double>(cut_row_values(r), cut_row_values(r) + 3), (std::vector<double>{-0.5, 4.0, 2.0}));
  EXPECT_EQ(cut_row_coef(r, 7, &clock), 2.0);
}

TEST(CutWorkspace, ReserveMakesGroupsAndRegrowsCountedArrays) {
  detclock clock{};
  sepworkspace *ws = nullptr;
  EXPECT_EQ(cut_workspace_reserve(nullptr, 0, 0, CUTWS_MIR), VNTERR_NULL_POINTER);
  ASSERT_EQ(cut_workspace_create(&ws, 4, 2, 2, &clock), 0);
  EXPECT_EQ(clock.count, 14u);  // two cut rows of n + m + 1
  ASSERT_EQ(cut_workspace_reserve(ws, 0, 0, CUTWS_MIR), 0);
  EXPECT_EQ(ws->groups, uint32_t(CUTWS_MIR));
  EXPECT_NE(ws->I[9], nullptr);
  EXPECT_NE(ws->D[5], nullptr);
  EXPECT_EQ(ws->D[6], nullptr);
  EXPECT_EQ(ws->H, nullptr);
  ASSERT_EQ(cut_workspace_reserve(ws, 3, 0, CUTWS_GUB | CUTWS_KNAPSACK), 0);
  EXPECT_EQ(ws->cap2, 3);
  EXPECT_EQ(ws->hcap, 8);
  for (int32_t j = 0; j < 6; ++j) EXPECT_EQ(ws->Z[j], 0.0);
  ws->state2 = 5;
  ASSERT_EQ(cut_workspace_reserve(ws, 2, 0, CUTWS_GUB), 0);
  EXPECT_EQ(ws->cap2, 3);
  EXPECT_EQ(ws->state2, 5);
  ASSERT_EQ(cut_workspace_reserve(ws, 9, 0, CUTWS_GUB), 0);
  EXPECT_EQ(ws->cap2, 9);
  EXPECT_EQ(ws->state2, 0);
  ws->state16 = 2;
  ASSERT_EQ(cut_workspace_reserve(ws, 0, 11, CUTWS_FLOWPATH), 0);
  EXPECT_EQ(ws->cap16, 11);
  EXPECT_EQ(ws->state16, 0);
  ws->W1[10] = 1;  // max(N, b) entries
  cut_workspace_free(&ws);
  EXPECT_EQ(ws, nullptr);
  cut_workspace_free(&ws);
}

// Slack coefficient, bounds and type of row 0 for one-row models.
TEST(CutWorkspace, SlackBoundsAndTypesOfOneRowModels) {
  const double inf = 1e20;
  struct Case {
    const char *what;
    WsModel md;
    double coef;  // slack entry (0: none)
    double slb, sub;
    char stype;
  };
  const std::vector<Case> cases = {
      {"x + y <= 1 binaries", {"BB", {0, 0}, {1, 1}, {{{1, 1}, 'L', 1}}}, 1, 0, 1, 'B'},
      {"x + y + z <= 2 binaries", {"BBB", {0, 0, 0}, {1, 1, 1}, {{{1, 1, 1}, 'L', 2}}}, 1, 0, 2, 'I'},
      {"general integers", {"II", {0, 0}, {5, 5}, {{{2, 3}, 'L', 20}}}, 1, 0, 20, 'I'},
      {"fractional coefficient", {"II", {0, 0}, {5, 5}, {{{0.5, 1}, 'L', 3.3}}}, 1, 0, 3.3, 'C'},
      {"continuous column", {"BC", {0, 0}, {1, 4}, {{{1, 1}, 'L', 2}}}, 1, 0, 2, 'C'},
      {"infinite bound needed", {"II", {0, 0}, {5, inf}, {{{1, -1}, 'L', 2}}}, 1, 0, 1e20, 'I'},
      {"'G' row", {"II", {0, 0}, {3, 3}, {{{1, 1}, 'G', 1}}}, -1, 0, 5, 'I'},
      {"'E' row", {"II", {0, 0}, {3, 3}, {{{1, 1}, 'E', 2}}}, 0, 0, 0, 'C'},
      {"ranged row: 1 <= x + y <= 3", {"II", {0, 0}, {3, 3}, {{{1, 1}, 'R', 1, 2}}}, -1, 0, 2, 'I'},
      {"ranged row from the top", {"II", {0, 0}, {3, 3}, {{{1, 1}, 'R', 3, -2}}}, -1, 0, 2, 'I'},
      {"ranged row, free column", {"IC", {0, 0}, {3, inf}, {{{1, 1}, 'R', 1, 0.5}}}, -1, 0, 0.5, 'C'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WsHolder h;
    h.load(c.md);
    sepworkspace *ws = h.ws;
    int32_t n = c.md.n();
    int64_t len = ws->rend[0] - ws->rbeg[0];
    EXPECT_EQ(len, n + (c.coef != 0));
    if (c.coef != 0) {
      EXPECT_EQ(ws->rind[ws->rend[0] - 1], n);
      EXPECT_EQ(ws->rval[ws->rend[0] - 1], c.coef);
    }
    EXPECT_EQ(ws->lb[n], c.slb);
    EXPECT_DOUBLE_EQ(ws->ub[n], c.sub);
    EXPECT_EQ(ws->ctype[n], c.stype);
    EXPECT_EQ(ws->modelnz, len);
  }
}

TEST(CutWorkspace, EntryOrderPointAndReducedCosts) {
  // Row 0: 1 c0 + 2 b1 + 3 i2 + 5 b3 <= 12; row 1: b1 + i2 >= 1; row 2: c0 + b3 = 1.
  WsModel md{"CBIB", {0, 0, 0, 0}, {4, 1, 6, 1},
             {{{1, 2, 3, 5}, 'L', 12}, {{0, 1, 1, 0}, 'G', 1}, {{1, 0, 0, 1}, 'E', 1}}};
  WsHolder h;
  h.load(md, {0.5, 1, 2, 0.5});
  sepworkspace *ws = h.ws;
  std::vector<int32_t> order(ws->rind + ws->rbeg[0], ws->rind + ws->rend[0]);
  EXPECT_EQ(order, (std::vector<int32_t>{3, 1, 2, 0, 4}));
  EXPECT_EQ(ws->nent, 5 + 3 + 2);
  EXPECT_DOUBLE_EQ(ws->x[4], 12 - (0.5 + 2 + 6 + 2.5));
  EXPECT_DOUBLE_EQ(ws->x[5], 3 - 1);  // 'G': a x - rhs
  EXPECT_EQ(ws->x[6], 0.0);
  std::vector<double> dj = {1e-7, 2, -3, 0}, pi = {-1.5, 0.75, 4};
  ASSERT_EQ(cut_workspace_reduced_costs(ws, dj.data(), pi.data(), &h.clock), 0);
  EXPECT_EQ(ws->dj[0], 0.0);
  EXPECT_EQ(ws->dj[4], 1.5);
  EXPECT_EQ(ws->dj[5], 0.75);  // 'G' slack: +pi
  EXPECT_EQ(ws->dj[6], -4.0);
  ASSERT_EQ(cut_workspace_reduced_costs(ws, nullptr, nullptr, &h.clock), 0);
  EXPECT_EQ(ws->dj, nullptr);
  std::vector<int32_t> sw = {1, -1, 3, -1};
  ws->lb[2] = 1;  // a switched-off column needs lower bound 0
  ASSERT_EQ(cut_workspace_switch_map(ws, sw.data(), &h.clock), 0);
  EXPECT_EQ(std::vector<int32_t>(ws->binmap, ws->binmap + 7), (std::vector<int32_t>{1, -1, -1, -1, -1, -1, -1}));
}

// The row copy is built again from the same matrix arrays at every cut pass
// of the search; a rebuild must order each row by its entries as they are
// now (types, values, columns), and charge the same work as the first build
// of the same rows.
TEST(CutWorkspace, RebuiltRowsFollowTheEntriesAsTheyAreNow) {
  // One row over six columns: binaries 0, 2, 5 and integers 1, 3, 4 with
  // distinct magnitudes, so the expected order is unique.
  const int32_t n = 6;
  struct change_case {
    const char *name;
    int column;       // column whose entry changes (-1: none)
    double value;     // its new value (0: unchanged)
    char type;        // its new type (0: unchanged)
  };
  const change_case cases[] = {
      {"same entries", -1, 0, 0},
      {"a binary's value grows past the others", 0, 9.5, 0},
      {"an integer becomes binary", 4, 0, 'B'},
      {"a binary becomes continuous", 2, 0, 'C'},
  };
  for (const change_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string ctype = "BIBIIB";
    std::vector<int64_t> beg(n), end(n);
    std::vector<int32_t> ind(n, 0);
    std::vector<double> val = {1, 2, 3, 4, 5, 6};
    for (int32_t j = 0; j < n; ++j) beg[size_t(j)] = j, end[size_t(j)] = j + 1;
    const double rhs = 30, range = 0;
    const char sense = 'L';
    auto build = [&](uint64_t *work) {
      sepworkspace *ws = nullptr;
      detclock clock{};
      EXPECT_EQ(cut_workspace_create(&ws, n, 1, 1, &clock), 0);
      const uint64_t before = clock.count;
      EXPECT_EQ(cut_workspace_build_rows(ws, beg.data(), end.data(), ind.data(), val.data(), &rhs, &sense, &range,
                                         ctype.data(), nullptr, &clock),
                0);
      *work = clock.count - before;
      std::vector<int32_t> order(ws->rind + ws->rbeg[0], ws->rind + ws->rend[0]);
      cut_workspace_free(&ws);
      return order;
    };
    uint64_t w1 = 0, w2 = 0, w3 = 0;
    EXPECT_EQ(build(&w1), (std::vector<int32_t>{5, 2, 0, 4, 3, 1, 6}));
    EXPECT_EQ(build(&w2), (std::vector<int32_t>{5, 2, 0, 4, 3, 1, 6}));
    EXPECT_EQ(w2, w1);
    if (c.column >= 0 && c.value != 0) val[size_t(c.column)] = c.value;
    if (c.column >= 0 && c.type) ctype[size_t(c.column)] = c.type;
    // The expected order: binaries, integers (each by decreasing value),
    // then the rest by column; the slack last.
    std::vector<int32_t> want;
    for (char t : {'B', 'I'}) {
      std::vector<int32_t> g;
      for (int32_t j = 0; j < n; ++j)
        if (ctype[size_t(j)] == t) g.push_back(j);
      std::sort(g.begin(), g.end(), [&](int32_t a, int32_t b) { return val[size_t(a)] > val[size_t(b)]; });
      want.insert(want.end(), g.begin(), g.end());
    }
    for (int32_t j = 0; j < n; ++j)
      if (ctype[size_t(j)] == 'C') want.push_back(j);
    want.push_back(n);
    EXPECT_EQ(build(&w3), want);
    // A build of copies of the arrays (another matrix) charges what the
    // build of the same rows from the kept arrays charged.
    std::vector<int32_t> ind2 = ind;
    std::vector<double> val2 = val;
    sepworkspace *ws = nullptr;
    detclock clock{};
    ASSERT_EQ(cut_workspace_create(&ws, n, 1, 1, &clock), 0);
    const uint64_t before = clock.count;
    ASSERT_EQ(cut_workspace_build_rows(ws, beg.data(), end.data(), ind2.data(), val2.data(), &rhs, &sense, &range,
                                       ctype.data(), nullptr, &clock),
              0);
    EXPECT_EQ(clock.count - before, w3);
    EXPECT_EQ(std::vector<int32_t>(ws->rind + ws->rbeg[0], ws->rind + ws->rend[0]), want);
    cut_workspace_free(&ws);
  }
}

TEST(CutWorkspace, SlackBoundsMergeWithOutsideArraysAndTightenings) {
  WsModel md{"II", {0, 0}, {3, 3}, {{{1, 1}, 'L', 4}}};
  WsHolder h;
  h.load(md);
  sepworkspace *ws = h.ws;
  std::vector<double> slb = {0.5}, sub = {10};
  std::vector<double> lb = {1, 0}, ub = {3, 3};
  ASSERT_EQ(cut_workspace_load_bounds(ws, lb.data(), ub.data(), slb.data(), sub.data(), &h.clock), 0);
  EXPECT_EQ(ws->lb[2], 0.5);
  EXPECT_EQ(ws->ub[2], 3.0);
  EXPECT_EQ(sub[0], 3.0);  // written back
  std::vector<double> outlb = {2, 0}, outub = {3, 2.5};
  cut_workspace_raise_lb(ws, outlb.data(), 0, 1.5);
  EXPECT_EQ(ws->lb[0], 2.0);
  EXPECT_EQ(outlb[0], 2.0);
  cut_workspace_lower_ub(ws, outub.data(), 1, 2.75);
  EXPECT_EQ(ws->ub[1], 2.5);
  cut_workspace_lower_ub(ws, nullptr, 1, 1.0);
  EXPECT_EQ(ws->ub[1], 1.0);
}

}  // namespace

namespace {

// Every allocation of creation, row copy and reservation may fail: the
// status is 1001, a partly built workspace is still handed out and freed
// as usual (the sanitizer build checks that nothing leaks), and a failed
// row copy leaves none behind.
TEST(CutWorkspaceMemory, EveryFailingAllocationReports1001) {
  const WsModel md{"BB", {0, 0}, {1, 1}, {{{1, 1}, 'L', 1}}};
  bool completed = false;
  for (int64_t k = 1; k < 200 && !completed; ++k) {
    detclock clock{};
    sepworkspace *ws = nullptr;
    const int64_t beg[] = {0, 1}, end[] = {1, 2};
    const int32_t ind[] = {0, 0};
    const double val[] = {1, 1}, rhs[] = {1};
    mem_test_fail_at(k);
    int st = cut_workspace_create(&ws, 2, 1, 1, &clock);
    if (st == 0) st = cut_workspace_build_rows(ws, beg, end, ind, val, rhs, "L", nullptr, md.ctype.data(), nullptr,
                                               &clock);
    if (st == 0) st = cut_workspace_reserve(ws, 4, 4, 31u);
    mem_test_fail_at(0);
    if (st == 0) {
      completed = true;
    } else {
      EXPECT_EQ(st, VNTERR_NO_MEMORY) << k;
      if (ws && !ws->rbeg) {
        EXPECT_EQ(ws->rind, nullptr);
        EXPECT_EQ(ws->ctype, nullptr);
      }
    }
    cut_workspace_free(&ws);
  }
  EXPECT_TRUE(completed);
}

}  // namespace
