/*
 * Opens an environment, prints the version and returns the close status.
 */
#include <stdio.h>

#include "vanto/vanto.h"

int main(void) {
  int status = 0;
  VNTENVptr env = VNTopenVANTO(&status);
  if (env == NULL) return 1;
  printf("consumer sees vanto %s\n", VNTversion(env));
  return VNTcloseVANTO(&env);
}
