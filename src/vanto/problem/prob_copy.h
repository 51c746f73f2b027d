// Copying a whole problem into an existing problem object, and the storage
// growth rules of the problem data.
#pragma once
#include <cstdint>

#include "problem/prob_lp.h"

struct vntenv;
struct detclock;

// Capacity rule of a copy: spare room by the ROW_GROWTH-1048
// (automatic when negative), or exactly what is needed (clones).
enum prob_copy_mode { PROB_COPY_SPARE = 0, PROB_COPY_EXACT = 1 };

// Blocks of the caller (allocated through the memory layer) that a copy
// keeps instead of copying them: each one given is grown to the problem's
// capacity, and the caller's pointer is set to null once the problem holds
// it; after a failure the blocks are still the caller's, maybe moved, with
// their contents. Names are taken with their store only when they lie
// packed in order in it (as rw_pack_names makes them), else copied.
struct prob_handover {
  double **obj = nullptr, **rhs = nullptr, **lb = nullptr, **ub = nullptr, **rngval = nullptr, **matval = nullptr;
  char **sense = nullptr;
  int64_t **matbeg = nullptr;
  int32_t **matcnt = nullptr, **matind = nullptr;
  char ***colname = nullptr, **colstore = nullptr, ***rowname = nullptr, **rowstore = nullptr;
};

// Replaces all linear data of lp. Names are UTF-8. Prints nothing itself; a
// status that a check has printed comes back negated. A failure changes
// nothing of the problem: every allocation is made before the first change.
// With give, the arrays given are those of the handover.
int prob_copy_core(vntenv *env, vntlp *lp, int numcols, int numrows, int objsense, const double *obj, const double *rhs,
                   const char *sense, const int64_t *matbeg, const int32_t *matcnt, const int32_t *matind,
                   const double *matval, const double *lb, const double *ub, const double *rngval,
                   const char *const *colname, const char *const *rowname, int mode,
                   const prob_handover *give = nullptr);
int prob_copy_problem(vntenv *env, vntlp *lp, int numcols, int numrows, int objsense, const double *obj,
                      const double *rhs, const char *sense, const int64_t *matbeg, const int32_t *matcnt,
                      const int32_t *matind, const double *matval, const double *lb, const double *ub,
                      const double *rngval, const char *const *colname, const char *const *rowname);
// The copy of prob_copy_problem from the caller's blocks, taken over where
// they can be (a reader's model): the same problem as the copy.
int prob_take_problem(vntenv *env, vntlp *lp, int numcols, int numrows, int objsense, const prob_handover &h);
// The API work with a 64-bit matbeg and names in the API encoding: converts
// the names, copies, reports a failure once, releases the allocator cache.
int prob_copylpwnames_wide(vntenv *env, vntlp *lp, int numcols, int numrows, int objsense, const double *obj,
                           const double *rhs, const char *sense, const int64_t *matbeg, const int32_t *matcnt,
                           const int32_t *matind, const double *matval, const double *lb, const double *ub,
                           const double *rngval, const char *const *colname, const char *const *rowname);
int prob_copylp_wide(vntenv *env, vntlp *lp, int numcols, int numrows, int objsense, const double *obj,
                     const double *rhs, const char *sense, const int64_t *matbeg, const int32_t *matcnt,
                     const int32_t *matind, const double *matval, const double *lb, const double *ub,
                     const double *rngval);

// Growth rules. n is the count needed; geometric adds the 1.2 n term; spare
// is the hidden parameter's value (negative: automatic rule).
int32_t rw_grow_count(int64_t n, int geometric, int64_t spare);
int64_t rw_grow_nonzeros(int64_t n, int geometric, int64_t spare);
int64_t rw_grow_namebytes(int64_t n, int geometric, int64_t spare);
// Sizes the problem for totals of columns, rows and nonzeros and name-store
// bytes: 0, 1810 or the status of prob_grow_capacity.
int rw_expand_row_storage(vntenv *env, vntlp *lp, int64_t cols, int64_t rows, int64_t nz, int64_t colnamebytes,
                          int64_t rownamebytes, int geometric);
// Closes the gaps between the columns 0..ncolsext-1.
void rw_compact_columns(lpdata *d, detclock *clock);
// Looks for row `row` among the entries of column `col`; *pos is the match or
// the column's end.
void rw_find_row_in_column(const lpdata *d, int32_t row, int32_t col, int *found, int64_t *pos, detclock *clock);
