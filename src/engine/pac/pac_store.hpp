#pragma once
// The fetched proxy auto-config scripts, by the address they were fetched
// from. The fetch puts a script in; the settings look it up to make their
// proxy choice. Each program's auto-config runner holds its store
// (auto_config.hpp); nothing is removed while the program runs.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/pac/pac.hpp"

namespace tov::pac {

// Any thread: the lock is held for one lookup or one insert.
class ScriptStore {
public:
  // Stores the script fetched from `address` (white space at both ends is
  // not part of it), replacing an earlier one.
  void put(std::string_view address, std::string text);
  // The script fetched from `address`; nullptr when none was.
  Script find(std::string_view address) const;

private:
  mutable std::mutex mutex_;
  std::map<std::string, Script, std::less<>> scripts_;
};

} // namespace tov::pac
