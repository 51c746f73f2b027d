// Child environments and parameter snapshots.
#include <gtest/gtest.h>

#include "base/env_limits.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "param_testutil.h"

namespace {

// Exercises how child environments are made, limited and released, and how the parameter blocks
// are saved, restored and stripped of callbacks. A child comes from VNTparenv or env_clone_child,
// which copy the parent's blocks whole, or from env_create_child, which passes on a few settings
// and leaves EPOPT at its default. The parent counts its children in childcount, so most checks
// pair a call's status with that count. Tests that arm mem_test_fail_at disarm it with 0 straight
// after the call under test, or the failure could strike a later allocation.
int dummy_cb(void *, void *, int, void *) { return 0; }

TEST(EnvChild, ParenvCopiesParametersIndependently) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, 1e-7), 0);
  ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, "/tmp/w"), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_RANDOM_SEED, 99), 0);
  env->mip->infocb.func = reinterpret_cast<void *>(&dummy_cb);
  uint64_t before = env_clock(env)->count;
  int st = -1;
  VNTENVptr child = VNTparenv(env, &st);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(env->childcount, 1);
  EXPECT_EQ(child->parent, env);
  // The copying is charged to the parent's clock, and the test asks for a minimum, not an exact
  // count.
  EXPECT_GE(env_clock(env)->count - before, 1525u);
  EXPECT_TRUE(BlockImage(child) == BlockImage(env));
  EXPECT_EQ(child->randstate, 99u);
  // The child's changes stay in the child.
  ASSERT_EQ(VNTsetdblparam(child, VNT_PARAM_EPOPT, 1e-3), 0);
  double v;
  VNTgetdblparam(env, VNT_PARAM_EPOPT, &v);
  EXPECT_EQ(v, 1e-7);
  // A child cannot have children of its own, and cannot be closed directly.
  VNTENVptr grand = VNTparenv(child, &st);
  EXPECT_EQ(grand, nullptr);
  EXPECT_EQ(st, VNTERR_CHILD_OF_CHILD);
  // The refusal must leave the handle intact, since the next call frees the same child.
  EXPECT_EQ(VNTcloseVANTO(&child), VNTERR_CANT_CLOSE_CHILD);
  EXPECT_EQ(VNTfreeparenv(env, &child), 0);
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(env->childcount, 0);
  // child is null by now; a null handle and a null address both count as success, so cleanup may
  // run twice.
  EXPECT_EQ(VNTfreeparenv(env, &child), 0);
  EXPECT_EQ(VNTfreeparenv(env, nullptr), 0);
}

TEST(EnvChild, ChildWithScreenOutputPrints) {
  CapturedEnv c;
  ASSERT_EQ(VNTsetintparam(c.env, VNT_PARAM_SCRIND, 1), 0);
  int st;
  VNTENVptr child = VNTparenv(c.env, &st);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(msg_channel_has_stdout(child->resch));
  VNTsetintparam(c.env, VNT_PARAM_SCRIND, 0);
  VNTsetintparam(child, VNT_PARAM_SCRIND, 0);
}

TEST(EnvChild, FreeingAChildOfAnotherParent) {
  CapturedEnv a, b;
  int st;
  VNTENVptr child = VNTparenv(a.env, &st);
  ASSERT_NE(child, nullptr);
  // Drops anything captured earlier, because the error text is compared as a whole.
  b.clear();
  EXPECT_EQ(VNTfreeparenv(b.env, &child), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(b.err, "VANTO Error  1003: Bad argument to Callable Library function.\n");
  EXPECT_NE(child, nullptr);
  EXPECT_TRUE(env_handle_ok(child));
  EXPECT_EQ(a.env->childcount, 1);
  // A freed handle is refused, not read.
  VNTENVptr stale = child;
  // Only the variable passed in is nulled, so stale keeps the old address for the next call.
  EXPECT_EQ(VNTfreeparenv(a.env, &child), 0);
  EXPECT_EQ(VNTfreeparenv(a.env, &stale), VNTERR_BAD_ARGUMENT);
}

TEST(EnvChild, ClosingTheParentFreesChildren) {
  // Run under the sanitizers: nothing of the children may leak.
  int st;
  VNTENVptr env = VNTopenVANTO(&st);
  VNTENVptr c1 = VNTparenv(env, &st);
  VNTENVptr c2 = VNTparenv(env, &st);
  vntenv *c3 = env_create_child(env, &st);
  ASSERT_TRUE(c1 && c2 && c3);
  EXPECT_EQ(env->childcount, 3);
  EXPECT_EQ(VNTfreeparenv(env, &c2), 0);
  EXPECT_EQ(env->childcount, 2);
  // Closing succeeds with c1 and c3 still open; afterwards their addresses may only be given to
  // the handle check, not dereferenced.
  EXPECT_EQ(VNTcloseVANTO(&env), 0);
  EXPECT_FALSE(env_handle_ok(c1));
  EXPECT_FALSE(env_handle_ok(c3));
}

TEST(EnvChild, WorkerChildInheritsOnlyTheParallelSettings) {
  CapturedEnv c;
  vntenv *env = c.env;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CLOCKTYPE, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_RANDOM_SEED, 7), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_MIP_THREADS, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_CHOL_KERNELS, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, -1), 0);
  // This is the control value: the parent holds 1e-7, yet the worker child must read 1e-6.
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, 1e-7), 0);
  int st;
  vntenv *w = env_create_child(env, &st);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->gen->CLOCKTYPE, 1);
  EXPECT_EQ(w->gen->RANDOM_SEED, 7);
  EXPECT_EQ(w->randstate, 7u);
  EXPECT_EQ(w->gen->PARALLELMODE, -1);
  EXPECT_EQ(w->gen->THREADS, 1);
  EXPECT_EQ(w->mip->MIP_THREADS, 1);
  EXPECT_EQ(w->bar->CHOL_KERNELS, 2);
  EXPECT_EQ(w->mip->AUXROOTTHREADS, -1);
  EXPECT_EQ(w->gen->EPOPT, 1e-6);  // everything else at its default
  ASSERT_EQ(env_get_tick_limit(w), env_get_tick_limit(env));
  vntenv *k = env_clone_child(env, &st);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(BlockImage(k) == BlockImage(env));
  EXPECT_EQ(env->childcount, 2);
  // The internal constructors work on a child as well.
  vntenv *kk = env_create_child(k, &st);
  // VNTparenv refuses a child as parent, but env_create_child accepts k and counts the new child
  // there.
  ASSERT_NE(kk, nullptr);
  EXPECT_EQ(k->childcount, 1);
}

TEST(EnvChild, ChildrenInheritLimitsAndTerminateFlag) {
  CapturedEnv c;
  vntenv *env = c.env;
  volatile int stop = 0;
  // The environment holds the address of stop, so a plain write to the variable is seen at the
  // next abort check.
  ASSERT_EQ(VNTsetterminate(env, &stop), 0);
  // The tick limit is an absolute count, hence the current count plus 5000, while the time limit
  // below is a span in seconds from now.
  env_set_tick_limit(env, env_clock(env)->count + 5000);
  env_set_time_limit(env, 100);
  int st;
  vntenv *w = env_create_child(env, &st);
  vntenv *k = env_clone_child(env, &st);
  VNTENVptr p = VNTparenv(env, &st);
  ASSERT_TRUE(w && k && p);
  for (vntenv *ch : {w, k}) {
    EXPECT_EQ(env_get_tick_limit(ch), env_get_tick_limit(env));
    EXPECT_EQ(env_get_deadline(ch), env_get_deadline(env));
  }
  // The full copies share the terminate flag.
  stop = 1;
  EXPECT_EQ(env_check_abort(k), 13);
  EXPECT_EQ(env_check_abort(p), 13);
  stop = 0;
}

TEST(EnvChild, SnapshotRestoresEverythingInTheBlocks) {
  CapturedEnv c;
  vntenv *env = c.env;
  ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, "/before"), 0);
  env->gen->lpcb = {reinterpret_cast<void *>(&dummy_cb), &c};
  BlockImage saved(env);
  paramsnapshot *snap = nullptr;
  ASSERT_EQ(env_save_params(env, &snap), 0);
  ASSERT_NE(snap, nullptr);
  ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, "/after"), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.5), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 1), 0);
  env->gen->lpcb = {};
  env_restore_params(env, snap);
  EXPECT_TRUE(BlockImage(env) == saved);
  // Setting SCRIND to 1 also attached stdout to this channel, so restoring the parameter value
  // alone would not be enough.
  EXPECT_FALSE(msg_channel_has_stdout(env->resch));
  env_restore_params(env, nullptr);
  env_free_params(&snap);
  EXPECT_EQ(snap, nullptr);
  env_free_params(&snap);
  // Out of memory: no snapshot, nothing leaked.
  for (int k = 1; k <= 6; ++k) {
    mem_test_fail_at(k);
    int st = env_save_params(env, &snap);
    mem_test_fail_at(0);
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
    EXPECT_EQ(snap, nullptr);
  }
}

TEST(EnvChild, ClearCallbacks) {
  CapturedEnv c;
  vntenv *env = c.env;
  void *f = reinterpret_cast<void *>(&dummy_cb);
  EXPECT_EQ(env_clear_callbacks(env), 0);
  // Informational and profile callbacks do not count, and the informational
  // one is kept.
  env->mip->infocb = {f, nullptr};
  env->gen->profcb = {f, nullptr};
  EXPECT_EQ(env_clear_callbacks(env), 0);
  EXPECT_EQ(env->mip->infocb.func, f);
  // The profile callback was removed although the call returned 0, so 0 does not mean that nothing
  // changed.
  EXPECT_EQ(env->gen->profcb.func, nullptr);
  param_cbslot *slots[] = {&env->gen->lpcb, &env->net->netcb, &env->mip->mipcb, &env->mip->controlcb[11]};
  for (param_cbslot *s : slots) {
    *s = {f, &c};
    // Earlier passes cleared their own slots, so the 1 can only come from the slot just set.
    EXPECT_EQ(env_clear_callbacks(env), 1);
    EXPECT_EQ(s->func, nullptr);
    EXPECT_EQ(s->handle, nullptr);
  }
}

TEST(EnvChild, OutOfMemoryLeavesNoChild) {
  CapturedEnv c;
  vntenv *env = c.env;
  // The loop has no fixed end: if VNTparenv makes N allocations, passes 1 to N fail and pass N+1
  // returns a child and leaves the loop.
  for (int k = 1;; ++k) {
    int st = -1;
    mem_test_fail_at(k);
    VNTENVptr child = VNTparenv(env, &st);
    mem_test_fail_at(0);
    if (child) {
      EXPECT_EQ(st, 0);
      EXPECT_EQ(env->childcount, 1);
      VNTfreeparenv(env, &child);
      break;
    }
    EXPECT_EQ(st, VNTERR_NO_MEMORY) << k;
    EXPECT_EQ(env->childcount, 0);
    // No half-built object may stay linked to the parent after a failure.
    EXPECT_EQ(env->objects, nullptr);
    // Stops the test if the call still fails at pass 200, which would otherwise loop forever.
    ASSERT_LT(k, 200);
  }
}

}  // namespace
