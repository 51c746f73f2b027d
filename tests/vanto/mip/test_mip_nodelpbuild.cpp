// Node LP and fixed LP: bounds rounded inward, names, link record, the copy
// parameters restored also on failure; the MIPLIB relaxations of the node
// LP agree with those of the source problem.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "mip/mip_data.h"
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip_testutil.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "test_data_dir.h"

namespace {

// Each test starts from one four-column source problem in lp, whose bounds are chosen so that
// rounding has a visible effect. The builders attach their results to lp as companion and fixedlp,
// and the tests read them from there.
class MipNodeLpBuild : public MipEnv {
 protected:
  // Columns: 'B' [0, 0.5], 'B' [1, 1], 'I' [0.2, 3.7], 'C' [0.5, 2.5].
  void SetUp() override {
    MipEnv::SetUp();
    ASSERT_NO_FATAL_FAILURE(make(4, {1, 1, 1, 1}, {0, 1, 0.2, 0.5}, {0.5, 1, 3.7, 2.5}));
    char t[4] = {'B', 'B', 'I', 'C'};
    int idx[4] = {0, 1, 2, 3};
    // The types are set after the bounds, and the source keeps its fractional bounds; only the
    // problems built from it are rounded.
    ASSERT_EQ(VNTchgctype(env, lp, 4, idx, t), 0);
    ASSERT_EQ(VNTchgprobname(env, lp, "src"), 0);
  }
  // Returns a copy of one bound array, so the result stays valid when q is rebuilt or freed later.
  std::vector<double> bounds(vntlp *q, bool lower) {
    const lpdata *d = q->lpdata;
    return std::vector<double>(lower ? d->lb : d->ub, (lower ? d->lb : d->ub) + d->ncols);
  }
};

TEST_F(MipNodeLpBuild, BoundsNamesAndTypes) {
  ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
  vntlp *n = lp->companion;
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(std::string(n->lpdata->name), "");
  EXPECT_EQ(n->probtype, 4);
  EXPECT_EQ(n->lpdata->ctype, nullptr);
  // Lower bounds of integer columns go up (0.2 becomes 1) and upper bounds go down (0.5 becomes 0,
  // 3.7 becomes 3), which fixes the first column at 0. The continuous column keeps 0.5 and 2.5.
  EXPECT_EQ(bounds(n, true), (std::vector<double>{0, 1, 1, 0.5}));
  EXPECT_EQ(bounds(n, false), (std::vector<double>{0, 1, 3, 2.5}));
  EXPECT_EQ(n->nodelink, nullptr);  // no solver state and context yet
  EXPECT_NE(joined(warnings).size(), 0u);

  ASSERT_EQ(mipdata_build_fixed_lp(env, lp), 0);
  vntlp *f = lp->fixedlp;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::string(f->lpdata->name), "src");
  EXPECT_EQ(bounds(f, true), (std::vector<double>{0, 1, 1, 0.5}));
  // Here the binary column with upper bound 0.5 comes out at 1, not at 0 as in the node LP, while
  // 3.7 still becomes 3.
  EXPECT_EQ(bounds(f, false), (std::vector<double>{1, 1, 3, 2.5}));
  // The source problem is untouched.
  EXPECT_EQ(bounds(lp, false), (std::vector<double>{0.5, 1, 3.7, 2.5}));

  // With a solver state and a search context the node LP gets its link.
  int st = 0;
  ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
  ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
  ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
  // The link is made during the build, so the node LP has to be built again once the state and the
  // search context exist. The companion is then read afresh from lp, not through n.
  ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
  ASSERT_NE(lp->companion->nodelink, nullptr);
  EXPECT_EQ(lp->companion->nodelink->marker, -1);
  EXPECT_EQ(lp->companion->nodelink->ncols, 4);
  // This compares addresses: despite its name, ctypecopy points at the source's own type array, so
  // it is usable only as long as that array lives.
  EXPECT_EQ(lp->companion->nodelink->ctypecopy, lp->lpdata->ctype);
  EXPECT_EQ(lp->companion->nodelink->data, lp->mip->state);
  EXPECT_EQ(mipdata_build_node_lp(env, nullptr), VNTERR_NO_PROBLEM);
  EXPECT_EQ(mipdata_build_fixed_lp(env, nullptr), VNTERR_NO_PROBLEM);
}

TEST_F(MipNodeLpBuild, MiqcpShapesByStrategy) {
  const int q = 0;
  const double one = 1.0;
  // The index q serves as both row and column of the single quadratic term, giving x0 * x0 <= 4
  // with no linear part.
  ASSERT_EQ(VNTaddqconstr(env, lp, 0, 1, 4.0, 'L', nullptr, nullptr, &q, &q, &one, nullptr), 0);
  int st = 0;
  ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
  ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
  // The strategy is written straight into the state and is read at each build, so the same source
  // can be built under both values. With 1 the quadratic constraint stays in the node LP; with 2
  // the node LP is purely linear and the constraint sits in the problem held by nodeqcp.
  lp->mip->state->miqcpstrat = 1;
  ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
  EXPECT_EQ(lp->companion->probtype, 12);
  EXPECT_EQ(VNTgetnumqconstrs(env, lp->companion), 1);
  EXPECT_EQ(lp->companion->nodeqcp, nullptr);
  lp->mip->state->miqcpstrat = 2;
  ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
  vntlp *c = lp->companion;
  EXPECT_EQ(c->probtype, 4);
  EXPECT_EQ(VNTgetnumqconstrs(env, c), 0);
  ASSERT_NE(c->nodeqcp, nullptr);
  EXPECT_EQ(c->nodeqcp->problem->probtype, 12);
  EXPECT_EQ(VNTgetnumqconstrs(env, c->nodeqcp->problem), 1);
  EXPECT_EQ(c->nodeqcp->problem->lpdata->ub[0], 0.0);  // rounded there too
  EXPECT_EQ(c->nodeqcp->count, 1);
}

TEST_F(MipNodeLpBuild, QuadraticConstraintColumnLists) {
  // 'G': 3 x1 + 1 x2 - 1 x3 lists x2, x1, x3 (the +1 moves to the front);
  // 'L': the same part lists x3, x2, x1.
  const int lin[3] = {1, 2, 3};
  const double val[3] = {3, 1, -1};
  const int q = 0;
  const double one = 1.0;
  ASSERT_EQ(VNTaddqconstr(env, lp, 3, 1, 1.0, 'G', lin, val, &q, &q, &one, nullptr), 0);
  ASSERT_EQ(VNTaddqconstr(env, lp, 3, 1, 1.0, 'L', lin, val, &q, &q, &one, nullptr), 0);
  int st = 0;
  nodeqcprec *rec = prob_create_nodeqcp(env, &st);
  ASSERT_NE(rec, nullptr);
  vntlp *keep = rec->problem;
  // The record borrows the fixture's problem for the call. Its own problem is put back before the
  // record is freed, so that lp is not released along with it.
  rec->problem = lp;
  ASSERT_EQ(mipdata_qc_member_lists(rec, nullptr), 0);
  ASSERT_EQ(rec->count, 2);
  // arr1 holds start offsets with one closing entry: constraint k owns arr2[arr1[k]] up to, but
  // not including, arr2[arr1[k + 1]]. Column 0 occurs only in the quadratic term and is not
  // listed.
  EXPECT_EQ(std::vector<int32_t>(rec->arr1, rec->arr1 + 3), (std::vector<int32_t>{0, 3, 6}));
  EXPECT_EQ(std::vector<int32_t>(rec->arr2, rec->arr2 + 6), (std::vector<int32_t>{2, 1, 3, 3, 2, 1}));
  mipdata_qc_member_lists_free(rec);
  EXPECT_EQ(rec->count, 0);
  EXPECT_EQ(rec->arr1, nullptr);
  rec->problem = keep;
  prob_free_nodeqcp(env, &rec);
}

TEST_F(MipNodeLpBuild, CopyParametersRestoredOnEveryExit) {
  // Three different values, so that a restore that mixed up two parameters would show.
  env->gen->ROW_GROWTH = 7;
  env->gen->COL_GROWTH = 8;
  env->gen->NZ_GROWTH = 9;
  int failures = 0;
  // Each round moves the forced memory failure one step further, until the build gets through
  // without meeting it. The injection is switched off before the checks.
  for (int k = 1; k < 80; ++k) {
    mem_test_fail_at(k);
    const int st = mipdata_build_node_lp(env, lp);
    mem_test_fail_at(0);
    EXPECT_EQ(env->gen->ROW_GROWTH, 7);
    EXPECT_EQ(env->gen->COL_GROWTH, 8);
    EXPECT_EQ(env->gen->NZ_GROWTH, 9);
    if (st == 0) break;
    ++failures;
    // The loop ends at the first success, so no earlier node LP can exist here: a failed build
    // must leave the pointer null.
    EXPECT_EQ(lp->companion, nullptr) << k;
  }
  // Without at least one failed build the loop would have tested only the successful exit.
  EXPECT_GT(failures, 0);
  for (int k = 1; k < 80; ++k) {
    mem_test_fail_at(k);
    const int st = mipdata_build_fixed_lp(env, lp);
    mem_test_fail_at(0);
    EXPECT_EQ(env->gen->ROW_GROWTH, 7);
    if (st == 0) break;
    EXPECT_EQ(lp->fixedlp, nullptr) << k;
  }
}

// ---- the MIPLIB relaxations -----------------------------------------------------

std::vector<std::string> miplib_instances() {
  std::vector<std::string> v;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return v;
  std::ifstream in(dir + "/optimal.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    std::string set, name, file;
    std::getline(ss, set, '\t');
    std::getline(ss, name, '\t');
    std::getline(ss, file, '\t');
    if (set == "miplib") v.push_back(dir + "/" + file);
  }
  return v;
}

class MipNodeLpBuildMiplib : public MipEnv, public ::testing::WithParamInterface<std::string> {};

TEST_P(MipNodeLpBuildMiplib, NodeLpHasTheSourceRelaxation) {
  const std::string f = GetParam();
  if (!std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  int st = 0;
  VNTLPptr ref = VNTcreateprob(env, &st, "ref");
  ASSERT_EQ(VNTreadcopyprob(env, ref, f.c_str(), nullptr), 0);
  // The source relaxation with the integer bounds rounded as the search does.
  const int n = VNTgetnumcols(env, ref);
  std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
  std::string t(size_t(n), 'C');
  ASSERT_EQ(VNTgetlb(env, ref, lb.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetub(env, ref, ub.data(), 0, n - 1), 0);
  // The types are read before the problem is turned into an LP below, because the rounding needs
  // them.
  ASSERT_EQ(VNTgetctype(env, ref, t.data(), 0, n - 1), 0);
  mipdata_round_int_bounds(env, lb.data(), ub.data(), t.data(), n);
  ASSERT_EQ(VNTchgprobtype(env, ref, 0), 0);
  std::vector<int> idx(static_cast<size_t>(n));
  std::vector<char> lu(size_t(n), 'L'), uu(size_t(n), 'U');
  for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
  ASSERT_EQ(VNTchgbds(env, ref, n, idx.data(), lu.data(), lb.data()), 0);
  ASSERT_EQ(VNTchgbds(env, ref, n, idx.data(), uu.data(), ub.data()), 0);
  ASSERT_EQ(VNTlpopt(env, ref), 0);
  // A relaxation need not be optimal. The node LP must reach the same status in any case, and
  // objectives are compared only when there is an optimum.
  const int refstat = VNTgetstat(env, ref);
  double zref = 0;
  if (refstat == VNT_STAT_OPTIMAL) {
    ASSERT_EQ(VNTgetobjval(env, ref, &zref), 0);
  }
  VNTfreeprob(env, &ref);

  lp = VNTcreateprob(env, &st, "src");
  ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
  ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
  vntlp *node = lp->companion;
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->lpdata->ncols, n);
  ASSERT_EQ(VNTlpopt(env, node), 0);
  EXPECT_EQ(VNTgetstat(env, node), refstat);
  if (refstat == VNT_STAT_OPTIMAL) {
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, node, &z), 0);
    // The tolerance is relative for large objectives and absolute below 1: 5e-6 for an objective
    // of 5000, 1e-9 for 0.2.
    EXPECT_NEAR(z, zref, 1e-9 * std::max(1.0, std::fabs(zref)));
  }
  ASSERT_EQ(mipdata_build_fixed_lp(env, lp), 0);
  EXPECT_EQ(lp->fixedlp->lpdata->ncols, n);
}

INSTANTIATE_TEST_SUITE_P(All, MipNodeLpBuildMiplib, ::testing::ValuesIn(miplib_instances()),
                         [](const ::testing::TestParamInfo<std::string> &i) {
                           // Test names may hold only letters, digits and underscores. stem()
                           // drops just the last extension, so a.mps.gz gives a_mps.
                           std::string s = std::filesystem::path(i.param).stem().string();
                           for (char &c : s)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });
// GoogleTest otherwise reports a failure for a parameterized suite with no instances, which is
// what an empty file list produces.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MipNodeLpBuildMiplib);

}  // namespace
