#include "base/env_handles.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace {
std::mutex &handle_mutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<const void *, handle_kind> &handle_map() {
  static auto *m = new std::unordered_map<const void *, handle_kind>();
  return *m;
}

// Every change of the registry raises its generation (under the mutex). A
// thread keeps the last handles it found live, each with the generation it
// was found in; an entry counts only while that generation is current, so a
// removal (or a new kind for the same address) is seen by the next lookup of
// every thread. A hit takes no lock: the solver asks for its own handles at
// every step of a node LP, and the lock was a measurable part of that.
std::atomic<uint64_t> g_generation{1};

struct live_entry {
  const void *obj = nullptr;
  handle_kind kind = HANDLE_ENV;
  uint64_t generation = 0;  // 0: empty (the generation starts at 1)
};
constexpr int kLiveSlots = 8;
// Per-thread infrastructure: the thread's cache of live handles and whether
// it keeps one; no result and no setting of a run lives here.
thread_local live_entry t_live[kLiveSlots];
thread_local bool t_memory = true;

live_entry &slot_of(const void *obj) {
  const auto p = reinterpret_cast<uintptr_t>(obj);
  return t_live[((p >> 4) ^ (p >> 10)) & (kLiveSlots - 1)];
}
}  // namespace

int handle_add(const void *obj, handle_kind kind) {
  std::lock_guard<std::mutex> g(handle_mutex());
  try {
    handle_map()[obj] = kind;
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  g_generation.fetch_add(1, std::memory_order_release);
  return 0;
}

void handle_remove(const void *obj) {
  std::lock_guard<std::mutex> g(handle_mutex());
  handle_map().erase(obj);
  g_generation.fetch_add(1, std::memory_order_release);
}

bool handle_live(const void *obj, handle_kind kind) {
  if (!obj) return false;
  live_entry &e = slot_of(obj);
  if (t_memory && e.obj == obj && e.kind == kind && e.generation == g_generation.load(std::memory_order_acquire))
    return true;
  std::lock_guard<std::mutex> g(handle_mutex());
  auto it = handle_map().find(obj);
  const bool live = it != handle_map().end() && it->second == kind;
  if (live && t_memory) e = live_entry{obj, kind, g_generation.load(std::memory_order_relaxed)};
  return live;
}

void handle_set_thread_memory(bool on) {
  t_memory = on;
  if (!on)
    for (live_entry &e : t_live) e = live_entry{};
}
