// Parameter sets: detached lists of (parameter number, value) pairs that are
// built, merged, printed and finally applied to an environment in one step.
#pragma once
#include <cstdint>

// Declares a container that splits settings by value type into four lists, with the text of string
// settings held in one character block.
struct vntenv;

// Parallel arrays: nums[i] is the parameter number that goes with vals[i], so code that moves or
// drops an entry must treat both arrays alike.
template <class T> struct paramset_list {
  int32_t count;
  int32_t capacity;
  int32_t *nums;
  T *vals;
};

struct paramset {
  paramset_list<int32_t> ints;
  paramset_list<int64_t> longs;
  paramset_list<double> dbls;
  paramset_list<char *> strs;  // values point into the store
  // strs.vals holds addresses inside this block. Moving the block leaves them stale until they are
  // set again, and a plain member-by-member copy of the struct leaves two sets pointing into the
  // same block.
  char *store;
  int64_t store_used;
  int64_t store_cap;
};

paramset *param_set_create(int n, int64_t m, int *status);
void param_set_free(paramset **set);
paramset *param_set_copy(const paramset *src, int *status);
int param_set_add_int(paramset *set, int num, int32_t v);
int param_set_add_long(paramset *set, int num, int64_t v);
int param_set_add_double(paramset *set, int num, double v);
int param_set_add_string(paramset *set, int num, const char *text);
paramset *param_set_from_arrays(vntenv *env, int ni, const int *inums, const int32_t *ivals, int nl, const int *lnums,
                                const int64_t *lvals, int nd, const int *dnums, const double *dvals, int ns,
                                const int *snums, const char *const *svals, int *status);
int param_set_apply(vntenv *env, const paramset *set);
int param_set_merge(paramset *target, const paramset *source);
int param_set_contains(const paramset *set, int num);
int param_set_size(const paramset *set);
void param_set_clear(paramset *set);
int param_set_find_int(const paramset *set, int num, int32_t *v);
int param_set_find_long(const paramset *set, int num, int64_t *v);
void param_set_remove_int(paramset *set, int num);
void param_set_remove_long(paramset *set, int num);
void param_set_print(vntenv *env, const paramset *set);
