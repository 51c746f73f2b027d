// Clique presolve through VNTpresolve and VNTgetredlp: clique rows written
// back from the grown table, fixings applied, crossed bounds reported, the
// switch of hidden 1072.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "mippre/mippre_presolve.h"
#include "mippre_harness.h"
#include "vanto/vanto.h"

namespace {

using mippre_harness::Model;
using mippre_harness::Row;

class CliquePresolve : public ::testing::Test {
 protected:
  static void capture(void *handle, const char *text) { static_cast<std::string *>(handle)->append(text); }
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, capture), 0);
    // Primal reductions only, and no probing: the rows under test reach the
    // clique step as they were given.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_PROBE_BINARIES, 0), 0);
    mippre_set_debug_checks(env, true);
  }
  void TearDown() override {
    mippre_set_debug_checks(env, false);
    if (lp) VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  int presolve(const Model &m) {
    if (lp) VNTfreeprob(env, &lp);
    lp = mippre_harness::build(env, m);
    results.clear();
    return VNTpresolve(env, lp, 0);
  }
  Model reduced() {
    VNTCLPptr red = nullptr;
    EXPECT_EQ(VNTgetredlp(env, lp, &red), 0);
    return red ? mippre_harness::read_model(env, red) : Model{};
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string results;
};

Model binaries(int n, int objsen, std::vector<Row> rows) {
  Model m;
  m.obj.assign(size_t(n), 1.0);
  m.lb.assign(size_t(n), 0.0);
  m.ub.assign(size_t(n), 1.0);
  m.ctype.assign(size_t(n), 'B');
  m.objsen = objsen;
  m.rows = std::move(rows);
  return m;
}

// A row as (column, coefficient) pairs in column order with sense and rhs.
struct Expect {
  std::vector<std::pair<int, double>> terms;
  char sense;
  double rhs;
};

bool holds(const Model &r, const Expect &e) {
  for (const Row &row : r.rows) {
    auto terms = row.terms;
    std::sort(terms.begin(), terms.end());
    if (terms == e.terms && row.sense == e.sense && row.rhs == e.rhs) return true;
  }
  return false;
}

std::string text(const Model &r) {
  std::string s;
  for (const Row &row : r.rows) {
    for (auto [j, a] : row.terms) s += std::to_string(a) + " x" + std::to_string(j) + " ";
    s += std::string(1, row.sense) + " " + std::to_string(row.rhs) + "\n";
  }
  return s;
}

TEST_F(CliquePresolve, CliqueRowsAreWrittenBackFromTheGrownTable) {
  // The pairs x0 + x2 <= 1 and x1 + x2 <= 1 (x0 and x1 complemented in
  // the second case) make every clique row grow by x2; maximising keeps
  // every column free of dual fixings.
  struct Case {
    const char *name;
    Model model;
    std::vector<Expect> rows;  // expected rows of the reduced problem
    int64_t rowsleft;
  } cases[] = {
      {"negated packing row grows into x0 + x1 + x2 <= 1",
       binaries(3, -1, {{{{0, -1}, {1, -1}}, 'G', -1}, {{{0, 1}, {2, 1}}, 'L', 1}, {{{1, 1}, {2, 1}}, 'L', 1}}),
       {{{{0, 1}, {1, 1}, {2, 1}}, 'L', 1}},
       1},
      // Growth elsewhere in the table: the negated row is written back as
      // it is, in <= form.
      {"negated packing row comes back as x0 + x1 <= 1",
       binaries(5, -1,
                {{{{0, -1}, {1, -1}}, 'G', -1},
                 {{{2, 1}, {3, 1}}, 'L', 1},
                 {{{2, 1}, {4, 1}}, 'L', 1},
                 {{{3, 1}, {4, 1}}, 'L', 1}}),
       {{{{0, 1}, {1, 1}}, 'L', 1}, {{{2, 1}, {3, 1}, {4, 1}}, 'L', 1}},
       2},
      {"partitioning row with three negated literals",
       binaries(4, -1,
                {{{{0, 1}, {1, 1}, {2, 1}}, 'E', 2}, {{{0, -1}, {3, 1}}, 'L', 0}, {{{1, -1}, {3, 1}}, 'L', 0},
                 {{{2, -1}, {3, 1}}, 'L', 0}}),
       {{{{0, -1}, {1, -1}, {2, -1}}, 'E', -2}},
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(presolve(c.model), 0);
    const Model r = reduced();
    for (const Expect &e : c.rows) EXPECT_TRUE(holds(r, e)) << text(r);
    EXPECT_EQ(int64_t(r.rows.size()), c.rowsleft) << text(r);
  }
}

TEST_F(CliquePresolve, SwitchedOffByHidden1072) {
  const Model m =
      binaries(3, -1, {{{{0, -1}, {1, -1}}, 'G', -1}, {{{0, 1}, {2, 1}}, 'L', 1}, {{{1, 1}, {2, 1}}, 'L', 1}});
  ASSERT_EQ(VNTsetintparam(env, PRM_CLIQUE_PRESOLVE, 0), 0);
  ASSERT_EQ(presolve(m), 0);
  // Nothing else reduces this model: no reduced problem is made.
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  EXPECT_EQ(red, nullptr);
  ASSERT_EQ(VNTsetintparam(env, PRM_CLIQUE_PRESOLVE, 1), 0);
  ASSERT_EQ(presolve(m), 0);
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  EXPECT_NE(red, nullptr);
}

TEST_F(CliquePresolve, CrossedFixingsAreInfeasible) {
  // x0 + x1 = 1 with x0, x1 both in conflict with x2: x2 = 0. x3 + x4 = 1
  // with x3 <= x2 and x4 <= x2: x2 = 1.
  const Model m = binaries(5, -1,
                           {{{{0, 1}, {1, 1}}, 'E', 1},
                            {{{0, 1}, {2, 1}}, 'L', 1},
                            {{{1, 1}, {2, 1}}, 'L', 1},
                            {{{3, 1}, {4, 1}}, 'E', 1},
                            {{{2, -1}, {3, 1}}, 'L', 0},
                            {{{2, -1}, {4, 1}}, 'L', 0}});
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BNDSTRENIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 3), 0);
  EXPECT_EQ(presolve(m), VNTERR_PRESLV_INForUNBD) << results;
  EXPECT_NE(results.find("Bound infeasibility column 'x3'.\n"), std::string::npos) << results;
}

}  // namespace
