// Sparse work vectors, packed vectors, the column view of [A I] and the
// superbasic set.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "base/mem.h"
#include "simplex/spx.h"
#include "spx_testutil.h"

namespace {

// A work vector of dimension d listing positions 0..c-1 (value p+1) and
// holding an unlisted value 100 in its last slot: only a walk over all slots
// sees it.
struct probe {
  // v only points into ind and val, which own the storage. A copied probe would have v pointing at
  // the arrays of its source, so each test builds its own.
  workvec v{};
  std::vector<int> ind;
  std::vector<double> val;
  probe(int d, int c) : ind(d), val(d, 0.0) {
    v.dim = d;
    v.count = c;
    v.ind = ind.data();
    v.val = val.data();
    for (int p = 0; p < c; ++p) {
      ind[p] = p;
      val[p] = p + 1;
    }
    // Written last and left out of the list, so c must stay below d. The value is large enough to
    // stand out from the listed ones, which reach at most 8 in these tests.
    val[d - 1] = 100.0;
  }
};

struct walk_case {
  const char *op;
  int d, c;
  bool dense;
  uint64_t work;
};

// Runs the named walk; true when it touched the unlisted slot.
bool run_walk(const char *op, probe &p, detclock *clk) {
  // Each branch turns the result into a yes or no about the last slot. With y all ones, axpy by 2
  // leaves 201 there and add leaves 101. For the reductions the listed values stay far below the
  // limit: with five of them the squares sum to 55, not 1e4.
  const int d = p.v.dim;
  std::vector<double> y(d, 1.0);
  const std::string name = op;
  if (name == "clear") {
    util_workvec_clear(&p.v, clk);
    return p.val[d - 1] == 0.0;
  }
  if (name == "norm2sq") return util_workvec_norm2sq(&p.v, clk) >= 1e4;
  if (name == "max_abs") return util_workvec_max_abs(&p.v, clk) == 100.0;
  // The comma operator runs the walk first and then returns the test on y, so the order of the two
  // parts matters.
  if (name == "axpy") return util_workvec_axpy_dense(y.data(), &p.v, clk, 2.0), y[d - 1] == 201.0;
  if (name == "add") return util_workvec_add_to_dense(y.data(), &p.v, clk), y[d - 1] == 101.0;
  if (name == "add_abs") return util_workvec_add_abs(y.data(), &p.v, clk), y[d - 1] == 101.0;
  if (name == "copy") return util_workvec_copy_to_dense(y.data(), &p.v, clk), y[d - 1] == 100.0;
  if (name == "scale") return util_workvec_scale(&p.v, clk, 3.0), p.val[d - 1] == 300.0;
  if (name == "dot") return util_workvec_dot_dense(&p.v, y.data(), clk) >= 100.0;
  ADD_FAILURE() << "unknown walk " << name;
  return false;
}

class SpxVectors : public SpxEnv {};

// The rows sit in pairs on both sides of a switch from the list walk to the full walk. For clear
// with d = 9, two entries cost 2 * 2 + 1 = 5 and three already cause a full walk of 9 + 1 = 10.
// For max_abs with d = 10 both walks cost 11, so there the unlisted slot alone tells them apart.
TEST_F(SpxVectors, EachWalkFollowsItsDensityRuleAndChargesItsWork) {
  const walk_case cases[] = {
      {"clear", 9, 2, false, 5},     {"clear", 9, 3, true, 10},       {"norm2sq", 9, 5, false, 11},
      {"norm2sq", 9, 6, true, 10},   {"max_abs", 10, 5, false, 11},   {"max_abs", 10, 6, true, 11},
      {"axpy", 9, 5, false, 21},     {"axpy", 9, 6, true, 19},        {"add", 9, 7, false, 22},
      {"add", 9, 8, true, 19},       {"add_abs", 9, 7, false, 22},    {"add_abs", 9, 8, true, 19},
      {"copy", 9, 7, false, 32},     {"copy", 9, 8, true, 19},        {"scale", 9, 7, false, 15},
      {"scale", 9, 8, true, 10},     {"dot", 9, 7, false, 22},        {"dot", 9, 8, true, 19},
  };
  for (const walk_case &k : cases) {
    SCOPED_TRACE(std::string(k.op) + " d=" + std::to_string(k.d) + " c=" + std::to_string(k.c));
    probe p(k.d, k.c);
    // ticks() returns the work charged since its previous call, so this call discards whatever
    // came before the walk.
    ticks();
    EXPECT_EQ(run_walk(k.op, p, &clock), k.dense);
    EXPECT_EQ(ticks(), k.work);
  }
}

TEST_F(SpxVectors, ClearSkipsEmptyListsAndClearsInvalidListsDensely) {
  probe empty(9, 0);
  // A count of 0 is taken at its word: no work is done and the unlisted 100 survives. A count of
  // -1 says the list is unusable, so all nine slots are cleared and the count becomes a valid 0.
  util_workvec_clear(&empty.v, &clock);
  EXPECT_EQ(ticks(), 0u);
  EXPECT_EQ(empty.val[8], 100.0);
  probe nolist(9, 0);
  nolist.v.count = -1;
  util_workvec_clear(&nolist.v, &clock);
  EXPECT_EQ(ticks(), 10u);
  EXPECT_EQ(nolist.val[8], 0.0);
  EXPECT_EQ(nolist.v.count, 0);
}

TEST_F(SpxVectors, RebuildIndexListsNaNButNotNegativeZero) {
  probe p(6, 0);
  p.val = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(), 2.0, 0.0, -1.0};
  EXPECT_EQ(util_workvec_rebuild_index(&p.v, &clock), 3);
  EXPECT_EQ(std::vector<int>(p.ind.begin(), p.ind.begin() + 3), (std::vector<int>{2, 3, 5}));
  EXPECT_EQ(ticks(), 3u + 6u + 1u);
}

// The index list is built four values at a time; every length, with zeros,
// -0.0 and NaN inside the blocks and in the tail, must list what a plain
// scan lists.
TEST_F(SpxVectors, RebuildIndexMatchesAPlainScanAtEveryLength) {
  const double kinds[] = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(), 1.5, -2.0, 1e-300, 0.0, 0.0};
  for (int n = 1; n <= 13; ++n)
    for (unsigned seed = 1; seed <= 40; ++seed) {
      probe p(n, 0);
      std::vector<int> want;
      for (int k = 0; k < n; ++k) {
        // The seed sets both the start and the stride through kinds, so the zeros fall at
        // different places in the blocks. Seed 1 starts at 7 with stride 2 and picks 0.0, -0.0,
        // 1.5, 1e-300, which must list positions 2 and 3.
        p.val[size_t(k)] = kinds[(seed * 7u + unsigned(k) * (seed % 5u + 1u)) % 8u];
        if (p.val[size_t(k)] != 0.0) want.push_back(k);
      }
      ASSERT_EQ(util_workvec_rebuild_index(&p.v, &clock), int(want.size())) << n << " " << seed;
      EXPECT_EQ(std::vector<int>(p.ind.begin(), p.ind.begin() + p.v.count), want) << n << " " << seed;
    }
}

TEST_F(SpxVectors, PartitionPutsMarkedPositionsFirst) {
  for (unsigned seed = 1; seed < 60; ++seed) {
    const int c = int(seed % 9);
    probe p(12, 0);
    std::vector<int32_t> mark(12, 0);
    for (int k = 0; k < c; ++k) {
      p.ind[k] = (k * 5 + int(seed)) % 12 == 11 ? 10 - k : k;  // distinct positions below 11
      mark[p.ind[k]] = int((seed >> (k % 5)) & 1u);
    }
    p.v.count = c;
    // A multiset also catches an index that is lost or written twice while entries are exchanged.
    // The order inside each of the two groups is left open.
    std::multiset<int> before(p.ind.begin(), p.ind.begin() + c);
    int expect = 0;
    for (int k = 0; k < c; ++k) expect += mark[p.ind[k]] != 0;
    const int r = util_workvec_partition_marked(&p.v, mark.data(), &clock);
    ASSERT_EQ(r, expect) << "seed " << seed;
    for (int k = 0; k < c; ++k) EXPECT_EQ(mark[p.ind[k]] != 0, k < r) << "seed " << seed;
    EXPECT_EQ(std::multiset<int>(p.ind.begin(), p.ind.begin() + c), before);
  }
}

TEST_F(SpxVectors, CreationAndAttachLayout) {
  workvec v{};
  EXPECT_EQ(util_workvec_create(&v, 0), 0);
  EXPECT_NE(v.ind, nullptr);
  EXPECT_EQ(v.dim, 0);
  util_workvec_free(&v);
  EXPECT_EQ(util_workvec_create(&v, -1), VNTERR_NO_MEMORY);
  EXPECT_EQ(v.ind, nullptr);
  EXPECT_EQ(v.val, nullptr);
  // The second allocation fails after the first has succeeded. The vector must still come back
  // empty, with no pointer to the first array left in it.
  mem_test_fail_at(2);
  EXPECT_EQ(util_workvec_create(&v, 5), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(v.dim, 0);
  EXPECT_EQ(v.ind, nullptr);
  packedvec pv{};
  EXPECT_EQ(util_pvec_create(&pv, -3), VNTERR_NO_MEMORY);
  // Five indices take 20 bytes and are rounded up to 32, and five doubles take 40 and are rounded
  // up to 48. The values therefore start at offset 32 on a 16-byte boundary, which long double
  // entries need as well.
  EXPECT_EQ(util_workvec_size(5), 32 + 48);
  EXPECT_EQ(util_workvec_size_ld(5), 32 + 80);
  alignas(16) char block[128];
  util_workvec_attach(&v, block, 5);
  EXPECT_EQ(reinterpret_cast<char *>(v.val) - block, 32);
  // An attached block has unknown contents, so the list starts as invalid and the first clear
  // walks all slots.
  EXPECT_EQ(v.count, -1);
  util_pvec_attach(&pv, block, 5);
  EXPECT_EQ(reinterpret_cast<char *>(pv.val) - block, 32);
  EXPECT_EQ(pv.len, 0);
}

// A packed vector over its own arrays.
struct pvec_buf {
  std::vector<int> ind;
  std::vector<double> val;
  packedvec v{};
  pvec_buf(std::vector<int> i, std::vector<double> x) : ind(std::move(i)), val(std::move(x)) {
    // Both arrays grow to 16 slots so that an empty vector can serve as the target of a gather, a
    // copy or a product without any allocation.
    ind.resize(16);
    val.resize(16);
    v.len = 0;
    for (size_t k = 0; k < ind.size() && k < 16; ++k)
      if (k < val.size()) v.len = int(k);
    v.ind = ind.data();
    v.val = val.data();
  }
  std::vector<int> indices() const { return {ind.begin(), ind.begin() + v.len}; }
  std::vector<double> values() const { return {val.begin(), val.begin() + v.len}; }
};

pvec_buf make_pvec(std::vector<int> i, std::vector<double> x) {
  const int n = int(i.size());
  // Returning b either builds it in place or moves it. A moved std::vector keeps its buffer, so
  // the pointers in v stay valid; a copy would break them.
  pvec_buf b(i, x);
  b.v.len = n;
  return b;
}

TEST_F(SpxVectors, PackedEditsKeepOrderAndChargeTheirWork) {
  auto a = make_pvec({1, 4, 7}, {10, 40, 70});
  // Indices 3 to 5 go, both ends included. Entry 4 is dropped, and 7 moves down by the three
  // deleted indices to 4 and keeps its value 70.
  util_pvec_delete_range(&a.v, 3, 5, &clock);
  EXPECT_EQ(a.indices(), (std::vector<int>{1, 4}));
  EXPECT_EQ(a.values(), (std::vector<double>{10, 70}));
  EXPECT_EQ(ticks(), 4u + 8u);

  auto b = make_pvec({3, 0, 2, 1}, {3, 0.5, 2, 1});
  // An index is dropped when map1 holds -1 for it, and otherwise renamed through map2. Index 1
  // goes, while 3, 0 and 2 become 6, 9 and 7 in their old order.
  const int32_t map1[] = {0, -1, 0, 0}, map2[] = {9, 8, 7, 6};
  util_pvec_renumber(&b.v, map1, map2, &clock);
  EXPECT_EQ(b.indices(), (std::vector<int>{6, 9, 7}));
  EXPECT_EQ(b.values(), (std::vector<double>{3, 0.5, 2}));
  EXPECT_EQ(ticks(), 16u + 12u + 2u);

  auto c = make_pvec({0, 1, 2, 3}, {1e-9, -3, 2e-9, 2});
  // An entry exactly at the threshold is dropped, so 1e-9 goes and 2e-9 stays. The return value is
  // the largest magnitude, 3.0 from the entry -3.
  EXPECT_EQ(util_pvec_drop_small(&c.v, &clock, 1e-9), 3.0);
  EXPECT_EQ(c.indices(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ticks(), 5u + 12u);

  auto d = make_pvec({5, 2, 9}, {1, 2, 3});
  // The argument is a position, not an index. The last entry fills the gap, so this edit does not
  // preserve order.
  util_pvec_delete_at(&d.v, 0);
  EXPECT_EQ(d.indices(), (std::vector<int>{9, 2}));
  EXPECT_EQ(util_pvec_max_index(&d.v, &clock), 9);
  d.v.len = 0;
  EXPECT_EQ(util_pvec_max_index(&d.v, &clock), -1);
  EXPECT_EQ(util_pvec_max_abs(&d.v, &clock), 0.0);
}

TEST_F(SpxVectors, PackedArithmeticAgreesWithDenseForms) {
  auto a = make_pvec({4, 0, 2}, {2, -3, 0.5});
  std::vector<double> y = {1, 1, 1, 1, 1};
  util_pvec_axpy_dense(y.data(), &a.v, &clock, 2.0);
  EXPECT_EQ(y, (std::vector<double>{-5, 1, 2, 1, 5}));
  util_pvec_add_to_dense(y.data(), &a.v, &clock);
  EXPECT_EQ(y, (std::vector<double>{-8, 1, 2.5, 1, 7}));
  EXPECT_EQ(util_pvec_dot_dense(&a.v, y.data(), &clock), 2 * 7 + (-3) * (-8) + 0.5 * 2.5);
  EXPECT_EQ(util_pvec_norm2sq(&a.v, &clock), 4 + 9 + 0.25);
  EXPECT_EQ(util_pvec_max_abs(&a.v, &clock), 3.0);
  std::vector<long double> ly(5, 0.0L);
  util_pvec_axpy_ld(ly.data(), &a.v, &clock, 1.0 / 3.0);
  // The factor is rounded to double before it is widened, so the expected value must widen 1.0 /
  // 3.0 too; 1.0L / 3.0L would be a different number.
  EXPECT_EQ(ly[4], 2.0L * static_cast<long double>(1.0 / 3.0));
  std::vector<double> s(5, 7.0);
  util_pvec_scatter_dense(s.data(), &a.v, &clock);
  EXPECT_EQ(s, (std::vector<double>{-3, 7, 0.5, 7, 2}));
  util_pvec_scale(&a.v, &clock, -2.0);
  EXPECT_EQ(a.values(), (std::vector<double>{-4, 6, -1}));

  auto g = make_pvec({}, {});
  const double x[] = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(), 5.0};
  ticks();
  util_pvec_gather_dense(&g.v, x, 4, &clock);
  EXPECT_EQ(g.indices(), (std::vector<int>{2, 3}));
  EXPECT_EQ(ticks(), 4u + 8u + 1u);

  auto src = make_pvec({3, 1}, {0.25, 8});
  auto dst = make_pvec({}, {});
  util_pvec_copy(&dst.v, src.v.len, src.v.ind, src.v.val, &clock);
  EXPECT_EQ(dst.indices(), src.indices());
  EXPECT_EQ(dst.values(), src.values());
  EXPECT_EQ(ticks(), 9u);

  packedvec_t<long double> q{};
  int qi[] = {0, 1};
  long double qv[] = {-7.5L, 2.0L};
  q.len = 2;
  q.ind = qi;
  q.val = qv;
  EXPECT_EQ(util_pvec_max_abs_ld(&q, &clock), 7.5);
}

// Two columns, rows 'L', 'E', 'G', 'R': slacks for rows 0 and 2, a range
// column for row 3.
SpxEnv::model column_model() {
  // Column 0 has entries 1, 2, 3 in rows 0, 1, 3 and column 1 has 4, 5 in rows 1, 2. After these
  // two comes column 2, the range column of row 3, then column 3 and column 4, the slacks of rows
  // 0 and 2. The 'E' row gets neither.
  return {2, {1, 2}, {4, 1, 0, 2}, {0, 0}, {10, 10}, {0, 0, 0, 5}, "LEGR", {0, 3}, {3, 2}, {0, 1, 3, 1, 2},
          {1, 2, 3, 4, 5}};
}

TEST_F(SpxVectors, ColumnViewCoversStructuralRangeAndSlackColumns) {
  vntlp *lp = build(column_model());
  const lpdata *d = lp->lpdata;
  ASSERT_EQ(d->ncolsext, 3);
  ASSERT_EQ(d->ncolsslack, 5);
  packedvec col{};
  spx_get_column(lp, 1, &col);
  EXPECT_EQ(col.len, 2);
  EXPECT_EQ(col.ind[0], 1);
  EXPECT_EQ(col.val[1], 5.0);
  spx_get_column(lp, 2, &col);  // the range column of row 3
  EXPECT_EQ(col.len, 1);
  EXPECT_EQ(col.ind[0], 3);
  EXPECT_EQ(col.val[0], -1.0);
  spx_get_column(lp, d->ncolsext, &col);  // the first slack
  EXPECT_EQ(col.len, 1);
  EXPECT_EQ(col.ind[0], 0);
  EXPECT_EQ(col.val[0], 1.0);
  spx_get_column(lp, d->ncolsext + 1, &col);
  EXPECT_EQ(col.ind[0], 2);
  EXPECT_EQ(col.val[0], -1.0);
}

TEST_F(SpxVectors, MinusATimesSumsSharedRowsAndLeavesMarkersZero) {
  vntlp *lp = build(column_model());
  const int m = lp->lpdata->nrows;
  auto x = make_pvec({1, 0, 4}, {2.0, -1.0, 3.0});  // column 1, column 0, the slack of row 2
  auto out = make_pvec({}, {});
  std::vector<int32_t> marker(m, 0);
  ticks();
  // Worked by hand, twice column 1 gives -8 and -10 in rows 1 and 2. Minus column 0 adds 1, 2 and
  // 3 in rows 0, 1 and 3, and the slack with coefficient -1 adds 3 in row 2. The result is (1, -6,
  // -7, 3). The marker must be zero on entry and is handed back zero for the next call.
  spx_pvec_minus_a_times(lp, &out.v, &x.v, marker.data(), &clock);
  // Dense -A x over [A I].
  std::vector<double> want(m, 0.0);
  for (int e = 0; e < x.v.len; ++e) {
    packedvec col{};
    spx_get_column(lp, x.v.ind[e], &col);
    for (int t = 0; t < col.len; ++t) want[col.ind[t]] -= x.v.val[e] * col.val[t];
  }
  std::vector<double> got(m, 0.0);
  for (int k = 0; k < out.v.len; ++k) got[out.v.ind[k]] += out.v.val[k];
  EXPECT_EQ(got, want);
  EXPECT_EQ(out.indices(), (std::vector<int>{1, 2, 0, 3}));  // order of first appearance
  EXPECT_EQ(marker, std::vector<int32_t>(m, 0));
  EXPECT_EQ(ticks(), (4u * 2 + 1) + (4u * 3 + 1) + 4u * 3 + 2u * 4 + 2);
}

// ---- superbasic set ----

class SpxSbset : public SpxEnv {};

TEST_F(SpxSbset, PutFindRemoveAndGrowth) {
  sbset s;
  prob_sbset_init(&s, 100);
  EXPECT_EQ(spx_sbset_find(&s, 3), -1);
  spx_sbset_clear(&s, &clock);  // never had arrays
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.changes, 0);
  // The first insertion allocates 32 slots, so this loop fills them exactly and the next new
  // member forces the growth.
  for (int e = 0; e < 32; ++e) ASSERT_EQ(spx_sbset_put(&s, e, &clock, e * 0.5), 0);
  EXPECT_EQ(s.capacity, 32);
  ASSERT_EQ(spx_sbset_put(&s, 5, &clock, -1.0), 0);  // a member: value only
  EXPECT_EQ(s.count, 32);
  EXPECT_EQ(s.val[5], -1.0);
  ASSERT_EQ(spx_sbset_put(&s, 40, &clock, 4.0), 0);  // the 33rd insertion
  EXPECT_EQ(s.capacity, 64);
  EXPECT_EQ(spx_sbset_find(&s, 40), 32);
  // Removing position 0 moves the last member there.
  spx_sbset_remove_at(&s, 0);
  EXPECT_EQ(s.elem[0], 40);
  EXPECT_EQ(spx_sbset_find(&s, 40), 0);
  EXPECT_EQ(spx_sbset_find(&s, 0), -1);
  // Removals count as changes, insertions do not: after 33 insertions the counter is still at 1.
  EXPECT_EQ(s.changes, 1);
  // A stale map entry past the count is no membership.
  const int last = s.elem[s.count - 1];
  spx_sbset_remove(&s, last);
  EXPECT_EQ(spx_sbset_find(&s, last), -1);
  // The map may keep old positions of removed elements. A lookup must check the position against
  // the count before it reports a member.
  s.map[last] = s.count + 3;
  EXPECT_EQ(spx_sbset_find(&s, last), -1);
  EXPECT_EQ(spx_sbset_put(&s, 100, &clock, 1.0), VNTERR_INDEX_RANGE);  // outside the universe
  EXPECT_EQ(spx_sbset_put(&s, -1, &clock, 1.0), VNTERR_INDEX_RANGE);
  spx_sbset_remove(&s, -4);
  spx_sbset_remove(&s, 99);  // not a member
  EXPECT_EQ(s.changes, 2);
  const int c = s.count;
  spx_sbset_clear(&s, &clock);
  // A clear counts each member it removes, so the counter grows by the size of the set and not by
  // one.
  EXPECT_EQ(s.changes, 2 + c);
  ASSERT_EQ(spx_sbset_put(&s, 7, &clock, 1.0), 0);  // reuses the arrays
  EXPECT_EQ(s.capacity, 64);
  EXPECT_EQ(spx_sbset_find(&s, 7), 0);
  prob_sbset_destroy(&s);
  EXPECT_EQ(s.universe, 100);
  EXPECT_EQ(s.map, nullptr);
}

TEST_F(SpxSbset, FailedGrowthLeavesTheSetUsable) {
  sbset s;
  prob_sbset_init(&s, 10);
  // The failure hits the second allocation of the first insertion. The set must stay empty at
  // capacity 0, so that the same put can simply be repeated once memory is available.
  mem_test_fail_at(2);
  EXPECT_EQ(spx_sbset_put(&s, 1, &clock, 1.0), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(s.capacity, 0);
  EXPECT_EQ(s.elem, nullptr);
  ASSERT_EQ(spx_sbset_put(&s, 1, &clock, 1.0), 0);
  for (int e = 2; e < 10; ++e) ASSERT_EQ(spx_sbset_put(&s, e, &clock, e), 0);
  prob_sbset_destroy(&s);
}

TEST_F(SpxSbset, RandomOperationsMatchAMap) {
  sbset s;
  prob_sbset_init(&s, 50);
  std::map<int, double> ref;
  unsigned x = 12345;
  // A fixed linear congruential sequence makes the run repeatable. The shift drops the low bits,
  // whose periods are short and would show in the remainders taken below.
  auto rnd = [&]() { return (x = x * 1103515245u + 12345u) >> 16; };
  for (int step = 0; step < 3000; ++step) {
    const int e = int(rnd() % 50), op = int(rnd() % 4);
    if (op < 2) {
      ASSERT_EQ(spx_sbset_put(&s, e, &clock, step), 0);
      ref[e] = step;
    } else if (op == 2) {
      spx_sbset_remove(&s, e);
      ref.erase(e);
    } else if (s.count > 1) {
      // A swap changes positions but not membership, so ref stays as it is while map, elem and val
      // all have to follow.
      spx_sbset_swap(&s, 0, s.count - 1);
    }
    ASSERT_EQ(s.count, int(ref.size()));
    for (int p = 0; p < s.count; ++p) {
      // The map and the element list must be inverse to each other after each operation; a removal
      // that moved the last member without updating its map entry would fail here.
      ASSERT_EQ(s.map[s.elem[p]], p);
      ASSERT_EQ(ref.at(s.elem[p]), s.val[p]);
    }
    for (int k = 0; k < 50; ++k) ASSERT_EQ(spx_sbset_find(&s, k) >= 0, ref.count(k) == 1);
  }
  prob_sbset_destroy(&s);
}

TEST_F(SpxSbset, WalksAndPicks) {
  sbset s;
  prob_sbset_init(&s, 10);
  const double vals[] = {2.0, -1.0, 0.5};
  const int elems[] = {3, 7, 1};
  for (int k = 0; k < 3; ++k) ASSERT_EQ(spx_sbset_put(&s, elems[k], &clock, vals[k]), 0);
  ticks();
  std::vector<double> a(10, 1.0);
  spx_sbset_subtract_from(&s, a.data(), &clock);
  EXPECT_EQ(a[3], -1.0);
  EXPECT_EQ(a[7], 2.0);
  EXPECT_EQ(ticks(), 10u);
  spx_sbset_negate(&s, a.data(), &clock);
  EXPECT_EQ(a[7], -2.0);
  EXPECT_EQ(ticks(), 7u);
  EXPECT_EQ(spx_sbset_dot(&s, a.data(), 5, &clock), 2.0 * 1.0 + 0.5 * -0.5);  // element 7 is beyond n
  std::vector<int32_t> id(10);
  for (int k = 0; k < 10; ++k) id[k] = k;
  std::vector<int32_t> status(10, 3);
  status[3] = 0;
  status[1] = 2;
  // 3: status 0, v > 0 -> 0; 7: status 3 -> 1; 1: status 2, v > 0 -> 0.5.
  EXPECT_EQ(spx_sbset_infeas_sum(&s, id.data(), status.data(), 10, &clock), 1.5);
  std::vector<double> lo(10, -2.0), up(10, 4.0);
  // Status 0 uses the lower bound and status 2 the upper one, while member 7 with status 3 adds
  // nothing: -4 + 2 = -2.
  EXPECT_EQ(spx_sbset_bound_sum(&s, id.data(), status.data(), 10, lo.data(), up.data(), &clock), 2.0 * -2 + 0.5 * 4);
  // Here the sign of the stored value chooses the array, not the status. Positive values take the
  // first array and negative ones the second: 8 + 2 + 2 = 12.
  EXPECT_EQ(spx_sbset_weighted_sum(&s, id.data(), 10, up.data(), lo.data(), &clock), 2.0 * 4 + -1.0 * -2 + 0.5 * 4);
  std::vector<double> sc(10, 0.0);
  spx_sbset_scatter(&s, sc.data(), id.data(), &clock);
  EXPECT_EQ(sc[7], -1.0);
  // Picks: ties to the lowest position, strictly above the threshold.
  std::vector<int32_t> mark(10, 0);
  std::vector<double> mag(10, 0.0);
  double best = 0;
  EXPECT_EQ(spx_sbset_pick_largest(&s, mag.data(), mark.data(), &clock, 0.0, &best), -1);
  EXPECT_EQ(best, 0.0);
  mag[7] = -3.0;
  mag[1] = 3.0;
  // Picks return a position in the set, not an element. Elements 7 and 1 tie at magnitude 3 and
  // position 1 wins; once element 7 is marked it is skipped, which leaves position 2.
  EXPECT_EQ(spx_sbset_pick_largest(&s, mag.data(), mark.data(), &clock, 0.0, &best), 1);
  mark[7] = 1;
  EXPECT_EQ(spx_sbset_pick_largest(&s, mag.data(), mark.data(), &clock, 0.0, &best), 2);
  std::vector<double> x(10, 1.0);
  mark[7] = 0;
  // 3 (v > 0): |lo - x| = 3; 7 (v < 0): |x - up| = 3; 1: 3. The first wins.
  EXPECT_EQ(spx_sbset_pick_farthest(&s, x.data(), lo.data(), up.data(), mark.data(), &clock, 0.0, &best), 0);
  EXPECT_EQ(best, 3.0);
  // Keep only status 3: statuses 0, 3, 2 for members 3, 7, 1.
  spx_sbset_keep_free(&s, status.data(), &clock);
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.elem[0], 7);
  prob_sbset_destroy(&s);
}

TEST_F(SpxSbset, ScatterSplitSendsRangeAndSlackMembersToTheirRows) {
  vntlp *lp = build(column_model());
  sbset s;
  prob_sbset_init(&s, 20);
  ASSERT_EQ(spx_sbset_put(&s, 1, &clock, 1.5), 0);  // structural
  ASSERT_EQ(spx_sbset_put(&s, 2, &clock, 2.5), 0);  // range column of row 3
  ASSERT_EQ(spx_sbset_put(&s, 4, &clock, 3.5), 0);  // slack of row 2
  std::vector<double> col(2, 0.0), row(4, 0.0);
  // Structural members go to col under their own index, the others to row under the row they
  // belong to. The stored values arrive unchanged: the coefficient -1 of the range column and of
  // this slack is not applied.
  spx_sbset_scatter_split(&s, lp, col.data(), row.data(), &clock);
  EXPECT_EQ(col, (std::vector<double>{0, 1.5}));
  EXPECT_EQ(row, (std::vector<double>{0, 0, 3.5, 2.5}));
  prob_sbset_destroy(&s);
}

}  // namespace
