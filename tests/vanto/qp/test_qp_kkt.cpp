// The KKT child problem of a QP: its blocks, the file written through the
// hidden QP parameter 4011, ownership, and the size limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "base/env_handles.h"
#include "base/param.h"
#include "qp_kkt_fixture.h"

namespace {

class QpKkt : public QpKktEnv {};

// The KKT problem of make_two_row in LP format.
// Columns x1 x2 | slacks x3 x4 | row duals x5 x6 | reduced costs x7 .. x10.
const char *const k_golden = R"(\ENCODING=ISO-8859-1
\Problem name: qpkkt

Minimize
 obj:
Subject To
 c1: x1 + x2 + x3  = 4
 c2: x1 - x2 - x4  = 1
 c3: - 2 x1 - x2 + x5 + x6 + x7  = 1
 c4: - x1 - 4 x2 + x5 - x6 + x8  = -2
 c5: x5 + x9  = 0
 c6: - x6 + x10  = 0
Bounds
 0 <= x1 <= 10
 0 <= x4 <= 2
      x5 Free
      x6 Free
      x7 Free
      x8 Free
      x9 Free
      x10 Free
End
)";

std::string slurp(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool registered(vntenv *env, const void *obj) {
  for (env_regentry *e = env->objects; e; e = e->next)
    if (e->object == obj) return true;
  return false;
}

TEST_F(QpKkt, TwoRowQpGivesTheBlocksAndTheGoldenFile) {
  make_two_row();
  char tmpl[] = "/tmp/vanto_kkt_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string path = std::string(tmpl) + "/kkt.lp";
  ASSERT_EQ(param_set_string(env, PRM_KKT_FILE, path.c_str()), 0);
  vntlp *kkt = build();
  ASSERT_NE(kkt, nullptr);
  const lpdata *d = kkt->lpdata;
  const int n = 2, m = 2;
  EXPECT_EQ(d->ncols, 2 * n + 3 * m);
  EXPECT_EQ(d->nrows, n + 2 * m);
  EXPECT_EQ(std::string(d->name), "qpkkt");
  for (int i = 0; i < d->nrows; ++i) EXPECT_EQ(d->sense[i], 'E') << i;
  // Qnz + 2 (Anz + m) + n + m
  EXPECT_EQ(nnz(kkt), 4 + 2 * (4 + 2) + 2 + 2);
  EXPECT_GE(d->colspace, d->ncols + 1);
  EXPECT_GE(d->rowspace, d->nrows + 1);
  const kktlayout *k = qp_kkt_layout(kkt);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->n, 2);
  EXPECT_EQ(k->m, 2);
  EXPECT_EQ(k->nprimal, 4);
  EXPECT_EQ(k->firstrc, 6);
  EXPECT_EQ(k->boundsok, 1);
  EXPECT_EQ(k->firstscale, 1.0);
  EXPECT_EQ(k->objscale, 1.0);
  // Ranged row: slack coefficient -1 and the range column's bounds [0, 2].
  EXPECT_EQ(entry(kkt, 1, n + 1), -1.0);
  EXPECT_EQ(d->lb[n + 1], 0.0);
  EXPECT_EQ(d->ub[n + 1], 2.0);
  EXPECT_EQ(entry(kkt, n + m + 1, n + m + 1), -1.0);  // sigma y_1 in the slack-dual row
  // 'L' row slack: +1, [0, inf).
  EXPECT_EQ(entry(kkt, 0, n), 1.0);
  EXPECT_EQ(d->ub[n], 1e20);
  // Stationarity: -Q in rows m + j, A' in the y columns, unit d columns.
  EXPECT_EQ(entry(kkt, m + 0, 0), -2.0);
  EXPECT_EQ(entry(kkt, m + 1, 0), -1.0);
  EXPECT_EQ(entry(kkt, m + 1, 1), -4.0);
  EXPECT_EQ(entry(kkt, m + 1, n + m + 1), -1.0);  // a_11 in y_1's column
  for (int p = 0; p < n + m; ++p) EXPECT_EQ(entry(kkt, m + p, k->firstrc + p), 1.0) << p;
  EXPECT_EQ(d->rhs[m + 0], 1.0);
  EXPECT_EQ(d->rhs[m + 1], -2.0);
  for (int j = n + m; j < d->ncols; ++j) EXPECT_EQ(d->lb[j], -1e20) << j;
  EXPECT_EQ(kkt->probtype, lp->probtype);
  // Owned by the QP, not by the environment.
  EXPECT_FALSE(registered(env, kkt));
  EXPECT_TRUE(registered(env, lp));
  const std::string text = slurp(path);
  EXPECT_EQ(text, k_golden);
  std::remove(path.c_str());
  rmdir(tmpl);
  // Freed with the QP.
  VNTfreeprob(env, &lp);
  EXPECT_FALSE(handle_live(kkt, HANDLE_PROB));
}

TEST_F(QpKkt, NoRowsGivesTwoNColumnsAndNRows) {
  make(3, 0, {}, "", {}, {}, {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {1, 0, 0, 0, 2, 0, 0, 0, 3});
  vntlp *kkt = build();
  ASSERT_NE(kkt, nullptr);
  EXPECT_EQ(kkt->lpdata->ncols, 6);
  EXPECT_EQ(kkt->lpdata->nrows, 3);
  EXPECT_EQ(nnz(kkt), 3 + 3);
  EXPECT_EQ(qp_kkt_layout(kkt)->firstrc, 3);
}

TEST_F(QpKkt, DiagonalQWithZerosAndMaximisation) {
  make(2, 1, {1, 1}, "G", {1}, {}, {3, 4}, {0, 0}, {5, 5}, {}, -1);
  ASSERT_EQ(VNTcopyqpsep(env, lp, std::vector<double>{-2, 0}.data()), 0);
  vntlp *kkt = build();
  ASSERT_NE(kkt, nullptr);
  // Maximising: -s Q = +Q, right-hand side s c = -c; G row: sigma -1.
  EXPECT_EQ(entry(kkt, 1, 0), -2.0);
  EXPECT_EQ(kkt->lpdata->matcnt[1], 1);  // x_1: its A entry only
  EXPECT_EQ(kkt->lpdata->rhs[1], -3.0);
  EXPECT_EQ(kkt->lpdata->rhs[2], -4.0);
  EXPECT_EQ(entry(kkt, 0, 2), -1.0);
  EXPECT_EQ(kkt->lpdata->objsen, -1);
  EXPECT_EQ(nnz(kkt), 1 + 2 * (2 + 1) + 2 + 1);
}

TEST_F(QpKkt, BuildingTwiceReplacesTheChild) {
  make_two_row();
  vntlp *first = build();
  ASSERT_NE(first, nullptr);
  vntlp *second = build();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(handle_live(second, HANDLE_PROB));
  // A change of the QP's data frees the child.
  ASSERT_EQ(VNTchgcoef(env, lp, 0, 0, 5.0), 0);
  EXPECT_EQ(lp->qp->kktlp, nullptr);
  EXPECT_FALSE(handle_live(second, HANDLE_PROB));
}

TEST(QpKktSizes, LimitsAndEntryCount) {
  struct Case {
    int64_t n, m, anz, qnz;
    int status;
    int64_t entries;
  } cases[] = {
      {2, 2, 4, 4, 0, 20},
      {3, 0, 0, 3, 0, 6},
      {1073741823, 0, 0, 0, 0, 1073741823},
      {1073741824, 0, 0, 0, 1001, 0},
      {0, 715827882, 0, 0, 0, 3 * int64_t(715827882)},
      {0, 715827883, 0, 0, 1001, 0},
      {10, 715827880, 0, 0, 1001, 0},  // 2n above INT_MAX - 3m
      {1, 1, INT64_MAX / 2, 0, 1001, 0},
      {1, 1, 0, INT64_MAX - 2, 1001, 0},
  };
  for (const Case &c : cases) {
    int64_t e = -1;
    EXPECT_EQ(qp_kkt_sizes(c.n, c.m, c.anz, c.qnz, &e), c.status) << c.n << " " << c.m;
    if (c.status == 0) {
      EXPECT_EQ(e, c.entries);
    }
  }
}

}  // namespace
