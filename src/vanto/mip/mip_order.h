// Priority orders: stored with the MIP data holder, or generated from the
// model by one of three rules (VNT_PARAM_MIPORDTYPE).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct priorityorder;
struct mipsearchctx;

// Order types.
enum { MIPORDER_COST = 1, MIPORDER_BOUNDS = 2, MIPORDER_SCALEDCOST = 3 };

// Stores an order (priority and direction may be null). cnt = 0 removes the
// stored order. Validates everything first: on failure the stored order is
// kept. 1004, 1003, 1201 (always), under the data check 1222, 3006, 3007.
int mipdata_copy_order(vntenv *env, vntlp *lp, int32_t cnt, const int32_t *indices, const int32_t *priority,
                       const int32_t *direction);
// Builds an order by the rule of `type` into three new arrays the caller
// frees; 1003 for another type, 1001 on memory.
int mipdata_generate_order(vntenv *env, vntlp *lp, int type, int32_t *count, int32_t **indices, int32_t **priorities,
                           int32_t **directions);
int mipdata_order_create_empty(priorityorder **order);
void mipdata_order_free(priorityorder **order);
// Column deletion: entries of deleted columns go, the others are renumbered.
void mipdata_order_delete_cols(priorityorder *order, const int32_t *map, int32_t n);
// The per-column priorities and order directions that branching reads, from
// the problem's order when VNT_PARAM_MIPORDIND is on: zero for columns not in
// the order; an array goes again when no column of a type other than 'C' has
// a nonzero priority, or no column a nonzero direction. 0 or 1001.
int mipdata_order_to_search(vntenv *env, const vntlp *lp, mipsearchctx *ctx);
// A generated order for one solve: when VNT_PARAM_MIPORDTYPE is above 0 and
// the problem has no order, one is made by that rule and stored until the
// object goes. status: the generator's failure (the solve goes on without).
class mip_generated_order {
 public:
  mip_generated_order(vntenv *env, vntlp *lp);
  ~mip_generated_order();
  mip_generated_order(const mip_generated_order &) = delete;
  mip_generated_order &operator=(const mip_generated_order &) = delete;
  int status = 0;

 private:
  vntenv *env_;
  vntlp *lp_;
  bool installed_ = false;
};
