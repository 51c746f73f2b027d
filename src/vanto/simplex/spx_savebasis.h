// Saving the basis of a simplex solution into the problem's basis record
// (statuses, optional primal start values, dual norms with the basis head).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct detclock;

// Saves the basis of the problem's simplex solution (methods 1, 2, 8, 9,
// 10 on a non-quadratic problem); nothing for other solutions. dnorms: the
// dual norms by basis position or null. 0 or 1001.
int spx_save_basis(vntenv *env, vntlp *lp, const double *dnorms);
// The simplex save; savestart also stores primal start values.
int spx_save_simplex_basis(vntlp *lp, const double *dnorms, int savestart, detclock *clock);
// Dual norms with the encoded basis head (j for column j, -i-1 for the
// range, slack or artificial column of row i); 1.0 for every position when
// norms is null. 0 or 1001.
int spx_save_dual_norms(vntlp *lp, const double *norms, detclock *clock);
// Row of basic variable j (j at or above the structural columns).
int spx_unit_row(const vntlp *lp, int j);

// Longest file name of the basis files written during a run.
constexpr int SPX_BASIS_NAME_MAX = 1031;
// The problem name without a trailing compression suffix (".bz2", ".gz",
// ".z" in any case, only from a longer name) and without its extension
// (the part from the last '.' after the last '/' or '\\'), into out
// (SPX_BASIS_NAME_MAX + 1 bytes; a longer name is cut).
void spx_strip_compression_suffix(char *out, const char *name);
// Writes the basis of the running solve to the problem name's ".xxx" file:
// kind 'X' the recovery file after a run failed for memory, any other kind
// the periodic basis file. Prints a line on success; a failed write is
// reported by the writer and the run goes on.
void spx_write_recovery_basis(vntenv *env, vntlp *lp, int kind);
// The periodic basis file when the iteration count itcnt is a nonzero
// multiple of the basis interval (BASINTERVAL).
void spx_basis_interval_write(vntenv *env, vntlp *lp, int64_t itcnt);
