// libFuzzer target of the model-file readers.  The input is written to a
// scratch file and read with the reader chosen at build time:
//   FUZZ_KIND_LP   the LP reader,
//   FUZZ_KIND_MPS  the MPS reader,
//   FUZZ_KIND_GZ   compressed input: the first byte picks gzip or bzip2
//                  (a ".mps.gz" or ".mps.bz2" name); the rest is the file.
// Oracle: no crash, no undefined behaviour, no leak, and a failed read
// leaves an empty record.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rwmodel.h"
#include "rwread.h"
#include "vanto/vanto.h"

namespace {
VNTENVptr fuzz_env() {
  static VNTENVptr env = [] {
    int st = 0;
    return VNTopenVANTO(&st);
  }();
  return env;
}

std::string scratch(const char *suffix) {
  const char *dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/vanto_fuzz_" + std::to_string(getpid()) + suffix;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VNTENVptr env = fuzz_env();
  if (!env) return 0;
#if defined(FUZZ_KIND_LP)
  const char *suffix = ".lp";
  char kind = RW_KIND_LP;
#elif defined(FUZZ_KIND_MPS)
  const char *suffix = ".mps";
  char kind = RW_KIND_MPS;
#else
  if (size < 1) return 0;
  const char *suffix = (data[0] & 1) ? ".mps.bz2" : ".mps.gz";
  char kind = RW_KIND_MPS;
  data++;
  size--;
#endif
  std::string path = scratch(suffix);
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  filemodel m{};
  int st = rw_read_model_file(env, nullptr, path.c_str(), kind, &m);
  if (st != 0 && (m.ncols != 0 || m.obj != nullptr || m.colnames != nullptr)) std::abort();
  rw_model_free(&m);
  std::remove(path.c_str());
  return 0;
}
