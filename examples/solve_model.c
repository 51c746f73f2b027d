/* The main example: reads a model file (by default the small production
   plan under examples/data), prints its size, solves it with the optimizer
   its model needs and prints the outcome from the result queries.

       vanto_solve_model [-s] [-p NAME=VALUE]... [FILE]

   -s shows the library's log; -p sets a parameter by its name, for example
   -p VNT_PARAM_TILIM=10 (docs/parameters.md lists them).

   Optimizer by model: VNTmipopt for a model with integer columns (also with
   a quadratic objective or quadratic constraints), VNTqpopt for a QP,
   VNTbaropt for a QCP and VNTlpopt for an LP. Whatever the outcome
   (optimal, infeasible, unbounded, a limit), the example prints the status
   text, the objective value when a solution exists, for a MIP the best bound,
   the relative gap and the node count, else the iterations, and the time.
   It exits with 0 when the optimizer ran, 1 when a call failed.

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

/* Sets the parameter of "NAME=VALUE" by the type the library reports. */
static int set_param(VNTENVptr env, const char *setting) {
  char name[128];
  const char *eq = strchr(setting, '=');
  if (eq == NULL || (size_t)(eq - setting) >= sizeof name) {
    fprintf(stderr, "-p takes NAME=VALUE, not '%s'\n", setting);
    return 1;
  }
  memcpy(name, setting, (size_t)(eq - setting));
  name[eq - setting] = '\0';
  const char *value = eq + 1;
  int num = 0, type = 0, status = VNTgetparamnum(env, name, &num);
  if (status == 0) status = VNTgetparamtype(env, num, &type);
  if (status == 0) {
    char *end = NULL;
    if (type == VNT_PARAMTYPE_STRING) {
      status = VNTsetstrparam(env, num, value);
    } else if (type == VNT_PARAMTYPE_DOUBLE) {
      double v = strtod(value, &end);
      status = *value && end && *end == '\0' ? VNTsetdblparam(env, num, v) : 1015;
    } else {
      long long v = strtoll(value, &end, 10);
      status = !*value || !end || *end != '\0' ? 1015
               : type == VNT_PARAMTYPE_LONG   ? VNTsetlongparam(env, num, (VNTLONG)v)
                                              : VNTsetintparam(env, num, (VNTINT)v);
    }
  }
  return status ? fail(env, setting, status) : 0;
}

static int is_mip(int type) {
  return type == VNTPROB_MILP || type == VNTPROB_MIQP || type == VNTPROB_MIQCP;
}

static void print_values(VNTENVptr env, VNTLPptr lp, int ncols) {
  double *x = malloc(sizeof(double) * (size_t)(ncols > 0 ? ncols : 1));
  if (x == NULL || VNTgetx(env, lp, x, 0, ncols - 1) != 0) {
    free(x);
    return;
  }
  int nonzero = 0;
  for (int j = 0; j < ncols; j++) nonzero += x[j] != 0.0;
  if (nonzero > 20) {
    printf("  (%d nonzero values, not listed)\n", nonzero);
  } else {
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
  }
  free(x);
}

static int solve_and_print(VNTENVptr env, VNTLPptr lp, const char *file) {
  int ncols = VNTgetnumcols(env, lp);
  printf("Read %s: %d rows, %d columns, %d nonzeros\n", file, VNTgetnumrows(env, lp), ncols, VNTgetnumnz(env, lp));
  const int type = VNTgetprobtype(env, lp);
  const char *optimizer = is_mip(type)           ? "VNTmipopt"
                          : type == VNTPROB_QP  ? "VNTqpopt"
                          : type == VNTPROB_QCP ? "VNTbaropt"
                                                : "VNTlpopt";
  double start = 0, end = 0;
  VNTgettime(env, &start);
  int status = is_mip(type)           ? VNTmipopt(env, lp)
               : type == VNTPROB_QP  ? VNTqpopt(env, lp)
               : type == VNTPROB_QCP ? VNTbaropt(env, lp)
                                     : VNTlpopt(env, lp);
  VNTgettime(env, &end);
  if (status) return fail(env, optimizer, status);

  char statbuf[VNTMESSAGEBUFSIZE];
  const int solstat = VNTgetstat(env, lp);
  const char *stattext = VNTgetstatstring(env, solstat, statbuf);
  printf("Solution status: %s\n", stattext ? stattext : "unknown");
  int solnmethod = 0, solntype = VNT_NO_SOLN, pfeas = 0, dfeas = 0;
  VNTsolninfo(env, lp, &solnmethod, &solntype, &pfeas, &dfeas);
  double objval = 0, bound = 0, gap = 0;
  /* A MIP answers from its incumbent; a continuous model shows its point
     only when it is primal feasible (not the last basis of an infeasible
     one). */
  const int has_objective =
      (is_mip(type) || (solntype != VNT_NO_SOLN && pfeas)) && VNTgetobjval(env, lp, &objval) == 0;
  if (has_objective)
    printf("Objective value: %.10g\n", objval);
  else
    printf("Objective value: none (no solution)\n");
  if (is_mip(type)) {
    if (VNTgetbestobjval(env, lp, &bound) == 0 && bound > -1e75 && bound < 1e75)
      printf("Best bound: %.10g\n", bound);
    if (has_objective && VNTgetmiprelgap(env, lp, &gap) == 0) printf("Relative gap: %.4g\n", gap);
    printf("Nodes: %d\n", VNTgetnodecnt(env, lp));
  } else {
    const int barrier = VNTgetbaritcnt(env, lp), simplex = VNTgetitcnt(env, lp);
    if (barrier > 0) printf("Barrier iterations: %d\n", barrier);
    if (simplex > 0 || barrier <= 0) printf("Simplex iterations: %d\n", simplex);
  }
  printf("Time: %.2f s (%s)\n", end - start, optimizer);
  if (has_objective) print_values(env, lp, ncols);
  return 0;
}

int main(int argc, char **argv) {
  int status = 0;
  VNTENVptr env = VNTopenVANTO(&status);
  if (env == NULL) return fail(NULL, "VNTopenVANTO", status);
  VNTCHANNELptr results, warning, error, log;
  if ((status = VNTgetchannels(env, &results, &warning, &error, &log)) != 0 ||
      (status = VNTaddfuncdest(env, error, NULL, keep_error)) != 0) {
    fail(env, "setting up the messages", status);
    VNTcloseVANTO(&env);
    return 1;
  }
  const char *file = "examples/data/production.lp";
  int rc = 0;
  for (int k = 1; k < argc && rc == 0; k++) {
    if (strcmp(argv[k], "-s") == 0) {
      if ((status = VNTsetintparam(env, VNT_PARAM_SCRIND, 1)) != 0) rc = fail(env, "VNTsetintparam", status);
    } else if (strcmp(argv[k], "-p") == 0 && k + 1 < argc) {
      rc = set_param(env, argv[++k]);
    } else if (argv[k][0] == '-' && argv[k][1] != '\0') {
      fprintf(stderr, "usage: %s [-s] [-p NAME=VALUE]... [FILE]\n", argv[0]);
      rc = 2;
    } else {
      file = argv[k];
    }
  }
  VNTLPptr lp = NULL;
  if (rc == 0) {
    lp = VNTcreateprob(env, &status, "example");
    if (lp == NULL)
      rc = fail(env, "VNTcreateprob", status);
    else if ((status = VNTreadcopyprob(env, lp, file, NULL)) != 0)
      rc = fail(env, "VNTreadcopyprob", status);
    else
      rc = solve_and_print(env, lp, file);
  }
  if (lp != NULL) VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return rc;
}
