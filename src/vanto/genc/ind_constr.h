// Indicator constraints (kind 6 of the general-constraint table): the record,
// its operations, the add and read entries and the check at a point.
#pragma once
#include <cstdint>

#include "genc/genc_table.h"

struct vntenv;
struct vntlp;
struct qconstrview;

// One indicator constraint: the indicator column (a list of 0 or 1 columns)
// and the linear part; flags bit 1 complemented, bits 2-5 the type.
struct indconstr {
  gcintlist indcol;
  gclincon lin;
  uint8_t flags;
};

constexpr uint8_t IND_COMPLEMENTED = 2;
inline int ind_type(const indconstr *r) { return (r->flags >> 2) & 0xf; }
inline bool ind_complemented(const indconstr *r) { return (r->flags & IND_COMPLEMENTED) != 0; }
inline int32_t ind_column(const indconstr *r) { return r->indcol.count == 1 ? r->indcol.ind[0] : -1; }

// The operation table of kind 6.
const gconstrops *ind_ops();

// Adds one constraint without the API frame: invalidates (CHANGE_SPECIAL_CONSTRS)
// first, then checks (1003 negative count or type outside 1..3, 1004
// missing arrays, column indices always range-checked (1201), with the data
// check also values (1225, 1233) and repeats (1222)); terms with value 0.0
// are dropped. The name is UTF-8. Status unreported (checks that printed
// come back negated).
int ind_add_one(vntenv *env, vntlp *lp, int indcol, int complemented, int nzcnt, double rhs, int sense,
                const int *linind, const double *linval, int type, const char *name);
// Column z of lp can serve as an indicator column: typed binary, general
// integer within [0, 1], or continuous and fixed at 0 or at 1. A continuous
// column that could take other values is not read as its own value by the
// search (it is clipped to binary there), so the answer would be another
// model's. Otherwise prints a message naming the column and its type, then
// the 3021 line with the column's index, and returns -3021 (printed).
int ind_column_fault(vntenv *env, const vntlp *lp, int32_t z);
// The same check for every indicator constraint of lp's table (the
// optimizer's check: the column's type or bounds may have changed since the
// constraint was added).
int ind_columns_fault(vntenv *env, const vntlp *lp);
// Reads constraint `which` (the caller checked the range) of the problem's
// table: the surplus protocol of VNTEgetindicator.
int ind_get_data(vntenv *env, vntlp *lp, int *indcol, int *complemented, int *nzcnt, double *rhs, char *sense,
                 int *linind, double *linval, int space, int *surplus, int *type, int which);
// Number of indicator constraints of a problem: those of its
// general-constraint table, else those of its internal set, else 0.
int32_t ind_count(const vntlp *lp);
// What the MIP search asks of a problem's indicator constraints (the
// table's, else the internal set's): their number (0 without data) and the
// number violated at x, one value per column.
int32_t ind_search_count(const vntlp *lp);
int64_t ind_search_violated(vntenv *env, const vntlp *lp, const double *x);
// Constraint i as the quality measures read it; false for a bad i.
bool ind_quality_view(const vntlp *lp, int32_t i, qconstrview *v);
// Constraint i as the queries see it, from the table or else from the set
// (type 1, one term: the linked column with coefficient 1). False for a bad i.
struct ind_view {
  int32_t col;
  bool comp;
  int type;
  char sense;
  double rhs;
  int32_t cnt;
  const int32_t *ind;
  const double *val;
};
bool ind_view_of(const vntlp *lp, int32_t i, ind_view *v);
// The record of constraint i (null out of range).
const indconstr *ind_record(const vntlp *lp, int32_t i);
// Check at a point: 1 satisfied, 0 violated.
int ind_check(vntenv *env, const void *data, const double *x);
// Adds the rows the indicator constraints of the table imply at x.
int ind_rows_at_point(vntenv *env, const gconstrtable *t, vntlp *lp, const double *x);
// Number of violated active constraints at x (the candidate check).
int64_t ind_count_violated(vntenv *env, const vntlp *lp, const double *x);
// rhs - activity of constraint i at x (0.0 for a bad i).
double ind_slack_at(vntenv *env, const vntlp *lp, int32_t i, const double *x);
// Appends n terms to the linear part of constraint i of the table (the
// reference counts follow); 1200 for a bad i or without a table, 1201 for a
// column out of range, 1001.
int ind_append_terms(vntenv *env, vntlp *lp, int32_t i, int32_t n, const int32_t *ind, const double *val);
// Indicator column and sense of constraint i of a table; -1 for a null
// table, a bad i or (column) a constraint without indicator column.
int32_t ind_get_column(const gconstrtable *t, int32_t i);
int ind_get_sense(const gconstrtable *t, int32_t i);
// Infeasibility of a constraint at x (the rule of its type; positive: the
// activity too large) and its slack (1e20 when the indicator is off).
double ind_infeasibility(vntenv *env, const ind_view &r, const double *x);
double ind_slack_value(vntenv *env, const ind_view &r, const double *x);
