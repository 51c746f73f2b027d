// Peak resident memory of a dual simplex solve with and without memory
// emphasis (the problem's column-wise arrays parked compressed while the
// presolved problem is solved). One solve per process, so that the peak
// belongs to that solve:
//
//   bench_mem_emphasis <file> <0|1>
//
// prints: file, emphasis, status, objective, iterations, peak RSS in MB,
// and with emphasis the megabytes of the parked arrays before and after
// compression (from the driver's "Compression reduced" line; 0 0 without).
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vanto/vanto.h"

namespace {

// Keeps the two figures of the compression line of the results channel.
struct parked {
  double before = 0, after = 0;
};
void on_result(void *h, const char *msg) {
  auto *p = static_cast<parked *>(h);
  double b = 0, a = 0;
  if (std::strncmp(msg, "Compression reduced", 19) == 0 &&
      std::sscanf(msg, "Compression reduced %lf MB A matrix to %lf MB", &b, &a) == 2) {
    p->before += b;
    p->after += a;
  }
}

}  // namespace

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
  // The compression line is printed under the simplex display; the other
  // lines of the run go to the same function and are dropped.
  parked park;
  VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, log = nullptr;
  VNTgetchannels(env, &res, &warn, &err, &log);
  VNTaddfuncdest(env, res, &park, on_result);
  st = VNTdualopt(env, lp);
  double z = 0;
  VNTgetobjval(env, lp, &z);
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%s\t%s\t%d\t%.10g\t%d\t%.1f\t%.2f\t%.2f\n", argv[1], argv[2], st ? -st : VNTgetstat(env, lp), z,
              VNTgetitcnt(env, lp), double(ru.ru_maxrss) / 1024.0, park.before, park.after);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return 0;
}
