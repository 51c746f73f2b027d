#!/usr/bin/env python3
"""Writes the wrapper source of the Python module from its declaration table.

    gen_wrappers.py DECL_FILE OUT_DIR HEADER...

    gen_wrappers.py --extra=MORE_DECL ...   (test builds: further rows)
    gen_wrappers.py --tables=T1,T2 ...      (tables that give the constants'
                                            meanings: an error table, the
                                            parameter meanings)

DECL_FILE is vanto_decl.py; OUT_DIR receives vanto_raw_wrap.c (type table,
constants, class functions, wrappers, method table) and py_types.h (the index
of each type record). The HEADERs are the library's public headers: the
values of the constants are taken from their macros, and a constant that the
headers do not define is left out (and counted in the report line).
"""
import os
import re
import sys

# Output conversions other than out_fixed_string stand for several C
# parameters: the runtime's py_out_<kind>_t record and the fields passed.
OUT_LISTS = {
    "out_string": "buf, space, surplus",
    "out_char_range": "buf, begin, end",
    "out_string_list": "names, store, space, surplus, begin, end",
    "out_sparse": "nzcnt, beg, ind, val, space, surplus, begin, end",
    "out_qconstr": "linind, linval, linspace, linsurplus, quadrow, quadcol, quadval, quadspace, quadsurplus",
}
# The matrix conversion stands for three C parameters: begin, index, value.
ARG_CONVS = ("handle", "slot", "int", "long", "size", "double", "char", "cstring", "string",
             "string_list", "byte_list", "chars_out", "char_out", "object", "address", "matrix",
             "out_fixed_string", "callback", "funcdest", "cbstruct", "cbresult", "nodeinfo", "userhandle",
             "seqnum_out") + tuple(OUT_LISTS)
RESULTS = ("status", "count64", "text", "handle", "none")
# Lengths the problem gives ("n=cols" ...): the runtime's measure of each.
# "hist": a histogram over the key of the argument before it, one entry more
# than the rows ('c') or the columns ('r'); nothing is measured for another
# key, which the entry refuses without writing.
PROBLEM_SIZES = {"cols": "PY_SIZE_COLS", "rows": "PY_SIZE_ROWS", "dnorms": "PY_SIZE_DNORMS",
                 "pnorms": "PY_SIZE_PNORMS", "hist": "(a%(key)d == 'c' ? PY_SIZE_ROWS1 : a%(key)d == 'r' ? PY_SIZE_COLS1 : PY_SIZE_NONE)"}


class DeclError(Exception):
    pass


def load_decl(path):
    ns = {}
    with open(path) as f:
        exec(compile(f.read(), path, "exec"), ns)
    return ns


def all_types(decl):
    """Every type record as (name, spellings, accepted), sorted by name bytes."""
    recs = [(n, s, tuple(a)) for n, s, a in decl["TYPES"]]
    for base, spellings in decl["COMPANION_BASES"]:
        recs.append((base, spellings, (base + "Ptr", base + "Array")))
        recs.append((base + "Ptr", "", ()))
        recs.append((base + "Array", "", ()))
    recs.sort(key=lambda r: r[0].encode("ascii"))
    names = [r[0] for r in recs]
    if len(set(names)) != len(names):
        raise DeclError("duplicate type record")
    for _, _, acc in recs:
        for a in acc:
            if a not in names:
                raise DeclError("accepted type %s has no record" % a)
    return recs


def class_functions(cls):
    name, kind = cls[0], cls[1]
    if kind == "ptr":
        return [("new_" + name, "new"), ("delete_" + name, "delete"), (name + "_assign", "assign"),
                (name + "_value", "value"), (name + "_cast", "cast"),
                (name + "_frompointer", "frompointer"), (name + "_swigregister", "register")]
    return [("new_" + name, "new"), ("delete_" + name, "delete"), (name + "___getitem__", "getitem"),
            (name + "___setitem__", "setitem"), (name + "_cast", "cast"),
            (name + "_frompointer", "frompointer"), (name + "_swigregister", "register")]


def parse_headers(paths):
    """Object-like macros of the headers whose names begin with VNT, and the
    enumerators that a header makes from the rows of a code table (.def):
    "#define ROW(name, code...) PREFIX##name = code," or, for rows that give
    the whole name, "#define ROW(name, code...) name = code," applied to the
    rows "ROW(NAME, CODE...)" of the tables in the headers' folders."""
    macros = {}
    rx = re.compile(r"^\s*#\s*define\s+(VNT\w*)(\(?)\s*(.*?)\s*(/\*.*)?$")
    rx_row = re.compile(r"^\s*#\s*define\s+(VNT\w*)\(\s*(\w+)\s*,\s*(\w+)[^)]*\)\s+(?:(VNT\w*)##)?\2\s*=\s*\3\s*,")
    rows = {}
    for p in paths:
        with open(p) as f:
            for line in f:
                m = rx_row.match(line)
                if m:
                    rows[m.group(1)] = m.group(4) or ""
                    continue
                m = rx.match(line)
                if m and not m.group(2) and m.group(3):
                    macros[m.group(1)] = m.group(3)
    rx_use = re.compile(r"^\s*(VNT\w*)\(\s*(\w+)\s*,\s*(-?\w+|'[^'\\]')")
    for d in sorted(set(os.path.dirname(p) for p in paths)):
        for name in sorted(os.listdir(d)):
            if not name.endswith(".def"):
                continue
            with open(os.path.join(d, name)) as f:
                for line in f:
                    m = rx_use.match(line)
                    if m and m.group(1) in rows:
                        macros[rows[m.group(1)] + m.group(2)] = m.group(3)
    return macros


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def c_doc(s):
    """A C string literal of a docstring, one literal per line."""
    lines = s.split("\n")
    return " ".join(c_string(l)[:-1] + '\\n"' for l in lines[:-1]) + " " + c_string(lines[-1])


def check_format(row):
    name, entry, fmt, args, result, gil = row
    if ":" not in fmt or fmt.split(":", 1)[1] != name:
        raise DeclError("%s: format %r must end with ':%s'" % (name, fmt, name))
    units = fmt.split(":", 1)[0].replace("|", "")
    if units != "O" * len(args):
        raise DeclError("%s: format %r needs one O per argument (%d)" % (name, fmt, len(args)))
    for conv, label, ctype in args:
        if conv.split()[0] not in ARG_CONVS:
            raise DeclError("%s: unknown conversion %r" % (name, conv))
    if result.split()[0] not in RESULTS:
        raise DeclError("%s: unknown result %r" % (name, result))
    if gil not in ("release", "hold"):
        raise DeclError("%s: GIL column must be release or hold" % name)


def gen_wrapper(row, type_index, optimizers=()):
    name, entry, fmt, args, result, gil = row
    check_format(row)
    optimizer = name in optimizers
    if optimizer and (gil != "release" or not args or args[0][0] != "handle _p_vntenv"):
        raise DeclError("%s: an optimizer row releases the lock and takes the environment first" % name)

    def tref(t):
        if t not in type_index:
            raise DeclError("%s: unknown type %s" % (name, t))
        return "py_types[PYT_%s]" % t

    out = []
    w = out.append
    n = len(args)
    w("static PyObject *w_%s(PyObject *self, PyObject *args) {" % name)
    w("  (void)self;")
    w("  PyGILState_STATE gs = PyGILState_Ensure();")
    w("  py_frame fr;")
    w("  py_frame_init(&fr);")
    w("  PyObject *res = NULL;")
    if n:
        w("  int r = 0;")
        w("  PyObject *o[%d] = {%s};" % (n, ", ".join(["NULL"] * n)))
    decls, convs, calls, after, checks, pre, measures, post = [], [], [], [], [], [], [], []
    rkind = result.split()[0]
    units = fmt.split(":", 1)[0]
    optional_from = units.index("|") if "|" in units else n
    for i in range(optional_from, n):
        # An optional argument left out converts like None.
        convs.append("  if (!o[%d]) o[%d] = Py_None;" % (i, i))
    for i, (conv, label, ctype) in enumerate(args):
        parts = conv.split()
        measured = [p[2:] for p in parts if p[2:] in PROBLEM_SIZES and p.startswith("n=")]
        parts = [p for p in parts if not (p.startswith("n=") and p[2:] in PROBLEM_SIZES)]
        counted = [p for p in parts if p.startswith("n=")]
        nonzeros = [p for p in parts if p.startswith("nz=")]
        pinned = [p for p in parts if p.startswith("pin=")]
        # "kept=S": the library stores the registration also when it answers S.
        kept = [p[5:] for p in parts if p.startswith("kept=")]
        unpins = "unpins" in parts
        # "lp=K": the problem the measured length belongs to is argument K
        # (2 when not given).
        lparg = [int(p[3:]) - 1 for p in parts if p.startswith("lp=")] or [1]
        parts = [p for p in parts if not p.startswith("n=") and not p.startswith("nz=") and not p.startswith("pin=")
                 and not p.startswith("kept=") and not p.startswith("lp=") and p != "unpins"]
        kind = parts[0]
        if pinned:
            # The library keeps this address (or object): hold it while registered.
            k = int(pinned[0][4:]) - 1
            if kind not in ("handle", "callback", "funcdest") or not (0 <= k < n) \
                    or not args[k][0].startswith("handle"):
                raise DeclError("%s: pin= needs a handle, callback or funcdest argument and an owner handle" % name)
            if kind == "handle":
                hold = "py_pin_set(%s, a%d, o[%d])" % (c_string(name), k, i)
            elif kind == "callback":
                hold = "py_hold_set(%s, a%d, o[%d])" % (c_string(name), k, i)
            else:
                # One held reference per destination, keyed by its channel
                # (the argument before the handle) and handle.
                op = {"add": "py_hold_add", "del": "py_hold_remove_one"}[parts[1]]
                hold = '%s("funcdest", a%d, a%d, o[%d])' % (op, k, i - 1, i)
            stored = " || ".join(["rv == 0"] + ["rv == %d" % int(k) for k in kept])
            after.append("  if ((%s) && %s < 0) {\n    Py_CLEAR(res);\n    goto done;\n  }" % (stored, hold))
        if unpins:
            # Closing the owner ends what the library kept for it.
            if kind != "slot":
                raise DeclError("%s: unpins needs a slot argument" % name)
            pre.append("  void *owner%d = a%d ? *(void **)a%d : NULL;" % (i, i, i))
            after.append("  if (rv == 0 && owner%d) py_pin_drop_owner(owner%d);" % (i, i))
        if nonzeros and kind != "matrix":
            raise DeclError("%s: nz= belongs to a matrix argument" % name)
        # Length checks: (C pointer, element count it has, count argument).
        lengths = []
        for opt, field in ((counted, "beg"), (nonzeros, "ind"), (nonzeros, "val")):
            if not opt or opt[0] == "n=measured":
                continue
            # "n=K": int argument K; "n=E-B": the range of int arguments B..E;
            # "n=#C": the constant C (an array of fixed size).
            spec = opt[0].split("=")[1]
            if spec.startswith("#"):
                if kind not in ("address", "handle") or not spec[1:].isdigit():
                    raise DeclError("%s: n=#C needs an address or handle and a number" % name)
                have = "na%d" % i
                lengths.append(("a%d" % i, have, spec[1:]))
                continue
            ks = [int(x) - 1 for x in spec.split("-")]
            if kind not in ("address", "handle", "string", "string_list", "cstring", "matrix", "chars_out",
                            "byte_list") or len(ks) > 2 \
                    or any(not (0 <= k < n) or args[k][0] != "int" for k in ks):
                raise DeclError("%s: n= needs an address, handle, string, string_list, cstring, chars_out, "
                                "byte_list or matrix and int arguments" % name)
            k = "a%d" % ks[0] if len(ks) == 1 else "((long long)a%d - a%d + 1)" % (ks[0], ks[1])
            if kind == "matrix":
                lengths.append(("a%d.%s" % (i, field), "a%d.n%s" % (i, field), k))
                continue
            if kind == "byte_list":
                # The conversion reads the count itself: it must come first.
                if len(ks) != 1 or ks[0] >= i:
                    raise DeclError("%s: byte_list needs n=K with an earlier int argument K" % name)
                continue
            have = {"address": "na%d" % i, "handle": "na%d" % i, "cstring": "na%d" % i,
                    "chars_out": "na%d" % i, "string": "strlen(a%d)" % i,
                    "string_list": "(size_t)PyList_GET_SIZE(o[%d])" % i}[kind]
            lengths.append(("a%d" % i, have, k))
        for ptr, have, k in lengths:
            # A block, string or list shorter than its count would be read past
            # its end; a null one (0, "", []) is the entry's to answer.
            checks.append("  if (%s && %s > 0 && (size_t)%s > %s) {\n    py_raise_conv(PY_ERR_INDEX, %s, %s, %s);\n    goto done;\n  }"
                          % (ptr, k, k, have, c_string(name), c_string(label), c_string(ctype)))
        if measured:
            # The length the problem gives (its columns, rows or stored norms),
            # measured before the call when the block's length is known.
            k = lparg[0]
            if kind != "handle" or counted or rkind != "status" or not (0 < k < len(args)) \
                    or args[0][0] != "handle _p_vntenv" or args[k][0] != "handle _p_vntlp":
                raise DeclError("%s: n=%s needs a handle argument of a status row whose first "
                                "argument is the environment and whose argument lp=K (2) the problem"
                                % (name, measured[0]))
            counted = ["n=measured"]
            if measured[0] == "hist" and (i == 0 or args[i - 1][0] != "char"):
                raise DeclError("%s: n=hist needs a char argument before it" % name)
            measures.append("  if (!skip && a%d && na%d != (size_t)-1) {\n"
                            "    long long need = 0;\n"
                            "    int mst = py_problem_size(a0, a%d, %s, &need);\n"
                            "    if (mst) {\n      rv = mst;\n      skip = 1;\n"
                            "    } else if ((unsigned long long)need > na%d) {\n"
                            "      py_raise_conv(PY_ERR_INDEX, %s, %s, %s);\n      goto done;\n    }\n  }"
                            % (i, i, k, PROBLEM_SIZES[measured[0]] % {"key": i - 1}, i, c_string(name), c_string(label),
                               c_string(ctype)))
        a = "a%d" % i
        fail = ("  if (r) {\n    if (r != PY_ERR_RAISED) py_raise_conv(r, %s, %s, %s);\n    goto done;\n  }"
                % (c_string(name), c_string(label), c_string(ctype)))
        if kind == "handle" and counted:
            decls.append("  void *%s = NULL;\n  size_t n%s = 0;" % (a, a))
            convs.append("  r = py_in_handle_n(o[%d], %s, &%s, &n%s);" % (i, tref(parts[1]), a, a))
        elif kind == "handle":
            decls.append("  void *%s = NULL;" % a)
            convs.append("  r = py_in_handle(o[%d], %s, &%s);" % (i, tref(parts[1]), a))
        elif kind == "slot":
            decls.append("  void *%s = NULL;" % a)
            convs.append("  {\n    py_type_info *const acc[] = {%s, NULL};\n    r = py_in_slot(o[%d], acc, &%s);\n  }"
                         % (", ".join(tref(t) for t in parts[1:]), i, a))
        elif kind == "int":
            decls.append("  int %s = 0;" % a)
            convs.append("  r = py_in_int(o[%d], &%s);" % (i, a))
        elif kind == "long":
            decls.append("  long long %s = 0;" % a)
            convs.append("  r = py_in_long(o[%d], &%s);" % (i, a))
        elif kind == "size":
            decls.append("  size_t %s = 0;" % a)
            convs.append("  r = py_in_size(o[%d], &%s);" % (i, a))
        elif kind == "double":
            decls.append("  double %s = 0;" % a)
            convs.append("  r = py_in_double(o[%d], &%s);" % (i, a))
        elif kind == "char":
            decls.append("  int %s = 0;" % a)
            convs.append("  r = py_in_char(&fr, o[%d], &%s);" % (i, a))
        elif kind == "cstring" and counted:
            decls.append("  const char *%s = NULL;\n  size_t n%s = 0;" % (a, a))
            convs.append("  r = py_in_cstring_n(&fr, o[%d], %s, &%s, &n%s);" % (i, tref("_p_char"), a, a))
        elif kind == "cstring":
            decls.append("  const char *%s = NULL;" % a)
            convs.append("  r = py_in_cstring(&fr, o[%d], %s, &%s);" % (i, tref("_p_char"), a))
        elif kind == "string":
            decls.append("  const char *%s = NULL;" % a)
            convs.append("  r = py_in_string(&fr, o[%d], &%s);" % (i, a))
        elif kind == "string_list":
            decls.append("  char **%s = NULL;" % a)
            convs.append("  r = py_in_string_list(&fr, o[%d], &%s);" % (i, a))
        elif kind == "byte_list":
            # m bytes, m the value of the int argument that "n=K" names.
            if not counted:
                raise DeclError("%s: byte_list needs n=K" % name)
            decls.append("  char *%s = NULL;" % a)
            convs.append("  r = py_in_byte_list(&fr, o[%d], a%d, &%s);"
                         % (i, int(counted[0][2:]) - 1, a))
        elif kind in ("chars_out", "char_out"):
            # Characters written by the library into a writable buffer; one
            # character needs a buffer of at least one byte.
            decls.append("  char *%s = NULL;\n  size_t n%s = 0;" % (a, a))
            convs.append("  r = py_in_chars_out(&fr, o[%d], &%s, &n%s);" % (i, a, a))
            if kind == "char_out":
                if counted:
                    raise DeclError("%s: char_out takes no n= option" % name)
                checks.append("  if (%s && n%s < 1) {\n    py_raise_conv(PY_ERR_INDEX, %s, %s, %s);\n    goto done;\n  }"
                              % (a, a, c_string(name), c_string(label), c_string(ctype)))
        elif kind in ("callback", "funcdest", "cbstruct"):
            # One Python argument, several C parameters: a callback's handle
            # with the trampoline named (a null function for None), a message
            # destination's handle with messagewrap, or the callback context
            # address as (env, cbdata, wherefrom). "cbstruct live" passes
            # only the record of a call running on this thread (ValueError
            # for any other integer).
            ctype_, conv_fn = ("const cb_struct *", "py_in_cbstruct_live" if "live" in parts[1:]
                               else "py_in_cbstruct") if kind == "cbstruct" else ("void *", "py_in_object")
            decls.append("  %s%s = NULL;" % (ctype_, a))
            if kind == "callback":
                # Only the object the trampoline reads passes (TypeError
                # saying what is expected).
                convs.append("  r = py_in_cbholder(o[%d], %d, %s, %s, &%s);"
                             % (i, parts[-1] == "infocallbackfuncwrap", c_string(name), c_string(label), a))
            else:
                convs.append("  r = %s(o[%d], &%s);" % (conv_fn, i, a))
            convs.append(fail)
            calls.extend({"callback": ["(o[%d] == Py_None ? NULL : %s)" % (i, parts[-1]), a],
                          "funcdest": [a, "messagewrap"],
                          "cbstruct": ["%s->%s" % (a, f) for f in ("env", "cbdata", "wherefrom")]}[kind])
            continue
        elif kind == "cbresult":
            # The information cell, of the type the int argument K names.
            k = int(parts[1]) - 1
            if not (0 <= k < i) or args[k][0] != "int":
                raise DeclError("%s: cbresult needs an earlier int argument" % name)
            decls.append("  void *%s = NULL;" % a)
            convs.append("  r = py_in_cbresult(&fr, o[%d], a%d, &%s);" % (i, k, a))
        elif kind == "nodeinfo":
            # [index, code, result]: three C parameters; the user-handle code
            # appends the handle to the list in item 2 after status 0.
            decls.append("  py_nodeinfo_t %s;" % a)
            convs.append("  r = py_in_nodeinfo(&fr, o[%d], &%s);" % (i, a))
            convs.append(fail)
            calls.extend("%s.%s" % (a, f) for f in ("index", "code", "result"))
            after.append("  if (py_nodeinfo_fill(&%s, rv) < 0) {\n    Py_CLEAR(res);\n    goto done;\n  }" % a)
            continue
        elif kind == "userhandle":
            # Any object; one reference is taken for the child the entry
            # makes, once every argument has converted, and given back when
            # the entry makes none (a nonzero status).
            if rkind != "status":
                raise DeclError("%s: userhandle needs a status result" % name)
            decls.append("  void *%s = NULL;" % a)
            convs.append("  r = py_in_object(o[%d], &%s);" % (i, a))
            pre.append("  Py_INCREF(o[%d]);" % i)
            post.append("    if (rv != 0) Py_DECREF(o[%d]);" % i)
        elif kind == "seqnum_out":
            # A 64-bit cell (or None) for a number the entry writes as int:
            # the entry gets a cell of the module's, widened into the
            # caller's after the call.
            decls.append("  void *%s = NULL;\n  int c%s = -1;" % (a, a))
            convs.append("  r = py_in_handle(o[%d], %s, &%s);" % (i, tref("_p_long_long"), a))
            convs.append(fail)
            calls.append("&c%s" % a)
            post.append("    if (%s) *(long long *)%s = c%s;" % (a, a, a))
            continue
        elif kind == "object":
            decls.append("  void *%s = NULL;" % a)
            convs.append("  r = py_in_object(o[%d], &%s);" % (i, a))
        elif kind == "address":
            if parts[1] not in ("i", "d"):
                raise DeclError("%s: address kind must be i or d" % name)
            decls.append("  void *%s = NULL;\n  size_t n%s = 0;" % (a, a))
            convs.append("  r = py_in_address(o[%d], '%s', &%s, &n%s);\n  (void)n%s;" % (i, parts[1], a, a, a))
        elif kind == "matrix":
            decls.append("  py_in_matrix_t %s;" % a)
            convs.append("  r = py_in_matrix(o[%d], &%s);" % (i, a))
            convs.append(fail)
            calls.extend("%s.%s" % (a, f) for f in ("beg", "ind", "val"))
            continue
        elif kind == "out_fixed_string":
            size = int(parts[1])
            decls.append("  char *%s = NULL;" % a)
            convs.append("  r = py_out_fixed_string_prep(&fr, o[%d], %d, &%s);" % (i, size, a))
            after.append("  if (py_out_fixed_string_fill(o[%d], %s, %d) < 0) {\n    Py_CLEAR(res);\n    goto done;\n  }"
                         % (i, a, size))
        elif kind in OUT_LISTS:
            decls.append("  py_%s_t %s;" % (kind, a))
            convs.append("  r = py_%s_prep(&fr, o[%d], &%s);" % (kind, i, a))
            status = "rv" if result.split()[0] == "status" else "0"
            after.append("  if (py_%s_fill(o[%d], &%s, %s) < 0) {\n    Py_CLEAR(res);\n    goto done;\n  }"
                         % (kind, i, a, status))
            convs.append(fail)
            calls.extend("%s.%s" % (a, f.strip()) for f in OUT_LISTS[kind].split(","))
            continue
        convs.append(fail)
        calls.append(a)
    decl_at = len(out)
    if n:
        w("  if (!PyArg_ParseTuple(args, %s, %s)) goto done;"
          % (c_string(fmt), ", ".join("&o[%d]" % i for i in range(n))))
    else:
        w("  if (!PyArg_ParseTuple(args, %s)) goto done;" % c_string(fmt))
    out.extend(convs)
    out.extend(checks)
    if measures:
        # A failed measurement is the status: the entry would fail on the same
        # handles, and its message is printed once.
        decls.append("  int skip = 0;")
        out.extend(measures)
    out.extend(pre)
    rdecl = {"status": "int", "count64": "long long", "text": "const char *", "handle": "void *"}
    call = "%s(%s)" % (entry, ", ".join(calls))
    if rkind != "none":
        decls.append("  %s rv;" % rdecl[rkind])
    w("  if (!skip) {" if measures else "  {")
    if optimizer:
        # Ctrl-C and the exceptions of Python callbacks are raised from the
        # optimizer call that they stopped.
        decls.append("  int raised = 0;")
        w("    py_solve_state ss;")
        w("    py_solve_begin(a0, &ss);")
    if gil == "release":
        w("    PyThreadState *ts = PyEval_SaveThread();")
    w("    %s%s;" % ("" if rkind == "none" else "rv = ", call))
    if gil == "release":
        w("    py_restore_thread(ts);")
    if optimizer:
        w("    raised = py_solve_end(a0, &ss) < 0;")
    out.extend(post)
    w("  }")
    if optimizer:
        w("  if (raised) goto done;")
    if rkind == "status":
        w("  res = py_int_from_long(rv);")
    elif rkind == "count64":
        w("  res = PyLong_FromLongLong(rv);")
    elif rkind == "text":
        w("  res = py_ret_text(rv);")
    elif rkind == "handle":
        w("  res = py_ret_handle(rv, %s);" % tref(result.split()[1]))
    else:
        w("  Py_INCREF(Py_None);\n  res = Py_None;")
    w("  if (!res) goto done;")
    out.extend(after)
    out[decl_at:decl_at] = decls
    w("done:")
    w("  py_frame_free(&fr);")
    w("  PyGILState_Release(gs);")
    w("  return res;")
    w("}")
    return "\n".join(out)


# ---- docstrings ------------------------------------------------------------

# What each conversion takes from Python, for the docstrings.
ARG_KINDS = {
    "slot": "holder pointer object (%s) that the library writes the new handle into, or None",
    "int": "int",
    "long": "int (64-bit)",
    "size": "int (a size, not negative)",
    "double": "float (an int is taken too)",
    "char": "str: its first character ('' gives 0)",
    "cstring": "str (or bytes), a '_p_char' pointer object, or None",
    "string": "str; '' passes a null pointer",
    "string_list": "list of str; [] passes a null pointer",
    "byte_list": "list of int, one byte each",
    "chars_out": "bytearray that the library writes characters into, or None",
    "char_out": "bytearray of at least one byte that receives one character, or None",
    "object": "any Python object",
    "matrix": "the list [begin, index, value, nnz] that Pylolmat_to_CHBmat returns",
    "out_fixed_string": "output list: emptied, then receives the text",
    "out_string": "output list [bufspace] or []: receives the text, or the space needed when bufspace is 0",
    "out_char_range": "output list [begin, end]: receives the characters of begin..end",
    "out_string_list": "output list [storespace, begin, end]: receives the names, or the store size needed",
    "out_sparse": "output list [matspace, begin, end]: receives [beg, ind, val], or the space needed",
    "out_qconstr": "output list [linspace, quadspace]: receives the linear and quadratic parts",
    "funcdest": "message destination object: its _write_wrap(text) method receives each message",
    "cbstruct": "the _cbstruct integer of the running callback",
    "cbresult": "result cell: a pointer object of the type the information code writes",
    "nodeinfo": "list [index, whichinfo, result]",
    "userhandle": "any object; held for the node the call makes",
    "seqnum_out": "vntlongPtr pointer object, or None",
}
HANDLE_KINDS = {
    "_p_vntenv": "environment pointer object (VNTXopenVANTO returns it), or None",
    "_p_vntlp": "problem pointer object (VNTXcreateprob returns it), or None",
    "_p_vntchannel": "channel pointer object (VNTXgetchannels fills holders with them), or None",
    "_p_vntnet": "network pointer object, or None",
    "_p_int": "intPtr or intArray pointer object, or None",
    "_p_double": "doublePtr or doubleArray pointer object, or None",
    "_p_long_long": "vntlongPtr pointer object, or None",
    "_p_char": "'_p_char' pointer object, or None",
}
RESULT_KINDS = {
    "status": "int, the library's status: 0 on success, else its error code",
    "count64": "int (64-bit), the library's answer",
    "text": "str, or None when the library gives no text",
    "none": "None",
}


def split_params(text):
    """[(name, C type)] of a C parameter list; a function-pointer parameter
    has the type "function"."""
    text = re.sub(r"\(\s*(?:VNTAPI\s*)?\*\s*(\w+)\s*\)\s*\([^)]*\)", r"@fn \1", text)
    out = []
    for part in text.split(","):
        part = " ".join(part.split())
        m = re.match(r"^(.*?)(\w+)\s*(\[\])?$", part)
        if not m or not m.group(1).strip():
            out.append((None, part or None))
            continue
        ctype = (m.group(1).strip() + (" *" if m.group(3) else "")).replace(" *", "*").replace("*", " *")
        ctype = re.sub(r"\bVNTINT\b", "int", ctype).replace("* *", "**")
        out.append((m.group(2), "function" if "@fn" in ctype else ctype.strip()))
    return out


def c_params(paths):
    """entry name (without VNT) -> [(parameter name, C type)], from the
    prototypes of the headers, then the API table beside them for the
    entries declared through macros."""
    params = {}
    proto = re.compile(r"VNTAPI\s+VNT(\w+)\s*\((.*?)\)\s*;", re.S)
    for path in paths:
        with open(path) as h:
            for m in proto.finditer(h.read()):
                params[m.group(1)] = split_params(m.group(2))
    rx = re.compile(r"^VNT_(?:FWD|CONV|WIDE|SFWD_LWIDE)\(\s*\w+\s*,\s*(\w+)\s*,\s*\((.*?)\)", re.S | re.M)
    for d in sorted(set(os.path.dirname(p) for p in paths)):
        f = os.path.join(d, "vanto_api.def")
        if not os.path.exists(f):
            continue
        with open(f) as h:
            for m in rx.finditer(h.read()):
                params.setdefault(m.group(1), split_params(m.group(2)))
    return params


def c_return_types(paths):
    """entry name -> C return type, from the prototypes and the API table of
    the headers (spaces folded)."""
    types = {}
    proto = re.compile(r"VNTLIBAPI\s+([\w\s*]+?)\s*VNTAPI\s+VNT(\w+)\s*\(")
    fwd = re.compile(r"VNT_(?:FWD|CONV|WIDE|SFWD_LWIDE)\(\s*([\w\s*]+?)\s*,\s*(\w+)\s*,")
    texts = []
    for path in paths:
        with open(path) as h:
            texts.append((proto, h.read()))
    for d in sorted(set(os.path.dirname(p) for p in paths)):
        f = os.path.join(d, "vanto_api.def")
        if os.path.exists(f):
            with open(f) as h:
                texts.append((fwd, h.read()))
    for rx, text in texts:
        for m in rx.finditer(text):
            types.setdefault(m.group(2), " ".join(m.group(1).split()))
    return types


# The result kind a row declares for each C return type: a status or count
# is returned, so an entry that returns a value never has the result "none".
RESULT_OF_CTYPE = {"void": ("none",), "int": ("status", "count64"), "VNTINT": ("status", "count64"),
                   "long long": ("count64",), "VNTLONG": ("count64",), "VNTCNT": ("count64",)}


def check_result(row, rettypes):
    """Refuses a row whose result kind does not fit its C entry's return type
    (a status declared "none" would make every call return None)."""
    name, entry, _, _, result, _ = row
    ret = rettypes.get(entry_base(entry))
    if ret is None:
        return
    rkind = result.split()[0]
    pointer = ret.endswith("*") or ret.endswith("ptr")
    allowed = RESULT_OF_CTYPE.get(ret, ("handle", "text") if pointer else ())
    if rkind not in allowed:
        raise DeclError("%s: result %s does not fit the return type %s of %s" % (name, rkind, ret, entry))


def arg_kind(conv, ctype):
    parts = conv.split()
    kind = parts[0]
    if kind == "handle":
        return HANDLE_KINDS.get(parts[1], "pointer object of %s (%s), or None" % (ctype, parts[1]))
    if kind == "slot":
        return ARG_KINDS["slot"] % " or ".join(t[3:] for t in parts[1:] if t.startswith("_p_") and not t.startswith("_p_p_"))
    if kind == "callback":
        if parts[1] == "infocallbackfuncwrap":
            return "the informational callback object (callable, with _env), or None to remove it"
        return "the environment object that holds the callbacks (with _Environment__lock), or None to remove"
    if kind == "address":
        return "address int from %s, or 0" % ("int_list_to_C_array" if parts[1] == "i" else "double_list_to_C_array")
    return ARG_KINDS.get(kind, kind)


def entry_base(entry):
    """The entry's name without VNT and its family letter (VNTSx, VNTLx: x)."""
    if entry.startswith("VNTS") or entry.startswith("VNTL"):
        return entry[4:]
    return entry[3:] if entry.startswith("VNT") else entry


def python_args(row, params):
    """[(Python name, conversion, C type, C names it stands for)] of a
    wrapper row, and the C entry's parameter names. Each Python argument
    stands for the C parameters from its label up to the next argument's:
    one as a rule; the callback context for (env, cbdata, wherefrom), a
    matrix list for (beg, ind, val), an output list for the buffer, its
    space, the surplus and the range it fills."""
    name, entry, fmt, args, result, gil = row
    cparams = params.get(entry_base(entry)) or []
    pos = []
    for i, (conv, label, ctype) in enumerate(args):
        after = pos[-1] + (3 if args[i - 1][0].startswith("cbstruct") else 1) if pos else 0
        pos.append(int(label) - 1 if label.isdigit() else after)
    grouping = ("cbstruct", "matrix", "nodeinfo", "out_fixed_string", "out_string", "out_char_range",
                "out_string_list", "out_sparse", "out_qconstr")
    spans = []
    for i, (conv, label, ctype) in enumerate(args):
        kind = conv.split()[0]
        end = pos[i + 1] if i + 1 < len(args) else max(len(cparams), pos[i] + 1)
        spans.append(list(range(pos[i], end if kind in grouping else pos[i] + 1)))
    # A callback or destination object stands for the function and its
    # handle: every C parameter that no other argument takes.
    taken = set(k for sp in spans for k in sp)
    for i, (conv, label, ctype) in enumerate(args):
        if conv.split()[0] in ("callback", "funcdest"):
            spans[i] = sorted(set(spans[i]) | set(range(len(cparams))) - (taken - set(spans[i])))
    out = []
    for i, (conv, label, ctype) in enumerate(args):
        covered = [cparams[k][0] for k in spans[i] if k < len(cparams) and cparams[k][0]] or ["arg%d" % (i + 1)]
        kind = conv.split()[0]
        if kind in ("cbstruct", "cbstruct live") or conv.startswith("cbstruct"):
            nm = "cbstruct"
        elif kind == "matrix" and covered[0].endswith("beg"):
            nm = covered[0][:-3]
        else:
            nm = covered[0]
        c_type = cparams[pos[i]][1] if pos[i] < len(cparams) and cparams[pos[i]][1] else ctype
        out.append((nm, conv, c_type, covered))
    return out, [n for n, _ in cparams]


def wrapper_signature(row, params):
    """The call as the docstring's first line shows it: name(arguments)."""
    name, entry, fmt, args = row[:4]
    pargs, _ = python_args(row, params)
    labels = [a[0] for a in pargs]
    units = fmt.split(":", 1)[0]
    opt = units.index("|") if "|" in units else len(args)
    return "%s(%s)" % (name, ", ".join(labels[:opt]) + ("[, " + ", ".join(labels[opt:]) + "]" if opt < len(args) else ""))


def wrapper_doc(row, params, optimizer):
    name, entry, fmt, args, result, gil = row
    pargs, cnames = python_args(row, params)
    rk = result.split()
    res = RESULT_KINDS.get(rk[0]) or "pointer object of %s that does not own it, or None" % rk[1]
    cname = "VNT" + entry_base(entry)
    grouped = ["%s stands for %s" % (nm, ", ".join(cov)) for nm, _, _, cov in pargs if len(cov) > 1 or cov[0] != nm]
    if grouped and cnames:
        order = "In C: %s(%s); here %s." % (cname, ", ".join(cnames), "; ".join(grouped))
    else:
        order = "The arguments are those of the C entry, in its order."
    lines = ["%s -> %s" % (wrapper_signature(row, params),
                           "int" if rk[0] in ("status", "count64") else
                           "str or None" if rk[0] == "text" else "None" if rk[0] == "none" else "object"),
             "",
             "Wraps the C entry %s. %s" % (cname, order),
             "",
             "Arguments:"]
    for nm, conv, ctype, cov in pargs:
        lines.append("  %s (%s): %s" % (nm, ctype if len(cov) == 1 else ", ".join(cov), arg_kind(conv, ctype)))
    lines += ["", "Returns: " + res + ".",
              "Errors: an argument that does not convert raises TypeError (OverflowError, IndexError for a "
              "block or list shorter than its count) \"in method '%s', argument N of type 'T'\" before the "
              "library is called; a failure of the library is the returned status, never an exception." % name]
    if optimizer:
        lines.append("An exception raised by a Python callback during the call stops the run and is raised "
                     "from this call; so is KeyboardInterrupt for a Ctrl-C.")
    return "\n".join(lines)


CLASS_OP_DOCS = {
    "new": ("new_%(c)s(%(n)s) -> pointer object", "A new %(what)s, owned by the pointer object returned."),
    "delete": ("delete_%(c)s(obj) -> None", "Frees the block of obj (a %(c)s made by new_%(c)s); None passes."),
    "assign": ("%(c)s_assign(obj, value) -> None", "Stores value (%(e)s) in the cell of obj."),
    "value": ("%(c)s_value(obj) -> %(e)s", "The value in the cell of obj."),
    "getitem": ("%(c)s___getitem__(obj, index) -> %(e)s", "Element index of the array obj."),
    "setitem": ("%(c)s___setitem__(obj, index, value) -> None", "Stores value (%(e)s) as element index of obj."),
    "cast": ("%(c)s_cast(obj) -> pointer object", "The block of obj as a plain pointer object of its element type."),
    "frompointer": ("%(c)s_frompointer(ptr) -> pointer object", "A %(c)s view of the block of ptr; owns nothing."),
    "register": ("%(c)s_swigregister(cls) -> None",
                 "Registers the Python class cls for %(c)s pointer objects (its instances keep one in 'this')."),
}


def class_doc(cls, pyname, op):
    name, kind, ekind, ectype = cls[0], cls[1], cls[2], cls[3]
    e = {"int": "int", "long": "int (64-bit)", "double": "float", "handle": "pointer object"}[ekind]
    what = "array of n %s elements" % ectype if kind == "array" else "cell of one %s" % ectype
    sig, text = CLASS_OP_DOCS[op]
    v = {"c": name, "n": "n" if kind == "array" else "", "e": e, "what": what}
    return (sig % v) + "\n\n" + (text % v) + "\n\nErrors: a wrong argument raises TypeError " \
        "\"in method '%s', argument N of type 'T'\"." % pyname


def constant_meanings(header_paths, more):
    """Constant name -> meaning, from the tables that give one: solution
    statuses (vanto_status.def beside the headers), error texts (an ERR
    table), parameter meanings (a NAME<tab>meaning file)."""
    out = {}
    rx_stat = re.compile(r'^VNT_STATROW\(\s*(\w+)\s*,\s*\d+\s*,\s*"([^"]*)"')
    rx_err = re.compile(r'^ERR\(\s*\d+\s*,\s*(\w+)\s*,\s*"((?:[^"\\]|\\.)*)"')
    files = [os.path.join(d, "vanto_status.def") for d in sorted(set(os.path.dirname(p) for p in header_paths))]
    for f in files + list(more):
        if not os.path.exists(f):
            continue
        with open(f) as h:
            for line in h:
                m = rx_stat.match(line)
                if m:
                    out[m.group(1)] = "solution status: " + m.group(2)
                    continue
                m = rx_err.match(line)
                if m:
                    out[m.group(1)] = "error: " + m.group(2).replace("\\n", " ").replace('\\"', '"')
                    continue
                if f.endswith(".tsv") and "\t" in line and not line.startswith("#"):
                    name, text = line.rstrip("\n").split("\t", 1)
                    out["VNT_PARAM_" + name if not name.startswith("VNT") else name] = "parameter: " + text
    return out


# The ways in which a wrapper's arguments differ from its C entry's, for the
# module's docstring and the guide (docs/python.md).
ARGUMENT_EXCEPTIONS = [
    "a query or action from inside a callback takes the callback's context (cbstruct) "
    "for the C arguments env, cbdata and wherefrom",
    "VNTXaddrows and VNTXaddcols take one matrix list (Pylolmat_to_CHBmat) for the three "
    "coefficient arrays beg, ind and val",
    "a query of texts, names or sparse rows and columns takes one output list for the buffer, "
    "its space, the surplus and the range",
    "VNTXgetcallbacknodeinfo and VNTXgetcallbackseqinfo take one list [index, whichinfo, result] "
    "for the three C arguments of the node, the code and the result",
    "a callback setter takes the environment object for the function and its handle, and "
    "VNTXaddfuncdest and VNTXdelfuncdest a destination object for the handle and the function",
]


def python_value(text):
    """A macro's value as Python writes it: integer suffixes (LL, U) dropped."""
    return re.sub(r"\b(\d+)[uUlL]+\b", r"\1", text.strip())


def module_doc(names, kinds, macros, meanings):
    lines = ["py1013_vanto124: the vanto optimization library for Python.",
             "",
             "VNTX<name>(...) wraps the C entry VNT<name>; help(<function>) gives the arguments it takes.",
             "They are the C entry's, in its order, with these exceptions:"]
    lines += ["- %s;" % e for e in ARGUMENT_EXCEPTIONS[:-1]] + ["- %s." % ARGUMENT_EXCEPTIONS[-1]]
    lines += ["Each of these docstrings shows the C call and which C arguments a Python argument stands for.",
              "docs/python.md is the guide.",
              "",
              "Constants (value as Python holds it; meaning where the library's tables give one):"]
    for n in names:
        m = meanings.get(n)
        lines.append("  %s = %s (%s)%s" % (n, python_value(macros[n]), kinds[n], ": " + m if m else ""))
    return "\n".join(lines)


def generate(decl, macros, params=None, meanings=None, rettypes=None):
    recs = all_types(decl)
    type_index = dict((r[0], i) for i, r in enumerate(recs))
    order = decl["METHOD_ORDER"]
    if len(set(order)) != len(order):
        raise DeclError("METHOD_ORDER names a function twice")

    # Functions offered by the table, by Python name: (C function, flags).
    offered = {}

    def offer(pyname, cfunc, flags):
        if pyname in offered:
            raise DeclError("%s is declared twice" % pyname)
        if pyname not in order:
            raise DeclError("%s is not in METHOD_ORDER" % pyname)
        offered[pyname] = (cfunc, flags)

    h = []  # py_types.h
    h.append("/* Generated by gen_wrappers.py from vanto_decl.py; do not edit. */")
    h.append("#ifndef VANTO_PY_TYPES_H\n#define VANTO_PY_TYPES_H")
    h.append("enum {")
    for i, r in enumerate(recs):
        h.append("  PYT_%s = %d," % (r[0], i))
    h.append("  PY_NTYPES = %d\n};" % len(recs))
    h.append("#endif")

    c = []
    w = c.append
    w("/* Generated by gen_wrappers.py from vanto_decl.py; do not edit. */")
    w('#include "pyrt.h"')
    w('#include "py_types.h"')
    w('#include "pybridge.h"')
    for inc in decl.get("EXTRA_INCLUDES", []):
        w("#include %s" % c_string(inc))
    w("")
    w("/* ---- type table ---- */")
    w("static py_type_info py_ti[%d] = {" % len(recs))
    for n, s, _ in recs:
        w("    {%s, %s, NULL, NULL, 0}," % (c_string(n), c_string(s)))
    w("};")
    for i, (n, s, acc) in enumerate(recs):
        items = ["{&py_ti[%d], NULL, NULL}" % type_index[a] for a in acc]
        items.append("{NULL, NULL, NULL}")
        w("static py_cast_info py_ci_%d[] = {%s};" % (i, ", ".join(items)))
    w("static py_type_info *py_type_initial[%d] = {%s};"
      % (len(recs), ", ".join("&py_ti[%d]" % i for i in range(len(recs)))))
    w("static py_cast_info *py_cast_initial[%d] = {%s};"
      % (len(recs), ", ".join("py_ci_%d" % i for i in range(len(recs)))))
    w("py_type_info *py_types[%d];" % (len(recs) + 1))
    w("py_module_info py_module_record = {py_types, %d, NULL, py_type_initial, py_cast_initial, NULL};"
      % len(recs))
    w("")

    # Constants: the values come from the header macros themselves.
    consts = decl["CONSTANTS"]
    pairs = list(zip(consts[0::2], consts[1::2]))
    names = [p[0] for p in pairs]
    if len(set(names)) != len(names):
        raise DeclError("a constant is declared twice")
    present = [(n, k) for n, k in pairs if n in macros]
    w("/* ---- constants: %d of the %d declared names are defined by the headers ---- */"
      % (len(present), len(pairs)))
    w("static int py_put(PyObject *d, const char *name, PyObject *v) {")
    w("  if (!v) return -1;")
    w("  int r = PyDict_SetItemString(d, name, v);")
    w("  Py_DECREF(v);")
    w("  return r;")
    w("}")
    w("int py_add_constants(PyObject *d) {")
    w("  int r = 0;")
    for n, k in present:
        if k == "int":
            expr = "py_int_from_long((long)(%s))" % n
        elif k == "float":
            expr = "PyFloat_FromDouble((double)(%s))" % n
        elif k == "str":
            if macros[n].startswith('"'):
                expr = "py_text_from_bytes(%s, 1)" % n
            else:
                expr = "py_text_from_bytes((const char[]){(char)(%s)}, 1)" % n
        else:
            raise DeclError("constant %s: unknown kind %s" % (n, k))
        w("  r |= py_put(d, %s, %s);" % (c_string(n), expr))
    w("  return r ? -1 : 0;")
    w("}")
    w("const char py_module_doc[] = %s;" % c_doc(module_doc([n for n, _ in present], dict(present), macros,
                                                          meanings or {})))
    w("")

    # Classes.
    w("/* ---- pointer and array classes ---- */")
    elem = {"int": ("PY_ELEM_INT", "sizeof(int)"), "long": ("PY_ELEM_LONG", "sizeof(long long)"),
            "double": ("PY_ELEM_DOUBLE", "sizeof(double)"), "handle": ("PY_ELEM_HANDLE", "sizeof(void *)")}
    docs = {}
    for cls in decl["CLASSES"]:
        for pyname, op in class_functions(cls):
            docs[pyname] = class_doc(cls, pyname, op)
    for cls in decl["CLASSES"]:
        name, kind, ekind, ectype, held, cast_ty, fp = cls
        fp_label, fp_ctype, fp_accept = fp
        for t in (cast_ty,) + tuple(fp_accept) + ((held,) if held else ()):
            if t not in type_index:
                raise DeclError("class %s: unknown type %s" % (name, t))
        self_ty = "_p_" + name
        if self_ty not in type_index:
            raise DeclError("class %s: no type record %s" % (name, self_ty))
        w("static const int py_fp_%s[] = {%s, -1};" % (name, ", ".join("PYT_%s" % t for t in fp_accept)))
        w("static const py_class_desc py_cls_%s = {%s, %s, %d, %s, PYT_%s, PYT_%s, %s, %s, %s, %s, %s, py_fp_%s};"
          % (name, c_string(name), elem[ekind][0], kind == "array", elem[ekind][1], self_ty, cast_ty,
             ("PYT_" + held) if held else "-1", c_string(name + " *"), c_string(ectype),
             c_string(fp_label), c_string(fp_ctype), name))
        for pyname, op in class_functions(cls):
            cf = "c_" + pyname
            w("static PyObject *%s(PyObject *self, PyObject *args) {\n  (void)self;\n  return py_cls_%s(&py_cls_%s, args);\n}"
              % (cf, op, name))
            offer(pyname, cf, "METH_VARARGS")
    w("")

    for pyname, cfunc, conv in decl["NATIVE"]:
        offer(pyname, cfunc, "METH_O" if conv == "O" else "METH_VARARGS")
        w("PyObject *%s(PyObject *self, PyObject *args);" % cfunc)

    w("/* ---- wrappers ---- */")
    optimizers = decl.get("OPTIMIZERS", ())
    for o in optimizers:
        if o not in [r[0] for r in decl["WRAPPERS"]]:
            raise DeclError("optimizer %s has no row" % o)
    for row in decl["WRAPPERS"]:
        check_result(row, rettypes or {})
        w(gen_wrapper(row, type_index, optimizers))
        offer(row[0], "w_" + row[0], "METH_VARARGS")
        docs[row[0]] = wrapper_doc(row, params or {}, row[0] in optimizers)
        if row[0] in decl.get("WRAPPER_NOTES", {}):
            docs[row[0]] += "\n" + decl["WRAPPER_NOTES"][row[0]].strip()
    for pyname in decl.get("WRAPPER_NOTES", {}):
        if pyname not in [r[0] for r in decl["WRAPPERS"]]:
            raise DeclError("WRAPPER_NOTES: %s has no row" % pyname)
    for pyname, text in decl.get("DOCS", {}).items():
        if pyname not in offered or pyname in docs:
            raise DeclError("DOCS: %s is no native function of the table" % pyname)
        docs[pyname] = text.strip("\n")
    w("")

    w("/* ---- method table, in the order of METHOD_ORDER ---- */")
    w("PyMethodDef py_methods[] = {")
    count = 0
    for pyname in order:
        if pyname in offered:
            cf, flags = offered[pyname]
            doc = docs.get(pyname)
            w("    {%s, (PyCFunction)(void (*)(void))%s, %s, %s},"
              % (c_string(pyname), cf, flags, c_doc(doc) if doc else "NULL"))
            count += 1
    w("    {NULL, NULL, 0, NULL}};")
    report = ("py1013 module: %d of %d functions, %d of %d constants, %d types; header macros not declared: %s"
              % (count, len(order), len(present), len(pairs), len(recs),
                 ", ".join(sorted(m for m in macros if m not in names)) or "none"))
    return "\n".join(c) + "\n", "\n".join(h) + "\n", report


def write_file(path, text):
    # Always rewritten: the build compares the output's time with its inputs.
    with open(path, "w") as f:
        f.write(text)


def main(argv):
    extra = [a for a in argv[1:] if a.startswith("--extra=")]
    tables = [t for a in argv[1:] if a.startswith("--tables=") for t in a[len("--tables="):].split(",") if t]
    argv = [a for a in argv if not a.startswith("--extra=") and not a.startswith("--tables=")]
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    decl = load_decl(argv[1])
    for e in extra:
        # Further rows for a test build: their names follow the method table
        # and their C entries are declared by the file's EXTRA_INCLUDE.
        more = load_decl(e[len("--extra="):])
        decl["WRAPPERS"] = list(decl["WRAPPERS"]) + list(more["WRAPPERS"])
        decl["METHOD_ORDER"] = list(decl["METHOD_ORDER"]) + [r[0] for r in more["WRAPPERS"]]
        decl.setdefault("EXTRA_INCLUDES", []).append(more["EXTRA_INCLUDE"])
    macros = parse_headers(argv[3:])
    try:
        csrc, hsrc, report = generate(decl, macros, c_params(argv[3:]),
                                      constant_meanings(argv[3:], tables), c_return_types(argv[3:]))
    except DeclError as e:
        sys.stderr.write("gen_wrappers.py: %s\n" % e)
        return 1
    if not os.path.isdir(argv[2]):
        os.makedirs(argv[2])
    write_file(os.path.join(argv[2], "vanto_raw_wrap.c"), csrc)
    write_file(os.path.join(argv[2], "py_types.h"), hsrc)
    print(report)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
