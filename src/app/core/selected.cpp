/*
 * Works out which downloads a command acts on and which key combination belongs to a command. A
 * command given on a clicked row covers the whole selection when that row is part of it, otherwise
 * that row alone.
 */
#include "app/core/selected.hpp"

#include <algorithm>

namespace tov::app {

std::vector<std::uint64_t> target_ids(const Selection& selection, bool use_clicked,
                                      std::uint64_t clicked_id) {
  // With 4 and 7 selected, a click on 7 gives {4, 7} and a click on 9 gives {9}; the selection
  // itself is not changed.
  if (use_clicked && std::ranges::find(selection.ids, clicked_id) == selection.ids.end())
    return {clicked_id};
  return selection.ids;
}

std::vector<model::Item*> selected_items(App& app, bool use_clicked, std::uint64_t clicked_id) {
  std::vector<model::Item*> items;
  // Ids that find no longer knows are skipped, so the result can be shorter than the selection, or
  // empty.
  for (auto id : target_ids(app.selection, use_clicked, clicked_id))
    if (auto* item = app.find(id))
      items.push_back(item);
  return items;
}

std::optional<std::string_view> command_shortcut(const UiCommand& command) {
  if (const auto* size = command.get<command::InterfaceSize>())
    return size->value == 100 ? std::optional<std::string_view>("Ctrl+0") : std::nullopt;
  if (command.is<command::AddUrl>())
    return "Ctrl+N";
  if (command.is<command::Remove>())
    return "Delete";
  if (command.is<command::RemoveWithFiles>())
    return "Shift+Delete";
  if (command.is<command::MoveRename>())
    return "Ctrl+M";
  if (command.is<command::Open>())
    return "Enter";
  if (command.is<command::Properties>())
    return "Alt+Enter";
  if (command.is<command::Find>())
    return "Ctrl+F";
  if (command.is<command::FindNext>())
    return "F3";
  if (command.is<command::SelectAll>())
    return "Ctrl+A";
  return std::nullopt;
}

} // namespace tov::app
