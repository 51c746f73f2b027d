// Cut pools (`cutpool`) and cut sets (`cutset`).
//
// Each thread of a MIP search hands its cuts to its own separation part;
// a merge moves them into the pool's shared part, where duplicates across
// threads are caught, appends their shared positions to the merged cut set
// in merge order, and catches the thread's transfer part up with the
// merged cuts it has not seen yet. The LP transfer (cut_lp.h) empties the
// transfer part into the LP, so a thread's cut rows are the merged cuts in
// merged order.
#pragma once
#include <cstdint>

#include "cuts/cut_part.h"

struct vntenv;
struct vntlp;
struct mipstate;
struct detclock;

// A growable list of positions in one part.
struct cutset {
  cutpoolpart *part;  // not owned
  int32_t count;
  int32_t capacity;
  int32_t *positions;
};

struct cutpool {
  cutpool *origin;         // pool whose shared part this one reads, or null
  cutset *merged;          // merged cut set (owned unless origin)
  cutpoolpart *shared;     // shared part (owned unless origin)
  cutpoolpart **sep;       // separation part per thread
  cutpoolpart **transfer;  // transfer part per thread (no index)
  cutset **tsets;          // thread cut set per thread, on the shared part
  int32_t creation;
  int32_t nthreads;
  int32_t threadkind;
  int32_t mergedtypes[CUT_NUM_TYPES];
  int64_t id;  // process-wide identity, packed by cut sets
  // A branch-and-cut worker's pool without a shared part (origin: the main
  // pool): how far it has caught up with the origin's merged cut set, the
  // cuts its merges made new there and the cuts other threads merged that
  // its catch-ups brought.
  int32_t catchpos;
  int64_t sent;
  int64_t received;
  // A deterministic worker's pool, which keeps a shared part of its own
  // between the turns: the pool (owned) through which its cuts merge into
  // the main pool at the turns (cut_pool_sync_worker).
  cutpool *outlet;
};

// ---- cut sets -----------------------------------------------------------------
int cut_set_create(int32_t capacity, cutpoolpart *part, cutset **sp);
void cut_set_free(cutset **sp);
void cut_set_clear(cutset *s);
int cut_set_append(cutset *s, int32_t position);
int cut_set_copy(cutset *dst, const cutset *src, detclock *clock);
int cut_set_remove_at(cutset *s, int32_t i, detclock *clock);
// Record named by entry i; 1200 when i or the position it holds is out of
// range.
int cut_set_get(const cutset *s, int32_t i, cutrecord **rec);
int cut_set_position_at(const cutset *s, int32_t i, int32_t *position);
int cut_set_get_cut(const cutset *s, int32_t i, int *type, int32_t *generation, int32_t *length, double *rhs,
                    char *sense, int32_t *indices, double *values);
int32_t cut_set_count(const cutset *s);
bool cut_set_contains(const cutset *s, int32_t position, detclock *clock);
int64_t cut_set_memory_size(const cutset *s);
void cut_set_attach_pool(cutset *s, cutpool *pool);
// Packs count, positions and the identity of the pool whose shared part the
// set lists (0 for none): 4 + 4 count + 8 bytes. Returns the end written.
char *cut_set_pack(const cutset *s, char *buffer, detclock *clock);
// Reads a packed set from *rp (never past `end`), moving *rp past it. The
// set's part is the shared part of the pool among `pools` whose identity was
// packed (null when none matches). Null with status 1001 on memory, 1200
// when the data is shorter than its count says.
cutset *cut_set_unpack(const char **rp, const char *end, int *status, detclock *clock, cutpool *const *pools,
                       int npools);

// ---- pools --------------------------------------------------------------------
int cut_pool_create(vntenv *env, int32_t creation, int32_t threadkind, cutpool **out);
int cut_pool_set_threads(vntenv *env, cutpool *pool, int32_t n);
int cut_pool_clone(vntenv *env, cutpool *src, cutpool **out);
void cut_pool_share(cutpool *pool, cutpool *other, int take_shared);
void cut_pool_free(cutpool **pp, detclock *clock);
void cut_pool_clear_shared(cutpool *pool, int32_t *catchup);
void cut_pool_clear_thread_part(cutpool *pool, int32_t thread);
cutpoolpart *cut_pool_part_of_thread(const cutpool *pool, int32_t thread);
// The shared part and merged cut set in use (the origin's for a pool that
// has none of its own).
cutpoolpart *cut_pool_shared_part(const cutpool *pool);
cutset *cut_pool_merged_set(const cutpool *pool);
int cut_pool_add(cutpool *pool, int32_t thread, int type, int32_t generation, int32_t length, char sense, double rhs,
                 int32_t *indices, double *values, int *notstored, int32_t *pos, detclock *clock);
int cut_pool_add_record(cutpool *pool, int32_t thread, cutrecord *rec, int *notstored, int32_t *pos, detclock *clock);
int cut_pool_merge_part(cutpool *pool, int32_t thread, int32_t *catchup, cutset *extra, detclock *clock);
int cut_pool_merge_worker(cutpool *main, cutpool *worker, int32_t *catchup, detclock *clock);
// The merge of a cut loop pass: the thread's new cuts into the shared part;
// the transfer part then holds the cuts that are new to the thread's LP. A
// pool with a shared part of its own catches up only with what this merge
// appended; a worker's pool on the main pool's shared part merges through
// cut_pool_merge_worker from its own catch-up position, so that the cuts
// other workers merged in the meantime come with it, each once.
int cut_pool_merge_new(cutpool *pool, int32_t thread, detclock *clock);

// The exchange, at the turns of a deterministic search, of a branch-and-cut
// worker whose pool has a shared part of its own (made with cut_pool_clone
// from the main pool, its LP carrying the merged cuts as rows) and an
// outlet on the main pool (cut_pool_share with take shared 0). `main` is
// how far the main pool's merged cut set has been received, `worker` how
// far the worker's own merged cut set has been sent.
struct cutsyncpos {
  int32_t main;
  int32_t worker;
};
// Both positions at the ends of the two merged cut sets (right after the
// clone).
void cut_pool_sync_start(const cutpool *main, const cutpool *worker, cutsyncpos *pos);
// The worker's merged cuts since pos->worker become the outlet's
// separation part, which cut_pool_merge_worker merges into the main pool
// (a cut the main pool has already is not repeated), catching the outlet
// up from pos->main; the cuts caught up that the worker lacks (not its own)
// enter the worker's shared part, its merged set and its thread-0 transfer
// part, from which cut_pool_add_to_lp makes them rows of the worker's LP.
// Both positions then stand at the ends. The worker's pool is its caller's
// alone. The order of the cuts follows the order of the calls only, so
// calls in a fixed order repeat. *sent and *received (either may be null)
// count the cuts that were new to the other side. 0, 1001, 1200 (a position
// outside its part).
int cut_pool_sync_worker(cutpool *main, cutpool *worker, cutsyncpos *pos, int32_t *sent, int32_t *received,
                         detclock *clock);
// The records of src that exceed tol at x (measured as m says) into the
// thread's part of pool, at most maxcuts of them and maxnz nonzeros.
int cut_pool_add_violated(cutpoolpart *src, const double *x, int32_t maxcuts, int64_t maxnz, cutpool *pool,
                          int32_t thread, double tol, int32_t *added, int64_t *addednz, detclock *clock,
                          cut_measure m = CUT_MEASURE_STORED);
// Empties the shared part (under its lock) with the merged cut set and the
// merged type counts, and every thread's parts; *count := 0.
void cut_pool_empty(cutpool *pool, int32_t *count);

// Makes the cut pools and parts of a solver state set up for a search (the
// main pool, the second pool, the three parts; nothing when it has them):
// the state then frees and copies them through the functions it carries
// (mipstate::cutops). 0 or 1001 (nothing left made).
int cut_state_create_pools(vntenv *env, mipstate *s);

// The cut exchange of branch-and-cut workers on state copies (positions in
// mipcutsync of mip/mip_cutloop.h): the main pools with cut_pool_sync_worker (a
// deterministic worker) or a catch-up through cut_pool_merge_worker (a
// worker merging straight into the main pool), the three cut parts with
// cut_pool_part_sync, each when both states have it, in this order; the
// first error ends it. The start makes a worker with `direct` set merge
// straight into the main pool (its copy of the main pool's shared part is
// dropped for the outlet).
struct mipcutsync;
struct mipproofdest;
void cut_bc_sync_start(mipstate *main, mipstate *worker, int direct, mipcutsync *pos);
int cut_bc_sync(vntenv *env, mipstate *main, mipstate *worker, mipcutsync *pos, int32_t *sent, int32_t *received);
int cut_bc_to_lp(vntenv *env, mipstate *s, vntlp *nodelp);
int cut_bc_catch_up(vntenv *env, mipstate *s, vntlp *nodelp, int32_t *from);

// The proof row sum vals[k] x[cols[k]] <= *rhs (k < *nz) of an infeasible
// or cut-off LP, strengthened in place over the state's global bounds;
// true when the strengthening changed the row.
bool cut_proof_strengthen(vntenv *env, mipstate *s, const char *ctype, int32_t *nz, double *rhs, int32_t *cols,
                          double *vals);
// Stores such a row as a cut of the given kind (sense 'L', the proof level
// as its flag) in the state's infeasibility-cut part, or at dest when
// given; nothing without the part (the pool). 0 or an error of the part,
// the pool or the row addition.
int cut_proof_cut(vntenv *env, mipstate *s, int kind, int32_t level, int32_t nz, double rhs, const int32_t *cols,
                  const double *vals, const mipproofdest *dest);

// Refreshes the state's cut counters and prints the cut summary of a MIP
// solve (once at its end, while the node LP still exists).
void cut_summary(vntenv *env, vntlp *lp);

// A node's local-cut list reads the pool's shared part.
void cut_localcuts_set_part(cutset *list, cutpool *pool);
