// The MIP start store through its API: merging, levels, slot growth,
// renumbering after column deletion, names, deletion, the failure rules
// (a failed add or change keeps the starts) and the fixed-width members.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mip/mip_data.h"
#include "mip/mip_start.h"
#include "mip/mip_testutil.h"
#include "problem/prob_lp.h"

namespace {

class MipStartApi : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    make(6);
    ASSERT_EQ(VNTcopyctype(env, lp, "IIIIII"), 0);
  }
  // Adds one start (entries in the given order) with level lev and name nm.
  int add(std::vector<int> ind, std::vector<double> val, int lev = 0, const char *nm = nullptr) {
    int beg = 0;
    char *names[1] = {const_cast<char *>(nm)};
    return VNTaddmipstarts(env, lp, 1, int(ind.size()), &beg, ind.data(), val.data(), &lev, nm ? names : nullptr);
  }
  struct start {
    std::vector<int> ind;
    std::vector<double> val;
    int level;
  };
  start get(int i) {
    start s{};
    int nz = 0, beg = 0, sur = 0;
    EXPECT_NE(VNTgetmipstarts(env, lp, &nz, nullptr, nullptr, nullptr, nullptr, 0, &sur, i, i), VNTERR_NULL_POINTER);
    const int need = -sur;
    s.ind.resize(size_t(need > 0 ? need : 1));
    s.val.resize(size_t(need > 0 ? need : 1));
    EXPECT_EQ(VNTgetmipstarts(env, lp, &nz, &beg, s.ind.data(), s.val.data(), &s.level, need > 0 ? need : 1, &sur,
                              i, i),
              0);
    s.ind.resize(size_t(nz));
    s.val.resize(size_t(nz));
    return s;
  }
  std::string name(int i) {
    char *p[1] = {nullptr};
    char buf[64];
    int sur = 0;
    if (VNTgetmipstartname(env, lp, p, buf, sizeof buf, &sur, i, i)) return "error";
    return p[0];
  }
};

TEST_F(MipStartApi, MergeKeepsColumnOrderAndLaterEntriesWin) {
  // Columns 5, 2, 5: the second entry for column 5 replaces the first.
  ASSERT_EQ(add({5, 2, 5}, {1.5, 2.5, 3.5}), 0);
  start s = get(0);
  EXPECT_EQ(s.ind, (std::vector<int>{2, 5}));
  EXPECT_EQ(s.val, (std::vector<double>{2.5, 3.5}));
  // A change merges into the stored entries: new values replace stored ones.
  int list = 0, beg = 0, ind[2] = {5, 0};
  double val[2] = {9.0, 7.0};
  ASSERT_EQ(VNTchgmipstarts(env, lp, 1, &list, 2, &beg, ind, val, nullptr), 0);
  s = get(0);
  EXPECT_EQ(s.ind, (std::vector<int>{0, 2, 5}));
  EXPECT_EQ(s.val, (std::vector<double>{7.0, 2.5, 9.0}));
  // The single-start family merges into start 0 and reads it back.
  int one = 3;
  double v = 4.0;
  ASSERT_EQ(VNTchgmipstart(env, lp, 1, &one, &v), 0);
  int cnt = 0, sur = 0, gi[6];
  double gv[6];
  ASSERT_EQ(VNTgetmipstart(env, lp, &cnt, gi, gv, 6, &sur), 0);
  EXPECT_EQ(cnt, 4);
  EXPECT_EQ(gi[2], 3);
  EXPECT_EQ(sur, 2);
}

TEST_F(MipStartApi, LevelsAndSlotGrowth) {
  // Level -1 given by a caller is stored as 0; other levels unchanged; a
  // level outside -1 .. 4 is refused and adds nothing.
  ASSERT_EQ(add({1}, {1.0}, -1), 0);
  EXPECT_EQ(get(0).level, 0);
  EXPECT_EQ(mipstart_store(lp)->room, 3);
  ASSERT_EQ(add({1}, {1.0}, 3), 0);
  ASSERT_EQ(add({1}, {1.0}, 4), 0);
  EXPECT_EQ(add({1}, {1.0}, 7), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(add({1}, {1.0}, -2), VNTERR_BAD_ARGUMENT);
  ASSERT_EQ(add({1}, {1.0}, 2), 0);
  EXPECT_EQ(mipstart_store(lp)->room, 8);
  EXPECT_EQ(VNTgetnummipstarts(env, lp), 4);
  EXPECT_EQ(get(1).level, 3);
  EXPECT_EQ(get(3).level, 2);
  // A carried-over level turns into 0 once a change touches the start.
  mipstart_set_effort(mipstart_store(lp), 2, -1);
  EXPECT_EQ(get(2).level, 0);
  int list = 2, lev = 2;
  ASSERT_EQ(VNTchgmipstarts(env, lp, 1, &list, 0, nullptr, nullptr, nullptr, &lev), 0);
  EXPECT_EQ(get(2).level, 2);
}

TEST_F(MipStartApi, EmptyAddAndRangeQueries) {
  int beg = 0, ind = 0;
  double val = 0;
  ASSERT_EQ(VNTaddmipstarts(env, lp, 0, 0, &beg, &ind, &val, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetnummipstarts(env, lp), 0);
  int nz = 0, sur = 0;
  EXPECT_EQ(VNTgetmipstarts(env, lp, &nz, &beg, &ind, &val, nullptr, 0, &sur, 0, -1), 0);
  ASSERT_EQ(add({0, 1}, {1, 1}), 0);
  ASSERT_EQ(add({2, 3}, {1, 1}), 0);
  // A size query is silent; a short array is reported.
  errors.clear();
  EXPECT_EQ(VNTgetmipstarts(env, lp, &nz, nullptr, nullptr, nullptr, nullptr, 0, &sur, 0, 1), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(sur, -4);
  EXPECT_TRUE(errors.empty());
  int b2[2], i4[4];
  double v4[4];
  EXPECT_EQ(VNTgetmipstarts(env, lp, &nz, b2, i4, v4, nullptr, 1, &sur, 0, 1), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(errors.size(), 1u);
  ASSERT_EQ(VNTgetmipstarts(env, lp, &nz, b2, i4, v4, nullptr, 4, &sur, 0, 1), 0);
  EXPECT_EQ(b2[1], 2);
  EXPECT_EQ(i4[3], 3);
  // The range names the entry.
  errors.clear();
  EXPECT_EQ(VNTgetmipstarts(env, lp, &nz, b2, i4, v4, nullptr, 4, &sur, 0, 2), VNTERR_INDEX_RANGE);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("VNTgetmipstarts: 'end' value 2 is greater than 1"), std::string::npos);
}

// A failed add or change, argument errors included, keeps every start.
TEST_F(MipStartApi, FailuresKeepTheStarts) {
  ASSERT_EQ(add({0, 1}, {1, 2}, 1, "first"), 0);
  int list = 0, beg = 0, bad[1] = {6}, good[1] = {1};
  double val[1] = {5.0};
  // chg with one entry and all three arrays null.
  EXPECT_EQ(VNTchgmipstarts(env, lp, 1, &list, 1, nullptr, nullptr, nullptr, nullptr), VNTERR_NULL_POINTER);
  // Column index out of range, with the data check off: still refused.
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_DATACHECK, 0), 0);
  EXPECT_EQ(VNTchgmipstarts(env, lp, 1, &list, 1, &beg, bad, val, nullptr), VNTERR_COL_INDEX_RANGE);
  EXPECT_EQ(VNTaddmipstarts(env, lp, 1, 1, &beg, bad, val, nullptr, nullptr), VNTERR_COL_INDEX_RANGE);
  // Start index out of range.
  int list_bad = 4;
  EXPECT_EQ(VNTchgmipstarts(env, lp, 1, &list_bad, 1, &beg, good, val, nullptr), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTaddmipstarts(env, lp, -1, 0, &beg, good, val, nullptr, nullptr), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTaddmipstarts(env, lp, 1, 1, nullptr, good, val, nullptr, nullptr), VNTERR_NULL_POINTER);
  double nan = std::nan("");
  EXPECT_EQ(VNTaddmipstarts(env, lp, 1, 1, &beg, good, &nan, nullptr, nullptr), VNTERR_NAN);
  // Repeated start index with the data check on.
  ASSERT_TRUE(datacheck_on());
  int twice[2] = {0, 0}, beg2[2] = {0, 1}, ind2[2] = {1, 1};
  double val2[2] = {1, 2};
  EXPECT_EQ(VNTchgmipstarts(env, lp, 2, twice, 2, beg2, ind2, val2, nullptr), VNTERR_DUP_ENTRY);
  char *nullname[1] = {nullptr};
  EXPECT_EQ(VNTaddmipstarts(env, lp, 1, 1, &beg, good, val, nullptr, nullname), VNTERR_NULL_NAME);
  ASSERT_EQ(VNTgetnummipstarts(env, lp), 1);
  const start s = get(0);
  EXPECT_EQ(s.ind, (std::vector<int>{0, 1}));
  EXPECT_EQ(s.val, (std::vector<double>{1, 2}));
  EXPECT_EQ(s.level, 1);
  EXPECT_EQ(name(0), "first");
}

TEST_F(MipStartApi, RepeatedStartIndexWithoutDataCheckMergesInOrder) {
  ASSERT_EQ(add({0}, {1}), 0);
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_DATACHECK, 0), 0);
  int twice[2] = {0, 0}, beg2[2] = {0, 1}, ind2[2] = {1, 1};
  double val2[2] = {1, 2};
  ASSERT_EQ(VNTchgmipstarts(env, lp, 2, twice, 2, beg2, ind2, val2, nullptr), 0);
  const start s = get(0);
  EXPECT_EQ(s.ind, (std::vector<int>{0, 1}));
  EXPECT_EQ(s.val, (std::vector<double>{1, 2}));
}

// Column deletion renumbers every start: a range (VNTdelcols) and a set
// (VNTdelsetcols), and both internal forms directly.
TEST_F(MipStartApi, ColumnDeletionRenumbers) {
  ASSERT_EQ(add({1, 2, 4, 5}, {10, 20, 40, 50}), 0);
  ASSERT_EQ(VNTdelcols(env, lp, 2, 3), 0);
  start s = get(0);
  EXPECT_EQ(s.ind, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(s.val, (std::vector<double>{10, 40, 50}));
  std::vector<int> del = {1, 0, 0, 1};
  ASSERT_EQ(VNTdelsetcols(env, lp, del.data()), 0);
  s = get(0);
  EXPECT_EQ(s.ind, (std::vector<int>{0, 1}));
  EXPECT_EQ(s.val, (std::vector<double>{10, 40}));
}

TEST_F(MipStartApi, NamesAndIndexLookups) {
  ASSERT_EQ(add({0}, {1}), 0);
  errors.clear();
  // Without names: 1219 from the name query, default names in messages.
  char *p[1];
  char buf[16];
  int sur = 0, idx = 7;
  EXPECT_EQ(VNTgetmipstartname(env, lp, p, buf, sizeof buf, &sur, 0, 0), VNTERR_NO_NAMES);
  EXPECT_EQ(VNTgetmipstartindex(env, lp, "m1", &idx), VNTERR_NO_NAMES);
  EXPECT_EQ(mipstart_name(env, lp, 0), "m1");
  // A named start gives the earlier ones their default names.
  ASSERT_EQ(add({1}, {1}, 0, "second"), 0);
  ASSERT_EQ(add({2}, {1}), 0);
  EXPECT_EQ(name(0), "m1");
  EXPECT_EQ(name(1), "second");
  EXPECT_EQ(name(2), "m3");
  ASSERT_EQ(VNTgetmipstartindex(env, lp, "second", &idx), 0);
  EXPECT_EQ(idx, 1);
  errors.clear();
  EXPECT_EQ(VNTgetmipstartindex(env, lp, "absent", &idx), VNTERR_NAME_NOT_FOUND);
  EXPECT_EQ(idx, -1);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(VNTgetmipstartname(env, lp, p, buf, sizeof buf, &sur, 0, 3), VNTERR_INDEX_RANGE);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("VNTPgetmipstartname: 'end' value 3 is greater than 2"), std::string::npos);
}

TEST_F(MipStartApi, Deletion) {
  for (int k = 0; k < 4; ++k) ASSERT_EQ(add({k}, {double(k)}, 0, (std::string("s") + char('a' + k)).c_str()), 0);
  std::vector<int> flags = {1, 0, 1, 0};
  ASSERT_EQ(VNTdelsetmipstarts(env, lp, flags.data()), 0);
  EXPECT_EQ(flags, (std::vector<int>{-1, 0, -1, 1}));
  EXPECT_EQ(name(1), "sd");
  EXPECT_EQ(get(1).ind, (std::vector<int>{3}));
  errors.clear();
  EXPECT_EQ(VNTdelmipstarts(env, lp, 1, 0), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTdelmipstarts(env, lp, 0, 2), VNTERR_INDEX_RANGE);
  ASSERT_EQ(VNTdelmipstarts(env, lp, 0, 0), 0);
  EXPECT_EQ(name(0), "sd");
  ASSERT_EQ(VNTdelmipstarts(env, lp, 0, 0), 0);
  // The store is gone: queries give 3020, the single-start change makes a new
  // one with start 0.
  EXPECT_EQ(mipstart_store(lp), nullptr);
  int nz = 0, sur = 0;
  EXPECT_EQ(VNTgetmipstarts(env, lp, &nz, nullptr, nullptr, nullptr, nullptr, 0, &sur, 0, 0), VNTERR_NO_MIPSTART);
  int one = 0;
  double v = 1;
  ASSERT_EQ(VNTchgmipstart(env, lp, 1, &one, &v), 0);
  EXPECT_EQ(VNTgetnummipstarts(env, lp), 1);
  // A copy of no entries removes every start.
  ASSERT_EQ(VNTcopymipstart(env, lp, 0, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetnummipstarts(env, lp), 0);
}

TEST_F(MipStartApi, CarriedOverStartReportsNonContinuousEntries) {
  make(4);
  ASSERT_EQ(VNTcopyctype(env, lp, "CICB"), 0);
  ASSERT_EQ(add({0, 1, 2, 3}, {0.5, 1, 2.5, 1}), 0);
  mipstart_set_effort(mipstart_store(lp), 0, -1);
  int cnt = 0, sur = 0, ind[4];
  double val[4];
  ASSERT_EQ(VNTgetmipstart(env, lp, &cnt, ind, val, 4, &sur), 0);
  ASSERT_EQ(cnt, 2);
  EXPECT_EQ(ind[0], 1);
  EXPECT_EQ(ind[1], 3);
}

TEST_F(MipStartApi, ModelAndHandleChecks) {
  int beg = 0, ind = 0;
  double val = 1;
  // An LP has no starts (3003); a fixed type refuses changes (1023).
  make(2);
  EXPECT_EQ(VNTaddmipstarts(env, lp, 1, 1, &beg, &ind, &val, nullptr, nullptr), VNTERR_NOT_MIP);
  EXPECT_EQ(VNTgetnummipstarts(env, lp), 0);
  ASSERT_EQ(VNTcopyctype(env, lp, "II"), 0);
  lp->probtype = VNTPROB_FIXEDMILP;
  EXPECT_EQ(VNTaddmipstarts(env, lp, 1, 1, &beg, &ind, &val, nullptr, nullptr), VNTERR_NOT_ONE_PROBLEM);
  EXPECT_EQ(VNTcopymipstart(env, lp, 1, &ind, &val), VNTERR_NOT_ONE_PROBLEM);
  EXPECT_EQ(VNTchgmipstart(env, lp, 1, &ind, &val), VNTERR_NOT_ONE_PROBLEM);
  EXPECT_EQ(VNTdelmipstarts(env, lp, 0, 0), VNTERR_NOT_ONE_PROBLEM);
  int list = 0;
  EXPECT_EQ(VNTchgmipstarts(env, lp, 1, &list, 1, &beg, &ind, &val, nullptr), VNTERR_NOT_ONE_PROBLEM);
}

// The fixed-width members reach the same store: 64-bit begins on VNTL,
// forwarding on VNTS.
TEST_F(MipStartApi, FixedWidthFamilies) {
  VNTLONG lbeg[2] = {0, 1};
  int ind[3] = {4, 0, 1};
  double val[3] = {4, 0, 1};
  char n0[] = "a", n1[] = "b";
  char *names[2] = {n0, n1};
  ASSERT_EQ(VNTLaddmipstarts(env, lp, 2, 3, lbeg, ind, val, nullptr, names), 0);
  int sbeg[1] = {0};
  ASSERT_EQ(VNTSaddmipstarts(env, lp, 1, 1, sbeg, ind, val, nullptr, nullptr), 0);
  EXPECT_EQ(VNTLgetnummipstarts(env, lp), 3);
  VNTLONG nz = 0, sur = 0, gb[3];
  int gi[4], lev[3];
  double gv[4];
  ASSERT_EQ(VNTLgetmipstarts(env, lp, &nz, gb, gi, gv, lev, 4, &sur, 0, 2), 0);
  EXPECT_EQ(nz, 4);
  EXPECT_EQ(gb[1], 1);
  EXPECT_EQ(gb[2], 3);
  EXPECT_EQ(gi[1], 0);
  EXPECT_EQ(name(2), "m3");
  char *p[1];
  char buf[8];
  VNTSIZE lsur = 0;
  ASSERT_EQ(VNTLgetmipstartname(env, lp, p, buf, sizeof buf, &lsur, 1, 1), 0);
  EXPECT_STREQ(p[0], "b");
}

}  // namespace
