#include <gtest/gtest.h>

#include <cstdint>

#include "base/mem.h"

namespace {

TEST(Memory, SumSizes) {
  struct Case {
    std::initializer_list<mem_pair> pairs;
    int ok;
    uint64_t sum;
  };
  const Case cases[] = {
      {{{8, 0}}, 1, 0},
      {{{1, 1}, {1, 1}}, 1, 32},
      {{{8, 3}}, 1, 32},
      {{{16, 2}, {4, 1}}, 1, 48},
      {{{8, uint64_t(1) << 61}}, 0, UINT64_MAX},
      {{{1, UINT64_MAX - 16}}, 1, UINT64_MAX - 15},
      {{{1, UINT64_MAX - 15}}, 0, UINT64_MAX},
      {{{1, UINT64_MAX - 16}, {1, 1}}, 0, UINT64_MAX},
      // A negative count seen as unsigned is huge and fails.
      {{{4, uint64_t(int64_t(-1))}}, 0, UINT64_MAX},
  };
  for (const Case &c : cases) {
    uint64_t out = 12345;
    EXPECT_EQ(mem_sum_sizes(&out, c.pairs), c.ok);
    EXPECT_EQ(out, c.sum);
  }
}

TEST(Memory, AlignmentAndFreeNulls) {
  for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(33), size_t(4096)}) {
    void *p = mem_alloc(n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    mem_free(&p);
    EXPECT_EQ(p, nullptr);
    mem_free(&p);  // freeing a null variable does nothing
  }
}

TEST(Memory, FailureSeam) {
  mem_test_fail_at(2);
  void *a = mem_alloc(8);
  void *b = mem_alloc(8);
  void *c = mem_alloc(8);
  mem_test_fail_at(0);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  mem_free(&a);
  mem_free(&c);
}

TEST(Memory, WidenAndNarrow) {
  const int32_t src[] = {1, -2, 2147483647};
  int64_t *wide = nullptr;
  ASSERT_EQ(mem_widen_ints(&wide, src, 3), 0);
  EXPECT_EQ(wide[1], -2);
  wide[1] = 3000000000LL;
  wide[2] = -3000000000LL;
  int32_t dst[3];
  EXPECT_EQ(mem_narrow_longs(&wide, dst, 3), VNTERR_OVERFLOW);
  EXPECT_EQ(wide, nullptr);
  EXPECT_EQ(dst[0], 1);
  EXPECT_EQ(dst[1], 2147483647);
  EXPECT_EQ(dst[2], -2147483647 - 1);

  int64_t *keep = reinterpret_cast<int64_t *>(0x10);
  EXPECT_EQ(mem_widen_ints_into(&keep, src, -1, 3, 1), 0);
  EXPECT_EQ(keep, reinterpret_cast<int64_t *>(0x10));

  int32_t v;
  EXPECT_EQ(util_long_to_int(2147483647, &v), 0);
  EXPECT_EQ(v, 2147483647);
  EXPECT_EQ(util_long_to_int(2147483648LL, &v), VNTERR_OVERFLOW);
  EXPECT_EQ(v, 2147483647);
  EXPECT_EQ(util_long_to_int(-2147483649LL, &v), VNTERR_OVERFLOW);
  EXPECT_EQ(v, -2147483647 - 1);

  mem_test_fail_at(1);
  EXPECT_EQ(mem_widen_ints(&wide, src, 3), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(wide, nullptr);
}

}  // namespace
