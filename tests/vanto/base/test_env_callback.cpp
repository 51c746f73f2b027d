// Callback registration, the lock around user callbacks, clearing for trial
// runs, and VNTgetcallbackinfo.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/env_callback.h"
#include "base/util_detclock.h"
#include "base/env.h"
#include "base/env_handles.h"
#include "base/env_limits.h"
#include "problem/prob_lp.h"
#include "base/param.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

struct FakeProb {
  vntlp lp{};
  int data = 0;
  explicit FakeProb(VNTENVptr root) {
    lp.self = lp.self2 = lp.self3 = &lp;
    lp.env = root;
    lp.status = -1;
    lp.probtype = PROBTYPE_LP;
    lp.lpdata = reinterpret_cast<lpdata *>(&data);
    EXPECT_EQ(handle_add(&lp, HANDLE_PROB), 0);
  }
  ~FakeProb() { handle_remove(&lp); }
};

struct Captured {
  std::vector<std::string> lines;
  static void take(void *h, const char *s) { static_cast<Captured *>(h)->lines.emplace_back(s); }
};

class Callbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = -1;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    VNTCHANNELptr err = nullptr, warn = nullptr;
    ASSERT_EQ(VNTgetchannels(env, nullptr, &warn, &err, nullptr), 0);
    ASSERT_EQ(VNTaddfuncdest(env, err, &errors, Captured::take), 0);
    ASSERT_EQ(VNTaddfuncdest(env, warn, &warnings, Captured::take), 0);
  }
  void TearDown() override { VNTcloseVANTO(&env); }
  VNTENVptr env = nullptr;
  Captured errors, warnings;
};

int VNTAPI cb_a(VNTCENVptr, void *, int, void *) { return 0; }
int VNTAPI cb_b(VNTCENVptr, void *, int, void *) { return 1; }
void VNTAPI prof_a(VNTCENVptr, int, void *) {}

using SetFn = int (*)(VNTENVptr, VNTCALLBACKFUNC, void *);
using GetFn = int (*)(VNTCENVptr, VNTCALLBACKFUNC *, void **);
struct Accessors {
  const char *name;
  SetFn set;
  GetFn get;
};
const Accessors k_accessors[] = {
    {"lp", VNTsetlpcallbackfunc, VNTgetlpcallbackfunc},
    {"tuning", VNTsettuningcallbackfunc, VNTgettuningcallbackfunc},
    {"info", VNTsetinfocallbackfunc, VNTgetinfocallbackfunc},
    {"mip", VNTsetmipcallbackfunc, VNTgetmipcallbackfunc},
    {"net", VNTsetnetcallbackfunc, VNTgetnetcallbackfunc},
    {"Slp", VNTSsetlpcallbackfunc, VNTLgetlpcallbackfunc},
    {"Lnet", VNTLsetnetcallbackfunc, VNTSgetnetcallbackfunc},
};

// Each setter stores function and handle in its own slot; a null function
// clears the callback; the getters accept null outputs.
TEST_F(Callbacks, SettersAndGettersRoundTripPerSlot) {
  int h1 = 0, h2 = 0;
  for (const Accessors &a : k_accessors) {
    SCOPED_TRACE(a.name);
    VNTCALLBACKFUNC fn = cb_b;
    void *h = &h2;
    ASSERT_EQ(a.get(env, &fn, &h), 0);
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(h, nullptr);
    ASSERT_EQ(a.set(env, cb_a, &h1), 0);
    ASSERT_EQ(a.get(env, &fn, &h), 0);
    EXPECT_EQ(fn, cb_a);
    EXPECT_EQ(h, &h1);
    EXPECT_EQ(a.get(env, nullptr, nullptr), 0);
    ASSERT_EQ(a.set(env, nullptr, nullptr), 0);
    ASSERT_EQ(a.get(env, &fn, &h), 0);
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(h, nullptr);
  }
  // The slots are separate: the LP callback is not the MIP callback.
  ASSERT_EQ(VNTsetlpcallbackfunc(env, cb_a, &h1), 0);
  VNTCALLBACKFUNC fn = cb_b;
  ASSERT_EQ(VNTgetmipcallbackfunc(env, &fn, nullptr), 0);
  EXPECT_EQ(fn, nullptr);
  EXPECT_EQ(VNTsetprofcallbackfunc(env, prof_a, &h2), 0);
  EXPECT_TRUE(errors.lines.empty());
}

// The accessors fail with the handle check's status, unprinted: 1002 for no
// environment, 1804 inside an informational callback.
TEST_F(Callbacks, AccessorsReturnHandleFailuresUnprinted) {
  for (const Accessors &a : k_accessors) {
    EXPECT_EQ(a.set(nullptr, cb_a, nullptr), VNTERR_NO_ENVIRONMENT) << a.name;
    EXPECT_EQ(a.get(nullptr, nullptr, nullptr), VNTERR_NO_ENVIRONMENT) << a.name;
  }
  env->in_info_callback = 1;
  for (const Accessors &a : k_accessors) {
    EXPECT_EQ(a.set(env, cb_a, nullptr), VNTERR_IN_INFOCALLBACK) << a.name;
    EXPECT_EQ(a.get(env, nullptr, nullptr), VNTERR_IN_INFOCALLBACK) << a.name;
  }
  EXPECT_EQ(VNTsetprofcallbackfunc(env, prof_a, nullptr), VNTERR_IN_INFOCALLBACK);
  env->in_info_callback = 0;
  VNTCALLBACKFUNC fn = nullptr;
  ASSERT_EQ(VNTgetlpcallbackfunc(env, &fn, nullptr), 0);
  EXPECT_EQ(fn, nullptr);
  EXPECT_TRUE(errors.lines.empty());
}

// The guard takes the callback lock when the environment has one and gives
// back the optimizer's current clock whatever the callback did with it.
TEST_F(Callbacks, LockGuardSerialisesAndRestoresTheClock) {
  detclock *before = env->ticks->current;
  detclock other{};
  env_lockguard g;
  env_lock(&g, env);
  EXPECT_EQ(g.notlocked, 1);
  env->ticks->current = &other;
  env_unlock(&g);
  EXPECT_EQ(env->ticks->current, before);

  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  env->cblock = &m;
  env_lock(&g, env);
  EXPECT_EQ(g.notlocked, 0);
  EXPECT_EQ(pthread_mutex_trylock(&m), EBUSY);
  env_unlock(&g);
  EXPECT_EQ(pthread_mutex_trylock(&m), 0);
  pthread_mutex_unlock(&m);
  env->cblock = nullptr;
}

// ---- VNTgetcallbackinfo ----

// The raw values of a fixture optimizer.
struct Progress {
  int64_t itcnt = 0;
  int phase = 1;
  double obj = 0.0;
  bool incumbent = false;
  double best = 0.0;
  int64_t nodes = 0;
  int64_t mipits = 0;
  bool kappa = false;
};

int progress_value(const cbinfo_source *src, int, int which, cbinfo_value *out) {
  const Progress *p = static_cast<const Progress *>(src->ctx);
  switch (which) {
    case 1:
    case 2: out->x = p->obj; break;
    case 5:
    case 6: out->count = p->phase == 2 ? 1 : 0; break;
    case 7:
    case 20: out->count = p->itcnt; break;
    case 101:
      out->present = p->incumbent;
      out->x = p->best;
      break;
    case 103:
    case 140: out->count = p->nodes; break;
    case 105:
    case 142: out->count = p->mipits; break;
    case 127:
    case 131:
      if (!p->kappa) return VNTERR_NO_KAPPASTATS;
      out->x = 0.5;
      break;
    default: out->x = 0.0; break;
  }
  return 0;
}

class CallbackInfo : public Callbacks {
 protected:
  void SetUp() override {
    Callbacks::SetUp();
    prob = new FakeProb(env);
    lpsrc.cbdata = &prob->lp;
    lpsrc.problem = &prob->lp;
    lpsrc.workenv = env;
    lpsrc.value = progress_value;
    lpsrc.ctx = &progress;
    mipsrc = lpsrc;
    mipsrc.cbdata = &mipcbrecord;
  }
  void TearDown() override {
    delete prob;
    Callbacks::TearDown();
  }
  FakeProb *prob = nullptr;
  Progress progress;
  int mipcbrecord = 0;
  cbinfo_source lpsrc, mipsrc;
};

// Where-froms and information codes that are not served, and callback data
// without the records a where-from needs.
TEST_F(CallbackInfo, RefusalsFollowTheWhereFromTable) {
  cbinfo_scope s1(&lpsrc);
  cbinfo_scope s2(&mipsrc);
  double x = 0;
  void *lp = &prob->lp;
  struct Case {
    void *cbdata;
    int wherefrom, which, status;
  } cases[] = {
      {lp, 1, 2, 1003},    // dual objective from the primal simplex
      {lp, 2, 1, 1003},    // primal objective from the dual simplex
      {lp, 9, 3, 1018},    // QP simplex has no infeasibility measures
      {lp, 9, 4, 1018},
      {lp, 10, 7, 1003},   // tuning serves 18 and 19 only
      {nullptr, 3, 17, 1006},  // network: no user problem and no records here
      {lp, 1, 101, 1003},  // MIP codes from an LP where-from
      {lp, 1, 0, 1003},
      {lp, 1, 143, 1003},
      {&mipcbrecord, 101, 1, 1003},
      {&mipcbrecord, 101, 133, 1003},
      {nullptr, 0, 7, 1003},
      {nullptr, 11, 7, 1003},
      {nullptr, 100, 7, 1003},
      {nullptr, 119, 7, 1003},
      {nullptr, -1, 7, 1003},
      {&x, 101, 101, 1006},  // callback data without a MIP record
      {&x, 1, 7, 1009},      // the LP where-froms take the data as the problem
  };
  for (const Case &c : cases)
    EXPECT_EQ(VNTgetcallbackinfo(env, c.cbdata, c.wherefrom, c.which, &x), c.status)
        << c.wherefrom << "/" << c.which;
  for (int which = 0; which <= 142; ++which)
    EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 112, which, &x), VNTERR_BAD_ARGUMENT) << which;
  EXPECT_EQ(VNTgetcallbackinfo(env, lp, 1, 7, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTgetcallbackinfo(nullptr, lp, 1, 7, &x), VNTERR_NO_ENVIRONMENT);
  EXPECT_TRUE(errors.lines.empty());  // the callback decides; nothing is printed

  // A source that finds its records missing.
  lpsrc.check = [](const cbinfo_source *, int) { return VNTERR_CALLBACK; };
  EXPECT_EQ(VNTgetcallbackinfo(env, lp, 1, 7, &x), VNTERR_CALLBACK);
}

// Counts that do not fit into an int become 2147483647 with 1810, except the
// MIP iteration count, which is clamped silently; the _LONG codes are exact.
TEST_F(CallbackInfo, CountsAreNarrowedWithTheOverflowStatus) {
  cbinfo_scope s(&mipsrc);
  progress.nodes = 3000000000LL;
  progress.mipits = 5000000000LL;
  int n = 0;
  int64_t l = 0;
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 101, 103, &n), VNTERR_OVERFLOW);
  EXPECT_EQ(n, 2147483647);
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 101, 140, &l), 0);
  EXPECT_EQ(l, 3000000000LL);
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 101, 105, &n), 0);
  EXPECT_EQ(n, 2147483647);
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 101, 142, &l), 0);
  EXPECT_EQ(l, 5000000000LL);
  progress.nodes = 12;
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 101, 103, &n), 0);
  EXPECT_EQ(n, 12);
  EXPECT_TRUE(errors.lines.empty());
}

TEST_F(CallbackInfo, MipValuesFollowTheObjectiveSense) {
  cbinfo_scope s(&mipsrc);
  double x = 0;
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 101, 101, &x), 0);
  EXPECT_EQ(x, 1e75);
  mipsrc.sense = -1;
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 101, 101, &x), 0);
  EXPECT_EQ(x, -1e75);
  progress.incumbent = true;
  progress.best = -7.5;  // internal (minimisation) value
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 101, 101, &x), 0);
  EXPECT_EQ(x, 7.5);
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 101, 127, &x), VNTERR_NO_KAPPASTATS);
  progress.kappa = true;
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 101, 131, &x), 0);
  EXPECT_EQ(x, 0.5);
  VNTLPptr p = nullptr;
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 105, 17, &p), 0);
  EXPECT_EQ(p, &prob->lp);
}

// From an informational callback only the MIP progress codes of a few
// where-froms are answered; everything else gets 1804.
TEST_F(CallbackInfo, InformationalCallbackGetsOnlyProgressCodes) {
  cbinfo_scope s(&mipsrc);
  cbinfo_scope s2(&lpsrc);
  env->in_info_callback = 1;
  double x = 0;
  int n = 0;
  VNTLPptr p = nullptr;
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 101, 101, &x), 0);
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 117, 103, &n), 0);
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 101, 19, &x), 0);
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 101, 17, &p), VNTERR_IN_INFOCALLBACK);
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 101, 124, &n), VNTERR_IN_INFOCALLBACK);
  EXPECT_EQ(VNTgetcallbackinfo(env, &mipcbrecord, 102, 101, &x), VNTERR_IN_INFOCALLBACK);
  EXPECT_EQ(VNTgetcallbackinfo(env, &prob->lp, 1, 7, &n), VNTERR_IN_INFOCALLBACK);
  env->in_info_callback = 0;
}

// Each code writes a value of its type: int codes leave the bytes behind an
// int alone.
TEST_F(CallbackInfo, ValuesHaveTheTypeOfTheirCode) {
  EXPECT_EQ(cbinfo_type(7), 'I');
  EXPECT_EQ(cbinfo_type(20), 'L');
  EXPECT_EQ(cbinfo_type(1), 'D');
  EXPECT_EQ(cbinfo_type(17), 'P');
  EXPECT_EQ(cbinfo_type(132), 'D');
  EXPECT_EQ(cbinfo_type(133), 0);
  cbinfo_scope s(&lpsrc);
  progress.itcnt = 41;
  int64_t slot = -1;
  ASSERT_EQ(VNTgetcallbackinfo(env, &prob->lp, 1, 7, &slot), 0);
  int32_t halves[2];
  static_assert(sizeof halves == sizeof slot);
  std::memcpy(halves, &slot, sizeof slot);
  EXPECT_EQ(halves[0], 41);
  EXPECT_EQ(halves[1], -1);
  double deadline = 0;
  ASSERT_EQ(VNTgetcallbackinfo(env, &prob->lp, 1, 19, &deadline), 0);
  EXPECT_EQ(deadline, env_get_deadline(env));
}

// A small optimizer loop fires the LP callback each iteration; the callback
// reads the progress through VNTgetcallbackinfo and stops the run at the
// third iteration, which the loop sees as status 13.
struct LoopSeen {
  VNTCENVptr env = nullptr;
  std::vector<int> itcnt, phase;
  std::vector<double> obj;
  VNTLPptr user = nullptr;
  int status = 0;
};

int VNTAPI lp_observer(VNTCENVptr env, void *cbdata, int wherefrom, void *handle) {
  LoopSeen *seen = static_cast<LoopSeen *>(handle);
  seen->env = env;
  int it = 0, feas = -1;
  double obj = 0;
  int64_t itl = 0;
  seen->status |= VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_ITCOUNT, &it);
  seen->status |= VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_ITCOUNT_LONG, &itl);
  seen->status |= VNTSgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_PRIMAL_OBJ, &obj);
  seen->status |= VNTLgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_PRIMAL_FEAS, &feas);
  seen->status |= VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_USER_PROBLEM, &seen->user);
  if (itl != it) seen->status |= 1;
  seen->itcnt.push_back(it);
  seen->obj.push_back(obj);
  seen->phase.push_back(feas);
  return it >= 3 ? 1 : 0;
}

int run_primal_loop(vntenv *env, vntlp *lp, Progress *p) {
  cbinfo_source src;
  src.cbdata = lp;
  src.problem = lp;
  src.workenv = env;
  src.value = progress_value;
  src.ctx = p;
  cbinfo_scope scope(&src);
  for (int k = 1; k <= 10; ++k) {
    p->itcnt = k;
    p->phase = k >= 2 ? 2 : 1;
    p->obj = 10.0 - k;
    if (int st = cb_call_lp(env, lp, VNT_CALLBACK_PRIMAL)) return st;
  }
  return 0;
}

TEST_F(CallbackInfo, LpCallbackFiredByAnOptimizerLoopReadsProgressAndStopsIt) {
  LoopSeen seen;
  ASSERT_EQ(VNTsetlpcallbackfunc(env, lp_observer, &seen), 0);
  EXPECT_EQ(run_primal_loop(env, &prob->lp, &progress), ABORT_USER);
  EXPECT_EQ(seen.status, 0);
  EXPECT_EQ(seen.env, env);
  EXPECT_EQ(seen.user, &prob->lp);
  EXPECT_EQ(seen.itcnt, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(seen.obj, (std::vector<double>{9.0, 8.0, 7.0}));
  EXPECT_EQ(seen.phase, (std::vector<int>{0, 1, 1}));
  // Outside the callback the source is gone: the data carries no records.
  int it = 0;
  EXPECT_EQ(VNTgetcallbackinfo(env, &prob->lp, 1, 7, &it), VNTERR_CALLBACK);
  // Without a callback the loop runs to its end.
  ASSERT_EQ(VNTsetlpcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(run_primal_loop(env, &prob->lp, &progress), 0);
  EXPECT_EQ(progress.itcnt, 10);
}

}  // namespace
