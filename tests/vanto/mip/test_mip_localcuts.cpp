// Local-cut lists of nodes: growth of the cut set and its rows, copies,
// lookups, the node-file form with its size reserved by capacity, and the
// names the lists hold on the rows of their store.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "base/mem.h"
#include "mip/mip_localcuts.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_localrows.h"
#include "mip/mip_state.h"

namespace {

// The local-row stores of two searches with rows at positions 0 .. 199,
// each row named by the prepared child whose node number is its position.
class MipLocalCuts : public ::testing::Test {
 protected:
  void SetUp() override {
    for (mipstate *s : {&sa, &sb})
      for (int k = 0; k < 200; ++k) ASSERT_EQ(mip_localrows_add_child(s, k, row(k)), 0);
    a = sa.localrows;
    b = sb.localrows;
    ASSERT_EQ(mip_localrows_live(a), 200);
  }
  void TearDown() override {
    mip_localrows_free(&sa);
    mip_localrows_free(&sb);
  }
  static miplocalrow row(int k) {
    miplocalrow r;
    r.ind = {k % 7};
    r.val = {1.0};
    r.rhs = k;
    return r;
  }
  // The prepared children of these node numbers are not made: they let go
  // of their rows.
  static void drop(mipstate *s, std::initializer_list<int64_t> nums) {
    std::vector<mipchild> c(nums.size());
    size_t k = 0;
    for (int64_t n : nums) {
      mip_child_init(&c[k]);
      c[k++].seqnum = n;
    }
    mip_localrows_drop_children(s, c.data(), int32_t(c.size()));
  }
  mipstate sa{}, sb{};
  void *a = nullptr, *b = nullptr;
  void *part_a() { return a; }
  void *part_b() { return b; }
};

TEST_F(MipLocalCuts, CreateAddAndContains) {
  localcutlist *l = nullptr;
  ASSERT_EQ(mip_localcuts_create(0, part_a(), &l), 0);
  EXPECT_EQ(l->capacity, 1);
  EXPECT_EQ(l->rowcap, 0);
  ASSERT_EQ(mip_localcuts_add(l, 10, 4), 0);
  EXPECT_EQ(l->rowcap, 3);  // 2c + 1
  ASSERT_EQ(mip_localcuts_add(l, 11, -1), 0);
  ASSERT_EQ(mip_localcuts_add(l, 10, 7), 0);
  EXPECT_EQ(l->capacity, 4);
  EXPECT_EQ(mip_localcuts_count(l), 3);
  EXPECT_EQ(mip_localcuts_contains(l, 10, nullptr), 1);
  EXPECT_EQ(mip_localcuts_contains(l, 12, nullptr), 0);
  EXPECT_EQ(mip_localcuts_contains(nullptr, 10, nullptr), 0);
  EXPECT_EQ(mip_localcuts_count(nullptr), 0);
  // A failed growth leaves the list as it was.
  ASSERT_EQ(mip_localcuts_add(l, 13, 1), 0);
  mem_test_fail_at(1);
  EXPECT_EQ(mip_localcuts_add(l, 14, 2), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(l->count, 4);
  EXPECT_EQ(std::vector<int32_t>(l->rows, l->rows + 4), (std::vector<int32_t>{4, -1, 7, 1}));
  mip_localcuts_clear(l);
  EXPECT_EQ(mip_localcuts_count(l), 0);
  mip_localcuts_free(&l);
  EXPECT_EQ(l, nullptr);
  EXPECT_EQ(mip_localcuts_create(-1, nullptr, &l), VNTERR_NO_MEMORY);
  EXPECT_EQ(l, nullptr);
}

TEST_F(MipLocalCuts, CopyAndNodeFileForm) {
  localcutlist *src = nullptr, *dst = nullptr;
  ASSERT_EQ(mip_localcuts_create(2, part_a(), &src), 0);
  for (int k = 0; k < 5; ++k) ASSERT_EQ(mip_localcuts_add(src, 100 + k, k % 2 ? -1 : k), 0);
  ASSERT_EQ(mip_localcuts_create(0, part_b(), &dst), 0);
  ASSERT_EQ(mip_localcuts_copy(dst, src, nullptr), 0);
  EXPECT_EQ(dst->part, part_a());
  EXPECT_EQ(dst->count, 5);
  EXPECT_EQ(std::vector<int32_t>(dst->positions, dst->positions + 5), (std::vector<int32_t>{100, 101, 102, 103, 104}));
  EXPECT_EQ(std::vector<int32_t>(dst->rows, dst->rows + 5), (std::vector<int32_t>{0, -1, 2, -1, 4}));

  // Size reserves by capacity; what is written never exceeds it.
  const int64_t size = mip_localcuts_size(src);
  EXPECT_EQ(size, 4 * src->capacity + 24 + 4 * 5 + 4);
  std::vector<char> buf(static_cast<size_t>(size));
  char *end = mip_localcuts_write(src, buf.data(), nullptr);
  EXPECT_EQ(end - buf.data(), 16 + 8 * 5);
  EXPECT_LE(end - buf.data(), size);
  const char *pos = buf.data();
  int st = -1;
  localcutlist *back = mip_localcuts_read(&pos, buf.data() + size, &st, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(pos, end);
  EXPECT_EQ(back->part, nullptr);  // refers to no part until attached
  mip_localcuts_attach_pool(back, part_b());
  EXPECT_EQ(back->part, part_b());
  EXPECT_EQ(std::vector<int32_t>(back->rows, back->rows + 5), (std::vector<int32_t>{0, -1, 2, -1, 4}));
  EXPECT_EQ(std::vector<int32_t>(back->positions, back->positions + 5),
            (std::vector<int32_t>{100, 101, 102, 103, 104}));
  pos = buf.data();
  EXPECT_EQ(mip_localcuts_read(&pos, end - 1, &st, nullptr), nullptr);
  EXPECT_EQ(st, VNTERR_WORK_FILE_READ);

  // A missing or empty list: 4 bytes, read back as none.
  mip_localcuts_clear(dst);
  for (const localcutlist *l : {static_cast<const localcutlist *>(nullptr), static_cast<const localcutlist *>(dst)}) {
    EXPECT_EQ(mip_localcuts_size(l), 4);
    EXPECT_EQ(mip_localcuts_write(l, buf.data(), nullptr), buf.data() + 4);
    pos = buf.data();
    EXPECT_EQ(mip_localcuts_read(&pos, buf.data() + 4, &st, nullptr), nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(pos, buf.data() + 4);
  }
  mip_localcuts_free(&back);
  mip_localcuts_free(&dst);
  mip_localcuts_free(&src);
}

// Every list operation keeps the names right: a row lives while some list,
// hold or prepared child names it, and goes with its last name.
TEST_F(MipLocalCuts, NamesFollowTheLists) {
  localcutlist *x = nullptr, *y = nullptr;
  ASSERT_EQ(mip_localcuts_create(2, a, &x), 0);
  ASSERT_EQ(mip_localcuts_create(0, b, &y), 0);
  for (int32_t p : {3, 4, 3}) ASSERT_EQ(mip_localcuts_add(x, p, -1), 0);
  ASSERT_EQ(mip_localcuts_add(y, 9, -1), 0);
  // Rows 3 and 4 of a are named by x alone from here on, row 9 of b by y.
  drop(&sa, {3, 4});
  drop(&sb, {9});
  EXPECT_EQ(mip_localrows_live(a), 200);
  EXPECT_EQ(mip_localrows_live(b), 200);
  // A copy names the source's rows in the source's store and gives back
  // what the destination named.
  ASSERT_EQ(mip_localcuts_copy(y, x, nullptr), 0);
  EXPECT_EQ(mip_localrows_live(b), 199);
  ASSERT_EQ(mip_localcuts_copy(y, y, nullptr), 0);  // onto itself: nothing changes
  EXPECT_EQ(mip_localrows_live(a), 200);

  // A node-file block holds what its lists name, once per naming, while the
  // lists themselves go; a list read back names the rows again.
  const localcutlist *lists[3] = {x, nullptr, y};
  int st = -1;
  miplocalhold *hold = mip_localrows_hold_lists(lists, 3, &st);
  ASSERT_EQ(st, 0);
  ASSERT_NE(hold, nullptr);
  std::vector<char> buf(size_t(mip_localcuts_size(x)));
  mip_localcuts_write(x, buf.data(), nullptr);
  mip_localcuts_free(&x);
  mip_localcuts_free(&y);
  EXPECT_EQ(mip_localrows_live(a), 200);
  const char *pos = buf.data();
  localcutlist *back = mip_localcuts_read(&pos, buf.data() + buf.size(), &st, nullptr);
  ASSERT_NE(back, nullptr);
  mip_localcuts_attach_pool(back, a);
  mip_localrows_hold_free(&hold);
  EXPECT_EQ(hold, nullptr);
  EXPECT_EQ(mip_localrows_live(a), 200);

  // The last name goes: the rows are dropped; the next rows take their
  // positions, so the store does not grow.
  mip_localcuts_clear(back);
  EXPECT_EQ(mip_localrows_live(a), 198);
  ASSERT_EQ(mip_localrows_add_child(&sa, 500, row(500)), 0);
  ASSERT_EQ(mip_localrows_add_child(&sa, 501, row(501)), 0);
  EXPECT_EQ(mip_localrows_live(a), 200);
  ASSERT_EQ(mip_localcuts_add(back, 3, -1), 0);
  ASSERT_EQ(mip_localcuts_add(back, 4, -1), 0);
  drop(&sa, {500, 501});
  EXPECT_EQ(mip_localrows_live(a), 200);  // positions 3 and 4 hold the new rows
  mip_localcuts_free(&back);
  EXPECT_EQ(mip_localrows_live(a), 198);
  // A dropped child's rows go once: dropping it again changes nothing.
  drop(&sa, {3, 4, 500});
  EXPECT_EQ(mip_localrows_live(a), 198);

  // A store outlives its search while a list still refers to it.
  mipstate sc{};
  ASSERT_EQ(mip_localrows_add_child(&sc, 0, row(0)), 0);
  void *c = sc.localrows;
  ASSERT_EQ(mip_localcuts_create(1, c, &x), 0);
  ASSERT_EQ(mip_localcuts_add(x, 0, -1), 0);
  mip_localrows_free(&sc);
  EXPECT_EQ(sc.localrows, nullptr);
  EXPECT_EQ(mip_localrows_live(c), 1);
  mip_localcuts_free(&x);
}

}  // namespace
