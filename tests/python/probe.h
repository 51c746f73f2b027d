/* Small C entries that the test build of the module wraps (probe_decl.py), so
   that every argument conversion of the wrapper frame runs from Python. */
#ifndef VANTO_PY_PROBE_H
#define VANTO_PY_PROBE_H
#include <stddef.h>

#include "vanto/vanto.h"

int probe_text(const char *s, char *buf);
int probe_names(char **names, char *buf);
int probe_text_n(const char *s, char *buf, int n);
int probe_names_n(char **names, char *buf, int n);
long long probe_long(long long v);
int probe_size(size_t n, long long *out);
int probe_double(double d, double *out);
int probe_ints(const int *a, int n);
int probe_doubles(const double *a, int n, double *sum);
/* Writes begin..end into x[0..end-begin], as the range queries do. */
int probe_fill(double *x, int begin, int end);
/* The bytes as unsigned values, joined by "," into the 64-byte buffer;
   returns m, or -1 for a null array. */
int probe_bytes(int m, const char *bytes, char *buf);
/* Writes 'G' into *sense (one character output); -1 for null. */
int probe_sense(char *sense);
/* Writes the characters 'a' + k for k = begin..end; -1 for null. */
int probe_chars(char *out, int begin, int end);
void *probe_object(void *o);
void probe_none(void);
/* Queries with the library's two-call protocols, over fixed data: the name
   "objname", the senses "LGELG", the names c0..c4 and a sparse matrix whose
   column j has j % 3 nonzeros. */
int probe_getname(char *buf, VNTSIZE space, VNTSIZE *surplus);
int probe_getsense(char *buf, int begin, int end);
int probe_getnames(char **names, char *store, VNTSIZE storespace, VNTSIZE *surplus, int begin, int end);
int probe_getcols(int *nzcnt, int *beg, int *ind, double *val, int matspace, int *surplus, int begin, int end);
/* Installs (on) or removes a cut callback of C on env: the status of the
   setter. */
int probe_cutcallback(VNTENVptr env, int on);
/* Network problems, which the module's API takes but cannot make: a new
   network read from a file (NULL with the status in *status when it cannot
   be had), its counts, and its release. */
VNTNETptr probe_netread(VNTENVptr env, const char *filename, int *status);
int probe_netcounts(VNTENVptr env, VNTNETptr net, int *nodes_arcs);
int probe_netfree(VNTENVptr env, VNTNETptr net);
#endif
