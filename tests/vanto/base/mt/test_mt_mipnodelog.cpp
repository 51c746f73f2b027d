// The node log under concurrent workers: whatever the thread timing, worker
// reports print one round of each worker after the other, finished workers
// skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/env.h"
#include "mip/mip_nodelog.h"
#include "vanto/vanto.h"

namespace {

// The handle is the vector given to VNTaddfuncdest; each message is copied into a string of its
// own.
void collect(void *handle, const char *msg) { static_cast<std::vector<std::string> *>(handle)->push_back(msg); }

TEST(MtMipNodeLog, WorkerReportsPrintInRounds) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  std::vector<std::string> lines;
  ASSERT_EQ(VNTaddfuncdest(env, env->resch, &lines, collect), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPINTERVAL, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  constexpr int kWorkers = 3;
  constexpr int kRounds = 30;
  constexpr int kShort = 10;  // the last worker stops early
  for (int trial = 0; trial < 5; ++trial) {
    // The destination stays installed over all trials, so the lines of the previous one must go.
    lines.clear();
    nodeloghandle *main = nullptr;
    ASSERT_EQ(mip_nodelog_create(env, nullptr, &main, nullptr), 0);
    // Entry 0 stays null: workers count from 1 here, while env->workers counts from 0, hence the t
    // - 1 below.
    std::vector<nodeloghandle *> w(kWorkers + 1, nullptr);
    for (int t = 1; t <= kWorkers; ++t) ASSERT_EQ(mip_nodelog_attach(&w[size_t(t)], main), 0);
    ASSERT_EQ(mip_nodelog_workers_begin(main), 0);
    ASSERT_EQ(mip_child_envs_create(env, kWorkers), 0);
    std::vector<std::thread> threads;
    std::vector<int> status(kWorkers + 1, 0);
    for (int t = 1; t <= kWorkers; ++t) {
      threads.emplace_back([&, t] {
        vntenv *child = env->workers[t - 1];
        const int n = t == kWorkers ? kShort : kRounds;
        for (int r = 1; r <= n && status[size_t(t)] == 0; ++r) {
          // Varies the interleaving by worker, round and trial: in trial 0, worker 1 yields at
          // rounds 3, 7, 11 and worker 2 at 2, 6, 10.
          if ((r * 7 + t * 3 + trial) % 4 == 0) std::this_thread::yield();
          // The objective encodes its origin, so worker 2 in round 5 reports 205. The codes stay
          // distinct while rounds remain below 100.
          status[size_t(t)] = mip_nodelog_report(child, w[size_t(t)], nullptr, nullptr, nullptr, nullptr,
                                                 100.0 * t + r, 0.5, 1e75, 'N', 0, 0, nullptr, 1, 0, 1, 0, 0, 1);
        }
        // Worker 3 gets here after 10 reports while the others have 20 to go; from then on the
        // rounds must continue without it.
        if (status[size_t(t)] == 0) status[size_t(t)] = mip_nodelog_worker_done(child, w[size_t(t)], nullptr, nullptr, nullptr);
      });
    }
    for (std::thread &th : threads) th.join();
    for (int t = 1; t <= kWorkers; ++t) EXPECT_EQ(status[size_t(t)], 0);
    std::vector<int> got, want;
    for (int r = 1; r <= kRounds; ++r) {
      for (int t = 1; t <= kWorkers; ++t) {
        // Gives 101, 201, 301, 102 and so on up to 310, then 111, 211, 112 up to 230: 70 entries.
        if (t < kWorkers || r <= kShort) want.push_back(100 * t + r);
      }
    }
    for (const std::string &l : lines) {
      long long node = 0;
      double obj = 0;
      // Keeps lines that begin with two integers and a number, and takes the number as the
      // objective. The suppressed second field does not count, so a full match returns 2; header
      // text fails at the first field.
      if (std::sscanf(l.c_str(), " %lld %*d %lf", &node, &obj) == 2) got.push_back(int(obj));
    }
    EXPECT_EQ(got, want) << "trial " << trial;
    mip_nodelog_workers_end(main);
    mip_child_envs_free(env);
    // The attached handles are released before the main handle they were attached to.
    for (int t = 1; t <= kWorkers; ++t) mip_nodelog_release(&w[size_t(t)]);
    mip_nodelog_release(&main);
  }
  VNTcloseVANTO(&env);
}

}  // namespace
