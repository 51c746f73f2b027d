// The tuning report: the choice of the best test from the records of a
// tuning call, the default and best lines, and the best test's parameters.
#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "tools/tune.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// Index ranges for the choice loops, after the record table has been cut back to real tests and
// problems.
struct dims {
  int tests;
  int probs;
};

dims dims_of(const tuneresults *res, int nprobs) {
  // store() can leave spare slots in the table, so the slot count may exceed the number of tests.
  // Taking the smaller count keeps a chosen index usable in the test list.
  const int nt = res->tests ? std::min(res->test_slots(), res->tests->count()) : res->test_slots();
  return {nt, std::min(res->prob_slots(), nprobs)};
}

// The value of a record under goal g (smaller is better); ref is the best
// value of the record's problem.
double goal_value(const tuneresult &r, int g, double ref) {
  switch (g) {
    case 2: return r.gap;
    // An objective of 1e74 or more means the run found no solution, so it gets the worst value.
    // With ref 100, an objective of 110 gives 0.1; the 1e-10 keeps the division defined when ref
    // is 0.
    case 3: return r.objective >= 1e74 ? 1e75 : (r.objective - ref) / (std::fabs(ref) + 1e-10);
    case 4: return r.bound <= -1e74 ? 1e75 : (ref - r.bound) / (std::fabs(ref) + 1e-10);
    default: return 1e75;
  }
}

// Best value of problem p under goal g over the tests: the smallest
// objective, the largest bound, the smallest gap.
double goal_reference(const tuneresults *res, dims d, int p, int g) {
  // Starts from the worst value for the goal, so a recorded value can replace it; goal 4 alone
  // looks for a maximum.
  double ref = g == 4 ? -1e75 : 1e75;
  for (int t = 0; t < d.tests; ++t) {
    const tuneresult *r = res->at(t, p);
    if (!r) continue;
    if (g == 2) ref = std::min(ref, r->gap);
    if (g == 3) ref = std::min(ref, r->objective);
    if (g == 4) ref = std::max(ref, r->bound);
  }
  return ref;
}

}  // namespace

// Ranks the tests by the mean of goal_value() over their recorded problems. *best stays -1 when no
// mean is below 1e75.
int tune_choose_average(const tuneresults *res, int nprobs, int goal, int *best) {
  *best = -1;
  const dims d = dims_of(res, nprobs);
  std::vector<double> sum(size_t(d.tests), 0.0);
  std::vector<int> cnt(size_t(d.tests), 0);
  for (int p = 0; p < d.probs; ++p) {
    const double ref = goal_reference(res, d, p, goal);
    for (int t = 0; t < d.tests; ++t)
      if (const tuneresult *r = res->at(t, p)) {
        sum[size_t(t)] += goal_value(*r, goal, ref);
        cnt[size_t(t)]++;
      }
  }
  double bestv = 1e75;
  for (int t = 0; t < d.tests; ++t) {
    if (!cnt[size_t(t)]) continue;
    const double v = sum[size_t(t)] / cnt[size_t(t)];
    // The strict comparison gives a tie to the test with the lower index.
    if (v < bestv) {
      bestv = v;
      *best = t;
    }
  }
  return 0;
}

// Ranks the tests by their value on their worst problem. *best stays -1 unless some test beats
// test 0 by more than 0.5%, so test 0 itself is not returned.
int tune_choose_worst(const tuneresults *res, int nprobs, int goal, int *best) {
  *best = -1;
  const dims d = dims_of(res, nprobs);
  std::vector<double> worst(size_t(d.tests), -1e75);
  std::vector<int> cnt(size_t(d.tests), 0);
  for (int p = 0; p < d.probs; ++p) {
    const double ref = goal_reference(res, d, p, goal);
    for (int t = 0; t < d.tests; ++t)
      if (const tuneresult *r = res->at(t, p)) {
        const double v = goal == 2 ? std::max(1e-10, r->gap) : goal_value(*r, goal, ref);
        worst[size_t(t)] = std::max(worst[size_t(t)], v);
        cnt[size_t(t)]++;
      }
  }
  if (d.tests < 1) return 0;
  // Quality measures have no floor (a gap of a few percent must be able to
  // win); only the time measure below ignores very short runs.
  double threshold = worst[0] / 1.005;
  for (int t = 0; t < d.tests; ++t)
    if (cnt[size_t(t)] && worst[size_t(t)] < threshold) {
      *best = t;
      // The 0.5% margin applies against test 0; after a first winner, a later test need only be
      // smaller.
      threshold = worst[size_t(t)];
    }
  return 0;
}

// Picks a test by time, or passes the choice to the two functions above when goal is 2 or more. A
// single record solved by primal, dual or barrier sets goal to 0 for the whole choice.
int tune_choose(const tuneresults *res, int nprobs, int measure, int goal, int *best) {
  *best = -1;
  const dims d = dims_of(res, nprobs);
  for (int t = 0; t < d.tests; ++t)
    for (int p = 0; p < d.probs; ++p)
      if (const tuneresult *r = res->at(t, p))
        if (r->method == VNT_ALG_PRIMAL || r->method == VNT_ALG_DUAL || r->method == VNT_ALG_BARRIER) goal = 0;
  if (measure == VNT_TUNE_AVERAGE) {
    if (goal >= 2) return tune_choose_average(res, nprobs, goal, best);
    std::vector<double> prod(size_t(d.tests), 1.0);
    std::vector<int> cnt(size_t(d.tests), 0);
    int limited = 0, total = 0;
    for (int p = 0; p < d.probs; ++p) {
      const tuneresult *r0 = res->at(0, p);
      if (!r0) continue;
      // Times below 0.05 sec. count as 0.05, so timer noise on tiny runs does not produce huge
      // ratios.
      const double base = std::max(0.05, r0->time);
      for (int t = 0; t < d.tests; ++t)
        if (const tuneresult *r = res->at(t, p)) {
          // The factor is the speedup over test 0: 10 sec. against 5 gives 2. An unfinished run
          // counts as ten times slower, whatever its time.
          prod[size_t(t)] *= tune_status_finished(r->status) ? base / std::max(0.05, r->time) : 0.1;
          cnt[size_t(t)]++;
          total++;
          if (tune_status_timelimit(r->status)) limited++;
        }
    }
    // When every counted run hit its time limit, times tell nothing apart, so goal 0 falls back to
    // comparing gaps.
    if (limited == total && total > 0 && goal == 0) return tune_choose_average(res, nprobs, 2, best);
    double bestg = 0.0;
    for (int t = 0; t < d.tests; ++t) {
      if (!cnt[size_t(t)]) continue;
      // The geometric mean of the speedups: factors 2 and 0.5 give 1, so a gain and an equal loss
      // cancel.
      const double g = std::exp(std::log(prod[size_t(t)]) / cnt[size_t(t)]);
      if (g > 1.005 * bestg) {
        bestg = g;
        *best = t;
      }
    }
    return 0;
  }
  if (measure == VNT_TUNE_MINMAX) {
    if (goal >= 2) return tune_choose_worst(res, nprobs, goal, best);
    std::vector<double> worst(size_t(d.tests), -1e75);
    std::vector<int> unfinished(size_t(d.tests), 0), cnt(size_t(d.tests), 0);
    int limited = 0, total = 0;
    for (int t = 0; t < d.tests; ++t)
      for (int p = 0; p < d.probs; ++p)
        if (const tuneresult *r = res->at(t, p)) {
          const bool fin = tune_status_finished(r->status);
          // One unfinished problem makes the test's worst time 1e75, which marks it as incomplete.
          worst[size_t(t)] = std::max(worst[size_t(t)], fin ? std::max(0.05, r->time) : 1e75);
          if (!fin) unfinished[size_t(t)]++;
          if (tune_status_timelimit(r->status)) limited++;
          cnt[size_t(t)]++;
          total++;
        }
    if (limited == total && total > 0 && goal == 0) return tune_choose_worst(res, nprobs, 2, best);
    if (d.tests < 1) return 0;
    double threshold = worst[0] / 1.005;
    for (int t = 0; t < d.tests; ++t)
      if (cnt[size_t(t)] && worst[size_t(t)] < threshold && worst[size_t(t)] > 0.1) {
        *best = t;
        threshold = worst[size_t(t)];
      }
    // Reached when test 0 is incomplete and no test passed the loop above. The fewest unfinished
    // runs then decide, with ties going to the lower index.
    if (threshold > 1e74) {
      int fewest = -1;
      for (int t = 0; t < d.tests; ++t)
        if (cnt[size_t(t)] && (fewest < 0 || unfinished[size_t(t)] < unfinished[size_t(fewest)])) fewest = t;
      *best = fewest;
    }
    return 0;
  }
  return 0;
}

namespace {

// n x the mean time of the valid records of test t (1e75 without records).
double total_time(const tuneresults *res, int t, int n) {
  double sum = 0;
  int c = 0;
  for (int p = 0; p < res->prob_slots(); ++p)
    if (const tuneresult *r = res->at(t, p)) {
      sum += r->time;
      ++c;
    }
  // With n = 3 and two records of 4 and 6 sec., the result is 15, which makes tests with different
  // record counts comparable.
  return c ? n * sum / c : 1e75;
}

}  // namespace

// Returns 0 with an empty *result when there are no records or no test was chosen; otherwise the
// caller receives its own copy of the best set.
int tune_report(vntenv *env, const tuneresults *res, int nprobs, int measure, int goal, paramset_ptr *result) {
  result->reset();
  if (!res) return 0;
  int best = -1;
  if (int st = tune_choose(res, nprobs, measure, goal, &best)) return st;
  if (best < 0) return 0;
  if (!res->tests || best >= res->tests->count()) return VNTERR_BAD_ARGUMENT;
  int st = 0;
  // Copied before anything is printed, so a failed copy prints no report and leaves *result empty.
  paramset_ptr copy(param_set_copy(res->tests->sets[size_t(best)].get(), &st));
  if (st) return st;
  if (param_get_intval(env, VNT_PARAM_TUNINGDISPLAY)) {
    tunesummary D, B;
    tune_summarize(res, 0, &D);
    tune_summarize(res, best, &B);
    msg_print(env->resch, "\n");
    const double dt = total_time(res, 0, nprobs), bt = total_time(res, best, nprobs);
    // With unfinished runs the recorded times are only lower limits on the solution time, hence
    // the ">=".
    if (D.count < 1 || D.unfinished != 0)
      msg_print(env->resch, "Default test: Time >= %7.2f sec.\n", dt);
    else
      msg_print(env->resch, "Default test: Time = %7.2f sec.\n", dt);
    if (B.unfinished == 0)
      msg_print(env->resch, "Best test: '%s'  Time = %7.2f sec.\n\n", res->tests->names[size_t(best)].c_str(), bt);
    else
      msg_print(env->resch, "Best test: '%s'  Time >= %7.2f sec.\n\n", res->tests->names[size_t(best)].c_str(), bt);
  }
  *result = std::move(copy);
  return 0;
}
