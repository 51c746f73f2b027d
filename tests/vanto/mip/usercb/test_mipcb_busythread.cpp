// A problem that one thread optimizes is busy for every other thread: a
// second thread that changes, frees or optimizes it, or closes its
// environment, is refused with 1804 and changes nothing, while the search
// holds in a user callback and while its other workers work; the search
// ends at the optimum of the unchanged problem. Run in a loop (and under ThreadSanitizer) to find
// faults that show only now and then.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

// The calls of the second thread, each of which the busy problem refuses.
using Intrusion = std::function<int(VNTENVptr env, VNTLPptr lp)>;
struct Call {
  const char *name;
  Intrusion call;
};

std::vector<Call> intrusions() {
  static const int one[] = {0}, beg[] = {0};
  static const double three[] = {3};
  return {
      {"chgbds", [](VNTENVptr e, VNTLPptr p) { return VNTchgbds(e, p, 1, one, "U", three); }},
      {"tightenbds", [](VNTENVptr e, VNTLPptr p) { return VNTtightenbds(e, p, 1, one, "L", three); }},
      {"chgobj", [](VNTENVptr e, VNTLPptr p) { return VNTchgobj(e, p, 1, one, three); }},
      {"chgrhs", [](VNTENVptr e, VNTLPptr p) { return VNTchgrhs(e, p, 1, one, three); }},
      {"chgcoef", [](VNTENVptr e, VNTLPptr p) { return VNTchgcoef(e, p, 0, 0, 3); }},
      {"chgctype", [](VNTENVptr e, VNTLPptr p) { return VNTchgctype(e, p, 1, one, "C"); }},
      {"newrows", [](VNTENVptr e, VNTLPptr p) { return VNTnewrows(e, p, 1, three, "L", nullptr, nullptr); }},
      {"addrows", [](VNTENVptr e, VNTLPptr p) { return VNTaddrows(e, p, 0, 1, 1, three, "L", beg, one, three, nullptr, nullptr); }},
      {"newcols", [](VNTENVptr e, VNTLPptr p) { return VNTnewcols(e, p, 1, three, nullptr, nullptr, nullptr, nullptr); }},
      {"addcols", [](VNTENVptr e, VNTLPptr p) { return VNTaddcols(e, p, 1, 1, three, beg, one, three, nullptr, nullptr, nullptr); }},
      {"delrows", [](VNTENVptr e, VNTLPptr p) { return VNTdelrows(e, p, 0, 0); }},
      {"delcols", [](VNTENVptr e, VNTLPptr p) { return VNTdelcols(e, p, 0, 0); }},
      {"addlazyconstraints", [](VNTENVptr e, VNTLPptr p) { return VNTaddlazyconstraints(e, p, 1, 1, three, "L", beg, one, three, nullptr); }},
      {"copystart", [](VNTENVptr e, VNTLPptr p) {
         static const double x[64] = {};
         return VNTcopystart(e, p, nullptr, nullptr, x, nullptr, nullptr, nullptr);
       }},
      {"freeprob", [](VNTENVptr e, VNTLPptr p) { return VNTfreeprob(e, &p); }},
      {"mipopt", [](VNTENVptr e, VNTLPptr p) { return VNTmipopt(e, p); }},
      {"lpopt", [](VNTENVptr e, VNTLPptr p) { return VNTlpopt(e, p); }},
      {"populate", [](VNTENVptr e, VNTLPptr p) { return VNTpopulate(e, p); }},
      {"closeVANTO", [](VNTENVptr e, VNTLPptr) { return VNTcloseVANTO(&e); }},
  };
}

// max sum p_j x_j, rows sum w_ij x_j <= c_i, x binary: a few hundred nodes
// with cuts and heuristics off; its optimum by enumeration over the
// 2^n points.
constexpr int kItems = 20;
double weight(int i, int j) { return 3 + (7 * j + 5 * i * i + 3 * i * j) % 11; }
double profit(int j) { return 4 + (5 * j * j + 3 * j) % 13; }
constexpr int kRows = 3;
constexpr double kCap[kRows] = {41.5, 44.5, 47.5};

double optimum() {
  static const double best = [] {
    double b = 0;
    for (uint32_t m = 0; m < (1u << kItems); ++m) {
      bool ok = true;
      for (int i = 0; i < kRows && ok; ++i) {
        double w = 0;
        for (int j = 0; j < kItems; ++j)
          if (m >> j & 1) w += weight(i, j);
        ok = w <= kCap[i];
      }
      if (!ok) continue;
      double z = 0;
      for (int j = 0; j < kItems; ++j)
        if (m >> j & 1) z += profit(j);
      b = std::max(b, z);
    }
    return b;
  }();
  return best;
}

// Where the search holds still for the second thread: inside its first
// callback, until the second thread lets it go on.
struct Hold {
  std::mutex m;
  std::condition_variable cv;
  bool inside = false, release = false, timed_out = false;
  std::atomic<int> calls{0};
  void wait_here() {
    if (calls.fetch_add(1) != 0) return;
    std::unique_lock<std::mutex> g(m);
    inside = true;
    cv.notify_all();
    if (!cv.wait_for(g, std::chrono::seconds(60), [this] { return release; })) timed_out = true;
  }
};
Hold *g_hold = nullptr;

int VNTAPI hold_lazy(VNTCENVptr, void *, int, void *, int *action) {
  *action = 0;
  g_hold->wait_here();
  return 0;
}
int VNTAPI hold_incumbent(VNTCENVptr, void *, int, void *, double, double *, int *, int *action) {
  *action = 0;
  g_hold->wait_here();
  return 0;
}
int VNTAPI hold_info(VNTCENVptr, void *, int, void *) {
  g_hold->wait_here();
  return 0;
}

class BusyThread : public ProbMipLpEnv {
 protected:
  void SetUp() override {
    ProbMipLpEnv::SetUp();
    for (auto [p, v] : {std::pair{VNT_PARAM_CUTPASS, -1}, {VNT_PARAM_HEURFREQ, -1}, {VNT_PARAM_SCRIND, 0}})
      ASSERT_EQ(VNTsetintparam(env, p, v), 0);
  }
  void build() {
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "multiknap");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTnewrows(env, lp, kRows, kCap, std::string(kRows, 'L').c_str(), nullptr, nullptr), 0);
    std::vector<int> beg, ind;
    std::vector<double> val, obj, lb(kItems, 0), ub(kItems, 1);
    for (int j = 0; j < kItems; ++j) {
      beg.push_back(int(ind.size()));
      obj.push_back(profit(j));
      for (int i = 0; i < kRows; ++i) ind.push_back(i), val.push_back(weight(i, j));
    }
    ASSERT_EQ(VNTaddcols(env, lp, kItems, int(ind.size()), obj.data(), beg.data(), ind.data(), val.data(), lb.data(),
                         ub.data(), nullptr),
              0);
    ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
    std::vector<int> cols(kItems);
    for (int j = 0; j < kItems; ++j) cols[size_t(j)] = j;
    ASSERT_EQ(VNTchgctype(env, lp, kItems, cols.data(), std::string(kItems, 'B').c_str()), 0);
  }
  void expect_unchanged_optimum() {
    EXPECT_EQ(VNTgetnumcols(env, lp), kItems);
    EXPECT_EQ(VNTgetnumrows(env, lp), kRows);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, optimum(), 1e-6);
  }
};

// The search holds inside a callback (lazy-constraint, incumbent or
// informational) while the second thread makes each call.
TEST_F(BusyThread, ChangesFreesAndSolvesFromAnotherThreadAreRefused) {
  const struct {
    const char *name;
    std::function<int(VNTENVptr, bool)> set;
  } kinds[] = {
      {"lazy-constraint", [](VNTENVptr e, bool on) { return VNTsetlazyconstraintcallbackfunc(e, on ? hold_lazy : nullptr, nullptr); }},
      {"incumbent", [](VNTENVptr e, bool on) { return VNTsetincumbentcallbackfunc(e, on ? hold_incumbent : nullptr, nullptr); }},
      {"informational", [](VNTENVptr e, bool on) { return VNTsetinfocallbackfunc(e, on ? hold_info : nullptr, nullptr); }},
  };
  for (const auto &k : kinds)
    for (int threads : {1, 4})
      for (int preind : {0, 1}) {
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
        for (const Call &c : intrusions()) {
          SCOPED_TRACE(std::string(k.name) + " callback holds, " + std::to_string(threads) + " threads, PREIND " +
                       std::to_string(preind) + ": " + c.name);
          build();
          Hold hold;
          g_hold = &hold;
          ASSERT_EQ(k.set(env, true), 0);
          int rc = -1;
          std::thread solver([&] { rc = VNTmipopt(env, lp); });
          int refused = -1;
          {
            std::unique_lock<std::mutex> g(hold.m);
            hold.cv.wait_for(g, std::chrono::seconds(60), [&] { return hold.inside; });
            const bool inside = hold.inside;
            g.unlock();
            if (inside) refused = c.call(env, lp);
            g.lock();
            hold.release = true;
            hold.cv.notify_all();
          }
          solver.join();
          ASSERT_EQ(k.set(env, false), 0);
          g_hold = nullptr;
          EXPECT_FALSE(hold.timed_out);
          ASSERT_GT(hold.calls.load(), 0);
          EXPECT_EQ(refused, VNTERR_IN_INFOCALLBACK);
          EXPECT_EQ(rc, 0);
          expect_unchanged_optimum();
        }
      }
}

// While one worker of a search on four threads holds in a callback, the
// others work on: the second thread's calls, every one of them many times
// over, meet a search at work and are all refused.
TEST_F(BusyThread, CallsWhileTheOtherWorkersWorkAreRefused) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 4), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    build();
    Hold hold;
    g_hold = &hold;
    ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, hold_lazy, nullptr), 0);
    int rc = -1;
    std::thread solver([&] { rc = VNTmipopt(env, lp); });
    int calls = 0, refused = 0;
    {
      std::unique_lock<std::mutex> g(hold.m);
      hold.cv.wait_for(g, std::chrono::seconds(60), [&] { return hold.inside; });
      const bool inside = hold.inside;
      g.unlock();
      for (int k = 0; inside && k < 50; ++k)
        for (const Call &c : intrusions()) {
          ++calls;
          refused += c.call(env, lp) == VNTERR_IN_INFOCALLBACK;
        }
      g.lock();
      hold.release = true;
      hold.cv.notify_all();
    }
    solver.join();
    ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
    g_hold = nullptr;
    EXPECT_FALSE(hold.timed_out);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(refused, calls);
    EXPECT_EQ(rc, 0);
    expect_unchanged_optimum();
  }
}

}  // namespace
