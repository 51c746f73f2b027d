// Model-file readers: format choice and the LP and MPS readers.
//
// A reader parses a whole file into a `filemodel` (rw_model.h) before anything
// else is touched; it returns 0, a negated code for an error it has printed
// itself, or a positive code the caller reports (1001, 1012, 1431-1433 and
// stream errors).  After a failure the record is empty.
#pragma once
#include <cstdint>
#include <cstdio>

struct vntenv;
struct vntchannel;
struct filemodel;
struct nameset;

// File kinds of the dispatch.
enum rw_file_kind : char {
  RW_KIND_LP = 'l',
  RW_KIND_MPS = 'm',
  RW_KIND_SAV = 's',
  RW_KIND_NET = 'n',
  RW_KIND_UNKNOWN = '?',
};

// The kind from a type string ("LP", "MPS", "SAV", "MIN", "NET" as
// prefixes in any case) or, without one, from the file name's extension
// after a compression suffix; 0 when the content must decide.
char rw_kind_from_type(const char *type);
char rw_kind_from_name(const char *filename);
// Chooses the kind of a file to read: type string, name, else the first
// bytes of the file.  0 with *kind set, 1424 for an unknown kind or an empty
// file, or the status of opening the file.
int rw_choose_read_kind(vntenv *env, const char *filename, const char *type, char *kind);

// Reads a model file of the given kind into m and applies the rule for
// continuous models (an LP or MPS file without SOS, indicator, user-cut or
// lazy-constraint data whose columns are all continuous keeps no column
// types).  1424 for a kind it cannot read.
int rw_read_model_file(vntenv *env, vntchannel *prompt, const char *filename, char kind, filemodel *m);

// Reads a model file into a problem and replaces all of its data
// (VNTreadcopyprob without the API frame).  The problem is named after the
// file (UTF-8); on any failure (the file, memory, a check of the stores, the
// permutation of performance-variability runs) the problem is unchanged.
struct vntlp;
int rw_readcopy(vntenv *env, vntlp *lp, const char *filename, const char *type);

int rw_read_mps_file(vntenv *env, const char *filename, filemodel *m);
// LP reader; a null or empty file name reads the environment's standard
// input (prompts on `prompt` when given).
int rw_lp_read(vntenv *env, vntchannel *prompt, const char *filename, filemodel *m);
// The same, reading `in` in place of standard input when the file name is
// null or empty.  Such input is read interactively: after a faulty line
// "Please reenter last line:" goes to `prompt` and the line is entered
// again; out of memory still ends the read.
int rw_lp_read_from(vntenv *env, vntchannel *prompt, const char *filename, FILE *in, filemodel *m);

// Sets the weights 1, 2, 3, ... for each SOS whose weights are all within
// 1e-13 of zero, announcing the first five sets.
void rw_sos_default_weights(vntenv *env, int32_t nsos, const int64_t *sosbeg, double *soswt, const nameset *names);

// What the LP additions reader returns for an existing problem: new rows
// row-wise, new columns by name, and bound and type entries for old and new
// columns as index lists, in the shape of the problem's add and change
// operations.  Column indices below the problem's column count name its
// columns; new columns follow in order of first appearance.
struct rowblock;
struct qconstrstore;
struct lpadditions {
  int32_t newcols;
  char **colnames;  // the new columns' names, one store
  char *colstore;
  int32_t newrows;
  int64_t newnz;
  double *rhs;
  char *sense;
  int64_t *rowbeg;  // newrows + 1
  int32_t *rowind;
  double *rowval;
  char **rownames;
  char *rowstore;
  int64_t nbounds;
  int32_t *bndind;
  char *bndkind;  // 'L', 'U' or 'B'
  double *bndval;
  int32_t ntypes;
  int32_t *typeind;
  char *typeletter;  // 'I', 'B', 'G' or 'S' as read
  int32_t nsos;
  int64_t nsosmem;
  char *sostype;
  int64_t *sosbeg;  // nsos + 1
  int32_t *sosind;
  double *soswt;
  nameset *sosnames;
  rowblock *usercuts;
  rowblock *lazycons;
  rowblock *indicators;
  qconstrstore *qconstrs;
};
void rw_lp_additions_free(lpadditions *a);
// Reads constraints, user cuts, lazy constraints, indicator and quadratic
// constraints, bounds, types and SOS sets in the LP format (no objective)
// for a problem with column names.  A null or empty file name reads `in`
// (standard input when null) interactively.  0 or an error code, reported
// on the error channel; on failure `a` is empty.
int rw_lp_read_additions(vntenv *env, vntchannel *prompt, vntlp *lp, const char *filename, FILE *in, lpadditions *a);
