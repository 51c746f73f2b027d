// The barrier work record kept beside a problem: the barrier's read-only view
// of the (scaled) problem data with the counts it needs again and again, the
// row-wise copy of the matrix, the point and iterate records, the dense-column
// record and the per-thread blocks of the vector work.
//
// A problem holds at most one record (lp->bar); the record's `lp` points back.
// Every change of the problem data frees it through the invalidation hub
// (bar_free_problem_record, installed as the problem's free hook of the
// barrier slot), so the borrowed arrays of the view are valid while it lives.
// Every owned array is null or allocated, so freeing a part-built record is
// safe. All counting loops charge the elements they touch to a tick clock.
#pragma once
#include <cstdint>

#include "base/mt/mt.h"

struct vntenv;
struct vntlp;
struct detclock;
struct cholfactor;  // the sparse factor of the normal equations (null until made)
struct cholview;
struct barnormal;  // the normal-equations engine's copy of the matrix (bar_engine.h)

constexpr double BAR_INF = 1e20;   // a bound at or beyond this is absent
constexpr double BAR_NONE = 1e75;  // a measure that has no value yet
constexpr int32_t BAR_NOTHREADS = 2100000000;
// An iteration loop's end on numerical trouble (refinement that could not
// bring the residuals down, an objective beyond any range): the run reports
// its best iterate as non-optimal.
constexpr int BAR_NUMERICAL_TROUBLE = 42;

// The constraint matrix stored by rows; entries of a row in ascending column
// order.
struct barrowcopy {
  int64_t *rowbeg;      // nrows + 1 starts; the last equals nnz
  int32_t *rowcol;      // column of each entry
  int64_t *rowpos;      // position of the entry in the column-major arrays
  double *rowval;       // coefficient of each entry (may be null)
  int32_t *rowallones;  // 1 when every coefficient of the row is exactly 1.0
};

struct barview {
  int32_t nrows;
  int32_t objsen;  // 1 minimize, -1 maximize
  double objoffset;
  // Borrowed from the problem's data.
  const double *obj;
  const double *rhs;
  const char *sense;
  const int64_t *matbeg;
  const int32_t *matcnt;
  const int32_t *matind;
  const double *matval;
  const double *lb;
  const double *ub;
  const double *qdiag;  // diagonal of a diagonal Q; null for an LP
  int32_t ncols;        // structural columns
  int32_t ncolsall;     // with the range columns: the barrier's column count
  const int64_t *matend;
  // Computed by bar_work_create and bar_work_refresh.
  int64_t nnz;
  int32_t *colallones;  // owned, ncolsall long
  int32_t boundflags;   // bit 0: some ub < 1e20; bit 1: some lb != 0
  int32_t hasdense;
  int32_t nineq;  // rows whose sense is not 'E'
  int32_t nslack;
  int32_t nlbnonzero;
  int32_t nlbfinite;
  int32_t nubfinite;
  int32_t nfree;
  int32_t *freecols;    // owned; only when nfree > 0 at creation
  int64_t npairs;       // complementary pairs, set by the main loop
  int32_t threads;      // only ever lowered
  barrowcopy *rowwise;  // owned; null until bar_rowcopy_create
  int32_t ncones;
  int64_t *conebeg;
  int32_t *conecols;
  int32_t viewkind;  // 0 LP or QP view, 2 cone barrier
};

// A set of primal-dual vectors with its measures. x, y, z hold nrows +
// ncolsall entries (columns first, then one slack entry per row); s and w,
// one per column, exist only when boundflags bit 0 is set.
struct barpoint {
  double *x;
  double *y;
  double *z;
  double *s;
  double *w;
  double xnormcols;
  double xnorm;
  double ynorm;
  double znorm;
  double complsum;  // total complementarity ("compl" is a C++ keyword)
  double pinf, pinfmax;
  double relpinf;
  double uinf, uinfmax;
  double dinf, dinfmax;
  double reldinf;
  int32_t progress;
  int32_t pstatus, dstatus;
  double pobj, dobj;
  double gap;
  int64_t itn;
  double tau, taunext, kappa;
  int32_t counter;
};

// A saved point with its merit.
struct barslot {
  barpoint *point;
  double merit;
};

struct bariterate {
  int32_t pfeasseen, dfeasseen;
  double growthbase;
  // Search direction: dx, dz (n + m), dy (m used), ds, dw (n).
  double *dx, *ds, *dy, *dz, *dw;
  double *corrlo;  // n + m
  double *corrup;  // n
  double nrmpinf, nrmdinf, nrmcompl, nrmgap;
  int64_t accepted;
  int64_t corrpairs;
  double keptalphap, keptalphad, keptquality;
  // Backup of the retained direction.
  double *bdx, *bdy, *bdz, *bcorrlo, *bcolrhs;
  double *bds, *bdw, *bcorrup;
  double bdtau, balphatau, bdkappa, balphakappa;
  barslot saveslot, bestslot;
  double *refdx, *refdy;
  double *presid;  // m
  double *dresid;  // n + m
  double *uresid;  // n
  double sigma;
  double minpinf, minpinfmax, mindinf, mindinfmax;
  double hist[4][20];  // compl, gap, pinf + uinf, dinf at slot k mod 20
  double *theta;       // n + m
  double *nerhs;       // m + dense count
  double *hsdrhs, *colrhs, *hsdaux, *hsdx, *hsdy;
  int32_t hsdmode;  // 0 standard, 1 or 2 homogeneous
  int32_t residscale;
  double dtau, dkappa, alphatau, alphakappa, dtauaff, dkappaaff;
  double pshift, dshift;  // primal and dual shifts of the start
  double pmag;            // largest |x| or |s| of the start, plus 1
  double ratio0;
  double ratiohist[10];
  double alphap, alphad;
  int32_t crossready;
  int32_t threads;
  int32_t counter;
  // Further vectors of the cone barrier (only with the cone flag).
  double *conen[8];
  double *conec;
  double *conek[4];
};

// Dense columns: kind 1 keeps them as a separate block of the factor, kind 2
// as outer-product updates.
struct densecols {
  int32_t kind;
  int32_t count;
  int32_t *list;  // ascending
  int32_t *mark;  // ncolsall long
  int32_t blockcount;
  int64_t *blockbeg;
  int32_t *blockind;
  double *blockval;
};

struct barwork;

// The cone data of a cone-program view (viewkind 2), for the normal
// equations M = A W² A' of the cone barrier. The sparse factor holds
// M₀ = Σ colcoef_j a_j a_j' over the columns that are not dense; each cone
// head h is listed as a dense column and adds two updates: its cone's
// stored vector v (weight +1) and its own column (weight -conecoef_h).
// A dense column that is a cone member other than the head is added with
// the cone's weight, any other dense column with its own colcoef.
struct barcone {
  int32_t *map;      // ncolsall: j for a column in no cone, -h-1 for a member of the cone headed by h
  double *colcoef;   // ncolsall: weight of the column in M₀
  double *conecoef;  // ncolsall, read at head columns: the cone's weight
  int64_t *vecbeg;   // ncolsall, read at head columns: start of the stored vector
  int32_t *veclen;   // ncolsall, read at head columns: its length (0 elsewhere)
  int32_t *vecrow;   // view rows of the stored vectors, ascending per vector
  double *vecval;    // their values
};
// Makes work->cone for the view's columns with room for `total` stored
// vector entries: map[j] = j, everything else 0. 0 or 1001.
int bar_cone_create(barwork *work, int64_t total);
void bar_cone_free(barcone **cp);

// One per-thread block of the products and kernels: the thread's ranges, its
// buffer, its work counter and the job's arguments and results. The caller
// fills the job slots, runs one job per block and combines the results in
// thread order.
struct barblock {
  int32_t nthreads;            // T
  int32_t tid;                 // t
  int32_t acolfirst, acolend;  // column range of the products (equal nonzero shares)
  int32_t arowfirst, arowend;  // row range of the products
  double *dwork;               // nrows partial sums (buffer of the thread)
  uint64_t ticks;              // work counted by the job
  // Job slots.
  barwork *work;
  const double *in;
  double *out;
  const double *in2;
  double *out2;
  const int32_t *flags;
  const void *args;
  double result[8];
};

struct barteam {
  int32_t nthreads;
  barblock *blocks;
  mtjob *jobs;
};

struct barwork {
  barview *view;
  barpoint *point;
  bariterate *iterate;
  cholfactor *factor;
  densecols *dense;
  vntlp *lp;
  barteam *team;      // per-thread blocks; null runs everything serially
  barnormal *normal;  // null until bar_symbolic_normal
  barcone *cone;      // cone programs only
};

// ---- the record ----
barwork *bar_work_create(vntenv *env, vntlp *lp, int *status);
void bar_view_attach(barwork *work, vntlp *lp);
int bar_work_refresh(vntenv *env, vntlp *lp, barview *view);
void bar_work_free(barwork **workp, detclock *clock);
void bar_free_problem_record(vntlp *lp, detclock *clock);
void bar_work_unlink(vntlp *lp);

// The pattern of A·A' that the orderings and the symbolic factorization
// read: the view's columns and row-wise copy (made first), its thread count
// and its dense columns, which stay out of A·A'.
void bar_chol_view(const barwork *work, cholview *out);

// ---- points and the iterate record ----
int bar_point_create(barwork *work, detclock *clock);
int bar_point_alloc(barpoint *pt, int64_t ncols, int64_t len, int upper, detclock *clock);
void bar_point_free(barpoint **ptp);
int bar_iterate_create(vntenv *env, barwork *work, int cone);
int bar_point_slot_create(barwork *work, barslot *slot, detclock *clock);
void bar_iterate_free(bariterate **itp);

// ---- the row-wise copy ----
int bar_rowcopy_create(barwork *work);
void bar_rowcopy_fill(barview *view, detclock *clock);

// ---- per-thread blocks ----
// Makes `nthreads` blocks (at least 1): column and row ranges with equal
// shares of the nonzeros (rows need the row-wise copy; without it every row
// goes to block 0) and a buffer of nrows doubles each. A team of one block
// runs everything serially. 0 or 1001.
int bar_team_create(barwork *work, int nthreads);
void bar_team_free(barteam **teamp);
// Threads the products and kernels split their work over: 1 without a team.
inline int bar_team_threads(const barwork *work) { return work && work->team ? work->team->nthreads : 1; }
// Runs fn once per block through the environment's thread team, after
// setting each block's ticks to 0; charges the blocks' total work divided by
// the thread count to the environment's clock. 0, or the status of the
// thread team (9031 when the team has fewer threads than blocks).
int bar_team_run(vntenv *env, barwork *work, mt_jobfn fn);
