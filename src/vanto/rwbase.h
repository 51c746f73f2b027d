// Basis files, vector files, the restart file of the simplex drivers, and
// the installation of what the file readers read as an advanced start.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct vntenv;
struct vntlp;

// Installs an advanced start in the problem's basis record: the statuses
// when both arrays are given, column values (row slacks computed when not
// given), row duals (reduced costs computed when not given), all in the
// user's terms.  The record is replaced; derived data of the last solve are
// invalidated.  0, 1004 (nothing to install), 1001, or a data-check error
// (negated, printed).
int rw_install_start(vntenv *env, vntlp *lp, const int *cstat, const int *rstat, const double *x,
                     const double *slack, const double *dj, const double *pi);

// The problem's names of a kind (NAME_COL, NAME_ROW), or, for a problem
// without them, the names its files are written with (the environment's
// name function or "x1", "c1", ...), held in `store`.
struct rw_namelist {
  std::vector<std::string> store;
  std::vector<const char *> ptr;
};
const char *const *rw_file_names(vntenv *env, const vntlp *lp, int kind, rw_namelist *list);

// Basis file writers: the simplex form (from the solution of the last
// simplex solve) and the record form (from the basis record).  0, 1421,
// 1001, or a printed error negated (1422, 1555); the caller reports.
int rw_write_basis_from_simplex(vntenv *env, vntlp *lp, const char *filename);
int rw_write_basis_from_record(vntenv *env, vntlp *lp, const char *filename);

// Basis file reader.  mode 'b' lenient, 'x' strict (the restart file: no
// default extension, header counts checked, every name must be known,
// "ENDATA" required).  cstat/rstat are the caller's arrays; *cval/*rval
// are new arrays handed over when the file held superbasic lines, else
// null.  Without row senses, SC, SR and BR lines are refused (1554).
int rw_read_basis(vntenv *env, const char *filename, int ncols, int nrows, const char *const *colnames,
                  const char *const *rownames, int *cstat, int *rstat, double **cval, double **rval,
                  const char *senses, int mode);
// Mode 'b' with a nonzero status reported on the error channel.
int rw_read_basis_report(vntenv *env, const char *filename, int ncols, int nrows, const char *const *colnames,
                         const char *const *rownames, int *cstat, int *rstat, double **cval, double **rval,
                         const char *senses);
// The network optimizer's entry: statuses only, no superbasic lines.
int rw_read_basis_file(vntenv *env, const char *filename, int ncols, int nrows, const char *const *colnames,
                       const char *const *rownames, int *cstat, int *rstat);

// The restart file name of a problem name: compression suffix and last
// extension taken off, ".xxx" appended.
std::string rw_restart_file_name(const char *probname);
// Loads the restart file as the advanced start (mode 1 primal, 2 dual
// simplex, which refuses superbasic values); prints whether it succeeded.
int rw_load_restart_file(vntenv *env, vntlp *lp, int mode);
