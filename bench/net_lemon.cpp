// LEMON's NetworkSimplex as the peer of the network benchmark: reads a
// DIMACS minimum-cost-flow file with lemon::readDimacsMin and solves it with
// NetworkSimplex at its defaults (block-search pivoting), flows in int and
// costs in long long (the default int costs overflow on the larger
// networks). Prints one line:
//
//   lemon <optimal|infeasible|unbounded> <objective> <read seconds> <solve seconds>
//
// (CPU seconds of the process).
//
//   bench_net_lemon FILE
//
// Built only where the LEMON headers are installed (liblemon-dev).
#include <lemon/dimacs.h>
#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include <ctime>
#include <cstdio>
#include <fstream>

namespace {
// CPU seconds of the process (one thread solves): the shared benchmark
// machine's load disturbs them far less than wall time.
double now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_net_lemon FILE\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "bench_net_lemon: cannot open %s\n", argv[1]);
    return 1;
  }
  using graph = lemon::SmartDigraph;
  graph g;
  graph::ArcMap<int> lower(g), upper(g);
  graph::ArcMap<long long> cost(g);
  graph::NodeMap<int> supply(g);
  const double t0 = now();
  lemon::readDimacsMin(in, g, lower, upper, cost, supply);
  const double t1 = now();
  lemon::NetworkSimplex<graph, int, long long> ns(g);
  ns.lowerMap(lower).upperMap(upper).costMap(cost).supplyMap(supply);
  const auto result = ns.run();
  const double t2 = now();
  const char *status = result == lemon::NetworkSimplex<graph, int, long long>::OPTIMAL      ? "optimal"
                       : result == lemon::NetworkSimplex<graph, int, long long>::INFEASIBLE ? "infeasible"
                                                                                            : "unbounded";
  const long long obj = result == lemon::NetworkSimplex<graph, int, long long>::OPTIMAL ? ns.totalCost() : 0;
  std::printf("lemon %s %lld %.6f %.6f\n", status, obj, t1 - t0, t2 - t1);
  return 0;
}
