// Out-of-core factor storage: a factor whose panels do not stay in memory
// lives in temporary files in a fresh private directory, and one working
// storage of W doubles holds the panels being factored or a window of
// consecutive panels during the solves.
//
// File format: the factor space (panel s at panelbeg(s), laid out as in
// memory) and the update space, each cut into files of block_size native
// doubles named "<dir>/vnttmp<i>" (i counted over both spaces), no header.
#pragma once
#include <cstdint>
#include <cstdio>

struct vntenv;
struct detclock;
struct cholengine;

struct cholooc {
  int64_t capacity;        // doubles for panels during the factorization (W - maxpanel)
  int64_t workstore_size;  // W
  char dir[512];           // the temporary directory, empty when none was made
  FILE **files;            // nfactor_files + nupdate_files handles
  int64_t nfactor_files;
  int64_t nupdate_files;
  int64_t block_size;  // doubles per file
  int32_t *status;     // per column: 0 in a fitting subtree, 1 its root, 2 left-looking
  double *workstore;
  double *panel_buffer;    // workstore + capacity: one panel
  int64_t *update_offset;  // per column, where a panel's update matrix starts
  int64_t *subtree_size;   // n + 1 subtree storage sizes of the partition
  int32_t window_first;    // panels [window_first, window_end) are in workstore,
  int32_t window_end;      // packed from its start; -1/-1 for none
  int64_t factor_size;     // doubles of all panels
  int64_t update_size;     // doubles of all update matrices
};

constexpr int64_t CHOL_OOC_BLOCK = int64_t(1) << 27;

// Puts the store into its empty state: no storage, no files, no window,
// the default file size; the directory name is kept. Always 0.
int bar_ooc_state_reset(cholooc *ooc);

// Sizes the working storage (growing it to twice the largest panel with a
// warning when WORKMEM is too small), partitions the panels, makes the
// directory under WORKDIR and opens the files. On failure the caller
// removes what was made (chol_ooc_remove_files). 0, 1001, 1810, or the
// negated (already reported) 1422 of the directory or 1801 of a file.
int chol_ooc_setup(vntenv *env, cholengine *e, cholooc *ooc);
// Reads count doubles of a space (0 factor, 1 update) from position pos.
// 0 or 1802.
int chol_ooc_read(cholooc *ooc, int space, int64_t pos, int64_t count, double *buf, detclock *clock);
// Writes count doubles to a space at position pos. 0 or 1803.
int chol_ooc_write(cholooc *ooc, int space, int64_t pos, int64_t count, const double *data, detclock *clock);
// The values of the panel starting at column s from row position a on:
// mode 0 reads that part into the panel buffer, mode 1 reads a forward
// window of panels from s, mode 2 a backward window ending with s (both
// from row position 0). A panel inside the current window is returned in
// place. Null with *status 1802 when a read fails.
double *chol_ooc_locate_panel(cholengine *e, int32_t s, int32_t a, int mode, int *status, detclock *clock);
// Closes every file, deletes all the temporary files and removes the
// directory. A null store does nothing.
void chol_ooc_remove_files(cholooc *ooc, detclock *clock);
// Closes the files (without deleting them) and frees the store's memory.
void chol_ooc_release(cholooc *ooc, detclock *clock);

// Partition of the panels for a capacity of C doubles (once, at set-up):
// status 0 inside a subtree that fits, 1 the root of a maximal fitting
// subtree (factored in memory; its update matrix goes to the update space),
// 2 factored left-looking in runs; fitting subtrees that send little to the
// rest become 2 as a whole. 0 or 1001.
int chol_ooc_partition(cholengine *e, int64_t C, detclock *clock);
// The numeric factorization of an out-of-core factor, on the calling
// thread: fitting subtrees in the working storage (writing their roots'
// update matrices), the other panels in runs that fit, each taking its
// sources from the run, the factor file or the update file. 0, 1802, 1803
// or the abort status.
int chol_ooc_factor(cholengine *e, detclock *clock);
// The fitting subtree [a, b): factored in the window, its root's update
// matrix written at *updpos (advanced).
int chol_ooc_factor_subtree(cholengine *e, int32_t a, int32_t b, int64_t *updpos, detclock *clock);
// The run [a, b) of status-2 panels: built, then every source applied once
// to all its targets in the run, each panel factored and written in turn.
int chol_ooc_factor_run(cholengine *e, int32_t a, int32_t b, detclock *clock);

// Test seams: make the k-th open (what 0), read (1) or write (2) from now
// fail (k = 0 disarms); a file size below the default (0 restores it).
void chol_ooc_test_fail(int what, int64_t k);
void chol_ooc_test_block_size(int64_t doubles);
