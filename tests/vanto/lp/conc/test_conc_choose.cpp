// The automatic LP method (lpopt_choose_method) on a table of cases: the
// parameter, the concurrent rule (threads, memory emphasis, size 2999 and
// 3000 with range columns counted), the degenerate unit equations ahead of
// it, an advanced basis that is primal
// feasible or not (a QP's basis is not examined), the large working LP of a
// MIP search; and VNTlpopt with method 0 running the method chosen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "conc_testutil.h"
#include "lp/lpopt_conc.h"
#include "problem/prob_lp.h"

namespace {

using conc_test::conc_env;
using conc_test::max_threads;

// rows x cols: column j has a 1 in row j mod rows; rows 'L' with rhs 1
// ('G' when infeasible_slacks, so the slack basis violates them), the first
// `ranges` rows ranged.
VNTLPptr sized_lp(VNTENVptr env, int rows, int cols, int ranges = 0, bool infeasible_slacks = false) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "sized");
  if (!lp) return nullptr;
  std::vector<double> rhs(size_t(rows), 1.0), rng(size_t(rows), 0.0);
  std::vector<char> sense(size_t(rows), infeasible_slacks ? 'G' : 'L');
  for (int i = 0; i < ranges; ++i) {
    sense[size_t(i)] = 'R';
    rng[size_t(i)] = 2.0;
  }
  EXPECT_EQ(VNTnewrows(env, lp, rows, rhs.data(), sense.data(), rng.data(), nullptr), 0);
  std::vector<double> obj(size_t(cols), 1.0), val(size_t(cols), 1.0), lb(size_t(cols), 0.0),
      ub(size_t(cols), VNT_INFBOUND);
  std::vector<int> beg(static_cast<size_t>(cols)), ind(static_cast<size_t>(cols));
  for (int j = 0; j < cols; ++j) {
    beg[size_t(j)] = j;
    ind[size_t(j)] = rows ? j % rows : 0;
  }
  EXPECT_EQ(VNTaddcols(env, lp, cols, rows ? cols : 0, obj.data(), beg.data(), ind.data(), val.data(), lb.data(),
                       ub.data(), nullptr),
            0);
  return lp;
}

struct choose_case {
  const char *name;
  int rows, cols, ranges;
  int threads, mememph, lpmethod, allow;
  int expect;
};

TEST(ConcChoose, MethodTable) {
  const bool two = max_threads() >= 2;
  const choose_case cases[] = {
      {"2999 x 2999, two threads", 2999, 2999, 0, 2, 0, 0, 1, 2},
      {"3000 rows, two threads", 3000, 2999, 0, 2, 0, 0, 1, 6},
      {"3000 columns, two threads", 2999, 3000, 0, 2, 0, 0, 1, 6},
      {"2999 columns and a range column", 2999, 2999, 1, 2, 0, 0, 1, 6},
      {"3000 rows, memory emphasis", 3000, 3000, 0, 2, 1, 0, 1, 2},
      {"3000 rows, one thread", 3000, 3000, 0, 1, 0, 0, 1, 2},
      {"3000 rows, concurrent not allowed", 3000, 3000, 0, 2, 0, 0, 0, 2},
      {"method 6 allowed", 10, 10, 0, 1, 0, 6, 1, 6},
      {"method 6 not allowed is automatic", 10, 10, 0, 1, 0, 6, 0, 2},
      {"method 6 not allowed, large, two threads", 3000, 3000, 0, 2, 0, 6, 0, 2},
      {"method 1", 3000, 3000, 0, 2, 0, 1, 1, 1},
      {"method 4", 10, 10, 0, 1, 0, 4, 1, 4},
      {"method 5", 10, 10, 0, 1, 0, 5, 0, 5},
  };
  for (const choose_case &c : cases) {
    if (c.threads > 1 && !two) continue;
    SCOPED_TRACE(c.name);
    conc_env e;
    VNTLPptr lp = sized_lp(e.env, c.rows, c.cols, c.ranges);
    ASSERT_NE(lp, nullptr);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, c.threads), 0);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_MEMORYEMPHASIS, c.mememph), 0);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_LPMETHOD, c.lpmethod), 0);
    int m = -1;
    EXPECT_EQ(lpopt_choose_method(e.env, lp, c.allow, &m), 0);
    EXPECT_EQ(m, c.expect);
    VNTfreeprob(e.env, &lp);
  }
  conc_env e;
  int m = -1;
  EXPECT_EQ(lpopt_choose_method(e.env, nullptr, 1, &m), VNTERR_NO_PROBLEM);
}

// rows equations, 4 x rows columns of four entries +1 each (column j in
// rows j, j + 1, j + 2 and j + 3 mod rows), cost 1; the first rhs_nonzero
// right-hand sides 1, the rest 0. With sense_first set the first row takes
// that sense instead.
VNTLPptr unit_equations_lp(VNTENVptr env, int rows, int rhs_nonzero, char sense_first = 'E') {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "unit");
  if (!lp) return nullptr;
  std::vector<double> rhs(size_t(rows), 0.0);
  for (int i = 0; i < rhs_nonzero; ++i) rhs[size_t(i)] = 1.0;
  std::vector<char> sense(size_t(rows), 'E');
  sense[0] = sense_first;
  EXPECT_EQ(VNTnewrows(env, lp, rows, rhs.data(), sense.data(), nullptr, nullptr), 0);
  const int cols = 4 * rows;
  std::vector<double> obj(size_t(cols), 1.0), val(size_t(4 * cols), 1.0), lb(size_t(cols), 0.0),
      ub(size_t(cols), VNT_INFBOUND);
  std::vector<int> beg(static_cast<size_t>(cols)), ind(static_cast<size_t>(4 * cols));
  for (int j = 0; j < cols; ++j) {
    beg[size_t(j)] = 4 * j;
    for (int k = 0; k < 4; ++k) ind[size_t(4 * j + k)] = (j + k) % rows;
  }
  EXPECT_EQ(VNTaddcols(env, lp, cols, 4 * cols, obj.data(), beg.data(), ind.data(), val.data(), lb.data(), ub.data(),
                       nullptr),
            0);
  return lp;
}

// Equations with unit coefficients and almost every right-hand side 0 go
// to the barrier with crossover on every thread count, ahead of the
// concurrent rule for a large LP; without the degeneracy (an inequality,
// or 3 % of the right-hand sides nonzero) the concurrent rule takes the
// large LP on two threads again.
TEST(ConcChoose, DegenerateUnitEquationsGoToTheBarrierOnEveryThreadCount) {
  struct unit_case {
    const char *name;
    int rhs_nonzero;
    char sense_first;
    int threads, expect;
  };
  const unit_case cases[] = {
      {"degenerate, one thread", 60, 'E', 1, 4},
      {"degenerate, two threads", 60, 'E', 2, 4},
      {"degenerate, four threads", 60, 'E', 4, 4},
      {"an inequality, two threads", 60, 'L', 2, 6},
      {"3 % nonzero right-hand sides, two threads", 90, 'E', 2, 6},
  };
  for (const unit_case &c : cases) {
    if (c.threads > max_threads()) continue;
    SCOPED_TRACE(c.name);
    conc_env e;
    VNTLPptr lp = unit_equations_lp(e.env, 3000, c.rhs_nonzero, c.sense_first);
    ASSERT_NE(lp, nullptr);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, c.threads), 0);
    int m = -1;
    EXPECT_EQ(lpopt_choose_method(e.env, lp, 1, &m), 0);
    EXPECT_EQ(m, c.expect);
    VNTfreeprob(e.env, &lp);
  }
}

TEST(ConcChoose, AdvancedBasisPrimalFeasibleOrNot) {
  struct basis_case {
    const char *name;
    bool infeasible_slacks, qp;
    int advind, expect;
  };
  const basis_case cases[] = {
      {"feasible slack basis: primal", false, false, 1, 1},
      {"infeasible slack basis: dual", true, false, 1, 2},
      {"no advanced start: dual", false, false, 0, 2},
      {"QP: the basis is not examined", false, true, 1, 2},
  };
  for (const basis_case &c : cases) {
    SCOPED_TRACE(c.name);
    conc_env e;
    VNTLPptr lp = sized_lp(e.env, 5, 8, 0, c.infeasible_slacks);
    ASSERT_NE(lp, nullptr);
    if (c.qp) {
      std::vector<double> q(8, 1.0);
      ASSERT_EQ(VNTcopyqpsep(e.env, lp, q.data()), 0);
    }
    std::vector<int> cstat(8, VNT_AT_LOWER), rstat(5, VNT_BASIC);
    ASSERT_EQ(VNTcopybase(e.env, lp, cstat.data(), rstat.data()), 0);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_ADVIND, c.advind), 0);
    int m = -1;
    EXPECT_EQ(lpopt_choose_method(e.env, lp, 1, &m), 0);
    EXPECT_EQ(m, c.expect);
    VNTfreeprob(e.env, &lp);
  }
}

TEST(ConcChoose, LargeMipWorkingLp) {
  conc_env e;
  const int n = 200000;
  VNTLPptr lp = sized_lp(e.env, n, n);
  ASSERT_NE(lp, nullptr);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, 1), 0);
  auto choose = [&] {
    int m = -1;
    EXPECT_EQ(lpopt_choose_method(e.env, lp, 1, &m), 0);
    return m;
  };
  std::vector<int> all(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) all[size_t(j)] = j;
  std::vector<double> zero(size_t(n), 0.0);
  ASSERT_EQ(VNTchgobj(e.env, lp, n, all.data(), zero.data()), 0);
  EXPECT_EQ(choose(), 2) << "not the working LP of a MIP search";
  auto *link = static_cast<nodelinkrec *>(mem_calloc(1, sizeof(nodelinkrec)));
  ASSERT_NE(link, nullptr);
  link->ncols = n;
  link->marker = -1;
  lp->nodelink = link;
  EXPECT_EQ(choose(), 1) << "every column costs nothing";
  // A fixed column may cost something.
  const int j0 = 17;
  const char lu[] = {'B'};
  const double one[] = {1.0}, big[] = {5.0};
  ASSERT_EQ(VNTchgbds(e.env, lp, 1, &j0, lu, one), 0);
  ASSERT_EQ(VNTchgobj(e.env, lp, 1, &j0, big), 0);
  EXPECT_EQ(choose(), 1) << "a fixed column with a cost";
  // A free column with cost 1e-9 ends the scan with dual.
  const int j1 = 123;
  const char both[] = {'L', 'U'};
  const int ids[] = {j1, j1};
  const double free_bd[] = {-VNT_INFBOUND, VNT_INFBOUND}, tiny[] = {1e-9};
  ASSERT_EQ(VNTchgbds(e.env, lp, 2, ids, both, free_bd), 0);
  ASSERT_EQ(VNTchgobj(e.env, lp, 1, &j1, tiny), 0);
  EXPECT_EQ(choose(), 2);
  VNTfreeprob(e.env, &lp);
}

// VNTlpopt with method 0 runs what the choice says: the primal simplex from
// a feasible advanced basis, the dual otherwise, and the concurrent
// optimizer for a large problem with two threads.
TEST(ConcChoose, LpoptMethodZeroFollowsTheChoice) {
  {
    conc_env e;
    VNTLPptr lp = conc_test::transport_lp(e.env, 6, 9);
    ASSERT_NE(lp, nullptr);
    ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTlpopt(e.env, lp), 0);
    EXPECT_EQ(VNTgetmethod(e.env, lp), VNT_ALG_DUAL);
    EXPECT_NE(e.results.find("Dual objective"), std::string::npos) << e.results;
    // Its optimal basis is primal feasible: a restart is primal.
    ASSERT_EQ(VNTlpopt(e.env, lp), 0);
    EXPECT_EQ(VNTgetmethod(e.env, lp), VNT_ALG_PRIMAL);
    EXPECT_EQ(VNTgetitcnt(e.env, lp), 0);
    VNTfreeprob(e.env, &lp);
  }
  if (max_threads() < 2) return;
  conc_env e;
  VNTLPptr lp = conc_test::transport_lp(e.env, 50, 60);
  ASSERT_NE(lp, nullptr);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, 2), 0);
  ASSERT_EQ(VNTlpopt(e.env, lp), 0);
  EXPECT_NE(e.results.find("Parallel mode: deterministic, using up to 2 threads for concurrent optimization.\n"),
            std::string::npos)
      << e.results;
  EXPECT_NE(e.results.find(" solved model.\n"), std::string::npos) << e.results;
  EXPECT_EQ(VNTgetstat(e.env, lp), VNT_STAT_OPTIMAL);
  VNTfreeprob(e.env, &lp);
}

}  // namespace

namespace {

// Re-solves after right-hand-side changes: the automatic choice examines
// the old basis (its feasibility check must not leave the old values
// looking valid) and every re-solve ends at a fresh dual simplex's optimum.
TEST(ConcChoose, ResolvesAfterRhsChangesMatchAFreshSolve) {
  conc_env e;
  VNTLPptr lp = conc_test::transport_lp(e.env, 5, 7);
  ASSERT_NE(lp, nullptr);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTlpopt(e.env, lp), 0);
  int primal_runs = 0;
  uint32_t r = 12345;
  for (int round = 1; round <= 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    r = r * 1664525u + 1013904223u;
    const int row = int(r % 12);
    double rhs = 0;
    ASSERT_EQ(VNTgetrhs(e.env, lp, &rhs, row, row), 0);
    const double v = std::max(0.0, rhs + double(int((r >> 8) % 21) - 10));
    ASSERT_EQ(VNTchgrhs(e.env, lp, 1, &row, &v), 0);
    int m = -1;
    ASSERT_EQ(lpopt_choose_method(e.env, lp, 1, &m), 0);
    ASSERT_EQ(VNTlpopt(e.env, lp), 0);
    if (VNTgetmethod(e.env, lp) == VNT_ALG_PRIMAL) ++primal_runs;
    int st = 0;
    VNTLPptr fresh = VNTcloneprob(e.env, lp, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTdualopt(e.env, fresh), 0);
    EXPECT_EQ(VNTgetstat(e.env, lp), VNTgetstat(e.env, fresh));
    double a = 0, b = 0;
    if (VNTgetstat(e.env, fresh) == VNT_STAT_OPTIMAL) {
      EXPECT_EQ(VNTgetobjval(e.env, lp, &a), 0);
      EXPECT_EQ(VNTgetobjval(e.env, fresh, &b), 0);
      EXPECT_NEAR(a, b, 1e-7 * std::max(1.0, std::fabs(b)));
    }
    VNTfreeprob(e.env, &fresh);
  }
  EXPECT_GT(primal_runs, 0) << "no re-solve started from a primal feasible basis";
  VNTfreeprob(e.env, &lp);
}

}  // namespace
