// Fixture of the cut pool tests: an environment and small helpers to add
// and read cuts.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "cuts/cut_check.h"
#include "cuts/cut_part.h"
#include "cuts/cut_pool.h"
#include "vanto/vanto.h"

// Tests describe a cut as a CutSpec, store it through the add helpers and read it back as a
// StoredCut, whose vectors hold their own copy of the entries. The fixture records the parts and
// pools it creates, and TearDown frees them before closing the environment they were created in.
struct CutSpec {
  int type;
  std::vector<int32_t> ind;
  std::vector<double> val;
  char sense;
  double rhs;
};

struct StoredCut {
  int type = -1;
  std::vector<int32_t> ind;
  std::vector<double> val;
  char sense = 0;
  double rhs = 0.0;
};

class CutEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    // Comes first so that an allocation failure armed by a test cannot carry over into the cleanup
    // below.
    mem_test_disarm();
    // The lists hold their own copies of the pointers, so a test that frees a part or pool through
    // the returned pointer leaves a stale entry that is freed again here.
    for (cutpoolpart *&p : parts) cut_pool_part_free(&p);
    for (cutpool *&p : pools) cut_pool_free(&p, nullptr);
    if (env) VNTcloseVANTO(&env);
  }
  static void mem_test_disarm() { mem_test_fail_at(0); }
  cutpoolpart *part(int32_t kind, int32_t room = 50, int64_t nzroom = 500) {
    cutpoolpart *p = nullptr;
    // A failed create is recorded without ending the test, so the caller can receive null.
    EXPECT_EQ(cut_pool_part_create(env, room, nzroom, kind, &p), 0);
    parts.push_back(p);
    return p;
  }
  cutpool *pool(int32_t kind, int32_t threads = 1) {
    cutpool *p = nullptr;
    EXPECT_EQ(cut_pool_create(env, 0, kind, &p), 0);
    if (threads != 1) {
      EXPECT_EQ(cut_pool_set_threads(env, p, threads), 0);
    }
    pools.push_back(p);
    return p;
  }
  // Adds a copy of c to p; returns the status, flag and position.
  int add(cutpoolpart *p, const CutSpec &c, int *flag = nullptr, int32_t *pos = nullptr) {
    // Working on copies leaves c unchanged, so one spec can be added repeatedly.
    std::vector<int32_t> ind = c.ind;
    std::vector<double> val = c.val;
    return cut_pool_part_add(p, c.type, 0, int32_t(ind.size()), c.sense, c.rhs, ind.data(), val.data(), flag, pos,
                             env_clock(env));
  }
  int add(cutpool *pl, int32_t thread, const CutSpec &c) {
    std::vector<int32_t> ind = c.ind;
    std::vector<double> val = c.val;
    return cut_pool_add(pl, thread, c.type, 0, int32_t(ind.size()), c.sense, c.rhs, ind.data(), val.data(), nullptr,
                        nullptr, env_clock(env));
  }
  static StoredCut at(cutpoolpart *p, int32_t pos) {
    StoredCut s;
    cutrecord *r = nullptr;
    // On a failed lookup the defaults come back, recognisable by type -1 and sense 0.
    if (cut_pool_part_cut_at(p, pos, &r) || !r) return s;
    s.type = r->type;
    s.sense = r->sense;
    s.rhs = r->rhs;
    if (r->length > 0) {
      s.ind.assign(r->indices, r->indices + r->length);
      s.val.assign(r->values, r->values + r->length);
    }
    return s;
  }
  static void expect_consistent(cutpoolpart *p) {
    const char *what = "";
    EXPECT_EQ(cut_part_check(p, &what), 0) << what;
  }
  void expect_consistent(cutpool *pl, vntlp *lp = nullptr, int32_t h = 0) {
    const char *what = "";
    EXPECT_EQ(cut_pool_check(env, pl, lp, h, &what), 0) << what;
  }

  VNTENVptr env = nullptr;
  std::vector<cutpoolpart *> parts;
  std::vector<cutpool *> pools;
};

