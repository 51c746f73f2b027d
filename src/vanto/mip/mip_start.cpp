// The MIP start store: adding, merging, reading, deleting and naming starts,
// and their renumbering after column deletion.
//
// Every add or change is done in two steps: the new starts (or the merged
// versions of changed ones) are built in fresh arrays after all checks, and
// only then swapped into the store, so that a failure at any point leaves
// the starts as they were.
#include "mip/mip_start.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/mem.h"
#include "base/util.h"
#include "base/util_nameset.h"
#include "mip/mip_data.h"
#include "mip/mip_sos.h"
#include "problem/prob_add.h"
#include "problem/prob_check.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_util.h"

namespace {

// One start being built outside the store.
struct startbuf {
  // The buffer owns both arrays until a caller takes them over and nulls the pointers. nz counts
  // the entries in use and room the allocated ones, so nz may be smaller.
  int32_t *idx = nullptr;
  double *val = nullptr;
  int32_t nz = 0, room = 0;
  startbuf() = default;
  // Copying is forbidden because two buffers with the same pointers would free the arrays twice.
  startbuf(const startbuf &) = delete;
  startbuf &operator=(const startbuf &) = delete;
  startbuf(startbuf &&o) noexcept : idx(o.idx), val(o.val), nz(o.nz), room(o.room) { o.idx = nullptr, o.val = nullptr; }
  startbuf &operator=(startbuf &&o) noexcept {
    // Swapping hands the old arrays to the source, whose destructor then frees them.
    // mipstart_set_values relies on this when it replaces an earlier merge.
    std::swap(idx, o.idx);
    std::swap(val, o.val);
    nz = o.nz;
    room = o.room;
    return *this;
  }
  ~startbuf() {
    mem_free(&idx);
    mem_free(&val);
  }
  // Call this on an empty buffer only, as it overwrites the pointers without freeing them. If just
  // one allocation succeeds, the destructor releases it.
  int alloc(int32_t n) {
    room = n;
    idx = mem_alloc_n<int32_t>(n);
    val = mem_alloc_n<double>(n);
    return idx && val ? 0 : VNTERR_NO_MEMORY;
  }
};

// Dense scratch over the columns for merging: flag and value per column.
struct mergework {
  // Every flag must be 0 between merges. The values need no reset, because a value is read only
  // where its flag was set in the same merge.
  std::vector<char> flag;
  std::vector<double> value;
  explicit mergework(int32_t n) : flag(size_t(n), 0), value(size_t(n), 0.0) {}
};

// Merges the old entries (may be none) and then the new ones (later entries
// win) into out, sorted by column. Indices are known to lie in [0, n).
int merge_into(vntenv *env, mergework &w, int32_t n, const int32_t *oidx, const double *oval, int32_t onz,
               const int32_t *nidx, const double *nval, int64_t nnz, startbuf *out) {
  // The union can hold neither more entries than both lists together nor more than n. With 3 old
  // and 4 new entries over 5 columns, the room is 5. The sum is taken in 64 bits.
  int64_t want = int64_t(onz) + nnz;
  if (want > n) want = n;
  if (int st = out->alloc(int32_t(want))) return st;
  for (int32_t k = 0; k < onz; ++k) {
    w.flag[size_t(oidx[k])] = 1;
    w.value[size_t(oidx[k])] = oval[k];
  }
  for (int64_t k = 0; k < nnz; ++k) {
    w.flag[size_t(nidx[k])] = 1;
    w.value[size_t(nidx[k])] = nval[k];
  }
  int32_t c = 0;
  // Walking the columns in ascending order sorts the result without a sort and leaves one entry
  // per column. Clearing each flag on the way makes the scratch ready for the next start.
  for (int32_t j = 0; j < n; ++j)
    if (w.flag[size_t(j)]) {
      out->idx[c] = j;
      out->val[c] = w.value[size_t(j)];
      ++c;
      w.flag[size_t(j)] = 0;
    }
  out->nz = c;
  env_charge(env, uint64_t(n) + 4 * uint64_t(onz) + 4 * uint64_t(nnz) + 2 * uint64_t(n) + 4);
  return 0;
}

// Slot arrays of a new room, holding the first `count` starts of s.
struct slotarrays {
  // These arrays belong to this object, but the starts that idx and val point to do not. The
  // destructor frees the slot arrays alone, so dropping an unused set does not harm the store.
  int32_t *effort = nullptr, **idx = nullptr, *nz = nullptr, *nzroom = nullptr;
  double **val = nullptr;
  ~slotarrays() {
    mem_free(&effort);
    mem_free(&idx);
    mem_free(&val);
    mem_free(&nz);
    mem_free(&nzroom);
  }
  int make(const mipstartset *s, int32_t room) {
    effort = mem_alloc_n<int32_t>(room);
    idx = mem_alloc_n<int32_t *>(room);
    val = mem_alloc_n<double *>(room);
    nz = mem_alloc_n<int32_t>(room);
    nzroom = mem_alloc_n<int32_t>(room);
    if (!effort || !idx || !val || !nz || !nzroom) return VNTERR_NO_MEMORY;
    if (s && s->count > 0) {
      const size_t c = size_t(s->count);
      std::memcpy(effort, s->effort, c * sizeof(int32_t));
      // Only the pointers are copied, so the store and this object refer to the same starts until
      // install swaps the arrays.
      std::memcpy(idx, s->idx, c * sizeof(int32_t *));
      std::memcpy(val, s->val, c * sizeof(double *));
      std::memcpy(nz, s->nz, c * sizeof(int32_t));
      std::memcpy(nzroom, s->nzroom, c * sizeof(int32_t));
    }
    return 0;
  }
  void install(mipstartset *s, int32_t room) {
    // After the swaps this object holds the store's former slot arrays and frees them when it goes
    // out of scope.
    std::swap(s->effort, effort);
    std::swap(s->idx, idx);
    std::swap(s->val, val);
    std::swap(s->nz, nz);
    std::swap(s->nzroom, nzroom);
    s->room = room;
  }
};

// The room after appending m starts: 2m + 1 for an empty room, otherwise
// twice the new count when it no longer fits. 1810 on overflow.
int grown_room(const mipstartset *s, int32_t m, int32_t *room) {
  // The sums are done in 64 bits so that the range test below sees the true value. With room 3,
  // count 3 and one new start the room becomes 8; with count 2 it stays 3.
  const int64_t cnt = s ? s->count : 0, cur = s ? s->room : 0;
  int64_t r = cur;
  if (cur == 0)
    r = 2 * int64_t(m) + 1;
  else if (cnt + m > cur)
    r = 2 * (cnt + m);
  if (r > INT32_MAX) return VNTERR_OVERFLOW;
  *room = int32_t(r);
  return 0;
}

// Zeroed memory is already a valid empty store: no starts, room 0, null arrays and no name set.
mipstartset *store_alloc() { return static_cast<mipstartset *>(mem_calloc(1, sizeof(mipstartset))); }

void free_start(mipstartset *s, int32_t i) {
  mem_free(&s->idx[i]);
  mem_free(&s->val[i]);
}

// A name set for total starts: the names of s (or default names), then the
// given ones (null array or entries, or empty names: default names). Default
// names carry the start's position ("m" and index + 1).
nameset *build_names(vntenv *env, const mipstartset *s, int32_t nold, int32_t nnew, const char *const *names, int *st) {
  const int32_t total = nold + nnew;
  // Both vectors get their full size at once, since the pointers taken from defaults must stay
  // valid until the names are added to the set.
  std::vector<std::string> defaults(static_cast<size_t>(total));
  std::vector<const char *> all(static_cast<size_t>(total));
  const char *const *on = s && s->names ? util_names_array(s->names) : nullptr;
  for (int32_t i = 0; i < total; ++i) {
    // Positions below nold take the stored name and later ones the caller's name at i - nold. With
    // two unnamed starts and a new one called x, the set becomes m1, m2, x.
    const char *given = i < nold ? (on ? on[i] : nullptr) : (names ? names[i - nold] : nullptr);
    if (!given || !*given) {
      defaults[size_t(i)] = "m" + std::to_string(i + 1);
      given = defaults[size_t(i)].c_str();
    }
    all[size_t(i)] = given;
  }
  nameset *ns = util_names_create(total, 17 * int64_t(total > 0 ? total : 1), 'm', 1, st);
  if (!ns) {
    if (!*st) *st = VNTERR_NO_MEMORY;
    return nullptr;
  }
  *st = util_names_add(ns, total, all.data(), env_clock(env));
  if (*st) util_names_free(&ns);
  return ns;
}

// Segment [b, e) of the caller's entries for start i of m.
void segment(int32_t i, int32_t m, int64_t total, const int64_t *beg, int64_t *b, int64_t *e) {
  // beg has m elements and no closing one, so the last segment ends at total. Begins 0 and 2 with
  // total 5 give [0, 2) and [2, 5). Without entries every segment is empty and beg is not read.
  if (total <= 0 || !beg) {
    *b = *e = 0;
    return;
  }
  *b = beg[i];
  *e = i + 1 < m ? beg[i + 1] : total;
}

// The checks every add and change runs on the caller's entries: begins
// ascending and inside [0, total], columns in [0, n), values numbers.
int check_entries(vntenv *env, int32_t n, int32_t m, int64_t total, const int64_t *beg, const int32_t *ind,
                  const double *val) {
  // Calls without entries pass here with null arrays, so callers must do their own null tests when
  // total is positive.
  if (total <= 0 || m <= 0) return 0;
  return prob_check_sparse_nodup(env, 'c', n, m, total, beg, ind, val);
}

}  // namespace

// ---- store basics ---------------------------------------------------------------

mipstartset *mipstart_store(const vntlp *lp) { return lp && lp->mip ? lp->mip->starts : nullptr; }

void mipstart_free(mipstartset **sp, detclock *clock) {
  if (!sp || !*sp) return;
  mipstartset *s = *sp;
  for (int32_t i = 0; i < s->count; ++i) free_start(s, i);
  mem_free(&s->effort);
  mem_free(&s->idx);
  mem_free(&s->val);
  mem_free(&s->nz);
  mem_free(&s->nzroom);
  util_names_free(&s->names);
  // The charge reads the count, so it has to come before the store itself is freed.
  if (clock) detclock_charge(clock, 2 * uint64_t(s->count) + 1);
  mem_free(sp);
}

void mipstart_free_of(vntenv *env, vntlp *lp) {
  if (lp && lp->mip) mipstart_free(&lp->mip->starts, env_clock(env));
}

int mipstart_create_empty(vntenv *env, vntlp *lp) {
  int st = 0;
  mipdata *md = mipdata_ensure(env, lp, &st);
  if (!md) return st ? st : VNTERR_NULL_POINTER;
  // The new store is allocated before the old one is freed, so running out of memory leaves the
  // existing starts in place.
  mipstartset *s = store_alloc();
  if (!s) return VNTERR_NO_MEMORY;
  mipstart_free(&md->starts, env_clock(env));
  md->starts = s;
  env_charge(env, uint64_t(prob_num_cols(lp)) + 1);
  return 0;
}

// Ownership passes to the caller, who must either free the store or give it back with
// mipstart_attach.
mipstartset *mipstart_detach(vntlp *lp) {
  if (!lp || !lp->mip) return nullptr;
  mipstartset *s = lp->mip->starts;
  lp->mip->starts = nullptr;
  return s;
}

void mipstart_attach(vntenv *env, vntlp *lp, mipstartset *s) {
  if (!lp || !lp->mip) {
    // The store is taken over in every case: with no holder to hang it on it is freed, so the
    // caller must not use s afterwards.
    mipstart_free(&s, env_clock(env));
    return;
  }
  mipstart_free(&lp->mip->starts, env_clock(env));
  lp->mip->starts = s;
}

int32_t mipstart_set_count(const mipstartset *s) { return s ? s->count : 0; }
int32_t mipstart_nz_count(const mipstartset *s, int32_t i) { return s && i >= 0 && i < s->count ? s->nz[i] : 0; }
// Unlike mipstart_nz_count, this and the setter below check neither the store nor the index; the
// caller must pass a valid start.
int32_t mipstart_effort(const mipstartset *s, int32_t i) { return s->effort[i]; }
void mipstart_set_effort(mipstartset *s, int32_t i, int32_t level) { s->effort[i] = level; }
int32_t mipstart_set_evalonly(mipstartset *s, int32_t flag) {
  // The previous flag is returned so that a caller can restore it later.
  const int32_t old = s->evalonly;
  s->evalonly = flag;
  return old;
}

int mipstart_copy_store(vntenv *env, const vntlp *from, vntlp *to) {
  const mipstartset *s = mipstart_store(from);
  if (!s || s->count == 0) return 0;
  // The target's starts go before the source is read, so the two problems must not be the same. A
  // source without starts returned earlier and leaves the target untouched.
  mipstart_free_of(env, to);
  for (int32_t j = 0; j < s->count; ++j) {
    const int64_t beg = 0;
    const int32_t effort = s->effort[j];
    const std::string name = mipstart_name(env, from, j);
    const char *names[1] = {name.c_str()};
    // Starts are appended one at a time, which keeps their order. The names passed are never null,
    // so the target gets a name set even if the source used default names, and a level of -1
    // arrives as 0.
    if (int st = mipstart_add_core(env, to, 1, s->nz[j], &beg, s->idx[j], s->val[j], &effort, names)) return st;
  }
  mipstartset *t = mipstart_store(to);
  t->evalonly = s->evalonly;
  t->lazyrows = s->lazyrows;
  return 0;
}

// ---- adding and changing --------------------------------------------------------

namespace {
// Effort levels are VNT_MIPSTART_AUTO .. VNT_MIPSTART_REPAIR, or -1 for
// none; anything else is refused whatever the data check says (the level is
// written to files as it stands).
int check_efforts(int32_t m, const int32_t *effort) {
  for (int32_t i = 0; effort && i < m; ++i)
    if (effort[i] < -1 || effort[i] > VNT_MIPSTART_REPAIR) return VNTERR_BAD_ARGUMENT;
  return 0;
}
}  // namespace

int mipstart_add_core(vntenv *env, vntlp *lp, int32_t m, int64_t total, const int64_t *beg, const int32_t *ind,
                      const double *val, const int32_t *effort, const char *const *names) {
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  if (m < 0 || total < 0) return VNTERR_BAD_ARGUMENT;
  if (m > 0 && total > 0 && (!beg || !ind || !val)) return VNTERR_NULL_POINTER;
  if (names && prob_datacheck_on(env))
    if (int st = prob_check_names(env, m, names)) return st;
  if (int st = check_efforts(m, effort)) return st;
  const int32_t n = prob_num_cols(lp);
  if (int st = check_entries(env, n, m, total, beg, ind, val)) return st;

  int st = 0;
  mipdata *md = mipdata_ensure(env, lp, &st);
  if (!md) return st ? st : VNTERR_NULL_POINTER;
  mipstartset *s = md->starts;
  // A missing store is created outside the holder and hung there only on success. Until then the
  // guard below frees it on every return.
  mipstartset *fresh = nullptr;
  if (!s) {
    if (!(fresh = store_alloc())) return VNTERR_NO_MEMORY;
    env_charge(env, uint64_t(n) + 1);
  }
  struct freshguard {
    mipstartset **p;
    ~freshguard() { mipstart_free(p, nullptr); }
  } fg{&fresh};
  mipstartset *target = s ? s : fresh;
  if (m == 0) {
    // The holder had no store here, so the swap leaves fresh null and the guard has nothing to
    // free. Adding zero starts thus still creates an empty store.
    if (fresh) std::swap(md->starts, fresh);
    return 0;
  }

  // The new starts, merged and sorted, outside the store.
  std::vector<startbuf> made(static_cast<size_t>(m));
  // One scratch serves all the new starts, because merge_into hands it back with its flags
  // cleared.
  mergework w(n);
  for (int32_t i = 0; i < m; ++i) {
    int64_t b, e;
    segment(i, m, total, beg, &b, &e);
    if ((st = merge_into(env, w, n, nullptr, nullptr, 0, ind + b, val + b, e - b, &made[size_t(i)]))) return st;
  }
  // Room for the slots.
  int32_t room = target->room;
  slotarrays sa;
  // The sum is widened to 64 bits before the comparison, so a large m cannot wrap around and skip
  // the growth.
  const bool grow = target->room == 0 || target->count + int64_t(m) > target->room;
  if (grow) {
    if ((st = grown_room(target, m, &room))) return st;
    if ((st = sa.make(target, room))) return st;
  }
  // Names: a new set when names are given or a set exists already.
  nameset *ns = nullptr;
  // The set is rebuilt for old and new starts together, so that it always covers every position.
  // Once a set exists, starts added without names get default ones in it.
  if (names || target->names) {
    if (!(ns = build_names(env, target, target->count, m, names, &st))) return st;
  }

  // Nothing can fail from here on.
  if (grow) sa.install(target, room);
  for (int32_t i = 0; i < m; ++i) {
    // The count stays at its old value during the loop, since each new slot is computed from it;
    // it is raised only afterwards.
    const int32_t k = target->count + i;
    startbuf &b = made[size_t(i)];
    target->idx[k] = b.idx;
    target->val[k] = b.val;
    target->nz[k] = b.nz;
    target->nzroom[k] = b.room;
    // The store owns the arrays now, and the nulls keep the buffer's destructor from freeing them.
    b.idx = nullptr;
    b.val = nullptr;
    const int32_t lev = effort ? effort[i] : 0;
    // A level of -1 marks a carried-over start, so an added start is stored with 0 instead.
    target->effort[k] = lev == -1 ? 0 : lev;
  }
  target->count += m;
  if (ns) {
    // The old set had to live until now, because build_names reads the existing names from it.
    util_names_free(&target->names);
    target->names = ns;
  }
  if (fresh) std::swap(md->starts, fresh);
  env_charge(env, 7 * uint64_t(m) + 1);
  return 0;
}

int mipstart_set_values(vntenv *env, vntlp *lp, int32_t m, const int32_t *list, int64_t total, const int64_t *beg,
                        const int32_t *ind, const double *val, const int32_t *effort) {
  mipstartset *s = mipstart_store(lp);
  if (!s) return VNTERR_NO_MIPSTART;
  if (m == 0) return 0;
  if (m < 0 || total < 0) return VNTERR_BAD_ARGUMENT;
  if (!list) return VNTERR_NULL_POINTER;
  const bool any = beg || ind || val;
  const bool all = beg && ind && val;
  if (any && !all) return VNTERR_NULL_POINTER;
  // Without entry arrays the call can only change levels, so it needs effort and must not claim
  // any entries.
  if (!any && (!effort || total > 0)) return VNTERR_NULL_POINTER;
  // Start indices are always checked; repeated ones only with the data
  // check (they are then processed in list order).
  for (int32_t i = 0; i < m; ++i)
    if (int st = util_index_fault(env, "VNTchgmipstarts", list[i], s->count)) return st;
  if (prob_datacheck_on(env)) {
    std::vector<char> seen(size_t(s->count), 0);
    for (int32_t i = 0; i < m; ++i) {
      if (seen[size_t(list[i])]) return VNTERR_DUP_ENTRY;
      seen[size_t(list[i])] = 1;
    }
  }
  if (int st = check_efforts(m, effort)) return st;
  const int32_t n = prob_num_cols(lp);
  if (all)
    if (int st = check_entries(env, n, m, total, beg, ind, val)) return st;

  // The merged starts, outside the store; a start listed twice merges into
  // its earlier merge.
  std::vector<startbuf> made;
  // Maps each start to its position in made, or -1 if it is not merged. For the list 2, 0, 2,
  // start 2 gets position 0 and start 0 gets position 1; the third item merges into position 0
  // again.
  std::vector<int32_t> slot(size_t(s->count), -1);
  if (all && total > 0) {
    made.reserve(size_t(m));
    mergework w(n);
    for (int32_t i = 0; i < m; ++i) {
      int64_t b, e;
      segment(i, m, total, beg, &b, &e);
      const int32_t j = list[i];
      const int32_t *oi = s->idx[j];
      const double *ov = s->val[j];
      int32_t onz = s->nz[j];
      if (slot[size_t(j)] >= 0) {
        const startbuf &p = made[size_t(slot[size_t(j)])];
        oi = p.idx, ov = p.val, onz = p.nz;
      }
      // The merge goes into a separate buffer because its input may be the very element of made
      // that it replaces.
      startbuf nb;
      if (int st = merge_into(env, w, n, oi, ov, onz, ind + b, val + b, e - b, &nb)) return st;
      if (slot[size_t(j)] >= 0) {
        made[size_t(slot[size_t(j)])] = std::move(nb);
      } else {
        slot[size_t(j)] = int32_t(made.size());
        made.push_back(std::move(nb));
      }
    }
  }
  // Nothing can fail from here on.
  for (int32_t j = 0; j < s->count; ++j) {
    // The loop runs over the starts and not over the list, so a start listed twice is freed and
    // replaced just once.
    if (slot[size_t(j)] < 0) continue;
    startbuf &b = made[size_t(slot[size_t(j)])];
    free_start(s, j);
    s->idx[j] = b.idx;
    s->val[j] = b.val;
    s->nz[j] = b.nz;
    s->nzroom[j] = b.room;
    b.idx = nullptr;
    b.val = nullptr;
  }
  for (int32_t i = 0; i < m; ++i) {
    const int32_t j = list[i];
    if (effort) s->effort[j] = effort[i];
    // A changed start no longer counts as carried over, even when no levels are given.
    // mipstart_get_single then reports all its entries, continuous columns included. For a start
    // listed twice the last level stands.
    if (s->effort[j] == -1) s->effort[j] = 0;
  }
  return 0;
}

int mipstart_merge_single(vntenv *env, vntlp *lp, int32_t count, const int32_t *ind, const double *val) {
  int st = 0;
  if (!mipdata_ensure(env, lp, &st)) return st ? st : VNTERR_NULL_POINTER;
  // With no entries the holder may be created, but no start is; mipstart_copy_single depends on
  // this to end up with none.
  if (count == 0) return 0;
  if (!ind || !val) return VNTERR_NULL_POINTER;
  if (count < 0) return VNTERR_BAD_ARGUMENT;
  const int32_t n = prob_num_cols(lp);
  const int64_t b0 = 0;
  if ((st = check_entries(env, n, 1, count, &b0, ind, val))) return st;
  mipstartset *s = mipstart_store(lp);
  if (!s || s->count == 0) {
    // Start 0 appears with these entries.
    const int32_t lev = 0;
    return mipstart_add_core(env, lp, 1, count, &b0, ind, val, &lev, nullptr);
  }
  const int32_t zero = 0, lev = 0;
  return mipstart_set_values(env, lp, 1, &zero, count, &b0, ind, val, &lev);
}

int mipstart_copy_single(vntenv *env, vntlp *lp, int32_t count, const int32_t *ind, const double *val) {
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  if (!prob_is_not_fixed(lp)) return VNTERR_NOT_ONE_PROBLEM;
  if (int st = cb_refuse_busy(env, lp)) return st;
  if (int st = prob_check_mip(lp)) return st;
  if (count < 0) return VNTERR_BAD_ARGUMENT;
  if (count > 0 && (!ind || !val)) return VNTERR_NULL_POINTER;
  // The entries are checked before the old starts go.
  const int64_t b0 = 0;
  if (int st = check_entries(env, prob_num_cols(lp), 1, count, &b0, ind, val)) return st;
  // With the store detached, the merge below finds no start 0 and builds a new one instead of
  // mixing in old entries. The old store is kept until the outcome is known.
  mipstartset *old = mipstart_detach(lp);
  const int st = mipstart_merge_single(env, lp, count, ind, val);
  if (st) {
    // Puts the old starts back and frees whatever store the failed merge may have left in the
    // holder.
    mipstart_attach(env, lp, old);
    return st;
  }
  mipstart_free(&old, env_clock(env));
  return 0;
}

// ---- reading ----------------------------------------------------------------------

int mipstart_read_range(vntenv *env, const vntlp *lp, const char *fname, int64_t *total_out, int64_t *beg, int32_t *ind,
                        double *val, int32_t *effort, int64_t space, int64_t *surplus_out, int32_t begin, int32_t end) {
  if (surplus_out) *surplus_out = 0;
  if (total_out) *total_out = 0;
  const mipstartset *s = mipstart_store(lp);
  if (!s) return VNTERR_NO_MIPSTART;
  if (util_check_range(env, fname, begin, end, 0, s->count)) return VNTERR_INDEX_RANGE;
  if (!surplus_out) return VNTERR_NULL_POINTER;
  const bool any = beg || ind || val, all = beg && ind && val;
  if (any && !all) return VNTERR_NULL_POINTER;
  int64_t need = 0;
  // Summed in 64 bits, as many starts together can exceed the 32-bit count of a single one.
  for (int32_t i = begin; i <= end; ++i) need += s->nz[i];
  *surplus_out = space - need;
  // Starts with 2 and 3 entries and space 4 give a surplus of -1 and the positive code. Space 0
  // gives -5 and the negated code, which tells a size query from a real shortage.
  if (*surplus_out < 0) return space == 0 ? -VNTERR_NEGATIVE_SURPLUS : VNTERR_NEGATIVE_SURPLUS;
  // Levels are written only when space is positive, so a caller who wants just the levels must
  // pass a positive space too.
  if (space > 0) {
    if (!total_out) return VNTERR_NULL_POINTER;
    int64_t at = 0;
    for (int32_t i = begin; i <= end; ++i) {
      if (effort) effort[i - begin] = s->effort[i] == -1 ? 0 : s->effort[i];
      if (all) {
        // Begins count from the first start read: starts with 2 and 3 entries get 0 and 2.
        beg[i - begin] = at;
        std::memcpy(ind + at, s->idx[i], size_t(s->nz[i]) * sizeof(int32_t));
        std::memcpy(val + at, s->val[i], size_t(s->nz[i]) * sizeof(double));
      }
      at += s->nz[i];
    }
    *total_out = need;
    env_charge(env, 3 * uint64_t(need) + 5 * uint64_t(end >= begin ? end - begin + 1 : 0) + 1);
  }
  return 0;
}

int mipstart_get_single(vntenv *env, const vntlp *lp, int32_t *count_out, int32_t *ind, double *val, int32_t space,
                        int32_t *surplus_out) {
  if (count_out) *count_out = 0;
  if (surplus_out) *surplus_out = 0;
  if (!surplus_out) return VNTERR_NULL_POINTER;
  const mipstartset *s = mipstart_store(lp);
  if (!s || s->count == 0) return VNTERR_NO_MIPSTART;
  const int32_t nz = s->nz[0];
  // A carried-over start lists every column; its continuous ones are not
  // reported.
  std::vector<char> keep(size_t(nz), 1);
  int32_t cnt = nz;
  if (s->effort[0] == -1) {
    const lpdata *d = lp->lpdata;
    const int32_t n = d->ncols;
    // Every column counts as continuous until the type array or SOS membership says otherwise, so
    // a problem without column types reports SOS members only.
    std::vector<char> types(size_t(n > 0 ? n : 1), 'C');
    if (d->ctype) std::memcpy(types.data(), d->ctype, size_t(n));
    if (d->sos) mipdata_mark_sos_members(types.data(), d->sos);
    // The count is redone before the space test, so the surplus covers only the entries that will
    // really be written.
    cnt = 0;
    for (int32_t k = 0; k < nz; ++k) {
      const int32_t j = s->idx[0][k];
      keep[size_t(k)] = j < n && types[size_t(j)] != 'C';
      cnt += keep[size_t(k)];
    }
  }
  *surplus_out = space - cnt;
  if (*surplus_out < 0) return space == 0 ? -VNTERR_NEGATIVE_SURPLUS : VNTERR_NEGATIVE_SURPLUS;
  if (space > 0) {
    if (!count_out || !ind || !val) return VNTERR_NULL_POINTER;
    int32_t c = 0;
    for (int32_t k = 0; k < nz; ++k)
      if (keep[size_t(k)]) {
        ind[c] = s->idx[0][k];
        val[c] = s->val[0][k];
        ++c;
      }
    *count_out = c;
    env_charge(env, 3 * uint64_t(nz) + 1);
  }
  return 0;
}

// ---- deletion ---------------------------------------------------------------------

int mipstart_delete_range(vntenv *env, vntlp *lp, int32_t begin, int32_t end) {
  mipstartset *s = mipstart_store(lp);
  if (!s) return VNTERR_NO_MIPSTART;
  // An empty range is refused here explicitly, since the code below needs at least one start to
  // delete.
  if (begin > end || util_check_range(env, "VNTdelmipstarts", begin, end, 0, s->count)) return VNTERR_INDEX_RANGE;
  if (begin == 0 && end == s->count - 1) {
    mipstart_free(&lp->mip->starts, env_clock(env));
    return 0;
  }
  for (int32_t i = begin; i <= end; ++i) free_start(s, i);
  const int32_t gone = end - begin + 1;
  // Going upwards is safe for the data because each target slot was either freed or already moved.
  // Deleting 1 to 2 of five starts moves 3 to 1 and 4 to 2. Without a name set, the default names
  // change along with the positions.
  for (int32_t i = end + 1; i < s->count; ++i) {
    const int32_t k = i - gone;
    s->effort[k] = s->effort[i];
    s->idx[k] = s->idx[i];
    s->val[k] = s->val[i];
    s->nz[k] = s->nz[i];
    s->nzroom[k] = s->nzroom[i];
  }
  if (s->names) util_names_delete_range(s->names, begin, end);
  s->count -= gone;
  env_charge(env, 2 * uint64_t(s->count + gone) + 1);
  return 0;
}

int mipstart_delete_flagged(vntenv *env, vntlp *lp, int32_t *flags) {
  mipstartset *s = mipstart_store(lp);
  if (!s) return VNTERR_NO_MIPSTART;
  if (s->count == 0) return 0;
  if (!flags) return VNTERR_NULL_POINTER;
  const int32_t n = s->count;
  // The name set gets its own copy of the flags, so the caller's result does not depend on what
  // that call does with its array.
  std::vector<int32_t> nameflags(static_cast<size_t>(n));
  int32_t w = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (flags[i]) {
      free_start(s, i);
      flags[i] = -1;
      nameflags[size_t(i)] = -1;
      continue;
    }
    // w never exceeds i, so a slot is overwritten only after it has been read. The flags 0, 1, 0
    // become 0, -1, 1.
    s->effort[w] = s->effort[i];
    s->idx[w] = s->idx[i];
    s->val[w] = s->val[i];
    s->nz[w] = s->nz[i];
    s->nzroom[w] = s->nzroom[i];
    flags[i] = w;
    nameflags[size_t(i)] = w;
    ++w;
  }
  if (s->names) util_names_delete_flagged(s->names, nameflags.data());
  s->count = w;
  // The count is already 0 at this point, so mipstart_free does not visit the starts freed in the
  // loop and releases just the arrays, the names and the store.
  if (w == 0) mipstart_free(&lp->mip->starts, env_clock(env));
  env_charge(env, 2 * uint64_t(n) + 1);
  return 0;
}

// ---- column deletion ----------------------------------------------------------------

namespace {
// Compacts each start in place; a negative result of map drops the entry. The entries stay sorted
// only if map keeps the order of the remaining columns. With map 0, -1, 1, the columns 0, 1, 2
// become 0, 1.
template <class Map> void renumber(mipstartset *s, Map map, detclock *clock) {
  uint64_t work = 2 * uint64_t(s->count) + 1;
  for (int32_t i = 0; i < s->count; ++i) {
    int32_t w = 0;
    for (int32_t k = 0; k < s->nz[i]; ++k) {
      const int32_t nj = map(s->idx[i][k]);
      if (nj < 0) continue;
      s->idx[i][w] = nj;
      s->val[i][w] = s->val[i][k];
      ++w;
    }
    work += 3 * uint64_t(s->nz[i]) + 4 * uint64_t(w) + 2;
    // Set after the work is added up, since that uses the old count. nzroom stays as it is because
    // the arrays are not shrunk, and a start that loses all its entries remains in the store.
    s->nz[i] = w;
  }
  if (clock) detclock_charge(clock, work);
}
}  // namespace

void mipstart_delete_col_map(mipstartset *s, const int32_t *map, int32_t n, detclock *clock) {
  if (!s) return;
  // Indices outside 0 to n - 1 pass through unchanged, so map is never read beyond its n elements.
  renumber(
      s, [&](int32_t c) { return c >= 0 && c < n ? map[c] : c; }, clock);
}

// ---- names --------------------------------------------------------------------------

std::string mipstart_name(vntenv *, const vntlp *lp, int32_t i) {
  const mipstartset *s = mipstart_store(lp);
  // The result is a string of its own, so it stays valid after the name set changes or is freed.
  if (s && s->names && i >= 0 && i < util_names_count(s->names))
    if (const char *n = util_names_get(s->names, i)) return n;
  char buf[24];
  std::snprintf(buf, sizeof buf, "m%d", int(i) + 1);
  return buf;
}

int mipstart_find_name(const vntlp *lp, const char *name, int32_t *index) {
  *index = -1;
  const mipstartset *s = mipstart_store(lp);
  // Default names made up by mipstart_name are not searched: without a stored set even "m1" is not
  // found.
  if (!s || !s->names) return VNTERR_NO_NAMES;
  const int32_t k = util_names_find(s->names, name);
  if (k < 0) return VNTERR_NAME_NOT_FOUND;
  *index = k;
  return 0;
}

// ---- dense vectors ------------------------------------------------------------------

int mipstart_integer_entries(vntenv *env, const vntlp *lp, const double *x, int32_t n, int32_t *count_out, int32_t *ind,
                             double *val) {
  const lpdata *d = lp->lpdata;
  std::vector<char> types(size_t(n > 0 ? n : 1), 'C');
  // Copies no more types than both n and the problem cover. Positions of x beyond the problem's
  // columns keep 'C' and are skipped.
  if (d->ctype) std::memcpy(types.data(), d->ctype, size_t(n < d->ncols ? n : d->ncols));
  if (d->sos) mipdata_mark_sos_members(types.data(), d->sos);
  int32_t c = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (types[size_t(j)] == 'C') continue;
    // If either array is null the entries are only counted, so a caller can size its arrays with a
    // first call and fill them with a second.
    if (ind && val) {
      ind[c] = j;
      val[c] = x[j];
    }
    ++c;
  }
  if (count_out) *count_out = c;
  env_charge(env, 2 * uint64_t(n) + 1);
  return 0;
}
