// The rules of the tuning tool on synthetic figures: the settings rule and
// the test lists, the LP state choice, the MIP rule tree, the schedule's
// levels, score and combination sequence, the report's choice and lines,
// run budgets and progress, summaries and the problem-set flags.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/tune.h"
#include "tune_test_util.h"

namespace {

using tune_test::TuneEnv;

class TuneRules : public TuneEnv {
 protected:
  paramset_ptr set_of(std::initializer_list<std::pair<int, int>> ints, std::initializer_list<std::pair<int, double>> dbls = {}) {
    int st = 0;
    paramset_ptr p = tune_make_set(&st);
    for (auto [n, v] : ints) param_set_add_int(p.get(), n, v);
    for (auto [n, v] : dbls) param_set_add_double(p.get(), n, v);
    return p;
  }
  static std::vector<std::string> names(const tunetestlist &l) { return l.names; }
  static int32_t ival(const tunetestlist &l, int t, int num) {
    int32_t v = -999;
    int64_t lv = -999;
    if (param_set_find_int(l.sets[size_t(t)].get(), num, &v)) return v;
    if (param_set_find_long(l.sets[size_t(t)].get(), num, &lv)) return int32_t(lv);
    return -999;
  }
  static int size(const tunetestlist &l, int t) { return param_set_size(l.sets[size_t(t)].get()); }
};

TEST_F(TuneRules, LpAndQpMethodLists) {
  tuneprobset narrow;
  tuneprobentry e;
  e.cols = 1000, e.rows = 500;
  tune_probset_record(&narrow, e);
  int method = 0;
  {
    tunetestlist l;
    ASSERT_EQ(tune_lp_method_tests(env, &narrow, nullptr, nullptr, &method, &l), 0);
    EXPECT_EQ(method, -1);
    EXPECT_EQ(names(l), (std::vector<std::string>{"dual", "primal", "barrier", "network"}));
    EXPECT_EQ(size(l, 0), 0);
    EXPECT_EQ(ival(l, 1, VNT_PARAM_LPMETHOD), 1);
    EXPECT_EQ(ival(l, 2, VNT_PARAM_LPMETHOD), 4);
    EXPECT_EQ(ival(l, 3, VNT_PARAM_LPMETHOD), 3);
  }
  {
    // Sifting only for wide sets: mean columns/(rows+1) above 10 and mean columns above 100000.
    tuneprobset wide;
    e.cols = 200000, e.rows = 100;
    tune_probset_record(&wide, e);
    tunetestlist l;
    ASSERT_EQ(tune_lp_method_tests(env, &wide, nullptr, nullptr, &method, &l), 0);
    EXPECT_EQ(names(l), (std::vector<std::string>{"dual", "primal", "barrier", "sifting", "network"}));
    EXPECT_EQ(ival(l, 3, VNT_PARAM_LPMETHOD), 5);
  }
  {
    paramset_ptr fixed = set_of({{VNT_PARAM_LPMETHOD, 2}});
    tunetestlist l;
    ASSERT_EQ(tune_lp_method_tests(env, &narrow, nullptr, fixed.get(), &method, &l), 0);
    EXPECT_EQ(method, 2);
    EXPECT_EQ(names(l), std::vector<std::string>{"defaults"});
    EXPECT_TRUE(param_set_contains(l.fixed.get(), VNT_PARAM_LPMETHOD));
  }
  {
    tunetestlist l;
    ASSERT_EQ(tune_qp_tests(env, &narrow, nullptr, nullptr, &method, &l), 0);
    EXPECT_EQ(names(l), (std::vector<std::string>{"barrier", "dual", "primal"}));
    EXPECT_EQ(ival(l, 1, VNT_PARAM_QPMETHOD), 2);
    EXPECT_EQ(ival(l, 2, VNT_PARAM_QPMETHOD), 1);
    paramset_ptr fixed = set_of({{VNT_PARAM_QPMETHOD, 4}});
    tunetestlist q;
    ASSERT_EQ(tune_qp_tests(env, &narrow, nullptr, fixed.get(), &method, &q), 0);
    EXPECT_EQ(method, 4);
    EXPECT_EQ(names(q), std::vector<std::string>{"defaults"});
  }
  {
    tunetestlist l;
    ASSERT_EQ(tune_testlist_add(&l, nullptr, "a_test_name_that_is_longer_than_31_characters"), 0);
    EXPECT_EQ(l.names[0], "a_test_name_that_is_longer_than");
    EXPECT_EQ(l.names[0].size(), 31u);
  }
}

TEST_F(TuneRules, PricingTestsFollowTheSettingsRule) {
  struct row {
    int state;
    int fixednum;  // 0 none
    std::vector<std::string> names;
  };
  const std::vector<row> rows = {
      {2, 0, {"dual_steep1", "dual_steep2", "dual_devex", "simplex_perturb"}},
      {1, 0, {"primal_devex", "primal_partial", "primal_steep", "simplex_perturb"}},
      {2, VNT_PARAM_DPRIIND, {"simplex_perturb"}},
      // Each primal test still holds the method, so all are built (and are alike).
      {1, VNT_PARAM_PPRIIND, {"primal_devex", "primal_partial", "primal_steep", "simplex_perturb"}},
      {1, VNT_PARAM_PERIND, {"primal_devex", "primal_partial", "primal_steep", "simplex_perturb"}},
      {2, VNT_PARAM_PERIND, {"dual_steep1", "dual_steep2", "dual_devex"}},
      {3, 0, {}},
      {-1, 0, {}},
  };
  for (const row &r : rows) {
    tunetestlist l;
    paramset_ptr fixed = r.fixednum ? set_of({{r.fixednum, 1}}) : nullptr;
    ASSERT_EQ(tune_testlist_set_fixed(&l, fixed.get()), 0);
    int added = -1;
    ASSERT_EQ(tune_lp_pricing_tests(env, &l, r.state, &added), 0);
    EXPECT_EQ(names(l), r.names) << r.state << " " << r.fixednum;
    EXPECT_EQ(added, int(r.names.size()));
    for (int t = 0; t < l.count(); ++t) {
      if (r.fixednum) {
        EXPECT_FALSE(param_set_contains(l.sets[size_t(t)].get(), r.fixednum));
      }
      if (r.state == 1) {
        EXPECT_EQ(ival(l, t, VNT_PARAM_LPMETHOD), 1);
      }
    }
  }
  tunetestlist l;
  int added = 0;
  ASSERT_EQ(tune_lp_pricing_tests(env, &l, 2, &added), 0);
  EXPECT_EQ(ival(l, 0, VNT_PARAM_DPRIIND), 2);
  EXPECT_EQ(ival(l, 1, VNT_PARAM_DPRIIND), 3);
  EXPECT_EQ(ival(l, 2, VNT_PARAM_DPRIIND), 5);
  EXPECT_EQ(ival(l, 3, VNT_PARAM_PERIND), 1);
  EXPECT_EQ(size(l, 3), 1);
}

// A store of ntests tests on nprobs problems.
struct store {
  tunetestlist list;
  tuneprobset probs;
  tuneresults res;
  store(int ntests, int nprobs) {
    for (int t = 0; t < ntests; ++t) tune_testlist_add(&list, nullptr, ("t" + std::to_string(t)).c_str());
    for (int p = 0; p < nprobs; ++p) tune_probset_record(&probs, tuneprobentry{});
    res.probs = &probs;
    res.tests = &list;
    res.recs.assign(size_t(ntests), std::vector<tuneresult>(size_t(nprobs)));
  }
  void run(int t, int p, double time, int stat = VNT_STAT_OPTIMAL, int method = VNT_ALG_DUAL) {
    tuneresult r;
    r.time = time;
    r.status = stat;
    r.method = method;
    res.store(t, p, r);
  }
};

TEST_F(TuneRules, LpStateFromTheMethodRuns) {
  struct row {
    std::vector<double> times;  // per test on one problem; < 0 means unfinished, NAN no record
    int state;
  };
  const std::vector<row> rows = {
      {{1.0, 2.0, 1.0, 1.0}, 2},   // dual faster; others not 1.5 x faster
      {{2.0, 1.0, 1.0, 1.0}, 1},   // primal faster
      {{2.0, 2.0, 1.5, 3.0}, 2},   // a tie goes to dual; barrier not 1.5 x faster
      {{1.0, 2.0, 0.6, 5.0}, -1},  // barrier more than 1.5 x faster than dual
      {{1.0, 2.0, 0.7, 5.0}, 2},
      {{-1.0, 2.0, 5.0, 5.0}, 1},  // dual unfinished
      {{-1.0, -1.0, 9.0, 5.0}, -1},  // another method finishes where both simplex did not
      {{NAN, 1.0, 1.0, 1.0}, 0},   // no dual record: no pricing and no report
  };
  for (const row &r : rows) {
    store s(4, 1);
    for (int t = 0; t < 4; ++t)
      if (!std::isnan(r.times[size_t(t)]))
        s.run(t, 0, std::fabs(r.times[size_t(t)]), r.times[size_t(t)] < 0 ? VNT_STAT_ABORT_TIME_LIM : VNT_STAT_OPTIMAL);
    EXPECT_EQ(tune_lp_state(&s.res, 4), r.state) << r.times[0] << " " << r.times[1] << " " << r.times[2];
  }
}

tunesummary summary(double nodes, double finishedtime, double rootlptime = 0.0) {
  tunesummary S;
  S.count = 1;
  S.nodes = nodes;
  S.finishedtime = finishedtime;
  S.rootlptime = rootlptime;
  S.columns = 100;
  S.rows = 50;
  return S;
}

TEST_F(TuneRules, MipRuleTree) {
  auto build = [&](const tunesummary &S, bool miqcp, bool *schedule, bool *stop, const paramset *fixed = nullptr) {
    tunetestlist l;
    tune_testlist_set_fixed(&l, fixed);
    tune_testlist_add(&l, nullptr, "defaults");
    EXPECT_EQ(tune_mip_rule_tests(env, &l, S, 10000.0, miqcp, schedule, stop), 0);
    return l;
  };
  bool sch = false, stop = false;
  // Hard default runs go to the schedule; just below either bound they do not.
  build(summary(2000, 1.0), false, &sch, &stop);
  EXPECT_TRUE(sch);
  tunetestlist a = build(summary(1999, 0.5), false, &sch, &stop);
  EXPECT_FALSE(sch);
  EXPECT_GT(a.count(), 1);
  build(summary(2000, 0.5), false, &sch, &stop);
  EXPECT_FALSE(sch);
  // An unfinished default run counts the per-test limit as its time.
  tunesummary u = summary(5000, 0.0);
  u.unfinished = 1.0;
  build(u, false, &sch, &stop);
  EXPECT_TRUE(sch);

  // The root LP dominates: start algorithms; a MIQCP set stops.
  tunetestlist r = build(summary(50, 1.0, 0.9), false, &sch, &stop);
  EXPECT_EQ(names(r), (std::vector<std::string>{"defaults", "primal_for_root", "barrier_for_root"}));
  EXPECT_EQ(ival(r, 1, VNT_PARAM_STARTALG), 1);
  EXPECT_EQ(ival(r, 2, VNT_PARAM_STARTALG), 4);
  tunesummary wide = summary(50, 1.0, 0.9);
  wide.columns = 50 * wide.rows + 1;
  r = build(wide, false, &sch, &stop);
  EXPECT_EQ(names(r), (std::vector<std::string>{"defaults", "primal_for_root", "barrier_for_root", "barrier_for_root"}));
  EXPECT_EQ(ival(r, 3, VNT_PARAM_STARTALG), 5);
  wide.columns = 50 * wide.rows;  // exactly 50 x rows: no sifting start
  EXPECT_EQ(build(wide, false, &sch, &stop).count(), 3);
  build(summary(50, 1.0, 0.9), true, &sch, &stop);
  EXPECT_TRUE(stop);

  // Ten or more nodes: easy, node LP, one cut test, one heuristic test.
  tunesummary m = summary(400, 2.0, 0.1);
  m.rootpasses = 4;
  m.iterations = 1e7;
  m.cutgain = 0.01;
  m.treegain = 0.1;  // tree gains more than 3 x the cuts
  m.incumbents = 3;
  tunetestlist t = build(m, false, &sch, &stop);
  EXPECT_EQ(names(t), (std::vector<std::string>{"defaults", "easy", "node_lp_solve", "less_cuts", "less_node_heuristics"}));
  EXPECT_EQ(ival(t, 1, VNT_PARAM_CUTPASS), 1);
  EXPECT_EQ(ival(t, 1, VNT_PARAM_HEURFREQ), 50);
  EXPECT_EQ(ival(t, 1, VNT_PARAM_VARSEL), 4);
  EXPECT_EQ(ival(t, 2, VNT_PARAM_STARTALG), 1);
  EXPECT_EQ(ival(t, 2, VNT_PARAM_SUBALG), 1);
  EXPECT_EQ(ival(t, 3, VNT_PARAM_CUTPASS), -1);
  struct cutrow {
    double cutgain, treegain, nodes, incumbents;
    const char *cut;
    const char *heur;
  };
  const std::vector<cutrow> rows = {
      {0.6, 0.1, 400, 300, "aggressive_cuts", "more_heuristic"},
      {0.2, 0.1, 400, 1, "more_cut_probe", "no_node_heuristic"},
      {0.2, 0.1, 200, 30, "more_gomory", "branch_dir"},
      {0.0, 0.00001, 200, 3, nullptr, "aggressive_heuristic"},
  };
  for (const cutrow &c : rows) {
    tunesummary s = summary(c.nodes, 2.0, 0.1);
    s.cutgain = c.cutgain, s.treegain = c.treegain, s.incumbents = c.incumbents;
    tunetestlist l = build(s, true, &sch, &stop);  // MIQCP: no node LP test
    std::vector<std::string> want = {"defaults", "easy"};
    if (c.cut) want.push_back(c.cut);
    want.push_back(c.heur);
    EXPECT_EQ(names(l), want) << c.cut << " " << c.heur;
  }
  tunesummary ag = summary(400, 2.0, 0.1);
  ag.cutgain = 0.6, ag.treegain = 0.1;
  tunetestlist agl = build(ag, true, &sch, &stop);
  EXPECT_EQ(size(agl, 2), 11);
  EXPECT_EQ(ival(agl, 2, VNT_PARAM_MCFCUTS), 2);
  EXPECT_EQ(size(agl, 1), 2);  // no root passes: no CUTPASS in "easy"

  // Fewer than ten nodes.
  tunesummary few = summary(5, 2.0, 0.1);
  few.rootpasses = 3;
  few.cutgain = 0.1;
  tunetestlist fl = build(few, false, &sch, &stop);
  EXPECT_EQ(names(fl), (std::vector<std::string>{"defaults", "no_cuts", "less_cuts", "no_Gomory_cuts", "no_heuristic"}));
  EXPECT_EQ(ival(fl, 1, VNT_PARAM_CUTPASS), -1);
  EXPECT_EQ(ival(fl, 1, VNT_PARAM_VARSEL), 4);
  EXPECT_EQ(ival(fl, 2, VNT_PARAM_CUTPASS), 1);
  EXPECT_EQ(ival(fl, 3, VNT_PARAM_FRACCUTS), -1);
  EXPECT_EQ(ival(fl, 4, VNT_PARAM_HEURFREQ), -1);
  tunesummary none = summary(0, 2.0, 0.1);  // no gains at all: the node LP test, no cut tests
  tunetestlist nl = build(none, false, &sch, &stop);
  EXPECT_EQ(names(nl), (std::vector<std::string>{"defaults", "node_lp_solve", "no_heuristic"}));
  EXPECT_EQ(size(nl, 2), 1);
  // Every setting fixed: only "defaults" stays.
  paramset_ptr fixed = set_of({{VNT_PARAM_CUTPASS, 0}, {VNT_PARAM_VARSEL, 0}, {VNT_PARAM_FRACCUTS, 0},
                               {VNT_PARAM_HEURFREQ, 0}, {VNT_PARAM_STARTALG, 0}, {VNT_PARAM_SUBALG, 0}});
  EXPECT_EQ(names(build(few, false, &sch, &stop, fixed.get())), std::vector<std::string>{"defaults"});
}

TEST_F(TuneRules, ScheduleLevelsScoreAndCombinations) {
  int keep[4] = {3, 2, 2, 2}, d[4] = {0, 0, 0, 0};
  std::vector<std::vector<int>> seq;
  while (tune_next_combination(keep, d) == 0) seq.push_back({d[0], d[1], d[2], d[3]});
  EXPECT_EQ(seq, (std::vector<std::vector<int>>{{1, 1, 0, 0}, {2, 1, 0, 0}, {0, 0, 1, 1}, {1, 0, 1, 1},
                                                {2, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}}));
  int keep2[4] = {2, 1, 1, 1}, d2[4] = {0, 0, 0, 0};
  EXPECT_EQ(tune_next_combination(keep2, d2), 1);

  tunesummary s;
  s.unfinished = 0.5, s.finishedtime = 2.0, s.totalgain = 1.0, s.gap = 0.1, s.nodes = 100;
  EXPECT_DOUBLE_EQ(tune_score(s, 4.0, 0.2), 100 * (0.5 + 0.5) + 5.0 + 0.5 + 1.0 / 200);
  EXPECT_DOUBLE_EQ(tune_score(s, 4.0, 0.1), 100 * (0.5 + 0.5) + 5.0 + 1.5 + 1.0 / 200);

  struct lv {
    double cutgain, treegain, incumbents, nodes;
    int d;
    int lo, hi;
  };
  const std::vector<lv> rows = {
      {0.6, 0.1, 0, 0, 0, 3, 9}, {0.2, 0.1, 0, 0, 0, 2, 7},   {0.1, 0.2, 0, 0, 0, 1, 6},
      {0, 0, 5, 100, 1, 1, 3},   {0, 0, 60, 100, 1, 3, 6},    {0, 0, 20, 100, 1, 2, 3},
      {0.2, 0.1, 20, 1000, 1, 2, 7},  // few incumbents for many nodes: the cut range
      {0, 0, 0, 0, 2, 1, 4},     {0.001, 0.02, 0, 0, 3, 1, 2}, {0.1, 0.02, 0, 0, 3, 1, 1},
  };
  for (const lv &r : rows) {
    tunesummary S;
    S.cutgain = r.cutgain, S.treegain = r.treegain, S.incumbents = r.incumbents, S.nodes = r.nodes;
    int lo = 0, hi = 0;
    tune_dimension_levels(S, r.d, &lo, &hi);
    EXPECT_EQ(lo, r.lo) << r.d;
    EXPECT_EQ(hi, r.hi) << r.d;
  }
  // Families: levels in range add their settings, others nothing.
  int st = 0;
  paramset_ptr p = tune_make_set(&st);
  ASSERT_EQ(tune_cut_family(env, nullptr, p.get(), 9), 0);
  EXPECT_EQ(param_set_size(p.get()), 10);
  param_set_clear(p.get());
  ASSERT_EQ(tune_cut_family(env, nullptr, p.get(), 10), 0);
  ASSERT_EQ(tune_heur_family(env, nullptr, p.get(), 0), 0);
  EXPECT_EQ(param_set_size(p.get()), 0);
  ASSERT_EQ(tune_heur_family(env, nullptr, p.get(), 2), 0);
  EXPECT_EQ(param_set_size(p.get()), 3);
  param_set_clear(p.get());
  paramset_ptr fixed = set_of({{VNT_PARAM_PROBE, 0}});
  ASSERT_EQ(tune_probe_family(env, fixed.get(), p.get(), 4), 0);
  EXPECT_EQ(param_set_size(p.get()), 1);  // only the node presolve setting
}

TEST_F(TuneRules, ReportMeasuresAndLines) {
  // Measure 1: nobody beats the default test by more than 0.5 %: default chosen.
  {
    store s(3, 2);
    for (int p = 0; p < 2; ++p) {
      s.run(0, p, 1.0);
      s.run(1, p, 0.999);
      s.run(2, p, 2.0);
    }
    paramset_ptr result;
    ASSERT_EQ(tune_report(env, &s.res, 2, 1, 0, &result), 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(param_set_size(result.get()), 0);
    EXPECT_EQ(out, "\nDefault test: Time =    2.00 sec.\nBest test: 't0'  Time =    2.00 sec.\n\n");
  }
  // Measure 1: a test twice as fast on both problems; an unfinished run counts 0.1.
  {
    store s(3, 2);
    for (int p = 0; p < 2; ++p) {
      s.run(0, p, 1.0);
      s.run(1, p, 0.5);
    }
    s.run(2, 0, 0.01);
    s.run(2, 1, 5.0, VNT_STAT_ABORT_TIME_LIM);
    int best = -2;
    EXPECT_EQ(tune_choose(&s.res, 2, 1, 0, &best), 0);
    EXPECT_EQ(best, 1);
  }
  // Runs faster than 0.05 s count as 0.05 s.
  {
    store s(2, 1);
    s.run(0, 0, 0.04);
    s.run(1, 0, 0.001);
    int best = -2;
    tune_choose(&s.res, 1, 1, 0, &best);
    EXPECT_EQ(best, 0);
    tune_choose(&s.res, 1, 2, 0, &best);
    EXPECT_EQ(best, -1);
  }
  // Measure 2: no test beats the default's worst time by 0.5 %: no choice, nothing printed.
  {
    store s(2, 2);
    s.run(0, 0, 1.0), s.run(0, 1, 3.0);
    s.run(1, 0, 0.2), s.run(1, 1, 2.995);
    out.clear();
    paramset_ptr result;
    ASSERT_EQ(tune_report(env, &s.res, 2, 2, 0, &result), 0);
    EXPECT_FALSE(result);
    EXPECT_TRUE(out.empty());
    s.run(1, 1, 2.9);
    int best = -2;
    tune_choose(&s.res, 2, 2, 0, &best);
    EXPECT_EQ(best, 1);
  }
  // Measure 2 with unfinished runs everywhere: the fewest unfinished records.
  {
    store s(3, 2);
    s.run(0, 0, 9, VNT_STAT_ABORT_IT_LIM), s.run(0, 1, 9, VNT_STAT_ABORT_IT_LIM);
    s.run(1, 0, 9, VNT_STAT_ABORT_IT_LIM), s.run(1, 1, 1.0);
    s.run(2, 0, 9, VNT_STAT_ABORT_IT_LIM), s.run(2, 1, 9, VNT_STAT_ABORT_IT_LIM);
    int best = -2;
    tune_choose(&s.res, 2, 2, 0, &best);
    EXPECT_EQ(best, 1);
    out.clear();
    paramset_ptr result;
    ASSERT_EQ(tune_report(env, &s.res, 2, 2, 0, &result), 0);
    EXPECT_EQ(out, "\nDefault test: Time >=   18.00 sec.\nBest test: 't1'  Time >=   10.00 sec.\n\n");
  }
  // Every run at its time limit: goal 0 decides on gaps, goal 1 stays with times.
  {
    store s(2, 1);
    tuneresult r;
    r.status = VNTMIP_TIME_LIM_FEAS, r.method = VNT_ALG_MIP, r.time = 1.0, r.gap = 0.5;
    s.res.store(0, 0, r);
    r.time = 1.2, r.gap = 0.1;
    s.res.store(1, 0, r);
    int best = -2;
    tune_choose(&s.res, 1, 1, 0, &best);
    EXPECT_EQ(best, 1);
    tune_choose(&s.res, 1, 1, 1, &best);
    EXPECT_EQ(best, 0);
    tune_choose(&s.res, 1, 2, 0, &best);
    EXPECT_EQ(best, 1);  // worst gaps 0.5 vs 0.1: a gap below 10 % can win
  }
  // An LP record forces goal 0 whatever the goal asks.
  {
    store s(2, 1);
    s.run(0, 0, 1.0);
    s.run(1, 0, 0.2);
    int best = -2;
    tune_choose(&s.res, 1, 1, 3, &best);
    EXPECT_EQ(best, 1);
  }
}

TEST_F(TuneRules, QualityGoalsUseTheBestValueAsReference) {
  // Objectives (x sense) -100 and -90: the reference is -100 (no clamp at
  // 1e-10), so the test reaching -100 wins by objective.
  store s(3, 1);
  auto mip = [&](int t, double obj, double bound, double gap) {
    tuneresult r;
    r.status = VNTMIP_TIME_LIM_FEAS, r.method = VNT_ALG_MIP, r.time = 1, r.objective = obj, r.bound = bound;
    r.gap = gap;
    s.res.store(t, 0, r);
  };
  mip(0, -90, -120, 0.3);
  mip(1, -100, -130, 0.3);
  mip(2, -95, -110, 0.15);
  int best = -2;
  tune_choose_average(&s.res, 1, 3, &best);
  EXPECT_EQ(best, 1);
  tune_choose_worst(&s.res, 1, 3, &best);
  EXPECT_EQ(best, 1);
  // Bounds (x sense): the largest, -110, is best; a test without a bound never wins.
  tune_choose_average(&s.res, 1, 4, &best);
  EXPECT_EQ(best, 2);
  mip(1, -100, -1e75, 0.3);
  tune_choose_worst(&s.res, 1, 4, &best);
  EXPECT_EQ(best, 2);
  tune_choose_average(&s.res, 1, 2, &best);
  EXPECT_EQ(best, 2);
}

TEST_F(TuneRules, RunBudgetsAndProgress) {
  struct row {
    int P, measure;
    double remaining, best, best0, acc;
    double limit;
    bool skip;
  };
  const std::vector<row> rows = {
      {1, 1, 1e75, 20.0, 1e75, 0, 22.0, false},   // 1.1 x the best run so far
      {1, 1, 10.0, 20.0, 1e75, 0, 10.0, false},   // less overall time left
      {1, 1, 1e75, 0.05, 1e75, 0, 100.0, false},  // very short bests do not cap
      {2, 1, 1e75, 1e75, 10.0, 4.0, 6.6, false},  // what is left of the best total
      {2, 1, 1e75, 1e75, 10.0, 10.0, 0, true},
      {2, 1, 1e75, 1e75, 10.0, 9.95, 100.0, false},
      {2, 2, 1e75, 1e75, 10.0, 4.0, 11.0, false},
      {2, 2, 1e75, 1e75, 10.0, 10.0, 0, true},
  };
  for (const row &r : rows) {
    bool skip = false;
    const double lim = tune_run_limit(r.P, r.measure, 100.0, r.remaining, r.best, r.best0, r.acc, &skip);
    EXPECT_EQ(skip, r.skip);
    if (!r.skip) {
      EXPECT_DOUBLE_EQ(lim, r.limit);
    }
  }
  tuneprogressin in;
  in.mode = -3;
  EXPECT_EQ(tune_progress_value(in), 0.0);
  // One problem, 4 tests, the best run 1 s, 2 s spent at test 2 of batch mode -1.
  in.mode = -1, in.nprobs = 1, in.ntests = 4, in.test = 2, in.elapsed = 2.0, in.tilim = 1e75, in.tunetilim = 100;
  in.havebest = true, in.best = 1.0, in.a1 = 4;
  EXPECT_NEAR(tune_progress_value(in), 100.0 * 2.0001 / (2.0001 + 2.2), 1e-9);
  in.havebest = false;
  EXPECT_NEAR(tune_progress_value(in), 100.0 * 2.0001 / (2.0001 + 200.0), 1e-9);
  in.tilim = 3.0;  // at most the overall time left
  EXPECT_NEAR(tune_progress_value(in), 100.0 * 2.0001 / (2.0001 + 1.0), 1e-9);
  std::vector<double> acc = {5.0, 2.0, 12.0};
  EXPECT_DOUBLE_EQ(tune_remaining_estimate(1, 0, 3, acc, 10.0), 1.1 * 5 + 1.1 * 8);
  EXPECT_DOUBLE_EQ(tune_remaining_estimate(2, 0, 3, acc, 10.0), 2 * 11.0);
}

TEST_F(TuneRules, SummariesBestMeasureAndFlags) {
  store s(2, 3);
  tuneresult mip;
  mip.status = VNTMIP_OPTIMAL, mip.time = 2.0, mip.extraruns = 0, mip.nodes = 10, mip.rootlpbound = 1.0;
  mip.cutbound = 2.0, mip.bound = 4.0, mip.iterations = 30;
  s.res.store(0, 0, mip);
  mip.status = VNTMIP_TIME_LIM_FEAS, mip.time = 9.0, mip.nodes = 30;
  s.res.store(0, 1, mip);
  tuneresult lp;  // no MIP figures: adds to the times and iterations only
  lp.status = VNT_STAT_OPTIMAL, lp.time = 1.0, lp.iterations = 60, lp.nodes = 1000;
  s.res.store(0, 2, lp);
  tunesummary S;
  tune_summarize(&s.res, 0, &S);
  EXPECT_EQ(S.count, 3);
  EXPECT_DOUBLE_EQ(S.unfinished, 1.0 / 3);
  EXPECT_DOUBLE_EQ(S.finishedtime, 1.0);
  EXPECT_DOUBLE_EQ(S.nodes, 40.0 / 3);
  EXPECT_DOUBLE_EQ(S.iterations, 40.0);
  EXPECT_DOUBLE_EQ(S.cutgain, 2 * 0.5 / 3);
  EXPECT_DOUBLE_EQ(S.treegain, 2 * 1.0 / 3);
  EXPECT_DOUBLE_EQ(S.totalgain, 2 * 1.5 / 3);
  tune_summarize(&s.res, 1, &S);
  EXPECT_EQ(S.count, 0);
  EXPECT_EQ(tune_best_measure(&s.res, 2, 3, 1), 1e75);  // test 0 did not finish everything
  s.res.store(0, 1, lp);
  EXPECT_DOUBLE_EQ(tune_best_measure(&s.res, 1, 3, 1), 4.0);
  EXPECT_DOUBLE_EQ(tune_best_measure(&s.res, 1, 3, 2), 2.0);
  // Stores grow on a test or problem index beyond their slots.
  s.res.store(5, 7, lp);
  EXPECT_TRUE(s.res.at(5, 7));
  EXPECT_TRUE(s.res.at(0, 0));
  EXPECT_FALSE(s.res.at(4, 7));

  tuneprobset empty;
  EXPECT_EQ(empty.allmip + empty.allqcp + empty.allqp, 3);
  EXPECT_EQ(empty.anynonlp, 0);
  tuneprobset mixed;
  tuneprobentry a, b;
  b.ismip = 1;
  tune_probset_record(&mixed, a);
  tune_probset_record(&mixed, b);
  EXPECT_EQ(mixed.allmip, 0);
  EXPECT_EQ(mixed.anynonlp, 1);
  tuneprobset qps;
  a.hasq = 1;
  tune_probset_record(&qps, a);
  tune_probset_record(&qps, a);
  EXPECT_EQ(qps.allqp, 1);
  EXPECT_EQ(qps.allqcp, 0);
  EXPECT_EQ(qps.anynonlp, 1);
}

}  // namespace
