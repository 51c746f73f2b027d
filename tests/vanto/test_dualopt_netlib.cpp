// Every feasible netlib LP of the shared data sets that fits the size bound
// solves with the dual simplex (presolve off) to its published optimum
// within 1e-6 relative. The bound (90 KB) keeps the normal run short; the
// environment variable VANTO_NETLIB_MAXBYTES widens it (0: no bound), and
// VANTO_NETLIB_ONLY names a single instance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_data_dir.h"
#include "lp.h"
#include "probrecords.h"
#include "vanto/vanto_params.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

// One row of the table: file is a path relative to the data folder, and optimum is the value the
// solve is compared with.
struct instance {
  std::string name, file;
  double optimum;
};

// Splits each row at tabs in the fixed order set, name, file, sense, value; sense is read only to
// reach value. If the table cannot be opened, the result is an empty list.
std::vector<instance> feasible_netlib(const std::string &dir) {
  std::vector<instance> out;
  std::ifstream in(std::filesystem::path(dir) / "optimal.tsv");
  std::string line;
  // The first line is read and dropped as the header.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string set, name, file, sense, value;
    std::getline(ls, set, '\t');
    std::getline(ls, name, '\t');
    std::getline(ls, file, '\t');
    std::getline(ls, sense, '\t');
    std::getline(ls, value, '\t');
    if (set != "netlib" || value == "infeasible") continue;
    out.push_back({name, file, std::strtod(value.c_str(), nullptr)});
  }
  return out;
}

TEST(DualOptNetlib, OptimalValues) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "shared data sets not found (VANTO_DATA_DIR)";
  uintmax_t maxbytes = 90000;
  // Text that is not a number parses to 0, which also lifts the bound.
  if (const char *e = std::getenv("VANTO_NETLIB_MAXBYTES")) maxbytes = std::strtoull(e, nullptr, 10);
  const char *only = std::getenv("VANTO_NETLIB_ONLY");
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  int solved = 0, tried = 0;
  std::string failed;
  for (const instance &in : feasible_netlib(dir)) {
    const auto path = std::filesystem::path(dir) / in.file;
    if (only && in.name != only) continue;
    // An instance named through VANTO_NETLIB_ONLY runs whatever its size.
    if (!only && maxbytes && std::filesystem::file_size(path) > maxbytes) continue;
    SCOPED_TRACE(in.name);
    ++tried;
    VNTLPptr lp = VNTcreateprob(env, &st, in.name.c_str());
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
    const int rc = VNTdualopt(env, lp);
    // The 0.0 only stands in when there is no solution; rc and status still decide ok.
    const double obj = lp->soln ? lp->soln->objval : 0.0;
    // The tolerance is relative with a floor of 1: an optimum of -5000 allows 5e-3, one of 0.01
    // allows 1e-6.
    const bool ok = rc == 0 && lp->status == 1 &&
                    std::fabs(obj - in.optimum) <= 1e-6 * std::max(1.0, std::fabs(in.optimum));
    std::printf("%-10s status %2d  iterations %6lld  objective %.12g  expected %.12g  %s\n", in.name.c_str(),
                lp->status, lp->soln ? (long long)lp->soln->itcnt : -1LL, obj, in.optimum, ok ? "ok" : "FAILED");
    // Flushed per instance, so the finished lines survive if a later solve crashes.
    std::fflush(stdout);
    // A wrong result is only collected here, so the remaining instances still run and the final
    // check lists all the failures together.
    if (ok)
      ++solved;
    else
      failed += " " + in.name;
    VNTfreeprob(env, &lp);
  }
  VNTcloseVANTO(&env);
  std::printf("%d of %d solved%s%s\n", solved, tried, failed.empty() ? "" : "; failed:", failed.c_str());
  EXPECT_EQ(solved, tried) << "failed:" << failed;
}

}  // namespace
