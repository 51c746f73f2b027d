// Test fixture for the model-file readers: an environment whose error and
// warning channels are captured, a scratch directory, and a helper that
// writes a text to a file and reads it into a reader-result record.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/env.h"
#include "test_data_dir.h"
#include "files/rw_model.h"
#include "files/rw_read.h"
#include "vanto/vanto.h"

class RwTest : public ::testing::Test {
 protected:
  VNTENVptr env = nullptr;
  std::string errors, warnings;
  std::filesystem::path dir;
  filemodel m{};

  static void capture(void *handle, const char *text) { static_cast<std::string *>(handle)->append(text); }

  void SetUp() override {
    int st = -1;
    env = VNTopenVANTO(&st);
    ASSERT_NE(env, nullptr);
    ASSERT_EQ(VNTaddfuncdest(env, env->errch, &errors, capture), 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->warnch, &warnings, capture), 0);
    char tmpl[] = "/tmp/vnt_rw_testXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    rw_model_free(&m);
    VNTcloseVANTO(&env);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string path(const std::string &name) const { return (dir / name).string(); }
  std::string write(const std::string &name, const std::string &text) {
    std::string p = path(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Reads text as a file of the given name through the format choice and
  // the reader back end.
  int read(const std::string &name, const std::string &text, const char *type = nullptr) {
    rw_model_free(&m);
    errors.clear();
    warnings.clear();
    std::string p = write(name, text);
    return read_path(p, type);
  }
  int read_path(const std::string &p, const char *type = nullptr) {
    rw_model_free(&m);
    char kind = 0;
    int st = rw_choose_read_kind(env, p.c_str(), type, &kind);
    if (!st) st = rw_read_model_file(env, nullptr, p.c_str(), kind, &m);
    return st;
  }
  int count(const std::string &hay, const std::string &needle) const {
    int n = 0;
    for (size_t q = hay.find(needle); q != std::string::npos; q = hay.find(needle, q + 1)) ++n;
    return n;
  }
  int col(const char *name) const {
    for (int j = 0; j < m.ncols; j++)
      if (std::string(m.colnames[j]) == name) return j;
    return -1;
  }
  int row(const char *name) const {
    for (int i = 0; i < m.nrows; i++)
      if (std::string(m.rownames[i]) == name) return i;
    return -1;
  }
  // Coefficient of the matrix at (row, column), 0 when absent.
  double coef(int i, int j) const {
    for (int64_t k = m.matbeg[j]; k < m.matbeg[j] + m.matcnt[j]; k++)
      if (m.matind[k] == i) return m.matval[k];
    return 0.0;
  }
  char ctype(int j) const { return m.ctype ? m.ctype[j] : 'C'; }
};

