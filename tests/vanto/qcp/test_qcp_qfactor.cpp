// The factor of a quadratic constraint's matrix: L·D·L' against the
// symmetric expansion on random positive semi-definite matrices, and the
// cone heads and rotated partners the factor reports.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/env.h"
#include "cholesky/chol_factor.h"
#include "prob_test_env.h"
#include "qcp/qcp_cone.h"
#include "qcp/qcp_store.h"

namespace {

struct triplet {
  int32_t i, j;
  double v;
};

// A normalised record of the quadratic part (no linear terms, 'L', 0).
qconstr *make_record(const std::vector<triplet> &t) {
  int st = 0;
  qconstrstore *s = qcp_store_create(&st);
  std::vector<int32_t> r, c;
  std::vector<double> v;
  for (const triplet &x : t) r.push_back(x.i), c.push_back(x.j), v.push_back(x.v);
  EXPECT_EQ(qcp_store_append(s, 0, 0, int64_t(t.size()), 'L', nullptr, 0.0, nullptr, r.data(), c.data(), v.data(),
                             nullptr, nullptr),
            0);
  qconstr *q = s->records[0];
  s->records[0] = nullptr;
  s->count = 0;
  qcp_free_store(&s);
  return q;
}

struct factor_column {
  int32_t partner;
  std::vector<int32_t> rows;
  std::vector<double> vals;
};

factor_column column_of(const qconstr *q, int32_t j) {
  factor_column c;
  c.rows.assign(size_t(q->qdim) + 1, 0);
  c.vals.assign(size_t(q->qdim) + 1, 0.0);
  int32_t cnt = 0;
  c.partner = qcp_q_factor_column(q, j, &cnt, c.rows.data(), c.vals.data(), nullptr);
  c.rows.resize(size_t(cnt));
  c.vals.resize(size_t(cnt));
  return c;
}

std::vector<std::vector<double>> square(int32_t n) {
  return std::vector<std::vector<double>>(size_t(n), std::vector<double>(size_t(n), 0.0));
}

class QcpFactor : public ProbEnv {};

TEST_F(QcpFactor, ReproducesRandomPsdMatrices) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 20; ++trial) {
    const int32_t ncols = 16;
    const int32_t k = 2 + trial % 6;
    // The columns used, spread over the problem's columns.
    std::vector<int32_t> cols;
    for (int32_t c = trial % 3; int32_t(cols.size()) < k; c += 1 + (trial % 2)) cols.push_back(c);
    // M = B'B with rank at most k, a few entries sparsified away.
    std::vector<std::vector<double>> B = square(k);
    for (auto &row : B)
      for (double &x : row) x = (u(rng) > -0.4) ? u(rng) : 0.0;
    std::vector<std::vector<double>> M = square(ncols);
    for (int32_t a = 0; a < k; ++a)
      for (int32_t b = 0; b < k; ++b) {
        double s = 0;
        for (int32_t r = 0; r < k; ++r) s += B[size_t(r)][size_t(a)] * B[size_t(r)][size_t(b)];
        M[size_t(cols[size_t(a)])][size_t(cols[size_t(b)])] = s;
      }
    // x'Mx as triplets: diagonal M_ii, each product 2 M_ij (entered once
    // on either side of the diagonal).
    std::vector<triplet> t;
    for (int32_t a = 0; a < k; ++a)
      for (int32_t b = 0; b <= a; ++b) {
        const int32_t i = cols[size_t(a)], j = cols[size_t(b)];
        const double m = M[size_t(i)][size_t(j)];
        if (m == 0.0) continue;
        if (i == j)
          t.push_back({i, j, m});
        else if (trial % 2)
          t.push_back({i, j, 2 * m});
        else
          t.push_back({j, i, 2 * m});
      }
    qconstr *q = make_record(t);
    ASSERT_EQ(qcp_factor_q(env, q, ncols, 1.0), 0);
    const int32_t n = q->qdim;
    std::vector<std::vector<double>> L = square(n);
    std::vector<double> D(size_t(n), 0.0);
    for (int32_t j = 0; j < n; ++j) {
      const factor_column c = column_of(q, j);
      EXPECT_EQ(c.partner, n);
      ASSERT_FALSE(c.rows.empty());
      EXPECT_EQ(c.rows[0], j);
      D[size_t(j)] = c.vals[0];
      L[size_t(j)][size_t(j)] = 1.0;
      for (size_t e = 1; e < c.rows.size(); ++e) L[size_t(c.rows[e])][size_t(j)] = c.vals[e];
    }
    for (int32_t a = 0; a < n; ++a)
      for (int32_t b = 0; b < n; ++b) {
        double s = 0;
        for (int32_t r = 0; r < n; ++r) s += L[size_t(a)][size_t(r)] * D[size_t(r)] * L[size_t(b)][size_t(r)];
        const double want = M[size_t(q->factorcol[a])][size_t(q->factorcol[b])];
        EXPECT_NEAR(s, want, 1e-12) << "trial " << trial << " at " << a << "," << b;
      }
    // A second call keeps the factor it has.
    const cholfactor *before = q->factor;
    ASSERT_EQ(qcp_factor_q(env, q, ncols, 1.0), 0);
    EXPECT_EQ(q->factor, before);
    qcp_free_record(&q);
  }
}

TEST_F(QcpFactor, HeadsAndRotatedPartners) {
  struct Case {
    const char *what;
    std::vector<triplet> terms;
    bool expansion;
    // Per problem column of the constraint: -1 ordinary, else the problem
    // column of its partner (itself for a head).
    std::vector<std::pair<int32_t, int32_t>> partner;
  };
  const Case cases[] = {
      {"diagonal only, no head detection", {{1, 1, 1}, {2, 2, 1}, {3, 3, -1}}, false, {{1, -1}, {2, -1}, {3, -1}}},
      {"a product makes the negative square a head",
       {{1, 1, 1}, {2, 1, 1}, {2, 2, 1}, {3, 3, -1}},
       true,
       {{1, -1}, {2, -1}, {3, 3}}},
      {"rotated pair", {{1, 1, 1}, {3, 2, -2}}, true, {{1, -1}, {2, 3}, {3, 2}}},
      {"two negative products: ordinary", {{2, 1, -1}, {3, 1, -1}, {2, 2, 4}, {3, 3, 4}, {1, 1, 1}},
       true,
       {{1, -1}, {2, -1}, {3, -1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    qconstr *q = make_record(c.terms);
    ASSERT_EQ(qcp_factor_q(env, q, 5, 1.0), 0);
    EXPECT_EQ(q->pivotmap != nullptr, c.expansion);
    EXPECT_EQ(q->fullval, nullptr);  // the expansion is freed after factoring
    std::vector<int32_t> pos(5, -1);
    for (int32_t p = 0; p < q->qdim; ++p) pos[size_t(q->factorcol[p])] = p;
    for (auto [col, partner] : c.partner) {
      const factor_column fc = column_of(q, pos[size_t(col)]);
      if (partner < 0) {
        EXPECT_EQ(fc.partner, q->qdim) << "column " << col;
      } else {
        EXPECT_EQ(fc.partner, pos[size_t(partner)]) << "column " << col;
        // The entry was factored as a positive one and comes back negated.
        EXPECT_LT(fc.vals[0], 0.0) << "column " << col;
      }
    }
    if (!c.expansion) {
      // The negative square went to the factorization as it was.
      EXPECT_DOUBLE_EQ(column_of(q, pos[3]).vals[0], -1.0);
    }
    qcp_free_record(&q);
  }
}

}  // namespace
