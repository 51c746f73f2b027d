// The column of an indicator constraint is binary. Model: max z + y with
// y <= 1 and the indicator z = 1 -> y <= 0.5. The search reads an indicator
// column as binary (it clips it to [0, 1]), so a continuous z in [0, 10]
// would be answered as 1.5 where the model as stated gives 11: such a column
// is refused where it enters and at the optimizer, with a message that
// names it. The LP reader makes an indicator column binary with a warning,
// and the answer is that of the model with z binary. Optima are checked
// against an enumeration of z.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

// max over the values z may take of z + (z = 1 ? 0.5 : 1).
double enumerated(const std::vector<double> &zs) {
  double best = -INFINITY;
  for (double z : zs) best = std::max(best, z + (z == 1 ? 0.5 : 1.0));
  return best;
}

bool mentions(const std::vector<std::string> &lines, const std::string &what) {
  for (const std::string &l : lines)
    if (l.find(what) != std::string::npos) return true;
  return false;
}

class IndColumnType : public ProbMipLpEnv {
 protected:
  // Columns z (type t, bounds [l, u]) and y in [0, 1], maximised.
  void make(char t, double l, double u) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "indtype");
    ASSERT_EQ(st, 0);
    const double obj[2] = {1, 1}, lb[2] = {l, 0}, ub[2] = {u, 1};
    const char types[3] = {t, 'C', '\0'};
    const char *names[2] = {"z", "y"};
    ASSERT_EQ(VNTnewcols(env, lp, 2, obj, lb, ub, types, const_cast<char **>(names)), 0);
    ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
  }
  int add_indicator() {
    const int y = 1;
    const double one = 1.0;
    return VNTaddindconstr(env, lp, 0, 0, 1, 0.5, 'L', &y, &one, "ind");
  }
  double optimum() {
    double obj = NAN;
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    EXPECT_EQ(VNTgetobjval(env, lp, &obj), 0);
    return obj;
  }
};

TEST_F(IndColumnType, EntryTakesOnlyColumnsThatAreBinary) {
  struct Case {
    const char *what;
    char type;
    double lb, ub;
    bool taken;
    std::vector<double> zs;  // the values z may take, taken or not
  } cases[] = {
      {"continuous in [0, 10]", 'C', 0, 10, false, {0, 10}},
      {"continuous in [0, 1]", 'C', 0, 1, false, {0, 1}},
      {"continuous fixed at 1", 'C', 1, 1, true, {1}},
      {"continuous fixed at 0", 'C', 0, 0, true, {0}},
      {"binary", 'B', 0, 1, true, {0, 1}},
      {"integer in [0, 1]", 'I', 0, 1, true, {0, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    make(c.type, c.lb, c.ub);
    errors.clear();
    const int st = add_indicator();
    if (c.taken) {
      EXPECT_EQ(st, 0);
      EXPECT_EQ(VNTgetnumindconstrs(env, lp), 1);
      EXPECT_NEAR(optimum(), enumerated(c.zs), 1e-9);
    } else {
      // Refused, naming the column; nothing was added, and the model
      // without the indicator has z at its upper bound and y at 1.
      EXPECT_EQ(st, VNTERR_BAD_CTYPE);
      EXPECT_TRUE(mentions(errors, "'z'")) << (errors.empty() ? "" : errors[0]);
      EXPECT_TRUE(mentions(errors, "continuous"));
      EXPECT_EQ(VNTgetnumindconstrs(env, lp), 0);
      EXPECT_NEAR(optimum(), c.ub + 1, 1e-9);
    }
    VNTfreeprob(env, &lp);
  }
}

// A column that becomes continuous after its indicator was added is refused
// by the optimizer, which then has no solution to give.
TEST_F(IndColumnType, OptimizerRefusesAColumnMadeContinuousLater) {
  make('B', 0, 1);
  ASSERT_EQ(add_indicator(), 0);
  EXPECT_NEAR(optimum(), 1.5, 1e-9);
  const int z = 0;
  const char lu = 'U';
  const double ten = 10;
  ASSERT_EQ(VNTchgctype(env, lp, 1, &z, "C"), 0);
  ASSERT_EQ(VNTchgbds(env, lp, 1, &z, &lu, &ten), 0);
  errors.clear();
  EXPECT_EQ(VNTmipopt(env, lp), VNTERR_BAD_CTYPE);
  EXPECT_TRUE(mentions(errors, "'z'"));
  double obj = 0;
  EXPECT_NE(VNTgetobjval(env, lp, &obj), 0);
  // Binary again, it solves.
  ASSERT_EQ(VNTchgctype(env, lp, 1, &z, "B"), 0);
  EXPECT_NEAR(optimum(), 1.5, 1e-9);
}

// The LP reader makes a continuous indicator column binary, warning about
// its upper bound: the problem read says 'B' and answers as a binary z.
TEST_F(IndColumnType, ReaderMakesTheColumnBinary) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vanto_indtype_" + std::to_string(::getpid()) + ".lp");
  {
    std::ofstream out(file);
    out << "Maximize\n obj: z + y\nSubject To\n c1: y <= 1\n ind: z = 1 -> y <= 0.5\n"
           "Bounds\n 0 <= z <= 10\nEnd\n";
  }
  int st = 0;
  lp = VNTcreateprob(env, &st, "read");
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), "LP"), 0);
  std::filesystem::remove(file);
  EXPECT_TRUE(mentions(warnings, "'z'"));
  int z = -1;
  ASSERT_EQ(VNTgetcolindex(env, lp, "z", &z), 0);
  char t = '?';
  ASSERT_EQ(VNTgetctype(env, lp, &t, z, z), 0);
  EXPECT_EQ(t, 'B');
  EXPECT_NEAR(optimum(), enumerated({0, 1}), 1e-9);
}

}  // namespace
