// The C API of user cuts and lazy constraints: adding, counting, reading,
// naming and freeing the two sets.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/io_namequery.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/util.h"
#include "base/util_nameset.h"
#include "genc/mipext_cuts.h"
#include "problem/prob_cache.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_util.h"
#include "vanto/vanto.h"

namespace {

// Backs the public entry points of both row sets with one worker per operation, where the lazy
// flag picks the set. Each worker opens an API frame, then either hands over to the mipext
// functions or reads the set's record directly. The extern "C" functions at the end forward their
// arguments with the flag fixed. This selector yields null while a set has no record, and it
// follows lp->lpdata unchecked, so a caller has to establish first that the problem has LP data.
const usercutset *set_of(const vntlp *lp, bool lazy) { return lazy ? lp->lpdata->lazycons : lp->lpdata->usercuts; }

// The add entries of both widths: the begins are widened to 64 bits (1001
// when that fails), the names converted to the internal encoding, and the
// rows appended; a failure is reported once.
template <class B>
int add_entry(VNTENVptr env, VNTLPptr lp, bool lazy, int rcnt, int64_t nzcnt, const double *rhs, const char *sense,
              const B *rmatbeg, const int *rmatind, const double *rmatval, char **rowname) {
  api_frame f(env);
  return f.run([&] {
    const int64_t *beg = nullptr;
    int64_t *wide = nullptr;
    if constexpr (std::is_same_v<B, int64_t>) {
      // Begins that are already 64 bits wide are used in place; wide stays null and nothing is
      // copied.
      beg = rmatbeg;
    } else if (rmatbeg && rcnt > 0) {
      // Only rcnt begins are read, because the last row ends at nzcnt: with begins {0, 3} and
      // nzcnt 5, row 0 holds entries 0 to 2 and row 1 holds 3 and 4. Returning here skips the
      // cleanup below, which is fine as neither buffer exists yet.
      if (!(wide = mem_alloc_n<int64_t>(rcnt))) return VNTERR_NO_MEMORY;
      for (int i = 0; i < rcnt; ++i) wide[i] = rmatbeg[i];
      beg = wide;
    }
    namevector nv{};
    // A failed conversion skips the append but still reaches the two releases below, so the name
    // vector starts out zeroed.
    int st = rowname && rcnt > 0 ? util_names_to_utf8(env, rowname, rcnt, &nv) : 0;
    if (!st) {
      const char *const *names = rowname && rcnt > 0 ? nv.names : nullptr;
      st = lazy ? mipext_add_lazy_constraints(env, lp, rcnt, nzcnt, rhs, sense, beg, rmatind, rmatval, names)
                : mipext_add_user_cuts(env, lp, rcnt, nzcnt, rhs, sense, beg, rmatind, rmatval, names);
    }
    util_free_name_vector(&nv);
    mem_free(&wide);
    return st;
  });
}

// The return value is the count itself, so a failure also comes back as 0; its status goes only to
// the frame. A caller can't tell an absent set from an error by the result alone.
int count_entry(VNTCENVptr env, VNTCLPptr lp, bool lazy) {
  api_frame f(env);
  if (int st = env_check_handles(env, lp)) {
    f.ret(st);
    return 0;
  }
  if (!lp || !lp->lpdata) {
    f.ret(VNTERR_NO_PROBLEM);
    return 0;
  }
  const usercutset *s = set_of(lp, lazy);
  return s ? s->count : 0;
}

int get_entry(VNTCENVptr env, VNTCLPptr lp, bool lazy, int *cuttype, VNTLONG *rcnt, VNTLONG *nzcnt, double **rhs,
              char **sense, VNTLONG **rmatbeg, int **rmatind, double **rmatval) {
  api_frame f(env, api_frame::QUIET);
  // The counts are cleared and the cut type set before any check, so these outputs are defined
  // even when the call fails. The array pointers are not touched here.
  if (rcnt) *rcnt = 0;
  if (nzcnt) *nzcnt = 0;
  if (cuttype) *cuttype = MIPEXT_CUTTYPE_USER;
  // Locals take the counts because the getter writes a 32-bit row count while the caller's is a
  // VNTLONG, and because either caller pointer may be null.
  int32_t count = 0;
  int64_t nz = 0;
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  int st = lazy ? mipext_get_lazy_arrays(e, q, &count, &nz, rhs, sense, rmatbeg, rmatind, rmatval)
                : mipext_get_usercut_arrays(e, q, &count, &nz, rhs, sense, rmatbeg, rmatind, rmatval);
  if (!st) {
    if (rcnt) *rcnt = count;
    if (nzcnt) *nzcnt = nz;
  }
  return f.ret(st);
}

// The name of row `which` into buf (bufspace bytes) in the API encoding.
// bufspace 0 asks for the size: 1207 with the negative surplus, not printed.
int name_entry(VNTCENVptr env, VNTCLPptr lp, bool lazy, char *buf, int bufspace, int *surplus_p, int which) {
  api_frame f(env);
  // Both live outside the lambda: tmp is freed on every path out of it, and sur is delivered after
  // it, also when the status is an error.
  char *tmp = nullptr;
  int64_t sur = 0;
  int st = f.run([&]() -> int {
    if (buf && bufspace > 0 && !(tmp = mem_alloc_n<char>(bufspace))) return VNTERR_NO_MEMORY;
    vntlp *q = const_cast<vntlp *>(lp);
    vntenv *e = const_cast<vntenv *>(env);
    if (int s = env_check_handles(env, q)) return s;
    // This may redirect q, so the set is looked up only afterwards.
    if (!prob_resolve_query(&q)) return VNTERR_NO_PROBLEM;
    if (int s = prob_complete(e, q)) return s;
    const usercutset *set = set_of(q, lazy);
    const int32_t count = set ? set->count : 0;
    // Without a set the count is 0, and this range check is what keeps a null set from being
    // dereferenced at set->names.
    if (int s = util_index_fault(e, lazy ? "VNTEgetlazyconstraintname" : "VNTEgetusercutname", which, count)) return s;
    char dflt[32];
    const char *text = nullptr;
    if (set->names) {
      text = util_names_get(set->names, which);
    } else {
      // Default names count from 1 while rows count from 0: row 0 of the user cuts reads "u1", row
      // 4 of the lazy constraints "l5".
      std::snprintf(dflt, sizeof dflt, "%c%lld", lazy ? MIPEXT_LAZY_LETTER : MIPEXT_USERCUT_LETTER,
                    static_cast<long long>(which) + 1);
      text = dflt;
    }
    const int64_t len = int64_t(std::strlen(text));
    if (bufspace > 0 && (!buf || !surplus_p)) return VNTERR_NULL_POINTER;
    if (bufspace <= 0) {
      if (!surplus_p) return VNTERR_NULL_POINTER;
      // The surplus counts the terminator, so "u1" gives -3 and the caller needs 3 bytes. A
      // negative bufspace is treated as a size query too.
      sur = -(len + 1);
      return -VNTERR_NEGATIVE_SURPLUS;  // the size query is an answer, not printed
    }
    // For a name of 5 characters, bufspace 6 copies 5 bytes plus the terminator and leaves surplus
    // 0. With bufspace 5 there is no room for the terminator: the surplus is -1 and the function
    // returns before anything is written to buf.
    const int64_t n = len < bufspace ? len : bufspace;
    std::memcpy(tmp, text, size_t(n));
    if (len < bufspace) tmp[len] = '\0';
    const int64_t isurplus = bufspace - (len + 1);
    env_charge(e, 2 * uint64_t(len) + 1);
    if (isurplus < 0) {
      sur = isurplus;
      return VNTERR_NEGATIVE_SURPLUS;
    }
    return util_from_utf8(e, buf, bufspace, &sur, tmp, bufspace, isurplus);
  });
  mem_free(&tmp);
  if (surplus_p) {
    // The surplus is kept in 64 bits and narrowed only here; a value that does not fit an int
    // gives an overflow status and leaves *surplus_p unwritten.
    if (sur < INT32_MIN || sur > INT32_MAX) return f.ret(VNTERR_OVERFLOW);
    *surplus_p = int(sur);
  }
  return st;
}

// The names of rows begin..end into the caller's store, one pointer each,
// in the API encoding (64-bit store size and surplus). 3003 for a problem
// that is not a MIP, 1219 without a set or without names.
int names_entry(VNTCENVptr env, VNTCLPptr lp, bool lazy, char **name, char *store, VNTSIZE storesize,
                VNTSIZE *surplus_p, int begin, int end) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  const usercutset *set = nullptr;
  // Resolves the problem, then the set, then the range, so a problem that is not a MIP is reported
  // ahead of missing names. Unlike the single-name query, a nameless set gets no default names
  // here. It fills q and set by reference for pack, which must not run unless this succeeded.
  auto open = [&]() -> int {
    if (int st = qry_open(e, &q, false, true)) return st;
    if (int st = prob_check_mip(q)) return st;
    set = set_of(q, lazy);
    if (!set || !set->names) return VNTERR_NO_NAMES;
    return qry_range(e, lazy ? "VNTPgetlazyconstraintname" : "VNTPgetusercutname", begin, end, set->count);
  };
  // Lays the names end to end, terminators included, and keeps adding lengths after the space runs
  // out so that the surplus covers the whole range. With "c1" and "c10" in 5 bytes, the first is
  // copied at offset 0; the second gets a pointer at offset 3 but is not copied, as 3 + 4 exceeds
  // 5, and the surplus is -2.
  auto pack = [&](char **ptr, char *at, int64_t space, int64_t *isurplus) {
    int64_t used = 0;
    for (int k = begin; k <= end; ++k) {
      const char *nm = util_names_get(set->names, k);
      if (!nm) nm = "";
      const int64_t len = int64_t(std::strlen(nm)) + 1;
      // A name starting beyond the store gets a null pointer. Once one name does not fit, used
      // exceeds space, so no later name is copied either.
      if (ptr) ptr[k - begin] = used < space ? at + used : nullptr;
      if (at && used + len <= space) std::memcpy(at + used, nm, size_t(len));
      used += len;
    }
    env_charge(e, uint64_t(used) + 1);
    *isurplus = space - used;
    return *isurplus < 0 ? VNTERR_NEGATIVE_SURPLUS : 0;
  };
  return f.run([&] { return util_name_range_query(e, name, store, storesize, surplus_p, begin, end, open, pack); });
}

int free_entry(VNTENVptr env, VNTLPptr lp, bool lazy) {
  api_frame f(env, api_frame::QUIET);
  int st = env_check_handles(env, lp);
  // A busy refusal comes before any change, so a refused call leaves the set as it was.
  if (!st) st = cb_refuse_busy(env, lp);
  if (st) return f.ret(st);
  // Freeing from a missing problem counts as success, unlike counting, which reports 1009.
  if (!lp || !lp->lpdata) return 0;
  // Lazy constraints belong to the model, so removing them is announced as deleted rows, even when
  // the set is already absent. User cuts are freed without any such notice.
  if (lazy) prob_invalidate(env, lp, CHANGE_ROWS_DELETED);
  mipext_cutset_free(lazy ? &lp->lpdata->lazycons : &lp->lpdata->usercuts);
  return 0;
}

}  // namespace

extern "C" {

int VNTaddusercuts(VNTENVptr env, VNTLPptr lp, int rcnt, int nzcnt, const double *rhs, const char *sense,
                   const int *rmatbeg, const int *rmatind, const double *rmatval, char **rowname) {
  return add_entry(env, lp, false, rcnt, nzcnt, rhs, sense, rmatbeg, rmatind, rmatval, rowname);
}

// VNTLONG begins take the path without a copy, whereas the int begins of the narrower entry are
// widened first.
int VNTLaddusercuts(VNTENVptr env, VNTLPptr lp, VNTDIM rcnt, VNTLONG nzcnt, const double *rhs, const char *sense,
                    const VNTLONG *rmatbeg, const VNTDIM *rmatind, const double *rmatval, char **rowname) {
  return add_entry(env, lp, false, rcnt, nzcnt, rhs, sense, rmatbeg, rmatind, rmatval, rowname);
}

int VNTaddlazyconstraints(VNTENVptr env, VNTLPptr lp, int rcnt, int nzcnt, const double *rhs, const char *sense,
                          const int *rmatbeg, const int *rmatind, const double *rmatval, char **rowname) {
  return add_entry(env, lp, true, rcnt, nzcnt, rhs, sense, rmatbeg, rmatind, rmatval, rowname);
}

int VNTLaddlazyconstraints(VNTENVptr env, VNTLPptr lp, VNTDIM rcnt, VNTLONG nzcnt, const double *rhs, const char *sense,
                           const VNTLONG *rmatbeg, const VNTDIM *rmatind, const double *rmatval, char **rowname) {
  return add_entry(env, lp, true, rcnt, nzcnt, rhs, sense, rmatbeg, rmatind, rmatval, rowname);
}

int VNTEgetnumusercuts(VNTCENVptr env, VNTCLPptr lp) { return count_entry(env, lp, false); }
int VNTEgetnumlazyconstraints(VNTCENVptr env, VNTCLPptr lp) { return count_entry(env, lp, true); }

int VNTEgetusercuts(VNTCENVptr env, VNTCLPptr lp, int *cuttype_p, VNTLONG *rcnt_p, VNTLONG *nzcnt_p, double **rhs,
                    char **sense, VNTLONG **rmatbeg, int **rmatind, double **rmatval) {
  return get_entry(env, lp, false, cuttype_p, rcnt_p, nzcnt_p, rhs, sense, rmatbeg, rmatind, rmatval);
}
int VNTEgetlazyconstraints(VNTCENVptr env, VNTCLPptr lp, int *cuttype_p, VNTLONG *rcnt_p, VNTLONG *nzcnt_p,
                           double **rhs, char **sense, VNTLONG **rmatbeg, int **rmatind, double **rmatval) {
  return get_entry(env, lp, true, cuttype_p, rcnt_p, nzcnt_p, rhs, sense, rmatbeg, rmatind, rmatval);
}

int VNTEgetusercutname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace, int *surplus_p, int which) {
  return name_entry(env, lp, false, buf_str, bufspace, surplus_p, which);
}
int VNTEgetlazyconstraintname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace, int *surplus_p, int which) {
  return name_entry(env, lp, true, buf_str, bufspace, surplus_p, which);
}

int VNTPgetusercutname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore, VNTSIZE storesize,
                       VNTSIZE *surplus_p, int begin, int end) {
  return names_entry(env, lp, false, name, namestore, storesize, surplus_p, begin, end);
}
int VNTPgetlazyconstraintname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore, VNTSIZE storesize,
                              VNTSIZE *surplus_p, int begin, int end) {
  return names_entry(env, lp, true, name, namestore, storesize, surplus_p, begin, end);
}

int VNTfreeusercuts(VNTENVptr env, VNTLPptr lp) { return free_entry(env, lp, false); }
int VNTfreelazyconstraints(VNTENVptr env, VNTLPptr lp) { return free_entry(env, lp, true); }

}  // extern "C"
