/* Test entries of the wrapper frame (see probe.h). */
#include "probe.h"

#include <stdio.h>
#include <string.h>

/* Copies s into the 64-byte buffer; returns its length, or -1 for null. */
int probe_text(const char *s, char *buf) {
  if (!s) return -1;
  snprintf(buf, 64, "%s", s);
  return (int)strlen(s);
}

/* Joins the names with "," into the 256-byte buffer; returns their count, or
   -1 for a null array. */
int probe_names(char **names, char *buf) {
  if (!names) return -1;
  int n = 0;
  size_t used = 0;
  buf[0] = 0;
  for (; names[n]; ++n) used += (size_t)snprintf(buf + used, used < 256 ? 256 - used : 0, "%s%s", n ? "," : "", names[n]);
  return n;
}

/* The same with a count, as entries that pair a string or list with one. */
int probe_text_n(const char *s, char *buf, int n) {
  (void)n;
  return probe_text(s, buf);
}

int probe_names_n(char **names, char *buf, int n) {
  (void)n;
  return probe_names(names, buf);
}

long long probe_long(long long v) { return v; }

int probe_size(size_t n, long long *out) {
  if (!out) return -1;
  *out = (long long)n;
  return 0;
}

int probe_double(double d, double *out) {
  if (!out) return -1;
  *out = d;
  return 0;
}

/* The sum of the first n ints, or -1 for a null array. */
int probe_ints(const int *a, int n) {
  if (!a) return -1;
  int s = 0;
  for (int i = 0; i < n; ++i) s += a[i];
  return s;
}

int probe_doubles(const double *a, int n, double *sum) {
  if (!a || !sum) return -1;
  *sum = 0;
  for (int i = 0; i < n; ++i) *sum += a[i];
  return 0;
}

void *probe_object(void *o) { return o; }

void probe_none(void) {}
