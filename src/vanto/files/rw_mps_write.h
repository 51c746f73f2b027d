// Pieces of the MPS writer shared with the dual MPS writer.
#pragma once
#include <cstdint>

struct textstream;

constexpr int RW_MPSNUM_SIZE = 64;

// The number field: right-justified in 23 characters (long form, at most 15
// significant digits) or 12 (short form, as many digits as fit).
int rw_mps_number(char *dest, int longform, double v);
// Whether two entries share a line at name width N.
int mps_pairs_allowed(int64_t width, int longform);

// Entry lines of COLUMNS, RHS and RANGES with the pairing rule.
struct mpsout {
  textstream *ts = nullptr;
  int64_t width = 8;
  int longform = 1;
  int pairs = 0;
  bool half = false;  // a first entry of a pair waits for its second
  char *buf1 = nullptr;
  char *buf2 = nullptr;
  // Pads a name to the width in work buffer slot 0 or 1.
  const char *pad(int slot, const char *name);
  void entry(const char *first, const char *second, double value);
  // Ends a list: a waiting first entry gets its line end.
  void end_list();
};

void rw_mps_write_bounds(textstream *ts, int longform, const char *bndset, const char *col, double l, double u);
