"""Shared helpers of the Python module tests (Python 2.7 and 3).

The Python package that normally sits on top of the module is not part of
this project, so the helpers build the few package-like things the tests need:
classes over the module's class functions, the declaration table, and the
constants of the library's public headers.
"""
import glob
import os
import re
import subprocess
import sys

import py1013_vanto124 as vnt

MODULE = vnt


def load_decl():
    ns = {}
    path = os.environ["VANTO_DECL"]
    with open(path) as f:
        exec(compile(f.read(), path, "exec"), ns)
    return ns


def header_macros():
    """Object-like VNT* macros of the public headers, name -> value text."""
    macros = {}
    rx = re.compile(r"^\s*#\s*define\s+(VNT\w*)(\(?)\s*(.*?)\s*(/\*.*)?$")
    for p in glob.glob(os.path.join(os.environ["VANTO_INCLUDE"], "*.h")):
        with open(p) as f:
            for line in f:
                m = rx.match(line)
                if m and not m.group(2) and m.group(3):
                    macros[m.group(1)] = m.group(3)
    return macros


def c_value(text):
    """The value of a simple C constant expression of the headers."""
    t = text.strip()
    while t.startswith("(") and t.endswith(")"):
        t = t[1:-1].strip()
    if t.startswith("'") and t.endswith("'") and len(t) == 3:
        return t[1]
    if t.startswith('"') and t.endswith('"'):
        return t[1:-1]
    t = re.sub(r"(?<=[0-9])(LL|ULL|UL|L|U|ll|ull|ul|l|u)$", "", t)
    if re.match(r"^-?[0-9]+$", t):
        return int(t)
    if re.match(r"^-?0[xX][0-9a-fA-F]+$", t):
        return int(t, 16)
    return float(t)


def make_class(name, module=None):
    """A class like the package's: keeps the owning pointer object in "this",
    offers delete as its destroy hook and registers itself once."""
    m = module or vnt
    new = getattr(m, "new_" + name)
    methods = {}

    def __init__(self, *args):
        self.this = new(*args)

    methods["__init__"] = __init__
    methods["__swig_destroy__"] = getattr(m, "delete_" + name)
    for suffix in ("assign", "value", "cast", "frompointer", "__getitem__", "__setitem__"):
        fn = getattr(m, "%s_%s" % (name, suffix), None)
        if fn is not None:
            key = suffix if suffix.startswith("__") else suffix
            methods[key] = (lambda f: (lambda self, *a: f(self, *a)))(fn)
    cls = type(name, (object,), methods)
    getattr(m, name + "_swigregister")(cls)
    return cls


def open_env(test):
    """Opens an environment that the test closes at its end."""
    st = vnt.new_intPtr()
    env = vnt.VNTXopenVANTO(st)
    test.assertEqual(vnt.intPtr_value(st), 0)
    vnt.delete_intPtr(st)
    holder = vnt.new_VNTENVptrPtr()
    vnt.VNTENVptrPtr_assign(holder, env)

    def close():
        vnt.VNTXcloseVANTO(holder)
        vnt.delete_VNTENVptrPtr(holder)
    test.addCleanup(close)
    return env


def run_python(code):
    """Runs code in a fresh interpreter with the same module path; returns
    (exit status, stdout, stderr)."""
    p = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=dict(os.environ))
    out, err = p.communicate()
    return p.returncode, out.decode("latin-1"), err.decode("latin-1")
