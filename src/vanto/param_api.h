// Shared pieces of the parameter entry points: the API frame they run in and
// text conversion between the API encoding and UTF-8.
#pragma once
#include <cstddef>
#include <new>

#include "env.h"
#include "err.h"
#include "mem.h"

// Runs the body of an entry point inside the API frame: handle check, one
// report of a nonzero status (a negative status was printed already),
// allocator cache release; no exception escapes.
template <class F> int param_frame(VNTCENVptr cenv, F body, bool report = true) {
  vntenv *env = const_cast<vntenv *>(cenv);
  int st;
  if (!env_handle_ok(env)) {
    st = 1002;
  } else {
    try {
      st = body(env);
    } catch (...) {
      st = 1001;
    }
  }
  if (report)
    err_report(env, &st);
  else if (st < 0)
    st = -st;
  mem_thread_cache_release();
  return st;
}

// API-encoded text to UTF-8 into out (cap bytes): 0, 1026 when it does not
// fit, 1235 when it cannot be converted, 1001.
int param_api_to_utf8(const vntenv *env, const char *in, char *out, size_t cap);
// UTF-8 to the API encoding into out (cap bytes): 0, 1207, 1235, 1001.
int param_utf8_to_api(const vntenv *env, const char *in, char *out, size_t cap);
