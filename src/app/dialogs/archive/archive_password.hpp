#pragma once
// "Archive password" ("archive-password"): the password of the archive the
// extraction queue could not open, asked again with the tried one when it
// was wrong. "Extract" puts the job back at the front of the queue with the
// password; "Cancel" drops the job. The typed password is never logged and
// its text is wiped from the window's state once answered.
//
// Threads: the UI thread, inside the dialog's frame.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/app/app.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_archive_password_name = "archive-password";

struct ArchivePasswordAnswer {
  // Cancel (the button or Escape) and the window's close are apart, though
  // both leave the archive unextracted.
  enum class Kind : std::uint8_t { cancel, none, password, closed } kind = Kind::none;
  std::string password{};
  bool is_none() const { return kind == Kind::none; }
  static ArchivePasswordAnswer closed(const ArchivePasswordAnswer&) { return {.kind = Kind::closed}; }
};

// The archive's name as shown: its path's last part, lossily as text.
std::string archive_name(const std::filesystem::path& archive);

// The password is moved out of the prompt's text, which is left empty.
ArchivePasswordAnswer archive_password_ui(float width, app::ArchivePasswordPrompt& prompt,
                                          std::string_view name, float x, float y);

void show_archive_password(app::App& app, DialogWindows& windows);

// Overwrites the text's bytes before it is emptied.
void wipe(std::string& secret);

} // namespace tov::dialogs
