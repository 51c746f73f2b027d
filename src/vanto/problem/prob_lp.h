// The problem object: the header `vntlp` with the derived records of every
// solver, and the model data `lpdata` that optimizers, presolve, readers,
// writers and queries read directly.
//
// A problem is a live handle from its creation (handle_add(lp, HANDLE_PROB),
// self set, env the root environment) until it is freed (handle_remove before
// the memory goes); the handle checks and predicates rely on exactly that.
//
// Conventions of the data:
// - infinity is 1e20; stored bounds are clamped to [-1e20, 1e20];
// - row senses 'L', 'E', 'G', 'R';
// - the matrix is stored by columns with 64-bit starts, 32-bit counts and an
//   explicit end array; there may be free slots between columns;
// - every array is allocated to its capacity (rowspace, colspace, nzspace);
// - names are NUL-terminated NFC UTF-8 strings, one pointer per row or
//   column into one contiguous store;
// - while scaling is active the stored data are the scaled ones.
#pragma once
#include <cstdint>

#include "vanto/vanto.h"

// Records owned by other subsystems; the problem holds them by pointer only
// and frees them through the hooks of prob_hooks.h.
struct lufactor_base;  // the basis factor record (lu_record.h)
struct lu_startkeep;   // a factor kept for one start basis (lu_keep.h)
struct primalstate;
struct dualstate;
struct rowcopy;
struct presolvestate;
struct mipdata;
struct mipstatslist;
struct barwork;
struct qpdata;
struct kktlayout;
struct qpsimplexstate;
struct siftstate;
struct qconstrstore;
struct solnpool;
struct poolfilterset;
struct conflictresult;
struct addcache;
struct usercutset;
struct sosdata;
struct gconstrtable;
struct indicatorset;
struct gccrushlist;

// Records owned by the problem data model.
struct lpbasis;
struct lpsoln;
struct simplexwork;

// Last IIS result: four arrays, then the record. Statuses: 3 both sides,
// 4 the lower side, 5 the upper side. kind 1 is a complete IIS, 2 the
// candidate set a limit left. The last fields are the arguments the result
// was found with; it is reused only for the same ones (priority may be
// null, one int per row otherwise).
struct iisresult {
  int32_t nrows;
  int32_t ncols;
  int32_t *rowind;
  int32_t *rowstat;
  int32_t *colind;
  int32_t *colstat;
  int32_t kind;
  int32_t priorities;  // CONFLICT_PRIORITIES at the search
  int32_t filter;
  int32_t precheck;
  int32_t *priority;
};

// Protected columns set by VNTcopyprotected.
struct protlist {
  int32_t count;
  int32_t *cols;
};

struct vntlp;

// Record the MIP node-LP solve attaches.
struct nodelinkrec {
  int32_t ncols;
  int32_t marker;  // position marker, -1 = none
  void *data;
  const char *ctypecopy;
};

// Node-QCP record of the MIQCP node code.
struct nodeqcprec {
  vntlp *problem;  // empty problem named "nodeqcp"
  double tol1;     // 1e-6
  double tol2;     // 1e-10
  double tol3;     // 1e-10
  int32_t count;   // 0
  int32_t *arr1;
  int32_t *arr2;
};

struct lpdata {
  char *name;
  int32_t nrows;
  int32_t ncols;
  int32_t rowspace;
  int32_t colspace;
  int64_t nzspace;
  int64_t rownamestoresize;
  int64_t colnamestoresize;
  int32_t objsen;
  double *obj;
  double *rhs;
  char *sense;
  char *objname;
  char **rowname;
  char **colname;
  char *rownamestore;
  char *colnamestore;
  int64_t *matbeg;
  int32_t *matcnt;
  int32_t *matind;
  double *matval;
  double *lb;
  double *ub;
  double *rngval;
  char *ctype;
  usercutset *usercuts;
  usercutset *lazycons;
  sosdata *sos;
  gconstrtable *gconstrs;
  indicatorset *indicators;
  int32_t ncolsext;    // structural plus range columns
  int32_t ncolsslack;  // ncolsext plus one slack per 'L' or 'G' row
  int32_t ncolsused;   // ncolsslack plus the simplex's artificial columns
  int32_t nintcols;
  int32_t uniteq;  // -1 not computed, 0 no, 1 yes
  int32_t colnametag;
  int32_t rownametag;
  int64_t *matend;
  double *implb;
  double *impub;
  int32_t *slackrow;
  double *slackcoef;
  int32_t scalemode;  // -1 none, -2 not needed, 0/1 method of the stored factors
  double *rowscale;   // active factors: null or aliases of the stores
  double *colscale;
  double *rowscalestore;
  double *colscalestore;
  double rowfilemul;
  double colfilemul;
  double objoffset;
  int64_t lusize1;
  int64_t lusize2;
  int32_t tolauto;
  double feastolseen;
  double opttolseen;
  double feastolcap;
  double opttolcap;
  addcache *cache;
  gccrushlist *gccrush;  // general-constraint crush records of presolve
  // Changes of the matrix, the rows or the columns so far (the invalidation
  // hub counts them): a record derived from the rows is current while the
  // count is the one it was made at.
  uint64_t matrixedits;
};

struct miprunrecord;
struct conflictstore;

// What the MIP driver's road hands to the search of a problem while the
// road runs it (all zero outside): set by the road's scopes on the problem
// searched and put back when they end, so that every thread of the search
// reads them from the problem itself.
struct lproadmarks {
  // The road prepared this problem's solver state and starts before
  // presolve (it is searched itself when presolve reduced nothing).
  int32_t prepared;
  // The problem whose reduced problem this is: the search takes the
  // solution of its starts, evaluated before presolve.
  vntlp *handoverfrom;
  // The repeat-presolve mode under which the search may ask for a restart
  // at its root (0: it may not).
  int32_t restartmode;
  // The factor on the base budget of the search's restart decision (0:
  // none).
  int64_t searchfactor;
  // Set when earlier passes of the road carry into this search (a pass
  // after a restart): the bound they proved (in the minimisation form),
  // the solutions they found, the nodes they processed, the simplex
  // iterations they ran, the incumbent files they wrote and their times.
  int32_t carried;
  double carriedbound;
  int64_t carriedsolutions, carriednodes, carriediterations, carriedfiles;
  const miprunrecord *carriedtimes;
  // The conflicts a restart carries into this search, in its columns.
  const conflictstore *conflicts;
  // Set on the problem populate runs on during its phase II: the nodes of
  // phase I, which the search of phase II (on this problem or one presolved
  // from it) counts on from, and whether that search took them.
  int32_t popcarry;
  int64_t popnodes;
  mutable int32_t poptaken;
};

struct vntlp {
  vntlp *self;  // the handle itself while the problem is alive
  vntlp *self2;
  vntlp *self3;
  VNTENVptr env;   // root environment of the environment the problem was made in
  int32_t status;  // solution status of the last optimization; -1 when new
  int32_t probtype;
  struct lpdata *lpdata;
  lpbasis *basis;
  protlist *protectedcols;
  lpsoln *soln;
  poolfilterset *poolfilters;
  solnpool *pool;
  // While this problem is searched as the reduced problem of another one's
  // presolve: that problem. Its pool filters judge the solutions of this
  // search on the points mapped back.
  vntlp *poolorigin;
  lufactor_base *factor;
  simplexwork *work;
  primalstate *primal;
  qpsimplexstate *qpsimplex;
  iisresult *iis;
  conflictresult *conflict;
  dualstate *dual;
  struct rowcopy *rowcopy;
  presolvestate *presolve;
  int32_t gcflags;
  void *reserved1;
  void *reserved2;
  mipdata *mip;
  struct mipstatslist *mipstatslist;
  vntlp *fixedlp;  // the fixed LP or QP a fixed type holds
  vntlp *companion;
  nodelinkrec *nodelink;
  barwork *bar;
  qpdata *qp;
  kktlayout *qpobjscale;
  siftstate *sift;
  qconstrstore *qc;
  nodeqcprec *nodeqcp;
  // Nonzero: without an advanced start the primal simplex starts this
  // problem from the slack basis, not from its crash basis (the IIS finder's
  // infeasibility model).
  int32_t slackstart;
  // A factor its caller keeps for one start basis of this problem (not
  // owned; null when none): a simplex start from the basis record that
  // builds that basis begins on a copy of it instead of factoring it again.
  lu_startkeep *startkeep;
  lproadmarks road;
  // Set while the MIP optimizer solves this problem with its indicator
  // constraints as an internal set (the native road of the general
  // constraints): the linearising road leaves such a solve to the search.
  // Nested solves of other problems (a heuristic's copy, the sub-MIP that
  // completes a MIP start) have their own mark.
  int32_t nativeind;
};
