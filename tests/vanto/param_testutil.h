// Helpers shared by the parameter tests.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "base/env.h"
#include "base/param.h"
#include "vanto/vanto.h"

// An environment whose channels write into strings.
struct CapturedEnv {
  // Stays null when opening fails, so a test has to check it before use.
  VNTENVptr env = nullptr;
  std::string res, warn, err, log;

  // The handle is the address of one of the four strings, which lets a single callback serve all
  // channels.
  static void append(void *h, const char *s) { static_cast<std::string *>(h)->append(s); }

  CapturedEnv() {
    int st = -1;
    env = VNTopenVANTO(&st);
    if (!env) return;
    VNTaddfuncdest(env, env->resch, &res, append);
    VNTaddfuncdest(env, env->warnch, &warn, append);
    VNTaddfuncdest(env, env->errch, &err, append);
    VNTaddfuncdest(env, env->logch, &log, append);
  }
  ~CapturedEnv() {
    // The destructor body runs before the members are destroyed, so the strings still exist for
    // anything printed while closing.
    if (env) VNTcloseVANTO(&env);
  }
  void clear() { res.clear(), warn.clear(), err.clear(), log.clear(); }
  // A copy would close the same environment twice, and the channels would still write into the
  // strings of the original.
  CapturedEnv(const CapturedEnv &) = delete;
  CapturedEnv &operator=(const CapturedEnv &) = delete;
};

// The five parameter blocks of an environment, for exact comparisons.
struct BlockImage {
  genparams gen;
  mipparams mip;
  barparams bar;
  qpparams qp;
  netparams net;
  // Whole blocks are copied as raw bytes, padding included, so that the byte comparison below is
  // meaningful. Later changes to the environment do not reach the image.
  explicit BlockImage(const vntenv *e) {
    std::memcpy(static_cast<void *>(&gen), e->gen, sizeof gen);
    std::memcpy(static_cast<void *>(&mip), e->mip, sizeof mip);
    std::memcpy(static_cast<void *>(&bar), e->bar, sizeof bar);
    std::memcpy(static_cast<void *>(&qp), e->qp, sizeof qp);
    std::memcpy(static_cast<void *>(&net), e->net, sizeof net);
  }
  bool operator==(const BlockImage &o) const {
    return !std::memcmp(&gen, &o.gen, sizeof gen) && !std::memcmp(&mip, &o.mip, sizeof mip) &&
           !std::memcmp(&bar, &o.bar, sizeof bar) && !std::memcmp(&qp, &o.qp, sizeof qp) &&
           !std::memcmp(&net, &o.net, sizeof net);
  }
};

// The process id keeps parallel test processes apart, but the same stem gives the same path within
// one process.
inline std::string temp_path(const char *stem) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "/tmp/vnt_%s_%d", stem, int(getpid()));
  return buf;
}

inline void write_text(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string read_text(const std::string &path) {
  std::string s;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}
