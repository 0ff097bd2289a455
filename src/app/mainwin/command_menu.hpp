#pragma once
// A popup menu of the main window as its builders hand it to the popup: the
// entries, and the UiCommand each chosen entry stands for. An entry's action
// number is the index of its command here, so a command with a payload (a
// queue index, a column) survives the trip through the popup. Labels made
// from data (queue names) are kept by the menu itself, so they live exactly
// as long as the entries that show them.
//
// Threads: the UI thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/app/ui_command.hpp"
#include "app/winui/menu.hpp"

namespace tov::app {

class CommandMenu {
public:
  CommandMenu() = default;
  CommandMenu(CommandMenu&&) = default;
  CommandMenu& operator=(CommandMenu&&) = default;

  std::vector<chrome::MenuEntry> entries;

  // The action number that stands for `command`.
  chrome::MenuAction action_for(UiCommand command);
  // A command item (or radio item) carrying `command`.
  chrome::MenuEntry item(std::string_view label, UiCommand command, bool enabled, bool checked = false);
  chrome::MenuEntry radio(std::string_view label, UiCommand command, bool checked);
  // A label owned by the menu.
  std::string_view keep(std::string label);

  // The command of a chosen action; none for a number the menu never gave.
  std::optional<UiCommand> command(chrome::MenuAction action) const;

private:
  std::vector<UiCommand> commands_;
  std::vector<std::unique_ptr<const std::string>> labels_;
};

// A name from data shown as a menu label: each "&" doubled, so none of it
// marks an access key.
std::string doubled_ampersands(std::string_view text);

} // namespace tov::app
