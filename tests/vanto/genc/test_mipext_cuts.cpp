// User cuts and lazy constraints: appends with and without names, the
// borrowed arrays, the name query's size protocol, the argument checks, the
// change kinds, column deletion, clones, and LP/MPS round trips.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "genc/mipext_cuts.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

// A batch of rows as the API takes it.
struct Batch {
  std::vector<double> rhs;
  std::string sense;
  std::vector<int> beg, ind;
  std::vector<double> val;
  std::vector<const char *> names;
  int nz() const { return int(ind.size()); }
  char **nm() { return names.empty() ? nullptr : const_cast<char **>(names.data()); }
};

// What the queries report about one set.
struct SetData {
  std::vector<double> rhs;
  std::string sense;
  std::vector<long long> beg;
  std::vector<int> ind;
  std::vector<double> val;
  std::vector<std::string> names;
  bool operator==(const SetData &) const = default;
};

class MipextCuts : public ProbEnv {
 protected:
  void SetUp() override {
    ProbEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "cuts");
    ASSERT_EQ(st, 0);
    double obj[3] = {-1, -1, -1}, lb[3] = {0, 0, 0}, ub[3] = {4, 4, 4};
    const char *cn[3] = {"x", "y", "z"};
    ASSERT_EQ(VNTnewcols(env, lp, 3, obj, lb, ub, "CIC", const_cast<char **>(cn)), 0);
    double rhs = 10;
    char sense = 'L';
    int rb = 0, ri[3] = {0, 1, 2};
    double rv[3] = {1, 1, 1};
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 3, &rhs, &sense, &rb, ri, rv, nullptr, nullptr), 0);
  }
  void TearDown() override {
    for (VNTLPptr *p : {&lp, &back})
      if (*p) VNTfreeprob(env, p);
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
    ProbEnv::TearDown();
  }
  int add(bool lazy, Batch b, VNTLPptr p = nullptr) {
    p = p ? p : lp;
    return lazy ? VNTaddlazyconstraints(env, p, int(b.rhs.size()), b.nz(), b.rhs.data(), b.sense.data(),
                                        b.beg.data(), b.ind.data(), b.val.data(), b.nm())
                : VNTaddusercuts(env, p, int(b.rhs.size()), b.nz(), b.rhs.data(), b.sense.data(), b.beg.data(),
                                 b.ind.data(), b.val.data(), b.nm());
  }
  std::string name(bool lazy, int which, VNTLPptr p = nullptr) {
    char buf[64] = {};
    int sur = 0;
    int st = lazy ? VNTEgetlazyconstraintname(env, p ? p : lp, buf, 64, &sur, which)
                  : VNTEgetusercutname(env, p ? p : lp, buf, 64, &sur, which);
    return st ? "error " + std::to_string(st) : std::string(buf);
  }
  SetData data(bool lazy, VNTLPptr p = nullptr) {
    p = p ? p : lp;
    int type = -1;
    VNTLONG rcnt = -1, nz = -1;
    double *rhs = nullptr, *val = nullptr;
    char *sense = nullptr;
    VNTLONG *beg = nullptr;
    int *ind = nullptr;
    int st = lazy ? VNTEgetlazyconstraints(env, p, &type, &rcnt, &nz, &rhs, &sense, &beg, &ind, &val)
                  : VNTEgetusercuts(env, p, &type, &rcnt, &nz, &rhs, &sense, &beg, &ind, &val);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(type, 14);
    SetData d;
    if (rcnt == 0) return d;
    d.rhs.assign(rhs, rhs + rcnt);
    d.sense.assign(sense, sense + rcnt);
    d.beg.assign(beg, beg + rcnt + 1);
    d.ind.assign(ind, ind + nz);
    d.val.assign(val, val + nz);
    for (int i = 0; i < int(rcnt); ++i) d.names.push_back(name(lazy, i, p));
    return d;
  }

  VNTLPptr lp = nullptr, back = nullptr;
  std::filesystem::path dir;
};

// Batches append; names given only for a later batch make the earlier rows
// take defaults; a batch of rows without coefficients is stored; the
// arrays are the set's own.
TEST_F(MipextCuts, AppendsNamesAndArrays) {
  for (bool lazy : {false, true}) {
    SCOPED_TRACE(lazy ? "lazy" : "user cuts");
    const std::string l = lazy ? "l" : "u";
    ASSERT_EQ(add(lazy, {{5, 6}, "LG", {0, 2}, {0, 1, 2}, {1, 2, 3}, {}}), 0);
    EXPECT_FALSE(lazy ? mipext_lazy_has_names(lp) : mipext_usercut_has_names(lp));
    EXPECT_EQ(name(lazy, 1), l + "2");  // a nameless set answers with defaults
    ASSERT_EQ(add(lazy, {{7}, "E", {0}, {1}, {-1.5}, {"named"}}), 0);
    // Rows without coefficients: an empty infeasible row must stay.
    ASSERT_EQ(add(lazy, {{-1, 2}, "LL", {0, 0}, {}, {}, {}}), 0);
    EXPECT_EQ(lazy ? VNTEgetnumlazyconstraints(env, lp) : VNTEgetnumusercuts(env, lp), 5);
    SetData want{{5, 6, 7, -1, 2},
                 "LGELL",
                 {0, 2, 3, 4, 4, 4},
                 {0, 1, 2, 1},
                 {1, 2, 3, -1.5},
                 {l + "1", l + "2", "named", l + "4", l + "5"}};
    EXPECT_EQ(data(lazy), want);
    const usercutset *s = lazy ? lp->lpdata->lazycons : lp->lpdata->usercuts;
    double *rhs = nullptr;
    VNTEgetusercuts(env, lp, nullptr, nullptr, nullptr, &rhs, nullptr, nullptr, nullptr, nullptr);
    if (!lazy) {
      EXPECT_EQ(rhs, s->rhs);  // borrowed, not copied
    }
    // A clone carries both sets.
    int st = 0;
    back = VNTcloneprob(env, lp, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(data(lazy, back), want);
    VNTfreeprob(env, &back);
    ASSERT_EQ(lazy ? VNTfreelazyconstraints(env, lp) : VNTfreeusercuts(env, lp), 0);
    EXPECT_EQ(data(lazy), SetData{});
    EXPECT_EQ(lazy ? VNTfreelazyconstraints(env, lp) : VNTfreeusercuts(env, lp), 0);  // nothing to free
  }
  EXPECT_TRUE(errors.empty());
}

// The name query: bufspace 0 asks for the size silently, a short buffer is
// 1207 (printed), an index past the end 1200.
TEST_F(MipextCuts, NameQuerySizes) {
  ASSERT_EQ(add(false, {{1}, "L", {0}, {0}, {1}, {"abcdef"}}), 0);
  int sur = 0;
  EXPECT_EQ(VNTEgetusercutname(env, lp, nullptr, 0, &sur, 0), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(sur, -7);
  EXPECT_TRUE(errors.empty());
  char buf[8] = {};
  EXPECT_EQ(VNTEgetusercutname(env, lp, buf, 4, &sur, 0), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(sur, -3);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(VNTEgetusercutname(env, lp, buf, 7, &sur, 0), 0);
  EXPECT_STREQ(buf, "abcdef");
  EXPECT_EQ(sur, 0);
  EXPECT_EQ(VNTEgetusercutname(env, lp, buf, 8, &sur, 1), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTEgetlazyconstraintname(env, lp, buf, 8, &sur, 0), VNTERR_INDEX_RANGE);  // no set: count 0
  // Defaults of a nameless set follow the same protocol.
  ASSERT_EQ(add(true, {{1}, "L", {0}, {0}, {1}, {}}), 0);
  EXPECT_EQ(VNTEgetlazyconstraintname(env, lp, nullptr, 0, &sur, 0), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(sur, -3);
  EXPECT_EQ(VNTEgetlazyconstraintname(env, lp, buf, 2, &sur, 0), VNTERR_NEGATIVE_SURPLUS);
}

// The range name queries: the names of rows begin..end into one store with
// a pointer each; the store size asked for with size 0, a short store
// filled as far as whole names go (1207), ranges checked against the set.
TEST_F(MipextCuts, RangeNameQueries) {
  for (bool lazy : {false, true}) {
    SCOPED_TRACE(lazy ? "lazy" : "user cuts");
    auto query = [&](VNTLPptr p, char **name, char *store, VNTSIZE size, VNTSIZE *sur, int b, int e) {
      return lazy ? VNTPgetlazyconstraintname(env, p, name, store, size, sur, b, e)
                  : VNTPgetusercutname(env, p, name, store, size, sur, b, e);
    };
    char *name[3] = {};
    char store[32] = {};
    VNTSIZE sur = 99;
    // No set, then a set without names.
    EXPECT_EQ(query(lp, name, store, 32, &sur, 0, 0), VNTERR_NO_NAMES);
    EXPECT_EQ(sur, 0);
    ASSERT_EQ(add(lazy, {{1, 2}, "LL", {0, 1}, {0, 1}, {1, 1}, {}}), 0);
    EXPECT_EQ(query(lp, name, store, 32, &sur, 0, 1), VNTERR_NO_NAMES);
    // Names for a later batch: the earlier rows take their defaults.
    ASSERT_EQ(add(lazy, {{3}, "G", {0}, {2}, {1}, {"cap"}}), 0);
    const std::string l = lazy ? "l" : "u";
    errors.clear();
    // "u1", "u2", "cap": 10 bytes, and 10 a name of slack for the conversion.
    EXPECT_EQ(query(lp, nullptr, nullptr, 0, &sur, 0, 2), VNTERR_NEGATIVE_SURPLUS);
    EXPECT_EQ(sur, -40);
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(query(lp, name, store, 32, &sur, 0, 2), 0);
    EXPECT_EQ(sur, 22);
    EXPECT_EQ(std::string(name[0]), l + "1");
    EXPECT_EQ(std::string(name[1]), l + "2");
    EXPECT_EQ(std::string(name[2]), "cap");
    ASSERT_EQ(query(lp, name, store, 32, &sur, 2, 2), 0);
    EXPECT_EQ(std::string(name[0]), "cap");
    // A store too short by 4 bytes.
    EXPECT_EQ(query(lp, name, store, 6, &sur, 0, 2), VNTERR_NEGATIVE_SURPLUS);
    EXPECT_EQ(sur, -4);
    EXPECT_EQ(query(lp, name, store, 32, &sur, 1, 3), VNTERR_INDEX_RANGE);
    EXPECT_EQ(query(lp, name, store, 32, &sur, -1, 0), VNTERR_INDEX_RANGE);
    ASSERT_EQ(lazy ? VNTfreelazyconstraints(env, lp) : VNTfreeusercuts(env, lp), 0);
  }
  // A problem that is not a MIP.
  ASSERT_EQ(add(false, {{1}, "L", {0}, {0}, {1}, {"r"}}), 0);
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
  char *name[1] = {};
  char store[8] = {};
  VNTSIZE sur = 0;
  EXPECT_EQ(VNTPgetusercutname(env, lp, name, store, 8, &sur, 0, 0), VNTERR_NOT_MIP);
}

// Every refused batch leaves the set as it was. Senses, begins and column
// indices are checked whatever the data-check parameter says.
TEST_F(MipextCuts, RefusedBatches) {
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_DATACHECK, 0), 0);
  ASSERT_EQ(add(false, {{1}, "L", {0}, {0}, {1}, {}}), 0);
  const SetData before = data(false);
  struct Case {
    const char *what;
    Batch b;
    int code;
  } cases[] = {
      {"ranged row", {{1, 2}, "LR", {0, 1}, {0, 1}, {1, 1}, {}}, 1215},
      {"unknown sense", {{1}, "X", {0}, {0}, {1}, {}}, 1215},
      {"column out of range", {{1}, "L", {0}, {3}, {1}, {}}, 1201},
      {"negative column", {{1}, "L", {0}, {-1}, {1}, {}}, 1201},
      {"descending begins", {{1, 1}, "LL", {1, 0}, {0, 1}, {1, 1}, {}}, 1226},
      {"begin past the end", {{1, 1}, "LL", {0, 3}, {0, 1}, {1, 1}, {}}, 1200},
      {"NaN coefficient", {{1}, "L", {0}, {0}, {std::nan("")}, {}}, 1225},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    EXPECT_EQ(add(false, c.b), c.code);
    EXPECT_EQ(add(true, c.b), c.code);
    EXPECT_EQ(data(false), before);
    EXPECT_EQ(VNTEgetnumlazyconstraints(env, lp), 0);
  }
  double rhs = 1;
  int beg = 0, ind = 0;
  double val = 1;
  EXPECT_EQ(VNTaddusercuts(env, lp, -1, 1, &rhs, "L", &beg, &ind, &val, nullptr), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTaddusercuts(env, lp, 1, 1, nullptr, "L", &beg, &ind, &val, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTaddusercuts(env, lp, 1, 1, &rhs, "L", &beg, nullptr, &val, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTaddusercuts(env, nullptr, 1, 1, &rhs, "L", &beg, &ind, &val, nullptr), VNTERR_NO_PROBLEM);
  EXPECT_EQ(data(false), before);
  // The data check adds duplicates and names.
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_DATACHECK, 1), 0);
  EXPECT_EQ(add(false, {{1}, "L", {0}, {0, 0}, {1, 1}, {}}), VNTERR_DUP_ENTRY);
  const char *nonames[1] = {nullptr};
  EXPECT_EQ(VNTaddusercuts(env, lp, 1, 1, &rhs, "L", &beg, &ind, &val, const_cast<char **>(nonames)), VNTERR_NULL_NAME);
  EXPECT_EQ(data(false), before);
}

// Lazy constraints change the model: adding (even nothing) or freeing them
// discards the solution; user cuts leave it.
TEST_F(MipextCuts, ChangeKinds) {
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
  auto solve = [&] {
    ASSERT_EQ(VNTlpopt(env, lp), 0);
    ASSERT_TRUE(prob_has_solution(lp));
  };
  solve();
  ASSERT_EQ(add(false, {{3}, "L", {0}, {0}, {1}, {}}), 0);
  EXPECT_TRUE(prob_has_solution(lp));
  ASSERT_EQ(VNTfreeusercuts(env, lp), 0);
  EXPECT_TRUE(prob_has_solution(lp));
  ASSERT_EQ(VNTaddlazyconstraints(env, lp, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(prob_has_solution(lp));
  solve();
  ASSERT_EQ(add(true, {{3}, "L", {0}, {0}, {1}, {}}), 0);
  EXPECT_FALSE(prob_has_solution(lp));
  solve();
  ASSERT_EQ(VNTfreelazyconstraints(env, lp), 0);
  EXPECT_FALSE(prob_has_solution(lp));
}

// Deleting columns frees both sets with a warning each.
TEST_F(MipextCuts, ColumnDeletionFreesSets) {
  ASSERT_EQ(VNTdelcols(env, lp, 2, 2), 0);
  EXPECT_TRUE(warnings.empty());  // no sets, no warnings
  ASSERT_EQ(add(false, {{1}, "L", {0}, {0}, {1}, {}}), 0);
  ASSERT_EQ(add(true, {{1}, "L", {0}, {1}, {1}, {}}), 0);
  ASSERT_EQ(VNTdelcols(env, lp, 0, 0), 0);
  EXPECT_EQ(warnings, (std::vector<std::string>{"Warning:  User cuts freed during column deletion.\n",
                                                "Warning:  Lazy constraints freed during column deletion.\n"}));
  EXPECT_EQ(lp->lpdata->usercuts, nullptr);
  EXPECT_EQ(lp->lpdata->lazycons, nullptr);
}

// Written as LP and as MPS and read back, both sets keep rows and names,
// named or not.
TEST_F(MipextCuts, FileRoundTrips) {
  dir = std::filesystem::temp_directory_path() / ("vanto_mipext_cuts_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ASSERT_EQ(add(false, {{5, 6}, "LG", {0, 2}, {0, 1, 2}, {1, 2, 3}, {"k1", "k2"}}), 0);
  ASSERT_EQ(add(true, {{7, -2}, "EL", {0, 1}, {1, 0, 2}, {-1.5, 1, 4}, {}}), 0);
  const SetData cuts = data(false), lazy = data(true);
  for (const char *ext : {"lp", "mps"}) {
    SCOPED_TRACE(ext);
    const std::string file = (dir / (std::string("m.") + ext)).string();
    ASSERT_EQ(VNTwriteprob(env, lp, file.c_str(), nullptr), 0);
    int st = 0;
    back = VNTcreateprob(env, &st, "back");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, back, file.c_str(), nullptr), 0);
    EXPECT_EQ(data(false, back), cuts);
    EXPECT_EQ(data(true, back), lazy);
    VNTfreeprob(env, &back);
  }
}

}  // namespace
