// Encoded text streams.
#include "textstream.h"

#include <cstring>

#include "env.h"
#include "err.h"
#include "msg.h"

void io_print_file_error(vntenv *env, int code, const char *path) {
  if (!env || !env_handle_ok(env)) return;
  const char *t = err_lookup(env, code);
  if (!t) t = "Unknown error code";
  // The path is inserted as text, never used as a format.
  const char *hole = std::strstr(t, "%s");
  char line[4096 + 256];
  if (hole)
    std::snprintf(line, sizeof line, "VANTO Error %5d: %.*s%s%s.\n", code, int(hole - t), t, path ? path : "",
                  hole + 2);
  else
    std::snprintf(line, sizeof line, "VANTO Error %5d: %s.\n", code, t);
  msg_print(env->errch, "%s", line);
}
