// The tuning entry points VNTtuneparam and VNTtuneparamprobset, the working
// copies for repeated runs and the driver that prepares the environment and
// dispatches by the kind of the problem set.
//
// The caller's problem is never run on: tuning works on a clone of it (and
// on permuted clones for TUNINGREPEAT), so its solution, basis and MIP
// starts come back untouched. On success the environment ends with the
// defaults, the fixed parameters and the chosen test's parameters; on
// failure its parameters are those it had before the call.
#include <cstdio>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/io_textenc.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "genc/genc_table.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "tools/tune.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// Saved parameter blocks, restored (callbacks and prefix included) on every
// path out of the driver.
struct params_scope {
  vntenv *env;
  paramsnapshot *snap = nullptr;
  ~params_scope() {
    if (snap) {
      env_restore_params(env, snap);
      env_free_params(&snap);
    }
  }
};

struct limits_scope {
  vntenv *env;
  ~limits_scope() { env_pop_limits(env); }
};

int build_base(vntenv *env, int display, paramset_ptr *out) {
  int st = 0;
  paramset_ptr base = tune_make_set(&st);
  if (st) return st;
  paramset *b = base.get();
  const bool verbose = display >= 3;
  auto cur = [&](int num) { return verbose ? int32_t(param_get_intval(env, num)) : 0; };
  if ((st = param_set_add_int(b, VNT_PARAM_ADVIND, 0)) ||
      (st = param_set_add_int(b, VNT_PARAM_TUNINGDISPLAY, display)) ||
      (st = param_set_add_int(b, VNT_PARAM_SOLNPOOLCAPACITY, 0)) ||
      (st = param_set_add_int(b, VNT_PARAM_SIMDISPLAY, cur(VNT_PARAM_SIMDISPLAY))) ||
      (st = param_set_add_int(b, VNT_PARAM_BARDISPLAY, cur(VNT_PARAM_BARDISPLAY))) ||
      (st = param_set_add_int(b, VNT_PARAM_MIPDISPLAY, cur(VNT_PARAM_MIPDISPLAY))) ||
      (st = param_set_add_int(b, VNT_PARAM_NETDISPLAY, cur(VNT_PARAM_NETDISPLAY))) ||
      (st = param_set_add_int(b, VNT_PARAM_SIFTDISPLAY, cur(VNT_PARAM_SIFTDISPLAY))))
    return st;
  if (!verbose && (st = param_set_add_int(b, PRM_PRESOLVE_MESSAGES, 0))) return st;
  *out = std::move(base);
  return 0;
}

int driver_body(vntenv *env, tuneprobset *set, const paramset *fixed, paramset_ptr *result, int *tunestat) {
  if (int st = env_push_limits(env)) return st;
  limits_scope lim{env};
  params_scope saved{env};
  if (int st = env_save_params(env, &saved.snap)) return st;
  if (env_clear_callbacks(env)) msg_print(env->warnch, "Warning: callbacks are ignored during tuning.\n");
  // No incumbent files during the runs; the snapshot brings the prefix back.
  if (int st = param_set_string(env, VNT_PARAM_INTSOLFILEPREFIX, "")) return st;

  tunecall c;
  c.tilim = param_get_dblval(env, VNT_PARAM_TILIM);
  c.tunetilim = param_get_dblval(env, VNT_PARAM_TUNINGTILIM);
  c.measure = int(param_get_intval(env, VNT_PARAM_TUNINGMEASURE));
  c.goal = int(param_get_intval(env, PRM_TUNING_GOAL));
  const int display = int(param_get_intval(env, VNT_PARAM_TUNINGDISPLAY));
  // A fixed time limit is the limit of each test; the time limit in force
  // stays the limit of the whole tuning.
  if (fixed)
    for (int i = 0; i < fixed->dbls.count; ++i)
      if (fixed->dbls.nums[i] == VNT_PARAM_TILIM && fixed->dbls.vals[i] < 1e74) c.tunetilim = fixed->dbls.vals[i];

  paramset_ptr base;
  if (int st = build_base(env, display, &base)) return st;
  param_reset_keep_screen(env);
  if (int st = param_set_apply(env, fixed)) return st;
  c.t0 = util_time(env);

  if (tune_probset_count(set) == 0) return 0;  // nothing to tune
  if (set->allmip) return tune_mip_main(env, set, base.get(), fixed, c, result, tunestat);
  auto goal_ok = [&] {
    if (c.goal == 0 || c.goal == 1) return true;
    msg_print(env->errch, "Illegal tuning goal");
    return false;
  };
  if (!set->anynonlp) {
    if (!goal_ok()) {
      *tunestat = VNT_TUNE_ABORT;
      return -1;
    }
    return tune_lp_main(env, set, base.get(), fixed, c, result, tunestat);
  }
  if (set->allqcp) return 0;
  if (set->allqp) {
    if (!goal_ok()) {
      *tunestat = VNT_TUNE_ABORT;
      return -1;
    }
    tunetestlist tests;
    int method = -1;
    if (int st = tune_qp_tests(env, set, base.get(), fixed, &method, &tests)) return st;
    std::unique_ptr<tuneresults> res;
    double progress = 0.0;
    if (int st = tune_run_tests(env, set, &tests, tunebatch{1, c.measure, c.t0, c.tilim, c.tunetilim, 0, -1}, &progress,
                                &res, tunestat))
      return st;
    return tune_report(env, res.get(), tune_probset_count(set), c.measure, c.goal, result);
  }
  return VNTERR_TUNE_MIXED;
}

struct driverjob {
  tuneprobset *set;
  const paramset *fixed;
  paramset_ptr *result;
  int *tunestat;
};

int team_entry(vntenv *env, void *data) {
  auto *j = static_cast<driverjob *>(data);
  try {
    return driver_body(env, j->set, j->fixed, j->result, j->tunestat);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  } catch (...) {
    return VNTERR_BAD_ARGUMENT;
  }
}

}  // namespace

int tune_driver(vntenv *env, tuneprobset *set, const paramset *fixed, paramset_ptr *result, int *tunestat) {
  result->reset();
  driverjob j{set, fixed, result, tunestat};
  int st;
  if (env_is_outermost(env)) {
    // The team is as large as the threads parameter at its maximum allows.
    const int32_t threads = int32_t(param_get_intval(env, VNT_PARAM_THREADS));
    param_set_to_max(env, VNT_PARAM_THREADS);
    const int n = VNTEgetmaxthreads(env);
    param_set_int(env, VNT_PARAM_THREADS, threads);
    st = thr_run_team(env, &j, team_entry, n, thr_deterministic(env), 0);
  } else {
    st = team_entry(env, &j);
  }
  if (st) result->reset();
  err_report(env, &st);
  return st ? -st : 0;
}

namespace {

// Permuted clones of lp for repeated runs: "copy1", "copy2", ... seeded
// with 512, 513, ... through the permutation seed (PERMUTE_SEED).
int make_copies(vntenv *env, vntlp *lp, int repeat, tuneprobset *set, std::vector<vntlp *> *copies) {
  if (repeat <= 1) return 0;
  int32_t gc = 0;
  for (int kind = 7; kind <= 26; ++kind) gc += genc_count_of_kind(lp, lp->lpdata->gconstrs, kind);
  if (gc > 0) {
    msg_print(env->warnch, "Warning:  no tuning repeats due to general constraints.\n");
    return 0;
  }
  int32_t seed = 0;
  param_get_int(env, PRM_PERMUTE_SEED, &seed);
  param_set_int(env, PRM_PERMUTE_SEED, 511);
  int st = 0;
  for (int j = 1; j < repeat && !st; ++j) {
    vntlp *c = VNTcloneprob(env, lp, &st);
    if (st) {
      st = -st;
      break;
    }
    copies->push_back(c);
    char name[32];
    std::snprintf(name, sizeof name, "copy%d", j);
    if ((st = prob_set_probname(env, c, name))) break;
    param_set_int(env, PRM_PERMUTE_SEED, int32_t(param_get_intval(env, PRM_PERMUTE_SEED) + 1));
    if ((st = prob_random_permute(env, c))) break;
    st = tune_probset_add_problem(set, env, c);
  }
  param_set_int(env, PRM_PERMUTE_SEED, seed);
  return st;
}

int check_lists(int ni, const int *inum, const int *ival, int nd, const int *dnum, const double *dval, int ns,
                const int *snum, char **sval, int *tunestat) {
  if (!tunestat) return VNTERR_NULL_POINTER;
  if (ni < 0 || nd < 0 || ns < 0) return VNTERR_BAD_ARGUMENT;
  if ((ni > 0 && (!inum || !ival)) || (nd > 0 && (!dnum || !dval)) || (ns > 0 && (!snum || !sval)))
    return VNTERR_NULL_POINTER;
  return 0;
}

int fixed_set(vntenv *env, int ni, const int *inum, const int *ival, int nd, const int *dnum, const double *dval,
              int ns, const int *snum, char **sval, paramset_ptr *out) {
  if (ni + int64_t(nd) + ns <= 0) return 0;
  // String values arrive in the API encoding.
  namevector nv{};
  int st = ns > 0 ? util_names_to_utf8(env, sval, ns, &nv) : 0;
  paramset_ptr s;
  if (!st)
    s.reset(param_set_from_arrays(env, ni, inum, ival, 0, nullptr, nullptr, nd, dnum, dval, ns, snum,
                                  ns > 0 ? nv.names : nullptr, &st));
  util_free_name_vector(&nv);
  if (st) return st;
  *out = std::move(s);
  return 0;
}

// The end of both entry points: on success the environment gets the
// defaults, the fixed set and the result.
void apply_outcome(vntenv *env, const paramset *fixed, const paramset *result) {
  param_reset_keep_screen(env);
  param_set_apply(env, fixed);
  param_set_apply(env, result);
}

struct clones {
  vntenv *env;
  std::vector<vntlp *> v;
  ~clones() {
    for (vntlp *&p : v) prob_free(env, &p);
  }
};

}  // namespace

extern "C" {

int VNTtuneparam(VNTENVptr env, VNTLPptr lp, int intcnt, const int *intnum, const int *intval, int dblcnt,
                 const int *dblnum, const double *dblval, int strcnt, const int *strnum, char **strval,
                 int *tunestat_p) {
  api_frame f(env);
  if (tunestat_p) *tunestat_p = 0;
  if (int st = f.check_prob_redirect(&lp)) return f.ret(st);
  if (int st = cb_refuse_busy(env, lp)) return f.ret(st);
  if (int st = check_lists(intcnt, intnum, intval, dblcnt, dblnum, dblval, strcnt, strnum, strval, tunestat_p))
    return f.ret(st);
  return f.run([&] {
    // The tuning callback may query the problem but not change or free it.
    cb_busy_scope busy(env, lp);
    paramset_ptr fixed;
    if (int st = fixed_set(env, intcnt, intnum, intval, dblcnt, dblnum, dblval, strcnt, strnum, strval, &fixed))
      return st;
    if (int st = prob_complete(env, lp)) return st;
    // The runs work on a clone: the caller's problem keeps its solution,
    // basis and MIP starts.
    clones work{env, {}};
    int st = 0;
    vntlp *c = VNTcloneprob(env, lp, &st);
    if (st) return -st;
    work.v.push_back(c);
    tuneprobset set;
    if ((st = tune_probset_add_problem(&set, env, c))) return st;
    const int repeat = int(param_get_intval(env, VNT_PARAM_TUNINGREPEAT));
    if (repeat != 0 && (st = make_copies(env, c, repeat, &set, &work.v))) return st;
    paramset_ptr result;
    if ((st = tune_driver(env, &set, fixed.get(), &result, tunestat_p))) return st;
    apply_outcome(env, fixed.get(), result.get());
    return 0;
  });
}

int VNTtuneparamprobset(VNTENVptr env, int filecnt, char **filename, char **filetype, int intcnt, const int *intnum,
                        const int *intval, int dblcnt, const int *dblnum, const double *dblval, int strcnt,
                        const int *strnum, char **strval, int *tunestat_p) {
  api_frame f(env);
  if (tunestat_p) *tunestat_p = 0;
  if (int st = f.check_env()) return f.ret(st);
  if (int st = check_lists(intcnt, intnum, intval, dblcnt, dblnum, dblval, strcnt, strnum, strval, tunestat_p))
    return f.ret(st);
  if (filecnt < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  if (filecnt > 0 && !filename) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    // The tuning callback may not close the environment.
    cb_busy_scope busy(env, nullptr);
    paramset_ptr fixed;
    if (int st = fixed_set(env, intcnt, intnum, intval, dblcnt, dblnum, dblval, strcnt, strnum, strval, &fixed))
      return st;
    tuneprobset set;
    for (int i = 0; i < filecnt; ++i)
      if (int st = tune_probset_add_file(&set, env, filename[i], filetype ? filetype[i] : nullptr)) return st;
    paramset_ptr result;
    if (int st = tune_driver(env, &set, fixed.get(), &result, tunestat_p)) return st;
    apply_outcome(env, fixed.get(), result.get());
    return 0;
  });
}

}  // extern "C"
