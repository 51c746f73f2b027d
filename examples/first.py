"""A first program: reads a model file of any kind (LP, MIP, QP, QCP; LP, MPS or SAV format),
solves it with the optimizer its kind needs and prints the outcome, whatever it is.
Exits with 1 when a call fails (its message, details filled in, goes to stderr)."""
import sys
import py1013_vanto124 as vnt


class ToStderr(object):
    """A message destination: the library calls _write_wrap with each message."""
    def _write_wrap(self, text):
        sys.stderr.write(text)


model = sys.argv[1] if len(sys.argv) > 1 else "examples/data/production.lp"
status, holder = vnt.new_intPtr(), vnt.new_VNTENVptrPtr()
env = vnt.VNTXopenVANTO(status)
if env is None:
    sys.exit("no environment: status %d" % vnt.intPtr_value(status))
vnt.VNTENVptrPtr_assign(holder, env)
channels = [vnt.new_VNTCHANNELptrPtr() for _ in range(4)]  # results, warning, error, log
vnt.VNTXgetchannels(env, *channels)
vnt.VNTXaddfuncdest(env, vnt.VNTCHANNELptrPtr_value(channels[2]), ToStderr())  # failing calls
lp = vnt.VNTXcreateprob(env, status, "first")
rc = vnt.intPtr_value(status) or vnt.VNTXreadcopyprob(env, lp, model)
if rc == 0:
    kind = vnt.VNTXgetprobtype(env, lp)
    if kind in (vnt.VNTPROB_MILP, vnt.VNTPROB_MIQP, vnt.VNTPROB_MIQCP):
        rc = vnt.VNTXmipopt(env, lp)
    elif kind == vnt.VNTPROB_QP:
        rc = vnt.VNTXqpopt(env, lp)
    elif kind == vnt.VNTPROB_QCP:
        rc = vnt.VNTXbaropt(env, lp)
    else:
        rc = vnt.VNTXlpopt(env, lp)
if rc == 0:
    solntype, objval = vnt.new_intPtr(), vnt.new_doublePtr()
    rc = vnt.VNTXsolninfo(env, lp, None, solntype, None, None)
if rc == 0:
    outcome = vnt.VNTXgetstatstring(env, vnt.VNTXgetstat(env, lp), [])
    if vnt.intPtr_value(solntype) != vnt.VNT_NO_SOLN and vnt.VNTXgetobjval(env, lp, objval) == 0:
        print("%s: %s, objective %g" % (model, outcome, vnt.doublePtr_value(objval)))
    else:
        print("%s: %s, no solution" % (model, outcome))
else:
    sys.stderr.write("%s: failed with status %d\n" % (model, rc))
vnt.VNTXcloseVANTO(holder)  # frees the problem too
sys.exit(1 if rc else 0)
