// Symmetric patterns: interchangeable blocks of columns exposed by a
// refinement of the rows and columns by their data. A class of equal
// columns whose members meet one common row grows, member by member, into
// blocks through rows that belong to one block alone; blocks equal in size,
// structure and objective form a pattern. Every pattern is checked exactly
// (each pair of neighbouring blocks exchanged must map the problem onto
// itself) before it is used.
//
// Presolve mode (out flag given, SYMMETRY 1 on the reduced problem) orders
// the blocks: bounds tightened by a counting argument over rows met by two
// blocks, and ordering rows x - y <= 0 between neighbouring blocks. Record
// mode (no out flag, SYMMETRY 2 in the driver) stores the patterns as the
// structures of a symmetry record.
#pragma once

struct vntenv;
struct vntlp;

// 0 or 1001 (or the status of a failing row addition). With out, *out is
// 0, 1 when a bound was tightened, 2 when ordering rows were added.
int symm_find_patterns(vntenv *env, vntlp *lp, int *out);
