// SOS sets through the API: storing by weight, the checks, failed calls that
// keep the previous sets, deletion, the size query, names, infeasibility,
// column deletion, cloning and the fixed-width families.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mem.h"
#include "mip/mip_sos.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"

namespace {

class MipSos : public MipEnv {
 protected:
  struct Sets {
    int nz = 0;
    std::string types;
    std::vector<int> beg, ind;
    std::vector<double> wt;
  };
  Sets sets() {
    Sets s;
    int n = VNTgetnumsos(env, lp);
    if (n == 0) return s;
    int sur = 0;
    const int st = VNTgetsos(env, lp, &s.nz, nullptr, nullptr, nullptr, nullptr, 0, &sur, 0, n - 1);
    EXPECT_EQ(st != 0, sur < 0);
    s.types.assign(size_t(n), '?');
    s.beg.resize(size_t(n));
    s.ind.resize(size_t(-sur > 0 ? -sur : 1));
    s.wt.resize(s.ind.size());
    EXPECT_EQ(VNTgetsos(env, lp, &s.nz, s.types.data(), s.beg.data(), s.ind.data(), s.wt.data(), -sur, &sur, 0,
                        n - 1),
              0);
    s.ind.resize(size_t(s.nz));
    s.wt.resize(size_t(s.nz));
    return s;
  }
};

// Members are stored by ascending weight; a set whose begins start past 0
// is rebased; VNTaddsos on a problem without sets stores like VNTcopysos.
TEST_F(MipSos, StoredByWeight) {
  make(8);
  int beg[2] = {0, 3}, ind[5] = {3, 5, 7, 1, 2};
  double wt[5] = {3, 1, 2, 5, -1};
  ASSERT_EQ(VNTcopysos(env, lp, 2, 5, "12", beg, ind, wt, nullptr), 0);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MILP);
  Sets s = sets();
  EXPECT_EQ(s.types, "12");
  EXPECT_EQ(s.beg, (std::vector<int>{0, 3}));
  EXPECT_EQ(s.ind, (std::vector<int>{5, 7, 3, 2, 1}));
  EXPECT_EQ(s.wt, (std::vector<double>{1, 2, 3, -1, 5}));
  // Begins starting at 4: the members before position 4 are not read.
  int beg4[1] = {4}, ind4[6] = {-99, -99, -99, -99, 6, 4};
  double wt4[6] = {0, 0, 0, 0, 2, 1};
  make(8);
  ASSERT_EQ(VNTaddsos(env, lp, 1, 6, "2", beg4, ind4, wt4, nullptr), 0);
  s = sets();
  EXPECT_EQ(s.beg, (std::vector<int>{0}));
  EXPECT_EQ(s.ind, (std::vector<int>{4, 6}));
  EXPECT_TRUE(errors.empty()) << joined(errors);
}

// Argument and data errors; every failed copy or add leaves the sets that
// were stored before as they were.
TEST_F(MipSos, FailuresKeepThePreviousSets) {
  make(4);
  int beg[1] = {0}, ind[2] = {0, 1};
  double wt[2] = {1, 2};
  ASSERT_EQ(VNTcopysos(env, lp, 1, 2, "1", beg, ind, wt, nullptr), 0);
  const Sets before = sets();
  int bad[2] = {0, 9}, dup[2] = {1, 1}, desc[2] = {1, 0};
  double close[2] = {1.0, 1.00000000001};
  char *nullname[1] = {nullptr};
  struct Case {
    const char *what;
    bool add, datacheck;
    int numsos, numsosnz;
    const char *type;
    const int *b, *i;
    const double *w;
    char **names;
    int status;
    const char *line;
  };
  const Case cases[] = {
      {"negative count", false, false, -1, 2, "1", beg, ind, wt, nullptr, 1003, ""},
      {"null types", false, false, 1, 2, nullptr, beg, ind, wt, nullptr, 1004, ""},
      {"add without weights", true, false, 1, 2, "1", beg, ind, nullptr, nullptr, 1004, ""},
      {"index out of range", true, false, 1, 2, "1", beg, bad, wt, nullptr, 1201, "Column index 9 out of range"},
      {"equal weights", false, false, 1, 2, "1", beg, ind, close, nullptr, 3010, "Set does not have unique weights"},
      {"equal weights, add", true, false, 1, 2, "1", beg, ind, close, nullptr, 3010, ""},
      {"begins not ascending", false, true, 2, 2, "11", desc, ind, wt, nullptr, 1226, ""},
      // A column twice in a set is refused whatever the data check says,
      // named with its set.
      {"repeated member", false, true, 1, 2, "1", beg, dup, wt, nullptr, 1222,
       "Column 1 appears more than once in SOS 0"},
      {"repeated member, no data check", true, false, 1, 2, "1", beg, dup, wt, nullptr, 1222,
       "Column 1 appears more than once in SOS 0"},
      {"bad type", true, true, 1, 2, "3", beg, ind, wt, nullptr, 3009, "Illegal sostype entry 0"},
      {"null name", true, true, 1, 2, "1", beg, ind, wt, nullname, 1224, "Null pointer 0 in name array"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(param_set_intval(env, VNT_PARAM_DATACHECK, c.datacheck ? 1 : 0), 0);
    errors.clear();
    auto fn = c.add ? VNTaddsos : VNTcopysos;
    EXPECT_EQ(fn(env, lp, c.numsos, c.numsosnz, c.type, c.b, c.i, c.w, c.names), c.status);
    EXPECT_NE(joined(errors).find(c.line), std::string::npos) << joined(errors);
    Sets after = sets();
    EXPECT_EQ(after.ind, before.ind);
    EXPECT_EQ(after.types, before.types);
  }
  // numsos 0 keeps the sets, also for a copy.
  EXPECT_EQ(VNTcopysos(env, lp, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetnumsos(env, lp), 1);
  // A fixed type refuses both.
  lp->probtype = VNTPROB_FIXEDMILP;
  EXPECT_EQ(VNTaddsos(env, lp, 1, 2, "1", beg, ind, wt, nullptr), VNTERR_NOT_ONE_PROBLEM);
  lp->probtype = VNTPROB_MILP;
}

// Deletion by flags returns the new indices; names follow their sets.
TEST_F(MipSos, DeleteByFlagsAndNames) {
  make(8);
  int beg[4] = {0, 2, 4, 6}, ind[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  double wt[8] = {1, 2, 1, 2, 1, 2, 1, 2};
  const char *names[4] = {"a", "b", "c", "d"};
  ASSERT_EQ(VNTcopysos(env, lp, 4, 8, "1212", beg, ind, wt, const_cast<char **>(names)), 0);
  int flags[4] = {1, 0, 1, 0};
  ASSERT_EQ(VNTdelsetsos(env, lp, flags), 0);
  EXPECT_EQ((std::vector<int>(flags, flags + 4)), (std::vector<int>{-1, 0, -1, 1}));
  Sets s = sets();
  EXPECT_EQ(s.types, "22");
  EXPECT_EQ(s.ind, (std::vector<int>{2, 3, 6, 7}));
  int idx = -5;
  ASSERT_EQ(VNTgetsosindex(env, lp, "d", &idx), 0);
  EXPECT_EQ(idx, 1);
  // A missing name is an answer: 1210 without a message.
  errors.clear();
  EXPECT_EQ(VNTgetsosindex(env, lp, "a", &idx), VNTERR_NAME_NOT_FOUND);
  EXPECT_EQ(idx, -1);
  EXPECT_TRUE(errors.empty()) << joined(errors);
  // Sets added without names get default names after the named ones.
  int b1[1] = {0}, i1[2] = {0, 1};
  ASSERT_EQ(VNTaddsos(env, lp, 1, 2, "1", b1, i1, wt, nullptr), 0);
  EXPECT_EQ(VNTgetnumsos(env, lp), 3);
  EXPECT_EQ(mipdata_sos_name(env, lp, 0), "b");
  ASSERT_EQ(VNTgetsosindex(env, lp, mipdata_sos_name(env, lp, 2).c_str(), &idx), 0);
  EXPECT_EQ(idx, 2);
  EXPECT_EQ(mipdata_sos_name(env, lp, 2)[0], 's');
  // VNTdelnames leaves set names alone; VNTEdelnames removes them with the
  // row and column names, and every set answers with its default name.
  ASSERT_EQ(VNTdelnames(env, lp), 0);
  ASSERT_EQ(VNTgetsosindex(env, lp, "b", &idx), 0);
  ASSERT_EQ(VNTEdelnames(env, lp), 0);
  EXPECT_EQ(VNTgetsosindex(env, lp, "b", &idx), VNTERR_NO_NAMES);
  EXPECT_EQ(mipdata_sos_name(env, lp, 0), "s1");
  EXPECT_EQ(VNTEdelnames(nullptr, lp), VNTERR_NO_ENVIRONMENT);
  // Deleting every set leaves none; a null array is refused.
  int all[3] = {1, 1, 1};
  ASSERT_EQ(VNTdelsetsos(env, lp, all), 0);
  EXPECT_EQ(VNTgetnumsos(env, lp), 0);
  EXPECT_EQ(lp->lpdata->sos, nullptr);
  EXPECT_EQ(VNTdelsetsos(env, lp, nullptr), VNTERR_NULL_POINTER);
}

// The size query: too little space gives 1207 with the negative surplus,
// quietly when the space is 0; the types are filled either way.
TEST_F(MipSos, SizeQuery) {
  make(6);
  int beg[2] = {0, 2}, ind[5] = {0, 1, 2, 3, 4};
  double wt[5] = {1, 2, 1, 2, 3};
  ASSERT_EQ(VNTcopysos(env, lp, 2, 5, "21", beg, ind, wt, nullptr), 0);
  int nz = -1, sur = 0, b[2] = {7, 7}, i[5];
  char t[2] = {};
  double w[5];
  errors.clear();
  EXPECT_EQ(VNTgetsos(env, lp, &nz, t, b, nullptr, nullptr, 0, &sur, 0, 1), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(sur, -5);
  EXPECT_EQ(nz, 0);
  EXPECT_EQ(std::string(t, 2), "21");
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 0);
  EXPECT_TRUE(errors.empty()) << joined(errors);
  EXPECT_EQ(VNTgetsos(env, lp, &nz, t, b, i, w, 2, &sur, 0, 1), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(sur, -3);
  EXPECT_FALSE(errors.empty());  // a real shortage is reported
  ASSERT_EQ(VNTgetsos(env, lp, &nz, t, b, i, w, 3, &sur, 1, 1), 0);
  EXPECT_EQ(nz, 3);
  EXPECT_EQ(sur, 0);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(i[0], 2);
  EXPECT_EQ(VNTgetsos(env, lp, &nz, t, b, i, w, 3, nullptr, 0, 1), VNTERR_NULL_POINTER);
  errors.clear();
  EXPECT_EQ(VNTgetsos(env, lp, &nz, t, b, i, w, 3, &sur, 0, 2), VNTERR_INDEX_RANGE);
  EXPECT_NE(joined(errors).find("VNTgetsos"), std::string::npos);
  // The 64-bit member: 64-bit begins, surplus and count.
  VNTLONG lnz = 0, lsur = 0, lb[2] = {};
  ASSERT_EQ(VNTLgetsos(env, lp, &lnz, t, lb, i, w, 5, &lsur, 0, 1), 0);
  EXPECT_EQ(lnz, 5);
  EXPECT_EQ(lb[1], 2);
  EXPECT_EQ(VNTLgetsos(env, lp, &lnz, t, lb, i, w, 0, &lsur, 0, 1), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(lsur, -5);
}

// Infeasibility of type-1 and type-2 sets at a given point.
TEST_F(MipSos, Infeasibility) {
  make(3);
  int beg[1] = {0}, ind[3] = {0, 1, 2};
  double wt[3] = {1, 2, 3};
  struct Case {
    const char *type;
    double x[3];
    double infeas;
  };
  const Case cases[] = {{"1", {0, 0.4, 0.7}, 0.4}, {"1", {0, 0, 0.7}, 0.0},     {"1", {0.2, 0.4, 0.7}, 0.4},
                        {"2", {0.5, 0.5, 0}, 0.0}, {"2", {0.5, 0, 0.5}, 0.5},   {"2", {0.3, 0.5, 0.2}, 0.2},
                        {"2", {0, 0, 0}, 0.0}};
  for (const Case &c : cases) {
    ASSERT_EQ(VNTcopysos(env, lp, 1, 3, c.type, beg, ind, wt, nullptr), 0);
    double out = -1;
    ASSERT_EQ(VNTgetsosinfeas(env, lp, c.x, &out, 0, 0), 0);
    EXPECT_DOUBLE_EQ(out, c.infeas) << c.type << " " << c.x[0] << " " << c.x[1] << " " << c.x[2];
  }
  EXPECT_EQ(VNTgetsosinfeas(env, lp, cases[0].x, nullptr, 0, 0), VNTERR_NULL_POINTER);
  double out[2];
  EXPECT_EQ(VNTgetsosinfeas(env, lp, cases[0].x, out, 0, 1), VNTERR_INDEX_RANGE);
  // Without a point the current solution is read: there is none.
  EXPECT_EQ(VNTgetsosinfeas(env, lp, nullptr, out, 0, 0), VNTERR_NO_SOLN);
}

// Deleting columns shortens the sets and renumbers the members; a clone
// carries the sets and the types.
TEST_F(MipSos, ColumnDeletionAndClone) {
  make(5);
  int beg[2] = {0, 2}, ind[4] = {0, 1, 3, 4};
  double wt[4] = {1, 2, 1, 2};
  ASSERT_EQ(VNTcopysos(env, lp, 2, 4, "11", beg, ind, wt, nullptr), 0);
  int j = 4;
  ASSERT_EQ(VNTchgctype(env, lp, 1, &j, "I"), 0);
  ASSERT_EQ(VNTdelcols(env, lp, 0, 1), 0);
  Sets s = sets();
  EXPECT_EQ(s.beg, (std::vector<int>{0, 0}));  // the first set is empty now
  EXPECT_EQ(s.ind, (std::vector<int>{1, 2}));
  int st = 0;
  VNTLPptr c = VNTcloneprob(env, lp, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(VNTgetnumsos(env, c), 2);
  EXPECT_EQ(VNTgetnumint(env, c), 1);
  char t[3] = {};
  ASSERT_EQ(VNTgetctype(env, c, t, 0, 2), 0);
  EXPECT_EQ(std::string(t, 3), "CCI");
  VNTfreeprob(env, &c);
}

// The fixed-width families: 64-bit begins on VNTL, forwarding on VNTS.
TEST_F(MipSos, FixedWidthFamilies) {
  make(4);
  VNTLONG lbeg[2] = {0, 2};
  int ind[4] = {0, 1, 2, 3};
  double wt[4] = {2, 1, 4, 3};
  ASSERT_EQ(VNTLcopysos(env, lp, 2, 4, "12", lbeg, ind, wt, nullptr), 0);
  int sbeg[1] = {0};
  ASSERT_EQ(VNTSaddsos(env, lp, 1, 2, "1", sbeg, ind, wt, nullptr), 0);
  ASSERT_EQ(VNTLaddsos(env, lp, 1, 2, "2", lbeg, ind + 2, wt + 2, nullptr), 0);
  EXPECT_EQ(VNTSgetnumsos(env, lp), 4);
  EXPECT_EQ(VNTLgetnumsos(env, lp), 4);
  Sets s = sets();
  EXPECT_EQ(s.types, "1212");
  EXPECT_EQ(s.ind, (std::vector<int>{1, 0, 3, 2, 1, 0, 3, 2}));
  int nz = 0, sur = 0, b[4];
  char t[4];
  EXPECT_EQ(VNTSgetsos(env, lp, &nz, t, b, nullptr, nullptr, 0, &sur, 0, 3), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(sur, -8);
  int flags[4] = {0, 1, 0, 0};
  ASSERT_EQ(VNTSdelsetsos(env, lp, flags), 0);
  EXPECT_EQ(flags[3], 2);
  double x[4] = {1, 1, 1, 1}, inf[3];
  ASSERT_EQ(VNTLgetsosinfeas(env, lp, x, inf, 0, 2), 0);
  EXPECT_EQ(inf[0], 1.0);
  ASSERT_EQ(VNTSgetsosinfeas(env, lp, x, inf, 0, 2), 0);
  EXPECT_EQ(inf[0], 1.0);
  int flags2[3] = {0, 0, 1};
  ASSERT_EQ(VNTLdelsetsos(env, lp, flags2), 0);
  EXPECT_EQ(flags2[2], -1);
  int b2[1] = {0};
  ASSERT_EQ(VNTScopysos(env, lp, 1, 2, "1", b2, ind, wt, nullptr), 0);
  EXPECT_EQ(VNTLgetnumsos(env, lp), 1);
  char *nm[1];
  char store[8];
  int ssur = 0;
  EXPECT_EQ(VNTSgetsosname(env, lp, nm, store, 8, &ssur, 0, 0), VNTERR_NO_NAMES);
  int idx = 0;
  EXPECT_EQ(VNTSgetsosindex(env, lp, "none", &idx), VNTERR_NO_NAMES);  // no names
  EXPECT_EQ(VNTLgetsosindex(env, lp, "none", &idx), VNTERR_NO_NAMES);
}

// Set names: the name query with its size protocol, renaming (default names
// first for unnamed sets) and the index of a renamed set.
TEST_F(MipSos, NameQueriesAndRenaming) {
  make(4);
  int beg[3] = {0, 1, 2}, ind[3] = {0, 1, 2};
  double wt[3] = {1, 1, 1};
  ASSERT_EQ(VNTcopysos(env, lp, 3, 3, "111", beg, ind, wt, nullptr), 0);
  char *names[3] = {};
  char store[32];
  int sur = 0;
  EXPECT_EQ(VNTgetsosname(env, lp, names, store, 32, &sur, 0, 2), VNTERR_NO_NAMES);
  int which[2] = {2, 0};
  const char *fresh[2] = {"last", "first"};
  ASSERT_EQ(VNTEchgsosname(env, lp, 2, which, const_cast<char **>(fresh)), 0);
  errors.clear();
  EXPECT_EQ(VNTgetsosname(env, lp, nullptr, nullptr, 0, &sur, 0, 2), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_LE(sur, -14);  // at least "first", "s2", "last" with terminators
  EXPECT_TRUE(errors.empty()) << joined(errors);
  ASSERT_EQ(VNTgetsosname(env, lp, names, store, 32, &sur, 0, 2), 0);
  EXPECT_STREQ(names[0], "first");
  EXPECT_STREQ(names[1], "s2");
  EXPECT_STREQ(names[2], "last");
  EXPECT_EQ(sur, 32 - 14);
  char *lnames[1] = {};
  VNTSIZE lsur = 0;
  ASSERT_EQ(VNTLgetsosname(env, lp, lnames, store, 32, &lsur, 2, 2), 0);
  EXPECT_STREQ(lnames[0], "last");
  int idx = -1;
  ASSERT_EQ(VNTgetsosindex(env, lp, "last", &idx), 0);
  EXPECT_EQ(idx, 2);
  errors.clear();
  int bad[1] = {3};
  EXPECT_EQ(VNTEchgsosname(env, lp, 1, bad, const_cast<char **>(fresh)), VNTERR_ROW_INDEX_RANGE);
  EXPECT_NE(joined(errors).find("index 3 out of range"), std::string::npos) << joined(errors);
  EXPECT_EQ(VNTgetsosname(env, lp, names, store, 32, &sur, 1, 3), VNTERR_INDEX_RANGE);
}

// Out of memory at any allocation of an add: either the add succeeds or it
// fails with 1001 and the named sets stored before are untouched.
TEST_F(MipSos, OutOfMemoryKeepsThePreviousSets) {
  make(6);
  int beg[2] = {0, 2}, ind[4] = {0, 1, 2, 3};
  double wt[4] = {1, 2, 2, 1};
  const char *names[2] = {"p", "q"};
  ASSERT_EQ(VNTcopysos(env, lp, 2, 4, "12", beg, ind, wt, const_cast<char **>(names)), 0);
  const Sets before = sets();
  bool succeeded = false;
  for (int k = 1; k < 40 && !succeeded; ++k) {
    SCOPED_TRACE(k);
    int b[1] = {0}, i[2] = {4, 5};
    double w[2] = {3, 1};
    mem_test_fail_at(k);
    const int st = VNTaddsos(env, lp, 1, 2, "1", b, i, w, nullptr);
    mem_test_fail_at(0);
    if (st == 0) {
      succeeded = true;
      EXPECT_EQ(VNTgetnumsos(env, lp), 3);
      EXPECT_EQ(mipdata_sos_name(env, lp, 1), "q");
      break;
    }
    ASSERT_EQ(st, VNTERR_NO_MEMORY);
    const Sets after = sets();
    EXPECT_EQ(after.ind, before.ind);
    EXPECT_EQ(after.wt, before.wt);
    EXPECT_EQ(mipdata_sos_name(env, lp, 1), "q");
  }
  EXPECT_TRUE(succeeded);
}

}  // namespace
