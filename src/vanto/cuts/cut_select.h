// Cut selection by efficacy and orthogonality within cut and nonzero
// budgets, the batch transfer of a scratch part into a thread's separation
// part, the lookup of an LP row among pooled cuts, and the accessors of
// cut generations and type counts.
#pragma once
#include <cstdint>

struct vntenv;
struct detclock;
struct cutpool;
struct cutpoolpart;

// Thresholds of a selection.
struct cutselectlimits {
  double minviolratio;  // violation below ratio x largest |coef|: weak
  double minefficacy;
  double minortho;
  int32_t maxcuts;
  int64_t maxnz;
  int32_t maxlength;
};

// Keeps in `part` the cuts taken greedily by score (efficacy + 1e-6 x
// orthogonality) and the user cuts; every other cut leaves the part, into
// `dest` when given. 0, 1001, or the status of a store into dest.
int cut_pool_part_select(vntenv *env, cutpoolpart *part, const double *x, const double *lb, const double *ub,
                         cutpoolpart *dest, const cutselectlimits *lim, int32_t ncols, detclock *clock);
int cut_pool_select_thread(vntenv *env, cutpool *pool, int32_t thread, const double *x, const double *lb,
                           const double *ub, const cutselectlimits *lim, cutpoolpart *dest, int32_t ncols);
// Stores every live record of src into the thread's separation part.
int cut_pool_add_from_part(cutpool *pool, int32_t thread, cutpoolpart *src, int32_t *stored, int64_t *storednz,
                           detclock *clock);
int32_t cut_pool_merged_generation(cutpool *pool, int32_t k);
void cut_pool_type_counts(const cutpool *pool, int32_t thread, int32_t *counts);
int32_t cut_pool_type_count(const cutpool *pool, int32_t thread, int type);
int32_t cut_pool_total_type_count(const cutpool *pool, int type);
// Compaction and index rebuild of a part whose lock the caller holds.
void cut_pool_part_compact(cutpoolpart *part, detclock *clock);
