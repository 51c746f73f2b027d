// Shared pieces of the parameter entry points: the API frame they run in and
// text conversion between the API encoding and UTF-8.
#pragma once
#include <cstddef>

#include "base/env.h"
#include "base/env_apiframe.h"

// Runs the body of an entry point (given the environment, returning a
// status) inside the API frame: handle check, one report of a nonzero status
// unless quiet, allocator cache release; no exception escapes.
template <class F> int param_frame(VNTCENVptr cenv, F body, bool report = true) {
  api_frame f(cenv, report ? api_frame::REPORT : api_frame::QUIET);
  if (int st = f.check_env()) return f.ret(st);
  return f.run([&] { return body(const_cast<vntenv *>(cenv)); });
}

// API-encoded text to UTF-8 into out (cap bytes): 0, 1026 when it does not
// fit, 1235 when it cannot be converted, 1001.
int param_api_to_utf8(const vntenv *env, const char *in, char *out, size_t cap);
// UTF-8 to the API encoding into out (cap bytes): 0, 1207, 1235, 1001.
int param_utf8_to_api(const vntenv *env, const char *in, char *out, size_t cap);
