#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "base/env.h"
#include "base/env_handles.h"
#include "base/mem.h"
#include "vanto/vanto.h"

namespace {

TEST(Environment, OpenCloseAndVersion) {
  int status = -1;
  VNTENVptr env = VNTopenVANTO(&status);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(status, 0);
  const char *v = VNTversion(env);
  ASSERT_NE(v, nullptr);
  int dots = 0;
  for (const char *p = v; *p; ++p) dots += *p == '.';
  EXPECT_EQ(dots, 3);
  EXPECT_EQ(VNTcloseVANTO(&env), 0);
  EXPECT_EQ(env, nullptr);
}

TEST(Environment, BadHandles) {
  EXPECT_EQ(VNTopenVANTO(nullptr), nullptr);
  VNTENVptr env = nullptr;
  EXPECT_EQ(VNTcloseVANTO(&env), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTcloseVANTO(nullptr), VNTERR_NO_ENVIRONMENT);
  int status;
  env = VNTopenVANTO(&status);
  VNTENVptr stale = env;
  ASSERT_EQ(VNTcloseVANTO(&env), 0);
  // A closed environment's handle is refused without touching freed memory.
  EXPECT_EQ(VNTcloseVANTO(&stale), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTversion(stale), nullptr);
  EXPECT_EQ(VNTgetchannels(stale, nullptr, nullptr, nullptr, nullptr), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTflushstdchannels(stale), VNTERR_NO_ENVIRONMENT);
  // The host-pointer functions check no parameters but never touch a dead record.
  int host = 0;
  EXPECT_EQ(VNTEsetJNI(stale, &host), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTEgetJNI(stale), nullptr);
  EXPECT_EQ(VNTEgetThreadNumber(stale), 0);
}

TEST(Environment, HostPointerRecreatesMutex) {
  int status;
  VNTENVptr env = VNTopenVANTO(&status);
  int host = 0;
  EXPECT_EQ(VNTEsetJNI(env, &host), 0);
  EXPECT_EQ(VNTEgetJNI(env), &host);
  EXPECT_EQ(VNTEsetJNI(env, nullptr), 0);
  EXPECT_EQ(VNTEgetJNI(env), nullptr);
  EXPECT_EQ(VNTcloseVANTO(&env), 0);
}

TEST(Environment, ChannelsAndRegistry) {
  int status;
  VNTENVptr env = VNTopenVANTO(&status);
  VNTCHANNELptr r = nullptr, w = nullptr, e = nullptr, l = nullptr;
  EXPECT_EQ(VNTgetchannels(env, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(VNTgetchannels(env, &r, &w, &e, &l), 0);
  EXPECT_TRUE(r && w && e && l);
  EXPECT_TRUE(r != w && w != e && e != l);
  // User channels left open are freed with the environment.
  VNTCHANNELptr mine = VNTaddchannel(env);
  ASSERT_NE(mine, nullptr);
  VNTCHANNELptr mine2 = VNTaddchannel(env);
  ASSERT_NE(mine2, nullptr);
  EXPECT_EQ(VNTdelchannel(env, &mine2), 0);
  EXPECT_EQ(mine2, nullptr);
  EXPECT_EQ(VNTcloseVANTO(&env), 0);
}

TEST(Environment, RootOfChain) {
  int status;
  VNTENVptr root = VNTopenVANTO(&status);
  vntenv *child = env_create(&status, 0, root);
  ASSERT_NE(child, nullptr);
  child->parent = root;
  child->threadnum = 3;
  vntenv *grandchild = env_create(&status, 0, child);
  ASSERT_NE(grandchild, nullptr);
  grandchild->parent = child;
  grandchild->threadnum = 1;
  int maxthr = -1;
  EXPECT_EQ(env_root(grandchild, &maxthr), root);
  EXPECT_EQ(maxthr, 3);
  EXPECT_EQ(env_root(nullptr, &maxthr), nullptr);
  EXPECT_EQ(maxthr, 0);
  // A child cannot be closed through the root's entry point.
  EXPECT_EQ(VNTcloseVANTO(&grandchild), VNTERR_CANT_CLOSE_CHILD);
  EXPECT_NE(grandchild, nullptr);
  env_destroy(&grandchild);
  env_destroy(&child);
  EXPECT_EQ(VNTcloseVANTO(&root), 0);
}

TEST(Environment, OpenFailsCleanlyOutOfMemory) {
  // Make each allocation of the open fail in turn: every failure gives 1001
  // and no environment; ASan reports anything the failed open leaks.
  for (int k = 1; k < 40; ++k) {
    int status = 0;
    mem_test_fail_at(k);
    VNTENVptr env = VNTopenVANTO(&status);
    int64_t made = mem_test_alloc_count();
    mem_test_fail_at(0);
    if (env) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(VNTcloseVANTO(&env), 0);
      EXPECT_LT(made, k) << "allocation " << k << " failed but open succeeded";
      break;
    }
    EXPECT_EQ(status, VNTERR_NO_MEMORY) << "allocation " << k;
  }
}

// The registry answers from a per-thread memory of handles found live: a
// removal, a new kind at the same address or a removal by another thread must
// be seen by the next lookup, also right after a remembered hit.
TEST(HandleRegistry, LookupsSeeEveryChange) {
  alignas(64) static char objs[40][16];
  void *a = objs[0];
  ASSERT_EQ(handle_add(a, HANDLE_PROB), 0);
  EXPECT_TRUE(handle_live(a, HANDLE_PROB));
  EXPECT_TRUE(handle_live(a, HANDLE_PROB));  // remembered
  EXPECT_FALSE(handle_live(a, HANDLE_ENV));
  EXPECT_FALSE(handle_live(nullptr, HANDLE_PROB));
  handle_remove(a);
  EXPECT_FALSE(handle_live(a, HANDLE_PROB));
  // The same address registered again under another kind.
  ASSERT_EQ(handle_add(a, HANDLE_PROB), 0);
  EXPECT_TRUE(handle_live(a, HANDLE_PROB));
  ASSERT_EQ(handle_add(a, HANDLE_NET), 0);
  EXPECT_FALSE(handle_live(a, HANDLE_PROB));
  EXPECT_TRUE(handle_live(a, HANDLE_NET));
  // Removed by another thread after this one remembered it.
  std::thread([a] { handle_remove(a); }).join();
  EXPECT_FALSE(handle_live(a, HANDLE_NET));
  // More handles than the per-thread memory holds, sharing its slots: each
  // answer stays right while the others come and go.
  for (auto &o : objs) ASSERT_EQ(handle_add(o, HANDLE_CHANNEL), 0);
  for (int round = 0; round < 2; ++round)
    for (auto &o : objs) EXPECT_TRUE(handle_live(o, HANDLE_CHANNEL));
  for (int k = 0; k < 40; k += 3) handle_remove(objs[k]);
  for (int k = 0; k < 40; ++k) EXPECT_EQ(handle_live(objs[k], HANDLE_CHANNEL), k % 3 != 0) << k;
  for (int k = 0; k < 40; ++k)
    if (k % 3) handle_remove(objs[k]);
  for (auto &o : objs) EXPECT_FALSE(handle_live(o, HANDLE_CHANNEL));
}

// Threads registering, looking up and removing their own handles side by
// side (run under ThreadSanitizer in CI).
TEST(HandleRegistry, ThreadsSeeTheirOwnHandles) {
  constexpr int kThreads = 4, kObjs = 16;
  alignas(64) static char objs[kThreads][kObjs][16];
  std::vector<int> faults(kThreads, 0);
  std::vector<std::thread> team;
  for (int t = 0; t < kThreads; ++t)
    team.emplace_back([t, &faults] {
      for (int round = 0; round < 50; ++round) {
        for (auto &o : objs[t]) faults[size_t(t)] += handle_add(o, HANDLE_PROB) != 0;
        for (auto &o : objs[t]) faults[size_t(t)] += !handle_live(o, HANDLE_PROB);
        for (auto &o : objs[t]) handle_remove(o);
        for (auto &o : objs[t]) faults[size_t(t)] += handle_live(o, HANDLE_PROB);
      }
    });
  for (auto &th : team) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[size_t(t)], 0) << t;
}

TEST(Environment, BigReal) { EXPECT_EQ(VNTEgetbigreal(), 1e75); }

}  // namespace
