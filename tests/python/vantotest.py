"""Shared helpers of the Python module tests (Python 2.7 and 3).

The Python package that normally sits on top of the module is not part of
this project, so the helpers build the few package-like things the tests need:
classes over the module's class functions, the declaration table, and the
constants of the library's public headers.
"""
import glob
import os
import re
import shutil
import subprocess
import tempfile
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
    """Object-like VNT* macros of the public headers and the enumerators they
    make from code tables, name -> value text (the generator's reading)."""
    gen = load_decl_module(os.path.join(os.path.dirname(os.environ["VANTO_DECL"]), "gen_wrappers.py"))
    return gen.parse_headers(sorted(glob.glob(os.path.join(os.environ["VANTO_INCLUDE"], "*.h"))))


def load_decl_module(path):
    ns = {"__name__": "gen_wrappers"}
    with open(path) as f:
        exec(compile(f.read(), path, "exec"), ns)

    class M(object):
        pass
    m = M()
    m.__dict__.update(ns)
    return m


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


_CLASSES = {}


def make_class(name, module=None):
    """A class like the package's: keeps the owning pointer object in "this",
    offers delete as its destroy hook and registers itself once (the same
    class is returned for the same name and module)."""
    m = module or vnt
    key = (id(m), name)
    if key not in _CLASSES:
        _CLASSES[key] = _new_class(name, m)
    return _CLASSES[key]


def _new_class(name, m):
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


def ints(values):
    """An intArray holding values (at least one element)."""
    a = make_class("intArray")(max(len(values), 1))
    for i, v in enumerate(values):
        a[i] = v
    return a


def doubles(values):
    """A doubleArray holding values (at least one element)."""
    a = make_class("doubleArray")(max(len(values), 1))
    for i, v in enumerate(values):
        a[i] = v
    return a


def listed(array, n):
    return [array[i] for i in range(n)]


class Lines(object):
    """A message destination that keeps the lines written to it."""

    def __init__(self):
        self.texts = []

    def _write_wrap(self, text):
        self.texts.append(text)


class Problem(object):
    """An environment with one problem and a scratch folder, all freed at the
    end of the test."""

    def __init__(self, test, name="problem"):
        self.test = test
        self.env = open_env(test)
        st = make_class("intPtr")()
        self.lp = vnt.VNTXcreateprob(self.env, st, name)
        test.assertEqual(st.value(), 0)
        holder = make_class("VNTLPptrPtr")()
        holder.assign(self.lp)
        test.addCleanup(vnt.VNTXfreeprob, self.env, holder)
        self.dir = tempfile.mkdtemp()
        test.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def read_lp(self, text):
        """Replaces the problem by the model of an LP-format text."""
        path = self.path("model.lp")
        with open(path, "w") as f:
            f.write(text)
        self.test.assertEqual(vnt.VNTXreadcopyprob(self.env, self.lp, path), 0)

    def error_lines(self):
        """The lines the library prints on the error channel from now on."""
        holders = [make_class("VNTCHANNELptrPtr")() for _ in range(4)]
        self.test.assertEqual(vnt.VNTXgetchannels(self.env, *holders), 0)
        dest = Lines()
        channel = holders[2].value()
        self.test.assertEqual(vnt.VNTXaddfuncdest(self.env, channel, dest), 0)
        self.test.addCleanup(vnt.VNTXdelfuncdest, self.env, channel, dest)
        return dest.texts


def run_python(code):
    """Runs code in a fresh interpreter with the same module path; returns
    (exit status, stdout, stderr)."""
    p = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=dict(os.environ))
    out, err = p.communicate()
    return p.returncode, out.decode("latin-1"), err.decode("latin-1")


def write_generated_lp(path, n, m, seed):
    """A generated LP in LP format: max c'x, Ax <= b, 0 <= x <= 10, with
    integer data of a fixed generator; the dual simplex needs a few hundred
    iterations for n=300, m=200."""
    state = [seed]

    def draw(k):  # a small linear congruential generator, the same everywhere
        state[0] = (state[0] * 1103515245 + 12345) % 2147483648
        return state[0] % k

    with open(path, "w") as f:
        f.write("Maximize\n obj:" + "".join(" + %d x%d" % (1 + draw(20), j) for j in range(n)) + "\nSubject To\n")
        for i in range(m):
            terms = "".join(" + %d x%d" % (1 + draw(9), j) for j in range(n) if draw(2))
            f.write(" c%d:%s <= %d\n" % (i, terms or " 0 x0", 50 + draw(150)))
        f.write("Bounds\n" + "".join(" 0 <= x%d <= 10\n" % j for j in range(n)) + "End\n")


def generated_lp(test, env, n=300, m=200, seed=7):
    """A problem of env holding the generated LP; the test frees it at its end."""
    d = tempfile.mkdtemp()
    path = os.path.join(d, "generated.lp")
    write_generated_lp(path, n, m, seed)
    st = vnt.new_intPtr()
    lp = vnt.VNTXcreateprob(env, st, "generated")
    test.assertEqual(vnt.intPtr_value(st), 0)
    vnt.delete_intPtr(st)
    holder = vnt.new_VNTLPptrPtr()
    vnt.VNTLPptrPtr_assign(holder, lp)

    def free():
        vnt.VNTXfreeprob(env, holder)
        vnt.delete_VNTLPptrPtr(holder)
    test.addCleanup(free)
    test.assertEqual(vnt.VNTXreadcopyprob(env, lp, path), 0)
    os.remove(path)
    os.rmdir(d)
    return lp


class PyEnvironment(object):
    """The package's environment object as the bridges see it: the library
    environment, its callback lock, and the callback objects as attributes."""

    def __init__(self, test):
        self.env = open_env(test)
        self._Environment__lock = vnt.init_callback_lock(self.env)
        test.addCleanup(vnt.finit_callback_lock, self.env, self._Environment__lock)


class Holder(object):
    """An environment object of its own for registrations only: a callback
    lock (made by module m) that the test frees at its end, no environment."""

    def __init__(self, test, tag=None, m=None):
        m = m or vnt
        self.tag = tag
        self._Environment__lock = m.init_callback_lock(None)
        test.addCleanup(m.finit_callback_lock, None, self._Environment__lock)


class Callback(object):
    """A callback object: counts its calls and runs body(self) in each."""

    def __init__(self, pyenv, body=None):
        self._env = pyenv
        self.body = body
        self.calls = 0

    def __call__(self):
        self.calls += 1
        if self.body:
            self.body(self)


def itcount(cb):
    """The iteration count of the running optimizer, from inside callback cb."""
    return vnt.fast_getcallbackinfo(cb._cbstruct, vnt.VNT_CALLBACK_INFO_ITCOUNT_LONG, RuntimeError)
