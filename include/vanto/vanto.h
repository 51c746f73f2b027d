/*
 * vanto: a mathematical-optimization library.
 *
 * This is the one header a user includes. It is valid C (C89 declarations,
 * C99 fixed-width integers) and C++.
 */
#ifndef VANTO_VANTO_H
#define VANTO_VANTO_H

#include <stddef.h>
#include <stdio.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VANTO_BUILDING_LIBRARY)
#define VNTLIBAPI __attribute__((visibility("default")))
#else
#define VNTLIBAPI
#endif
#define VNTAPI

/* ---- integer types ---------------------------------------------------- */
typedef int16_t VNTSHORT;  /* 16-bit                                        */
typedef int32_t VNTINT;    /* 32-bit                                        */
typedef int64_t VNTLONG;   /* 64-bit                                        */
typedef int32_t VNTDIM;    /* dimensions, indices, begin/end of ranges      */
typedef int64_t VNTCNT;    /* iteration and node counts                     */
typedef int64_t VNTSIZE;   /* sizes of caller buffers and name stores       */

/* ---- handle types ----------------------------------------------------- */
struct vntenv;
struct vntlp;
struct vntnet;
struct vntchannel;
typedef struct vntenv *VNTENVptr;
typedef const struct vntenv *VNTCENVptr;
typedef struct vntlp *VNTLPptr;
typedef const struct vntlp *VNTCLPptr;
typedef struct vntnet *VNTNETptr;
typedef const struct vntnet *VNTCNETptr;
typedef struct vntchannel *VNTCHANNELptr;
typedef struct siftstate *VNTSIFTptr;

#define VNTMESSAGEBUFSIZE 1024
#define VNT_INFBOUND 1.0e20
#define VNT_BIGREAL 1.0e75

/* ---- error codes (one row per code of the error table) ----------------- */
#include "vanto_errors.h"

/* ---- parameters --------------------------------------------------------- */
#include "vanto_params.h"

VNTLIBAPI int VNTAPI VNTsetintparam(VNTENVptr env, int whichparam, VNTINT newvalue);
VNTLIBAPI int VNTAPI VNTsetlongparam(VNTENVptr env, int whichparam, VNTLONG newvalue);
VNTLIBAPI int VNTAPI VNTsetdblparam(VNTENVptr env, int whichparam, double newvalue);
VNTLIBAPI int VNTAPI VNTsetstrparam(VNTENVptr env, int whichparam, const char *newvalue_str);
VNTLIBAPI int VNTAPI VNTgetintparam(VNTCENVptr env, int whichparam, VNTINT *value_p);
VNTLIBAPI int VNTAPI VNTgetlongparam(VNTCENVptr env, int whichparam, VNTLONG *value_p);
VNTLIBAPI int VNTAPI VNTgetdblparam(VNTCENVptr env, int whichparam, double *value_p);
VNTLIBAPI int VNTAPI VNTgetstrparam(VNTCENVptr env, int whichparam, char *value_str);
VNTLIBAPI int VNTAPI VNTinfointparam(VNTCENVptr env, int whichparam, VNTINT *defvalue_p,
                                     VNTINT *minvalue_p, VNTINT *maxvalue_p);
VNTLIBAPI int VNTAPI VNTinfolongparam(VNTCENVptr env, int whichparam, VNTLONG *defvalue_p,
                                      VNTLONG *minvalue_p, VNTLONG *maxvalue_p);
VNTLIBAPI int VNTAPI VNTinfodblparam(VNTCENVptr env, int whichparam, double *defvalue_p,
                                     double *minvalue_p, double *maxvalue_p);
VNTLIBAPI int VNTAPI VNTinfostrparam(VNTCENVptr env, int whichparam, char *defvalue_str);
VNTLIBAPI int VNTAPI VNTgetparamname(VNTCENVptr env, int whichparam, char *name_str);
VNTLIBAPI int VNTAPI VNTgetparamnum(VNTCENVptr env, const char *name_str, int *whichparam_p);
VNTLIBAPI int VNTAPI VNTgetparamtype(VNTCENVptr env, int whichparam, int *paramtype);
VNTLIBAPI int VNTAPI VNTgetchgparam(VNTCENVptr env, int *cnt_p, int *paramnum, int pspace,
                                    int *surplus_p);
VNTLIBAPI int VNTAPI VNTsetdefaults(VNTENVptr env);
VNTLIBAPI int VNTAPI VNTsetlogfile(VNTENVptr env, FILE *fp);
VNTLIBAPI int VNTAPI VNTgetlogfile(VNTCENVptr env, FILE **fp_p);
VNTLIBAPI int VNTAPI VNTwriteparam(VNTCENVptr env, const char *filename_str);
VNTLIBAPI int VNTAPI VNTEwriteparam(VNTENVptr env, const char *filename_str);
VNTLIBAPI int VNTAPI VNTreadcopyparam(VNTENVptr env, const char *filename_str);
VNTLIBAPI VNTENVptr VNTAPI VNTparenv(VNTENVptr env, int *status_p);
VNTLIBAPI int VNTAPI VNTfreeparenv(VNTENVptr env, VNTENVptr *child_p);

/* ---- environment (lifecycle) ------------------------------------------- */
VNTLIBAPI VNTENVptr VNTAPI VNTopenVANTO(int *status_p);
VNTLIBAPI int VNTAPI VNTcloseVANTO(VNTENVptr *env_p);
VNTLIBAPI const char *VNTAPI VNTversion(VNTCENVptr env);
VNTLIBAPI void VNTAPI VNTinitialize(void);
VNTLIBAPI void VNTAPI VNTfinalize(void);
VNTLIBAPI int VNTAPI VNTgetchannels(VNTCENVptr env, VNTCHANNELptr *results_p,
                                    VNTCHANNELptr *warning_p, VNTCHANNELptr *error_p,
                                    VNTCHANNELptr *log_p);
VNTLIBAPI int VNTAPI VNTflushstdchannels(VNTCENVptr env);
VNTLIBAPI int VNTAPI VNTEsetJNI(VNTENVptr env, void *jnienv);
VNTLIBAPI void *VNTAPI VNTEgetJNI(VNTCENVptr env);
VNTLIBAPI int VNTAPI VNTEgetThreadNumber(VNTCENVptr env);
VNTLIBAPI double VNTAPI VNTEgetbigreal(void);
VNTLIBAPI int VNTAPI VNTsetstaringsol(VNTCENVptr env, ...);
VNTLIBAPI int VNTAPI VNTEsetnamedef(VNTCENVptr env, ...);

/* ---- errors ------------------------------------------------------------- */
VNTLIBAPI const char *VNTAPI VNTgeterrorstring(VNTCENVptr env, int errcode, char *buffer_str);

/* ---- message channels --------------------------------------------------- */
VNTLIBAPI VNTCHANNELptr VNTAPI VNTaddchannel(VNTENVptr env);
VNTLIBAPI int VNTAPI VNTdelchannel(VNTENVptr env, VNTCHANNELptr *channel_p);
VNTLIBAPI int VNTAPI VNTdisconnectchannel(VNTENVptr env, VNTCHANNELptr channel);
VNTLIBAPI int VNTAPI VNTflushchannel(VNTCENVptr env, VNTCHANNELptr channel);
VNTLIBAPI int VNTAPI VNTaddfpdest(VNTCENVptr env, VNTCHANNELptr channel, FILE *fileptr);
VNTLIBAPI int VNTAPI VNTdelfpdest(VNTCENVptr env, VNTCHANNELptr channel, FILE *fileptr);
VNTLIBAPI int VNTAPI VNTaddfuncdest(VNTCENVptr env, VNTCHANNELptr channel, void *handle,
                                    void (*msgfunction)(void *, const char *));
VNTLIBAPI int VNTAPI VNTdelfuncdest(VNTCENVptr env, VNTCHANNELptr channel, void *handle,
                                    void (*msgfunction)(void *, const char *));
VNTLIBAPI int VNTAPI VNTmsg(VNTCHANNELptr channel, const char *format, ...);
VNTLIBAPI int VNTAPI VNTmsgstr(VNTCHANNELptr channel, const char *msg_str);

/* ---- section markers: later components add their declarations below ---- */
/* (base services) */
/* Time by the environment's clock (CPU or wall clock, parameter CLOCKTYPE). */
VNTLIBAPI int VNTAPI VNTgettime(VNTCENVptr env, double *timestamp_p);
/* A nonzero int at terminate_p stops the optimizers of the environment. */
VNTLIBAPI int VNTAPI VNTsetterminate(VNTENVptr env, volatile int *terminate_p);
/* A function returning nonzero stops the optimizers of the environment. */
VNTLIBAPI int VNTAPI VNTEsetterminatefunc(VNTENVptr env, int(VNTAPI *terminatefunc)(VNTCENVptr env));
/* Name functions: called with (user data, index, 17-byte buffer), return the
   name of that column, row, quadratic constraint, indicator or SOS set. */
typedef const char *(VNTAPI *VNTNAMEFUNC)(void *data, VNTLONG index, char *buffer);
VNTLIBAPI int VNTAPI VNTEsetnamefunctions(VNTENVptr env, void *data, VNTNAMEFUNC colname,
                                          VNTNAMEFUNC rowname, VNTNAMEFUNC qcname, VNTNAMEFUNC indname,
                                          VNTNAMEFUNC sosname);
/* Adds n names in the API encoding to a name set; a null array, or a null or
   empty name, takes a default name. */
struct nameset;
VNTLIBAPI int VNTAPI VNTEnsAddNames(VNTCENVptr env, struct nameset *ns, int n, const char **names);
/* (threading) */
VNTLIBAPI int VNTAPI VNTEgetmaxthreads(VNTCENVptr env);
VNTLIBAPI void VNTAPI VNTEgeneric_lock(int *lock);
VNTLIBAPI void VNTAPI VNTEgeneric_unlock(int *lock);
/* (files and streams) */
/* Reads an LP or MPS model file (plain, .gz or .bz2) into the problem and
   replaces all of its data; the type "LP" or "MPS" (any case), or null to
   choose by the file name and then by the file's first character. */
VNTLIBAPI int VNTAPI VNTreadcopyprob(VNTENVptr env, VNTLPptr lp, const char *filename_str,
                                     const char *filetype_str);
/* (optimizers) */
/* Solves the LP with the dual simplex; the solution status, solution and
   basis are left in the problem. */
VNTLIBAPI int VNTAPI VNTdualopt(VNTENVptr env, VNTLPptr lp);
VNTLIBAPI int VNTAPI VNTprimopt(VNTENVptr env, VNTLPptr lp);
/* Solves the LP with the method of VNT_PARAM_LPMETHOD. */
VNTLIBAPI int VNTAPI VNTlpopt(VNTENVptr env, VNTLPptr lp);
/* Sifting: an LP with many more columns than rows solved through a working
   LP that holds all rows and a changing subset of the columns. */
VNTLIBAPI int VNTAPI VNTsiftopt(VNTENVptr env, VNTLPptr lp);
/* ---- further optimizers ----
   VNTqpopt solves a QP with the method of VNT_PARAM_QPMETHOD (as VNTlpopt
   with VNT_PARAM_LPMETHOD); VNTbaropt runs the barrier (LPs, QPs, QCPs),
   VNThybbaropt the barrier followed by crossover with the given simplex
   method, VNThybnetopt the network simplex on the embedded network followed
   by the given simplex method. VNTmipopt is the branch-and-cut optimizer of
   MIPs (also with a convex quadratic objective or quadratic constraints). */
VNTLIBAPI int VNTAPI VNTqpopt(VNTENVptr env, VNTLPptr lp);
VNTLIBAPI int VNTAPI VNTbaropt(VNTENVptr env, VNTLPptr lp);
VNTLIBAPI int VNTAPI VNThybbaropt(VNTENVptr env, VNTLPptr lp, int method);
VNTLIBAPI int VNTAPI VNThybnetopt(VNTENVptr env, VNTLPptr lp, int method);
/* The embedded network of the (presolved) LP written as an MPS file. */
VNTLIBAPI int VNTAPI VNTembwrite(VNTENVptr env, VNTLPptr lp, const char *filename_str);
VNTLIBAPI int VNTAPI VNTmipopt(VNTENVptr env, VNTLPptr lp);
VNTLIBAPI int VNTAPI VNTgetmipitcnt(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetbestobjval(VNTCENVptr env, VNTCLPptr lp, double *objval_p);
VNTLIBAPI int VNTAPI VNTgetmiprelgap(VNTCENVptr env, VNTCLPptr lp, double *gap_p);
VNTLIBAPI int VNTAPI VNTgetcutoff(VNTCENVptr env, VNTCLPptr lp, double *cutoff_p);
VNTLIBAPI int VNTAPI VNTgetnodecnt(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetnodeleftcnt(VNTCENVptr env, VNTCLPptr lp);
/* Cuts of the last MIP optimization that are rows of its final LP, by cut
   type VNT_CUT_* (0 .. VNT_CUT_NUM_TYPES - 1; 1003 outside). */
VNTLIBAPI int VNTAPI VNTgetnumcuts(VNTCENVptr env, VNTCLPptr lp, int cuttype, int *num_p);

/* The number of the node where the incumbent was found; -1 (1217 reported)
   without an incumbent or on any other error. */
VNTLIBAPI int VNTAPI VNTgetnodeint(VNTCENVptr env, VNTCLPptr lp);
/* The solution status (0 none) and the LP method (VNT_ALG_NONE none) of the
   last node subproblem that could not be solved to optimality; 0 on error. */
VNTLIBAPI int VNTAPI VNTgetsubstat(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetsubmethod(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTstrongbranch(VNTENVptr env, VNTLPptr lp, const int *indices, int cnt, double *downobj,
                                     double *upobj, int itlim);
/* Solution pool of a MIP: the integer solutions the searches found. Index
   -1 stands for the incumbent. Queries on a pool made out of date by a
   model change give 3024 (counts give 0) until the next optimization. */
/* Fills the solution pool of a MIP: phase I is an ordinary MIP
   optimization, phase II goes on searching for further solutions; limits
   are one budget over both phases. */
VNTLIBAPI int VNTAPI VNTpopulate(VNTENVptr env, VNTLPptr lp);
VNTLIBAPI int VNTAPI VNTgetsolnpoolnumsolns(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetsolnpoolnumreplaced(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetsolnpoolnummipstarts(VNTCENVptr env, VNTCLPptr lp);
/* The non-continuous entries of pool solution soln as a MIP start (-1: the
   problem's first MIP start, as VNTgetmipstart). With space 0 the surplus
   reports -(number of entries) and 1207 is returned without a message. */
VNTLIBAPI int VNTAPI VNTgetsolnpoolmipstart(VNTCENVptr env, VNTCLPptr lp, int soln, int *nzcnt_p, int *indices,
                                            double *values, int space, int *surplus_p);
VNTLIBAPI int VNTAPI VNTgetsolnpoolmeanobjval(VNTCENVptr env, VNTCLPptr lp, double *meanobj_p);
VNTLIBAPI int VNTAPI VNTgetsolnpoolobjval(VNTCENVptr env, VNTCLPptr lp, int soln, double *obj_p);
VNTLIBAPI int VNTAPI VNTgetsolnpoolx(VNTCENVptr env, VNTCLPptr lp, int soln, double *x, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetsolnpoolslack(VNTCENVptr env, VNTCLPptr lp, int soln, double *slack, int begin, int end);

/* Slacks of quadratic constraints begin..end at pool solution soln (-1: the
   incumbent). */
VNTLIBAPI int VNTAPI VNTgetsolnpoolqconstrslack(VNTCENVptr env, VNTCLPptr lp, int soln, double *qcslack, int begin,
                                                int end);
VNTLIBAPI int VNTAPI VNTgetsolnpoolsolnname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace,
                                            int *surplus_p, int soln);
VNTLIBAPI int VNTAPI VNTgetsolnpoolsolnindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p);
/* Deletion: later solutions move down. VNTdelsetsolnpoolsolns deletes the
   solutions flagged 1 and then gives each deleted entry its ordinal among
   the deleted ones (0, 1, ...) and every other entry -1. */
VNTLIBAPI int VNTAPI VNTdelsolnpoolsolns(VNTCENVptr env, VNTLPptr lp, int begin, int end);
VNTLIBAPI int VNTAPI VNTdelsetsolnpoolsolns(VNTCENVptr env, VNTLPptr lp, int *delstat);
/* Pool filters: a diversity filter keeps solutions whose weighted distance
   sum_k weight_k |x[ind_k] - refval_k| over binary columns lies in
   [lower, upper]; a range filter keeps solutions whose value of the linear
   expression (the objective when nzcnt is 0) lies in [lb, ub]. Filters act
   on the solutions a search finds. Filter types: 1 diversity, 2 range. */
VNTLIBAPI int VNTAPI VNTaddsolnpooldivfilter(VNTCENVptr env, VNTLPptr lp, double lower_bound, double upper_bound,
                                             int nzcnt, const int *ind, const double *weight, const double *refval,
                                             const char *lname_str);
VNTLIBAPI int VNTAPI VNTaddsolnpoolrngfilter(VNTCENVptr env, VNTLPptr lp, double lb, double ub, int nzcnt,
                                             const int *ind, const double *val, const char *lname_str);
VNTLIBAPI int VNTAPI VNTdelsolnpoolfilters(VNTCENVptr env, VNTLPptr lp, int begin, int end);
VNTLIBAPI int VNTAPI VNTdelsetsolnpoolfilters(VNTCENVptr env, VNTLPptr lp, int *delstat);
VNTLIBAPI int VNTAPI VNTgetsolnpoolnumfilters(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetsolnpoolfiltertype(VNTCENVptr env, VNTCLPptr lp, int *ftype_p, int which);
VNTLIBAPI int VNTAPI VNTgetsolnpooldivfilter(VNTCENVptr env, VNTCLPptr lp, double *lower_p, double *upper_p,
                                             int *nzcnt_p, int *ind, double *weight, double *refval, int space,
                                             int *surplus_p, int which);
VNTLIBAPI int VNTAPI VNTgetsolnpoolrngfilter(VNTCENVptr env, VNTCLPptr lp, double *lb_p, double *ub_p,
                                             int *nzcnt_p, int *ind, double *val, int space, int *surplus_p,
                                             int which);
VNTLIBAPI int VNTAPI VNTgetsolnpoolfilter(VNTCENVptr env, VNTCLPptr lp, int *ftype_p, double *lowercutoff_p,
                                          double *uppercutoff_p, int *nzcnt_p, int *ind, double *val,
                                          double *refval, int space, int *surplus_p, int which);
VNTLIBAPI int VNTAPI VNTgetsolnpoolfiltername(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace,
                                              int *surplus_p, int which);
VNTLIBAPI int VNTAPI VNTgetsolnpoolfilterindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p);
/* Filter files (.flt): reading replaces every user filter. */
VNTLIBAPI int VNTAPI VNTreadcopysolnpoolfilters(VNTENVptr env, VNTLPptr lp, const char *filename_str);
VNTLIBAPI int VNTAPI VNTfltwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str);
/* ---- end of the further optimizers ---- */
/* The working-LP interface of a sifting step (handle: the sifting record
   passed to the step). Columns are those of the full problem. */
VNTLIBAPI int VNTAPI VNTsiftgetnumrows(VNTCENVptr env, VNTSIFTptr sift);
VNTLIBAPI int VNTAPI VNTsiftgetnumcols(VNTCENVptr env, VNTSIFTptr sift);
VNTLIBAPI int VNTAPI VNTsiftgetphase(VNTCENVptr env, VNTSIFTptr sift);
VNTLIBAPI int VNTAPI VNTsiftgetobjval(VNTCENVptr env, VNTSIFTptr sift, double *objval_p);
VNTLIBAPI int VNTAPI VNTsiftgetdj(VNTCENVptr env, VNTSIFTptr sift, double *dj, int begin, int end);
VNTLIBAPI int VNTAPI VNTsiftgetx(VNTCENVptr env, VNTSIFTptr sift, double *x, int begin, int end);
VNTLIBAPI int VNTAPI VNTsiftgetpi(VNTCENVptr env, VNTSIFTptr sift, double *pi, int begin, int end);
VNTLIBAPI int VNTAPI VNTsiftgetslack(VNTCENVptr env, VNTSIFTptr sift, double *slack, int begin, int end);
VNTLIBAPI int VNTAPI VNTsiftaddcols(VNTENVptr env, VNTSIFTptr sift, const int *list, int cnt);
VNTLIBAPI int VNTAPI VNTsiftdelcols(VNTENVptr env, VNTSIFTptr sift, const int *list, int cnt);
VNTLIBAPI int VNTAPI VNTsiftsetmethod(VNTENVptr env, VNTSIFTptr sift, int method);
/* (callbacks) */
/* Where-from codes (VNT_CALLBACK_*) and information codes
   (VNT_CALLBACK_INFO_*) of the user callbacks. */
#define VNT_CBWHERE(name, code) VNT_CALLBACK_##name = code,
#define VNT_CBINFO(name, code, type) VNT_CALLBACK_INFO_##name = code,
enum vnt_callback_code {
#include "vanto_callback.def"
};
#undef VNT_CBWHERE
#undef VNT_CBINFO
/* A general callback: called with the callback data of the optimizer and the
   where-from code; a nonzero result asks the optimizer to stop (status 13). */
typedef int(VNTAPI *VNTCALLBACKFUNC)(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle);
/* The profiling callback: called with the events 0 (MIP run starts),
   1 (MIP run ends), 2 (optimizer starts) and 3 (optimizer ends). */
typedef void(VNTAPI *VNTPROFCALLBACKFUNC)(VNTCENVptr env, int event, void *handle);
VNTLIBAPI int VNTAPI VNTsetlpcallbackfunc(VNTENVptr env, VNTCALLBACKFUNC callback, void *cbhandle);
VNTLIBAPI int VNTAPI VNTgetlpcallbackfunc(VNTCENVptr env, VNTCALLBACKFUNC *callback_p, void **cbhandle_p);
VNTLIBAPI int VNTAPI VNTsetprofcallbackfunc(VNTENVptr env, VNTPROFCALLBACKFUNC callback, void *cbhandle);
VNTLIBAPI int VNTAPI VNTsettuningcallbackfunc(VNTENVptr env, VNTCALLBACKFUNC callback, void *cbhandle);
VNTLIBAPI int VNTAPI VNTgettuningcallbackfunc(VNTCENVptr env, VNTCALLBACKFUNC *callback_p, void **cbhandle_p);
VNTLIBAPI int VNTAPI VNTsetinfocallbackfunc(VNTENVptr env, VNTCALLBACKFUNC callback, void *cbhandle);
VNTLIBAPI int VNTAPI VNTgetinfocallbackfunc(VNTCENVptr env, VNTCALLBACKFUNC *callback_p, void **cbhandle_p);
VNTLIBAPI int VNTAPI VNTsetmipcallbackfunc(VNTENVptr env, VNTCALLBACKFUNC callback, void *cbhandle);
VNTLIBAPI int VNTAPI VNTgetmipcallbackfunc(VNTCENVptr env, VNTCALLBACKFUNC *callback_p, void **cbhandle_p);
/* Control callbacks of the MIP search. A cut callback and a lazy-constraint
   or user-cut callback exclude each other: a setter stores its pair and
   returns VNTERR_CALLBACK (1006) when a callback of the other kind is set
   (storing a null function included). */
typedef int(VNTAPI VNTX_CALLBACK_SOLVE)(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle,
                                        int *useraction_p);
typedef int(VNTAPI VNTX_CALLBACK_BRANCH)(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, int brtype,
                                         int sos, int nodecnt, int bdcnt, const double *nodeest, const int *nodebeg,
                                         const int *indices, const char *lu, const int *bd, int *useraction_p);
typedef int(VNTAPI VNTX_CALLBACK_NODE)(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle,
                                       VNTCNT *nodeindex_p, int *useraction_p);
typedef int(VNTAPI VNTX_CALLBACK_NODE32)(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle,
                                         int *nodeindex_p, int *useraction_p);
typedef int(VNTAPI VNTX_CALLBACK_HEURISTIC)(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle,
                                            double *objval_p, double *x, int *checkfeas_p, int *useraction_p);
typedef int(VNTAPI VNTX_CALLBACK_INCUMBENT)(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle,
                                            double objval, double *x, int *isfeas_p, int *useraction_p);
typedef void(VNTAPI VNTX_CALLBACK_DELETENODE)(VNTCENVptr env, int wherefrom, void *cbhandle, VNTCNT seqnum,
                                              void *handle);
typedef void(VNTAPI VNTX_CALLBACK_DELETENODE32)(VNTCENVptr env, int wherefrom, void *cbhandle, int seqnum,
                                                void *handle);
#define VNT_CONTROL_CALLBACK_PAIR(name, type)                                                                  \
  VNTLIBAPI int VNTAPI VNTset##name##callbackfunc(VNTENVptr env, type *callback, void *cbhandle);              \
  VNTLIBAPI void VNTAPI VNTget##name##callbackfunc(VNTCENVptr env, type **callback_p, void **cbhandle_p);
VNT_CONTROL_CALLBACK_PAIR(branch, VNTX_CALLBACK_BRANCH)
VNT_CONTROL_CALLBACK_PAIR(branchnosoln, VNTX_CALLBACK_BRANCH)
VNT_CONTROL_CALLBACK_PAIR(cut, VNTX_CALLBACK_SOLVE)
VNT_CONTROL_CALLBACK_PAIR(lazyconstraint, VNTX_CALLBACK_SOLVE)
VNT_CONTROL_CALLBACK_PAIR(usercut, VNTX_CALLBACK_SOLVE)
VNT_CONTROL_CALLBACK_PAIR(heuristic, VNTX_CALLBACK_HEURISTIC)
VNT_CONTROL_CALLBACK_PAIR(incumbent, VNTX_CALLBACK_INCUMBENT)
VNT_CONTROL_CALLBACK_PAIR(solve, VNTX_CALLBACK_SOLVE)
VNT_CONTROL_CALLBACK_PAIR(node, VNTX_CALLBACK_NODE32)
VNT_CONTROL_CALLBACK_PAIR(deletenode, VNTX_CALLBACK_DELETENODE32)
#undef VNT_CONTROL_CALLBACK_PAIR
VNTLIBAPI int VNTAPI VNTsetnetcallbackfunc(VNTENVptr env, VNTCALLBACKFUNC callback, void *cbhandle);
VNTLIBAPI int VNTAPI VNTgetnetcallbackfunc(VNTCENVptr env, VNTCALLBACKFUNC *callback_p, void **cbhandle_p);
/* Progress value `whichinfo` (VNT_CALLBACK_INFO_*) inside a callback called
   from `wherefrom` with callback data cbdata; written to result_p as a
   double, int, VNTLONG or VNTLPptr by the type of the information. */
VNTLIBAPI int VNTAPI VNTgetcallbackinfo(VNTCENVptr env, void *cbdata, int wherefrom, int whichinfo,
                                        void *result_p);
/* Queries from inside a control callback of the MIP search, with the
   callback's env, cbdata and wherefrom. Answers are in the space of the
   problem the search solves, or of the problem as given when
   VNT_PARAM_MIPCBREDLP is 0. Column ranges begin..end. With presolve on
   (the default) the search solves the presolved problem, whose columns are
   fewer and numbered otherwise: under VNT_PARAM_MIPCBREDLP 1 (the default)
   the callback's x, these queries and the rows of VNTcutcallbackadd are in
   its columns (VNTgetcallbacklp gives it; VNTuncrushx and VNTcrushform with
   the user's lp map values and rows between the two spaces), and a range
   over the user's columns is refused with 1200. */
VNTLIBAPI int VNTAPI VNTgetcallbacknodex(VNTCENVptr env, void *cbdata, int wherefrom, double *x, VNTDIM begin,
                                         VNTDIM end);
VNTLIBAPI int VNTAPI VNTgetcallbacknodeobjval(VNTCENVptr env, void *cbdata, int wherefrom, double *objval_p);
VNTLIBAPI int VNTAPI VNTgetcallbacknodelp(VNTCENVptr env, void *cbdata, int wherefrom, VNTLPptr *nodelp_p);
VNTLIBAPI int VNTAPI VNTgetcallbacklp(VNTCENVptr env, void *cbdata, int wherefrom, VNTCLPptr *lp_p);
VNTLIBAPI int VNTAPI VNTgetcallbacknodestat(VNTCENVptr env, void *cbdata, int wherefrom, int *nodestat_p);
VNTLIBAPI int VNTAPI VNTgetcallbackbranchconstraints(VNTCENVptr env, void *cbdata, int wherefrom, int which,
                                                     int *cuts_p, int *nzcnt_p, double *rhs, char *sense,
                                                     int *matbeg, int *matind, double *matval, int space,
                                                     int *surplus_p);
VNTLIBAPI int VNTAPI VNTgetcallbackctype(VNTCENVptr env, void *cbdata, int wherefrom, char *xctype, VNTDIM begin,
                                         VNTDIM end);
VNTLIBAPI int VNTAPI VNTgetcallbackorder(VNTCENVptr env, void *cbdata, int wherefrom, int *priority, int *direction,
                                         VNTDIM begin, VNTDIM end);
VNTLIBAPI int VNTAPI VNTgetcallbackpseudocosts(VNTCENVptr env, void *cbdata, int wherefrom, double *uppc,
                                               double *downpc, VNTDIM begin, VNTDIM end);
VNTLIBAPI int VNTAPI VNTgetcallbackincumbent(VNTCENVptr env, void *cbdata, int wherefrom, double *x, VNTDIM begin,
                                             VNTDIM end);
VNTLIBAPI int VNTAPI VNTgetcallbacknodeintfeas(VNTCENVptr env, void *cbdata, int wherefrom, int *feas,
                                               VNTDIM begin, VNTDIM end);
VNTLIBAPI int VNTAPI VNTgetcallbackgloballb(VNTCENVptr env, void *cbdata, int wherefrom, double *lb, VNTDIM begin,
                                            VNTDIM end);
VNTLIBAPI int VNTAPI VNTgetcallbackglobalub(VNTCENVptr env, void *cbdata, int wherefrom, double *ub, VNTDIM begin,
                                            VNTDIM end);
VNTLIBAPI int VNTAPI VNTgetcallbacknodelb(VNTCENVptr env, void *cbdata, int wherefrom, double *lb, VNTDIM begin,
                                          VNTDIM end);
VNTLIBAPI int VNTAPI VNTgetcallbacknodeub(VNTCENVptr env, void *cbdata, int wherefrom, double *ub, VNTDIM begin,
                                          VNTDIM end);
/* Node index 0 is the current node (from a node callback: the candidates,
   then the nodes waiting in the tree); whichinfo VNT_CALLBACK_INFO_NODE_*. */
VNTLIBAPI int VNTAPI VNTgetcallbacknodeinfo(VNTCENVptr env, void *cbdata, int wherefrom, int nodeindex,
                                            int whichinfo, void *result_p);
VNTLIBAPI int VNTAPI VNTgetcallbackseqinfo(VNTCENVptr env, void *cbdata, int wherefrom, VNTCNT seqid, int whichinfo,
                                           void *result_p);
VNTLIBAPI int VNTAPI VNTgetcallbacksosinfo(VNTCENVptr env, void *cbdata, int wherefrom, int sosindex, int member,
                                           int whichinfo, void *result_p);
VNTLIBAPI int VNTAPI VNTgetcallbackindicatorinfo(VNTCENVptr env, void *cbdata, int wherefrom, int iindex,
                                                 int whichinfo, void *result_p);
/* Rows added from a cut callback (wherefrom VNT_CALLBACK_MIP_CUT_LOOP,
   _CUT_LAST) or a lazy-constraint callback (_CUT_FEAS, _CUT_UNBD): a global
   cut or lazy constraint with purgeable VNT_USECUT_FORCE, _PURGE or (not
   for lazy constraints) _FILTER; a local cut valid below the current node.
   Columns in the callback's answer space. */
VNTLIBAPI int VNTAPI VNTcutcallbackadd(VNTCENVptr env, void *cbdata, int wherefrom, VNTDIM nzcnt, double rhs,
                                       int sense, const VNTDIM *cutind, const double *cutval, int purgeable);
VNTLIBAPI int VNTAPI VNTcutcallbackaddlocal(VNTCENVptr env, void *cbdata, int wherefrom, VNTDIM nzcnt, double rhs,
                                            int sense, const VNTDIM *cutind, const double *cutval);
/* Children made by a branch callback (at most two per call) in place of the
   search's: bound changes (varlu 'L', 'U', 'B'), rows, or both; the child's
   node number in *seqnum_p when it is given. */
VNTLIBAPI int VNTAPI VNTbranchcallbackbranchbds(VNTCENVptr env, void *cbdata, int wherefrom, double nodeest,
                                                VNTDIM varcnt, const VNTDIM *varind, const char *varlu,
                                                const int *varbd, void *userhandle, int *seqnum_p);
VNTLIBAPI int VNTAPI VNTbranchcallbackbranchconstraints(VNTCENVptr env, void *cbdata, int wherefrom, double nodeest,
                                                        VNTDIM rcnt, VNTDIM nzcnt, const double *rhs,
                                                        const char *sense, const VNTDIM *rmatbeg,
                                                        const VNTDIM *rmatind, const double *rmatval,
                                                        void *userhandle, int *seqnum_p);
VNTLIBAPI int VNTAPI VNTbranchcallbackbranchgeneral(VNTCENVptr env, void *cbdata, int wherefrom, double nodeest,
                                                    VNTDIM varcnt, const VNTDIM *varind, const char *varlu,
                                                    const int *varbd, VNTDIM rcnt, VNTDIM nzcnt, const double *rhs,
                                                    const char *sense, const VNTDIM *rmatbeg, const VNTDIM *rmatind,
                                                    const double *rmatval, void *userhandle, int *seqnum_p);
/* (optimizer entries) */
/* C-library wrappers: files, memory of the library's allocator, texts. */
VNTLIBAPI FILE *VNTAPI VNTfopen(const char *filename_str, const char *type_str);
VNTLIBAPI int VNTAPI VNTfclose(FILE *stream);
VNTLIBAPI int VNTAPI VNTfputs(const char *s_str, FILE *stream);
VNTLIBAPI void *VNTAPI VNTmalloc(size_t size);
VNTLIBAPI void *VNTAPI VNTrealloc(void *ptr, size_t size);
VNTLIBAPI void VNTAPI VNTfree(void *ptr);
VNTLIBAPI void *VNTAPI VNTmemcpy(void *s1, const void *s2, size_t n);
VNTLIBAPI size_t VNTAPI VNTstrlen(const char *s_str);
VNTLIBAPI char *VNTAPI VNTstrcpy(char *dest_str, const char *src_str);
/* Sets NAME to value in the process environment; the text is copied. */
VNTLIBAPI int VNTAPI VNTputenv(const char *envsetting_str);
/* Reorders idx[0..n-1] so that key[idx[0]], key[idx[1]], ... ascend; key
   must hold an entry for every index in idx. */
VNTLIBAPI void VNTAPI VNTEisort(int n, const int *key, int *idx);
/* Sorts a[0..n-1] ascending in place. */
VNTLIBAPI void VNTAPI VNTEinsort(int n, int *a);

/* (problems) */
#define VNT_MIN 1
#define VNT_MAX -1
#define VNTPROB_LP 0
#define VNTPROB_MILP 1
#define VNTPROB_FIXEDMILP 3
#define VNTPROB_NODELP 4
#define VNTPROB_QP 5
#define VNTPROB_MIQP 7
#define VNTPROB_FIXEDMIQP 8
#define VNTPROB_NODEQP 9
#define VNTPROB_QCP 10
#define VNTPROB_MIQCP 11
#define VNTPROB_NODEQCP 12
VNTLIBAPI VNTLPptr VNTAPI VNTcreateprob(VNTENVptr env, int *status_p, const char *probname_str);
VNTLIBAPI VNTLPptr VNTAPI VNTcloneprob(VNTENVptr env, VNTCLPptr lp, int *status_p);
VNTLIBAPI int VNTAPI VNTfreeprob(VNTENVptr env, VNTLPptr *lp_p);
/* Forgets the dual steepest-edge weights of the problem and those stored
   with its basis. */
VNTLIBAPI void VNTAPI VNTkilldnorms(VNTLPptr lp);
/* Forgets the primal steepest-edge norms stored with the basis. */
VNTLIBAPI void VNTAPI VNTkillpnorms(VNTLPptr lp);
/* Advanced starts: statuses (0 at lower bound, 1 basic, 2 at upper bound,
   3 free or superbasic), primal and dual start values, and the steepest-edge
   norms of a basis (head entries: j for column j, -i-1 for row i). Each
   install replaces the whole earlier start; norms are added to it. */
VNTLIBAPI int VNTAPI VNTcopystart(VNTCENVptr env, VNTLPptr lp, const int *cstat, const int *rstat,
                                  const double *cprim, const double *rprim, const double *cdual,
                                  const double *rdual);
VNTLIBAPI int VNTAPI VNTcopybase(VNTCENVptr env, VNTLPptr lp, const int *cstat, const int *rstat);
VNTLIBAPI int VNTAPI VNTcopydnorms(VNTCENVptr env, VNTLPptr lp, const double *norm, const int *head, int len);
VNTLIBAPI int VNTAPI VNTcopybasednorms(VNTCENVptr env, VNTLPptr lp, const int *cstat, const int *rstat,
                                       const double *dnorm);
VNTLIBAPI int VNTAPI VNTcopypnorms(VNTCENVptr env, VNTLPptr lp, const double *cnorm, const double *rnorm,
                                   int len);
VNTLIBAPI int VNTAPI VNTcopylp(VNTENVptr env, VNTLPptr lp, int numcols, int numrows, int objsense,
                               const double *objective, const double *rhs, const char *sense,
                               const int *matbeg, const int *matcnt, const int *matind,
                               const double *matval, const double *lb, const double *ub,
                               const double *rngval);
VNTLIBAPI int VNTAPI VNTcopylpwnames(VNTENVptr env, VNTLPptr lp, int numcols, int numrows, int objsense,
                                     const double *objective, const double *rhs, const char *sense,
                                     const int *matbeg, const int *matcnt, const int *matind,
                                     const double *matval, const double *lb, const double *ub,
                                     const double *rngval, char **colname, char **rowname);
VNTLIBAPI int VNTAPI VNTgetprobtype(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTchgprobtype(VNTCENVptr env, VNTLPptr lp, int type);
/* The fixed problem (type 3 or 8) at pool solution soln, or at the
   incumbent for soln -1. */
VNTLIBAPI int VNTAPI VNTchgprobtypesolnpool(VNTCENVptr env, VNTLPptr lp, int soln, int type);
VNTLIBAPI int VNTAPI VNTcleanup(VNTCENVptr env, VNTLPptr lp, double eps);
VNTLIBAPI int VNTAPI VNTnewrows(VNTENVptr env, VNTLPptr lp, int rcnt, const double *rhs, const char *sense,
                                const double *rngval, char **rowname);
VNTLIBAPI int VNTAPI VNTnewcols(VNTENVptr env, VNTLPptr lp, int ccnt, const double *obj, const double *lb,
                                const double *ub, const char *xctype, char **colname);
VNTLIBAPI int VNTAPI VNTaddrows(VNTENVptr env, VNTLPptr lp, int ccnt, int rcnt, int nzcnt, const double *rhs,
                                const char *sense, const int *rmatbeg, const int *rmatind,
                                const double *rmatval, char **colname, char **rowname);
VNTLIBAPI int VNTAPI VNTaddcols(VNTENVptr env, VNTLPptr lp, int ccnt, int nzcnt, const double *obj,
                                const int *cmatbeg, const int *cmatind, const double *cmatval,
                                const double *lb, const double *ub, char **colname);
VNTLIBAPI int VNTAPI VNTcompletelp(VNTENVptr env, VNTLPptr lp);
VNTLIBAPI void *VNTAPI VNTEgetCache(VNTLPptr lp);
VNTLIBAPI int VNTAPI VNTEcacheNewCols(VNTENVptr env, VNTLPptr lp, int ccnt, const double *obj,
                                      const double *lb, const double *ub, const char *ctype,
                                      char **colname);
VNTLIBAPI int VNTAPI VNTEcacheNewRows(VNTENVptr env, VNTLPptr lp, int rcnt, const double *rhs,
                                      const char *sense, const double *rngval, char **rowname);
VNTLIBAPI int VNTAPI VNTEcacheNewNZsByNZ(VNTENVptr env, VNTLPptr lp, int nzcnt, const int *rowind,
                                         const int *colind, const double *val);
VNTLIBAPI int VNTAPI VNTchgcoef(VNTENVptr env, VNTLPptr lp, int i, int j, double newvalue);
VNTLIBAPI int VNTAPI VNTchgcoeflist(VNTENVptr env, VNTLPptr lp, int numcoefs, const int *rowlist,
                                    const int *collist, const double *vallist);
VNTLIBAPI int VNTAPI VNTchgobj(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const double *values);
VNTLIBAPI int VNTAPI VNTchgobjsen(VNTENVptr env, VNTLPptr lp, int maxormin);
VNTLIBAPI int VNTAPI VNTchgrhs(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const double *values);
VNTLIBAPI int VNTAPI VNTchgrngval(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices,
                                  const double *values);
VNTLIBAPI int VNTAPI VNTchgsense(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const char *sense);
VNTLIBAPI int VNTAPI VNTchgbds(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const char *lu,
                               const double *bd);
VNTLIBAPI int VNTAPI VNTtightenbds(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const char *lu,
                                   const double *bd);
VNTLIBAPI int VNTAPI VNTdelrows(VNTENVptr env, VNTLPptr lp, int begin, int end);
VNTLIBAPI int VNTAPI VNTdelcols(VNTENVptr env, VNTLPptr lp, int begin, int end);
VNTLIBAPI int VNTAPI VNTdelsetrows(VNTENVptr env, VNTLPptr lp, int *delstat);
VNTLIBAPI int VNTAPI VNTdelsetcols(VNTENVptr env, VNTLPptr lp, int *delstat);
VNTLIBAPI int VNTAPI VNTchgname(VNTENVptr env, VNTLPptr lp, int key, int ij, const char *newname_str);
VNTLIBAPI int VNTAPI VNTchgrowname(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, char **newname);
VNTLIBAPI int VNTAPI VNTchgcolname(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, char **newname);
VNTLIBAPI int VNTAPI VNTdelnames(VNTENVptr env, VNTLPptr lp);
VNTLIBAPI int VNTAPI VNTchgprobname(VNTENVptr env, VNTLPptr lp, const char *probname);
VNTLIBAPI int VNTAPI VNTcopyobjname(VNTENVptr env, VNTLPptr lp, const char *objname_str);
/* (model file writers) */
/* Writes the problem in the format given by filetype_str ("LP", "MPS", "RLP",
   "REW", "RMP", "ALP", "SAV"), or, when that is null, by the file name's
   extension (before a compression suffix). */
VNTLIBAPI int VNTAPI VNTwriteprob(VNTCENVptr env, VNTCLPptr lp, const char *filename_str,
                                  const char *filetype_str);
VNTLIBAPI int VNTAPI VNTlpwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str);
VNTLIBAPI int VNTAPI VNTlprewrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str);
VNTLIBAPI int VNTAPI VNTmpswrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str);
VNTLIBAPI int VNTAPI VNTmpsrewrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str);
/* Writes the dual of an LP as an MPS file; *objshift_p is the constant to add
   to the written problem's objective. */
VNTLIBAPI int VNTAPI VNTdualwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str,
                                  double *objshift_p);
/* Writes the problem as a SAV file (plain or compressed by name). */
VNTLIBAPI int VNTAPI VNTsavwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str);
VNTLIBAPI int VNTAPI VNTpreslvwrite(VNTENVptr env, VNTLPptr lp, const char *filename_str, double *objoff_p);
/* Write SAV files of copies of the problem with bounds and right-hand sides
   (pperwrite) or the objective (dperwrite) moved by random multiples of
   epsilon; the draws start from the random-seed parameter, and the problem
   and the environment's generator are left as they were. */
VNTLIBAPI int VNTAPI VNTpperwrite(VNTCENVptr env, VNTLPptr lp, const char *filename_str, double epsilon);
VNTLIBAPI int VNTAPI VNTdperwrite(VNTCENVptr env, VNTLPptr lp, const char *filename_str, double epsilon);
/* (solution, basis and vector files) */
/* XML solution files: the current solution; soln -1 of the pool is the
   current solution; the "all" form writes a "VANTOSolutions" root. */
VNTLIBAPI int VNTAPI VNTsolwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str);
VNTLIBAPI int VNTAPI VNTsolwritesolnpool(VNTCENVptr env, VNTCLPptr lp, int soln, const char *filename_str);
VNTLIBAPI int VNTAPI VNTsolwritesolnpoolall(VNTCENVptr env, VNTCLPptr lp, const char *filename_str);
/* Reads an XML solution file and installs it as an advanced start. */
VNTLIBAPI int VNTAPI VNTreadcopysol(VNTCENVptr env, VNTLPptr lp, const char *filename_str);
/* Basis files (NAME, XU/XL/BS/UL/LL/BR/SR/SC lines, ENDATA). */
VNTLIBAPI int VNTAPI VNTmbasewrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str);
VNTLIBAPI int VNTAPI VNTreadcopybase(VNTCENVptr env, VNTLPptr lp, const char *filename_str);
/* Vector files: value and reduced cost per column, slack and dual per row. */
VNTLIBAPI int VNTAPI VNTvecwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str);
VNTLIBAPI int VNTAPI VNTreadcopyvec(VNTCENVptr env, VNTLPptr lp, const char *filename_str);

/* (queries) */
/* Solution status codes (VNTgetstat) with their texts (VNTgetstatstring). */
#define VNT_STATROW(name, code, longtext, shorttext) name = code,
#define VNT_STATROW_ANON(name, code, longtext, shorttext)
enum vnt_status_code {
#include "vanto_status.def"
};
#undef VNT_STATROW
#undef VNT_STATROW_ANON
/* Methods that produce a solution (VNTgetmethod, VNTsolninfo). */
#define VNT_ALG_NONE -1
#define VNT_ALG_AUTOMATIC 0
#define VNT_ALG_PRIMAL 1
#define VNT_ALG_DUAL 2
#define VNT_ALG_NET 3
#define VNT_ALG_BARRIER 4
#define VNT_ALG_SIFTING 5
#define VNT_ALG_CONCURRENT 6
#define VNT_ALG_BAROPT 7
#define VNT_ALG_PIVOTIN 8
#define VNT_ALG_PIVOTOUT 9
#define VNT_ALG_PIVOT 10
#define VNT_ALG_FEASOPT 11
#define VNT_ALG_MIP 12
#define VNT_ALG_ROBUST 13
/* Solution types (VNTsolninfo). */
#define VNT_NO_SOLN 0
#define VNT_BASIC_SOLN 1
#define VNT_NONBASIC_SOLN 2
#define VNT_PRIMAL_SOLN 3
/* Basis statuses of columns and row slacks. */
#define VNT_AT_LOWER 0
#define VNT_BASIC 1
#define VNT_AT_UPPER 2
#define VNT_FREE_SUPER 3
/* Problem data, in the user's terms (unscaled, pending additions merged). */
VNTLIBAPI int VNTAPI VNTgetnumcols(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetnumrows(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetnumnz(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTEgetnumrownz(VNTCENVptr env, VNTCLPptr lp, const int *rowflags);
VNTLIBAPI int VNTAPI VNTgetobjsen(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetcoef(VNTCENVptr env, VNTCLPptr lp, int i, int j, double *coef_p);
VNTLIBAPI int VNTAPI VNTgetobj(VNTCENVptr env, VNTCLPptr lp, double *obj, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetrhs(VNTCENVptr env, VNTCLPptr lp, double *rhs, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetsense(VNTCENVptr env, VNTCLPptr lp, char *sense, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetlb(VNTCENVptr env, VNTCLPptr lp, double *lb, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetub(VNTCENVptr env, VNTCLPptr lp, double *ub, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetrngval(VNTCENVptr env, VNTCLPptr lp, double *rngval, int begin, int end);
/* The matrix by columns or rows: with space 0 a size query (surplus is minus
   the number of entries); a short space gives 1207 and the first entries. */
VNTLIBAPI int VNTAPI VNTgetcols(VNTCENVptr env, VNTCLPptr lp, int *nzcnt_p, int *cmatbeg, int *cmatind,
                                double *cmatval, int cmatspace, int *surplus_p, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetrows(VNTCENVptr env, VNTCLPptr lp, int *nzcnt_p, int *rmatbeg, int *rmatind,
                                double *rmatval, int rmatspace, int *surplus_p, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetprobname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace, int *surplus_p);
VNTLIBAPI int VNTAPI VNTgetobjname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace, int *surplus_p);
VNTLIBAPI int VNTAPI VNTgetcolname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore, int storespace,
                                   int *surplus_p, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetrowname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore, int storespace,
                                   int *surplus_p, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetcolindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p);
VNTLIBAPI int VNTAPI VNTgetrowindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p);
VNTLIBAPI int VNTAPI VNTEcangetbase(VNTCENVptr env, VNTCLPptr lp);
/* Status and method of the last optimization. */
VNTLIBAPI int VNTAPI VNTgetstat(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI char *VNTAPI VNTgetstatstring(VNTCENVptr env, int statind, char *buffer_str);
VNTLIBAPI int VNTAPI VNTgetmethod(VNTCENVptr env, VNTCLPptr lp);
/* Solution, in the user's terms. */
VNTLIBAPI int VNTAPI VNTsolution(VNTCENVptr env, VNTCLPptr lp, int *lpstat_p, double *objval_p, double *x,
                                 double *pi, double *slack, double *dj);
VNTLIBAPI int VNTAPI VNTsolninfo(VNTCENVptr env, VNTCLPptr lp, int *solnmethod_p, int *solntype_p, int *pfeasind_p,
                                 int *dfeasind_p);
VNTLIBAPI int VNTAPI VNTgetobjval(VNTCENVptr env, VNTCLPptr lp, double *objval_p);
VNTLIBAPI int VNTAPI VNTgetx(VNTCENVptr env, VNTCLPptr lp, double *x, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetpi(VNTCENVptr env, VNTCLPptr lp, double *pi, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetslack(VNTCENVptr env, VNTCLPptr lp, double *slack, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetdj(VNTCENVptr env, VNTCLPptr lp, double *dj, int begin, int end);
/* Values of given vectors: row slacks of x (a ranged row gives its activity
   minus its right-hand side), reduced costs c - A'pi (plus Qx for a QP),
   and the objective value of x. */
VNTLIBAPI int VNTAPI VNTslackfromx(VNTCENVptr env, VNTCLPptr lp, const double *x, double *slack);
VNTLIBAPI int VNTAPI VNTdjfrompi(VNTCENVptr env, VNTCLPptr lp, const double *pi, double *dj);
VNTLIBAPI int VNTAPI VNTqpdjfrompi(VNTCENVptr env, VNTCLPptr lp, const double *pi, const double *x, double *dj);
VNTLIBAPI double VNTAPI VNTEobjfromx(VNTCLPptr lp, const double *x);
/* Quality of the current solution (for a MIP: the incumbent) or of solution
   soln of the pool (-1: the incumbent) by quality id VNT_MAX_PRIMAL_INFEAS
   ...: the value of the measure, or the index of the column or row where its
   maximum occurs (a row as -i-1 where the id mixes rows and columns). */
VNTLIBAPI int VNTAPI VNTgetdblquality(VNTCENVptr env, VNTCLPptr lp, double *quality_p, int what);
VNTLIBAPI int VNTAPI VNTgetintquality(VNTCENVptr env, VNTCLPptr lp, int *index_p, int what);
VNTLIBAPI int VNTAPI VNTgetsolnpooldblquality(VNTCENVptr env, VNTCLPptr lp, int soln, double *quality_p, int what);
VNTLIBAPI int VNTAPI VNTgetsolnpoolintquality(VNTCENVptr env, VNTCLPptr lp, int soln, int *index_p, int what);
VNTLIBAPI int VNTAPI VNTgetax(VNTCENVptr env, VNTCLPptr lp, double *x, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetrowinfeas(VNTCENVptr env, VNTCLPptr lp, const double *x, double *infeasout, int begin,
                                     int end);
VNTLIBAPI int VNTAPI VNTgetcolinfeas(VNTCENVptr env, VNTCLPptr lp, const double *x, double *infeasout, int begin,
                                     int end);
/* Presolve by itself, its result and the maps between the user's problem
   and the presolved (reduced) problem. The reduced problem handed out by
   VNTgetredlp belongs to the presolve record: the caller must not free it.
   Column status codes of VNTgetprestat: >= 0 index in the reduced problem,
   -1/-2 removed at the lower/upper bound, -3 removed at another value,
   -4 transformed, -5 defined through other columns, -6/-7 removed by a
   reduction at a value equal to the lower/upper bound. */
VNTLIBAPI int VNTAPI VNTpresolve(VNTENVptr env, VNTLPptr lp, int method);
VNTLIBAPI int VNTAPI VNTfreepresolve(VNTENVptr env, VNTLPptr lp);
VNTLIBAPI int VNTAPI VNTbasicpresolve(VNTENVptr env, VNTLPptr lp, double *redlb, double *redub, int *rstat);
VNTLIBAPI int VNTAPI VNTgetprestat(VNTCENVptr env, VNTCLPptr lp, int *prestat_p, int *pcstat, int *prstat,
                                   int *ocstat, int *orstat);
VNTLIBAPI int VNTAPI VNTgetredlp(VNTCENVptr env, VNTCLPptr lp, VNTCLPptr *redlp_p);
VNTLIBAPI int VNTAPI VNTcrushx(VNTCENVptr env, VNTCLPptr lp, const double *x, double *prex);
VNTLIBAPI int VNTAPI VNTuncrushx(VNTCENVptr env, VNTCLPptr lp, double *x, const double *prex);
VNTLIBAPI int VNTAPI VNTcrushpi(VNTCENVptr env, VNTCLPptr lp, const double *pi, double *prepi);
VNTLIBAPI int VNTAPI VNTuncrushpi(VNTCENVptr env, VNTCLPptr lp, double *pi, const double *prepi);
VNTLIBAPI int VNTAPI VNTqpuncrushpi(VNTCENVptr env, VNTCLPptr lp, double *pi, const double *prepi, const double *x);
VNTLIBAPI int VNTAPI VNTcrushform(VNTCENVptr env, VNTCLPptr lp, int len, const int *ind, const double *val,
                                  int *plen_p, double *poffset_p, int *pind, double *pval);
VNTLIBAPI int VNTAPI VNTuncrushform(VNTCENVptr env, VNTCLPptr lp, int len, const int *ind, const double *val,
                                    int *plen_p, double *poffset_p, int *pind, double *pval);
VNTLIBAPI int VNTAPI VNTcopyprotected(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices);
VNTLIBAPI int VNTAPI VNTgetprotected(VNTCENVptr env, VNTCLPptr lp, int *cnt_p, int *indices, int space,
                                     int *surplus_p);
VNTLIBAPI int VNTAPI VNTEgetorigcolind(VNTCENVptr env, VNTCLPptr lp, int j);
VNTLIBAPI int VNTAPI VNTEgetorigrowind(VNTCENVptr env, VNTCLPptr lp, int i);
/* Changes through a kept presolved problem: rows crushed into it and added
   to both problems; objective changes folded into the reduced problem. */
VNTLIBAPI int VNTAPI VNTpreaddrows(VNTENVptr env, VNTLPptr lp, int rcnt, int nzcnt, const double *rhs,
                                   const char *sense, const int *rmatbeg, const int *rmatind, const double *rmatval,
                                   char **rowname);
VNTLIBAPI int VNTAPI VNTprechgobj(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const double *values);
/* Basis, norms and counters. */
VNTLIBAPI int VNTAPI VNTgetbase(VNTCENVptr env, VNTCLPptr lp, int *cstat, int *rstat);
VNTLIBAPI int VNTAPI VNTgetbasednorms(VNTCENVptr env, VNTCLPptr lp, int *cstat, int *rstat, double *dnorm);
VNTLIBAPI int VNTAPI VNTgetdnorms(VNTCENVptr env, VNTCLPptr lp, double *norm, int *head, int *len_p);
VNTLIBAPI int VNTAPI VNTgetpnorms(VNTCENVptr env, VNTCLPptr lp, double *cnorm, double *rnorm, int *len_p);
VNTLIBAPI int VNTAPI VNTgetitcnt(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetphase1cnt(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetsiftitcnt(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetsiftphase1cnt(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetbaritcnt(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetcrossppushcnt(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetcrosspexchcnt(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetcrossdpushcnt(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetcrossdexchcnt(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetpsbcnt(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetdsbcnt(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetijdiv(VNTCENVptr env, VNTCLPptr lp, int *idiv_p, int *jdiv_p);
VNTLIBAPI int VNTAPI VNTgetgrad(VNTCENVptr env, VNTCLPptr lp, int j, int *head, double *y);
/* The basis of the last simplex run: basis inverse and tableau rows and
   columns, solves, Farkas certificate, unbounded ray and row weights. */
VNTLIBAPI int VNTAPI VNTgetbhead(VNTCENVptr env, VNTCLPptr lp, int *head, double *x);
VNTLIBAPI int VNTAPI VNTbinvcol(VNTCENVptr env, VNTCLPptr lp, int i, double *x);
VNTLIBAPI int VNTAPI VNTbinvrow(VNTCENVptr env, VNTCLPptr lp, int i, double *y);
VNTLIBAPI int VNTAPI VNTbinvacol(VNTCENVptr env, VNTCLPptr lp, int j, double *x);
VNTLIBAPI int VNTAPI VNTbinvarow(VNTCENVptr env, VNTCLPptr lp, int i, double *z);
VNTLIBAPI int VNTAPI VNTftran(VNTCENVptr env, VNTCLPptr lp, double *x);
VNTLIBAPI int VNTAPI VNTbtran(VNTCENVptr env, VNTCLPptr lp, double *y);
VNTLIBAPI int VNTAPI VNTgetijrow(VNTCENVptr env, VNTCLPptr lp, int i, int j, int *row_p);
VNTLIBAPI int VNTAPI VNTgetobjoffset(VNTCENVptr env, VNTCLPptr lp, double *objoffset_p);
VNTLIBAPI int VNTAPI VNTcopypartialbase(VNTCENVptr env, VNTLPptr lp, int rcnt, const int *rindices,
                                        const int *rstat, int ccnt, const int *cindices, const int *cstat);
VNTLIBAPI int VNTAPI VNTdualfarkas(VNTCENVptr env, VNTCLPptr lp, double *y, double *proof_p);
VNTLIBAPI int VNTAPI VNTgetray(VNTCENVptr env, VNTCLPptr lp, double *z);
VNTLIBAPI int VNTAPI VNTgetweight(VNTCENVptr env, VNTCLPptr lp, int rcnt, const int *rmatbeg, const int *rmatind,
                                  const double *rmatval, double *weight, int dpriind);
/* Pivoting by hand on the current basis. */
VNTLIBAPI int VNTAPI VNTpivot(VNTCENVptr env, VNTLPptr lp, int jenter, int jleave, int leavestat);
VNTLIBAPI int VNTAPI VNTsetphase2(VNTCENVptr env, VNTLPptr lp);
VNTLIBAPI int VNTAPI VNTpivotin(VNTCENVptr env, VNTLPptr lp, const int *rlist, int rlen);
VNTLIBAPI int VNTAPI VNTpivotout(VNTCENVptr env, VNTLPptr lp, const int *clist, int clen);
VNTLIBAPI int VNTAPI VNTdratio(VNTCENVptr env, VNTLPptr lp, int *indices, int cnt, double *downratio,
                               double *upratio, int *downenter, int *upenter, int *downstatus, int *upstatus);
VNTLIBAPI int VNTAPI VNTpratio(VNTCENVptr env, VNTLPptr lp, int *indices, int cnt, double *downratio,
                               double *upratio, int *downleave, int *upleave, int *downleavestatus,
                               int *upleavestatus, int *upstatus, int *downstatus);
VNTLIBAPI int VNTAPI VNTmdleave(VNTCENVptr env, VNTLPptr lp, const int *indices, int cnt, double *downratio,
                                double *upratio);
VNTLIBAPI int VNTAPI VNTcheckpfeas(VNTCENVptr env, VNTLPptr lp, int *infeas_p);
VNTLIBAPI int VNTAPI VNTcheckdfeas(VNTCENVptr env, VNTLPptr lp, int *infeas_p);
VNTLIBAPI int VNTAPI VNTchecksoln(VNTCENVptr env, VNTLPptr lp, int *feasible_p);
/* Scaling. */
VNTLIBAPI int VNTAPI VNTunscaleprob(VNTCENVptr env, VNTLPptr lp);
/* Sensitivity ranging over the final simplex basis: right-hand sides,
   column bounds (either pair may be null), row limits and objective
   coefficients. 1e20 marks an end without limit. */
VNTLIBAPI int VNTAPI VNTrhssa(VNTCENVptr env, VNTCLPptr lp, int begin, int end, double *lower, double *upper);
VNTLIBAPI int VNTAPI VNTboundsa(VNTCENVptr env, VNTCLPptr lp, int begin, int end, double *lblower, double *lbupper,
                                double *ublower, double *ubupper);
VNTLIBAPI int VNTAPI VNTErangesa(VNTCENVptr env, VNTCLPptr lp, int begin, int end, double *lblower,
                                 double *lbupper, double *ublower, double *ubupper);
VNTLIBAPI int VNTAPI VNTobjsa(VNTCENVptr env, VNTCLPptr lp, int begin, int end, double *lower, double *upper);
/* FeasOpt: the cheapest relaxation of an infeasible problem. Preferences
   above 0 make a right-hand side, the far end of a ranged row or a column
   bound relaxable at 1/preference per unit; VNT_PARAM_FEASOPTMODE chooses
   the measure and whether the problem's own objective is then optimized.
   The group form relaxes groups of bounds (kinds VNT_CON_LOWER_BOUND,
   VNT_CON_UPPER_BOUND), rows (VNT_CON_LINEAR; memberkind null: every
   member is a row), quadratic constraints (VNT_CON_QUADRATIC) and indicator
   constraints (VNT_CON_INDICATOR); other kinds give 1212. VNTEfeasopt also
   relaxes the right-hand sides of quadratic constraints (qcpref). The
   problem comes back unchanged with the FeasOpt status and point; for a MIP
   the point is the incumbent and replaces the MIP starts as the only one.
   The squared modes report the weighted sum of squared relaxations. When
   no relaxation is found at all (an infeasibility no preference relaxes)
   the call returns 0 and the status is that of the failed solve. */
VNTLIBAPI int VNTAPI VNTfeasopt(VNTENVptr env, VNTLPptr lp, const double *rowpref, const double *rangepref,
                                const double *lbpref, const double *ubpref);
VNTLIBAPI int VNTAPI VNTEfeasopt(VNTENVptr env, VNTLPptr lp, const double *rowpref, const double *rangepref,
                                 const double *lbpref, const double *ubpref, const double *qcpref);
VNTLIBAPI int VNTAPI VNTfeasoptext(VNTENVptr env, VNTLPptr lp, int groupcount, int membercount,
                                   const double *grouppref, const int *groupbegin, const int *memberindex,
                                   const char *memberkind);
/* Parameter tuning: runs a sequence of tests (parameter settings on top of
   the defaults and the fixed parameters given in the three lists) on one
   problem or on the model files of a set, and leaves the environment at the
   defaults plus the fixed parameters plus the settings of the fastest test.
   The problem itself is not changed. *tunestat_p: 0 complete,
   VNT_TUNE_ABORT (the tuning callback asked to stop), VNT_TUNE_TILIM,
   VNT_TUNE_DETTILIM. A set must be all MIPs, all LPs or all QPs (1730). */
VNTLIBAPI int VNTAPI VNTtuneparam(VNTENVptr env, VNTLPptr lp, int intcnt, const int *intnum, const int *intval,
                                  int dblcnt, const int *dblnum, const double *dblval, int strcnt,
                                  const int *strnum, char **strval, int *tunestat_p);
VNTLIBAPI int VNTAPI VNTtuneparamprobset(VNTENVptr env, int filecnt, char **filename, char **filetype, int intcnt,
                                         const int *intnum, const int *intval, int dblcnt, const int *dblnum,
                                         const double *dblval, int strcnt, const int *strnum, char **strval,
                                         int *tunestat_p);
/* Robust optimization: the budgeted robust counterpart of lp, whose data may
   move between the deviations held by two bounding problems of the same
   shape (lblp the downward ones, 0 or less; ublp the upward ones, 0 or
   more): in row r at most rowbudget[r] of the coefficients and the
   right-hand side take their worst value at once (rowbudget null: half of
   the row's coefficients, 0 in equality rows), in the objective at most
   objbudget coefficients (negative: half of those with a deviation). The
   counterpart is built in lp, solved and removed: lp keeps its rows, columns
   and bounds and holds the robust solution (method VNT_ALG_ROBUST, or for a
   MIP the incumbent, which replaces its MIP starts as the only one). The
   return value is 0 also when the robust model is infeasible or unbounded:
   the solution status tells. An uncertain right-hand side of an equality
   row with a positive budget makes the status 3 without a solve. Invalid
   bounding handles give 1009; a shape unlike lp's, different row senses or
   a value on the same side of 0 in both bounding problems give 9017 and
   change nothing. Otherwise the bounding problems stay sorted by sign: a
   negative value of ublp and a positive value of lblp change places. */
VNTLIBAPI int VNTAPI VNTrobustopt(VNTENVptr env, VNTLPptr lp, VNTLPptr lblp, VNTLPptr ublp, const double *rowbudget,
                                  double objbudget);
/* Conflict refiner: a minimal set of rows, bounds and constraint groups of an
   infeasible problem that is infeasible by itself. VNTrefineconflict makes
   every row and every finite bound a group of its own and writes the numbers
   of rows and columns in the conflict; VNTrefineconflictext takes groups with
   preferences (below 0 excluded, 0 always enforced, higher first). The
   arrays of VNTgetconflict must hold as many entries as those counts. */
VNTLIBAPI int VNTAPI VNTrefineconflict(VNTENVptr env, VNTLPptr lp, int *confnumrows_p, int *confnumcols_p);
VNTLIBAPI int VNTAPI VNTrefineconflictext(VNTENVptr env, VNTLPptr lp, int grpcnt, int concnt,
                                          const double *grppref, const int *grpbeg, const int *concind,
                                          const char *contype);
VNTLIBAPI int VNTAPI VNTgetconflict(VNTCENVptr env, VNTCLPptr lp, int *confstat_p, int *rowind, int *rowbdstat,
                                    int *confnumrows_p, int *colind, int *colbdstat, int *confnumcols_p);
VNTLIBAPI int VNTAPI VNTgetconflictext(VNTCENVptr env, VNTCLPptr lp, int *grpstat, int beg, int end);
/* Writes the last conflict of lp as an LP file: the kept rows, bounds, SOS
   and indicators under the problem name "<name>_conflict", the sum of its
   equality rows as a comment. 1719 without a conflict. */
VNTLIBAPI int VNTAPI VNTclpwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str);
/* Statistics of a model: 0 on success, 1 on failure (not an error code). */
VNTLIBAPI int VNTAPI VNTEgetprobstats(
    VNTCENVptr env, VNTCLPptr lp, int *nrows, int *ncols, int *objcnt, int *rhscnt, int *nzcnt, int *ecnt,
    int *gcnt, int *lcnt, int *rngcnt, int *ncnt, int *fcnt, int *xcnt, int *bcnt, int *ocnt, int *bicnt, int *icnt,
    int *scnt, int *sicnt, int *qpcnt, int *qpnzcnt, int *nqconstr, int *qrhscnt, int *qlcnt, int *qgcnt,
    int *quadnzcnt, int *linnzcnt, int *nindconstr, int *indrhscnt, int *indnzcnt, int *indcompcnt, int *indlcnt,
    int *indecnt, int *indgcnt, double *maxcoef, double *mincoef, double *minrhs, double *maxrhs, double *minrng,
    double *maxrng, double *minobj, double *maxobj, double *minlb, double *maxub, double *minqcoef,
    double *maxqcoef, double *minqcq, double *maxqcq, double *minqcl, double *maxqcl, double *minqcr,
    double *maxqcr, double *minind, double *maxind, double *minindrhs, double *maxindrhs, double *minlazy,
    double *maxlazy, double *minlazyrhs, double *maxlazyrhs, double *minucut, double *maxucut,
    double *minucutrhs, double *maxucutrhs, int *nsos, int *nsos1, int *sos1nmem, int *sos1type, int *nsos2,
    int *sos2nmem, int *sos2type, int *lazyrhscnt, int *lazygcnt, int *lazylcnt, int *lazyecnt, int *lazycnt,
    int *lazynzcnt, int *ucutrhscnt, int *ucutgcnt, int *ucutlcnt, int *ucutecnt, int *ucutcnt, int *ucutnzcnt);
VNTLIBAPI int VNTAPI VNTEgethist(VNTCENVptr env, VNTCLPptr lp, int key, int *hist);
/* Quality report of the current solution (soln: for a MIP the pool solution,
   negative for the incumbent) on the results channel, the infeasibility
   listings on the log channel. */
VNTLIBAPI int VNTAPI VNTEshowquality(VNTCENVptr env, VNTCLPptr lp, int soln);
/* The report's figures as numbers: data[26], idata[10]; idata[0] is the kind
   of solution (0 FeasOpt, 1 simplex, 2 QCP, 3 other, 4 MIP). */
VNTLIBAPI int VNTAPI VNTEgetqualitymetrics(VNTCENVptr env, VNTCLPptr lp, int soln, double *data, int *idata);

/* ---- network problems ----------------------------------------------------
 * Minimum-cost flow problems: nodes with supplies (negative for demands), arcs
 * from a tail (from-node) to a head (to-node) with bounds and costs, names and
 * an objective sense. Costs are shown as given (the network stores them times
 * the sense); a bound of magnitude 1e20 or more is infinite. */
VNTLIBAPI VNTNETptr VNTAPI VNTNETcreateprob(VNTENVptr env, int *status_p, const char *name_str);
VNTLIBAPI int VNTAPI VNTNETfreeprob(VNTENVptr env, VNTNETptr *net_p);
VNTLIBAPI int VNTAPI VNTNETcopynet(VNTENVptr env, VNTNETptr net, int objsen, int nnodes, const double *supply,
                                   char **nnames, int narcs, const int *fromnode, const int *tonode,
                                   const double *low, const double *up, const double *obj, char **anames);
VNTLIBAPI int VNTAPI VNTNETaddnodes(VNTENVptr env, VNTNETptr net, int nnodes, const double *supply, char **name);
VNTLIBAPI int VNTAPI VNTNETaddarcs(VNTENVptr env, VNTNETptr net, int narcs, const int *fromnode, const int *tonode,
                                   const double *low, const double *up, const double *obj, char **anames);
VNTLIBAPI int VNTAPI VNTNETdelnodes(VNTENVptr env, VNTNETptr net, int begin, int end);
VNTLIBAPI int VNTAPI VNTNETdelarcs(VNTENVptr env, VNTNETptr net, int begin, int end);
/* Flags 1 delete an item; on return -1 marks a deleted item, else its new index. */
VNTLIBAPI int VNTAPI VNTNETdelset(VNTENVptr env, VNTNETptr net, int *whichnodes, int *whicharcs);
VNTLIBAPI int VNTAPI VNTNETchgobjsen(VNTENVptr env, VNTNETptr net, int maxormin);
VNTLIBAPI int VNTAPI VNTNETchgobj(VNTENVptr env, VNTNETptr net, int cnt, const int *indices, const double *obj);
VNTLIBAPI int VNTAPI VNTNETchgsupply(VNTENVptr env, VNTNETptr net, int cnt, const int *indices,
                                     const double *supply);
VNTLIBAPI int VNTAPI VNTNETchgbds(VNTENVptr env, VNTNETptr net, int cnt, const int *indices, const char *lu,
                                  const double *bd);
VNTLIBAPI int VNTAPI VNTNETchgarcnodes(VNTENVptr env, VNTNETptr net, int cnt, const int *indices,
                                       const int *fromnode, const int *tonode);
VNTLIBAPI int VNTAPI VNTNETchgnodename(VNTENVptr env, VNTNETptr net, int cnt, const int *indices, char **newname);
VNTLIBAPI int VNTAPI VNTNETchgarcname(VNTENVptr env, VNTNETptr net, int cnt, const int *indices, char **newname);
/* key 'a' or 'c' an arc, 'n' or 'r' a node. */
VNTLIBAPI int VNTAPI VNTNETchgname(VNTENVptr env, VNTNETptr net, int key, int vindex, const char *name_str);
VNTLIBAPI int VNTAPI VNTNETgetnumnodes(VNTCENVptr env, VNTCNETptr net);
VNTLIBAPI int VNTAPI VNTNETgetnumarcs(VNTCENVptr env, VNTCNETptr net);
VNTLIBAPI int VNTAPI VNTNETgetobjsen(VNTCENVptr env, VNTCNETptr net);
VNTLIBAPI int VNTAPI VNTNETgetnodeindex(VNTCENVptr env, VNTCNETptr net, const char *lname_str, int *index_p);
VNTLIBAPI int VNTAPI VNTNETgetarcindex(VNTCENVptr env, VNTCNETptr net, const char *lname_str, int *index_p);
VNTLIBAPI int VNTAPI VNTNETgetsupply(VNTCENVptr env, VNTCNETptr net, double *supply, int begin, int end);
VNTLIBAPI int VNTAPI VNTNETgetlb(VNTCENVptr env, VNTCNETptr net, double *low, int begin, int end);
VNTLIBAPI int VNTAPI VNTNETgetub(VNTCENVptr env, VNTCNETptr net, double *up, int begin, int end);
VNTLIBAPI int VNTAPI VNTNETgetobj(VNTCENVptr env, VNTCNETptr net, double *obj, int begin, int end);
VNTLIBAPI int VNTAPI VNTNETgetarcnodes(VNTCENVptr env, VNTCNETptr net, int *fromnode, int *tonode, int begin,
                                       int end);
/* Arcs incident to nodes begin..end in begin/list form; a self-loop is listed
   twice. With arcspace 0 a size query (surplus is minus the incidences). */
VNTLIBAPI int VNTAPI VNTNETgetnodearcs(VNTCENVptr env, VNTCNETptr net, int *arccnt_p, int *arcbeg, int *arc,
                                       int arcspace, int *surplus_p, int begin, int end);
VNTLIBAPI int VNTAPI VNTNETgetnodename(VNTCENVptr env, VNTCNETptr net, char **nnames, char *namestore,
                                       int namespc, int *surplus_p, int begin, int end);
VNTLIBAPI int VNTAPI VNTNETgetarcname(VNTCENVptr env, VNTCNETptr net, char **anames, char *namestore,
                                      int namespc, int *surplus_p, int begin, int end);
VNTLIBAPI int VNTAPI VNTNETgetprobname(VNTCENVptr env, VNTCNETptr net, char *buf_str, int bufspace,
                                       int *surplus_p);
/* (MIP model: column types, problem types, SOS sets, priority orders) */
#define VNTPROB_FIXEDMIQCP 13
#define VNT_CONTINUOUS 'C'
#define VNT_BINARY 'B'
#define VNT_INTEGER 'I'
#define VNT_SEMICONT 'S'
#define VNT_SEMIINT 'N'
#define VNT_TYPE_SOS1 '1'
#define VNT_TYPE_SOS2 '2'
#define VNT_BRANCH_GLOBAL 0
#define VNT_BRANCH_DOWN -1
#define VNT_BRANCH_UP 1
#define VNT_MIPORDER_COST 1
#define VNT_MIPORDER_BOUNDS 2
#define VNT_MIPORDER_SCALEDCOST 3
VNTLIBAPI int VNTAPI VNTcopyctype(VNTENVptr env, VNTLPptr lp, const char *xctype);
VNTLIBAPI int VNTAPI VNTchgctype(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const char *xctype);
VNTLIBAPI int VNTAPI VNTgetctype(VNTCENVptr env, VNTCLPptr lp, char *xctype, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetnumint(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetnumbin(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetnumsemicont(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetnumsemiint(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTcopysos(VNTENVptr env, VNTLPptr lp, int numsos, int numsosnz, const char *sostype,
                                const int *sosbeg, const int *sosind, const double *soswt, char **sosname);
VNTLIBAPI int VNTAPI VNTaddsos(VNTENVptr env, VNTLPptr lp, int numsos, int numsosnz, const char *sostype,
                               const int *sosbeg, const int *sosind, const double *soswt, char **sosname);
VNTLIBAPI int VNTAPI VNTdelsetsos(VNTENVptr env, VNTLPptr lp, int *delstat);
VNTLIBAPI int VNTAPI VNTgetnumsos(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetsos(VNTCENVptr env, VNTCLPptr lp, int *numsosnz_p, char *sostype, int *sosbeg,
                               int *sosind, double *soswt, int sossetspace, int *surplus_p, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetsosindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p);
VNTLIBAPI int VNTAPI VNTgetsosname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore, int storespace,
                                   int *surplus_p, int begin, int end);
VNTLIBAPI int VNTAPI VNTEchgsosname(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, char **newnames);
VNTLIBAPI int VNTAPI VNTEdelnames(VNTENVptr env, VNTLPptr lp);
VNTLIBAPI int VNTAPI VNTgetsosinfeas(VNTCENVptr env, VNTCLPptr lp, const double *x, double *infeasout, int begin,
                                     int end);
/* MIP starts: sparse (column, value) lists with an effort level
   (VNT_MIPSTART_*) and a name (default "m<index + 1>"). Each start is kept
   sorted by column; a later entry for the same column wins. An add or change
   that fails leaves the starts as they were. After every MIP optimization
   the starts are replaced by the solutions of the pool (or the incumbent) as
   carried-over starts, read back with level 0. VNTcopymipstart,
   VNTchgmipstart and VNTgetmipstart work on start 0; VNTgetmipstart reports
   only the non-continuous entries of a carried-over start. */
VNTLIBAPI int VNTAPI VNTcopymipstart(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const double *values);
VNTLIBAPI int VNTAPI VNTchgmipstart(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const double *values);
VNTLIBAPI int VNTAPI VNTgetmipstart(VNTCENVptr env, VNTCLPptr lp, int *cnt_p, int *indices, double *value,
                                    int mipstartspace, int *surplus_p);
VNTLIBAPI int VNTAPI VNTaddmipstarts(VNTENVptr env, VNTLPptr lp, int mcnt, int nzcnt, const int *beg,
                                     const int *varindices, const double *values, const int *effortlevel,
                                     char **mipstartname);
VNTLIBAPI int VNTAPI VNTchgmipstarts(VNTENVptr env, VNTLPptr lp, int mcnt, const int *mipstartindices, int nzcnt,
                                     const int *beg, const int *varindices, const double *values,
                                     const int *effortlevel);
VNTLIBAPI int VNTAPI VNTgetmipstarts(VNTCENVptr env, VNTCLPptr lp, int *nzcnt_p, int *beg, int *varindices,
                                     double *values, int *effortlevel, int startspace, int *surplus_p, int begin,
                                     int end);
VNTLIBAPI int VNTAPI VNTgetnummipstarts(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTdelmipstarts(VNTENVptr env, VNTLPptr lp, int begin, int end);
VNTLIBAPI int VNTAPI VNTdelsetmipstarts(VNTENVptr env, VNTLPptr lp, int *delstat);
VNTLIBAPI int VNTAPI VNTgetmipstartname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore,
                                        int storespace, int *surplus_p, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetmipstartindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p);
/* MIP-start and priority-order files. VNTmstwrite writes start 0 (XML
   unless hidden parameter 1102 is off, then the text form); VNTwritemipstarts
   writes starts begin..end as XML. VNTreadcopymipstart replaces every start
   by the first start of an XML or text file; VNTreadcopymipstarts adds every
   start of the file. Order files (.ord): VNTordread returns the entries
   against the given column names, VNTreadcopyorder installs them, VNTordwrite
   writes the stored order or one generated by VNT_PARAM_MIPORDTYPE. */
VNTLIBAPI int VNTAPI VNTmstwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str);
VNTLIBAPI int VNTAPI VNTwritemipstarts(VNTCENVptr env, VNTCLPptr lp, const char *filename_str, int begin, int end);
/* Pool solution soln (-1: the incumbent), or the incumbent and every pool
   solution, as XML MIP starts of their discrete entries. */
VNTLIBAPI int VNTAPI VNTmstwritesolnpool(VNTCENVptr env, VNTCLPptr lp, int soln, const char *filename_str);
VNTLIBAPI int VNTAPI VNTmstwritesolnpoolall(VNTCENVptr env, VNTCLPptr lp, const char *filename_str);
VNTLIBAPI int VNTAPI VNTreadcopymipstart(VNTENVptr env, VNTLPptr lp, const char *filename_str);
VNTLIBAPI int VNTAPI VNTreadcopymipstarts(VNTENVptr env, VNTLPptr lp, const char *filename_str);
VNTLIBAPI int VNTAPI VNTordread(VNTCENVptr env, const char *filename_str, int numcols, char **colname, int *cnt_p,
                                int *indices, int *priority, int *direction);
VNTLIBAPI int VNTAPI VNTreadcopyorder(VNTENVptr env, VNTLPptr lp, const char *filename_str);
VNTLIBAPI int VNTAPI VNTordwrite(VNTCENVptr env, VNTLPptr lp, const char *filename_str);
/* Refines a conflict that explains why MIP start mipstartindex yields no
   solution: the refiner runs on the problem while its starts are that start
   alone; the starts and parameters are as before afterwards. */
VNTLIBAPI int VNTAPI VNTrefinemipstartconflict(VNTENVptr env, VNTLPptr lp, int mipstartindex, int *confnumrows_p,
                                               int *confnumcols_p);
/* The same with the refiner's groups (as VNTrefineconflictext). */
VNTLIBAPI int VNTAPI VNTrefinemipstartconflictext(VNTENVptr env, VNTLPptr lp, int mipstartindex, int grpcnt,
                                                  int concnt, const double *grppref, const int *grpbeg,
                                                  const int *concind, const char *contype);
/* General constraints (kinds VNT_CON_*) and indicator constraints. */
VNTLIBAPI int VNTAPI VNTEgetnumgconstrs(VNTCENVptr env, VNTCLPptr lp, int contype);
/* y = min / max of nexpr linear expressions (terms beg[i] .. beg[i+1]-1,
   the last up to nzcnt) and the constant d (none: d >= 1e20 for a minimum,
   d <= -1e20 for a maximum). */
VNTLIBAPI int VNTAPI VNTEaddminexpr(VNTCENVptr env, VNTLPptr lp, int y, int nexpr, int nzcnt, const int *beg,
                                    double d, const int *ind, const double *val, const char *name_str);
VNTLIBAPI int VNTAPI VNTEaddmaxexpr(VNTCENVptr env, VNTLPptr lp, int y, int nexpr, int nzcnt, const int *beg,
                                    double d, const int *ind, const double *val, const char *name_str);
/* y = f(x) for piecewise-linear f. Point form (m = nbreaks): arr holds the
   values, d1 and d2 the slopes before the first and after the last
   breakpoint. Slope form (m = nbreaks + 1): arr holds the slopes, (d1, d2)
   is a point of f. */
VNTLIBAPI int VNTAPI VNTEaddpwl(VNTCENVptr env, VNTLPptr lp, int y, int nbreaks, const double *breakx, int m,
                                double d1, double d2, const double *arr, int x, const char *name_str);
/* y = |x|. */
VNTLIBAPI int VNTAPI VNTEaddabs(VNTCENVptr env, VNTLPptr lp, int y, int x, const char *name_str);
/* Set variables: a set of values drawn from a universe of n values (equal
   values are distinct elements) that contains the m required values. The
   set constraints name a set variable by its index among the set variables.
   VNTEgetsetvarvalues gives per queried value the result of the first
   element with that value (-1: the library writes no element results yet),
   0 for a value outside the universe. */
VNTLIBAPI int VNTAPI VNTEaddsetvar(VNTCENVptr env, VNTLPptr lp, int n, const double *values, int m,
                                   const double *required, const char *name_str);
VNTLIBAPI int VNTAPI VNTEchgsetvar(VNTCENVptr env, VNTLPptr lp, int index, int n, const double *values, int m,
                                   const double *required);
VNTLIBAPI int VNTAPI VNTEgetsetvarvalues(VNTCENVptr env, VNTCLPptr lp, int index, int n, const int *values,
                                         int *results);
/* x = membership of e (the last element with value e), the cardinality, the
   weighted sum, the smallest or the largest weight of the set (k weights,
   one per universe element; an empty set leaves x >= smallest weight,
   x <= largest weight). */
VNTLIBAPI int VNTAPI VNTEaddsetvarmember(VNTCENVptr env, VNTLPptr lp, int x, int setvar, double e,
                                         const char *name_str);
VNTLIBAPI int VNTAPI VNTEaddsetvarcard(VNTCENVptr env, VNTLPptr lp, int x, int setvar, const char *name_str);
VNTLIBAPI int VNTAPI VNTEaddsetvarsum(VNTCENVptr env, VNTLPptr lp, int x, int setvar, int k,
                                      const double *weights, const char *name_str);
VNTLIBAPI int VNTAPI VNTEaddsetvarmin(VNTCENVptr env, VNTLPptr lp, int x, int setvar, int k,
                                      const double *weights, const char *name_str);
VNTLIBAPI int VNTAPI VNTEaddsetvarmax(VNTCENVptr env, VNTLPptr lp, int x, int setvar, int k,
                                      const double *weights, const char *name_str);
/* Relations between set variables, element by element through the first
   element of the other universe with an equal value: s1 subset of s2
   (strict: fewer elements), s against the value list (within, covers,
   excludes; strict compares with the list's length), s1 = s2 union s3,
   s1 = s2 intersected with s3, no common element, agreement on the
   membership of at least one common value, equality, inequality, and
   difference from a value list. */
VNTLIBAPI int VNTAPI VNTEaddsetvarsubset(VNTCENVptr env, VNTLPptr lp, int s1, int s2, int strict,
                                         const char *name_str);
VNTLIBAPI int VNTAPI VNTEaddsetvardomain(VNTCENVptr env, VNTLPptr lp, int s, int n, const double *values,
                                         int within, int covers, int excludes, int strict, const char *name_str);
VNTLIBAPI int VNTAPI VNTEaddsetvarunion(VNTCENVptr env, VNTLPptr lp, int s1, int s2, int s3, const char *name_str);
VNTLIBAPI int VNTAPI VNTEaddsetvarintersection(VNTCENVptr env, VNTLPptr lp, int s1, int s2, int s3,
                                               const char *name_str);
VNTLIBAPI int VNTAPI VNTEaddsetvarnullintersect(VNTCENVptr env, VNTLPptr lp, int s1, int s2,
                                                const char *name_str);
VNTLIBAPI int VNTAPI VNTEaddsetvarintersect(VNTCENVptr env, VNTLPptr lp, int s1, int s2, const char *name_str);
VNTLIBAPI int VNTAPI VNTEaddsetvareq(VNTCENVptr env, VNTLPptr lp, int s1, int s2, const char *name_str);
VNTLIBAPI int VNTAPI VNTEaddsetvarneq(VNTCENVptr env, VNTLPptr lp, int s1, int s2, const char *name_str);
VNTLIBAPI int VNTAPI VNTEaddsetvarneqcst(VNTCENVptr env, VNTLPptr lp, int s, int n, const double *values,
                                         const char *name_str);
/* Eliminates columns through equality constraints: first every quadratic
   equality is solved for a column and substituted away, then the columns
   begin..end-1 through linear equality rows (a row with a nonzero entry in
   rowmarks, one per row or null, never serves as a pivot). Eliminated
   columns are fixed at 0; VNTuncrushx recomputes them from a point of the
   aggregated problem. The rows that served as pivots are deleted from the
   problem (the others keep their order): after an optimization the dual
   queries (VNTgetpi, VNTsolution, ...) answer for the rows the problem
   still has, and a deleted pivot row has no dual value. A quadratic
   equality without a column that can be solved for gives 5002 naming it;
   after any failure the problem is as it was. */
VNTLIBAPI int VNTAPI VNTEaggregatevars(VNTCENVptr env, VNTLPptr lp, int begin, int end, const char *rowmarks);
VNTLIBAPI int VNTAPI VNTEdelgconstrs(VNTCENVptr env, VNTLPptr lp, int contype, int begin, int end);
VNTLIBAPI int VNTAPI VNTaddindconstr(VNTCENVptr env, VNTLPptr lp, int indvar, int complemented, int nzcnt,
                                     double rhs, int sense, const int *linind, const double *linval,
                                     const char *indname_str);
VNTLIBAPI int VNTAPI VNTEaddindconstr(VNTCENVptr env, VNTLPptr lp, int indvar, int complemented, int nzcnt,
                                      double rhs, int sense, const int *linind, const double *linval, int type,
                                      const char *indname_str);
VNTLIBAPI int VNTAPI VNTEgetindicator(VNTCENVptr env, VNTCLPptr lp, int *indvar_p, int *complemented_p,
                                      int *nzcnt_p, double *rhs_p, char *sense_p, int *linind, double *linval,
                                      int space, int *surplus_p, int *type_p, int which);
VNTLIBAPI int VNTAPI VNTgetnumindconstrs(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetindconstr(VNTCENVptr env, VNTCLPptr lp, int *indvar_p, int *complemented_p,
                                     int *nzcnt_p, double *rhs_p, char *sense_p, int *linind, double *linval,
                                     int space, int *surplus_p, int which);
VNTLIBAPI int VNTAPI VNTgetindconstrindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p);
VNTLIBAPI int VNTAPI VNTgetindconstrname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace, int *surplus_p,
                                         int which);
VNTLIBAPI int VNTAPI VNTgetindconstrslack(VNTCENVptr env, VNTCLPptr lp, double *indslack, int begin, int end);
VNTLIBAPI int VNTAPI VNTindconstrslackfromx(VNTCENVptr env, VNTCLPptr lp, const double *x, double *indslack);
VNTLIBAPI int VNTAPI VNTgetindconstrinfeas(VNTCENVptr env, VNTCLPptr lp, const double *x, double *infeasout,
                                           int begin, int end);
VNTLIBAPI int VNTAPI VNTdelindconstrs(VNTCENVptr env, VNTLPptr lp, int begin, int end);
/* User cuts and lazy constraints: rows held beside the problem's rows for
   the MIP search. */
VNTLIBAPI int VNTAPI VNTaddusercuts(VNTENVptr env, VNTLPptr lp, int rcnt, int nzcnt, const double *rhs,
                                    const char *sense, const int *rmatbeg, const int *rmatind,
                                    const double *rmatval, char **rowname);
VNTLIBAPI int VNTAPI VNTaddlazyconstraints(VNTENVptr env, VNTLPptr lp, int rcnt, int nzcnt, const double *rhs,
                                           const char *sense, const int *rmatbeg, const int *rmatind,
                                           const double *rmatval, char **rowname);
VNTLIBAPI int VNTAPI VNTEgetnumusercuts(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTEgetnumlazyconstraints(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTEgetusercuts(VNTCENVptr env, VNTCLPptr lp, int *cuttype_p, VNTLONG *rcnt_p,
                                     VNTLONG *nzcnt_p, double **rhs, char **sense, VNTLONG **rmatbeg, int **rmatind,
                                     double **rmatval);
VNTLIBAPI int VNTAPI VNTEgetlazyconstraints(VNTCENVptr env, VNTCLPptr lp, int *cuttype_p, VNTLONG *rcnt_p,
                                            VNTLONG *nzcnt_p, double **rhs, char **sense, VNTLONG **rmatbeg,
                                            int **rmatind, double **rmatval);
VNTLIBAPI int VNTAPI VNTEgetusercutname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace, int *surplus_p,
                                        int which);
VNTLIBAPI int VNTAPI VNTEgetlazyconstraintname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace,
                                               int *surplus_p, int which);
/* Names of rows begin..end into namestore (storesize bytes), one pointer
   each in name; *surplus_p as for VNTgetrowname. 1219 without names. */
VNTLIBAPI int VNTAPI VNTPgetusercutname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore,
                                        VNTSIZE storesize, VNTSIZE *surplus_p, int begin, int end);
VNTLIBAPI int VNTAPI VNTPgetlazyconstraintname(VNTCENVptr env, VNTCLPptr lp, char **name, char *namestore,
                                               VNTSIZE storesize, VNTSIZE *surplus_p, int begin, int end);
VNTLIBAPI int VNTAPI VNTfreeusercuts(VNTENVptr env, VNTLPptr lp);
VNTLIBAPI int VNTAPI VNTfreelazyconstraints(VNTENVptr env, VNTLPptr lp);
/* Quadratic objective 1/2 x'Qx: Q given whole, column-wise. */
VNTLIBAPI int VNTAPI VNTcopyquad(VNTENVptr env, VNTLPptr lp, const int *qmatbeg, const int *qmatcnt,
                                 const int *qmatind, const double *qmatval);
VNTLIBAPI int VNTAPI VNTcopyqpsep(VNTENVptr env, VNTLPptr lp, const double *qsepvec);
VNTLIBAPI int VNTAPI VNTgetnumqpnz(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetnumquad(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetqpcoef(VNTCENVptr env, VNTCLPptr lp, int i, int j, double *coef_p);
VNTLIBAPI int VNTAPI VNTgetquad(VNTCENVptr env, VNTCLPptr lp, int *nzcnt_p, int *qmatbeg, int *qmatind,
                                double *qmatval, int qmatspace, int *surplus_p, int begin, int end);
VNTLIBAPI int VNTAPI VNTchgqpcoef(VNTENVptr env, VNTLPptr lp, int i, int j, double newvalue);
/* A unit vector x (one value per column) with s*x'Qx < 0, s the objective
   sense: a proof that the quadratic objective is not convex. 5014 when Q
   passes every test; x is all zero after any failure past the checks. */
VNTLIBAPI int VNTAPI VNTqpindefcertificate(VNTCENVptr env, VNTCLPptr lp, double *x);
/* Quadratic constraints a'x + x'Qx <= rhs (sense 'L') or >= rhs ('G'). The
   triplets are kept in the lower triangle, sorted by column then row, with
   repeated pairs summed; repeated linear columns are summed. */
VNTLIBAPI int VNTAPI VNTaddqconstr(VNTENVptr env, VNTLPptr lp, int linnzcnt, int quadnzcnt, double rhs, int sense,
                                   const int *linind, const double *linval, const int *quadrow,
                                   const int *quadcol, const double *quadval, const char *lname_str);
VNTLIBAPI int VNTAPI VNTdelqconstrs(VNTENVptr env, VNTLPptr lp, int begin, int end);
VNTLIBAPI int VNTAPI VNTgetnumqconstrs(VNTCENVptr env, VNTCLPptr lp);
VNTLIBAPI int VNTAPI VNTgetqconstr(VNTCENVptr env, VNTCLPptr lp, int *linnzcnt_p, int *quadnzcnt_p, double *rhs_p,
                                   char *sense_p, int *linind, double *linval, int linspace, int *linsurplus_p,
                                   int *quadrow, int *quadcol, double *quadval, int quadspace, int *quadsurplus_p,
                                   int which);
/* Slacks rhs - activity, infeasibilities and activities a'x + x'Qx. */
VNTLIBAPI int VNTAPI VNTgetqconstrslack(VNTCENVptr env, VNTCLPptr lp, double *slack, int begin, int end);
VNTLIBAPI int VNTAPI VNTqconstrslackfromx(VNTCENVptr env, VNTCLPptr lp, const double *x, double *slack);
VNTLIBAPI int VNTAPI VNTgetqconstrinfeas(VNTCENVptr env, VNTCLPptr lp, const double *x, double *infeasout,
                                         int begin, int end);
VNTLIBAPI int VNTAPI VNTgetxqxax(VNTCENVptr env, VNTCLPptr lp, double *xqxax, int begin, int end);
/* Names of quadratic constraints (default "q<index + 1>"). */
VNTLIBAPI int VNTAPI VNTgetqconstrindex(VNTCENVptr env, VNTCLPptr lp, const char *lname_str, int *index_p);
VNTLIBAPI int VNTAPI VNTgetqconstrname(VNTCENVptr env, VNTCLPptr lp, char *buf_str, int bufspace, int *surplus_p,
                                       int which);
VNTLIBAPI int VNTAPI VNTEchgqcname(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, char **newname);
VNTLIBAPI int VNTAPI VNTcopyorder(VNTCENVptr env, VNTLPptr lp, int cnt, const int *indices, const int *priority,
                                  const int *direction);
VNTLIBAPI int VNTAPI VNTgetorder(VNTCENVptr env, VNTCLPptr lp, int *cnt_p, int *indices, int *priority,
                                 int *direction, int ordspace, int *surplus_p);
/* Solves the network by the primal network simplex. The tree, flows and
   potentials stay in the network; a later call resumes from them
   (VNT_PARAM_ADVIND 1) or starts afresh (0). */
VNTLIBAPI int VNTAPI VNTNETprimopt(VNTENVptr env, VNTNETptr net);
/* The network embedded in an LP into net; colmap (per arc) and rowmap (per
   node) receive the LP column (-(i+1) for the slack of row i) and row (-3
   for the dummy node); each may be null, else holds one entry per arc (at
   most columns + range columns + rows) and per node (at most rows + 1). */
VNTLIBAPI int VNTAPI VNTNETextract(VNTENVptr env, VNTNETptr net, VNTLPptr lp, int *colmap, int *rowmap);
/* Replaces the problem's data by the LP form of a network (and its basis
   when the network was solved). */
VNTLIBAPI int VNTAPI VNTcopynettolp(VNTENVptr env, VNTLPptr lp, VNTCNETptr net);
/* Solution of the last run: public status (VNT_STAT_*; 0 without one, -1
   after an error), feasibility flags, objective in the user's sense, arc
   flows, node potentials, node slacks (supply minus net outflow of a node
   hanging on its own slack arc) and reduced costs. Potentials and reduced
   costs are those of the minimization: for a maximization they belong to
   the negated costs. */
VNTLIBAPI int VNTAPI VNTNETgetstat(VNTCENVptr env, VNTCNETptr net);
VNTLIBAPI int VNTAPI VNTNETsolninfo(VNTCENVptr env, VNTCNETptr net, int *pfeasind_p, int *dfeasind_p);
VNTLIBAPI int VNTAPI VNTNETgetobjval(VNTCENVptr env, VNTCNETptr net, double *objval_p);
VNTLIBAPI int VNTAPI VNTNETgetx(VNTCENVptr env, VNTCNETptr net, double *x, int begin, int end);
VNTLIBAPI int VNTAPI VNTNETgetpi(VNTCENVptr env, VNTCNETptr net, double *pi, int begin, int end);
VNTLIBAPI int VNTAPI VNTNETgetslack(VNTCENVptr env, VNTCNETptr net, double *slack, int begin, int end);
VNTLIBAPI int VNTAPI VNTNETgetdj(VNTCENVptr env, VNTCNETptr net, double *dj, int begin, int end);
VNTLIBAPI int VNTAPI VNTNETgetitcnt(VNTCENVptr env, VNTCNETptr net);
VNTLIBAPI int VNTAPI VNTNETgetphase1cnt(VNTCENVptr env, VNTCNETptr net);
VNTLIBAPI int VNTAPI VNTNETsolution(VNTCENVptr env, VNTCNETptr net, int *netstat_p, double *objval_p, double *x,
                                    double *pi, double *slack, double *dj);
/* Network files. VNTNETreadcopyprob reads a NET file (first significant
   character M, m or a backslash) or a DIMACS min-cost-flow file (p or c);
   compressed names (.gz, .Z, .bz2) are read in process. VNTNETwriteprob
   writes by the type, or the file name's extension before any compression
   suffix: MIN (DIMACS), NET, or MPS, RMP, REW, LP, SAV for the network's LP
   form (one equality row per node, one column per arc). */
VNTLIBAPI int VNTAPI VNTNETreadcopyprob(VNTENVptr env, VNTNETptr net, const char *filename_str);
VNTLIBAPI int VNTAPI VNTNETwriteprob(VNTCENVptr env, VNTCNETptr net, const char *filename_str,
                                     const char *format_str);
/* Network bases: arc statuses VNT_AT_LOWER, VNT_BASIC, VNT_AT_UPPER,
   VNT_FREE_SUPER; a node's status is that of its slack (1 basic, 0 not).
   VNTNETcopybase installs the start of the next VNTNETprimopt; VNTNETgetbase
   reads the basis of the last run (either array may be null). Basis files
   name arcs as columns and nodes as rows. */
VNTLIBAPI int VNTAPI VNTNETcopybase(VNTENVptr env, VNTNETptr net, const int *astat, const int *nstat);
VNTLIBAPI int VNTAPI VNTNETgetbase(VNTCENVptr env, VNTCNETptr net, int *astat, int *nstat);
VNTLIBAPI int VNTAPI VNTNETbasewrite(VNTCENVptr env, VNTNETptr net, const char *filename_str);
VNTLIBAPI int VNTAPI VNTNETreadcopybase(VNTENVptr env, VNTNETptr net, const char *filename_str);

/* ---- further public constants -------------------------------------------
 * The table vanto_constants.def (one row per name); the largest 64-bit
 * parameter value does not fit an enumerator and is a macro. */
#define VNT_CONSTROW(name, value) name = value,
enum vnt_public_constant {
#include "vanto_constants.def"
};
#undef VNT_CONSTROW
#define VNT_BIGLONG 9223372036800000000LL

/* ---- fixed-width families: VNTS* (32-bit) and VNTL* (64-bit) ------------
 * One member of each family per function of vanto_api.def, generated from
 * that list. Keep this block last: every type a row uses is declared above. */
#define VNT_FWD(ret, name, params, args) \
  VNTLIBAPI ret VNTAPI VNTS##name params; \
  VNTLIBAPI ret VNTAPI VNTL##name params;
#define VNT_CONV(ret, name, params) \
  VNTLIBAPI ret VNTAPI VNTS##name params; \
  VNTLIBAPI ret VNTAPI VNTL##name params;
#define VNT_WIDE(ret, name, params) \
  VNTLIBAPI ret VNTAPI VNTS##name params; \
  VNTLIBAPI ret VNTAPI VNTL##name params;
#define VNT_SFWD_LWIDE(ret, name, params, args, lret, lparams) \
  VNTLIBAPI ret VNTAPI VNTS##name params; \
  VNTLIBAPI lret VNTAPI VNTL##name lparams;
#include "vanto_api.def"
#undef VNT_FWD
#undef VNT_CONV
#undef VNT_WIDE
#undef VNT_SFWD_LWIDE

#ifdef __cplusplus
}
#endif

#endif /* VANTO_VANTO_H */
