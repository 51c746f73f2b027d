// Thread copies of the MIP solver state: what a worker of a parallel
// search, an auxiliary root thread or a heuristic beside the root LP works
// on. A copy shares the large read-only root records with the state it was
// made from through the eight shared slots (counted references), copies the
// search's knowledge, and exchanges it with the main state in every pass of
// a worker loop:
//
//   mipstate *w = mip_state_clone(env, childenv, lp, main, MIP_COPY_SHAREIMPL, &st);
//   loop:  mip_state_refresh(childenv, lp, main, w, ctx, 1);   // main -> worker, snapshot
//          ... search on w ...
//          mip_state_delta(childenv, main, w, ctx);             // worker: increase since refresh
//          mip_state_merge(childenv, lp, main, w, ctx, 1);      // increase -> main, under main's lock
//   mip_state_destroy(childenv, &w);                            // before main is destroyed
//
// Deltas are taken against a snapshot the worker keeps of its own figures
// right after its last refresh (or after the clone), never against the live
// main state, which other workers may have merged into meanwhile: every
// observation of a worker reaches the main state exactly once, whatever the
// order in which workers merge. A delta without a refresh since the last
// merge adds nothing; a merge without a delta before it adds no counters.
// After a merge the worker's additive records hold increments (the
// pseudo-costs their sums), so the next pass starts with a refresh.
//
// Locks: the merge takes the main state's lock for all it writes into the
// main state (the incumbent-bound table, the condition statistics and the
// counters included), so that merges of several workers are serialised
// whatever drives them; the refresh reads the main records under the same
// lock. The records' own locks are taken inside it (main state -> record,
// main conflict store -> worker store). A refresh may leave the conflict
// store for later (mip_state_refresh_conflicts), which a deterministic
// worker takes out of turn while no merge runs.
#pragma once
#include <cstdint>

#include "mip/mip_state.h"

struct vntenv;
struct vntlp;
struct detclock;
struct mipsearchctx;

// ---- shared slots -----------------------------------------------------------------------
// Slot positions. The implication table and the dominance lists are
// published by MIP presolve, the networks of the multi-commodity-flow
// separator by the cut subsystem (MIP_SLOT_MCF in mip_state.h).
enum mip_slot_kind {
  MIP_SLOT_IMPLTABLE = 0,
  MIP_SLOT_DOMINANCE = 1,
  MIP_SLOT_ROWCLASSES = 3,     // int per row (root row classes)
  MIP_SLOT_PARTITIONROWS = 4,  // chained partition rows (mip_partition)
  MIP_SLOT_ENUMCOVER = 5,      // data of the LP-based cover separator
  MIP_SLOT_ROOTREDCOSTS = 6,   // root reduced costs
  MIP_SLOT_VARLOCKS = 7,       // variable locks (the heuristics' rounding locks)
};
static_assert(MIP_SLOT_MCF == 2 && MIP_NUM_SHAREDSLOTS == 8, "slot positions");

// An owning slot counts every holder of its object, the owner included; a
// borrowing slot names the owner's slot and reads the object through it.
// The object is freed when its last holder lets go of it (with the release
// function it was stored with). The owner's slot lives in the owner's state: copies
// are destroyed before the state they were made from.
//
// The object of the slot (owned or borrowed), null when none.
void *mip_shared_object(const mipstate *s, int slot);
// Holders of the slot's object (0 without one): the owner and its copies.
int32_t mip_shared_holders(const mipstate *s, int slot);
// True when s borrows the slot's object from another state.
bool mip_shared_borrowed(const mipstate *s, int slot);
// dst takes a counted reference to src's object of the slot (nothing when
// src has none); what dst held there before is released first.
void mip_shared_attach(mipstate *dst, mipstate *src, int slot);
// Lets go of the slot's object (freed when s held the last reference).
void mip_shared_release(mipstate *s, int slot, detclock *clock);
// Stores obj, freed by `release` when its last holder lets go, when the
// slot's owner has no object yet (s's owner slot when s borrows it; the new
// object then belongs to the owner with one holder); otherwise obj is freed
// with `release`. Returns the object in use.
void *mip_shared_offer(mipstate *s, int slot, void *obj, mip_slot_release_fn release, detclock *clock);
// Slot setter: the state releases what the slot held and owns obj (null
// leaves the slot empty), freed by `release` when its last holder lets go.
// Refused (false, obj stays the caller's) while a copy borrows the object
// the state owns there: freeing it would pull it from under that copy. A
// setter on a borrowing copy leaves the source's object in place.
bool mip_shared_set(mipstate *s, int slot, void *obj, mip_slot_release_fn release, detclock *clock);

// ---- copies -----------------------------------------------------------------------------------
enum mip_copy_flags {
  MIP_COPY_LIGHT = 1,      // auxiliary root threads, root heuristics, the root synchronisation
  MIP_COPY_NOCUTS = 2,     // no cut pools, no separator slots, every cut switch -1
  MIP_COPY_SHAREIMPL = 4,  // branch-and-cut workers: the implication table is borrowed
};

// The copy of src for the problem lp on copyenv (the clone's own work is
// charged to env's clock), or null with *status set (1001 on memory, else
// the status of a record's copy; the partial copy is destroyed and no
// reference stays raised).
mipstate *mip_state_clone(vntenv *env, vntenv *copyenv, vntlp *lp, mipstate *src, int flags, int *status);
// The copy flags a state was made with (0 for a state that is no copy).
int mip_state_copy_flags(const mipstate *s);

// Worker's additive figures -> their increase since its last refresh.
void mip_state_delta(vntenv *env, mipstate *main, mipstate *worker, mipsearchctx *ctx);
// Adds the worker's increase into the main state under main's lock; the
// conflict store's status (0, 1001).
int mip_state_merge(vntenv *env, vntlp *lp, mipstate *main, mipstate *worker, mipsearchctx *ctx, int withrows);
// Where a refresh takes the main state's conflict store: with the rest of
// the refresh, or later through mip_state_refresh_conflicts.
enum class mipconflictrefresh { with_rest, later };
// Copies the main state's knowledge into the worker and takes the worker's
// snapshot; the conflict store's status (0, 1001).
int mip_state_refresh(vntenv *env, vntlp *lp, mipstate *main, mipstate *worker, mipsearchctx *ctx, int withrows,
                      mipconflictrefresh conflicts = mipconflictrefresh::with_rest);
// The conflict store's part of a refresh left for later: the main store's
// new conflicts (or its whole contents after a compaction) into the
// worker's, without the main state's and the main store's locks. Only for
// a caller that knows nothing writes the main store meanwhile; several
// workers may take it at once. 0 or 1001.
int mip_state_refresh_conflicts(vntenv *env, mipstate *main, mipstate *worker, mipsearchctx *ctx);

// Frees the copy record of s and releases its slots (mip_state_destroy).
void mip_threadcopy_release(vntenv *env, mipstate *s);

// ---- records of higher layers -----------------------------------------------------------
// The heuristic counters and statistics of a state belong to the
// heuristics and travel through the functions they carry
// (mipstate::heurops); a state without them has none to copy or move.

// The cut pools and cut-pool parts of a state belong to the cut subsystem
// and are copied by the functions they carry (mipstate::cutops).
