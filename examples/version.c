/* The main example: opens an environment, prints the library version and
   closes the environment again. */
#include <stdio.h>

#include "vanto/vanto.h"

int main(void) {
  int status = 0;
  VNTENVptr env = VNTopenVANTO(&status);
  if (env == NULL) {
    char buf[VNTMESSAGEBUFSIZE];
    const char *text = VNTgeterrorstring(NULL, status, buf);
    fprintf(stderr, "Could not open an environment: %s", text ? text : "unknown error\n");
    return 1;
  }
  printf("vanto version %s\n", VNTversion(env));
  status = VNTcloseVANTO(&env);
  if (status) {
    fprintf(stderr, "VNTcloseVANTO failed with status %d\n", status);
    return 1;
  }
  return 0;
}
