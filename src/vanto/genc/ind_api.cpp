// The indicator-constraint queries of the C API: count, data, names, slacks,
// infeasibilities and deletion.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_nameset.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "genc/ind_set.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_util.h"
#include "vanto/vanto.h"

namespace {

// Handle check for a query; a call from the informational callback (1804)
// passes when `cb_ok`. A fixed-type problem answers for the problem it holds.
int open_query(const vntenv *env, vntlp **lpp, bool cb_ok) {
  int st = env_check_handles(env, *lpp);
  // With cb_ok, status 1804 alone is let through; other handle faults still end the query. The
  // resolve step below may replace *lpp, so callers must go on with the pointer they get back.
  if (st && !(cb_ok && st == VNTERR_IN_INFOCALLBACK)) return st;
  if (!prob_resolve_query(lpp)) return VNTERR_NO_PROBLEM;
  return 0;
}

// The point to evaluate: x itself, or the problem's solution copied into
// *own (caller frees).
int point_or_solution(vntenv *env, vntlp *lp, const double *x, const double **point, double **own) {
  *own = nullptr;
  const int32_t n = lp->lpdata->ncols;
  // One element is allocated even without columns, so that a null result means lack of memory and
  // nothing else. Since x is copied too, the caller frees *own the same way in both cases.
  if (!(*own = mem_alloc_n<double>(n > 0 ? n : 1))) return VNTERR_NO_MEMORY;
  if (x) {
    if (n > 0) std::memcpy(*own, x, size_t(n) * sizeof(double));
  } else if (n > 0) {
    // The solution of a MIP is its incumbent, which the MIP search keeps
    // (1217 until it exists).
    int st = 0;
    if (prob_is_mip(lp)) {
      const prob_hooks &h = prob_hooks_get();
      st = h.mip_incumbent_values ? h.mip_incumbent_values(env, lp, nullptr, *own, 0, n - 1) : VNTERR_NO_SOLN;
    } else {
      st = prob_has_solution(lp) ? prob_get_x(env, lp, *own, 0, n - 1) : VNTERR_NO_SOLN;
    }
    if (st) {
      // On failure the buffer is released here and *point stays unset, so the caller has nothing
      // to free.
      mem_free(own);
      return st;
    }
  }
  *point = *own;
  return 0;
}

// Both flags can be false: with a tolerance of 1e-5 a column at 0.5 is neither active nor away,
// and each constraint type decides for itself how to treat that.
struct indicator_state {
  bool active;  // at its activating value
  bool away;    // at the other value
};

// t is the integrality tolerance. With t = 1e-5 a value of 0.999995 is active for a plain
// indicator and away for a complemented one. A constraint without a column is read as if its
// column were 0.
indicator_state state_at(const ind_view &r, const double *x, double t) {
  const double v = r.col >= 0 ? x[r.col] : 0.0;
  if (r.comp) return {v<t, v> 1.0 - t};
  return {v > 1.0 - t, v < t};
}

// The constraint must hold: a positive result means the activity is too
// large, a negative one that it is too small.
double must_hold(char sense, double F) {
  // F is rhs minus activity, and no tolerance is applied. For 'L' with rhs 5 and activity 7, F is
  // -2 and the result 2; for 'G' with rhs 5 and activity 3, F is 2 and the result -2.
  switch (sense) {
    case 'L': return F >= 0 ? 0.0 : -F;
    case 'G': return F <= 0 ? 0.0 : -F;
    case 'E': return F == 0 ? 0.0 : -F;
    default: return -F;
  }
}
// The constraint must fail by at least w.
double must_fail(char sense, double F, double w) {
  // The sign convention is that of must_hold. An 'L' row fails once the activity reaches rhs + w:
  // with rhs 5, activity 4 and w 0.5, F is 1 and the result -1.5, the distance the activity still
  // has to rise to 5.5.
  switch (sense) {
    case 'L': return F <= -w ? 0.0 : -(F + w);
    case 'G': return F >= w ? 0.0 : w - F;
    case 'E': {
      if (std::fabs(F) > w) return 0.0;
      const double a = -(F + w), b = w - F;
      return a < b ? a : b;
    }
    default: return F;
  }
}

}  // namespace

// Returns a signed violation, 0 when the constraint is met at x. EPINT decides the state of the
// indicator column, while EPLIN is the margin by which a row must fail where failure is demanded.
double ind_infeasibility(vntenv *env, const ind_view &r, const double *x) {
  const double t = param_get_dblval(env, VNT_PARAM_EPINT);
  const double w = param_get_dblval(env, VNT_PARAM_EPLIN);
  double act = 0.0;
  for (int32_t k = 0; k < r.cnt; ++k) act += r.val[k] * x[r.ind[k]];
  const double F = r.rhs - act;
  const indicator_state s = state_at(r, x, t);
  switch (r.type) {
    // A fractional indicator is excused by no type: IF releases the row only at the away value,
    // ONLYIF demands failure unless the column is active, and the two-way type demands that the
    // row holds unless the column is away.
    case VNT_INDICATOR_IF: return s.away ? 0.0 : must_hold(r.sense, F);
    case VNT_INDICATOR_ONLYIF: return s.active ? 0.0 : must_fail(r.sense, F, w);
    default: return s.away ? must_fail(r.sense, F, w) : must_hold(r.sense, F);
  }
}

// Reports rhs minus activity whatever the sense, so a satisfied 'G' row gives a slack of 0 or
// less. The constraint type is not looked at: even an ONLYIF constraint gets 1e20 at the inactive
// value.
double ind_slack_value(vntenv *env, const ind_view &r, const double *x) {
  const double t = param_get_dblval(env, VNT_PARAM_EPINT);
  const double v = r.col >= 0 ? x[r.col] : 0.0;
  const bool inactive = r.comp ? v > 1.0 - t : v < t;
  if (inactive) return 1e20;
  double act = 0.0;
  for (int32_t k = 0; k < r.cnt; ++k) act += r.val[k] * x[r.ind[k]];
  return r.rhs - act;
}

namespace {

// The name set of the problem's indicator constraints: the table's, else
// the internal set's.
const nameset *ind_names(const vntlp *lp) {
  // A table takes precedence even if it holds no indicator constraints, the same choice as in
  // ind_count, so names and indices refer to the same store. A null result makes the callers
  // answer VNTERR_NO_NAMES.
  if (lp->lpdata->gconstrs) return genc_kind_names(lp->lpdata->gconstrs, VNT_CON_INDICATOR);
  return lp->lpdata->indicators ? lp->lpdata->indicators->names : nullptr;
}

// Shared by the slack and infeasibility entries; infeas picks the measure. A null x means the
// problem's own solution. out is filled from position 0, so the entry for constraint i lands in
// out[i - begin].
int slack_range(vntenv *env, vntlp *q, const double *x, double *out, int begin, int end, const char *fname,
                bool infeas) {
  if (int st = prob_complete(env, q)) return st;
  if (x)
    if (int st = prob_check_nan(env, q->lpdata->ncols, x)) return st;
  if (util_check_range(env, fname, begin, end, 0, ind_count(q))) return VNTERR_INDEX_RANGE;
  if (end < begin) return 0;
  const double *point = nullptr;
  double *own = nullptr;
  if (int st = point_or_solution(env, q, x, &point, &own)) return st;
  for (int i = begin; i <= end; ++i) {
    ind_view r;
    // The result can be ignored because begin and end were checked against ind_count, which reads
    // the same store as the view.
    ind_view_of(q, i, &r);
    out[i - begin] = infeas ? ind_infeasibility(env, r, point) : ind_slack_value(env, r, point);
  }
  env_charge(env, 2 * uint64_t(end - begin + 1) + 1);
  mem_free(&own);
  return 0;
}

// The name of one constraint into buf (size bytes), converted to the API
// encoding; with size 0 a size query (1207 not reported).
int get_name_api(vntenv *env, vntlp *lp, char *buf, int64_t size, int64_t *surplus, int which) {
  if (surplus) *surplus = 0;
  char *tmp = nullptr;
  // The text is first put together in tmp in the internal encoding and converted into buf
  // afterwards. The guard below frees tmp on each of the many returns that follow.
  if (buf && size > 0 && !(tmp = mem_alloc_n<char>(size))) return VNTERR_NO_MEMORY;
  struct guard_t {
    char **p;
    ~guard_t() { mem_free(p); }
  } guard{&tmp};
  if (int st = open_query(env, &lp, false)) return st;
  if (int st = prob_complete(env, lp)) return st;
  if (int st = util_index_fault(env, "VNTgetindconstrname", which, ind_count(lp))) return st;
  const nameset *names = ind_names(lp);
  if (!names) return VNTERR_NO_NAMES;
  if (size > 0 && (!buf || !surplus)) return VNTERR_NULL_POINTER;
  if (size <= 0 && !surplus) return VNTERR_NULL_POINTER;
  const char *text = util_names_get(names, which);
  const int64_t len = int64_t(std::strlen(text));
  int64_t isurplus;
  int st = 0;
  if (size <= 0) {
    // The surplus counts the terminator. For the name abc a size of 0 gives -4, a size of 3 gives
    // -1 and a size of 4 gives exactly 0.
    isurplus = -(len + 1);
    st = VNTERR_NEGATIVE_SURPLUS;
  } else {
    const int64_t n = len < size ? len : size;
    std::memcpy(tmp, text, size_t(n));
    // A text that fills the buffer gets no terminator here; that case has a negative surplus, so
    // tmp is not handed to the conversion below.
    if (len < size) tmp[len] = '\0';
    isurplus = size - (len + 1);
    if (isurplus < 0) st = VNTERR_NEGATIVE_SURPLUS;
  }
  env_charge(env, 2 * uint64_t(len) + 1);
  const bool fitted = st == 0;
  int64_t sur = 0;
  int cst = util_from_utf8(env, buf, size > 0 ? size : 0, &sur, fitted ? tmp : nullptr, size > 0 ? size : 0, isurplus);
  // A name that did not fit keeps its 1207 whatever the conversion returned for the null text.
  if (!fitted) cst = VNTERR_NEGATIVE_SURPLUS;
  if (surplus) *surplus = sur;
  if (cst == VNTERR_NEGATIVE_SURPLUS && size <= 0) return -VNTERR_NEGATIVE_SURPLUS;
  return cst;
}

}  // namespace

extern "C" {

// Returns the count itself, not a status, so a failed check comes back as 0 and the error is left
// to the frame.
int VNTgetnumindconstrs(VNTCENVptr env, VNTCLPptr lp) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = open_query(env, &q, true)) {
    f.ret(st);
    return 0;
  }
  return ind_count(q);
}

int VNTgetindconstr(VNTCENVptr env, VNTCLPptr lp, int *indvar_p, int *complemented_p, int *nzcnt_p, double *rhs_p,
                    char *sense_p, int *linind, double *linval, int space, int *surplus_p, int which) {
  api_frame f(env);
  // Cleared before any check, so that an early error does not leave the caller with an old
  // surplus.
  if (surplus_p) *surplus_p = 0;
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = open_query(env, &q, false)) return f.ret(st);
  if (space < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  if (int st = util_index_fault(const_cast<vntenv *>(env), "VNTgetindconstr", which, ind_count(q))) return f.ret(st);
  return f.run([&] {
    int st = ind_get_data(const_cast<vntenv *>(env), q, indvar_p, complemented_p, nzcnt_p, rhs_p, sense_p, linind,
                          linval, space, surplus_p, nullptr, which);
    return st == VNTERR_NEGATIVE_SURPLUS ? -VNTERR_NEGATIVE_SURPLUS : st;
  });
}

int VNTgetindconstrindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = open_query(env, &q, true)) return f.ret(st);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = prob_complete(e, q)) return st;
    const nameset *names = ind_names(q);
    if (!names) return VNTERR_NO_NAMES;
    if (!lname_str || !index_p) return VNTERR_NULL_POINTER;
    const char *utf = nullptr;
    char *tofree = nullptr;
    if (int st = util_to_utf8(e, lname_str, &utf, &tofree)) return st;
    int32_t idx = -1;
    int st = 0;
    // The table has its own lookup with its own statuses; the internal set is searched directly,
    // and a negative position is turned into the same not-found status.
    if (q->lpdata->gconstrs) {
      st = genc_find_by_name(e, q, VNT_CON_INDICATOR, utf, &idx);
    } else {
      idx = util_names_find(names, utf);
      env_charge(e, uint64_t(util_names_count(names)) + 1);
      st = idx < 0 ? VNTERR_NAME_NOT_FOUND : 0;
    }
    mem_free(&tofree);
    // *index_p is written on success alone; for an unknown name it keeps the caller's value.
    if (!st) *index_p = idx;
    return st == VNTERR_NAME_NOT_FOUND ? -VNTERR_NAME_NOT_FOUND : st;  // an unknown name is an answer, not printed
  });
}

int VNTSgetindconstrname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, VNTSIZE bufspace, VNTSIZE *surplus_p,
                         VNTDIM which) {
  return VNTLgetindconstrname(env, lp, buf_str, bufspace, surplus_p, which);
}

int VNTLgetindconstrname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, VNTSIZE bufspace, VNTSIZE *surplus_p,
                         VNTDIM which) {
  api_frame f(env);
  int64_t sur = 0;
  int st = f.run(
      [&] { return get_name_api(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), buf_str, bufspace, &sur, which); });
  if (surplus_p) *surplus_p = sur;
  return st;
}

int VNTgetindconstrname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace, int *surplus_p, int which) {
  api_frame f(env);
  int64_t sur = 0;
  int st = f.run(
      [&] { return get_name_api(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), buf_str, bufspace, &sur, which); });
  if (surplus_p) {
    // The surplus is computed in 64 bits. A value that does not fit an int is answered with an
    // overflow status, and *surplus_p is then left unwritten.
    if (sur > INT32_MAX || sur < INT32_MIN) {
      api_frame g(env);
      return g.ret(VNTERR_OVERFLOW);
    }
    *surplus_p = int(sur);
  }
  return st;
}

int VNTgetindconstrslack(VNTCENVptr env, VNTCLPptr lp, double *indslack, int begin, int end) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = open_query(env, &q, false)) return f.ret(st);
  if (!indslack) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    return slack_range(const_cast<vntenv *>(env), q, nullptr, indslack, begin, end, "VNTgetindconstrslack", false);
  });
}

// Fills indslack for all constraints, so it needs room for ind_count values. Unlike the range
// queries it refuses a fixed-type problem instead of resolving it to the problem it holds.
int VNTindconstrslackfromx(VNTCENVptr env, VNTCLPptr lp, const double *x, double *indslack) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  int st = env_check_handles(env, q);
  if (st && st != VNTERR_IN_INFOCALLBACK) return f.ret(st);
  if (!prob_is_valid(q)) return f.ret(VNTERR_NO_PROBLEM);
  if (!prob_is_not_fixed(q)) return f.ret(VNTERR_NOT_ONE_PROBLEM);
  if (!indslack) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    return slack_range(const_cast<vntenv *>(env), q, x, indslack, 0, ind_count(q) - 1, "VNTgetindconstrslack", false);
  });
}

// The sign of a result tells the direction: positive when the activity is too large, negative when
// it is too small. A null x evaluates the problem's solution.
int VNTgetindconstrinfeas(VNTCENVptr env, VNTCLPptr lp, const double *x, double *infeasout, int begin, int end) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = open_query(env, &q, false)) return f.ret(st);
  if (!infeasout) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    return slack_range(const_cast<vntenv *>(env), q, x, infeasout, begin, end, "VNTgetindconstrinfeas", true);
  });
}

int VNTdelindconstrs(VNTCENVptr env, VNTLPptr lp, int begin, int end) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = prob_complete(e, lp)) return st;
    // An empty range is an error here, while the slack queries accept it and do nothing.
    if (end < begin || util_check_range(e, "VNTdelindconstrs", begin, end, 0, ind_count(lp))) return VNTERR_INDEX_RANGE;
    int st = genc_delete_range(e, lp, VNT_CON_INDICATOR, begin, end);
    // Done whatever the deletion returned, so cached results do not outlive a deletion that
    // failed. The problem type follows because it can depend on whether indicator constraints are
    // left.
    prob_invalidate(e, lp, CHANGE_ROWS_DELETED_FLAGS);
    prob_update_type(lp);
    return st;
  });
}

}  // extern "C"
