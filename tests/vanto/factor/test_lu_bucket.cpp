/*
 * Checks the doubly linked lists that group rows or columns by their entry count, with one list
 * head per count and one more for rejected lines. Each test fills plain arrays, calls the list
 * routines on them and then walks a list from its head to compare the order. New lines go in at
 * the front, so expected lists read from the latest insertion to the earliest.
 */
#include <gtest/gtest.h>

#include <vector>

#include "factor/lu_bucket.h"

namespace {

struct Buckets {
  int n;
  std::vector<int> head;
  std::vector<bucketnode> node;
  // Every head starts at -1, the empty list, so a test can insert without building first.
  explicit Buckets(int lines, int n_) : n(n_), head(size_t(lu_bucket_heads(n_)), -1), node(size_t(lines)) {}
  std::vector<int> walk(int h) const {
    std::vector<int> out;
    int prev = -1;
    // Checks the back links on the way: the first node must have prev -1, every later one its
    // predecessor.
    for (int x = head[size_t(h)]; x >= 0; prev = x, x = node[size_t(x)].next) {
      EXPECT_EQ(node[size_t(x)].prev, prev);
      out.push_back(x);
    }
    return out;
  }
};

}  // namespace

TEST(LuBucket, BuildIsLastInFirstOutAndSkipsDoneLines) {
  const int m = 4, count = 4, n = 4;
  Buckets r(m, n), c(count, n);
  int rc[] = {2, 1, 2, 0}, cc[] = {1, 1, 3, 2}, rd[] = {0, 0, 0, 0}, cd[] = {0, 1, 0, 0};
  detclock clk{};
  lu_bucket_build(m, r.head.data(), c.head.data(), r.node.data(), c.node.data(), rc, cc, rd, cd, 0, n, count, &clk);
  // Rows 0 and 2 both have count 2; row 2 is filed later and so comes first.
  EXPECT_EQ(r.walk(2), (std::vector<int>{2, 0}));
  EXPECT_EQ(r.walk(0), (std::vector<int>{3}));
  EXPECT_EQ(c.walk(1), (std::vector<int>{0}));  // column 1 is done
  EXPECT_EQ(clk.count, uint64_t(3 * 8 + 2 * 6 + 2 * 5 + 5));
}

TEST(LuBucket, RemoveInsertAndEmptyRanges) {
  const int n = 3;
  Buckets b(3, n);
  int cnt[] = {2, 2, 2};
  int ids[] = {0, 1, 2};
  detclock clk{};
  lu_bucket_insert(0, 3, cnt, ids, b.node.data(), b.head.data(), &clk);
  for (int i = 0; i < 3; ++i) b.node[size_t(i)].index = i;
  EXPECT_EQ(b.walk(2), (std::vector<int>{2, 1, 0}));
  // Cleared so that the next check sees only the charge of the empty range, one tick.
  clk.count = 0;
  lu_bucket_remove(0, 0, cnt, ids, b.node.data(), b.head.data(), &clk);
  EXPECT_EQ(clk.count, 1u);
  lu_bucket_remove(2, 3, cnt, ids, b.node.data(), b.head.data(), nullptr);  // first node
  EXPECT_EQ(b.walk(2), (std::vector<int>{1, 0}));
  lu_bucket_remove(0, 1, cnt, ids, b.node.data(), b.head.data(), nullptr);  // last node
  EXPECT_EQ(b.walk(2), (std::vector<int>{1}));
  lu_bucket_remove(1, 2, cnt, ids, b.node.data(), b.head.data(), nullptr);  // only node
  EXPECT_EQ(b.head[2], -1);
  cnt[0] = 1;
  lu_bucket_insert(0, 1, cnt, ids, b.node.data(), b.head.data(), nullptr);
  EXPECT_EQ(b.walk(1), (std::vector<int>{0}));
}

TEST(LuBucket, RejectListHasItsOwnHead) {
  // m = 2 rows but 5 columns (selection mode): counts reach m + 1 = 3, which
  // must not meet the reject list.
  const int n = 5;
  Buckets c(5, n);
  const int rej = lu_bucket_reject(n);
  EXPECT_GT(rej, n + 1);
  int cnt[] = {3, 3, 2, 1, 1};
  int ids[] = {0, 1, 2, 3, 4};
  lu_bucket_insert(0, 5, cnt, ids, c.node.data(), c.head.data(), nullptr);
  // A listed line holds its own number here; rejection turns it into the complement, ~2 = -3 for
  // column 2.
  for (int i = 0; i < 5; ++i) c.node[size_t(i)].index = i;
  // Reject column 2 (count 2) and column 0 (count 3).
  lu_bucket_remove(2, 3, cnt, ids, c.node.data(), c.head.data(), nullptr);
  lu_bucket_reject_line(2, c.node.data(), c.head.data(), rej);
  lu_bucket_remove(0, 1, cnt, ids, c.node.data(), c.head.data(), nullptr);
  lu_bucket_reject_line(0, c.node.data(), c.head.data(), rej);
  EXPECT_EQ(c.walk(3), (std::vector<int>{1}));
  EXPECT_EQ(c.walk(rej), (std::vector<int>{0, 2}));
  // Removing a rejected line changes nothing.
  lu_bucket_remove(2, 3, cnt, ids, c.node.data(), c.head.data(), nullptr);
  EXPECT_EQ(c.walk(rej), (std::vector<int>{0, 2}));
  // Kind 'c': a rejected column of count 2 stays; at count 1 it returns.
  lu_bucket_reinsert(2, 3, cnt, ids, c.node.data(), c.head.data(), rej, 'c', nullptr);
  EXPECT_EQ(c.walk(rej), (std::vector<int>{0, 2}));
  EXPECT_EQ(c.node[2].index, ~2);
  cnt[2] = 1;
  lu_bucket_reinsert(2, 3, cnt, ids, c.node.data(), c.head.data(), rej, 'c', nullptr);
  EXPECT_EQ(c.walk(rej), (std::vector<int>{0}));
  // List 1 held 4, 3; the returning column 2 goes in front.
  EXPECT_EQ(c.walk(1), (std::vector<int>{2, 4, 3}));
  EXPECT_EQ(c.node[2].index, 2);
  // Kind 'r' brings a rejected line back at any count.
  lu_bucket_reinsert(0, 1, cnt, ids, c.node.data(), c.head.data(), rej, 'r', nullptr);
  EXPECT_EQ(c.head[size_t(rej)], -1);
  EXPECT_EQ(c.walk(3), (std::vector<int>{0, 1}));
}
