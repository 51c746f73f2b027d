// The node LP of the search (the problem's companion problem, the working
// copy every node LP, cut round and heuristic changes) and the fixed-LP
// copy (the first step of changing a MIP into a fixed problem type). Both
// are continuous copies with the same rows, columns, names and start as the
// source, the integer bounds rounded inward.
#pragma once

struct vntenv;
struct vntlp;

// 0 or a status (1009 for an invalid problem); on failure no companion.
int mipdata_build_node_lp(vntenv *env, vntlp *lp);
// 0 or a status (1009 for an invalid problem); on failure no fixed LP.
int mipdata_build_fixed_lp(vntenv *env, vntlp *lp);
