#pragma once
// The download category as the commands and the list views carry it. The
// category module proper (names, file types, folders, JSON forms) is built
// beside this one and declares the same two types; once it is in the tree this
// header only includes it, and can then be replaced by it everywhere.

#if __has_include("app/model/category.hpp")
#include "app/model/category.hpp"
#else

#include <cstdint>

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
// of its custom category. The id means nothing for the built-in kinds.
struct Category {
  CategoryKind kind = CategoryKind::general;
  std::uint32_t id = 0;

  static constexpr Category custom(std::uint32_t id) { return {CategoryKind::custom, id}; }
  constexpr bool is_custom() const { return kind == CategoryKind::custom; }

  friend constexpr bool operator==(const Category& a, const Category& b) {
    return a.kind == b.kind && (a.kind != CategoryKind::custom || a.id == b.id);
  }
};

} // namespace tov::model

#endif
