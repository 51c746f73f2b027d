// Message channels and destinations.
#include "base/msg.h"

#include <unicode/ustring.h>

#include <climits>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_handles.h"
#include "base/err.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/param.h"

namespace {

enum msg_kind { MSG_FILE = 1, MSG_FUNC = 3 };

// Hidden string parameter: the encoding of function destinations (empty:
// the API encoding).

constexpr int32_t MSG_INITIAL_CAP = 1024;
// Bytes kept behind the converted text for its terminator (up to 4 zeros).
constexpr int32_t MSG_TERM_ROOM = 4;

typedef void (*msg_func)(void *, const char *);

// A destination's encoding and its conversion buffers. The buffers only
// grow, so steady printing allocates nothing.
struct msgconv {
  UConverter *conv;  // null when the encoding could not be opened
  UChar *wide;
  char *bytes;
  int64_t widecap;  // units
  int64_t bytecap;  // bytes (MSG_TERM_ROOM more are allocated)
  int unitw;
  int maxchar;
  int utf8;
  int asciiok;
};

}  // namespace

struct msgdest {
  vntchannel *channel;
  int kind;
  msgdest *next;
  msgconv *state;  // lies in the same block, right behind the destination
  FILE *fp;
  void *handle;
  msg_func func;
};

struct vntchannel {
  vntenv *env;
  msgdest *first;
};

namespace {

// Grows a buffer to at least `need` elements (plus `extra` allocated); on
// failure the buffer is left empty with capacity 0.
template <class T> bool msg_grow(T **buf, int64_t *cap, int64_t need, int64_t extra) {
  if (*cap >= need) return true;
  mem_free(buf);
  *cap = 0;
  uint64_t bytes = 0;
  if (need > INT32_MAX || !mem_sum_sizes(&bytes, {{sizeof(T), uint64_t(need + extra)}})) return false;
  *buf = static_cast<T *>(mem_alloc(size_t(bytes)));
  if (!*buf) return false;
  *cap = need;
  return true;
}

// Converts UTF-8 text into the destination's encoding. Returns the converted
// text (terminated by the unit width's zero bytes) or null when the text is
// to be delivered as it is.
const char *msg_convert(msgconv *s, const char *text, size_t len, int ascii, size_t *outlen) {
  if (!s->conv || s->utf8 || (s->asciiok && ascii)) return nullptr;
  const int64_t l = int64_t(len);
  if (l > (INT32_MAX / 2) / 8) return nullptr;  // beyond ICU's lengths: deliver UTF-8
  if (!msg_grow(&s->wide, &s->widecap, 2 * l + 2, 1)) return nullptr;
  UErrorCode err = U_ZERO_ERROR;
  int32_t k = 0;
  u_strFromUTF8(s->wide, int32_t(s->widecap), &k, text, int32_t(l), &err);
  if (U_FAILURE(err)) return nullptr;
  if (!msg_grow(&s->bytes, &s->bytecap, (2 * l + 12) * s->maxchar + 4, MSG_TERM_ROOM)) return nullptr;
  int32_t n = ucnv_fromUChars(s->conv, s->bytes, int32_t(s->bytecap), s->wide, k, &err);
  if (U_FAILURE(err)) return nullptr;
  std::memset(s->bytes + n, 0, size_t(s->unitw));
  *outlen = size_t(n);
  return s->bytes;
}

void msg_deliver(vntchannel *ch, const char *text, size_t len, int ascii) {
  for (msgdest *d = ch->first; d; d = d->next) {
    size_t n = len;
    const char *out = msg_convert(d->state, text, len, ascii, &n);
    if (!out) {
      out = text;
      n = len;
    }
    switch (d->kind) {
      case MSG_FILE: std::fwrite(out, 1, n, d->fp); break;
      case MSG_FUNC: d->func(d->handle, out); break;
      default: break;
    }
  }
}

void msg_dest_free(msgdest **dp) {
  msgdest *d = *dp;
  util_close_converter(d->state->conv);
  mem_free(&d->state->wide);
  mem_free(&d->state->bytes);
  mem_free(dp);
}

void msg_flush_dest(const msgdest *d) {
  if (d->kind == MSG_FILE && d->fp) std::fflush(d->fp);
}

void msg_disconnect(vntchannel *ch) {
  while (ch->first) {
    msgdest *d = ch->first;
    ch->first = d->next;
    msg_flush_dest(d);
    msg_dest_free(&d);
  }
}

// The encoding a new destination gets: standard output and error use the
// platform's default (null name), other files the file encoding, functions
// the message encoding when set, else the API encoding.
const char *msg_dest_encoding(const vntenv *env, int kind, const FILE *fp) {
  if (kind == MSG_FILE && (fp == stdout || fp == stderr)) return nullptr;
  if (kind == MSG_FUNC) {
    const char *m = param_get_strval(env, PRM_FUNC_ENCODING);
    if (m && *m) return m;
    return param_get_strval(env, VNT_PARAM_APIENCODING);
  }
  return param_get_strval(env, VNT_PARAM_FILEENCODING);
}

// Puts a new destination at the head of the channel, then opens its
// converter. A converter that cannot be opened gives 1235 with the
// destination left in place, receiving UTF-8.
int msg_dest_add(const vntenv *env, vntchannel *ch, int kind, FILE *fp, void *handle, msg_func fn) {
  uint64_t head = 0, total = 0;
  mem_sum_sizes(&head, {{sizeof(msgdest), 1}});
  if (!mem_sum_sizes(&total, {{sizeof(msgdest), 1}, {sizeof(msgconv), 1}})) return VNTERR_NO_MEMORY;
  auto *blk = static_cast<char *>(mem_calloc(1, size_t(total)));
  if (!blk) return VNTERR_NO_MEMORY;
  auto *d = reinterpret_cast<msgdest *>(blk);
  d->state = reinterpret_cast<msgconv *>(blk + head);
  msgconv *s = d->state;
  s->unitw = 1;
  s->maxchar = 1;
  if (!msg_grow(&s->wide, &s->widecap, MSG_INITIAL_CAP, 1) ||
      !msg_grow(&s->bytes, &s->bytecap, MSG_INITIAL_CAP, MSG_TERM_ROOM)) {
    msg_dest_free(&d);
    return VNTERR_NO_MEMORY;
  }
  d->channel = ch;
  d->kind = kind;
  d->fp = fp;
  d->handle = handle;
  d->func = fn;
  d->next = ch->first;
  ch->first = d;

  UErrorCode err = U_ZERO_ERROR;
  s->conv = util_open_converter(msg_dest_encoding(env, kind, fp), &err);
  if (!s->conv) return VNTERR_ENCODING_CONVERSION;
  s->unitw = util_converter_unit_width(s->conv);
  s->maxchar = ucnv_getMaxCharSize(s->conv);
  s->utf8 = util_converter_is_utf8(s->conv);
  s->asciiok = util_converter_ascii_compatible(s->conv);
  return 0;
}

template <class Match> int msg_dest_remove(vntchannel *ch, Match match) {
  for (msgdest **pp = &ch->first; *pp; pp = &(*pp)->next) {
    if (match(*pp)) {
      msgdest *d = *pp;
      *pp = d->next;
      msg_dest_free(&d);
      return 1;
    }
  }
  return 0;
}

// A channel handle from the API: a live channel, never read when freed.
bool msg_channel_ok(const vntchannel *ch) { return handle_live(ch, HANDLE_CHANNEL); }

int msg_clamp_int(int64_t v) { return v > INT_MAX ? INT_MAX : int(v); }

bool msg_cont(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

size_t msg_clean_utf8(char *buf, size_t len, int *ascii) {
  auto *p = reinterpret_cast<unsigned char *>(buf);
  size_t i = 0, o = 0;
  int pure = 1;
  while (i < len) {
    unsigned char b = p[i];
    if (b < 0x80) {
      p[o++] = b;
      ++i;
      continue;
    }
    // Decoded forms are rewritten in their shortest form; for the two direct
    // cases and for anything the strict decoder accepts that is the same
    // bytes, so they are moved as they are.
    size_t k = 0;
    if (b >= 0xC2 && b <= 0xDF && i + 1 < len && msg_cont(p[i + 1])) {
      k = 2;
    } else if (b >= 0xE1 && b <= 0xEC && i + 2 < len && msg_cont(p[i + 1]) && msg_cont(p[i + 2])) {
      k = 3;
    } else if (b >= 0xC0 && b <= 0xFD) {
      uint32_t cp;
      k = size_t(util_utf8_decode(p + i, len - i, &cp));
    }
    if (k == 0) {
      ++i;  // a stray continuation byte, 0xFE, 0xFF, or a lead byte that does not decode
      continue;
    }
    std::memmove(p + o, p + i, k);
    o += k;
    i += k;
    pure = 0;
  }
  p[o] = 0;
  if (ascii) *ascii = pure;
  return o;
}

int msg_vprint(vntchannel *ch, const char *fmt, va_list ap) {
  char local[2048];
  char *heap = nullptr;
  char *buf = local;
  va_list again;
  va_copy(again, ap);
  int n = std::vsnprintf(local, sizeof local, fmt, ap);
  size_t len = 0;
  if (n < 0) {
    local[0] = '\0';
  } else if (size_t(n) < sizeof local) {
    len = size_t(n);
  } else {
    // Longer texts get a buffer of their own; without memory they are cut.
    heap = static_cast<char *>(mem_alloc(size_t(n) + 1));
    if (heap) {
      std::vsnprintf(heap, size_t(n) + 1, fmt, again);
      buf = heap;
      len = size_t(n);
    } else {
      len = sizeof local - 1;
    }
  }
  va_end(again);
  len = strnlen(buf, len);  // a formatted zero byte ends the text
  int ascii = 1;
  len = msg_clean_utf8(buf, len, &ascii);
  if (ch) msg_deliver(ch, buf, len, ascii);
  mem_free(&heap);
  return msg_clamp_int(int64_t(len));
}

int msg_print(vntchannel *ch, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = msg_vprint(ch, fmt, ap);
  va_end(ap);
  return n;
}

void msg_flush_channel(vntchannel *ch) {
  if (!ch) return;
  for (msgdest *d = ch->first; d; d = d->next) msg_flush_dest(d);
}

int msg_channel_has_stdout(const vntchannel *ch) {
  if (!ch) return 0;
  for (const msgdest *d = ch->first; d; d = d->next)
    if (d->kind == MSG_FILE && d->fp == stdout) return 1;
  return 0;
}

vntchannel *msg_channel_create(vntenv *env) {
  auto *ch = static_cast<vntchannel *>(mem_calloc(1, sizeof(vntchannel)));
  if (!ch) return nullptr;
  ch->env = env;
  if (handle_add(ch, HANDLE_CHANNEL) != 0) mem_free(&ch);
  return ch;
}

void msg_channel_free(vntchannel **chp) {
  if (!chp || !*chp) return;
  msg_disconnect(*chp);
  handle_remove(*chp);
  mem_free(chp);
}

extern "C" {

VNTCHANNELptr VNTaddchannel(VNTENVptr env) {
  api_frame f(env, api_frame::QUIET);
  if (f.check_env()) return nullptr;
  vntchannel *ch = msg_channel_create(env);
  if (!ch) {
    int st = VNTERR_NO_MEMORY;
    err_report(env, &st);
    return nullptr;
  }
  int st = env_register_object(env, ENV_OBJ_CHANNEL, ch);
  if (st) {
    msg_channel_free(&ch);
    err_report(env, &st);
    return nullptr;
  }
  return ch;
}

int VNTdelchannel(VNTENVptr env, VNTCHANNELptr *channel_p) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_env()) return f.ret(st);
  if (!channel_p || !*channel_p) return 0;
  vntchannel *ch = *channel_p;
  if (!msg_channel_ok(ch)) return VNTERR_MSG_NO_CHANNEL;
  // Only a user channel of this environment is freed here: the standard
  // channels live as long as their environment, and another environment's
  // channel stays in that environment's registry.
  if (ch->env != env || ch == env->errch || ch == env->warnch || ch == env->resch || ch == env->logch)
    return VNTERR_BAD_ARGUMENT;
  env_unregister_object(env, ENV_OBJ_CHANNEL, ch);
  msg_channel_free(channel_p);
  return 0;
}

int VNTdisconnectchannel(VNTENVptr env, VNTCHANNELptr channel) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_env()) return f.ret(st);
  if (!channel) return 0;
  if (!msg_channel_ok(channel)) return VNTERR_MSG_NO_CHANNEL;
  msg_disconnect(channel);
  return 0;
}

int VNTflushchannel(VNTCENVptr env, VNTCHANNELptr channel) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_env()) return f.ret(st);
  if (!channel) return 0;
  if (!msg_channel_ok(channel)) return VNTERR_MSG_NO_CHANNEL;
  msg_flush_channel(channel);
  return 0;
}

int VNTaddfpdest(VNTCENVptr env, VNTCHANNELptr channel, FILE *fileptr) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_env()) return f.ret(st);
  if (!msg_channel_ok(channel)) return VNTERR_MSG_NO_CHANNEL;
  if (!fileptr) return VNTERR_MSG_NO_FILEPTR;
  return msg_dest_add(env, channel, MSG_FILE, fileptr, nullptr, nullptr);
}

int VNTdelfpdest(VNTCENVptr env, VNTCHANNELptr channel, FILE *fileptr) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_env()) return f.ret(st);
  if (!msg_channel_ok(channel)) return VNTERR_MSG_NO_CHANNEL;
  auto match = [fileptr](const msgdest *d) { return d->kind == MSG_FILE && d->fp == fileptr; };
  return msg_dest_remove(channel, match) ? 0 : VNTERR_MSG_NO_FILEPTR;
}

int VNTaddfuncdest(VNTCENVptr env, VNTCHANNELptr channel, void *handle, void (*msgfunction)(void *, const char *)) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_env()) return f.ret(st);
  if (!msg_channel_ok(channel)) return VNTERR_MSG_NO_CHANNEL;
  if (!msgfunction) return VNTERR_MSG_NO_FUNCTION;
  return msg_dest_add(env, channel, MSG_FUNC, nullptr, handle, msgfunction);
}

int VNTdelfuncdest(VNTCENVptr env, VNTCHANNELptr channel, void *handle, void (*msgfunction)(void *, const char *)) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_env()) return f.ret(st);
  if (!msg_channel_ok(channel)) return VNTERR_MSG_NO_CHANNEL;
  auto match = [handle, msgfunction](const msgdest *d) {
    return d->kind == MSG_FUNC && d->handle == handle && d->func == msgfunction;
  };
  return msg_dest_remove(channel, match) ? 0 : VNTERR_MSG_NO_FUNCTION;
}

int VNTmsg(VNTCHANNELptr channel, const char *format, ...) {
  // The text is cut at 1023 bytes; the zero bytes behind the buffer end a
  // text of 2- or 4-byte units that the cut left without its terminator.
  char buf[VNTMESSAGEBUFSIZE + 4];
  std::memset(buf + VNTMESSAGEBUFSIZE, 0, 4);
  if (!format) return -1;
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, VNTMESSAGEBUFSIZE, format, ap);
  va_end(ap);
  if (n < 0) return -1;
  return VNTmsgstr(channel, buf);
}

int VNTmsgstr(VNTCHANNELptr channel, const char *msg_str) {
  if (!msg_str) return 0;
  if (!channel) return msg_clamp_int(util_strlen(msg_str));
  if (!msg_channel_ok(channel)) return -1;
  const vntenv *env = channel->env;
  const char *text = nullptr;
  char *copy = nullptr;
  if (util_to_utf8(env, msg_str, &text, &copy) != 0) return -1;
  size_t len = std::strlen(text);
  msg_deliver(channel, text, len, util_is_ascii(text));
  mem_free(&copy);
  return msg_clamp_int(util_strlen_units(msg_str, util_converter_unit_width(env->apiconv)));
}

}  // extern "C"
