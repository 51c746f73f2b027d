// The MIP start API: the multi-start family (VNTaddmipstarts,
// VNTchgmipstarts, VNTgetmipstarts, VNTgetnummipstarts, VNTdelmipstarts,
// VNTdelsetmipstarts, VNTgetmipstartname, VNTgetmipstartindex), the
// single-start family on start 0 (VNTcopymipstart, VNTchgmipstart,
// VNTgetmipstart) and the 64-bit members of the fixed-width families.
#include <climits>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_namequery.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/util.h"
#include "base/util_nameset.h"
#include "mip/mip_data.h"
#include "mip/mip_start.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_util.h"
#include "vanto/vanto.h"

namespace {

// The 32-bit begin array of m starts widened.
struct wide_begins {
  int64_t *p = nullptr;
  ~wide_begins() { mem_free(&p); }
  int make(const int *beg, int m) {
    if (!beg || m <= 0) return 0;
    if (!(p = mem_alloc_n<int64_t>(m))) return VNTERR_NO_MEMORY;
    for (int i = 0; i < m; ++i) p[i] = beg[i];
    return 0;
  }
};

// The start names of an API call in internal UTF-8 (null stays null).
struct start_names {
  namevector nv{};
  ~start_names() { util_free_name_vector(&nv); }
  int convert(vntenv *env, const char *const *names, int32_t n) {
    return names && n > 0 ? util_names_to_utf8(env, names, n, &nv) : 0;
  }
  const char *const *get(const char *const *names) const { return names ? nv.names : nullptr; }
};

// The frame of the modifying entries: handle checks (1023 for a fixed
// type), the MIP test, the merge of pending additions, then body.
template <class Body> int modify(VNTENVptr env, VNTLPptr lp, Body body) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  if (int st = prob_check_mip(lp)) return f.ret(st);
  return f.run([&] {
    if (int st = prob_complete(env, lp)) return st;
    return body();
  });
}

// The frame of the queries: a fixed-type problem stands for the fixed
// problem it holds.
template <class Body> int query(VNTCENVptr env, VNTCLPptr lp, bool mip, Body body) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  if (mip)
    if (int st = prob_check_mip(q)) return f.ret(st);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = prob_complete(e, q)) return st;
    return body(e, q);
  });
}

int add_checked(vntenv *env, vntlp *lp, int32_t m, int64_t total, const int64_t *beg, bool begnull, const int32_t *ind,
                const double *val, const int32_t *effort, const char *const *names) {
  start_names un;
  return modify(env, lp, [&] {
    if (begnull || !ind || !val) return VNTERR_NULL_POINTER;
    if (m < 0 || total < 0) return VNTERR_BAD_ARGUMENT;
    if (int st = un.convert(env, names, m)) return st;
    return mipstart_add_core(env, lp, m, total, beg, ind, val, effort, un.get(names));
  });
}

int change_checked(vntenv *env, vntlp *lp, int32_t m, const int32_t *list, int64_t total, const int64_t *beg,
                   const int32_t *ind, const double *val, const int32_t *effort) {
  return modify(env, lp, [&] { return mipstart_set_values(env, lp, m, list, total, beg, ind, val, effort); });
}

int get_range_checked(VNTCENVptr env, VNTCLPptr lp, int64_t *total_out, int64_t *beg, int32_t *ind, double *val,
                      int32_t *effort, int64_t space, int64_t *surplus_out, int32_t begin, int32_t end) {
  if (total_out) *total_out = 0;
  if (surplus_out) *surplus_out = 0;
  return query(env, lp, true, [&](vntenv *e, vntlp *q) {
    return mipstart_read_range(e, q, "VNTgetmipstarts", total_out, beg, ind, val, effort, space, surplus_out, begin,
                               end);
  });
}

int get_names(VNTCENVptr env, VNTCLPptr lp, char **name, char *store, int64_t space, int64_t *surplus, int32_t begin,
              int32_t end) {
  if (surplus) *surplus = 0;
  return query(env, lp, false, [&](vntenv *e, vntlp *q) {
    const mipstartset *s = mipstart_store(q);
    auto open = [&] {
      if (!s || !s->names) return VNTERR_NO_NAMES;
      if (util_check_range(e, "VNTPgetmipstartname", begin, end, 0, s->count)) return VNTERR_INDEX_RANGE;
      return 0;
    };
    auto pack = [&](char **ptr, char *buf, int64_t bufsize, int64_t *isurplus) {
      return util_names_copy_out(s->names, ptr, buf, bufsize, isurplus, begin, end);
    };
    return util_name_range_query(e, name, store, space, surplus, begin, end, open, pack);
  });
}

int narrow(int64_t v, int *out) {
  if (v > INT32_MAX || v < INT32_MIN) return VNTERR_OVERFLOW;
  if (out) *out = int(v);
  return 0;
}

}  // namespace

extern "C" {

// ---- single-start family ----------------------------------------------------------

int VNTcopymipstart(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const double *values) {
  return modify(env, lp, [&] { return mipstart_copy_single(env, lp, cnt, indices, values); });
}

int VNTchgmipstart(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const double *values) {
  return modify(env, lp, [&] { return mipstart_merge_single(env, lp, cnt, indices, values); });
}

int VNTgetmipstart(VNTCENVptr env, VNTCLPptr lp, int *cnt_p, int *indices, double *value, int mipstartspace,
                   int *surplus_p) {
  if (cnt_p) *cnt_p = 0;
  if (surplus_p) *surplus_p = 0;
  return query(env, lp, true, [&](vntenv *e, vntlp *q) {
    return mipstart_get_single(e, q, cnt_p, indices, value, mipstartspace, surplus_p);
  });
}

// ---- multi-start family -----------------------------------------------------------

int VNTaddmipstarts(VNTENVptr env, VNTLPptr lp, int mcnt, int nzcnt, const int *beg, const int *varindices,
                    const double *values, const int *effortlevel, char **mipstartname) {
  wide_begins wb;
  if (wb.make(beg, mcnt)) return api_frame(env).ret(VNTERR_NO_MEMORY);
  return add_checked(env, lp, mcnt, nzcnt, wb.p, !beg, varindices, values, effortlevel, mipstartname);
}

int VNTLaddmipstarts(VNTENVptr env, VNTLPptr lp, VNTDIM mcnt, VNTLONG nzcnt, const VNTLONG *beg,
                     const VNTDIM *varindices, const double *values, const VNTINT *effortlevel, char **mipstartname) {
  return add_checked(env, lp, mcnt, nzcnt, beg, !beg, varindices, values, effortlevel, mipstartname);
}

int VNTchgmipstarts(VNTENVptr env, VNTLPptr lp, int mcnt, const int *mipstartindices, int nzcnt, const int *beg,
                    const int *varindices, const double *values, const int *effortlevel) {
  wide_begins wb;
  if (wb.make(beg, mcnt)) return api_frame(env).ret(VNTERR_NO_MEMORY);
  return change_checked(env, lp, mcnt, mipstartindices, nzcnt, wb.p, varindices, values, effortlevel);
}

int VNTLchgmipstarts(VNTENVptr env, VNTLPptr lp, VNTDIM mcnt, const VNTDIM *mipstartindices, VNTLONG nzcnt,
                     const VNTLONG *beg, const VNTDIM *varindices, const double *values, const VNTINT *effortlevel) {
  return change_checked(env, lp, mcnt, mipstartindices, nzcnt, beg, varindices, values, effortlevel);
}

int VNTLgetmipstarts(VNTCENVptr env, VNTCLPptr lp, VNTLONG *nzcnt_p, VNTLONG *beg, VNTDIM *varindices, double *values,
                     VNTINT *effortlevel, VNTLONG startspace, VNTLONG *surplus_p, VNTDIM begin, VNTDIM end) {
  return get_range_checked(env, lp, nzcnt_p, beg, varindices, values, effortlevel, startspace, surplus_p, begin, end);
}

int VNTgetmipstarts(VNTCENVptr env, VNTCLPptr lp, int *nzcnt_p, int *beg, int *varindices, double *values,
                    int *effortlevel, int startspace, int *surplus_p, int begin, int end) {
  const int m = end >= begin ? end - begin + 1 : 0;
  int64_t *wide = nullptr;
  if (beg && !(wide = mem_alloc_n<int64_t>(m))) return api_frame(env).ret(VNTERR_NO_MEMORY);
  int64_t nz = 0, sur = 0;
  int st = get_range_checked(env, lp, &nz, wide, varindices, values, effortlevel, startspace, &sur, begin, end);
  if (st == 0 || st == VNTERR_NEGATIVE_SURPLUS) {
    if (wide)
      for (int k = 0; k < m; ++k) beg[k] = int(wide[k]);
    int ns = narrow(nz, nzcnt_p);
    if (!ns) ns = narrow(sur, surplus_p);
    if (ns) st = api_frame(env).ret(ns);
  }
  mem_free(&wide);
  return st;
}

int VNTgetnummipstarts(VNTCENVptr env, VNTCLPptr lp) {
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  int st = f.check_prob_redirect(&q);
  if (!st) st = prob_check_mip(q);
  if (!st) st = prob_complete(const_cast<vntenv *>(env), q);
  if (st) {
    f.ret(st);
    return 0;
  }
  return mipstart_set_count(mipstart_store(q));
}

int VNTdelmipstarts(VNTENVptr env, VNTLPptr lp, int begin, int end) {
  return modify(env, lp, [&] { return mipstart_delete_range(env, lp, begin, end); });
}

int VNTdelsetmipstarts(VNTENVptr env, VNTLPptr lp, int *delstat) {
  return modify(env, lp, [&] { return mipstart_delete_flagged(env, lp, delstat); });
}

int VNTgetmipstartname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore, int storespace, int *surplus_p,
                       int begin, int end) {
  int64_t sur = 0;
  const int st = get_names(env, lp, name, namestore, storespace, &sur, begin, end);
  if (surplus_p) *surplus_p = sur > INT32_MAX ? INT32_MAX : sur < INT32_MIN ? INT32_MIN : int(sur);
  return st;
}

int VNTLgetmipstartname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore, VNTSIZE storespace,
                        VNTSIZE *surplus_p, VNTDIM begin, VNTDIM end) {
  return get_names(env, lp, name, namestore, storespace, surplus_p, begin, end);
}

int VNTgetmipstartindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p) {
  if (index_p) *index_p = -1;
  return query(env, lp, true, [&](vntenv *e, vntlp *q) {
    if (!mipstart_store(q)) return VNTERR_NO_MIPSTART;
    if (!mipstart_store(q)->names) return VNTERR_NO_NAMES;
    if (!lname_str || !index_p) return VNTERR_NULL_POINTER;
    const char *utf = nullptr;
    char *tofree = nullptr;
    if (int st = util_to_utf8(e, lname_str, &utf, &tofree)) return st;
    int32_t idx = -1;
    const int st = mipstart_find_name(q, utf, &idx);
    mem_free(&tofree);
    *index_p = idx;
    return st == VNTERR_NAME_NOT_FOUND ? -VNTERR_NAME_NOT_FOUND : st;  // a missing name is an answer, not printed
  });
}

}  // extern "C"
