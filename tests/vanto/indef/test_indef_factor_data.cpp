// The supernode factorization on K = [diag_x - sigma Q, A'; A, diag_s] of
// netlib LPs and Maros-Meszaros QPs (diag_x negative, diag_s positive):
// supernodes factored in order with the descendants' updates pulled in,
// || P K P' - L D L' || / || K || <= 1e-12 and the inertia of the
// construction (n negative, m positive, no zero pivot), in the order and
// supernodes of the augmented system's symbolic analysis and in the natural
// order (columns, then rows: one large supernode without rows below,
// factored fully).
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "aug/aug_indef.h"
#include "aug/aug_symb.h"
#include "aug/aug_work.h"
#include "indef_testutil.h"
#include "test_data_dir.h"

namespace {

using namespace indeftest;

// The solver on the structure of the augmented system's analysis (with Q).
indefsolver *solver_of_analysis(VNTENVptr env, VNTLPptr lp) {
  augiterate it;
  augwork work;
  indefsolver *sv = nullptr;
  augindefsymb sym;
  int st = aug_alloc(env, lp, &it, &work);
  if (!st) st = aug_build_row_copy(lp, &work, nullptr);
  if (!st) st = aug_symb_order(env, lp, &work, 1);
  if (!st) st = aug_symb_factor(env, lp, &work, 1, 0);
  if (!st) st = aug_indef_symbolic(&work, &sym);
  EXPECT_EQ(st, 0);
  if (!st) {
    const augsymb &a = work.symb;
    EXPECT_EQ(indef_solver_create(&sv, nullptr, a.ntotal, a.nsuper, a.snodewidth, a.snodesize, 1, 1), 0);
    if (sv) {
      EXPECT_EQ(indef_solver_load_structure(sv, &sym.view), 0);
      EXPECT_EQ(indef_build_update_lists(sv, 0, nullptr), 0);
      EXPECT_EQ(indef_copy_update_lists(sv, nullptr), 0);
    }
    aug_indef_symbolic_free(&sym);
  }
  aug_free(&it, &work, nullptr);
  return sv;
}

TEST(IndefFactorData, NetlibAndMarosMeszarosResidualAndInertia) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "data sets not found (set VANTO_DATA_DIR)";
  const std::vector<std::pair<std::string, std::string>> models = {
      {"netlib", "afiro.mps"},   {"netlib", "sc50a.mps"},   {"netlib", "sc50b.mps"},    {"netlib", "kb2.mps"},
      {"netlib", "adlittle.mps"}, {"netlib", "blend.mps"},  {"netlib", "share2b.mps"},  {"netlib", "sc105.mps"},
      {"netlib", "stocfor1.mps"}, {"netlib", "scagr7.mps"}, {"netlib", "recipe.mps"},   {"netlib", "boeing2.mps"},
      {"netlib", "israel.mps"},   {"netlib", "brandy.mps"}, {"qp", "qafiro.qps"},       {"qp", "hs21.qps"},
      {"qp", "hs35.qps"},         {"qp", "hs51.qps"},       {"qp", "hs76.qps"},         {"qp", "hs118.qps"},
      {"qp", "genhs28.qps"},      {"qp", "dual1.qps"},      {"qp", "dualc1.qps"},       {"qp", "qadlittl.qps"},
      {"qp", "qshare2b.qps"},     {"qp", "qscagr7.qps"},    {"qp", "cvxqp1_s.qps"},     {"qp", "lotschd.qps"},
      {"qp", "zecevic2.qps"},     {"qp", "tame.qps"},       {"qp", "primalc1.qps"},     {"qp", "qsc205.qps"}};
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  int factored = 0, twobytwo = 0;
  for (const auto &m : models) {
    const auto path = std::filesystem::path(dir) / m.first / m.second;
    if (!std::filesystem::exists(path)) {
      std::printf("skipping %s: not found\n", path.string().c_str());
      continue;
    }
    VNTLPptr lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, path.string().c_str(), nullptr), 0) << path;
    const kmodel k = kmodel_of(env, lp, 3);
    for (int order = 0; order < 2; ++order) {
      SCOPED_TRACE(m.second + (order ? " natural order" : " analysis of the augmented system"));
      indefsolver *sv = nullptr;
      if (order == 0) {
        sv = solver_of_analysis(env, lp);
      } else {
        std::vector<int32_t> perm(static_cast<size_t>(k.N));
        std::iota(perm.begin(), perm.end(), 0);
        sv = solver_of(symbolic_of(k.adjacency(), perm), 1, 1);
      }
      ASSERT_NE(sv, nullptr);
      attach_problem(sv, lp, k);
      sv->tau = 1e-3;
      numeric num;
      ASSERT_EQ(factor_all(sv, num, sv->tau), 0);
      EXPECT_EQ(num.ndelayed, 0);
      EXPECT_EQ(num.nperturbed, 0);
      EXPECT_LE(factor_residual(sv, k), 1e-12);
      const inertia in = inertia_of(sv);
      EXPECT_EQ(in.neg, k.n);
      EXPECT_EQ(in.pos, k.m);
      EXPECT_EQ(in.zero, 0);
      for (int t = 0; t < sv->nsuper; ++t) twobytwo += sv->snodes[t]->d->n2x2;
      indef_solver_free(&sv, nullptr);
      ++factored;
    }
    VNTfreeprob(env, &lp);
  }
  VNTcloseVANTO(&env);
  std::printf("factored %d matrices, %d 2x2 pivots\n", factored, twobytwo);
}

}  // namespace
