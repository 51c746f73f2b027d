// Text encoding layer and small text helpers.
//
// Inside the library every text is NFC-normalised UTF-8. Texts that cross
// the API are in the API encoding, the ICU converter held by the environment
// (env->apiconv). The conversions here print nothing; callers report.
#pragma once
#include <unicode/ucnv.h>

#include <cstddef>
#include <cstdint>

#include "vanto/vanto.h"

struct vntenv;

// ---- text helpers ----------------------------------------------------------

// Bytes before the first zero byte (util_strlen2 is the same routine).
int64_t util_strlen(const char *s);
int64_t util_strlen2(const char *s);
// Byte length of a text of 2-byte (4-byte) units up to its first all-zero
// unit, terminator excluded.
int64_t util_strlen16(const char *s);
int64_t util_strlen32(const char *s);
// Byte length of a text of w-byte units (w = 1, 2 or 4).
int64_t util_strlen_units(const char *s, int w);
// Decimal text of a 64-bit value into buf (at least 21 bytes), NUL-terminated.
// Return the number of characters before the NUL.
int util_utoa(char *buf, uint64_t v);
int util_itoa(char *buf, int64_t v);

// ---- ASCII and UTF-8 tests -------------------------------------------------

// 1 for the ICU converter types ISO-8859-1, UTF-8 and US-ASCII, else 0.
int util_ascii_compatible(int ucnv_type);
// 1 when the text is null or has no byte of 0x80 or above.
int util_is_ascii(const char *s);
// 1 when the bytes before the first zero byte among the first n are all
// below 0x80.
int util_is_ascii_prefix(const char *s, int64_t n);
// Number of bytes outside 0x80..0xBF (the character count of valid UTF-8).
int64_t util_utf8_length(const char *s);
// Strict UTF-8 decoding of one character from p (avail bytes available):
// returns the sequence length (1-4) and the code point, or 0 when the bytes
// do not form a well-formed sequence (overlong, surrogate, above U+10FFFF,
// truncated or bad continuation).
int util_utf8_decode(const unsigned char *p, size_t avail, uint32_t *cp);
// Shortest UTF-8 form of a code point (at most 4 bytes); returns its length.
int util_utf8_encode(uint32_t cp, unsigned char *out);

// ---- converters ------------------------------------------------------------

// Opens the named converter; a null or empty name opens the platform's
// default converter, with ISO-8859-1 in place of a US-ASCII default.
// Returns null with the ICU error in *err on failure.
UConverter *util_open_converter(const char *name, UErrorCode *err);
void util_close_converter(UConverter *conv);
// Unit width of a converter's texts: 2 for the UTF-16 family, 4 for the
// UTF-32 family, else 1 (also for a null converter).
int util_converter_unit_width(const UConverter *conv);
// 1 when the converter is a UTF-8 converter.
int util_converter_is_utf8(const UConverter *conv);
// 1 when the converter is ISO-8859-1, UTF-8 or US-ASCII.
int util_converter_ascii_compatible(const UConverter *conv);

// ---- conversions between the API encoding and internal UTF-8 --------------

// API text to internal NFC UTF-8. *out is the text to use inside (the
// caller's own pointer when it passes unchanged, else a new copy), *tofree the
// copy to release with mem_free (null when nothing was allocated). Both stay
// null on failure. Status 0, 1001 or 1235.
int util_to_utf8(const vntenv *env, const char *text, const char **out, char **tofree);

// The converted names of one API call. Hand in a zeroed vector; always
// release it with util_free_name_vector, also after a failure.
struct namevector {
  const char **names;  // names as used inside (null for a null name)
  char **owned;        // converted copies owned by the vector
  int64_t count;       // names converted so far
};
int util_names_to_utf8(const vntenv *env, const char *const *names, int64_t n, namevector *nv);
void util_free_name_vector(namevector *nv);

// Internal text to the API encoding. The caller has copied the internal text
// into a temporary buffer of bufsize bytes, with `surplus` bytes left there
// (negative when it did not fit). Writes into dest (destsize bytes) and sets
// *surplus_out (may be null) to the room left (negative: missing).
// Status 0, 1001, 1207 or 1235; dest is untouched on 1207.
int util_from_utf8(const vntenv *env, char *dest, int64_t destsize, int64_t *surplus_out, const char *text,
                   int64_t bufsize, int64_t surplus);

// Packed internal names to the API encoding: dest_names[i] are set to the
// starts of the converted names inside dest_store (storesize bytes) when
// they fit. store/storesize/surplus describe the caller's temporary store of
// the internal names. Status 0, 1001, 1207 or 1235.
int util_names_from_utf8(const vntenv *env, char **dest_names, char *dest_store, int64_t storesize,
                         int64_t *surplus_out, const char *const *names, int64_t n, const char *store,
                         int64_t store_bufsize, int64_t store_surplus);

// Converts a UTF-8 message text in buf (bufsize bytes, VNTMESSAGEBUFSIZE by
// default) into the API encoding in place, terminated by the unit width's
// zero bytes. The buffer keeps its UTF-8 text when the conversion fails or
// does not fit (1235); without an environment nothing is done (status 0).
int util_utf8_to_api_in_place(const vntenv *env, char *buf, size_t bufsize = VNTMESSAGEBUFSIZE);

// ISO-8859-1 text to a new NFC UTF-8 text (*out, release with mem_free).
// Trailing bytes that keep the conversion from succeeding are dropped.
// Status 0 or 1001.
int util_latin1_to_utf8(const char *text, char **out);
