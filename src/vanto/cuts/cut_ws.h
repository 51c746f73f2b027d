// The cut-building kit: the separation workspace of one separation pass and
// the sparse cut row every separator and generator builds its rows in.
//
// Column space: 0 .. n-1 are the structural columns of the node LP and n + i
// is the slack column of LP row i; arrays indexed by column have n + m
// entries. A cut row always reads sum value[k] * x[index[k]] <= rhs.
#pragma once
#include <cstdint>

struct detclock;
struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;
struct localcutlist;

// Source-row tag of a cut row whose content is no single LP row.
constexpr int32_t CUT_ROW_TAG_MIXED = 2100000000;
// Generation of a workspace row that is a local cut of the node.
constexpr int32_t CUT_WS_LOCAL_GENERATION = 2100000000;
// Magnitude below which a coefficient counts as zero in keyed additions.
constexpr double CUT_ROW_ZERO = 1e-10;
// "Nothing measured" for smallest magnitudes.
constexpr double CUT_ROW_HUGE = 1e75;

struct cutrow {
  int32_t n;
  int32_t m;
  int32_t *index;
  double *value;
  int32_t *map;  // position of each extended column, or -1
  int32_t mapvalid;
  int32_t len;
  double rhs;
  int32_t generation;
  int32_t tag;
};

// Scratch groups of the generators (bits of cut_workspace_reserve).
enum cut_ws_group : uint32_t {
  CUTWS_KNAPSACK = 1u,
  CUTWS_GUB = 2u,
  CUTWS_FLOWCOVER = 4u,
  CUTWS_MIR = 8u,
  CUTWS_FLOWPATH = 16u,
};

struct sepworkspace {
  int32_t n;
  int32_t m;
  int32_t nmodel;  // LP rows from this index on are cuts
  int64_t modelnz;
  int32_t next;  // n + m
  int32_t hcap;
  int32_t cap16;
  int32_t cap2;
  uint32_t groups;
  int32_t state2;
  int32_t state16;
  // Scratch arrays; see k_cut_ws_scratch in cut_ws.cpp for lengths and groups.
  int32_t *I[13];  // I1 .. I12 at indices 1 .. 12
  int64_t *L1;
  int32_t *G1, *G2;
  int32_t *F1, *F2, *F3;
  double *D[10];  // D1 .. D9 at indices 1 .. 9
  double *Z;
  int64_t *W1;
  double *W2;
  double *H;
  int32_t *changed;
  // Row copy.
  int64_t *rbeg;
  int64_t *rend;
  int32_t *rind;
  double *rval;
  int64_t nent;
  double *rhs;
  char *sense;
  int32_t *rgen;
  double *rngcap;  // per row: width of a ranged row ('R'), else 1e20; null without ranged rows
  // Column data over n + m.
  double *lb;
  double *ub;
  double *nodelb;
  double *nodeub;
  char *ctype;
  int32_t *binmap;
  double *x;
  double *dj;
  int32_t *cstat;
  cutrow *A;
  cutrow *B;
  // What the cover generators read beyond the workspace while the cover
  // separator runs (null otherwise): the environment and the state's
  // clique table (cut_cover.h).
  const struct cutcoverctx *cover;
};

// Workspace record.
int cut_workspace_create(sepworkspace **out, int32_t n, int32_t m, int32_t nmodel, detclock *clock);
void cut_workspace_free(sepworkspace **pp);
int cut_workspace_reserve(sepworkspace *ws, int32_t a, int32_t b, uint32_t groups);

// Workspace for the node LP lp of the MIP state ms (model rows: the state's
// row count; all rows when ms is null).
int cut_workspace_create_for(sepworkspace **out, const vntlp *lp, const mipstate *ms, detclock *clock);
// Generation of every row: 0 for model rows, CUT_WS_LOCAL_GENERATION for the
// LP rows of the node's local cuts (local may be null), and for the other
// cut rows in order the generation of the k-th merged cut of the pool (k
// counting the cut rows before it that are not local cuts; 0 beyond the
// pool's list or without a pool).
void cut_workspace_row_generations(int32_t *gen, int32_t m, int32_t nmodel, const localcutlist *local, void *pool);
// The row copy from the LP in model units (scale factors removed), types
// from the state, row generations as above.
int cut_workspace_load_rows_lp(sepworkspace *ws, const vntlp *lp, const mipstate *ms, const localcutlist *local,
                               detclock *clock);
// First call of every separator: row copy (once), bounds from the state's
// bound arrays (model-row slack upper bounds written back), binary-bound
// map (switchmap: per structural column the binary that switches it off;
// null takes the state's switch-off map when it has one), the point from the structural values xs, reduced costs and
// basis statuses when the LP has them (absent otherwise). local: the
// node's local-cut list, or null.
int cut_workspace_prepare(vntenv *env, sepworkspace *ws, vntlp *lp, mipstate *ms, const double *xs,
                          const int32_t *switchmap, const localcutlist *local = nullptr);
// Entry order of every row (binaries, integers, each by decreasing
// magnitude, then the rest; the slack stays last). 1004 without a row
// copy, 1001 when memory runs out.
int cut_workspace_sort_rows(sepworkspace *ws, detclock *clock);
// Node bounds: the structural bounds lb/ub (n each) copied into two new
// arrays of n + m, slack bounds derived from them as for the global bounds
// (integral slack types updated, no merge with the state); they replace
// the workspace's node bounds. 1001 when memory runs out (nothing kept).
int cut_workspace_set_node_bounds(sepworkspace *ws, const double *lb, const double *ub, detclock *clock);
// The same with the structural part from the node's bounds of the search
// (mipbr_get_node_bounds for the node numbered nodenum). Needs the row
// copy; 1004 without it, or the status of the bound query.
int cut_workspace_node_bounds(vntenv *env, sepworkspace *ws, mipsearchctx *ctx, vntlp *lp, mipstate *ms,
                              int64_t nodenum);

// Row copy from a column-wise matrix in model units (the caller unscales):
// slack entries appended, entries ordered binary, integer, rest (each by
// decreasing magnitude), slack types of integral rows 'I'. ctype holds the
// n structural types; rgen may be null (all rows generation 0). A ranged
// row ('R', value between rhs and rhs + range, range of either sign) reads
// a x - s = low with its slack s in [0, |range|], so that any multiple of it
// stays valid; range may be null when no row is ranged. Built once; 1001
// when memory runs out (nothing kept).
int cut_workspace_build_rows(sepworkspace *ws, const int64_t *matbeg, const int64_t *matend, const int32_t *matind,
                             const double *matval, const double *rhs, const char *sense, const double *range,
                             const char *ctype, const int32_t *rgen, detclock *clock);
// Structural bounds copied, slack bounds derived (integral slacks rounded,
// typed 'B' when their bound is 1). slacklb/slackub (nmodel entries each,
// both or neither) merge outside bounds of the model-row slacks; the merged
// upper bound is written back into slackub.
int cut_workspace_load_bounds(sepworkspace *ws, const double *lb, const double *ub, const double *slacklb,
                              double *slackub, detclock *clock);
// LP point: structural values copied, slack value c_i (rhs_i - a_i x).
int cut_workspace_point(sepworkspace *ws, const double *xs, detclock *clock);
// Reduced costs: dj for columns, -pi (pi for 'G' rows) for slacks, below 1e-6
// stored as 0. Null dj or pi frees the array.
int cut_workspace_reduced_costs(sepworkspace *ws, const double *dj, const double *pi, detclock *clock);
// Binary-bound map: sw[j] the binary whose value 0 switches column j off, or
// -1; kept only when |lb_j| <= 1e-10. Null sw gives -1 everywhere.
int cut_workspace_switch_map(sepworkspace *ws, const int32_t *sw, detclock *clock);
void cut_workspace_raise_lb(sepworkspace *ws, double *outlb, int32_t j, double v);
void cut_workspace_lower_ub(sepworkspace *ws, double *outub, int32_t j, double v);
// Slack coefficient of workspace row i (+1 'L', -1 other, 0 'E').
inline double cut_ws_slack_coef(const sepworkspace *ws, int32_t i) {
  return ws->sense[i] == 'E' ? 0.0 : (ws->sense[i] == 'L' ? 1.0 : -1.0);
}

// Cut row record.
int cut_row_create(cutrow **out, int32_t n, int32_t m, detclock *clock);
void cut_row_free(cutrow **pp);
void cut_row_clear(cutrow *r, detclock *clock);
void cut_row_copy(cutrow *dst, const cutrow *src, detclock *clock);
void cut_row_raise_generation(cutrow *r, int32_t g);
void cut_row_add_coef(cutrow *r, int32_t j, detclock *clock, double v);
void cut_row_set_coef(cutrow *r, int32_t j, detclock *clock, double v);
void cut_row_add_rhs(cutrow *r, double v);
void cut_row_set_rhs(cutrow *r, double v);
void cut_row_scale(cutrow *r, detclock *clock, double f);
void cut_row_sort(cutrow *r, detclock *clock);
int32_t *cut_row_position_map(cutrow *r, detclock *clock);
inline const int32_t *cut_row_indices(const cutrow *r) { return r->index; }
inline const double *cut_row_values(const cutrow *r) { return r->value; }
inline int32_t cut_row_length(const cutrow *r) { return r->len; }
inline double cut_row_rhs(const cutrow *r) { return r->rhs; }
inline int32_t cut_row_generation(const cutrow *r) { return r->generation; }
double cut_row_coef(cutrow *r, int32_t j, detclock *clock);
int32_t cut_row_source_row(const cutrow *r, int32_t *row, char *sense);
double cut_row_max_abs(const cutrow *r, detclock *clock);
void cut_row_abs_range(const cutrow *r, double *smallest, double *largest, detclock *clock);
double cut_row_activity(const cutrow *r, const double *x, detclock *clock);
double cut_row_violation(const cutrow *r, const double *x, detclock *clock);
// Removes entry k (the last entry moves into slot k); keeps the map valid
// when it is.
void cut_row_remove_at(cutrow *r, int32_t k);
// Stale map: every entry of the map -1 again, entries unindexed.
void cut_row_reset_map(cutrow *r, detclock *clock);

// Algebra over workspace rows.
double cut_row_add_ws_row(cutrow *r, const sepworkspace *ws, int32_t i, detclock *clock, double mu);
void cut_row_add_ws_row_rounded(cutrow *r, const sepworkspace *ws, int32_t i, detclock *clock, double mu);
void cut_row_eliminate_slacks(cutrow *r, const sepworkspace *ws, detclock *clock);
double cut_row_drop_small_coefs(cutrow *r, const sepworkspace *ws, int *all, detclock *clock, double t);
double cut_row_drop_small_ranges(cutrow *r, const sepworkspace *ws, int *changed, detclock *clock, double t);
void cut_row_strengthen(vntenv *env, cutrow *r, const sepworkspace *ws, int mode);
int cut_row_propagate(vntenv *env, cutrow *r, sepworkspace *ws, double roundtol, double *outlb, double *outub,
                      int32_t *count, int32_t *list);
double cut_row_make_infeasible(cutrow *r, const sepworkspace *ws, detclock *clock);
