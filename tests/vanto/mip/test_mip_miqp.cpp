// VNTmipopt on mixed-integer problems with a convex quadratic objective:
// generated MIQPs against the optimum of an enumeration of their integer
// assignments (each continuous QP solved by VNTqpopt), the refusals of a
// Q that is not convex and of the network subproblem method, the
// objective of a MIP start, and Maros-Meszaros QPs with integer columns
// against a branch and bound over VNTqpopt written here.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "binqp_gen.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "mip_testutil.h"
#include "test_data_dir.h"

namespace {

struct Miqp {
  int n = 0;
  std::vector<double> obj, lb, ub;
  std::string ctype;
  std::vector<std::vector<double>> rows;  // dense
  std::string sense;
  std::vector<double> rhs;
  std::vector<double> range;  // per row for sense 'R' (rhs to rhs + range), else empty
  std::vector<std::vector<double>> q;  // dense, symmetric
  int objsen = 1;
  bool separable = false;  // loaded by VNTcopyqpsep (diagonal only)
};

// A convex (for maximisation concave) model: Q = s * (M'M + D) with a few
// rows of M and a diagonal D on some columns, so that Q is often singular
// and leaves columns linear; the first k columns are integer.
Miqp generate(std::mt19937 &g, int objsen, bool separable = false) {
  std::uniform_int_distribution<int> coef(-3, 3), small(-2, 2), pick(0, 3);
  Miqp m;
  m.n = 5 + int(g() % 2);
  m.objsen = objsen;
  const int k = 2 + int(g() % 2);
  for (int j = 0; j < m.n; ++j) {
    m.obj.push_back(double(coef(g)) * 1.5);
    if (j < k) {
      const bool binary = pick(g) == 0;
      m.ctype.push_back(binary ? 'B' : 'I');
      m.lb.push_back(binary ? 0.0 : -1.0);
      m.ub.push_back(binary ? 1.0 : 2.0);
    } else {
      m.ctype.push_back('C');
      m.lb.push_back(pick(g) == 0 ? -4.0 : 0.0);
      m.ub.push_back(6.0);
    }
  }
  const int rows = 2 + int(g() % 2);
  for (int i = 0; i < rows; ++i) {
    std::vector<double> a(size_t(m.n));
    for (double &v : a) v = coef(g);
    m.rows.push_back(a);
    m.sense.push_back("LGE"[i == 2 ? 2 : pick(g) % 2]);
    // x = 0 keeps the inequalities feasible; the equality may cut every
    // integer assignment off (then the model is infeasible).
    const double r = double(pick(g) + 1) * 2.0;
    m.rhs.push_back(m.sense.back() == 'G' ? -r : m.sense.back() == 'E' ? r / 2.0 : r);
  }
  const int mr = 1 + int(g() % 3);
  std::vector<std::vector<double>> M(size_t(mr), std::vector<double>(size_t(m.n)));
  for (auto &r : M)
    for (double &v : r) v = small(g);
  m.q.assign(size_t(m.n), std::vector<double>(size_t(m.n), 0.0));
  for (int i = 0; i < m.n; ++i)
    for (int j = 0; j < m.n; ++j) {
      double s = 0;
      for (int r = 0; r < mr; ++r) s += M[size_t(r)][size_t(i)] * M[size_t(r)][size_t(j)];
      if (i == j && pick(g) == 0) s += 0.5;
      if (separable && i != j) s = 0;
      m.q[size_t(i)][size_t(j)] = objsen * s;
    }
  m.separable = separable;
  return m;
}

// Loads m into lp: rows, columns, Q, and the column types when given.
int load(VNTENVptr env, VNTLPptr lp, const Miqp &m, bool types) {
  std::vector<int> beg, cnt, ind;
  std::vector<double> val;
  for (int j = 0; j < m.n; ++j) {
    beg.push_back(int(ind.size()));
    for (size_t i = 0; i < m.rows.size(); ++i)
      if (m.rows[i][size_t(j)] != 0) ind.push_back(int(i)), val.push_back(m.rows[i][size_t(j)]);
    cnt.push_back(int(ind.size()) - beg.back());
  }
  if (int st = VNTcopylp(env, lp, m.n, int(m.rows.size()), m.objsen, m.obj.data(), m.rhs.data(), m.sense.data(),
                         beg.data(), cnt.data(), ind.data(), val.data(), m.lb.data(), m.ub.data(),
                         m.range.empty() ? nullptr : m.range.data()))
    return st;
  std::vector<int> qb, qc, qi;
  std::vector<double> qv;
  dense_q_columns(m.q, &qb, &qc, &qi, &qv);
  if (m.separable) {
    std::vector<double> diag(size_t(m.n));
    for (int j = 0; j < m.n; ++j) diag[size_t(j)] = m.q[size_t(j)][size_t(j)];
    if (int st = VNTcopyqpsep(env, lp, diag.data())) return st;
  } else if (int st = VNTcopyquad(env, lp, qb.data(), qc.data(), qi.data(), qv.data())) {
    return st;
  }
  return types ? VNTcopyctype(env, lp, m.ctype.data()) : 0;
}

double objective_of(const Miqp &m, const std::vector<double> &x) {
  double z = 0;
  for (int j = 0; j < m.n; ++j) {
    z += m.obj[size_t(j)] * x[size_t(j)];
    for (int i = 0; i < m.n; ++i) z += 0.5 * x[size_t(i)] * m.q[size_t(i)][size_t(j)] * x[size_t(j)];
  }
  return z;
}

class MipMiqp : public MipEnv {
 protected:
  // The optimum over every integer assignment, each continuous QP solved by
  // the QP simplex; false when no assignment is feasible.
  bool enumerate(const Miqp &m, double *best) {
    int st = 0;
    VNTLPptr qp = VNTcreateprob(env, &st, "enum");
    EXPECT_EQ(load(env, qp, m, false), 0);
    std::vector<int> ints;
    for (int j = 0; j < m.n; ++j)
      if (m.ctype[size_t(j)] != 'C') ints.push_back(j);
    std::vector<double> v(ints.size());
    for (size_t k = 0; k < ints.size(); ++k) v[k] = m.lb[size_t(ints[k])];
    bool found = false;
    *best = m.objsen * 1e75;
    for (;;) {
      const std::vector<char> both(ints.size(), 'B');
      EXPECT_EQ(VNTchgbds(env, qp, int(ints.size()), ints.data(), both.data(), v.data()), 0);
      EXPECT_EQ(VNTqpopt(env, qp), 0);
      if (VNTgetstat(env, qp) == VNT_STAT_OPTIMAL) {
        double z = 0;
        EXPECT_EQ(VNTgetobjval(env, qp, &z), 0);
        if (!found || m.objsen * z < m.objsen * *best) *best = z;
        found = true;
      } else {
        EXPECT_EQ(VNTgetstat(env, qp), VNT_STAT_INFEASIBLE);
      }
      size_t k = 0;
      for (; k < ints.size(); ++k) {
        if (v[k] < m.ub[size_t(ints[k])]) {
          v[k] += 1;
          break;
        }
        v[k] = m.lb[size_t(ints[k])];
      }
      if (k == ints.size()) break;
    }
    VNTfreeprob(env, &qp);
    return found;
  }
  // The MIP solution against the model: bounds, integrality, rows, and the
  // objective (linear and quadratic part) against VNTgetobjval.
  void check_solution(const Miqp &m) {
    std::vector<double> x(size_t(m.n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, m.n - 1), 0);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    for (int j = 0; j < m.n; ++j) {
      EXPECT_GE(x[size_t(j)], m.lb[size_t(j)] - 1e-6);
      EXPECT_LE(x[size_t(j)], m.ub[size_t(j)] + 1e-6);
      if (m.ctype[size_t(j)] != 'C') {
        EXPECT_LE(std::fabs(x[size_t(j)] - std::round(x[size_t(j)])), 1e-5);
      }
    }
    for (size_t i = 0; i < m.rows.size(); ++i) {
      double a = 0;
      for (int j = 0; j < m.n; ++j) a += m.rows[i][size_t(j)] * x[size_t(j)];
      const double hi = m.sense[i] == 'R' ? m.rhs[i] + m.range[i] : m.rhs[i];
      if (m.sense[i] != 'G') {
        EXPECT_LE(a, hi + 1e-5);
      }
      if (m.sense[i] != 'L') {
        EXPECT_GE(a, m.rhs[i] - 1e-5);
      }
    }
    EXPECT_NEAR(objective_of(m, x), z, 1e-6 * (1 + std::fabs(z)));
  }
  // One thread, no presolve, no cuts, no heuristics: the search branches
  // on node QPs alone.
  void plain_branching() {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  }
  void make(const Miqp &m) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "miqp");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(load(env, lp, m, true), 0);
  }
};

// Generated MIQPs, minimised and maximised, reach the enumerated optimum
// (or are reported infeasible) with every step of the search and as a
// plain branch and bound that processes nodes.
TEST_F(MipMiqp, SolvesGeneratedModelsToTheEnumeratedOptimum) {
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPAGAP, 0.0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  std::mt19937 g(2026);
  int solved = 0;
  int64_t nodes = 0;
  for (int rep = 0; rep < 16; ++rep) {
    const Miqp m = generate(g, rep % 4 == 3 ? -1 : 1);
    double best = 0;
    const bool feasible = enumerate(m, &best);
    for (const int all : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "model " << rep << (all ? " every step" : " plain"));
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, all), 0);
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, all ? 0 : -1), 0);
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, all ? 0 : -1), 0);
      make(m);
      ASSERT_EQ(VNTmipopt(env, lp), 0) << joined(errors);
      if (!all) nodes += VNTgetnodecnt(env, lp);
      const int stat = VNTgetstat(env, lp);
      if (!feasible) {
        EXPECT_EQ(stat, VNTMIP_INFEASIBLE);
        continue;
      }
      ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, best, 1e-6 * (1 + std::fabs(best)));
      check_solution(m);
      ++solved;
    }
  }
  EXPECT_GT(solved, 16);
  // The plain searches branched: node QPs were solved below the root.
  EXPECT_GT(nodes, 16);
  EXPECT_EQ(errors.size(), 0u) << joined(errors);
}

// Every variable-selection rule, with strong branching on the node QPs
// (rule 3 and the reliability rule 4 run the trials of the dual QP
// simplex), reaches the enumerated optimum; so do separable objectives
// given as a diagonal, and models with a ranged row.
TEST_F(MipMiqp, BranchingRulesAndSeparableObjectives) {
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPAGAP, 0.0), 0);
  plain_branching();
  std::mt19937 g(31);
  int64_t sbits = 0;
  for (int rep = 0; rep < 10; ++rep) {
    Miqp m = generate(g, rep % 5 == 4 ? -1 : 1, rep % 3 == 2);
    if (rep % 4 == 1) {
      // A ranged row: -r <= a x <= r.
      m.range.assign(m.rows.size(), 0.0);
      m.sense[0] = 'R';
      m.range[0] = 2 * std::fabs(m.rhs[0]);
      m.rhs[0] = -std::fabs(m.rhs[0]);
    }
    double best = 0;
    const bool feasible = enumerate(m, &best);
    for (const int rule : {-1, 1, 2, 3, 4}) {
      SCOPED_TRACE(testing::Message() << "model " << rep << " rule " << rule);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_VARSEL, rule), 0);
      make(m);
      ASSERT_EQ(VNTmipopt(env, lp), 0) << joined(errors);
      if (rule == 3 || rule == 4) sbits += lp->mip->state->sbitcnt;
      if (!feasible) {
        EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
        continue;
      }
      ASSERT_TRUE(VNTgetstat(env, lp) == VNTMIP_OPTIMAL || VNTgetstat(env, lp) == VNTMIP_OPTIMAL_TOL);
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, best, 1e-6 * (1 + std::fabs(best)));
      check_solution(m);
    }
  }
  EXPECT_GT(sbits, 0);
  EXPECT_EQ(errors.size(), 0u) << joined(errors);
}

// The ordering and the summary of the factor of Q come from the search's
// own solve of its problem; the strong-branching trials, which re-solve a
// copy of each node, printed them again at every branching.
TEST_F(MipMiqp, FactorOfQIsNotReportedByEveryStrongBranching) {
  plain_branching();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_VARSEL, 3), 0);
  std::mt19937 g(31);
  int branched = 0;
  for (int rep = 0; rep < 6; ++rep) {
    SCOPED_TRACE(rep);
    make(generate(g, 1));
    results.clear();
    ASSERT_EQ(VNTmipopt(env, lp), 0) << joined(errors);
    if (lp->mip->state->sbitcnt > 0) ++branched;
    const std::string log = joined(results);
    for (const char *line : {"Summary statistics for factor of Q:", "Number of nonzeros in lower triangle of Q"}) {
      int count = 0;
      for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
      EXPECT_LE(count, 1) << line;
    }
  }
  EXPECT_GT(branched, 0);
}

// Ranged rows: the search of a MIQP runs on the copy that makes range
// columns plain columns (the root's row structure and probing know no
// ranged rows), and that copy carries Q; its solution mapped back keeps
// the quadratic part of its objective.
TEST_F(MipMiqp, RangedRowsReachTheEnumeratedOptimum) {
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPAGAP, 0.0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  std::mt19937 g(31);
  int solved = 0;
  for (int rep = 0; rep < 60; ++rep) {
    SCOPED_TRACE(rep);
    Miqp m = generate(g, rep % 5 == 4 ? -1 : 1, rep % 3 == 2);
    // -r <= a x <= r.
    m.range.assign(m.rows.size(), 0.0);
    m.sense[0] = 'R';
    m.range[0] = 2 * std::fabs(m.rhs[0]);
    m.rhs[0] = -std::fabs(m.rhs[0]);
    double best = 0;
    const bool feasible = enumerate(m, &best);
    make(m);
    ASSERT_EQ(VNTmipopt(env, lp), 0) << joined(errors);
    if (!feasible) {
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
      continue;
    }
    ASSERT_TRUE(VNTgetstat(env, lp) == VNTMIP_OPTIMAL || VNTgetstat(env, lp) == VNTMIP_OPTIMAL_TOL);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, best, 1e-6 * (1 + std::fabs(best)));
    check_solution(m);
    ++solved;
  }
  EXPECT_GT(solved, 30);
}

// An SOS1 over the continuous columns: the SOS branching (with its strong
// branching under rule 3) reaches the optimum over every choice of the
// member allowed to be nonzero.
TEST_F(MipMiqp, SosSetsReachTheEnumeratedOptimum) {
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPAGAP, 0.0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  std::mt19937 g(77);
  int solved = 0;
  for (int rep = 0; rep < 12; ++rep) {
    const Miqp m = generate(g, rep % 4 == 3 ? -1 : 1, rep % 3 == 1);
    std::vector<int> members;
    for (int j = 0; j < m.n; ++j)
      if (m.ctype[size_t(j)] == 'C') members.push_back(j);
    bool feasible = false;
    double best = 0;
    for (int keep : members) {
      Miqp mm = m;
      for (int j : members)
        if (j != keep) mm.lb[size_t(j)] = mm.ub[size_t(j)] = 0.0;
      double b = 0;
      if (!enumerate(mm, &b)) continue;
      if (!feasible || m.objsen * b < m.objsen * best) best = b;
      feasible = true;
    }
    for (const int rule : {0, 3}) {
      SCOPED_TRACE(testing::Message() << "model " << rep << " rule " << rule);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_VARSEL, rule), 0);
      make(m);
      std::vector<double> w;
      for (size_t k = 0; k < members.size(); ++k) w.push_back(double(k + 1));
      const int beg = 0;
      ASSERT_EQ(VNTaddsos(env, lp, 1, int(members.size()), "1", &beg, members.data(), w.data(), nullptr), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0) << joined(errors);
      if (!feasible) {
        EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
        continue;
      }
      ASSERT_TRUE(VNTgetstat(env, lp) == VNTMIP_OPTIMAL || VNTgetstat(env, lp) == VNTMIP_OPTIMAL_TOL);
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, best, 1e-6 * (1 + std::fabs(best)));
      check_solution(m);
      std::vector<double> x(static_cast<size_t>(m.n));
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, m.n - 1), 0);
      int nonzero = 0;
      for (int j : members) nonzero += std::fabs(x[size_t(j)]) > 1e-6;
      EXPECT_LE(nonzero, 1);
      ++solved;
    }
  }
  EXPECT_GT(solved, 10);
}

// A complete MIP start is evaluated with the quadratic part of its
// objective: the start is an optimum, so whatever the root adds, the
// incumbent of a search stopped at the root (node limit 0) has the value
// c'x + x'Qx/2 of the start (a start valued by its linear part alone would
// stay the incumbent with a value beyond the optimum).
TEST_F(MipMiqp, MipStartObjectiveHoldsTheQuadraticPart) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  std::mt19937 g(11);
  int checked = 0;
  for (int rep = 0; rep < 6; ++rep) {
    SCOPED_TRACE(rep);
    const Miqp m = generate(g, rep % 2 ? -1 : 1, rep == 4);
    make(m);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    if (VNTgetstat(env, lp) != VNTMIP_OPTIMAL && VNTgetstat(env, lp) != VNTMIP_OPTIMAL_TOL) continue;
    std::vector<double> x(static_cast<size_t>(m.n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, m.n - 1), 0);
    for (int j = 0; j < m.n; ++j)
      if (m.ctype[size_t(j)] != 'C') x[size_t(j)] = std::round(x[size_t(j)]);
    make(m);
    std::vector<int> ind(static_cast<size_t>(m.n));
    for (int j = 0; j < m.n; ++j) ind[size_t(j)] = j;
    const int beg = 0, level = VNT_MIPSTART_CHECKFEAS;
    ASSERT_EQ(VNTaddmipstarts(env, lp, 1, m.n, &beg, ind.data(), x.data(), &level, nullptr), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0) << joined(errors);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 9223372036800000000LL), 0);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0) << VNTgetstat(env, lp);
    EXPECT_NEAR(z, objective_of(m, x), 1e-9 * (1 + std::fabs(z)));
    ++checked;
  }
  EXPECT_GT(checked, 2);
}

// A Q that is not convex for the objective sense is refused with the QP
// simplex's message, and so is the network subproblem method.
TEST_F(MipMiqp, RefusesNonConvexQAndNetworkSubproblems) {
  std::mt19937 g(5);
  Miqp m = generate(g, 1);
  m.q[0][0] = -1;  // a negative diagonal: not positive semi-definite
  make(m);
  EXPECT_EQ(VNTmipopt(env, lp), VNTERR_Q_NOT_POS_DEF);
  EXPECT_NE(joined(errors).find("Q in objective is not positive semi-definite"), std::string::npos) << joined(errors);
  errors.clear();
  make(generate(g, 1));
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SUBALG, 3), 0);
  EXPECT_EQ(VNTmipopt(env, lp), VNTERR_NOT_FOR_QP);
  EXPECT_NE(joined(errors).find("MIQP subproblems can not be solved using the hybrid network optimizer."),
            std::string::npos);
}

// Maros-Meszaros QPs whose columns fractional at the QP optimum (at most
// four) are made integer: the MIQP optimum of VNTmipopt, with every step
// and as a plain search, against a depth-first branch and bound over the
// continuous QP solved by VNTqpopt.
class MiqpMarosMeszaros : public MipMiqp {
 protected:
  // The optimum over the integer columns ints of qp (a continuous QP);
  // false when no integer point is feasible or the node budget ran out.
  bool branch_and_bound(VNTLPptr qp, const std::vector<int> &ints, double *best, bool *complete) {
    const int k = int(ints.size());
    std::vector<double> lb0(static_cast<size_t>(k)), ub0(static_cast<size_t>(k));
    for (int t = 0; t < k; ++t) {
      EXPECT_EQ(VNTgetlb(env, qp, &lb0[size_t(t)], ints[size_t(t)], ints[size_t(t)]), 0);
      EXPECT_EQ(VNTgetub(env, qp, &ub0[size_t(t)], ints[size_t(t)], ints[size_t(t)]), 0);
    }
    const double sense = VNTgetobjsen(env, qp);
    const int n = VNTgetnumcols(env, qp);
    std::vector<std::pair<std::vector<double>, std::vector<double>>> stack{{lb0, ub0}};
    bool found = false;
    int nodes = 0;
    *complete = true;
    const std::vector<char> lo(size_t(k), 'L'), up(size_t(k), 'U');
    while (!stack.empty()) {
      if (++nodes > 1000) {
        *complete = false;
        break;
      }
      auto [l, u] = stack.back();
      stack.pop_back();
      EXPECT_EQ(VNTchgbds(env, qp, k, ints.data(), lo.data(), l.data()), 0);
      EXPECT_EQ(VNTchgbds(env, qp, k, ints.data(), up.data(), u.data()), 0);
      EXPECT_EQ(VNTqpopt(env, qp), 0);
      if (VNTgetstat(env, qp) != VNT_STAT_OPTIMAL) continue;
      double z = 0;
      EXPECT_EQ(VNTgetobjval(env, qp, &z), 0);
      if (found && sense * z >= sense * *best - 1e-9 * (1 + std::fabs(*best))) continue;
      std::vector<double> x(static_cast<size_t>(n));
      EXPECT_EQ(VNTgetx(env, qp, x.data(), 0, n - 1), 0);
      int bt = -1;
      double bf = 1e-6;
      for (int t = 0; t < k; ++t) {
        const double v = x[size_t(ints[size_t(t)])], f = std::fabs(v - std::round(v));
        if (f > bf) bf = f, bt = t;
      }
      if (bt < 0) {
        *best = z;
        found = true;
        continue;
      }
      const double v = x[size_t(ints[size_t(bt)])];
      auto dl = l, du = u, ul = l, uu = u;
      du[size_t(bt)] = std::floor(v);
      ul[size_t(bt)] = std::floor(v) + 1;
      stack.push_back({ul, uu});
      stack.push_back({dl, du});
    }
    EXPECT_EQ(VNTchgbds(env, qp, k, ints.data(), lo.data(), lb0.data()), 0);
    EXPECT_EQ(VNTchgbds(env, qp, k, ints.data(), up.data(), ub0.data()), 0);
    return found;
  }
};

TEST_F(MiqpMarosMeszaros, IntegerColumnsAgreeWithBranchAndBound) {
  const std::string dir = vanto_data_dir();
  if (dir.empty() || !std::filesystem::exists(std::filesystem::path(dir) / "qp"))
    GTEST_SKIP() << "QP data set not found (VANTO_DATA_DIR or ../shared/data)";
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPAGAP, 0.0), 0);
  int done = 0;
  for (const char *name : {"hs118", "qafiro", "hs21", "hs35", "hs76", "lotschd", "genhs28", "qadlittl", "qpcblend",
                           "cvxqp1_s", "dualc1", "qsc205", "qshare2b", "tame", "zecevic2", "qptest", "hs268",
                           "qrecipe", "qscagr7", "cvxqp2_s", "cvxqp3_s", "qbore3d", "qshare1b", "dualc2", "primalc2"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path f = std::filesystem::path(dir) / "qp" / (std::string(name) + ".qps");
    if (!std::filesystem::exists(f)) continue;
    int st = 0;
    VNTLPptr qp = VNTcreateprob(env, &st, name);
    ASSERT_EQ(VNTreadcopyprob(env, qp, f.c_str(), nullptr), 0) << joined(errors);
    ASSERT_EQ(VNTqpopt(env, qp), 0);
    ASSERT_EQ(VNTgetstat(env, qp), VNT_STAT_OPTIMAL);
    const int n = VNTgetnumcols(env, qp);
    std::vector<double> x(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, qp, x.data(), 0, n - 1), 0);
    std::vector<int> ints;
    for (int j = 0; j < n && ints.size() < 8; ++j) {
      const double fr = x[size_t(j)] - std::floor(x[size_t(j)]);
      if (fr > 0.05 && fr < 0.95 && std::fabs(x[size_t(j)]) < 1e3) ints.push_back(j);
    }
    if (ints.empty()) {
      VNTfreeprob(env, &qp);
      continue;
    }
    double best = 0;
    bool complete = true;
    const bool feasible = branch_and_bound(qp, ints, &best, &complete);
    if (!complete) {
      VNTfreeprob(env, &qp);
      continue;
    }
    std::string ctype(size_t(n), 'C');
    for (int j : ints) ctype[size_t(j)] = 'I';
    for (const int all : {1, 0}) {
      SCOPED_TRACE(all ? "every step" : "plain");
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, all), 0);
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, all ? 0 : -1), 0);
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, all ? 0 : -1), 0);
      if (lp) VNTfreeprob(env, &lp);
      lp = VNTcreateprob(env, &st, name);
      ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
      ASSERT_EQ(VNTcopyctype(env, lp, ctype.data()), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0) << joined(errors);
      if (!feasible) {
        // Presolve's proof with dual reductions allowed reads as infeasible
        // or unbounded; with primal reductions only it is infeasibility.
        if (all && VNTgetstat(env, lp) == VNTMIP_INForUNBD) {
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 1), 0);
          VNTfreeprob(env, &lp);
          lp = VNTcreateprob(env, &st, name);
          ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
          ASSERT_EQ(VNTcopyctype(env, lp, ctype.data()), 0);
          ASSERT_EQ(VNTmipopt(env, lp), 0) << joined(errors);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 3), 0);
        }
        EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
        continue;
      }
      ASSERT_TRUE(VNTgetstat(env, lp) == VNTMIP_OPTIMAL || VNTgetstat(env, lp) == VNTMIP_OPTIMAL_TOL)
          << VNTgetstat(env, lp);
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, best, 1e-6 * (1 + std::fabs(best)));
      std::vector<double> xm(static_cast<size_t>(n));
      ASSERT_EQ(VNTgetx(env, lp, xm.data(), 0, n - 1), 0);
      for (int j : ints) EXPECT_NEAR(xm[size_t(j)], std::round(xm[size_t(j)]), 1e-5) << j;
    }
    VNTfreeprob(env, &qp);
    ++done;
  }
  if (done == 0) GTEST_SKIP() << "no QP instance with fractional columns";
  EXPECT_EQ(errors.size(), 0u) << joined(errors);
}

}  // namespace
