// Transfer of pooled cuts into an LP as rows named by the cut type's letter
// and a number, and the purge of slack cut rows from the root LP.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct cutpool;
struct cutpoolpart;
struct mipstate;
struct mipnodelpctx;

// Adds the cuts of the thread's transfer part as rows (names: letter and
// shared position), then empties the part and the thread cut set. The LP
// (and its node-QCP problem) is unscaled first. On failure the rows added
// stay and the part keeps every cut.
int cut_pool_add_to_lp(vntenv *env, vntlp *lp, cutpool *pool, int32_t thread);
// The cuts held in part 0 merged into the pool's shared part (from the
// merged count on) and added to lp: what the main thread found outside a
// cut pass reaches its LP. 0 or the failing status.
int cut_pool_part0_to_lp(vntenv *env, vntlp *lp, cutpool *pool);
// Adds the cuts of the thread's separation part from position `first` on
// (names: letter and row index); the part is kept.
int cut_pool_add_new_to_lp(vntenv *env, vntlp *lp, cutpool *pool, int32_t thread, int32_t first);

// Purge core: deletes from lp every cut row i >= h whose slack exceeds
// 1e-5, except user cuts; each deleted cut loses its merged type count and
// entry of the merged cut set and, unless its type is never kept, enters
// `purged`. The merged cut set must name every cut row (m - h entries):
// otherwise nothing is purged and 1200 is returned, unreported. *catchup := merged
// count in every case; *deleted := rows deleted.
int cut_purge_rows(vntenv *env, vntlp *lp, int32_t h, cutpool *pool, cutpoolpart *purged, int32_t *catchup,
                   int32_t *deleted);
// The purge of the root cut loop on the solver state's main pool and purged
// part (model rows: the state's row count), followed by one re-solve of the
// LP when rows went.
int cut_purge_slack(vntenv *env, mipstate *state, vntlp *lp, mipnodelpctx *ctx, int32_t *catchup);
