// The reader result record.
#include "files/rw_model.h"

#include <cstring>

#include "base/mem.h"
#include "base/util_nameset.h"
#include "files/rw_toolkit.h"

void rw_model_free(filemodel *m) {
  if (!m) return;
  mem_free(&m->obj);
  mem_free(&m->rhs);
  mem_free(&m->sense);
  mem_free(&m->matbeg);
  mem_free(&m->matcnt);
  mem_free(&m->matind);
  mem_free(&m->matval);
  mem_free(&m->lb);
  mem_free(&m->ub);
  mem_free(&m->range);
  mem_free(&m->colnames);
  mem_free(&m->colstore);
  mem_free(&m->rownames);
  mem_free(&m->rowstore);
  mem_free(&m->objname);
  mem_free(&m->rhsname);
  mem_free(&m->modelname);
  mem_free(&m->rangesname);
  mem_free(&m->boundsname);
  mem_free(&m->ctype);
  mem_free(&m->sostype);
  mem_free(&m->sosbeg);
  mem_free(&m->sosind);
  mem_free(&m->soswt);
  util_names_free(&m->sosnames);
  mem_free(&m->qbeg);
  mem_free(&m->qcnt);
  mem_free(&m->qind);
  mem_free(&m->qval);
  mem_free(&m->cstat);
  mem_free(&m->rstat);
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
  for (int32_t k = 0; k < n; k++) bytes += int64_t(std::strlen(names[pick ? pick[k] : k])) + 1;
  char **ptrs = static_cast<char **>(mem_alloc(size_t(n) * sizeof(char *)));
  char *store = static_cast<char *>(mem_alloc(size_t(bytes)));
  if (!ptrs || !store) {
    mem_free(&ptrs);
    mem_free(&store);
    return 1001;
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
  if (!*out) return 1001;
  std::memcpy(*out, text, len);
  return 0;
}
