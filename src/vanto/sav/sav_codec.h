// The SAV element layer: a BER stream with a stack of open [APPLICATION]
// elements, and the typed values, arrays, texts and composite items from
// which the SAV sections are written and read.
//
// Every operation writes or reads one element inside the innermost open
// element and returns 0 or an error code: 1564 when a value does not fit the
// C type that receives it (status 1 of the BER layer), 1561 for any other
// failure of the BER layer (data ending early, an element of another kind,
// fewer array entries than expected, an output failure), 1001 when a reader
// cannot allocate. Nothing is printed.
//
// Conventions of the items: a count of -1 marks absent arrays (they follow
// empty); a text length of -1 a null text; readers take a count of 0 or less
// as no entries (count 0, null arrays). Arrays and texts that readers return
// are allocated with the memory layer and belong to the caller; on failure a
// reader frees what it allocated and returns null arrays with count 0.
// Counts read from a file are checked against the octets that can still
// follow before anything is allocated for them.
#pragma once
#include <cstdint>
#include <cstdio>

#include "vanto/vanto_errors.h"

struct vntenv;
struct berwriter;
struct berreader;

constexpr int SAV_STACK_SIZE = 128;
constexpr int SAV_TAG_FILE = 1;
constexpr int SAV_TAG_HEADER = 2;
constexpr int SAV_TAG_TEXT = 24;
constexpr int SAV_ERR_DATA = VNTERR_SAV_FILE_DATA;
constexpr int SAV_ERR_VALUE = VNTERR_SAV_FILE_VALUE;

struct savcodec {
  berwriter *writer;  // when writing
  berreader *reader;  // when reading
  vntenv *env;
  // Open elements: when writing the content start, when reading the element
  // end (-1 for an indefinite length); and the tag.
  struct {
    int64_t offset;
    int32_t tag;
  } stack[SAV_STACK_SIZE];
  int32_t depth;
  int32_t version;
  // Set by sav_read_end_element when an element held more than was read.
  int32_t extra;
  FILE *fp;  // the file under the stream when opened by name here
};

// The error code of a BER status: 0, 1564 for 1, else 1561.
inline int sav_status(int ber) { return ber == 0 ? 0 : ber == 1 ? SAV_ERR_VALUE : SAV_ERR_DATA; }

// ---- files ------------------------------------------------------------------------
// Opens a write stream on the named file, through its compressor for a
// compressed name; 1422 when it cannot be opened.
int sav_open_write(vntenv *env, const char *filename, savcodec *c);
// Writes out, flushes and closes; 1562 when any of it fails.
int sav_close_write(savcodec *c);
// Opens a read stream on the named file (".sav" tried when the name cannot
// be opened; compressed names decompressed in process). The open's status
// (already printed, negative), 1421 for no name, or 1423.
int sav_open_read(vntenv *env, const char *filename, savcodec *c);
// Closes the stream and the file; 1426 when the close reports damaged input.
int sav_close_read(savcodec *c);
// The header [APPLICATION 2]: version, title and the library's version text.
// The reader stores the version in the codec; 1560 for a version of 0 or
// less or another title.
int sav_write_header(savcodec *c);
int sav_read_header(savcodec *c);
// The reader switch VANTO_SAVFILE_VERSION: 1 when unset, not a number or
// negative, else its value (an empty value gives 0: reader off).
int sav_file_version();
// 1 when the file (plain or compressed) begins with a constructed
// [APPLICATION 1] element, else 0.
int sav_is_sav_file(vntenv *env, const char *filename);

// ---- element boundaries -------------------------------------------------------------
int sav_begin_element(savcodec *c, int tag);
int sav_end_element(savcodec *c, int tag);
int sav_read_begin_element(savcodec *c, int tag);
// Leaves the innermost element, skipping whatever is left in it (which sets
// the extra-data flag).
int sav_read_end_element(savcodec *c, int tag);
// *yes = 1 when the next element inside the innermost open one is of class
// universal or application with this tag number. Consumes nothing.
int sav_next_tag_is(savcodec *c, int tag, int *yes);
// A SEQUENCE whose entries a callback writes or reads; a nonzero callback
// result ends the operation and is returned. Entries beyond count are skipped.
typedef int (*sav_entry_fn)(savcodec *c, int64_t index, void *user);
int sav_write_sequence(savcodec *c, int64_t count, sav_entry_fn fn, void *user);
int sav_read_sequence(savcodec *c, int64_t count, sav_entry_fn fn, void *user);
// Octets that can still follow inside the innermost element of definite
// length and the stream (INT64_MAX when neither bound is known): an upper
// bound for counts read from the file.
int64_t sav_bytes_left(const savcodec *c);

// ---- typed values -------------------------------------------------------------------
int sav_write_bool(savcodec *c, int v);
int sav_read_bool(savcodec *c, int *v);
int sav_write_char(savcodec *c, char v);
int sav_read_char(savcodec *c, char *v);
int sav_write_int(savcodec *c, int32_t v);
int sav_read_int(savcodec *c, int32_t *v);
int sav_write_long(savcodec *c, int64_t v);
int sav_read_long(savcodec *c, int64_t *v);
int sav_write_size(savcodec *c, int64_t v);
// Stores the value only when it was read without failure.
int sav_read_long_copy(savcodec *c, int64_t *v);
int sav_write_short(savcodec *c, int16_t v);
int sav_read_short(savcodec *c, int16_t *v);
int sav_write_ushort(savcodec *c, uint16_t v);
int sav_read_ushort(savcodec *c, uint16_t *v);
int sav_write_uint(savcodec *c, uint32_t v);
int sav_read_uint(savcodec *c, uint32_t *v);
int sav_write_ulong(savcodec *c, uint64_t v);
int sav_read_ulong(savcodec *c, uint64_t *v);
int sav_write_double(savcodec *c, double v);
int sav_read_double(savcodec *c, double *v);

// ---- typed arrays (a SEQUENCE of count values; readers fill count entries
// of the caller's array and skip entries beyond count) --------------------------------
int sav_write_int_array(savcodec *c, int64_t count, const int32_t *v);
int sav_read_int_array(savcodec *c, int64_t count, int32_t *v);
int sav_write_long_array(savcodec *c, int64_t count, const int64_t *v);
int sav_read_long_array(savcodec *c, int64_t count, int64_t *v);
int sav_write_short_array(savcodec *c, int64_t count, const int16_t *v);
int sav_read_short_array(savcodec *c, int64_t count, int16_t *v);
int sav_write_ushort_array(savcodec *c, int64_t count, const uint16_t *v);
int sav_write_uint_array(savcodec *c, int64_t count, const uint32_t *v);
int sav_write_ulong_array(savcodec *c, int64_t count, const uint64_t *v);
// A tag of 0 or more wraps the values in [APPLICATION tag] instead of a
// SEQUENCE. Characters travel as one-octet UTF8Strings, without a NUL.
int sav_write_double_array(savcodec *c, int64_t count, const double *v, int tag);
int sav_read_double_array(savcodec *c, int64_t count, double *v, int tag);
int sav_write_char_array(savcodec *c, int64_t count, const char *v, int tag);
int sav_read_char_array(savcodec *c, int64_t count, char *v, int tag);
// Texts as UTF8Strings (a null text as the empty one). The reader copies them
// one after the other, each with its NUL, into store (store_size octets) and
// points pointers[i] at text i; a store too small gives 1564.
int sav_write_string_array(savcodec *c, int64_t count, const char *const *texts);
int sav_read_string_array(savcodec *c, int64_t count, char **pointers, int64_t store_size, char *store);

// ---- texts and composite items --------------------------------------------------------
// [APPLICATION 24]: INTEGER length (-1 for a null text), then a SEQUENCE of
// one-octet UTF8Strings. The reader returns a new NUL-terminated text, or null.
int sav_write_string(savcodec *c, const char *text);
int sav_read_string(savcodec *c, char **text);
// [APPLICATION 8] sparse vector: count (-1 when an array is null), indices,
// values.
int sav_write_sparse_vector(savcodec *c, int32_t count, const int32_t *indices, const double *values);
int sav_read_sparse_vector(savcodec *c, int32_t *count, int32_t **indices, double **values);
// [APPLICATION 9] triplets: 64-bit count (-1 when an array is null), rows,
// columns, values.
int sav_write_triplets(savcodec *c, int64_t count, const int32_t *rows, const int32_t *cols, const double *values);
int sav_read_triplets(savcodec *c, int64_t *count, int32_t **rows, int32_t **cols, double **values);
// [APPLICATION 10] two int lists, each with its count (-1 for a null list).
int sav_write_int_lists(savcodec *c, int32_t n, const int32_t *first, int32_t m, const int32_t *second);
int sav_read_int_lists(savcodec *c, int32_t *n, int32_t **first, int32_t *m, int32_t **second);
// [APPLICATION 11] block of rows: rows, nonzeros, 64-bit row begins, column
// indices, values, senses, right-hand sides. Negative counts read: 1561.
int sav_write_row_block(savcodec *c, int32_t rows, int64_t nz, const int64_t *begins, const int32_t *indices,
                        const double *values, const char *senses, const double *rhs);
int sav_read_row_block(savcodec *c, int32_t *rows, int64_t *nz, int64_t **begins, int32_t **indices, double **values,
                       char **senses, double **rhs);

// ---- SAV model files: the writer --------------------------------------------------------
struct vntlp;
// The sections of the linear data, each one element inside the file element.
int sav_write_names_section(savcodec *c, vntlp *lp);
int sav_write_lp_section(savcodec *c, vntlp *lp);
int sav_write_start_section(savcodec *c, vntlp *lp);
// Writes the problem as a SAV file (plain or compressed by name): header,
// names, linear data and start basis. Reads the problem only. 0, 1422 (not
// printed), 1561 (a failure while the sections are written), 1562 (the final
// write-out or close failed), 1001; after a failure the file keeps what was
// written.
int sav_write_file(vntenv *env, vntlp *lp, const char *filename);
