// Node files of the node tree: when the open nodes take more memory than
// WORKMEM allows, batches of the worst queued nodes leave the node queue as
// blocks of serialized node records, kept compressed in memory (mode 1) or
// written to files in a private directory "vntXXXXXX" inside WORKDIR
// (mode 2 uncompressed, mode 3 compressed). An index of the blocks, a
// min-heap on the smallest selection key in each block, tells the tree
// which block to read back when the queue runs dry or a block holds a
// better node. Reading a block back puts its nodes into the queue again,
// except those the cutoff has made useless, and deletes the block.
//
// Record of one node (native byte order, no alignment):
//   0    int64 R: bytes to the next record
//   8    120-byte image of the node's fields: doubles siinf, estimate,
//        objval, bound, branchval, shift; int64 extension flag (0/1);
//        int64 parent node number; int32 packed length P, explicit count,
//        branching column, second branching index; int64 depth; int32
//        niinf, packed rows; int64 incumbent serial, node number; chars
//        pack state, kind, two packing modes; 4 zero bytes
//   128  the P packed words
//   then, with the extension flag: pricing norms, local-cut list,
//        bound-change list (their node-file forms), 8-byte user handle
// No pointer value and no uninitialised byte is written, so the files of
// two runs with the same seed are identical. Readers step by R and check
// every length against the block (a damaged block gives 1802).
//
// Blocks live in the node tree, which serialises all access; nothing here
// takes a lock. Nodes leave the queue only after their block is stored: a
// block that cannot be written to its file leaves the nodes in the queue,
// and the tree keeps its blocks in memory from then on (with a warning).
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/util_heap.h"

struct vntenv;
struct detclock;
struct mipnode;
struct mipstate;
struct miptree;

constexpr int MIP_NODEFILE_RULES = 5;
constexpr int64_t MIP_NODEFILE_BATCH_BYTES = 1048576;
constexpr int64_t MIP_NODEFILE_INDEX_START = 50;
constexpr int64_t MIP_NODEFILE_IMAGE_BYTES = 120;
constexpr int64_t MIP_NODEFILE_HEADER_BYTES = 8 + MIP_NODEFILE_IMAGE_BYTES;

struct miplocalhold;

struct nodefileentry {
  int64_t filenum;
  int64_t count;                      // nodes in the block
  int64_t rawsize;                    // bytes before compression
  int64_t storedsize;                 // bytes as stored (== rawsize: stored uncompressed)
  double keymin[MIP_NODEFILE_RULES];  // smallest key of the block under rules 0..4
  double selmin;                      // keymin of the rule in force: the heap key
  uint8_t *data;                      // the stored block in memory (mode 1), null in a file
  miplocalhold *localhold;            // the local rows its nodes name, kept while the block is out
};

// Sets the node-file fields of a tree: mode, a copy of the working
// directory, no directory yet, counters 0, an index with room for 50
// entries. 0 or 1001.
int mip_nodefile_init(miptree *t, int mode, const char *workdir);
// Drops every block (or, with a delete-node callback, reads them back and
// prunes them through the callback), removes the directory and frees the
// node-file fields.
void mip_nodefile_release(vntenv *env, miptree *t, mipstate *state);
// At the end of a search: without blocks left the directory goes (a
// search that stopped at a limit keeps its blocks for the next call).
void mip_nodefile_tidy(miptree *t);
// Whether an insertion of a node of `nodemem` bytes must spill first.
bool mip_nodefile_spill_due(const miptree *t, double nodemem);
// Writes a batch of the worst queued nodes (reference objective: the one
// rule 3 measures against). 0 or a status of mip_nodefile_write.
int mip_nodefile_spill(vntenv *env, mipstate *state, miptree *t, double refobj);
// Quickselect: rearranges the pairs so that positions h..n-1 hold the n - h
// largest keys (ties broken by slot, so the choice is reproducible).
void mip_nodefile_select(heap64_pair *pairs, int64_t h, int64_t n, detclock *clock);
// Moves the nodes of pairs[s..n-1] into a new block. 0, 1001 (nothing
// moved), 9012, or the reported status of the directory creation (-1422);
// a file that cannot be written (1801, 1803) leaves the nodes in the queue,
// switches the tree to mode 1 and returns 0.
int mip_nodefile_write(vntenv *env, mipstate *state, miptree *t, heap64_pair *pairs, int64_t s, int64_t n,
                       double refobj);
// Reads one block back into the queue: the block with the smallest key of
// the rule in force, or, with bybound and another rule, the one holding the
// smallest bound. 0, 1001, 1801, 1802, 9012 or a queue status.
int mip_nodefile_read(vntenv *env, mipstate *state, miptree *t, bool bybound);
// Drops every block whose smallest bound is at least the cutoff; the number
// of nodes dropped (the caller counts them as pruned).
int64_t mip_nodefile_remove(miptree *t, detclock *clock, double cutoff);
void mip_nodefile_siftup(miptree *t, int64_t i, detclock *clock);
void mip_nodefile_siftdown(miptree *t, int64_t i, detclock *clock);
// After a change of the selection rule: every entry takes the key minimum
// of the new rule and the heap is rebuilt.
void mip_nodefile_rekey(miptree *t, detclock *clock);
// The smallest node bound in the blocks, 1e75 without blocks.
double mip_nodefile_best_bound(const miptree *t, detclock *clock);

// One record: its size R, writing it at pos (returns the position after
// R), and reading one from [pos, end) into a new node (*rsize gets R).
int64_t mip_nodefile_record_size(const mipnode *n);
uint8_t *mip_nodefile_record_write(const mipnode *n, uint8_t *pos, detclock *clock);
// Null with *status 1802 (damaged record), 9012 (node or packed words) or
// 1001 (extension).
mipnode *mip_nodefile_record_read(const uint8_t *pos, const uint8_t *end, int64_t *rsize, void *localcutpart,
                                  int *status, detclock *clock);

// Test seam: the write of a block to its file (null restores fwrite).
typedef size_t (*mip_nodefile_writer)(const void *data, size_t bytes, FILE *f);
void mip_nodefile_set_writer(mip_nodefile_writer fn);
