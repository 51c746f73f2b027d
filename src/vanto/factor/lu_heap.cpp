// Binary heaps of int keys for the hypersparse solves.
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

// One sift for both kinds: before(a, b) is true when a belongs above b.
template <class Before> static void heap_push(intheap *h, int k, Before before) {
  int *e = h->keys;
  int i = h->count++;
  while (i > 0) {
    int p = (i - 1) / 2;
    if (!before(k, e[p])) break;
    e[i] = e[p];
    i = p;
  }
  e[i] = k;
}

template <class Before> static int heap_pop(intheap *h, Before before) {
  int *e = h->keys;
  int top = e[0];
  int n = --h->count;
  int x = e[n];
  int a = 0, c = 2;
  while (c < n) {
    // Ties go to the right child.
    int pick = before(e[c - 1], e[c]) ? c - 1 : c;
    if (!before(e[pick], x)) break;
    e[a] = e[pick];
    a = pick;
    c = 2 * a + 2;
  }
  if (c == n && before(e[c - 1], x)) {
    e[a] = e[c - 1];
    a = c - 1;
  }
  e[a] = x;
  return top;
}

static bool smaller(int a, int b) { return a < b; }
static bool larger(int a, int b) { return a > b; }

void lu_minheap_push(intheap *h, int key) { heap_push(h, key, smaller); }
int lu_minheap_pop(intheap *h) { return heap_pop(h, smaller); }
void lu_maxheap_push(intheap *h, int key) { heap_push(h, key, larger); }
int lu_maxheap_pop(intheap *h) { return heap_pop(h, larger); }
