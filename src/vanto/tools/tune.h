// Parameter tuning: the problem set of one tuning call, the test lists, the
// result store of the test runs, the report and the drivers behind
// VNTtuneparam and VNTtuneparamprobset.
//
// A test is a named parameter set applied on top of the defaults, the fixed
// set (the user's parameters, never changed by tuning) and the base set (the
// display and start settings of every run). The drivers run batches of tests
// on every problem of the set, build further tests from the figures of the
// first batch, and end with the report, which hands back the parameter set
// of the best test.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/param_set.h"

struct vntenv;
struct vntlp;

// ---- problem sets ----

struct tuneprobentry {
  vntlp *lp = nullptr;   // the problem in memory; null for a file entry
  std::string filename;  // file entries only
  std::string filetype;
  bool hasfile = false;
  bool hastype = false;
  int32_t cols = 0, rows = 0, indicators = 0, qconstrs = 0;
  int64_t nonzeros = 0;
  int32_t ints = 0, bins = 0, semi = 0, sos = 0;
  int ismip = 0, isqcp = 0, hasq = 0;
};

struct tuneprobset {
  int allmip = 1;
  int allqcp = 1;
  int allqp = 1;
  int anynonlp = 0;
  std::vector<tuneprobentry> entries;
};

int tune_probset_count(const tuneprobset *set);
bool tune_probset_all_miqcp(const tuneprobset *set);
// Reads the sizes and kind flags of lp into e.
void tune_probentry_measure(vntenv *env, vntlp *lp, tuneprobentry *e);
// Adds a measured entry and updates the set's flags.
void tune_probset_record(tuneprobset *set, tuneprobentry e);
// Adds a problem in memory (the caller keeps it).
int tune_probset_add_problem(tuneprobset *set, vntenv *env, vntlp *lp);
// Adds a model file: read once for its sizes and flags, then freed. A file
// that cannot be read leaves its entry in the set; the reader's status comes
// back negated (already reported).
int tune_probset_add_file(tuneprobset *set, vntenv *env, const char *filename, const char *filetype);

// ---- test lists ----

constexpr int TUNE_NAME_MAX = 31;

struct paramset_deleter {
  void operator()(paramset *p) const { param_set_free(&p); }
};
using paramset_ptr = std::unique_ptr<paramset, paramset_deleter>;

struct tunetestlist {
  paramset_ptr base;
  paramset_ptr fixed;
  std::vector<paramset_ptr> sets;
  std::vector<std::string> names;  // cut to TUNE_NAME_MAX characters
  int count() const { return int(sets.size()); }
};

paramset_ptr tune_make_set(int *status);  // room for 10 entries and 10 string bytes
int tune_testlist_set_base(tunetestlist *list, const paramset *set);
int tune_testlist_set_fixed(tunetestlist *list, const paramset *set);
// Appends a copy of set (an empty set for null) under name.
int tune_testlist_add(tunetestlist *list, const paramset *set, const char *name);

// Adds (num, value) to set unless the fixed set holds the parameter; a
// 64-bit entry when the parameter is of that type.
int tune_add_unless_fixed(vntenv *env, const paramset *fixed, paramset *set, int num, int64_t value);
int tune_add_double_unless_fixed(const paramset *fixed, paramset *set, int num, double value);

// Test lists of the QP and LP problem sets; fixed method out is -1 when the
// method is free, else the user's value.
int tune_qp_tests(vntenv *env, const tuneprobset *set, const paramset *base, const paramset *fixed, int *fixedmethod,
                  tunetestlist *out);
int tune_lp_method_tests(vntenv *env, const tuneprobset *set, const paramset *base, const paramset *fixed,
                         int *fixedmethod, tunetestlist *out);
// The pricing tests of LP state 1 (primal) or 2 (dual); the count added.
int tune_lp_pricing_tests(vntenv *env, tunetestlist *list, int state, int *added);

// ---- figures of the runs ----

struct tuneresult {
  int valid = 0;
  int status = 0;
  int method = 0;
  int primalfeas = 0;
  int dualfeas = 0;
  double objective = 0;
  double bound = 0;
  double cutbound = 0;
  double rootlpbound = 0;
  double gap = 0;
  double time = 0;
  double roottime = 0;
  double rootlptime = 0;
  int64_t iterations = 0;
  int64_t cutiterations = -1;
  int64_t rootlpiterations = -1;
  int extraruns = -1;
  int64_t nodes = 0;
  int64_t nodesleft = -1;
  int64_t incumbents = -1;
  int64_t rootpasses = -1;
  int columns = 0;
  int rows = 0;
};

struct tunesummary {
  double unfinished = 0, gap = 0, cutgain = 0, treegain = 0, totalgain = 0, finishedtime = 0, roottime = 0,
         rootlptime = 0, iterations = 0, cutiterations = 0, rootlpiterations = 0, extraruns = 0, nodes = 0,
         nodesleft = 0, incumbents = 0, rootpasses = 0, columns = 0, rows = 0;
  int count = 0;
};

struct tuneresults {
  const tuneprobset *probs = nullptr;
  const tunetestlist *tests = nullptr;
  std::vector<std::vector<tuneresult>> recs;  // [test][problem]
  const tuneresult *at(int test, int prob) const;
  void store(int test, int prob, const tuneresult &r);
  int test_slots() const { return int(recs.size()); }
  int prob_slots() const { return recs.empty() ? 0 : int(recs[0].size()); }
};

bool tune_status_finished(int stat);
bool tune_status_timelimit(int stat);
bool tune_status_ticklimit(int stat);
bool tune_status_userabort(int stat);

void tune_summarize(const tuneresults *res, int test, tunesummary *out);
double tune_mean_time(const tunesummary &s, double tunetilim);
double tune_best_measure(const tuneresults *res, int k, int nprobs, int measure);
double tune_remaining_estimate(int measure, int start, int end, const std::vector<double> &acc, double best);

// Time limit of one run. acc is the test's accumulated time over the earlier
// problems (P > 1). Returns the limit; *skip is set when the test is not run
// on this problem.
double tune_run_limit(int nprobs, int measure, double tunetilim, double remaining, double best, double best0,
                      double acc, bool *skip);

// Progress of a run before it starts (see tune_run_tests): the raw value,
// before the caller raises it to the stored progress.
struct tuneprogressin {
  int mode = 0;
  int nprobs = 1, ntests = 1, test = 0, start = 0, measure = 1;
  double elapsed = 0, tilim = 0, tunetilim = 0;
  bool havebest = false;
  double best = 1e75, best0 = 1e75;
  double a1 = 0, a2 = 0;
  const std::vector<double> *acc = nullptr;
};
double tune_progress_value(const tuneprogressin &in);

struct tunebatch {
  int first = 1;
  int measure = 1;
  double t0 = 0, tilim = 1e75, tunetilim = 10000;
  int start = 0;
  int mode = -1;
};

// Runs tests start.. of list on every problem of set; *results is made when
// null. Sets *tunestat to 1, 2 or 3 for an abort, the overall time limit and
// the tick limit.
int tune_run_tests(vntenv *env, const tuneprobset *set, const tunetestlist *list, const tunebatch &b, double *progress,
                   std::unique_ptr<tuneresults> *results, int *tunestat);

// ---- report ----

int tune_choose_average(const tuneresults *res, int nprobs, int goal, int *best);
int tune_choose_worst(const tuneresults *res, int nprobs, int goal, int *best);
// Chooses the best test without printing: the index or -1.
int tune_choose(const tuneresults *res, int nprobs, int measure, int goal, int *best);
int tune_report(vntenv *env, const tuneresults *res, int nprobs, int measure, int goal, paramset_ptr *result);

// ---- drivers and the MIP schedule ----

struct tunecall {
  int measure = 1;
  int goal = 0;
  double t0 = 0, tilim = 1e75, tunetilim = 10000;
};

// MIP rule tests from the default summary S (per-test limit T). *schedule is
// set when the default run is hard (the schedule builds the tests); *stop
// when a set of MIQCPs is root-LP bound (tuning ends without a report).
int tune_mip_rule_tests(vntenv *env, tunetestlist *list, const tunesummary &S, double T, bool miqcp, bool *schedule,
                        bool *stop);
// LP state after the method runs: 1 primal, 2 dual, -1 another method won,
// 0 when the two simplex tests lack records.
int tune_lp_state(const tuneresults *res, int nmethods);

int tune_node_alg_family(vntenv *env, const paramset *fixed, paramset *set, int level);
int tune_cut_family(vntenv *env, const paramset *fixed, paramset *set, int level);
int tune_heur_family(vntenv *env, const paramset *fixed, paramset *set, int level);
int tune_probe_family(vntenv *env, const paramset *fixed, paramset *set, int level);
int tune_varsel_family(vntenv *env, const paramset *fixed, paramset *set, int level);
// Level range of dimension d (0 cut, 1 heuristic, 2 probing, 3 variable
// selection) for the default summary S.
void tune_dimension_levels(const tunesummary &S, int d, int *lo, int *hi);

double tune_score(const tunesummary &s, double T, double G);
int tune_next_combination(const int keep[4], int digits[4]);

// Runs the short tests of the schedule (own list and store) and appends up
// to three long tests to mainlist.
int tune_mip_schedule(vntenv *env, const tuneprobset *set, tunetestlist *mainlist, const tunecall &c,
                      const tuneresults *mainres, const tunesummary &S, double *progress, int *tunestat);
int tune_mip_main(vntenv *env, const tuneprobset *set, const paramset *base, const paramset *fixed, const tunecall &c,
                  paramset_ptr *result, int *tunestat);
int tune_lp_main(vntenv *env, const tuneprobset *set, const paramset *base, const paramset *fixed, const tunecall &c,
                 paramset_ptr *result, int *tunestat);

// The whole tuning of a set (the body of both entry points): parameters
// saved, callbacks cleared, the set tuned by its kind, parameters restored.
// Reports its status once.
int tune_driver(vntenv *env, tuneprobset *set, const paramset *fixed, paramset_ptr *result, int *tunestat);
