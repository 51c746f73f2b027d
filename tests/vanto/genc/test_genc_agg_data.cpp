// VNTEaggregatevars over all columns of the Maros-Meszaros QPs that have
// equality rows: the aggregated QP solved by VNTqpopt has the optimum of the
// original within 1e-6 relative, and its solution carried back by
// VNTuncrushx is feasible on the model as read from the file. Only free
// columns can be eliminated through rows, so most instances (columns with
// bounds) keep their rows; dpklo1, genhs28, hs51, hs52, qpcstair and qstair
// lose some or all. Files up to
// 300 kB by default; VANTO_QP_ALL=1 runs all.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "genc_agg_eval.h"
#include "optimal_tsv.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

std::vector<optimal_row> cases() {
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  const char *all = std::getenv("VANTO_QP_ALL");
  const bool every = all && std::string(all) == "1";
  for (const optimal_row &r : read_optimal_tsv(dir)) {
    if (r.set != "qp" || r.name == "values") continue;
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::path(dir) / r.file, ec);
    if (ec || (!every && size > 300000)) continue;
    out.push_back(r);
  }
  return out;
}

std::string test_name(const optimal_row &r) {
  std::string n = r.name;
  for (char &ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

class AggMarosMeszaros : public ::testing::TestWithParam<optimal_row> {};

TEST_P(AggMarosMeszaros, AggregatedOptimumAndUncrushedPoint) {
  const optimal_row &r = GetParam();
  const std::string path = vanto_data_dir() + "/" + r.file;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  VNTLPptr orig = VNTcreateprob(env, &st, "orig");
  VNTLPptr file = VNTcreateprob(env, &st, "file");
  VNTLPptr lp = VNTcreateprob(env, &st, "agg");
  ASSERT_EQ(VNTreadcopyprob(env, orig, path.c_str(), nullptr), 0);
  ASSERT_EQ(VNTreadcopyprob(env, file, path.c_str(), nullptr), 0);
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  const int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
  std::string sense(size_t(m), ' ');
  if (m > 0) VNTgetsense(env, lp, sense.data(), 0, m - 1);
  if (sense.find('E') == std::string::npos) {
    VNTfreeprob(env, &lp);
    VNTfreeprob(env, &file);
    VNTfreeprob(env, &orig);
    VNTcloseVANTO(&env);
    GTEST_SKIP() << r.name << " has no equality row";
  }
  ASSERT_EQ(VNTqpopt(env, orig), 0);
  const int ostat = VNTgetstat(env, orig);
  double oobj = 0;
  VNTgetobjval(env, orig, &oobj);
  ASSERT_EQ(VNTEaggregatevars(env, lp, 0, n, nullptr), 0);
  const int na = VNTgetnumcols(env, lp), ma = VNTgetnumrows(env, lp);
  ASSERT_EQ(VNTqpopt(env, lp), 0);
  const int astat = VNTgetstat(env, lp);
  std::printf("%s: %d rows -> %d, status %d / %d\n", r.name.c_str(), m, ma, ostat, astat);
  if (ostat == VNT_STAT_OPTIMAL) {
    ASSERT_EQ(astat, VNT_STAT_OPTIMAL);
    double aobj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &aobj), 0);
    EXPECT_LE(std::fabs(aobj - oobj) / std::fmax(1.0, std::fabs(oobj)), 1e-6) << aobj << " vs " << oobj;
    std::vector<double> z(static_cast<size_t>(na)), x(static_cast<size_t>(na));
    ASSERT_EQ(VNTgetx(env, lp, z.data(), 0, na - 1), 0);
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), z.data()), 0);
    x.resize(size_t(n));
    // Feasible on the file: within 1e-6, or within ten times the violation
    // of the original model's own solution where the solver ends less
    // accurately (qforplan).
    std::vector<double> xo(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, orig, xo.data(), 0, n - 1), 0);
    const double own = evaluate(env, file, xo).worst;
    const evaluation e = evaluate(env, file, x, std::fmax(1e-6, 10 * own));
    EXPECT_TRUE(e.feasible) << "largest relative violation " << e.worst << ", original solution " << own;
    EXPECT_LE(std::fabs(e.obj - oobj) / std::fmax(1.0, std::fabs(oobj)), 1e-6) << e.obj << " vs " << oobj;
  }
  VNTfreeprob(env, &lp);
  VNTfreeprob(env, &file);
  VNTfreeprob(env, &orig);
  VNTcloseVANTO(&env);
}

INSTANTIATE_TEST_SUITE_P(MarosMeszaros, AggMarosMeszaros, ::testing::ValuesIn(cases()),
                         [](const auto &i) { return test_name(i.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AggMarosMeszaros);

}  // namespace

namespace {

// Netlib LPs with free columns, every column offered to VNTEaggregatevars:
// the aggregated LP solved by VNTlpopt reaches the published optimum, and
// the duals of the rows it keeps are those of the same rows in the LP as
// read (a free column substituted away leaves them as they were).
class AggNetlibDuals : public ::testing::TestWithParam<const char *> {};

TEST_P(AggNetlibDuals, KeptRowsKeepTheirDuals) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "netlib data set not found (set VANTO_DATA_DIR)";
  const std::string name = GetParam();
  double published = 0;
  bool listed = false;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "netlib" && r.name == name && r.known()) published = r.optimum(), listed = true;
  if (!listed) GTEST_SKIP() << name << " has no published optimum";
  const std::string path = dir + "/netlib/" + name + ".mps";
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  VNTLPptr orig = VNTcreateprob(env, &st, "orig");
  VNTLPptr lp = VNTcreateprob(env, &st, "agg");
  ASSERT_EQ(VNTreadcopyprob(env, orig, path.c_str(), nullptr), 0);
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  const int m = VNTgetnumrows(env, orig), n = VNTgetnumcols(env, orig);
  ASSERT_EQ(VNTEaggregatevars(env, lp, 0, n, nullptr), 0);
  const int ma = VNTgetnumrows(env, lp);
  EXPECT_LT(ma, m) << "no row served as a pivot row";
  for (VNTLPptr p : {orig, lp}) {
    ASSERT_EQ(VNTlpopt(env, p), 0);
    ASSERT_EQ(VNTgetstat(env, p), VNT_STAT_OPTIMAL);
  }
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_LE(std::fabs(z - published) / std::fmax(1.0, std::fabs(published)), 1e-6) << z << " vs " << published;
  std::vector<double> po(static_cast<size_t>(m)), pa(static_cast<size_t>(ma));
  ASSERT_EQ(VNTgetpi(env, orig, po.data(), 0, m - 1), 0);
  ASSERT_EQ(VNTgetpi(env, lp, pa.data(), 0, ma - 1), 0);
  double scale = 1;
  for (const double v : po) scale = std::fmax(scale, std::fabs(v));
  int differ = 0;
  for (int i = 0; i < ma; ++i) {
    char buf[256];
    char *nm = nullptr;
    int surplus = 0, io = -1;
    ASSERT_EQ(VNTgetrowname(env, lp, &nm, buf, sizeof buf, &surplus, i, i), 0);
    ASSERT_EQ(VNTgetrowindex(env, orig, nm, &io), 0) << nm;
    if (std::fabs(pa[size_t(i)] - po[size_t(io)]) > 1e-6 * scale) {
      if (++differ <= 5) ADD_FAILURE() << nm << ": " << pa[size_t(i)] << " vs " << po[size_t(io)];
    }
  }
  std::printf("%s: %d rows -> %d, %d duals differ\n", name.c_str(), m, ma, differ);
  VNTfreeprob(env, &lp);
  VNTfreeprob(env, &orig);
  VNTcloseVANTO(&env);
}

INSTANTIATE_TEST_SUITE_P(Netlib, AggNetlibDuals, ::testing::Values("vtpbase", "capri", "stair"));

}  // namespace
