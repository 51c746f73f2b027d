// Aggregation of variables through equality constraints (VNTEaggregatevars):
// the structure the write-back leaves on small QP and QCP fixtures, the
// recomputation of every eliminated column through VNTuncrushx, the
// equivalence of the aggregated and the original model at random points,
// the bounded singleton of a quadratic equality, the 5002 refusal, marked
// rows and the eligibility rules of integer and protected columns.
//
// The quadratic-constraint store takes only 'L' and 'G' constraints; the
// quadratic equalities that presolve aggregates away are made here by
// turning a stored constraint's sense into 'E'.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/mem.h"
#include "genc/genc_agg.h"
#include "genc/genc_linearize.h"
#include "genc_agg_eval.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "prob_test_env.h"
#include "qcp/qcp_store.h"
#include "vanto/vanto.h"

namespace {

constexpr double I = 1e20;

class Agg : public ProbEnv {
 protected:
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (orig) VNTfreeprob(env, &orig);
    ProbEnv::TearDown();
  }
  void make(int n, double lo = -I, double hi = I) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "agg");
    ASSERT_EQ(st, 0);
    std::vector<double> lb(size_t(n), lo), ub(size_t(n), hi);
    ASSERT_EQ(VNTnewcols(env, lp, n, nullptr, lb.data(), ub.data(), nullptr, nullptr), 0);
  }
  void row(std::vector<int> ind, std::vector<double> val, char sense, double rhs, const char *name = nullptr) {
    const int beg = 0;
    char *nm = const_cast<char *>(name);
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &rhs, &sense, &beg, ind.data(), val.data(), nullptr,
                         name ? &nm : nullptr),
              0);
  }
  // A quadratic constraint; sense 'E' is set on the stored constraint.
  void qc(std::vector<int> ind, std::vector<double> val, std::vector<int> qr, std::vector<int> qcl,
          std::vector<double> qv, char sense, double rhs, const char *name) {
    ASSERT_EQ(VNTaddqconstr(env, lp, int(ind.size()), int(qv.size()), rhs, sense == 'E' ? 'L' : sense, ind.data(),
                            val.data(), qr.data(), qcl.data(), qv.data(), name),
              0);
    if (sense == 'E') lp->qc->records[lp->qc->count - 1]->sense = 'E';
  }
  void keep_original() {
    int st = 0;
    orig = VNTcloneprob(env, lp, &st);
    ASSERT_EQ(st, 0);
  }
  // Random points of the aggregated problem (eliminated columns 0, the
  // constant column 1): the uncrushed point satisfies the original model
  // exactly when the point satisfies the aggregated one, with the same
  // objective, and the eliminated columns are recomputed.
  void check_equivalence(int points) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-2, 2);
    const int n = VNTgetnumcols(env, lp), n0 = VNTgetnumcols(env, orig);
    int feasible = 0;
    for (int p = 0; p < points; ++p) {
      std::vector<double> z(static_cast<size_t>(n));
      for (int j = 0; j < n; ++j) {
        double lo = 0, hi = 0;
        VNTgetlb(env, lp, &lo, j, j);
        VNTgetub(env, lp, &hi, j, j);
        z[size_t(j)] = lo == hi ? lo : std::max(lo, std::min(hi, std::round(4 * u(rng)) / 4));
      }
      std::vector<double> x(static_cast<size_t>(n));
      ASSERT_EQ(VNTuncrushx(env, lp, x.data(), z.data()), 0);
      x.resize(size_t(n0));
      const evaluation a = evaluate(env, lp, z), o = evaluate(env, orig, x);
      EXPECT_EQ(a.feasible, o.feasible) << "point " << p << " worst " << a.worst << " / " << o.worst;
      EXPECT_NEAR(a.obj, o.obj, 1e-9 * (1 + std::fabs(o.obj))) << "point " << p;
      feasible += a.feasible;
    }
    EXPECT_GT(feasible, 0);
  }
  int nrows() { return VNTgetnumrows(env, lp); }
  int nqcs() { return VNTgetnumqconstrs(env, lp); }
  std::string qcname(int i) {
    char buf[64];
    int surplus = 0;
    EXPECT_EQ(VNTgetqconstrname(env, lp, buf, 64, &surplus, i), 0);
    return buf;
  }
  char qcsense(int i) { return lp->qc->records[i]->sense; }
  double qcrhs(int i) { return lp->qc->records[i]->rhs; }

  VNTLPptr lp = nullptr, orig = nullptr;
};

// A QP: min x0^2 + x1^2 + x2^2 + x1 s.t. x0 + x1 + x2 = 3, x0 - x1 >= -1,
// x2 - x0 = 1 (columns free). Two equalities eliminate two columns; the
// solved aggregated QP gives the original optimum after VNTuncrushx.
TEST_F(Agg, QpThroughTwoEqualities) {
  make(3);
  const int qb[3] = {0, 1, 2}, qn[3] = {1, 1, 1}, qi[3] = {0, 1, 2};
  const double qv[3] = {2, 2, 2};
  ASSERT_EQ(VNTcopyquad(env, lp, qb, qn, qi, qv), 0);
  const int one = 1;
  const double c = 1;
  ASSERT_EQ(VNTchgobj(env, lp, 1, &one, &c), 0);
  row({0, 1, 2}, {1, 1, 1}, 'E', 3, "sum");
  row({0, 1}, {1, -1}, 'G', -1, "diff");
  row({2, 0}, {1, -1}, 'E', 1, "tie");
  keep_original();
  ASSERT_EQ(VNTEaggregatevars(env, lp, 0, 3, nullptr), 0);
  // The pivot rows are gone; one column remains free, two are fixed at 0;
  // the objective's constant became a fixed column.
  EXPECT_EQ(nrows(), 1);
  EXPECT_EQ(nqcs(), 0);
  int fixed = 0;
  for (int j = 0; j < 3; ++j) {
    double lo, hi;
    VNTgetlb(env, lp, &lo, j, j);
    VNTgetub(env, lp, &hi, j, j);
    fixed += lo == 0 && hi == 0;
  }
  EXPECT_EQ(fixed, 2);
  EXPECT_EQ(VNTgetnumcols(env, lp), 4);
  check_equivalence(200);
  ASSERT_EQ(VNTqpopt(env, orig), 0);
  ASSERT_EQ(VNTqpopt(env, lp), 0);
  double vo = 0, va = 0;
  ASSERT_EQ(VNTgetobjval(env, orig, &vo), 0);
  ASSERT_EQ(VNTgetobjval(env, lp, &va), 0);
  EXPECT_NEAR(va, vo, 1e-6 * (1 + std::fabs(vo)));
  std::vector<double> z(4), x(4);
  ASSERT_EQ(VNTgetx(env, lp, z.data(), 0, 3), 0);
  ASSERT_EQ(VNTuncrushx(env, lp, x.data(), z.data()), 0);
  x.resize(3);
  const evaluation e = evaluate(env, orig, x);
  EXPECT_TRUE(e.feasible) << e.worst;
  EXPECT_NEAR(e.obj, vo, 1e-6 * (1 + std::fabs(vo)));
}

// A linear equality substituted into a quadratic constraint and a ranged
// row: min x0 + x1 s.t. x0^2 + x1^2 + x2 <= 4, x2 - x0 = 1, 1 <= x2 + x1 <= 3.
TEST_F(Agg, QcpLinearPivotIntoConstraints) {
  make(3);
  const double c[2] = {1, 1};
  const int ci[2] = {0, 1};
  ASSERT_EQ(VNTchgobj(env, lp, 2, ci, c), 0);
  qc({2}, {1}, {0, 1}, {0, 1}, {1, 1}, 'L', 4, "disk");
  row({2, 0}, {1, -1}, 'E', 1, "tie");
  row({2, 1}, {1, 1}, 'R', 1, "band");
  const int r2 = 1;
  const double rg = 2;
  ASSERT_EQ(VNTchgrngval(env, lp, 1, &r2, &rg), 0);
  keep_original();
  ASSERT_EQ(VNTEaggregatevars(env, lp, 2, 3, nullptr), 0);
  EXPECT_EQ(nrows(), 1);
  EXPECT_EQ(nqcs(), 1);
  EXPECT_EQ(qcname(0), "disk");
  char s = 0;
  VNTgetsense(env, lp, &s, 0, 0);
  EXPECT_EQ(s, 'R');
  check_equivalence(300);
}

// A quadratic equality with a bounded singleton s >= 0 becomes an
// inequality (x0^2 + x1^2 <= 4); s is fixed at 0 and recomputed.
TEST_F(Agg, BoundedSingletonTurnsQuadraticEqualityIntoInequality) {
  make(3);
  const int sc = 2;
  const char l = 'L';
  const double z = 0;
  ASSERT_EQ(VNTchgbds(env, lp, 1, &sc, &l, &z), 0);
  qc({2}, {2}, {0, 1}, {0, 1}, {2, 2}, 'E', 8, "ring");
  keep_original();
  ASSERT_EQ(VNTEaggregatevars(env, lp, 0, 0, nullptr), 0);
  ASSERT_EQ(nqcs(), 1);
  EXPECT_EQ(qcsense(0), 'L');
  EXPECT_DOUBLE_EQ(qcrhs(0), 4.0);
  EXPECT_EQ(qcname(0), "ring");
  double lo, hi;
  VNTgetlb(env, lp, &lo, 2, 2);
  VNTgetub(env, lp, &hi, 2, 2);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  check_equivalence(300);
  // x0 = 1, x1 = 1: s = (8 - 2 - 2) / 2 = 2.
  std::vector<double> pt = {1, 1, 0}, x(3);
  ASSERT_EQ(VNTuncrushx(env, lp, x.data(), pt.data()), 0);
  EXPECT_DOUBLE_EQ(x[2], 2.0);
}

// A quadratic equality substituted into a ranged row gives two quadratic
// constraints, the second with a default name; the objective's constant
// becomes a column fixed at 1.
TEST_F(Agg, RangedRowBecomesAPairOfQuadraticConstraints) {
  make(4);
  const double c[2] = {1, 1};
  const int ci[2] = {0, 1};
  ASSERT_EQ(VNTchgobj(env, lp, 2, ci, c), 0);
  row({0, 3}, {1, 1}, 'R', 1, "band");
  const int r0 = 0;
  const double rg = 2;
  ASSERT_EQ(VNTchgrngval(env, lp, 1, &r0, &rg), 0);
  row({1, 2}, {1, 1}, 'E', 1, "pair");
  qc({3}, {1}, {0, 1}, {0, 1}, {-1, -1}, 'E', 0, "lift");
  keep_original();
  ASSERT_EQ(VNTEaggregatevars(env, lp, 0, 4, nullptr), 0);
  EXPECT_EQ(nrows(), 0);
  ASSERT_EQ(nqcs(), 2);
  EXPECT_EQ(qcsense(0), 'G');
  EXPECT_EQ(qcsense(1), 'L');
  // band: x0 + x0^2 + (1 - x2)^2 in [1, 3] after both substitutions.
  EXPECT_DOUBLE_EQ(qcrhs(0), 0.0);
  EXPECT_DOUBLE_EQ(qcrhs(1), 2.0);
  EXPECT_EQ(qcname(0), "band");
  EXPECT_NE(qcname(1), "band");
  // x1 = 1 - x2 through "pair": the objective gains the constant 1.
  ASSERT_EQ(VNTgetnumcols(env, lp), 5);
  double lo, hi, c4;
  VNTgetlb(env, lp, &lo, 4, 4);
  VNTgetub(env, lp, &hi, 4, 4);
  VNTgetobj(env, lp, &c4, 4, 4);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 1);
  EXPECT_DOUBLE_EQ(c4, 1.0);
  check_equivalence(300);
}

// No admissible column: 5002 with the constraint's name, the problem as
// it was, no crush record left behind.
TEST_F(Agg, QuadraticEqualityWithoutColumnFails) {
  make(2, 0, 5);
  qc({0}, {1}, {0, 1}, {0, 1}, {1, 1}, 'E', 1, "sphere");
  errors.clear();
  EXPECT_EQ(VNTEaggregatevars(env, lp, 0, 2, nullptr), VNTERR_Q_NOT_POS_DEF);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Q in 'sphere' is not positive semi-definite"), std::string::npos) << errors[0];
  EXPECT_EQ(nqcs(), 1);
  EXPECT_EQ(qcsense(0), 'E');
  EXPECT_TRUE(lp->lpdata->gccrush == nullptr || lp->lpdata->gccrush->head == nullptr);
}

// Eligibility: a marked row never pivots; an integer column only through
// x + y = 1 with an integer partner; a protected column never; a negative
// begin is refused.
TEST_F(Agg, MarkedRowsIntegersProtectionAndRange) {
  struct aggcase {
    const char *what;
    std::vector<char> ctype;
    bool mark, protect;
    int eliminated;
    bool bound1 = false;  // x1 on [0, 5]: not a candidate itself
  };
  const aggcase cases[] = {
      {"continuous pair", {'C', 'C'}, false, false, 1},
      {"marked row", {'C', 'C'}, true, false, 0},
      {"integer with continuous partner", {'I', 'C'}, false, false, 1},  // the continuous one goes
      {"integers x + y = 1", {'I', 'B'}, false, false, 1},
      {"protected continuous pair", {'C', 'C'}, false, true, 1},
      {"integer whose only partner is continuous", {'I', 'C'}, false, false, 0, true},
      {"integer with an integer partner", {'I', 'I'}, false, false, 1, true},
  };
  for (const aggcase &c : cases) {
    SCOPED_TRACE(c.what);
    make(2);
    ASSERT_EQ(VNTchgctype(env, lp, 2, std::vector<int>{0, 1}.data(), c.ctype.data()), 0);
    if (c.bound1) {
      const int j[2] = {1, 1};
      const char lu[2] = {'L', 'U'};
      const double bd[2] = {0, 5};
      ASSERT_EQ(VNTchgbds(env, lp, 2, j, lu, bd), 0);
    }
    row({0, 1}, {1, 1}, 'E', 1);
    if (c.protect) {
      const int p = 0;
      ASSERT_EQ(VNTcopyprotected(env, lp, 1, &p), 0);
    }
    const char mark = c.mark ? 1 : 0;
    ASSERT_EQ(VNTEaggregatevars(env, lp, 0, 2, &mark), 0);
    EXPECT_EQ(nrows(), 1 - c.eliminated);
    if (c.protect) {
      double lo = 0;
      VNTgetlb(env, lp, &lo, 0, 0);
      EXPECT_EQ(lo, -I);
    }
    VNTfreeprob(env, &lp);
  }
  make(1);
  EXPECT_EQ(VNTEaggregatevars(env, lp, -1, 1, nullptr), VNTERR_BAD_ARGUMENT);
}

// The presolve form: needed only with a quadratic equality, marks the
// problem aggregated, and is not needed again.
TEST_F(Agg, PresolveFormMarksTheProblem) {
  make(3);
  qc({2}, {1}, {0, 1}, {0, 1}, {1, 1}, 'L', 4, "disk");
  EXPECT_FALSE(genc_agg_needed(env, lp));
  qc({2}, {1}, {0}, {1}, {1}, 'E', 0, "saddle");
  EXPECT_TRUE(genc_agg_needed(env, lp));
  // On a private copy for linearisation: the copy keeps its mark, and a
  // later linearisation keeps the uncrush records.
  int st = 0;
  VNTLPptr c = genc_clone_for_linearize(env, lp, &st);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c, lp);
  ASSERT_EQ(genc_agg_presolve(env, c), 0);
  EXPECT_EQ(genc_lin_marks(c), GENC_MARK_COPY | GENC_MARK_AGGREGATED);
  ASSERT_EQ(genc_linearize_all(env, c, nullptr, 0), 0);
  ASSERT_NE(c->lpdata->gccrush->head, nullptr);
  prob_free(env, &c);
  ASSERT_EQ(genc_agg_presolve(env, lp), 0);
  EXPECT_EQ(nqcs(), 1);
  EXPECT_EQ(genc_lin_marks(lp) & GENC_MARK_AGGREGATED, GENC_MARK_AGGREGATED);
  EXPECT_FALSE(genc_agg_needed(env, lp));
}

// Quadratic equalities read from a file reach the barrier (through VNTqpopt
// and VNTbaropt) only aggregated away on a
// private copy: the optimum is that of the aggregated model, the point
// carried back satisfies the equality and the user's problem is unchanged;
// without an admissible column the optimizers end with 5002 naming the
// constraint.
TEST_F(Agg, QuadraticEqualitiesReachTheOptimizersAggregated) {
  struct roadcase {
    const char *what;
    const char *text;
    int status;  // of the optimizer
    double obj;
    bool mip = false;  // solved by VNTmipopt, else by VNTqpopt and VNTbaropt
  };
  const roadcase cases[] = {
      {"bounded singleton: s + x^2 + y^2 = 4 becomes x^2 + y^2 <= 4",
       "Minimize\n obj: x + y + [ x ^ 2 + y ^ 2 ] / 2\nSubject To\n c1: x + y >= 1\n"
       " ring: s + [ x ^ 2 + y ^ 2 ] = 4\nBounds\n -10 <= x <= 10\n -10 <= y <= 10\nEnd\n",
       0, 1.25},
      {"free column: z = 4 - x^2 - y^2 substituted into the objective",
       "Minimize\n obj: x + y - z\nSubject To\n ring: z + [ x ^ 2 + y ^ 2 ] = 4\nBounds\n"
       " -10 <= x <= 10\n -10 <= y <= 10\n z free\nEnd\n",
       0, -4.5},
      {"no admissible column",
       "Minimize\n obj: x + y\nSubject To\n ring: x + [ x ^ 2 + y ^ 2 ] = 4\nBounds\n"
       " -10 <= x <= 10\n -10 <= y <= 10\nEnd\n",
       5002, 0},
      {"integer model: s = 4 - x^2 - y^2 recomputed on the incumbent",
       "Minimize\n obj: x + y\nSubject To\n ring: s + [ x ^ 2 + y ^ 2 ] = 4\nBounds\n -1 <= x <= 1\n"
       " -1 <= y <= 1\nGeneral\n x y\nEnd\n",
       0, -2, true},
      {"integer model without an admissible column",
       "Minimize\n obj: x + y\nSubject To\n ring: x + [ x ^ 2 + y ^ 2 ] = 4\nBounds\n -1 <= x <= 1\n"
       " -1 <= y <= 1\nGeneral\n x y\nEnd\n",
       5002, 0, true},
  };
  const std::string path = ::testing::TempDir() + "agg_road_" + std::to_string(::getpid()) + ".lp";
  for (const roadcase &c : cases)
    for (int opt : {0, 1}) {
        if (c.mip && opt) continue;
        SCOPED_TRACE(std::string(c.what) + (c.mip ? "" : opt ? ", VNTbaropt" : ", VNTqpopt"));
        std::ofstream(path) << c.text;
        VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 0);
        VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
        int st = 0;
        lp = VNTcreateprob(env, &st, "road");
        ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
        ASSERT_EQ(nqcs(), 1);
        ASSERT_EQ(qcsense(0), 'E');
        keep_original();
        errors.clear();
        VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
        const int rc = c.mip ? VNTmipopt(env, lp) : opt ? VNTbaropt(env, lp) : VNTqpopt(env, lp);
        ASSERT_EQ(rc, c.status);
        // The user's problem keeps its quadratic equality and its columns.
        EXPECT_EQ(nqcs(), 1);
        EXPECT_EQ(qcsense(0), 'E');
        EXPECT_EQ(VNTgetnumcols(env, lp), VNTgetnumcols(env, orig));
        if (c.status) {
          ASSERT_EQ(errors.size(), 1u);
          EXPECT_NE(errors[0].find("Q in 'ring' is not positive semi-definite"), std::string::npos) << errors[0];
        } else {
          const int stat = VNTgetstat(env, lp);
          if (c.mip)
            EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
          else
            EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
          double v = 0;
          ASSERT_EQ(VNTgetobjval(env, lp, &v), 0);
          EXPECT_NEAR(v, c.obj, 1e-5);
          const int n = VNTgetnumcols(env, lp);
          std::vector<double> x(static_cast<size_t>(n));
          ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
          const evaluation e = evaluate(env, orig, x, 1e-6);
          EXPECT_TRUE(e.feasible) << e.worst;
          EXPECT_NEAR(e.obj, c.obj, 1e-5);
        }
        VNTfreeprob(env, &orig);
        VNTfreeprob(env, &lp);
      }
  std::remove(path.c_str());
}

// Columns that may not be solved for in a quadratic equality: a bounded
// singleton with both bounds finite (solving for it would drop one side)
// and a protected bounded singleton; the run ends with 5002 and leaves the
// problem and its crush list as they were. A failure after eliminations
// (a substitution turns a row with no admissible column into a quadratic
// equality) removes the run's records and names the constraint the
// quadratic terms came from; so does one that makes a marked row a
// quadratic equality (a marked row never serves as a pivot).
TEST_F(Agg, RefusedEliminationsLeaveTheProblemAsItWas) {
  struct refusal {
    const char *what;
    double slo, sup;
    bool protect, chained;
    const char *name;
    double ylo = 0;
    bool mark = false;
  };
  const refusal cases[] = {
      {"singleton with both bounds finite", 0, 1, false, false, "ring"},
      {"protected singleton", 0, I, true, false, "ring"},
      {"a row made quadratic by the first elimination", -I, I, false, true, "lift"},
      // y free could be solved for, but the row is marked: it never pivots.
      {"a marked row made quadratic", -I, I, false, true, "lift", -I, true},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.what);
    // Columns x0, x1 free, s (column 2), y on [0, 5] (column 3).
    make(4);
    const int idx[4] = {2, 2, 3, 3};
    const char lu[4] = {'L', 'U', 'L', 'U'};
    const double bd[4] = {c.slo, c.sup, c.ylo, c.ylo > -I ? 5 : I};
    ASSERT_EQ(VNTchgbds(env, lp, 4, idx, lu, bd), 0);
    if (c.protect) {
      const int p = 2;
      ASSERT_EQ(VNTcopyprotected(env, lp, 1, &p), 0);
    }
    // An earlier run's record (x0 = 1 - x1 through a linear equality of
    // two new columns) stays on the list.
    ASSERT_EQ(VNTnewcols(env, lp, 2, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    std::vector<double> lo2 = {-I, -I};
    const int c45[2] = {4, 5};
    const char ll[2] = {'L', 'L'};
    ASSERT_EQ(VNTchgbds(env, lp, 2, c45, ll, lo2.data()), 0);
    row({4, 5}, {1, 1}, 'E', 1, "pair");
    ASSERT_EQ(VNTEaggregatevars(env, lp, 4, 6, nullptr), 0);
    auto records = [&] {
      int k = 0;
      for (const crushnode *q = lp->lpdata->gccrush ? lp->lpdata->gccrush->head : nullptr; q; q = q->next) ++k;
      return k;
    };
    const int before = records();
    ASSERT_EQ(before, 1);
    if (c.chained) {
      // lift: s + x0^2 = 4 (s free) eliminates s; link: s + y = 1 then
      // reads y - x0^2 = -3 with y bounded on both sides.
      qc({2}, {1}, {0}, {0}, {1}, 'E', 4, "lift");
      row({2, 3}, {1, 1}, 'E', 1, "link");
    } else {
      qc({2}, {1}, {0, 1}, {0, 1}, {1, 1}, 'E', 4, "ring");
    }
    keep_original();
    errors.clear();
    const std::vector<char> marks(static_cast<size_t>(nrows()), c.mark ? 1 : 0);
    EXPECT_EQ(VNTEaggregatevars(env, lp, 0, 0, marks.data()), VNTERR_Q_NOT_POS_DEF);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(std::string("Q in '") + c.name + "' is not positive semi-definite"), std::string::npos)
        << errors[0];
    EXPECT_EQ(records(), before);
    EXPECT_EQ(nqcs(), 1);
    EXPECT_EQ(qcsense(0), 'E');
    EXPECT_EQ(nrows(), VNTgetnumrows(env, orig));
    double lo = 0, hi = 0;
    VNTgetlb(env, lp, &lo, 2, 2);
    VNTgetub(env, lp, &hi, 2, 2);
    EXPECT_EQ(lo, c.slo);
    EXPECT_EQ(hi, c.sup);
    VNTfreeprob(env, &orig);
    VNTfreeprob(env, &lp);
  }
}

// Out of memory at any allocation of a run: either the run succeeds or it
// returns 1001 with the model (rows, quadratic constraints, objective,
// bounds, columns) and the crush list as they were.
TEST_F(Agg, OutOfMemoryLeavesTheModelAsItWas) {
  auto build = [&] {
    make(4);
    const double c[2] = {1, 1};
    const int ci[2] = {0, 1};
    ASSERT_EQ(VNTchgobj(env, lp, 2, ci, c), 0);
    row({0, 3}, {1, 1}, 'R', 1, "band");
    const int r0 = 0;
    const double rg = 2;
    ASSERT_EQ(VNTchgrngval(env, lp, 1, &r0, &rg), 0);
    row({1, 2}, {1, 1}, 'E', 1, "pair");
    qc({3}, {1}, {0, 1}, {0, 1}, {-1, -1}, 'E', 0, "lift");
  };
  auto snapshot = [&](VNTLPptr p) {
    std::string t;
    const lpdata *d = p->lpdata;
    t += std::to_string(d->ncols) + "/" + std::to_string(d->nrows) + "/" + std::to_string(VNTgetnumqconstrs(env, p));
    for (int j = 0; j < d->ncols; ++j)
      t += " " + std::to_string(d->obj[j]) + ":" + std::to_string(d->lb[j]) + ":" + std::to_string(d->ub[j]);
    for (int i = 0; i < d->nrows; ++i) t += std::string(" ") + d->sense[i] + std::to_string(d->rhs[i]);
    for (int j = 0; j < d->ncols; ++j)
      for (int64_t q = d->matbeg[j]; q < d->matbeg[j] + d->matcnt[j]; ++q)
        t += " " + std::to_string(d->matind[q]) + "," + std::to_string(j) + "=" + std::to_string(d->matval[q]);
    for (int k = 0; p->qc && k < p->qc->count; ++k)
      t += std::string(" q") + p->qc->records[k]->sense + std::to_string(p->qc->records[k]->quadnzcnt);
    t += " crush " + std::to_string(p->lpdata->gccrush && p->lpdata->gccrush->head ? 1 : 0);
    return t;
  };
  int failures = 0;
  for (int64_t k = 1; k < 5000; ++k) {
    build();
    const std::string before = snapshot(lp);
    mem_test_fail_at(k);
    const int rc = VNTEaggregatevars(env, lp, 0, 4, nullptr);
    mem_test_fail_at(0);
    if (rc == 0) {
      EXPECT_EQ(nqcs(), 2);
      VNTfreeprob(env, &lp);
      break;
    }
    ++failures;
    ASSERT_EQ(rc, VNTERR_NO_MEMORY) << "allocation " << k;
    ASSERT_EQ(snapshot(lp), before) << "allocation " << k;
    VNTfreeprob(env, &lp);
  }
  EXPECT_GT(failures, 10);
}

// VNTpresolve on a QCP with a quadratic equality presolves the aggregated
// private copy: the reduced problem has no quadratic equality, and its
// solution carried back by VNTuncrushx recomputes the eliminated column
// and satisfies the user's model.
TEST_F(Agg, PresolveOfAQuadraticEqualityWorksOnTheAggregatedCopy) {
  const std::string path = ::testing::TempDir() + "agg_pre_" + std::to_string(::getpid()) + ".lp";
  std::ofstream(path) << "Minimize\n obj: x + y + [ x ^ 2 + y ^ 2 ] / 2\nSubject To\n c1: x + y >= 1\n"
                         " ring: s + [ x ^ 2 + y ^ 2 ] = 4\nBounds\n -10 <= x <= 10\n -10 <= y <= 10\nEnd\n";
  int st = 0;
  lp = VNTcreateprob(env, &st, "pre");
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  std::remove(path.c_str());
  keep_original();
  VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
  ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_BARRIER), 0);
  EXPECT_EQ(nqcs(), 1);
  EXPECT_EQ(qcsense(0), 'E');
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  for (int k = 0; k < VNTgetnumqconstrs(env, red); ++k) EXPECT_NE(red->qc->records[k]->sense, 'E');
  VNTLPptr solve = VNTcloneprob(env, red, &st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTbaropt(env, solve), 0);
  ASSERT_EQ(VNTgetstat(env, solve), VNT_STAT_OPTIMAL);
  const int rn = VNTgetnumcols(env, solve);
  std::vector<double> z(static_cast<size_t>(rn)), x(3);
  ASSERT_EQ(VNTgetx(env, solve, z.data(), 0, rn - 1), 0);
  VNTfreeprob(env, &solve);
  ASSERT_EQ(VNTuncrushx(env, lp, x.data(), z.data()), 0);
  const evaluation e = evaluate(env, orig, x, 1e-6);
  EXPECT_TRUE(e.feasible) << e.worst;
  EXPECT_NEAR(e.obj, 1.25, 1e-5);
  EXPECT_NEAR(x[2], 3.5, 1e-5);
}

// An integer column with a finite bound (a singleton with one bound) is
// eliminated through x + y = 1 or x - y = 0 only when the partner's bounds
// keep it within its own: the aggregated model then admits exactly the
// points of the original.
TEST_F(Agg, BoundedIntegersKeepTheirBounds) {
  struct intcase {
    const char *what;
    double lx, ux, ly, uy;
    std::vector<double> a;
    double rhs;
    int eliminated;
  };
  const intcase cases[] = {
      {"x = y, both nonnegative: x goes", 0, I, 0, I, {1, -1}, 0, 1},
      {"x = y, x nonnegative, y free: y goes", 0, I, -I, I, {1, -1}, 0, 1},
      {"x = 1 - y, x nonnegative, y <= 5: y goes", 0, I, -I, 5, {2, 2}, 2, 1},
      {"x = 1 - y, x >= 0, y >= 1: neither bound follows", 0, I, 1, I, {3, 3}, 3, 0},
  };
  for (const intcase &c : cases) {
    SCOPED_TRACE(c.what);
    make(2);
    const int j[4] = {0, 0, 1, 1};
    const char lu[4] = {'L', 'U', 'L', 'U'};
    const double bd[4] = {c.lx, c.ux, c.ly, c.uy};
    ASSERT_EQ(VNTchgbds(env, lp, 4, j, lu, bd), 0);
    const char t[2] = {'I', 'I'};
    ASSERT_EQ(VNTchgctype(env, lp, 2, std::vector<int>{0, 1}.data(), t), 0);
    ASSERT_EQ(VNTchgbds(env, lp, 4, j, lu, bd), 0);
    row({0, 1}, c.a, 'E', c.rhs);
    keep_original();
    ASSERT_EQ(VNTEaggregatevars(env, lp, 0, 2, nullptr), 0);
    EXPECT_EQ(nrows(), 1 - c.eliminated);
    if (c.eliminated) check_equivalence(100);
    VNTfreeprob(env, &orig);
    VNTfreeprob(env, &lp);
  }
}

}  // namespace

namespace {

// Duals of an aggregated LP. Each case is an LP with free columns and, for
// comparison, the same LP with those columns substituted away by hand
// (written in LP format, the eliminated columns kept as columns fixed at 0
// so that the row and column counts match). VNTlpopt on both: the same
// optimum, the same row duals and the same reduced costs of the kept
// columns; the row duals also satisfy the dual constraints of the written
// LP (c_j - a_j'pi = dj) computed here from its rows.
class AggDuals : public ProbEnv {
 protected:
  void TearDown() override {
    for (VNTLPptr *p : {&agg, &hand})
      if (*p) VNTfreeprob(env, p);
    ProbEnv::TearDown();
  }
  VNTLPptr read(const std::string &text) {
    const std::string file = testing::TempDir() + "aggduals_" + std::to_string(::getpid()) + ".lp";
    std::ofstream(file) << text;
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, "duals");
    EXPECT_EQ(st, 0);
    EXPECT_EQ(VNTreadcopyprob(env, p, file.c_str(), nullptr), 0);
    std::remove(file.c_str());
    return p;
  }
  VNTLPptr agg = nullptr, hand = nullptr;
};

TEST_F(AggDuals, DualsEqualThoseOfTheLpSubstitutedByHand) {
  struct row {
    const char *what;
    const char *model;  // the free columns y, z come last
    const char *byhand;
    int begin, end;  // the columns aggregated
  } cases[] = {
      {"one free column through one equality",
       "Minimize\n obj: 2 x1 + 3 x2 + y\nSubject To\n e: x1 - x2 + y = 1\n r1: x1 + x2 + 2 y >= 3\n"
       " r2: x1 + 3 x2 <= 8\nBounds\n 0 <= x1 <= 10\n 0 <= x2 <= 10\n y free\nEnd\n",
       // y = 1 - x1 + x2
       "Minimize\n obj: x1 + 4 x2 + k\nSubject To\n r1: - x1 + 3 x2 >= 1\n r2: x1 + 3 x2 <= 8\n"
       "Bounds\n 0 <= x1 <= 10\n 0 <= x2 <= 10\n y = 0\n k = 1\nEnd\n",
       2, 3},
      {"a maximisation, two free columns through a chain of equalities",
       "Maximize\n obj: 4 x1 + 2 x2 - y + z\nSubject To\n e1: y - x1 - x2 = 0\n e2: z + y - x2 = 2\n"
       " r1: x1 + y + z <= 6\n r2: x2 - z >= -4\nBounds\n 0 <= x1 <= 3\n 0 <= x2 <= 5\n y free\n z free\nEnd\n",
       // y = x1 + x2, z = 2 - x1
       "Maximize\n obj: 2 x1 + x2 + 2 k\nSubject To\n r1: x1 + x2 <= 4\n r2: x1 + x2 >= -2\n"
       "Bounds\n 0 <= x1 <= 3\n 0 <= x2 <= 5\n y = 0\n z = 0\n k = 1\nEnd\n",
       2, 4},
  };
  auto rowname = [&](VNTLPptr p, int i) {
    char buf[64];
    int surplus = 0;
    char *nm = nullptr;
    EXPECT_EQ(VNTgetrowname(env, p, &nm, buf, sizeof buf, &surplus, i, i), 0);
    return std::string(nm ? nm : "");
  };
  for (const row &r : cases) {
    SCOPED_TRACE(r.what);
    for (VNTLPptr *p : {&agg, &hand})
      if (*p) VNTfreeprob(env, p);
    agg = read(r.model);
    hand = read(r.byhand);
    VNTLPptr orig = read(r.model);
    ASSERT_EQ(VNTEaggregatevars(env, agg, r.begin, r.end, nullptr), 0);
    ASSERT_EQ(VNTgetnumrows(env, agg), VNTgetnumrows(env, hand));
    for (VNTLPptr p : {agg, hand, orig}) {
      ASSERT_EQ(VNTlpopt(env, p), 0);
      ASSERT_EQ(VNTgetstat(env, p), VNT_STAT_OPTIMAL);
    }
    double za = 0, zh = 0, zo = 0;
    ASSERT_EQ(VNTgetobjval(env, agg, &za), 0);
    ASSERT_EQ(VNTgetobjval(env, hand, &zh), 0);
    ASSERT_EQ(VNTgetobjval(env, orig, &zo), 0);
    EXPECT_NEAR(za, zh, 1e-9);
    EXPECT_NEAR(za, zo, 1e-9);
    const int m = VNTgetnumrows(env, hand), mo = VNTgetnumrows(env, orig);
    std::vector<double> pa(static_cast<size_t>(m)), ph(static_cast<size_t>(m)), po(static_cast<size_t>(mo));
    ASSERT_EQ(VNTgetpi(env, agg, pa.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTgetpi(env, hand, ph.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTgetpi(env, orig, po.data(), 0, mo - 1), 0);
    for (int i = 0; i < m; ++i) {
      const std::string name = rowname(agg, i);
      SCOPED_TRACE(name);
      EXPECT_EQ(name, rowname(hand, i));
      EXPECT_NEAR(pa[size_t(i)], ph[size_t(i)], 1e-9);
      // A free column substituted away leaves the other rows' duals as they
      // were in the model before.
      int io = -1;
      ASSERT_EQ(VNTgetrowindex(env, orig, name.c_str(), &io), 0);
      EXPECT_NEAR(pa[size_t(i)], po[size_t(io)], 1e-9);
    }
    // The reduced costs of the columns both keep free to move.
    for (const char *col : {"x1", "x2"}) {
      int ja = -1, jh = -1;
      ASSERT_EQ(VNTgetcolindex(env, agg, col, &ja), 0);
      ASSERT_EQ(VNTgetcolindex(env, hand, col, &jh), 0);
      double da = 0, dh = 0;
      ASSERT_EQ(VNTgetdj(env, agg, &da, ja, ja), 0);
      ASSERT_EQ(VNTgetdj(env, hand, &dh, jh, jh), 0);
      EXPECT_NEAR(da, dh, 1e-9) << col;
    }
    VNTfreeprob(env, &orig);
  }
}

}  // namespace
