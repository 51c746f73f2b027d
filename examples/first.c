/* A first program: the production plan of examples/data/production.lp built in code and solved. */
#include <stdio.h>
#include "vanto/vanto.h"
int main(void) {
  double profit[] = {5, 4, 3}, hours[] = {5, 11, 8}, x[3], obj = 0; /* desks, tables, chairs */
  double val[] = {2, 3, 1, 4, 1, 2, 3, 4, 2};                         /* wood, labour, finishing of each */
  int beg[] = {0, 3, 6}, ind[] = {0, 1, 2, 0, 1, 2, 0, 1, 2}, status = 0, solstat = 0;
  char text[VNTMESSAGEBUFSIZE];
  VNTENVptr env = VNTopenVANTO(&status);
  VNTLPptr lp = env ? VNTcreateprob(env, &status, "plan") : NULL;
  if (lp == NULL || (status = VNTchgobjsen(env, lp, VNT_MAX)) ||
      (status = VNTnewcols(env, lp, 3, profit, NULL, NULL, NULL, NULL)) ||
      (status = VNTaddrows(env, lp, 0, 3, 9, hours, "LLL", beg, ind, val, NULL, NULL)) ||
      (status = VNTlpopt(env, lp)) || (status = VNTsolution(env, lp, &solstat, &obj, x, NULL, NULL, NULL)))
    fprintf(stderr, "failed with status %d\n", status);
  else
    printf("%s: profit %g from %g desks, %g tables, %g chairs\n", VNTgetstatstring(env, solstat, text), obj, x[0], x[1], x[2]);
  if (env) VNTcloseVANTO(&env); /* frees the problem too */
  return status != 0;
}
