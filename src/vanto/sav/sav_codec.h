// The SAV codec: a BER stream of tagged elements for SAV model files.
//
// Encoding used by the writer and accepted by the reader:
//  - sections and other grouping elements are constructed elements of class
//    APPLICATION with an indefinite length, closed by two zero octets;
//  - INTEGER (universal 2) with the minimal two's-complement content;
//  - REAL (universal 9) in the binary base-2 form (exact for every double;
//    zero has no content, the specials +Inf, -Inf, NaN and -0 one octet);
//  - UTF8String (universal 12) with a definite length, for one character,
//    a text or an array of characters;
//  - SEQUENCE (universal 16) with an indefinite length for arrays of numbers
//    and of texts.
// A file starts with a header (a magic text, the format version and the
// library's build identification) followed by the file element
// [APPLICATION 1], which holds the sections.
//
// Reading works on the whole file in memory; every length and count is
// checked against the bytes present.  Statuses: 1561 (not enough data, or a
// failed write), 1564 (values that cannot be interpreted), 1001.
#pragma once
#include <cstdint>
#include <cstdio>

struct vntenv;

constexpr int SAV_MAX_DEPTH = 32;
constexpr int SAV_TAG_FILE = 1;

struct savcodec {
  vntenv *env;
  // Writing: the file and its first failure.
  FILE *fp;
  // Reading: the file's bytes.
  unsigned char *data;
  int64_t size;
  int64_t pos;
  // Open elements: their tag (negative for a SEQUENCE) and end (-1 when the
  // length is indefinite).
  int depth;
  int tags[SAV_MAX_DEPTH];
  int64_t ends[SAV_MAX_DEPTH];
  // Content was skipped since the innermost section was entered; tags of the
  // sections left with skipped content (bit t for tag t < 64).
  int skipped;
  uint64_t extra_sections;
};

// ---- writing --------------------------------------------------------------------
int sav_begin_element(savcodec *c, int tag);
int sav_end_element(savcodec *c);
int sav_write_int(savcodec *c, int32_t v);
int sav_write_size(savcodec *c, int64_t v);
int sav_write_char(savcodec *c, char ch);
int sav_write_string_array(savcodec *c, int64_t n, const char *const *texts);
// A text element [APPLICATION 24]: its length (-1 for null) and the text.
int sav_write_string(savcodec *c, const char *text);
// Arrays; a tag above 0 wraps the array in [APPLICATION tag].
int sav_write_double_array(savcodec *c, int tag, int64_t n, const double *v);
int sav_write_int_array(savcodec *c, int tag, int64_t n, const int32_t *v);
int sav_write_long_array(savcodec *c, int tag, int64_t n, const int64_t *v);
int sav_write_char_array(savcodec *c, int tag, int64_t n, const char *v);
// [APPLICATION tag] holding two int lists with their counts.
int sav_write_int_lists(savcodec *c, int tag, int32_t n1, const int32_t *l1, int32_t n2, const int32_t *l2);
// The file header.
int sav_write_header(savcodec *c);

// ---- reading --------------------------------------------------------------------
// Reads the whole file (plain or compressed by name) into the codec.  1560
// when the header is not one this library writes; -1423 when the file cannot
// be opened (reported).
int sav_open_read(vntenv *env, const char *filename, savcodec *c);
void sav_close_read(savcodec *c);

int sav_read_begin_element(savcodec *c, int tag);
int sav_read_end_element(savcodec *c, int tag);
// *yes set when the next element of the current element is [APPLICATION tag].
int sav_next_tag_is(savcodec *c, int tag, int *yes);
int sav_read_int(savcodec *c, int32_t *v);
int sav_read_long_copy(savcodec *c, int64_t *v);
int sav_read_char(savcodec *c, char *ch);
// A text element into a new NUL-terminated text (null for length -1).
int sav_read_string(savcodec *c, char **text);
// n texts into block (bytes long), each followed by a zero byte; ptrs[i]
// points to text i.
int sav_read_string_array(savcodec *c, int64_t n, char **ptrs, int64_t bytes, char *block);
// n values into v; values beyond n are skipped.  Tag as for writing.
int sav_read_double_array(savcodec *c, int tag, int64_t n, double *v);
int sav_read_int_array(savcodec *c, int tag, int64_t n, int32_t *v);
int sav_read_long_array(savcodec *c, int tag, int64_t n, int64_t *v);
int sav_read_char_array(savcodec *c, int tag, int64_t n, char *v);
// Two int lists into new arrays (null for a count of 0 or below).
int sav_read_int_lists(savcodec *c, int tag, int32_t *n1, int32_t **l1, int32_t *n2, int32_t **l2);
// Bytes left in the file: an upper bound for any count read from it.
inline int64_t sav_bytes_left(const savcodec *c) { return c->size - c->pos; }

// ---- SAV model files ------------------------------------------------------------
struct vntlp;
// Writes the problem (objective name, linear data with types, ranges and
// names, and the start basis when there is one) as a SAV file; plain or
// compressed by name.  0, 1009, 1421, -1422 (reported), 1562, 1001; a
// problem with data the file cannot hold gives 1017 (SOS sets, indicators,
// user cuts, lazy constraints), 1018 (quadratic objective) or 1031
// (quadratic constraints) and no file.
int rw_sav_write(vntenv *env, vntlp *lp, const char *filename);
// Reads a SAV file into the problem: header, then the sections.  0, 1560,
// 1561, 1564, 1001, or a status of the problem services.
int sav_read_file(vntenv *env, vntlp *lp, const char *filename);
// Section loaders, run by sav_read_file in this order.
int rw_sav_read_names_section(savcodec *c, vntlp *lp);
int rw_sav_read_lp_section(savcodec *c, vntlp *lp);
int rw_sav_read_start_section(savcodec *c, vntlp *lp);
