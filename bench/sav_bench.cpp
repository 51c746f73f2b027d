// SAV file benchmark: the largest models of the data sets read as MPS and
// as SAV (plain and gzip) with VNTreadcopyprob, written with VNTsavwrite,
// and the same MPS files read by a peer solver's command-line program (Clp,
// else GLPK's glpsol) started as a child process in the same run. Prints
// wall times (best of the repetitions) and file sizes.
//
//   bench_sav_bench [repetitions]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "test_data_dir.h"
#include "vanto/vanto.h"

extern char **environ;

namespace {

double best_of(int reps, const std::function<bool()> &run) {
  double best = 1e300;
  for (int r = 0; r < reps; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    if (!run()) return -1;
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Runs a program with its arguments (no shell), output discarded; true when
// it exits with status 0.
bool run_child(const std::vector<std::string> &argv) {
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int st = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (st != 0) return false;
  int ws = 0;
  if (waitpid(pid, &ws, 0) != pid) return false;
  return WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
}

// Octets of the file compressed with gzip (zlib, default level).
int64_t gzip_size(const std::string &file, const std::string &out) {
  std::ifstream in(file, std::ios::binary);
  gzFile g = gzopen(out.c_str(), "wb");
  if (!g) return -1;
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), std::streamsize(buf.size()));
    if (in.gcount() > 0) gzwrite(g, buf.data(), unsigned(in.gcount()));
  }
  gzclose(g);
  return int64_t(std::filesystem::file_size(out));
}

}  // namespace

int main(int argc, char **argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string data = vanto_data_dir();
  if (data.empty()) {
    std::printf("data sets not found (set VANTO_DATA_DIR)\n");
    return 0;
  }
  std::string peer;
  if (std::filesystem::exists("/usr/bin/clp")) {
    peer = "/usr/bin/clp";
  } else if (std::filesystem::exists("/usr/bin/glpsol")) {
    peer = "/usr/bin/glpsol";
  }
  char tmpl[] = "/tmp/vnt_sav_benchXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::filesystem::path dir = tmpl;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  // Startup cost of the peer program, to read its times against.
  double peer_start = -1;
  if (peer == "/usr/bin/clp") peer_start = best_of(reps, [&] { return run_child({peer, "-quit"}); });
  std::printf("peer: %s (startup %.3f s, included in its times)\n\n", peer.empty() ? "none" : peer.c_str(),
              peer_start);
  std::printf("%-10s %9s %9s %9s %9s | %8s %8s %8s %8s | %8s %8s\n", "model", "mps MB", "mps.gz", "sav MB",
              "sav.gz", "mps s", "sav s", "sav.gz s", "peer s", "write s", "wr.gz s");
  for (const char *name : {"netlib/maros-r7", "netlib/fit2d", "netlib/qap15", "netlib/stocfor3", "miplib/nw04",
                           "miplib/air04"}) {
    const std::string mps = data + "/" + name + ".mps";
    if (!std::filesystem::exists(mps)) continue;
    const std::string base = std::filesystem::path(name).filename().string();
    const std::string sav = (dir / (base + ".sav")).string(), savgz = sav + ".gz";
    VNTLPptr lp = VNTcreateprob(env, &st, base.c_str());
    auto read = [&](const std::string &f) { return VNTreadcopyprob(env, lp, f.c_str(), nullptr) == 0; };
    double t_mps = best_of(reps, [&] { return read(mps); });
    double t_write = best_of(reps, [&] { return VNTsavwrite(env, lp, sav.c_str()) == 0; });
    double t_writegz = best_of(reps, [&] { return VNTsavwrite(env, lp, savgz.c_str()) == 0; });
    double t_sav = best_of(reps, [&] { return read(sav); });
    double t_savgz = best_of(reps, [&] { return read(savgz); });
    double t_peer = -1;
    if (peer == "/usr/bin/clp")
      t_peer = best_of(reps, [&] { return run_child({peer, mps, "-quit"}); });
    else if (!peer.empty())
      t_peer = best_of(reps, [&] { return run_child({peer, "--freemps", mps, "--check"}); });
    const double mb = 1e6;
    std::printf("%-10s %9.2f %9.2f %9.2f %9.2f | %8.3f %8.3f %8.3f %8.3f | %8.3f %8.3f\n", base.c_str(),
                double(std::filesystem::file_size(mps)) / mb, double(gzip_size(mps, (dir / "m.gz").string())) / mb,
                double(std::filesystem::file_size(sav)) / mb, double(std::filesystem::file_size(savgz)) / mb, t_mps,
                t_sav, t_savgz, t_peer, t_write, t_writegz);
    std::fflush(stdout);
    VNTfreeprob(env, &lp);
  }
  VNTcloseVANTO(&env);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
