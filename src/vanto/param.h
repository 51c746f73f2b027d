// Parameter blocks and registry (interface used by the environment).
#pragma once
#include <cstdint>

struct vntenv;

int param_registry_reset(vntenv *env);
void param_registry_free(vntenv *env);
// Allocates the five blocks in the order general, MIP, network, barrier, QP.
void param_blocks_alloc(vntenv *env);
void param_blocks_free(vntenv *env);
// Registers the tables and installs every default.
int param_install_defaults(vntenv *env);

// Typed reads of a parameter by number (0 / empty for an unknown number).
int64_t param_get_intval(const vntenv *env, int num);
double param_get_dblval(const vntenv *env, int num);
const char *param_get_strval(const vntenv *env, int num);
int param_set_intval(vntenv *env, int num, int64_t v);
