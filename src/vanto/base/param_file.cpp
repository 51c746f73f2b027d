// Parameter files: writing the parameters that differ from their defaults,
// reading a file into a parameter set and applying it.
#include <unicode/ucnv.h>

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/env.h"
#include "base/err.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/param_api.h"
#include "base/param_rows.h"
#include "base/param_set.h"
#include "vanto/vanto.h"

namespace {

// Writes the parameters that differ from their defaults as text lines and reads such a file back.
// Reading runs in two stages. First each line is parsed, numeric values are tried on the live
// environment and undone, and the entry is added to a set. Only when the whole file has been
// accepted are the defaults restored and the set applied, with a snapshot to return to if that
// fails. A negative status means that the message is already printed. The exported functions at
// the end run these steps inside the API frame.
constexpr size_t k_bufsize = 10000;  // a line piece holds at most 9999 bytes

// Prints an error whose text carries placeholders; the caller returns the
// code negated so that it is not printed again.
void pf_print_error(vntenv *env, int code, ...) {
  const char *fmt = err_lookup(env, code);
  char text[768];
  va_list ap;
  va_start(ap, code);
  // Text beyond 767 bytes is cut, which can happen because a value quoted from the file may be far
  // longer than that.
  std::vsnprintf(text, sizeof text, fmt ? fmt : "", ap);
  va_end(ap);
  msg_print(env->errch, "VANTO Error %5d: %s.\n", code, text);
}

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
const char *skip_ws(const char *p) {
  while (is_ws(*p)) ++p;
  return p;
}

// ---- writing ----

int write_file(vntenv *env, const char *filename, bool skip_screen) {
  if (!filename || !*filename) return VNTERR_NO_FILENAME;
  textstream *ts = nullptr;
  int st = io_open(env, filename, nullptr, "w", nullptr, "UTF-8", 1, 1, &ts);
  // This failure is reported here because the message needs the file name. The negated code then
  // tells the caller that it has been printed.
  if (st == VNTERR_FAIL_OPEN_WRITE) {
    io_print_file_error(env, VNTERR_FAIL_OPEN_WRITE, filename);
    return -VNTERR_FAIL_OPEN_WRITE;
  }
  if (st) return st;
  io_printf(ts, "VANTO Parameter File Version %s\n", env->version);
  for (int i = 0; i < param_row_count(); ++i) {
    const paramrow *p = param_row_ordered(i);
    // PRM_PRMFILE_NAMES_ONLY stays out of the file even when changed, matching param_set_apply,
    // which skips it in the int and long lists.
    if (p->num == PRM_PRMFILE_NAMES_ONLY || param_row_is_default(env, p)) continue;
    // VNTEwriteparam has overwritten these two for the duration of the write, so their current
    // values are not the user's settings.
    if (skip_screen && (p->num == VNT_PARAM_SCRIND || p->num == VNT_PARAM_MIPCBREDLP)) continue;
    const void *loc = param_loc(env, p);
    if (p->type == VNT_PARAMTYPE_STRING && std::strpbrk(static_cast<const char *>(loc), "\"\n")) {
      // A double quote or a line break cannot be written so that it reads
      // back as the same value (a line break would even start a new entry):
      // leave the line out and fail the write.
      if (!st) st = VNTERR_BAD_ARGUMENT;
      continue;
    }
    // Hidden rows are identified by number. read_entry takes a number in this place only while
    // PRMFILE_NAMES_ONLY is 0.
    if (p->vis == PARAM_VIS)
      io_printf(ts, "%-32s ", p->name);
    else
      io_printf(ts, "%-32d ", p->num);
    switch (p->type) {
      case VNT_PARAMTYPE_INT: io_printf(ts, "%-d\n", *static_cast<const int32_t *>(loc)); break;
      case VNT_PARAMTYPE_LONG: io_printf(ts, "%-lld\n", (long long)*static_cast<const int64_t *>(loc)); break;
      case VNT_PARAMTYPE_DOUBLE:
        // A value that is not finite is written as Infinity or NaN; the
        // stream keeps 1650 as the result of the write.
        io_write_number(ts, "-23.14e", *static_cast<const double *>(loc));
        io_printf(ts, "\n");
        break;
      // The quotes let blanks and '#' survive reading: cut_comment ignores a '#' between quotes,
      // and read_entry takes everything up to the closing quote.
      case VNT_PARAMTYPE_STRING: io_printf(ts, "\"%-s\"\n", static_cast<const char *>(loc)); break;
    }
  }
  // The status goes through the close, so a string refused above fails the write although the
  // other lines were written.
  return io_close(env, env->warnch, &ts, st);
}

// ---- reading ----

// Cuts the line at a '#' outside double quotes and drops its line break.
void cut_comment(char *line) {
  bool quoted = false;
  for (char *p = line; *p; ++p) {
    // The quote state flips at each double quote. In NAME "a#b" # note the first '#' is kept and
    // the second one ends the line.
    if (*p == '"') quoted = !quoted;
    if (*p == '#' && !quoted) {
      *p = '\0';
      break;
    }
  }
  size_t n = std::strlen(line);
  // A carriage return before the line break stays, but is_ws counts it as white space, so it does
  // not become part of a name or an unquoted value.
  if (n && line[n - 1] == '\n') line[n - 1] = '\0';
}

// Matches "VANTO Parameter File Version %s"; the version word goes to ver.
bool match_header(const char *line, char *ver) {
  static const char *const words[] = {"VANTO", "Parameter", "File", "Version"};
  const char *p = line;
  for (int i = 0; i < 4; ++i) {
    // White space between the words is optional and may be of any length. None is skipped before
    // the first word, so an indented header does not match.
    if (i) p = skip_ws(p);
    size_t n = std::strlen(words[i]);
    if (std::strncmp(p, words[i], n) != 0) return false;
    p += n;
  }
  p = skip_ws(p);
  size_t n = 0;
  while (p[n] && !is_ws(p[n])) ++n;
  if (!n) return false;
  // The word can be as long as the line, so ver must be as large as the line buffer.
  std::memcpy(ver, p, n);
  ver[n] = '\0';
  return true;
}

bool starts_number(const char *f) {
  if (*f == '+' || *f == '-') ++f;
  return std::isdigit(static_cast<unsigned char>(*f)) != 0;
}

// Cuts a value at its first white space for the conversion message.
void report_bad_number(vntenv *env, long long line, const char *value, char *scratch) {
  size_t n = 0;
  while (value[n] && !is_ws(value[n])) ++n;
  std::memcpy(scratch, value, n);
  scratch[n] = '\0';
  pf_print_error(env, VNTERR_BAD_NUMBER, line, scratch);
}

// Sets the value through the typed setter (all checks and side effects) and
// puts the old value back; the environment's random state is kept as well.
template <class T, class Set> int trial_set(vntenv *env, int num, T v, Set set) {
  // The number must belong to a defined parameter of type T, because the saved bytes are copied
  // from and to its storage. read_entry makes sure of this by asking for the type first.
  const paramrow *p;
  param_lookup(env, num, &p);
  void *loc = param_loc(env, p);
  T saved;
  std::memcpy(&saved, loc, sizeof saved);
  // Setting a parameter can change the random state as a side effect. A trial must not leave that
  // behind, since a later line may still reject the file.
  uint64_t rs = env->randstate;
  int64_t seed = env->randseed;
  int st = set(env, num, v);
  if (st) return st;
  // The old value is copied back directly, not through the setter, so the setter's side effects do
  // not run again. That is why the screen state has to be synchronized by hand for
  // VNT_PARAM_SCRIND.
  std::memcpy(loc, &saved, sizeof saved);
  if (num == VNT_PARAM_SCRIND) param_sync_screen(env);
  env->randstate = rs;
  env->randseed = seed;
  return 0;
}

// Work buffers of k_bufsize bytes each, owned by param_read_file and reused for every line. Any
// word cut from a line fits with its terminator.
struct readbufs {
  char *line, *field, *fver, *scratch;
};

// Splits a line into a name or number and a value, looks up the type and adds the converted value
// to the set. Numeric values go through trial_set first. Strings get only a length check here, so
// an unacceptable one is found when the set is applied.
int read_entry(vntenv *env, long long lineno, char *line, readbufs &b, paramset *set) {
  const char *p = skip_ws(line);
  size_t n = 0;
  while (p[n] && !is_ws(p[n])) ++n;
  std::memcpy(b.field, p, n);
  b.field[n] = '\0';
  const char *value = skip_ws(p + n);

  int num = -1;
  if (env->gen->PRMFILE_NAMES_ONLY == 0 && starts_number(b.field)) {
    long long v = std::strtoll(b.field, nullptr, 10);
    // A number outside the int range becomes INT_MAX instead of being truncated, which could turn
    // it into the number of some other parameter.
    num = (v > INT_MAX || v < INT_MIN) ? INT_MAX : int(v);
  } else {
    int st = param_find_by_name(env, b.field, &num);
    if (st) return st;
  }
  int type = 0;
  int st = param_get_type(env, num, &type);
  if (st) return st;

  switch (type) {
    case VNT_PARAMTYPE_NONE: return 0;
    case VNT_PARAMTYPE_INT:
    case VNT_PARAMTYPE_LONG: {
      char *end;
      long long v = std::strtoll(value, &end, 10);
      if (end == value || is_ws(*value)) {
        report_bad_number(env, lineno, value, b.scratch);
        return -VNTERR_BAD_NUMBER;
      }
      // The search starts at the second character so that a leading minus is accepted silently.
      // For 2.5 the conversion stops at the point, the value becomes 2 and the warning is printed.
      if (value[0] && (std::strchr(value + 1, '-') || std::strchr(value + 1, '.')))
        msg_print(env->warnch, "Warning, line %lld: non-integral value specified for integer parameter.\n", lineno);
      if (type == VNT_PARAMTYPE_INT) {
        // Values too large for the type are clamped before the trial: 3000000000 becomes
        // 2147483647, and the setter then judges that number.
        int32_t iv = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
        if ((st = trial_set(env, num, iv, param_set_int)) != 0) return st;
        return param_set_add_int(set, num, iv);
      }
      if ((st = trial_set(env, num, int64_t(v), param_set_long)) != 0) return st;
      return param_set_add_long(set, num, int64_t(v));
    }
    case VNT_PARAMTYPE_DOUBLE: {
      char *end;
      double v = std::strtod(value, &end);
      if (end == value || is_ws(*value)) {
        report_bad_number(env, lineno, value, b.scratch);
        return -VNTERR_BAD_NUMBER;
      }
      if ((st = trial_set(env, num, v, param_set_double)) != 0) return st;
      return param_set_add_double(set, num, v);
    }
    case VNT_PARAMTYPE_STRING: {
      const char *start = value;
      size_t len;
      if (*value == '"') {
        start = value + 1;
        const char *close = std::strchr(start, '"');
        if (!close) {
          pf_print_error(env, VNTERR_PRM_DATA, lineno);
          return -VNTERR_PRM_DATA;
        }
        len = size_t(close - start);
      } else {
        len = 0;
        while (start[len] && !is_ws(start[len])) ++len;
      }
      // The longest accepted text has PARAM_STRLEN - 1 bytes, leaving room for the terminator.
      if (len >= size_t(PARAM_STRLEN)) return VNTERR_STR_PARAM_TOO_LONG;
      std::memcpy(b.scratch, start, len);
      b.scratch[len] = '\0';
      return param_set_add_string(set, num, b.scratch);
    }
  }
  return 0;
}

// Feeds the lines to read_entry once the header has been seen, and stops at the first error.
// Entries added before the error remain in the set, which param_read_file then frees.
int read_stream(vntenv *env, textstream *ts, const char *filename, readbufs &b, paramset *set) {
  long long lineno = 0;
  bool header = false;
  for (;;) {
    int64_t len = 0;
    int rs = io_read_line(b.line, int64_t(k_bufsize), &len, ts);
    if (rs) return rs;
    if (len == 0) break;
    ++lineno;
    cut_comment(b.line);
    if (!header) {
      // Before the header only lines left empty by cut_comment are skipped. One that still holds
      // blanks is matched as a header and fails.
      if (!b.line[0]) continue;
      if (!match_header(b.line, b.fver)) {
        pf_print_error(env, VNTERR_PRM_HEADER, lineno);
        return -VNTERR_PRM_HEADER;
      }
      header = true;
      size_t n = 0;
      const char *pv = env->version ? env->version : "";
      while (pv[n] && !is_ws(pv[n])) ++n;
      // Both length and text are compared, so 1.1 does not pass for 1.10. A different version only
      // causes a warning and reading goes on.
      if (std::strlen(b.fver) != n || std::strncmp(b.fver, pv, n) != 0)
        msg_print(env->warnch,
                  "Warning:  VANTO version found in file %s (%s) does not match\n"
                  "          this VANTO version (%s).\n",
                  filename, b.fver, pv);
      continue;
    }
    if (!*skip_ws(b.line)) continue;
    int st = read_entry(env, lineno, b.line, b, set);
    if (st) return st;
  }
  return 0;
}

// Resets to the defaults and applies the set; when applying fails, every
// parameter, the channels, the random state and the API converter return to
// what they were before.
int apply_file_set(vntenv *env, const paramset *set) {
  paramsnapshot *snap = nullptr;
  int st = env_save_params(env, &snap);
  if (st) return st;
  uint64_t rs = env->randstate;
  int64_t seed = env->randseed;
  UConverter *conv = env->apiconv;
  // The reset comes first so that parameters the file does not mention end up at their defaults,
  // not at their earlier values.
  param_reset_all(env, 1);
  st = param_set_apply(env, set);
  if (st) {
    env_restore_params(env, snap);
    // These follow the restore so that nothing it does to the random state remains.
    env->randstate = rs;
    env->randseed = seed;
    if (env->apiconv != conv) {
      UErrorCode e = U_ZERO_ERROR;
      // The converter in use before may no longer exist, so an equivalent one is opened from the
      // encoding name. This must come after env_restore_params, which brings that name back. A
      // null name selects ICU's default converter.
      UConverter *old = ucnv_open(env->gen->APIENCODING[0] ? env->gen->APIENCODING : nullptr, &e);
      if (U_SUCCESS(e) && old) {
        if (env->apiconv) ucnv_close(env->apiconv);
        env->apiconv = old;
      }
    }
  }
  env_free_params(&snap);
  return st;
}

}  // namespace

int param_read_file(vntenv *env, const char *filename, paramset **setp) {
  // An earlier set of the caller is freed up front, even if reading then fails. On success the
  // caller owns the new set.
  param_set_free(setp);
  if (!filename || !*filename) return VNTERR_NO_FILENAME;
  textstream *ts = nullptr;
  int st = io_open(env, filename, nullptr, "r", ".prm", "UTF-8", 0, 1, &ts);
  if (st) return st;
  readbufs b{};
  b.line = static_cast<char *>(mem_alloc(k_bufsize));
  b.field = static_cast<char *>(mem_alloc(k_bufsize));
  b.fver = static_cast<char *>(mem_alloc(k_bufsize));
  b.scratch = static_cast<char *>(mem_alloc(k_bufsize));
  paramset *set = nullptr;
  // Failed allocations do not return at once, because the stream is already open and still has to
  // be closed below.
  if (!b.line || !b.field || !b.fver || !b.scratch)
    st = VNTERR_NO_MEMORY;
  else
    set = param_set_create(30, 30, &st);
  if (!st) st = read_stream(env, ts, filename, b, set);
  st = io_close(env, env->warnch, &ts, st);
  mem_free(&b.line);
  mem_free(&b.field);
  mem_free(&b.fver);
  mem_free(&b.scratch);
  if (st)
    param_set_free(&set);
  else
    *setp = set;
  return st;
}

// Screen output is switched on only around the two messages and is off while the file is read. On
// return VNT_PARAM_SCRIND is 0, whatever it was before or the file set.
void param_override_file(vntenv *env, const char *filename) {
  param_set_int(env, VNT_PARAM_SCRIND, 1);
  msg_print(env->warnch, "Reading override parameter file '%s' ", filename);
  param_set_int(env, VNT_PARAM_SCRIND, 0);
  int st = VNTreadcopyparam(env, filename);
  param_set_int(env, VNT_PARAM_SCRIND, 1);
  msg_print(env->warnch, st ? "failed.\n" : "succeeded.\n");
  msg_flush_channel(env->warnch);
  param_set_int(env, VNT_PARAM_SCRIND, 0);
}

extern "C" {

int VNTwriteparam(VNTCENVptr env, const char *filename_str) {
  return param_frame(env, [&](vntenv *e) { return write_file(e, filename_str, false); });
}

int VNTEwriteparam(VNTENVptr env, const char *filename_str) {
  return param_frame(env, [&](vntenv *e) {
    int32_t scr = e->gen->SCRIND, red = e->mip->MIPCBREDLP;
    // Both values are changed only while the file is written and put back whether or not the write
    // succeeded. write_file is told to leave them out.
    param_set_int(e, VNT_PARAM_SCRIND, 0);
    param_set_int(e, VNT_PARAM_MIPCBREDLP, 1);
    int st = write_file(e, filename_str, true);
    param_set_int(e, VNT_PARAM_SCRIND, scr);
    param_set_int(e, VNT_PARAM_MIPCBREDLP, red);
    return st;
  });
}

int VNTreadcopyparam(VNTENVptr env, const char *filename_str) {
  return param_frame(env, [&](vntenv *e) {
    paramset *set = nullptr;
    // Reading comes completely before applying, so a file with a bad line leaves the parameters as
    // they were.
    int st = param_read_file(e, filename_str, &set);
    if (!st) st = apply_file_set(e, set);
    param_set_free(&set);
    return st;
  });
}

}  // extern "C"
