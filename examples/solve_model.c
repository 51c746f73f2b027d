/* The main example: reads a model file (by default the small production
   plan under examples/data), prints its size and, once the library has its
   LP optimizer, solves it and prints the status, the objective value and
   the nonzero solution values.

   VNT_HAVE_QUERIES and VNT_HAVE_LPOPT are set by the build when the public
   header declares the problem queries and the LP optimizer. */
#include <stdio.h>
#include <stdlib.h>

#include "vanto/vanto.h"

static int fail(VNTENVptr env, const char *what, int status) {
  char buf[VNTMESSAGEBUFSIZE];
  const char *text = VNTgeterrorstring(env, status, buf);
  fprintf(stderr, "%s failed: %s", what, text ? text : "unknown error\n");
  return 1;
}

static int report(VNTENVptr env, VNTLPptr lp, const char *file) {
#ifdef VNT_HAVE_QUERIES
  int ncols = VNTgetnumcols(env, lp);
  printf("Read %s: %d rows, %d columns, %d nonzeros\n", file, VNTgetnumrows(env, lp), ncols, VNTgetnumnz(env, lp));
#ifdef VNT_HAVE_LPOPT
  int status = VNTlpopt(env, lp);
  if (status) return fail(env, "VNTlpopt", status);
  int lpstat = 0;
  double objval = 0;
  double *x = malloc(sizeof(double) * (size_t)(ncols > 0 ? ncols : 1));
  if (x == NULL) return 1;
  status = VNTsolution(env, lp, &lpstat, &objval, x, NULL, NULL, NULL);
  if (status) {
    free(x);
    return fail(env, "VNTsolution", status);
  }
  char statbuf[VNTMESSAGEBUFSIZE];
  const char *stattext = VNTgetstatstring(env, lpstat, statbuf);
  printf("Solution status: %s\n", stattext ? stattext : "unknown");
  printf("Objective value: %.10g\n", objval);
  for (int j = 0; j < ncols; j++) {
    if (x[j] == 0.0) continue;
    char *name[1] = {NULL};
    char store[256];
    int surplus = 0;
    if (VNTgetcolname(env, lp, name, store, (int)sizeof store, &surplus, j, j) == 0 && name[0] != NULL)
      printf("  %s = %.10g\n", name[0], x[j]);
    else
      printf("  x%d = %.10g\n", j + 1, x[j]);
  }
  free(x);
#else
  printf("(the LP optimizer is not part of this build yet: the model is not solved)\n");
#endif
#else
  (void)env;
  (void)lp;
  printf("Read %s\n(problem queries and the LP optimizer are not part of this build yet)\n", file);
#endif
  return 0;
}

int main(int argc, char **argv) {
  const char *file = argc > 1 ? argv[1] : "examples/data/production.lp";
  int status = 0;
  VNTENVptr env = VNTopenVANTO(&status);
  if (env == NULL) return fail(NULL, "VNTopenVANTO", status);
  VNTLPptr lp = VNTcreateprob(env, &status, "production");
  int rc = 1;
  if (lp == NULL) {
    rc = fail(env, "VNTcreateprob", status);
  } else if ((status = VNTreadcopyprob(env, lp, file, NULL)) != 0) {
    rc = fail(env, "VNTreadcopyprob", status);
  } else {
    rc = report(env, lp, file);
  }
  if (lp != NULL) VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return rc;
}
