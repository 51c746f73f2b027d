#include <gtest/gtest.h>

#include <cstring>

#include "base/env.h"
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
  EXPECT_EQ(VNTcloseVANTO(&env), 1002);
  EXPECT_EQ(VNTcloseVANTO(nullptr), 1002);
  int status;
  env = VNTopenVANTO(&status);
  VNTENVptr stale = env;
  ASSERT_EQ(VNTcloseVANTO(&env), 0);
  // A closed environment's handle is refused without touching freed memory.
  EXPECT_EQ(VNTcloseVANTO(&stale), 1002);
  EXPECT_EQ(VNTversion(stale), nullptr);
  EXPECT_EQ(VNTgetchannels(stale, nullptr, nullptr, nullptr, nullptr), 1002);
  EXPECT_EQ(VNTflushstdchannels(stale), 1002);
  // The host-pointer functions check no parameters but never touch a dead record.
  int host = 0;
  EXPECT_EQ(VNTEsetJNI(stale, &host), 1002);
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
  EXPECT_EQ(VNTcloseVANTO(&grandchild), 1021);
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
    EXPECT_EQ(status, 1001) << "allocation " << k;
  }
}

TEST(Environment, BigReal) { EXPECT_EQ(VNTEgetbigreal(), 1e75); }

}  // namespace
