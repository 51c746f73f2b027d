// Set-up of the Markowitz factorization kernel: counting the basis list,
// sizing the shared row and L file, the row file, the singleton passes,
// the column file and the count buckets of the nucleus; and the single
// elimination step of the nucleus with the file compactions.
#pragma once
#include "factor/lu_bucket.h"
#include "factor/lu_record.h"

// State the kernel holds for its phases. Arrays the kernel allocates itself
// live in `own` (one block) and are released by lu_kernel_release.
template <class V, class P> struct lu_kernel {
  lufactor<V, P> *f = nullptr;
  const lu_lpview *lp = nullptr;
  const int *list = nullptr;  // basis header: matrix column, or ncols + slack number
  int count = 0;
  int n = 0;               // max(m, count)
  int *rdone = nullptr;    // per row: pivoted
  int *pdone = nullptr;    // per list position: pivoted
  int *pcount = nullptr;   // per list position: active entries
  int *work1 = nullptr;    // singleton list
  int *work2 = nullptr;    // work list of the elimination step
  int *colmark = nullptr;  // column marks of the nucleus
  int npiv = 0;
  int64_t active = 0;  // nonzeros not yet eliminated
  int64_t h = 0;       // counted nonzeros of the basis
  P rowend = 0;        // first free slot of the row file
  P lowmark = 0;       // next free slot of the L file
  // Column file of the nucleus.
  int *colfile = nullptr;
  P *colstart = nullptr;
  P colend = 0;
  P colcap = 0;
  // Buckets.
  bucketnode *rnode = nullptr, *cnode = nullptr;
  int *rhead = nullptr, *chead = nullptr;
  void *own = nullptr;
  void *bucketmem = nullptr;
  detclock *clock = nullptr;
};

// Steps of the kernel up to the end of the singleton passes: singleton-order
// rule, discard, counting, shared-file sizing, row file, both passes in the
// record's order. count <= m. Returns 0 or 1001.
template <class V, class P>
int lu_kernel_setup(lu_kernel<V, P> *k, lu_lpview *lp, const int *list, int count, double tol, detclock *clock);
// Column file, bucket lists and largest-entry-first rows for the nucleus.
template <class V, class P> int lu_kernel_nucleus_setup(lu_kernel<V, P> *k);
// Frees what the kernel allocated (the record's arrays stay).
template <class V, class P> void lu_kernel_release(lu_kernel<V, P> *k);

// Row file of the whole list; clears both flag arrays.
template <class V, class P>
void lu_build_row_file(lufactor<V, P> *f, const lu_lpview *lp, const int *list, int count, P *rowend, int *pdone,
                       int *rdone, detclock *clock);
template <class V, class P> void lu_column_singletons(lu_kernel<V, P> *k, double tol);
template <class V, class P> void lu_row_singletons(lu_kernel<V, P> *k, double tol);
// Guarded row pass: tests the room for every L column; 0 or 1001.
template <class V, class P> int lu_row_singletons_guarded(lu_kernel<V, P> *k, double tol, double *growth);
template <class V, class P>
void lu_compact_active_rows(lufactor<V, P> *f, const int *rdone, const int *pdone, detclock *clock);
template <class V, class P>
void lu_grow_rowfile(P *cap, P *lowmark, int laststep, int **rowfile_index, V **rowfile_value, int **l_index,
                     V **l_value, P *lcol_start, P shortfall, double *growth, detclock *clock);

// Compacts the row file (headers and entries move down, rows keep order).
template <class V, class P>
void lu_compress_row_file(P *row_start, const int *row_count, int *rowfile_index, P *rowend, V *rowfile_value,
                          detclock *clock);
template <class P>
void lu_compress_col_file(P *colstart, const int *colcount, int *colfile, P *colend, detclock *clock);

// Arguments of one elimination step that the nucleus keeps between steps.
template <class V, class P> struct lu_pivot_row {
  int length;  // entries of the U row
  P start;
  P end;
};
// Updates every other row of pivot column c0 after the pivot row r0 has
// been turned into a U row. Returns 0, 1001 or 9009.
template <class V, class P>
int lu_eliminate_pivot(lu_kernel<V, P> *k, int r0, int c0, V invpiv, int F, V *dense_row, lu_pivot_row<V, P> *prow,
                       int64_t *net_fill, double *colfile_growth, double *rowfile_growth);
