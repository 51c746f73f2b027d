// Symmetry detection beside the root structure: on several threads the
// detection runs on a snapshot of the problem on an idle thread while the
// main thread builds the root structure, and the driver's detection step
// takes what it found. The root is then the one thread's: with no
// auxiliary root search, no heuristics beside the root LP and no restart,
// a solve to node limit 0 on 2 and 4 threads gives the status, root bound,
// detection figures and log of one thread, also under deterministic
// tick limits that stop it inside the root structure or the detection
// (where the detection runs again at its step, testing the limit as it
// goes), and a repeat on four threads gives them again with the same
// ticks. These run in the ThreadSanitizer stage.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "log_mask.h"
#include "symm/symm_detect.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

struct rootrun {
  int status = 0, mipstat = 0;
  double bound = 0;
  uint64_t ticks = 0;
  symmdetectstats symm{};
  std::string log;
};

void append_result(void *handle, const char *text) { static_cast<std::string *>(handle)->append(text); }

// The root of file on t threads (deterministic), stopped at node limit 0
// or at the tick limit (in ticks; 0 none).
rootrun solve_root(const std::string &file, int t, uint64_t ticklimit) {
  rootrun r;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  EXPECT_EQ(st, 0);
  VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
  VNTsetintparam(env, VNT_PARAM_CLONELOG, -1);
  VNTsetintparam(env, VNT_PARAM_THREADS, t);
  VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1);
  VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, -1);
  VNTsetintparam(env, PRM_BESIDE_ROOT_HEUR, -1);
  VNTsetintparam(env, VNT_PARAM_REPEATPRESOLVE, 0);
  VNTsetlongparam(env, VNT_PARAM_NODELIM, 0);
  if (ticklimit > 0) VNTsetdblparam(env, VNT_PARAM_DETTILIM, double(ticklimit) / double(DETCLOCK_UNIT));
  VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, log = nullptr;
  VNTgetchannels(env, &res, &warn, &err, &log);
  VNTaddfuncdest(env, res, &r.log, append_result);
  VNTLPptr lp = VNTcreateprob(env, &st, "root");
  EXPECT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  const uint64_t before = env_clock(reinterpret_cast<vntenv *>(env))->count;
  r.status = VNTmipopt(env, lp);
  r.ticks = env_clock(reinterpret_cast<vntenv *>(env))->count - before;
  r.mipstat = VNTgetstat(env, lp);
  VNTgetbestobjval(env, lp, &r.bound);
  r.symm = symm_last_detect_stats(reinterpret_cast<vntenv *>(env));
  r.log = untimed_log(r.log);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return r;
}

// The log without the lines that name the thread count (the parallel mode
// and the branch and cut's summary).
std::string without_thread_lines(const std::string &log) {
  std::string out;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    const bool threads = line.rfind("Parallel mode:", 0) == 0 || line.rfind("Sequential b&c", 0) == 0 ||
                         line.rfind("Parallel b&c", 0) == 0 || line.rfind("  Sync time", 0) == 0 ||
                         line.rfind("  Wait time", 0) == 0 ||
                         // Printed when the machine has fewer processors than threads.
                         line.find(" threads run on ") != std::string::npos;
    if (!threads) out += line + "\n";
    at = end + 1;
  }
  return out;
}

// The same root: status, bound, the detection's figures and the log but
// for the thread count's lines; with ticks, the same ticks too (for runs
// on one count: a team charges a few ticks of its own).
void expect_same(const rootrun &a, const rootrun &b, bool ticks) {
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.mipstat, b.mipstat);
  EXPECT_EQ(a.bound, b.bound);
  if (ticks) {
    EXPECT_EQ(a.ticks, b.ticks);
  }
  EXPECT_EQ(a.symm.ran, b.symm.ran);
  EXPECT_EQ(a.symm.generators, b.symm.generators);
  EXPECT_EQ(a.symm.rejected, b.symm.rejected);
  EXPECT_EQ(a.symm.structures, b.symm.structures);
  EXPECT_EQ(a.symm.blocks, b.symm.blocks);
  EXPECT_EQ(a.symm.steps, b.symm.steps);
  EXPECT_EQ(a.symm.lngroup, b.symm.lngroup);
  EXPECT_EQ(without_thread_lines(a.log), without_thread_lines(b.log));
}

class RootBeside : public ::testing::TestWithParam<const char *> {};

TEST_P(RootBeside, RootIsTheOneThreadsOnEveryCount) {
  const std::string dir = vanto_data_dir();
  const std::string file = dir + "/miplib/" + GetParam() + ".mps";
  if (dir.empty() || !std::ifstream(file)) GTEST_SKIP() << "MIPLIB data not found (VANTO_TEST_DATA_DIR)";
  const rootrun one = solve_root(file, 1, 0);
  ASSERT_EQ(one.status, 0);
  // The detection found interchangeable columns: there is work to run beside.
  EXPECT_GT(one.symm.generators, 0);
  const rootrun two = solve_root(file, 2, 0), four = solve_root(file, 4, 0);
  expect_same(one, two, false);
  expect_same(one, four, false);
  expect_same(four, solve_root(file, 4, 0), true);
  // Tick limits from early in the root structure to past the detection:
  // the same stop on one, two and four threads, and again on four.
  for (const double share : {0.02, 0.05, 0.1, 0.2, 0.35, 0.5}) {
    const uint64_t limit = uint64_t(share * double(one.ticks));
    SCOPED_TRACE(std::string(GetParam()) + " tick limit " + std::to_string(limit));
    const rootrun a = solve_root(file, 1, limit), b = solve_root(file, 2, limit), c = solve_root(file, 4, limit);
    expect_same(a, b, false);
    expect_same(a, c, false);
    expect_same(c, solve_root(file, 4, limit), true);
  }
}

INSTANTIATE_TEST_SUITE_P(Miplib, RootBeside, ::testing::Values("stein27", "p0201", "misc07"));

}  // namespace
