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
struct detclock;

struct bdchglist {
  int32_t length;
  int32_t capacity;  // 0: the header owns no storage
  int32_t *cols;
  char *kinds;
  double *vals;
};

struct mipnodeext {
  void *norms;      // pricing norms of the node LP (owned)
  void *localcuts;  // the node's local-cut list (owned)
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
};

// ---- bound-change lists ---------------------------------------------------------
bdchglist *mip_bdchg_new(int *status);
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

// ---- nodes -------------------------------------------------------------------------
mipnode *mip_node_new();
mipnode *mip_node_alloc();
void mip_node_copy(mipnode *sibling, const mipnode *parent);
// Reports a numbered node to the delete-node callback (once: the number
// becomes -1), frees the extension, the packed data and the record.
void mip_node_free(vntenv *env, mipnode **np);
int64_t mip_node_memsize(const mipnode *n);
int mip_nodeext_new(mipnodeext **ep);
void mip_nodeext_free(mipnodeext **ep);
bool mip_nodeext_is_empty(const mipnodeext *e);

// Delete-node callback of an environment: wherefrom 112, handle, sequence
// number, user handle. Until the callback has its API entry the search finds
// it through a lookup installed once (tests install theirs at load time).
typedef int (*mip_deletenode_fn)(vntenv *env, int wherefrom, void *cbhandle, int64_t seqnum, void *userhandle);
typedef bool (*mip_deletenode_lookup_fn)(const vntenv *env, mip_deletenode_fn *fn, void **cbhandle);
void mip_install_deletenode_lookup(mip_deletenode_lookup_fn lookup);
bool mip_deletenode_callback(const vntenv *env, mip_deletenode_fn *fn, void **cbhandle);
// Calls the callback under the environment lock when one is set and
// seqnum != -1. True when it was called.
bool mip_report_deleted_node(vntenv *env, int64_t seqnum, void *userhandle);

// ---- node slot set -------------------------------------------------------------
struct mipnodeslots {
  int32_t current;
  int32_t filled;
  mipnode *slots[6];
};
void mip_nodeslots_reset(mipnodeslots *s, mipnode *node);
void mip_nodeslots_put(mipnodeslots *s, int index, mipnode *node);
mipnode *mip_nodeslots_take(mipnodeslots *s, int index);
mipnode *mip_nodeslots_get(const mipnodeslots *s, int index);
mipnode *mip_nodeslots_current(const mipnodeslots *s);
mipnode *mip_nodeslots_paired(const mipnodeslots *s);
