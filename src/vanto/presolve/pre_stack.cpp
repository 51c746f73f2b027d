// The two reduction stacks of the presolve record and the pool that owns
// every record and entry array on them. Records are carved from record
// blocks, entry arrays from shared value and index blocks; nothing is freed
// one record at a time, the whole history goes with the pool's block list.
#include <cmath>
#include <cstring>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"

namespace {

// Puts a new block of `bytes` on the pool's list; null when memory is short.
void *pool_new_block(presolvestate *ps, size_t bytes) {
  poolblock *node = static_cast<poolblock *>(mem_alloc(sizeof(poolblock)));
  if (!node) return nullptr;
  node->block = mem_alloc(bytes > 0 ? bytes : 1);
  if (!node->block) {
    mem_free(&node);
    return nullptr;
  }
  node->next = ps->pool_blocks;
  ps->pool_blocks = node;
  return node->block;
}

// Carves n elements from the current block of one entry kind, or a new
// block of max(per_block, n) elements when they do not fit (strictly).
template <class T> T *pool_take(presolvestate *ps, T **block, int64_t *used, int64_t per_block, int64_t n) {
  if (*block && *used + n < per_block) {
    T *p = *block + *used;
    *used += n;
    return p;
  }
  int64_t size = per_block > n ? per_block : n;
  T *b = static_cast<T *>(pool_new_block(ps, size_t(size) * sizeof(T)));
  if (!b) return nullptr;
  *block = b;
  *used = n;
  return b;
}

// A slot of `slot_size` bytes with room for n entries; the arrays are
// returned through ind/val (null for n <= 0).
void *pool_take_slot(presolvestate *ps, size_t slot_size, int n, int32_t **ind, double **val) {
  reductionpool *pool = ps->pool;
  *ind = nullptr;
  *val = nullptr;
  if (!pool) return nullptr;
  void *slot;
  if (pool->rec_block && pool->recs_used < pool->recs_per_block) {
    slot = pool->rec_block + size_t(pool->recs_used) * slot_size;
    ++pool->recs_used;
  } else {
    char *b = static_cast<char *>(pool_new_block(ps, size_t(pool->recs_per_block) * sizeof(reductionrec)));
    if (!b) return nullptr;
    pool->rec_block = b;
    pool->recs_used = 1;
    slot = b;
  }
  std::memset(slot, 0, slot_size);
  if (n > 0) {
    *val = pool_take(ps, &pool->val_block, &pool->vals_used, pool->vals_per_block, n);
    if (!*val) return nullptr;
    *ind = pool_take(ps, &pool->ind_block, &pool->inds_used, pool->inds_per_block, n);
    if (!*ind) return nullptr;
  }
  return slot;
}

// Fills the fields of an LP-stack record and pushes it.
void push_record(presolvestate *ps, reductionrec *r, pre_kind kind, int index, int count, double value_a,
                 double value_b, double value_c) {
  r->kind = kind;
  r->index = index;
  r->count = count;
  r->value_a = value_a;
  r->value_b = value_b;
  r->value_c = value_c;
  r->next = ps->red_stack;
  ps->red_stack = r;
}

}  // namespace

int pre_pool_init(presolvestate *ps, int64_t rows_cols, int64_t nnz, double f) {
  ps->pool = static_cast<reductionpool *>(mem_calloc(1, sizeof(reductionpool)));
  if (!ps->pool) return VNTERR_NO_MEMORY;
  reductionpool *pool = ps->pool;
  pool->recs_per_block = int32_t(std::floor(double(rows_cols) * f)) + 1;
  pool->vals_per_block = int64_t(std::floor(double(nnz) * f)) + 8;
  pool->inds_per_block = pool->vals_per_block;
  pool->rec_block = static_cast<char *>(pool_new_block(ps, size_t(pool->recs_per_block) * sizeof(reductionrec)));
  pool->val_block = static_cast<double *>(pool_new_block(ps, size_t(pool->vals_per_block) * sizeof(double)));
  pool->ind_block = static_cast<int32_t *>(pool_new_block(ps, size_t(pool->inds_per_block) * sizeof(int32_t)));
  if (!pool->rec_block || !pool->val_block || !pool->ind_block) {
    // Blocks are taken again on first use.
    while (ps->pool_blocks) {
      poolblock *node = ps->pool_blocks;
      ps->pool_blocks = node->next;
      mem_free(&node->block);
      mem_free(&node);
    }
    pool->rec_block = nullptr;
    pool->val_block = nullptr;
    pool->ind_block = nullptr;
  }
  return 0;
}

void pre_pool_free(presolvestate *ps) {
  while (ps->pool_blocks) {
    poolblock *node = ps->pool_blocks;
    ps->pool_blocks = node->next;
    mem_free(&node->block);
    mem_free(&node);
  }
  mem_free(&ps->pool);
  ps->red_stack = nullptr;
  ps->fix_stack = nullptr;
}

reductionrec *pre_alloc_reduction(presolvestate *ps, int n) {
  int32_t *ind;
  double *val;
  // One layout for both modes: the MIP presolve replays the same LP stack
  // when it maps points back.
  reductionrec *r = static_cast<reductionrec *>(pool_take_slot(ps, sizeof(reductionrec), n, &ind, &val));
  if (!r) return nullptr;
  r->ind = ind;
  r->val = val;
  return r;
}

int pre_push_reduction(presolvestate *ps, int index, pre_kind kind, int n, double cost, double lower_or_value,
                       double upper, int bound_choice, detclock *clock) {
  reductionrec *r = pre_alloc_reduction(ps, n);
  if (!r) return VNTERR_NO_MEMORY;
  if (bound_choice >= 0 && bound_choice <= 2 && ps->col_status[index] != PRE_COL_DUAL) {
    double v = bound_choice == 0 ? lower_or_value : bound_choice == 1 ? upper : 0.0;
    int32_t st = PRE_COL_REMOVED;
    if (index < ps->orig_cols - ps->sep_added) {
      if (std::fabs(v - ps->orig_lb[index]) < PRE_ZERO)
        st = PRE_COL_AT_LB;
      else if (std::fabs(v - ps->orig_ub[index]) < PRE_ZERO)
        st = PRE_COL_AT_UB;
    }
    ps->col_status[index] = st;
  }
  push_record(ps, r, kind, index, n, cost, lower_or_value, upper);
  uint64_t work = 1;
  if (n > 0) {
    // The column's entries in active rows, as many as the caller counted.
    int k = 0;
    for (int64_t p = ps->col_beg[index]; p < ps->col_end[index] && k < n; ++p) {
      int32_t row = ps->row_ind[p];
      if (ps->row_len[row] > 0) {
        r->ind[k] = row;
        r->val[k] = ps->col_val[p];
        ++k;
      }
    }
    r->count = k;
    work += uint64_t(ps->col_end[index] - ps->col_beg[index]) * 2;
  }
  detclock_charge(clock, work);
  // Cone mode: a cone column removed at a value leaves a marker on top (its
  // index, complemented when its flag is clear, and its working bounds),
  // which the map back reads to keep the column's reduced cost apart from
  // the cone's share; the cone record keeps the value it left at.
  if (ps->cone_stages && (kind == pre_kind::fixed || kind == pre_kind::at_lower || kind == pre_kind::at_upper)) {
    const double left = kind == pre_kind::at_upper ? upper : lower_or_value;
    const int flag = ps->cone_stages->cone_member(ps, index, nullptr);
    if (flag >= 0) {
      reductionrec *m = nullptr;
      if (pre_push_reduction_values(ps, 0, &m, pre_kind::cone_marker, flag ? index : ~index, 0, 0.0, ps->lb[index],
                                    ps->ub[index]))
        return VNTERR_NO_MEMORY;
      ps->cone_stages->cone_member(ps, index, &left);
    }
  }
  return 0;
}

int pre_push_reduction_values(presolvestate *ps, int n, reductionrec **out, pre_kind kind, int index, int count,
                              double value_a, double value_b, double value_c) {
  reductionrec *r = pre_alloc_reduction(ps, n);
  *out = r;
  if (!r) return VNTERR_NO_MEMORY;
  push_record(ps, r, kind, index, count, value_a, value_b, value_c);
  return 0;
}

int pre_push_fixed_column(presolvestate *ps, int col, double value) {
  int32_t &st = ps->col_status[col];
  if (st != PRE_COL_DUAL && st != PRE_COL_SUBST_INEQ) {
    st = PRE_COL_REMOVED;
    if (ps->internal_copy == 0 && col < ps->orig_cols) {
      if (std::fabs(value - ps->orig_lb[col]) <= PRE_ZERO) {
        ps->lb[col] = ps->orig_lb[col];
        value = ps->lb[col];
        st = PRE_COL_FIXED_LB;
      } else if (std::fabs(value - ps->orig_ub[col]) <= PRE_ZERO) {
        ps->ub[col] = ps->orig_ub[col];
        value = ps->ub[col];
        st = PRE_COL_FIXED_UB;
      }
    }
  }
  // Every fixed column leaves a record with its value (fixed, no entries):
  // the replay of older records that compute other columns from rows needs
  // the value in its place on the stack.
  reductionrec *r = nullptr;
  if (pre_push_reduction_values(ps, 0, &r, pre_kind::fixed, col, 0, ps->obj[col], value, value))
    return VNTERR_NO_MEMORY;
  return 0;
}

int pre_push_interior_fix(presolvestate *ps, int j, double value, double reduced_cost) {
  reductionrec *r = nullptr;
  return pre_push_reduction_values(ps, 0, &r, pre_kind::interior_fix, j, 0, reduced_cost, value, value);
}
