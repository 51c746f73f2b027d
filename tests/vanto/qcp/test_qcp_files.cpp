// Quadratic constraints through LP and MPS files: what is written reads
// back as the same store, with and without names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "base/util_nameset.h"
#include "prob_test_env.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_store.h"
#include "vanto/vanto.h"

namespace {

namespace fs = std::filesystem;

// One constraint as plain data, for comparing stores.
using record = std::tuple<char, double, std::vector<int>, std::vector<double>, std::vector<int>, std::vector<int>,
                          std::vector<double>>;

// Flattens the store into values that == can compare, so two problems match only if constraints
// and terms agree in order and every double is exactly equal. A problem without a store gives an
// empty list, and names are left out, so they need a check of their own.
std::vector<record> records(const vntlp *lp) {
  std::vector<record> out;
  if (!lp->qc) return out;
  for (int32_t i = 0; i < lp->qc->count; ++i) {
    const qconstr *q = lp->qc->records[i];
    out.emplace_back(q->sense, q->rhs, std::vector<int>(q->linind, q->linind + q->linnzcnt),
                     std::vector<double>(q->linval, q->linval + q->linnzcnt),
                     std::vector<int>(q->quadrow, q->quadrow + q->quadnzcnt),
                     std::vector<int>(q->quadcol, q->quadcol + q->quadnzcnt),
                     std::vector<double>(q->quadval, q->quadval + q->quadnzcnt));
  }
  return out;
}

// Each test starts with four named columns a to d and the single row a + d <= 10. Quadratic
// constraints are not added here, so a test chooses when to call add_constraints and whether they
// carry names.
class QcpFiles : public ProbEnv {
 protected:
  void SetUp() override {
    ProbEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "qcfile");
    ASSERT_EQ(st, 0);
    const double obj[] = {1, 2, 3, 4};
    const char *names[] = {"a", "b", "c", "d"};
    ASSERT_EQ(VNTnewcols(env, lp, 4, obj, nullptr, nullptr, nullptr, const_cast<char **>(names)), 0);
    const int rb[] = {0}, ri[] = {0, 3};
    const double rv[] = {1, 1}, rhs[] = {10};
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, rhs, "L", rb, ri, rv, nullptr, nullptr), 0);
    // The process id keeps test processes running at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("vanto_qcp_files_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  // The problem is freed while env still exists, since the base class is torn down last. The
  // error_code overload keeps a failed removal from throwing.
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    std::error_code ec;
    fs::remove_all(dir, ec);
    ProbEnv::TearDown();
  }
  // Three constraints: linear and quadratic parts with cross and square
  // terms, a purely quadratic one, and one with a zero right-hand side.
  // Linear terms go in column order, the order an MPS file gives them.
  void add_constraints(bool named) {
    // The cross terms lie on both sides of the diagonal: (0,1) with 3 stands for 3ab and (3,2)
    // with -7 for -7cd.
    struct C {
      std::vector<int> li;
      std::vector<double> lv;
      std::vector<int> qr, qc;
      std::vector<double> qv;
      double rhs;
      char sense;
      const char *name;
    } cs[] = {
        {{0, 2}, {-2, 1.5}, {0, 1, 3}, {1, 1, 2}, {3, 0.25, -7}, 8, 'L', "first"},
        {{}, {}, {2, 3}, {2, 3}, {1, 1}, 2, 'G', "second"},
        {{1}, {-1}, {0}, {3}, {0.5}, 0, 'L', "third"},
    };
    for (const C &c : cs)
      ASSERT_EQ(VNTaddqconstr(env, lp, int(c.li.size()), int(c.qr.size()), c.rhs, c.sense,
                              c.li.empty() ? nullptr : c.li.data(), c.lv.empty() ? nullptr : c.lv.data(),
                              c.qr.data(), c.qc.data(), c.qv.data(), named ? c.name : nullptr),
                0);
  }
  VNTLPptr lp = nullptr;
  fs::path dir;
};

TEST_F(QcpFiles, WriteReadRoundTrips) {
  for (bool named : {false, true}) {
    for (const char *ext : {"lp", "mps"}) {
      SCOPED_TRACE(std::string(ext) + (named ? " named" : " unnamed"));
      // The problem is reused over the four passes, so the three constraints of the previous pass
      // must go first. On the first pass there is no store yet.
      if (lp->qc) {
        ASSERT_EQ(VNTdelqconstrs(env, lp, 0, lp->qc->count - 1), 0);
      }
      add_constraints(named);
      const std::string p = (dir / (std::string("m.") + ext)).string();
      // No file type is passed; the extension in the path tells the formats apart.
      ASSERT_EQ(VNTwriteprob(env, lp, p.c_str(), nullptr), 0);
      int st = 0;
      VNTLPptr back = VNTcreateprob(env, &st, "back");
      ASSERT_EQ(VNTreadcopyprob(env, back, p.c_str(), nullptr), 0) << (errors.empty() ? "" : errors[0]);
      EXPECT_EQ(records(back), records(lp));
      EXPECT_EQ(VNTgetprobtype(env, back), VNTPROB_QCP);
      // Only the linear row may count here; a quadratic constraint read back as a row would raise
      // the number.
      EXPECT_EQ(VNTgetnumrows(env, back), 1);
      // Without given names, both problems must still report the same name for each constraint.
      for (int i = 0; i < 3; ++i) EXPECT_STREQ(qcp_get_name(env, back, i), qcp_get_name(env, lp, i)) << i;
      VNTfreeprob(env, &back);
    }
  }
}

TEST_F(QcpFiles, CloneAndColumnDeletionMatchARebuiltStore) {
  add_constraints(true);
  int st = 0;
  VNTLPptr clone = VNTcloneprob(env, lp, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(records(clone), records(lp));
  // Deleting b shifts c to 1 and d to 2. In the first constraint the terms on (0,1) and (1,1)
  // vanish and (3,2) becomes (2,1); the third loses its whole linear part and (0,3) becomes (0,2).
  ASSERT_EQ(VNTdelcols(env, clone, 1, 1), 0);
  // The same constraints added afresh over the remaining columns a, c, d.
  VNTLPptr fresh = VNTcreateprob(env, &st, "fresh");
  // Names and the linear row can be omitted, as records compares neither.
  ASSERT_EQ(VNTnewcols(env, fresh, 3, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  const int l0[] = {0, 1}, q0r[] = {2}, q0c[] = {1};
  const double l0v[] = {-2, 1.5}, q0v[] = {-7};
  ASSERT_EQ(VNTaddqconstr(env, fresh, 2, 1, 8, 'L', l0, l0v, q0r, q0c, q0v, nullptr), 0);
  const int q1r[] = {1, 2}, q1c[] = {1, 2};
  const double q1v[] = {1, 1};
  ASSERT_EQ(VNTaddqconstr(env, fresh, 0, 2, 2, 'G', nullptr, nullptr, q1r, q1c, q1v, nullptr), 0);
  const int q2r[] = {0}, q2c[] = {2};
  const double q2v[] = {0.5};
  ASSERT_EQ(VNTaddqconstr(env, fresh, 0, 1, 0, 'L', nullptr, nullptr, q2r, q2c, q2v, nullptr), 0);
  EXPECT_EQ(records(clone), records(fresh));
  VNTfreeprob(env, &fresh);
  VNTfreeprob(env, &clone);
}

}  // namespace
