// Small shared services.
#include "base/util.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"

namespace {
// Unsigned 64-bit arithmetic wraps, which gives the generator its modulus of 2^64. The increment
// is odd and the multiplier is one more than a multiple of 4, so the period is full and no seed, 0
// included, gets stuck.
constexpr uint64_t LCG_MUL = 6364136223846793005ULL;
constexpr uint64_t LCG_ADD = 1442695040888963407ULL;

// Prints the text of a code whose text holds placeholders, with arguments.
void util_print_code(vntenv *env, int code, ...) {
  // An unusable handle only suppresses the line; util_check_range sets its result on its own and
  // still reports the fault.
  if (!env_handle_ok(env)) return;
  const char *fmt = err_text(env, code);
  if (!fmt) return;
  char line[VNTMESSAGEBUFSIZE];
  va_list ap;
  va_start(ap, code);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  msg_print(env->errch, "%s", line);
}

bool util_is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Default-name formats by kind.
constexpr char k_name_prefix[5] = {'x', 'c', 'q', 'i', 's'};

// The -1 for an unknown letter makes util_select_by_pattern flag nothing, unless the caller gave
// explicit names.
int util_kind_of_letter(char kind) {
  switch (kind) {
    case 'c': return NAME_COL;
    case 'r': return NAME_ROW;
    case 'q': return NAME_QCONSTR;
    case 'i': return NAME_INDCONSTR;
    case 's': return NAME_SOS;
    default: return -1;
  }
}
}  // namespace

int util_check_range(vntenv *env, const char *fname, int64_t begin, int64_t end, int64_t lowest, int64_t count) {
  int bad = 0;
  if (begin < lowest) {
    util_print_code(env, VNTERR_INDEX_RANGE_LOW, fname, (long long)begin, (long long)lowest);
    bad = 1;
  }
  // Independent of the first test, so one call can print both lines. With count 0 and index 0 the
  // limit printed is -1.
  if (end > count - 1) {
    util_print_code(env, VNTERR_INDEX_RANGE_HIGH, fname, (long long)end, (long long)(count - 1));
    bad = 1;
  }
  return bad;
}

const char *util_item_name(vntenv *env, int kind, const char *const *names, int64_t count, int64_t index) {
  if (index < 0 || index >= count || kind < 0 || kind > NAME_SOS) return "";
  // A null entry in a given list yields "", not the default name.
  if (names) return names[index] ? names[index] : "";
  if (!env) return "";
  char *buf = env->defname[kind];
  if (env_namefunc fn = env->namefuncs[kind]) {
    const char *s = fn(env->namedata, index, buf);
    // A null result falls through to the default name, which overwrites whatever the function left
    // in buf.
    if (s) return s;
  }
  // An index of more than 15 digits does not fit the 17-byte buffer; its
  // name is cut rather than written past the buffer.
  char tmp[32];
  std::snprintf(tmp, sizeof tmp, "%c%lld", k_name_prefix[kind], (long long)(index + 1));
  std::strncpy(buf, tmp, sizeof env->defname[kind] - 1);
  buf[sizeof env->defname[kind] - 1] = '\0';
  return buf;
}

int util_match_keyword(const char *keyword, const char *text) {
  if (!keyword || !text) return 0;
  // A text shorter than the keyword fails at its NUL, before anything past it is read; an empty
  // keyword matches every text.
  for (; *keyword; ++keyword, ++text) {
    unsigned char k = static_cast<unsigned char>(*keyword), c = static_cast<unsigned char>(*text);
    if (c == k) continue;
    if (k < 0x80 && k >= 'A' && k <= 'Z' && c == k - 'A' + 'a') continue;
    return 0;
  }
  return 1;
}

int util_match_keyword2(const char *keyword, const char *text) { return util_match_keyword(keyword, text); }

// The buffer needs room for n + 1 characters.
void util_fill_blanks(char *buffer, int64_t n) {
  int64_t i = 0;
  for (; i < n; ++i) buffer[i] = ' ';
  buffer[i] = '\0';
}

int64_t util_space_run(const char *text) {
  int64_t n = 0;
  while (text && text[n] && util_is_space(static_cast<unsigned char>(text[n]))) ++n;
  return n;
}

int64_t util_word_run(const char *text) {
  int64_t n = 0;
  while (text && text[n] && !util_is_space(static_cast<unsigned char>(text[n]))) ++n;
  return n;
}

int util_has_wildcard(const char *text) {
  if (!text) return 0;
  for (; *text; ++text)
    if (*text == '?' || *text == '*') return 1;
  return 0;
}

int util_wildcard_match(const char *text, const char *pattern) {
  if (!text || !pattern) return 0;
  auto at_end = [](char p) { return p == '\0' || p == '\n'; };
  // Greedy match that backtracks to the last '*': linear in practice and
  // never recursive, whatever the pattern.
  const char *star = nullptr, *resume = nullptr;
  while (*text) {
    // Tested before the literal comparison, so a '*' in the pattern stays a wildcard even where
    // the text holds a '*' too.
    if (*pattern == '*') {
      star = pattern++;
      resume = text;
    } else if (!at_end(*pattern) && (*pattern == '?' || *pattern == *text)) {
      ++pattern;
      ++text;
    } else if (star) {
      // The last '*' takes one more character and matching restarts behind it. For "aab" against
      // "*ab", the second 'a' fails on 'b', so the text resumes at index 1 and "ab" then matches.
      pattern = star + 1;
      text = ++resume;
    } else {
      return 0;
    }
  }
  while (*pattern == '*') ++pattern;
  // The text is used up and leftover stars match empty runs: "ab" fits "ab**" but not "ab?".
  return at_end(*pattern) ? 1 : 0;
}

int util_select_by_pattern(vntenv *env, const vntlp *, const char *const *names, int64_t n, char kind,
                           const char *pattern, int64_t *first, int64_t *last, int **flags) {
  *first = *last = -1;
  *flags = nullptr;
  if (n < 0) return VNTERR_NO_MEMORY;
  // At least one element is requested, so n = 0 does not depend on what a zero-size request
  // returns.
  int *f = static_cast<int *>(mem_calloc(size_t(n) ? size_t(n) : 1, sizeof(int)));
  if (!f) return VNTERR_NO_MEMORY;
  int k = util_kind_of_letter(kind);
  if (names || k >= 0) {
    for (int64_t i = 0; i < n; ++i) {
      // With names given, k may be -1, which util_item_name would answer with ""; NAME_COL merely
      // passes its kind check. A default name is matched at once because the next call reuses its
      // buffer.
      const char *name = util_item_name(env, names ? NAME_COL : k, names, n, i);
      f[i] = (!pattern || util_wildcard_match(name, pattern)) ? 1 : 0;
    }
  }
  uint64_t work = 2 * uint64_t(n) + 1;
  int64_t i = 0;
  while (i < n && !f[i]) ++i;
  work += uint64_t(i);
  if (i < n) {
    *first = i;
    // Needs no lower bound, as the flag found at i stops it. Flags 0 1 0 1 0 give first 1, last 3
    // and work 11 + 1 + 2 = 14.
    int64_t j = n - 1;
    while (!f[j]) --j;
    work += uint64_t(n - j);
    *last = j;
  }
  env_charge(env, work);
  *flags = f;
  return 0;
}

void util_set_seed(vntenv *env, uint64_t value) {
  if (env) env->randstate = value;
}

uint64_t util_get_seed(const vntenv *env) { return env ? env->randstate : 0; }

uint64_t util_reset_seed(vntenv *env) {
  if (!env) return 0;
  env->randseed = param_get_intval(env, PRM_RANDOM_SEED);
  env->randstate = uint64_t(env->randseed);
  return env->randstate;
}

int32_t util_random_int(vntenv *env) {
  env->randstate = env->randstate * LCG_MUL + LCG_ADD;
  // The low bits of such a generator repeat with short periods, so the result is taken from the
  // upper half.
  return int32_t((env->randstate >> 32) & 0x7fffffffu);
}

// Uses one draw of the same state as util_random_int, so mixing the two shifts both sequences. The
// largest result is (2^31 - 1) / 2^31, still below 1.
double util_random_double(vntenv *env) { return double(util_random_int(env)) * (1.0 / 2147483648.0); }

int32_t util_rand15(uint64_t *state) {
  *state = *state * 1103515245ULL + 12345ULL;
  // From state 1 the new state is 1103527590, and the result is 16838.
  return int32_t((*state >> 16) & 0x7fffu);
}

extern "C" int VNTEsetnamefunctions(VNTENVptr env, void *data, VNTNAMEFUNC colname, VNTNAMEFUNC rowname,
                                    VNTNAMEFUNC qcname, VNTNAMEFUNC indname, VNTNAMEFUNC sosname) {
  api_frame f(env, api_frame::QUIET);
  // Must come before the first use of env.
  if (int st = f.check_env()) return f.ret(st);
  // One data pointer serves all five functions; a null function brings back the default names for
  // its kind.
  env->namedata = data;
  env->namefuncs[NAME_COL] = colname;
  env->namefuncs[NAME_ROW] = rowname;
  env->namefuncs[NAME_QCONSTR] = qcname;
  env->namefuncs[NAME_INDCONSTR] = indname;
  env->namefuncs[NAME_SOS] = sosname;
  return f.ret(0);
}
