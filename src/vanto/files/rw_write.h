// Model-file writers: the LP writer, the MPS writer and the dual MPS writer.
//
// The writers read a problem through a write view (`rw_wview`): plain
// pointers to the data of one problem, in the problem object's layout
// (columns followed by the internal range columns, one per ranged row, each
// with the single entry -1 in its row), so that every section a file can
// hold (integer types, SOS, quadratic objective and constraints, indicators,
// user cuts, lazy constraints) is written from what is stored.  A view never
// changes its source.
#pragma once
#include <cstdint>

struct gconstrtable;
struct vntenv;
struct vntlp;
struct qconstr;

// Rows of a cut, lazy-constraint or indicator block.
struct rw_wrows {
  int32_t count;
  const int64_t *beg;  // count + 1
  const int32_t *ind;
  const double *val;
  const char *sense;
  const double *rhs;
  const int32_t *indcol;   // indicators: column, negative for none
  const int32_t *indtype;  // indicators: signed type (negative: complemented)
  char *const *names;      // null: default names
};

struct rw_wview {
  const char *probname;
  const char *objname;  // null or "" for none
  int32_t nrows;
  int32_t ncols;     // structural columns
  int32_t ncolsext;  // with the range columns
  int32_t objsen;
  const double *obj;  // ncolsext
  const double *rhs;
  const char *sense;
  const double *rngval;   // null when the problem has no range array
  const int64_t *matbeg;  // ncolsext
  const int64_t *matend;
  const int32_t *matind;
  const double *matval;
  const double *lb;  // ncolsext
  const double *ub;
  const char *ctype;       // ncolsext or null
  char *const *colname;    // ncols entries or null
  char *const *rowname;    // nrows entries or null
  const double *rowscale;  // both or neither
  const double *colscale;
  int psb;  // the solution records primal superbasic variables
  // SOS sets
  int32_t nsos;
  const char *sostype;
  const int64_t *sosbeg;  // nsos + 1
  const int32_t *sosind;
  const double *soswt;
  char *const *sosname;
  // Quadratic objective (column-wise, symmetric, objective 1/2 x'Qx).
  const int64_t *qbeg;  // null when none
  const int32_t *qcnt;
  const int32_t *qind;
  const double *qval;
  int qdiag;  // only diagonal entries are held
  // Quadratic constraints.
  int32_t nqc;
  const qconstr *const *qc;
  char *const *qcname;
  // Indicator constraints, user cuts, lazy constraints (count 0 = none).
  rw_wrows ind;
  // The general-constraint table the indicator constraints were read from
  // (their column-wise form comes from its queries), or null when they come
  // from the problem's indicator set.
  const gconstrtable *indtable;
  rw_wrows cuts;
  rw_wrows lazy;
  int hascuts;  // the user-cut record exists
  int haslazy;
  // Arrays the view owns (built where the problem's layout differs).
  void *owned[8];
};

// A view of a problem object (pending additions merged first).  0, 1009.
int rw_view_from_problem(vntenv *env, vntlp *lp, rw_wview *v);
void rw_view_free(rw_wview *v);

inline bool rw_view_scaled(const rw_wview *v) { return v->rowscale && v->colscale; }
inline bool rw_view_has_qobj(const rw_wview *v) {
  if (!v->qbeg) return false;
  for (int32_t j = 0; j < v->ncols; ++j)
    if (v->qcnt[j] > 0) return true;
  return false;
}
// Row of a range column (its single entry).
inline int32_t rw_view_range_row(const rw_wview *v, int32_t j) { return v->matind[v->matbeg[j]]; }

// Writer modes.
enum { RW_LP_OWN = 0, RW_LP_GENERIC = 1, RW_LP_ANNOTATED = 2 };
enum { RW_MPS_OWN = 0, RW_MPS_GENERIC = 1 };

// Writer cores on a view.  Each returns 0 or a status, negated when it has
// been printed already (1422); the caller reports.
int rw_lp_write_view(vntenv *env, const rw_wview *v, const char *filename, int mode, int sumrow);
int rw_mps_write_view(vntenv *env, const rw_wview *v, const char *filename, int mode);
int rw_dual_write_view(vntenv *env, const rw_wview *v, const char *filename, double *objshift);

// The cores on problems: view, write, free.
int rw_lp_write(vntenv *env, vntlp *lp, const char *filename, int mode, int sumrow);
int rw_mps_write(vntenv *env, vntlp *lp, const char *filename, int mode);

// ---- listings in LP syntax on a message channel ----------------------------
// Each checks the problem (1009) and merges pending additions first; ranges
// are 0-based and inclusive (1200 outside 0 <= first <= last < count).
// Patterns match whole names: '?' one character, '*' any run.  An empty
// kind or a pattern without a match prints a message and returns 0.  The
// statuses 1009, 1200, 3003 (types, SOS: no MIP with column types), 1001
// and 1650 are reported on the error channel, except by the indicator and
// cut listings, which leave that to their caller.
struct vntchannel;
struct usercutset;
// Linear rows; comment set: every line begins with "\".
int rw_lp_write_rows(vntenv *env, vntlp *lp, vntchannel *ch, int64_t first, int64_t last, const char *pattern,
                     int comment);
int rw_lp_write_qconstrs(vntenv *env, vntlp *lp, vntchannel *ch, int64_t first, int64_t last, const char *pattern);
// Indicator constraints 0..last.
int rw_lp_write_indicators(vntenv *env, vntlp *lp, vntchannel *ch, int64_t last);
// Every cut of a set, default names with the letter ('u' cuts, 'l' lazy).
int rw_lp_write_cuts(vntenv *env, vntlp *lp, vntchannel *ch, const usercutset *set, char letter);
// Bound lines of columns first..last (range columns included).  Mode 0
// lists, modes 1 and 2 also close with a message about the columns at
// bounds 0 and infinity.
int rw_lp_write_bounds(vntenv *env, vntlp *lp, int mode, vntchannel *ch, int64_t first, int64_t last,
                       const char *pattern);
// Names of the columns first..last whose type letter is among letters, after
// the heading; kind (or null) names the type in the message when none is
// listed.
int rw_lp_write_types(vntenv *env, vntlp *lp, vntchannel *ch, int64_t first, int64_t last, const char *pattern,
                      const char *letters, const char *heading, const char *kind);
// SOS sets first..last; the trailer (or null) when none is listed.
int rw_lp_write_sos(vntenv *env, vntlp *lp, vntchannel *ch, int64_t first, int64_t last, const char *pattern,
                    const char *heading, const char *trailer);
int rw_lp_write_objective(vntenv *env, vntlp *lp, vntchannel *ch);

// The rows of a user-cut or lazy-constraint set as a view; all zero for none.
void rw_view_cutset(const usercutset *s, rw_wrows *r);

// Opens a file for a writer as the writers do (encoding parameter,
// compressed names); prints 1422 with the name and returns -1422.
int rw_open_write_stream(vntenv *env, const char *filename, struct textstream **ts);

// Writer choice of VNTwriteprob from a type string or the file name:
// 'M' MPS, 'm' MPS with generic names, 'L' LP, 'l' LP with generic names,
// 'A' annotated LP, 'S' SAV; 0 for an invalid type (1424).
char rw_write_kind(const char *filename, const char *type);
