// The quadratic-constraint store of a problem.
//
// Each constraint reads
//   sum_k linval[k] x[linind[k]] + sum_k quadval[k] x[quadrow[k]] x[quadcol[k]]  (<= or >=)  rhs
// and is kept in a normal form after every append and normalisation:
//   - triplets in the lower triangle (quadrow >= quadcol), sorted by column
//     then row, no (row, column) pair twice, zero coefficients kept;
//   - no linear column twice, the terms in order of first occurrence.
// The problem holds its store by pointer (vntlp::qc, null while it has none)
// and reaches it through its hooks; the owner installs them once at load.
#pragma once
#include <cstdint>

#include "base/util_detclock.h"

struct vntenv;
struct vntlp;
struct nameset;
struct cholfactor;

struct qconstr {
  int32_t linnzcnt;
  int64_t quadnzcnt;
  double rhs;
  char sense;  // 'L' at most, 'G' at least
  int32_t *linind;
  double *linval;
  int32_t *quadrow;
  int32_t *quadcol;
  double *quadval;
  // Factor data of the constraint's matrix: built by the factorization of
  // the quadratic part, dropped whenever the columns of the problem change.
  int64_t fullnzcnt;
  int32_t *fullrow;
  int32_t *fullcol;
  double *fullval;
  int64_t *pivotmap;
  int32_t *factorcol;
  int32_t qdim;
  int32_t factorncols;
  double factorscalar;
  int32_t *qcols;
  int32_t *colpos;
  cholfactor *factor;
};

struct qconstrstore {
  int32_t count;
  int32_t capacity;
  qconstr **records;  // slots count..capacity-1 are null
  nameset *names;     // null: every constraint has its default name q<i+1>
};

// Number of constraints of the problem's store (0 without one).
int32_t qcp_count(const vntenv *env, const vntlp *lp);
// The problem is valid and its store has a name set.
bool qcp_has_names(const vntlp *lp);

// Record life. qcp_init_record sets the creation values and allocates the
// arrays for the counts; 0 or 1001 (also for a negative count).
int qcp_init_record(qconstr *q, int32_t linnzcnt, int64_t quadnzcnt);
void qcp_free_record(qconstr **qp);
// Drops the factor data of a record (factor record, pivot map, factor
// columns) and the symmetric expansion with its local numbering.
void qcp_free_q_factor(qconstr *q);
void qcp_free_q_expansion(qconstr *q);

// Store life.
qconstrstore *qcp_store_create(int *status);
int qcp_store_reserve(qconstrstore *s, int32_t n);
// Builds a record from copies of the arrays, normalises it (symmetric: the
// triplets must form a full symmetric matrix, 5012 otherwise) and appends
// it with its name (UTF-8, null for the default name). 0, 1001, 5012 or a
// name-set error; on failure the store is as it was, its growth aside.
int qcp_store_append(qconstrstore *s, int symmetric, int32_t linnzcnt, int64_t quadnzcnt, char sense,
                     const int32_t *linind, double rhs, const double *linval, const int32_t *quadrow,
                     const int32_t *quadcol, const double *quadval, const char *name, detclock *clock);
int qcp_normalize(qconstr *q, int symmetric, detclock *clock);
// Deletes records first..last (a valid range) and their names.
void qcp_store_delete_range(qconstrstore *s, int32_t first, int32_t last);
int qcp_reset_store(qconstrstore **sp);
void qcp_free_store(qconstrstore **sp);
// Frees *target and makes it a copy of src (null src: null target).
int qcp_duplicate_store(qconstrstore **target, const qconstrstore *src, detclock *clock);

// The store of a problem.
void qcp_free_problem_qconstrs(vntlp *lp);
int qcp_reset_problem_store(vntlp *lp);
int qcp_copy_problem_qconstrs(vntenv *env, vntlp *dst, const vntlp *src);
int qcp_append_linear_terms(vntenv *env, vntlp *lp, int32_t i, int32_t cnt, const int32_t *cols, const double *vals);
// Follow a deletion of columns first..last, or of the columns with
// mark[j] == -1 (newindex[j] the new index of a kept column).
void qcp_delete_column_range(vntlp *lp, int32_t first, int32_t last);
void qcp_delete_column_set(vntlp *lp, const int32_t *mark, const int32_t *newindex);

// Name of constraint i: the stored name, else the environment's name
// function, else "q<i+1>" (in the environment's name buffer).
const char *qcp_get_name(vntenv *env, vntlp *lp, int64_t i);

// Installs the store's problem hooks (once).
void qcp_install_hooks();
