// The MIP model of a problem.
//
// A problem is a MIP through two kinds of data:
// - model data in its LP data: the column-type array `ctype` (one letter per
//   column slot, 'C' continuous, 'B' binary, 'I' integer, 'S'
//   semi-continuous, 'N' semi-integer; allocated with the column capacity;
//   the slots from the column count up to the range columns hold 'C') with
//   the count of non-'C' columns among the first ncols entries (the field
//   `nintcols` of lpdata; this is the non-continuous count), and the SOS
//   sets (mip_sos.h), indicators, general constraints, user cuts and lazy
//   constraints;
// - solver-side data in the MIP data holder `mipdata` hung on the problem
//   (lp->mip): solver state, search context, node-packing layout, priority
//   order, MIP starts and symmetry record, every field owned.
//
// The problem layer reaches the holder only through its hooks
// (problem/prob_hooks.h); mip_install_hooks() installs them once.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;
struct nodepacklayout;
struct mipstartset;
struct symmetryinfo;
struct mipsymmops;
struct detclock;

// A priority order: column indices with optional priorities (>= 0, larger
// branched first) and directions (-1 down, 0 global, 1 up); a null array
// reads as zeros.
struct priorityorder {
  int32_t count;
  int32_t *indices;
  int32_t *priorities;
  int32_t *directions;
};

struct mipdata {
  mipstate *state;          // solver state of the last or running optimization
  mipsearchctx *searchctx;  // search context of the owning thread
  nodepacklayout *packlayout;
  priorityorder *order;       // the user's priority order, or null
  mipstartset *starts;        // the MIP start store, or null
  symmetryinfo *symmetry;     // symmetry found at the root, or null
  const mipsymmops *symmops;  // the functions of the record (set with it)
};

// The symmetry code sits above the MIP layer: what the code below it reads
// of a MIP's symmetry record comes with the record (the record's own
// functions, set by symm/ when it makes the record or a worker's copy of
// it): free_record frees it; blocks gives a read-only view of the record's
// structures (false without a record or a structure); images gives the
// images of a branching column at a node (symm_branch_images in
// symm_record.h). The search above calls the detection, orbit fixing and
// copies of symm/ directly.
struct mipsymmblocks {
  int32_t ncols;            // columns of the problem the record was made for
  int32_t nstruct;          // structures
  const int64_t *start;     // nstruct + 1: first entry of each structure
  const int32_t *nblocks;   // per structure
  const int32_t *blocklen;  // per structure
  const int32_t *entries;   // columns, block after block within a structure
};
struct mipsymmops {
  void (*free_record)(symmetryinfo **rec);
  bool (*blocks)(const symmetryinfo *rec, mipsymmblocks *out);
  int32_t (*images)(symmetryinfo *rec, int32_t col, const double *lb, const double *ub, bool closure, int32_t *out,
                    detclock *clock);
};
// Frees the symmetry record of lp's MIP data (nothing without one).
void mipdata_symmetry_free(vntlp *lp);

// Installs what the layers below reach of the MIP records: the problem
// hooks of the MIP model (free, clone, column deletion, state queries) and
// of the solution pool, and the condition statistics of the quality
// measures. The one installer of mip/; idempotent and thread-safe, run
// while the library loads and by every entry that creates MIP records.
void mip_install_hooks();

// Gives the problem a fresh, empty holder (an existing one is freed whole).
// 1004 for an invalid problem, 1001 on memory (no holder then).
int mipdata_create(vntenv *env, vntlp *lp);
// The holder, created when missing; null with *status set on failure.
mipdata *mipdata_ensure(vntenv *env, vntlp *lp, int *status);
// Frees the whole holder and nulls lp->mip; nothing without one.
void mipdata_free(vntenv *env, vntlp *lp);
// Replaces the solver state by a fresh one with its incumbent store and
// best-bound tracker (the search pool and node-log record come with the
// search). 1004 without a valid problem or holder, 1001 on memory.
int mipdata_state_reset(vntenv *env, vntlp *lp, mipstate *parent);
// Frees the solver state (the invalidation hub calls it on model changes).
void mipdata_state_free(vntenv *env, vntlp *lp);

// Gives the problem an all-'C' type array (callers call it only when the
// array is absent); nintcols becomes 0. 1001 on memory.
int mipdata_ctype_create(vntenv *env, vntlp *lp);
// Takes over an array of column-capacity bytes: counts the non-'C' entries
// among the first ncols, writes 'C' from ncols up to ncolsext, invalidates
// with CHANGE_CTYPES_INSTALLED and updates the problem type. Returns 0.
int mipdata_ctype_install(vntenv *env, vntlp *lp, char *ctype);
// Number of columns of type t, stored and pending (0 without types).
int32_t mipdata_count_type(const vntlp *lp, char t);
inline int32_t mipdata_count_int(const vntlp *lp) { return mipdata_count_type(lp, 'I'); }
inline int32_t mipdata_count_bin(const vntlp *lp) { return mipdata_count_type(lp, 'B'); }
inline int32_t mipdata_count_semicont(const vntlp *lp) { return mipdata_count_type(lp, 'S'); }
inline int32_t mipdata_count_semiint(const vntlp *lp) { return mipdata_count_type(lp, 'N'); }

// Rounds the bounds of 'B', 'I' and 'N' columns in place: with
// t = max(1e-9, EPINT) a finite nonzero lower bound l becomes ceil(l - t)
// and a finite nonzero upper bound u floor(u + t); when some bound moved by
// more than t, one warning line is printed. Returns 1 when the warning was
// printed. With beyond_tol_only a bound within t of an integer is left as
// it is (it already counts as that integer).
int mipdata_round_int_bounds(vntenv *env, double *lb, double *ub, const char *ctype, int32_t n,
                             bool beyond_tol_only = false);

// Frees the MIP model parts of the LP data (SOS sets, general constraints,
// indicators, user cuts, lazy constraints, column types); nintcols = 0.
void mipdata_free_model_parts(vntenv *env, vntlp *lp);
// Copies the MIP model parts of src into dst (0 at once when src is no MIP):
// column types, indicators, SOS sets, general constraints, user cuts, lazy
// constraints; stops at the first failure, keeping what was copied.
int mipdata_copy_model_parts(vntenv *env, vntlp *dst, const vntlp *src);
// Before the column types are dropped: every 'S' and 'N' column takes the
// bounds [min(0, L), max(0, U)] of all its values (L, U its bounds).
void mip_semicont_reset_lb(vntenv *env, vntlp *lp);
