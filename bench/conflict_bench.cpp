// Conflict refinement on the infeasible netlib LPs and on MILPs made
// infeasible by the row "objective <= published optimum - 1".
//
//   bench_conflict_bench [method] [model ...]
//
// Prints per instance the refinement status, the conflict size (rows and
// columns), the subproblem tests, the refinement iterations, the wall time
// and the deterministic ticks (in units of 2^20 ticks). The method is the
// refinement method (0 automatic: one IIS search for an LP, the general
// road for a MILP; 4 the IIS road on every type; 6 exact); default 0. None
// of the installed peers (Clp, CBC, GLPK) offers a conflict refiner or an
// IIS (HiGHS, which computes an IIS, is not installed here), so the program
// has no peer column.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "conflict/conflict.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

// The published optimum of a model from optimal.tsv; false when absent.
bool published_optimum(const std::string &dir, const std::string &name, double *value) {
  std::ifstream in(dir + "/optimal.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string set, inst, file, sense, val;
    if (std::getline(f, set, '\t') && std::getline(f, inst, '\t') && std::getline(f, file, '\t') &&
        std::getline(f, sense, '\t') && std::getline(f, val, '\t') && inst == name && sense == "min") {
      *value = std::strtod(val.c_str(), nullptr);
      return true;
    }
  }
  return false;
}

// Adds the row objective <= bound.
int add_objective_row(VNTENVptr env, VNTLPptr lp, double bound) {
  const int n = VNTgetnumcols(env, lp);
  std::vector<double> obj(size_t(n > 0 ? n : 1));
  std::vector<int> ind;
  std::vector<double> val;
  if (n > 0) VNTgetobj(env, lp, obj.data(), 0, n - 1);
  for (int j = 0; j < n; ++j)
    if (obj[size_t(j)] != 0.0) {
      ind.push_back(j);
      val.push_back(obj[size_t(j)]);
    }
  const int beg = 0;
  return VNTaddrows(env, lp, 0, 1, int(ind.size()), &bound, "L", &beg, ind.data(), val.data(), nullptr, nullptr);
}

void run(const std::string &dir, const std::string &set, const std::string &name, int method) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
  const std::string path = dir + "/" + set + "/" + name + ".mps";
  if (VNTreadcopyprob(env, lp, path.c_str(), nullptr)) {
    std::printf("%-12s read failed\n", name.c_str());
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
    return;
  }
  if (set == "miplib") {
    double opt = 0;
    if (!published_optimum(dir, name, &opt) || add_objective_row(env, lp, opt - 1.0)) {
      std::printf("%-12s no published optimum\n", name.c_str());
      VNTfreeprob(env, &lp);
      VNTcloseVANTO(&env);
      return;
    }
  }
  // CONFLICT_DISPLAY=n in the environment shows the refiner's log on the screen.
  const char *display = std::getenv("CONFLICT_DISPLAY");
  VNTsetintparam(env, VNT_PARAM_CONFLICTDISPLAY, display ? std::atoi(display) : 0);
  if (display) VNTsetintparam(env, VNT_PARAM_SCRIND, 1);
  VNTsetintparam(env, PRM_CONFLICT_METHOD, method);
  const uint64_t t0 = env_clock(env)->count;
  const auto w0 = std::chrono::steady_clock::now();
  int rows = 0, cols = 0;
  st = VNTrefineconflict(env, lp, &rows, &cols);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  const double ticks = double(env_clock(env)->count - t0) / double(DETCLOCK_UNIT);
  const conflictresult *r = lp->conflict;
  std::printf("%-12s %6d %6d %6d %8lld %8lld %10.3f %12.2f\n", name.c_str(), st, VNTgetstat(env, lp), rows + cols,
              r ? static_cast<long long>(r->tests) : 0LL, r ? static_cast<long long>(r->iterations) : 0LL, wall,
              ticks);
  std::fflush(stdout);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

}  // namespace

int main(int argc, char **argv) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) {
    std::fprintf(stderr, "data sets not found (VANTO_DATA_DIR)\n");
    return 1;
  }
  const int method = argc > 1 ? std::atoi(argv[1]) : 0;
  std::vector<std::pair<std::string, std::string>> models;
  for (int k = 2; k < argc; ++k) models.push_back({std::string(argv[k]).rfind("p0", 0) == 0 ||
                                                           std::string(argv[k]) == "stein27"
                                                       ? "miplib"
                                                       : "netlib-infeas",
                                                   argv[k]});
  if (models.empty()) {
    for (const std::string &m : data_set_models(dir, "netlib-infeas", ".mps")) models.push_back({"netlib-infeas", m});
    for (const char *m : {"p0033", "p0201", "stein27"}) models.push_back({"miplib", m});
  }
  std::printf("%-12s %6s %6s %6s %8s %8s %10s %12s\n", "model", "return", "status", "size", "tests", "iters",
              "wall_s", "ticks");
  for (const auto &[set, name] : models) run(dir, set, name, method);
  return 0;
}
