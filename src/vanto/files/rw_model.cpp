// The reader result record and the quadratic-constraint store.
#include "files/rw_model.h"

#include <cstring>

#include "base/mem.h"
#include "base/util_nameset.h"
#include "files/rw_toolkit.h"

qconstrstore *qcp_store_create(int *status) {
  qconstrstore *s = static_cast<qconstrstore *>(mem_calloc(1, sizeof(qconstrstore)));
  int st = s ? 0 : 1001;
  if (s) {
    s->names = util_names_create(10, 100, 'q', 0, &st);
    if (!st && !s->names) st = 1001;
    if (st) qcp_free_store(&s);
  }
  *status = st;
  return s;
}

namespace {
template <class T> T *rw_copy_array(const T *src, int64_t n, int *st) {
  if (n <= 0 || *st) return nullptr;
  T *d = static_cast<T *>(mem_alloc(size_t(n) * sizeof(T)));
  if (!d) {
    *st = 1001;
    return nullptr;
  }
  std::memcpy(d, src, size_t(n) * sizeof(T));
  return d;
}

void rw_qconstr_free(rw_qconstr *q) {
  mem_free(&q->linind);
  mem_free(&q->linval);
  mem_free(&q->qrow);
  mem_free(&q->qcol);
  mem_free(&q->qval);
}
}  // namespace

int qcp_store_append(qconstrstore *s, char sense, double rhs, int32_t linnz, const int32_t *linind,
                     const double *linval, int64_t qnz, const int32_t *qrow, const int32_t *qcol, const double *qval,
                     const char *name) {
  if (s->count == s->cap) {
    int32_t nc = s->cap < 1000000 ? 2 * s->cap + 4 : s->cap + 1000000;
    if (s->cap >= INT32_MAX - 1000000) return 1012;
    auto *q = static_cast<rw_qconstr *>(mem_realloc(s->items, size_t(nc) * sizeof(rw_qconstr)));
    if (!q) return 1001;
    s->items = q;
    s->cap = nc;
  }
  rw_qconstr c{};
  int st = 0;
  c.sense = sense;
  c.rhs = rhs;
  c.linnz = linnz;
  c.qnz = qnz;
  c.linind = rw_copy_array(linind, linnz, &st);
  c.linval = rw_copy_array(linval, linnz, &st);
  c.qrow = rw_copy_array(qrow, qnz, &st);
  c.qcol = rw_copy_array(qcol, qnz, &st);
  c.qval = rw_copy_array(qval, qnz, &st);
  const char *one[1] = {name && name[0] ? name : nullptr};
  if (!st) st = util_names_add(s->names, 1, one[0] ? one : nullptr, nullptr);
  if (st) {
    rw_qconstr_free(&c);
    return st;
  }
  s->items[s->count++] = c;
  return 0;
}

void qcp_free_store(qconstrstore **sp) {
  if (!sp || !*sp) return;
  qconstrstore *s = *sp;
  for (int32_t i = 0; i < s->count; i++) rw_qconstr_free(&s->items[i]);
  mem_free(&s->items);
  util_names_free(&s->names);
  mem_free(sp);
}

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
