// Error table, error index and the report-once rule.
#include "base/err.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "vanto/vanto.h"

namespace {
struct errrow {
  int32_t code;
  const char *text;
};

#define ERR(c, n, t) {c, t},
#define ERRX(c, t) {c, t},
constexpr errrow err_coded_rows[] = {
#include "base/err_table.def"
};
#undef ERR
#undef ERRX
constexpr int ERR_CODED = int(sizeof(err_coded_rows) / sizeof(err_coded_rows[0]));

// The table proper: the coded rows, the sentinel, then empty rows.
constexpr std::array<errrow, ERR_TABLE_ROWS> err_make_table() {
  std::array<errrow, ERR_TABLE_ROWS> t{};
  for (int r = 0; r < ERR_CODED; ++r) t[r] = err_coded_rows[r];
  t[ERR_CODED] = {0, "End of error table"};
  for (int r = ERR_CODED + 1; r < ERR_TABLE_ROWS; ++r) t[r] = {0, nullptr};
  return t;
}
constexpr auto errortable = err_make_table();

// Every code is a positive five-digit-at-most value and appears once, so that
// lookups through the index and through the table scan agree.
constexpr bool err_codes_sound() {
  for (int r = 0; r < ERR_CODED; ++r) {
    if (err_coded_rows[r].code <= 0 || err_coded_rows[r].code > 99999) return false;
    for (int q = 0; q < r; ++q)
      if (err_coded_rows[q].code == err_coded_rows[r].code) return false;
  }
  return true;
}
static_assert(ERR_TABLE_ROWS == ERR_INDEX_SIZE, "index and table differ in size");
static_assert(ERR_CODED == 253, "the error table has 253 codes");
static_assert(ERR_CODED < ERR_TABLE_ROWS, "no room for the sentinel row");
static_assert(err_codes_sound(), "error codes must be positive, below 100000 and unique");

// Next slot of the probe sequence of code c. 479 is prime and the step
// (477 - c mod 477) mod 479 is never 0, so the sequence visits every slot.
inline int err_step(int slot, int c) { return (slot - (c % 477) + 477) % ERR_TABLE_ROWS; }

// Row of code c through the index, or -1.
int err_index_row(const int *index, int c) {
  int slot = c % ERR_TABLE_ROWS;
  for (int probes = 0; probes < ERR_TABLE_ROWS; ++probes) {
    int r = index[slot];
    if (r < 0 || r >= ERR_CODED) return -1;
    if (errortable[r].code == c) return r;
    slot = err_step(slot, c);
  }
  return -1;
}

// Row of code c by scanning the table up to the sentinel, or -1.
int err_scan_row(int c) {
  for (int r = 0; errortable[r].code != 0; ++r)
    if (errortable[r].code == c) return r;
  return -1;
}

// Converts a line into the environment's API encoding in place; it stays
// UTF-8 when that conversion fails.
void err_line_to_api(const vntenv *env, char *line) { util_utf8_to_api_in_place(env, line, VNTMESSAGEBUFSIZE); }
}  // namespace

void err_build_index(int *index) {
  for (int i = 0; i < ERR_TABLE_ROWS; ++i) index[i] = -1;
  for (int r = 0; errortable[r].code != 0; ++r) {
    int c = errortable[r].code;
    int slot = c % ERR_TABLE_ROWS;
    while (index[slot] != -1) slot = err_step(slot, c);
    index[slot] = r;
  }
}

const char *err_lookup(const vntenv *env, int code) {
  if (code <= 0) return nullptr;
  int r = env ? err_index_row(env->errindex, code) : err_scan_row(code);
  return r < 0 ? nullptr : errortable[r].text;
}

bool err_is_silent(int status, int64_t presolve_msgs) {
  switch (status) {
    case VNTERR_PRESLV_INForUNBD:
    case VNTERR_PRESLV_ABORT:
    case VNTERR_PRESLV_INF:
    case VNTERR_PRESLV_UNBD:
    case VNTERR_PRESLV_TIME_LIM:
    case VNTERR_PRESLV_DETTIME_LIM: return presolve_msgs == 0;
    case ERR_MT_SIGNALLED: return true;
    default: return false;
  }
}

namespace {

// The text of a code reported without its values: a code whose text takes
// values (an index, a name) is normally printed by the check that found the
// fault, with them; should one arrive here bare, its conversions are left
// out instead of being printed as they stand ("%lld").
void err_drop_conversions(const char *t, char *out, size_t room) {
  size_t k = 0;
  for (const char *p = t; *p && k + 1 < room; ++p) {
    if (*p != '%') {
      // No blank before another blank or at the start.
      if (*p == ' ' && (k == 0 || out[k - 1] == ' ')) continue;
      out[k++] = *p;
      continue;
    }
    if (p[1] == '%') {
      out[k++] = *++p;
      continue;
    }
    // Skip flags, width, precision and length up to the conversion letter.
    while (p[1] && std::strchr("-+ #0123456789.lhqjzt", p[1])) ++p;
    if (p[1]) ++p;
    // A conversion followed by ':' at the start leaves nothing to name.
    if (k == 0 && p[1] == ':') ++p;
  }
  while (k > 0 && out[k - 1] == ' ') --k;
  out[k] = 0;
}

}  // namespace

void err_report(vntenv *env, int *status) {
  int s = *status;
  if (s <= 0) {
    *status = -s;
    return;
  }
  if (!env_handle_ok(env)) return;
  if (s == VNTERR_IN_INFOCALLBACK && cb_foreign_to_busy(env)) return;
  if (err_is_silent(s, param_get_intval(env, PRM_PRESOLVE_MESSAGES))) return;
  // Printing is not work of the caller: charge it to the dummy clock.
  detclock_push(env->ticks);
  char buf[1024];
  const char *t = err_lookup(env, s);
  char bare[512];
  if (t && std::strchr(t, '%')) {
    err_drop_conversions(t, bare, sizeof bare);
    t = bare;
  }
  if (t)
    std::snprintf(buf, sizeof buf, "VANTO Error %5d: %s.\n", s, t);
  else
    std::snprintf(buf, sizeof buf, "VANTO Error %5d:  Unknown error code.\n", s);
  msg_print(env->errch, "%s", buf);
  detclock_pop(env->ticks);
}

const char *err_text(vntenv *env, int code) {
  if (!env) return nullptr;
  const char *t = err_lookup(env, code);
  if (!t) {
    std::snprintf(env->msgbuf, sizeof env->msgbuf, "Unknown error code %d.\n", code);
    return nullptr;
  }
  std::snprintf(env->msgbuf, sizeof env->msgbuf, "VANTO Error %5d: %s.\n", code, t);
  return env->msgbuf;
}

int32_t err_narrow_count(vntenv *env, int64_t count) {
  int32_t v = 0;
  if (util_long_to_int(count, &v) != 0) {
    int st = VNTERR_OVERFLOW;
    err_report(env, &st);
  }
  return v;
}

extern "C" const char *VNTgeterrorstring(VNTCENVptr env, int errcode, char *buffer_str) {
  const char *result = nullptr;
  if (errcode > 0 && errcode <= 99999 && buffer_str) {
    // A handle that is not a live environment is treated like no handle:
    // its index is never read.
    const vntenv *e = env_handle_ok(env) ? env : nullptr;
    const char *t = err_lookup(e, errcode);
    std::snprintf(buffer_str, VNTMESSAGEBUFSIZE, "VANTO Error %5d: %s.\n", errcode, t ? t : "Unknown error code");
    if (t) {
      if (e) err_line_to_api(e, buffer_str);
      result = buffer_str;
    }
  }
  mem_thread_cache_release();
  return result;
}

bool mip_status_has_solution(int st) {
  switch (st) {
    case VNTMIP_OPTIMAL:
    case VNTMIP_OPTIMAL_TOL:
    case VNTMIP_SOL_LIM:
    case VNTMIP_NODE_LIM_FEAS:
    case VNTMIP_TIME_LIM_FEAS:
    case VNTMIP_FAIL_FEAS:
    case VNTMIP_MEM_LIM_FEAS:
    case VNTMIP_ABORT_FEAS:
    case VNTMIP_FAIL_FEAS_NO_TREE:
    case VNTMIP_DETTIME_LIM_FEAS:
    case VNTMIP_ITER_LIM_FEAS: return true;
    default: return false;
  }
}
