// Flow path separator on small lot-sizing paths: the path cut and its
// validity, a binary shared by two inflows, the rows that start no path,
// single-node paths, the acceptance threshold and the missing switch map.
#include <cmath>
#include <vector>

#include "cut_testutil.h"
#include "cut_ws_testutil.h"
#include "cuts/cut_sepcore.h"

namespace {

// Two periods: x1 - s = 0.1, x2 + s = 4.9 (production x, stock s), x_t <=
// 10 y_t. Columns x1, x2, s, y1, y2.
WsModel lot_sizing(char sense0 = 'E', double coef0 = 1.0) {
  return {"CCCBB",
          {0, 0, 0, 0, 0},
          {10, 10, 10, 1, 1},
          {{{coef0, 0, -1, 0, 0}, sense0, 0.1},
           {{0, 1, 1, 0, 0}, 'E', 4.9},
           {{1, 0, 0, -10, 0}, 'L', 0},
           {{0, 1, 0, 0, -10}, 'L', 0}}};
}

struct FlowPathFixture : CutEnv {
  WsHolder h;
  std::vector<int32_t> sw = {3, 4, -1, -1, -1};
  struct Cut {
    std::vector<double> a;
    double rhs = 0;
    int32_t len = 0;
  };
  Cut from(int32_t t, int32_t maxlen = 10) {
    cutflowpath *f = nullptr;
    EXPECT_EQ(cut_flowpath_create(&f, h.ws, sw.data()), 0);
    std::vector<int32_t> ind(8);
    std::vector<double> val(8);
    Cut c;
    cut_flowpath_from_row(f, t, -0.1, maxlen, 2, &c.len, &c.rhs, ind.data(), val.data());
    c.a.assign(5, 0.0);
    for (int32_t k = 0; k < c.len; ++k) c.a[size_t(ind[size_t(k)])] = val[size_t(k)];
    // The classification is as before: the same start again gives the same cut.
    int32_t len2 = 0;
    double rhs2 = 0;
    cut_flowpath_from_row(f, t, -0.1, maxlen, 2, &len2, &rhs2, ind.data(), val.data());
    EXPECT_EQ(len2, c.len);
    EXPECT_EQ(rhs2, c.rhs);
    cut_flowpath_free(&f);
    return c;
  }
};

// Every point of the two-period model (y binary, x on a 0.1 grid) satisfies
// the cut.
void expect_valid(const std::vector<double> &a, double rhs, bool shared) {
  for (int ys = 0; ys < 4; ++ys) {
    double y1 = ys & 1, y2 = shared ? y1 : (ys >> 1) & 1;
    for (int i1 = 0; i1 <= 100; ++i1) {
      double x1 = 0.1 * i1, s = x1 - 0.1;
      double x2 = 4.9 - s;
      if (s < -1e-9 || x2 < -1e-9 || x1 > 10 * y1 + 1e-9 || x2 > 10 * y2 + 1e-9) continue;
      double v = a[0] * x1 + a[1] * x2 + a[2] * s + a[3] * y1 + a[4] * y2;
      EXPECT_LE(v, rhs + 1e-9) << x1 << " " << x2 << " " << y1 << " " << y2;
    }
  }
}

TEST_F(FlowPathFixture, TwoNodePathCutHoldsAndCutsOff) {
  // x = (5, 0), s = 4.9, y1 = 0.5: the first node alone is nearly satisfied
  // (score 0.05), the path over both gives x1 - 5 y1 <= 0.
  h.load(lot_sizing(), {5, 0, 4.9, 0.5, 0});
  Cut c = from(0);
  ASSERT_EQ(c.len, 2);
  EXPECT_EQ(c.a, (std::vector<double>{1, 0, 0, -5, 0}));
  EXPECT_NEAR(c.rhs, 0.0, 1e-12);
  expect_valid(c.a, c.rhs, false);
  // The separator stores it as type 6, generation 1.
  cutpoolpart *p = part(1);
  cutflowpathargs a{env, h.ws, p, sw.data()};
  int32_t added = 0;
  int64_t nz = 0;
  ASSERT_EQ(cut_flowpath_separate(a, 10, 100, &added, &nz), 0);
  ASSERT_GE(added, 1);
  EXPECT_EQ(at(p, 0).type, 6);
  EXPECT_EQ(p->records[0].generation, 1);
  // Without a switch-off map there is no work.
  a.switchmap = nullptr;
  cutpoolpart *q = part(1);
  a.part = q;
  ASSERT_EQ(cut_flowpath_separate(a, 10, 100, &added, &nz), 0);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(q->count, 0);
}

TEST_F(FlowPathFixture, TwoInflowsOfOneBinaryGiveOneEntryWithTheLargerDemand) {
  sw = {3, 3, -1, -1, -1};
  h.load(lot_sizing(), {2.5, 2.5, 2.4, 0.3, 0});
  Cut c = from(0);
  ASSERT_EQ(c.len, 3);
  EXPECT_EQ(c.a, (std::vector<double>{1, 1, 0, -5, 0}));
  expect_valid(c.a, c.rhs, true);
}

TEST_F(FlowPathFixture, RowsThatStartNoPath) {
  struct Case {
    const char *what;
    WsModel md;
    int32_t maxlen;
  };
  WsModel withbin = lot_sizing();
  withbin.rows[0].a[3] = 1.0;  // a binary in the start row
  const Case cases[] = {
      {"sense G", lot_sizing('G'), 10},
      {"ranged", [] {
         WsModel m = lot_sizing('R');
         m.rows[0].range = 1.0;
         return m;
       }(), 10},
      {"coefficient 2 on a flow", lot_sizing('E', 2.0), 10},
      {"binary column", withbin, 10},
      {"single node", lot_sizing(), 1},
  };
  for (const Case &c : cases) {
    h.load(c.md, {5, 0, 4.9, 0.5, 0});
    EXPECT_EQ(from(0, c.maxlen).len, 0) << c.what;
  }
}

TEST_F(FlowPathFixture, CutRowsNeitherStartNorExtendAPath) {
  // The second balance row moved behind the model rows as a cut row: the
  // path from the first one has no second node, and no path starts at the
  // cut row. As a model row it makes the two-node cut.
  WsModel md = lot_sizing();
  std::swap(md.rows[1], md.rows[3]);
  std::swap(md.rows[1], md.rows[2]);  // rows: balance 1, bound 1, bound 2, balance 2
  for (int32_t nmodel : {4, 3}) {
    h.load(md, {5, 0, 4.9, 0.5, 0}, nmodel);
    EXPECT_EQ(from(0).len, nmodel == 4 ? 2 : 0) << nmodel;
    cutpoolpart *p = part(1);
    cutflowpathargs a{env, h.ws, p, sw.data()};
    int32_t added = 0;
    int64_t nz = 0;
    ASSERT_EQ(cut_flowpath_separate(a, 10, 100, &added, &nz), 0);
    EXPECT_EQ(added > 0, nmodel == 4) << nmodel;
  }
}

TEST(CutFlowPathRules, AcceptanceThreshold) {
  EXPECT_FALSE(cut_flowpath_accept(0.25, 3, -0.1));  // 0.25 <= 0.3
  EXPECT_TRUE(cut_flowpath_accept(0.25, 2, -0.1));
  EXPECT_TRUE(cut_flowpath_accept(0.25, 3, 0.1));    // unscaled test
  EXPECT_FALSE(cut_flowpath_accept(0.1, 1, 0.1));
}

}  // namespace
