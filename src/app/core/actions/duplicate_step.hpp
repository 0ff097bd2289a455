#pragma once
// The duplicate rule's choice, without the list: what an add whose address
// is already in the list leads to, by the setting `duplicate_action` (0 ask,
// 1 numbered name, 2 overwrite, 3 show or resume the existing one).
//
// Threads: pure; any thread.

#include <cstdint>

namespace tov::app {

// What a download already in the list under the same address is, as far as
// the duplicate rule looks at it.
struct ExistingDownload {
  bool complete = false;
  bool running = false;
  bool file_exists = false;
  bool folder_exists = false;
};

enum class DuplicateStep : std::uint8_t {
  pass,              // added as a second download (a free, numbered name)
  remove_then_pass,  // the old download goes with its files first
  replace_then_pass, // the old one goes with its files, unless it runs
  show_existing,     // the old download is shown or resumed; nothing added
  ask,               // "Duplicate download link" asks
};
DuplicateStep duplicate_step(std::uint8_t duplicate_action, const ExistingDownload& existing);

} // namespace tov::app
