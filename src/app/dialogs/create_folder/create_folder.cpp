/*
 * Asks whether to create a missing folder and creates it on Yes. An asking window calls
 * `ensure_folder` each frame with its own answer and a slot it owns; a filled slot means the
 * question is open. The body writes a failure into the prompt in that slot, so the reason is still
 * there in the next frame. `ensure_folder_with` holds the rule and takes the drawing as a
 * callback, while the sample question keeps its prompt in the dialog states instead.
 */
#include "app/dialogs/create_folder/create_folder.hpp"

#include <system_error>

#include "app/dialogs/routine/util/utilities.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;

using theme::Role;
using winui::Rect;

// Makes the folder and its missing parents; the system's reason when it
// cannot. A folder already there counts as made; a file of that name does not.
std::optional<std::string> make_folder(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // The second look catches a path that ends in something other than a folder when the first call
  // reported nothing. Should the look itself fail, it fills `error`, and that reason is returned
  // instead of "not a directory".
  if (!error && !std::filesystem::is_directory(path, error) && !error)
    error = std::make_error_code(std::errc::not_a_directory);
  if (!error)
    return std::nullopt;
  return error.message();
}

} // namespace

std::string create_folder_path_text(const std::filesystem::path& path) {
  return path_line(path.string());
}

// Works on the disk as well as drawing: the folder is made inside the frame in which Yes is
// clicked. `shown` is only the text, `path` is what gets created.
DialogAnswer create_folder_ui(std::string_view shown, const std::filesystem::path& path,
                              std::optional<std::string>& error, bool rtl, float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(rtl, x, x + width);
  const theme::Color ink = winui::colour(Role::text);
  winui::caption(painter, x + 11, y + 21, i18n::tr("This folder does not exist:"), ink);
  winui::label_fit_tip(painter, x + 11, y + 39, shown, ink, x + 409, "create-folder-path");
  winui::caption(painter, x + 11, y + 57, i18n::tr("Do you want to create it?"), ink);
  if (error)
    winui::label_fit_tip(painter, x + 11, y + 75, *error, winui::colour(Role::error), x + 409,
                         "create-folder-error");
  const auto yes =
      winui::button(on_screen({x + 254, y + 94, x + 327, y + 115}), "Yes", winui::ButtonKind::default_, true);
  const auto no =
      winui::button(on_screen({x + 336, y + 94, x + 409, y + 115}), "No", winui::ButtonKind::normal, false);
  if (no.clicked)
    return DialogAnswer::dismissed;
  if (!yes.clicked)
    return DialogAnswer::none;
  // A failure answers none, which keeps the question open with the reason between the text and the
  // buttons. Another Yes tries again, and a new failure replaces the old reason.
  if (auto failed = make_folder(path)) {
    error = i18n::format_named(i18n::tr("The folder could not be created: {error}"), {{"error", *failed}});
    return DialogAnswer::none;
  }
  return DialogAnswer::done;
}

std::string create_folder_name(std::string_view asker) {
  return "create-folder-" + std::string(asker);
}

DialogWindowSpec create_folder_window(std::string_view name, std::string_view asker) {
  return {.name = name,
          .title = "Create folder",
          .size = {420, 128},
          .on_top = true,
          .minimize = false,
          .escape = EscapeKey::close,
          .enter = EnterKey::default_button,
          .owner = asker};
}

DialogAnswer show_create_folder(DialogWindows& windows, CreateFolderPrompt& prompt, std::string_view asker) {
  const std::string shown = create_folder_path_text(prompt.path);
  // The spec is built from a view of this name, so the string is held in a local until the window
  // has been shown.
  const std::string name = create_folder_name(asker);
  return show_dialog_window(windows, create_folder_window(name, asker), [&](float width, float x, float y) {
    return create_folder_ui(shown, prompt.path, prompt.error, i18n::is_rtl(), width, x, y);
  });
}

void open_sample_create_folder(DialogStates& states, const std::filesystem::path& downloads) {
  // A question already open keeps its prompt, and with it any error it shows.
  if (states.is_open(k_sample_create_folder_name))
    return;
  states.open(k_sample_create_folder_name, CreateFolderPrompt{downloads / "Holiday photos", std::nullopt});
}

void show_sample_create_folder(DialogWindows& windows, DialogStates& states) {
  CreateFolderPrompt* prompt = states.find<CreateFolderPrompt>(k_sample_create_folder_name);
  if (!prompt)
    return;
  const std::string shown = create_folder_path_text(prompt->path);
  const DialogAnswer answer = show_dialog_window(
      windows, create_folder_window(k_sample_create_folder_name), [&](float width, float x, float y) {
        return create_folder_ui(shown, prompt->path, prompt->error, i18n::is_rtl(), width, x, y);
      });
  if (!no_answer_yet(answer))
    states.close(k_sample_create_folder_name);
}

// The slot is the whole state. Empty, it waits for the asking window's OK; filled, it shows the
// question each frame until an answer empties it. Cancel comes first and wins over an open
// question.
FolderStep ensure_folder_with(std::optional<CreateFolderPrompt>& slot, ParentAnswer parent,
                              const std::filesystem::path& folder, const ShowPrompt& show) {
  if (parent == ParentAnswer::cancelled) {
    slot.reset();
    return FolderStep::cancelled;
  }
  // An OK while the question is open is ignored, so the question stays about the folder it was
  // opened for, even if `folder` has changed since.
  if (parent == ParentAnswer::ok && !slot) {
    std::error_code error;
    // An empty path goes on without a question. A check that fails counts as "not there": the
    // question opens, and Yes then brings up the system's reason.
    if (folder.empty() || std::filesystem::is_directory(folder, error))
      return FolderStep::go_on;
    slot = CreateFolderPrompt{folder, std::nullopt};
  }
  if (!slot)
    return FolderStep::wait;
  // Reached in the same frame that filled the slot, so the question appears at once.
  switch (show(*slot)) {
  case DialogAnswer::none:
    return FolderStep::wait;
  case DialogAnswer::dismissed:
    // The asking window stays as it was, to choose another folder there.
    slot.reset();
    return FolderStep::wait;
  case DialogAnswer::done:
    slot.reset();
    return FolderStep::go_on;
  }
  return FolderStep::wait;
}

FolderStep ensure_folder(DialogWindows& windows, std::optional<CreateFolderPrompt>& slot, ParentAnswer parent,
                         const std::filesystem::path& folder, std::string_view asker) {
  return ensure_folder_with(slot, parent, folder, [&](CreateFolderPrompt& prompt) {
    return show_create_folder(windows, prompt, asker);
  });
}

} // namespace tov::dialogs
