"""A first program: reads a model file, solves it and prints the outcome."""
import sys
import py1013_vanto124 as vnt

model = sys.argv[1] if len(sys.argv) > 1 else "examples/data/production.lp"
status, objval, holder = vnt.new_intPtr(), vnt.new_doublePtr(), vnt.new_VNTENVptrPtr()
env = vnt.VNTXopenVANTO(status)
vnt.VNTENVptrPtr_assign(holder, env)
try:
    lp = vnt.VNTXcreateprob(env, status, "first")
    if vnt.VNTXreadcopyprob(env, lp, model) or vnt.VNTXlpopt(env, lp):
        sys.exit("could not read or solve " + model)
    vnt.VNTXgetobjval(env, lp, objval)
    solstat = vnt.VNTXgetstat(env, lp)
    print("%s: objective %g" % (vnt.VNTXgetstatstring(env, solstat, []), vnt.doublePtr_value(objval)))
finally:
    vnt.VNTXcloseVANTO(holder)  # frees the problem too
    vnt.delete_intPtr(status), vnt.delete_doublePtr(objval), vnt.delete_VNTENVptrPtr(holder)
