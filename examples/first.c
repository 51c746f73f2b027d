/* A first program: reads a model file of any kind (LP, MIP, QP, QCP; LP, MPS or SAV format),
   solves it with the optimizer its kind needs and prints the outcome, whatever it is.
   Exits with 1 when a call fails (its message, details filled in, goes to stderr). */
#include <stdio.h>
#include "vanto/vanto.h"
int main(int argc, char **argv) {
  const char *file = argc > 1 ? argv[1] : "examples/data/production.lp";
  int status = 0, type = 0, method = 0, solntype = VNT_NO_SOLN, pfeas = 0, dfeas = 0;
  double obj = 0;
  char text[VNTMESSAGEBUFSIZE];
  VNTCHANNELptr results, warning, error, log;
  VNTENVptr env = VNTopenVANTO(&status);
  if (env == NULL) return fprintf(stderr, "no environment: status %d\n", status), 1;
  if ((status = VNTgetchannels(env, &results, &warning, &error, &log)) == 0 &&
      (status = VNTaddfpdest(env, error, stderr)) == 0) { /* the messages of failing calls */
    VNTLPptr lp = VNTcreateprob(env, &status, "first");
    if (lp != NULL && (status = VNTreadcopyprob(env, lp, file, NULL)) == 0) {
      type = VNTgetprobtype(env, lp);
      status = type == VNTPROB_MILP || type == VNTPROB_MIQP || type == VNTPROB_MIQCP ? VNTmipopt(env, lp)
               : type == VNTPROB_QP                                                 ? VNTqpopt(env, lp)
               : type == VNTPROB_QCP                                                ? VNTbaropt(env, lp)
                                                                                    : VNTlpopt(env, lp);
    }
    if (status == 0 && (status = VNTsolninfo(env, lp, &method, &solntype, &pfeas, &dfeas)) == 0) {
      printf("%s: %s", file, VNTgetstatstring(env, VNTgetstat(env, lp), text));
      if (solntype != VNT_NO_SOLN && VNTgetobjval(env, lp, &obj) == 0)
        printf(", objective %g\n", obj);
      else
        printf(", no solution\n");
    }
  }
  if (status != 0) fprintf(stderr, "%s: failed with status %d\n", file, status);
  VNTcloseVANTO(&env); /* frees the problem too */
  return status != 0;
}
