// Priority orders: VNTcopyorder, VNTgetorder and the generated orders.
#include "mip/mip_order.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_sort.h"
#include "mip/mip_data.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_sos.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_util.h"

namespace {

// A null source gives null without touching *fail, so an optional array stays absent instead of
// counting as a failed copy. The flag is only ever set, never cleared, which lets the caller make
// several copies and test it once.
int32_t *copy_ints(const int32_t *src, int32_t n, bool *fail) {
  if (!src) return nullptr;
  int32_t *p = prob_alloc_copy(src, n, n);
  if (!p) *fail = true;
  return p;
}

// The generated order of types 1 and 3: levels of the objective key.
void cost_levels(vntenv *env, const vntlp *lp, int type, int32_t *prio) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  // The marks below go into a copy, so the model's own column types stay as they are. From here
  // on, 'C' in ct means that the column gets no priority.
  std::vector<char> ct(d->ctype, d->ctype + n);
  // Continuous SOS members and continuous columns of general constraints
  // take part like integer columns.
  if (d->sos) mipdata_mark_sos_members(ct.data(), d->sos);
  if (const prob_hooks &h = prob_hooks_get(); d->gconstrs && h.genc_mark_referenced)
    h.genc_mark_referenced(lp, ct.data());
  std::vector<double> key(size_t(n), 0.0);
  int32_t u = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (ct[j] == 'C') continue;
    double k = std::fabs(d->obj[j]) * (d->colscale ? d->colscale[j] : 1.0);
    // A cost of at most 1e-10 counts as zero: the column still takes part with key 0, but it does
    // not enter u, the number of columns with a real cost.
    if (k <= 1e-10)
      k = 0.0;
    else
      ++u;
    if (type == MIPORDER_SCALEDCOST) k = d->matcnt[j] > 0 ? k / d->matcnt[j] : 0.0;
    key[size_t(j)] = k;
  }
  // Without any nonzero cost there is nothing to rank, so the participating columns share priority
  // 1. The return also keeps u = 0 away from the division that forms g.
  if (u == 0) {
    for (int32_t j = 0; j < n; ++j) prio[j] = ct[j] != 'C' ? 1 : 0;
    return;
  }
  std::vector<int32_t> idx(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) idx[size_t(j)] = j;
  // The level pass compares each key with the one before it, so it needs the indices in increasing
  // key order.
  util_sort_index_by_double(n, key.data(), idx.data(), env_clock(env));
  double lo = 0.0, hi = 0.0;
  bool first = true;
  for (int32_t j = 0; j < n; ++j) {
    if (ct[j] == 'C') continue;
    if (first || key[size_t(j)] < lo) lo = key[size_t(j)];
    if (first || key[size_t(j)] > hi) hi = key[size_t(j)];
    first = false;
  }
  // A new level starts where two neighbouring keys differ by more than a quarter of the average
  // spacing. Keys 0, 1, 1.1 and 10 give u = 3 and g = 10 * 0.25 / 3 = 0.83, hence levels 1, 2, 2
  // and 3.
  const double g = (hi - lo) * 0.25 / u;
  int32_t level = 1;
  double prev = 0.0;
  bool started = false;
  for (int32_t p = 0; p < n; ++p) {
    const int32_t j = idx[size_t(p)];
    if (ct[j] == 'C') continue;
    // The comparison is with the previous key, not with the first key of the level, so a long run
    // of closely spaced keys stays on one level however far it stretches.
    if (started && key[size_t(j)] - prev > g) ++level;
    prev = key[size_t(j)];
    started = true;
    prio[j] = level;
  }
  // Type 3 turns the ranking round so that the smallest key gets the highest priority: with three
  // levels, 1 becomes 3 and 3 becomes 1. Zeros mark columns outside the order and must stay zero.
  if (type == MIPORDER_SCALEDCOST)
    for (int32_t j = 0; j < n; ++j)
      if (prio[j] != 0) prio[j] = level - prio[j] + 1;
}

// The generated order of type 2: binaries first, then integers by
// increasing bound range.
void range_levels(const vntlp *lp, int32_t *prio) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  std::vector<double> key(size_t(n), 0.0);
  // Largest range found among the integers with finite bounds. The second loop measures priorities
  // down from it, so it has to be complete before that loop starts.
  double r = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    const char t = d->ctype[j];
    if (t == 'B' || t == 'S') {
      key[size_t(j)] = 1.0;
    } else if (t == 'I' || t == 'N') {
      const double f = d->colscale ? d->colscale[j] : 1.0;
      if (d->lb[j] > -1e20 && d->ub[j] < 1e20) {
        double up = d->ub[j] / f, lo = d->lb[j] / f;
        if (up > 2.1e9) up = 1.05e9;
        if (lo < -2.1e9) lo = -1.05e9;
        key[size_t(j)] = std::floor(up - lo);
        if (key[size_t(j)] > r) r = key[size_t(j)];
      } else {
        // Marks an integer with an infinite bound. It is kept out of r, and the 1e17 test below
        // recognises it.
        key[size_t(j)] = 1e20;
      }
    }
  }
  // Integers with ranges 1 and 5 give r = 5 and priorities 6 and 2; binaries get 7 and unbounded
  // integers 1. The widest finite range thus still ranks one above the unbounded columns, and 0
  // leaves a column out.
  for (int32_t j = 0; j < n; ++j) {
    const char t = d->ctype[j];
    if (t == 'B' || t == 'S')
      prio[j] = int32_t(r + 2);
    else if ((t == 'I' || t == 'N') && key[size_t(j)] < 1e17)
      prio[j] = int32_t(r + 2 - key[size_t(j)]);
    else if (t == 'I' || t == 'N')
      prio[j] = 1;
    else
      prio[j] = 0;
  }
}

}  // namespace

// The zeroed record has count 0 and null arrays, so mipdata_order_free can take it at any stage of
// being filled.
int mipdata_order_create_empty(priorityorder **order) {
  *order = static_cast<priorityorder *>(mem_calloc(1, sizeof(priorityorder)));
  return *order ? 0 : VNTERR_NO_MEMORY;
}

void mipdata_order_free(priorityorder **order) {
  if (!order || !*order) return;
  mem_free(&(*order)->indices);
  mem_free(&(*order)->priorities);
  mem_free(&(*order)->directions);
  mem_free(order);
}

// Compacts the parallel arrays in place; w never passes k, so no entry is overwritten before it is
// read. With map[1] = -1, map[3] = 2 and map[4] = 3, the indices 4, 1, 3 become 3, 2. An order
// that loses all its entries still exists, with count 0.
void mipdata_order_delete_cols(priorityorder *o, const int32_t *map, int32_t n) {
  int32_t w = 0;
  for (int32_t k = 0; k < o->count; ++k) {
    const int32_t j = o->indices[k];
    const int32_t nj = j >= 0 && j < n ? map[j] : -1;
    if (nj < 0) continue;
    o->indices[w] = nj;
    if (o->priorities) o->priorities[w] = o->priorities[k];
    if (o->directions) o->directions[w] = o->directions[k];
    ++w;
  }
  o->count = w;
}

int mipdata_copy_order(vntenv *env, vntlp *lp, int32_t cnt, const int32_t *indices, const int32_t *priority,
                       const int32_t *direction) {
  int st = 0;
  mipdata *m = mipdata_ensure(env, lp, &st);
  if (!m) return st;
  // Tested before the null check on indices, because removal is called with null arrays, as the
  // destructor of mip_generated_order does.
  if (cnt == 0) {
    mipdata_order_free(&m->order);
    mipdata_symmetry_free(lp);  // a new order asks for detection again
    return 0;
  }
  if (!indices) return VNTERR_NULL_POINTER;
  if (cnt < 0) return VNTERR_BAD_ARGUMENT;
  const int32_t ncols = lp->lpdata->ncols;
  // Indices, priorities and directions are checked whatever the data check
  // says (the order is written to files as it stands); repeated indices
  // with it on.
  if (prob_datacheck_on(env)) {
    if ((st = prob_check_index_list(env, 'c', ncols, cnt, indices)) != 0) return st;
  } else if ((st = prob_check_index_range(env, 'c', ncols, cnt, indices)) != 0) {
    return st;
  }
  if ((st = prob_check_priorities(env, cnt, priority)) != 0) return st;
  if ((st = prob_check_directions(env, cnt, direction)) != 0) return st;
  priorityorder *o = nullptr;
  if (mipdata_order_create_empty(&o)) return VNTERR_NO_MEMORY;
  bool fail = false;
  o->count = cnt;
  o->indices = copy_ints(indices, cnt, &fail);
  o->priorities = copy_ints(priority, cnt, &fail);
  o->directions = copy_ints(direction, cnt, &fail);
  // The copies share one flag, so a single failure discards the whole new record while the stored
  // order is still untouched.
  if (fail) {
    mipdata_order_free(&o);
    return VNTERR_NO_MEMORY;
  }
  // The old order goes only after the last step that can fail, and after the copies are made, so
  // arguments that point into the stored order are read in time.
  mipdata_order_free(&m->order);
  m->order = o;
  mipdata_symmetry_free(lp);  // a new order asks for detection again
  env_charge(env, 3 * uint64_t(cnt) + 1);
  return 0;
}

// Works in two steps: a rule fills one priority per column, then the nonzero ones are packed into
// parallel arrays. The entries come out in column order, not by priority, and the directions are
// all 0. The outputs are cleared first, so a caller can free them after a failure.
int mipdata_generate_order(vntenv *env, vntlp *lp, int type, int32_t *count, int32_t **indices, int32_t **priorities,
                           int32_t **directions) {
  *count = 0;
  *indices = *priorities = *directions = nullptr;
  if (type != MIPORDER_COST && type != MIPORDER_BOUNDS && type != MIPORDER_SCALEDCOST) return VNTERR_BAD_ARGUMENT;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  int32_t *prio = mem_calloc_n<int32_t>(n);
  if (!prio) return VNTERR_NO_MEMORY;
  // Without column types the priorities stay zero and the result is an order with count 0.
  if (d->ctype) {
    if (type == MIPORDER_BOUNDS)
      range_levels(lp, prio);
    else
      cost_levels(env, lp, type, prio);
  }
  const bool show = param_get_intval(env, VNT_PARAM_MIPDISPLAY) != 0;
  if (show) {
    msg_print(env->resch, "Generated priority order by ");
    msg_print(env->resch, "%s",
              type == MIPORDER_COST     ? "decreasing cost.\n"
              : type == MIPORDER_BOUNDS ? "increasing bound range.\n"
                                        : "increasing cost per coefficient count.\n");
  }
  int32_t k = 0;
  for (int32_t j = 0; j < n; ++j) k += prio[j] != 0;
  int32_t *ind = mem_alloc_n<int32_t>(k), *pr = mem_alloc_n<int32_t>(k), *dir = mem_calloc_n<int32_t>(k);
  if (!ind || !pr || !dir) {
    mem_free(&ind), mem_free(&pr), mem_free(&dir), mem_free(&prio);
    return VNTERR_NO_MEMORY;
  }
  int32_t w = 0;
  for (int32_t j = 0; j < n; ++j)
    if (prio[j] != 0) {
      ind[w] = j;
      pr[w] = prio[j];
      ++w;
    }
  mem_free(&prio);
  env_charge(env, 4 * uint64_t(n) + 1);
  *count = k;
  *indices = ind;
  *priorities = pr;
  *directions = dir;
  return 0;
}

// Drops the arrays of an earlier call first, so a return without an order leaves none behind for
// branching to read.
int mipdata_order_to_search(vntenv *env, const vntlp *lp, mipsearchctx *ctx) {
  mem_free(&ctx->col_priority);
  mem_free(&ctx->col_direction);
  const priorityorder *o = lp->mip ? lp->mip->order : nullptr;
  if (!o || o->count <= 0 || param_get_intval(env, VNT_PARAM_MIPORDIND) == 0) return 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  // One per-column array from the order's entries; kept only when some
  // entry that counts is nonzero.
  auto spread = [&](const int32_t *vals, bool integer_only, int32_t **out) {
    if (!vals) return 0;
    // At least one element is requested, so that a null result can only mean lack of memory.
    int32_t *a = mem_calloc_n<int32_t>(n > 0 ? n : 1);
    if (!a) return VNTERR_NO_MEMORY;
    bool any = false;
    for (int32_t k = 0; k < o->count; ++k) {
      const int32_t j = o->indices[k];
      if (j < 0 || j >= n) continue;
      // Repeated indices can be stored when the data check is off; the last entry of a column wins
      // here.
      a[j] = vals[k];
      // A priority on a 'C' column is written to the array but does not by itself justify keeping
      // it, whereas a direction counts on any column.
      if (vals[k] != 0 && (!integer_only || (d->ctype && d->ctype[j] != 'C'))) any = true;
    }
    if (any)
      *out = a;
    else
      mem_free(&a);
    return 0;
  };
  int st = spread(o->priorities, true, &ctx->col_priority);
  if (!st) st = spread(o->directions, false, &ctx->col_direction);
  env_charge(env, 2 * uint64_t(n) + 3 * uint64_t(o->count) + 1);
  return st;
}

mip_generated_order::mip_generated_order(vntenv *env, vntlp *lp) : env_(env), lp_(lp) {
  const int type = int(param_get_intval(env, VNT_PARAM_MIPORDTYPE));
  // A stored order takes precedence over the rule, even one whose count has dropped to 0.
  if (type <= 0 || (lp->mip && lp->mip->order)) return;
  int32_t cnt = 0, *ind = nullptr, *pri = nullptr, *dir = nullptr;
  status = mipdata_generate_order(env, lp, type, &cnt, &ind, &pri, &dir);
  // An empty order stores nothing.
  if (!status && cnt > 0) {
    // mipdata_copy_order makes its own copies, so the generated arrays are freed below whether or
    // not the store succeeded.
    status = mipdata_copy_order(env, lp, cnt, ind, pri, dir);
    installed_ = status == 0;
  }
  mem_free(&ind), mem_free(&pri), mem_free(&dir);
}

mip_generated_order::~mip_generated_order() {
  // Only an order this object stored is removed. The environment and the problem must therefore
  // outlive the object.
  if (installed_ && lp_->mip) mipdata_copy_order(env_, lp_, 0, nullptr, nullptr, nullptr);
}

extern "C" {

int VNTcopyorder(VNTCENVptr env, VNTLPptr lp, int cnt, const int *indices, const int *priority, const int *direction) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = f.check_prob_change(lp)) return f.ret(st);
  if (int st = prob_check_mip(lp)) return f.ret(st);
  return f.run([&] {
    if (int st = prob_complete(e, lp)) return st;
    return mipdata_copy_order(e, lp, cnt, indices, priority, direction);
  });
}

int VNTgetorder(VNTCENVptr env, VNTCLPptr lp, int *cnt_p, int *indices, int *priority, int *direction, int ordspace,
                int *surplus_p) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  // Cleared before any check, so that a failing call leaves zeros instead of old values.
  if (cnt_p) *cnt_p = 0;
  if (surplus_p) *surplus_p = 0;
  if (int st = f.check_prob(q)) return f.ret(st);
  if (int st = prob_check_mip(q)) return f.ret(st);
  return f.run([&] {
    if (int st = prob_complete(e, q)) return st;
    if (!surplus_p) return VNTERR_NULL_POINTER;
    // The stored order, or one generated for this call and freed after.
    priorityorder gen{};
    const priorityorder *o = q->mip ? q->mip->order : nullptr;
    // Frees the generated arrays on every return from the lambda. For a stored order the pointers
    // in gen are still null, and the stored arrays are not touched.
    struct release {
      priorityorder *g;
      ~release() {
        mem_free(&g->indices);
        mem_free(&g->priorities);
        mem_free(&g->directions);
      }
    } rel{&gen};
    if (!o) {
      const int type = int(param_get_intval(e, VNT_PARAM_MIPORDTYPE));
      if (type <= 0) return VNTERR_NO_ORDER;
      if (int st = mipdata_generate_order(e, q, type, &gen.count, &gen.indices, &gen.priorities, &gen.directions))
        return st;
      o = &gen;
    }
    *surplus_p = ordspace - o->count;
    // With 5 entries and ordspace 3 the surplus is -2 and nothing is copied. An ordspace of 0 is a
    // size query, and its negated code sets it apart from a buffer that is too small.
    if (*surplus_p < 0) return ordspace == 0 ? -VNTERR_NEGATIVE_SURPLUS : VNTERR_NEGATIVE_SURPLUS;
    if (ordspace > 0) {
      if (!indices || !cnt_p) return VNTERR_NULL_POINTER;
      *cnt_p = o->count;
      for (int32_t k = 0; k < o->count; ++k) {
        indices[k] = o->indices[k];
        // An array the order does not have reads as zeros, and the caller may pass null for the
        // one it does not want.
        if (priority) priority[k] = o->priorities ? o->priorities[k] : 0;
        if (direction) direction[k] = o->directions ? o->directions[k] : 0;
      }
      env_charge(e, 3 * uint64_t(o->count) + 1);
    }
    return 0;
  });
}

}  // extern "C"
