"""Import, the method table, "cvar" and the runtime data module."""
import ctypes
import os
import re
import sys
import unittest

from vantotest import MODULE as vnt, load_decl, run_python, make_class


def offered_names(decl):
    names = set(n for n, _, _ in decl["NATIVE"]) | set(r[0] for r in decl["WRAPPERS"])
    for cls in decl["CLASSES"]:
        c = cls[0]
        if cls[1] == "ptr":
            fns = ["new_", "delete_", "_assign", "_value", "_cast", "_frompointer", "_swigregister"]
        else:
            fns = ["new_", "delete_", "___getitem__", "___setitem__", "_cast", "_frompointer", "_swigregister"]
        names |= set(f + c if f.endswith("_") and not f.startswith("_") else c + f for f in fns)
    return names


class MethodTable(unittest.TestCase):
    def setUp(self):
        self.decl = load_decl()
        self.order = self.decl["METHOD_ORDER"]

    def test_order_list_is_complete_and_unique(self):
        # The full method table has 460 functions in a fixed order.
        self.assertEqual(len(self.order), 460)
        self.assertEqual(len(set(self.order)), 460)
        self.assertEqual(self.order[0], "SWIG_PyInstanceMethod_New")
        self.assertEqual(self.order[130], "doubleArray_swigregister")
        self.assertEqual(self.order[131], "VNTXcreateprob")
        self.assertEqual(self.order[-1], "VNTEgetqualitymetrics")

    def test_module_functions_follow_the_table(self):
        expected = [n for n in self.order if n in offered_names(self.decl)]
        funcs = [k for k, v in vars(vnt).items() if callable(v) and type(v).__name__ == "builtin_function_or_method"]
        self.assertEqual(sorted(funcs), sorted(expected))
        if sys.version_info[0] >= 3:
            # The module dictionary keeps the method table's order.
            self.assertEqual(funcs, expected)

    def test_every_wrapper_calls_a_library_function(self):
        lib = ctypes.CDLL(os.environ["VANTO_LIBRARY"])
        header = ""
        for f in ("vanto.h",):
            with open(os.path.join(os.environ["VANTO_INCLUDE"], f)) as fh:
                header += fh.read()
        with open(os.path.join(os.environ["VANTO_INCLUDE"], "vanto_api.def")) as fh:
            api_list = fh.read()
        for row in self.decl["WRAPPERS"]:
            entry = row[1]
            self.assertTrue(hasattr(lib, entry), "%s is not exported by the library" % entry)
            if re.match(r"VNT[SL][a-z]", entry):
                # Fixed-width members are declared by the API list's rows.
                base = entry[4:]
                self.assertTrue(re.search(r"VNT_\w+\([^,]+,\s*%s\s*," % base, api_list),
                                "%s has no row in vanto_api.def" % entry)
                entry = "VNT" + base
            # The control-callback setters are declared by a macro per pair.
            pair = re.match(r"VNTset(\w+)callbackfunc$", entry)
            declared = re.search(r"\b%s\s*\(" % entry, header) or (
                pair and re.search(r"VNT_CONTROL_CALLBACK_PAIR\(%s," % pair.group(1), header))
            self.assertTrue(declared, "%s is not declared in vanto.h" % entry)

    def test_instance_method_helper_returns_none(self):
        # First in the table by convention; returning NULL without an exception
        # would be a SystemError.
        self.assertIsNone(vnt.SWIG_PyInstanceMethod_New(object()))


class Cvar(unittest.TestCase):
    def test_read_only_variables(self):
        self.assertIsNone(vnt.cvar.VNT_NULL)
        self.assertEqual(vnt.cvar.ext_name, "py1013_vanto124")
        for name in ("VNT_NULL", "ext_name"):
            with self.assertRaises(AttributeError) as cm:
                setattr(vnt.cvar, name, 1)
            self.assertEqual(str(cm.exception), "Variable %s is read-only." % name)

    def test_unknown_names(self):
        with self.assertRaises(NameError) as cm:
            vnt.cvar.other
        self.assertEqual(str(cm.exception), "Unknown C global variable")
        with self.assertRaises(NameError):
            vnt.cvar.other = 1

    def test_repr_and_str(self):
        self.assertEqual(repr(vnt.cvar), "<Swig global variables>")
        self.assertEqual(str(vnt.cvar), "(ext_name, VNT_NULL)")


class Import(unittest.TestCase):
    def test_import_runs_no_library_code(self):
        # No thread, no signal handler, no class registration at import.
        code = r"""
import os, signal, sys
before_threads = len(os.listdir('/proc/self/task'))
before_sig = signal.getsignal(signal.SIGINT)
import py1013_vanto124 as m
assert len(os.listdir('/proc/self/task')) == before_threads
assert signal.getsignal(signal.SIGINT) is before_sig
st = m.new_intPtr()
view = m.intPtr_frompointer(m.intPtr_cast(st))
assert type(view).__name__ == 'vanto_pointer', type(view)
m.delete_intPtr(st)
print('ok')
"""
        rc, out, err = run_python(code)
        self.assertEqual((rc, out.strip()), (0, "ok"), err)

    def test_runtime_data_module_is_published(self):
        rt = sys.modules["swig_runtime_data4"]
        self.assertTrue(hasattr(rt, "type_pointer"))

    def test_dropped_owner_frees_its_block_silently(self):
        # A bare owning object with no registered class frees the module's
        # block itself when dropped (also at exit), as a registered class
        # does: no leak and no message.
        rc, out, err = run_python("import py1013_vanto124 as m\nx = m.new_doublePtr()\ndel x\n"
                                  "keep = [m.new_intArray(5), m.new_doubleArray(3), m.new_VNTLPptrPtr(),"
                                  " m.new_cb_struct()]\n")
        self.assertEqual((rc, err), (0, ""))
        # A dropped context record is no longer taken for a live one.
        rc, out, err = run_python(
            "import py1013_vanto124 as m\nr = m.new_cb_struct()\na = int(r)\nm.cb_struct_wherefrom_set(r, 7)\n"
            "print(m.get_wherefrom(a))\ndel r\ntry:\n    m.get_wherefrom(a)\nexcept TypeError as e:\n"
            "    print(e)\n")
        self.assertEqual((rc, out, err), (0, "7\nin method 'get_wherefrom', argument 1 of type 'struct cb_struct *'\n", ""))
        rc, out, err = run_python(
            "import vantotest\nC = vantotest.make_class('doublePtr')\nx = C()\ndel x\n")
        self.assertEqual((rc, err), (0, ""))
        # A block deleted through a view leaves its bare owner nothing to report.
        rc, out, err = run_python("import py1013_vanto124 as m\nx = m.new_intArray(2)\n"
                                  "m.delete_intArray(m.intArray_frompointer(m.intArray_cast(x)))\ndel x\n")
        self.assertEqual((rc, err), (0, ""))


if __name__ == "__main__":
    unittest.main()
