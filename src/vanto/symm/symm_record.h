// The symmetry record of a MIP: a list of structures, each a set of at
// least two blocks of columns of equal length whose blocks can be
// interchanged position by position (block b, position p of structure s
// lies at start(s) + b x length(s) + p of the entry list).
//
// The record hangs in the symmetry slot of the problem's `mipdata`. Its
// presence, even without a structure, means that detection has run for the
// problem: the MIP driver detects only when the slot is empty. The slot is
// emptied by the invalidation hub (changes that drop MIP data), by a new
// priority order, by new SOS sets and with the holder; the MIP layer frees
// it through the hook installed here while the library loads.
#pragma once
#include <cstdint>

struct mipsymmblocks;

struct vntenv;
struct vntlp;
struct mipdata;
struct detclock;

struct symmetryinfo {
  int32_t overlap;         // 1 when a column occurs in more than one entry
  int64_t nentries;        // sum over structures of blocks x block length
  int32_t maxblocks;       // largest block count (1 without structures)
  int64_t blocktotal;      // sum of the block counts
  int32_t ncols;           // columns of the problem (range columns included)
  int32_t nstruct;         // structures
  int64_t *start;          // nstruct + 1
  int32_t *nblocks;        // nstruct
  int32_t *blocklen;       // nstruct
  int32_t *entries;        // nentries
  int32_t *bycol;          // nentries: structures of each column, descending
  int64_t *colstart;       // ncols + 1
  int32_t *colwork;        // ncols (overlap) or maxblocks elements: scratch
  unsigned char *colmark;  // ncols, zeroed, only with overlap: scratch
  int64_t *firstblock;     // nstruct: running number of each first block
  int32_t *blockwork;      // maxblocks: scratch
  int32_t *blocktotwork;   // blocktotal: scratch
  double *blockvals;       // maxblocks: scratch
};

// One structure handed to the constructor: list elements stay owned by
// the producer; a nonzero skip flag leaves the element out.
struct symmstructure {
  int32_t skip;
  int32_t nblocks;
  int32_t blocklen;
  int32_t *entries;  // nblocks x blocklen, block after block
  symmstructure *next;
};

// Builds a record from the list (count and total as the elements with
// skip flag 0 give them) and installs it in lp's MIP data (created when
// missing; its failure status is returned), freeing a record already
// there. 0 or 1001 (the slot is left empty then).
int symm_record_create(vntenv *env, vntlp *lp, const symmstructure *list, int32_t nstruct, int64_t nentries);
// Frees the record in the slot; nothing without holder or record.
void symm_free(mipdata *m);
// Deep copy for a worker (scratch contents included). A null source gives
// a null copy and 0; on failure *out is null and 1001 is returned.
int symm_copy(const symmetryinfo *src, symmetryinfo **out, detclock *clock);
// Frees a record (the problem's or a copy) and nulls the pointer.
void symm_free_copy(symmetryinfo **rec);
// The images of column col at a node whose bounds (all columns) are lb and
// ub: for each structure of col, every other block interchangeable with
// col's block at the node (the same lower and upper bounds position by
// position, within 1e-10) gives its column at col's position. With closure
// every structure of col is used and, transitively, every structure of each
// image that lies in two or more structures; without it only col's first
// structure. Each image once, written to out (room for the record's
// columns); the count. 0 without a record, for a column outside it, and
// for a fixed column.
int32_t symm_branch_images(symmetryinfo *rec, int32_t col, const double *lb, const double *ub, bool closure,
                           int32_t *out, detclock *clock);
// 1 when the record exists and holds a structure.
int symm_has_symmetry(const symmetryinfo *rec);
// The record of lp, or null.
symmetryinfo *symm_record_of(const vntlp *lp);
// A read-only view of rec's structures; false without a record or a
// structure.
bool symm_blocks(const symmetryinfo *rec, mipsymmblocks *out);
