// Reading the settings record from JSON text or from a parsed value, in the
// object form (keys in any order, unknown keys skipped with their value, a key
// given twice refused) or the array form (values by position). Keys not given
// take their values from one defaults record built after the last value, so
// the regional format that fills them is the computer's at that moment. A read
// either gives a whole record or fails; nothing of a failed read is kept.

#include <array>
#include <bitset>

#include <fmt/format.h>

#include "app/settings/entries_keeping.hpp"
#include "app/settings/entry_identity.hpp"
#include "app/settings/field_table.hpp"
#include "app/settings/fields_codec.hpp"
#include "app/settings/settings.hpp"

namespace tov::settings {
namespace {

using ReadFn = json::Result<void> (*)(json::Reader&, Settings&);
using TakeFn = void (*)(Settings&, Settings&);

template <std::size_t I> json::Result<void> read_field(json::Reader& reader, Settings& out) {
  constexpr const auto& field = std::get<I>(detail::k_fields);
  using Field = std::remove_cvref_t<decltype(field)>;
  out.*field.member = TRY(Field::codec_type::read(reader));
  return {};
}

template <std::size_t I> void take_field(Settings& out, Settings& from) {
  constexpr const auto& field = std::get<I>(detail::k_fields);
  out.*field.member = std::move(from.*field.member);
}

constexpr auto k_readers = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<ReadFn, k_field_count>{&read_field<I>...};
}
(std::make_index_sequence<k_field_count>{});

constexpr auto k_takers = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<TakeFn, k_field_count>{&take_field<I>...};
}
(std::make_index_sequence<k_field_count>{});

constexpr std::string_view k_expected = "struct Settings";

// Fields not read take their value from one defaults record.
void fill_defaults(Settings& out, const std::bitset<k_field_count>& seen) {
  Settings fallback = defaults();
  for (std::size_t i = 0; i < k_field_count; ++i)
    if (!seen[i])
      k_takers[i](out, fallback);
}

// Walks a record's keys: a key that names no field is skipped, and each
// field goes to `take` with its index and whether it came before.
template <class Take> json::Result<void> for_each_field(json::Reader& reader, Take take) {
  std::bitset<k_field_count> given;
  while (true) {
    std::optional<std::string_view> key = TRY(reader.next_key());
    if (!key)
      return {};
    std::optional<std::size_t> position = settings_field_from_name(*key);
    if (!position) {
      TRY(reader.skip_value());
      continue;
    }
    const std::size_t i = *position - 1;
    const bool again = given[i];
    given[i] = true;
    TRY(take(i, again));
  }
}

json::Result<Settings> read_object(json::Reader& reader) {
  TRY(reader.begin_object(k_expected));
  Settings out;
  std::bitset<k_field_count> seen;
  TRY(for_each_field(reader, [&](std::size_t i, bool again) -> json::Result<void> {
    if (again)
      return std::unexpected(reader.error_after_last(fmt::format("duplicate field `{}`", detail::k_keys[i])));
    seen[i] = true;
    return k_readers[i](reader, out);
  }));
  fill_defaults(out, seen);
  return out;
}

json::Result<Settings> read_array(json::Reader& reader) {
  TRY(reader.begin_array(k_expected));
  Settings out;
  std::bitset<k_field_count> seen;
  for (std::size_t i = 0; i < k_field_count; ++i) {
    if (!TRY(reader.next_element())) {
      fill_defaults(out, seen);
      return out;
    }
    TRY(k_readers[i](reader, out));
    seen[i] = true;
  }
  if (TRY(reader.next_element()))
    return std::unexpected(reader.error_at_next("trailing characters"));
  return out;
}

// The codec of one entry of a list setting's codec; void for a setting
// that is no list.
template <class C> struct EntryCodec { using type = void; };
template <class T> struct EntryCodec<json::Codec<std::vector<T>>> { using type = json::Codec<T>; };
template <class C> struct EntryCodec<ListOf<C>> { using type = C; };

template <std::size_t I>
constexpr bool k_is_list = [] {
  using Field = std::remove_cvref_t<decltype(std::get<I>(detail::k_fields))>;
  return !std::is_void_v<typename EntryCodec<typename Field::codec_type>::type> ||
         std::is_same_v<typename Field::codec_type, SiteLoginsCodec> ||
         std::is_same_v<typename Field::codec_type, DebridAccountsCodec>;
}();

// A list setting read entry by entry: each entry that does not read is left
// out and named in `lost`. False, with nothing read, where the value is no
// list.
template <std::size_t I>
bool read_list_entries(json::Reader& reader, Settings& out, std::vector<LostEntry>& lost) {
  constexpr const auto& field = std::get<I>(detail::k_fields);
  using Field = std::remove_cvref_t<decltype(field)>;
  using Codec = typename Field::codec_type;
  json::Reader trial = reader;
  std::optional<typename Field::value_type> entries;
  if constexpr (std::is_same_v<Codec, SiteLoginsCodec>) {
    if (auto read = read_site_logins_keeping(trial, lost))
      entries = std::move(*read);
  } else if constexpr (std::is_same_v<Codec, DebridAccountsCodec>) {
    if (auto read = read_debrid_accounts_keeping(trial, lost))
      entries = std::move(*read);
  } else if constexpr (!std::is_void_v<typename EntryCodec<Codec>::type>) {
    using Entry = typename Field::value_type::value_type;
    if (auto read = keep_entries<Entry>(trial, field.key, lost,
                                        [](json::Reader& r) { return EntryCodec<Codec>::type::read(r); }))
      entries = std::move(*read);
  }
  if (!entries)
    return false;
  out.*field.member = std::move(*entries);
  reader = trial;
  return true;
}

template <std::size_t I>
std::size_t take_list_entries(Settings& out, const Settings& from, const std::vector<LostEntry>& lost) {
  if constexpr (k_is_list<I>) {
    constexpr const auto& field = std::get<I>(detail::k_fields);
    std::vector<const LostEntry*> mine;
    for (const LostEntry& entry : lost)
      if (entry.key == field.key)
        mine.push_back(&entry);
    return take_lost_entries(out.*field.member, mine, from.*field.member);
  } else {
    return 0;
  }
}

template <std::size_t I> std::optional<std::string> identity_of_text(std::string_view text) {
  if constexpr (k_is_list<I>) {
    using Field = std::remove_cvref_t<decltype(std::get<I>(detail::k_fields))>;
    const json::Tape tape = json::Tape::parse(text);
    return EntryIdentity<typename Field::value_type::value_type>::of_element(json::Reader(tape));
  } else {
    return std::nullopt;
  }
}

using IdentityFn = std::optional<std::string> (*)(std::string_view);

constexpr auto k_identities = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<IdentityFn, k_field_count>{&identity_of_text<I>...};
}
(std::make_index_sequence<k_field_count>{});

using EntriesFn = bool (*)(json::Reader&, Settings&, std::vector<LostEntry>&);
using TakeEntriesFn = std::size_t (*)(Settings&, const Settings&, const std::vector<LostEntry>&);

constexpr auto k_entry_readers = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<EntriesFn, k_field_count>{(k_is_list<I> ? &read_list_entries<I> : nullptr)...};
}
(std::make_index_sequence<k_field_count>{});

constexpr auto k_entry_takers = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<TakeEntriesFn, k_field_count>{&take_list_entries<I>...};
}
(std::make_index_sequence<k_field_count>{});

// One value of the record, read on a copy of the reader: a value that does
// not read is skipped whole and named, and the record goes on.
// A list setting whose entries do not all read keeps the ones that do.
bool read_entries(json::Reader& reader, Settings& out, std::size_t i, std::vector<LostEntry>* lost) {
  return lost != nullptr && k_entry_readers[i] != nullptr && k_entry_readers[i](reader, out, *lost);
}

json::Result<bool> read_kept(json::Reader& reader, Settings& out, std::size_t i,
                             std::vector<UnreadSetting>& unread, std::vector<LostEntry>* lost) {
  json::Reader trial = reader;
  auto read = k_readers[i](trial, out);
  if (read) {
    reader = trial;
    return true;
  }
  if (read_entries(reader, out, i, lost))
    return true;
  TRY(reader.skip_value());
  unread.push_back({std::string(detail::k_keys[i]), read.error().message()});
  return false;
}

json::Result<Settings> read_object_keeping(json::Reader& reader, std::vector<UnreadSetting>& unread,
                                           std::vector<LostEntry>* lost) {
  TRY(reader.begin_object(k_expected));
  Settings out;
  std::bitset<k_field_count> seen;
  TRY(for_each_field(reader, [&](std::size_t i, bool again) -> json::Result<void> {
    if (again) {
      TRY(reader.skip_value());
      unread.push_back(
          {std::string(detail::k_keys[i]), fmt::format("duplicate field `{}`", detail::k_keys[i]), true});
      return {};
    }
    if (TRY(read_kept(reader, out, i, unread, lost)))
      seen[i] = true;
    return {};
  }));
  fill_defaults(out, seen);
  return out;
}

json::Result<Settings> read_array_keeping(json::Reader& reader, std::vector<UnreadSetting>& unread,
                                          std::vector<LostEntry>* lost) {
  TRY(reader.begin_array(k_expected));
  Settings out;
  std::bitset<k_field_count> seen;
  bool ended = false;
  for (std::size_t i = 0; i < k_field_count && !ended; ++i) {
    ended = !TRY(reader.next_element());
    if (!ended && TRY(read_kept(reader, out, i, unread, lost)))
      seen[i] = true;
  }
  // Values past the last setting are no setting's: they are left out.
  while (!ended && TRY(reader.next_element()))
    TRY(reader.skip_value());
  fill_defaults(out, seen);
  return out;
}

} // namespace

namespace {

json::Result<Settings> read_keeping(json::Reader& reader, std::vector<UnreadSetting>& unread,
                                    std::vector<LostEntry>* lost) {
  switch (reader.peek()) {
  case json::Next::object:
    return read_object_keeping(reader, unread, lost);
  case json::Next::array:
    return read_array_keeping(reader, unread, lost);
  default:
    return std::unexpected(reader.invalid_type(k_expected));
  }
}

} // namespace

json::Result<Settings> read_settings_keeping(json::Reader& reader, std::vector<UnreadSetting>& unread) {
  return read_keeping(reader, unread, nullptr);
}

json::Result<Settings> read_settings_keeping(json::Reader& reader, std::vector<UnreadSetting>& unread,
                                             std::vector<LostEntry>& lost) {
  return read_keeping(reader, unread, &lost);
}

std::size_t take_entries(Settings& out, const Settings& from, std::string_view key,
                         const std::vector<LostEntry>& lost) {
  const std::optional<std::size_t> position = settings_field_from_name(key);
  return position ? k_entry_takers[*position - 1](out, from, lost) : 0;
}

std::optional<std::string> entry_identity_of_text(std::string_view key, std::string_view text) {
  const std::optional<std::size_t> position = settings_field_from_name(key);
  return position ? k_identities[*position - 1](text) : std::nullopt;
}

bool take_setting(Settings& out, Settings& from, std::string_view key) {
  const std::optional<std::size_t> position = settings_field_from_name(key);
  if (!position)
    return false;
  k_takers[*position - 1](out, from);
  return true;
}

std::optional<std::size_t> settings_field_from_name(std::string_view key) {
  const auto& sorted = detail::k_sorted_keys;
  auto found = std::lower_bound(sorted.begin(), sorted.end(), key,
                                [](const auto& entry, std::string_view k) { return entry.first < k; });
  if (found == sorted.end() || found->first != key)
    return std::nullopt;
  return std::size_t{found->second} + 1;
}

std::string_view settings_field_name(std::size_t position) {
  if (position < 1 || position > k_field_count)
    return {};
  return detail::k_keys[position - 1];
}

} // namespace tov::settings

namespace tov::json {

Result<settings::Settings> Codec<settings::Settings>::read(Reader& reader) {
  switch (reader.peek()) {
  case Next::object:
    return settings::read_object(reader);
  case Next::array:
    return settings::read_array(reader);
  default:
    return std::unexpected(reader.invalid_type(settings::k_expected));
  }
}

} // namespace tov::json
