/*
 * Keeps script texts in a map keyed by trimmed address, with one mutex guarding both insert and
 * lookup.
 */
#include "engine/pac/pac_store.hpp"

#include <memory>

#include "base/white_space.hpp"

namespace tov::pac {

void ScriptStore::put(std::string_view address, std::string text) {
  // Built before locking, so the allocation does not hold up other threads.
  auto script = std::make_shared<const std::string>(std::move(text));
  std::lock_guard lock(mutex_);
  scripts_.insert_or_assign(std::string(text::trim_ascii(address)), std::move(script));
}

Script ScriptStore::find(std::string_view address) const {
  std::lock_guard lock(mutex_);
  auto it = scripts_.find(text::trim_ascii(address));
  return it == scripts_.end() ? nullptr : it->second;
}

} // namespace tov::pac
