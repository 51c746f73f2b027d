// Set variables (kind 12) and the set constraints over them: expressions
// tied to a column (kinds 13-17) and relations between set variables or
// against a constant list (kinds 18-26).
//
// A set variable takes as value a subset of a finite universe of values;
// equal values are distinct elements. No optimizer sees a set variable: the
// linearisation gives each element a binary column (1: the element belongs
// to the set) and writes the set constraints as rows over these columns.
// Values are compared by exact equality of doubles. In relations, the
// counterpart of an element in another set variable is the first element of
// the other universe with an equal value; a later element of a repeated
// value is never a counterpart.
#pragma once
#include <cstdint>

#include "genc/genc_table.h"

struct vntenv;
struct vntlp;

// One set variable: the universe, the required values, and per element its
// binary column (set by the linearisation, 0 before) and its result (-1:
// nothing writes results, so VNTEgetsetvarvalues reports -1 for members).
// The record and its arrays are one allocation.
struct setvarrec {
  int32_t n;
  double *values;
  int32_t m;
  double *required;
  int32_t *elemcol;
  int32_t *result;
};

// x = f(S) for kinds 13 (membership of e), 14 (cardinality), 15 (weighted
// sum), 16 (smallest weight), 17 (largest weight). The weights follow the
// record in the same block; the reference list holds x.
struct setexprrec {
  gcintlist ref;
  int32_t kind;
  int32_t setvar;
  double e;
  int32_t k;
  double *w;
};

// A relation of kinds 18-26: set-variable indices s1, s2, s3 (s3 for union
// and intersection; strict for the subset in flags[3]), the four flags of
// the domain (within, covers, excludes, strict), and the constant values
// of kinds 19 and 26 behind the record.
struct setrelrec {
  int32_t kind;
  int32_t s1, s2, s3;
  int32_t flags[4];
  int32_t n;
  double *values;
};

constexpr int GENC_SETDOM_WITHIN = 0;
constexpr int GENC_SETDOM_COVERS = 1;
constexpr int GENC_SETDOM_EXCLUDES = 2;
constexpr int GENC_SETDOM_STRICT = 3;

const gconstrops *genc_setvar_ops();
const gconstrops *genc_setexpr_ops();
const gconstrops *genc_setrel_ops();

// A record with the universe and required values copied; element columns 0,
// results -1. Null on memory (or a negative count).
setvarrec *genc_setvar_build(vntenv *env, int32_t n, const double *values, int32_t m, const double *required);
// The internal adders (names in UTF-8, statuses unreported). The entries
// check handles, counts (1003), arrays (1004), the column x (1201) and that
// each set-variable index names a set variable of the problem (1200, after
// the range line of fname that names the index); the linearisation checks
// them again, since set variables may be deleted later.
int genc_setvar_add(vntenv *env, vntlp *lp, int32_t n, const double *values, int32_t m, const double *required,
                    const char *name);
int genc_setexpr_add(vntenv *env, vntlp *lp, const char *fname, int kind, int32_t x, int32_t setvar, double e,
                     int32_t k, const double *w, const char *name);
int genc_setrel_add(vntenv *env, vntlp *lp, const char *fname, int kind, int32_t s1, int32_t s2, int32_t s3,
                    const int32_t flags[4], int32_t n, const double *values, const char *name);
// The set variable of an index, 1200 (reported) when there is none.
int genc_setvar_lookup(vntenv *env, vntlp *lp, int32_t index, setvarrec **out);
// The counterpart in b of value v: the first element with an equal value,
// -1 when there is none.
int32_t genc_setvar_find(const setvarrec *b, double v);
