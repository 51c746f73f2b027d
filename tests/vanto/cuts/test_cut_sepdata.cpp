// The kit's separators on the MIPLIB relaxations: a few separation rounds
// at the LP optimum (MIR and flow covers by aggregation, then fractional
// cuts), each followed by the cuts as rows and a dual re-solve. The bound
// never passes the published optimum, and the fixed-charge and lot-sizing
// instances get aggregation cuts.
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cut_testutil.h"
#include "cuts/cut_sepcore.h"
#include "cuts/cut_ws.h"
#include "mip/mip_state.h"
#include "optimal_tsv.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"

namespace {

// An empty data directory gives an empty list, so the suite is instantiated with no tests instead
// of failing.
std::vector<optimal_row> miplib_rows() {
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "miplib") out.push_back(r);
  return out;
}

class CutSepMiplib : public CutEnv, public ::testing::WithParamInterface<optimal_row> {};

// The LP carries over between rounds and keeps the rows added so far, while the point, the
// workspace and the cut part are built anew from it in each round.
TEST_P(CutSepMiplib, RootRoundsKeepTheBoundValid) {
  const optimal_row &row = GetParam();
  const std::string f = vanto_data_dir() + "/" + row.file;
  if (!std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "relax");
  ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
  const int n = VNTgetnumcols(env, lp);
  // The types are copied out before the problem type is changed; the separators get them from this
  // copy later.
  std::string types(size_t(n), 'C');
  ASSERT_EQ(VNTgetctype(env, lp, types.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTchgprobtype(env, lp, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  double lpobj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &lpobj), 0);
  const double opt = row.optimum();
  // Turns both senses into minimization for the bound checks. For a max instance with optimum 10
  // and bound 12, -1 * (12 - 10) = -2, which passes; a bound of 9 gives +1 and fails.
  const double sense = row.sense == "max" ? -1.0 : 1.0;
  const int m0 = VNTgetnumrows(env, lp);
  // A state that carries only the column types and the model-row count.
  auto ms = std::make_unique<mipstate>();
  // ms points into the string's own storage, so types must outlive every use of ms and must not be
  // resized.
  ms->ctype = types.data();
  ms->ncols = n;
  // Stays at the count taken before the first cut, although lp gains rows in later rounds.
  ms->nrows = m0;
  int32_t mircuts = 0, fraccuts = 0;
  double obj = lpobj;
  for (int round = 0; round < 3; ++round) {
    std::vector<double> x(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    sepworkspace *ws = nullptr;
    ASSERT_EQ(cut_workspace_create_for(&ws, lp, ms.get(), env_clock(env)), 0);
    ASSERT_EQ(cut_workspace_prepare(env, ws, lp, ms.get(), x.data(), nullptr), 0);
    cutpoolpart *p = part(1, 200, 20000);
    int32_t added = 0;
    int64_t nz = 0;
    cutmirargs ma;
    ma.env = env;
    ma.ws = ws;
    ma.part = p;
    ASSERT_EQ(cut_mir_separate(ma, 200, 100000, &added, &nz), 0);
    mircuts += added;
    // The extra element keeps data() pointing at real storage even with no rows.
    std::vector<int32_t> rows(size_t(ws->m) + 1);
    std::vector<double> frac(size_t(ws->m) + 1);
    int32_t cnt = 0;
    ASSERT_EQ(cut_frac_candidates(env, lp, ws->ctype, 1e-5, rows.data(), frac.data(), &cnt), 0);
    cutfracargs fa;
    fa.env = env;
    fa.lp = lp;
    fa.ws = ws;
    fa.part = p;
    fa.fraccuts = 2;
    // The candidates are passed as pointers into rows and frac, so both vectors must live through
    // the separation call.
    fa.cands = {cnt, rows.data(), frac.data(), nullptr, nullptr};
    ASSERT_EQ(cut_frac_separate(fa, 50, 100000, &added, &nz), 0);
    fraccuts += added;
    cut_workspace_free(&ws);
    int32_t stored = 0;
    for (int32_t k = 0; k < p->count; ++k) {
      const cutrecord &r = p->records[k];
      // Records without entries are neither added nor counted in stored.
      if (r.length <= 0) continue;
      std::vector<int> ind(r.indices, r.indices + r.length);
      int beg = 0;
      char s = r.sense;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, r.length, &r.rhs, &s, &beg, ind.data(), r.values, nullptr, nullptr), 0);
      ++stored;
    }
    // Without new rows the LP and its optimum stay the same, so another round has nothing new to
    // work on; obj keeps its last value.
    if (stored == 0) break;
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    int stat = VNTgetstat(env, lp);
    ASSERT_EQ(stat, VNT_STAT_OPTIMAL) << "round " << round;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    // The bound moves toward the optimum and never past it.
    EXPECT_LE(sense * (obj - opt), 1e-6 * std::fmax(1.0, std::fabs(opt))) << "round " << round;
    // Added rows can only shrink the feasible region, so the bound may not fall behind the first
    // relaxation. The tolerance is relative above 1 and absolute below: 0.005 for a value of 5000,
    // 1e-6 for 0.2.
    EXPECT_GE(sense * (obj - lpobj), -1e-6 * std::fmax(1.0, std::fabs(lpobj))) << "round " << round;
  }
  const std::set<std::string> flowy = {"fixnet6", "pp08a", "pp08aCUTS", "bell3a", "bell5",  "gesa2",
                                       "gesa2_o", "vpm2",  "dcmulti",   "modglob", "qnet1"};
  // Other instances may finish without any aggregation cut.
  if (flowy.count(row.name)) {
    EXPECT_GT(mircuts, 0) << row.name;
  }
  RecordProperty("mircuts", mircuts);
  RecordProperty("fraccuts", fraccuts);
  std::printf("%-12s lp %.6g  after %.6g  opt %.6g  mir/flow %d  frac %d\n", row.name.c_str(), lpobj, obj, opt,
              mircuts, fraccuts);
  VNTfreeprob(env, &lp);
}

INSTANTIATE_TEST_SUITE_P(All, CutSepMiplib, ::testing::ValuesIn(miplib_rows()),
                         [](const ::testing::TestParamInfo<optimal_row> &i) {
                           std::string s = i.param.name;
                           // Test names may hold only letters, digits and underscores, so a name
                           // like a-b.c becomes a_b_c. The cast matters because isalnum is
                           // undefined for negative char values.
                           for (char &c : s)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });
// Without this, GoogleTest reports a failure when the parameter list is empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CutSepMiplib);

}  // namespace
