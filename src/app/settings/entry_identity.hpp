#pragma once
// What tells an entry of a list setting from the others of its list: a
// sign-in by its site and user, an account or a custom category by its id,
// an edit of a built-in category by the category, a browser, a site's
// connections or a category's folder by their first field. A plain text has
// none: it is its own value. An entry that did not read is known by the
// fields of it that still do, so that an older copy's entry can be found
// for it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings/entries_keeping.hpp"
#include "app/settings/settings.hpp"

namespace tov::settings {

// The reader at the value of an entry's field: the `index`-th element of an
// array, or the value of `key` in an object; none where it is not there.
std::optional<json::Reader> entry_field(json::Reader entry, std::size_t index, std::string_view key);

template <class Entry> struct EntryIdentity {
  static std::optional<std::string> of(const Entry&) { return std::nullopt; }
  static std::optional<std::string> of_element(json::Reader) { return std::nullopt; }
};

// A text is its own identity; one that does not read has none.
template <> struct EntryIdentity<std::string> {
  static std::optional<std::string> of(const std::string& text) { return text; }
  static std::optional<std::string> of_element(json::Reader) { return std::nullopt; }
};

// The identity told by an entry's text field at `index` or `key`.
std::optional<std::string> text_field_identity(json::Reader entry, std::size_t index,
                                               std::string_view key = {});
// The same of a whole-number field.
std::optional<std::string> number_field_identity(json::Reader entry, std::size_t index, std::string_view key);

template <> struct EntryIdentity<SiteLogin> {
  static std::optional<std::string> of(const SiteLogin& login) { return login.site + '\n' + login.user; }
  static std::optional<std::string> of_element(json::Reader entry) {
    auto site = text_field_identity(entry, 0);
    auto user = text_field_identity(entry, 1);
    if (!site || !user)
      return std::nullopt;
    return *site + '\n' + *user;
  }
};

template <> struct EntryIdentity<DebridAccount> {
  static std::optional<std::string> of(const DebridAccount& account) { return std::to_string(account.id); }
  static std::optional<std::string> of_element(json::Reader entry) {
    return number_field_identity(entry, 0, "id");
  }
};

template <> struct EntryIdentity<model::CustomCategory> {
  static std::optional<std::string> of(const model::CustomCategory& category) {
    return std::to_string(category.id);
  }
  static std::optional<std::string> of_element(json::Reader entry) {
    return number_field_identity(entry, 0, "id");
  }
};

template <> struct EntryIdentity<model::BuiltinEdit> {
  static std::optional<std::string> of(const model::BuiltinEdit& edit);
  static std::optional<std::string> of_element(json::Reader entry);
};

template <> struct EntryIdentity<BrowserEntry> {
  static std::optional<std::string> of(const BrowserEntry& browser) { return browser.name; }
  static std::optional<std::string> of_element(json::Reader entry) { return text_field_identity(entry, 0); }
};

template <> struct EntryIdentity<ConnException> {
  static std::optional<std::string> of(const ConnException& exception) { return exception.site; }
  static std::optional<std::string> of_element(json::Reader entry) { return text_field_identity(entry, 0); }
};

template <> struct EntryIdentity<model::CategoryDir> {
  static std::optional<std::string> of(const model::CategoryDir& dir) { return dir.first; }
  static std::optional<std::string> of_element(json::Reader entry) { return text_field_identity(entry, 0); }
};

// The entries of a list setting (under `key`) that read, each that does not
// left out and added to `lost` with its place among those kept and its
// identity where that still reads. A value that is no array fails, and
// then `lost` is as it was.
template <class Entry, class Read>
json::Result<std::vector<Entry>> keep_entries(json::Reader& reader, std::string_view key,
                                              std::vector<LostEntry>& lost, Read read) {
  TRY(reader.begin_array("a sequence"));
  std::vector<Entry> entries;
  std::vector<LostEntry> left_out;
  for (std::size_t index = 0; TRY(reader.next_element()); ++index) {
    json::Reader trial = reader;
    auto entry = read(trial);
    if (entry) {
      reader = trial;
      entries.push_back(std::move(*entry));
      continue;
    }
    left_out.push_back({std::string(key), fmt::format("entry {}: {}", index + 1, entry.error().message()),
                        entries.size(), EntryIdentity<Entry>::of_element(reader)});
    TRY(reader.skip_value());
  }
  for (auto& entry : left_out)
    lost.push_back(std::move(entry));
  return entries;
}

// The identity of the entry of the list setting `key` whose leading fields
// stand in `text`; none where they do not tell it.
std::optional<std::string> entry_identity_of_text(std::string_view key, std::string_view text);

// The entries `lost` from `kept` (the newer copy's list) that `older` holds
// by their identity, each put back at its place, and an entry `kept` holds
// is not taken twice. Entries whose identity does not read (a history's
// text) are the ones `older` holds at their place: where the neighbours
// they were lost between stand in `older` with just as many entries between
// them, nothing was added or removed there since; elsewhere they are not
// guessed at. Where the newer copy's list was cut off (`rest`), the
// entries `older` holds after the last one `kept` holds are taken at the
// end. The count taken.
template <class Entry>
std::size_t take_lost_entries(std::vector<Entry>& kept, const std::vector<const LostEntry*>& lost,
                              const std::vector<Entry>& older) {
  using Identity = EntryIdentity<Entry>;
  std::vector<std::pair<std::size_t, const Entry*>> taken; // the place each goes before
  const auto held = [&](const std::optional<std::string>& identity) {
    const auto same = [&](const Entry& e) { return Identity::of(e) == identity; };
    return std::ranges::any_of(kept, same) ||
           std::ranges::any_of(taken, [&](const auto& t) { return same(*t.second); });
  };
  // The place in `older` of the entry `kept` holds at `at`: none where
  // `older` lacks it (or it tells no identity).
  const auto older_place = [&](std::size_t at) -> std::optional<std::size_t> {
    const auto identity = Identity::of(kept[at]);
    const auto found =
        std::ranges::find_if(older, [&](const Entry& e) { return Identity::of(e) == identity; });
    if (!identity || found == older.end())
      return std::nullopt;
    return static_cast<std::size_t>(found - older.begin());
  };
  std::vector<std::size_t> unknown_places; // each once
  for (const LostEntry* entry : lost)
    if (!entry->rest && !entry->identity &&
        std::ranges::find(unknown_places, entry->place) == unknown_places.end())
      unknown_places.push_back(entry->place);
  for (const std::size_t place : unknown_places) {
    if (place > kept.size())
      continue;
    const auto count = static_cast<std::size_t>(std::ranges::count_if(
        lost, [&](const LostEntry* entry) { return !entry->rest && entry->place == place; }));
    // In `older`: the place after the left neighbour, and the right one's.
    std::optional<std::size_t> first = 0;
    if (place > 0)
      if (first = older_place(place - 1); first)
        ++*first;
    const std::optional<std::size_t> next = place == kept.size() ? older.size() : older_place(place);
    if (!first || !next || *next < *first || *next - *first != count)
      continue;
    for (std::size_t j = *first; j < *next; ++j)
      if (const auto identity = Identity::of(older[j]); !identity || !held(identity))
        taken.emplace_back(place, &older[j]);
  }
  for (const LostEntry* entry : lost) {
    if (entry->rest) {
      std::size_t from = 0;
      for (std::size_t j = 0; j < older.size(); ++j)
        if (std::ranges::any_of(kept,
                                [&](const Entry& e) { return Identity::of(e) == Identity::of(older[j]); }))
          from = j + 1;
      for (std::size_t j = from; j < older.size(); ++j)
        if (const auto identity = Identity::of(older[j]); identity && !held(identity))
          taken.emplace_back(kept.size(), &older[j]);
      continue;
    }
    if (!entry->identity || held(entry->identity))
      continue;
    const auto found =
        std::ranges::find_if(older, [&](const Entry& e) { return Identity::of(e) == entry->identity; });
    if (found != older.end())
      taken.emplace_back(std::min(entry->place, kept.size()), &*found);
  }
  if (taken.empty())
    return 0;
  std::ranges::stable_sort(taken, {}, [](const auto& t) { return t.first; });
  std::vector<Entry> out;
  out.reserve(kept.size() + taken.size());
  auto next = taken.begin();
  for (std::size_t i = 0; i <= kept.size(); ++i) {
    for (; next != taken.end() && next->first <= i; ++next)
      out.push_back(*next->second);
    if (i < kept.size())
      out.push_back(std::move(kept[i]));
  }
  kept = std::move(out);
  return taken.size();
}

} // namespace tov::settings
