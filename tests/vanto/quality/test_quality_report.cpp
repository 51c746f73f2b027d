// The quality report (VNTEshowquality) with its listings, the metrics list
// (VNTEgetqualitymetrics) and the performance-variability estimate: exact
// report lines built from the quality queries, the listing format, the
// solution kinds of the metrics, and the estimate's table, parameters and
// statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "prob_test_env.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "qcp/qcp_store.h"
#include "quality/quality_report.h"
#include "test_data_dir.h"
#include "vanto/vanto_params.h"

namespace {

// Matches the channel callback signature: handle is the std::string given at registration. It
// appends without clearing, so a test that attaches a destination itself clears the string first.
void append(void *handle, const char *msg) { *static_cast<std::string *>(handle) += msg; }

// The format must hold exactly one conversion for a double. Text beyond 255 characters would be
// cut by snprintf.
std::string fmt(const char *f, double v) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}
// As fmt, for a format with two double conversions: the unscaled value first, the scaled one
// second.
std::string fmt2(const char *f, double v, double w) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, v, w);
  return buf;
}

// Fixture that solves without presolve and with the simplex display off. Tests load a model into
// lp, optimize, call show, and compare the captured text with text rebuilt from the quality
// queries.
class QualityReport : public ProbLpEnv {
 protected:
  void SetUp() override {
    // The base set-up comes first because the parameter calls below already use env.
    ProbLpEnv::SetUp();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    int st = 0;
    lp = VNTcreateprob(env, &st, "report");
    ASSERT_EQ(st, 0);
  }
  // The report of the current solution: results and log channel text.
  int show(int soln = -1) {
    // Both strings are emptied and the destinations attached just around the report, so output of
    // an earlier solve or report cannot mix in. The checks are EXPECT because ASSERT cannot be
    // used in a function that returns a value. The status goes back to the caller, which lets a
    // test expect an error code.
    results.clear();
    log.clear();
    EXPECT_EQ(VNTaddfuncdest(env, env->resch, &results, append), 0);
    EXPECT_EQ(VNTaddfuncdest(env, env->logch, &log, append), 0);
    const int st = VNTEshowquality(env, lp, soln);
    EXPECT_EQ(VNTdelfuncdest(env, env->resch, &results, append), 0);
    EXPECT_EQ(VNTdelfuncdest(env, env->logch, &log, append), 0);
    return st;
  }
  // A failing query is recorded as a test failure with its id, and v keeps its starting value 0
  // unless the query wrote to it.
  double q(int id) {
    double v = 0;
    EXPECT_EQ(VNTgetdblquality(env, lp, &v, id), 0) << id;
    return v;
  }
  // Returns false just when there is no data directory, which callers turn into a skip. A file
  // that cannot be read is a test failure, yet still returns true.
  bool read_netlib(const char *name) {
    const std::string dir = vanto_data_dir();
    if (dir.empty()) return false;
    const std::string path = (std::filesystem::path(dir) / "netlib" / (std::string(name) + ".mps")).string();
    EXPECT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
    return true;
  }
  // The simplex report as the quality queries give its figures.
  std::string expected_simplex_report() {
    // One scale vector, for rows or for columns, is enough to switch the whole report to the
    // paired "unscaled (scaled)" wording.
    const bool sc = lp->lpdata->rowscale || lp->lpdata->colscale;
    // The comparison with zero is exact. With pinf = 0 and dinf = 1 the text starts with "There
    // are no bound infeasibilities." and goes on with "Maximum reduced-cost infeasibility = 1";
    // the "no infeasibilities" lines come before the maxima.
    const double pinf = q(VNT_MAX_PRIMAL_INFEAS), dinf = q(VNT_MAX_DUAL_INFEAS);
    std::string e;
    if (pinf == 0.0) e += "There are no bound infeasibilities.\n";
    if (dinf == 0.0) e += "There are no reduced-cost infeasibilities.\n";
    // Adds one figure. The scaled query sid is made only when the problem is scaled; otherwise the
    // plain format gets the single value of id.
    auto line = [&](const char *plain, const char *pair, int id, int sid) {
      e += sc ? fmt2(pair, q(id), q(sid)) : fmt(plain, q(id));
    };
    if (pinf != 0.0)
      line("Maximum bound infeasibility        = %g\n", "Max. unscaled (scaled) bound infeas.        = %g (%g)\n",
           VNT_MAX_PRIMAL_INFEAS, VNT_MAX_SCALED_PRIMAL_INFEAS);
    if (dinf != 0.0)
      line("Maximum reduced-cost infeasibility = %g\n", "Max. unscaled (scaled) reduced-cost infeas. = %g (%g)\n",
           VNT_MAX_DUAL_INFEAS, VNT_MAX_SCALED_DUAL_INFEAS);
    line("Maximum Ax-b  residual             = %g\n", "Max. unscaled (scaled) Ax-b resid.          = %g (%g)\n",
         VNT_MAX_PRIMAL_RESIDUAL, VNT_MAX_SCALED_PRIMAL_RESIDUAL);
    line("Maximum c-B'pi residual            = %g\n", "Max. unscaled (scaled) c-B'pi resid.        = %g (%g)\n",
         VNT_MAX_DUAL_RESIDUAL, VNT_MAX_SCALED_DUAL_RESIDUAL);
    line("Maximum |x|                        = %g\n", "Max. unscaled (scaled) |x|                  = %g (%g)\n",
         VNT_MAX_X, VNT_MAX_SCALED_X);
    // The slack line depends on the row senses and not on the slack values: senses "LE" give the
    // line, "EE" leave it out.
    bool ineq = false;
    for (int i = 0; i < lp->lpdata->nrows; ++i) ineq |= lp->lpdata->sense[i] != 'E';
    if (ineq)
      line("Maximum |slack|                    = %g\n", "Max. unscaled (scaled) |slack|              = %g (%g)\n",
           VNT_MAX_SLACK, VNT_MAX_SCALED_SLACK);
    line("Maximum |pi|                       = %g\n", "Max. unscaled (scaled) |pi|                 = %g (%g)\n",
         VNT_MAX_PI, VNT_MAX_SCALED_PI);
    line("Maximum |red-cost|                 = %g\n", "Max. unscaled (scaled) |red-cost|           = %g (%g)\n",
         VNT_MAX_RED_COST, VNT_MAX_SCALED_RED_COST);
    double kappa = 0;
    // Asked directly and not through q, since a failure is allowed here: without a condition
    // number the line is simply left out.
    if (VNTgetdblquality(env, lp, &kappa, VNT_KAPPA) == 0)
      e += fmt(sc ? "Condition number of scaled basis            = %.1e\n" : "Condition number of unscaled basis = %.1e\n",
               kappa);
    return e;
  }
  // Every listing line: a 22-character label, "=", one or two values above
  // the threshold; headers as given. Returns the number of value lines.
  int check_listing(bool scaled) {
    int lines = 0;
    size_t pos = 0;
    while (pos < log.size()) {
      const size_t nl = log.find('\n', pos);
      const std::string l = log.substr(pos, nl - pos);
      pos = nl + 1;
      // Lines with this word are headers. They must match one of the two texts for the current
      // scaling exactly, and they do not count as value lines.
      if (l.find("infeasibilities") != std::string::npos) {
        const bool known = scaled ? (l == "Bound infeasibilities--unscaled (scaled):" ||
                                     l == "Reduced-cost infeasibilities--unscaled (scaled):")
                                  : (l == "Bound infeasibilities:" || l == "Reduced-cost infeasibilities:");
        EXPECT_TRUE(known) << l;
        continue;
      }
      ++lines;
      // Unscaled lines have 22 + 1 + 12 = 35 characters. Scaled ones have 51: three characters
      // between the two 12-wide values and one after the second.
      EXPECT_EQ(l.size(), scaled ? 23u + 12 + 3 + 12 + 1 : 23u + 12) << l;
      EXPECT_EQ(l[22], '=') << l;
      // Only the first, unscaled value is held against the threshold. It must be positive, so the
      // listing has to print magnitudes: a reduced cost of -1 appears as 1.
      EXPECT_GT(std::stod(l.substr(23, 12)), 1e-10) << l;
    }
    return lines;
  }

  // Targets of the two channels: the report's figures arrive in results, the listing of single
  // infeasibilities in log.
  std::string results, log;
};

// min -x - y  s.t.  x + y <= 4 (named), x - y = 1, 0 <= x, y <= 10.
void load_small(VNTENVptr env, VNTLPptr lp, const char *equality_only = nullptr) {
  // The matrix is stored by column: x has 1 in both rows, y has 1 in the first and -1 in the
  // second. A sense string passed by the caller replaces "LE" and needs one character for each of
  // the two rows. A failed ASSERT here leaves only this function, not the calling test.
  double obj[2] = {-1, -1}, rhs[2] = {4, 1}, lb[2] = {0, 0}, ub[2] = {10, 10};
  int beg[2] = {0, 2}, cnt[2] = {2, 2}, ind[4] = {0, 1, 0, 1};
  double val[4] = {1, 1, 1, -1};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 2, VNT_MIN, obj, rhs, equality_only ? equality_only : "LE", beg, cnt, ind, val, lb,
                      ub, nullptr),
            0);
}

TEST_F(QualityReport, OptimalLpPrintsNoInfeasibilityAndNoListing) {
  // With -1 no scale vectors are built, so the report takes its plain wording.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, -1), 0);
  load_small(env, lp);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(show(), 0);
  EXPECT_EQ(results, expected_simplex_report());
  // The expected text is derived from the queries, so it would follow them if they reported an
  // infeasibility. This literal check pins both maxima to exactly zero.
  EXPECT_NE(results.find("There are no bound infeasibilities.\nThere are no reduced-cost infeasibilities.\n"),
            std::string::npos);
  EXPECT_NE(results.find("Condition number of unscaled basis = "), std::string::npos);
  EXPECT_EQ(log, "");
  // Only equality rows: no |slack| line, no slack figures in the metrics.
  load_small(env, lp, "EE");
  // Copying the model again replaces the former one, so it has to be solved anew before the
  // report. Both equalities meet in the same point, x = 2.5 and y = 1.5.
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(show(), 0);
  EXPECT_EQ(results.find("|slack|"), std::string::npos);
  EXPECT_EQ(results, expected_simplex_report());
  double data[26];
  int idata[10];
  ASSERT_EQ(VNTEgetqualitymetrics(env, lp, -1, data, idata), 0);
  // Flag 8 says whether there are slack figures. Without them both slots are 0, and slot 11 does
  // not get the -1 that marks a missing scaled value.
  EXPECT_EQ(idata[8], 0);
  EXPECT_EQ(data[10], 0.0);
  EXPECT_EQ(data[11], 0.0);
}

TEST_F(QualityReport, ListingCutsLongNamesAndLabelsRows) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, -1), 0);
  load_small(env, lp);
  // Thirty characters exceed the 22 of the label field, so the listing must cut the name to
  // "a_column_name_of_thirt".
  char longname[] = "a_column_name_of_thirty_chars_";
  ASSERT_EQ(std::string(longname).size(), 30u);
  char *names[1] = {longname};
  int j0 = 0;
  ASSERT_EQ(VNTchgcolname(env, lp, 1, &j0, names), 0);
  ASSERT_EQ(VNTchgname(env, lp, 'r', 0, "cap"), 0);
  // Stopped before the first iteration from the slack basis (given, so that
  // no crash column is basic): the columns rest at 0 with reduced costs of
  // the wrong sign, the equality row is violated.
  const int cstat[2] = {VNT_AT_LOWER, VNT_AT_LOWER}, rstat[2] = {VNT_BASIC, VNT_BASIC};
  ASSERT_EQ(VNTcopybase(env, lp, cstat, rstat), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 0), 0);
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  // Reaching the iteration limit is no error: the optimizer returns 0 and the status tells that it
  // stopped.
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
  ASSERT_EQ(show(), 0);
  EXPECT_EQ(results, expected_simplex_report());
  EXPECT_GT(check_listing(false), 0);
  EXPECT_NE(log.find("Reduced-cost infeasibilities:\n"), std::string::npos) << log;
  // The cost of -1 is listed by its size. The cut name fills the field, so "=" follows at once,
  // and the 11 characters of 1.00000e+00 get one leading blank.
  EXPECT_NE(log.find("a_column_name_of_thirt=" + fmt("%12.5e\n", 1.0)), std::string::npos) << log;
  // The metrics give the same maxima and flags.
  double data[26];
  int idata[10];
  ASSERT_EQ(VNTEgetqualitymetrics(env, lp, -1, data, idata), 0);
  // Kind 1 is a simplex solution. Flags 3 and 5 are 1 and 0 here, the reverse of the optimal LP in
  // MetricsOfAnUnscaledOptimalLp.
  EXPECT_EQ(idata[0], 1);
  EXPECT_EQ(idata[3], 1);
  EXPECT_EQ(idata[5], 0);
  EXPECT_EQ(data[2], q(VNT_MAX_DUAL_INFEAS));
  // The dual infeasibility is reported in slot 2, but its scaled partner does not exist without
  // scaling, which -1 marks.
  EXPECT_EQ(data[3], -1.0);
}

TEST_F(QualityReport, ListingLabelsRowsBySense) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, -1), 0);
  // min x + y  s.t.  cap: x + y >= 2,  band: x - y in [1, 3],  bal: x + 2y = 3.
  double obj[2] = {1, 1}, rhs[3] = {2, 1, 3}, rng[3] = {0, 2, 0}, lb[2] = {0, 0}, ub[2] = {10, 10};
  // Columns x = (1, 1, 1) and y = (1, -1, 2) over the rows cap, band and bal. For the R row,
  // right-hand side 1 and range 2 give the interval [1, 3].
  int beg[2] = {0, 3}, cnt[2] = {3, 3}, ind[6] = {0, 1, 2, 0, 1, 2};
  double val[6] = {1, 1, 1, 1, -1, 2};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 3, VNT_MIN, obj, rhs, "GRE", beg, cnt, ind, val, lb, ub, rng), 0);
  const char *rows[3] = {"cap", "band", "bal"};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(VNTchgname(env, lp, 'r', i, rows[i]), 0);
  // The dual simplex stopped at its start: dual feasible, both inequality rows violated.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 0), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
  ASSERT_EQ(show(), 0);
  EXPECT_EQ(results, expected_simplex_report());
  EXPECT_EQ(check_listing(false), 2) << log;
  // At x = y = 0 the row cap is short by 2 - 0 = 2 and band by 1 - 0 = 1. The G row is labelled
  // "slack" and the R row "range". The row bal misses its value by 3, more than either, but is not
  // listed.
  EXPECT_EQ(log, "Bound infeasibilities:\n"
                 "slack cap             = 2.00000e+00\n"
                 "range band            = 1.00000e+00\n");
  // The equality row's slack is 0 at the start; its deviation is the
  // residual.
  EXPECT_NE(results.find("Maximum Ax-b  residual             = 3\n"), std::string::npos) << results;
}

TEST_F(QualityReport, MetricsOfAnUnscaledOptimalLp) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, -1), 0);
  load_small(env, lp);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  double data[26];
  int idata[10];
  // The marker 7.0 shows which slots the call writes: a slot that is set to 0 can be told from one
  // that is left alone.
  for (double &d : data) d = 7.0;
  log.clear();
  // The log is captured around the metrics call to show that it returns its figures without
  // printing a listing.
  ASSERT_EQ(VNTaddfuncdest(env, env->logch, &log, append), 0);
  ASSERT_EQ(VNTEgetqualitymetrics(env, lp, -1, data, idata), 0);
  ASSERT_EQ(VNTdelfuncdest(env, env->logch, &log, append), 0);
  EXPECT_EQ(log, "");
  // Kind 1, not scaled, no primal and no dual infeasibility; the remaining flags are all set.
  const std::vector<int> flags = {1, 0, 0, 0, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(std::vector<int>(idata, idata + 10), flags);
  // Without infeasibilities the scaled partners in slots 1 and 3 are 0 too, not -1.
  for (int k : {0, 1, 2, 3}) EXPECT_EQ(data[k], 0.0) << k;
  // These odd slots hold the scaled partners of the figures before them, which an unscaled problem
  // does not have.
  for (int k : {5, 7, 9, 11, 13, 15}) EXPECT_EQ(data[k], -1.0) << k;
  EXPECT_EQ(data[4], q(VNT_MAX_PRIMAL_RESIDUAL));
  EXPECT_EQ(data[6], q(VNT_MAX_DUAL_RESIDUAL));
  EXPECT_EQ(data[8], q(VNT_MAX_X));
  EXPECT_EQ(data[10], q(VNT_MAX_SLACK));
  EXPECT_EQ(data[12], q(VNT_MAX_PI));
  EXPECT_EQ(data[14], q(VNT_MAX_RED_COST));
  EXPECT_EQ(data[16], q(VNT_KAPPA));
  for (int k = 17; k < 24; ++k) EXPECT_EQ(data[k], 0.0) << k;
  EXPECT_EQ(data[24], 7.0);  // written by kind 3 only
}

TEST_F(QualityReport, StatusesWithoutASolution) {
  double data[26];
  int idata[10];
  // No solution.
  load_small(env, lp);
  // The model is loaded but not solved, so the report must fail and leave the results channel
  // empty.
  EXPECT_EQ(show(), VNTERR_NO_SOLN);
  EXPECT_EQ(results, "");
  EXPECT_EQ(VNTEgetqualitymetrics(env, lp, -1, data, idata), VNTERR_NO_SOLN);
  // Handles and arrays.
  EXPECT_EQ(VNTEshowquality(nullptr, lp, -1), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTEgetqualitymetrics(nullptr, lp, -1, data, idata), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTEshowquality(env, nullptr, -1), VNTERR_NO_PROBLEM);
  EXPECT_EQ(VNTEgetqualitymetrics(env, lp, -1, nullptr, idata), VNTERR_NULL_POINTER);
  // A MIP without incumbent: the incumbent asked for is no error; a pool
  // solution cannot be read without a pool.
  char ctype[2] = {'I', 'C'};
  // The column types turn the LP into a MIP, and the same request that failed above now succeeds
  // with a message.
  ASSERT_EQ(VNTcopyctype(env, lp, ctype), 0);
  EXPECT_EQ(show(-1), 0);
  EXPECT_EQ(results, "No incumbent solution exists.\n");
  ASSERT_EQ(VNTEgetqualitymetrics(env, lp, -1, data, idata), 0);
  EXPECT_EQ(idata[0], 4);
  EXPECT_EQ(idata[4], 0);
  // The kind and flag 4 are filled in even when the call fails. The array is reused, so the change
  // of flag 4 from 0 to 1 is what proves that this call wrote it.
  EXPECT_EQ(VNTEgetqualitymetrics(env, lp, 2, data, idata), VNTERR_NO_SOLNPOOL);
  EXPECT_EQ(idata[0], 4);
  EXPECT_EQ(idata[4], 1);
}

// Barrier solutions without crossover, of the small LP (kind 3) and of the
// same LP with the quadratic constraint x^2 + y^2 <= 5 (kind 2): every
// figure against the optimum of the model worked out by hand, x = 2.5,
// y = 1.5, duals -1 and 0 (LP); x = 2, y = 1, the constraint tight (QCP).
TEST_F(QualityReport, BarrierAndQcpSolutionsAreMeasured) {
  // Without crossover the barrier point is not turned into a basic solution, so it is measured as
  // kind 3 and not as the simplex kind 1.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARCROSSALG, -1), 0);
  load_small(env, lp);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double data[26];
  int idata[10];
  ASSERT_EQ(VNTEgetqualitymetrics(env, lp, -1, data, idata), 0);
  EXPECT_EQ(idata[0], 3);
  EXPECT_NEAR(data[0], -4.0, 1e-6);  // primal objective
  EXPECT_NEAR(data[1], -4.0, 1e-6);  // dual objective: 4 * (-1) + 1 * 0
  EXPECT_NEAR(data[2], data[0] - data[1], 1e-12);
  // The total complementarity is the sum of two partial totals, whereas the maximum checked below
  // is the larger of slots 5 and 7.
  EXPECT_NEAR(data[3], data[4] + data[6], 1e-15);
  EXPECT_LT(data[3], 1e-5);
  EXPECT_NEAR(data[9], 2.5, 1e-6);   // max |x|
  EXPECT_LT(data[13], 1e-8);         // max primal residual
  EXPECT_LT(data[15], 1e-8);         // max dual residual
  EXPECT_LT(data[24], 1e-8);
  EXPECT_LT(data[25], 1e-8);
  // The queries give the same figures.
  EXPECT_EQ(q(VNT_PRIMAL_OBJ), data[0]);
  EXPECT_EQ(q(VNT_DUAL_OBJ), data[1]);
  EXPECT_EQ(q(VNT_OBJ_GAP), data[2]);
  EXPECT_EQ(q(VNT_SUM_COMP_SLACK), data[3]);
  EXPECT_EQ(q(VNT_MAX_COMP_SLACK), std::max(data[5], data[7]));
  // The start value -7 lies outside the accepted range, so an index that is never written makes
  // the test fail.
  int idx = -7;
  ASSERT_EQ(VNTgetintquality(env, lp, &idx, VNT_MAX_COMP_SLACK), 0);
  EXPECT_GE(idx, -3);
  EXPECT_LE(idx, 1);
  ASSERT_EQ(show(), 0);
  EXPECT_NE(results.find(fmt("Primal objective                        %17.10e\n", data[0])), std::string::npos)
      << results;
  EXPECT_NE(results.find(fmt("Duality gap                             %12.5e\n", data[2])), std::string::npos)
      << results;
  EXPECT_NE(results.find("Dual normalized error (A'pi+rc=c) (Max)"), std::string::npos) << results;
  // The quadratic constraint cuts the optimum to x = 2, y = 1.
  const int qr[2] = {0, 1}, qc[2] = {0, 1};
  // Two product terms x*x and y*y with coefficient 1 and no linear part. The LP optimum gives
  // 2.5^2 + 1.5^2 = 8.5 > 5, so the constraint cuts it off.
  const double qv[2] = {1, 1};
  ASSERT_EQ(VNTaddqconstr(env, lp, 0, 2, 5.0, 'L', nullptr, nullptr, qr, qc, qv, "ball"), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double x[2];
  ASSERT_EQ(VNTgetx(env, lp, x, 0, 1), 0);
  EXPECT_NEAR(x[0], 2.0, 1e-5);
  EXPECT_NEAR(x[1], 1.0, 1e-5);
  ASSERT_EQ(VNTEgetqualitymetrics(env, lp, -1, data, idata), 0);
  // The kind decides what the slots mean and has to be read first: slot 6 is part of the
  // complementarity total for kind 3, but a quadratic residual here.
  EXPECT_EQ(idata[0], 2);
  EXPECT_NEAR(data[0], -x[0] - x[1], 1e-12);
  EXPECT_LT(data[6], 1e-8);  // quadratic-constraint residual against its slack
  // The slack of the constraint from the model: 5 - x^2 - y^2.
  const double s = 5.0 - x[0] * x[0] - x[1] * x[1];
  // The barrier point may lie slightly on either side of the constraint. The slack figure takes
  // the size of s, while the infeasibility counts only a negative s.
  EXPECT_NEAR(q(VNT_MAX_QCSLACK), std::fabs(s), 1e-9);
  EXPECT_NEAR(q(VNT_MAX_QCSLACK_INFEAS), std::max(0.0, -s), 1e-9);
  EXPECT_EQ(q(VNT_SUM_QCPRIMAL_RESIDUAL), data[5]);
  ASSERT_EQ(VNTgetintquality(env, lp, &idx, VNT_MAX_QCSLACK), 0);
  // A slack of exactly zero gives no constraint to point at, hence -1; otherwise it is constraint
  // 0, the only one.
  EXPECT_EQ(idx, s == 0.0 ? -1 : 0);
  ASSERT_EQ(show(), 0);
  EXPECT_NE(results.find("Primal quad. slack bound error (Total, Max)"), std::string::npos) << results;
  EXPECT_EQ(results.find("Dual objective"), std::string::npos) << results;
}

TEST_F(QualityReport, NetlibReportsScaledAndUnscaled) {
  struct Case {
    const char *name;
    int itlim;
    int scaind;
    bool primal;
  };
  // The large limit leaves room to reach the optimum; the limits 5 and 60 are meant to stop early,
  // so that there are infeasibilities to list. Both optimizers and both scaling settings occur
  // among the early stops.
  const Case cases[] = {{"afiro", 1000000, -1, false}, {"afiro", 1000000, 0, false}, {"afiro", 5, 0, true},
                        {"boeing1", 1000000, 0, false}, {"boeing1", 60, -1, true}, {"boeing1", 60, 0, false}};
  for (const Case &c : cases) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, c.scaind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, c.itlim), 0);
    if (!read_netlib(c.name)) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR): netlib reports skipped";
    const std::string what = std::string(c.name) + " itlim " + std::to_string(c.itlim) + " scaind " +
                             std::to_string(c.scaind) + (c.primal ? " primal" : " dual");
    ASSERT_EQ(c.primal ? VNTprimopt(env, lp) : VNTdualopt(env, lp), 0) << what;
    const bool scaled = lp->lpdata->rowscale || lp->lpdata->colscale;
    EXPECT_EQ(scaled, c.scaind == 0) << what;
    // The stored data are the same after the report.
    const std::vector<double> before(lp->lpdata->matval, lp->lpdata->matval + lp->lpdata->matbeg[lp->lpdata->ncols - 1] +
                                                                lp->lpdata->matcnt[lp->lpdata->ncols - 1]);
    ASSERT_EQ(show(), 0) << what;
    EXPECT_EQ(std::vector<double>(lp->lpdata->matval, lp->lpdata->matval + before.size()), before) << what;
    EXPECT_EQ(results, expected_simplex_report()) << what;
    const int lines = check_listing(scaled);
    // The branch follows the status actually reached, not the limit of the case.
    if (VNTgetstat(env, lp) == VNT_STAT_OPTIMAL) {
      EXPECT_EQ(lines, 0) << what << "\n" << log;
    } else {
      EXPECT_GT(lines, 0) << what;
    }
    double data[26];
    int idata[10];
    ASSERT_EQ(VNTEgetqualitymetrics(env, lp, -1, data, idata), 0) << what;
    EXPECT_EQ(idata[0], 1);
    EXPECT_EQ(idata[1], int(scaled));
    EXPECT_EQ(data[8], q(VNT_MAX_X)) << what;
    EXPECT_EQ(data[9], scaled ? q(VNT_MAX_SCALED_X) : -1.0) << what;
    EXPECT_EQ(data[12], q(VNT_MAX_PI)) << what;
    EXPECT_EQ(data[13], scaled ? q(VNT_MAX_SCALED_PI) : -1.0) << what;
    // The guard is needed: without a primal infeasibility slot 1 is 0 even when unscaled, and the
    // -1 expected below would not match.
    if (idata[2]) {
      EXPECT_EQ(data[0], q(VNT_MAX_PRIMAL_INFEAS)) << what;
      EXPECT_EQ(data[1], scaled ? q(VNT_MAX_SCALED_PRIMAL_INFEAS) : -1.0) << what;
    }
  }
}

TEST(QualityPerfVarSpread, MeanOverValidRuns) {
  struct Case {
    std::vector<double> v;
    double expect;
  };
  // A negative value marks a run without a result and is left out of mean and count. The spread is
  // the root of the mean squared relative deviation: for 1 and 3 both deviations are 1/2 of the
  // mean. The expected values can be represented exactly, which permits EXPECT_EQ.
  const Case cases[] = {
      {{-1.0, 4.0}, 0.0},              // one valid run: no spread (the mean is over valid runs)
      {{1.0, 3.0}, 0.5},               // mean 2: sqrt((0.25 + 0.25) / 2)
      {{0.0, 0.0, -1.0}, 0.0},         // zero mean: 0, not NaN
      {{-1.0, -1.0}, 1e75},            // no valid run
  };
  for (const Case &c : cases) EXPECT_EQ(quality_perf_spread(c.v.data(), int(c.v.size())), c.expect);
}

// Gives the variability tests a suite name of their own with the same set-up.
class QualityPerfVar : public QualityReport {};

TEST_F(QualityPerfVar, TableParametersAndClone) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR): variability runs skipped";
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERFVAR_RUNS, 3), 0);
  // These settings differ from what the fixture chose or are otherwise recognizable, so a
  // parameter that the estimate changes and does not put back is noticed below.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 2), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 300.0), 0);
  for (const char *name : {"afiro", "sc50a"}) {
    ASSERT_TRUE(read_netlib(name));
    const int n = VNTgetnumcols(env, lp);
    std::vector<double> obj0(static_cast<size_t>(n)), obj1(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetobj(env, lp, obj0.data(), 0, n - 1), 0);
    std::vector<std::string> tables;
    // Measure 0 reports times, which differ from call to call, so it runs once. Measure 1 reports
    // iteration counts and runs twice to give two tables to compare.
    for (int measure : {0, 1, 1}) {
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERFVAR_MEASURE, measure), 0);
      results.clear();
      ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, append), 0);
      // A negative start value fails the range check below if the estimate never stores its
      // result.
      double var = -5;
      EXPECT_EQ(quality_perf_variability(env, lp, &var), 0) << name;
      ASSERT_EQ(VNTdelfuncdest(env, env->resch, &results, append), 0);
      EXPECT_GE(var, 0.0);
      EXPECT_LT(var, 1e75);
      // Both column titles are eight characters wide, so the header keeps its alignment for either
      // measure.
      const std::string head = std::string("\n run: ") + (measure ? "   itcnt" : "    time") + "    solution status\n\n";
      EXPECT_EQ(results.substr(0, head.size()), head) << results;
      for (int r = 1; r <= 3; ++r) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "\n%4d: ", r);
        EXPECT_NE(results.find(prefix), std::string::npos) << results;
      }
      EXPECT_NE(results.find("optimal\n"), std::string::npos) << results;
      if (measure) tables.push_back(results);
      // Parameters as before, the problem unchanged and unsolved.
      int v = 0;
      double t = 0;
      EXPECT_EQ(VNTgetintparam(env, VNT_PARAM_SIMDISPLAY, &v), 0);
      EXPECT_EQ(v, 1);
      EXPECT_EQ(VNTgetintparam(env, VNT_PARAM_BARDISPLAY, &v), 0);
      EXPECT_EQ(v, 2);
      EXPECT_EQ(VNTgetdblparam(env, VNT_PARAM_TILIM, &t), 0);
      EXPECT_EQ(t, 300.0);
      ASSERT_EQ(VNTgetobj(env, lp, obj1.data(), 0, n - 1), 0);
      EXPECT_EQ(obj0, obj1);
      // The runs in the table ended optimal, yet the caller's problem must still have status 0: no
      // solution of a run may be left in it.
      EXPECT_EQ(VNTgetstat(env, lp), 0);
      // The front element is read only when the check fails, that is, when the list is not empty.
      EXPECT_TRUE(warnings.empty()) << warnings.front();
    }
    // The iteration table is reproducible.
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0], tables[1]) << name;
  }
}

TEST_F(QualityPerfVar, FailedRunsAndSilentDisplay) {
  load_small(env, lp);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERFVAR_RUNS, 2), 0);
  // Switches the table off, so nothing may reach the results channel even though the runs are made
  // and fail.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERFVAR_DISPLAY, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1), 0);
  // Every run stops at the iteration limit: no valid value.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 0), 0);
  results.clear();
  ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, append), 0);
  double var = 0;
  // The failure is reported twice: by the return code and by the value 1e75, the same that
  // quality_perf_spread gives without a valid run.
  EXPECT_EQ(quality_perf_variability(env, lp, &var), QUALITY_RUN_FAILED);
  ASSERT_EQ(VNTdelfuncdest(env, env->resch, &results, append), 0);
  EXPECT_EQ(var, 1e75);
  EXPECT_EQ(results, "");
  // This must be an ASSERT, because back() on an empty list is undefined.
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("Problem solving test model for performance variability estimator"),
            std::string::npos);
  // The display parameter has to be restored on the failing path as well.
  int v = 0;
  EXPECT_EQ(VNTgetintparam(env, VNT_PARAM_SIMDISPLAY, &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(quality_perf_variability(env, lp, nullptr), VNTERR_NULL_POINTER);
}

}  // namespace
