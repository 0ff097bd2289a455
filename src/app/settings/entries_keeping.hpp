#pragma once
// Reading the settings of a list file so that an entry of a list setting
// that does not read (one sign-in of site_logins, one account of
// debrid_accounts) costs that entry alone, not the setting.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/settings.hpp"

namespace tov::settings {

// An entry of a list setting left out: the setting's key, why, the count
// of entries kept before it, and what tells it from the others where that
// still reads (see entry_identity.hpp).
struct LostEntry {
  std::string key;
  std::string reason;
  std::size_t place = 0;
  std::optional<std::string> identity = std::nullopt;
  // Not one entry but every one after those kept: the list was cut off.
  bool rest = false;
  friend bool operator==(const LostEntry&, const LostEntry&) = default;
};

// As read_settings_keeping; besides, a list setting some of whose entries do
// not read keeps the entries that do, and each one left out is named in
// `lost`.
json::Result<Settings> read_settings_keeping(json::Reader& reader, std::vector<UnreadSetting>& unread,
                                             std::vector<LostEntry>& lost);

// The setting named `key` moved from `from` into `out` (a backup's value
// for one that did not read); false for a key that names no setting.
bool take_setting(Settings& out, Settings& from, std::string_view key);

// The entries of the list setting `key` that `lost` names (those left out of
// `out`'s list), taken from `from`'s list where it holds them by their
// identity, each at its place; the count taken. A key that names no list
// setting takes none.
std::size_t take_entries(Settings& out, const Settings& from, std::string_view key,
                         const std::vector<LostEntry>& lost);

// The lists of sign-ins, each entry that does not read left out and added
// to `lost` (see keep_entries); the secrets are named in the order of the entries
// kept, as the next save names them. Defined with the codecs
// (secrets/fields.cpp). A value that is no array fails.
json::Result<std::vector<SiteLogin>> read_site_logins_keeping(json::Reader& reader,
                                                              std::vector<LostEntry>& lost);
json::Result<std::vector<DebridAccount>> read_debrid_accounts_keeping(json::Reader& reader,
                                                                      std::vector<LostEntry>& lost);

} // namespace tov::settings
