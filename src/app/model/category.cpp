/*
 * Maps category kinds to their names, default patterns and JSON forms, and reads those forms back.
 * One name table serves the JSON reader, the JSON writer and the title lookup, so they agree as
 * long as its order follows the enum. The codec at the end only forwards to the read and write
 * functions here, which report failures through the reader or writer they are given.
 */
#include "app/model/category.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "base/json_value.hpp"
#include "i18n/i18n.hpp"

namespace tov::model {
namespace {

// Indexed by the enumerator's value: music is 3, so entry 3 is "Music". Reordering either side
// changes what stored JSON means, and "Custom" must stay last because named_kind leaves out the
// final entry.
constexpr std::array<std::string_view, 8> k_kind_names{"General",  "Compressed", "Documents", "Music",
                                                       "Programs", "Video",      "Torrents",  "Custom"};

constexpr std::array<std::string_view, 12> k_compressed{"zip", "rar",  "r0*", "r1*", "arj", "gz",
                                                        "sit", "sitx", "sea", "ace", "bz2", "7z"};
constexpr std::array<std::string_view, 6> k_documents{"doc", "pdf", "ppt", "pps", "docx", "pptx"};
constexpr std::array<std::string_view, 10> k_music{"mp3", "wav", "wma", "mpa", "ram",
                                                   "ra",  "aac", "aif", "m4a", "tsa"};
constexpr std::array<std::string_view, 2> k_programs{"exe", "msi"};
// "ogg" is here and not under Music: it is mostly met as video.
constexpr std::array<std::string_view, 18> k_video{"avi",  "mpg", "mpe", "mpeg", "asf", "wmv",
                                                   "mov",  "qt",  "rm",  "mp4",  "flv", "m4v",
                                                   "webm", "ogv", "ogg", "mkv",  "ts",  "tsv"};

// Stops one short of the table's end, so "Custom" never becomes a category without an id. The
// index found is the kind: "Video" at 5 gives CategoryKind::video.
json::Result<model::Category> named_kind(const json::Reader& reader, std::string_view name) {
  for (std::size_t i = 0; i + 1 < k_kind_names.size(); ++i)
    if (k_kind_names[i] == name)
      return Category{static_cast<CategoryKind>(i)};
  return std::unexpected(reader.error_after_last(json::unknown_variant(name, k_kind_names)));
}

} // namespace

std::string_view kind_name(CategoryKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // A value beyond the table gives an empty name, which write_category_json takes as the sign of
  // an unwritable kind.
  return index < k_kind_names.size() ? k_kind_names[index] : std::string_view();
}

std::span<const std::string_view> builtin_default_types(CategoryKind kind) {
  switch (kind) {
  case CategoryKind::compressed:
    return k_compressed;
  case CategoryKind::documents:
    return k_documents;
  case CategoryKind::music:
    return k_music;
  case CategoryKind::programs:
    return k_programs;
  case CategoryKind::video:
    return k_video;
  default:
    return {};
  }
}

std::string types_summary(std::span<const std::string> patterns) {
  std::string out;
  for (const std::string& pattern : patterns) {
    // The space goes in before a pattern, once there is text, so none trails: "zip" and "r0*" give
    // "ZIP R0*".
    if (!out.empty())
      out += ' ';
    for (char c : pattern)
      out += ascii::upper(c);
  }
  return out;
}

std::string builtin_category_title(CategoryKind kind) {
  if (kind == CategoryKind::custom)
    return {};
  // The English name doubles as the translation key, so changing an entry of the name table also
  // changes which translation is looked up.
  return std::string(i18n::tr(kind_name(kind)));
}

} // namespace tov::model

namespace tov::model {

json::Result<Category> read_category_json(json::Reader& reader) {
  using json::Next;
  switch (reader.peek()) {
  case Next::string: {
    std::string_view name = TRY(reader.read_string());
    if (name == kind_name(CategoryKind::custom))
      return std::unexpected(reader.error_after_last("invalid type: unit variant, expected newtype variant"));
    return named_kind(reader, name);
  }
  case Next::object: {
    TRY(reader.begin_object("string or map"));
    std::optional<std::string_view> key = TRY(reader.next_key());
    // An empty object names no kind, so it is refused here before the key is used.
    if (!key)
      return std::unexpected(reader.invalid_value("map", "map with a single key"));
    Category category;
    if (*key == kind_name(CategoryKind::custom)) {
      category = Category::custom(TRY(json::read_from<std::uint32_t>(reader)));
    } else {
      category = TRY(named_kind(reader, *key));
      // A built-in kind carries no data, so its value has to be null; {"Music": 3} is refused.
      TRY(reader.read_null("unit"));
    }
    // This call also has to find the end of the object: a second key, as in {"Music": null,
    // "Video": null}, is an error and not ignored.
    if (TRY(reader.next_key()))
      return std::unexpected(reader.invalid_value("map", "map with a single key"));
    return category;
  }
  default:
    return std::unexpected(reader.invalid_type("string or map"));
  }
}

void write_category_json(json::Writer& writer, const Category& category) {
  const std::string_view name = kind_name(category.kind);
  if (name.empty()) {
    // Reached only by a kind above 7. The failure is left on the writer, and category_to_value
    // turns the missing value into null.
    writer.fail(fmt::format("category kind {} has no name", static_cast<std::uint32_t>(category.kind)));
  } else if (!category.is_custom()) {
    writer.string(name);
  } else {
    writer.begin_object();
    writer.key(name);
    writer.integer(category.id);
    writer.end_object();
  }
}

nlohmann::ordered_json category_to_value(const Category& category) {
  auto value = json::to_value(category);
  if (!value)
    return nullptr;
  return std::move(*value);
}

json::Result<Category> category_from_value(const nlohmann::ordered_json& value) {
  return json::read_value<Category>(value);
}

} // namespace tov::model

namespace tov::json {

Result<model::Category> Codec<model::Category>::read(Reader& reader) {
  return model::read_category_json(reader);
}

void Codec<model::Category>::write(Writer& writer, const model::Category& category) {
  model::write_category_json(writer, category);
}

} // namespace tov::json
