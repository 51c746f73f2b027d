// Matrix sources of the indefinite solver. K (order N = n + m: the n columns
// of the problem, range columns included, then its m rows) is read either in
// place from the problem (implicit form: A, the quadratic objective on the
// structural columns and the barrier diagonal) or from `origspmat`, a copy
// of K scattered into the dense blocks of the supernode partition.
//   k_jj = diag_j - sigma q_jj (columns), k_(n+i)(n+i) = diag_(n+i) (rows),
//   k_(n+i)j = a_ij, k_ij = -sigma q_ij for structural i != j,
// with sigma the objective sense; Q enters only with the Q flag set.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct detclock;
struct indefsolver;

struct origspmat {
  int32_t N;
  int32_t nsuper;
  int32_t qflag;
  int32_t *col2snode;  // [N] by solver position
  int32_t *widths;     // [nsuper]
  int32_t *nrows;      // [nsuper]
  int32_t **rows;      // [nsuper] off-diagonal rows (solver positions, ascending)
  int32_t **cols;      // [nsuper] own positions (consecutive)
  double **blocks;     // [nsuper] nrows x width, column-major, lower part
  int32_t *ipool;      // supernode s: its column list, then its row list
  double *vpool;       // the blocks one after the other
  void *base;          // the one allocation holding the arrays above
};

// An explicit symmetric matrix (borrowed by the source; nothing in the
// library builds one): the lower triangle by columns with the diagonal entry
// first in each column, the strict upper triangle by columns (used only to
// scatter whole columns), and the maps between solver positions and its
// indices.
struct indefexplicit {
  int32_t dim;
  int64_t nnz;
  const int64_t *lbeg;  // [dim + 1]
  const int32_t *lind;
  const double *lval;
  const int64_t *ubeg;  // [dim + 1]
  const int32_t *uind;
  const double *uval;
  const int32_t *pos2idx;  // solver position -> explicit index
  const int32_t *idx2pos;  // explicit index -> solver position
};

// The forms are used in the order: problem (implicit), explicit matrix,
// scattered copy.
struct indefdata {
  origspmat *orig;            // owned, null until built
  const vntlp *problem;       // borrowed; set: implicit form
  const int32_t *perm;        // borrowed: solver position -> problem index
  double *diag;               // [N] barrier diagonal, problem order (owned)
  const indefexplicit *expl;  // borrowed, optional
  // Row-wise copy of A (implicit form only), columns ascending per row.
  int64_t *rowbeg;  // [m + 1]
  int32_t *rowind;
  double *rowval;
};

// A source with all fields null and a diagonal of N doubles (none when N < 0).
int indef_data_create(indefdata **handle, int32_t N);
// Frees the origspmat, the diagonal, the row copy and the record.
void indef_data_free(indefdata **handle);

// The dimensions of the implicit form: n (columns with range columns), ns
// (structural columns) and m (rows) of the problem.
void indef_data_dims(const indefdata *data, int32_t *n, int32_t *ns, int32_t *m);

int indef_build_row_copy(indefdata *data, detclock *clock);
int indef_build_origspmat(indefsolver *solver, detclock *clock);

// Adds column j (problem index, or explicit index in the explicit form) of K
// into col: map gives, per such index, the position in col or -1 for a row
// that is not present.
void indef_scatter_column(const indefdata *data, double *col, int32_t j, const int32_t *map, int32_t qflag,
                          detclock *clock);
// K(p, q) for solver positions p, q.
double indef_get_entry(const indefdata *data, int32_t p, int32_t q, int32_t qflag, detclock *clock);

// Norm of K and the permuted diagonal by the norm state of the solver:
// 2 nothing to do; 0 the off-diagonal row sums first (state 1); a stale
// permuted diagonal is rebuilt; then norm and state 2. 0 or 1001.
int indef_compute_norm(indefsolver *solver, detclock *clock);

// y := K x in solver order, in double precision, and with the products
// rounded to double and summed in an extended-precision accumulator.
int indef_multiply(vntenv *env, indefsolver *solver, const double *x, double *y, detclock *clock);
int indef_multiply_extended(vntenv *env, indefsolver *solver, const double *x, double *y, detclock *clock);
// r := b - K x with the products rounded to double, summed and subtracted
// in the extended-precision accumulator, rounded to double at the end. 0 or 1001.
int indef_residual_extended(vntenv *env, indefsolver *solver, const double *b, const double *x, double *r,
                            detclock *clock);
