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
int mipstart_read_range(vntenv *env, const vntlp *lp, const char *fname, int64_t *total_out, int64_t *beg,
                        int32_t *ind, double *val, int32_t *effort, int64_t space, int64_t *surplus_out,
                        int32_t begin, int32_t end);
// Reads start 0; of a carried-over start only the entries of non-'C'
// columns (continuous SOS members included). 3020 without a start.
int mipstart_get_single(vntenv *env, const vntlp *lp, int32_t *count_out, int32_t *ind, double *val,
                        int32_t space, int32_t *surplus_out);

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
int mipstart_integer_entries(vntenv *env, const vntlp *lp, const double *x, int32_t n, int32_t *count_out,
                             int32_t *ind, double *val);

// ---- evaluation (mip_starteval.cpp) --------------------------------------------------

// What the evaluation needs of the layers above the MIP model, installed by
// them while the library loads.
struct mipstarthooks {
  // Whether x (one value per column) is a feasible solution of lp: 0 with
  // *feasible set, or an error.
  int (*check)(vntenv *env, const vntlp *lp, const double *x, int *feasible);
  // Propagates the rows of lp over its current bounds into lb and ub (one
  // entry per column): 0, 1117 (infeasible) or an error.
  int (*propagate)(vntenv *env, vntlp *lp, double *lb, double *ub);
};
void mipstart_install_hooks(const mipstarthooks *h);

// Turns the problem's starts into integer-feasible solutions before the
// search: level 1 checks a complete start (an incomplete one is first
// completed by propagation), levels 2-4 solve the problem with the start's
// integer values fixed (a sub-MIP on a child environment). Solutions go to
// the incumbent store and the search pool of lp's solver state, which must
// exist. Nothing is evaluated under ADVIND 0 (outside the second phase of
// populate). With resume set (the optimization continues a search) the
// carried-over starts (level -1) are skipped. Returns 0 with *stop a MIP
// status that ends the optimization (0 for none), or an error code.
int mipstart_evaluate(vntenv *env, vntlp *lp, bool resume, double start_time, int *stop);
// Whether a stop status of the evaluation ends the optimization: always in
// evaluate-only mode, otherwise unless polishing is requested (POLISHTIME or
// a PolishAfter condition), when presolve and the search go on.
bool mipstart_stop_ends(const vntenv *env, const vntlp *lp);
// Offers the former incumbents of from's solver state (the worst first) and
// then its incumbent, each crushed into the columns of `to` (the reduced
// problem of from's presolve record), to to's incumbent store when it is a
// solution of `to`; not to its pool (from's pool holds them already). The
// incumbent keeps the number of the node that found it. 0 or an error.
int mip_incumbent_transfer(vntenv *env, vntlp *from, vntlp *to);
// The hand-over from a problem whose starts were evaluated before presolve
// to the search of `to`, the reduced problem of from's presolve record: the
// solutions of from's store go over (mip_incumbent_transfer) and the repair
// list is mapped as by mipstart_crush_retained. Both solver states must
// exist. 0 or an error.
int mipstart_hand_over(vntenv *env, vntlp *from, vntlp *to);
// Maps the repair list of from's solver state into to's (the reduced problem
// of from's presolve record): to's list is emptied, then every vector that
// crushes is kept, in order. 1001 (to's list left empty) on memory.
int mipstart_crush_retained(vntenv *env, vntlp *from, vntlp *to);
// The repair list of the problem's solver state: one dense vector (one
// value per column, zero where the start gives none) per start kept for
// repair. free_retained empties it; retain_flagged rebuilds it from the
// starts whose flag (one per start of the store) is nonzero, `flagged` of
// them, while memory lasts.
void mipstart_free_retained(vntlp *lp, detclock *clock);
int mipstart_retain_flagged(vntenv *env, vntlp *lp, int32_t flagged, const int32_t *flags);
// Replaces the problem's starts by carried-over starts (level -1), one per
// pool solution, or the incumbent alone when the pool is empty; none when
// neither exists. Nothing is done while the store is in evaluate-only mode.
int mipstart_from_solutions(vntenv *env, vntlp *lp);
