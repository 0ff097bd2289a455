#pragma once
// The process-wide registry of icon sets by name: the six built-in sets, and
// the sets that themes bring in their icon folders. Built on its first lock.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/icons/iconset.hpp"

namespace tov::themeicons {

using IconSets = std::unordered_map<std::string, std::shared_ptr<const IconSet>>;

// The registry's map, locked. A thread that leaves a guard by an exception
// poisons the registry: every later lock reports it and hands out nothing.
class RegistryGuard {
public:
  RegistryGuard(std::unique_lock<std::mutex> lock, IconSets& sets, bool& poisoned);
  ~RegistryGuard();
  RegistryGuard(RegistryGuard&&) = default;

  IconSets& sets() { return *sets_; }
  std::shared_ptr<const IconSet> find(const std::string& name) const;
  void store(const std::string& name, std::shared_ptr<const IconSet> set);

private:
  std::unique_lock<std::mutex> lock_;
  IconSets* sets_;
  bool* poisoned_;
  int exceptions_;
};

// Absent when the registry is poisoned.
std::optional<RegistryGuard> icon_cache_lock();

// The six built-in sets: "metro", "adwaita", "breeze", "luna", "aero", "aqua".
IconSets builtin_icon_sets();

} // namespace tov::themeicons
