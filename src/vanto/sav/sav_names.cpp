// The name items of SAV files: a name list [APPLICATION tag] (count, octets
// of the names store, the names) and a name set [APPLICATION 20] (growth
// settings, default letter and a name list [APPLICATION 19]). The name sets
// themselves belong to the base layer; only their SAV form is here.
#include <cstring>

#include "base/mem.h"
#include "base/util_nameset.h"
#include "sav/sav_codec.h"

namespace {

constexpr int kListTag = 19;
constexpr int kSetTag = 20;

}  // namespace

int util_names_write_list(savcodec *codec, int32_t count, const char *const *names, int64_t bytes, int tag) {
  if (tag < 0) tag = kListTag;
  int st = sav_begin_element(codec, tag);
  if (!st) st = sav_write_int(codec, count);
  if (!st) st = sav_write_size(codec, bytes);
  if (!st) st = sav_write_string_array(codec, count, names);
  if (!st) st = sav_end_element(codec, tag);
  return st;
}

int util_names_read_list(savcodec *codec, int32_t *count, char ***names, int64_t *bytes, char **block, int tag) {
  if (tag < 0) tag = kListTag;
  *count = 0;
  *names = nullptr;
  *bytes = 0;
  *block = nullptr;
  int32_t n = 0;
  int64_t b = 0;
  int st = sav_read_begin_element(codec, tag);
  if (!st) st = sav_read_int(codec, &n);
  if (!st) st = sav_read_long_copy(codec, &b);
  if (n < 0) n = 0, b = 0;
  // Every name takes two octets of the file at least; every octet of the
  // block is an octet of a name in the file or the NUL of one.
  int64_t left = sav_bytes_left(codec);
  if (!st && (b < 0 || n > left / 2 || b - n > left)) st = SAV_ERR_DATA;
  if (!st) {
    *names = static_cast<char **>(mem_calloc(size_t(n > 0 ? n : 1), sizeof(char *)));
    *block = static_cast<char *>(mem_alloc(size_t(b > 0 ? b : 1)));
    if (!*names || !*block) st = VNTERR_NO_MEMORY;
  }
  if (!st) st = sav_read_string_array(codec, n, *names, b, *block);
  if (!st) st = sav_read_end_element(codec, tag);
  if (st) {
    mem_free(names);
    mem_free(block);
    return st;
  }
  *count = n;
  *bytes = b;
  return 0;
}

int util_names_write_sav(savcodec *codec, const nameset *s) {
  // The octets the names take with their NULs: the store of the set read
  // back, whatever gaps the set's own store holds.
  int64_t bytes = 0;
  for (int32_t i = 0; i < s->count; ++i) bytes += int64_t(s->names[i] ? std::strlen(s->names[i]) : 0) + 1;
  int st = sav_begin_element(codec, kSetTag);
  if (!st) st = sav_write_int(codec, s->slot_step);
  if (!st) st = sav_write_size(codec, s->byte_step);
  if (!st) st = sav_write_int(codec, s->growth);
  if (!st) st = sav_write_char(codec, char(s->letter));
  if (!st) st = util_names_write_list(codec, s->count, s->names, bytes, kListTag);
  if (!st) st = sav_end_element(codec, kSetTag);
  return st;
}

int util_names_read_sav(savcodec *codec, nameset **s) {
  *s = nullptr;
  int32_t slot_step = 0, growth = 0, count = 0;
  int64_t byte_step = 0, bytes = 0;
  char letter = 0;
  char **names = nullptr;
  char *block = nullptr;
  int st = sav_read_begin_element(codec, kSetTag);
  if (!st) st = sav_read_int(codec, &slot_step);
  if (!st) st = sav_read_long_copy(codec, &byte_step);
  if (!st) st = sav_read_int(codec, &growth);
  if (!st) st = sav_read_char(codec, &letter);
  if (!st) st = util_names_read_list(codec, &count, &names, &bytes, &block, kListTag);
  if (!st && !names) {
    // An empty list still gives the set its one slot and octet.
    names = static_cast<char **>(mem_calloc(1, sizeof(char *)));
    block = static_cast<char *>(mem_calloc(1, 1));
    if (!names || !block) st = VNTERR_NO_MEMORY;
  }
  nameset *set = nullptr;
  if (!st)
    set = util_names_adopt(&names, &block, count > 0 ? count : 1, count, bytes > 0 ? bytes : 1, bytes,
                           static_cast<unsigned char>(letter), &st);
  if (!st) {
    set->compact = 1;
    set->slot_step = slot_step;
    set->byte_step = byte_step;
    set->growth = growth;
    set->default_counter = -1;
    st = sav_read_end_element(codec, kSetTag);
  }
  if (st) {
    util_names_free(&set);
    mem_free(&names);
    mem_free(&block);
    return st;
  }
  *s = set;
  return 0;
}
