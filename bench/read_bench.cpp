// Reading speed of the model-file readers on the public C API: reads the
// largest model files of the data folder and generated files with one very
// long row (LP and MPS form) with VNTreadcopyprob, and prints per file the
// size, the best wall time of the repeats and the speed in MB/s (10^6 bytes
// per second). With --peer the same files are read by glpsol beside it
// (`glpsol --check`, started without a shell; its time includes the start
// of the process).
//
//   bench_read_bench [options] [model files...]
//     --data DIR     data folder (default: VANTO_DATA_DIR or the folder
//                    beside the source tree)
//     --largest N    the N largest .mps/.lp files under DIR (default 5;
//                    0: none)
//     --longrow N    terms of the generated long row (default 600000; 0:
//                    no generated files)
//     --repeat R     reads per file, the best time counts (default 3)
//     --peer         time glpsol on the same files
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "peer_run.h"

namespace fs = std::filesystem;

namespace {

struct options {
  std::string data;
  std::vector<std::string> files;
  int largest = 5, repeat = 3;
  long longrow = 600000;
  bool peer = false;
};

// The data sets' folder; the usual place when it is not found, so that the
// message about missing files names a path.
std::string default_data_dir() {
  const std::string d = vanto_data_dir();
  return d.empty() ? "../shared/data" : d;
}

[[noreturn]] void usage(const char *why) {
  std::fprintf(stderr, "read_bench: %s\n(see the comment at the top of bench/read_bench.cpp for the options)\n", why);
  std::exit(2);
}

options parse(int argc, char **argv) {
  options o;
  o.data = default_data_dir();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(("missing value after " + a).c_str());
      return argv[++i];
    };
    if (a == "--data") o.data = value();
    else if (a == "--largest") o.largest = std::atoi(value().c_str());
    else if (a == "--longrow") o.longrow = std::atol(value().c_str());
    else if (a == "--repeat") o.repeat = std::max(1, std::atoi(value().c_str()));
    else if (a == "--peer") o.peer = true;
    else if (a.rfind("--", 0) == 0) usage(("unknown option " + a).c_str());
    else o.files.push_back(a);
  }
  return o;
}

// The n largest model files under dir.
std::vector<std::string> largest_files(const std::string &dir, int n) {
  std::vector<std::pair<uintmax_t, std::string>> all;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string ext = it->path().extension().string();
    if (ext == ".mps" || ext == ".lp") all.emplace_back(it->file_size(), it->path().string());
  }
  std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  std::vector<std::string> out;
  for (int k = 0; k < n && k < int(all.size()); k++) out.push_back(all[size_t(k)].second);
  return out;
}

// One row of n terms (coefficients 1..7) over n columns, eight terms a line.
void write_longrow_lp(const std::string &path, long n) {
  std::ofstream f(path);
  f << "Minimize\n obj: x0\nSubject To\n c1:";
  for (long j = 0; j < n; j++) {
    f << " + " << (j % 7) + 1 << " x" << j;
    if (j % 8 == 7) f << "\n";
  }
  f << " >= 1\nEnd\n";
}

// The same row in MPS form: every column has its entry in row c1.
void write_longrow_mps(const std::string &path, long n) {
  std::ofstream f(path);
  f << "NAME          LONGROW\nROWS\n N  obj\n G  c1\nCOLUMNS\n";
  for (long j = 0; j < n; j++) {
    f << "    x" << j;
    if (j == 0) f << "  obj  1";
    f << "  c1  " << (j % 7) + 1 << "\n";
  }
  f << "RHS\n    rhs  c1  1\nENDATA\n";
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct reading {
  int status = 0, rows = 0, cols = 0, nnz = 0;
  double seconds = 0;
};

reading read_once(VNTENVptr env, const std::string &file) {
  reading r;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "bench");
  if (!lp) return r.status = st, r;
  auto t0 = std::chrono::steady_clock::now();
  r.status = VNTreadcopyprob(env, lp, file.c_str(), nullptr);
  r.seconds = seconds_since(t0);
  if (!r.status) {
    r.rows = VNTgetnumrows(env, lp);
    r.cols = VNTgetnumcols(env, lp);
    r.nnz = VNTgetnumnz(env, lp);
  }
  VNTfreeprob(env, &lp);
  return r;
}

// Seconds glpsol takes to read and check the file; negative when it fails.
double peer_once(const std::string &file) {
  const bool lp = fs::path(file).extension() == ".lp";
  const child_result r = child_run({"glpsol", "--check", lp ? "--lp" : "--freemps", file}, 3600);
  return r.started && r.exitcode == 0 ? r.wall : -1;
}

}  // namespace

int main(int argc, char **argv) {
  options o = parse(argc, argv);
  std::vector<std::string> files = o.files;
  if (o.largest > 0) {
    std::vector<std::string> big = largest_files(o.data, o.largest);
    if (big.empty()) std::fprintf(stderr, "read_bench: no model files under %s\n", o.data.c_str());
    files.insert(files.end(), big.begin(), big.end());
  }
  fs::path tmp;
  if (o.longrow > 0) {
    tmp = fs::temp_directory_path() / ("vanto_read_bench_" + std::to_string(getpid()));
    fs::create_directories(tmp);
    const std::string stem = "longrow" + std::to_string(o.longrow);
    write_longrow_lp((tmp / (stem + ".lp")).string(), o.longrow);
    write_longrow_mps((tmp / (stem + ".mps")).string(), o.longrow);
    files.push_back((tmp / (stem + ".lp")).string());
    files.push_back((tmp / (stem + ".mps")).string());
  }

  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) {
    std::fprintf(stderr, "read_bench: VNTopenVANTO failed with status %d\n", st);
    return 1;
  }
  std::printf("%-24s %9s %8s %8s %9s %9s %8s%s\n", "file", "MB", "rows", "cols", "nonzeros", "seconds", "MB/s",
              o.peer ? "   glpsol s   MB/s" : "");
  int failures = 0;
  for (const std::string &file : files) {
    std::error_code ec;
    const double mb = double(fs::file_size(file, ec)) / 1e6;
    reading best;
    for (int k = 0; k < o.repeat; k++) {
      reading r = read_once(env, file);
      if (k == 0 || (r.status == 0 && r.seconds < best.seconds)) best = r;
      if (r.status) break;
    }
    const std::string name = fs::path(file).filename().string();
    if (best.status) {
      std::printf("%-24s %9.2f  read failed with status %d\n", name.c_str(), mb, best.status);
      failures++;
      continue;
    }
    std::printf("%-24s %9.2f %8d %8d %9d %9.3f %8.1f", name.c_str(), mb, best.rows, best.cols, best.nnz,
                best.seconds, mb / std::max(best.seconds, 1e-9));
    if (o.peer) {
      double p = -1;
      for (int k = 0; k < o.repeat; k++) {
        double s = peer_once(file);
        if (s < 0) break;
        p = p < 0 ? s : std::min(p, s);
      }
      if (p < 0) std::printf("   %9s %6s", "failed", "-");
      else std::printf("   %9.3f %6.1f", p, mb / std::max(p, 1e-9));
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  VNTcloseVANTO(&env);
  if (!tmp.empty()) fs::remove_all(tmp);
  return failures ? 1 : 0;
}
