// The separators that build their cuts with the cut-building kit from rows
// of the node LP: fractional (Gomory) cuts from tableau rows with extended
// Gomory cuts from indicator constraints, MIR and flow-cover cuts along
// aggregation paths, and flow path cuts. Each runs on a workspace prepared
// for the node LP (cut_workspace_prepare), stores its cuts in one part of a
// cut pool and reports the cuts and nonzeros it stored; the outputs hold
// what was stored also when a status other than 0 comes back.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;
struct sepworkspace;
struct cutpoolpart;
struct cutprogress;
struct lockrec;

// Fractional candidates of a node LP: basis rows whose basic column is an
// integer column with a fractional value, the fractional part, and the down
// and up rounding penalties (null: no penalties known).
struct cutfraccands {
  int32_t count = 0;
  const int32_t *row = nullptr;
  const double *frac = nullptr;
  const double *down = nullptr;
  const double *up = nullptr;
};

// An indicator constraint as the extended Gomory cuts read it: when the
// indicator column is at its activating value (active > 0: value 1; < 0:
// value 0; 0: always) the linked column satisfies `sense` rhs; a nonzero
// mark excludes it.
struct cutindicator {
  int32_t indcol;
  int32_t active;
  int32_t linked;
  char sense;
  double rhs;
  int32_t mark;
};

struct cutfracargs {
  vntenv *env = nullptr;
  vntlp *lp = nullptr;          // the node LP, solved to optimality by the simplex method
  mipstate *state = nullptr;    // may be null (no generation pool, no shared bounds)
  sepworkspace *ws = nullptr;   // prepared for lp
  cutpoolpart *part = nullptr;  // destination of the cuts
  int root = 1;
  int fraccuts = 0;      // effective FRACCUTS (-1 .. 2)
  int64_t fracpass = 0;  // FRACPASS
  cutfraccands cands;
  double gap = 1e75;        // cutoff minus the node objective (1e75: no cutoff)
  double *outlb = nullptr;  // the search's bound arrays, written at the root only
  double *outub = nullptr;
  const cutindicator *ind = nullptr;
  int32_t nind = 0;
  cutprogress *progress = nullptr;
};

// Fractional candidates of a solved node LP from its basis head: basis rows
// whose basic column has type 'B' or 'I' and a value more than epint from
// an integer. rows and frac receive at most m entries; *count their number.
int cut_frac_candidates(vntenv *env, vntlp *lp, const char *ctype, double epint, int32_t *rows, double *frac,
                        int32_t *count);

// Gomory mixed-integer cuts (type 4) from the tableau rows of the
// candidates, bound tightening by penalties that reach the gap (one cut
// each), then extended Gomory cuts from the indicators. 0, 1001, the
// negated status of a basis solve, the status of the dispatch or store, a
// stop status of the abort test mapped to a MIP status, or the progress
// record's stop status.
int cut_frac_separate(const cutfracargs &a, int32_t maxcuts, int64_t maxnz, int32_t *added, int64_t *addednz);

// Bounds the separator proved below the root (the workspace's bounds of the
// structural columns against lb0/ub0, their values before the call) go into
// the node's bound-change list of the search context and onto the node LP.
// 0, or the status of the list when it cannot grow.
int cut_frac_node_bounds(vntenv *env, vntlp *nodelp, mipsearchctx *ctx, const sepworkspace *ws, const double *lb0,
                         const double *ub0);

struct cutmirargs {
  vntenv *env = nullptr;
  mipstate *state = nullptr;   // may be null
  sepworkspace *ws = nullptr;  // prepared for the node LP
  cutpoolpart *part = nullptr;
  int root = 1;
  int mode = 0;             // bit 0 flow covers, bit 1 MIR, 0 automatic
  int32_t aggcutlim = 3;    // aggregation steps allowed from a start row
  int cut_generators = 0;   // generator choice (2 adds strong CG and covers)
  double *outlb = nullptr;  // the search's bound arrays (propagation)
  double *outub = nullptr;
  lockrec *lock = nullptr;  // held while the bound arrays change
  cutprogress *progress = nullptr;
};

// Row classes of the model rows that the aggregation starts from: 1 when a
// model row holds a column that is not binary, else 0.
bool cut_mir_has_start_rows(const sepworkspace *ws);
// A path ends with success when the stored cut's violation v is positive
// and at least 0.1 times its nonzeros.
inline bool cut_mir_path_success(double v, int64_t nz) { return v > 0 && v >= 0.1 * double(nz); }
// Multipliers a path step may aggregate a row with: rows whose only
// positive-distance entry is the eliminated column need 0.1 < |q| < 10,
// other rows 0.1 <= |q| <= 10.
inline bool cut_mir_multiplier_ok(double q, bool single) {
  double a = q < 0 ? -q : q;
  return single ? (a > 0.1 && a < 10.0) : (a >= 0.1 && a <= 10.0);
}
int cut_mir_separate(const cutmirargs &a, int32_t maxcuts, int64_t maxnz, int32_t *added, int64_t *addednz);

struct cutflowpathargs {
  vntenv *env = nullptr;
  sepworkspace *ws = nullptr;  // prepared for the node LP; its model rows are the rows walked
  cutpoolpart *part = nullptr;
  const int32_t *switchmap = nullptr;  // the binary that switches each column off, or -1
};

// Flow path cuts (type 6, generation 1) from every model row of the
// workspace. No work without a switch-off map. 0, 1001, or the status of
// the pool store.
int cut_flowpath_separate(const cutflowpathargs &a, int32_t maxcuts, int64_t maxnz, int32_t *added, int64_t *addednz);

// The classification of one pass (columns: 0 flow, 5 fixed, 10 excluded;
// rows: 0 flow row, 10 excluded) with the per-path scratch; every path
// search leaves it as it found it.
struct cutflowpath;
int cut_flowpath_create(cutflowpath **out, const sepworkspace *ws, const int32_t *switchmap);
void cut_flowpath_free(cutflowpath **pp);
// Acceptance of a path cut with violation v and len entries for threshold
// thr: v > |thr|, and v > |thr| * len when thr < 0.
inline bool cut_flowpath_accept(double v, int32_t len, double thr) {
  double t = thr < 0 ? -thr : thr;
  return v > t && !(thr < 0 && v <= t * len);
}
// One path from start row t: the cut (indices, values, length, rhs; room
// for n entries) when one is violated by more than |thr| (and, for thr < 0,
// by more than |thr| times its length); *len 0 otherwise. Paths have minlen
// to maxlen nodes.
void cut_flowpath_from_row(cutflowpath *fp, int32_t t, double thr, int32_t maxlen, int32_t minlen, int32_t *len,
                           double *rhs, int32_t *ind, double *val);
