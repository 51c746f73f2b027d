// Message channels and destinations.
#pragma once
#include <cstdarg>

#include "vanto/vanto.h"

struct vntenv;

int msg_print(vntchannel *ch, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int msg_vprint(vntchannel *ch, const char *fmt, va_list ap);
void msg_flush_channel(vntchannel *ch);
int msg_channel_has_stdout(const vntchannel *ch);
// Creates an unregistered channel (the four standard channels).
vntchannel *msg_channel_create(vntenv *env);
// Disconnects and frees a channel without touching the registry.
void msg_channel_free(vntchannel **chp);
