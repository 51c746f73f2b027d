// The quadratic-constraint store: growth, normal form, names, copies and
// the updates after column deletions.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/mem.h"
#include "base/util_nameset.h"
#include "prob_test_env.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_store.h"
#include "vanto/vanto.h"

namespace {

using triplet = std::tuple<int, int, double>;

// Owns one store for the length of a test: the constructor creates it and the destructor frees it,
// even when a fatal assertion leaves the test early.
struct store_holder {
  qconstrstore *s = nullptr;
  store_holder() {
    int st = 0;
    s = qcp_store_create(&st);
  }
  ~store_holder() { qcp_free_store(&s); }
  // Both entry counts come from li and q, so lv must hold at least as many values as li. With the
  // defaults the constraint is purely quadratic, unnamed and has right-hand side 0. The status is
  // handed back unchecked, which lets a test expect a failure.
  int append(int symmetric, const std::vector<triplet> &q, const std::vector<int> &li = {},
             const std::vector<double> &lv = {}, const char *name = nullptr, char sense = 'L', double rhs = 0) {
    std::vector<int> r, c;
    std::vector<double> v;
    for (const triplet &t : q) r.push_back(std::get<0>(t)), c.push_back(std::get<1>(t)), v.push_back(std::get<2>(t));
    return qcp_store_append(s, symmetric, int32_t(li.size()), int64_t(q.size()), sense, li.data(), rhs, lv.data(),
                            r.data(), c.data(), v.data(), name, nullptr);
  }
};

// Keeps the stored order, so comparing two results checks the order of the entries as well as
// their values.
std::vector<triplet> triplets(const qconstr *q) {
  std::vector<triplet> out;
  for (int64_t k = 0; k < q->quadnzcnt; ++k) out.emplace_back(q->quadrow[k], q->quadcol[k], q->quadval[k]);
  return out;
}

TEST(QcpStore, GrowthLeavesSlotsBeyondCountNull) {
  store_holder h;
  // Fourteen appends cross one growth step. The 13th moves the capacity from 13 to 27 although 13
  // records would just fit, so a slot beyond count is there for the inner loop to check after each
  // append.
  for (int i = 1; i <= 14; ++i) {
    ASSERT_EQ(h.append(0, {{0, 0, 1.0}}), 0);
    EXPECT_EQ(h.s->capacity, i <= 12 ? 13 : 27) << i;
    for (int k = h.s->count; k < h.s->capacity; ++k) EXPECT_EQ(h.s->records[k], nullptr);
  }
}

// In the first case (1,3) is swapped to (3,1) and joins the entry already there, 2 + 1 = 3. It
// then precedes (2,2) because column 1 comes before column 2, and the explicit zero stays as an
// entry.
TEST(QcpStore, NormalFormOfTheTriplets) {
  struct Case {
    const char *what;
    // When nonzero, the input holds both halves of the matrix: each off-diagonal entry needs a
    // partner of equal value, and a diagonal entry may appear once.
    int symmetric;
    std::vector<triplet> in;
    int status;
    std::vector<triplet> out;
  } cases[] = {
      {"upper to lower, summed, zero kept", 0, {{1, 3, 2.0}, {3, 1, 1.0}, {2, 2, 0.0}}, 0, {{3, 1, 3.0}, {2, 2, 0.0}}},
      {"sorted by column then row", 0, {{4, 4, 1.0}, {2, 0, 2.0}, {1, 0, 3.0}, {0, 0, 4.0}}, 0,
       {{0, 0, 4.0}, {1, 0, 3.0}, {2, 0, 2.0}, {4, 4, 1.0}}},
      {"symmetric pair doubled", 1, {{1, 3, 2.0}, {3, 1, 2.0}}, 0, {{3, 1, 4.0}}},
      {"symmetric with diagonal", 1, {{0, 0, 1.0}, {0, 1, 2.0}, {1, 0, 2.0}}, 0, {{0, 0, 1.0}, {1, 0, 4.0}}},
      {"unequal pair", 1, {{1, 3, 2.0}, {3, 1, 1.5}}, 5012, {}},
      {"pair without partner", 1, {{1, 3, 2.0}}, 5012, {}},
      {"diagonal twice", 1, {{2, 2, 1.0}, {2, 2, 1.0}}, 5012, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh store for each case makes count exactly 0 after a refused append and 1 after an
    // accepted one.
    store_holder h;
    ASSERT_EQ(h.append(c.symmetric, c.in), c.status);
    if (c.status) {
      EXPECT_EQ(h.s->count, 0);
      continue;
    }
    ASSERT_EQ(h.s->count, 1);
    EXPECT_EQ(triplets(h.s->records[0]), c.out);
  }
}

TEST(QcpStore, LinearColumnsMergedInOrderOfFirstOccurrence) {
  store_holder h;
  // Column 4 occurs twice and sums to 1 + 2 = 3. It keeps the first place because it was seen
  // first; the columns are not sorted.
  ASSERT_EQ(h.append(0, {}, {4, 2, 4}, {1, 5, 2}), 0);
  const qconstr *q = h.s->records[0];
  ASSERT_EQ(q->linnzcnt, 2);
  EXPECT_EQ(q->linind[0], 4);
  EXPECT_EQ(q->linval[0], 3.0);
  EXPECT_EQ(q->linind[1], 2);
  EXPECT_EQ(q->linval[1], 5.0);
  EXPECT_EQ(q->sense, 'L');
  // A new record carries no factor data, which -1 marks here and in factorncols.
  EXPECT_EQ(q->qdim, -1);
  EXPECT_EQ(q->factorncols, -1);
  // The second merge reads a column map left at rest by the first.
  ASSERT_EQ(h.append(0, {}, {2, 4, 2}, {1, 1, 1}), 0);
  EXPECT_EQ(h.s->records[1]->linnzcnt, 2);
  EXPECT_EQ(h.s->records[1]->linval[0], 2.0);
}

TEST(QcpStore, NamesStartWithTheFirstNamedAppend) {
  store_holder h;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(h.append(0, {{0, 0, 1.0}}), 0);
  EXPECT_EQ(h.s->names, nullptr);
  ASSERT_EQ(h.append(0, {{0, 0, 1.0}}, {}, {}, "cap"), 0);
  ASSERT_NE(h.s->names, nullptr);
  EXPECT_EQ(util_names_find(h.s->names, "cap"), 3);
  // Creating the name table also names the constraints appended before it. Default names count
  // from 1 while indices count from 0, so "q3" is found at index 2.
  EXPECT_EQ(util_names_find(h.s->names, "q1"), 0);
  EXPECT_EQ(util_names_find(h.s->names, "q3"), 2);
  ASSERT_EQ(h.append(0, {{0, 0, 1.0}}), 0);
  EXPECT_EQ(util_names_count(h.s->names), 5);
  EXPECT_STREQ(util_names_get(h.s->names, 4), "q5");
  // Both ends of the range are included: constraints 1 and 2 go, and "cap" moves from index 3 to
  // 1. Names must shift together with the records.
  qcp_store_delete_range(h.s, 1, 2);
  EXPECT_EQ(h.s->count, 3);
  EXPECT_EQ(util_names_count(h.s->names), 3);
  EXPECT_EQ(util_names_find(h.s->names, "cap"), 1);
}

TEST(QcpStore, DuplicateKeepsDataAndNamesButNoFactor) {
  store_holder h;
  ASSERT_EQ(h.append(0, {{1, 0, 2.0}}, {3}, {1.5}, "a", 'G', 4.0), 0);
  ASSERT_EQ(h.append(0, {{2, 2, 1.0}}), 0);
  // Set by hand to mimic a factored constraint; otherwise the check for -1 in the copy would pass
  // even if the field were copied.
  h.s->records[0]->qdim = 2;
  qconstrstore *copy = nullptr;
  ASSERT_EQ(qcp_duplicate_store(&copy, h.s, nullptr), 0);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->count, 2);
  const qconstr *q = copy->records[0];
  EXPECT_EQ(q->sense, 'G');
  EXPECT_EQ(q->rhs, 4.0);
  EXPECT_EQ(triplets(q), triplets(h.s->records[0]));
  EXPECT_EQ(q->qdim, -1);
  EXPECT_STREQ(util_names_get(copy->names, 0), "a");
  EXPECT_STREQ(util_names_get(copy->names, 1), util_names_get(h.s->names, 1));
  // A null source is not an error: the call succeeds and the target becomes null.
  ASSERT_EQ(qcp_duplicate_store(&copy, nullptr, nullptr), 0);
  EXPECT_EQ(copy, nullptr);
  // A store without names gives a copy without names.
  store_holder plain;
  ASSERT_EQ(plain.append(0, {{0, 0, 1.0}}), 0);
  ASSERT_EQ(qcp_duplicate_store(&copy, plain.s, nullptr), 0);
  EXPECT_EQ(copy->names, nullptr);
  qcp_free_store(&copy);
}

// Gives each test a problem with six columns, so indices 0 to 5 are valid in the constraints
// added.
class QcpProblem : public ProbLpEnv {
 protected:
  void SetUp() override {
    ProbLpEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "qc");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTnewcols(env, lp, 6, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  }
};

// Deleting columns 2 and 3 turns column 5 into 3 and leaves 1 alone. The entry (5,0) becomes
// (3,0), (4,2) vanishes because one of its columns is gone, and (1,1) stays. The linear part 3, 5,
// 1 becomes 3, 1 in the same order.
TEST_F(QcpProblem, ColumnDeletionRenumbersAndDropsFactorData) {
  const int qr[] = {5, 4, 1}, qc[] = {0, 2, 1}, li[] = {3, 5, 1};
  const double qv[] = {1, 2, 3}, lv[] = {1, 2, 3};
  ASSERT_EQ(VNTaddqconstr(env, lp, 3, 3, 1.0, 'L', li, lv, qr, qc, qv, nullptr), 0);
  ASSERT_EQ(VNTaddqconstr(env, lp, 3, 3, 2.0, 'G', li, lv, qr, qc, qv, nullptr), 0);
  qconstr *q = lp->qc->records[0];
  // Only the first record gets factor data, so the loop below covers a record that has some and
  // one that has none.
  q->qdim = 3;
  q->factorncols = 6;
  q->factorscalar = 1.0;
  q->qcols = static_cast<int32_t *>(mem_alloc(3 * sizeof(int32_t)));
  ASSERT_EQ(VNTdelcols(env, lp, 2, 3), 0);
  for (int i = 0; i < 2; ++i) {
    const qconstr *r = lp->qc->records[i];
    EXPECT_EQ(triplets(r), (std::vector<triplet>{{3, 0, 1.0}, {1, 1, 3.0}}));
    ASSERT_EQ(r->linnzcnt, 2);
    EXPECT_EQ(r->linind[0], 3);
    EXPECT_EQ(r->linind[1], 1);
    EXPECT_EQ(r->qdim, -1);
    EXPECT_EQ(r->factorncols, -1);
    EXPECT_EQ(r->factorscalar, 0.0);
    EXPECT_EQ(r->qcols, nullptr);
  }
  // A range (VNTdelcols) and the same columns as a set (VNTdelsetcols)
  // leave the same constraints.
  VNTLPptr other = VNTcloneprob(env, lp, nullptr);
  ASSERT_NE(other, nullptr);
  std::vector<int> del(size_t(VNTgetnumcols(env, other)), 0);
  // Marks column 0 of the four that remain. Entry (3,0) goes and (1,1) becomes (0,0), while linear
  // columns 3 and 1 become 2 and 0.
  del[0] = 1;
  ASSERT_EQ(VNTdelsetcols(env, other, del.data()), 0);
  ASSERT_EQ(VNTdelcols(env, lp, 0, 0), 0);
  for (int i = 0; i < 2; ++i) {
    const qconstr *a = lp->qc->records[i], *b = other->qc->records[i];
    EXPECT_EQ(triplets(a), (std::vector<triplet>{{0, 0, 3.0}}));
    EXPECT_EQ(triplets(b), triplets(a));
    EXPECT_EQ(std::vector<int32_t>(a->linind, a->linind + a->linnzcnt), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(std::vector<int32_t>(b->linind, b->linind + b->linnzcnt), (std::vector<int32_t>{2, 0}));
  }
  VNTfreeprob(env, &other);
}

TEST_F(QcpProblem, AppendLinearTermsOutsideTheRangeChangesNothing) {
  const int qr[] = {0}, qc[] = {0};
  const double qv[] = {1};
  ASSERT_EQ(VNTaddqconstr(env, lp, 0, 1, 1.0, 'L', nullptr, nullptr, qr, qc, qv, nullptr), 0);
  const int cols[] = {2, 2};
  const double vals[] = {1, 1};
  // Index 1 is just past the single constraint; the call reports success yet adds nothing.
  EXPECT_EQ(qcp_append_linear_terms(env, lp, 1, 2, cols, vals), 0);
  EXPECT_EQ(lp->qc->records[0]->linnzcnt, 0);
  ASSERT_EQ(qcp_append_linear_terms(env, lp, 0, 2, cols, vals), 0);
  // Column 2 keeps two separate entries, whereas qcp_store_append would sum them into one.
  EXPECT_EQ(lp->qc->records[0]->linnzcnt, 2);  // not merged
}

TEST_F(QcpProblem, CloneHoldsAStoreEqualToTheSource) {
  const int qr[] = {1, 0}, qc[] = {0, 0}, li[] = {2};
  const double qv[] = {1, 2}, lv[] = {4};
  ASSERT_EQ(VNTaddqconstr(env, lp, 1, 2, 1.0, 'L', li, lv, qr, qc, qv, "k"), 0);
  int st = 0;
  VNTLPptr c = VNTcloneprob(env, lp, &st);
  ASSERT_EQ(st, 0);
  ASSERT_TRUE(c->qc && c->qc->count == 1);
  // The clone must have its own store, since it is freed separately from the source.
  EXPECT_NE(c->qc, lp->qc);
  EXPECT_EQ(triplets(c->qc->records[0]), triplets(lp->qc->records[0]));
  EXPECT_STREQ(util_names_get(c->qc->names, 0), "k");
  EXPECT_EQ(VNTgetprobtype(env, c), VNTPROB_QCP);
  VNTfreeprob(env, &c);
}

}  // namespace
