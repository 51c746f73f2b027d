// Keyed heap and pricing candidate selector against brute force.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/util_detclock.h"
#include "base/mem.h"
#include "simplex/spx_bias.h"
#include "simplex/spx_heap.h"

namespace {

// A small deterministic generator, so a fixed seed replays the same test sequence on each run. The
// 64-bit product wraps by unsigned arithmetic, and uniform() divides 31 of the upper bits by 2^31,
// which keeps it in [0, 1) and below(n) in 0..n-1.
struct lcg {
  uint64_t x;
  double uniform() {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    return double((x >> 33) & 0x7fffffff) / 2147483648.0;
  }
  int below(int n) { return int(uniform() * n); }
};

// Checks that pos is the inverse of heap for each stored element and that no child sorts before
// its parent. Comparing with the direct parent is enough, since the order then carries up to the
// root.
void check_heap(const keyheap32 *h, bool tb) {
  for (int s = 0; s < h->size; ++s) {
    const int e = h->heap[s];
    ASSERT_EQ(h->pos[e], s);
    if (s == 0) continue;
    // With four children per node, slots 1 to 4 hang below slot 0 and slot 5 below slot 1; in the
    // binary heap slots 1 and 2 share the root.
    const int p = h->heap[(s - 1) / (tb ? 4 : 2)];  // the tie-broken heap is 4-ary
    if (tb) {
      ASSERT_TRUE(h->key[p] < h->key[e] || (h->key[p] == h->key[e] && p < e));
    } else {
      ASSERT_LE(h->key[p], h->key[e]);
    }
  }
}

TEST(SpxHeap, RandomOperationsKeepTheOrderOfBothVariants) {
  for (bool tb : {false, true}) {
    SCOPED_TRACE(tb ? "tie-broken" : "plain");
    int st = 0;
    // Starting at capacity 4 with elements up to 299 makes insertion grow the arrays during the
    // run.
    keyheap32 *h = spx_keyheap_create(4, &st);
    ASSERT_EQ(st, 0);
    std::vector<int> in(300, 0);
    std::vector<double> key(300, 0.0);
    // Reseeding per variant gives both heaps the same operations, because no draw depends on tb.
    lcg r{7};
    for (int step = 0; step < 4000; ++step) {
      const int e = r.below(300);
      const double k = double(r.below(20));  // many equal keys
      if (!in[e]) {
        ASSERT_EQ(tb ? spx_keyheap_insert_tb(h, e, k) : spx_keyheap_insert(h, e, k), 0);
        in[e] = 1;
      } else if (r.below(2)) {
        tb ? spx_keyheap_update_tb(h, e, k) : spx_keyheap_update(h, e, k);
      } else {
        // The last argument is the key left behind for the removed element. -1.0 lies outside the
        // live range 0..19, so the check below can tell it from an old key.
        tb ? spx_keyheap_remove_tb(h, e, -1.0) : spx_keyheap_remove(h, e, -1.0);
        EXPECT_EQ(h->pos[e], -1);
        EXPECT_EQ(h->key[e], -1.0);
        in[e] = 0;
      }
      if (in[e]) key[e] = k;
      check_heap(h, tb);
      // The top against brute force: smallest key (and index when tie-broken).
      int best = -1;
      // Scanning upwards with a strict comparison keeps the lowest index among equal keys, which
      // is the tie-broken order. The plain heap may have any of the equal elements on top, so
      // there only the key is compared.
      for (int i = 0; i < 300; ++i)
        if (in[i] && (best < 0 || key[i] < key[best])) best = i;
      if (best < 0) {
        ASSERT_EQ(h->size, 0);
      } else if (tb) {
        ASSERT_EQ(h->heap[0], best);
      } else {
        ASSERT_EQ(h->key[h->heap[0]], key[best]);
      }
    }
    EXPECT_GE(h->capacity, 299);
    spx_keyheap_free(&h);
    EXPECT_EQ(h, nullptr);
  }
}

TEST(SpxHeap, GrowthTiesLastSlotAndExport) {
  int st = 0;
  keyheap32 *h = spx_keyheap_create(10, &st);
  // Capacity has to cover the element index, not just the number of entries: one insertion of
  // element 100 outgrows 10.
  ASSERT_EQ(spx_keyheap_insert(h, 100, 1.0), 0);
  EXPECT_EQ(h->capacity, 121);
  EXPECT_EQ(spx_keyheap_bytes(h), 16 * 121);
  EXPECT_EQ(spx_keyheap_bytes(nullptr), 0);
  // Plain order: an equal key inserted later stays below.
  ASSERT_EQ(spx_keyheap_insert(h, 50, 1.0), 0);
  EXPECT_EQ(h->heap[0], 100);
  // Removing the element of the last slot moves nothing.
  spx_keyheap_remove(h, 50, 0.0);
  EXPECT_EQ(h->size, 1);
  EXPECT_EQ(h->heap[0], 100);
  // The two variants place children differently, so the heap is emptied before switching to the
  // tie-broken calls.
  spx_keyheap_clear(h);
  // Tie-broken order: equal keys come out lowest index first.
  for (int e : {9, 2, 5, 7}) ASSERT_EQ(spx_keyheap_insert_tb(h, e, 3.0), 0);
  // Element 8 has a lower index than 9 but a larger key, so it must still come out last: the index
  // decides only between equal keys.
  ASSERT_EQ(spx_keyheap_insert_tb(h, 8, 4.0), 0);
  std::vector<keyheap_entry> dump(h->size);
  detclock clock{};
  spx_keyheap_export(h, dump.data(), &clock);
  // The export charges three ticks per entry plus one, 16 for the five entries here.
  EXPECT_EQ(clock.count, 3u * 5 + 1);
  EXPECT_EQ(dump[0].elem, 2);
  EXPECT_EQ(dump[0].key, 3.0);
  std::vector<int> order;
  while (h->size > 0) {
    order.push_back(h->heap[0]);
    spx_keyheap_remove_tb(h, h->heap[0], 0.0);
  }
  EXPECT_EQ(order, (std::vector<int>{2, 5, 7, 9, 8}));
  spx_keyheap_free(&h);
}

TEST(SpxHeap, FailedGrowthInsertsNothingAndKeepsTheCapacity) {
  int st = 0;
  mem_test_fail_at(1);
  EXPECT_EQ(spx_keyheap_create(5, &st), nullptr);
  mem_test_fail_at(0);
  EXPECT_EQ(st, VNTERR_NO_MEMORY);
  keyheap32 *h = spx_keyheap_create(5, &st);
  ASSERT_EQ(spx_keyheap_insert(h, 1, 2.0), 0);
  // Element 40 does not fit in capacity 5, so this insertion must grow. Failing at the second
  // allocation rather than the first tests a growth that breaks off halfway.
  mem_test_fail_at(2);
  EXPECT_EQ(spx_keyheap_insert(h, 40, 1.0), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(h->capacity, 5);
  EXPECT_EQ(h->size, 1);
  EXPECT_EQ(h->heap[0], 1);
  // The same insertion succeeds once allocation works again, so the failed attempt left a usable
  // heap.
  ASSERT_EQ(spx_keyheap_insert(h, 40, 1.0), 0);
  EXPECT_EQ(h->heap[0], 40);
  spx_keyheap_free(&h);
}

// ---- candidate selector ----

struct selector {
  // Backing storage for s, which must stay alive as long as s is used. The 16 spare bytes leave
  // room for the shift to an aligned start, at most 15 bytes.
  std::vector<char> block;
  candselect s{};
  explicit selector(int n, biasweights *bias = nullptr) : block(size_t(spx_candsel_size(n)) + 16) {
    char *b = block.data();
    // The outer remainder turns a shift of 16 into 0 when the address is already aligned; an
    // address ending in 8 moves up by 8.
    b += (16 - reinterpret_cast<uintptr_t>(b) % 16) % 16;
    spx_candsel_init(&s, b, n, bias);
  }
};

TEST(SpxSelect, ModeRuleExamples) {
  detclock clock{};
  std::vector<double> v(1000, 1.0);
  {
    selector x(1000);
    x.s.total = 40;
    x.s.calls = 20;
    spx_candsel_update(&x.s, v.data(), 0, nullptr, &clock);
    EXPECT_EQ(x.s.mode, CANDSEL_HEAP);  // (40 + 1000) / 20 = 52; 1000 > 520
  }
  {
    selector x(1000);
    x.s.total = 40;
    x.s.calls = 10;
    spx_candsel_update(&x.s, v.data(), 0, nullptr, &clock);
    EXPECT_EQ(x.s.mode, CANDSEL_SCAN);  // average 104; 1000 < 1040
  }
  for (int prev : {CANDSEL_HEAP, CANDSEL_SCAN}) {
    selector x(1000);
    x.s.mode = prev;
    // Between the two limits the previous mode stays: scan needs n above 10 times the average
    // (1500), heap needs only 5 times (750). The non-empty heap matters, as adding 1000 as in the
    // cases above would give 250, and 1000 < 1250 would end heap mode.
    x.s.total = 1500;
    x.s.calls = 10;
    x.s.list[0] = 3;  // a non-empty heap
    x.s.pos[3] = 0;
    x.s.heap.size = 1;
    spx_candsel_update(&x.s, v.data(), 0, nullptr, &clock);
    EXPECT_EQ(x.s.mode, prev);  // average 150: stays heap (1000 > 750), scan does not switch
  }
  {
    // Fewer than ten counted picks never change the mode.
    for (int calls : {9, 10}) {
      selector x(1000);
      x.s.mode = CANDSEL_HEAP;
      x.s.total = 1e6;
      x.s.calls = calls;
      x.s.list[0] = 3;
      x.s.pos[3] = 0;
      x.s.heap.size = 1;
      spx_candsel_update(&x.s, v.data(), 0, nullptr, &clock);
      EXPECT_EQ(x.s.mode, calls < 10 ? CANDSEL_HEAP : CANDSEL_SCAN);
    }
  }
  {
    // Halving from 100 counted picks.
    selector x(1000);
    x.s.total = 3000;
    x.s.calls = 101;
    spx_candsel_update(&x.s, v.data(), 0, nullptr, &clock);
    // Integer halving takes 101 to 50, while the total halves with it so the average stays about
    // the same.
    EXPECT_EQ(x.s.calls, 50);
    EXPECT_EQ(x.s.total, 1500);
    // A requested reset takes effect at the next update.
    x.s.mode = CANDSEL_RESET;
    spx_candsel_update(&x.s, v.data(), 0, nullptr, &clock);
    // The reset overrides the averages: 1500 over 50 picks would otherwise be low enough for heap
    // mode.
    EXPECT_EQ(x.s.mode, CANDSEL_SCAN);
    EXPECT_EQ(x.s.rebuild, 1);
  }
}

TEST(SpxSelect, EmptyPicksReturnToScanMode) {
  detclock clock{};
  std::vector<double> v(50, 0.0);
  selector x(50);
  EXPECT_EQ(spx_candsel_pick(&x.s, v.data(), &clock), -1);  // scan, all keys zero
  // Heap mode is forced while the heap is still empty, so the pick finds nothing and also has to
  // drop the statistics.
  x.s.mode = CANDSEL_HEAP;
  x.s.calls = 30;
  x.s.total = 77;
  EXPECT_EQ(spx_candsel_pick(&x.s, v.data(), &clock), -1);
  EXPECT_EQ(x.s.mode, CANDSEL_SCAN);
  EXPECT_EQ(x.s.calls, 0);
  EXPECT_EQ(x.s.total, 0);
  EXPECT_EQ(x.s.rebuild, 1);
}

enum class kind { weighted, ratio, bounded };

// Changes a few priced values per round, reports them to the selector and
// compares every pick with a brute-force choice; both modes must occur.
void run_against_brute_force(kind k) {
  const int n = 400;
  lcg r{uint64_t(k) * 17 + 3};
  std::vector<char> bb(size_t(spx_bias_size(n)) + 16);
  auto *bias = reinterpret_cast<biasweights *>(bb.data() + (16 - reinterpret_cast<uintptr_t>(bb.data()) % 16) % 16);
  detclock clock{};
  spx_bias_init(bias, nullptr, n, 10, 10, 0, &clock);
  // Weights lie in [0.5, 1.5), as do the divisors d below, so a key has the sign of v and the test
  // v < 0 suffices for a candidate.
  for (int i = 0; i < n; ++i) bias->weights[i] = 0.5 + r.uniform();
  selector x(n, k == kind::bounded ? nullptr : bias);
  std::vector<double> v(n), d(n), lo(n, 0.0), up(n, 1.0);
  std::vector<int32_t> flag(n, 1);
  for (int i = 0; i < n; ++i) {
    v[i] = r.uniform() - 0.3;
    d[i] = 0.5 + r.uniform();
    // Zero flags and upper bounds of 1e20 rule out some indices in the bounded variant, however
    // negative their value is.
    if (i % 7 == 0) flag[i] = 0;
    if (i % 11 == 0) up[i] = 1e20;
  }
  const candsel_bounded ba{v.data(), 0.05, flag.data(), lo.data(), up.data()};
  auto key = [&](int i) {
    switch (k) {
      case kind::weighted: return v[i] * bias->weights[i];
      case kind::ratio: return v[i] / d[i] * bias->weights[i];
      default: return v[i];
    }
  };
  auto candidate = [&](int i) {
    if (k == kind::bounded) return v[i] < -0.05 && flag[i] != 0 && up[i] < 1e20 && lo[i] > -1e20;
    return v[i] < 0;
  };
  int heap_picks = 0, scan_picks = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<int32_t> changed;
    // Every 50th round changes 200 draws at once to raise the average work and bring scan mode
    // about; the others change one to four. An index may be drawn twice, so the selector must
    // accept duplicates.
    const int c = round % 50 == 0 ? n / 2 : 1 + r.below(4);
    for (int t = 0; t < c; ++t) {
      const int i = r.below(n);
      v[i] = r.uniform() - 0.5;
      changed.push_back(i);
    }
    switch (k) {
      case kind::weighted: spx_candsel_update(&x.s, v.data(), c, changed.data(), &clock); break;
      case kind::ratio: spx_candsel_update_ratio(&x.s, v.data(), d.data(), c, changed.data(), &clock); break;
      default: spx_candsel_update_bounded(&x.s, ba, c, changed.data(), &clock); break;
    }
    // Read before the pick, because an empty pick can itself switch the mode.
    const bool heap = x.s.mode == CANDSEL_HEAP;
    heap ? ++heap_picks : ++scan_picks;
    int got;
    switch (k) {
      case kind::weighted: got = spx_candsel_pick(&x.s, v.data(), &clock); break;
      case kind::ratio: got = spx_candsel_pick_ratio(&x.s, v.data(), d.data(), &clock); break;
      default: got = spx_candsel_pick_bounded(&x.s, ba, &clock); break;
    }
    int best = -1;
    for (int i = 0; i < n; ++i)
      if (candidate(i) && key(i) < 0 && (best < 0 || key(i) < key(best))) best = i;
    if (best < 0) {
      ASSERT_EQ(got, -1) << "round " << round;
    } else if (k == kind::bounded || !heap) {
      ASSERT_EQ(got, best) << "round " << round;  // lowest index among equal keys
    } else {
      ASSERT_GE(got, 0);
      ASSERT_EQ(key(got), key(best)) << "round " << round;
    }
    // The picked variable is then priced out, as pricing does after a pivot.
    if (got >= 0) {
      v[got] = 1.0;
      // The new value has to be reported, or a heap could keep the old negative key and offer the
      // same index again.
      int32_t one = got;
      switch (k) {
        case kind::weighted: spx_candsel_update(&x.s, v.data(), 1, &one, &clock); break;
        case kind::ratio: spx_candsel_update_ratio(&x.s, v.data(), d.data(), 1, &one, &clock); break;
        default: spx_candsel_update_bounded(&x.s, ba, 1, &one, &clock); break;
      }
    }
  }
  // Without these counts the test could pass while exercising only one of the two modes.
  EXPECT_GT(heap_picks, 50);
  EXPECT_GT(scan_picks, 5);
}

TEST(SpxSelect, WeightedPicksMatchBruteForce) { run_against_brute_force(kind::weighted); }
TEST(SpxSelect, RatioPicksMatchBruteForce) { run_against_brute_force(kind::ratio); }
TEST(SpxSelect, BoundedPicksMatchBruteForceWithIndexTies) { run_against_brute_force(kind::bounded); }

}  // namespace
