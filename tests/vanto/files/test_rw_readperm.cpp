// VNTreadcopyprob under the seeds of the performance-variability runs:
// hidden parameter 1108 perturbs the numbers read, 1088 permutes rows and
// columns. Either gives an equivalent problem in another form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rw_write_test_env.h"
#include "base/param.h"
#include "vanto/vanto.h"

namespace {

class RwReadPermTest : public RwWriteTest {
 protected:
  std::string file;
  void SetUp() override {
    RwWriteTest::SetUp();
    // min sum of costs over a small transportation-like LP with distinct
    // costs (a unique optimum) and names on every row and column.
    build("t", 1, {4, 6, 9, 5, 3, 8}, {{1, 1, 1, 0, 0, 0}, {0, 0, 0, 1, 1, 1}, {1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0}},
          "LLGG", {7, 9, 5, 6}, {0, 0, 0, 0, 0, 0}, {1e20, 1e20, 1e20, 1e20, 1e20, 1e20},
          {"a1", "a2", "a3", "b1", "b2", "b3"}, {"s1", "s2", "d1", "d2"});
    file = path("t.lp");
    ASSERT_EQ(VNTwriteprob(env, lp, file.c_str(), nullptr), 0) << errors;
  }
  // The names of the count rows or columns of p through the query get.
  std::vector<std::string> names(VNTLPptr p, decltype(&VNTgetcolname) get, int count) {
    std::vector<char *> ptrs(size_t(count) + 1);
    std::vector<char> store(1000);
    int sur = 0;
    EXPECT_EQ(get(env, p, ptrs.data(), store.data(), 1000, &sur, 0, count - 1), 0);
    return std::vector<std::string>(ptrs.begin(), ptrs.begin() + count);
  }
  std::vector<std::string> colnames(VNTLPptr p) { return names(p, VNTgetcolname, VNTgetnumcols(env, p)); }
  std::vector<std::string> rownames(VNTLPptr p) { return names(p, VNTgetrowname, VNTgetnumrows(env, p)); }
  std::vector<double> obj(VNTLPptr p) {
    std::vector<double> c(size_t(VNTgetnumcols(env, p)));
    EXPECT_EQ(VNTgetobj(env, p, c.data(), 0, int(c.size()) - 1), 0);
    return c;
  }
  double solve(VNTLPptr p) {
    EXPECT_EQ(VNTlpopt(env, p), 0) << errors;
    double z = NAN;
    EXPECT_EQ(VNTgetobjval(env, p, &z), 0);
    return z;
  }
};

TEST_F(RwReadPermTest, SeedsChangeTheFormNotTheProblem) {
  ASSERT_EQ(read_back(file), 0) << errors;
  const auto plain_names = colnames(back);
  const auto plain_rows = rownames(back);
  const auto plain_obj = obj(back);
  const double want = solve(back);

  // The permutation: another order of the same named rows and columns, the same
  // optimum, and the same order again for the same seed.
  ASSERT_EQ(VNTsetintparam(env, PRM_PERMUTE_SEED, 5), 0);
  ASSERT_EQ(read_back(file), 0) << errors;
  const auto perm_names = colnames(back);
  EXPECT_NE(perm_names, plain_names);
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(perm_names), sorted(plain_names));
  const auto perm_rows = rownames(back);
  EXPECT_NE(perm_rows, plain_rows);
  EXPECT_EQ(sorted(perm_rows), sorted(plain_rows));
  EXPECT_NEAR(solve(back), want, 1e-9);
  ASSERT_EQ(read_back(file), 0) << errors;
  EXPECT_EQ(colnames(back), perm_names);
  ASSERT_EQ(VNTsetintparam(env, PRM_PERMUTE_SEED, 0), 0);

  // The perturbation: costs move by at most (|c| + 1) 1e-15 (plus the
  // rounding of the sum), some move; the optimum stays.
  ASSERT_EQ(VNTsetintparam(env, PRM_PERTURB_SEED, 3), 0);
  ASSERT_EQ(read_back(file), 0) << errors;
  const auto pert = obj(back);
  int moved = 0;
  for (size_t j = 0; j < pert.size(); ++j) {
    moved += pert[j] != plain_obj[j];
    const double c = std::fabs(plain_obj[j]);
    EXPECT_LE(std::fabs(pert[j] - plain_obj[j]), (c + 1) * 1e-15 + c * 2.3e-16);
  }
  EXPECT_GT(moved, 0);
  EXPECT_EQ(colnames(back), plain_names);
  EXPECT_NEAR(solve(back), want, 1e-9);
}

// A mixed-integer model with a quadratic objective and every part a problem
// can hold beside its rows: a quadratic constraint, indicator constraints,
// an SOS set, lazy constraints and user cuts.
constexpr const char *kMixedModel = R"(Minimize
 obj: 3 x1 + 2 x2 + 4 x3 + x4 - 5 y1 - 4 y2 - 3 z2 + [ 2 x1 ^ 2 + 2 x1 * x2 + 3 x2 ^ 2 + x4 ^ 2 ] / 2
Subject To
 r1: x1 + x2 + x3 + x4 >= 3
 r2: y1 + y2 <= 1.5
 r3: x3 - 2 z1 <= 0
 q1: x1 + [ x1 ^ 2 + x3 * x4 + x3 ^ 2 + x4 ^ 2 ] <= 9
 i1: z2 = 1 -> x2 + x4 <= 1
 i2: z1 = 0 -> x1 - y1 >= 0
Lazy Constraints
 l1: x1 + x4 <= 2.5
 l2: x2 - y2 >= -0.5
User Cuts
 u1: x1 + x2 + x3 + x4 >= 3
Bounds
 x1 <= 4
 x2 <= 4
 x3 <= 4
 x4 <= 4
 y1 <= 1
 y2 <= 1
Binaries
 z1 z2
SOS
 s1: S1:: y1:1 y2:2
End
)";

class RwReadPermPartsTest : public RwReadPermTest {
 protected:
  static std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
  }
  // Terms "name:value" sorted, so that the text does not depend on the
  // column order.
  static std::string terms(const std::vector<std::string> &cn, const int *ind, const double *val, int n) {
    std::vector<std::string> t;
    for (int k = 0; k < n; ++k) t.push_back(cn[size_t(ind[k])] + ":" + num(val[k]));
    std::sort(t.begin(), t.end());
    std::string s;
    for (auto &x : t) s += x + " ";
    return s;
  }
  // Every part of p beside its rows, described by names: the quadratic
  // objective, the quadratic constraints, the indicator constraints and the
  // SOS sets, one sorted line each.
  std::string describe(VNTLPptr p) {
    const auto cn = colnames(p);
    const int n = int(cn.size());
    std::vector<std::string> items;
    const int nq = VNTgetnumqpnz(env, p);
    std::vector<int> qb(static_cast<size_t>(n)), qi(static_cast<size_t>(nq) + 1);
    std::vector<double> qv(static_cast<size_t>(nq) + 1);
    int nz = 0, sur = 0;
    EXPECT_EQ(VNTgetquad(env, p, &nz, qb.data(), qi.data(), qv.data(), nq, &sur, 0, n - 1), 0);
    for (int j = 0; j < n; ++j)
      for (int k = qb[size_t(j)]; k < (j + 1 < n ? qb[size_t(j) + 1] : nz); ++k)
        items.push_back("Q " + cn[size_t(qi[size_t(k)])] + "*" + cn[size_t(j)] + "=" + num(qv[size_t(k)]));
    char name[64];
    for (int i = 0; i < VNTgetnumqconstrs(env, p); ++i) {
      int ln = 0, qn = 0, ls = 0, qs = 0;
      double rhs = 0;
      char sense = 0;
      int li[16], qr[16], qc[16];
      double lv[16], qval[16];
      EXPECT_EQ(VNTgetqconstr(env, p, &ln, &qn, &rhs, &sense, li, lv, 16, &ls, qr, qc, qval, 16, &qs, i), 0);
      EXPECT_EQ(VNTgetqconstrname(env, p, name, 64, &sur, i), 0);
      std::vector<std::string> quad;
      for (int k = 0; k < qn; ++k) {
        std::string a = cn[size_t(qr[k])], b = cn[size_t(qc[k])];
        quad.push_back(std::min(a, b) + "*" + std::max(a, b) + ":" + num(qval[k]));
      }
      std::sort(quad.begin(), quad.end());
      std::string q;
      for (auto &x : quad) q += x + " ";
      items.push_back(std::string("QC ") + name + " " + sense + num(rhs) + " " + terms(cn, li, lv, ln) + "| " + q);
    }
    for (int i = 0; i < VNTgetnumindconstrs(env, p); ++i) {
      int col = 0, comp = 0, cnt = 0, s = 0, type = 0, ind[16];
      double rhs = 0, val[16];
      char sense = 0;
      EXPECT_EQ(VNTEgetindicator(env, p, &col, &comp, &cnt, &rhs, &sense, ind, val, 16, &s, &type, i), 0);
      EXPECT_EQ(VNTgetindconstrname(env, p, name, 64, &sur, i), 0);
      items.push_back(std::string("IND ") + name + " " + cn[size_t(col)] + " " + std::to_string(comp) + " " +
                      std::to_string(type) + " " + sense + num(rhs) + " " + terms(cn, ind, val, cnt));
    }
    const int nsos = VNTgetnumsos(env, p);
    if (nsos > 0) {
      int snz = 0, beg[8], ind[16];
      char type[8];
      double wt[16];
      EXPECT_EQ(VNTgetsos(env, p, &snz, type, beg, ind, wt, 16, &sur, 0, nsos - 1), 0);
      char *names[8];
      char store[256];
      EXPECT_EQ(VNTgetsosname(env, p, names, store, 256, &sur, 0, nsos - 1), 0);
      for (int i = 0; i < nsos; ++i) {
        std::string m;  // members in weight order
        for (int k = beg[i]; k < (i + 1 < nsos ? beg[i + 1] : snz); ++k) m += cn[size_t(ind[k])] + ":" + num(wt[k]) + " ";
        items.push_back(std::string("SOS ") + names[i] + " " + type[i] + " " + m);
      }
    }
    std::sort(items.begin(), items.end());
    std::string all;
    for (auto &x : items) all += x + "\n";
    return all;
  }
  // The sections of the written LP file from `from` up to the next section:
  // the lazy constraints and user cuts, whose terms keep their order.
  std::string section(VNTLPptr p, const std::string &from) {
    const std::string f = path("sec.lp");
    EXPECT_EQ(VNTwriteprob(env, p, f.c_str(), nullptr), 0);
    std::ifstream in(f);
    std::string line, out;
    bool on = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] != ' ') on = line == from;
      if (on) out += line + "\n";
    }
    return out;
  }
};

TEST_F(RwReadPermPartsTest, EveryPartOfAMixedQuadraticModelFollowsThePermutation) {
  const std::string f = path("mixed.lp");
  {
    std::ofstream o(f);
    o << kMixedModel;
  }
  ASSERT_EQ(read_back(f), 0) << errors;
  const std::string parts = describe(back);
  const std::string lazy = section(back, "Lazy Constraints"), cuts = section(back, "User Cuts");
  ASSERT_NE(lazy, "");
  ASSERT_NE(cuts, "");
  const auto plain_names = colnames(back);
  const int type = VNTgetprobtype(env, back);
  ASSERT_EQ(VNTmipopt(env, back), 0) << errors;
  double want = NAN;
  ASSERT_EQ(VNTgetobjval(env, back, &want), 0);

  for (int seed : {3, 8, 21}) {
    SCOPED_TRACE(seed);
    ASSERT_EQ(VNTsetintparam(env, PRM_PERMUTE_SEED, seed), 0);
    ASSERT_EQ(read_back(f), 0) << errors;
    EXPECT_EQ(warnings, "");
    EXPECT_NE(colnames(back), plain_names);
    EXPECT_EQ(VNTgetprobtype(env, back), type);
    EXPECT_EQ(describe(back), parts);
    EXPECT_EQ(section(back, "Lazy Constraints"), lazy);
    EXPECT_EQ(section(back, "User Cuts"), cuts);
    ASSERT_EQ(VNTmipopt(env, back), 0) << errors;
    EXPECT_EQ(VNTgetstat(env, back), VNTMIP_OPTIMAL);
    double z = NAN;
    ASSERT_EQ(VNTgetobjval(env, back, &z), 0);
    EXPECT_NEAR(z, want, 1e-6);
  }
  ASSERT_EQ(VNTsetintparam(env, PRM_PERMUTE_SEED, 0), 0);
}

}  // namespace
