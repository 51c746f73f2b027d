// Enumerated covers: the maximal packings of short knapsack rows, stored
// once at the root, and the separator that solves the covering LP over
// them at every call (cut type 20, counted with the covers).
#pragma once
#include <cstdint>

#include "cuts/cut_ws.h"

struct vntenv;
struct cutpool;
struct cutsepctx;
struct enumcoverdata;

// Stores the packings of every model row side of the prepared workspace
// whose knapsack (global bounds) has 2 .. p items, at most 32, over
// structural columns, and whose packings fit in what is left of maskroom
// masks; marks each stored side (CUT_COVER_MARK_ENUM / _ENUMNEG). *out gets
// the record (null when no side was stored; an earlier record is freed).
// 0 or 1001 (nothing stored, no mark left).
int cut_enumcover_root_setup(vntenv *env, sepworkspace *ws, int32_t p, uint32_t *marks, int64_t maskroom,
                             enumcoverdata **out);
// Most masks the record may hold whatever the model's size (64 MB): the room
// of 30 masks per matrix nonzero is cut down to this; rows past it are not
// stored.
constexpr int64_t CUT_ENUMCOVER_MASK_CAP = int64_t(1) << 24;
void cut_free_enumcover_data(enumcoverdata **p);
int32_t cut_enumcover_rows(const enumcoverdata *d);

// One covering LP per stored row at the point x (structural columns): a
// row whose optimum exceeds 1.03 (1 + max(EPRHS, EPINT) when both are at
// most 1e-9) gives sum pi_i y_i <= 1, strengthened (mode 3) with ctype,
// lb, ub and stored as type 20 in part `thread` of pool, until cap cuts or
// nzcap nonzeros are stored (duplicates do not count). 0, 1001, or the
// status of an LP or pool operation; env's parameters are restored.
int cut_enumcover_separate(vntenv *env, const enumcoverdata *d, const double *x, const char *ctype, const double *lb,
                           const double *ub, cutpool *pool, int32_t thread, int32_t cap, int64_t nzcap, int32_t *added,
                           int64_t *addednz);
