// C API of the quadratic constraints: add, delete, count and read them,
// evaluate them at a point, look up and change their names.
#include "qcp/qcp_api.h"

#include <algorithm>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_nameset.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "qcp/qcp_store.h"
#include "quality/quality_constr.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// Nonzero turns on the fuller index and name checks in VNTEchgqcname; the checks of an added
// constraint do not consult it.
bool data_check(vntenv *env) { return param_get_intval(env, VNT_PARAM_DATACHECK) != 0; }

}  // namespace

// ---- add, delete, count, read ------------------------------------------------

int qcp_add_one(vntenv *env, vntlp *lp, int32_t linnzcnt, int64_t quadnzcnt, double rhs, char sense,
                const int32_t *linind, const double *linval, const int32_t *quadrow, const int32_t *quadcol,
                const double *quadval, const char *name) {
  // Works on the completed problem. The store is created with the first constraint, so a null
  // lp->qc stands for a problem without any.
  int st = prob_complete(env, lp);
  if (!st) {
    qconstrstore *s = lp->qc;
    const bool made = s == nullptr;
    // A new store stays in the local s until the append has succeeded, so a failed first add
    // leaves lp->qc null.
    if (made) s = qcp_store_create(&st);
    if (!st)
      st = qcp_store_append(s, 0, linnzcnt, quadnzcnt, sense, linind, rhs, linval, quadrow, quadcol, quadval, name,
                            env_clock(env));
    if (!st) {
      // From here the problem owns the store. For a store that existed before, this writes back
      // the same pointer.
      lp->qc = s;
      prob_invalidate(env, lp, CHANGE_QCONSTRS);
    } else if (made) {
      // Frees just a store made in this call. One that was there before still belongs to lp and
      // holds its earlier constraints.
      qcp_free_store(&s);
    }
  }
  // Runs on failure as well as on success, so the type is brought in line with whatever lp->qc now
  // holds.
  prob_update_type(lp);
  return st;
}

// Checked way in for both add entries. Every argument is tested before the problem is touched:
// handles, pointers, counts, values, column indices and sense, in that order. Then the name is
// converted to UTF-8 and qcp_add_one runs inside the frame.
int qcp_addqconstr_checked(vntenv *env, vntlp *lp, int32_t linnzcnt, int64_t quadnzcnt, double rhs, int sense,
                           const int32_t *linind, const double *linval, const int32_t *quadrow, const int32_t *quadcol,
                           const double *quadval, const char *lname) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  // The quadratic arrays must be given even when quadnzcnt is 0, while the linear ones may be null
  // when linnzcnt is 0. A negative linnzcnt with null linear arrays passes this line and fails on
  // the next as a bad argument.
  if (!quadrow || !quadcol || !quadval || (linnzcnt > 0 && (!linind || !linval))) return f.ret(VNTERR_NULL_POINTER);
  if (linnzcnt < 0 || quadnzcnt < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  const int32_t n = prob_num_cols(lp);
  // Coefficients and the right-hand side are finite numbers whatever the
  // data check says: no optimizer can use a NaN or an infinite term.
  if (int st = prob_check_doubles(env, 1, &rhs)) return f.ret(st);
  if (int st = prob_check_doubles(env, quadnzcnt, quadval)) return f.ret(st);
  if (int st = prob_check_doubles(env, linnzcnt, linval)) return f.ret(st);
  // Column indices are always checked: the normal form indexes by them.
  if (int st = prob_check_index_range(env, 'c', n, quadnzcnt, quadrow)) return f.ret(st);
  if (int st = prob_check_index_range(env, 'c', n, quadnzcnt, quadcol)) return f.ret(st);
  if (int st = prob_check_index_range(env, 'c', n, linnzcnt, linind)) return f.ret(st);
  // Every consumer reads a sense as 'L' or 'G'.
  if (sense != 'L' && sense != 'G') return f.ret(VNTERR_QCP_SENSE);
  // A null lname leaves name null, and the constraint is then added without a given name.
  const char *name = nullptr;
  char *tofree = nullptr;
  int st = lname ? util_to_utf8(env, lname, &name, &tofree) : 0;
  if (!st)
    st = f.run([&] {
      // The narrowing to char is harmless because sense was compared as an int above. A value such
      // as 332, which is 'L' (76) plus 256, was refused there instead of turning into 'L' here.
      return qcp_add_one(env, lp, linnzcnt, quadnzcnt, rhs, char(sense), linind, linval, quadrow, quadcol, quadval,
                         name);
    });
  // Released after the add, which still reads name, and on the failure paths of the conversion and
  // of the add alike.
  mem_free(&tofree);
  return f.ret(st);
}

// Deletes constraints begin to end, both included. With 3 constraints, 0 to 2 removes all of them,
// while an end of 3 gives VNTERR_INDEX_RANGE. An end below begin is an error here, not an empty
// range. A caller that passes 0 for invalidate has to see to the invalidation itself.
int qcp_delete_range(vntenv *env, vntlp *lp, int32_t begin, int32_t end, int invalidate) {
  int st = prob_complete(env, lp);
  // Tested after completion, against the final count. With no constraints the count is 0 and every
  // range fails, so lp->qc can be used without a null test below.
  if (!st && (begin < 0 || end < begin || end >= qcp_count(env, lp))) st = VNTERR_INDEX_RANGE;
  if (!st) {
    qcp_store_delete_range(lp->qc, begin, end);
    // Dropping the emptied store brings back the state in which lp->qc is null, from which
    // qcp_add_one creates a fresh one.
    if (lp->qc->count == 0) qcp_free_store(&lp->qc);
    if (invalidate) prob_invalidate(env, lp, CHANGE_QCONSTRS);
  }
  prob_update_type(lp);
  return st;
}

// Reads constraint `which` without checking it: the caller must have completed the problem and
// tested the index, since lp->qc and the record are used directly. The linear and quadratic parts
// each follow the same protocol of space, count and surplus.
int qcp_get_qconstr_nocheck(vntenv *, vntlp *lp, int32_t *linnzcnt_p, int64_t *quadnzcnt_p, double *rhs_p,
                            char *sense_p, int32_t *linind, double *linval, int32_t linspace, int32_t *linsurplus_p,
                            int32_t *quadrow, int32_t *quadcol, double *quadval, int64_t quadspace,
                            int64_t *quadsurplus_p, int32_t which) {
  if (linsurplus_p) *linsurplus_p = 0;
  if (linnzcnt_p) *linnzcnt_p = 0;
  if (quadsurplus_p) *quadsurplus_p = 0;
  if (quadnzcnt_p) *quadnzcnt_p = 0;
  const qconstr *q = lp->qc->records[which];
  if (rhs_p) *rhs_p = q->rhs;
  if (sense_p) *sense_p = q->sense;
  int st = 0;
  // Space 0 asks for the length. With 5 linear entries the surplus becomes -5, the count stays 0
  // and the status is VNTERR_NEGATIVE_SURPLUS; with no entries it is a plain success. The arrays
  // may be null in this case.
  if (linspace == 0) {
    if (linsurplus_p) *linsurplus_p = -q->linnzcnt;
    if (q->linnzcnt > 0) st = VNTERR_NEGATIVE_SURPLUS;
  } else if (!linnzcnt_p || !linind || !linval || !linsurplus_p) {
    return VNTERR_NULL_POINTER;
  }
  // Judged apart from the linear part: with linspace 0 and enough quadratic space the quadratic
  // entries are still copied, and the status set by the linear part stays. Both pointer tests come
  // before the first copy, so a null array leaves the other arrays unwritten, though rhs and sense
  // are already set.
  if (quadspace == 0) {
    if (quadsurplus_p) *quadsurplus_p = -q->quadnzcnt;
    if (q->quadnzcnt > 0) st = VNTERR_NEGATIVE_SURPLUS;
  } else if (!quadnzcnt_p || !quadrow || !quadcol || !quadval || !quadsurplus_p) {
    return VNTERR_NULL_POINTER;
  }
  if (linspace != 0) {
    // Copies as much as fits. With 5 entries, space 3 gives 3 copied, count 3 and surplus -2;
    // space 8 gives 5 copied, count 5 and surplus 3.
    const int32_t k = std::min(q->linnzcnt, linspace);
    if (k > 0) {
      std::memcpy(linind, q->linind, size_t(k) * sizeof(int32_t));
      std::memcpy(linval, q->linval, size_t(k) * sizeof(double));
    }
    *linsurplus_p = linspace - q->linnzcnt;
    if (*linsurplus_p < 0)
      st = VNTERR_NEGATIVE_SURPLUS, *linnzcnt_p = linspace;
    else
      *linnzcnt_p = q->linnzcnt;
  }
  if (quadspace != 0) {
    const int64_t k = std::min(q->quadnzcnt, quadspace);
    if (k > 0) {
      std::memcpy(quadrow, q->quadrow, size_t(k) * sizeof(int32_t));
      std::memcpy(quadcol, q->quadcol, size_t(k) * sizeof(int32_t));
      std::memcpy(quadval, q->quadval, size_t(k) * sizeof(double));
    }
    *quadsurplus_p = quadspace - q->quadnzcnt;
    if (*quadsurplus_p < 0)
      st = VNTERR_NEGATIVE_SURPLUS, *quadnzcnt_p = quadspace;
    else
      *quadnzcnt_p = q->quadnzcnt;
  }
  return st;
}

// Checked form of the reader above. The counts and surpluses are zeroed before the first check, so
// they are defined even when the handles are refused.
int qcp_get_qconstr(vntenv *env, vntlp *lp, int32_t *linnzcnt_p, int64_t *quadnzcnt_p, double *rhs_p, char *sense_p,
                    int32_t *linind, double *linval, int32_t linspace, int32_t *linsurplus_p, int32_t *quadrow,
                    int32_t *quadcol, double *quadval, int64_t quadspace, int64_t *quadsurplus_p, int32_t which) {
  api_frame f(env);
  for (int32_t *p : {linsurplus_p, linnzcnt_p})
    if (p) *p = 0;
  for (int64_t *p : {quadsurplus_p, quadnzcnt_p})
    if (p) *p = 0;
  if (int st = f.check_prob(lp)) return f.ret(st);
  // The resolution may replace lp, so the index test and the read below have to come after it and
  // use the same problem.
  if (!prob_resolve_query(&lp)) return f.ret(VNTERR_NO_PROBLEM);
  if (int st = util_index_fault(env, "VNTgetqconstr", which, qcp_count(env, lp))) return f.ret(st);
  return f.run([&] {
    int st = prob_complete(env, lp);
    if (!st)
      st = qcp_get_qconstr_nocheck(env, lp, linnzcnt_p, quadnzcnt_p, rhs_p, sense_p, linind, linval, linspace,
                                   linsurplus_p, quadrow, quadcol, quadval, quadspace, quadsurplus_p, which);
    // Too little space is an answer to a length query, so the code goes through the frame with a
    // minus sign, as a missing name does in VNTgetqconstrindex. VNTgetqconstr compares the outcome
    // with the positive code.
    return st == VNTERR_NEGATIVE_SURPLUS ? -VNTERR_NEGATIVE_SURPLUS : st;
  });
}

// ---- evaluations -------------------------------------------------------------------

double qcp_slack_of_one(const qconstr *q, const double *x, double *slack, detclock *clock) {
  // Returns the activity and, if asked, the slack rhs - activity. Each stored triple counts once,
  // with no factor one half. With rhs 10, a linear term 2*x0, a quadratic term 1*x0*x1 and x = (3,
  // 1), the activity is 6 + 3 = 9 and the slack 1. A violated 'L' row has a negative slack, a
  // violated 'G' row a positive one. x is indexed by column and must reach the largest index used.
  double a = 0.0;
  for (int32_t k = 0; k < q->linnzcnt; ++k) a += q->linval[k] * x[q->linind[k]];
  for (int64_t k = 0; k < q->quadnzcnt; ++k) a += q->quadval[k] * x[q->quadrow[k]] * x[q->quadcol[k]];
  detclock_charge(clock, uint64_t(q->linnzcnt) + uint64_t(q->quadnzcnt) + 1);
  if (slack) *slack = q->rhs - a;
  return a;
}

namespace {

// The current x of every column: the solution of a continuous problem (1217
// without one).
int current_x(vntenv *env, vntlp *lp, double **x) {
  const int32_t n = lp->lpdata->ncols;
  *x = static_cast<double *>(mem_alloc(size_t(n > 0 ? n : 1) * sizeof(double)));
  if (!*x) return VNTERR_NO_MEMORY;
  // The current solution of a MIP is its incumbent.
  const prob_hooks &h = prob_hooks_get();
  // Stands unless one of the branches below fetches values. A MIP without the incumbent hook or
  // without columns therefore also reports that there is no solution.
  int st = VNTERR_NO_SOLN;
  if (prob_is_mip(lp)) {
    if (h.mip_incumbent_values && n > 0) st = h.mip_incumbent_values(env, lp, nullptr, *x, 0, n - 1);
  } else if (prob_has_solution(lp)) {
    st = prob_get_x(env, lp, *x, 0, n - 1);
  }
  // On failure nothing is left to the caller; on success the caller owns the array and must free
  // it.
  if (st) mem_free(x);
  return st;
}

}  // namespace

// Slacks of constraints begin to end, both included, written from slack[0] on. The range is not
// tested here, so the callers check it first. If completion or the solution fails, slack is left
// untouched.
int qcp_slacks_at_solution(vntenv *env, vntlp *lp, double *slack, int32_t begin, int32_t end) {
  if (int st = prob_complete(env, lp)) return st;
  double *x = nullptr;
  if (int st = current_x(env, lp, &x)) return st;
  for (int32_t i = begin; i <= end; ++i) qcp_slack_of_one(lp->qc->records[i], x, &slack[i - begin], env_clock(env));
  mem_free(&x);
  return 0;
}

// Covers every constraint at a point supplied by the caller, so no solution is needed. With no
// constraints neither x nor slack is read, which is why VNTqconstrslackfromx accepts null pointers
// then.
int qcp_slacks_from_x(vntenv *env, vntlp *lp, const double *x, double *slack) {
  for (int32_t i = 0; i < qcp_count(env, lp); ++i) qcp_slack_of_one(lp->qc->records[i], x, &slack[i], env_clock(env));
  return 0;
}

namespace {

// Minimum and maximum of nonzero absolute values, first of equals kept.
struct extremes {
  // These values remain if no nonzero is seen: the minimum reads 1e75, the maximum 0 and the
  // positions -1, so a caller can tell an empty range by its position.
  double minv = 1e75, maxv = 0.0;
  int32_t minpos[3] = {-1, -1, -1}, maxpos[3] = {-1, -1, -1};
  void see(double v, int32_t a, int32_t b, int32_t c) {
    const double m = v < 0 ? -v : v;
    // Zeros are skipped, and so is a NaN, the one value that differs from itself.
    if (m == 0.0 || m != m) return;
    // Both ends are tested for each value, so the first nonzero can set both. After 0, -4, 2, 4
    // the minimum is 2 and the maximum 4, placed at the -4 because the later equal value does not
    // pass the strict comparison.
    if (m < minv) minv = m, minpos[0] = a, minpos[1] = b, minpos[2] = c;
    if (m > maxv) maxv = m, maxpos[0] = a, maxpos[1] = b, maxpos[2] = c;
  }
};

// Lets a caller pass null for any result it does not want.
template <class T> void put(T *p, T v) {
  if (p) *p = v;
}

}  // namespace

// Range of the absolute quadratic coefficients over all constraints, with the constraint, row and
// column of each end. The signs are lost, and a problem without such entries yields the starting
// values of extremes.
void qcp_quad_coef_range(const vntlp *lp, double *minval, int32_t *minqc, int32_t *minrow, int32_t *mincol,
                         double *maxval, int32_t *maxqc, int32_t *maxrow, int32_t *maxcol, detclock *clock) {
  extremes e;
  for (int32_t i = 0; i < qcp_count(nullptr, lp); ++i) {
    const qconstr *q = lp->qc->records[i];
    for (int64_t k = 0; k < q->quadnzcnt; ++k) e.see(q->quadval[k], i, q->quadrow[k], q->quadcol[k]);
    detclock_charge(clock, uint64_t(q->quadnzcnt) + 1);
  }
  put(minval, e.minv), put(minqc, e.minpos[0]), put(minrow, e.minpos[1]), put(mincol, e.minpos[2]);
  put(maxval, e.maxv), put(maxqc, e.maxpos[0]), put(maxrow, e.maxpos[1]), put(maxcol, e.maxpos[2]);
}

// The same scan over the linear coefficients. An entry has one column, so the third position is
// filled with -1 and not reported.
void qcp_lin_coef_range(const vntlp *lp, double *minval, int32_t *minqc, int32_t *mincol, double *maxval,
                        int32_t *maxqc, int32_t *maxcol, detclock *clock) {
  extremes e;
  for (int32_t i = 0; i < qcp_count(nullptr, lp); ++i) {
    const qconstr *q = lp->qc->records[i];
    for (int32_t k = 0; k < q->linnzcnt; ++k) e.see(q->linval[k], i, q->linind[k], -1);
    detclock_charge(clock, uint64_t(q->linnzcnt) + 1);
  }
  put(minval, e.minv), put(minqc, e.minpos[0]), put(mincol, e.minpos[1]);
  put(maxval, e.maxv), put(maxqc, e.maxpos[0]), put(maxcol, e.maxpos[1]);
}

// Right-hand sides of zero do not count, so the minimum is the smallest nonzero magnitude and not
// 0.
void qcp_rhs_range(const vntlp *lp, double *minval, int32_t *minqc, double *maxval, int32_t *maxqc, detclock *clock) {
  extremes e;
  for (int32_t i = 0; i < qcp_count(nullptr, lp); ++i) e.see(lp->qc->records[i]->rhs, i, -1, -1);
  detclock_charge(clock, uint64_t(qcp_count(nullptr, lp)) + 1);
  put(minval, e.minv), put(minqc, e.minpos[0]);
  put(maxval, e.maxv), put(maxqc, e.maxpos[0]);
}

// ---- names -------------------------------------------------------------------------

int qcp_get_qconstr_name(vntenv *env, vntlp *lp, char *buf_str, int64_t bufspace, int64_t *surplus_p, int32_t which) {
  api_frame f(env);
  if (surplus_p) *surplus_p = 0;
  if (int st = f.check_prob(lp)) return f.ret(st);
  if (!prob_resolve_query(&lp)) return f.ret(VNTERR_NO_PROBLEM);
  return f.run([&] {
    if (int st = prob_complete(env, lp)) return st;
    if (int st = util_index_fault(env, "VNTgetqconstrname", which, qcp_count(env, lp))) return st;
    if (!qcp_has_names(lp)) return VNTERR_NO_NAMES;
    // Two forms are allowed: bufspace 0 with surplus_p, which asks for the length and needs no
    // buffer, or a positive bufspace with both buffer and surplus_p.
    if ((bufspace != 0 || !surplus_p) && (!buf_str || bufspace <= 0 || !surplus_p)) return VNTERR_NULL_POINTER;
    const char *name = util_names_get(lp->qc->names, which);
    const int64_t len = int64_t(std::strlen(name));
    char *tmp = nullptr;
    // Surplus counted with the terminating null. For the name "abc" a length query gives -4, a
    // buffer of 10 gives 6 and a buffer of 2 gives -2.
    int64_t shortfall = -(len + 1);
    if (bufspace > 0) {
      // The part that fits is cut out in the stored encoding first and then converted into the
      // caller's buffer. When the name is too long this piece has no terminating null.
      tmp = static_cast<char *>(mem_alloc(size_t(bufspace)));
      if (!tmp) return VNTERR_NO_MEMORY;
      const int64_t k = std::min(len + 1, bufspace);
      std::memcpy(tmp, name, size_t(k));
      shortfall = bufspace - (len + 1);
    }
    int st = util_from_utf8(env, buf_str, bufspace, surplus_p, tmp ? tmp : name, bufspace, shortfall);
    mem_free(&tmp);
    // A length query goes out with the minus sign that marks an answer; a real buffer that was too
    // small keeps the positive error code.
    return st == VNTERR_NEGATIVE_SURPLUS && bufspace == 0 ? -VNTERR_NEGATIVE_SURPLUS : st;
  });
}

// Copies the names of a whole range, both ends included. It opens no frame of its own, so the
// status goes straight back to the caller. Completion comes before the name and range tests, which
// need the final store.
int qcp_copy_names(vntenv *env, vntlp *lp, char **name, char *store, int64_t storespace, int64_t *surplus_p,
                   int32_t begin, int32_t end) {
  if (surplus_p) *surplus_p = 0;
  if (int st = env_check_handles_redirect(env, &lp)) return st;
  if (int st = prob_complete(env, lp)) return st;
  if (!qcp_has_names(lp)) return VNTERR_NO_NAMES;
  if (util_check_range(env, "VNTPgetqconstrname", begin, end, 0, qcp_count(env, lp))) return -VNTERR_INDEX_RANGE;
  return util_names_copy_out(lp->qc->names, name, store, storespace, surplus_p, begin, end);
}

// Drops the names and keeps the constraints. Refused for a fixed problem and whenever
// cb_refuse_busy objects; having no constraints at all counts as success.
int qcp_delete_names(vntenv *env, vntlp *lp) {
  if (!prob_is_valid_env(env)) return VNTERR_NO_ENVIRONMENT;
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  if (!prob_is_not_fixed(lp)) return VNTERR_NOT_ONE_PROBLEM;
  if (int st = cb_refuse_busy(env, lp)) return st;
  if (int st = prob_complete(env, lp)) return st;
  if (lp->qc) util_names_free(&lp->qc->names);
  return 0;
}

// ---- entries -------------------------------------------------------------------------

extern "C" {

int VNTaddqconstr(VNTENVptr env, VNTLPptr lp, int linnzcnt, int quadnzcnt, double rhs, int sense, const int *linind,
                  const double *linval, const int *quadrow, const int *quadcol, const double *quadval,
                  const char *lname_str) {
  return qcp_addqconstr_checked(env, lp, linnzcnt, quadnzcnt, rhs, sense, linind, linval, quadrow, quadcol, quadval,
                                lname_str);
}

int VNTLaddqconstr(VNTENVptr env, VNTLPptr lp, VNTDIM linnzcnt, VNTLONG quadnzcnt, double rhs, VNTINT sense,
                   const VNTDIM *linind, const double *linval, const VNTDIM *quadrow, const VNTDIM *quadcol,
                   const double *quadval, const char *lname_str) {
  return qcp_addqconstr_checked(env, lp, linnzcnt, quadnzcnt, rhs, sense, linind, linval, quadrow, quadcol, quadval,
                                lname_str);
}

int VNTdelqconstrs(VNTENVptr env, VNTLPptr lp, int begin, int end) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  // Tested here so that a bad range is reported under the entry's name; qcp_delete_range tests
  // again once the problem is complete.
  if (util_check_range(env, "VNTdelqconstrs", begin, end, 0, qcp_count(env, lp))) return f.ret(VNTERR_INDEX_RANGE);
  return f.run([&] { return qcp_delete_range(env, lp, begin, end, 1); });
}

// Returns a count and not a status: errors pass through the frame, but the caller sees 0, the same
// as for a problem without quadratic constraints.
int VNTgetnumqconstrs(VNTCENVptr env, VNTCLPptr lp) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  int st = env_check_handles(env, q);
  // Being inside the informational callback is no obstacle to reading the count.
  if (st && st != VNTERR_IN_INFOCALLBACK) {
    f.ret(st);
    return 0;
  }
  if (!prob_resolve_query(&q)) {
    f.ret(VNTERR_NO_PROBLEM);
    return 0;
  }
  return qcp_count(env, q);
}

int VNTgetqconstr(VNTCENVptr env, VNTCLPptr lp, int *linnzcnt_p, int *quadnzcnt_p, double *rhs_p, char *sense_p,
                  int *linind, double *linval, int linspace, int *linsurplus_p, int *quadrow, int *quadcol,
                  double *quadval, int quadspace, int *quadsurplus_p, int which) {
  if (linsurplus_p) *linsurplus_p = 0;
  if (quadsurplus_p) *quadsurplus_p = 0;
  // The reader works with 64-bit quadratic counts; these locals take them until they are known to
  // fit an int.
  int64_t qn = 0, qs = 0;
  // Null stays null for the two quadratic outputs, so the reader's pointer tests judge what the
  // caller really passed and not the locals.
  int st = qcp_get_qconstr(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), linnzcnt_p, quadnzcnt_p ? &qn : nullptr,
                           rhs_p, sense_p, linind, linval, linspace, linsurplus_p, quadrow, quadcol, quadval, quadspace,
                           quadsurplus_p ? &qs : nullptr, which);
  // With too little space the counts and the surplus are still valid results and must be handed
  // on; after any other error they are not.
  if (st != 0 && st != VNTERR_NEGATIVE_SURPLUS) return st;
  int nst = 0;
  if (quadnzcnt_p && util_long_to_int(qn, quadnzcnt_p)) nst = VNTERR_OVERFLOW;
  if (quadsurplus_p && util_long_to_int(qs, quadsurplus_p)) nst = VNTERR_OVERFLOW;
  if (nst) {
    // The reader's own frame has ended by now, so the overflow needs a new one. It replaces a
    // negative surplus as the status.
    api_frame f(env);
    return f.ret(nst);
  }
  return st;
}

int VNTLgetqconstr(VNTCENVptr env, VNTCLPptr lp, VNTDIM *linnzcnt_p, VNTLONG *quadnzcnt_p, double *rhs_p, char *sense_p,
                   VNTDIM *linind, double *linval, VNTDIM linspace, VNTDIM *linsurplus_p, VNTDIM *quadrow,
                   VNTDIM *quadcol, double *quadval, VNTLONG quadspace, VNTLONG *quadsurplus_p, VNTDIM which) {
  return qcp_get_qconstr(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), linnzcnt_p, quadnzcnt_p, rhs_p, sense_p,
                         linind, linval, linspace, linsurplus_p, quadrow, quadcol, quadval, quadspace, quadsurplus_p,
                         which);
}

int VNTgetqconstrslack(VNTCENVptr env, VNTCLPptr lp, double *slack, int begin, int end) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = f.check_prob(q)) return f.ret(st);
  if (!prob_resolve_query(&q)) return f.ret(VNTERR_NO_PROBLEM);
  if (!slack) return f.ret(VNTERR_NULL_POINTER);
  if (util_check_range(e, "VNTgetqconstrslack", begin, end, 0, qcp_count(e, q))) return f.ret(-VNTERR_INDEX_RANGE);
  return f.run([&] { return qcp_slacks_at_solution(e, q, slack, begin, end); });
}

int VNTqconstrslackfromx(VNTCENVptr env, VNTCLPptr lp, const double *x, double *slack) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  vntenv *e = const_cast<vntenv *>(env);
  // Unlike the slack entry above, this one does not resolve the handle to another problem; outside
  // the callback a fixed problem is refused.
  int st = env_check_handles(e, q);
  if (st == VNTERR_IN_INFOCALLBACK) {
    // Allowed inside the informational callback.
    st = prob_is_valid(q) ? 0 : VNTERR_NO_PROBLEM;
  } else if (!st && (!prob_is_valid(q) || !prob_is_not_fixed(q))) {
    st = VNTERR_NOT_ONE_PROBLEM;
  }
  if (st) return f.ret(st);
  if (qcp_count(e, q) > 0 && (!x || !slack)) return f.ret(VNTERR_NULL_POINTER);
  // A given x is read over all columns, so it needs ncols entries even if the constraints use few
  // of them.
  if (x && (st = prob_check_nan(e, q->lpdata->ncols, x))) return f.ret(st);
  return f.run([&] { return qcp_slacks_from_x(e, q, x, slack); });
}

// Signed violation of each constraint in the range, at x or, when x is null, at the current
// solution. The result is 0 where the constraint holds, positive where the activity exceeds the
// right-hand side and negative where it falls short.
int VNTgetqconstrinfeas(VNTCENVptr env, VNTCLPptr lp, const double *x, double *infeasout, int begin, int end) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = f.check_prob(q)) return f.ret(st);
  if (!prob_resolve_query(&q)) return f.ret(VNTERR_NO_PROBLEM);
  if (!infeasout) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    if (int st = prob_complete(e, q)) return st;
    if (util_check_range(e, "VNTgetqconstrinfeas", begin, end, 0, qcp_count(e, q))) return -VNTERR_INDEX_RANGE;
    double *xx = nullptr;
    if (x) {
      const int32_t n = q->lpdata->ncols;
      if (int st = prob_check_nan(e, n, x)) return st;
      // The caller's point is copied so that xx is owned in both branches and the one release at
      // the end fits both.
      xx = static_cast<double *>(mem_alloc(size_t(n > 0 ? n : 1) * sizeof(double)));
      if (!xx) return VNTERR_NO_MEMORY;
      if (n > 0) std::memcpy(xx, x, size_t(n) * sizeof(double));
    } else if (int st = current_x(e, q, &xx)) {
      return st;
    }
    for (int32_t i = begin; i <= end; ++i) {
      const qconstr *c = q->qc->records[i];
      double v = 0;
      qcp_slack_of_one(c, xx, &v, env_clock(e));
      double &out = infeasout[i - begin];
      // With rhs 10, an 'L' row of activity 12 has v = -2 and yields 2; a 'G' row of activity 7
      // has v = 3 and yields -3.
      if (c->sense == 'L')
        out = v > 0 ? 0.0 : -v;
      else if (c->sense == 'G')
        out = v < 0 ? 0.0 : -v;
      else
        out = v;
    }
    mem_free(&xx);
    return 0;
  });
}

int VNTgetxqxax(VNTCENVptr env, VNTCLPptr lp, double *xqxax, int begin, int end) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = f.check_prob(q)) return f.ret(st);
  if (!prob_resolve_query(&q)) return f.ret(VNTERR_NO_PROBLEM);
  if (!xqxax) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    if (int st = prob_complete(e, q)) return st;
    if (util_check_range(e, "VNTgetxqxax", begin, end, 0, qcp_count(e, q))) return -VNTERR_INDEX_RANGE;
    // The solution's values (a MIP's incumbent); 1217 without them.
    if (int st = qcp_slacks_at_solution(e, q, xqxax, begin, end)) return st;
    // The array holds slacks at this point, and rhs - slack turns each back into the activity: rhs
    // 10 and slack 1 give 9. The linear terms are included.
    for (int32_t i = begin; i <= end; ++i) xqxax[i - begin] = q->qc->records[i]->rhs - xqxax[i - begin];
    return 0;
  });
}

int VNTgetqconstrindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  vntenv *e = const_cast<vntenv *>(env);
  int st = env_check_handles(e, q);
  if (st && st != VNTERR_IN_INFOCALLBACK) return f.ret(st);
  if (!prob_resolve_query(&q)) return f.ret(VNTERR_NO_PROBLEM);
  return f.run([&] {
    if (int s = prob_complete(e, q)) return s;
    // Comes before the pointer test, so a problem without names answers VNTERR_NO_NAMES even when
    // the arguments are null.
    if (!q->qc || !q->qc->names) return VNTERR_NO_NAMES;
    if (!lname_str || !index_p) return VNTERR_NULL_POINTER;
    const char *name = nullptr;
    char *tofree = nullptr;
    int s = util_to_utf8(e, lname_str, &name, &tofree);
    if (!s) {
      // The search uses the UTF-8 form made above. If the name is not found, *index_p keeps its
      // old value.
      const int32_t at = util_names_find(q->qc->names, name);
      if (at < 0)
        s = -VNTERR_NAME_NOT_FOUND;  // a missing name is an answer, not printed
      else
        *index_p = at;
    }
    mem_free(&tofree);
    return s;
  });
}

int VNTgetqconstrname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace, int *surplus_p, int which) {
  if (surplus_p) *surplus_p = 0;
  // Takes the 64-bit surplus, which is passed on once it fits an int. A null surplus_p is handed
  // down as null so that the pointer test there still applies.
  int64_t s64 = 0;
  int st = qcp_get_qconstr_name(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), buf_str, bufspace,
                                surplus_p ? &s64 : nullptr, which);
  if (st != 0 && st != VNTERR_NEGATIVE_SURPLUS) return st;
  if (surplus_p && util_long_to_int(s64, surplus_p)) {
    api_frame f(env);
    return f.ret(VNTERR_OVERFLOW);
  }
  return st;
}

int VNTLgetqconstrname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, VNTSIZE bufspace, VNTSIZE *surplus_p,
                       VNTDIM which) {
  return qcp_get_qconstr_name(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), buf_str, bufspace, surplus_p, which);
}

int VNTEchgqcname(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, char **newname) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  if (cnt < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  if (!indices || !newname) return f.ret(VNTERR_NULL_POINTER);
  // Cleared first, because the release at the end is reached whether or not the conversion
  // succeeded.
  namevector nv{};
  int st = util_names_to_utf8(env, newname, cnt, &nv);
  if (!st) {
    const int32_t count = qcp_count(env, lp);
    // Indices are always range-checked; repeats and null names only under
    // the data check.
    if (data_check(env)) {
      st = prob_check_index_list(env, 'r', count, cnt, indices);
      if (!st) st = prob_check_names(env, cnt, nv.names);
    } else {
      st = prob_check_index_range(env, 'r', count, cnt, indices);
      // Without the data check a null name is still refused here, before anything in the problem
      // changes.
      for (int64_t k = 0; !st && k < cnt; ++k)
        if (!nv.names[k]) st = VNTERR_NULL_POINTER;
    }
  }
  if (!st)
    st = f.run([&] {
      // Precedes the early return, so the call invalidates even when there is nothing to rename.
      prob_invalidate(env, lp, CHANGE_NAMES);
      qconstrstore *s = lp->qc;
      if (!s || cnt <= 0) return 0;
      // A store without names gets a full set first: one entry for each constraint, added with
      // null names, so that the change below finds an entry at every checked index.
      if (!s->names) {
        int c = 0;
        nameset *ns = util_names_create(s->count, int64_t(s->count) * 17, 'q', 1, &c);
        if (!ns) return c ? c : VNTERR_NO_MEMORY;
        // The set is attached to the store after it has been filled. If filling fails it is freed
        // and the constraints stay unnamed.
        if (s->count > 0 && (c = util_names_add(ns, s->count, nullptr, env_clock(env))) != 0) {
          util_names_free(&ns);
          return c;
        }
        s->names = ns;
      }
      return util_names_change(s->names, cnt, indices, nv.names);
    });
  util_free_name_vector(&nv);
  return f.ret(st);
}

}  // extern "C"

// The quality measures read the constraints through these hooks.
namespace {
// Fills a view that borrows the record's arrays, so it must not be freed and does not outlast the
// constraint. For an index out of range it returns false and leaves *v alone.
bool qc_view(const vntlp *lp, int32_t q, qconstrview *v) {
  if (!lp->qc || q < 0 || q >= lp->qc->count) return false;
  const qconstr *c = lp->qc->records[q];
  v->rhs = c->rhs;
  v->sense = c->sense;
  v->cnt = c->linnzcnt;
  v->ind = c->linind;
  v->val = c->linval;
  v->qcnt = c->quadnzcnt;
  v->qrow = c->quadrow;
  v->qcol = c->quadcol;
  v->qval = c->quadval;
  return true;
}
// The guard keeps a problem without constraints from failing for want of a solution, and avoids
// the range 0 to -1. A caller must not ask for more than the number of constraints.
int qc_slacks(vntenv *env, vntlp *lp, double *slack, int32_t count) {
  return count > 0 ? qcp_slacks_at_solution(env, lp, slack, 0, count - 1) : 0;
}
const char *qc_name(vntenv *env, vntlp *lp, int32_t q) { return qcp_get_name(env, lp, q); }
// Filled by position, so the order has to follow the members of qualityqchooks. The table is
// handed over by address and therefore has static lifetime.
const qualityqchooks g_quality_qc_hooks = {qcp_count, qc_view, qc_slacks, qc_name};
// Exists for its initializer: the comma expression installs the hooks during static initialization
// and yields true. It has to stay below the table it passes on.
[[maybe_unused]] const bool g_quality_qc_installed = (quality_install_qc_hooks(&g_quality_qc_hooks), true);
}  // namespace
