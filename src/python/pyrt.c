/*
 * Runtime of the Python module (see pyrt.h).
 */
#include "pyrt.h"
#include "pybridge.h"

#include <stdio.h>
#include <stdlib.h>

/* ======================================================================= */
/* Type table set-up and sharing                                            */
/* ======================================================================= */

#define PY_RUNTIME_MODULE "swig_runtime_data4"
#define PY_RUNTIME_ATTR "type_pointer"
#define PY_RUNTIME_CAPSULE PY_RUNTIME_MODULE "." PY_RUNTIME_ATTR

/* Binary search of one module's sorted type names (byte order). */
static py_type_info *py_module_find(py_module_info *m, const char *name) {
  /* The search range is half-open, from lo up to but not including hi. With five names and the
     wanted one at index 1, mid is first 2, the name sorts below it, hi becomes 2, and the next mid
     of 1 matches. An empty table skips the loop and gives NULL. */
  size_t lo = 0, hi = m->size;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = strcmp(name, m->type_initial[mid]->name);
    /* types[] holds the records chosen by py_types_setup, which may belong to another module. An
       entry that is still NULL falls back on the module's own initial record at the same index, so
       both tables must keep the same order. */
    if (c == 0) return m->types[mid] ? m->types[mid] : m->type_initial[mid];
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return NULL;
}

/* Looks a name up in the other modules of the ring, starting after ours. */
static py_type_info *py_ring_find(const char *name) {
  /* The walk ends when it comes back to our own record, so a ring that holds just our module gives
     NULL at once. The next pointer must already be set, which py_types_setup does first. */
  for (py_module_info *m = py_module_record.next; m != &py_module_record; m = m->next) {
    py_type_info *t = py_module_find(m, name);
    if (t) return t;
  }
  return NULL;
}

/* Links c in as the new head of t's cast list. Both links of c are overwritten, so a node that
   already sits in a list has to be unlinked before it is passed here. */
static void py_cast_push_front(py_type_info *t, py_cast_info *c) {
  c->prev = NULL;
  c->next = t->cast;
  if (t->cast) t->cast->prev = c;
  t->cast = c;
}

/* Compares names instead of addresses, because two modules can each have their own record for the
   same type. */
static py_cast_info *py_cast_find(py_type_info *t, const char *name) {
  for (py_cast_info *c = t->cast; c; c = c->next)
    if (strcmp(c->type->name, name) == 0) return c;
  return NULL;
}

/* The capsule's destructor: releases the classes held by our own types. */
static void py_capsule_destroy(PyObject *capsule) {
  py_module_info *m = (py_module_info *)PyCapsule_GetPointer(capsule, PY_RUNTIME_CAPSULE);
  if (!m) {
    PyErr_Clear();
    return;
  }
  for (size_t i = 0; i < m->size; ++i) {
    py_type_info *t = m->types[i];
    /* Only records marked with owndata are released here. A type that received its clientdata
       through a cast list in py_cls_register has no such mark, so a class record shared by several
       types is freed once. */
    if (t && t->owndata && t->clientdata) {
      py_class_data *cd = (py_class_data *)t->clientdata;
      Py_XDECREF(cd->klass);
      Py_XDECREF(cd->newraw);
      Py_XDECREF(cd->newargs);
      Py_XDECREF(cd->destroy);
      free(cd);
      t->clientdata = NULL;
      t->owndata = 0;
    }
  }
}

/* Publishes our module record as the head of the ring. */
static void py_ring_publish(void) {
  PyObject *capsule = PyCapsule_New(&py_module_record, PY_RUNTIME_CAPSULE, py_capsule_destroy);
  if (!capsule) {
    PyErr_Clear();
    return;
  }
  /* AddModule creates an empty module under this name when there is none yet. That gives modules
     loaded later a fixed place to find the capsule through PyCapsule_Import. */
  PyObject *mod = PyImport_AddModule(PY_RUNTIME_MODULE); /* borrowed */
  if (!mod) {
    PyErr_Clear();
    Py_DECREF(capsule);
    return;
  }
  /* PyModule_AddObject takes over the capsule reference only when it succeeds, so the failure
     branch has to drop it. */
  if (PyModule_AddObject(mod, PY_RUNTIME_ATTR, capsule) < 0) {
    PyErr_Clear();
    Py_DECREF(capsule);
  }
}

/* Joins the ring of module records, then settles for each of our types which record to use: the
   one another module already has under that name, or our own. The choice goes into types[], and
   the cast lists are merged so that conversions work across modules. Later calls may join the ring
   again but do not repeat the merge. */
void py_types_setup(void) {
  int first = 0;
  if (!py_module_record.next) {
    py_module_record.next = &py_module_record;
    first = 1;
  }
  /* A failed import means that no module has published a ring yet, so the error is cleared and our
     record becomes the head. */
  py_module_info *head = (py_module_info *)PyCapsule_Import(PY_RUNTIME_CAPSULE, 0);
  if (!head) {
    PyErr_Clear();
    py_ring_publish();
  } else {
    /* Looks for our own record and returns if it is there, since inserting it a second time would
       break the ring. Otherwise the loop stops at the last record before the head. */
    for (py_module_info *m = head;; m = m->next) {
      if (m == &py_module_record) return; /* already on the ring */
      if (m->next == head) break;
    }
    /* Inserts our record right behind the head: a ring of A, B becomes A, ours, B. Our next
       pointer is set first because it needs the head's old successor. */
    py_module_record.next = head->next;
    head->next = &py_module_record;
  }
  /* A record that had a next pointer on entry has been merged before. Its cast nodes are linked
     into lists by then, and pushing them again would corrupt those lists. */
  if (!first) return;

  for (size_t i = 0; i < py_module_record.size; ++i) {
    py_type_info *own = py_module_record.type_initial[i];
    py_type_info *use = py_ring_find(own->name);
    if (use) {
      /* The shared record takes over our class data when we have some; otherwise whatever the
         other module registered stays in place. */
      if (own->clientdata) use->clientdata = own->clientdata;
    } else {
      use = own;
    }
    /* Each initial cast array ends with an entry whose type is NULL. Its nodes are linked into the
       lists directly, not copied, so the array must live as long as the type records. */
    for (py_cast_info *c = py_module_record.cast_initial[i]; c->type; ++c) {
      py_type_info *found = py_ring_find(c->type->name);
      if (use == own) {
        /* Points the node at the record found on the ring, so that class data set through this
           cast list reaches the record the other modules use. */
        if (found) c->type = found;
        py_cast_push_front(use, c);
      } else {
        py_cast_info *existing = py_cast_find(use, c->type->name);
        if (existing) {
          /* A conversion that the shared record already knows is moved to the front instead of
             being added twice. The head has no prev node, so it is left where it is and the
             unlinking below can rely on prev being set. */
          if (existing != use->cast) {
            existing->prev->next = existing->next;
            if (existing->next) existing->next->prev = existing->prev;
            py_cast_push_front(use, existing);
          }
        } else {
          if (found) c->type = found;
          py_cast_push_front(use, c);
        }
      }
    }
    py_module_record.types[i] = use;
  }
  /* types[] therefore needs room for size + 1 entries, the last one being this end mark. */
  py_module_record.types[py_module_record.size] = NULL;
}

/* ======================================================================= */
/* Pointer objects                                                          */
/* ======================================================================= */

#define PY_PTR_TYPE_NAME "vanto_pointer"

static PyTypeObject py_ptr_type;

/* refs counts the pointer objects that share the block. The last one to go frees the block record
   itself, not the data it describes, which has its own rules in py_cls_delete, py_ptr_dealloc and
   py_unpin. */
static void py_block_release(py_block *b) {
  if (b && --b->refs == 0) free(b);
}

/* The str of a type can list several spellings separated by '|', and messages show the last one:
   "a|b" is shown as "b". */
static const char *py_type_shown(const py_type_info *t) {
  const char *last = strrchr(t->str, '|');
  return last ? last + 1 : t->str;
}

/* How the blocks of a few types are freed when their owner is dropped
   without a class: a type whose blocks need more than free() names its own
   function (the callback context records are also tracked as live). */
#define PY_BLOCK_FREE_TYPES 4
static struct {
  const py_type_info *ty;
  py_block_free_fn fn;
} py_block_free[PY_BLOCK_FREE_TYPES];

/* Takes the first empty slot, or replaces the function of a type that is already listed. Slots
   fill from the front without gaps, which lets py_block_data_free stop at the first empty one.
   When other types hold every slot, the call changes nothing. */
void py_block_free_set(const py_type_info *ty, py_block_free_fn fn) {
  for (int i = 0; i < PY_BLOCK_FREE_TYPES; ++i)
    if (!py_block_free[i].ty || py_block_free[i].ty == ty) {
      py_block_free[i].ty = ty;
      py_block_free[i].fn = fn;
      return;
    }
}

/* A registered function takes over the data completely, including freeing it; types without one go
   to free(). */
static void py_block_data_free(const py_type_info *ty, void *data) {
  for (int i = 0; i < PY_BLOCK_FREE_TYPES && py_block_free[i].ty; ++i)
    if (py_block_free[i].ty == ty) {
      py_block_free[i].fn(data);
      return;
    }
  free(data);
}

static void py_ptr_dealloc(PyObject *self) {
  py_ptr_object *p = (py_ptr_object *)self;
  /* An owner whose block was already deleted (through a view) has nothing left. */
  if (p->own && p->ptr && !(p->blk && p->blk->freed)) {
    py_class_data *cd = (py_class_data *)p->ty->clientdata;
    PyObject *et, *ev, *tb;
    /* An object can be dropped while an exception is on its way up. That exception is put aside
       here, because the destroy call below runs Python code and may set or clear errors, and it is
       restored afterwards. */
    PyErr_Fetch(&et, &ev, &tb);
    if (cd && cd->destroy) {
      /* The object being deallocated has no references left and cannot be passed to Python, so the
         class's destroy function gets a temporary pointer object instead. That one does not own
         the data, so its own deallocation does not come back here. */
      PyObject *tmp = py_ptr_new(p->ptr, p->ty, 0, p->blk);
      PyObject *r = tmp ? PyObject_CallFunctionObjArgs(cd->destroy, tmp, NULL) : NULL;
      /* A deallocator cannot report failure to a caller, so the error is written out as
         unraisable. */
      if (!r) PyErr_WriteUnraisable(self);
      Py_XDECREF(r);
      Py_XDECREF(tmp);
    } else if (p->blk) {
      /* No class registered for the type: the block is the module's own,
         freed as delete_<class> frees it (kept while the library still
         points into it), so a dropped owner neither leaks nor complains. */
      p->blk->freed = 1;
      /* With pins left, the data stays and only the freed mark is set; py_unpin releases the data
         when the last pin goes. */
      if (!p->blk->pins) {
        py_block_data_free(p->ty, p->blk->data);
        p->blk->data = NULL;
      }
    } else {
      fprintf(stderr, "swig/python detected a memory leak of type '%s', no destructor found.\n",
              py_type_shown(p->ty));
    }
    PyErr_Restore(et, ev, tb);
  }
  Py_XDECREF(p->next);
  /* Comes after the branches above, which still read the block; this may free the block record. */
  py_block_release(p->blk);
  PyObject_Del(self);
}

static PyObject *py_ptr_repr(PyObject *self) {
  py_ptr_object *p = (py_ptr_object *)self;
  char buf[512];
  snprintf(buf, sizeof buf, "<pointer object of type '%s' at %p>", py_type_shown(p->ty), p->ptr);
  return py_text_from_cstr(buf);
}

static PyObject *py_ptr_int(PyObject *self) { return PyLong_FromVoidPtr(((py_ptr_object *)self)->ptr); }

/* Two pointer objects are equal when their addresses are, whatever their types, so a cast view
   equals the object it came from. Ordering and foreign operands give NotImplemented. For equal
   addresses under !=, eq is 1 and (op == Py_EQ) is 0, so the result is False. */
static PyObject *py_ptr_richcompare(PyObject *a, PyObject *b, int op) {
  if (!py_ptr_check(a) || !py_ptr_check(b) || (op != Py_EQ && op != Py_NE)) {
    Py_INCREF(Py_NotImplemented);
    return Py_NotImplemented;
  }
  int eq = ((py_ptr_object *)a)->ptr == ((py_ptr_object *)b)->ptr;
  PyObject *r = (eq == (op == Py_EQ)) ? Py_True : Py_False;
  Py_INCREF(r);
  return r;
}

/* Built from the address alone, to agree with the comparison above. The interpreter reads a hash
   of -1 as an error, so that value is moved to -2. */
static Py_hash_t py_ptr_hash(PyObject *self) {
  Py_hash_t h = (Py_hash_t)(size_t)((py_ptr_object *)self)->ptr;
  return h == -1 ? -2 : h;
}

static PyNumberMethods py_ptr_number;

/* Fills in the static type at run time and readies it. It has to succeed before the first
   py_ptr_new, which allocates objects of this type. */
int py_ptr_type_ready(void) {
  py_ptr_number.nb_int = py_ptr_int;
#if !PY_IS3
  py_ptr_number.nb_long = py_ptr_int;
#endif
  py_ptr_type.tp_name = PY_PTR_TYPE_NAME;
  py_ptr_type.tp_basicsize = sizeof(py_ptr_object);
  py_ptr_type.tp_dealloc = py_ptr_dealloc;
  py_ptr_type.tp_repr = py_ptr_repr;
  py_ptr_type.tp_str = py_ptr_repr;
  py_ptr_type.tp_as_number = &py_ptr_number;
  py_ptr_type.tp_richcompare = py_ptr_richcompare;
  py_ptr_type.tp_hash = py_ptr_hash;
  py_ptr_type.tp_flags = Py_TPFLAGS_DEFAULT;
  py_ptr_type.tp_doc = "C pointer with its type record";
  return PyType_Ready(&py_ptr_type);
}

/* Pointer objects of another module built from these sources share the
   layout; they are recognised by the type's name. */
int py_ptr_check(PyObject *o) {
  return Py_TYPE(o) == &py_ptr_type || strcmp(Py_TYPE(o)->tp_name, PY_PTR_TYPE_NAME) == 0;
}

/* Wraps ptr without copying what it points to. A given block gains one reference, which the
   deallocator gives back. On failure the block's count is unchanged, so the caller still has to
   free a block it has just made. PyObject_New does not clear the fields, hence each one is set. */
PyObject *py_ptr_new(void *ptr, py_type_info *ty, int own, py_block *blk) {
  py_ptr_object *p = PyObject_New(py_ptr_object, &py_ptr_type);
  if (!p) return NULL;
  p->ptr = ptr;
  p->ty = ty;
  p->own = own;
  p->next = NULL;
  p->blk = blk;
  if (blk) ++blk->refs;
  return (PyObject *)p;
}

/* The attribute name under which class instances keep their pointer object. It is built once and
   its reference is kept; if building fails, the next call tries again. */
static PyObject *py_this_str(void) {
  static PyObject *s;
  if (!s) s = py_text_from_cstr("this");
  return s;
}

/* Gets from any Python object to the pointer object behind it by following "this", up to eight
   steps, so a chain that loops still ends. The result is borrowed from o. NULL means there is
   none, and no error is left set for a missing attribute. */
py_ptr_object *py_find_ptr(PyObject *o) {
  for (int depth = 0; depth < 8 && o; ++depth) {
    if (py_ptr_check(o)) return (py_ptr_object *)o;
    PyObject *this_ = NULL;
    PyObject *target = o;
    /* A weak proxy has no instance dictionary of its own to look in, so the lookup is made on the
       object it stands for. */
    if (PyWeakref_CheckProxy(o)) target = PyWeakref_GET_OBJECT(o);
    /* The instance dictionary is tried first, which finds "this" without running a class's own
       attribute code; the general lookup below is the fallback. */
    PyObject **dictptr = _PyObject_GetDictPtr(target);
    if (dictptr && *dictptr) {
      this_ = PyDict_GetItem(*dictptr, py_this_str()); /* borrowed */
      if (this_) {
        o = this_;
        continue;
      }
    }
    PyObject *a = PyObject_GetAttr(target, py_this_str());
    if (!a) {
      PyErr_Clear();
      return NULL;
    }
    /* The attribute stays alive through the object that holds it. */
    Py_DECREF(a);
    if (a == o) return NULL;
    o = a;
  }
  return NULL;
}

/* Turns a pointer object into an instance of the Python class registered for its type. The
   reference to ptrobj is consumed: the result is either the new instance or ptrobj itself, which
   is also what each failure falls back on. NULL passes through, so a constructor call can be
   nested directly as the argument. */
PyObject *py_wrap_registered(PyObject *ptrobj) {
  if (!ptrobj || !py_ptr_check(ptrobj)) return ptrobj;
  py_class_data *cd = (py_class_data *)((py_ptr_object *)ptrobj)->ty->clientdata;
  if (!cd) return ptrobj;
  PyObject *inst = NULL;
  if (cd->newraw) {
    /* This is cls.__new__(cls): newargs holds just the class, and __init__ is not run, so no
       second C object is created for the instance. */
    inst = PyObject_Call(cd->newraw, cd->newargs, NULL);
  } else {
#if !PY_IS3
    /* A classic class: a raw instance, its initialiser not called. */
    if (PyClass_Check(cd->klass)) inst = PyInstance_NewRaw(cd->klass, NULL);
#endif
    if (!inst) return ptrobj;
  }
  if (!inst) {
    PyErr_Clear();
    return ptrobj;
  }
  if (PyObject_SetAttr(inst, py_this_str(), ptrobj) < 0) {
    PyErr_Clear();
    Py_DECREF(inst);
    return ptrobj;
  }
  /* The instance holds its own reference through "this" now, so the caller's can go. */
  Py_DECREF(ptrobj);
  return inst;
}

/* ======================================================================= */
/* Messages                                                                 */
/* ======================================================================= */

void py_raise_conv(int code, const char *fn, const char *label, const char *ctype) {
  PyObject *exc;
  /* The generic code reads as a type error. A code without a case of its own gives RuntimeError. */
  switch (code == PY_ERR_GENERIC ? PY_ERR_TYPE : code) {
    case -2: exc = PyExc_IOError; break;
    case -3: exc = PyExc_RuntimeError; break;
    case -4: exc = PyExc_IndexError; break;
    case -5: exc = PyExc_TypeError; break;
    case -6: exc = PyExc_ZeroDivisionError; break;
    case -7: exc = PyExc_OverflowError; break;
    case -8: exc = PyExc_SyntaxError; break;
    case -9: exc = PyExc_ValueError; break;
    case -10: exc = PyExc_SystemError; break;
    case -11: exc = PyExc_AttributeError; break;
    case -12: exc = PyExc_MemoryError; break;
    default: exc = PyExc_RuntimeError; break;
  }
  /* Ensure may be called by a thread that already holds the interpreter lock, so this works in
     either state. The message reads, for example, "in method 'f', argument 1 of type 'size_t'",
     and it replaces an exception that is already set. */
  PyGILState_STATE gs = PyGILState_Ensure();
  PyErr_Format(exc, "in method '%s', argument %s of type '%s'", fn, label, ctype);
  PyGILState_Release(gs);
}

/* ======================================================================= */
/* Frame temporaries                                                        */
/* ======================================================================= */

void py_frame_free(py_frame *f) {
  /* Gives back what the conversions of one call collected: memory, buffer views and kept objects.
     It must run after the library call and after the fill functions, which read from this memory.
     The counts go back to 0, so a second call finds nothing to do. */
  for (int i = 0; i < f->nmem; ++i) free(f->mem[i]);
  f->nmem = 0;
  for (int i = 0; i < f->nview; ++i) PyBuffer_Release(&f->view[i]);
  f->nview = 0;
  Py_CLEAR(f->keep);
}

void *py_frame_calloc(py_frame *f, size_t n, size_t size) {
  /* A full frame is reported like a lack of memory, so callers need just one failure path. */
  if (f->nmem >= PY_FRAME_MAX) return NULL;
  /* A size of 0 is raised to 1, because calloc may return NULL for an empty request and the
     callers would take that for a failure. The memory belongs to the frame and is not freed by the
     caller. */
  void *p = calloc(n ? n : 1, size ? size : 1);
  if (p) f->mem[f->nmem++] = p;
  return p;
}

/* Keeps o (a new reference, consumed) alive until the frame ends. */
static int py_frame_keep(py_frame *f, PyObject *o) {
  /* NULL stands for bytes that belong to the argument itself, so there is nothing to keep and that
     counts as success. */
  if (!o) return 0;
  if (!f->keep && !(f->keep = PyList_New(0))) {
    PyErr_Clear();
    Py_DECREF(o);
    return -1;
  }
  int r = PyList_Append(f->keep, o);
  /* The list took its own reference if the append worked, so the one handed in is dropped in both
     cases. */
  Py_DECREF(o);
  if (r < 0) PyErr_Clear();
  return r;
}

/* ======================================================================= */
/* Argument conversions                                                     */
/* ======================================================================= */

static int py_block_live(const py_ptr_object *p) { return !p->blk || !p->blk->freed; }

/* A type is accepted when it is the same record, has the same name, or is on the cast list of the
   wanted type. The last case only permits the conversion; the pointer value is used unchanged. */
static int py_type_accepts(py_type_info *want, py_type_info *have) {
  if (want == have || strcmp(want->name, have->name) == 0) return 1;
  return py_cast_find(want, have->name) != NULL;
}

/* Finds the first pointer object in o's chain whose type is accepted and gives its address. count
   is the element count of its block, or (size_t)-1 when no block, and so no length, is known. None
   gives a NULL pointer with count 0. */
int py_in_handle_n(PyObject *o, py_type_info *want, void **out, size_t *count) {
  *count = 0;
  if (o == Py_None) {
    *out = NULL;
    return PY_OK;
  }
  py_ptr_object *p = py_find_ptr(o);
  for (; p; p = (p->next && py_ptr_check(p->next)) ? (py_ptr_object *)p->next : NULL) {
    if (py_type_accepts(want, p->ty)) {
      /* A match whose block was deleted ends the search with an error; later entries of the chain
         are not tried. */
      if (!py_block_live(p)) return PY_ERR_GENERIC;
      *out = p->ptr;
      *count = p->blk ? p->blk->count : (size_t)-1;
      return PY_OK;
    }
  }
  return PY_ERR_GENERIC;
}

int py_in_handle(PyObject *o, py_type_info *want, void **out) {
  size_t n;
  return py_in_handle_n(o, want, out, &n);
}

/* accept is a list of types ended by NULL, tried in order until one converts. *out is left
   untouched when none does. */
int py_in_slot(PyObject *o, py_type_info *const *accept, void **out) {
  if (o == Py_None) {
    *out = NULL;
    return PY_OK;
  }
  for (; *accept; ++accept)
    if (py_in_handle(o, *accept, out) == PY_OK) return PY_OK;
  return PY_ERR_GENERIC;
}

int py_in_any_pointer(PyObject *o, void **out) {
  if (o == Py_None) {
    *out = NULL;
    return PY_OK;
  }
  py_ptr_object *p = py_find_ptr(o);
  /* Any type will do here, but a pointer into a deleted block is still refused. */
  if (!p || !py_block_live(p)) return PY_ERR_GENERIC;
  *out = p->ptr;
  return PY_OK;
}

/* Reads an integer: 0 with *v set, 1 when it needs more than 64 bits, -1 when
   o is no integer. No Python error is left set. */
static int py_read_i64(PyObject *o, long long *v) {
  if (!py_is_integer(o)) return -1;
  int overflow = 0;
  long long r = PyLong_AsLongLongAndOverflow(o, &overflow);
  if (overflow) return 1;
  /* -1 is both a valid value and the error signal, so the pending error decides which one it is. */
  if (r == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return 1;
  }
  *v = r;
  return 0;
}

int py_in_int(PyObject *o, int *out) {
  long long v;
  int r = py_read_i64(o, &v);
  /* A number beyond 64 bits counts as a wrong type, while one that fits 64 but not 32 bits is an
     overflow: 2**70 gives PY_ERR_TYPE and 2147483648 gives PY_ERR_OVERFLOW. */
  if (r != 0) return PY_ERR_TYPE;
  if (v < -2147483648LL || v > 2147483647LL) return PY_ERR_OVERFLOW;
  *out = (int)v;
  return PY_OK;
}

int py_in_long(PyObject *o, long long *out) {
  return py_read_i64(o, out) == 0 ? PY_OK : PY_ERR_TYPE;
}

int py_in_size(PyObject *o, size_t *out) {
  if (!py_is_integer(o)) return PY_ERR_TYPE;
  long long v;
  /* Values that fit a signed 64-bit integer are settled here, and a negative one is an overflow.
     On Python 3, 2**63 does not fit and is read as unsigned below, while 2**64 fails there and
     becomes a type error. */
  if (py_is_small_int(o) && py_read_i64(o, &v) == 0) {
    if (v < 0) return PY_ERR_OVERFLOW;
    *out = (size_t)v;
    return PY_OK;
  }
  unsigned long long u = PyLong_AsUnsignedLongLong(o);
  /* 2**64 - 1 is a valid value with the same bits as the error signal, hence the second test. */
  if (u == (unsigned long long)-1 && PyErr_Occurred()) {
    PyErr_Clear();
    return PY_ERR_TYPE;
  }
  *out = (size_t)u;
  return PY_OK;
}

int py_in_double(PyObject *o, double *out) {
  if (PyFloat_Check(o)) {
    *out = PyFloat_AsDouble(o);
    return PY_OK;
  }
  /* Integers are accepted next to floats, but no other object is, even if it could be converted
     through __float__. An integer too large for a double gives PY_ERR_TYPE. */
  if (!py_is_integer(o)) return PY_ERR_TYPE;
  double d = py_integer_as_double(o);
  if (d == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return PY_ERR_TYPE;
  }
  *out = d;
  return PY_OK;
}

/* The bytes of a text argument as a C string kept alive by the frame. Text
   with an embedded zero byte is refused: the library would see it cut short. */
static int py_text_cstr(py_frame *f, PyObject *o, const char **out, Py_ssize_t *len) {
  const char *s;
  Py_ssize_t n;
  PyObject *keep;
  if (py_text_bytes(o, &s, &n, &keep) < 0) return -1;
  /* For the five bytes of "ab\0cd", strlen gives 2 and n is 5, so the text is refused. */
  if ((Py_ssize_t)strlen(s) != n) {
    Py_XDECREF(keep);
    return -1;
  }
  /* On Python 3 the bytes of a str live in a temporary encoded object, which has to last as long
     as *out is used. For a bytes object nothing is kept, and *out depends on the caller's argument
     staying alive. */
  if (py_frame_keep(f, keep) < 0) return -1;
  *out = s;
  if (len) *len = n;
  return 0;
}

/* Takes either text or a pointer object of the character type. The length is known for text only;
   for a pointer it is (size_t)-1. None reaches py_in_handle and gives a NULL string. */
int py_in_cstring_n(py_frame *f, PyObject *o, py_type_info *char_ty, const char **out, size_t *len) {
  if (py_is_text(o)) {
    Py_ssize_t n;
    if (py_text_cstr(f, o, out, &n) != 0) return PY_ERR_TYPE;
    *len = (size_t)n;
    return PY_OK;
  }
  void *p;
  if (py_in_handle(o, char_ty, &p) != PY_OK) return PY_ERR_TYPE;
  *out = (const char *)p;
  *len = (size_t)-1;
  return PY_OK;
}

int py_in_cstring(py_frame *f, PyObject *o, py_type_info *char_ty, const char **out) {
  size_t len;
  return py_in_cstring_n(f, o, char_ty, out, &len);
}

int py_in_object(PyObject *o, void **out) {
  *out = (void *)o;
  return PY_OK;
}

int py_in_string(py_frame *f, PyObject *o, const char **out) {
  Py_ssize_t n;
  if (!py_is_text(o) || py_text_cstr(f, o, out, &n) < 0) {
    PyErr_SetString(PyExc_TypeError, "not a string");
    return PY_ERR_RAISED;
  }
  /* Empty text is passed on as a NULL pointer, not as a pointer to a terminator. */
  if (n == 0) *out = NULL;
  return PY_OK;
}

int py_in_char(py_frame *f, PyObject *o, int *out) {
  const char *text = NULL;
  Py_ssize_t n;
  if (!py_is_text(o) || py_text_cstr(f, o, &text, &n) < 0) {
    PyErr_SetString(PyExc_TypeError, "not a string");
    return PY_ERR_RAISED;
  }
  *out = n > 0 ? (unsigned char)text[0] : 0;
  return PY_OK;
}

/* Builds a NULL-terminated array of C strings that the frame owns together with the encoded texts.
   An empty list gives a NULL array. On an error halfway through, what was built so far is released
   with the frame. */
int py_in_string_list(py_frame *f, PyObject *o, char ***out) {
  if (!PyList_Check(o)) {
    PyErr_SetString(PyExc_TypeError, "not a list");
    return PY_ERR_RAISED;
  }
  Py_ssize_t n = PyList_GET_SIZE(o);
  if (n == 0) {
    *out = NULL;
    return PY_OK;
  }
  /* The extra entry holds the NULL that ends the array. */
  char **arr = (char **)py_frame_calloc(f, (size_t)n + 1, sizeof(char *));
  if (!arr) {
    PyErr_SetString(PyExc_TypeError, "unable to allocate memory");
    return PY_ERR_RAISED;
  }
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject *it = PyList_GET_ITEM(o, i);
    const char *s;
    if (!py_is_text(it) || py_text_cstr(f, it, &s, NULL) < 0) {
      PyErr_SetString(PyExc_TypeError, "list must contain strings");
      return PY_ERR_RAISED;
    }
    arr[i] = (char *)s;
  }
  arr[n] = NULL;
  *out = arr;
  return PY_OK;
}

/* Reads the first m items of the list as bytes. A longer list is accepted and its surplus ignored,
   a shorter one gives PY_ERR_INDEX, and a negative m counts as 0. */
int py_in_byte_list(py_frame *f, PyObject *o, int m, char **out) {
  if (!PyList_Check(o)) {
    PyErr_SetString(PyExc_TypeError, "not a list");
    return PY_ERR_RAISED;
  }
  const Py_ssize_t n = m > 0 ? (Py_ssize_t)m : 0;
  if (PyList_GET_SIZE(o) < n) return PY_ERR_INDEX;
  char *bytes = (char *)py_frame_calloc(f, (size_t)n, 1);
  if (!bytes) {
    PyErr_SetString(PyExc_TypeError, "unable to allocate memory");
    return PY_ERR_RAISED;
  }
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject *it = PyList_GET_ITEM(o, i);
    if (!py_is_integer(it)) {
      PyErr_SetString(PyExc_TypeError, "list must contain integers");
      return PY_ERR_RAISED;
    }
    const unsigned long long v = py_low_bits(it);
    /* The integer -1 also has all 64 low bits set, so a real failure is recognised by the pending
       error. */
    if (v == (unsigned long long)-1 && PyErr_Occurred()) {
      PyErr_Clear();
      PyErr_SetString(PyExc_TypeError, "list must contain integers");
      return PY_ERR_RAISED;
    }
    /* Only the low eight bits are stored: 321 becomes 65, and -1 becomes 255. */
    bytes[i] = (char)(unsigned char)(v & 0xffu);
  }
  *out = bytes;
  return PY_OK;
}

int py_in_chars_out(py_frame *f, PyObject *o, char **out, size_t *len) {
  *out = NULL;
  *len = 0;
  if (o == Py_None) return PY_OK;
  /* Checked before the buffer is requested, because each acquired view needs a slot in the frame
     to be released from. */
  if (f->nview >= PY_FRAME_VIEWS) return PY_ERR_TYPE;
  Py_buffer *v = &f->view[f->nview];
  if (PyObject_GetBuffer(o, v, PyBUF_WRITABLE) < 0) {
    PyErr_Clear();
    return PY_ERR_TYPE;
  }
  /* Counted as soon as it is acquired, so that the frame releases the view even when the next
     check refuses it. */
  ++f->nview; /* released with the frame */
  if (v->itemsize != 1 || v->readonly || (v->len > 0 && !v->buf)) return PY_ERR_TYPE;
  *out = (char *)v->buf;
  *len = (size_t)v->len;
  return PY_OK;
}

/* ======================================================================= */
/* Blocks the library keeps                                                 */
/* ======================================================================= */

static PyObject *py_pins; /* dict: (slot, owner address) -> pointer object */

/* Takes one pin off the block. If that was the last one and the block was deleted in the meantime,
   the data held back until now is freed; a block not yet deleted keeps its data for its owner. */
static void py_unpin(PyObject *ptrobj) {
  py_block *b = ((py_ptr_object *)ptrobj)->blk;
  if (b && --b->pins == 0 && b->freed) {
    free(b->data);
    b->data = NULL;
  }
}

/* (slot, owner address) of the registrations made with an object (not None). */
static PyObject *py_pins_named;

/* Tells whether the registration in this slot of owner was made with an object other than None. A
   failed lookup reads as 0, and no error is left set. */
int py_pin_named(const char *slot, void *owner) {
  if (!py_pins_named) return 0;
  /* The N format hands the new integer over to the tuple, so it needs no release of its own. */
  PyObject *key = Py_BuildValue("(sN)", slot, PyLong_FromVoidPtr(owner));
  const int r = key ? PySet_Contains(py_pins_named, key) == 1 : 0;
  Py_XDECREF(key);
  PyErr_Clear();
  return r;
}

/* Records that the library now keeps a pointer from o for (slot, owner), in place of what was
   there before. py_pins_named notes that any object was given, while py_pins holds just pointer
   objects with a block, whose data must outlive a delete. None clears both. */
int py_pin_set(const char *slot, void *owner, PyObject *o) {
  if (!py_pins && !(py_pins = PyDict_New())) return -1;
  if (!py_pins_named && !(py_pins_named = PySet_New(NULL))) return -1;
  {
    PyObject *k = Py_BuildValue("(sN)", slot, PyLong_FromVoidPtr(owner));
    if (!k) return -1;
    /* PySet_Discard returns 1 when it removed something, which is mapped to 0 so that only a real
       error is negative. */
    const int r = (o && o != Py_None) ? PySet_Add(py_pins_named, k) : PySet_Discard(py_pins_named, k) < 0 ? -1 : 0;
    Py_DECREF(k);
    if (r < 0) return -1;
  }
  PyObject *key = Py_BuildValue("(sN)", slot, PyLong_FromVoidPtr(owner));
  if (!key) return -1;
  py_ptr_object *p = (o && o != Py_None) ? py_find_ptr(o) : NULL;
  PyObject *old = PyDict_GetItem(py_pins, key); /* borrowed */
  int r = 0;
  if (old) {
    /* The dictionary may hold the last reference, and the object is still needed for the unpinning
       further down. */
    Py_INCREF(old);
    r = PyDict_DelItem(py_pins, key);
  }
  /* The new pin is set before the old one is removed. When the same block is registered again, its
     count goes from 1 to 2 and back to 1; in the other order it would touch 0, and data already
     marked as freed would be lost. */
  if (!r && p && p->blk) {
    r = PyDict_SetItem(py_pins, key, (PyObject *)p);
    if (!r) ++p->blk->pins;
  }
  if (old) {
    py_unpin(old);
    Py_DECREF(old);
  }
  Py_DECREF(key);
  return r;
}

/* Forgets everything registered for an owner, in all slots. Errors on the way are cleared, so the
   function reports none. */
void py_pin_drop_owner(void *owner) {
  py_hold_drop_owner(owner);
  if (py_pins_named) {
    /* Works on a copy, because the set is changed inside the loop. */
    PyObject *named = PySequence_List(py_pins_named);
    for (Py_ssize_t i = 0; named && i < PyList_GET_SIZE(named); ++i) {
      PyObject *k = PyList_GET_ITEM(named, i);
      if (PyLong_AsVoidPtr(PyTuple_GET_ITEM(k, 1)) == owner) PySet_Discard(py_pins_named, k);
    }
    Py_XDECREF(named);
    PyErr_Clear();
  }
  if (!py_pins) return;
  /* The keys are copied for the same reason: entries are deleted while the loop runs. */
  PyObject *keys = PyDict_Keys(py_pins);
  if (!keys) {
    PyErr_Clear();
    return;
  }
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(keys); ++i) {
    PyObject *k = PyList_GET_ITEM(keys, i);
    if (PyLong_AsVoidPtr(PyTuple_GET_ITEM(k, 1)) != owner) continue;
    PyObject *obj = PyDict_GetItem(py_pins, k);
    if (!obj) continue;
    /* Keeps the object alive across the deletion, since py_unpin reads its block. */
    Py_INCREF(obj);
    if (PyDict_DelItem(py_pins, k) == 0) py_unpin(obj);
    Py_DECREF(obj);
  }
  Py_DECREF(keys);
  PyErr_Clear();
}

/* ======================================================================= */
/* Output conversions                                                       */
/* ======================================================================= */

static int py_out_list_check_empty(PyObject *list) {
  if (!PyList_Check(list)) {
    PyErr_SetString(PyExc_TypeError, "not a list");
    return PY_ERR_RAISED;
  }
  /* Deletes all items in place, so the caller's own list object is the one that receives the
     results later. */
  if (PyList_SetSlice(list, 0, PyList_GET_SIZE(list), NULL) < 0) return PY_ERR_RAISED;
  return PY_OK;
}

/* First half of a pair: prep empties the list and gives the library a buffer, and fill appends the
   text after the call. The buffer belongs to the frame, so fill has to run before py_frame_free. */
int py_out_fixed_string_prep(py_frame *f, PyObject *list, size_t size, char **buf) {
  int r = py_out_list_check_empty(list);
  if (r) return r;
  /* Zero-filled, so a buffer the library leaves unwritten reads as "". */
  *buf = (char *)py_frame_calloc(f, size, 1);
  if (!*buf) {
    PyErr_SetString(PyExc_TypeError, "unable to allocate memory");
    return PY_ERR_RAISED;
  }
  return PY_OK;
}

int py_out_fixed_string_fill(PyObject *list, const char *buf, size_t size) {
  /* The search stops at size, so a buffer filled without a terminator gives all of its bytes. */
  const char *end = (const char *)memchr(buf, 0, size);
  PyObject *s = py_text_from_bytes(buf, end ? (Py_ssize_t)(end - buf) : (Py_ssize_t)size);
  if (!s) return -1;
  int r = PyList_Append(list, s);
  Py_DECREF(s);
  return r;
}

static int py_no_memory(void) {
  PyErr_SetString(PyExc_TypeError, "unable to allocate memory");
  return PY_ERR_RAISED;
}

static int py_append_new(PyObject *list, PyObject *item) {
  /* A NULL item is the failure of the constructor nested in the call, whose Python error is
     already set. */
  if (!item) return -1;
  int r = PyList_Append(list, item);
  Py_DECREF(item);
  return r;
}

/* Number of indices of begin..end, 0 when end is below begin. */
static size_t py_range_len(int begin, int end) {
  /* Both ends are included: 2..4 has three indices and 3..2 has none. The wider type prevents
     overflow at the limits of int. */
  long long n = (long long)end - (long long)begin + 1;
  return n > 0 ? (size_t)n : 0;
}

/* Reads a list of exactly n items through a format, replacing the parser's
   message. The list is left as it is (py_out_list_range empties it). */
static int py_out_list_read(PyObject *list, Py_ssize_t n, const char *shape, const char *fmt, void *a,
                            void *b, void *c, int with_converter) {
  if (!PyList_Check(list)) {
    PyErr_SetString(PyExc_TypeError, "not a list");
    return PY_ERR_RAISED;
  }
  if (PyList_GET_SIZE(list) != n) {
    PyErr_SetString(PyExc_TypeError, shape);
    return PY_ERR_RAISED;
  }
  /* The argument parser works on tuples only, so the list is copied into one. */
  PyObject *t = PyList_AsTuple(list);
  if (!t) return PY_ERR_RAISED;
  /* The converter variant passes convert_to_vntsize in front of a, as the O& unit requires. */
  int ok = with_converter ? PyArg_ParseTuple(t, fmt, convert_to_vntsize, a, b, c)
                          : (n == 2 ? PyArg_ParseTuple(t, fmt, a, b) : PyArg_ParseTuple(t, fmt, a, b, c));
  Py_DECREF(t);
  if (!ok) {
    PyErr_Clear();
    PyErr_SetString(PyExc_TypeError, "input list must contain only integers");
    return PY_ERR_RAISED;
  }
  return PY_OK;
}

/* A range begin..end of an output list: end = begin - 1 is the empty range;
   anything below it is refused before a buffer is sized from it. The list is
   emptied only once the range is accepted. */
static int py_out_list_range(PyObject *list, int begin, int end) {
  /* For begin 5, an end of 4 is the empty range and an end of 3 is refused. The comparison is made
     in long long so that begin - 1 cannot overflow. */
  if ((long long)end < (long long)begin - 1) {
    PyErr_SetString(PyExc_TypeError, "input list must give end >= begin - 1");
    return PY_ERR_RAISED;
  }
  return py_out_list_check_empty(list);
}

int py_out_string_prep(py_frame *f, PyObject *list, py_out_string_t *s) {
  if (!PyList_Check(list)) {
    PyErr_SetString(PyExc_TypeError, "not a list");
    return PY_ERR_RAISED;
  }
  /* The first item is the buffer size on offer. An empty list, an item that is no integer, one
     beyond 64 bits or a negative one counts as 0, which turns the call into a query for the space
     needed. */
  s->space = 0;
  if (PyList_GET_SIZE(list) > 0) {
    PyObject *it = PyList_GET_ITEM(list, 0);
    long long v;
    if (py_read_i64(it, &v) == 0) {
      /* a small int counts as a 32-bit value, as the interpreter's int */
      s->space = (py_is_small_int(it) && PY_IS3 == 0) ? (int)v : v;
    }
  }
  if (s->space < 0) s->space = 0;
  /* The size has been read by now, so the list can be emptied to receive the result. */
  if (py_out_list_check_empty(list)) return PY_ERR_RAISED;
  s->surplus = (VNTSIZE *)py_frame_calloc(f, 1, sizeof(VNTSIZE));
  if (!s->surplus) return py_no_memory();
  s->buf = NULL;
  if (s->space > 0 && !(s->buf = (char *)py_frame_calloc(f, (size_t)s->space, 1))) return py_no_memory();
  return PY_OK;
}

int py_out_string_fill(PyObject *list, const py_out_string_t *s, int status) {
  /* Reports the space needed, whatever the status: a surplus of -12 appends 12. */
  if (s->space == 0) return py_append_new(list, PyLong_FromLongLong(-(long long)*s->surplus));
  if (status) return 0; /* the buffer holds no valid text */
  const char *end = (const char *)memchr(s->buf, 0, (size_t)s->space);
  return py_append_new(list, py_text_from_bytes(s->buf, end ? end - s->buf : (Py_ssize_t)s->space));
}

int py_out_char_range_prep(py_frame *f, PyObject *list, py_out_char_range_t *s) {
  int r = py_out_list_read(list, 2, "input list must be [begin, end]",
                           "ii: preparing to generate single-string output", &s->begin, &s->end, NULL, 0);
  if (!r) r = py_out_list_range(list, s->begin, s->end);
  if (r) return r;
  s->buf = (char *)py_frame_calloc(f, py_range_len(s->begin, s->end), 1);
  return s->buf ? PY_OK : py_no_memory();
}

/* Appends exactly one text. After a failure it is empty; otherwise it has one character for each
   index of the range, and zero bytes do not shorten it. */
int py_out_char_range_fill(PyObject *list, const py_out_char_range_t *s, int status) {
  size_t n = status ? 0 : py_range_len(s->begin, s->end);
  return py_append_new(list, py_text_from_bytes(s->buf, (Py_ssize_t)n));
}

int py_out_string_list_prep(py_frame *f, PyObject *list, py_out_string_list_t *s) {
  int r = py_out_list_read(list, 3, "input list must be [storespace, begin, end]",
                           "O&ii:preparing to generate multiple string output", &s->space, &s->begin, &s->end, 1);
  if (!r) r = py_out_list_range(list, s->begin, s->end);
  if (r) return r;
  if (s->space < 0) s->space = 0; /* asks for the space needed, like 0 */
  s->surplus = (VNTSIZE *)py_frame_calloc(f, 1, sizeof(VNTSIZE));
  if (!s->surplus) return py_no_memory();
  s->names = NULL;
  s->store = NULL;
  /* Name pointers and string store are needed only when text is to be fetched. With space 0 both
     stay NULL. */
  if (s->space > 0) {
    s->names = (char **)py_frame_calloc(f, py_range_len(s->begin, s->end), sizeof(char *));
    /* The second allocation depends on the first, so one test of the last pointer covers both. */
    s->store = s->names ? (char *)py_frame_calloc(f, (size_t)s->space, 1) : NULL;
    if (!s->store) return py_no_memory();
  }
  return PY_OK;
}

int py_out_string_list_fill(PyObject *list, const py_out_string_list_t *s, int status) {
  if (s->space <= 0) return py_append_new(list, PyLong_FromLongLong(-(long long)*s->surplus));
  if (status) return 0; /* the name pointers are not valid */
  size_t n = py_range_len(s->begin, s->end);
  for (size_t i = 0; i < n; ++i) {
    const char *nm = s->names[i];
    /* Only pointers into the store are followed, never past its end. */
    if (!nm || nm < s->store || nm >= s->store + s->space) nm = "";
    /* Bounded by the end of the store, so a name without a terminator ends there. A name replaced
       by \"\" never occurs twice. */
    const char *z = (const char *)memchr(nm, 0, (size_t)(s->store + s->space - nm));
    Py_ssize_t len = z ? z - nm : (Py_ssize_t)(s->store + s->space - nm);
    if (py_append_new(list, py_text_from_bytes(nm, len)) < 0) return -1;
  }
  return 0;
}

int py_out_sparse_prep(py_frame *f, PyObject *list, py_out_sparse_t *s) {
  int r = py_out_list_read(list, 3, "input list must be [matspace, begin, end]",
                           "iii:preparing to generate sparse matrix output", &s->space, &s->begin, &s->end, 0);
  if (!r) r = py_out_list_range(list, s->begin, s->end);
  if (r) return r;
  if (s->space < 0) s->space = 0; /* asks for the space needed, like 0 */
  s->nzcnt = (int *)py_frame_calloc(f, 1, sizeof(int));
  /* Each allocation is tried only if the one before it worked, so the test of the last pointer
     covers the group. The arrays below follow the same pattern. */
  s->surplus = s->nzcnt ? (int *)py_frame_calloc(f, 1, sizeof(int)) : NULL;
  if (!s->surplus) return py_no_memory();
  s->beg = s->ind = NULL;
  s->val = NULL;
  if (s->space > 0) {
    /* Zero-filled: entries the library does not write read as 0. */
    s->beg = (int *)py_frame_calloc(f, py_range_len(s->begin, s->end), sizeof(int));
    s->ind = s->beg ? (int *)py_frame_calloc(f, (size_t)s->space, sizeof(int)) : NULL;
    s->val = s->ind ? (double *)py_frame_calloc(f, (size_t)s->space, sizeof(double)) : NULL;
    if (!s->val) return py_no_memory();
  }
  return PY_OK;
}

int py_out_sparse_fill(PyObject *list, const py_out_sparse_t *s, int status) {
  (void)status;
  /* With no space offered the result is a single number, the count of entries needed. */
  if (s->space <= 0) return py_append_new(list, py_int_from_long(-(long)*s->surplus));
  size_t n = py_range_len(s->begin, s->end);
  /* The index and value lists have the full length of the space offered, not the number of
     nonzeros found. With [10, 0, 2] the lists have 3, 10 and 10 items. */
  PyObject *b = PyList_New((Py_ssize_t)n), *i = PyList_New(s->space), *v = PyList_New(s->space);
  if (!b || !i || !v) goto fail;
  for (size_t k = 0; k < n; ++k) {
    PyObject *x = py_int_from_long(s->beg[k]);
    if (!x) goto fail;
    /* SET_ITEM takes over the reference, so x is not released here. */
    PyList_SET_ITEM(b, (Py_ssize_t)k, x);
  }
  for (int k = 0; k < s->space; ++k) {
    PyObject *x = py_int_from_long(s->ind[k]), *y = PyFloat_FromDouble(s->val[k]);
    if (!x || !y) {
      Py_XDECREF(x);
      Py_XDECREF(y);
      goto fail;
    }
    PyList_SET_ITEM(i, k, x);
    PyList_SET_ITEM(v, k, y);
  }
  /* Appending adds a reference to each list, and ours are dropped afterwards. */
  if (PyList_Append(list, b) < 0 || PyList_Append(list, i) < 0 || PyList_Append(list, v) < 0) goto fail;
  Py_DECREF(b);
  Py_DECREF(i);
  Py_DECREF(v);
  return 0;
fail:
  /* The lists may be NULL or partly filled here; releasing them copes with both. */
  Py_XDECREF(b);
  Py_XDECREF(i);
  Py_XDECREF(v);
  return -1;
}

int py_out_qconstr_prep(py_frame *f, PyObject *list, py_out_qconstr_t *s) {
  int r = py_out_list_read(list, 2, "input list must be [linspace, quadspace]",
                           "ii:preparing to generate sparse matrix output", &s->linspace, &s->quadspace, NULL, 0);
  if (!r) r = py_out_list_check_empty(list);
  if (r) return r;
  s->linind = s->quadrow = s->quadcol = NULL;
  s->linval = s->quadval = NULL;
  s->linsurplus = (int *)py_frame_calloc(f, 1, sizeof(int));
  s->quadsurplus = s->linsurplus ? (int *)py_frame_calloc(f, 1, sizeof(int)) : NULL;
  if (!s->quadsurplus) return py_no_memory();
  /* Zero-filled: entries the library does not write read as 0. */
  if (s->linspace > 0) {
    s->linind = (int *)py_frame_calloc(f, (size_t)s->linspace, sizeof(int));
    s->linval = s->linind ? (double *)py_frame_calloc(f, (size_t)s->linspace, sizeof(double)) : NULL;
    if (!s->linval) return py_no_memory();
  }
  if (s->quadspace > 0) {
    s->quadrow = (int *)py_frame_calloc(f, (size_t)s->quadspace, sizeof(int));
    s->quadcol = s->quadrow ? (int *)py_frame_calloc(f, (size_t)s->quadspace, sizeof(int)) : NULL;
    s->quadval = s->quadcol ? (double *)py_frame_calloc(f, (size_t)s->quadspace, sizeof(double)) : NULL;
    if (!s->quadval) return py_no_memory();
  }
  return PY_OK;
}

/* A new list of n ints or doubles from a block (n <= 0: the empty list). */
static PyObject *py_list_of(const int *ia, const double *da, int n) {
  /* Reads from ia when it is given, otherwise from da. For n <= 0 neither is touched, so both may
     be NULL. */
  PyObject *l = PyList_New(n > 0 ? n : 0);
  for (int k = 0; l && k < n; ++k) {
    PyObject *x = ia ? py_int_from_long(ia[k]) : PyFloat_FromDouble(da[k]);
    if (!x) {
      Py_CLEAR(l);
      break;
    }
    PyList_SET_ITEM(l, k, x);
  }
  return l;
}

int py_out_qconstr_fill(PyObject *list, const py_out_qconstr_t *s, int status) {
  (void)status; /* refilled whatever the status */
  /* The query form needs both sizes to be 0 and appends the two space requirements. If just one is
     0, the five lists are appended and those of that part are empty: [0, 5] gives two empty lists
     followed by three of five items. */
  if (s->linspace == 0 && s->quadspace == 0) {
    if (py_append_new(list, py_int_from_long(-(long)*s->linsurplus)) < 0) return -1;
    return py_append_new(list, py_int_from_long(-(long)*s->quadsurplus));
  }
  const int nl = s->linspace > 0 ? s->linspace : 0, nq = s->quadspace > 0 ? s->quadspace : 0;
  if (py_append_new(list, py_list_of(s->linind, NULL, nl)) < 0 ||
      py_append_new(list, py_list_of(NULL, s->linval, nl)) < 0 ||
      py_append_new(list, py_list_of(s->quadrow, NULL, nq)) < 0 ||
      py_append_new(list, py_list_of(s->quadcol, NULL, nq)) < 0 ||
      py_append_new(list, py_list_of(NULL, s->quadval, nq)) < 0)
    return -1;
  return 0;
}

/* ======================================================================= */
/* Results                                                                  */
/* ======================================================================= */

PyObject *py_ret_text(const char *s) {
  if (!s) Py_RETURN_NONE;
  return py_text_from_cstr(s);
}

PyObject *py_ret_handle(void *h, py_type_info *ty) {
  if (!h) Py_RETURN_NONE;
  /* The library keeps ownership of the handle: the object neither frees it nor has a block. */
  return py_ptr_new(h, ty, 0, NULL);
}

/* ======================================================================= */
/* Pointer and array classes                                                */
/* ======================================================================= */

static void py_fname(char *buf, size_t n, const char *pre, const py_class_desc *d, const char *post) {
  snprintf(buf, n, "%s%s%s", pre, d->name, post);
}

/* Argument 1 of a class function: the class's own pointer object; None and a
   freed block are refused (the library would read or write through them). */
static int py_cls_self(const py_class_desc *d, PyObject *o, py_ptr_object **out, const char *fn) {
  py_ptr_object *p = py_find_ptr(o);
  for (; p; p = (p->next && py_ptr_check(p->next)) ? (py_ptr_object *)p->next : NULL)
    if (py_type_accepts(py_types[d->self_ty], p->ty)) break;
  if (!p || !p->ptr || !py_block_live(p)) {
    py_raise_conv(PY_ERR_TYPE, fn, "1", d->self_ctype);
    return -1;
  }
  *out = p;
  return 0;
}

PyObject *py_cls_new(const py_class_desc *d, PyObject *args) {
  char fn[96], fmt[100];
  py_fname(fn, sizeof fn, "new_", d, "");
  /* A pointer class has a block of one element and takes no argument; an array class reads its
     count from the first one. */
  size_t n = 1;
  if (d->is_array) {
    PyObject *a0;
    snprintf(fmt, sizeof fmt, "O:%s", fn);
    if (!PyArg_ParseTuple(args, fmt, &a0)) return NULL;
    int r = py_in_size(a0, &n);
    if (r) {
      py_raise_conv(r, fn, "1", "size_t");
      return NULL;
    }
  } else {
    snprintf(fmt, sizeof fmt, ":%s", fn);
    if (!PyArg_ParseTuple(args, fmt)) return NULL;
  }
  /* Zero-filled: a fresh element reads 0 (or a null handle), never garbage. */
  py_block *b = (py_block *)calloc(1, sizeof *b);
  /* The division keeps n * elsize from overflowing. With a 64-bit size_t and eight-byte elements,
     the largest count let through is 2**61 - 1. An array of 0 elements still gets a valid address. */
  void *data = (n <= ((size_t)-1) / d->elsize) ? calloc(n ? n : 1, d->elsize) : NULL;
  /* A lack of memory gives None here instead of raising; whichever allocation did succeed is
     freed. */
  if (!b || !data) {
    free(b);
    free(data);
    Py_RETURN_NONE;
  }
  b->count = n;
  b->data = data;
  /* The new object is the owner and brings the block's reference count from 0 to 1. */
  PyObject *o = py_ptr_new(data, py_types[d->self_ty], 1, b);
  if (!o) {
    free(data);
    free(b);
    return NULL;
  }
  return o;
}

PyObject *py_cls_delete(const py_class_desc *d, PyObject *args) {
  char fn[96], fmt[100];
  py_fname(fn, sizeof fn, "delete_", d, "");
  snprintf(fmt, sizeof fmt, "O:%s", fn);
  PyObject *a0;
  if (!PyArg_ParseTuple(args, fmt, &a0)) return NULL;
  if (a0 == Py_None) Py_RETURN_NONE;
  py_ptr_object *p = py_find_ptr(a0);
  for (; p; p = (p->next && py_ptr_check(p->next)) ? (py_ptr_object *)p->next : NULL)
    if (py_type_accepts(py_types[d->self_ty], p->ty)) break;
  if (!p) {
    py_raise_conv(PY_ERR_TYPE, fn, "1", d->self_ctype);
    return NULL;
  }
  /* Clears ownership so that dropping this object later does not call the class's destroy function
     for the same data. */
  p->own = 0;
  /* The freed mark sits in the block, where every view of the data sees it. Deleting twice,
     through the same object or another one, therefore has no further effect. Data that is pinned
     stays until py_unpin takes the last pin off. */
  if (p->blk && !p->blk->freed) {
    p->blk->freed = 1;
    if (!p->blk->pins) {
      free(p->blk->data);
      p->blk->data = NULL;
    }
  }
  Py_RETURN_NONE;
}

/* Converts v straight into the element. The converters write only on success, so a refused value
   leaves the old one in place. For a handle the bare address is stored, and no reference to v is
   taken. */
static int py_cls_store(const py_class_desc *d, void *at, PyObject *v) {
  switch (d->elem) {
    case PY_ELEM_INT: return py_in_int(v, (int *)at);
    case PY_ELEM_LONG: return py_in_long(v, (long long *)at);
    case PY_ELEM_DOUBLE: return py_in_double(v, (double *)at);
    default: return py_in_handle(v, py_types[d->elem_ty], (void **)at);
  }
}

/* Counterpart of py_cls_store. A NULL handle is returned as None, and another handle as a pointer
   object that does not own it. */
static PyObject *py_cls_load(const py_class_desc *d, const void *at) {
  switch (d->elem) {
    case PY_ELEM_INT: return py_int_from_long(*(const int *)at);
    case PY_ELEM_LONG: return PyLong_FromLongLong(*(const long long *)at);
    case PY_ELEM_DOUBLE: return PyFloat_FromDouble(*(const double *)at);
    default: return py_ret_handle(*(void *const *)at, py_types[d->elem_ty]);
  }
}

PyObject *py_cls_assign(const py_class_desc *d, PyObject *args) {
  char fn[96], fmt[100];
  py_fname(fn, sizeof fn, "", d, "_assign");
  snprintf(fmt, sizeof fmt, "OO:%s", fn);
  PyObject *a0, *a1;
  py_ptr_object *p;
  /* The tests run in this order because p is set only once the arguments are parsed and the first
     one is accepted. */
  if (!PyArg_ParseTuple(args, fmt, &a0, &a1) || py_cls_self(d, a0, &p, fn) < 0) return NULL;
  int r = py_cls_store(d, p->ptr, a1);
  if (r) {
    py_raise_conv(r, fn, "2", d->elem_ctype);
    return NULL;
  }
  Py_RETURN_NONE;
}

PyObject *py_cls_value(const py_class_desc *d, PyObject *args) {
  char fn[96], fmt[100];
  py_fname(fn, sizeof fn, "", d, "_value");
  snprintf(fmt, sizeof fmt, "O:%s", fn);
  PyObject *a0;
  py_ptr_object *p;
  if (!PyArg_ParseTuple(args, fmt, &a0) || py_cls_self(d, a0, &p, fn) < 0) return NULL;
  PyObject *r = py_cls_load(d, p->ptr);
  /* Handles come back as instances of their registered class, if there is one. A NULL result from
     a failed load passes through unchanged. */
  return d->elem == PY_ELEM_HANDLE ? py_wrap_registered(r) : r;
}

/* The index argument of an array element function, checked against the
   element count that new gave the block. */
static int py_cls_index(const py_class_desc *d, py_ptr_object *p, PyObject *o, size_t *i, const char *fn) {
  int r = py_in_size(o, i);
  /* Valid indices run from 0 to count - 1: with three elements, index 3 gives PY_ERR_INDEX.
     Negative numbers have already been refused by py_in_size. */
  if (!r && p->blk && *i >= p->blk->count) r = PY_ERR_INDEX;
  if (r) {
    py_raise_conv(r, fn, "2", "size_t");
    return -1;
  }
  (void)d;
  return 0;
}

PyObject *py_cls_getitem(const py_class_desc *d, PyObject *args) {
  char fn[96], fmt[100];
  py_fname(fn, sizeof fn, "", d, "___getitem__");
  snprintf(fmt, sizeof fmt, "OO:%s", fn);
  PyObject *a0, *a1;
  py_ptr_object *p;
  size_t i;
  if (!PyArg_ParseTuple(args, fmt, &a0, &a1) || py_cls_self(d, a0, &p, fn) < 0 ||
      py_cls_index(d, p, a1, &i, fn) < 0)
    return NULL;
  return py_cls_load(d, (const char *)p->ptr + i * d->elsize);
}

PyObject *py_cls_setitem(const py_class_desc *d, PyObject *args) {
  char fn[96], fmt[100];
  py_fname(fn, sizeof fn, "", d, "___setitem__");
  snprintf(fmt, sizeof fmt, "OOO:%s", fn);
  PyObject *a0, *a1, *a2;
  py_ptr_object *p;
  size_t i;
  if (!PyArg_ParseTuple(args, fmt, &a0, &a1, &a2) || py_cls_self(d, a0, &p, fn) < 0 ||
      py_cls_index(d, p, a1, &i, fn) < 0)
    return NULL;
  int r = py_cls_store(d, (char *)p->ptr + i * d->elsize, a2);
  if (r) {
    py_raise_conv(r, fn, "3", d->elem_ctype);
    return NULL;
  }
  Py_RETURN_NONE;
}

PyObject *py_cls_cast(const py_class_desc *d, PyObject *args) {
  char fn[96], fmt[100];
  py_fname(fn, sizeof fn, "", d, "_cast");
  snprintf(fmt, sizeof fmt, "O:%s", fn);
  PyObject *a0;
  py_ptr_object *p;
  if (!PyArg_ParseTuple(args, fmt, &a0)) return NULL;
  if (a0 == Py_None) Py_RETURN_NONE;
  if (py_cls_self(d, a0, &p, fn) < 0) return NULL;
  /* The result is a view that does not own the data but shares the block, so it sees a later
     delete and the same element count. */
  return py_wrap_registered(py_ptr_new(p->ptr, py_types[d->cast_ty], 0, p->blk));
}

PyObject *py_cls_frompointer(const py_class_desc *d, PyObject *args) {
  char fn[96], fmt[100];
  py_fname(fn, sizeof fn, "", d, "_frompointer");
  snprintf(fmt, sizeof fmt, "O:%s", fn);
  PyObject *a0;
  if (!PyArg_ParseTuple(args, fmt, &a0)) return NULL;
  if (a0 == Py_None) Py_RETURN_NONE;
  py_ptr_object *p = NULL;
  /* fp_accept lists type indices and ends with a negative one. The whole chain of a0 is searched
     for one type before the next is tried, so earlier entries take precedence. */
  for (const int *t = d->fp_accept; *t >= 0 && !p; ++t) {
    py_ptr_object *q = py_find_ptr(a0);
    for (; q; q = (q->next && py_ptr_check(q->next)) ? (py_ptr_object *)q->next : NULL)
      if (py_type_accepts(py_types[*t], q->ty)) {
        p = q;
        break;
      }
  }
  if (!p || !py_block_live(p)) {
    py_raise_conv(PY_ERR_TYPE, fn, d->fp_label, d->fp_ctype);
    return NULL;
  }
  /* A null pointer becomes None, so no object with a NULL address is made. */
  if (!p->ptr) Py_RETURN_NONE;
  return py_wrap_registered(py_ptr_new(p->ptr, py_types[d->self_ty], 0, p->blk));
}

/* Attaches a Python class to the type. The class record collects what py_wrap_registered needs to
   make instances and what py_ptr_dealloc needs to destroy them, and it holds a reference to each. */
PyObject *py_cls_register(const py_class_desc *d, PyObject *args) {
  PyObject *cls;
  if (!PyArg_ParseTuple(args, "O:swigregister", &cls)) return NULL;
  py_class_data *cd = (py_class_data *)calloc(1, sizeof *cd);
  if (!cd) return PyErr_NoMemory();
  Py_INCREF(cls);
  cd->klass = cls;
  cd->newraw = PyObject_GetAttrString(cls, "__new__");
  if (cd->newraw) {
    cd->newargs = PyTuple_Pack(1, cls);
    if (!cd->newargs) {
      Py_DECREF(cd->newraw);
      Py_DECREF(cls);
      free(cd);
      return NULL;
    }
  } else {
    PyErr_Clear();
    Py_INCREF(cls);
    /* A class without __new__ is stored here itself, with a reference of its own, so that the code
       releasing the record need not tell the two cases apart. */
    cd->newargs = cls;
  }
  cd->destroy = PyObject_GetAttrString(cls, "__swig_destroy__");
  /* The destroy function is optional; without it a dropped owner takes the other branches of
     py_ptr_dealloc. */
  if (!cd->destroy) PyErr_Clear();

  py_type_info *t = py_types[d->self_ty];
  /* Only a record that this type owns is replaced and freed. One it received from another type's
     registration still belongs there. */
  py_class_data *old = t->owndata ? (py_class_data *)t->clientdata : NULL;
  t->clientdata = cd;
  t->owndata = 1;
  /* Types accepted in place of this one use its class until they get their own. They are not
     marked as owners, so the record is not freed through them. */
  for (py_cast_info *c = t->cast; c; c = c->next)
    if (!c->type->clientdata) c->type->clientdata = cd;
  if (old) {
    /* Accepted types that took the old record follow the new one. */
    for (py_cast_info *c = t->cast; c; c = c->next)
      if (c->type->clientdata == old) c->type->clientdata = cd;
    Py_XDECREF(old->klass);
    Py_XDECREF(old->newraw);
    Py_XDECREF(old->newargs);
    Py_XDECREF(old->destroy);
    free(old);
  }
  Py_RETURN_NONE;
}

/* ======================================================================= */
/* "cvar"                                                                   */
/* ======================================================================= */

typedef struct {
  PyObject_HEAD
} py_cvar_object;

static PyObject *py_cvar_name_get(const char *name) {
  /* VNT_NULL stands for the null pointer, which is None in Python. */
  if (strcmp(name, "VNT_NULL") == 0) Py_RETURN_NONE;
  if (strcmp(name, "ext_name") == 0) return py_text_from_cstr(PY_MODULE_NAME_STR);
  PyErr_SetString(PyExc_NameError, "Unknown C global variable");
  return NULL;
}

static const char *py_attr_name(PyObject *n, PyObject **keep) {
  const char *s;
  Py_ssize_t len;
  /* *keep has to be released by the caller, after the last use of the returned string. It is NULL
     when the conversion failed, so releasing it is harmless then too. */
  if (py_text_bytes(n, &s, &len, keep) < 0) return NULL;
  return s;
}

static PyObject *py_cvar_getattro(PyObject *self, PyObject *name) {
  PyObject *keep;
  const char *s = py_attr_name(name, &keep);
  if (!s) return PyObject_GenericGetAttr(self, name);
  PyObject *r;
  /* Names such as __class__ go to the ordinary lookup, so the object still behaves like a normal
     Python object; all other names are looked up as library variables. */
  if (strncmp(s, "__", 2) == 0)
    r = PyObject_GenericGetAttr(self, name);
  else
    r = py_cvar_name_get(s);
  Py_XDECREF(keep);
  return r;
}

static int py_cvar_setattro(PyObject *self, PyObject *name, PyObject *v) {
  (void)self;
  (void)v;
  PyObject *keep;
  const char *s = py_attr_name(name, &keep);
  /* Assigning and deleting fail for every name. The two known variables give AttributeError as
     read-only, and any other name gives NameError. */
  if (s && (strcmp(s, "VNT_NULL") == 0 || strcmp(s, "ext_name") == 0)) {
    PyGILState_STATE gs = PyGILState_Ensure();
    PyErr_Format(PyExc_AttributeError, "Variable %s is read-only.", s);
    PyGILState_Release(gs);
  } else {
    PyErr_SetString(PyExc_NameError, "Unknown C global variable");
  }
  Py_XDECREF(keep);
  return -1;
}

static PyObject *py_cvar_repr(PyObject *self) {
  (void)self;
  return py_text_from_cstr("<Swig global variables>");
}

static PyObject *py_cvar_str(PyObject *self) {
  (void)self;
  /* Entries are kept newest first: ext_name was linked after VNT_NULL. */
  return py_text_from_cstr("(ext_name, VNT_NULL)");
}

static PyTypeObject py_cvar_type;

PyObject *py_cvar_get(void) {
  /* Made on the first call and kept from then on. No reference is added when it is returned. */
  static PyObject *cvar;
  if (cvar) return cvar;
  py_cvar_type.tp_name = "swigvarlink";
  py_cvar_type.tp_basicsize = sizeof(py_cvar_object);
  py_cvar_type.tp_getattro = py_cvar_getattro;
  py_cvar_type.tp_setattro = py_cvar_setattro;
  py_cvar_type.tp_repr = py_cvar_repr;
  py_cvar_type.tp_str = py_cvar_str;
  py_cvar_type.tp_flags = Py_TPFLAGS_DEFAULT;
  if (PyType_Ready(&py_cvar_type) < 0) return NULL;
  cvar = (PyObject *)PyObject_New(py_cvar_object, &py_cvar_type);
  return cvar;
}

/* ======================================================================= */
/* Small hand-written module functions                                      */
/* ======================================================================= */

/* Listed first in the method table by convention; it returns None (a null result
   without an exception would be a SystemError in the interpreter). */
PyObject *SWIG_PyInstanceMethod_New(PyObject *self, PyObject *arg) {
  (void)self;
  (void)arg;
  Py_RETURN_NONE;
}

/* ---- lengths the problem gives ------------------------------------------- */

int py_problem_size(void *env, void *lp, int what, long long *n) {
  *n = 0;
  /* Nothing is asked of the library in this case: the length is 0 and the status is success. */
  if (what == PY_SIZE_NONE) return 0;
  /* Other Python threads may run during the library calls, so nothing up to the restore below may
     touch Python objects. */
  PyThreadState *ts = PyEval_SaveThread();
  /* The solution-information query checks the handles and needs nothing else
     of the problem: its status is the one every entry gives these handles. */
  int st = VNTSsolninfo((VNTCENVptr)env, (VNTCLPptr)lp, NULL, NULL, NULL, NULL);
  int len = 0;
  /* For the two kinds with one extra entry, a failed handle check is not reported: the length
     stays 0 and the status becomes 0. Otherwise a problem with five columns gives 5 for
     PY_SIZE_COLS and 6 for PY_SIZE_COLS1. */
  if (st && (what == PY_SIZE_COLS1 || what == PY_SIZE_ROWS1)) st = 0;
  else if (!st) {
    switch (what) {
      case PY_SIZE_COLS: len = VNTSgetnumcols((VNTCENVptr)env, (VNTCLPptr)lp); break;
      case PY_SIZE_ROWS: len = VNTSgetnumrows((VNTCENVptr)env, (VNTCLPptr)lp); break;
      case PY_SIZE_COLS1: len = VNTSgetnumcols((VNTCENVptr)env, (VNTCLPptr)lp) + 1; break;
      case PY_SIZE_ROWS1: len = VNTSgetnumrows((VNTCENVptr)env, (VNTCLPptr)lp) + 1; break;
      /* The arrays are passed as NULL because only the length is wanted. Unlike the counts above,
         these two queries return a status of their own, which becomes the result. */
      case PY_SIZE_DNORMS: st = VNTSgetdnorms((VNTCENVptr)env, (VNTCLPptr)lp, NULL, NULL, &len); break;
      default: st = VNTSgetpnorms((VNTCENVptr)env, (VNTCLPptr)lp, NULL, NULL, &len); break;
    }
  }
  PyEval_RestoreThread(ts);
  *n = len;
  return st;
}
