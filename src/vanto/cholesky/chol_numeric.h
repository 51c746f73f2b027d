// The numeric side of the sparse factor: the engine that the numeric
// factorizations and the solves reuse, the column sources that generate the
// matrix, the panel steps, the left-looking supernodal factorization on one
// or many threads, and the forward and backward solves.
//
// The matrix is never stored: each column is generated on demand by the
// request's column source (the normal equations A·Θ·A' through
// chol_adat_column, or a source of a higher layer such as Q), so this layer
// never depends on its callers' records.
#pragma once
#include <cstdint>

#include "base/mt/mt.h"

struct vntenv;
struct detclock;
struct cholfactor;
struct cholview;
struct cholengine;

// Adds column j of the matrix (the entries on and below the diagonal, in
// factor order) into dense; must be safe to call from several threads at
// once on different columns.
typedef void (*chol_column_fn)(const void *source, int32_t j, double *dense, detclock *clock);

// One numeric factorization: the factor and where its matrix comes from.
struct cholrequest {
  cholfactor *factor;
  chol_column_fn column;
  const void *source;
  // 1 for Q and cone matrices: the regularised pivot step (unless hidden
  // parameter 3024 is 1) with the pivot shift of CHOL_PIVOT_SHIFT.
  int32_t regularized;
  // First row of a bordered block of dense columns (they sit at the end of
  // the order); dim when there is none. A tiny pivot in a panel that
  // reaches the block is raised rather than zeroed.
  int32_t blockfirst;
};

// The normal-equations matrix of a barrier iteration in factor order: R
// constraint rows and k rows of a bordered dense-column block. Column c of
// A (ncols columns, rows ascending) is matind/matval[matbeg[c] ..
// matend[c]); the row-wise copy lists for row i the columns rowcol and the
// positions rowpos of its entries in the column-wise arrays.
struct cholnormal {
  int32_t R;
  int32_t k;
  int32_t ncols;
  const int64_t *matbeg;
  const int64_t *matend;
  const int32_t *matind;
  const double *matval;
  const int32_t *colallones;  // may be null; 1 for a column of coefficients 1.0
  const int64_t *rowbeg;
  const int32_t *rowcol;
  const int64_t *rowpos;
  const double *theta;      // ncols + R: columns, then the slack part per row
  const int32_t *mark;      // may be null; nonzero for a dense column
  const int64_t *blockbeg;  // R + k + 1 (block rows of the constraint rows)
  const int32_t *blockind;  // dense ordinal of a block entry
  const double *blockval;
  const int32_t *denselist;  // the k dense columns, block row R + t is list[t]
};
void chol_adat_column(const void *source, int32_t j, double *dense, detclock *clock);
// Operations to form A·Θ·A' from the sparse columns: Σ cnt·(cnt + 1).
double chol_adat_ops(const cholview *view, const int32_t *mark, detclock *clock);
// Adds each row's share 2·(cnt − k) (the k-th entry of a column) to work.
void chol_adat_rowops(const cholview *view, double *work, const int32_t *mark, detclock *clock);

// ---- the engine ----

// Per thread: its slices of the factor's work arrays and its own clock.
struct cholblock {
  cholengine *engine;
  int32_t tid;
  int32_t abortcode;
  int32_t *scattermap;  // n
  int32_t *iwork;       // n + 1
  double *dwork;        // dworklen
  double *blockbuf;     // CHOL_BLOCKBUF doubles
  detclock *clock;
};

struct cholrun;  // the state of one factorization or solve on the team

struct cholengine {
  vntenv *env;
  cholfactor *factor;
  cholrequest *request;
  int32_t kflags;  // bit 0 paired 28-wide kernel, bit 1 BLAS for large blocks
  int32_t nthreads;
  int32_t dim;
  int32_t panelwidth;
  int32_t ntasks;
  int64_t maxpanel;
  int64_t lnnz;
  double opcount;
  double formops;
  double lasttime;
  double *blockbuf;  // nthreads · CHOL_BLOCKBUF
  cholblock *blocks;
  mtjob *jobs;
  void *mutex;  // the engine's one mutex (std::mutex)
  cholrun *run;
  struct cholooc *oocstore;  // the factor's out-of-core store, null in memory
};

constexpr int32_t CHOL_BLOCKBUF = 6272;  // 28 × 224
constexpr int CHOL_KF_PAIR = 1;
constexpr int CHOL_KF_BLAS = 2;

// Sets up the engine of a factor whose structure the symbolic step fixed
// (fresh), or resizes its per-thread blocks when only the thread count
// changed. view (null for Q and cone factors) and mark feed the estimate of
// forming the matrix. nthreads is capped by the factor's own. 0, 1001, 1234
// or 1810; on failure the engine is freed.
int chol_setup_engine(vntenv *env, const cholview *view, cholfactor *factor, const int32_t *mark, int nthreads);
void chol_free_engine(cholengine **ep, detclock *clock);
// The kernel flags for a value of CHOL_KERNELS.
int chol_kernel_flags(int chol_kernels);

// ---- the numeric factorization ----

// Factors the request's matrix: P·M·P' = L·D·L'. Sets pivratio, minpivot,
// nnegpiv and nzeropiv. 0, 1001, or the abort status (13, 11, 25, 9034) or
// the thread package's status. Runs on the factor's thread team when the
// engine has more than one thread (called then from inside a team run of
// at least that many members).
int bar_factor_numeric(cholrequest *request, detclock *clock);
int chol_factor_request(cholrequest *request, detclock *clock);
int chol_numeric_factor(cholengine *engine, detclock *clock);

// Column j of the factor: count = rows from j on, rows their indices, the
// first value the pivot d_j, the others L's entries.
void chol_get_factor_column(const cholengine *engine, int32_t j, int32_t *count, int32_t *rows, double *values,
                            detclock *clock);

// ---- panel steps ----

void chol_build_panel(const cholrequest *request, int32_t f, int32_t m, int32_t w, const int32_t *rows, double *diagref,
                      double *diagslice, double *T, double *dense, detclock *clock);
void chol_update_panel(int32_t ms, int32_t ws, const int32_t *rows_s, const double *S, int32_t wt, double *T,
                       const double *ds, int32_t p, int32_t q, const int32_t *scattermap, int32_t *iwork, double *dwork,
                       double *blockbuf, int kflags, detclock *clock);

// Adds an update block (g columns, R rows: the first g of `rows` are its
// columns, laid out like a panel) into the target panel of width wt at T,
// rows and columns placed through scattermap.
void chol_add_packed_update(int32_t g, int32_t R, const int32_t *rows, const double *B, int32_t wt, double *T,
                            const int32_t *scattermap, detclock *clock);

// Pivot counters of one panel, merged into the factor afterwards.
struct cholpivstats {
  double minpivot;
  int32_t nneg;
  int32_t nzero;
};
// The pivot rules for a computed pivot c of a column with assembled
// diagonal ajj; raise is set when the panel reaches a dense-column block.
double chol_pivot_rule(double c, double ajj, bool raise, cholpivstats *st);
void chol_factor_panel(int32_t m, int32_t w, double *T, double *d, double *dinv, double *work, bool raise, double shift,
                       int kflags, cholpivstats *st, detclock *clock);
void chol_factor_panel_reg(int32_t m, int32_t w, double *T, double *d, double *dinv, double *work, bool raise,
                           double shift, int kflags, cholpivstats *st, detclock *clock);

// ---- dense kernels ----

// The 28-wide kernels an update ran (chol_update_rect and chol_gemm28
// return them; 0 for the other roads): they show which kernel a shape
// reached.
constexpr int CHOL_USED_PAIR = 1;
constexpr int CHOL_USED_SCALAR = 2;
int chol_update_rect(int32_t n, int32_t c, int32_t k, const double *S, const double *W, double *T, int32_t a, int32_t w,
                     const int32_t *rowoff, const int32_t *colpos, double *scratch, double *blockbuf, int kflags,
                     detclock *clock);
void chol_solve_rect(int32_t n, int32_t w, double *X, const double *P, const double *dinv, double *scratch, int kflags,
                     detclock *clock);
int chol_gemm28(int32_t n, int32_t c, int32_t k, const double *S, const double *W, double *T, int32_t a, int32_t w,
                const int32_t *rowoff, const int32_t *colpos, double *scratch, double *blockbuf, bool pairok);
void chol_kernel28(int32_t b, int32_t c, int32_t kb, const double *A, const double *B, double *C, int32_t sa,
                   int32_t sb, int32_t sc);
void chol_kernel28_pair(int32_t b, int32_t c, int32_t kb, const double *A, const double *B, double *C, int32_t sa,
                        int32_t sb, int32_t sc);
void chol_kernel28_tri(int32_t c, int32_t k, const double *S, const double *W, double *P, int32_t a, const int32_t *pos,
                       double *scratch, double *blockbuf, bool pairok, detclock *clock);
void chol_update_diag_block(int32_t c, int32_t k, const double *S, const double *W, int32_t a, double *T,
                            const int32_t *pos, double *scratch, double *blockbuf, int kflags, detclock *clock);
int chol_kernels_available();

// ---- solves (vectors in factor order, overwritten) ----

int chol_forward_solve(cholfactor *factor, double *x, detclock *clock);
int chol_forward_solve2(cholfactor *factor, double *x, double *x2, detclock *clock);
int chol_backward_solve(cholfactor *factor, double *x, detclock *clock);
int chol_backward_solve2(cholfactor *factor, double *x, double *x2, detclock *clock);
