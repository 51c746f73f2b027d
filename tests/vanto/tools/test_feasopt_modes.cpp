// FeasOpt's six modes with every row and every finite bound relaxable at
// preference 1, against an elastic model built by the test from the model
// file's own text: phase one (modes 0, 2, 4: the sum, the number, the sum
// of squares of the relaxations) and phase two (modes 1, 3: the own
// objective among the cheapest relaxations, an LP and a MIP; mode 5: the
// point's relaxation is the cheapest and its objective no worse than that of
// the phase-one point), on a small LP and on galenet.
// The counting modes add rows for the bound relaxations beside the
// caller's rows; they once failed on them with 1207.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "feasopt_test_util.h"
#include "mps_text_model.h"
#include "test_data_dir.h"

namespace {

using namespace feasopt_test;
constexpr double kInf = mps_text::kInf;

// The elastic model of m: the columns free, one relaxation column per side
// of every row and per finite bound, and the measure of the mode over the
// relaxation columns (mode 2, 3: a binary per relaxation column that must
// be 1 where it is positive). With `second` (modes 1 and 3), the measure
// held at `best` and the own objective minimized instead.
double elastic(VNTENVptr env, const mps_text::model &m, int mode, bool second, double best) {
  int st = 0;
  VNTLPptr e = VNTcreateprob(env, &st, "elastic");
  EXPECT_EQ(st, 0);
  const int n = int(m.colname.size()), rows = int(m.rows.size());
  std::vector<double> zero(sz(n), 0.0), lo(sz(n), -kInf), hi(sz(n), kInf);
  EXPECT_EQ(VNTnewcols(env, e, n, second ? m.obj.data() : zero.data(), lo.data(), hi.data(), nullptr, nullptr), 0);
  std::vector<int> relax;  // the relaxation columns
  auto add_relax = [&]() {
    const double o = 0, l = 0, u = kInf;
    EXPECT_EQ(VNTnewcols(env, e, 1, &o, &l, &u, nullptr, nullptr), 0);
    relax.push_back(VNTgetnumcols(env, e) - 1);
    return relax.back();
  };
  auto add_row = [&](std::vector<int> ind, std::vector<double> val, char sense, double rhs) {
    const int beg = 0;
    EXPECT_EQ(VNTaddrows(env, e, 0, 1, int(ind.size()), &rhs, &sense, &beg, ind.data(), val.data(), nullptr, nullptr),
              0);
  };
  for (int i = 0; i < rows; ++i) {
    std::vector<int> ind;
    std::vector<double> val;
    for (const auto &t : m.rows[sz(i)]) ind.push_back(t.first), val.push_back(t.second);
    const double l = m.lo[sz(i)], h = m.hi[sz(i)];
    if (l == h) {
      ind.push_back(add_relax()), val.push_back(1.0);
      ind.push_back(add_relax()), val.push_back(-1.0);
      add_row(ind, val, 'E', l);
      continue;
    }
    if (h < kInf) {
      std::vector<int> i2 = ind;
      std::vector<double> v2 = val;
      i2.push_back(add_relax()), v2.push_back(-1.0);
      add_row(i2, v2, 'L', h);
    }
    if (l > -kInf) {
      ind.push_back(add_relax()), val.push_back(1.0);
      add_row(ind, val, 'G', l);
    }
  }
  for (int j = 0; j < n; ++j) {
    if (m.lb[sz(j)] > -kInf) add_row({j, add_relax()}, {1.0, 1.0}, 'G', m.lb[sz(j)]);
    if (m.ub[sz(j)] < kInf) add_row({j, add_relax()}, {1.0, -1.0}, 'L', m.ub[sz(j)]);
  }
  // The measure: its columns (the relaxations, or their binaries) and
  // their weights.
  std::vector<int> mcols = relax;
  if (mode == 2 || mode == 3) {
    mcols.clear();
    for (int r : relax) {
      const double o = 0, l = 0, u = 1;
      const char t = 'B';
      EXPECT_EQ(VNTnewcols(env, e, 1, &o, &l, &u, &t, nullptr), 0);
      const int b = VNTgetnumcols(env, e) - 1;
      mcols.push_back(b);
      add_row({r, b}, {1.0, -1e4}, 'L', 0.0);  // r > 0 only with b = 1
    }
  }
  std::vector<double> ones(mcols.size(), 1.0);
  if (!second) {
    if (mode == 4) {
      // 1/2 x'Qx with Q = 2 I over the relaxations: their sum of squares.
      std::vector<double> q(sz(VNTgetnumcols(env, e)), 0.0);
      for (int r : mcols) q[sz(r)] = 2.0;
      EXPECT_EQ(VNTcopyqpsep(env, e, q.data()), 0);
    } else {
      EXPECT_EQ(VNTchgobj(env, e, int(mcols.size()), mcols.data(), ones.data()), 0);
    }
  } else {
    add_row(mcols, ones, 'L', mode == 3 ? std::floor(best + 0.5) : best * (1 + 1e-9) + 1e-9);
  }
  const int type = VNTgetprobtype(env, e);
  if (type == VNTPROB_MILP || type == VNTPROB_MIQP) {
    EXPECT_EQ(VNTmipopt(env, e), 0);
  } else if (type == VNTPROB_QP) {
    EXPECT_EQ(VNTqpopt(env, e), 0);
  } else {
    EXPECT_EQ(VNTlpopt(env, e), 0);
  }
  double z = NAN;
  EXPECT_EQ(VNTgetobjval(env, e, &z), 0);
  VNTfreeprob(env, &e);
  return z;
}

// The measure of mode `mode` at x, from the model: the violations of the
// rows and the bounds are the least relaxations that make x feasible.
double measure_at(const mps_text::model &m, const std::vector<double> &x, int mode) {
  std::vector<double> v;
  for (size_t i = 0; i < m.rows.size(); ++i) {
    const double a = mps_text::activity(m, i, x);
    v.push_back(std::max(0.0, std::max(a - m.hi[i], m.lo[i] - a)));
  }
  for (size_t j = 0; j < x.size(); ++j) v.push_back(std::max(0.0, std::max(x[j] - m.ub[j], m.lb[j] - x[j])));
  double s = 0;
  for (double r : v) s += mode == 2 || mode == 3 ? (r > 1e-6 ? 1.0 : 0.0) : mode >= 4 ? r * r : r;
  return s;
}

void check_modes(VNTENVptr env, const std::string &file) {
  const mps_text::model m = mps_text::read(file);
  ASSERT_TRUE(m.ok) << file;
  double squares_own = NAN;  // the own objective at the point of mode 4
  for (int mode = 0; mode < 6; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, "p");
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    const int n = VNTgetnumcols(env, lp), rows = VNTgetnumrows(env, lp);
    const std::string text = lp_text(env, lp, ::testing::TempDir() + "feasopt_modes.lp");
    std::vector<double> rowpref(sz(rows), 1.0), bndpref(sz(n), 1.0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, mode), 0);
    ASSERT_EQ(VNTfeasopt(env, lp, rowpref.data(), nullptr, bndpref.data(), bndpref.data()), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FEASIBLE_RELAXED_SUM + mode);
    EXPECT_EQ(lp_text(env, lp, ::testing::TempDir() + "feasopt_modes.lp"), text);
    double obj = NAN;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    const std::vector<double> x = get_x(env, lp);
    const int first = mode - mode % 2;
    const double best = elastic(env, m, first, false, 0.0);
    EXPECT_NEAR(measure_at(m, x, mode), best, 1e-6 * (1 + std::fabs(best)));
    if (mode % 2 == 0) {
      EXPECT_NEAR(obj, best, 1e-6 * (1 + std::fabs(best)));
      if (mode == 4) squares_own = mps_text::objective(m, x);
    } else {
      EXPECT_NEAR(obj, mps_text::objective(m, x), 1e-6 * (1 + std::fabs(obj)));
      if (mode == 5) {
        EXPECT_LE(obj, squares_own + 1e-6 * (1 + std::fabs(squares_own)));
      } else {
        const double own = elastic(env, m, first, true, best);
        EXPECT_NEAR(obj, own, 1e-5 * (1 + std::fabs(own)));
      }
    }
    VNTfreeprob(env, &lp);
  }
}

class FeasoptModes : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override { VNTcloseVANTO(&env); }
  VNTENVptr env = nullptr;
};

// x + y >= 4 and x - y >= 3 with x, y in [0, 1], min x + y: rows and bounds
// must move.
TEST_F(FeasoptModes, TwoByTwoLp) {
  const std::string file = ::testing::TempDir() + "feasopt_2x2_" + std::to_string(::getpid()) + ".mps";
  {
    std::FILE *f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "NAME TWO\nROWS\n N obj\n G r1\n G r2\nCOLUMNS\n x obj 1 r1 1\n x r2 1\n y obj 1 r1 1\n y r2 -1\n"
        "RHS\n rhs r1 4 r2 3\nBOUNDS\n UP bnd x 1\n UP bnd y 1\nENDATA\n",
        f);
    std::fclose(f);
  }
  check_modes(env, file);
  std::remove(file.c_str());
}

TEST_F(FeasoptModes, Galenet) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "netlib-infeas data not found (VANTO_DATA_DIR)";
  check_modes(env, dir + "/netlib-infeas/galenet.mps");
}

}  // namespace
