// Priority orders: stored orders, generated orders of the three types, the
// checks, failed copies that keep the stored order, and column deletion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mip_testutil.h"
#include "problem/prob_lp.h"

namespace {

class MipOrder : public MipEnv {
 protected:
  struct Order {
    std::vector<int> ind, prio, dir;
  };
  // The order VNTgetorder reports (status in *st).
  Order get(int *st) {
    Order o;
    int cnt = 0, sur = 0;
    *st = VNTgetorder(env, lp, &cnt, nullptr, nullptr, nullptr, 0, &sur);
    if (*st != 0 && *st != VNTERR_NEGATIVE_SURPLUS) return o;
    const int n = -sur;
    o.ind.resize(size_t(n));
    o.prio.resize(size_t(n));
    o.dir.resize(size_t(n));
    *st = VNTgetorder(env, lp, &cnt, o.ind.data(), o.prio.data(), o.dir.data(), n, &sur);
    return o;
  }
  // Priorities by column (0 for columns not in the order).
  std::vector<int> by_column(const Order &o, int n) {
    std::vector<int> p(size_t(n), 0);
    for (size_t k = 0; k < o.ind.size(); ++k) p[size_t(o.ind[k])] = o.prio[k];
    return p;
  }
};

// Stored orders round-trip; cnt 0 removes the order; null priorities and
// directions read as zeros; column deletion renumbers the entries.
TEST_F(MipOrder, StoredOrders) {
  make(4);
  int ind[4] = {0, 1, 2, 3};
  ASSERT_EQ(VNTchgctype(env, lp, 4, ind, "IIII"), 0);
  int oi[3] = {3, 1, 2}, op[3] = {5, 0, 7}, od[3] = {1, -1, 0};
  ASSERT_EQ(VNTcopyorder(env, lp, 3, oi, op, od), 0);
  int st = -1;
  Order o = get(&st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(o.ind, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(o.prio, (std::vector<int>{5, 0, 7}));
  EXPECT_EQ(o.dir, (std::vector<int>{1, -1, 0}));
  ASSERT_EQ(VNTdelcols(env, lp, 1, 1), 0);
  o = get(&st);
  EXPECT_EQ(o.ind, (std::vector<int>{2, 1}));
  EXPECT_EQ(o.prio, (std::vector<int>{5, 7}));
  ASSERT_EQ(VNTcopyorder(env, lp, 2, oi + 1, nullptr, nullptr), 0);
  o = get(&st);
  EXPECT_EQ(o.prio, (std::vector<int>{0, 0}));
  EXPECT_EQ(o.dir, (std::vector<int>{0, 0}));
  ASSERT_EQ(VNTcopyorder(env, lp, 0, nullptr, nullptr, nullptr), 0);
  errors.clear();
  o = get(&st);
  EXPECT_EQ(st, VNTERR_NO_ORDER);
  EXPECT_NE(joined(errors).find("No priority order exists"), std::string::npos);
}

// Checks of VNTcopyorder in their order; a failed copy keeps the stored
// order. Indices are range-checked with or without the data check.
TEST_F(MipOrder, CopyErrorsKeepTheOrder) {
  make(3);
  int oi[2] = {0, 1}, op[2] = {1, 2};
  EXPECT_EQ(VNTcopyorder(env, lp, 2, oi, op, nullptr), VNTERR_NOT_MIP);  // not a MIP
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
  ASSERT_EQ(VNTcopyorder(env, lp, 2, oi, op, nullptr), 0);
  int bad[2] = {0, 3}, dup[2] = {1, 1}, neg[2] = {1, -4}, dir[2] = {2, 0};
  struct Case {
    const char *what;
    bool datacheck;
    int cnt;
    const int *ind, *prio, *dir;
    int status;
    const char *line;
  };
  const Case cases[] = {
      {"null indices", false, 2, nullptr, op, nullptr, 1004, ""},
      {"negative count", false, -2, oi, op, nullptr, 1003, ""},
      {"index out of range", false, 2, bad, op, nullptr, 1201, "Column index 3 out of range"},
      {"index out of range, checked", true, 2, bad, op, nullptr, 1201, "Column index 3 out of range"},
      {"repeated index", true, 2, dup, op, nullptr, 1222, "Duplicate entry"},
      {"negative priority", true, 2, oi, neg, nullptr, 3006, "Negative priority entry 1"},
      {"bad direction", true, 2, oi, op, dir, 3007, "Illegal direction entry 0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(param_set_intval(env, VNT_PARAM_DATACHECK, c.datacheck ? 1 : 0), 0);
    errors.clear();
    EXPECT_EQ(VNTcopyorder(env, lp, c.cnt, c.ind, c.prio, c.dir), c.status);
    EXPECT_NE(joined(errors).find(c.line), std::string::npos) << joined(errors);
    int st = -1;
    Order o = get(&st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(o.prio, (std::vector<int>{1, 2}));
  }
  // The size query is quiet; a real shortage is reported.
  int cnt = 0, sur = 0, i[1], p[1];
  errors.clear();
  EXPECT_EQ(VNTgetorder(env, lp, &cnt, i, p, nullptr, 0, &sur), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(sur, -2);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(VNTgetorder(env, lp, &cnt, i, p, nullptr, 1, &sur), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_FALSE(errors.empty());
  EXPECT_EQ(VNTgetorder(env, lp, &cnt, i, p, nullptr, 2, nullptr), VNTERR_NULL_POINTER);
}

// Generated orders: the numeric examples of the three types, their lines at
// MIPDISPLAY > 0 and none at 0; a generated order is not stored.
TEST_F(MipOrder, GeneratedOrders) {
  make(4, {1, 2, 3, 100});
  int ind[4] = {0, 1, 2, 3};
  ASSERT_EQ(VNTchgctype(env, lp, 4, ind, "IIII"), 0);
  struct Case {
    int type;
    std::vector<int> prio;
    const char *line;
  };
  const Case cases[] = {
      {VNT_MIPORDER_COST, {1, 1, 1, 2}, "Generated priority order by decreasing cost.\n"},
      {VNT_MIPORDER_SCALEDCOST, {2, 2, 2, 1}, "Generated priority order by increasing cost per coefficient count.\n"},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPORDTYPE, c.type), 0);
    for (int display : {1, 0}) {
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, display), 0);
      results.clear();
      int st = -1;
      Order o = get(&st);
      ASSERT_EQ(st, 0);
      EXPECT_EQ(by_column(o, 4), c.prio) << c.type;
      // Both calls of get() generate: the line appears once per call.
      EXPECT_EQ(joined(results), display ? std::string(c.line) + c.line : "");
    }
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPORDTYPE, 0), 0);
  int st = -1;
  get(&st);
  EXPECT_EQ(st, VNTERR_NO_ORDER);  // the generated orders were not stored

  // Type 2: a binary, integers of ranges [0, 3] and [0, 10], one with an
  // infinite bound, and a continuous column.
  make(5, {}, {0, 0, 0, 0, 0}, {1, 3, 10, 1e20, 5});
  int all[5] = {0, 1, 2, 3, 4};
  ASSERT_EQ(VNTchgctype(env, lp, 5, all, "BIIIC"), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPORDTYPE, VNT_MIPORDER_BOUNDS), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  results.clear();
  Order o = get(&st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(by_column(o, 5), (std::vector<int>{12, 9, 2, 1, 0}));
  EXPECT_NE(joined(results).find("Generated priority order by increasing bound range.\n"), std::string::npos);
}

// A continuous SOS member with a cost takes part in the orders of types 1
// and 3 and not in type 2, and so do the continuous columns of a general
// constraint; without costs every integer column gets 1.
TEST_F(MipOrder, SosMembersAndZeroCosts) {
  make(3, {0, 5, 0});
  int j = 0;
  ASSERT_EQ(VNTchgctype(env, lp, 1, &j, "I"), 0);
  int beg = 0, mem[2] = {1, 2};
  double wt[2] = {1, 2};
  ASSERT_EQ(VNTcopysos(env, lp, 1, 2, "1", &beg, mem, wt, nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
  for (int type : {1, 3}) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPORDTYPE, type), 0);
    int st = -1;
    Order o = get(&st);
    ASSERT_EQ(st, 0);
    EXPECT_GT(by_column(o, 3)[1], 0) << type;
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPORDTYPE, 2), 0);
  int st = -1;
  Order o = get(&st);
  EXPECT_EQ(by_column(o, 3), (std::vector<int>{2, 0, 0}));  // one integer of range 10: R + 2 - 10
  // x2 = |x1|.
  make(3, {0, 5, 7});
  ASSERT_EQ(VNTchgctype(env, lp, 1, &j, "I"), 0);
  ASSERT_EQ(VNTEaddabs(env, lp, 2, 1, nullptr), 0);
  for (int type : {1, 3}) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPORDTYPE, type), 0);
    o = get(&st);
    ASSERT_EQ(st, 0);
    EXPECT_GT(by_column(o, 3)[1], 0) << type;
    EXPECT_GT(by_column(o, 3)[2], 0) << type;
  }
  make(3);
  int all[3] = {0, 1, 2};
  ASSERT_EQ(VNTchgctype(env, lp, 3, all, "IBC"), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPORDTYPE, 1), 0);
  o = get(&st);
  EXPECT_EQ(by_column(o, 3), (std::vector<int>{1, 1, 0}));
}

// The fixed-width families.
TEST_F(MipOrder, FixedWidthFamilies) {
  make(3);
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
  int oi[2] = {2, 0}, op[2] = {4, 1};
  ASSERT_EQ(VNTScopyorder(env, lp, 2, oi, op, nullptr), 0);
  int cnt = 0, sur = 0, i[2], p[2], d[2];
  ASSERT_EQ(VNTLgetorder(env, lp, &cnt, i, p, d, 2, &sur), 0);
  EXPECT_EQ(cnt, 2);
  EXPECT_EQ(i[0], 2);
  EXPECT_EQ(p[1], 1);
  EXPECT_EQ(VNTSgetorder(env, lp, &cnt, i, p, d, 0, &sur), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(VNTLcopyorder(env, lp, -1, oi, op, nullptr), VNTERR_BAD_ARGUMENT);
}

}  // namespace
