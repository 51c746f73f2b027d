/*
 * Bridges from the library into Python: the function destination of the
 * message channels, the stop flag and the interrupt handler, the callback
 * trampolines of the LP, network and tuning callbacks with their callback
 * lock, and the callback context record with the queries made from inside a
 * callback. Also the references the module holds for what the library keeps
 * (destination objects, callback handles) until removal or environment close.
 */
#ifndef VANTO_PY_PYBRIDGE_H
#define VANTO_PY_PYBRIDGE_H

#include "pyrt.h"

/* ---- callback context record --------------------------------------------- */

typedef struct cb_struct {
  VNTCENVptr env;
  void *cbdata;
  int wherefrom;
} cb_struct;

/* The record behind an address integer, when it names a live record (one a
   trampoline filled for the running call, or one made by new_cb_struct);
   NULL otherwise. Needs the interpreter lock. */
const cb_struct *py_cbstruct_lookup(PyObject *addr);

/* ---- messages, stop flag, interrupts -------------------------------------- */

/* Process-wide flags; read and written atomically. */
extern int py_terminator;
extern int sigint_found;

void messagewrap(void *handle, const char *text);
int pyterminatefunc(VNTCENVptr env);
void setpyterminate(VNTENVptr env);
void set_py_terminator(void);
void unset_py_terminator(void);
void py_sigint_handler(int signo);
void sigint_swap(void);

/* Takes the interpreter lock back after a library call; when an interrupt
   stopped the call, it is handed to the interpreter, which raises
   KeyboardInterrupt as for a Ctrl-C of its own. */
void py_restore_thread(PyThreadState *ts);

/* ---- callback trampolines -------------------------------------------------- */

int lpcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle);
int netcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle);
int tuningcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle);
int infocallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle);
int mipcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle);
int branchcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, int type, int sos,
                           int nodecnt, int bdcnt, const double *nodeest, const int *nodebeg, const int *indices,
                           const char *lu, const int *bd, int *useraction);
int branchnosolncallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, int type, int sos,
                                 int nodecnt, int bdcnt, const double *nodeest, const int *nodebeg,
                                 const int *indices, const char *lu, const int *bd, int *useraction);
int lazyconcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, int *useraction);
int usercutcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, int *useraction);
int solvecallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, int *useraction);
int nodecallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, VNTCNT *nodeindex,
                         int *useraction);
int heuristiccallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, double *objval, double *x,
                              int *checkfeas, int *useraction);
int incumbentcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, double objval, double *x,
                              int *isfeasible, int *useraction);
void deletenodecallbackfuncwrap(VNTCENVptr env, int wherefrom, void *cbhandle, VNTCNT seqnum, void *nodehandle);
/* Installs (removes) the delete-node hook that releases the node handles. */
int setpydel(VNTENVptr env);
int delpydel(VNTENVptr env);
int processbasiccallback(PyObject **slot, void *cbdata, int wherefrom, VNTCENVptr env);
int processbranchcallback(PyObject **slot, void *cbdata, int wherefrom, int type, int sos, int nodecnt, int bdcnt,
                          const double *nodeest, const int *nodebeg, const int *indices, const char *lu,
                          const int *bd, int *useraction, VNTCENVptr env);
PyObject *safe_GetAttr(PyObject *object, const char *name);
PyObject *intArraytoList(const int *values, int count);
PyObject *doubleArraytoList(const double *values, int count);
PyObject *init_callback_lock(VNTENVptr env);
void finit_callback_lock(VNTCENVptr env, PyObject *lock);

/* ---- what the module holds for the library --------------------------------- */

/* Objects the library keeps as handles, held by the module under (slot,
   owner, key): replaced (set; None clears), added to and removed one at a
   time (add, remove_one), and all given back when the owner closes. Each
   returns 0, or -1 with a Python error set. */
int py_hold_set(const char *slot, void *owner, PyObject *obj);
int py_hold_add(const char *slot, void *owner, void *key, PyObject *obj);
int py_hold_remove_one(const char *slot, void *owner, void *key, PyObject *obj);
void py_hold_drop_owner(void *owner);

/* ---- wrapper conversions ---------------------------------------------------- */

/* A Python object passed as the handle of a trampoline or of messagewrap: the
   object itself, or NULL for None. Pointer objects are refused: they cannot
   name a live Python object. */
int py_in_pyhandle(PyObject *o, void **out);
/* The callback context address integer of VNTXgetcallbackinfo. */
int py_in_cbstruct(PyObject *o, const cb_struct **out);
/* The callback context address integer of the MIP callback queries and
   actions: only the record of a call that runs now on the calling thread
   passes; any other integer gives PY_ERR_VALUE, another object
   PY_ERR_TYPE. */
int py_in_cbstruct_live(PyObject *o, const cb_struct **out);
/* The result cell of a callback information query: a pointer object of the
   type that the information code writes (int, double, 64-bit, problem
   holder; a bytearray for one character). Codes the library does not know
   write nothing and take any pointer object. */
int py_in_cbresult(py_frame *f, PyObject *o, int whichinfo, void **out);

/* [index, whichinfo, result] of the node and sequence queries: (index as
   64-bit, code, result cell). For the user-handle code the result is a
   list, which receives the handle object (None for a node without one)
   after a status of 0. List errors raise their own TypeError. */
typedef struct py_nodeinfo_t {
  long long index;
  int code;
  void *result;
  PyObject *list;
  void *handle;
} py_nodeinfo_t;
int py_in_nodeinfo(py_frame *f, PyObject *o, py_nodeinfo_t *ni);
int py_nodeinfo_fill(const py_nodeinfo_t *ni, int status);

/* ---- callback registrations and optimizer calls ---------------------------- */

/* The object given to a callback setter (argument label of fn): None, the
   environment object holding the callbacks (a live "_Environment__lock"),
   or, when info is set, the informational callback object (callable, with
   "_env"). Anything else raises TypeError saying what is expected and gives
   PY_ERR_RAISED. */
int py_in_cbholder(PyObject *o, int info, const char *fn, const char *label, void **out);

/* Around the library call of an optimizer wrapper, interpreter lock held:
   begin installs the interrupt handler for a call of the main thread (when
   the interpreter's own is in place) and clears stale callback exceptions;
   end puts the handler back and raises from the call what happened in it:
   a Ctrl-C (KeyboardInterrupt), else the first exception that a Python
   callback of env raised. end returns -1 when it raised. */
typedef struct py_solve_state {
  int handling;
  int terminator;
  int cell; /* the interrupt flag is env's terminate cell for the call */
} py_solve_state;
int py_solve_begin(void *env, py_solve_state *s);
int py_solve_end(void *env, py_solve_state *s);
/* env's stop function was chosen from Python: the calls leave it alone. */
void py_term_chosen_mark(void *env);
/* Called at import, on the importing (main) thread. */
void py_bridge_init(void);

#endif /* VANTO_PY_PYBRIDGE_H */
