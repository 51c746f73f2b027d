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
int processbasiccallback(PyObject **slot, void *cbdata, int wherefrom, VNTCENVptr env);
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
/* The result cell of VNTXgetcallbackinfo: a pointer object of the type that
   the information code writes (int, double, 64-bit, problem holder). */
int py_in_cbresult(PyObject *o, int whichinfo, void **out);

#endif /* VANTO_PY_PYBRIDGE_H */
