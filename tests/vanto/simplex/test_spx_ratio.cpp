// Ratio tests on hand-made pivot rows and columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "simplex/spx_ratio.h"

namespace {

// A pivot row over n variables with the data a dual test reads.
struct Row {
  int n;
  std::vector<int> ind;
  std::vector<double> val, d, lb, ub;
  std::vector<int32_t> status, e1, e2, len;
  workvec w{};
  ratiotest *rt = nullptr;
  dual_ratio_in in;

  explicit Row(int nvars, int ns) : n(nvars), val(size_t(nvars), 0.0), d(size_t(nvars), 0.0) {
    ind.resize(size_t(nvars));
    lb.assign(size_t(ns), 0.0);
    ub.assign(size_t(ns), 1e20);
    status.assign(size_t(nvars), 0);
    e1.assign(size_t(nvars), 1);
    e2.assign(size_t(nvars), 1);
    len.assign(size_t(ns), 1);
    int st = 0;
    rt = spx_ratio_create(nullptr, nvars, &st);
    EXPECT_EQ(st, 0);
    rt->harristol = 1e-9;
    rt->nstruct = ns;
    rt->collen = len.data();
    in.d = d.data();
    in.status = status.data();
    in.lb = lb.data();
    in.ub = ub.data();
    in.ns = ns;
    in.elig1 = e1.data();
    in.elig2 = e2.data();
  }
  ~Row() { spx_ratio_free(&rt); }
  // Entry of variable j: its pivot-row value and reduced cost.
  void put(int j, double a, double dj) {
    if (val[size_t(j)] == 0) ind[size_t(w.count++)] = j;
    val[size_t(j)] = a;
    d[size_t(j)] = dj;
  }
  workvec *row() {
    w.dim = n;
    w.ind = ind.data();
    w.val = val.data();
    return &w;
  }
  std::set<int> flips() {
    std::vector<int32_t> out(size_t(n) * 2);
    int k = spx_ratio_flip_list(rt, out.data(), nullptr);
    return std::set<int>(out.begin(), out.begin() + k);
  }
};

bool marks_clear(const ratiotest *rt) {
  return std::all_of(rt->mark, rt->mark + rt->capacity, [](int v) { return v == 0; });
}

}  // namespace

// Entries of magnitude 1e-13 or less are never candidates: the dual tests
// return 2 with an unlimited step and a pure step with a limit.
TEST(SpxRatio, TinyEntriesAreNoCandidates) {
  for (int phase = 1; phase <= 2; ++phase) {
    SCOPED_TRACE(phase);
    Row r(4, 4);
    r.put(2, 1e-14, 0.5);
    auto run = [&](double limit) {
      return phase == 1 ? spx_dual_ratio_simple_core(r.rt, r.in, 'I', r.row(), limit, 1.0, nullptr)
                        : spx_dual_ratio_core(r.rt, r.in, 'I', r.row(), limit, 1.0, nullptr);
    };
    EXPECT_EQ(run(RATIO_INF), RATIO_UNBOUNDED);
    EXPECT_EQ(r.rt->result, -1);
    EXPECT_EQ(run(3.0), RATIO_OK);
    EXPECT_EQ(r.rt->result, -1);
    EXPECT_EQ(r.rt->step, 3.0);
    EXPECT_EQ(r.rt->objchange, 3.0);
  }
}

// Ties of ratio and magnitude go to the shorter column, a slack beats any
// structural column, and without length weighting the earlier entry wins.
TEST(SpxRatio, LengthWeightsBreakTies) {
  struct Case {
    int first, second;       // variables in row order
    int len_first, len_second;
    bool weighting;
    int want;
  };
  const Case cases[] = {
      {0, 1, 7, 3, true, 1},   // shorter column enters
      {0, 5, 1, 0, true, 5},   // slack (index >= ns) beats a column of length 1
      {0, 1, 7, 3, false, 0},  // no weighting: the earlier one
      {0, 1, 60, 50, true, 0}, // both weigh 50: the earlier one
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.want);
    Row r(6, 4);
    r.len[0] = c.len_first;
    if (c.second < 4) r.len[size_t(c.second)] = c.len_second;
    if (!c.weighting) r.rt->nstruct = -1;
    r.put(c.first, 2.0, 1.0);
    r.put(c.second, 2.0, 1.0);
    ASSERT_EQ(spx_dual_ratio_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 1e-7, nullptr), RATIO_OK);
    EXPECT_EQ(r.rt->result, c.want);
    EXPECT_EQ(r.rt->step, 0.5);
  }
  // A repaired singular basis switches the weighting off for the run.
  Row r(6, 4);
  r.len[1] = 2;
  r.in.lengths_off = 1;
  r.put(0, 2.0, 1.0);
  r.put(1, 2.0, 1.0);
  spx_dual_ratio_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 1e-7, nullptr);
  EXPECT_EQ(r.rt->result, 0);
  EXPECT_EQ(r.rt->nstruct, -1);
}

// The Harris bound lets a larger pivot with a slightly larger ratio win.
TEST(SpxRatio, HarrisBoundPrefersLargerPivot) {
  Row r(4, 4);
  r.rt->harristol = 1e-6;
  r.put(0, 1.0, 0.5);          // ratio 0.5, bound 0.500001
  r.put(1, 10.0, 5.000005);    // ratio 0.5000005, bound 0.5000006
  r.put(2, -3.0, 1.0);         // wrong sign for 'I'
  ASSERT_EQ(spx_dual_ratio_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 1e-7, nullptr), RATIO_OK);
  EXPECT_EQ(r.rt->result, 1);
  EXPECT_NEAR(r.rt->harris, 0.5000006, 1e-15);
  // Direction 'D' takes the negative entry.
  ASSERT_EQ(spx_dual_ratio_core(r.rt, r.in, 'D', r.row(), RATIO_INF, 1e-7, nullptr), RATIO_OK);
  EXPECT_EQ(r.rt->result, 2);
  EXPECT_NEAR(r.rt->step, 1.0 / 3.0, 1e-15);
}

// Bound flipping: groups with finite ranges are passed while the slope stays
// positive; an infinite range ends the walk; a slope that never turns ends
// with the last group's best after flipping the earlier ones.
TEST(SpxRatio, GroupedBoundFlipping) {
  {
    Row r(6, 4);  // variables 4, 5 are logicals (infinite range)
    r.ub[0] = 2.0, r.ub[1] = 2.0;
    r.put(0, 1.0, 1.0);  // ratio 1, range x magnitude 2
    r.put(1, 1.0, 2.0);  // ratio 2, 2
    r.put(4, 1.0, 3.0);  // ratio 3, infinite range
    ASSERT_EQ(spx_dual_ratio_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 5.0, nullptr), RATIO_OK);
    EXPECT_EQ(r.rt->result, 4);
    EXPECT_EQ(r.rt->step, 3.0);
    EXPECT_EQ(r.flips(), (std::set<int>{0, 1}));
    EXPECT_NEAR(r.rt->objchange, 5.0 * 1 + 3.0 * 1 + 1.0 * 1, 1e-12);
    EXPECT_TRUE(marks_clear(r.rt));
    // Without flipping the first group is taken.
    r.rt->flip = 0;
    ASSERT_EQ(spx_dual_ratio_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 5.0, nullptr), RATIO_OK);
    EXPECT_EQ(r.rt->result, 0);
    EXPECT_TRUE(r.flips().empty());
  }
  {
    Row r(4, 4);
    for (int j = 0; j < 3; ++j) {
      r.ub[size_t(j)] = 1.0;
      r.put(j, 1.0, 1.0 + j);
    }
    ASSERT_EQ(spx_dual_ratio_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 100.0, nullptr), RATIO_OK);
    EXPECT_EQ(r.rt->result, 2);
    EXPECT_EQ(r.flips(), (std::set<int>{0, 1}));
    // A step limit below the third breakpoint: a pure step flipping the
    // first two.
    ASSERT_EQ(spx_dual_ratio_core(r.rt, r.in, 'I', r.row(), 2.5, 100.0, nullptr), RATIO_OK);
    EXPECT_EQ(r.rt->result, -1);
    EXPECT_EQ(r.rt->step, 2.5);
    EXPECT_EQ(r.flips(), (std::set<int>{0, 1}));
  }
}

// Results 9003: a tiny pivot next to a large entry, a negative step unless
// the record is relaxed.
TEST(SpxRatio, UnacceptablePivots) {
  {
    Row r(4, 4);
    r.put(0, 2e-9, 1e-9);
    r.put(1, -1.0, 1.0);
    EXPECT_EQ(spx_dual_ratio_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 1.0, nullptr), RATIO_REFUSED);
    EXPECT_EQ(r.rt->result, 0);  // the rejected pivot stays visible
    EXPECT_TRUE(marks_clear(r.rt));
  }
  {
    Row r(4, 4);
    r.put(0, 1.0, -1.0);  // ratio -1
    r.rt->flip = 0;
    EXPECT_EQ(spx_dual_ratio_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 1.0, nullptr), RATIO_REFUSED);
    r.rt->relaxed = 1;
    EXPECT_EQ(spx_dual_ratio_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 1.0, nullptr), RATIO_OK);
    EXPECT_EQ(r.rt->step, -1.0);
  }
}

// The sorted variant finds the same entering variable, step, objective
// change and bound flips as the grouped test on random rows.
TEST(SpxRatio, SortedEqualsGrouped) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const int ns = 30, n = 40;
    Row r(n, ns);
    r.rt->harristol = 1e-12;
    for (int j = 0; j < n; ++j) {
      if (u(rng) < 0.4) continue;
      if (j < ns) r.ub[size_t(j)] = u(rng) < 0.15 ? 1e20 : 0.1 + 3 * u(rng);
      r.len[size_t(j % ns)] = 3;
      r.put(j, 0.5 + u(rng), u(rng) * 4);
    }
    const double slope = 0.5 + 20 * u(rng);
    const double limit = trial % 3 == 0 ? 1 + 3 * u(rng) : RATIO_INF;
    int g = spx_dual_ratio_core(r.rt, r.in, 'I', r.row(), limit, slope, nullptr);
    int gres = r.rt->result;
    double gstep = r.rt->step, gobj = r.rt->objchange;
    auto gflips = r.flips();
    int s = spx_dual_ratio_sorted_core(r.rt, r.in, 'I', r.row(), limit, slope, nullptr);
    EXPECT_EQ(s, g);
    if (g == RATIO_UNBOUNDED) continue;
    EXPECT_EQ(r.rt->result, gres);
    EXPECT_NEAR(r.rt->step, gstep, 1e-12);
    EXPECT_NEAR(r.rt->objchange, gobj, 1e-9 * (1 + std::fabs(gobj)));
    EXPECT_EQ(r.flips(), gflips);
  }
}

namespace {

// The grouped bound-flipping walk written plainly (direction 'I', no free
// variables, no cost shifting): every group scans all candidates.
struct walk_result {
  int result = -1;
  double step = 0, obj = 0;
  std::set<int> flips;
};
walk_result plain_grouped_walk(const Row &r, double tol, double limit, double slope) {
  struct cand {
    int j;
    double ratio, mag;
  };
  std::vector<cand> c;
  double M = 0;
  auto harris = [&](double floor) {
    double b = RATIO_INF;
    bool any = false;
    for (const cand &k : c)
      if (k.ratio < 1e37 && k.mag > floor && (!any || tol < k.mag * (b - k.ratio))) {
        b = tol / k.mag + k.ratio;
        any = true;
      }
    return b;
  };
  for (int q = 0; q < r.w.count; ++q) {
    const int j = r.ind[size_t(q)];
    const double a = r.val[size_t(j)];
    M = std::max(M, std::fabs(a));
    if (a > 1e-13) c.push_back({j, r.d[size_t(j)] / a, a});
  }
  auto finite = [&](int j) { return j < r.in.ns && r.ub[size_t(j)] < 1e20 && r.lb[size_t(j)] > -1e20; };
  walk_result w;
  double bound = harris(-1), F = 0, obj = 0, s = slope;
  std::vector<int> flips;
  size_t split = 0;
  for (;;) {
    bound = std::max(bound, 0.0);
    if (limit < bound) {
      w.result = -1;
      w.step = limit;
      w.obj = obj + (limit - F) * s;
      w.flips.insert(flips.begin(), flips.end());
      return w;
    }
    int best = -1;
    double bestscore = 0;
    for (size_t k = 0; k < c.size(); ++k) {
      if (c[k].ratio > bound) continue;
      const double sc = c[k].mag / spx_ratio_length_weight(r.rt, c[k].j);
      if (best < 0 || sc > bestscore) best = int(k), bestscore = sc;
    }
    if (best < 0) break;
    bool stop = false;
    double sum = 0;
    std::vector<int> group;
    for (const cand &k : c) {
      if (k.ratio > bound) continue;
      if (!finite(k.j)) {
        stop = true;
        break;
      }
      group.push_back(k.j);
      sum += (r.ub[size_t(k.j)] - r.lb[size_t(k.j)]) * k.mag;
    }
    const double J = c[size_t(best)].ratio;
    obj += (J - F) * s;
    F = J;
    w.result = c[size_t(best)].j;
    w.step = J;
    w.obj = obj;
    const double next = s - 0.9999999999999997 * sum;
    if (stop || next <= 0) break;
    flips.insert(flips.end(), group.begin(), group.end());
    split = flips.size();
    s = next;
    for (cand &k : c)
      if (k.ratio <= bound) k.ratio = 1e37;
    bound = harris(1e-11 * M);
    if (bound >= 1e37) break;
  }
  w.flips.insert(flips.begin(), flips.begin() + long(split));
  return w;
}

}  // namespace

// The grouped test agrees with the plain walk on long random rows with many
// groups: narrow Harris bounds (many small groups, most candidates far
// beyond the turning breakpoint) and wide ones (a bound reaching past the
// breakpoint, so the candidates beyond it take part), with logicals that
// stop the walk and tiny entries that stay out of the Harris bounds, and
// rows without logicals, whose walks pass groups until the slope turns.
TEST(SpxRatio, GroupedWalkOnLongRows) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int checked = 0;
  for (int trial = 0; trial < 120; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 1000, ns = trial % 4 == 3 ? n : 900;
    Row r(n, ns);
    const double tol = trial % 3 == 0 ? 1e-9 : trial % 3 == 1 ? 0.05 : 0.5;
    r.rt->harristol = tol;
    for (int j = 0; j < n; ++j) {
      if (u(rng) < 0.3) continue;
      if (j < ns) r.ub[size_t(j)] = 0.05 + u(rng);
      r.len[size_t(j % ns)] = 1 + int(8 * u(rng));
      const double a = u(rng) < 0.05 ? 1e-9 * (1 + u(rng)) : 0.2 + u(rng);
      r.put(j, u(rng) < 0.2 ? -a : a, 50 * u(rng));
    }
    const double slope = 1 + 40 * u(rng);
    const double limit = trial % 5 == 0 ? 2 + 10 * u(rng) : RATIO_INF;
    const walk_result want = plain_grouped_walk(r, tol, limit, slope);
    const int st = spx_dual_ratio_core(r.rt, r.in, 'I', r.row(), limit, slope, nullptr);
    if (st == RATIO_UNBOUNDED) continue;
    EXPECT_EQ(r.rt->result, want.result);
    EXPECT_NEAR(r.rt->step, want.step, 1e-12 * (1 + std::fabs(want.step)));
    EXPECT_NEAR(r.rt->objchange, want.obj, 1e-9 * (1 + std::fabs(want.obj)));
    EXPECT_EQ(r.flips(), want.flips);
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

// The sorted variant reports 2 when the slope never turns and the step is
// unlimited; the grouped one calls it below the sorted-flip bound.
TEST(SpxRatio, SortedUnboundedAndDispatch) {
  Row r(4, 4);
  r.ub[0] = 1.0;
  r.put(0, 1.0, 1.0);
  r.in.feastol = 1e-6;
  EXPECT_EQ(spx_dual_ratio_sorted_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 5.0, nullptr), RATIO_UNBOUNDED);
  r.rt->sortedbound = 10;
  r.in.itcnt = 3;
  EXPECT_EQ(spx_dual_ratio_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 5.0, nullptr), RATIO_UNBOUNDED);
  r.in.itcnt = 10;  // grouped: the one group is passed, then no candidate is left
  EXPECT_EQ(spx_dual_ratio_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 5.0, nullptr), RATIO_OK);
  EXPECT_EQ(r.rt->result, 0);
}

// Phase 1: the eligibility flags choose the candidates; groups are walked
// while the slope stays above 1e-6.
TEST(SpxRatio, DualPhase1Flags) {
  Row r(6, 6);
  r.put(0, 1.0, 0.5);   // 'I', positive: needs flag 1
  r.put(1, -1.0, -0.2); // 'I', negative: needs flag 2, ratio 0.2
  r.put(2, 2.0, 3.0);   // ratio 1.5
  r.e2[1] = 0;
  ASSERT_EQ(spx_dual_ratio_simple_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 0.5, nullptr), RATIO_OK);
  EXPECT_EQ(r.rt->result, 0);  // variable 1 is not eligible; 0 stops the walk (slope 0.5 - 1 <= 1e-6)
  EXPECT_EQ(r.rt->step, 0.5);
  r.e2[1] = 1;
  ASSERT_EQ(spx_dual_ratio_simple_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 2.5, nullptr), RATIO_OK);
  // Groups 1 (ratio 0.2) and 0 (0.5) are passed with slope 2.5 -> 1.5 ->
  // 0.5; the group of variable 2 turns it.
  EXPECT_EQ(r.rt->result, 2);
  EXPECT_EQ(r.rt->step, 1.5);
  EXPECT_NEAR(r.rt->objchange, 2.5 * 0.2 + 1.5 * 0.3 + 0.5 * 1.0, 1e-8);  // breakpoints at Harris bounds
  EXPECT_TRUE(marks_clear(r.rt));
  std::vector<int32_t> list(12);
  EXPECT_EQ(spx_ratio_list_mapped(r.rt, list.data(), nullptr), 3);
  EXPECT_EQ(std::set<int>(list.begin(), list.begin() + 3), (std::set<int>{0, 1, 2}));
}

namespace {

// A transformed column over three basis positions with their values and
// bounds, and a primal test's input over it.
struct PrimalColumn {
  std::vector<double> x, lb, ub, val;
  std::vector<int> ind{0, 1, 2};
  std::vector<int32_t> head{0, 1, 2};
  workvec col{};
  primal_ratio_in in;
  ratiotest *rt = nullptr;
  PrimalColumn(std::vector<double> x_, std::vector<double> lb_, std::vector<double> ub_, std::vector<double> val_)
      : x(std::move(x_)), lb(std::move(lb_)), ub(std::move(ub_)), val(std::move(val_)) {
    col = workvec{3, 3, ind.data(), val.data()};
    in.x = x.data();
    in.lb = lb.data();
    in.ub = ub.data();
    in.head = head.data();
    int st = 0;
    rt = spx_ratio_create(nullptr, 4, &st);
    rt->harristol = 1e-9;
  }
  ~PrimalColumn() { spx_ratio_free(&rt); }
};

}  // namespace

// Primal phase 2: the entering range below the first blocking ratio is a
// bound flip; otherwise the blocking position leaves at the bound it hits.
TEST(SpxRatio, PrimalPhase2) {
  PrimalColumn p({1.0, 5.0, 2.0}, {0.0, 0.0, -1e20}, {4.0, 6.0, 1e20}, {0.5, -2.0, 1.0});
  ratiotest *rt = p.rt;
  primal_ratio_in &in = p.in;
  workvec &col = p.col;
  std::vector<int> &ind = p.ind;
  // 'I': position 0 falls to 0 at step 2, position 1 rises to 6 at 0.5.
  ASSERT_EQ(spx_primal_ratio_for_core(rt, in, 'I', &col, -1.0, 0.3, nullptr), RATIO_OK);
  EXPECT_EQ(rt->result, -1);
  EXPECT_EQ(rt->leavestat, 2);
  EXPECT_EQ(rt->step, 0.3);
  ASSERT_EQ(spx_primal_ratio_for_core(rt, in, 'I', &col, -1.0, RATIO_INF, nullptr), RATIO_OK);
  EXPECT_EQ(rt->result, 1);
  EXPECT_EQ(rt->step, 0.5);
  EXPECT_EQ(rt->leavestat, 2);
  EXPECT_EQ(rt->objchange, -0.5);
  // 'D' moves the other way: position 0 rises to 4 at 6, position 1 falls
  // to 0 at 2.5, position 2 is unbounded below.
  ASSERT_EQ(spx_primal_ratio_for_core(rt, in, 'D', &col, -1.0, RATIO_INF, nullptr), RATIO_OK);
  EXPECT_EQ(rt->result, 1);
  EXPECT_EQ(rt->step, 2.5);
  EXPECT_EQ(rt->leavestat, 0);
  // Nothing blocks: unbounded.
  std::vector<double> v2{0.0, 0.0, 1.0};
  workvec col2{3, 3, ind.data(), v2.data()};
  EXPECT_EQ(spx_primal_ratio_for_core(rt, in, 'I', &col2, -1.0, RATIO_INF, nullptr), RATIO_UNBOUNDED);
  spx_ratio_free(&p.rt);
  EXPECT_EQ(p.rt, nullptr);
}

// Primal phase 1: position 0 is infeasible below its lower bound (phase-1
// box (-inf, 0], cost -1) and is passed at step 2, then may block again at
// its working upper bound (step 6); position 1 is feasible and blocks at 3;
// position 2 holds a slack that blocks at 10.
TEST(SpxRatio, PrimalPhase1PassesBreakpoints) {
  PrimalColumn p({-2.0, 3.0, 5.0}, {-1e20, 0.0, 0.0}, {0.0, 10.0, 1e20}, {-1.0, 1.0, 0.5});
  ratiotest *rt = p.rt;
  primal_ratio_in &in = p.in;
  workvec &col = p.col;
  std::vector<int32_t> &head = p.head;
  std::vector<double> wlb{0.0, 0.0}, wub{4.0, 10.0}, pcost{-1.0, 0.0, 0.0};
  in.wlb = wlb.data();
  in.wub = wub.data();
  in.pcost = pcost.data();
  in.ns = 2;
  in.nvars = 3;
  std::vector<int32_t> passed(8);
  struct Case {
    int flip, artificial;
    double limit;
    int result, leavestat;
    double step, objchange;
    std::vector<int32_t> passed;
  } cases[] = {
      // Passing position 0 leaves slope -0.5; position 1 then turns it.
      {1, 0, RATIO_INF, 1, 0, 3.0, -1.5 * (2 + 1e-9) - 0.5 * (3 - 2 - 1e-9), {0}},
      // Without passing: the first breakpoint blocks.
      {0, 0, RATIO_INF, 0, 0, 2.0, -3.0, {}},
      // An infeasible artificial basic variable counts twice (it crosses
      // from one side of its zero bounds to the other): the slope turns at
      // once.
      {1, 1, RATIO_INF, 0, 0, 2.0, -3.0, {}},
      // A feasible one (phase-1 cost 0) only leaves its bounds: it counts
      // once, and the step passes it as it passes a structural column.
      {1, 2, RATIO_INF, 1, 0, 3.0, -1.5 * (2 + 1e-9) - 0.5 * (3 - 2 - 1e-9), {0}},
      // The step limit comes first: the entering variable flips; the list
      // holds the passed position and the unmarked one within the bound.
      {1, 0, 2.5, -1, 2, 2.5, -1.5 * (2 + 1e-9) - 0.5 * (2.5 - 2 - 1e-9), {0, 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "flip " << c.flip << " limit " << c.limit);
    rt->flip = c.flip;
    std::vector<int32_t> h = head;
    if (c.artificial) h[0] = 7;  // beyond the variable count
    in.head = h.data();
    pcost[0] = c.artificial == 2 ? 0.0 : -1.0;
    ASSERT_EQ(spx_primal_ratio_core(rt, in, 'I', &col, -1.5, c.limit, nullptr), RATIO_OK);
    EXPECT_EQ(rt->result, c.result);
    EXPECT_EQ(rt->leavestat, c.leavestat);
    EXPECT_NEAR(rt->step, c.step, 1e-12);
    EXPECT_NEAR(rt->objchange, c.objchange, 1e-12);
    const int n = spx_ratio_list_copy(rt, passed.data(), nullptr);
    EXPECT_EQ(std::vector<int32_t>(passed.begin(), passed.begin() + n), c.passed);
    for (int k = 0; k < rt->capacity; ++k) EXPECT_EQ(rt->mark[k], 0);
  }
  in.head = head.data();
  // A step that would raise the phase-1 objective is refused.
  std::vector<double> x2{-2.0, -1.0, 5.0};
  in.x = x2.data();
  rt->flip = 0;
  EXPECT_EQ(spx_primal_ratio_core(rt, in, 'I', &col, -1.5, RATIO_INF, nullptr), RATIO_REFUSED);
  rt->relaxed = 1;
  EXPECT_EQ(spx_primal_ratio_core(rt, in, 'I', &col, -1.5, RATIO_INF, nullptr), RATIO_OK);
  EXPECT_EQ(rt->result, 1);
}

namespace {

// A cost-shifting hook over a Row: the reduced cost of j becomes `to(d)`.
struct FakeShift {
  Row *row;
  double (*to)(double);
  int calls = 0;
  static int call(void *ctx, int j, double *d) {
    auto *f = static_cast<FakeShift *>(ctx);
    ++f->calls;
    f->row->d[size_t(j)] = f->to(f->row->d[size_t(j)]);
    *d = f->row->d[size_t(j)];
    return 1;
  }
  ratio_shift hook() { return ratio_shift{&FakeShift::call, this}; }
};

}  // namespace

// Phase 1: a chosen candidate with a negative ratio whose reduced cost lies
// within the tolerance is shifted and the group rebuilt; one beyond the
// tolerance is left. Sorted phase 2: a wrong-way step shifts the chosen
// cost and the step becomes 0.
TEST(SpxRatio, CostShiftingInPhase1AndSorted) {
  struct Case {
    double d0;
    int calls;
    double step;
  } cases[] = {{-5e-7, 1, -5e-7 + 1e-5}, {-5e-5, 0, -5e-5}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.d0);
    Row r(4, 4);
    r.rt->harristol = 1e-6;
    r.put(0, 1.0, c.d0);
    r.put(1, 1.0, 2.0);
    FakeShift f{&r, [](double d) { return d + 1e-5; }};
    r.in.shift = f.hook();
    const int st = spx_dual_ratio_simple_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 0.5, nullptr);
    EXPECT_EQ(f.calls, c.calls);
    EXPECT_EQ(r.rt->result, 0);
    EXPECT_NEAR(r.rt->step, c.step, 1e-15);
    EXPECT_EQ(st, c.calls ? RATIO_OK : RATIO_REFUSED);  // an unshifted step of -5e-5 goes the wrong way
    EXPECT_TRUE(marks_clear(r.rt));
  }
  Row r(4, 4);
  r.rt->harristol = 1e-6;
  r.ub[0] = 1.0;
  r.put(0, 1.0, -1e-4);
  r.put(1, 1.0, 2.0);
  EXPECT_EQ(spx_dual_ratio_sorted_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 0.5, nullptr), RATIO_REFUSED);
  FakeShift f{&r, [](double) { return 0.0; }};
  r.in.shift = f.hook();
  EXPECT_EQ(spx_dual_ratio_sorted_core(r.rt, r.in, 'I', r.row(), RATIO_INF, 0.5, nullptr), RATIO_OK);
  EXPECT_EQ(f.calls, 1);
  EXPECT_EQ(r.rt->result, 0);
  EXPECT_EQ(r.rt->step, 0.0);
  EXPECT_EQ(r.d[0], 0.0);
}

// The collection reads the candidates' entries and reduced costs from the
// arrays given in the order of the row's list when it has them: every test
// (grouped, sorted, both directions, rows with entries tiny enough for the
// second collection, wrong-way steps that shift costs) then ends as it does
// from the scattered entries, and reads neither the row's values nor the
// reduced costs by variable (the listed run gets neither); so does a run
// on candidates the caller collected entry by entry, free variables among
// them, and one from the entries listed before the sign of the status with
// the reduced costs by variable unsigned (variables at their upper bound
// among them).
TEST(SpxRatio, ListedEntriesGiveTheSameTest) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  enum { grouped, sorted };
  const struct {
    int core;
    int dir;
    double tiny;   // share of entries of magnitude about 1e-12 of the others
    bool shifts;   // some reduced costs about -1e-7, shifted to 0 by a hook
    bool frees = false;  // some free variables (candidates with an entry of either sign)
    bool uppers = false;  // some variables at a finite upper bound
  } cases[] = {{grouped, 'I', 0.0, false}, {grouped, 'D', 0.0, false},      {grouped, 'I', 0.3, false},
               {sorted, 'I', 0.0, false},  {sorted, 'D', 0.2, false},       {grouped, 'I', 0.0, true},
               {grouped, 'D', 0.1, true},  {sorted, 'I', 0.0, true},        {sorted, 'D', 0.0, true},
               {grouped, 'D', 0.0, false, true}, {sorted, 'I', 0.1, false, true}, {grouped, 'I', 0.1, true, true},
               {grouped, 'I', 0.1, true, true, true}, {sorted, 'D', 0.1, true, false, true},
               {grouped, 'D', 0.0, false, false, true}};
  for (const auto &cs : cases) {
    int shifted = 0;  // trials in which the hook was called
    for (int trial = 0; trial < 60; ++trial) {
      SCOPED_TRACE(testing::Message() << "core " << cs.core << " dir " << char(cs.dir) << " trial " << trial);
      const int ns = 30, n = 40;
      Row r(n, ns);
      r.rt->harristol = 1e-9;
      for (int j = 0; j < n; ++j) {
        if (u(rng) < 0.3) continue;
        if (j < ns) r.ub[size_t(j)] = u(rng) < 0.3 ? 1e20 : 0.1 + 3 * u(rng);
        double a = (u(rng) < 0.5 ? -1 : 1) * (0.2 + u(rng));
        if (u(rng) < cs.tiny) a *= 1e-12;
        const double below = u(rng) < 0.1 ? (cs.shifts ? 1e-7 * (1 + u(rng)) : 1e-10) : 0.0;
        r.put(j, a, (below > 1e-8 ? 0.0 : u(rng) * 3) - below);
        if (cs.frees && u(rng) < 0.15) {
          r.status[size_t(j)] = 3;  // free: its reduced cost near 0, of either sign
          r.d[size_t(j)] = 1e-3 * (u(rng) - 0.5);
          r.in.has_free = 1;
        } else if (cs.uppers && j < ns && r.ub[size_t(j)] < 1e20 && u(rng) < 0.4) {
          r.status[size_t(j)] = 2;
        }
      }
      FakeShift f{&r, [](double) { return 0.0; }};
      if (cs.shifts) r.in.shift = f.hook();
      const std::vector<double> d_before = r.d;
      const double slope = 0.5 + 20 * u(rng);
      const double limit = trial % 3 == 0 ? 1 + 3 * u(rng) : RATIO_INF;
      auto run = [&](const workvec *row) {
        return cs.core == grouped ? spx_dual_ratio_core(r.rt, r.in, cs.dir, row, limit, slope, nullptr)
                                  : spx_dual_ratio_sorted_core(r.rt, r.in, cs.dir, row, limit, slope, nullptr);
      };
      const int st0 = run(r.row());
      const int calls0 = f.calls;
      shifted += calls0 > 0;
      const std::vector<double> d_after = r.d;
      const int res0 = r.rt->result, nc0 = r.rt->ncand;
      const double step0 = r.rt->step, obj0 = r.rt->objchange, mx0 = r.rt->maxmag;
      const auto flips0 = r.flips();
      std::vector<double> la, ld;
      for (int q = 0; q < r.w.count; ++q) {
        la.push_back(r.val[size_t(r.ind[size_t(q)])]);
        ld.push_back(d_before[size_t(r.ind[size_t(q)])]);
      }
      // Runs the test again from the reduced costs before and expects the
      // outcome of the first run.
      auto same_again = [&](const workvec *row) {
        r.d = d_before;
        f.calls = 0;
        EXPECT_EQ(run(row), st0);
        EXPECT_EQ(f.calls, calls0);
        EXPECT_EQ(r.d, d_after);
        EXPECT_EQ(r.rt->result, res0);
        EXPECT_EQ(r.rt->ncand, nc0);
        EXPECT_EQ(r.rt->step, step0);
        EXPECT_EQ(r.rt->objchange, obj0);
        EXPECT_EQ(r.rt->maxmag, mx0);
        EXPECT_EQ(r.flips(), flips0);
      };
      // The same entries before the sign of the status, and the reduced
      // costs by variable unsigned.
      std::vector<double> la_unsigned = la, dj_unsigned = d_before;
      for (int q = 0; q < r.w.count; ++q)
        if (r.status[size_t(r.ind[size_t(q)])] == 2) la_unsigned[size_t(q)] = -la[size_t(q)];
      for (int j = 0; j < n; ++j)
        if (r.status[size_t(j)] == 2) dj_unsigned[size_t(j)] = -d_before[size_t(j)];
      workvec listed = *r.row();
      listed.val = nullptr;
      r.in.d = nullptr;
      for (const bool unsigned_form : {false, true}) {
        SCOPED_TRACE(unsigned_form ? "unsigned entries and reduced costs" : "signed entries");
        r.in.listed_a = unsigned_form ? la_unsigned.data() : la.data();
        r.in.listed_d = unsigned_form ? nullptr : ld.data();
        r.in.unsigned_dj = unsigned_form ? dj_unsigned.data() : nullptr;
        same_again(&listed);
        // The candidates collected by the caller entry by entry: the same
        // test; a collection for the other kind of test is collected again.
        for (const bool other : {false, true}) {
          SCOPED_TRACE(other ? "collected for the other test" : "collected");
          dual_collector col(r.rt, cs.dir, (cs.core == sorted) != other);
          for (int q = 0; q < r.w.count; ++q)
            col.add(r.ind[size_t(q)], la[size_t(q)], ld[size_t(q)], true, r.status[size_t(r.ind[size_t(q)])] == 3);
          const dual_collected c = col.finish();
          r.in.collected = &c;
          same_again(&listed);
          r.in.collected = nullptr;
        }
      }
    }
    if (cs.shifts) {
      EXPECT_GT(shifted, 0) << "core " << cs.core << " dir " << char(cs.dir);
    }
  }
}
