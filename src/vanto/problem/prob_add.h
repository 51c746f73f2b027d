// Building and changing problems: additions (direct or through the pending
// addition cache), coefficient, objective, right-hand side, range, sense and
// bound changes, deletions, names, and the random permutation and
// perturbation of a problem.
//
// Conventions kept by every operation here:
// - a start slack is rhs - activity for 'E', 'L' and 'R' rows and
//   activity - rhs for 'G' rows (stored, scaled terms);
// - a start reduced cost is objsen * (c_j - sum_i pi_i a_ij);
// - a failure leaves the problem data unchanged (capacities may have grown).
#pragma once
#include <cstdint>

#include "problem/prob_lp.h"

struct vntenv;
struct detclock;

// Additions applied to the stored data in one pass. Coefficients are
// triplets whose indices refer to the problem after the addition. Any array
// may be null (defaults: objective 0, bounds [0, 1e20] or [0, 1] for 'B',
// type 'C', rhs 0, sense 'E', range 0, default names).
struct prob_additions {
  int32_t ncols = 0;
  const double *obj = nullptr;
  const double *lb = nullptr;
  const double *ub = nullptr;
  const char *ctype = nullptr;
  const char *const *colname = nullptr;
  int32_t nrows = 0;
  const double *rhs = nullptr;
  const char *sense = nullptr;
  const double *rngval = nullptr;
  const char *const *rowname = nullptr;
  int64_t nnz = 0;
  const int32_t *row = nullptr;
  const int32_t *col = nullptr;
  const double *val = nullptr;
};

// Applies the additions to the stored data (direct: not a merge of the
// cache; both take CHANGE_COLS_MERGED for columns). 0, 1001, 1012, 1209 or the
// status of the capacity growth; nothing changes on failure.
int prob_apply_additions(vntenv *env, vntlp *lp, const prob_additions &a, int direct);
// The solution record after n columns were inserted at index `first` of a
// problem whose positions first .. oldend-1 (range columns, slacks and
// artificial columns) were held before: their statuses, reduced costs and
// basis-head references move up by n, superbasic members with them, and the
// new columns are nonbasic at a finite bound (free without one).
void prob_addcols_update_soln(vntlp *lp, int32_t first, int32_t oldend, int32_t n);
// True when the additions fit the capacities without growth.
bool prob_additions_fit(const vntlp *lp, const prob_additions &a);

// Counts including pending additions.
int32_t prob_num_rows(const vntlp *lp);
int32_t prob_num_cols(const vntlp *lp);
// Data-check parameter on.
bool prob_datacheck_on(const vntenv *env);
// Marks the solution pool stale at level 1..3.
void prob_pool_stale(vntenv *env, vntlp *lp, int level);

// Cores (status not reported; failures that a check printed come back
// negated). Names are UTF-8.
int prob_newrows(vntenv *env, vntlp *lp, int rcnt, const double *rhs, const char *sense, const double *rngval,
                 const char *const *rownames);
int prob_newcols(vntenv *env, vntlp *lp, int ccnt, const double *obj, const double *lb, const double *ub,
                 const char *ctype, const char *const *colnames);
int prob_addrows(vntenv *env, vntlp *lp, int ccnt, int rcnt, int64_t nzcnt, const double *rhs, const char *sense,
                 const int64_t *rmatbeg, const int32_t *rmatind, const double *rmatval, const char *const *colnames,
                 const char *const *rownames);
int prob_addcols(vntenv *env, vntlp *lp, int ccnt, int64_t nzcnt, const double *obj, const int64_t *cmatbeg,
                 const int32_t *cmatind, const double *cmatval, const double *lb, const double *ub,
                 const char *const *colnames);

int prob_chgcoef(vntenv *env, vntlp *lp, int i, int j, double v);
int prob_chgcoeflist(vntenv *env, vntlp *lp, int64_t cnt, const int32_t *rows, const int32_t *cols, const double *vals);
int prob_chgobj(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const double *vals);
int prob_chgrhs(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const double *vals);
int prob_chgrngval(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const double *vals);
int prob_chgsense(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const char *sense);
int prob_chgobjsen(vntenv *env, vntlp *lp, int sense);
int prob_chgbds(vntenv *env, vntlp *lp, int64_t cnt, const int32_t *ind, const char *lu, const double *bd);

// Deletion cores (arguments already checked). delstat is rewritten to the
// new indices (-1 for deleted).
int prob_delrows(vntenv *env, vntlp *lp, int begin, int end);
int prob_delcols(vntenv *env, vntlp *lp, int begin, int end);
int prob_delsetrows(vntenv *env, vntlp *lp, int32_t *delstat);
int prob_delsetcols(vntenv *env, vntlp *lp, int32_t *delstat);

// Basis-head lists: column j coded j, row i coded -i-1.
void prob_head_drop_rows(int32_t *code, double *val, int32_t *count, int first, int last, detclock *clock);
void prob_head_drop_cols(int32_t *code, double *val, int32_t *count, int first, int last, detclock *clock);
void prob_seq_drop_range(double *val, int32_t *count, int first, int last, detclock *clock);
void prob_seq_drop_range_clipped(double *val, int32_t *count, int first, int last, detclock *clock);

// Names (UTF-8).
int prob_chgrownames(vntenv *env, vntlp *lp, int64_t cnt, const int32_t *ind, const char *const *names);
int prob_chgcolnames(vntenv *env, vntlp *lp, int64_t cnt, const int32_t *ind, const char *const *names);
int prob_delrownames(vntenv *env, vntlp *lp);
int prob_delcolnames(vntenv *env, vntlp *lp);
int prob_set_name(vntenv *env, vntlp *lp, const char *name);
int prob_set_probname(vntenv *env, vntlp *lp, const char *name);
// Replaces the whole name array of rows (letter 'c') or columns ('x') of the
// stored data by a packed copy of `count` names in which position k holds
// get(ctx, k, buf) (buf: 24 bytes of scratch for a made name). 0 or 1001;
// nothing changes on failure.
typedef const char *(*prob_name_fn)(void *ctx, int32_t k, char *buf);
int prob_names_rebuild(vntlp *lp, int letter, int32_t count, prob_name_fn get, void *ctx);
// The two halves of prob_names_rebuild, for callers that must make every
// allocation before their first change.
struct prob_namebuild {
  char **ptr;
  char *store;
  int64_t bytes;
};
int prob_names_build(const lpdata *d, int letter, int32_t count, prob_name_fn get, void *ctx, prob_namebuild *nb);
void prob_names_install(lpdata *d, int letter, prob_namebuild *nb);
void prob_names_discard(prob_namebuild *nb);
// Default name letter + num into buf (24 bytes).
void prob_default_name(char *buf, int letter, int64_t num);
// Running number after which the default names of `add` new items of a data
// with n items continue: n when it has no names (they become letter1 ..
// letter n), else its running number, else the largest default-looking
// number among its names. 0 or 1209.
int prob_default_base(vntenv *env, const lpdata *d, int letter, int32_t n, int32_t add, int64_t *base);

// Random permutation and perturbation.
int prob_random_permute(vntenv *env, vntlp *lp);
void prob_random_perturb(vntenv *env, vntlp *lp);
