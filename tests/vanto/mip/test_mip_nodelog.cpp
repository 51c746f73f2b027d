// The node log: golden files of whole logs at each display level and print
// interval (time fields masked), the print order of worker reports, and the
// incumbent files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "cuts/cut_types.h"
#include "files/rw_xml.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_node.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "regex_testutil.h"
#include "test_data_dir.h"

namespace {

std::string golden_path(const std::string &name) {
  return std::string(VANTO_SOURCE_DIR) + "/tests/vanto/mip/nodelog/" + name + ".txt";
}

std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Elapsed times vary from run to run.
std::string masked(const std::string &log) {
  return test_regex("= +[0-9]+\\.[0-9]+ sec\\.").replace(log, "= T sec.");
}

// One step of a scripted search.
struct Step {
  char what;  // 'N' node, 'I' integral node, 'H' heuristic solution, 'X' infeasible node, 'C' cuts, 'T' ticks
  double value;  // objective, cut count or ticks
  double bound;
  int arg;       // integer infeasibilities, or the cut type
};

class MipNodeLog : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    ASSERT_EQ(VNTaddfuncdest(env, env->logch, &results, collect), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  }
  void TearDown() override { MipEnv::TearDown(); }

  // A problem of n columns with long names, its MIP data and solver state.
  void start(int n, int sense = 1) {
    make(n);
    for (int j = 0; j < n; ++j) {
      std::string name = j == 1 ? "a_column_with_a_long_name" : "x" + std::to_string(j);
      ASSERT_EQ(VNTchgname(env, lp, 'c', j, name.c_str()), 0);
    }
    ASSERT_EQ(VNTchgobjsen(env, lp, sense), 0);
    int st = 0;
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
    ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    state = lp->mip->state;
    log = static_cast<nodeloghandle *>(state->nodelog);
    ASSERT_NE(log, nullptr);
    // The best bound the display-1 lines show: known when minimising, none
    // (all nodes done) when maximising.
    mip_bestbound_fill(state->bestbd, sense > 0 ? 1.5 : 1e75);
    ctx = mipsearchctx{};
    ctx.mipdisplay = int(env->mip->MIPDISPLAY);
    ctx.mipinterval = env->mip->MIPDISPLAY == 5 ? 1 : env->mip->MIPINTERVAL;
  }

  // A new incumbent of objective z in the store: x = (z, 1, 2, ...).
  void store_incumbent(double z) {
    std::vector<double> x(size_t(lp->lpdata->ncols));
    for (size_t j = 0; j < x.size(); ++j) x[j] = j == 0 ? z : double(j);
    mipoffer o{};
    o.obj = z;
    o.x = x.data();
    o.nodenum = -1;
    int accepted = 0;
    ASSERT_EQ(mip_incumbent_offer(state->incumbent, env, o, &accepted), 0);
    ASSERT_EQ(accepted, 1);
    best = z;
  }

  int run(const std::vector<Step> &steps) {
    int32_t cuts[MIP_NODELOG_CUTTYPES] = {};
    for (const Step &s : steps) {
      int st = 0;
      mipnode node{};
      node.branchcol = number % 3 == 1 ? 1 : -1;
      node.kind = number % 3 == 1 ? 'u' : number % 3 == 2 ? 'a' : 'q';
      node.depth = number / 2;
      node.incserial = number > 0 ? (number - 1) / 2 : -1;
      node.seqnum = number;
      ctx.current_node = &node;
      switch (s.what) {
        case 'C':
          // Cuts of the next node report.
          cuts[s.arg] += int32_t(s.value);
          continue;
        case 'T':
          detclock_charge(env_clock(env), uint64_t(s.value));
          continue;
        case 'H':
          store_incumbent(s.value);
          st = mip_nodelog_solution_line(env, log, state, &ctx, lp, nullptr, s.value, open, iters, 1);
          break;
        case 'I':
          store_incumbent(s.value);
          st = mip_nodelog_report(env, log, state, lp, &ctx, &node, s.value, s.bound, best, node.kind, 0, 1,
                                  nullptr, open, iters, 0, 1, 0, 1);
          ++number;
          break;
        default:
          if (figures) {
            // The entry as a report fills it, with the given tree and pool
            // figures in place of the state's.
            nodelogentry e;
            mip_nodelog_entry_fill(env, &e, lp, &ctx, &node, node.kind, s.what == 'X' ? 1e75 : s.value,
                                   s.what == 'X' ? 1 : 0, s.arg, 0, 0, 1);
            e.figures = *figures;
            st = mip_nodelog_submit_entry(env, log, state, lp, &ctx, &e, s.bound, best, best < 1e75, cuts, open, iters);
          } else {
            st = mip_nodelog_report(env, log, state, lp, &ctx, &node, s.what == 'X' ? 1e75 : s.value, s.bound, best,
                                    node.kind, s.what == 'X' ? 1 : 0, best < 1e75, cuts, open, iters, s.arg, 0, 0, 1);
          }
          std::fill(cuts, cuts + MIP_NODELOG_CUTTYPES, 0);
          ++number;
          break;
      }
      if (st) return st;
      open = number + number / 3;
      iters += 7;
    }
    return 0;
  }

  void expect_golden(const std::string &name) {
    const std::string got = masked(joined(results));
    if (std::getenv("VANTO_UPDATE_GOLDEN")) {
      std::ofstream(golden_path(name)) << got;
    }
    EXPECT_EQ(got, read_file(golden_path(name))) << "golden file " << name;
  }

  mipstate *state = nullptr;
  nodeloghandle *log = nullptr;
  mipsearchctx ctx{};
  // Tree and pool figures the node reports of run() carry instead of the
  // state's (null: the state's own).
  const miptreefigures *figures = nullptr;
  double best = 1e75;
  int64_t number = 0, open = 0, iters = 0;
};

// A search of 24 nodes: root with pending cuts, a first integral node whose
// gap is beyond 999.99%, a heuristic solution, cut types, infeasible nodes.
std::vector<Step> search_steps(double scale = 1) {
  std::vector<Step> s = {{'C', 3, 0, 3}, {'C', 2, 0, 0}, {'N', 1.5, -100, 4}, {'N', 1.75, -100, 3},
                         {'I', 10, -100, 0}, {'N', 2.25, 1.5, 2}, {'C', 4, 0, 5}, {'N', 2.5, 1.5, 2},
                         {'H', 8, 0, 0}, {'X', 0, 1.75, 0}};
  for (int k = 0; k < 16; ++k) s.push_back({'N', 3 + 0.125 * k, 2 + 0.0625 * k, k % 5});
  s.push_back({'I', 3, 2.75, 0});
  s.push_back({'N', 3.5, 2.75, 1});
  for (Step &st : s) {
    if (st.what != 'C' && st.what != 'T') {
      st.value *= scale;
      st.bound *= scale;
    }
  }
  return s;
}

TEST_F(MipNodeLog, GoldenLogs) {
  // The cut-type names come with the cut-type table; naming it links it in.
  ASSERT_STREQ(cutname[5], "MIRcuts");
  // With SIMDISPLAY on, node LP logs run between the lines and every line
  // gets its header.
  struct Case {
    const char *name;
    int display, interval, mipsearch, sense, simdisplay;
    double scale = 1;
    int64_t iterations = 0;
  };
  const std::vector<Case> cases = {
      {"display1", 1, 1, 0, 1, 0},
      {"display1_max", 1, 1, 0, -1, 0},
      {"display2_interval1", 2, 1, 0, 1, 0},
      {"display2_interval5", 2, 5, 0, 1, 0},
      {"display3_interval1", 3, 1, 0, 1, 0},
      {"display4_mipsearch1", 4, 1, 1, 1, 0},
      {"display2_max_simdisplay", 2, 3, 0, -1, 1},
      {"display2_large_values", 2, 1, 0, 1, 0, 1e7, 99999900},
  };
  for (const Case &c : cases) {
    results.clear();
    number = open = 0;
    iters = c.iterations;
    best = 1e75;
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, c.display), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPINTERVAL, c.interval), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPSEARCH, c.mipsearch), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, c.simdisplay), 0);
    start(3, c.sense);
    ASSERT_EQ(run(search_steps(c.scale)), 0) << c.name;
    expect_golden(c.name);
  }
}

TEST_F(MipNodeLog, DefaultIntervalFollowsTicks) {
  // Interval 0: the root line, then lines 250e6 ticks apart for the first
  // ten printed lines, then 1e9 ticks apart; new incumbents always print.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPINTERVAL, 0), 0);
  start(3);
  ASSERT_EQ(env_clock(env)->shift, 0);
  std::vector<Step> steps;
  for (int k = 0; k < 60; ++k) {
    steps.push_back({'T', 1e8, 0, 0});
    steps.push_back({'N', 1 + 0.5 * k, 0.5, 1});
    if (k == 40) steps.push_back({'I', 100, 0.5, 0});
  }
  ASSERT_EQ(run(steps), 0);
  expect_golden("display2_ticks");
}

TEST_F(MipNodeLog, DisplayZeroPrintsNothing) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
  start(3);
  ASSERT_EQ(run(search_steps()), 0);
  EXPECT_EQ(joined(results), "");
}

TEST_F(MipNodeLog, StatusLinesShowTreeAndPool) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPINTERVAL, 1), 0);
  start(3);
  struct Case {
    double memory, file, stored;
    int64_t pool;
    const char *lines;
  };
  static std::vector<Case> cases = {
      {1048576, 0, 0, -1, "Elapsed real time = T sec. (tree size =  1.00 MB)\n"},
      {0, 2097152, 1048576, 7,
       "Elapsed real time = T sec. (tree size =  2.00 MB, solutions = 7)\nNodefile size =  2.00 MB (1.00 MB after "
       "compression)\n"},
      {0, 3145728, 3145728, 123456, "Elapsed real time = T sec. (tree size =  3.00 MB, solutions = 1.2e+05)\n"
                                    "Nodefile size =  3.00 MB\n"},
  };
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CLOCKTYPE, 2), 0);
  for (size_t current = 0; current < cases.size(); ++current) {
    const Case &c = cases[current];
    const miptreefigures f{c.memory, c.file, c.stored, 0, c.pool};
    figures = &f;
    results.clear();
    // The status lines follow printed lines 1, 11, 21: ten lines per case.
    std::vector<Step> steps(10, Step{'N', 1, 0.5, 0});
    ASSERT_EQ(run(steps), 0);
    const std::string got = masked(joined(results));
    EXPECT_NE(got.find(cases[current].lines), std::string::npos) << got;
  }
  figures = nullptr;
}

TEST_F(MipNodeLog, WorkerReportsPrintRoundRobin) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPINTERVAL, 1), 0);
  start(3);
  // The root is processed by slot 0, then three workers report.
  ASSERT_EQ(mip_nodelog_report(env, log, state, lp, &ctx, nullptr, 1.0, 0.5, 1e75, 'N', 0, 0, nullptr, 1, 0, 1, 0,
                               0, 1),
            0);
  nodeloghandle *w[4] = {log, nullptr, nullptr, nullptr};
  for (int k = 1; k < 4; ++k) ASSERT_EQ(mip_nodelog_attach(&w[k], log), 0);
  ASSERT_EQ(mip_nodelog_workers_begin(log), 0);
  // Each worker reports two nodes with an objective that names it: worker k
  // node r has objective 10 k + r. Arrival order is scrambled; worker 3
  // finishes after one node.
  auto report = [&](int k, int r) {
    return mip_nodelog_report(env, w[k], state, lp, &ctx, nullptr, 10.0 * k + r, 0.5, 1e75, 'N', 0, 0, nullptr, 1, 0,
                              1, 0, 0, 1);
  };
  ASSERT_EQ(report(2, 1), 0);
  ASSERT_EQ(report(3, 1), 0);
  ASSERT_EQ(report(2, 2), 0);
  ASSERT_EQ(report(1, 1), 0);  // worker 1 has the turn: 11, then 21 and 31 follow
  ASSERT_EQ(mip_nodelog_worker_done(env, w[3], state, lp, &ctx), 0);
  ASSERT_EQ(report(1, 2), 0);  // 12, then 22; worker 3 is finished and skipped
  ASSERT_EQ(mip_nodelog_worker_done(env, w[2], state, lp, &ctx), 0);
  ASSERT_EQ(mip_nodelog_worker_done(env, w[1], state, lp, &ctx), 0);
  std::vector<int> order;
  for (const std::string &line : results) {
    double obj = 0;
    long long node = 0;
    if (std::sscanf(line.c_str(), " %lld %*d %lf", &node, &obj) == 2 && node > 0) order.push_back(int(obj));
  }
  EXPECT_EQ(order, (std::vector<int>{11, 21, 31, 12, 22}));
  EXPECT_EQ(log->shared->turn, 1);
  mip_nodelog_workers_end(log);
  for (int k = 1; k < 4; ++k) mip_nodelog_release(&w[k]);
  EXPECT_EQ(log->shared->handles, 1);
}

TEST_F(MipNodeLog, IncumbentMarks) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPINTERVAL, 1), 0);
  start(3);
  struct Case {
    const char *name;
    double bestinteger;
    int newincumbent, heuristic, processed;
    const char *prefix;  // start of the printed line, "" for none
  };
  const std::vector<Case> cases = {
      {"an incumbent the log did not know", 5, 0, 0, 1, "*     0+"},
      {"a copy of the known incumbent", 5, 1, 1, 0, ""},
      {"a processed node with the known incumbent", 5, 1, 0, 1, "      1 "},
      {"a better incumbent", 4, 1, 0, 1, "*     2 "},
  };
  for (const Case &c : cases) {
    results.clear();
    ASSERT_EQ(mip_nodelog_report(env, log, state, lp, &ctx, nullptr, 3.0, 0.5, c.bestinteger, 'N', 0, 1, nullptr, 0,
                                 0, 0, c.newincumbent, c.heuristic, c.processed),
              0);
    std::string line;
    std::istringstream all(joined(results));
    for (std::string l; std::getline(all, l);) {
      if (test_regex("^[* ] +[0-9]+[+ ] ").search(l)) line = l;
    }
    EXPECT_EQ(line.substr(0, std::strlen(c.prefix)), c.prefix) << c.name;
    if (!*c.prefix) {
      EXPECT_EQ(line, "") << c.name;
    }
  }
}

// A continued search phase goes on without a new header.
TEST_F(MipNodeLog, ContinuedPhasePrintsNoHeader) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPINTERVAL, 1), 0);
  start(3);
  mip_nodelog_begin(log, state, 0, 1);
  for (int64_t open : {10, 5})
    ASSERT_EQ(mip_nodelog_report(env, log, state, lp, &ctx, nullptr, 0.75, 0.5, 1e75, 'N', 0, 0, nullptr, open, 0, 0,
                                 0, 0, 1),
              0);
  EXPECT_NE(joined(results), "");
  EXPECT_EQ(joined(results).find("Node  Left"), std::string::npos);
}

class MipIncumbentFiles : public MipNodeLog {
 protected:
  void TearDown() override {
    for (const std::string &f : files) std::remove(f.c_str());
    MipNodeLog::TearDown();
  }
  std::vector<std::string> files;
};

TEST_F(MipIncumbentFiles, WrittenAtEveryDisplayLevelAndReadBack) {
  // The writer is installed when the solution writer's object is loaded;
  // naming it links that object into this program.
  ASSERT_NE(&rw_write_solution_values, nullptr);
  const std::string prefix = ::testing::TempDir() + "vanto_nodelog_inc";
  for (int display : {0, 1, 2, 3, 4}) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, display), 0);
    ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_INTSOLFILEPREFIX, prefix.c_str()), 0);
    start(3);
    state->runrec.filebase = display;  // files of earlier runs
    results.clear();
    number = 0;
    best = 1e75;
    ASSERT_EQ(run({{'N', 1, 0.5, 2}, {'I', 5, 0.5, 0}, {'N', 2, 0.5, 1}, {'H', 4, 0, 0}}), 0);
    EXPECT_EQ(mip_nodelog_files_written(log), 2);
    for (int k = 1; k <= 2; ++k) {
      char name[512];
      std::snprintf(name, sizeof name, "%s-%05d.sol", prefix.c_str(), display + k);
      files.push_back(name);
      EXPECT_NE(joined(results).find("New incumbent written to file '" + std::string(name) + "'.\n"),
                std::string::npos)
          << name;
      // The file holds the incumbent of its moment: x0 = objective.
      VNTLPptr copy = nullptr;
      int st = 0;
      copy = VNTcreateprob(env, &st, "copy");
      std::vector<double> obj(3, 0.0), lb(3, 0.0), ub(3, 1e6);
      std::vector<char *> names;
      std::string n0 = "x0", n1 = "a_column_with_a_long_name", n2 = "x2";
      names = {n0.data(), n1.data(), n2.data()};
      ASSERT_EQ(VNTnewcols(env, copy, 3, obj.data(), lb.data(), ub.data(), nullptr, names.data()), 0);
      ASSERT_EQ(VNTreadcopysol(env, copy, name), 0) << name;
      ASSERT_NE(copy->basis, nullptr);
      ASSERT_NE(copy->basis->xstart, nullptr);
      EXPECT_EQ(copy->basis->xstart[0], k == 1 ? 5.0 : 4.0) << name;
      EXPECT_EQ(copy->basis->xstart[2], 2.0) << name;
      VNTfreeprob(env, &copy);
    }
  }
}

TEST_F(MipIncumbentFiles, FailureIsReportedAndUsesTheNumber) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  const std::string prefix = ::testing::TempDir() + "no_such_directory_vanto/inc";
  ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_INTSOLFILEPREFIX, prefix.c_str()), 0);
  start(3);
  errors.clear();
  EXPECT_NE(run({{'I', 5, 0.5, 0}}), 0);
  EXPECT_EQ(mip_nodelog_files_written(log), 1);
  EXPECT_NE(joined(errors).find("Unable to write new incumbent to file '" + prefix + "-00001.sol'.\n"),
            std::string::npos)
      << joined(errors);
}

// The IInf column of a searched node is the fractional count of its LP,
// also where strong branching decides without the candidate list (it
// clears the list): on bell5 such nodes come early (seven of its first 60
// showed 0), and a branched node
// (neither integral nor cut off; the model has no SOS sets or indicators)
// has at least one fractional column.
class MipNodeLogMiplib : public MipEnv {
 protected:
  // Reads MIPLIB model name; false (with the reason) when the data is absent.
  bool read(const char *name, std::string *skip) {
    const std::string dir = vanto_data_dir();
    const std::string f = dir + "/miplib/" + name + ".mps";
    if (dir.empty() || !std::ifstream(f)) {
      *skip = "MIPLIB data not found (" + std::string(name) + ".mps)";
      return false;
    }
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, name);
    EXPECT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    return true;
  }
};

// The timing summary closes the log from display level 2 on, after the cut
// summary: the root's time, the branch and cut's (sequential or parallel
// with its thread count, then the averages of sync and wait), and a total
// that is their sum. The figures are parts of the run: the total is at
// most the time VNTmipopt took, and a worker's sync and lock waits are
// parts of its time in branch and cut, so their averages over the workers
// are at most the branch and cut's time (the sync figure was the sum over
// the workers, above that time whenever the workers waited a quarter of
// it). The total covers the passes before a restart too: mod010 restarts
// after its root, and its summary showed only the last pass (0.03 s of a
// 0.17 s run).
TEST_F(MipNodeLogMiplib, TimingSummaryFollowsTheCutSummary) {
  struct run {
    const char *name;
    int display, threads, mode;
    bool restarts;
  };
  const int four = 4;
  for (const run &r : {run{"p0201", 1, 1, 0, false}, run{"p0201", 2, 1, 0, false}, run{"p0201", 2, four, 1, false},
                       run{"p0201", 2, four, -1, false}, run{"mod010", 2, 1, 0, true},
                       run{"mod010", 2, four, 1, true}}) {
    SCOPED_TRACE(testing::Message() << r.name << " display " << r.display << " threads " << r.threads << " mode "
                                    << r.mode);
    std::string skip;
    if (!read(r.name, &skip)) GTEST_SKIP() << skip;
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, r.threads), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, r.mode), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, r.display), 0);
    results.clear();
    double t0 = 0, t1 = 0;
    ASSERT_EQ(VNTgettime(env, &t0), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTgettime(env, &t1), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    const std::string log = joined(results);
    EXPECT_EQ(log.find("Repeating presolve.") != std::string::npos, r.restarts);
    const size_t head = log.find("\nRoot node processing (before b&c):\n");
    if (r.display < 2) {
      EXPECT_EQ(head, std::string::npos) << log;
      continue;
    }
    ASSERT_NE(head, std::string::npos) << log;
    EXPECT_LT(log.find("cuts applied:"), head);
    const bool parallel = r.threads > 1;
    const std::string mode =
        parallel ? "Parallel b&c, " + std::to_string(r.threads) + " threads:\n" : "Sequential b&c:\n";
    std::vector<std::string> m;
    const std::string tail = log.substr(head);
    const test_regex summary("Real time += +([0-9.]+)\n" + mode + "  Real time += +([0-9.]+)\n" +
                             (parallel ? "  Sync time \\(average\\) += +([0-9.]+)\n"
                                         "  Wait time \\(average\\) += +([0-9.]+)\n"
                                       : std::string()) +
                             " +-------\nTotal \\(root\\+branch&cut\\) = +([0-9.]+) sec\\.\n$");
    ASSERT_TRUE(summary.search(tail, &m)) << tail;
    const double root = std::stod(m[1]), bc = std::stod(m[2]), total = std::stod(m.back());
    // Each printed figure is rounded to 0.005; presolve, the represolve
    // and the end lie outside the root and the branch and cut.
    const double wall = t1 - t0;
    EXPECT_NEAR(root + bc, total, 0.011);
    EXPECT_LE(total, wall + 0.006) << tail;
    EXPECT_GE(total, 0.5 * wall - 0.006) << tail << "of a run of " << wall << " s";
    if (parallel) {
      const double sync = std::stod(m[3]), wait = std::stod(m[4]);
      EXPECT_LE(sync + wait, bc + 0.011) << tail;
    }
  }
}

// Incumbent files are numbered on across a restart: the passes after it
// continue the numbers of the files the first pass wrote, so that none is
// written over. The restart is seen in the log ("Repeating presolve.");
// the files named are numbered 1, 2, 3, ... in the order written (before,
// the pass after the restart wrote from 00001 again) and all are there.
TEST_F(MipNodeLogMiplib, IncumbentFilesAreNumberedOnAcrossARestart) {
  ASSERT_NE(&rw_write_solution_values, nullptr);
  const std::string prefix = ::testing::TempDir() + "vanto_restart_inc";
  int restarted = 0;
  for (const char *name : {"mod010", "p0548", "bell5"}) {
    SCOPED_TRACE(name);
    std::string skip;
    if (!read(name, &skip)) GTEST_SKIP() << skip;
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
    ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_INTSOLFILEPREFIX, prefix.c_str()), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 20), 0);
    results.clear();
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const std::string log = joined(results);
    if (log.find("Repeating presolve.") != std::string::npos) ++restarted;
    std::vector<std::string> names;
    const test_regex written("New incumbent written to file '([^']+)'\\.");
    for (const std::vector<std::string> &g : written.all(log)) names.push_back(g[1]);
    ASSERT_FALSE(names.empty()) << log;
    for (size_t i = 0; i < names.size(); ++i) {
      char want[512];
      std::snprintf(want, sizeof want, "%s-%05zu.sol", prefix.c_str(), i + 1);
      EXPECT_EQ(names[i], want);
    }
    for (const std::string &f : names) EXPECT_TRUE(std::ifstream(f).good()) << f;
    for (const std::string &f : names) std::remove(f.c_str());
  }
  EXPECT_GT(restarted, 0) << "none of the models restarted";
}

TEST_F(MipNodeLogMiplib, BranchedNodesShowTheirFractionalCount) {
  const std::string dir = vanto_data_dir();
  const std::string f = dir + "/miplib/bell5.mps";
  if (dir.empty() || !std::ifstream(f)) GTEST_SKIP() << "MIPLIB data not found (bell5.mps)";
  int st = 0;
  lp = VNTcreateprob(env, &st, "bell5");
  ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPINTERVAL, 1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 60), 0);
  results.clear();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  std::string all;
  for (const std::string &m : results) all += m;
  std::istringstream in(all);
  int branched = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("cutoff") != std::string::npos || line.find("integral") != std::string::npos ||
        line.find("infeasible") != std::string::npos || line.find('*') != std::string::npos)
      continue;
    std::istringstream ls(line);
    long long node = 0, left = 0, iinf = 0;
    double obj = 0;
    if (!(ls >> node >> left >> obj >> iinf)) continue;
    ++branched;
    EXPECT_GT(iinf, 0) << line;
  }
  EXPECT_GT(branched, 20);
}

}  // namespace
