// Basis files, vector files, the restart file of the simplex drivers, and
// the installation of what the file readers read as an advanced start.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/env_apiframe.h"
#include "problem/prob_cache.h"

struct vntenv;
struct vntlp;

// The frame of the file entry points: handle checks, a fixed-type problem
// replaced by the fixed problem it holds, pending additions merged, then
// body(env, lp) inside the API frame (a failure reported once).
template <class Body> int rw_file_entry(VNTCENVptr env, VNTCLPptr lp, Body body) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = env_check_handles_redirect(e, &q)) return f.ret(st);
  return f.run([&] {
    if (int st = prob_complete(e, q)) return st;
    return body(e, q);
  });
}

// Installs what a file reader read as the problem's advanced start
// (VNTcopystart): statuses when both arrays are given, column values, row
// slacks, reduced costs, row duals, in the user's terms.  0 or the status
// negated (reported already).
int rw_install_start(vntenv *env, vntlp *lp, const int *cstat, const int *rstat, const double *x, const double *slack,
                     const double *dj, const double *pi);

// The problem's names of a kind (NAME_COL, NAME_ROW), or, for a problem
// without them, the names its files are written with (the environment's
// name function or "x1", "c1", ...), held in `store`.
struct rw_namelist {
  std::vector<std::string> store;
  std::vector<const char *> ptr;
};
const char *const *rw_file_names(vntenv *env, const vntlp *lp, int kind, rw_namelist *list);

// Column and row names of a problem's basis and vector files, with their
// widths (names cut at 255 bytes).
struct rw_filenames {
  rw_namelist cl, rl;
  const char *const *cols;
  const char *const *rows;
  size_t cw = 0, rw = 0;
  rw_filenames(vntenv *env, const vntlp *lp);
};
// The name cut at 255 bytes and padded with blanks to width, in buf.
const char *rw_pad_name(std::string &buf, const char *name, size_t width);

// Lookups of names through a sorted permutation.
struct rw_sortednames {
  const char *const *names;
  int64_t n;
  std::vector<int32_t> perm;
  rw_sortednames(vntenv *env, const char *const *nm, int64_t count);
  int32_t find(vntenv *env, const char *name) const;
};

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
                  const char *const *rownames, int *cstat, int *rstat, double **cval, double **rval, const char *senses,
                  int mode);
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
