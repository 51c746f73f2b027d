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
  /* Constants of the table, of every value form. */
  if (VNT_TYPE_VAR != '0' || VNT_CON_ABS != VNT_CON_PWL || VNT_ALG_CONCURRENT != 6 || VNT_PPRIIND_PARTIAL != -1 ||
      VNT_BIGLONG != 9223372036800000000LL || VNT_STAT_OPTIMAL != 1)
    return 5;
  return 0;
}
