/*
 * Bridges from the library into Python (see pybridge.h).
 *
 * Locks: a trampoline never waits for a callback lock while it holds the
 * interpreter lock. The callback lock of an environment object is recursive:
 * a Python callback that runs an optimizer of the same environment on its own
 * thread gets the nested callbacks of that run (other threads still wait), and
 * the nested call's per-call attributes are put back to the outer call's
 * values when it ends.
 */
#include "pybridge.h"
#include "py_types.h"

#include <errno.h>
#include <pythread.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#define PY_CB_ERROR 1006 /* VNTERR_CALLBACK */
#define PY_STAT_ABORT_USER 13

/* ======================================================================= */
/* Small helpers                                                            */
/* ======================================================================= */

static int py_load(const int *p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
static void py_store(int *p, int v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }

PyObject *safe_GetAttr(PyObject *object, const char *name) {
  if (!object) return NULL;
  PyObject *v = PyObject_GetAttrString(object, name);
  if (!v) PyErr_Clear();
  return v;
}

/* Stores v (a new reference, consumed) as attribute name; 0 or -1. */
static int py_set_new(PyObject *o, const char *name, PyObject *v) {
  if (!v) return -1;
  int r = PyObject_SetAttrString(o, name, v);
  Py_DECREF(v);
  return r;
}

/* Raises exc with the conversion message unless an exception is set. */
static PyObject *py_fail_conv(int code, const char *fn, const char *label, const char *ctype) {
  if (!PyErr_Occurred()) py_raise_conv(code, fn, label, ctype);
  return NULL;
}

static PyObject *py_memory_error(void) {
  if (!PyErr_Occurred()) PyErr_NoMemory();
  return NULL;
}

/* ======================================================================= */
/* Objects held for the library                                             */
/* ======================================================================= */

static PyObject *py_holds; /* dict: (slot, owner, key) -> list of objects */

static PyObject *py_term_chosen; /* environments whose stop function Python code chose */

static void py_term_chosen_forget(void *env) {
  if (!py_term_chosen) return;
  PyObject *k = PyLong_FromVoidPtr(env);
  if (k) PySet_Discard(py_term_chosen, k);
  Py_XDECREF(k);
  PyErr_Clear();
}


static PyObject *py_hold_key(const char *slot, void *owner, void *key) {
  return Py_BuildValue("(sNN)", slot, PyLong_FromVoidPtr(owner), PyLong_FromVoidPtr(key));
}

/* The list of (slot, owner, key), made when create is set; borrowed. */
static PyObject *py_hold_list(const char *slot, void *owner, void *key, int create) {
  if (!py_holds && !(py_holds = PyDict_New())) return NULL;
  PyObject *k = py_hold_key(slot, owner, key);
  if (!k) return NULL;
  PyObject *l = PyDict_GetItem(py_holds, k); /* borrowed */
  if (!l && create) {
    l = PyList_New(0);
    if (l && PyDict_SetItem(py_holds, k, l) < 0) Py_CLEAR(l);
    Py_XDECREF(l); /* the dict holds it */
  }
  Py_DECREF(k);
  return l;
}

int py_hold_set(const char *slot, void *owner, PyObject *obj) {
  PyObject *l = py_hold_list(slot, owner, NULL, 1);
  if (!l) return -1;
  /* The old object is let go after the new one is in place: its release may
     run arbitrary code. */
  PyObject *repl = obj == Py_None ? PyList_New(0) : Py_BuildValue("[O]", obj);
  if (!repl) return -1;
  int r = PyList_SetSlice(l, 0, PyList_GET_SIZE(l), repl);
  Py_DECREF(repl);
  return r;
}

int py_hold_add(const char *slot, void *owner, void *key, PyObject *obj) {
  PyObject *l = py_hold_list(slot, owner, key, 1);
  return l ? PyList_Append(l, obj) : -1;
}

int py_hold_remove_one(const char *slot, void *owner, void *key, PyObject *obj) {
  (void)obj;
  PyObject *l = py_hold_list(slot, owner, key, 0);
  if (!l) return PyErr_Occurred() ? -1 : 0;
  Py_ssize_t n = PyList_GET_SIZE(l);
  return n > 0 ? PyList_SetSlice(l, n - 1, n, NULL) : 0;
}

void py_hold_drop_owner(void *owner) {
  if (!py_holds) return;
  PyObject *et, *ev, *tb;
  PyErr_Fetch(&et, &ev, &tb);
  PyObject *keys = PyDict_Keys(py_holds);
  for (Py_ssize_t i = 0; keys && i < PyList_GET_SIZE(keys); ++i) {
    PyObject *k = PyList_GET_ITEM(keys, i);
    if (PyLong_AsVoidPtr(PyTuple_GET_ITEM(k, 1)) == owner) PyDict_DelItem(py_holds, k);
  }
  Py_XDECREF(keys);
  PyErr_Clear();
  py_term_chosen_forget(owner);
  PyErr_Restore(et, ev, tb);
}

/* ======================================================================= */
/* Callback context records                                                 */
/* ======================================================================= */

/* Addresses of the live records: those of running calls and those made by
   new_cb_struct. A set of address integers, used under the interpreter lock. */
static PyObject *py_cbstructs;

static int py_cbstruct_track(const cb_struct *rec, int add) {
  if (!py_cbstructs && !(py_cbstructs = PySet_New(NULL))) return -1;
  PyObject *a = PyLong_FromVoidPtr((void *)rec);
  if (!a) return -1;
  int r = add ? PySet_Add(py_cbstructs, a) : PySet_Discard(py_cbstructs, a);
  Py_DECREF(a);
  return r < 0 ? -1 : 0;
}

/* The records of the calls that run now: address integer -> ident of the
   thread that runs the call. A query names a running call's record only from
   the thread that runs it; the record is gone when the call returns. */
static PyObject *py_cbrunning;

static int py_cbrun_add(const cb_struct *rec) {
  if (py_cbstruct_track(rec, 1) < 0) return -1;
  if (!py_cbrunning && !(py_cbrunning = PyDict_New())) return -1;
  PyObject *a = PyLong_FromVoidPtr((void *)rec);
  PyObject *t = PyLong_FromUnsignedLong((unsigned long)PyThread_get_thread_ident());
  int r = a && t ? PyDict_SetItem(py_cbrunning, a, t) : -1;
  Py_XDECREF(a);
  Py_XDECREF(t);
  return r < 0 ? -1 : 0;
}

static void py_cbrun_remove(const cb_struct *rec) {
  PyObject *et, *ev, *tb;
  PyErr_Fetch(&et, &ev, &tb);
  if (py_cbstruct_track(rec, 0) < 0) PyErr_Clear();
  PyObject *a = PyLong_FromVoidPtr((void *)rec);
  if (a && py_cbrunning && PyDict_GetItem(py_cbrunning, a) && PyDict_DelItem(py_cbrunning, a) < 0) PyErr_Clear();
  Py_XDECREF(a);
  PyErr_Clear();
  PyErr_Restore(et, ev, tb);
}

int py_in_cbstruct_live(PyObject *o, const cb_struct **out) {
  *out = NULL;
  if (!py_is_integer(o)) return PY_ERR_TYPE;
  PyObject *t = py_cbrunning ? PyDict_GetItem(py_cbrunning, o) : NULL; /* borrowed */
  if (!t || PyLong_AsUnsignedLong(t) != (unsigned long)PyThread_get_thread_ident()) {
    PyErr_Clear();
    return PY_ERR_VALUE;
  }
  void *p = PyLong_AsVoidPtr(o);
  if (!p) {
    PyErr_Clear();
    return PY_ERR_VALUE;
  }
  *out = (const cb_struct *)p;
  return PY_OK;
}

const cb_struct *py_cbstruct_lookup(PyObject *addr) {
  if (!py_cbstructs || !py_is_integer(addr)) return NULL;
  int r = PySet_Contains(py_cbstructs, addr);
  if (r <= 0) {
    PyErr_Clear();
    return NULL;
  }
  void *p = PyLong_AsVoidPtr(addr);
  if (!p) PyErr_Clear();
  return (const cb_struct *)p;
}

int py_in_cbstruct(PyObject *o, const cb_struct **out) {
  *out = py_cbstruct_lookup(o);
  return *out ? PY_OK : PY_ERR_TYPE;
}

/* ======================================================================= */
/* Stop flag and interrupts                                                 */
/* ======================================================================= */

int py_terminator = 0;
int sigint_found = 0;
/* An interrupt that stopped a library call and is still to reach Python. */
static int py_sigint_unreported = 0;

typedef void (*py_sighandler)(int);
static py_sighandler py_sigsave = NULL;

void set_py_terminator(void) { py_store(&py_terminator, 1); }

void unset_py_terminator(void) {
  py_store(&py_terminator, 0);
  py_store(&sigint_found, 0);
  py_store(&py_sigint_unreported, 0);
}

void py_sigint_handler(int signo) {
  if (signo != SIGINT) return;
  py_store(&sigint_found, 1);
  py_store(&py_sigint_unreported, 1);
}

/* The first call installs the handler and keeps the one it replaced; a call
   while it is installed puts the kept handler back. Both clear the flags. */
void sigint_swap(void) {
  py_sighandler cur = signal(SIGINT, py_sigint_handler);
  if (cur == py_sigint_handler) {
    signal(SIGINT, py_sigsave ? py_sigsave : SIG_DFL);
    py_sigsave = NULL;
  } else if (cur != SIG_ERR) {
    py_sigsave = cur;
  }
  unset_py_terminator();
}

int pyterminatefunc(VNTCENVptr env) {
  (void)env;
  if (py_load(&py_terminator) != 1 && py_load(&sigint_found) != 1) return 0;
  py_store(&py_terminator, 1);
  if (py_load(&sigint_found)) fputs("KeyboardInterrupt\n", stderr);
  return PY_STAT_ABORT_USER;
}

void setpyterminate(VNTENVptr env) {
  py_store(&py_terminator, 0);
  VNTLsetterminate(env, &py_terminator);
  VNTEsetterminatefunc(env, pyterminatefunc);
}

void py_restore_thread(PyThreadState *ts) {
  PyEval_RestoreThread(ts);
  if (__atomic_exchange_n(&py_sigint_unreported, 0, __ATOMIC_SEQ_CST)) PyErr_SetInterrupt();
}

/* ======================================================================= */
/* Messages                                                                 */
/* ======================================================================= */

void messagewrap(void *handle, const char *text) {
  if (!handle || !text) return;
  PyGILState_STATE gs = PyGILState_Ensure();
  PyObject *o = (PyObject *)handle;
  PyObject *et, *ev, *tb;
  PyErr_Fetch(&et, &ev, &tb); /* whatever the caller had pending stays its own */
  int stop = 0;
  if (PyObject_HasAttrString(o, "_error_string")) {
    if (py_set_new(o, "_error_string", py_text_from_cstr(text)) < 0) PyErr_WriteUnraisable(o);
  }
  PyObject *s = py_text_from_cstr(text);
  PyObject *r = s ? PyObject_CallMethod(o, "_write_wrap", "(O)", s) : NULL;
  Py_XDECREF(s);
  /* An exception of the writer is reported, not left pending. */
  if (!r) PyErr_WriteUnraisable(o);
  Py_XDECREF(r);
  PyObject *t = safe_GetAttr(o, "_terminate");
  if (t) {
    long v = PyLong_AsLong(t);
    if (v == -1 && PyErr_Occurred()) PyErr_Clear();
    stop = v == 1;
    Py_DECREF(t);
  }
  PyErr_Restore(et, ev, tb);
  PyGILState_Release(gs);
  if (stop) set_py_terminator();
}

/* ======================================================================= */
/* Callback lock                                                            */
/* ======================================================================= */

typedef struct py_cblock {
  pthread_mutex_t m;
  int users; /* trampolines that looked the lock up and have not finished */
} py_cblock;

static PyObject *py_locks; /* set of the address integers of live locks */

/* The live lock of an environment object, counted as in use; NULL when the
   attribute is missing or names no live lock. */
static py_cblock *py_lock_of(PyObject *pyenv) {
  PyObject *a = safe_GetAttr(pyenv, "_Environment__lock");
  py_cblock *lk = NULL;
  if (a && py_locks && py_is_integer(a) && PySet_Contains(py_locks, a) == 1) {
    lk = (py_cblock *)PyLong_AsVoidPtr(a);
    __atomic_add_fetch(&lk->users, 1, __ATOMIC_SEQ_CST);
  }
  PyErr_Clear();
  Py_XDECREF(a);
  return lk;
}

PyObject *init_callback_lock(VNTENVptr env) {
  (void)env;
  py_cblock *lk = (py_cblock *)calloc(1, sizeof *lk);
  PyGILState_STATE gs = PyGILState_Ensure();
  PyObject *res = NULL;
  if (!lk) {
    py_memory_error();
    goto out;
  }
  pthread_mutexattr_t at;
  int e = pthread_mutexattr_init(&at);
  if (!e) e = pthread_mutexattr_settype(&at, PTHREAD_MUTEX_RECURSIVE);
  if (!e) e = pthread_mutex_init(&lk->m, &at);
  pthread_mutexattr_destroy(&at);
  if (e) {
    errno = e;
    free(lk);
    if (!PyErr_Occurred()) PyErr_Format(PyExc_OSError, "[Errno %d] callbackmutexInit(): %s", e, strerror(e));
    goto out;
  }
  res = PyLong_FromVoidPtr(lk);
  if (res && !py_locks) py_locks = PySet_New(NULL);
  if (!res || !py_locks || PySet_Add(py_locks, res) < 0) {
    Py_CLEAR(res);
    pthread_mutex_destroy(&lk->m);
    free(lk);
    py_memory_error();
  }
out:
  PyGILState_Release(gs);
  return res;
}

/* Destroys a live lock that no trampoline uses; 0, or -1 when the integer
   names no such lock. */
static int py_lock_destroy(PyObject *lock) {
  if (!py_locks || !py_is_integer(lock) || PySet_Contains(py_locks, lock) != 1) {
    PyErr_Clear();
    return -1;
  }
  py_cblock *lk = (py_cblock *)PyLong_AsVoidPtr(lock);
  if (__atomic_load_n(&lk->users, __ATOMIC_SEQ_CST) > 0 || pthread_mutex_trylock(&lk->m) != 0) return -1;
  pthread_mutex_unlock(&lk->m);
  if (PySet_Discard(py_locks, lock) < 0) {
    PyErr_Clear();
    return -1;
  }
  pthread_mutex_destroy(&lk->m);
  free(lk);
  return 0;
}

void finit_callback_lock(VNTCENVptr env, PyObject *lock) {
  (void)env;
  PyGILState_STATE gs = PyGILState_Ensure();
  py_lock_destroy(lock);
  PyGILState_Release(gs);
}

/* ======================================================================= */
/* Trampolines                                                              */
/* ======================================================================= */

static PyObject *py_status_checker; /* held by the module */

/* Exceptions of Python callbacks that the optimizer call which ran them is
   still to raise: address integer of the environment object -> (object,
   type, value, traceback). Used under the interpreter lock. */
static PyObject *py_pending;

static void py_pending_put(PyObject *pyenv, PyObject *et, PyObject *ev, PyObject *tb) {
  if (!py_pending && !(py_pending = PyDict_New())) return;
  PyObject *k = PyLong_FromVoidPtr(pyenv);
  PyObject *v = PyTuple_Pack(4, pyenv, et, ev ? ev : Py_None, tb ? tb : Py_None);
  /* The first exception of a run is the one raised; later ones (other
     threads, after the abort) are only parked on the object. */
  if (k && v && !PyDict_GetItem(py_pending, k)) PyDict_SetItem(py_pending, k, v);
  Py_XDECREF(k);
  Py_XDECREF(v);
}

/* Takes the pending exception of an environment object: a new reference to
   its (object, type, value, traceback), or NULL. No error is left set. */
static PyObject *py_pending_take(PyObject *pyenv) {
  if (!py_pending || !pyenv || PyDict_Size(py_pending) == 0) return NULL;
  PyObject *k = PyLong_FromVoidPtr(pyenv);
  PyObject *v = k ? PyDict_GetItem(py_pending, k) : NULL;
  Py_XINCREF(v);
  if (v) PyDict_DelItem(py_pending, k);
  Py_XDECREF(k);
  PyErr_Clear();
  return v;
}

/* Parks the pending exception on the environment object of the callback:
   "_callback_exception" = (type, value), the status checker's "_pyenv". */
static void py_capture(PyObject *callback) {
  PyObject *et, *ev, *tb;
  PyErr_Fetch(&et, &ev, &tb);
  PyObject *pyenv = safe_GetAttr(callback, "_env");
  PyObject *pair = et ? PyTuple_Pack(2, et, ev ? ev : Py_None) : NULL;
  if (pyenv && pair) {
    if (py_status_checker && PyObject_SetAttrString(py_status_checker, "_pyenv", pyenv) < 0) PyErr_Clear();
    if (PyObject_SetAttrString(pyenv, "_callback_exception", pair) < 0) Py_CLEAR(pyenv);
    else py_pending_put(pyenv, et, ev, tb);
  }
  if (!pyenv || !pair) {
    /* Nowhere to park it: report it instead of losing it. */
    PyErr_Clear();
    if (et) {
      PyErr_Restore(et, ev, tb);
      et = ev = tb = NULL;
      PyErr_WriteUnraisable(callback);
    }
  }
  PyErr_Clear();
  Py_XDECREF(pair);
  Py_XDECREF(pyenv);
  Py_XDECREF(et);
  Py_XDECREF(ev);
  Py_XDECREF(tb);
}

/* A per-call attribute: its value before the call (NULL when absent) is put
   back afterwards, so that a nested call leaves the outer call's values. */
typedef struct py_saved_attr {
  const char *name;
  PyObject *old;
  int stored;
} py_saved_attr;

static int py_attr_push(PyObject *o, py_saved_attr *a, const char *name, PyObject *v) {
  a->name = name;
  a->old = safe_GetAttr(o, name);
  a->stored = py_set_new(o, name, v) == 0;
  return a->stored ? 0 : -1;
}

static void py_attr_pop(PyObject *o, py_saved_attr *a) {
  if (!a->stored) {
    Py_CLEAR(a->old);
    return;
  }
  PyObject *et, *ev, *tb;
  PyErr_Fetch(&et, &ev, &tb);
  int r = a->old ? PyObject_SetAttrString(o, a->name, a->old) : PyObject_DelAttrString(o, a->name);
  if (r < 0) PyErr_Clear();
  PyErr_Restore(et, ev, tb);
  Py_CLEAR(a->old);
  a->stored = 0;
}

int processbasiccallback(PyObject **slot, void *cbdata, int wherefrom, VNTCENVptr env) {
  if (!slot || !*slot) return 0;
  PyObject *cb = *slot;
  int result = PY_CB_ERROR, called = 0;
  cb_struct rec = {env, cbdata, wherefrom};
  py_saved_attr a_cb = {0}, a_st = {0};
  const int tracked = py_cbrun_add(&rec) == 0;
  if (tracked && py_attr_push(cb, &a_cb, "_cbstruct", PyLong_FromVoidPtr(&rec)) == 0 &&
      py_attr_push(cb, &a_st, "_status", py_int_from_long(0)) == 0) {
    PyObject *r = PyObject_CallObject(cb, NULL);
    if (r) {
      called = 1;
      Py_DECREF(r);
      PyObject *st = PyObject_GetAttrString(cb, "_status");
      if (st) {
        long v = PyLong_AsLong(st);
        Py_DECREF(st);
        if (!(v == -1 && PyErr_Occurred())) result = (int)v;
      }
    }
  }
  py_attr_pop(cb, &a_st);
  py_attr_pop(cb, &a_cb);
  if (!called) result = PY_CB_ERROR;
  if (PyErr_Occurred()) {
    py_capture(cb);
    result = PY_CB_ERROR;
  }
  py_cbrun_remove(&rec);
  (void)tracked;
  Py_DECREF(cb);
  *slot = NULL;
  return result;
}

/* Where-from routing of a trampoline: the callback object's attribute, and
   whether "_continuous_callback" runs next when the first result is 0. */
typedef struct py_route {
  int wherefrom; /* -1: any */
  const char *attr;
  int continuous;
} py_route;

static const py_route py_lp_routes[] = {
    {VNT_CALLBACK_PRIMAL, "_simplex_callback", 1},
    {VNT_CALLBACK_DUAL, "_simplex_callback", 1},
    {VNT_CALLBACK_NETWORK, "_network_callback", 0},
    {VNT_CALLBACK_PRIMAL_CROSSOVER, "_crossover_callback", 0},
    {VNT_CALLBACK_DUAL_CROSSOVER, "_crossover_callback", 0},
    {VNT_CALLBACK_BARRIER, "_barrier_callback", 1},
    {VNT_CALLBACK_PRESOLVE, "_presolve_callback", 0},
    {VNT_CALLBACK_QPBARRIER, "_barrier_callback", 1},
    {VNT_CALLBACK_QPSIMPLEX, "_simplex_callback", 1},
    {0, NULL, 0},
};
static const py_route py_net_routes[] = {{-1, "_network_callback", 0}, {0, NULL, 0}};
static const py_route py_tuning_routes[] = {{-1, "_tuning_callback", 0}, {0, NULL, 0}};

/* Takes the callback lock of an environment object (interpreter lock held
   on entry and return); NULL when the object has no live lock. */
static py_cblock *py_lock_take(PyObject *pyenv) {
  py_cblock *lk = py_lock_of(pyenv);
  if (lk && pthread_mutex_trylock(&lk->m) != 0) {
    /* Wait without the interpreter lock: the holder may need it. */
    PyThreadState *ts = PyEval_SaveThread();
    pthread_mutex_lock(&lk->m);
    PyEval_RestoreThread(ts);
  }
  return lk;
}

static void py_lock_give(py_cblock *lk) {
  pthread_mutex_unlock(&lk->m);
  __atomic_sub_fetch(&lk->users, 1, __ATOMIC_SEQ_CST);
}

static int py_trampoline(const py_route *routes, VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle) {
  if (!cbhandle) return PY_CB_ERROR;
  PyObject *pyenv = (PyObject *)cbhandle;
  PyGILState_STATE gs = PyGILState_Ensure();
  py_cblock *lk = py_lock_take(pyenv);
  if (!lk) {
    PyGILState_Release(gs);
    return PY_CB_ERROR;
  }
  const py_route *rt = routes;
  while (rt->attr && rt->wherefrom != -1 && rt->wherefrom != wherefrom) ++rt;
  int result = PY_CB_ERROR;
  if (rt->attr) {
    PyObject *cb = safe_GetAttr(pyenv, rt->attr);
    result = processbasiccallback(&cb, cbdata, wherefrom, env);
    if (result == 0 && rt->continuous) {
      cb = safe_GetAttr(pyenv, "_continuous_callback");
      result = processbasiccallback(&cb, cbdata, wherefrom, env);
    }
  }
  py_lock_give(lk);
  PyGILState_Release(gs);
  return result;
}

int lpcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle) {
  return py_trampoline(py_lp_routes, env, cbdata, wherefrom, cbhandle);
}
int netcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle) {
  return py_trampoline(py_net_routes, env, cbdata, wherefrom, cbhandle);
}
int tuningcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle) {
  return py_trampoline(py_tuning_routes, env, cbdata, wherefrom, cbhandle);
}

/* ---- the MIP trampolines ------------------------------------------------ */

static const py_route py_mip_routes[] = {
    {VNT_CALLBACK_MIP, "_MIP_callback", 0},
    {VNT_CALLBACK_MIP_PROBE, "_probing_callback", 0},
    {VNT_CALLBACK_MIP_FRACCUT, "_fractional_cut_callback", 0},
    {VNT_CALLBACK_MIP_DISJCUT, "_disjunctive_cut_callback", 0},
    {VNT_CALLBACK_MIP_FLOWMIR, "_flow_MIR_cut_callback", 0},
    {0, NULL, 0},
};

int mipcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle) {
  return py_trampoline(py_mip_routes, env, cbdata, wherefrom, cbhandle);
}

/* The informational callback: the handle is the callback object itself; it
   runs for the MIP where-from only and takes no callback lock. */
int infocallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle) {
  if (wherefrom != VNT_CALLBACK_MIP || !cbhandle) return 0;
  PyGILState_STATE gs = PyGILState_Ensure();
  PyObject *cb = (PyObject *)cbhandle;
  Py_INCREF(cb);
  const int result = processbasiccallback(&cb, cbdata, wherefrom, env);
  PyGILState_Release(gs);
  return result;
}

/* One call of a control callback object: its context record, the per-call
   attributes stored so far (put back to their earlier values in reverse
   order at the end) and whether the call and the reads back succeeded. */
#define PY_CTL_ATTRS 16
typedef struct py_ctl {
  PyObject *cb;
  cb_struct rec;
  py_saved_attr a[PY_CTL_ATTRS];
  int n, failed, called, tracked;
} py_ctl;

static void py_ctl_push(py_ctl *c, const char *name, PyObject *v) {
  if (c->failed || c->n >= PY_CTL_ATTRS) {
    Py_XDECREF(v);
    c->failed = 1;
    return;
  }
  if (py_attr_push(c->cb, &c->a[c->n++], name, v) < 0) c->failed = 1;
}

static void py_ctl_begin(py_ctl *c, PyObject *cb, VNTCENVptr env, void *cbdata, int wherefrom) {
  memset(c, 0, sizeof *c);
  c->cb = cb;
  c->rec.env = env;
  c->rec.cbdata = cbdata;
  c->rec.wherefrom = wherefrom;
  c->tracked = py_cbrun_add(&c->rec) == 0;
  if (!c->tracked) {
    c->failed = 1;
    return;
  }
  py_ctl_push(c, "_cbstruct", PyLong_FromVoidPtr(&c->rec));
}

/* Calls the object when every attribute is in place; 1 when it returned. */
static int py_ctl_call(py_ctl *c) {
  if (c->failed) return 0;
  PyObject *r = PyObject_CallObject(c->cb, NULL);
  if (!r) {
    c->failed = 1;
    return 0;
  }
  Py_DECREF(r);
  c->called = 1;
  return 1;
}

/* Reads back an answer; a missing attribute or one that does not convert
   leaves its Python error set, which makes the call's result 1006. */
static long long py_ctl_long(py_ctl *c, const char *name) {
  if (c->failed) return -1;
  PyObject *v = PyObject_GetAttrString(c->cb, name);
  long long x = v ? PyLong_AsLongLong(v) : -1;
  Py_XDECREF(v);
  if (x == -1 && PyErr_Occurred()) c->failed = 1;
  return x;
}

static int py_ctl_int(py_ctl *c, const char *name) {
  const long long x = py_ctl_long(c, name);
  if (!c->failed && (x < -2147483647LL - 1 || x > 2147483647LL)) {
    PyErr_Format(PyExc_OverflowError, "%s does not fit in an int", name);
    c->failed = 1;
  }
  return (int)x;
}

static double py_ctl_double(py_ctl *c, const char *name) {
  if (c->failed) return -1;
  PyObject *v = PyObject_GetAttrString(c->cb, name);
  double x = v ? PyFloat_AsDouble(v) : -1;
  Py_XDECREF(v);
  if (x == -1 && PyErr_Occurred()) c->failed = 1;
  return x;
}

/* The n values of attribute name into out; nothing is written unless all n
   convert (a list that is too short, or an item that is no number, fails). */
static void py_ctl_values(py_ctl *c, const char *name, double *out, int n) {
  if (c->failed) return;
  PyObject *v = PyObject_GetAttrString(c->cb, name);
  PyObject *seq = v ? PySequence_Fast(v, "the values must be a list") : NULL;
  Py_XDECREF(v);
  if (!seq) {
    c->failed = 1;
    return;
  }
  if (PySequence_Fast_GET_SIZE(seq) < n) {
    PyErr_Format(PyExc_IndexError, "%s holds fewer than %d values", name, n);
    c->failed = 1;
  }
  double *tmp = !c->failed && n > 0 ? (double *)malloc(sizeof(double) * (size_t)n) : NULL;
  if (!c->failed && n > 0 && !tmp) {
    PyErr_NoMemory();
    c->failed = 1;
  }
  for (int i = 0; !c->failed && i < n; ++i) {
    tmp[i] = PyFloat_AsDouble(PySequence_Fast_GET_ITEM(seq, i));
    if (tmp[i] == -1 && PyErr_Occurred()) c->failed = 1;
  }
  if (!c->failed && n > 0) memcpy(out, tmp, sizeof(double) * (size_t)n);
  free(tmp);
  Py_DECREF(seq);
}

/* Puts the attributes back, parks a pending exception on the environment
   object; the call's result, 1006 when anything failed. */
static int py_ctl_end(py_ctl *c, int result) {
  for (int i = c->n - 1; i >= 0; --i) py_attr_pop(c->cb, &c->a[i]);
  if (!c->called || c->failed) result = PY_CB_ERROR;
  if (PyErr_Occurred()) {
    py_capture(c->cb);
    result = PY_CB_ERROR;
  }
  if (c->tracked) py_cbrun_remove(&c->rec);
  return result;
}

/* The frame of a control trampoline: the interpreter lock, the callback
   lock of the environment object (the handle) and the callback object of
   attribute attr (NULL when absent). 0 when there is no live lock. */
typedef struct py_ctl_frame {
  PyGILState_STATE gs;
  py_cblock *lk;
  PyObject *cb;
} py_ctl_frame;

static int py_ctl_enter(py_ctl_frame *f, void *cbhandle, const char *attr) {
  f->lk = NULL;
  f->cb = NULL;
  f->gs = PyGILState_Ensure();
  if (cbhandle) f->lk = py_lock_take((PyObject *)cbhandle);
  if (!f->lk) return 0;
  f->cb = safe_GetAttr((PyObject *)cbhandle, attr);
  return 1;
}

static int py_ctl_leave(py_ctl_frame *f, int result) {
  Py_XDECREF(f->cb);
  if (f->lk) py_lock_give(f->lk);
  PyGILState_Release(f->gs);
  return result;
}

int processbranchcallback(PyObject **slot, void *cbdata, int wherefrom, int type, int sos, int nodecnt, int bdcnt,
                          const double *nodeest, const int *nodebeg, const int *indices, const char *lu,
                          const int *bd, int *useraction, VNTCENVptr env) {
  if (!slot || !*slot) return 0;
  if (useraction) *useraction = 0;
  py_ctl c;
  py_ctl_begin(&c, *slot, env, cbdata, wherefrom);
  py_ctl_push(&c, "_branch_type", py_int_from_long(type));
  py_ctl_push(&c, "_sos", py_int_from_long(sos));
  py_ctl_push(&c, "_node_count", py_int_from_long(nodecnt));
  py_ctl_push(&c, "_bound_count", py_int_from_long(bdcnt));
  /* Arrays the counts do not cover are not read. */
  py_ctl_push(&c, "_node_estimate", nodecnt > 0 && !nodeest ? NULL : doubleArraytoList(nodeest, nodecnt));
  py_ctl_push(&c, "_node_begin", nodecnt > 0 && !nodebeg ? NULL : intArraytoList(nodebeg, nodecnt));
  py_ctl_push(&c, "_index", bdcnt > 0 && !indices ? NULL : intArraytoList(indices, bdcnt));
  py_ctl_push(&c, "_lu", bdcnt > 0 && !lu ? NULL : py_text_from_bytes(bdcnt > 0 ? lu : "", bdcnt > 0 ? bdcnt : 0));
  py_ctl_push(&c, "_bounds", bdcnt > 0 && !bd ? NULL : intArraytoList(bd, bdcnt));
  py_ctl_push(&c, "_useraction", py_int_from_long(0));
  py_ctl_push(&c, "_status", py_int_from_long(0));
  int result = PY_CB_ERROR;
  if (py_ctl_call(&c)) {
    result = py_ctl_int(&c, "_status");
    const int ua = py_ctl_int(&c, "_useraction");
    if (!c.failed && useraction) *useraction = ua;
  }
  return py_ctl_end(&c, result);
}

int branchcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, int type, int sos,
                           int nodecnt, int bdcnt, const double *nodeest, const int *nodebeg, const int *indices,
                           const char *lu, const int *bd, int *useraction) {
  py_ctl_frame f;
  if (!py_ctl_enter(&f, cbhandle, "_branch_callback")) return py_ctl_leave(&f, PY_CB_ERROR);
  /* Without a branch callback the search's own branching stands. */
  if (!f.cb) return py_ctl_leave(&f, 0);
  const int r = processbranchcallback(&f.cb, cbdata, wherefrom, type, sos, nodecnt, bdcnt, nodeest, nodebeg,
                                      indices, lu, bd, useraction, env);
  return py_ctl_leave(&f, r);
}

int branchnosolncallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, int type, int sos,
                                 int nodecnt, int bdcnt, const double *nodeest, const int *nodebeg,
                                 const int *indices, const char *lu, const int *bd, int *useraction) {
  return branchcallbackfuncwrap(env, cbdata, wherefrom, cbhandle, type, sos, nodecnt, bdcnt, nodeest, nodebeg,
                                indices, lu, bd, useraction);
}

/* The lazy-constraint, user-cut and solve callbacks: a user action only. */
static int py_useraction_trampoline(const char *attr, VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle,
                                    int *useraction) {
  py_ctl_frame f;
  if (!py_ctl_enter(&f, cbhandle, attr) || !f.cb) return py_ctl_leave(&f, PY_CB_ERROR);
  py_ctl c;
  py_ctl_begin(&c, f.cb, env, cbdata, wherefrom);
  py_ctl_push(&c, "_useraction", py_int_from_long(0));
  py_ctl_push(&c, "_status", py_int_from_long(0));
  int result = PY_CB_ERROR;
  if (py_ctl_call(&c)) {
    result = py_ctl_int(&c, "_status");
    const int ua = py_ctl_int(&c, "_useraction");
    if (!c.failed && useraction) *useraction = ua;
  }
  return py_ctl_leave(&f, py_ctl_end(&c, result));
}

int lazyconcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, int *useraction) {
  return py_useraction_trampoline("_lazycon_callback", env, cbdata, wherefrom, cbhandle, useraction);
}
int usercutcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, int *useraction) {
  return py_useraction_trampoline("_usercut_callback", env, cbdata, wherefrom, cbhandle, useraction);
}
int solvecallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, int *useraction) {
  return py_useraction_trampoline("_solve_callback", env, cbdata, wherefrom, cbhandle, useraction);
}

int nodecallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, VNTCNT *nodeindex,
                         int *useraction) {
  py_ctl_frame f;
  if (!py_ctl_enter(&f, cbhandle, "_node_callback") || !f.cb) return py_ctl_leave(&f, PY_CB_ERROR);
  py_ctl c;
  py_ctl_begin(&c, f.cb, env, cbdata, wherefrom);
  py_ctl_push(&c, "_node_number", py_int_from_long(0));
  py_ctl_push(&c, "_useraction", py_int_from_long(0));
  py_ctl_push(&c, "_status", py_int_from_long(0));
  int result = PY_CB_ERROR;
  if (py_ctl_call(&c)) {
    result = py_ctl_int(&c, "_status");
    const int ua = py_ctl_int(&c, "_useraction");
    const long long node = py_ctl_long(&c, "_node_number");
    /* -1 names no node (and marks a failed conversion). */
    if (!c.failed && node == -1) c.failed = 1;
    if (!c.failed) {
      if (useraction) *useraction = ua;
      if (nodeindex) *nodeindex = node;
    }
  }
  return py_ctl_leave(&f, py_ctl_end(&c, result));
}

/* The column count of the space the callback's values are in (the problem
   the callback works on); -1 when it cannot be had. */
static int py_answer_columns(VNTCENVptr env, void *cbdata, int wherefrom) {
  VNTCLPptr lp = NULL;
  if (VNTLgetcallbacklp(env, cbdata, wherefrom, &lp) != 0 || !lp) return -1;
  const int n = VNTLgetnumcols(env, lp);
  return n >= 0 ? n : -1;
}

int heuristiccallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, double *objval, double *x,
                              int *checkfeas, int *useraction) {
  py_ctl_frame f;
  if (!py_ctl_enter(&f, cbhandle, "_heuristic_callback") || !f.cb) return py_ctl_leave(&f, PY_CB_ERROR);
  const int n = py_answer_columns(env, cbdata, wherefrom);
  if (n < 0 || !objval || (n > 0 && !x)) return py_ctl_leave(&f, PY_CB_ERROR);
  py_ctl c;
  py_ctl_begin(&c, f.cb, env, cbdata, wherefrom);
  py_ctl_push(&c, "_objective_value", PyFloat_FromDouble(*objval));
  py_ctl_push(&c, "_x", doubleArraytoList(x, n));
  py_ctl_push(&c, "_check_feasibility", py_int_from_long(0));
  py_ctl_push(&c, "_useraction", py_int_from_long(0));
  py_ctl_push(&c, "_status", py_int_from_long(0));
  int result = PY_CB_ERROR;
  if (py_ctl_call(&c)) {
    result = py_ctl_int(&c, "_status");
    const int ua = py_ctl_int(&c, "_useraction");
    const int cf = py_ctl_int(&c, "_check_feasibility");
    const double z = py_ctl_double(&c, "_objective_value");
    py_ctl_values(&c, "_x", x, n);
    if (!c.failed) {
      if (useraction) *useraction = ua;
      if (checkfeas) *checkfeas = cf;
      *objval = z;
    }
  }
  return py_ctl_leave(&f, py_ctl_end(&c, result));
}

int incumbentcallbackfuncwrap(VNTCENVptr env, void *cbdata, int wherefrom, void *cbhandle, double objval, double *x,
                              int *isfeasible, int *useraction) {
  py_ctl_frame f;
  if (!py_ctl_enter(&f, cbhandle, "_incumbent_callback") || !f.cb) return py_ctl_leave(&f, PY_CB_ERROR);
  const int n = py_answer_columns(env, cbdata, wherefrom);
  if (n < 0 || (n > 0 && !x)) return py_ctl_leave(&f, PY_CB_ERROR);
  py_ctl c;
  py_ctl_begin(&c, f.cb, env, cbdata, wherefrom);
  py_ctl_push(&c, "_objective_value", PyFloat_FromDouble(objval));
  py_ctl_push(&c, "_x", doubleArraytoList(x, n));
  py_ctl_push(&c, "_is_feasible", py_int_from_long(1));
  py_ctl_push(&c, "_useraction", py_int_from_long(useraction ? *useraction : 0));
  py_ctl_push(&c, "_status", py_int_from_long(0));
  int result = PY_CB_ERROR;
  if (py_ctl_call(&c)) {
    result = py_ctl_int(&c, "_status");
    const int ua = py_ctl_int(&c, "_useraction");
    const int feas = py_ctl_int(&c, "_is_feasible");
    /* The values written back become the candidate's values. */
    py_ctl_values(&c, "_x", x, n);
    if (!c.failed) {
      if (useraction) *useraction = ua;
      if (isfeasible) *isfeasible = feas;
    }
  }
  return py_ctl_leave(&f, py_ctl_end(&c, result));
}

/* The delete-node hook: drops the reference a node's user handle holds. */
void deletenodecallbackfuncwrap(VNTCENVptr env, int wherefrom, void *cbhandle, VNTCNT seqnum, void *nodehandle) {
  (void)env;
  (void)wherefrom;
  (void)cbhandle;
  (void)seqnum;
  if (!nodehandle) return;
  PyGILState_STATE gs = PyGILState_Ensure();
  Py_DECREF((PyObject *)nodehandle);
  PyGILState_Release(gs);
}

int setpydel(VNTENVptr env) { return VNTLsetdeletenodecallbackfunc(env, deletenodecallbackfuncwrap, NULL); }

int delpydel(VNTENVptr env) { return VNTLsetdeletenodecallbackfunc(env, NULL, NULL); }

/* ======================================================================= */
/* Lists of C arrays                                                        */
/* ======================================================================= */

static PyObject *py_array_list(const void *values, int count, int is_double) {
  PyGILState_STATE gs = PyGILState_Ensure();
  PyObject *l = PyList_New(count);
  for (int i = 0; l && i < count; ++i) {
    PyObject *x = is_double ? PyFloat_FromDouble(((const double *)values)[i])
                            : PyLong_FromLong(((const int *)values)[i]);
    if (!x) {
      Py_CLEAR(l);
      break;
    }
    PyList_SET_ITEM(l, i, x);
  }
  if (!l && count >= 0) py_memory_error();
  PyGILState_Release(gs);
  return l;
}

PyObject *intArraytoList(const int *values, int count) { return py_array_list(values, count, 0); }
PyObject *doubleArraytoList(const double *values, int count) { return py_array_list(values, count, 1); }

/* ======================================================================= */
/* Wrapper conversions                                                      */
/* ======================================================================= */

int py_in_pyhandle(PyObject *o, void **out) {
  if (o == Py_None) {
    *out = NULL;
    return PY_OK;
  }
  if (py_find_ptr(o)) return PY_ERR_TYPE;
  *out = o;
  return PY_OK;
}

/* Kind of an information code of the library: 'D', 'I', 'L', 'P' or 0. */
static char py_cbinfo_type(int which) {
  switch (which) {
#define VNT_CBWHERE(name, code)
#define VNT_CBINFO(name, code, type) \
  case code: return #type[0];
#include "vanto/vanto_callback.def"
#undef VNT_CBWHERE
#undef VNT_CBINFO
    default: return 0;
  }
}

/* Kind of the value the node, sequence, SOS and indicator queries write
   for an information code: 'D' double, 'I' int, 'L' 64-bit, 'C' one
   character, 'H' the node's user handle; 0 for a code they do not know. */
static char py_nodeinfo_kind(int which) {
  static const struct {
    int code;
    char kind;
  } kinds[] = {
      {VNT_CALLBACK_INFO_NODE_SIINF, 'D'},        {VNT_CALLBACK_INFO_NODE_NIINF, 'I'},
      {VNT_CALLBACK_INFO_NODE_ESTIMATE, 'D'},     {VNT_CALLBACK_INFO_NODE_DEPTH, 'I'},
      {VNT_CALLBACK_INFO_NODE_OBJVAL, 'D'},       {VNT_CALLBACK_INFO_NODE_TYPE, 'C'},
      {VNT_CALLBACK_INFO_NODE_VAR, 'I'},          {VNT_CALLBACK_INFO_NODE_SOS, 'I'},
      {VNT_CALLBACK_INFO_NODE_SEQNUM, 'I'},       {VNT_CALLBACK_INFO_NODE_USERHANDLE, 'H'},
      {VNT_CALLBACK_INFO_NODE_NODENUM, 'I'},      {VNT_CALLBACK_INFO_NODE_SEQNUM_LONG, 'L'},
      {VNT_CALLBACK_INFO_NODE_NODENUM_LONG, 'L'}, {VNT_CALLBACK_INFO_NODE_DEPTH_LONG, 'L'},
      {VNT_CALLBACK_INFO_SOS_TYPE, 'C'},          {VNT_CALLBACK_INFO_SOS_SIZE, 'I'},
      {VNT_CALLBACK_INFO_SOS_IS_FEASIBLE, 'I'},   {VNT_CALLBACK_INFO_SOS_MEMBER_INDEX, 'I'},
      {VNT_CALLBACK_INFO_SOS_MEMBER_REFVAL, 'D'}, {VNT_CALLBACK_INFO_SOS_NUM, 'I'},
      {VNT_CALLBACK_INFO_IC_NUM, 'I'},            {VNT_CALLBACK_INFO_IC_IMPLYING_VAR, 'I'},
      {VNT_CALLBACK_INFO_IC_IMPLIED_VAR, 'I'},    {VNT_CALLBACK_INFO_IC_SENSE, 'C'},
      {VNT_CALLBACK_INFO_IC_COMPL, 'I'},          {VNT_CALLBACK_INFO_IC_RHS, 'D'},
      {VNT_CALLBACK_INFO_IC_IS_FEASIBLE, 'I'},
  };
  for (size_t i = 0; i < sizeof kinds / sizeof kinds[0]; ++i)
    if (kinds[i].code == which) return kinds[i].kind;
  return 0;
}

/* A result cell of kind k: a pointer object of the value's type holding at
   least one element; for a character a writable buffer of at least one
   byte (a bytearray) or a char pointer object; None passes null. */
static int py_in_result_of_kind(py_frame *f, PyObject *o, char k, void **out) {
  int ty = -1;
  switch (k) {
    case 'D': ty = PYT__p_double; break;
    case 'I': ty = PYT__p_int; break;
    case 'L': ty = PYT__p_long_long; break;
    case 'P':
      if (py_in_handle(o, py_types[PYT__p_p_vntlp], out) == PY_OK) return PY_OK;
      return py_in_handle(o, py_types[PYT__p_VNTLPptrPtr], out) == PY_OK ? PY_OK : PY_ERR_TYPE;
    case 'C': {
      char *buf = NULL;
      size_t len = 0;
      if (py_in_chars_out(f, o, &buf, &len) == PY_OK && (o == Py_None || len >= 1)) {
        *out = buf;
        return PY_OK;
      }
      return py_in_handle(o, py_types[PYT__p_char], out) == PY_OK ? PY_OK : PY_ERR_TYPE;
    }
    default: return py_in_any_pointer(o, out) == PY_OK ? PY_OK : PY_ERR_TYPE;
  }
  size_t n = 0;
  if (py_in_handle_n(o, py_types[ty], out, &n) != PY_OK || (*out && n < 1)) return PY_ERR_TYPE;
  return PY_OK;
}

int py_in_cbresult(py_frame *f, PyObject *o, int whichinfo, void **out) {
  char k = py_cbinfo_type(whichinfo);
  if (!k) k = py_nodeinfo_kind(whichinfo);
  /* A code the library does not know writes nothing. */
  if (!k || k == 'H') return py_in_any_pointer(o, out) == PY_OK ? PY_OK : PY_ERR_TYPE;
  return py_in_result_of_kind(f, o, k, out);
}

int py_in_nodeinfo(py_frame *f, PyObject *o, py_nodeinfo_t *ni) {
  memset(ni, 0, sizeof *ni);
  if (!PyList_Check(o)) {
    PyErr_SetString(PyExc_TypeError, "not a list");
    return PY_ERR_RAISED;
  }
  if (PyList_GET_SIZE(o) != 3) {
    PyErr_SetString(PyExc_TypeError, "input list must be [index, whichinfo, result]");
    return PY_ERR_RAISED;
  }
  long long index = 0;
  int code = 0;
  if (py_in_long(PyList_GET_ITEM(o, 0), &index) != PY_OK || py_in_int(PyList_GET_ITEM(o, 1), &code) != PY_OK) {
    PyErr_Clear();
    PyErr_SetString(PyExc_TypeError, "input list must begin with two integers");
    return PY_ERR_RAISED;
  }
  ni->index = index;
  ni->code = code;
  PyObject *res = PyList_GET_ITEM(o, 2);
  if (py_nodeinfo_kind(code) == 'H') {
    /* The handle goes into the module's own cell and then onto the list. */
    if (!PyList_Check(res)) return PY_ERR_TYPE;
    ni->list = res;
    ni->result = &ni->handle;
    return PY_OK;
  }
  const char k = py_nodeinfo_kind(code);
  if (!k) return py_in_any_pointer(res, &ni->result) == PY_OK ? PY_OK : PY_ERR_TYPE;
  return py_in_result_of_kind(f, res, k, &ni->result);
}

int py_nodeinfo_fill(const py_nodeinfo_t *ni, int status) {
  if (!ni->list || status != 0) return 0;
  /* A node without a user handle gives None. */
  return PyList_Append(ni->list, ni->handle ? (PyObject *)ni->handle : Py_None);
}

/* ======================================================================= */
/* Module functions                                                         */
/* ======================================================================= */

#define PY_CONV(expr, fn, label, ctype)                                 \
  do {                                                                  \
    int r_ = (expr);                                                    \
    if (r_) return py_fail_conv(r_, fn, label, ctype);                  \
  } while (0)

static PyObject *py_none(void) { Py_RETURN_NONE; }

/* The trampolines as Python functions: (env, cbdata, wherefrom, handle),
   where handle is the Python environment object itself. */
static PyObject *py_call_trampoline(PyObject *args, const char *fmt, const char *fn,
                                    int (*tramp)(VNTCENVptr, void *, int, void *)) {
  PyObject *o[4];
  void *env, *cbdata, *handle;
  int wherefrom;
  if (!PyArg_ParseTuple(args, fmt, &o[0], &o[1], &o[2], &o[3])) return NULL;
  PY_CONV(py_in_handle(o[0], py_types[PYT__p_vntenv], &env), fn, "1", "VNTCENVptr");
  PY_CONV(py_in_any_pointer(o[1], &cbdata), fn, "2", "void *");
  PY_CONV(py_in_int(o[2], &wherefrom), fn, "3", "int");
  PY_CONV(py_in_pyhandle(o[3], &handle), fn, "4", "void *");
  PyThreadState *ts = PyEval_SaveThread();
  int rv = tramp((VNTCENVptr)env, cbdata, wherefrom, handle);
  py_restore_thread(ts);
  return py_int_from_long(rv);
}

#define PY_TRAMPOLINE_FN(name)                                               \
  PyObject *py_fn_##name(PyObject *self, PyObject *args) {                   \
    (void)self;                                                              \
    return py_call_trampoline(args, "OOOO:" #name, #name, name);             \
  }
PY_TRAMPOLINE_FN(lpcallbackfuncwrap)
PY_TRAMPOLINE_FN(netcallbackfuncwrap)
PY_TRAMPOLINE_FN(tuningcallbackfuncwrap)
PY_TRAMPOLINE_FN(infocallbackfuncwrap)
PY_TRAMPOLINE_FN(mipcallbackfuncwrap)
#undef PY_TRAMPOLINE_FN

/* The trampolines of the callbacks with a user action only, as Python
   functions: (env, cbdata, wherefrom, handle, useraction cell or None). */
static PyObject *py_call_action_trampoline(PyObject *args, const char *fmt, const char *fn,
                                           int (*tramp)(VNTCENVptr, void *, int, void *, int *)) {
  PyObject *o[5];
  void *env, *cbdata, *handle, *cell;
  size_t n = 0;
  int wherefrom;
  if (!PyArg_ParseTuple(args, fmt, &o[0], &o[1], &o[2], &o[3], &o[4])) return NULL;
  PY_CONV(py_in_handle(o[0], py_types[PYT__p_vntenv], &env), fn, "1", "VNTCENVptr");
  PY_CONV(py_in_any_pointer(o[1], &cbdata), fn, "2", "void *");
  PY_CONV(py_in_int(o[2], &wherefrom), fn, "3", "int");
  PY_CONV(py_in_pyhandle(o[3], &handle), fn, "4", "void *");
  PY_CONV(py_in_handle_n(o[4], py_types[PYT__p_int], &cell, &n), fn, "5", "int *");
  if (cell && n < 1) return py_fail_conv(PY_ERR_INDEX, fn, "5", "int *");
  PyThreadState *ts = PyEval_SaveThread();
  int rv = tramp((VNTCENVptr)env, cbdata, wherefrom, handle, (int *)cell);
  py_restore_thread(ts);
  return py_int_from_long(rv);
}

#define PY_ACTION_TRAMPOLINE_FN(name)                                          \
  PyObject *py_fn_##name(PyObject *self, PyObject *args) {                     \
    (void)self;                                                                \
    return py_call_action_trampoline(args, "OOOOO:" #name, #name, name);       \
  }
PY_ACTION_TRAMPOLINE_FN(lazyconcallbackfuncwrap)
PY_ACTION_TRAMPOLINE_FN(usercutcallbackfuncwrap)
PY_ACTION_TRAMPOLINE_FN(solvecallbackfuncwrap)
#undef PY_ACTION_TRAMPOLINE_FN

PyObject *py_fn_messagewrap(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o[2];
  void *handle;
  const char *text;
  if (!PyArg_ParseTuple(args, "OO:messagewrap", &o[0], &o[1])) return NULL;
  PY_CONV(py_in_pyhandle(o[0], &handle), "messagewrap", "1", "void *");
  py_frame fr;
  py_frame_init(&fr);
  int r = py_in_cstring(&fr, o[1], py_types[PYT__p_char], &text);
  if (r) {
    py_frame_free(&fr);
    return py_fail_conv(r, "messagewrap", "2", "char const *");
  }
  PyThreadState *ts = PyEval_SaveThread();
  messagewrap(handle, text);
  PyEval_RestoreThread(ts);
  py_frame_free(&fr);
  return py_none();
}

/* (env) arguments of the environment functions. */
static int py_env_arg(PyObject *args, const char *fmt, const char *fn, const char *ctype, void **env) {
  PyObject *o;
  if (!PyArg_ParseTuple(args, fmt, &o)) return -1;
  int r = py_in_handle(o, py_types[PYT__p_vntenv], env);
  if (r) {
    py_fail_conv(r, fn, "1", ctype);
    return -1;
  }
  return 0;
}

PyObject *py_fn_VNTEsetterminatefunc(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o[2];
  void *env;
  if (!PyArg_ParseTuple(args, "OO:VNTEsetterminatefunc", &o[0], &o[1])) return NULL;
  PY_CONV(py_in_handle(o[0], py_types[PYT__p_vntenv], &env), "VNTEsetterminatefunc", "1", "VNTENVptr");
  /* Only None (removal) passes: no Python object can name a C function that
     is safe to call. */
  if (o[1] != Py_None)
    return py_fail_conv(PY_ERR_TYPE, "VNTEsetterminatefunc", "2", "int (*)(VNTCENVptr)");
  PyThreadState *ts = PyEval_SaveThread();
  const int st = VNTEsetterminatefunc((VNTENVptr)env, NULL);
  PyEval_RestoreThread(ts);
  if (st == 0) py_term_chosen_mark(env);
  return py_none();
}

PyObject *py_fn_setpyterminate(PyObject *self, PyObject *args) {
  (void)self;
  void *env;
  if (py_env_arg(args, "O:setpyterminate", "setpyterminate", "VNTENVptr", &env) < 0) return NULL;
  PyThreadState *ts = PyEval_SaveThread();
  setpyterminate((VNTENVptr)env);
  PyEval_RestoreThread(ts);
  if (env) py_term_chosen_mark(env);
  /* The module's cell replaces a cell registered before: let that go. */
  if (py_pin_set("VNTXsetterminate", env, Py_None) < 0) return NULL;
  return py_none();
}

/* setpydel and delpydel: (env) -> the status of the library's setter. */
static PyObject *py_pydel_fn(PyObject *args, const char *fmt, const char *fn, int (*set)(VNTENVptr)) {
  void *env;
  if (py_env_arg(args, fmt, fn, "VNTENVptr", &env) < 0) return NULL;
  PyThreadState *ts = PyEval_SaveThread();
  const int st = set((VNTENVptr)env);
  py_restore_thread(ts);
  return py_int_from_long(st);
}

PyObject *py_fn_setpydel(PyObject *self, PyObject *args) {
  (void)self;
  return py_pydel_fn(args, "O:setpydel", "setpydel", setpydel);
}

PyObject *py_fn_delpydel(PyObject *self, PyObject *args) {
  (void)self;
  return py_pydel_fn(args, "O:delpydel", "delpydel", delpydel);
}

PyObject *py_fn_pyterminatefunc(PyObject *self, PyObject *args) {
  (void)self;
  void *env;
  if (py_env_arg(args, "O:pyterminatefunc", "pyterminatefunc", "VNTCENVptr", &env) < 0) return NULL;
  PyThreadState *ts = PyEval_SaveThread();
  int rv = pyterminatefunc((VNTCENVptr)env);
  PyEval_RestoreThread(ts);
  return py_int_from_long(rv);
}

#define PY_FLAG_FN(name)                                    \
  PyObject *py_fn_##name(PyObject *self, PyObject *args) {  \
    (void)self;                                             \
    if (!PyArg_ParseTuple(args, ":" #name)) return NULL;    \
    PyThreadState *ts = PyEval_SaveThread();                \
    name();                                                 \
    PyEval_RestoreThread(ts);                               \
    return py_none();                                       \
  }
PY_FLAG_FN(unset_py_terminator)
PY_FLAG_FN(set_py_terminator)
PY_FLAG_FN(sigint_swap)
#undef PY_FLAG_FN

PyObject *py_fn_py_sigint_handler(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o;
  int signo;
  if (!PyArg_ParseTuple(args, "O:py_sigint_handler", &o)) return NULL;
  PY_CONV(py_in_int(o, &signo), "py_sigint_handler", "1", "int");
  py_sigint_handler(signo);
  return py_none();
}

PyObject *py_fn_set_status_checker(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o;
  if (!PyArg_ParseTuple(args, "O:set_status_checker", &o)) return NULL;
  /* Held by the module, so that a trampoline never reaches a freed object. */
  PyObject *old = py_status_checker;
  Py_INCREF(o);
  py_status_checker = o;
  Py_XDECREF(old);
  return py_none();
}

static PyObject *py_fn_array_list(PyObject *args, const char *fmt, const char *fn, int kind) {
  PyObject *o[2];
  void *values;
  size_t have;
  int count;
  if (!PyArg_ParseTuple(args, fmt, &o[0], &o[1])) return NULL;
  const char *ctype = kind ? "double const *" : "int const *";
  PY_CONV(py_in_handle_n(o[0], py_types[kind ? PYT__p_double : PYT__p_int], &values, &have), fn, "1", ctype);
  PY_CONV(py_in_int(o[1], &count), fn, "2", "int");
  /* Never read past the block, nor through a null one. */
  if (count > 0 && (!values || (size_t)count > have)) return py_fail_conv(PY_ERR_INDEX, fn, "1", ctype);
  return py_array_list(values, count, kind);
}

PyObject *py_fn_intArraytoList(PyObject *self, PyObject *args) {
  (void)self;
  return py_fn_array_list(args, "OO:intArraytoList", "intArraytoList", 0);
}

PyObject *py_fn_doubleArraytoList(PyObject *self, PyObject *args) {
  (void)self;
  return py_fn_array_list(args, "OO:doubleArraytoList", "doubleArraytoList", 1);
}

PyObject *py_fn_safe_GetAttr(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o[2];
  const char *name;
  if (!PyArg_ParseTuple(args, "OO:safe_GetAttr", &o[0], &o[1])) return NULL;
  py_frame fr;
  py_frame_init(&fr);
  int r = py_in_cstring(&fr, o[1], py_types[PYT__p_char], &name);
  PyObject *v = r ? py_fail_conv(r, "safe_GetAttr", "2", "char *") : safe_GetAttr(o[0], name ? name : "");
  py_frame_free(&fr);
  /* An absent attribute gives None. */
  if (!v && !PyErr_Occurred()) return py_none();
  return v;
}

PyObject *py_fn_init_callback_lock(PyObject *self, PyObject *args) {
  (void)self;
  void *env;
  if (py_env_arg(args, "O:init_callback_lock", "init_callback_lock", "VNTENVptr", &env) < 0) return NULL;
  PyThreadState *ts = PyEval_SaveThread();
  PyObject *lock = init_callback_lock((VNTENVptr)env);
  PyEval_RestoreThread(ts);
  return lock;
}

PyObject *py_fn_finit_callback_lock(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o[2];
  void *env;
  if (!PyArg_ParseTuple(args, "OO:finit_callback_lock", &o[0], &o[1])) return NULL;
  PY_CONV(py_in_handle(o[0], py_types[PYT__p_vntenv], &env), "finit_callback_lock", "1", "VNTCENVptr");
  /* Only a live lock that no callback uses is destroyed. */
  if (py_lock_destroy(o[1]) < 0) return py_fail_conv(PY_ERR_TYPE, "finit_callback_lock", "2", "PyObject *");
  return py_none();
}

/* The record of a cbstruct argument; raises for an address that names no
   live record. */
static const cb_struct *py_cbstruct_arg(PyObject *o, const char *fn) {
  const cb_struct *rec = py_cbstruct_lookup(o);
  if (!rec) py_fail_conv(PY_ERR_TYPE, fn, "1", "struct cb_struct *");
  return rec;
}

PyObject *py_fn_get_wherefrom(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o;
  if (!PyArg_ParseTuple(args, "O:get_wherefrom", &o)) return NULL;
  const cb_struct *rec = py_cbstruct_arg(o, "get_wherefrom");
  return rec ? py_int_from_long(rec->wherefrom) : NULL;
}

/* The library's text of a status, or the fallback texts of the callbacks. */
static PyObject *py_status_text(VNTCENVptr env, int status, const char *no_memory) {
  char *buf = (char *)malloc(4096);
  if (!buf) return py_text_from_cstr(no_memory);
  buf[0] = 0;
  PyThreadState *ts = PyEval_SaveThread();
  const char *t = VNTLgeterrorstring(env, status, buf);
  PyEval_RestoreThread(ts);
  PyObject *s = py_text_from_cstr(t ? buf : "Unknown error code in Python callback");
  free(buf);
  return s;
}

PyObject *py_fn_cb_geterrorstring(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o[2];
  int status;
  if (!PyArg_ParseTuple(args, "OO:cb_geterrorstring", &o[0], &o[1])) return NULL;
  const cb_struct *rec = py_cbstruct_arg(o[0], "cb_geterrorstring");
  if (!rec) return NULL;
  PY_CONV(py_in_int(o[1], &status), "cb_geterrorstring", "2", "int");
  return py_status_text(rec->env, status, "Out of memory");
}

/* Kind of the Python result of fast_getcallbackinfo: the library's kind,
   except that a 32-bit count with a 64-bit twin (name_LONG) and the problem
   handle have none. */
static char py_fast_kind(int which) {
  static const struct {
    const char *name;
    int code;
    char type;
  } codes[] = {
#define VNT_CBWHERE(name, code)
#define VNT_CBINFO(name, code, type) {#name, code, #type[0]},
#include "vanto/vanto_callback.def"
#undef VNT_CBWHERE
#undef VNT_CBINFO
  };
  const size_t n = sizeof codes / sizeof codes[0];
  for (size_t i = 0; i < n; ++i) {
    if (codes[i].code != which) continue;
    if (codes[i].type == 'P') return 0;
    if (codes[i].type != 'I') return codes[i].type;
    char twin[64];
    snprintf(twin, sizeof twin, "%s_LONG", codes[i].name);
    for (size_t j = 0; j < n; ++j)
      if (strcmp(codes[j].name, twin) == 0) return 0;
    return 'I';
  }
  return 0;
}

PyObject *py_fn_fast_getcallbackinfo(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o[3];
  int which;
  if (!PyArg_ParseTuple(args, "OOO:fast_getcallbackinfo", &o[0], &o[1], &o[2])) return NULL;
  const cb_struct *rec = py_cbstruct_arg(o[0], "fast_getcallbackinfo");
  if (!rec) return NULL;
  PY_CONV(py_in_int(o[1], &which), "fast_getcallbackinfo", "2", "int");
  if (!PyExceptionClass_Check(o[2])) return py_fail_conv(PY_ERR_TYPE, "fast_getcallbackinfo", "3", "PyObject *");
  const char kind = py_fast_kind(which);
  if (!kind) return py_memory_error();
  union {
    double d;
    int i;
    long long l;
  } cell;
  memset(&cell, 0, sizeof cell);
  const cb_struct r = *rec;
  PyThreadState *ts = PyEval_SaveThread();
  int st = VNTLgetcallbackinfo(r.env, r.cbdata, r.wherefrom, which, &cell);
  PyEval_RestoreThread(ts);
  if (st) {
    if (PyErr_Occurred()) return NULL;
    PyObject *text = py_status_text(r.env, st, "VANTO ERROR  1001: Out of memory");
    if (text) {
      PyErr_SetObject(o[2], text);
      Py_DECREF(text);
    }
    return NULL;
  }
  switch (kind) {
    case 'D': return PyFloat_FromDouble(cell.d);
    case 'I': return py_int_from_long(cell.i);
    default: return PyLong_FromLongLong(cell.l);
  }
}

/* ---- queries on the user's problem from inside a callback ---------------- */

/* The problem of a handle pair [env, lp] (item 1, an address integer). */
static int py_handles_lp(PyObject *handles, const char *fn, void **lp) {
  PyObject *it = PyList_Check(handles) && PyList_GET_SIZE(handles) >= 2 ? PyList_GET_ITEM(handles, 1) : NULL;
  if (!it || !py_is_integer(it)) {
    py_fail_conv(PY_ERR_TYPE, fn, "2", "PyObject *");
    return -1;
  }
  *lp = PyLong_AsVoidPtr(it);
  if (PyErr_Occurred()) {
    PyErr_Clear();
    py_fail_conv(PY_ERR_OVERFLOW, fn, "2", "PyObject *");
    return -1;
  }
  return 0;
}

/* A name as UTF-8 bytes: text of the given encoding (bytes, or a Python 2
   str) is decoded strictly first; a new reference, or NULL when it cannot be
   had (no error left set). */
static PyObject *py_name_utf8(PyObject *name, const char *encoding) {
  PyObject *u = NULL, *b = NULL;
  if (PyUnicode_Check(name)) {
    Py_INCREF(name);
    u = name;
  } else if (PyBytes_Check(name)) {
    u = PyUnicode_Decode(PyBytes_AS_STRING(name), PyBytes_GET_SIZE(name), encoding, "strict");
  }
  if (u) b = PyUnicode_AsUTF8String(u);
  Py_XDECREF(u);
  if (!b) PyErr_Clear();
  return b;
}

static PyObject *py_cb_index(PyObject *args, const char *fmt, const char *fn,
                             int (*lookup)(VNTCENVptr, VNTCLPptr, const char *, VNTDIM *)) {
  PyObject *o[4];
  void *lp;
  if (!PyArg_ParseTuple(args, fmt, &o[0], &o[1], &o[2], &o[3])) return NULL;
  py_frame fr;
  py_frame_init(&fr);
  const char *encoding;
  if (!py_is_text(o[3]) || py_in_cstring(&fr, o[3], py_types[PYT__p_char], &encoding)) {
    py_frame_free(&fr);
    return py_fail_conv(PY_ERR_TYPE, fn, "4", "char *");
  }
  const cb_struct *rec = py_cbstruct_arg(o[0], fn);
  PyObject *b = NULL;
  if (!rec || py_handles_lp(o[1], fn, &lp) < 0) {
    py_frame_free(&fr);
    return NULL;
  }
  b = py_name_utf8(o[2], encoding);
  py_frame_free(&fr);
  int st = 1;
  VNTDIM index = 0;
  if (b) {
    const VNTCENVptr env = rec->env;
    PyThreadState *ts = PyEval_SaveThread();
    st = lookup(env, (VNTCLPptr)lp, PyBytes_AS_STRING(b), &index);
    PyEval_RestoreThread(ts);
    Py_DECREF(b);
  }
  return Py_BuildValue("[ii]", st, st ? 0 : (int)index);
}

PyObject *py_fn_cb_getcolindex(PyObject *self, PyObject *args) {
  (void)self;
  return py_cb_index(args, "OOOO:cb_getcolindex", "cb_getcolindex", VNTLgetcolindex);
}

PyObject *py_fn_cb_getrowindex(PyObject *self, PyObject *args) {
  (void)self;
  return py_cb_index(args, "OOOO:cb_getrowindex", "cb_getrowindex", VNTLgetrowindex);
}

static PyObject *py_cb_count(PyObject *args, const char *fmt, const char *fn, int (*count)(VNTCENVptr, VNTCLPptr)) {
  PyObject *o[2];
  void *lp;
  if (!PyArg_ParseTuple(args, fmt, &o[0], &o[1])) return NULL;
  const cb_struct *rec = py_cbstruct_arg(o[0], fn);
  if (!rec || py_handles_lp(o[1], fn, &lp) < 0) return NULL;
  const VNTCENVptr env = rec->env;
  PyThreadState *ts = PyEval_SaveThread();
  int n = count(env, (VNTCLPptr)lp);
  PyEval_RestoreThread(ts);
  return py_int_from_long(n);
}

PyObject *py_fn_cb_getnumcols(PyObject *self, PyObject *args) {
  (void)self;
  return py_cb_count(args, "OO:cb_getnumcols", "cb_getnumcols", VNTLgetnumcols);
}

PyObject *py_fn_cb_getnumrows(PyObject *self, PyObject *args) {
  (void)self;
  return py_cb_count(args, "OO:cb_getnumrows", "cb_getnumrows", VNTLgetnumrows);
}

PyObject *py_fn_cb_gettime(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o;
  if (!PyArg_ParseTuple(args, "O:cb_gettime", &o)) return NULL;
  const cb_struct *rec = py_cbstruct_arg(o, "cb_gettime");
  if (!rec) return NULL;
  const VNTCENVptr env = rec->env;
  double t = 0;
  PyThreadState *ts = PyEval_SaveThread();
  int st = VNTLgettime(env, &t);
  PyEval_RestoreThread(ts);
  return Py_BuildValue("[id]", st, st ? 0.0 : t);
}

PyObject *py_fn_cb_getobj(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o[4];
  void *lp;
  int begin, end;
  if (!PyArg_ParseTuple(args, "OOOO:cb_getobj", &o[0], &o[1], &o[2], &o[3])) return NULL;
  const cb_struct *rec = py_cbstruct_arg(o[0], "cb_getobj");
  if (!rec || py_handles_lp(o[1], "cb_getobj", &lp) < 0) return NULL;
  PY_CONV(py_in_int(o[2], &begin), "cb_getobj", "3", "int");
  PY_CONV(py_in_int(o[3], &end), "cb_getobj", "4", "int");
  if (end < begin) return Py_BuildValue("[i[]]", 0);
  const int n = end - begin + 1;
  double *block = (double *)malloc(sizeof(double) * (size_t)n);
  if (!block) return py_memory_error();
  const VNTCENVptr env = rec->env;
  PyThreadState *ts = PyEval_SaveThread();
  int st = VNTLgetobj(env, (VNTCLPptr)lp, block, begin, end);
  PyEval_RestoreThread(ts);
  /* Only a status of 0 gives a result; a failure raises MemoryError. */
  PyObject *l = st ? NULL : py_array_list(block, n, 1);
  free(block);
  if (!l) return py_memory_error();
  return Py_BuildValue("[iN]", 0, l);
}

/* Vector entries of the callback queries: out = f(x) for a given x. */
typedef int (*py_vector_entry)(VNTCENVptr, VNTCLPptr, const double *, double *);

/* Calls entry with x taken from the first nin items of the list o (argument
   3 of fn) and a block of nout values for its result: 0 with the entry's
   status in *status and, for status 0, the result as a list of floats in
   *out; -1 with an exception set when o is no list, is shorter than nin (the
   entry would read past its end) or holds an item that is no number, or a
   block or the list cannot be had. */
static int py_cb_vector(PyObject *o, const char *fn, VNTCENVptr env, void *lp, long long nin, long long nout,
                        py_vector_entry entry, int *status, PyObject **out) {
  *out = NULL;
  *status = 0;
  if (!PyList_Check(o)) {
    py_fail_conv(PY_ERR_TYPE, fn, "3", "PyObject *");
    return -1;
  }
  if ((long long)PyList_GET_SIZE(o) < nin) {
    py_fail_conv(PY_ERR_INDEX, fn, "3", "PyObject *");
    return -1;
  }
  double *x = (double *)malloc(sizeof(double) * (size_t)(nin > 0 ? nin : 1));
  double *y = (double *)malloc(sizeof(double) * (size_t)(nout > 0 ? nout : 1));
  int r = x && y ? 0 : -1;
  if (r) py_memory_error();
  for (long long j = 0; j < nin && !r; ++j) {
    if (py_in_double(PyList_GET_ITEM(o, j), &x[j])) {
      py_fail_conv(PY_ERR_TYPE, fn, "3", "PyObject *");
      r = -1;
    }
  }
  if (!r) {
    PyThreadState *ts = PyEval_SaveThread();
    *status = entry(env, (VNTCLPptr)lp, x, y);
    PyEval_RestoreThread(ts);
    if (!*status && !(*out = py_array_list(y, (int)nout, 1))) r = -1;
  }
  free(x);
  free(y);
  return r;
}

PyObject *py_fn_cb_slackfromx(PyObject *self, PyObject *args) {
  (void)self;
  static const char fn[] = "cb_slackfromx";
  PyObject *o[3], *l;
  void *lp;
  int st;
  if (!PyArg_ParseTuple(args, "OOO:cb_slackfromx", &o[0], &o[1], &o[2])) return NULL;
  const cb_struct *rec = py_cbstruct_arg(o[0], fn);
  if (!rec || py_handles_lp(o[1], fn, &lp) < 0) return NULL;
  if (!PyList_Check(o[2])) return py_fail_conv(PY_ERR_TYPE, fn, "3", "PyObject *");
  const VNTCENVptr env = rec->env;
  PyThreadState *ts = PyEval_SaveThread();
  const long long ncols = VNTLgetnumcols(env, (VNTCLPptr)lp);
  const long long nrows = VNTLgetnumrows(env, (VNTCLPptr)lp);
  PyEval_RestoreThread(ts);
  /* Only a status of 0 gives a result; a failure raises MemoryError. */
  if (py_cb_vector(o[2], fn, env, lp, ncols, nrows, VNTLslackfromx, &st, &l) || st) return py_memory_error();
  return Py_BuildValue("[iN]", 0, l);
}

/* The presolved problem of lp into *red (null when there is none); the
   status of the query. */
static int py_cb_redlp(VNTCENVptr env, void *lp, VNTCLPptr *red) {
  *red = NULL;
  PyThreadState *ts = PyEval_SaveThread();
  const int st = VNTLgetredlp(env, (VNTCLPptr)lp, red);
  PyEval_RestoreThread(ts);
  return st;
}

/* The record and problem of a cb_crush* or cb_getprestat_c call with its
   presolved problem: 1 with *red set, 0 with *res the result without one
   (None, or what a failed query gives), -1 with an exception set. */
static int py_cb_presolved(PyObject *cbs, PyObject *handles, const char *fn, int query_status,
                           const cb_struct **rec, void **lp, VNTCLPptr *red, PyObject **res) {
  *rec = py_cbstruct_arg(cbs, fn);
  if (!*rec || py_handles_lp(handles, fn, lp) < 0) return -1;
  const int st = py_cb_redlp((*rec)->env, *lp, red);
  if (st) {
    /* cb_crushpi answers with the status; the others have no result for it. */
    *res = query_status ? py_int_from_long(st) : py_memory_error();
    return *res ? 0 : -1;
  }
  if (*red) return 1;
  Py_INCREF(Py_None);
  *res = Py_None;
  return 0;
}

PyObject *py_fn_cb_crushx(PyObject *self, PyObject *args) {
  (void)self;
  static const char fn[] = "cb_crushx";
  PyObject *o[3], *res = NULL;
  const cb_struct *rec;
  void *lp;
  VNTCLPptr red;
  if (!PyArg_ParseTuple(args, "OOO:cb_crushx", &o[0], &o[1], &o[2])) return NULL;
  const int have = py_cb_presolved(o[0], o[1], fn, 0, &rec, &lp, &red, &res);
  if (have <= 0) return res;
  const VNTCENVptr env = rec->env;
  PyThreadState *ts = PyEval_SaveThread();
  const long long ncols = VNTLgetnumcols(env, (VNTCLPptr)lp);
  const long long nred = VNTLgetnumcols(env, red);
  PyEval_RestoreThread(ts);
  int st;
  if (py_cb_vector(o[2], fn, env, lp, ncols, nred, VNTLcrushx, &st, &res)) return NULL;
  /* A failed crush is answered with its status, not raised. */
  if (st) {
    Py_INCREF(Py_None);
    res = Py_None;
  }
  return Py_BuildValue("[iN]", st, res);
}

PyObject *py_fn_cb_crushpi(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o[3], *res = NULL;
  const cb_struct *rec;
  void *lp;
  VNTCLPptr red;
  if (!PyArg_ParseTuple(args, "OOO:cb_crushpi", &o[0], &o[1], &o[2])) return NULL;
  /* The duals are not mapped: the answer is whether a presolved problem
     exists (None when not) and the status of the query for it. */
  const int have = py_cb_presolved(o[0], o[1], "cb_crushpi", 1, &rec, &lp, &red, &res);
  return have > 0 ? py_int_from_long(0) : res;
}

PyObject *py_fn_cb_getprestat_c(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o[2], *res = NULL;
  const cb_struct *rec;
  void *lp;
  VNTCLPptr red;
  if (!PyArg_ParseTuple(args, "OO:cb_getprestat_c", &o[0], &o[1])) return NULL;
  const int have = py_cb_presolved(o[0], o[1], "cb_getprestat_c", 0, &rec, &lp, &red, &res);
  if (have <= 0) return res;
  const VNTCENVptr env = rec->env;
  PyThreadState *ts = PyEval_SaveThread();
  const long long ncols = VNTLgetnumcols(env, (VNTCLPptr)lp);
  PyEval_RestoreThread(ts);
  int *cstat = (int *)malloc(sizeof(int) * (size_t)(ncols > 0 ? ncols : 1));
  if (!cstat) return py_memory_error();
  ts = PyEval_SaveThread();
  const int st = VNTLgetprestat(env, (VNTCLPptr)lp, NULL, cstat, NULL, NULL, NULL);
  PyEval_RestoreThread(ts);
  /* Only a status of 0 gives a result; a failure raises MemoryError. */
  PyObject *l = st ? NULL : py_array_list(cstat, (int)ncols, 0);
  free(cstat);
  if (!l) return py_memory_error();
  return Py_BuildValue("[iN]", 0, l);
}

/* ---- the cb_struct class ---------------------------------------------------- */

static const py_class_desc py_cls_cb_struct = {
    "cb_struct", PY_ELEM_HANDLE, 0, sizeof(cb_struct), PYT__p_cb_struct, PYT__p_cb_struct, -1,
    "struct cb_struct *", "struct cb_struct *", "1", "struct cb_struct *", NULL};

/* The record of argument 1 of a class function: a live "_p_cb_struct". */
static cb_struct *py_cbs_self(PyObject *o, const char *fn) {
  py_ptr_object *p = py_find_ptr(o);
  for (; p; p = (p->next && py_ptr_check(p->next)) ? (py_ptr_object *)p->next : NULL)
    if (strcmp(p->ty->name, "_p_cb_struct") == 0) break;
  if (!p || !p->ptr || (p->blk && p->blk->freed)) {
    py_fail_conv(PY_ERR_TYPE, fn, "1", "struct cb_struct *");
    return NULL;
  }
  return (cb_struct *)p->ptr;
}

PyObject *py_fn_new_cb_struct(PyObject *self, PyObject *args) {
  (void)self;
  if (!PyArg_ParseTuple(args, ":new_cb_struct")) return NULL;
  py_block *b = (py_block *)calloc(1, sizeof *b);
  cb_struct *rec = (cb_struct *)calloc(1, sizeof *rec);
  if (!b || !rec || py_cbstruct_track(rec, 1) < 0) {
    PyErr_Clear();
    free(b);
    free(rec);
    return py_none();
  }
  b->count = 1;
  b->data = rec;
  PyObject *o = py_ptr_new(rec, py_types[PYT__p_cb_struct], 1, b);
  if (!o) {
    py_cbstruct_track(rec, 0);
    free(rec);
    free(b);
  }
  return o;
}

PyObject *py_fn_delete_cb_struct(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o;
  if (!PyArg_ParseTuple(args, "O:delete_cb_struct", &o)) return NULL;
  if (o == Py_None) return py_none();
  if (!py_cbs_self(o, "delete_cb_struct")) return NULL;
  py_ptr_object *p = py_find_ptr(o);
  while (strcmp(p->ty->name, "_p_cb_struct") != 0) p = (py_ptr_object *)p->next;
  p->own = 0;
  if (p->blk) {
    p->blk->freed = 1;
    py_cbstruct_track((cb_struct *)p->blk->data, 0);
    free(p->blk->data);
    p->blk->data = NULL;
  }
  return py_none();
}

/* The three fields of the record, in order. */
enum { PY_CBS_ENV, PY_CBS_CBDATA, PY_CBS_WHEREFROM };
static const char *const py_cbs_fields[] = {"env", "cbdata", "wherefrom"};
static const char *const py_cbs_ctypes[] = {"VNTCENVptr", "void *", "int"};

static PyObject *py_cbs_access(PyObject *args, int field, int set) {
  char fn[48], fmt[56];
  snprintf(fn, sizeof fn, "cb_struct_%s_%s", py_cbs_fields[field], set ? "set" : "get");
  snprintf(fmt, sizeof fmt, "%s:%s", set ? "OO" : "O", fn);
  PyObject *o[2];
  if (!(set ? PyArg_ParseTuple(args, fmt, &o[0], &o[1]) : PyArg_ParseTuple(args, fmt, &o[0]))) return NULL;
  cb_struct *rec = py_cbs_self(o[0], fn);
  if (!rec) return NULL;
  if (!set) {
    switch (field) {
      case PY_CBS_ENV: return py_ret_handle((void *)rec->env, py_types[PYT__p_vntenv]);
      case PY_CBS_CBDATA: return py_ret_handle(rec->cbdata, py_types[PYT__p_void]);
      default: return py_int_from_long(rec->wherefrom);
    }
  }
  void *p = NULL;
  int v = 0, r;
  switch (field) {
    case PY_CBS_ENV: r = py_in_handle(o[1], py_types[PYT__p_vntenv], &p); break;
    case PY_CBS_CBDATA: r = py_in_any_pointer(o[1], &p); break;
    default: r = py_in_int(o[1], &v); break;
  }
  if (r) return py_fail_conv(r, fn, "2", py_cbs_ctypes[field]);
  switch (field) {
    case PY_CBS_ENV: rec->env = (VNTCENVptr)p; break;
    case PY_CBS_CBDATA: rec->cbdata = p; break;
    default: rec->wherefrom = v; break;
  }
  return py_none();
}

#define PY_CBS_ACCESSORS(name, field)                                    \
  PyObject *py_fn_cb_struct_##name##_get(PyObject *self, PyObject *args) { \
    (void)self;                                                           \
    return py_cbs_access(args, field, 0);                                 \
  }                                                                       \
  PyObject *py_fn_cb_struct_##name##_set(PyObject *self, PyObject *args) { \
    (void)self;                                                           \
    return py_cbs_access(args, field, 1);                                 \
  }
PY_CBS_ACCESSORS(env, PY_CBS_ENV)
PY_CBS_ACCESSORS(cbdata, PY_CBS_CBDATA)
PY_CBS_ACCESSORS(wherefrom, PY_CBS_WHEREFROM)
#undef PY_CBS_ACCESSORS

PyObject *py_fn_cb_struct_swigregister(PyObject *self, PyObject *args) {
  (void)self;
  return py_cls_register(&py_cls_cb_struct, args);
}

/* ---- the remaining trampolines and call steps as Python functions -------- */

/* A VNTDIM or VNTCNT passed by value: a pointer object of its own type, read
   through, or the value itself as an int (no Python object can be made of
   those types); None or a null pointer object is a null reference. */
static int py_in_deref(PyObject *o, int want, long long *out) {
  if (py_is_integer(o)) return py_in_long(o, out);
  void *p = NULL;
  const int r = py_in_handle(o, py_types[want], &p);
  if (r) return r;
  if (!p) return PY_ERR_VALUE;
  *out = want == PYT__p_VNTCNT ? *(const long long *)p : *(const int *)p;
  return PY_OK;
}

static PyObject *py_null_reference(const char *fn, const char *label, const char *ctype) {
  PyErr_Format(PyExc_ValueError, "invalid null reference in method '%s', argument %s of type '%s'", fn, label, ctype);
  return NULL;
}

#define PY_DEREF(o, want, var, fn, label, ctype)                                      \
  do {                                                                                \
    long long v_ = 0;                                                                 \
    const int r_ = py_in_deref((o), (want), &v_);                                     \
    if (r_ == PY_ERR_VALUE) return py_null_reference(fn, label, ctype);               \
    if (r_) return py_fail_conv(r_, fn, label, ctype);                                \
    if ((want) == PYT__p_VNTDIM && (v_ < -2147483647LL - 1 || v_ > 2147483647LL))     \
      return py_fail_conv(PY_ERR_OVERFLOW, fn, label, ctype);                         \
    (var) = v_;                                                                       \
  } while (0)

/* An array argument of at least need elements (None for a null pointer, which
   is refused when need > 0 elements would be read). The int arrays of the
   callbacks (VNTDIM const *) take the module's int blocks. */
static int py_in_array(PyObject *o, int want, long long need, void **out) {
  size_t have = 0;
  const int r = py_in_handle_n(o, py_types[want], out, &have);
  if (r) return r;
  if (need > 0 && (!*out || (size_t)need > have)) return PY_ERR_INDEX;
  return PY_OK;
}

/* The callback object of a step function: the object itself (held by the
   call), or a "_p_p_PyObject" slot that holds one. */
static int py_in_cbslot(PyObject *o, PyObject **out) {
  void *p = NULL;
  if (py_find_ptr(o)) {
    const int r = py_in_handle(o, py_types[PYT__p_p_PyObject], &p);
    if (r) return r;
    *out = p ? *(PyObject **)p : NULL;
    return PY_OK;
  }
  *out = o == Py_None ? NULL : o;
  return PY_OK;
}

typedef struct py_branch_args {
  int type, nodecnt;
  long long sos, bdcnt;
  void *nodeest, *nodebeg, *indices, *bd, *useraction;
  const char *lu;
  size_t nlu;
} py_branch_args;

/* Arguments type .. useraction of the branch trampolines and step, from
   o[0]; labels from first. Returns 0, or -1 with an exception set. */
static int py_branch_in(py_frame *fr, PyObject *const *o, int first, const char *fn, int deref,
                        py_branch_args *b) {
  char l[10][4];
  for (int k = 0; k < 10; ++k) snprintf(l[k], sizeof l[k], "%d", first + k);
  int r;
#define PY_BR_CONV(expr, k, ctype)                 \
  if ((r = (expr)) != 0) {                         \
    if (r == PY_ERR_VALUE && deref)                \
      py_null_reference(fn, l[k], ctype);          \
    else if (r != PY_ERR_RAISED)                   \
      py_raise_conv(r, fn, l[k], ctype);           \
    return -1;                                     \
  }
  PY_BR_CONV(py_in_int(o[0], &b->type), 0, "int");
  if (deref) {
    PY_BR_CONV(py_in_deref(o[1], PYT__p_VNTDIM, &b->sos), 1, "VNTDIM");
  } else {
    int v = 0;
    PY_BR_CONV(py_in_int(o[1], &v), 1, "int");
    b->sos = v;
  }
  PY_BR_CONV(py_in_int(o[2], &b->nodecnt), 2, "int");
  if (deref) {
    PY_BR_CONV(py_in_deref(o[3], PYT__p_VNTDIM, &b->bdcnt), 3, "VNTDIM");
  } else {
    int v = 0;
    PY_BR_CONV(py_in_int(o[3], &v), 3, "int");
    b->bdcnt = v;
  }
  const char *ity = deref ? "VNTDIM const *" : "int const *";
  if (b->bdcnt > 2147483647LL || b->bdcnt < -2147483647LL - 1) PY_BR_CONV(PY_ERR_OVERFLOW, 3, "VNTDIM");
  PY_BR_CONV(py_in_array(o[4], PYT__p_double, b->nodecnt, &b->nodeest), 4, "double const *");
  PY_BR_CONV(py_in_array(o[5], PYT__p_int, b->nodecnt, &b->nodebeg), 5, ity);
  PY_BR_CONV(py_in_array(o[6], PYT__p_int, b->bdcnt, &b->indices), 6, ity);
  PY_BR_CONV(py_in_cstring_n(fr, o[7], py_types[PYT__p_char], &b->lu, &b->nlu), 7, "char const *");
  if (b->bdcnt > 0 && (!b->lu || (b->nlu != (size_t)-1 && b->nlu < (size_t)b->bdcnt)))
    PY_BR_CONV(PY_ERR_INDEX, 7, "char const *");
  PY_BR_CONV(py_in_array(o[8], PYT__p_int, b->bdcnt, &b->bd), 8, "int const *");
  PY_BR_CONV(py_in_array(o[9], PYT__p_int, 0, &b->useraction), 9, "int *");
#undef PY_BR_CONV
  return 0;
}

static PyObject *py_call_branch(PyObject *args, const char *fmt, const char *fn) {
  PyObject *o[14];
  void *env, *cbdata, *handle;
  int wherefrom;
  if (!PyArg_ParseTuple(args, fmt, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &o[8], &o[9], &o[10],
                        &o[11], &o[12], &o[13]))
    return NULL;
  PY_CONV(py_in_handle(o[0], py_types[PYT__p_vntenv], &env), fn, "1", "VNTCENVptr");
  PY_CONV(py_in_any_pointer(o[1], &cbdata), fn, "2", "void *");
  PY_CONV(py_in_int(o[2], &wherefrom), fn, "3", "int");
  PY_CONV(py_in_pyhandle(o[3], &handle), fn, "4", "void *");
  py_frame fr;
  py_frame_init(&fr);
  py_branch_args b;
  memset(&b, 0, sizeof b);
  if (py_branch_in(&fr, o + 4, 5, fn, 1, &b) < 0) {
    py_frame_free(&fr);
    return NULL;
  }
  PyThreadState *ts = PyEval_SaveThread();
  const int rv = branchcallbackfuncwrap((VNTCENVptr)env, cbdata, wherefrom, handle, b.type, (int)b.sos, b.nodecnt,
                                        (int)b.bdcnt, (const double *)b.nodeest, (const int *)b.nodebeg,
                                        (const int *)b.indices, b.lu, (const int *)b.bd, (int *)b.useraction);
  py_restore_thread(ts);
  py_frame_free(&fr);
  return py_int_from_long(rv);
}

PyObject *py_fn_branchcallbackfuncwrap(PyObject *self, PyObject *args) {
  (void)self;
  return py_call_branch(args, "OOOOOOOOOOOOOO:branchcallbackfuncwrap", "branchcallbackfuncwrap");
}

PyObject *py_fn_branchnosolncallbackfuncwrap(PyObject *self, PyObject *args) {
  (void)self;
  return py_call_branch(args, "OOOOOOOOOOOOOO:branchnosolncallbackfuncwrap", "branchnosolncallbackfuncwrap");
}

/* The first four arguments of a control trampoline. */
static int py_tramp_head(PyObject *const *o, const char *fn, void **env, void **cbdata, int *wherefrom,
                         void **handle) {
  int r;
  if ((r = py_in_handle(o[0], py_types[PYT__p_vntenv], env)) != 0) return py_fail_conv(r, fn, "1", "VNTCENVptr"), -1;
  if ((r = py_in_any_pointer(o[1], cbdata)) != 0) return py_fail_conv(r, fn, "2", "void *"), -1;
  if ((r = py_in_int(o[2], wherefrom)) != 0) return py_fail_conv(r, fn, "3", "int"), -1;
  if ((r = py_in_pyhandle(o[3], handle)) != 0) return py_fail_conv(r, fn, "4", "void *"), -1;
  return 0;
}

PyObject *py_fn_nodecallbackfuncwrap(PyObject *self, PyObject *args) {
  (void)self;
  static const char fn[] = "nodecallbackfuncwrap";
  PyObject *o[6];
  void *env, *cbdata, *handle, *node, *ua;
  int wherefrom;
  if (!PyArg_ParseTuple(args, "OOOOOO:nodecallbackfuncwrap", &o[0], &o[1], &o[2], &o[3], &o[4], &o[5])) return NULL;
  if (py_tramp_head(o, fn, &env, &cbdata, &wherefrom, &handle) < 0) return NULL;
  PY_CONV(py_in_array(o[4], PYT__p_long_long, 0, &node), fn, "5", "VNTCNT *");
  PY_CONV(py_in_array(o[5], PYT__p_int, 0, &ua), fn, "6", "int *");
  PyThreadState *ts = PyEval_SaveThread();
  const int rv = nodecallbackfuncwrap((VNTCENVptr)env, cbdata, wherefrom, handle, (VNTCNT *)node, (int *)ua);
  py_restore_thread(ts);
  return py_int_from_long(rv);
}

PyObject *py_fn_heuristiccallbackfuncwrap(PyObject *self, PyObject *args) {
  (void)self;
  static const char fn[] = "heuristiccallbackfuncwrap";
  PyObject *o[8];
  void *env, *cbdata, *handle, *obj, *x, *cf, *ua;
  size_t nx = 0;
  int wherefrom;
  if (!PyArg_ParseTuple(args, "OOOOOOOO:heuristiccallbackfuncwrap", &o[0], &o[1], &o[2], &o[3], &o[4], &o[5],
                        &o[6], &o[7]))
    return NULL;
  if (py_tramp_head(o, fn, &env, &cbdata, &wherefrom, &handle) < 0) return NULL;
  PY_CONV(py_in_array(o[4], PYT__p_double, 0, &obj), fn, "5", "double *");
  PY_CONV(py_in_handle_n(o[5], py_types[PYT__p_double], &x, &nx), fn, "6", "double *");
  PY_CONV(py_in_array(o[6], PYT__p_int, 0, &cf), fn, "7", "int *");
  PY_CONV(py_in_array(o[7], PYT__p_int, 0, &ua), fn, "8", "int *");
  /* The trampoline writes one value per column of the callback's problem
     into x: a block of the module's must hold that many. */
  if (x && nx != (size_t)-1 && env) {
    PyThreadState *ts = PyEval_SaveThread();
    const int n = py_answer_columns((VNTCENVptr)env, cbdata, wherefrom);
    PyEval_RestoreThread(ts);
    if (n > 0 && (size_t)n > nx) return py_fail_conv(PY_ERR_INDEX, fn, "6", "double *");
  }
  PyThreadState *ts = PyEval_SaveThread();
  const int rv = heuristiccallbackfuncwrap((VNTCENVptr)env, cbdata, wherefrom, handle, (double *)obj, (double *)x,
                                           (int *)cf, (int *)ua);
  py_restore_thread(ts);
  return py_int_from_long(rv);
}

PyObject *py_fn_incumbentcallbackfuncwrap(PyObject *self, PyObject *args) {
  (void)self;
  static const char fn[] = "incumbentcallbackfuncwrap";
  PyObject *o[8];
  void *env, *cbdata, *handle, *x, *feas, *ua;
  size_t nx = 0;
  double obj;
  int wherefrom;
  if (!PyArg_ParseTuple(args, "OOOOOOOO:incumbentcallbackfuncwrap", &o[0], &o[1], &o[2], &o[3], &o[4], &o[5],
                        &o[6], &o[7]))
    return NULL;
  if (py_tramp_head(o, fn, &env, &cbdata, &wherefrom, &handle) < 0) return NULL;
  PY_CONV(py_in_double(o[4], &obj), fn, "5", "double");
  PY_CONV(py_in_handle_n(o[5], py_types[PYT__p_double], &x, &nx), fn, "6", "double *");
  PY_CONV(py_in_array(o[6], PYT__p_int, 0, &feas), fn, "7", "int *");
  PY_CONV(py_in_array(o[7], PYT__p_int, 0, &ua), fn, "8", "int *");
  if (x && nx != (size_t)-1 && env) {
    PyThreadState *ts = PyEval_SaveThread();
    const int n = py_answer_columns((VNTCENVptr)env, cbdata, wherefrom);
    PyEval_RestoreThread(ts);
    if (n > 0 && (size_t)n > nx) return py_fail_conv(PY_ERR_INDEX, fn, "6", "double *");
  }
  PyThreadState *ts = PyEval_SaveThread();
  const int rv = incumbentcallbackfuncwrap((VNTCENVptr)env, cbdata, wherefrom, handle, obj, (double *)x,
                                           (int *)feas, (int *)ua);
  py_restore_thread(ts);
  return py_int_from_long(rv);
}

PyObject *py_fn_deletenodecallbackfuncwrap(PyObject *self, PyObject *args) {
  (void)self;
  static const char fn[] = "deletenodecallbackfuncwrap";
  PyObject *o[5];
  void *env, *handle;
  int wherefrom;
  long long seqnum = 0;
  if (!PyArg_ParseTuple(args, "OOOOO:deletenodecallbackfuncwrap", &o[0], &o[1], &o[2], &o[3], &o[4])) return NULL;
  PY_CONV(py_in_handle(o[0], py_types[PYT__p_vntenv], &env), fn, "1", "VNTCENVptr");
  PY_CONV(py_in_int(o[1], &wherefrom), fn, "2", "int");
  PY_CONV(py_in_pyhandle(o[2], &handle), fn, "3", "void *");
  PY_DEREF(o[3], PYT__p_VNTCNT, seqnum, fn, "4", "VNTCNT");
  /* The hook drops the reference that a node's user handle holds. A caller
     in Python holds no such reference of its own to give away: releasing
     one would free an object still in use. Only None (no handle) passes. */
  if (o[4] != Py_None) return py_fail_conv(PY_ERR_TYPE, fn, "5", "void *");
  PyThreadState *ts = PyEval_SaveThread();
  deletenodecallbackfuncwrap((VNTCENVptr)env, wherefrom, handle, (VNTCNT)seqnum, NULL);
  py_restore_thread(ts);
  return py_none();
}

/* processbasiccallback and processbranchcallback run with the interpreter
   lock held: they work on Python objects without taking it. */
PyObject *py_fn_processbasiccallback(PyObject *self, PyObject *args) {
  (void)self;
  static const char fn[] = "processbasiccallback";
  PyObject *o[4], *cb = NULL;
  void *cbdata, *env;
  int wherefrom;
  if (!PyArg_ParseTuple(args, "OOOO:processbasiccallback", &o[0], &o[1], &o[2], &o[3])) return NULL;
  PY_CONV(py_in_cbslot(o[0], &cb), fn, "1", "PyObject **");
  PY_CONV(py_in_any_pointer(o[1], &cbdata), fn, "2", "void *");
  PY_CONV(py_in_int(o[2], &wherefrom), fn, "3", "int");
  PY_CONV(py_in_handle(o[3], py_types[PYT__p_vntenv], &env), fn, "4", "VNTCENVptr");
  /* The step consumes the reference of its slot: give it one of its own. */
  Py_XINCREF(cb);
  const int rv = processbasiccallback(&cb, cbdata, wherefrom, (VNTCENVptr)env);
  return py_int_from_long(rv);
}

PyObject *py_fn_processbranchcallback(PyObject *self, PyObject *args) {
  (void)self;
  static const char fn[] = "processbranchcallback";
  PyObject *o[14], *cb = NULL;
  void *cbdata, *env;
  int wherefrom;
  if (!PyArg_ParseTuple(args, "OOOOOOOOOOOOOO:processbranchcallback", &o[0], &o[1], &o[2], &o[3], &o[4], &o[5],
                        &o[6], &o[7], &o[8], &o[9], &o[10], &o[11], &o[12], &o[13]))
    return NULL;
  PY_CONV(py_in_cbslot(o[0], &cb), fn, "1", "PyObject **");
  PY_CONV(py_in_any_pointer(o[1], &cbdata), fn, "2", "void *");
  PY_CONV(py_in_int(o[2], &wherefrom), fn, "3", "int");
  PY_CONV(py_in_handle(o[13], py_types[PYT__p_vntenv], &env), fn, "14", "VNTCENVptr");
  py_frame fr;
  py_frame_init(&fr);
  py_branch_args b;
  memset(&b, 0, sizeof b);
  if (py_branch_in(&fr, o + 3, 4, fn, 0, &b) < 0) {
    py_frame_free(&fr);
    return NULL;
  }
  Py_XINCREF(cb);
  const int rv = processbranchcallback(&cb, cbdata, wherefrom, b.type, (int)b.sos, b.nodecnt, (int)b.bdcnt,
                                       (const double *)b.nodeest, (const int *)b.nodebeg, (const int *)b.indices,
                                       b.lu, (const int *)b.bd, (int *)b.useraction, (VNTCENVptr)env);
  Py_XDECREF(cb);
  py_frame_free(&fr);
  return py_int_from_long(rv);
}

/* ---- further queries on the user's problem -------------------------------- */

PyObject *py_fn_cb_getqconstrindex(PyObject *self, PyObject *args) {
  (void)self;
  return py_cb_index(args, "OOOO:cb_getqconstrindex", "cb_getqconstrindex", VNTLgetqconstrindex);
}

PyObject *py_fn_cb_getsosindex(PyObject *self, PyObject *args) {
  (void)self;
  return py_cb_index(args, "OOOO:cb_getsosindex", "cb_getsosindex", VNTLgetsosindex);
}

PyObject *py_fn_cb_getnumqconstrs(PyObject *self, PyObject *args) {
  (void)self;
  return py_cb_count(args, "OO:cb_getnumqconstrs", "cb_getnumqconstrs", VNTLgetnumqconstrs);
}

PyObject *py_fn_cb_getnumsos(PyObject *self, PyObject *args) {
  (void)self;
  return py_cb_count(args, "OO:cb_getnumsos", "cb_getnumsos", VNTLgetnumsos);
}

PyObject *py_fn_cb_qconstrslackfromx(PyObject *self, PyObject *args) {
  (void)self;
  static const char fn[] = "cb_qconstrslackfromx";
  PyObject *o[3], *l;
  void *lp;
  int st;
  if (!PyArg_ParseTuple(args, "OOO:cb_qconstrslackfromx", &o[0], &o[1], &o[2])) return NULL;
  const cb_struct *rec = py_cbstruct_arg(o[0], fn);
  if (!rec || py_handles_lp(o[1], fn, &lp) < 0) return NULL;
  if (!PyList_Check(o[2])) return py_fail_conv(PY_ERR_TYPE, fn, "3", "PyObject *");
  const VNTCENVptr env = rec->env;
  PyThreadState *ts = PyEval_SaveThread();
  const long long ncols = VNTLgetnumcols(env, (VNTCLPptr)lp);
  const long long nq = VNTLgetnumqconstrs(env, (VNTCLPptr)lp);
  PyEval_RestoreThread(ts);
  /* Only a status of 0 gives a result; a failure raises MemoryError. */
  if (ncols < 0 || nq < 0 || py_cb_vector(o[2], fn, env, lp, ncols, nq, VNTLqconstrslackfromx, &st, &l) || st)
    return PyErr_Occurred() ? NULL : py_memory_error();
  return Py_BuildValue("[iN]", 0, l);
}

/* ---- actions on the LP of the current MIP node ----------------------------- */

/* The node LP of the running call; its fetch status. */
static int py_nodelp(const cb_struct *rec, VNTLPptr *nodelp) {
  *nodelp = NULL;
  const int st = VNTLgetcallbacknodelp(rec->env, rec->cbdata, rec->wherefrom, nodelp);
  return st ? st : (*nodelp ? 0 : 1217);
}

PyObject *py_fn_cb_getstat(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o;
  if (!PyArg_ParseTuple(args, "O:cb_getstat", &o)) return NULL;
  const cb_struct *rec = py_cbstruct_arg(o, "cb_getstat");
  if (!rec) return NULL;
  VNTLPptr node;
  const int st = py_nodelp(rec, &node);
  if (st) return Py_BuildValue("[ii]", st, 0);
  return Py_BuildValue("[ii]", 0, VNTLgetstat(rec->env, node));
}

PyObject *py_fn_cb_solninfo(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *o;
  if (!PyArg_ParseTuple(args, "O:cb_solninfo", &o)) return NULL;
  const cb_struct *rec = py_cbstruct_arg(o, "cb_solninfo");
  if (!rec) return NULL;
  VNTLPptr node;
  int st = py_nodelp(rec, &node), pfeas = 0, dfeas = 0;
  if (!st) st = VNTLsolninfo(rec->env, node, NULL, NULL, &pfeas, &dfeas);
  if (st) return Py_BuildValue("[iii]", st, 0, 0);
  return Py_BuildValue("[iii]", 0, pfeas, dfeas);
}

/* The node-LP optimizers: the record is read under the interpreter lock, the
   fetch and the solve run without it. */
enum { PY_NODE_PRIMAL, PY_NODE_DUAL, PY_NODE_BARRIER, PY_NODE_NETWORK };

static PyObject *py_cb_nodeopt(PyObject *args, const char *fmt, const char *fn, int which) {
  PyObject *o;
  if (!PyArg_ParseTuple(args, fmt, &o)) return NULL;
  const cb_struct *found = py_cbstruct_arg(o, fn);
  if (!found) return NULL;
  const cb_struct rec = *found;
  PyThreadState *ts = PyEval_SaveThread();
  VNTLPptr node;
  int st = py_nodelp(&rec, &node);
  if (!st) {
    VNTENVptr env = (VNTENVptr)rec.env;
    switch (which) {
      case PY_NODE_PRIMAL: st = VNTLprimopt(env, node); break;
      case PY_NODE_DUAL: st = VNTLdualopt(env, node); break;
      case PY_NODE_BARRIER: st = VNTLhybbaropt(env, node, 0); break;
      default: st = VNTLhybnetopt(env, node, 2); break;
    }
  }
  PyEval_RestoreThread(ts);
  return py_int_from_long(st);
}

PyObject *py_fn_cb_primopt(PyObject *self, PyObject *args) {
  (void)self;
  return py_cb_nodeopt(args, "O:cb_primopt", "cb_primopt", PY_NODE_PRIMAL);
}

PyObject *py_fn_cb_dualopt(PyObject *self, PyObject *args) {
  (void)self;
  return py_cb_nodeopt(args, "O:cb_dualopt", "cb_dualopt", PY_NODE_DUAL);
}

PyObject *py_fn_cb_hybbaropt(PyObject *self, PyObject *args) {
  (void)self;
  return py_cb_nodeopt(args, "O:cb_hybbaropt", "cb_hybbaropt", PY_NODE_BARRIER);
}

PyObject *py_fn_cb_hybnetopt(PyObject *self, PyObject *args) {
  (void)self;
  return py_cb_nodeopt(args, "O:cb_hybnetopt", "cb_hybnetopt", PY_NODE_NETWORK);
}

/* A block of max(items, n) values from the list o (argument label of fn):
   the float conversion of each item, then 0.0 up to n. NULL in *out for an
   empty list. 0, or -1 with an exception set (1001 in *status when the block
   cannot be taken). */
static int py_cb_start_block(PyObject *o, const char *fn, const char *label, long long n, double **out,
                             int *status) {
  *out = NULL;
  if (!PyList_Check(o)) {
    py_fail_conv(PY_ERR_TYPE, fn, label, "PyObject *");
    return -1;
  }
  const long long nx = PyList_GET_SIZE(o);
  if (nx < 1) return 0;
  const long long len = nx > n ? nx : n;
  double *b = (double *)malloc(sizeof(double) * (size_t)len);
  if (!b) {
    *status = 1001;
    return 0;
  }
  for (long long j = 0; j < len; ++j) {
    if (j >= nx) {
      b[j] = 0.0;
    } else if (py_in_double(PyList_GET_ITEM(o, j), &b[j])) {
      free(b);
      py_fail_conv(PY_ERR_TYPE, fn, label, "PyObject *");
      return -1;
    }
  }
  *out = b;
  return 0;
}

PyObject *py_fn_cb_copystart(PyObject *self, PyObject *args) {
  (void)self;
  static const char fn[] = "cb_copystart";
  PyObject *o[3];
  if (!PyArg_ParseTuple(args, "OOO:cb_copystart", &o[0], &o[1], &o[2])) return NULL;
  const cb_struct *rec = py_cbstruct_arg(o[0], fn);
  if (!rec) return NULL;
  if (!PyList_Check(o[1])) return py_fail_conv(PY_ERR_TYPE, fn, "2", "PyObject *");
  if (!PyList_Check(o[2])) return py_fail_conv(PY_ERR_TYPE, fn, "3", "PyObject *");
  VNTLPptr node;
  int st = py_nodelp(rec, &node);
  if (st) return py_int_from_long(st);
  const long long ncols = VNTLgetnumcols(rec->env, node), nrows = VNTLgetnumrows(rec->env, node);
  double *x = NULL, *pi = NULL;
  if (py_cb_start_block(o[1], fn, "2", ncols, &x, &st) < 0) return NULL;
  if (!st && py_cb_start_block(o[2], fn, "3", nrows, &pi, &st) < 0) {
    free(x);
    return NULL;
  }
  if (!st) st = VNTLcopystart((VNTENVptr)rec->env, node, NULL, NULL, x, NULL, NULL, pi);
  free(x);
  free(pi);
  return py_int_from_long(st);
}

PyObject *py_fn_cb_chgbds(PyObject *self, PyObject *args) {
  (void)self;
  static const char fn[] = "cb_chgbds";
  PyObject *o[4];
  if (!PyArg_ParseTuple(args, "OOOO:cb_chgbds", &o[0], &o[1], &o[2], &o[3])) return NULL;
  const cb_struct *rec = py_cbstruct_arg(o[0], fn);
  if (!rec) return NULL;
  if (!PyList_Check(o[1])) return py_fail_conv(PY_ERR_TYPE, fn, "2", "PyObject *");
  const Py_ssize_t n = PyList_GET_SIZE(o[1]);
  py_frame fr;
  py_frame_init(&fr);
  const char *lu = NULL;
  size_t nlu = 0;
  /* The letters and the bounds must cover every listed column: the entry
     reads n of each. */
  if (!py_is_text(o[2]) || py_in_cstring_n(&fr, o[2], py_types[PYT__p_char], &lu, &nlu) || nlu < (size_t)n) {
    py_frame_free(&fr);
    return py_fail_conv(py_is_text(o[2]) ? PY_ERR_INDEX : PY_ERR_TYPE, fn, "3", "char *");
  }
  if (!PyList_Check(o[3]) || PyList_GET_SIZE(o[3]) < n) {
    py_frame_free(&fr);
    return py_fail_conv(PyList_Check(o[3]) ? PY_ERR_INDEX : PY_ERR_TYPE, fn, "4", "PyObject *");
  }
  VNTLPptr node;
  int st = py_nodelp(rec, &node);
  if (st || n <= 0) {
    py_frame_free(&fr);
    return py_int_from_long(st);
  }
  int *ind = (int *)malloc(sizeof(int) * (size_t)n);
  double *bd = (double *)malloc(sizeof(double) * (size_t)n);
  int bad = 0;
  if (!ind || !bd) st = 1001;
  for (Py_ssize_t j = 0; !st && !bad && j < n; ++j) {
    if (py_in_int(PyList_GET_ITEM(o[1], j), &ind[j])) bad = 2;
    else if (py_in_double(PyList_GET_ITEM(o[3], j), &bd[j])) bad = 4;
  }
  if (!st && !bad) st = VNTLchgbds((VNTENVptr)rec->env, node, (int)n, ind, lu, bd);
  free(ind);
  free(bd);
  py_frame_free(&fr);
  if (bad) return py_fail_conv(PY_ERR_TYPE, fn, bad == 2 ? "2" : "4", "PyObject *");
  return py_int_from_long(st);
}

/* ======================================================================= */
/* The frame of the optimizer calls                                         */
/* ======================================================================= */

/* The objects the module holds for env's callback registrations (the
   environment objects, and the informational callback objects), as a new
   list; NULL when there are none. */
static PyObject *py_holders_of(void *env) {
  if (!py_holds || PyDict_Size(py_holds) == 0) return NULL;
  PyObject *out = PyList_New(0);
  PyObject *k, *v;
  Py_ssize_t pos = 0;
  while (out && PyDict_Next(py_holds, &pos, &k, &v)) {
    if (PyLong_AsVoidPtr(PyTuple_GET_ITEM(k, 1)) != env || !PyList_Check(v)) continue;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(v); ++i) {
      PyObject *o = PyList_GET_ITEM(v, i);
      PyObject *e = safe_GetAttr(o, "_env");
      if (PyList_Append(out, o) < 0 || (e && PyList_Append(out, e) < 0)) Py_CLEAR(out);
      Py_XDECREF(e);
      if (!out) break;
    }
  }
  PyErr_Clear();
  return out;
}

/* The pending exception of a callback run by env's optimizer call, taken: a
   new reference to (object, type, value, traceback), or NULL. */
static PyObject *py_pending_of_env(void *env) {
  if (!py_pending || PyDict_Size(py_pending) == 0) return NULL;
  PyObject *objs = py_holders_of(env), *found = NULL;
  for (Py_ssize_t i = 0; objs && i < PyList_GET_SIZE(objs); ++i) {
    PyObject *v = py_pending_take(PyList_GET_ITEM(objs, i));
    if (v && !found) found = v;
    else Py_XDECREF(v);
  }
  Py_XDECREF(objs);
  return found;
}

/* The SIGINT handler in place during optimizer calls of the main thread,
   when the interpreter's own handler was in place (counted: calls of
   several threads nest). The environments whose stop function Python code
   chose (setpyterminate, VNTEsetterminatefunc) keep it. */
static unsigned long py_main_thread;
static int py_solves_handling;
static struct sigaction py_sigint_before;

/* A record of new_cb_struct whose owner was dropped: no longer live. */
static void py_cbstruct_free(void *rec) {
  py_cbstruct_track((const cb_struct *)rec, 0);
  PyErr_Clear();
  free(rec);
}

void py_bridge_init(void) {
  py_main_thread = (unsigned long)PyThread_get_thread_ident();
  py_block_free_set(py_types[PYT__p_cb_struct], py_cbstruct_free);
}

static int VNTAPI py_interrupt_terminate(VNTCENVptr env) {
  (void)env;
  return py_load(&sigint_found) ? PY_STAT_ABORT_USER : 0;
}

void py_term_chosen_mark(void *env) {
  if (!py_term_chosen && !(py_term_chosen = PySet_New(NULL))) {
    PyErr_Clear();
    return;
  }
  PyObject *k = PyLong_FromVoidPtr(env);
  if (!k || PySet_Add(py_term_chosen, k) < 0) PyErr_Clear();
  Py_XDECREF(k);
}

static int py_term_is_chosen(void *env) {
  if (!py_term_chosen) return 0;
  PyObject *k = PyLong_FromVoidPtr(env);
  const int r = k ? PySet_Contains(py_term_chosen, k) == 1 : 0;
  Py_XDECREF(k);
  PyErr_Clear();
  return r;
}

int py_solve_begin(void *env, py_solve_state *s) {
  memset(s, 0, sizeof *s);
  /* Exceptions left from calls that did not raise them (trampolines called
     from Python) are not this call's. */
  PyObject *stale = py_pending_of_env(env);
  Py_XDECREF(stale);
  if (!env || (unsigned long)PyThread_get_thread_ident() != py_main_thread) return 0;
  if (py_solves_handling == 0) {
    struct sigaction cur;
    if (sigaction(SIGINT, NULL, &cur) != 0) return 0;
    /* A handler of the user's choice (ignore, default, the module's own)
       stays; the interpreter's is replaced for the call. */
    if (!(cur.sa_flags & SA_SIGINFO) &&
        (cur.sa_handler == SIG_IGN || cur.sa_handler == SIG_DFL || cur.sa_handler == py_sigint_handler))
      return 0;
    struct sigaction mine;
    memset(&mine, 0, sizeof mine);
    mine.sa_handler = py_sigint_handler;
    sigemptyset(&mine.sa_mask);
    if (sigaction(SIGINT, &mine, &py_sigint_before) != 0) return 0;
    py_store(&sigint_found, 0);
    py_store(&py_sigint_unreported, 0);
  }
  const int outermost = py_solves_handling == 0;
  ++py_solves_handling;
  s->handling = 1;
  s->terminator = py_load(&py_terminator);
  if (!py_term_is_chosen(env)) {
    VNTEsetterminatefunc((VNTENVptr)env, py_interrupt_terminate);
    /* Without a cell of the user's, the interrupt flag is the cell for the
       call: the cell reaches the workers of a parallel search, whose
       environments carry no terminate function. */
    if (outermost && !py_pin_named("VNTXsetterminate", env) && VNTLsetterminate((VNTENVptr)env, &sigint_found) == 0)
      s->cell = 1;
  }
  return 0;
}

int py_solve_end(void *env, py_solve_state *s) {
  int raised = 0;
  if (s->cell) VNTLsetterminate((VNTENVptr)env, NULL);
  if (s->handling && --py_solves_handling == 0) {
    sigaction(SIGINT, &py_sigint_before, NULL);
    const int hit = __atomic_exchange_n(&sigint_found, 0, __ATOMIC_SEQ_CST);
    if (hit) {
      if (!s->terminator) py_store(&py_terminator, 0);
      __atomic_store_n(&py_sigint_unreported, 0, __ATOMIC_SEQ_CST);
      /* The interpreter's handler runs now, as for a Ctrl-C of its own:
         KeyboardInterrupt (or the user's handler) from this call. */
      PyErr_SetInterrupt();
      if (PyErr_CheckSignals() < 0) raised = 1;
    }
  }
  PyObject *p = py_pending_of_env(env);
  if (p) {
    if (!raised) {
      PyObject *et = PyTuple_GET_ITEM(p, 1), *ev = PyTuple_GET_ITEM(p, 2), *tb = PyTuple_GET_ITEM(p, 3);
      Py_INCREF(et);
      if (ev == Py_None) ev = NULL;
      Py_XINCREF(ev);
      if (tb == Py_None) tb = NULL;
      Py_XINCREF(tb);
      PyErr_Restore(et, ev, tb);
      raised = 1;
    }
    Py_DECREF(p);
  }
  return raised ? -1 : 0;
}

/* A callback registration's object: the environment object (with a live
   callback lock), or for the informational callback the callback object
   itself (callable, with the environment object as "_env"). */
int py_in_cbholder(PyObject *o, int info, const char *fn, const char *label, void **out) {
  *out = NULL;
  if (o == Py_None) return PY_OK;
  int ok = 0;
  if (!py_find_ptr(o)) {
    if (info) {
      ok = PyCallable_Check(o) && PyObject_HasAttrString(o, "_env");
    } else {
      PyObject *a = safe_GetAttr(o, "_Environment__lock");
      ok = a && py_locks && py_is_integer(a) && PySet_Contains(py_locks, a) == 1;
      Py_XDECREF(a);
    }
  }
  PyErr_Clear();
  if (!ok) {
    PyErr_Format(PyExc_TypeError,
                 info ? "in method '%s', argument %s of type 'void *': expected the informational callback "
                        "object (a callable whose attribute _env is the environment object) or None, not %s"
                      : "in method '%s', argument %s of type 'void *': expected the environment object that "
                        "holds the callbacks (its attribute _Environment__lock a lock made by "
                        "init_callback_lock) or None, not %s",
                 fn, label, Py_TYPE(o)->tp_name);
    return PY_ERR_RAISED;
  }
  *out = o;
  return PY_OK;
}
