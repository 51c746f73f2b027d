// The node-LP path asks for its own handles at every step; the handle
// registry answers those from a per-thread memory instead of its lock. The
// searches must be the same either way: same status, node and iteration
// counts, objective and bound to the last bit, on MIPLIB models stopped at a
// node limit (the search is deterministic on one thread).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "base/env_handles.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct fingerprint {
  int rc = -1, stat = -1;
  long long nodes = -1, iterations = -1;
  uint64_t obj = 0, bound = 0;
  bool operator==(const fingerprint &) const = default;
};

uint64_t bits(double v) {
  uint64_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

fingerprint solve(const std::string &file, long long nodelim) {
  fingerprint f;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return f;
  VNTLPptr lp = VNTcreateprob(env, &st, "m");
  if (lp && VNTreadcopyprob(env, lp, file.c_str(), nullptr) == 0) {
    VNTsetintparam(env, VNT_PARAM_THREADS, 1);
    VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
    VNTsetlongparam(env, VNT_PARAM_NODELIM, nodelim);
    f.rc = VNTmipopt(env, lp);
    f.stat = VNTgetstat(env, lp);
    f.nodes = VNTgetnodecnt(env, lp);
    f.iterations = VNTgetmipitcnt(env, lp);
    double v = 0;
    if (VNTgetobjval(env, lp, &v) == 0) f.obj = bits(v);
    if (VNTgetbestobjval(env, lp, &v) == 0) f.bound = bits(v);
  }
  if (lp) VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return f;
}

TEST(NodeThroughputMiplib, RegistryMemoryChangesNoSearch) {
  const std::string dir = vanto_data_dir();
  if (dir.empty() || !std::ifstream(dir + "/miplib/mas76.mps")) GTEST_SKIP() << "MIPLIB data not found (mas76.mps)";
  const struct {
    const char *name;
    long long nodelim;
  } cases[] = {{"mas76", 1500}, {"markshare_4_0", 3000}, {"stein27", 1500}, {"bell5", 100000}, {"p0201", 100000}};
  for (const auto &c : cases) {
    const std::string file = dir + "/miplib/" + c.name + ".mps";
    const fingerprint with = solve(file, c.nodelim);
    ASSERT_EQ(with.rc, 0) << c.name;
    EXPECT_GT(with.nodes, 0) << c.name;
    handle_set_thread_memory(false);
    const fingerprint without = solve(file, c.nodelim);
    handle_set_thread_memory(true);
    EXPECT_EQ(with, without) << c.name << ": nodes " << with.nodes << " / " << without.nodes << ", iterations "
                             << with.iterations << " / " << without.iterations;
    // A thread whose memory starts empty.
    fingerprint other;
    std::thread([&] { other = solve(file, c.nodelim); }).join();
    EXPECT_EQ(with, other) << c.name;
  }
}

}  // namespace
