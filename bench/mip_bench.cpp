// The MIP benchmark on the MIPLIB instances of the data sets.
//
//   mip_bench --presolve [--off PARAM] [--on PARAM=VALUE] [--cbc] [--mip] [--tilim SECONDS] [--filter TEXT]
//   mip_bench --presolve --indicators [--tilim SECONDS]
//   mip_bench --solve [--tilim SECONDS] [--gap REL] [--peer cbc] [--threads N] [--csv FILE] [--filter TEXT[,TEXT]...] [--param ID=VALUE]...
//   mip_bench --threads [--tilim SECONDS] [--gap REL] [--filter TEXT[,TEXT]...] [--counts N,...] [--det]
//             [--peers cbc,highs|none] [--peercounts N,...] [--profile] [--param ID=VALUE]...
//   mip_bench --root [--tilim SECONDS] [--filter TEXT]
//   mip_bench --cuts [--tilim SECONDS] [--peer cbc] [--filter TEXT]
//   mip_bench --root --cuts [--solves] [--cbc] [--tilim SECONDS] [--filter TEXT]
//   mip_bench --root --covers [--solves] [--cbc] [--tilim SECONDS] [--filter TEXT]
//   mip_bench --root --mcf [--solves] [--cbc] [--tilim SECONDS] [--filter TEXT]
//   mip_bench --root --disj [--solves] [--cbc] [--tilim SECONDS] [--filter TEXT]
//   mip_bench --root --probe [--solves] [--cbc] [--tilim SECONDS] [--filter TEXT]
//   mip_bench --root --subcuts [--solves] [--cbc] [--tilim SECONDS] [--filter TEXT]
//   mip_bench --road [--tilim SECONDS] [--peer cbc] [--filter TEXT] [--setting ID=VALUE]...
//   mip_bench --symmetry [--bins] [--tilim SECONDS] [--filter TEXT]
//
// --symmetry: per instance permutation detection on the model as read (the
// seconds, log10 of the group order found, structures and blocks), then
// VNTmipopt (one thread) with SYMMETRY 0, -1 and 4: status, seconds and
// nodes of each, and the share of the detection in the -1 solve time.
// --symmetry --bins: generated bin packings instead, beside Cbc (see
// bins_all).
//   mip_bench --mipstart [--tilim SECONDS] [--filter TEXT]
//   mip_bench --nodefiles [--tilim SECONDS] [--filter TEXT]
//   mip_bench --localrows [--tilim SECONDS] [--filter TEXT] [--threads N]
//
// --localrows: models with binary knapsack rows (p0201, p0548, misc07, two
// generated knapsacks of 50 binaries and 5 rows and one of 100; --filter
// picks) searched with every cut family and the periodic heuristics off and
// a user-cut callback that adds the node's covers as local cuts at every
// node (tests/vanto/cb_covers.h), under node limits of 2000, 8000, 32000
// and 128000 (until one finishes), each run in a child process: nodes,
// local covers added, the peak memory of the process, seconds, and whether
// a finished search reached the published optimum (the objective, for a
// generated model) at a point the model's rows accept. The peak memory of
// the longer searches shows whether the local rows of closed nodes are
// given back.
//   mip_bench --sweep [--variant NAME[,NAME]...] [--tilim SECONDS] [--filter NAME[,NAME]...] [--threads N] [--parallelmode M]
//
// --sweep: per instance (--filter: exact names) VNTmipopt under a wall-clock
// limit (default 60 s) on the model as read and on variants of it that must
// give the same answer: base (one thread), nopre (PREIND 0), perm (rows and
// columns shuffled), flip (objective negated, sense flipped), det4 and opp4
// (four threads, deterministic and opportunistic), lazy (every fifth row
// moved to lazy constraints), cuts (every fifth row also given as a user
// cut), ind (rows that are big-M constraints on a binary with at least two
// other terms written as indicator constraints; left out when there are
// none), start (the optimal point of the base run given as a MIP start;
// needs base in the same run), mixed (lazy and cuts at once, on other rows,
// with that start where base proved one) and relax (the model solved as an LP first,
// VNTchgprobtype to LP and VNTlpopt, its column types given back), resume
// and resume1000 (a first call stopped at 50 or 1000 nodes, the checked
// call going on; det4resume and det4resume1000 the same on four threads,
// deterministic), sos (rows
// x_1 + ... + x_k <= 1 or = 1 over binaries also stated as SOS1 sets, the
// packing rows left out, the partitioning ones kept as >= 1; left out when
// there are none), minmax (the chosen rows a x <= b, a x >= b stated as
// y = max(a x, b), y = min(a x, b) on a new column y fixed at b), qrow
// (the chosen rows with binary terms of positive coefficient in their <=
// form written as convex quadratic rows, each such a_j x_j as
// a_j x_j^2), abs (the chosen rows L <= a x <= b, from the bounds on one
// side, written as a x - s = (L + b) / 2 and t = |s| with t <= (b - L) / 2),
// pwl (the costs of every fifth column moved onto a new column
// z_j = f(x_j), f piecewise linear and equal to c_j x_j at every value the
// column may take, not convex between the integers of an integer column),
// qprod (packing rows over at most 8 binaries written as
// sum_{i<j} x_i x_j <= 0), qobj (the product of two columns of each
// packing row, 0 where the row holds, added to the objective with weights
// of both signs), cbq (callbacks on every thread check what they read
// against the file and the optimum; four deterministic threads; cbqflip
// the same with the objective negated and the sense flipped),
// lazycb (the chosen rows given back by lazy-constraint and user-cut
// callbacks; four deterministic threads) and cbbranch (a branch callback
// puts its own branching on the most fractional column in place of the
// search's; four deterministic threads), see cb_audit. --threads N and
// --parallelmode M (1 deterministic, -1
// opportunistic, 0 automatic) put every variant on N threads in that mode.
// A name
// with "-np" appended (perm-np) runs that variant with PREIND 0; with
// "-lp", "-mps" or "-sav" appended (ind-lp) the variant is written in that
// form (VNTwriteprob) and read back before the solve. Every answer is checked as in --solve; a
// line per run with the rows moved or rewritten, status, objective and
// bound in the model's terms, nodes, wall seconds and the check. Exit
// status 3 when a check fails. --variant qp runs the quadratic side
// instead (see qp_sweep_all).
//   mip_bench --lpsweep [--method NAME[,NAME]...] [--variant NAME[,NAME]...] [--tilim SECONDS] [--filter NAME[,NAME]...]
//
// --lpsweep: the LP methods on netlib, netlib-infeas and Kennington in
// variants that must give the same answer (see lp_sweep_all).
//   mip_bench --roundtrip [--dir FOLDER] [--tilim SECONDS] [--filter NAME[,NAME]...]
//
// --roundtrip: every instance written as LP, MPS and SAV and read back
// (see roundtrip_all).
//   mip_bench --pwl [--tilim SECONDS]
//
// --pwl: generated production plans with concave piecewise-linear costs
// (pwlcost_gen.h; 50, 100, 200 and 400 activities, three seeds each)
// stated with VNTEaddpwl and solved by VNTmipopt with THREADS 1 and
// THREADS 4 (deterministic), and with THREADS 4 and PREIND 0 stopped at
// 5000 nodes (the node rate of a search whose nodes all propagate the
// constraints), beside Cbc on the form written by hand (weights and piece
// binaries, one thread): per model and run the MIP status, wall seconds and
// nodes; every point checked against the generated model (y = f(x),
// integrality, rows) and the optima against each other. The summary gives
// per run the number solved and the shifted geometric mean of the wall
// seconds (shift 1 s, unsolved at twice the limit but for the node-limited
// run) with the ratio to Cbc's.
// --nodefiles: the largest trees of the set (stein45, misc07, mas76, bell3a,
// vpm2 unless --filter names others) solved with WORKMEM 128 (node files
// only past 128 MB), with WORKMEM 8 and with WORKMEM 1, both NODEFILEIND 3
// (compressed files past 8 MB, 1 MB), one thread each, each run in a
// process of its own: MIP status, nodes, seconds and the peak resident
// memory of the process (MB), and the time ratios to the first run.
//
// --mipstart: per instance the MIP status, seconds and seconds to the first
// incumbent (a second run stopped by INTSOLLIM 1) without a start, then with
// the solution of that run (when it is optimal) given as a level-1 start of
// every column, and as a partial level-3 start of every other integer
// column (the sub-MIP over the rest completes it). One thread each. The
// summary gives the number solved and the shifted geometric means of both
// times per case.
//
// --road: the solve sequence under several settings, one thread each: the
// default against each --setting (by default PREIND 0, HEURFREQ -1 and
// REPEATPRESOLVE 0). Per instance and setting the MIP status, seconds,
// nodes and the seconds to the first incumbent (a second run stopped by
// INTSOLLIM 1; "-" when none is found in the limit); --peer cbc adds Cbc's
// status, seconds and the time ratio vanto/Cbc at the default. The summary
// gives per setting the number solved (101/102) and the shifted geometric
// means (shift 10 s; unsolved runs count with the limit) of the solve time
// and of the time to the first incumbent.
//
// --solve: per instance VNTmipopt (one thread, the limit in CPU seconds,
// default 60, relative gap --gap, default 1e-4, absolute gap 1e-6) with its
// MIP status, objective, best bound, relative gap, nodes and CPU and wall
// seconds. --param sets an integer parameter for every solve (for example
// 2028=1 for the variable-selection rule). --peer cbc runs Cbc on the same
// file right after with the same limit (its CPU-time limit) and gaps, with
// the same columns and the ratio of the CPU seconds vanto/Cbc. Every final
// point of both is checked by mip_check.h against the file as its own
// reader reads it (bounds, integrality, rows, objective), and every answer
// against optimal.tsv (an optimal answer within the gaps, no incumbent
// better than the optimum, no bound past it, no infeasible or unbounded
// status); a failed check shows as WRONG, is listed at the end, counts in
// the summary and makes the exit status 3. The summary gives per solver
// the proved optima, the wrong answers and the shifted geometric mean of
// the CPU seconds (shift 1 s, unsolved or wrong runs at twice the limit),
// and their ratio. --csv writes the lines perf_profile.py reads. --threads N
// runs both on N threads (vanto THREADS N, Cbc -threads N); the limit, the
// seconds and the means are then wall seconds (vanto CLOCKTYPE 2, Cbc
// -timeMode elapsed), since CPU seconds add up over the threads.
//
// --threads (without a count): per instance VNTmipopt with THREADS 1, then
// 2, 4 and 8 (--counts) in the deterministic (PARALLELMODE 1) and, unless
// --det, the opportunistic (PARALLELMODE -1) mode, and the peers (--peers:
// Cbc -threads N, HiGHS --threads N, default Cbc) at the same counts or at
// --peercounts (thread counts above the processors this process may run
// on are left out), each under the same wall-clock limit (default 60 s)
// and checked as in --solve: per run the status, nodes, wall seconds and
// (vanto) ticks. The summary gives per configuration the proved optima,
// the wrong answers, the shifted geometric mean of the wall seconds, the
// speed-up against the same solver's one thread, the geometric mean of the
// per-instance speed-ups over the instances one thread takes more than 1 s
// on with the smallest of them, vanto's mean over each peer's at the same
// thread count, and the deterministic/opportunistic time ratio (over all
// instances and over those both solve). --profile adds per vanto run its
// process CPU seconds (over the wall seconds: the processors the run got)
// and where the time went, from the run record of the search: the root
// (with the main thread's wait at the join of the heuristics beside the
// root LP) and its parallel phase (auxiliary root threads, and the main
// thread's waits for them), the set-up and end of the
// branch and cut, and per worker its node processing (of which node LPs,
// node cut rounds and node heuristics, the last two with LPs of their own,
// and the choice of the branching with its strong branching),
// its own turn sections, its waits for a turn, for the slowest worker and
// without nodes, with its nodes, passes, iterations per node LP, wall
// nanoseconds per tick (of node processing, of its node LPs, of the rest)
// and the ticks the clock alignment added. --param ID=VALUE (repeatable)
// sets an integer parameter for every vanto run (for example 1124, the
// random seed, to see how far a count's figures move with the search's
// path).
//
// --root: per instance the root structure of the search: VNTmipopt with
// implied integers (hidden 2100) and dominance (hidden 2038) off, then on,
// each with its root bound, status, objective, nodes and seconds; the
// seconds of the root (a solve with node limit 0) and the share of the root
// structure phase in it; beside them the counts of the root structure
// (implied integers, implication entries, knapsack row sides, row pairs,
// columns with a dominance list).
//
// --cuts: per instance the root gap the root cut loop closes ((bound after
// the cut loop - root LP bound) / (optimum - root LP bound), both from
// node-limit-0 runs, the first with CUTPASS -1), the cuts applied, then the
// status, nodes and seconds of a full solve with cuts at their defaults and
// of one with CUTPASS -1; --peer cbc adds Cbc's seconds and the time ratio
// (cuts at default / Cbc).
//
// --root --cuts: per instance the root bound of the LP (node limit 0, no
// cut round) and the share of the gap to the optimum that the root cut loop
// closes (node limit 0, one thread, no heuristics) with COVERS 2 alone,
// FRACCUTS 2 alone, MIRCUTS and FLOWCOVERS 2 alone, FLOWPATHS 2 alone and the defaults, with
// the cuts counted for the families (at the end of the line: CLIQUES 2
// alone and ZEROHALFCUTS 2 alone with their counts and seconds); then three separation rounds of the
// kit's separators (aggregation, flow paths without a switch map, fractional)
// on the LP relaxation, each followed by a dual re-solve with the cuts as
// rows, with the seconds of separation and of the re-solves. --cbc adds
// Cbc's root bound ("cuts changed objective from A to B" of a node-limit-0
// run); --solves adds full solves under the time limit with the defaults and
// with FRACCUTS, MIRCUTS, FLOWCOVERS and FLOWPATHS -1 (seconds and nodes),
// and at the end with CLIQUES and ZEROHALFCUTS -1.
//
// --root --covers: per instance the share of the root gap closed (node
// limit 0, one thread, no heuristics) by COVERS 2 alone, GUBCOVERS 2 alone,
// COVERS 2 with hidden 2083 = 10 (enumerated covers) and the defaults, with
// the cover and GUB cover counts and the seconds of each run, and the
// seconds the covering LPs took in the enumerated run; --cbc adds Cbc's
// root bound; --solves adds full solves with the defaults and with COVERS
// and GUBCOVERS -1 (seconds and nodes).
//
// --root --mcf: per instance the multi-commodity-flow detection (seconds,
// share of the root of the defaults with MCFCUTS 2, the networks found and
// the nodes, arcs and commodities of the largest) and the share of the root
// gap closed by MCFCUTS 2 alone (cut count, seconds of the separator calls,
// detection included), by the defaults with MCFCUTS -1 and with MCFCUTS 2;
// then the generated network-design family of the tests (three directed
// sizes, two undirected) with the root gap closed against the best bound of
// a full solve. --solves adds full solves with MCFCUTS -1 and 2 (seconds
// and nodes; for the MIPLIB rows beside the defaults).
// --root --probe: per instance the root bound without probing (PROBE -1,
// node limit 0, no cut round), then for the default probing and PROBE 3
// the share of that root gap the probing closes, the fixed and tightened
// counts and the seconds of the probing log lines and probing's share of
// the root's seconds; the share of the root gap closed by implied-bound cuts
// alone (IMPLBD 2, every other family off) with their count; --solves adds
// full solves with the defaults and with PROBE -1 (seconds and nodes).
// --root --disj: per instance the share of the root gap closed (node limit
// 0, one thread, no heuristics, every other family off) by DISJCUTS 1, 2
// and 3, by DISJCUTS 3 without the improvement step, and by the objective
// disjunctions (hidden 2081 at 1, the loop run by a user-cut callback that
// adds nothing, STRONGCANDLIM at its
// default), each with its cut count, seconds and the share of those seconds
// spent beyond the root LP (the LP-only run's seconds); --solves adds full
// solves with DISJCUTS -1 and 2 (seconds and nodes).
//
// --root --subcuts: per instance the share of the root gap closed (node
// limit 0, one thread, no heuristics) by the tightening cuts alone (hidden
// 2080 at 1, every other family off: cut count, seconds, share of them in
// the lifting sub-MIPs), by covers alone without the GCS separator and
// with it (its certificate-MIP calls, seconds, share in its sub-problems),
// by the defaults without both and by the defaults with both (seconds and
// the share in sub-MIPs). --solves adds full solves with both on and both
// off (seconds, nodes), the points the local improvement of the
// heuristics improved in the run with both on, and that run again without
// the local improvement (seconds, nodes).
//
// --presolve --indicators: generated facility-location models (50 to 500
// sites, 20 customers, two indicator constraints per site) at hidden 1107 =
// 0..3 and with big-M rows (hidden 2099 = 1e4): sizes and indicator
// constraints before and after VNTpresolve, its seconds, and VNTmipopt's
// status, objective, nodes and seconds.
//
// --presolve: per instance the rows, columns, nonzeros and integer columns
// before and after VNTpresolve, the presolve seconds and ticks, and the LP
// relaxation value before and after (the relaxation of a copy retyped as
// an LP), and the coefficients presolve modified. --off PARAM (repeatable)
// sets that integer parameter to 0 for the run, so that the share of one
// reduction shows (for example --off 2029 for bound
// strengthening, --off 2004 for coefficient reduction); --on PARAM=VALUE
// (repeatable) sets it to VALUE, for the reductions that are off by default
// (--on 1059=1, --on 1069=1, --on 2004=3, --on 1092=1, --on 1071=2). --cbc adds the sizes
// of CBC's preprocessed model (its "processed model" log line) when the
// program is installed. --mip solves a copy of the reduced problem with
// VNTmipopt (one thread, the time limit of --tilim) and adds its objective,
// nodes and seconds. The MIP presolve columns: columns substituted
// (aggregated), bound changes, and of probing the binaries fixed, bounds
// tightened, columns tied, coefficients strengthened and its share of the
// presolve ticks (--off 1070
// runs without probing). The clique presolve columns: clique rows read,
// columns it fixed, rows it removed, rows that got longer and the entries
// they gained, its share of the presolve ticks and the seconds that share
// stands for (--off 1072 runs without it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <map>
#include <mutex>
#include <atomic>
#include <set>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "cuts/cut_cover.h"
#include "cuts/cut_disj.h"
#include "cuts/cut_family.h"
#include "cuts/cut_gcs.h"
#include "cuts/cut_lift.h"
#include "mipsearch/search_cutloop.h"
#include "cuts/cut_mcf.h"
#include "cuts/cut_part.h"
#include "cuts/cut_sepcore.h"
#include "cuts/cut_ws.h"
#include "heur/heur_steps.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "mippre/mippre_root.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "symm/symm_detect.h"
#include "symm/symm_record.h"
#include "binpacking_gen.h"
#include "cb_covers.h"
#include "cb_userrows.h"
#include "mcf_design_gen.h"
#include "mip_check.h"
#include "optimal_tsv.h"
#include "pwlcost_gen.h"
#include "peer_run.h"
#include "prob_bigm.h"
#include "prob_permute.h"
#include "prob_rows.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct sizes {
  int rows = 0, cols = 0, nz = 0, ints = 0;
};

sizes sizes_of(VNTENVptr env, VNTCLPptr lp) {
  sizes s;
  if (!lp) return s;
  s.rows = VNTgetnumrows(env, lp);
  s.cols = VNTgetnumcols(env, lp);
  s.nz = VNTgetnumnz(env, lp);
  s.ints = VNTgetnumint(env, lp) + VNTgetnumbin(env, lp);
  return s;
}

// Value of the LP relaxation of a copy; NaN when it does not solve.
double relaxation(VNTENVptr env, VNTCLPptr lp) {
  int st = 0;
  VNTLPptr copy = VNTcloneprob(env, lp, &st);
  if (!copy) return NAN;
  double obj = NAN;
  if (VNTchgprobtype(env, copy, VNTPROB_LP) == 0 && VNTlpopt(env, copy) == 0 &&
      VNTgetstat(env, copy) == VNT_STAT_OPTIMAL)
    VNTgetobjval(env, copy, &obj);
  VNTfreeprob(env, &copy);
  return obj;
}

// "processed model has R rows, C columns (I integer ..." of CBC's log.
bool cbc_sizes(const std::string &file, sizes *s) {
  peer_config c;
  c.name = "cbc";
  c.program = "cbc";
  c.timelimit = 60;
  const peer_result r = peer_run_file(c, file);
  const size_t at = r.output.find("processed model has");
  if (at == std::string::npos) return false;
  return std::sscanf(r.output.c_str() + at, "processed model has %d rows, %d columns (%d integer", &s->rows,
                     &s->cols, &s->ints) == 3;
}

struct cbc_solve {
  std::string status = "-";
  double objective = NAN;
  double bound = NAN;  // "Lower bound:" (printed when it stops short)
  double gap = NAN;
  long long nodes = -1;
  double seconds = NAN;  // wall, process start to exit
  double cpu = NAN;      // user and system CPU of the process
  std::vector<std::string> names;  // the final point of the solution file
  std::vector<double> x;
  bool has_point = false;
};

// Reads Cbc's solution file: a first line "<status> - objective value Z"
// and then "index name value reduced-cost" per column it lists (columns at
// zero are left out; a leading "**" marks a value outside a bound).
bool cbc_read_solution(const std::string &path, cbc_solve *out) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line.find("objective value") == std::string::npos) return false;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string idx, name;
    double v = 0;
    ls >> idx;
    if (idx == "**") ls >> idx;
    if (!(ls >> name >> v)) continue;
    out->names.push_back(name);
    out->x.push_back(v);
  }
  out->has_point = true;
  return true;
}

// Status, objective and nodes of Cbc's summary lines ("Result - ...",
// "Objective value:", "Lower bound:", "Gap:", "Enumerated nodes:"), its wall
// and CPU time, and with a solution file its final point. Gaps below zero
// leave Cbc's own.
cbc_solve cbc_run(const std::string &file, double tilim, double relgap = -1, double absgap = -1,
                  const std::string &solution = "", int threads = 1) {
  peer_config c;
  c.name = "cbc";
  c.program = "cbc";
  c.method = "solve";
  c.timelimit = tilim;
  c.relgap = relgap;
  c.absgap = absgap;
  c.solution = solution;
  c.threads = threads;
  // Cbc's limit counts CPU seconds: on a loaded machine its wall time runs
  // well past the limit before it stops by itself.
  c.killafter = 4.0 * tilim + 30.0;
  if (!solution.empty()) std::remove(solution.c_str());
  const peer_result r = peer_run_file(c, file);
  cbc_solve out;
  out.seconds = r.wall;
  out.cpu = r.cpu;
  const std::string &o = r.output;
  size_t at = o.find("Result - ");
  if (at != std::string::npos) {
    const size_t end = o.find('\n', at);
    out.status = o.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
    if (out.status.find("Optimal") == 0) out.status = "optimal";
    else if (out.status.find("Stopped on time") == 0) out.status = "timelimit";
    else if (out.status.find("Problem proven infeasible") == 0) out.status = "infeasible";
    else if (out.status.find("Problem proven unbounded") == 0) out.status = "unbounded";
  }
  if (r.killed) out.status = "killed";
  if ((at = o.find("Objective value:")) != std::string::npos) out.objective = std::atof(o.c_str() + at + 16);
  if ((at = o.find("Lower bound:")) != std::string::npos) out.bound = std::atof(o.c_str() + at + 12);
  if ((at = o.find("Gap:")) != std::string::npos) out.gap = std::atof(o.c_str() + at + 4);
  if ((at = o.find("Enumerated nodes:")) != std::string::npos) out.nodes = std::atoll(o.c_str() + at + 17);
  if (!solution.empty()) {
    cbc_read_solution(solution, &out);
    std::remove(solution.c_str());
  }
  return out;
}

// CPU seconds of this process so far (one thread: the solve's own).
double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// The column names of a problem in column order.
std::vector<std::string> column_names(VNTENVptr env, VNTLPptr lp) {
  const int n = VNTgetnumcols(env, lp);
  std::vector<std::string> out;
  if (n <= 0) return out;
  int surplus = 0;
  VNTgetcolname(env, lp, nullptr, nullptr, 0, &surplus, 0, n - 1);
  std::vector<char> store(size_t(-surplus) + 1);
  std::vector<char *> ptr(static_cast<size_t>(n));
  if (VNTgetcolname(env, lp, ptr.data(), store.data(), int(store.size()), &surplus, 0, n - 1) != 0) return out;
  for (int j = 0; j < n; ++j) out.emplace_back(ptr[size_t(j)]);
  return out;
}

// One solver's line of the solve mode.
struct solve_line {
  std::string status;
  mip_answer answer = mip_answer::none;
  double objective = NAN, bound = NAN, gap = NAN;
  long long nodes = -1;
  double cpu = NAN, wall = NAN;
  std::string wrong;  // empty when the checks pass
  bool proved() const { return answer == mip_answer::optimal && wrong.empty(); }
};

// Checks a line's final point against the model read by the checker and
// its answer against the record.
void check_line(const mps_model &m, const std::vector<std::string> &names, const std::vector<double> &x,
                bool has_point, const optimal_row &row, double relgap, double absgap, solve_line *s,
                double digits = 0.0) {
  if (!m.error.empty()) {
    s->wrong = "checker cannot read the file: " + m.error;
    return;
  }
  if (has_point) {
    mip_check_tol tol;
    tol.digits = digits;
    const mip_check_result r = mip_check_point(m, names, x, s->objective, tol);
    if (!r.ok) s->wrong = r.why;
  } else if (s->answer == mip_answer::optimal || s->answer == mip_answer::feasible) {
    s->wrong = "no final point";
  }
  if (s->wrong.empty() && row.known())
    s->wrong = mip_check_record(s->answer, row.sense == "max", s->objective, s->bound,
                                row.infeasible() ? NAN : row.optimum(), relgap, absgap);
  if (s->wrong.empty() && row.infeasible() && s->answer != mip_answer::infeasible && s->answer != mip_answer::none)
    s->wrong = "a point for an infeasible instance";
}

// One VNTmipopt run of the solve and thread modes on a problem read from
// `path`: THREADS `threads`, PARALLELMODE `mode` (0: leave it), the limit in
// wall seconds when `wall`, else in CPU seconds. The line's
// answer is checked against the model and the record; `ticks` receives the
// tick count of the run. `negated`: the problem's objective is the model's
// negated (its sense flipped), and the objective and bound are turned back
// into the model's before the checks. `added_cols`: the problem may hold
// columns the model lacks, left out of the checks.
solve_line vanto_solve(VNTENVptr env, VNTLPptr lp, const mps_model &model, const optimal_row &row, double tilim,
                       double relgap, double absgap, const std::vector<std::pair<int, int>> &params, bool nocuts,
                       int threads, int mode, bool wall, uint64_t *ticks, bool negated = false,
                       bool added_cols = false) {
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, threads);
  if (mode) VNTsetintparam(env, VNT_PARAM_PARALLELMODE, mode);
  // CPU seconds as Cbc's limit counts them by default; wall seconds as with
  // its -timeMode elapsed.
  VNTsetintparam(env, VNT_PARAM_CLOCKTYPE, wall ? 2 : 1);
  VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
  VNTsetdblparam(env, VNT_PARAM_EPGAP, relgap);
  VNTsetdblparam(env, VNT_PARAM_EPAGAP, absgap);
  for (const auto &[id, value] : params) VNTsetintparam(env, id, value);
  // Every cut family of the table at -1 (root and tree), as a user would
  // set each family's parameter.
  if (nocuts)
    for (int f = 0; f < CUT_NUM_FAMILIES; ++f) cut_family_set_param(env, f, -1);
  const uint64_t k0 = env_clock(reinterpret_cast<vntenv *>(env))->count;
  const auto w0 = std::chrono::steady_clock::now();
  const double c0 = process_cpu_seconds();
  const int rc = VNTmipopt(env, lp);
  solve_line v;
  v.cpu = process_cpu_seconds() - c0;
  v.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  if (ticks) *ticks = env_clock(reinterpret_cast<vntenv *>(env))->count - k0;
  const int stat = rc ? rc : VNTgetstat(env, lp);
  v.status = std::to_string(stat);
  v.answer = stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL ? mip_answer::optimal
             : stat == VNTMIP_INFEASIBLE                           ? mip_answer::infeasible
             : stat == VNTMIP_UNBOUNDED                            ? mip_answer::unbounded
                                                                   : mip_answer::none;
  if (VNTgetobjval(env, lp, &v.objective) != 0) v.objective = NAN;
  if (VNTgetbestobjval(env, lp, &v.bound) != 0) v.bound = NAN;
  if (VNTgetmiprelgap(env, lp, &v.gap) != 0) v.gap = NAN;
  v.nodes = VNTgetnodecnt(env, lp);
  if (negated) {
    // -(c'x) + offset turned back into c'x + offset.
    double offset = 0;
    VNTgetobjoffset(env, lp, &offset);
    v.objective = 2 * offset - v.objective;
    v.bound = 2 * offset - v.bound;
  }
  std::vector<double> x(size_t(std::max(0, VNTgetnumcols(env, lp))));
  const bool has_x = !std::isnan(v.objective) && !x.empty() && VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1) == 0;
  if (has_x && v.answer == mip_answer::none) v.answer = mip_answer::feasible;
  if (!has_x && v.answer == mip_answer::optimal) v.objective = NAN;
  std::vector<std::string> names = column_names(env, lp);
  if (added_cols) {
    size_t keep = 0;
    for (size_t k = 0; k < names.size() && k < x.size(); ++k)
      if (model.colindex.count(names[k])) names[keep] = names[k], x[keep++] = x[k];
    if (keep < x.size()) names.resize(keep), x.resize(keep);
  }
  check_line(model, names, x, has_x, row, relgap, absgap, &v);
  return v;
}

// The seconds a line is measured by: CPU seconds on one thread, wall
// seconds on several.
double line_seconds(const solve_line &l, int threads) { return threads > 1 ? l.wall : l.cpu; }

// Shifted geometric mean (shift 1 s) of the lines' seconds; unsolved or
// wrong runs count as twice the limit.
double sgm_lines(const std::vector<solve_line> &v, double tilim, int threads) {
  if (v.empty()) return NAN;
  double s = 0;
  for (const solve_line &l : v) s += std::log((l.proved() ? line_seconds(l, threads) : 2 * tilim) + 1.0);
  return std::exp(s / double(v.size())) - 1.0;
}

// Cbc's run of one instance as a checked line: status, objective, bound,
// gap, nodes, CPU and wall seconds; its final point checked against the
// model read by the checker.
solve_line cbc_line(const mps_model &model, const optimal_row &row, const std::string &path, double tilim,
                    double relgap, double absgap, const std::string &solfile, int threads) {
  const cbc_solve c = cbc_run(path, tilim, relgap, absgap, solfile, threads);
  solve_line p;
  p.status = c.status;
  p.objective = c.objective;
  p.bound = c.bound;
  p.gap = c.gap;
  p.nodes = c.nodes;
  p.cpu = c.cpu;
  p.wall = c.seconds;
  p.answer = c.status == "optimal"      ? mip_answer::optimal
             : c.status == "infeasible" ? mip_answer::infeasible
             : c.status == "unbounded"  ? mip_answer::unbounded
             : c.has_point              ? mip_answer::feasible
                                        : mip_answer::none;
  if (!c.has_point) p.objective = NAN;
  // Cbc lists only the columns away from zero: the rest are zero.
  std::vector<std::string> cnames = model.colname;
  std::vector<double> cx(cnames.size(), 0.0);
  for (size_t k = 0; k < c.names.size(); ++k) {
    auto it = model.colindex.find(c.names[k]);
    if (it != model.colindex.end()) {
      cx[size_t(it->second)] = c.x[k];
    } else {
      cnames.push_back(c.names[k]);  // the checker reports the unknown name
      cx.push_back(c.x[k]);
    }
  }
  // Its file gives 8 significant digits: each value is off by up to 5e-8
  // of itself.
  check_line(model, cnames, cx, c.has_point, row, relgap, absgap, &p, 1e-7);
  return p;
}

// The HiGHS command-line program: on PATH, else at the relative path of
// the shared peers (from the source tree or from the build directory).
std::string highs_program() {
  for (const char *p : {"../shared/peers/highs", "../../shared/peers/highs", "/work/shared/peers/highs"})
    if (access(p, X_OK) == 0) return p;
  return "highs";
}

// HiGHS's run of one instance as a checked line: its options file sets the
// gaps, its solution file ("# Columns N" and then "name value" per column)
// gives the final point; status, bounds and nodes come from its report
// ("Status", "Primal bound", "Dual bound", "Nodes"). Wall seconds of the
// whole process; the limit counts wall seconds too.
solve_line highs_line(const mps_model &model, const optimal_row &row, const std::string &path, double tilim,
                      double relgap, double absgap, const std::string &base, int threads) {
  const std::string opts = base + ".opt", sol = base + ".hsol", log = base + ".hlog";
  {
    // (its log file goes beside the others, not into the working folder)
    std::ofstream o(opts);
    o << "mip_rel_gap = " << relgap << "\nmip_abs_gap = " << absgap << "\nlog_file = " << log << "\n";
  }
  std::remove(sol.c_str());
  char tl[32];
  std::snprintf(tl, sizeof tl, "%g", tilim);
  const std::vector<std::string> args{highs_program(), "--threads", std::to_string(threads), "--time_limit", tl,
                                      "--options_file", opts, "--solution_file", sol, path};
  const child_result r = child_run(args, 4.0 * tilim + 30.0);
  solve_line p;
  p.wall = r.wall;
  p.cpu = r.cpu;
  p.status = r.started ? (r.killed ? "killed" : "-") : "not started";
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    std::string key, word;
    ls >> key;
    if (key == "Status") {
      std::getline(ls >> std::ws, word);
      p.status = word == "Optimal" ? "optimal" : word == "Infeasible" ? "infeasible" : word;
    } else if (key == "Primal" && (ls >> word) && word == "bound") {
      ls >> p.objective;
    } else if (key == "Dual" && (ls >> word) && word == "bound") {
      ls >> p.bound;
    } else if (key == "Nodes") {
      ls >> p.nodes;
    }
  }
  std::vector<std::string> names;
  std::vector<double> x;
  bool has_point = false;
  {
    std::ifstream in2(sol);
    std::string line;
    bool feasible = false;
    while (std::getline(in2, line)) {
      if (line == "Feasible") feasible = true;
      if (line.rfind("# Columns", 0) == 0) {
        has_point = feasible;
        break;
      }
    }
    for (std::string name; has_point && std::getline(in2, line) && line.rfind("# ", 0) != 0;) {
      std::istringstream ls(line);
      double v = 0;
      if (ls >> name >> v) names.push_back(name), x.push_back(v);
    }
  }
  std::remove(sol.c_str());
  std::remove(opts.c_str());
  std::remove(log.c_str());
  p.answer = p.status == "optimal"      ? mip_answer::optimal
             : p.status == "infeasible" ? mip_answer::infeasible
             : has_point                ? mip_answer::feasible
                                        : mip_answer::none;
  if (!has_point) p.objective = NAN;
  check_line(model, names, x, has_point, row, relgap, absgap, &p, 1e-9);
  return p;
}

// A filter of comma-separated texts: a name matches when it holds one.
bool filter_matches(const std::string &filter, const std::string &name) {
  if (filter.empty()) return true;
  std::istringstream in(filter);
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty() && name.find(part) != std::string::npos) return true;
  return false;
}

// The solve mode: VNTmipopt on every MIPLIB instance, beside Cbc on request;
// every answer goes through the checker.
int solve_all(const std::string &dir, const std::string &filter, double tilim, bool peer,
              const std::vector<std::pair<int, int>> &params, double relgap, const std::string &csv,
              bool nocuts, int threads) {
  const double absgap = 1e-6;
  const char *unit = threads > 1 ? "wall" : "CPU";
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  FILE *csvf = csv.empty() ? nullptr : std::fopen(csv.c_str(), "w");
  if (!csv.empty() && !csvf) {
    std::fprintf(stderr, "cannot write %s\n", csv.c_str());
    return 1;
  }
  if (csvf) std::fprintf(csvf, "config,instance,verdict,seconds\n");
  if (threads > 1)
    std::printf("limit %g wall seconds, relative gap %g, absolute gap %g, %d threads each\n", tilim, relgap, absgap,
                threads);
  else
    std::printf("limit %g CPU seconds, relative gap %g, absolute gap %g, one thread\n", tilim, relgap, absgap);
  std::printf("%-14s %4s %15s %15s %8s %8s %7s %7s %5s", "instance", "stat", "objective", "bound", "gap", "nodes",
              "cpu", "wall", "wrong");
  if (peer)
    std::printf(" | %9s %15s %15s %8s %8s %7s %7s %5s %7s", "cbc", "objective", "bound", "gap", "nodes", "cpu",
                "wall", "wrong", "ratio");
  std::printf("\n");
  std::vector<solve_line> ours, theirs;
  std::vector<std::string> faults;
  const std::string solfile = (std::filesystem::temp_directory_path() / ("mip_bench_cbc_" + std::to_string(getpid()) + ".sol")).string();
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if (row.set != "miplib" || !filter_matches(filter, row.name)) continue;
    VNTLPptr lp = VNTcreateprob(env, &st, row.name.c_str());
    const std::string path = (std::filesystem::path(dir) / row.file).string();
    if (!lp || VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
      std::printf("%-14s cannot read\n", row.name.c_str());
      if (lp) VNTfreeprob(env, &lp);
      continue;
    }
    const mps_model model = mps_read(path);
    const solve_line v = vanto_solve(env, lp, model, row, tilim, relgap, absgap, params, nocuts, threads, 0, threads > 1, nullptr);
    VNTfreeprob(env, &lp);
    std::printf("%-14s %4s %15.9g %15.9g %8.2e %8lld %7.2f %7.2f %5s", row.name.c_str(), v.status.c_str(), v.objective,
                v.bound, v.gap, v.nodes, v.cpu, v.wall, v.wrong.empty() ? "-" : "WRONG");
    if (!v.wrong.empty()) faults.push_back(row.name + " (vanto): " + v.wrong);
    if (csvf)
      std::fprintf(csvf, "vanto,%s,%s,%.4f\n", row.name.c_str(),
                   v.proved() ? "optimal" : v.wrong.empty() ? "unsolved" : "wrong", line_seconds(v, threads));
    ours.push_back(v);
    if (peer) {
      const solve_line p = cbc_line(model, row, path, tilim, relgap, absgap, solfile, threads);
      std::printf(" | %9.9s %15.9g %15.9g %8.2e %8lld %7.2f %7.2f %5s %7.2f", p.status.c_str(), p.objective, p.bound,
                  p.gap, p.nodes, p.cpu, p.wall, p.wrong.empty() ? "-" : "WRONG",
                  line_seconds(p, threads) > 0
                      ? std::max(line_seconds(v, threads), 1e-3) / std::max(line_seconds(p, threads), 1e-3)
                      : NAN);
      if (!p.wrong.empty()) faults.push_back(row.name + " (cbc): " + p.wrong);
      if (csvf)
        std::fprintf(csvf, "cbc,%s,%s,%.4f\n", row.name.c_str(),
                     p.proved() ? "optimal" : p.wrong.empty() ? "unsolved" : "wrong", line_seconds(p, threads));
      theirs.push_back(p);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  if (csvf) std::fclose(csvf);
  auto summary = [&](const char *who, const std::vector<solve_line> &v) {
    int proved = 0, wrong = 0;
    for (const solve_line &l : v) {
      proved += l.proved();
      wrong += !l.wrong.empty();
    }
    std::printf("%-6s proved optimal %2d of %zu, wrong %d, shifted geometric mean %.2f %s s\n", who, proved, v.size(),
                wrong, sgm_lines(v, tilim, threads), unit);
  };
  std::printf("\n");
  summary("vanto", ours);
  if (peer) {
    summary("cbc", theirs);
    std::printf("time ratio vanto/cbc (shifted geometric means): %.3f\n",
                sgm_lines(ours, tilim, threads) / sgm_lines(theirs, tilim, threads));
  }
  for (const std::string &f : faults) std::printf("wrong: %s\n", f.c_str());
  VNTcloseVANTO(&env);
  return faults.empty() ? 0 : 3;
}


// The run record of the search VNTmipopt ran on lp (a presolved search
// copies its times into the problem's record).
const miprunrecord *search_record(VNTLPptr lp) {
  const vntlp *p = reinterpret_cast<const vntlp *>(lp);
  return p && p->mip && p->mip->state ? &p->mip->state->runrec : nullptr;
}

// The profile of one run as text: the root (its parallel phase), the
// branch and cut's set-up and end, and per worker where its time went.
std::string profile_text(const miprunrecord *r, const std::string &config, double wall, double cpu) {
  if (!r) return "  " + config + ": no run record\n";
  auto ns_per = [](double seconds, uint64_t ticks) { return ticks ? 1e9 * seconds / double(ticks) : 0.0; };
  char buf[512];
  std::string out;
  std::snprintf(buf, sizeof buf,
                "  %-8s wall %7.2f  CPU %7.2f (%4.2f processors)  root %6.2f (beside-LP join %5.2f, parallel phase "
                "%6.2f on %d threads, waits %6.2f)  b&c %7.2f (set-up %5.2f, end %5.2f, %d workers)\n",
                config.c_str(), wall, cpu, wall > 0 ? cpu / wall : 0.0, r->roottime, r->beforelpwait, r->rootpar,
                r->rootparthreads, r->rootparwait, r->bctime, r->bcsetup, r->bcfinish, r->profworkers);
  out += buf;
  const int n = std::min(r->profworkers, MIP_PROFILE_WORKERS);
  for (int i = 0; i < n; ++i) {
    const mipworkerprofile &w = r->prof[i];
    std::snprintf(buf, sizeof buf,
                  "    w%-2d nodes %7.2f (CPU %7.2f, LP %7.2f, cuts %6.2f, heur %6.2f, branch %6.2f)  turns %6.2f  turn-wait %6.2f  "
                  "slowest-wait %6.2f  idle %6.2f | %7lld nodes %6lld passes (%lld idle)  %6.1f its/LP  %5.1f LPs/node  "
                  "%5.2f ns/tick (LP %5.2f, rest %5.2f)  unpacked %lld (%.1f its)  moved %lld (%.1f its)  align %5.1f%%\n",
                  i, w.nodeproc, w.nodecpu, w.nodelp, w.cuts, w.heur, w.branch, w.turns, w.turnwait, w.slowwait, w.idle,
                  (long long)w.nodes, (long long)w.passes, (long long)w.idlepasses,
                  w.lpsolves ? double(w.lpiters) / double(w.lpsolves) : 0.0,
                  w.nodes ? double(w.lpsolves) / double(w.nodes) : 0.0, ns_per(w.nodeproc, w.procticks),
                  ns_per(w.nodelp, w.lpticks), ns_per(w.nodeproc - w.nodelp, w.procticks - std::min(w.procticks, w.lpticks)),
                  (long long)w.unpacked,
                  w.unpacked ? double(w.unpackediters) / double(w.unpacked) : 0.0, (long long)w.moved,
                  w.moved ? double(w.movediters) / double(w.moved) : 0.0,
                  w.procticks + w.alignticks ? 100.0 * double(w.alignticks) / double(w.procticks + w.alignticks) : 0.0);
    out += buf;
  }
  return out;
}

// Options of the thread mode.
struct threads_options {
  std::vector<int> counts{1, 2, 4, 8};  // vanto's thread counts
  bool opp = true;                      // the opportunistic mode beside the deterministic one
  std::vector<std::string> peers{"cbc"};
  std::vector<int> peercounts{};        // empty: vanto's counts
  bool profile = false;                 // print where each worker's time went
  std::vector<std::pair<int, int>> params;  // integer parameters of every vanto run (--param)
};

// The thread mode: every instance with THREADS 1, then each further count
// in the deterministic and (on request) the opportunistic mode, and the
// peers at their thread counts (counts above the machine's processors are
// left out), each under the same wall-clock limit; the answers go through
// the checker. With the profile, each vanto run's profile follows the
// table.
int threads_all(const std::string &dir, const std::string &filter, double tilim, double relgap,
                const threads_options &opt) {
  const double absgap = 1e-6;
  struct config {
    int threads, mode;  // mode 0: the peer
    std::string peer, name;
  };
  cpu_set_t mask;
  CPU_ZERO(&mask);
  const int cores = sched_getaffinity(0, sizeof mask, &mask) == 0 ? std::max(1, CPU_COUNT(&mask)) : 1;
  std::vector<int> counts, peercounts;
  for (int t : opt.counts)
    if (t <= cores) counts.push_back(t);
  for (int t : opt.peercounts.empty() ? opt.counts : opt.peercounts)
    if (t <= cores) peercounts.push_back(t);
  std::vector<config> configs{{1, 1, "", "T=1"}};
  for (int mode : {1, -1}) {
    if (mode == -1 && !opt.opp) continue;
    for (int t : counts)
      if (t > 1) configs.push_back({t, mode, "", "T=" + std::to_string(t) + (mode == 1 ? " det" : " opp")});
  }
  for (const std::string &peer : opt.peers)
    for (int t : peercounts) configs.push_back({t, 0, peer, peer + " T=" + std::to_string(t)});
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  const std::string base =
      (std::filesystem::temp_directory_path() / ("mip_bench_peer_" + std::to_string(getpid()))).string();
  const std::string solfile = base + ".sol";
  std::printf("limit %g wall seconds, relative gap %g, absolute gap %g, %d processors; per configuration: MIP "
              "status, nodes, wall seconds, millions of ticks (vanto)\n",
              tilim, relgap, absgap, cores);
  std::printf("%-14s", "instance");
  for (const config &c : configs) std::printf(" | %-28s", c.name.c_str());
  std::printf("\n");
  std::vector<std::vector<solve_line>> lines(configs.size());
  std::vector<std::vector<uint64_t>> tickcounts(configs.size());
  std::vector<std::string> faults, names;
  std::string profiles;
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if (row.set != "miplib" || !filter_matches(filter, row.name)) continue;
    const std::string path = (std::filesystem::path(dir) / row.file).string();
    const mps_model model = mps_read(path);
    names.push_back(row.name);
    std::printf("%-14s", row.name.c_str());
    if (opt.profile) profiles += row.name + "\n";
    for (size_t k = 0; k < configs.size(); ++k) {
      solve_line v;
      uint64_t ticks = 0;
      if (configs[k].mode == 0 && configs[k].peer == "highs") {
        v = highs_line(model, row, path, tilim, relgap, absgap, base, configs[k].threads);
      } else if (configs[k].mode == 0) {
        // Wall seconds for every thread count (a limit of Cbc's one thread
        // counts CPU seconds, which on one thread is about the same).
        v = cbc_line(model, row, path, tilim, relgap, absgap, solfile, configs[k].threads);
      } else {
        VNTLPptr lp = VNTcreateprob(env, &st, row.name.c_str());
        if (!lp || VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
          std::printf(" | %-28s", "cannot read");
          if (lp) VNTfreeprob(env, &lp);
          solve_line bad;
          bad.wrong = "cannot read";
          lines[k].push_back(bad);
          tickcounts[k].push_back(0);
          continue;
        }
        v = vanto_solve(env, lp, model, row, tilim, relgap, absgap, opt.params, false, configs[k].threads,
                        configs[k].mode, true, &ticks);
        if (opt.profile) profiles += profile_text(search_record(lp), configs[k].name, v.wall, v.cpu);
        VNTfreeprob(env, &lp);
      }
      std::printf(" | %3.3s %8lld %6.2f %8.1f%s", v.status.c_str(), v.nodes, v.wall, double(ticks) * 1e-6,
                  v.wrong.empty() ? " " : "!");
      if (!v.wrong.empty()) faults.push_back(row.name + " (" + configs[k].name + "): " + v.wrong);
      lines[k].push_back(v);
      tickcounts[k].push_back(ticks);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  // Summary: solved, wrong, shifted geometric mean of the wall seconds and
  // the speed-up against the same solver's one thread (and, for vanto, the
  // geometric mean of the per-instance speed-ups over the instances its
  // one thread takes more than 1 s on, with the slowest of them); then the
  // means against each peer at the same thread count. The tick column is
  // the same mean of vanto's deterministic time (the ticks of the aligned
  // clocks, which the load of the machine does not change) over the
  // instances both runs prove.
  std::printf("\n%-12s %6s %6s %10s %8s %10s %16s %10s\n", "config", "solved", "wrong", "sgm wall", "speed-up",
              "gm >1s", "worst >1s", "gm ticks");
  std::vector<double> sgm(configs.size());
  for (size_t k = 0; k < configs.size(); ++k) sgm[k] = sgm_lines(lines[k], tilim, 2);
  auto base_of = [&](size_t k) {
    for (size_t j = 0; j < configs.size(); ++j)
      if (configs[j].threads == 1 && configs[j].mode != -1 && configs[j].peer == configs[k].peer &&
          (configs[j].mode == 0) == (configs[k].mode == 0))
        return j;
    return configs.size();
  };
  for (size_t k = 0; k < configs.size(); ++k) {
    int proved = 0, wrong = 0;
    for (const solve_line &l : lines[k]) {
      proved += l.proved();
      wrong += !l.wrong.empty();
    }
    const size_t b = base_of(k);
    double gm = 0, worst = INFINITY, gt = 0;
    int over = 0, overt = 0;
    std::string worstname = "-";
    if (b < configs.size())
      for (size_t i = 0; i < lines[k].size(); ++i) {
        const double t1 = lines[b][i].proved() ? lines[b][i].wall : 2 * tilim;
        if (t1 <= 1.0) continue;
        const double tk = lines[k][i].proved() ? lines[k][i].wall : 2 * tilim;
        const double r = t1 / std::max(tk, 1e-3);
        gm += std::log(r);
        ++over;
        if (r < worst) worst = r, worstname = names[i];
        if (configs[k].mode != 0 && lines[b][i].proved() && lines[k][i].proved() && tickcounts[k][i] > 0) {
          gt += std::log(double(tickcounts[b][i]) / double(tickcounts[k][i]));
          ++overt;
        }
      }
    char w[64];
    std::snprintf(w, sizeof w, "%.2f %s", over ? worst : NAN, worstname.c_str());
    std::printf("%-12s %6d %6d %10.3f %8.2f %10.2f %16s %10.2f\n", configs[k].name.c_str(), proved, wrong, sgm[k],
                b < configs.size() ? sgm[b] / sgm[k] : NAN, over ? std::exp(gm / over) : NAN, w,
                overt ? std::exp(gt / overt) : NAN);
  }
  for (size_t k = 0; k < configs.size(); ++k) {
    if (configs[k].mode == 0) continue;
    for (size_t j = 0; j < configs.size(); ++j)
      if (configs[j].mode == 0 && configs[j].threads == configs[k].threads)
        std::printf("%s / %s: %.3f\n", configs[k].name.c_str(), configs[j].name.c_str(), sgm[k] / sgm[j]);
  }
  for (size_t a = 1; a < configs.size(); ++a)
    for (size_t b = 1; b < configs.size(); ++b)
      if (configs[a].mode == 1 && configs[b].mode == -1 && configs[a].threads == configs[b].threads) {
        // Over the instances both solve as well, so that the limit does not
        // hide the ratio.
        double s = 0;
        int both = 0;
        for (size_t i = 0; i < lines[a].size(); ++i)
          if (lines[a][i].proved() && lines[b][i].proved()) {
            s += std::log((lines[a][i].wall + 1.0) / (lines[b][i].wall + 1.0));
            ++both;
          }
        std::printf("deterministic/opportunistic at %d threads: %.3f (all), %.3f (the %d both solve)\n",
                    configs[a].threads, sgm[a] / sgm[b], both ? std::exp(s / both) : NAN, both);
      }
  if (opt.profile) {
    std::printf("\nprofile (wall seconds): the process's CPU seconds and the processors they make over the wall "
                "seconds; root (the main thread's wait at the join of the heuristics beside the root LP), its "
                "parallel phase (the main thread's waits for the auxiliary threads), branch and "
                "cut; per worker node processing "
                "(its CPU time, its node LPs, its node cut rounds and heuristics, which include LPs of their own, the choice of the branching with its strong branching), own turn sections, waits for a turn, for the slowest worker at the end of a "
                "pass, idle (passes without nodes, the idle barrier); nodes, passes, simplex iterations per node "
                "LP, node LPs per node, wall nanoseconds per tick (of node processing, of its node LPs, of the rest), the "
                "first LPs of nodes loaded from their packed form and of those made by another worker, the share of the "
                "ticks the alignment added\n%s",
                profiles.c_str());
  }
  for (const std::string &f : faults) std::printf("wrong: %s\n", f.c_str());
  VNTcloseVANTO(&env);
  return faults.empty() ? 0 : 3;
}

struct road_run {
  int status = 0;
  double seconds = 0, first = NAN;  // first: seconds to the first incumbent, NaN none
  int nodes = 0;
  int firstnode = -1;  // node count at the first incumbent, -1 none
  bool feasible = true;  // every x returned passed the check on the model read
};

// Independent check of the x of lp against the model as the API gives it:
// bounds, integrality and rows within 1e-5 (relative to the row's size).
bool road_x_feasible(VNTENVptr env, VNTLPptr lp) {
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  if (n <= 0) return true;
  const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m > 0 ? m : 1);
  std::vector<double> x(nn), lb(nn), ub(nn), rhs(mm), act(mm), rng(mm);
  std::string ctype(nn, 'C'), sense(mm, 'L');
  if (VNTgetx(env, lp, x.data(), 0, n - 1) || VNTgetlb(env, lp, lb.data(), 0, n - 1) ||
      VNTgetub(env, lp, ub.data(), 0, n - 1) || VNTgetctype(env, lp, ctype.data(), 0, n - 1))
    return false;
  for (int j = 0; j < n; ++j) {
    const double v = x[size_t(j)];
    if (v < lb[size_t(j)] - 1e-5 || v > ub[size_t(j)] + 1e-5) return false;
    if (ctype[size_t(j)] != 'C' && std::fabs(v - std::round(v)) > 1e-5) return false;
  }
  if (m == 0) return true;
  if (VNTgetrhs(env, lp, rhs.data(), 0, m - 1) || VNTgetsense(env, lp, sense.data(), 0, m - 1)) return false;
  for (int i = 0; i < m; ++i) rng[size_t(i)] = 0;
  if (sense.find('R') != std::string::npos) VNTgetrngval(env, lp, rng.data(), 0, m - 1);
  std::vector<double> mag(mm, 0.0);
  for (int j = 0; j < n; ++j) {
    int nz = 0, beg = 0, surplus = 0;
    VNTgetcols(env, lp, &nz, &beg, nullptr, nullptr, 0, &surplus, j, j);
    std::vector<int> ind(size_t(-surplus > 0 ? -surplus : 1));
    std::vector<double> val(ind.size());
    if (surplus < 0 && VNTgetcols(env, lp, &nz, &beg, ind.data(), val.data(), -surplus, &surplus, j, j)) return false;
    for (int k = 0; k < nz; ++k) {
      act[size_t(ind[size_t(k)])] += val[size_t(k)] * x[size_t(j)];
      mag[size_t(ind[size_t(k)])] += std::fabs(val[size_t(k)] * x[size_t(j)]);
    }
  }
  for (int i = 0; i < m; ++i) {
    const double a = act[size_t(i)], b = rhs[size_t(i)], t = 1e-5 * (1.0 + mag[size_t(i)] + std::fabs(b));
    const char c = sense[size_t(i)];
    if ((c == 'L' && a > b + t) || (c == 'G' && a < b - t) || (c == 'E' && std::fabs(a - b) > t)) return false;
    if (c == 'R') {
      const double lo = std::min(b, b + rng[size_t(i)]), hi = std::max(b, b + rng[size_t(i)]);
      if (a < lo - t || a > hi + t) return false;
    }
  }
  return true;
}

road_run road_solve(VNTENVptr env, const std::string &path, const std::string &name, double tilim,
                    const std::pair<int, int> *setting) {
  road_run r;
  for (int pass = 0; pass < 2; ++pass) {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
    if (!lp || VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
      r.status = -1;
      if (lp) VNTfreeprob(env, &lp);
      return r;
    }
    VNTsetdefaults(env);
    VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
    VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
    VNTsetintparam(env, VNT_PARAM_THREADS, 1);
    VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
    if (setting) VNTsetlongparam(env, setting->first, setting->second);
    if (pass == 1) VNTsetlongparam(env, VNT_PARAM_INTSOLLIM, 1);
    const auto w0 = std::chrono::steady_clock::now();
    const int rc = VNTmipopt(env, lp);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    const int s = rc ? rc : VNTgetstat(env, lp);
    double z = 0;
    if (pass == 0) {
      r.status = s;
      r.seconds = secs;
      r.nodes = VNTgetnodecnt(env, lp);
      if (VNTgetobjval(env, lp, &z) == 0) r.feasible = r.feasible && road_x_feasible(env, lp);
    } else if (VNTgetobjval(env, lp, &z) == 0) {
      r.first = secs;
      r.firstnode = VNTgetnodecnt(env, lp);
      r.feasible = r.feasible && road_x_feasible(env, lp);
    }
    VNTfreeprob(env, &lp);
  }
  return r;
}

// One run of the start mode: road_solve's two passes with one MIP start
// added after the read.
road_run start_solve(VNTENVptr env, const std::string &path, const std::string &name, double tilim,
                     const std::vector<int> &ind, const std::vector<double> &val, int level) {
  road_run r;
  for (int pass = 0; pass < 2; ++pass) {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
    if (!lp || VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
      r.status = -1;
      if (lp) VNTfreeprob(env, &lp);
      return r;
    }
    VNTsetdefaults(env);
    VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
    VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
    VNTsetintparam(env, VNT_PARAM_THREADS, 1);
    VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
    if (pass == 1) VNTsetlongparam(env, VNT_PARAM_INTSOLLIM, 1);
    const int beg = 0;
    const auto w0 = std::chrono::steady_clock::now();
    int rc = VNTaddmipstarts(env, lp, 1, int(ind.size()), &beg, ind.data(), val.data(), &level, nullptr);
    if (!rc) rc = VNTmipopt(env, lp);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    double z = 0;
    if (pass == 0) {
      r.status = rc ? rc : VNTgetstat(env, lp);
      r.seconds = secs;
      r.nodes = VNTgetnodecnt(env, lp);
    } else if (VNTgetobjval(env, lp, &z) == 0) {
      r.first = secs;
    }
    VNTfreeprob(env, &lp);
  }
  return r;
}

// Shifted geometric mean (shift 10 unless given).
double shifted_geomean(const std::vector<double> &v, double shift = 10.0) {
  if (v.empty()) return NAN;
  double s = 0;
  for (double x : v) s += std::log(x + shift);
  return std::exp(s / double(v.size())) - shift;
}

// The road mode: default against each setting, Cbc beside on request.
int road_all(const std::string &dir, const std::string &filter, double tilim, bool peer,
             std::vector<std::pair<int, int>> settings) {
  if (settings.empty()) settings = {{VNT_PARAM_PREIND, 0}, {VNT_PARAM_HEURFREQ, -1}, {VNT_PARAM_REPEATPRESOLVE, 0}};
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  const size_t k = settings.size() + 1;
  std::printf("%-14s", "instance");
  for (size_t i = 0; i < k; ++i) {
    char head[32];
    if (i == 0) std::snprintf(head, sizeof head, "default");
    else std::snprintf(head, sizeof head, "%d=%d", settings[i - 1].first, settings[i - 1].second);
    std::printf(" | %-12s %4s %7s %8s %7s %6s", head, "stat", "sec", "nodes", "first", "fnode");
  }
  if (peer) std::printf(" | %10s %7s %7s", "cbc", "cbc-sec", "ratio");
  std::printf("\n");
  std::vector<std::vector<double>> times(k), firsts(k);
  std::vector<int> solved(k, 0), notlater(k, 0), infeasible(k, 0);
  std::vector<double> cbc_times;
  int cbc_solved = 0;
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if (row.set != "miplib" || (!filter.empty() && row.name.find(filter) == std::string::npos)) continue;
    const std::string path = (std::filesystem::path(dir) / row.file).string();
    std::printf("%-14s", row.name.c_str());
    double base = 0;
    int basenode = -1;
    for (size_t i = 0; i < k; ++i) {
      const road_run r = road_solve(env, path, row.name, tilim, i == 0 ? nullptr : &settings[i - 1]);
      const bool ok = r.status == 101 || r.status == 102;
      solved[i] += ok;
      times[i].push_back(ok ? r.seconds : tilim);
      firsts[i].push_back(std::isnan(r.first) ? tilim : r.first);
      if (i == 0) base = r.seconds, basenode = r.firstnode;
      // The default's first incumbent at an earlier node than this
      // setting's, or at the same one (none found: the latest).
      const bool nl = basenode >= 0 ? (r.firstnode < 0 || basenode <= r.firstnode) : r.firstnode < 0;
      notlater[i] += nl;
      infeasible[i] += !r.feasible;
      const char *mark = r.feasible ? "" : " INFEASIBLE-X";
      if (std::isnan(r.first))
        std::printf(" | %-12s %4d %7.2f %8d %7s %6s%s", "", r.status, r.seconds, r.nodes, "-", "-", mark);
      else
        std::printf(" | %-12s %4d %7.2f %8d %7.2f %6d%s", "", r.status, r.seconds, r.nodes, r.first, r.firstnode, mark);
      std::fflush(stdout);
    }
    if (peer) {
      const cbc_solve c = cbc_run(path, tilim);
      const bool ok = c.status == "optimal";
      cbc_solved += ok;
      cbc_times.push_back(ok ? c.seconds : tilim);
      std::printf(" | %10.10s %7.2f %7.2f", c.status.c_str(), c.seconds, c.seconds > 0 ? base / c.seconds : NAN);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("\n%-24s %7s %12s %14s %16s %10s\n", "setting", "solved", "sgm-sec", "sgm-first-sec",
              "default-not-later", "infeas-x");
  for (size_t i = 0; i < k; ++i) {
    char head[32];
    if (i == 0) std::snprintf(head, sizeof head, "default");
    else std::snprintf(head, sizeof head, "%d=%d", settings[i - 1].first, settings[i - 1].second);
    std::printf("%-24s %7d %12.3f %14.3f %10d/%-5zu %10d\n", head, solved[i], shifted_geomean(times[i]),
                shifted_geomean(firsts[i]), notlater[i], times[i].size(), infeasible[i]);
  }
  if (peer) std::printf("%-24s %7d %12.3f %14s\n", "cbc", cbc_solved, shifted_geomean(cbc_times), "-");
  VNTcloseVANTO(&env);
  return 0;
}

struct root_run {
  int status = 0;
  double objective = NAN, rootbound = NAN, seconds = 0;
  int nodes = 0;
  mippre_rootstats stats{};
};

root_run root_solve(VNTENVptr env, const std::string &path, const std::string &name, double tilim, int on,
                    int nodelim) {
  root_run r;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
  if (!lp || VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
    r.status = -1;
    if (lp) VNTfreeprob(env, &lp);
    return r;
  }
  VNTsetdefaults(env);
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
  VNTsetintparam(env, PRM_IMPLIED_INTEGERS, on);
  VNTsetintparam(env, PRM_DOMINANCE, on);
  if (nodelim >= 0) VNTsetintparam(env, VNT_PARAM_NODELIM, nodelim);
  const auto w0 = std::chrono::steady_clock::now();
  const int rc = VNTmipopt(env, lp);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  r.status = rc ? rc : VNTgetstat(env, lp);
  if (VNTgetobjval(env, lp, &r.objective) != 0) r.objective = NAN;
  r.nodes = VNTgetnodecnt(env, lp);
  const mipstate *s = lp->mip ? lp->mip->state : nullptr;
  if (s) {
    r.rootbound = s->rootobj;
    mippre_root_stats(s, &r.stats);
  }
  VNTfreeprob(env, &lp);
  return r;
}

// The start mode: no start, the optimum as a level-1 start, half of its
// integer values as a level-3 start.
int mipstart_all(const std::string &dir, const std::string &filter, double tilim) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  const char *cases[3] = {"no start", "level 1", "partial 3"};
  std::printf("%-14s", "instance");
  for (const char *c : cases) std::printf(" | %-9s %4s %7s %7s", c, "stat", "sec", "first");
  std::printf("\n");
  std::vector<std::vector<double>> times(3), firsts(3);
  std::vector<int> solved(3, 0);
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if (row.set != "miplib" || (!filter.empty() && row.name.find(filter) == std::string::npos)) continue;
    const std::string path = (std::filesystem::path(dir) / row.file).string();
    std::printf("%-14s", row.name.c_str());
    road_run runs[3];
    runs[0] = road_solve(env, path, row.name, tilim, nullptr);
    // The optimum of the first run, read again from a solve of the same
    // model (road_solve frees its problem).
    std::vector<int> all, half;
    std::vector<double> xall, xhalf;
    if (runs[0].status == 101 || runs[0].status == 102) {
      VNTLPptr lp = VNTcreateprob(env, &st, row.name.c_str());
      if (lp && VNTreadcopyprob(env, lp, path.c_str(), nullptr) == 0) {
        VNTsetdefaults(env);
        VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
        VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
        VNTsetintparam(env, VNT_PARAM_THREADS, 1);
        VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
        const int n = VNTgetnumcols(env, lp);
        std::vector<double> x(static_cast<size_t>(n));
        std::vector<char> ct(static_cast<size_t>(n));
        if (n > 0 && VNTmipopt(env, lp) == 0 && VNTgetx(env, lp, x.data(), 0, n - 1) == 0 &&
            VNTgetctype(env, lp, ct.data(), 0, n - 1) == 0) {
          int k = 0;
          for (int j = 0; j < n; ++j) {
            all.push_back(j);
            xall.push_back(x[size_t(j)]);
            if (ct[size_t(j)] != 'C' && k++ % 2 == 0) {
              half.push_back(j);
              xhalf.push_back(std::round(x[size_t(j)]));
            }
          }
        }
      }
      if (lp) VNTfreeprob(env, &lp);
    }
    if (!all.empty()) {
      runs[1] = start_solve(env, path, row.name, tilim, all, xall, VNT_MIPSTART_CHECKFEAS);
      runs[2] = start_solve(env, path, row.name, tilim, half, xhalf, VNT_MIPSTART_SOLVEMIP);
    }
    for (int i = 0; i < 3; ++i) {
      const road_run &r = runs[i];
      if (i > 0 && all.empty()) {
        std::printf(" | %-9s %4s %7s %7s", "", "-", "-", "-");
        continue;
      }
      const bool ok = r.status == 101 || r.status == 102;
      solved[size_t(i)] += ok;
      times[size_t(i)].push_back(ok ? r.seconds : tilim);
      firsts[size_t(i)].push_back(std::isnan(r.first) ? tilim : r.first);
      if (std::isnan(r.first))
        std::printf(" | %-9s %4d %7.2f %7s", "", r.status, r.seconds, "-");
      else
        std::printf(" | %-9s %4d %7.2f %7.2f", "", r.status, r.seconds, r.first);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("\n%-10s %6s %8s %8s %6s\n", "case", "solved", "sgm-sec", "sgm-1st", "runs");
  for (int i = 0; i < 3; ++i)
    std::printf("%-10s %6d %8.2f %8.2f %6zu\n", cases[i], solved[size_t(i)], shifted_geomean(times[size_t(i)]),
                shifted_geomean(firsts[size_t(i)]), times[size_t(i)].size());
  VNTcloseVANTO(&env);
  return 0;
}

// The root mode: the root structure's effect and cost per instance.
int root_all(const std::string &dir, const std::string &filter, double tilim) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  std::printf("%-12s | %14s %5s %14s %7s %7s | %14s %5s %14s %7s %7s | %7s %7s %6s | %5s %5s %8s %5s %5s %5s\n",
              "instance", "rootbd-off", "stat", "obj-off", "nodes", "sec", "rootbd-on", "stat", "obj-on", "nodes",
              "sec", "root-s", "struct", "share", "impl", "relax", "entries", "knap", "pairs", "dom");
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if (row.set != "miplib" || (!filter.empty() && row.name.find(filter) == std::string::npos)) continue;
    const std::string path = (std::filesystem::path(dir) / row.file).string();
    const root_run off = root_solve(env, path, row.name, tilim, 0, -1);
    if (off.status < 0) {
      std::printf("%-12s cannot read\n", row.name.c_str());
      continue;
    }
    const root_run on = root_solve(env, path, row.name, tilim, 1, -1);
    const root_run root = root_solve(env, path, row.name, tilim, 1, 0);
    const mippre_rootstats &k = root.stats;
    std::printf("%-12s | %14.8g %5d %14.8g %7d %7.2f | %14.8g %5d %14.8g %7d %7.2f | %7.3f %7.4f %5.1f%% | %5d %5d %8lld %5d "
                "%5d %5d\n",
                row.name.c_str(), off.rootbound, off.status, off.objective, off.nodes, off.seconds, on.rootbound,
                on.status, on.objective, on.nodes, on.seconds, root.seconds, k.seconds,
                root.seconds > 0 ? 100.0 * k.seconds / root.seconds : 0.0, k.implied, k.relaxed,
                static_cast<long long>(k.implications), k.knapsacks, k.pairs, k.dominance);
    std::fflush(stdout);
  }
  VNTcloseVANTO(&env);
  return 0;
}

// One run for the cut mode: the status, the bound, nodes and seconds.
struct cut_run {
  int status = -1;
  double bound = NAN, objective = NAN, seconds = 0;
  int nodes = 0, cuts = 0;
};

cut_run cut_solve(VNTENVptr env, const std::string &path, const std::string &name, double tilim, long long cutpass,
                  long long nodelim) {
  cut_run r;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
  if (!lp || VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
    if (lp) VNTfreeprob(env, &lp);
    return r;
  }
  VNTsetdefaults(env);
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
  VNTsetlongparam(env, VNT_PARAM_CUTPASS, cutpass);
  if (nodelim >= 0) VNTsetlongparam(env, VNT_PARAM_NODELIM, nodelim);
  const auto w0 = std::chrono::steady_clock::now();
  const int rc = VNTmipopt(env, lp);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  r.status = rc ? rc : VNTgetstat(env, lp);
  if (VNTgetbestobjval(env, lp, &r.bound) != 0) r.bound = NAN;
  if (VNTgetobjval(env, lp, &r.objective) != 0) r.objective = NAN;
  r.nodes = VNTgetnodecnt(env, lp);
  for (int q = 0; q < VNT_CUT_NUM_TYPES; ++q) {
    int n = 0;
    if (VNTgetnumcuts(env, lp, q, &n) == 0) r.cuts += n;
  }
  VNTfreeprob(env, &lp);
  return r;
}

// The cut mode: root gap closed by the root cut loop ((bound after cuts -
// root LP) / (optimum - root LP)), then nodes and seconds of full solves
// with cuts at their defaults and with CUTPASS -1, beside Cbc.
int cuts_all(const std::string &dir, const std::string &filter, double tilim, bool peer) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  std::printf("| %-9s | %12s | %12s | %12s | %6s | %5s | %4s %8s %7s | %4s %8s %7s |", "instance", "root LP",
              "after cuts", "optimum", "closed", "cuts", "stat", "nodes", "sec", "stat", "nodes", "sec");
  if (peer) std::printf(" %7s | %6s |", "cbc s", "ratio");
  std::printf("\n");
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if (row.set != "miplib" || !row.known() || (!filter.empty() && row.name.find(filter) == std::string::npos))
      continue;
    const std::string path = (std::filesystem::path(dir) / row.file).string();
    const cut_run lp0 = cut_solve(env, path, row.name, tilim, -1, 0);
    if (lp0.status < 0) continue;
    const cut_run lp1 = cut_solve(env, path, row.name, tilim, 0, 0);
    const double opt = row.optimum();
    const double closed = std::fabs(opt - lp0.bound) > 1e-9 ? (lp1.bound - lp0.bound) / (opt - lp0.bound) : NAN;
    const cut_run on = cut_solve(env, path, row.name, tilim, 0, -1);
    const cut_run off = cut_solve(env, path, row.name, tilim, -1, -1);
    std::printf("| %-9s | %12.6g | %12.6g | %12.6g | %5.1f%% | %5d | %4d %8d %7.2f | %4d %8d %7.2f |",
                row.name.c_str(), lp0.bound, lp1.bound, opt, 100.0 * closed, lp1.cuts, on.status, on.nodes,
                on.seconds, off.status, off.nodes, off.seconds);
    if (peer) {
      const cbc_solve c = cbc_run(path, tilim);
      std::printf(" %7.2f | %6.2f |", c.seconds, c.seconds > 0 ? on.seconds / c.seconds : NAN);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  VNTcloseVANTO(&env);
  return 0;
}

// ---- --root --cuts ----------------------------------------------------------------

struct kitrun {
  double bound = NAN;
  int64_t counts[VNT_CUT_NUM_TYPES] = {};
  double seconds = NAN;
  long long nodes = -1;
  int status = 0;
};

// VNTmipopt on a fresh read with the families of `on` at 2 and the others
// at -1 (all -1 with CUTPASS -1 for `on` empty and lponly), or the defaults
// for `defaults`; node limit 0 unless full; the families of `off` at -1.
kitrun kit_solve(VNTENVptr env, const std::string &path, const std::vector<int> &on, bool defaults, bool lponly,
                 bool full, bool off4, double tilim, const std::vector<std::pair<int, int>> &extra = {}) {
  static const int fams[] = {VNT_PARAM_COVERS,  VNT_PARAM_GUBCOVERS, VNT_PARAM_FLOWCOVERS, VNT_PARAM_MIRCUTS,
                             VNT_PARAM_CLIQUES, VNT_PARAM_IMPLBD,    VNT_PARAM_FLOWPATHS,  VNT_PARAM_ZEROHALFCUTS,
                             VNT_PARAM_MCFCUTS, VNT_PARAM_FRACCUTS,  VNT_PARAM_DISJCUTS};
  kitrun r;
  int st = 0;
  VNTsetdefaults(env);
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
  if (!full) {
    VNTsetlongparam(env, VNT_PARAM_NODELIM, 0);
    VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1);
  }
  if (lponly) VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1);
  if (!defaults)
    for (int p : fams) VNTsetintparam(env, p, std::find(on.begin(), on.end(), p) != on.end() ? 2 : -1);
  if (off4)
    for (int p : {VNT_PARAM_FRACCUTS, VNT_PARAM_MIRCUTS, VNT_PARAM_FLOWCOVERS, VNT_PARAM_FLOWPATHS})
      VNTsetintparam(env, p, -1);
  for (const auto &pv : extra) VNTsetintparam(env, pv.first, pv.second);
  VNTLPptr lp = VNTcreateprob(env, &st, "cuts");
  if (!lp || VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
    if (lp) VNTfreeprob(env, &lp);
    return r;
  }
  const auto w0 = std::chrono::steady_clock::now();
  r.status = VNTmipopt(env, lp);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  if (!r.status) r.status = VNTgetstat(env, lp);
  if (VNTgetbestobjval(env, lp, &r.bound) != 0) r.bound = NAN;
  for (int q = 0; q < VNT_CUT_NUM_TYPES; ++q) {
    int k = 0;
    if (VNTgetnumcuts(env, lp, q, &k) == 0) r.counts[q] = k;
  }
  r.nodes = VNTgetnodecnt(env, lp);
  VNTfreeprob(env, &lp);
  VNTsetdefaults(env);
  return r;
}

// Separation and re-solve seconds of three rounds of the kit's separators on
// the LP relaxation (the data suite's rounds, timed).
void kit_rounds(VNTENVptr env, const std::string &path, double *sepsec, double *lpsec, int64_t *cuts) {
  *sepsec = *lpsec = 0;
  *cuts = 0;
  int st = 0;
  VNTsetdefaults(env);
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_PREIND, 0);
  VNTLPptr lp = VNTcreateprob(env, &st, "relax");
  if (!lp || VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
    if (lp) VNTfreeprob(env, &lp);
    return;
  }
  const int n = VNTgetnumcols(env, lp);
  std::string types(size_t(n), 'C');
  VNTgetctype(env, lp, types.data(), 0, n - 1);
  VNTchgprobtype(env, lp, 0);
  auto clock = [] { return std::chrono::steady_clock::now(); };
  auto secs = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
  auto t0 = clock();
  if (VNTdualopt(env, lp) != 0) {
    VNTfreeprob(env, &lp);
    return;
  }
  *lpsec += secs(t0, clock());
  mipstate *ms = new mipstate();
  ms->ctype = types.data();
  ms->ncols = n;
  ms->nrows = VNTgetnumrows(env, lp);
  for (int round = 0; round < 3; ++round) {
    std::vector<double> x(static_cast<size_t>(n));
    if (VNTgetx(env, lp, x.data(), 0, n - 1)) break;
    t0 = clock();
    sepworkspace *ws = nullptr;
    cutpoolpart *p = nullptr;
    cut_pool_part_create(env, 200, 20000, 1, &p);
    if (cut_workspace_create_for(&ws, lp, ms, env_clock(env)) || !p ||
        cut_workspace_prepare(env, ws, lp, ms, x.data(), nullptr)) {
      cut_workspace_free(&ws);
      cut_pool_part_free(&p);
      break;
    }
    int32_t added = 0;
    int64_t nz = 0;
    cutmirargs ma;
    ma.env = env;
    ma.ws = ws;
    ma.part = p;
    cut_mir_separate(ma, 200, 1000000, &added, &nz);
    std::vector<int32_t> rows(size_t(ws->m) + 1);
    std::vector<double> frac(size_t(ws->m) + 1);
    int32_t cnt = 0;
    if (cut_frac_candidates(env, lp, ws->ctype, 1e-5, rows.data(), frac.data(), &cnt) == 0) {
      cutfracargs fa;
      fa.env = env;
      fa.lp = lp;
      fa.ws = ws;
      fa.part = p;
      fa.fraccuts = 2;
      fa.cands = {cnt, rows.data(), frac.data(), nullptr, nullptr};
      cut_frac_separate(fa, 50, 1000000, &added, &nz);
    }
    cut_workspace_free(&ws);
    *sepsec += secs(t0, clock());
    int32_t stored = 0;
    for (int32_t k = 0; k < p->count; ++k) {
      const cutrecord &r = p->records[k];
      if (r.length <= 0) continue;
      std::vector<int> ind(r.indices, r.indices + r.length);
      int beg = 0;
      char sense = r.sense;
      if (VNTaddrows(env, lp, 0, 1, r.length, &r.rhs, &sense, &beg, ind.data(), r.values, nullptr, nullptr) == 0)
        ++stored;
    }
    cut_pool_part_free(&p);
    *cuts += stored;
    if (!stored) break;
    t0 = clock();
    int rc = VNTdualopt(env, lp);
    *lpsec += secs(t0, clock());
    if (rc || VNTgetstat(env, lp) != VNT_STAT_OPTIMAL) break;
  }
  delete ms;
  VNTfreeprob(env, &lp);
}

// Cbc's root bound: "... changed objective from A to B" of a node-limit-0
// run (NaN when it prints none).
double cbc_root_bound(const std::string &file, double tilim) {
  peer_config c;
  c.name = "cbc";
  c.program = "cbc";
  c.method = "root";
  c.timelimit = tilim;
  const peer_result r = peer_run_file(c, file);
  const std::string key = "changed objective from ";
  size_t at = r.output.rfind(key);
  if (at == std::string::npos) return NAN;
  const char *p = r.output.c_str() + at + key.size();
  char *end = nullptr;
  std::strtod(p, &end);
  if (!end || std::strncmp(end, " to ", 4) != 0) return NAN;
  return std::strtod(end + 4, nullptr);
}

// The frame of the root modes: the header (head, then Cbc's and the solve
// columns), per instance the LP bound, the columns of `body` (which gets
// the share of the gap a bound closes), Cbc's root bound, and full solves
// with the defaults and with `off` applied.
int root_rows(const std::string &dir, const std::string &filter, double tilim, bool cbc, bool solves,
              const std::string &head,
              const std::function<void(VNTENVptr, const std::string &, const kitrun &,
                                       const std::function<double(double)> &)> &body,
              const std::function<kitrun(VNTENVptr, const std::string &)> &off) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  std::printf("%s", head.c_str());
  if (cbc) std::printf(" | %14s %6s", "cbc-root", "cbc%");
  if (solves) std::printf(" | %8s %9s %8s %9s", "dflt-s", "nodes", "off-s", "nodes");
  std::printf("\n");
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if (row.set != "miplib" || (!filter.empty() && row.name.find(filter) == std::string::npos)) continue;
    const std::string path = (std::filesystem::path(dir) / row.file).string();
    const double opt = row.optimum();
    const kitrun lpr = kit_solve(env, path, {}, false, true, false, false, tilim);
    auto closed = [&](double b) -> double {
      double g = opt - lpr.bound;
      if (std::isnan(b) || std::fabs(g) < 1e-9 * (1 + std::fabs(opt))) return NAN;
      return 100.0 * (b - lpr.bound) / g;
    };
    std::printf("%-14s %14.8g %14.8g", row.name.c_str(), lpr.bound, opt);
    body(env, path, lpr, closed);
    if (cbc) {
      const double cb = cbc_root_bound(path, tilim);
      std::printf(" | %14.8g %6.1f", cb, closed(cb));
    }
    if (solves) {
      const kitrun a = kit_solve(env, path, {}, true, false, true, false, tilim);
      const kitrun b = off(env, path);
      std::printf(" | %8.2f %9lld %8.2f %9lld", a.seconds, a.nodes, b.seconds, b.nodes);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  VNTcloseVANTO(&env);
  return 0;
}

int root_cuts_all(const std::string &dir, const std::string &filter, double tilim, bool cbc, bool solves) {
  char head[512];
  std::snprintf(head, sizeof head, "%-14s %14s %14s | %6s %5s | %6s %5s | %6s %5s | %6s %5s | %6s %5s | %7s %7s %5s",
                "instance", "lp-bound", "optimum", "cover%", "n", "frac%", "n", "mirfl%", "n", "path%", "n", "dflt%",
                "n", "sep-s", "lp-s", "cuts");
  std::string cols = std::string(head) + " | " + "  clq%     n   clq-s |    zh%     n    zh-s";
  if (solves) cols += " |   nocz-s     nodes";
  auto body = [&](VNTENVptr env, const std::string &path, const kitrun &, const std::function<double(double)> &closed) {
    const kitrun cv = kit_solve(env, path, {VNT_PARAM_COVERS}, false, false, false, false, tilim);
    const kitrun fr = kit_solve(env, path, {VNT_PARAM_FRACCUTS}, false, false, false, false, tilim);
    const kitrun mf = kit_solve(env, path, {VNT_PARAM_MIRCUTS, VNT_PARAM_FLOWCOVERS}, false, false, false, false, tilim);
    const kitrun fp = kit_solve(env, path, {VNT_PARAM_FLOWPATHS}, false, false, false, false, tilim);
    const kitrun df = kit_solve(env, path, {}, true, false, false, false, tilim);
    int64_t dn = 0;
    for (int q = 0; q < VNT_CUT_NUM_TYPES; ++q) dn += df.counts[q];
    double sepsec = 0, lpsec = 0;
    int64_t kcuts = 0;
    kit_rounds(env, path, &sepsec, &lpsec, &kcuts);
    std::printf(" | %6.1f %5lld | %6.1f %5lld | %6.1f %5lld | %6.1f %5lld | %6.1f %5lld | %7.3f %7.3f %5lld",
                closed(cv.bound), (long long)cv.counts[VNT_CUT_COVER], closed(fr.bound),
                (long long)fr.counts[VNT_CUT_FRAC], closed(mf.bound),
                (long long)(mf.counts[VNT_CUT_MIR] + mf.counts[VNT_CUT_FLOWCOVER]), closed(fp.bound),
                (long long)fp.counts[VNT_CUT_FLOWPATH], closed(df.bound), (long long)dn, sepsec, lpsec,
                (long long)kcuts);
    // Clique cuts alone and zero-half cuts alone; with --solves a full
    // solve with both families off beside the defaults.
    const kitrun cq = kit_solve(env, path, {VNT_PARAM_CLIQUES}, false, false, false, false, tilim);
    const kitrun zh = kit_solve(env, path, {VNT_PARAM_ZEROHALFCUTS}, false, false, false, false, tilim);
    std::printf(" | %6.1f %5lld %7.2f | %6.1f %5lld %7.2f", closed(cq.bound), (long long)cq.counts[VNT_CUT_CLIQUE],
                cq.seconds, closed(zh.bound), (long long)zh.counts[VNT_CUT_ZEROHALF], zh.seconds);
    if (solves) {
      const kitrun c = kit_solve(env, path, {}, true, false, true, false, tilim,
                                 {{VNT_PARAM_CLIQUES, -1}, {VNT_PARAM_ZEROHALFCUTS, -1}});
      std::printf(" | %8.2f %9lld", c.seconds, c.nodes);
    }
  };
  return root_rows(dir, filter, tilim, cbc, solves, cols, body, [&](VNTENVptr env, const std::string &path) {
    return kit_solve(env, path, {}, true, false, true, true, tilim);
  });
}

// --root --mcf (see the head of the file): detection and MCF cuts per
// instance, then the generated network-design family.
int root_mcf_all(const std::string &dir, const std::string &filter, double tilim, bool cbc, bool solves) {
  char head[512];
  std::snprintf(head, sizeof head,
                "%-14s %14s %14s | %8s %5s %4s %5s %5s %4s | %6s %5s %7s | %6s %6s %5s", "instance", "lp-bound",
                "optimum", "detect-s", "det%", "nets", "nodes", "arcs", "comm", "mcf%", "n", "mcf-s", "dflt%",
                "+mcf%", "n");
  std::string cols = head;
  if (solves) cols += " |  mcf2-s     nodes";
  auto body = [&](VNTENVptr env, const std::string &path, const kitrun &,
                  const std::function<double(double)> &closed) {
    cut_mcf_clear_last_detection(env);
    const kitrun mc = kit_solve(env, path, {VNT_PARAM_MCFCUTS}, false, false, false, false, tilim);
    mcfdetectstats ds{};
    const bool ran = cut_mcf_last_detection(env, &ds, nullptr);
    const kitrun df = kit_solve(env, path, {}, true, false, false, false, tilim, {{VNT_PARAM_MCFCUTS, -1}});
    const kitrun dm = kit_solve(env, path, {}, true, false, false, false, tilim, {{VNT_PARAM_MCFCUTS, 2}});
    const double share = ran && dm.seconds > 0 ? 100.0 * ds.seconds / dm.seconds : NAN;
    std::printf(" | %8.4f %5.1f %4d %5d %5d %4d | %6.1f %5lld %7.3f | %6.1f %6.1f %5lld", ran ? ds.seconds : NAN,
                share, ds.nnetworks, ds.nodes, ds.arcs, ds.commodities, closed(mc.bound),
                (long long)mc.counts[VNT_CUT_MCF], ds.sepseconds, closed(df.bound), closed(dm.bound),
                (long long)dm.counts[VNT_CUT_MCF]);
    if (solves) {
      const kitrun a = kit_solve(env, path, {}, true, false, true, false, tilim, {{VNT_PARAM_MCFCUTS, 2}});
      std::printf(" | %8.2f %9lld", a.seconds, a.nodes);
    }
  };
  const int st = root_rows(dir, filter, tilim, cbc, solves, cols, body, [&](VNTENVptr env, const std::string &path) {
    return kit_solve(env, path, {}, true, false, true, false, tilim, {{VNT_PARAM_MCFCUTS, -1}});
  });
  if (st || (!filter.empty() && std::string("design").find(filter) == std::string::npos)) return st;
  // The generated family (the tests' generator): root gap closed by MCF
  // cuts alone and with the defaults (MCFCUTS -1 against 2); with --solves
  // the full solves with MCFCUTS -1 and 2.
  int est = 0;
  VNTENVptr env = VNTopenVANTO(&est);
  if (!env) return 1;
  std::printf("\n%-14s %5s %5s %4s %4s | %14s %14s | %6s %5s | %6s %6s", "design", "nodes", "arcs", "comm", "dir",
              "lp-bound", "best", "mcf%", "n", "dflt%", "+mcf%");
  if (solves) std::printf(" | %8s %9s %8s %9s", "off-s", "nodes", "mcf2-s", "nodes");
  std::printf("\n");
  const ndesign_options sizes[] = {{10, 30, 3, false, 1}, {20, 80, 5, false, 2}, {30, 150, 8, false, 3},
                                   {10, 30, 3, true, 1},  {20, 80, 5, true, 2}};
  const std::string tmp = (std::filesystem::temp_directory_path() / "mip_bench_design.mps").string();
  for (const ndesign_options &o : sizes) {
    const ndesign_model m = ndesign_generate(o);
    VNTLPptr lp = VNTcreateprob(env, &est, "design");
    if (!lp || ndesign_load(env, lp, m) || VNTwriteprob(env, lp, tmp.c_str(), "MPS")) {
      if (lp) VNTfreeprob(env, &lp);
      continue;
    }
    VNTfreeprob(env, &lp);
    const kitrun lpr = kit_solve(env, tmp, {}, false, true, false, false, tilim);
    const kitrun full = kit_solve(env, tmp, {}, true, false, true, false, tilim, {{VNT_PARAM_MCFCUTS, 2}});
    const kitrun mc = kit_solve(env, tmp, {VNT_PARAM_MCFCUTS}, false, false, false, false, tilim);
    const kitrun df = kit_solve(env, tmp, {}, true, false, false, false, tilim, {{VNT_PARAM_MCFCUTS, -1}});
    const kitrun dm = kit_solve(env, tmp, {}, true, false, false, false, tilim, {{VNT_PARAM_MCFCUTS, 2}});
    // The best bound of the full solve stands for the optimum (equal to it
    // when the solve ended optimal).
    auto closed = [&](double b) -> double {
      const double g = full.bound - lpr.bound;
      if (std::isnan(b) || std::fabs(g) < 1e-9 * (1 + std::fabs(full.bound))) return NAN;
      return 100.0 * (b - lpr.bound) / g;
    };
    std::printf("%-14s %5d %5d %4d %4s | %14.8g %14.8g | %6.1f %5lld | %6.1f %6.1f", "design", o.nodes, o.arcs,
                o.commodities, o.undirected ? "no" : "yes", lpr.bound, full.bound, closed(mc.bound),
                (long long)mc.counts[VNT_CUT_MCF], closed(df.bound), closed(dm.bound));
    if (solves) {
      const kitrun a = kit_solve(env, tmp, {}, true, false, true, false, tilim, {{VNT_PARAM_MCFCUTS, -1}});
      std::printf(" | %8.2f %9lld %8.2f %9lld", a.seconds, a.nodes, full.seconds, full.nodes);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::filesystem::remove(tmp);
  VNTcloseVANTO(&env);
  return 0;
}

// --root --covers (see the head of the file).
int root_covers_all(const std::string &dir, const std::string &filter, double tilim, bool cbc, bool solves) {
  char head[512];
  std::snprintf(head, sizeof head,
                "%-14s %14s %14s | %6s %5s %6s | %6s %5s %6s | %6s %5s %6s %6s | %6s %5s %5s %6s", "instance",
                "lp-bound", "optimum", "cover%", "n", "sec", "gub%", "n", "sec", "enum%", "n", "sec", "clp-s", "dflt%",
                "cov", "gub", "sec");
  auto body = [&](VNTENVptr env, const std::string &path, const kitrun &, const std::function<double(double)> &closed) {
    const kitrun cv = kit_solve(env, path, {VNT_PARAM_COVERS}, false, false, false, false, tilim);
    const kitrun gb = kit_solve(env, path, {VNT_PARAM_GUBCOVERS}, false, false, false, false, tilim);
    const double clp0 = env->stats.coverlpseconds;
    const kitrun en = kit_solve(env, path, {VNT_PARAM_COVERS}, false, false, false, false, tilim, {{PRM_SHORT_KNAPSACK, 10}});
    const double clp = env->stats.coverlpseconds - clp0;
    const kitrun df = kit_solve(env, path, {}, true, false, false, false, tilim);
    std::printf(" | %6.1f %5lld %6.2f | %6.1f %5lld %6.2f | %6.1f %5lld %6.2f %6.2f | %6.1f %5lld %5lld %6.2f",
                closed(cv.bound), (long long)cv.counts[VNT_CUT_COVER], cv.seconds, closed(gb.bound),
                (long long)gb.counts[VNT_CUT_GUBCOVER], gb.seconds, closed(en.bound),
                (long long)en.counts[VNT_CUT_COVER], en.seconds, clp, closed(df.bound),
                (long long)df.counts[VNT_CUT_COVER], (long long)df.counts[VNT_CUT_GUBCOVER], df.seconds);
  };
  return root_rows(dir, filter, tilim, cbc, solves, head, body, [&](VNTENVptr env, const std::string &path) {
    return kit_solve(env, path, {}, true, false, true, false, tilim, {{VNT_PARAM_COVERS, -1}, {VNT_PARAM_GUBCOVERS, -1}});
  });
}

// --root --probe (see the head of the file).
void append_text(void *handle, const char *msg) { static_cast<std::string *>(handle)->append(msg); }

struct proberoot {
  kitrun run;
  long long fixed = 0, tightened = 0;
  double seconds = NAN;  // of the probing line
};

// The root LP after root probing at `level` (node limit 0, no cut round,
// every family off), with the figures of the probing log lines.
proberoot probe_root(VNTENVptr env, const std::string &path, int level, double tilim) {
  proberoot p;
  std::string text;
  VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, logc = nullptr;
  VNTgetchannels(env, &res, &warn, &err, &logc);
  VNTaddfuncdest(env, res, &text, append_text);
  p.run = kit_solve(env, path, {}, false, true, false, false, tilim,
                    {{VNT_PARAM_PROBE, level}, {VNT_PARAM_MIPDISPLAY, 1}});
  VNTdelfuncdest(env, res, &text, append_text);
  if (const char *f = std::strstr(text.c_str(), "Probing fixed "))
    std::sscanf(f, "Probing fixed %lld vars, tightened %lld bounds.", &p.fixed, &p.tightened);
  if (const char *t = std::strstr(text.c_str(), "Probing time = ")) std::sscanf(t, "Probing time = %lf", &p.seconds);
  return p;
}

int root_probe_all(const std::string &dir, const std::string &filter, double tilim, bool cbc, bool solves) {
  char head[512];
  std::snprintf(head, sizeof head,
                "%-14s %14s %14s | %14s | %6s %6s %6s %7s %5s | %6s %6s %6s %7s %5s | %7s %5s", "instance",
                "lp-bound", "optimum", "noprobe-bound", "dflt%", "fixed", "tight", "prb-s", "root%", "p3%",
                "fixed", "tight", "prb-s", "root%", "implbd%", "n");
  const std::string h = head;
  auto body = [&](VNTENVptr env, const std::string &path, const kitrun &, const std::function<double(double)> &closed) {
    const proberoot off = probe_root(env, path, -1, tilim);
    (void)closed;
    const double opt = [&]() -> double {
      for (const optimal_row &r : read_optimal_tsv(dir))
        if ((std::filesystem::path(dir) / r.file).string() == path) return r.optimum();
      return NAN;
    }();
    // Share of the root gap (from the bound without probing) that probing
    // closes, and probing's share of the root's seconds.
    auto gap = [&](double b) -> double {
      const double g = opt - off.run.bound;
      if (std::isnan(b) || std::fabs(g) < 1e-9 * (1 + std::fabs(opt))) return NAN;
      return 100.0 * (b - off.run.bound) / g;
    };
    auto share = [](const proberoot &p) -> double {
      return p.run.seconds > 0 && !std::isnan(p.seconds) ? 100.0 * p.seconds / p.run.seconds : NAN;
    };
    std::printf(" | %14.8g", off.run.bound);
    for (int level : {0, 3}) {
      const proberoot p = probe_root(env, path, level, tilim);
      std::printf(" | %6.1f %6lld %6lld %7.2f %5.1f", gap(p.run.bound), p.fixed, p.tightened, p.seconds, share(p));
    }
    // Implied-bound cuts alone (IMPLBD 2, every other family off) on the
    // root after the default probing.
    const kitrun ib = kit_solve(env, path, {VNT_PARAM_IMPLBD}, false, false, false, false, tilim);
    std::printf(" | %7.1f %5lld", closed(ib.bound), (long long)ib.counts[VNT_CUT_IMPLBD]);
  };
  return root_rows(dir, filter, tilim, cbc, solves, h, body, [&](VNTENVptr env, const std::string &path) {
    return kit_solve(env, path, {}, true, false, true, false, tilim, {{VNT_PARAM_PROBE, -1}});
  });
}

// --root --disj (see the head of the file).
int root_disj_all(const std::string &dir, const std::string &filter, double tilim, bool cbc, bool solves) {
  char head[512];
  std::snprintf(head, sizeof head, "%-14s %14s %14s", "instance", "lp-bound", "optimum");
  std::string h = head;
  for (const char *c : {"d1", "d2", "d3", "d3-noimp", "objdisj"}) {
    std::snprintf(head, sizeof head, " | %8s%% %5s %7s %5s", c, "n", "sec", "cut%");
    h += head;
  }
  if (solves) {
    std::snprintf(head, sizeof head, " | %8s %9s %8s %9s", "d-1-s", "nodes", "d2-s", "nodes");
    h += head;
  }
  auto body = [&](VNTENVptr env, const std::string &path, const kitrun &lpr,
                  const std::function<double(double)> &closed) {
    auto show = [&](const kitrun &r, int type) {
      const double share = r.seconds > 0 && lpr.seconds >= 0 ? 100.0 * std::max(0.0, r.seconds - lpr.seconds) / r.seconds
                                                             : NAN;
      std::printf(" | %9.1f %5lld %7.2f %5.1f", closed(r.bound), (long long)r.counts[type], r.seconds, share);
    };
    for (int level : {1, 2, 3})
      show(kit_solve(env, path, {}, false, false, false, false, tilim, {{VNT_PARAM_DISJCUTS, level}}), VNT_CUT_DISJ);
    cut_disj_set_improve(env, false);
    show(kit_solve(env, path, {}, false, false, false, false, tilim, {{VNT_PARAM_DISJCUTS, 3}}), VNT_CUT_DISJ);
    cut_disj_set_improve(env, true);
    // The loop runs for a user-cut callback that adds nothing: the
    // objective disjunctions alone, without disjunctive rounds.
    auto nothing = [](VNTCENVptr, void *, int, void *, int *) { return 0; };
    VNTsetusercutcallbackfunc(env, nothing, nullptr);
    show(kit_solve(env, path, {}, false, false, false, false, tilim, {{PRM_OBJDISJ_CUTS, 1}}), VNT_CUT_OBJDISJ);
    VNTsetusercutcallbackfunc(env, nullptr, nullptr);
    if (solves)
      for (int level : {-1, 2}) {
        const kitrun f = kit_solve(env, path, {}, true, false, true, false, tilim, {{VNT_PARAM_DISJCUTS, level}});
        std::printf(" | %8.2f %9lld", f.seconds, f.nodes);
      }
  };
  return root_rows(dir, filter, tilim, cbc, false, h, body, [&](VNTENVptr env, const std::string &path) {
    return kit_solve(env, path, {}, true, false, true, false, tilim);
  });
}

// --root --subcuts (see the head of the file).
int root_subcuts_all(const std::string &dir, const std::string &filter, double tilim, bool cbc, bool solves) {
  char head[768];
  std::snprintf(head, sizeof head,
                "%-14s %14s %14s | %6s %5s %7s %5s | %6s %7s | %6s %5s %7s %5s | %6s %7s | %6s %7s %5s", "instance",
                "lp-bound", "optimum", "tight%", "n", "sec", "sub%", "cov%", "sec", "c+gcs%", "calls", "sec", "sub%",
                "dflt%", "sec", "d+t+g%", "sec", "sub%");
  std::string h = head;
  if (solves) {
    std::snprintf(head, sizeof head, " | %8s %9s %8s %9s | %6s %8s %9s", "on-s", "nodes", "off-s", "nodes", "impr",
                  "noimp-s", "nodes");
    h += head;
  }
  auto body = [&](VNTENVptr env, const std::string &path, const kitrun &, const std::function<double(double)> &closed) {
    auto pct = [](double part, double whole) { return whole > 0 ? 100.0 * part / whole : NAN; };
    // Tightening alone (every other family off).
    double l0 = env->stats.liftseconds;
    const kitrun t = kit_solve(env, path, {}, false, false, false, false, tilim, {{PRM_TIGHTEN_CUTS, 1}});
    std::printf(" | %6.1f %5lld %7.2f %5.1f", closed(t.bound), (long long)t.counts[VNT_CUT_TIGHTEN], t.seconds,
                pct(env->stats.liftseconds - l0, t.seconds));
    // Covers alone, without and with the GCS (it runs with covers on).
    cut_gcs_set_enabled(env, false);
    const kitrun c = kit_solve(env, path, {VNT_PARAM_COVERS}, false, false, false, false, tilim);
    cut_gcs_set_enabled(env, true);
    std::printf(" | %6.1f %7.2f", closed(c.bound), c.seconds);
    const int64_t n0 = env->stats.gcssubmips;
    double g0 = env->stats.gcsseconds;
    const kitrun g = kit_solve(env, path, {VNT_PARAM_COVERS}, false, false, false, false, tilim);
    std::printf(" | %6.1f %5lld %7.2f %5.1f", closed(g.bound), (long long)(env->stats.gcssubmips - n0), g.seconds,
                pct(env->stats.gcsseconds - g0, g.seconds));
    // The defaults without both, and with both.
    cut_gcs_set_enabled(env, false);
    const kitrun d = kit_solve(env, path, {}, true, false, false, false, tilim);
    cut_gcs_set_enabled(env, true);
    std::printf(" | %6.1f %7.2f", closed(d.bound), d.seconds);
    l0 = env->stats.liftseconds;
    g0 = env->stats.gcsseconds;
    const kitrun b = kit_solve(env, path, {}, true, false, false, false, tilim, {{PRM_TIGHTEN_CUTS, 1}});
    std::printf(" | %6.1f %7.2f %5.1f", closed(b.bound), b.seconds,
                pct(env->stats.liftseconds - l0 + env->stats.gcsseconds - g0, b.seconds));
    if (solves) {
      const int64_t i0 = env->stats.heurimproved;
      const kitrun on = kit_solve(env, path, {}, true, false, true, false, tilim, {{PRM_TIGHTEN_CUTS, 1}});
      const int64_t improved = env->stats.heurimproved - i0;
      cut_gcs_set_enabled(env, false);
      const kitrun off = kit_solve(env, path, {}, true, false, true, false, tilim);
      cut_gcs_set_enabled(env, true);
      heur_set_improve_enabled(env, false);
      const kitrun ni = kit_solve(env, path, {}, true, false, true, false, tilim, {{PRM_TIGHTEN_CUTS, 1}});
      heur_set_improve_enabled(env, true);
      std::printf(" | %8.2f %9lld %8.2f %9lld | %6lld %8.2f %9lld", on.seconds, on.nodes, off.seconds, off.nodes,
                  (long long)improved, ni.seconds, ni.nodes);
    }
  };
  return root_rows(dir, filter, tilim, cbc, false, h, body, [&](VNTENVptr env, const std::string &path) {
    return kit_solve(env, path, {}, true, false, true, false, tilim);
  });
}

// ---- generated facility-location models with indicator constraints -----------------

// Facility location over `sites` sites and 20 customers: open binaries z_i
// with a fixed cost, flows x_ij >= 0 with a cost, each customer's demand met
// exactly, and per site the indicator constraints z_i = 0 -> sum_j x_ij <= 0
// and z_i = 1 -> sum_j x_ij <= capacity_i. The data come from a fixed
// linear congruential sequence, so every run builds the same models.
VNTLPptr facility_model(VNTENVptr env, int sites) {
  constexpr int customers = 20;
  uint64_t seed = 12345u + uint64_t(sites);
  auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return double((seed >> 33) % 1000) / 1000.0;
  };
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, ("facility" + std::to_string(sites)).c_str());
  if (!lp) return nullptr;
  std::vector<double> demand(customers);
  double total = 0;
  for (double &d : demand) total += (d = 10 + std::floor(40 * next()));
  std::vector<double> obj, lb, ub;
  std::string ctype;
  for (int i = 0; i < sites; ++i) {
    obj.push_back(200 + std::floor(300 * next()));
    lb.push_back(0);
    ub.push_back(1);
    ctype.push_back('B');
  }
  for (int i = 0; i < sites; ++i)
    for (int j = 0; j < customers; ++j) {
      obj.push_back(1 + std::floor(20 * next()));
      lb.push_back(0);
      ub.push_back(1e20);
      ctype.push_back('C');
    }
  VNTnewcols(env, lp, int(obj.size()), obj.data(), lb.data(), ub.data(), ctype.data(), nullptr);
  for (int j = 0; j < customers; ++j) {
    std::vector<int> ind;
    std::vector<double> val;
    for (int i = 0; i < sites; ++i) {
      ind.push_back(sites + i * customers + j);
      val.push_back(1.0);
    }
    int beg = 0;
    char sense = 'E';
    VNTaddrows(env, lp, 0, 1, int(ind.size()), &demand[size_t(j)], &sense, &beg, ind.data(), val.data(), nullptr,
               nullptr);
  }
  // Capacities: together about four times the demand.
  for (int i = 0; i < sites; ++i) {
    std::vector<int> ind;
    std::vector<double> val(customers, 1.0);
    for (int j = 0; j < customers; ++j) ind.push_back(sites + i * customers + j);
    const double cap = std::floor(4 * total / sites * (0.5 + next())) + 1;
    VNTaddindconstr(env, lp, i, 1, customers, 0.0, 'L', ind.data(), val.data(), nullptr);
    VNTaddindconstr(env, lp, i, 0, customers, cap, 'L', ind.data(), val.data(), nullptr);
  }
  return lp;
}

int indicators_all(double tilim) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
  const struct {
    int indicator_presolve;
    double indicator_bigm;
  } settings[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1, 1e4}};
  std::printf("%-12s %6s %8s %7s %7s %8s | %7s %7s %8s %8s | %6s %14s %9s %8s\n", "model", "1107", "2099", "rows",
              "cols", "inds", "rows'", "cols'", "inds'", "pre-sec", "status", "mip-obj", "nodes", "mip-sec");
  for (int sites : {50, 100, 200, 500}) {
    for (const auto &c : settings) {
      VNTsetintparam(env, PRM_INDICATOR_PRESOLVE, c.indicator_presolve);
      VNTsetdblparam(env, PRM_INDICATOR_BIGM, c.indicator_bigm);
      VNTLPptr lp = facility_model(env, sites);
      if (!lp) return 1;
      const int rows = VNTgetnumrows(env, lp), cols = VNTgetnumcols(env, lp), inds = VNTgetnumindconstrs(env, lp);
      const auto p0 = std::chrono::steady_clock::now();
      const int pst = VNTpresolve(env, lp, 0);
      const double psecs = std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count();
      VNTCLPptr red = nullptr;
      VNTgetredlp(env, lp, &red);
      std::printf("%-12s %6d %8g %7d %7d %8d | %7d %7d %8d %8.3f", ("facility" + std::to_string(sites)).c_str(),
                  c.indicator_presolve, c.indicator_bigm, rows, cols, inds, red ? VNTgetnumrows(env, red) : -1,
                  red ? VNTgetnumcols(env, red) : -1, red ? VNTgetnumindconstrs(env, red) : -1, psecs);
      if (pst != 0) std::printf(" presolve status %d", pst);
      VNTfreeprob(env, &lp);
      lp = facility_model(env, sites);
      const auto m0 = std::chrono::steady_clock::now();
      const int rc = VNTmipopt(env, lp);
      const double msecs = std::chrono::duration<double>(std::chrono::steady_clock::now() - m0).count();
      double z = NAN;
      if (VNTgetobjval(env, lp, &z) != 0) z = NAN;
      std::printf(" | %6d %14.8g %9d %8.2f\n", rc ? rc : VNTgetstat(env, lp), z, VNTgetnodecnt(env, lp), msecs);
      std::fflush(stdout);
      VNTfreeprob(env, &lp);
    }
  }
  VNTsetintparam(env, PRM_INDICATOR_PRESOLVE, 1);
  VNTsetdblparam(env, PRM_INDICATOR_BIGM, 0.0);
  VNTcloseVANTO(&env);
  return 0;
}

// --symmetry --bins: generated bin packings with identical bins (items of
// weight drawn from [26, 52] into bins of capacity 100, so that two or
// three items share a bin; columns x(bin, item) bin after bin, then the
// bins' y; minimise the bins used). Each model is written as an MPS file and
// solved by VNTmipopt (one thread, CPU seconds) under SYMMETRY 0, -1 (node
// propagation keeps interchangeable blocks alike), 3 (the images of the
// branching column fixed in its down child) and 4 (orbit fixing, then images),
// and by Cbc on the file with the same limit. Every vanto point is checked
// against the generated data (bounds, integrality, rows) and the proved
// optima are compared with each other and with Cbc's.
int bins_all(double tilim) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  constexpr int kSettings = 4;
  const int settings[kSettings] = {0, -1, 3, 4};
  std::printf("%-10s", "model");
  for (int s : settings) std::printf(" | S=%-2d %5s %7s %8s", s, "stat", "sec", "nodes");
  std::printf(" | %-9s %7s %8s\n", "Cbc", "sec", "nodes");
  std::vector<double> times[kSettings + 1], nodecounts[kSettings];
  int proved[kSettings + 1] = {}, wrong = 0, count = 0;
  const std::string file =
      (std::filesystem::temp_directory_path() / ("vanto_bins_bench_" + std::to_string(getpid()) + ".mps")).string();
  for (int nitems : {18, 24, 30})
    for (unsigned seed = 1; seed <= 8; ++seed) {
      const binpacking m = make_binpacking(nitems, 26, 52, nitems / 2 + 1, 100, seed);
      const std::string name = "bins" + std::to_string(nitems) + "_" + std::to_string(seed);
      std::printf("%-10s", name.c_str());
      double opt = NAN;
      for (int k = 0; k < kSettings; ++k) {
        VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
        load_binpacking(env, lp, m);
        if (k == 0) VNTwriteprob(env, lp, file.c_str(), "mps");
        VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
        VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
        VNTsetintparam(env, VNT_PARAM_THREADS, 1);
        VNTsetintparam(env, VNT_PARAM_CLOCKTYPE, 1);
        VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
        VNTsetintparam(env, VNT_PARAM_SYMMETRY, settings[k]);
        const double c0 = process_cpu_seconds();
        const int rc = VNTmipopt(env, lp);
        const double secs = process_cpu_seconds() - c0;
        const int stat = rc ? rc : VNTgetstat(env, lp);
        const bool ok = stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL;
        std::vector<double> x(size_t(m.ncols()));
        double obj = NAN;
        if (VNTgetobjval(env, lp, &obj) == 0 && VNTgetx(env, lp, x.data(), 0, m.ncols() - 1) == 0 &&
            m.violation(x) > 1e-6)
          ++wrong;
        if (ok) {
          if (!std::isnan(opt) && std::fabs(opt - obj) > 1e-6) ++wrong;
          opt = obj;
          ++proved[k];
        }
        const long long nodes = VNTgetnodecnt(env, lp);
        times[k].push_back(ok ? secs : 2 * tilim);
        nodecounts[k].push_back(double(nodes));
        std::printf(" | %4s %5d %7.2f %8lld", "", stat, secs, nodes);
        VNTfreeprob(env, &lp);
      }
      const cbc_solve c = cbc_run(file, tilim, 1e-4, 1e-6);
      const bool cok = c.status == "optimal";
      if (cok) {
        ++proved[kSettings];
        if (!std::isnan(opt) && std::fabs(opt - c.objective) > 1e-6) ++wrong;
      }
      times[kSettings].push_back(cok ? c.cpu : 2 * tilim);
      std::printf(" | %-9s %7.2f %8lld\n", c.status.c_str(), c.cpu, c.nodes);
      std::fflush(stdout);
      ++count;
    }
  std::remove(file.c_str());
  for (int k = 0; k < kSettings; ++k)
    std::printf("SYMMETRY %-2d proved %2d of %d, shifted geometric mean %.2f CPU s (ratio to Cbc %.3f), nodes %.0f\n",
                settings[k], proved[k], count, shifted_geomean(times[k], 1.0),
                shifted_geomean(times[k], 1.0) / shifted_geomean(times[kSettings], 1.0),
                shifted_geomean(nodecounts[k], 1.0));
  std::printf("Cbc         proved %2d of %d, shifted geometric mean %.2f CPU s\n", proved[kSettings], count,
              shifted_geomean(times[kSettings], 1.0));
  std::printf("wrong answers: %d\n", wrong);
  VNTcloseVANTO(&env);
  return wrong ? 1 : 0;
}

}  // namespace

// The piecewise-linear mode (see the head of the file).
int pwl_all(double tilim) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  // The runs of VNTmipopt: threads, presolve, node limit (0: none).
  struct pwlrun {
    int threads, preind, nodelim;
  };
  const pwlrun runs[3] = {{1, 1, 0}, {4, 1, 0}, {4, 0, 5000}};
  constexpr int kRuns = 4;  // the three, then Cbc
  std::printf("%-10s", "model");
  for (const pwlrun &r : runs)
    std::printf(" | T=%d P=%d%s %5s %7s %8s", r.threads, r.preind, r.nodelim ? " N" : "", "stat", "sec", "nodes");
  std::printf(" | %-9s %7s %8s\n", "Cbc", "sec", "nodes");
  std::vector<double> times[kRuns];
  int proved[kRuns] = {0, 0, 0, 0}, wrong = 0, count = 0;
  const std::string file =
      (std::filesystem::temp_directory_path() / ("vanto_pwl_bench_" + std::to_string(getpid()) + ".mps")).string();
  for (int k : {50, 100, 200, 400})
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const pwlcost m = make_pwlcost(k, seed);
      const std::string name = "pwl" + std::to_string(k) + "_" + std::to_string(seed);
      std::printf("%-10s", name.c_str());
      {
        VNTLPptr hand = VNTcreateprob(env, &st, name.c_str());
        load_pwlcost_by_hand(env, hand, m);
        VNTwriteprob(env, hand, file.c_str(), "mps");
        VNTfreeprob(env, &hand);
      }
      double opt = NAN;
      auto agree = [&](double z) {
        if (!std::isnan(opt) && std::fabs(opt - z) > 1e-5 * (1 + std::fabs(z))) ++wrong;
        if (std::isnan(opt)) opt = z;
      };
      for (int r = 0; r < 3; ++r) {
        VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
        load_pwlcost(env, lp, m);
        VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
        VNTsetintparam(env, VNT_PARAM_THREADS, runs[r].threads);
        VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1);
        VNTsetintparam(env, VNT_PARAM_PREIND, runs[r].preind);
        VNTsetintparam(env, VNT_PARAM_NODELIM, runs[r].nodelim ? runs[r].nodelim : 2100000000);
        VNTsetintparam(env, VNT_PARAM_CLOCKTYPE, 2);
        VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
        VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7);
        VNTsetdblparam(env, VNT_PARAM_EPAGAP, 1e-7);
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = VNTmipopt(env, lp);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const int stat = rc ? rc : VNTgetstat(env, lp);
        const bool ok = stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL;
        std::vector<double> x(size_t(2 * k));
        if (VNTgetx(env, lp, x.data(), 0, 2 * k - 1) == 0 && m.violation(x) > 1e-6) ++wrong;
        if (ok) {
          agree(m.objective(x));
          ++proved[r];
        }
        // The node-limited run counts its seconds for the nodes it made.
        times[r].push_back(ok || runs[r].nodelim ? secs : 2 * tilim);
        std::printf(" | %9s %5d %7.2f %8d", "", stat, secs, VNTgetnodecnt(env, lp));
        VNTfreeprob(env, &lp);
      }
      const cbc_solve c = cbc_run(file, tilim, 1e-7, 1e-7);
      const bool cok = c.status == "optimal";
      if (cok) {
        ++proved[3];
        agree(c.objective);
      }
      times[3].push_back(cok ? c.seconds : 2 * tilim);
      std::printf(" | %-9s %7.2f %8lld\n", c.status.c_str(), c.seconds, c.nodes);
      std::fflush(stdout);
      ++count;
    }
  std::remove(file.c_str());
  for (int r = 0; r < 3; ++r)
    std::printf("THREADS %d PREIND %d%s proved %2d of %d, shifted geometric mean %.3f s (ratio to Cbc %.3f)\n",
                runs[r].threads, runs[r].preind, runs[r].nodelim ? " NODELIM" : "", proved[r], count,
                shifted_geomean(times[r], 1.0), shifted_geomean(times[r], 1.0) / shifted_geomean(times[3], 1.0));
  std::printf("Cbc                proved %2d of %d, shifted geometric mean %.3f s\n", proved[3], count,
              shifted_geomean(times[3], 1.0));
  std::printf("wrong answers: %d\n", wrong);
  VNTcloseVANTO(&env);
  return wrong ? 3 : 0;
}

// The symmetry mode (see the head of the file).
int symmetry_all(const std::string &dir, const std::string &filter, double tilim) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  std::printf("%-14s %8s %8s %6s %7s", "instance", "det-sec", "log10|G|", "struct", "blocks");
  for (int s : {0, -1, 4}) std::printf(" | S=%-2d %4s %7s %9s", s, "stat", "sec", "nodes");
  std::printf(" | %7s\n", "det%");
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if (row.set != "miplib" || (!filter.empty() && row.name.find(filter) == std::string::npos)) continue;
    const std::string path = (std::filesystem::path(dir) / row.file).string();
    VNTLPptr lp = VNTcreateprob(env, &st, row.name.c_str());
    if (!lp || VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
      std::printf("%-14s cannot read\n", row.name.c_str());
      if (lp) VNTfreeprob(env, &lp);
      continue;
    }
    VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
    VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
    VNTsetintparam(env, VNT_PARAM_THREADS, 1);
    VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
    const auto d0 = std::chrono::steady_clock::now();
    const int dst = symm_detect_permutations(env, lp, nullptr);
    const double dsec = std::chrono::duration<double>(std::chrono::steady_clock::now() - d0).count();
    const symmdetectstats ds = symm_last_detect_stats(env);
    std::printf("%-14s %8.3f %8.2f %6d %7lld", row.name.c_str(), dsec, ds.lngroup / std::log(10.0), ds.structures,
                static_cast<long long>(ds.blocks));
    if (dst) std::printf(" (status %d)", dst);
    std::fprintf(stderr, "%s: steps %lld bases %lld capped %d generators %d rejected %d\n", row.name.c_str(),
                 static_cast<long long>(ds.steps), static_cast<long long>(ds.bases), ds.capped, ds.generators,
                 ds.rejected);
    VNTfreeprob(env, &lp);
    double sec1 = NAN;
    for (int s : {0, -1, 4}) {
      lp = VNTcreateprob(env, &st, row.name.c_str());
      VNTreadcopyprob(env, lp, path.c_str(), nullptr);
      VNTsetintparam(env, VNT_PARAM_SYMMETRY, s);
      const auto w0 = std::chrono::steady_clock::now();
      const int rc = VNTmipopt(env, lp);
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
      if (s == -1) sec1 = secs;
      std::printf(" | %4s %4d %7.2f %9d", "", rc ? rc : VNTgetstat(env, lp), secs, VNTgetnodecnt(env, lp));
      VNTfreeprob(env, &lp);
    }
    VNTsetintparam(env, VNT_PARAM_SYMMETRY, -1);
    std::printf(" | %6.1f%%\n", sec1 > 0 ? 100.0 * dsec / sec1 : 0.0);
    std::fflush(stdout);
  }
  VNTcloseVANTO(&env);
  return 0;
}

// One run of --nodefiles in a child process: status, nodes and seconds come
// back through a pipe, the peak memory from the child's resource usage.
struct nodefile_run {
  int status = -1;
  long long nodes = 0;
  double seconds = 0, peakmb = 0;
};

// Runs body in a child process and returns what it returns (a plain
// record with a peakmb field), with the child's peak memory; a default
// record when the child cannot be run or reports nothing.
template <class R, class F> R run_in_child(F body) {
  R r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const R out = body();
    if (write(fds[1], &out, sizeof out) != ssize_t(sizeof out)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return r;
  }
  if (read(fds[0], &r, sizeof r) != ssize_t(sizeof r)) r = R{};
  close(fds[0]);
  int wst = 0;
  struct rusage ru {};
  wait4(pid, &wst, 0, &ru);
  r.peakmb = double(ru.ru_maxrss) / 1024.0;
  return r;
}

nodefile_run nodefile_child(const std::string &path, double workmem, int mode, double tilim) {
  return run_in_child<nodefile_run>([&] {
    int st = 0;
    VNTENVptr env = VNTopenVANTO(&st);
    VNTLPptr lp = env ? VNTcreateprob(env, &st, "m") : nullptr;
    nodefile_run out;
    if (lp && VNTreadcopyprob(env, lp, path.c_str(), nullptr) == 0) {
      VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
      VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
      VNTsetintparam(env, VNT_PARAM_THREADS, 1);
      VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
      VNTsetdblparam(env, VNT_PARAM_WORKMEM, workmem);
      VNTsetintparam(env, VNT_PARAM_NODEFILEIND, mode);
      VNTsetstrparam(env, VNT_PARAM_WORKDIR, std::filesystem::temp_directory_path().c_str());
      const auto t0 = std::chrono::steady_clock::now();
      const int rc = VNTmipopt(env, lp);
      out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      out.status = rc ? rc : VNTgetstat(env, lp);
      out.nodes = VNTgetnodecnt(env, lp);
    }
    return out;
  });
}

// One run of --localrows in a child process.
struct localrows_run {
  int status = -1;
  long long nodes = 0, covers = 0;
  double seconds = 0, peakmb = 0, obj = 0, viol = -1;
};

localrows_run localrows_child(const std::string &path, long long nodelim, int threads, double tilim) {
  return run_in_child<localrows_run>([&] {
    int st = 0;
    VNTENVptr env = VNTopenVANTO(&st);
    VNTLPptr lp = env ? VNTcreateprob(env, &st, "m") : nullptr;
    localrows_run out;
    prob_rows rows;
    if (lp && VNTreadcopyprob(env, lp, path.c_str(), nullptr) == 0 &&
        prob_rows_read(env, lp, 0, VNTgetnumrows(env, lp) - 1, rows) == 0) {
      CoverCb h;
      h.rows = &rows;
      h.local = true;
      h.ctype.resize(size_t(rows.n));
      VNTgetctype(env, lp, h.ctype.data(), 0, rows.n - 1);
      for (int p : {VNT_PARAM_COVERS, VNT_PARAM_GUBCOVERS, VNT_PARAM_FLOWCOVERS, VNT_PARAM_MIRCUTS, VNT_PARAM_CLIQUES,
                    VNT_PARAM_IMPLBD, VNT_PARAM_FLOWPATHS, VNT_PARAM_ZEROHALFCUTS, VNT_PARAM_MCFCUTS,
                    VNT_PARAM_FRACCUTS, VNT_PARAM_DISJCUTS})
        VNTsetintparam(env, p, -1);
      VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1);
      VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0);
      VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
      VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
      VNTsetintparam(env, VNT_PARAM_THREADS, threads);
      VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
      VNTsetlongparam(env, VNT_PARAM_NODELIM, nodelim);
      VNTsetusercutcallbackfunc(env, cover_cb, &h);
      const auto t0 = std::chrono::steady_clock::now();
      const int rc = VNTmipopt(env, lp);
      out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      out.status = rc ? rc : VNTgetstat(env, lp);
      out.nodes = VNTgetnodecnt(env, lp);
      out.covers = h.addedbelow;
      std::vector<double> x(size_t(rows.n));
      if (VNTgetobjval(env, lp, &out.obj) == 0 && VNTgetx(env, lp, x.data(), 0, rows.n - 1) == 0)
        out.viol = rows.violation(x.data());
    }
    return out;
  });
}

// A multi-dimensional knapsack (n binaries, m rows of weights 10..59 with
// capacity 40 % of the row's sum, profits near the mean weight, minimising
// the negated profits), written as an MPS file: its covers are many and local at every node.
std::string write_knapsacks(int n, int m, unsigned seed) {
  std::mt19937 g(seed);
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  VNTLPptr lp = VNTcreateprob(env, &st, "knap");
  std::vector<std::vector<double>> w(size_t(m), std::vector<double>(size_t(n), 0.0));
  std::vector<double> obj(size_t(n), 0), lb(size_t(n), 0), ub(size_t(n), 1), rhs;
  std::vector<char> ctype(size_t(n), 'B');
  for (auto &row : w)
    for (double &v : row) v = double(10 + g() % 50);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i) obj[size_t(j)] += w[size_t(i)][size_t(j)] / m;
    obj[size_t(j)] = -(std::round(obj[size_t(j)]) + double(g() % 10));
  }
  VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), ctype.data(), nullptr);
  std::vector<int> beg, ind;
  std::vector<double> val;
  for (int i = 0; i < m; ++i) {
    beg.push_back(int(ind.size()));
    double sum = 0;
    for (int j = 0; j < n; ++j) ind.push_back(j), val.push_back(w[size_t(i)][size_t(j)]), sum += val.back();
    rhs.push_back(std::floor(0.4 * sum));
  }
  const std::string sense(size_t(m), 'L');
  VNTaddrows(env, lp, 0, m, int(ind.size()), rhs.data(), sense.data(), beg.data(), ind.data(), val.data(), nullptr,
             nullptr);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vanto_knap_" + std::to_string(n) + "_" + std::to_string(m) + "_" + std::to_string(seed) +
                             "_" + std::to_string(getpid()) + ".mps"))
                               .string();
  VNTwriteprob(env, lp, path.c_str(), nullptr);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return path;
}

int localrows_all(const std::string &dir, const std::string &filter, double tilim, int threads) {
  std::vector<std::pair<std::string, std::string>> models;
  for (const char *m : {"p0201", "p0548", "misc07"}) models.emplace_back(m, dir + "/miplib/" + m + ".mps");
  for (unsigned seed : {1u, 2u}) models.emplace_back("knap" + std::to_string(seed), write_knapsacks(50, 5, seed));
  models.emplace_back("knap100", write_knapsacks(100, 5, 3));
  std::map<std::string, double> opt;
  for (const optimal_row &o : read_optimal_tsv(dir))
    if (o.known()) opt[o.name] = o.optimum();
  std::printf("%-8s %8s | %9s %9s %9s %8s %s\n", "model", "nodelim", "nodes", "covers", "peak MB", "seconds",
              "result");
  int bad = 0;
  for (const auto &[m, path] : models) {
    if (!filter.empty() && m.find(filter) == std::string::npos) continue;
    if (!std::filesystem::exists(path)) continue;
    for (long long lim : {2000LL, 8000LL, 32000LL, 128000LL}) {
      const localrows_run r = localrows_child(path, lim, threads, tilim);
      std::string result = "limit";
      if (r.status == VNTMIP_OPTIMAL || r.status == VNTMIP_OPTIMAL_TOL) {
        // A generated model has no published optimum: its objective is
        // shown, to compare between runs.
        const bool known = opt.count(m) > 0;
        const bool ok = (!known || std::fabs(r.obj - opt[m]) <= 1e-6 * std::max(1.0, std::fabs(opt[m]))) &&
                        r.viol >= 0 && r.viol <= 1e-6;
        char text[96];
        std::snprintf(text, sizeof text, "%s %.6g, point checked", known ? "optimum" : "objective", r.obj);
        result = ok ? text : "WRONG";
        bad += !ok;
      } else if (r.status < 0) {
        result = "failed";
        ++bad;
      }
      std::printf("%-8s %8lld | %9lld %9lld %9.1f %8.2f %s\n", m.c_str(), lim, r.nodes, r.covers, r.peakmb,
                  r.seconds, result.c_str());
      std::fflush(stdout);
      if (r.status == VNTMIP_OPTIMAL || r.status == VNTMIP_OPTIMAL_TOL) break;
    }
    if (m.rfind("knap", 0) == 0) std::filesystem::remove(path);
  }
  return bad ? 1 : 0;
}

int nodefiles_all(const std::string &dir, const std::string &filter, double tilim) {
  const std::vector<std::string> largest = {"stein45", "misc07", "mas76", "bell3a", "vpm2"};
  std::printf("%-10s | %-36s | %-36s | %-36s |\n", "", "WORKMEM 128", "WORKMEM 8, NODEFILEIND 3",
              "WORKMEM 1, NODEFILEIND 3");
  std::printf("%-10s |", "instance");
  for (int k = 0; k < 3; ++k) std::printf(" %6s %9s %8s %9s |", "status", "nodes", "seconds", "peak MB");
  std::printf(" %6s %6s\n", "x(8)", "x(1)");
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if (row.set != "miplib") continue;
    if (filter.empty() ? std::find(largest.begin(), largest.end(), row.name) == largest.end()
                       : row.name.find(filter) == std::string::npos)
      continue;
    const std::string path = (std::filesystem::path(dir) / row.file).string();
    const nodefile_run a = nodefile_child(path, 128, 1, tilim);
    const nodefile_run b = nodefile_child(path, 8, 3, tilim);
    const nodefile_run c = nodefile_child(path, 1, 3, tilim);
    std::printf("%-10s |", row.name.c_str());
    for (const nodefile_run &r : {a, b, c})
      std::printf(" %6d %9lld %8.2f %9.1f |", r.status, r.nodes, r.seconds, r.peakmb);
    std::printf(" %6.2f %6.2f\n", a.seconds > 0 ? b.seconds / a.seconds : 0.0,
                a.seconds > 0 ? c.seconds / a.seconds : 0.0);
    std::fflush(stdout);
  }
  return 0;
}

// Whether a comma-separated list holds the name (every name for an empty
// list).
bool filter_listed(const std::string &list, const std::string &name) {
  if (list.empty()) return true;
  std::istringstream in(list);
  for (std::string part; std::getline(in, part, ',');)
    if (part == name) return true;
  return false;
}

std::vector<std::string> row_names(VNTENVptr env, VNTLPptr lp) {
  return prob_permute_detail::names(env, lp, true, VNTgetnumrows(env, lp));
}

// The LP writer rewrites every name of a group (the columns, the rows)
// when one of them cannot be an LP name: name k of the group gets "#k"
// appended. Names of a copy read from such a file are mapped back to the
// original's (`orig`) by that number; a group where some name lacks a
// number is left as it is. The column the reader adds for a ranged row,
// "Rg" and the row's name (`rows`: the copy's row names), stays as it is,
// and so does a number met a second time or past the original's names.
void unconform(std::vector<std::string> &names, const std::vector<std::string> &orig,
               const std::vector<std::string> &rows = {}) {
  std::vector<std::string> out;
  std::vector<char> taken(orig.size(), 0);
  std::set<std::string> ranges;
  for (const std::string &r : rows) ranges.insert("Rg" + r);
  for (const std::string &name : names) {
    if (ranges.count(name)) {
      out.push_back(name);
      continue;
    }
    const size_t hash = name.rfind('#');
    if (hash == std::string::npos || hash + 1 == name.size() ||
        name.find_first_not_of("0123456789", hash + 1) != std::string::npos)
      return;
    const size_t k = std::stoul(name.substr(hash + 1));
    out.push_back(k >= orig.size() || taken[k] ? name : orig[k]);
    if (k < orig.size()) taken[k] = 1;
  }
  names = out;
}

// The sweep mode: each MIPLIB instance through VNTmipopt in variants of the
// same model whose answers must agree with the file and its optimum (see
// the header of this file for the list). `what` names the variants to run
// (all when empty); every run is checked as in --solve.
namespace sweep {

// Rows chosen for the lazy and user-cut variants: every fifth row,
// starting with the third.
bool chosen_row(int i) { return i % 5 == 2; }

// Rows given again as user cuts beside the lazy ones in the mixed
// variant: every fifth row, starting with the fifth.
bool cut_row(int i) { return i % 5 == 4; }

// Moves the chosen rows (by `chosen`) into lazy constraints (`lazy`) or
// adds copies of them as user cuts (the rows stay: user cuts may only cut
// off what the model excludes anyway). Returns the rows affected, or
// -status.
int rows_to_pool(VNTENVptr env, VNTLPptr lp, bool lazy, bool (*chosen)(int) = chosen_row) {
  const int m = VNTgetnumrows(env, lp);
  prob_rows all;
  if (int st = prob_rows_read(env, lp, 0, m - 1, all)) return -st;
  const prob_rows pick = all.subset(chosen).one_sided();
  if (pick.m == 0) return 0;
  const int st = lazy ? VNTaddlazyconstraints(env, lp, pick.m, int(pick.ind.size()), pick.rhs.data(), pick.sense.data(),
                                              pick.beg.data(), pick.ind.data(), pick.val.data(), nullptr)
                      : VNTaddusercuts(env, lp, pick.m, int(pick.ind.size()), pick.rhs.data(), pick.sense.data(),
                                       pick.beg.data(), pick.ind.data(), pick.val.data(), nullptr);
  if (st) return -st;
  if (lazy) {
    std::vector<int> del(size_t(m), 0);
    for (int i = 0; i < m; ++i) del[size_t(i)] = chosen(i) ? 1 : 0;
    if (int d = VNTdelsetrows(env, lp, del.data())) return -d;
  }
  return pick.m;
}

// Rewrites rows of the problem: rewrite(all, i) states row i of `all`
// (the problem's rows) in another form and returns 1 when the row leaves
// the model, 0 when it stays as it was (not rewritten) and -status on a
// failure; a rewrite that keeps the row changed returns 2. Returns the
// rows rewritten, or -status.
template <class Rewrite> int rewrite_rows(VNTENVptr env, VNTLPptr lp, Rewrite rewrite) {
  const int m = VNTgetnumrows(env, lp);
  prob_rows all;
  if (int st = prob_rows_read(env, lp, 0, m - 1, all)) return -st;
  std::vector<int> del(size_t(m), 0);
  int done = 0;
  for (int i = 0; i < m; ++i) {
    const int r = rewrite(all, i);
    if (r < 0) return r;
    if (r == 1) del[size_t(i)] = 1;
    done += r > 0;
  }
  if (done)
    if (int st = VNTdelsetrows(env, lp, del.data())) return -st;
  return done;
}

// Whether row i of `all` is x_1 + ... + x_k <= 1 (or = 1) over k >= 2
// binaries.
bool packing_row(const prob_rows &all, const prob_cols &cols, int i) {
  const char sn = all.sense[size_t(i)];
  const int b0 = all.beg[size_t(i)], b1 = all.end(i);
  if ((sn != 'L' && sn != 'E') || all.rhs[size_t(i)] != 1.0 || b1 - b0 < 2) return false;
  for (int k = b0; k < b1; ++k)
    if (all.val[size_t(k)] != 1.0 || !cols.binary(all.ind[size_t(k)])) return false;
  return true;
}

// A partitioning row x_1 + ... + x_k = 1 whose packing half went into
// another form stays as x_1 + ... + x_k >= 1; a packing row leaves the
// model. The return value of a rewrite (1: the row left, 2: kept changed),
// or -status.
int keep_covering_half(VNTENVptr env, VNTLPptr lp, const prob_rows &all, int i) {
  if (all.sense[size_t(i)] == 'L') return 1;
  const char ge = 'G';
  if (int st = VNTchgsense(env, lp, 1, &i, &ge)) return -st;
  return 2;
}

// Rows x_1 + ... + x_k <= 1 (or = 1) over k >= 2 binaries stated as SOS1
// sets: a packing row leaves the model, a partitioning row stays as
// x_1 + ... + x_k >= 1. Returns the rows rewritten, or -status.
int packing_to_sos(VNTENVptr env, VNTLPptr lp) {
  const prob_cols cols = prob_cols_read(env, lp);
  return rewrite_rows(env, lp, [&](const prob_rows &all, int i) {
    if (!packing_row(all, cols, i)) return 0;
    const int b0 = all.beg[size_t(i)], b1 = all.end(i);
    std::vector<double> wt;
    for (int k = b0; k < b1; ++k) wt.push_back(double(k - b0 + 1));
    const int beg = 0;
    if (int st = VNTaddsos(env, lp, 1, b1 - b0, "1", &beg, all.ind.data() + b0, wt.data(), nullptr)) return -st;
    return keep_covering_half(env, lp, all, i);
  });
}

// Packing rows x_1 + ... + x_k <= 1 (or = 1) over 2 <= k <= 8 binaries
// written as the quadratic row sum_{i<j} x_i x_j <= 0, which holds on
// binaries exactly when at most one is 1 (not convex as written: the
// solver must see that its columns are binary). A partitioning row keeps
// its covering half. Returns the rows rewritten, or -status.
int packing_to_products(VNTENVptr env, VNTLPptr lp) {
  const prob_cols cols = prob_cols_read(env, lp);
  return rewrite_rows(env, lp, [&](const prob_rows &all, int i) {
    const int b0 = all.beg[size_t(i)], b1 = all.end(i);
    if (!packing_row(all, cols, i) || b1 - b0 > 8) return 0;
    std::vector<int> qrow, qcol;
    for (int p = b0; p < b1; ++p)
      for (int q = p + 1; q < b1; ++q) qrow.push_back(all.ind[size_t(p)]), qcol.push_back(all.ind[size_t(q)]);
    const std::vector<double> qval(qrow.size(), 1.0);
    if (int st = VNTaddqconstr(env, lp, 0, int(qrow.size()), 0.0, 'L', nullptr, nullptr, qrow.data(), qcol.data(),
                               qval.data(), nullptr))
      return -st;
    return keep_covering_half(env, lp, all, i);
  });
}

// The product of the first two columns of every packing row (which is 0
// at every point the row allows) added to the objective, with a weight of
// alternating sign beyond the two columns' costs, so that the objective is
// not convex as written; the rows stay. Returns the products added, or
// -status.
int packing_products_to_objective(VNTENVptr env, VNTLPptr lp) {
  const prob_cols cols = prob_cols_read(env, lp);
  const int n = VNTgetnumcols(env, lp);
  std::vector<double> c(static_cast<size_t>(std::max(n, 1)));
  if (n > 0) VNTgetobj(env, lp, c.data(), 0, n - 1);
  return rewrite_rows(env, lp, [&, done = 0](const prob_rows &all, int i) mutable {
    if (!packing_row(all, cols, i)) return 0;
    const int a = all.ind[size_t(all.beg[size_t(i)])], b = all.ind[size_t(all.beg[size_t(i)]) + 1];
    const double w = (done++ % 2 ? -1.0 : 1.0) * (1.0 + std::fabs(c[size_t(a)]) + std::fabs(c[size_t(b)]));
    const int st = VNTchgqpcoef(env, lp, a, b, w);
    return st ? -st : 2;
  });
}

// The chosen rows a x <= b (a x >= b) stated as general constraints
// y = max(a x, b) (y = min(a x, b)) on a new column y fixed at b, which
// hold exactly when the row does; the rows leave the model. Returns the
// rows rewritten, or -status. The new columns follow the model's.
int rows_to_minmax(VNTENVptr env, VNTLPptr lp) {
  return rewrite_rows(env, lp, [&](const prob_rows &all, int i) {
    const char sn = all.sense[size_t(i)];
    if (!chosen_row(i) || (sn != 'L' && sn != 'G') || all.end(i) == all.beg[size_t(i)]) return 0;
    const double b = all.rhs[size_t(i)];
    const int y = VNTgetnumcols(env, lp);
    if (int st = VNTnewcols(env, lp, 1, nullptr, &b, &b, nullptr, nullptr)) return -st;
    const int beg = 0, nz = all.end(i) - all.beg[size_t(i)];
    const int *ind = all.ind.data() + all.beg[size_t(i)];
    const double *val = all.val.data() + all.beg[size_t(i)];
    const int st = sn == 'L' ? VNTEaddmaxexpr(env, lp, y, 1, nz, &beg, b, ind, val, nullptr)
                             : VNTEaddminexpr(env, lp, y, 1, nz, &beg, b, ind, val, nullptr);
    return st ? -st : 1;
  });
}

// The chosen rows a x <= b (a x >= b) whose activity a x is bounded on the
// other side by the column bounds, L <= a x (a x <= U), stated with an
// absolute value: the row becomes a x - s = c for a new free column s and
// c the middle of [L, b] ([b, U]), and t = |s| on a new column t in [0, r]
// for r half that interval's width. Returns the rows rewritten, or
// -status. The new columns follow the model's.
int rows_to_abs(VNTENVptr env, VNTLPptr lp) {
  const prob_cols cols = prob_cols_read(env, lp);
  return rewrite_rows(env, lp, [&](const prob_rows &all, int i) {
    const char sn = all.sense[size_t(i)];
    if (!chosen_row(i) || (sn != 'L' && sn != 'G') || all.end(i) == all.beg[size_t(i)]) return 0;
    const double sg = sn == 'L' ? 1.0 : -1.0;  // the row as sg a x <= sg b
    double least = 0;                          // the smallest activity of sg a x
    for (int k = all.beg[size_t(i)]; k < all.end(i) && std::isfinite(least); ++k) {
      const int j = all.ind[size_t(k)];
      const double a = sg * all.val[size_t(k)];
      const double bd = a > 0 ? cols.lb[size_t(j)] : cols.ub[size_t(j)];
      least = std::fabs(bd) >= VNT_INFBOUND ? -INFINITY : least + a * bd;
    }
    const double b = all.rhs[size_t(i)], far = sg * least;
    if (!std::isfinite(least) || sg * (b - far) <= 0) return 0;
    const double mid = 0.5 * (far + b), r = 0.5 * std::fabs(b - far), inf = VNT_INFBOUND;
    const int s = VNTgetnumcols(env, lp), t = s + 1;
    const double lo[2] = {-inf, 0.0}, up[2] = {inf, r};
    if (int st = VNTnewcols(env, lp, 2, nullptr, lo, up, nullptr, nullptr)) return -st;
    const char eq = 'E';
    int st = VNTchgcoef(env, lp, i, s, -1.0);
    if (!st) st = VNTchgsense(env, lp, 1, &i, &eq);
    if (!st) st = VNTchgrhs(env, lp, 1, &i, &mid);
    if (!st) st = VNTEaddabs(env, lp, t, s, nullptr);
    return st ? -st : 2;
  });
}

// Costs c_j x_j of chosen columns (every fifth, starting with the third)
// moved onto a new column z_j = f(x_j) for a piecewise-linear f equal to
// c_j x_j at every value the column may take: on an integer column of at
// most 20 values, through (k, c_j k) at its integers and a point half-way
// between two of them raised or lowered (by turns) by 1 + |c_j| (so that
// f is not convex); on a continuous column, one breakpoint with slope c_j
// on both sides. Returns the columns rewritten, or -status. The new
// columns follow the model's.
int costs_to_pwl(VNTENVptr env, VNTLPptr lp) {
  const prob_cols cols = prob_cols_read(env, lp);
  const int n = VNTgetnumcols(env, lp);
  if (n <= 0) return 0;
  std::vector<double> c(static_cast<size_t>(n));
  VNTgetobj(env, lp, c.data(), 0, n - 1);
  int done = 0;
  for (int j = 0; j < n; ++j) {
    const double cj = c[size_t(j)], l = cols.lb[size_t(j)], u = cols.ub[size_t(j)];
    if (!chosen_row(j) || cj == 0) continue;
    std::vector<double> bx, by;
    if (cols.ctype[size_t(j)] == 'C') {
      const double x0 = std::isfinite(l) && l > -1e20 ? l : (std::isfinite(u) && u < 1e20 ? u : 0.0);
      bx = {x0};
      by = {cj * x0};
    } else {
      if (!(l > -1e20 && u < 1e20) || u - l > 19 || u < l) continue;
      for (double k = std::ceil(l); k <= u; ++k) {
        bx.push_back(k), by.push_back(cj * k);
        if (k + 1 <= u) bx.push_back(k + 0.5), by.push_back(cj * (k + 0.5) + (done % 2 ? -1.0 : 1.0) * (1 + std::fabs(cj)));
      }
      if (bx.empty()) continue;
    }
    const int z = VNTgetnumcols(env, lp);
    const double zc = 1.0, zlo = -VNT_INFBOUND, zup = VNT_INFBOUND, zero = 0.0;
    int st = VNTnewcols(env, lp, 1, &zc, &zlo, &zup, nullptr, nullptr);
    if (!st) st = VNTchgobj(env, lp, 1, &j, &zero);
    if (!st) st = VNTEaddpwl(env, lp, z, int(bx.size()), bx.data(), int(by.size()), cj, cj, by.data(), j, nullptr);
    if (st) return -st;
    ++done;
  }
  return done;
}

// The chosen rows a x <= b (a x >= b read as -a x <= -b) with a binary
// term of positive coefficient written as quadratic rows: every such term
// a_j x_j becomes a_j x_j^2 (the same on a binary, and convex), the other
// terms stay linear; the rows leave the model. Returns the rows rewritten,
// or -status.
int rows_to_quadratic(VNTENVptr env, VNTLPptr lp) {
  const prob_cols cols = prob_cols_read(env, lp);
  return rewrite_rows(env, lp, [&](const prob_rows &all, int i) {
    const char sn = all.sense[size_t(i)];
    if (!chosen_row(i) || (sn != 'L' && sn != 'G')) return 0;
    const double sg = sn == 'L' ? 1.0 : -1.0;
    std::vector<int> lind, qind;
    std::vector<double> lval, qval;
    for (int k = all.beg[size_t(i)]; k < all.end(i); ++k) {
      const int j = all.ind[size_t(k)];
      const double a = sg * all.val[size_t(k)];
      const bool quad = cols.binary(j) && a > 0;
      (quad ? qind : lind).push_back(j);
      (quad ? qval : lval).push_back(a);
    }
    if (qind.empty()) return 0;
    const int st = VNTaddqconstr(env, lp, int(lind.size()), int(qind.size()), sg * all.rhs[size_t(i)], 'L',
                                 lind.data(), lval.data(), qind.data(), qind.data(), qval.data(), nullptr);
    return st ? -st : 1;
  });
}

// The problem's objective negated and its sense flipped: the same
// optimum, reported negated.
int negate_objective(VNTENVptr env, VNTLPptr lp) {
  const int n = VNTgetnumcols(env, lp);
  std::vector<double> c(static_cast<size_t>(n));
  std::vector<int> idx(static_cast<size_t>(n));
  VNTgetobj(env, lp, c.data(), 0, n - 1);
  for (int j = 0; j < n; ++j) c[size_t(j)] = -c[size_t(j)], idx[size_t(j)] = j;
  const int st = VNTchgobj(env, lp, n, idx.data(), c.data());
  return st ? st : VNTchgobjsen(env, lp, -VNTgetobjsen(env, lp));
}

// The problem replaced by its shuffled copy (the sweeps' fixed seed).
int permute(VNTENVptr env, VNTLPptr *lp) {
  int st = 0;
  VNTLPptr p = prob_permuted_copy(env, *lp, 20261231, &st);
  VNTfreeprob(env, lp);
  *lp = p;
  return st;
}

// The callback variants. cbq: control and informational callbacks on every
// thread of the search read what they may read, in the user's columns
// (MIPCBREDLP 0), and hold it against the model file (read by the checker)
// and the published optimum: a node point lies within the node's bounds
// and the file's, meets the file's rows, and its objective by the file is
// the node objective; a column said to be integer feasible is integral
// there; the global bounds lie within the file's; a candidate of the lazy-constraint callback is also
// integral; the incumbent (read from a control callback and given to the
// incumbent callback) meets the file and its objective by the file is the
// one reported (the best-integer value, read at the same call, in
// deterministic mode: opportunistic workers may replace the incumbent
// between the two reads); neither it nor the best-integer value beats the
// optimum, the best remaining bound never passes it, and the waiting
// nodes of a node callback answer their queries; a heuristic callback hands
// back the node point rounded, to be checked (the final check catches an
// infeasible one taken). lazycb:
// the chosen rows leave the model and come back through a lazy-constraint
// callback that adds the rows the candidate violates, and a user-cut
// callback adding the violated ones at fractional nodes, on every thread
// at once. The first fault found is kept.
struct cb_audit {
  const mps_model *model = nullptr;
  double optimum = NAN;  // in the file's sense (NAN: none known)
  bool maximize = false, deterministic = false;
  // cbqflip: the objective negated and the sense flipped, so that a value
  // v the search reports is 2 k - v in the file's terms (k the objective
  // constant).
  bool negated = false;
  double k = 0;
  double file(double v) const { return negated ? 2 * k - v : v; }
  const prob_rows *moved = nullptr;  // lazycb: the rows that left the model
  VNTLPptr user = nullptr;           // the problem given to VNTmipopt
  std::mutex mu;
  std::string fault;
  std::atomic<long> calls{0}, added{0};  // callback calls; rows (lazycb) or branchings (cbbranch) added
  std::atomic<int> workers{0};  // the highest thread number seen, plus one
  void fail(const std::string &what) {
    std::lock_guard<std::mutex> g(mu);
    if (fault.empty()) fault = what;
  }
  double tol(double v) const { return 1e-6 * (1 + std::fabs(v)); }
  // Whether an incumbent value v beats the optimum; whether a bound v
  // passes it.
  bool beats(double v) const {
    return !std::isnan(optimum) && (maximize ? v > optimum + tol(optimum) : v < optimum - tol(optimum));
  }
  bool passes(double v) const {
    return !std::isnan(optimum) && std::fabs(v) < 1e20 &&
           (maximize ? v < optimum - tol(optimum) : v > optimum + tol(optimum));
  }
  // The largest violation of a file's row at x relative to 1 + the largest
  // of its side, its terms and its coefficients (an LP solved on scaled
  // rows meets f - 500 y <= 0 within 1e-6 of its scaled form: fixnet6
  // without presolve 2.4e-4 above), or of a bound relative to 1 + |bound|.
  double violation(const std::vector<double> &x, std::string *where = nullptr) const {
    double worst = 0;
    for (size_t i = 0; i < model->rowcoef.size(); ++i) {
      double a = 0, big = 0;
      for (const auto &[j, v] : model->rowcoef[i])
        a += v * x[size_t(j)], big = std::max({big, std::fabs(v), std::fabs(v * x[size_t(j)])});
      const double lo = model->rlo[i], hi = model->rhi[i];
      const double side = std::max(std::isfinite(lo) ? std::fabs(lo) : 0.0, std::isfinite(hi) ? std::fabs(hi) : 0.0);
      const double d = std::max(std::isfinite(lo) ? lo - a : 0.0, std::isfinite(hi) ? a - hi : 0.0);
      if (d / (1 + std::max(side, big)) > worst && where) {
        char buf[160];
        std::snprintf(buf, sizeof buf, " (row %s: %.12g in [%.12g, %.12g])", model->rowname[i].c_str(), a, lo, hi);
        *where = buf;
      }
      worst = std::max(worst, d / (1 + std::max(side, big)));
    }
    for (size_t j = 0; j < x.size(); ++j)
      worst = std::max({worst, mps_model::below(x[j], model->lb[j]), mps_model::below(model->ub[j], x[j])});
    return worst;
  }
  // A point of the user's columns against the file: a row or bound
  // violation beyond `feas`, a fractional integer column beyond `frac`
  // (negative: not checked); the objective by the file against `obj`.
  void point(const char *what, int where, const std::vector<double> &x, double feas, double frac, double obj) {
    char buf[200];
    std::string row;
    const double v = violation(x, &row), f = frac >= 0 ? model->fractionality(x.data()) : 0;
    const double z = model->objective(x.data());
    if (v > feas || (frac >= 0 && f > frac) || std::fabs(z - obj) > 1e-6 * (1 + std::fabs(obj))) {
      std::snprintf(buf, sizeof buf, "%s at %d: violation %.3g fractionality %.3g objective %.12g reported %.12g",
                    what, where, v, f, z, obj);
      fail(buf + row);
    }
  }
  // The progress values every callback may read.
  void progress(VNTCENVptr env, void *cbdata, int where) {
    char buf[160];
    int feas = 0, me = 0;
    if (VNTgetcallbackinfo(env, cbdata, where, VNT_CALLBACK_INFO_MY_THREAD_NUM, &me) == 0)
      for (int w = workers.load(); w < me + 1 && !workers.compare_exchange_weak(w, me + 1);) {
      }
    double best = NAN, rem = NAN;
    VNTgetcallbackinfo(env, cbdata, where, VNT_CALLBACK_INFO_MIP_FEAS, &feas);
    if (feas && VNTgetcallbackinfo(env, cbdata, where, VNT_CALLBACK_INFO_BEST_INTEGER, &best) == 0 &&
        beats(best = file(best))) {
      std::snprintf(buf, sizeof buf, "best integer %.12g at %d beats the optimum", best, where);
      fail(buf);
    }
    if (VNTgetcallbackinfo(env, cbdata, where, VNT_CALLBACK_INFO_BEST_REMAINING, &rem) == 0 &&
        passes(rem = file(rem))) {
      std::snprintf(buf, sizeof buf, "best remaining %.12g at %d passes the optimum", rem, where);
      fail(buf);
    }
  }
  // The incumbent as a control callback reads it.
  void incumbent(VNTCENVptr env, void *cbdata, int where) {
    int feas = 0;
    double best = NAN;
    const int n = int(model->obj.size());
    if (VNTgetcallbackinfo(env, cbdata, where, VNT_CALLBACK_INFO_MIP_FEAS, &feas) || !feas || n == 0) return;
    std::vector<double> x(size_t(n), 0.0);
    VNTgetcallbackinfo(env, cbdata, where, VNT_CALLBACK_INFO_BEST_INTEGER, &best);
    if (int st = VNTgetcallbackincumbent(env, cbdata, where, x.data(), 0, n - 1)) {
      fail("incumbent query failed with " + std::to_string(st));
      return;
    }
    const double z = model->objective(x.data());
    if (beats(z)) fail("incumbent of objective " + std::to_string(z) + " beats the optimum");
    point("incumbent", where, x, 1e-5, 1e-5, deterministic ? file(best) : z);
  }
  // The node's point, bounds and objective.
  void node(VNTCENVptr env, void *cbdata, int where, bool candidate) {
    const int n = int(model->obj.size());
    if (n == 0) return;
    std::vector<double> x(static_cast<size_t>(n)), lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
    double z = NAN;
    int st = VNTgetcallbacknodex(env, cbdata, where, x.data(), 0, n - 1);
    if (!st) st = VNTgetcallbacknodelb(env, cbdata, where, lb.data(), 0, n - 1);
    if (!st) st = VNTgetcallbacknodeub(env, cbdata, where, ub.data(), 0, n - 1);
    if (!st) st = VNTgetcallbacknodeobjval(env, cbdata, where, &z);
    if (st) {
      fail("node query at " + std::to_string(where) + " failed with " + std::to_string(st));
      return;
    }
    // Within 1e-5 relative: the node LP meets its bounds within the
    // feasibility tolerance of its scaled form (vpm2 without presolve:
    // 299.99964 on a bound of 300).
    for (int j = 0; j < n; ++j)
      if (x[size_t(j)] < lb[size_t(j)] - 10 * tol(lb[size_t(j)]) || x[size_t(j)] > ub[size_t(j)] + 10 * tol(ub[size_t(j)])) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "node point at %d: column %s = %.12g outside the node's [%.12g, %.12g]", where,
                      model->colname[size_t(j)].c_str(), x[size_t(j)], lb[size_t(j)], ub[size_t(j)]);
        fail(buf);
        break;
      }
    point(candidate ? "candidate" : "node point", where, x, 1e-5, candidate ? 1e-5 : -1, file(z));
    // The integrality the search reports per column, against the point;
    // the global bounds within the file's; the column types and the
    // problem of the answer space those of the file.
    std::vector<int> feas(static_cast<size_t>(n));
    std::string ctype(static_cast<size_t>(n), '?');
    VNTCLPptr ans = nullptr;
    st = VNTgetcallbacklp(env, cbdata, where, &ans);
    if (!st && VNTgetnumcols(env, ans) != n) {
      fail("the callback's problem at " + std::to_string(where) + " has " + std::to_string(VNTgetnumcols(env, ans)) +
           " columns, the file " + std::to_string(n));
      return;
    }
    if (!st) st = VNTgetcallbackctype(env, cbdata, where, ctype.data(), 0, n - 1);
    for (int j = 0; j < n && !st; ++j)
      if ((ctype[size_t(j)] != 'C') != (model->integer[size_t(j)] != 0)) {
        fail("column " + model->colname[size_t(j)] + " of type " + ctype[size_t(j)] + " at " + std::to_string(where));
        return;
      }
    if (!st) st = VNTgetcallbacknodeintfeas(env, cbdata, where, feas.data(), 0, n - 1);
    if (!st) st = VNTgetcallbackgloballb(env, cbdata, where, lb.data(), 0, n - 1);
    if (!st) st = VNTgetcallbackglobalub(env, cbdata, where, ub.data(), 0, n - 1);
    if (st) {
      fail("node query at " + std::to_string(where) + " failed with " + std::to_string(st));
      return;
    }
    for (int j = 0; j < n; ++j) {
      const size_t k = size_t(j);
      const double f = std::fabs(x[k] - std::round(x[k]));
      const char *bad = feas[k] == 0 && model->integer[k] && f > 1e-5 + 1e-9 ? "integral"
                        : lb[k] < model->lb[k] - tol(model->lb[k]) || ub[k] > model->ub[k] + tol(model->ub[k])
                            ? "global bounds"
                            : nullptr;
      if (bad) {
        char buf[240];
        std::snprintf(buf, sizeof buf, "%s at %d: column %s = %.12g (feasibility %d) global [%.12g, %.12g] file [%.12g, %.12g]",
                      bad, where, model->colname[k].c_str(), x[k], feas[k], lb[k], ub[k], model->lb[k], model->ub[k]);
        fail(buf);
        break;
      }
    }
  }
};

int VNTAPI audit_info(VNTCENVptr env, void *cbdata, int where, void *handle) {
  auto *a = static_cast<cb_audit *>(handle);
  ++a->calls;
  if (where == VNT_CALLBACK_MIP) a->progress(env, cbdata, where);
  return 0;
}

// The user-cut and the lazy-constraint callback: a candidate at 115, a
// node point at the cut loop (106, 114); an unbounded node LP (116) has no
// point.
int VNTAPI audit_rows(VNTCENVptr env, void *cbdata, int where, void *handle, int *useraction) {
  auto *a = static_cast<cb_audit *>(handle);
  *useraction = 0;
  ++a->calls;
  a->progress(env, cbdata, where);
  a->incumbent(env, cbdata, where);
  if (where != VNT_CALLBACK_MIP_CUT_UNBD) a->node(env, cbdata, where, where == VNT_CALLBACK_MIP_CUT_FEAS);
  return 0;
}

int VNTAPI audit_incumbent(VNTCENVptr env, void *cbdata, int where, void *handle, double objval, double *x,
                           int *isfeas, int *useraction) {
  auto *a = static_cast<cb_audit *>(handle);
  *isfeas = 1;
  *useraction = 0;
  ++a->calls;
  a->progress(env, cbdata, where);
  const std::vector<double> p(x, x + a->model->obj.size());
  const double z = a->file(objval);
  if (a->beats(z)) a->fail("incumbent callback objective " + std::to_string(z) + " beats the optimum");
  a->point("incumbent callback point", where, p, 1e-5, 1e-5, z);
  return 0;
}

// The node point with its integer columns rounded handed back as a
// solution to be checked (often infeasible: the search must refuse it),
// with its objective by the file.
int VNTAPI audit_heuristic(VNTCENVptr env, void *cbdata, int where, void *handle, double *objval, double *x,
                           int *checkfeas, int *useraction) {
  auto *a = static_cast<cb_audit *>(handle);
  ++a->calls;
  a->progress(env, cbdata, where);
  const size_t n = a->model->obj.size();
  for (size_t j = 0; j < n; ++j)
    if (a->model->integer[j]) x[j] = std::round(x[j]);
  *objval = a->file(a->model->objective(x));
  *checkfeas = 1;
  *useraction = VNT_CALLBACK_SET;
  return 0;
}

int VNTAPI audit_node(VNTCENVptr env, void *cbdata, int where, void *handle, int *nodeindex, int *useraction) {
  auto *a = static_cast<cb_audit *>(handle);
  *useraction = 0;
  ++a->calls;
  a->progress(env, cbdata, where);
  // The waiting nodes' parent objectives, read while other workers change
  // the tree (they may lie below the best remaining bound, which counts
  // what the children learnt since).
  int left = 0;
  double z = NAN;
  if (VNTgetcallbackinfo(env, cbdata, where, VNT_CALLBACK_INFO_NODES_LEFT, &left)) return 0;
  for (int k = 0; k < std::min(left, 4); ++k)
    if (int st = VNTgetcallbacknodeinfo(env, cbdata, where, k, VNT_CALLBACK_INFO_NODE_OBJVAL, &z))
      a->fail("node info of node " + std::to_string(k) + " of " + std::to_string(left) + " failed with " +
              std::to_string(st));
  (void)nodeindex;
  return 0;
}

// cbbranch: the children of every branching replaced by the callback's
// own on the most fractional integer column of the node point (in the
// working columns), on every thread.
int VNTAPI own_branching(VNTCENVptr env, void *cbdata, int where, void *handle, int, int, int, int, const double *,
                         const int *, const int *, const char *, const int *, int *useraction) {
  auto *a = static_cast<cb_audit *>(handle);
  *useraction = VNT_CALLBACK_DEFAULT;
  ++a->calls;
  a->progress(env, cbdata, where);
  VNTLPptr nodelp = nullptr;
  int st = VNTgetcallbacknodelp(env, cbdata, where, &nodelp);
  const int n = st ? 0 : VNTgetnumcols(env, nodelp);
  std::vector<double> x(static_cast<size_t>(std::max(n, 1)));
  std::string ctype(static_cast<size_t>(std::max(n, 1)), 'C');
  double obj = 0;
  if (!st && n > 0) st = VNTgetcallbacknodex(env, cbdata, where, x.data(), 0, n - 1);
  if (!st && n > 0) st = VNTgetcallbackctype(env, cbdata, where, ctype.data(), 0, n - 1);
  if (!st) st = VNTgetcallbacknodeobjval(env, cbdata, where, &obj);
  if (st) {
    a->fail("branch callback query failed with " + std::to_string(st));
    return 0;
  }
  int best = -1;
  double frac = 1e-5;
  for (int j = 0; j < n; ++j) {
    const double f = x[size_t(j)] - std::floor(x[size_t(j)]);
    if (ctype[size_t(j)] != 'C' && std::min(f, 1 - f) > frac) frac = std::min(f, 1 - f), best = j;
  }
  if (best < 0) return 0;
  const int down = int(std::floor(x[size_t(best)])), up = down + 1;
  st = VNTbranchcallbackbranchbds(env, cbdata, where, obj, 1, &best, "U", &down, nullptr, nullptr);
  if (!st) st = VNTbranchcallbackbranchbds(env, cbdata, where, obj, 1, &best, "L", &up, nullptr, nullptr);
  if (st) {
    a->fail("branching of the callback failed with " + std::to_string(st));
    return 0;
  }
  ++a->added;
  *useraction = VNT_CALLBACK_SET;
  return 0;
}

// lazycb: the moved rows the point violates, in the callback's space.
int VNTAPI moved_rows(VNTCENVptr env, void *cbdata, int where, void *handle, int *useraction) {
  auto *a = static_cast<cb_audit *>(handle);
  const prob_rows &r = *a->moved;
  *useraction = 0;
  ++a->calls;
  a->progress(env, cbdata, where);
  cb_userrows add;
  std::vector<double> x;
  if (int st = add.begin(env, cbdata, where, a->user, r.n, x)) {
    a->fail("node point query at " + std::to_string(where) + " failed with " + std::to_string(st));
    return 0;
  }
  for (int i = 0; i < r.m; ++i)
    if (!r.holds(i, x.data(), 1e-6)) {
      const int b = r.beg[size_t(i)];
      const int st = add.add(r.end(i) - b, r.ind.data() + b, r.val.data() + b, r.rhs[size_t(i)], r.sense[size_t(i)],
                             VNT_USECUT_FORCE);
      if (st > 0) a->fail("adding a row at " + std::to_string(where) + " failed with " + std::to_string(st));
      if (st == 0) ++a->added;
    }
  return 0;
}

struct variant {
  const char *name;
  int threads, mode;  // THREADS and PARALLELMODE (0: leave it)
};
const variant kVariants[] = {{"base", 1, 0},   {"nopre", 1, 0},  {"perm", 1, 0},   {"flip", 1, 0},
                             {"det4", 4, 1},   {"opp4", 4, -1},  {"lazy", 1, 0},   {"cuts", 1, 0},
                             {"ind", 1, 0},    {"start", 1, 0},  {"relax", 1, 0},  {"resume", 1, 0},
                             {"resume1000", 1, 0}, {"det4resume", 4, 1}, {"det4resume1000", 4, 1}, {"sos", 1, 0},
                             {"minmax", 1, 0}, {"qrow", 1, 0},    {"abs", 1, 0},    {"pwl", 1, 0},
                             {"qprod", 1, 0},  {"qobj", 1, 0},   {"cbq", 4, 1},    {"cbqflip", 4, 1}, {"lazycb", 4, 1}, {"cbbranch", 4, 1},
                             {"mixed", 1, 0}};

}  // namespace sweep

int sweep_all(const std::string &dir, const std::string &names, const std::string &what, double tilim, int threads,
              int mode) {
  const double relgap = 1e-4, absgap = 1e-6;
  std::printf("%-14s %-6s %5s %6s %15s %15s %9s %7s  %s\n", "instance", "run", "rows", "stat", "objective", "bound",
              "nodes", "wall", "check");
  int wrong = 0;
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if (row.set != "miplib" || !filter_listed(names, row.name)) continue;
    const std::string path = (std::filesystem::path(dir) / row.file).string();
    const mps_model model = mps_read(path);
    std::vector<std::string> startnames;  // an optimal point of the base run, for the start variant
    std::vector<double> startx;
    // Each variant as named, and with presolve off when the list names it
    // with "-np" appended, and written to a file of the form named by a
    // suffix "-lp", "-mps" or "-sav" and read back before the solve.
    struct run_of {
      const sweep::variant *v;
      bool np;
      std::string form;
    };
    std::vector<run_of> runs;
    for (const sweep::variant &v : sweep::kVariants) {
      if (filter_listed(what, v.name)) runs.push_back({&v, false, ""});
      if (!what.empty() && filter_listed(what, std::string(v.name) + "-np")) runs.push_back({&v, true, ""});
      for (const char *form : {"lp", "mps", "sav"})
        if (!what.empty() && filter_listed(what, std::string(v.name) + "-" + form)) runs.push_back({&v, false, form});
    }
    for (const auto &[vp, np, form] : runs) {
      // --threads and --parallelmode put every variant on those threads.
      sweep::variant v = *vp;
      if (threads > 0) v.threads = threads;
      if (mode != 2) v.mode = mode;
      const std::string vn = v.name, label = vn + (np ? "-np" : "") + (form.empty() ? "" : "-" + form);
      int st = 0;
      VNTENVptr env = VNTopenVANTO(&st);
      if (!env) return 1;
      VNTLPptr lp = VNTcreateprob(env, &st, row.name.c_str());
      if (!lp || VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
        std::printf("%-14s %-6s cannot read\n", row.name.c_str(), label.c_str());
        return 1;
      }
      std::vector<std::pair<int, int>> params;
      sweep::cb_audit audit;  // cbq and lazycb
      prob_rows moved;        // lazycb
      int touched = -1;  // rows moved or rewritten (-1: none of that kind)
      bool negated = false;
      if (vn == "nopre" || np) params.push_back({VNT_PARAM_PREIND, 0});
      if (vn == "perm") {
        st = sweep::permute(env, &lp);
      } else if (vn == "flip") {
        st = sweep::negate_objective(env, lp);
        negated = true;
      } else if (vn == "relax") {
        // Solved as an LP first, its column types given back.
        const int n = VNTgetnumcols(env, lp);
        std::string ctype(static_cast<size_t>(n), 'C');
        std::vector<int> idx(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
        st = VNTgetctype(env, lp, ctype.data(), 0, n - 1);
        if (!st) st = VNTchgprobtype(env, lp, VNTPROB_LP);
        if (!st) {
          VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
          st = VNTlpopt(env, lp);
        }
        if (!st) st = VNTchgctype(env, lp, n, idx.data(), ctype.data());
      } else if (vn.find("resume") != std::string::npos) {
        // A first call stopped after 50 (1000) nodes on the variant's
        // threads, within the sweep's time limit too; the checked call goes
        // on from its search (with a time limit of its own).
        VNTLONG deflim = 0;
        const bool late = vn.size() >= 4 && vn.compare(vn.size() - 4, 4, "1000") == 0;
        VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
        VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
        VNTsetintparam(env, VNT_PARAM_THREADS, v.threads);
        if (v.mode != 0) VNTsetintparam(env, VNT_PARAM_PARALLELMODE, v.mode);
        if (np) VNTsetintparam(env, VNT_PARAM_PREIND, 0);
        VNTgetlongparam(env, VNT_PARAM_NODELIM, &deflim);
        VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
        st = VNTsetlongparam(env, VNT_PARAM_NODELIM, late ? 1000 : 50);
        if (!st) st = VNTmipopt(env, lp);
        if (!st) st = VNTsetlongparam(env, VNT_PARAM_NODELIM, deflim);
      } else if (vn == "lazy" || vn == "cuts") {
        touched = sweep::rows_to_pool(env, lp, vn == "lazy");
      } else if (vn == "ind") {
        touched = prob_bigm_to_indicators(env, lp);
        if (touched == 0) {
          VNTfreeprob(env, &lp);
          VNTcloseVANTO(&env);
          continue;
        }
      } else if (vn == "sos" || vn == "minmax" || vn == "qrow" || vn == "abs" || vn == "pwl" || vn == "qprod" ||
                 vn == "qobj") {
        touched = vn == "sos"      ? sweep::packing_to_sos(env, lp)
                  : vn == "minmax" ? sweep::rows_to_minmax(env, lp)
                  : vn == "abs"    ? sweep::rows_to_abs(env, lp)
                  : vn == "pwl"    ? sweep::costs_to_pwl(env, lp)
                  : vn == "qprod"  ? sweep::packing_to_products(env, lp)
                  : vn == "qobj"   ? sweep::packing_products_to_objective(env, lp)
                                   : sweep::rows_to_quadratic(env, lp);
        if (touched == 0) {
          VNTfreeprob(env, &lp);
          VNTcloseVANTO(&env);
          continue;
        }
      } else if (vn == "cbq" || vn == "cbqflip") {
        if (vn == "cbqflip") {
          st = sweep::negate_objective(env, lp);
          negated = audit.negated = true;
          if (!st) st = VNTgetobjoffset(env, lp, &audit.k);
        }
        audit.model = &model;
        audit.maximize = row.sense == "max";
        audit.optimum = row.infeasible() ? NAN : row.optimum();
        audit.deterministic = v.mode == 1 || v.threads == 1;
        if (!st) st = VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0);
        if (!st) st = VNTsetinfocallbackfunc(env, sweep::audit_info, &audit);
        if (!st) st = VNTsetusercutcallbackfunc(env, sweep::audit_rows, &audit);
        if (!st) st = VNTsetlazyconstraintcallbackfunc(env, sweep::audit_rows, &audit);
        if (!st) st = VNTsetincumbentcallbackfunc(env, sweep::audit_incumbent, &audit);
        if (!st) st = VNTsetnodecallbackfunc(env, sweep::audit_node, &audit);
        if (!st) st = VNTsetheuristiccallbackfunc(env, sweep::audit_heuristic, &audit);
      } else if (vn == "cbbranch") {
        audit.model = &model;
        audit.maximize = row.sense == "max";
        audit.optimum = row.infeasible() ? NAN : row.optimum();
        st = VNTsetbranchcallbackfunc(env, sweep::own_branching, &audit);
      } else if (vn == "lazycb") {
        const int m = VNTgetnumrows(env, lp);
        prob_rows all;
        st = prob_rows_read(env, lp, 0, m - 1, all);
        moved = all.subset(sweep::chosen_row).one_sided();
        std::vector<int> del(size_t(m), 0);
        for (int i = 0; i < m; ++i) del[size_t(i)] = sweep::chosen_row(i) ? 1 : 0;
        if (!st) st = VNTdelsetrows(env, lp, del.data());
        touched = moved.m;
        audit.model = &model;
        audit.maximize = row.sense == "max";
        audit.optimum = row.infeasible() ? NAN : row.optimum();
        audit.moved = &moved;
        audit.user = lp;
        if (!st) st = VNTsetlazyconstraintcallbackfunc(env, sweep::moved_rows, &audit);
        if (!st) st = VNTsetusercutcallbackfunc(env, sweep::moved_rows, &audit);
      } else if (vn == "start" || vn == "mixed") {
        if (vn == "mixed") {
          // User cuts first: moving the lazy rows out renumbers the rows.
          const int cuts = sweep::rows_to_pool(env, lp, false, sweep::cut_row);
          const int lazy = cuts < 0 ? 0 : sweep::rows_to_pool(env, lp, true);
          touched = cuts < 0 ? cuts : lazy < 0 ? lazy : cuts + lazy;
        }
        if (startx.empty() && vn == "start") {
          std::printf("%-14s %-6s no optimal base point\n", row.name.c_str(), label.c_str());
          VNTfreeprob(env, &lp);
          VNTcloseVANTO(&env);
          continue;
        }
        std::vector<int> ind;
        std::vector<double> val;
        for (size_t k = 0; k < startnames.size(); ++k) {
          int j = -1;
          if (VNTgetcolindex(env, lp, startnames[k].c_str(), &j) == 0) ind.push_back(j), val.push_back(startx[k]);
        }
        const int beg = 0, level = VNT_MIPSTART_CHECKFEAS;
        if (!ind.empty())
          st = VNTaddmipstarts(env, lp, 1, int(ind.size()), &beg, ind.data(), val.data(), &level, nullptr);
      }
      if (!lp || st || touched < -1) {
        std::printf("%-14s %-6s setup failed (status %d, rows %d)\n", row.name.c_str(), label.c_str(), st, touched);
        ++wrong;
        if (lp) VNTfreeprob(env, &lp);
        VNTcloseVANTO(&env);
        continue;
      }
      if (!form.empty()) {
        // The round trip through the file.
        const std::string file =
            (std::filesystem::temp_directory_path() / ("sweep-" + row.name + "-" + label + "." + form)).string();
        VNTLPptr back = nullptr;
        const int sense = VNTgetobjsen(env, lp);
        st = VNTwriteprob(env, lp, file.c_str(), nullptr);
        if (!st) back = VNTcreateprob(env, &st, row.name.c_str());
        if (back && (st = VNTreadcopyprob(env, back, file.c_str(), nullptr)) != 0) VNTfreeprob(env, &back);
        std::filesystem::remove(file);
        if (back && form == "lp") {
          // The checker knows the columns by the model's names.
          std::vector<std::string> cn = column_names(env, back);
          const std::vector<std::string> was = cn;
          unconform(cn, column_names(env, lp), row_names(env, back));
          for (int j = 0; j < int(cn.size()) && !st; ++j)
            if (cn[size_t(j)] != was[size_t(j)]) st = VNTchgname(env, back, 'c', j, cn[size_t(j)].c_str());
          if (st) VNTfreeprob(env, &back);
        }
        // An MPS file holds a maximisation as the minimisation of the
        // negated objective.
        if (back && VNTgetobjsen(env, back) != sense) negated = !negated;
        VNTfreeprob(env, &lp);
        lp = back;
        if (!lp) {
          std::printf("%-14s %-6s round trip failed (status %d)\n", row.name.c_str(), label.c_str(), st);
          ++wrong;
          VNTcloseVANTO(&env);
          continue;
        }
      }
      const solve_line s = vanto_solve(env, lp, model, row, tilim, relgap, absgap, params, false, v.threads, v.mode, true,
                                       nullptr, negated, true);
      std::string check = s.wrong.empty() ? "ok" : "WRONG " + s.wrong;
      if (!audit.fault.empty()) check = (s.wrong.empty() ? "WRONG " : check + "; ") + audit.fault;
      if (vn == "cbq" || vn == "cbqflip" || vn == "lazycb" || vn == "cbbranch")
        check += " (calls " + std::to_string(audit.calls.load()) + " on " + std::to_string(audit.workers.load()) +
                 " threads, rows or branchings added " + std::to_string(audit.added.load()) + ")";
      if (s.wrong.empty() && s.answer == mip_answer::none) check = "ok (no incumbent)";
      if (!s.wrong.empty() || !audit.fault.empty()) ++wrong;
      if (touched >= 0)
        std::printf("%-14s %-6s %5d %6s %15.9g %15.9g %9lld %7.2f  %s\n", row.name.c_str(), label.c_str(), touched,
                    s.status.c_str(), s.objective, s.bound, s.nodes, s.wall, check.c_str());
      else
        std::printf("%-14s %-6s %5s %6s %15.9g %15.9g %9lld %7.2f  %s\n", row.name.c_str(), label.c_str(), "-",
                    s.status.c_str(), s.objective, s.bound, s.nodes, s.wall, check.c_str());
      std::fflush(stdout);
      if (vn == "base" && s.proved()) {
        startnames = column_names(env, lp);
        startx.assign(startnames.size(), 0.0);
        VNTgetx(env, lp, startx.data(), 0, int(startx.size()) - 1);
      }
      VNTfreeprob(env, &lp);
      VNTcloseVANTO(&env);
    }
  }
  return wrong ? 3 : 0;
}

// The quadratic side of the sweep: per Maros-Meszaros QP (--filter: exact
// names) the QP optimum by VNTqpopt, then the same model with the columns
// integral at that optimum made integer (qpint; qpintnp with PREIND 0),
// whose MIQP optimum is the published QP optimum (also with rows and
// columns shuffled, qpintperm, and on four deterministic threads, qpint4),
// and with up to three
// columns fractional there made integer as well (qpfrac), whose optimum
// may not lie below it. Each point is checked against the file
// (bounds, rows, integrality; the quadratic objective is compared with the
// record only).
int qp_sweep_all(const std::string &dir, const std::string &names, double tilim) {
  const double relgap = 1e-6, absgap = 1e-9;
  std::printf("%-10s %-8s %5s %6s %15s %15s %15s %9s %7s  %s\n", "instance", "run", "ints", "stat", "objective",
              "bound", "optimum", "nodes", "wall", "check");
  int wrong = 0;
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if (row.set != "qp" || !row.known() || !filter_listed(names, row.name)) continue;
    const std::string path = (std::filesystem::path(dir) / row.file).string();
    const mps_model model = mps_read(path);
    const double constant = mps_objective_constant(path);
    for (const char *vn : {"qpint", "qpintnp", "qpintperm", "qpint4", "qpfrac"}) {
      int st = 0;
      VNTENVptr env = VNTopenVANTO(&st);
      if (!env) return 1;
      VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
      VNTLPptr lp = VNTcreateprob(env, &st, row.name.c_str());
      if (!lp || VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
        std::printf("%-10s cannot read\n", row.name.c_str());
        return 1;
      }
      const int n = VNTgetnumcols(env, lp);
      std::vector<double> x(static_cast<size_t>(n)), lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
      VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
      const bool solved = VNTqpopt(env, lp) == 0 && VNTgetstat(env, lp) == VNT_STAT_OPTIMAL &&
                          VNTgetx(env, lp, x.data(), 0, n - 1) == 0;
      VNTgetlb(env, lp, lb.data(), 0, n - 1);
      VNTgetub(env, lp, ub.data(), 0, n - 1);
      std::vector<int> ints;
      int fractional = 0;
      for (int j = 0; j < n && solved; ++j) {
        const double v = x[size_t(j)];
        if (std::fabs(v - std::round(v)) <= 1e-9) {
          ints.push_back(j);
        } else if (!std::strcmp(vn, "qpfrac") && fractional < 3 && std::floor(ub[size_t(j)]) >= std::ceil(lb[size_t(j)])) {
          ints.push_back(j);
          ++fractional;
        }
      }
      if (!solved || ints.empty() || (!std::strcmp(vn, "qpfrac") && fractional == 0)) {
        std::printf("%-10s %-8s %s\n", row.name.c_str(), vn, solved ? "no column to make integer" : "QP not solved");
        VNTfreeprob(env, &lp);
        VNTcloseVANTO(&env);
        continue;
      }
      std::string ct(ints.size(), 'I');
      st = VNTchgctype(env, lp, int(ints.size()), ints.data(), ct.data());
      if (!std::strcmp(vn, "qpintnp")) VNTsetintparam(env, VNT_PARAM_PREIND, 0);
      if (!st && !std::strcmp(vn, "qpintperm")) {
        VNTLPptr p = prob_permuted_copy(env, lp, 20261231, &st);
        VNTfreeprob(env, &lp);
        lp = p;
      }
      // The record holds the file's constant, which the reader drops: the
      // checks against it are made below.
      optimal_row rec = row;
      rec.value.clear();
      solve_line s;
      if (!st) {
        const bool four = !std::strcmp(vn, "qpint4");
        s = vanto_solve(env, lp, model, rec, tilim, relgap, absgap, {}, false, four ? 4 : 1, four ? 1 : 0, true, nullptr);
        // The checker reads no quadratic objective: its objective check is
        // left out and the value compared with the record (with the file's
        // constant) here.
        if (s.wrong.find("objective reported") == 0) s.wrong.clear();
        const double z = s.objective + constant, opt = row.optimum();
        const double tol = 1e-6 * std::max(1.0, std::fabs(opt));
        char buf[200];
        if (s.wrong.empty() && !std::isnan(z)) {
          if (z < opt - tol) {
            std::snprintf(buf, sizeof buf, "objective %.9g below the QP optimum %.9g", z, opt);
            s.wrong = buf;
          } else if (std::strcmp(vn, "qpfrac") && s.answer == mip_answer::optimal &&
                     z > opt + tol + relgap * std::fabs(z)) {
            std::snprintf(buf, sizeof buf, "optimal %.9g but the optimum is %.9g", z, opt);
            s.wrong = buf;
          }
        }
        if (s.wrong.empty() && !std::isnan(s.bound) && s.bound + constant > opt + tol && std::strcmp(vn, "qpfrac")) {
          std::snprintf(buf, sizeof buf, "bound %.9g passes the optimum %.9g", s.bound + constant, opt);
          s.wrong = buf;
        }
      } else {
        s.wrong = "column types refused: " + std::to_string(st);
      }
      if (!s.wrong.empty()) ++wrong;
      std::printf("%-10s %-8s %5zu %6s %15.9g %15.9g %15.9g %9lld %7.2f  %s\n", row.name.c_str(), vn, ints.size(),
                  s.status.c_str(), s.objective + constant, s.bound + constant, row.optimum(), s.nodes, s.wall,
                  s.wrong.empty() ? "ok" : ("WRONG " + s.wrong).c_str());
      std::fflush(stdout);
      if (lp) VNTfreeprob(env, &lp);
      VNTcloseVANTO(&env);
    }
  }
  return wrong ? 3 : 0;
}

// The LP side of the sweep: per netlib, netlib-infeas and Kennington
// instance (--filter: exact names) each LP method through the public API,
// on the model as read and on variants that must give the same answer.
// Methods (--method: comma-separated, all when absent): auto, primal,
// dual, net, bar, sift and conc are VNTlpopt with that LP method;
// primopt, dualopt, baropt and siftopt call those optimizers directly.
// Variants (--variant): base (one thread), nopre (PREIND 0), perm (rows and
// columns shuffled), flip (objective negated, sense flipped), thr4 (four
// threads), and three second solves after a change, each checked against
// a cold solve of the changed model read afresh: wbound (the upper bound of
// the first column strictly inside its bounds at the base point moved
// halfway towards its lower bound), wobj (that column's cost raised by
// 1 + |cost|) and wrow (a row holding the objective at least its optimum
// plus 1e-2 (1 + |optimum|), whose optimum is then that value unless the
// row makes the model infeasible); with "-np" appended (wrow-np) both
// solves run with PREIND 0. rev (rev-np: PREIND 0) keeps the objective
// and reverses its sense, which makes most models unbounded: the answer
// must agree with the primal simplex's (the dual simplex's for the
// primal methods) without presolve. Every point is checked against the
// file read by the checker (with the change applied to its copy), the
// objective recomputed; the status against the record (infeasible
// instances must not be reported solved, solved ones not infeasible or
// unbounded). Status 5 (optimal with unscaled infeasibilities) and stops
// (limits, numerical trouble) are counted apart from wrong answers.
namespace lpsweep {

struct method {
  const char *name;
  int lpmethod;  // VNTlpopt's LP method, or -1 for a direct optimizer
  int (*opt)(VNTENVptr, VNTLPptr);
};
const method kMethods[] = {{"auto", VNT_ALG_AUTOMATIC, nullptr}, {"primal", VNT_ALG_PRIMAL, nullptr},
                           {"dual", VNT_ALG_DUAL, nullptr},      {"net", VNT_ALG_NET, nullptr},
                           {"bar", VNT_ALG_BARRIER, nullptr},    {"sift", VNT_ALG_SIFTING, nullptr},
                           {"conc", VNT_ALG_CONCURRENT, nullptr}, {"primopt", -1, VNTprimopt},
                           {"dualopt", -1, VNTdualopt},          {"baropt", -1, VNTbaropt},
                           {"siftopt", -1, VNTsiftopt}};
const char *const kVariants[] = {"base",   "nopre", "perm", "flip",      "thr4",
                                 "wbound", "wobj",  "wrow", "wbound-np", "wobj-np", "wrow-np", "rev", "rev-np"};

// One solve's result in the model's terms.
struct result {
  int rc = 0, stat = 0;
  mip_answer answer = mip_answer::none;
  double objective = NAN;
  long long iters = 0;
  double wall = 0;
  std::vector<std::string> names;
  std::vector<double> x;
};

int run(VNTENVptr env, VNTLPptr lp, const method &m, double tilim, int threads, bool presolve, bool negated,
        result *r) {
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, threads);
  VNTsetintparam(env, VNT_PARAM_PREIND, presolve ? 1 : 0);
  VNTsetintparam(env, VNT_PARAM_CLOCKTYPE, 2);
  VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
  if (m.lpmethod >= 0) VNTsetintparam(env, VNT_PARAM_LPMETHOD, m.lpmethod);
  const auto w0 = std::chrono::steady_clock::now();
  r->rc = m.opt ? m.opt(env, lp) : VNTlpopt(env, lp);
  r->wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  r->stat = r->rc ? 0 : VNTgetstat(env, lp);
  r->answer = r->stat == VNT_STAT_OPTIMAL      ? mip_answer::optimal
              : r->stat == VNT_STAT_INFEASIBLE ? mip_answer::infeasible
              : r->stat == VNT_STAT_UNBOUNDED  ? mip_answer::unbounded
                                               : mip_answer::none;
  r->iters = VNTgetitcnt(env, lp) + VNTgetbaritcnt(env, lp);
  r->objective = NAN;
  r->names.clear();
  r->x.clear();
  if (r->answer == mip_answer::optimal || r->stat == VNT_STAT_OPTIMAL_INFEAS) {
    if (VNTgetobjval(env, lp, &r->objective) != 0) r->objective = NAN;
    if (negated) {
      double offset = 0;
      VNTgetobjoffset(env, lp, &offset);
      r->objective = 2 * offset - r->objective;
    }
    r->names = column_names(env, lp);
    r->x.assign(r->names.size(), 0.0);
    if (r->x.empty() || VNTgetx(env, lp, r->x.data(), 0, int(r->x.size()) - 1) != 0) r->x.clear();
  }
  return r->rc;
}

// What is wrong with a result (empty: nothing) against the model and, when
// `optimum` is a number, the optimum on record; `infeasible`: the record
// says the model has no feasible point.
// `barrier`: the point is the barrier's without crossover, whose rows may
// also be off by its relative tolerance (BAREPCOMP, 1e-8) of the sum of
// their terms |a_ij x_j|.
std::string judge(const mps_model &model, const result &r, bool infeasible, double optimum, bool barrier) {
  if (r.answer == mip_answer::optimal) {
    if (infeasible) return "optimal for an infeasible model";
    if (r.x.empty()) return "optimal without a point";
    mip_check_tol tol;
    if (barrier) tol.digits = 1e-8;
    const mip_check_result c = mip_check_point(model, r.names, r.x, r.objective, tol);
    if (!c.ok) return c.why;
    const std::string w = mip_check_record(r.answer, model.maximize, r.objective, NAN, optimum, 0.0, 0.0);
    if (!w.empty()) return w;
  } else if ((r.answer == mip_answer::infeasible || r.answer == mip_answer::unbounded ||
              r.stat == VNT_STAT_INForUNBD) && !infeasible && !std::isnan(optimum)) {
    return "status " + std::to_string(r.stat) + " for a model with an optimum";
  } else if (r.answer == mip_answer::unbounded && infeasible) {
    return "unbounded for an infeasible model";
  }
  return "";
}

// The column the warm variants change: the first one strictly inside its
// bounds at the base point with a nonzero value (-1 when none is).
int pick_column(const mps_model &model, const result &base) {
  for (size_t k = 0; k < base.names.size(); ++k) {
    auto it = model.colindex.find(base.names[k]);
    if (it == model.colindex.end()) continue;
    const int j = it->second;
    const double v = base.x[k], lo = model.lb[size_t(j)], hi = model.ub[size_t(j)];
    if (std::fabs(v) > 1e-6 && v > lo + 1e-6 && v < hi - 1e-6) return j;
  }
  return -1;
}

// A change of a warm variant, applied to the problem (by column name) and
// to the checker's copy of the model.
struct change {
  std::string kind, col;
  double value = 0;  // new upper bound or cost, or the objective row's side
};

int apply(VNTENVptr env, VNTLPptr lp, const change &c, const mps_model &model) {
  if (c.kind == "wrow") {
    // c'x >= value (<= when maximizing), the objective row without its constant.
    const int n = VNTgetnumcols(env, lp);
    std::vector<double> obj(static_cast<size_t>(n));
    if (int st = VNTgetobj(env, lp, obj.data(), 0, n - 1)) return st;
    std::vector<int> ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j)
      if (obj[size_t(j)] != 0) ind.push_back(j), val.push_back(obj[size_t(j)]);
    const int beg = 0;
    const char sense = model.maximize ? 'L' : 'G';
    const double rhs = c.value - model.objconst;
    return VNTaddrows(env, lp, 0, 1, int(ind.size()), &rhs, &sense, &beg, ind.data(), val.data(), nullptr, nullptr);
  }
  int j = -1;
  if (int st = VNTgetcolindex(env, lp, c.col.c_str(), &j)) return st;
  if (c.kind == "wbound") {
    const char lu = 'U';
    return VNTchgbds(env, lp, 1, &j, &lu, &c.value);
  }
  return VNTchgobj(env, lp, 1, &j, &c.value);
}

void apply(mps_model &model, const change &c) {
  if (c.kind == "wrow") {
    std::vector<std::pair<int, double>> coef;
    for (size_t j = 0; j < model.obj.size(); ++j)
      if (model.obj[j] != 0) coef.push_back({int(j), model.obj[j]});
    model.rowcoef.push_back(coef);
    model.rowname.push_back("objrow");
    model.rowtype.push_back(model.maximize ? 'L' : 'G');
    model.rlo.push_back(model.maximize ? -INFINITY : c.value - model.objconst);
    model.rhi.push_back(model.maximize ? c.value - model.objconst : INFINITY);
    model.rhs.push_back(c.value - model.objconst);
    return;
  }
  const int j = model.colindex.at(c.col);
  (c.kind == "wbound" ? model.ub : model.obj)[size_t(j)] = c.value;
}

}  // namespace lpsweep

int lp_sweep_all(const std::string &dir, const std::string &names, const std::string &methods,
                 const std::string &what, double tilim) {
  using namespace lpsweep;
  std::printf("%-10s %-8s %-6s %4s %18s %18s %8s %7s  %s\n", "instance", "method", "run", "stat", "objective",
              "optimum", "iters", "wall", "check");
  int wrong = 0, solved = 0, unscaled = 0, stopped = 0;
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if ((row.set != "netlib" && row.set != "netlib-infeas" && row.set != "kennington") ||
        !filter_listed(names, row.name))
      continue;
    const std::string path = (std::filesystem::path(dir) / row.file).string();
    // The library's reader takes a right side on the objective row for no
    // objective constant (e226 has one), and the optima on record leave it
    // out as well.
    mps_model model = mps_read(path);
    model.objconst = 0;
    const double optimum = row.infeasible() || !row.known() ? NAN : row.optimum();
    for (const method &m : kMethods) {
      if (!filter_listed(methods, m.name)) continue;
      result base;
      bool have_base = false;
      for (const char *vn : kVariants) {
        const std::string v = vn;
        if (!filter_listed(what, v)) continue;
        const bool warm = v[0] == 'w';
        int st = 0;
        VNTENVptr env = VNTopenVANTO(&st);
        VNTLPptr lp = env ? VNTcreateprob(env, &st, row.name.c_str()) : nullptr;
        if (!lp || VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
          std::printf("%-10s cannot read\n", row.name.c_str());
          return 1;
        }
        bool negated = false;
        if (v == "perm") {
          st = sweep::permute(env, &lp);
        } else if (v == "flip") {
          st = sweep::negate_objective(env, lp);
          negated = true;
        }
        result r;
        std::string check, extra;
        mps_model changed;
        const mps_model *against = &model;
        double want = optimum;
        bool want_infeasible = row.infeasible();
        if (!lp || st) {
          check = "WRONG setup failed, status " + std::to_string(st);
        } else if (v == "rev" || v == "rev-np") {
          // The objective kept and its sense reversed: often unbounded, and
          // with no optimum on record; the primal simplex (the dual for the
          // primal methods) without presolve on a fresh copy gives the
          // answer to agree with.
          st = VNTchgobjsen(env, lp, -VNTgetobjsen(env, lp));
          run(env, lp, m, tilim, 1, v == "rev", false, &r);
          mps_model reversed = model;
          reversed.maximize = !model.maximize;
          changed = reversed;
          against = &changed;
          VNTLPptr other = VNTcreateprob(env, &st, "other");
          result cr;
          if (other && VNTreadcopyprob(env, other, path.c_str(), nullptr) == 0 &&
              VNTchgobjsen(env, other, -VNTgetobjsen(env, other)) == 0) {
            const bool primalish = m.lpmethod == VNT_ALG_PRIMAL || m.opt == VNTprimopt;
            const method ref = primalish ? method{"dual", VNT_ALG_DUAL, nullptr} : method{"primal", VNT_ALG_PRIMAL, nullptr};
            run(env, other, ref, tilim, 1, false, false, &cr);
          }
          if (other) VNTfreeprob(env, &other);
          want_infeasible = row.infeasible();
          want = cr.answer == mip_answer::optimal ? cr.objective : NAN;
          char buf[64];
          std::snprintf(buf, sizeof buf, " (other %d %.12g)", cr.stat, cr.objective);
          extra = buf;
          if (cr.answer == mip_answer::unbounded && r.answer == mip_answer::optimal)
            check = "WRONG optimal where the other method finds it unbounded";
        } else if (!warm) {
          run(env, lp, m, tilim, v == "thr4" ? 4 : 1, v != "nopre", negated, &r);
        } else {
          // The first solve, the change, the second (warm) solve; then the
          // changed model read afresh and solved cold.
          if (!have_base || base.answer != mip_answer::optimal) {
            VNTfreeprob(env, &lp);
            VNTcloseVANTO(&env);
            continue;
          }
          const bool np = v.size() > 3 && v.compare(v.size() - 3, 3, "-np") == 0;
          change c;
          c.kind = np ? v.substr(0, v.size() - 3) : v;
          if (c.kind == "wrow") {
            c.value = base.objective + (model.maximize ? -1 : 1) * 1e-2 * (1 + std::fabs(base.objective));
          } else {
            const int j = pick_column(model, base);
            if (j < 0) {
              VNTfreeprob(env, &lp);
              VNTcloseVANTO(&env);
              continue;
            }
            c.col = model.colname[size_t(j)];
            auto it = std::find(base.names.begin(), base.names.end(), c.col);
            const double xj = base.x[size_t(it - base.names.begin())], lo = model.lb[size_t(j)];
            c.value = c.kind == "wbound" ? (std::isfinite(lo) ? 0.5 * (lo + xj) : xj - 0.5 * (1 + std::fabs(xj)))
                                    : model.obj[size_t(j)] + 1 + std::fabs(model.obj[size_t(j)]);
          }
          result first;
          run(env, lp, m, tilim, 1, !np, false, &first);
          st = apply(env, lp, c, model);
          if (st) {
            check = "WRONG change refused, status " + std::to_string(st);
          } else {
            run(env, lp, m, tilim, 1, !np, false, &r);
            changed = model;
            apply(changed, c);
            against = &changed;
            // The cold solve of the changed model.
            VNTLPptr cold = VNTcreateprob(env, &st, "cold");
            result cr;
            if (cold && VNTreadcopyprob(env, cold, path.c_str(), nullptr) == 0 && apply(env, cold, c, model) == 0) {
              const method dual = {"dual", VNT_ALG_DUAL, nullptr};
              run(env, cold, dual, tilim, 1, true, false, &cr);
            }
            if (cold) VNTfreeprob(env, &cold);
            want_infeasible = cr.answer == mip_answer::infeasible;
            want = cr.answer == mip_answer::optimal ? cr.objective : NAN;
            char buf[64];
            std::snprintf(buf, sizeof buf, " (cold %d %.12g)", cr.stat, cr.objective);
            extra = buf;
            if (cr.answer == mip_answer::none && cr.stat != VNT_STAT_INForUNBD) extra += " cold undecided";
          }
        }
        if (check.empty()) {
          const std::string w = judge(*against, r, want_infeasible, want, m.opt == VNTbaropt);
          // The cold answer is a second opinion: a warm answer that is
          // optimal and checks out against the changed model but differs
          // from it is wrong as well (the optimum of an LP is unique).
          std::string diff;
          if ((warm || v.rfind("rev", 0) == 0) && w.empty() && r.answer == mip_answer::optimal && !std::isnan(want) &&
              std::fabs(r.objective - want) > 1e-6 * std::max(1.0, std::fabs(want)))
            diff = "optimal but the cold solve gives " + std::to_string(want);
          if (!w.empty() || !diff.empty()) {
            check = "WRONG " + (w.empty() ? diff : w);
          } else if (r.answer == mip_answer::optimal || r.answer == mip_answer::infeasible ||
                     (v.rfind("rev", 0) == 0 && (r.answer == mip_answer::unbounded || r.stat == VNT_STAT_INForUNBD)) ||
                     (r.stat == VNT_STAT_INForUNBD && want_infeasible)) {
            check = "ok";
            ++solved;
          } else if (r.stat == VNT_STAT_OPTIMAL_INFEAS) {
            check = "unscaled-infeasible";
            ++unscaled;
          } else {
            check = "stopped";
            ++stopped;
          }
        }
        if (check.rfind("WRONG", 0) == 0) ++wrong;
        std::printf("%-10s %-8s %-6s %4d %18.12g %18.12g %8lld %7.2f  %s%s%s\n", row.name.c_str(), m.name, vn,
                    r.rc ? r.rc : r.stat, r.objective, want, r.iters, r.wall, check.c_str(), extra.c_str(),
                    r.rc ? (" (error " + std::to_string(r.rc) + ")").c_str() : "");
        std::fflush(stdout);
        if (v == "base") base = r, have_base = true;
        VNTfreeprob(env, &lp);
        VNTcloseVANTO(&env);
      }
    }
  }
  std::printf("solved %d, unscaled-infeasible %d, stopped %d, wrong %d\n", solved, unscaled, stopped, wrong);
  return wrong ? 3 : 0;
}

// The file round trip: per instance of every set (--filter: exact names)
// the model as read written in LP, MPS and SAV form (VNTwriteprob, into
// --dir, default /tmp) and read back into a problem of its own. The copy
// must hold the same model, compared by row and column names: objective
// sense and constant, costs, bounds, column types, senses, sides, ranges,
// the matrix and the quadratic objective (to 1e-12 relative); and it must
// give the same answer: the original and the copy solved (VNTdualopt, or
// VNTqpopt for a QP, VNTmipopt under --tilim for a MIP), the status and
// objective of the copy against the original's and the record.
namespace roundtrip {

// A problem's data keyed by names.
struct model_view {
  int sense = 1, type = 0;
  double offset = 0;
  std::map<std::string, std::array<double, 3>> cols;  // cost, lower, upper
  std::map<std::string, char> ctype;
  std::map<std::string, std::array<double, 3>> rows;  // sense, side, range
  std::map<std::pair<std::string, std::string>, double> a, q;
};

// `like`: the problem whose names a copy read from an LP file maps back to
// (null: keep the names as they are).
model_view view(VNTENVptr env, VNTLPptr lp, VNTLPptr like = nullptr) {
  model_view v;
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  v.sense = VNTgetobjsen(env, lp);
  v.type = VNTgetprobtype(env, lp);
  VNTgetobjoffset(env, lp, &v.offset);
  std::vector<std::string> cn = column_names(env, lp), rn = row_names(env, lp);
  if (like) {
    unconform(cn, column_names(env, like), rn);
    unconform(rn, row_names(env, like));
  }
  if (int(cn.size()) != n || int(rn.size()) != m) return v;
  const size_t un = static_cast<size_t>(n), um = static_cast<size_t>(m);
  std::vector<double> c(un), lb(un), ub(un), rhs(um), rng(um);
  std::string ct(un, 'C'), sense(um, 'L');
  if (n > 0) {
    VNTgetobj(env, lp, c.data(), 0, n - 1);
    VNTgetlb(env, lp, lb.data(), 0, n - 1);
    VNTgetub(env, lp, ub.data(), 0, n - 1);
    if (VNTgetnumint(env, lp) + VNTgetnumbin(env, lp) > 0) VNTgetctype(env, lp, ct.data(), 0, n - 1);
  }
  if (m > 0) {
    VNTgetrhs(env, lp, rhs.data(), 0, m - 1);
    VNTgetsense(env, lp, sense.data(), 0, m - 1);
    VNTgetrngval(env, lp, rng.data(), 0, m - 1);
  }
  for (int j = 0; j < n; ++j) {
    v.cols[cn[size_t(j)]] = {c[size_t(j)], lb[size_t(j)], ub[size_t(j)]};
    v.ctype[cn[size_t(j)]] = ct[size_t(j)];
  }
  for (int i = 0; i < m; ++i)
    v.rows[rn[size_t(i)]] = {double(sense[size_t(i)]), rhs[size_t(i)], sense[size_t(i)] == 'R' ? rng[size_t(i)] : 0.0};
  auto matrix = [&](bool quad, std::map<std::pair<std::string, std::string>, double> &out) {
    if (n <= 0) return;
    int nz = 0, surplus = 0;
    std::vector<int> beg(static_cast<size_t>(n));
    if (quad)
      VNTgetquad(env, lp, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
    else
      VNTgetcols(env, lp, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
    if (surplus >= 0) return;
    std::vector<int> ind(size_t(-surplus));
    std::vector<double> val(size_t(-surplus));
    const int st = quad ? VNTgetquad(env, lp, &nz, beg.data(), ind.data(), val.data(), -surplus, &surplus, 0, n - 1)
                        : VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), -surplus, &surplus, 0, n - 1);
    if (st) return;
    for (int j = 0; j < n; ++j)
      for (int k = beg[size_t(j)]; k < (j + 1 < n ? beg[size_t(j) + 1] : nz); ++k)
        out[{quad ? cn[size_t(ind[size_t(k)])] : rn[size_t(ind[size_t(k)])], cn[size_t(j)]}] = val[size_t(k)];
  };
  matrix(false, v.a);
  if (VNTgetnumqpnz(env, lp) > 0) matrix(true, v.q);
  return v;
}

bool near(double a, double b) {
  if (a == b) return true;  // also equal infinities
  return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// The LP form writes a ranged row r as an equality with the term -Rgr of
// a column Rgr bounded by the range: a copy read from it holds that
// column and the row as 'E'. Takes those columns out of b and gives the
// rows back their sense and range from a (their sides compared as read).
void fold_range_columns(const model_view &a, model_view &b) {
  // The column's name is "Rg" and the row's name as written (which the
  // writer may have rewritten): found by its entry -1 in the row.
  std::map<std::string, std::string> rangecol;  // row -> column
  for (const auto &[key, val] : b.a)
    if (key.second.rfind("Rg", 0) == 0 && val == -1.0) rangecol[key.first] = key.second;
  for (const auto &[name, d] : a.rows) {
    if (d[0] != double('R')) continue;
    auto it = b.rows.find(name);
    auto rc = rangecol.find(name);
    if (it == b.rows.end() || it->second[0] != double('E') || rc == rangecol.end()) continue;
    b.cols.erase(rc->second);
    b.ctype.erase(rc->second);
    b.a.erase({name, rc->second});
    it->second[0] = d[0];
    it->second[2] = d[2];
  }
}

// The first difference between two views (empty: none).
std::string differ(const model_view &a, const model_view &b) {
  if (a.sense != b.sense) return "objective sense";
  if (a.type != b.type) return "problem type " + std::to_string(a.type) + " -> " + std::to_string(b.type);
  if (!near(a.offset, b.offset)) return "objective constant " + std::to_string(a.offset) + " -> " + std::to_string(b.offset);
  if (a.cols.size() != b.cols.size()) return "column count";
  if (a.rows.size() != b.rows.size()) return "row count";
  static const char *const colpart[] = {"cost", "lower bound", "upper bound"};
  static const char *const rowpart[] = {"sense", "side", "range"};
  // The first entry of a's map (columns or rows) that b lacks or holds
  // with another value.
  auto entries = [](const char *what, const char *const *part, const std::map<std::string, std::array<double, 3>> &x,
                    const std::map<std::string, std::array<double, 3>> &y) -> std::string {
    char buf[300];
    for (const auto &[name, d] : x) {
      auto it = y.find(name);
      if (it == y.end()) return std::string(what) + " " + name + " lost";
      for (int k = 0; k < 3; ++k)
        if (!near(d[size_t(k)], it->second[size_t(k)])) {
          std::snprintf(buf, sizeof buf, "%s %s %s %.17g -> %.17g", what, name.c_str(), part[k], d[size_t(k)],
                        it->second[size_t(k)]);
          return buf;
        }
    }
    return "";
  };
  if (std::string w = entries("column", colpart, a.cols, b.cols); !w.empty()) return w;
  for (const auto &[name, t] : a.ctype)
    if (t != b.ctype.at(name)) return "column " + name + " type";
  if (std::string w = entries("row", rowpart, a.rows, b.rows); !w.empty()) return w;
  char buf[300];
  for (const auto *pair : {&a.a, &a.q}) {
    const auto &other = pair == &a.a ? b.a : b.q;
    const char *what = pair == &a.a ? "matrix" : "quadratic";
    if (pair->size() != other.size()) {
      std::snprintf(buf, sizeof buf, "%s entries %zu -> %zu", what, pair->size(), other.size());
      return buf;
    }
    for (const auto &[key, val] : *pair) {
      auto it = other.find(key);
      if (it == other.end() || !near(val, it->second)) {
        std::snprintf(buf, sizeof buf, "%s entry (%s, %s) %.17g -> %.17g", what, key.first.c_str(), key.second.c_str(),
                      val, it == other.end() ? NAN : it->second);
        return buf;
      }
    }
  }
  return "";
}

// The status and objective of a solve by the problem's kind.
std::pair<int, double> solve(VNTENVptr env, VNTLPptr lp, double tilim) {
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetintparam(env, VNT_PARAM_CLOCKTYPE, 2);
  VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
  const int type = VNTgetprobtype(env, lp);
  const int rc = type == VNTPROB_LP ? VNTdualopt(env, lp) : type == VNTPROB_QP ? VNTqpopt(env, lp) : VNTmipopt(env, lp);
  double z = NAN;
  if (rc) return {-rc, z};
  if (VNTgetobjval(env, lp, &z) != 0) z = NAN;
  return {VNTgetstat(env, lp), z};
}

}  // namespace roundtrip

int roundtrip_all(const std::string &dir, const std::string &names, const std::string &tmp, double tilim) {
  using namespace roundtrip;
  std::printf("%-12s %-4s %5s %18s %5s %18s %18s  %s\n", "instance", "form", "stat", "objective", "copy", "objective",
              "record", "check");
  int wrong = 0, runs = 0;
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if (!filter_listed(names, row.name)) continue;
    const std::string path = (std::filesystem::path(dir) / row.file).string();
    int st = 0;
    VNTENVptr env = VNTopenVANTO(&st);
    VNTLPptr lp = env ? VNTcreateprob(env, &st, row.name.c_str()) : nullptr;
    if (!lp || VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
      std::printf("%-12s cannot read\n", row.name.c_str());
      if (env) VNTcloseVANTO(&env);
      continue;
    }
    const model_view orig = view(env, lp);
    const std::pair<int, double> first = solve(env, lp, tilim);
    const bool mip = orig.type != VNTPROB_LP && orig.type != VNTPROB_QP;
    for (const char *form : {"lp", "mps", "sav"}) {
      const std::string file = tmp + "/" + row.name + "." + form;
      std::string check;
      std::pair<int, double> second = {0, NAN};
      if (int w = VNTwriteprob(env, lp, file.c_str(), nullptr)) {
        check = "WRONG write status " + std::to_string(w);
      } else {
        VNTLPptr back = VNTcreateprob(env, &st, "back");
        if (!back || (st = VNTreadcopyprob(env, back, file.c_str(), nullptr)) != 0) {
          check = "WRONG read-back status " + std::to_string(st);
        } else {
          model_view copy = view(env, back, std::strcmp(form, "lp") ? nullptr : lp);
          if (!std::strcmp(form, "lp")) fold_range_columns(orig, copy);
          check = differ(orig, copy);
          if (!check.empty()) check = "WRONG " + check;
          second = solve(env, back, tilim);
          const bool proved = first.first == VNT_STAT_OPTIMAL || first.first == VNTMIP_OPTIMAL ||
                              (mip && first.first == VNTMIP_OPTIMAL_TOL);
          const bool proved2 = second.first == VNT_STAT_OPTIMAL || second.first == VNTMIP_OPTIMAL ||
                               (mip && second.first == VNTMIP_OPTIMAL_TOL);
          const double gap = mip ? 1e-4 : 1e-6;
          if (check.empty() && proved && proved2 &&
              std::fabs(first.second - second.second) > gap * std::max(1.0, std::fabs(first.second)))
            check = "WRONG optimum differs";
          if (check.empty() && !mip && second.first != first.first) check = "WRONG status differs";
          if (check.empty()) check = "ok";
        }
        if (back) VNTfreeprob(env, &back);
        std::filesystem::remove(file);
      }
      ++runs;
      if (check.rfind("WRONG", 0) == 0) ++wrong;
      std::printf("%-12s %-4s %5d %18.12g %5d %18.12g %18s  %s\n", row.name.c_str(), form, first.first, first.second,
                  second.first, second.second, row.value.c_str(), check.c_str());
      std::fflush(stdout);
    }
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  std::printf("round trips %d, wrong %d\n", runs, wrong);
  return wrong ? 3 : 0;
}

int main(int argc, char **argv) {
  bool symmetry = false, bins = false;
  bool presolve = false, cbc = false, solve = false, peer = false, mip = false, root = false, roadmode = false,
       cuts = false, solves = false, startmode = false, covers = false, mcf = false, disj = false, indgen = false, probe = false,
       subcuts = false, nodefiles = false, localrows = false, nocuts = false, threadsmode = false, pwl = false,
       sweepmode = false, lpsweep = false, roundtripmode = false;
  std::string variants, methods, tmpdir = "/tmp";
  int nthreads = 1, pmode = 2;
  bool nthreads_given = false;
  std::vector<std::pair<int, int>> settings;
  double tilim = 60;
  std::vector<int> offs;
  std::string filter, csv;
  double relgap = 1e-4;
  std::vector<std::pair<int, int>> params, ons;
  threads_options topt;
  // A comma-separated list of counts or names.
  auto int_list = [](const char *v) {
    std::vector<int> out;
    std::istringstream in(v);
    for (std::string part; std::getline(in, part, ',');)
      if (!part.empty()) out.push_back(std::max(1, std::atoi(part.c_str())));
    return out;
  };
  for (int k = 1; k < argc; ++k) {
    if (!std::strcmp(argv[k], "--presolve")) {
      presolve = true;
    } else if (!std::strcmp(argv[k], "--indicators")) {
      indgen = true;
    } else if (!std::strcmp(argv[k], "--root")) {
      root = true;
    } else if (!std::strcmp(argv[k], "--road")) {
      roadmode = true;
    } else if (!std::strcmp(argv[k], "--mipstart")) {
      startmode = true;
    } else if (!std::strcmp(argv[k], "--setting") && k + 1 < argc && std::strchr(argv[k + 1], '=')) {
      const char *v = argv[++k];
      settings.push_back({std::atoi(v), std::atoi(std::strchr(v, '=') + 1)});
    } else if (!std::strcmp(argv[k], "--sweep")) {
      sweepmode = true;
    } else if (!std::strcmp(argv[k], "--lpsweep")) {
      lpsweep = true;
    } else if (!std::strcmp(argv[k], "--roundtrip")) {
      roundtripmode = true;
    } else if (!std::strcmp(argv[k], "--dir") && k + 1 < argc) {
      tmpdir = argv[++k];
    } else if (!std::strcmp(argv[k], "--method") && k + 1 < argc) {
      methods = argv[++k];
    } else if (!std::strcmp(argv[k], "--variant") && k + 1 < argc) {
      variants = argv[++k];
    } else if (!std::strcmp(argv[k], "--pwl")) {
      pwl = true;
    } else if (!std::strcmp(argv[k], "--nodefiles")) {
      nodefiles = true;
    } else if (!std::strcmp(argv[k], "--localrows")) {
      localrows = true;
    } else if (!std::strcmp(argv[k], "--symmetry")) {
      symmetry = true;
    } else if (!std::strcmp(argv[k], "--bins")) {
      bins = true;
    } else if (!std::strcmp(argv[k], "--cuts")) {
      cuts = true;
    } else if (!std::strcmp(argv[k], "--covers")) {
      covers = true;
    } else if (!std::strcmp(argv[k], "--mcf")) {
      mcf = true;
    } else if (!std::strcmp(argv[k], "--disj")) {
      disj = true;
    } else if (!std::strcmp(argv[k], "--subcuts")) {
      subcuts = true;
    } else if (!std::strcmp(argv[k], "--probe")) {
      probe = true;
    } else if (!std::strcmp(argv[k], "--solves")) {
      solves = true;
    } else if (!std::strcmp(argv[k], "--solve")) {
      solve = true;
    } else if (!std::strcmp(argv[k], "--threads")) {
      // With a count: the solve mode's threads; without: the thread mode.
      if (k + 1 < argc && argv[k + 1][0] >= '0' && argv[k + 1][0] <= '9')
        nthreads = std::max(1, std::atoi(argv[++k])), nthreads_given = true;
      else
        threadsmode = true;
    } else if (!std::strcmp(argv[k], "--counts") && k + 1 < argc) {
      topt.counts = int_list(argv[++k]);
    } else if (!std::strcmp(argv[k], "--peercounts") && k + 1 < argc) {
      topt.peercounts = int_list(argv[++k]);
    } else if (!std::strcmp(argv[k], "--peers") && k + 1 < argc) {
      topt.peers.clear();
      std::istringstream in(argv[++k]);
      for (std::string part; std::getline(in, part, ',');)
        if (part == "cbc" || part == "highs") topt.peers.push_back(part);
        else if (part != "none") {
          std::fprintf(stderr, "the peers are cbc and highs (or none)\n");
          return 2;
        }
    } else if (!std::strcmp(argv[k], "--det")) {
      topt.opp = false;
    } else if (!std::strcmp(argv[k], "--profile")) {
      topt.profile = true;
    } else if (!std::strcmp(argv[k], "--parallelmode") && k + 1 < argc) {
      pmode = std::atoi(argv[++k]);
    } else if (!std::strcmp(argv[k], "--nocuts")) {
      nocuts = true;
    } else if (!std::strcmp(argv[k], "--tilim") && k + 1 < argc) {
      tilim = std::atof(argv[++k]);
    } else if (!std::strcmp(argv[k], "--peer") && k + 1 < argc) {
      peer = !std::strcmp(argv[++k], "cbc");
      if (!peer) {
        std::fprintf(stderr, "the only peer is cbc\n");
        return 2;
      }
    } else if (!std::strcmp(argv[k], "--cbc")) {
      cbc = true;
    } else if (!std::strcmp(argv[k], "--mip")) {
      mip = true;
    } else if (!std::strcmp(argv[k], "--off") && k + 1 < argc) {
      offs.push_back(std::atoi(argv[++k]));
    } else if (!std::strcmp(argv[k], "--on") && k + 1 < argc && std::strchr(argv[k + 1], '=')) {
      const char *v = argv[++k];
      ons.push_back({std::atoi(v), std::atoi(std::strchr(v, '=') + 1)});
    } else if (!std::strcmp(argv[k], "--gap") && k + 1 < argc) {
      relgap = std::atof(argv[++k]);
    } else if (!std::strcmp(argv[k], "--csv") && k + 1 < argc) {
      csv = argv[++k];
    } else if (!std::strcmp(argv[k], "--filter") && k + 1 < argc) {
      filter = argv[++k];
    } else if (!std::strcmp(argv[k], "--param") && k + 1 < argc && std::strchr(argv[k + 1], '=')) {
      const char *v = argv[++k];
      params.push_back({std::atoi(v), std::atoi(std::strchr(v, '=') + 1)});
    } else {
      std::fprintf(stderr,
                   "usage: %s --presolve [--off PARAM] [--on PARAM=VALUE] [--cbc] [--mip] [--tilim SECONDS] [--filter TEXT]\n"
                   "       %s --presolve --indicators [--tilim SECONDS]\n"
                   "       %s --solve [--tilim SECONDS] [--gap REL] [--peer cbc] [--threads N] [--csv FILE] [--filter TEXT[,TEXT]...] [--param ID=VALUE]... [--nocuts]\n"
                   "       %s --threads [--tilim SECONDS] [--gap REL] [--filter TEXT] [--counts N,...] [--det] [--peers cbc,highs|none] [--peercounts N,...] [--profile] [--param ID=VALUE]...\n"
                   "       %s --root [--tilim SECONDS] [--filter TEXT]\n"
                   "       %s --road [--tilim SECONDS] [--peer cbc] [--filter TEXT] [--setting ID=VALUE]...\n"
                   "       %s --mipstart [--tilim SECONDS] [--filter TEXT]\n"
                   "       %s --cuts [--tilim SECONDS] [--peer cbc] [--filter TEXT]\n"
                   "       %s --root --cuts [--solves] [--cbc] [--tilim SECONDS] [--filter TEXT]\n"
                   "       %s --root --covers [--solves] [--cbc] [--tilim SECONDS] [--filter TEXT]\n"
                   "       %s --root --mcf [--solves] [--cbc] [--tilim SECONDS] [--filter TEXT]\n"
                   "       %s --root --disj [--solves] [--cbc] [--tilim SECONDS] [--filter TEXT]\n"
                   "       %s --root --probe [--solves] [--cbc] [--tilim SECONDS] [--filter TEXT]\n"
                   "       %s --root --subcuts [--solves] [--cbc] [--tilim SECONDS] [--filter TEXT]\n"
                   "       %s --symmetry [--bins] [--tilim SECONDS] [--filter TEXT]\n"
                   "       %s --nodefiles [--tilim SECONDS] [--filter TEXT]\n"
                   "       %s --pwl [--tilim SECONDS]\n"
                   "       %s --sweep [--variant NAME[,NAME]...] [--tilim SECONDS] [--filter NAME[,NAME]...] [--threads N] [--parallelmode M]\n"
                   "       %s --lpsweep [--method NAME[,NAME]...] [--variant NAME[,NAME]...] [--tilim SECONDS] [--filter NAME[,NAME]...]\n"
                   "       %s --roundtrip [--dir FOLDER] [--tilim SECONDS] [--filter NAME[,NAME]...]\n",
                   argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0],
                   argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0]);
      return 2;
    }
  }
  if (!presolve && !solve && !root && !roadmode && !cuts && !symmetry && !startmode && !nodefiles && !threadsmode &&
      !localrows && !pwl && !sweepmode && !lpsweep && !roundtripmode) {
    std::fprintf(stderr, "give --presolve, --solve, --threads, --root, --road, --mipstart, --cuts, --symmetry, --localrows, --pwl, --sweep, --lpsweep or --roundtrip\n");
    return 2;
  }
  if (pwl) return pwl_all(tilim);
  if (presolve && indgen) return indicators_all(tilim);
  const std::string dir = vanto_data_dir();
  if (dir.empty()) {
    std::fprintf(stderr, "shared data sets not found\n");
    return 1;
  }
  if (roundtripmode) return roundtrip_all(dir, filter, tmpdir, tilim);
  if (lpsweep) return lp_sweep_all(dir, filter, methods, variants, tilim);
  if (sweepmode && variants == "qp") return qp_sweep_all(dir, filter, tilim);
  if (sweepmode) return sweep_all(dir, filter, variants, tilim, nthreads_given ? nthreads : 0, pmode);
  if (symmetry && bins) return bins_all(tilim);
  if (symmetry) return symmetry_all(dir, filter, tilim);
  if (nodefiles) return nodefiles_all(dir, filter, tilim);
  if (localrows) return localrows_all(dir, filter, tilim, nthreads);
  if (solve) return solve_all(dir, filter, tilim, peer, params, relgap, csv, nocuts, nthreads);
  topt.params = params;
  if (threadsmode) return threads_all(dir, filter, tilim, relgap, topt);
  if (root && cuts) return root_cuts_all(dir, filter, tilim, cbc, solves);
  if (root && covers) return root_covers_all(dir, filter, tilim, cbc, solves);
  if (root && mcf) return root_mcf_all(dir, filter, tilim, cbc, solves);
  if (root && disj) return root_disj_all(dir, filter, tilim, cbc, solves);
  if (root && probe) return root_probe_all(dir, filter, tilim, cbc, solves);
  if (root && subcuts) return root_subcuts_all(dir, filter, tilim, cbc, solves);
  if (root) return root_all(dir, filter, tilim);
  if (roadmode) return road_all(dir, filter, tilim, peer, settings);
  if (startmode) return mipstart_all(dir, filter, tilim);
  if (cuts) return cuts_all(dir, filter, tilim, peer);
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  for (int off : offs)
    if (VNTsetintparam(env, off, 0) != 0) {
      std::fprintf(stderr, "parameter %d cannot be set to 0\n", off);
      return 2;
    }
  for (auto [num, value] : ons)
    if (VNTsetintparam(env, num, value) != 0) {
      std::fprintf(stderr, "parameter %d cannot be set to %d\n", num, value);
      return 2;
    }
  std::printf("%-14s %7s %7s %8s %6s | %7s %7s %8s %6s %8s | %8s %10s | %14s %14s %14s", "instance", "rows",
              "cols", "nz", "ints", "rows'", "cols'", "nz'", "ints'", "coefs", "seconds", "ticks", "relax", "relax'",
              "optimum");
  std::printf(" | %6s %7s %6s %6s %6s %6s %6s", "subst", "bounds", "p-fix", "p-bnd", "p-tie", "p-coef", "p-tick");
  std::printf(" | %6s %6s %6s %6s %6s %6s %8s", "c-rows", "c-fix", "c-del", "c-long", "c-add", "c-tick", "c-sec");
  if (cbc) std::printf(" | %7s %7s %6s", "cbc-r", "cbc-c", "cbc-i");
  if (mip) std::printf(" | %6s %16s %9s %8s", "status", "mip-obj", "nodes", "mip-sec");
  std::printf("\n");
  for (const optimal_row &row : read_optimal_tsv(dir)) {
    if (row.set != "miplib" || (!filter.empty() && row.name.find(filter) == std::string::npos)) continue;
    VNTLPptr lp = VNTcreateprob(env, &st, row.name.c_str());
    const std::string path = (std::filesystem::path(dir) / row.file).string();
    if (!lp || VNTreadcopyprob(env, lp, path.c_str(), nullptr) != 0) {
      std::printf("%-14s cannot read\n", row.name.c_str());
      if (lp) VNTfreeprob(env, &lp);
      continue;
    }
    const sizes before = sizes_of(env, lp);
    const double relax0 = relaxation(env, lp);
    const uint64_t t0 = env_clock(env)->count;
    const auto w0 = std::chrono::steady_clock::now();
    mippre_reset_clique_stats(env);
    // VNTpresolve's road for a MIP, with the efforts of the run handed back.
    mippre_efforts e;
    int pst = prob_complete(env, lp);
    if (pst == 0) {
      prob_unscale(env, lp);
      pst = mippre_presolve(env, lp, 0, mippre_efforts{}, &e);
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    const uint64_t ticks = env_clock(env)->count - t0;
    VNTCLPptr red = nullptr;
    VNTgetredlp(env, lp, &red);
    int prestat = 0;
    VNTgetprestat(env, lp, &prestat, nullptr, nullptr, nullptr, nullptr);
    const sizes after = prestat == 0 ? before : sizes_of(env, red);
    const double relax1 = pst != 0 ? NAN : prestat == 0 ? relax0 : red ? relaxation(env, red) : NAN;
    const long long coefs = lp->presolve ? static_cast<long long>(lp->presolve->coefs_modified) : 0;
    std::printf("%-14s %7d %7d %8d %6d | %7d %7d %8d %6d %8lld | %8.3f %10llu | %14.6g %14.6g %14.6g",
                row.name.c_str(), before.rows, before.cols, before.nz, before.ints, after.rows, after.cols, after.nz,
                after.ints, coefs, secs, static_cast<unsigned long long>(ticks), relax0, relax1, row.optimum());
    {
      const presolvestate *ps = lp->presolve;
      std::printf(" | %6lld %7lld %6lld %6lld %6lld %6lld %5.1f%%",
                  ps ? static_cast<long long>(ps->substitutions) : 0LL,
                  ps ? static_cast<long long>(ps->bound_changes) : 0LL, static_cast<long long>(e.probe_fixed),
                  static_cast<long long>(e.probe_bounds), static_cast<long long>(e.probe_ties),
                  static_cast<long long>(e.probe_coefs), ticks ? 100.0 * double(e.probe_ticks) / double(ticks) : 0.0);
      // The clique presolve's findings; its seconds estimated from its
      // share of the presolve ticks.
      const mippre_clique_stats &c = mippre_last_clique_stats(env);
      const double share = ticks ? double(c.ticks) / double(ticks) : 0.0;
      std::printf(" | %6lld %6lld %6lld %6lld %6lld %5.1f%% %8.4f", static_cast<long long>(c.rows),
                  static_cast<long long>(c.fixed), static_cast<long long>(c.removed),
                  static_cast<long long>(c.longer), static_cast<long long>(c.added), 100.0 * share, share * secs);
    }
    if (pst != 0) std::printf(" status %d", pst);
    if (cbc) {
      sizes c;
      if (cbc_sizes(path, &c))
        std::printf(" | %7d %7d %6d", c.rows, c.cols, c.ints);
      else
        std::printf(" | %7s %7s %6s", "-", "-", "-");
    }
    if (mip) {
      // The reduced problem (the model itself when nothing was reduced).
      VNTLPptr copy = pst == 0 && (red || prestat == 0) ? VNTcloneprob(env, red ? red : lp, &st) : nullptr;
      if (copy) {
        VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
        VNTsetdblparam(env, VNT_PARAM_TILIM, tilim);
        const auto m0 = std::chrono::steady_clock::now();
        const int rc = VNTmipopt(env, copy);
        const double msecs = std::chrono::duration<double>(std::chrono::steady_clock::now() - m0).count();
        double z = NAN;
        if (VNTgetobjval(env, copy, &z) != 0) z = NAN;
        std::printf(" | %6d %16.8g %9d %8.2f", rc ? rc : VNTgetstat(env, copy), z, VNTgetnodecnt(env, copy), msecs);
        VNTfreeprob(env, &copy);
      } else {
        std::printf(" | %6s %16s %9s %8s", "-", "-", "-", "-");
      }
    }
    std::printf("\n");
    std::fflush(stdout);
    VNTfreeprob(env, &lp);
  }
  VNTcloseVANTO(&env);
  return 0;
}
