/*
 * Module initialisation. Import runs no library code: it creates the module
 * with its method table, sets up and shares the type table, installs "cvar"
 * and the constants, and nothing else.
 */
#include "pybridge.h"

#ifndef PY_API_VERSION
#define PY_API_VERSION PYTHON_API_VERSION
#endif

#if PY_IS3
static struct PyModuleDef py_moddef = {
    PyModuleDef_HEAD_INIT, PY_MODULE_NAME_STR, py_module_doc, -1, py_methods, NULL, NULL, NULL, NULL,
};
#endif

/* The only symbol the module exports. */
__attribute__((visibility("default"))) PY_MODINIT_TYPE PY_MODINIT_NAME(PY_MODULE_NAME)(void) {
  PyObject *m = NULL;
#if PY_IS3
  m = PyModule_Create2(&py_moddef, PY_API_VERSION);
#else
  m = Py_InitModule4(PY_MODULE_NAME_STR, py_methods, py_module_doc, NULL, PY_API_VERSION);
#endif
  if (!m) PY_MODINIT_RETURN(NULL);
  PyObject *d = PyModule_GetDict(m); /* borrowed */
  py_types_setup();
  if (py_ptr_type_ready() < 0 || py_blocks_init() < 0) goto fail;
  PyObject *cvar = py_cvar_get();
  if (!cvar || PyDict_SetItemString(d, "cvar", cvar) < 0) goto fail;
  if (py_add_constants(d) < 0) goto fail;
  py_bridge_init();
#if PY_VERSION_HEX < 0x03070000
  PyEval_InitThreads();
#endif
  PY_MODINIT_RETURN(m);
fail:
#if PY_IS3
  Py_DECREF(m);
#endif
  PY_MODINIT_RETURN(NULL);
}
