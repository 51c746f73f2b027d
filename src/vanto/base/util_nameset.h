// Name sets: the names of one kind of item (columns, rows, SOS sets, ...) as
// NFC UTF-8 texts packed into one block, position i holding the name of item
// i, with an optional hash index from name to position. Items without a name
// get default names made of the set's letter and a number.
#pragma once
#include <cstdint>

#include "base/util_detclock.h"

struct vntenv;
struct hashtable;
struct savcodec;

// Store sizes from this value on are refused (1012).
constexpr int64_t NAMES_STORE_LIMIT = 9223372036800000000LL;
// Growth of the store stops here.
constexpr int64_t NAMES_STORE_MAXCAP = 9223372036799999999LL;

struct nameset {
  hashtable *index;   // name -> position, or null
  char **names;       // name of position i, pointing into store
  char *store;        // the names with their zero bytes
  int32_t compact;    // 1: names lie in position order without gaps
  int32_t slot_step;  // slots added per growth in fixed mode
  int64_t byte_step;  // bytes added per growth in fixed mode
  int32_t slots;      // capacity of names
  int32_t count;
  int64_t store_cap;
  int64_t store_used;  // gaps included
  int32_t letter;      // letter of default names
  char default_buf[12];
  int32_t growth;           // 1: fixed steps, otherwise geometric
  int32_t default_counter;  // last default number handed out, -1 unknown
};

nameset *util_names_create(int32_t slots, int64_t bytes, int letter, int with_index, int *status);
nameset *util_names_adopt(char ***names, char **store, int32_t slots, int32_t count, int64_t store_cap,
                          int64_t store_used, int letter, int *status);
void util_names_free(nameset **sp);
int util_names_release(nameset **sp, char ***names, char **store, int32_t *compact, int32_t *slots, int32_t *count,
                       int64_t *store_cap, int64_t *store_used);
int util_names_release_copy(nameset **sp, char ***names, char **store);
void util_names_clear(nameset *s);
void util_names_truncate(nameset *s, int32_t n);
const char *util_names_get(const nameset *s, int64_t i);
int32_t util_names_find(const nameset *s, const char *name);
int32_t util_names_find_or_add(nameset *s, const char *name, int *status, detclock *clock);
int32_t util_names_count(const nameset *s);
char **util_names_array(const nameset *s);
// Appends n names; a null array, or a null or empty name, takes default names.
int util_names_add(nameset *s, int64_t n, const char *const *names, detclock *clock);
int util_names_change(nameset *s, int64_t n, const int32_t *positions, const char *const *names);
void util_names_delete(nameset *s, int32_t i);
void util_names_delete_range(nameset *s, int32_t first, int32_t last);
// Removes position j when flags[j] < 0; flags[j] becomes -1 for a removed
// name and the new position for a kept one.
void util_names_delete_flagged(nameset *s, int32_t *flags);
int util_names_compact(nameset *s, int64_t slots, int64_t bytes);
// Sizes the name index's buckets for about count names (util_hash_expect);
// nothing for a set without an index.
int util_names_expect(nameset *s, int64_t count);
int util_names_pack(nameset *s);
// Copies names first..last into buf (bufsize bytes); ptrs[j - first] points
// to name j when it fits completely, else is null. 1207 when not all fit.
int util_names_copy_out(const nameset *s, char **ptrs, char *buf, int64_t bufsize, int64_t *surplus, int32_t first,
                        int32_t last);
int64_t util_names_max_length(const nameset *s, int32_t first, int32_t last);
const char *util_names_default(nameset *s, int64_t i);
int util_names_build_index(nameset *s);
int util_names_rename_marked(nameset *s, int marker, const char *const *first_list, const char *const *second_list,
                             int64_t nsecond, vntenv *env);
int util_names_warn_repeats(const nameset *s, const char *kind, const char *extra, const char *const *others,
                            int64_t nothers, vntenv *env);
void util_names_set_growth(nameset *s, int32_t growth);
void util_names_set_count_step(nameset *s, int32_t step);
void util_names_set_byte_step(nameset *s, int64_t step);
int32_t util_names_slot_step(const nameset *s);
int64_t util_names_byte_step(const nameset *s);
int64_t util_names_store_size(const nameset *s);
int64_t util_names_store_free(const nameset *s);
void util_names_set_tag(nameset *s, int32_t tag);
int32_t util_names_tag(const nameset *s);

// SAV sections of name sets; they are built with the SAV file subsystem.
int util_names_write_list(savcodec *codec, int32_t count, const char *const *names, int64_t bytes, int tag);
int util_names_read_list(savcodec *codec, int32_t *count, char ***names, int64_t *bytes, char **block, int tag);
int util_names_write_sav(savcodec *codec, const nameset *s);
int util_names_read_sav(savcodec *codec, nameset **s);
