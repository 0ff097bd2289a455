/*
 * Gets an identity text from a JSON entry, even one that does not read as a whole. entry_field
 * moves a reader to the wanted field, and the other functions read the value there and turn it
 * into text. Readers are passed by value, so the caller's own stays at the start of the entry, and
 * a failure gives no identity instead of an error.
 */
#include "app/settings/entry_identity.hpp"

#include <limits>

#include <nlohmann/json.hpp>

namespace tov::settings {

std::optional<json::Reader> entry_field(json::Reader entry, std::size_t index, std::string_view key) {
  switch (entry.peek()) {
  case json::Next::array:
    if (!entry.begin_array("an entry"))
      return std::nullopt;
    for (std::size_t at = 0;; ++at) {
      auto more = entry.next_element();
      if (!more || !*more)
        return std::nullopt;
      // Returned before the value is read: index 1 of ["a", "b"] skips "a" and leaves the reader
      // at "b".
      if (at == index)
        return entry;
      if (!entry.skip_value())
        return std::nullopt;
    }
  case json::Next::object:
    // Callers that give no key know the entry only as an array.
    if (key.empty() || !entry.begin_object("an entry"))
      return std::nullopt;
    while (true) {
      auto found = entry.next_key();
      if (!found || !*found)
        return std::nullopt;
      if (**found == key)
        return entry;
      if (!entry.skip_value())
        return std::nullopt;
    }
  default:
    return std::nullopt;
  }
}

std::optional<std::string> text_field_identity(json::Reader entry, std::size_t index, std::string_view key) {
  auto field = entry_field(entry, index, key);
  if (!field)
    return std::nullopt;
  auto text = field->read_string();
  if (!text)
    return std::nullopt;
  return std::string(*text);
}

std::optional<std::string> number_field_identity(json::Reader entry, std::size_t index,
                                                 std::string_view key) {
  auto field = entry_field(entry, index, key);
  if (!field)
    return std::nullopt;
  auto number = field->read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64");
  if (!number)
    return std::nullopt;
  // Matches the decimal text made from a loaded entry's id, so 7 gives "7" on both sides.
  return std::to_string(*number);
}

std::optional<std::string> EntryIdentity<model::BuiltinEdit>::of(const model::BuiltinEdit& edit) {
  return model::category_to_value(edit.category).dump();
}

std::optional<std::string> EntryIdentity<model::BuiltinEdit>::of_element(json::Reader entry) {
  auto field = entry_field(entry, 0, "category");
  if (!field)
    return std::nullopt;
  auto category = json::Codec<model::Category>::read(*field);
  if (!category)
    return std::nullopt;
  // Dumped again from the parsed category, so that it equals what of() gives however the file
  // spaced it.
  return model::category_to_value(*category).dump();
}

} // namespace tov::settings
