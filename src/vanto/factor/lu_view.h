// What the basis factorization reads of a problem: the column-wise matrix,
// the slack list, the size hints and growth factors kept with the problem
// data, and the problem's factor slot. The problem object fills this view.
#pragma once
#include <cstdint>

struct lufactor_base;

struct lu_lpview {
  int m = 0;                           // rows
  int ncols = 0;                       // stored matrix columns (range columns included)
  const int64_t *beg = nullptr;        // per column: first entry
  const int32_t *cnt = nullptr;        // per column: entry count
  const int32_t *ind = nullptr;        // row index per entry
  const double *val = nullptr;         // value per entry
  const int32_t *slack_row = nullptr;  // per slack number: its row
  const double *slack_coef = nullptr;  // per slack number: +1 or -1
  int64_t eta_entry_hint = 1;          // entries to allocate in the eta file
  int64_t ufile_hint = 1;              // extra room of the U column file
  double rowfile_growth = 3.0;         // sizes the shared row and L file
  double colfile_growth = 3.0;         // sizes the column file of the nucleus
  lufactor_base *factor = nullptr;     // the factor slot
};

// Points the view at a matrix of m rows and ncols stored columns given by
// column arrays, and at slack tables. The size hints and the factor slot
// are left as they are.
void lu_view_set_arrays(lu_lpview *view, int m, int ncols, const int64_t *beg, const int32_t *cnt, const int32_t *ind,
                        const double *val, const int32_t *slack_row, const double *slack_coef);

struct vntlp;
// Points the view's matrix (structural and range columns) and slack tables
// at the stored data of the problem (merged beforehand) and returns the
// number of slacks. The size hints and the factor slot are left as they are.
int lu_view_set_matrix(const vntlp *lp, lu_lpview *view);
// The same with the slack tables copied into xrow and xcoef (room for the
// slacks and for the artificial columns a repair of the basis may add
// after them), which the view then names.
int lu_view_set_matrix_own_slacks(const vntlp *lp, lu_lpview *view, int32_t *xrow, double *xcoef);
