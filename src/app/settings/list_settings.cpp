/*
 * Pulls the settings out of a list file's JSON, whose top level may be an object or an array, and
 * skips the other values. A file without settings gives the defaults, while malformed or repeated
 * settings give an error.
 */
#include "app/settings/list_settings.hpp"

#include <fmt/format.h>

namespace tov::settings {
namespace {

constexpr std::string_view k_member = "settings";
// Its place in the list file's array form.
constexpr std::size_t k_array_position = 5;

json::Result<Settings> from_object(json::Reader& reader) {
  TRY(reader.begin_object("struct ListFile"));
  std::optional<settings::Settings> found;
  while (true) {
    std::optional<std::string_view> key = TRY(reader.next_key());
    if (!key)
      break;
    if (*key != k_member) {
      TRY(reader.skip_value());
      continue;
    }
    // Checked before the value is read, so a second occurrence never replaces the first.
    if (found)
      return std::unexpected(reader.error_after_last(fmt::format("duplicate field `{}`", k_member)));
    found = TRY(json::read_from<settings::Settings>(reader));
  }
  if (!found)
    return settings::defaults();
  return std::move(*found);
}

json::Result<Settings> from_array(json::Reader& reader) {
  TRY(reader.begin_array("struct ListFile"));
  std::optional<settings::Settings> found;
  // Positions count from 1, so the settings are the fifth element; an array of four or fewer ends
  // in the defaults.
  for (std::size_t position = 1; TRY(reader.next_element()); ++position) {
    if (position == k_array_position)
      found = TRY(json::read_from<settings::Settings>(reader));
    else
      TRY(reader.skip_value());
  }
  if (!found)
    return settings::defaults();
  return std::move(*found);
}

} // namespace

json::Result<Settings> parse_list_settings(std::string_view bytes) {
  json::Tape tape = json::Tape::parse(bytes);
  json::Reader reader(tape);
  json::Result<Settings> out = [&]() -> json::Result<settings::Settings> {
    switch (reader.peek()) {
    case json::Next::object:
      return from_object(reader);
    case json::Next::array:
      return from_array(reader);
    default:
      return std::unexpected(reader.invalid_type("struct ListFile"));
    }
  }();
  if (!out)
    return out;
  // Runs only after a successful read, so an earlier error is the one returned.
  TRY(reader.finish());
  return out;
}

} // namespace tov::settings
