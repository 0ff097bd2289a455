/*
 * Asks whether files already in the folder should be used for a torrent. The found paths are
 * reduced to the first one and a count, turned into translated lines, and drawn with Yes and No.
 * The body only reports the answer: done for Yes, dismissed for No, and it touches no file. The
 * sample question runs the same path on made-up names, with its prompt kept in the dialog states.
 */
#include "app/dialogs/existing_files/existing_files.hpp"

#include <array>

#include "app/dialogs/routine/util/utilities.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;

using theme::Role;
using winui::Rect;

constexpr float k_files_line = 18;
constexpr float k_right = 449;

} // namespace

ExistingFilesPrompt existing_files_prompt(std::span<const std::filesystem::path> found) {
  // Copies what it needs, so the span may end after the call. Nothing found gives an empty name
  // and a count of 0.
  return {found.empty() ? std::string() : found.front().string(), found.size()};
}

ExistingFilesTexts existing_files_texts(const ExistingFilesPrompt& prompt) {
  ExistingFilesTexts texts{path_line(prompt.first_file), std::nullopt};
  // The first file has its own line, so the count here is one less: 3 found give "and 2 other
  // files", while 1 gives no second line.
  if (prompt.count >= 2)
    texts.further = i18n::tr_plural(prompt.count - 1, "and {n} other file", "and {n} other files");
  return texts;
}

DialogAnswer existing_files_ui(const ExistingFilesPrompt& prompt, const ExistingFilesTexts& texts, bool rtl,
                               float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(rtl, x, x + width);
  const theme::Color ink = winui::colour(Role::text);
  const theme::Color muted = winui::colour(Role::text_muted);
  const int lines = winui::paragraph(painter, x + 11, y + 21,
                                     i18n::tr("Some of the torrent's files are already in this folder:"), ink,
                                     x + k_right, k_files_line);
  // The text flows down from the number of lines the translation wrapped to: one line puts the
  // file at y + 39, two lines at y + 57. The buttons do not move with it.
  float row = y + 21 + k_files_line * static_cast<float>(lines);
  // The icon takes the type without its dot, ".mkv" as "mkv". A name without an extension has to
  // be caught first, as `substr(1)` throws on an empty string.
  const std::string extension = std::filesystem::path(prompt.first_file).extension().string();
  winui::icon(painter, winui::FileType{extension.empty() ? std::string() : extension.substr(1)}, x + 11,
              row - 12);
  winui::label_fit_tip(painter, x + 31, row, texts.file, ink, x + k_right, "existing-files-path");
  if (texts.further) {
    winui::caption(painter, x + 11, row + k_files_line, *texts.further, muted);
    // Moves the question down only when there is a second line. With a one-line heading it starts
    // at y + 81, otherwise at y + 63.
    row += k_files_line;
  }
  const int use_lines =
      winui::paragraph(painter, x + 11, row + 24,
                       i18n::tr("Use them for this torrent? What matches it is kept, the rest replaced."),
                       ink, x + k_right, k_files_line);
  winui::paragraph(painter, x + 11, row + 24 + k_files_line * static_cast<float>(use_lines),
                   i18n::tr("No goes back, to choose another folder."), muted, x + k_right, k_files_line);
  const auto yes =
      winui::button(on_screen({x + 294, y + 172, x + 367, y + 193}), "Yes", winui::ButtonKind::normal, false);
  // No is the default button here, unlike in the create-folder question: Yes may replace files
  // that are already on the disk.
  const auto no =
      winui::button(on_screen({x + 376, y + 172, x + 449, y + 193}), "No", winui::ButtonKind::default_, true);
  if (yes.clicked)
    return DialogAnswer::done;
  if (no.clicked)
    return DialogAnswer::dismissed;
  return DialogAnswer::none;
}

DialogAnswer show_existing_files(DialogWindows& windows, const ExistingFilesPrompt& prompt) {
  // Built anew each frame, so the lines follow the current language.
  const ExistingFilesTexts texts = existing_files_texts(prompt);
  return show_dialog_window(windows, k_existing_files_window, [&](float width, float x, float y) {
    return existing_files_ui(prompt, texts, i18n::is_rtl(), width, x, y);
  });
}

ExistingFilesPrompt sample_existing_files(const std::filesystem::path& downloads) {
  const std::filesystem::path folder = downloads / "Big Buck Bunny";
  // These paths are only shown; the disk is not checked for them. Three of them bring out the
  // plural line.
  const std::array<std::filesystem::path, 3> found{folder / "big_buck_bunny_1080p.mkv",
                                                   folder / "subtitles.srt", folder / "poster.jpg"};
  return existing_files_prompt(found);
}

void show_sample_existing_files(DialogWindows& windows, DialogStates& states) {
  const std::string_view name = k_existing_files_window.name;
  const ExistingFilesPrompt* prompt = states.find<ExistingFilesPrompt>(name);
  // No prompt means the sample is not open. Either answer closes it, and nothing else comes of it.
  if (prompt && !no_answer_yet(show_existing_files(windows, *prompt)))
    states.close(name);
}

} // namespace tov::dialogs
