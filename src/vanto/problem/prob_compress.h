// Constraint-matrix compression: while an optimizer runs on other data (the
// presolved problem), the problem's own column-wise arrays are parked in
// compressed blocks and restored afterwards.
#pragma once
#include <cstdint>

#include "problem/prob_lp.h"

struct vntenv;

struct matcompress {
  int32_t count;         // parked arrays
  double bytesbefore;    // bytes of the parked arrays before compression (column ends included)
  double bytesafter;     // bytes after compression
  void **slot[30];       // LP-data field that held each parked array
  int64_t length[30];    // bytes compressed (the used part)
  int64_t capacity[30];  // bytes of the array to rebuild
  uint8_t *blockdata[30];
  int64_t blocklen[30];
  vntlp *placeholder;  // empty problem made when compression starts
  // Addresses of the name stores when they were parked: the name pointers
  // are moved to the restored stores.
  uintptr_t colstore_was, rowstore_was;
};

void matcompress_clear(matcompress *rec);
// Parks what shrinks; never fails (arrays that do not shrink stay).
void prob_compress_matrix(vntenv *env, vntlp *lp, matcompress *rec);
// Restores every parked array: 0, or 1027 after an allocation failure (the
// problem is then refused by every call but can still be freed).
int prob_uncompress_matrix(vntenv *env, vntlp *lp, matcompress *rec);
