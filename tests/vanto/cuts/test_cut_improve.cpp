// The single moves of the improvement pass on a two-column fixture: an
// integer column x moved one unit towards a lower objective, the equality
// row it breaks repaired by its singleton continuous column y; no move
// where x would leave its bounds or y cannot take the repair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/util_detclock.h"
#include "cuts/cut_improve.h"

namespace {

TEST(CutImprove, SingleMovesRepairedBySingletons) {
  //   min x, x - y = 0, x integer in [0, 5], y continuous in [ylb, 10].
  const struct {
    const char *name;
    double x, y, ylb;
    int64_t moves;
    double xafter, yafter;
  } cases[] = {
      {"y takes up the step", 3, 3, 0, 1, 2, 2},
      {"x at its lower bound", 0, 0, 0, 0, 0, 0},
      {"y at its lower bound", 3, 3, 3, 0, 3, 3},
  };
  const int64_t beg[2] = {0, 1}, end[2] = {1, 2};
  const int32_t ind[2] = {0, 0};
  const double val[2] = {1, -1}, cost[2] = {1, 0};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const double lb[2] = {0, c.ylb}, ub[2] = {5, 10};
    mipimprovedata p;
    p.m = 1;
    p.n = 2;
    p.beg = beg;
    p.end = end;
    p.ind = ind;
    p.val = val;
    p.sense = "E";
    p.ctype = "IC";
    p.lb = lb;
    p.ub = ub;
    p.cost = cost;
    std::vector<double> x{c.x, c.y}, slack{0.0};
    int64_t moves = 0;
    double z = c.x;
    ASSERT_EQ(mip_improve_one_opt(p, x.data(), slack.data(), &moves, &z, 1e-6, 1e-6, util_detclock_default()), 0);
    EXPECT_EQ(moves, c.moves);
    EXPECT_EQ(x[0], c.xafter);
    EXPECT_EQ(x[1], c.yafter);
    EXPECT_EQ(z, c.xafter);
    EXPECT_EQ(slack[0], 0.0);  // the row stays tight
  }
}

}  // namespace
