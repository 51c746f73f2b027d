// The generator of the network benchmarks as a program: prints an instance
// as DIMACS minimum-cost-flow text, for a look at what the benchmarks solve.
//
//   bench_netgen transport|grid|assignment SIZE [SEED]
//
// SIZE is the arc count (transport, assignment) or the side k of the grid.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "netgen.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s transport|grid|assignment SIZE [SEED]\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  const int size = std::atoi(argv[2]);
  const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  netgen_instance g;
  if (kind == "transport")
    g = netgen_transport(size, seed);
  else if (kind == "grid")
    g = netgen_grid(size, seed);
  else if (kind == "assignment")
    g = netgen_assignment(size, seed);
  else {
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return 2;
  }
  std::printf("c %s seed %llu\np min %d %d\n", g.name.c_str(), (unsigned long long)seed, g.nnodes(), g.narcs());
  for (int v = 0; v < g.nnodes(); ++v)
    if (g.supply[size_t(v)] != 0) std::printf("n %d %.17g\n", v + 1, g.supply[size_t(v)]);
  for (int j = 0; j < g.narcs(); ++j)
    std::printf("a %d %d %.17g %.17g %.17g\n", g.tail[size_t(j)] + 1, g.head[size_t(j)] + 1, g.lb[size_t(j)],
                g.ub[size_t(j)] >= 1e20 ? -1.0 : g.ub[size_t(j)], g.cost[size_t(j)]);
  return 0;
}
