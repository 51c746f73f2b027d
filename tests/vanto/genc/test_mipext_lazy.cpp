// Lazy constraints in the MIP search: random Euclidean TSP instances whose
// subtour rows come from a lazy-constraint callback at integral points or
// are given up front as lazy constraints, against the shortest tour found by
// enumeration; presolve on and off (two edges fixed by their bounds, so
// that presolve removes their columns and the rows are crushed). The entries of the callback rows
// (VNTcutcallbackadd): where-from, purgeable, sense and index errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "mip/mip_testutil.h"
#include "tsp_gen.h"
#include "vanto/vanto.h"

namespace {

// A heuristic callback that offers a fixed point (a set of cycles shorter
// than the shortest tour) at every call.
struct OfferCb {
  std::vector<double> x;
  double obj = 0;
  int calls = 0;
};

int VNTAPI offer_cb(VNTCENVptr, void *, int, void *handle, double *objval, double *x, int *checkfeas,
                    int *useraction) {
  auto *h = static_cast<OfferCb *>(handle);
  ++h->calls;
  std::copy(h->x.begin(), h->x.end(), x);
  *objval = h->obj;
  *checkfeas = 0;
  *useraction = VNT_CALLBACK_SET;
  return 0;
}

class MipextLazy : public MipEnv {
 protected:
  // max 8 7 6 5 4 . x, 5 5 5 4 4 . x <= 12, x binary; parameters at their defaults.
  void knapsack5() {
    int st = 0;
    lp = VNTcreateprob(env, &st, "knap");
    const double obj[] = {8, 7, 6, 5, 4}, lb[] = {0, 0, 0, 0, 0}, ub[] = {1, 1, 1, 1, 1}, rhs = 12;
    const double val[] = {5, 5, 5, 4, 4};
    const int beg = 0, ind[] = {0, 1, 2, 3, 4};
    ASSERT_EQ(VNTnewcols(env, lp, 5, obj, lb, ub, "BBBBB", nullptr), 0);
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 5, &rhs, "L", &beg, ind, val, nullptr, nullptr), 0);
    ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
    ASSERT_EQ(VNTsetdefaults(env), 0);
  }
  void build(const Tsp &t) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "tsp");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(tsp_build(env, lp, t), 0);
  }
  // Every subtour row of sets of 2 .. n/2 cities as lazy constraints.
  void add_all_subtours(const Tsp &t) {
    std::vector<int> beg, ind;
    std::vector<double> val, rhs;
    std::vector<char> sense;
    std::vector<int> ri;
    std::vector<double> rv;
    for (unsigned mask = 1; mask < (1u << t.n); ++mask) {
      const int k = __builtin_popcount(mask);
      if (k < 2 || k > t.n / 2) continue;
      std::vector<int> s;
      for (int i = 0; i < t.n; ++i)
        if (mask & (1u << i)) s.push_back(i);
      t.subtour_row(s, ri, rv);
      beg.push_back(int(ind.size()));
      ind.insert(ind.end(), ri.begin(), ri.end());
      val.insert(val.end(), rv.begin(), rv.end());
      rhs.push_back(double(k) - 1);
      sense.push_back('L');
    }
    lazycount = int(rhs.size());
    ASSERT_EQ(VNTaddlazyconstraints(env, lp, lazycount, int(ind.size()), rhs.data(), sense.data(), beg.data(),
                                    ind.data(), val.data(), nullptr),
              0);
  }
  std::string log() const {
    std::string s;
    for (const auto &l : results) s += l;
    return s;
  }
  // The solution is one tour of the reported length.
  void expect_tour(const Tsp &t, double best) {
    const int stat = VNTgetstat(env, lp);
    EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, best, 1e-6);
    const int m = int(t.edges.size());
    std::vector<double> x(static_cast<size_t>(m));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, m - 1), 0);
    EXPECT_EQ(t.components(x.data()).size(), 1u);
    double length = 0;
    for (int k = 0; k < m; ++k) length += x[size_t(k)] * t.len[size_t(k)];
    EXPECT_NEAR(length, best, 1e-6);
  }

  int lazycount = 0;
};

struct TspCase {
  int cities;
  unsigned seed;
};
constexpr TspCase kTspCases[] = {{8, 1}, {9, 11}, {10, 42}};

// The subtour rows come from the lazy-constraint callback, in the user's
// columns (MIPCBREDLP 0, crushed into the presolved problem by the search
// when presolve runs) or in the presolved problem's columns (MIPCBREDLP 1,
// the callback uncrushes the point and crushes its rows itself), or every
// one of them is given up front as a lazy constraint (sizes up to 9: 2^10
// subsets make a slow load).
TEST_F(MipextLazy, TspReachesShortestTour) {
  for (int given : {0, 1, 2})
    for (const TspCase &c : kTspCases) {
      const bool callback = given < 2;
      const int redlp = given == 1 ? 1 : 0;
      if (!callback && c.cities > 9) continue;
      Tsp t(c.cities, c.seed);
      t.fix_edges();
      const double best = t.shortest();
      for (int preind : {1, 0}) {
        SCOPED_TRACE(testing::Message() << (callback ? "callback, MIPCBREDLP " + std::to_string(redlp) + ", "
                                                     : std::string("up front, "))
                                        << c.cities << " cities, seed " << c.seed << ", PREIND " << preind);
        build(t);
        TspCb h;
        h.tsp = &t;
        h.user = lp;
        if (callback) {
          ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, subtour_cb, &h), 0);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, redlp), 0);
        } else {
          add_all_subtours(t);
        }
        results.clear();
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        EXPECT_EQ(env->stats.roadpresolved, preind);
        if (callback) {
          EXPECT_EQ(h.status, 0);
          EXPECT_GT(h.calls, 0);
          EXPECT_GT(h.rows, 0);  // the degree rows alone admit subtours
          for (int w : h.wherefroms) EXPECT_EQ(w, VNT_CALLBACK_MIP_CUT_FEAS);
          // In the presolved problem's columns every row went in crushed.
          EXPECT_EQ(h.crushed, redlp == 1 && preind == 1 ? h.rows : 0);
          ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
        } else {
          const std::string line = "Problem contains " + std::to_string(lazycount) + " lazy constraints.\n";
          EXPECT_NE(log().find(line), std::string::npos) << log();
        }
        expect_tour(t, best);
        // The lazy constraints stay out of the problem's rows.
        EXPECT_EQ(VNTgetnumrows(env, lp), t.n);
        ASSERT_EQ(VNTfreeprob(env, &lp), 0);
      }
    }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Knapsack blocks that share no row: only the lazy row "every item of
// every block, at most kBlockCap of them" joins them. A search that settles
// the blocks one by one (each at its own best) ignores the row and ends
// infeasible; the optimum comes from the best profit of each block per
// number of items, combined over the blocks.
struct BlockModel {
  static constexpr int kBlocks = 4, kItems = 6, kCols = kBlocks * kItems;
  static constexpr double kBlockCap = 5;
  static double weight(int b, int i) { return 3 + 2 * i + b; }
  static double profit(int b, int i) { return 4 + 2 * i + b + (i * b) % 3; }
  static double capacity(int b) { return 17 + b; }
  // The objective (minus the profit) of x on the model with the lazy row,
  // 1e300 when x breaks a row, a bound or integrality.
  static double value(const double *x) {
    double total = 0, count = 0;
    for (int b = 0; b < kBlocks; ++b) {
      double w = 0;
      for (int i = 0; i < kItems; ++i) {
        const double v = x[b * kItems + i];
        if (std::fabs(v - std::round(v)) > 1e-6 || v < -1e-6 || v > 1 + 1e-6) return 1e300;
        w += weight(b, i) * v, total -= profit(b, i) * v, count += v;
      }
      if (w > capacity(b) + 1e-6) return 1e300;
    }
    return count > kBlockCap + 1e-6 ? 1e300 : total;
  }
  static double optimum() {
    const int cap = int(kBlockCap);
    // best[c]: the largest profit of the blocks so far with c items.
    std::vector<double> best(size_t(cap) + 1, -1e300);
    best[0] = 0;
    for (int b = 0; b < kBlocks; ++b) {
      std::vector<double> block(size_t(kItems) + 1, -1e300);
      for (unsigned mask = 0; mask < (1u << kItems); ++mask) {
        double w = 0, p = 0;
        for (int i = 0; i < kItems; ++i)
          if (mask & (1u << i)) w += weight(b, i), p += profit(b, i);
        const int c = __builtin_popcount(mask);
        if (w <= capacity(b)) block[size_t(c)] = std::max(block[size_t(c)], p);
      }
      std::vector<double> next(size_t(cap) + 1, -1e300);
      for (int c = 0; c <= cap; ++c)
        for (int k = 0; k <= kItems && c + k <= cap; ++k)
          next[size_t(c + k)] = std::max(next[size_t(c + k)], best[size_t(c)] + block[size_t(k)]);
      best.swap(next);
    }
    return -*std::max_element(best.begin(), best.end());
  }
  // Every block at its own best, the lazy row ignored: a point better than
  // the optimum that breaks the row.
  static std::vector<double> blocks_alone() {
    std::vector<double> x(static_cast<size_t>(kCols), 0.0);
    for (int b = 0; b < kBlocks; ++b) {
      double top = -1;
      unsigned pick = 0;
      for (unsigned mask = 0; mask < (1u << kItems); ++mask) {
        double w = 0, p = 0;
        for (int i = 0; i < kItems; ++i)
          if (mask & (1u << i)) w += weight(b, i), p += profit(b, i);
        if (w <= capacity(b) && p > top) top = p, pick = mask;
      }
      for (int i = 0; i < kItems; ++i) x[size_t(b * kItems + i)] = (pick >> i) & 1u;
    }
    return x;
  }
};

// The lazy-constraint callback of the block model: the joining row at every
// call, in the user's columns (also where the point satisfies it, so that
// every call, on every thread, maps a row into the searched problem).
struct BlockCb {
  int calls = 0, rows = 0, status = 0;
  int workercalls = 0;  // calls on a thread other than the first
};

int VNTAPI block_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int *useraction) {
  auto *h = static_cast<BlockCb *>(handle);
  *useraction = 0;
  ++h->calls;
  int thread = 0;
  if (int st = VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_MY_THREAD_NUM, &thread)) h->status = st;
  h->workercalls += thread > 0;
  std::vector<double> x(static_cast<size_t>(BlockModel::kCols));
  if (int st = VNTgetcallbacknodex(env, cbdata, wherefrom, x.data(), 0, BlockModel::kCols - 1)) {
    if (!h->status) h->status = st;
    return 0;
  }
  std::vector<int> ind(static_cast<size_t>(BlockModel::kCols));
  std::iota(ind.begin(), ind.end(), 0);
  const std::vector<double> one(size_t(BlockModel::kCols), 1.0);
  const int st = VNTcutcallbackadd(env, cbdata, wherefrom, BlockModel::kCols, BlockModel::kBlockCap, 'L', ind.data(),
                                   one.data(), VNT_USECUT_FORCE);
  if (st && !h->status) h->status = st;
  if (!st) ++h->rows;
  return 0;
}

TEST_F(MipextLazy, BlocksJoinedOnlyByLazyRowsAreSearchedTogether) {
  const double best = BlockModel::optimum();
  for (bool callback : {false, true})
    for (int preind : {1, 0})
      for (int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << (callback ? "callback" : "up front") << ", PREIND " << preind
                                        << ", THREADS " << threads);
        int st = 0;
        lp = VNTcreateprob(env, &st, "blocks");
        ASSERT_EQ(st, 0);
        std::vector<double> obj, lb(size_t(BlockModel::kCols), 0.0), ub(size_t(BlockModel::kCols), 1.0);
        for (int b = 0; b < BlockModel::kBlocks; ++b)
          for (int i = 0; i < BlockModel::kItems; ++i) obj.push_back(-BlockModel::profit(b, i));
        const std::vector<char> ctype(size_t(BlockModel::kCols), 'B');
        ASSERT_EQ(VNTnewcols(env, lp, BlockModel::kCols, obj.data(), lb.data(), ub.data(), ctype.data(), nullptr), 0);
        for (int b = 0; b < BlockModel::kBlocks; ++b) {
          std::vector<int> ind;
          std::vector<double> val;
          for (int i = 0; i < BlockModel::kItems; ++i)
            ind.push_back(b * BlockModel::kItems + i), val.push_back(BlockModel::weight(b, i));
          const double rhs = BlockModel::capacity(b);
          const char sense = 'L';
          const int beg = 0;
          ASSERT_EQ(VNTaddrows(env, lp, 0, 1, BlockModel::kItems, &rhs, &sense, &beg, ind.data(), val.data(),
                               nullptr, nullptr),
                    0);
        }
        BlockCb h;
        if (callback) {
          ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, block_cb, &h), 0);
        } else {
          std::vector<int> ind(static_cast<size_t>(BlockModel::kCols));
          std::iota(ind.begin(), ind.end(), 0);
          const std::vector<double> one(size_t(BlockModel::kCols), 1.0);
          const double rhs = BlockModel::kBlockCap;
          const char sense = 'L';
          const int beg = 0;
          ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, BlockModel::kCols, &rhs, &sense, &beg, ind.data(), one.data(),
                                          nullptr),
                    0);
        }
        // A MIP start that breaks the lazy row is no solution, whatever
        // its objective.
        const std::vector<double> alone = BlockModel::blocks_alone();
        ASSERT_GT(std::accumulate(alone.begin(), alone.end(), 0.0), BlockModel::kBlockCap);
        std::vector<int> all(static_cast<size_t>(BlockModel::kCols));
        std::iota(all.begin(), all.end(), 0);
        const int sbeg = 0, level = VNT_MIPSTART_CHECKFEAS;
        ASSERT_EQ(VNTaddmipstarts(env, lp, 1, BlockModel::kCols, &sbeg, all.data(), alone.data(), &level, nullptr), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
        // Without cuts and heuristics the blocks are settled in the tree, so
        // the workers of the four-thread search meet integral points of
        // their own and call the callback; with them the root and the main
        // thread find nearly every point (three calls, all on thread 0,
        // under some ways of dealing the nodes).
        ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
        ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
        const int stat = VNTgetstat(env, lp);
        EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
        double z = 0;
        ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
        EXPECT_NEAR(z, best, 1e-6);
        std::vector<double> x(static_cast<size_t>(BlockModel::kCols));
        ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, BlockModel::kCols - 1), 0);
        EXPECT_NEAR(BlockModel::value(x.data()), best, 1e-6);
        if (callback) {
          EXPECT_EQ(h.status, 0);
          EXPECT_GT(h.rows, 0);
          if (threads > 1) {
            EXPECT_GT(h.workercalls, 0);
          }
        }
        ASSERT_EQ(VNTfreeprob(env, &lp), 0);
      }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, 0), 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace

namespace {

// min -x - y, x - y <= 0, x integer >= 0, y >= 0: unbounded along (1, 1)
// until the lazy row x + y <= 10 holds; optimum -10.
// With a lazy-constraint callback only the callback knows the constraints,
// and it judges node LP points: a user's solution that violates them (here
// subtours, shorter than any tour) never becomes the incumbent.
TEST_F(MipextLazy, OfferedPointsNeedTheCallbacksJudgement) {
  // 30 cities: a root LP that is not integral, so that the heuristic
  // callback runs; the shortest tour is the callback's result without it.
  const Tsp t(30, 30002);
  build(t);
  TspCb ref;
  ref.tsp = &t;
  ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, subtour_cb, &ref), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  double best = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &best), 0);
  ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
  ASSERT_EQ(VNTfreeprob(env, &lp), 0);
  // The degree rows' own optimum: cycles shorter than the tour.
  build(t);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  OfferCb o;
  o.x.resize(t.edges.size());
  ASSERT_EQ(VNTgetx(env, lp, o.x.data(), 0, int(o.x.size()) - 1), 0);
  ASSERT_EQ(VNTgetobjval(env, lp, &o.obj), 0);
  ASSERT_GT(t.components(o.x.data()).size(), 1u);
  ASSERT_LT(o.obj, best);
  ASSERT_EQ(VNTfreeprob(env, &lp), 0);
  build(t);
  TspCb h;
  h.tsp = &t;
  ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, subtour_cb, &h), 0);
  ASSERT_EQ(VNTsetheuristiccallbackfunc(env, offer_cb, &o), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0), 0);
  // No root cuts: zero-half cuts of the degree rows can make the root
  // integral, and the heuristic callback runs at fractional LPs only.
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, 0), 0);
  EXPECT_GT(o.calls, 0);
  expect_tour(t, best);
  ASSERT_EQ(VNTsetheuristiccallbackfunc(env, nullptr, nullptr), 0);
  ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
}

class MipextLazyRay : public MipextLazy {
 protected:
  void build_ray() {
    int st = 0;
    lp = VNTcreateprob(env, &st, "ray");
    ASSERT_EQ(st, 0);
    const double obj[] = {-1, -1}, lb[] = {0, 0}, ub[] = {VNT_INFBOUND, VNT_INFBOUND};
    const char ctype[] = {'I', 'C'};
    ASSERT_EQ(VNTnewcols(env, lp, 2, obj, lb, ub, ctype, nullptr), 0);
    const int beg = 0, ind[] = {0, 1};
    const double val[] = {1, -1}, rhs = 0;
    const char sense = 'L';
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &rhs, &sense, &beg, ind, val, nullptr, nullptr), 0);
  }
};

struct RayCb {
  std::vector<int> wherefroms;
  int status = 0;
};

// Adds x + y <= 10 whenever the point or direction violates it.
int VNTAPI ray_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int *useraction) {
  auto *h = static_cast<RayCb *>(handle);
  *useraction = 0;
  h->wherefroms.push_back(wherefrom);
  double x[2] = {0, 0};
  if (int st = VNTgetcallbacknodex(env, cbdata, wherefrom, x, 0, 1)) {
    h->status = st;
    return 0;
  }
  if (x[0] + x[1] <= 10 + 1e-9) return 0;
  const int ind[] = {0, 1};
  const double val[] = {1, 1};
  if (int st = VNTcutcallbackadd(env, cbdata, wherefrom, 2, 10.0, 'L', ind, val, VNT_USECUT_FORCE)) h->status = st;
  return 0;
}

TEST_F(MipextLazyRay, UnboundedRelaxationIsBoundedByLazyRow) {
  for (bool callback : {false, true})
    for (int preind : {1, 0}) {
      SCOPED_TRACE(testing::Message() << (callback ? "callback" : "up front") << ", PREIND " << preind);
      build_ray();
      RayCb h;
      if (callback) {
        ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, ray_cb, &h), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0), 0);
      } else {
        const int beg = 0, ind[] = {0, 1};
        const double val[] = {1, 1}, rhs = 10;
        const char sense = 'L';
        ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, 2, &rhs, &sense, &beg, ind, val, nullptr), 0);
      }
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      const int stat = VNTgetstat(env, lp);
      EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, -10, 1e-6);
      if (callback) {
        EXPECT_EQ(h.status, 0);
        ASSERT_FALSE(h.wherefroms.empty());
        EXPECT_EQ(h.wherefroms.front(), VNT_CALLBACK_MIP_CUT_UNBD);
        ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
      }
      ASSERT_EQ(VNTfreeprob(env, &lp), 0);
    }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// What the entry answers from inside a lazy-constraint callback, and a
// callback that adds a row the point satisfies at every call.
struct EntryCb {
  std::vector<int> got;
  int calls = 0;
};

int VNTAPI entry_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int *useraction) {
  auto *h = static_cast<EntryCb *>(handle);
  *useraction = 0;
  ++h->calls;
  const int ind[] = {0, 1}, bad[] = {0, 99};
  const double val[] = {1, 1};
  if (h->got.empty()) {
    h->got.push_back(VNTcutcallbackadd(env, cbdata, wherefrom, 2, 1e6, 'X', ind, val, VNT_USECUT_FORCE));
    h->got.push_back(VNTcutcallbackadd(env, cbdata, wherefrom, 2, 1e6, 'L', bad, val, VNT_USECUT_FORCE));
    h->got.push_back(VNTcutcallbackadd(env, cbdata, wherefrom, 2, 1e6, 'L', ind, val, VNT_USECUT_FILTER));
    h->got.push_back(VNTcutcallbackadd(env, cbdata, wherefrom, 2, 1e6, 'L', ind, val, 7));
    h->got.push_back(VNTcutcallbackadd(env, cbdata, 110, 2, 1e6, 'L', ind, val, VNT_USECUT_FORCE));
    h->got.push_back(VNTcutcallbackadd(env, cbdata, wherefrom, 2, 1e6, 'L', nullptr, val, VNT_USECUT_FORCE));
    h->got.push_back(VNTcutcallbackadd(env, cbdata, wherefrom, -1, 1e6, 'L', ind, val, VNT_USECUT_FORCE));
  }
  // Always satisfied: x0 + x1 <= 10^6 (lower case sense accepted).
  const int st = VNTcutcallbackadd(env, cbdata, wherefrom, 2, 1e6, 'l', ind, val, VNT_USECUT_PURGE);
  return st;
}

TEST_F(MipextLazy, CallbackEntriesCheckTheirArgumentsAndSatisfiedRowsEndTheLoop) {
  const Tsp t(6, 3);
  build(t);
  EntryCb h;
  ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, entry_cb, &h), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const std::vector<int> want = {VNTERR_BAD_SENSE,    1201, VNTERR_BAD_ARGUMENT, VNTERR_BAD_ARGUMENT,
                                 VNTERR_BAD_ARGUMENT, VNTERR_NULL_POINTER, VNTERR_BAD_ARGUMENT};
  EXPECT_EQ(h.got, want);
  // The degree rows alone: the optimum of the model without subtour rows.
  const int stat = VNTgetstat(env, lp);
  EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
  EXPECT_GT(h.calls, 0);
  std::string errs;
  for (const auto &e : errors) errs += e;
  EXPECT_NE(errs.find("Illegal sense entry 1"), std::string::npos) << errs;
  EXPECT_NE(errs.find("Column index 99 out of range"), std::string::npos) << errs;
  // Outside a callback there is no search to add to.
  const int ind[] = {0};
  const double val[] = {1};
  EXPECT_EQ(VNTcutcallbackadd(env, &h, VNT_CALLBACK_MIP_CUT_FEAS, 1, 1, 'L', ind, val, 0), VNTERR_NOT_MIP);
  EXPECT_EQ(VNTcutcallbackaddlocal(env, nullptr, VNT_CALLBACK_MIP_CUT_FEAS, 1, 1, 'L', ind, val), VNTERR_NOT_MIP);
  ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
}

}  // namespace

namespace {

// Hidden parameter 2057: rows slack at the root LP leave it for the lazy
// pool. max x + y + z, x + y <= 1.5, y + z <= 1.5 (tight at the root LP
// x = z = 1, y = 0.5), x + y + z <= 10 (slack): one row of three moves,
// seven nonzeros become four; the optimum 2 stays.
TEST_F(MipextLazy, RootReductionMovesSlackRows) {
  for (bool slackrow : {true, false}) {
    SCOPED_TRACE(slackrow);
    int st = 0;
    lp = VNTcreateprob(env, &st, "reduce");
    const double obj[] = {1, 1, 1}, lb[] = {0, 0, 0}, ub[] = {1, 1, 1};
    ASSERT_EQ(VNTnewcols(env, lp, 3, obj, lb, ub, "BBB", nullptr), 0);
    const int beg[] = {0, 2, 4}, ind[] = {0, 1, 1, 2, 0, 1, 2};
    const double val[] = {1, 1, 1, 1, 1, 1, 1}, rhs[] = {1.5, 1.5, 10};
    ASSERT_EQ(VNTaddrows(env, lp, 0, slackrow ? 3 : 2, slackrow ? 7 : 4, rhs, "LLL", beg, ind, val, nullptr, nullptr),
              0);
    ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_LAZY_ROOT_ROWS, 1), 0);
    results.clear();
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_LAZY_ROOT_ROWS, 0), 0);
    const bool printed = log().find("Lazy constraints: 1 of 3 (NZ in A from 7 to 4)\n") != std::string::npos;
    EXPECT_EQ(printed, slackrow) << log();
    EXPECT_EQ(log().find("Lazy constraints: ") != std::string::npos, slackrow);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, 2, 1e-9);
    ASSERT_EQ(VNTfreeprob(env, &lp), 0);
  }
}

}  // namespace

namespace {

// A local cut at the root is a global cut: max 8x1 + 7x2 + 6x3 + 5x4 + 4x5,
// 5x1 + 5x2 + 5x3 + 4x4 + 4x5 <= 12 has the LP bound 17.5 (x1 = x2 = 1,
// x4 = 0.5); the cover x1 + x2 + x4 <= 2 from the user-cut callback lowers
// the root bound; the optimum 15 stays.
struct LocalCb {
  std::vector<int> got;
};

int VNTAPI local_cut_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int *useraction) {
  auto *h = static_cast<LocalCb *>(handle);
  *useraction = 0;
  double x[5];
  if (VNTgetcallbacknodex(env, cbdata, wherefrom, x, 0, 4)) return 1;
  if (x[0] + x[1] + x[3] <= 2 + 1e-9) return 0;
  const int ind[] = {0, 1, 3};
  const double val[] = {1, 1, 1};
  h->got.push_back(VNTcutcallbackaddlocal(env, cbdata, wherefrom, 3, 2.0, 'L', ind, val));
  return 0;
}

TEST_F(MipextLazy, LocalCutAtTheRootIsGlobal) {
  double bound[2] = {0, 0};
  for (int with : {0, 1}) {
    ASSERT_NO_FATAL_FAILURE(knapsack5());
    for (int p : {VNT_PARAM_COVERS, VNT_PARAM_GUBCOVERS, VNT_PARAM_FLOWCOVERS, VNT_PARAM_MIRCUTS, VNT_PARAM_CLIQUES,
                  VNT_PARAM_IMPLBD, VNT_PARAM_FLOWPATHS, VNT_PARAM_ZEROHALFCUTS, VNT_PARAM_MCFCUTS, VNT_PARAM_FRACCUTS,
                  VNT_PARAM_DISJCUTS})
      ASSERT_EQ(VNTsetintparam(env, p, -1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    LocalCb h;
    if (with) {
      ASSERT_EQ(VNTsetusercutcallbackfunc(env, local_cut_cb, &h), 0);
    }
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTgetbestobjval(env, lp, &bound[with]), 0);
    if (with) {
      ASSERT_FALSE(h.got.empty());
      EXPECT_EQ(h.got.front(), 0);
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 9223372036800000000LL), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, 15, 1e-9);
      ASSERT_EQ(VNTsetusercutcallbackfunc(env, nullptr, nullptr), 0);
    }
    ASSERT_EQ(VNTfreeprob(env, &lp), 0);
  }
  EXPECT_NEAR(bound[0], 17.5, 1e-9);
  EXPECT_LT(bound[1], 17.5 - 1e-6);
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

// The cut callback runs once more after the last round of the root cut
// loop (wherefrom 114), as the last call at the root; a cover it adds
// there, x0 + x1 + x3 <= 2 on the knapsack of the test above, enters the
// root LP and lowers the root bound (17.5 without it) while the optimum 15
// stays.
struct LastCb {
  std::vector<std::pair<int, int>> calls;  // wherefrom, node sequence number
  int addstatus = -99;
};

int VNTAPI last_cut_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int *useraction) {
  auto *h = static_cast<LastCb *>(handle);
  *useraction = VNT_CALLBACK_DEFAULT;
  int seq = -1;
  VNTgetcallbacknodeinfo(env, cbdata, wherefrom, 0, VNT_CALLBACK_INFO_NODE_SEQNUM, &seq);
  h->calls.emplace_back(wherefrom, seq);
  if (wherefrom == VNT_CALLBACK_MIP_CUT_LAST) {
    const int ind[] = {0, 1, 3};
    const double val[] = {1, 1, 1};
    h->addstatus = VNTcutcallbackadd(env, cbdata, wherefrom, 3, 2.0, 'L', ind, val, VNT_USECUT_FORCE);
  }
  return 0;
}

TEST_F(MipextLazy, CutCallbackAfterTheLastRootRound) {
  for (int64_t nodelim : {0LL, 9223372036800000000LL}) {
    ASSERT_NO_FATAL_FAILURE(knapsack5());
    for (int p : {VNT_PARAM_COVERS, VNT_PARAM_GUBCOVERS, VNT_PARAM_FLOWCOVERS, VNT_PARAM_MIRCUTS, VNT_PARAM_CLIQUES,
                  VNT_PARAM_IMPLBD, VNT_PARAM_FLOWPATHS, VNT_PARAM_ZEROHALFCUTS, VNT_PARAM_MCFCUTS, VNT_PARAM_FRACCUTS,
                  VNT_PARAM_DISJCUTS})
      ASSERT_EQ(VNTsetintparam(env, p, -1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, nodelim), 0);
    LastCb h;
    ASSERT_EQ(VNTsetcutcallbackfunc(env, last_cut_cb, &h), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTsetcutcallbackfunc(env, nullptr, nullptr), 0);
    // One call with 114 at the root, after its rounds with 106 (the nodes
    // below it have calls of their own).
    int last = 0, lastpos = -1;
    for (size_t i = 0; i < h.calls.size(); ++i)
      if (h.calls[i].first == VNT_CALLBACK_MIP_CUT_LAST && h.calls[i].second == 0) {
        ++last;
        lastpos = int(i);
      }
    EXPECT_EQ(last, 1);
    ASSERT_GT(lastpos, 0);
    EXPECT_EQ(h.calls[0].first, VNT_CALLBACK_MIP_CUT_LOOP);
    if (nodelim == 0) {
      EXPECT_EQ(lastpos + 1, int(h.calls.size()));
    }
    EXPECT_EQ(h.addstatus, 0);
    if (nodelim == 0) {
      double bound = 0;
      ASSERT_EQ(VNTgetbestobjval(env, lp, &bound), 0);
      EXPECT_LT(bound, 17.5 - 1e-6);
    } else {
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, 15, 1e-9);
    }
    ASSERT_EQ(VNTfreeprob(env, &lp), 0);
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

// At a fractional tree node whose passes and 106 call add nothing, the cut
// callback is asked once more with 114 at the same node; the knapsack of
// the tests above branches (root bound 17.5, optimum 15).
int VNTAPI quiet_cut_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int *useraction) {
  auto *h = static_cast<LastCb *>(handle);
  *useraction = VNT_CALLBACK_DEFAULT;
  int seq = -1;
  VNTgetcallbacknodeinfo(env, cbdata, wherefrom, 0, VNT_CALLBACK_INFO_NODE_SEQNUM, &seq);
  h->calls.emplace_back(wherefrom, seq);
  return 0;
}

TEST_F(MipextLazy, CutCallbackAfterTheLastPassAtNodes) {
  ASSERT_NO_FATAL_FAILURE(knapsack5());
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  LastCb h;
  ASSERT_EQ(VNTsetcutcallbackfunc(env, quiet_cut_cb, &h), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTsetcutcallbackfunc(env, nullptr, nullptr), 0);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, 15, 1e-9);
  ASSERT_GT(VNTgetnodecnt(env, lp), 1);
  int atnodes = 0;
  for (size_t i = 0; i < h.calls.size(); ++i) {
    if (h.calls[i].first != VNT_CALLBACK_MIP_CUT_LAST || h.calls[i].second <= 0) continue;
    ++atnodes;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(h.calls[i - 1], std::make_pair(int(VNT_CALLBACK_MIP_CUT_LOOP), h.calls[i].second));
  }
  EXPECT_GT(atnodes, 0);
  ASSERT_EQ(VNTfreeprob(env, &lp), 0);
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

// Local rows below the root. max 5a + 7b + 6c + 5d + 4e + 3.3f, 5a + 5b +
// 5c + 4d + 4e + 3f <= 12, binaries: optimum 15.3 (b = d = f = 1), 12.3
// with a = 1, 14.3 with b = 0. The branch callback splits the root on a,
// the side a = 1 first. Where a = 1 only one of b and c fits, so the cut
// callback adds the local cut b + c <= 1 at the first node of that subtree;
// below it no node LP point violates it (without it the LP point at a = 1,
// d = 0 has b + c = 1.4), while the nodes with a = 0 keep LP points with
// b + c > 1. The lazy-constraint callback instead adds the local lazy row
// b <= 0 at the first integral point of the subtree with b = 1; were it
// global, the optimum would be 14.3.
struct SubtreeCb {
  int rootseq = -1;    // sequence number of the child a >= 1
  int addednode = -1;  // node that received the local row
  int addstatus = -99;
  int insubtree = 0;   // later calls at nodes of the subtree
  int violated = 0;    // of those, LP points that violate the row
  int outside = 0;     // later calls with a = 0 at LP points with b + c > 1
  int branchstatus = 0;
  bool lazy = false;   // b <= 0 from the lazy-constraint callback
};

int VNTAPI subtree_branch_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int, int, int, int,
                             const double *, const int *, const int *, const char *, const int *, int *useraction) {
  auto *h = static_cast<SubtreeCb *>(handle);
  *useraction = VNT_CALLBACK_DEFAULT;
  int depth = -1;
  if (VNTgetcallbacknodeinfo(env, cbdata, wherefrom, 0, VNT_CALLBACK_INFO_NODE_DEPTH, &depth) || depth != 0)
    return 0;
  double z = 0;
  VNTgetcallbacknodeobjval(env, cbdata, wherefrom, &z);
  const int col = 0, zero = 0, one = 1;
  int s0 = -1, s1 = -1;
  h->branchstatus |= VNTbranchcallbackbranchbds(env, cbdata, wherefrom, z, 1, &col, "L", &one, nullptr, &s1);
  h->branchstatus |= VNTbranchcallbackbranchbds(env, cbdata, wherefrom, z, 1, &col, "U", &zero, nullptr, &s0);
  h->rootseq = s1;
  *useraction = VNT_CALLBACK_SET;
  return 0;
}

int VNTAPI subtree_cut_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int *useraction) {
  auto *h = static_cast<SubtreeCb *>(handle);
  *useraction = VNT_CALLBACK_DEFAULT;
  double lb = 0, x[6] = {};
  int seq = -1;
  if (VNTgetcallbacknodelb(env, cbdata, wherefrom, &lb, 0, 0) || VNTgetcallbacknodex(env, cbdata, wherefrom, x, 0, 5) ||
      VNTgetcallbacknodeinfo(env, cbdata, wherefrom, 0, VNT_CALLBACK_INFO_NODE_SEQNUM, &seq))
    return 1;
  if (lb < 0.5) {
    if (h->addednode >= 0 && x[1] + x[2] > 1 + 1e-6) ++h->outside;
    return 0;
  }
  const double excess = h->lazy ? x[1] : x[1] + x[2] - 1;
  if (h->addednode < 0) {
    if (h->lazy && excess <= 1e-6) return 0;
    const int ind[] = {1, 2};
    const double val[] = {1, 1};
    h->addstatus = h->lazy ? VNTcutcallbackaddlocal(env, cbdata, wherefrom, 1, 0.0, 'L', ind, val)
                           : VNTcutcallbackaddlocal(env, cbdata, wherefrom, 2, 1.0, 'L', ind, val);
    h->addednode = seq;
    return 0;
  }
  if (seq == h->addednode) return 0;
  ++h->insubtree;
  if (excess > 1e-6) ++h->violated;
  return 0;
}

TEST_F(MipextLazy, LocalCutBelowTheRootStaysInItsSubtree) {
  // Without presolve in the search's columns; with it in the user's.
  for (int lazy : {0, 1})
  for (int preind : {0, 1}) {
    SCOPED_TRACE(testing::Message() << (lazy ? "lazy-constraint callback" : "user-cut callback") << " PREIND "
                                    << preind);
    int st = 0;
    lp = VNTcreateprob(env, &st, "knap");
    const double obj[] = {5, 7, 6, 5, 4, 3.3}, lb[] = {0, 0, 0, 0, 0, 0}, ub[] = {1, 1, 1, 1, 1, 1}, rhs = 12;
    const double val[] = {5, 5, 5, 4, 4, 3};
    const int beg = 0, ind[] = {0, 1, 2, 3, 4, 5};
    ASSERT_EQ(VNTnewcols(env, lp, 6, obj, lb, ub, "BBBBBB", nullptr), 0);
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 6, &rhs, "L", &beg, ind, val, nullptr, nullptr), 0);
    ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, preind ? 0 : 1), 0);
    // Depth first, so that the subtree of a = 1 is searched below its first
    // node before the incumbent closes it.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_NODESEL, 0), 0);
    results.clear();
    SubtreeCb h;
    h.lazy = lazy;
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, subtree_branch_cb, &h), 0);
    if (lazy) {
      ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, subtree_cut_cb, &h), 0);
    } else {
      ASSERT_EQ(VNTsetusercutcallbackfunc(env, subtree_cut_cb, &h), 0);
    }
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, 15.3, 1e-9);
    EXPECT_EQ(h.branchstatus, 0);
    EXPECT_GE(h.rootseq, 0);
    EXPECT_EQ(h.addstatus, 0);
    EXPECT_GE(h.addednode, 0);
    EXPECT_EQ(h.violated, 0);
    if (!lazy) {
      EXPECT_GT(h.insubtree, 0);
      EXPECT_GT(h.outside, 0);
    }
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(VNTsetusercutcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(VNTfreeprob(env, &lp), 0);
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

}  // namespace

namespace {

// A user cut over a column that presolve removed folds the column's value
// into its rhs. min -3y + z - 2a - 3b - 4c, y + z <= 5, 3a + 4b + 5c + y <= 9,
// y integer in [0, 3], z integer in [1, 3], a, b, c binary: presolve fixes
// z = 1. The cut y + z <= 2 (binding on purpose, so that its effect shows)
// becomes y <= 1: optimum -8 (with the offset lost, y <= 2 would give -10;
// without the cut -12).
TEST_F(MipextLazy, UserCutOverRemovedColumnFoldsIntoItsRhs) {
  int st = 0;
  lp = VNTcreateprob(env, &st, "fold");
  const double obj[] = {-3, 1, -2, -3, -4}, lb[] = {0, 1, 0, 0, 0}, ub[] = {3, 3, 1, 1, 1}, rhs[] = {5, 9};
  const double val[] = {1, 1, 3, 4, 5, 1};
  const int beg[] = {0, 2}, ind[] = {0, 1, 2, 3, 4, 0};
  ASSERT_EQ(VNTnewcols(env, lp, 5, obj, lb, ub, "IIBBB", nullptr), 0);
  ASSERT_EQ(VNTaddrows(env, lp, 0, 2, 6, rhs, "LL", beg, ind, val, nullptr, nullptr), 0);
  const double cutrhs = 2;
  ASSERT_EQ(VNTaddusercuts(env, lp, 1, 2, &cutrhs, "L", beg, ind, val, nullptr), 0);
  // Only node LPs, which carry the cut, give solutions here.
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  results.clear();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, 0), 0);
  ASSERT_EQ(env->stats.roadpresolved, 1);
  EXPECT_NE(log().find("Problem contains 1 user cuts.\n"), std::string::npos) << log();
  EXPECT_EQ(log().find("Could not crush"), std::string::npos) << log();
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, -8, 1e-9) << log();
}

}  // namespace

namespace {

// A multi-dimensional knapsack (max p.x, binary x) whose rows are split:
// the first kModelRows in the model, the others given as lazy constraints.
// A lazy row, once an LP point has broken it, is a row of the model for the
// whole tree: it stays in the node LPs and bounds every later node, so no
// later integral node LP breaks it again. (It used to enter the LP as a
// purgeable cut: the root cut loop purged it as soon as it was slack, only
// integral node LPs were tested against it, and each time the search found
// it again it had explored subtrees bounded without it.)
struct LazyKnapsack {
  static constexpr int kCols = 40, kRows = 16, kModelRows = 4;
  std::vector<double> profit, rhs;
  std::vector<std::vector<double>> a;  // dense rows
  explicit LazyKnapsack(unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_int_distribution<int> w(1, 30), p(10, 40);
    for (int j = 0; j < kCols; ++j) profit.push_back(p(g));
    for (int i = 0; i < kRows; ++i) {
      std::vector<double> row;
      double sum = 0;
      for (int j = 0; j < kCols; ++j) row.push_back(w(g)), sum += row.back();
      a.push_back(row);
      rhs.push_back(std::floor(sum / 3));
    }
  }
  // The largest violation of any row at x.
  double violation(const double *x, int first, int last) const {
    double worst = 0;
    for (int i = first; i < last; ++i) {
      double act = 0;
      for (int j = 0; j < kCols; ++j) act += a[size_t(i)][size_t(j)] * x[j];
      worst = std::max(worst, act - rhs[size_t(i)]);
    }
    return worst;
  }
};

// A lazy-constraint callback that counts, per lazy row, the points it is
// shown (integral node LPs, and the heuristics' points) that break it; with
// give set it gives back the rows they break, as the only source of them.
// An incumbent callback checks every incumbent against every row and
// counts those from the heuristics.
struct BrokenCb {
  const LazyKnapsack *k = nullptr;
  bool give = false;
  std::vector<int> broken;
  int calls = 0, status = 0, incumbents = 0, heuristic = 0, badincumbents = 0;
};

int VNTAPI broken_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int *useraction) {
  auto *h = static_cast<BrokenCb *>(handle);
  *useraction = 0;
  ++h->calls;
  std::vector<double> x(static_cast<size_t>(LazyKnapsack::kCols));
  if (int st = VNTgetcallbacknodex(env, cbdata, wherefrom, x.data(), 0, LazyKnapsack::kCols - 1)) {
    h->status = st;
    return 0;
  }
  std::vector<int> ind(static_cast<size_t>(LazyKnapsack::kCols));
  std::iota(ind.begin(), ind.end(), 0);
  for (int i = LazyKnapsack::kModelRows; i < LazyKnapsack::kRows; ++i) {
    if (h->k->violation(x.data(), i, i + 1) <= 1e-6) continue;
    ++h->broken[size_t(i)];
    if (!h->give) continue;
    if (int st = VNTcutcallbackadd(env, cbdata, wherefrom, LazyKnapsack::kCols, h->k->rhs[size_t(i)], 'L', ind.data(),
                                   h->k->a[size_t(i)].data(), VNT_USECUT_FORCE))
      h->status = st;
  }
  return 0;
}

int VNTAPI incumbent_cb(VNTCENVptr, void *, int wherefrom, void *handle, double, double *x, int *isfeas,
                        int *useraction) {
  auto *h = static_cast<BrokenCb *>(handle);
  *isfeas = 1;
  *useraction = 0;
  ++h->incumbents;
  h->heuristic += wherefrom == VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN;
  h->badincumbents += h->k->violation(x, 0, LazyKnapsack::kRows) > 1e-6;
  return 0;
}

// The rows past the model's given back as lazy constraints (beside a
// callback that only counts), by the lazy-constraint callback alone, or
// kept in the model beside a callback that only counts. A row the callback
// gave, for a node LP's point or a heuristic's, joins the lazy rows: the
// search takes it into the node LP as soon as an LP point breaks it, so no
// later point breaks it again, and no incumbent breaks any row. (The
// heuristics' points used to be refused unasked while the callback was
// installed, even with every row in the model: the callback's rows came
// only from integral node LPs, after the root's cut rounds had run
// without them, and the tree was bounded without them until such a point
// broke each; pp08a with 40 rows from the callback took 327,237 nodes.)
TEST_F(MipextLazy, ALazyRowOnceBrokenHoldsInEveryLaterNode) {
  static const char *const kForms[] = {"lazy constraints", "rows from the callback", "rows in the model"};
  for (int form : {0, 1, 2})
    for (unsigned seed : {1u, 2u, 3u}) {
      const bool give = form == 1;
      SCOPED_TRACE(testing::Message() << kForms[form] << ", seed " << seed);
      const LazyKnapsack k(seed);
      double best[2] = {0, 0};
      for (int lazy : {0, 1}) {
        int st = 0;
        lp = VNTcreateprob(env, &st, "knap");
        ASSERT_EQ(st, 0);
        const std::vector<double> lb(size_t(LazyKnapsack::kCols), 0.0), ub(size_t(LazyKnapsack::kCols), 1.0);
        const std::vector<char> ctype(size_t(LazyKnapsack::kCols), 'B');
        ASSERT_EQ(
            VNTnewcols(env, lp, LazyKnapsack::kCols, k.profit.data(), lb.data(), ub.data(), ctype.data(), nullptr), 0);
        ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
        std::vector<int> ind(static_cast<size_t>(LazyKnapsack::kCols));
        std::iota(ind.begin(), ind.end(), 0);
        for (int i = 0; i < LazyKnapsack::kRows; ++i) {
          const int beg = 0;
          const char sense = 'L';
          if (i >= LazyKnapsack::kModelRows && lazy && form != 2) {
            if (!give) {
              ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, LazyKnapsack::kCols, &k.rhs[size_t(i)], &sense, &beg,
                                              ind.data(), k.a[size_t(i)].data(), nullptr),
                        0);
            }
          } else {
            ASSERT_EQ(VNTaddrows(env, lp, 0, 1, LazyKnapsack::kCols, &k.rhs[size_t(i)], &sense, &beg, ind.data(),
                                 k.a[size_t(i)].data(), nullptr, nullptr),
                      0);
          }
        }
        BrokenCb h;
        h.k = &k;
        h.give = give;
        h.broken.assign(size_t(LazyKnapsack::kRows), 0);
        if (lazy) {
          ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, broken_cb, &h), 0);
          ASSERT_EQ(VNTsetincumbentcallbackfunc(env, incumbent_cb, &h), 0);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0), 0);
        }
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
        ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0), 0);
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
        ASSERT_EQ(VNTsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
        const int stat = VNTgetstat(env, lp);
        EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
        std::vector<double> x(static_cast<size_t>(LazyKnapsack::kCols));
        ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, LazyKnapsack::kCols - 1), 0);
        EXPECT_LE(k.violation(x.data(), 0, LazyKnapsack::kRows), 1e-6);
        for (int j = 0; j < LazyKnapsack::kCols; ++j) best[lazy] += k.profit[size_t(j)] * x[size_t(j)];
        if (lazy) {
          EXPECT_EQ(h.status, 0);
          for (int i = LazyKnapsack::kModelRows; i < LazyKnapsack::kRows; ++i)
            EXPECT_LE(h.broken[size_t(i)], 1) << "lazy row " << i << " broken again after it was found";
          EXPECT_GT(h.incumbents, 0);
          EXPECT_EQ(h.badincumbents, 0);
          // The callback judges the heuristics' points: with every row in
          // the model they are taken.
          if (form == 2) {
            EXPECT_GT(h.heuristic, 0);
          }
        }
        ASSERT_EQ(VNTfreeprob(env, &lp), 0);
      }
      // The same optimum as with the rows in the model.
      EXPECT_NEAR(best[1], best[0], 1e-6);
    }
  ASSERT_EQ(VNTsetdefaults(env), 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
