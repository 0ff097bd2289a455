/*
 * Builds menu entries whose action numbers index commands_, and turns a chosen number back into
 * its command.
 */
#include "app/mainwin/command_menu.hpp"

namespace tov::app {

chrome::MenuAction CommandMenu::action_for(UiCommand command) {
  commands_.push_back(std::move(command));
  return commands_.size() - 1;
}

// The test for Nothing must come before the move, which leaves command unspecified. A placeholder
// still takes up an action number.
chrome::MenuEntry CommandMenu::item(std::string_view label, UiCommand command, bool enabled, bool checked) {
  // A command of None is a note or a placeholder: never chosen.
  bool nothing = command.is<command::Nothing>();
  return chrome::MenuEntry::command(label, action_for(std::move(command)), enabled && !nothing, checked);
}

chrome::MenuEntry CommandMenu::radio(std::string_view label, UiCommand command, bool checked) {
  return chrome::MenuEntry::radio(label, action_for(std::move(command)), checked);
}

// Each string has its own allocation, so views of it survive when labels_ grows and moves its
// pointers.
std::string_view CommandMenu::keep(std::string label) {
  labels_.push_back(std::make_unique<const std::string>(std::move(label)));
  return *labels_.back();
}

std::optional<UiCommand> CommandMenu::command(chrome::MenuAction action) const {
  if (action >= commands_.size())
    return std::nullopt;
  return commands_[action];
}

// "R&D" becomes "R&&D".
std::string doubled_ampersands(std::string_view text) {
  std::string out;
  for (char c : text) {
    out.push_back(c);
    if (c == '&')
      out.push_back('&');
  }
  return out;
}

} // namespace tov::app
