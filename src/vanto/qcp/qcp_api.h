// The operations behind the quadratic-constraint entries of the C API, for
// the callers inside the library that work without the API frame.
#pragma once
#include <cstdint>

#include "base/util_detclock.h"

struct vntenv;
struct vntlp;
struct qconstr;

// VNTaddqconstr with a 64-bit quadratic count; the status is reported.
int qcp_addqconstr_checked(vntenv *env, vntlp *lp, int32_t linnzcnt, int64_t quadnzcnt, double rhs, int sense,
                           const int32_t *linind, const double *linval, const int32_t *quadrow, const int32_t *quadcol,
                           const double *quadval, const char *lname);
// Appends one constraint (name in UTF-8) without argument checks; the
// problem type follows. Not reported.
int qcp_add_one(vntenv *env, vntlp *lp, int32_t linnzcnt, int64_t quadnzcnt, double rhs, char sense,
                const int32_t *linind, const double *linval, const int32_t *quadrow, const int32_t *quadcol,
                const double *quadval, const char *name);
// Deletes constraints begin..end (1200 for a bad range); invalidates with CHANGE_QCONSTRS
// only when `invalidate`. Not reported.
int qcp_delete_range(vntenv *env, vntlp *lp, int32_t begin, int32_t end, int invalidate);
// VNTgetqconstr with 64-bit quadratic count, space and surplus. Reported
// except 1207; the _nocheck form skips handle and index checks and reports
// nothing.
int qcp_get_qconstr(vntenv *env, vntlp *lp, int32_t *linnzcnt_p, int64_t *quadnzcnt_p, double *rhs_p, char *sense_p,
                    int32_t *linind, double *linval, int32_t linspace, int32_t *linsurplus_p, int32_t *quadrow,
                    int32_t *quadcol, double *quadval, int64_t quadspace, int64_t *quadsurplus_p, int32_t which);
int qcp_get_qconstr_nocheck(vntenv *env, vntlp *lp, int32_t *linnzcnt_p, int64_t *quadnzcnt_p, double *rhs_p,
                            char *sense_p, int32_t *linind, double *linval, int32_t linspace, int32_t *linsurplus_p,
                            int32_t *quadrow, int32_t *quadcol, double *quadval, int64_t quadspace,
                            int64_t *quadsurplus_p, int32_t which);

// Evaluations: activity a'x + x'Qx and slack rhs - activity.
double qcp_slack_of_one(const qconstr *q, const double *x, double *slack, detclock *clock);
int qcp_slacks_at_solution(vntenv *env, vntlp *lp, double *slack, int32_t begin, int32_t end);
int qcp_slacks_from_x(vntenv *env, vntlp *lp, const double *x, double *slack);
// Smallest and largest nonzero absolute coefficient or right-hand side;
// each output is optional; positions -1 when nothing qualifies.
void qcp_quad_coef_range(const vntlp *lp, double *minval, int32_t *minqc, int32_t *minrow, int32_t *mincol,
                         double *maxval, int32_t *maxqc, int32_t *maxrow, int32_t *maxcol, detclock *clock);
void qcp_lin_coef_range(const vntlp *lp, double *minval, int32_t *minqc, int32_t *mincol, double *maxval,
                        int32_t *maxqc, int32_t *maxcol, detclock *clock);
void qcp_rhs_range(const vntlp *lp, double *minval, int32_t *minqc, double *maxval, int32_t *maxqc, detclock *clock);

// Names.
int qcp_get_qconstr_name(vntenv *env, vntlp *lp, char *buf_str, int64_t bufspace, int64_t *surplus_p, int32_t which);
int qcp_copy_names(vntenv *env, vntlp *lp, char **name, char *store, int64_t storespace, int64_t *surplus_p,
                   int32_t begin, int32_t end);
int qcp_delete_names(vntenv *env, vntlp *lp);
