// Names of a problem: its own name, the objective name, and renaming or
// removing row and column names (pending rows and columns are renamed in
// the addition cache).
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_hooks.h"
#include "problem/prob_inval.h"
#include "problem/prob_util.h"

namespace {

// Renaming works in two layers. The VNT entry points convert caller text to UTF-8 inside an
// api_frame and hand it to prob_ functions, which end in chg_names, del_names or replace_text.
// chg_names first builds a whole new name store for the stored rows or columns, taking each name
// through rename_get, then invalidates, renames the pending items and installs the store last. The
// problem and objective names are single strings that replace_text swaps.
struct renamectx {
  char **old;
  const char **repl;
  int letter;
};

// Supplies the name of item k to prob_names_build: the replacement if there is one, else the
// current name, else a default numbered from 1 (k = 4 asks for number 5). The result may point
// into the old store, so that store has to live until the build is done.
const char *rename_get(void *ctx, int32_t k, char *buf) {
  const renamectx *r = static_cast<const renamectx *>(ctx);
  if (r->repl[k]) return r->repl[k];
  if (r->old) return r->old[k];
  prob_default_name(buf, r->letter, int64_t(k) + 1);
  return buf;
}

// Letter 'c' selects rows here and every other letter columns. If an index occurs twice, the later
// name wins.
int chg_names(vntenv *env, vntlp *lp, int letter, int64_t cnt, const int32_t *ind, const char *const *names) {
  if (int st = env_check_handles_unfixed(env, lp)) return st;
  if (cnt < 0) return VNTERR_BAD_ARGUMENT;
  // An empty list succeeds before the pointer test, so ind and names may be null with it.
  if (cnt == 0) return 0;
  if (!ind || !names) return VNTERR_NULL_POINTER;
  bool rows = letter == 'c';
  // The index checks use other letters than this function: 'r' for rows, and 'c' for columns
  // rather than rows.
  int kind = rows ? 'r' : 'c';
  int32_t total = rows ? prob_num_rows(lp) : prob_num_cols(lp);
  // Indices and null names are always refused: both are dereferenced below.
  int st = prob_datacheck_on(env) ? prob_check_index_list(env, kind, total, cnt, ind)
                                  : prob_check_index_range(env, kind, total, cnt, ind);
  if (!st) st = prob_check_names(env, cnt, names);
  if (st) return st;
  lpdata *d = lp->lpdata;
  // Indices below n are stored items, the rest pending ones: with n = 10, index 11 is item 1 of
  // the cache.
  int32_t n = rows ? d->nrows : d->ncols;
  // Everything is made before the first change.
  const char **repl = nullptr;
  prob_namebuild nb{};
  bool stored = false;
  // When only pending items are renamed, the stored names are not rebuilt.
  for (int64_t k = 0; k < cnt; ++k) stored |= ind[k] < n;
  if (stored) {
    // Zeroed memory matters: a null entry tells rename_get that the item keeps its name.
    repl = static_cast<const char **>(mem_calloc(size_t(n), sizeof(char *)));
    if (!repl) return VNTERR_NO_MEMORY;
    for (int64_t k = 0; k < cnt; ++k)
      if (ind[k] < n) repl[ind[k]] = names[k];
    renamectx ctx{rows ? d->rowname : d->colname, repl, letter};
    st = prob_names_build(d, letter, n, rename_get, &ctx, &nb);
    // Freed before the status is tested, so that a failed build does not leak it.
    mem_free(&repl);
    if (st) return st;
  }
  // Errors up to this point return with the names and the derived records untouched.
  prob_invalidate(env, lp, CHANGE_NAMES);
  // Pending items first, then the stored ones.
  for (int64_t k = 0; k < cnt && !st; ++k) {
    if (ind[k] < n) continue;
    st = rows ? prob_cache_set_rowname(d->cache, ind[k] - n, names[k])
              : prob_cache_set_colname(d->cache, ind[k] - n, names[k]);
  }
  if (st) {
    // The stored names have not been replaced yet, so dropping the new store leaves them as they
    // were.
    prob_names_discard(&nb);
    return st;
  }
  if (stored) {
    // Read before the install, which brings in the new names. The tag is set only when there were
    // none of this kind before.
    bool had = rows ? d->rowname != nullptr : d->colname != nullptr;
    prob_names_install(d, letter, &nb);
    if (!had) (rows ? d->rownametag : d->colnametag) = n;
  }
  env_charge(env, uint64_t(cnt) * 5 + uint64_t(n) + 1);
  return 0;
}

// The name pointers point into the store, so both are freed together and the size and tag are
// reset with them.
int del_names(vntenv *env, vntlp *lp, bool rows) {
  if (int st = env_check_handles_unfixed(env, lp)) return st;
  if (int st = prob_complete(env, lp)) return st;
  lpdata *d = lp->lpdata;
  if (rows) {
    mem_free(&d->rowname);
    mem_free(&d->rownamestore);
    d->rownamestoresize = 0;
    d->rownametag = -1;
  } else {
    mem_free(&d->colname);
    mem_free(&d->colnamestore);
    d->colnamestoresize = 0;
    d->colnametag = -1;
  }
  return 0;
}

// The copy is made before the old text is freed: when memory runs out the old text stays, and text
// may even be the slot's current string.
int replace_text(char **slot, const char *text, bool allow_null) {
  if (!text) {
    if (!allow_null) return VNTERR_NULL_POINTER;
    mem_free(slot);
    return 0;
  }
  size_t n = std::strlen(text) + 1;
  char *p = mem_alloc_n<char>(int64_t(n));
  if (!p) return VNTERR_NO_MEMORY;
  std::memcpy(p, text, n);
  mem_free(slot);
  *slot = p;
  return 0;
}

// Problem and objective names refuse an invalid problem with 1023.
int check_named(VNTENVptr env, VNTLPptr lp) {
  // Errors of the environment are passed on as they are; only the code for the problem handle is
  // translated.
  int st = env_check_handles(env, nullptr);
  if (st) return st;
  st = env_check_handles(env, lp);
  return st == VNTERR_NO_PROBLEM ? VNTERR_NOT_ONE_PROBLEM : st;
}

}  // namespace

int prob_chgrownames(vntenv *env, vntlp *lp, int64_t cnt, const int32_t *ind, const char *const *names) {
  return chg_names(env, lp, 'c', cnt, ind, names);
}

int prob_chgcolnames(vntenv *env, vntlp *lp, int64_t cnt, const int32_t *ind, const char *const *names) {
  return chg_names(env, lp, 'x', cnt, ind, names);
}

int prob_delrownames(vntenv *env, vntlp *lp) { return del_names(env, lp, true); }
int prob_delcolnames(vntenv *env, vntlp *lp) { return del_names(env, lp, false); }

// This sets the objective name, not the problem's own name; null removes it.
int prob_set_name(vntenv *, vntlp *lp, const char *name) { return replace_text(&lp->lpdata->objname, name, true); }

// The problem's own name cannot be removed: null is refused and the old name stays.
int prob_set_probname(vntenv *, vntlp *lp, const char *name) { return replace_text(&lp->lpdata->name, name, false); }

// ---- API ---------------------------------------------------------------------------

namespace {

int rename_api(VNTENVptr env, VNTLPptr lp, bool rows, int cnt, const int *indices, char **newname) {
  api_frame f(env);
  if (int st = f.check_env()) return f.ret(st);
  if (cnt < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  namevector nv{};
  int st = f.run([&] {
    // Null newname skips the conversion and is passed on as null, so chg_names decides: accepted
    // for cnt 0, refused otherwise.
    int s = newname && cnt > 0 ? util_names_to_utf8(env, newname, cnt, &nv) : 0;
    if (s) return s;
    const char *const *names = newname ? nv.names : nullptr;
    return rows ? prob_chgrownames(env, lp, cnt, indices, names) : prob_chgcolnames(env, lp, cnt, indices, names);
  });
  // The converted names are read until the rename returns, so they are released only here, on
  // success and failure alike.
  util_free_name_vector(&nv);
  return st;
}

}  // namespace

extern "C" {

int VNTchgname(VNTENVptr env, VNTLPptr lp, int key, int ij, const char *newname_str) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  if (!newname_str) return f.ret(VNTERR_NULL_POINTER);
  // An unknown key is no error: the call returns 0 and changes nothing.
  if (key != 'r' && key != 'c') return f.ret(0);
  const char *name = nullptr;
  char *tofree = nullptr;
  int st = f.run([&] {
    int s = util_to_utf8(env, newname_str, &name, &tofree);
    if (s) return s;
    int32_t idx = ij;
    return key == 'r' ? prob_chgrownames(env, lp, 1, &idx, &name) : prob_chgcolnames(env, lp, 1, &idx, &name);
  });
  mem_free(&tofree);
  return st;
}

int VNTchgrowname(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, char **newname) {
  return rename_api(env, lp, true, cnt, indices, newname);
}

int VNTchgcolname(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, char **newname) {
  return rename_api(env, lp, false, cnt, indices, newname);
}

int VNTdelnames(VNTENVptr env, VNTLPptr lp) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] {
    int st = prob_complete(env, lp);
    if (st) return st;
    // Comes after prob_complete, so a failure there leaves the derived records alone.
    prob_invalidate(env, lp, CHANGE_NAMES);
    st = prob_delrownames(env, lp);
    int st2 = prob_delcolnames(env, lp);
    // Both deletions run even if the first fails; the first error is the one reported.
    return st ? st : st2;
  });
}

int VNTchgprobname(VNTENVptr env, VNTLPptr lp, const char *probname) {
  api_frame f(env);
  if (int st = check_named(env, lp)) return f.ret(st);
  if (!probname) return f.ret(VNTERR_NULL_POINTER);
  const char *name = nullptr;
  char *tofree = nullptr;
  int st = f.run([&] {
    int s = util_to_utf8(env, probname, &name, &tofree);
    return s ? s : prob_set_probname(env, lp, name);
  });
  mem_free(&tofree);
  return st;
}

int VNTcopyobjname(VNTENVptr env, VNTLPptr lp, const char *objname_str) {
  api_frame f(env);
  if (int st = check_named(env, lp)) return f.ret(st);
  const char *name = nullptr;
  char *tofree = nullptr;
  int st = f.run([&] {
    // A null name skips the conversion and leaves name null, which clears the objective name.
    int s = objname_str ? util_to_utf8(env, objname_str, &name, &tofree) : 0;
    return s ? s : prob_set_name(env, lp, name);
  });
  mem_free(&tofree);
  return st;
}

}  // extern "C"
