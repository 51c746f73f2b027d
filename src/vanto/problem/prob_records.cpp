// Basis, solution and simplex work records.
#include "problem/prob_records.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_workvec.h"
#include "problem/prob_predicates.h"
#include "problem/prob_sbset.h"

void prob_sbset_init(sbset *s, int universe) {
  s->capacity = s->count = s->changes = 0;
  s->universe = universe;
  s->elem = nullptr;
  s->val = nullptr;
  s->map = nullptr;
}

// The universe is kept, so the emptied set still describes the same range of elements.
void prob_sbset_destroy(sbset *s) {
  mem_free(&s->elem);
  mem_free(&s->val);
  mem_free(&s->map);
  s->capacity = s->count = s->changes = 0;
}

namespace {

// Null is accepted at both levels, because prob_free_soln also cleans up a record whose sets were
// only partly created.
void sbset_free(sbset **s) {
  if (!s || !*s) return;
  prob_sbset_destroy(*s);
  mem_free(s);
}

sbset *sbset_create(int64_t universe) {
  auto *s = static_cast<sbset *>(mem_calloc(1, sizeof(sbset)));
  // The universe arrives as 64 bits because prob_soln_create passes ncap + 2 * m. Anything above
  // INT_MAX is cut to INT_MAX, since a plain conversion could turn it negative.
  if (s) prob_sbset_init(s, int(universe > INT_MAX ? INT_MAX : universe));
  return s;
}

bool simplex_family(int m) { return m == 1 || m == 2 || m == 8 || m == 9 || m == 10; }

// Whether an existing record of method `old` serves a new solve of `method`.
bool soln_reusable(const vntlp *lp, int old, int method) {
  // With a quadratic objective only methods 1 and 2 can take over each other's record. Going from
  // method 1 to 8 therefore keeps the record of a linear problem but needs a new one for a
  // quadratic problem.
  bool qp = (prob_type_class(lp->probtype) & PCLASS_QOBJ) != 0;
  if (simplex_family(method)) {
    if (!qp) return simplex_family(old);
    return (method == 1 || method == 2) && (old == 1 || old == 2);
  }
  // These methods take over only a record of their own method. A method outside them and the
  // simplex family gets a new record each time.
  if (method == 4 || method == 11 || method == 13) return old == method;
  return false;
}

// Resets scalar results only. The flags basicvalid and available, the arrays and the superbasic
// sets stay as they are, so a reused record still holds the statuses and basis head of its last
// solve.
void soln_reset(lpsoln *s, int method) {
  s->divvar = -1;
  s->method = method;
  s->siftflag = 0;
  s->pfeas = s->dfeas = 0;
  s->baritcnt = s->siftitcnt = s->siftphase1cnt = s->itcnt2 = s->itcnt = s->phase1cnt = 0;
  // The crossover counters add up over the simplex passes that reuse the
  // record (a fresh record starts them at 0).
  s->objval = 0.0;
  for (double &v : s->infeas) v = 0.0;
}

// Carves the arrays of the method from one block, each slice on a 16-byte
// boundary.
int soln_carve(lpsoln *s, int method, int64_t m, int64_t ncap) {
  struct slice {
    void **slot;
    uint64_t size;
    uint64_t count;
  };
  // The simplex family fills all eight entries, so one more array for it needs a larger table.
  slice sl[8];
  int n = 0;
  uint64_t um = uint64_t(m), un = uint64_t(ncap);
  if (simplex_family(method)) {
    sl[n++] = {reinterpret_cast<void **>(&s->pi), 8, um};
    // dj and varstat have room for every column slot plus three entries per row: m = 3 and ncap =
    // 5 give 14 entries.
    sl[n++] = {reinterpret_cast<void **>(&s->dj), 8, 3 * um + un};
    sl[n++] = {reinterpret_cast<void **>(&s->xbasic), 8, um};
    sl[n++] = {reinterpret_cast<void **>(&s->bcost), 8, um};
    sl[n++] = {reinterpret_cast<void **>(&s->blb), 8, um};
    sl[n++] = {reinterpret_cast<void **>(&s->bub), 8, um};
    sl[n++] = {reinterpret_cast<void **>(&s->basishead), 4, um};
    sl[n++] = {reinterpret_cast<void **>(&s->varstat), 4, 3 * um + un};
  } else if (method == 4) {
    sl[n++] = {reinterpret_cast<void **>(&s->x), 8, un};
    sl[n++] = {reinterpret_cast<void **>(&s->rowval), 8, um};
    sl[n++] = {reinterpret_cast<void **>(&s->pi), 8, um};
    sl[n++] = {reinterpret_cast<void **>(&s->dj), 8, un};
  } else if (method == 11 || method == 13) {
    sl[n++] = {reinterpret_cast<void **>(&s->x), 8, un};
    sl[n++] = {reinterpret_cast<void **>(&s->rowval), 8, um};
  }
  // Other methods get a record without a block, which counts as success.
  if (n == 0) return 0;
  uint64_t total = 0;
  // The sizes are summed before anything is allocated, with an overflow check at each step,
  // because a wrapped total would give a block too small for its slices.
  for (int i = 0; i < n; ++i) {
    uint64_t part;
    if (!mem_sum_sizes(&part, {{sl[i].size, sl[i].count}})) return VNTERR_NO_MEMORY;
    if (total > UINT64_MAX - part) return VNTERR_NO_MEMORY;
    total += part;
  }
  if (total > SIZE_MAX) return VNTERR_NO_MEMORY;
  // A total of 0 still asks for 16 bytes, so that a null block can only mean that memory ran out.
  auto *block = static_cast<char *>(mem_alloc(size_t(total ? total : 16)));
  if (!block) return VNTERR_NO_MEMORY;
  s->block = block;
  uint64_t off = 0;
  // This walk must use the same sizes in the same order as the sum above, or the last slice would
  // run past the block. The sizes need no second check because they passed the first one.
  for (int i = 0; i < n; ++i) {
    uint64_t part;
    mem_sum_sizes(&part, {{sl[i].size, sl[i].count}});
    *sl[i].slot = block + off;
    off += part;
  }
  // The record was zeroed before carving, so these pointers are non-null only when the method has
  // the array.
  if (s->xbasic) std::memset(s->xbasic, 0, size_t(um) * 8);
  // A fresh record holds no basis yet: its statuses and head start defined
  // (every column at its lower bound, every position naming column 0) rather
  // than as whatever the block held.
  if (s->varstat) std::memset(s->varstat, 0, size_t(3 * um + un) * 4);
  if (s->basishead) std::memset(s->basishead, 0, size_t(um) * 4);
  // The bounds of the basic positions start free: a loop that keeps its own
  // copies stores them only when it ends, and the engine's pricing updates
  // read them after every basis change.
  if (s->blb) std::fill(s->blb, s->blb + um, -1e20);
  if (s->bub) std::fill(s->bub, s->bub + um, 1e20);
  return 0;
}

}  // namespace

// Each array is an allocation of its own here, unlike those of the solution record, so an array
// added to lpbasis needs its own line.
void prob_free_basis(vntlp *lp) {
  if (!lp || !lp->basis) return;
  lpbasis *b = lp->basis;
  mem_free(&b->cstat);
  mem_free(&b->rstat);
  mem_free(&b->xstart);
  mem_free(&b->slackstart);
  mem_free(&b->djstart);
  mem_free(&b->pistart);
  mem_free(&b->shiftlo);
  mem_free(&b->shifthi);
  mem_free(&b->nbval);
  mem_free(&b->pnormcol);
  mem_free(&b->pnormrow);
  mem_free(&b->dnorm);
  mem_free(&b->dnormhead);
  mem_free(&lp->basis);
}

// The old basis is dropped first and is lost even when the allocation fails. The new record starts
// with null arrays and zero counts.
int prob_basis_create(vntlp *lp) {
  prob_free_basis(lp);
  lp->basis = static_cast<lpbasis *>(mem_calloc(1, sizeof(lpbasis)));
  return lp->basis ? 0 : VNTERR_NO_MEMORY;
}

// pi, dj, varstat and the other carved arrays point into block and must not be freed one by one.
// The two sets own their storage and are released separately.
void prob_free_soln(vntlp *lp) {
  if (!lp || !lp->soln) return;
  lpsoln *s = lp->soln;
  sbset_free(&s->sbrows);
  sbset_free(&s->sbcols);
  mem_free(&s->specialblock);
  mem_free(&s->block);
  mem_free(&lp->soln);
}

int prob_soln_create(vntlp *lp, int method, detclock *clock) {
  // A record is reused only when it also has the arrays of the new
  // method (a QP's record may carry the KKT run's method over the x, slack,
  // pi and dj layout).
  if (lp->soln && soln_reusable(lp, lp->soln->method, method) &&
      (!simplex_family(method) || (lp->soln->varstat && lp->soln->basishead))) {
    // The arrays keep the sizes they were carved with, so reuse relies on the row count and column
    // space not having grown since.
    soln_reset(lp->soln, method);
    detclock_charge(clock, 1);
    return 0;
  }
  prob_free_soln(lp);
  auto *s = static_cast<lpsoln *>(mem_calloc(1, sizeof(lpsoln)));
  if (!s) return VNTERR_NO_MEMORY;
  soln_reset(s, method);
  const lpdata *d = lp->lpdata;
  int64_t m = d ? d->nrows : 0, ncap = d ? d->colspace : 0;
  s->sbrows = sbset_create(m);
  s->sbcols = sbset_create(ncap + 2 * m);
  int st = (s->sbrows && s->sbcols) ? soln_carve(s, method, m, ncap) : VNTERR_NO_MEMORY;
  // The record is attached before the status is tested, so that prob_free_soln can release
  // whatever part of it was made. After a failure lp->soln is null and the previous record is gone
  // too.
  lp->soln = s;
  if (st) {
    prob_free_soln(lp);
    return st;
  }
  detclock_charge(clock, 2);
  return 0;
}

// Only the flag is cleared; the arrays stay in place.
void prob_soln_invalidate_basic_data(vntlp *lp) {
  if (lp && lp->soln) lp->soln->basicvalid = 0;
}

void prob_soln_mark_unavailable(vntlp *lp) {
  if (lp && lp->soln) lp->soln->available = 0;
}

void prob_free_work(vntlp *lp) {
  if (!lp || !lp->work) return;
  simplexwork *w = lp->work;
  mem_free(&w->fixind);
  mem_free(&w->fixlb);
  mem_free(&w->fixub);
  mem_free(&w->fixrhs);
  mem_free(&w->pos6);
  mem_free(&w->pos5);
  mem_free(&w->pos4);
  mem_free(&w->pos3);
  mem_free(&w->pos2);
  mem_free(&w->pos1);
  mem_free(&w->colclass);
  mem_free(&w->rowvals);
  for (void *&p : w->scratch) mem_free(&p);
  // vec may be missing or half built, since prob_work_create calls this function after a failed
  // allocation.
  if (w->vec) {
    mem_free(&w->vec->ind);
    mem_free(&w->vec->val);
    mem_free(&w->vec);
  }
  mem_free(&lp->work);
}

int prob_work_create(vntlp *lp, int dim, double tol) {
  if (dim < 0) return VNTERR_BAD_ARGUMENT;
  // A record of the same dim is kept with its arrays. Otherwise prob_free_work leaves lp->work
  // null, which the next line reads as a fresh start.
  if (lp->work && lp->work->dim != dim) prob_free_work(lp);
  bool fresh = !lp->work;
  if (fresh) {
    auto *w = static_cast<simplexwork *>(mem_calloc(1, sizeof(simplexwork)));
    if (!w) return VNTERR_NO_MEMORY;
    lp->work = w;
    // Only a new record gets this limit; prob_work_set_singularity replaces it.
    w->singular_limit = 10;
    const lpdata *d = lp->lpdata;
    int64_t m = d ? d->nrows : 0;
    w->rowvals = mem_alloc_n<double>(m);
    w->colclass = mem_alloc_n<int32_t>(d ? d->ncolsslack : 0);
    // Every column starts eligible; the optimizers class their columns.
    if (w->colclass && d) std::fill(w->colclass, w->colclass + d->ncolsslack, 0);
    // The pos arrays are sized by dim, whereas rowvals and vec go by the row count and colclass by
    // ncolsslack.
    w->pos1 = mem_alloc_n<int32_t>(dim);
    w->pos2 = mem_alloc_n<int32_t>(dim);
    w->pos3 = mem_alloc_n<double>(dim);
    w->pos4 = mem_alloc_n<double>(dim);
    w->pos5 = mem_alloc_n<double>(dim);
    w->pos6 = mem_alloc_n<int32_t>(dim);
    w->vec = static_cast<workvec *>(mem_calloc(1, sizeof(workvec)));
    if (w->vec) {
      w->vec->dim = int32_t(m);
      w->vec->ind = mem_alloc_n<int32_t>(m);
      w->vec->val = mem_alloc_n<double>(m);
    }
    // One test covers all the allocations: the record was zeroed, so prob_free_work can tell what
    // was never made.
    if (!w->rowvals || !w->colclass || !w->pos1 || !w->pos2 || !w->pos3 || !w->pos4 || !w->pos5 || !w->pos6 ||
        !w->vec || !w->vec->ind || !w->vec->val) {
      prob_free_work(lp);
      return VNTERR_NO_MEMORY;
    }
  }
  // From here on new and kept records are treated alike. The tolerances, counters and markers
  // start over, while the array contents, active, fixshift and the singularity settings of a kept
  // record carry over.
  simplexwork *w = lp->work;
  w->tol = tol;
  w->dim = dim;
  w->counters1[0] = w->counters1[1] = 0;
  w->counter2 = 0;
  w->counter3 = 0;
  w->counters4[0] = w->counters4[1] = 0;
  w->counters5[0] = w->counters5[1] = 0;
  w->counter6 = w->counter7 = w->counter9 = 0;
  w->counters8[0] = w->counters8[1] = 0;
  w->markers[0] = w->markers[1] = w->markers[2] = -1;
  w->marker4 = -1;
  w->tol2 = 1e-8;
  for (int &f : w->flags2) f = 0;
  w->vec->count = -1;
  return 0;
}

void prob_work_clear_active(vntlp *lp) {
  if (lp && lp->work) lp->work->active = 0;
}

// The arrays of the fixed-column list stay allocated; the list just no longer counts as valid.
void prob_work_clear_fixshift(vntlp *lp) {
  if (lp && lp->work) lp->work->fixshift = 0;
}

int prob_grow_basis_arrays(lpbasis *b, int oldcols, int oldrows, int newcols, int newrows) {
  if (!b) return 0;
  if (oldcols < 0 || oldrows < 0 || newcols < 0 || newrows < 0) return VNTERR_NO_MEMORY;
  struct item {
    void **slot;
    size_t elem;
    bool col;
    void *fresh;
  };
  item items[] = {
      {reinterpret_cast<void **>(&b->cstat), 4, true, nullptr},
      {reinterpret_cast<void **>(&b->xstart), 8, true, nullptr},
      {reinterpret_cast<void **>(&b->djstart), 8, true, nullptr},
      {reinterpret_cast<void **>(&b->shiftlo), 8, true, nullptr},
      {reinterpret_cast<void **>(&b->shifthi), 8, true, nullptr},
      {reinterpret_cast<void **>(&b->pnormcol), 8, true, nullptr},
      {reinterpret_cast<void **>(&b->rstat), 4, false, nullptr},
      {reinterpret_cast<void **>(&b->slackstart), 8, false, nullptr},
      {reinterpret_cast<void **>(&b->pistart), 8, false, nullptr},
      {reinterpret_cast<void **>(&b->nbval), 8, false, nullptr},
      {reinterpret_cast<void **>(&b->pnormrow), 8, false, nullptr},
      {reinterpret_cast<void **>(&b->dnorm), 8, false, nullptr},
      {reinterpret_cast<void **>(&b->dnormhead), 4, false, nullptr},
  };
  // All new arrays first, so that a failure leaves the record as it was.
  bool ok = true;
  for (item &it : items) {
    // An array the record does not hold stays absent.
    if (!*it.slot) continue;
    size_t n = size_t(it.col ? newcols : newrows);
    // A new count of 0 still allocates one element, so null keeps meaning failure and a held array
    // stays held.
    it.fresh = mem_alloc((n ? n : 1) * it.elem);
    if (!it.fresh) ok = false;
  }
  if (!ok) {
    for (item &it : items) mem_free(&it.fresh);
    return VNTERR_NO_MEMORY;
  }
  // Nothing can fail from here on, so the arrays are replaced either all together or not at all.
  for (item &it : items) {
    if (!*it.slot) continue;
    int oldn = it.col ? oldcols : oldrows, newn = it.col ? newcols : newrows;
    // Growing from 5 to 8 columns copies 5 entries and leaves the last 3 unset for the caller to
    // fill; shrinking from 8 to 5 drops the last 3.
    size_t keep = size_t(oldn < newn ? oldn : newn);
    if (keep) std::memcpy(it.fresh, *it.slot, keep * it.elem);
    mem_free(it.slot);
    *it.slot = it.fresh;
  }
  return 0;
}

void prob_refactor_interval(const vntenv *env, int *interval, int *automatic) {
  int64_t v = param_get_intval(env, VNT_PARAM_REINV);
  if (v != 0) {
    // A setting of 101 gives an interval of 100, and 1 gives 0.
    if (interval) *interval = int(v - 1);
    if (automatic) *automatic = 0;
  } else {
    if (interval) *interval = 10000;
    if (automatic) *automatic = 1;
  }
}

void prob_work_set_singularity(simplexwork *w, int m, int singlim) {
  static constexpr int kRows[] = {10, 100, 1000, 10000};
  int grace = 0;
  while (grace < 4 && m >= kRows[grace]) ++grace;
  // With m = 500 the loop passes 10 and 100 and stops at grace 2. A singlim of 2 lowers that to 1,
  // while a singlim of 0 leaves it alone.
  if (singlim != 0 && grace >= singlim) grace = singlim - 1;
  w->singular_count = 0;
  w->singular_limit = singlim;
  w->singular_grace = grace;
}

int prob_default_status(double lb, double ub) {
  const bool nolb = lb <= -1e20, noub = ub >= 1e20;
  if (nolb && noub) return VSTAT_FREE;
  if (nolb) return VSTAT_UPPER;
  if (noub) return VSTAT_LOWER;
  // The lower bound is tested first, so a column fixed at 0 gets VSTAT_LOWER.
  if (lb == 0) return VSTAT_LOWER;
  if (ub == 0) return VSTAT_UPPER;
  // Bounds -3 and 5 give VSTAT_LOWER, -8 and 5 give VSTAT_UPPER, and equal magnitudes such as -4
  // and 4 give VSTAT_UPPER.
  return std::fabs(ub) > std::fabs(lb) ? VSTAT_LOWER : VSTAT_UPPER;
}
