// Members of the 64-bit family that take 64-bit nonzero counts or begin
// arrays and call the 64-bit worker of their entry directly. The worker owns
// the frame (handle check, report, cache release); the member passes its
// arguments unchanged and returns the worker's result.
#include "conflict/conflict.h"
#include "problem/prob_copy.h"
#include "tools/feasopt.h"
#include "vanto/vanto.h"

extern "C" {

int VNTLcopylpwnames(VNTENVptr env, VNTLPptr lp, VNTDIM numcols, VNTDIM numrows, VNTINT objsense,
                     const double *objective, const double *rhs, const char *sense, const VNTLONG *matbeg,
                     const VNTDIM *matcnt, const VNTDIM *matind, const double *matval, const double *lb,
                     const double *ub, const double *rngval, char **colname, char **rowname) {
  return prob_copylpwnames_wide(env, lp, numcols, numrows, objsense, objective, rhs, sense, matbeg, matcnt, matind,
                                matval, lb, ub, rngval, colname, rowname);
}

int VNTLcopylp(VNTENVptr env, VNTLPptr lp, VNTDIM numcols, VNTDIM numrows, VNTINT objsense, const double *objective,
               const double *rhs, const char *sense, const VNTLONG *matbeg, const VNTDIM *matcnt, const VNTDIM *matind,
               const double *matval, const double *lb, const double *ub, const double *rngval) {
  return prob_copylp_wide(env, lp, numcols, numrows, objsense, objective, rhs, sense, matbeg, matcnt, matind, matval,
                          lb, ub, rngval);
}

int VNTLfeasoptext(VNTENVptr env, VNTLPptr lp, VNTINT groupcount, VNTLONG membercount, const double *grouppref,
                   const VNTLONG *groupbegin, const VNTDIM *memberindex, const char *memberkind) {
  return feasopt_ext(env, lp, groupcount, membercount, grouppref, groupbegin, memberindex, memberkind);
}

int VNTLrefineconflictext(VNTENVptr env, VNTLPptr lp, VNTINT grpcnt, VNTLONG concnt, const double *grppref,
                          const VNTLONG *grpbeg, const VNTDIM *concind, const char *contype) {
  return conflict_refine_ext(env, lp, grpcnt, concnt, grppref, grpbeg, concind, contype);
}

int VNTLrefinemipstartconflictext(VNTENVptr env, VNTLPptr lp, VNTDIM mipstartindex, VNTINT grpcnt, VNTLONG concnt,
                                  const double *grppref, const VNTLONG *grpbeg, const VNTDIM *concind,
                                  const char *contype) {
  return mipstart_refine_ext_core(env, lp, mipstartindex, grpcnt, concnt, grppref, grpbeg, concind, contype);
}

}  // extern "C"
