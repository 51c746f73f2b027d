/*
 * Runtime of the Python module: pointer objects, the type table and its
 * sharing between modules, the "cvar" link object, the argument and output
 * conversions of the wrapper frame and the generic code behind the pointer
 * and array classes. The generated wrapper source (autosrc/) is built on it.
 */
#ifndef VANTO_PY_PYRT_H
#define VANTO_PY_PYRT_H

#include "pycompat.h"

#include <stddef.h>
#include <string.h>

#include "vanto/vanto.h"

#ifndef PY_MODULE_NAME
#error "PY_MODULE_NAME must name the module (set by the build)"
#endif
#define PY_STR2(x) #x
#define PY_STR(x) PY_STR2(x)
#define PY_MODULE_NAME_STR PY_STR(PY_MODULE_NAME)

/* ---- type records -------------------------------------------------------- */

typedef struct py_type_info py_type_info;

/* One entry of a type's list of accepted types; the address converts unchanged. */
typedef struct py_cast_info {
  py_type_info *type;
  struct py_cast_info *next;
  struct py_cast_info *prev;
} py_cast_info;

struct py_type_info {
  const char *name;   /* "_p_int" */
  const char *str;    /* C spellings joined by "|"; the last one is shown */
  py_cast_info *cast; /* accepted types, most recently added first */
  void *clientdata;   /* py_class_data of a registered class, or NULL */
  int owndata;
};

/* One per module that shares types; the records form a ring. The layout is
   part of the sharing protocol and must not change. */
typedef struct py_module_info {
  py_type_info **types;
  size_t size;
  struct py_module_info *next;
  py_type_info **type_initial;
  py_cast_info **cast_initial;
  void *clientdata;
} py_module_info;

/* What a registered helper class leaves on its type record. */
typedef struct py_class_data {
  PyObject *klass;
  PyObject *newraw;  /* cls.__new__, or NULL */
  PyObject *newargs; /* (cls,), or cls itself */
  PyObject *destroy; /* cls.__swig_destroy__, or NULL */
} py_class_data;

/* Generated: the type table, its initial records and the module record. */
extern py_type_info *py_types[];
extern py_module_info py_module_record;

void py_types_setup(void);

/* ---- blocks behind pointer and array objects ----------------------------- */

/* A C block made by a class's new function. Every pointer object that shows
   the block holds a reference, so a view never reads a freed block: after
   delete the record says so and conversions refuse the view. */
typedef struct py_block {
  Py_ssize_t refs;
  int freed;
  int pins;     /* registrations in the library that point into the block */
  size_t count; /* elements */
  void *data;
} py_block;

/* ---- pointer objects ----------------------------------------------------- */

typedef struct py_ptr_object {
  PyObject_HEAD void *ptr;
  py_type_info *ty;
  int own;
  PyObject *next;
  py_block *blk;
} py_ptr_object;

int py_ptr_type_ready(void);
int py_ptr_check(PyObject *o);
/* A new pointer object; takes a reference to blk when given. */
PyObject *py_ptr_new(void *ptr, py_type_info *ty, int own, py_block *blk);
/* The pointer object that o is or holds in "this" (borrowed), or NULL. */
py_ptr_object *py_find_ptr(PyObject *o);
/* An instance of the class registered for the object's type (the object is
   stored in its "this"), or the object itself. Steals the reference. */
PyObject *py_wrap_registered(PyObject *ptrobj);

/* ---- conversion result codes and messages -------------------------------- */

#define PY_OK 0
#define PY_ERR_GENERIC (-1)
#define PY_ERR_INDEX (-4)
#define PY_ERR_TYPE (-5)
#define PY_ERR_OVERFLOW (-7)
#define PY_ERR_VALUE (-9)
#define PY_ERR_MEMORY (-12)
#define PY_ERR_RAISED (-100) /* the conversion raised its own exception */

/* Raises the exception of a result code with the standard message
   "in method 'FN', argument LABEL of type 'CTYPE'". */
void py_raise_conv(int code, const char *fn, const char *label, const char *ctype);

/* ---- per-call temporaries ------------------------------------------------ */

#define PY_FRAME_MAX 32
#define PY_FRAME_VIEWS 4
typedef struct py_frame {
  void *mem[PY_FRAME_MAX]; /* C blocks: a few per conversion */
  int nmem;
  PyObject *keep; /* list of the encoded texts the call points into, or NULL */
  /* Writable buffers the library writes into: held as exports, so that the
     owning object cannot be resized or freed while the call runs. */
  Py_buffer view[PY_FRAME_VIEWS];
  int nview;
} py_frame;

static inline void py_frame_init(py_frame *f) {
  f->nmem = 0;
  f->keep = NULL;
  f->nview = 0;
}
void py_frame_free(py_frame *f);
void *py_frame_calloc(py_frame *f, size_t n, size_t size);

/* ---- argument conversions (0, or a result code) -------------------------- */

int py_in_handle(PyObject *o, py_type_info *want, void **out);
/* The same, also giving the element count of the block behind the pointer
   (SIZE_MAX when the module did not make the block, as for handles). */
int py_in_handle_n(PyObject *o, py_type_info *want, void **out, size_t *count);
/* A slot argument: a pointer object of one of the given types (NULL ends the
   list), or None. Refuses every other pointer object, so that the library
   never writes a handle into a block of another size. */
int py_in_slot(PyObject *o, py_type_info *const *accept, void **out);
int py_in_any_pointer(PyObject *o, void **out);
int py_in_int(PyObject *o, int *out);
int py_in_long(PyObject *o, long long *out);
int py_in_size(PyObject *o, size_t *out);
int py_in_double(PyObject *o, double *out);
int py_in_cstring(py_frame *f, PyObject *o, py_type_info *char_ty, const char **out);
/* The same, also giving the length of a text (SIZE_MAX for a pointer object,
   whose length the module does not know). */
int py_in_cstring_n(py_frame *f, PyObject *o, py_type_info *char_ty, const char **out, size_t *len);
int py_in_object(PyObject *o, void **out);
/* Conversions with their own messages: they raise and return PY_ERR_RAISED. */
int py_in_string(py_frame *f, PyObject *o, const char **out);
/* One character: the first byte of a text (the empty text gives 0). */
int py_in_char(py_frame *f, PyObject *o, int *out);
int py_in_string_list(py_frame *f, PyObject *o, char ***out);
/* A list of integers as m bytes, byte k the low 8 bits of item k. A list
   shorter than m gives PY_ERR_INDEX (nothing past its end is read); the other
   failures raise their own TypeError ("not a list", "list must contain
   integers", "unable to allocate memory"). */
int py_in_byte_list(py_frame *f, PyObject *o, int m, char **out);
/* Characters the library writes: a writable buffer of one-byte items (a
   bytearray), or None for a null pointer. Immutable text (str, bytes) and
   every other object give PY_ERR_TYPE, so no interpreter string is ever
   written into. *len receives the buffer's length in bytes. */
int py_in_chars_out(py_frame *f, PyObject *o, char **out, size_t *len);
/* An address handed out by the list conversions, checked against the module's
   table of live blocks: kind 'i' (int block) or 'd' (double block). */
int py_in_address(PyObject *o, int kind, void **out, size_t *count);
/* The coefficient matrix of the row and column additions: the list that
   Pylolmat_to_CHBmat returns, [begin, index, value, nonzero count]. Items 0 to
   2 are converted as addresses of an int, an int and a double block; item 3
   is not read. */
typedef struct py_in_matrix_t {
  void *beg, *ind, *val;
  size_t nbeg, nind, nval;
} py_in_matrix_t;
int py_in_matrix(PyObject *o, py_in_matrix_t *m);

/* ---- blocks the library keeps -------------------------------------------- */

/* The library keeps some addresses after the call (the terminate cell). The
   module then holds the argument's block under (slot, owner): delete_C marks
   such a block freed for Python but leaves its memory until the registration
   is replaced or its owner (the environment) is closed. */
int py_pin_set(const char *slot, void *owner, PyObject *o);
void py_pin_drop_owner(void *owner);
/* 1 when the last registration of (slot, owner) was made with an object. */
int py_pin_named(const char *slot, void *owner);

/* ---- lengths the problem gives ------------------------------------------- */

/* What py_problem_size measures: the problem's columns or rows, or the number
   of dual or primal steepest-edge norms stored with its basis. */
enum { PY_SIZE_COLS, PY_SIZE_ROWS, PY_SIZE_DNORMS, PY_SIZE_PNORMS, PY_SIZE_COLS1, PY_SIZE_ROWS1, PY_SIZE_NONE };
/* Measures one length of the problem, with the interpreter lock released.
   Returns 0, or the library's status when the handles are not usable (or no
   norms are stored); the library reports that status on its error channel.
   PY_SIZE_COLS1 and PY_SIZE_ROWS1 (one more than the columns or rows: the
   histograms) measure 0 for handles that are not usable and return 0, so
   that the entry gives its own answer, which writes nothing then;
   PY_SIZE_NONE measures nothing (0). */
int py_problem_size(void *env, void *lp, int what, long long *n);

/* ---- output conversions -------------------------------------------------- */

int py_out_fixed_string_prep(py_frame *f, PyObject *list, size_t size, char **buf);
int py_out_fixed_string_fill(PyObject *list, const char *buf, size_t size);

/* [bufspace] or []: (buffer, bufspace, surplus cell). */
typedef struct py_out_string_t {
  VNTSIZE space;
  char *buf;
  VNTSIZE *surplus;
} py_out_string_t;
int py_out_string_prep(py_frame *f, PyObject *list, py_out_string_t *s);
int py_out_string_fill(PyObject *list, const py_out_string_t *s, int status);

/* [begin, end]: (buffer, begin, end); one character per index. */
typedef struct py_out_char_range_t {
  int begin, end;
  char *buf;
} py_out_char_range_t;
int py_out_char_range_prep(py_frame *f, PyObject *list, py_out_char_range_t *s);
int py_out_char_range_fill(PyObject *list, const py_out_char_range_t *s, int status);

/* [storespace, begin, end]: (names, store, storespace, surplus, begin, end). */
typedef struct py_out_string_list_t {
  VNTSIZE space;
  int begin, end;
  char **names;
  char *store;
  VNTSIZE *surplus;
} py_out_string_list_t;
int py_out_string_list_prep(py_frame *f, PyObject *list, py_out_string_list_t *s);
int py_out_string_list_fill(PyObject *list, const py_out_string_list_t *s, int status);

/* [matspace, begin, end]: (count, beg, ind, val, matspace, surplus, begin, end). */
typedef struct py_out_sparse_t {
  int space, begin, end;
  int *nzcnt, *beg, *ind, *surplus;
  double *val;
} py_out_sparse_t;
int py_out_sparse_prep(py_frame *f, PyObject *list, py_out_sparse_t *s);
int py_out_sparse_fill(PyObject *list, const py_out_sparse_t *s, int status);

/* [linspace, quadspace]: (linind, linval, linspace, linsurplus, quadrow,
   quadcol, quadval, quadspace, quadsurplus), the two parts of one quadratic
   constraint. The blocks are zero-filled; a negative space sizes no block
   and makes no list entries, but reaches the library as given. */
typedef struct py_out_qconstr_t {
  int linspace, quadspace;
  int *linind, *linsurplus, *quadrow, *quadcol, *quadsurplus;
  double *linval, *quadval;
} py_out_qconstr_t;
int py_out_qconstr_prep(py_frame *f, PyObject *list, py_out_qconstr_t *s);
int py_out_qconstr_fill(PyObject *list, const py_out_qconstr_t *s, int status);

/* ---- results -------------------------------------------------------------- */

PyObject *py_ret_text(const char *s);
PyObject *py_ret_handle(void *h, py_type_info *ty);

/* ---- classes: one generic implementation, described per class ------------- */

enum { PY_ELEM_INT, PY_ELEM_LONG, PY_ELEM_DOUBLE, PY_ELEM_HANDLE };

typedef struct py_class_desc {
  const char *name;         /* "intPtr" */
  int elem;                 /* PY_ELEM_* */
  int is_array;             /* array class (new takes a count) */
  size_t elsize;            /* bytes per element */
  int self_ty;              /* index of "_p_intPtr" in py_types */
  int cast_ty;              /* result type of cast */
  int elem_ty;              /* handle classes: type of the held handle */
  const char *self_ctype;   /* "intPtr *" */
  const char *elem_ctype;   /* "int" */
  const char *fp_label;     /* label of the frompointer argument */
  const char *fp_ctype;     /* type text of the frompointer argument */
  const int *fp_accept;     /* types frompointer accepts, ended by -1 */
} py_class_desc;

PyObject *py_cls_new(const py_class_desc *d, PyObject *args);
PyObject *py_cls_delete(const py_class_desc *d, PyObject *args);
PyObject *py_cls_assign(const py_class_desc *d, PyObject *args);
PyObject *py_cls_value(const py_class_desc *d, PyObject *args);
PyObject *py_cls_getitem(const py_class_desc *d, PyObject *args);
PyObject *py_cls_setitem(const py_class_desc *d, PyObject *args);
PyObject *py_cls_cast(const py_class_desc *d, PyObject *args);
PyObject *py_cls_frompointer(const py_class_desc *d, PyObject *args);
PyObject *py_cls_register(const py_class_desc *d, PyObject *args);

/* ---- "cvar" ----------------------------------------------------------------- */

PyObject *py_cvar_get(void); /* borrowed; made on first use */

/* ---- module parts ----------------------------------------------------------- */

extern PyMethodDef py_methods[];               /* generated */
int py_add_constants(PyObject *dict);          /* generated */
extern const char py_module_doc[];             /* generated */
/* How the blocks of type ty are freed when their owner is dropped without a
   registered class (free() unless set). */
typedef void (*py_block_free_fn)(void *data);
void py_block_free_set(const py_type_info *ty, py_block_free_fn fn);
int py_blocks_init(void);                      /* list-conversion block table */

/* Hand-written functions of the method table. */
PyObject *SWIG_PyInstanceMethod_New(PyObject *self, PyObject *arg);
PyObject *py_fn_convert_to_vntsize(PyObject *self, PyObject *args);
PyObject *py_fn_pack_env_lp_ptr(PyObject *self, PyObject *args);
PyObject *py_fn_Pylolmat_to_CHBmat(PyObject *self, PyObject *args);
PyObject *py_fn_free_CHBmat(PyObject *self, PyObject *args);
PyObject *py_fn_int_list_to_C_array(PyObject *self, PyObject *args);
PyObject *py_fn_double_list_to_C_array(PyObject *self, PyObject *args);
PyObject *py_fn_free_int_C_array(PyObject *self, PyObject *args);
PyObject *py_fn_free_double_C_array(PyObject *self, PyObject *args);

int convert_to_vntsize(PyObject *o, void *target);

#endif /* VANTO_PY_PYRT_H */
