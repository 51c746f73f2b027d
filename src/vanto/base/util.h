// Small shared services: range checks, item names, keyword and wildcard
// matching, and the environment's random number generator.
#pragma once
#include <cstdint>

#include "vanto/vanto_errors.h"

struct vntenv;
struct vntlp;

// Range check of begin/end arguments of the API function fname. Prints the
// 1205 line when begin < lowest and the 1206 line when end > count - 1 on
// the error channel; returns 1 when either holds (the caller returns 1200),
// else 0. begin > end is the caller's test.
int util_check_range(vntenv *env, const char *fname, int64_t begin, int64_t end, int64_t lowest, int64_t count);
// One index of the API function fname: outside lowest..count - 1 the range
// line that names it is printed and the result is 1200; else 0.
inline int util_index_fault(vntenv *env, const char *fname, int64_t index, int64_t count, int64_t lowest = 0) {
  return util_check_range(env, fname, index, index, lowest, count) ? VNTERR_INDEX_RANGE : 0;
}
// Two indices of one call (a coefficient's row and column): the range line
// of each one outside its range, then 1200; else 0.
inline int util_pair_fault(vntenv *env, const char *fname, int64_t i, int64_t icount, int64_t ilowest, int64_t j,
                           int64_t jcount, int64_t jlowest) {
  const bool bad_i = util_check_range(env, fname, i, i, ilowest, icount) != 0;
  const bool bad_j = util_check_range(env, fname, j, j, jlowest, jcount) != 0;
  return bad_i || bad_j ? VNTERR_INDEX_RANGE : 0;
}

// Kinds of named items, in the order of the environment's name functions
// and default-name buffers.
enum util_name_kind { NAME_COL = 0, NAME_ROW = 1, NAME_QCONSTR = 2, NAME_INDCONSTR = 3, NAME_SOS = 4 };
// The name of item index of a kind: "" outside [0, count - 1]; else the
// entry of names when given; else the kind's name function's result; else
// the default name ("x1", "c1", "q1", "i1", "s1" for index 0) in the
// environment's buffer of that kind (valid until the next call for the kind).
const char *util_item_name(vntenv *env, int kind, const char *const *names, int64_t count, int64_t index);
inline const char *util_colname(vntenv *env, const char *const *names, int64_t count, int64_t index) {
  return util_item_name(env, NAME_COL, names, count, index);
}
inline const char *util_rowname(vntenv *env, const char *const *names, int64_t count, int64_t index) {
  return util_item_name(env, NAME_ROW, names, count, index);
}

// 1 when text begins with keyword; a keyword character (written upper case)
// matches itself or its ASCII lower-case form; bytes >= 0x80 must be equal.
int util_match_keyword(const char *keyword, const char *text);
// The same test, for the file-type detection.
int util_match_keyword2(const char *keyword, const char *text);
// Writes n blanks and a NUL (only the NUL for n <= 0).
void util_fill_blanks(char *buffer, int64_t n);
// Leading white-space characters / leading characters that are not white space.
int64_t util_space_run(const char *text);
int64_t util_word_run(const char *text);
// 1 when the text contains '?' or '*'; 0 for none or a null text.
int util_has_wildcard(const char *text);
// 1 when the pattern matches the whole text: '?' one character, '*' any run
// (empty included), anything else itself, case sensitive; a newline ends the
// pattern like its NUL.
int util_wildcard_match(const char *text, const char *pattern);
// Flags the items of a kind ('c', 'r', 'q', 'i', 's'; names when given)
// whose names match the pattern (null matches everything) into a new int
// array of n flags that the caller frees; first and last flagged index or -1.
// 0, or 1001 when n is negative or the array cannot be allocated (then flags
// null, first and last -1).
int util_select_by_pattern(vntenv *env, const vntlp *lp, const char *const *names, int64_t n, char kind,
                           const char *pattern, int64_t *first, int64_t *last, int **flags);

// The environment's generator: x = x * 6364136223846793005 + 1442695040888963407.
void util_set_seed(vntenv *env, uint64_t value);
uint64_t util_get_seed(const vntenv *env);
// Sets the state to the random-seed parameter (RANDOM_SEED) and returns it;
// optimizers call it when they start, so equal parameters give equal runs.
uint64_t util_reset_seed(vntenv *env);
// Bits 32 to 62 of the next state, times 2^-31: a double in [0, 1).
double util_random_double(vntenv *env);
// Bits 32 to 62 of the next state: an integer in [0, 2^31 - 1].
int32_t util_random_int(vntenv *env);
// A caller's generator x = x * 1103515245 + 12345; bits 16 to 30 of the new
// state, in [0, 32767].
int32_t util_rand15(uint64_t *state);
