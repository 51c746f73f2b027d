// Environments in several threads of one process: each thread opens its own
// environment, reads and solves small netlib LPs with every LP optimizer
// (the barrier and the concurrent optimizer on two threads of their own) and
// small MIPLIB models on two deterministic workers, and must get exactly what
// a serial run in one thread gets. Under the
// ThreadSanitizer build this also shows that the threads share no
// unsynchronised state (hook tables, caches, counters).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

enum class method { lpopt, dual, primal, sift, barrier, concurrent, mip };

const char *method_name(method m) {
  switch (m) {
    case method::lpopt: return "lpopt";
    case method::dual: return "dualopt";
    case method::primal: return "primopt";
    case method::sift: return "siftopt";
    case method::barrier: return "baropt";
    case method::concurrent: return "concurrent";
    case method::mip: return "mipopt";
  }
  return "?";
}

struct job {
  std::string name, file;
  double optimum;
  method how;
};

struct outcome {
  int status = -1;  // status of the last call that failed, 0 when all succeeded
  int lpstat = 0;
  int iterations = 0;
  int nodes = 0;
  double objval = 0;
  std::vector<double> x;
  bool operator==(const outcome &o) const = default;
};

// Reads, solves and queries one job on the environment.
outcome solve(VNTENVptr env, const job &j) {
  outcome r;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, j.name.c_str());
  if (!lp) return r.status = st, r;
  st = VNTreadcopyprob(env, lp, j.file.c_str(), nullptr);
  // The threaded optimizers run on two threads in deterministic mode (the
  // concurrent one with its default method table).
  const bool threaded = j.how == method::barrier || j.how == method::concurrent || j.how == method::mip;
  if (!st) st = VNTsetintparam(env, VNT_PARAM_THREADS, threaded ? 2 : 0);
  if (!st) st = VNTsetintparam(env, VNT_PARAM_PARALLELMODE, threaded ? 1 : 0);
  if (!st) st = VNTsetintparam(env, VNT_PARAM_LPMETHOD, j.how == method::concurrent ? 6 : 0);
  if (!st) {
    switch (j.how) {
      case method::lpopt:
      case method::concurrent: st = VNTlpopt(env, lp); break;
      case method::dual: st = VNTdualopt(env, lp); break;
      case method::primal: st = VNTprimopt(env, lp); break;
      case method::sift: st = VNTsiftopt(env, lp); break;
      case method::barrier: st = VNTbaropt(env, lp); break;
      case method::mip: st = VNTmipopt(env, lp); break;
    }
  }
  if (!st) {
    r.x.assign(size_t(VNTgetnumcols(env, lp)), 0.0);
    st = VNTsolution(env, lp, &r.lpstat, &r.objval, r.x.data(), nullptr, nullptr, nullptr);
    if (j.how == method::mip) {
      r.iterations = VNTgetmipitcnt(env, lp);
      r.nodes = VNTgetnodecnt(env, lp);
    } else {
      r.iterations = j.how == method::barrier ? VNTgetbaritcnt(env, lp) : VNTgetitcnt(env, lp);
    }
  }
  r.status = st;
  VNTfreeprob(env, &lp);
  return r;
}

// Solves the jobs in order on a fresh environment of the calling thread.
std::vector<outcome> solve_all(const std::vector<job> &jobs, size_t first) {
  std::vector<outcome> out(jobs.size());
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return out;
  for (size_t k = 0; k < jobs.size(); k++) {
    size_t i = (first + k) % jobs.size();  // each thread starts elsewhere
    out[i] = solve(env, jobs[i]);
  }
  VNTcloseVANTO(&env);
  return out;
}

std::vector<job> netlib_jobs(const std::string &dir) {
  const char *names[] = {"afiro", "sc50a", "sc50b", "adlittle", "blend", "kb2", "share2b", "sc105"};
  std::vector<job> jobs;
  std::vector<optimal_row> rows = read_optimal_tsv(dir);
  for (const char *n : names) {
    for (const optimal_row &r : rows) {
      if (r.set != "netlib" || r.name != n || !r.known()) continue;
      std::string file = (std::filesystem::path(dir) / r.file).string();
      for (method m :
           {method::lpopt, method::dual, method::primal, method::sift, method::barrier, method::concurrent})
        jobs.push_back({r.name, file, r.optimum(), m});
    }
  }
  for (const char *n : {"p0033", "gr4x6"}) {
    for (const optimal_row &r : rows) {
      if (r.set != "miplib" || r.name != n || !r.known()) continue;
      jobs.push_back({r.name, (std::filesystem::path(dir) / r.file).string(), r.optimum(), method::mip});
    }
  }
  return jobs;
}

TEST(SolveInThreads, EachThreadWithItsOwnEnvironmentMatchesTheSerialRun) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "netlib instances not found (VANTO_TEST_DATA_DIR / VANTO_DATA_DIR): skipped";
  const std::vector<job> jobs = netlib_jobs(dir);
  if (jobs.empty()) GTEST_SKIP() << "the small netlib instances are not in " << dir << ": skipped";

  const std::vector<outcome> serial = solve_all(jobs, 0);
  for (size_t i = 0; i < jobs.size(); i++) {
    SCOPED_TRACE(jobs[i].name + " " + method_name(jobs[i].how));
    ASSERT_EQ(serial[i].status, 0);
    if (jobs[i].how == method::mip) {
      EXPECT_TRUE(serial[i].lpstat == VNTMIP_OPTIMAL || serial[i].lpstat == VNTMIP_OPTIMAL_TOL) << serial[i].lpstat;
      EXPECT_NEAR(serial[i].objval, jobs[i].optimum, 1e-4 * std::max(1.0, std::fabs(jobs[i].optimum)));
    } else {
      EXPECT_EQ(serial[i].lpstat, VNT_STAT_OPTIMAL);
      EXPECT_NEAR(serial[i].objval, jobs[i].optimum, 1e-6 * std::max(1.0, std::fabs(jobs[i].optimum)));
    }
  }

  constexpr size_t nthreads = 4;
  std::vector<std::vector<outcome>> par(nthreads);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < nthreads; t++)
    threads.emplace_back([&, t] { par[t] = solve_all(jobs, t * jobs.size() / nthreads); });
  for (std::thread &th : threads) th.join();

  for (size_t t = 0; t < nthreads; t++)
    for (size_t i = 0; i < jobs.size(); i++) {
      SCOPED_TRACE("thread " + std::to_string(t) + ": " + jobs[i].name + " " + method_name(jobs[i].how));
      const outcome &p = par[t][i];
      EXPECT_EQ(p.status, serial[i].status);
      EXPECT_EQ(p.lpstat, serial[i].lpstat);
      EXPECT_EQ(p.iterations, serial[i].iterations);
      EXPECT_EQ(p.nodes, serial[i].nodes);
      EXPECT_EQ(p.objval, serial[i].objval);  // the same arithmetic in the same order
      EXPECT_EQ(p.x, serial[i].x);
    }
}

}  // namespace
