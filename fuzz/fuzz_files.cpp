// libFuzzer targets of the solution, basis and vector file readers, chosen
// at build time:
//   FUZZ_KIND_SOL  the XML solution reader on the input, first with the
//                  names of a small problem, then by index;
//   FUZZ_KIND_BAS  the input as a basis file (lenient and strict modes, and
//                  the network form without row senses) and as a vector
//                  file installed into a small named problem;
//   FUZZ_KIND_MST  the input as a MIP-start file (XML or text) read into a
//                  small named MIP;
//   FUZZ_KIND_PRM  the input as a parameter file, on an environment of its
//                  own that is reset to the defaults after each input.
// Oracle: no crash, no undefined behaviour, no leak; a failed read hands
// nothing out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/mem.h"
#include "files/rw_base.h"
#include "files/rw_xml.h"
#include "fuzz_env.h"
#include "vanto/vanto.h"

namespace {

const char *const kCols[] = {"x", "y", "z"};
const char *const kRows[] = {"c1", "c2"};

#if defined(FUZZ_KIND_BAS) || defined(FUZZ_KIND_MST)
// Columns x, y, z and rows c1 ('L'), c2 ('G'); for the MIP starts x and y
// integer.
VNTLPptr fuzz_problem(VNTENVptr env) {
  static VNTLPptr lp = [env] {
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, "fuzz");
    double obj[] = {1, 1, 1}, rhs[] = {4, 1}, val[] = {1, 1, 1, 1}, lb[] = {0, 0, -1e20}, ub[] = {10, 1e20, 1e20};
    int beg[] = {0, 2, 3}, cnt[] = {2, 1, 1}, ind[] = {0, 1, 0, 1};
    char sense[] = "LG";
    if (p)
      VNTcopylpwnames(env, p, 3, 2, 1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr,
                      const_cast<char **>(kCols), const_cast<char **>(kRows));
#if defined(FUZZ_KIND_MST)
    if (p) VNTcopyctype(env, p, "IIC");
#endif
    return p;
  }();
  return lp;
}
#endif
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VNTENVptr env = fuzz_env();
  if (!env) return 0;
#if defined(FUZZ_KIND_SOL)
  for (int named = 1; named >= 0; --named) {
    FILE *in = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!in) return 0;
    rw_solarrays a;
    int st = rw_read_sol_stream(env, in, 3, 2, named ? kCols : nullptr, named ? kRows : nullptr, &a);
    if (st != 0 && (a.cstat || a.rstat || a.x || a.slack || a.dj || a.pi)) std::abort();
    std::fclose(in);
  }
#elif defined(FUZZ_KIND_MST) || defined(FUZZ_KIND_PRM)
#if defined(FUZZ_KIND_MST)
  std::string path = fuzz_scratch(".mst");
#else
  std::string path = fuzz_scratch(".prm");
#endif
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
#if defined(FUZZ_KIND_MST)
  if (VNTLPptr lp = fuzz_problem(env)) {
    VNTreadcopymipstarts(env, lp, path.c_str());
    // The starts read must be consistent enough to be queried and deleted.
    const int n = VNTgetnummipstarts(env, lp);
    if (n > 0) VNTdelmipstarts(env, lp, 0, n - 1);
  }
#else
  static VNTENVptr own = [] {
    int st = 0;
    return VNTopenVANTO(&st);
  }();
  if (own) {
    VNTreadcopyparam(own, path.c_str());
    VNTsetdefaults(own);
  }
#endif
  std::remove(path.c_str());
#else
  std::string path = fuzz_scratch(".bas");
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  int cs[3], rs[2];
  for (int mode : {'b', 'x'}) {
    double *cv = nullptr, *rv = nullptr;
    int st = rw_read_basis(env, path.c_str(), 3, 2, kCols, kRows, cs, rs, &cv, &rv, "LG", mode);
    if (st != 0 && (cv || rv)) std::abort();
    mem_free(&cv);
    mem_free(&rv);
  }
  rw_read_basis_file(env, path.c_str(), 3, 2, kCols, kRows, cs, rs);
  if (VNTLPptr lp = fuzz_problem(env)) VNTreadcopyvec(env, lp, path.c_str());
  std::remove(path.c_str());
#endif
  return 0;
}
