// The pending addition cache of a problem: columns, rows and coefficients
// added while the stored data has no room for them, or while earlier
// additions are pending, are kept here and merged in one pass (a flush) the
// next time the problem is read, solved or changed.
#pragma once
#include <cstdint>

#include "problem/prob_lp.h"

struct vntenv;
struct prob_additions;

struct addcache {
  int32_t startcols;  // stored column count when the cache became non-empty
  int32_t startrows;
  int64_t startnz;
  int32_t clean;  // 1 when nothing is pending
  // 1: additions wait here even when they fit the stored data (kept when
  // the cache is emptied)
  int32_t defer;
  // Pending columns.
  int32_t ncols;
  int32_t colcap;
  double *obj;
  double *lb;
  double *ub;
  char *ctype;     // made when types are first given (earlier columns 'C')
  char **colname;  // own copies, null entries for default names; made on the first name
  // Pending rows.
  int32_t nrows;
  int32_t rowcap;
  double *rhs;
  char *sense;
  double *rngval;
  int32_t rngseen;  // range values were given
  char **rowname;
  // Pending coefficients as triplets (indices of the merged problem).
  int64_t nnz;
  int64_t nzcap;
  int32_t *nzrow;
  int32_t *nzcol;
  double *nzval;
};

// Appends the additions to the cache (creating it when needed). Names are
// copied. 0 or 1001; nothing is added on failure.
int prob_cache_add(vntenv *env, vntlp *lp, const prob_additions &a);
// Appends coefficient triplets. 0 or 1001.
int prob_cache_add_coefs(vntenv *env, vntlp *lp, int64_t n, const int32_t *rows, const int32_t *cols,
                         const double *vals);
bool prob_cache_is_full(const addcache *c);
// On: the problem's additions wait in the cache even when they fit the
// stored data, and are merged in one pass once the cache holds as much as
// the stored problem, or at the next prob_complete (a caller that adds
// many small blocks and reads none of them back pays for a few merges,
// not one per block). Off: they go straight in again when they fit (what
// is pending stays). 0 or 1001.
int prob_cache_defer(vntlp *lp, bool on);
// Empties the cache without applying it.
void prob_cache_discard(addcache *c);
void prob_cache_free(lpdata *d);
// Applies and empties the cache. On failure the cache keeps every pending
// item and the stored data are unchanged.
int prob_cache_flush(vntenv *env, vntlp *lp);
// Merges the pending additions of the problem (0 when there are none).
int prob_complete(vntenv *env, vntlp *lp);
// prob_complete for a valid problem; 0 otherwise (the caller's checks report).
int prob_complete_if_valid(vntenv *env, vntlp *lp);
// Pending columns of type t.
int32_t prob_cache_count_type(const addcache *c, char t);
// A column type given to pending columns makes the problem a mixed-integer one.
void prob_update_type_pending(vntlp *lp);
// Sets the type of pending column k (creating the type array); an 'S' or
// 'N' column that becomes 'B', 'C' or 'I' gets lower bound 0. 0 or 1001.
int prob_cache_set_ctype(addcache *c, int32_t k, char t);
// Renames pending column (row) k; 0 or 1001.
int prob_cache_set_colname(addcache *c, int32_t k, const char *name);
int prob_cache_set_rowname(addcache *c, int32_t k, const char *name);
