// Block compression of 32-bit words (a Lempel-Ziv variant on words).
//
// Block format: groups of one flag byte and up to eight items; bit k of the
// flag byte is 1 when item k is a reference, 0 for a literal.
//   literal:   4 bytes, the word least significant byte first;
//   reference: length L words, distance d (1..4096), D = d - 1:
//     L 1..15:   ((L-1) << 4) | (D >> 8), D & 0xFF
//     L 16..270: 0xF0 | (D >> 8), D & 0xFF, L - 15
//   D = 4095 stands for L zero words.
// The last group is padded with zero literals and the block ends with an
// empty group (flag byte 0).  The uncompressed length is kept by the caller.
#pragma once
#include <cstdint>

struct detclock;

// Compresses the ceil(len/4) words of `words` into `out` (len + 32 bytes).
// Returns the block length, or len + 1 when the words are better kept as
// they are (the caller then keeps the words); *outlen (may be null) gets the
// same value.  Work is charged to clk (may be null).
int64_t util_compress(int64_t len, const uint32_t *words, int64_t *outlen, uint8_t *out, detclock *clk);

// Decompresses a block of clen bytes into ceil(ulen/4) words at `out`, which
// holds ulen + 32 bytes.  Every length and distance is checked against the
// block and the output: a damaged block gives 1802 and never reads or writes
// out of range.  Returns 0 on success.
int util_decompress(int64_t clen, const uint8_t *block, int64_t ulen, uint32_t *out, detclock *clk);
