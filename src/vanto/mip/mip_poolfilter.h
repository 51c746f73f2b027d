// The filter API's internal entries, shared with the filter file reader
// and writer: user filter k is slot k + 1 of the problem's filter set.
#pragma once
#include <cstddef>

struct vntenv;
struct vntlp;

// Adds a filter with a name already in UTF-8 (may be null), without the API
// report. The problem must be a MIP.
int pool_add_divfilter(vntenv *env, vntlp *lp, int nzcnt, const int *ind, const double *weight, const double *refval,
                       double lower, double upper, const char *name);
int pool_add_rngfilter(vntenv *env, vntlp *lp, int nzcnt, const int *ind, const double *val, const char *name,
                       double lb, double ub);
// Data of user filter `which` of the given type (1 diversity, 2 range):
// 3024 without filters, 1200 bad index (after the range line of the API
// function fname, printed when env is given), 1003 other type, 1207 when
// space is short (after copying what fits). val receives the weights or
// coefficients (1.0 when none are kept), refval the reference values (1e20
// when none).
int pool_get_filter(vntenv *env, const char *fname, vntlp *lp, int which, int type, double *lower, double *upper,
                    int *nzcnt, int *ind, double *val, double *refval, int space, int *surplus);
// Type of user filter `which` as the API reports it; -1 for a bad index.
int pool_filter_type_of(const vntlp *lp, int which);
// The stored name of user filter `which`, or its default name "f<which+1>"
// written into buf.
const char *pool_filter_name(const vntlp *lp, int which, char *buf, size_t bufsize);
bool pool_has_filter_names(const vntlp *lp);
