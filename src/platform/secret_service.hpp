#pragma once
// The user's keyring through the freedesktop Secret Service (gnome-keyring,
// KWallet, KeePassXC...): the stand-in for the system credential store.
//
// Each entry carries three attributes under the program's own schema
// ("org.tolvane.SignIn"): `service`, `namespace` and `account`. Lookups match
// the schema and all given attributes exactly, so entries of other programs
// are never seen, changed or removed.
//
// No call here ever prompts: a locked keyring answers KeyringFailure::locked
// instead of asking the user to unlock it. Calls block on D-Bus (at most the
// bus's call time-out), so they belong on a worker thread, never on the UI
// thread. Any thread; calls are taken one at a time.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::platform {

enum class KeyringFailure : std::uint8_t {
  unavailable, // no session bus, no Secret Service on it, or no default keyring
  locked,      // the keyring (or the entry) is locked
  failed,      // anything else
};

struct KeyringError {
  KeyringFailure kind = KeyringFailure::failed;
  std::string message;
};

template <class T> using KeyringResult = std::expected<T, KeyringError>;

struct KeyringEntry {
  std::string service;
  std::string ns;
  std::string account;
};

// Whether the Secret Service answers and its default keyring is unlocked.
KeyringResult<void> keyring_probe();

// The entry's secret bytes; nothing when there is no such entry.
KeyringResult<std::optional<std::string>> keyring_read(const KeyringEntry& entry);

// Creates or replaces the entry in the default keyring. `label` is what the
// user sees in keyring tools.
KeyringResult<void> keyring_write(const KeyringEntry& entry, std::string_view label, std::string_view secret);

// Removes every entry of the service and account, whatever its namespace;
// one that does not exist counts as removed.
KeyringResult<void> keyring_delete(const KeyringEntry& entry);

// The `account` of every entry with this service and namespace (an empty
// namespace: of every namespace), in the order the Secret Service gives them.
KeyringResult<std::vector<std::string>> keyring_list(std::string_view service, std::string_view ns);

} // namespace tov::platform
