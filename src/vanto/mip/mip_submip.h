// Settings of an environment that solves a sub-MIP for another solve
// (heuristics, presolve reductions, cuts): quiet, without the search parts
// that do not pay on small sub-problems, and without incumbent files.
#pragma once

struct vntenv;

// Sets the sub-MIP parameters on env: hidden 2116 to -1 when the node limit
// is at most 2000, MCFCUTS -1, hidden 2077 0, hidden 2144 0.25, hidden 2145
// 0, hidden 2136 -1 unless it is 1, and an empty incumbent-file prefix.
void heur_set_submip_params(vntenv *env);
