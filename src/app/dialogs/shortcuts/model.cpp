/*
 * Holds a fixed table of key and mouse gestures with their descriptions and hands it out as a
 * read-only view; the entries are display text and bind no keys here.
 */
#include "app/dialogs/shortcuts/model.hpp"

#include <array>

namespace tov::dialogs::info {
namespace {

// The size is written by hand and must change with the rows: a 26th row under 25 fails to compile,
// while removing one without lowering it still compiles and leaves an empty entry at the end.
constexpr std::array<Shortcut, 25> k_shortcuts{{
    {"Ctrl+N", "Add a download (Add URL)"},
    {"Ctrl+F", "Find a download"},
    {"F3", "Find the next match"},
    {"Enter", "Open the selected download"},
    {"Alt+Enter", "Properties of the selected download"},
    {"Ctrl+M / F2", "Move or rename the selected download"},
    {"Delete", "Delete the selected downloads (asks first)"},
    {"Shift+Delete", "Delete the selected downloads and their files (asks first)"},
    {"Ctrl+A", "Select all downloads"},
    {"Ctrl+click", "Select or unselect one more download"},
    {"Shift+click", "Select every download up to this one"},
    {"Drag on blank space", "Select the downloads in the box"},
    {"Up / Down", "Select the previous / next download"},
    {"Shift+Up / Shift+Down", "Make the selection longer or shorter"},
    {"Ctrl+Up / Ctrl+Down", "Move without changing the selection"},
    {"Ctrl+Space", "Select or unselect the download with the dotted outline"},
    {"Page Up / Page Down", "Move a page up / down"},
    {"Home / End", "Select the first / last download"},
    {"Type a name", "Jump to the download whose name starts with it"},
    {"Shift+F10", "Open the selected download's menu"},
    {"Tab", "Move between the categories and the download list"},
    {"Shift+F10 / Menu", "In the categories: the selected category's menu"},
    {"Esc", "Close a menu or dialog"},
    {"Ctrl++ / Ctrl+-", "Make everything larger / smaller (View \u2192 Interface size)"},
    {"Ctrl+0", "Everything at its normal size (100%)"},
}};

} // namespace

// The span points straight into the constant array, which has static storage, so callers may keep
// it without copying and see the rows in table order.
std::span<const Shortcut> shortcuts() {
  return k_shortcuts;
}

} // namespace tov::dialogs::info
