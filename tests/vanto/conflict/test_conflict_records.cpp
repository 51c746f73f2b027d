// Tables of the conflict refiner: the switch threshold of the main loop,
// the limit table, the subproblem file names, the default groups, and the
// undo of SOS sets that a refinement deleted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/param.h"
#include "conflict/conflict.h"
#include "conflict_test_util.h"

namespace {

TEST(ConflictTables, SwitchThreshold) {
  const std::vector<std::pair<int64_t, int64_t>> cases = {{0, 10},      {99, 10},     {100, 30},   {999, 30},
                                                          {1000, 50},   {9999, 50},   {10000, 10}, {25000, 25},
                                                          {123456, 123}};
  for (const auto &[n, t] : cases) EXPECT_EQ(conflict_threshold(n), t) << n;
}

TEST(ConflictTables, LimitTable) {
  const std::vector<std::pair<int, int>> cases = {
      {VNT_STAT_ABORT_IT_LIM, 34}, {133, 34}, {134, 34}, {VNT_STAT_ABORT_TIME_LIM, 33}, {107, 33}, {108, 33},
      {VNT_STAT_ABORT_USER, 38},   {113, 38}, {114, 38}, {VNT_STAT_ABORT_DETTIME_LIM, 39}, {131, 39}, {132, 39},
      {105, 35},                   {106, 35}, {111, 37}, {112, 37},
      // Nothing else maps, the objective limit included.
      {VNT_STAT_OPTIMAL, 0},       {VNT_STAT_INFEASIBLE, 0}, {12, 0}, {103, 0}, {0, 0}};
  for (const auto &[solnstat, conflictstat] : cases) EXPECT_EQ(conflict_limit_status(solnstat), conflictstat) << solnstat;
}

TEST(ConflictTables, SubproblemFileNames) {
  struct namecase {
    const char *pattern;
    int64_t iterations;
    const char *name;  // null: no file
  };
  const std::vector<namecase> cases = {
      {".lp", 3, nullptr},            // the default: a leading dot writes nothing
      {"", 3, nullptr},
      {"sub%d.lp", 7, "sub7.lp"},
      {"sub%03d.mps", 7, "sub007.mps"},
      {"sub%lld.lp", 12, "sub12.lp"},
      {"nodot%d", 5, "nodot5"},       // no dot: formatted all the same
      {"plain.lp", 5, "plain.lp"},
      {"a%%b%d.lp", 2, "a%b2.lp"},
      {"%d_%d.lp", 1, nullptr},       // two conversions
      {"%s.lp", 1, nullptr},
      {"%n.lp", 1, nullptr},
      {"%*d.lp", 1, nullptr},
      {"%1$d.lp", 1, nullptr},
      {"x%", 1, nullptr},
  };
  for (const namecase &c : cases) {
    char out[522];
    const bool ok = conflict_subproblem_name(c.pattern, c.iterations, out, sizeof out);
    EXPECT_EQ(ok, c.name != nullptr) << c.pattern;
    if (ok && c.name) {
      EXPECT_STREQ(out, c.name) << c.pattern;
    }
  }
  // A name that does not fit is not written (not truncated).
  const std::string longpat = std::string(530, 'a') + "%d.lp";
  char out[522];
  EXPECT_FALSE(conflict_subproblem_name(longpat.c_str(), 1, out, sizeof out));
}

class ConflictProblem : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    lp = VNTcreateprob(env, &st, "p");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

TEST_F(ConflictProblem, DefaultGroupsOfBinaries) {
  // Columns: binary [0,1], binary fixed at 1, binary fixed at 0, continuous
  // [-inf, 4], integer [2, 5]; one row.
  const double obj[] = {0, 0, 0, 0, 0}, lb[] = {0, 1, 0, -VNT_INFBOUND, 2}, ub[] = {1, 1, 0, 4, 5}, rhs[] = {1};
  const int beg[] = {0, 1, 2, 3, 4}, cnt[] = {1, 1, 1, 1, 1}, ind[] = {0, 0, 0, 0, 0};
  const double val[] = {1, 1, 1, 1, 1};
  ASSERT_EQ(VNTcopylp(env, lp, 5, 1, VNT_MIN, obj, rhs, "L", beg, cnt, ind, val, lb, ub, nullptr), 0);
  ASSERT_EQ(VNTcopyctype(env, lp, "BBBCI"), 0);
  std::vector<double> pref;
  std::vector<int64_t> gbeg;
  std::vector<int32_t> gind;
  std::vector<char> kind;
  ASSERT_EQ(conflict_default_groups(env, lp, &pref, &gbeg, &gind, &kind), 0);
  const std::vector<char> wantkind = {VNT_CON_LINEAR, VNT_CON_LOWER_BOUND, VNT_CON_LOWER_BOUND, VNT_CON_UPPER_BOUND,
                                      VNT_CON_UPPER_BOUND, VNT_CON_UPPER_BOUND};
  const std::vector<int32_t> wantind = {0, 1, 4, 2, 3, 4};
  const std::vector<double> wantpref = {1, 2, 2, 2, 2, 2};
  EXPECT_EQ(kind, wantkind);
  EXPECT_EQ(gind, wantind);
  EXPECT_EQ(pref, wantpref);
  for (size_t g = 0; g < gbeg.size(); ++g) EXPECT_EQ(gbeg[g], int64_t(g));
}

TEST_F(ConflictProblem, DeletedSosComeBackInPlaceWithNames) {
  // An LP with three SOS; the groups exclude the middle one, so the
  // refinement deletes it from the working problem before its first test.
  // Whatever the tests find, the undo must put every SOS back at its
  // position with its name.
  const double obj[] = {1, 1, 1}, lb[] = {0, 0, 0}, ub[] = {1, 1, 1}, rhs[] = {5};
  const int beg[] = {0, 1, 2}, cnt[] = {1, 1, 1}, ind[] = {0, 0, 0};
  const double val[] = {1, 1, 1};
  ASSERT_EQ(VNTcopylp(env, lp, 3, 1, VNT_MIN, obj, rhs, "G", beg, cnt, ind, val, lb, ub, nullptr), 0);
  const char types[] = {'1', '2', '1'};
  const int sbeg[] = {0, 2, 4}, sind[] = {0, 1, 1, 2, 0, 2};
  const double swt[] = {1, 2, 1, 2, 1, 2};
  const char *names[] = {"s0", "s1", "s2"};
  ASSERT_EQ(VNTaddsos(env, lp, 3, 6, types, sbeg, sind, swt, const_cast<char **>(names)), 0);
  auto sos_dump = [&] {
    int nnz = 0, surplus = 0, b[3];
    char t[3];
    int i[8];
    double w[8];
    EXPECT_EQ(VNTgetsos(env, lp, &nnz, t, b, i, w, 8, &surplus, 0, 2), 0);
    std::string s;
    for (int k = 0; k < 3; ++k) {
      char store[64];
      int sp = 0;
      char *nm = nullptr;
      EXPECT_EQ(VNTgetsosname(env, lp, &nm, store, sizeof store, &sp, k, k), 0);
      s += std::string(1, t[k]) + ":" + std::to_string(b[k]) + ":" + (nm ? nm : "?") + " ";
    }
    for (int k = 0; k < nnz; ++k) s += std::to_string(i[k]) + "/" + std::to_string(w[k]) + " ";
    return s;
  };
  ASSERT_EQ(VNTgetnumsos(env, lp), 3);
  const std::string before = sos_dump();
  const double pref[] = {1, 1, -1, 1};
  const int gbeg[] = {0, 1, 2, 3}, gind[] = {0, 0, 1, 2};
  const char gkind[] = {VNT_CON_LINEAR, VNT_CON_SOS, VNT_CON_SOS, VNT_CON_SOS};
  // Whatever the refinement finds, the sets come back.
  VNTrefineconflictext(env, lp, 4, 4, pref, gbeg, gind, gkind);
  EXPECT_EQ(VNTgetnumsos(env, lp), 3);
  EXPECT_EQ(sos_dump(), before);
  EXPECT_EQ(VNTgetnumcols(env, lp), 3);
}

TEST_F(ConflictProblem, DeletedIndicatorsComeBackInPlaceWithNames) {
  // Three indicator constraints on a binary; the groups exclude the first
  // two, so the working problem deletes them before its first test. The
  // model is feasible (the MIP optimizer solves indicator constraints), and
  // the undo re-adds the whole kind in its order, with the names.
  const double obj[] = {1, 1, 0}, lb[] = {0, 0, 0}, ub[] = {10, 10, 1}, rhs[] = {1};
  const int beg[] = {0, 1, 2}, cnt[] = {1, 1, 0}, ind[] = {0, 0};
  const double val[] = {1, 1};
  ASSERT_EQ(VNTcopylp(env, lp, 3, 1, VNT_MIN, obj, rhs, "G", beg, cnt, ind, val, lb, ub, nullptr), 0);
  ASSERT_EQ(VNTcopyctype(env, lp, "CCB"), 0);
  const char *names[] = {"ia", "ib", "ic"};
  for (int k = 0; k < 3; ++k) {
    const int li[] = {k % 2};
    const double lv[] = {1.0 + k};
    ASSERT_EQ(VNTaddindconstr(env, lp, 2, k == 1, 1, 2.0 + k, 'L', li, lv, names[k]), 0);
  }
  auto dump = [&] {
    std::string s;
    for (int k = 0; k < VNTgetnumindconstrs(env, lp); ++k) {
      int iv = 0, comp = 0, nz = 0, sur = 0, li[4];
      double r = 0, lv[4];
      char sense = 0, nm[32];
      EXPECT_EQ(VNTgetindconstr(env, lp, &iv, &comp, &nz, &r, &sense, li, lv, 4, &sur, k), 0);
      EXPECT_EQ(VNTgetindconstrname(env, lp, nm, sizeof nm, &sur, k), 0);
      s += std::string(nm) + " " + std::to_string(iv) + " " + std::to_string(comp) + " " + std::to_string(r) + " " +
           sense + " " + std::to_string(li[0]) + " " + std::to_string(lv[0]) + "; ";
    }
    return s;
  };
  const std::string before = dump();
  ASSERT_EQ(VNTgetnumindconstrs(env, lp), 3);
  const double pref[] = {-1, -1, 1, 1};
  const int gbeg[] = {0, 1, 2, 3}, gind[] = {0, 1, 2, 0};
  const char gkind[] = {VNT_CON_INDICATOR, VNT_CON_INDICATOR, VNT_CON_INDICATOR, VNT_CON_LINEAR};
  // The working problem of the first test goes to a file: it holds the
  // one indicator that is not excluded.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vanto_conflict_ind_" + std::to_string(::getpid()) + "_%d.lp");
  ASSERT_EQ(VNTsetstrparam(env, PRM_CONFLICT_FILE, file.string().c_str()), 0);
  EXPECT_EQ(VNTrefineconflictext(env, lp, 4, 4, pref, gbeg, gind, gkind), 0);
  EXPECT_EQ(dump(), before);
  char written[600];
  ASSERT_TRUE(conflict_subproblem_name(file.string().c_str(), 0, written, sizeof written));
  int st = 0;
  VNTLPptr w = VNTcreateprob(env, &st, "w");
  ASSERT_EQ(VNTreadcopyprob(env, w, written, nullptr), 0);
  EXPECT_EQ(VNTgetnumindconstrs(env, w), 1);
  VNTfreeprob(env, &w);
  std::filesystem::remove(written);
  EXPECT_EQ(VNTgetnumcols(env, lp), 3);
}

TEST_F(ConflictProblem, QuadraticConstraintsGetASlackTermAndLoseItAgain) {
  // x, y in [0, 10], row x >= 2, and two quadratic constraints; groups over
  // the row and both constraints. The working problem of the first test
  // holds a slack term in each constraint (written to a file); whatever the
  // quadratic optimizer answers, the constraints come back unchanged.
  const double obj[] = {1, 1}, lb[] = {0, 0}, ub[] = {10, 10}, rhs[] = {2};
  const int beg[] = {0, 1}, cnt[] = {1, 0}, ind[] = {0};
  const double val[] = {1};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 1, VNT_MIN, obj, rhs, "G", beg, cnt, ind, val, lb, ub, nullptr), 0);
  const int li[] = {1}, qr[] = {0, 1}, qc[] = {0, 1};
  const double lv[] = {0.5}, qv[] = {1, 1};
  ASSERT_EQ(VNTaddqconstr(env, lp, 1, 2, 1.0, 'L', li, lv, qr, qc, qv, "q0"), 0);
  ASSERT_EQ(VNTaddqconstr(env, lp, 0, 2, 9.0, 'L', nullptr, nullptr, qr, qc, qv, "q1"), 0);
  auto dump = [&] {
    std::string s;
    for (int k = 0; k < VNTgetnumqconstrs(env, lp); ++k) {
      int ln = 0, qn = 0, ls = 0, qs = 0, lind[4], qrow[4], qcol[4];
      double r = 0, lval[4], qval[4];
      char sense = 0;
      EXPECT_EQ(VNTgetqconstr(env, lp, &ln, &qn, &r, &sense, lind, lval, 4, &ls, qrow, qcol, qval, 4, &qs, k), 0);
      s += std::to_string(ln) + " " + std::to_string(qn) + " " + std::to_string(r) + sense;
      for (int t = 0; t < ln; ++t) s += " l" + std::to_string(lind[t]) + ":" + std::to_string(lval[t]);
      for (int t = 0; t < qn; ++t) s += " q" + std::to_string(qrow[t]) + "," + std::to_string(qcol[t]);
      s += "; ";
    }
    return s;
  };
  const std::string before = dump();
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vanto_conflict_qc_" + std::to_string(::getpid()) + "_%d.lp");
  ASSERT_EQ(VNTsetstrparam(env, PRM_CONFLICT_FILE, file.string().c_str()), 0);
  // The presolve test works on the working problem (the automatic first
  // test would prove this conflict by bound propagation alone).
  ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_METHOD, 3), 0);
  const double pref[] = {1, 1, 1};
  const int gbeg[] = {0, 1, 2}, gind[] = {0, 0, 1};
  const char gkind[] = {VNT_CON_LINEAR, VNT_CON_QUADRATIC, VNT_CON_QUADRATIC};
  (void)VNTrefineconflictext(env, lp, 3, 3, pref, gbeg, gind, gkind);
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(VNTgetnumcols(env, lp), 2);
  char written[600];
  ASSERT_TRUE(conflict_subproblem_name(file.string().c_str(), 0, written, sizeof written));
  int st = 0;
  VNTLPptr w = VNTcreateprob(env, &st, "w");
  ASSERT_EQ(VNTreadcopyprob(env, w, written, nullptr), 0);
  // Two columns, one row slack, two constraint slacks; each constraint holds
  // its slack with coefficient 1.
  ASSERT_EQ(VNTgetnumcols(env, w), 5);
  ASSERT_EQ(VNTgetnumqconstrs(env, w), 2);
  for (int k = 0; k < 2; ++k) {
    int ln = 0, qn = 0, ls = 0, qs = 0, lind[4], qrow[4], qcol[4];
    double r = 0, lval[4], qval[4];
    char sense = 0;
    ASSERT_EQ(VNTgetqconstr(env, w, &ln, &qn, &r, &sense, lind, lval, 4, &ls, qrow, qcol, qval, 4, &qs, k), 0);
    // The file orders columns by first appearance: look for the term by its
    // coefficient; constraint 0 had one linear term, constraint 1 none.
    EXPECT_EQ(ln, k == 0 ? 2 : 1) << "constraint " << k;
    bool found = false;
    for (int t = 0; t < ln; ++t) found = found || lval[t] == 1.0;
    EXPECT_TRUE(found) << "constraint " << k;
  }
  VNTfreeprob(env, &w);
  std::filesystem::remove(written);
}

}  // namespace
