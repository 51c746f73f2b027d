// User cuts and lazy constraints: the two sets of extra rows a problem can
// carry beside its ordinary rows, their appends, queries and release.
//
// User cuts only tighten the LP relaxation; lazy constraints belong to the
// model but stay out of the relaxation until a candidate violates them. Both
// live in the problem's LP data (lpdata::usercuts, lpdata::lazycons) as one
// record type, null until the first row is added and again after a free.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct nameset;
struct detclock;
struct prob_stats;

struct usercutset {
  int32_t count;   // number of rows
  double *rhs;     // count
  char *sense;     // count: 'L', 'G' or 'E'
  int64_t *begin;  // count + 1: row i holds begin[i] .. begin[i+1]-1
  int32_t *index;  // begin[count] column indices
  double *value;   // begin[count] coefficients
  nameset *names;  // null while the set is nameless
};

// Default-name letters of the two sets.
constexpr int MIPEXT_USERCUT_LETTER = 'u';
constexpr int MIPEXT_LAZY_LETTER = 'l';
// The cut type that the queries of the sets report.
constexpr int MIPEXT_CUTTYPE_USER = 14;

// An empty set in *sp (0 or 1001); mipext_cutset_free frees the arrays, the
// names and the record and nulls *sp.
int mipext_cutset_create(usercutset **sp);
void mipext_cutset_free(usercutset **sp);

// Appends rcnt rows (begins rmatbeg[0..rcnt-1] into rmatind/rmatval up to
// nzcnt) to the set *sp, creating it when absent. Nothing happens when rcnt
// is 0. Sense letters, begins and column indices are always checked (1215
// with the row for a letter other than 'L', 'G', 'E'; 1226, 1200, 1201);
// with the data check on, also values (1225, 1233), duplicates (1222) and
// names (1224). A batch whose rows have no coefficients is stored. Names:
// with a name set the new rows take the given names (defaults for a null
// array or entry); a nameless set that receives names gets defaults "u1",
// "u2", ... (letter) for its earlier rows. A failure leaves the rows already
// in the set untouched. Statuses already printed come back negated.
int mipext_cutset_append(vntenv *env, vntlp *lp, usercutset **sp, int32_t rcnt, int64_t nzcnt, const double *rhs,
                         const char *sense, const int64_t *rmatbeg, const int32_t *rmatind, const double *rmatval,
                         const char *const *names, int letter);

// Handle and problem checks (1009 for a missing problem), then the append.
// Lazy constraints raise CHANGE_ROWS_ADDED first, also when nothing is added;
// user cuts raise none.
int mipext_add_user_cuts(vntenv *env, vntlp *lp, int32_t rcnt, int64_t nzcnt, const double *rhs, const char *sense,
                         const int64_t *rmatbeg, const int32_t *rmatind, const double *rmatval,
                         const char *const *names);
int mipext_add_lazy_constraints(vntenv *env, vntlp *lp, int32_t rcnt, int64_t nzcnt, const double *rhs,
                                const char *sense, const int64_t *rmatbeg, const int32_t *rmatind,
                                const double *rmatval, const char *const *names);

// Counts (0 without a set) and whether the set carries names.
int32_t mipext_count_user_cuts(const vntlp *lp);
int32_t mipext_count_lazy(const vntlp *lp);
bool mipext_usercut_has_names(const vntlp *lp);
bool mipext_lazy_has_names(const vntlp *lp);

// The set's own arrays (borrowed: valid until the set changes). Handle check
// and 1009; without a set *count is 0 and nothing else is written. Every
// output after count may be null.
int mipext_get_usercut_arrays(vntenv *env, vntlp *lp, int32_t *count, int64_t *nzcnt, double **rhs, char **sense,
                              int64_t **begin, int32_t **index, double **value);
int mipext_get_lazy_arrays(vntenv *env, vntlp *lp, int32_t *count, int64_t *nzcnt, double **rhs, char **sense,
                           int64_t **begin, int32_t **index, double **value);

// Row i of a set at x: activity minus rhs (3 ticks per nonzero + 1).
double mipext_cut_row_violation(const usercutset *s, const double *x, int32_t i, detclock *clock);
inline char mipext_cutset_sense(const usercutset *s, int32_t i) { return s->sense[i]; }
// Smallest and largest nonzero magnitude with their row and column (start
// values 1e75 and 0, positions -1; entries exactly 0 are skipped). Every
// output may be null; s may be null.
void mipext_cutset_coef_extremes(const usercutset *s, detclock *clock, double *minval, int32_t *minrow, int32_t *mincol,
                                 double *maxval, int32_t *maxrow, int32_t *maxcol);

// A copy of a set (null copies to null): 0 or 1001.
int mipext_cutset_copy(vntenv *env, const usercutset *src, usercutset **out);

// Prints the message of `code` filled with a position on the error channel
// and returns the negated code (the code itself without a usable
// environment).
int mipext_report_at(vntenv *env, int code, int64_t pos);

// What the problem reaches of the two sets (its hooks): frees the user
// cuts, frees the lazy constraints, copies both sets of src into a clone
// dst (its own replaced; 0 or 1001), and fills their counts and extremes
// in the problem statistics.
void mipext_free_usercuts(vntenv *env, vntlp *lp);
void mipext_free_lazycons(vntenv *env, vntlp *lp);
int mipext_copy_cut_sets(vntenv *env, vntlp *dst, const vntlp *src);
void mipext_cut_stats(const vntlp *lp, prob_stats *s, detclock *clock);
