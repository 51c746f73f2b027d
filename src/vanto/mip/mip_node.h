// Open nodes of the branch-and-cut search (`mipnode` with its extension
// `mipnodeext`), bound-change lists (`bdchglist`) and the node slot set of a
// worker (`mipnodeslots`).
//
// A bound-change list holds (column, kind, value) triples: 'L' new lower
// bound, 'U' new upper bound, 'B' both bounds. Filled through
// mip_bdchg_add, a list keeps at most one 'L' and one 'U' entry per column
// of type 'C' or 'I' (the tighter one); 'B' entries replace the value of an
// earlier 'B' entry of the column; changes on other column types are
// appended in order of arrival. Values are in the user's units.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct detclock;
struct localcutlist;

struct bdchglist {
  int32_t length;
  int32_t capacity;  // 0: the header owns no storage
  int32_t *cols;
  char *kinds;
  double *vals;
};

struct mipnodeext {
  void *norms;       // pricing norms of the node LP (`nodenorms`, owned)
  void *localcuts;   // the node's local-cut list (`localcutlist`, owned)
  bdchglist *bdchg;  // second bound-change list (owned)
  void *userhandle;  // handle of a branch callback (not owned)
};

struct mipnode {
  double siinf;
  double estimate;
  double objval;
  double bound;
  double branchval;
  double shift;
  mipnodeext *ext;
  int32_t *packed;
  int32_t packedlen;
  int32_t packedcnt;
  int32_t branchcol;
  int32_t branchset;
  int64_t depth;
  int32_t niinf;
  int32_t packedrows;
  int64_t incserial;
  int64_t seqnum;
  char state;  // 'F' unpacked, 'T' packed
  char kind;
  int8_t packmode[2];
  // The last words of the packed data: a key of each of the last `keyrows`
  // packed rows (0: none), by which a node LP whose rows stand in another
  // order finds the status of each row (mip_nodepack.h).
  int32_t keyrows;
  // Number of the node this one was branched from (-1 for the root): node
  // propagation starts from the parent's propagated bounds when cached.
  int64_t parentnum;
};

// ---- bound-change lists ---------------------------------------------------------
bdchglist *mip_bdchg_new(int *status);
// A new list holding a copy of src (capacity at least 1); null with 1001.
bdchglist *mip_bdchg_dup(const bdchglist *src, int *status, detclock *clock);
// Older spelling of mip_bdchg_dup.
bdchglist *mip_bdchg_copy(const bdchglist *src, int *status, detclock *clock);
void mip_bdchg_attach(bdchglist *l, int32_t capacity, int32_t *cols, char *kinds, double *vals);
void mip_bdchg_reset(bdchglist *l);
void mip_bdchg_free_arrays(bdchglist *l);
void mip_bdchg_free(bdchglist **lp);
void mip_bdchg_clear(bdchglist *l);
int32_t mip_bdchg_length(const bdchglist *l);
int32_t mip_bdchg_capacity(const bdchglist *l);
void mip_bdchg_arrays(const bdchglist *l, int32_t **cols, char **kinds, double **vals);
void mip_bdchg_find_lu(const bdchglist *l, int32_t col, int32_t *lpos, int32_t *upos, detclock *clock);
// 0, or 9012 when the list cannot grow (its entries are kept).
int mip_bdchg_add(bdchglist *l, int32_t col, char kind, char coltype, detclock *clock, double value);
// Capacity for n entries, raised to a multiple of 4; 0 or 1001.
int mip_bdchg_reserve(bdchglist *l, int32_t n);
// Bytes charged for a list (0 for null).
int64_t mip_bdchg_memsize(const bdchglist *l);

// ---- list services: merging, applying, node-file form -----------------------------
// Merges dense new bounds (lb <= -1e20 / ub >= 1e20: no new bound) into the
// list: 'L'/'U' entries of 'C' and 'I' columns absorb the new bound of their
// column (whose array entry is then reset to -1e20 / 1e20); the remaining
// finite bounds are appended in column order ('L' before 'U'). Array entries
// that were appended keep their values, so callers must reset those
// themselves. 0, or 9012 when the list cannot grow (then unchanged).
int mip_bdchg_merge_arrays(bdchglist *l, double *lb, double *ub, const char *ctype, int32_t ncols, detclock *clock);
// Adds a fixing to zero ('B', 0) for each column, reusing a 'B' entry of the
// column. 0 or 9012 (the entries added so far stay).
int mip_bdchg_add_fixings(bdchglist *l, int32_t n, const int32_t *cols, detclock *clock);
// dst becomes an exact copy of src (a null src empties dst). 0 or 1001 (dst
// unchanged).
int mip_bdchg_copy(bdchglist *dst, const bdchglist *src, detclock *clock);
// Applies the entries with a column index >= 0 to bound arrays: 'B' sets
// both bounds, 'L' raises the lower, 'U' lowers the upper bound.
void mip_bdchg_apply_arrays(const bdchglist *l, double *lb, double *ub, detclock *clock);
// Applies the list to the node LP's bounds (nothing for null).
void mip_bdchg_apply_lp(vntenv *env, vntlp *lp, const bdchglist *l);
// Tightens the solver state's global bound arrays by the list (nothing for
// null); the number of entries read.
int32_t mip_bdchg_apply_state(vntenv *env, mipstate *state, const bdchglist *l);
// Node-file form: int32 count n, n int32 columns, n kind bytes, n doubles;
// 4 + 13 n bytes, 4 for a null list.
int64_t mip_bdchg_size(const bdchglist *l);
char *mip_bdchg_write(const bdchglist *l, char *pos);
// Reads a list written by mip_bdchg_write from [*pos, end); null (status 0)
// for a stored count of 0. *status 1001 when out of memory (the position is
// then just past the count), 1802 when the bytes are not a list.
bdchglist *mip_bdchg_read(const char **pos, const char *end, int *status);

// Row slacks of a point x in user units: one double per row (at least one
// element), 'E'/'G'/'L' rows rhs - activity, 'R' rows activity - rhs, in
// user units also when the problem is scaled. Null
// with *status 1001 when out of memory; free with mem_free.
double *mip_row_activities(vntenv *env, const vntlp *lp, const double *x, int *status);

// ---- nodes -------------------------------------------------------------------------
mipnode *mip_node_new();
mipnode *mip_node_alloc();
void mip_node_copy(mipnode *sibling, const mipnode *parent);
// Reports a numbered node to the delete-node callback (once: the number
// becomes -1), frees the extension, the packed data and the record.
void mip_node_free(vntenv *env, mipnode **np);
int64_t mip_node_memsize(const mipnode *n);
// Memory estimate of a stored node as the node queue counts it: 4 per packed
// word + 120; with an extension + 152 (+ 200 and the norms' node-file size
// when it holds norms) + the local-cut and bound-change node-file sizes.
int64_t mip_node_memory(const mipnode *n);
int mip_nodeext_new(mipnodeext **ep);
void mip_nodeext_free(mipnodeext **ep);
bool mip_nodeext_is_empty(const mipnodeext *e);
// The node's local-cut list (null without one): packing the node again
// with it keeps the list.
const localcutlist *mip_node_localcuts(const mipnode *n);

// Delete-node callback of an environment: wherefrom 112, handle, sequence
// number, user handle. The call of the user's callback in the environment's
// control-callback slot (PARAM_CB_DELNODE); false without one.
typedef int (*mip_deletenode_fn)(vntenv *env, int wherefrom, void *cbhandle, int64_t seqnum, void *userhandle);
bool mip_deletenode_callback(const vntenv *env, mip_deletenode_fn *fn, void **cbhandle);
// Calls the callback under the environment lock when one is set and
// seqnum != -1. True when it was called.
bool mip_report_deleted_node(vntenv *env, int64_t seqnum, void *userhandle);

// ---- node slot set -------------------------------------------------------------
// The six slots are two triplets: a node and the first and second child of
// its last branching. The current index (MIP_HELD_A or MIP_HELD_B) names the
// triplet in use; the first slot of the other one keeps a sibling in hand.
enum mip_heldslot : int {
  MIP_HELD_A = 0,
  MIP_HELD_A_CHILD1 = 1,
  MIP_HELD_A_CHILD2 = 2,
  MIP_HELD_B = 3,
  MIP_HELD_B_CHILD1 = 4,
  MIP_HELD_B_CHILD2 = 5,
  MIP_HELD_SLOTS = 6
};
// The children's slots in a triplet, from its first slot.
constexpr int MIP_HELD_CHILD1 = 1, MIP_HELD_CHILD2 = 2;
struct mipnodeslots {
  int32_t current;
  int32_t filled;
  mipnode *slots[MIP_HELD_SLOTS];
};
void mip_nodeslots_reset(mipnodeslots *s, mipnode *node);
void mip_nodeslots_put(mipnodeslots *s, int index, mipnode *node);
mipnode *mip_nodeslots_take(mipnodeslots *s, int index);
mipnode *mip_nodeslots_get(const mipnodeslots *s, int index);
mipnode *mip_nodeslots_current(const mipnodeslots *s);
mipnode *mip_nodeslots_paired(const mipnodeslots *s);
