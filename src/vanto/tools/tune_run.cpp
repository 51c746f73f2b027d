// Test runs of the tuning tool: every test of a batch on every problem of
// the set, each run capped by the per-run limit, the remaining overall time
// and the best measure so far; the records of the runs and their summaries.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "mip/mip_data.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_start.h"
#include "mip/mip_state.h"
#include "mip/mip_stats.h"
#include "problem/prob.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "tools/tune.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

// ---- statuses ----

bool tune_status_finished(int s) {
  // Infeasible and unbounded count as finished because they settle the problem as an optimum does.
  // Limits and aborts fall to the default, and the choice of the best test then penalises the run.
  switch (s) {
    case VNT_STAT_OPTIMAL:
    case VNT_STAT_UNBOUNDED:
    case VNT_STAT_INFEASIBLE:
    case VNT_STAT_INForUNBD:
    case VNT_STAT_OPTIMAL_INFEAS:
    case VNTMIP_OPTIMAL:
    case VNTMIP_OPTIMAL_TOL:
    case VNTMIP_INFEASIBLE:
    case VNTMIP_OPTIMAL_INFEAS:
    case VNTMIP_UNBOUNDED:
    case VNTMIP_INForUNBD: return true;
    default: return false;
  }
}
bool tune_status_timelimit(int s) {
  return s == VNT_STAT_ABORT_TIME_LIM || s == VNTMIP_TIME_LIM_FEAS || s == VNTMIP_TIME_LIM_INFEAS;
}
bool tune_status_ticklimit(int s) {
  return s == VNT_STAT_ABORT_DETTIME_LIM || s == VNTMIP_DETTIME_LIM_FEAS || s == VNTMIP_DETTIME_LIM_INFEAS;
}
bool tune_status_userabort(int s) {
  return s == VNT_STAT_ABORT_USER || s == VNTMIP_ABORT_FEAS || s == VNTMIP_ABORT_INFEAS;
}

// ---- the store ----

const tuneresult *tuneresults::at(int test, int prob) const {
  // Indices outside the table and slots without a record both give null, so callers can loop over
  // wide ranges. The pointer refers into recs and must not be kept across a store() that enlarges
  // the table.
  if (test < 0 || prob < 0 || test >= test_slots() || prob >= prob_slots()) return nullptr;
  const tuneresult &r = recs[size_t(test)][size_t(prob)];
  return r.valid ? &r : nullptr;
}

// Writes a record, enlarging the table where needed. Doubling keeps repeated appends cheap: test 3
// in a table of 3 rows makes 6 rows.
void tuneresults::store(int test, int prob, const tuneresult &r) {
  if (test >= test_slots()) {
    const size_t p = size_t(prob_slots());
    // New rows get the current problem width, so the rows stay equally long before the widening
    // below.
    recs.resize(std::max(size_t(test) + 1, 2 * recs.size()), std::vector<tuneresult>(p));
  }
  if (prob >= prob_slots()) {
    const size_t p = std::max(size_t(prob) + 1, 2 * size_t(prob_slots()));
    for (auto &v : recs) v.resize(p);
  }
  recs[size_t(test)][size_t(prob)] = r;
  // Set here because the caller's record need not carry the flag; without it at() would hide the
  // entry.
  recs[size_t(test)][size_t(prob)].valid = 1;
}

// Adds up the records of one test and then turns the sums into means. count stays a plain count,
// while unfinished becomes a fraction: 1 of 4 runs gives 0.25.
void tune_summarize(const tuneresults *res, int test, tunesummary *o) {
  *o = tunesummary{};
  if (!res || test < 0 || test >= res->test_slots()) return;
  for (int p = 0; p < res->prob_slots(); ++p) {
    const tuneresult *r = res->at(test, p);
    if (!r) continue;
    o->count++;
    if (tune_status_finished(r->status))
      o->finishedtime += r->time;
    else
      o->unfinished += 1;
    o->iterations += double(r->iterations);
    // mip_figures() sets extraruns from the restart count. A record where it is negative adds only
    // its status, time and iterations.
    if (r->extraruns >= 0) {
      o->gap += r->gap;
      o->roottime += r->roottime;
      o->rootlptime += r->rootlptime;
      o->cutiterations += double(r->cutiterations);
      o->rootlpiterations += double(r->rootlpiterations);
      o->extraruns += r->extraruns;
      o->nodes += double(r->nodes);
      o->nodesleft += double(r->nodesleft);
      o->incumbents += double(r->incumbents);
      o->rootpasses += double(r->rootpasses);
      o->columns += r->columns;
      o->rows += r->rows;
      // The gains are relative to the root LP bound, with 1 added so that a bound of 0 can be
      // divided by. Bounds 99 at the root, 104 after cuts and 109 at the end give gains 0.05, 0.05
      // and 0.10.
      const double d = std::fabs(r->rootlpbound) + 1.0;
      o->cutgain += (r->cutbound - r->rootlpbound) / d;
      o->treegain += (r->bound - r->cutbound) / d;
      o->totalgain += (r->bound - r->rootlpbound) / d;
    }
  }
  if (o->count > 0) {
    const double c = o->count;
    for (double *x : {&o->unfinished, &o->gap, &o->cutgain, &o->treegain, &o->totalgain, &o->finishedtime, &o->roottime,
                      &o->rootlptime, &o->iterations, &o->cutiterations, &o->rootlpiterations, &o->extraruns, &o->nodes,
                      &o->nodesleft, &o->incumbents, &o->rootpasses, &o->columns, &o->rows})
      *x /= c;
  }
}

// Best total or worst-case time among the first k tests, counting only tests that finished on all
// problems. Times 3 and 5 measure 5 under VNT_TUNE_MINMAX and 8 otherwise. The result is 1e75 when
// no test qualifies.
double tune_best_measure(const tuneresults *res, int k, int nprobs, int measure) {
  double best = 1e75;
  if (!res) return best;
  for (int t = 0; t < k; ++t) {
    double m = 0.0;
    bool all = true;
    for (int p = 0; p < nprobs && all; ++p) {
      const tuneresult *r = res->at(t, p);
      if (!r || !tune_status_finished(r->status)) {
        all = false;
        break;
      }
      m = measure == VNT_TUNE_MINMAX ? std::max(m, r->time) : m + r->time;
    }
    if (all && nprobs > 0) best = std::min(best, m);
  }
  return best;
}

// Estimates the time still needed by tests start to end - 1. A test that has used up best adds
// nothing, as tune_run_limit() would skip it. With best 20 and 12 already used, the average
// measure adds 8.8 and the other adds 22.
double tune_remaining_estimate(int measure, int start, int end, const std::vector<double> &acc, double best) {
  double r = 0.0;
  for (int i = start; i < end && size_t(i) < acc.size(); ++i) {
    const double left = best - acc[size_t(i)];
    if (measure == VNT_TUNE_AVERAGE) {
      if (left > 0) r += 1.1 * left;
    } else if (left > 0) {
      r += 1.1 * best;
    }
  }
  return r;
}

// Sets the time cap of one run so that a test already losing to the best does not use up the
// tuning time. The 10% slack lets a run that is nearly as good still finish. When *skip is set,
// the run should not start and the returned limit has no use.
double tune_run_limit(int nprobs, int measure, double tunetilim, double remaining, double best, double best0,
                      double acc, bool *skip) {
  *skip = false;
  double limit = std::min(tunetilim, remaining);
  if (nprobs == 1) {
    if (best > 0.1) limit = std::min(limit, 1.1 * best);
  } else if (measure == VNT_TUNE_AVERAGE) {
    // Under the average measure the total counts, so a test may spend what the best total leaves
    // over: best0 20 and acc 15 leave 5, for a cap of 5.5 sec.
    const double budget = best0 - acc;
    if (budget <= 0) {
      *skip = true;
      return limit;
    }
    if (budget > 0.1) limit = std::min(limit, 1.1 * budget);
  } else {
    // Here the longest single run counts, so one earlier run as long as best0 already rules the
    // test out.
    if (acc >= best0) {
      *skip = true;
      return limit;
    }
    if (best0 > 0.1) limit = std::min(limit, 1.1 * best0);
  }
  return limit;
}

// Progress in percent as elapsed time over elapsed plus estimated remaining time R: 30 sec. done
// and 90 expected give about 25. R is a rough forecast that can grow between calls, so the caller
// keeps the maximum.
double tune_progress_value(const tuneprogressin &in) {
  if (in.mode == -3) return 0.0;
  const double E = in.elapsed;
  // The overall time left, which caps both estimates of R below.
  const double L = std::max(0.0, in.tilim - E);
  const int P = in.nprobs, N = in.ntests, f = in.test;
  static const std::vector<double> none;
  const std::vector<double> &acc = in.acc ? *in.acc : none;
  double R;
  if (in.mode == -2 || in.mode == -1) {
    // Without a best time, the forecast assumes that each outstanding run uses its full limit.
    // Mode -2 adds three more runs per problem.
    R = (in.a1 - f) * in.tunetilim;
    if (in.mode == -2) R += 3.0 * P * in.tunetilim;
    R = std::min(R, L);
    // Once a best time is known, runs are cut off near it, so the forecast based on it may replace
    // the larger one.
    if (in.havebest) {
      double Q;
      if (P == 1) {
        Q = 1.1 * in.best * (N - f);
        if (in.mode == -2) Q += 3.0 * in.best;
      } else {
        Q = tune_remaining_estimate(in.measure, in.start, N, acc, in.best0);
        if (in.mode == -2) Q += in.measure == VNT_TUNE_AVERAGE ? 3.0 * in.best0 : 3.0 * P * in.best0;
      }
      R = std::min(R, Q);
    }
  } else {
    if (!in.havebest)
      R = (in.a2 - f) * in.tunetilim;
    else if (P == 1)
      R = 1.1 * in.best * (in.mode + 1 + N - f);
    else
      R = tune_remaining_estimate(in.measure, in.start, N, acc, in.best0) + (in.mode + 1) * in.best0;
    R = std::min(R, L);
  }
  // The 0.0001 avoids 0 / 0 when no time has passed and none is expected.
  return 100.0 * (E + 0.0001) / (E + 0.0001 + R);
}

namespace {

// What the tuning callback can ask: progress (18) and the end time (19).
struct tunecbdata {
  double progress;
  double endtime;
};

// Answers the queries made from inside the tuning callback. cbdata points at a tunecbdata on the
// stack of tune_run_tests(), so it is valid only during that callback.
int tune_cb_value(const cbinfo_source *src, int, int which, cbinfo_value *out) {
  const auto *d = static_cast<const tunecbdata *>(src->cbdata);
  if (which == VNT_CALLBACK_INFO_TUNING_PROGRESS) {
    out->x = d->progress;
    return 0;
  }
  if (which == VNT_CALLBACK_INFO_ENDTIME) {
    out->x = d->endtime;
    return 0;
  }
  return VNTERR_BAD_ARGUMENT;
}

// A problem of the set for the runs: the one in memory, or the file read
// again (owned, freed after the problem's tests).
struct runproblem {
  vntenv *env;
  vntlp *lp = nullptr;
  bool owned = false;
  // Runs at the end of each pass of the problem loop, early exits included, so no path has to call
  // release() itself.
  ~runproblem() { release(); }
  void release() {
    if (!lp) return;
    // A problem in memory goes back to its holder unscaled and without the solution of the last
    // test; only one read from a file is freed.
    prob_unscale(env, lp);
    prob_invalidate(env, lp, CHANGE_REPLACED);
    if (lp->mip) mipstart_free(&lp->mip->starts, env_clock(env));
    if (owned) prob_free(env, &lp);
    lp = nullptr;
  }
};

// Files are read here because tune_probset_add_file() frees its problem after measuring it. On an
// error, whatever was loaded stays in rp and is released with it.
int load_problem(vntenv *env, const tuneprobentry &e, runproblem *rp) {
  if (!e.hasfile) {
    rp->lp = e.lp;
    return 0;
  }
  char *utf8 = nullptr;
  if (util_latin1_to_utf8(e.filename.c_str(), &utf8)) return VNTERR_NO_MEMORY;
  int st = 0;
  rp->lp = prob_create_named(env, &st, utf8);
  mem_free(&utf8);
  if (st) return st;
  // Set before the read, so that a failed read still frees the new problem.
  rp->owned = true;
  int32_t keep = 1;
  param_get_int(env, PRM_MPS_SELECTED_MSGS, &keep);
  param_set_int(env, PRM_MPS_SELECTED_MSGS, 0);
  st = VNTreadcopyprob(env, rp->lp, e.filename.c_str(), e.hastype ? e.filetype.c_str() : nullptr);
  // Restored before the read's result is looked at, so a failure cannot leave the parameter at 0.
  param_set_int(env, PRM_MPS_SELECTED_MSGS, keep);
  // Negated like the read error in tune_probset_add_file(), which marks it as already reported.
  return st ? -st : 0;
}

std::string problem_name(vntenv *env, vntlp *lp) {
  char buf[512];
  int surplus = 0;
  // A missing problem, or a name that cannot be fetched into the buffer, gives a printable
  // placeholder instead of an error.
  if (!lp || VNTgetprobname(env, lp, buf, int(sizeof buf), &surplus) != 0) return "(null)";
  return buf;
}

void print_status(vntenv *env, int stat) {
  char buf[512];
  const char *text = prob_stat_string(env, stat, buf);
  if (!text) text = "";
  if (std::strlen(text) < 2) {
    msg_print(env->resch, "   %s.\n", text);
    return;
  }
  unsigned char c0 = static_cast<unsigned char>(text[0]);
  // Only ASCII is capitalised: a byte of 128 or more may be part of a longer character. The
  // unsigned type matters because toupper() is undefined for negative values other than EOF.
  if (c0 < 128) c0 = static_cast<unsigned char>(std::toupper(c0));
  msg_print(env->resch, "   %c%s.\n", c0, text + 1);
}

// The MIP figures of a finished MIP run.
void mip_figures(vntenv *env, vntlp *lp, tuneresult *r) {
  if (!prob_is_mip(lp) || !mip_has_solve_data(lp) || !lp->mipstatslist || lp->mipstatslist->count < 1) return;
  mipstatssummary s{};
  mip_stats_summary(lp->mipstatslist, &s);
  const double sense = VNTgetobjsen(env, lp) < 0 ? -1.0 : 1.0;
  const bool root = s.first != 0.0 && std::fabs(s.first) < 1e74;
  // Multiplying by sense gives the minimisation form: a root value of 120 in a maximisation is
  // stored as -120. A missing root value takes the final bound, which makes the total gain 0.
  r->rootlpbound = root ? sense * s.first : r->bound;
  r->cutbound = root && std::fabs(s.lastrootobj) < 1e74 ? sense * s.lastrootobj : r->rootlpbound;
  r->roottime = s.roottime;
  r->rootlptime = s.cuttime;
  r->cutiterations = s.lastrootits;
  r->rootlpiterations = s.firstits;
  r->extraruns = s.restarts;
  r->nodesleft = VNTgetnodeleftcnt(env, lp);
  const mipstats *last = lp->mipstatslist->recs[lp->mipstatslist->count - 1];
  r->incumbents = mip_has_incumbent(lp) ? int64_t(last ? last->incumbents : 0) : -1;
  // The first root solve is the LP itself, so 4 solves mean 3 passes.
  r->rootpasses = s.rootsolves > 0 ? s.rootsolves - 1 : 0;
  // Without root records in the run statistics the solver state of the
  // search gives the root LP bound (minimisation form), the root cut rounds
  // and the root time; the bound after the last cut round is not kept, so
  // no cut gain is claimed (the cut bound is the root LP bound).
  if (!root && lp->mip->state) {
    const mipstate *ms = lp->mip->state;
    if (std::fabs(ms->rootobj) < 1e74) r->rootlpbound = r->cutbound = ms->rootobj;
    r->rootpasses = ms->rootcutrounds;
    if (r->roottime == 0.0) r->roottime = ms->runrec.roottime;
  }
  r->columns = s.ncols ? s.ncols : lp->lpdata->ncols;
  // Tests ncols, not nrows, so that both sizes come from the same source even when the recorded
  // row count is 0.
  r->rows = s.ncols ? s.nrows : lp->lpdata->nrows;
}

}  // namespace

// Runs the tests from b.start on and adds their records to *results, which later batches reuse. A
// return of 0 can still mean an early stop, which *tunestat then explains. Pairs already recorded
// are not run again.
int tune_run_tests(vntenv *env, const tuneprobset *set, const tunetestlist *list, const tunebatch &b, double *progress,
                   std::unique_ptr<tuneresults> *results, int *tunestat) {
  *tunestat = 0;
  const int P = tune_probset_count(set), N = list->count();
  // Time used by each test over the problems so far. With one problem it stays empty, as best
  // alone sets the caps.
  std::vector<double> acc(size_t(P > 1 ? N : 0), 0.0);
  if (!*results) {
    auto r = std::make_unique<tuneresults>();
    r->probs = set;
    // The results keep plain pointers to the set and the list, so both must outlive them;
    // tune_report() reads the test names and parameters through this one.
    r->tests = list;
    r->recs.assign(size_t(N), std::vector<tuneresult>(size_t(P)));
    *results = std::move(r);
  }
  tuneresults *res = results->get();
  double best = b.start < 1 ? 1e75 : tune_best_measure(res, b.start, P, b.measure);
  bool havebest = best < 1e74;
  // Frozen for the call, while best follows the runs. With several problems a single run's time
  // says nothing about a whole test, so the caps use this value.
  const double best0 = best;
  const double a1 = b.start + double(N - b.start) * P;
  const double a2 = a1 + double(P) * (b.mode + 30);
  int laststat = 0;
  bool lastatremaining = false;
  int st = 0;
  bool stop = false;
  // Problems form the outer loop, so a file is read once per batch and not once per test.
  for (int p = 0; p < P && !stop; ++p) {
    const tuneprobentry &e = set->entries[size_t(p)];
    runproblem rp{env};
    if ((st = load_problem(env, e, &rp))) break;
    vntlp *lp = rp.lp;
    bool headed = false;
    for (int f = b.start; f < N && !stop; ++f) {
      if (res->at(f, p)) continue;
      // The run's parameters: defaults, the fixed set, the base set, the test.
      param_reset_keep_screen(env);
      // Starting from the defaults keeps one test's settings out of the next. A later set
      // overrides an earlier one, so the test has the last word.
      if ((st = param_set_apply(env, list->fixed.get())) || (st = param_set_apply(env, list->base.get())) ||
          (st = param_set_apply(env, list->sets[size_t(f)].get()))) {
        stop = true;
        break;
      }
      const int disp = int(param_get_intval(env, VNT_PARAM_TUNINGDISPLAY));
      // The header comes before the first test of the batch that runs on the
      // problem (a batch that starts at an already recorded test would
      // otherwise list the problem's runs under the previous problem).
      if (disp && !headed) {
        headed = true;
        const std::string name = problem_name(env, lp);
        if (b.first)
          msg_print(env->resch, "\nTuning on %sproblem '%s'\n", "", name.c_str());
        else if (P > 1)
          msg_print(env->resch, "\nMore tuning on %sproblem '%s'\n", "", name.c_str());
      }
      // The run's time counts from here, so the output and the tuning callback below are included
      // in it.
      const double now = util_time(env);
      const double remaining = b.t0 + b.tilim - now;
      if (remaining < 0) {
        *tunestat = VNT_TUNE_TILIM;
        stop = true;
        break;
      }
      if (int t = env_check_ticks(env)) {
        if (t == VNT_STAT_ABORT_DETTIME_LIM)
          *tunestat = VNT_TUNE_DETTILIM;
        else
          st = t;
        stop = true;
        break;
      }
      bool skip = false;
      const double accf = P > 1 ? acc[size_t(f)] : 0.0;
      const double limit = tune_run_limit(P, b.measure, b.tunetilim, remaining, P == 1 ? best : best0, best0, accf,
                                          &skip);
      if (skip) continue;
      // Exact equality works because std::min() returns one of its arguments unchanged. The flag
      // later tells the end of the overall time from a run's own limit.
      const bool atremaining = limit == remaining;
      // Must follow the parameter sets, which could otherwise replace the cap.
      if ((st = param_set_double(env, VNT_PARAM_TILIM, limit))) {
        stop = true;
        break;
      }
      // Progress, never lowered within the call.
      tuneprogressin pin;
      pin.mode = b.mode;
      pin.nprobs = P;
      pin.ntests = N;
      pin.test = f;
      pin.start = b.start;
      pin.measure = b.measure;
      pin.elapsed = now - b.t0;
      pin.tilim = b.tilim;
      pin.tunetilim = b.tunetilim;
      pin.havebest = havebest;
      pin.best = best;
      pin.best0 = best0;
      pin.a1 = a1;
      pin.a2 = a2;
      pin.acc = &acc;
      *progress = std::max(*progress, tune_progress_value(pin));
      if (disp) {
        if (*progress >= 1) msg_print(env->resch, "\nTuning progress: %d%%\n\n", int(*progress));
        msg_print(env->resch, "Test '%s':\n", list->names[size_t(f)].c_str());
        if (disp > 1) {
          param_set_print(env, list->sets[size_t(f)].get());
          msg_print(env->resch, "\n");
        }
      }
      VNTflushchannel(env, env->resch);
      const double sense = VNTgetobjsen(env, lp) < 0 ? -1.0 : 1.0;
      // The worst values for the direction of optimisation. Multiplied by sense they become 1e75
      // and -1e75, which goal_value() recognises as no solution and no bound.
      double obj = 1e75 * sense, bound = -1e75 * sense;
      if (env->gen->tuningcb.func) {
        tunecbdata d{*progress, b.t0 + b.tilim};
        cbinfo_source src;
        src.cbdata = &d;
        src.value = tune_cb_value;
        cbinfo_scope scope(&src);
        env_lockguard g;
        env_lock(&g, env);
        const int r = reinterpret_cast<VNTCALLBACKFUNC>(env->gen->tuningcb.func)(env, &d, VNT_CALLBACK_TUNING,
                                                                                 env->gen->tuningcb.handle);
        env_unlock(&g);
        // A nonzero answer ends the tuning before the run starts, so no record is written for this
        // test.
        if (r) {
          *tunestat = VNT_TUNE_ABORT;
          stop = true;
          break;
        }
      }
      const bool ismip = prob_is_mip(lp), isqp = !ismip && prob_is_qp(lp);
      // Every run starts from the problem as loaded: the solution, basis and
      // MIP search of the previous test would otherwise be resumed.
      prob_unscale(env, lp);
      prob_invalidate(env, lp, CHANGE_REPLACED);
      // mip_figures() summarises this list, so records of the previous test would distort the
      // figures.
      mip_stats_list_free(lp);
      const int ost = ismip ? VNTmipopt(env, lp) : isqp ? VNTqpopt(env, lp) : VNTlpopt(env, lp);
      if (ost) {
        st = -ost;
        stop = true;
        break;
      }
      tuneresult r;
      int stype = 0;
      if (ismip) {
        // The solution summary of a MIP: the search and its incumbent.
        r.method = mip_has_solve_data(lp) ? VNT_ALG_MIP : VNT_ALG_NONE;
        r.primalfeas = mip_has_incumbent(lp) ? 1 : 0;
      } else {
        VNTsolninfo(env, lp, &r.method, &stype, &r.primalfeas, &r.dualfeas);
      }
      if (ismip) {
        if (r.primalfeas) VNTgetobjval(env, lp, &obj);
        if (r.method == VNT_ALG_MIP) {
          VNTgetbestobjval(env, lp, &bound);
          r.nodes = VNTgetnodecnt(env, lp);
        }
        r.iterations = VNTgetmipitcnt(env, lp);
      } else {
        if (r.primalfeas) VNTgetobjval(env, lp, &obj);
        // For a dual feasible barrier run, the dual objective replaces the primal value just
        // fetched.
        if (r.dualfeas && r.method == VNT_ALG_BARRIER) VNTgetdblquality(env, lp, &obj, VNT_DUAL_OBJ);
        if (r.method != VNT_ALG_NONE) r.iterations = std::max<int64_t>(0, prob_get_itcnt(env, lp));
      }
      const double time = util_time(env) - now;
      r.status = VNTgetstat(env, lp);
      if (tune_status_finished(r.status) && best > 0.1) {
        havebest = true;
        best = std::min(best, time);
      }
      // Unfinished runs count too, since their time is spent. Runs of 3 and 5 sec. give 8 under
      // the average measure and 5 under the other.
      if (P > 1)
        acc[size_t(f)] = b.measure == VNT_TUNE_AVERAGE ? acc[size_t(f)] + time : std::max(acc[size_t(f)], time);
      if (disp) {
        print_status(env, r.status);
        msg_print(env->resch, "   Time = %7.2f sec.", time);
        if (ismip) {
          if (r.primalfeas)
            msg_print(env->resch, "  Objective = %g   Best bound = %g \n", obj, bound);
          else
            msg_print(env->resch, "  No integer solution.  Best bound = %g \n", bound);
        } else if (!prob_simplex_soln_unconfirmed(lp)) {
          msg_print(env->resch, "  Objective = %g\n", obj);
        } else if (isqp) {
          msg_print(env->resch, "  Phase I obj = %g\n", obj);
        } else if (lp->lpdata->scalemode >= 0) {
          msg_print(env->resch, "  Scaled infeas = %g\n", obj);
        } else {
          msg_print(env->resch, "  Infeasibility = %g\n", obj);
        }
      }
      laststat = r.status;
      lastatremaining = atremaining;
      // An aborted run is not stored, because its time and bounds say nothing about the test.
      if (tune_status_userabort(r.status)) {
        *tunestat = VNT_TUNE_ABORT;
        stop = true;
        break;
      }
      // From here on objective and bound are in minimisation form, so the choice of the best test
      // needs no direction.
      r.objective = obj * sense;
      r.bound = bound * sense;
      // A maximisation with objective 100 and bound 105 becomes -100 and -105, a gap of 0.05.
      // Without an incumbent but with a finite bound the gap is about 1.
      r.gap = r.method == VNT_ALG_MIP ? (r.objective - r.bound) / (std::fabs(r.objective) + 1e-10) : 1e75;
      r.time = time;
      if (ismip) {
        r.cutbound = r.rootlpbound = 0;
        mip_figures(env, lp, &r);
      }
      res->store(f, p, r);
    }
  }
  if (st == 0 && *tunestat == 0) {
    // A run stopped by its own cap is a normal result. Only a last run capped by the remaining
    // overall time means that the tuning time is used up.
    if (tune_status_timelimit(laststat) && lastatremaining) *tunestat = VNT_TUNE_TILIM;
    if (tune_status_ticklimit(laststat)) *tunestat = VNT_TUNE_DETTILIM;
  }
  return st;
}
