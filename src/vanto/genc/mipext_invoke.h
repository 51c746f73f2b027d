// Invocation of the user's control callbacks inside the MIP search (see
// mip/mip_usercb.h for the points of call), the node list the callback
// queries index, and the offer of a user's solution to the search.
#pragma once
#include <cstdint>

struct vntenv;
struct mipcbdata;
struct mipnode;
struct mipnodeslots;
struct mipusercbhooks;

// The search's calls of the user's callbacks (mip/mip_usercb.h), which
// genc_install gives the search.
const mipusercbhooks *mipext_callback_hooks();

// The nodes a callback's node queries index first are kept in the callback
// data (mipcbdata::nodelist).
void mipext_cb_list_nodes(mipcbdata *cb, mipnodeslots *held);
int64_t mipext_cb_listed_count(const mipcbdata *cb);
mipnode *mipext_cb_listed_node(const mipcbdata *cb, int64_t i);
// The node at position p of the tree's in-memory queue (null beyond it).
mipnode *mipext_cb_queue_node(const mipcbdata *cb, int64_t p, int64_t *slot);
// Makes node index i (list, then queue) the held slots' current node: the
// other held nodes go back into the tree. *selected 1 when it changed
// anything. 0 or the status of packing or inserting a node.
int mipext_cb_select_node(vntenv *env, mipcbdata *cb, mipnodeslots *held, int64_t i, int *selected);

// Offers a user's solution x with claimed objective z (answer space given
// by original) to the search: it must beat the incumbent, pass the
// candidate check when checkfeas is set and the incumbent callback (118);
// its objective is recomputed from x. *found 1 and *objout the objective
// (minimisation form) when it became the incumbent.
int mipext_offer_user_solution(vntenv *env, mipcbdata *cb, bool original, const double *x, double z, int checkfeas,
                               int *found, double *objout);

// The 64-bit workers of the node and sequence information queries.
int mipext_get_node_info(const vntenv *env, void *cbdata, int wherefrom, int64_t nodeindex, int which, void *result);
int mipext_get_seq_info(const vntenv *env, void *cbdata, int wherefrom, int64_t seqnum, int which, void *result);
