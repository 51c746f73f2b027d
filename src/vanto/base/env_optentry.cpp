// The frame of the optimizer entry points and the method dispatch.
#include "base/env_optentry.h"

#include <algorithm>
#include <new>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util.h"
#include "problem/prob_predicates.h"

// One row per entry, in the order of opt_entry_id.
const opt_entry_desc opt_entries[OPT_NENTRIES] = {
    // name, outer check, team, status, events, env only, limits, direct team
    {"VNTprimopt", OPT_OUTER_QUIET, OPT_TEAM_MAX_IF_QP, OPT_STATUS_PASS, OPT_EVENTS_NONE, false, true, false},
    {"VNTdualopt", OPT_OUTER_QUIET, OPT_TEAM_MAX_IF_QP, OPT_STATUS_PASS, OPT_EVENTS_NONE, false, true, false},
    {"VNTbaropt", OPT_OUTER_QUIET, OPT_TEAM_MAX, OPT_STATUS_PASS, OPT_EVENTS_NONE, false, true, false},
    {"VNThybbaropt", OPT_OUTER_NONE, OPT_TEAM_MAX, OPT_STATUS_REPORT, OPT_EVENTS_NONE, false, true, false},
    {"VNThybnetopt", OPT_OUTER_NONE, OPT_TEAM_MAX, OPT_STATUS_REPORT, OPT_EVENTS_NONE, false, true, false},
    {"VNTmipopt", OPT_OUTER_NONE, OPT_TEAM_MAX, OPT_STATUS_REPORT, OPT_EVENTS_MIP, false, true, false},
    {"VNTNETprimopt", OPT_OUTER_NONE, OPT_TEAM_ONE, OPT_STATUS_PASS, OPT_EVENTS_OPT, true, true, false},
    {"VNTstrongbranch", OPT_OUTER_REPORTED, OPT_TEAM_COUNT, OPT_STATUS_REPORT, OPT_EVENTS_NONE, false, false, true},
    {"VNTsiftopt", OPT_OUTER_NONE, OPT_TEAM_MAX, OPT_STATUS_REPORT, OPT_EVENTS_NONE, false, true, false},
};

namespace {

// What the thread team runs: the entry again (now on its inner path) or,
// for the direct entries, the work itself.
struct opt_job {
  void *problem;
  opt_entry_id id;
  opt_work_fn work;
  void *data;
  int count;
};

// Runs the work. A driver reports its own failures; an exception that
// escapes it (out of memory) has not been reported, so it is reported here,
// once, and travels on like a driver's reported status.
int opt_call_work(vntenv *env, void *problem, opt_work_fn work, void *data) noexcept {
  int st;
  try {
    return work(env, problem, data);
  } catch (const std::bad_alloc &) {
    st = VNTERR_NO_MEMORY;
  } catch (...) {
    st = VNTERR_BAD_ARGUMENT;
  }
  err_report(env, &st);
  return st;
}

int opt_job_run(vntenv *env, void *data) {
  auto *job = static_cast<opt_job *>(data);
  if (opt_entries[job->id].direct_team) {
    cb_busy_scope busy(env, job->problem);
    return opt_call_work(env, job->problem, job->work, job->data);
  }
  return opt_entry_run(env, job->problem, job->id, job->work, job->data, job->count);
}

int opt_inner(vntenv *env, void *problem, const opt_entry_desc &d, opt_work_fn work, void *data) {
  // 1. Handle check.
  int st = env_check_handles(env, d.env_only ? nullptr : static_cast<const vntlp *>(problem));
  // 2. Start event of a network run.
  bool sent_start = false;
  if (st == 0 && d.events == OPT_EVENTS_OPT) sent_start = cb_profile_event(env, PROF_OPT_START) != 0;
  // 3. Limit frame.
  bool pushed = false;
  if (st == 0 && d.push_limits) {
    st = env_push_limits(env);
    pushed = st == 0;
  }
  // 4. The work.
  if (st == 0) {
    cb_busy_scope busy(env, problem);
    if (d.events == OPT_EVENTS_MIP) cb_profile_event(env, PROF_MIP_START);
    st = opt_call_work(env, problem, work, data);
    if (d.events == OPT_EVENTS_MIP) cb_profile_event(env, PROF_MIP_END);
    // 5. Status: a reported failure travels negated.
    if (d.status == OPT_STATUS_REPORT && st > 0) st = -st;
  }
  if (d.status == OPT_STATUS_REPORT) {
    if (st != 0) err_report(env, &st);
  } else if (st < 0) {
    st = -st;
  }
  // 6. - 8.
  if (pushed) env_pop_limits(env);
  if (sent_start) cb_profile_event(env, PROF_OPT_END);
  mem_thread_cache_release();
  return st;
}

}  // namespace

int opt_team_size_of(const vntenv *env, const void *problem, opt_entry_id id, int count) {
  switch (opt_entries[id].team) {
    case OPT_TEAM_ONE: return 1;
    case OPT_TEAM_MAX: return VNTEgetmaxthreads(env);
    case OPT_TEAM_MAX_IF_QP: return prob_is_qp(static_cast<const vntlp *>(problem)) ? VNTEgetmaxthreads(env) : 1;
    case OPT_TEAM_COUNT: return std::max(1, std::min(count, VNTEgetmaxthreads(env)));
  }
  return 1;
}

namespace {
// What an entry does to its problem, for the refusal of a busy one: the
// continuous optimizers (and strong branching, which puts the problem back)
// solve it; a MIP or network optimization is any other use.
cb_use opt_use_of(opt_entry_id id) {
  switch (id) {
    case OPT_MIPOPT:
    case OPT_NETPRIMOPT: return CB_USE_CHANGE;
    default: return CB_USE_SOLVE;
  }
}
}  // namespace

int opt_entry_run(vntenv *env, void *problem, opt_entry_id id, opt_work_fn work, void *data, int count) {
  const opt_entry_desc &d = opt_entries[id];
  // From a user callback of a run on this problem, or from another thread
  // while a run works on it: refused.
  if (env_handle_ok(env)) {
    if (int st = cb_refuse_busy(env, problem, opt_use_of(id))) {
      err_report(env, &st);
      mem_thread_cache_release();
      return st;
    }
  }
  // A handle that is not a live environment is never outermost (and its
  // record is not read): the inner path refuses it.
  if (!env_handle_ok(env) || !env_is_outermost(env)) return opt_inner(env, problem, d, work, data);

  // Outer path: check first where the entry asks for it, then re-enter on a
  // thread team.
  if (d.outer_check != OPT_OUTER_NONE) {
    int st = env_check_handles(env, static_cast<const vntlp *>(problem));
    if (st) {
      if (d.outer_check == OPT_OUTER_REPORTED) err_report(env, &st);
      mem_thread_cache_release();
      return st;
    }
  }
  // The random state of the environment (simplex perturbations, tie
  // breaks) is the one the user's call found when it ends: a repeat of a
  // call draws what the first one drew, however far the first got (a
  // search that a tick limit stopped would leave it elsewhere).
  const uint64_t seed = util_get_seed(env);
  opt_job job{problem, id, work, data, count};
  int n = opt_team_size_of(env, problem, id, count);
  int st = thr_run_team(env, &job, opt_job_run, n, thr_deterministic(env), 0);
  util_set_seed(env, seed);
  if (d.direct_team) {
    // The team ran the work itself: report its status like the inner path.
    if (st > 0) st = -st;
    if (st != 0) err_report(env, &st);
  }
  mem_thread_cache_release();
  return st;
}

namespace {
// The job of strong branching: the arguments of the core.
struct sbjob {
  const int *list;
  int count;
  double *down;
  double *up;
  int64_t itlim;
  opt_sb_core_fn core;
};

int sbjob_run(vntenv *env, void *problem, void *data) {
  const sbjob *j = static_cast<const sbjob *>(data);
  return j->core(env, static_cast<vntlp *>(problem), j->list, j->count, j->down, j->up, j->itlim);
}
}  // namespace

int opt_strongbranch(vntenv *env, vntlp *lp, const int *list, int count, double *down, double *up, int64_t itlim,
                     opt_sb_core_fn core) {
  sbjob job{list, count, down, up, itlim, core};
  return opt_entry_run(env, lp, OPT_STRONGBRANCH, sbjob_run, &job, count);
}

opt_method_choice opt_method_of(int code, int qp) {
  switch (code) {
    case 0: return qp ? opt_method_choice{OPT_RUN_HYBBAROPT, 0} : opt_method_choice{OPT_RUN_NOTHING, 0};
    case 1: return {OPT_RUN_PRIMOPT, 0};
    case 2: return {OPT_RUN_DUALOPT, 0};
    case 3: return {OPT_RUN_HYBNETOPT, qp ? 'p' : 'd'};
    case 4: return {OPT_RUN_HYBBAROPT, 0};
    case 5: return {OPT_RUN_SIFTOPT, 0};
    case 6: return {OPT_RUN_CONCURRENT, 1};
    default: return {OPT_RUN_NOTHING, 0};
  }
}

int opt_dispatch(vntenv *env, vntlp *lp, int qp, const opt_method_entries &e) {
  int st = env_check_handles(env, lp);
  if (st == 0) st = cb_refuse_busy(env, lp, CB_USE_SOLVE);
  cb_busy_scope busy(st == 0 ? env : nullptr, st == 0 ? lp : nullptr);
  int method = 0;
  if (st == 0) {
    if (qp || !e.choose)
      method = int(param_get_intval(env, VNT_PARAM_QPMETHOD));
    else
      st = e.choose(env, lp, 1, &method);
  }
  if (st == 0) {
    const opt_method_choice c = opt_method_of(method, qp);
    try {
      switch (c.target) {
        case OPT_RUN_NOTHING: break;
        case OPT_RUN_PRIMOPT: st = e.primopt(env, lp); break;
        case OPT_RUN_DUALOPT: st = e.dualopt(env, lp); break;
        case OPT_RUN_HYBNETOPT: st = e.hybnetopt(env, lp, c.method); break;
        case OPT_RUN_HYBBAROPT: st = e.hybbaropt(env, lp, c.method); break;
        case OPT_RUN_SIFTOPT: st = e.siftopt(env, lp); break;
        case OPT_RUN_CONCURRENT: st = e.concurrent(env, lp, c.method); break;
      }
      // The entry (or the concurrent optimizer) has reported its failure.
      if (st > 0) st = -st;
    } catch (const std::bad_alloc &) {
      st = VNTERR_NO_MEMORY;
    }
  }
  err_report(env, &st);
  mem_thread_cache_release();
  return st;
}

void opt_hybnet_qp_method_warning(vntenv *env, int method) {
  if (method != 1 && method != 'P' && method != 'p')
    msg_print(env->warnch, "The method should be primal simplex for QP in VNThybnetopt.\n");
}
