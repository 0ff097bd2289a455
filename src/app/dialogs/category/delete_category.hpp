#pragma once
// "Delete category" ("delete-category"): the pending deletion of a category
// with its choice, move its downloads to General or remove them from the
// list; "Delete" carries it out through the asks, which check that the
// category still exists.
//
// Threads: the UI thread, inside the dialog's frame.

#include <string_view>

#include "app/core/app/app.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_delete_category_name = "delete-category";

struct DeleteCategoryAnswer {
  enum class Kind : std::uint8_t { none, delete_, cancel } kind = Kind::none;
  bool remove_downloads = false;
  bool is_none() const { return kind == Kind::none; }
  static DeleteCategoryAnswer closed(const DeleteCategoryAnswer&) { return {.kind = Kind::cancel}; }
};

// The body: the question and the two choices; `remove` is bound to them.
DeleteCategoryAnswer delete_category_ui(float width, std::string_view message, bool& remove, float x,
                                        float y);

void show_delete_category(app::App& app, DialogWindows& windows);

} // namespace tov::dialogs
