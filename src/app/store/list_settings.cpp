/*
 * Pulls the settings alone out of a download list's JSON. Bytes from a file or from memory take
 * one path: they become a tape, and a forward reader walks its top-level object or array. An error
 * on that walk travels up through TRY and ends as nullopt, its reason dropped.
 */
#include "app/store/list_settings.hpp"

#include "app/store/file_bytes.hpp"
#include "base/json_record.hpp"

namespace tov::store {
namespace {

// The array form's order: next_id, items, columns, workspace_columns,
// settings, queues, version.
constexpr std::size_t k_settings_element = 4;
constexpr std::size_t k_list_elements = 7;

// A value that does not read costs that setting alone, as at the program's
// start.
json::Result<settings::Settings> read_settings(json::Reader& reader) {
  // Dropped on return, so a caller cannot tell which settings kept their defaults.
  std::vector<settings::UnreadSetting> unread;
  return settings::read_settings_keeping(reader, unread);
}

json::Result<std::optional<settings::Settings>> read_settings_member(json::Reader& reader) {
  std::optional<settings::Settings> found;
  switch (reader.peek()) {
  case json::Next::object:
    TRY(reader.begin_object("struct ListFile"));
    while (auto key = TRY(reader.next_key())) {
      if (*key != "settings") {
        TRY(reader.skip_value());
        continue;
      }
      // The second value is never looked at: even an identical repeat fails the whole read.
      if (found)
        return std::unexpected(reader.error_after_last("duplicate field `settings`"));
      found = TRY(read_settings(reader));
    }
    return found;
  case json::Next::array: {
    TRY(reader.begin_array("struct ListFile"));
    std::size_t index = 0;
    while (TRY(reader.next_element())) {
      // Indices 0 to 6 pass; an eighth element is refused before its value is read.
      if (index == k_list_elements)
        return std::unexpected(reader.error_at_next("trailing elements after the list's fields"));
      if (index == k_settings_element)
        found = TRY(read_settings(reader));
      else
        TRY(reader.skip_value());
      ++index;
    }
    return found;
  }
  default:
    return std::unexpected(reader.invalid_type("struct ListFile"));
  }
}

} // namespace

std::optional<settings::Settings> settings_of_list(std::string_view bytes) {
  // The tape skips a leading byte-order mark.
  json::Tape tape = json::Tape::parse(bytes);
  json::Reader reader(tape);
  auto found = read_settings_member(reader);
  if (!found || !reader.finish())
    return std::nullopt;
  // The inner optional is empty when the list read well but held no settings, as with an array of
  // four elements, whose last index is 3.
  return found->has_value() ? std::move(**found) : settings::defaults();
}

std::optional<settings::Settings> read_list_settings(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes)
    return std::nullopt;
  return settings_of_list(*bytes);
}

} // namespace tov::store
