// libFuzzer target of the model-file readers.  The input is written to a
// scratch file and read with the reader chosen at build time:
//   FUZZ_KIND_LP   the LP reader,
//   FUZZ_KIND_MPS  the MPS reader,
//   FUZZ_KIND_GZ   compressed input: the first byte picks gzip or bzip2
//                  (a ".mps.gz" or ".mps.bz2" name); the rest is the file;
//   FUZZ_KIND_LPIN the LP reader on standard input (interactive: faulty
//                  lines are taken back); with an odd first byte the LP
//                  additions reader on a small named problem.
// Oracle: no crash, no undefined behaviour, no leak, and a failed read
// leaves an empty record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/rw_model.h"
#include "files/rw_toolkit.h"
#include "files/rw_read.h"
#include "fuzz_env.h"
#include "vanto/vanto.h"

#if defined(FUZZ_KIND_LPIN)
// A problem with columns x, y and row c1 for the additions reader.
VNTLPptr fuzz_problem(VNTENVptr env) {
  static VNTLPptr lp = [env] {
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, "fuzz");
    double obj[] = {1, 1}, rhs[] = {1}, val[] = {1, 1}, lb[] = {0, 0}, ub[] = {10, 10};
    int beg[] = {0, 1}, cnt[] = {1, 1}, ind[] = {0, 0};
    char sense[] = "G";
    const char *cols[] = {"x", "y"}, *rows[] = {"c1"};
    if (p) VNTcopylpwnames(env, p, 2, 1, 1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr,
                           const_cast<char **>(cols), const_cast<char **>(rows));
    return p;
  }();
  return lp;
}

int fuzz_input(VNTENVptr env, const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  bool additions = data[0] & 1;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  FILE *in = fmemopen(text.data(), text.size(), "r");
  if (!in) return 0;
  if (additions) {
    VNTLPptr lp = fuzz_problem(env);
    lpadditions a{};
    int st = lp ? rw_lp_read_additions(env, nullptr, lp, "", in, &a) : 0;
    if (st != 0 && (a.newrows != 0 || a.rhs != nullptr || a.colnames != nullptr)) std::abort();
    rw_lp_additions_free(&a);
  } else {
    filemodel m{};
    int st = rw_lp_read_from(env, nullptr, "", in, &m);
    if (st != 0 && (m.ncols != 0 || m.obj != nullptr || m.colnames != nullptr)) std::abort();
    rw_model_free(&m);
  }
  std::fclose(in);
  return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VNTENVptr env = fuzz_env();
  if (!env) return 0;
#if defined(FUZZ_KIND_LPIN)
  return fuzz_input(env, data, size);
#else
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
  std::string path = fuzz_scratch(suffix);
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
#endif
}
