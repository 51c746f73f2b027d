// Fixture of the problem tests: an environment whose error channel is
// captured line by line.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "vanto/vanto.h"

class ProbEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->errch, &errors, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->warnch, &warnings, collect), 0);
  }
  void TearDown() override {
    if (env) VNTcloseVANTO(&env);
  }
  static void collect(void *handle, const char *msg) { static_cast<std::vector<std::string> *>(handle)->push_back(msg); }
  // Turns the data-check parameter on; false when it cannot be set here.
  bool datacheck_on() { return param_set_intval(env, VNT_PARAM_DATACHECK, 1) == 0 && param_get_intval(env, VNT_PARAM_DATACHECK) == 1; }

  VNTENVptr env = nullptr;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

// ProbEnv with one problem, freed before the environment.
class ProbLpEnv : public ProbEnv {
 protected:
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    ProbEnv::TearDown();
  }
  VNTLPptr lp = nullptr;
};

// A fixture of MIP tests on Base (ProbEnv or ProbLpEnv) with the MIP log off.
template <class Base> class MipQuiet : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    VNTsetintparam(this->env, VNT_PARAM_MIPDISPLAY, 0);
  }
};
using ProbMipEnv = MipQuiet<ProbEnv>;
using ProbMipLpEnv = MipQuiet<ProbLpEnv>;
