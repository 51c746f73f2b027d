// Keyed min-heap of 32-bit elements (`keyheap32`) and the pricing
// candidate selector (`candselect`) that switches between a full scan and
// the heap's top by how many priced values change per pick.
#pragma once
#include <cstdint>

struct detclock;
struct biasweights;

struct keyheap32 {
  int32_t *heap;     // element by heap slot; slot 0 has the smallest key
  double *key;       // by element
  int32_t *pos;      // by element: heap slot, -1 after removal
  int32_t size;      // elements in the heap
  int32_t capacity;  // -1: laid over caller arrays, never grows
};

// One exported heap slot.
struct keyheap_entry {
  double key;
  int32_t elem;
};

keyheap32 *spx_keyheap_create(int capacity, int *status);
void spx_keyheap_free(keyheap32 **h);
int spx_keyheap_insert(keyheap32 *h, int e, double key);
void spx_keyheap_update(keyheap32 *h, int e, double key);
void spx_keyheap_remove(keyheap32 *h, int e, double key);
inline void spx_keyheap_clear(keyheap32 *h) { h->size = 0; }
void spx_keyheap_build_over(keyheap32 *h, int n, int32_t *list, double *keys, int32_t *pos);
int spx_keyheap_reserve(keyheap32 *h, int capacity);
// The same operations on the order (key, element index), a 4-ary heap:
// only its top (slot 0) is defined, and a heap is handled by one family.
int spx_keyheap_insert_tb(keyheap32 *h, int e, double key);
void spx_keyheap_update_tb(keyheap32 *h, int e, double key);
void spx_keyheap_remove_tb(keyheap32 *h, int e, double key);
void spx_keyheap_build_over_tb(keyheap32 *h, int n, int32_t *list, double *keys, int32_t *pos);
int64_t spx_keyheap_bytes(const keyheap32 *h);
void spx_keyheap_export(const keyheap32 *h, keyheap_entry *out, detclock *clock);

enum { CANDSEL_HEAP = 0, CANDSEL_SCAN = 1, CANDSEL_RESET = 2 };

struct candselect {
  int32_t n;
  int32_t *pos;   // position map (the heap's)
  int32_t *list;  // candidate list (the heap's slots)
  double *keys;
  double total;  // elements passed to updates, plus n per rebuilding pick
  int64_t calls;
  int32_t rebuild;
  int32_t mode;
  keyheap32 heap;
  biasweights *bias;  // weights of the weighted and ratio keys; null = all 1
};

int64_t spx_candsel_size(int n);
void spx_candsel_init(candselect *s, void *block, int n, biasweights *bias);
void spx_candsel_restart(candselect *s);
void spx_candsel_reset(candselect *s);

// Weighted key v_i * w_i; candidates have v_i < 0.
void spx_candsel_update(candselect *s, const double *v, int c, const int32_t *list, detclock *clock);
int spx_candsel_pick(candselect *s, const double *v, detclock *clock);
// Passes the c changed values of list to the selector, then picks.
int spx_candsel_pick_listed(candselect *s, const double *v, int c, const int32_t *list, detclock *clock);
// Ratio key v_i / d_i * w_i; candidates have v_i < 0.
void spx_candsel_update_ratio(candselect *s, const double *v, const double *d, int c, const int32_t *list,
                              detclock *clock);
int spx_candsel_pick_ratio(candselect *s, const double *v, const double *d, detclock *clock);
// Bounded key v_i; candidates have v_i < -t, flag_i != 0 and finite bounds;
// ties go to the lower index.
struct candsel_bounded {
  const double *v;
  double t;
  const int32_t *flag;
  const double *lower;
  const double *upper;
};
void spx_candsel_update_bounded(candselect *s, const candsel_bounded &a, int c, const int32_t *list, detclock *clock);
int spx_candsel_pick_bounded(candselect *s, const candsel_bounded &a, detclock *clock);
