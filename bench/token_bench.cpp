// Reading time of one very long token in every reader of the public C API:
// for each format a file is generated whose bulk is a single token (a name,
// an attribute value, a comment) of 1/5, 1/2 and all of the size given, and
// read once; the table shows the seconds, MB/s and the time of the full size
// over the time of the fifth (5 when the time is linear in the file, 25 when
// it is quadratic). With --peer glpsol reads the LP and MPS files beside it
// (`glpsol --check`, started without a shell; its time includes the start
// of the process). Whether a reader accepts such a token does not matter
// here, only that it gets through the file in linear time.
//
//   bench_token_bench [--mb N] [--peer]   (default 50 MB)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "vanto/vanto.h"
#include "peer_run.h"

namespace fs = std::filesystem;

namespace {

struct format {
  const char *name;
  const char *ext;
  const char *head;
  const char *tail;
  // Reads the file; the status does not matter.
  std::function<int(VNTENVptr, VNTLPptr, VNTNETptr, const char *)> read;
  const char *peer;  // glpsol's format option, or null
};

const std::vector<format> &formats() {
  static const std::vector<format> f = {
      {"LP name", ".lp", "Minimize\n obj: ", " + y\nSubject To\n c1: y >= 1\nEnd\n",
       [](VNTENVptr e, VNTLPptr p, VNTNETptr, const char *n) { return VNTreadcopyprob(e, p, n, nullptr); }, "--lp"},
      {"MPS name", ".mps", "NAME t\nROWS\n N obj\nCOLUMNS\n    ", " obj 1\nRHS\nENDATA\n",
       [](VNTENVptr e, VNTLPptr p, VNTNETptr, const char *n) { return VNTreadcopyprob(e, p, n, nullptr); },
       "--freemps"},
      {"solution XML attribute", ".sol",
       "<?xml version = \"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<VANTOSolution version=\"1.2\">\n"
       " <header\n   problemName=\"",
       "\"/>\n <variables>\n  <variable name=\"x\" index=\"0\" value=\"1\"/>\n </variables>\n</VANTOSolution>\n",
       [](VNTENVptr e, VNTLPptr p, VNTNETptr, const char *n) { return VNTreadcopysol(e, p, n); }, nullptr},
      {"MIP start XML attribute", ".mst",
       "<?xml version = \"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<VANTOSolutions version=\"1.2\">\n"
       " <VANTOSolution version=\"1.2\">\n  <header\n    problemName=\"",
       "\"/>\n  <variables>\n   <variable name=\"x\" index=\"0\" value=\"1\"/>\n  </variables>\n"
       " </VANTOSolution>\n</VANTOSolutions>\n",
       [](VNTENVptr e, VNTLPptr p, VNTNETptr, const char *n) { return VNTreadcopymipstarts(e, p, n); }, nullptr},
      {"DIMACS comment", ".min", "c ", "\np min 2 1\nn 1 1\nn 2 -1\na 1 2 0 1 1\n",
       [](VNTENVptr e, VNTLPptr, VNTNETptr net, const char *n) { return VNTNETreadcopyprob(e, net, n); }, nullptr},
      {"NET name", ".net", "MINIMIZE NETWORK t\nSUPPLY\n ", " : 1\nz : -1\nARCS\n a : z -> z\nEND\n",
       [](VNTENVptr e, VNTLPptr, VNTNETptr net, const char *n) { return VNTNETreadcopyprob(e, net, n); }, nullptr},
      {"basis name", ".bas", "NAME t\n XU ", " c1\nENDATA\n",
       [](VNTENVptr e, VNTLPptr p, VNTNETptr, const char *n) { return VNTreadcopybase(e, p, n); }, nullptr},
      {"parameter value", ".prm", "VANTO Parameter File Version 1.0\nVNT_PARAM_WORKDIR \"", "\"\n",
       [](VNTENVptr e, VNTLPptr, VNTNETptr, const char *n) { return VNTreadcopyparam(e, n); }, nullptr},
  };
  return f;
}

void write_file(const std::string &path, const format &f, size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  out << f.head;
  std::string block(1 << 20, 'x');
  for (size_t left = bytes; left > 0;) {
    const size_t n = std::min(left, block.size());
    out.write(block.data(), std::streamsize(n));
    left -= n;
  }
  out << f.tail;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double read_once(VNTENVptr env, const format &f, const std::string &path) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "t");
  VNTNETptr net = VNTNETcreateprob(env, &st, "t");
  // A problem with a column and a row for the readers that need them; the
  // MIP-start reader needs a MIP.
  const double zero = 0, lb = 0, ub = 1, rhs = 1;
  const bool mip = std::strcmp(f.ext, ".mst") == 0;
  VNTnewcols(env, lp, 1, &zero, &lb, &ub, mip ? "I" : nullptr, nullptr);
  VNTnewrows(env, lp, 1, &rhs, "L", nullptr, nullptr);
  auto t0 = std::chrono::steady_clock::now();
  f.read(env, lp, net, path.c_str());
  const double s = seconds_since(t0);
  VNTfreeprob(env, &lp);
  VNTNETfreeprob(env, &net);
  return s;
}

// Seconds glpsol takes to read the file; negative when it cannot be started.
double peer_once(const format &f, const std::string &path) {
  const child_result r = child_run({"glpsol", "--check", f.peer, path}, 3600);
  return r.started && r.exitcode != 127 ? r.wall : -1;
}

}  // namespace

int main(int argc, char **argv) {
  size_t mb = 50;
  bool peer = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--mb") && i + 1 < argc)
      mb = size_t(std::atol(argv[++i]));
    else if (!std::strcmp(argv[i], "--peer"))
      peer = true;
  }
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
  char tmpl[] = "/tmp/vnt_token_benchXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  std::printf("%-26s %8s %10s %10s %10s %8s %10s\n", "reader", "MB", "s (1/5)", "s (1/2)", "s (all)", "all/fifth",
              "glpsol s");
  for (const format &f : formats()) {
    const size_t full = mb * 1000000;
    double t[3] = {0, 0, 0};
    const size_t sizes[3] = {full / 5, full / 2, full};
    std::string path;
    for (int k = 0; k < 3; ++k) {
      path = (dir / (std::string("t") + std::to_string(k) + f.ext)).string();
      write_file(path, f, sizes[k]);
      t[k] = read_once(env, f, path);
      if (k < 2) fs::remove(path);
    }
    double p = -1;
    if (peer && f.peer) p = peer_once(f, path);
    fs::remove(path);
    std::printf("%-26s %8zu %10.3f %10.3f %10.3f %8.2f", f.name, mb, t[0], t[1], t[2], t[0] > 0 ? t[2] / t[0] : 0.0);
    if (p >= 0)
      std::printf(" %10.3f\n", p);
    else
      std::printf(" %10s\n", "-");
  }
  fs::remove_all(dir);
  VNTcloseVANTO(&env);
  return 0;
}
