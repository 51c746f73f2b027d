// Encoded text streams over plain and compressed files, and the file-level
// services of the readers and writers.
//
// Every text file the library reads or writes goes through a textstream: a
// FILE joined to an ICU converter for the file's encoding.  Reading hands out
// NFC UTF-8, writing takes UTF-8.  Names ending in ".gz", ".Z" (gzip) or
// ".bz2" are decompressed and compressed in-process with zlib and libbz2
// behind the FILE; no file name ever reaches a shell or another program.
//
// Status discipline (first-error rule): each operation returns its status and
// records it in the stream; an error code (|status| >= 1000) once stored stays,
// and io_close hands it back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct vntenv;
struct vntchannel;
struct textstream;

// ---- files by name ---------------------------------------------------------

// 2 for a name ending in ".bz2", 1 for ".gz" or ".Z" (letters of bz2 and gz in
// either case, the Z upper case only), else 0; names shorter than 3 give 0.
int io_compression_kind(const char *name);

// Opens a file for reading.  With `compress` set, a compressed name is read
// through its decompressor.  Otherwise the name is opened; when that fails
// and `exact` is clear, the name with `ext` appended is tried (unless the name
// already ends with it).  A failure prints 1423 with the name (and a second
// time with the extended name) and sets *status to -1423; 1421 for no name and
// 1001 are left to the caller.  Directories are refused like missing files.
FILE *io_open_compressed(vntenv *env, const char *name, const char *mode, const char *ext, int exact, int compress,
                         int *status);
// Opens a file for writing (a compressed name through its compressor when
// `compress` is set).  Null when nothing could be opened; nothing printed.
FILE *io_open_compressed_write(const char *name, const char *mode, int compress);
// Closes a FILE from the two functions above and nulls it.  Returns 0, or 1426
// when the close fails (a failed final write, a damaged compressed input).
int io_close_compressed(const char *name, FILE **fp);
// Flushes and closes a FILE and nulls it; 0 or 1426.
int io_close_file(FILE **fp);
// 1 when the first character of the file that is not white space is '<'.
int io_file_is_xml(vntenv *env, const char *name, const char *ext);

// Prints the report of a file error code whose text holds one %s (1422,
// 1423) on the environment's error channel, with the path in its place.
void io_print_file_error(vntenv *env, int code, const char *path);

// ---- text streams ----------------------------------------------------------

// Opens a stream.  With a caller's FILE `fp` the stream works on it and never
// closes it (path, mode, ext and flags unused).  Mode "r..." reads, any other
// mode writes.  `encoding` null or empty: the platform default converter
// (ISO-8859-1 for a US-ASCII default).  Statuses: 0, 1001, 1235, 1421, 1422,
// -1423 (already printed).  *out is null after a failure.
int io_open(vntenv *env, const char *path, FILE *fp, const char *mode, const char *ext, const char *encoding, int exact,
            int compress, textstream **out);
// Closes and frees the stream (null handles ignored) and nulls *ts.  Returns
// `status`, replaced by the stream's first error when `status` is 0 or not an
// error code.  The close of the file itself is checked (1426).
int io_close(vntenv *env, vntchannel *warnch, textstream **ts, int status);

// One line (newline included) into buf of size bytes, NUL-terminated; *len
// the bytes stored, 0 at the end of the file.  A line longer than the buffer
// comes back cut at a character boundary; the next call continues it.
int io_read_line(char *buf, int64_t size, int64_t *len, textstream *ts);
// One code point (-1 at the end of the file).
int io_read_char(textstream *ts, int32_t *cp);
// One line of any length into a growing buffer (*buf may be null, *cap its
// capacity; the capacity never shrinks).  Status 0, 1001, 1810 or a status of
// the stream; *buf is handed back in every case.
int io_read_long_line(textstream *ts, char **buf, int64_t *cap, int64_t *len);
// The same for a reader whose text of a line ends at the first byte b with
// ends[b] nonzero (a comment, a line end): the line is read to its end, but
// only its bytes up to and including that first byte are kept, so a long
// comment takes no memory.  *len counts the kept bytes (0 only at the end of
// the file).
int io_read_line_head(textstream *ts, char **buf, int64_t *cap, int64_t *len, const uint8_t ends[256]);

int io_write_char(textstream *ts, int32_t cp, int64_t n);
int io_write_text(const char *text, textstream *ts);
int io_printf(textstream *ts, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats x by a number spec such as "23.15e" (util_numfmt.h) and writes it;
// returns 1650 for a value that is not finite (the text is written too).
int io_write_number(textstream *ts, const char *spec, double x);
size_t io_read_raw(void *buf, size_t size, size_t count, textstream *ts);
int io_flush(textstream *ts);
void io_set_error(textstream *ts, int status);

FILE *io_file(textstream *ts);
const char *io_encoding(textstream *ts);
int io_owns_file(textstream *ts);
// The path the stream was opened with ("" for a caller's FILE), for the
// callers' messages.
const char *io_name(textstream *ts);
// Nonzero when the stream reads or writes gzip (1) or bzip2 (2) data.
int io_compressed(textstream *ts);
// The stream's first error so far.
int io_error(textstream *ts);
