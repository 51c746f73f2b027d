// Hooks through which the problem object reaches the records that other
// subsystems own (factor, solver states, presolve, MIP, QP, pools, ...).
//
// Every hook may be null. A null free hook frees the record as one plain
// allocation; a null mark hook does nothing; null queries answer "no". The
// owning subsystem installs its functions once at start-up, before any
// problem exists.
#pragma once
#include "problem/prob_lp.h"

struct vntenv;
struct prob_stats;
struct detclock;

enum prob_ext_id {
#define PROB_EXT(id, holder, field) PEXT_##id,
#include "problem/prob_hooks.def"
#undef PROB_EXT
  PEXT_COUNT
};

typedef void (*prob_free_fn)(vntenv *env, vntlp *lp);
typedef void (*prob_mark_fn)(vntenv *env, vntlp *lp, int arg);

struct prob_hooks {
  // Frees record `id` of the problem and nulls its pointer.
  prob_free_fn free_ext[PEXT_COUNT];
  // Parts inside records of other owners.
  prob_mark_fn mip_free_state;            // MIP solver state of the MIP data
  prob_mark_fn mip_free_symmetry;         // symmetry data of the MIP data
  prob_mark_fn qp_free_kkt_problem;       // KKT problem of the QP data
  prob_mark_fn qp_drop_qfactor;           // factor of Q (Q kept)
  prob_mark_fn qp_mark_kkt_bounds_stale;  // bounds-current flag of the KKT problem's layout
  prob_mark_fn rowcopy_invalid;           // mark the row copy not valid
  prob_mark_fn rowcopy_set_valid;         // mark an existing row copy valid again
  prob_mark_fn dual_stale;                // mark the dual state's derived data stale
  prob_mark_fn dse_stale;                 // mark the dual steepest-edge norms not valid
  prob_mark_fn factor_discard;            // discard the factorization, keep the record
  prob_mark_fn pool_mark;                 // mark the solution pool out of date at level arg
  // Queries.
  vntlp *(*qp_kkt_child)(vntlp *lp);
  int (*mip_has_state)(const vntlp *lp);
  // The problem holds a row copy marked valid.
  int (*rowcopy_is_valid)(const vntlp *lp);
  // The MIP solver state of the problem holds an incumbent.
  int (*mip_has_incumbent)(const vntlp *lp);
  // The problem's solution pool is marked optimal: populate proved its best
  // solution optimal (the dual-feasible flag of a MIP solution whose status
  // is not an optimal one).
  int (*pool_dual_mark)(const vntlp *lp);
  // The incumbent's objective (user sense) and x[b..e]; either may be null.
  // 1217 without an incumbent, 3023 when x is wanted and its values are not
  // kept.
  int (*mip_incumbent_values)(vntenv *env, vntlp *lp, double *obj, double *x, int b, int e);
  int (*qc_count)(const vntlp *lp);
  // Copies the basis and start of src into dst (converting scalings).
  int (*copy_start)(vntenv *env, vntlp *dst, vntlp *src);
  // MIP model: copies the MIP parts of src into a clone dst; renumbers the
  // column references of the MIP data after a column deletion (map[j] new
  // index of column j or -1, n old column count).
  int (*mip_copy_parts)(vntenv *env, vntlp *dst, const vntlp *src);
  void (*mip_delete_cols)(vntenv *env, vntlp *lp, const int32_t *map, int32_t n);
  // Model stores of the readers: copies indicators, user cuts and lazy
  // constraints of src into dst.
  int (*copy_model_stores)(vntenv *env, vntlp *dst, const vntlp *src);
  // General-constraint table: copies the table of src into a clone dst;
  // follows a column deletion (map as mip_delete_cols); drops coefficients
  // below tol (VNTcleanup).
  int (*genc_copy)(vntenv *env, vntlp *dst, const vntlp *src);
  void (*genc_delete_cols)(vntenv *env, vntlp *lp, const int32_t *map, int32_t n);
  void (*genc_cleanup)(vntenv *env, vntlp *lp, double tol);
  // Marks 'C' as 'c' in ctype (a copy of lp's column types) for the columns
  // a general constraint refers to.
  void (*genc_mark_referenced)(const vntlp *lp, char *ctype);
  // Number of constraints of a group-member kind above 3 (quadratic, SOS,
  // indicator and general constraints), as the constraint owners count them.
  int64_t (*group_kind_count)(const vntlp *lp, int kind);
  // Recomputes, from the last crush record of the problem to the first, the
  // columns the records describe (aggregated columns) at x; 0 or a status.
  int (*genc_uncrush)(vntenv *env, vntlp *lp, double *x);
  // Computes, from the first crush record of the problem to the last, the
  // columns the records added (a linearised copy) at x, a point over the
  // copy's columns whose earlier columns are set; 0 or a status.
  int (*genc_crush)(vntenv *env, vntlp *lp, double *x);
  // Gives the problem an all-zero quadratic objective / an empty
  // quadratic-constraint store when it has none; 0 or 1001.
  int (*qp_ensure)(vntenv *env, vntlp *lp);
  int (*qc_ensure)(vntenv *env, vntlp *lp);
  // Quadratic constraints: copies the store of src into a clone dst;
  // follows a column deletion (delstat -1 deleted, newindex the new index
  // of a kept column; or the range first..last); drops the constraint names.
  int (*qc_copy)(vntenv *env, vntlp *dst, const vntlp *src);
  void (*qc_delete_marked_columns)(vntlp *lp, const int32_t *delstat, const int32_t *newindex);
  void (*qc_delete_column_range)(vntlp *lp, int32_t first, int32_t last);
  void (*qc_delete_names)(vntlp *lp);
  // Fills the quadratic-constraint counts and coefficient ranges of the
  // problem statistics (only when the problem has constraints).
  void (*qc_stats)(const vntlp *lp, prob_stats *s, detclock *clock);
  // Fills the indicator-constraint counts and extremes of the problem
  // statistics (only when the problem has indicator constraints).
  void (*ind_stats)(const vntlp *lp, prob_stats *s, detclock *clock);
  // Fill the counts and extremes of the quadratic objective, of the SOS sets
  // and of the user cuts and lazy constraints (each only when the problem
  // holds that part).
  void (*qp_stats)(const vntlp *lp, prob_stats *s, detclock *clock);
  void (*sos_stats)(const vntlp *lp, prob_stats *s, detclock *clock);
  void (*cut_stats)(const vntlp *lp, prob_stats *s, detclock *clock);
  // Quadratic objective: copies the Q of src into a clone dst; merges the
  // pending Q entries (after the other pending additions); follows column
  // appends, capacity growth, deletions (map: delstat -1 deleted, newindex
  // the new index of a kept column) and scaling (undo 1 multiplies back).
  int (*qp_copy)(vntenv *env, vntlp *dst, const vntlp *src);
  int (*qp_merge_pending)(vntenv *env, vntlp *lp);
  void (*qp_add_columns)(vntlp *lp, int32_t newn);
  int (*qp_grow_capacity)(vntlp *lp, int32_t newcolcap);
  void (*qp_delete_column_range)(vntlp *lp, int32_t first, int32_t last);
  void (*qp_delete_marked_columns)(vntlp *lp, const int32_t *delstat, const int32_t *newindex);
  void (*qp_scale)(vntlp *lp, const double *colscale, int undo);
  // Scale factors of a KKT problem (one that carries a kktlayout) in place
  // of the general methods; 0 or 1001 (no factors then).
  int (*qp_scale_kkt)(vntenv *env, vntlp *lp);
  // The iterate kept in the problem's barrier record follows the factors
  // after the start values (undo 1 takes them off).
  void (*bar_scale_stored)(vntlp *lp, int undo, detclock *clock);
  // Kept presolved model (called only while lp holds a presolve record).
  // Each runs before the problem changes: it carries the change into the
  // reduced problem and holds the record for the rest of the change, or
  // prints its warning and drops the record. A nonzero status ends the
  // change with the problem untouched.
  int (*keep_chgobj)(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const double *vals);
  int (*keep_chgrhs)(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const double *vals);
  int (*keep_chgbds)(vntenv *env, vntlp *lp, int64_t cnt, const int32_t *ind, const char *lu, const double *bd);
  void (*keep_chgobjsen)(vntenv *env, vntlp *lp, int sense);
  int (*keep_addrows)(vntenv *env, vntlp *lp, int ccnt, int rcnt, int64_t nzcnt, const double *rhs, const char *sense,
                      const int64_t *beg, const int32_t *ind, const double *val, const char *const *rownames);
  int (*keep_addcols)(vntenv *env, vntlp *lp, int ccnt, int64_t nzcnt, const double *obj, const int64_t *beg,
                      const int32_t *ind, const double *val, const double *lb, const double *ub,
                      const char *const *colnames);
  // Ends a change: a held record takes in the pending additions and is kept
  // again; a failed change drops a kept record.
  void (*keep_close)(vntenv *env, vntlp *lp, int failed);
  // Whether record `id` of lp is held by a change in progress and must not
  // be freed now (null: never held).
  int (*ext_held[PEXT_COUNT])(const vntlp *lp);
  // Basis files of the simplex runs (installed by the file layer): writes
  // the basis of the running solve in the simplex form (0, or the writer's
  // status, reported by the writer); loads the restart file of the problem
  // as its advanced start (mode 1 primal, 2 dual), 0 when it loaded.
  int (*write_simplex_basis)(vntenv *env, vntlp *lp, const char *filename);
  int (*load_restart_file)(vntenv *env, vntlp *lp, int mode);
  // Random permutation of the columns (installed by the general-constraint
  // layer): save takes the parts other records hold off the problem with
  // column j renamed newindex[j] into *saved (0, 1001, or -1 when the
  // problem holds parts that cannot be carried); load gives them to the
  // permuted problem and frees *saved (lp null: frees only).
  int (*permute_save_parts)(vntenv *env, vntlp *lp, const int32_t *newindex, void **saved);
  int (*permute_load_parts)(vntenv *env, vntlp *lp, void *saved);
};

prob_hooks &prob_hooks_get();

// Frees external record `id` of lp (through its hook) and nulls the pointer;
// a record held by a change in progress stays.
void prob_ext_free(vntenv *env, vntlp *lp, prob_ext_id id);
// Address of the pointer field of external record `id`.
void **prob_ext_slot(vntlp *lp, prob_ext_id id);
// Ends a change of lp for its kept presolved model (keep_close when lp is
// valid and holds a record); returns st.
int prob_keep_close(vntenv *env, vntlp *lp, int st);
// Applies a mark hook when it is installed.
inline void prob_ext_mark(prob_mark_fn fn, vntenv *env, vntlp *lp, int arg) {
  if (fn) fn(env, lp, arg);
}
