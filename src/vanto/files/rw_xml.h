// XML solution files: the writer of "VANTOSolution" documents (header,
// quality, constraint and variable lists at the write levels), the reader of
// solution files on expat, and the solution-quality measures the writer
// records.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct vntenv;
struct vntlp;
struct textstream;

// ---- writer -------------------------------------------------------------------

// One XML file being written: the stream, the escape buffer and the depth of
// the element layout (one blank per level).
struct xmlwriter {
  textstream *ts = nullptr;
  char esc[1024];
  int depth = 0;
  bool inattrs = false;  // a "header" or "quality" element is open
};

// Escapes text into w->esc: & < > ' and the double quotation mark become
// entities, tab, line feed and carriage return character references, other
// control bytes '?'.  Copying stops once 255 or more bytes were produced,
// but never inside a UTF-8 character.  Returns w->esc.
const char *rw_xml_escape(xmlwriter *w, const char *text);

// Element writers on an open writer.  values: a full column vector given by
// the caller, or null for the problem's current solution.  Each returns 0 or
// a status (negated when already printed).
int rw_xml_write_header(vntenv *env, vntlp *lp, int level, const double *values, int index, xmlwriter *w);
int rw_xml_write_quality(vntenv *env, vntlp *lp, const double *values, xmlwriter *w);
int rw_xml_write_linear_constraints(vntenv *env, vntlp *lp, int level, const double *values, xmlwriter *w);
int rw_xml_write_quadratic_constraints(vntenv *env, vntlp *lp, int level, const double *values, xmlwriter *w);
int rw_xml_write_indicators(vntenv *env, vntlp *lp, int level, const double *values, xmlwriter *w);
int rw_xml_write_variables(vntenv *env, vntlp *lp, int level, const double *values, xmlwriter *w);

// Writes a whole solution file for the current solution (values null, index
// -1), pool solution index (index 0 or more) or the given values (index -2).
// No handle checks, nothing reported; the status (negated when printed) is
// returned. multi: a "VANTOSolutions" root with the current solution and
// then every solution of the pool.
int rw_xml_write_solution_file(vntenv *env, vntlp *lp, const char *filename, const double *values, int index,
                               int multi);

// Writes MIP starts first..last (the caller has checked the range) as
// "VANTOSolution" elements of MIP-start form, inside a "VANTOSolutions" root
// when multi is set: the stored starts (kind 1) or the pool solutions, -1
// the incumbent (kind 0, their discrete entries).  No handle checks, nothing
// reported; the status (negated when printed) is returned.
int rw_xml_write_mipstarts_file(vntenv *env, vntlp *lp, const char *filename, int first, int last, int multi, int kind);

// The incumbent-file writer of the MIP search: the values (or, without
// them, the current solution) as one "VANTOSolution".  Handle checks and
// 1217 without values and without a solution; nothing reported.
int rw_write_solution_values(vntenv *env, vntlp *lp, const char *filename, const double *values);

// ---- reader -------------------------------------------------------------------

// MIP starts read from an XML file: starts in file order, each with its
// entries (later entries of a column replace earlier ones), effort level and
// name (empty: default name).
struct rw_mipstarts {
  std::vector<int64_t> beg;
  std::vector<int32_t> ind;
  std::vector<double> val;
  std::vector<int32_t> effort;
  std::vector<int32_t> level;  // the "writeLevel" of each start (1 without one)
  std::vector<std::string> names;
};
// Reads every "VANTOSolution" of an XML MIP-start file (default extension
// ".mst") against ncols columns (by name when colnames is given, else by
// index).  Status 0 or an error (negated when printed).
int rw_read_mipstarts_file(vntenv *env, const char *filename, int ncols, const char *const *colnames,
                           rw_mipstarts *out);

// The arrays the solution reader hands out, freed with the holder.
struct rw_solarrays {
  int *cstat = nullptr, *rstat = nullptr;
  double *x = nullptr, *slack = nullptr, *dj = nullptr, *pi = nullptr;
  rw_solarrays() = default;
  rw_solarrays(const rw_solarrays &) = delete;
  rw_solarrays &operator=(const rw_solarrays &) = delete;
  ~rw_solarrays();
};

// Reads the first "VANTOSolution" of an XML solution file (default extension
// ".sol") into new arrays owned by the caller: column and row statuses,
// column values, row slacks, reduced costs and duals, each null when the
// file gave none of that kind.  Entries are found by name when names are
// given, else by index.  Status 0 or an error (negated when printed:
// -1423, -1425, -1434, -1435, -1551); after an error every output is null.
int rw_read_sol_file(vntenv *env, const char *filename, int ncols, int nrows, const char *const *colnames,
                     const char *const *rownames, int **cstat, int **rstat, double **x, double **slack, double **dj,
                     double **pi);
// The same into a holder, and on an open FILE (the fuzz target).
int rw_read_sol_file(vntenv *env, const char *filename, int ncols, int nrows, const char *const *colnames,
                     const char *const *rownames, rw_solarrays *out);
int rw_read_sol_stream(vntenv *env, void *file, int ncols, int nrows, const char *const *colnames,
                       const char *const *rownames, rw_solarrays *out);
