// Zero-half cuts (type 9): combinations of rows that, with every integer
// column measured from a bound and every row scaled to integral
// coefficients, have only even coefficients, an odd right-hand side and a
// combined slack of at most 0.8 at the LP point. The search works on the
// rows modulo 2 (cut_mod2.h); each combination found is aggregated into a
// base row from which the cut-building kit derives the cut. The cuts go
// through a scratch part and the cut selection into the thread's
// separation part.
#pragma once
#include <cstdint>
#include <vector>

#include "cuts/cut_mod2.h"

struct vntenv;
struct vntlp;
struct mipstate;
struct sepworkspace;
struct cutpool;
struct cutpoolpart;
struct cutrow;
struct detclock;

// Column classes of the system.
enum cut_zh_class : char {
  ZH_CONTINUOUS = 0,
  ZH_AT_LOWER = 1,
  ZH_AT_UPPER = 2,
  ZH_FREE = 3,
  ZH_FROM_LOWER = 4,
  ZH_FROM_UPPER = 5,
};

// Class of a non-continuous column with bounds lb, ub at value x.
cut_zh_class cut_zerohalf_class(char ctype, double lb, double ub, double x);

// The system of one separation call.
struct zerohalfsystem {
  // Columns: class per structural column; system columns in column order.
  std::vector<char> cls;
  std::vector<int32_t> syscol;  // per structural column: system column or -1
  std::vector<int32_t> wscol;   // per system column: structural column
  std::vector<double> xp;       // value measured from the bound
  std::vector<double> range;    // ub - lb, or 1e20 with an infinite bound
  std::vector<char> isfree;
  // Rows.
  std::vector<int64_t> beg, end;
  std::vector<int32_t> col;  // system column of each entry
  std::vector<double> coef;  // integral coefficient
  std::vector<double> rhs;   // floored
  std::vector<double> slack;
  std::vector<int32_t> wsrow;  // workspace row of each system row
  std::vector<double> mult;    // per workspace row: multiplier (0: not in the system)
  int32_t nsys() const { return int32_t(wsrow.size()); }
  int32_t ncols() const { return int32_t(wscol.size()); }
};

// Classifies the columns and transforms the first R workspace rows into
// system rows. pi (one per workspace row) and objsen choose the side of
// equality rows; pi null: no duals. eprhs: the feasibility tolerance.
// 0 or 1001.
int cut_zerohalf_build_system(const sepworkspace *ws, int32_t R, const double *pi, int objsen, double eprhs,
                              zerohalfsystem *sys, detclock *clock);

// What the search works with besides the system.
struct zerohalfctx {
  vntenv *env;
  mipstate *state;
  sepworkspace *ws;
  cutpoolpart *part;  // scratch part of the call
  cutrow *A;          // aggregated base row
  int32_t L;          // length limit
  int32_t L0;         // its floor
  uint32_t genbits;   // generators of the kit
  const zerohalfsystem *sys;
};

// Combinations of the zero rows after elimination, each handed to
// cut_zerohalf_build_cut, until the scratch part holds maxcuts cuts.
// weight: the matrix-row weights after elimination; parity likewise.
int cut_zerohalf_search(zerohalfctx *z, const mod2elim *e, const mod2matrix *m, const char *parity,
                        const double *weight, int32_t maxcuts);

// Aggregates the workspace rows behind the system rows `rows` with their
// multipliers (rounded when asked) and stores the kit's best cut as type 9
// in the scratch part. *stored: a cut was stored; *continuous: the base row
// has a continuous column (set after a plain attempt that stored nothing).
int cut_zerohalf_build_cut(zerohalfctx *z, int32_t count, const int32_t *rows, int rounded, int *stored,
                           int *continuous);

// The length limit after a stored cut of length l.
int32_t cut_zerohalf_adapt_limit(int32_t L, int32_t L0, int64_t l);
