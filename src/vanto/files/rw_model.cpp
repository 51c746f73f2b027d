// The reader result record.
#include "files/rw_model.h"

#include <cstring>

#include "base/mem.h"
#include "base/util_nameset.h"
#include "files/rw_toolkit.h"

// Holds the memory side of a reader's result: releasing a whole record, and making the name arrays
// and texts that go into it. rw_pack_names puts all texts of one name array into a single store,
// so the pointer array and the store belong together and are freed as two blocks. Clearing the
// record at the end of rw_model_free leaves no stale pointer behind.
void rw_model_free(filemodel *m) {
  if (!m) return;
  mem_free_each(&m->obj, &m->rhs, &m->sense, &m->matbeg, &m->matcnt, &m->matind, &m->matval, &m->lb, &m->ub, &m->range,
                &m->colnames, &m->colstore, &m->rownames, &m->rowstore, &m->objname, &m->rhsname, &m->modelname,
                &m->rangesname, &m->boundsname, &m->ctype, &m->sostype, &m->sosbeg, &m->sosind, &m->soswt);
  util_names_free(&m->sosnames);
  mem_free_each(&m->qbeg, &m->qcnt, &m->qind, &m->qval, &m->cstat, &m->rstat);
  rw_rowblock_free(&m->usercuts);
  rw_rowblock_free(&m->lazycons);
  rw_rowblock_free(&m->indicators);
  qcp_free_store(&m->qconstrs);
  std::memset(m, 0, sizeof *m);
}

int rw_pack_names(const char *const *names, const int32_t *pick, int32_t n, char ***outnames, char **outstore) {
  *outnames = nullptr;
  *outstore = nullptr;
  if (n <= 0) return 0;
  int64_t bytes = 0;
  // Sizes the store first, one terminator per name: "x" and "row" need 2 + 4 = 6 bytes. A name
  // picked twice is counted and copied twice.
  for (int32_t k = 0; k < n; k++) bytes += int64_t(std::strlen(names[pick ? pick[k] : k])) + 1;
  char **ptrs = static_cast<char **>(mem_alloc(size_t(n) * sizeof(char *)));
  char *store = static_cast<char *>(mem_alloc(size_t(bytes)));
  if (!ptrs || !store) {
    mem_free(&ptrs);
    mem_free(&store);
    return VNTERR_NO_MEMORY;
  }
  int64_t at = 0;
  for (int32_t k = 0; k < n; k++) {
    const char *nm = names[pick ? pick[k] : k];
    size_t len = std::strlen(nm) + 1;
    std::memcpy(store + at, nm, len);
    ptrs[k] = store + at;
    at += int64_t(len);
  }
  *outnames = ptrs;
  *outstore = store;
  return 0;
}

int rw_dup_text(const char *text, char **out) {
  size_t len = std::strlen(text) + 1;
  *out = static_cast<char *>(mem_alloc(len));
  if (!*out) return VNTERR_NO_MEMORY;
  std::memcpy(*out, text, len);
  return 0;
}
