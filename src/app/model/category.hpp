#pragma once
// Download categories: seven built-in kinds and the user's own categories,
// with their names, default file-type patterns and JSON forms. The lookups
// that consult the user's categories and edits are in category_lookup.hpp.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/model/text_json.hpp"
#include "base/json_record.hpp"

namespace tov::model {

enum class CategoryKind : std::uint32_t {
  general,
  compressed,
  documents,
  music,
  programs,
  video,
  torrents,
  custom
};

// A built-in kind, or a category of the user's own (kind custom) with the id
// of its CustomCategory. The id means nothing for the built-in kinds: it is
// ignored when comparing and is never written for them.
struct Category {
  CategoryKind kind = CategoryKind::general;
  std::uint32_t id = 0;

  static constexpr Category custom(std::uint32_t id) { return {CategoryKind::custom, id}; }
  constexpr bool is_custom() const { return kind == CategoryKind::custom; }

  friend constexpr bool operator==(const Category& a, const Category& b) {
    return a.kind == b.kind && (a.kind != CategoryKind::custom || a.id == b.id);
  }
};

// A category the user made.
struct CustomCategory {
  std::uint32_t id = 0;
  std::string name;
  std::string types;                           // its file-type patterns as typed (split_types)
  std::optional<std::filesystem::path> folder; // none: the default folder

  friend bool operator==(const CustomCategory&, const CustomCategory&) = default;
};

// The user's change to a category: a new name, new patterns (which replace the
// defaults even when they hold none), or hiding a built-in kind.
struct BuiltinEdit {
  Category category;
  std::optional<std::string> name;
  std::optional<std::string> types;
  bool deleted = false;

  friend bool operator==(const BuiltinEdit&, const BuiltinEdit&) = default;
};

// The built-in kinds that file types can choose, in display order.
inline constexpr std::array<CategoryKind, 6> k_typed_kinds{CategoryKind::compressed, CategoryKind::documents,
                                                           CategoryKind::music,      CategoryKind::programs,
                                                           CategoryKind::video,      CategoryKind::torrents};

// The English name and key: "General" ... "Torrents", "Custom" for kind 7.
std::string_view kind_name(CategoryKind kind);

// The fixed default patterns of a built-in kind: none for General, Torrents
// and custom categories.
std::span<const std::string_view> builtin_default_types(CategoryKind kind);

// The patterns upper-cased (ASCII) and joined by single spaces: "ZIP RAR R0*".
std::string types_summary(std::span<const std::string> patterns);

// The translated title of a built-in kind; empty for kind 7.
std::string builtin_category_title(CategoryKind kind);

// ---- the JSON forms of a category ------------------------------------------
// A built-in kind is its name ("Music"); a custom category the one-key object
// {"Custom": id}. Reading also takes {"Music": null}, and refuses "Custom"
// alone, as it carries no id.

json::Result<Category> read_category_json(json::Reader& reader);
void write_category_json(json::Writer& writer, const Category& category);
// A category that cannot be written (a kind outside the table) gives null.
nlohmann::ordered_json category_to_value(const Category& category);
json::Result<Category> category_from_value(const nlohmann::ordered_json& value);

} // namespace tov::model

// A built-in kind is written as its name, a custom category as {"Custom": id}.
// Reading also takes a built-in kind as {"Music": null}; "Custom" alone is
// refused, as it carries no id.
template <> struct tov::json::Codec<tov::model::Category> {
  static Result<model::Category> read(Reader& reader);
  static void write(Writer& writer, const model::Category& category);
};

template <> struct tov::json::Describe<tov::model::CustomCategory> {
  static constexpr std::string_view name = "CustomCategory";
  static constexpr auto fields = std::tuple{
      json::field("id", &model::CustomCategory::id),
      json::field("name", &model::CustomCategory::name),
      json::field("types", &model::CustomCategory::types),
      // A missing folder reads as none, but the array form must hold it.
      json::field("folder", &model::CustomCategory::folder).codec<model::OptionalOf<model::PathCodec>>(),
  };
};

template <> struct tov::json::Describe<tov::model::BuiltinEdit> {
  static constexpr std::string_view name = "BuiltinEdit";
  static constexpr auto fields = std::tuple{
      json::field("category", &model::BuiltinEdit::category),
      json::field("name", &model::BuiltinEdit::name).or_default().write_if_present(),
      json::field("types", &model::BuiltinEdit::types).or_default().write_if_present(),
      json::field("deleted", &model::BuiltinEdit::deleted).write_if_true(),
  };
};
