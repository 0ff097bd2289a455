#include "app/settings/merge.hpp"

#include "app/settings/secret_codec.hpp"
#include "app/settings/value.hpp"

namespace tov::settings {

bool same_value(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
  using Type = nlohmann::ordered_json::value_t;
  const bool a_float = a.type() == Type::number_float;
  const bool b_float = b.type() == Type::number_float;
  if (a.is_number() && b.is_number()) {
    if (a_float != b_float)
      return false;
    if (a_float)
      return a.get<double>() == b.get<double>();
    // Whole numbers of the same value, whatever their sign type.
    if (a.type() == Type::number_integer && a.get<std::int64_t>() < 0)
      return b.type() == Type::number_integer && b.get<std::int64_t>() == a.get<std::int64_t>();
    if (b.type() == Type::number_integer && b.get<std::int64_t>() < 0)
      return false;
    return a.get<std::uint64_t>() == b.get<std::uint64_t>();
  }
  if (a.type() != b.type())
    return false;
  switch (a.type()) {
  case Type::array: {
    if (a.size() != b.size())
      return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_value(a[i], b[i]))
        return false;
    return true;
  }
  case Type::object: {
    if (a.size() != b.size())
      return false;
    for (const auto& [key, value] : a.items()) {
      auto other = b.find(key);
      if (other == b.end() || !same_value(value, *other))
        return false;
    }
    return true;
  }
  default:
    return a == b;
  }
}

std::optional<Settings> merge_edits_checked(const Settings& current, const Settings& at_opening,
                                            const Settings& edited) {
  // NOTE: stored forms of secrets differ from one conversion to the next, so
  // compared as stored forms every secret would look edited and the dialog's
  // stale copy would undo a sign-in changed meanwhile. With the pass-through
  // open the values hold the secrets themselves; they never leave memory.
  SecretPassThrough plain;
  nlohmann::ordered_json merged = to_value(current);
  const nlohmann::ordered_json opening = to_value(at_opening);
  const nlohmann::ordered_json changed = to_value(edited);
  if (merged.is_object() && opening.is_object() && changed.is_object()) {
    for (const auto& [key, value] : changed.items()) {
      auto before = opening.find(key);
      if (before == opening.end() || !same_value(*before, value))
        merged[key] = value;
    }
  }
  json::Result<Settings> read = from_value(merged);
  if (!read)
    return std::nullopt;
  read->kestrun_workspace = current.kestrun_workspace;
  return std::move(*read);
}

Settings merge_edits(const Settings& current, const Settings& at_opening, const Settings& edited) {
  if (std::optional<Settings> merged = merge_edits_checked(current, at_opening, edited))
    return std::move(*merged);
  Settings result = settings_clone(edited);
  result.kestrun_workspace = current.kestrun_workspace;
  return result;
}

} // namespace tov::settings
