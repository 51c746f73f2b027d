/*
 * List and matrix conversion: C arrays built from Python lists and handed to
 * Python as address integers, the converted coefficient matrix (CHBmat), the
 * handle pair, and the 64-bit converter convert_to_vntsize.
 *
 * Every block handed out is entered in the module's table of live blocks
 * (address -> (kind, element count)). The free functions and the address
 * conversion of the wrappers accept only addresses of that table, so an
 * integer made up in Python is never freed or dereferenced, and a second free
 * of the same block is refused instead of corrupting the heap.
 */
#include "pyrt.h"
#include "py_types.h"

#include <stdlib.h>

static PyObject *py_blocks; /* dict: address int -> (kind, count) */

int py_blocks_init(void) {
  if (!py_blocks) py_blocks = PyDict_New();
  return py_blocks ? 0 : -1;
}

/* Enters a block; on failure frees it and returns -1 with an error set. */
static int py_block_enter(void *p, char kind, size_t count) {
  PyObject *key = PyLong_FromVoidPtr(p);
  PyObject *val = Py_BuildValue("(cn)", kind, (Py_ssize_t)count);
  int r = (key && val) ? PyDict_SetItem(py_blocks, key, val) : -1;
  Py_XDECREF(key);
  Py_XDECREF(val);
  if (r < 0) free(p);
  return r;
}

/* Looks an address up: 1 found (kind and count set), 0 not a live block. */
static int py_block_lookup(PyObject *addr, char *kind, size_t *count) {
  PyObject *val = PyDict_GetItem(py_blocks, addr); /* borrowed */
  if (!val) return 0;
  const char *k = NULL;
  Py_ssize_t klen = 0;
  PyObject *kobj = PyTuple_GET_ITEM(val, 0);
  PyObject *keep;
  if (py_text_bytes(kobj, &k, &klen, &keep) < 0 || klen != 1) return 0;
  *kind = k[0];
  Py_XDECREF(keep);
  *count = (size_t)PyNumber_AsSsize_t(PyTuple_GET_ITEM(val, 1), NULL);
  return 1;
}

static void py_block_leave(PyObject *addr) {
  void *p = PyLong_AsVoidPtr(addr);
  if (PyDict_DelItem(py_blocks, addr) < 0) PyErr_Clear();
  free(p);
}

int py_in_address(PyObject *o, int kind, void **out, size_t *count) {
  if (!py_is_integer(o)) return PY_ERR_TYPE;
  void *p = PyLong_AsVoidPtr(o);
  if (!p) {
    if (PyErr_Occurred()) {
      PyErr_Clear();
      return PY_ERR_TYPE;
    }
    *out = NULL;
    *count = 0;
    return PY_OK;
  }
  char k;
  size_t n;
  if (!py_block_lookup(o, &k, &n) || k != kind) return PY_ERR_TYPE;
  *out = p;
  *count = n;
  return PY_OK;
}

int py_in_matrix(PyObject *o, py_in_matrix_t *m) {
  /* Anything but a list of at least three items is refused before an item is
     read: the library would otherwise get addresses made up of other data. */
  if (!PyList_Check(o) || PyList_GET_SIZE(o) < 3) return PY_ERR_TYPE;
  int r = py_in_address(PyList_GET_ITEM(o, 0), 'i', &m->beg, &m->nbeg);
  if (!r) r = py_in_address(PyList_GET_ITEM(o, 1), 'i', &m->ind, &m->nind);
  if (!r) r = py_in_address(PyList_GET_ITEM(o, 2), 'd', &m->val, &m->nval);
  return r;
}

/* ---- convert_to_vntsize ------------------------------------------------- */

/* The "O&" converter: 1 with the value stored, 0 for -1 (the conversion's
   failure mark, so a true -1 also counts as failure). */
int convert_to_vntsize(PyObject *o, void *target) {
  long long v = PyLong_AsLongLong(o);
  if (v == -1) return 0;
  *(VNTSIZE *)target = (VNTSIZE)v;
  return 1;
}

PyObject *py_fn_convert_to_vntsize(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *value, *target;
  if (!PyArg_ParseTuple(args, "OO:convert_to_vntsize", &value, &target)) return NULL;
  /* The target must be the storage of a 64-bit integer (a vntlongPtr); any
     other pointer object would be written past its block. */
  void *p;
  if (py_in_handle(target, py_types[PYT__p_long_long], &p) != PY_OK) {
    py_raise_conv(PY_ERR_TYPE, "convert_to_vntsize", "2", "void *");
    return NULL;
  }
  VNTSIZE local = 0;
  int r = convert_to_vntsize(value, p ? p : (void *)&local);
  if (!r && PyErr_Occurred()) return NULL;
  return py_int_from_long(r);
}

/* ---- pack_env_lp_ptr ------------------------------------------------------ */

PyObject *py_fn_pack_env_lp_ptr(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *a0, *a1;
  void *env, *lp;
  if (!PyArg_ParseTuple(args, "OO:pack_env_lp_ptr", &a0, &a1)) return NULL;
  int r = py_in_handle(a0, py_types[PYT__p_vntenv], &env);
  if (r) {
    py_raise_conv(r, "pack_env_lp_ptr", "1", "VNTCENVptr");
    return NULL;
  }
  r = py_in_handle(a1, py_types[PYT__p_vntlp], &lp);
  if (r) {
    py_raise_conv(r, "pack_env_lp_ptr", "2", "VNTCLPptr");
    return NULL;
  }
  PyObject *l = Py_BuildValue("[NN]", PyLong_FromVoidPtr(env), PyLong_FromVoidPtr(lp));
  if (!l && !PyErr_Occurred()) PyErr_NoMemory();
  return l;
}

/* ---- int and double arrays ------------------------------------------------- */

PyObject *py_fn_int_list_to_C_array(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *seq;
  if (!PyArg_ParseTuple(args, "O:int_list_to_C_array", &seq)) return NULL;
  Py_ssize_t n = PySequence_Size(seq);
  if (n < 0) return NULL;
  if (n == 0) return py_int_from_long(0);
  int *a = (int *)calloc((size_t)n, sizeof(int));
  if (!a) return py_int_from_long(0);
  for (Py_ssize_t k = 0; k < n; ++k) {
    PyObject *it = PySequence_GetItem(seq, k);
    /* The interpreter's int conversion: a float is truncated. Text is no
       number (the long constructor would parse it). An item that does not
       convert raises here, before anything is handed out. */
    PyObject *iv = NULL;
    if (it && py_is_text(it))
      PyErr_SetString(PyExc_TypeError, "an integer is required");
    else if (it)
      iv = PyNumber_Long(it);
    Py_XDECREF(it);
    if (!iv) {
      free(a);
      return NULL;
    }
    a[k] = (int)(unsigned int)py_low_bits(iv); /* low 32 bits */
    Py_DECREF(iv);
  }
  if (py_block_enter(a, 'i', (size_t)n) < 0) return NULL;
  return PyLong_FromVoidPtr(a);
}

/* A number as a double: 0, or -1 for another type (no error left set). */
static int py_number_double(PyObject *o, double *out) {
  if (PyFloat_Check(o)) {
    *out = PyFloat_AsDouble(o);
    return 0;
  }
  if (!py_is_integer(o)) return -1;
  double d = py_integer_as_double(o);
  if (d == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return -1;
  }
  *out = d;
  return 0;
}

PyObject *py_fn_double_list_to_C_array(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *seq;
  if (!PyArg_ParseTuple(args, "O:double_list_to_C_array", &seq)) return NULL;
  Py_ssize_t n = PySequence_Size(seq);
  if (n < 0) return NULL;
  if (n == 0) return py_int_from_long(0);
  double *a = (double *)calloc((size_t)n, sizeof(double));
  if (!a) return py_int_from_long(0);
  for (Py_ssize_t k = 0; k < n; ++k) {
    PyObject *it = PySequence_GetItem(seq, k);
    if (!it) {
      free(a);
      return NULL;
    }
    int r = py_number_double(it, &a[k]);
    Py_DECREF(it);
    if (r < 0) {
      free(a);
      return py_text_from_cstr("error");
    }
  }
  if (py_block_enter(a, 'd', (size_t)n) < 0) return NULL;
  return PyLong_FromVoidPtr(a);
}

static PyObject *py_free_array(PyObject *args, const char *fmt, char kind, const char *what) {
  PyObject *addr;
  if (!PyArg_ParseTuple(args, fmt, &addr)) return NULL;
  if (!py_is_integer(addr)) {
    PyErr_Format(PyExc_TypeError, "not %s of this module", what);
    return NULL;
  }
  void *p = PyLong_AsVoidPtr(addr);
  if (!p) {
    if (PyErr_Occurred()) return NULL;
    Py_RETURN_NONE; /* 0: nothing to free */
  }
  char k;
  size_t n;
  if (!py_block_lookup(addr, &k, &n) || k != kind) {
    PyErr_Format(PyExc_ValueError, "not %s of this module", what);
    return NULL;
  }
  py_block_leave(addr);
  Py_RETURN_NONE;
}

PyObject *py_fn_free_int_C_array(PyObject *self, PyObject *args) {
  (void)self;
  return py_free_array(args, "O:free_int_C_array", 'i', "an int array");
}

PyObject *py_fn_free_double_C_array(PyObject *self, PyObject *args) {
  (void)self;
  return py_free_array(args, "O:free_double_C_array", 'd', "a double array");
}

/* ---- the coefficient matrix ------------------------------------------------ */

/* The index of a row (rowflag nonzero) or column of that name in the
   problem; the lookup's status (1210 for no such name, 1219 for a problem
   without names). The lookups run with the interpreter lock held. */
static int py_lookup_name(void *env, void *lp, int rowflag, const char *name, int *index) {
  VNTDIM k = -1;
  int st = rowflag ? VNTLgetrowindex((VNTCENVptr)env, (VNTCLPptr)lp, name, &k)
                   : VNTLgetcolindex((VNTCENVptr)env, (VNTCLPptr)lp, name, &k);
  if (st == 0) *index = (int)k;
  return st;
}

typedef struct {
  int *beg, *ind;
  double *val;
} py_chb;

static void py_chb_free(py_chb *m) {
  free(m->beg);
  free(m->ind);
  free(m->val);
  m->beg = m->ind = NULL;
  m->val = NULL;
}

/* Indices and values of vector k: new references in *ind and *val, *pair set
   when the vector is a SparsePair-like object. -1 with an exception set. */
static int py_vector_parts(PyObject *v, PyObject **ind, PyObject **val, int *pair) {
  *ind = *val = NULL;
  *pair = 0;
  if (PySequence_Check(v) && !PyObject_HasAttrString(v, "ind")) {
    Py_ssize_t len = PySequence_Size(v);
    if (len < 0) return -1;
    if (len < 2) {
      PyErr_SetString(PyExc_IndexError, "sequence elements of coefficient matrix must have length 2");
      return -1;
    }
    *ind = PySequence_GetItem(v, 0);
    *val = *ind ? PySequence_GetItem(v, 1) : NULL;
  } else if (PyObject_HasAttrString(v, "ind") && PyObject_HasAttrString(v, "val")) {
    *pair = 1;
    *ind = PyObject_GetAttrString(v, "ind");
    *val = *ind ? PyObject_GetAttrString(v, "val") : NULL;
  } else {
    PyErr_SetString(PyExc_TypeError,
                    "elements of coefficient matrix must be sequences or instances of vanto.SparsePair");
    return -1;
  }
  if (!*ind || !*val) goto fail;
  if (!PySequence_Check(*ind) || !PySequence_Check(*val)) {
    PyErr_SetString(PyExc_TypeError,
                    "elements of coefficient matrix must be sequences or instances of vanto.SparsePair");
    goto fail;
  }
  return 0;
fail:
  Py_CLEAR(*ind);
  Py_CLEAR(*val);
  return -1;
}

/* Result of a failed element: [element] or [status, name]. */
static PyObject *py_chb_reject(py_chb *m, PyObject *a, PyObject *b) {
  py_chb_free(m);
  PyObject *r = b ? PyList_New(2) : PyList_New(1);
  if (!r) {
    PyErr_Clear();
    Py_XDECREF(a);
    Py_XDECREF(b);
    Py_RETURN_NONE;
  }
  PyList_SET_ITEM(r, 0, a);
  if (b) PyList_SET_ITEM(r, 1, b);
  return r;
}

PyObject *py_fn_Pylolmat_to_CHBmat(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *matrix, *handles, *rowflag_o, *encoding;
  if (!PyArg_ParseTuple(args, "OOOO:Pylolmat_to_CHBmat", &matrix, &handles, &rowflag_o, &encoding))
    return NULL;
  int rowflag;
  if (py_in_int(rowflag_o, &rowflag) != PY_OK) {
    py_raise_conv(PY_ERR_TYPE, "Pylolmat_to_CHBmat", "3", "int");
    return NULL;
  }
  if (!py_is_text(encoding)) Py_RETURN_NONE;
  const char *enc;
  Py_ssize_t enclen;
  PyObject *enckeep;
  if (py_text_bytes(encoding, &enc, &enclen, &enckeep) < 0) Py_RETURN_NONE;
  void *env = NULL, *lp = NULL;
  if (PySequence_Check(handles) && PySequence_Size(handles) >= 2) {
    PyObject *e = PySequence_GetItem(handles, 0), *l = PySequence_GetItem(handles, 1);
    if (e && py_is_integer(e)) env = PyLong_AsVoidPtr(e);
    if (l && py_is_integer(l)) lp = PyLong_AsVoidPtr(l);
    Py_XDECREF(e);
    Py_XDECREF(l);
    PyErr_Clear();
  } else {
    PyErr_Clear();
  }

  PyObject *result = NULL;
  py_chb m = {NULL, NULL, NULL};
  if (!PySequence_Check(matrix)) {
    PyErr_SetString(PyExc_TypeError, "coefficient matrix must be a sequence");
    goto done;
  }
  Py_ssize_t n = PySequence_Size(matrix);
  if (n < 0) goto done;
  m.beg = (int *)calloc(n ? (size_t)n : 1, sizeof(int));
  if (!m.beg) {
    result = Py_None;
    Py_INCREF(result);
    goto done;
  }
  /* First pass: count the coefficients. */
  Py_ssize_t nnz = 0;
  for (Py_ssize_t k = 0; k < n; ++k) {
    m.beg[k] = (int)nnz;
    PyObject *v = PySequence_GetItem(matrix, k), *ind, *val;
    int pair;
    int r = v ? py_vector_parts(v, &ind, &val, &pair) : -1;
    Py_XDECREF(v);
    if (r < 0) goto fail;
    Py_ssize_t len = PySequence_Size(ind);
    Py_DECREF(ind);
    Py_DECREF(val);
    if (len < 0) goto fail;
    nnz += len;
  }
  m.ind = (int *)calloc(nnz ? (size_t)nnz : 1, sizeof(int));
  m.val = (double *)calloc(nnz ? (size_t)nnz : 1, sizeof(double));
  if (!m.ind || !m.val) {
    py_chb_free(&m);
    result = Py_None;
    Py_INCREF(result);
    goto done;
  }
  /* Second pass: fill. A vector may have changed since the first pass; the
     positions are bounded by the blocks all the same. */
  Py_ssize_t pos = 0;
  for (Py_ssize_t k = 0; k < n; ++k) {
    PyObject *v = PySequence_GetItem(matrix, k), *ind, *val;
    int pair;
    int r = v ? py_vector_parts(v, &ind, &val, &pair) : -1;
    Py_XDECREF(v);
    if (r < 0) goto fail;
    Py_ssize_t ni = PySequence_Size(ind), nv = PySequence_Size(val);
    if (ni < 0 || nv < 0 || pos + ni > nnz || pos != m.beg[k]) {
      if (!PyErr_Occurred())
        PyErr_SetString(PyExc_RuntimeError, "coefficient matrix changed during conversion");
      Py_DECREF(ind);
      Py_DECREF(val);
      goto fail;
    }
    for (Py_ssize_t i = 0; i < ni; ++i) {
      PyObject *e = PySequence_GetItem(ind, i);
      if (!e) {
        Py_DECREF(ind);
        Py_DECREF(val);
        goto fail;
      }
      if (py_is_integer(e)) {
        m.ind[pos + i] = (int)(unsigned int)py_low_bits(e); /* low 32 bits */
        Py_DECREF(e);
      } else if (py_is_text(e)) {
        const char *s;
        Py_ssize_t sl;
        PyObject *keep;
        int status = 1;
        if (py_text_bytes(e, &s, &sl, &keep) == 0) {
          PyObject *u = PyUnicode_Decode(s, sl, enc, "strict");
          PyObject *utf8 = u ? PyUnicode_AsUTF8String(u) : NULL;
          if (utf8) status = py_lookup_name(env, lp, rowflag, PyBytes_AS_STRING(utf8), &m.ind[pos + i]);
          PyErr_Clear();
          Py_XDECREF(utf8);
          Py_XDECREF(u);
          Py_XDECREF(keep);
        }
        if (status) {
          Py_DECREF(ind);
          Py_DECREF(val);
          result = py_chb_reject(&m, py_int_from_long(status), e);
          goto done;
        }
        Py_DECREF(e);
      } else {
        Py_DECREF(ind);
        Py_DECREF(val);
        result = py_chb_reject(&m, e, NULL);
        goto done;
      }
    }
    if (nv < ni) {
      PyErr_SetString(PyExc_IndexError,
                      pair ? "ind and val members of instances of vanto.SparsePair must have equal length"
                           : "sequence elements of coefficient matrix must be contain sequences of equal length");
      Py_DECREF(ind);
      Py_DECREF(val);
      goto fail;
    }
    for (Py_ssize_t i = 0; i < ni; ++i) {
      PyObject *e = PySequence_GetItem(val, i);
      if (!e) {
        Py_DECREF(ind);
        Py_DECREF(val);
        goto fail;
      }
      if (py_number_double(e, &m.val[pos + i]) < 0) {
        Py_DECREF(ind);
        Py_DECREF(val);
        result = py_chb_reject(&m, e, NULL);
        goto done;
      }
      Py_DECREF(e);
    }
    pos += ni;
    Py_DECREF(ind);
    Py_DECREF(val);
  }
  if (py_block_enter(m.beg, 'i', (size_t)n) < 0) {
    m.beg = NULL;
    goto fail;
  }
  if (py_block_enter(m.ind, 'i', (size_t)nnz) < 0) {
    m.ind = NULL;
    free(m.val);
    m.val = NULL;
    goto unregister_beg;
  }
  if (py_block_enter(m.val, 'd', (size_t)nnz) < 0) {
    m.val = NULL;
    goto unregister_ind;
  }
  result = Py_BuildValue("[NNNn]", PyLong_FromVoidPtr(m.beg), PyLong_FromVoidPtr(m.ind),
                         PyLong_FromVoidPtr(m.val), nnz);
  if (result) goto done;
  PyErr_Clear();
  {
    PyObject *a = PyLong_FromVoidPtr(m.val);
    if (a) py_block_leave(a);
    Py_XDECREF(a);
  }
unregister_ind : {
  PyObject *a = PyLong_FromVoidPtr(m.ind);
  if (a) py_block_leave(a);
  Py_XDECREF(a);
}
unregister_beg : {
  PyObject *a = PyLong_FromVoidPtr(m.beg);
  if (a) py_block_leave(a);
  Py_XDECREF(a);
}
  PyErr_Clear();
  m.beg = m.ind = NULL;
  m.val = NULL;
  py_chb_free(&m);
  result = Py_None;
  Py_INCREF(result);
  goto done;
fail:
  py_chb_free(&m);
done:
  Py_XDECREF(enckeep);
  return result;
}

PyObject *py_fn_free_CHBmat(PyObject *self, PyObject *args) {
  (void)self;
  PyObject *mat;
  if (!PyArg_ParseTuple(args, "O:free_CHBmat", &mat)) return NULL;
  static const char kinds[3] = {'i', 'i', 'd'};
  PyObject *items[3] = {NULL, NULL, NULL};
  int ok = PySequence_Check(mat) && PySequence_Size(mat) >= 3;
  /* Every address is checked before any block is freed. */
  for (int i = 0; ok && i < 3; ++i) {
    char k;
    size_t n;
    items[i] = PySequence_GetItem(mat, i);
    ok = items[i] && py_is_integer(items[i]) && py_block_lookup(items[i], &k, &n) && k == kinds[i];
  }
  if (ok && (PyObject_RichCompareBool(items[0], items[1], Py_EQ) == 1 ||
             PyObject_RichCompareBool(items[0], items[2], Py_EQ) == 1 ||
             PyObject_RichCompareBool(items[1], items[2], Py_EQ) == 1))
    ok = 0;
  if (ok)
    for (int i = 0; i < 3; ++i) py_block_leave(items[i]);
  for (int i = 0; i < 3; ++i) Py_XDECREF(items[i]);
  PyErr_Clear();
  if (!ok) {
    PyErr_SetString(PyExc_ValueError, "not a coefficient matrix of this module");
    return NULL;
  }
  Py_RETURN_NONE;
}
