// Basis files of long runs: the periodic basis file written every given
// number of iterations (hidden parameter 1004), the recovery file after a
// run failed for memory, and the restart file loaded by the optimizers under
// hidden parameter 1041. The file name comes from the problem name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "dualopt_testutil.h"
#include "base/mem.h"
#include "simplex/spx_savebasis.h"

namespace {

constexpr int PARAM_BASINTERVAL = 1004;
constexpr int PARAM_XXXIND = 1041;

int count_of(const std::string &s, const std::string &what) {
  int c = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++c;
  return c;
}

TEST(BasisFileName, CompressionSuffixAndExtensionAreTakenOff) {
  struct row {
    const char *name, *stem;
  };
  const row rows[] = {{"model.lp", "model"},       {"model.lp.gz", "model"}, {"model.lp.GZ", "model"},
                      {"model.gz", "model"},       {"model", "model"},       {"model.mps.bz2", "model"},
                      {"model.lp.Z", "model"},     {"dir.d/model", "dir.d/model"}, {".lp", ""},
                      {".gz", ""},                 {"a\\b.c\\model.sav", "a\\b.c\\model"}};
  for (const row &r : rows) {
    char out[SPX_BASIS_NAME_MAX + 1];
    spx_strip_compression_suffix(out, r.name);
    EXPECT_STREQ(out, r.stem) << r.name;
  }
  // A name beyond the limit is cut.
  const std::string longname(2000, 'a');
  char out[SPX_BASIS_NAME_MAX + 1];
  spx_strip_compression_suffix(out, longname.c_str());
  EXPECT_EQ(std::string(out).size(), size_t(SPX_BASIS_NAME_MAX));
}

// A transportation problem of k sources and k sinks: enough iterations for
// a few periodic files.
dense_lp transport(const std::string &name, int k) {
  dense_lp p;
  p.name = name;
  const int n = k * k;
  p.obj.resize(size_t(n));
  p.lb.assign(size_t(n), 0.0);
  p.ub.assign(size_t(n), INF);
  p.a.assign(size_t(2 * k), std::vector<double>(size_t(n), 0.0));
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) {
      const int c = i * k + j;
      p.obj[size_t(c)] = double((i * 7 + j * 3) % 11 + 1);
      p.a[size_t(i)][size_t(c)] = 1;
      p.a[size_t(k + j)][size_t(c)] = 1;
    }
  for (int i = 0; i < k; ++i) {
    p.rhs.push_back(10.0 + i);
    p.sense += 'L';
  }
  for (int j = 0; j < k; ++j) {
    p.rhs.push_back(8.0 + j);
    p.sense += 'G';
  }
  return p;
}

class BasisFiles : public LpOptTest {
 protected:
  void SetUp() override {
    LpOptTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("vanto_basfiles_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    LpOptTest::TearDown();
  }
  int solve(bool primal) { return primal ? VNTprimopt(env, lp) : VNTdualopt(env, lp); }
  std::filesystem::path dir;
};

TEST_F(BasisFiles, PeriodicFileReadsBackAndRestartsTheRun) {
  for (bool primal : {true, false}) {
    SCOPED_TRACE(primal ? "primal" : "dual");
    const std::string name = (dir / (primal ? "tp.lp.gz" : "td.lp")).string();
    const std::string file = (dir / (primal ? "tp.xxx" : "td.xxx")).string();
    const dense_lp p = transport(name, 6);
    reload(p, -1);
    ASSERT_EQ(VNTsetlongparam(env, PARAM_BASINTERVAL, 2), 0);
    results.clear();
    ASSERT_EQ(solve(primal), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    const int cold = VNTgetitcnt(env, lp);
    ASSERT_GE(cold, 2);
    EXPECT_EQ(count_of(results, "Basis written to file '" + file + "'.\n"), cold / 2) << results;
    ASSERT_TRUE(std::filesystem::exists(file));
    ASSERT_EQ(VNTsetlongparam(env, PARAM_BASINTERVAL, 9223372036800000000LL), 0);

    // The last periodic file, read back as a basis, starts the run again.
    reload(p, -1);
    ASSERT_EQ(VNTreadcopybase(env, lp, file.c_str()), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
    ASSERT_EQ(solve(primal), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    EXPECT_LE(VNTgetitcnt(env, lp), cold - 2 * (cold / 2) + 1);

    // With hidden parameter 1041 the optimizer loads it by itself.
    reload(p, -1);
    ASSERT_EQ(VNTsetintparam(env, PARAM_XXXIND, 1), 0);
    results.clear();
    ASSERT_EQ(solve(primal), 0);
    EXPECT_NE(results.find("Load of restart from file succeeded.\n"), std::string::npos) << results;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    EXPECT_LE(VNTgetitcnt(env, lp), cold - 2 * (cold / 2) + 1);
    ASSERT_EQ(VNTsetintparam(env, PARAM_XXXIND, 0), 0);
  }
}

// With presolve, the periodic files come from the run of the presolved
// problem (which has the user's name); under hidden parameter 1041 the
// restart file starts the presolved problem of the next call.
TEST_F(BasisFiles, RestartFileStartsThePresolvedProblem) {
  for (bool primal : {true, false}) {
    SCOPED_TRACE(primal ? "primal" : "dual");
    const std::string name = (dir / (primal ? "pp.lp" : "pd.lp")).string();
    dense_lp p = transport(name, 6);
    // A singleton row that presolve turns into a bound.
    p.a.push_back(std::vector<double>(p.obj.size(), 0.0));
    p.a.back()[0] = 2;
    p.rhs.push_back(6);
    p.sense += 'L';
    reload(p, -1);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
    ASSERT_EQ(VNTsetlongparam(env, PARAM_BASINTERVAL, 2), 0);
    results.clear();
    ASSERT_EQ(solve(primal), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double cold_obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &cold_obj), 0);
    const int cold = VNTgetitcnt(env, lp);
    ASSERT_GE(cold, 4);
    ASSERT_NE(results.find("Reduced LP has"), std::string::npos) << results;
    ASSERT_TRUE(std::filesystem::exists(dir / (primal ? "pp.xxx" : "pd.xxx")));
    ASSERT_EQ(VNTsetlongparam(env, PARAM_BASINTERVAL, 9223372036800000000LL), 0);

    reload(p, -1);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, PARAM_XXXIND, 1), 0);
    results.clear();
    ASSERT_EQ(solve(primal), 0);
    ASSERT_EQ(VNTsetintparam(env, PARAM_XXXIND, 0), 0);
    EXPECT_EQ(count_of(results, "Load of restart from file succeeded.\n"), 1) << results;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, cold_obj, 1e-9 * (1 + std::fabs(cold_obj)));
    EXPECT_LE(VNTgetitcnt(env, lp), cold - 2 * (cold / 2) + 1);
  }
}

TEST_F(BasisFiles, MissingRestartFileAndUnwritableFileLeaveTheSolveAlone) {
  // No restart file: the load fails with its line and the run starts cold.
  const dense_lp p = transport((dir / "none.lp").string(), 4);
  reload(p, -1);
  ASSERT_EQ(VNTsetintparam(env, PARAM_XXXIND, 1), 0);
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  EXPECT_NE(results.find("Load of restart from file failed.\n"), std::string::npos) << results;
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  ASSERT_EQ(VNTsetintparam(env, PARAM_XXXIND, 0), 0);

  // A folder that does not exist: the writer reports it, the run ends
  // optimal and no line claims a file.
  const dense_lp q = transport((dir / "missing" / "m.lp").string(), 4);
  reload(q, -1);
  ASSERT_EQ(VNTsetlongparam(env, PARAM_BASINTERVAL, 1), 0);
  results.clear();
  errors.clear();
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_NE(errors.find("Could not open file"), std::string::npos) << errors;
  EXPECT_EQ(results.find("written to file"), std::string::npos) << results;
}

TEST_F(BasisFiles, RunFailingForMemoryWritesTheRecoveryFile) {
  // Allocation failures at every point of a run: some of them end the
  // simplex loop itself with 1001, and those leave the recovery file.
  const std::string name = (dir / "rec.lp").string();
  const dense_lp p = transport(name, 4);
  int written = 0;
  for (int k = 1; k < 400; ++k) {
    reload(p, -1);
    results.clear();
    mem_test_fail_at(k);
    const int st = VNTprimopt(env, lp);
    const bool hit = mem_test_alloc_count() >= k;
    mem_test_fail_at(0);
    if (!hit) break;
    if (results.find("Basis recovery file written to '" + (dir / "rec.xxx").string() + "'.\n") != std::string::npos) {
      EXPECT_EQ(st, VNTERR_NO_MEMORY);
      ++written;
    }
  }
  EXPECT_GT(written, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "rec.xxx"));
}

}  // namespace
