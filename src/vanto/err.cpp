// Error table, error index and the report-once rule.
#include "err.h"

#include <cstdio>
#include <cstring>

#include "env.h"
#include "mem.h"
#include "msg.h"
#include "param.h"
#include "textenc.h"

namespace {
// The row with code 0 ends the table: the scans below stop at it, so no real error can have code
// 0.
struct errrow {
  int code;
  const char *text;
};

// Only the code and the text reach the table; the symbolic name n is dropped.
#define ERR(c, n, t) {c, t},
#define ERRX(c, t) {c, t},
constexpr errrow errortable[] = {
#include "err_table.def"
    {0, "End of error table"},
};
#undef ERR
#undef ERRX
constexpr int ERR_ROWS = int(sizeof(errortable) / sizeof(errortable[0])) - 1;
// The strict comparison leaves at least one index slot at -1, the value that tells err_find a code
// is absent.
static_assert(ERR_ROWS < ERR_INDEX_SIZE, "error table larger than its index");

// Adding 477 keeps the left side of the last % positive. The step depends on the code: 1101 % 477
// is 147, so code 1101 moves on by 330 slots, modulo the index size.
int err_step(int slot, int c) { return (slot - (c % 477) + 477) % ERR_INDEX_SIZE; }

// With an environment the code is looked up through its hash index, without one by a scan of the
// table. Refusing codes up to 0 keeps the end row from being found as an error.
const char *err_find(const vntenv *env, int code) {
  if (code <= 0) return nullptr;
  if (env) {
    int slot = code % ERR_INDEX_SIZE;
    for (int probes = 0; probes < ERR_INDEX_SIZE; ++probes) {
      int r = env->errindex[slot];
      if (r < 0) return nullptr;
      if (errortable[r].code == code) return errortable[r].text;
      slot = err_step(slot, code);
    }
    return nullptr;
  }
  for (int r = 0; errortable[r].code != 0; ++r)
    if (errortable[r].code == code) return errortable[r].text;
  return nullptr;
}
}  // namespace

// Start slot and step must stay the same as in err_find, or stored codes are no longer found.
void err_build_index(int *index) {
  for (int i = 0; i < ERR_INDEX_SIZE; ++i) index[i] = -1;
  for (int r = 0; errortable[r].code != 0; ++r) {
    int c = errortable[r].code;
    int slot = c % ERR_INDEX_SIZE;
    while (index[slot] != -1) slot = err_step(slot, c);
    index[slot] = r;
  }
}

const char *err_lookup(const vntenv *env, int code) { return err_find(env, code); }

// Zero stays zero, and a positive status is left as it is whether or not it is printed. All early
// returns come before detclock_push, so each push has its pop.
void err_report(vntenv *env, int *status) {
  int s = *status;
  if (s <= 0) {
    *status = -s;
    return;
  }
  if (!env_handle_ok(env)) return;
  if ((s == 1101 || s == 1106 || s == 1117 || s == 1118 || s == 1123 || s == 1124) &&
      param_get_intval(env, 1043) == 0)
    return;
  if (s == 9034) return;
  detclock_push(env->ticks);
  char buf[1024];
  const char *t = err_find(env, s);
  if (t)
    std::snprintf(buf, sizeof buf, "VANTO Error %5d: %s.\n", s, t);
  else
    std::snprintf(buf, sizeof buf, "VANTO Error %5d:  Unknown error code.\n", s);
  // The text goes through "%s" so that a percent sign in it is not read as a format.
  msg_print(env->errch, "%s", buf);
  detclock_pop(env->ticks);
}

// The result lives in the environment's msgbuf and lasts until that buffer is next written. An
// unknown code fills the buffer too but returns null.
const char *err_text(vntenv *env, int code) {
  const char *t = err_find(env, code);
  if (!t) {
    std::snprintf(env->msgbuf, sizeof env->msgbuf, "Unknown error code %d.\n", code);
    return nullptr;
  }
  std::snprintf(env->msgbuf, sizeof env->msgbuf, "VANTO Error %5d: %s.\n", code, t);
  return env->msgbuf;
}

// A count that does not fit is reported as 1810 through a local status, so the caller receives
// only the number.
int32_t err_narrow_count(vntenv *env, int64_t count) {
  int32_t v;
  if (util_long_to_int(count, &v) != 0) {
    int st = 1810;
    err_report(env, &st);
  }
  return v;
}

// An unknown code from 1 to 99999 still writes a message to the buffer but returns null; a code
// outside that range or a null buffer returns before anything is written.
extern "C" const char *VNTgeterrorstring(VNTCENVptr env, int errcode, char *buffer_str) {
  if (errcode <= 0 || errcode > 99999 || !buffer_str) return nullptr;
  const vntenv *e = env_handle_ok(env) ? env : nullptr;
  const char *t = err_find(e, errcode);
  std::snprintf(buffer_str, VNTMESSAGEBUFSIZE, "VANTO Error %5d: %s.\n", errcode, t ? t : "Unknown error code");
  // A known text goes back in the caller's API encoding; it stays UTF-8 when
  // that conversion fails.
  if (t && e) util_utf8_to_api_in_place(e, buffer_str, VNTMESSAGEBUFSIZE);
  mem_thread_cache_release();
  return t ? buffer_str : nullptr;
}
