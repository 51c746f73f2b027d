// C-library wrappers: a host program opens and writes C files, allocates and
// frees memory with the library's allocator and copies texts through these.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "vanto/vanto.h"

extern "C" {

FILE *VNTfopen(const char *filename_str, const char *type_str) {
  if (!filename_str || !type_str) return nullptr;
  return std::fopen(filename_str, type_str);
}

int VNTfclose(FILE *stream) {
  if (!stream) return EOF;
  return std::fclose(stream);
}

int VNTfputs(const char *s_str, FILE *stream) {
  if (!s_str || !stream) return EOF;
  return std::fputs(s_str, stream);
}

void *VNTmalloc(size_t size) {
  void *p = mem_alloc(size ? size : 1);
  mem_thread_cache_release();
  return p;
}

void *VNTrealloc(void *ptr, size_t size) {
  void *p = mem_realloc(ptr, size ? size : 1);
  mem_thread_cache_release();
  return p;
}

void VNTfree(void *ptr) {
  if (ptr) mem_free(&ptr);
  mem_thread_cache_release();
}

void *VNTmemcpy(void *s1, const void *s2, size_t n) {
  if (n && s1 && s2) std::memcpy(s1, s2, n);
  mem_thread_cache_release();
  return s1;
}

size_t VNTstrlen(const char *s_str) { return s_str ? std::strlen(s_str) : 0; }

char *VNTstrcpy(char *dest_str, const char *src_str) {
  if (!dest_str || !src_str) return dest_str;
  return std::strcpy(dest_str, src_str);
}

// The process environment keeps its own copy of name and value (setenv), so
// the caller's text may be freed or reused after the call.
int VNTputenv(const char *envsetting_str) {
  const char *eq = envsetting_str ? std::strchr(envsetting_str, '=') : nullptr;
  if (!eq || eq == envsetting_str) {
    errno = EINVAL;
    return -1;
  }
  size_t len = size_t(eq - envsetting_str);
  char *name = static_cast<char *>(mem_alloc(len + 1));
  if (!name) {
    errno = ENOMEM;
    return -1;
  }
  std::memcpy(name, envsetting_str, len);
  name[len] = '\0';
  int r = setenv(name, eq + 1, 1);
  mem_free(&name);
  return r;
}

// The sorts charge the process-wide default clock: no environment is given.
// Negative indices are refused (the array is left as it is): they cannot
// name a key.
void VNTEisort(int n, const int *key, int *idx) {
  if (n < 2 || !key || !idx) return;
  for (int i = 0; i < n; ++i)
    if (idx[i] < 0) return;
  util_sort_index_by_int(int64_t(n), key, idx, util_detclock_default());
  mem_thread_cache_release();
}

void VNTEinsort(int n, int *a) {
  if (n < 2 || !a) return;
  util_sort_int(int64_t(n), a, util_detclock_default());
  mem_thread_cache_release();
}

}  // extern "C"
