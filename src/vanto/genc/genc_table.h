// The general-constraint table of a problem: the constraints that are
// neither rows, quadratic constraints nor SOS, kept by kind.
//
// Each kind (6 indicator, 7-26 the other constraint kinds) brings an
// operation table `gconstrops`; the table stores the kinds' data records,
// names, counts, copies and deletes them and runs passes over them through
// the operations. Kinds 1-5 (bounds, rows, quadratic constraints, SOS) are
// held by the problem itself; the count, copy and delete functions hand them
// to their owners.
//
// Every general constraint refers to columns through reference nodes of three
// shapes (column lists, linear expressions, linear constraints) that live in
// the kinds' data records and are linked into the three lists of the
// constraint's `gconstr`. The table counts the references per column and
// renumbers them when columns are deleted (genc_refs.cpp).
//
// The kind registry is process-wide: it is filled once while the library
// loads (genc_register_kinds) and only read afterwards.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct nameset;
struct detclock;

constexpr int GENC_NKINDS = 27;  // kind slots 0..26; slot 0 holds no kind
constexpr int GENC_FIRST_TABLE_KIND = 6;

// ---- reference nodes ----------------------------------------------------------

// Common header of the three node shapes.
struct gcnode {
  gcnode *next;
  int32_t *ind;
  int32_t capacity;
  int32_t count;
  uint8_t mark;  // 1: the references count in markcount too
};
// A list of columns.
struct gcintlist : gcnode {};
// A linear expression: terms and a constant.
struct gclinexpr : gcnode {
  double *val;
  double constant;
};
// A linear constraint: expression, right-hand side and sense ('L','G','E').
struct gclincon : gclinexpr {
  double rhs;
  char sense;
};

int genc_intlist_init(gcintlist *node, int32_t n);
int genc_linexpr_init(gclinexpr *node, int32_t n);
int genc_lincon_init(gclincon *node, int32_t n);
int genc_intlist_set(gcintlist *node, int32_t count, const int32_t *ind);
int genc_linexpr_set(gclinexpr *node, int32_t count, const int32_t *ind, const double *val, detclock *clock);
int genc_linexpr_copy(gclinexpr *dst, const gclinexpr *src, detclock *clock);
int genc_lincon_copy(gclincon *dst, const gclincon *src, detclock *clock);
int genc_lincon_append(gclincon *node, int32_t n, const int32_t *ind, const double *val, detclock *clock);
void genc_intlist_free(gcintlist *node);
void genc_linexpr_free(gclinexpr *node);
void genc_lincon_free(gclincon *node);
// Sum of coefficient times x over the terms (the constant not added).
double genc_linexpr_value(const gclinexpr *node, const double *x, detclock *clock);
// Smallest and largest value of the expression over the bounds, outward
// rounded; +-1e20 for an unbounded side. With a type array, 'S' and 'N'
// columns count with a lower bound of at most 0.
void genc_linexpr_activity_bounds(const gclinexpr *node, const double *lb, const double *ub, const char *ctype,
                                  double *minact, double *maxact, detclock *clock);

// ---- constraints and kinds ----------------------------------------------------

struct gconstr {
  void *data;         // the kind's record, owned by the table
  gcnode *collists;   // gcintlist nodes
  gcnode *exprlists;  // gclinexpr nodes
  gcnode *conlists;   // gclincon nodes
};

struct lplinebuf;
struct gconstrops {
  void (*free)(void **data, detclock *clock);
  int (*enlist)(gconstr *gc, void *data, detclock *clock);
  int (*copy)(vntenv *env, const gconstr *src, const void *data, void **out);
  int (*linearize)(vntenv *env, vntlp *lp, void *data);
  int (*propagation)(vntenv *env, vntlp *lp, void *state, void *data);
  int (*check)(vntenv *env, const void *data, const double *x);
  int (*text)(const void *data, const char *name, vntenv *env, vntlp *lp, lplinebuf *b, char *const *colnames);
};

struct gcentry {
  int32_t count;
  int32_t capacity;
  gconstr **records;
  int32_t saved_count;
  int32_t linearized_count;
  nameset *names;
};

struct gconstrtable {
  int32_t linearized;
  int32_t reduce;
  int32_t saved_cols, saved_rows, saved_qcs, saved_sos;
  int64_t total;
  int32_t nkinds;
  gcentry *entries;
  int32_t *colmap;
  int32_t colmap_cap;
  int32_t colmap_len;  // -1: no map pending
  int32_t refcap;
  int64_t *refcount;
  int64_t *markcount;  // same allocation as refcount
};

// Registry. genc_register_kind grows nothing: the slots are fixed (27).
int genc_register_kind(int kind, const gconstrops *ops);
int genc_register_kinds();
const gconstrops *genc_kind_ops(int kind);
// Installs the kind registry and what the layers below reach of this one:
// the problem's hooks of its records, the quality measures' reads of the
// indicator constraints and crush records, the MIP search's indicator
// queries, user callbacks and lazy-constraint entries. The one installer
// of genc/; once, while the library loads (and by the model stores).
void genc_install();

// Table of a problem (created on first use, with column types, MIP data and
// the problem type recomputed); null with *status on failure.
gconstrtable *genc_get_table(vntenv *env, vntlp *lp, int *status);
gconstrtable *genc_table_of(const vntlp *lp);
void genc_free_table(vntenv *env, gconstrtable **tp);
// Adds a constraint of a kind >= 6 (kinds 1-5 and unregistered kinds: 1003).
// On success the table owns data; on failure the caller keeps it and the
// table is as before.
int genc_add(vntenv *env, vntlp *lp, void *data, int kind, const char *name);
int32_t genc_count_of_kind(const vntlp *lp, const gconstrtable *t, int kind);
int64_t genc_total_count(const vntlp *lp);
nameset *genc_kind_names(const gconstrtable *t, int kind);
char **genc_kind_name_array(const gconstrtable *t, int kind);
const char *genc_get_name(vntenv *env, vntlp *lp, int kind, int64_t index);
int genc_set_name(vntenv *env, vntlp *lp, int kind, int64_t index, const char *name);
// 1210 for an unknown name (callers decide whether to report it); 1219,
// 1004, 1002, 1009 for the checks.
int genc_find_by_name(vntenv *env, vntlp *lp, int kind, const char *name, int32_t *index);
int genc_get_record(vntenv *env, vntlp *lp, int kind, int64_t index, gconstr **out);
int64_t genc_count_violations(vntenv *env, const vntlp *lp, const double *x);
// Bound propagation: the kinds whose propagation operation lives in a
// higher layer (the propagation engine of MIP presolve) take it from the
// caller's table `by_kind` (GENC_NKINDS entries, null for none), which
// stands in for an empty propagation slot of the kind's table.
using genc_propagation_fn = int (*)(vntenv *env, vntlp *lp, void *state, void *data);
// Calls the propagation operation of every kind that has one for each of
// its constraints, in kind and index order, with the propagation state;
// the first nonzero status ends the pass. 0 without a table.
int genc_build_propagation(vntenv *env, vntlp *lp, void *state, const genc_propagation_fn *by_kind);
// Number of constraints that genc_build_propagation hands to the state.
int64_t genc_propagation_count(const vntlp *lp, const genc_propagation_fn *by_kind);

// Column references (genc_refs.cpp).
int genc_count_node_refs(gconstrtable *t, const gcnode *node, int sign);
void genc_count_constraint_refs(gconstrtable *t, const gconstr *gc, int sign);
void genc_apply_column_map(gconstrtable *t, detclock *clock);
void genc_apply_pending_map(vntenv *env, vntlp *lp);
// Column deletion: map[j] is the new index of old column j or -1 (n old
// columns). General constraints that refer to a deleted column are deleted
// with a warning. 0 or 1001.
int genc_on_delete_col_set(vntenv *env, vntlp *lp, const int32_t *map, int32_t n);
int genc_on_delete_col_range(vntenv *env, vntlp *lp, int32_t first, int32_t last);
int64_t genc_column_refcount(const vntlp *lp, int32_t j);
void genc_mark_referenced_continuous(const gconstrtable *t, const vntlp *lp, char *ctype);
// Removes terms and constants below tol; the reference counts follow.
void genc_drop_tiny_coefficients(gconstrtable *t, detclock *clock, double tol);

// Copies and deletion (genc_copy.cpp). Statuses are positive: the API
// entry that calls them reports.
int genc_copy_table(vntenv *env, vntlp *dst, const gconstrtable *src);
// Copies of constraints begin..end of a kind into out (end - begin + 1
// pointers, the caller's to free): kinds from 6 the kind's records, kind 5
// one genc_sosdesc block per SOS, kinds 3 and 4 nothing.
int genc_get_copies(vntenv *env, vntlp *lp, int kind, int32_t begin, int32_t end, void **out);
// One SOS as one block: this header, then members, weights and name text.
struct genc_sosdesc {
  int32_t *ind;
  double *wt;
  int32_t count;
  char type;
  char *name;  // null when the sets have no names
};
int genc_delete_range(vntenv *env, vntlp *lp, int kind, int32_t begin, int32_t end);
void genc_remove_range(vntenv *env, vntlp *lp, int kind, int32_t begin, int32_t end);
int genc_delete_flagged(vntenv *env, vntlp *lp, int kind, int32_t *flags);
