// The FeasOpt entries VNTfeasopt, VNTEfeasopt, VNTfeasoptext and the 64-bit
// body feasopt_ext: the handles are checked before anything touches the
// problem; the lazy constraints and user cuts are taken off the problem and
// the incumbent-file prefix is blanked (through the parameter API) for the
// duration of the run; everything is given back on every path.
#include <string>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/msg.h"
#include "base/param.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_lp.h"
#include "tools/feasopt.h"
#include "vanto/vanto.h"

namespace {

// What the run takes away from the problem and the environment.
class feasopt_scope {
 public:
  feasopt_scope(vntenv *env, vntlp *lp) : env_(env), lp_(lp) {
    lazy_ = lp->lpdata->lazycons;
    cuts_ = lp->lpdata->usercuts;
    lp->lpdata->lazycons = nullptr;
    lp->lpdata->usercuts = nullptr;
    const char *prefix = param_get_strval(env, VNT_PARAM_INTSOLFILEPREFIX);
    if (prefix && *prefix) {
      prefix_ = prefix;
      blanked_ = VNTsetstrparam(env, VNT_PARAM_INTSOLFILEPREFIX, "") == 0;
    }
  }
  ~feasopt_scope() {
    lp_->lpdata->lazycons = lazy_;
    lp_->lpdata->usercuts = cuts_;
    if (blanked_) VNTsetstrparam(env_, VNT_PARAM_INTSOLFILEPREFIX, prefix_.c_str());
  }
  feasopt_scope(const feasopt_scope &) = delete;
  feasopt_scope &operator=(const feasopt_scope &) = delete;

  // The warnings of what was taken off; `stop` is "." in the group form.
  void warn(const char *stop) const {
    if (lazy_) msg_print(env_->warnch, "Warning:  Lazy constraints freed during feasopt%s\n", stop);
    if (cuts_) msg_print(env_->warnch, "Warning:  User cuts freed during feasopt%s\n", stop);
  }

 private:
  vntenv *env_;
  vntlp *lp_;
  usercutset *lazy_;
  usercutset *cuts_;
  std::string prefix_;
  bool blanked_ = false;
};

// Preferences weigh the relaxations in the objective of the relaxed
// problem: NaN and infinite ones are refused whatever the data check says.
int check_prefs(vntenv *env, int64_t count, std::initializer_list<const double *> prefs) {
  for (const double *p : prefs)
    if (int st = prob_check_doubles(env, count, p)) return st;
  return 0;
}

}  // namespace

int feasopt_ext(vntenv *env, vntlp *lp, int groupcount, int64_t membercount, const double *grouppref,
                const int64_t *groupbegin, const int *memberindex, const char *memberkind) {
  api_frame f(env);
  if (int st = f.check_prob_redirect(&lp)) return f.ret(st);
  if (int st = cb_refuse_busy(env, lp)) return f.ret(st);
  if (groupcount < 0 || membercount < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  if (int st = env_push_limits(env)) return f.ret(st);
  struct pop {
    vntenv *e;
    ~pop() { env_pop_limits(e); }
  } popper{env};
  if (!grouppref || !groupbegin || !memberindex) return f.ret(-VNTfeasopt(env, lp, nullptr, nullptr, nullptr, nullptr));
  return f.run([&] {
    feasopt_scope scope(env, lp);
    if (int st = prob_complete(env, lp)) return st;
    if (int st = check_prefs(env, groupcount, {grouppref})) return st;
    // Kinds FeasOpt cannot relax are refused whatever the data check says.
    if (memberkind)
      for (int64_t k = 0; k < membercount; ++k)
        if (memberkind[k] != VNT_CON_LOWER_BOUND && memberkind[k] != VNT_CON_UPPER_BOUND &&
            memberkind[k] != VNT_CON_LINEAR && memberkind[k] != VNT_CON_QUADRATIC && memberkind[k] != VNT_CON_INDICATOR)
          return VNTERR_UNSUPPORTED_CONSTRAINT_TYPE;
    // The shape of the groups is checked whatever the data check says too:
    // the builder indexes the problem with the members.
    if (int st = prob_check_groups(env, lp, groupcount, membercount, groupbegin, memberindex, memberkind)) return st;
    scope.warn(".");
    feasoptgroups g{groupcount, membercount, grouppref, groupbegin, memberindex, memberkind};
    return feasopt_run_groups(env, lp, g, int(param_get_intval(env, VNT_PARAM_FEASOPTMODE)));
  });
}

extern "C" {

int VNTEfeasopt(VNTENVptr env, VNTLPptr lp, const double *rowpref, const double *rangepref, const double *lbpref,
                const double *ubpref, const double *qcpref) {
  api_frame f(env);
  if (int st = f.check_prob_redirect(&lp)) return f.ret(st);
  if (int st = cb_refuse_busy(env, lp)) return f.ret(st);
  return f.run([&] {
    feasopt_scope scope(env, lp);
    const int mode = int(param_get_intval(env, VNT_PARAM_FEASOPTMODE));
    if (int st = prob_complete(env, lp)) return st;
    if (int st = check_prefs(env, lp->lpdata->nrows, {rowpref, rangepref})) return st;
    if (int st = check_prefs(env, lp->lpdata->ncols, {lbpref, ubpref})) return st;
    if (int st = check_prefs(env, VNTgetnumqconstrs(env, lp), {qcpref})) return st;
    scope.warn("");
    feasoptprefs p{rowpref, rangepref, lbpref, ubpref, qcpref};
    return feasopt_run(env, lp, p, mode);
  });
}

int VNTfeasopt(VNTENVptr env, VNTLPptr lp, const double *rowpref, const double *rangepref, const double *lbpref,
               const double *ubpref) {
  return VNTEfeasopt(env, lp, rowpref, rangepref, lbpref, ubpref, nullptr);
}

int VNTfeasoptext(VNTENVptr env, VNTLPptr lp, int groupcount, int membercount, const double *grouppref,
                  const int *groupbegin, const int *memberindex, const char *memberkind) {
  api_frame f(env);
  std::vector<int64_t> wide;
  if (groupbegin) {
    if (groupcount > 0)
      wide.assign(groupbegin, groupbegin + groupcount);
    else
      wide.resize(1);
  }
  const int st = feasopt_ext(env, lp, groupcount, membercount, grouppref, groupbegin ? wide.data() : nullptr,
                             memberindex, memberkind);
  return f.ret(-st);
}

}  // extern "C"
