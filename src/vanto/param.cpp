// Parameter blocks (the few parameters the environment needs to open).
#include "param.h"

#include <cstring>

#include "env.h"
#include "mem.h"

struct genparams {
  int scrind;
  int prsolvemsgs;  // hidden 1043
  int64_t seed;     // hidden 1124
  char fileencoding[512];
  char apiencoding[512];
  char msgencoding[512];  // hidden 1134
};
struct mipparams {
  int unused;
};
struct barparams {
  int unused;
};
struct qpparams {
  int unused;
};
struct netparams {
  int unused;
};

int param_registry_reset(vntenv *) { return 0; }
void param_registry_free(vntenv *) {}

void param_blocks_alloc(vntenv *env) {
  env->gen = static_cast<genparams *>(mem_calloc(1, sizeof(genparams)));
  env->mip = static_cast<mipparams *>(mem_calloc(1, sizeof(mipparams)));
  env->net = static_cast<netparams *>(mem_calloc(1, sizeof(netparams)));
  env->bar = static_cast<barparams *>(mem_calloc(1, sizeof(barparams)));
  env->qp = static_cast<qpparams *>(mem_calloc(1, sizeof(qpparams)));
}

void param_blocks_free(vntenv *env) {
  mem_free(&env->gen);
  mem_free(&env->mip);
  mem_free(&env->net);
  mem_free(&env->bar);
  mem_free(&env->qp);
}

int param_install_defaults(vntenv *env) {
  genparams *g = env->gen;
  g->scrind = 0;
  g->prsolvemsgs = 1;
  g->seed = 201109222;
  std::strcpy(g->fileencoding, "ISO-8859-1");
  std::strcpy(g->apiencoding, "ISO-8859-1");
  g->msgencoding[0] = '\0';
  env->randseed = g->seed;
  return 0;
}

int64_t param_get_intval(const vntenv *env, int num) {
  if (!env || !env->gen) return 0;
  switch (num) {
    case 1035: return env->gen->scrind;
    case 1043: return env->gen->prsolvemsgs;
    case 1124: return env->gen->seed;
    default: return 0;
  }
}

double param_get_dblval(const vntenv *, int) { return 0.0; }

const char *param_get_strval(const vntenv *env, int num) {
  if (!env || !env->gen) return "";
  switch (num) {
    case 1129: return env->gen->fileencoding;
    case 1130: return env->gen->apiencoding;
    case 1134: return env->gen->msgencoding;
    default: return "";
  }
}

int param_set_intval(vntenv *env, int num, int64_t v) {
  if (!env || !env->gen) return 1002;
  if (num == 1035) {
    env->gen->scrind = int(v);
    return 0;
  }
  return 1013;
}
