/*
 * Thin layer over the differences between the Python 2.7 and Python 3 C APIs.
 * Everything else in the module is written once against these helpers, so the
 * same sources build for both interpreters.
 *
 * Text rule: on Python 3 a str argument is encoded as latin-1 (one byte per
 * code point, byte-transparent, the library's default API encoding) and bytes
 * pass as they are; text results are decoded the same way. On Python 2 a str
 * is already bytes and a unicode object is refused.
 */
#ifndef VANTO_PY_PYCOMPAT_H
#define VANTO_PY_PYCOMPAT_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#if PY_MAJOR_VERSION >= 3
#define PY_IS3 1
#else
#define PY_IS3 0
typedef long Py_hash_t;
#endif

/* ---- integers ----------------------------------------------------------- */

/* True for every Python integer (int or long, subclasses and bool too). */
static inline int py_is_integer(PyObject *o) {
#if PY_IS3
  return PyLong_Check(o);
#else
  return PyInt_Check(o) || PyLong_Check(o);
#endif
}

/* True for the interpreter's small int type (Python 2 int). On Python 3 every
   integer counts as one, which gives a negative size_t the OverflowError of
   the Python 2 int case. */
static inline int py_is_small_int(PyObject *o) {
#if PY_IS3
  return PyLong_Check(o);
#else
  return PyInt_Check(o);
#endif
}

/* The low 64 bits of an integer (two's complement), whatever its size. */
static inline unsigned long long py_low_bits(PyObject *o) {
#if !PY_IS3
  if (PyInt_Check(o)) return (unsigned long long)PyInt_AS_LONG(o);
#endif
  return PyLong_AsUnsignedLongLongMask(o);
}

/* An integer as a double; -1.0 with an error set when it is too large. */
static inline double py_integer_as_double(PyObject *o) {
#if !PY_IS3
  if (PyInt_Check(o)) return (double)PyInt_AS_LONG(o);
#endif
  return PyLong_AsDouble(o);
}

static inline PyObject *py_int_from_long(long v) {
#if PY_IS3
  return PyLong_FromLong(v);
#else
  return PyInt_FromLong(v);
#endif
}

/* ---- text --------------------------------------------------------------- */

/* True for the objects that pass as text arguments: str (and bytes on 3). */
static inline int py_is_text(PyObject *o) {
#if PY_IS3
  return PyUnicode_Check(o) || PyBytes_Check(o);
#else
  return PyString_Check(o);
#endif
}

/*
 * The bytes of a text argument. On success returns 0 and sets *s and *n; *keep
 * receives a new reference that must stay alive while *s is used (NULL when
 * the bytes are the object's own). Returns -1 when o is no text or cannot be
 * encoded; no Python error is left set.
 */
static inline int py_text_bytes(PyObject *o, const char **s, Py_ssize_t *n, PyObject **keep) {
  *keep = NULL;
#if PY_IS3
  if (PyBytes_Check(o)) {
    *s = PyBytes_AS_STRING(o);
    *n = PyBytes_GET_SIZE(o);
    return 0;
  }
  if (PyUnicode_Check(o)) {
    PyObject *b = PyUnicode_AsLatin1String(o);
    if (!b) {
      PyErr_Clear();
      return -1;
    }
    *keep = b;
    *s = PyBytes_AS_STRING(b);
    *n = PyBytes_GET_SIZE(b);
    return 0;
  }
  return -1;
#else
  if (!PyString_Check(o)) return -1;
  *s = PyString_AS_STRING(o);
  *n = PyString_GET_SIZE(o);
  return 0;
#endif
}

/* A text result from n bytes. */
static inline PyObject *py_text_from_bytes(const char *s, Py_ssize_t n) {
#if PY_IS3
  return PyUnicode_DecodeLatin1(s, n, NULL);
#else
  return PyString_FromStringAndSize(s, n);
#endif
}

static inline PyObject *py_text_from_cstr(const char *s) {
  return py_text_from_bytes(s, (Py_ssize_t)strlen(s));
}

/* ---- modules ------------------------------------------------------------ */

#if PY_IS3
#define PY_MODINIT_NAME2(n) PyInit_##n
#define PY_MODINIT_RETURN(m) return (m)
#define PY_MODINIT_TYPE PyObject *
#else
#define PY_MODINIT_NAME2(n) init##n
#define PY_MODINIT_RETURN(m) \
  do {                       \
    (void)(m);               \
    return;                  \
  } while (0)
#define PY_MODINIT_TYPE void
#endif
#define PY_MODINIT_NAME(n) PY_MODINIT_NAME2(n)

#endif /* VANTO_PY_PYCOMPAT_H */
