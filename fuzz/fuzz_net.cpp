// libFuzzer target of the network file readers (VNTNETreadcopyprob): the
// input is written to a scratch file named .net (FUZZ_KIND_NET) or .min
// (FUZZ_KIND_DIMACS) and read; the reader picks the format by the first
// significant character either way, the corpora differ.
// Oracle: no crash, no undefined behaviour, no leak; a failed read leaves an
// empty network; a network that was read writes and reads back in both
// formats.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_env.h"
#include "vanto/vanto.h"

namespace {
// DIMACS files announce their node count; the reader builds that many nodes
// at once, so counts beyond a small bound only measure the allocator.
bool announces_huge_network(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    size_t k = line.find_first_not_of(" \t\r");
    if (k != std::string::npos && line[k] == 'p') {
      // The problem word is skipped whole, however long, as the reader
      // skips it.
      long long nodes = 0, arcs = 0;
      if (std::sscanf(line.c_str() + k + 1, "%*s %lld %lld", &nodes, &arcs) >= 1 &&
          (nodes > 100000 || arcs > 100000))
        return true;
      return false;
    }
    pos = end + 1;
  }
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  VNTENVptr env = fuzz_env();
  if (!env || announces_huge_network(data, size)) return 0;
  static VNTNETptr net = [env] {
    int st = 0;
    return VNTNETcreateprob(env, &st, "fuzz");
  }();
  static VNTNETptr back = [env] {
    int st = 0;
    return VNTNETcreateprob(env, &st, "back");
  }();
  if (!net || !back) return 0;
#if defined(FUZZ_KIND_NET)
  const char *suffix = ".net";
#else
  const char *suffix = ".min";
#endif
  std::string path = fuzz_scratch(suffix);
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  int st = VNTNETreadcopyprob(env, net, path.c_str());
  if (st != 0 && (VNTNETgetnumnodes(env, net) != 0 || VNTNETgetnumarcs(env, net) != 0)) std::abort();
  if (st == 0) {
    // A DIMACS file must announce at least one arc; NET names longer than
    // 255 bytes are cut and may merge arcs, so only DIMACS keeps the count.
    const int arcs = VNTNETgetnumarcs(env, net);
    for (const char *type : {"NET", "MIN"}) {
      const bool dimacs = type[0] == 'M';
      if (dimacs && arcs == 0) continue;
      if (VNTNETwriteprob(env, net, path.c_str(), type) != 0) std::abort();
      // NET numbers have exponents up to 37: a larger value read from a
      // DIMACS file is written but refused on reading (1435).
      const int rst = VNTNETreadcopyprob(env, back, path.c_str());
      if (rst != 0 && (dimacs || rst != 1435)) std::abort();
      if (dimacs && VNTNETgetnumarcs(env, back) != arcs) std::abort();
    }
  }
  std::remove(path.c_str());
  return 0;
}
