// Registration of the control callbacks of the MIP search: the (function,
// handle) pairs in the environment's MIP parameter block, the two forms of
// the node and delete-node callbacks and the adapters between them.
#pragma once
#include <cstdint>

#include "vanto/vanto.h"

struct vntenv;

// The search forms (64-bit node index and sequence number), the entries
// behind VNTS/VNTLsetnodecallbackfunc and VNTS/VNTLsetdeletenodecallbackfunc:
// they clear the user's int-form pair and install the given one.
int mipext_set_node_callback(vntenv *env, VNTX_CALLBACK_NODE *fn, void *handle);
void mipext_get_node_callback(const vntenv *env, VNTX_CALLBACK_NODE **fn, void **handle);
int mipext_set_deletenode_callback(vntenv *env, VNTX_CALLBACK_DELETENODE *fn, void *handle);
void mipext_get_deletenode_callback(const vntenv *env, VNTX_CALLBACK_DELETENODE **fn, void **handle);

// The adapters the search calls for callbacks registered in the int form;
// `handle` points at the environment's node (delete-node) slots. The node
// adapter hands the user the search's preset index narrowed to int (1810 and
// no call when it does not fit) and widens the user's answer on success. The
// delete-node adapter narrows the sequence number (1810 reported, no call,
// when it does not fit).
int VNTAPI mipext_node_callback_adapter(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, VNTCNT *nodeindex,
                                        int *useraction);
void VNTAPI mipext_deletenode_callback_adapter(VNTCENVptr env, int wherefrom, void *handle, VNTCNT seqnum, void *node);
