// Indicator constraints through the model files: a model with indicators of
// every type, sense and complement, written as LP and as MPS and read back,
// answers every indicator query as before.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "prob_test_env.h"
#include "scratch_dir.h"
#include "vanto/vanto.h"

namespace {

// One constraint as the query calls report it. The defaulted equality compares each member with no
// tolerance on the doubles, and the odd starting values such as -2 and '?' make a field that a
// query left unwritten show up in a comparison.
struct IndData {
  int col = -2, comp = -1, type = -1;
  double rhs = 0;
  char sense = '?';
  std::vector<int> ind;
  std::vector<double> val;
  std::string name;
  bool operator==(const IndData &) const = default;
};

class IndFiles : public ProbEnv {
 protected:
  // Both problems are freed while env still exists, since VNTfreeprob needs it; the base teardown
  // therefore comes last. The error_code overload keeps a failed directory removal from throwing.
  void TearDown() override {
    for (VNTLPptr *p : {&lp, &back})
      if (*p) VNTfreeprob(env, p);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    ProbEnv::TearDown();
  }
  void SetUp() override {
    ProbEnv::SetUp();
    dir = test_scratch_dir("vanto_ind_files");
    std::filesystem::create_directories(dir);
  }
  // Four named columns: z0, z1 binary-like indicator columns, x, y.
  VNTLPptr model(bool named) {
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, "inds");
    EXPECT_EQ(st, 0);
    double obj[4] = {1, 1, 1, 2}, lb[4] = {0, 0, -5, 0}, ub[4] = {1, 1, 5, 10};
    const char *cn[4] = {"z0", "z1", "x", "y"};
    EXPECT_EQ(VNTnewcols(env, p, 4, obj, lb, ub, "BBCC", const_cast<char **>(cn)), 0);
    double rhs = 20;
    char sense = 'L';
    const char *rn[1] = {"cap"};
    int rb[1] = {0}, ri[2] = {2, 3};
    double rv[2] = {1, 1};
    EXPECT_EQ(VNTaddrows(env, p, 0, 1, 2, &rhs, &sense, rb, ri, rv, nullptr, const_cast<char **>(rn)), 0);
    int k = 0;
    // Three types, two complement flags and three senses give 18 constraints. Since k enters both
    // the rhs and the second coefficient, no two are alike: k = 0 gives 3 and -0.25, k = 17 gives
    // 20 and -4.5. A reordering or mix-up on reading therefore shows.
    for (int type = 1; type <= 3; ++type)
      for (int comp = 0; comp <= 1; ++comp)
        for (char s : {'L', 'G', 'E'}) {
          int ind[2] = {2, 3};
          double val[2] = {1.5, -(k + 1) * 0.25};
          const std::string nm = "ind" + std::to_string(k);
          // Complemented constraints hang on z1 and the others on z0, so the column has to survive
          // the file along with the flag.
          EXPECT_EQ(VNTEaddindconstr(env, p, comp ? 1 : 0, comp, 2, 3.0 + k, s, ind, val, type,
                                     named ? nm.c_str() : nullptr),
                    0);
          ++k;
        }
    return p;
  }
  std::vector<IndData> read_all(VNTLPptr p) {
    std::vector<IndData> all;
    const int n = VNTgetnumindconstrs(env, p);
    for (int i = 0; i < n; ++i) {
      IndData d;
      int nz = 0, sur = 0;
      // Eight entries are enough because model() gives each constraint two terms; the arrays are
      // cut to the reported count afterwards.
      d.ind.resize(8);
      d.val.resize(8);
      EXPECT_EQ(VNTEgetindicator(env, p, &d.col, &d.comp, &nz, &d.rhs, &d.sense, d.ind.data(), d.val.data(), 8, &sur,
                                 &d.type, i),
                0);
      d.ind.resize(size_t(nz));
      d.val.resize(size_t(nz));
      char buf[64] = {};
      int nsur = 0;
      // A failed name query is not a test failure here: the name just stays empty, and the
      // messages collected are dropped before returning.
      if (VNTgetindconstrname(env, p, buf, sizeof buf, &nsur, i) == 0) d.name = buf;
      all.push_back(d);
    }
    errors.clear();
    return all;
  }
  std::string path(const char *file) { return (dir / file).string(); }

  std::filesystem::path dir;
  VNTLPptr lp = nullptr, back = nullptr;
};

TEST_F(IndFiles, RoundTrips) {
  for (bool named : {true, false})
    for (const char *file : {"m.lp", "m.mps"}) {
      SCOPED_TRACE(std::string(file) + (named ? " named" : " unnamed"));
      if (lp) VNTfreeprob(env, &lp);
      if (back) VNTfreeprob(env, &back);
      lp = model(named);
      const std::vector<IndData> want = read_all(lp);
      ASSERT_EQ(want.size(), 18u);
      // The type argument is null for writing and reading alike, so only the file extension tells
      // the LP pass from the MPS pass.
      ASSERT_EQ(VNTwriteprob(env, lp, path(file).c_str(), nullptr), 0);
      int st = 0;
      back = VNTcreateprob(env, &st, "back");
      ASSERT_EQ(VNTreadcopyprob(env, back, path(file).c_str(), nullptr), 0);
      std::vector<IndData> got = read_all(back);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        // Unnamed constraints come back with the writer's default names.
        if (!named) got[i].name.clear();
        EXPECT_EQ(got[i], want[i]) << "constraint " << i;
      }
      // The slack at a point agrees too.
      std::vector<double> x = {1, 0, 2, 3}, s1(want.size()), s2(want.size());
      // With z0 = 1 and z1 = 0 every indicator is active, complemented or not, so the slacks
      // depend on the terms: for k = 0, 3 - (1.5 * 2 - 0.25 * 3) = 0.75.
      ASSERT_EQ(VNTindconstrslackfromx(env, lp, x.data(), s1.data()), 0);
      ASSERT_EQ(VNTindconstrslackfromx(env, back, x.data(), s2.data()), 0);
      EXPECT_EQ(s1, s2);
    }
}

}  // namespace
