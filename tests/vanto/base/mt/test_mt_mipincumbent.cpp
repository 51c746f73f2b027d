// The incumbent store and the best-bound tracker under concurrent use:
// offers from several threads while others read the cutoff without the
// lock, and bound publications in ring order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/env.h"
#include "base/mt/thr.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_incumbent.h"
#include "vanto/vanto.h"

namespace {

struct Env {
  Env() {
    int st = 0;
    env = VNTopenVANTO(&st);
    lp = VNTcreateprob(env, &st, "mt");
    double lb[4] = {0, 0, 0, 0}, ub[4] = {9, 9, 9, 9};
    VNTnewcols(env, lp, 4, nullptr, lb, ub, nullptr, nullptr);
    VNTcompletelp(env, lp);
  }
  ~Env() {
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

TEST(MtMipIncumbent, ConcurrentOffersKeepTheBest) {
  Env e;
  incumbentstore *s = nullptr;
  ASSERT_EQ(mip_incumbent_store_create(&s, e.env, e.lp, nullptr), 0);
  ASSERT_EQ(mip_incumbent_reserve_extra(s, 5, nullptr), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  // Readers: the cutoff only goes down.
  std::thread reader([&] {
    double last = 1e75;
    while (!stop.load()) {
      const double c = mip_cutoff(s);
      if (c > last) bad++;
      last = c;
    }
  });
  // Each thread works on its own worker environment, made before the
  // threads start.
  ASSERT_EQ(mip_child_envs_create(e.env, 4), 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      vntenv *child = e.env->workers[t];
      for (int k = 0; k < 200; ++k) {
        const double z = 1000.0 - k * 4 - t;
        std::vector<double> x(4, z);
        mipoffer o{};
        o.obj = z;
        o.x = x.data();
        o.nodecount = k;
        mip_incumbent_offer(s, child, o, nullptr);
      }
    });
  }
  for (auto &w : workers) w.join();
  mip_child_envs_free(e.env);
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(mip_incumbent_objective(s), 1000.0 - 199 * 4 - 3);
  double x[4];
  ASSERT_EQ(mip_incumbent_copy_x(s, x, nullptr), 0);
  EXPECT_EQ(x[3], mip_incumbent_objective(s));
  ASSERT_EQ(mip_incumbent_num_extra(s), 5);
  double prev = mip_incumbent_objective(s);
  for (int i = 0; i < 5; ++i) {
    double z;
    ASSERT_EQ(mip_incumbent_get_extra(s, i, x, &z, nullptr), 0);
    EXPECT_GT(z, prev);
    EXPECT_EQ(x[0], z);
    prev = z;
  }
  mip_incumbent_store_free(&s, nullptr);
}

TEST(MtMipIncumbent, BoundPublicationsInRingOrder) {
  Env e;
  int st = 0;
  bestbound *parent = mip_bestbound_create(&st);
  const int n = 4;
  std::vector<bestbound *> kids(n);
  for (auto &k : kids) k = mip_bestbound_create_child(parent, &st);
  eventring ring;
  ASSERT_EQ(thr_ring_create(e.env, &ring, n), 0);
  std::atomic<int> bad{0};
  std::atomic<bool> stop{false};
  // A reader sees only the minima of whole rounds.
  std::thread reader([&] {
    while (!stop.load()) {
      const double v = mip_bestbound_min_own(parent);
      if (v != -1e75 && static_cast<int64_t>(v) % 10 != 0) bad++;
    }
  });
  std::vector<std::thread> th;
  for (int a = 0; a < n; ++a) {
    th.emplace_back([&, a] {
      // The last thread holds the round's minimum 10 r; the others publish
      // values ending in 5, which only a partial minimum could show.
      for (int r = 0; r < 50; ++r)
        mip_bestbound_publish(kids[size_t(a)], &ring, a, 10.0 * r + (a == n - 1 ? 0.0 : 10.0 * (n - 1 - a) + 5.0));
    });
  }
  for (auto &t : th) t.join();
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(mip_bestbound_min_own(parent), 10.0 * 49);
  thr_ring_destroy(&ring, nullptr);
  for (auto &k : kids) mip_bestbound_free(&k);
  mip_bestbound_free(&parent);
}

}  // namespace
