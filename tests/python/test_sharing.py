"""Two modules from the same sources share their type records."""
import sys
import unittest

from vantotest import MODULE as vnt

try:
    import py1013_vanto124_peer as peer
except ImportError:
    peer = None


@unittest.skipIf(peer is None, "the second module is not built")
class Sharing(unittest.TestCase):
    def test_one_runtime_record(self):
        rt = sys.modules["swig_runtime_data4"]
        self.assertTrue(hasattr(rt, "type_pointer"))
        self.assertEqual(peer.cvar.ext_name, "py1013_vanto124_peer")
        self.assertEqual(vnt.cvar.ext_name, "py1013_vanto124")

    def test_pointer_objects_pass_in_both(self):
        a = peer.new_intArray(2)
        peer.intArray___setitem__(a, 1, 42)
        self.assertEqual(vnt.intArray___getitem__(a, 1), 42)
        st = peer.new_intPtr()
        env = vnt.VNTXopenVANTO(st)
        self.assertEqual(vnt.intPtr_value(st), 0)
        h = peer.new_VNTENVptrPtr()
        peer.VNTENVptrPtr_assign(h, env)
        self.assertEqual(vnt.VNTXcloseVANTO(h), 0)
        for m in (peer, vnt):
            m.delete_intArray(a)
            m.delete_intPtr(st)
            m.delete_VNTENVptrPtr(h)

    def test_a_class_registered_in_one_serves_the_other(self):
        class Shared(object):
            pass
        peer.doublePtr_swigregister(Shared)
        d = vnt.new_doubleArray(1)
        self.assertIsInstance(vnt.doublePtr_frompointer(d), Shared)
        self.assertIsInstance(peer.doublePtr_frompointer(d), Shared)
        vnt.delete_doubleArray(d)

    def test_accepted_types_are_merged(self):
        # "_p_int" of either module accepts the class types of both.
        p = vnt.new_intPtr()
        self.assertIsNotNone(peer.intPtr_frompointer(vnt.intPtr_cast(p)))
        self.assertIsNotNone(peer.intArray_frompointer(p))
        with self.assertRaises(TypeError):
            peer.intPtr_frompointer(vnt.new_doubleArray(1))
        vnt.delete_intPtr(p)


if __name__ == "__main__":
    unittest.main()
