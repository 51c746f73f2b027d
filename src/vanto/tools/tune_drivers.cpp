// The tuning drivers: the order of the batches for LP and MIP problem sets,
// the tests built between them, and the schedule of short tests over the
// setting families for hard MIPs.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/param.h"
#include "tools/tune.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

// Lower is better. The parts differ in weight, so unfinished runs and time normally outweigh gain
// and gap, and the node term (at most 0.01) only splits near ties. With unfinished 1, finishedtime
// 0, totalgain 4, gap 0.1, G 0.2 and 100 nodes the score is 100 + 2 + 0.5 + 0.005 = 102.505. A
// test whose gap reaches G gets 1.5, and so does every test when G is 0, which also avoids
// dividing by zero.
double tune_score(const tunesummary &s, double T, double G) {
  return 100.0 * (s.unfinished + s.finishedtime / T) + 10.0 / (1.0 + s.totalgain) + (G > s.gap ? s.gap / G : 1.5) +
         1.0 / (100.0 + s.nodes);
}

// Steps a counter with digit 0 fastest, but carries on into the next digits until two are nonzero.
// From all zeros with keep {3,2,2,2} it gives 1100, 2100, 0011, 1011, 2011, 0111, 1111, 2111 and
// then returns 1. The caller must start from zeros and pass the same digits back each time.
int tune_next_combination(const int keep[4], int digits[4]) {
  int n = 0;
  for (int i = 0; i < 4; ++i) n += digits[i] != 0;
  for (int i = 0; i < 4; ++i) {
    // A dimension with keep 1 has no level to offer, so its digit stays 0.
    if (keep[i] <= 1) continue;
    if (digits[i] >= keep[i] - 1) {
      digits[i] = 0;
      --n;
    } else {
      ++digits[i];
      ++n;
      if (n >= 2) return 0;
    }
  }
  return 1;
}

// Both ends are inclusive. For d = 0, cutgain 1 gives 3 to 9 with treegain 0.1, but 2 to 7 with
// treegain 0, because the first branch needs a treegain above 0.001.
void tune_dimension_levels(const tunesummary &S, int d, int *lo, int *hi) {
  switch (d) {
    case 0:
      if (S.treegain > 0.001 && S.cutgain > 5.0 * S.treegain)
        *lo = 3, *hi = 9;
      else if (S.treegain < S.cutgain)
        *lo = 2, *hi = 7;
      else
        *lo = 1, *hi = 6;
      return;
    case 1:
      // The absolute test comes first, so few incumbents win over any ratio. With 1000 nodes, 5
      // incumbents give 1 to 3, 600 give 3 to 6 and 200 give 2 to 3.
      if (S.incumbents < 10)
        *lo = 1, *hi = 3;
      else if (S.incumbents > 0.5 * S.nodes)
        *lo = 3, *hi = 6;
      else if (S.incumbents > 0.1 * S.nodes)
        *lo = 2, *hi = 3;
      else
        tune_dimension_levels(S, 0, lo, hi);  // the range of the cut dimension stays
      return;
    case 2: *lo = 1, *hi = 4; return;
    default:
      if (S.treegain > 0.01 && S.treegain > 3.0 * S.cutgain)
        *lo = 1, *hi = 2;
      else
        *lo = 1, *hi = 1;
      return;
  }
}

namespace {

using familyfn = int (*)(vntenv *, const paramset *, paramset *, int);
// These three tables are indexed by the dimension number of tune_dimension_levels and must keep
// its order.
constexpr familyfn kFamilies[4] = {tune_cut_family, tune_heur_family, tune_probe_family, tune_varsel_family};
constexpr int kModes[4] = {28, 24, 20, 18};
// Caps on keep, where digit 0 (family left out) counts too: 3 allows levels 1 and 2 in the
// combinations, 2 only level 1.
constexpr int kMaxKeep[4] = {3, 2, 2, 2};

std::string numbered(const char *stem, int n) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%d", stem, n);
  return buf;
}

// Covers from up to but not including to, and gives 0 for an empty range.
double largest_gap(const std::vector<tunesummary> &s, int from, int to) {
  double g = 0.0;
  for (int i = from; i < to; ++i) g = std::max(g, s[size_t(i)].gap);
  return g;
}

}  // namespace

int tune_mip_schedule(vntenv *env, const tuneprobset *set, tunetestlist *mainlist, const tunecall &c,
                      const tuneresults *mainres, const tunesummary &S, double *progress, int *tunestat) {
  const int P = tune_probset_count(set);
  // Short runs get a tenth of the per-run limit, or a tenth of the default run's figure if that is
  // smaller. With a limit of 10000 and Dm 200, Ts is 20, and for three problems T is 120.
  double Ts = c.tunetilim / 10.0;
  const double Dm = tune_best_measure(mainres, 1, P, c.measure);
  if (Dm < 10.0 * Ts) Ts = Dm / 10.0;
  const double T = 2.0 * P * Ts;
  const bool miqcp = tune_probset_all_miqcp(set);
  const paramset *fixed = mainlist->fixed.get();

  tunetestlist list;
  int st = 0;
  if ((st = tune_testlist_set_base(&list, mainlist->base.get())) || (st = tune_testlist_set_fixed(&list, fixed)))
    return st;
  paramset_ptr scratch = tune_make_set(&st);
  if (st) return st;
  std::unique_ptr<tuneresults> res;
  std::vector<tunesummary> sum;
  // Growing the vector keeps the earlier summaries, so only tests from the given index on are
  // computed.
  auto summarize_to = [&](int from) {
    sum.resize(size_t(list.count()));
    for (int i = from; i < list.count(); ++i) tune_summarize(res.get(), i, &sum[size_t(i)]);
  };
  auto batch = [&](int start, int mode) {
    tunebatch b{0, c.measure, c.t0, c.tilim, Ts, start, mode};
    return tune_run_tests(env, set, &list, b, progress, &res, tunestat);
  };

  // The empty set stands for the defaults under the short limit. It must stay at index 0, since
  // the final choice starts at index 1.
  if ((st = tune_testlist_add(&list, nullptr, "short1"))) return st;
  int state = 0;
  bool short2 = false;
  const double D = S.columns + S.rows;
  // The bound grows with model size and nodes: D 2500 and 100 nodes give 5000 + 50 * 80 = 9000
  // iterations.
  if (S.iterations > 2.0 * D + 0.5 * S.nodes * (std::sqrt(D) + 30.0) && !miqcp) {
    const int kind = S.columns > 50.0 * S.rows ? 2 : 1;
    param_set_clear(scratch.get());
    if ((st = tune_node_alg_family(env, fixed, scratch.get(), kind))) return st;
    state = kind;
    if (param_set_size(scratch.get()) > 0) {
      if ((st = tune_testlist_add(&list, scratch.get(), "short2"))) return st;
      short2 = true;
    }
  }
  // Batch A: the starting tests.
  if ((st = batch(0, 35)) || *tunestat) return st;
  summarize_to(0);
  double G = largest_gap(sum, 0, list.count());
  // This points at the set owned by the list's unique_ptr, so it stays valid when later additions
  // make the vector reallocate.
  const paramset *base = list.sets[0].get();
  // The alternative must score more than 5% lower: against 200, 189 wins and 191 does not.
  // Otherwise state returns to 0 and the combinations leave the node algorithm alone.
  if (short2 && tune_score(sum[1], T, G) < 0.95 * tune_score(sum[0], T, G))
    base = list.sets[1].get();
  else
    state = 0;

  // One dimension at a time, each on top of the best set so far.
  int keep[4] = {1, 1, 1, 1};
  for (int d = 0; d < 4; ++d) {
    int lo = 0, hi = -1;
    tune_dimension_levels(S, d, &lo, &hi);
    const int first = list.count();
    for (int level = lo; level <= hi; ++level) {
      param_set_clear(scratch.get());
      if ((st = param_set_merge(scratch.get(), base))) return st;
      if ((st = kFamilies[d](env, fixed, scratch.get(), level))) return st;
      // A set can stay empty when the fixed set already holds the family's parameters; running it
      // would only repeat the defaults.
      if (param_set_size(scratch.get()) > 0) {
        const std::string name = numbered("short_test", list.count() + 1);
        if ((st = tune_testlist_add(&list, scratch.get(), name.c_str()))) return st;
      }
    }
    const int ncand = list.count() - first;
    if (ncand == 0) continue;
    if ((st = batch(first, kModes[d])) || *tunestat) return st;
    summarize_to(first);
    // G comes from this batch alone, so these scores rank its candidates against each other and
    // not against earlier batches.
    G = largest_gap(sum, first, list.count());
    // The extra one is for digit 0. For cuts, one candidate gives keep 2 and six give 3.
    keep[d] = std::min(kMaxKeep[d], ncand + 1);
    int bestc = -1;
    double bests = 1e75;
    for (int i = first; i < list.count(); ++i) {
      const double s = tune_score(sum[size_t(i)], T, G);
      if (s < bests) bests = s, bestc = i;
    }
    if (bestc >= 0) base = list.sets[size_t(bestc)].get();
  }

  // Combinations of the family levels (without the base).
  int digits[4] = {0, 0, 0, 0};
  const int firstcombo = list.count();
  while (tune_next_combination(keep, digits) == 0) {
    param_set_clear(scratch.get());
    if (state && (st = tune_node_alg_family(env, fixed, scratch.get(), state))) return st;
    // The digit itself is passed as the family level, not the level that won its dimension's
    // batch.
    for (int d = 0; d < 4; ++d)
      if (digits[d] && (st = kFamilies[d](env, fixed, scratch.get(), digits[d]))) return st;
    if (param_set_size(scratch.get()) > 0) {
      const std::string name = numbered("short_test", list.count() + 1);
      if ((st = tune_testlist_add(&list, scratch.get(), name.c_str()))) return st;
    }
  }
  if (list.count() > firstcombo && ((st = batch(firstcombo, 0)) || *tunestat)) return st;

  // The long tests: up to three of the best short tests.
  summarize_to(firstcombo);
  // G is taken again over all short tests, so scores from different batches become comparable.
  G = largest_gap(sum, 0, list.count());
  std::vector<double> score(size_t(list.count()));
  for (int i = 0; i < list.count(); ++i) score[size_t(i)] = tune_score(sum[size_t(i)], T, G);
  for (int k = 1; k <= 3; ++k) {
    int pick = -1;
    double low = 1e75;
    for (int i = 1; i < list.count(); ++i)
      if (score[size_t(i)] < low) low = score[size_t(i)], pick = i;
    if (pick < 0) break;
    const std::string name = numbered("long_test", k);
    if ((st = tune_testlist_add(mainlist, list.sets[size_t(pick)].get(), name.c_str()))) return st;
    // The search uses a strict comparison with 1e75, so this keeps the test from being picked
    // twice.
    score[size_t(pick)] = 1e75;
    // A pick that finished all its short runs needs no further rivals, so fewer than three long
    // tests may be added.
    if (sum[size_t(pick)].unfinished == 0) break;
  }
  return 0;
}

int tune_mip_main(vntenv *env, const tuneprobset *set, const paramset *base, const paramset *fixed, const tunecall &c,
                  paramset_ptr *result, int *tunestat) {
  // Clearing first means every early return leaves the caller with no parameter set.
  result->reset();
  tunetestlist list;
  int st = 0;
  if ((st = tune_testlist_set_base(&list, base)) || (st = tune_testlist_set_fixed(&list, fixed)) ||
      (st = tune_testlist_add(&list, nullptr, "defaults")))
    return st;
  std::unique_ptr<tuneresults> res;
  double progress = 0.0;
  if ((st = tune_run_tests(env, set, &list, tunebatch{1, c.measure, c.t0, c.tilim, c.tunetilim, 0, -3}, &progress, &res,
                           tunestat)) ||
      *tunestat)
    return st;
  tunesummary S;
  tune_summarize(res.get(), 0, &S);
  bool schedule = false, stop = false;
  if ((st = tune_mip_rule_tests(env, &list, S, c.tunetilim, tune_probset_all_miqcp(set), &schedule, &stop))) return st;
  if (stop) return 0;
  if (schedule && (st = tune_mip_schedule(env, set, &list, c, res.get(), S, &progress, tunestat))) return st;
  // Starts at test 1 because the defaults already have their records in res. If the schedule was
  // stopped, this batch is skipped and the report uses what is stored.
  if (*tunestat == 0 && list.count() > 1 &&
      (st = tune_run_tests(env, set, &list, tunebatch{0, c.measure, c.t0, c.tilim, c.tunetilim, 1, -1}, &progress, &res,
                           tunestat)))
    return st;
  return tune_report(env, res.get(), tune_probset_count(set), c.measure, c.goal, result);
}

int tune_lp_main(vntenv *env, const tuneprobset *set, const paramset *base, const paramset *fixed, const tunecall &c,
                 paramset_ptr *result, int *tunestat) {
  result->reset();
  tunetestlist list;
  int fixedmethod = -1;
  int st = tune_lp_method_tests(env, set, base, fixed, &fixedmethod, &list);
  if (st) return st;
  std::unique_ptr<tuneresults> res;
  double progress = 0.0;
  if ((st = tune_run_tests(env, set, &list, tunebatch{1, c.measure, c.t0, c.tilim, c.tunetilim, 0, -2}, &progress, &res,
                           tunestat)))
    return st;
  // A method fixed by the user serves directly as the state, and k stays 0; otherwise k is the
  // number of method tests, so the pricing batch starts right after them.
  int state = fixedmethod;
  int k = 0;
  if (fixedmethod == -1) {
    k = list.count();
    state = tune_lp_state(res.get(), k);
    if (state == 0) return 0;  // the simplex tests have no records: no report
  }
  // Pricing tests apply only to the simplex methods. After a stop they are skipped, but the report
  // still runs on the records so far.
  if (*tunestat == 0 && (state == 1 || state == 2)) {
    int added = 0;
    if ((st = tune_lp_pricing_tests(env, &list, state, &added))) return st;
    if (added > 0 && (st = tune_run_tests(env, set, &list, tunebatch{0, c.measure, c.t0, c.tilim, c.tunetilim, k, -1},
                                          &progress, &res, tunestat)))
      return st;
  }
  return tune_report(env, res.get(), tune_probset_count(set), c.measure, c.goal, result);
}
