"""Bad calls from Python, one table: wrong argument types and counts, lists
and blocks of the wrong length, a closed environment, a freed problem and
indices out of range. A conversion failure raises the module's exception
with its message and calls nothing; a refusal of the library is its status,
returned as a value."""
import unittest

from vantotest import MODULE as vnt, make_class

IntPtr = make_class("intPtr")
IntArray = make_class("intArray")
DoubleArray = make_class("doubleArray")
LPPtr = make_class("VNTLPptrPtr")
EnvPtr = make_class("VNTENVptrPtr")


class World(object):
    """An open environment with a two-column, one-row problem, and a closed
    environment and a freed problem whose handles are kept."""

    def __init__(self, test):
        st = IntPtr()
        self.env = vnt.VNTXopenVANTO(st)
        self.env_holder = EnvPtr()
        self.env_holder.assign(self.env)
        test.addCleanup(vnt.VNTXcloseVANTO, self.env_holder)
        self.lp = self.problem(test, "p")
        self.assertz(vnt.VNTXnewcols(self.env, self.lp, 2, 0, 0, 0, "", ["x", "y"]))
        self.assertz(vnt.VNTXnewrows(self.env, self.lp, 1, 0, "L", 0, ["r"]))
        # A freed problem of the open environment.
        self.freed = vnt.VNTXcreateprob(self.env, st, "freed")
        holder = LPPtr()
        holder.assign(self.freed)
        self.assertz(vnt.VNTXfreeprob(self.env, holder))
        # A closed environment.
        self.closed = vnt.VNTXopenVANTO(st)
        holder = EnvPtr()
        holder.assign(self.closed)
        self.assertz(vnt.VNTXcloseVANTO(holder))

    @staticmethod
    def assertz(st):
        assert st == 0, st

    def problem(self, test, name):
        st = IntPtr()
        lp = vnt.VNTXcreateprob(self.env, st, name)
        holder = LPPtr()
        holder.assign(lp)
        test.addCleanup(vnt.VNTXfreeprob, self.env, holder)
        return lp


def msg(name, n, ctype):
    return "in method '%s', argument %s of type '%s'" % (name, n, ctype)


# (what, call on a World, expected): expected is (exception class, message)
# for a refusal of the module, or the int status the library returns.
CASES = [
    # wrong argument types
    ("environment as problem", lambda w: vnt.VNTXgetstat(w.env, w.env),
     (TypeError, msg("VNTXgetstat", 2, "VNTCLPptr"))),
    ("problem as environment", lambda w: vnt.VNTXlpopt(w.lp, w.lp),
     (TypeError, msg("VNTXlpopt", 1, "VNTCENVptr"))),
    ("float for int", lambda w: vnt.VNTXsetintparam(w.env, vnt.VNT_PARAM_SCRIND, 1.0),
     (TypeError, msg("VNTXsetintparam", 3, "int"))),
    ("int beyond 32 bits", lambda w: vnt.VNTXsetintparam(w.env, vnt.VNT_PARAM_SCRIND, 2 ** 31),
     (OverflowError, msg("VNTXsetintparam", 3, "int"))),
    ("text for double", lambda w: vnt.VNTXsetdblparam(w.env, vnt.VNT_PARAM_TILIM, "1"),
     (TypeError, msg("VNTXsetdblparam", 3, "double"))),
    ("int for name", lambda w: vnt.VNTXcreateprob(w.env, IntPtr(), 5),
     (TypeError, msg("VNTXcreateprob", 3, "char const *"))),
    ("int for sense string", lambda w: vnt.VNTXnewrows(w.env, w.lp, 1, 0, 7, 0, []),
     (TypeError, "not a string")),
    ("tuple for name list", lambda w: vnt.VNTXnewcols(w.env, w.lp, 1, 0, 0, 0, "", ("z",)),
     (TypeError, "not a list")),
    ("int in name list", lambda w: vnt.VNTXnewcols(w.env, w.lp, 2, 0, 0, 0, "", ["z", 1]),
     (TypeError, "list must contain strings")),
    ("None for output list", lambda w: vnt.VNTXgetstatstring(w.env, 1, None), (TypeError, "not a list")),
    ("too few arguments", lambda w: vnt.VNTXlpopt(w.env), (TypeError, None)),
    ("too many arguments", lambda w: vnt.VNTXgetstat(w.env, w.lp, 1), (TypeError, None)),
    # lists and blocks of the wrong length
    ("name list shorter than count", lambda w: vnt.VNTXnewcols(w.env, w.lp, 3, 0, 0, 0, "", ["a", "b"]),
     (IndexError, msg("VNTXnewcols", 8, "char **"))),
    ("sense string shorter than count", lambda w: vnt.VNTXnewrows(w.env, w.lp, 2, 0, "L", 0, []),
     (IndexError, msg("VNTXnewrows", 5, "char const *"))),
    ("block shorter than range", lambda w: vnt.VNTXgetx(w.env, w.lp, DoubleArray(1), 0, 1),
     (IndexError, msg("VNTXgetx", 3, "double *"))),
    ("index block shorter than count", lambda w: vnt.VNTXchgobj(w.env, w.lp, 2, IntArray(1), DoubleArray(2)),
     (IndexError, msg("VNTXchgobj", 4, "int const *"))),
    ("name output list of two items", lambda w: vnt.VNTXgetcolname(w.env, w.lp, [10, 0]),
     (TypeError, "input list must be [storespace, begin, end]")),
    ("name output list with text", lambda w: vnt.VNTXgetcolname(w.env, w.lp, [10, "0", 1]),
     (TypeError, "input list must contain only integers")),
    # a closed environment, a freed problem
    ("closed environment, set", lambda w: vnt.VNTXsetintparam(w.closed, vnt.VNT_PARAM_SCRIND, 0),
     vnt.VNTERR_NO_ENVIRONMENT),
    ("closed environment, optimize", lambda w: vnt.VNTXlpopt(w.closed, w.lp), vnt.VNTERR_NO_ENVIRONMENT),
    ("freed problem, optimize", lambda w: vnt.VNTXlpopt(w.env, w.freed), vnt.VNTERR_NO_PROBLEM),
    ("freed problem, query", lambda w: vnt.VNTXgetx(w.env, w.freed, DoubleArray(1), 0, 0), vnt.VNTERR_NO_PROBLEM),
    ("freed problem, change", lambda w: vnt.VNTXchgobj(w.env, w.freed, 1, IntArray(1), DoubleArray(1)),
     vnt.VNTERR_NO_PROBLEM),
    ("freed problem, objective sense", lambda w: vnt.VNTXchgobjsen(w.env, w.freed, vnt.VNT_MAX),
     vnt.VNTERR_NO_PROBLEM),
    # a value the library refuses, and the same entry accepting
    ("objective sense 7", lambda w: vnt.VNTXchgobjsen(w.env, w.lp, 7), vnt.VNTERR_BAD_ARGUMENT),
    ("objective sense max", lambda w: vnt.VNTXchgobjsen(w.env, w.lp, vnt.VNT_MAX), 0),
    # indices out of range
    ("range past the last column", lambda w: vnt.VNTXgetobj(w.env, w.lp, DoubleArray(3), 0, 2),
     vnt.VNTERR_INDEX_RANGE),
    ("negative begin", lambda w: vnt.VNTXgetobj(w.env, w.lp, DoubleArray(3), -1, 1), vnt.VNTERR_INDEX_RANGE),
    ("column index past the end", lambda w: change_obj(w, 2), vnt.VNTERR_COL_INDEX_RANGE),
    ("negative column index", lambda w: change_obj(w, -1), vnt.VNTERR_COL_INDEX_RANGE),
    ("names past the last column", lambda w: vnt.VNTXgetcolname(w.env, w.lp, [100, 0, 5]),
     vnt.VNTERR_INDEX_RANGE),
    ("unknown parameter", lambda w: vnt.VNTXsetintparam(w.env, 999, 0), vnt.VNTERR_BAD_PARAM_NUM),
]


def change_obj(w, j):
    ind, val = IntArray(1), DoubleArray(1)
    ind[0] = j
    return vnt.VNTXchgobj(w.env, w.lp, 1, ind, val)


class BadCalls(unittest.TestCase):
    def test_table(self):
        for what, call, want in CASES:
            w = World(self)
            if isinstance(want, tuple):
                exc, text = want
                with self.assertRaises(exc) as cm:
                    call(w)
                if text is not None:
                    self.assertEqual(str(cm.exception), text, what)
                # Nothing was called: the problem is as it was.
                self.assertEqual((vnt.VNTXgetnumcols(w.env, w.lp), vnt.VNTXgetnumrows(w.env, w.lp)), (2, 1), what)
            else:
                self.assertEqual(call(w), want, what)

    def test_output_list_kept_on_a_bad_shape(self):
        w = World(self)
        out = [10, 0]
        with self.assertRaises(TypeError):
            vnt.VNTXgetcolname(w.env, w.lp, out)
        self.assertEqual(out, [10, 0])


if __name__ == "__main__":
    unittest.main()
