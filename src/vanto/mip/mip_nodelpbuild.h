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

// Column lists of the quadratic constraints of a node-QCP record's problem:
// rec->count constraints, rec->arr1 their starts (count + 1 entries, the
// last the total) in rec->arr2, the linear columns of each constraint in
// stored order except that the first column whose coefficient times the
// sense sign (+1 for 'L', -1 otherwise) is exactly -1 is swapped to the
// front. No constraints: count 0 and both arrays null. 0 or 1001.
struct nodeqcprec;
struct detclock;
int mipdata_qc_member_lists(nodeqcprec *rec, detclock *clock);
void mipdata_qc_member_lists_free(nodeqcprec *rec);
