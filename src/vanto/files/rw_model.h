// The reader result: what a model-file reader hands to the loading step.
//
// A reader fills one `filemodel` with plain arrays allocated through the
// memory layer; whatever it has stored, on success or failure, is freed by
// rw_model_free.  After a failure a reader leaves every field null or zero.
#pragma once
#include <cstdint>

#include "qcp/qcp_store.h"

struct rowblock;
struct nameset;

struct filemodel {
  int32_t ncols;
  int32_t nrows;
  int32_t objsense;  // 1 minimise, -1 maximise
  double *obj;
  double *rhs;
  char *sense;      // 'L', 'E', 'G', 'R'
  int64_t *matbeg;  // ncols + 1 entries
  int32_t *matcnt;
  int32_t *matind;
  double *matval;
  double *lb;
  double *ub;
  double *range;  // null when no row is ranged
  char **colnames;
  char *colstore;
  char **rownames;
  char *rowstore;
  char *objname;
  char *rhsname;
  char *modelname;
  char *rangesname;
  char *boundsname;
  char *ctype;  // null for a continuous model
  int32_t nsos;
  int64_t nsosmem;
  char *sostype;
  int64_t *sosbeg;  // nsos + 1 entries
  int32_t *sosind;
  double *soswt;
  nameset *sosnames;
  int64_t *qbeg;  // ncols + 1 entries, column-wise Q of the objective 1/2 x'Qx
  int32_t *qcnt;
  int32_t *qind;
  double *qval;
  int64_t qnz;
  rowblock *usercuts;
  rowblock *lazycons;
  rowblock *indicators;  // indcol / indtype per row (negative type: complemented)
  qconstrstore *qconstrs;
  int32_t *cstat;  // start basis (SAV files of the older layout): ncols and
  int32_t *rstat;  // nrows statuses, or null
};

// Packs the names names[pick[k]] (names[k] when pick is null), k < n, into
// a new pointer array and one store; both null for n == 0.  0 or 1001.
int rw_pack_names(const char *const *names, const int32_t *pick, int32_t n, char ***outnames, char **outstore);
// A copy of a text in a new block; 0 or 1001.
int rw_dup_text(const char *text, char **out);

// Frees every array, name set, block and store of the record and zeroes it.
void rw_model_free(filemodel *m);

// Total number of nonzeros of the matrix.
inline int64_t rw_model_nnz(const filemodel *m) { return m->matbeg ? m->matbeg[m->ncols] : 0; }
