#pragma once
// The category editor ("category-edit"): a new category's, or an existing
// one's, name, file types and folder. General and Torrents keep their name
// and types; their folder can change. OK, while the name is not empty and
// no other category has it, changes the settings; the list follows.
//
// Threads: the UI thread, inside the dialog's frame.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/category/model.hpp"
#include "app/dialogs/routine/frame/answer.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_category_edit_name = "category-edit";
inline const ImVec2 k_category_edit_size{420, 196};
// The folder picker's key while it is open.
inline constexpr std::string_view k_category_folder_picker = "category-folder";

struct CategoryEditorState {
  model::CategoryEditState edit{};
  // Told the category OK added, when the window that asked for a new one
  // chooses it (the new-download window's "+").
  std::function<void(const model::Category&)> on_added{};
};

// What the body shows beside its state.
struct CategoryEditorView {
  bool locked = false;
  std::string own_label{}; // empty for a new category
  std::vector<std::string> labels{};
  bool picking = false; // a folder picker is open
};

struct CategoryEditorAnswer {
  enum class Kind : std::uint8_t { none, ok, cancel } kind = Kind::none;
  bool browse = false; // "Browse..." was pressed
  bool is_none() const { return kind == Kind::none; }
  static CategoryEditorAnswer closed(const CategoryEditorAnswer&) { return {.kind = Kind::cancel}; }
};

// The first state: empty for a new category, else the category's values
// (General and Torrents show their description sentence as their types).
CategoryEditorState category_editor_state(const app::App& app, std::optional<model::Category> category);

// AddCategory and CategoryProps open it; either replaces an open editor.
bool open_category_editor(app::App& app, Openers& openers, const app::UiCommand& command);

// The body, its box's top-left corner at (x, y).
CategoryEditorAnswer category_editor_ui(CategoryEditorState& state, const CategoryEditorView& view,
                                        float width, float x, float y);

void show_category_editor(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
