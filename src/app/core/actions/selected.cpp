/*
 * Finds what a command acts on in two steps, ids from the selection and then records from the
 * list, and looks up shortcut texts in a fixed table.
 */
#include "app/core/actions/selected.hpp"

#include <algorithm>

namespace tov::app {

// With 4 and 7 selected, a click on 9 gives 9 alone, and a click on 7 gives 4 and 7. The selection
// itself is not changed.
std::vector<std::uint64_t> target_ids(const Selection& selection, bool use_clicked,
                                      std::uint64_t clicked_id) {
  if (use_clicked && std::ranges::find(selection.ids, clicked_id) == selection.ids.end())
    return {clicked_id};
  return selection.ids;
}

std::vector<model::Item*> selected_items(App& app, bool use_clicked, std::uint64_t clicked_id) {
  std::vector<model::Item*> items;
  // The pointers lead to the list's own records, so they must not be kept past a removal.
  for (auto id : target_ids(app.selection, use_clicked, clicked_id))
    if (auto* item = app.find(id))
      items.push_back(item);
  return items;
}

std::optional<std::string_view> command_shortcut(const UiCommand& command) {
  struct Shortcut {
    UiCommand command;
    std::string_view text;
  };
  // Only 100 % of the interface sizes has one.
  static const Shortcut k_shortcuts[] = {
      {command::AddUrl{}, "Ctrl+N"},
      {command::Remove{}, "Delete"},
      {command::RemoveWithFiles{}, "Shift+Delete"},
      {command::MoveRename{}, "Ctrl+M"},
      {command::InterfaceSize{100}, "Ctrl+0"},
      {command::Open{}, "Enter"},
      {command::Properties{}, "Alt+Enter"},
      {command::Find{}, "Ctrl+F"},
      {command::FindNext{}, "F3"},
      {command::SelectAll{}, "Ctrl+A"},
  };
  for (const auto& shortcut : k_shortcuts)
    if (shortcut.command == command)
      return shortcut.text;
  return std::nullopt;
}

} // namespace tov::app
