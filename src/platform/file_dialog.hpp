#pragma once
// The desktop's open, save and folder dialogs. Each call blocks until the
// user answers, so callers run it on a worker thread, never on the UI thread.
// A dialog that cannot be shown answers like a cancel.
//
// Threads: any; one call per thread at a time.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tov::platform {

enum class DialogKind : std::uint8_t { open_file, save_file, folder };

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions; // without the dot; "*" matches every file
};

struct DialogRequest {
  DialogKind kind = DialogKind::open_file;
  std::optional<std::string> title;
  std::vector<DialogFilter> filters{};
  std::optional<std::filesystem::path> start_folder{};
  std::optional<std::string> file_name{}; // save dialogs: the proposed name
  friend bool operator==(const DialogRequest&, const DialogRequest&) = default;
};

class FileDialogs {
public:
  virtual ~FileDialogs() = default;
  // The chosen path, or none when the user cancelled.
  virtual std::optional<std::filesystem::path> show(const DialogRequest& request) = 0;
  // No dialog could be shown at all (no portal answers): not a cancel.
  struct NoDialog {
    friend bool operator==(NoDialog, NoDialog) = default;
  };
  // The same answer, telling a dialog that could not be shown from a
  // cancel; dialogs that always show answer as `show` does.
  virtual std::expected<std::optional<std::filesystem::path>, NoDialog> ask(const DialogRequest& request) {
    return show(request);
  }
};

// Dialogs for a program without a desktop session (headless, tests): every
// dialog answers as cancelled.
std::shared_ptr<FileDialogs> no_file_dialogs();

// The desktop's dialogs through the XDG desktop portal (FileChooser). Without
// a session bus or a portal every dialog answers as cancelled.
std::shared_ptr<FileDialogs> portal_file_dialogs();

} // namespace tov::platform
