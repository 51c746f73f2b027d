// Test fixture for the file services: an environment whose error channel is
// captured, and a scratch directory removed at the end.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/env.h"
#include "vanto/vanto.h"

// Gives each test an open environment whose error text collects in a string, plus its own
// directory under /tmp that is deleted afterwards.
class IoTestEnv : public ::testing::Test {
 protected:
  VNTENVptr env = nullptr;
  std::string errors;
  std::filesystem::path dir;

  static void capture(void *handle, const char *text) { static_cast<std::string *>(handle)->append(text); }

  void SetUp() override {
    int st = -1;
    env = VNTopenVANTO(&st);
    ASSERT_NE(env, nullptr);
    ASSERT_EQ(VNTaddfuncdest(env, env->errch, &errors, capture), 0);
    // mkdtemp replaces the X's in place, so the template must be a writable array.
    char tmpl[] = "/tmp/vnt_io_testXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    VNTcloseVANTO(&env);
    std::error_code ec;
    // Restores owner access a test may have removed, without which remove_all could not empty the
    // directory.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir, ec);
  }
  std::string path(const std::string &name) const { return (dir / name).string(); }
  int count_lines(const std::string &needle) const {
    int n = 0;
    // Counts occurrences, overlapping ones included: "aa" in "aaa" gives 2.
    for (size_t p = errors.find(needle); p != std::string::npos; p = errors.find(needle, p + 1)) ++n;
    return n;
  }
};
