// Control-callback registration: set and get of every pair, the exclusion
// of cut and lazy/user-cut callbacks, the two forms of the node and
// delete-node callbacks with their adapters, the thread rule, child
// environments.
#include <gtest/gtest.h>

#include "base/env.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "genc/mipext_callbacks.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

int VNTAPI solve_cb(VNTCENVptr, void *, int, void *, int *) { return 0; }
int VNTAPI branch_cb(VNTCENVptr, void *, int, void *, int, int, int, int, const double *, const int *, const int *,
                     const char *, const int *, int *) {
  return 0;
}
int VNTAPI heur_cb(VNTCENVptr, void *, int, void *, double *, double *, int *, int *) { return 0; }
int VNTAPI inc_cb(VNTCENVptr, void *, int, void *, double, double *, int *, int *) { return 0; }
int VNTAPI node64_cb(VNTCENVptr, void *, int, void *, VNTCNT *, int *) { return 0; }

// The user's int-form node callback: moves to the proposed index + 1 and
// records what it was handed.
int g_seen_index = -1;
int VNTAPI node32_cb(VNTCENVptr, void *, int, void *handle, int *index, int *) {
  g_seen_index = *index;
  *index += 1;
  return *static_cast<int *>(handle);
}
int g_seen_seq = -1;
void VNTAPI delnode32_cb(VNTCENVptr, int, void *, int seq, void *) { g_seen_seq = seq; }
void VNTAPI delnode64_cb(VNTCENVptr, int, void *, VNTCNT, void *) {}

class MipextCallbacks : public ProbEnv {};

template <class F> void round_trip(VNTENVptr env, int (*set)(VNTENVptr, F *, void *),
                                   void (*get)(VNTCENVptr, F **, void **), F *fn) {
  int h = 0;
  ASSERT_EQ(set(env, fn, &h), 0);
  F *gf = nullptr;
  void *gh = nullptr;
  get(env, &gf, &gh);
  EXPECT_EQ(gf, fn);
  EXPECT_EQ(gh, &h);
  ASSERT_EQ(set(env, nullptr, nullptr), 0);  // a null function unregisters
  get(env, &gf, &gh);
  EXPECT_EQ(gf, nullptr);
}

TEST_F(MipextCallbacks, PlainPairsAndFixedWidthForms) {
  round_trip(env, VNTsetbranchcallbackfunc, VNTgetbranchcallbackfunc, branch_cb);
  round_trip(env, VNTSsetbranchnosolncallbackfunc, VNTLgetbranchnosolncallbackfunc, branch_cb);
  round_trip(env, VNTsetheuristiccallbackfunc, VNTgetheuristiccallbackfunc, heur_cb);
  round_trip(env, VNTsetincumbentcallbackfunc, VNTgetincumbentcallbackfunc, inc_cb);
  round_trip(env, VNTLsetsolvecallbackfunc, VNTSgetsolvecallbackfunc, solve_cb);
  round_trip(env, VNTsetcutcallbackfunc, VNTgetcutcallbackfunc, solve_cb);
  round_trip(env, VNTsetusercutcallbackfunc, VNTgetusercutcallbackfunc, solve_cb);
  round_trip(env, VNTsetlazyconstraintcallbackfunc, VNTgetlazyconstraintcallbackfunc, solve_cb);
  // An invalid environment stores nothing and reads back nulls.
  EXPECT_EQ(VNTsetsolvecallbackfunc(nullptr, solve_cb, nullptr), VNTERR_NO_ENVIRONMENT);
  VNTX_CALLBACK_SOLVE *gf = solve_cb;
  void *gh = &gf;
  VNTgetsolvecallbackfunc(nullptr, &gf, &gh);
  EXPECT_EQ(gf, nullptr);
  EXPECT_EQ(gh, nullptr);
  EXPECT_TRUE(errors.empty());
}

// The exclusion only warns: the pair is stored and 1006 returned, also when
// a null function is stored while the other kind is set.
TEST_F(MipextCallbacks, CutAndLazyExcludeEachOther) {
  ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, solve_cb, nullptr), 0);
  EXPECT_EQ(VNTsetcutcallbackfunc(env, solve_cb, nullptr), VNTERR_CALLBACK);
  VNTX_CALLBACK_SOLVE *cut = nullptr, *lazy = nullptr;
  VNTgetcutcallbackfunc(env, &cut, nullptr);
  VNTgetlazyconstraintcallbackfunc(env, &lazy, nullptr);
  EXPECT_EQ(cut, solve_cb);
  EXPECT_EQ(lazy, solve_cb);
  EXPECT_EQ(VNTsetusercutcallbackfunc(env, solve_cb, nullptr), VNTERR_CALLBACK);
  ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr), VNTERR_CALLBACK);
  ASSERT_EQ(VNTsetusercutcallbackfunc(env, nullptr, nullptr), VNTERR_CALLBACK);
  EXPECT_EQ(VNTsetcutcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_TRUE(errors.empty());
}

// The user form goes through the adapter, which starts from the search's
// index; the search form clears the user's pair.
TEST_F(MipextCallbacks, NodeCallbackForms) {
  int ret = 0;
  ASSERT_EQ(VNTsetnodecallbackfunc(env, node32_cb, &ret), 0);
  VNTX_CALLBACK_NODE32 *uf = nullptr;
  void *uh = nullptr;
  VNTgetnodecallbackfunc(env, &uf, &uh);
  EXPECT_EQ(uf, node32_cb);
  EXPECT_EQ(uh, &ret);
  VNTX_CALLBACK_NODE *sf = nullptr;
  void *sh = nullptr;
  mipext_get_node_callback(env, &sf, &sh);
  ASSERT_NE(sf, nullptr);
  VNTCNT index = 41;
  int action = 0;
  EXPECT_EQ(sf(env, nullptr, 103, sh, &index, &action), 0);
  EXPECT_EQ(g_seen_index, 41);
  EXPECT_EQ(index, 42);
  ret = 7;  // a failing user keeps the index
  EXPECT_EQ(sf(env, nullptr, 103, sh, &index, &action), 7);
  EXPECT_EQ(index, 42);
  index = VNTCNT(1) << 40;  // does not fit the user's int
  g_seen_index = -1;
  EXPECT_EQ(sf(env, nullptr, 103, sh, &index, &action), VNTERR_OVERFLOW);
  EXPECT_EQ(g_seen_index, -1);
  // The search form clears the user's pair.
  ASSERT_EQ(VNTLsetnodecallbackfunc(env, node64_cb, nullptr), 0);
  VNTgetnodecallbackfunc(env, &uf, &uh);
  EXPECT_EQ(uf, nullptr);
  EXPECT_EQ(uh, nullptr);
  VNTSgetnodecallbackfunc(env, &sf, &sh);
  EXPECT_EQ(sf, node64_cb);
}

TEST_F(MipextCallbacks, DeleteNodeCallbackForms) {
  int h = 0;
  ASSERT_EQ(VNTsetdeletenodecallbackfunc(env, delnode32_cb, &h), 0);
  ASSERT_EQ(VNTsetdeletenodecallbackfunc(env, delnode32_cb, &h), 0);  // same pair again
  VNTX_CALLBACK_DELETENODE *sf = nullptr;
  void *sh = nullptr;
  VNTLgetdeletenodecallbackfunc(env, &sf, &sh);
  ASSERT_NE(sf, nullptr);
  sf(env, 112, sh, 5, nullptr);
  EXPECT_EQ(g_seen_seq, 5);
  g_seen_seq = -1;
  sf(env, 112, sh, VNTCNT(1) << 40, nullptr);  // overflow: reported, user not called
  EXPECT_EQ(g_seen_seq, -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Overflow of 32-bit integer value"), std::string::npos);
  ASSERT_EQ(VNTSsetdeletenodecallbackfunc(env, delnode64_cb, &h), 0);
  VNTX_CALLBACK_DELETENODE32 *uf = delnode32_cb;
  VNTgetdeletenodecallbackfunc(env, &uf, nullptr);
  EXPECT_EQ(uf, nullptr);
  VNTSgetdeletenodecallbackfunc(env, &sf, &sh);
  EXPECT_EQ(sf, delnode64_cb);
  EXPECT_EQ(sh, &h);
}

// A control callback keeps a MIP on one thread unless asked otherwise;
// child environments see the same pairs.
TEST_F(MipextCallbacks, ThreadRuleAndChildren) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 0), 0);
  const int before = thr_count_for(env, THR_USE_MIP, nullptr);
  int h = 0;
  ASSERT_EQ(VNTsetincumbentcallbackfunc(env, inc_cb, &h), 0);
  EXPECT_EQ(thr_count_for(env, THR_USE_MIP, nullptr), 1);
  int st = 0;
  VNTENVptr child = VNTparenv(env, &st);
  ASSERT_EQ(st, 0);
  VNTX_CALLBACK_INCUMBENT *f = nullptr;
  void *ch = nullptr;
  VNTgetincumbentcallbackfunc(child, &f, &ch);
  EXPECT_EQ(f, inc_cb);
  EXPECT_EQ(ch, &h);
  VNTfreeparenv(env, &child);
  ASSERT_EQ(VNTsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_EQ(thr_count_for(env, THR_USE_MIP, nullptr), before);
}

}  // namespace
