// Writing the settings record: every one of the 119 keys, every time, in
// declaration order; absent values as null, empty texts as "", empty lists as
// []. Secrets go through SecretCodec, which writes their stored forms.

#include <nlohmann/json.hpp>

#include "app/settings/field_table.hpp"
#include "app/settings/settings.hpp"
#include "app/settings/value.hpp"
#include "base/json_value.hpp"

namespace tov::json {

void Codec<settings::Settings>::write(Writer& writer, const settings::Settings& value) {
  writer.begin_object();
  std::apply(
      [&](const auto&... field) {
        (detail::write_member<typename std::remove_cvref_t<decltype(field)>::codec_type>(writer, field.key,
                                                                                         value.*field.member),
         ...);
      },
      settings::detail::k_fields);
  writer.end_object();
}

} // namespace tov::json

namespace tov::settings {

nlohmann::ordered_json to_value(const Settings& settings) {
  auto value = json::to_value(settings);
  if (!value)
    return nullptr;
  return std::move(*value);
}

json::Result<Settings> from_value(const nlohmann::ordered_json& value) {
  return json::read_value<Settings>(value);
}

} // namespace tov::settings
