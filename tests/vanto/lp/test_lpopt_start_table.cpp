// Warm starts on netlib instances, for VNTprimopt and VNTdualopt: from the
// optimal basis of a cold solve, from that basis with some basic columns
// taken out or put in (the advanced-basis builder completes or trims it),
// from start values alone (the superbasis builders) and from the basis
// written to a file and read back. Every start ends at the recorded optimum,
// the optimal basis restarts in (almost) no iterations and, for the primal
// simplex, a disturbed basis takes fewer iterations than the cold solve.
// One line per instance and method lists the iteration counts. The dual
// runs of pilot and greenbea (several seconds each) run only with
// VANTO_NETLIB_ALL set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

const char *const k_instances[] = {"afiro", "sc205", "25fv47", "degen3", "pilot", "greenbea"};

struct start_case {
  std::string name;
  std::string file;
  double optimum;
  bool primal;
};

std::vector<start_case> start_cases() {
  std::vector<start_case> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  const std::vector<optimal_row> rows = read_optimal_tsv(dir);
  for (const char *name : k_instances)
    for (const optimal_row &r : rows)
      if (r.set == "netlib" && r.name == name)
        for (bool primal : {true, false}) {
          const bool slow = !primal && (r.name == "pilot" || r.name == "greenbea");
          if (!slow || std::getenv("VANTO_NETLIB_ALL")) out.push_back({r.name, r.file, r.optimum(), primal});
        }
  return out;
}

// The solution of a cold solve: statuses and values to start from.
struct cold_result {
  int iterations = 0;
  std::vector<int> cstat, rstat;
  std::vector<double> x, slack, pi, dj;
};

class StartTableNetlib : public ::testing::TestWithParam<start_case> {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  }
  void TearDown() override { VNTcloseVANTO(&env); }

  VNTLPptr read() {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, GetParam().name.c_str());
    EXPECT_EQ(st, 0);
    const std::string path = (std::filesystem::path(vanto_data_dir()) / GetParam().file).string();
    EXPECT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
    return lp;
  }

  // Optimizes with the method under test and checks the optimum; the
  // iteration count, or -1 when the run failed.
  int solve_and_check(VNTLPptr lp, const char *how) {
    SCOPED_TRACE(how);
    const int st = GetParam().primal ? VNTprimopt(env, lp) : VNTdualopt(env, lp);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &obj), 0);
    const double opt = GetParam().optimum;
    EXPECT_NEAR(obj, opt, 1e-6 * std::max(1.0, std::fabs(opt)));
    return st ? -1 : VNTgetitcnt(env, lp);
  }

  VNTENVptr env = nullptr;
};

TEST_P(StartTableNetlib, WarmStartsEndAtTheOptimum) {
  const start_case &c = GetParam();
  cold_result cold;
  VNTLPptr lp = read();
  ASSERT_NE(lp, nullptr);
  const int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
  cold.iterations = solve_and_check(lp, "cold");
  cold.cstat.resize(size_t(n));
  cold.rstat.resize(size_t(m));
  cold.x.resize(size_t(n));
  cold.dj.resize(size_t(n));
  cold.slack.resize(size_t(m));
  cold.pi.resize(size_t(m));
  ASSERT_EQ(VNTgetbase(env, lp, cold.cstat.data(), cold.rstat.data()), 0);
  ASSERT_EQ(VNTgetx(env, lp, cold.x.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetdj(env, lp, cold.dj.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetslack(env, lp, cold.slack.data(), 0, m - 1), 0);
  ASSERT_EQ(VNTgetpi(env, lp, cold.pi.data(), 0, m - 1), 0);
  // The process id keeps runs of other checkouts from sharing the file.
  const std::string basfile = (std::filesystem::temp_directory_path() /
                               ("vanto_start_" + std::to_string(getpid()) + "_" + c.name +
                                (c.primal ? "_p.bas" : "_d.bas")))
                                  .string();
  ASSERT_EQ(VNTmbasewrite(env, lp, basfile.c_str()), 0);
  VNTfreeprob(env, &lp);

  // k basic columns out, k nonbasic (not fixed) columns in, spread over the
  // columns.
  const int k = std::max(1, std::min(10, m / 20));
  std::vector<int> basic, nonbasic;
  for (int j = 0; j < n; ++j) (cold.cstat[size_t(j)] == VNT_BASIC ? basic : nonbasic).push_back(j);
  auto spread = [k](const std::vector<int> &from) {
    std::vector<int> pick;
    for (int t = 0; t < k && !from.empty(); ++t) pick.push_back(from[size_t(t) * from.size() / size_t(k)]);
    return pick;
  };
  std::vector<int> trimmed = cold.cstat, extended = cold.cstat;
  for (int j : spread(basic)) trimmed[size_t(j)] = VNT_AT_LOWER;
  for (int j : spread(nonbasic)) extended[size_t(j)] = VNT_BASIC;

  struct row {
    const char *name;
    int iterations;
  };
  std::vector<row> table;
  auto run = [&](const char *name, auto &&install) {
    VNTLPptr w = read();
    ASSERT_NE(w, nullptr);
    install(w);
    table.push_back({name, solve_and_check(w, name)});
    VNTfreeprob(env, &w);
  };
  run("optimal basis", [&](VNTLPptr w) { ASSERT_EQ(VNTcopybase(env, w, cold.cstat.data(), cold.rstat.data()), 0); });
  run("trimmed", [&](VNTLPptr w) { ASSERT_EQ(VNTcopybase(env, w, trimmed.data(), cold.rstat.data()), 0); });
  run("extended", [&](VNTLPptr w) { ASSERT_EQ(VNTcopybase(env, w, extended.data(), cold.rstat.data()), 0); });
  run("values only", [&](VNTLPptr w) {
    if (c.primal) {
      ASSERT_EQ(VNTcopystart(env, w, nullptr, nullptr, cold.x.data(), cold.slack.data(), nullptr, nullptr), 0);
    } else {
      ASSERT_EQ(VNTcopystart(env, w, nullptr, nullptr, nullptr, nullptr, cold.dj.data(), cold.pi.data()), 0);
    }
  });
  run("read back", [&](VNTLPptr w) { ASSERT_EQ(VNTreadcopybase(env, w, basfile.c_str()), 0); });
  std::error_code ec;
  std::filesystem::remove(basfile, ec);

  ASSERT_EQ(table.size(), 5u);
  EXPECT_LE(table[0].iterations, 2) << "optimal basis";
  EXPECT_LE(table[4].iterations, 2) << "read back";
  if (c.primal) {
    // The primal simplex keeps the primal feasibility of most of the basis.
    // The dual simplex starts a disturbed basis from a large dual
    // infeasibility and may take longer than cold (the counts are listed).
    EXPECT_LT(table[1].iterations, cold.iterations) << "trimmed";
    EXPECT_LT(table[2].iterations, cold.iterations) << "extended";
  }
  std::string line = "start table " + c.name + (c.primal ? " primal" : " dual") + ": cold " +
                     std::to_string(cold.iterations);
  for (const row &r : table) line += std::string(", ") + r.name + " " + std::to_string(r.iterations);
  std::printf("%s\n", line.c_str());
}

INSTANTIATE_TEST_SUITE_P(Instances, StartTableNetlib, ::testing::ValuesIn(start_cases()),
                         [](const ::testing::TestParamInfo<start_case> &info) {
                           std::string n = info.param.name + (info.param.primal ? "_primal" : "_dual");
                           std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum((unsigned char)ch); }, '_');
                           return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StartTableNetlib);

}  // namespace
