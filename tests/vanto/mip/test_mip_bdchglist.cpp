// Services of bound-change lists: merging dense bound arrays, fixings to
// zero, copies, applying to arrays, the node-file form, and the row slacks
// of a point.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "mip/mip_node.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"

namespace {

// Checks the bound-change list services by building a list, running one operation on it and
// comparing the entries exactly, order included. list_of and entries_of translate between the
// library's parallel arrays and a vector of E, so expected results can be written as literals. In
// the dense arrays given to the merge, -kInf and kInf mean that a column has no new bound. Each
// test frees the lists it makes, and the failure tests arm mem_test_fail_at just before the call
// under test and disarm it right after.
constexpr double kInf = 1e20;

// One bound change: kind 'L' sets the lower bound, 'U' the upper bound and 'B' fixes both to val.
struct E {
  int32_t col;
  char kind;
  double val;
  bool operator==(const E &o) const { return col == o.col && kind == o.kind && val == o.val; }
};

// A null list gives an empty vector; the node-file test relies on this, since an empty list is
// read back as null.
std::vector<E> entries_of(const bdchglist *l) {
  std::vector<E> v;
  for (int32_t i = 0; l && i < l->length; ++i) v.push_back({l->cols[i], l->kinds[i], l->vals[i]});
  return v;
}

// The caller owns the result. Entries are stored directly after the reserve, without merging or
// checking, so a test can set up repeated columns or a column of -1.
bdchglist *list_of(const std::vector<E> &es) {
  int st = 0;
  bdchglist *l = mip_bdchg_new(&st);
  EXPECT_EQ(mip_bdchg_reserve(l, int32_t(es.size())), 0);
  for (const E &e : es) {
    l->cols[l->length] = e.col;
    l->kinds[l->length] = e.kind;
    l->vals[l->length++] = e.val;
  }
  return l;
}

TEST(MipBdchgServices, MergeArrays) {
  struct Case {
    const char *name;
    std::vector<E> start;
    std::vector<double> lb, ub;
    std::vector<E> expect;
  };
  // Column types: 0 'I', 1 'B', 2 'C', 3 'I'.
  const char ctype[] = {'I', 'B', 'C', 'I'};
  const std::vector<Case> cases = {
      {"nothing new", {{0, 'L', 1}}, {-kInf, -kInf, -kInf, -kInf}, {kInf, kInf, kInf, kInf}, {{0, 'L', 1}}},
      {"integer keeps the larger lower bound",
       {{0, 'L', 4}}, {6, -kInf, -kInf, -kInf}, {kInf, kInf, kInf, kInf}, {{0, 'L', 6}}},
      {"a smaller new lower bound leaves the entry",
       {{0, 'L', 4}}, {2, -kInf, -kInf, -kInf}, {kInf, kInf, kInf, kInf}, {{0, 'L', 4}}},
      {"continuous upper bound merges",
       {{2, 'U', 5}}, {-kInf, -kInf, -kInf, -kInf}, {kInf, kInf, 3, kInf}, {{2, 'U', 3}}},
      {"binary bound is appended",
       {{1, 'U', 1}}, {-kInf, -kInf, -kInf, -kInf}, {kInf, 0, kInf, kInf}, {{1, 'U', 1}, {1, 'U', 0}}},
      {"a fixing is never merged",
       {{0, 'B', 2}}, {3, -kInf, -kInf, -kInf}, {4, kInf, kInf, kInf}, {{0, 'B', 2}, {0, 'L', 3}, {0, 'U', 4}}},
      {"appended in column order, lower first",
       {}, {-kInf, -kInf, 1, 2}, {kInf, 0, 2, kInf}, {{1, 'U', 0}, {2, 'L', 1}, {2, 'U', 2}, {3, 'L', 2}}},
  };
  for (const Case &c : cases) {
    bdchglist *l = list_of(c.start);
    // The merge writes to both arrays, so it gets copies and the case table stays unchanged.
    std::vector<double> lb = c.lb, ub = c.ub;
    const int32_t cap_before = l->capacity;
    EXPECT_EQ(mip_bdchg_merge_arrays(l, lb.data(), ub.data(), ctype, 4, nullptr), 0) << c.name;
    EXPECT_EQ(entries_of(l), c.expect) << c.name;
    // If the entry count did not change, everything was merged in place and the list had no reason
    // to grow.
    if (c.expect.size() == c.start.size()) {
      EXPECT_EQ(l->capacity, cap_before) << c.name;
    }
    mip_bdchg_free(&l);
  }
}

TEST(MipBdchgServices, MergeArraysResetsOnlyMergedEntries) {
  const char ctype[] = {'I', 'I'};
  bdchglist *l = list_of({{0, 'L', 1}});
  double lb[] = {5, 7}, ub[] = {kInf, kInf};
  ASSERT_EQ(mip_bdchg_merge_arrays(l, lb, ub, ctype, 2, nullptr), 0);
  // The 5 has replaced the entry's 1, and its slot is set back to "no bound".
  EXPECT_EQ(lb[0], -kInf);  // merged into the existing entry
  EXPECT_EQ(lb[1], 7);      // appended entries keep their array values
  mip_bdchg_free(&l);
}

TEST(MipBdchgServices, MergeArraysFailureLeavesListUnchanged) {
  const char ctype[] = {'I', 'I', 'I', 'I', 'I'};
  bdchglist *l = list_of({{0, 'L', 1}});
  // Four lower and three upper bounds are finite and none belongs to column 0, so seven entries
  // would be appended to a list of one. That needs memory, and the armed failure strikes there.
  double lb[] = {-kInf, 2, 3, 4, 5}, ub[] = {kInf, kInf, 4, 5, 6};
  mem_test_fail_at(1);
  EXPECT_EQ(mip_bdchg_merge_arrays(l, lb, ub, ctype, 5, nullptr), ERR_SEARCH_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(entries_of(l), (std::vector<E>{{0, 'L', 1}}));
  mip_bdchg_free(&l);
}

TEST(MipBdchgServices, FixingsToZero) {
  bdchglist *l = list_of({{4, 'B', 1}, {2, 'U', 3}});
  // Column 4 already has a 'B' entry, whose value changes from 1 to 0. Column 5 is appended once
  // although it is listed twice. Column 2 has only a 'U' entry, which stays, and its fixing goes
  // behind it.
  const int32_t cols[] = {4, 5, 5, 2};
  ASSERT_EQ(mip_bdchg_add_fixings(l, 4, cols, nullptr), 0);
  EXPECT_EQ(entries_of(l), (std::vector<E>{{4, 'B', 0}, {2, 'U', 3}, {5, 'B', 0}, {2, 'B', 0}}));
  mip_bdchg_free(&l);
}

TEST(MipBdchgServices, CopyAndApplyArrays) {
  // Applied to bounds [0, 10], the fixing sets column 0 to [2, 2]. Column 1 rises to 3 and the
  // weaker -5 does not lower it again, column 2 drops to an upper bound of 1, and the entry for
  // column -1 is skipped.
  bdchglist *src = list_of({{0, 'B', 2}, {1, 'L', 3}, {1, 'L', -5}, {2, 'U', 1}, {-1, 'B', 9}});
  int st = 0;
  bdchglist *dst = mip_bdchg_new(&st);
  ASSERT_EQ(mip_bdchg_copy(dst, src, nullptr), 0);
  EXPECT_EQ(entries_of(dst), entries_of(src));
  EXPECT_GE(dst->capacity, src->length);
  double lb[] = {0, 0, 0}, ub[] = {10, 10, 10};
  mip_bdchg_apply_arrays(dst, lb, ub, nullptr);
  EXPECT_EQ(std::vector<double>(lb, lb + 3), (std::vector<double>{2, 3, 0}));
  EXPECT_EQ(std::vector<double>(ub, ub + 3), (std::vector<double>{2, 10, 1}));
  // Copying from null empties the destination but leaves it a valid list that still has to be
  // freed.
  ASSERT_EQ(mip_bdchg_copy(dst, nullptr, nullptr), 0);
  EXPECT_EQ(dst->length, 0);
  mip_bdchg_free(&dst);
  mip_bdchg_free(&src);
}

TEST(MipBdchgServices, NodeFileFormRoundTrips) {
  std::vector<std::vector<E>> lists = {{}, {{3, 'L', 1.5}}, {{0, 'B', -2}, {7, 'U', 1e6}, {2, 'L', 0}}};
  for (const auto &es : lists) {
    bdchglist *l = es.empty() ? nullptr : list_of(es);
    const int64_t size = mip_bdchg_size(l);
    // 4 bytes even for a null list, then 13 for each entry: 4 for the column, 1 for the kind and 8
    // for the value. Three entries take 43 bytes.
    EXPECT_EQ(size, 4 + 13 * int64_t(es.size()));
    std::vector<char> buf(size_t(size) + 5, 'x');
    EXPECT_EQ(mip_bdchg_write(l, buf.data()), buf.data() + size);
    const char *pos = buf.data();
    int st = -1;
    bdchglist *back = mip_bdchg_read(&pos, buf.data() + size, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(pos, buf.data() + size);
    EXPECT_EQ(back == nullptr, es.empty());
    EXPECT_EQ(entries_of(back), es);
    // A truncated part is refused, never read past its end.
    if (!es.empty()) {
      // The successful read moved pos to the end, so it is set back before the attempt with one
      // byte too few.
      pos = buf.data();
      EXPECT_EQ(mip_bdchg_read(&pos, buf.data() + size - 1, &st), nullptr);
      EXPECT_EQ(st, VNTERR_WORK_FILE_READ);
    }
    mip_bdchg_free(&back);
    mip_bdchg_free(&l);
  }
}

class MipRowActivities : public MipEnv {};

TEST_F(MipRowActivities, SlackSignsBySense) {
  int st = 0;
  lp = VNTcreateprob(env, &st, "act");
  // Rows: x + y (E 4), x - y (G 0), 2x (L 10), x + y ranged rhs 1 range 5.
  double rhs[] = {4, 0, 10, 1}, rng[] = {0, 0, 0, 5};
  char sense[] = {'E', 'G', 'L', 'R'};
  ASSERT_EQ(VNTnewrows(env, lp, 4, rhs, sense, rng, nullptr), 0);
  int beg[] = {0, 4};
  // Stored by column: x has entries in all four rows, y in rows 0, 1 and 3 only. At the point (3,
  // 2) the row activities are 5, 1, 6 and 5.
  int ind[] = {0, 1, 2, 3, 0, 1, 3};
  double val[] = {1, 1, 2, 1, 1, -1, 1};
  double lb[] = {0, 0}, ub[] = {10, 10}, obj[] = {0, 0};
  ASSERT_EQ(VNTaddcols(env, lp, 2, 7, obj, beg, ind, val, lb, ub, nullptr), 0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  const double x[] = {3, 2};
  // The returned array belongs to the caller. Rows of sense E, G and L give rhs minus activity,
  // while a ranged row gives activity minus rhs.
  double *s = mip_row_activities(env, lp, x, &st);
  ASSERT_EQ(st, 0);
  // E: 4 - 5; G: 0 - 1; L: 10 - 6; R: activity 5 - rhs 1.
  EXPECT_EQ(std::vector<double>(s, s + 4), (std::vector<double>{-1, -1, 4, 4}));
  mem_free(&s);
  mem_test_fail_at(1);
  EXPECT_EQ(mip_row_activities(env, lp, x, &st), nullptr);
  mem_test_fail_at(0);
  EXPECT_EQ(st, VNTERR_NO_MEMORY);
}

}  // namespace
