// Runs an open-source LP solver (Clp's command-line program `clp`, HiGHS's
// `highs` or GLPK's `glpsol`) on a model file as a child process and reads its status,
// objective, iteration count and solve time from its output, so that the LP
// benchmark can print time ratios against it.
//
// The child is started with posix_spawnp and an argument vector (no shell;
// file names are passed as they are), with stdin from /dev/null and its
// output in an unlinked temporary file. The solver's own time limit is set,
// and the child is killed when it runs past that limit by more than a
// margin. One thread: OMP_NUM_THREADS=1 is put in its environment.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

struct peer_config {
  std::string name;           // "clp", "highs" or "glpsol"
  std::string program;        // executable (searched in PATH)
  std::string method = "dual";  // dual or primal (Clp also barrier; HiGHS dual or barrier)
  bool presolve = true;
  double timelimit = 600.0;
  bool dimacs = false;  // glpsol: the file is a DIMACS min-cost-flow problem
  // cbc solve: the relative and absolute gap tolerances (negative: Cbc's
  // own) and a file for its final point (empty: none written).
  double relgap = -1.0, absgap = -1.0;
  std::string solution = {};
  // cbc solve: threads of the search; above 1 the limit counts wall
  // seconds (-timeMode elapsed) instead of CPU seconds.
  int threads = 1;
  // Wall seconds after which the child is killed; 0: the time limit times
  // 1.2 plus 10 (a CPU-time limit on a loaded machine needs more).
  double killafter = 0.0;
};

// inforunbd: "infeasible or unbounded" without telling which (HiGHS's presolve).
enum class peer_status { optimal, infeasible, unbounded, inforunbd, timelimit, other, failed };

struct peer_result {
  peer_status status = peer_status::failed;
  double objective = NAN;
  long long iterations = -1;
  double wall = 0.0;   // whole process, start to exit
  double cpu = 0.0;    // whole process, user and system CPU time
  double solve = NAN;  // the solve time the solver reports (NaN when none)
  bool killed = false;
  int exitcode = -1;
  std::string output;  // everything the solver printed
};

inline const char *peer_status_name(peer_status s) {
  switch (s) {
    case peer_status::optimal: return "optimal";
    case peer_status::infeasible: return "infeasible";
    case peer_status::unbounded: return "unbounded";
    case peer_status::inforunbd: return "inforunbd";
    case peer_status::timelimit: return "timelimit";
    case peer_status::other: return "other";
    case peer_status::failed: return "failed";
  }
  return "?";
}

// The argument vector of the solver for one file.
inline std::vector<std::string> peer_argv(const peer_config &c, const std::string &file, bool fixed_mps) {
  std::vector<std::string> a{c.program};
  char tl[32];
  std::snprintf(tl, sizeof tl, "%.0f", std::max(1.0, std::ceil(c.timelimit)));
  if (c.name == "cbc" && c.method == "solve") {
    // A whole MIP solve with the solver's defaults under the time limit.
    a.push_back(file);
    a.push_back("-sec");
    a.push_back(tl);
    char g[32];
    if (c.relgap >= 0) {
      std::snprintf(g, sizeof g, "%.10g", c.relgap);
      a.push_back("-ratioGap");
      a.push_back(g);
    }
    if (c.absgap >= 0) {
      std::snprintf(g, sizeof g, "%.10g", c.absgap);
      a.push_back("-allowableGap");
      a.push_back(g);
    }
    if (c.threads > 1) {
      a.push_back("-threads");
      a.push_back(std::to_string(c.threads));
      a.push_back("-timeMode");
      a.push_back("elapsed");
    }
    a.push_back("-solve");
    if (!c.solution.empty()) {
      a.push_back("-solu");
      a.push_back(c.solution);
    }
  } else if (c.name == "cbc") {
    // The preprocessing of the MIP solver and no branching: its log names
    // the sizes of the preprocessed model.
    a.push_back(file);
    a.push_back("-preprocess");
    a.push_back("on");
    a.push_back("-sec");
    a.push_back(tl);
    a.push_back("-maxNodes");
    a.push_back("0");
    a.push_back("-solve");
  } else if (c.name == "clp") {
    // Options are carried out in the order given: read, settings, solve.
    a.push_back("-import");
    a.push_back(file);
    a.push_back("-presolve");
    a.push_back(c.presolve ? "on" : "off");
    a.push_back("-sec");
    a.push_back(tl);
    a.push_back(c.method == "barrier" ? "-barrier" : c.method == "primal" ? "-primalsimplex" : "-dualsimplex");
  } else if (c.name == "highs") {
    // The dual simplex (serial) or the interior point with its crossover.
    a.push_back("--solver");
    a.push_back(c.method == "barrier" ? "ipm" : "simplex");
    a.push_back("--threads");
    a.push_back("1");
    if (c.method != "barrier") {
      a.push_back("--parallel");
      a.push_back("off");
    }
    a.push_back("--presolve");
    a.push_back(c.presolve ? "on" : "off");
    a.push_back("--time_limit");
    a.push_back(tl);
    a.push_back(file);
  } else {
    a.push_back(c.dimacs ? "--mincost" : fixed_mps ? "--mps" : "--freemps");
    a.push_back(file);
    a.push_back(c.method == "primal" ? "--primal" : "--dual");
    a.push_back(c.presolve ? "--presol" : "--nopresol");
    a.push_back("--tmlim");
    a.push_back(tl);
  }
  return a;
}

// Reads status, objective, iterations and solve time from the output.
inline void peer_parse(const peer_config &c, peer_result *r) {
  std::istringstream in(r->output);
  std::string line;
  r->status = peer_status::other;
  while (std::getline(in, line)) {
    const char *s = line.c_str();
    double v = 0.0, t = 0.0;
    long long it = 0;
    if (c.name == "clp") {
      // "Optimal objective -464.7531429 - 5 iterations time 0.002[, Presolve 0.00]"
      if (std::sscanf(s, "Optimal objective %lf - %lld iterations time %lf", &v, &it, &t) == 3) {
        r->status = peer_status::optimal;
        r->objective = v;
        r->iterations = it;
        r->solve = t;
      } else if (std::strstr(s, "Primal infeasible") == s || std::strstr(s, "Problem is infeasible") == s) {
        r->status = peer_status::infeasible;
      } else if (std::strstr(s, "Dual infeasible") == s || std::strstr(s, "Problem is unbounded") == s) {
        r->status = peer_status::unbounded;
      } else if (std::strstr(s, "Stopped on time") == s || std::strstr(s, "Stopped objective") == s) {
        // The second form is the closing line of a run the time limit ended
        // ("Stopped objective 788.2 - 61302 iterations time 60.002"); it is
        // given no other limit.
        r->status = peer_status::timelimit;
      }
      // The last line "... - N iterations time T" of any outcome.
      if (const char *p = std::strstr(s, " iterations time ")) {
        const char *q = p;
        while (q > s && q[-1] != ' ') --q;
        if (std::sscanf(q, "%lld iterations time %lf", &it, &t) == 2) {
          r->iterations = it;
          r->solve = t;
        }
      }
    } else if (c.name == "highs") {
      // The closing summary: "Model status        : Optimal", "Simplex
      // iterations: 6" (or "IPM       iterations: 9"), "Objective value     :
      // -4.6475314286e+02". Its "HiGHS run time" is wall-clock time with
      // reading, no solve time beside Clp's CPU seconds: the solve time
      // stays unset, and the benchmark takes the whole process's.
      char word[64] = "";
      if (std::sscanf(s, "Model status : %63[^\n]", word) == 1) {
        const std::string m = word;
        r->status = m == "Optimal"                              ? peer_status::optimal
                    : m == "Infeasible"                         ? peer_status::infeasible
                    : m == "Unbounded"                          ? peer_status::unbounded
                    : m.find("infeasible or unbounded") != std::string::npos ? peer_status::inforunbd
                    : m == "Time limit reached"                 ? peer_status::timelimit
                                                                : peer_status::other;
      } else if (std::sscanf(s, "Simplex iterations: %lld", &it) == 1 ||
                 std::sscanf(s, "IPM iterations: %lld", &it) == 1) {
        // The interior point's count comes first; a crossover's simplex
        // count after it is not added.
        if (r->iterations < 0) r->iterations = it;
      } else if (std::sscanf(s, "Objective value : %lf", &v) == 1) {
        r->objective = v;
      }
    } else {
      // Progress lines "*  1234: obj =  -4.647531429e+02 inf = ..." (the
      // asterisk or hash marks a feasible point); the last one counts.
      const char *p = s;
      while (*p == ' ' || *p == '*' || *p == '#') ++p;
      if (p != s && std::sscanf(p, "%lld: obj = %lf", &it, &v) == 2) {
        r->iterations = it;
        r->objective = v;
      } else if (std::strstr(s, "OPTIMAL LP SOLUTION FOUND") == s) {
        r->status = peer_status::optimal;
      } else if (std::strstr(s, "PROBLEM HAS NO PRIMAL FEASIBLE SOLUTION") == s ||
                 std::strstr(s, "LP HAS NO PRIMAL FEASIBLE SOLUTION") == s) {
        r->status = peer_status::infeasible;
      } else if (std::strstr(s, "PROBLEM HAS UNBOUNDED SOLUTION") == s ||
                 std::strstr(s, "LP HAS UNBOUNDED PRIMAL SOLUTION") == s ||
                 std::strstr(s, "PROBLEM HAS NO DUAL FEASIBLE SOLUTION") == s ||
                 std::strstr(s, "LP HAS NO DUAL FEASIBLE SOLUTION") == s) {
        r->status = peer_status::unbounded;
      } else if (std::strstr(s, "TIME LIMIT EXCEEDED") == s) {
        r->status = peer_status::timelimit;
      } else if (std::sscanf(s, "Time used: %lf secs", &t) == 1) {
        r->solve = t;  // tenths of a second only
      }
    }
  }
  if (r->status != peer_status::optimal && (c.name == "glpsol" || c.name == "highs")) r->objective = NAN;
}

// A child process's run: wall and CPU time, exit code and output.
struct child_result {
  bool started = false;
  double wall = 0.0;  // start to exit
  double cpu = 0.0;   // user and system CPU time
  bool killed = false;
  int exitcode = -1;
  std::string output;  // everything it printed, or why it did not start
};

// Runs args (searched in PATH, no shell) with stdin from /dev/null, its
// output in an unlinked temporary file and OMP_NUM_THREADS=1 in its
// environment; kills it after killafter wall seconds.
inline child_result child_run(const std::vector<std::string> &args, double killafter) {
  child_result r;
  char tmpl[] = "/tmp/lp_bench_peer_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd < 0) {
    r.output = std::string("no temporary file: ") + std::strerror(errno);
    return r;
  }
  unlink(tmpl);

  std::vector<char *> argv;
  for (const std::string &s : args) argv.push_back(const_cast<char *>(s.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envs;
  for (char **e = environ; *e; ++e)
    if (std::strncmp(*e, "OMP_NUM_THREADS=", 16) != 0) envs.push_back(*e);
  envs.push_back("OMP_NUM_THREADS=1");
  std::vector<char *> envp;
  for (const std::string &s : envs) envp.push_back(const_cast<char *>(s.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fd, 1);
  posix_spawn_file_actions_adddup2(&fa, fd, 2);
  pid_t pid = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    close(fd);
    r.output = std::string("cannot start ") + args[0] + ": " + std::strerror(rc);
    return r;
  }
  r.started = true;

  // The watcher kills the child at the deadline unless the main thread has
  // seen it exit; the child is reaped only after that, so its process id
  // cannot have been reused when the watcher kills.
  std::mutex mu;
  std::condition_variable cv;
  bool exited = false, killed = false;
  const auto deadline = t0 + std::chrono::duration<double>(killafter);
  std::thread watcher([&] {
    std::unique_lock<std::mutex> lk(mu);
    if (!cv.wait_until(lk, deadline, [&] { return exited; })) {
      kill(pid, SIGKILL);
      killed = true;
    }
  });
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  {
    std::lock_guard<std::mutex> lk(mu);
    exited = true;
  }
  cv.notify_all();
  watcher.join();
  int wstatus = 0;
  struct rusage ru {};
  while (wait4(pid, &wstatus, 0, &ru) < 0 && errno == EINTR) {
  }
  r.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
  r.killed = killed;
  r.exitcode = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;

  lseek(fd, 0, SEEK_SET);
  char buf[65536];
  ssize_t k;
  while ((k = read(fd, buf, sizeof buf)) > 0) r.output.append(buf, size_t(k));
  close(fd);
  return r;
}

// Runs the solver on one file and waits at most the time limit plus a
// margin.
inline peer_result peer_run_file(const peer_config &c, const std::string &file, bool fixed_mps = false) {
  peer_result r;
  child_result x = child_run(peer_argv(c, file, fixed_mps), c.killafter > 0 ? c.killafter : c.timelimit * 1.2 + 10.0);
  r.output = std::move(x.output);
  if (!x.started) return r;
  r.wall = x.wall;
  r.cpu = x.cpu;
  r.killed = x.killed;
  r.exitcode = x.exitcode;
  peer_parse(c, &r);
  if (r.killed) r.status = peer_status::timelimit;
  return r;
}

// Runs the solver; glpsol reads fixed and free MPS with different options,
// so a file it cannot read as fixed MPS is read again as free MPS (the time
// of the failed read is not counted).
inline peer_result peer_run(const peer_config &c, const std::string &file) {
  peer_result r = peer_run_file(c, file, c.name == "glpsol");
  if (c.name == "glpsol" && r.status == peer_status::other && r.output.find("MPS file processing error") != std::string::npos)
    r = peer_run_file(c, file, false);
  return r;
}
