// Parameter API: the exported functions that read and change the parameters
// of an environment, describe them, and name the log file.
#include <cstring>

#include "base/env.h"
#include "base/err.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/param_api.h"
#include "vanto/vanto.h"

namespace {

// Both bounds are exclusive, so the two limit constants are not accepted as parameter numbers.
bool in_window(int num) { return num > VNT_PARAM_ALL_MIN && num < VNT_PARAM_ALL_MAX; }

// String parameters whose values are stored exactly as passed (names of
// directories, files and encodings).
bool stored_as_passed(int num) {
  switch (num) {
    case VNT_PARAM_WORKDIR:
    case PRM_FEASOPT_FILE:
    case PRM_CONFLICT_FILE:
    case VNT_PARAM_FILEENCODING:
    case VNT_PARAM_APIENCODING:
    case PRM_FUNC_ENCODING:
    case VNT_PARAM_INTSOLFILEPREFIX: return true;
    default: return false;
  }
}

// The setters ask this after storing the value, so switching the echo on is itself echoed, while
// switching it off is not.
bool echo_on(const vntenv *env) { return env->gen->PARAM_ECHO != 0; }

}  // namespace

// ---- text between the API encoding and UTF-8 ----

int param_api_to_utf8(const vntenv *env, const char *in, char *out, size_t cap) {
  const char *u = nullptr;
  char *tofree = nullptr;
  // The result may sit in memory handed over through tofree, so it is copied into out before that
  // memory is released below.
  int st = util_to_utf8(env, in, &u, &tofree);
  if (!st) {
    size_t n = std::strlen(u);
    // A text of exactly cap bytes is refused because its NUL would not fit. On an error out is
    // left as an empty string, so callers never see part of a text.
    if (n >= cap)
      st = VNTERR_STR_PARAM_TOO_LONG;
    else
      std::memcpy(out, u, n + 1);
  }
  mem_free(&tofree);
  if (st && cap) out[0] = '\0';
  return st;
}

int param_utf8_to_api(const vntenv *env, const char *in, char *out, size_t cap) {
  // The length counts the NUL, so the terminator is converted with the text and takes the width
  // that the API encoding needs.
  int64_t len = int64_t(std::strlen(in)) + 1;
  int st = util_from_utf8(env, out, int64_t(cap), nullptr, in, len, 0);
  if (st && cap) out[0] = '\0';
  return st;
}

extern "C" {

// Tries the number as an int parameter and, when that fails with VNTERR_BAD_PARAM_NUM, as a long
// one. A number that is neither gets the same error from the second attempt. Range and conflict
// errors of an int parameter are returned as they are.
int VNTsetintparam(VNTENVptr env, int whichparam, VNTINT newvalue) {
  return param_frame(env, [&](vntenv *e) {
    if (!in_window(whichparam)) return VNTERR_BAD_PARAM_NUM;
    int st = param_set_int(e, whichparam, newvalue);
    if (st == VNTERR_BAD_PARAM_NUM) {
      int64_t wide = newvalue;
      // An int at or beyond the int "absent" mark becomes the long one, so the meaning survives
      // the wider type: 2100000000 is stored as 9223372036800000000, while 2099999999 is stored
      // unchanged.
      if (newvalue >= PARAM_INT_ABSENT)
        wide = PARAM_LONG_ABSENT;
      else if (newvalue <= -PARAM_INT_ABSENT)
        wide = -PARAM_LONG_ABSENT;
      st = param_set_long(e, whichparam, wide);
    }
    if (!st && echo_on(e)) msg_print(e->resch, "Parameter %d set to %d.\n", whichparam, newvalue);
    return st;
  });
}

// Looks up the type first and dispatches on it. A number in range without a row passes the lookup
// with VNT_PARAMTYPE_NONE and is refused in the last branch.
int VNTsetlongparam(VNTENVptr env, int whichparam, VNTLONG newvalue) {
  return param_frame(env, [&](vntenv *e) {
    if (!in_window(whichparam)) return VNTERR_BAD_PARAM_NUM;
    int type = 0;
    int st = param_get_type(e, whichparam, &type);
    if (st) return st;
    if (type == VNT_PARAMTYPE_INT) {
      // Checked before the cast, which would otherwise wrap a large value into the int range and
      // let it through.
      if (newvalue < INT32_MIN) return VNTERR_PARAM_TOO_SMALL;
      if (newvalue > INT32_MAX) return VNTERR_PARAM_TOO_BIG;
      st = param_set_int(e, whichparam, int32_t(newvalue));
    } else if (type == VNT_PARAMTYPE_LONG) {
      st = param_set_long(e, whichparam, newvalue);
    } else {
      return VNTERR_BAD_PARAM_NUM;
    }
    if (!st && echo_on(e)) msg_print(e->resch, "Parameter %d set to %lld.\n", whichparam, (long long)newvalue);
    return st;
  });
}

// Accepts double parameters only: an int or long parameter gives VNTERR_BAD_PARAM_NUM and no
// conversion is attempted.
int VNTsetdblparam(VNTENVptr env, int whichparam, double newvalue) {
  return param_frame(env, [&](vntenv *e) {
    if (!in_window(whichparam)) return VNTERR_BAD_PARAM_NUM;
    int st = param_set_double(e, whichparam, newvalue);
    if (!st && echo_on(e)) msg_print(e->resch, "Parameter %d set to %g.\n", whichparam, newvalue);
    return st;
  });
}

int VNTsetstrparam(VNTENVptr env, int whichparam, const char *newvalue_str) {
  return param_frame(env, [&](vntenv *e) {
    if (!in_window(whichparam)) return VNTERR_BAD_PARAM_NUM;
    if (!newvalue_str) return VNTERR_NULL_POINTER;
    char utf8[PARAM_STRLEN];
    int st;
    if (stored_as_passed(whichparam)) {
      // Stored before any conversion, so the bytes kept are the caller's own. When the API
      // encoding itself is set, this call also replaces e->apiconv, and the echo below already
      // uses the new converter.
      if ((st = param_set_string(e, whichparam, newvalue_str)) != 0) return st;
      // These values are byte texts (names of files, directories and
      // encodings) measured by their NUL byte; they are converted only for
      // the echo, and not read as wide text.
      if (echo_on(e)) {
        if (util_converter_unit_width(e->apiconv) > 1)
          std::snprintf(utf8, sizeof utf8, "%s", newvalue_str);
        else
          st = param_api_to_utf8(e, newvalue_str, utf8, sizeof utf8);
      }
    } else {
      // The type is checked before the text is converted, so a number of another type is reported
      // as such and not as a conversion error.
      int type = 0;
      if ((st = param_get_type(e, whichparam, &type)) != 0) return st;
      if (type != VNT_PARAMTYPE_STRING) return VNTERR_BAD_PARAM_NUM;
      // The 511-byte limit applies to the UTF-8 form, so a text that is shorter in the API
      // encoding can still be too long here.
      if ((st = param_api_to_utf8(e, newvalue_str, utf8, sizeof utf8)) != 0) return st;
      st = param_set_string(e, whichparam, utf8);
    }
    if (!st && echo_on(e)) msg_print(e->resch, "Parameter %d set to \"%s\".\n", whichparam, utf8);
    return st;
  });
}

int VNTgetintparam(VNTCENVptr env, int whichparam, VNTINT *value_p) {
  return param_frame(env, [&](vntenv *e) {
    if (!value_p) return VNTERR_NULL_POINTER;
    if (!in_window(whichparam)) return VNTERR_BAD_PARAM_NUM;
    int st = param_get_int(e, whichparam, value_p);
    // The number may belong to a long parameter, so it is read at full width and narrowed by
    // util_long_to_int, not by a plain cast.
    if (st == VNTERR_BAD_PARAM_NUM) {
      int64_t v;
      if ((st = param_get_long(e, whichparam, &v)) == 0) util_long_to_int(v, value_p);
    }
    return st;
  });
}

int VNTgetlongparam(VNTCENVptr env, int whichparam, VNTLONG *value_p) {
  return param_frame(env, [&](vntenv *e) {
    if (!value_p) return VNTERR_NULL_POINTER;
    if (!in_window(whichparam)) return VNTERR_BAD_PARAM_NUM;
    int type = 0;
    int st = param_get_type(e, whichparam, &type);
    if (st) return st;
    // An int parameter is read into a 32-bit variable and then widened, since param_get_int writes
    // only 4 of the caller's 8 bytes.
    if (type == VNT_PARAMTYPE_INT) {
      int32_t v;
      st = param_get_int(e, whichparam, &v);
      *value_p = v;
      return st;
    }
    if (type == VNT_PARAMTYPE_LONG) return param_get_long(e, whichparam, value_p);
    return VNTERR_BAD_PARAM_NUM;
  });
}

int VNTgetdblparam(VNTCENVptr env, int whichparam, double *value_p) {
  return param_frame(env, [&](vntenv *e) {
    if (!value_p) return VNTERR_NULL_POINTER;
    if (!in_window(whichparam)) return VNTERR_BAD_PARAM_NUM;
    return param_get_double(e, whichparam, value_p);
  });
}

// Copies a UTF-8 value into the caller's 512-byte buffer: unchanged for the
// as-passed parameters, else converted to the API encoding.
static int hand_out_text(vntenv *e, int num, const char *utf8, char *out) {
  if (stored_as_passed(num)) {
    std::snprintf(out, PARAM_STRLEN, "%s", utf8);
    return 0;
  }
  return param_utf8_to_api(e, utf8, out, PARAM_STRLEN);
}

int VNTgetstrparam(VNTCENVptr env, int whichparam, char *value_str) {
  return param_frame(env, [&](vntenv *e) {
    if (!value_str) return VNTERR_NULL_POINTER;
    if (!in_window(whichparam)) return VNTERR_BAD_PARAM_NUM;
    // Holds the stored form while it is converted. The caller's buffer must have room for
    // PARAM_STRLEN bytes, as hand_out_text is given that size as its limit.
    char buf[PARAM_STRLEN];
    int st = param_get_string(e, whichparam, buf);
    if (st) return st;
    return hand_out_text(e, whichparam, buf, value_str);
  });
}

// Each output pointer may be null when its value is not wanted. For a long parameter the three
// values are fetched into locals first and then narrowed one by one.
int VNTinfointparam(VNTCENVptr env, int whichparam, VNTINT *defvalue_p, VNTINT *minvalue_p, VNTINT *maxvalue_p) {
  return param_frame(env, [&](vntenv *e) {
    if (!in_window(whichparam)) return VNTERR_BAD_PARAM_NUM;
    int st = param_info_int(e, whichparam, defvalue_p, minvalue_p, maxvalue_p);
    if (st == VNTERR_BAD_PARAM_NUM) {
      int64_t d, lo, hi;
      if ((st = param_info_long(e, whichparam, &d, &lo, &hi)) == 0) {
        if (defvalue_p) util_long_to_int(d, defvalue_p);
        if (minvalue_p) util_long_to_int(lo, minvalue_p);
        if (maxvalue_p) util_long_to_int(hi, maxvalue_p);
      }
    }
    return st;
  });
}

int VNTinfolongparam(VNTCENVptr env, int whichparam, VNTLONG *defvalue_p, VNTLONG *minvalue_p, VNTLONG *maxvalue_p) {
  return param_frame(env, [&](vntenv *e) {
    if (!in_window(whichparam)) return VNTERR_BAD_PARAM_NUM;
    int type = 0;
    int st = param_get_type(e, whichparam, &type);
    if (st) return st;
    if (type == VNT_PARAMTYPE_INT) {
      // The type is already known to be int, so param_info_int succeeds and sets all three locals
      // before they are widened.
      int32_t d, lo, hi;
      st = param_info_int(e, whichparam, &d, &lo, &hi);
      if (defvalue_p) *defvalue_p = d;
      if (minvalue_p) *minvalue_p = lo;
      if (maxvalue_p) *maxvalue_p = hi;
      return st;
    }
    if (type == VNT_PARAMTYPE_LONG) return param_info_long(e, whichparam, defvalue_p, minvalue_p, maxvalue_p);
    return VNTERR_BAD_PARAM_NUM;
  });
}

int VNTinfodblparam(VNTCENVptr env, int whichparam, double *defvalue_p, double *minvalue_p, double *maxvalue_p) {
  return param_frame(env, [&](vntenv *e) {
    if (!in_window(whichparam)) return VNTERR_BAD_PARAM_NUM;
    return param_info_double(e, whichparam, defvalue_p, minvalue_p, maxvalue_p);
  });
}

int VNTinfostrparam(VNTCENVptr env, int whichparam, char *defvalue_str) {
  return param_frame(env, [&](vntenv *e) {
    // The single output is required here, unlike in the numeric info calls, where null skips a
    // value.
    if (!defvalue_str) return VNTERR_NULL_POINTER;
    if (!in_window(whichparam)) return VNTERR_BAD_PARAM_NUM;
    char buf[PARAM_STRLEN];
    int st = param_info_string(e, whichparam, buf);
    if (st) return st;
    return hand_out_text(e, whichparam, buf, defvalue_str);
  });
}

int VNTgetparamname(VNTCENVptr env, int whichparam, char *name_str) {
  vntenv *e = const_cast<vntenv *>(env);
  int st = 0;
  if (!name_str)
    st = VNTERR_NULL_POINTER;
  else if (!in_window(whichparam))
    st = VNTERR_BAD_PARAM_NUM;
  // These two argument errors are found before param_frame is entered, so they are reported here
  // and the thread cache is released by hand before returning.
  if (st) {
    err_report(e, &st);
    mem_thread_cache_release();
    return st;
  }
  return param_frame(env, [&](vntenv *en) {
    char buf[PARAM_STRLEN];
    // A hidden parameter gives status 0 and an empty name, so the caller gets an empty string and
    // no error.
    int s = param_get_name(en, whichparam, buf);
    if (s) {
      name_str[0] = '\0';
      return s;
    }
    return param_utf8_to_api(en, buf, name_str, PARAM_STRLEN);
  });
}

int VNTgetparamnum(VNTCENVptr env, const char *name_str, int *whichparam_p) {
  return param_frame(env, [&](vntenv *e) {
    if (!whichparam_p) return VNTERR_NULL_POINTER;
    *whichparam_p = -1;
    // The output has been set to -1 by now, so a caller that passes a null name still finds a
    // defined value there.
    if (!name_str) return VNTERR_NULL_POINTER;
    char buf[PARAM_STRLEN];
    int st = param_api_to_utf8(e, name_str, buf, sizeof buf);
    if (st == VNTERR_STR_PARAM_TOO_LONG) return VNTERR_BAD_PARAM_NAME;  // longer than any name
    if (st) return st;
    return param_find_by_name(e, buf, whichparam_p);
  });
}

int VNTgetparamtype(VNTCENVptr env, int whichparam, int *paramtype) {
  // Makes no window test of its own: param_get_type refuses numbers outside the registry ranges
  // and reports VNT_PARAMTYPE_NONE for a gap inside them.
  return param_frame(env, [&](vntenv *e) { return param_get_type(e, whichparam, paramtype); });
}

int VNTgetchgparam(VNTCENVptr env, int *cnt_p, int *paramnum, int pspace, int *surplus_p) {
  int space = pspace;
  return param_frame(env, [&](vntenv *e) {
    // The array may be null only when no space is offered. The count and surplus are always
    // needed, because a size query is answered through the surplus.
    if (!cnt_p || !surplus_p || (pspace > 0 && !paramnum)) return VNTERR_NULL_POINTER;
    // A negative space is treated as a size query. With 5 changed parameters the count is then 0,
    // the surplus is -5 and the result is the negated code returned below.
    if (space < 0) space = 0;
    int st = param_list_changed(e, cnt_p, paramnum, space, surplus_p);
    // A size query (space 0) is answered without an error message.
    if (st == VNTERR_NEGATIVE_SURPLUS && space == 0) return -VNTERR_NEGATIVE_SURPLUS;
    return st;
  });
}

int VNTsetdefaults(VNTENVptr env) {
  return param_frame(
      env,
      [&](vntenv *e) {
        // The second argument also takes standard output off the results, warning and error
        // channels. The log file and callbacks are not parameters and stay in place.
        param_reset_all(e, 1);
        return 0;
      },
      false);
}

int VNTsetlogfile(VNTENVptr env, FILE *fp) {
  return param_frame(
      env,
      [&](vntenv *e) {
        vntchannel *chs[] = {e->resch, e->warnch, e->errch, e->logch};
        // The previous file is removed from the four channels before the new one is added, so
        // setting the same file twice does not leave it attached twice.
        if (e->gen->logfile)
          for (vntchannel *ch : chs) VNTdelfpdest(e, ch, e->gen->logfile);
        for (vntchannel *ch : chs) VNTaddfpdest(e, ch, fp);
        // Remembered so that the next call knows which file to detach. The function itself closes
        // neither file, so closing them is left to the caller.
        e->gen->logfile = fp;
        return 0;
      },
      false);
}

int VNTgetlogfile(VNTCENVptr env, FILE **fp_p) {
  return param_frame(
      env,
      [&](vntenv *e) {
        // Without a log file the caller receives null, the value that param_install_defaults
        // stores.
        if (!fp_p) return VNTERR_NULL_POINTER;
        *fp_p = e->gen->logfile;
        return 0;
      },
      false);
}

}  // extern "C"
