/* Compiled as C99 against the public header only: the header must stay C. */
#include <string.h>

#include "vanto/vanto.h"

int main(void) {
  int status = -1;
  char buf[VNTMESSAGEBUFSIZE];
  VNTENVptr env = VNTopenVANTO(&status);
  VNTDIM d = 0;
  VNTCNT c = 0;
  VNTSIZE s = 0;
  (void)d;
  (void)c;
  (void)s;
  if (env == NULL || status != 0) return 1;
  if (VNTgeterrorstring(env, VNTERR_NO_MEMORY, buf) == NULL) return 2;
  if (strstr(buf, "Out of memory") == NULL) return 3;
  if (VNTcloseVANTO(&env) != 0 || env != NULL) return 4;
  return 0;
}
