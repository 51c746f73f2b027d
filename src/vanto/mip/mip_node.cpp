// Node records, bound-change lists and the node slot set.
#include "mip/mip_node.h"

#include <pthread.h>

#include <cstring>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_localcuts.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_nodenorms.h"
#include "mip/mip_usercb.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

constexpr int kDeleteNodeWherefrom = VNT_CALLBACK_MIP_DELETENODE;

// Adding 3 and clearing the two low bits rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
// The sum is formed in 64 bits but the result is an int32, which is why the growing code below
// tests against INT32_MAX - 3.
int32_t round4(int64_t n) { return static_cast<int32_t>((n + 3) & ~int64_t{3}); }

// Allocates the three arrays for cap entries; on failure nothing is left.
bool alloc_arrays(int32_t cap, int32_t **c, char **k, double **v) {
  const int32_t room = round4(cap);
  *c = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(room)));
  *k = static_cast<char *>(mem_alloc(size_t(room)));
  *v = static_cast<double *>(mem_alloc(sizeof(double) * size_t(room)));
  if (*c && *k && *v) return true;
  // The parameters already are the addresses of the caller's pointers, so they go to mem_free
  // without another &.
  mem_free(c);
  mem_free(k);
  mem_free(v);
  return false;
}

// Moves the entries into arrays of the new capacity; false keeps the list.
bool regrow(bdchglist *l, int32_t cap) {
  // The three new arrays are obtained before the old ones are touched, so a failed allocation
  // leaves a usable list. The capacity asked for must be at least l->length, because that many
  // entries are copied without a check.
  int32_t *c;
  char *k;
  double *v;
  if (!alloc_arrays(cap, &c, &k, &v)) return false;
  if (l->length > 0) {
    std::memcpy(c, l->cols, sizeof(int32_t) * size_t(l->length));
    std::memcpy(k, l->kinds, size_t(l->length));
    std::memcpy(v, l->vals, sizeof(double) * size_t(l->length));
  }
  // Must come before the capacity is overwritten: the old capacity tells the free whether the
  // header has storage. A header fresh from mip_bdchg_new has 0, and nothing is freed.
  mip_bdchg_free_arrays(l);
  l->cols = c;
  l->kinds = k;
  l->vals = v;
  l->capacity = round4(cap);
  return true;
}

}  // namespace

bdchglist *mip_bdchg_new(int *status) {
  auto *l = static_cast<bdchglist *>(mem_calloc(1, sizeof(bdchglist)));
  *status = l ? 0 : VNTERR_NO_MEMORY;
  return l;
}

bdchglist *mip_bdchg_copy(const bdchglist *src, int *status, detclock *clock) {
  return mip_bdchg_dup(src, status, clock);
}

// A null src counts as an empty list, so the result is null only when memory runs out.
bdchglist *mip_bdchg_dup(const bdchglist *src, int *status, detclock *clock) {
  const int32_t n = src ? src->length : 0;
  // Even an empty copy gets arrays for one entry, so its capacity is positive and
  // mip_bdchg_free_arrays will release them.
  const int32_t cap = n > 1 ? n : 1;
  bdchglist *l = mip_bdchg_new(status);
  if (!l) return nullptr;
  if (!alloc_arrays(cap, &l->cols, &l->kinds, &l->vals)) {
    mem_free(&l);
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  // The capacity noted is the one asked for, not the rounded room: a copy of 5 entries has arrays
  // for 8 but grows at the sixth.
  l->capacity = cap;
  if (n > 0) {
    std::memcpy(l->cols, src->cols, sizeof(int32_t) * size_t(n));
    std::memcpy(l->kinds, src->kinds, size_t(n));
    std::memcpy(l->vals, src->vals, sizeof(double) * size_t(n));
  }
  l->length = n;
  // An entry takes 4 + 1 + 8 = 13 bytes, and the work is charged per 4 bytes: 5 entries cost 3 +
  // 65 / 4 = 19 in integer division.
  detclock_charge(clock, 3 + uint64_t(n) * 13 / 4);
  return l;
}

// Takes over the arrays without releasing those the header held. With a positive capacity they are
// later passed to mem_free, so they must come from the mem_ allocator.
void mip_bdchg_attach(bdchglist *l, int32_t capacity, int32_t *cols, char *kinds, double *vals) {
  l->length = 0;
  l->capacity = capacity;
  l->cols = cols;
  l->kinds = kinds;
  l->vals = vals;
}

// Only forgets the arrays; a list that still has storage needs mip_bdchg_free_arrays first.
void mip_bdchg_reset(bdchglist *l) { mip_bdchg_attach(l, 0, nullptr, nullptr, nullptr); }

// Length and capacity stay as they were, so a header that lives on must be reset or given new
// arrays before its next use.
void mip_bdchg_free_arrays(bdchglist *l) {
  if (!l || l->capacity <= 0) return;
  mem_free(&l->cols);
  mem_free(&l->kinds);
  mem_free(&l->vals);
}

void mip_bdchg_free(bdchglist **lp) {
  if (!lp || !*lp) return;
  mip_bdchg_free_arrays(*lp);
  mem_free(lp);
}

void mip_bdchg_clear(bdchglist *l) {
  if (l) l->length = 0;
}
int32_t mip_bdchg_length(const bdchglist *l) { return l ? l->length : 0; }
int32_t mip_bdchg_capacity(const bdchglist *l) { return l ? l->capacity : 0; }

void mip_bdchg_arrays(const bdchglist *l, int32_t **cols, char **kinds, double **vals) {
  *cols = l ? l->cols : nullptr;
  *kinds = l ? l->kinds : nullptr;
  *vals = l ? l->vals : nullptr;
}

// A position of -1 means that the column has no such entry. 'B' entries are passed over, so a
// column fixed by one still yields -1 for both. The scan ends as soon as both positions are known,
// and the charge follows the entries visited.
void mip_bdchg_find_lu(const bdchglist *l, int32_t col, int32_t *lpos, int32_t *upos, detclock *clock) {
  *lpos = -1;
  *upos = -1;
  int32_t i = 0;
  for (; i < l->length && (*lpos < 0 || *upos < 0); ++i) {
    if (l->cols[i] != col) continue;
    if (l->kinds[i] == 'L')
      *lpos = i;
    else if (l->kinds[i] == 'U')
      *upos = i;
  }
  detclock_charge(clock, 2 * uint64_t(i) + 1);
}

// An entry is merged only with one of the same kind: an 'L' does not look at a 'B' of the same
// column, and both then stay in the list. For an 'I' column with 'L' 2, adding 'L' 1 changes
// nothing and adding 'L' 3 turns the entry into 3.
int mip_bdchg_add(bdchglist *l, int32_t col, char kind, char coltype, detclock *clock, double value) {
  if (kind == 'B') {
    int32_t i = 0;
    for (; i < l->length; ++i) {
      if (l->cols[i] == col && l->kinds[i] == 'B') {
        l->vals[i] = value;
        detclock_charge(clock, uint64_t(i) + 1);
        return 0;
      }
    }
    detclock_charge(clock, uint64_t(i) + 1);
  } else if (coltype == 'C' || coltype == 'I') {
    int32_t i = 0;
    for (; i < l->length; ++i) {
      if (l->cols[i] != col || l->kinds[i] != kind) continue;
      if (kind == 'L' && value > l->vals[i]) l->vals[i] = value;
      if (kind == 'U' && value < l->vals[i]) l->vals[i] = value;
      detclock_charge(clock, 2 * uint64_t(i) + 1);
      return 0;
    }
    detclock_charge(clock, 2 * uint64_t(i) + 1);
  }
  if (l->length >= l->capacity) {
    int64_t cap = int64_t{l->length} + 100;
    if (cap == 0) cap = 101;
    // The limit leaves room for rounding up to a multiple of 4 within an int32. It is tested
    // first, so regrow never receives a capacity that was cut off by the cast.
    if (cap > INT32_MAX - 3 || !regrow(l, static_cast<int32_t>(cap))) return ERR_SEARCH_NO_MEMORY;
  }
  l->cols[l->length] = col;
  l->kinds[l->length] = kind;
  l->vals[l->length] = value;
  ++l->length;
  return 0;
}

int mip_bdchg_reserve(bdchglist *l, int32_t n) {
  if (n <= l->capacity) return 0;
  return regrow(l, n) ? 0 : VNTERR_NO_MEMORY;
}

// Counts the capacity held in memory, whereas mip_bdchg_size counts the entries in use.
int64_t mip_bdchg_memsize(const bdchglist *l) {
  if (!l) return 0;
  return int64_t(sizeof(bdchglist)) + int64_t{l->capacity} * int64_t(sizeof(int32_t) + 1 + sizeof(double));
}

// ---- list services ------------------------------------------------------------------

namespace {
constexpr double kInf = 1e20;
}  // namespace

int mip_bdchg_merge_arrays(bdchglist *l, double *lb, double *ub, const char *ctype, int32_t ncols, detclock *clock) {
  for (int32_t i = 0; i < l->length; ++i) {
    const int32_t c = l->cols[i];
    // 'B' entries and columns of other types absorb nothing; a finite new bound on such a column
    // is appended below as an entry of its own.
    if (l->kinds[i] == 'B' || c < 0 || c >= ncols || (ctype[c] != 'I' && ctype[c] != 'C')) continue;
    if (l->kinds[i] == 'L' && lb[c] > -kInf) {
      // The tighter value wins: an 'L' entry of 3 meeting lb 5 becomes 5. Resetting the array
      // bound afterwards keeps it from being counted and appended again.
      if (lb[c] > l->vals[i]) l->vals[i] = lb[c];
      lb[c] = -kInf;
    } else if (l->kinds[i] == 'U' && ub[c] < kInf) {
      if (ub[c] < l->vals[i]) l->vals[i] = ub[c];
      ub[c] = kInf;
    }
  }
  // Counts the bounds still finite after the absorbing pass, each of which needs one new entry, so
  // that the list grows at most once.
  int64_t s = 0;
  for (int32_t c = 0; c < ncols; ++c) s += (lb[c] > -kInf) + (ub[c] < kInf);
  detclock_charge(clock, 3 * uint64_t(l->length) + 2 * uint64_t(ncols > 0 ? ncols : 0) + 2);
  if (s == 0) return 0;
  const int64_t need = int64_t{l->length} + s;
  if (need > INT32_MAX - 3) return ERR_SEARCH_NO_MEMORY;
  if (l->capacity < need && !regrow(l, static_cast<int32_t>(need))) return ERR_SEARCH_NO_MEMORY;
  int64_t added = 0;
  int32_t c = 0;
  // The scan stops once all s bounds are placed, and c then tells how many columns were visited
  // for the charge.
  for (; c < ncols && added < s; ++c) {
    if (lb[c] > -kInf) {
      l->cols[l->length] = c;
      l->kinds[l->length] = 'L';
      l->vals[l->length++] = lb[c];
      ++added;
    }
    if (ub[c] < kInf && added < s) {
      l->cols[l->length] = c;
      l->kinds[l->length] = 'U';
      l->vals[l->length++] = ub[c];
      ++added;
    }
  }
  detclock_charge(clock, 6 * uint64_t(c) + 1);
  return 0;
}

int mip_bdchg_add_fixings(bdchglist *l, int32_t n, const int32_t *cols, detclock *clock) {
  if (n <= 0) return 0;
  const int64_t need = int64_t{l->length} + n;
  if (need > INT32_MAX - 3) return ERR_SEARCH_NO_MEMORY;
  // Room for the worst case, a new entry for each column, is made before the first one is added.
  if (need > l->capacity && !regrow(l, static_cast<int32_t>(need > 1 ? need : 1))) return ERR_SEARCH_NO_MEMORY;
  for (int32_t k = 0; k < n; ++k) {
    int32_t i = 0;
    // The search includes the entries appended in this call, so a column given twice still gets
    // one 'B' entry.
    for (; i < l->length; ++i)
      if (l->cols[i] == cols[k] && l->kinds[i] == 'B') break;
    detclock_charge(clock, uint64_t(i) + 1);
    if (i < l->length) {
      l->vals[i] = 0.0;
      continue;
    }
    if (l->length >= l->capacity) {
      const int64_t cap = int64_t{l->length} + 100;
      if (cap > INT32_MAX - 3 || !regrow(l, static_cast<int32_t>(cap))) return ERR_SEARCH_NO_MEMORY;
    }
    l->cols[l->length] = cols[k];
    l->kinds[l->length] = 'B';
    l->vals[l->length++] = 0.0;
  }
  return 0;
}

int mip_bdchg_copy(bdchglist *dst, const bdchglist *src, detclock *clock) {
  const int32_t n = src ? src->length : 0;
  // An empty dst gets storage even when src is empty, so after success its capacity is positive.
  // On failure its entries and length are as before.
  if (dst->capacity < n || dst->capacity <= 0) {
    if (!regrow(dst, n > 1 ? n : 1)) return VNTERR_NO_MEMORY;
  }
  if (n > 0) {
    std::memcpy(dst->cols, src->cols, sizeof(int32_t) * size_t(n));
    std::memcpy(dst->kinds, src->kinds, size_t(n));
    std::memcpy(dst->vals, src->vals, sizeof(double) * size_t(n));
  }
  dst->length = n;
  detclock_charge(clock, 3 + uint64_t(n) * 13 / 4);
  return 0;
}

// Entries act in list order, which matters when kinds mix: with bounds [0, 10], 'L' 4 and then 'B'
// 2 gives [2, 2], while 'B' 2 and then 'L' 4 gives lower 4 and upper 2. Crossed bounds are not
// detected here.
void mip_bdchg_apply_arrays(const bdchglist *l, double *lb, double *ub, detclock *clock) {
  const int32_t n = l ? l->length : 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t c = l->cols[i];
    if (c < 0) continue;
    const double v = l->vals[i];
    switch (l->kinds[i]) {
      case 'B': lb[c] = ub[c] = v; break;
      case 'L':
        if (v > lb[c]) lb[c] = v;
        break;
      case 'U':
        if (v < ub[c]) ub[c] = v;
        break;
      default: break;
    }
  }
  detclock_charge(clock, 3 * uint64_t(n) + 1);
}

void mip_bdchg_apply_lp(vntenv *env, vntlp *lp, const bdchglist *l) {
  if (l) mip_lp_apply_bdchg_list(env, lp, l);
}

int32_t mip_bdchg_apply_state(vntenv *env, mipstate *state, const bdchglist *l) {
  if (!l || !state) return 0;
  return mip_state_tighten_bounds(env, state, l->length, l->cols, l->kinds, l->vals);
}

int64_t mip_bdchg_size(const bdchglist *l) { return 4 + 13 * int64_t{l ? l->length : 0}; }

// The caller provides mip_bdchg_size bytes at pos and gets back the position just past the list.
// With 2 entries the columns start at byte 4, the kinds at 12 and the values at 14, for 30 bytes.
// The values may thus be unaligned, hence memcpy.
char *mip_bdchg_write(const bdchglist *l, char *pos) {
  const int32_t n = l ? l->length : 0;
  std::memcpy(pos, &n, 4);
  pos += 4;
  if (n <= 0) return pos;
  std::memcpy(pos, l->cols, 4 * size_t(n));
  pos += 4 * size_t(n);
  std::memcpy(pos, l->kinds, size_t(n));
  pos += size_t(n);
  std::memcpy(pos, l->vals, 8 * size_t(n));
  return pos + 8 * size_t(n);
}

bdchglist *mip_bdchg_read(const char **pos, const char *end, int *status) {
  *status = 0;
  int32_t n = 0;
  if (end - *pos < 4) {
    *status = VNTERR_WORK_FILE_READ;
    return nullptr;
  }
  std::memcpy(&n, *pos, 4);
  *pos += 4;
  // A null result is no error by itself; callers tell an empty list from a failure by the status.
  if (n == 0) return nullptr;
  // The count is checked against the bytes left, in 64 bits, before it is used for an allocation
  // or a copy.
  if (n < 0 || end - *pos < 13 * int64_t{n}) {
    *status = VNTERR_WORK_FILE_READ;
    return nullptr;
  }
  bdchglist *l = mip_bdchg_new(status);
  if (!l) return nullptr;
  if (!regrow(l, n)) {
    mem_free(&l);
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  std::memcpy(l->cols, *pos, 4 * size_t(n));
  std::memcpy(l->kinds, *pos + 4 * size_t(n), size_t(n));
  // The values follow 4 n bytes of columns and n bytes of kinds, hence the offset 5 n.
  std::memcpy(l->vals, *pos + 5 * size_t(n), 8 * size_t(n));
  l->length = n;
  *pos += 13 * size_t(n);
  return l;
}

double *mip_row_activities(vntenv *env, const vntlp *lp, const double *x, int *status) {
  const lpdata *d = lp->lpdata;
  const int32_t m = d->nrows;
  auto *s = static_cast<double *>(mem_calloc(size_t(m > 0 ? m : 1), sizeof(double)));
  *status = s ? 0 : VNTERR_NO_MEMORY;
  if (!s) return nullptr;
  uint64_t nz = 0;
  for (int32_t j = 0; j < d->ncols; ++j) {
    // The stored matrix is scaled, so the user's value is first multiplied by the column factor;
    // the row factor further down brings the slack back to user units.
    const double v = d->colscale ? x[j] * d->colscale[j] : x[j];
    const int64_t b = d->matbeg[j], e = b + d->matcnt[j];
    for (int64_t k = b; k < e; ++k) s[d->matind[k]] += v * d->matval[k];
    nz += uint64_t(e - b);
  }
  for (int32_t i = 0; i < m; ++i) {
    switch (d->sense[i]) {
      case 'E':
      case 'G':
      case 'L': s[i] = d->rhs[i] - s[i]; break;
      // Range rows have the opposite sign: with rhs 2 and activity 5 the result is 3, where an 'L'
      // row would give -3.
      case 'R': s[i] = s[i] - d->rhs[i]; break;
      default: continue;
    }
    if (d->rowscale) s[i] *= d->rowscale[i];
  }
  env_charge(env, 3 * nz + 3 * uint64_t(d->ncols) + 3 * uint64_t(m > 0 ? m : 0) + 4);
  return s;
}

// ---- nodes -------------------------------------------------------------------------

mipnode *mip_node_alloc() { return static_cast<mipnode *>(mem_alloc(sizeof(mipnode))); }

// A new node has no number, branching column, set or parent (-1), and owns neither packed data nor
// an extension. Without a number, mip_node_free does not report it to the callback.
mipnode *mip_node_new() {
  mipnode *n = mip_node_alloc();
  if (!n) return nullptr;
  std::memset(static_cast<void *>(n), 0, sizeof(*n));
  n->objval = -1e37;
  n->bound = -1e37;
  n->shift = -2.0;
  n->branchcol = -1;
  n->branchset = -1;
  n->seqnum = -1;
  n->parentnum = -1;
  n->state = 'F';
  n->kind = 'N';
  return n;
}

void mip_node_copy(mipnode *sibling, const mipnode *parent) {
  *sibling = *parent;
  // The copy is not yet a numbered node, so freeing it does not report the parent's number.
  sibling->seqnum = -1;
  // The extension and the packed words belong to the parent; keeping the pointers would free them
  // twice.
  sibling->ext = nullptr;
  sibling->packed = nullptr;
  sibling->keyrows = 0;
}

namespace {

// The user's delete-node callback of the environment's slot (cbhandle), in
// the search's form.
int deletenode_trampoline(vntenv *env, int wherefrom, void *cbhandle, int64_t seqnum, void *userhandle) {
  // cbhandle is the slot, not the user's handle. Function and handle are read from it at the time
  // of the call.
  const auto *slot = static_cast<const param_cbslot *>(cbhandle);
  auto *fn = reinterpret_cast<VNTX_CALLBACK_DELETENODE *>(slot->func);
  if (!fn) return 0;
  // The node release holds the environment's callback lock when it has one;
  // outside a solve (nodes freed with their problem) the process's lock
  // keeps the call apart from the callbacks of other solves.
  pthread_mutex_t *m = env && env->cblock ? nullptr : mip_usercb_process_mutex();
  if (m) pthread_mutex_lock(m);
  fn(env, wherefrom, slot->handle, seqnum, userhandle);
  if (m) pthread_mutex_unlock(m);
  return 0;
}

}  // namespace

bool mip_deletenode_callback(const vntenv *env, mip_deletenode_fn *fn, void **cbhandle) {
  *fn = nullptr;
  *cbhandle = nullptr;
  // The returned handle points into the environment's control-callback table, so it may be used
  // only while that table exists.
  if (!env || !env->mip || !env->mip->controlcb[PARAM_CB_DELNODE].func) return false;
  *fn = deletenode_trampoline;
  *cbhandle = const_cast<param_cbslot *>(&env->mip->controlcb[PARAM_CB_DELNODE]);
  return true;
}

bool mip_report_deleted_node(vntenv *env, int64_t seqnum, void *userhandle) {
  mip_deletenode_fn fn;
  void *h;
  if (seqnum == -1 || !mip_deletenode_callback(env, &fn, &h)) return false;
  // With an environment lock it is held here and the trampoline takes none; without one the
  // trampoline locks the process mutex. The user's function therefore runs under one of the two.
  pthread_mutex_t *lock = env ? env->cblock : nullptr;
  if (lock) pthread_mutex_lock(lock);
  cb_user_call_scope user;
  fn(env, kDeleteNodeWherefrom, h, seqnum, userhandle);
  if (lock) pthread_mutex_unlock(lock);
  return true;
}

void mip_node_free(vntenv *env, mipnode **np) {
  if (!np || !*np) return;
  mipnode *n = *np;
  // The report comes before the extension is freed, because the user handle is read from it.
  if (mip_report_deleted_node(env, n->seqnum, n->ext ? n->ext->userhandle : nullptr)) n->seqnum = -1;
  mip_nodeext_free(&n->ext);
  mem_free(&n->packed);
  mem_free(np);
}

int64_t mip_node_memsize(const mipnode *n) {
  if (!n) return 0;
  int64_t s = 4 * int64_t{n->packedlen} + int64_t(sizeof(mipnode));
  if (n->ext) {
    s += int64_t(sizeof(mipnodeext));
    // Norms and local-cut lists are charged by their owners' size functions
    // once those records exist; until then they are opaque blocks.
    s += mip_bdchg_memsize(n->ext->bdchg);
  }
  return s;
}

int64_t mip_node_memory(const mipnode *n) {
  if (!n) return 0;
  int64_t s = 4 * int64_t{n->packedlen} + 120;
  if (const mipnodeext *e = n->ext) {
    const auto *norms = static_cast<const nodenorms *>(e->norms);
    // By this count an extension costs 152 without norms, or 200 plus the norms' size with them.
    // The bound-change term is at least 4, the size of a null list.
    s += norms ? 200 + mip_norms_size(norms) : 152;
    s += mip_localcuts_size(static_cast<const localcutlist *>(e->localcuts)) + mip_bdchg_size(e->bdchg);
  }
  return s;
}

int mip_nodeext_new(mipnodeext **ep) {
  *ep = static_cast<mipnodeext *>(mem_calloc(1, sizeof(mipnodeext)));
  return *ep ? 0 : VNTERR_NO_MEMORY;
}

// Releases what the extension owns; the user handle is left alone. The void pointers are copied
// into typed locals because the free functions take the address of a typed pointer.
void mip_nodeext_free(mipnodeext **ep) {
  if (!ep || !*ep) return;
  mip_bdchg_free(&(*ep)->bdchg);
  auto *cuts = static_cast<localcutlist *>((*ep)->localcuts);
  mip_localcuts_free(&cuts);
  auto *norms = static_cast<nodenorms *>((*ep)->norms);
  mip_norms_free(&norms);
  mem_free(ep);
}

// A user handle counts as content although it is not owned, since dropping the extension would
// lose it.
bool mip_nodeext_is_empty(const mipnodeext *e) {
  return !e || (!e->norms && !e->localcuts && !e->bdchg && !e->userhandle);
}

const localcutlist *mip_node_localcuts(const mipnode *n) {
  return n && n->ext ? static_cast<const localcutlist *>(n->ext->localcuts) : nullptr;
}

// ---- node slot set -------------------------------------------------------------

void mip_nodeslots_reset(mipnodeslots *s, mipnode *node) {
  for (auto &slot : s->slots) slot = nullptr;
  s->current = MIP_HELD_A;
  s->slots[MIP_HELD_A] = node;
  s->filled = node ? 1 : 0;
}

// Keeps filled equal to the number of occupied slots: replacing a node by another leaves it
// unchanged. The former occupant is not freed, so a caller that still needs it must take it out
// first.
void mip_nodeslots_put(mipnodeslots *s, int index, mipnode *node) {
  if (s->slots[index]) --s->filled;
  if (node) ++s->filled;
  s->slots[index] = node;
}

// The caller receives the node and the slot becomes empty; an empty slot gives null and leaves the
// count alone.
mipnode *mip_nodeslots_take(mipnodeslots *s, int index) {
  mipnode *n = s->slots[index];
  if (n) --s->filled;
  s->slots[index] = nullptr;
  return n;
}

mipnode *mip_nodeslots_get(const mipnodeslots *s, int index) { return s->slots[index]; }

mipnode *mip_nodeslots_current(const mipnodeslots *s) {
  return s->current >= 0 && s->current < MIP_HELD_SLOTS ? s->slots[s->current] : nullptr;
}

mipnode *mip_nodeslots_paired(const mipnodeslots *s) {
  // Indexed by the current slot: the first slots of the two triplets are partners, and so are the
  // two children within a triplet. With MIP_HELD_A current, the node in MIP_HELD_B is returned.
  static constexpr int k_pair[MIP_HELD_SLOTS] = {MIP_HELD_B, MIP_HELD_A_CHILD2, MIP_HELD_A_CHILD1,
                                                 MIP_HELD_A, MIP_HELD_B_CHILD2, MIP_HELD_B_CHILD1};
  return s->current >= 0 && s->current < MIP_HELD_SLOTS ? s->slots[k_pair[s->current]] : nullptr;
}
