/* Test entries of the wrapper frame (see probe.h). */
#include "probe.h"

#include <stdio.h>
#include <string.h>

/* Copies s into the 64-byte buffer; returns its length, or -1 for null. */
int probe_text(const char *s, char *buf) {
  if (!s) return -1;
  snprintf(buf, 64, "%s", s);
  /* The length is that of s itself, even when the buffer holds only its first 63 characters. */
  return (int)strlen(s);
}

/* Joins the names with "," into the 256-byte buffer; returns their count, or
   -1 for a null array. */
int probe_names(char **names, char *buf) {
  if (!names) return -1;
  int n = 0;
  size_t used = 0;
  buf[0] = 0;
  /* The array ends at its first null pointer; an empty one leaves the empty string and returns 0. */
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

int probe_fill(double *x, int begin, int end) {
  if (!x) return -1;
  /* Both ends are included: begin 2 and end 4 write 2, 3, 4 into x[0..2], and end below begin
     writes nothing. */
  for (int k = begin; k <= end; ++k) x[k - begin] = k;
  return 0;
}

int probe_bytes(int m, const char *bytes, char *buf) {
  if (!bytes) return -1;
  size_t used = 0;
  buf[0] = 0;
  /* The cast makes byte 0xFF print as 255 where char is signed. */
  for (int k = 0; k < m; ++k)
    used += (size_t)snprintf(buf + used, used < 64 ? 64 - used : 0, "%s%u", k ? "," : "", (unsigned char)bytes[k]);
  return m;
}

int probe_sense(char *sense) {
  if (!sense) return -1;
  *sense = 'G';
  return 0;
}

int probe_chars(char *out, int begin, int end) {
  if (!out) return -1;
  for (int k = begin; k <= end; ++k) out[k - begin] = (char)('a' + k);
  return 0;
}

void *probe_object(void *o) { return o; }

void probe_none(void) {}

/* Also the length of the sense string below, so the range checks keep its index within the five
   letters. */
#define PROBE_N 5

int probe_getname(char *buf, VNTSIZE space, VNTSIZE *surplus) {
  const char *name = "objname";
  VNTSIZE need = (VNTSIZE)strlen(name) + 1;
  *surplus = 0;
  /* The name needs 8 bytes with its terminator. A first call with space 0 gets surplus -8 and 1207
     without touching buf; a second call with 8 succeeds. */
  if (space < need) {
    *surplus = space - need;
    return 1207;
  }
  memcpy(buf, name, (size_t)need);
  return 0;
}

int probe_getsense(char *buf, int begin, int end) {
  if (begin < 0 || end >= PROBE_N || begin > end) return 1200;
  /* No terminator is written: begin 1 and end 3 give just G, E, L. */
  for (int i = begin; i <= end; ++i) buf[i - begin] = "LGELG"[i];
  return 0;
}

int probe_getnames(char **names, char *store, VNTSIZE storespace, VNTSIZE *surplus, int begin, int end) {
  *surplus = 0;
  if (begin < 0 || end >= PROBE_N || begin > end) return 1200;
  /* Each name takes 3 bytes: the letter, one digit and the terminator. One digit is enough because
     the index stays below PROBE_N. */
  VNTSIZE need = 3 * (VNTSIZE)(end - begin + 1);
  if (storespace < need) {
    *surplus = storespace - need;
    return 1207;
  }
  for (int i = begin; i <= end; ++i) {
    char *at = store + 3 * (i - begin);
    at[0] = 'c';
    at[1] = (char)('0' + i);
    at[2] = 0;
    /* The names point into store, so they are valid only as long as the caller keeps it. */
    names[i - begin] = at;
  }
  return 0;
}

/* For columns 0 to 4 the counts are 0, 1, 2, 0, 1, so four nonzeros are needed, beg becomes 0, 0,
   1, 3, 3 and val 1.5, 2.5, 2.5, 4.5. */
int probe_getcols(int *nzcnt, int *beg, int *ind, double *val, int matspace, int *surplus, int begin, int end) {
  *nzcnt = 0;
  *surplus = 0;
  if (begin < 0 || end >= PROBE_N || begin > end) return 1200;
  int need = 0;
  for (int j = begin; j <= end; ++j) need += j % 3;
  /* The size is checked before anything goes to the arrays, so a sizing call may pass matspace 0. */
  if (matspace < need) {
    *surplus = matspace - need;
    return 1207;
  }
  int k = 0;
  for (int j = begin; j <= end; ++j) {
    beg[j - begin] = k;
    for (int i = 0; i < j % 3; ++i, ++k) {
      ind[k] = i;
      val[k] = j + 0.5;
    }
  }
  *nzcnt = k;
  return 0;
}

/* A cut callback of C that asks for nothing. */
static int VNTAPI probe_cut(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, int *useraction) {
  (void)env;
  (void)cbdata;
  (void)wherefrom;
  (void)cbhandle;
  if (useraction) *useraction = 0;
  return 0;
}

/* Passing NULL as the function is what removes the callback. */
int probe_cutcallback(VNTENVptr env, int on) { return VNTsetcutcallbackfunc(env, on ? probe_cut : NULL, NULL); }

VNTNETptr probe_netread(VNTENVptr env, const char *filename, int *status) {
  int st = 0;
  VNTNETptr net = VNTNETcreateprob(env, &st, "net");
  /* The read status is kept in st before the network is released, so the caller gets the read
     error and not the result of the release. A null filename skips the read and returns the new
     network. */
  if (net && filename && (st = VNTNETreadcopyprob(env, net, filename)) != 0) VNTNETfreeprob(env, &net);
  if (status) *status = st;
  return net;
}

/* Writes the nodes first and the arcs second, so the array needs two slots. */
int probe_netcounts(VNTENVptr env, VNTNETptr net, int *nodes_arcs) {
  nodes_arcs[0] = VNTNETgetnumnodes(env, net);
  nodes_arcs[1] = VNTNETgetnumarcs(env, net);
  return 0;
}

/* The handle is passed by value, so the caller's own copy is not reset and must not be used
   afterwards. */
int probe_netfree(VNTENVptr env, VNTNETptr net) { return VNTNETfreeprob(env, &net); }
