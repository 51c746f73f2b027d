// Fixture of the network tests: an environment whose error and warning
// channels are captured, and a small transportation network.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "network/net_record.h"
#include "vanto/vanto.h"

class NetEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->errch, &errors, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->warnch, &warnings, collect), 0);
    net = VNTNETcreateprob(env, &st, "transport");
    ASSERT_EQ(st, 0);
    ASSERT_NE(net, nullptr);
  }
  void TearDown() override {
    if (env) VNTcloseVANTO(&env);
  }
  static void collect(void *handle, const char *msg) { static_cast<std::vector<std::string> *>(handle)->push_back(msg); }
  void datacheck(int on) { ASSERT_EQ(param_set_intval(env, VNT_PARAM_DATACHECK, on), 0); }
  // Two sources (0, 1) and three sinks (2, 3, 4); arcs from every source to
  // every sink, costs 1..6; names s1, s2, d1, d2, d3 and r1..r6 when named.
  int copy_transport(bool named, int objsen = 1) {
    static const double supply[] = {10, 15, -8, -9, -8};
    static const int from[] = {0, 0, 0, 1, 1, 1};
    static const int to[] = {2, 3, 4, 2, 3, 4};
    static const double up[] = {5, 1e20, 7, 1e20, 6, 1e20};
    static const double cost[] = {1, 2, 3, 4, 5, 6};
    static const char *nn[] = {"s1", "s2", "d1", "d2", "d3"};
    static const char *an[] = {"r1", "r2", "r3", "r4", "r5", "r6"};
    return VNTNETcopynet(env, net, objsen, 5, supply, named ? const_cast<char **>(nn) : nullptr, 6, from, to,
                         nullptr, up, cost, named ? const_cast<char **>(an) : nullptr);
  }
  bool error_has(const std::string &text) const {
    for (const auto &e : errors)
      if (e.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<double> obj() {
    std::vector<double> v(size_t(net->narcs));
    EXPECT_EQ(VNTNETgetobj(env, net, v.data(), 0, net->narcs - 1), 0);
    return v;
  }

  VNTENVptr env = nullptr;
  VNTNETptr net = nullptr;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};
