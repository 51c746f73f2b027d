// Indicator constraints and the general-constraint counts through the C API:
// adding, reading back with the surplus protocol, names, slacks and
// infeasibilities against the rule of each type, the argument checks,
// deletion, copies and column deletion.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "problem/prob_lp.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

class IndApi : public ProbLpEnv {
 protected:
  // n columns in [0, 10] (column 0 in [0, 1]) and one row; with binaries,
  // every column is typed 'B' (an indicator's column is binary).
  void make(int n, bool binaries = true) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "ind");
    ASSERT_EQ(st, 0);
    std::vector<double> obj(size_t(n), 1.0), lb(size_t(n), 0.0), ub(size_t(n), 10.0);
    ub[0] = 1.0;
    std::vector<int> beg(static_cast<size_t>(n)), ind(static_cast<size_t>(n), 0);
    std::vector<double> val(size_t(n), 1.0);
    for (int j = 0; j < n; ++j) beg[size_t(j)] = j;
    double rhs = 100;
    char sense = 'L';
    ASSERT_EQ(VNTnewrows(env, lp, 1, &rhs, &sense, nullptr, nullptr), 0);
    ASSERT_EQ(VNTaddcols(env, lp, n, n, obj.data(), beg.data(), ind.data(), val.data(), lb.data(), ub.data(),
                         nullptr),
              0);
    if (!binaries) return;
    std::vector<int> cols(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) cols[size_t(j)] = j;
    ASSERT_EQ(VNTchgctype(env, lp, n, cols.data(), std::string(size_t(n), 'B').c_str()), 0);
  }
  struct Ind {
    int col = -2, comp = -1, nz = -1, type = -1;
    double rhs = 0;
    char sense = '?';
    std::vector<int> ind;
    std::vector<double> val;
  };
  Ind get(int which) {
    Ind r;
    int sur = 0;
    int st = VNTEgetindicator(env, lp, &r.col, &r.comp, &r.nz, &r.rhs, &r.sense, nullptr, nullptr, 0, &sur, &r.type,
                              which);
    EXPECT_EQ(st != 0, sur < 0);
    r.ind.resize(size_t(-sur));
    r.val.resize(size_t(-sur));
    if (sur < 0) {
      EXPECT_EQ(VNTEgetindicator(env, lp, &r.col, &r.comp, &r.nz, &r.rhs, &r.sense, r.ind.data(), r.val.data(), -sur,
                                 &sur, &r.type, which),
                0);
      EXPECT_EQ(sur, 0);
    }
    return r;
  }
  std::string name(int which) {
    char buf[64] = {};
    int sur = 0;
    int st = VNTgetindconstrname(env, lp, buf, sizeof buf, &sur, which);
    return st ? "error " + std::to_string(st) : std::string(buf);
  }
};

// Counts per kind, the change to a MILP with an all-'C' type array, and the
// refusal of kind 0.
TEST_F(IndApi, CountsPerKindAndProblemType) {
  make(3, false);
  EXPECT_EQ(VNTgetprobtype(env, lp), 0);
  // A continuous column fixed at 1 can only take the indicator's value.
  const int zero = 0;
  const char lo = 'L';
  const double one = 1.0;
  ASSERT_EQ(VNTchgbds(env, lp, 1, &zero, &lo, &one), 0);
  int ind[1] = {1};
  double val[1] = {2.0};
  ASSERT_EQ(VNTaddindconstr(env, lp, 0, 0, 1, 4.0, 'L', ind, val, nullptr), 0);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MILP);
  char t[3];
  ASSERT_EQ(VNTgetctype(env, lp, t, 0, 2), 0);
  EXPECT_EQ(std::string(t, 3), "CCC");
  // A pending row counts for kind 3.
  double rhs = 1;
  char sense = 'G';
  ASSERT_EQ(VNTnewrows(env, lp, 1, &rhs, &sense, nullptr, nullptr), 0);
  struct {
    int kind, count;
  } cases[] = {{VNT_CON_LOWER_BOUND, 3}, {VNT_CON_UPPER_BOUND, 3}, {VNT_CON_LINEAR, 2}, {VNT_CON_QUADRATIC, 0},
               {VNT_CON_SOS, 0},         {VNT_CON_INDICATOR, 1},   {VNT_CON_DISJCST, 0}, {VNT_CON_INDDISJCST, 0},
               {VNT_CON_MINEXPR, 0},     {VNT_CON_SETVARNEQCST, 0}, {99, 0}};
  for (const auto &c : cases) EXPECT_EQ(VNTEgetnumgconstrs(env, lp, c.kind), c.count) << c.kind;
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(VNTEgetnumgconstrs(env, lp, 0), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("1003"), std::string::npos);
  EXPECT_EQ(VNTgetnumindconstrs(env, lp), 1);
}

// Reading back: terms in stored order with zero terms dropped, the surplus
// protocol of space 0 and of a too small space, a constraint without terms
// and the type of VNTEaddindconstr.
TEST_F(IndApi, ReadBackAndSurplus) {
  make(5);
  int ind[4] = {3, 1, 4, 2};
  double val[4] = {1.5, 0.0, -2.0, 3.0};
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 1, 4, 7.5, 'G', ind, val, VNT_INDICATOR_IFANDONLYIF, nullptr), 0);
  ASSERT_EQ(VNTaddindconstr(env, lp, 0, 0, 0, 1.0, 'E', nullptr, nullptr, nullptr), 0);
  Ind a = get(0);
  EXPECT_EQ(a.col, 0);
  EXPECT_EQ(a.comp, 1);
  EXPECT_EQ(a.type, VNT_INDICATOR_IFANDONLYIF);
  EXPECT_EQ(a.sense, 'G');
  EXPECT_EQ(a.rhs, 7.5);
  EXPECT_EQ(a.nz, 3);
  EXPECT_EQ(a.ind, (std::vector<int>{3, 4, 2}));
  EXPECT_EQ(a.val, (std::vector<double>{1.5, -2.0, 3.0}));
  Ind b = get(1);
  EXPECT_EQ(b.col, 0);
  EXPECT_EQ(b.type, VNT_INDICATOR_IF);
  EXPECT_EQ(b.nz, 0);
  // A too small positive space: 1207 without a message, the count left alone.
  int got[2], nz = -5, sur = 0;
  double gv[2];
  EXPECT_EQ(VNTgetindconstr(env, lp, nullptr, nullptr, &nz, nullptr, nullptr, got, gv, 2, &sur, 0), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(sur, -1);
  EXPECT_EQ(nz, -5);
  EXPECT_EQ(got[0], 3);
  EXPECT_TRUE(errors.empty());
  // Space 0 answers silently; a positive space needs every array.
  EXPECT_EQ(VNTgetindconstr(env, lp, nullptr, nullptr, &nz, nullptr, nullptr, nullptr, nullptr, 0, &sur, 0), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(sur, -3);
  EXPECT_EQ(VNTgetindconstr(env, lp, nullptr, nullptr, &nz, nullptr, nullptr, got, nullptr, 2, &sur, 0), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTgetindconstr(env, lp, nullptr, nullptr, &nz, nullptr, nullptr, got, gv, -1, &sur, 0), VNTERR_BAD_ARGUMENT);
  for (int which : {-1, 2})
    EXPECT_EQ(VNTEgetindicator(env, lp, nullptr, nullptr, &nz, nullptr, nullptr, nullptr, nullptr, 0, &sur, nullptr,
                               which),
              VNTERR_INDEX_RANGE);
  // 1004, 1003, and each 1200 after the range line that names the index.
  EXPECT_EQ(errors.size(), 6u);
}

// The argument checks of the add entries; a failed add changes nothing but
// still drops the solution.
TEST_F(IndApi, AddChecks) {
  make(3);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  int ind[2] = {1, 1};
  double val[2] = {1.0, 2.0};
  const double nan = std::nan(""), big = 1e308 * 10;
  int bad[1] = {3}, neg[1] = {-1};
  double vnan[1] = {nan}, vbig[1] = {big};
  struct {
    const char *what;
    int col, nz;
    const int *ind;
    const double *val;
    int type;
    bool datacheck;
    int status;
  } cases[] = {
      {"negative count", 0, -1, ind, val, 1, false, 1003},
      {"null arrays", 0, 1, nullptr, val, 1, false, 1004},
      {"type 0", 0, 1, ind, val, 0, false, 1003},
      {"type 4", 0, 1, ind, val, 4, false, 1003},
      {"term column out of range", 0, 1, bad, val, 1, false, 1201},
      {"negative term column", 0, 1, neg, val, 1, false, 1201},
      {"indicator column out of range", 3, 1, ind, val, 1, false, 1201},
      {"indicator column -2", -2, 1, ind, val, 1, false, 1201},
      // A constraint without an indicator column could not be written and
      // read back.
      {"indicator column -1", -1, 1, ind, val, 1, false, 1201},
      {"repeated column, data check", 0, 2, ind, val, 1, true, 1222},
      {"NaN, data check", 0, 1, ind, vnan, 1, true, 1225},
      {"huge value, data check", 0, 1, ind, vbig, 1, true, 1233},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DATACHECK, c.datacheck ? 1 : 0), 0);
    EXPECT_EQ(VNTEaddindconstr(env, lp, c.col, 0, c.nz, 1.0, 'L', c.ind, c.val, c.type, nullptr), c.status)
        << c.what;
  }
  EXPECT_EQ(VNTgetnumindconstrs(env, lp), 0);
  EXPECT_EQ(VNTgetobjval(env, lp, &obj), VNTERR_NO_SOLN);
  // Without the data check, repeated columns are stored as given.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DATACHECK, 0), 0);
  EXPECT_EQ(VNTaddindconstr(env, lp, 0, 0, 2, 1.0, 'L', ind, val, nullptr), 0);
  EXPECT_EQ(get(0).ind, (std::vector<int>{1, 1}));
}

// Arguments refused whatever the data check says, each with its message:
// a sense other than L, G, E, a complemented flag other than 0 or 1, a NaN
// or infinite rhs or value, an indicator column typed general integer
// beyond [0, 1] or semi-continuous.
TEST_F(IndApi, EntryChecksWhateverTheDataCheck) {
  make(4);
  const int cols[3] = {0, 1, 2};
  const char types[3] = {'B', 'I', 'S'};
  ASSERT_EQ(VNTchgctype(env, lp, 3, cols, types), 0);
  const double nan = std::nan(""), inf = 1e308 * 10;
  int ind[2] = {3, 3};
  double val[2] = {1.0, 2.0}, vnan[2] = {1.0, nan}, vinf[2] = {-inf, 1.0};
  struct {
    const char *what;
    int col, comp;
    int sense;
    double rhs;
    const double *val;
    int status;
    const char *message;
  } cases[] = {
      {"sense R", 0, 0, 'R', 1.0, val, 1215, "Illegal sense entry 0"},
      {"sense l", 0, 0, 'l', 1.0, val, 1215, "Illegal sense entry 0"},
      {"complemented 2", 0, 2, 'L', 1.0, val, 1003, "Bad argument"},
      {"complemented -1", 0, -1, 'G', 1.0, val, 1003, "Bad argument"},
      {"NaN rhs", 0, 0, 'E', nan, val, 1225, "Numeric entry 0 is not"},
      {"infinite rhs", 0, 1, 'L', -inf, val, 1233, "Numeric entry 0 is larger"},
      {"NaN value", 0, 0, 'L', 1.0, vnan, 1225, "Numeric entry 1 is not"},
      {"infinite value", 0, 0, 'G', 1.0, vinf, 1233, "Numeric entry 0 is larger"},
      {"general integer indicator", 1, 0, 'L', 1.0, val, 3021, "Illegal ctype entry 1"},
      {"semi-continuous indicator", 2, 1, 'L', 1.0, val, 3021, "Illegal ctype entry 2"},
  };
  for (int check = 0; check < 2; ++check) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DATACHECK, check), 0);
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + " data check " + std::to_string(check));
      errors.clear();
      EXPECT_EQ(VNTEaddindconstr(env, lp, c.col, c.comp, 2, c.rhs, c.sense, ind, c.val, 2, nullptr), c.status);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
      EXPECT_NE(errors[0].find(std::to_string(c.status)), std::string::npos) << errors[0];
    }
  }
  EXPECT_EQ(VNTgetnumindconstrs(env, lp), 0);
  // A binary indicator column and an integer one within [0, 1] are taken.
  const int one = 1;
  const char lu = 'U';
  const double ub = 1.0;
  ASSERT_EQ(VNTchgbds(env, lp, 1, &one, &lu, &ub), 0);
  const int terms[2] = {2, 3};
  EXPECT_EQ(VNTaddindconstr(env, lp, 0, 1, 2, 1.0, 'L', terms, val, nullptr), 0);
  EXPECT_EQ(VNTaddindconstr(env, lp, 1, 0, 2, 1.0, 'G', terms, val, nullptr), 0);
  EXPECT_EQ(VNTgetnumindconstrs(env, lp), 2);
}

// Names: none until one is given, then defaults "i<k>" for the others; the
// lookup by name and the size query.
TEST_F(IndApi, Names) {
  make(3);
  int ind[1] = {1};
  double val[1] = {1.0};
  ASSERT_EQ(VNTaddindconstr(env, lp, 0, 0, 1, 1.0, 'L', ind, val, nullptr), 0);
  int idx = -7;
  EXPECT_EQ(VNTgetindconstrindex(env, lp, "i1", &idx), VNTERR_NO_NAMES);
  EXPECT_EQ(name(0), "error 1219");
  errors.clear();
  ASSERT_EQ(VNTaddindconstr(env, lp, 0, 0, 1, 1.0, 'L', ind, val, "lim"), 0);
  ASSERT_EQ(VNTaddindconstr(env, lp, 0, 0, 1, 1.0, 'L', ind, val, nullptr), 0);
  EXPECT_EQ(name(0), "i1");
  EXPECT_EQ(name(1), "lim");
  EXPECT_EQ(name(2), "i3");
  EXPECT_EQ(VNTgetindconstrindex(env, lp, "lim", &idx), 0);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(VNTgetindconstrindex(env, lp, "nothere", &idx), VNTERR_NAME_NOT_FOUND);
  EXPECT_TRUE(errors.empty());
  char buf[2];
  int sur = 0;
  EXPECT_EQ(VNTgetindconstrname(env, lp, nullptr, 0, &sur, 1), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_LT(sur, -3);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(VNTgetindconstrname(env, lp, buf, 2, &sur, 1), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(name(3), "error 1200");
}

// The infeasibility and slack of every type, sense, complement and
// indicator value, against the rule of each type written out here, and the
// check at a point agreeing with it.
TEST_F(IndApi, InfeasibilityAndSlackTable) {
  make(2);
  const double w = 0.001, t = 1e-5;
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPINT, t), 0);
  const double rhs = 5.0;
  int ind[1] = {1};
  double val[1] = {1.0};
  struct Case {
    int type, comp;
    char sense;
  };
  std::vector<Case> cases;
  for (int type = 1; type <= 3; ++type)
    for (int comp = 0; comp <= 1; ++comp)
      for (char s : {'L', 'G', 'E'}) cases.push_back({type, comp, s});
  for (const Case &c : cases)
    ASSERT_EQ(VNTEaddindconstr(env, lp, 0, c.comp, 1, rhs, c.sense, ind, val, c.type, nullptr), 0);
  const int n = int(cases.size());
  std::vector<double> infeas(static_cast<size_t>(n)), slack(static_cast<size_t>(n));
  for (double z : {0.0, 1.0, 0.4})
    for (double act : {3.0, 5.0, 7.0}) {
      const double x[2] = {z, act};
      ASSERT_EQ(VNTgetindconstrinfeas(env, lp, x, infeas.data(), 0, n - 1), 0);
      ASSERT_EQ(VNTindconstrslackfromx(env, lp, x, slack.data()), 0);
      for (int i = 0; i < n; ++i) {
        const Case &c = cases[size_t(i)];
        const double F = rhs - act;
        const bool on = c.comp ? z < t : z > 1 - t, off = c.comp ? z > 1 - t : z < t;
        auto hold = [&] {
          if (c.sense == 'L') return F >= 0 ? 0.0 : -F;
          if (c.sense == 'G') return F <= 0 ? 0.0 : -F;
          return F == 0 ? 0.0 : -F;
        };
        auto fail = [&] {
          if (c.sense == 'L') return F <= -w ? 0.0 : -(F + w);
          if (c.sense == 'G') return F >= w ? 0.0 : w - F;
          return std::fabs(F) > w ? 0.0 : std::min(-(F + w), w - F);
        };
        double want = c.type == 1 ? (off ? 0.0 : hold()) : c.type == 2 ? (on ? 0.0 : fail()) : (off ? fail() : hold());
        SCOPED_TRACE("type " + std::to_string(c.type) + " comp " + std::to_string(c.comp) + " sense " + c.sense +
                     " z " + std::to_string(z) + " act " + std::to_string(act));
        EXPECT_DOUBLE_EQ(infeas[size_t(i)], want);
        EXPECT_EQ(slack[size_t(i)], off ? 1e20 : F);
        const int ok = ind_check(env, ind_record(lp, i), x);
        if (z == 0.4) {
          EXPECT_EQ(ok, 0);
        } else {
          EXPECT_EQ(ok, want == 0.0 ? 1 : 0);
        }
      }
    }
  // Ranges and the stored solution.
  EXPECT_EQ(VNTgetindconstrinfeas(env, lp, nullptr, infeas.data(), 0, n), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetindconstrslack(env, lp, slack.data(), -1, 0), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetindconstrslack(env, lp, slack.data(), 0, 0), VNTERR_NO_SOLN);
}

// Deletion by range through both entries, flags of a table kept in step
// with names, the table gone with the last constraint.
TEST_F(IndApi, Deletion) {
  make(3);
  int ind[1] = {1};
  for (int k = 0; k < 5; ++k) {
    double val[1] = {double(k + 1)};
    const std::string nm = "c" + std::to_string(k);
    ASSERT_EQ(VNTaddindconstr(env, lp, 0, 0, 1, 1.0, 'L', ind, val, nm.c_str()), 0);
  }
  EXPECT_EQ(VNTEdelgconstrs(env, lp, VNT_CON_INDICATOR, 3, 2), 0);
  EXPECT_EQ(VNTEdelgconstrs(env, lp, 0, 0, 0), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTdelindconstrs(env, lp, 2, 1), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTdelindconstrs(env, lp, 4, 5), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTEdelgconstrs(env, lp, VNT_CON_INDICATOR, 0, 5), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetnumindconstrs(env, lp), 5);
  ASSERT_EQ(VNTdelindconstrs(env, lp, 1, 2), 0);
  ASSERT_EQ(VNTgetnumindconstrs(env, lp), 3);
  EXPECT_EQ(name(1), "c3");
  EXPECT_EQ(get(1).val, (std::vector<double>{4.0}));
  ASSERT_EQ(VNTEdelgconstrs(env, lp, VNT_CON_INDICATOR, 0, 2), 0);
  EXPECT_EQ(lp->lpdata->gconstrs, nullptr);
  EXPECT_EQ(VNTdelindconstrs(env, lp, 0, 0), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTEdelgconstrs(env, lp, VNT_CON_INDICATOR, 0, 0), VNTERR_INDEX_RANGE);
}

// A clone owns an independent copy with the names; deleting columns
// renumbers the references and deletes the constraints on deleted columns.
TEST_F(IndApi, CloneAndColumnDeletion) {
  make(6);
  int i0[2] = {2, 5}, i1[2] = {1, 3}, i2[1] = {4};
  double v[2] = {1.0, 2.0};
  ASSERT_EQ(VNTaddindconstr(env, lp, 0, 0, 2, 1.0, 'L', i0, v, "a"), 0);
  ASSERT_EQ(VNTaddindconstr(env, lp, 0, 1, 2, 2.0, 'G', i1, v, "b"), 0);
  ASSERT_EQ(VNTEaddindconstr(env, lp, 3, 0, 1, 3.0, 'E', i2, v, 2, "c"), 0);
  int st = 0;
  VNTLPptr copy = VNTcloneprob(env, lp, &st);
  ASSERT_EQ(st, 0);
  // Column 3 goes: constraints b (term) and c (indicator) go with it.
  ASSERT_EQ(VNTdelcols(env, lp, 3, 3), 0);
  ASSERT_EQ(VNTgetnumindconstrs(env, lp), 1);
  EXPECT_EQ(get(0).ind, (std::vector<int>{2, 4}));
  EXPECT_EQ(name(0), "a");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("2 general constraints"), std::string::npos);
  EXPECT_EQ(genc_column_refcount(lp, 4), 1);
  EXPECT_EQ(genc_column_refcount(lp, 5), 0);
  // The clone kept all three.
  std::swap(copy, lp);
  ASSERT_EQ(VNTgetnumindconstrs(env, lp), 3);
  EXPECT_EQ(name(2), "c");
  Ind c = get(2);
  EXPECT_EQ(c.col, 3);
  EXPECT_EQ(c.type, 2);
  EXPECT_EQ(c.sense, 'E');
  EXPECT_EQ(c.ind, (std::vector<int>{4}));
  // Flagged deletion of columns 1 and 2 in the clone.
  std::vector<int> del = {0, 1, 1, 0, 0, 0};
  ASSERT_EQ(VNTdelsetcols(env, lp, del.data()), 0);
  ASSERT_EQ(VNTgetnumindconstrs(env, lp), 1);
  Ind c2 = get(0);
  EXPECT_EQ(c2.col, 1);
  EXPECT_EQ(c2.ind, (std::vector<int>{2}));
  EXPECT_EQ(genc_column_refcount(lp, 1), 1);
  EXPECT_EQ(genc_column_refcount(lp, 2), 1);
  EXPECT_EQ(genc_column_refcount(lp, 3), 0);
  // Deleting the column of the last constraint, as a range and as a set,
  // takes the table with it; the problem takes new constraints after that.
  for (bool range : {true, false}) {
    SCOPED_TRACE(range ? "range" : "set");
    VNTLPptr other = VNTcloneprob(env, lp, &st);
    ASSERT_EQ(st, 0);
    std::vector<int> last(size_t(VNTgetnumcols(env, other)), 0);
    last[2] = 1;
    ASSERT_EQ(range ? VNTdelcols(env, other, 2, 2) : VNTdelsetcols(env, other, last.data()), 0);
    EXPECT_EQ(VNTgetnumindconstrs(env, other), 0);
    EXPECT_EQ(other->lpdata->gconstrs, nullptr);
    const int j0[1] = {2};
    ASSERT_EQ(VNTaddindconstr(env, other, 0, 0, 1, 1.0, 'L', j0, v, "d"), 0);
    EXPECT_EQ(VNTgetnumindconstrs(env, other), 1);
    VNTfreeprob(env, &other);
  }
  VNTfreeprob(env, &copy);
}

}  // namespace
