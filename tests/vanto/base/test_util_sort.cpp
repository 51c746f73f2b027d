#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "base/mem.h"
#include "base/util_sort.h"

namespace {

using std::vector;

detclock make_clock(int shift = 0) {
  detclock c{};
  c.count = 0;
  c.shift = shift;
  return c;
}

// Tiny fixed inputs: sizes 0-3 with ties, exchanged exactly as the steps say
// and charging nothing.
TEST(Sort, SmallSizesAndNoTicks) {
  struct Case {
    vector<double> key;
    vector<int32_t> comp_after;  // companion started as 0, 1, 2, ...
  };
  const Case cases[] = {
      {{}, {}},
      {{7}, {0}},
      {{2, 1}, {1, 0}},
      {{1, 1}, {0, 1}},        // equal keys are never exchanged
      {{3, 2, 1}, {2, 1, 0}},
      {{2, 2, 1}, {2, 0, 1}},  // 0-1 kept; 1>2 exchanged, then 0>1 exchanged
      {{1, 2, 2}, {0, 1, 2}},
      {{2, 1, 1}, {1, 2, 0}},
  };
  for (const Case &c : cases) {
    vector<double> k = c.key;
    vector<int32_t> comp(k.size());
    for (size_t i = 0; i < comp.size(); i++) comp[i] = int32_t(i);
    detclock clk = make_clock();
    util_sort_double_with_int(int64_t(k.size()), k.data(), comp.data(), &clk);
    EXPECT_EQ(comp, c.comp_after) << "n=" << c.key.size();
    EXPECT_TRUE(std::is_sorted(k.begin(), k.end()));
    EXPECT_EQ(clk.count, 0u);
  }
}

TEST(Sort, TicksFromFourEntries) {
  int32_t a[4] = {4, 3, 2, 1};
  int32_t idx[4] = {0, 1, 2, 3};
  const int32_t keys[4] = {4, 3, 2, 1};
  detclock c = make_clock();
  util_sort_int(4, a, &c);
  EXPECT_EQ(c.count, 9u);
  c = make_clock();
  util_sort_index_by_int(4, keys, idx, &c);
  EXPECT_EQ(c.count, 17u);
  // The clock's shift applies to the whole charge.
  c = make_clock(2);
  util_sort_int(4, a, &c);
  EXPECT_EQ(c.count, 36u);
  // A missing clock is allowed.
  util_sort_int(4, a, nullptr);
}

TEST(Sort, IndexPairAndDescendingCases) {
  // Index sort reads the keys and leaves them alone.
  const double keys[3] = {5.0, 3.0, 4.0};
  int32_t idx[3] = {2, 0, 1};
  util_sort_index_by_double(3, keys, idx, nullptr);
  EXPECT_EQ(vector<int32_t>(idx, idx + 3), (vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(vector<double>(keys, keys + 3), (vector<double>{5.0, 3.0, 4.0}));

  // Pair sort: ties on the key are ordered by the second array.
  int32_t k[3] = {3, 3, 1}, s[3] = {9, 2, 5};
  int64_t l[3] = {100, 200, 300};
  util_sort_pairs(3, k, s, l, nullptr);
  EXPECT_EQ(vector<int32_t>(k, k + 3), (vector<int32_t>{1, 3, 3}));
  EXPECT_EQ(vector<int32_t>(s, s + 3), (vector<int32_t>{5, 2, 9}));
  EXPECT_EQ(vector<int64_t>(l, l + 3), (vector<int64_t>{300, 200, 100}));

  double d[3] = {1.0, 3.0, 2.0};
  util_sort_double_desc(3, d, nullptr);
  EXPECT_EQ(vector<double>(d, d + 3), (vector<double>{3.0, 2.0, 1.0}));
}

// The order of equal keys is the one the Shell steps give: here the two
// 1s end up reversed.
TEST(Sort, ShellTieOrderIsPinned) {
  double k[4] = {2, 1, 1, 0};
  int32_t c[4] = {0, 1, 2, 3};
  util_sort_double_with_int(4, k, c, nullptr);
  EXPECT_EQ(vector<int32_t>(c, c + 4), (vector<int32_t>{3, 2, 1, 0}));
}

// Golden tie orders for inputs with many equal keys, one per algorithm
// (Shell sort at 10 and 499 entries, heap sort at 600): a change in any step
// changes where equal keys end up, and with it pivots and logs downstream.
TEST(Sort, GoldenTieOrders) {
  int32_t k10[10] = {3, 1, 3, 0, 1, 3, 1, 0, 3, 1};
  int32_t c10[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  util_sort_int_with_int(10, k10, c10, nullptr);
  EXPECT_EQ(vector<int32_t>(c10, c10 + 10), (vector<int32_t>{7, 3, 4, 1, 6, 9, 0, 5, 8, 2}));

  struct Case {
    int64_t n;
    vector<int32_t> head;
    int64_t weighted_sum;  // sum of i * companion[i]
  } cases[] = {
      {499, {0, 250, 375, 65, 315, 5, 255, 380, 70, 320, 10, 260}, 30948469},
      {600, {420, 415, 115, 470, 185, 520, 325, 270, 380, 550, 500, 260}, 53828425},
  };
  for (const Case &c : cases) {
    vector<int32_t> key(static_cast<size_t>(c.n)), comp(static_cast<size_t>(c.n));
    for (int64_t i = 0; i < c.n; i++) {
      key[size_t(i)] = int32_t((i * 7) % 5);
      comp[size_t(i)] = int32_t(i);
    }
    util_sort_int_with_int(c.n, key.data(), comp.data(), nullptr);
    EXPECT_EQ(vector<int32_t>(comp.begin(), comp.begin() + 12), c.head) << c.n;
    int64_t sum = 0;
    for (int64_t i = 0; i < c.n; i++) sum += i * comp[size_t(i)];
    EXPECT_EQ(sum, c.weighted_sum) << c.n;
  }
}

// An index sort ends with equal keys where the direct sort with a companion
// puts them: below 32 entries it reads the keys through the index, from 32 on
// it sorts a copy of (key, index) pairs with the moving pair held aside, and
// when that copy's memory is refused it falls back to the index; all three
// run the same steps. Ascending double keys that are all distinct go by a
// radix sort of the copy, whose order is the only sorted one; a repeat
// (anywhere, +0 beside -0 included), a NaN or memory refused to the radix
// sort's arrays (the second and third allocation) leaves the order to the
// steps. Keys in a fixed cycle, random keys with many ties, signed zeros and
// NaNs, which the steps meet where the exchanges differ from moves (the
// heap's root compared with its own first child), and distinct keys of both
// signs and every size, alone or with one repeat or a second zero last.
TEST(Sort, IndexSortTieOrderMatchesDirectSort) {
  std::mt19937 rng(2027);
  std::uniform_real_distribution<double> wide(-1.0, 1.0);
  auto distinct = [&](int64_t i) {
    return i == 3 ? 0.0 : std::ldexp(wide(rng), int(rng() % 200) - 100) + (i % 5 == 0 ? 1e6 + double(i) : 0.0);
  };
  int64_t size = 0;  // of the input being filled
  const std::function<double(int64_t)> kinds[] = {
      [](int64_t i) { return double((i * 7) % 5); },
      [&](int64_t i) {
        const int r = int(rng() % 9);
        return i % 97 == 5 ? NAN : r == 8 ? -0.0 : double(r % 4) * 0.5;
      },
      distinct,
      [&](int64_t i) { return i == size - 1 ? 1e6 + 0.5 : i == size - 2 ? 1e6 + 0.5 : distinct(i); },
      [&](int64_t i) { return i == size - 1 ? -0.0 : distinct(i); },
      [&](int64_t i) { return i == size / 2 ? NAN : distinct(i); },
  };
  for (const auto &kind : kinds) {
    for (int64_t n : {31, 32, 499, 500, 600, 1200, 5000}) {
      for (int refused : {0, 1, 2, 3}) {
        size = n;
        vector<double> key(static_cast<size_t>(n)), direct(static_cast<size_t>(n));
        vector<int32_t> comp(static_cast<size_t>(n)), idx(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; i++) {
          key[size_t(i)] = direct[size_t(i)] = kind(i);
          comp[size_t(i)] = idx[size_t(i)] = int32_t(i);
        }
        util_sort_double_with_int(n, direct.data(), comp.data(), nullptr);
        if (refused) mem_test_fail_at(refused);
        util_sort_index_by_double(n, key.data(), idx.data(), nullptr);
        mem_test_fail_at(0);
        EXPECT_EQ(idx, comp) << "n=" << n << " allocation refused: " << refused;
      }
    }
  }
}

// All keys equal: the Shell sort (below 500) never exchanges; the heap sort
// (from 500) exchanges the root with the end every round, which rotates the
// companion by one.
TEST(Sort, SwitchToHeapSortAt500) {
  for (int64_t n : {499, 500}) {
    vector<double> k(size_t(n), 1.0);
    vector<int32_t> c(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; i++) c[size_t(i)] = int32_t(i);
    util_sort_double_with_int(n, k.data(), c.data(), nullptr);
    for (int64_t i = 0; i < n; i++) {
      int32_t want = n < 500 ? int32_t(i) : int32_t((i + 1) % n);
      ASSERT_EQ(c[size_t(i)], want) << "n=" << n << " i=" << i;
    }
  }
}

// Every member on random inputs with many ties, around both switches:
// output in order, and companions still paired with their keys.
TEST(Sort, EveryMemberSortsAndCarriesCompanions) {
  std::mt19937 rng(12345);
  const int64_t sizes[] = {0, 1, 2, 3, 4, 5, 17, 499, 500, 501, 1200};
  for (int64_t n : sizes) {
    size_t N = size_t(n);
    vector<int32_t> ik(N), i2(N), i3(N);
    vector<int64_t> lk(N), l2(N);
    vector<double> dk(N), d2(N);
    auto fill = [&]() {
      for (size_t i = 0; i < N; i++) {
        ik[i] = int32_t(rng() % 7) - 3;
        lk[i] = int64_t(rng() % 7) << 40;
        dk[i] = double(int(rng() % 7)) * 0.5;
        i2[i] = int32_t(i);
        i3[i] = int32_t(rng() % 5);
        l2[i] = int64_t(i) * 3;
        d2[i] = double(i) + 0.25;
      }
    };
    auto expect_sorted = [&](auto &v, bool desc, const char *what) {
      bool ok = desc ? std::is_sorted(v.rbegin(), v.rend()) : std::is_sorted(v.begin(), v.end());
      EXPECT_TRUE(ok) << what << " n=" << n;
    };
    // Companion i2 started as the identity: the key at i must be the
    // original key at i2[i]; likewise for l2 (3x) and d2 (x + 0.25).
    auto check_perm = [&](auto &key, auto &orig, const char *what) {
      vector<int32_t> seen(N, 0);
      for (size_t i = 0; i < N; i++) {
        ASSERT_EQ(key[i], orig[size_t(i2[i])]) << what;
        seen[size_t(i2[i])]++;
      }
      for (int32_t s : seen) ASSERT_EQ(s, 1) << what;
    };

    fill();
    auto io = ik;
    util_sort_int_with_int(n, ik.data(), i2.data(), nullptr);
    expect_sorted(ik, false, "int_with_int");
    check_perm(ik, io, "int_with_int");

    fill();
    io = ik;
    util_sort_int_with_int_double(n, ik.data(), i2.data(), d2.data(), nullptr);
    check_perm(ik, io, "int_with_int_double");
    for (size_t i = 0; i < N; i++) ASSERT_EQ(d2[i], double(i2[i]) + 0.25);

    fill();
    io = ik;
    auto so = i3;
    util_sort_pairs(n, ik.data(), i3.data(), l2.data(), nullptr);
    for (size_t i = 0; i + 1 < N; i++)
      ASSERT_TRUE(ik[i] < ik[i + 1] || (ik[i] == ik[i + 1] && i3[i] <= i3[i + 1]));
    for (size_t i = 0; i < N; i++) {
      size_t from = size_t(l2[i] / 3);
      ASSERT_EQ(ik[i], io[from]);
      ASSERT_EQ(i3[i], so[from]);
    }

    fill();
    auto dorig = dk;
    util_sort_double_with_int_int_double(n, dk.data(), i2.data(), i3.data(), d2.data(), nullptr);
    expect_sorted(dk, false, "double_with_int_int_double");
    check_perm(dk, dorig, "double_with_int_int_double");

    fill();
    dorig = dk;
    util_sort_double_desc_with_int_double(n, dk.data(), i2.data(), d2.data(), nullptr);
    expect_sorted(dk, true, "double_desc_with_int_double");
    check_perm(dk, dorig, "double_desc_with_int_double");

    fill();
    dorig = dk;
    util_sort_double_desc_with_int(n, dk.data(), i2.data(), nullptr);
    expect_sorted(dk, true, "double_desc_with_int");
    check_perm(dk, dorig, "double_desc_with_int");

    fill();
    io = ik;
    util_sort_int_with_long(n, ik.data(), l2.data(), nullptr);
    expect_sorted(ik, false, "int_with_long");
    for (size_t i = 0; i < N; i++) ASSERT_EQ(ik[i], io[size_t(l2[i] / 3)]);

    fill();
    dorig = dk;
    util_sort_double_with_double(n, dk.data(), d2.data(), nullptr);
    expect_sorted(dk, false, "double_with_double");
    for (size_t i = 0; i < N; i++) ASSERT_EQ(dk[i], dorig[size_t(d2[i])]);

    fill();
    util_sort_int(n, ik.data(), nullptr);
    expect_sorted(ik, false, "int");
    util_sort_long(n, lk.data(), nullptr);
    expect_sorted(lk, false, "long");
    util_sort_double(n, dk.data(), nullptr);
    expect_sorted(dk, false, "double");
    util_sort_double_desc(n, dk.data(), nullptr);
    expect_sorted(dk, true, "double_desc");

    // Index members: keys untouched, indices a permutation in key order.
    fill();
    auto check_index = [&](auto &idx, auto &key, bool desc, const char *what) {
      vector<int32_t> seen(N, 0);
      for (size_t i = 0; i < N; i++) seen[size_t(idx[i])]++;
      for (int32_t s : seen) ASSERT_EQ(s, 1) << what;
      for (size_t i = 0; i + 1 < N; i++) {
        auto a = key[size_t(idx[i])], b = key[size_t(idx[i + 1])];
        ASSERT_TRUE(desc ? a >= b : a <= b) << what << " n=" << n;
      }
    };
    auto ident32 = [&]() {
      vector<int32_t> v(N);
      for (size_t i = 0; i < N; i++) v[i] = int32_t(N - 1 - i);
      return v;
    };
    auto ident64 = [&]() {
      vector<int64_t> v(N);
      for (size_t i = 0; i < N; i++) v[i] = int64_t(N - 1 - i);
      return v;
    };
    const auto ikc = ik;
    const auto dkc = dk;
    auto x32 = ident32();
    util_sort_index_by_int(n, ik.data(), x32.data(), nullptr);
    check_index(x32, ik, false, "index_by_int");
    auto x64 = ident64();
    util_sort_index64_by_int(n, ik.data(), x64.data(), nullptr);
    check_index(x64, ik, false, "index64_by_int");
    x32 = ident32();
    util_sort_index_by_long(n, lk.data(), x32.data(), nullptr);
    check_index(x32, lk, false, "index_by_long");
    x32 = ident32();
    util_sort_index_by_double(n, dk.data(), x32.data(), nullptr);
    check_index(x32, dk, false, "index_by_double");
    x64 = ident64();
    util_sort_index64_by_double(n, dk.data(), x64.data(), nullptr);
    check_index(x64, dk, false, "index64_by_double");
    x32 = ident32();
    util_sort_index_by_double_desc(n, dk.data(), x32.data(), nullptr);
    check_index(x32, dk, true, "index_by_double_desc");
    EXPECT_EQ(ik, ikc);
    EXPECT_EQ(dk, dkc);
  }
}

// NaN compares false both ways; the steps still end (the heap root is never
// exchanged with itself) and every value is kept.
TEST(Sort, NanTerminatesAndKeepsValues) {
  for (int64_t n : {5, 600}) {
    vector<double> k(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; i++) k[size_t(i)] = (i % 3 == 0) ? std::nan("") : double(n - i);
    util_sort_double(n, k.data(), nullptr);
    util_sort_double_desc(n, k.data(), nullptr);
    int64_t nans = std::count_if(k.begin(), k.end(), [](double v) { return std::isnan(v); });
    EXPECT_EQ(nans, (n + 2) / 3);
  }
}

}  // namespace
