// Sub-MIP settings of an environment.
#include "mip/mip_submip.h"

#include "base/env.h"
#include "base/param.h"
#include "vanto/vanto.h"

void heur_set_submip_params(vntenv *env) {
  mipparams *m = env->mip;
  if (m->NODELIM <= 2000) m->h2116 = -1;
  m->MCFCUTS = -1;
  m->h2077 = 0;
  m->h2144 = 0.25;
  m->h2145 = 0;
  if (m->h2136 != 1) m->h2136 = -1;
  param_set_string(env, VNT_PARAM_INTSOLFILEPREFIX, "");
}
