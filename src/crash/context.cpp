/*
 * Turns a context message's JSON payload into a checked object and derives the kind of a dump from
 * the stored context. read_record parses the text, refuses duplicate keys and picks the key table
 * of the message kind; check walks that table while has_type judges each value, calling check
 * again for the nested busy record. A failure at any step gives none, not a partly filled record.
 */
#include "crash/context.hpp"

#include <array>
#include <span>

namespace tov::crash {
namespace {

enum class Type { text, boolean, unsigned_int, signed_int, number, texts, busy };

// A missing key and a null value are judged apart: required decides the first, nullable the
// second. So busy may be absent or null, while a null renderer fails the whole record though
// leaving it out is fine.
struct Key {
  std::string_view name;
  Type type;
  bool required;
  bool nullable = false;
};

constexpr std::array session_keys = {
    Key{"version", Type::text, true},       Key{"commit", Type::text, true},
    Key{"install", Type::text, true},       Key{"os", Type::text, true},
    Key{"os_version", Type::text, true},    Key{"arch", Type::text, true},
    Key{"language", Type::text, true},      Key{"dark", Type::boolean, true},
    Key{"pid", Type::unsigned_int, true},   Key{"exe", Type::text, true},
    Key{"started", Type::signed_int, true}, Key{"renderer", Type::text, false},
};
constexpr std::array panic_keys = {
    Key{"message", Type::text, true},
    Key{"location", Type::text, true},
    Key{"thread", Type::text, true},
    Key{"backtrace", Type::text, true},
};
// Table order is the position in the array form, so moving an entry changes what an array means.
// [7, true, 12] reads as ui_thread, main and seconds with busy left out; [7, 12] fails, because 12
// stands in the place of the boolean main.
constexpr std::array freeze_keys = {
    Key{"ui_thread", Type::unsigned_int, true},
    Key{"main", Type::boolean, false},
    Key{"seconds", Type::unsigned_int, true},
    Key{"busy", Type::busy, false, true},
};
constexpr std::array busy_keys = {
    Key{"wall_ms", Type::unsigned_int, true},
    Key{"cpu_ms", Type::unsigned_int, true},
    Key{"faults", Type::unsigned_int, false, true},
};
constexpr std::array app_state_keys = {
    Key{"downloads", Type::unsigned_int, true}, Key{"running", Type::unsigned_int, true},
    Key{"queues", Type::unsigned_int, true},    Key{"windows", Type::texts, true},
    Key{"scale", Type::number, true},
};

// Declared ahead because has_type and check call each other; busy_keys has no busy entry itself,
// so the nesting ends after one level.
std::optional<nlohmann::json> check(const nlohmann::json& value, std::span<const Key> keys);

bool has_type(const nlohmann::json& value, const Key& key) {
  if (value.is_null())
    return key.nullable;
  switch (key.type) {
  case Type::text:
    return value.is_string();
  case Type::boolean:
    return value.is_boolean();
  // A JSON integer without a minus sign parses as unsigned, so 5 passes while -5 and 5.0 fail;
  // signed_int takes both 5 and -5.
  case Type::unsigned_int:
    return value.is_number_unsigned();
  case Type::signed_int:
    return value.is_number_integer();
  case Type::number:
    return value.is_number();
  case Type::texts:
    if (!value.is_array())
      return false;
    for (const auto& item : value)
      if (!item.is_string())
        return false;
    return true;
  case Type::busy:
    return check(value, busy_keys).has_value();
  }
  return false;
}

std::optional<nlohmann::json> check(const nlohmann::json& value, std::span<const Key> keys) {
  nlohmann::json named = nlohmann::json::object();
  if (value.is_array()) {
    if (value.size() > keys.size())
      return std::nullopt;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i >= value.size()) {
        if (keys[i].required)
          return std::nullopt;
        continue;
      }
      if (!has_type(value[i], keys[i]))
        return std::nullopt;
      named[std::string(keys[i].name)] = value[i];
    }
    return named;
  }
  if (!value.is_object())
    return std::nullopt;
  for (const auto& key : keys) {
    auto found = value.find(key.name);
    if (found == value.end()) {
      if (key.required)
        return std::nullopt;
      continue;
    }
    if (!has_type(*found, key))
      return std::nullopt;
    named[std::string(key.name)] = *found;
  }
  return named;
}

// nlohmann keeps the last of two equal keys; a duplicate must fail instead.
bool has_duplicate_keys(std::string_view payload) {
  bool duplicate = false;
  // One key list per open object, innermost last, so equal names clash only within the same
  // object: {"a":{"a":1}} passes, {"a":1,"a":2} does not.
  std::vector<std::vector<std::string>> seen;
  auto callback = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::object_start)
      seen.emplace_back();
    else if (event == nlohmann::json::parse_event_t::object_end && !seen.empty())
      seen.pop_back();
    else if (event == nlohmann::json::parse_event_t::key && !seen.empty()) {
      auto key = parsed.get<std::string>();
      for (const auto& other : seen.back())
        duplicate = duplicate || other == key;
      seen.back().push_back(std::move(key));
    }
    return true;
  };
  auto ignored = nlohmann::json::parse(payload, callback, false);
  (void)ignored;
  return duplicate;
}

} // namespace

std::optional<nlohmann::json> read_record(MessageKind kind, std::string_view payload) {
  auto value = nlohmann::json::parse(payload, nullptr, false);
  if (value.is_discarded() || has_duplicate_keys(payload))
    return std::nullopt;
  switch (kind) {
  case MessageKind::session: {
    auto record = check(value, session_keys);
    // The one optional session key gets an empty text, so an accepted session record has a
    // renderer in any case.
    if (record && !record->contains("renderer"))
      (*record)["renderer"] = "";
    return record;
  }
  case MessageKind::panic:
    return check(value, panic_keys);
  case MessageKind::freeze:
    return check(value, freeze_keys);
  case MessageKind::app_state:
    return check(value, app_state_keys);
  default:
    return std::nullopt;
  }
}

std::string_view kind_name(CrashKind kind) {
  // Indexed by the enum's number, so the order must follow CrashKind's values 0 to 3.
  static constexpr std::array<std::string_view, 4> names = {"crash", "panic", "freeze", "exit"};
  return names[static_cast<std::size_t>(kind)];
}

CrashKind dump_kind(const CrashContext& context) {
  if (context.panic)
    return CrashKind::panic;
  // A freeze record counts only until recovered is set: with both present and nothing pending, the
  // answer is crash. freeze_pending counts even without a record and whatever recovered says.
  if (context.freeze_pending || (context.freeze && !context.recovered))
    return CrashKind::freeze;
  return CrashKind::crash;
}

} // namespace tov::crash
