// The QP simplex iteration log (short lines at display 1, detailed lines at
// display 2) on a 3-column QP, the detailed line's formats, and the final
// check that turns an optimum with infeasibilities beyond EPRHS into 5.
#include <gtest/gtest.h>

#include <string>

#include "base/env.h"
#include "base/param.h"
#include "qp/qp_simplex.h"
#include "qp_kernel_fixture.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// Pins the exact text of the QP simplex log and the status change made by the final feasibility
// check. run_log solves one small QP in a fresh environment and returns what reached the result
// channel, so whole runs can be compared with golden text. The QpLogLine tests run no solve: they
// write the iteration count, objective, phase and pivot columns straight into the kernel's
// records, call one log or check function, and compare the text gathered by append_text or the
// resulting status.
void append_text(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }

// min x1^2 + x2^2 + x3^2 - 2 x1 - 4 x2 - 6 x3  s.t.  x1 + x2 + x3 >= 7,
// x1 <= 0.5, x2, x3 <= 10: optimum (0.5, 2.75, 3.75), objective -12.625.
std::string run_log(int display) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  // The channel holds a pointer to this string, so it has to outlive env, which is closed before
  // the return.
  std::string out;
  VNTaddfuncdest(env, env->resch, &out, append_text);
  VNTsetintparam(env, VNT_PARAM_PREIND, 0);
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, display);
  VNTsetintparam(env, VNT_PARAM_QPMETHOD, 2);
  VNTsetintparam(env, VNT_PARAM_CRAIND, -1);  // the start that ignores the separable minima
  VNTLPptr lp = VNTcreateprob(env, &st, "log");
  const double obj[] = {-2, -4, -6}, rhs[] = {7}, val[] = {1, 1, 1}, lb[] = {0, 0, 0}, ub[] = {0.5, 10, 10};
  const char sense[] = {'G'};
  const int beg[] = {0, 1, 2}, cnt[] = {1, 1, 1}, ind[] = {0, 0, 0};
  VNTcopylp(env, lp, 3, 1, 1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr);
  const int qb[] = {0, 1, 2}, qc[] = {1, 1, 1}, qi[] = {0, 1, 2};
  // The quadratic term counts as half of x'Qx, so a diagonal of 2 gives x^2.
  const double qv[] = {2, 2, 2};
  VNTcopyquad(env, lp, qb, qc, qi, qv);
  // EXPECT rather than ASSERT here, because a fatal assertion needs a function that returns void.
  EXPECT_EQ(VNTqpopt(env, lp), 0);
  double o = 0;
  VNTgetobjval(env, lp, &o);
  EXPECT_NEAR(o, -12.625, 1e-9);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return out;
}

TEST(QpSimplexLog, GoldenLogs) {
  EXPECT_EQ(run_log(0), "");
  EXPECT_EQ(run_log(1),
            "\nIteration log . . .\n"
            "Iteration:     1    Phase I obj   =            -9.750000\n"
            "Iteration:     3    Objective     =           -12.625000\n");
  EXPECT_EQ(run_log(2),
            "\nIteration           Objective            In Variable           Out Variable\n"
            "     1  I           -9.750000                     x3                     x8\n"
            "     2  I          -13.750000                     x2                     x7\n"
            "     3             -12.625000                     x9                     x4\n");
}

class QpLogLine : public QpKernelEnv {
 protected:
  // The base SetUp goes first because the following lines use env.
  void SetUp() override {
    QpKernelEnv::SetUp();
    VNTaddfuncdest(env, env->resch, &out, append_text);
    make_kernel(1, 2);
  }
  std::string out;
};

TEST_F(QpLogLine, DetailedLineFormats) {
  struct line_case {
    const char *name;
    double objective;
    int phase;
    // A leaving column of -1 means no pivot: the entering column moves to its other bound, and
    // entering_status picks the text.
    int entering, leaving, entering_status;
    const char *longname;  // a name for the entering column, or null
    const char *line;
  };
  const line_case cases[] = {
      {"pivot", -3.5, 2, X0, D0, QP_BASIC, nullptr,
       "     7              -3.500000                     x1                     x5\n"},
      {"phase one", 1.25, 1, X0, D0, QP_BASIC, nullptr,
       "     7  I            1.250000                     x1                     x5\n"},
      {"exponent from 1e11", 2e11, 2, X0, D0, QP_BASIC, nullptr,
       "     7           2.000000e+11                     x1                     x5\n"},
      {"below 1e11", 99999999999.0, 2, X0, D0, QP_BASIC, nullptr,
       "     7     99999999999.000000                     x1                     x5\n"},
      {"upper bound", 0, 2, X0, -1, QP_AT_UPPER, nullptr,
       "     7               0.000000                     x1    goes to upper bound\n"},
      {"lower bound", 0, 2, X0, -1, QP_AT_LOWER, nullptr,
       "     7               0.000000                     x1    goes to lower bound\n"},
      {"name cut to 23", 0, 2, X0, D0, QP_BASIC, "abcdefghijklmnopqrstuvwxyz0123",
       "     7               0.000000abcdefghijklmnopqrstuvw                     x5\n"},
  };
  for (const line_case &c : cases) {
    SCOPED_TRACE(c.name);
    // The new name stays on the column for the rest of the test, so this case comes last; earlier
    // ones expect the default x1. The 23 letters kept fill the field and touch the objective.
    if (c.longname) {
      char *names[] = {const_cast<char *>(c.longname)};
      int idx[] = {X0};
      ASSERT_EQ(VNTchgcolname(env, kkt, 1, idx, names), 0);
    }
    // The destination only appends, so old text would spoil the exact comparison.
    out.clear();
    sol->itcnt = 7;
    sol->objval = c.objective;
    s->phase = c.phase;
    kkt->work->entering = c.entering;
    kkt->work->leaving = c.leaving;
    sol->varstat[c.entering] = c.entering_status;
    qp_log_iteration_detail(env, kkt);
    EXPECT_EQ(out, c.line);
  }
}

TEST_F(QpLogLine, ShortLineHeaderOnlyAtTheFirstIteration) {
  sol->itcnt = 1;
  sol->objval = -3;
  qp_log_iteration(env, kkt);
  sol->itcnt = 2;
  // Only the label depends on the phase; the value is still sol->objval.
  s->phase = 1;
  qp_log_iteration(env, kkt);
  EXPECT_EQ(out,
            "\nIteration log . . .\n"
            "Iteration:     1    Objective     =            -3.000000\n"
            "Iteration:     2    Phase I obj   =            -3.000000\n");
}

TEST_F(QpLogLine, UnscaledCheckTurnsOptimalIntoFive) {
  ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
  struct check_case {
    const char *name;
    int col;       // basic column whose value is moved
    double value;  // its new basic value
    int before, after;
  };
  const check_case cases[] = {
      {"feasible stays optimal", X1, 1.0, 1, 1},
      {"primal 2e-6 beyond the upper bound", X1, 10 + 2e-6, 1, 5},
      {"primal 5e-7 is within EPRHS", X1, 10 + 5e-7, 1, 1},
      {"dual: reduced cost of x0 at lower below -EPRHS", D0, -2e-6, 1, 5},
      {"only an optimal status changes", X1, 10 + 2e-6, 2, 2},
  };
  for (const check_case &c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the basic values, so a value moved by one case does not reach the next.
    ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
    // xbasic is indexed by basis position, not by column, hence pos().
    sol->xbasic[pos(c.col)] = c.value;
    kkt->status = c.before;
    qp_check_unscaled_infeasibility(env, kkt);
    EXPECT_EQ(kkt->status, c.after);
  }
  // A fixed primal column: its reduced cost never counts.
  ASSERT_EQ(qp_recompute_basic_solution(env, kkt), 0);
  // Equal bounds leave x0 no room to move, so either sign of its reduced cost is acceptable. The
  // -5 below is far beyond the -2e-6 that gave status 5 above.
  kkt->lpdata->ub[X0] = kkt->lpdata->lb[X0] = 0.0;
  sol->xbasic[pos(D0)] = -5;
  kkt->status = VNT_STAT_OPTIMAL;
  qp_check_unscaled_infeasibility(env, kkt);
  EXPECT_EQ(kkt->status, VNT_STAT_OPTIMAL);
}

}  // namespace
