// BER codecs of characters and texts, all carried as UTF8String (universal
// 12): a character is 0C 01 c, a text 0C with a definite length and its octets
// (no NUL), arrays are a SEQUENCE (or a constructed [class tag] element) of
// such elements. Octets are copied as they are; the encoding is not checked.
//
// Text gets take the primitive and the constructed form (segments, nested at
// most BER_MAX_NESTING deep). A text that does not fit the capacity given
// (the NUL included) is cut, NUL-terminated, and gives status 1.
#pragma once
#include <cstdint>

#include "sav/sav_ber.h"

int ber_put_utf8char_tagged(berwriter *w, int cls, uint32_t tag, char ch);
int ber_put_utf8char(berwriter *w, char ch);
// The first content octet (0 for an empty element); the rest is skipped.
int ber_get_utf8char_tagged(berreader *r, int64_t end, int cls, uint32_t tag, char *out);
int ber_get_utf8char(berreader *r, int64_t end, char *out);

int ber_put_utf8char_array_tagged(berwriter *w, int cls, uint32_t tag, uint64_t n, const char *chars);
int ber_put_utf8char_array(berwriter *w, uint64_t n, const char *chars);
int ber_get_utf8char_array_tagged(berreader *r, int64_t end, int cls, uint32_t tag, uint64_t n, char *chars);
int ber_get_utf8char_array(berreader *r, int64_t end, uint64_t n, char *chars);

// A null text is written as the empty text.
int ber_put_utf8string_tagged(berwriter *w, int cls, uint32_t tag, const char *text);
int ber_put_utf8string(berwriter *w, const char *text);
int ber_get_utf8string_tagged(berreader *r, int64_t end, int cls, uint32_t tag, uint64_t capacity, char *buffer);
int ber_get_utf8string(berreader *r, int64_t end, uint64_t capacity, char *buffer);

int ber_put_utf8string_array_tagged(berwriter *w, int cls, uint32_t tag, uint64_t n, const char *const *texts);
int ber_put_utf8string_array(berwriter *w, uint64_t n, const char *const *texts);
// The texts go back to back into block (capacity octets), each with its NUL;
// pointers[i] points at text i. When the block runs out before n texts, the
// remaining pointers are null and the status is 1.
int ber_get_utf8string_array_tagged(berreader *r, int64_t end, int cls, uint32_t tag, uint64_t n, char **pointers,
                                    uint64_t capacity, char *block);
int ber_get_utf8string_array(berreader *r, int64_t end, uint64_t n, char **pointers, uint64_t capacity, char *block);
