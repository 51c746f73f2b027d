// Small shared pieces of the MIP search: node-log header and status column,
// relative gap, the common step of a set of values, node numbering, the
// subproblem status record and the polishing request.
#pragma once
#include <cstdint>

struct vntenv;
struct detclock;
struct mipsearchctx;
struct mipnode;

void mip_nodelog_header(vntenv *env);
// Exactly `width` characters (blank padded) plus a terminator; buffer must
// hold width + 1 bytes and at least 56.
void mip_nodelog_status_text(vntenv *env, int status, char *buffer, int width);

double mip_relative_gap(int objsense, double bestinteger, double bestbound);
// True when every value is, within tol, an integer multiple of *step.
bool mip_integral_scale(int64_t count, const double *values, detclock *clock, double tol, double *step);
double mip_real_gcd(double a, double b, double tol);

int64_t mip_next_node_number(mipsearchctx *ctx);
void mip_set_current_node(mipsearchctx *ctx, mipnode *node);
// The polishing request (mip_polish_requested) is in base/param.h.
// Reallocates two arrays of 8-byte items to n entries; 0, or 1001 (capacity
// unchanged) when n < 0 or an allocation fails.
int mip_grow_pair(void **a1, void **a2, int64_t *capacity, int64_t n);

struct mipsubstat {
  int32_t status;  // |status| of the last node subproblem, 0 none
  int32_t method;  // VNT_ALG_*, -1 none
};
void mip_substat_init(mipsubstat *r);
void mip_substat_set(mipsubstat *r, int status, int method);
void mip_substat_copy(mipsubstat *to, const mipsubstat *from);
inline bool mip_substat_is_set(const mipsubstat *r) { return r->status != 0; }
inline bool mip_substat_is_error(const mipsubstat *r) { return r->status >= 1000; }
inline int mip_substat_code(const mipsubstat *r) { return r->status; }
inline int mip_substat_method(const mipsubstat *r) { return r->method; }
