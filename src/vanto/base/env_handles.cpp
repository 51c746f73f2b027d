#include "base/env_handles.h"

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
}  // namespace

int handle_add(const void *obj, handle_kind kind) {
  std::lock_guard<std::mutex> g(handle_mutex());
  try {
    handle_map()[obj] = kind;
  } catch (...) {
    return 1001;
  }
  return 0;
}

void handle_remove(const void *obj) {
  std::lock_guard<std::mutex> g(handle_mutex());
  handle_map().erase(obj);
}

bool handle_live(const void *obj, handle_kind kind) {
  if (!obj) return false;
  std::lock_guard<std::mutex> g(handle_mutex());
  auto it = handle_map().find(obj);
  return it != handle_map().end() && it->second == kind;
}
