// Writes a multicommodity network-flow LP (node-arc formulation, joint arc
// capacities) in MPS form; the same options give the same file.
//
//   gen_mcf [--nodes N] [--arcs A] [--commodities K] [--seed S] FILE
//
// Columns: A * K; rows: N * K conservation rows and A capacity rows. The
// model is described in tests/vanto/mcf_gen.h.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mcf_gen.h"

int main(int argc, char **argv) {
  mcf_options o;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--nodes" && has_value) o.nodes = std::atoi(argv[++i]);
    else if (a == "--arcs" && has_value) o.arcs = std::atoi(argv[++i]);
    else if (a == "--commodities" && has_value) o.commodities = std::atoi(argv[++i]);
    else if (a == "--seed" && has_value) o.seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a.rfind("--", 0) == 0 || !out.empty()) {
      std::fprintf(stderr, "usage: gen_mcf [--nodes N] [--arcs A] [--commodities K] [--seed S] FILE\n");
      return 2;
    } else out = a;
  }
  if (out.empty()) {
    std::fprintf(stderr, "gen_mcf: no output file\n");
    return 2;
  }
  const mcf_model m = mcf_generate(o);
  std::string name = "MCF" + std::to_string(m.cols());
  if (!mcf_write_mps(m, out, name)) {
    std::fprintf(stderr, "gen_mcf: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s: %d nodes, %d arcs, %d commodities; %d rows, %d columns\n", out.c_str(), m.nodes, m.arcs,
              m.commodities, m.rows(), m.cols());
  return 0;
}
