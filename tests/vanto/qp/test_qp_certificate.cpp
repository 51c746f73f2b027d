// VNTqpindefcertificate through the C API: certificates from the diagonal,
// a 2x2 minor and the factor, checked as unit vectors with s·x'Qx < 0;
// the failures and the cleared x.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qp_convex_fixture.h"

namespace {

using QpCertificate = QpConvex;

TEST_F(QpCertificate, CertifiesNonConvexQ) {
  struct cert_case {
    const char *name;
    dense_q q;
    int s;
  };
  const cert_case cases[] = {
      {"negative diagonal", {{1, 0}, {0, -2}}, 1},
      {"maximize, positive diagonal", {{-1, 0}, {0, 2}}, -1},
      {"minor", {{1, 2}, {2, 1}}, 1},
      {"minor, zero diagonal", {{0, 1}, {1, 0}}, 1},
      {"minor, maximize", {{-1, -2}, {-2, -1}}, -1},
      {"factor", {{1, -0.6, -0.6}, {-0.6, 1, -0.6}, {-0.6, -0.6, 1}}, 1},
      {"factor, maximize, a column outside Q",
       {{-1, 0.6, 0, 0.6}, {0.6, -1, 0, 0.6}, {0, 0, 0, 0}, {0.6, 0.6, 0, -1}}, -1},
  };
  for (const cert_case &t : cases) {
    SCOPED_TRACE(t.name);
    make(t.q, t.s);
    std::vector<double> x(t.q.size(), 7.0);
    ASSERT_EQ(VNTqpindefcertificate(env, lp, x.data()), 0);
    double norm = 0;
    for (double v : x) norm += v * v;
    EXPECT_NEAR(std::sqrt(norm), 1.0, 1e-12);
    EXPECT_LT(t.s * xqx(t.q, x), -1e-3);
  }
  // The minor of [[1, 2], [2, 1]]: x'Qx = -0.6 after normalisation.
  make({{1, 2}, {2, 1}}, 1);
  std::vector<double> x(2);
  ASSERT_EQ(VNTqpindefcertificate(env, lp, x.data()), 0);
  EXPECT_NEAR(xqx({{1, 2}, {2, 1}}, x), -0.6, 1e-12);
  // The factor of the 3x3 matrix: the last pivot -0.8 over ‖y‖².
  const dense_q m = {{1, -0.6, -0.6}, {-0.6, 1, -0.6}, {-0.6, -0.6, 1}};
  make(m, 1);
  x.assign(3, 0.0);
  ASSERT_EQ(VNTqpindefcertificate(env, lp, x.data()), 0);
  EXPECT_NE(lp->qp->qfac, nullptr);  // kept for later tests
  EXPECT_LT(xqx(m, x), -0.1);
  EXPECT_EQ(VNTSqpindefcertificate(env, lp, x.data()), 0);
  EXPECT_EQ(VNTLqpindefcertificate(env, lp, x.data()), 0);
}

TEST_F(QpCertificate, Failures) {
  // Convex: 5014 and x cleared, diagonal-only and general form.
  for (const dense_q &q : {dense_q{{1, 0}, {0, 2}}, dense_q{{2, 1}, {1, 2}}}) {
    make(q, 1);
    std::vector<double> x(2, 7.0);
    errors.clear();
    EXPECT_EQ(VNTqpindefcertificate(env, lp, x.data()), VNTERR_Q_NOT_INDEF);
    EXPECT_EQ(x, std::vector<double>(2, 0.0));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Q in objective is not indefinite"), std::string::npos) << errors[0];
  }
  // Null x: 1003, an LP: 5004, a bad problem handle: 1009; x untouched.
  std::vector<double> x(2, 7.0);
  EXPECT_EQ(VNTqpindefcertificate(env, lp, nullptr), VNTERR_BAD_ARGUMENT);
  int st = 0;
  VNTLPptr plain = VNTcreateprob(env, &st, "lp");
  ASSERT_EQ(st, 0);
  EXPECT_EQ(VNTqpindefcertificate(env, plain, x.data()), VNTERR_NOT_QP);
  VNTfreeprob(env, &plain);
  EXPECT_EQ(VNTqpindefcertificate(env, nullptr, x.data()), VNTERR_NO_PROBLEM);
  EXPECT_EQ(x, std::vector<double>(2, 7.0));
}

}  // namespace
