// The Maros-Meszaros set through VNThybbaropt with primal and with dual
// crossover: the QP barrier, then the QP crossover and the QP simplex from
// its point, end with status 1, a basis that VNTgetbase returns and whose basic columns
// have zero reduced costs and whose nonbasic ones sit at a bound (or at
// zero when free), no fixed column basic, the published objective, and a
// solution that passes the independent KKT check. VALUES (not convex) is
// refused with 5002. The crossover counts and iterations per instance are
// printed for the benchmark notes.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "optimal_tsv.h"
#include "qp_kkt_check.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// One test instance: the same problem appears twice, once for each crossover method, so a failure
// points to the problem and the method together.
struct cross_case {
  optimal_row row;
  char method;  // 'p' primal or 'd' dual crossover
};
// googletest finds this overload by argument-dependent lookup and uses it to show the parameter in
// its messages. Without it the struct would be printed as raw bytes.
void PrintTo(const cross_case &c, std::ostream *os) { *os << c.row.name << " method " << c.method; }

// Runs while the tests are being registered, before any test body. With no data directory it
// returns an empty list, so no instance is created.
std::vector<cross_case> rows() {
  std::vector<cross_case> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "qp")
      for (char m : {'p', 'd'}) out.push_back({r, m});
  return out;
}

// Test names may hold only letters, digits and underscores, and must be unique within the suite.
// The method suffix separates the two instances of a problem: a name "ab-1" with method 'p'
// becomes "ab_1_p".
std::string test_name(const cross_case &c) {
  std::string n = c.row.name + "_" + c.method;
  for (char &ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

class QpCrossoverData : public ::testing::TestWithParam<cross_case> {};

TEST_P(QpCrossoverData, BarrierAndCrossoverGiveAnOptimalBasis) {
  const optimal_row &c = GetParam().row;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "QP data set not found (VANTO_DATA_DIR or ../shared/data)";
  const std::string path = dir + "/" + c.file;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  VNTLPptr lp = VNTcreateprob(env, &st, "qp");
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  // The return code is kept, not asserted here, because one problem of the set is expected to
  // fail.
  const int rc = VNThybbaropt(env, lp, GetParam().method);
  if (c.name == "values") {
    EXPECT_EQ(rc, VNTERR_Q_NOT_POS_DEF);
  } else {
    ASSERT_EQ(rc, 0);
    const int stat = VNTgetstat(env, lp);
    EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
    if (stat == VNT_STAT_OPTIMAL) {
      double obj = 0;
      VNTgetobjval(env, lp, &obj);
      obj += mps_objective_constant(path);
      const double ref = c.optimum();
      // The relative error is divided by at least 1: a reference of 2000 allows a difference of
      // 2e-3, while a reference of 0.01 is compared with 1e-6 absolute.
      const double err = optimal_absolute(c.name) ? std::fabs(obj - ref)
                                                  : std::fabs(obj - ref) / std::fmax(1.0, std::fabs(ref));
      EXPECT_LE(err, 1e-6) << "objective " << obj << " reference " << ref;
      const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
      // The extra element keeps data() pointing at real storage even when there are no rows or
      // columns.
      std::vector<int> cs(size_t(n) + 1), rs(size_t(m) + 1);
      ASSERT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
      std::vector<double> x(size_t(n) + 1), dj(size_t(n) + 1), lb(size_t(n) + 1), ub(size_t(n) + 1);
      VNTgetx(env, lp, x.data(), 0, n - 1);
      VNTgetdj(env, lp, dj.data(), 0, n - 1);
      VNTgetlb(env, lp, lb.data(), 0, n - 1);
      VNTgetub(env, lp, ub.data(), 0, n - 1);
      double worst = 0;
      int fixed_basic = 0;
      for (int j = 0; j < n; ++j) {
        if (lb[size_t(j)] == ub[size_t(j)] && cs[size_t(j)] == VNT_BASIC) ++fixed_basic;
        // Scaling by 1 + |x| loosens the test for large values: at x = 99 a reduced cost of 5e-5
        // counts as 5e-7 and passes the 1e-6 limit.
        const double scale = 1 + std::fabs(x[size_t(j)]);
        if (cs[size_t(j)] == VNT_BASIC)
          worst = std::fmax(worst, std::fabs(dj[size_t(j)]) / scale);
        else if (cs[size_t(j)] == VNT_AT_LOWER)
          worst = std::fmax(worst, std::fabs(x[size_t(j)] - lb[size_t(j)]) / scale);
        else if (cs[size_t(j)] == VNT_AT_UPPER)
          worst = std::fmax(worst, std::fabs(x[size_t(j)] - ub[size_t(j)]) / scale);
      }
      EXPECT_LE(worst, 1e-6) << "basis not complementary";
      EXPECT_EQ(fixed_basic, 0) << "fixed columns in the basis";
      const qp_kkt_report k = qp_kkt_check(env, lp);
      EXPECT_LE(k.primal, 1e-6);
      EXPECT_LE(k.bounds, 1e-6);
      EXPECT_LE(k.station, 1e-6);
    }
    // Printed for a non-optimal status too, since the status check above does not end the test.
    // Both pairs of counts are primal + dual.
    std::printf("%s %c: status %d, barrier iterations %d, pushes %d + %d, exchanges %d + %d, QP simplex iterations %d\n",
                c.name.c_str(), GetParam().method, stat, VNTgetbaritcnt(env, lp), VNTgetcrossppushcnt(env, lp),
                VNTgetcrossdpushcnt(env, lp), VNTgetcrosspexchcnt(env, lp), VNTgetcrossdexchcnt(env, lp),
                VNTgetitcnt(env, lp));
  }
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

INSTANTIATE_TEST_SUITE_P(MarosMeszaros, QpCrossoverData, ::testing::ValuesIn(rows()),
                         [](const auto &i) { return test_name(i.param); });
// When rows() is empty the suite has no instances, which googletest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(QpCrossoverData);

struct callback_count {
  int calls = 0;
};

// Calls from other phases, such as the barrier, are not counted. Returning 0 lets the solve go on.
int count_calls(VNTCENVptr, void *, int wherefrom, void *h) {
  if (wherefrom == VNT_CALLBACK_PRIMAL_CROSSOVER) ++static_cast<callback_count *>(h)->calls;
  return 0;
}

// The log arrives in pieces, so they are joined before a search for a whole line.
void append_output(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }

// The callback under PRIMAL_CROSSOVER comes about once per 100 superbasics.
TEST(QpCrossoverCallbackData, CalledAboutEveryHundredSuperbasics) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "QP data set not found (VANTO_DATA_DIR or ../shared/data)";
  const std::string path = dir + "/qp/cvxqp2_m.qps";
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  std::string out;
  VNTaddfuncdest(env, env->resch, &out, append_output);
  VNTLPptr lp = VNTcreateprob(env, &st, "qp");
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  callback_count cc;
  VNTsetlpcallbackfunc(env, count_calls, &cc);
  ASSERT_EQ(VNThybbaropt(env, lp, 'p'), 0);
  VNTsetlpcallbackfunc(env, nullptr, nullptr);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  const size_t p = out.find("  Primal and Dual:  Fixing ");
  ASSERT_NE(p, std::string::npos) << out;
  // atoll stops at the first character after the number, so the rest of the log line does not
  // matter.
  const long long fixing = std::atoll(out.c_str() + p + std::strlen("  Primal and Dual:  Fixing "));
  EXPECT_GE(cc.calls, int(fixing / 100));
  // The divisions are integer ones: with 1250 to fix, between 12 and 12 + 3 + 6 = 21 calls pass;
  // with 80, between 0 and 3.
  EXPECT_LE(cc.calls, int(fixing / 100) + 3 + int(fixing / 100) / 2);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

}  // namespace
