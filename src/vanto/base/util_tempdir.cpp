// Private temporary directories and time text.
#include "base/util_tempdir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/env.h"
#include "base/io_textstream.h"
#include "base/param.h"

namespace {
constexpr int TEMPDIR_PARAM_WORKDIR = PRM_WORKDIR;
constexpr int TEMPDIR_OPEN_WRITE = VNTERR_FAIL_OPEN_WRITE;
}  // namespace

int util_make_temp_dir(vntenv *env, const char *parent, const char *prefix, char *path, size_t pathsize) {
  if (!parent) parent = param_get_strval(env, TEMPDIR_PARAM_WORKDIR);
  if (!parent || !*parent) parent = ".";
  if (!prefix) prefix = "";
  // Build the template locally first so that a short caller buffer never
  // receives a cut name that mkdtemp would then work on.
  char tmpl[4096 + 64];
  int n = std::snprintf(tmpl, sizeof tmpl, "%s/%sXXXXXX", parent, prefix);
  bool fits = n > 0 && size_t(n) < sizeof tmpl && path && size_t(n) < pathsize;
  if (fits && mkdtemp(tmpl)) {
    std::memcpy(path, tmpl, size_t(n) + 1);
    return 0;
  }
  // Report with the template (mkdtemp may have changed the X's on failure).
  std::snprintf(tmpl, sizeof tmpl, "%s/%sXXXXXX", parent, prefix);
  if (path && pathsize > 0) std::snprintf(path, pathsize, "%s", tmpl);
  io_print_file_error(env, TEMPDIR_OPEN_WRITE, tmpl);
  return -TEMPDIR_OPEN_WRITE;
}

void util_rmdir(const char *path) {
  if (path) (void)rmdir(path);
}

void util_unlink(const char *path) {
  if (path) (void)unlink(path);
}

void util_chmod_private(const char *path) {
  if (path) (void)chmod(path, S_IRUSR | S_IWUSR);
}

char *util_ctime(time_t t, char *buf, size_t bufsize) {
  if (!buf) return buf;
  if (bufsize < 26) {
    if (bufsize > 0) buf[0] = '\0';
    return buf;
  }
  if (!ctime_r(&t, buf)) buf[0] = '\0';
  return buf;
}
