// The static parameter rows (generated from param_table.def) and the
// registry's internal lookups, shared by the parameter sources.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/param.h"

struct vntenv;

enum param_blockid { PB_gen, PB_mip, PB_bar, PB_qp, PB_net };
enum param_visibility { PARAM_VIS = 0, PARAM_HIDDEN_CONST = 1, PARAM_HIDDEN = 2 };

// The largest thread count the thread parameters accept. It is fixed, not
// the processors of the machine at hand, so that a program or parameter file
// that asks for n threads runs the same on every machine (more threads than
// processors run as asked).
constexpr int32_t PARAM_THREADS_MAX = 1024;

struct paramrow {
  int num;
  int type;
  int block;
  size_t offset;  // of the value inside its block
  int vis;
  const char *name;  // "VNT_PARAM_" id (the registry name only when visible)
  int64_t idef, imin, imax;
  double ddef, dmin, dmax;
  const char *sdef;
};

extern const paramrow param_rows[];
extern const int param_nrows;

// Row of a number: 0 and the row (null for an undefined number of a range),
// or 1013 when no range holds it. Charges the lookup's ticks.
int param_lookup(vntenv *env, int num, const paramrow **row);
void *param_loc(const vntenv *env, const paramrow *p);
int64_t param_row_imax(const vntenv *env, const paramrow *p);
const paramrow *param_row_ordered(int i);
bool param_row_is_default(const vntenv *env, const paramrow *p);
