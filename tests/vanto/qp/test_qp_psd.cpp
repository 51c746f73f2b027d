// Repair of binary MIQP objectives: the diagonal-only and general paths on
// small cases, the checks that refuse non-binary Q, and a property test on
// random binary QPs (same objective at every 0/1 point, convex afterwards).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "qp/qp_factor.h"
#include "qp_convex_fixture.h"

namespace {

class QpPsd : public QpConvex {
 protected:
  std::vector<double> obj() {
    std::vector<double> c(size_t(VNTgetnumcols(env, lp)));
    EXPECT_EQ(VNTgetobj(env, lp, c.data(), 0, int(c.size()) - 1), 0);
    return c;
  }
  // c'x + ½x'Qx at every 0/1 point.
  std::vector<double> values() {
    const dense_q q = stored();
    const std::vector<double> c = obj();
    const size_t n = c.size();
    std::vector<double> v;
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
      std::vector<double> x(n);
      double lin = 0;
      for (size_t j = 0; j < n; ++j) x[j] = (mask >> j) & 1u, lin += c[j] * x[j];
      v.push_back(lin + 0.5 * xqx(q, x));
    }
    return v;
  }
  void expect_same(const std::vector<double> &a, const std::vector<double> &b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-9 * (1 + std::fabs(b[i]))) << "point " << i;
  }
  // Strict verdict on a fresh factor.
  bool convex() {
    if (!lp->qp->qmat->diagonly) {
      EXPECT_EQ(qp_factor_q(env, lp->qp, lp->lpdata->objsen), 0);
    }
    return qp_diag_convex_pretest(lp, 1, nullptr) == 1;
  }
};

TEST_F(QpPsd, SmallCases) {
  struct psd_case {
    const char *name;
    dense_q q;
    int s;
    std::string ctype;
    double ub;
    int status;
    dense_q after;           // empty: not checked
    std::vector<double> dc;  // change of c, empty: unchanged
    bool message;
  };
  const psd_case cases[] = {
      {"diag min", {{-3, 0}, {0, 2}}, 1, "BB", 1, 0, {{1, 0}, {0, 2}}, {-2, 0}, false},
      {"diag max", {{4}}, -1, "B", 1, 0, {{-1}}, {2.5}, false},
      {"diag, integer 0..1", {{-3, 0}, {0, 2}}, 1, "II", 1, 0, {{1, 0}, {0, 2}}, {-2, 0}, false},
      {"diag, integer 0..2", {{-3, 0}, {0, 2}}, 1, "II", 2, 5002, {{-3, 0}, {0, 2}}, {0, 0}, false},
      {"off-diagonal", {{0, 1}, {1, 0}}, 1, "BB", 1, 0, {{1, 1}, {1, 1}}, {-0.5, -0.5}, true},
      {"continuous, indefinite", {{0, 1}, {1, 0}}, 1, "", 1, 5002, {{0, 1}, {1, 0}}, {0, 0}, false},
      {"continuous, convex", {{2, 1}, {1, 2}}, 1, "", 1, 0, {{2, 1}, {1, 2}}, {0, 0}, false},
      // Convex already: a new diagonal all the same, and no message.
      {"binary, convex", {{2, 1}, {1, 2}}, 1, "BB", 1, 0, {}, {}, false},
  };
  for (const psd_case &t : cases) {
    SCOPED_TRACE(t.name);
    make(t.q, t.s, t.ctype, std::vector<double>(t.q.size(), 1.0), t.ub);
    const std::vector<double> before = values();
    results.clear();
    EXPECT_EQ(qp_make_psd(env, lp), t.status);
    EXPECT_EQ(results.find("Repairing indefinite Q in the objective.\n") != std::string::npos, t.message) << results;
    const char *why = nullptr;
    EXPECT_EQ(qp_check_qmatrix(lp, &why), 0) << why;
    if (!t.after.empty()) {
      const dense_q got = stored();
      for (size_t i = 0; i < got.size(); ++i)
        for (size_t j = 0; j < got.size(); ++j) EXPECT_NEAR(got[i][j], t.after[i][j], 1e-9) << i << "," << j;
    }
    if (!t.dc.empty()) {
      const std::vector<double> c = obj();
      for (size_t j = 0; j < c.size(); ++j) EXPECT_NEAR(c[j], 1.0 + t.dc[j], 1e-12);
    }
    if (t.status == 0) {
      expect_same(values(), before);
      EXPECT_TRUE(convex());
    }
  }
  // The display parameter is back.
  int display = -1;
  ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_BARDISPLAY, &display), 0);
  EXPECT_EQ(display, 1);
}

// A factorization stopped by the terminate flag inside the repair: its
// status is returned, the diagonal and the objective are as before, and no
// factor is left.
TEST_F(QpPsd, FailedRepairRestoresTheDiagonal) {
  const dense_q q = {{-1, 2, 0}, {2, 0, 1}, {0, 1, 3}};
  make(q, 1, "BBB", {1, 2, 3});
  ASSERT_EQ(qp_factor_q(env, lp->qp, 1), 0);  // stored: the repair starts at once
  volatile int terminate = 1;
  ASSERT_EQ(VNTsetterminate(env, &terminate), 0);
  const int st = qp_make_psd(env, lp);
  ASSERT_EQ(VNTsetterminate(env, nullptr), 0);
  EXPECT_EQ(st, 13);
  EXPECT_EQ(stored(), q);
  EXPECT_EQ(obj(), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(lp->qp->qfac, nullptr);
  const char *why = nullptr;
  EXPECT_EQ(qp_check_qmatrix(lp, &why), 0) << why;
}

TEST_F(QpPsd, RandomBinaryQpsKeepTheirValues) {
  std::mt19937 rng(20261218);
  std::uniform_real_distribution<double> val(-3.0, 3.0);
  std::uniform_int_distribution<int> size(2, 6);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const int n = size(rng);
    dense_q q(size_t(n), std::vector<double>(size_t(n), 0.0));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j)
        if (rng() % 3 != 0) q[size_t(i)][size_t(j)] = q[size_t(j)][size_t(i)] = val(rng);
    std::vector<double> c(static_cast<size_t>(n));
    for (double &v : c) v = val(rng);
    const int s = trial % 2 ? -1 : 1;
    make(q, s, std::string(size_t(n), 'B'), c);
    const std::vector<double> before = values();
    ASSERT_EQ(qp_make_psd(env, lp), 0);
    const char *why = nullptr;
    EXPECT_EQ(qp_check_qmatrix(lp, &why), 0) << why;
    expect_same(values(), before);
    EXPECT_TRUE(convex());
  }
}

}  // namespace
