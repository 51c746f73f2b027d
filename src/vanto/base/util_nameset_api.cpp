// VNTEnsAddNames: adds names given in the API encoding to a name set.
#include <new>

#include "base/env.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/util_nameset.h"

namespace {

int ns_add_api_names(const vntenv *env, nameset *ns, int n, const char **names) {
  // No API frame here; the conversion needs a valid environment.
  if (!env_handle_ok(env)) return VNTERR_NO_ENVIRONMENT;
  if (!ns) return VNTERR_NULL_POINTER;
  if (n < 0) return VNTERR_INDEX_RANGE;
  namevector nv{};
  int st = util_names_to_utf8(env, names, n, &nv);
  if (!st) st = util_names_add(ns, n, names ? nv.names : nullptr, util_detclock_default());
  util_free_name_vector(&nv);
  return st;
}

}  // namespace

extern "C" int VNTEnsAddNames(VNTCENVptr env, nameset *ns, int n, const char **names) {
  int st;
  try {
    st = ns_add_api_names(env, ns, n, names);
  } catch (const std::bad_alloc &) {
    st = VNTERR_NO_MEMORY;
  }
  mem_thread_cache_release();
  return st;
}
