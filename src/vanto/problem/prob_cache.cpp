// The pending addition cache, its flush and the API around it.
#include "problem/prob_cache.h"

#include <cstring>
#include <mutex>
#include <type_traits>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_handles.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_check.h"
#include "problem/prob_hooks.h"
#include "problem/prob_util.h"

namespace {

// Collects added columns, rows and coefficients in an addcache that hangs on the problem, and
// merges them later in one pass. The API entries check their input and convert names, then
// prob_cache_add reserves memory first and stores afterwards. prob_cache_flush passes the arrays
// to prob_apply_additions and empties the cache once that succeeds; prob_complete follows it with
// the Q merge. The clean flag tells a flush whether there is work, and the start counts taken when
// it drops to 0 tell when the cache is full.
void free_names(char **names, int32_t n) {
  if (!names) return;
  for (int32_t k = 0; k < n; ++k) mem_free(&names[k]);
}

void cache_free_hook(vntenv *, vntlp *lp) {
  if (lp && lp->lpdata) prob_cache_free(lp->lpdata);
}

void install_hooks() {
  static std::once_flag once;
  std::call_once(once, [] { prob_hooks_get().free_ext[PEXT_cache] = cache_free_hook; });
}

// Installed while the library loads, before a thread of the host process
// can make or solve a problem: the process-wide hook table is written once
// and only read afterwards, so environments in several threads share it safely.
[[maybe_unused]] const bool g_hooks_installed = (install_hooks(), true);

addcache *cache_get(vntlp *lp) {
  lpdata *d = lp->lpdata;
  if (!d->cache) {
    // Static initializers of different source files run in no fixed order, so a cache could be
    // wanted before g_hooks_installed is set. This call puts the free hook in place before the
    // cache exists.
    install_hooks();
    d->cache = static_cast<addcache *>(mem_calloc(1, sizeof(addcache)));
    // Zeroed memory reads as clean == 0, that is as pending additions, so the flag has to be set
    // by hand.
    if (d->cache) d->cache->clean = 1;
  }
  return d->cache;
}

// Grows the arrays of one group to hold `need` items; all or nothing.
template <class T> bool grow_one(T **p, int64_t oldcap, int64_t cap, T **out) {
  *out = nullptr;
  // An array that was never made is no failure: it stays null, and so does its slot in grow_group.
  if (!*p) return true;
  T *q = mem_alloc_n<T>(cap);
  if (!q) return false;
  if (oldcap > 0) std::memcpy(q, *p, size_t(oldcap) * sizeof(T));
  *out = q;
  return true;
}

// A need beyond the doubled capacity gets twice the need. Capacity 100 with need 130 gives 200,
// capacity 100 with need 500 gives 1000, and a first need of 250 with floor 100 gives 500.
int64_t next_cap(int64_t cap, int64_t need, int64_t floor) {
  int64_t c = cap > 0 ? 2 * cap : floor;
  if (c < need) c = 2 * need;
  if (c < floor) c = floor;
  return c;
}

// Works in two passes: the first allocates and copies while the old arrays stay in place, the
// second frees them and swaps the new ones in. A failure therefore leaves the caller's pointers as
// they were, all of the old length.
template <class... T> int grow_group(int64_t oldcap, int64_t cap, T **...arrays) {
  void *fresh[sizeof...(T)] = {};
  bool ok = true;
  size_t k = 0;
  auto one = [&](auto **p) {
    using E = std::remove_reference_t<decltype(**p)>;
    E *q = nullptr;
    if (ok && !grow_one(p, oldcap, cap, &q)) ok = false;
    fresh[k++] = q;
  };
  (one(arrays), ...);
  if (!ok) {
    for (void *&f : fresh) mem_free(&f);
    return VNTERR_NO_MEMORY;
  }
  k = 0;
  auto put = [&](auto **p) {
    using E = std::remove_reference_t<decltype(**p)>;
    // A null slot belongs to an array that does not exist and must stay null, because null is how
    // ctype and the name arrays say that nothing was given.
    if (fresh[k]) {
      mem_free(p);
      *p = static_cast<E *>(fresh[k]);
    }
    ++k;
  };
  (put(arrays), ...);
  return 0;
}

char *dup_name(const char *s) {
  size_t n = std::strlen(s) + 1;
  char *p = mem_alloc_n<char>(int64_t(n));
  if (p) std::memcpy(p, s, n);
  return p;
}

// Name copies for n new items (null entries for default names): 0 or 1001.
int copy_names(const char *const *names, int32_t n, char ***out) {
  *out = nullptr;
  if (!names) return 0;
  // At least one entry is requested, since a zero-byte request may return null and would pass for
  // a lack of memory.
  char **v = static_cast<char **>(mem_calloc(size_t(n > 0 ? n : 1), sizeof(char *)));
  if (!v) return VNTERR_NO_MEMORY;
  for (int32_t k = 0; k < n; ++k) {
    if (!names[k] || !names[k][0]) continue;
    if (!(v[k] = dup_name(names[k]))) {
      free_names(v, n);
      mem_free(&v);
      return VNTERR_NO_MEMORY;
    }
  }
  *out = v;
  return 0;
}

}  // namespace

// Until clean is written the method just reserves memory. A failure there can leave larger or
// newly made arrays behind, but ncols, nrows and nnz have not moved, so the pending items stay the
// same.
int prob_cache_add(vntenv *env, vntlp *lp, const prob_additions &a) {
  addcache *c = cache_get(lp);
  if (!c) return VNTERR_NO_MEMORY;
  lpdata *d = lp->lpdata;
  int32_t nc = a.ncols > 0 ? a.ncols : 0, nr = a.nrows > 0 ? a.nrows : 0;
  if (nc == 0 && nr == 0 && a.nnz <= 0) return 0;
  // Make every array first.
  char **cn = nullptr, **rn = nullptr;
  if (copy_names(a.colname, nc, &cn) || copy_names(a.rowname, nr, &rn)) {
    free_names(cn, nc);
    mem_free(&cn);
    return VNTERR_NO_MEMORY;
  }
  auto fail = [&](int st) {
    free_names(cn, nc);
    mem_free(&cn);
    free_names(rn, nr);
    mem_free(&rn);
    return st;
  };
  if (c->ncols + int64_t(nc) > c->colcap) {
    int64_t cap = next_cap(c->colcap, c->ncols + int64_t(nc), 100);
    // colcap is an int32_t, so the grown capacity, not the need, has to stay within its range.
    if (cap > INT32_MAX) return fail(VNTERR_NO_MEMORY);
    char *ct = c->ctype;
    char **nm = c->colname;
    if (grow_group(c->colcap, cap, &c->obj, &c->lb, &c->ub, &ct, &nm)) return fail(VNTERR_NO_MEMORY);
    // grow_group passes over null arrays, so the first set is made here. obj stands for lb and ub
    // as well: the three are made and released together.
    if (!c->obj) {  // first allocation
      c->obj = mem_alloc_n<double>(cap);
      c->lb = mem_alloc_n<double>(cap);
      c->ub = mem_alloc_n<double>(cap);
      if (!c->obj || !c->lb || !c->ub) {
        mem_free(&c->obj);
        mem_free(&c->lb);
        mem_free(&c->ub);
        c->ctype = ct;
        c->colname = nm;
        return fail(VNTERR_NO_MEMORY);
      }
    }
    // grow_group worked on the local copies and freed what they pointed to before, so the new
    // pointers have to be stored back, on the failure path above too.
    c->ctype = ct;
    c->colname = nm;
    if (c->colname)
      for (int64_t k = c->colcap; k < cap; ++k) c->colname[k] = nullptr;
    c->colcap = int32_t(cap);
  }
  if (c->nrows + int64_t(nr) > c->rowcap) {
    int64_t cap = next_cap(c->rowcap, c->nrows + int64_t(nr), 100);
    if (cap > INT32_MAX) return fail(VNTERR_NO_MEMORY);
    char **nm = c->rowname;
    if (grow_group(c->rowcap, cap, &c->rhs, &c->sense, &c->rngval, &nm)) return fail(VNTERR_NO_MEMORY);
    if (!c->rhs) {
      c->rhs = mem_alloc_n<double>(cap);
      c->sense = mem_alloc_n<char>(cap);
      c->rngval = mem_alloc_n<double>(cap);
      if (!c->rhs || !c->sense || !c->rngval) {
        mem_free(&c->rhs);
        mem_free(&c->sense);
        mem_free(&c->rngval);
        c->rowname = nm;
        return fail(VNTERR_NO_MEMORY);
      }
    }
    c->rowname = nm;
    if (c->rowname)
      for (int64_t k = c->rowcap; k < cap; ++k) c->rowname[k] = nullptr;
    c->rowcap = int32_t(cap);
  }
  // Comes after the growth, so the array gets the current colcap. The fill with 'C' gives a type
  // to columns added earlier without one.
  if (a.ctype && nc > 0 && !c->ctype) {
    if (!(c->ctype = mem_alloc_n<char>(c->colcap))) return fail(VNTERR_NO_MEMORY);
    std::memset(c->ctype, 'C', size_t(c->colcap));
  }
  if (cn && !c->colname) {
    if (!(c->colname = static_cast<char **>(mem_calloc(size_t(c->colcap), sizeof(char *)))))
      return fail(VNTERR_NO_MEMORY);
  }
  if (rn && !c->rowname) {
    if (!(c->rowname = static_cast<char **>(mem_calloc(size_t(c->rowcap), sizeof(char *)))))
      return fail(VNTERR_NO_MEMORY);
  }
  if (a.nnz > 0) {
    if (c->nnz + a.nnz > c->nzcap) {
      int64_t cap = next_cap(c->nzcap, c->nnz + a.nnz, 500);
      int32_t *r = c->nzrow, *cc = c->nzcol;
      double *v = c->nzval;
      if (!r) {
        r = mem_alloc_n<int32_t>(cap);
        cc = mem_alloc_n<int32_t>(cap);
        v = mem_alloc_n<double>(cap);
        if (!r || !cc || !v) {
          mem_free(&r);
          mem_free(&cc);
          mem_free(&v);
          return fail(VNTERR_NO_MEMORY);
        }
        c->nzrow = r;
        c->nzcol = cc;
        c->nzval = v;
      } else if (grow_group(c->nzcap, cap, &c->nzrow, &c->nzcol, &c->nzval)) {
        return fail(VNTERR_NO_MEMORY);
      }
      c->nzcap = cap;
    }
  }

  // Nothing fails from here on.
  if (c->clean) {
    // Taken at the first pending item and left alone until the cache is emptied;
    // prob_cache_is_full measures against these counts.
    c->startcols = d->ncols;
    c->startrows = d->nrows;
    c->startnz = d->nzspace;
    c->clean = 0;
  }
  for (int32_t k = 0; k < nc; ++k) {
    int32_t p = c->ncols + k;
    char t = a.ctype ? a.ctype[k] : 'C';
    c->obj[p] = a.obj ? a.obj[k] : 0.0;
    c->lb[p] = a.lb ? a.lb[k] : 0.0;
    // A 'B' column without a given upper bound gets 1, other types get 1e20, so a block with ctype
    // "BC" and no bounds is stored as [0, 1] and [0, 1e20].
    c->ub[p] = a.ub ? a.ub[k] : (t == 'B' ? 1.0 : 1e20);
    if (c->ctype) c->ctype[p] = t;
    if (c->colname) c->colname[p] = cn ? cn[k] : nullptr;
  }
  for (int32_t k = 0; k < nr; ++k) {
    int32_t p = c->nrows + k;
    c->rhs[p] = a.rhs ? a.rhs[k] : 0.0;
    c->sense[p] = a.sense ? a.sense[k] : 'E';
    c->rngval[p] = a.rngval ? a.rngval[k] : 0.0;
    if (c->rowname) c->rowname[p] = rn ? rn[k] : nullptr;
  }
  // rngval is filled with 0 where no range is given, so the array alone cannot tell; the flag lets
  // the flush pass null when no caller gave ranges.
  if (a.rngval && nr > 0) c->rngseen = 1;
  c->ncols += nc;
  c->nrows += nr;
  mem_free(&cn);  // the names themselves now belong to the cache
  mem_free(&rn);
  for (int64_t t = 0; t < a.nnz; ++t) {
    c->nzrow[c->nnz + t] = a.row[t];
    c->nzcol[c->nnz + t] = a.col[t];
    c->nzval[c->nnz + t] = a.val[t];
  }
  if (a.nnz > 0) c->nnz += a.nnz;
  env_charge(env, uint64_t(nc) * 4 + uint64_t(nr) * 4 + uint64_t(a.nnz > 0 ? a.nnz : 0) * 3 + 1);
  return 0;
}

int prob_cache_add_coefs(vntenv *env, vntlp *lp, int64_t n, const int32_t *rows, const int32_t *cols,
                         const double *vals) {
  if (n <= 0) return 0;
  prob_additions a;
  a.nnz = n;
  a.row = rows;
  a.col = cols;
  a.val = vals;
  return prob_cache_add(env, lp, a);
}

bool prob_cache_is_full(const addcache *c) {
  if (!c || c->clean) return false;
  // The limit is the start count but at least 10, and must be exceeded: with 4 stored columns the
  // 11th pending one fills the cache, with 500 the 501st. One kind of item is enough.
  return c->ncols > (c->startcols > 10 ? c->startcols : 10) || c->nrows > (c->startrows > 10 ? c->startrows : 10) ||
         c->nnz > (c->startnz > 10 ? c->startnz : 10);
}

void prob_cache_discard(addcache *c) {
  if (!c) return;
  free_names(c->colname, c->ncols);
  free_names(c->rowname, c->nrows);
  mem_free(&c->obj);
  mem_free(&c->lb);
  mem_free(&c->ub);
  mem_free(&c->ctype);
  mem_free(&c->colname);
  mem_free(&c->rhs);
  mem_free(&c->sense);
  mem_free(&c->rngval);
  mem_free(&c->rowname);
  mem_free(&c->nzrow);
  mem_free(&c->nzcol);
  mem_free(&c->nzval);
  // The reset zeroes each field, so defer is carried across it. The addcache itself stays
  // allocated for later additions.
  const int32_t defer = c->defer;
  *c = addcache{};
  c->clean = 1;
  c->defer = defer;
}

int prob_cache_defer(vntlp *lp, bool on) {
  if (!on && !lp->lpdata->cache) return 0;
  addcache *c = cache_get(lp);
  if (!c) return VNTERR_NO_MEMORY;
  c->defer = on ? 1 : 0;
  return 0;
}

void prob_cache_free(lpdata *d) {
  if (!d || !d->cache) return;
  prob_cache_discard(d->cache);
  mem_free(&d->cache);
}

// The additions structure borrows the cache's arrays, so they have to live until
// prob_apply_additions has returned.
int prob_cache_flush(vntenv *env, vntlp *lp) {
  addcache *c = lp->lpdata->cache;
  if (!c || c->clean) return 0;
  prob_additions a;
  a.ncols = c->ncols;
  a.obj = c->obj;
  a.lb = c->lb;
  a.ub = c->ub;
  a.ctype = c->ctype;
  a.colname = c->colname;
  a.nrows = c->nrows;
  a.rhs = c->rhs;
  a.sense = c->sense;
  a.rngval = c->rngseen ? c->rngval : nullptr;
  a.rowname = c->rowname;
  a.nnz = c->nnz;
  a.row = c->nzrow;
  a.col = c->nzcol;
  a.val = c->nzval;
  int st = prob_apply_additions(env, lp, a, 0);
  // A failed flush keeps every pending item: nothing is lost, and the next
  // merge tries again.
  if (!st) prob_cache_discard(c);
  return st;
}

// A failed flush skips the Q merge and its status is returned.
int prob_complete(vntenv *env, vntlp *lp) {
  // The presolved problem that a presolve record keeps is merged by the
  // presolve subsystem through its own hook once it exists.
  int st = prob_cache_flush(env, lp);
  // Pending Q entries are merged last, after the columns they may name.
  if (!st && lp->qp) {
    const prob_hooks &h = prob_hooks_get();
    if (h.qp_merge_pending) st = h.qp_merge_pending(env, lp);
  }
  return st;
}

int prob_complete_if_valid(vntenv *env, vntlp *lp) {
  if (env_check_handles(env, lp)) return 0;
  return prob_complete(env, lp);
}

int32_t prob_cache_count_type(const addcache *c, char t) {
  if (!c || !c->ctype) return 0;
  int32_t n = 0;
  for (int32_t k = 0; k < c->ncols; ++k) n += c->ctype[k] == t;
  return n;
}

void prob_update_type_pending(vntlp *lp) {
  switch (lp->probtype) {
    case VNTPROB_LP: lp->probtype = VNTPROB_MILP; break;
    case VNTPROB_QP: lp->probtype = VNTPROB_MIQP; break;
    case VNTPROB_QCP: lp->probtype = VNTPROB_MIQCP; break;
    default: break;
  }
}

int prob_cache_set_ctype(addcache *c, int32_t k, char t) {
  if (!c->ctype) {
    if (!(c->ctype = mem_alloc_n<char>(c->colcap))) return VNTERR_NO_MEMORY;
    std::memset(c->ctype, 'C', size_t(c->colcap));
  }
  char old = c->ctype[k];
  // The upper bound stays: an 'S' column with bounds [5, 20] that becomes 'I' gets [0, 20], while
  // a change from 'S' to 'N' keeps the 5.
  if ((old == 'S' || old == 'N') && (t == 'B' || t == 'C' || t == 'I')) c->lb[k] = 0.0;
  c->ctype[k] = t;
  return 0;
}

namespace {
int set_name(char ***names, int32_t cap, int32_t k, const char *name) {
  // The copy is made before the old name is released, so name may point at the entry it replaces,
  // and a lack of memory keeps the old name.
  char *copy = name && name[0] ? dup_name(name) : nullptr;
  if (name && name[0] && !copy) return VNTERR_NO_MEMORY;
  // Sized by the capacity, not the count, because prob_cache_add later writes new names up to cap
  // without making the array again.
  if (!*names) {
    *names = static_cast<char **>(mem_calloc(size_t(cap), sizeof(char *)));
    if (!*names) {
      mem_free(&copy);
      return VNTERR_NO_MEMORY;
    }
  }
  mem_free(&(*names)[k]);
  (*names)[k] = copy;
  return 0;
}
}  // namespace

int prob_cache_set_colname(addcache *c, int32_t k, const char *name) {
  return set_name(&c->colname, c->colcap, k, name);
}

int prob_cache_set_rowname(addcache *c, int32_t k, const char *name) {
  return set_name(&c->rowname, c->rowcap, k, name);
}

// ---- API ---------------------------------------------------------------------------

namespace {

// The frame of the cache entries (status not reported): handle check, the
// count, check(), the names converted, then the additions fill() describes
// go into the cache.
template <class Check, class Fill>
int cache_entry(VNTENVptr env, VNTLPptr lp, int cnt, char **names, Check check, Fill fill) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_prob_change(lp)) return f.ret(st);
  if (cnt < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  if (int st = check()) return f.ret(st);
  // Zeroed so that the release below is valid when no name was converted.
  namevector nv{};
  int st = f.run([&] {
    int s = cnt > 0 ? util_names_to_utf8(env, names, cnt, &nv) : 0;
    if (s) return s;
    prob_additions a;
    fill(a, names ? nv.names : nullptr);
    return prob_cache_add(env, lp, a);
  });
  // prob_cache_add made its own copies, so the converted names are released on success and failure
  // alike.
  util_free_name_vector(&nv);
  return st;
}

}  // namespace

extern "C" {

int VNTcompletelp(VNTENVptr env, VNTLPptr lp) {
  api_frame f(env);
  if (int st = f.check_prob_change(lp)) return f.ret(st);
  return f.run([&] { return prob_complete(env, lp); });
}

// The pointer still belongs to the problem. It is null until something makes a cache, survives a
// flush, and dangles after prob_cache_free.
void *VNTEgetCache(VNTLPptr lp) {
  return lp && handle_live(lp, HANDLE_PROB) && lp->lpdata ? lp->lpdata->cache : nullptr;
}

int VNTEcacheNewCols(VNTENVptr env, VNTLPptr lp, int ccnt, const double *obj, const double *lb, const double *ub,
                     const char *ctype, char **colname) {
  // Values and types pass the merge unchecked, so a NaN or a type outside
  // the column types is refused here.
  auto values_ok = [&] {
    for (const double *v : {obj, lb, ub})
      if (int st = prob_check_nan(env, ccnt, v)) return st;
    return prob_check_ctypes(env, ccnt, ctype);
  };
  return cache_entry(env, lp, ccnt, colname, values_ok, [&](prob_additions &a, const char *const *names) {
    a.ncols = ccnt;
    a.obj = obj;
    a.lb = lb;
    a.ub = ub;
    a.ctype = ctype;
    a.colname = names;
  });
}

int VNTEcacheNewRows(VNTENVptr env, VNTLPptr lp, int rcnt, const double *rhs, const char *sense, const double *rngval,
                     char **rowname) {
  // The senses guard the slack and range-column layout of the merge; the
  // values pass it unchecked, so a NaN is refused here.
  auto senses_ok = [&] {
    if (sense)
      for (int i = 0; i < rcnt; ++i)
        if (sense[i] != 'L' && sense[i] != 'G' && sense[i] != 'E' && sense[i] != 'R') return VNTERR_BAD_SENSE;
    for (const double *v : {rhs, rngval})
      if (int st = prob_check_nan(env, rcnt, v)) return st;
    return 0;
  };
  return cache_entry(env, lp, rcnt, rowname, senses_ok, [&](prob_additions &a, const char *const *names) {
    a.nrows = rcnt;
    a.rhs = rhs;
    a.sense = sense;
    a.rngval = rngval;
    a.rowname = names;
  });
}

int VNTEcacheNewNZsByNZ(VNTENVptr env, VNTLPptr lp, int nzcnt, const int *rowind, const int *colind,
                        const double *val) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_prob_change(lp)) return f.ret(st);
  if (nzcnt < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  // Comes before the null test, so a count of 0 accepts null arrays.
  if (nzcnt == 0) return f.ret(0);
  if (!rowind || !colind || !val) return f.ret(VNTERR_NULL_POINTER);
  // Indices are always checked: the merge writes through them.
  int32_t m = prob_num_rows(lp), n = prob_num_cols(lp);
  // The whole list is tested before the first triplet is stored, so one bad entry leaves the cache
  // unchanged.
  for (int k = 0; k < nzcnt; ++k)
    if (rowind[k] < 0 || rowind[k] >= m || colind[k] < 0 || colind[k] >= n) return f.ret(VNTERR_INDEX_RANGE);
  if (int st = prob_check_nan(env, nzcnt, val)) return f.ret(st);
  return f.run([&] { return prob_cache_add_coefs(env, lp, nzcnt, rowind, colind, val); });
}

}  // extern "C"
