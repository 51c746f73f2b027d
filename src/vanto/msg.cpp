// Message channels and destinations (plain delivery; the encoding of each
// destination is added with the text encoding layer).
#include "msg.h"

#include <cstdio>
#include <cstring>

#include "env.h"
#include "handles.h"
#include "mem.h"

// Fans message text out to the destinations linked on a channel. Printing formats into a fixed
// stack buffer, then the delivery loop hands the finished text to each destination according to
// its kind. The extern "C" functions check the environment handle where they take one, then edit
// the same linked list that delivery walks. Streams and callback handles belong to the caller:
// nodes are freed here, but streams are never closed.
struct msgdest {
  int kind;  // 1 FILE, 2 FILE through a pointer variable, 3 function
  msgdest *next;
  FILE *fp;
  FILE **fpvar;
  void *handle;
  void (*func)(void *, const char *);
};

struct vntchannel {
  vntenv *env;
  msgdest *first;
};

vntchannel *msg_channel_create(vntenv *env) {
  auto *ch = static_cast<vntchannel *>(mem_calloc(1, sizeof(vntchannel)));
  if (ch) ch->env = env;
  return ch;
}

// Leaves the channel itself usable with an empty list, so destinations can be added again
// afterwards.
static void msg_disconnect(vntchannel *ch) {
  while (ch->first) {
    msgdest *d = ch->first;
    // The head moves on before the node is freed, so the list never points at freed memory.
    ch->first = d->next;
    if (d->kind == 1 && d->fp) std::fflush(d->fp);
    mem_free(&d);
  }
}

void msg_channel_free(vntchannel **chp) {
  if (!chp || !*chp) return;
  msg_disconnect(*chp);
  mem_free(chp);
}

static void msg_deliver(vntchannel *ch, const char *text, size_t len) {
  for (msgdest *d = ch->first; d; d = d->next) {
    if (d->kind == 1)
      std::fwrite(text, 1, len, d->fp);
    else if (d->kind == 2) {
      // The variable is read on each delivery, so a changed stream takes effect with the next
      // message and a null one mutes this destination.
      if (*d->fpvar) std::fwrite(text, 1, len, *d->fpvar);
    } else if (d->kind == 3)
      d->func(d->handle, text);
  }
}

int msg_vprint(vntchannel *ch, const char *fmt, va_list ap) {
  char buf[2048];
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  if (n < 0) return 0;
  // vsnprintf returns the untruncated length, so the buffer is measured instead: a 3000-character
  // message gives n = 3000, but 2047 characters are delivered and returned.
  size_t len = std::strlen(buf);
  if (ch) msg_deliver(ch, buf, len);
  return int(len);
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
  for (msgdest *d = ch->first; d; d = d->next) {
    if (d->kind == 1) std::fflush(d->fp);
    if (d->kind == 2 && *d->fpvar) std::fflush(*d->fpvar);
  }
}

// Compares only directly attached streams; a pointer variable that currently holds stdout does not
// count.
int msg_channel_has_stdout(const vntchannel *ch) {
  if (!ch) return 0;
  for (const msgdest *d = ch->first; d; d = d->next)
    if (d->kind == 1 && d->fp == stdout) return 1;
  return 0;
}

extern "C" {

VNTCHANNELptr VNTaddchannel(VNTENVptr env) {
  if (!env_handle_ok(env)) return nullptr;
  vntchannel *ch = msg_channel_create(env);
  if (!ch) return nullptr;
  int st = env_register_object(env, ENV_OBJ_CHANNEL, ch);
  if (st) {
    // A channel that could not be registered has no other owner yet, so it is freed here.
    msg_channel_free(&ch);
    return nullptr;
  }
  return ch;
}

int VNTdelchannel(VNTENVptr env, VNTCHANNELptr *channel_p) {
  if (!env_handle_ok(env)) return 1002;
  if (!channel_p || !*channel_p) return 0;
  // Unregistering comes first, while the pointer still identifies a live channel.
  env_unregister_object(env, ENV_OBJ_CHANNEL, *channel_p);
  msg_channel_free(channel_p);
  return 0;
}

int VNTdisconnectchannel(VNTENVptr env, VNTCHANNELptr channel) {
  if (!env_handle_ok(env)) return 1002;
  if (channel) msg_disconnect(channel);
  return 0;
}

int VNTflushchannel(VNTCENVptr env, VNTCHANNELptr channel) {
  if (!env_handle_ok(env)) return 1002;
  msg_flush_channel(channel);
  return 0;
}

static int msg_add(VNTCHANNELptr channel, int kind, FILE *fp, void *handle, void (*fn)(void *, const char *)) {
  auto *d = static_cast<msgdest *>(mem_calloc(1, sizeof(msgdest)));
  if (!d) return 1001;
  d->kind = kind;
  d->fp = fp;
  d->handle = handle;
  d->func = fn;
  // New nodes go to the front, so the latest destination receives text first. Duplicates are not
  // checked: a stream added twice gets each message twice.
  d->next = channel->first;
  channel->first = d;
  return 0;
}

int VNTaddfpdest(VNTCENVptr env, VNTCHANNELptr channel, FILE *fileptr) {
  if (!env_handle_ok(env)) return 1002;
  if (!channel) return 1051;
  if (!fileptr) return 1052;
  return msg_add(channel, 1, fileptr, nullptr, nullptr);
}

int VNTdelfpdest(VNTCENVptr env, VNTCHANNELptr channel, FILE *fileptr) {
  if (!env_handle_ok(env)) return 1002;
  if (!channel) return 1051;
  // Walking the links rather than the nodes lets the head be removed like any other. Only the
  // first match goes, so a stream added twice needs two calls.
  for (msgdest **pp = &channel->first; *pp; pp = &(*pp)->next) {
    if ((*pp)->kind == 1 && (*pp)->fp == fileptr) {
      msgdest *d = *pp;
      *pp = d->next;
      mem_free(&d);
      return 0;
    }
  }
  return 1052;
}

int VNTaddfuncdest(VNTCENVptr env, VNTCHANNELptr channel, void *handle, void (*fn)(void *, const char *)) {
  if (!env_handle_ok(env)) return 1002;
  if (!channel) return 1051;
  if (!fn) return 1053;
  return msg_add(channel, 3, nullptr, handle, fn);
}

int VNTdelfuncdest(VNTCENVptr env, VNTCHANNELptr channel, void *handle, void (*fn)(void *, const char *)) {
  if (!env_handle_ok(env)) return 1002;
  if (!channel) return 1051;
  for (msgdest **pp = &channel->first; *pp; pp = &(*pp)->next) {
    // Handle and function must both match, since one function may be registered with several
    // handles.
    if ((*pp)->kind == 3 && (*pp)->handle == handle && (*pp)->func == fn) {
      msgdest *d = *pp;
      *pp = d->next;
      mem_free(&d);
      return 0;
    }
  }
  return 1053;
}

int VNTmsg(VNTCHANNELptr channel, const char *format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  // Text beyond 1023 characters is cut before delivery, and the returned length counts only what
  // remains.
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return VNTmsgstr(channel, buf);
}

int VNTmsgstr(VNTCHANNELptr channel, const char *msg_str) {
  // -1 sets a null string apart from an empty one, which returns 0. A null channel still yields
  // the length, with nothing delivered.
  if (!msg_str) return -1;
  size_t len = std::strlen(msg_str);
  if (channel) msg_deliver(channel, msg_str, len);
  return int(len);
}

}  // extern "C"
