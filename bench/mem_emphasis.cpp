// Peak resident memory of a dual simplex solve with and without memory
// emphasis (the problem's column-wise arrays parked compressed while the
// presolved problem is solved). One solve per process, so that the peak
// belongs to that solve:
//
//   bench_mem_emphasis <file> <0|1>
//
// prints: file, emphasis, status, objective, iterations, peak RSS in MB.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "vanto/vanto.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <file> <0|1>\n", argv[0]);
    return 2;
  }
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTLPptr lp = VNTcreateprob(env, &st, "bench");
  if (!lp || VNTreadcopyprob(env, lp, argv[1], nullptr) != 0) return 1;
  VNTsetintparam(env, VNT_PARAM_MEMORYEMPHASIS, std::atoi(argv[2]));
  st = VNTdualopt(env, lp);
  double z = 0;
  VNTgetobjval(env, lp, &z);
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%s\t%s\t%d\t%.10g\t%d\t%.1f\n", argv[1], argv[2], st ? -st : VNTgetstat(env, lp), z,
              VNTgetitcnt(env, lp), double(ru.ru_maxrss) / 1024.0);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return 0;
}
