// SAV files of the real instances: every netlib LP and MIPLIB model read
// from MPS, written with VNTsavwrite and read back equals the MPS read
// bitwise through the queries; copies solve like the originals; scaled
// problems are written unscaled; the start basis; the writer leaves the
// caller's problem as it was.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "optimal_tsv.h"
#include "rw_sav_dump.h"
#include "rw_write_test_env.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"
#include "qp/qp_store.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

namespace {

class RwSavDataTest : public RwWriteTest {
 protected:
  std::string data;
  void SetUp() override {
    RwWriteTest::SetUp();
    data = vanto_data_dir();
  }
  // A new problem read from a file; null after a failure.
  VNTLPptr load(const std::string &file) {
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, "p");
    if (VNTreadcopyprob(env, p, file.c_str(), nullptr) != 0) VNTfreeprob(env, &p);
    return p;
  }
  std::map<std::string, double> optima() {
    std::map<std::string, double> out;
    std::ifstream in(data + "/optimal.tsv");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string set, inst, file, sense, value;
      if (std::getline(ls, set, '\t') && std::getline(ls, inst, '\t') && std::getline(ls, file, '\t') &&
          std::getline(ls, sense, '\t') && std::getline(ls, value, '\t') && set != "set")
        out[file] = std::strtod(value.c_str(), nullptr);
    }
    return out;
  }
};

TEST_F(RwSavDataTest, EveryInstanceRoundTripsBitwise) {
  if (data.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR / VANTO_TEST_DATA_DIR)";
  int done = 0;
  for (const char *set : {"netlib", "miplib"}) {
    std::vector<std::filesystem::path> files;
    for (const auto &e : std::filesystem::directory_iterator(data + "/" + set))
      if (e.path().extension() == ".mps") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto &f : files) {
      SCOPED_TRACE(f.string());
      VNTLPptr orig = load(f.string());
      ASSERT_NE(orig, nullptr) << errors;
      std::string p = path("copy.sav");
      ASSERT_EQ(VNTsavwrite(env, orig, p.c_str()), 0) << errors;
      ASSERT_EQ(read_back(p), 0) << errors;
      EXPECT_EQ(sav_dump(env, back), sav_dump(env, orig));
      EXPECT_EQ(VNTgetprobtype(env, back), VNTgetprobtype(env, orig));
      EXPECT_EQ(warnings, "");
      VNTfreeprob(env, &orig);
      ++done;
    }
  }
  if (done == 0) GTEST_SKIP() << "no instances in " << data;
}

TEST_F(RwSavDataTest, CopiesSolveLikeTheOriginals) {
  if (data.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR / VANTO_TEST_DATA_DIR)";
  auto opt = optima();
  int done = 0;
  for (const char *name : {"afiro", "sc50a", "boeing1", "adlittle", "kb2", "share2b", "forplan"}) {
    std::string rel = std::string("netlib/") + name + ".mps";
    if (!std::filesystem::exists(data + "/" + rel) || !opt.count(rel)) continue;
    SCOPED_TRACE(name);
    VNTLPptr orig = load(data + "/" + rel);
    ASSERT_NE(orig, nullptr) << errors;
    std::string p = path("s.sav.gz");
    ASSERT_EQ(VNTsavwrite(env, orig, p.c_str()), 0) << errors;
    ASSERT_EQ(read_back(p), 0) << errors;
    double z[2] = {};
    int it[2] = {};
    VNTLPptr both[2] = {orig, back};
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(VNTlpopt(env, both[k]), 0) << errors;
      ASSERT_EQ(VNTgetstat(env, both[k]), VNT_STAT_OPTIMAL);
      ASSERT_EQ(VNTgetobjval(env, both[k], &z[k]), 0);
      it[k] = VNTgetitcnt(env, both[k]);
    }
    double want = opt[rel];
    EXPECT_LE(std::fabs(z[1] - want), 1e-6 * std::max(1.0, std::fabs(want)));
    EXPECT_EQ(z[1], z[0]);
    EXPECT_EQ(it[1], it[0]);
    VNTfreeprob(env, &orig);
    ++done;
  }
  if (done == 0) GTEST_SKIP() << "no netlib instances in " << data;
}

TEST_F(RwSavDataTest, SolvedProblemKeepsEverythingAndWritesUnscaledDataWithItsBasis) {
  if (data.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR / VANTO_TEST_DATA_DIR)";
  for (const char *name : {"boeing1", "scagr7"}) {
    std::string file = data + "/netlib/" + name + ".mps";
    if (!std::filesystem::exists(file)) continue;
    SCOPED_TRACE(name);
    VNTLPptr plain = load(file);
    VNTLPptr solved = load(file);
    ASSERT_TRUE(plain && solved) << errors;
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
    ASSERT_EQ(VNTlpopt(env, solved), 0) << errors;
    ASSERT_EQ(VNTgetstat(env, solved), VNT_STAT_OPTIMAL);
    // The solve leaves the data stored scaled: the file must carry the
    // values of the MPS file all the same.
    ASSERT_NE(solved->lpdata->rowscale, nullptr);
    std::string before = sav_dump(env, solved, true);
    std::string p = path("b.sav");
    ASSERT_EQ(VNTsavwrite(env, solved, p.c_str()), 0) << errors;
    EXPECT_EQ(sav_dump(env, solved, true), before);
    ASSERT_NE(solved->lpdata->rowscale, nullptr);
    ASSERT_EQ(read_back(p), 0) << errors;
    EXPECT_EQ(warnings, "Warning:  File contains basis.  Basis is loaded.\n");
    EXPECT_EQ(sav_dump(env, back), sav_dump(env, plain));
    ASSERT_EQ(VNTlpopt(env, back), 0) << errors;
    EXPECT_EQ(VNTgetstat(env, back), VNT_STAT_OPTIMAL);
    EXPECT_EQ(VNTgetitcnt(env, back), 0);
    VNTfreeprob(env, &plain);
    VNTfreeprob(env, &solved);
  }
}

// A MILP with SOS sets, user cuts and lazy constraints added through the
// API (none of them cut off the optimum found first) is written and read
// back; the copy holds the same data and solves to the known optimum.
TEST_F(RwSavDataTest, MipWithSosCutsAndLazyConstraintsSolvesFromTheCopy) {
  if (data.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR / VANTO_TEST_DATA_DIR)";
  auto opt = optima();
  const std::string rel = "miplib/p0033.mps";
  if (!std::filesystem::exists(data + "/" + rel) || !opt.count(rel)) GTEST_SKIP() << "no " << rel;
  VNTLPptr orig = load(data + "/" + rel);
  ASSERT_NE(orig, nullptr) << errors;
  ASSERT_EQ(VNTmipopt(env, orig), 0) << errors;
  const int n = VNTgetnumcols(env, orig);
  std::vector<double> x(static_cast<size_t>(n));
  ASSERT_EQ(VNTgetx(env, orig, x.data(), 0, n - 1), 0);
  std::vector<int> zero;
  for (int j = 0; j < n; ++j)
    if (x[size_t(j)] < 0.5) zero.push_back(j);
  ASSERT_GE(zero.size(), 4u);
  // Two SOS1 sets over columns at 0 in the optimum.
  int sbeg[2] = {0, 2}, sind[4] = {zero[0], zero[1], zero[2], zero[3]};
  double swt[4] = {1, 2, 1, 2};
  ASSERT_EQ(VNTaddsos(env, orig, 2, 4, "11", sbeg, sind, swt, nullptr), 0) << errors;
  // A user cut every binary point satisfies; a lazy constraint the optimum
  // satisfies.
  std::vector<int> all(static_cast<size_t>(n));
  std::vector<double> ones(static_cast<size_t>(n), 1.0);
  for (int j = 0; j < n; ++j) all[size_t(j)] = j;
  int beg[1] = {0};
  double cutrhs[1] = {double(n)}, lazyrhs[1] = {1};
  ASSERT_EQ(VNTaddusercuts(env, orig, 1, n, cutrhs, "L", beg, all.data(), ones.data(), nullptr), 0) << errors;
  ASSERT_EQ(VNTaddlazyconstraints(env, orig, 1, 2, lazyrhs, "L", beg, sind, ones.data(), nullptr), 0) << errors;
  std::string p = path("mip.sav");
  ASSERT_EQ(VNTsavwrite(env, orig, p.c_str()), 0) << errors;
  ASSERT_EQ(read_back(p), 0) << errors;
  EXPECT_EQ(warnings, "");
  EXPECT_EQ(sav_dump(env, back), sav_dump(env, orig));
  EXPECT_EQ(VNTgetnumsos(env, back), 2);
  EXPECT_EQ(VNTEgetnumusercuts(env, back), 1);
  EXPECT_EQ(VNTgetprobtype(env, back), VNTgetprobtype(env, orig));
  // The copy solves with its SOS sets, cuts and lazy constraints to the
  // known optimum (the sets hold columns at 0 in that optimum).
  ASSERT_EQ(VNTmipopt(env, back), 0) << errors;
  EXPECT_EQ(VNTgetnumsos(env, back), 2);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, back, &z), 0);
  const double want = opt[rel];
  EXPECT_LE(std::fabs(z - want), 1e-6 * std::max(1.0, std::fabs(want)));
  VNTfreeprob(env, &orig);
}

// The quadratic objective as the API gives it back.
std::string quad_text(VNTENVptr env, VNTLPptr p) {
  const int n = VNTgetnumcols(env, p);
  int nz = 0, sur = 0;
  VNTgetquad(env, p, &nz, nullptr, nullptr, nullptr, 0, &sur, 0, n - 1);
  std::vector<int> beg(static_cast<size_t>(n) + 1), ind(static_cast<size_t>(-sur) + 1);
  std::vector<double> val(static_cast<size_t>(-sur) + 1);
  EXPECT_EQ(VNTgetquad(env, p, &nz, beg.data(), ind.data(), val.data(), -sur, &sur, 0, n - 1), 0);
  std::ostringstream out;
  out.precision(17);
  for (int k = 0; k < nz; ++k) out << ind[size_t(k)] << ':' << val[size_t(k)] << ' ';
  for (int j = 0; j < n; ++j) out << '|' << beg[size_t(j)];
  return out.str();
}

// Maros-Meszaros QPs (two with ranged rows) written and read back: the same
// linear data, names and Q, and the copy solves to the known optimum. A
// problem stored scaled after its solve keeps its Q bit for bit through the
// write.
TEST_F(RwSavDataTest, QpsRoundTripAndSolve) {
  if (data.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR / VANTO_TEST_DATA_DIR)";
  auto opt = optima();
  int done = 0, scaled = 0;
  for (const char *name : {"qafiro", "hs21", "cvxqp1_s", "qshare2b", "hs118", "qpcboei2"}) {
    const std::string rel = std::string("qp/") + name + ".qps";
    if (!std::filesystem::exists(data + "/" + rel) || !opt.count(rel)) continue;
    SCOPED_TRACE(name);
    VNTLPptr orig = load(data + "/" + rel);
    ASSERT_NE(orig, nullptr) << errors;
    const std::string want_q = quad_text(env, orig), want_lp = sav_dump(env, orig);
    std::string p = path("q.sav");
    ASSERT_EQ(VNTsavwrite(env, orig, p.c_str()), 0) << errors;
    ASSERT_EQ(read_back(p), 0) << errors;
    EXPECT_EQ(warnings, "");
    EXPECT_EQ(quad_text(env, back), want_q);
    EXPECT_EQ(sav_dump(env, back), want_lp);
    EXPECT_EQ(VNTgetprobtype(env, back), VNTgetprobtype(env, orig));
    ASSERT_EQ(VNTqpopt(env, back), 0) << errors;
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, back, &z), 0);
    const double want = opt[rel];
    // hs21's listed optimum counts the objective row's right-hand side,
    // which the QPS reader leaves out: it is held against the original's.
    if (std::string(name) != "hs21") {
      EXPECT_LE(std::fabs(z - want), 1e-6 * std::max(1.0, std::fabs(want)));
    }
    // Stored scaled, the original keeps every bit of its Q through the
    // write, and the file still holds the unscaled values.
    ASSERT_EQ(VNTqpopt(env, orig), 0) << errors;
    double z0 = 0;
    ASSERT_EQ(VNTgetobjval(env, orig, &z0), 0);
    EXPECT_LE(std::fabs(z - z0), 1e-6 * std::max(1.0, std::fabs(z0)));
    // Brought into the scaled state as the optimizers do (geometric mode).
    ASSERT_EQ(prob_apply_scaling(env, orig, 1), 0);
    const qmatrix *q = orig->qp->qmat;
    const auto bits = [q] {
      std::string b(reinterpret_cast<const char *>(q->qdiag), size_t(q->colcap) * sizeof(double));
      if (!q->diagonly) {
        b.append(reinterpret_cast<const char *>(q->qval), size_t(q->qnzcap) * sizeof(double));
        b.append(reinterpret_cast<const char *>(q->qbeg), size_t(q->colcap) * sizeof(int64_t));
        b.append(reinterpret_cast<const char *>(q->qcnt), size_t(q->colcap) * sizeof(int32_t));
      }
      return b;
    };
    scaled += orig->lpdata->colscale != nullptr;
    const std::string before = bits();
    ASSERT_EQ(VNTsavwrite(env, orig, p.c_str()), 0) << errors;
    EXPECT_EQ(bits(), before);
    ASSERT_EQ(read_back(p), 0) << errors;
    EXPECT_EQ(quad_text(env, back), want_q);
    VNTfreeprob(env, &orig);
    ++done;
  }
  if (done == 0) GTEST_SKIP() << "no QP instances in " << data;
  EXPECT_GT(scaled, 0);  // the bitwise check met a scaled Q
}

}  // namespace

// The presolved problems of afiro and 25fv47 written by VNTpreslvwrite read
// back and solve, with the offset added, to the known optima.
namespace {
TEST_F(RwSavDataTest, PresolvedProblemFilesSolveToTheOptimum) {
  if (data.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR / VANTO_TEST_DATA_DIR)";
  auto opt = optima();
  int done = 0;
  for (const char *name : {"afiro", "25fv47"}) {
    const std::string rel = std::string("netlib/") + name + ".mps";
    if (!std::filesystem::exists(data + "/" + rel) || !opt.count(rel)) continue;
    SCOPED_TRACE(name);
    VNTLPptr orig = load(data + "/" + rel);
    ASSERT_NE(orig, nullptr) << errors;
    const std::string p = path("pre.sav");
    double off = NAN;
    ASSERT_EQ(VNTpreslvwrite(env, orig, p.c_str(), &off), 0) << errors;
    ASSERT_EQ(read_back(p), 0) << errors;
    EXPECT_LT(VNTgetnumrows(env, back), VNTgetnumrows(env, orig));
    ASSERT_EQ(VNTlpopt(env, back), 0) << errors;
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, back, &z), 0);
    const double want = opt[rel];
    EXPECT_LE(std::fabs(z + off - want), 1e-6 * std::max(1.0, std::fabs(want)));
    VNTfreeprob(env, &orig);
    ++done;
  }
  if (done == 0) GTEST_SKIP() << "neither afiro nor 25fv47 in the data directory";
}
}  // namespace

// Every Maros-Meszaros QP read from its QPS file, written as SAV and read
// back: the same linear data and Q as the QPS read, and the copy solves with
// the dual QP simplex to the published optimum (VALUES, not convex, is
// refused by both with 5002).
namespace {

std::vector<optimal_row> qp_rows() {
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "qp") out.push_back(r);
  return out;
}

class SavMarosMeszaros : public RwWriteTest, public ::testing::WithParamInterface<optimal_row> {};

TEST_P(SavMarosMeszaros, CopyHasTheSameQAndSolvesToTheOptimum) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "QP data set not found (VANTO_DATA_DIR or ../shared/data)";
  const optimal_row &r = GetParam();
  const std::string file = dir + "/" + r.file;
  int st = 0;
  VNTLPptr orig = VNTcreateprob(env, &st, "p");
  ASSERT_EQ(VNTreadcopyprob(env, orig, file.c_str(), nullptr), 0) << errors;
  const std::string want_q = quad_text(env, orig), want_lp = sav_dump(env, orig);
  const std::string p = path("mm.sav");
  ASSERT_EQ(VNTwriteprob(env, orig, p.c_str(), nullptr), 0) << errors;
  VNTfreeprob(env, &orig);
  ASSERT_EQ(read_back(p), 0) << errors;
  EXPECT_EQ(warnings, "");
  EXPECT_EQ(quad_text(env, back), want_q);
  EXPECT_EQ(sav_dump(env, back), want_lp);
  VNTsetintparam(env, VNT_PARAM_PREIND, 0);
  VNTsetintparam(env, VNT_PARAM_QPMETHOD, 2);
  const int rc = VNTqpopt(env, back);
  if (r.name == "values") {
    EXPECT_EQ(rc, VNTERR_Q_NOT_POS_DEF);
    return;
  }
  ASSERT_EQ(rc, 0) << errors;
  ASSERT_EQ(VNTgetstat(env, back), VNT_STAT_OPTIMAL);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, back, &z), 0);
  z += mps_objective_constant(file);
  const double ref = r.optimum();
  const double err = optimal_absolute(r.name) ? std::fabs(z - ref) : std::fabs(z - ref) / std::fmax(1.0, std::fabs(ref));
  EXPECT_LE(err, 1e-6) << "objective " << z << " reference " << ref;
}

INSTANTIATE_TEST_SUITE_P(All, SavMarosMeszaros, ::testing::ValuesIn(qp_rows()),
                         [](const auto &i) {
                           std::string n = i.param.name;
                           for (char &ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SavMarosMeszaros);

}  // namespace
