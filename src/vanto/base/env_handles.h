// Registry of live handles. Whether a handle is valid is decided here, by
// looking the pointer up among the objects that exist, never by reading the
// memory behind a pointer that may have been freed.
#pragma once

enum handle_kind { HANDLE_ENV = 1, HANDLE_PROB = 2, HANDLE_CHANNEL = 3, HANDLE_NET = 4 };

// Returns 0, or 1001 when the registry cannot grow.
int handle_add(const void *obj, handle_kind kind);
void handle_remove(const void *obj);
bool handle_live(const void *obj, handle_kind kind);
// Whether handle_live of the calling thread may answer from the handles it
// found live before (on by default; off, every lookup takes the registry's
// lock, for tests that compare both).
void handle_set_thread_memory(bool on);
