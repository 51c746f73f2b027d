/* The main example: reads a model file (by default the small production
   plan under examples/data), prints its size, solves it with VNTlpopt and
   prints the status, the objective value and the nonzero solution values.

       vanto_solve_model [-s] [FILE]

   Messages. The library writes its log, warnings and errors to the four
   message channels of the environment (VNTgetchannels); none of them reaches
   the screen by default. Two ways to see them:
   - the screen-output parameter: VNTsetintparam(env, VNT_PARAM_SCRIND, 1)
     sends the results, warning and error channels to standard output
     (option -s here; the solve then prints its presolve and iteration log);
   - a destination of one's own: VNTaddfuncdest or VNTaddfpdest on a
     channel. This example keeps the last text of the error channel, which
     holds the message with its details filled in ("Could not open file
     'x.lp' for reading", "Line 4: Expected number, found '*'"); the text of
     VNTgeterrorstring is the general text of the code, with its
     placeholders unfilled, and serves only when the channel said nothing. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vanto/vanto.h"

/* The last message of the error channel. */
static char last_error[VNTMESSAGEBUFSIZE];

static void keep_error(void *handle, const char *text) {
  (void)handle;
  snprintf(last_error, sizeof last_error, "%s", text);
}

static int fail(VNTENVptr env, const char *what, int status) {
  if (last_error[0] != '\0') {
    fprintf(stderr, "%s failed: %s", what, last_error);
    if (last_error[strlen(last_error) - 1] != '\n') fputc('\n', stderr);
    return 1;
  }
  char buf[VNTMESSAGEBUFSIZE];
  const char *text = VNTgeterrorstring(env, status, buf);
  if (text != NULL)
    fprintf(stderr, "%s failed: %s", what, text);
  else
    fprintf(stderr, "%s failed with status %d\n", what, status);
  return 1;
}

static int solve_and_print(VNTENVptr env, VNTLPptr lp, const char *file) {
  int ncols = VNTgetnumcols(env, lp);
  printf("Read %s: %d rows, %d columns, %d nonzeros\n", file, VNTgetnumrows(env, lp), ncols, VNTgetnumnz(env, lp));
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
  return 0;
}

int main(int argc, char **argv) {
  int screen = argc > 1 && strcmp(argv[1], "-s") == 0;
  const char *file = argc > 1 + screen ? argv[1 + screen] : "examples/data/production.lp";
  int status = 0;
  VNTENVptr env = VNTopenVANTO(&status);
  if (env == NULL) return fail(NULL, "VNTopenVANTO", status);
  VNTCHANNELptr results, warning, error, log;
  if ((status = VNTgetchannels(env, &results, &warning, &error, &log)) != 0 ||
      (status = VNTaddfuncdest(env, error, NULL, keep_error)) != 0 ||
      (screen && (status = VNTsetintparam(env, VNT_PARAM_SCRIND, 1)) != 0)) {
    fail(env, "setting up the messages", status);
    VNTcloseVANTO(&env);
    return 1;
  }
  VNTLPptr lp = VNTcreateprob(env, &status, "example");
  int rc = 1;
  if (lp == NULL)
    rc = fail(env, "VNTcreateprob", status);
  else if ((status = VNTreadcopyprob(env, lp, file, NULL)) != 0)
    rc = fail(env, "VNTreadcopyprob", status);
  else
    rc = solve_and_print(env, lp, file);
  if (lp != NULL) VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return rc;
}
