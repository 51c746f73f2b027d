// The out-of-core state of a sparse factor: the working storage, the factor
// and update files with their blocks, and which block is in memory.
#pragma once
#include <cstdint>

struct cholooc {
  int64_t worksize;        // working storage of the factor, doubles
  int64_t updworksize;     // working storage of the updates, doubles
  int64_t filesize;        // factor file, doubles
  int64_t updfilesize;     // update file, doubles
  int64_t blocks;          // blocks of the factor file
  int64_t updblocks;       // blocks of the update file
  int64_t blocksize;       // doubles per file block
  double *buffer;          // working storage (not owned while absent)
  double *updbuffer;
  int64_t *blockbeg;       // first entry of each block
  int64_t *updblockbeg;
  int32_t *panelblock;     // block of each panel
  int64_t loaded;          // factor block in memory, -1 none
  int64_t updloaded;       // update block in memory, -1 none
  char dir[1024];          // directory of the files, set when they are made
};

constexpr int64_t CHOL_OOC_BLOCK = int64_t(1) << 27;  // 1 GiB of doubles

// Puts the state into its empty form: no storage, no files, no block in
// memory, the default block size; the directory name is kept. Always 0.
int bar_ooc_state_reset(cholooc *ooc);
