// Message channels and destinations.
//
// A channel is a list of destinations (a FILE or a user function). Text is formatted once, cleaned to
// valid UTF-8 and converted separately into each destination's encoding.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "vanto/vanto.h"

struct vntenv;

// Formats, cleans to valid UTF-8 and delivers to every destination of the
// channel, newest first. Returns the length of the cleaned text; a null
// channel formats and cleans but delivers nowhere.
int msg_print(vntchannel *ch, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int msg_vprint(vntchannel *ch, const char *fmt, va_list ap);
// Flushes every FILE destination.
void msg_flush_channel(vntchannel *ch);
// 1 when one of the channel's FILE destinations is the standard output.
int msg_channel_has_stdout(const vntchannel *ch);
// Creates an unregistered channel (the four standard channels).
vntchannel *msg_channel_create(vntenv *env);
// Disconnects and frees a channel without touching the registry.
void msg_channel_free(vntchannel **chp);

// Cleans len bytes of buf to valid UTF-8 in place (see msg_print) and
// terminates it. Returns the new length; *ascii (may be null) tells whether
// the result is pure ASCII.
size_t msg_clean_utf8(char *buf, size_t len, int *ascii);
