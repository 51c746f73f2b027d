// The empty form of a factor's out-of-core state.
#include "cholesky/chol_ooc.h"

int bar_ooc_state_reset(cholooc *ooc) {
  ooc->worksize = ooc->updworksize = 0;
  ooc->filesize = ooc->updfilesize = 0;
  ooc->blocks = ooc->updblocks = 0;
  ooc->buffer = ooc->updbuffer = nullptr;
  ooc->blockbeg = ooc->updblockbeg = nullptr;
  ooc->panelblock = nullptr;
  ooc->blocksize = CHOL_OOC_BLOCK;
  ooc->loaded = ooc->updloaded = -1;
  return 0;
}
