// The heuristics of the identifiers (heur_table.def) and their entries.
#pragma once
#include <cstdint>

#include "heur/heur_mgr.h"

#define HEUR_ID(id, name, fn) int fn(heurrun &r, int *found, double *objective);
#include "heur/heur_table.def"
#undef HEUR_ID

// Id 2: rounds the node LP solution's fractional columns one at a time,
// the rows' slacks and singleton columns absorbing the change.
int heur_singleton_round(heurrun &r, int *found, double *objective, int lazytag);
// Id 8: repairs the rows violated by a rounded start point by shifting
// the integer columns that cannot be rounded freely (at most 10 passes).
int heur_lock_round(heurrun &r, const double *start, int shufflefirst, int *found, double *objective, int lazytag);
// The finish of the lock rounding on the working ranges lo, hi.
int heur_lock_round_finish(heurrun &r, double cutoff, const double *lo, const double *hi, int *found, double *objective,
                           int lazytag);
// Ids 11, 12, 13: the start point from a stored point (selector
// 2100000000), the lower (-1) or the upper bounds (1), then id 8.
int heur_round_from_start(heurrun &r, int selector, int *found, double *objective, int lazytag, int32_t pointidx);
// Id 7: randomised fix-and-resolve dive.
int heur_dive_fix_round(heurrun &r, int *found, double *objective, int lazytag);
// What id 7 does after a round that left d > 0 infeasibilities (fractional
// columns, SOS sets, indicators) with n0 fractional columns at the start:
// true to go on (in *mode, switched to nearest rounding once the start
// mode had its n0 rounds), false to stop. A dive thus runs at most n0 + 1
// rounds with infeasibility left, the last of them in mode 2.
bool heur_dive_goes_on(int32_t d, int32_t n0, int64_t rounds, int *mode);
// Id 18: lock dive.
int heur_lock_dive(heurrun &r, int *found, double *objective, int lazytag);
// The give-up rule of id 18 in dive step i: v the fractionality measure
// against the start sum, w the reference work (root LP + 2e8 ticks), t the
// ticks used so far.
bool heur_lock_dive_gives_up(double v, int32_t i, double w, double t);
// The fixing choice of a lock-dive step over nf fractional columns (in list
// order) with values x, rounding penalties down/up (already corrected by the
// objective) and flags hard (not freely roundable) and binary: an infinite
// penalty (1e20 or more) moves that side's bound off the value; without such
// a move the hard column of highest score |down - up| (+1e6 for binaries,
// the first on ties) is rounded up when down >= up, else down. Writes the
// bound changes (column, 'L' or 'U', value; at most 2 nf) and returns their
// number.
int32_t heur_lock_dive_choose(int32_t nf, const int *cols, const double *x, const double *down, const double *up,
                              const char *hard, const char *binary, double t, int *chgcol, char *chgkind,
                              double *chgval);
// Id 10: feasibility pump.
int heur_feaspump(heurrun &r, int *found, double *objective);
