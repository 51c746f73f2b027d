/* Small C entries that the test build of the module wraps (probe_decl.py), so
   that every argument conversion of the wrapper frame runs from Python. */
#ifndef VANTO_PY_PROBE_H
#define VANTO_PY_PROBE_H
#include <stddef.h>

int probe_text(const char *s, char *buf);
int probe_names(char **names, char *buf);
int probe_text_n(const char *s, char *buf, int n);
int probe_names_n(char **names, char *buf, int n);
long long probe_long(long long v);
int probe_size(size_t n, long long *out);
int probe_double(double d, double *out);
int probe_ints(const int *a, int n);
int probe_doubles(const double *a, int n, double *sum);
void *probe_object(void *o);
void probe_none(void);
#endif
