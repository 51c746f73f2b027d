// Constraint kinds of the propagation engine: linear rows, quadratic rows,
// SOS sets and a kind registered through its own method table.
#include <cmath>
#include <string>
#include <vector>

#include "prop_testutil.h"

namespace {

constexpr double INF = 1e20;

TEST_F(PropEnv, KindLinearSafeFactors) {
  // x + y <= 4, x in [1, 10], y in [0, 10]: the minimum activity is
  // 1 x 0.99999999999997, so the slack is 3.00000000000003.
  build({1, 0}, {10, 10}, "", {{{{0, 1}, {1, 1}}, 'L', 4}});
  std::vector<double> lb, ub;
  std::vector<int32_t> flags;
  ASSERT_EQ(whole(lb, ub, flags), 0);
  const double d = 4 - 1 * PROP_DOWN;
  EXPECT_EQ(ub[1], d);
  EXPECT_EQ(ub[0], 1 + d);
  EXPECT_DOUBLE_EQ(ub[1], 3.00000000000003);
  EXPECT_DOUBLE_EQ(ub[0], 4.00000000000003);
  EXPECT_EQ(lb[0], 1);
  EXPECT_EQ(lb[1], 0);
}

TEST_F(PropEnv, KindLinearRules) {
  struct Case {
    const char *name;
    std::vector<double> lb, ub;
    PropRow row;
    std::vector<double> wantlb, wantub;
    int32_t flag;
  };
  const Case cases[] = {
      // The only infinite contribution to the maximum comes from y.
      {"x - y >= 2, y free below", {0, -INF}, {5, 10}, {{{0, 1}, {1, -1}}, 'G', 2}, {0, -INF}, {5, 3}, 0},
      {"x + y <= 4 over [0, 10]", {0, 0}, {10, 10}, {{{0, 1}, {1, 1}}, 'L', 4}, {0, 0}, {4, 4}, 0},
      {"x + y <= 100 over binaries", {0, 0}, {1, 1}, {{{0, 1}, {1, 1}}, 'L', 100}, {0, 0}, {1, 1}, 1},
      {"x + y >= -3 over [0, 1]", {0, 0}, {1, 1}, {{{0, 1}, {1, 1}}, 'G', -3}, {0, 0}, {1, 1}, 1},
      {"ranged 2 <= x + y <= 3", {0, 0}, {1, 10}, {{{0, 1}, {1, 1}}, 'R', 2, 1}, {0, 1}, {1, 3}, 0},
      {"ranged, negative range", {0, 0}, {1, 10}, {{{0, 1}, {1, 1}}, 'R', 3, -1}, {0, 1}, {1, 3}, 0},
      // Two infinite contributions on each side: left alone, never marked.
      {"x1 + x2 - x3 - x4 <= 5 free",
       {-INF, -INF, -INF, -INF},
       {INF, INF, INF, INF},
       {{{0, 1}, {1, 1}, {2, -1}, {3, -1}}, 'L', 5},
       {-INF, -INF, -INF, -INF},
       {INF, INF, INF, INF},
       0},
      {"-x <= -2 with x free", {-INF}, {INF}, {{{0, -1}}, 'L', -2}, {2}, {INF}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    build(c.lb, c.ub, "", {c.row});
    std::vector<double> lb, ub;
    std::vector<int32_t> flags;
    ASSERT_EQ(whole(lb, ub, flags), 0);
    for (size_t j = 0; j < c.lb.size(); ++j) {
      EXPECT_NEAR(lb[j], c.wantlb[j], 1e-9 * (1 + std::fabs(c.wantlb[j])));
      EXPECT_NEAR(ub[j], c.wantub[j], 1e-9 * (1 + std::fabs(c.wantub[j])));
    }
    EXPECT_EQ(flags[0], c.flag);
  }
}

TEST_F(PropEnv, KindLinearOnePass) {
  // 2x + 3y = 6 over [0, 10]: the upper limit gives x <= 3 and y <= 2 in
  // one pass; the lower limit adds nothing in it.
  build({0, 0}, {10, 10}, "", {{{{0, 2}, {1, 3}}, 'E', 6}});
  load();
  state->passlimit = 1;
  ASSERT_EQ(mippre_prop_run(state, nullptr), 0);
  EXPECT_NEAR(state->ub[0], 3, 1e-12);
  EXPECT_NEAR(state->ub[1], 2, 1e-12);
  EXPECT_EQ(state->lb[0], 0);
  EXPECT_EQ(state->lb[1], 0);
}

TEST_F(PropEnv, KindLinearImpliedRedundancy) {
  // x + y = 3 with both columns fixed: marked only with the extra rules on.
  build({1, 2}, {1, 2}, "", {{{{0, 1}, {1, 1}}, 'E', 3}});
  load();
  ASSERT_EQ(mippre_prop_run(state, nullptr), 0);
  EXPECT_EQ(state->nmarked, 1);
  std::vector<double> lb, ub;
  std::vector<int32_t> flags;
  ASSERT_EQ(whole(lb, ub, flags), 0);
  EXPECT_EQ(flags[0], 0);
  // A fixed row that does not hold is infeasible, marked or not.
  build({1, 2}, {1, 2}, "", {{{{0, 1}, {1, 1}}, 'E', 4}});
  ASSERT_EQ(whole(lb, ub, flags), PROP_INFEASIBLE);
}

struct QCase {
  const char *name;
  std::vector<double> lb, ub;
  char sense;
  double rhs;
  std::vector<int32_t> linind;
  std::vector<double> linval;
  std::vector<int32_t> qrow, qcol;
  std::vector<double> qval;
  int status;
  std::vector<double> wantlb, wantub;
};

TEST_F(PropEnv, KindQuadraticRules) {
  const QCase cases[] = {
      {"x^2 + y^2 <= 1", {-INF, -INF}, {INF, INF}, 'L', 1, {}, {}, {0, 1}, {0, 1}, {1, 1}, 0, {-1, -1}, {1, 1}},
      {"-x^2 - y^2 >= -4", {-INF, -INF}, {INF, INF}, 'G', -4, {}, {}, {0, 1}, {0, 1}, {-1, -1}, 0, {-2, -2}, {2, 2}},
      {"x^2 <= -1", {-INF}, {INF}, 'L', -1, {}, {}, {0}, {0}, {1}, PROP_INFEASIBLE, {}, {}},
      {"-x^2 <= 1 left alone", {-INF}, {INF}, 'L', 1, {}, {}, {0}, {0}, {-1}, 0, {-INF}, {INF}},
      // x^2 + 2x <= 3: (x + 1)^2 <= 4.
      {"x^2 + 2x <= 3", {-10}, {10}, 'L', 3, {0}, {2}, {0}, {0}, {1}, 0, {-3}, {1}},
      // 4x^2 <= 1 with the other column at its minimum square 1.
      {"4x^2 + y^2 <= 2, y in [1, 2]", {-INF, 1}, {INF, 2}, 'L', 2, {}, {}, {0, 1}, {0, 1}, {4, 1}, 0,
       {-0.5, 1}, {0.5, std::sqrt(2.0)}},
      // x y <= 2 over [1, 10]: S = 0, coefficient range from the partner.
      {"xy <= 2 over [1, 10]", {1, 1}, {10, 10}, 'L', 2, {}, {}, {0}, {1}, {1}, 0, {1, 1}, {2, 2}},
      // xy + zy <= 2 over [1, 2] holds at (1, 1, 1): no false infeasibility.
      {"xy + zy <= 2 over [1, 2]", {1, 1, 1}, {2, 2, 2}, 'L', 2, {}, {}, {0, 2}, {1, 1}, {1, 1}, 0, {1, 1, 1}, {}},
      // x^2 + y^2 <= 1 with x fixed at 1: y = 0 is feasible.
      {"x^2 + y^2 <= 1, x = 1", {1, -INF}, {1, INF}, 'L', 1, {}, {}, {0, 1}, {0, 1}, {1, 1}, 0, {1, -1e-6}, {1, 1e-6}},
  };
  for (const QCase &c : cases) {
    SCOPED_TRACE(c.name);
    columns(c.lb, c.ub);
    propqrow row{c.sense, c.rhs, int32_t(c.linind.size()), c.linind.data(), c.linval.data(), int32_t(c.qval.size()),
                 c.qrow.data(), c.qcol.data(), c.qval.data()};
    ASSERT_EQ(mippre_prop_add_quadratic_rows(state, 1, &row, nullptr), 0);
    EXPECT_EQ(mippre_prop_run(state, nullptr), c.status);
    if (c.status == 0) {
      for (size_t j = 0; j < c.wantlb.size(); ++j) {
        EXPECT_GE(state->lb[j], c.wantlb[j] - 1e-9 * (1 + std::fabs(c.wantlb[j])));
        EXPECT_LE(state->lb[j], c.wantlb[j] + 1e-6 * (1 + std::fabs(c.wantlb[j])));
      }
      for (size_t j = 0; j < c.wantub.size(); ++j) {
        EXPECT_LE(state->ub[j], c.wantub[j] + 1e-9 * (1 + std::fabs(c.wantub[j])));
        EXPECT_GE(state->ub[j], c.wantub[j] - 1e-6 * (1 + std::fabs(c.wantub[j])));
      }
    }
    // The scratch is clean between uses.
    for (int32_t j = 0; j < state->ncols; ++j) {
      EXPECT_EQ(state->qscratch->qmin[j], 0);
      EXPECT_EQ(state->qscratch->sq[j], 0);
      EXPECT_EQ(state->qscratch->bhi[j], 0);
    }
    mippre_prop_free(&state, nullptr);
  }
}

TEST_F(PropEnv, KindQuadraticWithRows) {
  // x^2 + y^2 <= 1 and x >= 0.8 (a row): y in [-0.6, 0.6] after x moved.
  build({-INF, -INF}, {INF, INF}, "", {{{{0, 1}}, 'G', 0.8}});
  load();
  const int32_t q[2] = {0, 1};
  const double v[2] = {1, 1};
  propqrow row{'L', 1, 0, nullptr, nullptr, 2, q, q, v};
  ASSERT_EQ(mippre_prop_add_quadratic_rows(state, 1, &row, nullptr), 0);
  ASSERT_EQ(mippre_prop_run(state, nullptr), 0);
  EXPECT_NEAR(state->ub[1], 0.6, 1e-6);
  EXPECT_NEAR(state->lb[1], -0.6, 1e-6);
  EXPECT_NEAR(state->ub[0], 1, 1e-6);
}

TEST_F(PropEnv, KindSos) {
  struct Case {
    const char *name;
    char type;
    int first;             // member forced up
    std::vector<double> wantub;  // of the members
  };
  const Case cases[] = {
      {"SOS1 {x, y, z}, x >= 0.5", '1', 0, {10, 0, 0}},
      {"SOS1 {x, y, z}, y >= 0.5", '1', 1, {0, 10, 0}},
      {"SOS2 {a, b, c, d}, a >= 0.5", '2', 0, {10, 10, 0, 0}},
      {"SOS2 {a, b, c, d}, b >= 0.5", '2', 1, {10, 10, 10, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int n = int(c.wantub.size());
    std::vector<double> lb(size_t(n), 0), ub(size_t(n), 10);
    // The member is forced up by a row, so the engine sees the change.
    build(lb, ub, "", {{{{c.first, 1}}, 'G', 0.5}});
    std::vector<int> ind;
    std::vector<double> wt;
    for (int j = 0; j < n; ++j) {
      ind.push_back(j);
      wt.push_back(j + 1);
    }
    const int beg = 0;
    ASSERT_EQ(VNTaddsos(env, lp, 1, n, &c.type, &beg, ind.data(), wt.data(), nullptr), 0);
    std::vector<double> olb, oub;
    std::vector<int32_t> flags;
    ASSERT_EQ(whole(olb, oub, flags), 0);
    for (int j = 0; j < n; ++j) EXPECT_NEAR(oub[size_t(j)], c.wantub[size_t(j)], 1e-12) << j;
  }
  // Two members forced nonzero in an SOS1: infeasible.
  build({0.5, 0.5, 0}, {10, 10, 10}, "", {});
  const int beg = 0, ind[3] = {0, 1, 2};
  const double wt[3] = {1, 2, 3};
  ASSERT_EQ(VNTaddsos(env, lp, 1, 3, "1", &beg, ind, wt, nullptr), 0);
  std::vector<double> olb, oub;
  std::vector<int32_t> flags;
  EXPECT_EQ(whole(olb, oub, flags), PROP_INFEASIBLE);
}

// A kind registered by its own table: y <= x, with y's lower bound above
// x's upper bound reported as infeasible by the kind itself.
struct LeRecord {
  propcons h;
  int32_t x, y;
  int32_t raised;    // notifications seen
  int32_t reported;  // infeasibility reported
  propquadentry entries[2];
};

int le_attach(propcons *c, propstate *st, detclock *) {
  LeRecord *r = reinterpret_cast<LeRecord *>(c);
  mippre_prop_watch_entry(st, r->x, &r->entries[0].h);
  mippre_prop_watch_entry(st, r->y, &r->entries[1].h);
  return 0;
}
int le_raised(propcons *c, propstate *, propentry *, int32_t, double, double) {
  ++reinterpret_cast<LeRecord *>(c)->raised;
  return 0;
}
int le_propagate(propcons *c, propstate *st, int64_t, detclock *) {
  LeRecord *r = reinterpret_cast<LeRecord *>(c);
  if (st->lb[r->y] > st->ub[r->x] + st->feastol) {
    r->reported = 1;
    return PROP_INFEASIBLE;
  }
  if (st->ub[r->x] < st->ub[r->y]) mippre_prop_tighten_ub(st, r->y, st->ub[r->x]);
  if (st->lb[r->y] > st->lb[r->x]) mippre_prop_tighten_lb(st, r->x, st->lb[r->y]);
  return 0;
}
const propmethods leData = {le_attach, nullptr, le_raised, nullptr, le_propagate};

TEST_F(PropEnv, KindRegistered) {
  // Row: x <= 3; kind: y <= x.
  build({0, 0}, {10, 10}, "", {{{{0, 1}}, 'L', 3}});
  load();
  int st = 0;
  LeRecord *r = static_cast<LeRecord *>(mippre_prop_alloc_block(state, sizeof(LeRecord), &st));
  ASSERT_EQ(st, 0);
  r->h.methods = &leData;
  r->h.status = 6;  // the record's state word, not a status
  r->x = 0;
  r->y = 1;
  r->raised = 0;
  r->reported = 0;
  const int64_t cn = state->ncons;
  propquadentry *e = mippre_prop_set_entry(&r->entries[0], cn, 0);
  EXPECT_EQ(e, &r->entries[1]);
  mippre_prop_set_entry(e, cn, 1);
  ASSERT_EQ(mippre_prop_register_constraint(state, &r->h), cn);
  le_attach(&r->h, state, nullptr);
  ASSERT_EQ(mippre_prop_run(state, nullptr), 0);
  EXPECT_NEAR(state->ub[1], 3, 1e-12);

  // y >= 5 and x <= 3 at the base: the kind, propagated first, reports
  // infeasibility and the run ends with its status.
  const int32_t col = 1, xcol = 0;
  const double five = 5, three = 3;
  mippre_prop_set_base_lb(state, 1, &col, &five, nullptr);
  mippre_prop_set_base_ub(state, 1, &xcol, &three, nullptr);
  EXPECT_EQ(mippre_prop_run(state, nullptr), PROP_INFEASIBLE);
  EXPECT_EQ(r->reported, 1);

  // Removing the kind leaves x <= 3 alone; y >= 5 stands.
  mippre_prop_remove_constraints(state, 1, &cn, nullptr);
  ASSERT_EQ(mippre_prop_run(state, nullptr), 0);
  EXPECT_EQ(state->lb[1], 5);
  EXPECT_EQ(state->ub[1], 10);
  // Back in: the lower bound raised by the kind on x is notified to it.
  mippre_prop_reactivate_constraints(state, 1, &cn, nullptr);
  const double two = 2;
  mippre_prop_set_base_lb(state, 1, &col, &two, nullptr);
  ASSERT_EQ(mippre_prop_run(state, nullptr), 0);
  EXPECT_EQ(state->lb[0], 2);
  EXPECT_GT(r->raised, 0);
}

}  // namespace
