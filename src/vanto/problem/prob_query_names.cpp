// Name queries: the problem, objective, row and column names by the surplus
// protocol in the API encoding, the internal UTF-8 forms, and the index of a
// named row or column.
#include <climits>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_namequery.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_util.h"

namespace {

// Copies the names of items begin..end one after another with their
// terminators into store (space bytes) while they fit; ptr[k] (when given)
// is set for each name that starts inside the store. Returns the bytes the
// whole range needs.
int64_t pack_names(char *const *names, int begin, int end, char **ptr, char *store, int64_t space) {
  // An offset advances by the full length even when a name is not copied, so the total is exact
  // and nothing after the first misfit is copied. With space 4 and names "ab" and "c", the first
  // fills bytes 0 to 2; the second starts at 3, so its pointer is set, but it needs 5 bytes and is
  // not copied. The result is 5.
  int64_t used = 0;
  for (int k = begin; k <= end; ++k) {
    // A null entry counts as an empty name and still takes one byte for its terminator.
    const char *nm = names[k] ? names[k] : "";
    int64_t len = int64_t(std::strlen(nm)) + 1;
    if (ptr) ptr[k - begin] = used < space ? store + used : nullptr;
    if (store && used + len <= space) std::memcpy(store + used, nm, size_t(len));
    used += len;
  }
  return used;
}

char *const *item_names(const lpdata *d, bool rows) { return rows ? d->rowname : d->colname; }

// Row or column names through the conversion into the API encoding.
int get_names_checked(vntenv *env, vntlp *lp, bool rows, char **name, char *namestore, int64_t storespace,
                      int64_t *surplus, int begin, int end) {
  // Shared by the two lambdas: open sets d and pack reads it, so open has to succeed before pack
  // runs. Both capture lp by reference and so see the handle as qry_open leaves it.
  const lpdata *d = nullptr;
  auto open = [&] {
    if (int st = qry_open(env, &lp, false, true)) return st;
    d = lp->lpdata;
    // The range is tested before the names, so a bad range is reported even for a problem without
    // names.
    if (int st = qry_range(env, rows ? "VNTgetrowname" : "VNTgetcolname", begin, end, rows ? d->nrows : d->ncols))
      return st;
    return (rows ? prob_has_rownames(lp) : prob_has_colnames(lp)) ? 0 : VNTERR_NO_NAMES;
  };
  auto pack = [&](char **ptr, char *store, int64_t space, int64_t *isurplus) {
    *isurplus = space - pack_names(item_names(d, rows), begin, end, ptr, store, space);
    return *isurplus < 0 ? VNTERR_NEGATIVE_SURPLUS : 0;
  };
  return util_name_range_query(env, name, namestore, storespace, surplus, begin, end, open, pack);
}

// Problem or objective name through the conversion into the API encoding.
int get_name_checked(vntenv *env, vntlp *lp, bool obj, char *buf, int64_t bufspace, int64_t *surplus) {
  // Cleared first so that the early error returns below leave a defined surplus of 0.
  if (surplus) *surplus = 0;
  char *tmp = nullptr;
  if (buf && bufspace > 0) {
    // The UTF-8 text is staged here and converted into buf afterwards. The allocation comes before
    // the handle check, so running out of memory is reported ahead of a bad handle.
    tmp = mem_alloc_n<char>(bufspace);
    if (!tmp) return VNTERR_NO_MEMORY;
  }
  // Releases tmp on every return from here on; the handle and name checks below rely on it.
  struct cleanup {
    char **p;
    ~cleanup() { mem_free(p); }
  } guard{&tmp};
  if (int st = qry_open(env, &lp, false, true)) return st;
  const lpdata *d = lp->lpdata;
  const char *text = obj ? d->objname : d->name;
  // An objective name counts as present once its pointer is set, even if empty, while an empty
  // problem name counts as absent.
  bool has = text && (obj ? true : text[0] != '\0');
  // A missing objective name fails even when only the size is asked for; a missing problem name is
  // refused only when there is space to fill, and otherwise reports a need of 0.
  if (obj && !has) return VNTERR_NO_NAMES;
  int64_t len = has ? int64_t(std::strlen(text)) : 0;
  int64_t isurplus;
  int st = 0;
  if (bufspace <= 0) {
    // Size query: the name "abc" gives -4, its three characters plus the terminator.
    isurplus = has ? -(len + 1) : 0;
    st = VNTERR_NEGATIVE_SURPLUS;
  } else {
    if (!has) return VNTERR_NO_NAMES;
    if (!buf) return VNTERR_NULL_POINTER;
    // The terminator is written only if a byte is left for it. With bufspace 4, "abc" is
    // terminated and gives surplus 0; "abcd" fills the space without a terminator and gives -1,
    // which keeps tmp from being passed on below.
    int64_t n = len < bufspace ? len : bufspace;
    std::memcpy(tmp, text, size_t(n));
    if (len < bufspace) tmp[len] = '\0';
    isurplus = bufspace - (len + 1);
    if (isurplus < 0) st = VNTERR_NEGATIVE_SURPLUS;
  }
  env_charge(env, 2 * uint64_t(len) + 1);
  bool fitted = st == 0;
  int64_t sur = 0;
  // The converter receives the text only if its UTF-8 form fitted; otherwise it gets a null source
  // together with the negative UTF-8 surplus. The surplus handed to the caller is the one it
  // stores in sur.
  int cst = util_from_utf8(env, buf, bufspace > 0 ? bufspace : 0, &sur, fitted ? tmp : nullptr,
                           bufspace > 0 ? bufspace : 0, isurplus);
  // Text that did not fit stays a negative surplus, whatever status the converter returned.
  if (!fitted) cst = VNTERR_NEGATIVE_SURPLUS;
  if (surplus) *surplus = sur;
  // The sign of the code tells a size query from a failure: no space returns the negated code, a
  // positive but too small space the plain one.
  if (cst == VNTERR_NEGATIVE_SURPLUS && bufspace <= 0) return -VNTERR_NEGATIVE_SURPLUS;
  return cst;
}

// Internal UTF-8 names of rows or columns.
int get_names_utf8(vntenv *env, vntlp *lp, bool rows, char **name, char *store, int64_t space, int64_t *surplus,
                   int begin, int end) {
  if (surplus) *surplus = 0;
  // Pending changes are merged before lpdata is read, so the range is checked against the merged
  // counts.
  if (int st = prob_complete(env, lp)) return st;
  const lpdata *d = lp->lpdata;
  if (int st = qry_range(env, rows ? "VNTgetrowname" : "VNTgetcolname", begin, end, rows ? d->nrows : d->ncols))
    return st;
  if (rows ? !prob_has_rownames(lp) : !prob_has_colnames(lp)) return VNTERR_NO_NAMES;
  int64_t need;
  // Size query, answered before the null checks so that name and store may both be null. Given
  // name pointers are cleared, since there is no store for them to point into.
  if (space <= 0) {
    need = pack_names(item_names(d, rows), begin, end, nullptr, nullptr, 0);
    if (name)
      for (int k = begin; k <= end; ++k) name[k - begin] = nullptr;
    if (surplus) *surplus = -need;
    // An empty range needs 0 bytes and is a plain success.
    return need > 0 ? -VNTERR_NEGATIVE_SURPLUS : 0;
  }
  if (!name || !store) return VNTERR_NULL_POINTER;
  // If the store is too small, the leading names that fit are still copied and the surplus tells
  // how much is lacking.
  need = pack_names(item_names(d, rows), begin, end, name, store, space);
  if (surplus) *surplus = space - need;
  return need > space ? VNTERR_NEGATIVE_SURPLUS : 0;
}

}  // namespace

int prob_get_probname_checked(vntenv *env, vntlp *lp, char *buf, int64_t bufspace, int64_t *surplus) {
  return get_name_checked(env, lp, false, buf, bufspace, surplus);
}
int prob_get_objname_checked(vntenv *env, vntlp *lp, char *buf, int64_t bufspace, int64_t *surplus) {
  return get_name_checked(env, lp, true, buf, bufspace, surplus);
}
int prob_get_colname_checked(vntenv *env, vntlp *lp, char **name, char *namestore, int64_t storespace, int64_t *surplus,
                             int begin, int end) {
  return get_names_checked(env, lp, false, name, namestore, storespace, surplus, begin, end);
}
int prob_get_rowname_checked(vntenv *env, vntlp *lp, char **name, char *namestore, int64_t storespace, int64_t *surplus,
                             int begin, int end) {
  return get_names_checked(env, lp, true, name, namestore, storespace, surplus, begin, end);
}

// The UTF-8 counterpart of the checked objective name: same surplus protocol, but the stored bytes
// are copied straight into buf with no conversion.
int prob_get_objname(vntenv *env, vntlp *lp, char *buf, int64_t bufspace, int64_t *surplus) {
  if (surplus) *surplus = 0;
  if (int st = prob_complete(env, lp)) return st;
  const char *text = lp->lpdata->objname;
  if (!text) return VNTERR_NO_NAMES;
  int64_t need = int64_t(std::strlen(text)) + 1;
  if (bufspace <= 0) {
    if (surplus) *surplus = -need;
    return -VNTERR_NEGATIVE_SURPLUS;
  }
  if (!buf) return VNTERR_NULL_POINTER;
  // Copied whole or not at all: a buffer that is too small is left untouched and only the surplus
  // reports the shortfall.
  if (need <= bufspace) std::memcpy(buf, text, size_t(need));
  if (surplus) *surplus = bufspace - need;
  return need > bufspace ? VNTERR_NEGATIVE_SURPLUS : 0;
}

int prob_get_colname(vntenv *env, vntlp *lp, char **name, char *store, int64_t space, int64_t *surplus, int begin,
                     int end) {
  return get_names_utf8(env, lp, false, name, store, space, surplus, begin, end);
}

int prob_get_rowname(vntenv *env, vntlp *lp, char **name, char *store, int64_t space, int64_t *surplus, int begin,
                     int end) {
  return get_names_utf8(env, lp, true, name, store, space, surplus, begin, end);
}

namespace {

// The index of a named row or column.
int get_index(vntenv *env, vntlp *lp, bool rows, const char *name, int *index) {
  if (int st = qry_open(env, &lp, true, true)) return st;
  if (rows ? !prob_has_rownames(lp) : !prob_has_colnames(lp)) return VNTERR_NO_NAMES;
  if (!name || !index) return VNTERR_NULL_POINTER;
  const char *u = nullptr;
  // Holds whatever the conversion allocated and is freed after the search; u is the text to
  // compare and must not be used after that.
  char *owned = nullptr;
  if (int st = util_to_utf8(env, name, &u, &owned)) return st;
  // A failed merge is kept in st instead of returned at once, so that the converted name is still
  // freed; the loop below then does not run.
  int st = prob_complete(env, lp);
  const lpdata *d = lp->lpdata;
  int32_t n = rows ? d->nrows : d->ncols;
  char *const *names = item_names(d, rows);
  int found = -1;
  // Linear scan in index order, so of duplicate names the lowest index wins. Entries without a
  // name are skipped and do not match an empty string.
  for (int32_t k = 0; !st && k < n && found < 0; ++k)
    if (names[k] && std::strcmp(names[k], u) == 0) found = k;
  // Charges the entries looked at: a match at index 4 charges 5, a miss among 100 names charges
  // 101.
  env_charge(env, uint64_t(found < 0 ? n : found) + 1);
  mem_free(&owned);
  if (st) return st;
  // The code is returned negated and *index keeps its old value.
  if (found < 0) return -VNTERR_NAME_NOT_FOUND;
  *index = found;
  return 0;
}

// An int name query over the 64-bit body: sizes and surplus narrowed.
template <class Body> int name_int(VNTCENVptr env, int *surplus_p, Body body) {
  api_frame f(env);
  // Starts at 0 so that the caller's surplus is defined even if the body fails before setting it.
  int64_t sur = 0;
  int st = f.run([&] { return body(&sur); });
  // Clamped, not truncated: a surplus of -3000000000 becomes INT_MIN and keeps its sign, so it
  // still agrees with the status.
  if (surplus_p) *surplus_p = sur > INT_MAX ? INT_MAX : sur < INT_MIN ? INT_MIN : int(sur);
  return st;
}

}  // namespace

extern "C" {

// The casts drop const because the shared bodies take mutable handles; a query can merge pending
// changes into the problem.
int VNTgetprobname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace, int *surplus_p) {
  return name_int(env, surplus_p, [&](int64_t *sur) {
    return prob_get_probname_checked(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), buf_str, bufspace, sur);
  });
}

int VNTgetobjname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace, int *surplus_p) {
  return name_int(env, surplus_p, [&](int64_t *sur) {
    return prob_get_objname_checked(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), buf_str, bufspace, sur);
  });
}

int VNTgetcolname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore, int storespace, int *surplus_p, int begin,
                  int end) {
  return name_int(env, surplus_p, [&](int64_t *sur) {
    return prob_get_colname_checked(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), name, namestore, storespace,
                                    sur, begin, end);
  });
}

int VNTgetrowname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore, int storespace, int *surplus_p, int begin,
                  int end) {
  return name_int(env, surplus_p, [&](int64_t *sur) {
    return prob_get_rowname_checked(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), name, namestore, storespace,
                                    sur, begin, end);
  });
}

// The 64-bit entry points need no narrowing and hand the caller's surplus pointer straight to the
// body.
int VNTLgetprobname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, VNTSIZE bufspace, VNTSIZE *surplus_p) {
  api_frame f(env);
  return f.run([&] {
    return prob_get_probname_checked(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), buf_str, bufspace, surplus_p);
  });
}

int VNTLgetobjname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, VNTSIZE bufspace, VNTSIZE *surplus_p) {
  api_frame f(env);
  return f.run([&] {
    return prob_get_objname_checked(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), buf_str, bufspace, surplus_p);
  });
}

int VNTLgetcolname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore, VNTSIZE storespace, VNTSIZE *surplus_p,
                   VNTDIM begin, VNTDIM end) {
  api_frame f(env);
  return f.run([&] {
    return prob_get_colname_checked(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), name, namestore, storespace,
                                    surplus_p, begin, end);
  });
}

int VNTLgetrowname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore, VNTSIZE storespace, VNTSIZE *surplus_p,
                   VNTDIM begin, VNTDIM end) {
  api_frame f(env);
  return f.run([&] {
    return prob_get_rowname_checked(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), name, namestore, storespace,
                                    surplus_p, begin, end);
  });
}

// Row and column lookups differ only in the flag given to get_index, which picks the name array
// and the count.
int VNTgetrowindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p) {
  api_frame f(env);
  return f.run([&] { return get_index(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), true, lname_str, index_p); });
}

int VNTgetcolindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p) {
  api_frame f(env);
  return f.run(
      [&] { return get_index(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), false, lname_str, index_p); });
}

}  // extern "C"
