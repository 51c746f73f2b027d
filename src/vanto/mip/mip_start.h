// MIP starts: the start store of a problem and the operations on it.
//
// A MIP start is a sparse list of (column, value) entries with an effort
// level and a name. All starts of a problem live in one store hung in the
// MIP data holder (lp->mip->starts). Each start is kept sorted by column
// without repeated columns. Effort levels: -1 carried over from the
// previous optimization (reported as 0), 0 automatic, 1 check feasibility,
// 2 solve the fixed problem, 3 solve the sub-MIP, 4 as 3 and keep for
// repair; any other stored level behaves as 3.
//
// Adds and changes check everything before they change anything: a failure
// leaves the store as it was. Column and start indices are always checked,
// whatever the data-check parameter says; the data check adds the value
// and name tests.
#pragma once
#include <cstdint>
#include <string>

struct vntenv;
struct vntlp;
struct nameset;
struct detclock;

struct mipstartset {
  int32_t count;     // number of starts
  int32_t room;      // slots of the five per-start arrays
  int32_t *effort;   // effort level of each start
  int32_t **idx;     // column indices of each start (owned)
  double **val;      // values, parallel to idx (owned)
  int32_t *nz;       // entries of each start
  int32_t *nzroom;   // room of each start's idx and val
  int32_t evalonly;  // evaluate-only flag of the conflict refiner's subproblems
  int32_t lazyrows;  // the model's lazy constraints are rows of this copy (their level rule still applies)
  nameset *names;    // names of the starts, or null (default names "m1", ...)
};

// The problem's store, or null.
mipstartset *mipstart_store(const vntlp *lp);

// Frees the store and nulls the pointer; nothing without one.
void mipstart_free(mipstartset **sp, detclock *clock);
// Frees the problem's store.
void mipstart_free_of(vntenv *env, vntlp *lp);
// Gives the problem an empty store (room 0), freeing an existing one.
// 1004 without a valid problem, 1001 on memory.
int mipstart_create_empty(vntenv *env, vntlp *lp);
// Takes the problem's store away (the problem then has none) and puts one
// back (freeing what the problem holds then).
mipstartset *mipstart_detach(vntlp *lp);
void mipstart_attach(vntenv *env, vntlp *lp, mipstartset *s);

int32_t mipstart_set_count(const mipstartset *s);
int32_t mipstart_nz_count(const mipstartset *s, int32_t i);
int32_t mipstart_effort(const mipstartset *s, int32_t i);
void mipstart_set_effort(mipstartset *s, int32_t i, int32_t level);
int32_t mipstart_set_evalonly(mipstartset *s, int32_t flag);
// Gives `to` (same columns) a copy of the starts of `from`: entries, levels,
// names and flags; `to` keeps none of its own. Nothing without starts.
int mipstart_copy_store(vntenv *env, const vntlp *from, vntlp *to);

// Appends m starts: start i holds entries beg[i] .. beg[i+1]-1 of ind and val
// (the last up to total). effort and names may be null; names are in
// internal form (null or empty: default name). Creates the holder and the
// store when missing. beg, ind and val are required when m > 0.
int mipstart_add_core(vntenv *env, vntlp *lp, int32_t m, int64_t total, const int64_t *beg, const int32_t *ind,
                      const double *val, const int32_t *effort, const char *const *names);
// Merges entries into the starts list[0..m-1] (later entries win) and sets
// their levels from effort when given; with beg, ind and val all null only
// the levels change (total must not be positive). 3020 without a store.
int mipstart_set_values(vntenv *env, vntlp *lp, int32_t m, const int32_t *list, int64_t total, const int64_t *beg,
                        const int32_t *ind, const double *val, const int32_t *effort);
// Merges entries into start 0 (created with its store when missing); its
// level becomes 0.
int mipstart_merge_single(vntenv *env, vntlp *lp, int32_t count, const int32_t *ind, const double *val);
// Replaces every start by one start made of these entries (none when count
// is 0).
int mipstart_copy_single(vntenv *env, vntlp *lp, int32_t count, const int32_t *ind, const double *val);

// Reads starts begin..end: levels (-1 read as 0), 64-bit beginnings and the
// entries. The range messages name fname. 3020 without a store, 1200 for a
// bad range, 1004 without surplus_out or with only some of the arrays, 1207
// when space is short (returned negated when space is 0: a size query).
int mipstart_read_range(vntenv *env, const vntlp *lp, const char *fname, int64_t *total_out, int64_t *beg, int32_t *ind,
                        double *val, int32_t *effort, int64_t space, int64_t *surplus_out, int32_t begin, int32_t end);
// Reads start 0; of a carried-over start only the entries of non-'C'
// columns (continuous SOS members included). 3020 without a start.
int mipstart_get_single(vntenv *env, const vntlp *lp, int32_t *count_out, int32_t *ind, double *val, int32_t space,
                        int32_t *surplus_out);

// Deletes starts begin..end (1200 for a bad range, no message); deleting all
// frees the store.
int mipstart_delete_range(vntenv *env, vntlp *lp, int32_t begin, int32_t end);
// Deletes the starts flagged nonzero; flags[i] becomes -1 for a deleted
// start and the new index of a kept one.
int mipstart_delete_flagged(vntenv *env, vntlp *lp, int32_t *flags);

// Renumbering after column deletion: map[j] is the new index of column j
// or -1 (n columns before the deletion).
void mipstart_delete_col_map(mipstartset *s, const int32_t *map, int32_t n, detclock *clock);

// Name of start i: the stored name, else the environment's default-name
// function, else "m" and i + 1.
std::string mipstart_name(vntenv *env, const vntlp *lp, int32_t i);
// Index of a name in internal form: 1219 without a name set, 1210 when
// absent.
int mipstart_find_name(const vntlp *lp, const char *name, int32_t *index);

// The entries of a dense vector x (n values) whose column is not 'C'
// (continuous SOS members count as not 'C'), in column order. count_out
// receives their number; ind and val, when both given, the entries.
int mipstart_integer_entries(vntenv *env, const vntlp *lp, const double *x, int32_t n, int32_t *count_out, int32_t *ind,
                             double *val);
