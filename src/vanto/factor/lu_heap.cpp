// Binary heaps of int keys for the hypersparse solves (push and pop are
// inline in lu_record.h).
#include "factor/lu_record.h"

int lu_heap_create(intheap *h, int n) {
  h->count = 0;
  h->capacity = 0;
  h->keys = n < 0 ? nullptr : lu_alloc<int>(n);
  if (!h->keys) return LU_NO_MEMORY;
  h->capacity = n;
  return 0;
}

void lu_heap_free(intheap *h) {
  h->capacity = 0;
  h->count = 0;
  mem_free(&h->keys);
}
