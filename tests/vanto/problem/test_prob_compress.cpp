// Constraint-matrix compression: the parked arrays come back byte for byte
// (data, names, column ends), and with memory emphasis on every netlib
// instance solves to the same optimum in the same number of iterations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "optimal_tsv.h"
#include "problem/prob_compress.h"
#include "test_data_dir.h"

namespace {

struct snapshot {
  std::vector<double> obj, lb, ub, rhs, val;
  std::vector<int> beg, ind;
  std::vector<std::string> colnames, rownames;
  bool operator==(const snapshot &) const = default;
};

snapshot take(VNTENVptr env, VNTLPptr lp) {
  snapshot s;
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp), nz = VNTgetnumnz(env, lp);
  s.obj.resize(size_t(n));
  s.lb.resize(size_t(n));
  s.ub.resize(size_t(n));
  s.rhs.resize(size_t(m));
  s.beg.resize(size_t(n));
  s.ind.resize(size_t(nz));
  s.val.resize(size_t(nz));
  EXPECT_EQ(VNTgetobj(env, lp, s.obj.data(), 0, n - 1), 0);
  EXPECT_EQ(VNTgetlb(env, lp, s.lb.data(), 0, n - 1), 0);
  EXPECT_EQ(VNTgetub(env, lp, s.ub.data(), 0, n - 1), 0);
  EXPECT_EQ(VNTgetrhs(env, lp, s.rhs.data(), 0, m - 1), 0);
  int got = 0, surplus = 0;
  EXPECT_EQ(VNTgetcols(env, lp, &got, s.beg.data(), s.ind.data(), s.val.data(), nz, &surplus, 0, n - 1), 0);
  for (int j = 0; j < n; ++j) s.colnames.push_back(lp->lpdata->colname[j]);
  for (int i = 0; i < m; ++i) s.rownames.push_back(lp->lpdata->rowname[i]);
  return s;
}

class ProbCompress : public LpOptTest {};
class CompressNetlib : public LpOptTest {};

// 60 columns, 40 rows, repetitive data with gaps left by deleted entries.
TEST_F(ProbCompress, ParkedArraysComeBackIdentical) {
  const int n = 60, m = 40;
  std::vector<double> obj(n, 1.0), ub(n, 10.0);
  std::vector<std::string> cn;
  std::vector<char *> cnp;
  for (int j = 0; j < n; ++j) cn.push_back("col" + std::to_string(j));
  for (auto &s : cn) cnp.push_back(s.data());
  ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), nullptr, ub.data(), nullptr, cnp.data()), 0);
  std::vector<int> beg, ind;
  std::vector<double> val, rhs;
  std::vector<std::string> rn;
  std::vector<char *> rnp;
  for (int i = 0; i < m; ++i) {
    beg.push_back(int(ind.size()));
    for (int j = i % 3; j < n; j += 3) {
      ind.push_back(j);
      val.push_back(double(1 + (i + j) % 4));
    }
    rhs.push_back(double(100 + i));
    rn.push_back("row" + std::to_string(i));
  }
  for (auto &s : rn) rnp.push_back(s.data());
  ASSERT_EQ(VNTaddrows(env, lp, 0, m, int(ind.size()), rhs.data(), std::string(size_t(m), 'L').c_str(), beg.data(),
                       ind.data(), val.data(), nullptr, rnp.data()),
            0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  // A deleted entry leaves a gap in its column.
  ASSERT_EQ(VNTchgcoef(env, lp, 3, 3, 0.0), 0);
  const snapshot before = take(env, lp);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1), 0);
  results.clear();

  matcompress rec;
  matcompress_clear(&rec);
  prob_compress_matrix(env, lp, &rec);
  EXPECT_GT(rec.count, 0);
  EXPECT_LE(rec.count, 10);
  EXPECT_LT(rec.bytesafter, rec.bytesbefore);
  EXPECT_EQ(lp->lpdata->matend, nullptr);
  EXPECT_NE(results.find("Compression time = "), std::string::npos);
  EXPECT_NE(results.find("Compression reduced "), std::string::npos);
  ASSERT_EQ(prob_uncompress_matrix(env, lp, &rec), 0);
  EXPECT_EQ(rec.count, 0);
  EXPECT_EQ(rec.placeholder, nullptr);
  ASSERT_NE(lp->lpdata->matend, nullptr);
  for (int j = 0; j < n; ++j) EXPECT_EQ(lp->lpdata->matend[j], lp->lpdata->matbeg[j] + lp->lpdata->matcnt[j]);
  EXPECT_TRUE(take(env, lp) == before);
  // The problem still solves.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
  EXPECT_EQ(VNTdualopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
}

// Memory emphasis on the presolved road: the same optimum (to rounding), the same
// iterations.
TEST_F(CompressNetlib, SameOptimumAndIterations) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "shared data sets not found (VANTO_DATA_DIR)";
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1), 0);
  int compressed = 0;
  // The default size bound keeps the run short; VANTO_COMPRESS_NETLIB_MAXBYTES
  // widens it (0: every instance).
  uintmax_t maxbytes = 300000;
  if (const char *e = std::getenv("VANTO_COMPRESS_NETLIB_MAXBYTES")) maxbytes = std::strtoull(e, nullptr, 10);
  int tried = 0;
  for (const optimal_row &in : read_optimal_tsv(dir)) {
    if (in.set != "netlib" || in.infeasible() || !in.known()) continue;
    const auto path = std::filesystem::path(dir) / in.file;
    if (maxbytes && std::filesystem::file_size(path) > maxbytes) continue;
    SCOPED_TRACE(in.name);
    double z[2] = {0, 0};
    int it[2] = {0, 0}, stat[2] = {0, 0};
    for (int emph : {0, 1}) {
      int st = 0;
      VNTLPptr p = VNTcreateprob(env, &st, in.name.c_str());
      ASSERT_EQ(VNTreadcopyprob(env, p, path.c_str(), nullptr), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MEMORYEMPHASIS, emph), 0);
      results.clear();
      EXPECT_EQ(VNTdualopt(env, p), 0);
      const bool logged = results.find("Compression reduced ") != std::string::npos;
      if (emph == 0) {
        EXPECT_FALSE(logged);
      }
      compressed += logged;
      stat[emph] = VNTgetstat(env, p);
      VNTgetobjval(env, p, &z[emph]);
      it[emph] = VNTgetitcnt(env, p);
      VNTfreeprob(env, &p);
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MEMORYEMPHASIS, 0), 0);
    EXPECT_EQ(stat[0], stat[1]);
    // Memory emphasis installs the presolved optimum as it maps back (no
    // clean-up run): the objective agrees up to the rounding of the two roads.
    EXPECT_NEAR(z[0], z[1], 1e-9 * std::max(1.0, std::fabs(z[0])));
    EXPECT_EQ(it[0], it[1]);
    ++tried;
  }
  EXPECT_GT(tried, 0);
  EXPECT_GT(compressed, 0);
}

}  // namespace
