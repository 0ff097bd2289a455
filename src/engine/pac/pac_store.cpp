#include "engine/pac/pac_store.hpp"

#include <memory>

namespace tov::pac {

namespace {

std::string_view trim(std::string_view text) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && space(text.back()))
    text.remove_suffix(1);
  return text;
}

} // namespace

void ScriptStore::put(std::string_view address, std::string text) {
  auto script = std::make_shared<const std::string>(std::move(text));
  std::lock_guard lock(mutex_);
  scripts_.insert_or_assign(std::string(trim(address)), std::move(script));
}

Script ScriptStore::find(std::string_view address) const {
  std::lock_guard lock(mutex_);
  auto it = scripts_.find(trim(address));
  return it == scripts_.end() ? nullptr : it->second;
}

} // namespace tov::pac
