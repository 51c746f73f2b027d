// The classification of a solved node LP (MIP_OUT_*) and the re-solve of a
// node LP after a change of its rows, bounds or settings, shared by node
// processing, the cut passes and the lazy constraints.
#pragma once

struct vntenv;
struct vntlp;
struct mipstate;
struct mipdata;

// The classification of the solved node LP under cutoff z: a node whose
// bound, or whose LP value when the LP is optimal with a fractional point,
// reaches z is cut off.
int mip_node_lp_outcome(vntenv *env, mipstate *state, vntlp *nodelp, mipdata *mip, const char *ctype, double z,
                        int lpstatus, int *outcome);
// Solves the node LP of lp's search (state: the worker's) again after a
// change of its rows, bounds or settings, from its basis, and classifies it
// anew under cutoff (*z, *outcome, the search context's node objective and
// point; its iterations count). 0, or the status that stops the search (a
// limit of the solve, VNTERR_NO_MEMORY).
int mip_resolve_node_lp(vntenv *env, mipstate *state, vntlp *lp, vntlp *nodelp, double cutoff, double *z, int *outcome);
