// The QPs of the shared Maros-Meszaros set: Q factors; on the convex ones
// the strict pre-test passes and VNTqpindefcertificate answers 5014 with x
// all zero; VALUES, the one non-convex QP of the set, gets a certificate
// that is checked on Q as the query returns it. Small files by default;
// VANTO_QP_ALL=1 runs all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "cholesky/chol_factor.h"
#include "problem/prob_lp.h"
#include "qp/qp_factor.h"
#include "qp/qp_store.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

std::vector<std::filesystem::path> qp_files() {
  std::vector<std::filesystem::path> files;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return files;
  const char *all = std::getenv("VANTO_QP_ALL");
  const bool every = all && std::string(all) == "1";
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(dir) / "qp", ec)) {
    if (e.path().extension() != ".qps") continue;
    if (!every && e.file_size(ec) > 300000) continue;
    files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(QpConvexData, EveryQpIsConvex) {
  const auto files = qp_files();
  if (files.empty()) GTEST_SKIP() << "QP data set not found (VANTO_DATA_DIR or ../shared/data/qp)";
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  for (const auto &file : files) {
    SCOPED_TRACE(file.filename().string());
    VNTLPptr lp = VNTcreateprob(env, &st, "qp");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    ASSERT_NE(lp->qp, nullptr);
    const int s = lp->lpdata->objsen;
    const bool convex = file.stem() != "values";
    if (!lp->qp->qmat->diagonly) {
      ASSERT_EQ(qp_factor_q(env, lp->qp, s), 0);
      ASSERT_NE(lp->qp->qfac, nullptr);
      EXPECT_EQ(lp->qp->qfac->factor->minpivot >= -1e-10, convex);
    }
    EXPECT_EQ(qp_diag_convex_pretest(lp, 1, nullptr), convex ? 1 : 0);
    const int n = VNTgetnumcols(env, lp);
    std::vector<double> x(size_t(n), 1.0);
    if (convex) {
      EXPECT_EQ(VNTqpindefcertificate(env, lp, x.data()), VNTERR_Q_NOT_INDEF);
      EXPECT_EQ(std::count(x.begin(), x.end(), 0.0), std::ptrdiff_t(x.size()));
    } else {
      // The certificate, checked on Q as the query returns it.
      ASSERT_EQ(VNTqpindefcertificate(env, lp, x.data()), 0);
      int nz = 0, surplus = 0;
      VNTgetquad(env, lp, &nz, nullptr, nullptr, nullptr, 0, &surplus, 0, n - 1);
      std::vector<int> beg(static_cast<size_t>(n)), ind(static_cast<size_t>(-surplus));
      std::vector<double> val(size_t(-surplus));
      ASSERT_EQ(VNTgetquad(env, lp, &nz, beg.data(), ind.data(), val.data(), -surplus, &surplus, 0, n - 1), 0);
      double xqx = 0, norm = 0;
      for (int j = 0; j < n; ++j) {
        norm += x[size_t(j)] * x[size_t(j)];
        const int end = j + 1 < n ? beg[size_t(j) + 1] : nz;
        for (int p = beg[size_t(j)]; p < end; ++p) xqx += x[size_t(ind[size_t(p)])] * val[size_t(p)] * x[size_t(j)];
      }
      EXPECT_NEAR(norm, 1.0, 1e-12);
      EXPECT_LT(s * xqx, 0.0);
    }
    VNTfreeprob(env, &lp);
  }
  VNTcloseVANTO(&env);
}

}  // namespace
