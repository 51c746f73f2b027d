// The implication table of a MIP solve: entries "binary b at value v implies
// a bound x on index j", with j a non-binary column or a row slack (the
// extended index space of mippre_index.h). Every entry is linked into the
// trigger list of (b, v) and into the implied list of (j, sense); lists are
// intrusive, newest entry first. Also the switch-off map: per column a
// binary whose value 0 forces the column to 0.
#pragma once
#include <cstdint>

#include "mippre/mippre_index.h"

struct vntenv;
struct vntlp;
struct mipstate;
struct detclock;

struct impltable {
  int64_t count;
  int64_t capacity;
  int64_t limit;
  int32_t nrows;
  int32_t ncols;
  int32_t *switchoff;  // per column, -1 none; null when dropped
  int64_t *head0;      // trigger list (b, 0) / implied list (j, 'U')
  int64_t *head1;      // trigger list (b, 1) / implied list (j, 'L')
  int64_t *nexttrig;
  int64_t *nextimpl;
  int32_t *trigcol;
  int32_t *trigval;
  char *sense;
  int32_t *implied;
  double *bound;
};

// Releases the state's table, makes a new one (capacity max(10, n/10),
// limit from the double) and installs it. 0 or 1001.
int mippre_create_impl_table(mipstate *s, int32_t m, int32_t n, detclock *clock, double limit);
impltable *mippre_alloc_impl_table(int32_t m, int32_t n, int64_t capacity, int64_t limit, detclock *clock, int *status);
impltable *mippre_clone_impl_table(const impltable *src, detclock *clock, int *status);
void mippre_free_impl_table(impltable **t);
void mippre_impl_drop_empty_map(impltable *t, detclock *clock);
inline const int32_t *mippre_impl_switch_off_map(const impltable *t) { return t ? t->switchoff : nullptr; }
inline int64_t mippre_impl_entry_count(const impltable *t) { return t ? t->count : 0; }
// Adds "trigger implies bound x ('U' or 'L') on j"; type is j's type letter
// (integral types round the bound). Bounds of magnitude 1e10 and more, and
// entries beyond the limit, are dropped with status 0. 0 or 1001.
int mippre_impl_add(impltable *t, const double *lb, const double *ub, binliteral trigger, extindex j, char type,
                    double x, char sense);
// Builds the entries of the rows from the state's row-wise copy. 0 or 1001.
int mippre_build_impl_table(vntenv *env, const vntlp *lp, mipstate *s);

// Reading: the outputs that are not null receive the entry's fields.
struct implentry {
  int32_t trigcol;
  int32_t trigval;
  int32_t implied;
  char sense;
  double bound;
};
void mippre_impl_read_entry(const impltable *t, int64_t i, implentry *e);
// First entry of head0 (sel 0) or head1 (sel 1) at index; -1 when empty.
int64_t mippre_impl_first(const impltable *t, int32_t index, int sel, implentry *e);
int64_t mippre_impl_next_by_trigger(const impltable *t, int64_t i, implentry *e);
int64_t mippre_impl_next_by_implied(const impltable *t, int64_t i, implentry *e);
// Column-ordered index of the column-on-column entries: start has n + 2
// slots, entries the count of the table.
void mippre_impl_index_by_column(const impltable *t, int64_t *start, int64_t *entries, detclock *clock);
